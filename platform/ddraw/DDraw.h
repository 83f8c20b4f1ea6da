// The display device the framework's surfaces are written against: software surfaces in
// system memory behind DirectDraw-style objects. A device (IDirectDraw) has a cooperative
// level, a display mode from a fixed list, and makes surfaces, palettes and clippers.
// Surfaces blit (fill, copy, stretch, source colour key, mirroring, clip lists), lock one
// caller at a time, give device contexts over their memory, form a flip chain, and can be
// lost and restored. The primary surface is the screen: whatever reaches it is converted to
// 32-bit pixels through the device's gamma ramp and presented in the cooperative window
// through the backend.
//
// Every call returns DD_OK or a DDERR_* code; a failed call changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Unknown.h"
#include "platform/core/WinTypes.h"
#include "platform/gdi/ColorConverter.h"
#include "platform/gdi/Gdi.h"
#include "platform/ddraw/OpaqueSpans.h"

namespace platform {


// Result codes -----------------------------------------------------------------------------
constexpr HRESULT DD_OK = 0;
constexpr HRESULT MakeDDHResult(unsigned Code) { return static_cast<HRESULT>(0x88760000u | Code); }
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDCAPS = MakeDDHResult(100);
constexpr HRESULT DDERR_INVALIDMODE = MakeDDHResult(140);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDHResult(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDHResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDHResult(150);
constexpr HRESULT DDERR_NOCLIPLIST = MakeDDHResult(205);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDDHResult(206);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDDHResult(209);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDDHResult(215);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDDHResult(225);
constexpr HRESULT DDERR_NOGAMMARAMP = MakeDDHResult(240);
constexpr HRESULT DDERR_NOTFOUND = MakeDDHResult(255);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDDHResult(380);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDHResult(430);
constexpr HRESULT DDERR_SURFACELOST = MakeDDHResult(450);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDDHResult(581);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDDHResult(564);
constexpr HRESULT DDERR_BLTFASTCANTCLIP = MakeDDHResult(574);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDDHResult(582);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDHResult(584);
constexpr HRESULT DDERR_NODC = MakeDDHResult(586);
constexpr HRESULT DDERR_NOTPALETTIZED = MakeDDHResult(589);
constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDDHResult(590);
constexpr HRESULT DDERR_WRONGMODE = MakeDDHResult(587);
constexpr HRESULT DDERR_DCALREADYCREATED = MakeDDHResult(620);
constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = MakeDDHResult(561);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDDHResult(212);

// Flags --------------------------------------------------------------------------------------
// Surface description fields present (DDSURFACEDESC.dwFlags).
constexpr DWORD DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                DDSD_BACKBUFFERCOUNT = 0x20, DDSD_LPSURFACE = 0x800, DDSD_PIXELFORMAT = 0x1000,
                DDSD_CKDESTBLT = 0x4000, DDSD_CKSRCBLT = 0x10000, DDSD_REFRESHRATE = 0x20000;
// Surface capabilities (DDSCAPS.dwCaps).
constexpr DWORD DDSCAPS_BACKBUFFER = 0x4, DDSCAPS_COMPLEX = 0x8, DDSCAPS_FLIP = 0x10,
                DDSCAPS_FRONTBUFFER = 0x20, DDSCAPS_OFFSCREENPLAIN = 0x40, DDSCAPS_PALETTE = 0x100,
                DDSCAPS_PRIMARYSURFACE = 0x200, DDSCAPS_SYSTEMMEMORY = 0x800, DDSCAPS_3DDEVICE = 0x2000,
                DDSCAPS_VIDEOMEMORY = 0x4000, DDSCAPS_ZBUFFER = 0x20000, DDSCAPS_LOCALVIDMEM = 0x10000000;
// Pixel format flags.
constexpr DWORD DDPF_ALPHAPIXELS = 0x1, DDPF_PALETTEINDEXED4 = 0x8, DDPF_PALETTEINDEXED8 = 0x20,
                DDPF_RGB = 0x40, DDPF_PALETTEINDEXED1 = 0x800, DDPF_PALETTEINDEXED2 = 0x1000;
// Blt.
constexpr DWORD DDBLT_ASYNC = 0x200, DDBLT_COLORFILL = 0x400, DDBLT_DDFX = 0x800, DDBLT_KEYDEST = 0x2000,
                DDBLT_KEYDESTOVERRIDE = 0x4000, DDBLT_KEYSRC = 0x8000, DDBLT_KEYSRCOVERRIDE = 0x10000,
                DDBLT_ROP = 0x20000, DDBLT_WAIT = 0x1000000;
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x0, DDBLTFAST_SRCCOLORKEY = 0x1, DDBLTFAST_DESTCOLORKEY = 0x2,
                DDBLTFAST_WAIT = 0x10;
constexpr DWORD DDBLTFX_MIRRORLEFTRIGHT = 0x2, DDBLTFX_MIRRORUPDOWN = 0x4;
// Colour keys.
constexpr DWORD DDCKEY_COLORSPACE = 0x1, DDCKEY_DESTBLT = 0x2, DDCKEY_SRCBLT = 0x8;
// Lock, flip, vertical blank.
constexpr DWORD DDLOCK_WAIT = 0x1, DDLOCK_READONLY = 0x10, DDLOCK_WRITEONLY = 0x20;
constexpr DWORD DDFLIP_WAIT = 0x1, DDFLIP_NOVSYNC = 0x8;
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1, DDWAITVB_BLOCKBEGINEVENT = 0x2, DDWAITVB_BLOCKEND = 0x4;
// Cooperative level.
constexpr DWORD DDSCL_FULLSCREEN = 0x1, DDSCL_ALLOWREBOOT = 0x2, DDSCL_NOWINDOWCHANGES = 0x4,
                DDSCL_NORMAL = 0x8, DDSCL_EXCLUSIVE = 0x10, DDSCL_ALLOWMODEX = 0x40;
// Palettes.
constexpr DWORD DDPCAPS_4BIT = 0x1, DDPCAPS_8BITENTRIES = 0x2, DDPCAPS_8BIT = 0x4, DDPCAPS_INITIALIZE = 0x8,
                DDPCAPS_PRIMARYSURFACE = 0x10, DDPCAPS_ALLOW256 = 0x40, DDPCAPS_VSYNC = 0x80;
// Device capabilities (DDCAPS).
constexpr DWORD DDCAPS_BLT = 0x40, DDCAPS_BLTSTRETCH = 0x200, DDCAPS_COLORKEY = 0x400, DDCAPS_PALETTE = 0x8000,
                DDCAPS_BLTCOLORFILL = 0x4000000;
constexpr DWORD DDCAPS2_PRIMARYGAMMA = 0x20000;
constexpr DWORD DDCKEYCAPS_SRCBLT = 0x200;
constexpr DWORD DDFXCAPS_BLTMIRRORLEFTRIGHT = 0x10, DDFXCAPS_BLTMIRRORUPDOWN = 0x20;
// Enumeration answers.
constexpr HRESULT DDENUMRET_CANCEL = 0, DDENUMRET_OK = 1;
// Clip lists.
constexpr DWORD RDH_RECTANGLES = 1;

// Pseudo-identifiers of a driver, passed in place of a GUID pointer.
inline const GUID* const DDCREATE_HARDWAREONLY = reinterpret_cast<const GUID*>(std::uintptr_t{1});
inline const GUID* const DDCREATE_EMULATIONONLY = reinterpret_cast<const GUID*>(std::uintptr_t{2});

// Records ------------------------------------------------------------------------------------
struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue = 0;
  DWORD dwColorSpaceHighValue = 0;
};

struct DDPIXELFORMAT {
  DWORD dwSize = 0;
  DWORD dwFlags = 0;
  DWORD dwFourCC = 0;
  DWORD dwRGBBitCount = 0;
  DWORD dwRBitMask = 0;
  DWORD dwGBitMask = 0;
  DWORD dwBBitMask = 0;
  DWORD dwRGBAlphaBitMask = 0;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

struct DDSCAPS {
  DWORD dwCaps = 0;
};

// The surface description. Callers set dwSize to DDSURFACEDESC_SIZE (the size its callers
// were written for) or to sizeof(DDSURFACEDESC); both are accepted.
struct DDSURFACEDESC {
  DWORD dwSize = 0;
  DWORD dwFlags = 0;
  DWORD dwHeight = 0;
  DWORD dwWidth = 0;
  LONG lPitch = 0;
  DWORD dwBackBufferCount = 0;
  DWORD dwRefreshRate = 0;
  DWORD dwAlphaBitDepth = 0;
  DWORD dwReserved = 0;
  void* lpSurface = nullptr;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};
constexpr DWORD DDSURFACEDESC_SIZE = 108;

// Device capabilities: the fields the callers read, in a record of the size they pass.
struct DDCAPS {
  DWORD dwSize = 0;
  DWORD dwCaps = 0;
  DWORD dwCaps2 = 0;
  DWORD dwCKeyCaps = 0;
  DWORD dwFXCaps = 0;
  DWORD dwFXAlphaCaps = 0;
  DWORD dwPalCaps = 0;
  DWORD dwSVCaps = 0;
  BYTE Reserved[380 - 32] = {};
};
static_assert(sizeof(DDCAPS) == 380);
constexpr DWORD DDCAPS_SIZE = 380;

// Blit effects; dwSize must be 100.
struct DDBLTFX {
  DWORD dwSize = 0;
  DWORD dwDDFX = 0;
  DWORD dwROP = 0;
  DWORD dwDDROP = 0;
  DWORD dwRotationAngle = 0;
  DWORD dwZBufferOpCode = 0;
  DWORD dwZBufferLow = 0;
  DWORD dwZBufferHigh = 0;
  DWORD dwZBufferBaseDest = 0;
  DWORD dwZDestConstBitDepth = 0;
  DWORD dwZDestConst = 0;
  DWORD dwZSrcConstBitDepth = 0;
  DWORD dwZSrcConst = 0;
  DWORD dwAlphaEdgeBlendBitDepth = 0;
  DWORD dwAlphaEdgeBlend = 0;
  DWORD dwReserved = 0;
  DWORD dwAlphaDestConstBitDepth = 0;
  DWORD dwAlphaDestConst = 0;
  DWORD dwAlphaSrcConstBitDepth = 0;
  DWORD dwAlphaSrcConst = 0;
  DWORD dwFillColor = 0;
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};
static_assert(sizeof(DDBLTFX) == 100);

// A clip list: the header, then nCount rectangles.
struct RGNDATAHEADER {
  DWORD dwSize = 0;
  DWORD iType = 0;
  DWORD nCount = 0;
  DWORD nRgnSize = 0;
  TRect rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);
struct RGNDATA {
  RGNDATAHEADER rdh;
  TRect Buffer[1];
};

struct DDGAMMARAMP {
  WORD red[256] = {};
  WORD green[256] = {};
  WORD blue[256] = {};
};

// Interface identifiers.
extern const GUID IID_IDirectDraw, IID_IDirectDraw4, IID_IDirectDraw7, IID_IDirectDrawSurface,
    IID_IDirectDrawSurface4, IID_IDirectDrawSurface7, IID_IDirectDrawPalette, IID_IDirectDrawClipper,
    IID_IDirectDrawGammaControl;
// The identifier of the one display driver (the default driver, nullptr, is the same one).
extern const GUID GUID_SoftwareDisplay;

// Interfaces ---------------------------------------------------------------------------------
class IDirectDrawSurface;
class IDirectDrawPalette;
class IDirectDrawClipper;

using LPDDENUMMODESCALLBACK = HRESULT (*)(DDSURFACEDESC* Desc, void* Context);

using IDirectDrawUnknown = IUnknown;

class IDirectDrawPalette : public IDirectDrawUnknown {
 public:
  virtual HRESULT GetCaps(DWORD* Caps) = 0;
  virtual HRESULT GetEntries(DWORD Flags, DWORD Base, DWORD Count, PALETTEENTRY* Entries) = 0;
  virtual HRESULT SetEntries(DWORD Flags, DWORD StartingEntry, DWORD Count, const PALETTEENTRY* Entries) = 0;
};

class IDirectDrawClipper : public IDirectDrawUnknown {
 public:
  // ClipList == nullptr: Size receives the bytes the list needs.
  virtual HRESULT GetClipList(const TRect* Rect, RGNDATA* ClipList, DWORD* Size) = 0;
  virtual HRESULT GetHWnd(HWND* Wnd) = 0;
  virtual HRESULT IsClipListChanged(BOOL* Changed) = 0;
  // nullptr removes the list.
  virtual HRESULT SetClipList(const RGNDATA* ClipList, DWORD Flags) = 0;
  virtual HRESULT SetHWnd(DWORD Flags, HWND Wnd) = 0;
};

class IDirectDrawGammaControl : public IDirectDrawUnknown {
 public:
  virtual HRESULT GetGammaRamp(DWORD Flags, DDGAMMARAMP* Ramp) = 0;
  virtual HRESULT SetGammaRamp(DWORD Flags, const DDGAMMARAMP* Ramp) = 0;
};

class IDirectDrawSurface : public IDirectDrawUnknown {
 public:
  virtual HRESULT Blt(const TRect* DestRect, IDirectDrawSurface* Source, const TRect* SrcRect, DWORD Flags,
                      const DDBLTFX* FX) = 0;
  virtual HRESULT BltFast(DWORD X, DWORD Y, IDirectDrawSurface* Source, const TRect* SrcRect, DWORD Trans) = 0;
  virtual HRESULT Flip(IDirectDrawSurface* Override, DWORD Flags) = 0;
  virtual HRESULT GetAttachedSurface(DDSCAPS* Caps, IDirectDrawSurface** Surface) = 0;
  virtual HRESULT GetCaps(DDSCAPS* Caps) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** Clipper) = 0;
  virtual HRESULT GetColorKey(DWORD Flags, DDCOLORKEY* Key) = 0;
  virtual HRESULT GetDC(HDC* Dc) = 0;
  virtual HRESULT GetPalette(IDirectDrawPalette** Palette) = 0;
  virtual HRESULT GetPixelFormat(DDPIXELFORMAT* Format) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* Desc) = 0;
  virtual HRESULT IsLost() = 0;
  // One lock at a time; Rect (nullptr: the whole surface) must lie inside the surface.
  virtual HRESULT Lock(const TRect* Rect, DDSURFACEDESC* Desc, DWORD Flags, void* Event) = 0;
  virtual HRESULT ReleaseDC(HDC Dc) = 0;
  // Brings a lost surface back; its contents are garbage until redrawn.
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* Clipper) = 0;
  virtual HRESULT SetColorKey(DWORD Flags, const DDCOLORKEY* Key) = 0;
  virtual HRESULT SetPalette(IDirectDrawPalette* Palette) = 0;
  // Ptr: the address Lock gave (or nullptr).
  virtual HRESULT Unlock(void* Ptr) = 0;
  // Ours: the opaque spans of the surface for the key test (pixel & Mask) == Key, made on
  // first use and again once the memory may have changed (a blit onto it, a lock for
  // writing, a device context, a restore). nullptr while the surface is lost, locked for
  // writing or has a device context out, and for formats without spans. The spans stay as
  // they are until the surface is next written.
  virtual const TOpaqueSpans* GetOpaqueSpans(DWORD Mask, DWORD Key) = 0;
  // Ours: Items' blits onto this surface in order, each as BltFast(X, Y, Source, &SrcRect,
  // Trans) makes it, for as long as each is the common sprite blit (a keyed copy from the
  // source's opaque spans, nothing to clip, nothing that would fail); answers how many it
  // made. The caller makes the next one through BltFast, which tells its result, and
  // hands the rest to another run.
  struct TBltFastItem {
    DWORD X, Y;
    IDirectDrawSurface* Source;
    TRect SrcRect;
    DWORD Trans;
  };
  virtual DWORD BltFastRun(const TBltFastItem* Items, DWORD Count) = 0;
};
class IDirectDrawSurface4 : public IDirectDrawSurface {};
class IDirectDrawSurface7 : public IDirectDrawSurface4 {};

