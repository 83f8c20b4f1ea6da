// DXDraws: the display control, its display settings and its two presentation drivers.
#include <algorithm>
#include <climits>
#include <exception>

#include "framework/display/DXDraws.h"

namespace framework {

namespace {

// FormWndProc matches this message to bring the GDI surface forward when a menu is about to open
// over the display.
constexpr UINT WM_INITMENU = 0x0116;

// Runs Fn when the scope ends, however it ends.
template <class Fn>
class TFinally {
 public:
  explicit TFinally(Fn F) : FFn(std::move(F)) {}
  // The action runs from the destructor, so it also runs when an exception unwinds the scope; with
  // copying deleted, it runs exactly once per scope.
  ~TFinally() { FFn(); }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  Fn FFn;
};

}  // namespace

// Built once on first call and shared afterwards. Only entries 0 to 9 and 246 to 255 are filled,
// and the 236 in between stay zero. PaletteEntries and ApplyColorTable copy these twenty slots
// over the colour table unless doAllowPalette256 is in effect, and the constructor seeds
// ColorTable from the whole array.
const std::array<PALETTEENTRY, 256>& SystemPaletteEntries() {
  static const std::array<PALETTEENTRY, 256> entries = [] {
    std::array<PALETTEENTRY, 256> e{};
    const BYTE low[10][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},
                             {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    const BYTE high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                              {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    // Row i of the first table goes to slot i and row i of the second to slot 246+i, so the last
    // row of the second table lands at 255.
    for (int i = 0; i < 10; ++i) {
      e[static_cast<std::size_t>(i)] = PALETTEENTRY{low[i][0], low[i][1], low[i][2], 0};
      e[static_cast<std::size_t>(246 + i)] = PALETTEENTRY{high[i][0], high[i][1], high[i][2], 0};
    }
    return e;
  }();
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Drivers

class TDXDrawDriver {
 public:
  // Creates the DirectDraw object and publishes it in the control's FDDraw; the destructor
  // withdraws it, so the control must outlive its driver.
  explicit TDXDrawDriver(TCustomDXDraw* DXDraw);
  virtual ~TDXDrawDriver();
  TDXDrawDriver(const TDXDrawDriver&) = delete;
  TDXDrawDriver& operator=(const TDXDrawDriver&) = delete;

  virtual void ReleaseAll();
  virtual void Present() = 0;
  virtual void CreateSurfaces() = 0;
  // False tells ResizeSurface that the surface size did not change, so no dxntSetSurfaceSize
  // notice goes out; the flip driver keeps this default.
  virtual bool Resize(int AWidth, int AHeight) {
    (void)AWidth;
    (void)AHeight;
    return false;
  }
  // Precondition: FPrimary and FSurface are both set, since both are dereferenced.
  bool RestoreSurfaces();

 protected:
  // The palette entries of the colour table, as ApplyColorTable writes them.
  std::array<PALETTEENTRY, 256> PaletteEntries() const;
  // The owning control; the driver reads its options and writes its primary, back surface, palette
  // and clipper fields directly.
  TCustomDXDraw* FDXDraw;
  // Owned here; the control only holds a raw copy in FDXDraw->FDDraw, valid while this driver
  // lives.
  std::unique_ptr<TDirectDraw> FDDraw;
};

// Presents by blitting an offscreen back surface into the control's rectangle on the primary
// surface.
class TDXDrawDriverBlt : public TDXDrawDriver {
 public:
  using TDXDrawDriver::TDXDrawDriver;
  void Present() override;
  void CreateSurfaces() override;
  bool Resize(int AWidth, int AHeight) override;

 private:
  void CreateBackSurface();
};

// Presents by flipping a primary surface that has one attached back buffer.
class TDXDrawDriverFlip : public TDXDrawDriver {
 public:
  using TDXDrawDriver::TDXDrawDriver;
  void Present() override;
  void CreateSurfaces() override;
};

TDXDrawDriver::TDXDrawDriver(TCustomDXDraw* DXDraw) : FDXDraw(DXDraw) {
  const TDXDrawOptions o = FDXDraw->FOptions;
  // The 3D side's driver choice would run here (doFullScreen, do3D and doHardware without
  // doSystemMemory); our display has no 3D device to choose, so the stored identifier stays.
  const bool useId = o.Contains(doFullScreen) && o.Contains(doHardware) && !o.Contains(doSystemMemory);
  FDDraw = std::make_unique<TDirectDraw>(useId ? FDXDraw->FDriver.Pointer() : nullptr, o.Contains(doDirectX7Mode));
  FDXDraw->FDDraw = FDDraw.get();
}

TDXDrawDriver::~TDXDrawDriver() {
  // Surfaces go before the DirectDraw object they were made from, and the control's pointer is
  // cleared so nothing reaches the object after reset.
  ReleaseAll();
  FDXDraw->FDDraw = nullptr;
  FDDraw.reset();
}

// Deletes and nulls each field in turn, so a second call deletes nothing more.
void TDXDrawDriver::ReleaseAll() {
  delete FDXDraw->FClipper;
  FDXDraw->FClipper = nullptr;
  delete FDXDraw->FPalette;
  FDXDraw->FPalette = nullptr;
  delete FDXDraw->FSurface;
  FDXDraw->FSurface = nullptr;
  delete FDXDraw->FPrimary;
  FDXDraw->FPrimary = nullptr;
}

// Both restores run even when the first fails. Only when both succeed are the surfaces cleared to
// 0 and true returned, which is what lets Restore go on to reapply palettes and notify listeners.
bool TDXDrawDriver::RestoreSurfaces() {
  const bool primary = FDXDraw->FPrimary->Restore();
  const bool back = FDXDraw->FSurface->Restore();
  if (primary && back) {
    FDXDraw->FPrimary->Fill(0);
    FDXDraw->FSurface->Fill(0);
  }
  return primary && back;
}

// Example: without doAllowPalette256, table entries 5 and 250 are replaced by the system entries,
// and only indexes 10 to 245 keep the table's colours.
std::array<PALETTEENTRY, 256> TDXDrawDriver::PaletteEntries() const {
  std::array<PALETTEENTRY, 256> entries = RGBQuadsToPaletteEntries(FDXDraw->ColorTable);
  if (!FDXDraw->FNowOptions.Contains(doAllowPalette256)) {
    const auto& sys = SystemPaletteEntries();
    for (int i = 0; i < 10; ++i) entries[static_cast<std::size_t>(i)] = sys[static_cast<std::size_t>(i)];
    for (int i = 246; i < 256; ++i) entries[static_cast<std::size_t>(i)] = sys[static_cast<std::size_t>(i)];
  }
  // Every entry gets the same flag value, whatever the conversion left there.
  for (auto& e : entries) e.peFlags = 0x40;
  return entries;
}

void TDXDrawDriverBlt::CreateSurfaces() {
  TCustomDXDraw& d = *FDXDraw;
  d.FPrimary = new TDirectDrawSurface(FDDraw.get());
  DDSURFACEDESC desc;
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  // A throw here leaves the earlier fields set; Initialize's handler calls Finalize, which resets
  // the driver and so deletes them.
  if (!d.FPrimary->CreateFromDescription(desc))
    throw EDXDrawError(Format(SCannotMade, SDirectDrawPrimarySurface));
  d.FSurface = new TDirectDrawSurface(FDDraw.get());
  d.FClipper = new TDirectDrawClipper(FDDraw.get());
  // The clipper is bound to the control's window and attached to the primary, so the blit in
  // Present is limited to what that window shows.
  d.FClipper->SetHandle(d.Handle());
  d.FPrimary->SetClipper(d.FClipper);
  DWORD caps = DDPCAPS_8BIT | DDPCAPS_INITIALIZE;
  // In this driver the 256-entry permission follows FNowOptions.
  if (d.FNowOptions.Contains(doAllowPalette256)) caps |= DDPCAPS_ALLOW256;
  const auto entries = PaletteEntries();
  d.FPalette = new TDirectDrawPalette(FDDraw.get());
  d.FPalette->CreatePalette(caps, entries.data());
  d.FPrimary->SetPalette(d.FPalette);
  // Runs last because it attaches FPalette to the new back surface, so the palette must already
  // exist.
  CreateBackSurface();
}

// Used at start and by Resize. Dropping the old interface first lets a new surface of
// FSurfaceWidth by FSurfaceHeight replace the previous one.
void TDXDrawDriverBlt::CreateBackSurface() {
  TCustomDXDraw& d = *FDXDraw;
  d.FSurface->SetSurfaceInterface(nullptr);
  // doSystemMemory in FNowOptions is recomputed below from where the surface actually lands.
  d.FNowOptions.Exclude(doSystemMemory);
  DDSURFACEDESC desc;
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  // A zero or negative stored size becomes 1; for example, a width of 0 gives a 1-pixel-wide
  // surface.
  desc.dwWidth = static_cast<DWORD>(Max(d.FSurfaceWidth, 1));
  desc.dwHeight = static_cast<DWORD>(Max(d.FSurfaceHeight, 1));
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  if (d.FOptions.Contains(doSystemMemory)) desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  if (d.FNowOptions.Contains(do3D)) desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
  // When the first attempt fails, a single retry forces system memory; a second failure throws.
  if (!d.FSurface->CreateFromDescription(desc)) {
    desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    if (!d.FSurface->CreateFromDescription(desc)) throw EDXDrawError(Format(SCannotMade, SDirectDrawSurface));
  }
  // Set whether system memory was requested or forced by the retry, because the check reads the
  // created surface's caps.
  if (!(d.FSurface->SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY)) d.FNowOptions.Include(doSystemMemory);
  d.FSurface->SetPalette(d.FPalette);
  d.FSurface->Fill(0);
  // Initialize3D always throws, so with do3D in effect this aborts Initialize or Resize.
  if (d.FNowOptions.Contains(do3D)) d.Initialize3D();
}

void TDXDrawDriverBlt::Present() {
  TCustomDXDraw& d = *FDXDraw;
  // The screen is the form's client area: the control's origin adds up the offsets of the
  // controls between it and the form.
  int x = d.Left, y = d.Top;
  // Example: a control at (10,20) inside a panel at (5,5) on the form gives an origin of (15,25).
  for (TWinControl* p = d.Parent(); p && p != d.FForm; p = p->Parent()) {
    x += p->Left;
    y += p->Top;
  }
  TRect dest;
  if (d.FNowOptions.Contains(doStretch)) {
    dest = Bounds(x, y, d.Width, d.Height);
  } else {
    // Example: a 640-wide control with a 320-wide surface moves x right by 160. A surface larger
    // than the control gives a negative shift.
    if (d.FNowOptions.Contains(doCenter)) {
      x += (d.Width - d.FSurface->Width()) / 2;
      y += (d.Height - d.FSurface->Height()) / 2;
    }
    dest = Bounds(x, y, d.FSurface->Width(), d.FSurface->Height());
  }
  // The wait result is recorded but does not stop the blit.
  if (d.FNowOptions.Contains(doWaitVBlank))
    FDDraw->SetDXResult(FDDraw->IDDraw()->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr));
  DDBLTFX fx;
  fx.dwSize = sizeof(DDBLTFX);
  // Copies the whole back surface into dest; when dest differs in size, as with doStretch, the
  // blit scales it.
  d.FPrimary->Blt(dest, d.FSurface->ClientRect(), d.FSurface, fx, DDBLT_WAIT);
}

bool TDXDrawDriverBlt::Resize(int AWidth, int AHeight) {
  TCustomDXDraw& d = *FDXDraw;
  // Sizes below 1 are raised to 1 before they are stored.
  d.FSurfaceWidth = Max(AWidth, 1);
  d.FSurfaceHeight = Max(AHeight, 1);
  // While raised, AddListener withholds dxntRestore from listeners added by the handlers below;
  // the TFinally lowers it on every exit.
  ++d.FRestoreSuppression;
  TFinally done([&] { --d.FRestoreSuppression; });
  d.NotifyListeners(dxntFinalizeSurface);
  // The handler's finalize runs only if its initialize ran, and the flag is cleared first so the
  // two stay paired once each.
  if (d.FOnInitializeSurfaceFired) {
    d.FOnInitializeSurfaceFired = false;
    d.DoFinalizeSurface();
  }
  // Teardown ran listeners first and then the handler; setup below runs in that same order again.
  CreateBackSurface();
  d.NotifyListeners(dxntInitializeSurface);
  d.FOnInitializeSurfaceFired = true;
  d.DoInitializeSurface();
  // True makes ResizeSurface send dxntSetSurfaceSize.
  return true;
}

void TDXDrawDriverFlip::CreateSurfaces() {
  TCustomDXDraw& d = *FDXDraw;
  d.FPrimary = new TDirectDrawSurface(FDDraw.get());
  DDSURFACEDESC desc;
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  // Requests a complex flipping chain of the primary surface plus the one back buffer counted
  // above.
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if (d.FNowOptions.Contains(do3D)) desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
  if (!d.FPrimary->CreateFromDescription(desc))
    throw EDXDrawError(Format(SCannotMade, SDirectDrawPrimarySurface));
  d.FSurface = new TDirectDrawSurface(FDDraw.get());
  DDSCAPS caps;
  caps.dwCaps = DDSCAPS_BACKBUFFER;
  IDirectDrawSurface* back = nullptr;
  d.FPrimary->SetDXResult(d.FPrimary->ISurface()->GetAttachedSurface(&caps, &back));
  // If the back buffer cannot be found, FSurface stays without an interface, and CanDraw then
  // reports false.
  if (d.FPrimary->DXResult() == DD_OK && back) {
    d.FSurface->SetSurfaceInterface(back);
    back->Release();
  }
  d.FNowOptions.Exclude(doSystemMemory);
  // doSystemMemory in FNowOptions is recomputed from the back buffer's actual caps.
  if (d.FSurface->SurfaceDesc().ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY) d.FNowOptions.Include(doSystemMemory);
  // A clipper must exist because Finalize deletes it and WndProc rebinds it on WM_CREATE.
  d.FClipper = new TDirectDrawClipper(FDDraw.get());
  DWORD pcaps = DDPCAPS_8BIT;
  if (d.FOptions.Contains(doAllowPalette256)) pcaps |= DDPCAPS_ALLOW256;
  const auto entries = PaletteEntries();
  d.FPalette = new TDirectDrawPalette(FDDraw.get());
  d.FPalette->CreatePalette(pcaps, entries.data());
  d.FPrimary->SetPalette(d.FPalette);
  d.FSurface->SetPalette(d.FPalette);
  if (d.FNowOptions.Contains(do3D)) d.Initialize3D();
}

void TDXDrawDriverFlip::Present() {
  TCustomDXDraw& d = *FDXDraw;
  // Flips only while the form is active; otherwise nothing is shown and the stored result is reset
  // to 0.
  if (d.FForm && d.FForm->Active()) {
    d.FPrimary->SetDXResult(d.FPrimary->ISurface()->Flip(nullptr, DDFLIP_WAIT));
  } else {
    d.FPrimary->SetDXResult(0);
  }
}

// ---------------------------------------------------------------------------------------------
// TDXDrawDisplay

TDXDrawDisplay::TDXDrawDisplay(TCustomDXDraw* ADXDraw)
    : FDXDraw(ADXDraw), FModes([](TCollection* C) -> TCollectionItem* { return new TDXDrawDisplayMode(C); }) {}

TDXDrawDisplay::~TDXDrawDisplay() = default;

// Copies the size, bit count and fixed flags but not the mode list. Self-assignment does nothing,
// and other source types go to the base class.
void TDXDrawDisplay::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TDXDrawDisplay*>(Source)) {
    if (s == this) return;
    FBitCount = s->FBitCount;
    FHeight = s->FHeight;
    FWidth = s->FWidth;
    FixedBitCount = s->FixedBitCount;
    FixedRatio = s->FixedRatio;
    FixedSize = s->FixedSize;
    return;
  }
  TPersistent::Assign(Source);
}

void TDXDrawDisplay::SetBitCount(int Value) {
  // Only 8, 16, 24 and 32 are accepted; any other value throws and leaves FBitCount unchanged.
  if (Value != 8 && Value != 16 && Value != 24 && Value != 32) throw EDirectDrawError(SInvalidDisplayBitCount);
  FBitCount = Value;
}

int TDXDrawDisplay::GetModeCount() {
  // Modes load lazily on first use. If enumeration finds none, each call enumerates again.
  if (FModes.Count() == 0) LoadDisplayModes();
  return FModes.Count();
}

TDXDrawDisplayMode* TDXDrawDisplay::GetMode(int Index) {
  if (FModes.Count() == 0) LoadDisplayModes();
  return static_cast<TDXDrawDisplayMode*>(FModes.Items(Index));
}

// A linear search in sorted order that returns the first exact match, or -1.
int TDXDrawDisplay::IndexOfMode(int AWidth, int AHeight, int ABitCount) {
  const int n = GetModeCount();
  for (int i = 0; i < n; ++i) {
    TDXDrawDisplayMode* m = GetMode(i);
    if (m->Width() == AWidth && m->Height() == AHeight && m->BitCount() == ABitCount) return i;
  }
  return -1;
}

namespace {

// Appends each enumerated mode to the collection passed as context; returning DDENUMRET_OK keeps
// the enumeration going.
HRESULT AddEnumeratedMode(DDSURFACEDESC* Desc, void* Context) {
  auto* modes = static_cast<TCollection*>(Context);
  auto* m = static_cast<TDXDrawDisplayMode*>(modes->Add());
  m->SurfaceDesc = *Desc;
  return DDENUMRET_OK;
}

}  // namespace

void TDXDrawDisplay::LoadDisplayModes() {
  FModes.Clear();
  // Uses the live DirectDraw object when initialized and records its result. Otherwise a temporary
  // object for the stored driver enumerates, its result is ignored, and the object is destroyed at
  // scope end.
  if (FDXDraw->FDDraw) {
    FDXDraw->FDDraw->SetDXResult(FDXDraw->FDDraw->IDDraw()->EnumDisplayModes(0, nullptr, &FModes, AddEnumeratedMode));
  } else {
    TDirectDraw temp(FDXDraw->FDriver.Pointer());
    temp.IDDraw()->EnumDisplayModes(0, nullptr, &FModes, AddEnumeratedMode);
  }
  std::vector<TDXDrawDisplayMode*> sorted;
  for (int i = 0; i < FModes.Count(); ++i) sorted.push_back(static_cast<TDXDrawDisplayMode*>(FModes.Items(i)));
  // Stable, so modes equal in width, height and bit count keep their enumeration order.
  std::stable_sort(sorted.begin(), sorted.end(), [](TDXDrawDisplayMode* A, TDXDrawDisplayMode* B) {
    if (A->Width() != B->Width()) return A->Width() < B->Width();
    if (A->Height() != B->Height()) return A->Height() < B->Height();
    return A->BitCount() < B->BitCount();
  });
  // Placing from the last slot down keeps earlier placements intact: each moved item comes from a
  // lower position, so only slots below i shift.
  for (int i = static_cast<int>(sorted.size()) - 1; i >= 0; --i) sorted[static_cast<std::size_t>(i)]->SetIndex(i);
}

bool TDXDrawDisplay::ApplyDisplayMode(int AWidth, int AHeight, int ABitCount) {
  TDirectDraw* dd = FDXDraw->FDDraw;
  // Before Initialize there is no DirectDraw object, so this returns false without touching the
  // stored size.
  if (!dd) return false;
  dd->SetDXResult(dd->IDDraw()->SetDisplayMode(static_cast<DWORD>(AWidth), static_cast<DWORD>(AHeight),
                                               static_cast<DWORD>(ABitCount)));
  if (dd->DXResult() != DD_OK) return false;
  FWidth = AWidth;
  FHeight = AHeight;
  FBitCount = ABitCount;
  return true;
}

bool TDXDrawDisplay::ChooseDisplayMode(int AWidth, int AHeight, int ABitCount, bool Ratio) {
  // Walks the sorted modes keeping the last one that passes and is no larger than the best so far.
  // This gives the smallest fitting size and, within it, the highest accepted bit count.
  int bestWidth = INT_MAX, bestHeight = INT_MAX, bestBitCount = ABitCount;
  bool found = false;
  // SetMode ensures AHeight is positive. Equal quotients match exactly, so 800x600 matches a
  // 640x480 request.
  const long double ratio = static_cast<long double>(AWidth) / static_cast<long double>(AHeight);
  const int n = GetModeCount();
  for (int i = 0; i < n; ++i) {
    TDXDrawDisplayMode* m = GetMode(i);
    if (m->Width() > bestWidth || m->Height() > bestHeight) continue;
    if (Ratio && (m->Height() == 0 ||
                  static_cast<long double>(m->Width()) / static_cast<long double>(m->Height()) != ratio))
      continue;
    if (FixedSize) {
      if (m->Width() != AWidth || m->Height() != AHeight) continue;
    } else if (m->Width() < AWidth || m->Height() < AHeight) {
      continue;
    }
    // Without FixedBitCount, any two counts above 8 are treated as compatible. A request for 24
    // therefore accepts 16, and a request for 8 accepts every mode.
    const bool bitsOk = FixedBitCount ? m->BitCount() == ABitCount
                                      : ((m->BitCount() > 8 && ABitCount > 8) || m->BitCount() >= ABitCount);
    if (!bitsOk) continue;
    bestWidth = m->Width();
    bestHeight = m->Height();
    bestBitCount = m->BitCount();
    found = true;
  }
  if (!found) return false;
  // Example: a 640x480x16 request with modes 640x480 at 8, 16 and 32 first ends at 32 (8 fails the
  // bits test), then goes back to 16 because that mode exists.
  if (bestBitCount != ABitCount && IndexOfMode(bestWidth, bestHeight, ABitCount) != -1) bestBitCount = ABitCount;
  return ApplyDisplayMode(bestWidth, bestHeight, bestBitCount);
}

// Validates the request, tries the exact mode, then a search that keeps the aspect ratio if
// FixedRatio is set, then a search without the ratio constraint.
bool TDXDrawDisplay::SetMode(int AWidth, int AHeight, int ABitCount) {
  if (AWidth <= 0 || AHeight <= 0) return false;
  if (ABitCount != 8 && ABitCount != 16 && ABitCount != 24 && ABitCount != 32) return false;
  if (ApplyDisplayMode(AWidth, AHeight, ABitCount)) return true;
  if (FixedRatio && ChooseDisplayMode(AWidth, AHeight, ABitCount, true)) return true;
  return ChooseDisplayMode(AWidth, AHeight, ABitCount, false);
}

// ---------------------------------------------------------------------------------------------
// TCustomDXDraw

const GUID* TDXDrawDriverId::Pointer() const {
  switch (Kind) {
    case TKind::Pseudo:
      // The stored integer itself is reinterpreted as the pointer handed to TDirectDraw.
      return reinterpret_cast<const GUID*>(Pseudo);
    case TKind::Guid:
      return &Guid;
    default:
      return nullptr;
  }
}

TCustomDXDraw::TCustomDXDraw(TComponent* AOwner) : TWinControl(AOwner) {
  FDisplay = std::make_unique<TDXDrawDisplay>(this);
  // Not yet initialized, so FNowOptions is derived: without doFullScreen and do3D, only
  // doWaitVBlank and doCenter remain in effect.
  SetOptions({doAllowReboot, doWaitVBlank, doCenter, doDirectX7Mode, doHardware, doSelectDriver});
  Width = 100;
  Height = 100;
  // DefColorTable keeps this starting table; Restore applies it while listeners restore their
  // surfaces.
  ColorTable = PaletteEntriesToRGBQuads(SystemPaletteEntries());
  DefColorTable = ColorTable;
}

TCustomDXDraw::~TCustomDXDraw() {
  // Nothing may leave a destructor: a handler or listener that raises while the control
  // goes is not heard.
  try {
    Finalize();
  } catch (...) {
  }
  try {
    NotifyListeners(dxntDestroying);
  } catch (...) {
  }
  // Runs after the notices above, so listeners could still reach the display settings while
  // hearing dxntDestroying.
  FDisplay.reset();
  FSubClass.reset();
  FListeners.clear();
}

void TCustomDXDraw::AddListener(TDXDrawNotifyEvent Callback, void* Receiver) {
  // Adding the same pair again replaces its record, moving it to the end with a new id so it is
  // notified first.
  std::erase_if(FListeners, [&](const std::unique_ptr<ListenerRecord>& r) {
    return r->Callback == Callback && r->Receiver == Receiver;
  });
  FListeners.push_back(std::make_unique<ListenerRecord>(ListenerRecord{Callback, Receiver, FNextListenerId++}));
  // A new listener is brought up to date: it always gets the size, then whichever initialize and
  // restore notices the control's state has already passed.
  Callback(Receiver, this, dxntSetSurfaceSize);
  if (FInitialized) {
    Callback(Receiver, this, dxntInitialize);
    if (FOnInitializeSurfaceFired) Callback(Receiver, this, dxntInitializeSurface);
    // Nonzero while Initialize or Resize is notifying; in Initialize the later Restore sends
    // dxntRestore to everyone anyway.
    if (FRestoreSuppression == 0) Callback(Receiver, this, dxntRestore);
  }
}

// Unknown pairs are ignored. The removed listener then gets the finalize notices that match the
// initializes it received, surface first.
void TCustomDXDraw::RemoveListener(TDXDrawNotifyEvent Callback, void* Receiver) {
  auto it = std::find_if(FListeners.begin(), FListeners.end(), [&](const std::unique_ptr<ListenerRecord>& r) {
    return r->Callback == Callback && r->Receiver == Receiver;
  });
  if (it == FListeners.end()) return;
  FListeners.erase(it);
  if (FOnInitializeSurfaceFired) Callback(Receiver, this, dxntFinalizeSurface);
  if (FInitialized) Callback(Receiver, this, dxntFinalize);
}

void TCustomDXDraw::NotifyListeners(TDXDrawNotifyType NotifyType) {
  // Last added first. A listener may remove itself or others while it is called: each
  // step looks its record up in the list as it is now, so a removed one is not called and
  // none is called twice.
  std::vector<std::uint64_t> ids;
  ids.reserve(FListeners.size());
  // Listeners added during this pass have ids outside the snapshot, so they are not called in it.
  for (const auto& r : FListeners) ids.push_back(r->Id);
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    auto it = std::find_if(FListeners.begin(), FListeners.end(),
                           [&](const std::unique_ptr<ListenerRecord>& r) { return r->Id == *id; });
    if (it == FListeners.end()) continue;
    // The record is copied before the call, so it stays valid even if the listener erases it.
    const ListenerRecord rec = **it;
    rec.Callback(rec.Receiver, this, NotifyType);
  }
}

