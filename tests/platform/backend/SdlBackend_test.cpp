#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "SdlOffscreen.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/ddraw/DDraw.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/StdCtrls.h"

using namespace platform;

namespace {

using SdlOffscreen = testing_support::SdlOffscreenFixture;

TEST_F(SdlOffscreen, ShownFormIsActiveAndStaysActive) {
  auto* form = new TForm(Application);
  form->SetCaption("Orbanel");
  form->Show();
  Application->ProcessMessages();
  EXPECT_NE(BackendWindowOf(form->Handle()), 0u);
  EXPECT_NE(sdl::WindowOf(BackendWindowOf(form->Handle())), nullptr);
  EXPECT_TRUE(Application->Active());
  EXPECT_TRUE(form->Active());
}

TEST_F(SdlOffscreen, TextInputReachesTheFocusedField) {
  auto* form = new TForm(Application);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  form->Show();
  edit->SetFocus();
  Application->ProcessMessages();
  SDL_Window* window = sdl::WindowOf(BackendWindowOf(form->Handle()));
  ASSERT_NE(window, nullptr) << sdl::WindowError();
  SDL_Event ev{};
  ev.type = SDL_TEXTINPUT;
  ev.text.windowID = SDL_GetWindowID(window);
  std::strcpy(ev.text.text, "Юг");
  ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
  Application->ProcessMessages();
  EXPECT_EQ(edit->Text(), "Юг");
}

// A box's text is broken into lines that fit the screen: at spaces, a word longer than a
// line split, the text's own lines kept, and never inside a character (the texts are
// Russian, two bytes a letter).
TEST(BoxLines, BreakAtSpacesKeepTheTextsLinesAndSplitOnlyWhatIsLongerThanALine) {
  struct TCase {
    const char* Text;
    std::size_t Width;
    const char* Lines;
  } cases[] = {
      {"Файл не найден", 60, "Файл не найден"},
      {"", 60, ""},
      {"Не удалось открыть файл настроек игры", 12, "Не удалось\nоткрыть файл\nнастроек\nигры"},
      {"Первая строка\nвторая\n\nчетвёртая строка", 9, "Первая\nстрока\nвторая\n\nчетвёртая\nстрока"},
      {"/home/игрок/Orbanel/game.INI", 8, "/home/иг\nрок/Orba\nnel/game\n.INI"},
      {"Файл \"/tmp/игры/game.INI\" пуст", 10, "Файл\n\"/tmp/игры\n/game.INI\"\nпуст"},
      {"ровно шесть", 11, "ровно шесть"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(sdl::BreakLines(c.Text, c.Width), c.Lines);
  }
}

// A settings file that cannot be read, deep in a folder: the message fits 60 letters a line
// and loses nothing; only spaces became line ends, and the path was cut between letters.
TEST(BoxLines, ALongMessageWithAPathFitsSixtyLettersALine) {
  const std::string text =
      "Файл \"/home/пользователь/Игры/Орбанель/сохранённые/настройки/2026/game.INI\" не удалось "
      "прочитать (a named pipe, not a file)";
  const std::string lines = sdl::BreakLines(text, 60);
  std::istringstream in(lines);
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    SCOPED_TRACE(line);
    EXPECT_LE(std::count_if(line.begin(), line.end(), [](char ch) { return (ch & 0xC0) != 0x80; }), 60);
    EXPECT_FALSE(!line.empty() && (line[0] & 0xC0) == 0x80) << "split inside a letter";
  }
  EXPECT_GE(count, 3);
  auto letters = [](std::string s) {
    std::erase_if(s, [](char ch) { return ch == ' ' || ch == '\n'; });
    return s;
  };
  EXPECT_EQ(letters(lines), letters(text));
}

// Starts a program of the test's X session, its output thrown away; -1 when it cannot.
pid_t Spawn(std::vector<std::string> Args) {
  std::vector<char*> argv;
  for (std::string& a : Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  return rc == 0 ? pid : -1;
}

// Whether a program started by Spawn ended well.
bool EndedWell(pid_t Pid) {
  int status = -1;
  return Pid > 0 && ::waitpid(Pid, &status, 0) == Pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the support script that answers the box captioned Caption with Key, as a user
// would; its exit status says whether a box was shown.
pid_t AnswerBox(const char* Caption, const char* Key) {
  return Spawn({"bash", ORB_TEST_SOURCE_DIR "/../../support/AnswerBox.sh", Caption, Key, "20"});
}

// On a desktop (x11) a box is shown and answered from the keyboard: Return takes its
// default button, Escape its escape button. Offscreen no box can be shown: the default is
// taken, and the text goes to standard error whole, on one line.
TEST_F(SdlOffscreen, AMessageBoxTakesReturnForItsDefaultAndEscapeForItsEscapeButton) {
  const bool desktop = sdl::VideoAvailable() && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  const std::string text(150, 'x');
  struct TCase {
    const char* Caption;
    UINT Flags;
    const char* Key;
    int Answer;   // on a desktop
    int Default;  // without one
  } cases[] = {
      {"Box 1", MB_OK | MB_ICONERROR, "Return", IDOK, IDOK},
      {"Box 2", MB_OK, "Escape", IDOK, IDOK},
      {"Box 3", MB_YESNO, "Return", IDYES, IDYES},
      {"Box 4", MB_YESNO, "Escape", IDNO, IDYES},
      {"Box 5", MB_OKCANCEL, "Escape", IDCANCEL, IDOK},
      {"Box 6", MB_YESNOCANCEL | MB_ICONWARNING, "Escape", IDCANCEL, IDYES},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Caption << ", " << c.Key);
    if (desktop) {
      const pid_t answerer = AnswerBox(c.Caption, c.Key);
      ASSERT_GT(answerer, 0);
      EXPECT_EQ(MessageBoxA(nullptr, text, c.Caption, c.Flags), c.Answer);
      ASSERT_TRUE(EndedWell(answerer)) << "no box was shown (no X core fonts?)";
    } else {
      testing::internal::CaptureStderr();
      EXPECT_EQ(MessageBoxA(nullptr, text, c.Caption, c.Flags), c.Default);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.Caption) + ": " + text + "\n");
    }
  }
}

