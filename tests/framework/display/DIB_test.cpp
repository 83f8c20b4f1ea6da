#include "framework/display/DIB.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

#include "BmpBuilder.h"
#include "platform/toolkit/Streaming.h"

using namespace framework;
using bmpfixture::Bmp;
using bmpfixture::Build;

namespace {

void LoadBytes(TDIB& Dib, const std::vector<std::uint8_t>& Bytes) {
  TBytesStream s(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  Dib.LoadFromStream(s);
}

std::vector<std::uint8_t> SaveBytes(TDIB& Dib) {
  TMemoryStream s;
  Dib.SaveToStream(s);
  return s.Bytes();
}

void ExpectPixels(TDIB& Dib, const std::vector<std::vector<std::uint32_t>>& Rows) {
  ASSERT_EQ(Dib.Height(), static_cast<int>(Rows.size()));
  for (int y = 0; y < Dib.Height(); ++y)
    for (int x = 0; x < Dib.Width(); ++x)
      ASSERT_EQ(Dib.PixelValue(x, y), Rows[y][x]) << "pixel (" << x << ", " << y << ")";
}

// A small 8-bit picture: 3 x 2, rows 1 2 3 over 4 5 6.
Bmp SmallBmp() {
  Bmp b;
  b.Width = 3;
  b.Height = 2;
  b.BitCount = 8;
  b.Palette = bmpfixture::Palette(256);
  b.Rows = {{1, 2, 3}, {4, 5, 6}};
  return b;
}

// The small picture, standing as "the old image" in failure tests.
void LoadOldImage(TDIB& Dib) { LoadBytes(Dib, Build(SmallBmp())); }

}  // namespace

// -------------------------------------------------------------------------------------------
// Reading: every depth, odd widths, both orders, both headers.

TEST(DIBRead, EveryDepthAndOddWidthMatchesThePackedValues) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    for (int width : {1, 3, 7, 9, 33}) {
      for (bool topDown : {false, true}) {
        Bmp b;
        b.Width = width;
        b.Height = topDown ? -5 : 5;
        b.BitCount = bits;
        if (bits <= 8) b.Palette = bmpfixture::Palette(1 << bits);
        b.Rows = bmpfixture::Pattern(width, 5, bits);
        TDIB dib;
        LoadBytes(dib, Build(b));
        SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << (topDown ? ", top-down" : ""));
        EXPECT_EQ(dib.Width(), width);
        EXPECT_EQ(dib.Height(), 5);
        EXPECT_EQ(dib.BitCount(), bits);
        EXPECT_EQ(dib.WidthBytes(), ((bits * width + 31) / 32) * 4);
        ExpectPixels(dib, b.Rows);
      }
    }
  }
}

TEST(DIBRead, TopDownFileGivesTheSameMemoryAsBottomUp) {
  Bmp b;
  b.Width = 5;
  b.Height = 4;
  b.BitCount = 24;
  b.Rows = bmpfixture::Pattern(5, 4, 24);
  TDIB up, down;
  LoadBytes(up, Build(b));
  b.Height = -4;
  LoadBytes(down, Build(b));
  ASSERT_EQ(up.Size(), down.Size());
  EXPECT_EQ(0, std::memcmp(up.Bits(), down.Bits(), static_cast<std::size_t>(up.Size())));
  // And saving writes it bottom-up with a positive height: the bottom-up file itself.
  b.Height = 4;
  EXPECT_EQ(SaveBytes(down), Build(b));
}

TEST(DIBRead, CoreHeaderReadsThreeBytePaletteEntries) {
  Bmp b;
  b.HeaderSize = 12;
  b.Width = 3;
  b.Height = 2;
  b.BitCount = 8;
  b.Palette = bmpfixture::Palette(256);  // 768 bytes
  b.Rows = {{0, 255, 17}, {128, 1, 2}};
  TDIB dib;
  LoadBytes(dib, Build(b));
  ExpectPixels(dib, b.Rows);
  for (int i : {0, 17, 128, 255}) {
    const std::uint32_t c = b.Palette[i];
    EXPECT_EQ(dib.ColorTable[i].rgbRed, (c >> 16) & 255) << i;
    EXPECT_EQ(dib.ColorTable[i].rgbGreen, (c >> 8) & 255) << i;
    EXPECT_EQ(dib.ColorTable[i].rgbBlue, c & 255) << i;
    EXPECT_EQ(dib.ColorTable[i].rgbReserved, 0) << i;
  }
}