// Each Do method fires its event only when a handler is assigned.
void TCustomDXDraw::DoFinalize() {
  if (OnFinalize) OnFinalize(this);
}
void TCustomDXDraw::DoFinalizeSurface() {
  if (OnFinalizeSurface) OnFinalizeSurface(this);
}
void TCustomDXDraw::DoInitialize() {
  if (OnInitialize) OnInitialize(this);
}
void TCustomDXDraw::DoInitializeSurface() {
  if (OnInitializeSurface) OnInitializeSurface(this);
}
void TCustomDXDraw::DoInitializing() {
  if (OnInitializing) OnInitializing(this);
}
void TCustomDXDraw::DoRestoreSurface() {
  if (OnRestoreSurface) OnRestoreSurface(this);
}

// Uses the form's window when one was found in SetParent, and otherwise the control's own.
HWND TCustomDXDraw::CooperativeWindow() { return FForm ? FForm->Handle() : Handle(); }

void TCustomDXDraw::ApplyCooperativeLevel() {
  DWORD flags;
  if (!FNowOptions.Contains(doFullScreen)) {
    flags = DDSCL_NORMAL;
  } else {
    // Full screen takes exclusive ownership; the two optional flags come from FNowOptions, which
    // already drops them when doFullScreen is off.
    flags = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;
    if (FNowOptions.Contains(doNoWindowChange)) flags |= DDSCL_NOWINDOWCHANGES;
    if (FNowOptions.Contains(doAllowReboot)) flags |= DDSCL_ALLOWREBOOT;
  }
  FDDraw->SetDXResult(FDDraw->IDDraw()->SetCooperativeLevel(CooperativeWindow(), flags));
}

