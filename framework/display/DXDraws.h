// Unit DXDraws: the display device and its surfaces, and the display control.
//
// TDirectDraw owns every palette, clipper and surface made on it. TDirectDrawSurface is the
// drawing target and picture store of the game: plain, keyed, mirrored and stretched
// blits, fills, pixels, one lock at a time, restore, loading from pictures and a canvas;
// alpha and rotated draws go through the blending renderer.
//
// TCustomDXDraw is the visual component that owns the device: it picks the display mode,
// creates the primary and back surfaces, presents each frame (flip or blit), restores lost
// surfaces, and tells its listeners (image lists, the sprite engine) and its form (events)
// about every change of state. It hooks its form's window procedure and initialises the
// first time the form is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/display/DIB.h"
#include "framework/display/DXClass.h"
#include "framework/render/DXRender.h"
#include "platform/core/Colors.h"
#include "platform/ddraw/DDraw.h"
#include "platform/gdi/Canvas.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/Graphics.h"

namespace framework {

using namespace platform;

// Messages of the unit ------------------------------------------------------------------------
inline constexpr const char* SNotMade = "%s not made";
inline constexpr const char* SCannotInitialized = "%s cannot be initialized";
inline constexpr const char* SDirectDraw = "DirectDraw";
inline constexpr const char* SSinceDirectX7 = "Requires DirectX 7.0 or later";
inline constexpr const char* SSinceDirectX6 = "Requires DirectX 6.0 or later";
inline constexpr const char* SDirectDrawClipper = "Clipper";
inline constexpr const char* SDirectDrawSurface = "Surface";
inline constexpr const char* SDirectDrawPrimarySurface = "Primary Surface";
inline constexpr const char* SNotFoundForm = "Form not found";
inline constexpr const char* SDisplayModeChange = "Display mode cannot be changed (%dx%d %dbit)";
inline constexpr const char* SInvalidDisplayBitCount = "Display requires 8, 16, 24 or 32 bits";
inline constexpr const char* SDirect3DDeviceNotFound = "3D device not found";

// Exceptions ----------------------------------------------------------------------------------
class EDirectDrawError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};
class EDirectDrawPaletteError : public EDirectDrawError {
 public:
  using EDirectDrawError::EDirectDrawError;
};
class EDirectDrawClipperError : public EDirectDrawError {
 public:
  using EDirectDrawError::EDirectDrawError;
};
class EDirectDrawSurfaceError : public EDirectDrawError {
 public:
  using EDirectDrawError::EDirectDrawError;
};
class EDXDrawError : public EDirectXError {
 public:
  using EDirectXError::EDirectXError;
};

class TDirectDrawPalette;
class TDirectDrawClipper;
class TDirectDrawSurface;
class TDirectDrawSurfaceCanvas;

// ---------------------------------------------------------------------------------------------
// The device. Frees, when it goes, every surface, palette and clipper still on its lists.
class TDirectDraw : public TDirectX {
 public:
  // DirectX 7 mode.
  explicit TDirectDraw(const GUID* DriverGUID);
  TDirectDraw(const GUID* DriverGUID, bool DirectX7Mode);
  ~TDirectDraw() override;
  TDirectDraw(const TDirectDraw&) = delete;
  TDirectDraw& operator=(const TDirectDraw&) = delete;
  std::string ClassName() const override { return "TDirectDraw"; }

  // Calls "DirectDrawEnumerateA" of "DDraw.dll".
  static void DirectDrawEnumerate(LPDDENUMCALLBACKA Callback, void* Context);

  // The interfaces (nullptr when absent) and their raising forms.
  IDirectDraw* DrawInterface() const { return FIDDraw; }
  IDirectDraw4* Draw4Interface() const { return FIDDraw4; }
  IDirectDraw7* Draw7Interface() const { return FIDDraw7; }
  IDirectDraw* IDDraw() const;
  IDirectDraw4* IDDraw4() const;
  IDirectDraw7* IDDraw7() const;

  const DDCAPS& DriverCaps() const { return FDriverCaps; }
  const DDCAPS& HELCaps() const { return FHELCaps; }

