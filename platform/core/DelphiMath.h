// The number semantics the game's arithmetic was written for: truncating and banker's
// rounding conversions that saturate instead of overflowing, and integer division and
// remainder toward zero that cannot trap.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace platform {

// Double to integer with saturation: NaN gives 0, values beyond the range give its ends.
template <class Int>
constexpr Int SaturateToInt(double v) {
  static_assert(std::is_integral_v<Int>);
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  // The largest double below 2^bits: max() itself may round up when converted.
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// Delphi Trunc: toward zero, 64-bit.
inline std::int64_t Trunc(double v) { return SaturateToInt<std::int64_t>(std::trunc(v)); }

// Delphi Round: to nearest, ties to even, 64-bit.
inline std::int64_t Round(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);  // default rounding mode is to nearest, ties to even
  return SaturateToInt<std::int64_t>(r);
}

// 32-bit forms for the places that store into an Integer.
inline std::int32_t Trunc32(double v) { return SaturateToInt<std::int32_t>(std::trunc(v)); }
inline std::int32_t Round32(double v) {
  if (std::isnan(v)) return 0;
  return SaturateToInt<std::int32_t>(std::nearbyint(v));
}

// Delphi div and mod: toward zero. Division by zero gives 0 rather than a trap, and
// MIN div -1 wraps as the machine would.
template <class Int>
constexpr Int Div(Int a, Int b) {
  static_assert(std::is_integral_v<Int>);
  if (b == 0) return 0;
  if constexpr (std::is_signed_v<Int>) {
    if (a == std::numeric_limits<Int>::min() && b == -1) return a;
  }
  return a / b;
}

template <class Int>
constexpr Int Mod(Int a, Int b) {
  static_assert(std::is_integral_v<Int>);
  if (b == 0) return 0;
  if constexpr (std::is_signed_v<Int>) {
    if (b == -1) return 0;
  }
  return a % b;
}

// Two's-complement wrapping arithmetic on 32 bits, for code that relies on it.
constexpr std::int32_t WrapAdd32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapSub32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapMul32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// 64-bit to 32-bit with saturation.
constexpr std::int32_t Clamp32(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

}  // namespace platform