void TCustomDXDraw::Initialize3D() {
  // Our display has no 3D device; the game never asks for one.
  throw EDXDrawError(SDirect3DDeviceNotFound);
}

void TCustomDXDraw::Initialize() {
  // Set before anything can fail, so FormWndProc does not retry automatically on later shows.
  FInitializeAttempted = true;
  // Tears down any earlier session first, so Initialize can be called again.
  Finalize();
  if (!FForm) throw EDXDrawError(SNotFoundForm);
  try {
    DoInitializing();
    // Busy blocks Restore, Flip, CanDraw and ResizeSurface while surfaces are half made; the
    // TFinally clears it when the try block ends.
    FBusy = true;
    TFinally notBusy([this] { FBusy = false; });
    // Marks a started session so Finalize also cleans up after a partial failure.
    FInitializeEntered = true;
    NotifyListeners(dxntInitializing);
    // doFlip survives in FNowOptions only with doFullScreen and without doSystemMemory.
    if (FNowOptions.Contains(doFlip)) {
      FDriverObject = std::make_unique<TDXDrawDriverFlip>(this);
    } else {
      FDriverObject = std::make_unique<TDXDrawDriverBlt>(this);
    }
    ApplyCooperativeLevel();
    if (FNowOptions.Contains(doFullScreen) &&
        !FDisplay->SetMode(FDisplay->Width(), FDisplay->Height(), FDisplay->BitCount()))
      throw EDXDrawError(Format(SDisplayModeChange, FDisplay->Width(), FDisplay->Height(), FDisplay->BitCount()));
    if (FAutoSize) {
      FSurfaceWidth = Width;
      FSurfaceHeight = Height;
    }
    FDriverObject->CreateSurfaces();
  } catch (...) {
    Finalize();
    throw;
  }
  // Set only after every step succeeded.
  FInitialized = true;
  {
    // The new surfaces get their dxntRestore from the Restore call that follows this block.
    ++FRestoreSuppression;
    TFinally unsuppress([this] { --FRestoreSuppression; });
    NotifyListeners(dxntSetSurfaceSize);
    NotifyListeners(dxntInitialize);
    FOnInitializeFired = true;
    DoInitialize();
    NotifyListeners(dxntInitializeSurface);
    FOnInitializeSurfaceFired = true;
    DoInitializeSurface();
  }
  Restore();
}

