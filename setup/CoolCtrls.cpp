// Unit CoolCtrls: the track bar, the label and the wallpaper store of the setup program.
#include "setup/CoolCtrls.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/DelphiMath.h"
#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/ClassicLook.h"
#include "platform/toolkit/Forms.h"

namespace setup {

using namespace platform;

// ---------------------------------------------------------------------------------------
// TCoolImages

TBitmapItem::TBitmapItem(TCollection* Collection) : TCollectionItem(Collection), FBitmap(std::make_unique<TBitmap>()) {}

// The factory passed to the collection makes every item it creates a TBitmapItem, which is what
// lets BitmapAt and Add static_cast the items they get back.
TCoolImages::TCoolImages(TComponent* AOwner)
    : TComponent(AOwner),
      FBitmaps(std::make_unique<TCollection>([](TCollection* C) -> TCollectionItem* { return new TBitmapItem(C); })) {}

TCoolImages::~TCoolImages() {
  // The items' bitmaps go before the links are told nothing more.
  FBitmaps.reset();
  // Clearing the list only drops the raw pointers and calls no OnChange. Each TWallpaperSource
  // instead lets go of this store through its own Removed, which is reached by free notification.
  FLinks.clear();
}

// Returns null for a negative or too-large index, or once the collection has been reset. With 3
// items, both -1 and 3 give nullptr, so a stale wallpaper id simply reads as no image.
TBitmap* TCoolImages::BitmapAt(int Index) {
  if (!FBitmaps || Index < 0 || Index >= FBitmaps->Count()) return nullptr;
  return &static_cast<TBitmapItem*>(FBitmaps->Items(Index))->Bitmap();
}

// The new item takes the given bitmap through SetBitmap, and then every registered link is told of
// the change.
TBitmapItem* TCoolImages::Add(TBitmap* Bitmap) {
  auto* item = static_cast<TBitmapItem*>(FBitmaps->Add());
  item->SetBitmap(Bitmap);
  Changed();
  return item;
}

void TCoolImages::RegisterChanges(TChangeLink* Link) {
  // A link that is already in the list is not added again, so each link gets one OnChange per
  // change.
  if (std::find(FLinks.begin(), FLinks.end(), Link) == FLinks.end()) FLinks.push_back(Link);
}

// std::erase removes every copy of the link; a link that was never registered leaves the list as
// it is.
void TCoolImages::UnRegisterChanges(TChangeLink* Link) { std::erase(FLinks, Link); }

void TCoolImages::Changed() {
  // The loop runs over a copy of the list, so a handler that registers or unregisters links during
  // the notice does not disturb the iteration.
  const auto links = FLinks;
  for (TChangeLink* l : links)
    if (l->OnChange) l->OnChange(this);
}

// ---------------------------------------------------------------------------------------
// TWallpaperSource

TWallpaperSource::TWallpaperSource(TControl* Control, std::function<void()> Changed)
    : FControl(Control), FChanged(std::move(Changed)), FWallpaper(std::make_unique<TBitmap>()) {
  // A later change of the picture repaints too, with the colour-changed notice.
  FWallpaper->OnChange = [this](TGraphic*) {
    // The owner's repaint callback runs first, and then the control is sent CM_COLORCHANGED.
    FChanged();
    FControl->Perform(CM_COLORCHANGED);
  };
  // A change inside the linked image store only needs the owner's repaint callback.
  FLink.OnChange = [this](TObject*) { FChanged(); };
}

TWallpaperSource::~TWallpaperSource() {
  // Unregisters the link so that the store's list keeps no pointer to this member after the owner
  // is destroyed.
  if (FCoolImages) FCoolImages->UnRegisterChanges(&FLink);
}

void TWallpaperSource::SetWallpaper(TBitmap* Value) {
  // The callback runs after the assignment, so the owner repaints even when the stored picture is
  // not the one Current returns.
  FWallpaper->Assign(Value);
  FChanged();
}

void TWallpaperSource::SetCoolImages(TCoolImages* Value) {
  // Setting the same store again returns early with no repaint.
  if (FCoolImages == Value) return;
  if (FCoolImages) {
    FCoolImages->UnRegisterChanges(&FLink);
    // The old store stops sending change notices and stops sending free notifications to the
    // control.
    FCoolImages->RemoveFreeNotification(FControl);
  }
  FCoolImages = Value;
  if (Value) {
    Value->RegisterChanges(&FLink);
    // Free notification makes the control's Notification forward opRemove here, to Removed, when
    // this store is destroyed.
    Value->FreeNotification(FControl);
  }
  FChanged();
}

void TWallpaperSource::SetIdWallpaper(int Value) {
  // FIdWallpaper indexes an item in the image store; a negative value means no item is wanted.
  if (FIdWallpaper == Value) return;
  FIdWallpaper = Value;
  FChanged();
}

TBitmap* TWallpaperSource::Current() {
  // The store's bitmap wins when it exists and is not empty. Otherwise the control's own picture
  // is used. If that is empty too, the result is nullptr and painters fall back to colour or the
  // default erase. For example, id 5 with only 2 stored items uses FWallpaper.
  if (FCoolImages && FIdWallpaper >= 0)
    if (TBitmap* b = FCoolImages->BitmapAt(FIdWallpaper); b && !b->Empty()) return b;
  return FWallpaper->Empty() ? nullptr : FWallpaper.get();
}

void TWallpaperSource::Removed(TComponent* Component) {
  // Only the removal of the current store matters here; any other component is ignored.
  if (Component != FCoolImages || !FCoolImages) return;
  // The images are being destroyed: their list of links goes with them.
  FCoolImages = nullptr;
  // Repaints so that the control stops drawing from the vanished store.
  FChanged();
}

// ---------------------------------------------------------------------------------------
// TCoolTrackBar

TCoolTrackBar::TCoolTrackBar(TComponent* AOwner)
    : TCustomControl(AOwner),
      FThumbHorz(std::make_unique<TBitmap>()),
      FThumbVert(std::make_unique<TBitmap>()),
      FThumbHorzSelected(std::make_unique<TBitmap>()),
      FThumbVertSelected(std::make_unique<TBitmap>()),
      FThumb(std::make_unique<TBitmap>()),
      FWall(this, [this] { Invalidate(); }) {
  ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;
  TabStop = true;
  // DLGC_WANTARROWS asks the dialog manager to deliver arrow keys to KeyDown instead of using them
  // to move the focus.
  FDialogCode = DLGC_WANTARROWS;
  Width = 150;
  Height = 40;
  // The built-in horizontal thumb gives FThumb a size before Loaded or any setter calls
  // SelectThumbBitmap.
  FThumb->Assign(const_cast<TBitmap*>(ThumbResource("THUMB_HORZ")));
}

TCoolTrackBar::~TCoolTrackBar() = default;

void TCoolTrackBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // Lets the wallpaper source drop its store pointer when that store is being destroyed.
  if (Operation == TOperation::opRemove) FWall.Removed(AComponent);
}