  int ClipperCount() const { return static_cast<int>(FClippers.size()); }
  int PaletteCount() const { return static_cast<int>(FPalettes.size()); }
  int SurfaceCount() const { return static_cast<int>(FSurfaces.size()); }
  TDirectDrawSurface* Surfaces(int Index) const { return FSurfaces.at(static_cast<std::size_t>(Index)); }

 private:
  friend class TDirectDrawPalette;
  friend class TDirectDrawClipper;
  friend class TDirectDrawSurface;
  IDirectDraw* FIDDraw = nullptr;
  IDirectDraw4* FIDDraw4 = nullptr;
  IDirectDraw7* FIDDraw7 = nullptr;
  DDCAPS FDriverCaps;
  DDCAPS FHELCaps;
  std::vector<TDirectDrawClipper*> FClippers;
  std::vector<TDirectDrawPalette*> FPalettes;
  std::vector<TDirectDrawSurface*> FSurfaces;
};

class TDirectDrawPalette : public TDirectX {
 public:
  explicit TDirectDrawPalette(TDirectDraw* ADirectDraw);
  ~TDirectDrawPalette() override;
  TDirectDrawPalette(const TDirectDrawPalette&) = delete;
  TDirectDrawPalette& operator=(const TDirectDrawPalette&) = delete;
  std::string ClassName() const override { return "TDirectDrawPalette"; }

  bool CreatePalette(DWORD Caps, const PALETTEENTRY* Entries);
  bool SetEntries(int StartIndex, int Count, const PALETTEENTRY* Entries);
  IDirectDrawPalette* PaletteInterface() const { return FIDDPalette; }
  IDirectDrawPalette* IDDPalette() const;
  TDirectDraw* DirectDraw() const { return FDDraw; }

 private:
  TDirectDraw* FDDraw;
  IDirectDrawPalette* FIDDPalette = nullptr;
};

class TDirectDrawClipper : public TDirectX {
 public:
  explicit TDirectDrawClipper(TDirectDraw* ADirectDraw);
  ~TDirectDrawClipper() override;
  TDirectDrawClipper(const TDirectDrawClipper&) = delete;
  TDirectDrawClipper& operator=(const TDirectDrawClipper&) = delete;
  std::string ClassName() const override { return "TDirectDrawClipper"; }

  void SetClipRects(const std::vector<TRect>& Rects);
  void SetHandle(HWND Value);
  IDirectDrawClipper* ClipperInterface() const { return FIDDClipper; }
  IDirectDrawClipper* IDDClipper() const;
  TDirectDraw* DirectDraw() const { return FDDraw; }

 private:
  TDirectDraw* FDDraw;
  IDirectDrawClipper* FIDDClipper = nullptr;
};

// Blit flags by the Transparent argument.
inline constexpr DWORD BltFastFlags[2] = {DDBLTFAST_NOCOLORKEY | DDBLTFAST_WAIT,
                                          DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT};
inline constexpr DWORD BltFlags[2] = {DDBLT_WAIT, DDBLT_KEYSRC | DDBLT_WAIT};

// Raises Edge to Limit when it lies below it, and moves Other, the same edge of the other
// rectangle, by as much; LowerEdge likewise from above.
inline void RaiseEdge(LONG& Edge, LONG& Other, LONG Limit) {
  if (Limit > Edge) {
    Other += Limit - Edge;
    Edge = Limit;
  }
}
inline void LowerEdge(LONG& Edge, LONG& Other, LONG Limit) {
  if (Limit < Edge) {
    Other -= Edge - Limit;
    Edge = Limit;
  }
}

// Both rectangles clipped together; true when both stay non-empty.
inline bool ClipBlitRects(TRect& DestRect, TRect& SrcRect, const TRect& DestClip, const TRect& SrcClip) {
  RaiseEdge(DestRect.Left, SrcRect.Left, DestClip.Left);
  RaiseEdge(DestRect.Top, SrcRect.Top, DestClip.Top);
  RaiseEdge(SrcRect.Left, DestRect.Left, SrcClip.Left);
  RaiseEdge(SrcRect.Top, DestRect.Top, SrcClip.Top);
  LowerEdge(DestRect.Right, SrcRect.Right, DestClip.Right);
  LowerEdge(DestRect.Bottom, SrcRect.Bottom, DestClip.Bottom);
  LowerEdge(SrcRect.Right, DestRect.Right, SrcClip.Right);
  LowerEdge(SrcRect.Bottom, DestRect.Bottom, SrcClip.Bottom);
  return DestRect.Left < DestRect.Right && DestRect.Top < DestRect.Bottom && SrcRect.Left < SrcRect.Right &&
         SrcRect.Top < SrcRect.Bottom;
}