void TCustomDXDraw::Finalize() {
  if (!FInitializeEntered) return;
  // Saves the live surface size, since SurfaceWidth reads the surface that is about to be
  // released.
  FSurfaceWidth = SurfaceWidth();
  FSurfaceHeight = SurfaceHeight();
  FDisplay->ClearModes();
  FBusy = true;
  // Both teardown stages run even if the first throws. The first exception is kept and rethrown
  // after the state is reset.
  std::exception_ptr failure;
  try {
    if (FOnInitializeSurfaceFired) {
      FOnInitializeSurfaceFired = false;
      DoFinalizeSurface();
    }
    NotifyListeners(dxntFinalizeSurface);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    if (FOnInitializeFired) {
      FOnInitializeFired = false;
      DoFinalize();
    }
    NotifyListeners(dxntFinalize);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  FInitializeEntered = false;
  FInitialized = false;
  // With FInitialized false, this rederives FNowOptions from the request, dropping doSystemMemory
  // that a driver set.
  SetOptions(FOptions);
  // Deleting the driver releases every surface, the palette, the clipper and the DirectDraw
  // object.
  FDriverObject.reset();
  FBusy = false;
  if (failure) std::rethrow_exception(failure);
}

void TCustomDXDraw::Restore() {
  if (!FInitialized || FBusy) return;
  FBusy = true;
  // Busy goes on every exit: a listener that raises must not freeze Flip and CanDraw.
  TFinally notBusy([this] { FBusy = false; });
  if (FDriverObject->RestoreSurfaces()) {
    FPrimary->SetPalette(FPalette);
    FSurface->SetPalette(FPalette);
    // Listeners restore under DefColorTable, and then the current ColorTable is put back.
    ApplyColorTable(DefColorTable);
    NotifyListeners(dxntRestore);
    DoRestoreSurface();
    ApplyColorTable(ColorTable);
  }
}

// Returns true when neither surface is lost. Otherwise it calls Restore and reports whether both
// surfaces came back.
bool TCustomDXDraw::RestoreIfLost() {
  if (!FInitialized || FBusy || !FPrimary || !FPrimary->SurfaceInterface()) return false;
  auto lost = [](TDirectDrawSurface* S) { return S->SurfaceInterface() && S->SurfaceInterface()->IsLost() == DDERR_SURFACELOST; };
  if (!lost(FPrimary) && !lost(FSurface)) return true;
  Restore();
  auto fine = [](TDirectDrawSurface* S) { return S->SurfaceInterface() && S->SurfaceInterface()->IsLost() == DD_OK; };
  return FPrimary && FSurface && fine(FPrimary) && fine(FSurface);
}

void TCustomDXDraw::Flip() {
  if (!FInitialized || FBusy) return;
  if (!RestoreIfLost()) return;
  FDriverObject->Present();
}

// May call Restore as a side effect when a surface was lost.
bool TCustomDXDraw::CanDraw() {
  return FInitialized && !FBusy && FSurface && FSurface->SurfaceInterface() && RestoreIfLost();
}

void TCustomDXDraw::UpdatePalette() {
  // Waits itself only when the driver cannot sync palette changes to the vertical blank.
  if (FInitialized && FNowOptions.Contains(doWaitVBlank) && !(FDDraw->DriverCaps().dwPalCaps & DDPCAPS_VSYNC))
    FDDraw->SetDXResult(FDDraw->IDDraw()->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr));
  ApplyColorTable(ColorTable);
}

