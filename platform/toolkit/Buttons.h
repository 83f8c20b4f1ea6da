// The button with a glyph beside its caption.
#pragma once

#include <memory>

#include "platform/toolkit/Graphics.h"
#include "platform/toolkit/StdCtrls.h"

namespace platform {

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A push button whose face shows a glyph (a bitmap of NumGlyphs cells side by side: up,
// disabled, down, ...) and the caption, centred together; Spacing pixels between them.
class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* AOwner);
  std::string ClassName() const override { return "TBitBtn"; }

  TBitmap& Glyph() { return *FGlyph; }
  // Copies the picture; its width, when a multiple of its height up to 4 cells, sets NumGlyphs.
  void SetGlyph(TBitmap* Value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value);
  TButtonLayout Layout = TButtonLayout::blGlyphLeft;
  int Spacing = 4;

 protected:
  void PaintContent(TRect R, bool Pressed) override;

 private:
  std::unique_ptr<TBitmap> FGlyph;
  int FNumGlyphs = 1;
};

}  // namespace platform
