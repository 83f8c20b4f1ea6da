#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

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

// Starts the support script that answers the box captioned Caption with Key, as a user
// would; its exit status says whether a box was shown.
pid_t AnswerBox(const char* Caption, const char* Key) {
  const std::string script = ORB_TEST_SOURCE_DIR "/../../support/AnswerBox.sh";
  const char* argv[] = {"bash", script.c_str(), Caption, Key, "20", nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "bash", &quiet, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  return rc == 0 ? pid : -1;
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
      int status = -1;
      ASSERT_EQ(::waitpid(answerer, &status, 0), answerer);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no box was shown (no X core fonts?)";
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
