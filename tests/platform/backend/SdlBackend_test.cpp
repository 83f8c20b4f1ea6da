#include <gtest/gtest.h>

#include <cstdlib>

#include "PlatformFixture.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/toolkit/Forms.h"

using namespace platform;

namespace {

// The real backend under SDL's offscreen video and dummy audio drivers: no display and
// no sound card needed, the same code paths as on a desktop.
class SdlOffscreen : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    // A driver named by the caller wins (the same tests run under Xvfb with x11).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    PlatformFixture::SetUp();
    SelectBackend(&SdlBackend);
  }
  void TearDown() override {
    PlatformFixture::TearDown();
    SelectBackend(nullptr);
  }
};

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
