#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "PlatformFixture.h"
#include "SdlOffscreen.h"
#include "platform/backend/sdl/SdlBackend.h"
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

TEST_F(SdlOffscreen, MessageBoxWithoutADesktopTakesTheDefault) {
  EXPECT_EQ(MessageBoxA(nullptr, "Gamma", "Error", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Tunvale", MB_YESNO), IDYES);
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

class Headless : public testing_support::PlatformFixture {};

TEST_F(Headless, KeepsTheLastPresentedFrame) {
  std::uint32_t pixels[2 * 3] = {1, 2, 0xDEAD, 3, 4, 0xBEEF};  // pitch of 3 pixels
  Backend().Present(7, pixels, 2, 2, 3 * 4, false);
  const auto& f = headless::LastFrame(7);
  EXPECT_EQ(f.Count, 1);
  EXPECT_EQ(f.Pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(headless::LastFrame(8).Pixels.empty());
}

}  // namespace
