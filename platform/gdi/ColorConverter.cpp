/*
 * Converts between packed pixel values and COLORREF colours for one pixel layout, and reads or
 * writes single pixels of a row. The constructor derives each channel's shift and width from its
 * mask, then loads the colour table through SetColors. FromColorRef narrows channels into their
 * masks for the 16- to 32-bit layouts; for indexed layouts it searches the table and remembers the
 * answer in FNearest. ToColorRef reverses this by widening channels or reading the table.
 * SetColors empties FNearest, since cached indexes belong to the table they were found in.
 */
#include "platform/gdi/ColorConverter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

namespace {

// Widens an n-bit channel value to 8 bits by repeating its bits (5 bits: v<<3 | v>>2).
unsigned Widen(unsigned v, int n) {
  // Bits are repeated downward: for n = 5 and v = 31 the shifts 3 and -2 give 248 | 7 = 255, and v
  // = 16 gives 128 | 4 = 132. With n = 1, a set bit fills all eight bits. A channel of 8 or more
  // bits keeps its top eight.
  if (n <= 0) return 0;
  if (n >= 8) return (v >> (n - 8)) & 0xFF;
  unsigned out = 0;
  for (int shift = 8 - n; shift > -n; shift -= n) out |= shift >= 0 ? v << shift : v >> -shift;
  return out & 0xFF;
}

// Narrows an 8-bit value to n bits (the top bits; n above 8 repeats the value's bits).
unsigned Narrow(unsigned v8, int n) {
  if (n <= 0) return 0;
  // Keeps the top n bits, so 200 in 5 bits is 25. Above 8 bits the byte is repeated, so 255 in 10
  // bits is 1020 | 3 = 1023, then masked to n bits.
  if (n <= 8) return v8 >> (8 - n);
  unsigned out = 0;
  for (int shift = n - 8; shift > -8; shift -= 8) out |= shift >= 0 ? v8 << shift : v8 >> -shift;
  return out & ((n >= 32 ? 0u : (1u << n)) - 1u);
}

}  // namespace

TColorConverter::TColorConverter() : TColorConverter(32, 0xFF0000, 0xFF00, 0xFF) {}

TColorConverter::TColorConverter(int BitCount, DWORD RedMask, DWORD GreenMask, DWORD BlueMask,
                                 const RGBQUAD* Colors, int ColorCount)
    : FBitCount(BitCount) {
  if (BitCount == 24) {
    RedMask = 0xFF0000;
    GreenMask = 0xFF00;
    BlueMask = 0xFF;
  }
  FMask[0] = RedMask;
  FMask[1] = GreenMask;
  FMask[2] = BlueMask;
  for (int c = 0; c < 3; ++c) {
    DWORD m = FMask[c];
    // A zero mask leaves Shift and Bits at 0, so FromColorRef skips the channel and ToColorRef
    // reads it as 0.
    if (m == 0) continue;
    // A mask of 0x3E0 gives Shift 5 and Bits 5.
    FChannel[c].Shift = std::countr_zero(m);
    // The channel is the run of set bits from the lowest one.
    FChannel[c].Bits = std::countr_one(m >> FChannel[c].Shift);
  }
  SetColors(Colors, ColorCount);
}

void TColorConverter::SetColors(const RGBQUAD* Colors, int Count) {
  // A null table or a negative count leaves the table empty. Counts are capped at the 256 entries
  // of FColors, and entries past the count are zeroed.
  FColorCount = Colors ? std::clamp(Count, 0, 256) : 0;
  std::fill(std::begin(FColors), std::end(FColors), RGBQUAD{});
  if (FColorCount > 0) std::copy_n(Colors, FColorCount, FColors);
  FNearest.clear();
}

DWORD TColorConverter::FromColorRef(COLORREF Color) const {
  const unsigned r = GetRValue(Color), g = GetGValue(Color), b = GetBValue(Color);
  if (!Indexed()) {
    const unsigned v[3] = {r, g, b};
    DWORD out = 0;
    for (int c = 0; c < 3; ++c) {
      if (FChannel[c].Bits == 0) continue;
      out |= (static_cast<DWORD>(Narrow(v[c], FChannel[c].Bits)) << FChannel[c].Shift) & FMask[c];
    }
    return out;
  }
  const COLORREF key = Color & 0xFFFFFF;
  if (auto it = FNearest.find(key); it != FNearest.end()) return it->second;
  // Only indexes a pixel of this bit count can hold are searched: a 1-bit layout with a 256-entry
  // table uses entries 0 and 1.
  const int limit = std::min(FColorCount, 1 << FBitCount);
  DWORD best = 0;
  // -1 means no candidate yet; with an empty table the answer stays index 0.
  long bestDistance = -1;
  for (int i = 0; i < limit; ++i) {
    const long dr = static_cast<long>(FColors[i].rgbRed) - static_cast<long>(r);
    const long dg = static_cast<long>(FColors[i].rgbGreen) - static_cast<long>(g);
    const long db = static_cast<long>(FColors[i].rgbBlue) - static_cast<long>(b);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<DWORD>(i);
      if (d == 0) break;
    }
  }
  if (FNearest.size() > 65536) FNearest.clear();
  FNearest.emplace(key, best);
  return best;
}

