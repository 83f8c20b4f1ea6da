/*
 * Draws in software in place of the system's GDI. Handles are pointers to heap objects recorded in
 * a live set, and each call looks its handle up there first, so unknown or deleted handles are
 * rejected. A context holds a state (bitmap, brush, pen, font, palette, colours, origins, clip)
 * whose objects are reference counted. SelectObject, SaveDC and RestoreDC retain and release these
 * objects; DeleteObject on a selected object only marks it, and its last release frees it. Drawing
 * maps coordinates through DevX and DevY, clips to the bitmap and clip rectangle, turns colours
 * into pixel values through the bitmap's converter, and writes rows directly. All blits share
 * Blit.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

#include "platform/gdi/GdiInternal.h"

namespace platform {

using namespace gdi_detail;

namespace {

// Largest DIB width or height ReadLayout accepts; at 32 bits, 16384 rows of 65536 bytes come to 1
// GiB.
constexpr int MaxDimension = 16384;

// Every handle given out by Register. Lookup accepts only members, and deleting a handle erases it
// before the object is freed or marked. A function-local static exists from first use, whatever
// the order of static initialisation.
std::unordered_set<TObject*>& Live() {
  static std::unordered_set<TObject*> live;
  return live;
}

template <class T>
T* Register(std::unique_ptr<T> Obj) {
  // Ownership leaves the unique_ptr here. The object is freed only by DeleteObject, DeleteDC or
  // Release.
  T* p = Obj.release();
  Live().insert(p);
  return p;
}

TObject* Lookup(const void* Handle) {
  // Only the pointer value is used for the membership test; the object is not touched unless it is
  // in the set.
  auto* p = static_cast<TObject*>(const_cast<void*>(Handle));
  return Live().count(p) ? p : nullptr;
}

void Retain(TObject* Obj) {
  if (Obj) ++Obj->Refs;
}

// Refs counts the states (current and saved) that hold the object. An object whose count reaches
// zero stays alive until its handle is deleted, and one deleted while held is freed by its last
// Release. Stock objects are never marked Deleted, because DeleteObject refuses them.
void Release(TObject* Obj) {
  if (!Obj) return;
  if (--Obj->Refs <= 0 && Obj->Deleted) delete Obj;
}

// Each saved copy of a state holds its own references, so every copy must be released once, either
// by RestoreDC or by DeleteDC.
void RetainState(const TDCState& S) {
  Retain(S.Bitmap);
  Retain(S.Brush);
  Retain(S.Pen);
  Retain(S.Font);
  Retain(S.Palette);
}

void ReleaseState(const TDCState& S) {
  Release(S.Bitmap);
  Release(S.Brush);
  Release(S.Pen);
  Release(S.Font);
  Release(S.Palette);
}

// Stock objects live for the whole process.
template <class T>
T* MakeStock(std::unique_ptr<T> Obj) {
  Obj->Stock = true;
  return Register(std::move(Obj));
}

TObject* Stock(int Index) {
  // Stock objects are made on first request and kept by index. Indexes outside the switch return
  // null and cache nothing.
  static TObject* objects[DEFAULT_GUI_FONT + 1] = {};
  if (Index < 0 || Index > DEFAULT_GUI_FONT) return nullptr;
  if (objects[Index]) return objects[Index];
  auto brush = [](COLORREF c, bool null) {
    auto b = std::make_unique<TBrushObj>();
    b->Color = c;
    b->Null = null;
    return MakeStock(std::move(b));
  };
  auto pen = [](COLORREF c, int style) {
    auto p = std::make_unique<TPenObj>();
    p->Color = c;
    p->Style = style;
    return MakeStock(std::move(p));
  };
  TObject* o = nullptr;
  switch (Index) {
    case WHITE_BRUSH: o = brush(RGB(255, 255, 255), false); break;
    case LTGRAY_BRUSH: o = brush(RGB(192, 192, 192), false); break;
    case GRAY_BRUSH: o = brush(RGB(128, 128, 128), false); break;
    case DKGRAY_BRUSH: o = brush(RGB(64, 64, 64), false); break;
    case BLACK_BRUSH: o = brush(RGB(0, 0, 0), false); break;
    case NULL_BRUSH: o = brush(0, true); break;
    case WHITE_PEN: o = pen(RGB(255, 255, 255), PS_SOLID); break;
    case BLACK_PEN: o = pen(RGB(0, 0, 0), PS_SOLID); break;
    case NULL_PEN: o = pen(0, PS_NULL); break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
      auto f = std::make_unique<TFontObj>();
      // SYSTEM_FONT and DEFAULT_GUI_FONT are two separate objects with the same description.
      f->Log.lfHeight = -11;
      f->Log.lfWeight = FW_NORMAL;
      o = MakeStock(std::move(f));
      break;
    }
    default: return nullptr;
  }
  objects[Index] = o;
  return o;
}

// A fresh memory context's bitmap: 1 x 1, monochrome.
TBitmapObj* NewDefaultBitmap() {
  // Index 0 is black and index 1 is white.
  static const RGBQUAD mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  auto b = std::make_unique<TBitmapObj>();
  b->Width = 1;
  b->Height = 1;
  b->BitCount = 1;
  b->Own.assign(4, 0);
  b->TopRow = b->Own.data();
  b->Pitch = 4;
  b->Conv = TColorConverter(1, 0, 0, 0, mono, 2);
  return Register(std::move(b));
}

// Rows are padded to whole 32-bit words: width 10 at 24 bits is 240 bits, so (240 + 31) / 32 = 8
// words, or 32 bytes.
std::int64_t RowBytesOf(std::int64_t Width, int BitCount) { return ((Width * BitCount + 31) / 32) * 4; }

bool ValidBitCount(int Bits) { return Bits == 1 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 24 || Bits == 32; }

// The layout described by a BITMAPINFO: bit count, masks and colour table.
struct TDibLayout {
  int Width = 0;
  int Height = 0;  // absolute
  bool TopDown = false;
  int BitCount = 0;
  DWORD Compression = 0;
  std::int64_t RowBytes = 0;
  TColorConverter Conv;
};

bool ReadLayout(const BITMAPINFO* Info, TDibLayout& L) {
  if (!Info) return false;
  const BITMAPINFOHEADER& h = Info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return false;
  // The minimum LONG is refused because negating it for a top-down height would overflow.
  if (!ValidBitCount(h.biBitCount) || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == std::numeric_limits<LONG>::min())
    return false;
  L.Width = h.biWidth;
  L.TopDown = h.biHeight < 0;
  L.Height = L.TopDown ? -h.biHeight : h.biHeight;
  if (L.Width > MaxDimension || L.Height > MaxDimension) return false;
  L.BitCount = h.biBitCount;
  L.Compression = h.biCompression;
  L.RowBytes = RowBytesOf(L.Width, L.BitCount);
  // The masks or the colour table follow the header, whose size the header itself gives.
  const auto* after = reinterpret_cast<const std::uint8_t*>(Info) + h.biSize;
  DWORD masks[3] = {0, 0, 0};
  if (L.Compression == BI_BITFIELDS) {
    std::memcpy(masks, after, sizeof masks);
    // With the 40-byte header the masks sit between the header and the table.
    if (h.biSize == sizeof(BITMAPINFOHEADER)) after += sizeof masks;
  } else if (L.BitCount == 16) {
    // Without BI_BITFIELDS, 16-bit pixels have three 5-bit channels and 32-bit pixels have three
    // 8-bit channels.
    masks[0] = 0x7C00;
    masks[1] = 0x3E0;
    masks[2] = 0x1F;
  } else if (L.BitCount == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (L.Compression > BI_BITFIELDS) return false;
  if (L.Compression == BI_RLE8 && L.BitCount != 8) return false;
  if (L.Compression == BI_RLE4 && L.BitCount != 4) return false;
  if (L.Compression == BI_BITFIELDS && L.BitCount != 16 && L.BitCount != 32) return false;
  int colors = 0;
  if (L.BitCount <= 8) {
    // A biClrUsed of 0 means a full table; otherwise it is capped at 2^bits, so 300 at 8 bits
    // gives 256.
    colors = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 1u << L.BitCount)) : 1 << L.BitCount;
  }
  // The converter copies the table into its own storage, so the layout does not point into Info
  // afterwards. Layouts above 8 bits read no table.
  L.Conv = TColorConverter(L.BitCount, masks[0], masks[1], masks[2], reinterpret_cast<const RGBQUAD*>(after), colors);
  return true;
}

// What a blit reads: rows of a bitmap or of DIB data.
struct TSource {
  // Row y starts at TopRow + Pitch * y. Pitch is negative when the rows are stored bottom-up.
  const std::uint8_t* TopRow = nullptr;
  std::ptrdiff_t Pitch = 0;
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  const TColorConverter* Conv = nullptr;
};

// 32 is a separate case because shifting 1u by 32 is undefined.
DWORD BitMask(int Bits) { return Bits >= 32 ? 0xFFFFFFFFu : ((1u << Bits) - 1u); }

// A ternary raster operation on pixel values: bit i of the operation's index byte is the
// result for pattern, source and destination bits (P << 2 | S << 1 | D) = i.
DWORD Rop3(DWORD Rop, DWORD P, DWORD S, DWORD D) {
  // Each fast path equals what the general loop gives for that code.
  const unsigned code = (Rop >> 16) & 0xFF;
  switch (code) {
    case 0xCC: return S;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xEE: return S | D;
    case 0x88: return S & D;
    case 0x66: return S ^ D;
    case 0xF0: return P;
    case 0x55: return ~D;
    case 0x33: return ~S;
    default: break;
  }
  // One minterm is ORed in per set bit of the code. For 0xCC, bits 2, 3, 6 and 7 all have the S
  // bit, so their terms sum to S.
  DWORD r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
  }
  return r;
}

bool RopUsesSource(DWORD Rop) {
  const unsigned c = (Rop >> 16) & 0xFF;
  // Bits 2, 3, 6 and 7 of the code are the results with S = 1; shifted down, they are compared
  // with the S = 0 results for the same P and D. For 0xF0 both halves give 0x30, so no source is
  // read; for 0xCC they give 0x33 against 0.
  return ((c >> 2) & 0x33) != (c & 0x33);
}

// The whole blit: Dest rectangle (device coordinates, signed sizes) from the source
// rectangle (signed sizes), nearest neighbour, clipped to Clip and to the source.
void Blit(TBitmapObj& Dst, const RECT& Clip, int X, int Y, int W, int H, const TSource& Src, int SX, int SY, int SW,
          int SH, DWORD Rop, DWORD Pattern) {
  if (W == 0 || H == 0 || SW == 0 || SH == 0) return;
  bool mirrorX = false, mirrorY = false;
  // A negative size moves the origin to the rectangle's other corner and flips it; a negative size
  // on both sides cancels. For example, X = 50 with W = -10 becomes X = 40, W = 10, mirrored.
  if (W < 0) {
    X += W;
    W = -W;
    mirrorX = !mirrorX;
  }
  if (SW < 0) {
    SX += SW;
    SW = -SW;
    mirrorX = !mirrorX;
  }
  if (H < 0) {
    Y += H;
    H = -H;
    mirrorY = !mirrorY;
  }
  if (SH < 0) {
    SY += SH;
    SH = -SH;
    mirrorY = !mirrorY;
  }
  // The right and bottom edges are summed in 64 bits and capped, so X + W cannot overflow.
  const RECT area = Intersect(Clip, RECT{X, Y, static_cast<LONG>(std::min<std::int64_t>(std::int64_t{X} + W, INT32_MAX)),
                                         static_cast<LONG>(std::min<std::int64_t>(std::int64_t{Y} + H, INT32_MAX))});
  if (IsEmpty(area)) return;
  const bool useSource = RopUsesSource(Rop);
  const DWORD mask = BitMask(Dst.BitCount);
  // With the same layout, pixel values are copied without any colour conversion.
  const bool same = Src.Conv && Src.Conv->SameAs(Dst.Conv);
  // Indexed sources map each index once.
  DWORD table[256];
  const bool indexed = useSource && Src.BitCount <= 8 && !same;
  if (indexed) {
    // Each of the 256 possible source indexes is converted once. An index outside the source table
    // maps from black.
    for (int i = 0; i < 256; ++i) table[i] = Dst.Conv.FromColorRef(Src.Conv->ToColorRef(static_cast<DWORD>(i)));
  }
  // A one-entry cache, so a run of equal pixels is converted only once.
  DWORD lastIn = 0, lastOut = 0;
  bool haveLast = false;
  auto convert = [&](DWORD s) -> DWORD {
    if (same) return s;
    if (indexed) return table[s & 0xFF];
    if (haveLast && s == lastIn) return lastOut;
    lastIn = s;
    lastOut = Dst.Conv.FromColorRef(Src.Conv->ToColorRef(s));
    haveLast = true;
    return lastOut;
  };
  const bool unscaledCopy = useSource && Rop == SRCCOPY && W == SW && H == SH && !mirrorX && !mirrorY;
  // Whole-row copies need at least 8 bits per pixel, so that each row starts on a byte boundary.
  const bool copyRows = unscaledCopy && same && Dst.BitCount >= 8;
  // 24-bit pictures onto masked 16- and 32-bit surfaces (every picture cut at a restore):
  // masked formats place each channel on its own, so three tables of the channels'
  // contributions give exactly what the converter gives for the whole colour.
  const bool convertRows = unscaledCopy && !same && Src.Conv && Src.BitCount == 24 && !Dst.Conv.Indexed() &&
                           (Dst.BitCount == 16 || Dst.BitCount == 32);
  DWORD redPart[256], greenPart[256], bluePart[256];
  if (convertRows) {
    for (int v = 0; v < 256; ++v) {
      const auto b = static_cast<BYTE>(v);
      redPart[v] = Dst.Conv.FromColorRef(RGB(b, 0, 0));
      greenPart[v] = Dst.Conv.FromColorRef(RGB(0, b, 0));
      bluePart[v] = Dst.Conv.FromColorRef(RGB(0, 0, b));
    }
  }
  // This is 0 for layouts below 8 bits. Only the row paths use it, and they require 8 bits or
  // more.
  const int bytesPerPixel = Dst.BitCount / 8;
  for (int dy = area.Top; dy < area.Bottom; ++dy) {
    const std::int64_t j = dy - Y;
    // Nearest neighbour: with H = 4 and SH = 2, rows j = 0..3 read source rows 0, 0, 1, 1, or 1,
    // 1, 0, 0 when mirrored.
    std::int64_t sj = j * SH / H;
    if (mirrorY) sj = SH - 1 - sj;
    const std::int64_t sy = SY + sj;
    // Destination rows whose source row lies outside the source keep their pixels.
    if (useSource && (sy < 0 || sy >= Src.Height)) continue;
    std::uint8_t* drow = Dst.Row(dy);
    const std::uint8_t* srow = useSource ? Src.TopRow + Src.Pitch * sy : nullptr;
    if (copyRows || convertRows) {
      // Only the columns whose source lies inside the source bitmap.
      const std::int64_t from = std::max<std::int64_t>(area.Left, std::int64_t{X} - SX);
      const std::int64_t to = std::min<std::int64_t>(area.Right, std::int64_t{X} - SX + Src.Width);
      if (to <= from) continue;
      if (copyRows) {
        // memmove tolerates overlapping ranges.
        std::memmove(drow + from * bytesPerPixel, srow + (from - X + SX) * bytesPerPixel,
                     static_cast<std::size_t>((to - from) * bytesPerPixel));
        continue;
      }
      const std::uint8_t* sp = srow + (from - X + SX) * 3;  // blue, green, red
      for (std::int64_t dx = from; dx < to; ++dx, sp += 3) {
        // Each table holds bits only within its own channel's mask, so OR combines them. The
        // source bytes are blue, green, red.
        const DWORD v = bluePart[sp[0]] | greenPart[sp[1]] | redPart[sp[2]];
        if (Dst.BitCount == 16) {
          const auto w = static_cast<std::uint16_t>(v);
          std::memcpy(drow + dx * 2, &w, 2);
        } else {
          std::memcpy(drow + dx * 4, &v, 4);
        }
      }
      continue;
    }
    for (int dx = area.Left; dx < area.Right; ++dx) {
      DWORD s = 0;
      if (useSource) {
        const std::int64_t i = dx - X;
        std::int64_t si = i * SW / W;
        if (mirrorX) si = SW - 1 - si;
        const std::int64_t sx = SX + si;
        if (sx < 0 || sx >= Src.Width) continue;
        s = convert(TColorConverter::GetPixel(srow, static_cast<int>(sx), Src.BitCount));
      }
      DWORD out;
      // A plain copy never reads the destination pixel.
      if (Rop == SRCCOPY) {
        out = s;
      } else {
        const DWORD d = TColorConverter::GetPixel(drow, dx, Dst.BitCount);
        // Pattern is one pixel value for the whole blit: the brush colour passed in by the
        // callers.
        out = Rop3(Rop, Pattern, s, d);
      }
      // The mask keeps results such as ~D within the destination's bit count.
      TColorConverter::PutPixel(drow, dx, Dst.BitCount, out & mask);
    }
  }
}

TSource SourceOf(const TBitmapObj& B) {
  return TSource{B.TopRow, B.Pitch, B.Width, B.Height, B.BitCount, &B.Conv};
}

DWORD BrushPixel(const TDCObj& Dc) {
  // Without a bitmap or a brush, the pattern is pixel 0.
  if (!Dc.State.Bitmap || !Dc.State.Brush) return 0;
  return Dc.State.Bitmap->Conv.FromColorRef(Dc.State.Brush->Color);
}

// Puts a pen pixel through the context's mix mode.
void PenPixel(TDCObj& Dc, const RECT& Clip, int X, int Y, DWORD Pixel) {
  // Clipping is done here, so callers may pass any device point.
  if (X < Clip.Left || X >= Clip.Right || Y < Clip.Top || Y >= Clip.Bottom) return;
  TBitmapObj& b = *Dc.State.Bitmap;
  std::uint8_t* row = b.Row(Y);
  const DWORD mask = BitMask(b.BitCount);
  DWORD out = Pixel;
  // R2_NOT ignores the pen colour, and R2_XORPEN drawn twice restores the pixel. Any other mode
  // writes the pen pixel as is.
  switch (Dc.State.Rop2) {
    case R2_NOP: return;
    case R2_BLACK: out = 0; break;
    case R2_WHITE: out = mask; break;
    case R2_NOT: out = ~TColorConverter::GetPixel(row, X, b.BitCount); break;
    case R2_XORPEN: out = Pixel ^ TColorConverter::GetPixel(row, X, b.BitCount); break;
    default: break;
  }
  TColorConverter::PutPixel(row, X, b.BitCount, out & mask);
}

// Step counts pixels from a line's start. PS_DASH is 18 on, 6 off. PS_DOT is 3 on, 3 off.
// PS_DASHDOT adds a 3-pixel dot after the dash, and PS_DASHDOTDOT adds two. Other styles are
// solid.
bool DashOn(int Style, int Step) {
  switch (Style) {
    case PS_DASH: return Step % 24 < 18;
    case PS_DOT: return Step % 6 < 3;
    case PS_DASHDOT: {
      const int s = Step % 30;
      return s < 18 || (s >= 24 && s < 27);
    }
    case PS_DASHDOTDOT: {
      const int s = Step % 36;
      return s < 18 || (s >= 24 && s < 27) || (s >= 30 && s < 33);
    }
    default: return true;
  }
}

// A pen line in device coordinates, the last point excluded.
void DeviceLine(TDCObj& Dc, int X0, int Y0, int X1, int Y1) {
  TPenObj* pen = Dc.State.Pen;
  if (!pen || pen->Style == PS_NULL || !Dc.State.Bitmap) return;
  const RECT clip = ClipBox(Dc);
  const DWORD pixel = Dc.State.Bitmap->Conv.FromColorRef(pen->Color);
  const int width = std::max(1, pen->Width);
  // Wide pens stamp a square centred on each point; for width 4, half is 1 and the offsets run
  // from -1 to 2.
  const int half = (width - 1) / 2;
  // A line far longer than the clip box is cut to the part that can reach it first, so a
  // stray coordinate never walks billions of pixels.
  {
    // Liang-Barsky clipping against the clip box widened by the pen's reach. It runs only when the
    // line's Manhattan length exceeds four times the box's span.
    const double margin = width + 2.0;
    const double l = clip.Left - margin, t = clip.Top - margin, r = clip.Right + margin, b = clip.Bottom + margin;
    const double span = (r - l) + (b - t);
    const double dxl = static_cast<double>(X1) - X0, dyl = static_cast<double>(Y1) - Y0;
    if (std::abs(dxl) + std::abs(dyl) > 4 * span) {
      double t0 = 0, t1 = 1;
      const double p[4] = {-dxl, dxl, -dyl, dyl};
      const double q[4] = {X0 - l, r - X0, Y0 - t, b - Y0};
      for (int i = 0; i < 4; ++i) {
        // A line parallel to an edge that lies outside it draws nothing.
        if (p[i] == 0) {
          if (q[i] < 0) return;
          continue;
        }
        const double u = q[i] / p[i];
        if (p[i] < 0) {
          t0 = std::max(t0, u);
        } else {
          t1 = std::min(t1, u);
        }
      }
      if (t0 > t1) return;
      // The rounded ends become the line, and the excluded end pixel is now the clipped end.
      const int nx0 = static_cast<int>(std::lround(X0 + t0 * dxl)), ny0 = static_cast<int>(std::lround(Y0 + t0 * dyl));
      const int nx1 = static_cast<int>(std::lround(X0 + t1 * dxl)), ny1 = static_cast<int>(std::lround(Y0 + t1 * dyl));
      X0 = nx0;
      Y0 = ny0;
      X1 = nx1;
      Y1 = ny1;
    }
  }
  // Bresenham's algorithm with err = dx + dy, where dy is negative. The arithmetic is 64-bit so
  // that differences between extreme ints do not overflow.
  std::int64_t dx = std::abs(std::int64_t{X1} - X0), dy = -std::abs(std::int64_t{Y1} - Y0);
  const int sx = X0 < X1 ? 1 : -1, sy = Y0 < Y1 ? 1 : -1;
  std::int64_t err = dx + dy;
  std::int64_t x = X0, y = Y0;
  int step = 0;
  // Far-off lines are walked only while they can still reach the clip box.
  std::int64_t guard = std::max(dx, -dy) + 1;
  // At most max(dx, -dy) + 1 steps reach the end point, which is itself not drawn.
  while (guard-- > 0 && !(x == X1 && y == Y1)) {
    if (DashOn(pen->Style, step++)) {
      if (width == 1) {
        // The range check comes before the narrowing casts.
        if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
          PenPixel(Dc, clip, static_cast<int>(x), static_cast<int>(y), pixel);
      } else {
        for (int oy = 0; oy < width; ++oy)
          for (int ox = 0; ox < width; ++ox)
            PenPixel(Dc, clip, static_cast<int>(x - half + ox), static_cast<int>(y - half + oy), pixel);
      }
    }
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Locks counts GlobalLock calls; GlobalFree frees the block whatever its count.
struct TGlobalBlock {
  std::vector<std::uint8_t> Data;
  int Locks = 0;
};

std::unordered_set<TGlobalBlock*>& GlobalBlocks() {
  static std::unordered_set<TGlobalBlock*> blocks;
  return blocks;
}

TGlobalBlock* AsGlobal(HGLOBAL Mem) {
  auto* p = reinterpret_cast<TGlobalBlock*>(Mem);
  return GlobalBlocks().count(p) ? p : nullptr;
}

}  // namespace

namespace gdi_detail {

TDCObj* AsDC(HDC Dc) {
  TObject* o = Lookup(Dc);
  // Returns null both for unknown handles and for handles that are not contexts.
  return o && o->Kind == TKind::DC ? static_cast<TDCObj*>(o) : nullptr;
}

RECT ClipBox(const TDCObj& Dc) {
  // Device coordinates. A context without a bitmap has an empty box.
  if (!Dc.State.Bitmap) return RECT{};
  RECT r{0, 0, Dc.State.Bitmap->Width, Dc.State.Bitmap->Height};
  if (Dc.State.Clip) r = Intersect(r, *Dc.State.Clip);
  return r;
}

// Coverage runs from 0 to 255. Partial coverage mixes each channel with rounding: over black,
// colour 255 at coverage 128 gives (32640 + 127) / 255 = 128.
void BlendPixel(TBitmapObj& Bitmap, int X, int Y, COLORREF Color, unsigned Coverage) {
  if (Coverage == 0) return;
  std::uint8_t* row = Bitmap.Row(Y);
  if (Coverage >= 255) {
    TColorConverter::PutPixel(row, X, Bitmap.BitCount, Bitmap.Conv.FromColorRef(Color));
    return;
  }
  const COLORREF under = Bitmap.Conv.ToColorRef(TColorConverter::GetPixel(row, X, Bitmap.BitCount));
  auto mix = [Coverage](unsigned a, unsigned b) { return static_cast<BYTE>((b * Coverage + a * (255 - Coverage) + 127) / 255); };
  const COLORREF c = RGB(mix(GetRValue(under), GetRValue(Color)), mix(GetGValue(under), GetGValue(Color)),
                         mix(GetBValue(under), GetBValue(Color)));
  TColorConverter::PutPixel(row, X, Bitmap.BitCount, Bitmap.Conv.FromColorRef(c));
}

void FillDeviceRect(TBitmapObj& Bitmap, const RECT& R, DWORD Pixel) {
  // R must already lie inside the bitmap. 8- and 32-bit rows take fast paths, and the other
  // layouts go pixel by pixel.
  if (IsEmpty(R)) return;
  const int bits = Bitmap.BitCount;
  for (int y = R.Top; y < R.Bottom; ++y) {
    std::uint8_t* row = Bitmap.Row(y);
    if (bits == 8) {
      std::memset(row + R.Left, static_cast<int>(Pixel & 0xFF), static_cast<std::size_t>(R.Right - R.Left));
    } else if (bits == 32) {
      auto* p = row + 4 * static_cast<std::ptrdiff_t>(R.Left);
      for (int x = R.Left; x < R.Right; ++x, p += 4) std::memcpy(p, &Pixel, 4);
    } else {
      for (int x = R.Left; x < R.Right; ++x) TColorConverter::PutPixel(row, x, bits, Pixel);
    }
  }
}

}  // namespace gdi_detail

// Objects ---------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
  // The context argument is ignored. Each context starts with its own 1 x 1 monochrome bitmap, a
  // white brush, a black pen and the system font, all retained.
  auto dc = std::make_unique<TDCObj>();
  dc->DefaultBitmap = NewDefaultBitmap();
  dc->State.Bitmap = dc->DefaultBitmap;
  dc->State.Brush = static_cast<TBrushObj*>(Stock(WHITE_BRUSH));
  dc->State.Pen = static_cast<TPenObj*>(Stock(BLACK_PEN));
  dc->State.Font = static_cast<TFontObj*>(Stock(SYSTEM_FONT));
  RetainState(dc->State);
  return reinterpret_cast<HDC>(Register(std::move(dc)));
}

BOOL DeleteDC(HDC Dc) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return FALSE;
  // The handle becomes invalid first. The default bitmap, if still selected elsewhere after its
  // release here, is only marked Deleted.
  Live().erase(dc);
  for (auto& s : dc->Saved) ReleaseState(s);
  ReleaseState(dc->State);
  TBitmapObj* def = dc->DefaultBitmap;
  Live().erase(def);
  if (def->Refs <= 0) {
    delete def;
  } else {
    def->Deleted = true;
  }
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC Dc, HGDIOBJ Object) {
  TDCObj* dc = AsDC(Dc);
  TObject* o = Lookup(Object);
  if (!dc || !o) return nullptr;
  TObject* old = nullptr;
  auto swap = [&](auto*& slot) {
    using T = std::remove_reference_t<decltype(*slot)>;
    old = slot;
    // Retaining before releasing keeps an object alive when it is selected again in place of
    // itself.
    Retain(o);
    slot = static_cast<T*>(o);
    Release(old);
  };
  switch (o->Kind) {
    case TKind::Bitmap: swap(dc->State.Bitmap); break;
    case TKind::Brush: swap(dc->State.Brush); break;
    case TKind::Pen: swap(dc->State.Pen); break;
    case TKind::Font: swap(dc->State.Font); break;
    // Palettes are selected only through SelectPalette.
    default: return nullptr;
  }
  // The old object may have been deleted and freed just now; its handle is only returned.
  return old;
}

BOOL DeleteObject(HGDIOBJ Object) {
  TObject* o = Lookup(Object);
  if (!o || o->Stock || o->Kind == TKind::DC) return FALSE;
  // A bitmap selected into a context cannot be deleted (as on the system).
  if (o->Kind == TKind::Bitmap && o->Refs > 0) return FALSE;
  Live().erase(o);
  if (o->Refs > 0) {
    o->Deleted = true;
  } else {
    delete o;
  }
  return TRUE;
}

HGDIOBJ GetStockObject(int Index) { return Stock(Index); }

bool IsGdiObject(HGDIOBJ Object) { return Lookup(Object) != nullptr; }

int GdiObjectCount() {
  int n = 0;
  // Contexts and their default bitmaps count as well.
  for (TObject* o : Live())
    if (!o->Stock) ++n;
  return n;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* Info, UINT, void** Bits, void*, DWORD) {
  if (Bits) *Bits = nullptr;
  TDibLayout l;
  if (!ReadLayout(Info, l)) return nullptr;
  // Only uncompressed layouts can back a section, and its pixels start at zero.
  if (l.Compression != BI_RGB && l.Compression != BI_BITFIELDS) return nullptr;
  auto b = std::make_unique<TBitmapObj>();
  b->Width = l.Width;
  b->Height = l.Height;
  b->BitCount = l.BitCount;
  b->Conv = l.Conv;
  b->Own.assign(static_cast<std::size_t>(l.RowBytes * l.Height), 0);
  if (l.TopDown) {
    b->TopRow = b->Own.data();
    b->Pitch = static_cast<std::ptrdiff_t>(l.RowBytes);
  } else {
    // For bottom-up storage, TopRow is the last stored row with a negative pitch; Bits still
    // receives the start of the storage, which is the bottom row.
    b->TopRow = b->Own.data() + (l.Height - 1) * l.RowBytes;
    b->Pitch = -static_cast<std::ptrdiff_t>(l.RowBytes);
  }
  if (Bits) *Bits = b->Own.data();
  return reinterpret_cast<HBITMAP>(Register(std::move(b)));
}

HBITMAP CreateBitmap32(int Width, int Height, std::uint32_t** Bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = Width;
  // A negative height makes the rows top-down. Sizes that ReadLayout rejects (0 or more than
  // 16384) return null.
  info.bmiHeader.biHeight = -Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (Bits) *Bits = b ? static_cast<std::uint32_t*>(bits) : nullptr;
  return b;
}

// Compatible bitmaps are 32-bit whatever the context is.
HBITMAP CreateCompatibleBitmap(HDC, int Width, int Height) { return CreateBitmap32(Width, Height, nullptr); }

HBITMAP CreateBitmapOverMemory(const TPixelMemory& M) {
  if (!M.TopRow || M.Width <= 0 || M.Height <= 0 || !ValidBitCount(M.BitCount)) return nullptr;
  // The caller's memory is used in place and Own stays empty, so that memory must outlive the
  // bitmap. The pitch may be up to 3 bytes short of the padded row when the pixels do not fill
  // whole words: width 3 at 24 bits needs 9 of its 12 bytes.
  if (std::abs(M.Pitch) < RowBytesOf(M.Width, M.BitCount) - ((M.BitCount * M.Width) % 32 ? 3 : 0)) return nullptr;
  auto b = std::make_unique<TBitmapObj>();
  b->Width = M.Width;
  b->Height = M.Height;
  b->BitCount = M.BitCount;
  b->TopRow = M.TopRow;
  b->Pitch = M.Pitch;
  b->Conv = TColorConverter(M.BitCount, M.RedMask, M.GreenMask, M.BlueMask, M.Colors, M.ColorCount);
  return reinterpret_cast<HBITMAP>(Register(std::move(b)));
}

HBITMAP GetCurrentBitmap(HDC Dc) {
  TDCObj* dc = AsDC(Dc);
  // The selected bitmap is returned without being retained.
  return dc ? reinterpret_cast<HBITMAP>(dc->State.Bitmap) : nullptr;
}

bool GetBitmapSize(HBITMAP Bitmap, int& Width, int& Height, int& BitCount) {
  TObject* o = Lookup(Bitmap);
  if (!o || o->Kind != TKind::Bitmap) return false;
  auto* b = static_cast<TBitmapObj*>(o);
  Width = b->Width;
  Height = b->Height;
  BitCount = b->BitCount;
  return true;
}

UINT SetDIBColorTable(HDC Dc, UINT Start, UINT Count, const RGBQUAD* Colors) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Bitmap || !Colors || dc->State.Bitmap->BitCount > 8) return 0;
  TBitmapObj& b = *dc->State.Bitmap;
  const UINT size = 1u << b.BitCount;
  if (Start >= size) return 0;
  Count = std::min(Count, size - Start);
  RGBQUAD table[256];
  std::memcpy(table, b.Conv.Colors(), sizeof table);
  std::memcpy(table + Start, Colors, Count * sizeof(RGBQUAD));
  // The table grows to at least 2^bits entries: a 4-bit table of 2 colours, given entries 0 to 2,
  // becomes 16 entries with 3 to 15 zero. SetColors also empties the nearest-colour cache.
  b.Conv.SetColors(table, static_cast<int>(std::max<UINT>(size, static_cast<UINT>(b.Conv.ColorCount()))));
  return Count;
}

UINT GetDIBColorTable(HDC Dc, UINT Start, UINT Count, RGBQUAD* Colors) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Bitmap || !Colors || dc->State.Bitmap->BitCount > 8) return 0;
  const TBitmapObj& b = *dc->State.Bitmap;
  // Only entries within the table's count are read, which may be fewer than 2^bits.
  const UINT size = static_cast<UINT>(b.Conv.ColorCount());
  if (Start >= size) return 0;
  Count = std::min(Count, size - Start);
  std::memcpy(Colors, b.Conv.Colors() + Start, Count * sizeof(RGBQUAD));
  return Count;
}

// Drawing happens at once, so there is nothing to flush.
BOOL GdiFlush() { return TRUE; }

HPALETTE CreatePalette(const LOGPALETTE* Palette) {
  if (!Palette || Palette->palVersion != 0x300 || Palette->palNumEntries == 0) return nullptr;
  auto p = std::make_unique<TPaletteObj>();
  p->Entries.assign(Palette->palPalEntry, Palette->palPalEntry + Palette->palNumEntries);
  return reinterpret_cast<HPALETTE>(Register(std::move(p)));
}

UINT GetPaletteEntries(HPALETTE Palette, UINT Start, UINT Count, PALETTEENTRY* Entries) {
  TObject* o = Lookup(Palette);
  if (!o || o->Kind != TKind::Palette) return 0;
  auto* p = static_cast<TPaletteObj*>(o);
  const UINT size = static_cast<UINT>(p->Entries.size());
  // A null Entries returns the number of entries.
  if (!Entries) return size;
  if (Start >= size) return 0;
  Count = std::min(Count, size - Start);
  std::copy_n(p->Entries.begin() + Start, Count, Entries);
  return Count;
}

// The background flag is ignored.
HPALETTE SelectPalette(HDC Dc, HPALETTE Palette, BOOL) {
  TDCObj* dc = AsDC(Dc);
  TObject* o = Lookup(Palette);
  if (!dc || !o || o->Kind != TKind::Palette) return nullptr;
  TPaletteObj* old = dc->State.Palette;
  Retain(o);
  dc->State.Palette = static_cast<TPaletteObj*>(o);
  HPALETTE result = reinterpret_cast<HPALETTE>(old);
  Release(old);
  return result;
}

UINT RealizePalette(HDC Dc) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Palette) return 0;
  // Realizing only reports the entry count; palettes change no pixels.
  return static_cast<UINT>(dc->State.Palette->Entries.size());
}

HBRUSH CreateSolidBrush(COLORREF Color) {
  auto b = std::make_unique<TBrushObj>();
  // The top byte of the colour is dropped.
  b->Color = Color & 0xFFFFFF;
  return reinterpret_cast<HBRUSH>(Register(std::move(b)));
}

HPEN CreatePen(int Style, int Width, COLORREF Color) {
  auto p = std::make_unique<TPenObj>();
  p->Style = Style;
  // Widths of 0 or less draw one pixel wide.
  p->Width = std::clamp(Width, 1, 1024);
  p->Color = Color & 0xFFFFFF;
  return reinterpret_cast<HPEN>(Register(std::move(p)));
}

HFONT CreateFontIndirectA(const LOGFONTA* Font) {
  if (!Font) return nullptr;
  auto f = std::make_unique<TFontObj>();
  f->Log = *Font;
  // Ends the face name even when the source's name was unterminated.
  f->Log.lfFaceName[LF_FACESIZE - 1] = '\0';
  return reinterpret_cast<HFONT>(Register(std::move(f)));
}

// Context state ---------------------------------------------------------------------------

#define ORB_DC_FIELD(Getter, Setter, Type, Field)   \
  Type Setter(HDC Dc, Type Value) {                 \
    TDCObj* dc = AsDC(Dc);                          \
    if (!dc) return 0;                              \
    Type old = dc->State.Field;                     \
    dc->State.Field = Value;                        \
    return old;                                     \
  }                                                 \
  Type Getter(HDC Dc) {                             \
    TDCObj* dc = AsDC(Dc);                          \
    return dc ? dc->State.Field : 0;                \
  }

// Each setter returns the old value. Both getters and setters return 0 for an unknown context.
ORB_DC_FIELD(GetTextColor, SetTextColor, COLORREF, TextColor)
ORB_DC_FIELD(GetBkColor, SetBkColor, COLORREF, BkColor)
ORB_DC_FIELD(GetBkMode, SetBkMode, int, BkMode)
ORB_DC_FIELD(GetStretchBltMode, SetStretchBltMode, int, StretchMode)
#undef ORB_DC_FIELD

int SetROP2(HDC Dc, int Mode) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return 0;
  int old = dc->State.Rop2;
  // Modes are not checked; PenPixel draws unknown modes as copies.
  dc->State.Rop2 = Mode;
  return old;
}

int SaveDC(HDC Dc) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return 0;
  dc->Saved.push_back(dc->State);
  RetainState(dc->State);
  // Returns the new depth, 1 for the first save.
  return static_cast<int>(dc->Saved.size());
}

BOOL RestoreDC(HDC Dc, int Level) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return FALSE;
  const int count = static_cast<int>(dc->Saved.size());
  // A positive Level is an absolute depth; a negative one counts back from the top. With 3 saves,
  // -1 gives target 3, and 1 discards saves 3 and 2 and then restores save 1.
  const int target = Level < 0 ? count + 1 + Level : Level;
  if (target < 1 || target > count) return FALSE;
  while (static_cast<int>(dc->Saved.size()) > target) {
    ReleaseState(dc->Saved.back());
    dc->Saved.pop_back();
  }
  ReleaseState(dc->State);
  // The restored copy's references pass to the current state, so they are not retained again.
  dc->State = dc->Saved.back();
  dc->Saved.pop_back();
  return TRUE;
}

BOOL SetWindowOrgEx(HDC Dc, int X, int Y, POINT* Old) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return FALSE;
  if (Old) *Old = dc->State.WindowOrg;
  // The origin is only stored; DevX and DevY apply it.
  dc->State.WindowOrg = POINT{X, Y};
  return TRUE;
}

BOOL GetWindowOrgEx(HDC Dc, POINT* Origin) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !Origin) return FALSE;
  *Origin = dc->State.WindowOrg;
  return TRUE;
}

BOOL SetViewportOrgEx(HDC Dc, int X, int Y, POINT* Old) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return FALSE;
  if (Old) *Old = dc->State.ViewportOrg;
  dc->State.ViewportOrg = POINT{X, Y};
  return TRUE;
}

int IntersectClipRect(HDC Dc, int Left, int Top, int Right, int Bottom) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return 0;
  RECT r{DevX(*dc, Left), DevY(*dc, Top), DevX(*dc, Right), DevY(*dc, Bottom)};
  // The clip only shrinks until SelectClipRgn removes it.
  dc->State.Clip = dc->State.Clip ? Intersect(*dc->State.Clip, r) : Intersect(r, r);
  return IsEmpty(*dc->State.Clip) ? 1 : 2;  // NULLREGION / SIMPLEREGION
}

int SelectClipRgn(HDC Dc, void*) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return 0;
  // The region argument is ignored; the clip is always removed.
  dc->State.Clip.reset();
  return 2;
}

int GetClipBox(HDC Dc, RECT* Rect) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !Rect) return 0;
  RECT r = ClipBox(*dc);
  // Adds WindowOrg minus ViewportOrg to turn the device box back into logical coordinates.
  const int dx = dc->State.WindowOrg.X - dc->State.ViewportOrg.X;
  const int dy = dc->State.WindowOrg.Y - dc->State.ViewportOrg.Y;
  *Rect = RECT{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  return IsEmpty(r) ? 1 : 2;
}

// Drawing ---------------------------------------------------------------------------------

COLORREF SetPixel(HDC Dc, int X, int Y, COLORREF Color) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Bitmap) return CLR_INVALID;
  const int x = DevX(*dc, X), y = DevY(*dc, Y);
  const RECT clip = ClipBox(*dc);
  if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return CLR_INVALID;
  TBitmapObj& b = *dc->State.Bitmap;
  const DWORD v = b.Conv.FromColorRef(Color & 0xFFFFFF);
  TColorConverter::PutPixel(b.Row(y), x, b.BitCount, v);
  // Returns the colour actually stored: in a 5-5-5 bitmap, red 200 is stored as 25 and read back
  // as 206.
  return b.Conv.ToColorRef(v);
}

COLORREF GetPixel(HDC Dc, int X, int Y) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Bitmap) return CLR_INVALID;
  const int x = DevX(*dc, X), y = DevY(*dc, Y);
  const TBitmapObj& b = *dc->State.Bitmap;
  // The bitmap's bounds are checked, but the clip is not.
  if (x < 0 || x >= b.Width || y < 0 || y >= b.Height) return CLR_INVALID;
  return b.Conv.ToColorRef(TColorConverter::GetPixel(b.Row(y), x, b.BitCount));
}

int FillRect(HDC Dc, const RECT* Rect, HBRUSH Brush) {
  TDCObj* dc = AsDC(Dc);
  TObject* o = Lookup(Brush);
  if (!dc || !Rect || !o || o->Kind != TKind::Brush || !dc->State.Bitmap) return 0;
  auto* brush = static_cast<TBrushObj*>(o);
  // The passed brush is used, not the selected one. A null brush succeeds without drawing.
  if (brush->Null) return 1;
  RECT r{DevX(*dc, Rect->Left), DevY(*dc, Rect->Top), DevX(*dc, Rect->Right), DevY(*dc, Rect->Bottom)};
  r = Intersect(r, ClipBox(*dc));
  FillDeviceRect(*dc->State.Bitmap, r, dc->State.Bitmap->Conv.FromColorRef(brush->Color));
  return 1;
}

int FrameRect(HDC Dc, const RECT* Rect, HBRUSH Brush) {
  if (!Rect) return 0;
  const RECT& r = *Rect;
  // An empty rectangle succeeds without drawing. The result is 0 if any side's fill failed.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return 1;
  const RECT sides[4] = {{r.Left, r.Top, r.Right, r.Top + 1},
                         {r.Left, r.Bottom - 1, r.Right, r.Bottom},
                         {r.Left, r.Top, r.Left + 1, r.Bottom},
                         {r.Right - 1, r.Top, r.Right, r.Bottom}};
  int ok = 1;
  for (const RECT& s : sides) ok &= FillRect(Dc, &s, Brush);
  return ok;
}

BOOL PatBlt(HDC Dc, int X, int Y, int Width, int Height, DWORD Rop) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Bitmap) return FALSE;
  TSource none;
  // Source sizes of 1 only pass Blit's zero-size check; no source is read for pattern operations.
  Blit(*dc->State.Bitmap, ClipBox(*dc), DevX(*dc, X), DevY(*dc, Y), Width, Height, none, 0, 0, 1, 1, Rop,
       BrushPixel(*dc));
  return TRUE;
}

BOOL Rectangle(HDC Dc, int Left, int Top, int Right, int Bottom) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Bitmap) return FALSE;
  if (Right < Left) std::swap(Left, Right);
  if (Bottom < Top) std::swap(Top, Bottom);
  const bool pen = dc->State.Pen && dc->State.Pen->Style != PS_NULL;
  const int w = pen ? std::max(1, dc->State.Pen->Width) : 0;
  if (dc->State.Brush && !dc->State.Brush->Null) {
    const int inset = pen ? w : 0;
    // With a pen of width w the fill sits inside the outline. Rectangle(0, 0, 10, 10) with a
    // 1-pixel pen fills pixels 1 to 8 and outlines 0 to 9; without a pen it fills 0 to 8.
    const int shrink = pen ? w : 1;
    auto moved = [](int v, int d) { return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{v} + d, INT32_MIN, INT32_MAX)); };
    RECT inner{DevX(*dc, moved(Left, inset)), DevY(*dc, moved(Top, inset)), DevX(*dc, moved(Right, -shrink)),
               DevY(*dc, moved(Bottom, -shrink))};
    FillDeviceRect(*dc->State.Bitmap, Intersect(inner, ClipBox(*dc)),
                   dc->State.Bitmap->Conv.FromColorRef(dc->State.Brush->Color));
  }
  if (pen) {
    const int l = DevX(*dc, Left), t = DevY(*dc, Top), r = DevX(*dc, Right) - 1, b = DevY(*dc, Bottom) - 1;
    if (r < l || b < t) return TRUE;
    // The outline lies inside the rectangle, one line per pen pixel of width.
    TPenObj thin = *dc->State.Pen;
    thin.Width = 1;
    TPenObj* saved = dc->State.Pen;
    dc->State.Pen = &thin;
    for (int i = 0; i < w && l + i <= r - i && t + i <= b - i; ++i) {
      DeviceLine(*dc, l + i, t + i, r - i, t + i);
      DeviceLine(*dc, r - i, t + i, r - i, b - i);
      DeviceLine(*dc, r - i, b - i, l + i, b - i);
      DeviceLine(*dc, l + i, b - i, l + i, t + i);
      // When a ring shrinks to one point all four lines are empty, so this pixel draws it.
      if (l + i == r - i || t + i == b - i) {
        const RECT clip = ClipBox(*dc);
        PenPixel(*dc, clip, r - i, b - i, dc->State.Bitmap->Conv.FromColorRef(thin.Color));
      }
    }
    dc->State.Pen = saved;
  }
  return TRUE;
}

BOOL Ellipse(HDC Dc, int Left, int Top, int Right, int Bottom) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Bitmap) return FALSE;
  if (Right < Left) std::swap(Left, Right);
  if (Bottom < Top) std::swap(Top, Bottom);
  // For (0, 0, 10, 10), the centre is 4.5 and the radius 5. A pixel is inside when its normalised
  // distance from the centre is at most 1.
  const double cx = (static_cast<double>(Left) + Right - 1) / 2.0, cy = (static_cast<double>(Top) + Bottom - 1) / 2.0;
  const double rx = (static_cast<double>(Right) - Left) / 2.0, ry = (static_cast<double>(Bottom) - Top) / 2.0;
  if (rx <= 0 || ry <= 0) return TRUE;
  auto inside = [&](int x, int y) {
    const double u = (x - cx) / rx, v = (y - cy) / ry;
    return u * u + v * v <= 1.0;
  };
  const RECT clip = ClipBox(*dc);
  TBitmapObj& b = *dc->State.Bitmap;
  const bool brush = dc->State.Brush && !dc->State.Brush->Null;
  const bool pen = dc->State.Pen && dc->State.Pen->Style != PS_NULL;
  const DWORD fill = brush ? b.Conv.FromColorRef(dc->State.Brush->Color) : 0;
  const DWORD edge = pen ? b.Conv.FromColorRef(dc->State.Pen->Color) : 0;
  // Only the rows and columns inside the clip box are visited.
  const int ox = DevX(*dc, 0), oy = DevY(*dc, 0);
  const std::int64_t y0 = std::max<std::int64_t>(Top, std::int64_t{clip.Top} - oy);
  const std::int64_t y1 = std::min<std::int64_t>(Bottom, std::int64_t{clip.Bottom} - oy);
  const std::int64_t x0 = std::max<std::int64_t>(Left, std::int64_t{clip.Left} - ox);
  const std::int64_t x1 = std::min<std::int64_t>(Right, std::int64_t{clip.Right} - ox);
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) {
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      if (!inside(ix, iy)) continue;
      // A border pixel is inside the ellipse but has a 4-neighbour outside it. Border pixels go
      // through the pen's mix mode; with no pen they are filled by the brush.
      const bool border = !inside(ix - 1, iy) || !inside(ix + 1, iy) || !inside(ix, iy - 1) || !inside(ix, iy + 1);
      if (border && pen) {
        PenPixel(*dc, clip, ix + ox, iy + oy, edge);
      } else if (brush) {
        TColorConverter::PutPixel(b.Row(iy + oy), ix + ox, b.BitCount, fill);
      }
    }
  }
  return TRUE;
}

BOOL MoveToEx(HDC Dc, int X, int Y, POINT* Old) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return FALSE;
  if (Old) *Old = dc->State.Pos;
  dc->State.Pos = POINT{X, Y};
  return TRUE;
}

BOOL LineTo(HDC Dc, int X, int Y) {
  TDCObj* dc = AsDC(Dc);
  if (!dc) return FALSE;
  DeviceLine(*dc, DevX(*dc, dc->State.Pos.X), DevY(*dc, dc->State.Pos.Y), DevX(*dc, X), DevY(*dc, Y));
  // The end point is not drawn. The position moves to it, so the next LineTo continues from there.
  dc->State.Pos = POINT{X, Y};
  return TRUE;
}

BOOL Polyline(HDC Dc, const POINT* Points, int Count) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !Points || Count < 2) return FALSE;
  // The current position is neither used nor changed. Each segment excludes its end point, so the
  // polyline's last point is not drawn.
  for (int i = 1; i < Count; ++i)
    DeviceLine(*dc, DevX(*dc, Points[i - 1].X), DevY(*dc, Points[i - 1].Y), DevX(*dc, Points[i].X),
               DevY(*dc, Points[i].Y));
  return TRUE;
}

BOOL DrawFocusRect(HDC Dc, const RECT* Rect) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !Rect || !dc->State.Bitmap) return FALSE;
  TBitmapObj& b = *dc->State.Bitmap;
  const RECT clip = ClipBox(*dc);
  const int l = DevX(*dc, Rect->Left), t = DevY(*dc, Rect->Top), r = DevX(*dc, Rect->Right) - 1,
            bt = DevY(*dc, Rect->Bottom) - 1;
  const DWORD mask = BitMask(b.BitCount);
  // A dotted outline that inverts what lies under it, so drawing it twice removes it.
  auto flip = [&](int x, int y) {
    if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return;
    std::uint8_t* row = b.Row(y);
    TColorConverter::PutPixel(row, x, b.BitCount, ~TColorConverter::GetPixel(row, x, b.BitCount) & mask);
  };
  // Every other pixel along the edges is flipped. The sides start two rows down and stop before
  // the bottom row, so no corner is flipped twice; the single-row and single-column tests do the
  // same for thin rectangles.
  for (int x = l; x <= r; x += 2) {
    flip(x, t);
    if (bt != t) flip(x, bt);
  }
  for (int y = t + 2; y < bt; y += 2) {
    flip(l, y);
    if (r != l) flip(r, y);
  }
  return TRUE;
}

BOOL DrawEdge(HDC Dc, RECT* Rect, UINT Edge, UINT Flags) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !Rect || !dc->State.Bitmap) return FALSE;
  RECT r = *Rect;
  auto side = [&](RECT s, COLORREF c) {
    RECT d{DevX(*dc, s.Left), DevY(*dc, s.Top), DevX(*dc, s.Right), DevY(*dc, s.Bottom)};
    FillDeviceRect(*dc->State.Bitmap, Intersect(d, ClipBox(*dc)), dc->State.Bitmap->Conv.FromColorRef(c));
  };
  // Outer ring first, then the inner one; each ring is one pixel wide.
  const struct {
    UINT Raised, Sunken;
    COLORREF RaisedTL, RaisedBR, SunkenTL, SunkenBR;
  } rings[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, EdgeLight, EdgeDarkShadow, EdgeShadow, EdgeHighlight},
                {BDR_RAISEDINNER, BDR_SUNKENINNER, EdgeHighlight, EdgeShadow, EdgeDarkShadow, EdgeLight}};
  for (const auto& ring : rings) {
    if (!(Edge & (ring.Raised | ring.Sunken))) continue;
    // Raised wins when both flags of a ring are set.
    const bool raised = Edge & ring.Raised;
    const COLORREF tl = raised ? ring.RaisedTL : ring.SunkenTL;
    const COLORREF br = raised ? ring.RaisedBR : ring.SunkenBR;
    if (r.Right <= r.Left || r.Bottom <= r.Top) break;
    if (Flags & BF_BOTTOM) side(RECT{r.Left, r.Bottom - 1, r.Right, r.Bottom}, br);
    if (Flags & BF_RIGHT) side(RECT{r.Right - 1, r.Top, r.Right, r.Bottom}, br);
    // Top and left stop one pixel short of a drawn right or bottom side, so those corners keep the
    // bottom-right colour.
    if (Flags & BF_TOP) side(RECT{r.Left, r.Top, r.Right - ((Flags & BF_RIGHT) ? 1 : 0), r.Top + 1}, tl);
    if (Flags & BF_LEFT) side(RECT{r.Left, r.Top, r.Left + 1, r.Bottom - ((Flags & BF_BOTTOM) ? 1 : 0)}, tl);
    // Each ring shrinks the rectangle by one on every side it drew; BF_ADJUST writes the result
    // back.
    if (Flags & BF_LEFT) ++r.Left;
    if (Flags & BF_TOP) ++r.Top;
    if (Flags & BF_RIGHT) --r.Right;
    if (Flags & BF_BOTTOM) --r.Bottom;
  }
  if (Flags & BF_ADJUST) *Rect = r;
  return TRUE;
}

BOOL BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int XSrc, int YSrc, DWORD Rop) {
  // A BitBlt is a StretchBlt with equal sizes.
  return StretchBlt(Dest, X, Y, Width, Height, Src, XSrc, YSrc, Width, Height, Rop);
}

BOOL StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int XSrc, int YSrc, int WidthSrc,
                int HeightSrc, DWORD Rop) {
  TDCObj* dst = AsDC(Dest);
  if (!dst || !dst->State.Bitmap) return FALSE;
  TSource src;
  if (RopUsesSource(Rop)) {
    TDCObj* s = AsDC(Src);
    if (!s || !s->State.Bitmap) return FALSE;
    src = SourceOf(*s->State.Bitmap);
    // The source context is needed only when the operation reads a source, and its coordinates go
    // through its own origins.
    XSrc = DevX(*s, XSrc);
    YSrc = DevY(*s, YSrc);
  }
  // The source may be the destination itself: copy it first so rows do not overlap.
  std::vector<std::uint8_t> copy;
  TBitmapObj* db = dst->State.Bitmap;
  // The destination is snapshotted top-down so that reads see the pixels as they were before the
  // blit.
  if (src.TopRow && src.TopRow == db->TopRow) {
    const std::size_t rowBytes = static_cast<std::size_t>(RowBytesOf(db->Width, db->BitCount));
    copy.resize(rowBytes * static_cast<std::size_t>(db->Height));
    for (int y = 0; y < db->Height; ++y) std::memcpy(copy.data() + rowBytes * y, db->Row(y), rowBytes);
    src.TopRow = copy.data();
    src.Pitch = static_cast<std::ptrdiff_t>(rowBytes);
  }
  Blit(*db, ClipBox(*dst), DevX(*dst, X), DevY(*dst, Y), Width, Height, src, XSrc, YSrc, WidthSrc, HeightSrc, Rop,
       BrushPixel(*dst));
  return TRUE;
}

int StretchDIBits(HDC Dest, int X, int Y, int Width, int Height, int XSrc, int YSrc, int WidthSrc, int HeightSrc,
                  const void* Bits, const BITMAPINFO* Info, UINT, DWORD Rop) {
  TDCObj* dst = AsDC(Dest);
  if (!dst || !dst->State.Bitmap || !Bits) return 0;
  TDibLayout l;
  if (!ReadLayout(Info, l)) return 0;
  const auto* data = static_cast<const std::uint8_t*>(Bits);
  std::vector<std::uint8_t> expanded;
  if (l.Compression == BI_RLE8 || l.Compression == BI_RLE4) {
    // Encoded data is expanded into a zeroed buffer, with biSizeImage as its length; pixels the
    // data never reaches stay 0.
    expanded.assign(static_cast<std::size_t>(l.RowBytes * l.Height), 0);
    ExpandRLE(data, Info->bmiHeader.biSizeImage, l.BitCount, expanded.data(), l.Width, l.Height,
              static_cast<std::size_t>(l.RowBytes));
    data = expanded.data();
  }
  TSource src;
  src.Width = l.Width;
  src.Height = l.Height;
  src.BitCount = l.BitCount;
  src.Conv = &l.Conv;
  if (l.TopDown) {
    src.TopRow = data;
    src.Pitch = static_cast<std::ptrdiff_t>(l.RowBytes);
  } else {
    src.TopRow = data + (l.Height - 1) * l.RowBytes;
    src.Pitch = -static_cast<std::ptrdiff_t>(l.RowBytes);
  }
  // The source rectangle of a bottom-up DIB is measured from its bottom row.
  int sy = YSrc;
  // With Height 100, YSrc 10 and HeightSrc 20, the blit reads stored rows from 70.
  if (!l.TopDown) sy = l.Height - YSrc - HeightSrc;
  Blit(*dst->State.Bitmap, ClipBox(*dst), DevX(*dst, X), DevY(*dst, Y), Width, Height, src, XSrc, sy, WidthSrc,
       HeightSrc, Rop, BrushPixel(*dst));
  // Returns the number of source lines.
  return std::abs(HeightSrc);
}

// Global memory ---------------------------------------------------------------------------

HGLOBAL GlobalAlloc(UINT, std::size_t Bytes) {
  // The flags are ignored, and the block starts zero-filled.
  auto* b = new TGlobalBlock;
  b->Data.assign(Bytes, 0);
  GlobalBlocks().insert(b);
  return reinterpret_cast<HGLOBAL>(b);
}

void* GlobalLock(HGLOBAL Mem) {
  TGlobalBlock* b = AsGlobal(Mem);
  if (!b) return nullptr;
  ++b->Locks;
  return b->Data.data();
}

BOOL GlobalUnlock(HGLOBAL Mem) {
  TGlobalBlock* b = AsGlobal(Mem);
  if (!b || b->Locks == 0) return FALSE;
  --b->Locks;
  // Returns TRUE while locks remain; the last unlock returns FALSE.
  return b->Locks > 0;
}

std::size_t GlobalSize(HGLOBAL Mem) {
  TGlobalBlock* b = AsGlobal(Mem);
  return b ? b->Data.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL Mem) {
  TGlobalBlock* b = AsGlobal(Mem);
  // An unknown handle is returned unchanged; success returns null.
  if (!b) return Mem;
  GlobalBlocks().erase(b);
  delete b;
  return nullptr;
}

// RLE ---------------------------------------------------------------------------------------

bool ExpandRLE(const std::uint8_t* Data, std::size_t Size, int BitCount, std::uint8_t* Pixels, int Width, int Height,
               std::size_t RowBytes) {
  if (!Data || !Pixels || Width <= 0 || Height <= 0 || (BitCount != 4 && BitCount != 8)) return false;
  std::size_t pos = 0;
  std::int64_t x = 0, y = 0;
  auto put = [&](std::int64_t px, DWORD v) {
    if (px < 0 || px >= Width || y >= Height) return;
    TColorConverter::PutPixel(Pixels + RowBytes * static_cast<std::size_t>(y), static_cast<int>(px), BitCount, v);
  };
  while (pos + 2 <= Size) {
    // A nonzero count repeats the value, alternating high and low nibbles at 4 bits: count 5 with
    // value 0x12 gives 1, 2, 1, 2, 1. A zero count is an escape. Pixels outside the picture are
    // dropped by put.
    const unsigned count = Data[pos], value = Data[pos + 1];
    pos += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) {
        const DWORD v = BitCount == 8 ? value : ((i & 1) ? (value & 0x0F) : (value >> 4));
        put(x + i, v);
      }
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        return true;
      case 2:  // delta
        if (pos + 2 > Size) return false;
        x += Data[pos];
        y += Data[pos + 1];
        pos += 2;
        break;
      default: {  // literal run, padded to an even length in the data
        const std::size_t bytes = BitCount == 8 ? value : (value + 1) / 2;
        if (pos + bytes > Size) return false;
        for (unsigned i = 0; i < value; ++i) {
          const DWORD v = BitCount == 8 ? Data[pos + i]
                                        : ((i & 1) ? (Data[pos + i / 2] & 0x0F) : (Data[pos + i / 2] >> 4));
          put(x + i, v);
        }
        x += value;
        // The data stays word-aligned: a 4-bit literal of 5 pixels takes 3 bytes, padded to 4.
        pos += bytes + (bytes & 1);
        break;
      }
    }
    // Returns true at end of picture or past the last row, and false when the data is truncated or
    // runs out.
    if (y >= Height) return true;
  }
  return false;
}

}  // namespace platform