void TCustomDXDraw::ApplyColorTable(const TRGBQuads& Table) {
  if (!FInitialized || !FPalette || !FPalette->PaletteInterface()) return;
  std::array<PALETTEENTRY, 256> entries = RGBQuadsToPaletteEntries(Table);
  // Same composition as the drivers' PaletteEntries: unless doAllowPalette256 is in effect, the
  // twenty system slots override the table.
  if (!FNowOptions.Contains(doAllowPalette256)) {
    const auto& sys = SystemPaletteEntries();
    for (int i = 0; i < 10; ++i) entries[static_cast<std::size_t>(i)] = sys[static_cast<std::size_t>(i)];
    for (int i = 246; i < 256; ++i) entries[static_cast<std::size_t>(i)] = sys[static_cast<std::size_t>(i)];
  }
  for (auto& e : entries) e.peFlags = 0x40;
  FPalette->SetEntries(0, 256, entries.data());
}

void TCustomDXDraw::SetOptions(TDXDrawOptions Value) {
  FOptions = Value;
  if (FInitialized) {
    // While initialized, only these three options follow new values; the rest wait for the next
    // Initialize. Example: turning doCenter off takes effect at the next Present.
    const TDXDrawOptions live{doWaitVBlank, doStretch, doCenter};
    TDXDrawOptions o = TDXDrawOptions::FromBits(static_cast<std::uint16_t>((FNowOptions.Bits() & ~live.Bits()) |
                                                                          (Value.Bits() & live.Bits())));
    if (!o.Contains(do3D)) {
      for (TDXDrawOption x : {doRetainedMode, doHardware, doSelectDriver, doZBuffer}) o.Exclude(x);
    }
    FNowOptions = o;
    return;
  }
  TDXDrawOptions o = Value;
  if (!o.Contains(doFullScreen)) {
    for (TDXDrawOption x : {doNoWindowChange, doAllowReboot, doAllowPalette256, doFlip}) o.Exclude(x);
  }
  if (!o.Contains(do3D)) {
    for (TDXDrawOption x : {doDirectX7Mode, doRetainedMode, doHardware, doSelectDriver, doZBuffer}) o.Exclude(x);
  }
  // System memory rules out flipping, so such a setup uses the blit driver.
  if (o.Contains(doSystemMemory)) o.Exclude(doFlip);
  if (o.Contains(doDirectX7Mode)) o.Exclude(doRetainedMode);
  // Always dropped from FNowOptions; the driver constructor reads doHardware from FOptions
  // instead.
  o.Exclude(doHardware);
  FNowOptions = o;
}

