// The game's shell: what start-up leaves, the archives that may be missing and the one that
// may not, the gamma control, a missing music library, the frame's move count, the
// brightness ramp, the caption on losing focus, pausing on minimise, the loop and the
// level's clock waiting while away, and leaving by the window's close.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "platform/backend/headless/Headless.h"
#include "platform/ddraw/DDraw.h"
#include "platform/toolkit/IniFiles.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::GameFixture;

TEST(GameShell, MoveCountByDifficulty) {
  struct Case {
    int Difficulty, Lag, Moves;
  };
  // Halves round to even: 1.5 -> 2, 2.5 -> 2; an unknown difficulty moves nothing.
  const Case cases[] = {{0, 15, 13}, {1, 15, 15}, {2, 15, 17}, {0, 25, 23}, {2, 16, 18}, {3, 15, 0}, {-1, 15, 0}};
  for (const Case& c : cases) EXPECT_EQ(MoveCountFor(c.Difficulty, c.Lag), c.Moves) << c.Difficulty << " " << c.Lag;
}

TEST(GameShell, BrightnessRamp) {
  EXPECT_EQ(BrightnessRampEntry(1000, 50), 1000);
  EXPECT_EQ(BrightnessRampEntry(1000, 100), 1000 + 16383);
  EXPECT_EQ(BrightnessRampEntry(60000, 100), 65535);
  EXPECT_EQ(BrightnessRampEntry(20000, 0), 20000 - 16384);
  EXPECT_EQ(BrightnessRampEntry(1000, 0), 0);
  // The fades go below 0: the screen is black there.
  EXPECT_EQ(BrightnessRampEntry(65535, -200), 0);
  EXPECT_EQ(BrightnessRampEntry(30000, 49), 30000 - 16384 + 16055);
}

using ShellTest = GameFixture;

TEST_F(ShellTest, StartUpLeavesTheIntroReady) {
  SetIni("Keys", "Left", "65");
  SetIni("Keys", "Secondary", "66");
  SetIni("Options", "Controls", "2");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Form->CurrentScreen, "intro");
  EXPECT_TRUE(Form->FontInstalled);
  EXPECT_FALSE(headless::CursorShown());
  ASSERT_NE(Form->Cursor->Image, nullptr);
  EXPECT_FALSE(Form->Cursor->Visible);
  EXPECT_EQ(Form->Cursor->Alpha, 150);
  EXPECT_EQ(Form->Cursor->Z(), 100);
  const std::pair<TTimer*, UINT> timers[] = {{Form->Timer1, 10},        {Form->PixelAnimationTimer, 1},
                                             {Form->VideoTimer, 1000},  {Form->ScoreTimer, 40},
                                             {Form->playerFX, 200},     {Form->PlayerDeathTimer, 550}};
  for (const auto& [timer, interval] : timers) {
    EXPECT_TRUE(timer->Enabled()) << timer->Name();
    EXPECT_EQ(timer->Interval(), interval) << timer->Name();
  }
  EXPECT_TRUE(Form->DXTimer->Enabled());
  // The keys of "game.INI" take the first slot of their states; the keyboard scheme takes
  // the mouse off the states.
  EXPECT_EQ(Form->DXInput->Keyboard()->KeyAssigns.Element(6), 65);
  EXPECT_EQ(Form->DXInput->Keyboard()->KeyAssigns.Element(21), 66);
  EXPECT_EQ(Settings.Controls, 2);
  EXPECT_FALSE(Form->DXInput->Mouse()->BindInputStates());
  // No music library in the program folder: the player is there, not ready, and says so.
  EXPECT_EQ(Messages(), std::vector<std::string>{"BASS.DLL is not loaded."});
  EXPECT_FALSE(Form->Timer_stat->Enabled());
  Wait(4100);
  EXPECT_EQ(Form->CurrentScreen, "intro3");
  EXPECT_EQ(Messages().back(), "Cannot open file (MusicPlayer is not ready)");
}

