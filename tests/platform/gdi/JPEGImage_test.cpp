/*
 * Round-trips pictures through TJPEGImage: a generated gradient is assigned and saved as a JPEG,
 * then loaded back, decoded with DIBNeeded and compared channel by channel. Other tests cover
 * progressive files, the errors raised for damaged or oversized data, a decode failure that is
 * remembered, and finding a JPEG through TPicture and the graphic registry by its content. The
 * decoded pixels are rows of RowBytes bytes holding blue, green and red in that order. A loaded
 * file is kept as read, so saving it gives the same bytes until new data is loaded.
 */
#include "platform/gdi/JPEGImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/gdi/Canvas.h"

using namespace platform;

namespace {

// A picture that paints a smooth gradient, to compress.
class TGradient : public TGraphic {
 public:
  std::string ClassName() const override { return "TGradient"; }
  bool Empty() const override { return false; }
  int Width() const override { return 24; }
  int Height() const override { return 16; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  // Red steps 10 per column and green 15 per row, with blue fixed, so pixel (5, 5) is RGB(50, 75,
  // 128).
  static COLORREF At(int X, int Y) { return RGB(static_cast<BYTE>(X * 10), static_cast<BYTE>(Y * 15), 128); }
  // Paints each pixel through the canvas handle, offset by the rectangle's top-left corner.
  void Draw(TCanvas* C, const TRect& R) override {
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) SetPixel(C->Handle(), R.Left + x, R.Top + y, At(x, y));
  }
};

std::vector<std::uint8_t> Compress(int Quality, bool Progressive) {
  TGradient g;
  TJPEGImage j;
  j.CompressionQuality = Quality;
  j.ProgressiveEncoding = Progressive;
  // The JPEG is built from the gradient by Assign and written by SaveToStream at the chosen
  // quality and encoding.
  j.Assign(&g);
  TMemoryStream s;
  j.SaveToStream(s);
  return s.Bytes();
}

}  // namespace

TEST(JPEGImage, CompressesAndDecodesWithinRounding) {
  const auto high = Compress(95, false);
  ASSERT_GT(high.size(), 4u);
  EXPECT_EQ(high[0], 0xFF);
  // A JPEG file starts with the bytes 0xFF 0xD8, the start-of-image marker.
  EXPECT_EQ(high[1], 0xD8);
  // A lower quality must give a smaller file.
  EXPECT_LT(Compress(10, false).size(), high.size());

  TJPEGImage j;
  TBytesStream in(high.data(), static_cast<std::int64_t>(high.size()));
  j.LoadFromStream(in);
  EXPECT_EQ(j.Width(), 24);
  EXPECT_EQ(j.Height(), 16);
  EXPECT_FALSE(j.ProgressiveFile());
  const auto& px = j.DIBNeeded();
  int worst = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      const std::uint8_t* p = px.data() + y * j.RowBytes() + 3 * x;
      const COLORREF want = TGradient::At(x, y);
      worst = std::max({worst, std::abs(p[2] - GetRValue(want)), std::abs(p[1] - GetGValue(want)),
                        std::abs(p[0] - GetBValue(want))});
    }
  // Quality 95 keeps every channel within 12 of the gradient.
  EXPECT_LE(worst, 12);
  // A file that was read is written back unchanged.
  TMemoryStream out;
  j.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), high);
}

TEST(JPEGImage, ProgressiveFilesDecodeToTheSamePicture) {
  const auto prog = Compress(90, true);
  TJPEGImage a, b;
  TBytesStream sa(prog.data(), static_cast<std::int64_t>(prog.size()));
  a.LoadFromStream(sa);
  EXPECT_TRUE(a.ProgressiveFile());
  const auto base = Compress(90, false);
  TBytesStream sb(base.data(), static_cast<std::int64_t>(base.size()));
  b.LoadFromStream(sb);
  const auto& pa = a.DIBNeeded();
  const auto& pb = b.DIBNeeded();
  ASSERT_EQ(pa.size(), pb.size());
  // Progressive and baseline decodes at quality 90 agree within 3 on every byte.
  for (std::size_t i = 0; i < pa.size(); ++i) ASSERT_LE(std::abs(pa[i] - pb[i]), 3) << i;
}

TEST(JPEGImage, BadDataRaisesTheLibraryError) {
  const std::uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
  TJPEGImage j;
  TBytesStream s(junk, sizeof junk);
  try {
    j.LoadFromStream(s);
    FAIL() << "no exception";
  } catch (const EJPEG& e) {
    // rfind at position 0 tests that the message starts with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("JPEG error #", 0), 0u) << e.what();
  }
  // A failed load leaves the image empty.
  EXPECT_TRUE(j.Empty());
  // A file cut short after its headers loads; decoding it either fills in or raises,
  // and never reads past the data.
  auto cut = Compress(80, false);
  // Dropping the last 12 bytes keeps the headers, so Width still reads 24; either outcome of the
  // decode is accepted.
  cut.resize(cut.size() - 12);
  TBytesStream c(cut.data(), static_cast<std::int64_t>(cut.size()));
  j.LoadFromStream(c);
  EXPECT_EQ(j.Width(), 24);
  try {
    j.DIBNeeded();
  } catch (const EJPEG&) {
  }
}

