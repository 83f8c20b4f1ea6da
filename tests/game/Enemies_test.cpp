// The enemies: the waves of a level in their slots, the bosses and their parts, the
// enemies' numbers by difficulty, the start on the flight paths, damage and the health bar,
// death with its score and encyclopedia record, the hit-box table's bounds, the movement
// kinds, the bosses' releases and the boss finale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

#include "EnemyFixture.h"
#include "platform/toolkit/IniFiles.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::EnemyFixture;

using EnemyTest = EnemyFixture;

// Counts the non-zero cells of both spawn grids, so a level's expected enemy count comes from the
// same table the game reads rather than from a hand-kept number; a level whose grids hold only
// zeros yields 0.
int Cells(const LevelRecord& R) {
  int n = 0;
  for (const auto& row : R.CoarseGrid)
    for (int k : row) n += k != 0;
  for (const auto& row : R.FineGrid)
    for (int k : row) n += k != 0;
  return n;
}

// ---------------------------------------------------------------------------------------
// Waves and bosses.

TEST_F(EnemyTest, AWaveTakesItsSlotsCoarseGridFirst) {
  // Mission 1, level 4: coarse rows "1 1 1 1 1 1 . ." and "2 2 2 2 2 . . ."; fine rows 6
  // "4 4 4 4 4 4 . . ." and 7 ". . . . . 4 4 4 4 4 4 .".
  ASSERT_TRUE(Play(1, 4));
  // The coarse rows give 6 + 5 enemies and the fine rows 6 + 6, so 23 in all, with the coarse grid
  // numbered first.
  Form->LoadEnemies(4);
  const auto e = Enemies();
  ASSERT_EQ(e.size(), 23u);
  EXPECT_EQ(Form->EnemiesAlive, 23);
  EXPECT_EQ(Form->SpawnCount, 23);
  // Slots are handed out one after another from 1, each wave member's hit-box entry is opened
  // (Skip 0), and all are drawn at depth 20.
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(e[i]->Slot, i + 1);
    EXPECT_EQ(Form->EnemyHitBoxTable.Skip[i + 1], 0) << i + 1;
    EXPECT_EQ(e[i]->Z(), 20);
  }
  // The entry just past the last wave member stays closed, so the slot count ends exactly at 23.
  EXPECT_EQ(Form->EnemyHitBoxTable.Skip[24], 1);
  EXPECT_EQ(e[0]->Kind, 1);
  EXPECT_EQ(e[5]->GridColumn, 6);
  // Index 6 is the first enemy of the second coarse row, because the first row holds six.
  EXPECT_EQ(e[6]->Kind, 2);
  EXPECT_EQ(e[6]->GridRow, 2);
  EXPECT_EQ(e[6]->KindName, "enemy2");
  EXPECT_EQ(e[6]->Points, 7);
  // Kind 4 swings from its fine-grid cell: row 6, column 1, then row 7, column 6.
  EXPECT_EQ(e[11]->Kind, 4);
  EXPECT_EQ(e[11]->X, 90);
  EXPECT_EQ(e[11]->Y, 255);
  EXPECT_EQ(e[17]->X, 58 * 5 + 90);
  EXPECT_EQ(e[17]->Y, 305);
  EXPECT_EQ(TMainForm::PictureName(e[11]), "s_enemy1");
  EXPECT_EQ(e[11]->Width, 44);
  EXPECT_EQ(e[11]->FrameCount, 20);
  EXPECT_TRUE(e[11]->FrameLooped);
  // The health bar exists from creation but stays hidden until a hit, and sits at depth 35, above
  // the enemy at 20.
  EXPECT_FALSE(e[11]->HealthBar->Visible);
  EXPECT_EQ(e[11]->HealthBar->Z(), 35);
}

// Walks every level of every mission through one running game, so each level's table data is
// checked against its actual spawn.
TEST_F(EnemyTest, EveryLevelOfEveryMissionSpawnsItsEnemiesOnTheirPaths) {
  ASSERT_TRUE(Play(1, 1));
  for (int mission = 1; mission <= MissionCount; ++mission) {
    for (int level = 1; level <= LevelCount; ++level) {
      Form->CurrentMission = mission;
      Form->CurrentLevel = level;
      const LevelRecord& r = MissionTable[mission].Levels[level];
      Form->LoadEnemies(level);
      // A boss level adds its body plus BossParameter parts to the grid cells; a level without a
      // boss adds nothing.
      const int expected = Cells(r) + (r.BossKind != 0 ? 1 + r.BossParameter : 0);
      EXPECT_EQ(Form->EnemiesAlive, expected) << mission << "/" << level;
      for (TEnemySprite* e : Enemies()) {
        // Movement kinds 1, 5, 8 and 12 are left out of the path check; the boss parts, for one,
        // have movement 5 and no path position to test.
        if (e->MovementKind != 1 && e->MovementKind != 5 && e->MovementKind != 8 && e->MovementKind != 12) {
          EXPECT_GE(e->PathPosition, 1) << mission << "/" << level << " slot " << e->Slot;
          EXPECT_LE(e->PathPosition, 399) << mission << "/" << level << " slot " << e->Slot;
        }
      }
      // Clearing between levels keeps EnemiesAlive from adding up across the loop.
      ClearField();
    }
  }
}

