// A canvas over pixel memory for tests that draw and then look at the pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/Gdi.h"

namespace testing_support {

// A canvas over a 24-bit, top-down DIB section filled with one colour.
class TCanvasFixture {
 public:
  TCanvasFixture(int Width, int Height, platform::COLORREF Fill = 0) : FWidth(Width), FHeight(Height) {
    platform::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(platform::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = Width;
    info.bmiHeader.biHeight = -Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    FBitmap = platform::CreateDIBSection(nullptr, &info, platform::DIB_RGB_COLORS, &bits, nullptr, 0);
    FDc = platform::CreateCompatibleDC(nullptr);
    FOld = platform::SelectObject(FDc, FBitmap);
    FBits = static_cast<std::uint8_t*>(bits);
    platform::HBRUSH b = platform::CreateSolidBrush(Fill);
    platform::RECT r{0, 0, Width, Height};
    platform::FillRect(FDc, &r, b);
    platform::DeleteObject(b);
    Canvas.SetHandle(FDc);
  }
  ~TCanvasFixture() {
    Canvas.SetHandle(nullptr);
    platform::SelectObject(FDc, FOld);
    platform::DeleteDC(FDc);
    platform::DeleteObject(FBitmap);
  }
  platform::COLORREF Pixel(int X, int Y) const { return platform::GetPixel(FDc, X, Y); }
  // The pixels as bytes, to compare two renderings.
  std::vector<std::uint8_t> Snapshot() const {
    return std::vector<std::uint8_t>(FBits, FBits + static_cast<std::size_t>(Pitch()) * FHeight);
  }
  // Bytes from one row of the snapshot to the next (blue, green, red per pixel).
  int Pitch() const { return ((24 * FWidth + 31) / 32) * 4; }
  int CountNot(platform::COLORREF C) const {
    int n = 0;
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x) n += Pixel(x, y) != C;
    return n;
  }
  platform::TCanvas Canvas;

 private:
  int FWidth, FHeight;
  platform::HBITMAP FBitmap;
  platform::HDC FDc;
  platform::HGDIOBJ FOld;
  std::uint8_t* FBits;
};

}  // namespace testing_support
