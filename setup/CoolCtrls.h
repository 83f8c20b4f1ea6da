// The setup program's own controls: the owner-drawn track bar of its level settings, the
// framed label with a shadowed text, and the wallpaper store both can draw from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/StdCtrls.h"
#include "setup/CoolUtils.h"

namespace setup {

using platform::TCanvas;
using platform::TComponent;
using platform::TMessage;
using platform::TNotifyEvent;

// ---------------------------------------------------------------------------------------
// TCoolImages: bitmaps by index, and the controls to repaint when they change.

class TCoolImages;

class TBitmapItem : public platform::TCollectionItem {
 public:
  explicit TBitmapItem(platform::TCollection* Collection);
  std::string ClassName() const override { return "TBitmapItem"; }
  TBitmap& Bitmap() { return *FBitmap; }
  void SetBitmap(TBitmap* Value) { FBitmap->Assign(Value); }

 private:
  std::unique_ptr<TBitmap> FBitmap;
};

// A control's link to a TCoolImages: OnChange runs whenever the images change.
struct TChangeLink {
  TNotifyEvent OnChange;
};

class TCoolImages : public TComponent {
 public:
  explicit TCoolImages(TComponent* AOwner);
  ~TCoolImages() override;
  std::string ClassName() const override { return "TCoolImages"; }

  platform::TCollection& Bitmaps() { return *FBitmaps; }
  // The bitmap at Index, or nullptr outside the list.
  TBitmap* BitmapAt(int Index);
  TBitmapItem* Add(TBitmap* Bitmap);
  void RegisterChanges(TChangeLink* Link);
  void UnRegisterChanges(TChangeLink* Link);
  // Tells every link.
  void Changed();

 private:
  std::unique_ptr<platform::TCollection> FBitmaps;
  std::vector<TChangeLink*> FLinks;
};

enum TCoolOption : unsigned {
  ocPaintTransparently = 1u << 0,
  ocPaintWallpaper = 1u << 1,
  ocTileWallpaper = 1u << 2,
};
using TCoolOptions = unsigned;

// The wallpaper, the images it may come from and their link: one piece that both controls have.
class TWallpaperSource {
 public:
  TWallpaperSource(TControl* Control, std::function<void()> Changed);
  ~TWallpaperSource();
  TBitmap& Wallpaper() { return *FWallpaper; }
  void SetWallpaper(TBitmap* Value);
  TCoolImages* CoolImages() const { return FCoolImages; }
  void SetCoolImages(TCoolImages* Value);
  int idWallpaper() const { return FIdWallpaper; }
  void SetIdWallpaper(int Value);
  // Item idWallpaper of CoolImages when that is set, in its list and not empty; else the
  // own Wallpaper when not empty; else nullptr.
  TBitmap* Current();
  // The control was told CoolImages is going.
  void Removed(TComponent* Component);

 private:
  TControl* FControl;
  std::function<void()> FChanged;
  std::unique_ptr<TBitmap> FWallpaper;
  TCoolImages* FCoolImages = nullptr;
  int FIdWallpaper = -1;
  TChangeLink FLink;
};

// ---------------------------------------------------------------------------------------
// TCoolTrackBar

enum class TTrackOrientation { toHorizontal, toVertical };
enum class TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TPaintOption : unsigned {
  poDrawFocusRect = 1u << 0,
  poDrawTrackBar = 1u << 1,
  poDrawTicks = 1u << 2,
  poDrawThumb = 1u << 3,
  poDrawThumbStates = 1u << 4,
};
using TPaintOptions = unsigned;

class TCoolTrackBar : public platform::TCustomControl {
 public:
  explicit TCoolTrackBar(TComponent* AOwner);
  ~TCoolTrackBar() override;
  std::string ClassName() const override { return "TCoolTrackBar"; }

  TTrackOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackOrientation Value);
  std::int32_t MinValue() const { return FMinValue; }
  void SetMinValue(std::int32_t Value);
  std::int32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(std::int32_t Value);
  std::int32_t Position() const { return FPosition; }
  // Compares before it limits: a value beyond a limit fires OnChange even when the
  // position stays. Repaints at once.
  void SetPosition(std::int32_t Value);
  std::uint16_t PageSize() const { return FPageSize; }
  void SetPageSize(std::uint16_t Value) { FPageSize = Value; }

  std::int32_t BarSize() const { return FBarSize; }
  void SetBarSize(std::int32_t Value);
  TColor BarColor() const { return FBarColor; }
  void SetBarColor(TColor Value);
  TTickMark TickMarks() const { return FTickMarks; }
  void SetTickMarks(TTickMark Value);
  bool TransparentThumb() const { return FTransparentThumb; }
  void SetTransparentThumb(bool Value);
  TPaintOptions PaintOptions() const { return FPaintOptions; }
  void SetPaintOptions(TPaintOptions Value);
  TCoolOptions Options() const { return FOptions; }
  void SetOptions(TCoolOptions Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);

  // The user's thumb pictures (empty: the built-in ones).
  TBitmap& ThumbHorz() { return *FThumbHorz; }
  void SetThumbHorz(TBitmap* Value);
  TBitmap& ThumbVert() { return *FThumbVert; }
  void SetThumbVert(TBitmap* Value);
  TBitmap& ThumbHorzSelected() { return *FThumbHorzSelected; }
  void SetThumbHorzSelected(TBitmap* Value);
  TBitmap& ThumbVertSelected() { return *FThumbVertSelected; }
  void SetThumbVertSelected(TBitmap* Value);
  // The picture in use, and where the thumb and the bar were last drawn.
  TBitmap& Thumb() { return *FThumb; }
  TRect ThumbRect() const { return FThumbRect; }
  TRect BarRect() const { return FBarRect; }
  bool Dragging() const { return FDragging; }

