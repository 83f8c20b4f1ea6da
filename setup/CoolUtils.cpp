// Unit CoolUtils: wallpapers, parent backgrounds, shadowed text, bevels and thumb pictures.
#include "setup/CoolUtils.h"

#include <map>
#include <memory>
#include <string>

namespace setup {

using namespace platform;

void DrawWallpaper(HDC DC, TBitmap* Bitmap, const TRect& Rect, DWORD RasterOp, bool Tile) {
  if (!Bitmap || Bitmap->Empty()) return;
  HDC src = Bitmap->DC();
  const int bw = Bitmap->Width(), bh = Bitmap->Height();
  if (!Tile) {
    BitBlt(DC, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), src, Rect.Left, Rect.Top, RasterOp);
    return;
  }
  for (int y = Rect.Top; y < Rect.Bottom; y += bh)
    for (int x = Rect.Left; x < Rect.Right; x += bw)
      BitBlt(DC, x, y, std::min(bw, Rect.Right - x), std::min(bh, Rect.Bottom - y), src, 0, 0, RasterOp);
}

void PaintParentBackground(TControl* Control, HDC DC) {
  TWinControl* parent = Control ? Control->Parent() : nullptr;
  if (!parent) return;
  const int saved = SaveDC(DC);
  // The control's place in its parent's client area.
  POINT org;
  GetWindowOrgEx(DC, &org);
  SetWindowOrgEx(DC, org.X + Control->Left, org.Y + Control->Top, nullptr);
  parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC));
  parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC));
  RestoreDC(DC, saved);
}

void DrawShadowText(HDC DC, TRect& Rect, TShadowPosition ShadowPos, int ShadowSize, TColor ShadowColor,
                    TColor TextColor, UINT Format, std::string_view Text) {
  TRect shadow = Rect;
  auto move = [](TRect& r, int dx, int dy) { r = platform::Rect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy); };
  switch (ShadowPos) {
    case TShadowPosition::spLeftTop: move(Rect, ShadowSize, ShadowSize); break;
    case TShadowPosition::spLeftBottom: move(Rect, ShadowSize, 0); move(shadow, 0, ShadowSize); break;
    case TShadowPosition::spRightBottom: move(shadow, ShadowSize, ShadowSize); break;
    case TShadowPosition::spRightTop: move(Rect, 0, ShadowSize); move(shadow, ShadowSize, 0); break;
  }
  // A shadow wholly under the text shows nothing; with smoothed text its edges would show
  // through, so it is not drawn at all.
  if (!(shadow == Rect) || (Format & DT_CALCRECT)) {
    SetTextColor(DC, ColorToRGB(ShadowColor));
    DrawTextA(DC, Text, &shadow, Format);
  }
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, ColorToRGB(TextColor));
  DrawTextA(DC, Text, &Rect, Format);
}

UINT BevelEdge(TBevelCut Inner, TBevelCut Outer) {
  const bool drawn = Inner == TBevelCut::bvLowered || Inner == TBevelCut::bvRaised ||
                     Outer == TBevelCut::bvLowered || Outer == TBevelCut::bvRaised;
  if (!drawn) return 0;
  const UINT inner = Inner == TBevelCut::bvLowered ? BDR_SUNKENINNER : Inner == TBevelCut::bvRaised ? BDR_RAISEDINNER : 0;
  const UINT outer = Outer == TBevelCut::bvLowered ? BDR_SUNKENOUTER : Outer == TBevelCut::bvRaised ? BDR_RAISEDOUTER : 0;
  return inner | outer;
}

void DrawBevel(HDC DC, const TRect& Rect, TBevelCut Inner, TBevelCut Outer) {
  const UINT edge = BevelEdge(Inner, Outer);
  if (!edge) return;
  TRect r = Rect;
  DrawEdge(DC, &r, edge, BF_RECT);
}

namespace {

// The thumb: a raised face with a point toward the ticks (below, or right when vertical).
// Pixels: '.' see-through (olive, the bottom-left pixel of both turns of the picture), 'w' highlight, 'l' light, 'f'
// face, 's' shadow, 'k' dark shadow; the pressed look swaps the lights and shadows and
// checkers the face.
const char* const kThumbHorz[20] = {
    "wwwwwwww.", "wllllllsk", "wlffffftk", "wlffffftk", "wlffffftk", "wlffffftk", "wlffffftk",
    "wlffffftk", "wlffffftk", "wlffffftk", "wlffffftk", "wlffffftk", "wlffffftk", "wlffffftk",
    "wlffffftk", "wlffffsk.", ".wlffsk..", "..wlsk...", "...wk....", "....k....",
};

std::unique_ptr<TBitmap> MakeThumb(bool Vertical, bool Pressed) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(Vertical ? 20 : 9, Vertical ? 9 : 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 9; ++x) {
      char ch = kThumbHorz[y][x];
      if (ch == 't') ch = 's';
      if (Pressed) {
        if (ch == 'w') ch = 'k';
        else if (ch == 'k') ch = 'w';
        else if (ch == 'l') ch = 's';
        else if (ch == 's') ch = 'l';
        else if (ch == 'f') ch = (x + y) % 2 ? 'w' : 'f';
      }
      std::uint32_t rgb = 0x808000;  // olive: see-through
      switch (ch) {
        case 'w': rgb = 0xFFFFFF; break;
        case 'l': rgb = 0xC0C0C0; break;
        case 'f': rgb = 0xC0C0C0; break;
        case 's': rgb = 0x808080; break;
        case 'k': rgb = 0x000000; break;
        default: break;
      }
      // Vertical: the picture turned so that the point looks right.
      if (Vertical) b->SetPixelRGB(y, x, rgb);
      else b->SetPixelRGB(x, y, rgb);
    }
  return b;
}

}  // namespace

const TBitmap* ThumbResource(std::string_view Name) {
  static const std::map<std::string, std::unique_ptr<TBitmap>, std::less<>> thumbs = [] {
    std::map<std::string, std::unique_ptr<TBitmap>, std::less<>> m;
    m["THUMB_HORZ"] = MakeThumb(false, false);
    m["THUMB_HORZ_INVERT"] = MakeThumb(false, true);
    m["THUMB_VERT"] = MakeThumb(true, false);
    m["THUMB_VERT_INVERT"] = MakeThumb(true, true);
    return m;
  }();
  auto it = thumbs.find(Name);
  return it == thumbs.end() ? nullptr : it->second.get();
}

}  // namespace setup
