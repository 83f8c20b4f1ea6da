// Text in the game's font, drawn through the platform canvas onto a bitmap and read back
// as coverage, so captions look exactly as the game's own text does. The canvas and the
// font engine are not thread-safe: every call takes one lock.
#pragma once

#include <string_view>
#include <vector>

#include "tools/mkdata/Raster.h"

namespace mkdata {

// The font file that becomes "Fonts\Ffxterm.ttf".
inline constexpr const char* GameFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";

struct TextMask {
  int W = 0, H = 0;
  std::vector<float> A;  // coverage 0..1, row-major
  float At(int X, int Y) const { return X < 0 || Y < 0 || X >= W || Y >= H ? 0.f : A[static_cast<std::size_t>(Y) * W + X]; }
};

// Text (UTF-8) at a character height of Pixels, tight box plus a margin of Pad pixels.
TextMask MakeText(std::string_view Utf8, int Pixels, int Pad = 2);

enum class Align { Left, Centre, Right };

struct TextStyle {
  int Pixels = 16;
  C3 Colour{1, 1, 1};
  C3 Bottom{-1, -1, -1};  // a vertical gradient to this colour when set (R >= 0)
  float ShadowAlpha = 0.7f;
  float ShadowOffset = 1.5f;
  C3 GlowColour{0, 0, 0};
  float GlowAmount = 0;
  int GlowRadius = 3;
  C3 Outline{0, 0, 0};
  float OutlineAlpha = 0;
};

// Draws text with its box anchored at X (by Align) and its box's vertical centre at Y.
void DrawText(Raster& R, std::string_view Utf8, float X, float Y, const TextStyle& Style, Align A = Align::Centre);

}  // namespace mkdata
