// Effects, bonuses and scenery: CheckAngle (with its clamp), the two layers of an
// explosion and where it ends, impact and muzzle flashes, splinters and smoke, the bonus
// roll (its order, its flags, its re-seeding from the clock), the falling bonus, the eight
// pick-up effects, asteroids, background layers and the screen shake.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "PlayField.h"
#include "platform/core/Random.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::PlayFixture;

TEST(CheckAngle, DirectionsInDegrees) {
  struct Case {
    double X1, Y1, X2, Y2, Degrees;
  };
  for (const Case& c : {Case{0, 0, 10, 0, 0}, Case{0, 0, 0, 10, 90}, Case{0, 0, -10, 0, 180},
                        Case{0, 0, 0, -10, 270}, Case{0, 0, 10, -10, -45}, Case{0, 0, 10, 10, 45},
                        Case{5, 5, 5, 5, 0}, Case{0, 0, -10, 10, 135}, Case{0, 0, -10, -10, 225}})
    EXPECT_NEAR(CheckAngle(c.X1, c.Y1, c.X2, c.Y2), c.Degrees, 1e-9) << c.X2 << "," << c.Y2;
  // Squared, a tiny distance loses precision and |dy| / d comes out above 1: the arc sine
  // of that is no number.
  const double tiny = 2.3248004588029735e-162;
  ASSERT_GT(tiny / std::sqrt(tiny * tiny), 1.0);
  EXPECT_EQ(CheckAngle(0, 0, 0, tiny), 90);
  EXPECT_EQ(CheckAngle(0, 0, 0, -tiny), 270);
}

class EffectsTest : public PlayFixture {
 protected:
  // Every drop rate of every table set to Percent.
  void AllRates(std::int32_t Percent) {
    for (auto& byLevel : Form->UpgradeRate)
      for (auto& r : byLevel) r = Percent;
    for (TLevelRates* t : {&Form->ArmourRate, &Form->RocketRate, &Form->TimedARate, &Form->GodRate, &Form->BombRate,
                           &Form->TimedBRate})
      for (auto& r : *t) r = Percent;
  }
  // The first roll of a drop made now: whether kind 1 passes.
  bool KindOneRollsNow() {
    Randomize();
    return Random(100) + 1 <= 7;
  }
};

// ---------------------------------------------------------------------------------------
// Explosions and flashes.

TEST_F(EffectsTest, AnExplosionIsAPictureAndAWiderMesh) {
  ASSERT_TRUE(StartPlay());
  Form->CreateExplosion(20, "ExplosionFx2", 100, 2, 1, 200, "mesh2", 300, 400);
  const auto blasts = Live<TExplosionSprite>("ExplosionFx2");  // 128 x 128
  ASSERT_EQ(blasts.size(), 1u);
  EXPECT_EQ(blasts[0]->X, 400 - 64);
  EXPECT_EQ(blasts[0]->Y, 300 - 64);
  EXPECT_EQ(blasts[0]->Z(), 20);
  EXPECT_EQ(blasts[0]->FrameCount, 21);
  EXPECT_FALSE(blasts[0]->FrameLooped);
  EXPECT_EQ(Played("explosion2"), 1);
  EXPECT_TRUE(Form->FlashFading);
  EXPECT_EQ(Form->FlashLevel, 200);
  std::set<int> margins;
  for (int i = 0; i < 40; ++i) Form->CreateExplosion(20, "ExplosionFx2", 0, 1, 0, 0, "mesh2", 300, 400);
  const auto meshes = Live<TExplosionSprite>("mesh2");  // 96 x 96
  ASSERT_EQ(meshes.size(), 41u);
  for (TExplosionSprite* m : meshes) {
    EXPECT_GE(m->Width - 96, 100);
    EXPECT_LE(m->Width - 96, 199);
    EXPECT_GE(m->Height - 96, 100);
    EXPECT_LE(m->Height - 96, 199);
    EXPECT_EQ(m->X, 400 - m->Width / 2);
    EXPECT_EQ(m->Z(), 21);
    margins.insert(m->Width);
  }
  EXPECT_GT(margins.size(), 10u);
  EXPECT_EQ(Played("explosion1"), 0);  // without sound
  Settings.SoundFxLevel = 0;
  Form->CreateExplosion(20, "ExplosionFx2", 0, 3, 1, 0, "mesh2", 300, 400);
  EXPECT_EQ(Played("explosion3"), 0);
}