// The first boss body takes slot 1 but its hit-box entry stays closed (Skip 1) while the parts
// live; the parts take slots 2 to 5 and are open.
TEST_F(EnemyTest, TheFirstBossIsABodyInSlotOneAndFourParts) {
  ASSERT_TRUE(Play(1, 10));
  Form->LoadEnemies(10);
  const auto e = Enemies();
  ASSERT_EQ(e.size(), 5u);
  TEnemySprite* body = e[0];
  EXPECT_EQ(body->Slot, 1);
  EXPECT_EQ(Form->EnemyHitBoxTable.Skip[1], 1);
  EXPECT_EQ(TMainForm::PictureName(body), "boss1");
  EXPECT_EQ(body->KindName, "boss1");
  // The body's place becomes the boss origin from which every part is placed.
  EXPECT_EQ(body->X, -25);
  EXPECT_EQ(body->Y, -15);
  EXPECT_EQ(body->Z(), 10);
  EXPECT_EQ(body->ShotLaw, 5);
  EXPECT_EQ(body->Energy, 99999);
  EXPECT_EQ(body->Points, 400);
  EXPECT_EQ(body->Kind, 0);
  EXPECT_FALSE(body->IsBossPart);
  EXPECT_EQ(Form->BossOriginX, -25);

  // Offsets are relative to the boss origin; the reload counters start at 0, 55, 110 and 165, so
  // the four parts do not all fire in the same frame.
  struct Part {
    const char* Picture;
    double X, Y;
    int ReloadLimit, ReloadCounter, FireFrames;
  };
  const Part parts[] = {{"boss1weapon1", 18, 35, 160, 0, 16},
                        {"boss1weapon1", 702, 20, 160, 55, 16},
                        {"boss1creator", 115, 23, 370, 110, 0},
                        {"boss1creator", 612, 23, 370, 165, 0}};
  for (int i = 0; i < 4; ++i) {
    TEnemySprite* p = e[i + 1];
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(p->Slot, i + 2);
    EXPECT_EQ(Form->EnemyHitBoxTable.Skip[i + 2], 0);
    // "boss1weapon2" is never made: both weapons are "boss1weapon1".
    EXPECT_EQ(p->KindName, parts[i].Picture);
    // A part's place is the origin plus its offset, e.g. the first weapon at (-25 + 18, -15 + 35)
    // = (-7, 20); the offset is also kept in PartOffsetX so the part can follow the body.
    EXPECT_EQ(p->X, -25 + parts[i].X);
    EXPECT_EQ(p->Y, -15 + parts[i].Y);
    EXPECT_EQ(p->PartOffsetX, parts[i].X);
    EXPECT_EQ(p->Z(), 12);
    EXPECT_TRUE(p->IsBossPart);
    EXPECT_EQ(p->ShotLaw, 6);
    EXPECT_EQ(p->MovementKind, 5);
    EXPECT_EQ(p->Energy, 200);
    EXPECT_EQ(p->InitialEnergy, 200);
    EXPECT_EQ(p->Points, 50);
    EXPECT_EQ(p->ReloadLimit, parts[i].ReloadLimit);
    EXPECT_EQ(p->ReloadCounter, parts[i].ReloadCounter);
    EXPECT_EQ(p->FireFrameCount, parts[i].FireFrames);
    EXPECT_EQ(p->FrameCount, parts[i].FireFrames);
    EXPECT_EQ(p->ShotName, "enemy4clip");
    EXPECT_EQ(p->ExplosionName, "ExplosionFx2");
    EXPECT_EQ(p->MuzzleFlashName, "smokeshoot3");
  }
  // The fire animation advances 1/35 of a frame per step, checked on the first weapon.
  EXPECT_DOUBLE_EQ(e[1]->FireFrameSpeed, 1.0 / 35);
}

// Missions 3, 5 and 10 each load a body and six generators on level 10; the cases differ in
// picture, energy, points, reload and the first generator's offset.
TEST_F(EnemyTest, TheGeneratorBossesByMission) {
  struct Case {
    int Mission;
    const char* Picture;
    int Energy, Points, ReloadLimit, Frames;
    double FirstX, FirstY;
  };
  // One game is started and the mission is switched per case, so each LoadEnemies call builds that
  // mission's boss.
  ASSERT_TRUE(Play(3, 10));
  for (const Case c : {Case{3, "boss2generator", 85, 50, 200, 0, 40, 35}, Case{5, "boss3generator", 50, 100, 200, 10, 37, -10},
                       Case{10, "boss3generator", 1, 150, 150, 10, 37, -10}}) {
    SCOPED_TRACE(c.Mission);
    Form->CurrentMission = c.Mission;
    Form->LoadEnemies(10);
    auto e = Enemies();
    ASSERT_EQ(e.size(), 7u);
    // Mission 3 uses the second boss body; missions 5 and 10 share the third.
    EXPECT_EQ(e[0]->KindName, c.Mission == 3 ? "boss2" : "boss3");
    EXPECT_EQ(e[1]->X, -25 + c.FirstX);
    EXPECT_EQ(e[1]->Y, -15 + c.FirstY);
    for (int i = 1; i <= 6; ++i) {
      EXPECT_EQ(e[i]->KindName, c.Picture);
      EXPECT_EQ(e[i]->Energy, c.Energy);
      EXPECT_EQ(e[i]->Points, c.Points);
      EXPECT_EQ(e[i]->ReloadLimit, c.ReloadLimit);
      EXPECT_EQ(e[i]->FireFrameCount, c.Frames);
      // Only mission 3 staggers its generators, by 55 each: 0, 55, ... 275; the other missions
      // start them all at 0.
      EXPECT_EQ(e[i]->ReloadCounter, c.Mission == 3 ? 55 * (i - 1) : 0);
    }
    ClearField();
  }
}

// ---------------------------------------------------------------------------------------
// One enemy.

TEST_F(EnemyTest, DifficultyShapesEnergyShotsAndReload) {
  struct Case {
    int Kind, Difficulty, Energy;
    double ShotSpeed;
    int ReloadLow, ReloadHigh;
  };
  // Kind 19: E 55, S 2.5, R 250 (0.6 R = 150); kind 4: E 11 ([1.76] = 2), R 1150 ([690]).
  const Case cases[] = {{19, 0, 46, 1.875, 250, 349}, {19, 1, 55, 2.5, 126, 250}, {19, 2, 64, 3.0, 51, 100},
                        {4, 0, 9, 0.06, 1150, 1609},   {4, 1, 11, 0.08, 576, 1150}, {4, 2, 13, 0.096, 231, 460}};
  // Kind 19's shot speeds 1.875 and 3.0 are its 2.5 times 0.75 and 1.2, and kind 4's 0.06 and
  // 0.096 are its 0.08 scaled the same way.
  ASSERT_TRUE(Play(2, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " difficulty " << c.Difficulty);
    Player.Difficulty = c.Difficulty;
    // The reload limit is drawn at random for each enemy, so 200 creations are made and the lowest
    // and highest limits kept to check the range for each difficulty.
    int low = 1 << 30, high = -1;
    for (int i = 0; i < 200; ++i) {
      TEnemySprite* e = Form->CreateEnemy(20, c.Kind, 300, 100, i + 1, 0, 0, 0, 1);
      EXPECT_EQ(e->Energy, c.Energy);
      EXPECT_EQ(e->InitialEnergy, c.Energy);
      EXPECT_NEAR(e->ShotSpeed, c.ShotSpeed, 1e-12);
      // The counter starts between -150 and 150 below the limit, so the first shot comes after a
      // random wait and never at once.
      EXPECT_GE(e->ReloadCounter, -150);
      EXPECT_LT(e->ReloadCounter, e->ReloadLimit - 150);
      low = std::min(low, e->ReloadLimit);
      high = std::max(high, e->ReloadLimit);
    }
    EXPECT_GE(low, c.ReloadLow);
    EXPECT_LE(high, c.ReloadHigh);
    // Low below high shows the limit does vary rather than taking one fixed value.
    EXPECT_LT(low, high);
  }
}