class TDirectDrawSurface : public TDirectX {
 public:
  explicit TDirectDrawSurface(TDirectDraw* ADirectDraw);
  ~TDirectDrawSurface() override;
  TDirectDrawSurface(const TDirectDrawSurface&) = delete;
  TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;
  std::string ClassName() const override { return "TDirectDrawSurface"; }

  void Assign(TPersistent* Source) override;

  IDirectDrawSurface* SurfaceInterface() const { return FIDDSurface; }
  IDirectDrawSurface4* Surface4Interface() const { return FIDDSurface4; }
  IDirectDrawSurface7* Surface7Interface() const { return FIDDSurface7; }
  IDirectDrawSurface* ISurface() const;
  IDirectDrawSurface4* ISurface4() const;
  IDirectDrawSurface7* ISurface7() const;
  // Only when the device offers a gamma ramp.
  IDirectDrawGammaControl* GammaControl() const { return FGammaControl; }
  TDirectDraw* DirectDraw() const { return FDDraw; }

  void SetSurfaceInterface(IDirectDrawSurface* Value);
  bool CreateFromDescription(const DDSURFACEDESC& Description);
  void SetSize(int AWidth, int AHeight);

  int Width() const { return static_cast<int>(FSurfaceDesc.dwWidth); }
  int Height() const { return static_cast<int>(FSurfaceDesc.dwHeight); }
  int BitCount() const { return static_cast<int>(FSurfaceDesc.ddpfPixelFormat.dwRGBBitCount); }
  TRect ClientRect() const { return TRect{0, 0, Width(), Height()}; }
  const DDSURFACEDESC& SurfaceDesc() const { return FSurfaceDesc; }
  bool HasClipper() const { return FHasClipper; }
  int LockCount() const { return FLockCount; }

  bool Blt(const TRect& DestRect, const TRect& SrcRect, TDirectDrawSurface* Source, const DDBLTFX& DF,
           DWORD Flags);
  bool BltFast(int X, int Y, TDirectDrawSurface* Source, const TRect& SrcRect, DWORD Flags);

  // A source rectangle given right to left or bottom to top draws the picture mirrored.
  void Draw(int X, int Y, const TRect& SrcRect, TDirectDrawSurface* Source, bool Transparent);
  // One Draw of a run.
  struct TDrawItem {
    int X, Y;
    const TRect* SrcRect;
    TDirectDrawSurface* Source;
    bool Transparent;
  };
  // Items' Draws in order, with the same pixels and DXResult: the plain ones (those Draw
  // hands to BltFast) go to the display in runs, not one call each.
  void DrawRun(const TDrawItem* Items, std::size_t Count);
  void StretchDraw(const TRect& DestRect, const TRect& SrcRect, TDirectDrawSurface* Source, bool Transparent);
  void DrawAlpha(const TRect& DestRect, const TRect& SrcRect, TDirectDrawSurface* Source, bool Transparent,
                 int Alpha);
  void DrawRotate(int X, int Y, int AWidth, int AHeight, const TRect& SrcRect, TDirectDrawSurface* Source,
                  double CenterX, double CenterY, bool Transparent, int Angle);
  void DrawRotateAlpha(int X, int Y, int AWidth, int AHeight, const TRect& SrcRect, TDirectDrawSurface* Source,
                       double CenterX, double CenterY, bool Transparent, int Angle, int Alpha);

  // Value is a native pixel value.
  void Fill(DWORD Value);
  DWORD ColorMatch(TColor Color);
  DWORD Pixels(int X, int Y);
  void SetPixels(int X, int Y, DWORD Value);

  // One lock at a time: a second Lock before Unlock answers false.
  bool Lock(const TRect* Rect, DDSURFACEDESC& Description);
  void Unlock();
  bool Restore();

  void SetClipper(TDirectDrawClipper* Value);
  void SetPalette(TDirectDrawPalette* Value);
  void SetSurfaceColorKey(DWORD Flags, const DDCOLORKEY& Value);
  void SetTransparentColor(DWORD Value);

