// The seven window timers. Each runs from the message loop and decides by CurrentScreen
// whether it has work. Built here: the cursor pulse, the brightness fades of the intro and
// the main menu, the flash decay, the intro sequence, the face's hold, the typed-code
// time-out and the music looping. The branches that run during play call the small
// methods of the play files (Main_flow.cpp, Main_player.cpp, Main_enemies.cpp,
// Main_effects.cpp).
#include "game/Main.h"

namespace game {

namespace {
bool OneOf(const std::string& Screen, std::initializer_list<const char*> Screens) {
  for (const char* s : Screens)
    if (Screen == s) return true;
  return false;
}
}  // namespace

// 10 ms.
void TMainForm::Timer1Timer(TObject*) {
  if (CurrentScreen != "intro" && Cursor && Cursor->Visible) {
    if (Cursor->Alpha > 249 || Cursor->Alpha < 149) CursorPulseStep = -CursorPulseStep;
    Cursor->Alpha += CursorPulseStep;
  }
  if (CurrentScreen == "ready") ReadyFadeStep();
  if (FlashFading) {
    if (Settings.Brightness < FlashLevel) {
      FlashLevel -= 25;
      UpdateBrightness(FlashLevel);
    } else {
      FlashFading = false;
      UpdateBrightness(Settings.Brightness);
    }
  }
  if (CurrentScreen == "intro3" || CurrentScreen == "intro4") {
    if (BrightnessFadeStep > 0 && BrightnessFadeLevel < Settings.Brightness) {
      BrightnessFadeLevel += 2 * BrightnessFadeStep;
      UpdateBrightness(BrightnessFadeLevel);
    } else if (BrightnessFadeStep < 0 && BrightnessFadeLevel >= -199) {
      BrightnessFadeLevel += 3 * BrightnessFadeStep;
      UpdateBrightness(BrightnessFadeLevel);
    }
  }
  if (CurrentScreen == "mainmenu" && BrightnessFadeStep > 0) {
    if (BrightnessFadeLevel < Settings.Brightness) {
      BrightnessFadeLevel += 2 * BrightnessFadeStep;
      UpdateBrightness(BrightnessFadeLevel);
    } else {
      BrightnessFadeStep = 0;
    }
  }
  if (CurrentScreen == "game" && !Away()) ShipBankingStep();
}

// 1 ms (the platform's minimum in practice).
void TMainForm::PixelAnimationTimerTimer(TObject*) { ShakeStep(); }

// 1 s.
void TMainForm::VideoTimerTimer(TObject*) {
  if (CurrentScreen == "newlevel" || CurrentScreen == "levelcomplete") ConfirmLatchStep();
  const bool playing = CurrentScreen == "game" && !Away();
  if (playing) {
    PlayClocksStep();
    if (BossDying) BossFinaleStep();
  }
  IntroStep();
  if (playing) PlaySecondsStep();
}

void TMainForm::IntroStep() {
  if (OneOf(CurrentScreen, {"intro", "intro3", "intro4"})) ++IntroSeconds;
  if (CurrentScreen == "intro" && IntroSeconds > 3) {
    Background = MakeInterfaceSprite(VideoList, "Drovenk", 0, 0, 40, true);
    CurrentScreen = "intro3";
    if (Settings.MusicLevel > 0) {
      OpenMusic(MenuMusic);
      if (MusicPlayer) MusicPlayer->SetVolume(Settings.MusicLevel * 10);
    }
  }
  if (CurrentScreen == "intro3" && IntroSeconds == 6) BrightnessFadeStep = -6;
  if (CurrentScreen == "intro3" && IntroSeconds > 7) {
    BrightnessFadeLevel = -200;
    BrightnessFadeStep = 6;
    SetPicture(Background, VideoList, "gamelogo");
    CurrentScreen = "intro4";
  }
  if (CurrentScreen == "intro4" && IntroSeconds == 12) BrightnessFadeStep = -6;
  if (CurrentScreen == "intro4" && IntroSeconds > 15) {
    BrightnessFadeLevel = -200;
    BrightnessFadeStep = 6;
    CurrentScreen = "mainmenu";
    CreateMainMenu();
  }
}

// 40 ms.
void TMainForm::ScoreTimerTimer(TObject*) { ScoreRollStep(); }

// 200 ms.
void TMainForm::playerFXTimer(TObject*) {
  if (OneOf(CurrentScreen, {"game", "levelcomplete", "ready", "gameover", "pause"}) && FaceHoldCount > 0)
    --FaceHoldCount;
  if (CodeTimeout < 1) {
    CodeTimeout = -10;
    TypedCodeBuffer.clear();
  } else {
    --CodeTimeout;
  }
  if (CurrentScreen == "game" && !Away() && Player.Invulnerability >= 1) BlinkStep();
}

// 50 ms.
void TMainForm::Timer_statTimer(TObject*) {
  if (OneOf(CurrentScreen, {"levelcomplete", "gameover", "newlevel"})) ResultLinesStep();
  MusicLoopStep();
}

void TMainForm::MusicLoopStep() {
  if (MusicPlayer) LoopMusic(*MusicPlayer, Settings.MusicLevel > 0);
}

TMusicLoop LoopMusic(music::TMusicPlayer& Player, bool Replay) {
  TMusicLoop done = TMusicLoop::None;
  // Unsigned, so that nothing happens while nothing is open (the length is then 0).
  const std::uint32_t length = Player.GetLength();
  if (Player.GetPosition() >= length - 55u) {
    Player.SetPosition(25);
    done = TMusicLoop::Seek;
  }
  // A stalled loop can miss the 55 ms window and let the track end: start it again.
  if (Player.Mode() == music::plmStopped && Replay) {
    Player.Play();
    Player.SetPosition(25);
    done = TMusicLoop::Replay;
  }
  return done;
}

// 550 ms.
void TMainForm::PlayerDeathTimerTimer(TObject*) {
  if (!Away()) DeathStep();
}

bool TMainForm::Away() const {
  return !(Application && Application->Active()) || WindowState() == TWindowState::wsMinimized;
}

}  // namespace game
