// The one conversion between native pixel values and colours. Every blit, fill, text
// pixel and colour-key match goes through it, so a colour lands on the same pixel value
// whichever path put it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/core/WinTypes.h"

namespace platform {

struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
  friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};
static_assert(sizeof(RGBQUAD) == 4);

constexpr COLORREF RGB(BYTE R, BYTE G, BYTE B) {
  return static_cast<COLORREF>(R) | (static_cast<COLORREF>(G) << 8) | (static_cast<COLORREF>(B) << 16);
}
constexpr BYTE GetRValue(COLORREF C) { return static_cast<BYTE>(C); }
constexpr BYTE GetGValue(COLORREF C) { return static_cast<BYTE>(C >> 8); }
constexpr BYTE GetBValue(COLORREF C) { return static_cast<BYTE>(C >> 16); }

// Native pixel layouts: 1, 4 and 8 bits index a colour table; 16 and 32 bits carry three
// channel masks; 24 bits are blue, green, red bytes.
class TColorConverter {
 public:
  TColorConverter();  // 32 bits, 8-8-8
  TColorConverter(int BitCount, DWORD RedMask, DWORD GreenMask, DWORD BlueMask, const RGBQUAD* Colors = nullptr,
                  int ColorCount = 0);

  int BitCount() const { return FBitCount; }
  bool Indexed() const { return FBitCount <= 8; }
  DWORD RedMask() const { return FMask[0]; }
  DWORD GreenMask() const { return FMask[1]; }
  DWORD BlueMask() const { return FMask[2]; }
  int ColorCount() const { return FColorCount; }
  const RGBQUAD* Colors() const { return FColors; }
  void SetColors(const RGBQUAD* Colors, int Count);

  // A colour ($00BBGGRR) as a native value: masked formats keep the top bits of each
  // channel; indexed formats take the nearest table entry (the first on a tie).
  DWORD FromColorRef(COLORREF Color) const;
  // A native value as a colour: short channels are widened by repeating their bits, so
  // the largest value of a channel becomes 255; an index outside the table is black.
  COLORREF ToColorRef(DWORD Pixel) const;

  // Same layout and, for indexed formats, the same table: pixel values copy unchanged.
  bool SameAs(const TColorConverter& Other) const {
    if (FBitCount != Other.FBitCount) return false;
    if (Indexed()) return SameTable(Other);
    return FMask[0] == Other.FMask[0] && FMask[1] == Other.FMask[1] && FMask[2] == Other.FMask[2];
  }

  // Pixel X of a row in a layout of BitCount bits (1 and 4 bits: most significant first).
  static DWORD GetPixel(const std::uint8_t* Row, int X, int BitCount);
  static void PutPixel(std::uint8_t* Row, int X, int BitCount, DWORD Value);

 private:
  // The colour tables of two indexed converters of one bit count agree.
  bool SameTable(const TColorConverter& Other) const;
  struct TChannel {
    int Shift = 0;
    int Bits = 0;
  };
  int FBitCount = 32;
  DWORD FMask[3] = {0xFF0000, 0xFF00, 0xFF};
  TChannel FChannel[3];
  RGBQUAD FColors[256] = {};
  int FColorCount = 0;
  mutable std::unordered_map<COLORREF, DWORD> FNearest;  // indexed lookups already made
};

}  // namespace platform