class IDirectDraw : public IDirectDrawUnknown {
 public:
  virtual HRESULT CreateClipper(DWORD Flags, IDirectDrawClipper** Clipper, void* UnkOuter) = 0;
  virtual HRESULT CreatePalette(DWORD Flags, const PALETTEENTRY* Entries, IDirectDrawPalette** Palette,
                                void* UnkOuter) = 0;
  virtual HRESULT CreateSurface(DDSURFACEDESC* Desc, IDirectDrawSurface** Surface, void* UnkOuter) = 0;
  // The duplicate shares the original's pixel memory.
  virtual HRESULT DuplicateSurface(IDirectDrawSurface* Original, IDirectDrawSurface** Duplicate) = 0;
  virtual HRESULT EnumDisplayModes(DWORD Flags, DDSURFACEDESC* Filter, void* Context,
                                   LPDDENUMMODESCALLBACK Callback) = 0;
  virtual HRESULT FlipToGDISurface() = 0;
  virtual HRESULT GetCaps(DDCAPS* DriverCaps, DDCAPS* HelCaps) = 0;
  virtual HRESULT GetDisplayMode(DDSURFACEDESC* Desc) = 0;
  virtual HRESULT GetVerticalBlankStatus(BOOL* IsInVB) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND Wnd, DWORD Flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD Width, DWORD Height, DWORD BitCount) = 0;
  virtual HRESULT WaitForVerticalBlank(DWORD Flags, void* Event) = 0;
};
class IDirectDraw4 : public IDirectDraw {
 public:
  virtual HRESULT RestoreAllSurfaces() = 0;
};
class IDirectDraw7 : public IDirectDraw4 {};