int gFilled = 0;
void Fill(void*, std::int16_t* out, int frames) {
  for (int i = 0; i < frames * 2; ++i) out[i] = 0;
  gFilled += frames;
}

TEST_F(SdlOffscreen, AudioDeviceOpensOnTheDummyDriver) {
  ASSERT_TRUE(Backend().AudioOpen(44100, 2, Fill, nullptr));
  Backend().AudioLock();
  Backend().AudioUnlock();
  Backend().AudioClose();
}

}  // namespace

namespace {

TEST_F(SdlOffscreen, PresentsFramesOfAnySize) {
  auto* form = new TForm(Application);
  form->Show();
  TBackendWindow w = BackendWindowOf(form->Handle());
  std::vector<std::uint32_t> frame(800 * 600, 0x00FF8000u);
  Backend().Present(w, frame.data(), 800, 600, 800 * 4, true);
  Backend().Present(w, frame.data(), 640, 480, 800 * 4, false);
  Backend().SetFullScreen(w, true);
  Backend().Present(w, frame.data(), 800, 600, 800 * 4, true);
  Backend().SetFullScreen(w, false);
}

// A top-level window that keeps where the pointer messages put it, and the frame it shows.
class TPointerWindow {
 public:
  struct TAt {
    UINT Msg;
    TPoint At;
  };
  TPointerWindow(int Width, int Height) : FWidth(Width), FHeight(Height) {
    FWnd = CreateWindowExA(0, "pointer", WS_OVERLAPPED, 0, 0, Width, Height, nullptr,
                           [this](HWND W, UINT M, WPARAM WP, LPARAM LP) -> LRESULT {
                             if (M == WM_MOUSEMOVE || M == WM_LBUTTONDOWN || M == WM_LBUTTONUP || M == WM_MOUSEWHEEL)
                               Seen.push_back({M, {GET_X_LPARAM(LP), GET_Y_LPARAM(LP)}});
                             return DefWindowProcA(W, M, WP, LP);
                           });
    ShowWindow(FWnd, SW_SHOW);
    Application->ProcessMessages();
  }
  ~TPointerWindow() { DestroyWindow(FWnd); }
  TBackendWindow Backend() const { return BackendWindowOf(FWnd); }
  SDL_Window* Sdl() const { return sdl::WindowOf(Backend()); }
  // Shows the window's frame. On a desktop it then waits for the window to have the focus:
  // a window manager gives it once it has framed and placed the window, and takes the first
  // click on a window without it for itself.
  bool ShowFrame(bool Desktop) {
    const std::vector<std::uint32_t> frame(static_cast<std::size_t>(FWidth) * FHeight, 0x00406080u);
    platform::Backend().Present(Backend(), frame.data(), FWidth, FHeight, FWidth * 4, false);
    return !Desktop || PumpUntil([this] { return platform::Backend().HasFocus(Backend()); });
  }
  // Lets the window's events come in until Done holds, for 10 s at most.
  template <typename TDone>
  bool PumpUntil(TDone Done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      platform::Backend().WaitEvent(20);
      Application->ProcessMessages();
    }
    return true;
  }
  std::vector<TAt> Seen;

