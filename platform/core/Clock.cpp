/*
 * Provides the real steady clock and a global hook that can swap in another clock. timeGetTime and
 * Sleep both go through whichever clock is current, so an installed manual clock drives them.
 * TScopedClock saves the hook on construction and restores it on destruction, so scopes nest.
 */
#include "platform/core/Clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

class TRealClock : public IClock {
 public:
  std::uint32_t Now() override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    // The cast keeps the low 32 bits of the millisecond count, so Now wraps past 2^32 like the
    // multimedia clock.
    return static_cast<std::uint32_t>(ms);
  }
  void Sleep(std::uint32_t Milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
  }
};

IClock* gClock = nullptr;

}  // namespace

IClock& RealClock() {
  static TRealClock clock;
  return clock;
}

IClock& CurrentClock() { return gClock ? *gClock : RealClock(); }

void InstallClock(IClock* Clock) { gClock = Clock; }

TScopedClock::TScopedClock(IClock& Clock) : FPrevious(gClock) { gClock = &Clock; }
TScopedClock::~TScopedClock() { gClock = FPrevious; }

std::uint32_t timeGetTime() { return CurrentClock().Now(); }
void Sleep(std::uint32_t Milliseconds) { CurrentClock().Sleep(Milliseconds); }

}  // namespace platform