  // Created on first use and kept; every user calls Canvas()->Release() when done.
  TDirectDrawSurfaceCanvas* Canvas();

  void LoadGraphic(TGraphic* Graphic);
  void LoadGraphicRect(TGraphic* Graphic, int AWidth, int AHeight, const TRect& SrcRect);

  bool SystemMemory = false;

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  // How Draw makes a draw of SrcRect from Source at X, Y: not at all, mirrored, or as the
  // blit of the clipped rectangles Dest from Src.
  enum class TDrawWay { Nothing, Mirrored, Blit };
  TDrawWay DrawWay(int X, int Y, const TRect& SrcRect, TDirectDrawSurface* Source, TRect& Dest, TRect& Src) const;
  friend class TDirectDrawSurfaceCanvas;
  void ReleaseInterfaces();

  TDirectDrawSurfaceCanvas* FCanvas = nullptr;
  bool FHasClipper = false;
  TDirectDraw* FDDraw;
  IDirectDrawSurface* FIDDSurface = nullptr;
  IDirectDrawSurface4* FIDDSurface4 = nullptr;
  IDirectDrawSurface7* FIDDSurface7 = nullptr;
  IDirectDrawClipper* FStretchDrawClipper = nullptr;
  DDSURFACEDESC FSurfaceDesc;
  IDirectDrawGammaControl* FGammaControl = nullptr;
  DDSURFACEDESC FLockSurfaceDesc;
  std::int32_t FLockCount = 0;
};

class TDirectDrawSurfaceCanvas : public TCanvas {
 public:
  explicit TDirectDrawSurfaceCanvas(TDirectDrawSurface* ASurface);
  ~TDirectDrawSurfaceCanvas() override;
  // Gives the device context back to the surface.
  void Release();

 protected:
  void CreateHandle() override;

 private:
  TDirectDrawSurface* FSurface;
  HDC FDC = nullptr;
};

// The renderer's locks of a display surface: the whole surface, described for
// StretchBlendDraw and RotateBlendDraw. An indexed surface brings its palette along.
bool LockRenderSurface(IDirectDrawSurface* Surface, DDSURFACEDESC& Desc, RenderSurface& RS);
bool LockRenderTarget(IDirectDrawSurface* Surface, RenderSurface& RS);
void UnlockRenderSurface(IDirectDrawSurface* Surface, const RenderSurface& RS);

// ---------------------------------------------------------------------------------------------
// The display control

enum TDXDrawOption : int {
  doFullScreen,
  doNoWindowChange,
  doAllowReboot,
  doWaitVBlank,
  doAllowPalette256,
  doSystemMemory,
  doStretch,
  doCenter,
  doFlip,
  do3D,
  doDirectX7Mode,
  doRetainedMode,
  doHardware,
  doSelectDriver,
  doZBuffer
};

// A set of options; bit n is option n.
class TDXDrawOptions {
 public:
  constexpr TDXDrawOptions() = default;
  constexpr TDXDrawOptions(std::initializer_list<TDXDrawOption> List) {
    for (TDXDrawOption o : List) FBits = static_cast<std::uint16_t>(FBits | (1u << o));
  }
  static constexpr TDXDrawOptions FromBits(std::uint16_t Bits) {
    TDXDrawOptions o;
    o.FBits = Bits;
    return o;
  }
  constexpr std::uint16_t Bits() const { return FBits; }
  constexpr bool Contains(TDXDrawOption O) const { return (FBits >> O) & 1u; }
  constexpr void Include(TDXDrawOption O) { FBits = static_cast<std::uint16_t>(FBits | (1u << O)); }
  constexpr void Exclude(TDXDrawOption O) { FBits = static_cast<std::uint16_t>(FBits & ~(1u << O)); }
  friend constexpr bool operator==(TDXDrawOptions, TDXDrawOptions) = default;

 private:
  std::uint16_t FBits = 0;
};

enum TDXDrawNotifyType : int {
  dxntDestroying,
  dxntInitializing,
  dxntInitialize,
  dxntInitializeSurface,
  dxntFinalize,
  dxntFinalizeSurface,
  dxntRestore,
  dxntSetSurfaceSize
};

class TCustomDXDraw;