  TBitmap& Wallpaper() { return FWall.Wallpaper(); }
  void SetWallpaper(TBitmap* Value) { FWall.SetWallpaper(Value); }
  TCoolImages* CoolImages() const { return FWall.CoolImages(); }
  void SetCoolImages(TCoolImages* Value) { FWall.SetCoolImages(Value); }
  int idWallpaper() const { return FWall.idWallpaper(); }
  void SetIdWallpaper(int Value) { FWall.SetIdWallpaper(Value); }

  TNotifyEvent OnChange;
  void Loaded() override;

  virtual void SelectThumbBitmap();
  virtual void DrawBar(TCanvas* Canvas);
  virtual void DrawTicks(TCanvas* Canvas);
  virtual void DrawThumb(TCanvas* Canvas);

 protected:
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, platform::TOperation Operation) override;
  void KeyDown(platform::WORD& Key, platform::TShiftState Shift) override;
  void MouseDown(platform::TMouseButton Button, platform::TShiftState Shift, int X, int Y) override;
  void MouseMove(platform::TShiftState Shift, int X, int Y) override;
  void MouseUp(platform::TMouseButton Button, platform::TShiftState Shift, int X, int Y) override;
  void Paint() override;

 private:
  // The length along the bar between the margins.
  std::int64_t TrackLength() const;
  // Position + Delta in 64 bits, limited to 32, through SetPosition.
  void StepPosition(std::int64_t Delta);
  // Repaints at once, without waiting for a paint message: into a bitmap of the control's
  // size, then onto the canvas, and the form's window shows it.
  void RepaintNow();
  void DrawFrameAndFocus(TCanvas* Canvas);
  TTrackOrientation FOrientation = TTrackOrientation::toHorizontal;
  std::int32_t FMinValue = 0, FMaxValue = 10, FPosition = 0;
  std::unique_ptr<TBitmap> FThumbHorz, FThumbVert, FThumbHorzSelected, FThumbVertSelected, FThumb;
  TRect FThumbRect, FBarRect;
  std::int32_t FBarSize = 10;
  TColor FBarColor = platform::clWindow;
  std::int32_t FMargin = 10;
  std::uint16_t FPageSize = 1;
  bool FDragging = false;
  TBevelCut FBevelInner = TBevelCut::bvNone, FBevelOuter = TBevelCut::bvNone;
  bool FTransparentThumb = true;
  TCoolOptions FOptions = 0;
  TPaintOptions FPaintOptions = poDrawFocusRect | poDrawTrackBar | poDrawTicks | poDrawThumb | poDrawThumbStates;
  TTickMark FTickMarks = TTickMark::tmBottomRight;
  TWallpaperSource FWall;
};

// ---------------------------------------------------------------------------------------
// TCoolLabel

class TCoolLabel : public platform::TCustomLabel {
 public:
  explicit TCoolLabel(TComponent* AOwner);
  ~TCoolLabel() override;
  std::string ClassName() const override { return "TCoolLabel"; }

  TColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor Value);
  std::uint8_t ShadowSize() const { return FShadowSize; }
  void SetShadowSize(std::uint8_t Value);
  TShadowPosition ShadowPos() const { return FShadowPos; }
  void SetShadowPos(TShadowPosition Value);
  // Plain text, without the shadow.
  bool SimpleView() const { return FSimpleView; }
  void SetSimpleView(bool Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  std::int32_t BevelsOffset() const { return FBevelsOffset; }
  // Non-zero switches AutoSize off.
  void SetBevelsOffset(std::int32_t Value);

  TBitmap& Glyph() { return *FGlyph; }
  // Copies the picture; a width that is a multiple of the height gives NumGlyphs (that
  // quotient when under 5, else 1).
  void SetGlyph(TBitmap* Value);
  int NumGlyphs() const { return FNumGlyphs; }
  // At most 2.
  void SetNumGlyphs(int Value);

  TBitmap& Wallpaper() { return FWall.Wallpaper(); }
  void SetWallpaper(TBitmap* Value) { FWall.SetWallpaper(Value); }
  TCoolImages* CoolImages() const { return FWall.CoolImages(); }
  void SetCoolImages(TCoolImages* Value) { FWall.SetCoolImages(Value); }
  int idWallpaper() const { return FWall.idWallpaper(); }
  void SetIdWallpaper(int Value) { FWall.SetIdWallpaper(Value); }

 protected:
  void Notification(TComponent* AComponent, platform::TOperation Operation) override;
  void Paint() override;
  void DoDrawText(TRect& Rect, platform::UINT Flags) override;
  void AdjustBounds() override;

 private:
  TColor FShadowColor = platform::clBtnHighlight;
  std::uint8_t FShadowSize = 1;
  TShadowPosition FShadowPos = TShadowPosition::spLeftTop;
  bool FSimpleView = false;
  TBevelCut FBevelInner = TBevelCut::bvNone, FBevelOuter = TBevelCut::bvNone;
  std::int32_t FBevelsOffset = 0;
  std::unique_ptr<TBitmap> FGlyph;
  int FNumGlyphs = 1;
  TWallpaperSource FWall;
};

}  // namespace setup
