// The game flow: the play field of a new game, a mission's opening and its levels, the
// passage from mission to mission and to victory, the best times in their own slots, the
// drop rates and grants of the levels, the result lines, the score roll, the flow's keys
// and timers, game over, and the chosen control scheme that survives the ship's death.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "GameFixture.h"
#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/IniFiles.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::GameFixture;

TEST(GameFlow, BestTimeSlots) {
  // Every level of every mission its own slot; nothing outside 1..100.
  std::set<std::int32_t> slots;
  for (int m = 1; m <= 10; ++m)
    for (int l = 1; l <= 10; ++l) slots.insert(BestTimeSlotOf(m, l));
  EXPECT_EQ(slots.size(), 100u);
  EXPECT_EQ(*slots.begin(), 1);
  EXPECT_EQ(*slots.rbegin(), 100);
  EXPECT_EQ(BestTimeSlotOf(2, 3), 13);
  EXPECT_EQ(BestTimeSlotOf(1, 10), 10);
  EXPECT_EQ(BestTimeSlotOf(3, 0), 0);
  EXPECT_EQ(BestTimeSlotOf(11, 1), 0);
}

class FlowTest : public GameFixture {
 protected:
  // From the main menu into a mission, as its button does: the play field, then the
  // mission's opening (a level-complete screen).
  void OpenMission(int Mission) {
    if (Form->CurrentScreen.rfind("intro", 0) == 0) ToMainMenu();
    Form->HideShowMainMenu(0);
    if (!Form->GameObjectsCreated) {
      Form->NewGame(1);
      Form->GameObjectsCreated = true;
    }
    Form->CurrentEpisode = Mission < 6 ? 1 : 2;
    Form->CurrentMission = Mission;
    Form->CurrentLevel = 0;
    Form->ShowCompleteLevel(1);
  }
  // The two confirms that follow a level-complete screen, as the ship's step makes them.
  void NextLevel() {
    Form->ShowCompleteLevel(0);
    Form->EnterNewLevelBg();
    Form->AnimateStvorki("close");
    Form->EnterNewLevel();
  }
  // Plays the current level for Seconds and completes it.
  void CompleteLevel(std::int64_t Seconds) {
    Player.LevelTime = Seconds;
    Form->ShowCompleteLevel(1);
  }
  // Back to the main menu from play, with a table that a score of 0 does not enter.
  void BackToMenu() {
    for (int i = 1; i <= TopRankCount; ++i) TopRanks[i] = TTopRank{"p", 100};
    Form->GoToMainMenu();
    ASSERT_EQ(Form->CurrentScreen, "mainmenu");
  }
  std::string Ini(const std::string& Section, const std::string& Key) {
    TMemIniFile ini(IniPath());
    return ini.ReadString(Section, Key, "none");
  }
  std::string Line(int I) { return Form->ResultLines[I]; }
  static int At(const TImageSprite* S) { return static_cast<int>(S->FramePosition); }
};

TEST_F(FlowTest, TranslateTime) {
  ASSERT_TRUE(Start());
  struct Case {
    std::int64_t Seconds;
    int WithHours;
    const char* Text;
  };
  for (const Case c : {Case{75, 0, "01:15"}, Case{5, 0, "00:05"}, Case{6000, 0, "100:00"}, Case{3725, 1, "1:02:05"},
                       Case{59, 1, "0:00:59"}, Case{360000, 1, "100:00:00"}}) {
    std::string text = "old";
    Form->TranslateTime(c.Seconds, c.WithHours, text);
    EXPECT_EQ(text, c.Text) << c.Seconds;
  }
}

