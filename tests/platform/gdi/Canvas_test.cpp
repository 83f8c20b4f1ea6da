/*
 * Draws text, shapes and pixels through TCanvas onto fixture surfaces and checks the results pixel
 * by pixel, covering font fallback, DrawTextA layout flags and font files registered at run time.
 * TCanvasFixture supplies a canvas over a surface that starts black, and its Snapshot gives the
 * raw pixels. The local Render helper draws one string on a fresh fixture, so two renderings can
 * be compared byte for byte. Tests that write font files work in a temporary directory named after
 * the process id and remove it at the end.
 */
#include "platform/gdi/Canvas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "tests/support/CanvasFixture.h"

using namespace platform;
using testing_support::TCanvasFixture;

namespace {

// Each call uses a new 120 x 40 fixture with a clear brush and white text, so equal snapshots mean
// equal glyphs in the same place.
std::vector<std::uint8_t> Render(const std::string& Family, int Size, TFontStyles Style, const std::string& Text) {
  TCanvasFixture f(120, 40);
  f.Canvas.Brush().SetStyle(TBrushStyle::bsClear);
  f.Canvas.Font().SetName(Family);
  f.Canvas.Font().SetSize(Size);
  f.Canvas.Font().SetStyle(Style);
  f.Canvas.Font().SetColor(clWhite);
  f.Canvas.TextOut(2, 2, Text);
  return f.Snapshot();
}

}  // namespace

TEST(CanvasText, CyrillicRendersThroughTheFallbackFace) {
  TCanvasFixture f(200, 40);
  f.Canvas.Brush().SetStyle(TBrushStyle::bsClear);
  f.Canvas.Font().SetName("Impact");
  f.Canvas.Font().SetSize(16);
  f.Canvas.Font().SetColor(clLime);
  f.Canvas.TextOut(3, 3, "Версия 1.12");
  EXPECT_GT(f.CountNot(RGB(0, 0, 0)), 100);
  EXPECT_EQ(f.Pixel(0, 0), RGB(0, 0, 0));  // left of the text stays
  // TextOut leaves the pen just after the text: its x plus the width of the string.
  EXPECT_EQ(f.Canvas.PenPos().X, 3 + f.Canvas.TextWidth("Версия 1.12"));
  // Real glyphs, not the missing-glyph box: two different letters look different.
  EXPECT_NE(Render("Impact", 16, 0, "Ж"), Render("Impact", 16, 0, "Щ"));
  EXPECT_NE(Render("Impact", 16, 0, "Ж"), Render("Impact", 16, 0, "\xF4\x8F\xBF\xBD"));  // U+10FFFD
  // "Impact" is a heavier face than the plain fallback for an unknown family.
  EXPECT_NE(Render("Impact", 16, 0, "Ж"), Render("No Such Family", 16, 0, "Ж"));
  // An unknown family falls back to the same face as the default name, so their pixels match
  // exactly.
  EXPECT_EQ(Render("No Such Family", 16, 0, "Ж"), Render("MS Sans Serif", 16, 0, "Ж"));
}

TEST(CanvasText, FreshBrushIsSolidWhiteAndPaintsBehindText) {
  TCanvasFixture f(100, 30);
  EXPECT_EQ(f.Canvas.Brush().Style(), TBrushStyle::bsSolid);
  EXPECT_EQ(f.Canvas.Brush().Color(), clWhite);
  f.Canvas.Font().SetColor(clBlack);
  f.Canvas.TextOut(0, 0, "i");
  // The text cell is filled in the brush colour, not only the glyph.
  const int w = f.Canvas.TextWidth("i");
  const int h = f.Canvas.TextHeight("i");
  // The last pixel of the text cell is white from the brush; two pixels past the width, the
  // surface stays black.
  EXPECT_EQ(f.Pixel(w - 1, h - 1), RGB(255, 255, 255));
  EXPECT_EQ(f.Pixel(w + 1, 0), RGB(0, 0, 0));

  // A clear brush leaves the background; a new brush colour makes it solid again.
  TCanvasFixture g(100, 30);
  g.Canvas.Brush().SetStyle(TBrushStyle::bsClear);
  g.Canvas.Font().SetColor(clRed);
  g.Canvas.TextOut(0, 0, "i");
  EXPECT_EQ(g.Pixel(w - 1, h - 1), RGB(0, 0, 0));
  g.Canvas.Brush().SetColor(clBlue);
  // Setting a brush colour switches a clear brush back to solid.
  EXPECT_EQ(g.Canvas.Brush().Style(), TBrushStyle::bsSolid);
  g.Canvas.TextOut(50, 0, "i");
  EXPECT_EQ(g.Pixel(50 + w - 1, h - 1), RGB(0, 0, 255));
}