// Kept as designed: an explosion ends only in play; elsewhere it waits on its last frame,
// which the art leaves blank.
TEST_F(EffectsTest, AnExplosionEndsOnlyInPlay) {
  ASSERT_TRUE(StartPlay());
  Form->CreateExplosion(20, "ExplosionFx1", 0, 1, 0, 0, "mesh1", 300, 400);
  TExplosionSprite* blast = Live<TExplosionSprite>("ExplosionFx1")[0];
  Form->CurrentScreen = "pause";
  for (int i = 0; i < 100; ++i) Step(blast);
  EXPECT_EQ(blast->FramePosition, 20);
  EXPECT_FALSE(blast->Dead());
  Form->CurrentScreen = "game";
  Step(blast);
  EXPECT_TRUE(blast->Dead());
}

TEST_F(EffectsTest, ImpactAndMuzzleFlashes) {
  ASSERT_TRUE(StartPlay());
  Form->CreateClipExplosion(30, "clipexplosion3", 0.5, 20, 200, 100);  // 32 x 32
  TClipExplosion* impact = Live<TClipExplosion>()[0];
  EXPECT_EQ(impact->X, 100 - 16);
  EXPECT_EQ(impact->Y, 200 - 32);  // its bottom at the point
  for (int i = 0; i < 2; ++i) Step(impact, 18);
  EXPECT_FALSE(impact->Dead());
  Step(impact, 2);
  EXPECT_TRUE(impact->Dead());

  // An enemy's flash stays where it was made; the ship's rides with the overlay.
  Form->CreateShootFx(20, "smokeshoot1", "", 0.025, 16, 200, 100);  // 32 x 32
  TShootFxSprite* enemy = Live<TShootFxSprite>()[0];
  EXPECT_EQ(enemy->X, 100 - 16);
  EXPECT_EQ(enemy->Y, 200 - 16);
  EXPECT_EQ(enemy->Z(), 22);
  Form->PrimaryOverlay->X += 50;
  Step(enemy);
  EXPECT_EQ(enemy->X, 100 - 16);
  for (int i = 0; i < 36; ++i) Step(enemy, 16);  // 14.8 frames: not yet the last
  EXPECT_FALSE(enemy->Dead());
  Step(enemy, 16);
  EXPECT_TRUE(enemy->Dead());
  Form->CreateShootFx(20, "smokeshoot1", "player", 0.025, 16, 200, 100);
  TShootFxSprite* ship = Live<TShootFxSprite>()[0];
  Form->CurrentScreen = "mainmenu";
  Step(ship);
  EXPECT_TRUE(ship->Dead());
}

// ---------------------------------------------------------------------------------------
// Splinters and smoke.

TEST_F(EffectsTest, SplintersFlyOutTrailingSmokeAndLeaveTheField) {
  ASSERT_TRUE(StartPlay());
  Form->CreateSplinters(40, 30, 4, 100, 200);
  const auto splinters = Live<TFxSprite>();
  std::vector<TFxSprite*> made;
  for (TFxSprite* s : splinters)
    if (s->Tag == "splinter") made.push_back(s);
  ASSERT_EQ(made.size(), 4u);
  for (TFxSprite* s : made) {
    const std::string picture = TMainForm::PictureName(s);
    EXPECT_TRUE(picture.size() == 9 && picture.rfind("splinter", 0) == 0 && picture[8] >= '1' && picture[8] <= '8')
        << picture;
    EXPECT_GE(s->X, 200);
    EXPECT_LT(s->X, 240);
    EXPECT_GE(s->Y, 100);
    EXPECT_LT(s->Y, 130);
    EXPECT_EQ(s->Z(), 30);
    EXPECT_GE(s->FlySpeed, 5);
    EXPECT_LE(s->FlySpeed, 7);
  }
  TFxSprite* s = made[0];
  s->Heading = 64;  // down
  s->FlySpeed = 6;
  const double y = s->Y;
  Step(s, 16);
  EXPECT_NEAR(s->Y, y + 12, 1e-9);
  EXPECT_EQ(Live<TPixelAnimationSprite>("pixel_smoke3").size(), 1u);  // Splinters is 2
  s->Y = 650.5;
  Step(s, 0);
  EXPECT_TRUE(s->Dead());
  // Every flame sprite goes on the main menu, and the form forgets the ship's.
  Form->CurrentScreen = "mainmenu";
  TFxSprite* flame = Form->EngineFlames[1];
  Step(flame);
  EXPECT_TRUE(flame->Dead());
  EXPECT_EQ(Form->EngineFlames[1], nullptr);
}

