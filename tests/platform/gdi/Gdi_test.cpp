/*
 * Exercises the GDI layer on memory contexts over DIB sections. It covers colour conversion
 * between packed, masked and indexed layouts, block transfers with stretching, clipping and raster
 * operations, RLE decoding, drawing primitives, object lifetimes and global memory. TSurface
 * builds each context and reads or writes raw pixel values through TColorConverter, so the checks
 * are on stored bits rather than on colours read back through the context. In 32-bit and 24-bit
 * values red sits in bits 16 to 23, so pure blue reads as 0xFF. Each surface frees its context and
 * bitmap on scope exit.
 */
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform;

namespace {

// A memory context over a fresh DIB section; top-down so row y is at Bits + y * pitch.
struct TSurface {
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  std::uint8_t* Bits = nullptr;
  int Pitch = 0;
  int BitCount = 0;

  // The buffer has room for the header, three 4-byte masks and a 256-entry colour table. The masks
  // go straight after the header, then the table. A negative biHeight makes the bitmap top-down.
  TSurface(int Width, int Height, int ABitCount, std::vector<RGBQUAD> Colors = {}, std::vector<DWORD> Masks = {}) {
    BitCount = ABitCount;
    std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 12 + 4 * 256, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = Width;
    h->biHeight = -Height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(ABitCount);
    std::uint8_t* after = info.data() + sizeof(BITMAPINFOHEADER);
    if (!Masks.empty()) {
      // Only masked surfaces use BI_BITFIELDS; the rest keep the zeroed default compression.
      h->biCompression = BI_BITFIELDS;
      std::memcpy(after, Masks.data(), 12);
      after += 12;
    }
    h->biClrUsed = static_cast<DWORD>(Colors.size());
    if (!Colors.empty()) std::memcpy(after, Colors.data(), 4 * Colors.size());
    void* bits = nullptr;
    Bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bitmap);
    Bits = static_cast<std::uint8_t*>(bits);
    // Each row is padded to a multiple of 32 bits. For example, 3 pixels at 4 bits use 12 bits and
    // take 4 bytes, and 67 pixels at 24 bits use 1608 bits and take 204 bytes.
    Pitch = ((ABitCount * Width + 31) / 32) * 4;
  }
  // Reselects the first bitmap before deleting the context and the section, since a bitmap that is
  // still selected cannot be deleted.
  ~TSurface() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
  DWORD Value(int X, int Y) const { return TColorConverter::GetPixel(Bits + Pitch * Y, X, BitCount); }
  void Set(int X, int Y, DWORD V) { TColorConverter::PutPixel(Bits + Pitch * Y, X, BitCount, V); }
};

std::vector<RGBQUAD> FourColours() {
  // RGBQUAD lists blue, green, red: entry 0 is black, 1 red, 2 green and 3 white.
  return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0, 0, 255, 0}, RGBQUAD{0, 255, 0, 0}, RGBQUAD{255, 255, 255, 0}};
}

}  // namespace

TEST(ColorConverter, MaskedChannelsWidenByRepeatingBits) {
  const TColorConverter c565(16, 0xF800, 0x7E0, 0x1F);
  EXPECT_EQ(c565.ToColorRef(0xFFFF), RGB(255, 255, 255));
  // Channels widen by repeating their top bits into the gap. A 5-bit 1 becomes 00001000 | 0 = 8
  // and a 6-bit 1 becomes 4; a 5-bit 16 becomes 128 | 4 = 132 and a 6-bit 32 becomes 128 | 2 =
  // 130.
  EXPECT_EQ(c565.ToColorRef(0x0821), RGB(8, 4, 8));       // 1, 1, 1
  EXPECT_EQ(c565.ToColorRef(0x8410), RGB(132, 130, 132));  // 16, 32, 16
  EXPECT_EQ(c565.FromColorRef(RGB(255, 0, 0)), 0xF800u);
  // Narrowing keeps the top bits: 7 >> 3 = 0 for red, 3 >> 2 = 0 for green and 8 >> 3 = 1 for
  // blue.
  EXPECT_EQ(c565.FromColorRef(RGB(7, 3, 8)), 0x0001u);      // the top bits of each channel
  const TColorConverter c555(16, 0x7C00, 0x3E0, 0x1F);
  EXPECT_EQ(c555.FromColorRef(RGB(255, 255, 255)), 0x7FFFu);
  EXPECT_EQ(c555.ToColorRef(0x03E0), RGB(0, 255, 0));
  const TColorConverter c24(24, 0, 0, 0);
  // Without masks, a 24-bit value holds red in the high byte, so RGB(1, 2, 3) packs to 0x010203.
  EXPECT_EQ(c24.FromColorRef(RGB(1, 2, 3)), 0x010203u);
  EXPECT_EQ(c24.ToColorRef(0x010203), RGB(1, 2, 3));
}

