// A fresh world for each test: the headless backend with nothing queued, no windows or
// timers, a new application object, and a manual clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include "platform/backend/headless/Headless.h"
#include "platform/core/Clock.h"
#include "platform/toolkit/Forms.h"

namespace testing_support {

class PlatformFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the clock on and lets the loop take every message that is waiting.
  void Advance(std::uint32_t Milliseconds);
  // One pass of the application loop (a message, or the idle event).
  void Pass() { platform::Application->HandleMessage(); }
  // The frame (TBackendWindowFlag) of a shown form's headless window.
  static unsigned FrameOf(platform::TForm* Form);

  platform::TManualClock Clock{1000};
};

}  // namespace testing_support
