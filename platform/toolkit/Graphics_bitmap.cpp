// TBitmap: the class library's bitmap over a 32-bit DIB section of the drawing layer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/toolkit/Graphics.h"

namespace platform {

namespace {

// Registered by name, so that pictures can copy one. BMP files and content stay with the
// framework's device-independent bitmap, which claims them.
const bool gRegistered = [] {
  // Runs during static initialisation so CreateGraphic and TPicture's copying SetGraphic can build
  // a TBitmap; no extension, clipboard or signature entry is made.
  RegisterGraphicClass("TBitmap", [] { return std::make_unique<TBitmap>(); });
  return true;
}();

}  // namespace

// Touching gRegistered ties the constructor to the registration above.
TBitmap::TBitmap() { (void)gRegistered; }

TBitmap::~TBitmap() { FreeImage(); }

// The canvas goes first because it was given this DC. The original bitmap is selected back before
// the DC and DIB are deleted, and both sizes return to 0, so Empty() holds afterwards.
void TBitmap::FreeImage() {
  FCanvas.reset();
  if (FDC) {
    SelectObject(FDC, FOldBitmap);
    DeleteDC(FDC);
    FDC = nullptr;
  }
  if (FBitmap) DeleteObject(FBitmap);
  FBitmap = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  // Negative sizes become 0; an unchanged size returns without calling Changed.
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  if (AWidth == FWidth && AHeight == FHeight) return;
  std::vector<std::uint32_t> old;
  const int oldW = FWidth, oldH = FHeight;
  // Pixels are saved before FreeImage releases them; their stride is oldW.
  if (FBits) old.assign(FBits, FBits + static_cast<std::size_t>(oldW) * oldH);
  FreeImage();
  // A zero side leaves the bitmap empty, with both sizes 0, but still calls Changed.
  if (AWidth > 0 && AHeight > 0) {
    FBitmap = CreateBitmap32(AWidth, AHeight, &FBits);
    // FreeImage has already run, so a failed creation leaves the bitmap empty.
    if (!FBitmap) throw EOutOfResources("Out of system resources");
    FWidth = AWidth;
    FHeight = AHeight;
    // Copies the overlapping top-left block with the new stride AWidth: going from 4x3 to 2x5
    // copies 2 pixels from each of rows 0–2 and leaves rows 3–4 as created.
    for (int y = 0; y < std::min(oldH, AHeight); ++y)
      std::memcpy(FBits + static_cast<std::size_t>(y) * AWidth, old.data() + static_cast<std::size_t>(y) * oldW,
                  sizeof(std::uint32_t) * static_cast<std::size_t>(std::min(oldW, AWidth)));
  }
  Changed();
}

HDC TBitmap::DCHandle() {
  // The memory DC is made on first need with the DIB selected; FOldBitmap is kept for FreeImage to
  // restore.
  if (!FDC && FBitmap) {
    FDC = CreateCompatibleDC(nullptr);
    FOldBitmap = SelectObject(FDC, FBitmap);
  }
  return FDC;
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    // An empty bitmap gets a pixel to draw on, as the class library's does.
    if (!FBitmap) SetSize(std::max(FWidth, 1), std::max(FHeight, 1));
    FCanvas = std::make_unique<TCanvas>();
    FCanvas->SetHandle(DCHandle());
    // Drawing on the canvas marks the bitmap modified and notifies OnChange.
    FCanvas->OnChange = [this](TCanvas*) { Changed(); };
  }
  return FCanvas.get();
}