 private:
  HWND FWnd = nullptr;
  int FWidth, FHeight;
};

// The pointer in a window, at WindowX, WindowY of it: on a desktop (x11) moved there,
// clicked and its wheel turned through the X server; offscreen, SDL's events of the same.
// Returns once the wheel has reached the window.
void PointAt(TPointerWindow& Window, bool Desktop, int WindowX, int WindowY) {
  Window.Seen.clear();
  if (Desktop) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(Window.Sdl(), &wx, &wy);
    ASSERT_TRUE(EndedWell(Spawn({"xdotool", "mousemove", "--sync", std::to_string(wx + WindowX),
                                 std::to_string(wy + WindowY), "click", "1", "click", "4"})))
        << "xdotool failed";
  } else {
    const Uint32 id = SDL_GetWindowID(Window.Sdl());
    SDL_Event ev{};
    ev.motion = {SDL_MOUSEMOTION, 0, id, 0, 0, WindowX, WindowY, 0, 0};
    SDL_PushEvent(&ev);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      ev = SDL_Event{};
      ev.button.type = type;
      ev.button.windowID = id;
      ev.button.button = SDL_BUTTON_LEFT;
      ev.button.x = WindowX;
      ev.button.y = WindowY;
      SDL_PushEvent(&ev);
    }
    ev = SDL_Event{};
    ev.wheel.type = SDL_MOUSEWHEEL;
    ev.wheel.windowID = id;
    ev.wheel.y = 1;
    ev.wheel.mouseX = WindowX;
    ev.wheel.mouseY = WindowY;
    SDL_PushEvent(&ev);
  }
  ASSERT_TRUE(Window.PumpUntil([&] {
    return std::any_of(Window.Seen.begin(), Window.Seen.end(), [](const auto& s) { return s.Msg == WM_MOUSEWHEEL; });
  })) << "the wheel never reached the window";
}

// The last PointAt put the pointer at Frame: the motion there (the last one: the window
// may have seen the pointer on its way), the press, the release and the wheel.
void ExpectAt(const TPointerWindow& Window, TPoint Frame) {
  int kinds = 0;
  for (auto s = Window.Seen.rbegin(); s != Window.Seen.rend(); ++s) {
    const int kind = s->Msg == WM_MOUSEMOVE ? 1 : s->Msg == WM_LBUTTONDOWN ? 2 : s->Msg == WM_LBUTTONUP ? 4 : 8;
    if (kind == 1 && (kinds & 1)) continue;
    kinds |= kind;
    SCOPED_TRACE(testing::Message() << "message " << std::hex << s->Msg);
    EXPECT_EQ(s->At.X, Frame.X);
    EXPECT_EQ(s->At.Y, Frame.Y);
  }
  EXPECT_EQ(kinds, 15) << "motion, press, release and wheel";
}

