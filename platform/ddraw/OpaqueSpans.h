// The opaque spans of a colour-keyed picture: for every row, the runs of pixels that do not
// match the key. A keyed blit or blended draw walks these runs and never looks at the
// transparent pixels between them. Surfaces keep them beside their pixel memory and make
// them again when the memory or the key may have changed; the renderer reads them through
// the surface descriptions it is given. Header-only, so the renderer needs no link to the
// display device for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace platform {

// The key test a set of spans answers: a pixel is transparent when (pixel & Mask) == Key.
// Mask holds only bits of the pixel; a key with bits outside it never matches.
struct TSpanKey {
  std::uint32_t Mask = 0;
  std::uint32_t Key = 0;
  friend bool operator==(const TSpanKey&, const TSpanKey&) = default;
};

// The test of a pixel of BitCount bits against Key under Mask, with the bits the pixel does
// not have taken out of the mask; a key that needs such bits can never match, which
// Matchable tells.
struct TNormalKey {
  TSpanKey Key;
  bool Matchable = true;
};
inline TNormalKey NormaliseSpanKey(int BitCount, std::uint32_t Mask, std::uint32_t Key) {
  const std::uint32_t bits = BitCount >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << BitCount) - 1u;
  TNormalKey n;
  n.Key.Mask = Mask & bits;
  n.Key.Key = Key;
  n.Matchable = (Key & ~n.Key.Mask) == 0;
  if (!n.Matchable) n.Key.Key = 0;
  return n;
}

struct TOpaqueRun {
  std::uint16_t Left = 0, Right = 0;  // pixels Left .. Right - 1 of the row
};

class TOpaqueSpans {
 public:
  // The widest picture spans are made for (the device's surface limit).
  static constexpr int MaxWidth = 16384;

  // Only 8, 16, 24 and 32 bits a pixel; false (and no spans) for any other picture.
  static bool Supports(int BitCount, int Width) {
    return (BitCount == 8 || BitCount == 16 || BitCount == 24 || BitCount == 32) && Width > 0 &&
           Width <= MaxWidth;
  }

  // Makes the spans of Width x Height pixels (rows Pitch bytes apart) for Key; a key that
  // cannot match makes every row one run.
  bool Build(const std::uint8_t* Bits, std::ptrdiff_t Pitch, int Width, int Height, int BitCount,
             const TNormalKey& Key) {
    Clear();
    if (!Supports(BitCount, Width) || Height <= 0 || !Bits) return false;
    FKey = Key.Key;
    FWidth = Width;
    FHeight = Height;
    FRowStart.resize(static_cast<std::size_t>(Height) + 1);
    for (int y = 0; y < Height; ++y) {
      FRowStart[static_cast<std::size_t>(y)] = static_cast<std::uint32_t>(FRuns.size());
      const std::uint8_t* row = Bits + static_cast<std::ptrdiff_t>(y) * Pitch;
      if (!Key.Matchable) {
        FRuns.push_back(TOpaqueRun{0, static_cast<std::uint16_t>(Width)});
        continue;
      }
      switch (BitCount) {
        case 8: ScanRow(row, Width, [](const std::uint8_t* p, int x) { return std::uint32_t{p[x]}; }); break;
        case 16:
          ScanRow(row, Width, [](const std::uint8_t* p, int x) {
            std::uint16_t v;
            std::memcpy(&v, p + 2 * x, 2);
            return std::uint32_t{v};
          });
          break;
        case 24:
          ScanRow(row, Width, [](const std::uint8_t* p, int x) {
            const std::uint8_t* q = p + 3 * x;
            return std::uint32_t{q[0]} | std::uint32_t{q[1]} << 8 | std::uint32_t{q[2]} << 16;
          });
          break;
        default:
          ScanRow(row, Width, [](const std::uint8_t* p, int x) {
            std::uint32_t v;
            std::memcpy(&v, p + 4 * x, 4);
            return v;
          });
          break;
      }
    }
    FRowStart[static_cast<std::size_t>(Height)] = static_cast<std::uint32_t>(FRuns.size());
    FValid = true;
    return true;
  }

  void Clear() {
    FValid = false;
    FRuns.clear();
    FRowStart.clear();
    FWidth = FHeight = 0;
  }

