#include "PlatformFixture.h"

namespace testing_support {

void PlatformFixture::SetUp() {
  platform::InstallClock(&Clock);
  platform::headless::Reset();
  platform::ResetApplication();
}

void PlatformFixture::TearDown() {
  platform::ResetApplication();
  platform::headless::Reset();
  platform::InstallClock(nullptr);
}

void PlatformFixture::Advance(std::uint32_t Milliseconds) {
  Clock.Advance(Milliseconds);
  platform::Application->ProcessMessages();
}

}  // namespace testing_support