int TCustomDXDraw::SurfaceWidth() const {
  // The live surface's size while one exists, otherwise the stored value.
  return FSurface && FSurface->SurfaceInterface() ? FSurface->Width() : FSurfaceWidth;
}

int TCustomDXDraw::SurfaceHeight() const {
  return FSurface && FSurface->SurfaceInterface() ? FSurface->Height() : FSurfaceHeight;
}

void TCustomDXDraw::SetSurfaceWidth(int Value) {
  // During loading the value is only stored; Loaded sends the size notice later.
  if (HasState(csLoading) || HasState(csReading)) {
    FSurfaceWidth = Value;
    return;
  }
  ResizeSurface(Value, SurfaceHeight());
}

void TCustomDXDraw::SetSurfaceHeight(int Value) {
  if (HasState(csLoading) || HasState(csReading)) {
    FSurfaceHeight = Value;
    return;
  }
  ResizeSurface(SurfaceWidth(), Value);
}

void TCustomDXDraw::ResizeSurface(int AWidth, int AHeight) {
  // Does nothing when the size is unchanged or another operation holds busy.
  if ((AWidth == SurfaceWidth() && AHeight == SurfaceHeight()) || FBusy) return;
  if (FInitialized) {
    bool resized;
    try {
      FBusy = true;
      TFinally notBusy([this] { FBusy = false; });
      resized = FDriverObject->Resize(AWidth, AHeight);
    } catch (...) {
      // A failed resize ends the whole session before the exception goes on.
      Finalize();
      throw;
    }
    // A driver that cannot resize leaves the size unchanged and sends no notice.
    if (!resized) return;
  } else {
    // Stored unclamped; CreateBackSurface raises values below 1 when the surface is made.
    FSurfaceWidth = AWidth;
    FSurfaceHeight = AHeight;
  }
  NotifyListeners(dxntSetSurfaceSize);
}

