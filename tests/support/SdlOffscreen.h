// The real SDL backend under SDL's offscreen video and dummy audio drivers: no display and
// no sound card needed, the same code paths as on a desktop. A driver named by the caller
// wins (the same tests run under Xvfb with x11). Offscreen, the tests see no desktop at all:
// SDL's message box looks for one of its own (DISPLAY), and would show itself on the screen
// of whoever runs them. Tests that use it link the SDL backend.
#pragma once

#include <cstdlib>
#include <cstring>

#include "PlatformFixture.h"
#include "platform/backend/sdl/SdlBackend.h"

namespace testing_support {

class SdlOffscreenFixture : public PlatformFixture {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (std::strcmp(std::getenv("SDL_VIDEODRIVER"), "offscreen") == 0) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The software renderer: the GL drivers it would otherwise load keep allocations
    // past their unloading, which the leak checker cannot tell from ours.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    PlatformFixture::SetUp();
    platform::SelectBackend(&platform::SdlBackend);
  }
  void TearDown() override {
    PlatformFixture::TearDown();
    platform::SelectBackend(nullptr);
  }
};

}  // namespace testing_support
