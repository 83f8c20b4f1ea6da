// The span copy against the per-pixel key test: every opaque pixel between the columns
// asked for lands, nothing else in the destination (nor around it) changes, for runs of
// every length the copy treats apart and in every order, at 1 to 4 bytes a pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/ddraw/OpaqueSpans.h"

namespace {

using platform::CopyOpaqueRows;
using platform::NormaliseSpanKey;
using platform::TOpaqueSpans;

constexpr std::uint8_t KeyByte = 0xA5;  // every byte of a key pixel
constexpr std::size_t Guard = 64;

TEST(OpaqueSpansTest, CopiesExactlyTheOpaquePixelsOfRunsOfEveryLength) {
  // Pixel counts on either side of the copy's 16-, 32-, 64- and 128-byte moves at every pixel
  // size, a long run, and single pixels.
  const int Lengths[] = {1,  2,  3,  5,  7,  8,  9,  10, 11, 15,  16,  17, 21,
                         22, 31, 32, 33, 42, 43, 63, 64, 65, 100, 129, 300};
  std::mt19937 rng(2026);
  auto pick = [&](int N) { return static_cast<int>(rng() % static_cast<std::uint32_t>(N)); };
  int copied = 0;
  for (int bpp = 1; bpp <= 4; ++bpp) {
    for (int round = 0; round < 60; ++round) {
      const int width = 1 + pick(400), height = 1 + pick(12);
      const std::ptrdiff_t srcPitch = width * bpp + pick(9);
      // The source: rows of runs of the lengths above between gaps of key pixels.
      std::vector<std::uint8_t> src(static_cast<std::size_t>(srcPitch * height), KeyByte);
      for (int y = 0; y < height; ++y)
        for (int x = pick(3) == 0 ? 0 : 1 + pick(40); x < width; x += 1 + pick(round % 2 ? 3 : 60)) {
          const int end = std::min(width, x + Lengths[pick(std::size(Lengths))]);
          for (; x < end; ++x)
            for (int b = 0; b < bpp; ++b)
              src[static_cast<std::size_t>(y * srcPitch + x * bpp + b)] = static_cast<std::uint8_t>(1 + pick(200));
        }
      TOpaqueSpans spans;
      const std::uint32_t mask = bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1u;
      ASSERT_TRUE(spans.Build(src.data(), srcPitch, width, height, 8 * bpp,
                              NormaliseSpanKey(8 * bpp, mask, 0xA5A5A5A5u & mask)));

      // A window of the source (rows First.., columns From..To-1) copied onto a destination
      // with guard bytes all round.
      const int first = pick(height), rows = 1 + pick(height - first);
      const int from = pick(3) == 0 ? 0 : pick(width), to = pick(3) == 0 ? width : from + 1 + pick(width - from);
      const std::ptrdiff_t destPitch = static_cast<std::ptrdiff_t>(width * bpp + 2 * Guard + pick(17));
      std::vector<std::uint8_t> dest(static_cast<std::size_t>(destPitch * (rows + 2)));
      for (auto& b : dest) b = static_cast<std::uint8_t>(pick(256));
      std::vector<std::uint8_t> want = dest;
      std::uint8_t* const origin = dest.data() + destPitch + Guard;  // where column 0 of row First lands
      for (int r = 0; r < rows; ++r)
        for (int x = from; x < to; ++x) {
          const std::uint8_t* p = src.data() + (first + r) * srcPitch + x * bpp;
          bool key = true;
          for (int b = 0; b < bpp; ++b) key = key && p[b] == KeyByte;
          if (key) continue;
          for (int b = 0; b < bpp; ++b)
            want[static_cast<std::size_t>((origin - dest.data()) + r * destPitch + x * bpp + b)] = p[b];
          ++copied;
        }
      CopyOpaqueRows(spans, first, rows, from, to, origin, destPitch, src.data() + first * srcPitch, srcPitch,
                     static_cast<std::size_t>(bpp));
      ASSERT_EQ(dest, want) << bpp << " bytes a pixel, round " << round << ", rows " << first << "+" << rows
                            << ", columns " << from << ".." << to;
    }
  }
  EXPECT_GT(copied, 20000);
}

}  // namespace