void TCoolTrackBar::Loaded() {
  TCustomControl::Loaded();
  // Once the control has been streamed in, the thumb is chosen to match the loaded orientation and
  // any custom bitmaps.
  SelectThumbBitmap();
}

// The extent along the track minus both margins, in 64 bits so it can go negative without
// overflow. For example, Width 150 with a margin of 10 gives 130.
std::int64_t TCoolTrackBar::TrackLength() const {
  const std::int64_t along = FOrientation == TTrackOrientation::toHorizontal ? Width : Height;
  return along - 2 * std::int64_t{FMargin};
}

void TCoolTrackBar::SetPosition(std::int32_t Value) {
  // The equality test uses the value before clamping. The stored value is then clamped into
  // [FMinValue, FMaxValue], OnChange fires, and RepaintNow draws at once instead of waiting for a
  // paint message.
  if (Value == FPosition) return;
  FPosition = std::clamp(Value, FMinValue, FMaxValue);
  if (OnChange) OnChange(this);
  RepaintNow();
}

// The sum is formed in 64 bits before Clamp32 narrows it, so a large page step near the int32
// limits cannot wrap; SetPosition then clamps the result into the range.
void TCoolTrackBar::StepPosition(std::int64_t Delta) { SetPosition(Clamp32(std::int64_t{FPosition} + Delta)); }

