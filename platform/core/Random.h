// The one random-number seam: the run-time library's linear congruential generator, so a
// seed gives the same sequence on every run. Randomize seeds from the installed clock.
#pragma once

#include <cstdint>

namespace platform {

extern std::uint32_t RandSeed;

// 0 <= result < Range (0 when Range <= 0).
std::int32_t Random(std::int32_t Range);
// 0 <= result < 1.
double Random();
void Randomize();

}  // namespace platform