TEST_F(FlowTest, NewGameBuildsThePlayField) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Form->ShakeHold = true;
  Player.Ammunition = 42;
  Form->NewGame(7);
  EXPECT_EQ(Form->CurrentScreen, "game");
  EXPECT_FALSE(Form->Cursor->Visible);
  EXPECT_FALSE(Form->ShakeHold);
  EXPECT_EQ(Form->DisplayedScore, 0);
  EXPECT_EQ(Form->EnemyHitBoxTable.Skip[1], 1);
  EXPECT_EQ(Form->EnemyHitBoxTable.Skip[EnemyHitBoxSlots], 1);

  struct Expected {
    TImageSprite* Sprite;
    const char* Picture;
    double X, Y;
    int Z;
    bool Visible;
  };
  TMainForm& f = *Form;
  for (const Expected& e : {Expected{f.EngineFlames[2], "playerthor1", 350, 0, 13, true},
                            Expected{f.FireEffect, "Player1fire_fx", 350, 0, 13, true},
                            Expected{f.SniperOverlay, "sniper1", 350, 0, 20, false},
                            Expected{f.TimedOverlay, "addon1", 0, 0, 12, false},
                            Expected{f.LeftPanel, "leftpanel", -2, 0, 40, true},
                            Expected{f.ScoreDigits[7], "scorefont2", 63, 212, 41, true},
                            Expected{f.MissionDigits[2], "scorefont3", 47, 473, 41, false},
                            Expected{f.LevelDigits[1], "scorefont3", 35, 526, 41, false},
                            Expected{f.FaceFx, "face_fx", 10, 536, 42, true},
                            Expected{f.Face, "face_empty", 10, 536, 41, true},
                            Expected{f.PrimaryIcon, "primary1", 3, 40, 41, true},
                            Expected{f.SecondaryIcon, "secondary1", 3, 100, 41, true},
                            Expected{f.AmmoDigits[2], "scorefont", 22, 134, 42, true},
                            Expected{f.TimedIcon, "bonus5", 16, 154, 41, false},
                            Expected{f.TimedDigits[2], "scorefont", 27, 175, 42, false},
                            Expected{f.GodIndicator, "godindicator", 25, 226, 41, true},
                            Expected{f.Ship, "player1left", 350, 660, 15, true},
                            Expected{f.ShipCollisions[3], "collision3", 350, 0, 16, false},
                            Expected{f.PrimaryOverlay, "primary1", 350, 0, 14, true},
                            Expected{f.SecondaryOverlay, "secondary1", 350, 618, 14, true}}) {
    ASSERT_NE(e.Sprite, nullptr) << e.Picture;
    EXPECT_EQ(TMainForm::PictureName(e.Sprite), e.Picture);
    EXPECT_EQ(e.Sprite->X, e.X) << e.Picture;
    EXPECT_EQ(e.Sprite->Y, e.Y) << e.Picture;
    EXPECT_EQ(e.Sprite->Z(), e.Z) << e.Picture;
    EXPECT_EQ(e.Sprite->Visible, e.Visible) << e.Picture;
  }
  // The mission digits preset from the value, the ammunition shown (and kept by the
  // digits' own steps), the god indicator flat.
  Frame();
  EXPECT_EQ(At(f.MissionDigits[1]), 0);
  EXPECT_EQ(At(f.MissionDigits[2]), 7);
  EXPECT_EQ(At(f.AmmoDigits[1]), 4);
  EXPECT_EQ(At(f.AmmoDigits[2]), 2);
  EXPECT_EQ(f.GodIndicator->Height, 0);
  EXPECT_EQ(f.Ship->FrameCount, 10);
  EXPECT_FALSE(f.Ship->FrameLooped);
  EXPECT_EQ(f.Ship->FramePosition, 1);
  EXPECT_TRUE(f.Face->FrameLooped);
  EXPECT_EQ(f.Face->FrameCount, 40);
}

TEST_F(FlowTest, AMissionOpensOnALevelCompleteScreenAndGoesIntoItsFirstLevel) {
  ASSERT_TRUE(Start());
  OpenMission(2);
  EXPECT_EQ(Form->CurrentScreen, "levelcomplete");
  EXPECT_EQ(Form->ShutterState, "open");
  EXPECT_TRUE(Form->Stvorka1->Visible);
  EXPECT_EQ(Form->Stvorka1->Y, -358);
  EXPECT_EQ(Form->Stvorka2->Y, 600);
  EXPECT_EQ(Played("finish"), 1);
  EXPECT_TRUE(Form->NewLevelMission->Visible);
  EXPECT_EQ(At(Form->NewLevelMission), 1);
  EXPECT_EQ(At(Form->NewLevelEpisode), 0);
  EXPECT_EQ(At(Form->NewLevelLevel), 0);
  EXPECT_FALSE(Form->Ship->Visible);
  EXPECT_FALSE(Form->EngineFlames[1]->Visible);
  EXPECT_EQ(Form->BestTimeSlot, 0);
  // The riders wait beside the ship out of the field.
  const TPlayerSprite* ship = Form->Ship;
  EXPECT_EQ(Form->SecondaryOverlay->X, ship->X - 27);
  EXPECT_EQ(Form->SecondaryOverlay->Y, ship->Y + 26);
  EXPECT_EQ(Form->TimedOverlay->X, ship->X - 14);
  EXPECT_EQ(Form->TimedOverlay->Y, ship->Y - 2);
  EXPECT_EQ(Form->PrimaryOverlay->Y, ship->Y - Form->PrimaryOverlay->Height + 18);
  EXPECT_EQ(Form->FireEffect->Y, ship->Y + 55);

  // The opening completed no level: entering the first records no time anywhere.
  Player.LevelTime = 33;
  NextLevel();
  EXPECT_EQ(Form->CurrentScreen, "game");
  EXPECT_EQ(Form->CurrentLevel, 1);
  EXPECT_EQ(Ini("TT", "t0"), "none");
  for (int t = 1; t <= 100; ++t) ASSERT_EQ(Ini("TT", Numbered("t", t)), "0") << t;
  EXPECT_TRUE(Form->Ship->Visible);
  EXPECT_TRUE(Form->PrimaryOverlay->Visible);
  EXPECT_FALSE(Form->NewLevelMission->Visible);
  EXPECT_EQ(At(Form->LevelDigits[1]), 0);
  EXPECT_EQ(At(Form->LevelDigits[2]), 1);
  EXPECT_EQ(At(Form->MissionDigits[2]), 2);
  // Scenery: 32 asteroids and the level's four layers, deepest first.
  int asteroids = 0;
  std::vector<int> layers;
  for (TSprite* s : Form->DXSpriteEngine->Engine()->Children()) {
    if (auto* a = dynamic_cast<TObjectSprite*>(s); a && !a->Dead()) {
      ++asteroids;
      EXPECT_EQ(a->Z(), -10);
      EXPECT_EQ(a->Level, 1);
      EXPECT_TRUE(a->FlySpeed == 2.5 || a->FlySpeed == 5.0 / 3) << a->FlySpeed;
      EXPECT_DOUBLE_EQ(a->FrameSpeed, a->FlySpeed / 250);
    }
    if (auto* b = dynamic_cast<TBackMapSprite*>(s); b && !b->Dead()) {
      layers.push_back(b->Z());
      EXPECT_EQ(b->Tag, "back");
      EXPECT_TRUE(b->WrapAround);
      EXPECT_EQ(b->MapWidth(), 1);
      EXPECT_EQ(b->MapHeight(), 1);
      EXPECT_DOUBLE_EQ(b->ScrollSpeed, (b->Z() + 11) * 0.2);
    }
  }
  EXPECT_EQ(asteroids, 32);
  std::sort(layers.begin(), layers.end());
  EXPECT_EQ(layers, (std::vector<int>{-10, -9, -8, -7}));
}