TEST_F(EffectsTest, SmokeRisesJittersAndFades) {
  ASSERT_TRUE(StartPlay());
  Form->CreatePixels("dust", "pixel_smoke3", 100, 200);
  EXPECT_TRUE(Live<TPixelAnimationSprite>().empty());
  Form->CreatePixels("smoke", "pixel_smoke3", 100, 200);
  TPixelAnimationSprite* p = Live<TPixelAnimationSprite>()[0];
  EXPECT_EQ(p->Z(), 13);
  EXPECT_EQ(p->Tag, "smoke");
  Step(p, 30);
  EXPECT_EQ(p->Y, 97);
  EXPECT_LE(std::abs(p->X - 200), 1.8);
  Step(p, 116);  // 48.67 frames
  EXPECT_FALSE(p->Dead());
  Step(p, 1);
  EXPECT_TRUE(p->Dead());
  Form->CreatePixels("smoke", "pixel_smoke3", 100, 200);
  Form->CurrentScreen = "pause";
  TPixelAnimationSprite* q = Live<TPixelAnimationSprite>()[0];
  Step(q);
  EXPECT_TRUE(q->Dead());
}

// ---------------------------------------------------------------------------------------
// Bonuses.

TEST_F(EffectsTest, TheFirstKindToPassWinsAndAFallingKindIsHeldBack) {
  ASSERT_TRUE(StartPlay());
  AllRates(100);
  Player.PrimaryLevel = 1;
  // Every kind passes its roll: each drop takes the first kind not already falling.
  for (int kind = 2; kind <= 8; ++kind) {
    EXPECT_EQ(Form->GenerateBonus(3, 1), kind);
    EXPECT_TRUE(Form->BonusOnScreen[kind]);
  }
  for (int i = 0; i < 20; ++i) {
    const bool one = KindOneRollsNow();
    Form->BonusOnScreen[1] = false;
    EXPECT_EQ(Form->GenerateBonus(3, 1), one ? 1 : 0);
    EXPECT_EQ(Form->BonusOnScreen[1], one);
    Clock.Advance(7);
  }
  // The state of the ship holds kinds back: no upgrade at level 5, no armour on armour,
  // no god mode in god mode.
  for (int kind = 2; kind <= 8; ++kind) Form->BonusOnScreen[kind] = false;
  Player.PrimaryLevel = 5;
  Player.Armour = true;
  Player.GodModeSeconds = 3;
  std::vector<int> drops;
  for (int i = 0; i < 4; ++i) drops.push_back(Form->GenerateBonus(3, 5));
  EXPECT_EQ(drops, (std::vector<int>{4, 5, 7, 8}));
  // A level outside the tables drops nothing but kind 1; a weapon level outside them no
  // upgrade.
  Player.PrimaryLevel = 1;
  for (auto [level, weapon] : {std::pair{0, 1}, std::pair{11, 1}, std::pair{3, 0}, std::pair{3, 6}}) {
    for (int kind = 2; kind <= 8; ++kind) Form->BonusOnScreen[kind] = false;
    const int kind = Form->GenerateBonus(level, weapon);
    if (level == 3) EXPECT_EQ(kind, 4);
    else EXPECT_LE(kind, 1);
  }
}

// Kept as designed: every drop re-seeds the generator from the clock, so two drops at one
// moment roll the same, whatever came before.
TEST_F(EffectsTest, EveryDropReseedsFromTheClock) {
  ASSERT_TRUE(StartPlay());
  AllRates(50);
  auto drop = [&](std::uint32_t SeedBefore) {
    RandSeed = SeedBefore;
    for (bool& f : Form->BonusOnScreen) f = false;
    const int kind = Form->GenerateBonus(4, 1);
    return std::pair{kind, RandSeed};
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(drop(1), drop(0xDEADBEEF));
    Clock.Advance(13);
  }
}