TEST_F(EnemyTest, APathStartOutsideThePathWrapsOntoIt) {
  struct Case {
    int Kind, N, Path, Position;
  };
  // p = 0 at the count where the formula turns, and beyond 399 further on: the enemy
  // starts on point max(p - 1, 0) with p wrapped into 1..399.
  const Case cases[] = {
      {2, 1, 1, 22},    {2, 15, 1, 1},   {2, 34, 1, 19},  // 22 n, 22 n - 330 (418)
      {11, 15, 1, 1},                                     // kind 9 flies path 1 too
      {13, 19, 3, 285}, {13, 20, 3, 1},  {13, 47, 3, 6},  // 15 n, 15 n - 300 (405)
      {1, 20, 2, 1},                                      // movement 4, path 2
      {6, 15, 4, 1},    {6, 35, 4, 1},                    // 20 n - 300 (400)
      {8, 8, 5, 1},     {8, 18, 5, 1},                    // 40 n - 320
      {14, 13, 6, 1},   {14, 27, 6, 21},                  // 30 n - 390 (420)
      {17, 13, 7, 1},
  };
  ASSERT_TRUE(Play(2, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " n " << c.N);
    // Setting EnemiesAlive to N - 1 makes the new enemy the Nth, and its start point is computed
    // from that count.
    Form->EnemiesAlive = c.N - 1;
    TEnemySprite* e = Form->CreateEnemy(20, c.Kind, 300, 100, 1, 0, 0, 0, 1);
    ASSERT_NE(e, nullptr);
    // Worked case: kind 2 with n 34 gives 22·34 - 330 = 418, which wraps to 418 - 399 = 19; the
    // position is 1-based while the WayPath arrays are 0-based, so the enemy sits on index 18.
    EXPECT_EQ(e->PathPosition, c.Position);
    EXPECT_EQ(e->X, WayPath[c.Path].X[c.Position - 1]);
    EXPECT_EQ(e->Y, WayPath[c.Path].Y[c.Position - 1]);
    // The start place is kept as home, which the wandering kinds move around.
    EXPECT_EQ(e->HomeX, e->X);
  }
}

TEST_F(EnemyTest, EnemiesReleasedByABossStartOffTheirPaths) {
  ASSERT_TRUE(Play(3, 10));
  // Kind 8 (movement 7) from the path's start place, drawn under the boss.
  TEnemySprite* watcher = Form->CreateEnemy(20, 8, 500, -100, 1, 1, 0, 0, 0);
  EXPECT_EQ(watcher->PathPosition, 1);
  EXPECT_EQ(watcher->X, WayPath[5].X[0]);
  EXPECT_EQ(watcher->Y, WayPath[5].Y[0]);
  EXPECT_EQ(watcher->Z(), 8);
  EXPECT_EQ(watcher->Points, 0);
  // Kind 2 (movement 2) keeps its place, centred, with a path position by its side.
  struct Case {
    double X;
    int Position;
  };
  // Each case spawns a kind-2 release at another X, with EnemiesAlive reset to 1 so the count
  // behind the start is the same for all three.
  for (const Case c : {Case{300, 62}, Case{500, 124}, Case{420, 22 * 2}}) {
    SCOPED_TRACE(c.X);
    Form->EnemiesAlive = 1;
    TEnemySprite* e = Form->CreateEnemy(20, 2, c.X, -100, 2, 1, 0, 0, 0);
    EXPECT_EQ(e->PathPosition, c.Position);
    // X moves left by 30 so the enemy is centred on the given point, while Y is kept as given.
    EXPECT_EQ(e->X, c.X - 30);
    EXPECT_EQ(e->Y, -100);
    EXPECT_EQ(e->Z(), 8);
  }
}

// ---------------------------------------------------------------------------------------
// Damage and death.

TEST_F(EnemyTest, AHitTakesEnergyAndShowsTheHealthBarForAWhile) {
  ASSERT_TRUE(Play(2, 1));
  TEnemySprite* e = Form->CreateEnemy(20, 5, 300, 100, 1, 0, 0, 0, 1);  // 44 x 40, energy 21
  // The hit is taken in the enemy's own step; LastHitSlot is set back to -1 afterwards, so one
  // recorded hit is spent only once.
  Hit(e, 5);
  EXPECT_EQ(e->Energy, 16);
  EXPECT_EQ(Form->LastHitSlot, -1);
  EXPECT_TRUE(e->HealthBar->Visible);
  EXPECT_EQ(e->HealthBar->Width, 17);  // [44 / 21 * 16 / 2] = [16.76]
  const double x = e->X;
  // The bar is placed on the next step: at the enemy's X and 4 pixels above it.
  Step(e);
  EXPECT_EQ(e->HealthBar->X, x);
  EXPECT_EQ(e->HealthBar->Y, 100 - 4);
  // The bar stays for 150 steps after the hit and is hidden on step 151.
  for (int i = 2; i <= 150; ++i) Step(e);
  EXPECT_TRUE(e->HealthBar->Visible);
  Step(e);
  EXPECT_FALSE(e->HealthBar->Visible);
  // Above the field the bar keeps to its top.
  e->Y = -20;
  Hit(e, 1);
  Step(e);
  EXPECT_EQ(e->HealthBar->Y, 0);
  // A hit on another slot is not this enemy's.
  Form->LastHitSlot = 2;
  Step(e);
  EXPECT_EQ(e->Energy, 15);
  EXPECT_EQ(Form->LastHitSlot, 2);
}