// Each level's best time goes to slot (mission - 1) x 10 + level, the tenth level too,
// and the "newlevel" screen shows that slot.
TEST_F(FlowTest, BestTimesGoToTheirOwnSlots) {
  ASSERT_TRUE(Start());
  OpenMission(2);
  NextLevel();
  CompleteLevel(80);
  EXPECT_EQ(Form->BestTimeSlot, 11);
  NextLevel();
  EXPECT_EQ(Ini("TT", "t11"), "80");
  EXPECT_EQ(Player.BestTimes[11], 80);
  CompleteLevel(45);
  NextLevel();
  EXPECT_EQ(Ini("TT", "t12"), "45");
  // A slower run keeps the best; the file is written again with it.
  Form->CurrentLevel = 2;
  CompleteLevel(95);
  Form->ShowCompleteLevel(0);
  Form->EnterNewLevelBg();
  EXPECT_EQ(Player.BestTimes[12], 45);
  for (int i = 0; i < 30; ++i) Form->ResultLinesStep();
  EXPECT_EQ(Line(4), "Лучшее время уровня 00:45");
  EXPECT_EQ(Line(3), "Время уровня: 01:35");

  // The tenth level of a mission keeps its own slot, though the mission moves on.
  Form->CurrentLevel = 10;
  CompleteLevel(200);
  EXPECT_EQ(Form->CurrentMission, 3);
  EXPECT_EQ(Form->CurrentLevel, 0);
  Form->ShowCompleteLevel(0);
  Form->EnterNewLevelBg();
  EXPECT_EQ(Ini("TT", "t20"), "200");
  EXPECT_EQ(Ini("TT", "t0"), "none");
  EXPECT_EQ(Player.BestTimes[0], 0);
  for (int i = 0; i < 30; ++i) Form->ResultLinesStep();
  EXPECT_EQ(Line(4), "Лучшее время уровня 03:20");
}

TEST_F(FlowTest, CompletingAMissionOpensTheNextWithFreshWeapons) {
  ASSERT_TRUE(Start());
  OpenMission(5);
  NextLevel();
  Player.Status = 5;
  Player.PrimaryLevel = 4;
  Player.Armour = true;
  Player.Ammunition = 30;
  Player.TimedWeaponBSeconds = 12;
  Player.Score = 1234;
  Form->TimedOverlay->Visible = true;
  Form->CurrentLevel = 10;
  Form->SetPicture(Form->Ship, Form->ModelsList, "player1right_armor");
  Form->ShowCompleteLevel(1);
  EXPECT_EQ(Form->CurrentMission, 6);
  EXPECT_EQ(Form->CurrentEpisode, 2);
  EXPECT_EQ(Form->CurrentLevel, 0);
  EXPECT_EQ(Player.Status, 6);
  EXPECT_EQ(Player.PrimaryLevel, 1);
  EXPECT_FALSE(Player.Armour);
  EXPECT_EQ(Player.Ammunition, 4);
  EXPECT_EQ(Player.TimedWeaponBSeconds, 0);
  EXPECT_FALSE(Form->TimedOverlay->Visible);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left");
  EXPECT_EQ(TMainForm::PictureName(Form->PrimaryOverlay), "primary1");
  EXPECT_EQ(TMainForm::PictureName(Form->PrimaryIcon), "primary1");
  EXPECT_EQ(Form->DisplayedScore, 1234);
  // Mission 6 is the first of episode 2; the strips count from 0.
  EXPECT_EQ(At(Form->NewLevelMission), 0);
  EXPECT_EQ(At(Form->NewLevelEpisode), 1);
  NextLevel();
  EXPECT_EQ(At(Form->MissionDigits[2]), 1);  // mission 6 shows as 1 of episode 2
}

