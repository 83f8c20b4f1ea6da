// Button faces, engraved text and glyph cells in the classic colours.
#include "platform/toolkit/ClassicLook.h"

#include <algorithm>

namespace platform {

void DrawButtonFace(HDC DC, TRect& R, bool Pressed, bool IsDefault) {
  HBRUSH face = CreateSolidBrush(ColorToRGB(clBtnFace));
  FillRect(DC, &R, face);
  DeleteObject(face);
  if (IsDefault || Pressed) {
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(DC, &R, black);
    DeleteObject(black);
    // Each frame drawn shrinks R by one pixel on every side so the next frame, or the caller's
    // content, lies inside it; e.g. (0,0,75,23) pressed and default ends as (2,2,73,21).
    R = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  }
  if (Pressed) {
    HBRUSH shadow = CreateSolidBrush(ColorToRGB(clBtnShadow));
    FrameRect(DC, &R, shadow);
    DeleteObject(shadow);
    R = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  } else {
    // BF_ADJUST makes DrawEdge shrink R by the width of the raised edge, so R still comes back as
    // the inside.
    DrawEdge(DC, &R, EDGE_RAISED, BF_RECT | BF_ADJUST);
  }
}

void DrawControlText(TCanvas& Canvas, std::string_view Text, TRect R, UINT Format, bool Disabled) {
  Canvas.Brush().SetStyle(TBrushStyle::bsClear);
  if (!Disabled) {
    Canvas.DrawText(Text, R, Format);
    return;
  }
  const TColor color = Canvas.Font().Color();
  // The highlight copy is offset one pixel right and down and is drawn first, so the shadow copy
  // drawn in place lies over it.
  TRect shifted = Rect(R.Left + 1, R.Top + 1, R.Right + 1, R.Bottom + 1);
  Canvas.Font().SetColor(clBtnHighlight);
  Canvas.DrawText(Text, shifted, Format);
  Canvas.Font().SetColor(clBtnShadow);
  Canvas.DrawText(Text, R, Format);
  // The font's own colour is put back so later text on this canvas is not left in the shadow
  // colour.
  Canvas.Font().SetColor(color);
}

void DrawGlyphCell(TCanvas& Canvas, TBitmap& Glyph, int NumGlyphs, int Cell, int X, int Y, bool Disabled) {
  if (Glyph.Empty()) return;
  // NumGlyphs below 1 counts as one cell, which keeps the division below from dividing by zero;
  // e.g. a 64-pixel-wide glyph with 4 cells gives cells 16 wide.
  const int cells = std::max(1, NumGlyphs);
  const int w = Glyph.Width() / cells, h = Glyph.Height();
  if (w <= 0) return;
  const int cell = std::clamp(Cell, 0, cells - 1);
  const COLORREF key = ColorToRGB(Glyph.TransparentColor());
  // COLORREF keeps red in the low byte, while PixelRGB values keep red in bits 16 to 23 (see how
  // they are split for RGB below), so the key's red and blue bytes are swapped to compare like
  // with like.
  const std::uint32_t keyRgb = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
  HDC dc = Canvas.Handle();
  auto put = [&](int dx, int dy, COLORREF color, bool shape) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = Glyph.PixelRGB(cell * w + x, y);
        if (p == keyRgb) continue;
        // The embossed look keeps the darker half of the picture's shape.
        if (shape && ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 192) continue;
        SetPixel(dc, X + x + dx, Y + y + dy,
                 shape ? color : RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
  };
  // Only a glyph with a single cell is embossed; with two or more cells, the cell asked for is
  // drawn as it is, even when Disabled.
  if (Disabled && cells < 2) {
    put(1, 1, ColorToRGB(clBtnHighlight), true);
    put(0, 0, ColorToRGB(clBtnShadow), true);
    return;
  }
  // The colour argument is not used when shape is false: each pixel keeps its own colour.
  put(0, 0, 0, false);
}

}  // namespace platform