TEST_F(EnemyTest, AKillScoresByDifficultyAndFreesTheSlot) {
  struct Case {
    int Kind, Difficulty, Score;
  };
  // Points 5 ([0.5] = 0), 35 ([3.5] = 4) and 14 ([1.4] = 1).
  const Case cases[] = {{15, 0, 5}, {15, 2, 5}, {14, 0, 31}, {14, 1, 35}, {14, 2, 39}, {3, 0, 13}, {3, 2, 15}};
  ASSERT_TRUE(Play(2, 1));
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " difficulty " << c.Difficulty);
    Player.Difficulty = c.Difficulty;
    Player.Score = Player.LevelScore = Player.Kills = 0;
    TEnemySprite* e = Form->CreateEnemy(20, c.Kind, 300, 100, ++slot, 0, 0, 0, 1);
    // Opening the slot lets the step write the enemy's hit box, which the kill must then clear.
    Form->EnemyHitBoxTable.Skip[slot] = 0;
    Step(e);
    EXPECT_EQ(Form->EnemyHitBoxTable.Width[slot], e->Width);
    const int alive = Form->EnemiesAlive;
    const double y = e->Y;
    Hit(e, 1000);
    EXPECT_TRUE(e->Dead());
    EXPECT_EQ(Player.Score, c.Score);
    // LevelScore takes the kind's plain points, whatever the difficulty.
    EXPECT_EQ(Player.LevelScore, EnemyKindTable[c.Kind].Points);
    EXPECT_EQ(Player.Kills, 1);
    EXPECT_EQ(Form->EnemiesAlive, alive - 1);
    EXPECT_EQ(Form->LastHitSlot, -1);
    // A dead enemy is moved 1000 pixels down, its hit box zeroed and closed, and its health bar
    // released.
    EXPECT_EQ(e->Y, y + 1000);
    EXPECT_EQ(Form->EnemyHitBoxTable.Width[slot], 0);
    EXPECT_EQ(Form->EnemyHitBoxTable.X[slot], 0);
    EXPECT_EQ(Form->EnemyHitBoxTable.Skip[slot], 1);
    EXPECT_TRUE(e->HealthBar == nullptr);
  }
  // An enemy a boss made scores nothing but counts as a kill.
  Player.Score = Player.Kills = 0;
  // A boss release (sixth argument 1) adds to Kills but not to Score.
  TEnemySprite* e = Form->CreateEnemy(20, 2, 300, -100, ++slot, 1, 0, 0, 0);
  Hit(e, 1000);
  EXPECT_EQ(Player.Score, 0);
  EXPECT_EQ(Player.Kills, 1);
}

// A projectile of the player's primary gun standing still at (X, Y).
TWeaponSprite* Projectile(TMainForm* F, double X, double Y) {
  // Type 1 with damage 2, so a hit on an energy-21 enemy leaves 19.
  auto* w = F->MakeSprite<TWeaponSprite>(F->WeaponsList, "Clip1", X, Y, 14);
  w->WeaponType = 1;
  w->Damage = 2;
  return w;
}

TEST_F(EnemyTest, OfTwoHitsInOneFrameOnlyTheLaterCounts) {
  ASSERT_TRUE(Play(2, 1));
  TEnemySprite* first = Form->CreateEnemy(20, 5, 200, 100, 1, 0, 0, 0, 1);
  TEnemySprite* second = Form->CreateEnemy(20, 5, 400, 100, 2, 0, 0, 0, 1);
  Form->EnemyHitBoxTable.Skip[1] = Form->EnemyHitBoxTable.Skip[2] = 0;
  // The first frame writes both enemies' hit boxes, so the projectiles made after it have
  // something to hit.
  Frame();
  Projectile(Form, first->X + 10, 110);
  Projectile(Form, second->X + 10, 110);
  // LastHitSlot holds one slot only, so when both projectiles hit in the same frame only the later
  // hit is left to apply.
  Frame();  // both projectiles hit; the second's slot is the one left in LastHitSlot
  EXPECT_EQ(Form->LastHitSlot, 2);
  Frame();
  EXPECT_EQ(first->Energy, 21);
  EXPECT_EQ(second->Energy, 19);
}

TEST_F(EnemyTest, TheProjectilesReachSlotsUpToAThousand) {
  ASSERT_TRUE(Play(2, 1));
  for (const int slot : {1000, 1001}) {
    SCOPED_TRACE(slot);
    TEnemySprite* e = Form->CreateEnemy(20, 5, 300, 100, slot, 0, 0, 0, 1);
    Form->EnemyHitBoxTable.Skip[slot] = 0;
    Form->LastHitSlot = -1;
    Frame();
    Projectile(Form, e->X + 10, 110);
    Frame();
    // Slot 1000 is hit and its projectile used up; at slot 1001 the projectile flies on and no hit
    // is recorded.
    EXPECT_EQ(Living<TWeaponSprite>().size(), slot == 1000 ? 0u : 1u);
    EXPECT_EQ(Form->LastHitSlot, slot == 1000 ? 1000 : -1);
    // The surviving projectile is killed so it cannot hit in the next round of the loop.
    for (TWeaponSprite* w : Living<TWeaponSprite>()) w->Kill();
    ClearField();
  }
}

TEST_F(EnemyTest, ADeathExplodesByItsPlace) {
  ASSERT_TRUE(Play(1, 10));
  Settings.Bumpiness = 1;
  Settings.Splinters = 1;
  Form->BossPartsLeft = 4;
  // The null pointer passed in only picks the sprite type whose living instances are counted.
  auto count = [this](auto* Kind) {
    using S = std::remove_pointer_t<decltype(Kind)>;
    return static_cast<int>(Living<S>().size());
  };
  auto splinters = [this] {
    int n = 0;
    for (TFxSprite* f : Living<TFxSprite>()) n += f->Tag == "splinter";
    return n;
  };
  // An enemy: one explosion (picture and mesh), splinters, a small shake.
  Hit(Form->CreateEnemy(20, 13, 300, 100, 2, 0, 0, 0, 1), 1000);
  // Each explosion is two sprites, a picture and a mesh, so one explosion counts as 2.
  EXPECT_EQ(count((TExplosionSprite*)nullptr), 2);
  EXPECT_EQ(splinters(), 4);
  EXPECT_EQ(Form->ShakeCount, 5);
  EXPECT_EQ(Form->ShakeAmplitude, 6);
  // A boss part: four explosions with a flash and a larger shake, no splinters.
  TEnemySprite* part = Form->CreateBoss(12, 3, 18, 35, 1, 1);
  Hit(part, 1000);
  EXPECT_EQ(count((TExplosionSprite*)nullptr), 2 + 8);
  EXPECT_EQ(splinters(), 4);
  EXPECT_EQ(Form->ShakeCount, 22);
  EXPECT_EQ(Form->ShakeAmplitude, 12);
  EXPECT_TRUE(Form->FlashFading);
  // Without splinters in the settings there are none.
  Settings.Splinters = 0;
  // Only the splinter setting changes here, so the splinter count stays at the 4 from before.
  Hit(Form->CreateEnemy(20, 13, 300, 100, 4, 0, 0, 0, 1), 1000);
  EXPECT_EQ(splinters(), 4);
}