// The pointer reaches a program in its frame's pixels, mapped from the window once. A full
// screen of 1920 x 1080 shows an 800 x 600 frame 1.8 times as big between black bars at the
// sides: exact to a pixel over the picture, and over a bar the picture's nearest edge. A
// window shown at its frame's size (a dialog) maps 1:1. On a desktop (the Xvfb run: a
// 1920 x 1080 screen with a window manager) the window is made full screen and the pointer
// is moved through the X server; offscreen, the window is given that size and SDL's events
// carry the same positions.
TEST_F(SdlOffscreen, ThePointerReachesTheProgramAsThePixelOfTheFrameUnderIt) {
  const bool desktop = sdl::VideoAvailable() && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  {
    TPointerWindow window(800, 600);
    ASSERT_NE(window.Sdl(), nullptr) << sdl::WindowError();
    SDL_Rect screen{0, 0, 1920, 1080};
    if (desktop) {
      ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0) << SDL_GetError();
      ASSERT_GT(screen.w * 600, 800 * screen.h) << "this case needs a desktop wider than 4:3";
      Backend().SetFullScreen(window.Backend(), true);
    } else {
      SDL_SetWindowSize(window.Sdl(), screen.w, screen.h);
    }
    ASSERT_TRUE(window.ShowFrame(desktop)) << "the window never had the focus";
    int ww = 0, wh = 0;
    ASSERT_TRUE(window.PumpUntil([&] {
      SDL_GetWindowSize(window.Sdl(), &ww, &wh);
      return ww == screen.w && wh == screen.h;
    })) << "the window is " << ww << " x " << wh << ", not " << screen.w << " x " << screen.h
        << " (no window manager?)";
    // The picture: as high as the window, centred.
    const double scale = wh / 600.0;
    const double left = (ww - 800 * scale) / 2;
    auto onPicture = [&](int X, int Y) {
      return TPoint{static_cast<int>(std::floor(left + (X + 0.5) * scale)),
                    static_cast<int>(std::floor((Y + 0.5) * scale))};
    };
    struct TCase {
      const char* Where;
      TPoint Window;
      TPoint Frame;
    } cases[] = {
        {"top left", onPicture(0, 0), {0, 0}},
        {"top right", onPicture(799, 0), {799, 0}},
        {"bottom right", onPicture(799, 599), {799, 599}},
        {"bottom left", onPicture(0, 599), {0, 599}},
        {"left bar", {static_cast<int>(left / 2), onPicture(0, 137).Y}, {0, 137}},
        {"centre", onPicture(400, 300), {400, 300}},
        {"right bar", {ww - 1 - static_cast<int>(left / 2), onPicture(0, 451).Y}, {799, 451}},
        {"left bar's corner", {0, wh - 1}, {0, 599}},
        {"right bar's corner", {ww - 1, 0}, {799, 0}},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Where << " (" << c.Window.X << ", " << c.Window.Y << ")");
      PointAt(window, desktop, c.Window.X, c.Window.Y);
      ExpectAt(window, c.Frame);
    }
  }
  TPointerWindow dialog(320, 200);
  ASSERT_NE(dialog.Sdl(), nullptr) << sdl::WindowError();
  ASSERT_TRUE(dialog.ShowFrame(desktop)) << "the dialog never had the focus";
  for (TPoint at : {TPoint{0, 0}, TPoint{319, 199}, TPoint{123, 45}}) {
    SCOPED_TRACE(testing::Message() << "dialog (" << at.X << ", " << at.Y << ")");
    PointAt(dialog, desktop, at.X, at.Y);
    ExpectAt(dialog, at);
  }
}

// A control that counts how often the form paints it.
class TPaintCounter : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int Painted = 0;

 protected:
  void Paint() override { ++Painted; }
};