// A listener: a callback and its receiver. Two records are the same listener when both are
// equal; ListenerOf makes the callback of a member function.
using TDXDrawNotifyEvent = void (*)(void* Receiver, TCustomDXDraw* Sender, TDXDrawNotifyType NotifyType);

template <auto Method, class T>
void ListenerThunk(void* Receiver, TCustomDXDraw* Sender, TDXDrawNotifyType NotifyType) {
  (static_cast<T*>(Receiver)->*Method)(Sender, NotifyType);
}

class TDXDrawDisplayMode : public TCollectionItem {
 public:
  explicit TDXDrawDisplayMode(TCollection* Collection) : TCollectionItem(Collection) {}
  std::string ClassName() const override { return "TDXDrawDisplayMode"; }
  int Width() const { return static_cast<int>(SurfaceDesc.dwWidth); }
  int Height() const { return static_cast<int>(SurfaceDesc.dwHeight); }
  int BitCount() const { return static_cast<int>(SurfaceDesc.ddpfPixelFormat.dwRGBBitCount); }
  DDSURFACEDESC SurfaceDesc;
};

class TDXDrawDisplay : public TPersistent {
 public:
  explicit TDXDrawDisplay(TCustomDXDraw* ADXDraw);
  ~TDXDrawDisplay() override;
  std::string ClassName() const override { return "TDXDrawDisplay"; }
  void Assign(TPersistent* Source) override;

  int BitCount() const { return FBitCount; }
  // 8, 16, 24 or 32; anything else raises EDirectDrawError.
  void SetBitCount(int Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value) { FWidth = Max(Value, 0); }
  int Height() const { return FHeight; }
  void SetHeight(int Value) { FHeight = Max(Value, 0); }
  bool FixedBitCount = true;
  bool FixedRatio = true;
  bool FixedSize = false;

  int GetModeCount();
  TDXDrawDisplayMode* GetMode(int Index);
  int IndexOfMode(int AWidth, int AHeight, int ABitCount);
  bool ApplyDisplayMode(int AWidth, int AHeight, int ABitCount);
  bool SetMode(int AWidth, int AHeight, int ABitCount);
  // Empties the mode list (it is read again on next use).
  void ClearModes() { FModes.Clear(); }

 private:
  void LoadDisplayModes();
  bool ChooseDisplayMode(int AWidth, int AHeight, int ABitCount, bool Ratio);
  int FBitCount = 8;
  TCustomDXDraw* FDXDraw;
  int FHeight = 480;
  TCollection FModes;
  int FWidth = 640;
};

class TDXDrawDriver;
class TDXDrawDriverBlt;
class TDXDrawDriverFlip;

// The driver identifier: the default driver, a pseudo-identifier (a small value that the
// device takes in place of a GUID address), or a GUID copied in.
struct TDXDrawDriverId {
  enum class TKind { Default, Pseudo, Guid };
  TKind Kind = TKind::Default;
  std::uintptr_t Pseudo = 0;
  GUID Guid;
  // What the device is created with.
  const GUID* Pointer() const;
};

class TCustomDXDraw : public TWinControl {
 public:
  explicit TCustomDXDraw(TComponent* AOwner);
  ~TCustomDXDraw() override;
  std::string ClassName() const override { return "TCustomDXDraw"; }

  // Listeners, called last registered first.
  void AddListener(TDXDrawNotifyEvent Callback, void* Receiver);
  void RemoveListener(TDXDrawNotifyEvent Callback, void* Receiver);
  template <auto Method, class T>
  void AddListener(T* Receiver) {
    AddListener(&ListenerThunk<Method, T>, Receiver);
  }
  template <auto Method, class T>
  void RemoveListener(T* Receiver) {
    RemoveListener(&ListenerThunk<Method, T>, Receiver);
  }
  void NotifyListeners(TDXDrawNotifyType NotifyType);
  int ListenerCount() const { return static_cast<int>(FListeners.size()); }

  void Initialize();
  void Finalize();
  void Restore();
  void Flip();
  bool CanDraw();
  void UpdatePalette();
  void ApplyColorTable(const TRGBQuads& Table);
  bool RestoreIfLost();

  TDXDrawOptions Options() const { return FOptions; }
  void SetOptions(TDXDrawOptions Value);
  TDXDrawOptions NowOptions() const { return FNowOptions; }