TEST_F(EnemyTest, TheFightersOfABossLevelDropNoBonus) {
  ASSERT_TRUE(Play(1, 10));
  Form->BossPartsLeft = 4;
  // Mission 1, level 10 gets a 100 drop rate, so whether a bonus falls depends only on the kind
  // killed.
  Form->UpgradeRate[1][10] = 100;  // every roll drops the upgrade while none is falling
  Hit(Form->CreateEnemy(20, 2, 300, 100, 2, 0, 0, 0, 1), 1000);
  EXPECT_TRUE(Living<TBonusSprite>().empty());
  // Kind 13 does drop, bonus kind 2 at depth 20, which shows the rate setting works and that kind
  // 2 alone dropped nothing.
  Hit(Form->CreateEnemy(20, 13, 300, 100, 3, 0, 0, 0, 1), 1000);
  ASSERT_EQ(Living<TBonusSprite>().size(), 1u);
  EXPECT_EQ(Living<TBonusSprite>()[0]->BonusKind, 2);
  EXPECT_EQ(Living<TBonusSprite>()[0]->Z(), 20);
}

TEST_F(EnemyTest, AKindMetForTheFirstTimeIsWrittenToTheFileAtOnce) {
  ASSERT_TRUE(Play(2, 1));
  Settings.SoundFxLevel = 7;
  Settings.Channels = 1;
  TEnemySprite* a = Form->CreateEnemy(20, 4, 300, 100, 1, 0, 0, 0, 1);
  TEnemySprite* b = Form->CreateEnemy(20, 4, 400, 100, 2, 0, 0, 0, 1);
  TEnemySprite* c = Form->CreateEnemy(20, 12, 500, 100, 3, 0, 0, 0, 1);
  // Two of one kind in one frame, then another kind.
  Hit(a, 100);
  Hit(b, 100);
  Hit(c, 100);
  EXPECT_EQ(SeenEnemyKinds.Count, 2);
  EXPECT_EQ(SeenEnemyKinds.Kinds[1], 4);
  EXPECT_EQ(SeenEnemyKinds.Kinds[2], 12);
  // The file keeps the seen kinds as two-digit numbers in 19 places (38 digits), in the order they
  // were met, with zeros for the free places.
  EXPECT_EQ(ReadGameIni("eB", "e"), "0412" + std::string(34, '0'));
  EXPECT_TRUE(Form->IncomingMessage->Visible);
  // The message sound plays once for each new kind, two times here, from the one channel set
  // above.
  EXPECT_EQ(Played("message"), 2);
  EXPECT_EQ(Form->FindSound(Form->DXWaveList, "message")->Pan(), -200);
}

TEST_F(EnemyTest, TheNewEntrySoundKeepsToTheEffectsSetting) {
  ASSERT_TRUE(Play(2, 1));
  // With effects at 0 the kind is still recorded and written, but no sound plays.
  Settings.SoundFxLevel = 0;
  Hit(Form->CreateEnemy(20, 4, 300, 100, 1, 0, 0, 0, 1), 100);
  EXPECT_EQ(SeenEnemyKinds.Kinds[1], 4);
  EXPECT_EQ(ReadGameIni("eB", "e").substr(0, 2), "04");
  EXPECT_EQ(Played("message"), 0);
}

TEST_F(EnemyTest, ANewKindFillsAGapOfAListEditedByHand) {
  // A list with a zero gap between 05 and 07 is read as two kinds.
  SetIni("eB", "e", "05000700" + std::string(30, '0'));
  ASSERT_TRUE(Play(2, 1));
  ASSERT_EQ(SeenEnemyKinds.Count, 2);
  Hit(Form->CreateEnemy(20, 4, 300, 100, 1, 0, 0, 0, 1), 100);
  // The new kind 4 goes into the first free place, the gap, rather than after 07, and the count
  // rises to 3.
  EXPECT_EQ(ReadGameIni("eB", "e"), "050407" + std::string(32, '0'));
  EXPECT_EQ(SeenEnemyKinds.Count, 3);
}

TEST_F(EnemyTest, KillsOnABossLevelAreNotRecorded) {
  ASSERT_TRUE(Play(5, 10));
  Form->BossPartsLeft = 6;
  // On a boss level the kill adds to Kills, but the kind is not entered, written or announced.
  Hit(Form->CreateEnemy(20, 13, 300, 100, 8, 0, 0, 0, 1), 100);
  EXPECT_EQ(Player.Kills, 1);
  EXPECT_EQ(SeenEnemyKinds.Count, 0);
  EXPECT_EQ(ReadGameIni("eB", "e"), std::string(38, '0'));
  EXPECT_EQ(Played("message"), 0);
}

