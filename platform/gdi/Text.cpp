// Text through FreeType, and the font registry of the process. A font is asked for by
// family, height, weight and slant; the registered font files come first, then the DejaVu
// faces of the system. A family nobody has ("Impact", the old sans serif of dialogs)
// falls back to a DejaVu face, which covers Cyrillic.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/gdi/GdiInternal.h"

namespace platform {

using namespace gdi_detail;

namespace {

// Only this one directory is scanned, and only for .ttf files in it.
const char* const SystemFontDir = "/usr/share/fonts/truetype/dejavu/";

// One face of a font file. Index selects it inside a collection, and Bold and Italic come from
// FreeType's style flags.
struct TFaceInfo {
  std::string Path;
  long Index = 0;
  std::string Family;
  bool Bold = false;
  bool Italic = false;
};

// A rendered glyph. Coverage holds Width x Rows 8-bit alpha values row by row. Left and Top place
// it from the pen position and the baseline, and Advance is in whole pixels.
struct TGlyph {
  std::vector<std::uint8_t> Coverage;
  int Width = 0, Rows = 0, Left = 0, Top = 0;
  int Advance = 0;
};

// Process-wide FreeType state: the library handle, the registered and system face lists, faces
// opened by file and index, and rendered glyphs.
struct TFontEngine {
  FT_Library Library = nullptr;
  // Set after a failed FT_Init_FreeType, so initialisation is not retried on every call.
  bool Failed = false;
  std::vector<TFaceInfo> Registered;
  std::vector<TFaceInfo> System;
  // The system directory is read at most once, on the first lookup that no registered face
  // answers.
  bool SystemScanned = false;
  std::map<std::pair<std::string, long>, FT_Face> Faces;
  // Glyphs by face, pixel size and glyph index.
  std::map<std::tuple<FT_Face, int, unsigned>, TGlyph> Glyphs;

  // Faces are released before the library that owns them.
  ~TFontEngine() {
    for (auto& f : Faces) FT_Done_Face(f.second);
    if (Library) FT_Done_FreeType(Library);
  }

  // Initialises FreeType on first use, and returns false from then on if that failed.
  bool Ready() {
    if (!Library && !Failed) Failed = FT_Init_FreeType(&Library) != 0;
    return Library != nullptr;
  }

