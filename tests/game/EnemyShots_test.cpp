// The enemies' fire and shots: an aimed shot and an eight-way burst with their flashes and
// glows, the pauses between bursts, when no gun fires, the flight laws, and where a shot
// ends.
#include <gtest/gtest.h>

#include <cmath>

#include "EnemyFixture.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::EnemyFixture;

class EnemyShotTest : public EnemyFixture {
 protected:
  // A shot on its own, without a glow.
  TEnemyShoot* Shot(const char* Picture, double X, double Y, int Law, double Speed, int Heading) {
    auto* s = Form->MakeSprite<TEnemyShoot>(Form->WeaponsList, Picture, X, Y, 19);
    s->FlightLaw = Law;
    s->ShotSpeed = Speed;
    s->Heading = Heading;
    return s;
  }
};

TEST_F(EnemyShotTest, AnAimedShotLeavesTheGunWithItsGlow) {
  ASSERT_TRUE(Play(2, 3));
  // Kind 6: "enemy4" 64 x 56; shot "enemy4clip" 8 x 18, 8 frames at 0.04; glow "smoke0" 16 x 16.
  TEnemySprite* e = Form->CreateEnemy(20, 6, 0, 0, 1, 0, 0, 0, 1);
  e->X = 300;
  e->Y = 100;
  e->ReloadCounter = 55;
  e->EnemyFire(1);
  EXPECT_EQ(e->ReloadCounter, 0);
  const auto shots = Shots();
  ASSERT_EQ(shots.size(), 1u);
  TEnemyShoot* s = shots[0];
  EXPECT_EQ(TMainForm::PictureName(s), "enemy4clip");
  EXPECT_EQ(s->X, 300 + 32 - 4);
  EXPECT_EQ(s->Y, 156);
  EXPECT_EQ(s->Z(), 19);
  EXPECT_EQ(s->FlightLaw, 6);
  EXPECT_EQ(s->ShotSpeed, 0.75);
  EXPECT_EQ(s->FrameCount, 8);
  EXPECT_TRUE(s->FrameLooped);
  EXPECT_EQ(s->FrameSpeed, 0.04);
  EXPECT_EQ(s->MuzzleFlashName, "smokeshoot1");
  EXPECT_EQ(s->MuzzleFlashFrameCount, 16);
  ASSERT_NE(s->Glow, nullptr);
  EXPECT_EQ(TMainForm::PictureName(s->Glow), "smoke0");
  EXPECT_EQ(s->Glow->X, 332 - 8);
  EXPECT_EQ(s->Glow->Z(), 20);
  EXPECT_EQ(s->Glow->FrameCount, 0);

  // A glow with frames loops them; a shot that is not animated stays still.
  TEnemySprite* small = Form->CreateEnemy(20, 4, 100, 100, 2, 0, 0, 0, 1);
  small->EnemyFire(1);
  TEnemyShoot* t = Shots().back();
  EXPECT_EQ(TMainForm::PictureName(t), "sphere2");
  EXPECT_EQ(t->FrameCount, 0);
  EXPECT_EQ(t->FlightLaw, 1);
  EXPECT_EQ(t->Glow->FrameCount, 7);
  EXPECT_TRUE(t->Glow->FrameLooped);
  EXPECT_DOUBLE_EQ(t->Glow->FrameSpeed, 1.0 / 30);
}

TEST_F(EnemyShotTest, BossShotsFlyByTheirOwnLaws) {
  ASSERT_TRUE(Play(1, 10));
  Form->BossPartsLeft = 4;
  Form->LoadEnemies(10);
  auto e = Enemies();
  e[0]->EnemyFire(1);
  EXPECT_EQ(Shots().back()->FlightLaw, 5);
  EXPECT_EQ(TMainForm::PictureName(Shots().back()), "bomb2");
  e[1]->FramePosition = 7;
  e[1]->EnemyFire(1);
  EXPECT_EQ(Shots().back()->FlightLaw, 6);
  EXPECT_EQ(TMainForm::PictureName(Shots().back()), "enemy4clip");
  EXPECT_EQ(Shots().back()->ShotSpeed, 1.0);
  // The weapon's animation replays from its first frame at each shot.
  EXPECT_EQ(e[1]->FramePosition, 0);
  EXPECT_EQ(e[1]->FrameCount, 16);
}

TEST_F(EnemyShotTest, ABurstIsEightShotsFromTheMiddleAllRound) {
  ASSERT_TRUE(Play(2, 3));
  // Kind 8: "enemy5" 64 x 60, shot "enemy8clip" 16 x 16.
  TEnemySprite* e = Form->CreateEnemy(20, 8, 0, 0, 1, 0, 0, 0, 1);
  e->X = 300;
  e->Y = 100;
  e->EnemyFire(2);
  const auto shots = Shots();
  ASSERT_EQ(shots.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(shots[i]->Heading, 32 * i);
    EXPECT_EQ(shots[i]->X, 332 - 8);
    EXPECT_EQ(shots[i]->Y, 100 + 30 - 8);
    EXPECT_EQ(shots[i]->FlightLaw, 7);
    EXPECT_EQ(shots[i]->Glow->X, 332 - 8);
  }
}