TEST_F(FlowTest, TheLastLevelWinsTheGame) {
  ASSERT_TRUE(Start());
  OpenMission(10);
  NextLevel();
  Form->CurrentLevel = 10;
  CompleteLevel(300);
  EXPECT_EQ(Form->CurrentScreen, "victory");
  EXPECT_EQ(Form->CurrentMission, 11);
  EXPECT_EQ(Form->CurrentLevel, 0);
  EXPECT_FALSE(Form->GameObjectsCreated);
  EXPECT_FALSE(Form->NewLevelMission->Visible);
  EXPECT_EQ(TMainForm::PictureName(Form->Background), "finish_bg");
  // No "newlevel" screen follows the last level: its time is kept at once.
  EXPECT_EQ(Ini("TT", "t100"), "300");
  // Past the last mission no level-complete test fires on the picture.
  Form->EnemiesAlive = 0;
  Form->BonusesAlive = 0;
  Form->LevelCompleteTest();
  EXPECT_EQ(Form->CurrentScreen, "victory");
  // The click on the picture leads back to the menu and mission 1.
  Click(400, 300);
  EXPECT_EQ(Form->CurrentScreen, "topranks");  // an empty table takes any score
  EXPECT_EQ(Form->CurrentMission, 1);
}

// After an ordinary level the mission sets the drop rates of its tenth level, and the way
// into it grants a primary level; a boss level grants its own. The rates stay changed for
// the rest of the run, into later games.
TEST_F(FlowTest, DropRatesAndGrantsOfTheLevels) {
  ASSERT_TRUE(Start());
  OpenMission(2);
  NextLevel();
  EXPECT_EQ(Form->ArmourRate[10], 10);  // nothing changes on the way into level 1
  Form->CurrentLevel = 3;
  CompleteLevel(1);
  NextLevel();
  EXPECT_EQ(Form->ArmourRate[10], 80);
  EXPECT_EQ(Form->BombRate[10], 0);
  EXPECT_EQ(Form->GodRate[10], 0);
  EXPECT_EQ(Form->UpgradeRate[2][10], 0);
  EXPECT_EQ(Player.PrimaryLevel, 1);
  Player.Ammunition = 9;
  Form->CurrentLevel = 9;
  CompleteLevel(1);
  NextLevel();
  EXPECT_EQ(Form->CurrentLevel, 10);
  EXPECT_EQ(Player.PrimaryLevel, 2);
  EXPECT_EQ(Player.Ammunition, 0);
  EXPECT_EQ(TMainForm::PictureName(Form->PrimaryOverlay), "primary2");
  EXPECT_EQ(Form->PrimaryOverlay->Width, Form->PrimaryOverlay->Image->Width());
  EXPECT_EQ(TMainForm::PictureName(Form->PrimaryIcon), "primary2");
  EXPECT_EQ(TMainForm::PictureName(Form->SecondaryIcon), "secondary0");

  // Mission 1's boss: timed weapon A for 40 s, no rockets, no screen bombs.
  BackToMenu();
  for (TSprite* s : Form->DXSpriteEngine->Engine()->Children())
    if (dynamic_cast<TObjectSprite*>(s)) s->Kill();
  EXPECT_EQ(Form->ArmourRate[10], 80);
  OpenMission(1);
  NextLevel();
  Form->CurrentLevel = 9;
  CompleteLevel(1);
  Player.Ammunition = 12;
  NextLevel();
  EXPECT_EQ(Form->BossPartsLeft, 4);
  EXPECT_EQ(Player.TimedWeaponASeconds, 40);
  EXPECT_TRUE(Form->TimedOverlay->Visible);
  EXPECT_TRUE(Form->TimedIcon->Visible);
  EXPECT_TRUE(Form->TimedDigits[1]->Visible);
  EXPECT_EQ(At(Form->TimedDigits[1]), 4);
  EXPECT_EQ(Player.Ammunition, 0);
  EXPECT_EQ(Form->BombRate[10], 0);
  EXPECT_EQ(Player.PrimaryLevel, 1);
  // The boss level's scenery sits higher and flies faster.
  for (TSprite* s : Form->DXSpriteEngine->Engine()->Children())
    if (auto* a = dynamic_cast<TObjectSprite*>(s); a && !a->Dead() && a->Level == 10) {
      EXPECT_EQ(a->Z(), -5);
      EXPECT_TRUE(a->FlySpeed == 5.0 || a->FlySpeed == 10.0 / 3) << a->FlySpeed;
    }

  // Missions 3, 5 and 10 grant a primary level at their bosses.
  struct Case {
    int Mission, Primary, Armour;
  };
  for (const Case c : {Case{3, 5, 2}, Case{5, 3, 50}, Case{10, 3, 50}}) {
    BackToMenu();
    OpenMission(c.Mission);
    NextLevel();
    Form->CurrentLevel = 9;
    CompleteLevel(1);
    NextLevel();
    EXPECT_EQ(Player.PrimaryLevel, c.Primary) << c.Mission;
    EXPECT_EQ(Form->ArmourRate[10], c.Armour) << c.Mission;
    EXPECT_EQ(TMainForm::PictureName(Form->PrimaryIcon), Numbered("primary", c.Primary));
  }
  EXPECT_EQ(Form->UpgradeRate[2][10], 70);
  EXPECT_EQ(Form->UpgradeRate[3][10], 0);
}