COLORREF TColorConverter::ToColorRef(DWORD Pixel) const {
  if (Indexed()) {
    if (Pixel >= static_cast<DWORD>(FColorCount)) return 0;
    const RGBQUAD& q = FColors[Pixel];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  unsigned v[3];
  for (int c = 0; c < 3; ++c) {
    // With a 0x7C00 red mask, pixel 0x7FFF gives raw 31, which widens to 255.
    const unsigned raw = (Pixel & FMask[c]) >> FChannel[c].Shift;
    v[c] = Widen(raw, FChannel[c].Bits);
  }
  return RGB(static_cast<BYTE>(v[0]), static_cast<BYTE>(v[1]), static_cast<BYTE>(v[2]));
}

bool TColorConverter::SameTable(const TColorConverter& Other) const {
  // Each index a pixel can hold is checked: the entry must be in both tables or in neither, and
  // equal where present.
  const int n = 1 << FBitCount;
  for (int i = 0; i < n; ++i) {
    const bool a = i < FColorCount, b = i < Other.FColorCount;
    if (a != b) return false;
    if (a && !(FColors[i] == Other.FColors[i])) return false;
  }
  return true;
}

DWORD TColorConverter::GetPixel(const std::uint8_t* Row, int X, int BitCount) {
  switch (BitCount) {
    case 1:
      // Bit 7 of a byte is its first pixel: X = 10 reads byte 1 shifted right by 5.
      return (Row[X >> 3] >> (7 - (X & 7))) & 1u;
    case 4:
      return (X & 1) ? (Row[X >> 1] & 0x0Fu) : (Row[X >> 1] >> 4);
    case 8:
      return Row[X];
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, Row + 2 * static_cast<std::ptrdiff_t>(X), 2);
      return v;
    }
    case 24: {
      const std::uint8_t* p = Row + 3 * static_cast<std::ptrdiff_t>(X);
      // The bytes blue, green, red become 0x00RRGGBB, matching the fixed 24-bit masks.
      return p[0] | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16);
    }
    case 32: {
      DWORD v;
      std::memcpy(&v, Row + 4 * static_cast<std::ptrdiff_t>(X), 4);
      return v;
    }
    default:
      // Other bit counts read as 0, and PutPixel leaves the row unchanged for them.
      return 0;
  }
}

void TColorConverter::PutPixel(std::uint8_t* Row, int X, int BitCount, DWORD Value) {
  switch (BitCount) {
    case 1: {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (X & 7));
      if (Value & 1) {
        Row[X >> 3] |= bit;
      } else {
        Row[X >> 3] &= static_cast<std::uint8_t>(~bit);
      }
      break;
    }
    case 4: {
      std::uint8_t& b = Row[X >> 1];
      if (X & 1) {
        b = static_cast<std::uint8_t>((b & 0xF0) | (Value & 0x0F));
      } else {
        b = static_cast<std::uint8_t>((b & 0x0F) | ((Value & 0x0F) << 4));
      }
      break;
    }
    case 8:
      Row[X] = static_cast<std::uint8_t>(Value);
      break;
    case 16: {
      const std::uint16_t v = static_cast<std::uint16_t>(Value);
      std::memcpy(Row + 2 * static_cast<std::ptrdiff_t>(X), &v, 2);
      break;
    }
    case 24: {
      std::uint8_t* p = Row + 3 * static_cast<std::ptrdiff_t>(X);
      p[0] = static_cast<std::uint8_t>(Value);
      p[1] = static_cast<std::uint8_t>(Value >> 8);
      p[2] = static_cast<std::uint8_t>(Value >> 16);
      break;
    }
    case 32:
      std::memcpy(Row + 4 * static_cast<std::ptrdiff_t>(X), &Value, 4);
      break;
    default:
      break;
  }
}

}  // namespace platform