TEST_F(EnemyShotTest, SomeKindsPauseLongerAfterABurst) {
  struct Case {
    int Kind;
    std::vector<double> Counters;  // ReloadCounter after each shot
  };
  const Case cases[] = {
      {13, {0, -210, 0, -210}},           // movement 3: after every 2nd
      {18, {0, -200, 0}},                 // movement 4 with "enemy11"
      {1, {0, 0, 0, 0}},                  // movement 4 with another picture
      {11, {0, 0, -300, 0, 0, -300}},     // movement 9: after every 3rd
      {17, {0, -250}},                    // movement 11: after every 2nd
      {6, {0, 0, 0}},                     // movement 6: never
  };
  ASSERT_TRUE(Play(2, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    TEnemySprite* e = Form->CreateEnemy(20, c.Kind, 300, 100, 1, 0, 0, 0, 1);
    for (std::size_t i = 0; i < c.Counters.size(); ++i) {
      e->ReloadCounter = 99;
      e->EnemyFire(1);
      EXPECT_EQ(e->ReloadCounter, c.Counters[i]) << "shot " << i + 1;
    }
    ClearField();
  }
  // The bosses and their parts (movement 5): after every 7th.
  Form->CurrentMission = 1;
  Form->CurrentLevel = 10;
  TEnemySprite* body = Form->CreateBoss(10, 1, -25, -15, 0, 0);
  for (int i = 1; i <= 7; ++i) body->EnemyFire(1);
  EXPECT_EQ(body->ReloadCounter, -120);
}

TEST_F(EnemyShotTest, NoGunFiresOffTheGameScreenOrWhileTheBossDies) {
  ASSERT_TRUE(Play(2, 3));
  TEnemySprite* e = Form->CreateEnemy(20, 6, 300, 100, 1, 0, 0, 0, 1);
  e->ReloadCounter = 55;
  Form->CurrentScreen = "pause";
  e->EnemyFire(1);
  Form->CurrentScreen = "game";
  Form->BossDying = true;
  e->EnemyFire(2);
  EXPECT_TRUE(Shots().empty());
  EXPECT_EQ(e->ReloadCounter, 55);
}

TEST_F(EnemyShotTest, TheGunReloadsByTheMoveCount) {
  ASSERT_TRUE(Play(2, 3));
  TEnemySprite* e = Form->CreateEnemy(20, 6, 300, 100, 1, 0, 0, 0, 1);  // movement 6: fire 1
  e->ReloadLimit = 100;
  e->ReloadCounter = 99;
  Step(e, 22);
  EXPECT_EQ(e->ReloadCounter, 100);
  EXPECT_TRUE(Shots().empty());
  Step(e, 22);
  EXPECT_EQ(Shots().size(), 1u);
  EXPECT_EQ(e->ReloadCounter, 0);
  // Movement 10 fires a burst and an aimed shot at once; movement 7 bursts only.
  TEnemySprite* b7 = Form->CreateEnemy(20, 14, 300, 100, 2, 0, 0, 0, 1);
  b7->ReloadCounter = b7->ReloadLimit;
  Step(b7);
  EXPECT_EQ(Shots().size(), 1u + 9u);
  TEnemySprite* watcher = Form->CreateEnemy(20, 8, 300, 100, 3, 0, 0, 0, 1);
  watcher->ReloadCounter = watcher->ReloadLimit;
  Step(watcher);
  EXPECT_EQ(Shots().size(), 10u + 8u);
}

// ---------------------------------------------------------------------------------------
// The shots' flight.

TEST_F(EnemyShotTest, TheFlightLaws) {
  struct Case {
    int Law;
    const char* Picture;
    double DX, DY, Speed;  // after one step of m = 10 from speed 2 at byte angle 32
  };
  const double d = std::sqrt(0.5);  // cos and sin of byte angle 32
  const Case cases[] = {
      {1, "sphere2", 0, 0.4, 2.1},
      {2, "sphere2", 0, 4, 2},
      {9, "sphere2", 0, 4, 2},
      {3, "sphere2", 0, 10.0 / 50 * (2 + 10.0 / 150), 2 + 10.0 / 150},
      {5, "enemy8clip", d * 0.25 * (2 + 10.0 / 65), d * 0.25 * (2 + 10.0 / 65), 2 + 10.0 / 65},
      {6, "sphere2", d * 0.1 * 2.1, d * 0.1 * 2.1, 2.1},
      {7, "sphere2", d * 0.1 * 2.1, d * 0.1 * 2.1, 2.1},
      {10, "sphere2", d * 0.1 * 2.1, d * 0.1 * 2.1, 2.1},
      {12, "sphere2", d * 0.1 * 2.1, d * 0.1 * 2.1, 2.1},
      {8, "sphere2", d / 7 * 2.125, d / 7 * 2.125, 2.125},
      {11, "sphere2", 0, 10.0 / 45 * 2.1, 2.1},
  };
  ASSERT_TRUE(Play(2, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Law);
    TEnemyShoot* s = Shot(c.Picture, 300, 200, c.Law, 2, 32);
    Step(s, 10);
    EXPECT_NEAR(s->X - 300, c.DX, 1e-9);
    EXPECT_NEAR(s->Y - 200, c.DY, 1e-9);
    EXPECT_NEAR(s->ShotSpeed, c.Speed, 1e-12);
    EXPECT_TRUE(s->ImageRectCheck);
    s->Kill();
  }
}

TEST_F(EnemyShotTest, AimedAndHomingShotsFlyAtTheShip) {
  ASSERT_TRUE(Play(2, 3));
  MakeShip(300, 500);  // 52 x 56: its centre at (326, 528)
  TEnemySprite* e = Form->CreateEnemy(20, 6, 0, 0, 1, 0, 0, 0, 1);
  e->X = 326 - 32;
  e->Y = 100;
  e->EnemyFire(1);
  EXPECT_EQ(Shots().back()->Heading, 64);  // straight down from the gun (centre X 326 - 4)
  e->X = 600;  // the shot leaves at (628, 226): 302 to the right of the ship and above it
  e->Y = 226 - 56;
  e->EnemyFire(1);
  EXPECT_EQ(Shots().back()->Heading, 96);  // down and to the left

  struct Case {
    int Law;
    const char* Picture;
    double DY, Speed;  // from speed 2, m = 10, straight above the ship's centre
  };
  for (const Case c : {Case{4, "bomb2", 2.025 + 0.5 * 2.025, 2.025}, Case{5, "bomb2", 0.625 * 2.025 + 0.25 * 2.025, 2.025}}) {
    SCOPED_TRACE(c.Law);
    TEnemyShoot* s = Shot(c.Picture, 326, 200, c.Law, 2, 0);
    Step(s, 10);
    EXPECT_EQ(s->Heading, 64);
    EXPECT_NEAR(s->X, 326, 1e-9);
    EXPECT_NEAR(s->Y - 200, c.DY, 1e-9);
    EXPECT_NEAR(s->ShotSpeed, c.Speed, 1e-12);
  }
}

TEST_F(EnemyShotTest, TheGlowTrailsItsShotWhichEndsOffTheField) {
  ASSERT_TRUE(Play(2, 3));
  TEnemySprite* e = Form->CreateEnemy(20, 6, 300, 100, 1, 0, 0, 0, 1);
  e->EnemyFire(1);
  TEnemyShoot* s = Shots()[0];
  TEnemyFxSprite* glow = s->Glow;
  const double x = glow->X;
  s->FlightLaw = 2;
  Step(s);
  EXPECT_EQ(glow->Y, s->Y - 16 + 4);
  EXPECT_EQ(glow->X, x);
  struct Case {
    double X, Y;
    bool Ends;
  };
  for (const Case c : {Case{400, 599, false}, Case{400, 601, true}, Case{801, 300, true}, Case{-1, 300, true},
                       Case{0, -99, false}, Case{400, -101, true}}) {
    SCOPED_TRACE(testing::Message() << c.X << ", " << c.Y);
    TEnemyShoot* t = Shot("sphere2", c.X, c.Y, 2, 0, 0);  // straight down by v m / 5: still at speed 0
    t->Glow = Form->MakeSprite<TEnemyFxSprite>(Form->FxList, "smoke0", c.X, c.Y, 20);
    Step(t);
    EXPECT_EQ(t->Dead(), c.Ends);
    EXPECT_EQ(t->Glow->Dead(), c.Ends);
  }
}

TEST_F(EnemyShotTest, ShotsHoldOnPauseAndGoWithTheLevel) {
  ASSERT_TRUE(Play(2, 3));
  TEnemySprite* e = Form->CreateEnemy(20, 6, 300, 100, 1, 0, 0, 0, 1);
  e->EnemyFire(1);
  TEnemyShoot* s = Shots()[0];
  Form->CurrentScreen = "pause";
  const double y = s->Y;
  Step(s);
  EXPECT_EQ(s->Y, y);
  EXPECT_FALSE(s->Dead());
  for (const char* screen : {"newlevel", "levelcomplete"}) {
    SCOPED_TRACE(screen);
    Form->CurrentScreen = "game";
    e->EnemyFire(1);
    TEnemyShoot* t = Shots().back();
    Form->CurrentScreen = screen;
    Step(t);
    EXPECT_TRUE(t->Dead());
    EXPECT_TRUE(t->Glow->Dead());
  }
  // On the main menu each goes by itself.
  Form->CurrentScreen = "mainmenu";
  Step(s);
  EXPECT_TRUE(s->Dead());
  EXPECT_FALSE(s->Glow->Dead());
  Step(s->Glow);
  EXPECT_TRUE(s->Glow->Dead());
}

}  // namespace