TEST(CanvasText, DrawTextFlags) {
  TCanvasFixture f(200, 100);
  f.Canvas.Font().SetName("Tahoma");
  f.Canvas.Font().SetSize(10);
  HDC dc = f.Canvas.Handle();
  f.Canvas.Brush().SetStyle(TBrushStyle::bsClear);
  f.Canvas.Font().SetColor(clWhite);
  // DrawTextA below is called on the raw handle, so this empty TextOut is what puts the canvas
  // settings into the context first.
  f.Canvas.TextOut(0, 0, "");  // selects the font, its colour and the brush into the context
  const int line = f.Canvas.TextHeight("Wg");

  RECT calc{10, 10, 10, 10};
  // With DT_CALCRECT the rectangle is only measured: its right and bottom grow to fit the text,
  // and the return value is the text height.
  const int h = DrawTextA(dc, "Hello", &calc, DT_CALCRECT);
  EXPECT_EQ(h, line);
  EXPECT_EQ(calc.Right - calc.Left, f.Canvas.TextWidth("Hello"));
  EXPECT_EQ(calc.Bottom - calc.Top, line);

  // Word breaking: three words in a box that holds about one.
  RECT wrap{0, 0, f.Canvas.TextWidth("alpha") + 2, 0};
  DrawTextA(dc, "alpha beta gamma", &wrap, DT_CALCRECT | DT_WORDBREAK);
  // The box is 2 pixels wider than "alpha", so each of the three words takes a line: 3 * line.
  EXPECT_EQ(wrap.Bottom, 3 * line);
  // Line breaks count without DT_WORDBREAK; DT_SINGLELINE ignores them.
  RECT two{0, 0, 0, 0};
  EXPECT_EQ(DrawTextA(dc, "a\r\nb", &two, DT_CALCRECT), 2 * line);
  EXPECT_EQ(DrawTextA(dc, "a\r\nb", &two, DT_CALCRECT | DT_SINGLELINE), line);

  // Accelerator marks take no room; DT_NOPREFIX keeps them as text.
  RECT pre{0, 0, 0, 0}, plain{0, 0, 0, 0}, nopre{0, 0, 0, 0};
  DrawTextA(dc, "&File", &pre, DT_CALCRECT);
  DrawTextA(dc, "File", &plain, DT_CALCRECT);
  DrawTextA(dc, "&File", &nopre, DT_CALCRECT | DT_NOPREFIX);
  // "&File" measures the same as "File" because the ampersand marks an underline and takes no
  // room; with DT_NOPREFIX the ampersand is drawn as a character and widens the text.
  EXPECT_EQ(pre.Right, plain.Right);
  EXPECT_GT(nopre.Right, plain.Right);

  // Right-aligned text lands at the box's right edge, clipped to the box.
  RECT box{0, 50, 200, 50 + line};
  DrawTextA(f.Canvas.Handle(), "X", &box, DT_RIGHT);
  int rightmost = -1;
  for (int x = 0; x < 200; ++x)
    for (int y = 50; y < 50 + line; ++y)
      if (f.Pixel(x, y) != RGB(0, 0, 0)) rightmost = x;
  // The box spans 200 pixels, so a right-aligned X should end within the last 10 columns. The row
  // just below the box must stay black, which shows the text is clipped.
  EXPECT_GE(rightmost, 190);
  for (int x = 0; x < 200; ++x) EXPECT_EQ(f.Pixel(x, 50 + line), RGB(0, 0, 0));
}