TEST(ColorConverter, IndexedFormatsTakeTheNearestEntry) {
  const auto colours = FourColours();
  const TColorConverter c(8, 0, 0, 0, colours.data(), 4);
  EXPECT_EQ(c.FromColorRef(RGB(255, 0, 0)), 1u);
  // (200, 30, 20) is closer to red than to any other entry; (240, 250, 240) is closest to white,
  // index 3.
  EXPECT_EQ(c.FromColorRef(RGB(200, 30, 20)), 1u);
  EXPECT_EQ(c.FromColorRef(RGB(240, 250, 240)), 3u);
  EXPECT_EQ(c.ToColorRef(2), RGB(0, 255, 0));
  EXPECT_EQ(c.ToColorRef(9), 0u);  // beyond the table
  EXPECT_TRUE(c.SameAs(TColorConverter(8, 0, 0, 0, colours.data(), 4)));
  // SameAs compares the colour count too, so a table cut to three entries differs.
  EXPECT_FALSE(c.SameAs(TColorConverter(8, 0, 0, 0, colours.data(), 3)));
}

TEST(Blit, ConvertsBetweenLayoutsThroughTheConverter) {
  TSurface pal(3, 1, 8, FourColours());
  pal.Set(0, 0, 1);
  pal.Set(1, 0, 2);
  pal.Set(2, 0, 3);
  TSurface rgb(3, 1, 16, {}, {0xF800, 0x7E0, 0x1F});
  ASSERT_TRUE(BitBlt(rgb.Dc, 0, 0, 3, 1, pal.Dc, 0, 0, SRCCOPY));
  EXPECT_EQ(rgb.Value(0, 0), 0xF800u);
  EXPECT_EQ(rgb.Value(1, 0), 0x07E0u);
  // Indices 1, 2 and 3 read as red, green and white, which pack into 5-6-5 as 0xF800, 0x07E0 and
  // 0xFFFF.
  EXPECT_EQ(rgb.Value(2, 0), 0xFFFFu);
  // And back into a table that orders the same colours differently.
  std::vector<RGBQUAD> other = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 255, 0, 0}, RGBQUAD{0, 0, 255, 0},
                                RGBQUAD{0, 0, 0, 0}};
  TSurface pal2(3, 1, 4, other);
  ASSERT_TRUE(BitBlt(pal2.Dc, 0, 0, 3, 1, rgb.Dc, 0, 0, SRCCOPY));
  EXPECT_EQ(pal2.Value(0, 0), 2u);
  EXPECT_EQ(pal2.Value(1, 0), 1u);
  // Converting back goes through colours, so each pixel takes its colour's index in the new table:
  // red 2, green 1, white 0.
  EXPECT_EQ(pal2.Value(2, 0), 0u);
}