void TCustomDXDraw::SetDriverGuid(const GUID& Guid) {
  FDriver.Kind = TDXDrawDriverId::TKind::Guid;
  FDriver.Guid = Guid;
  FDriver.Pseudo = 0;
}

void TCustomDXDraw::SetDriverPseudoGuid(std::uintptr_t Value) {
  // Zero resets the identifier to its default kind, for which Pointer gives null.
  if (Value == 0) {
    FDriver = TDXDrawDriverId{};
    return;
  }
  FDriver.Kind = TDXDrawDriverId::TKind::Pseudo;
  FDriver.Pseudo = Value;
}

void TCustomDXDraw::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (FAutoSize) ResizeSurface(Width, Height);
}

void TCustomDXDraw::SetParent(TWinControl* AParent) {
  TControl::SetParent(AParent);
  FForm = nullptr;
  FSubClass.reset();
  if (HasState(csDesigning)) return;
  // Binds to the nearest form among the ancestors; at design time no form and no subclass are set.
  for (TWinControl* p = AParent; p; p = p->Parent()) {
    if (auto* form = dynamic_cast<TForm*>(p)) {
      FForm = form;
      FSubClass = std::make_unique<TControlSubClass>(form, &TCustomDXDraw::FormWndProc, this);
      return;
    }
  }
}