  bool Valid() const { return FValid; }
  // Spans made for this key test of a picture of this size.
  bool Answers(const TSpanKey& Key, int Width, int Height) const {
    return FValid && FKey == Key && FWidth == Width && FHeight == Height;
  }
  // Spans that reach at least Right columns and Bottom rows.
  bool Covers(std::int64_t Right, std::int64_t Bottom) const { return FValid && Right <= FWidth && Bottom <= FHeight; }
  // ... made for this key test.
  bool Serves(const TSpanKey& Key, std::int64_t Right, std::int64_t Bottom) const {
    return Covers(Right, Bottom) && FKey == Key;
  }
  const TSpanKey& Key() const { return FKey; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  std::size_t RunCount() const { return FRuns.size(); }

  // Row Y's runs are Runs()[RowStarts()[Y]] up to Runs()[RowStarts()[Y + 1]], left to right.
  const std::uint32_t* RowStarts() const { return FRowStart.data(); }
  const TOpaqueRun* Runs() const { return FRuns.data(); }
  // The runs of row Y, left to right.
  const TOpaqueRun* RowBegin(int Y) const { return FRuns.data() + FRowStart[static_cast<std::size_t>(Y)]; }
  const TOpaqueRun* RowEnd(int Y) const { return FRuns.data() + FRowStart[static_cast<std::size_t>(Y) + 1]; }

  // Calls Fn(Left, Right) for every run of row Y cut to the columns From .. To - 1.
  template <class Fn>
  void ForEachRun(int Y, int From, int To, Fn&& F) const {
    for (const TOpaqueRun* r = RowBegin(Y), *e = RowEnd(Y); r != e; ++r) {
      if (r->Right <= From) continue;
      if (r->Left >= To) break;
      F(r->Left < From ? From : int{r->Left}, r->Right > To ? To : int{r->Right});
    }
  }

 private:
  template <class Read>
  void ScanRow(const std::uint8_t* Row, int Width, Read R) {
    const std::uint32_t mask = FKey.Mask, key = FKey.Key;
    int x = 0;
    while (x < Width) {
      while (x < Width && (R(Row, x) & mask) == key) ++x;
      if (x == Width) break;
      const int left = x;
      while (x < Width && (R(Row, x) & mask) != key) ++x;
      FRuns.push_back(TOpaqueRun{static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(x)});
    }
  }

  bool FValid = false;
  TSpanKey FKey;
  int FWidth = 0, FHeight = 0;
  std::vector<std::uint32_t> FRowStart;
  std::vector<TOpaqueRun> FRuns;
};

// Copies Bytes bytes (a run of whole pixels, never overlapping) in a few wide moves, the
// last ones overlapping those before. Runs are short: a loop or a call into the library's
// copy would cost more than the moves themselves.
inline void CopySpanBytes(std::uint8_t* D, const std::uint8_t* S, std::size_t Bytes) {
#if defined(__SSE2__)
  using V = __m128i;
  auto load = [](const std::uint8_t* P) { return _mm_loadu_si128(reinterpret_cast<const V*>(P)); };
  auto store = [](std::uint8_t* P, V X) { _mm_storeu_si128(reinterpret_cast<V*>(P), X); };
  if (Bytes > 64) {
    const V last = load(S + Bytes - 16);
    std::uint8_t* const lastD = D + Bytes - 16;
    for (const std::uint8_t* const end = S + Bytes - 16; S < end; S += 16, D += 16) store(D, load(S));
    store(lastD, last);
    return;
  }
  if (Bytes > 32) {
    const V a = load(S), b = load(S + 16), c = load(S + Bytes - 32), d = load(S + Bytes - 16);
    store(D, a);
    store(D + 16, b);
    store(D + Bytes - 32, c);
    store(D + Bytes - 16, d);
    return;
  }
  if (Bytes >= 16) {
    const V a = load(S), b = load(S + Bytes - 16);
    store(D, a);
    store(D + Bytes - 16, b);
    return;
  }
#else
  if (Bytes >= 16) {
    std::memcpy(D, S, Bytes);
    return;
  }
#endif
  if (Bytes >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, S, 8);
    std::memcpy(&b, S + Bytes - 8, 8);
    std::memcpy(D, &a, 8);
    std::memcpy(D + Bytes - 8, &b, 8);
  } else if (Bytes >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, S, 4);
    std::memcpy(&b, S + Bytes - 4, 4);
    std::memcpy(D, &a, 4);
    std::memcpy(D + Bytes - 4, &b, 4);
  } else if (Bytes >= 2) {
    std::uint16_t a, b;
    std::memcpy(&a, S, 2);
    std::memcpy(&b, S + Bytes - 2, 2);
    std::memcpy(D, &a, 2);
    std::memcpy(D + Bytes - 2, &b, 2);
  } else if (Bytes == 1) {
    *D = *S;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORB_SPANS_WIDE 1
// The same in 32-byte moves, for processors that have them.
__attribute__((target("avx2"))) inline void CopySpanBytesWide(std::uint8_t* D, const std::uint8_t* S,
                                                              std::size_t Bytes) {
  using V = __m256i;
  if (Bytes > 128) {
    const V last = _mm256_loadu_si256(reinterpret_cast<const V*>(S + Bytes - 32));
    std::uint8_t* const lastD = D + Bytes - 32;
    for (const std::uint8_t* const end = S + Bytes - 32; S < end; S += 32, D += 32)
      _mm256_storeu_si256(reinterpret_cast<V*>(D), _mm256_loadu_si256(reinterpret_cast<const V*>(S)));
    _mm256_storeu_si256(reinterpret_cast<V*>(lastD), last);
  } else if (Bytes > 64) {
    const V a = _mm256_loadu_si256(reinterpret_cast<const V*>(S));
    const V b = _mm256_loadu_si256(reinterpret_cast<const V*>(S + 32));
    const V c = _mm256_loadu_si256(reinterpret_cast<const V*>(S + Bytes - 64));
    const V d = _mm256_loadu_si256(reinterpret_cast<const V*>(S + Bytes - 32));
    _mm256_storeu_si256(reinterpret_cast<V*>(D), a);
    _mm256_storeu_si256(reinterpret_cast<V*>(D + 32), b);
    _mm256_storeu_si256(reinterpret_cast<V*>(D + Bytes - 64), c);
    _mm256_storeu_si256(reinterpret_cast<V*>(D + Bytes - 32), d);
  } else if (Bytes >= 32) {
    const V a = _mm256_loadu_si256(reinterpret_cast<const V*>(S));
    const V b = _mm256_loadu_si256(reinterpret_cast<const V*>(S + Bytes - 32));
    _mm256_storeu_si256(reinterpret_cast<V*>(D), a);
    _mm256_storeu_si256(reinterpret_cast<V*>(D + Bytes - 32), b);
  } else {
    CopySpanBytes(D, S, Bytes);
  }
}

#else
#define ORB_SPANS_WIDE 0
#endif

namespace spans_detail {

#define ORB_SPANS_COPY_ROWS(Copy)                                                                  \
  for (int i = 0; i < Rows; ++i, DestOrigin += DestPitch, SrcRow += SrcPitch) {                    \
    for (const TOpaqueRun *r = Runs + Starts[i], *e = Runs + Starts[i + 1]; r != e; ++r) {         \
      const int right = r->Right < To ? r->Right : To;                                             \
      const int left = r->Left > From ? r->Left : From;                                            \
      if (left < right)                                                                            \
        Copy(DestOrigin + static_cast<std::size_t>(left) * Bpp,                                    \
             SrcRow + static_cast<std::size_t>(left) * Bpp, static_cast<std::size_t>(right - left) * Bpp); \
    }                                                                                              \
  }

template <std::size_t Bpp>
void CopyRows(const std::uint32_t* Starts, const TOpaqueRun* Runs, int Rows, int From, int To,
              std::uint8_t* DestOrigin, std::ptrdiff_t DestPitch, const std::uint8_t* SrcRow,
              std::ptrdiff_t SrcPitch) {
  ORB_SPANS_COPY_ROWS(CopySpanBytes)
}

#if ORB_SPANS_WIDE
template <std::size_t Bpp>
__attribute__((target("avx2"))) void CopyRowsWide(const std::uint32_t* Starts, const TOpaqueRun* Runs, int Rows,
                                                  int From, int To, std::uint8_t* DestOrigin,
                                                  std::ptrdiff_t DestPitch, const std::uint8_t* SrcRow,
                                                  std::ptrdiff_t SrcPitch) {
  ORB_SPANS_COPY_ROWS(CopySpanBytesWide)
}

// With 64-byte moves, runs of 32 to 128 bytes are copied one behind the other: a run is
// loaded, then the run before it is stored. The loads of the next row then never wait
// behind the stores of the last one, which is most of a keyed copy's time otherwise. Other
// runs are copied at once, in 32-byte moves.
template <std::size_t Bpp>
__attribute__((target("avx2,avx512f"))) void CopyRowsWidest(const std::uint32_t* Starts, const TOpaqueRun* Runs,
                                                            int Rows, int From, int To, std::uint8_t* DestOrigin,
                                                            std::ptrdiff_t DestPitch, const std::uint8_t* SrcRow,
                                                            std::ptrdiff_t SrcPitch) {
  // The run loaded and not yet stored: heldBytes bytes for held, its first and last 64 bytes
  // in a and b, or, up to 64 bytes, its first and last 32 in c and d.
  __m512i a = _mm512_setzero_si512(), b = a;
  __m256i c = _mm256_setzero_si256(), d = c;
  std::uint8_t* held = nullptr;
  std::size_t heldBytes = 0;
  auto storeHeld = [&]() __attribute__((always_inline, target("avx2,avx512f"))) {
    if (!held) return;
    if (heldBytes > 64) {
      _mm512_storeu_si512(held, a);
      _mm512_storeu_si512(held + heldBytes - 64, b);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(held), c);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(held + heldBytes - 32), d);
    }
    held = nullptr;
  };
  for (int i = 0; i < Rows; ++i, DestOrigin += DestPitch, SrcRow += SrcPitch) {
    for (const TOpaqueRun *r = Runs + Starts[i], *e = Runs + Starts[i + 1]; r != e; ++r) {
      const int right = r->Right < To ? r->Right : To;
      const int left = r->Left > From ? r->Left : From;
      if (left >= right) continue;
      std::uint8_t* const to = DestOrigin + static_cast<std::size_t>(left) * Bpp;
      const std::uint8_t* const s = SrcRow + static_cast<std::size_t>(left) * Bpp;
      const std::size_t bytes = static_cast<std::size_t>(right - left) * Bpp;
      if (bytes < 32 || bytes > 128) {
        storeHeld();
        CopySpanBytesWide(to, s, bytes);
        continue;
      }
      if (bytes > 64) {
        const __m512i na = _mm512_loadu_si512(s), nb = _mm512_loadu_si512(s + bytes - 64);
        storeHeld();
        a = na;
        b = nb;
      } else {
        const __m256i nc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i nd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + bytes - 32));
        storeHeld();
        c = nc;
        d = nd;
      }
      held = to;
      heldBytes = bytes;
    }
  }
  storeHeld();
}
#endif

