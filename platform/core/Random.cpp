/*
 * A linear congruential generator over one shared 32-bit seed; Random(Range) and Random() both
 * advance it, and Randomize reseeds it from timeGetTime.
 */
#include "platform/core/Random.h"

#include "platform/core/Clock.h"

namespace platform {

std::uint32_t RandSeed = 0;

namespace {
std::uint32_t NextSeed() {
  RandSeed = RandSeed * 0x08088405u + 1u;
  return RandSeed;
}
}  // namespace

std::int32_t Random(std::int32_t Range) {
  std::uint32_t s = NextSeed();
  // The seed is advanced even for Range <= 0, so such calls still use up one step of the sequence.
  if (Range <= 0) return 0;
  // Scales the seed into [0, Range) with the top 32 bits of a 64-bit product: for s = 0x80000000
  // and Range 10 this gives 5.
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(s) * static_cast<std::uint32_t>(Range)) >> 32);
}

double Random() { return static_cast<double>(NextSeed()) / 4294967296.0; }

void Randomize() { RandSeed = timeGetTime(); }

}  // namespace platform
