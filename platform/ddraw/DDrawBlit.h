// The pixel loops behind Blt and BltFast: fills, copies, stretches, mirrors and source
// colour keys over raw rows, converting between layouts through the shared converter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/WinTypes.h"
#include "platform/ddraw/DDraw.h"
#include "platform/ddraw/OpaqueSpans.h"
#include "platform/gdi/ColorConverter.h"

namespace platform {

struct TPixelView {
  std::uint8_t* Bits = nullptr;  // row Y0
  std::ptrdiff_t Pitch = 0;
  int BitCount = 0;
  int Y0 = 0;
  std::uint8_t* Row(int Y) const { return Bits + static_cast<std::ptrdiff_t>(Y - Y0) * Pitch; }
};

struct TBlitOp {
  bool Fill = false;
  DWORD FillValue = 0;
  bool MirrorX = false, MirrorY = false;
  bool Keyed = false;
  DDCOLORKEY Key;
};

struct TBlitTarget {
  TPixelView View;
  const TColorConverter& Conv;
};

struct TBlitSource {
  TPixelView View;
  const TColorConverter& Conv;
  TRect Rect;  // the whole source rectangle, mapped onto the whole destination rectangle
  bool Indexed = false;
  // The source's opaque spans, made for the blit's key test (BlitSpanKey), when it has
  // them: a keyed copy within one format and at one width then copies the runs and skips
  // the rest.
  const TOpaqueSpans* Spans = nullptr;
};

// The bits of a source pixel that its key test compares.
[[gnu::always_inline]] inline DWORD KeyMask(const TBlitSource& S) {
  if (S.Indexed) return S.View.BitCount >= 32 ? 0xFFFFFFFFu : ((1u << S.View.BitCount) - 1u);
  return S.Conv.RedMask() | S.Conv.GreenMask() | S.Conv.BlueMask();
}

// The key test of a keyed blit from Source as spans answer it; not Matchable when the blit
// is not keyed or its key is a range rather than one value.
[[gnu::always_inline]] inline TNormalKey BlitSpanKey(const TBlitSource& S, const TBlitOp& Op) {
  const DWORD mask = KeyMask(S);
  const DWORD lo = Op.Key.dwColorSpaceLowValue & mask, hi = Op.Key.dwColorSpaceHighValue & mask;
  if (!Op.Keyed || lo < hi) return TNormalKey{{}, false};
  return NormaliseSpanKey(S.View.BitCount, mask, lo);
}

// The unscaled keyed copy of a Width x Height block from (SX, SY) of Source to (DX, DY) of
// Dest, both in one layout of Bpp bytes a pixel: only the source's opaque pixels, as its
// Spans tell them.
inline void CopySpanRect(const TOpaqueSpans& Spans, const TPixelView& Dest, int DX, int DY, const TPixelView& Source,
                         int SX, int SY, int Width, int Height, std::size_t Bpp) {
  std::uint8_t* d = Dest.Row(DY) + (static_cast<std::ptrdiff_t>(DX) - SX) * static_cast<std::ptrdiff_t>(Bpp);
  CopyOpaqueRows(Spans, SY, Height, SX, SX + Width, d, Dest.Pitch, Source.Row(SY), Source.Pitch, Bpp);
}

// Fills Rect (inside the view) with a native value.
void FillPixels(const TPixelView& View, const TRect& Rect, DWORD Value);
// Draws the part Region of DestRect: each destination pixel takes the source pixel that
// the mapping of DestRect onto Source.Rect gives (nearest, mirrored when asked), skipped
// when it matches the key, converted when the layouts differ.
void BlitPixels(const TBlitTarget& Dest, const TRect& Region, const TRect& DestRect, const TBlitSource& Source,
                const TBlitOp& Op);

}  // namespace platform