// A new level clears god mode and timed weapons; armour survives except into level 10.
TEST_F(FlowTest, ANewLevelTakesGodModeAndTimedWeaponsAway) {
  ASSERT_TRUE(Start());
  OpenMission(4);
  NextLevel();
  Player.GodModeSeconds = 12;
  Form->GodIndicator->Height = 120;
  Player.TimedWeaponASeconds = 9;
  Player.Invulnerability = 3;
  Form->SetPicture(Form->Ship, Form->ModelsList, "player1right_god");
  CompleteLevel(1);
  NextLevel();
  EXPECT_EQ(Player.GodModeSeconds, 0);
  EXPECT_EQ(Form->GodIndicator->Height, 0);
  EXPECT_EQ(Player.TimedWeaponASeconds, 0);
  EXPECT_EQ(Player.Invulnerability, 0);
  EXPECT_FALSE(Form->TimedIcon->Visible);
  EXPECT_FALSE(Form->TimedDigits[1]->Visible);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left");
  Player.Armour = true;
  Form->SetPicture(Form->Ship, Form->ModelsList, "player1right_armor");
  CompleteLevel(1);
  NextLevel();
  EXPECT_TRUE(Player.Armour);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1right_armor");
  Form->CurrentLevel = 9;
  CompleteLevel(1);
  NextLevel();
  EXPECT_FALSE(Player.Armour);
  EXPECT_EQ(TMainForm::PictureName(Form->Ship), "player1left");
}

// The result lines come up a letter per 50 ms once the doors have closed, up to 30.
TEST_F(FlowTest, ResultLines) {
  ASSERT_TRUE(Start());
  OpenMission(1);
  NextLevel();
  Player.Difficulty = 2;
  Player.BonusesTaken = 3;
  Player.BonusesMissed = 2;
  Player.Kills = 26;
  Player.LevelScore = 78;
  Player.Score = 1078;
  CompleteLevel(61);
  ASSERT_EQ(Form->Stvorka1->Y, -358);
  Form->ResultLinesStep();
  EXPECT_EQ(Form->ResultStep, 0);  // the doors are still open
  Form->Stvorka1->Y = 0;
  Form->ResultLinesStep();
  EXPECT_EQ(Form->ResultStep, 1);
  EXPECT_EQ(Line(1), "У");
  for (int i = 0; i < 40; ++i) Form->ResultLinesStep();
  EXPECT_EQ(Form->ResultStep, 30);
  EXPECT_EQ(Line(1), "Уровень сложности: Трудный");
  EXPECT_EQ(Line(2), std::string(30, '-'));
  EXPECT_EQ(Line(3), "Бонусов взято: 3/5");
  EXPECT_EQ(Line(4), "Противников уничтожено: 26");
  EXPECT_EQ(Line(6), "Очки за уровень: 78");
  EXPECT_EQ(Line(7), "Общий счет: 1078");

  // "newlevel": the times; a line shorter than the step keeps what it shows.
  Player.BestTimes[0] = 3725;
  Form->ShowCompleteLevel(0);
  Form->EnterNewLevelBg();
  EXPECT_EQ(Form->ResultStep, 0);
  EXPECT_EQ(Player.Kills, 0);
  EXPECT_EQ(Player.LevelScore, 0);
  EXPECT_EQ(Player.BonusesTaken, 0);
  Form->ResultLinesStep();
  EXPECT_EQ(Line(1), "В");
  EXPECT_EQ(Line(7), " ");
  for (int i = 0; i < 40; ++i) Form->ResultLinesStep();
  EXPECT_EQ(Line(1), "ВРЕМЯ");
  EXPECT_EQ(Line(3), "Время уровня: 01:01");
  EXPECT_EQ(Line(4), "Лучшее время уровня 01:01");
  EXPECT_EQ(Line(6), "Общее время: 1:02:05");
  EXPECT_EQ(Line(8), std::string(30, ' '));

  TRangeArray<std::string, 1, 8> lines;
  lines[1] = "abc";
  Form->UpdateStroka(5, lines);
  EXPECT_EQ(Line(1), "ВРЕМЯ");  // "abc" is shorter than 5: the old text stays
  EXPECT_EQ(Line(2), std::string(30, '-'));
}

