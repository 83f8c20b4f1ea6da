/*
 * Implements the fill and blit pixel loops behind Blt and BltFast. FillPixels writes one native
 * value into each row according to bit depth. BlitPixels maps each destination pixel of a region
 * back to a source pixel and takes the cheapest path that applies. Span-driven copies are used
 * when the source's opaque spans answer an exact key. Straight row copies or SSE2 keyed merges are
 * used when layouts and widths match. Otherwise a general per-pixel path scales, mirrors and
 * converts through the colour converters. The fill and keyed helpers do their bulk work in 128-bit
 * unaligned stores when SSE2 is compiled in, and finish the tail one pixel at a time.
 */
#include "platform/ddraw/DDrawBlit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

void Fill16(std::uint16_t* D, int N, std::uint16_t V) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi16(static_cast<short>(V));
  // Eight 16-bit pixels per store; the scalar loop below finishes the remaining N % 8, so N = 13
  // makes one store and then 5 single writes.
  for (; i + 8 <= N; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(D + i), v);
#endif
  for (; i < N; ++i) D[i] = V;
}

void Fill32(std::uint32_t* D, int N, std::uint32_t V) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(V));
  for (; i + 4 <= N; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(D + i), v);
#endif
  for (; i < N; ++i) D[i] = V;
}

// Copies the pixels that do not equal Key under Mask.
void Keyed16(std::uint16_t* D, const std::uint16_t* S, int N, std::uint16_t Key, std::uint16_t Mask) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi16(static_cast<short>(Key)), m = _mm_set1_epi16(static_cast<short>(Mask));
  for (; i + 8 <= N; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + i));
    const __m128i hit = _mm_cmpeq_epi16(_mm_and_si128(s, m), k);
    // Per lane, (hit & d) | (~hit & s): pixels whose masked value equals Key keep the destination,
    // all others take the source. Key must already lie within Mask.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + i), _mm_or_si128(_mm_and_si128(hit, d), _mm_andnot_si128(hit, s)));
  }
#endif
  for (; i < N; ++i)
    if ((S[i] & Mask) != Key) D[i] = S[i];
}

void Keyed32(std::uint32_t* D, const std::uint32_t* S, int N, std::uint32_t Key, std::uint32_t Mask) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi32(static_cast<int>(Key)), m = _mm_set1_epi32(static_cast<int>(Mask));
  for (; i + 4 <= N; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + i));
    const __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(s, m), k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + i), _mm_or_si128(_mm_and_si128(hit, d), _mm_andnot_si128(hit, s)));
  }
#endif
  for (; i < N; ++i)
    if ((S[i] & Mask) != Key) D[i] = S[i];
}

}  // namespace

void FillPixels(const TPixelView& View, const TRect& R, DWORD Value) {
  const int n = R.Width();
  for (int y = R.Top; y < R.Bottom; ++y) {
    std::uint8_t* row = View.Row(y);
    switch (View.BitCount) {
      case 8:
        // An 8-bit row takes only the low byte of Value.
        std::memset(row + R.Left, static_cast<int>(Value & 0xFF), static_cast<std::size_t>(n));
        break;
      case 16:
        Fill16(reinterpret_cast<std::uint16_t*>(row) + R.Left, n, static_cast<std::uint16_t>(Value));
        break;
      case 32:
        Fill32(reinterpret_cast<std::uint32_t*>(row) + R.Left, n, Value);
        break;
      default:
        // Other depths (24 bits, or below 8) are written pixel by pixel, since they do not map
        // onto whole 16- or 32-bit words.
        for (int x = R.Left; x < R.Right; ++x) TColorConverter::PutPixel(row, x, View.BitCount, Value);
        break;
    }
  }
}