#undef ORB_SPANS_COPY_ROWS

// The copy for Bpp-byte pixels with the widest moves this processor has.
using TCopyRows = void (*)(const std::uint32_t*, const TOpaqueRun*, int, int, int, std::uint8_t*, std::ptrdiff_t,
                           const std::uint8_t*, std::ptrdiff_t);
template <std::size_t Bpp>
TCopyRows BestCopyRows() {
#if ORB_SPANS_WIDE
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")) return CopyRowsWidest<Bpp>;
  if (__builtin_cpu_supports("avx2")) return CopyRowsWide<Bpp>;
#endif
  return CopyRows<Bpp>;
}

// Chosen once: the copies for 1 to 4 bytes a pixel.
inline const TCopyRows* CopyRowsFor() {
  static const TCopyRows table[4] = {BestCopyRows<1>(), BestCopyRows<2>(), BestCopyRows<3>(), BestCopyRows<4>()};
  return table;
}

}  // namespace spans_detail

// Copies the opaque pixels of Rows rows of a picture from row Y on, between its columns From
// and To - 1, as Bpp-byte pixels (1 to 4): SrcRow is the first pixel of row Y, DestOrigin
// where that pixel lands; the rows are SrcPitch and DestPitch bytes apart. Source and
// destination are apart: the rows may be read and written in any order.
inline void CopyOpaqueRows(const TOpaqueSpans& Spans, int Y, int Rows, int From, int To, std::uint8_t* DestOrigin,
                           std::ptrdiff_t DestPitch, const std::uint8_t* SrcRow, std::ptrdiff_t SrcPitch,
                           std::size_t Bpp) {
  spans_detail::CopyRowsFor()[Bpp >= 1 && Bpp <= 4 ? Bpp - 1 : 3](Spans.RowStarts() + Y, Spans.Runs(), Rows, From, To,
                                                                  DestOrigin, DestPitch, SrcRow, SrcPitch);
}

}  // namespace platform
