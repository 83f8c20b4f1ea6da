// Unit DXSprite: the drawable kinds (image sprites, extended image sprites, the tiled map).
#include <algorithm>
#include <cmath>

#include "framework/display/DXDraws_pictures.h"
#include "framework/display/DXSprite.h"
#include "platform/core/DelphiMath.h"

namespace framework {

namespace {

using sprite_detail::FastTrunc32;
using sprite_detail::SatBounds;

// Moves every edge by DX, DY in 64 bits and clamps each back to 32 bits, so a shift near the ends
// of the int range saturates instead of wrapping.
TRect Offset(const TRect& R, std::int64_t DX, std::int64_t DY) {
  return TRect{Clamp32(R.Left + DX), Clamp32(R.Top + DY), Clamp32(R.Right + DX), Clamp32(R.Bottom + DY)};
}

// A mod B (plus B when negative) for the wider sums of the wrap-around rectangle.
std::int64_t WrapIndex64(std::int64_t A, std::int64_t B) {
  // The callers pass map sizes as B, and those are 0 for an empty map. Example: A = -3, B = 5
  // gives -3 % 5 = -3, plus 5 = 2.
  if (B <= 0) return A;
  const std::int64_t r = A % B;
  return r < 0 ? r + B : r;
}

// Delphi div toward zero, for cell arithmetic in 64 bits.
std::int64_t DivZ(std::int64_t A, std::int64_t B) { return Div<std::int64_t>(A, B); }

// The zero rectangle stands for the target when the sprite has no engine.
TRect EmptyTarget() { return TRect{}; }

}  // namespace

// ---------------------------------------------------------------------------------------
// TImageSprite

void TImageSprite::Advance(int MoveCount) {
  // FrameSpeed is frames per move unit: 0.25 with MoveCount 4 advances one frame.
  FramePosition = FramePosition + FrameSpeed * MoveCount;
  if (FrameLooped) {
    // With no frames the position is reset to 0 without reducing it.
    FramePosition = FrameCount > 0 ? WrapFrame(FrameCount, FramePosition) : 0;
  } else {
    // A non-looping run stops on FrameCount - 1 with speed 0. With FrameCount 0 that is -1, which
    // the next test raises to 0.
    if (FramePosition >= FrameCount) {
      FramePosition = static_cast<double>(FrameCount) - 1;
      FrameSpeed = 0;
    }
    if (FramePosition < 0) {
      FramePosition = 0;
      FrameSpeed = 0;
    }
  }
}

TRect TImageSprite::ScreenRect() {
  // An extended sprite reports the whole target, so the draw walk always renders it and the broad
  // collision test always passes it. RenderExtended and its Overlaps use its own rectangle
  // instead.
  if (FDrawKind == TDrawKind::ImageEx) return Engine() ? Engine()->TargetRect() : EmptyTarget();
  if (!WrapAround) return OwnRect();
  return WrappedRect();
}

// The wrap span is the target's right edge plus the sprite's width. Example: Right 640 and Width
// 32 give 672, so a Left of 650 is past 640 and becomes 650 - 672 = -22, partly visible on the
// left.
TRect TImageSprite::WrappedRect() {
  const TRect r = OwnRect();
  const TRect t = Engine() ? Engine()->TargetRect() : EmptyTarget();
  const std::int64_t spanX = static_cast<std::int64_t>(t.Right) + Width;
  const std::int64_t spanY = static_cast<std::int64_t>(t.Bottom) + Height;
  std::int64_t left = WrapIndex64(r.Left, spanX);
  if (left > t.Right) left -= spanX;
  std::int64_t top = WrapIndex64(r.Top, spanY);
  if (top > t.Bottom) top -= spanY;
  return SatBounds(left, top, Width, Height);
}

// ScreenRect goes through the virtual call, so an extended sprite's DrawRect starts from the whole
// target.
TRect TImageSprite::DrawRect() { return DrawRectOf(ScreenRect()); }

// Example: Width 40 and an image 32 wide give (40 - 32) / 2 = 4, so the cell sits 4 pixels right.
// An image wider than the sprite gives a negative offset, rounded toward zero.
TRect TImageSprite::DrawRectOf(const TRect& r) const {
  if (!Image) return r;
  return Offset(r, CentreOffset(Width, Image->GetWidth()), CentreOffset(Height, Image->GetHeight()));
}

// PatternRect answers the cell in the picture item's own coordinates.
TRect TImageSprite::CellRect() const {
  if (!Image) return TRect{0, 0, Width, Height};
  return Image->PatternRect(CurrentPattern());
}

// FDrawKind is ImageEx as TImageSpriteEx's constructor sets it, which is what makes the downcast
// hold.
void TImageSprite::Render() {
  if (FDrawKind == TDrawKind::ImageEx) {
    static_cast<TImageSpriteEx*>(this)->RenderExtended();
    return;
  }
  TSpriteEngine* e = Engine();
  if (!Image || !e || !e->Surface()) return;
  TDirectDrawSurface::TDrawItem d;
  // While the draw walk renders this sprite, the rectangle it already computed is reused instead
  // of calling ScreenRect again. BlitAt answers false when the item has no cell for
  // CurrentPattern.
  if (BlitAt(e->FRenderSprite == this ? e->FRenderRect : ScreenRect(), Image->CellDraw(), d))
    e->Surface()->Draw(d.X, d.Y, *d.SrcRect, d.Source, d.Transparent);
}

bool TImageSprite::Overlaps(TSprite* Other) {
  auto* other = dynamic_cast<TImageSprite*>(Other);
  // Without ImageRectCheck, or against a partner that is not an image sprite, the broad rectangle
  // test is the whole answer.
  if (!ImageRectCheck || !other) return true;
  // The cell rectangles, this one where the picture item keeps it on its surface (not
  // moved to the origin), the partner's placed by the difference of the draw rectangles.
  const TRect d1 = DrawRect();
  const TRect d2 = other->DrawRect();
  const TRect r1 = CellRect();
  const TRect p2 = other->CellRect();
  // Example: d1 at (100, 50), d2 at (110, 60) and a 16 x 16 partner cell give r2 = (10, 10, 26,
  // 26).
  const TRect r2 = SatBounds(static_cast<std::int64_t>(d2.Left) - d1.Left, static_cast<std::int64_t>(d2.Top) - d1.Top,
                             static_cast<std::int64_t>(p2.Right) - p2.Left,
                             static_cast<std::int64_t>(p2.Bottom) - p2.Top);
  return RectsOverlap(r1, r2);
}

// ---------------------------------------------------------------------------------------
// TImageSpriteEx

void TImageSpriteEx::RenderExtended() {
  if (!Image || !Engine() || !Engine()->Surface()) return;
  TDirectDrawSurface* dest = Engine()->Surface();
  // Drawn into the sprite's own rectangle, not ScreenRect, which for this kind is the whole
  // target.
  const TRect r = OwnRect();
  // A low byte of 0 (Angle 0, 256, ...) draws unrotated: stretched to r when opaque, alpha-blended
  // otherwise.
  if ((Angle & 0xFF) == 0) {
    if (Alpha >= 255) {
      Image->StretchDraw(dest, r, CurrentPattern());
    } else {
      Image->DrawAlpha(dest, r, CurrentPattern(), Alpha);
    }
    return;
  }
  // The pivot is the middle of r, rounded toward zero: Left 10 and Right 51 give 61 / 2 = 30.
  const int cx = Clamp32(DivZ(static_cast<std::int64_t>(r.Left) + r.Right, 2));
  const int cy = Clamp32(DivZ(static_cast<std::int64_t>(r.Top) + r.Bottom, 2));
  if (Alpha >= 255) {
    Image->DrawRotate(dest, cx, cy, Width, Height, CurrentPattern(), 0.5, 0.5, Angle);
  } else {
    Image->DrawRotateAlpha(dest, cx, cy, Width, Height, CurrentPattern(), 0.5, 0.5, Angle, Alpha);
  }
}

bool TImageSpriteEx::Overlaps(TSprite* Other) {
  const TRect own = OwnRect();
  auto* other = dynamic_cast<TImageSpriteEx*>(Other);
  // Two extended sprites compare their own rectangles, since each one's ScreenRect is the whole
  // target. Any other partner contributes its ScreenRect.
  return RectsOverlap(own, other ? other->OwnRect() : Other->ScreenRect());
}

// ---------------------------------------------------------------------------------------
// TBackgroundSprite

TBackgroundSprite::TBackgroundSprite(TSprite* AParent) : TSprite(AParent) { CollisionEnabled = false; }

// Empties both cell arrays; an already empty map returns at once.
TBackgroundSprite::~TBackgroundSprite() { ResizeMap(0, 0); }

void TBackgroundSprite::ResizeMap(int W, int H) {
  // The same size keeps every cell as it is.
  if (W == FMapWidth && H == FMapHeight) return;
  // Either side at 0 or less makes both 0, so 5 x 0 and 0 x 7 both give the empty map.
  if (W <= 0 || H <= 0) {
    W = 0;
    H = 0;
  }
  const std::int64_t cells = static_cast<std::int64_t>(W) * H;
  // Checked before anything is assigned, so on the throw the map keeps its old size and cells.
  if (cells > MaxMapCells) throw ESpriteError(Format(SMapTooLarge, W, H));
  FMapWidth = W;
  FMapHeight = H;
  // Swapping in fresh vectors drops the old storage. Every cell gets pattern 0 and solid 1.
  std::vector<std::int32_t>(static_cast<std::size_t>(cells), 0).swap(FCellMap);
  std::vector<std::uint8_t>(static_cast<std::size_t>(cells), 1).swap(FSolidCells);
}

int TBackgroundSprite::GetCell(int C, int R) const {
  if (C < 0 || C >= FMapWidth || R < 0 || R >= FMapHeight) return -1;
  // Row-major: cell (C, R) is at R * FMapWidth + C.
  return FCellMap[static_cast<std::size_t>(R) * static_cast<std::size_t>(FMapWidth) + static_cast<std::size_t>(C)];
}

void TBackgroundSprite::SetCell(int C, int R, int Value) {
  // Writes outside the map are ignored.
  if (C < 0 || C >= FMapWidth || R < 0 || R >= FMapHeight) return;
  FCellMap[static_cast<std::size_t>(R) * static_cast<std::size_t>(FMapWidth) + static_cast<std::size_t>(C)] = Value;
}

bool TBackgroundSprite::IsSolid(int C, int R) const {
  if (C < 0 || C >= FMapWidth || R < 0 || R >= FMapHeight) return false;
  return FSolidCells[static_cast<std::size_t>(R) * static_cast<std::size_t>(FMapWidth) + static_cast<std::size_t>(C)] != 0;
}

void TBackgroundSprite::SetSolid(int C, int R, bool Value) {
  if (C < 0 || C >= FMapWidth || R < 0 || R >= FMapHeight) return;
  FSolidCells[static_cast<std::size_t>(R) * static_cast<std::size_t>(FMapWidth) + static_cast<std::size_t>(C)] =
      Value ? 1 : 0;
}

// The cell size from pattern 0; false when there is no picture, no map or no usable cell
// (a picture not yet cut gives 0 x 0, which must not be divided by).
bool TBackgroundSprite::CellSize(int& CW, int& CH) const {
  if (!Image || FMapWidth <= 0 || FMapHeight <= 0) return false;
  const TRect p = Image->PatternRect(0);
  CW = p.Right - p.Left;
  CH = p.Bottom - p.Top;
  return CW > 0 && CH > 0;
}

TRect TBackgroundSprite::ScreenRect() {
  if (WrapAround) return Engine() ? Engine()->TargetRect() : EmptyTarget();
  if (!Image) return TRect{};
  // Sized by the item's width and height, whereas Render and Overlaps step by pattern 0's cell
  // size.
  return SatBounds(Trunc32(AbsoluteX()), Trunc32(AbsoluteY()),
                   static_cast<std::int64_t>(Image->GetWidth()) * FMapWidth,
                   static_cast<std::int64_t>(Image->GetHeight()) * FMapHeight);
}

void TBackgroundSprite::Render() {
  int cw = 0, ch = 0;
  if (!Engine() || !Engine()->Surface() || !CellSize(cw, ch)) return;
  TDirectDrawSurface* dest = Engine()->Surface();
  const TRect& t = Engine()->TargetRect();
  // Enough columns to reach past the target's right edge, plus one: Right 640 and cw 32 give 672 /
  // 32 + 1 = 22.
  const std::int64_t cols = DivZ(static_cast<std::int64_t>(t.Right) + cw, cw) + 1;
  const std::int64_t rows = DivZ(static_cast<std::int64_t>(t.Bottom) + ch, ch) + 1;
  const std::int64_t x = Trunc32(AbsoluteX()), y = Trunc32(AbsoluteY());
  // Quotient and remainder both round toward zero, so x = startCol * cw + offX. Example: x = -70
  // and cw 32 give startCol -2 and offX -6. The negative start becomes skipCol 2, and map column 2
  // is drawn at -6, its true place.
  const std::int64_t offX = x % cw, offY = y % ch;
  std::int64_t startCol = DivZ(x, cw), startRow = DivZ(y, ch);
  std::int64_t skipCol = 0, skipRow = 0;
  if (startCol < 0) {
    skipCol = -startCol;
    startCol = 0;
  }
  if (startRow < 0) {
    skipRow = -startRow;
    startRow = 0;
  }
  auto draw = [&](std::int64_t i, std::int64_t j, int cell) {
    if (cell >= 0) Image->Draw(dest, Clamp32(i * cw + offX), Clamp32(j * ch + offY), cell);
  };
  if (!WrapAround) {
    // Stops at the map's last column or at the last covered column, whichever comes first.
    const std::int64_t endCol = std::min<std::int64_t>(startCol + FMapWidth - skipCol, cols);
    const std::int64_t endRow = std::min<std::int64_t>(startRow + FMapHeight - skipRow, rows);
    for (std::int64_t j = startRow; j < endRow; ++j)
      for (std::int64_t i = startCol; i < endCol; ++i)
        draw(i, j, GetCell(static_cast<int>(i - startCol + skipCol), static_cast<int>(j - startRow + skipRow)));
  } else {
    // A ring of one cell beyond each side covers partly visible edges. Indices wrap so the map
    // repeats; CellSize has ensured both sides are positive.
    for (std::int64_t j = -1; j <= rows; ++j)
      for (std::int64_t i = -1; i <= cols; ++i)
        draw(i, j,
             GetCell(static_cast<int>(WrapIndex64(i - startCol + skipCol, FMapWidth)),
                     static_cast<int>(WrapIndex64(j - startRow + skipRow, FMapHeight))));
  }
}

bool TBackgroundSprite::Overlaps(TSprite* Other) {
  int cw = 0, ch = 0;
  // Without a usable cell size, a partner that passed the broad test counts as a hit.
  if (!CellSize(cw, ch)) return true;
  const TRect own = ScreenRect();
  const TRect o = Other->ScreenRect();
  // The intersection of both screen rectangles, then moved with the partner into map coordinates.
  TRect i{std::max(own.Left, o.Left), std::max(own.Top, o.Top), std::min(own.Right, o.Right),
          std::min(own.Bottom, o.Bottom)};
  const std::int64_t dx = -static_cast<std::int64_t>(Trunc32(AbsoluteX()));
  const std::int64_t dy = -static_cast<std::int64_t>(Trunc32(AbsoluteY()));
  i = Offset(i, dx, dy);
  const TRect moved = Offset(o, dx, dy);
  // The start is widened by up to a cell (Top 32 with ch 32 starts at row 0). Surplus cells fail
  // the exact overlap test below.
  const std::int64_t r0 = DivZ(static_cast<std::int64_t>(i.Top) - ch + 1, ch), r1 = DivZ(i.Bottom, ch);
  const std::int64_t c0 = DivZ(static_cast<std::int64_t>(i.Left) - cw + 1, cw), c1 = DivZ(i.Right, cw);
  for (std::int64_t r = r0; r <= r1; ++r)
    for (std::int64_t c = c0; c <= c1; ++c) {
      // The solid flag is read from the wrapped cell, while the rectangle tested is the cell at
      // its unwrapped place in map coordinates.
      if (IsSolid(static_cast<int>(WrapIndex64(c, FMapWidth)), static_cast<int>(WrapIndex64(r, FMapHeight))) &&
          RectsOverlap(SatBounds(c * cw, r * ch, cw, ch), moved))
        return true;
    }
  // No solid cell lies under the overlap.
  return false;
}

}  // namespace framework