TEST_F(EffectsTest, ADroppedBonusAnimatesByItsKind) {
  ASSERT_TRUE(StartPlay());
  Form->CurrentLevel = 2;
  Player.PrimaryLevel = 1;
  struct Case {
    int Kind, Frames;
    double Speed;
  };
  for (const Case& c : {Case{2, 20, 1.0 / 60}, Case{3, 20, 1.0 / 65}, Case{4, 20, 0.025}, Case{5, 10, 0.02},
                        Case{6, 20, 1.0 / 65}, Case{7, 20, 1.0 / 60}, Case{8, 10, 0.02}}) {
    AllRates(0);
    for (bool& f : Form->BonusOnScreen) f = true;  // kind 1 too: it still rolls, but kind k beats it
    Form->BonusOnScreen[c.Kind] = false;
    if (c.Kind == 2) Form->UpgradeRate[1][2] = 100;
    if (c.Kind == 3) Form->ArmourRate[2] = 100;
    if (c.Kind == 4) Form->RocketRate[2] = 100;
    if (c.Kind == 5) Form->TimedARate[2] = 100;
    if (c.Kind == 6) Form->GodRate[2] = 100;
    if (c.Kind == 7) Form->BombRate[2] = 100;
    if (c.Kind == 8) Form->TimedBRate[2] = 100;
    const int alive = Form->BonusesAlive;
    Form->CreateBonus(20, 10, 50, 300);
    const auto bonuses = Live<TBonusSprite>(Numbered("bonus", c.Kind));
    ASSERT_EQ(bonuses.size(), 1u) << c.Kind;
    TBonusSprite* b = bonuses[0];
    EXPECT_EQ(b->BonusKind, c.Kind);
    EXPECT_FALSE(b->PickedUp);
    EXPECT_EQ(b->X, 300);
    EXPECT_EQ(b->Y, 50);
    EXPECT_EQ(b->Z(), 20);
    EXPECT_EQ(b->FrameCount, c.Frames) << c.Kind;
    EXPECT_DOUBLE_EQ(b->FrameSpeed, c.Speed) << c.Kind;
    EXPECT_TRUE(b->FrameLooped);
    EXPECT_EQ(Form->BonusesAlive, alive + 1);
    b->Kill();
  }
  // Nothing passes: no bonus.
  AllRates(0);
  for (bool& f : Form->BonusOnScreen) f = true;
  Form->BonusOnScreen[1] = false;
  while (KindOneRollsNow()) Clock.Advance(1);
  const int alive = Form->BonusesAlive;
  Form->CreateBonus(20, 10, 50, 300);
  EXPECT_EQ(Form->BonusesAlive, alive);
}

// A bonus falls m / 9 pixels a step: from the top it leaves the field after 5400 move counts.
TEST_F(EffectsTest, ABonusFallsOffTheFieldAndIsMissed) {
  ASSERT_TRUE(StartPlay());
  Form->EnemiesAlive = 3;  // the level goes on
  TBonusSprite* b = Bonus(4, 300, 0);
  int steps = 0;
  while (!b->Dead() && steps < 1000) {
    Step(b, 10);
    ++steps;
  }
  EXPECT_EQ(steps, 541);
  EXPECT_EQ(Player.BonusesMissed, 1);
  EXPECT_FALSE(Form->BonusOnScreen[4]);
  EXPECT_EQ(Form->BonusesAlive, 0);
  // It stands still off play, and goes with its flag when a level is entered.
  TBonusSprite* held = Bonus(6, 300, 100);
  Form->CurrentScreen = "pause";
  Step(held);
  EXPECT_EQ(held->Y, 100);
  Form->CurrentScreen = "newlevel";
  Step(held);
  EXPECT_TRUE(held->Dead());
  EXPECT_FALSE(Form->BonusOnScreen[6]);
  TBonusSprite* menu = Bonus(6, 300, 100);
  Form->CurrentScreen = "mainmenu";
  Step(menu);
  EXPECT_TRUE(menu->Dead());
}