TEST(DIBRead, SixteenBitLayouts) {
  struct Case {
    std::uint32_t Compression;
    std::vector<std::uint32_t> Masks;
    TChannelFormat Expected;
  };
  const Case cases[] = {
      {0, {}, MakeChannelFormat(5, 5, 5)},
      {3, {0x7C00, 0x3E0, 0x1F}, MakeChannelFormat(5, 5, 5)},
      {3, {0xF800, 0x7E0, 0x1F}, MakeChannelFormat(5, 6, 5)},
  };
  for (const Case& c : cases) {
    Bmp b;
    b.Width = 3;
    b.Height = 2;
    b.BitCount = 16;
    b.Compression = c.Compression;
    b.Masks = c.Masks;
    b.Rows = {{0x7FFF, 0x1F, 0x3E0}, {0x7C00, 0, 0x1234}};
    TDIB dib;
    LoadBytes(dib, Build(b));
    EXPECT_EQ(dib.NowPixelFormat(), c.Expected);
    ExpectPixels(dib, b.Rows);
  }
  const TChannelFormat f = MakeChannelFormat(5, 6, 5);
  EXPECT_EQ(f.RBitMask, 0xF800);
  EXPECT_EQ(f.GBitMask, 0x7E0);
  EXPECT_EQ(f.BBitMask, 0x1F);
  EXPECT_EQ(f.RShift, 8);
  EXPECT_EQ(f.GShift, 3);
  EXPECT_EQ(f.BShift, 3);
  EXPECT_EQ(f.GBitCount2, 2);
}

TEST(DIBRead, ChannelBitCountTakesTheFirstRunFromTheLowestSetBit) {
  EXPECT_EQ(ChannelBitCount(0xF800), 5);
  EXPECT_EQ(ChannelBitCount(0x7E0), 6);
  EXPECT_EQ(ChannelBitCount(0xF0F0), 4);  // only the first run counts
  EXPECT_EQ(ChannelBitCount(0), 0);
  EXPECT_EQ(ChannelBitCount(0x80000000u), 1);
}

TEST(DIBRead, FourBitWidthThreeRowLayout) {
  Bmp b;
  b.Width = 3;
  b.Height = 1;
  b.BitCount = 4;
  b.Palette = bmpfixture::Palette(16);
  b.Rows = {{1, 2, 0xC}};
  TDIB dib;
  LoadBytes(dib, Build(b));
  EXPECT_EQ(dib.WidthBytes(), 4);
  EXPECT_EQ(dib.ScanLine(0)[1] >> 4, 0xC);  // pixel 2: high nibble of byte 1
  dib.SetPixelValue(2, 0, 0x5);
  EXPECT_EQ(dib.ScanLine(0)[1], 0x50);
  dib.SetPixelValue(1, 0, 0xF7);  // only the low 4 bits count
  EXPECT_EQ(dib.ScanLine(0)[0], 0x17);
}

TEST(DIBRead, OffsetToBitsIsIgnored) {
  // Kept as designed: the palette and pixels follow the header whatever the offset says.
  Bmp b;
  b.Width = 2;
  b.Height = 2;
  b.BitCount = 24;
  b.Rows = {{0x112233, 0x445566}, {0x778899, 0xAABBCC}};
  b.OffBits = 9999;
  TDIB dib;
  LoadBytes(dib, Build(b));
  ExpectPixels(dib, b.Rows);
}

TEST(DIBRead, EmptyAndTooShortBodies) {
  TDIB dib;
  LoadOldImage(dib);
  TMemoryStream empty;
  dib.ReadData(empty);
  EXPECT_TRUE(dib.Empty());

  const std::uint8_t two[2] = {40, 0};
  TBytesStream s(two, 2);
  try {
    dib.ReadData(s);
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "DIB is invalid");
  }

  // A file stream with nothing in it leaves the picture as it was.
  LoadOldImage(dib);
  TMemoryStream nothing;
  dib.LoadFromStream(nothing);
  EXPECT_EQ(dib.Width(), 3);
}

// -------------------------------------------------------------------------------------------
// RLE: escapes, literals with padding, kept compressed, written with the compressed length.

