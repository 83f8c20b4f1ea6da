// DXDraws: the device, palettes, clippers, surfaces and the surface canvas.
#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/display/DXDraws.h"

namespace framework {

namespace {

// Clears the caller's pointer before calling Release, so code reached from Release finds the field
// already null and cannot release it again. A null pointer is left alone.
template <class T>
void ReleaseInterface(T*& Interface) {
  if (Interface) {
    T* i = Interface;
    Interface = nullptr;
    i->Release();
  }
}

// Returns a new reference from QueryInterface, or nullptr when the source is null or the call does
// not return DD_OK. The caller owns the returned reference and must Release it.
template <class T>
T* Query(IDirectDrawUnknown* From, const GUID& Iid) {
  void* p = nullptr;
  if (!From || From->QueryInterface(Iid, &p) != DD_OK) return nullptr;
  return static_cast<T*>(p);
}

// Sets the size member that the blit calls check. Callers add the effect fields they need, such as
// the fill colour or mirror bits.
DDBLTFX EmptyFX() {
  DDBLTFX fx;
  fx.dwSize = sizeof(DDBLTFX);
  return fx;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDirectDraw

TDirectDraw::TDirectDraw(const GUID* DriverGUID) : TDirectDraw(DriverGUID, true) {}

// In DirectX 7 mode the device is made as IDirectDraw7 through DirectDrawCreateEx, and the two
// older interfaces are queried from it. Otherwise DirectDrawCreate gives IDirectDraw and
// IDirectDraw4 is queried from that. Either path ends by reading the capabilities.
TDirectDraw::TDirectDraw(const GUID* DriverGUID, bool DirectX7Mode) {
  // Drops whatever interfaces were obtained so far before throwing, because a throwing constructor
  // runs no destructor and would otherwise leave the references held.
  auto fail = [this](const std::string& Message) {
    ReleaseInterface(FIDDraw7);
    ReleaseInterface(FIDDraw4);
    ReleaseInterface(FIDDraw);
    throw EDirectDrawError(Message);
  };
  if (DirectX7Mode) {
    auto create = reinterpret_cast<TDirectDrawCreateEx>(LoadDirectXLibrary("DDraw.dll", "DirectDrawCreateEx"));
    void* object = nullptr;
    if (create(DriverGUID, &object, IID_IDirectDraw7, nullptr) != DD_OK) fail(Format(SCannotInitialized, SDirectDraw));
    FIDDraw7 = static_cast<IDirectDraw7*>(object);
    FIDDraw = Query<IDirectDraw>(FIDDraw7, IID_IDirectDraw);
    FIDDraw4 = Query<IDirectDraw4>(FIDDraw7, IID_IDirectDraw4);
    // Both older interfaces are required; lacking either one fails with the DirectX 7 message.
    if (!FIDDraw || !FIDDraw4) fail(SSinceDirectX7);
  } else {
    auto create = reinterpret_cast<TDirectDrawCreate>(LoadDirectXLibrary("DDraw.dll", "DirectDrawCreate"));
    if (create(DriverGUID, &FIDDraw, nullptr) != DD_OK) fail(Format(SCannotInitialized, SDirectDraw));
    FIDDraw4 = Query<IDirectDraw4>(FIDDraw, IID_IDirectDraw4);
    // IDirectDraw4 is required even in the older mode.
    if (!FIDDraw4) fail(SSinceDirectX6);
  }
  // GetCaps needs dwSize set on both structures. The driver caps are read later by
  // SetSurfaceInterface to decide on gamma control.
  FDriverCaps.dwSize = DDCAPS_SIZE;
  FHELCaps.dwSize = DDCAPS_SIZE;
  FIDDraw->GetCaps(&FDriverCaps, &FHELCaps);
}

TDirectDraw::~TDirectDraw() {
  // Each object removes itself from its list as it goes.
  while (!FSurfaces.empty()) delete FSurfaces.back();
  while (!FPalettes.empty()) delete FPalettes.back();
  while (!FClippers.empty()) delete FClippers.back();
  // The interfaces go last, after every surface, palette and clipper has been deleted, since those
  // destructors still reach the device's lists.
  ReleaseInterface(FIDDraw7);
  ReleaseInterface(FIDDraw4);
  ReleaseInterface(FIDDraw);
}

void TDirectDraw::DirectDrawEnumerate(LPDDENUMCALLBACKA Callback, void* Context) {
  // The entry point is loaded from DDraw.dll on each call, and its return value is dropped.
  auto enumerate = reinterpret_cast<TDirectDrawEnumerateA>(LoadDirectXLibrary("DDraw.dll", "DirectDrawEnumerateA"));
  enumerate(Callback, Context);
}

IDirectDraw* TDirectDraw::IDDraw() const {
  // Throws rather than returning null, so callers can chain calls on the result.
  if (!FIDDraw) throw EDirectDrawError(Format(SNotMade, "IDirectDraw"));
  return FIDDraw;
}

IDirectDraw4* TDirectDraw::IDDraw4() const {
  if (!FIDDraw4) throw EDirectDrawError(Format(SNotMade, "IDirectDraw4"));
  return FIDDraw4;
}

IDirectDraw7* TDirectDraw::IDDraw7() const {
  if (!FIDDraw7) throw EDirectDrawError(Format(SNotMade, "IDirectDraw7"));
  return FIDDraw7;
}

// ---------------------------------------------------------------------------------------------
// TDirectDrawPalette

TDirectDrawPalette::TDirectDrawPalette(TDirectDraw* ADirectDraw) : FDDraw(ADirectDraw) {
  // Listed on the device so the device's destructor can delete a palette that is still alive.
  FDDraw->FPalettes.push_back(this);
}

TDirectDrawPalette::~TDirectDrawPalette() {
  ReleaseInterface(FIDDPalette);
  // std::erase removes every occurrence of this pointer from the device's list.
  std::erase(FDDraw->FPalettes, this);
}

bool TDirectDrawPalette::CreatePalette(DWORD Caps, const PALETTEENTRY* Entries) {
  // The old palette is released first, so a failed creation leaves the object with no palette at
  // all.
  ReleaseInterface(FIDDPalette);
  IDirectDrawPalette* palette = nullptr;
  // The result is recorded on the device and then copied to the palette, so both report the same
  // error.
  FDDraw->SetDXResult(FDDraw->IDDraw()->CreatePalette(Caps, Entries, &palette, nullptr));
  SetDXResult(FDDraw->DXResult());
  if (DXResult() == DD_OK) FIDDPalette = palette;
  return DXResult() == DD_OK;
}

bool TDirectDrawPalette::SetEntries(int StartIndex, int Count, const PALETTEENTRY* Entries) {
  // Without a palette this returns false instead of throwing, unlike IDDPalette. The first
  // argument of the call is the flags value, 0.
  if (!FIDDPalette) return false;
  SetDXResult(FIDDPalette->SetEntries(0, static_cast<DWORD>(StartIndex), static_cast<DWORD>(Count), Entries));
  return DXResult() == DD_OK;
}

IDirectDrawPalette* TDirectDrawPalette::IDDPalette() const {
  if (!FIDDPalette) throw EDirectDrawPaletteError(Format(SNotMade, "IDirectDrawPalette"));
  return FIDDPalette;
}

// ---------------------------------------------------------------------------------------------
// TDirectDrawClipper

TDirectDrawClipper::TDirectDrawClipper(TDirectDraw* ADirectDraw) : FDDraw(ADirectDraw) {
  // Listed before creating the clipper. On failure it unlists itself and throws; the destructor
  // will not run, so it must do this itself.
  FDDraw->FClippers.push_back(this);
  FDDraw->SetDXResult(FDDraw->IDDraw()->CreateClipper(0, &FIDDClipper, nullptr));
  if (FDDraw->DXResult() != DD_OK) {
    FIDDClipper = nullptr;
    std::erase(FDDraw->FClippers, this);
    throw EDirectDrawClipperError(Format(SCannotMade, SDirectDrawClipper));
  }
}

TDirectDrawClipper::~TDirectDrawClipper() {
  ReleaseInterface(FIDDClipper);
  std::erase(FDDraw->FClippers, this);
}

// Example bound: rectangles {0,0,10,10} and {5,5,20,8} give rcBound {0,0,20,10}. Room for at least
// one rectangle is always allocated. With an empty list, nCount is 0 and rcBound keeps its
// inverted start values.
void TDirectDrawClipper::SetClipRects(const std::vector<TRect>& Rects) {
  // The region block: the header, then the rectangles.
  std::vector<std::uint8_t> block(sizeof(RGNDATAHEADER) + std::max<std::size_t>(Rects.size(), 1) * sizeof(TRect));
  RGNDATAHEADER h;
  h.dwSize = sizeof(RGNDATAHEADER);
  h.iType = RDH_RECTANGLES;
  h.nCount = static_cast<DWORD>(Rects.size());
  h.nRgnSize = static_cast<DWORD>(Rects.size() * sizeof(TRect));
  // Starting inverted lets the first rectangle's min and max replace every side.
  h.rcBound = TRect{INT_MAX, INT_MAX, -INT_MAX, -INT_MAX};
  for (const TRect& r : Rects) {
    h.rcBound.Left = std::min(h.rcBound.Left, r.Left);
    h.rcBound.Top = std::min(h.rcBound.Top, r.Top);
    h.rcBound.Right = std::max(h.rcBound.Right, r.Right);
    h.rcBound.Bottom = std::max(h.rcBound.Bottom, r.Bottom);
  }
  std::memcpy(block.data(), &h, sizeof h);
  if (!Rects.empty()) std::memcpy(block.data() + sizeof h, Rects.data(), Rects.size() * sizeof(TRect));
  // Flags are 0. IDDClipper throws when this object holds no clipper interface.
  SetDXResult(IDDClipper()->SetClipList(reinterpret_cast<const RGNDATA*>(block.data()), 0));
}

void TDirectDrawClipper::SetHandle(HWND Value) { SetDXResult(IDDClipper()->SetHWnd(0, Value)); }

IDirectDrawClipper* TDirectDrawClipper::IDDClipper() const {
  if (!FIDDClipper) throw EDirectDrawClipperError(Format(SNotMade, "IDirectDrawClipper"));
  return FIDDClipper;
}

// ---------------------------------------------------------------------------------------------
// TDirectDrawSurface

TDirectDrawSurface::TDirectDrawSurface(TDirectDraw* ADirectDraw) : FDDraw(ADirectDraw) {
  // Listed on the device so the device's destructor deletes a surface still alive.
  FDDraw->FSurfaces.push_back(this);
}

TDirectDrawSurface::~TDirectDrawSurface() {
  // The canvas goes first: its destructor returns any held DC while the surface interface still
  // exists, and it clears FCanvas. SetSurfaceInterface(nullptr) then releases every interface.
  delete FCanvas;
  SetSurfaceInterface(nullptr);
  std::erase(FDDraw->FSurfaces, this);
}

IDirectDrawSurface* TDirectDrawSurface::ISurface() const {
  if (!FIDDSurface) throw EDirectDrawSurfaceError(Format(SNotMade, "IDirectDrawSurface"));
  return FIDDSurface;
}

IDirectDrawSurface4* TDirectDrawSurface::ISurface4() const {
  if (!FIDDSurface4) throw EDirectDrawSurfaceError(Format(SNotMade, "IDirectDrawSurface4"));
  return FIDDSurface4;
}

IDirectDrawSurface7* TDirectDrawSurface::ISurface7() const {
  if (!FIDDSurface7) throw EDirectDrawSurfaceError(Format(SNotMade, "IDirectDrawSurface7"));
  return FIDDSurface7;
}

void TDirectDrawSurface::ReleaseInterfaces() {
  // A device context still held goes back before its surface.
  if (FCanvas) FCanvas->Release();
  // After the DC, the interfaces are released from the newest kind to the oldest.
  ReleaseInterface(FGammaControl);
  ReleaseInterface(FStretchDrawClipper);
  ReleaseInterface(FIDDSurface7);
  ReleaseInterface(FIDDSurface4);
  ReleaseInterface(FIDDSurface);
}

// Takes its own references to Value, so the caller keeps and releases its own. Passing the same
// underlying surface again, or null to an empty object, changes nothing. Otherwise all state is
// reset, and the interfaces, clipper flag, description and gamma control are read anew from Value.
void TDirectDrawSurface::SetSurfaceInterface(IDirectDrawSurface* Value) {
  if (Value) {
    IDirectDrawSurface* q = Query<IDirectDrawSurface>(Value, IID_IDirectDrawSurface);
    // The identity is compared through IDirectDrawSurface, because the same surface passed through
    // a different interface pointer would not compare equal as a raw pointer.
    const bool same = q && q == FIDDSurface;
    if (q) q->Release();
    if (same) return;
  } else if (!FIDDSurface) {
    return;
  }
  ReleaseInterfaces();
  FHasClipper = false;
  // A new surface is not locked by this object, so a lock count from the old one must not carry
  // over.
  FLockCount = 0;
  FSurfaceDesc = DDSURFACEDESC{};
  if (!Value) return;
  FIDDSurface = Query<IDirectDrawSurface>(Value, IID_IDirectDrawSurface);
  FIDDSurface4 = Query<IDirectDrawSurface4>(Value, IID_IDirectDrawSurface4);
  // The IDirectDrawSurface7 interface is only queried when the device has Draw7Interface.
  if (FDDraw->Draw7Interface()) FIDDSurface7 = Query<IDirectDrawSurface7>(Value, IID_IDirectDrawSurface7);
  IDirectDrawClipper* clipper = nullptr;
  // GetClipper adds a reference when it succeeds, and the next line gives it back.
  FHasClipper = FIDDSurface && FIDDSurface->GetClipper(&clipper) == DD_OK && clipper;
  if (clipper) clipper->Release();
  FSurfaceDesc.dwSize = DDSURFACEDESC_SIZE;
  if (FIDDSurface) FIDDSurface->GetSurfaceDesc(&FSurfaceDesc);
  // Gamma control is only queried when the driver caps report primary-surface gamma.
  if (FDDraw->DriverCaps().dwCaps2 & DDCAPS2_PRIMARYGAMMA)
    FGammaControl = Query<IDirectDrawGammaControl>(Value, IID_IDirectDrawGammaControl);
}

// The old surface is dropped first, so a failure leaves this object empty. Description is copied
// because CreateSurface writes through its pointer. SetSurfaceInterface takes its own references,
// so the creation reference is released. Colour key 0 is then set, which also records the key in
// FSurfaceDesc.
bool TDirectDrawSurface::CreateFromDescription(const DDSURFACEDESC& Description) {
  SetSurfaceInterface(nullptr);
  DDSURFACEDESC desc = Description;
  IDirectDrawSurface* surface = nullptr;
  FDDraw->SetDXResult(FDDraw->IDDraw()->CreateSurface(&desc, &surface, nullptr));
  SetDXResult(FDDraw->DXResult());
  if (DXResult() != DD_OK) return false;
  SetSurfaceInterface(surface);
  surface->Release();
  SetTransparentColor(0);
  return true;
}

void TDirectDrawSurface::SetSize(int AWidth, int AHeight) {
  // A size of zero or less empties the surface without raising an error.
  if (AWidth <= 0 || AHeight <= 0) {
    SetSurfaceInterface(nullptr);
    return;
  }
  DDSURFACEDESC desc;
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  if (SystemMemory) desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = static_cast<DWORD>(AWidth);
  desc.dwHeight = static_cast<DWORD>(AHeight);
  // Example: with SystemMemory false and video memory full, the first attempt fails. The retry
  // with DDSCAPS_SYSTEMMEMORY succeeds and sets SystemMemory, so later SetSize calls go straight
  // to system memory. The method throws only when every attempt has failed.
  if (CreateFromDescription(desc)) return;
  if (!(desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY)) {
    // The video memory bit is cleared so the retry never asks for both kinds of memory.
    desc.ddsCaps.dwCaps = (desc.ddsCaps.dwCaps & ~DDSCAPS_VIDEOMEMORY) | DDSCAPS_SYSTEMMEMORY;
    if (CreateFromDescription(desc)) {
      SystemMemory = true;
      return;
    }
  }
  throw EDirectDrawSurfaceError(Format(SCannotMade, SDirectDrawSurface));
}

bool TDirectDrawSurface::Blt(const TRect& DestRect, const TRect& SrcRect, TDirectDrawSurface* Source,
                             const DDBLTFX& DF, DWORD Flags) {
  // Without a surface these return false instead of throwing. A null Source is passed on as a null
  // surface.
  if (!FIDDSurface) return false;
  SetDXResult(FIDDSurface->Blt(&DestRect, Source ? Source->FIDDSurface : nullptr, &SrcRect, Flags, &DF));
  return DXResult() == DD_OK;
}

bool TDirectDrawSurface::BltFast(int X, int Y, TDirectDrawSurface* Source, const TRect& SrcRect, DWORD Flags) {
  if (!FIDDSurface) return false;
  SetDXResult(FIDDSurface->BltFast(static_cast<DWORD>(X), static_cast<DWORD>(Y), Source ? Source->FIDDSurface : nullptr,
                                   &SrcRect, Flags));
  return DXResult() == DD_OK;
}

TDirectDrawSurface::TDrawWay TDirectDrawSurface::DrawWay(int X, int Y, const TRect& SrcRect,
                                                         TDirectDrawSurface* Source, TRect& Dest, TRect& Src) const {
  // X or Y equal to the size passes this test but is cut away by the clip below. Dest and Src are
  // only filled when the result is Blit.
  if (!Source || !FIDDSurface || X > Width() || Y > Height()) return TDrawWay::Nothing;
  // A reversed rectangle is reported before any clipping; Draw clips it itself after normalising.
  if (SrcRect.Right < SrcRect.Left || SrcRect.Bottom < SrcRect.Top) return TDrawWay::Mirrored;
  Dest = Bounds(X, Y, SrcRect.Width(), SrcRect.Height());
  Src = SrcRect;
  return ClipBlitRects(Dest, Src, ClientRect(), Source->ClientRect()) ? TDrawWay::Blit : TDrawWay::Nothing;
}

void TDirectDrawSurface::Draw(int X, int Y, const TRect& SrcRect, TDirectDrawSurface* Source, bool Transparent) {
  TRect dest, src;
  const TDrawWay way = DrawWay(X, Y, SrcRect, Source, dest, src);
  if (way == TDrawWay::Nothing) return;
  // Index 0 of BltFlags and BltFastFlags is used for opaque draws and index 1 for transparent
  // ones.
  const int t = Transparent ? 1 : 0;
  DDBLTFX fx = EmptyFX();
  if (way == TDrawWay::Blit) {
    // BltFast does not clip against a clipper, so a surface known to have one draws through Blt.
    if (FHasClipper) {
      Blt(dest, src, Source, fx, BltFlags[t]);
      return;
    }
    BltFast(dest.Left, dest.Top, Source, src, BltFastFlags[t]);
    if (DXResult() == DDERR_BLTFASTCANTCLIP) {
      // Someone attached a clipper behind our back: learn it once and blit through Blt.
      IDirectDrawClipper* clipper = nullptr;
      if (FIDDSurface->GetClipper(&clipper) == DD_OK && clipper) {
        FHasClipper = true;
        clipper->Release();
      }
      Blt(dest, src, Source, fx, BltFlags[t]);
    }
    return;
  }
  // Reversed: drawn mirrored.
  const int w = std::abs(SrcRect.Width()), h = std::abs(SrcRect.Height());
  // Example: a 16-pixel-wide picture at X = -16 ends at 0 and lies wholly left of the surface.
  if (w + X <= 0 || h + Y <= 0) return;
  // Example: SrcRect {32,0,16,16} gives norm {16,0,32,16} with mirrorX set.
  const TRect norm{std::min(SrcRect.Left, SrcRect.Right), std::min(SrcRect.Top, SrcRect.Bottom),
                   std::max(SrcRect.Left, SrcRect.Right), std::max(SrcRect.Top, SrcRect.Bottom)};
  const bool mirrorX = SrcRect.Right < SrcRect.Left, mirrorY = SrcRect.Bottom < SrcRect.Top;
  if (mirrorX) fx.dwDDFX |= DDBLTFX_MIRRORLEFTRIGHT;
  if (mirrorY) fx.dwDDFX |= DDBLTFX_MIRRORUPDOWN;
  dest = Bounds(X, Y, norm.Width(), norm.Height());
  src = norm;
  if (!ClipBlitRects(dest, src, ClientRect(), Source->ClientRect())) return;
  // A clipped edge of the picture is the opposite edge of the source: mirror the clipped
  // rectangle within the picture's own rectangle (not within the whole source surface,
  // which would draw a neighbouring cell).
  if (mirrorX) {
    // Example: with norm {16,0,32,16}, cutting 4 pixels off the left of the destination gives src
    // {20,0,32,16}. That becomes {16,0,28,16}: Left = 48-32 = 16 and Right = 48-20 = 28, so the
    // rightmost source pixels are dropped.
    const int l = src.Left;
    src.Left = norm.Left + norm.Right - src.Right;
    src.Right = norm.Left + norm.Right - l;
  }
  if (mirrorY) {
    const int tp = src.Top;
    src.Top = norm.Top + norm.Bottom - src.Bottom;
    src.Bottom = norm.Top + norm.Bottom - tp;
  }
  // DDBLT_DDFX makes Blt read the mirror bits. Mirrored draws always use Blt, since BltFast has no
  // effects.
  Blt(dest, src, Source, fx, BltFlags[t] | DDBLT_DDFX);
}

// Without a surface, or onto one with a clipper, every item goes to Draw one at a time. Otherwise
// stretches of up to 64 plain blits are made in one BltFastRun call. A stretch ends at a mirrored
// item, at capacity or at the end of Items, and items that Draw would skip are dropped from it.
void TDirectDrawSurface::DrawRun(const TDrawItem* Items, std::size_t Count) {
  // The plain blits of the next stretch of items, as Draw would hand them to BltFast, and
  // the item each one comes from.
  constexpr std::size_t kRun = 64;
  IDirectDrawSurface::TBltFastItem run[kRun];
  std::size_t from[kRun];
  std::size_t i = 0;
  while (i < Count) {
    std::size_t n = 0, next = i;
    // Whether the stretch ends at an item only Draw makes (mirrored, or onto a surface
    // with a clipper).
    bool drawNext = !FIDDSurface || FHasClipper;
    if (!drawNext) {
      for (; next < Count && n < kRun; ++next) {
        const TDrawItem& d = Items[next];
        TRect dest, src;
        const TDrawWay way = DrawWay(d.X, d.Y, *d.SrcRect, d.Source, dest, src);
        // Where Draw draws nothing, there is nothing to do.
        if (way == TDrawWay::Nothing) continue;
        if (way == TDrawWay::Mirrored) {
          drawNext = true;
          break;
        }
        run[n] = {static_cast<DWORD>(dest.Left), static_cast<DWORD>(dest.Top), d.Source->FIDDSurface, src,
                  BltFastFlags[d.Transparent ? 1 : 0]};
        from[n++] = next;
      }
    }
    // made counts the blits the run completed, from the front.
    const std::size_t made = n ? FIDDSurface->BltFastRun(run, static_cast<DWORD>(n)) : 0;
    // DD_OK is recorded only when some blit was made. A failed item records its own result through
    // Draw.
    if (made) SetDXResult(DD_OK);
    // The first blit the run did not make goes through Draw, which tells its own result
    // (the ones after it are gathered again).
    if (made < n) {
      // Any mirrored item that ended the stretch lies after from[made]; it is gathered again
      // later.
      next = from[made];
      drawNext = true;
    }
    if (drawNext) {
      const TDrawItem& d = Items[next];
      Draw(d.X, d.Y, *d.SrcRect, d.Source, d.Transparent);
      ++next;
    }
    i = next;
  }
}

void TDirectDrawSurface::StretchDraw(const TRect& DestRect, const TRect& SrcRect, TDirectDrawSurface* Source,
                                     bool Transparent) {
  // Empty or reversed rectangles draw nothing: stretched draws are never mirrored.
  if (!Source || !FIDDSurface) return;
  if (DestRect.Left >= DestRect.Right || DestRect.Top >= DestRect.Bottom || SrcRect.Left >= SrcRect.Right ||
      SrcRect.Top >= SrcRect.Bottom)
    return;
  const DDBLTFX fx = EmptyFX();
  const DWORD flags = BltFlags[Transparent ? 1 : 0];
  // A surface that already has a clipper clips the stretch itself.
  if (FHasClipper) {
    Blt(DestRect, SrcRect, Source, fx, flags);
    return;
  }
  if (!FStretchDrawClipper) {
    // Our own clipper, limited to the surface: only its interface is kept.
    auto* clipper = new TDirectDrawClipper(FDDraw);
    try {
      clipper->SetClipRects({ClientRect()});
      FStretchDrawClipper = clipper->IDDClipper();
      FStretchDrawClipper->AddRef();
    } catch (...) {
      delete clipper;
      throw;
    }
    delete clipper;
  }
  // Attached just for this Blt and detached after, so FHasClipper stays false and Draw keeps using
  // BltFast. The results of both SetClipper calls are not recorded.
  FIDDSurface->SetClipper(FStretchDrawClipper);
  Blt(DestRect, SrcRect, Source, fx, flags);
  FIDDSurface->SetClipper(nullptr);
}

namespace {

// The operation of a blended draw: blend onto an RGB destination below full alpha, else copy.
std::uint8_t BlendOp(const RenderSurface& Dest, int Alpha) { return Dest.Kind == rskRGB && Alpha < 255 ? 10 : 1; }

// The two locks of one blended draw, released source first, also when drawing fails.
class TRenderLocks {
 public:
  // The destination is locked first and writable. The source is locked only when that succeeds,
  // read-only, and with SrcDesc kept for its colour key.
  TRenderLocks(IDirectDrawSurface* Dest, IDirectDrawSurface* Src) : FDest(Dest), FSrc(Src) {
    FDestLocked = LockRenderTarget(FDest, DestRS);
    if (FDestLocked) {
      SrcDesc.dwSize = DDSURFACEDESC_SIZE;
      FSrcLocked = LockRenderSurface(FSrc, SrcDesc, SrcRS);
    }
  }
  ~TRenderLocks() {
    // Each surface is unlocked only if its lock succeeded, source before destination.
    if (FSrcLocked) UnlockRenderSurface(FSrc, SrcRS);
    if (FDestLocked) UnlockRenderSurface(FDest, DestRS);
  }
  TRenderLocks(const TRenderLocks&) = delete;
  TRenderLocks& operator=(const TRenderLocks&) = delete;
  bool Ok() const { return FDestLocked && FSrcLocked; }
  DWORD SrcKey() const { return SrcDesc.ddckCKSrcBlt.dwColorSpaceLowValue; }
  // A keyed draw hands the renderer the source's opaque spans for its key.
  void TakeSpans(bool Transparent) {
    if (!Transparent) return;
    // When the key cannot be matched, no spans are set and the renderer works without them.
    const TNormalKey key = RenderSpanKey(SrcRS, SrcKey());
    if (key.Matchable) SrcRS.Spans = FSrc->GetOpaqueSpans(key.Key.Mask, key.Key.Key);
  }

  RenderSurface DestRS, SrcRS;
  DDSURFACEDESC SrcDesc;

 private:
  IDirectDrawSurface* FDest;
  IDirectDrawSurface* FSrc;
  bool FDestLocked = false, FSrcLocked = false;
};

}  // namespace

// Nothing is drawn with an empty surface on either side or with Alpha <= 0. The locks are held
// until the function returns. Example of the operation chosen: Alpha 128 onto an RGB target gives
// 10, while Alpha 255 or more gives 1.
void TDirectDrawSurface::DrawAlpha(const TRect& DestRect, const TRect& SrcRect, TDirectDrawSurface* Source,
                                   bool Transparent, int Alpha) {
  if (!Source || !FIDDSurface || !Source->FIDDSurface) return;
  if (Width() == 0 || Height() == 0 || Source->Width() == 0 || Source->Height() == 0 || Alpha <= 0) return;
  auto locks = std::make_unique<TRenderLocks>(FIDDSurface, Source->FIDDSurface);
  if (!locks->Ok()) return;
  locks->TakeSpans(Transparent);
  StretchBlendDraw(locks->DestRS, locks->SrcRS, DestRect, SrcRect, BlendOp(locks->DestRS, Alpha), Alpha, Transparent,
                   locks->SrcKey());
}

// Same guards as DrawAlpha, but with no alpha test and no spans taken. The operation is 1 with an
// alpha argument of 0.
void TDirectDrawSurface::DrawRotate(int X, int Y, int AWidth, int AHeight, const TRect& SrcRect,
                                    TDirectDrawSurface* Source, double CenterX, double CenterY, bool Transparent,
                                    int Angle) {
  if (!Source || !FIDDSurface || !Source->FIDDSurface) return;
  if (Width() == 0 || Height() == 0 || AWidth == 0 || AHeight == 0 || Source->Width() == 0 || Source->Height() == 0)
    return;
  auto locks = std::make_unique<TRenderLocks>(FIDDSurface, Source->FIDDSurface);
  if (!locks->Ok()) return;
  RotateBlendDraw(locks->DestRS, locks->SrcRS, X, Y, AWidth, AHeight, SrcRect, CenterX, CenterY, Angle, 1, 0,
                  Transparent, locks->SrcKey());
}

// Alpha <= 0 draws nothing, and the operation follows the same BlendOp rule as DrawAlpha.
void TDirectDrawSurface::DrawRotateAlpha(int X, int Y, int AWidth, int AHeight, const TRect& SrcRect,
                                         TDirectDrawSurface* Source, double CenterX, double CenterY,
                                         bool Transparent, int Angle, int Alpha) {
  if (!Source || !FIDDSurface || !Source->FIDDSurface || Alpha <= 0) return;
  if (Width() == 0 || Height() == 0 || AWidth == 0 || AHeight == 0 || Source->Width() == 0 || Source->Height() == 0)
    return;
  auto locks = std::make_unique<TRenderLocks>(FIDDSurface, Source->FIDDSurface);
  if (!locks->Ok()) return;
  RotateBlendDraw(locks->DestRS, locks->SrcRS, X, Y, AWidth, AHeight, SrcRect, CenterX, CenterY, Angle,
                  BlendOp(locks->DestRS, Alpha), Alpha, Transparent, locks->SrcKey());
}

void TDirectDrawSurface::Fill(DWORD Value) {
  if (!FIDDSurface) return;
  DDBLTFX fx = EmptyFX();
  fx.dwFillColor = Value;
  // A null rectangle fills the whole surface. Value is a pixel in the surface's own format, not a
  // TColor.
  SetDXResult(FIDDSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
}

// Finds the pixel value GDI writes for Color. A 1x1 8-bit DIB whose only palette entry is that
// colour is drawn onto pixel (0,0) and read back. The old pixel is read first and written back
// after. Without a surface the result is 0.
DWORD TDirectDrawSurface::ColorMatch(TColor Color) {
  if (!FIDDSurface) return 0;
  const DWORD old = Pixels(0, 0);
  TDIB dib;
  dib.SetSize(1, 1, 8);
  const COLORREF rgb = ColorToRGB(Color);
  // RGBQUAD stores blue, green, red, then a reserved byte.
  dib.ColorTable[0] = RGBQUAD{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
  dib.UpdatePalette();
  dib.SetPixelValue(0, 0, 0);
  Canvas()->Draw(0, 0, &dib);
  // The DC must go back before Pixels can lock the surface.
  Canvas()->Release();
  const DWORD result = Pixels(0, 0);
  SetPixels(0, 0, old);
  return result;
}

DWORD TDirectDrawSurface::Pixels(int X, int Y) {
  // Out of range coordinates or a failed lock give 0, which cannot be told apart from a real 0
  // pixel.
  if (!FIDDSurface || X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
  DDSURFACEDESC desc;
  if (!Lock(nullptr, desc)) return 0;
  const auto* row = static_cast<const std::uint8_t*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(Y) * desc.lPitch;
  DWORD v = 0;
  switch (desc.ddpfPixelFormat.dwRGBBitCount) {
    case 1:
      // Example: in a 1-bit surface, X = 10 reads byte 1 shifted right by 7-2 = 5, with the
      // leftmost pixel in the high bit.
      v = (row[X >> 3] >> (7 - (X & 7))) & 1u;
      break;
    case 4:
      // Example: in a 4-bit surface, X = 3 reads the low nibble of byte 1; even X values read the
      // high nibble.
      v = (X & 1) ? (row[X >> 1] & 0x0Fu) : (row[X >> 1] >> 4);
      break;
    case 8:
    case 16:
    case 24:
    case 32:
      v = TColorConverter::GetPixel(row, X, static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount));
      break;
    default:
      break;
  }
  Unlock();
  return v;
}

void TDirectDrawSurface::SetPixels(int X, int Y, DWORD Value) {
  if (!FIDDSurface || X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
  DDSURFACEDESC desc;
  if (!Lock(nullptr, desc)) return;
  auto* row = static_cast<std::uint8_t*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(Y) * desc.lPitch;
  const int bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  if (bits == 1) {
    // Any nonzero value writes a 1 into a 1-bit surface.
    TColorConverter::PutPixel(row, X, 1, Value != 0 ? 1 : 0);
  } else {
    TColorConverter::PutPixel(row, X, bits, Value);
  }
  Unlock();
}

bool TDirectDrawSurface::Lock(const TRect* Rect, DDSURFACEDESC& Description) {
  // Locks do not nest: a second Lock fails while the surface is locked, so FLockCount only holds 0
  // or 1.
  if (!FIDDSurface || FLockCount > 0) return false;
  FLockSurfaceDesc = DDSURFACEDESC{};
  FLockSurfaceDesc.dwSize = DDSURFACEDESC_SIZE;
  // A rectangle equal to the whole surface is passed as null, which locks the whole surface.
  const TRect* r = Rect && !(*Rect == ClientRect()) ? Rect : nullptr;
  SetDXResult(FIDDSurface->Lock(r, &FLockSurfaceDesc, DDLOCK_WAIT, nullptr));
  if (DXResult() != DD_OK) return false;
  FLockCount = 1;
  // FLockSurfaceDesc is kept because Unlock passes its lpSurface.
  Description = FLockSurfaceDesc;
  return true;
}

void TDirectDrawSurface::Unlock() {
  if (!FIDDSurface || FLockCount <= 0) return;
  if (--FLockCount == 0) SetDXResult(FIDDSurface->Unlock(FLockSurfaceDesc.lpSurface));
}

bool TDirectDrawSurface::Restore() {
  if (!FIDDSurface) return false;
  SetDXResult(FIDDSurface->Restore());
  return DXResult() == DD_OK;
}

void TDirectDrawSurface::SetClipper(TDirectDrawClipper* Value) {
  if (!FIDDSurface) return;
  SetDXResult(FIDDSurface->SetClipper(Value ? Value->IDDClipper() : nullptr));
  // True only when a clipper was given and attaching it succeeded. Null detaches the clipper and
  // clears the flag.
  FHasClipper = Value && DXResult() == DD_OK;
}

void TDirectDrawSurface::SetPalette(TDirectDrawPalette* Value) {
  if (!FIDDSurface) return;
  SetDXResult(FIDDSurface->SetPalette(Value ? Value->PaletteInterface() : nullptr));
}

void TDirectDrawSurface::SetSurfaceColorKey(DWORD Flags, const DDCOLORKEY& Value) {
  if (!FIDDSurface) return;
  SetDXResult(FIDDSurface->SetColorKey(Flags, &Value));
}

void TDirectDrawSurface::SetTransparentColor(DWORD Value) {
  DDCOLORKEY key;
  // Low and high values are equal, so the key is a single colour.
  key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = Value;
  SetSurfaceColorKey(DDCKEY_SRCBLT, key);
  // The description keeps the key the renderer reads.
  if (FIDDSurface && DXResult() == DD_OK) {
    FSurfaceDesc.dwFlags |= DDSD_CKSRCBLT;
    FSurfaceDesc.ddckCKSrcBlt = key;
  }
}

TDirectDrawSurfaceCanvas* TDirectDrawSurface::Canvas() {
  // Made on first use and owned by the surface, which deletes it in its destructor.
  if (!FCanvas) FCanvas = new TDirectDrawSurfaceCanvas(this);
  return FCanvas;
}

void TDirectDrawSurface::Assign(TPersistent* Source) {
  if (!Source) {
    SetSurfaceInterface(nullptr);
  } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    LoadGraphic(graphic);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    LoadGraphic(picture->Graphic());
  } else if (auto* surface = dynamic_cast<TDirectDrawSurface*>(Source)) {
    // An empty source surface empties this one as well.
    if (!surface->FIDDSurface) {
      SetSurfaceInterface(nullptr);
      return;
    }
    IDirectDrawSurface* duplicate = nullptr;
    FDDraw->SetDXResult(FDDraw->IDDraw()->DuplicateSurface(surface->FIDDSurface, &duplicate));
    // When duplication fails, the current surface is left as it was.
    if (FDDraw->DXResult() == DD_OK) {
      SetSurfaceInterface(duplicate);
      duplicate->Release();
    }
  } else {
    TDirectX::Assign(Source);
  }
}

void TDirectDrawSurface::AssignTo(TPersistent* Dest) {
  if (auto* dib = dynamic_cast<TDIB*>(Dest)) {
    // The DIB is sized to 24 bits and filled by a GDI copy between the two canvases. The surface's
    // DC is returned afterwards.
    dib->SetSize(Width(), Height(), 24);
    dib->Canvas()->CopyRect(ClientRect(), Canvas(), ClientRect());
    Canvas()->Release();
    return;
  }
  TDirectX::AssignTo(Dest);
}

void TDirectDrawSurface::LoadGraphic(TGraphic* Graphic) {
  if (!Graphic) return;
  // Width and height of 0 make LoadGraphicRect use the rectangle's size.
  LoadGraphicRect(Graphic, 0, 0, TRect{0, 0, Graphic->Width(), Graphic->Height()});
}

void TDirectDrawSurface::LoadGraphicRect(TGraphic* Graphic, int AWidth, int AHeight, const TRect& SrcRect) {
  if (!Graphic) return;
  // A 0 width or height takes the rectangle's size. A negative one makes SetSize empty the
  // surface, and the load stops below.
  if (AWidth == 0) AWidth = SrcRect.Width();
  if (AHeight == 0) AHeight = SrcRect.Height();
  SetSize(AWidth, AHeight);
  if (!FIDDSurface) return;
  struct TReleaseCanvas {
    TDirectDrawSurface* S;
    // Returns the surface's DC on every exit from the method, exceptions included.
    ~TReleaseCanvas() { S->Canvas()->Release(); }
  } release{this};
  if (auto* dib = dynamic_cast<TDIB*>(Graphic)) {
    platform::StretchBlt(Canvas()->Handle(), 0, 0, AWidth, AHeight, dib->Canvas()->Handle(), SrcRect.Left, SrcRect.Top,
                         SrcRect.Width(), SrcRect.Height(), SRCCOPY);
  } else if (AWidth == SrcRect.Width() && AHeight == SrcRect.Height()) {
    // Example: SrcRect {32,16,64,48} at the same size draws the graphic at (-32,-16), so the
    // rectangle's corner lands at 0,0.
    Canvas()->Draw(-SrcRect.Left, -SrcRect.Top, Graphic);
  } else {
    // Resizing a graphic that is not a DIB copies the rectangle into a temporary 24-bit DIB first,
    // then stretches that.
    TDIB temp;
    temp.SetSize(SrcRect.Width(), SrcRect.Height(), 24);
    temp.Canvas()->Draw(-SrcRect.Left, -SrcRect.Top, Graphic);
    Canvas()->StretchDraw(TRect{0, 0, AWidth, AHeight}, &temp);
  }
}

// ---------------------------------------------------------------------------------------------
// TDirectDrawSurfaceCanvas

TDirectDrawSurfaceCanvas::TDirectDrawSurfaceCanvas(TDirectDrawSurface* ASurface) : FSurface(ASurface) {}

TDirectDrawSurfaceCanvas::~TDirectDrawSurfaceCanvas() {
  Release();
  // Clears the surface's pointer only when it points to this canvas.
  if (FSurface->FCanvas == this) FSurface->FCanvas = nullptr;
}

void TDirectDrawSurfaceCanvas::CreateHandle() {
  // Without a surface the canvas gets no handle. The GetDC result is recorded on the surface, and
  // the DC is taken only on DD_OK.
  if (!FSurface->FIDDSurface) return;
  HDC dc = nullptr;
  FSurface->SetDXResult(FSurface->FIDDSurface->GetDC(&dc));
  if (FSurface->DXResult() == DD_OK) {
    FDC = dc;
    SetHandle(dc);
  }
}

void TDirectDrawSurfaceCanvas::Release() {
  if (FSurface->FIDDSurface && FDC) {
    // The canvas drops the handle before the DC goes back to the surface.
    SetHandle(nullptr);
    FSurface->FIDDSurface->ReleaseDC(FDC);
    FDC = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// The renderer's locks

namespace {

// The source of a draw is only read: its lock says so, which keeps the spans the surface
// has made of it.
bool LockForRender(IDirectDrawSurface* Surface, DDSURFACEDESC& Desc, RenderSurface& RS, DWORD Flags) {
  // The whole surface is locked with Flags and stays locked on success; UnlockRenderSurface ends
  // the lock. Without a palette, colors stays null.
  if (!Surface) return false;
  Desc.dwSize = DDSURFACEDESC_SIZE;
  if (Surface->Lock(nullptr, &Desc, Flags, nullptr) != DD_OK) return false;
  const DDPIXELFORMAT& pf = Desc.ddpfPixelFormat;
  TRenderPaletteEntry palette[256];
  const TRenderPaletteEntry* colors = nullptr;
  if (pf.dwFlags & DDPF_PALETTEINDEXEDANY) {
    // Our addition: an indexed source reads its own palette rather than black.
    IDirectDrawPalette* p = nullptr;
    if (Surface->GetPalette(&p) == DD_OK && p) {
      PALETTEENTRY entries[256] = {};
      // Example: 4-bit surfaces read 16 entries and 1-bit surfaces read 2. The remaining table
      // entries stay zero from the initialiser.
      const DWORD n = pf.dwRGBBitCount >= 8 ? 256 : (1u << pf.dwRGBBitCount);
      if (p->GetEntries(0, 0, n, entries) == DD_OK) {
        for (int i = 0; i < 256; ++i)
          palette[i] = TRenderPaletteEntry{entries[i].peRed, entries[i].peGreen, entries[i].peBlue, 0};
        colors = palette;
      }
      p->Release();
    }
  }
  FillRenderSurface(RS, pf.dwFlags, pf.dwRGBBitCount, pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask,
                    static_cast<std::int32_t>(Desc.dwWidth), static_cast<std::int32_t>(Desc.dwHeight), Desc.lPitch,
                    Desc.lpSurface, colors);
  return true;
}

}  // namespace

bool LockRenderSurface(IDirectDrawSurface* Surface, DDSURFACEDESC& Desc, RenderSurface& RS) {
  // The caller's Desc is filled, so the source's colour key stays readable after the lock.
  return LockForRender(Surface, Desc, RS, DDLOCK_WAIT | DDLOCK_READONLY);
}

bool LockRenderTarget(IDirectDrawSurface* Surface, RenderSurface& RS) {
  // The target's description is not needed after the lock, so it is discarded.
  DDSURFACEDESC desc;
  return LockForRender(Surface, desc, RS, DDLOCK_WAIT);
}

void UnlockRenderSurface(IDirectDrawSurface* Surface, const RenderSurface& RS) {
  // RS.Bits is passed to Unlock as the locked pointer. A null surface is ignored.
  if (Surface) Surface->Unlock(RS.Bits);
}

}  // namespace framework