TEST(Blit, StretchIsNearestNeighbourMirroredAndClipped) {
  TSurface src(2, 2, 32);
  src.Set(0, 0, 0x111111);
  src.Set(1, 0, 0x222222);
  src.Set(0, 1, 0x333333);
  src.Set(1, 1, 0x444444);
  TSurface dst(4, 4, 32);
  ASSERT_TRUE(StretchBlt(dst.Dc, 0, 0, 4, 4, src.Dc, 0, 0, 2, 2, SRCCOPY));
  const DWORD doubled[4][4] = {{0x111111, 0x111111, 0x222222, 0x222222},
                               {0x111111, 0x111111, 0x222222, 0x222222},
                               {0x333333, 0x333333, 0x444444, 0x444444},
                               {0x333333, 0x333333, 0x444444, 0x444444}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Value(x, y), doubled[y][x]) << x << "," << y;
  // A negative source width mirrors left to right.
  ASSERT_TRUE(StretchBlt(dst.Dc, 0, 0, 2, 1, src.Dc, 2, 0, -2, 1, SRCCOPY));
  EXPECT_EQ(dst.Value(0, 0), 0x222222u);
  // Reading from source x 2 with width -2 takes column 1 first, then column 0.
  EXPECT_EQ(dst.Value(1, 0), 0x111111u);
  // Partly outside the destination: only the inside changes, nothing is written outside.
  std::memset(dst.Bits, 0, static_cast<std::size_t>(dst.Pitch) * 4);
  // Only destination (3, 0) lies inside the surface. It is offset (0, 1) within the block and
  // takes source (0, 1), 0x333333; row -1 and column 4 are dropped.
  ASSERT_TRUE(BitBlt(dst.Dc, 3, -1, 2, 2, src.Dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.Value(3, 0), 0x333333u);
  EXPECT_EQ(dst.Value(2, 0), 0u);
  // Source pixels outside the source are not copied.
  ASSERT_TRUE(BitBlt(dst.Dc, 0, 2, 4, 1, src.Dc, 1, 0, SRCCOPY));
  EXPECT_EQ(dst.Value(0, 2), 0x222222u);
  EXPECT_EQ(dst.Value(1, 2), 0u);  // its source lies outside: left as it was
}

TEST(Blit, RasterOperationsWorkOnPixelValues) {
  TSurface src(1, 1, 8, FourColours());
  TSurface dst(1, 1, 8, FourColours());
  src.Set(0, 0, 1);
  dst.Set(0, 0, 2);
  BitBlt(dst.Dc, 0, 0, 1, 1, src.Dc, 0, 0, SRCPAINT);
  // Raster operations act on the stored indices, not on colours: 2 | 1 = 3 for SRCPAINT, then 3 &
  // 1 = 1, then 1 ^ 1 = 0.
  EXPECT_EQ(dst.Value(0, 0), 3u);
  BitBlt(dst.Dc, 0, 0, 1, 1, src.Dc, 0, 0, SRCAND);
  EXPECT_EQ(dst.Value(0, 0), 1u);
  BitBlt(dst.Dc, 0, 0, 1, 1, src.Dc, 0, 0, SRCINVERT);
  EXPECT_EQ(dst.Value(0, 0), 0u);
  PatBlt(dst.Dc, 0, 0, 1, 1, WHITENESS);
  // WHITENESS sets every bit of the 8-bit value, giving 255, not the table's white at index 3.
  EXPECT_EQ(dst.Value(0, 0), 255u);
  PatBlt(dst.Dc, 0, 0, 1, 1, BLACKNESS);
  EXPECT_EQ(dst.Value(0, 0), 0u);
}

TEST(StretchDIBits, ReadsBottomUpAndRleData) {
  // 2 x 2 RLE8: bottom row 1 1, top row 2 3.
  std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 4 * 4, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  h->biSize = 40;
  h->biWidth = 2;
  h->biHeight = 2;
  h->biPlanes = 1;
  h->biBitCount = 8;
  h->biCompression = BI_RLE8;
  h->biClrUsed = 4;
  const auto colours = FourColours();
  std::memcpy(info.data() + 40, colours.data(), 16);
  // A run of 2 pixels of index 1, end of line, a run of one 2 and one 3, then end of bitmap. Rows
  // come bottom first, so the first row decoded is the bottom one.
  const std::uint8_t rle[] = {2, 1, 0, 0, 1, 2, 1, 3, 0, 1};
  h->biSizeImage = sizeof rle;
  TSurface dst(2, 2, 24);
  ASSERT_EQ(StretchDIBits(dst.Dc, 0, 0, 2, 2, 0, 0, 2, 2, rle, reinterpret_cast<BITMAPINFO*>(info.data()),
                          DIB_RGB_COLORS, SRCCOPY),
            2);
  EXPECT_EQ(dst.Value(0, 0), 0x00FF00u);  // entry 2 (green), top-left
  EXPECT_EQ(dst.Value(1, 0), 0xFFFFFFu);  // entry 3
  // A 24-bit pixel read as a little-endian value puts the red byte highest, 0xFF0000.
  EXPECT_EQ(dst.Value(0, 1), 0xFF0000u);  // entry 1 (red) in 24-bit B,G,R order as a value
}

TEST(Drawing, FillsLinesAndRectangles) {
  TSurface s(6, 6, 8, FourColours());
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{1, 1, 3, 3};
  FillRect(s.Dc, &r, red);
  // The red brush lands on index 1, the nearest table entry in the 8-bit surface.
  EXPECT_EQ(s.Value(1, 1), 1u);
  EXPECT_EQ(s.Value(2, 2), 1u);
  EXPECT_EQ(s.Value(3, 3), 0u);  // right and bottom excluded

  HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HGDIOBJ oldPen = SelectObject(s.Dc, green);
  MoveToEx(s.Dc, 0, 5, nullptr);
  LineTo(s.Dc, 4, 5);
  EXPECT_EQ(s.Value(0, 5), 2u);
  EXPECT_EQ(s.Value(3, 5), 2u);
  // LineTo draws up to but not including its end point.
  EXPECT_EQ(s.Value(4, 5), 0u);  // the end point is not drawn

  HGDIOBJ oldBrush = SelectObject(s.Dc, GetStockObject(WHITE_BRUSH));
  Rectangle(s.Dc, 0, 0, 6, 5);
  EXPECT_EQ(s.Value(0, 0), 2u);  // outline in the pen
  EXPECT_EQ(s.Value(5, 4), 2u);
  // Rectangle outlines in the selected pen and fills its inside with the selected brush, white at
  // index 3.
  EXPECT_EQ(s.Value(2, 2), 3u);  // inside in the brush
  SelectObject(s.Dc, oldBrush);
  SelectObject(s.Dc, oldPen);
  EXPECT_TRUE(DeleteObject(green));
  EXPECT_TRUE(DeleteObject(red));
  // Deleting the same handle twice fails the second time.
  EXPECT_FALSE(DeleteObject(red));
}

TEST(Drawing, ObjectsDeletedWhileSelectedStayUsableUntilDeselected) {
  TSurface s(2, 2, 32);
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(s.Dc, b);
  EXPECT_TRUE(DeleteObject(b));
  // The handle is no longer valid once deleted, yet the context keeps the brush until it is
  // deselected.
  EXPECT_FALSE(IsGdiObject(b));
  PatBlt(s.Dc, 0, 0, 1, 1, PATCOPY);  // still draws with it
  EXPECT_EQ(s.Value(0, 0), 0x010203u);
  SelectObject(s.Dc, old);
  // A bitmap selected into a context cannot be deleted.
  EXPECT_FALSE(DeleteObject(s.Bitmap));
}

TEST(Drawing, OriginsSavedStatesAndClipping) {
  TSurface s(4, 4, 32);
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  const int saved = SaveDC(s.Dc);
  SetWindowOrgEx(s.Dc, 1, 1, nullptr);
  IntersectClipRect(s.Dc, 1, 1, 3, 3);
  RECT all{0, 0, 10, 10};
  FillRect(s.Dc, &all, b);
  // With the window origin at (1, 1), logical (1, 1) lands on device (0, 0). The clip rectangle
  // from 1 to 3 in logical units therefore covers device pixels 0 and 1.
  EXPECT_EQ(s.Value(0, 0), 0xFFu);  // logical (1, 1)
  EXPECT_EQ(s.Value(1, 1), 0xFFu);
  EXPECT_EQ(s.Value(2, 2), 0u);     // clipped
  // RestoreDC brings back the saved origin and clip, so the next fill covers the whole surface.
  RestoreDC(s.Dc, saved);
  POINT org;
  GetWindowOrgEx(s.Dc, &org);
  EXPECT_EQ(org.X, 0);
  FillRect(s.Dc, &all, b);
  EXPECT_EQ(s.Value(3, 3), 0xFFu);
  DeleteObject(b);
}

TEST(Drawing, SunkenEdgeAdjustsTheRectangle) {
  TSurface s(6, 6, 32);
  RECT r{0, 0, 6, 6};
  DrawEdge(s.Dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // A sunken edge is two 1-pixel rings, so BF_ADJUST shrinks each side by 2.
  EXPECT_EQ(r, (RECT{2, 2, 4, 4}));
  EXPECT_EQ(s.Value(0, 0), 0x808080u);  // outer top-left: shadow
  EXPECT_EQ(s.Value(5, 5), 0xFFFFFFu);  // outer bottom-right: highlight
  EXPECT_EQ(s.Value(1, 1), 0x000000u);  // inner top-left: dark shadow
}

TEST(Rle, ExpansionNeverLeavesItsBlocks) {
  // Truncated escapes and literals, runs past the row and deltas past the picture.
  const std::vector<std::vector<std::uint8_t>> datas = {
      {0}, {0, 2, 5}, {0, 9, 1, 2}, {255, 7, 0, 2, 255, 255, 3, 3}, {0, 0, 0, 0, 0, 0, 5, 5}, {0, 3, 1, 2, 3, 0, 0, 1},
  };
  for (int bits : {4, 8}) {
    for (const auto& d : datas) {
      std::vector<std::uint8_t> pixels(8, 0xEE);  // 2 rows of 4 bytes
      // The arguments after the destination are a width of 3 pixels at 8 bits or 5 at 4 bits (20
      // bits in 3 bytes), then 2 rows, 4 bytes apart. Only the 8-bit padding byte is checked here.
      ExpandRLE(d.data(), d.size(), bits, pixels.data(), bits == 8 ? 3 : 5, 2, 4);
      if (bits == 8) {
        EXPECT_EQ(pixels[3], 0xEE);  // the row's padding is not written
      }
    }
  }
  std::vector<std::uint8_t> p(4, 0);
  const std::uint8_t odd[] = {0, 3, 1, 2, 3, 0, 2, 9, 0, 1};
  // An absolute run of 3 bytes padded to an even count, then a run of two 9s of which only one
  // fits in the 4-pixel row, then end of bitmap.
  EXPECT_TRUE(ExpandRLE(odd, sizeof odd, 8, p.data(), 4, 1, 4));
  EXPECT_EQ(p, (std::vector<std::uint8_t>{1, 2, 3, 9}));
}

TEST(GlobalMemory, BlocksAreZeroedAndChecked) {
  // GHND asks for a movable, zero-filled block.
  HGLOBAL m = GlobalAlloc(GHND, 16);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(m));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 0);
  EXPECT_EQ(GlobalSize(m), 16u);
  GlobalUnlock(m);
  // GlobalFree returns null on success; the freed handle then no longer locks.
  EXPECT_EQ(GlobalFree(m), nullptr);
  EXPECT_EQ(GlobalLock(m), nullptr);
}