namespace {

// An RLE8 picture 6 x 4 and the pixels it encodes (top row first).
Bmp Rle8Fixture(std::vector<std::vector<std::uint32_t>>& Expected) {
  Bmp b;
  b.Width = 6;
  b.Height = 4;
  b.BitCount = 8;
  b.Compression = 1;
  b.Palette = bmpfixture::Palette(256);
  b.Raw = {
      3, 7,             // bottom row: 7 7 7
      0, 3, 1, 2, 3, 0, // odd literal of 3, padded
      0, 0,             // end of line
      0, 2, 2, 1,       // delta: x + 2, one row up -> row 2 from the bottom, x = 2
      2, 9,             // 9 9 at x 2..3
      0, 0,             // end of line -> top row
      6, 5,             // 5 5 5 5 5 5
      0, 1,             // end of picture
      4, 4,             // ignored after the end
  };
  Expected = {{5, 5, 5, 5, 5, 5}, {0, 0, 9, 9, 0, 0}, {0, 0, 0, 0, 0, 0}, {7, 7, 7, 1, 2, 3}};
  return b;
}

}  // namespace

TEST(DIBRle, Rle8ExpandsEscapesDeltaAndPaddedLiterals) {
  std::vector<std::vector<std::uint32_t>> expected;
  TDIB dib;
  LoadBytes(dib, Build(Rle8Fixture(expected)));
  EXPECT_TRUE(dib.Image()->Compressed());
  ExpectPixels(dib, expected);
  EXPECT_FALSE(dib.Image()->Compressed());
}

TEST(DIBRle, Rle4AlternatesNibblesAndPadsOddLiterals) {
  Bmp b;
  b.Width = 7;
  b.Height = 2;
  b.BitCount = 4;
  b.Compression = 2;
  b.Palette = bmpfixture::Palette(16);
  b.Raw = {
      5, 0x12,             // 1 2 1 2 1
      0, 0,                // end of line
      0, 3, 0xAB, 0xC0,    // literal of 3 nibbles A B C, 2 bytes (even: no pad)
      0, 5, 0x34, 0x56, 0x70, 0,  // literal of 5 nibbles in 3 bytes, padded
      0, 1,
  };
  TDIB dib;
  LoadBytes(dib, Build(b));
  ExpectPixels(dib, {{0xA, 0xB, 0xC, 3, 4, 5, 6}, {1, 2, 1, 2, 1, 0, 0}});
}

TEST(DIBRle, CompressedImageIsWrittenWithItsOwnLength) {
  // Mended: the image size of an RLE image is its data's length, and exactly that many
  // bytes are written (the uncompressed size would read past the block).
  std::vector<std::vector<std::uint32_t>> expected;
  const Bmp b = Rle8Fixture(expected);
  TDIB dib;
  LoadBytes(dib, Build(b));
  const auto saved = SaveBytes(dib);
  EXPECT_EQ(saved.size(), 14 + 40 + 1024 + b.Raw.size());
  std::uint32_t sizeImage, compression;
  std::memcpy(&compression, saved.data() + 14 + 16, 4);
  std::memcpy(&sizeImage, saved.data() + 14 + 20, 4);
  EXPECT_EQ(compression, 1u);
  EXPECT_EQ(sizeImage, b.Raw.size());
  TDIB again;
  LoadBytes(again, saved);
  ExpectPixels(again, expected);
}

TEST(DIBRle, RunsPastRowsAndPictureStayInside) {
  // Runs longer than a row, deltas beyond the picture and a literal running off the end
  // of the data: the expansion must neither read nor write outside its blocks.
  Bmp b;
  b.Width = 3;
  b.Height = 2;
  b.BitCount = 8;
  b.Compression = 1;
  b.Palette = bmpfixture::Palette(256);
  b.Raw = {255, 1, 0, 2, 250, 250, 200, 3, 0, 0, 0, 0, 0, 0, 9, 9, 0, 200, 1};
  TDIB dib;
  LoadBytes(dib, Build(b));
  EXPECT_EQ(dib.PixelValue(0, 1), 1u);  // bottom row from the first run, cut at the row end
  EXPECT_EQ(dib.PixelValue(2, 1), 1u);
  EXPECT_EQ(dib.PixelValue(0, 0), 0u);
}

// -------------------------------------------------------------------------------------------
// Bad files: each raises its message and keeps the old image.