TEST_F(ShellTest, MissingFirstPictureArchiveIsReportedAndTheGameGoesOn) {
  RemoveDataFile("graphic\\data.dan");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Messages().front(), "Не найден файл \"data.dan\" !!!");
  // Its pictures are not found: no cursor picture, no exception.
  EXPECT_EQ(Form->Cursor->Image, nullptr);
  // The restore had no picture to show, yet wrote the mode line (on its white ground).
  EXPECT_NE(Form->DXDraw->Surface()->Pixels(1, 1), 0u);
  EXPECT_EQ(Form->DXDraw->Surface()->Pixels(400, 300), 0u);
  ToMainMenu();
  EXPECT_EQ(Form->CurrentScreen, "mainmenu");
}

TEST_F(ShellTest, MissingSoundArchivesAreReportedAndTheGameGoesOnSilent) {
  RemoveDataFile("sound\\snd.tor");
  RemoveDataFile("sound\\vc.tor");
  ASSERT_TRUE(Start());
  const std::vector<std::string> m = Messages();
  EXPECT_EQ(m[0], "Не найден файл \"snd.tor\" !!!");
  EXPECT_EQ(m[1], "Не найден файл \"vc.tor\" !!!");
  ToMainMenu();
  MoveTo(400, 197);
  Frame();
  EXPECT_EQ(Form->FindSound(Form->DXWaveList, "menu1"), nullptr);
  EXPECT_EQ(TMainForm::PictureName(Form->NewGameButton), "NewGameButton_lighted");
}

TEST_F(ShellTest, MissingLaterPictureArchiveEndsTheProgramWithItsMessage) {
  RemoveDataFile("graphic\\interface.dan");
  EXPECT_FALSE(Start());
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), "Cannot open file \"graphic\\interface.dan\"");
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ShellTest, NoGammaControlEndsTheProgram) {
  DDrawSetGammaAvailable(false);
  EXPECT_FALSE(Start());
  EXPECT_EQ(Messages().back(), "Gamma control not supported");
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ShellTest, CaptionTellsOfLostFocus) {
  ASSERT_TRUE(Start());
  Application->Title = ApplicationTitle;
  const TBackendWindow w = BackendWindowOf(Form->Handle());
  headless::InjectFocus(w, false);
  Frame();
  EXPECT_EQ(GetWindowText(Form->Handle()), "Vantorix: Lumbrell [Pause]");
  headless::InjectFocus(w, true);
  Frame();
  EXPECT_EQ(GetWindowText(Form->Handle()), "Vantorix: Lumbrell");
}

// The window minimised by the window manager (or losing the focus, which minimises the
// full screen) pauses play, by Escape's rule: only on "game" and while enemies are left.
// Paused or not, the level's clock runs only while the player is there.
TEST_F(ShellTest, GoingAwayPausesPlayWhileEnemiesAreLeftAndTheClockWaits) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  const TBackendWindow w = BackendWindowOf(Form->Handle());
  struct TCase {
    const char* Screen;
    int Enemies;
    bool Minimise;  // else the focus goes to another window
    const char* After;
  } cases[] = {
      {"mainmenu", 0, true, "mainmenu"}, {"game", 3, true, "pause"},  {"game", 3, false, "pause"},
      {"game", 0, true, "game"},         {"game", 0, false, "game"}, {"book", 3, true, "book"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Screen << ", " << c.Enemies << " enemies, " << (c.Minimise ? "minimised" : "focus lost"));
    Form->CurrentScreen = c.Screen;
    Form->EnemiesAlive = c.Enemies;
    if (c.Minimise) headless::MinimizeByUser(w);
    else headless::InjectFocus(w, false);
    Frame();
    EXPECT_EQ(Form->CurrentScreen, c.After);
    EXPECT_EQ(Form->WindowState(), TWindowState::wsMinimized);
    EXPECT_EQ(Form->PauseMenuPanel->Visible, std::string(c.After) == "pause");
    const std::int64_t levelTime = Player.LevelTime;
    Wait(3000, 100);
    EXPECT_EQ(Player.LevelTime, levelTime);
    headless::RestoreByUser(w);
    Frame();
    EXPECT_EQ(Form->WindowState(), TWindowState::wsNormal);
    EXPECT_EQ(Form->CurrentScreen, c.After);
    Wait(1000, 100);
    EXPECT_EQ(Player.LevelTime, levelTime + (Form->CurrentScreen == "game" ? 1 : 0));
    if (Form->CurrentScreen == "pause") Form->HidePauseMenu();
  }
}

