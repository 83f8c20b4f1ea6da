// The glyph button's face: glyph and caption laid out together.
#include "platform/toolkit/Buttons.h"

#include <algorithm>

#include "platform/toolkit/ClassicLook.h"

namespace platform {

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  FGlyph->OnChange = [this](TGraphic*) { Invalidate(); };
}

void TBitBtn::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  if (!FGlyph->Empty() && FGlyph->Width() % FGlyph->Height() == 0) {
    const int n = FGlyph->Width() / FGlyph->Height();
    if (n >= 1 && n <= 4) FNumGlyphs = n;
  }
  Invalidate();
}

void TBitBtn::SetNumGlyphs(int Value) {
  Value = std::clamp(Value, 1, 4);
  if (Value == FNumGlyphs) return;
  FNumGlyphs = Value;
  Invalidate();
}

void TBitBtn::PaintContent(TRect R, bool Pressed) {
  TCanvas& c = *Canvas();
  c.Font().Assign(Font());
  const bool glyph = !FGlyph->Empty();
  const int gw = glyph ? FGlyph->Width() / FNumGlyphs : 0, gh = glyph ? FGlyph->Height() : 0;
  TRect tr = Rect(0, 0, R.Width(), 0);
  if (!Caption().empty()) c.DrawText(Caption(), tr, DT_SINGLELINE | DT_CALCRECT);
  const int tw = tr.Width(), th = tr.Height();
  const int gap = glyph && tw > 0 ? Spacing : 0;
  const bool horizontal = Layout == TButtonLayout::blGlyphLeft || Layout == TButtonLayout::blGlyphRight;
  const int totalW = horizontal ? gw + gap + tw : std::max(gw, tw);
  const int totalH = horizontal ? std::max(gh, th) : gh + gap + th;
  const int x0 = R.Left + (R.Width() - totalW) / 2, y0 = R.Top + (R.Height() - totalH) / 2;
  int gx = x0, gy = y0, tx = x0, ty = y0;
  switch (Layout) {
    case TButtonLayout::blGlyphLeft: gy = y0 + (totalH - gh) / 2; tx = x0 + gw + gap; ty = y0 + (totalH - th) / 2; break;
    case TButtonLayout::blGlyphRight: tx = x0; ty = y0 + (totalH - th) / 2; gx = x0 + tw + gap; gy = y0 + (totalH - gh) / 2; break;
    case TButtonLayout::blGlyphTop: gx = x0 + (totalW - gw) / 2; tx = x0 + (totalW - tw) / 2; ty = y0 + gh + gap; break;
    case TButtonLayout::blGlyphBottom: tx = x0 + (totalW - tw) / 2; gx = x0 + (totalW - gw) / 2; gy = y0 + th + gap; break;
  }
  if (glyph) {
    // Cells: 0 up, 1 disabled, 2 down.
    const int cell = !Enabled() ? 1 : (Pressed && FNumGlyphs > 2) ? 2 : 0;
    DrawGlyphCell(c, *FGlyph, FNumGlyphs, cell < FNumGlyphs ? cell : 0, gx, gy, !Enabled() && FNumGlyphs < 2);
  }
  if (!Caption().empty()) DrawControlText(c, Caption(), Bounds(tx, ty, tw, th), DT_SINGLELINE | DT_LEFT, !Enabled());
}

}  // namespace platform