// The score rolls up in steps that shrink as it closes in, and never passes the score.
TEST_F(FlowTest, TheScoreRolls) {
  ASSERT_TRUE(Start());
  OpenMission(1);
  NextLevel();
  Form->DisplayedScore = 0;
  Player.Score = 51;
  Form->ScoreRollStep();
  EXPECT_EQ(Form->DisplayedScore, 2);
  Form->ScoreRollStep();
  EXPECT_EQ(Form->DisplayedScore, 3);
  for (int i = 0; i < 100; ++i) Form->ScoreRollStep();
  EXPECT_EQ(Form->DisplayedScore, 51);
  EXPECT_EQ(At(Form->ScoreDigits[6]), 5);
  EXPECT_EQ(At(Form->ScoreDigits[7]), 1);
  EXPECT_EQ(At(Form->ScoreDigits[1]), 0);
  struct Case {
    std::int64_t Gap;
    int Step;
  };
  for (const Case c : {Case{1001, 17}, Case{1000, 12}, Case{201, 12}, Case{200, 7}, Case{101, 7}, Case{100, 2}}) {
    Form->DisplayedScore = 5000;
    Player.Score = 5000 + c.Gap;
    Form->ScoreRollStep();
    EXPECT_EQ(Form->DisplayedScore, 5000 + c.Step) << c.Gap;
  }
  const int sounds = Played("score");
  Form->DisplayedScore = static_cast<std::int32_t>(Player.Score);
  Form->ScoreRollStep();
  EXPECT_EQ(Played("score"), sounds);
  Player.Score = 1234567;
  Form->DisplayedScore = 1234566;
  Form->ScoreRollStep();
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(At(Form->ScoreDigits[i]), i) << i;

  // The roll that catches up on an empty field completes the level.
  Form->EnemiesAlive = 0;
  Player.Score += 3;
  Form->ScoreRollStep();
  EXPECT_EQ(Form->CurrentScreen, "game");
  Form->ScoreRollStep();
  Form->ScoreRollStep();
  EXPECT_EQ(Form->CurrentScreen, "levelcomplete");
  EXPECT_EQ(Form->CurrentLevel, 1);
}

// A score that still rolls when play is left (it waits for the name entry) completes no
// level over the menus.
TEST_F(FlowTest, ARollAfterPlayIsLeftCompletesNoLevel) {
  ASSERT_TRUE(Start());
  OpenMission(1);
  NextLevel();
  Player.Score = 300;
  Form->DisplayedScore = 0;
  Form->GoToMainMenu();
  ASSERT_EQ(Form->CurrentScreen, "topranks");
  Form->EnemiesAlive = 0;
  for (int i = 0; i < 100; ++i) Form->ScoreRollStep();
  EXPECT_EQ(Form->DisplayedScore, 300);
  EXPECT_EQ(Form->CurrentScreen, "topranks");
  EXPECT_TRUE(Form->NameEntryOpen());
}

TEST_F(FlowTest, ConfirmLatchAndClocks) {
  ASSERT_TRUE(Start());
  OpenMission(1);
  Form->ConfirmLatch = 0;
  Form->ConfirmLatchStep();
  EXPECT_EQ(Form->ConfirmLatch, 1);
  Form->ConfirmLatchStep();
  EXPECT_EQ(Form->ConfirmLatch, -1);
  Form->ConfirmLatchStep();
  EXPECT_EQ(Form->ConfirmLatch, -1);
  // The clocks run on "game" only.
  Player.LevelTime = 0;
  Player.BestTimes[0] = 10;
  Wait(2100);
  EXPECT_EQ(Player.LevelTime, 0);
  NextLevel();
  Form->PlayClocksStep();
  EXPECT_EQ(Player.LevelTime, 1);
  EXPECT_EQ(Player.BestTimes[0], 11);
}