  void ResizeSurface(int AWidth, int AHeight);
  int SurfaceWidth() const;
  int SurfaceHeight() const;
  void SetSurfaceWidth(int Value);
  void SetSurfaceHeight(int Value);

  void SetDriverGuid(std::nullptr_t) { FDriver = TDXDrawDriverId{}; }
  void SetDriverGuid(const GUID& Guid);
  void SetDriverPseudoGuid(std::uintptr_t Value);
  const TDXDrawDriverId& DriverGuid() const { return FDriver; }

  TDXDrawDisplay* Display() const { return FDisplay.get(); }
  void SetDisplay(TDXDrawDisplay* Value) { FDisplay->Assign(Value); }
  bool AutoInitialize = true;
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);

  bool Initialized() const { return FInitialized; }
  bool InitializeAttempted() const { return FInitializeAttempted; }
  bool Busy() const { return FBusy; }
  TForm* OwnerForm() const { return FForm; }

  TDirectDraw* DDraw() const { return FDDraw; }
  TDirectDrawSurface* PrimarySurface() const { return FPrimary; }
  TDirectDrawSurface* Surface() const { return FSurface; }
  TDirectDrawClipper* SurfaceClipper() const { return FClipper; }
  TDirectDrawPalette* SurfacePalette() const { return FPalette; }

  TRGBQuads ColorTable{};
  TRGBQuads DefColorTable{};

  TNotifyEvent OnFinalize, OnFinalizeSurface, OnInitialize, OnInitializeSurface, OnInitializing, OnRestoreSurface;

  // The class library's hooks of a control, which the toolkit does not make virtual.
  void SetParent(TWinControl* AParent);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void Loaded() override;
  void Paint();
  // The palette-changed call: restores when in the foreground.
  bool PaletteChanged(bool Foreground);

 protected:
  virtual void DoFinalize();
  virtual void DoFinalizeSurface();
  virtual void DoInitialize();
  virtual void DoInitializeSurface();
  virtual void DoInitializing();
  virtual void DoRestoreSurface();
  void WndProc(TMessage& Message) override;

 private:
  friend class TDXDrawDriver;
  friend class TDXDrawDriverBlt;
  friend class TDXDrawDriverFlip;
  friend class TDXDrawDisplay;

  struct ListenerRecord {
    TDXDrawNotifyEvent Callback;
    void* Receiver;
    std::uint64_t Id;
  };

  static void FormWndProc(void* UserData, TMessage& Message, const TWndMethod& DefWindowProc);
  void ApplyCooperativeLevel();
  void ShowGDISurface();
  void Initialize3D();
  HWND CooperativeWindow();

  bool FAutoSize = true;
  bool FOnInitializeFired = false;
  bool FOnInitializeSurfaceFired = false;
  TForm* FForm = nullptr;
  std::vector<std::unique_ptr<ListenerRecord>> FListeners;
  std::uint64_t FNextListenerId = 1;
  bool FInitialized = false;
  bool FInitializeAttempted = false;
  bool FInitializeEntered = false;
  bool FBusy = false;
  std::unique_ptr<TControlSubClass> FSubClass;
  TDXDrawOptions FNowOptions;
  TDXDrawOptions FOptions;
  int FRestoreSuppression = 0;
  std::unique_ptr<TDXDrawDriver> FDriverObject;
  TDXDrawDriverId FDriver;
  TDirectDraw* FDDraw = nullptr;  // owned by the driver
  std::unique_ptr<TDXDrawDisplay> FDisplay;
  TDirectDrawClipper* FClipper = nullptr;
  TDirectDrawPalette* FPalette = nullptr;
  TDirectDrawSurface* FPrimary = nullptr;
  TDirectDrawSurface* FSurface = nullptr;
  int FSurfaceWidth = 640;
  int FSurfaceHeight = 480;
};

class TDXDraw : public TCustomDXDraw {
 public:
  using TCustomDXDraw::TCustomDXDraw;
  std::string ClassName() const override { return "TDXDraw"; }
};

// The screen's palette: the twenty fixed colours at 0-9 and 246-255, black between.
const std::array<PALETTEENTRY, 256>& SystemPaletteEntries();

}  // namespace framework