TEST_F(EnemyTest, SlotsBeyondTheTableAreNeitherWrittenNorHit) {
  ASSERT_TRUE(Play(2, 1));
  TEnemySprite* e = Form->CreateEnemy(20, 4, 300, 100, EnemyHitBoxSlots + 1, 0, 0, 0, 1);
  // The last table entry is marked with 7 so that any write from the out-of-range slot would show.
  Form->EnemyHitBoxTable.X[EnemyHitBoxSlots] = 7;
  Step(e);
  EXPECT_EQ(Form->EnemyHitBoxTable.X[EnemyHitBoxSlots], 7);
  // A hit recorded for a slot past the table is not applied: energy stays at kind 4's 11.
  Form->LastHitSlot = EnemyHitBoxSlots + 1;
  Player.LastHitDamage = 5;
  Step(e);
  EXPECT_EQ(e->Energy, 11);
  // A hit recorded out of the table's range is no hit either.
  TEnemySprite* lost = Form->CreateEnemy(20, 4, 300, 100, 0, 0, 0, 0, 1);
  // Slot 0 is out of range as well, so a hit recorded for it also leaves the enemy whole.
  Form->LastHitSlot = 0;
  Step(lost);
  EXPECT_EQ(lost->Energy, 11);
  // It can still go in the boss finale, leaving the table as it was.
  Form->CurrentMission = 5;
  Form->CurrentLevel = 10;
  Form->BossPartsLeft = 0;
  // With the finale running on a boss level, the step removes the enemy and lowers EnemiesAlive
  // without touching the hit-box table.
  Form->BossDying = true;
  Form->BossExplosionStep = 0;
  const int alive = Form->EnemiesAlive;
  Step(e);
  EXPECT_TRUE(e->Dead());
  EXPECT_EQ(Form->EnemiesAlive, alive - 1);
  EXPECT_EQ(Form->EnemyHitBoxTable.X[EnemyHitBoxSlots], 7);
}

// ---------------------------------------------------------------------------------------
// Flight.

TEST_F(EnemyTest, TheSmallKindsSwingFasterAsTheyThinOutAndTheLastChasesTheShip) {
  ASSERT_TRUE(Play(2, 1));
  // The ship at (600, 540) is what the last small enemy lines up on once it is alone.
  MakeShip(600, 540);
  TEnemySprite* a = Form->CreateEnemy(20, 4, 300, 100, 1, 0, 0, 0, 1);
  TEnemySprite* b = Form->CreateEnemy(20, 4, 70, 150, 2, 0, 0, 0, 1);
  TEnemySprite* c = Form->CreateEnemy(20, 4, 760, 200, 3, 0, 0, 0, 1);
  ASSERT_EQ(Form->EnemiesAlive, 3);
  Step(a);  // speed 32 / 8 = 4: 4 / 40 * 16 pixels
  EXPECT_NEAR(a->X, 301.6, 1e-9);
  EXPECT_EQ(a->Speed, 4);
  b->Speed = -4;  // at the left edge it turns: 4 / 25 * 16, then the swing
  Step(b);
  EXPECT_NEAR(b->X, 70 + 2.56 + 1.6, 1e-9);
  Step(c);  // beyond 800 - 44 moving right: back by 1.5 / 25 * 16, then the swing left
  EXPECT_NEAR(c->X, 760 - 0.96 - 1.6, 1e-9);
  EXPECT_EQ(c->Speed, -4);

  // Killing two of the three leaves a alone, which changes its speed, reload and shots.
  Hit(b, 100);
  Hit(c, 100);
  ASSERT_EQ(Form->EnemiesAlive, 1);
  const double x = a->X;
  Step(a);
  // Alone it moves 0.2238806·16 pixels per step, fires on a 30-step reload and its shots fly at
  // 20.
  EXPECT_NEAR(a->X, x + 0.2238806 * 16, 1e-9);
  EXPECT_EQ(a->ReloadLimit, 30);
  EXPECT_EQ(a->ShotSpeed, 20);
  a->X = 605;  // level with the ship by tens: it holds
  Step(a);
  EXPECT_EQ(a->X, 605);
}

TEST_F(EnemyTest, AfterTheLastPointOfItsPathAnEnemyFliesBackToPointOne) {
  ASSERT_TRUE(Play(2, 1));
  TEnemySprite* e = Form->CreateEnemy(20, 2, 0, 0, 1, 0, 0, 0, 1);
  // Index 399 is the path's last point, so arriving there sends the enemy back to position 1.
  e->X = WayPath[1].X[399];
  e->Y = WayPath[1].Y[399];
  e->PathPosition = 399;
  Step(e);
  EXPECT_EQ(e->PathPosition, 1);
  // Within 2 pixels on both axes counts as arrived; 3 off does not.
  e->X = WayPath[1].X[1] + 3;
  e->Y = WayPath[1].Y[1];
  // Speed 0 keeps the step from moving the enemy, so only the arrival test can change the
  // position.
  e->Speed = 0;
  Step(e);
  EXPECT_EQ(e->PathPosition, 1);
  e->X -= 1;
  Step(e);
  // At 2 pixels off it counts as arrived and moves on to position 2.
  EXPECT_EQ(e->PathPosition, 2);
}

TEST_F(EnemyTest, APathEnemyFliesStraightAtItsNextPoint) {
  ASSERT_TRUE(Play(2, 3));
  TEnemySprite* e = Form->CreateEnemy(20, 6, 0, 0, 1, 0, 0, 0, 1);  // path 4, speed 6.5
  const int p = e->PathPosition;
  const double px = WayPath[4].X[p], py = WayPath[4].Y[p];
  e->X = px - 100;
  e->Y = py;
  Step(e);
  // Headings are byte angles with 256 to a full turn: 0 is right, 64 is down, and 160 is
  // 160/256·360 = 225 degrees.
  EXPECT_EQ(e->Heading, 0);
  // One step covers 6.5·16/100 = 1.04 pixels straight at the point.
  EXPECT_NEAR(e->X, px - 100 + 6.5 * 16 / 100, 1e-9);
  EXPECT_NEAR(e->Y, py, 1e-9);
  e->X = px;
  e->Y = py - 100;
  Step(e);
  EXPECT_EQ(e->Heading, 64);
  EXPECT_NEAR(e->Y, py - 100 + 6.5 * 16 / 100, 1e-9);
  e->X = px + 50;
  e->Y = py + 50;
  Step(e);
  EXPECT_EQ(e->Heading, 160);  // up and to the left: 225 degrees
}