TEST_F(EffectsTest, TheEightBonusesTakeEffect) {
  ASSERT_TRUE(StartPlay());
  Form->EnemiesAlive = 5;
  Settings.Bumpiness = 1;
  auto take = [&](int Kind) {
    TBonusSprite* b = Bonus(Kind, 300, 200);
    Form->PickUpBonus(b);
    EXPECT_TRUE(b->Dead());
    EXPECT_FALSE(Form->BonusOnScreen[Kind]);
  };
  take(1);
  EXPECT_EQ(Player.Score, 50);
  EXPECT_EQ(Player.LevelScore, 50);
  Player.PrimaryLevel = 2;
  take(2);
  EXPECT_EQ(Player.PrimaryLevel, 3);
  EXPECT_EQ(TMainForm::PictureName(Form->PrimaryOverlay), "primary3");
  EXPECT_EQ(Form->PrimaryOverlay->Width, 28);
  EXPECT_EQ(TMainForm::PictureName(Form->PrimaryIcon), "primary3");
  Player.GodModeSeconds = 5;
  take(3);
  EXPECT_TRUE(Player.Armour);
  EXPECT_EQ(Player.GodModeSeconds, 0);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left_armor");
  Player.Ammunition = 0;
  Form->SetPicture(Form->SecondaryIcon, Form->InterFaceList, "secondary0");
  take(4);
  EXPECT_EQ(Player.Ammunition, 4);
  EXPECT_EQ(TMainForm::PictureName(Form->SecondaryIcon), "secondary1");
  EXPECT_EQ(Form->AmmoDigits[2]->FramePosition, 4);
  Player.Ammunition = 96;
  take(4);
  EXPECT_EQ(Player.Ammunition, 99);
  Player.TimedWeaponBSeconds = 7;
  take(5);
  EXPECT_EQ(Player.TimedWeaponASeconds, 20);
  EXPECT_EQ(Player.TimedWeaponBSeconds, 0);
  EXPECT_TRUE(Form->TimedOverlay->Visible);
  EXPECT_TRUE(Form->TimedIcon->Visible);
  EXPECT_EQ(TMainForm::PictureName(Form->TimedIcon), "bonus5");
  take(6);
  EXPECT_EQ(Player.GodModeSeconds, 23);
  EXPECT_FALSE(Player.Armour);
  EXPECT_EQ(Form->GodIndicator->Height, 230);
  EXPECT_EQ(Form->GodIndicator->Y, 226);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left_god");
  take(8);
  EXPECT_EQ(Player.TimedWeaponASeconds, 0);
  EXPECT_EQ(Player.TimedWeaponBSeconds, 20);
  EXPECT_EQ(TMainForm::PictureName(Form->TimedIcon), "bonus8");
  EXPECT_EQ(Player.BonusesTaken, 8);
  EXPECT_EQ(Form->BonusesAlive, 0);
  for (int kind : {1, 2, 3, 4, 5, 6, 8}) EXPECT_GE(Played(Numbered("bonus", kind)), 1) << kind;
}

TEST_F(EffectsTest, TheScreenBombFansItsFragmentsUpward) {
  ASSERT_TRUE(StartPlay());
  Form->EnemiesAlive = 5;
  Settings.Bumpiness = 1;
  TBonusSprite* b = Bonus(7, 300, 200);
  Form->PickUpBonus(b);
  EXPECT_EQ(Live<TExplosionSprite>("ExplosionFx2").size(), 1u);
  EXPECT_EQ(Live<TExplosionSprite>("mesh2").size(), 1u);
  EXPECT_EQ(Played("explosion3"), 1);
  EXPECT_EQ(Form->FlashLevel, 250);
  EXPECT_EQ(Form->ShakeCount, 14);
  EXPECT_EQ(Form->ShakeAmplitude, 20);
  std::vector<int> directions;
  for (TWeaponSprite* w : Live<TWeaponSprite>("bonus7splinter")) {
    directions.push_back(w->Direction);
    EXPECT_EQ(w->Damage, 50);
    EXPECT_EQ(w->WeaponType, 4);
    EXPECT_EQ(w->X, 300);
    EXPECT_EQ(w->Y, 200);
    EXPECT_EQ(w->Z(), 20);
  }
  EXPECT_EQ(directions, (std::vector<int>{-96, -88, -80, -72, -56, -48, -40, -32}));
  // They hit like projectiles.
  TWeaponSprite* up = Live<TWeaponSprite>("bonus7splinter")[3];
  HitBox(12, 200, 0, 300, 190);
  for (int i = 0; i < 10 && !up->Dead(); ++i) Step(up, 16);
  EXPECT_TRUE(up->Dead());
  EXPECT_EQ(Form->LastHitSlot, 12);
  EXPECT_EQ(Player.LastHitDamage, 50);
}