void TCustomDXDraw::FormWndProc(void* UserData, TMessage& Message, const TWndMethod& DefWindowProc) {
  auto* self = static_cast<TCustomDXDraw*>(UserData);
  switch (Message.Msg) {
    case WM_DESTROY:
      // Sessions end while the form's window still exists, before default handling destroys it.
      self->Finalize();
      DefWindowProc(Message);
      return;
    case WM_ACTIVATE:
      if ((Message.WParam & 0xFFFF) == WA_INACTIVE) self->ShowGDISurface();
      DefWindowProc(Message);
      return;
    case WM_WINDOWPOSCHANGED: {
      // Handled after the default processing; the first show initializes the control if
      // AutoInitialize is set and no attempt has been made yet.
      DefWindowProc(Message);
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
      if (pos && (pos->flags & SWP_SHOWWINDOW) && self->AutoInitialize && !self->FInitializeAttempted)
        self->Initialize();
      return;
    }
    case WM_INITMENU:
      self->ShowGDISurface();
      DefWindowProc(Message);
      return;
    default:
      DefWindowProc(Message);
      return;
  }
}

void TCustomDXDraw::ShowGDISurface() {
  // Only full-screen flipping needs this, so dialogs and menus can draw over the display.
  if (FInitialized && FNowOptions.Contains(doFullScreen) && FNowOptions.Contains(doFlip))
    FDDraw->SetDXResult(FDDraw->IDDraw()->FlipToGDISurface());
}

void TCustomDXDraw::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  Left = ALeft;
  Top = ATop;
  Width = AWidth;
  Height = AHeight;
  // Skipped while busy, so a resize during Initialize or Resize does not start another one.
  if (FAutoSize && !FBusy) ResizeSurface(AWidth, AHeight);
}

void TCustomDXDraw::Loaded() {
  TWinControl::Loaded();
  if (FAutoSize) {
    FSurfaceWidth = Width;
    FSurfaceHeight = Height;
  }
  NotifyListeners(dxntSetSurfaceSize);
  // Without a form subclass nothing would call Initialize on show, so it happens here.
  if (AutoInitialize && !HasState(csDesigning) && !FSubClass) Initialize();
}

void TCustomDXDraw::Paint() {
  // At run time a repaint presents the frame again, without waiting for the refresh.
  const bool wait = FNowOptions.Contains(doWaitVBlank);
  FNowOptions.Exclude(doWaitVBlank);
  // The wait flag is put back on every exit, even if Flip throws.
  TFinally restore([&] {
    if (wait) FNowOptions.Include(doWaitVBlank);
  });
  Flip();
}

bool TCustomDXDraw::PaletteChanged(bool Foreground) {
  // Only a foreground palette change restores the surfaces and reports that it was handled.
  if (!Foreground) return false;
  Restore();
  return true;
}

void TCustomDXDraw::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CREATE:
      TWinControl::WndProc(Message);
      // The window is made again: bind the clipper and the cooperative level to it. (While
      // the window is being made its handle is not ours yet.)
      if (FInitialized && !FBusy && HandleAllocated()) {
        if (FClipper) FClipper->SetHandle(Handle());
        ApplyCooperativeLevel();
      }
      return;
    // Repaints present the frame, then the base class still handles the message.
    case WM_PAINT:
      Paint();
      break;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

}  // namespace framework