void TCoolTrackBar::SetMinValue(std::int32_t Value) {
  if (Value == FMinValue) return;
  // The minimum can never pass the maximum. With max 10, asking for min 20 gives min 10, and the
  // position is pulled up to 10 directly, without OnChange.
  FMinValue = std::min(Value, FMaxValue);
  if (FPosition < FMinValue) FPosition = FMinValue;
  Invalidate();
}

void TCoolTrackBar::SetMaxValue(std::int32_t Value) {
  if (Value == FMaxValue) return;
  // The mirror of SetMinValue: the maximum never drops below the minimum, and the position is
  // pulled down directly, without OnChange.
  FMaxValue = std::max(Value, FMinValue);
  if (FPosition > FMaxValue) FPosition = FMaxValue;
  Invalidate();
}

void TCoolTrackBar::SetOrientation(TTrackOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  // Outside loading, the current bounds are applied again. The WM_SIZE handler calls back into
  // this setter, and the equality test at the top ends that round trip.
  if (!HasState(csLoading)) SetBounds(Left, Top, Width, Height);
  SelectThumbBitmap();
  Invalidate();
}

void TCoolTrackBar::SetBarSize(std::int32_t Value) {
  if (Value == FBarSize) return;
  FBarSize = Value;
  Invalidate();
}

void TCoolTrackBar::SetBarColor(TColor Value) {
  if (Value == FBarColor) return;
  FBarColor = Value;
  Invalidate();
}

void TCoolTrackBar::SetTickMarks(TTickMark Value) {
  if (Value == FTickMarks) return;
  FTickMarks = Value;
  Invalidate();
}

void TCoolTrackBar::SetTransparentThumb(bool Value) {
  if (Value == FTransparentThumb) return;
  FTransparentThumb = Value;
  Invalidate();
}

void TCoolTrackBar::SetPaintOptions(TPaintOptions Value) {
  if (Value == FPaintOptions) return;
  FPaintOptions = Value;
  Invalidate();
}

void TCoolTrackBar::SetOptions(TCoolOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  Invalidate();
  // The options also decide how WM_ERASEBKGND paints the background, so the colour-changed notice
  // is sent as well as the invalidate.
  Perform(CM_COLORCHANGED);
}

void TCoolTrackBar::SetBevelInner(TBevelCut Value) {
  if (Value == FBevelInner) return;
  FBevelInner = Value;
  Invalidate();
}

void TCoolTrackBar::SetBevelOuter(TBevelCut Value) {
  if (Value == FBevelOuter) return;
  FBevelOuter = Value;
  Invalidate();
}

void TCoolTrackBar::SetThumbHorz(TBitmap* Value) {
  // The plain thumbs may be the active one, so the choice of thumb is made again. The
  // selected-state setters below only invalidate; their bitmaps are picked up the next time
  // SelectThumbBitmap runs, at the start or end of a drag or on an enabled change.
  FThumbHorz->Assign(Value);
  SelectThumbBitmap();
  Invalidate();
}

void TCoolTrackBar::SetThumbVert(TBitmap* Value) {
  FThumbVert->Assign(Value);
  SelectThumbBitmap();
  Invalidate();
}

void TCoolTrackBar::SetThumbHorzSelected(TBitmap* Value) {
  FThumbHorzSelected->Assign(Value);
  Invalidate();
}

void TCoolTrackBar::SetThumbVertSelected(TBitmap* Value) {
  FThumbVertSelected->Assign(Value);
  Invalidate();
}