TEST(Drawing, FarCoordinatesAreCutToTheClipBox) {
  TSurface s(4, 4, 32);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(s.Dc, pen);
  MoveToEx(s.Dc, -2000000000, 1, nullptr);
  // The span between the two ends, 4e9, does not fit in an int. The line is cut to the clip box
  // and fills the whole row y = 1.
  LineTo(s.Dc, 2000000000, 1);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(s.Value(x, 1), 0xFFFFFFu) << x;
  EXPECT_EQ(s.Value(0, 0), 0u);
  Ellipse(s.Dc, -2000000000, -2000000000, 2000000000, 2000000000);  // returns at once
  SelectObject(s.Dc, old);
  DeleteObject(pen);
}

// 24-bit pictures copied unscaled onto masked surfaces take a row path; it must give the
// converter's pixel for every colour, and stay inside the clip and the source.
TEST(Blit, UnscaledTrueColourCopiesMatchTheConverter) {
  // An odd width of 67 gives 201 bytes of pixels in a 204-byte row, so every source row has
  // padding.
  const int w = 67, h = 5;
  TSurface src(w, h, 24);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A linear congruential sequence; shifting by 8 leaves 24 bits, one random colour per pixel.
      seed = seed * 1103515245u + 12345u;
      src.Set(x, y, seed >> 8);
    }
  struct Case {
    int Bits;
    std::vector<DWORD> Masks;
  } cases[] = {{16, {0xF800, 0x7E0, 0x1F}}, {16, {0x7C00, 0x3E0, 0x1F}}, {32, {0xFF0000, 0xFF00, 0xFF}},
               {32, {0x3FF00000, 0xFFC00, 0x3FF}}};
  for (auto& c : cases) {
    // The surface is 4 columns wider than the clip. The blit at x 3 reaches column 69, so its tail
    // falls in clipped columns that must stay zero.
    TSurface dst(w + 4, h, c.Bits, {}, c.Masks);
    IntersectClipRect(dst.Dc, 0, 0, w, h);
    ASSERT_TRUE(BitBlt(dst.Dc, 3, 0, w, h, src.Dc, 0, 0, SRCCOPY));
    TColorConverter srcConv(24, 0, 0, 0);
    TColorConverter dstConv(c.Bits, c.Masks[0], c.Masks[1], c.Masks[2]);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Value(x, y), 0u);
      // Each copied pixel must equal the source value turned into a colour and back into the
      // destination layout.
      for (int x = 3; x < w; ++x)
        ASSERT_EQ(dst.Value(x, y), dstConv.FromColorRef(srcConv.ToColorRef(src.Value(x - 3, y))))
            << c.Bits << " bits at " << x << "," << y;
      for (int x = w; x < w + 4; ++x) EXPECT_EQ(dst.Value(x, y), 0u);  // clipped
    }
  }
}
