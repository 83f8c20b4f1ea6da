/*
 * Renders text with the platform's canvas into a coverage mask, and draws such masks onto rasters.
 * MakeText holds one mutex for its whole run, so font registration and canvas drawing happen on
 * one thread at a time. It registers the game font once, measures the text on a 1×1 probe, draws
 * white on black, reads coverage from green, and trims to the ink. DrawText layers glow, shadow,
 * outline and fill in that order, each drawn over the one before.
 */
#include "tools/mkdata/TextMask.h"

#include <mutex>

#include "framework/display/DIB.h"
#include "platform/gdi/Gdi.h"

namespace mkdata {

namespace {
std::mutex TextLock;
bool FontAdded = false;
}  // namespace

TextMask MakeText(std::string_view Utf8, int Pixels, int Pad) {
  std::lock_guard<std::mutex> lock(TextLock);
  if (!FontAdded) {
    platform::AddFontResourceA(GameFontPath);
    FontAdded = true;
  }
  auto setFont = [&](platform::TCanvas* C) {
    C->Font().SetName("DejaVu Sans Condensed");
    C->Font().SetStyle(platform::fsBold);
    C->Font().SetHeight(-Pixels);
    C->Font().SetColor(platform::clWhite);
  };
  framework::TDIB probe;
  probe.SetSize(1, 1, 24);
  setFont(probe.Canvas());
  const platform::SIZE ext = probe.Canvas()->TextExtent(Utf8);
  framework::TDIB dib;
  // Pixels/4 extra columns are blank unless ink reaches past the measured extent; the trim below
  // removes whatever stays empty.
  const int w = std::max(1, static_cast<int>(ext.cx) + 2 * Pad + Pixels / 4);
  const int h = std::max(1, static_cast<int>(ext.cy) + 2 * Pad);
  dib.SetSize(w, h, 24);
  platform::TCanvas* c = dib.Canvas();
  c->Brush().SetColor(platform::clBlack);
  c->FillRect(platform::TRect{0, 0, w, h});
  setFont(c);
  c->Brush().SetStyle(platform::TBrushStyle::bsClear);
  c->TextOut(Pad, Pad, Utf8);
  TextMask m;
  m.W = w;
  m.H = h;
  m.A.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = dib.ScanLine(y);
    // The text is white on black, so any one channel holds the antialiased coverage; green is
    // used.
    for (int x = 0; x < w; ++x) m.A[static_cast<std::size_t>(y) * w + x] = row[x * 3 + 1] / 255.f;
  }
  // Trim to the inked columns and rows plus the margin, so alignment follows the glyphs.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (m.A[static_cast<std::size_t>(y) * w + x] > 0.02f) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  // When nothing is inked, for example empty text, the untrimmed blank mask is returned.
  if (x1 < 0) return m;
  // The margin is clamped to the drawn bitmap, so ink near an edge keeps less than Pad around it.
  x0 = std::max(0, x0 - Pad), y0 = std::max(0, y0 - Pad), x1 = std::min(w - 1, x1 + Pad), y1 = std::min(h - 1, y1 + Pad);
  TextMask t;
  t.W = x1 - x0 + 1;
  t.H = y1 - y0 + 1;
  t.A.resize(static_cast<std::size_t>(t.W) * t.H);
  for (int y = 0; y < t.H; ++y)
    for (int x = 0; x < t.W; ++x) t.A[static_cast<std::size_t>(y) * t.W + x] = m.A[static_cast<std::size_t>(y + y0) * w + x + x0];
  return t;
}

void DrawText(Raster& R, std::string_view Utf8, float X, float Y, const TextStyle& S, Align A) {
  // Pad is at least GlowRadius + 1, so the blurred copy has room to spread inside the mask.
  const int pad = std::max(2, S.GlowRadius + 1);
  const TextMask m = MakeText(Utf8, S.Pixels, pad);
  float left = X;
  if (A == Align::Centre) left = X - m.W / 2.f;
  if (A == Align::Right) left = X - m.W;
  // The mask is centred vertically on Y and placed horizontally by A, then rounded to whole
  // pixels.
  const int ox = static_cast<int>(std::lround(left)), oy = static_cast<int>(std::lround(Y - m.H / 2.f));
  // Glow: a blurred copy of the coverage, added as light.
  if (S.GlowAmount > 0) {
    Raster g(m.W, m.H);
    for (int y = 0; y < m.H; ++y)
      for (int x = 0; x < m.W; ++x) g.At(x, y) = Px{m.At(x, y), m.At(x, y), m.At(x, y), m.At(x, y)};
    g.Blur(S.GlowRadius, 2);
    for (int y = 0; y < m.H; ++y)
      for (int x = 0; x < m.W; ++x) R.Add(ox + x, oy + y, S.GlowColour, g.At(x, y).A * S.GlowAmount);
  }
  if (S.ShadowAlpha > 0) {
    const int so = static_cast<int>(std::lround(S.ShadowOffset));
    for (int y = 0; y < m.H; ++y)
      for (int x = 0; x < m.W; ++x) R.Blend(ox + x + so, oy + y + so, C3{0, 0, 0}, m.At(x, y) * S.ShadowAlpha);
  }
  if (S.OutlineAlpha > 0) {
    for (int y = 0; y < m.H; ++y)
      for (int x = 0; x < m.W; ++x) {
        float o = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) o = std::max(o, m.At(x + dx, y + dy));
        R.Blend(ox + x, oy + y, S.Outline, o * S.OutlineAlpha);
      }
  }
  for (int y = 0; y < m.H; ++y) {
    // A negative Bottom.R means a flat Colour. Otherwise each row blends from Colour at the top
    // row to Bottom at the last row.
    const C3 c = S.Bottom.R >= 0 ? Mix(S.Colour, S.Bottom, static_cast<float>(y) / std::max(1, m.H - 1)) : S.Colour;
    for (int x = 0; x < m.W; ++x) R.Blend(ox + x, oy + y, c, m.At(x, y));
  }
}

}  // namespace mkdata