TEST(DIBBadFiles, RaiseTheirMessageAndKeepTheOldImage) {
  auto base = [] {
    Bmp b;
    b.Width = 4;
    b.Height = 4;
    b.BitCount = 8;
    b.Palette = bmpfixture::Palette(256);
    b.Rows = bmpfixture::Pattern(4, 4, 8);
    return b;
  };
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Message;
  };
  std::vector<Case> cases;
  {
    auto bytes = Build(base());
    bytes.resize(10);
    cases.push_back({"file header cut short", bytes, "DIB is invalid"});
  }
  {
    auto bytes = Build(base());
    bytes[0] = 'X';
    cases.push_back({"not BM", bytes, "DIB is invalid"});
  }
  {
    auto bytes = Build(base());
    bytes.resize(14 + 20);
    cases.push_back({"info header cut short", bytes, "DIB is invalid"});
  }
  for (int size : {0, 16, 64, 108, 124}) {
    Bmp b = base();
    b.HeaderSize = size;
    cases.push_back({"header size", Build(b), "DIB is invalid"});
  }
  {
    Bmp b = base();
    b.BitCount = 0;
    b.Palette.clear();
    b.Rows.clear();
    b.Raw.assign(64, 0);
    cases.push_back({"zero bits", Build(b), "Bitcount in invalid (0)"});
  }
  {
    Bmp b = base();
    b.BitCount = 2;
    b.Palette = bmpfixture::Palette(4);
    cases.push_back({"two bits", Build(b), "Bitcount in invalid (2)"});
  }
  {
    Bmp b = base();
    b.BitCount = 16;
    b.Compression = 3;
    b.Palette.clear();
    b.Masks = {0xF000, 0xF00, 0xF0};
    b.Rows = bmpfixture::Pattern(4, 4, 16);
    cases.push_back({"odd 16-bit masks", Build(b), "PixelFormat in invalid"});
  }
  {
    Bmp b = base();
    b.BitCount = 32;
    b.Compression = 3;
    b.Palette.clear();
    b.Masks = {0x3FF00000, 0xFFC00, 0x3FF};
    b.Rows = bmpfixture::Pattern(4, 4, 32);
    cases.push_back({"ten-bit channels", Build(b), "PixelFormat in invalid"});
  }
  {
    Bmp b = base();
    b.Compression = 4;
    cases.push_back({"unknown compression", Build(b), "DIB is invalid"});
  }
  {
    Bmp b = base();
    b.Compression = 2;  // RLE4 on an 8-bit picture
    cases.push_back({"RLE4 at 8 bits", Build(b), "DIB is invalid"});
  }
  {
    Bmp b = base();
    b.BitCount = 4;
    b.Palette = bmpfixture::Palette(16);
    b.Compression = 1;  // RLE8 on a 4-bit picture
    cases.push_back({"RLE8 at 4 bits", Build(b), "DIB is invalid"});
  }
  for (std::int32_t w : {0, -4}) {
    Bmp b = base();
    b.Width = w;
    cases.push_back({"width not positive", Build(b), "DIB is invalid"});
  }
  for (std::int32_t h : {0, INT_MIN}) {
    Bmp b = base();
    b.Height = h;
    b.Rows.clear();
    cases.push_back({"height 0 or INT_MIN", Build(b), "DIB is invalid"});
  }
  {
    // Mended: 0x40000001 x 4 at 32 bits overflows 32-bit arithmetic to a tiny size.
    Bmp b = base();
    b.BitCount = 32;
    b.Palette.clear();
    b.Width = 0x40000001;
    b.Rows.clear();
    b.Raw.assign(64, 0);
    cases.push_back({"width overflowing 32 bits", Build(b), "DIB is invalid"});
  }
  {
    Bmp b = base();
    b.Width = 16385;
    b.Height = 1;
    b.Rows.clear();
    b.Raw.assign(16388, 0);
    cases.push_back({"width above the cap", Build(b), "DIB is invalid"});
  }
  {
    Bmp b = base();
    b.Height = -16385;
    b.Width = 1;
    b.Rows.clear();
    b.Raw.assign(16385 * 4, 0);
    cases.push_back({"height above the cap", Build(b), "DIB is invalid"});
  }
  {
    auto bytes = Build(base());
    bytes.resize(bytes.size() - 1);
    cases.push_back({"truncated pixels", bytes, "DIB is invalid"});
  }
  {
    Bmp b = base();
    b.Height = -4;
    auto bytes = Build(b);
    bytes.resize(bytes.size() - 5);
    cases.push_back({"truncated top-down pixels", bytes, "DIB is invalid"});
  }
  {
    Bmp b = base();
    b.ClrUsed = 200;
    auto bytes = Build(b);
    bytes.resize(14 + 40 + 100);
    cases.push_back({"truncated palette", bytes, "DIB is invalid"});
  }
  {
    // Mended: RLE data is read at exactly its stated size, checked against the stream.
    Bmp b = base();
    b.Compression = 1;
    b.Rows.clear();
    b.Raw = {4, 1, 0, 1};
    b.SizeImage = 0x7FFFFFFF;
    cases.push_back({"RLE size beyond the stream", Build(b), "DIB is invalid"});
  }
  {
    Bmp b = base();
    b.BitCount = 16;
    b.Compression = 3;
    b.Palette.clear();
    b.Rows.clear();
    auto bytes = Build(b);
    bytes.resize(14 + 40 + 6);
    cases.push_back({"masks cut short", bytes, "DIB is invalid"});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDIB dib;
    LoadOldImage(dib);
    const TDIBSharedImage* old = dib.Image();
    try {
      LoadBytes(dib, c.Bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), c.Message);
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_EQ(dib.Image(), old);
    ExpectPixels(dib, {{1, 2, 3}, {4, 5, 6}});
  }
}