// Entry points, as "ddraw.dll" gives them by name ---------------------------------------------
using LPDDENUMCALLBACKA = BOOL (*)(GUID* Guid, char* Description, char* Name, void* Context);
using LPDDENUMCALLBACKW = BOOL (*)(GUID* Guid, char16_t* Description, char16_t* Name, void* Context);
using LPDDENUMCALLBACKEXA = BOOL (*)(GUID* Guid, char* Description, char* Name, void* Context, void* Monitor);
using LPDDENUMCALLBACKEXW = BOOL (*)(GUID* Guid, char16_t* Description, char16_t* Name, void* Context,
                                     void* Monitor);
using TDirectDrawCreate = HRESULT (*)(const GUID* Driver, IDirectDraw** DirectDraw, void* UnkOuter);
using TDirectDrawCreateEx = HRESULT (*)(const GUID* Driver, void** DirectDraw, const GUID& Iid, void* UnkOuter);
using TDirectDrawCreateClipper = HRESULT (*)(DWORD Flags, IDirectDrawClipper** Clipper, void* UnkOuter);
using TDirectDrawEnumerateA = HRESULT (*)(LPDDENUMCALLBACKA Callback, void* Context);

// Driver: nullptr, a pseudo-identifier, or GUID_SoftwareDisplay.
HRESULT DirectDrawCreate(const GUID* Driver, IDirectDraw** DirectDraw, void* UnkOuter);
// Iid must be IID_IDirectDraw7.
HRESULT DirectDrawCreateEx(const GUID* Driver, void** DirectDraw, const GUID& Iid, void* UnkOuter);
HRESULT DirectDrawCreateClipper(DWORD Flags, IDirectDrawClipper** Clipper, void* UnkOuter);
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA Callback, void* Context);
HRESULT DirectDrawEnumerateW(LPDDENUMCALLBACKW Callback, void* Context);
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA Callback, void* Context, DWORD Flags);
HRESULT DirectDrawEnumerateExW(LPDDENUMCALLBACKEXW Callback, void* Context, DWORD Flags);