void TCoolTrackBar::SelectThumbBitmap() {
  const bool vertical = FOrientation == TTrackOrientation::toVertical;
  TBitmap* chosen;
  // Dragging and the disabled state both use the selected-state set. An empty custom bitmap falls
  // back to the built-in resource named by orientation and state.
  if (FDragging || !Enabled()) {
    TBitmap* own = vertical ? FThumbVertSelected.get() : FThumbHorzSelected.get();
    chosen = !own->Empty() ? own
                           : const_cast<TBitmap*>(ThumbResource(vertical ? "THUMB_VERT_INVERT" : "THUMB_HORZ_INVERT"));
  } else {
    TBitmap* own = vertical ? FThumbVert.get() : FThumbHorz.get();
    chosen = !own->Empty() ? own : const_cast<TBitmap*>(ThumbResource(vertical ? "THUMB_VERT" : "THUMB_HORZ"));
  }
  // FThumb is what DrawThumb measures and draws, and its size decides FThumbRect, which the mouse
  // handlers hit-test.
  FThumb->Assign(chosen);
}

void TCoolTrackBar::DrawBar(TCanvas* Canvas) {
  if (FOrientation == TTrackOrientation::toHorizontal) {
    const int top = (Height - FBarSize) / 2;
    // The bar is centred across the control and inset by FMargin at both ends. For example, Height
    // 40 with FBarSize 6 gives rows 17 to 23.
    FBarRect = Rect(FMargin, top, Width - FMargin, top + FBarSize);
  } else {
    const int left = (Width - FBarSize) / 2;
    FBarRect = Rect(left, FMargin, left + FBarSize, Height - FMargin);
  }
  Canvas->Brush().SetStyle(TBrushStyle::bsSolid);
  Canvas->Brush().SetColor(FBarColor);
  Canvas->FillRect(FBarRect);
  TRect edge = FBarRect;
  // BF_ADJUST shrinks only the copy, so FBarRect keeps the full bar.
  DrawEdge(Canvas->DrawingHandle(), &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
}

void TCoolTrackBar::DrawTicks(TCanvas* Canvas) {
  Canvas->Pen().SetColor(clBlack);
  const std::int64_t n = std::int64_t{FMaxValue} - FMinValue;
  // No range: no ticks (there is no spacing to give them).
  if (n <= 0) return;
  const std::int64_t length = TrackLength();
  const bool horizontal = FOrientation == TTrackOrientation::toHorizontal;
  // top and bottom are the bar's edges across the track, worked out the same way as in DrawBar.
  const int top = horizontal ? (Height - FBarSize) / 2 : (Width - FBarSize) / 2;
  const int bottom = top + FBarSize;
  auto tick = [&](std::int64_t p) {
    const int at = Clamp32(p);
    // Tick marks run 8 to 12 px outside either bar edge. tmTopLeft draws only the top or left
    // side, tmBottomRight only the bottom or right side, and any other value draws both.
    if (FTickMarks != TTickMark::tmTopLeft) {
      if (horizontal) Canvas->MoveTo(at, bottom + 8), Canvas->LineTo(at, bottom + 12);
      else Canvas->MoveTo(bottom + 8, at), Canvas->LineTo(bottom + 12, at);
    }
    if (FTickMarks != TTickMark::tmBottomRight) {
      if (horizontal) Canvas->MoveTo(at, top - 12), Canvas->LineTo(at, top - 8);
      else Canvas->MoveTo(top - 12, at), Canvas->LineTo(top - 8, at);
    }
  };
  // With more values than pixels, one tick is drawn on each pixel from FMargin to FMargin plus
  // length. The min and max also cover a negative length.
  if (n > std::llabs(length)) {
    // More values than pixels: every pixel between the ends has a tick, drawn once.
    for (std::int64_t q = std::min<std::int64_t>(0, length); q <= std::max<std::int64_t>(0, length); ++q)
      tick(FMargin + q);
    return;
  }
  // Otherwise n+1 ticks are drawn at truncated even spacing. For example, length 130 with range 4
  // gives step 32.5 and ticks at offsets 0, 32, 65, 97 and 130.
  const double step = static_cast<double>(length) / static_cast<double>(n);
  for (std::int64_t i = 0; i <= n; ++i) tick(FMargin + Trunc(static_cast<double>(i) * step));
}

void TCoolTrackBar::DrawThumb(TCanvas* Canvas) {
  const std::int64_t range = std::int64_t{FMaxValue} - FMinValue;
  std::int32_t c = FMargin;  // no range: the thumb rests at the margin
  if (range != 0) {
    const double s = static_cast<double>(TrackLength()) / static_cast<double>(range);
    // The centre is FMargin + Trunc(FPosition*s) - FMinValue*s. For example, a margin of 10,
    // length 130 and a range of 0 to 10 give s = 13, so position 4 puts the centre at 62.
    c = Trunc32(FMargin + static_cast<double>(Trunc(FPosition * s)) - FMinValue * s);
  }
  const int w = FThumb->Width(), h = FThumb->Height();
  // The thumb is centred on c along the track and centred across it. The rectangle stored here is
  // the one the mouse handlers hit-test.
  if (FOrientation == TTrackOrientation::toHorizontal) FThumbRect = Bounds(c - w / 2, (Height - h) / 2, w, h);
  else FThumbRect = Bounds((Width - w) / 2, c - h / 2, w, h);
  FThumb->Transparent = FTransparentThumb;
  Canvas->StretchDraw(FThumbRect, FThumb.get());
}

void TCoolTrackBar::DrawFrameAndFocus(TCanvas* Canvas) {
  TRect r = ClientRect();
  DrawBevel(Canvas->DrawingHandle(), r, FBevelInner, FBevelOuter);
  r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
  // The focus rectangle sits 2 px inside the bevel and is drawn only with poDrawFocusRect while
  // the control is focused.
  if ((FPaintOptions & poDrawFocusRect) && CanFocus() && Focused()) Canvas->DrawFocusRect(r);
}

void TCoolTrackBar::Paint() {
  // Bar, then ticks, then thumb, so the thumb lies on top of the other two, with the frame drawn
  // last.
  if (FPaintOptions & poDrawTrackBar) DrawBar(Canvas());
  if (FPaintOptions & poDrawTicks) DrawTicks(Canvas());
  if (FPaintOptions & poDrawThumb) DrawThumb(Canvas());
  DrawFrameAndFocus(Canvas());
}

void TCoolTrackBar::RepaintNow() {
  TForm* form = GetParentForm(this);
  // Draws nothing unless the parent form is visible, has a handle and paints its window, and this
  // control is showing.
  if (!form || !form->Visible() || !form->HandleAllocated() || !form->PaintsWindow() || !Showing()) return;
  // At least 1x1, so the off-screen bitmap always gets a size.
  const int w = std::max(1, Width), h = std::max(1, Height);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  // PaintTo fills the memory surface first; the bar, ticks, thumb and frame are then drawn over it
  // through a temporary canvas.
  PaintTo(mem);
  {
    TCanvas c;
    c.SetHandle(mem);
    if (FPaintOptions & poDrawTrackBar) DrawBar(&c);
    if (FPaintOptions & poDrawTicks) DrawTicks(&c);
    if (FPaintOptions & poDrawThumb) DrawThumb(&c);
    c.Brush().SetColor(clBlack);
    DrawFrameAndFocus(&c);
    // The temporary canvas is detached before the DC is deleted below.
    c.SetHandle(nullptr);
  }
  auto* canvas = static_cast<TControlCanvas*>(Canvas());
  // The finished image is copied onto the control in one step.
  BitBlt(canvas->Handle(), 0, 0, w, h, mem, 0, 0, SRCCOPY);
  canvas->FreeHandle();
  // The original bitmap is selected back in before the off-screen bitmap is deleted, since GDI
  // should not delete a bitmap that is still selected into a DC.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  form->PresentSurface();
}

void TCoolTrackBar::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (!Enabled()) return;
  switch (Key) {
    // Page Up and Page Down move by FPageSize through StepPosition, which keeps the step from
    // overflowing.
    case VK_PRIOR: StepPosition(-std::int64_t{FPageSize}); break;
    case VK_NEXT: StepPosition(FPageSize); break;
    case VK_END: SetPosition(FMaxValue); break;
    case VK_HOME: SetPosition(FMinValue); break;
    case VK_LEFT:
    case VK_UP:
      // The bound check keeps FPosition - 1 from overflowing and skips OnChange at the ends; the
      // next case does the same for +1.
      if (FPosition > FMinValue) SetPosition(FPosition - 1);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      if (FPosition < FMaxValue) SetPosition(FPosition + 1);
      break;
    default:
      break;
  }
}

void TCoolTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  const TRect& t = FThumbRect;
  // A press inside the last drawn thumb starts a drag and switches to the selected thumb when
  // poDrawThumbStates is set.
  if (X >= t.Left && X < t.Right && Y >= t.Top && Y < t.Bottom) {
    FDragging = true;
    if (FPaintOptions & poDrawThumbStates) SelectThumbBitmap();
    Invalidate();
    return;
  }
  if (X < 0 || Y < 0 || X >= Width || Y >= Height) return;
  int step = 0;
  // A press elsewhere in the client area steps by one toward the click. A click level with the
  // thumb along the track, but off to one side of it, gives 0 and does nothing.
  if (FOrientation == TTrackOrientation::toHorizontal) step = X >= t.Right ? 1 : X < t.Left ? -1 : 0;
  else step = Y >= t.Bottom ? 1 : Y < t.Top ? -1 : 0;
  if (step) StepPosition(step);
}

void TCoolTrackBar::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  const std::int64_t length = TrackLength();
  // A bar with no length has no scale: the drag moves nothing.
  if (length <= 0) return;
  // k is the number of values per pixel. For example, a range of 100 over a length of 200 gives
  // 0.5.
  const double k = static_cast<double>(std::int64_t{FMaxValue} - FMinValue) / static_cast<double>(length);
  const bool horizontal = FOrientation == TTrackOrientation::toHorizontal;
  const int coord = horizontal ? X : Y;
  const int start = horizontal ? FThumbRect.Left : FThumbRect.Top;
  const int thumbLength = horizontal ? FThumbRect.Width() : FThumbRect.Height();
  // The pointer's distance from the thumb centre, times k and rounded, is added to the position;
  // 20 px to the right of centre with k 0.5 adds 10. RepaintNow updates FThumbRect, so each move
  // is measured from the thumb as last drawn.
  StepPosition(Round((static_cast<double>(coord) - start - thumbLength / 2) * k));
}

void TCoolTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The drag ends on the release of any button.
  FDragging = false;
  if (FPaintOptions & poDrawThumbStates) SelectThumbBitmap();
  Invalidate();
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCoolTrackBar::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      if (!dc) break;
      // Painting the parent's background takes priority over the wallpaper. A Result of 1 tells
      // Windows the background has been erased.
      if (FOptions & ocPaintTransparently) {
        PaintParentBackground(this, dc);
        Message.Result = 1;
        return;
      }
      if (FOptions & ocPaintWallpaper)
        if (TBitmap* w = FWall.Current()) {
          DrawWallpaper(dc, w, ClientRect(), SRCCOPY, (FOptions & ocTileWallpaper) != 0);
          Message.Result = 1;
          return;
        }
      // With no wallpaper to show, the default erase runs.
      break;
    }
    case WM_SIZE:
      TCustomControl::WndProc(Message);
      // After the base handling, the orientation follows the shape: a control taller than it is
      // wide becomes vertical.
      SetOrientation(Width < Height ? TTrackOrientation::toVertical : TTrackOrientation::toHorizontal);
      return;
    case CM_PARENTCOLORCHANGED:
      TCustomControl::WndProc(Message);
      // The parent's colour only shows when the parent's background is painted through.
      if (FOptions & ocPaintTransparently) Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      TCustomControl::WndProc(Message);
      // Enabling or disabling the control changes which thumb set applies.
      SelectThumbBitmap();
      Invalidate();
      return;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------------