TEST_F(EffectsTest, APickUpCountsOnceAndThePilotSpeaksOnlyWhenSomethingChanged) {
  ASSERT_TRUE(StartPlay());
  Form->EnemiesAlive = 5;
  TBonusSprite* b = Bonus(1, 300, 200);
  Form->PickUpBonus(b);
  Form->PickUpBonus(b);  // a second hit box in the same frame
  EXPECT_EQ(Player.BonusesTaken, 1);
  EXPECT_EQ(Player.Score, 50);
  EXPECT_EQ(Form->BonusesAlive, 0);
  EXPECT_EQ(Played("bonus1"), 1);
  EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_speak");
  EXPECT_EQ(Form->Face->FrameCount, 40);

  // An upgrade at level 5 changes nothing and the pilot stays quiet; it still counts.
  Form->AnimAteFace("face_empty", 40, 0.02, 0, true, 0);
  Player.PrimaryLevel = 5;
  Form->PickUpBonus(Bonus(2, 300, 200));
  EXPECT_EQ(Player.PrimaryLevel, 5);
  EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_empty");
  EXPECT_EQ(Player.BonusesTaken, 2);
  EXPECT_EQ(Played("bonus2"), 1);
  // A busy face is not interrupted.
  Form->AnimAteFace("face_hit", 40, 1.0 / 15, 0, false, 0);
  Form->PickUpBonus(Bonus(3, 300, 200));
  EXPECT_EQ(TMainForm::PictureName(Form->Face), "face_hit");
}

// ---------------------------------------------------------------------------------------
// The end of a level.

TEST_F(EffectsTest, ALevelEndsWhenNoEnemyNoBonusAndNoScoreToRollAreLeft) {
  ASSERT_TRUE(StartPlay());
  struct Case {
    const char* Name;
    std::function<void(TMainForm&)> Change;
    bool Ends;
  };
  const Case cases[] = {
      {"all gone", [](TMainForm&) {}, true},
      {"an enemy left", [](TMainForm& f) { f.EnemiesAlive = 1; }, false},
      {"a bonus falling", [](TMainForm& f) { f.BonusesAlive = 1; }, false},
      {"score still rolling", [](TMainForm& f) { f.DisplayedScore = 40; }, false},
      {"after the last mission", [](TMainForm& f) { f.CurrentMission = 11; }, false},
      {"on the game-over screen", [](TMainForm& f) { f.CurrentScreen = "gameover"; }, false},
      // The ship burning when the last enemy fell: the death sequence goes on to its end.
      {"the ship burning", [](TMainForm& f) { f.DeathCount = 3; }, false},
  };
  for (const Case& c : cases) {
    Form->CurrentScreen = "game";
    Form->CurrentMission = 1;
    Form->CurrentLevel = 3;
    Form->EnemiesAlive = 0;
    Form->BonusesAlive = 0;
    Form->DeathCount = -10;
    Player.Score = 50;
    Form->DisplayedScore = 50;
    c.Change(*Form);
    Form->LevelCompleteTest();
    EXPECT_EQ(Form->CurrentScreen == "levelcomplete", c.Ends) << c.Name;
  }
  // The last bonus falling off the field, or the last explosion ending, ends it.
  Form->CurrentScreen = "game";
  Form->EnemiesAlive = 0;
  Form->DeathCount = -10;
  TBonusSprite* b = Bonus(1, 300, 600);
  Form->CreateExplosion(20, "ExplosionFx1", 0, 1, 0, 0, "mesh1", 300, 400);
  TExplosionSprite* blast = Live<TExplosionSprite>("ExplosionFx1")[0];
  blast->FramePosition = 19.9;
  Step(blast, 16);
  EXPECT_EQ(Form->CurrentScreen, "game");  // the bonus still falls
  Step(b, 16);
  EXPECT_EQ(Form->CurrentScreen, "levelcomplete");
}