  // Reads every face of a file; empty when it is not a font.
  std::vector<TFaceInfo> Probe(const std::string& Path) {
    std::vector<TFaceInfo> out;
    if (!Ready()) return out;
    FT_Face face = nullptr;
    if (FT_New_Face(Library, Path.c_str(), 0, &face) != 0) return out;
    // A first open of face 0 gives the number of faces in the file; each face is then opened on
    // its own.
    const long count = face->num_faces;
    FT_Done_Face(face);
    // At most 64 faces are read from a file, and faces without a name or not scalable are skipped.
    for (long i = 0; i < count && i < 64; ++i) {
      if (FT_New_Face(Library, Path.c_str(), i, &face) != 0) continue;
      if (face->family_name && FT_IS_SCALABLE(face)) {
        out.push_back(TFaceInfo{Path, i, face->family_name, (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
      }
      FT_Done_Face(face);
    }
    return out;
  }

  void ScanSystem() {
    if (SystemScanned) return;
    SystemScanned = true;
    DIR* dir = opendir(SystemFontDir);
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name;
      // The extension test ignores case and needs at least one character before ".ttf".
      if (n.size() > 4 && LowerCase(n.substr(n.size() - 4)) == ".ttf") names.push_back(n);
    }
    closedir(dir);
    // Sorting makes the order of system faces, and so the winner of a tie in Best, independent of
    // directory order.
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
      for (auto& f : Probe(SystemFontDir + n)) System.push_back(f);
  }

  // A bold match scores 2 and an italic match 1, so weight outranks slant: asking for bold italic
  // among regular, bold and italic faces picks bold. The first candidate with the top score wins,
  // and no candidates give null.
  static const TFaceInfo* Best(const std::vector<const TFaceInfo*>& Candidates, bool Bold, bool Italic) {
    const TFaceInfo* best = nullptr;
    int bestScore = -1;
    for (const TFaceInfo* f : Candidates) {
      const int score = (f->Bold == Bold ? 2 : 0) + (f->Italic == Italic ? 1 : 0);
      if (score > bestScore) {
        best = f;
        bestScore = score;
      }
    }
    return best;
  }

  // Search order: registered faces of the family; system faces of the family, only if no
  // registered one matched; for "Impact", DejaVu Sans Condensed as bold; then DejaVu Sans; then
  // any registered face. It returns null only when all of these fail.
  const TFaceInfo* Find(std::string_view Family, bool Bold, bool Italic) {
    auto search = [&](std::string_view Name) -> const TFaceInfo* {
      std::vector<const TFaceInfo*> c;
      for (const auto& f : Registered)
        if (AnsiSameText(f.Family, Name)) c.push_back(&f);
      if (c.empty()) {
        ScanSystem();
        for (const auto& f : System)
          if (AnsiSameText(f.Family, Name)) c.push_back(&f);
      }
      return Best(c, Bold, Italic);
    };
    if (const TFaceInfo* f = search(Family)) return f;
    // The overlays' heavy display family is a condensed bold sans here.
    if (AnsiSameText(Family, "Impact")) {
      // Bold stays forced for the DejaVu Sans and any-face fallbacks below as well.
      Bold = true;
      if (const TFaceInfo* f = search("DejaVu Sans Condensed")) return f;
    }
    if (const TFaceInfo* f = search("DejaVu Sans")) return f;
    // No DejaVu either: any registered face at all.
    std::vector<const TFaceInfo*> any;
    for (const auto& f : Registered) any.push_back(&f);
    return Best(any, Bold, Italic);
  }

  // Faces stay open in Faces until Forget or the engine's destruction, so the caller must not free
  // the face it gets.
  FT_Face Open(const TFaceInfo& Info) {
    auto key = std::make_pair(Info.Path, Info.Index);
    if (auto it = Faces.find(key); it != Faces.end()) return it->second;
    FT_Face face = nullptr;
    if (!Ready() || FT_New_Face(Library, Info.Path.c_str(), Info.Index, &face) != 0) return nullptr;
    // Character lookups in GlyphOf are by Unicode code point.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    Faces.emplace(key, face);
    return face;
  }

  // Closes every cached face of the file.
  void Forget(const std::string& Path) {
    for (auto it = Faces.begin(); it != Faces.end();) {
      if (it->first.first == Path) {
        FT_Face face = it->second;
        // Glyph keys hold the face pointer, so they are erased before the face is freed; a later
        // face at the same address would otherwise find stale glyphs.
        for (auto g = Glyphs.begin(); g != Glyphs.end();) {
          if (std::get<0>(g->first) == face) {
            g = Glyphs.erase(g);
          } else {
            ++g;
          }
        }
        FT_Done_Face(face);
        it = Faces.erase(it);
      } else {
        ++it;
      }
    }
  }
};

// Built on first use and destroyed at program exit.
TFontEngine& Engine() {
  static TFontEngine engine;
  return engine;
}

// A font made ready for one drawing call.
struct TSizedFont {
  // Null when no face could be found, opened or sized; callers test it before measuring or
  // drawing.
  FT_Face Face = nullptr;
  int PixelSize = 0;
  int Ascent = 0;
  int Descent = 0;
  int AveWidth = 0;
  bool Underline = false;
  bool StrikeOut = false;
  // Set when bold was asked for but the chosen face is not bold; its glyphs are then emboldened.
  bool SynthBold = false;
  int Height() const { return Ascent + Descent; }
};

TSizedFont Prepare(const LOGFONTA& Log) {
  TSizedFont s;
  // Weight 600 and above counts as bold.
  const bool bold = Log.lfWeight >= 600;
  const bool italic = Log.lfItalic != 0;
  const TFaceInfo* info = Engine().Find(Log.lfFaceName, bold, italic);
  if (!info) return s;
  FT_Face face = Engine().Open(*info);
  if (!face) return s;
  int em;
  // A negative height is the em size in pixels.
  if (Log.lfHeight < 0) {
    em = -Log.lfHeight;
  } else if (Log.lfHeight > 0) {
    // A positive height is the cell (ascent + descent).
    const double cell = static_cast<double>(face->ascender - face->descender);
    // Scales the cell to an em. With lfHeight 20, ascender 1900, descender -500 and 2048 units per
    // em, the cell is 2400 units and the em is lround(20 * 2048 / 2400) = 17.
    em = cell > 0 ? static_cast<int>(std::lround(Log.lfHeight * face->units_per_EM / cell)) : Log.lfHeight;
  } else {
    // Zero asks for a default of 12 pixels.
    em = 12;
  }
  em = std::clamp(em, 1, 2048);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) return s;
  s.Face = face;
  s.PixelSize = em;
  // FreeType metrics are 26.6 fixed point; adding 63 before the shift rounds up to whole pixels.
  s.Ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  s.Descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  s.Underline = Log.lfUnderline != 0;
  s.StrikeOut = Log.lfStrikeOut != 0;
  s.SynthBold = bold && !info->Bold;
  return s;
}

// Looks up a rendered glyph, rendering and caching it on a miss. Returns null only when the font
// has no face.
const TGlyph* GlyphOf(const TSizedFont& F, char32_t Ch) {
  if (!F.Face) return nullptr;
  const unsigned index = FT_Get_Char_Index(F.Face, Ch);
  // The size is doubled with the synthetic-bold flag in the low bit, so a 12-pixel glyph is cached
  // as 24 plain and 25 emboldened.
  auto key = std::make_tuple(F.Face, F.PixelSize * 2 + (F.SynthBold ? 1 : 0), index);
  auto& cache = Engine().Glyphs;
  if (auto it = cache.find(key); it != cache.end()) return &it->second;
  TGlyph g;
  // A glyph that fails to load is still cached, empty and with zero advance.
  if (FT_Load_Glyph(F.Face, index, FT_LOAD_DEFAULT) == 0) {
    if (F.SynthBold && F.Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      // The strength is in 26.6 units, 3/64 of a pixel per pixel of size: about half a pixel at 12
      // pixels.
      FT_Outline_Embolden(&F.Face->glyph->outline, F.PixelSize * 3);
    }
    if (FT_Render_Glyph(F.Face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = F.Face->glyph->bitmap;
      g.Width = static_cast<int>(bm.width);
      g.Rows = static_cast<int>(bm.rows);
      g.Left = F.Face->glyph->bitmap_left;
      g.Top = F.Face->glyph->bitmap_top;
      g.Coverage.resize(static_cast<std::size_t>(g.Width) * static_cast<std::size_t>(g.Rows));
      // Copied row by row because the FreeType bitmap's pitch can exceed its width.
      for (int r = 0; r < g.Rows; ++r)
        std::memcpy(g.Coverage.data() + static_cast<std::size_t>(r) * g.Width, bm.buffer + r * bm.pitch,
                    static_cast<std::size_t>(g.Width));
    }
    // The advance is rounded to the nearest pixel from 26.6, and synthetic bold widens each glyph
    // by one pixel.
    g.Advance = static_cast<int>((F.Face->glyph->advance.x + 32) >> 6) + (F.SynthBold ? 1 : 0);
  }
  // Past 8192 entries the whole cache is emptied rather than one entry evicted.
  if (cache.size() > 8192) cache.clear();
  return &cache.emplace(key, std::move(g)).first->second;
}

// UTF-8 to code points; a malformed byte stands for itself (as a CP1251-ish Latin-1 char).
std::u32string Decode(std::string_view S) {
  std::u32string out;
  out.reserve(S.size());
  for (std::size_t i = 0; i < S.size();) {
    const unsigned char c = static_cast<unsigned char>(S[i]);
    // The lead byte sets the number of continuation bytes: 3 from F0, 2 from E0, 1 from C0;
    // anything lower is a one-byte unit.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    // A continuation byte (80..BF) in lead position, or a sequence cut short by the end of the
    // string, is malformed.
    bool ok = c < 0x80 || (c >= 0xC0 && i + extra < S.size());
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(S[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      // For "\xC3\xA9": 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      // Only the bad lead byte is taken, as its own value, and decoding resumes at the next byte.
      out.push_back(c);
      ++i;
    } else {
      out.push_back(cp);
      i += 1 + extra;
    }
  }
  return out;
}

int Advance(const TSizedFont& F, char32_t Ch) {
  const TGlyph* g = GlyphOf(F, Ch);
  return g ? g->Advance : 0;
}

int AverageWidth(const TSizedFont& F) {
  // The width of "x" stands in for the average character width.
  const int w = Advance(F, U'x');
  // With no "x" glyph, half the pixel size is used, but at least 1.
  return w > 0 ? w : std::max(1, F.PixelSize / 2);
}

// Tab stops fall every 8 average widths, never 0 because AverageWidth is at least 1.
int TabStop(const TSizedFont& F) { return 8 * AverageWidth(F); }

// Width of a line; with tab expansion, a tab moves to the next stop from Origin.
int LineWidth(const TSizedFont& F, const std::u32string& Line, bool ExpandTabs) {
  int x = 0;
  for (char32_t ch : Line) {
    if (ch == U'\t') {
      if (ExpandTabs) {
        const int stop = TabStop(F);
        // A tab always moves on to the next multiple: with stops of 40, x of 45 and x of 40 both
        // go to 80. Without expansion a tab adds no width.
        x = (x / stop + 1) * stop;
      }
      continue;
    }
    x += Advance(F, ch);
  }
  return x;
}

// Draws one line with its cell's top-left at device (X, Y). Underline marks the
// character at UnderlineAt (-1: none) besides a whole underlined font.
void DrawLine(TDCObj& Dc, const TSizedFont& F, int X, int Y, const std::u32string& Line, bool ExpandTabs,
              int UnderlineAt, const RECT& Clip) {
  // The context must have a bitmap selected; both callers check this before drawing.
  TBitmapObj& b = *Dc.State.Bitmap;
  // The top byte of the COLORREF is dropped.
  const COLORREF color = Dc.State.TextColor & 0xFFFFFF;
  const int width = LineWidth(F, Line, ExpandTabs);
  // Opaque mode fills the line's whole cell, its width by ascent plus descent, clipped, before any
  // glyph is drawn.
  if (Dc.State.BkMode == OPAQUE) {
    FillDeviceRect(b, Intersect(RECT{X, Y, Saturate(std::int64_t{X} + width), Saturate(std::int64_t{Y} + F.Height())}, Clip),
                   b.Conv.FromColorRef(Dc.State.BkColor));
  }
  // Positions are kept in 64 bits and saturated only when rectangles are built, so text far off
  // the device cannot wrap around.
  const std::int64_t baseline = std::int64_t{Y} + F.Ascent;
  // Underline and strike-out are one pixel thick per 14 pixels of size, at least 1: 28 pixels
  // gives 2.
  const int thickness = std::max(1, F.PixelSize / 14);
  auto bar = [&](std::int64_t x0, std::int64_t x1, std::int64_t top) {
    RECT r = Intersect(RECT{Saturate(x0), Saturate(top), Saturate(x1), Saturate(top + thickness)}, Clip);
    FillDeviceRect(b, r, b.Conv.FromColorRef(color));
  };
  std::int64_t x = X;
  for (std::size_t i = 0; i < Line.size(); ++i) {
    const char32_t ch = Line[i];
    if (ch == U'\t') {
      if (ExpandTabs) {
        const int stop = TabStop(F);
        // Tab stops count from the line's start X, as in LineWidth.
        x = X + ((x - X) / stop + 1) * stop;
      }
      continue;
    }
    const TGlyph* g = GlyphOf(F, ch);
    if (!g) continue;
    // Left and Top place the glyph bitmap from the pen position and the baseline, with Top
    // measured upwards.
    const std::int64_t gx = x + g->Left, gy = baseline - g->Top;
    for (int r = 0; r < g->Rows; ++r) {
      const std::int64_t py = gy + r;
      // Each pixel is tested against Clip, so BlendPixel only gets pixels inside it.
      if (py < Clip.Top || py >= Clip.Bottom) continue;
      for (int c = 0; c < g->Width; ++c) {
        const std::int64_t px = gx + c;
        if (px < Clip.Left || px >= Clip.Right) continue;
        BlendPixel(b, static_cast<int>(px), static_cast<int>(py), color,
                   g->Coverage[static_cast<std::size_t>(r) * g->Width + c]);
      }
    }
    // The accelerator underline spans the marked character's advance, one pixel below the
    // baseline.
    if (static_cast<int>(i) == UnderlineAt) bar(x, x + g->Advance, baseline + 1);
    x += g->Advance;
  }
  if (F.Underline) bar(X, std::int64_t{X} + width, baseline + 1);
  // Strike-out sits a third of the ascent above the baseline.
  if (F.StrikeOut) bar(X, std::int64_t{X} + width, baseline - F.Ascent / 3);
}

const LOGFONTA& LogOf(const TDCObj& Dc) {
  // A context with no font selected uses this fallback, with an 11-pixel em.
  static const LOGFONTA fallback = [] {
    LOGFONTA l;
    l.lfHeight = -11;
    return l;
  }();
  return Dc.State.Font ? Dc.State.Font->Log : fallback;
}

}  // namespace

// Draws one line at the logical point, with no tab expansion. With no usable font it succeeds only
// for empty text.
BOOL TextOutA(HDC Dc, int X, int Y, std::string_view Text) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !dc->State.Bitmap) return FALSE;
  const TSizedFont f = Prepare(LogOf(*dc));
  if (!f.Face) return Text.empty();
  DrawLine(*dc, f, DevX(*dc, X), DevY(*dc, Y), Decode(Text), false, -1, ClipBox(*dc));
  return TRUE;
}

// Measures without drawing, so no bitmap is needed. With no usable font both sizes are 0.
BOOL GetTextExtentPoint32A(HDC Dc, std::string_view Text, SIZE* Size) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !Size) return FALSE;
  const TSizedFont f = Prepare(LogOf(*dc));
  Size->cx = f.Face ? LineWidth(f, Decode(Text), false) : 0;
  Size->cy = f.Height();
  return TRUE;
}