// What the desktop does to a window, as SDL reports it, reaches the form: its state, its
// limits at each change of size, and a paint of the whole form when it comes back, is
// shown again or is uncovered.
TEST_F(SdlOffscreen, TheDesktopsWindowEventsReachTheForm) {
  auto* form = new TForm(Application);
  auto* inside = new TPaintCounter(form);
  inside->SetParent(form);
  inside->SetBounds(10, 10, 50, 50);
  int asked = 0;
  form->OnConstrainedResize = [&](TObject*, int&, int&, int&, int&) { ++asked; };
  form->Show();
  Application->ProcessMessages();
  SDL_Window* window = sdl::WindowOf(BackendWindowOf(form->Handle()));
  ASSERT_NE(window, nullptr) << sdl::WindowError();
  struct TCase {
    Uint8 Event;
    TWindowState State;
    int Asked;       // the limits asked for since the start
    bool Painted;
  } cases[] = {
      {SDL_WINDOWEVENT_MINIMIZED, TWindowState::wsMinimized, 1, false},
      {SDL_WINDOWEVENT_RESTORED, TWindowState::wsNormal, 2, true},
      {SDL_WINDOWEVENT_EXPOSED, TWindowState::wsNormal, 2, true},
      {SDL_WINDOWEVENT_MINIMIZED, TWindowState::wsMinimized, 3, false},
      {SDL_WINDOWEVENT_MAXIMIZED, TWindowState::wsNormal, 4, true},
      {SDL_WINDOWEVENT_SHOWN, TWindowState::wsNormal, 4, true},
      {SDL_WINDOWEVENT_SIZE_CHANGED, TWindowState::wsNormal, 5, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "window event " << static_cast<int>(c.Event));
    const int before = inside->Painted;
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = SDL_GetWindowID(window);
    ev.window.event = c.Event;
    ev.window.data1 = 1024;
    ev.window.data2 = 768;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
    Application->ProcessMessages();
    EXPECT_EQ(form->WindowState(), c.State);
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(inside->Painted > before, c.Painted);
  }
}

// The real window's frame follows the form's border: a single border cannot be resized, a
// sizeable one can, and no border is no border.
TEST_F(SdlOffscreen, TheWindowIsResizableOnlyWithASizeableBorder) {
  using enum TFormBorderStyle;
  struct TCase {
    TFormBorderStyle Style;
    Uint32 Flags;
  };
  for (const TCase c : {TCase{bsSingle, 0}, TCase{bsDialog, 0}, TCase{bsSizeable, SDL_WINDOW_RESIZABLE},
                        TCase{bsNone, SDL_WINDOW_BORDERLESS}}) {
    auto* form = new TForm(Application);
    form->SetBorderStyle(c.Style);
    form->Show();
    SDL_Window* window = sdl::WindowOf(BackendWindowOf(form->Handle()));
    ASSERT_NE(window, nullptr) << sdl::WindowError();
    EXPECT_EQ(SDL_GetWindowFlags(window) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS), c.Flags)
        << "border style " << static_cast<int>(c.Style);
  }
}

// And it follows a change on a shown form. SDL's offscreen driver keeps a frame as it was
// made; this runs in the X session (platform_backend.Xvfb).
TEST_F(SdlOffscreen, AShownWindowTakesANewBorder) {
  auto* form = new TForm(Application);
  form->Show();
  SDL_Window* window = sdl::WindowOf(BackendWindowOf(form->Handle()));
  ASSERT_NE(window, nullptr) << sdl::WindowError();
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) GTEST_SKIP() << "offscreen frames stay as made";
  const Uint32 frame = SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS;
  form->SetBorderStyle(TFormBorderStyle::bsSingle);
  EXPECT_EQ(SDL_GetWindowFlags(window) & frame, 0u);
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  EXPECT_EQ(SDL_GetWindowFlags(window) & frame, static_cast<Uint32>(SDL_WINDOW_BORDERLESS));
  form->SetBorderStyle(TFormBorderStyle::bsSizeable);
  EXPECT_EQ(SDL_GetWindowFlags(window) & frame, static_cast<Uint32>(SDL_WINDOW_RESIZABLE));
}

