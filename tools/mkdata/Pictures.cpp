/*
 * Turns manifest picture entries into archive items. FindPainter picks a painter rule by name and
 * list. DrawSheet paints every frame into its own raster and composites the frames into a grid
 * whose width SheetColumns chooses. MakePictureItem turns that float sheet into a 24-bit DIB that
 * carries the entry's colour key. MakeTitleJpeg uses the same float-to-byte conversion for one
 * title picture and encodes it as a JPEG. The painter table inside FindPainter is built once, on
 * first use, as a function-local static.
 */
#include "tools/mkdata/Pictures.h"

#include <cctype>

#include "platform/core/SysUtils.h"
#include "platform/gdi/JPEGImage.h"
#include "tools/mkdata/Art.h"

namespace mkdata {

// Keeps the largest divisor c whose row of c cells fits in 2048 pixels, using 64-bit maths so the
// product cannot overflow. For example, Cells 12 and CellWidth 300: divisors 1 to 6 give 300 to
// 1800 pixels, but 12 gives 3600, so the result is 6 columns and 2 rows. If Cells is under 1, or a
// single cell is wider than 2048, the result stays 1.
int SheetColumns(int Cells, int CellWidth) {
  int best = 1;
  for (int c = 1; c <= Cells; ++c)
    if (Cells % c == 0 && static_cast<std::int64_t>(c) * CellWidth <= 2048) best = c;
  return best;
}

Sheet DrawSheet(const game::TManifestPicture& E, const std::string& List) {
  const PainterRule* rule = FindPainter(E.Name, List);
  if (!rule) throw platform::Exception(platform::Format("No painter draws the picture \"%s\"", E.Name.c_str()));
  Sheet s;
  s.Columns = SheetColumns(E.Cells, E.CellWidth);
  // This division is exact because Columns always divides Cells.
  s.Rows = E.Cells / s.Columns;
  s.Threshold = rule->Threshold;
  s.Pixels = Raster(s.Columns * E.CellWidth, s.Rows * E.CellHeight);
  Cell c;
  c.Name = E.Name;
  c.Base = E.Name;
  // A "_lighted" suffix, in any case, is stripped, so the lit and unlit variants share Base and
  // therefore Seed and Number; the painter gets Lighted instead.
  const std::string suffix = "_lighted";
  if (c.Base.size() > suffix.size() && platform::AnsiSameText(c.Base.substr(c.Base.size() - suffix.size()), suffix)) {
    c.Base.resize(c.Base.size() - suffix.size());
    c.Lighted = true;
  }
  // Trailing digits of Base become Number only when there are one to five of them, so stoi cannot
  // overflow. "Rock12" gives 12, while six or more digits leave Number as Cell holds it by
  // default.
  std::size_t d = c.Base.size();
  while (d > 0 && std::isdigit(static_cast<unsigned char>(c.Base[d - 1]))) --d;
  if (d < c.Base.size() && c.Base.size() - d < 6) c.Number = std::stoi(c.Base.substr(d));
  c.Frames = E.Cells;
  c.W = E.CellWidth;
  c.H = E.CellHeight;
  c.Seed = HashName(c.Base);
  // Each frame is painted into a fresh raster, so Blend's bounds check clips a painter to its
  // cell. Frame f then goes to column f % Columns and row f / Columns; frame 7 of 6 columns lands
  // at column 1, row 1.
  for (int f = 0; f < E.Cells; ++f) {
    c.Frame = f;
    Raster cell(E.CellWidth, E.CellHeight);
    rule->Paint(cell, c);
    s.Pixels.Composite(cell, (f % s.Columns) * E.CellWidth, (f / s.Columns) * E.CellHeight);
  }
  return s;
}

namespace {
// Clamps to 0..1 and rounds, so 0.5 gives 128 and values above 1 give 255.
std::uint8_t ChannelByte(float V) { return static_cast<std::uint8_t>(std::lround(Clamp01(V) * 255.f)); }
}  // namespace

std::vector<std::uint8_t> MakeTitleJpeg() {
  Raster r(TitleWidth, TitleHeight);
  PaintSetupTitle(r);
  platform::TBitmap bitmap;
  bitmap.SetSize(r.W, r.H);
  for (int y = 0; y < r.H; ++y)
    for (int x = 0; x < r.W; ++x) {
      // Premultiplied colour is the picture over black.
      const Px& p = r.At(x, y);
      bitmap.SetPixelRGB(x, y, (static_cast<std::uint32_t>(ChannelByte(p.R)) << 16) |
                                   (static_cast<std::uint32_t>(ChannelByte(p.G)) << 8) | ChannelByte(p.B));
    }
  platform::TJPEGImage jpeg;
  jpeg.CompressionQuality = 90;
  jpeg.Assign(&bitmap);
  return jpeg.JPEGNeeded();
}

PictureArchiveItem MakePictureItem(const game::TManifestPicture& E, const Sheet& S) {
  PictureArchiveItem item;
  item.Name = E.Name;
  item.PatternWidth = E.CellWidth;
  item.PatternHeight = E.CellHeight;
  // Key is read as 0xRRGGBB. TransparentColor repacks it with red in the low byte, so 0x102030
  // becomes 0x302010.
  item.Transparent = !E.Opaque;
  const std::uint8_t kr = static_cast<std::uint8_t>(E.Key >> 16), kg = static_cast<std::uint8_t>(E.Key >> 8),
                     kb = static_cast<std::uint8_t>(E.Key);
  item.TransparentColor = static_cast<platform::TColor>(kr | (kg << 8) | (kb << 16));
  const std::uint16_t key565 = To565(kr, kg, kb);
  auto dib = std::make_unique<framework::TDIB>();
  const Raster& R = S.Pixels;
  dib->SetSize(R.W, R.H, 24);
  auto byte = ChannelByte;
  for (int y = 0; y < R.H; ++y) {
    std::uint8_t* row = dib->ScanLine(y);
    for (int x = 0; x < R.W; ++x) {
      const Px& p = R.At(x, y);
      std::uint8_t r, g, b;
      // In a transparent picture, coverage below the painter's Threshold becomes exactly the key
      // colour. Coverage at or above it keeps its premultiplied colour, so soft edges darken
      // toward black rather than mixing with the key.
      if (!E.Opaque && p.A < S.Threshold) {
        r = kr, g = kg, b = kb;
      } else {
        // Premultiplied colour is the pixel over black space; an opaque picture's empty
        // places stay black too.
        r = byte(p.R), g = byte(p.G), b = byte(p.B);
        // A kept pixel that would equal the key at 16 bits gets its blue moved one 5-bit step, up
        // unless it is already at the top step 31. For example, blue 0x40 (step 8) becomes 0x48
        // (step 9). Blue fills the low five bits of the 565 value, so the change always makes it
        // differ from key565.
        if (To565(r, g, b) == key565) {
          // Nudge blue by one 565 step so that the pixel keeps showing.
          const int b5 = b >> 3;
          b = static_cast<std::uint8_t>(b5 < 31 ? (b5 + 1) << 3 : (b5 - 1) << 3);
        }
      }
      // DIB rows hold each pixel as blue, green, red.
      row[x * 3] = b;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = r;
    }
  }
  item.Picture = std::move(dib);
  return item;
}

// Matching runs in two stages. First come exact patterns; then patterns ending in '#', which match
// their prefix followed by one or more digits, with letters compared regardless of case. Each
// stage tries rules whose List equals List before rules with no list, and rules of another list
// never match. The first rule in table order wins. "Rock#" matches "rock7" but not "Rock" or
// "Rock7a".
const PainterRule* FindPainter(std::string_view Name, std::string_view List) {
  static const std::vector<PainterRule> rules = [] {
    std::vector<PainterRule> r;
    AddShipPainters(r);
    AddEffectPainters(r);
    AddScenePainters(r);
    AddInterfacePainters(r);
    return r;
  }();
  std::string base(Name);
  const std::string suffix = "_lighted";
  // The suffix is stripped as in DrawSheet, so a lit variant finds its unlit picture's painter.
  if (base.size() > suffix.size() && platform::AnsiSameText(base.substr(base.size() - suffix.size()), suffix))
    base.resize(base.size() - suffix.size());
  auto listOk = [&](const PainterRule& Rule, bool Own) {
    return Own ? !Rule.List.empty() && platform::AnsiSameText(Rule.List, List) : Rule.List.empty();
  };
  for (bool own : {true, false}) {
    for (const auto& rule : rules)
      if (listOk(rule, own) && rule.Pattern.back() != '#' && platform::AnsiSameText(rule.Pattern, base)) return &rule;
  }
  for (bool own : {true, false})
    for (const auto& rule : rules) {
      if (rule.Pattern.back() != '#' || !listOk(rule, own)) continue;
      const std::string prefix = rule.Pattern.substr(0, rule.Pattern.size() - 1);
      if (base.size() <= prefix.size() || !platform::AnsiSameText(base.substr(0, prefix.size()), prefix)) continue;
      bool digits = true;
      for (std::size_t i = prefix.size(); i < base.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(base[i]))) digits = false;
      if (digits) return &rule;
    }
  return nullptr;
}

}  // namespace mkdata