// -------------------------------------------------------------------------------------------
// Writing.

TEST(DIBWrite, OwnBottomUpFilesRoundTripByteForByte) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    TDIB dib;
    if (bits == 16) dib.PixelFormat = MakeChannelFormat(5, 6, 5);
    dib.SetSize(5, 3, bits);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) dib.SetPixelValue(x, y, static_cast<DWORD>(x * 7 + y * 13 + 1));
    const auto first = SaveBytes(dib);
    // The file header: "BM", the sizes and the offset to the pixels.
    std::uint32_t fileSize, offBits;
    std::memcpy(&fileSize, first.data() + 2, 4);
    std::memcpy(&offBits, first.data() + 10, 4);
    EXPECT_EQ(fileSize, first.size());
    EXPECT_EQ(offBits, first.size() - static_cast<std::size_t>(dib.Size()));
    TDIB again;
    LoadBytes(again, first);
    EXPECT_EQ(SaveBytes(again), first);
    EXPECT_EQ(again.NowPixelFormat(), dib.NowPixelFormat());
  }
}

TEST(DIBWrite, EmptyPictureWritesNothing) {
  TDIB dib;
  EXPECT_TRUE(SaveBytes(dib).empty());
  TMemoryStream data;
  dib.WriteData(data);
  EXPECT_EQ(data.Size(), 0);
}

TEST(DIBWrite, ClipboardFormatRoundTrip) {
  TDIB dib;
  LoadOldImage(dib);
  WORD format = 0;
  HGLOBAL data = nullptr;
  HPALETTE palette = reinterpret_cast<HPALETTE>(1);
  dib.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, 8);
  EXPECT_EQ(palette, nullptr);
  TDIB back;
  back.LoadFromClipboardFormat(format, data, nullptr);
  ExpectPixels(back, {{1, 2, 3}, {4, 5, 6}});
  GlobalFree(data);
}

// -------------------------------------------------------------------------------------------
// Sharing, sizes and palettes.

TEST(DIBShare, AssignSharesUntilOneSideWrites) {
  TDIB a, b;
  LoadOldImage(a);
  b.Assign(&a);
  EXPECT_EQ(a.Image(), b.Image());
  b.SetPixelValue(0, 0, 99);
  EXPECT_NE(a.Image(), b.Image());
  EXPECT_EQ(a.PixelValue(0, 0), 1u);
  EXPECT_EQ(b.PixelValue(0, 0), 99u);
  // A private memory image is written in place.
  const TDIBSharedImage* own = b.Image();
  b.SetPixelValue(1, 0, 42);
  EXPECT_EQ(b.Image(), own);
  EXPECT_TRUE(own->MemoryImage());
}