TEST(FontRegistry, RegisteredFileIsFoundByItsFamily) {
  // A copy of a DejaVu face renamed inside (same-length family name), so only the
  // registration can find it.
  const std::string source = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
  std::ifstream in(source, std::ios::binary);
  ASSERT_TRUE(in) << source;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Replaces each occurrence and continues after the inserted text. From and To have the same
  // length, so offsets inside the font file stay valid.
  auto replaceAll = [&](const std::string& From, const std::string& To) {
    for (std::size_t p = data.find(From); p != std::string::npos; p = data.find(From, p + To.size()))
      data.replace(p, From.size(), To);
  };
  replaceAll("DejaVu", "Orbfnt");
  // The UTF-16 big-endian form of the name. The explicit length of 12 keeps the embedded zero
  // bytes, which a plain literal would stop at.
  replaceAll(std::string("\0D\0e\0j\0a\0V\0u", 12), std::string("\0O\0r\0b\0f\0n\0t", 12));
  const auto dir = std::filesystem::temp_directory_path() / ("fonttest" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "Ffxterm.ttf").string();
  std::ofstream(path, std::ios::binary) << data;

  const auto before = Render("Orbfnt Sans Mono", 14, fsBold, "Mono");
  // Before registration the renamed family is unknown, so it draws with the fallback face.
  EXPECT_EQ(before, Render("Unknown", 14, fsBold, "Mono"));  // not found yet: the fallback
  // Returns the number of faces added, 1 for this file.
  EXPECT_EQ(AddFontResourceA(path), 1);
  const auto registered = Render("Orbfnt Sans Mono", 14, fsBold, "Mono");
  EXPECT_NE(registered, before);
  // Once registered, the renamed face is found by its family and draws exactly as the DejaVu
  // original.
  EXPECT_EQ(registered, Render("DejaVu Sans Mono", 14, fsBold, "Mono"));
  EXPECT_TRUE(RemoveFontResourceA(path));
  // A second removal fails, since the file is no longer registered.
  EXPECT_FALSE(RemoveFontResourceA(path));
  EXPECT_EQ(Render("Orbfnt Sans Mono", 14, fsBold, "Mono"), before);

  EXPECT_EQ(AddFontResourceA((dir / "missing.ttf").string()), 0);
  std::ofstream(dir / "junk.ttf") << "not a font";
  // A missing file and a file that is not a font both add nothing and return 0.
  EXPECT_EQ(AddFontResourceA((dir / "junk.ttf").string()), 0);
  std::filesystem::remove_all(dir);
}

TEST(Canvas, ShapesPixelsAndCopyRect) {
  TCanvasFixture f(10, 10);
  f.Canvas.Brush().SetColor(clRed);
  // The rectangle excludes its right and bottom edges, so this fills pixels 0 to 1.
  f.Canvas.FillRect(TRect{0, 0, 2, 2});
  EXPECT_EQ(f.Canvas.Pixels(1, 1), clRed);
  f.Canvas.SetPixels(5, 5, clBtnFace);
  EXPECT_EQ(f.Canvas.Pixels(5, 5), static_cast<TColor>(RGB(192, 192, 192)));
  f.Canvas.Pen().SetColor(clLime);
  f.Canvas.MoveTo(0, 9);
  f.Canvas.LineTo(9, 9);
  EXPECT_EQ(f.Canvas.Pixels(8, 9), clLime);
  EXPECT_EQ(f.Canvas.PenPos(), (TPoint{9, 9}));

  TCanvasFixture g(10, 10);
  // The 2 x 2 source square is stretched into 4 x 4. Pixel (3, 3) maps back to source (1, 1),
  // which is red, while (4, 4) lies outside the destination rectangle.
  g.Canvas.CopyRect(TRect{0, 0, 4, 4}, &f.Canvas, TRect{0, 0, 2, 2});  // stretched 2x
  EXPECT_EQ(g.Canvas.Pixels(3, 3), clRed);
  EXPECT_EQ(g.Canvas.Pixels(4, 4), clBlack);

  int changing = 0, changed = 0;
  g.Canvas.OnChanging = [&](TCanvas*) { ++changing; };
  g.Canvas.OnChange = [&](TCanvas*) { ++changed; };
  g.Canvas.FillRect(TRect{0, 0, 1, 1});
  // One FillRect fires OnChanging and OnChange once each.
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
}

TEST(Canvas, WithoutAContextDrawingRaises) {
  TCanvas c;
  try {
    c.FillRect(TRect{0, 0, 1, 1});
    FAIL() << "no exception";
  } catch (const EInvalidCanvasOperation& e) {
    EXPECT_STREQ(e.what(), "Canvas does not allow drawing");
  }
}

TEST(Canvas, FontSizeAndHeight) {
  TFont f;
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_EQ(f.Size(), 8);
  // Heights match -(Size * 96 / 72) rounded: 8 gives 10.67, so -11; 16 gives 21.33, so -21; 10
  // gives 13.33, so -13.
  EXPECT_EQ(f.Height(), -11);
  f.SetSize(16);
  EXPECT_EQ(f.Height(), -21);
  f.SetSize(10);
  EXPECT_EQ(f.Height(), -13);
  EXPECT_EQ(f.Size(), 10);
  // System colours such as clBtnShadow map to fixed RGB values; a plain RGB colour passes through
  // unchanged.
  EXPECT_EQ(ColorToRGB(clBtnShadow), RGB(128, 128, 128));
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(192, 192, 192));
  EXPECT_EQ(ColorToRGB(static_cast<TColor>(RGB(1, 2, 3))), RGB(1, 2, 3));
}