std::uint32_t TBitmap::PixelRGB(int X, int Y) const {
  if (!FBits || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  // Rows are top-down, FWidth pixels each; masking the top byte yields 0x00RRGGBB.
  return FBits[static_cast<std::size_t>(Y) * FWidth + X] & 0xFFFFFF;
}

void TBitmap::SetPixelRGB(int X, int Y, std::uint32_t Rgb) {
  if (!FBits || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  // Out-of-range writes are ignored and call no Changed.
  FBits[static_cast<std::size_t>(Y) * FWidth + X] = Rgb & 0xFFFFFF;
  Changed();
}

TColor TBitmap::TransparentColor() const {
  if (TransparentMode == TTransparentMode::tmFixed) return FTransparentColor;
  // An empty bitmap in automatic mode reports clDefault.
  if (Empty()) return clDefault;
  // The bottom-left pixel is in the last stored row. Bytes are swapped into TColor order
  // 0x00BBGGRR, so pixel 0x00FF8000 gives 0x000080FF.
  const std::uint32_t rgb = PixelRGB(0, FHeight - 1);
  return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

void TBitmap::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  // clDefault returns to automatic mode; any other colour fixes it.
  TransparentMode = Value == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
  Changed();
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (Empty() || !ACanvas || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  HDC dest = ACanvas->Handle();
  if (!Transparent) {
    // Opaque drawing stretches the whole DIB with the canvas's CopyMode.
    StretchBlt(dest, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), DCHandle(), 0, 0, FWidth, FHeight,
               ACanvas->CopyMode);
    return;
  }
  // Nearest neighbour, leaving out the transparent colour.
  const COLORREF key = ColorToRGB(TransparentColor());
  // Swaps the COLORREF bytes back to 0x00RRGGBB so the key compares with PixelRGB.
  const std::uint32_t keyRgb = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
  for (int y = 0; y < Rect.Height(); ++y) {
    // The source index is computed in 64 bits so the product cannot overflow int; a bitmap 10 wide
    // drawn 4 wide samples columns 0, 2, 5 and 7.
    const int sy = static_cast<int>(static_cast<std::int64_t>(y) * FHeight / Rect.Height());
    for (int x = 0; x < Rect.Width(); ++x) {
      const int sx = static_cast<int>(static_cast<std::int64_t>(x) * FWidth / Rect.Width());
      const std::uint32_t p = PixelRGB(sx, sy);
      if (p == keyRgb) continue;
      SetPixel(dest, Rect.Left + x, Rect.Top + y, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
  }
}

void TBitmap::Assign(TPersistent* Source) {
  // Assigning from itself would free the source pixels before copying them.
  if (Source == this) return;
  if (!Source) {
    FreeImage();
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    FreeImage();
    // Transparency settings travel with the pixels; SetSize and the final Changed both notify.
    Transparent = b->Transparent;
    TransparentMode = b->TransparentMode;
    FTransparentColor = b->FTransparentColor;
    if (!b->Empty()) {
      SetSize(b->FWidth, b->FHeight);
      std::memcpy(FBits, b->FBits, sizeof(std::uint32_t) * static_cast<std::size_t>(FWidth) * FHeight);
    }
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    FreeImage();
    if (!g->Empty()) {
      SetSize(g->Width(), g->Height());
      // Other graphics are rendered through the new canvas at their own size; their transparency
      // settings are not copied.
      Canvas()->StretchDraw(TRect{0, 0, FWidth, FHeight}, g);
    }
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::LoadFromStream(TStream& Stream) {
  BITMAPFILEHEADER file;
  const std::int64_t start = Stream.Position();
  if (Stream.Read(&file, sizeof file) != sizeof file || file.bfType != BMP_SIGNATURE) throw EInvalidGraphic(SInvalidImage);
  const std::int64_t rest = Stream.Size() - start - static_cast<std::int64_t>(sizeof file);
  // rest counts the bytes after the file header up to the end of the stream; it must hold an info
  // header, and at most 1 GiB is buffered.
  if (rest < static_cast<std::int64_t>(sizeof(BITMAPINFOHEADER)) || rest > (std::int64_t{1} << 30))
    throw EInvalidGraphic(SInvalidImage);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(rest));
  Stream.ReadBuffer(data.data(), rest);
  BITMAPINFOHEADER head;
  std::memcpy(&head, data.data(), sizeof head);
  // A negative biHeight marks a top-down DIB; only its magnitude is used as the row count.
  const std::int64_t w = head.biWidth, h = head.biHeight < 0 ? -std::int64_t{head.biHeight} : head.biHeight;
  // data starts after the file header, so bitsAt is the pixel offset inside it; it must lie past
  // the info header and inside the buffer, and both sides must be 1..16384.
  const std::int64_t bitsAt = static_cast<std::int64_t>(file.bfOffBits) - static_cast<std::int64_t>(sizeof file);
  if (head.biSize < sizeof head || w <= 0 || h <= 0 || w > 16384 || h > 16384 || bitsAt < head.biSize || bitsAt >= rest)
    throw EInvalidGraphic(SInvalidImage);
  // The drawing layer reads only as far as the rows the header promises: check they are there.
  const std::int64_t rowBytes = ((w * head.biBitCount + 31) / 32) * 4;
  // Rows are padded to 4 bytes: width 5 at 24 bits gives (120+31)/32*4 = 16 bytes. Only
  // uncompressed data gets this check.
  if (head.biCompression == BI_RGB && bitsAt + rowBytes * h > rest) throw EInvalidGraphic(SInvalidImage);
  // Decoding into a temporary leaves this bitmap unchanged when any step throws.
  TBitmap loaded;
  loaded.SetSize(static_cast<int>(w), static_cast<int>(h));
  const int lines = StretchDIBits(loaded.DCHandle(), 0, 0, static_cast<int>(w), static_cast<int>(h), 0, 0,
                                  static_cast<int>(w), static_cast<int>(h), data.data() + bitsAt,
                                  reinterpret_cast<const BITMAPINFO*>(data.data()), DIB_RGB_COLORS, SRCCOPY);
  if (lines <= 0) throw EInvalidGraphic(SInvalidImage);
  // Assign copies Transparent, TransparentMode and the fixed colour from the default-built
  // temporary. Only Transparent is restored, so a load resets the mode to tmAuto and the fixed
  // colour to clNone.
  const bool transparent = Transparent;
  Assign(&loaded);
  Transparent = transparent;
}

void TBitmap::SaveToStream(TStream& Stream) {
  // 24-bit rows padded to 4 bytes: width 5 needs 15 bytes and gets 16.
  const int rowBytes = ((FWidth * 3 + 3) / 4) * 4;
  BITMAPFILEHEADER file;
  BITMAPINFOHEADER head;
  head.biSize = sizeof head;
  head.biWidth = FWidth;
  head.biHeight = FHeight;
  head.biPlanes = 1;
  head.biBitCount = 24;
  head.biSizeImage = static_cast<DWORD>(rowBytes * FHeight);
  file.bfType = BMP_SIGNATURE;
  // The pixel data follows the two headers directly.
  file.bfOffBits = sizeof file + sizeof head;
  file.bfSize = file.bfOffBits + head.biSizeImage;
  Stream.WriteBuffer(&file, sizeof file);
  Stream.WriteBuffer(&head, sizeof head);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  // A positive biHeight means bottom-up, so rows go out last to first, each pixel as blue, green,
  // red.
  for (int y = FHeight - 1; y >= 0; --y) {
    for (int x = 0; x < FWidth; ++x) {
      const std::uint32_t p = PixelRGB(x, y);
      row[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(p);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
    }
    Stream.WriteBuffer(row.data(), rowBytes);
  }
}

}  // namespace platform