// A picture whose headers read well but whose data does not decode (a broken Huffman
// table): every draw raises the same error, the decode is not tried again, and nothing
// leaks (the sanitizer run's leak check).
TEST(JPEGImage, AFailedDecodeIsRememberedAndLeaksNothing) {
  TMemoryStream file;
  file.LoadFromFile(ORB_TEST_SOURCE_DIR "/../../../fuzz/corpus/fuzz_jpeg/jpeg-bad-huffman.jpg");
  TJPEGImage j;
  file.SetPosition(0);
  j.LoadFromStream(file);
  EXPECT_FALSE(j.Empty());
  // Loading reads only the headers; the decode is first tried by DIBNeeded, so the flag is still
  // clear.
  EXPECT_FALSE(j.DecodeFailed());
  for (int draw = 0; draw < 3; ++draw) {
    try {
      j.DIBNeeded();
      FAIL() << "no exception at draw " << draw;
    } catch (const EJPEG& e) {
      EXPECT_STREQ(e.what(), "JPEG error #35") << draw;
    }
    EXPECT_TRUE(j.DecodeFailed());
  }
  // Its file is still written back as read; new data is decoded afresh.
  TMemoryStream out;
  j.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), file.Bytes());
  const auto good = Compress(90, false);
  TBytesStream in(good.data(), static_cast<std::int64_t>(good.size()));
  j.LoadFromStream(in);
  // Loading new data clears the failure flag; the decoded buffer is RowBytes bytes per row for 16
  // rows.
  EXPECT_FALSE(j.DecodeFailed());
  EXPECT_EQ(j.DIBNeeded().size(), static_cast<std::size_t>(j.RowBytes() * 16));
}

// A header that promises more pixels than a decode may take is refused at load, with its
// size in the message, before any memory is taken for the pixels.
TEST(JPEGImage, APictureTooLargeToDecodeIsRefusedAtLoad) {
  struct Case {
    int Width, Height;
    bool Loads;
  } cases[] = {{16384, 4096, true}, {16384, 4097, false}, {10000, 10000, false}, {16385, 1, false}};
  for (const Case& c : cases) {
    auto bytes = Compress(90, false);
    const std::uint8_t sof[] = {0xFF, 0xC0};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(sof), std::end(sof)) - bytes.begin();
    // After FF C0 come two bytes of segment length and one of precision, so the height sits at
    // offsets 5 and 6 and the width at 7 and 8, both big-endian.
    ASSERT_LT(at + 9, static_cast<std::ptrdiff_t>(bytes.size()));
    bytes[at + 5] = static_cast<std::uint8_t>(c.Height >> 8);
    bytes[at + 6] = static_cast<std::uint8_t>(c.Height);
    bytes[at + 7] = static_cast<std::uint8_t>(c.Width >> 8);
    bytes[at + 8] = static_cast<std::uint8_t>(c.Width);
    TJPEGImage j;
    TBytesStream in(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::string error;
    try {
      j.LoadFromStream(in);
    } catch (const EInvalidGraphic& e) {
      error = e.what();
    }
    if (c.Loads) {
      EXPECT_EQ(error, "");
      // 16384 * 4096 = 67108864, exactly 64 << 20, the largest total allowed. One more row, 10000
      // a side or 16385 columns each goes over a limit.
      EXPECT_EQ(j.Width() * std::int64_t{j.Height()}, std::int64_t{64} << 20);
    } else {
      EXPECT_EQ(error, Format("JPEG image too large (%dx%d pixels; at most 16384 a side and 64 M in all)", c.Width,
                              c.Height));
      EXPECT_TRUE(j.Empty());
    }
  }
}

TEST(JPEGImage, PictureFindsItByContentAndStoresItsData) {
  // Registers TJPEGImage so that TPicture can pick it for JPEG content.
  RegisterJPEGImage();
  const auto bytes = Compress(90, false);
  const auto dir = std::filesystem::temp_directory_path() / ("jpegtest" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "looks_like.bmp").string();
  {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    m.SaveToFile(path);
  }
  TPicture picture;
  // The file is named .bmp but holds JPEG bytes, so the class is chosen from the content, not the
  // extension.
  picture.LoadFromFile(path);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TJPEGImage");
  EXPECT_EQ(picture.Width(), 24);
  std::filesystem::remove_all(dir);

  TMemoryStream data;
  picture.WriteData(data);
  data.SetPosition(0);
  TPicture back;
  back.ReadData(data);
  ASSERT_NE(back.Graphic(), nullptr);
  EXPECT_EQ(back.Graphic()->Height(), 16);
  // ReadData consumes exactly what WriteData wrote.
  EXPECT_EQ(data.Position(), data.Size());

  // Drawn on a canvas through the shared conversion.
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 24;
  // A positive height makes the bitmap bottom-up, at 32 bits per pixel.
  info.bmiHeader.biHeight = 16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  {
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Draw(0, 0, back.Graphic());
    const COLORREF c = GetPixel(dc, 5, 5);
    // Gradient pixel (5, 5) is RGB(50, 75, 128), checked with the same tolerance of 12 as the
    // decode test.
    EXPECT_NEAR(GetRValue(c), 50, 12);
    EXPECT_NEAR(GetGValue(c), 75, 12);
    // The canvas is detached before the context is selected back and deleted.
    canvas.SetHandle(nullptr);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(GraphicRegistry, UnknownClassesAndExtensions) {
  EXPECT_EQ(CreateGraphic("TNoSuchGraphic"), nullptr);
  TMemoryStream m;
  const char bytes[] = "\x0ETNoSuchGraphicxyz";
  m.WriteBuffer(bytes, sizeof bytes - 1);
  m.SetPosition(0);
  TPicture p;
  p.ReadData(m);
  // A stream naming an unregistered class yields no graphic rather than raising.
  EXPECT_EQ(p.Graphic(), nullptr);
  TMemoryStream other;
  other.WriteBuffer("plain text", 10);
  other.SetPosition(0);
  try {
    // With content that no format recognises and an unknown extension, loading raises and names
    // the extension.
    p.LoadFromStream(other, "xyz");
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
  }
}