void BlitPixels(const TBlitTarget& Dest, const TRect& Region, const TRect& DestRect, const TBlitSource& Src,
                const TBlitOp& Op) {
  const std::int64_t sw = Src.Rect.Width(), sh = Src.Rect.Height();
  const std::int64_t dw = DestRect.Width(), dh = DestRect.Height();
  const bool same = Dest.Conv.SameAs(Src.Conv);
  const DWORD mask = KeyMask(Src);
  const DWORD lo = Op.Key.dwColorSpaceLowValue & mask, hi = Op.Key.dwColorSpaceHighValue & mask;
  // When low is not below high, the key is the single value lo. For example, low 0x1F with high 0
  // tests v == 0x1F only.
  const bool exactKey = lo >= hi;
  auto keyed = [&](DWORD v) {
    if (!Op.Keyed) return false;
    v &= mask;
    return exactKey ? v == lo : (v >= lo && v <= hi);
  };
  const int sbits = Src.View.BitCount, dbits = Dest.View.BitCount;
  // Direct means the same layout, the same width and no horizontal mirror, so source columns run
  // one for one. Rows may still scale or mirror.
  const bool direct = same && sw == dw && !Op.MirrorX;
  // The source's spans answer the key test of this blit (their maker's promise).
  const TOpaqueSpans* spans = nullptr;
  // Spans replace the key test only for an exact key at whole-byte pixels of equal depth, and only
  // when they reach the source rectangle's right and bottom edges.
  if (direct && Op.Keyed && exactKey && Src.Spans && sbits >= 8 && sbits == dbits &&
      Src.Spans->Covers(Src.Rect.Right, Src.Rect.Bottom))
    spans = Src.Spans;
  const std::size_t bpp = static_cast<std::size_t>(sbits / 8);

  if (spans && !Op.MirrorY && sh == dh) {
    // Unscaled both ways: row for row, run for run.
    CopySpanRect(*spans, Dest.View, Region.Left, Region.Top, Src.View,
                 static_cast<int>(Src.Rect.Left + (Region.Left - DestRect.Left)),
                 static_cast<int>(Src.Rect.Top + (Region.Top - DestRect.Top)), Region.Width(), Region.Height(), bpp);
    return;
  }

  // Source column of each destination column of the region.
  std::vector<int> columns;
  if (!direct) {
    columns.resize(static_cast<std::size_t>(Region.Width()));
    for (int x = Region.Left; x < Region.Right; ++x) {
      // Nearest source column by integer scaling in 64 bits, so the product cannot overflow. For
      // example, sw = 4, dw = 8 and an offset of 5 give o = 2; when mirrored, the column counts
      // back from Right - 1.
      const std::int64_t o = (static_cast<std::int64_t>(x) - DestRect.Left) * sw / dw;
      columns[static_cast<std::size_t>(x - Region.Left)] =
          static_cast<int>(Op.MirrorX ? Src.Rect.Right - 1 - o : Src.Rect.Left + o);
    }
  }
  const int n = Region.Width();
  for (int y = Region.Top; y < Region.Bottom; ++y) {
    // Rows use the same nearest mapping, so with dh = 2 * sh each source row is drawn twice.
    const std::int64_t oy = (static_cast<std::int64_t>(y) - DestRect.Top) * sh / dh;
    const int sy = static_cast<int>(Op.MirrorY ? Src.Rect.Bottom - 1 - oy : Src.Rect.Top + oy);
    const std::uint8_t* srow = Src.View.Row(sy);
    std::uint8_t* drow = Dest.View.Row(y);
    if (direct) {
      // Because sw == dw here, this reduces to Src.Rect.Left plus the region's offset into
      // DestRect.
      const int sx = static_cast<int>(Src.Rect.Left + (Region.Left - DestRect.Left) * sw / dw);
      if (spans) {
        // The destination pointer is shifted back by sx pixels, so that each run's source x
        // addresses both rows alike.
        CopyOpaqueRows(*spans, sy, 1, sx, sx + n, drow + (static_cast<std::ptrdiff_t>(Region.Left) - sx) * sbits / 8, 0,
                       srow, 0, bpp);
        continue;
      }
      // Pixels narrower than a byte share bytes, so they skip this memcpy and fall to the
      // per-pixel loop.
      if (!Op.Keyed && sbits >= 8) {
        // Never overlapping: a blit within one memory block reads from a copy of its rows.
        std::memcpy(drow + static_cast<std::size_t>(Region.Left) * bpp, srow + static_cast<std::size_t>(sx) * bpp,
                     static_cast<std::size_t>(n) * bpp);
        continue;
      }
      if (Op.Keyed && exactKey && sbits == 16) {
        Keyed16(reinterpret_cast<std::uint16_t*>(drow) + Region.Left, reinterpret_cast<const std::uint16_t*>(srow) + sx,
                n, static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(mask));
        continue;
      }
      if (Op.Keyed && exactKey && sbits == 32) {
        Keyed32(reinterpret_cast<std::uint32_t*>(drow) + Region.Left, reinterpret_cast<const std::uint32_t*>(srow) + sx,
                n, lo, mask);
        continue;
      }
      // This handles ranged keys and depths without a vector path (24 bits, or below 8), one pixel
      // at a time. The layouts are the same, so raw values are copied.
      for (int i = 0; i < n; ++i) {
        const DWORD v = TColorConverter::GetPixel(srow, sx + i, sbits);
        if (!keyed(v)) TColorConverter::PutPixel(drow, Region.Left + i, dbits, v);
      }
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const DWORD v = TColorConverter::GetPixel(srow, columns[static_cast<std::size_t>(i)], sbits);
      if (keyed(v)) continue;
      // When the layouts differ, the value is converted through a COLORREF; when they match, the
      // raw value is written.
      TColorConverter::PutPixel(drow, Region.Left + i, dbits, same ? v : Dest.Conv.FromColorRef(Src.Conv.ToColorRef(v)));
    }
  }
}

}  // namespace platform
