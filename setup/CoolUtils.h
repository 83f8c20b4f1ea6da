// Drawing helpers of the setup program's track bar and label: wallpapers (tiled or one
// copy), the parent's background under a see-through control, text with a shadow, the
// bevels, and the thumb pictures of the track bar (drawn here, not loaded).
#pragma once

#include <string_view>

#include "platform/toolkit/Controls.h"
#include "platform/toolkit/ExtCtrls.h"
#include "platform/toolkit/Graphics.h"

namespace setup {

using platform::HDC;
using platform::TBevelCut;
using platform::TBitmap;
using platform::TColor;
using platform::TControl;
using platform::TRect;

enum class TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };

// Tiled: copies of the bitmap's top-left part from Rect's top-left on, a bitmap's size
// apart, cut at Rect's right and bottom. Not tiled: Rect taken from the same place of the
// bitmap.
void DrawWallpaper(HDC DC, TBitmap* Bitmap, const TRect& Rect, platform::DWORD RasterOp, bool Tile);

// Paints the parent's background and its graphic controls into the control's DC, as they
// lie under the control. Nothing without a parent.
void PaintParentBackground(TControl* Control, HDC DC);

// The text in ShadowColor into a shadow rectangle, then (see-through) in TextColor, the two
// rectangles set apart by ShadowSize as ShadowPos says. Uses the DC's font. Rect becomes
// the text's rectangle (with DT_CALCRECT: measured there).
void DrawShadowText(HDC DC, TRect& Rect, TShadowPosition ShadowPos, int ShadowSize, TColor ShadowColor,
                    TColor TextColor, platform::UINT Format, std::string_view Text);

// The DrawEdge flags of a bevel (0: no bevel to draw).
platform::UINT BevelEdge(TBevelCut Inner, TBevelCut Outer);
// Draws the bevel on Rect when one of the cuts is lowered or raised.
void DrawBevel(HDC DC, const TRect& Rect, TBevelCut Inner, TBevelCut Outer);

// The track bar's thumb pictures by resource name ("THUMB_HORZ", "THUMB_HORZ_INVERT",
// "THUMB_VERT", "THUMB_VERT_INVERT"): 9 x 20 and 20 x 9 pixels in the 16 classic colours,
// the INVERT pair the pressed or disabled look. nullptr for another name.
const TBitmap* ThumbResource(std::string_view Name);

}  // namespace setup