TEST_F(EnemyTest, TheThirdBossFliesItsPathAndCarriesItsParts) {
  ASSERT_TRUE(Play(5, 10));
  Form->BossPartsLeft = 6;
  Form->LoadEnemies(10);
  auto e = Enemies();
  Step(e[0]);
  // The third boss heads for point 0 of path 8; its first step moves it down and right of the
  // start, and the boss origin follows the body.
  EXPECT_EQ(e[0]->PathPosition, 0);  // on its way to point 0 of path 8, down and right
  EXPECT_GT(e[0]->X, -25);
  EXPECT_GT(e[0]->Y, -15);
  EXPECT_EQ(Form->BossOriginX, e[0]->X);
  EXPECT_EQ(Form->BossOriginY, e[0]->Y);
  Step(e[1]);
  // Generator 1 keeps its (37, -10) offset from the moved body, as in the generator table.
  EXPECT_EQ(e[1]->X, e[0]->X + 37);
  EXPECT_EQ(e[1]->Y, e[0]->Y - 10);
}

TEST_F(EnemyTest, TheMineCirclesHomeAndBurstsOnlyAsItDies) {
  ASSERT_TRUE(Play(2, 1));
  TEnemySprite* mine = Form->CreateEnemy(20, 7, 300, 200, 1, 0, 0, 0, 1);
  // The phase rises by one per step, giving a sine swing of amplitude 10/35 on X and a cosine
  // swing of 0.2 on Y around home.
  Step(mine, 10);  // phase 1: sin and cos of byte angle 1
  EXPECT_NEAR(mine->X, 300 + std::sin(2 * M_PI / 256) * 10 / 35, 1e-9);
  EXPECT_NEAR(mine->Y, 200 + std::cos(2 * M_PI / 256) * 0.2, 1e-9);
  for (int i = 0; i < 253; ++i) Step(mine, 10);
  EXPECT_NE(mine->X, 300);
  // At phase 255 the mine is put back exactly home and the phase returns to 0.
  Step(mine, 10);  // phase 255: home again
  EXPECT_EQ(mine->X, 300);
  EXPECT_EQ(mine->Y, 200);
  EXPECT_EQ(mine->TurnPhase, 0);
  EXPECT_TRUE(Shots().empty());
  Hit(mine, 100);
  // The mine fires nothing while alive and eight shots when it dies.
  EXPECT_EQ(Shots().size(), 8u);
}

TEST_F(EnemyTest, TheBrainFiresAtEachTargetAndPicksAnother) {
  ASSERT_TRUE(Play(8, 2));
  TEnemySprite* brain = Form->CreateEnemy(20, 19, 0, 0, 1, 0, 0, 0, 1);
  // The brain starts at a random place and picks a random target, X in 100..679 and Y under 300.
  EXPECT_GE(brain->X, 100);
  EXPECT_LT(brain->X, 680);
  EXPECT_LT(brain->Y, 400);
  EXPECT_LT(brain->TargetY, 300);
  brain->X = brain->TargetX;
  brain->Y = brain->TargetY - 100;
  const double y = brain->Y;
  Step(brain);  // straight down towards the target
  EXPECT_EQ(brain->Heading, 64);
  // It moves 14·16/100 = 2.24 pixels a step straight at the target.
  EXPECT_NEAR(brain->Y, y + 14 * 16 / 100.0, 1e-9);
  EXPECT_TRUE(Shots().empty());
  brain->X = brain->TargetX + 4;
  brain->Y = brain->TargetY - 4;
  // Within 4 pixels of the target it fires one shot and picks a new target in the same range.
  Step(brain);
  EXPECT_EQ(Shots().size(), 1u);
  EXPECT_GE(brain->TargetX, 100);
  EXPECT_LT(brain->TargetX, 680);
  EXPECT_GE(brain->TargetY, 0);
  EXPECT_LT(brain->TargetY, 300);
}

// ---------------------------------------------------------------------------------------
// Bosses.

TEST_F(EnemyTest, TheFirstBossWandersWithItsPartsAndItsCreatorsRelease) {
  ASSERT_TRUE(Play(1, 10));
  Form->BossPartsLeft = 4;
  Form->LoadEnemies(10);
  auto e = Enemies();
  TEnemySprite* body = e[0];
  Step(body, 10);
  // The body wanders around its start by a sine of amplitude 1.5 on X and a cosine of 0.3 on Y,
  // and the boss origin follows it.
  EXPECT_NEAR(body->X, -25 + std::sin(2 * M_PI / 256) * 1.5, 1e-9);
  EXPECT_NEAR(body->Y, -15 + std::cos(2 * M_PI / 256) * 0.3, 1e-9);
  EXPECT_EQ(Form->BossOriginX, body->X);
  TEnemySprite* creator = e[3];
  // Setting the counter to the creator's limit of 370 makes the next step release.
  creator->ReloadCounter = 370;
  Step(creator);
  EXPECT_EQ(creator->X, body->X + 115);
  EXPECT_EQ(creator->Y, body->Y + 23);
  EXPECT_EQ(creator->ReloadCounter, 0);
  ASSERT_EQ(Enemies().size(), 6u);
  TEnemySprite* fighter = Enemies().back();
  // The release is a kind-2 fighter in the next free slot, 6, worth no points, drawn under the
  // boss, starting at Y -100, with its hit box open.
  EXPECT_EQ(fighter->Kind, 2);
  EXPECT_EQ(fighter->Slot, 6);
  EXPECT_EQ(fighter->Points, 0);
  EXPECT_EQ(fighter->Z(), 8);
  EXPECT_EQ(fighter->Y, -100);
  EXPECT_EQ(Form->EnemyHitBoxTable.Skip[6], 0);
  // With 18 enemies on the field none comes, but its slot number is used up.
  Form->EnemiesAlive = 18;
  creator->ReloadCounter = 370;
  Step(creator);
  EXPECT_EQ(Enemies().size(), 6u);
  EXPECT_EQ(Form->SpawnCount, 7);
}

TEST_F(EnemyTest, TheSecondBossReleasesWatchersWithALongPauseAfterFour) {
  ASSERT_TRUE(Play(3, 10));
  Form->BossPartsLeft = 6;
  Form->LoadEnemies(10);
  TEnemySprite* body = Enemies()[0];
  for (int release = 1; release <= 4; ++release) {
    // Each release resets the counter to 0; the fourth sets it to -370, a longer wait before the
    // next.
    body->ReloadCounter = body->ReloadLimit;
    Step(body);
    EXPECT_EQ(body->ReloadCounter, release < 4 ? 0 : -370) << release;
  }
  auto e = Enemies();
  // Seven boss enemies plus four watchers make 11; the last is kind 8 in slot 11, at the start of
  // path 5.
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(e.back()->Kind, 8);
  EXPECT_EQ(e.back()->Slot, 11);
  EXPECT_EQ(e.back()->X, WayPath[5].X[0]);
  // None while 16 are on the field, and no slot number is spent.
  Form->EnemiesAlive = 16;
  body->ReloadCounter = body->ReloadLimit;
  Step(body);
  EXPECT_EQ(Enemies().size(), 11u);
  EXPECT_EQ(Form->SpawnCount, 11);
}