// Escape pauses and resumes only while there are enemies; F1 opens the encyclopedia over
// play once the doors stand open, and closes it back into play.
TEST_F(FlowTest, EscapeAndF1DuringPlay) {
  ASSERT_TRUE(Start());
  OpenMission(1);
  NextLevel();
  Form->Stvorka1->Y = -358;
  Form->EnemiesAlive = 0;
  Key(VK_ESCAPE);
  EXPECT_EQ(Form->CurrentScreen, "game");
  Form->EnemiesAlive = 3;
  Key(VK_ESCAPE);
  EXPECT_EQ(Form->CurrentScreen, "pause");
  EXPECT_TRUE(Form->PauseMenuPanel->Visible);
  Key(VK_ESCAPE);
  EXPECT_EQ(Form->CurrentScreen, "game");
  EXPECT_FALSE(Form->PauseMenuPanel->Visible);

  Form->ShakeCount = 20;
  Form->IncomingMessage->Visible = true;
  Key(VK_F1);
  EXPECT_EQ(Form->CurrentScreen, "book");
  EXPECT_TRUE(Form->BookBackground->Visible);
  EXPECT_EQ(Form->ShakeCount, 0);
  EXPECT_FALSE(Form->IncomingMessage->Visible);
  Key(VK_F1);
  EXPECT_EQ(Form->CurrentScreen, "game");
  EXPECT_FALSE(Form->BookBackground->Visible);
  // While the doors move the key does nothing.
  Form->Stvorka1->Y = -100;
  Key(VK_F1);
  EXPECT_EQ(Form->CurrentScreen, "game");
  EXPECT_FALSE(Form->BookBackground->Visible);
}

// One game leaves nothing to the next in the same run: not the flag of a bonus still
// falling when it was left (its kind would never drop again), nor its results, its
// level's time, a hit not yet taken or the ship's last place. The second game starts as
// the first did: its opening shows no bonuses and points, its "newlevel" screen no time,
// the falling bonus's kind drops again, and its game-over lines are typed out.
TEST_F(FlowTest, ASecondGameStartsAsTheFirstDid) {
  ASSERT_TRUE(Start());
  struct TGameStart {
    TRangeArray<bool, 1, 8> Flags;
    std::int64_t Taken, Missed, LevelScore, LevelTime;
    std::int32_t LastHitSlot;
    double PreviousShipX;
    bool operator==(const TGameStart&) const = default;
  };
  auto gameStart = [this] {
    return TGameStart{Form->BonusOnScreen, Player.BonusesTaken, Player.BonusesMissed, Player.LevelScore,
                      Player.LevelTime,    Form->LastHitSlot,   Form->PreviousShipX};
  };
  auto typeOut = [this] {
    Form->Stvorka1->Y = 0;  // the doors have closed
    for (int i = 0; i < 30; ++i) Form->ResultLinesStep();
  };

  OpenMission(1);
  const TGameStart first = gameStart();
  NextLevel();
  Player.BonusesTaken = 3;
  Player.BonusesMissed = 2;
  Player.LevelScore = 80;
  Player.LevelTime = 75;
  Form->LastHitSlot = 5;  // a projectile's hit that the enemy has not yet taken
  Form->Ship->X = 420;
  Form->ShipBankingStep();
  // Every drop of level 1 is the upgrade; one falls as the game is left.
  Form->UpgradeRate[1][1] = 100;
  Form->CreateBonus(20, 10, 100, 400);
  ASSERT_TRUE(Form->BonusOnScreen[2]);
  BackToMenu();
  Frame();

  OpenMission(1);
  EXPECT_TRUE(gameStart() == first);
  typeOut();
  EXPECT_EQ(Line(3), "Бонусов взято: 0/0");
  EXPECT_EQ(Line(6), "Очки за уровень: 0");
  Form->ShowCompleteLevel(0);
  Form->EnterNewLevelBg();
  typeOut();
  EXPECT_EQ(Line(3), "Время уровня: 00:00");
  Form->AnimateStvorki("close");
  Form->EnterNewLevel();
  EXPECT_EQ(Form->GenerateBonus(1, 1), 2);

  Form->ShowGameOver(1);
  Form->Stvorka1->Y = 0;
  Form->ResultLinesStep();
  EXPECT_EQ(Form->ResultStep, 1);
  EXPECT_EQ(Line(1), "У");
}

// A game left during a boss's finale leaves the next finale whole: its first second
// brings its explosions as any finale's does.
TEST_F(FlowTest, AFinaleCutShortLeavesTheNextWhole) {
  ASSERT_TRUE(Start());
  auto explosions = [this] {
    int n = 0;
    for (TSprite* s : Form->DXSpriteEngine->Engine()->Children()) n += dynamic_cast<TExplosionSprite*>(s) && !s->Dead();
    return n;
  };
  auto intoTheBossLevel = [this] {
    OpenMission(1);
    NextLevel();
    Form->CurrentLevel = 9;
    CompleteLevel(1);
    NextLevel();
    ASSERT_EQ(Form->CurrentLevel, 10);
  };
  intoTheBossLevel();
  Form->BossPartsLeft = 0;  // the last part down: the finale starts at the enemies' next step
  Frame();
  ASSERT_TRUE(Form->BossDying);
  BackToMenu();
  Frame();

  intoTheBossLevel();
  Form->BossPartsLeft = 0;
  const int before = explosions();
  Frame();
  EXPECT_TRUE(Form->BossDying);
  EXPECT_GE(explosions(), before + 40);  // the body's twenty, each a picture and a mesh
}