// Registers the entry points above as the built-in library "ddraw.dll". Called once at
// start-up, before anything loads the library.
void RegisterDDrawLibrary();

// The display and test hooks -------------------------------------------------------------------
struct TDDrawMode {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  friend bool operator==(const TDDrawMode&, const TDDrawMode&) = default;
};

// The modes the display offers (in the order enumerated) and its desktop mode, the one in
// force while no device has changed it. The default list holds 640 x 480, 800 x 600 and
// 1024 x 768 at 8, 16 and 32 bits; the desktop is 800 x 600 x 16.
void DDrawSetDisplayModes(const std::vector<TDDrawMode>& Modes, TDDrawMode Desktop = {800, 600, 16});
TDDrawMode DDrawCurrentMode();
// Loses every surface of every device (as a mode switch by another program would).
void DDrawLoseSurfaces();
// Makes the next primary surfaces fail with DDERR_OUTOFVIDEOMEMORY while set.
void DDrawSetFailPrimary(bool Fail);
// While false, devices report no DDCAPS2_PRIMARYGAMMA and give no gamma control.
void DDrawSetGammaAvailable(bool Available);
// Back to the default modes, desktop mode, identity gamma and switches.
void DDrawResetDisplay();

// The last frame presented (0x00RRGGBB, rows packed), after the gamma ramp. Its pixels are
// made at the first call after a present, from what the frame showed then; a reference kept
// from an earlier call shows them only after another call.
struct TDDrawFrame {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
  int Count = 0;  // frames presented since the last reset
  bool Vsync = false;
};
const TDDrawFrame& DDrawLastFrame();
// Presented frames converted to pixels since the last reset: on reading (DDrawLastFrame, a
// backend reading its window back), or at once for a backend that shows every frame.
int DDrawConversions();

// The present conversion: pixels of the display format to 0x00RRGGBB through a gamma ramp,
// by table (every 16-bit value, every palette index, or each channel of 24/32 bits). Built
// from the shared colour converter, so the screen shows what every blit meant.
class TPresentTable {
 public:
  void Build(const TColorConverter& Format, const DDGAMMARAMP& Ramp);
  int BitCount() const { return FBitCount; }
  void Convert(const std::uint8_t* Src, std::ptrdiff_t SrcPitch, std::uint32_t* Dest, int Width,
               int Height) const;

 private:
  int FBitCount = 0;
  std::vector<std::uint32_t> FTable;     // 16 and 8 bits: by pixel value
  std::uint32_t FChannel[3][256] = {};  // 24 and 32 bits: red, green, blue
  int FShift[3] = {16, 8, 0};
};

DDGAMMARAMP IdentityGammaRamp();

}  // namespace platform