// TCoolLabel

TCoolLabel::TCoolLabel(TComponent* AOwner)
    : TCustomLabel(AOwner), FGlyph(std::make_unique<TBitmap>()), FWall(this, [this] { Invalidate(); }) {
  // A change to the glyph can alter the label's size, so the bounds are adjusted before the
  // repaint.
  FGlyph->OnChange = [this](TGraphic*) {
    AdjustBounds();
    Invalidate();
  };
}

TCoolLabel::~TCoolLabel() = default;

void TCoolLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomLabel::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove) FWall.Removed(AComponent);
}

void TCoolLabel::SetShadowColor(TColor Value) {
  FShadowColor = Value;
  // Changing any shadow property turns simple view off so that the shadow is drawn.
  FSimpleView = false;
  Invalidate();
}

void TCoolLabel::SetShadowSize(std::uint8_t Value) {
  FShadowSize = Value;
  FSimpleView = false;
  Invalidate();
}

void TCoolLabel::SetShadowPos(TShadowPosition Value) {
  FShadowPos = Value;
  FSimpleView = false;
  Invalidate();
}

void TCoolLabel::SetSimpleView(bool Value) {
  if (FSimpleView == Value) return;
  FSimpleView = Value;
  Invalidate();
}

void TCoolLabel::SetBevelInner(TBevelCut Value) {
  FBevelInner = Value;
  Invalidate();
}

void TCoolLabel::SetBevelOuter(TBevelCut Value) {
  FBevelOuter = Value;
  Invalidate();
}

void TCoolLabel::SetBevelsOffset(std::int32_t Value) {
  FBevelsOffset = Value;
  // Any nonzero offset turns AutoSize off.
  if (Value != 0) SetAutoSize(false);
  Invalidate();
}

void TCoolLabel::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  // The glyph is read as a strip of cells as wide as it is high. For example, 64x16 gives 4 cells.
  // Counts of 1 to 4 are kept, 5 or more give 1, and a width that does not divide evenly leaves
  // FNumGlyphs unchanged.
  if (!FGlyph->Empty() && FGlyph->Width() % FGlyph->Height() == 0) {
    const int n = FGlyph->Width() / FGlyph->Height();
    FNumGlyphs = n < 5 ? n : 1;
  }
  AdjustBounds();
  Invalidate();
}

void TCoolLabel::SetNumGlyphs(int Value) {
  // Values set here are clamped to 1 or 2, so 3 becomes 2.
  Value = std::clamp(Value, 1, 2);
  if (Value == FNumGlyphs) return;
  FNumGlyphs = Value;
  AdjustBounds();
  Invalidate();
}

void TCoolLabel::DoDrawText(TRect& Rect, UINT Flags) {
  std::string text = Caption();
  // When measuring, an empty caption or a lone "&" with accelerator display on is measured as a
  // space, so the label still gets a line height.
  if ((Flags & DT_CALCRECT) && (text.empty() || (ShowAccelChar() && text == "&"))) text += ' ';
  if (!ShowAccelChar()) Flags |= DT_NOPREFIX;
  TCanvas& c = *Canvas();
  c.Font().Assign(Font());
  c.Brush().SetStyle(TBrushStyle::bsClear);
  HDC dc = c.DrawingHandle();
  if (!Enabled()) {
    // Disabled text is drawn as an embossed pair: the highlight shadow 1 px right and below, and
    // the text in the button-shadow colour.
    DrawShadowText(dc, Rect, TShadowPosition::spRightBottom, 1, clBtnHighlight, clBtnShadow, Flags, text);
  } else if (FSimpleView) {
    SetTextColor(dc, ColorToRGB(Font().Color()));
    DrawTextA(dc, text, &Rect, Flags);
  } else {
    DrawShadowText(dc, Rect, FShadowPos, FShadowSize, FShadowColor, Font().Color(), Flags, text);
  }
}