TEST_F(EnemyTest, ADyingGeneratorOfTheThirdBossLetsOutFiveEnemies) {
  struct Case {
    int Mission;
    int Kinds[5];
  };
  ASSERT_TRUE(Play(5, 10));
  for (const Case& c : {Case{5, {13, 13, 13, 10, 10}}, Case{10, {17, 17, 17, 17, 19}}}) {
    SCOPED_TRACE(c.Mission);
    Form->CurrentMission = c.Mission;
    Form->BossPartsLeft = 6;
    Form->LoadEnemies(10);
    // Killing the first generator lowers BossPartsLeft to 5 and lets out five enemies of the
    // mission's kinds in slots 8 to 12, after the seven boss slots, each worth its kind's points.
    Hit(Enemies()[1], 1000);
    EXPECT_EQ(Form->BossPartsLeft, 5);
    auto e = Enemies();
    ASSERT_EQ(e.size(), 11u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(e[6 + i]->Kind, c.Kinds[i]);
      EXPECT_EQ(e[6 + i]->Slot, 8 + i);
      EXPECT_EQ(e[6 + i]->Points, EnemyKindTable[c.Kinds[i]].Points);
      EXPECT_EQ(Form->EnemyHitBoxTable.Skip[8 + i], 0);
    }
    ClearField();
  }
}

TEST_F(EnemyTest, TheLastGeneratorReleasesNothing) {
  ASSERT_TRUE(Play(5, 10));
  // With one part left the kill takes the last one, and no enemies come out.
  Form->BossPartsLeft = 1;
  Form->LoadEnemies(10);
  Hit(Enemies()[1], 1000);
  EXPECT_EQ(Enemies().size(), 6u);
}

TEST_F(EnemyTest, TheBodyIsHittableOnlyAloneAndThenTheFinaleRuns) {
  ASSERT_TRUE(Play(1, 10));
  Settings.Bumpiness = 1;
  Form->BossPartsLeft = 4;
  Form->LoadEnemies(10);
  auto e = Enemies();
  for (int i = 1; i <= 4; ++i) {
    // The body's hit box stays closed until every part is gone and opens after the fourth kill.
    EXPECT_EQ(Form->EnemyHitBoxTable.Skip[1], 1);
    Hit(e[i], 1000);
    EXPECT_EQ(Form->BossPartsLeft, 4 - i);
  }
  EXPECT_EQ(Form->ShakeCount, 22);
  EXPECT_EQ(Form->ShakeAmplitude, 12);
  EXPECT_EQ(Form->EnemiesAlive, 1);
  EXPECT_EQ(Form->EnemyHitBoxTable.Skip[1], 0);
  EXPECT_EQ(Player.Score, 4 * 50);
  EXPECT_FALSE(Form->BossDying);

  // The finale: seven seconds of explosions, one sound a second, then the body goes.
  const auto explosions = [this] { return static_cast<int>(Living<TExplosionSprite>().size()); };
  const int before = explosions();
  // The first frame with the body alone starts the finale: seven steps, a large shake, and twenty
  // explosions of two sprites each.
  Frame();
  EXPECT_TRUE(Form->BossDying);
  EXPECT_TRUE(Form->ShipDestroyed);
  EXPECT_EQ(Form->BossExplosionStep, 7);
  EXPECT_EQ(Form->BossExplosionDone, 7);
  EXPECT_EQ(Form->ShakeCount, 50);
  EXPECT_EQ(Form->ShakeAmplitude, 40);
  EXPECT_EQ(explosions(), before + 40);  // twenty, each a picture and a mesh
  Frame();
  EXPECT_EQ(explosions(), before + 40);  // once per step
  int ms = 0;
  // Frames are counted at 16 ms each up to a 10-second cap; during the finale the done counter
  // follows the step counter.
  while (Form->EnemiesAlive > 0 && ms < 10000) {
    Frame();
    ms += 16;
    if (Form->BossExplosionStep > 0) {
      EXPECT_EQ(Form->BossExplosionDone, Form->BossExplosionStep);
    }
  }
  EXPECT_GE(ms, 6000);
  EXPECT_LE(ms, 8000);
  // One explosion sound per step, seven in all, and the body's 400 points are added when it goes.
  EXPECT_EQ(Played("explosion3"), 7);
  EXPECT_EQ(Form->EnemiesAlive, 0);
  EXPECT_EQ(Player.Score, 4 * 50 + 400);
  // The seconds after the last step put the brightness back to the setting, silently.
  Form->FlashLevel = 90;
  Form->FlashFading = true;
  // After the last step the flash fades back to the brightness setting with no further sound.
  Form->BossFinaleStep();
  EXPECT_EQ(Played("explosion3"), 7);
  EXPECT_EQ(Form->FlashLevel, Settings.Brightness);
  EXPECT_FALSE(Form->FlashFading);
}

TEST_F(EnemyTest, LeavingPlayClearsTheField) {
  ASSERT_TRUE(Play(2, 1));
  for (const char* screen : {"mainmenu", "gameover"}) {
    SCOPED_TRACE(screen);
    // LoadEnemies runs while the screen is "game" so that enemies are spawned.
    Form->CurrentScreen = "game";
    Form->LoadEnemies(1);
    auto e = Enemies();
    ASSERT_FALSE(e.empty());
    // Nothing moves off "game".
    Form->CurrentScreen = "pause";
    const double x = e[0]->X;
    Step(e[0]);
    EXPECT_EQ(e[0]->X, x);
    EXPECT_FALSE(e[0]->Dead());
    // Leaving for the main menu or game over kills the enemy on its next step and brings
    // EnemiesAlive to 0.
    Form->CurrentScreen = screen;
    Step(e[0]);
    EXPECT_TRUE(e[0]->Dead());
    EXPECT_EQ(Form->EnemiesAlive, 0);
    ClearField();
  }
}

}  // namespace