// The display through a backend that shows every frame at once: each frame is converted as
// it is presented, gamma and all.
TEST_F(SdlOffscreen, DisplayFramesAreConvertedAsTheyAreShown) {
  auto* form = new TForm(Application);
  form->Show();
  DDrawResetDisplay();
  IDirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  ASSERT_EQ(dd->SetCooperativeLevel(form->Handle(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  DDSURFACEDESC d;
  d.dwSize = DDSURFACEDESC_SIZE;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* primary = nullptr;
  ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
  void* g = nullptr;
  ASSERT_EQ(primary->QueryInterface(IID_IDirectDrawGammaControl, &g), DD_OK);
  auto* gamma = static_cast<IDirectDrawGammaControl*>(g);
  DDGAMMARAMP ramp = IdentityGammaRamp();
  for (int i = 0; i < 256; ++i) ramp.red[i] = static_cast<WORD>(i * 257 / 2);
  ASSERT_EQ(gamma->SetGammaRamp(0, &ramp), DD_OK);
  gamma->Release();

  const int before = DDrawConversions();
  DDBLTFX fx;
  fx.dwSize = sizeof fx;
  for (DWORD colour : {0xF800u, 0xFFFFu}) {
    fx.dwFillColor = colour;
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }
  EXPECT_EQ(DDrawConversions(), before + 2);
  std::vector<std::uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(Backend().ReadFrame(BackendWindowOf(form->Handle()), pixels, w, h));
  ASSERT_EQ(w * h, 800 * 600);
  EXPECT_EQ(pixels[0], 0x7FFFFFu);
  EXPECT_EQ(DDrawLastFrame().Pixels[0], 0x7FFFFFu);
  EXPECT_EQ(DDrawConversions(), before + 2);
  primary->Release();
  dd->Release();
  DDrawResetDisplay();
}

class Headless : public testing_support::PlatformFixture {};

TEST_F(Headless, KeepsTheLastPresentedFrame) {
  std::uint32_t pixels[2 * 3] = {1, 2, 0xDEAD, 3, 4, 0xBEEF};  // pitch of 3 pixels
  Backend().Present(7, pixels, 2, 2, 3 * 4, false);
  const auto& f = headless::LastFrame(7);
  EXPECT_EQ(f.Count, 1);
  EXPECT_EQ(f.Pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(headless::LastFrame(8).Pixels.empty());
}

// A frame presented deferred gets its pixels at its first read and only then; a later
// present of either kind takes its place.
TEST_F(Headless, MakesADeferredFrameAtItsFirstRead) {
  struct TCounted final : TDeferredFrame {
    TCounted(std::uint32_t V, int& N) : TDeferredFrame(2, 1), Value(V), Made(N) {}
    void Pixels(std::uint32_t* Out) const override {
      ++Made;
      Out[0] = Out[1] = Value;
    }
    std::uint32_t Value;
    int& Made;
  };
  int made = 0;
  Backend().PresentDeferred(7, std::make_shared<TCounted>(5, made), false);
  Backend().PresentDeferred(7, std::make_shared<TCounted>(6, made), false);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(headless::LastFrame(7).Count, 2);
  EXPECT_EQ(headless::LastFrame(7).Pixels, (std::vector<std::uint32_t>{6, 6}));
  std::vector<std::uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(Backend().ReadFrame(7, pixels, w, h));
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{6, 6}));
  EXPECT_EQ(made, 1);

  Backend().PresentDeferred(7, std::make_shared<TCounted>(8, made), false);
  const std::uint32_t direct[2] = {1, 2};
  Backend().Present(7, direct, 2, 1, 2 * 4, false);
  EXPECT_EQ(headless::LastFrame(7).Pixels, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(made, 1);
  Backend().PresentDeferred(7, std::make_shared<TCounted>(9, made), false);
  headless::Reset();
  EXPECT_EQ(headless::LastFrame(7).Count, 0);
  EXPECT_EQ(made, 1);
}

}  // namespace
