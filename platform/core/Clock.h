// The clock every timer of the programs reads. The real clock is monotonic; tests and the
// scripted runner install a manual clock and move it by hand, which makes the frame loop,
// the window timers and the random seed deterministic.
#pragma once

#include <cstdint>

namespace platform {

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds, wrapping at 2^32 like the multimedia clock.
  virtual std::uint32_t Now() = 0;
  // Waits (real clock) or moves the time forward (manual clock).
  virtual void Sleep(std::uint32_t Milliseconds) = 0;
};

class TManualClock : public IClock {
 public:
  explicit TManualClock(std::uint32_t Start = 0) : FNow(Start) {}
  std::uint32_t Now() override { return FNow; }
  void Sleep(std::uint32_t Milliseconds) override { FNow += Milliseconds; }
  void Advance(std::uint32_t Milliseconds) { FNow += Milliseconds; }
  void Set(std::uint32_t Value) { FNow = Value; }

 private:
  std::uint32_t FNow;
};

// The real monotonic clock (the default).
IClock& RealClock();
IClock& CurrentClock();
// Installs a clock (nullptr puts the real one back). The caller keeps ownership.
void InstallClock(IClock* Clock);

// Restores the previous clock when it goes out of scope.
class TScopedClock {
 public:
  explicit TScopedClock(IClock& Clock);
  ~TScopedClock();
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;

 private:
  IClock* FPrevious;
};

// The multimedia clock: milliseconds from the installed clock.
std::uint32_t timeGetTime();
void Sleep(std::uint32_t Milliseconds);

}  // namespace platform