void TCoolLabel::AdjustBounds() {
  // Resizes only with AutoSize on, outside loading, and when the label has a parent to measure
  // against.
  if (!AutoSize() || HasState(csLoading) || !Parent()) return;
  TRect r = ClientRect();
  WithCanvas([&] { DoDrawText(r, (WordWrap() ? DT_WORDBREAK : 0) | DT_CALCRECT | DT_EXPANDTABS); });
  if (!FGlyph->Empty()) {
    // A glyph adds one cell width plus a 2 px gap, and the height becomes at least the glyph's
    // height.
    r.Right += FGlyph->Width() / FNumGlyphs + 2;
    r.Bottom = std::max<int>(r.Bottom, FGlyph->Height());
  }
  int x = Left;
  // Right-justified labels keep their right edge fixed. For example, Width 100 with a measured
  // width of 60 moves Left by 40.
  if (Alignment() == TAlignment::taRightJustify) x += Width - r.Right;
  SetBounds(x, Top, r.Right, r.Bottom);
}

void TCoolLabel::Paint() {
  TCanvas& c = *Canvas();
  TRect r = ClientRect();
  if (!Transparent()) {
    if (TBitmap* w = FWall.Current()) {
      // The wallpaper is always tiled here, and any stored or own picture wins over the plain
      // colour fill.
      DrawWallpaper(c.DrawingHandle(), w, r, SRCCOPY, true);
    } else {
      c.Brush().SetStyle(TBrushStyle::bsSolid);
      c.Brush().SetColor(Color());
      c.FillRect(r);
    }
  }
  DrawBevel(c.DrawingHandle(), r, FBevelInner, FBevelOuter);
  r = Rect(r.Left + FBevelsOffset, r.Top + FBevelsOffset, r.Right - FBevelsOffset, r.Bottom - FBevelsOffset);
  c.Brush().SetStyle(TBrushStyle::bsClear);
  const UINT flags = TextFlags();
  if (Layout() != TTextLayout::tlTop) {
    TRect calc = r;
    DoDrawText(calc, flags | DT_CALCRECT | DT_EXPANDTABS);
    // The shift is taken from the full Height, not the inset rectangle. With Height 30 and text 14
    // high, centring gives 8 and bottom layout gives 16.
    const int dy = Layout() == TTextLayout::tlBottom ? Height - calc.Height() : (Height - calc.Height()) / 2;
    r = Rect(r.Left, r.Top + dy, r.Right, r.Bottom + dy);
  }
  if (!FGlyph->Empty()) {
    // Each glyph cell is one FNumGlyphs-th of the strip's width.
    const int cell = FGlyph->Width() / FNumGlyphs;
    TRect calc = r;
    DoDrawText(calc, flags | DT_CALCRECT | DT_EXPANDTABS);
    const int tw = calc.Width();
    int gx = r.Left;
    switch (Alignment()) {
      case TAlignment::taLeftJustify:
        r.Left += cell + 2;
        break;
      case TAlignment::taRightJustify:
        gx = r.Right - tw - cell - 2;
        break;
      case TAlignment::taCenter:
        // When centred, text and glyph are placed as one block, and the text rectangle shifts
        // right by half a cell plus gap.
        gx = r.Width() / 2 - (tw + cell + 2) / 2;
        r = Rect(r.Left + (cell + 2) / 2, r.Top, r.Right + (cell + 2) / 2, r.Bottom);
        break;
    }
    // Cell 0 is drawn while enabled and cell 1 while disabled.
    DrawGlyphCell(c, *FGlyph, FNumGlyphs, Enabled() ? 0 : 1, gx, r.Top, !Enabled());
  }
  DoDrawText(r, flags | DT_EXPANDTABS);
}

}  // namespace setup
