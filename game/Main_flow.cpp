// Game flow: starting a game (NewGame), entering and completing levels, passing from
// mission to mission up to victory, losing, the level clocks and best times, the result
// lines, the door panels between the screens and the reset of the enemy hit-box table.
// Also the branches of the timers and keys that run on the flow's screens: the "ready"
// fade, the confirm latch, the clocks, the score roll, the result lines, and Escape and F1
// during play.
//
// A level's best time has a slot of its own, (mission - 1) x 10 + level, remembered by
// ShowCompleteLevel(1) before it moves on to the next mission; a mission's opening
// completes no level and records no time.
#include <algorithm>

#include "game/Main.h"
#include "platform/core/CodePage.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Random.h"
#include "platform/core/SysUtils.h"
#include "platform/core/VirtualKeys.h"

namespace game {

std::int32_t BestTimeSlotOf(std::int32_t Mission, std::int32_t Level) {
  if (Mission < 1 || Mission > MissionCount || Level < 1 || Level > LevelCount) return 0;
  return (Mission - 1) * LevelCount + Level;
}

namespace {

void Loop(TImageSprite* S, int Frames, double Speed) {
  S->FrameCount = Frames;
  S->FrameSpeed = Speed;
  S->FrameLooped = true;
}

// A digit strip of 11 frames: it stands on the frame of the digit it shows.
template <class... S>
void DigitStrips(S*... Digits) {
  ((Digits->FrameCount = 11), ...);
}

void ShowSprites(std::initializer_list<TSprite*> Sprites, bool Visible) {
  for (TSprite* s : Sprites)
    if (s) s->Visible = Visible;
}

bool HasBoss(std::int32_t Mission, std::int32_t Level) {
  const LevelRecord* l = FindLevel(Mission, Level);
  return l && l->BossKind != 0;
}

std::int32_t Characters(const std::string& Utf8) {
  std::int32_t n = 0;
  for (std::size_t i = 0; i < Utf8.size(); ++n) platform::DecodeUtf8(Utf8, i);
  return n;
}

std::string TwoDigits(std::int64_t V) {
  std::string text = std::to_string(V);
  if (V < 10) text.insert(text.begin(), '0');
  return text;
}

// The score as the HUD's seven digits show it.
std::string SevenDigits(std::int32_t V) {
  const char* zeros = V < 10        ? "000000"
                      : V < 100     ? "00000"
                      : V < 1000    ? "0000"
                      : V < 10000   ? "000"
                      : V < 100000  ? "00"
                      : V < 1000000 ? "0"
                                    : "";
  return std::string(zeros).append(std::to_string(V));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// A new game.

void TMainForm::NewGame(int Value) {
  if (Settings.Controls == 3) {
    DXInput->Mouse()->SetEnabled(Settings.UDI);
    DXInput->SetUseDirectInput(Settings.UDI);
  }
  if (Settings.MusicLevel > 0) {
    OpenMusic(MainMusic);
    if (MusicPlayer) MusicPlayer->SetVolume(Settings.MusicLevel * 10);
  }
  BonusesAlive = 0;
  ClearEnemyDestroyedMass();
  ShowSprites({Cursor}, false);
  DisplayedScore = 0;
  // Nothing of an earlier game carries over: a bonus still falling when it was left, its
  // last level's results and time, a hit not yet taken, the ship's last place.
  BonusOnScreen = {};
  Player.BonusesTaken = 0;
  Player.BonusesMissed = 0;
  Player.LevelScore = 0;
  Player.LevelTime = 0;
  LastHitSlot = -1;
  PreviousShipX = 0;

  for (int i = 1; i <= 2; ++i) {
    EngineFlames[i] = MakeSprite<TFxSprite>(FxList, "playerthor1", 350, 0, 13);
    Loop(EngineFlames[i], 6, 0.04545);
  }
  FireEffect = MakeSprite<TFxSprite>(ImageList, "Player1fire_fx", 350, 0, 13);
  Loop(FireEffect, 5, 0.0333);
  SniperOverlay = MakeSprite<TFxSprite>(BonusesList, "sniper1", 350, 0, 20, false);
  TimedOverlay = MakeSprite<TFxSprite>(ModelsList, "addon1", 0, 0, 12, false);
  Loop(TimedOverlay, 10, 0.04);

  LeftPanel = MakeInterfaceSprite(InterFaceList, "leftpanel", -2, 0, 40, true);
  for (int j = 1; j <= 7; ++j)
    ScoreDigits[j] = MakeInterfaceSprite(InterFaceList, "scorefont2", 10 * j - 7, 212, 41, true);
  for (int k = 1; k <= 2; ++k)
    MissionDigits[k] = MakeInterfaceSprite(InterFaceList, "scorefont3", 12 * k + 23, 473, 41);
  ShowTwoDigits(MissionDigits[1], MissionDigits[2], Value);
  LevelDigits[1] = MakeInterfaceSprite(InterFaceList, "scorefont3", 35, 526, 41);
  LevelDigits[2] = MakeInterfaceSprite(InterFaceList, "scorefont3", 47, 526, 41);
  FaceFx = MakeInterfaceSprite(InterFaceList, "face_fx", 10, 536, 42, true);
  Loop(FaceFx, 10, 0.02857);
  Face = MakeInterfaceSprite(InterFaceList, "face_empty", 10, 536, 41, true);
  Loop(Face, 40, 0.02);
  PrimaryIcon = MakeInterfaceSprite(InterFaceList, Numbered("primary", Player.PrimaryLevel), 3, 40, 41, true);
  PrimaryIcon->Width = 32;
  PrimaryIcon->Height = 44;
  SecondaryIcon = MakeInterfaceSprite(InterFaceList, Numbered("secondary", Player.SecondaryKind), 3, 100, 41, true);
  AmmoDigits[1] = MakeInterfaceSprite(InterFaceList, "scorefont", 11, 134, 42, true);
  AmmoDigits[2] = MakeInterfaceSprite(InterFaceList, "scorefont", 22, 134, 42, true);
  ShowTwoDigits(AmmoDigits[1], AmmoDigits[2], Player.Ammunition);
  DigitStrips(ScoreDigits[1], ScoreDigits[2], ScoreDigits[3], ScoreDigits[4], ScoreDigits[5], ScoreDigits[6],
              ScoreDigits[7], MissionDigits[1], MissionDigits[2], LevelDigits[1], LevelDigits[2], AmmoDigits[1],
              AmmoDigits[2]);
  const bool timedA = Player.TimedWeaponASeconds > 0;
  TimedIcon = MakeInterfaceSprite(BonusesList, "bonus5", 16, 154, 41, timedA);
  Loop(TimedIcon, 10, 0.0125);
  TimedOverlay->Visible = timedA;
  const bool timed = Player.TimedWeaponASeconds >= 1 || Player.TimedWeaponBSeconds >= 1;
  TimedDigits[1] = MakeInterfaceSprite(InterFaceList, "scorefont", 16, 175, 42, timed);
  TimedDigits[2] = MakeInterfaceSprite(InterFaceList, "scorefont", 27, 175, 42, timed);
  ShowTwoDigits(TimedDigits[1], TimedDigits[2], Player.TimedWeaponASeconds);
  DigitStrips(TimedDigits[1], TimedDigits[2]);
  GodIndicator = MakeInterfaceSprite(InterFaceList, "godindicator", 25, 226, 41, true);
  Loop(GodIndicator, 10, 0.02);
  GodIndicator->Height = 0;

  Ship = MakeSprite<TPlayerSprite>(ModelsList, "player1left", 350, 660, 15);
  Ship->FrameCount = 10;
  Ship->FrameLooped = false;
  Ship->FramePosition = 1;
  ShakeHold = false;
  for (int n = 1; n <= 3; ++n)
    ShipCollisions[n] = MakeSprite<TPlayerSpriteCollision>(ModelsList, Numbered("collision", n), 350, 0, 16, false);
  PrimaryOverlay = MakeSprite<TPlayerWeaponSprite>(WeaponsList, Numbered("primary", Player.PrimaryLevel), 350, 0, 14);
  PrimaryOverlay->FrameCount = 10;
  PrimaryOverlay->FrameSpeed = 0.1;
  PrimaryOverlay->FrameLooped = false;
  SecondaryOverlay = MakeSprite<TPlayerWeaponSprite>(WeaponsList, "secondary1", 350, Ship->Y - 42, 14);
  SecondaryOverlay->FrameCount = 10;
  SecondaryOverlay->FrameLooped = false;

  CurrentScreen = "game";
}

void TMainForm::LoadLevel() { LoadEnemies(CurrentLevel); }

void TMainForm::LoadMusic() {}

// ---------------------------------------------------------------------------------------
// Completing a level.

namespace {

// The primary weapon at Level: the overlay (with its picture's size) and the HUD icon.
void GrantPrimary(TMainForm& F, std::int32_t Level) {
  Player.PrimaryLevel = Level;
  F.ShowPrimaryLevel();
}

}  // namespace

void TMainForm::ShowCompleteLevel(int Open) {
  if (Open != 1) return;
  // The encyclopedia opened after the last kill, while the score still rolled: the level
  // ends with it closed, as F1 closes it, so that it covers no result screen or victory.
  if (BookBackground && BookBackground->Visible) HideShowBook(0, 0);
  const bool won = CurrentLevel >= 10 && CurrentMission >= 10;
  // The level being completed, before the mission moves on: its best time goes to its
  // own slot when the next level is entered.
  BestTimeSlot = BestTimeSlotOf(CurrentMission, CurrentLevel);
  if (CurrentLevel >= 10) {
    ++CurrentMission;
    CurrentEpisode = CurrentMission < 6 ? 1 : 2;
    Player.Status = std::max(Player.Status, CurrentMission);
    CurrentLevel = 0;
    Player.PrimaryLevel = 1;
    Player.Armour = false;
    Player.GodModeSeconds = 0;
    Player.Invulnerability = 0;
    Player.SecondaryKind = 1;
    Player.Ammunition = 4;
    Player.TimedWeaponASeconds = 0;
    Player.TimedWeaponBSeconds = 0;
    ShowSprites({TimedOverlay}, false);
    PrimaryReload = 0;
    Player.SecondaryReload = 0;
    Player.TimedWeaponCharge = 0;
    Player.LastHitDamage = 0;
    GrantPrimary(*this, 1);
    SetPicture(Ship, ModelsList, "player1left");
    ShowSprites({TimedIcon, TimedDigits[1], TimedDigits[2]}, false);
    if (GodIndicator) GodIndicator->Height = 0;
    if (Settings.MusicLevel > 0 && (!MusicPlayer || !SameText(MusicPlayer->StreamInfo().FileName, MainMusic))) {
      OpenMusic(MainMusic);
      if (MusicPlayer) MusicPlayer->SetVolume(Settings.MusicLevel * 10);
    }
  }

  if (NewLevelMission) NewLevelMission->FramePosition = CurrentMission - (CurrentEpisode == 1 ? 1 : 6);
  if (NewLevelEpisode) NewLevelEpisode->FramePosition = CurrentEpisode - 1;
  if (NewLevelLevel) NewLevelLevel->FramePosition = CurrentLevel;
  ShowSprites({NewLevelMission, NewLevelEpisode, NewLevelLevel}, true);

  ShowSprites({Ship, PrimaryOverlay, SecondaryOverlay, FireEffect, SniperOverlay, EngineFlames[1], EngineFlames[2]},
              false);
  BonusesAlive = 0;

  PlaceRidersOutOfField();
  if (Ship && TimedOverlay) {
    TimedOverlay->X = Ship->X - 14;
    TimedOverlay->Y = Ship->Y - 2;
  }

  DisplayedScore = static_cast<std::int32_t>(Player.Score);
  CurrentScreen = "levelcomplete";
  ResultStep = 0;
  AnimateStvorki("open");
  PlayEffect("finish");

  if (won) {
    ShowSprites({NewLevelMission, NewLevelEpisode, NewLevelLevel}, false);
    // The last level is not followed by a "newlevel" screen: its time is kept here.
    UpdateTime();
    gotovictory();
  }
}

void TMainForm::EnterNewLevelBg() {
  HidePauseMenu();
  ResultStep = 0;
  UpdateTime();
  ShipDestroyed = false;
  ShakeCount = 0;
  ShakeAmplitude = 0;
  Player.LevelScore = 0;
  Player.BonusesTaken = 0;
  Player.BonusesMissed = 0;
  Player.Kills = 0;
  CurrentScreen = "newlevel";
}

void TMainForm::EnterNewLevel() {
  Player.Invulnerability = 0;

  // After an ordinary level the mission sets the drop rates of its level 10 (they stay so
  // for the rest of the run), and on the way into level 10 a primary level.
  if (CurrentLevel >= 1 && CurrentLevel <= 9 && !HasBoss(CurrentMission, CurrentLevel)) {
    std::int32_t grant = 0;
    auto rates = [this](std::int32_t Armour) {
      BombRate[10] = 0;
      ArmourRate[10] = Armour;
      GodRate[10] = 0;
      RocketRate[10] = 0;
      TimedARate[10] = 0;
    };
    switch (CurrentMission) {
      case 2:
        rates(80);
        UpgradeRate[2][10] = 0;
        grant = 2;
        break;
      case 4:
        rates(20);
        UpgradeRate[2][10] = 0;
        grant = 2;
        break;
      case 6:
      case 7:
        rates(20);
        UpgradeRate[2][10] = 70;
        UpgradeRate[3][10] = 0;
        grant = 2;
        break;
      case 8:
        rates(20);
        UpgradeRate[1][10] = 70;
        UpgradeRate[2][10] = 0;
        grant = 2;
        break;
      case 9:
        rates(20);
        UpgradeRate[1][10] = 90;
        UpgradeRate[2][10] = 70;
        UpgradeRate[3][10] = 0;
        grant = 3;
        break;
      default:
        break;
    }
    if (grant != 0 && CurrentLevel == 9) {
      GrantPrimary(*this, grant);
      Player.Ammunition = 0;
    }
  }

  ClickLatch = false;
  ClearEnemyDestroyedMass();
  BossDying = false;
  BossExplosionStep = 0;
  BossExplosionDone = 0;  // a finale left unfinished must not cut short the next one
  BonusOnScreen = {};
  ShowSprites({NewLevelMission, NewLevelEpisode, NewLevelLevel}, false);

  if (CurrentLevel < 10) ++CurrentLevel;
  if (const LevelRecord* l = FindLevel(CurrentMission, CurrentLevel)) BossPartsLeft = l->BossParameter;

  LoadLevel();
  CurrentScreen = "game";

  ShowSprites({Ship, PrimaryOverlay, SecondaryOverlay, FireEffect, EngineFlames[1], EngineFlames[2]}, true);
  SetPicture(SecondaryIcon, InterFaceList, Numbered("secondary", Player.SecondaryKind));
  SWeaponTextout();

  LoadEpisode();

  if (Settings.MusicLevel > 0) {
    if (!MusicPlayer || !SameText(MusicPlayer->StreamInfo().FileName, MainMusic)) {
      OpenMusic(MainMusic);
      if (MusicPlayer) MusicPlayer->SetVolume(Settings.MusicLevel * 10);
    }
    if (CurrentLevel == 10) {
      OpenMusic(BossMusic);
      if (MusicPlayer) MusicPlayer->SetVolume(Settings.MusicLevel * 10);
    }
  }

  ShowTwoDigits(LevelDigits[1], LevelDigits[2], CurrentLevel);
  ShowTwoDigits(MissionDigits[1], MissionDigits[2], CurrentEpisode == 2 ? CurrentMission - 5 : CurrentMission);

  Player.GodModeSeconds = 0;
  if (GodIndicator) GodIndicator->Height = 0;
  const std::string ship = PictureName(Ship);
  if (CurrentLevel == 10) Player.Armour = false;
  if (CurrentLevel == 10 || (ship != "player1left_armor" && ship != "player1right_armor"))
    SetPicture(Ship, ModelsList, "player1left");

  Player.TimedWeaponASeconds = 0;
  Player.TimedWeaponBSeconds = 0;
  ShowSprites({TimedOverlay}, false);
  TWeaponTextout(1);
  TWeaponTextout(2);
  ShowSprites({TimedIcon}, false);

  if (HasBoss(CurrentMission, CurrentLevel)) {
    Player.Ammunition = 0;
    SWeaponTextout();
    switch (CurrentMission) {
      case 1:
        BombRate[10] = 0;
        Player.TimedWeaponASeconds = 40;
        ShowSprites({TimedOverlay, TimedIcon}, true);
        SetPicture(TimedIcon, BonusesList, "bonus5");
        TWeaponTextout(1);
        break;
      case 3:
        BombRate[10] = 0;
        ArmourRate[10] = 2;
        GodRate[10] = 0;
        RocketRate[10] = 0;
        TimedARate[10] = 0;
        GrantPrimary(*this, 5);
        break;
      case 5:
      case 10:
        BombRate[10] = 0;
        ArmourRate[10] = 50;
        GodRate[10] = 0;
        RocketRate[10] = 0;
        TimedARate[10] = 0;
        UpgradeRate[2][10] = 70;
        UpgradeRate[3][10] = 0;
        GrantPrimary(*this, 3);
        break;
      default:
        break;
    }
  }
}

void TMainForm::LoadEpisode() {
  const bool boss = HasBoss(CurrentMission, CurrentLevel);
  for (int i = 1; i <= 16; ++i) {
    for (int n = 1; n <= 2; ++n) {
      auto* a =
          MakeSprite<TObjectSprite>(ImageList, Numbered("asteroid", n), Random(500) - 100 * i, 0, boss ? -5 : -10);
      const int s = Random(5) + 1;
      if (a->Image) {
        a->Width = a->Image->Width() / s;
        a->Height = a->Image->Height() / s;
      }
      a->FrameCount = 16;
      a->FrameLooped = true;
      a->FramePosition = 0;
      a->Y = Random(600 - a->Width);
      a->FlySpeed = boss ? 10.0 / (Random(2) + 2) : 5.0 / (Random(2) + 2);
      a->FrameSpeed = a->FlySpeed / 250;
      a->Heading = Round32(CheckAngle(a->X, a->Y, 800, Random(600) + 1) / 1.40625);
      a->Level = CurrentLevel;
    }
  }
  const LevelRecord* level = FindLevel(CurrentMission, CurrentLevel);
  if (!level) return;
  for (int i = 1; i <= 10; ++i) {
    const std::string& name = level->LayerNames[i];
    if (name.empty()) continue;
    auto* layer = new TBackMapSprite(DXSpriteEngine->Engine());
    layer->Image = FindPicture(BackGroundList, name);
    layer->ResizeMap(1, 1);
    if (layer->Image) {
      layer->Width = layer->Image->Width();
      layer->Height = layer->Image->Height();
    }
    layer->WrapAround = true;
    layer->SetZ(i - 12);
    layer->ScrollSpeed = i == 10 ? 0 : (i - 1) * 0.2;
    layer->Tag = "back";
    layer->Level = CurrentLevel;
  }
}

// ---------------------------------------------------------------------------------------
// Losing.

void TMainForm::ShowGameOver(int Open) {
  if (Open == 1) {
    AnimateStvorki("open");
    CurrentScreen = "gameover";
    ResultStep = 0;  // the lines are typed out from the first letter, as on the other results
    PlayEffect("defeat");
    ShowSprites({Cursor, NewLevelMission, NewLevelEpisode, NewLevelLevel}, true);
    if (NewLevelMission) NewLevelMission->FramePosition = CurrentMission - (CurrentEpisode == 1 ? 1 : 6);
    if (NewLevelEpisode) NewLevelEpisode->FramePosition = CurrentEpisode - 1;
    if (NewLevelLevel) NewLevelLevel->FramePosition = CurrentLevel - 1;
  } else if (Open == 0) {
    ResultStep = 0;
    UpdateStroka(0, TRangeArray<std::string, 1, 8>{});
    ShowSprites({NewLevelMission, NewLevelEpisode, NewLevelLevel, GameOverMainButton, GameOverExitButton}, false);
  }
}

// ---------------------------------------------------------------------------------------
// Clocks, best times, result lines, doors.

void TMainForm::TranslateTime(std::int64_t Seconds, int WithHours, std::string& Text) {
  std::int64_t s = Seconds % 60, m = Seconds / 60;
  if (WithHours == 0) {
    Text = TwoDigits(m) + ":" + TwoDigits(s);
    return;
  }
  std::int64_t h = 0;
  if (m >= 60) {
    h = m / 60;
    m %= 60;
  }
  Text = std::to_string(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

void TMainForm::UpdateTime() {
  // A mission's opening completed no level: there is no time to keep.
  if (BestTimeSlot < 1 || BestTimeSlot > 100) return;
  std::int64_t& best = Player.BestTimes[BestTimeSlot];
  if (best == 0 || best > Player.LevelTime) best = Player.LevelTime;
  WriteGameIni("TT", Numbered("t", BestTimeSlot), std::to_string(best));
}

void TMainForm::UpdateStroka(int N, const TRangeArray<std::string, 1, 8>& Lines) {
  for (int i = 1; i <= 8; ++i)
    if (N <= Characters(Lines[i])) ResultLines[i] = CutToCharacters(Lines[i], N);
}

void TMainForm::AnimateStvorki(const std::string& State) {
  ShutterState = State;
  if (State == "open") {
    if (Stvorka1) Stvorka1->Y = -358;
    if (Stvorka2) Stvorka2->Y = 600;
  }
  ShowSprites({Stvorka1, Stvorka2}, true);
}

void TMainForm::ClearEnemyDestroyedMass() {
  for (int s = 1; s <= EnemyHitBoxSlots; ++s) {
    EnemyHitBoxTable.Skip[s] = 1;
    EnemyHitBoxTable.X[s] = 0;
    EnemyHitBoxTable.Y[s] = 0;
    EnemyHitBoxTable.Width[s] = 0;
    EnemyHitBoxTable.Height[s] = 0;
  }
}

// ---------------------------------------------------------------------------------------
// The flow's branches of the timers and keys.

// Timer1 on "ready": the brightness comes up by the step until it reaches the setting.
void TMainForm::ReadyFadeStep() {
  if (BrightnessFadeStep <= 0) return;
  if (BrightnessFadeLevel < Settings.Brightness) {
    BrightnessFadeLevel += BrightnessFadeStep;
    UpdateBrightness(BrightnessFadeLevel);
  } else {
    BrightnessFadeStep = 0;
    UpdateBrightness(Settings.Brightness);
  }
}

// VideoTimer on "newlevel" and "levelcomplete": a second after a confirm the fire keys may
// confirm again.
void TMainForm::ConfirmLatchStep() {
  if (ConfirmLatch == 0)
    ConfirmLatch = 1;
  else if (ConfirmLatch > 0)
    ConfirmLatch = -1;
}

// VideoTimer on "game".
void TMainForm::PlayClocksStep() {
  ++Player.LevelTime;
  ++Player.BestTimes[0];
}

// ScoreTimer, every 40 ms on any screen.
void TMainForm::ScoreRollStep() {
  const std::int64_t gap = Player.Score - DisplayedScore;
  if (gap <= 0) return;
  const std::int32_t step = gap > 1000 ? 17 : gap > 200 ? 12 : gap > 100 ? 7 : gap > 50 ? 2 : 1;
  DisplayedScore += step;
  PlayEffect("score");
  ScoresTextout(SevenDigits(DisplayedScore));
  // A roll that ends after the game was left (the score waits for the name entry) must
  // not complete a level over the menus.
  if (GameObjectsCreated) LevelCompleteTest();
}

// Timer_stat on "levelcomplete", "gameover" and "newlevel": one more letter of each line.
void TMainForm::ResultLinesStep() {
  TRangeArray<std::string, 1, 8> lines;
  const std::string dashes(42, '-');
  if (CurrentScreen == "newlevel") {
    std::string level, best, total;
    TranslateTime(Player.LevelTime, 0, level);
    TranslateTime(BestTimeSlot >= 1 && BestTimeSlot <= 100 ? Player.BestTimes[BestTimeSlot] : 0, 0, best);
    TranslateTime(Player.BestTimes[0], 1, total);
    lines = {"ВРЕМЯ",
             dashes,
             "Время уровня: " + level,
             "Лучшее время уровня " + best,
             dashes,
             "Общее время: " + total,
             std::string(42, ' '),
             std::string(42, ' ')};
  } else {
    // The results appear once the doors have closed.
    if (!Stvorka1 || Stvorka1->Y != 0) return;
    static const char* const difficulty[3] = {"Уровень сложности: Легкий", "Уровень сложности: Нормальный",
                                              "Уровень сложности: Трудный"};
    const std::int32_t d = Player.Difficulty;
    lines = {d >= 0 && d <= 2 ? difficulty[d] : "",
             dashes,
             "Бонусов взято: " + std::to_string(Player.BonusesTaken) + "/" +
                 std::to_string(Player.BonusesTaken + Player.BonusesMissed),
             "Противников уничтожено: " + std::to_string(Player.Kills),
             dashes,
             "Очки за уровень: " + std::to_string(Player.LevelScore),
             "Общий счет: " + std::to_string(Player.Score),
             dashes};
  }
  if (ResultStep < 30) ++ResultStep;
  UpdateStroka(ResultStep, lines);
}

// FormKeyDown: F1 opens and closes the encyclopedia over play; Escape pauses and resumes
// while there are enemies to fight.
void TMainForm::PlayKeyDown(WORD Key) {
  if (Key == VK_F1 && (CurrentScreen == "book" || CurrentScreen == "game")) {
    if (BookBackground && BookBackground->Visible) {
      HideShowBook(0, 0);
      CurrentScreen = "game";
    } else if (Stvorka1 && Stvorka1->Y == -358) {
      ShakeCount = 0;
      ShakeAmplitude = 0;
      HideShowBook(1, SeenEnemyKinds.SelectedBookEntry);
      CurrentScreen = "book";
      ShowSprites({IncomingMessage}, false);
    }
  }
  if (Key == VK_ESCAPE && EnemiesAlive > 0) {
    if (CurrentScreen == "game") {
      ShowPauseMenu();
    } else if (CurrentScreen == "pause") {
      HidePauseMenu();
      CurrentScreen = "game";
    }
  }
}

}  // namespace game