// Away, nothing can be drawn, and the loop waits for the next window timer, input event or
// posted message instead of spinning: an idle pass follows a timer's tick. What arrives
// meanwhile is taken at once, and back in front the frames come again at once.
TEST_F(ShellTest, AwayTheLoopWaitsAndWakesForWhatComes) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  const TBackendWindow w = BackendWindowOf(Form->Handle());
  bool posted = false;
  HWND probe = CreateWindowExA(0, "probe", WS_POPUP, 0, 0, 1, 1, nullptr, [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_USER) posted = true;
    return 0;
  });
  // What arrives while the next idle pass ticks: 1 a mouse move, 2 a posted message.
  int arriving = 0;
  auto frame = Form->DXTimer->OnTimer;
  Form->DXTimer->OnTimer = [&](TObject* Sender, int Lag) {
    frame(Sender, Lag);
    if (arriving == 1) headless::InjectMouseMove(321, 123, w);
    if (arriving == 2) PostMessageA(probe, WM_USER, 0, 0);
    arriving = 0;
  };
  auto passUntil = [&](const std::function<bool()>& Done) {
    for (int i = 0; i < 100 && !Done(); ++i) Application->HandleMessage();
    return Done();
  };
  for (bool minimise : {true, false}) {
    SCOPED_TRACE(minimise ? "minimised" : "another window in front");
    if (minimise) headless::MinimizeByUser(w);
    else headless::InjectFocus(w, false);
    Frame();
    ASSERT_FALSE(Form->DXDraw->CanDraw());
    int idle = 0, ticks = 0;
    const std::uint32_t end = Clock.Now() + 1000;
    for (int i = 0; i < 5000 && Clock.Now() < end; ++i) {
      MSG m;
      if (!PeekMessageA(m, false)) ++idle;
      else if (m.message == WM_TIMER) ++ticks;
      Application->HandleMessage();
    }
    EXPECT_GE(Clock.Now(), end);
    EXPECT_LE(idle, ticks);
    EXPECT_GT(idle, 0);

    std::uint32_t at = Clock.Now();
    Form->PointerY = 0;
    arriving = 1;
    EXPECT_TRUE(passUntil([&] { return Form->PointerY == 123; }));
    EXPECT_EQ(Clock.Now(), at);
    posted = false;
    arriving = 2;
    EXPECT_TRUE(passUntil([&] { return posted; }));
    EXPECT_EQ(Clock.Now(), at);

    const int frames = headless::LastFrame(w).Count;
    if (minimise) headless::RestoreByUser(w);
    else headless::InjectFocus(w, true);
    EXPECT_TRUE(passUntil([&] { return headless::LastFrame(w).Count > frames; }));
    EXPECT_EQ(Clock.Now(), at);
  }
  DestroyWindow(probe);
}

// Closing the window leaves as the menus' exit does: the settings reach the file.
TEST_F(ShellTest, ClosingTheWindowSaves) {
  ASSERT_TRUE(Start());
  Application->SetMainForm(Form);
  ToMainMenu();
  Settings.Brightness = 42;
  SendMessageA(Form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(Form->Closing());
  EXPECT_EQ(TMemIniFile(IniPath()).ReadString("Options", "Brightness", ""), "42");
}

}  // namespace
