// The objects behind the handles of Gdi.h, shared by the drawing and the text code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace platform::gdi_detail {

enum class TKind { Bitmap, Brush, Pen, Font, Palette, DC };

// Objects are freed when deleted and no context still has them selected, so a handle
// deleted while selected never leaves a context pointing at freed memory.
struct TObject {
  explicit TObject(TKind AKind) : Kind(AKind) {}
  virtual ~TObject() = default;
  TKind Kind;
  bool Stock = false;
  bool Deleted = false;
  int Refs = 0;  // selections in contexts (current and saved states)
};

struct TBitmapObj : TObject {
  TBitmapObj() : TObject(TKind::Bitmap) {}
  int Width = 0;
  int Height = 0;
  int BitCount = 1;
  std::uint8_t* TopRow = nullptr;
  std::ptrdiff_t Pitch = 0;
  std::vector<std::uint8_t> Own;  // the pixels of a DIB section
  TColorConverter Conv;
  std::uint8_t* Row(int Y) const { return TopRow + Pitch * Y; }
};

struct TBrushObj : TObject {
  TBrushObj() : TObject(TKind::Brush) {}
  COLORREF Color = 0;
  bool Null = false;
};

struct TPenObj : TObject {
  TPenObj() : TObject(TKind::Pen) {}
  int Style = PS_SOLID;
  int Width = 1;
  COLORREF Color = 0;
};

struct TFontObj : TObject {
  TFontObj() : TObject(TKind::Font) {}
  LOGFONTA Log;
};

struct TPaletteObj : TObject {
  TPaletteObj() : TObject(TKind::Palette) {}
  std::vector<PALETTEENTRY> Entries;
};

struct TDCState {
  TBitmapObj* Bitmap = nullptr;
  TBrushObj* Brush = nullptr;
  TPenObj* Pen = nullptr;
  TFontObj* Font = nullptr;
  TPaletteObj* Palette = nullptr;
  COLORREF TextColor = 0;
  COLORREF BkColor = RGB(255, 255, 255);
  int BkMode = OPAQUE;
  int StretchMode = BLACKONWHITE;
  int Rop2 = R2_COPYPEN;
  POINT WindowOrg;
  POINT ViewportOrg;
  POINT Pos;
  std::optional<RECT> Clip;  // device coordinates
};

struct TDCObj : TObject {
  TDCObj() : TObject(TKind::DC) {}
  TDCState State;
  std::vector<TDCState> Saved;
  TBitmapObj* DefaultBitmap = nullptr;
};

TDCObj* AsDC(HDC Dc);

// Logical to device coordinates.
// Logical to device coordinates, saturating at the ends of the range.
inline int Saturate(std::int64_t V) { return static_cast<int>(std::clamp<std::int64_t>(V, INT32_MIN, INT32_MAX)); }
inline int DevX(const TDCObj& Dc, int X) {
  return Saturate(std::int64_t{X} - Dc.State.WindowOrg.X + Dc.State.ViewportOrg.X);
}
inline int DevY(const TDCObj& Dc, int Y) {
  return Saturate(std::int64_t{Y} - Dc.State.WindowOrg.Y + Dc.State.ViewportOrg.Y);
}

// The part of the selected bitmap that drawing may touch (device coordinates).
RECT ClipBox(const TDCObj& Dc);

// Blends Color over device pixel (X, Y) by Coverage (0..255); the caller has clipped.
void BlendPixel(TBitmapObj& Bitmap, int X, int Y, COLORREF Color, unsigned Coverage);
// Fills a device rectangle, already clipped, with a native pixel value.
void FillDeviceRect(TBitmapObj& Bitmap, const RECT& R, DWORD Pixel);

inline RECT Intersect(const RECT& A, const RECT& B) {
  RECT r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}
inline bool IsEmpty(const RECT& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

}  // namespace platform::gdi_detail
