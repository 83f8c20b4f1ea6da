/*
 * Installs the fixture's manual clock before resetting the headless backend and application, and
 * undoes the three steps in reverse on tear-down; Advance moves the clock and then handles every
 * waiting message.
 */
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

unsigned PlatformFixture::FrameOf(platform::TForm* Form) {
  const platform::TBackendWindow id = platform::BackendWindowOf(Form->Handle());
  for (const auto& w : platform::headless::Windows())
    if (w.Id == id) return w.Flags;
  ADD_FAILURE() << Form->ClassName() << " has no window";
  // All bits set, returned after the reported failure, so the caller still has a value to compare.
  return ~0u;
}

}  // namespace testing_support