// Bottom-up pixels that the stream lends (an archive's mapping) stay where they lie; every
// change of the picture first takes a private copy, so the lender's bytes are never written,
// and the picture lets go of them.
TEST(DIBShare, LentPixelsStayWhereTheyLieUntilThePictureChanges) {
  const std::vector<std::uint8_t> file = Build(SmallBmp());
  const std::size_t pixels = file.size() - 2 * 4;  // two rows of 4 bytes, bottom row first
  struct Case {
    const char* Name;
    std::function<void(TDIB&)> Change;
    std::vector<std::vector<std::uint32_t>> After;
  };
  const Case cases[] = {
      {"a pixel set", [](TDIB& d) { d.SetPixelValue(0, 0, 99); }, {{99, 2, 3}, {4, 5, 6}}},
      {"a scan line written", [](TDIB& d) { d.ScanLine(1)[2] = 99; }, {{1, 2, 3}, {4, 5, 99}}},
      {"the bits written", [](TDIB& d) { d.Bits()[0] = 99; }, {{1, 2, 3}, {99, 5, 6}}},
      {"a new colour table",
       [](TDIB& d) {
         d.ColorTable[7] = RGBQUAD{1, 2, 3, 0};
         d.UpdatePalette();
       },
       {{1, 2, 3}, {4, 5, 6}}},
      {"the canvas drawn on", [](TDIB& d) { d.Canvas()->SetPixels(1, 1, d.Canvas()->Pixels(0, 0)); },
       {{1, 2, 3}, {4, 1, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(file);
    const std::weak_ptr<const std::vector<std::uint8_t>> watch = bytes;
    TDIB dib;
    {
      TSharedBytesStream s(std::shared_ptr<const std::uint8_t>(bytes, bytes->data()),
                           static_cast<std::int64_t>(file.size()));
      dib.LoadFromStream(s);
    }
    ASSERT_TRUE(dib.Image()->Lent());
    EXPECT_EQ(dib.ScanLineReadOnly(1), bytes->data() + pixels);
    ExpectPixels(dib, {{1, 2, 3}, {4, 5, 6}});
    const TDIBSharedImage* lent = dib.Image();
    bytes.reset();
    EXPECT_FALSE(watch.expired());

    c.Change(dib);
    EXPECT_NE(dib.Image(), lent);
    EXPECT_FALSE(dib.Image()->Lent());
    EXPECT_TRUE(watch.expired());
    ExpectPixels(dib, c.After);
  }
}

// Only bottom-up rows can be kept as they lie: other bodies are read into memory of the
// picture's own, as they are from a stream that lends nothing.
TEST(DIBShare, OnlyBottomUpRowsAreKeptWhereTheyLie) {
  struct Case {
    const char* Name;
    std::int32_t Height;
    std::uint32_t Compression;
    bool Shared;
    bool Lent;
  };
  const Case cases[] = {
      {"bottom-up", 2, 0, true, true},
      {"bottom-up from a stream that lends nothing", 2, 0, false, false},
      {"top-down", -2, 0, true, false},
      {"RLE8", 2, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bmp b = SmallBmp();
    b.Height = c.Height;
    b.Compression = c.Compression;
    b.Rows = {{1, 1, 1}, {4, 4, 4}};
    if (c.Compression == 1) b.Raw = {3, 4, 0, 0, 3, 1, 0, 1};  // the bottom row 4 4 4, then 1 1 1
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(Build(b));
    TDIB dib;
    if (c.Shared) {
      TSharedBytesStream s(std::shared_ptr<const std::uint8_t>(bytes, bytes->data()),
                           static_cast<std::int64_t>(bytes->size()));
      dib.LoadFromStream(s);
    } else {
      TBytesStream s(bytes->data(), static_cast<std::int64_t>(bytes->size()));
      dib.LoadFromStream(s);
    }
    EXPECT_EQ(dib.Image()->Lent(), c.Lent);
    ExpectPixels(dib, {{1, 1, 1}, {4, 4, 4}});
  }
}

TEST(DIBShare, DrawingOnTheCanvasMakesTheImagePrivate) {
  TDIB a, b;
  LoadOldImage(a);
  b.Assign(&a);
  TCanvas* canvas = b.Canvas();  // b becomes a DIB section of its own
  EXPECT_FALSE(b.Image()->MemoryImage());
  TDIB c;
  c.Assign(&b);  // shared again, now with a DIB section
  canvas->Brush().SetColor(static_cast<TColor>(b.ColorTable[200].rgbRed | b.ColorTable[200].rgbGreen << 8 |
                                               b.ColorTable[200].rgbBlue << 16));
  canvas->FillRect(TRect{0, 0, 1, 1});
  EXPECT_EQ(b.PixelValue(0, 0), 200u);
  EXPECT_EQ(c.PixelValue(0, 0), 1u);
  EXPECT_EQ(a.PixelValue(0, 0), 1u);
}

TEST(DIBShare, SizeSettersFollowTheEmptyRules) {
  TDIB dib;
  EXPECT_TRUE(dib.Empty());
  dib.SetWidth(5);  // on an empty picture: height at least 1, 8 bits
  EXPECT_EQ(dib.Width(), 5);
  EXPECT_EQ(dib.Height(), 1);
  EXPECT_EQ(dib.BitCount(), 8);
  dib.SetSize(5, 1, 24);
  dib.SetHeight(3);
  EXPECT_EQ(dib.BitCount(), 24);
  const TDIBSharedImage* image = dib.Image();
  dib.SetSize(5, 3, 24);  // same size and format: nothing happens
  EXPECT_EQ(dib.Image(), image);
  dib.SetWidth(0);
  EXPECT_TRUE(dib.Empty());
  EXPECT_THROW(dib.SetSize(2, 2, 7), EInvalidGraphicOperation);
  dib.PixelFormat = MakeChannelFormat(4, 4, 4);
  EXPECT_THROW(dib.SetSize(2, 2, 16), EInvalidGraphicOperation);
}

TEST(DIBPalette, EqualTablesShareOnePaletteThatOutlivesEitherPicture) {
  auto a = std::make_unique<TDIB>();
  auto b = std::make_unique<TDIB>();
  LoadOldImage(*a);
  b->SetSize(2, 2, 8);
  b->ColorTable = a->ColorTable;
  b->UpdatePalette();
  const HPALETTE pa = a->Palette();
  const HPALETTE pb = b->Palette();
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(pa, pb);
  a.reset();
  EXPECT_TRUE(IsGdiObject(pb));
  PALETTEENTRY e[2];
  ASSERT_EQ(GetPaletteEntries(pb, 1, 2, e), 2u);
  EXPECT_EQ(e[0].peRed, b->ColorTable[1].rgbRed);
  EXPECT_EQ(e[0].peBlue, b->ColorTable[1].rgbBlue);
  b.reset();
  EXPECT_FALSE(IsGdiObject(pb));
}

TEST(DIBPalette, UpdatePaletteKeepsTheEditedTableWhenUnsharing) {
  TDIB a, b;
  LoadOldImage(a);
  b.Assign(&a);
  b.ColorTable[1] = RGBQUAD{1, 2, 3, 0};
  b.UpdatePalette();
  EXPECT_NE(a.Image(), b.Image());
  EXPECT_EQ(b.Image()->ColorTable()[1], (RGBQUAD{1, 2, 3, 0}));
  EXPECT_NE(a.Image()->ColorTable()[1], (RGBQUAD{1, 2, 3, 0}));
  // The header block carries the new entry too (it is what gets written).
  const auto& info = b.Image()->BitmapInfo();
  EXPECT_EQ(info[40 + 4 * 1 + 2], 3);
}

TEST(DIBPalette, ConversionsSwapRedAndBlue) {
  EXPECT_EQ(MakeRGBQuad(0x12, 0x34, 0x56), 0x123456u);
  EXPECT_EQ(SwapRedBlue(0xAA123456u), 0x563412u);
  std::array<PALETTEENTRY, 256> entries{};
  entries[3] = PALETTEENTRY{10, 20, 30, 0xFF};
  const TRGBQuads q = PaletteEntriesToRGBQuads(entries);
  EXPECT_EQ(q[3], (RGBQUAD{30, 20, 10, 0}));
  EXPECT_EQ(RGBQuadsToPaletteEntries(q)[3].peRed, 10);
  const TRGBQuads ramp = GreyRamp();
  EXPECT_EQ(ramp[77], (RGBQUAD{77, 77, 77, 0}));
}

// -------------------------------------------------------------------------------------------
// Drawing and the picture classes.

TEST(DIBDraw, PalettedPictureDrawnOntoTrueColourCanvas) {
  TDIB src;
  LoadOldImage(src);
  TDIB dst;
  dst.SetSize(6, 4, 24);
  std::memset(dst.Bits(), 0, static_cast<std::size_t>(dst.Size()));
  dst.Canvas()->StretchDraw(TRect{0, 0, 6, 4}, &src);  // 2x in both directions
  const std::uint32_t c5 = bmpfixture::Palette(256)[5];
  EXPECT_EQ(dst.PixelValue(2, 2), c5);  // source (1, 1)
  EXPECT_EQ(dst.PixelValue(3, 3), c5);
  EXPECT_EQ(dst.PixelValue(5, 0), bmpfixture::Palette(256)[3]);
}

TEST(DIBDraw, AssignFromAnotherGraphicDrawsItAt24Bits) {
  // A TPicture holding a TDIB: the picture's graphic is drawn into 24 bits only when it is
  // not a TDIB; a TDIB is shared.
  TDIB src;
  LoadOldImage(src);
  TPicture picture;
  picture.SetGraphic(&src);
  TDIB dib;
  dib.Assign(&picture);
  EXPECT_EQ(dib.Image(), src.Image());
  TPicture none;
  dib.Assign(&none);
  EXPECT_TRUE(dib.Empty());
}

TEST(DIBPicture, FilesAreLoadedByContentAndDataByClassName) {
  TDIB src;
  LoadOldImage(src);
  const auto dir = std::filesystem::temp_directory_path() / ("dibtest" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "picture.jpg").string();  // the name lies; the content decides
  src.SaveToFile(path);
  TPicture picture;
  picture.LoadFromFile(path);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TDIB");
  EXPECT_EQ(picture.Width(), 3);
  std::filesystem::remove_all(dir);

  // The stored "Data": class name, then the picture's own data.
  TMemoryStream data;
  picture.WriteData(data);
  EXPECT_EQ(data.Memory()[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Memory()) + 1, 4), "TDIB");
  data.SetPosition(0);
  TPicture back;
  back.ReadData(data);
  ASSERT_NE(back.Graphic(), nullptr);
  EXPECT_EQ(back.Graphic()->Height(), 2);

  // An unregistered class leaves the picture empty without error.
  TMemoryStream unknown;
  const char stored[] = "\x0ATMetafileX" "garbage";
  unknown.WriteBuffer(stored, sizeof stored - 1);
  unknown.SetPosition(0);
  back.ReadData(unknown);
  EXPECT_EQ(back.Graphic(), nullptr);
}

namespace {

// Records the binary properties a class offers and feeds one of them.
class TRecordingFiler : public TFiler {
 public:
  explicit TRecordingFiler(TStream& S) : TFiler(S) {}
  void DefineProperty(const std::string&, TReaderProc, TWriterProc, bool) override {}
  void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override {
    Names.push_back(Name);
    if (Name == "DIB") {
      DIBReader = ReadData;
      DIBHasWriter = static_cast<bool>(WriteData) || HasData;
    }
  }
  std::vector<std::string> Names;
  TStreamProc DIBReader;
  bool DIBHasWriter = true;
};

class TChecker : public TGraphic {
 public:
  std::string ClassName() const override { return "TChecker"; }
  bool Empty() const override { return false; }
  int Width() const override { return 3; }
  int Height() const override { return 2; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  void Draw(TCanvas* C, const TRect& R) override {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) SetPixel(C->Handle(), R.Left + x, R.Top + y, (x + y) % 2 ? RGB(9, 8, 7) : 0);
  }
};

}  // namespace

TEST(DIBPicture, DIBPropertyReadsAWholeFileAndIsNeverWritten) {
  TDIB dib;
  TMemoryStream dummy;
  TRecordingFiler filer(dummy);
  dib.DefineProperties(&filer);
  EXPECT_THAT(filer.Names, testing::Contains("DIB"));
  EXPECT_FALSE(filer.DIBHasWriter);
  TDIB old;
  LoadOldImage(old);
  TMemoryStream file;
  old.SaveToStream(file);
  file.SetPosition(0);
  filer.DIBReader(file);
  ExpectPixels(dib, {{1, 2, 3}, {4, 5, 6}});
}

TEST(DIBDraw, AssignFromAnyOtherGraphicDrawsItIntoTwentyFourBits) {
  TChecker checker;
  TDIB dib;
  dib.Assign(&checker);
  EXPECT_EQ(dib.BitCount(), 24);
  ExpectPixels(dib, {{0, 0x090807, 0}, {0x090807, 0, 0x090807}});  // R in bits 16-23
}