// The encyclopedia opened after the last kill, while the score still rolls: the roll ends
// the level with the page closed, the last level's victory too, and the page is not over
// the screens that follow.
TEST_F(FlowTest, ALevelEndingUnderTheEncyclopediaClosesIt) {
  ASSERT_TRUE(Start());
  OpenMission(10);
  NextLevel();
  for (const int level : {1, 10}) {
    Form->CurrentLevel = level;
    Form->EnemiesAlive = 0;  // the last kill
    Player.Score = Form->DisplayedScore + 30;
    Form->Stvorka1->Y = -358;
    Key(VK_F1);
    ASSERT_EQ(Form->CurrentScreen, "book");
    for (int i = 0; i < 40 && Form->CurrentScreen == "book"; ++i) Form->ScoreRollStep();
    EXPECT_EQ(Form->CurrentScreen, level == 10 ? "victory" : "levelcomplete");
    EXPECT_FALSE(Form->BookBackground->Visible) << level;
    EXPECT_FALSE(Form->BookClose->Visible) << level;
    EXPECT_EQ(Form->Cursor->Visible, level == 10) << level;  // the victory shows it, play does not
    if (level == 1) NextLevel();
  }
  Click(400, 300);  // on from the victory
  EXPECT_NE(Form->CurrentScreen, "victory");
  EXPECT_FALSE(Form->BookBackground->Visible);
}

TEST_F(FlowTest, GameOverOpensAndCloses) {
  ASSERT_TRUE(Start());
  OpenMission(7);
  NextLevel();
  NextLevel();
  Form->ShowGameOver(1);
  EXPECT_EQ(Form->CurrentScreen, "gameover");
  EXPECT_EQ(Form->ShutterState, "open");
  EXPECT_EQ(Played("defeat"), 1);
  EXPECT_TRUE(Form->Cursor->Visible);
  EXPECT_EQ(At(Form->NewLevelMission), 1);
  EXPECT_EQ(At(Form->NewLevelEpisode), 1);
  EXPECT_EQ(At(Form->NewLevelLevel), 1);
  Form->Stvorka1->Y = 0;
  Form->ResultLinesStep();
  EXPECT_FALSE(Form->ResultLines[1].empty());
  Form->GameOverMainButton->Visible = true;
  Form->ShowGameOver(0);
  EXPECT_EQ(Form->ResultStep, 0);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(Form->ResultLines[i], "") << i;
  EXPECT_FALSE(Form->NewLevelMission->Visible);
  EXPECT_FALSE(Form->GameOverMainButton->Visible);
}

// The scheme chosen on the controls page is the one the way back from play restores, and
// the one the file keeps while the ship's steering is off after its destruction.
TEST_F(FlowTest, TheChosenControlSchemeSurvivesTheShipsDeath) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  ASSERT_EQ(Settings.Controls, 1);
  Click(400, 277);  // options
  Click(400, 277);  // controls
  ASSERT_EQ(Form->CurrentScreen, "controlsoptions");
  Click(400, 250 + 45);  // keyboard
  EXPECT_EQ(Settings.Controls, 2);
  EXPECT_EQ(Settings.SavedControls, 2);
  Click(400, 532 + 17);  // back
  Click(400, 380 + 17);  // back
  ASSERT_EQ(Form->CurrentScreen, "mainmenu");
  OpenMission(1);
  NextLevel();
  BackToMenu();
  EXPECT_EQ(Settings.Controls, 2);

  // The ship destroyed, and hit again while it burns: steering off, the scheme kept, and
  // the file keeps it too.
  OpenMission(1);
  NextLevel();
  Player.PrimaryLevel = 1;
  for (int i = 0; i < 2; ++i) {
    Player.Invulnerability = 0;
    Form->PlayerHit(Form->MakeSprite<TEnemyShoot>(Form->WeaponsList, "enemy2clip", 400, 520, 19));
  }
  EXPECT_TRUE(Form->ShipDestroyed);
  EXPECT_EQ(Settings.Controls, 0);
  EXPECT_EQ(Settings.SavedControls, 2);
  ASSERT_TRUE(SaveIniFile(Form->ShipDestroyed));
  EXPECT_EQ(Ini("Options", "Controls"), "2");
  Form->ClearRecords();
  EXPECT_EQ(Ini("Options", "Controls"), "2");
  // The death sequence gives the scheme back.
  Wait(4000);
  EXPECT_EQ(Form->CurrentScreen, "gameover");
  EXPECT_EQ(Settings.Controls, 2);
  BackToMenu();
  EXPECT_EQ(Settings.Controls, 2);
  ASSERT_TRUE(SaveIniFile(Form->ShipDestroyed));
  EXPECT_EQ(Ini("Options", "Controls"), "2");
}

}  // namespace
