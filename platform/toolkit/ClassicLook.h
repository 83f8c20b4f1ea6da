// The classic look that the toolkit's controls and the setup program's own controls share:
// button faces, engraved (disabled) text and glyph cells with their disabled look.
#pragma once

#include <string_view>

#include "platform/gdi/Canvas.h"
#include "platform/toolkit/Graphics.h"

namespace platform {

// Fills R in the button face and draws the push button's frame: a black line round it
// for the default button, sunken when pressed, raised otherwise. R becomes the inside.
void DrawButtonFace(HDC DC, TRect& R, bool Pressed, bool IsDefault);

// Text drawn by DrawTextA, in the canvas's font and colour, or engraved when Disabled: the
// text in the highlight colour one pixel right and down, then in the shadow colour in place.
void DrawControlText(TCanvas& Canvas, std::string_view Text, TRect R, UINT Format, bool Disabled);

// Draws cell Cell of a glyph of NumGlyphs cells side by side at (X, Y), leaving out its
// transparent colour. Disabled with a single cell: the shape embossed (highlight one pixel
// right and down, then shadow in place).
void DrawGlyphCell(TCanvas& Canvas, TBitmap& Glyph, int NumGlyphs, int Cell, int X, int Y, bool Disabled);

}  // namespace platform