// ---------------------------------------------------------------------------------------
// Scenery and the shake.

TEST_F(EffectsTest, AsteroidsDriftAndComeBackFromTheLeft) {
  ASSERT_TRUE(StartPlay());
  auto* a = Form->MakeSprite<TObjectSprite>(Form->ImageList, "asteroid2", 100, 100, -10);  // 72 x 72
  a->Heading = 32;
  Step(a, 20);
  EXPECT_NEAR(a->X, 100 + CosByteAngle(32) * 2, 1e-9);
  EXPECT_NEAR(a->Y, 100 + SinByteAngle(32) * 2, 1e-9);
  Form->CurrentScreen = "pause";
  const double x = a->X;
  Step(a, 20);
  EXPECT_EQ(a->X, x);
  Form->CurrentScreen = "game";
  for (int i = 0; i < 20; ++i) {
    a->X = 799.5;
    a->Heading = 0;
    Step(a, 10);
    EXPECT_LE(a->X, -200);
    EXPECT_GT(a->X, -800);
    EXPECT_GE(a->Y, 0);
    EXPECT_LT(a->Y, 600 - 72);
  }
  for (const char* screen : {"newlevel", "mainmenu"}) {
    auto* b = Form->MakeSprite<TObjectSprite>(Form->ImageList, "asteroid1", 100, 100, -10);
    Form->CurrentScreen = screen;
    Step(b);
    EXPECT_TRUE(b->Dead()) << screen;
  }
}

TEST_F(EffectsTest, BackgroundLayersScrollFasterWhileTheShipFliesIn) {
  ASSERT_TRUE(StartPlay());
  auto layer = [&](const char* Tag) {
    auto* l = new TBackMapSprite(Form->DXSpriteEngine->Engine());
    l->ScrollSpeed = 0.6;
    l->Tag = Tag;
    return l;
  };
  TBackMapSprite* l = layer("back");
  Step(l, 20);
  EXPECT_NEAR(l->Y, 1.2, 1e-12);
  Form->CurrentScreen = "ready";
  Step(l, 20);
  EXPECT_NEAR(l->Y, 1.2 + 4, 1e-12);
  Form->CurrentScreen = "pause";
  TBackMapSprite* pausebg = layer("pausebg");
  Step(l);
  Step(pausebg);
  EXPECT_NEAR(l->Y, 5.2, 1e-12);
  EXPECT_FALSE(pausebg->Dead());
  Form->CurrentScreen = "game";
  Step(pausebg);
  EXPECT_TRUE(pausebg->Dead());
  for (const char* screen : {"newlevel", "topranks", "mainmenu"}) {
    TBackMapSprite* b = layer("back");
    Form->CurrentScreen = screen;
    Step(b);
    EXPECT_TRUE(b->Dead()) << screen;
  }
}

TEST_F(EffectsTest, TheShakeMovesTheWholeFieldAndSettles) {
  ASSERT_TRUE(StartPlay());
  TSpriteEngine* root = Form->DXSpriteEngine->Engine();
  Form->ShakeCount = 5;
  Form->ShakeAmplitude = 10;
  bool moved = false;
  for (int i = 0; i < 4; ++i) {
    Form->ShakeStep();
    EXPECT_LE(root->X, 0);
    EXPECT_GT(root->X, -10);
    EXPECT_LE(root->Y, 0);
    EXPECT_GT(root->Y, -10);
    moved = moved || root->X != 0 || root->Y != 0;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(Form->ShakeCount, 1);
  Form->CurrentScreen = "levelcomplete";  // the shake waits off play
  Form->ShakeStep();
  EXPECT_EQ(Form->ShakeCount, 1);
  Form->CurrentScreen = "game";
  Form->ShakeStep();
  EXPECT_EQ(Form->ShakeCount, 0);
  EXPECT_EQ(Form->ShakeAmplitude, 0);
  EXPECT_EQ(root->X, 0);
  EXPECT_EQ(root->Y, 0);
  // A field left moved is put back, unless a game was just left.
  root->X = -3;
  Form->ShakeHold = true;
  Form->ShakeStep();
  EXPECT_EQ(root->X, -3);
  Form->ShakeHold = false;
  Form->ShakeStep();
  EXPECT_EQ(root->X, 0);
}

}  // namespace
