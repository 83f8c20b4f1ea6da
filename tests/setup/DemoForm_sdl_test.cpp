#include <gtest/gtest.h>

#include <cstdlib>

#include "DemoForm.h"
#include "platform/backend/sdl/SdlBackend.h"

using namespace platform;

namespace {

// The demonstration form in a real window, on SDL's offscreen driver (or another driver
// the caller names): the same pixels reach the screen.
class DemoFormSdl : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    PlatformFixture::SetUp();
    SelectBackend(&SdlBackend);
  }
  void TearDown() override {
    PlatformFixture::TearDown();
    SelectBackend(nullptr);
  }
};

TEST_F(DemoFormSdl, ShowsTheReferencePicture) {
  EXPECT_EQ(testing_support::ComparePictures(testing_support::DemoReference(), testing_support::DemoFormShot(Clock)),
            "");
}

}  // namespace
