/*
 * Checks the integer helpers at their edges. Round ties to even and Trunc cuts toward zero; both
 * saturate at the int64 limits and give 0 for NaN. Div and Mod cut toward zero and return a value
 * on a zero divisor or INT32_MIN / -1 instead of trapping. Random, driven by the global RandSeed,
 * repeats its sequence for a seed and stays in range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/DelphiMath.h"
#include "platform/core/Random.h"

using namespace platform;

TEST(DelphiMath, RoundTiesToEvenAndSaturates) {
  struct Case {
    double In;
    std::int64_t Round, Trunc;
  } cases[] = {{0.5, 0, 0},   {1.5, 2, 1},   {2.5, 2, 2},   {-0.5, 0, 0},  {-1.5, -2, -1},
               {-2.5, -2, -2}, {2.4999, 2, 2}, {-2.6, -3, -2}, {1e300, INT64_MAX, INT64_MAX},
               {-1e300, INT64_MIN, INT64_MIN}, {NAN, 0, 0}};
  for (auto& c : cases) {
    EXPECT_EQ(Round(c.In), c.Round) << c.In;
    EXPECT_EQ(Trunc(c.In), c.Trunc) << c.In;
  }
  EXPECT_EQ(Round32(3e9), INT32_MAX);
  EXPECT_EQ(Trunc32(-3e9), INT32_MIN);
}

TEST(DelphiMath, DivAndModTowardZeroNeverTrap) {
  EXPECT_EQ(Div(-7, 2), -3);
  EXPECT_EQ(Mod(-7, 2), -1);
  EXPECT_EQ(Div(7, -2), -3);
  EXPECT_EQ(Mod(7, -2), 1);
  EXPECT_EQ(Div(5, 0), 0);
  // INT32_MIN / -1 overflows int32; the test expects the quotient to wrap back to INT32_MIN and
  // the remainder to be 0.
  EXPECT_EQ(Div(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(Mod(INT32_MIN, -1), 0);
  EXPECT_EQ(WrapAdd32(INT32_MAX, 1), INT32_MIN);
}

TEST(Random, SameSeedSameSequenceAndInRange) {
  // RandSeed is global state that each Random call advances, so setting it again replays the same
  // five draws.
  RandSeed = 12345;
  std::int32_t a[5];
  for (auto& v : a) v = Random(100);
  RandSeed = 12345;
  for (auto v : a) EXPECT_EQ(Random(100), v);
  // The generator's first step from seed 0 is the multiplier's constant term.
  RandSeed = 0;
  EXPECT_EQ(Random(1 << 30), 0);  // seed 1 -> (1 * 2^30) >> 32 = 0
  for (int i = 0; i < 1000; ++i) {
    std::int32_t r = Random(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
    double d = Random();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
}