BOOL GetTextMetricsA(HDC Dc, TEXTMETRICA* Metrics) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !Metrics) return FALSE;
  const TSizedFont f = Prepare(LogOf(*dc));
  *Metrics = TEXTMETRICA{};
  // The metrics were zeroed first, so a failure leaves them all 0.
  if (!f.Face) return FALSE;
  Metrics->tmAscent = f.Ascent;
  Metrics->tmDescent = f.Descent;
  Metrics->tmHeight = f.Height();
  // Internal leading is the cell minus the em size, never negative.
  Metrics->tmInternalLeading = std::max(0, f.Height() - f.PixelSize);
  Metrics->tmAveCharWidth = AverageWidth(f);
  Metrics->tmMaxCharWidth = static_cast<LONG>((f.Face->size->metrics.max_advance + 63) >> 6);
  return TRUE;
}

// Lays text out in Rect: accelerator marks first, then line splitting, optional word wrap, then
// measuring or drawing each line with its alignment. Returns the total height, or 0 when there is
// no context, rectangle or usable font.
int DrawTextA(HDC Dc, std::string_view Text, RECT* Rect, UINT Format) {
  TDCObj* dc = AsDC(Dc);
  if (!dc || !Rect) return 0;
  const TSizedFont f = Prepare(LogOf(*dc));
  if (!f.Face) return 0;
  const bool expandTabs = Format & DT_EXPANDTABS;
  std::u32string text = Decode(Text);

  // Accelerator marks: "&x" underlines x, "&&" is one "&".
  int underlineAt = -1;
  // "&File" becomes "File" with underlineAt 0, and "a&&b" becomes "a&b". A lone trailing "&" is
  // dropped, and with several marks the last one wins.
  if (!(Format & DT_NOPREFIX)) {
    std::u32string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == U'&' && i + 1 < text.size()) {
        ++i;
        if (text[i] != U'&') underlineAt = static_cast<int>(plain.size());
      } else if (text[i] == U'&') {
        continue;
      }
      plain.push_back(text[i]);
    }
    text = std::move(plain);
  }

  // Lines, each remembering where it starts in the text (for the underlined character).
  struct TLine {
    std::u32string S;
    std::size_t Start;
  };
  std::vector<TLine> lines;
  // Single-line mode turns CR and LF into spaces, so the length, and with it the underline index,
  // stays the same.
  if (Format & DT_SINGLELINE) {
    std::u32string s;
    for (char32_t ch : text) s.push_back(ch == U'\r' || ch == U'\n' ? U' ' : ch);
    lines.push_back({s, 0});
  } else {
    // Breaks at CR, LF or a CR LF pair, each counted once: "a\r\nb" gives "a" and "b", and a
    // trailing break adds an empty last line.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == U'\r' || text[i] == U'\n') {
        lines.push_back({text.substr(start, i - start), start});
        if (i < text.size() && text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        start = i + 1;
      }
    }
  }
  // The box width in logical units, used for wrapping and centering.
  const int boxWidth = Saturate(std::int64_t{Rect->Right} - Rect->Left);
  if ((Format & DT_WORDBREAK) && !(Format & DT_SINGLELINE)) {
    std::vector<TLine> wrapped;
    for (const TLine& line : lines) {
      std::size_t begin = 0;
      const std::u32string& s = line.S;
      while (true) {
        // Take words while they fit; a word wider than the box stands alone.
        std::size_t end = begin, lastFit = std::u32string::npos;
        // Every space and the end of the line are candidate breaks. The first is always taken even
        // if too wide, and the scan stops at the first break that would overflow.
        while (end <= s.size()) {
          if (end == s.size() || s[end] == U' ') {
            if (LineWidth(f, s.substr(begin, end - begin), expandTabs) <= boxWidth || lastFit == std::u32string::npos)
              lastFit = end;
            else
              break;
            if (end == s.size()) break;
          }
          ++end;
        }
        if (lastFit == std::u32string::npos) lastFit = s.size();
        // Start moves along with the wrap, so the accelerator index still maps into the wrapped
        // piece.
        wrapped.push_back({s.substr(begin, lastFit - begin), line.Start + begin});
        begin = lastFit;
        while (begin < s.size() && s[begin] == U' ') ++begin;
        // Spaces at a break belong to no piece. An empty source line still yields one empty piece
        // before this ends the loop.
        if (begin >= s.size()) break;
      }
    }
    lines = std::move(wrapped);
  }

  const int lineHeight = f.Height();
  // Every line is the same height, the font's cell.
  const int height = lineHeight * static_cast<int>(lines.size());
  int widest = 0;
  for (const TLine& l : lines) widest = std::max(widest, LineWidth(f, l.S, expandTabs));
  // CALCRECT only measures: Right and Bottom are set to fit the widest line and all the lines, and
  // nothing is drawn.
  if (Format & DT_CALCRECT) {
    Rect->Right = Saturate(std::int64_t{Rect->Left} + widest);
    Rect->Bottom = Saturate(std::int64_t{Rect->Top} + height);
    return height;
  }
  // Without a selected bitmap there is nothing to draw into, but the height is still returned.
  if (!dc->State.Bitmap) return height;

  int top = Rect->Top;
  // Vertical centering and bottom alignment apply only to single-line text; multi-line text starts
  // at Rect's top.
  if (Format & DT_SINGLELINE) {
    if (Format & DT_VCENTER) {
      top = Saturate(Rect->Top + (std::int64_t{Rect->Bottom} - Rect->Top - lineHeight) / 2);
    } else if (Format & DT_BOTTOM) {
      top = Rect->Bottom - lineHeight;
    }
  }
  RECT clip = ClipBox(*dc);
  // Unless DT_NOCLIP is set, drawing is also limited to Rect, converted to device coordinates.
  if (!(Format & DT_NOCLIP)) {
    clip = Intersect(clip, RECT{DevX(*dc, Rect->Left), DevY(*dc, Rect->Top), DevX(*dc, Rect->Right),
                                DevY(*dc, Rect->Bottom)});
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TLine& l = lines[i];
    const int w = LineWidth(f, l.S, expandTabs);
    int left = Rect->Left;
    // Centering and right alignment work line by line, on each line's own width.
    if (Format & DT_CENTER) {
      left = Saturate(Rect->Left + (std::int64_t{boxWidth} - w) / 2);
    } else if (Format & DT_RIGHT) {
      left = Saturate(std::int64_t{Rect->Right} - w);
    }
    int mark = -1;
    // The marked character is underlined only on the line whose range holds its index, at its
    // offset within that line.
    if (underlineAt >= 0 && static_cast<std::size_t>(underlineAt) >= l.Start &&
        static_cast<std::size_t>(underlineAt) < l.Start + l.S.size())
      mark = underlineAt - static_cast<int>(l.Start);
    // Line i's top is the block's top plus i cells, converted to device coordinates.
    DrawLine(*dc, f, DevX(*dc, left), DevY(*dc, Saturate(top + std::int64_t{lineHeight} * static_cast<std::int64_t>(i))),
             l.S, expandTabs, mark, clip);
  }
  return height;
}

// Registers every face of the file and returns how many; 0 when the file is missing or has no
// usable face. Registering a file twice lists its faces twice.
int AddFontResourceA(std::string_view FileName) {
  const std::string path = ResolvePath(FileName);
  if (!FileExists(path)) return 0;
  auto faces = Engine().Probe(path);
  for (auto& f : faces) Engine().Registered.push_back(f);
  return static_cast<int>(faces.size());
}

// Removes every registered face of the file; returns FALSE when none was registered.
BOOL RemoveFontResourceA(std::string_view FileName) {
  const std::string path = ResolvePath(FileName);
  auto& reg = Engine().Registered;
  const auto before = reg.size();
  reg.erase(std::remove_if(reg.begin(), reg.end(), [&](const TFaceInfo& f) { return f.Path == path; }), reg.end());
  if (reg.size() == before) return FALSE;
  // A face of a removed file may not be shared with the system list; drop it from the cache.
  bool system = false;
  for (const auto& f : Engine().System) system |= f.Path == path;
  // Cached faces are kept when the system list still names the same file, since Find can still
  // return them.
  if (!system) Engine().Forget(path);
  return TRUE;
}

}  // namespace platform
