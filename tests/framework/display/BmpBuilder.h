// A small BMP writer for fixtures: pixels are given as values, row by row from the top,
// and packed here independently of the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bmpfixture {

struct Bmp {
  int HeaderSize = 40;  // 12 or 40 (or anything, for bad files)
  std::int32_t Width = 0;
  std::int32_t Height = 0;  // negative: stored top-down
  int BitCount = 8;
  std::uint32_t Compression = 0;
  std::vector<std::uint32_t> Masks;           // written after a 40-byte header when given
  std::vector<std::uint32_t> Palette;         // 0x00RRGGBB entries
  std::vector<std::vector<std::uint32_t>> Rows;  // pixel values, top row first
  std::vector<std::uint8_t> Raw;              // pixel data as is (RLE), instead of Rows
  std::int64_t SizeImage = -1;                // -1: the data's length
  std::uint32_t ClrUsed = 0;
  std::uint32_t OffBits = 0xFFFFFFFF;         // 0xFFFFFFFF: the true offset
  bool FileHeader = true;
};

inline void Put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// One row packed at BitCount bits, padded to 4 bytes.
inline std::vector<std::uint8_t> PackRow(const std::vector<std::uint32_t>& Pixels, int BitCount, int Width) {
  const std::size_t rowBytes = static_cast<std::size_t>(((BitCount * Width + 31) / 32) * 4);
  std::vector<std::uint8_t> row(rowBytes, 0);
  for (int x = 0; x < Width && x < static_cast<int>(Pixels.size()); ++x) {
    const std::uint32_t v = Pixels[static_cast<std::size_t>(x)];
    switch (BitCount) {
      case 1: row[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8)); break;
      case 4: row[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 ? 0 : 4)); break;
      case 8: row[x] = static_cast<std::uint8_t>(v); break;
      default:
        for (int b = 0; b < BitCount / 8; ++b) row[x * (BitCount / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
  }
  return row;
}

inline std::vector<std::uint8_t> Build(const Bmp& B) {
  std::vector<std::uint8_t> pixels = B.Raw;
  if (pixels.empty() && !B.Rows.empty()) {
    const int h = static_cast<int>(B.Rows.size());
    for (int i = 0; i < h; ++i) {
      // Bottom-up files store the bottom row first.
      const int y = B.Height < 0 ? i : h - 1 - i;
      auto row = PackRow(B.Rows[static_cast<std::size_t>(y)], B.BitCount, B.Width);
      pixels.insert(pixels.end(), row.begin(), row.end());
    }
  }
  std::vector<std::uint8_t> info;
  Put32(info, static_cast<std::uint32_t>(B.HeaderSize));
  if (B.HeaderSize == 12) {
    Put16(info, static_cast<std::uint32_t>(B.Width));
    Put16(info, static_cast<std::uint32_t>(B.Height));
    Put16(info, 1);
    Put16(info, static_cast<std::uint32_t>(B.BitCount));
    for (std::uint32_t c : B.Palette) {
      info.push_back(static_cast<std::uint8_t>(c));
      info.push_back(static_cast<std::uint8_t>(c >> 8));
      info.push_back(static_cast<std::uint8_t>(c >> 16));
    }
  } else {
    Put32(info, static_cast<std::uint32_t>(B.Width));
    Put32(info, static_cast<std::uint32_t>(B.Height));
    Put16(info, 1);
    Put16(info, static_cast<std::uint32_t>(B.BitCount));
    Put32(info, B.Compression);
    Put32(info, static_cast<std::uint32_t>(B.SizeImage >= 0 ? B.SizeImage : static_cast<std::int64_t>(pixels.size())));
    Put32(info, 0);  // pixels per metre
    Put32(info, 0);
    Put32(info, B.ClrUsed);
    Put32(info, 0);
    while (static_cast<int>(info.size()) < B.HeaderSize) info.push_back(0);
    for (std::uint32_t m : B.Masks) Put32(info, m);
    for (std::uint32_t c : B.Palette) Put32(info, c & 0xFFFFFF);
  }
  std::vector<std::uint8_t> out;
  if (B.FileHeader) {
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    Put32(out, 0);
    Put32(out, B.OffBits != 0xFFFFFFFF ? B.OffBits : static_cast<std::uint32_t>(14 + info.size()));
  }
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Pixels of a test pattern for a depth: values that use every bit the depth has.
inline std::vector<std::vector<std::uint32_t>> Pattern(int Width, int Height, int BitCount) {
  std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(Height));
  const std::uint64_t mask = BitCount >= 32 ? 0xFFFFFFFFull : ((1ull << BitCount) - 1);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      std::uint64_t v = (static_cast<std::uint64_t>(x) * 2654435761u + static_cast<std::uint64_t>(y) * 40503u + 7) & mask;
      if (BitCount == 16) v &= 0x7FFF;  // 5-5-5 leaves the top bit clear
      if (BitCount == 32) v &= 0xFFFFFF;
      rows[static_cast<std::size_t>(y)].push_back(static_cast<std::uint32_t>(v));
    }
  return rows;
}

inline std::vector<std::uint32_t> Palette(int Count) {
  std::vector<std::uint32_t> p;
  for (int i = 0; i < Count; ++i)
    p.push_back(static_cast<std::uint32_t>(((i * 37) & 255) << 16 | ((i * 91 + 3) & 255) << 8 | ((255 - i) & 255)));
  return p;
}

}  // namespace bmpfixture
