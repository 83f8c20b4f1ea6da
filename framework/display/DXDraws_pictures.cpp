// Picture items cut into cells on the display's surfaces, the collections that hold and
// stream them (picture archives), and the image lists that bind them to a display.
#include "framework/display/DXDraws_pictures.h"

#include <algorithm>
#include <cstring>

#include "framework/display/DIB.h"
#include "platform/gdi/Gdi.h"
#include "platform/toolkit/Streaming.h"

namespace framework {

// ---------------------------------------------------------------------------------------
// Cell layout. Everything is worked out in 64 bits: sizes and gaps come from archives.

namespace {

struct TSteps {
  std::int64_t StepX, StepY, Cols, Rows;
};

// Whether the cells form a grid at all: a gap that eats the cell (negative skip) gives
// a step of zero or less, and no cells.
bool GridSteps(int PictureWidth, int PictureHeight, int CellWidth, int CellHeight, int SkipWidth, int SkipHeight,
               TSteps& S) {
  // The step is a cell plus its gap, and a picture of width W holds (W + skip) / step cells,
  // because the last cell needs no gap after it. For example, W = 100, cell 30 and skip 5 give a
  // step of 35 and (100 + 5) / 35 = 3 columns, at 0, 35 and 70, the last one ending at 100.
  S.StepX = static_cast<std::int64_t>(CellWidth) + SkipWidth;
  S.StepY = static_cast<std::int64_t>(CellHeight) + SkipHeight;
  if (S.StepX <= 0 || S.StepY <= 0) return false;
  S.Cols = (static_cast<std::int64_t>(PictureWidth) + SkipWidth) / S.StepX;
  S.Rows = (static_cast<std::int64_t>(PictureHeight) + SkipHeight) / S.StepY;
  return true;
}

TRect Bounds64(std::int64_t X, std::int64_t Y, std::int64_t W, std::int64_t H) {
  // Cells and tiles that exist lie inside the picture, so these always fit.
  return Bounds(static_cast<LONG>(X), static_cast<LONG>(Y), static_cast<LONG>(W), static_cast<LONG>(H));
}

// A cell the size of the whole picture bypasses the grid, so the skips play no part in that case.
bool IsWholePicture(int PictureWidth, int PictureHeight, int CellWidth, int CellHeight) {
  return CellWidth == PictureWidth && CellHeight == PictureHeight;
}

}  // namespace

// This keeps the same cases as MakePatternLayout, so CellCount can be had without building any
// rectangles.
std::int64_t PatternLayoutCount(int PictureWidth, int PictureHeight, int CellWidth, int CellHeight, int SkipWidth,
                                int SkipHeight) {
  if (PictureWidth <= 0 || PictureHeight <= 0) return 0;
  if (IsWholePicture(PictureWidth, PictureHeight, CellWidth, CellHeight)) return 1;
  TSteps s;
  if (!GridSteps(PictureWidth, PictureHeight, CellWidth, CellHeight, SkipWidth, SkipHeight, s)) return 0;
  // A very negative skip can make both Cols and Rows negative, and their product would then be
  // positive; both are checked so the count stays 0, matching the loops that make no cells.
  return s.Cols > 0 && s.Rows > 0 ? s.Cols * s.Rows : 0;
}

TPatternLayout MakePatternLayout(int PictureWidth, int PictureHeight, int CellWidth, int CellHeight, int SkipWidth,
                                 int SkipHeight, bool SystemMemory) {
  TPatternLayout L;
  if (PictureWidth <= 0 || PictureHeight <= 0) return L;
  const TRect whole{0, 0, PictureWidth, PictureHeight};
  if (IsWholePicture(PictureWidth, PictureHeight, CellWidth, CellHeight)) {
    L.Surfaces.push_back(whole);
    L.Cells.push_back({0, whole});
    return L;
  }
  TSteps s;
  if (!GridSteps(PictureWidth, PictureHeight, CellWidth, CellHeight, SkipWidth, SkipHeight, s)) return L;

  // In system memory the whole picture is one surface, and every cell refers to surface 0 at its
  // own picture position, in row-major order.
  if (SystemMemory) {
    L.Surfaces.push_back(whole);
    for (std::int64_t y = 0; y < s.Rows; ++y)
      for (std::int64_t x = 0; x < s.Cols; ++x)
        L.Cells.push_back({0, Bounds64(x * s.StepX, y * s.StepY, CellWidth, CellHeight)});
    return L;
  }

  // Video memory: tiles of whole cells, the first multiple of the step past 511 pixels but
  // no larger than the cells the picture holds.
  const std::int64_t tileW = std::min(s.StepX * ((s.StepX + 511) / s.StepX), s.StepX * s.Cols);
  // For example, a step of 35 gives (35 + 511) / 35 = 15, so a tile is 525 wide; with only 3
  // columns, min(525, 105) = 105. A step of 600 gives a tile of 600.
  const std::int64_t tileH = std::min(s.StepY * ((s.StepY + 511) / s.StepY), s.StepY * s.Rows);
  // Cols or Rows of zero or less make the tile empty, so there are no surfaces and no cells.
  if (tileW <= 0 || tileH <= 0) return L;
  // This is a ceiling division: tiles cover the picture, and the last row or column may be partly
  // past it.
  const std::int64_t tilesX = (PictureWidth + tileW - 1) / tileW;
  const std::int64_t tilesY = (PictureHeight + tileH - 1) / tileH;
  for (std::int64_t ty = 0; ty < tilesY; ++ty)
    for (std::int64_t tx = 0; tx < tilesX; ++tx) {
      // Each tile is cut to what is left of the picture at its edge. For example, a picture 100
      // wide with 105-wide tiles gives one tile 100 wide.
      std::int64_t tw = std::min(tileW, std::max<std::int64_t>(PictureWidth - tx * tileW, 0));
      std::int64_t th = std::min(tileH, std::max<std::int64_t>(PictureHeight - ty * tileH, 0));
      if (tw == 0) tw = tileW;
      if (th == 0) th = tileH;
      // Surfaces are pushed row by row, which is the order that the cell indices below rely on.
      L.Surfaces.push_back(Bounds64(tx * tileW, ty * tileH, tw, th));
    }
  for (std::int64_t y = 0; y < s.Rows; ++y)
    for (std::int64_t x = 0; x < s.Cols; ++x) {
      const std::int64_t px = x * s.StepX, py = y * s.StepY;
      // Because the tile width is a multiple of the step, each cell starts inside one tile. The
      // surface index is its tile column plus its tile row times tilesX, and the rectangle is
      // offset by px % tileW. For example, with tileW 525 and step 35, px = 560 goes to tile
      // column 1 at x = 35.
      L.Cells.push_back({static_cast<int>(px / tileW + (py / tileH) * tilesX),
                         Bounds64(px % tileW, py % tileH, CellWidth, CellHeight)});
    }
  return L;
}

// ---------------------------------------------------------------------------------------
// TPictureCollectionItem

TPictureCollectionItem::TPictureCollectionItem(TCollection* Collection)
    : THashCollectionItem(Collection),
      FPicture(std::make_unique<TPicture>()),
      FPatterns(std::make_unique<TCollection>(
          [](TCollection* C) -> TCollectionItem* { return new TPictureCollectionItemPattern(C); })) {}

// Patterns and cells hold raw pointers into FSurfaceList, so they are dropped before the surfaces,
// and the picture goes last.
TPictureCollectionItem::~TPictureCollectionItem() {
  Finalize();
  FPatterns.reset();
  FSurfaceList.clear();
  FPicture.reset();
}

TPictureCollection* TPictureCollectionItem::PictureCollection() const {
  return static_cast<TPictureCollection*>(Collection());
}

// A source that is not a picture item goes to the base class. The name is not copied.
void TPictureCollectionItem::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TPictureCollectionItem*>(Source);
  if (!src) {
    THashCollectionItem::Assign(Source);
    return;
  }
  if (src == this) return;
  // Finalize clears FInitialized, so the state is kept beforehand to decide whether to cut again.
  const bool wasInitialized = FInitialized;
  // The old surfaces are dropped before the settings and picture change under them.
  Finalize();
  FPatternHeight = src->FPatternHeight;
  FPatternWidth = src->FPatternWidth;
  FSkipHeight = src->FSkipHeight;
  FSkipWidth = src->FSkipWidth;
  FSystemMemory = src->FSystemMemory;
  FTransparent = src->FTransparent;
  FTransparentColor = src->FTransparentColor;
  FPicture->Assign(src->FPicture.get());
  // Restore finds FInitialized false and initialises the item again through the collection, if the
  // collection is still up.
  if (wasInitialized) Restore();
}

void TPictureCollectionItem::GetSizeFromPicture(int& W, int& H) const {
  W = GetWidth();
  H = GetHeight();
}

bool TPictureCollectionItem::HasGraphic() const {
  // A 0 x 0 picture would ask for an empty surface at every restore: it counts as none.
  const TGraphic* g = FPicture->Graphic();
  return g && !g->Empty();
}

// SystemMemory is not passed because both layouts give the same number of cells: Rows × Cols, or
// none.
std::int64_t TPictureCollectionItem::CellCount() const {
  if (!HasGraphic()) return 0;
  return PatternLayoutCount(FPicture->Width(), FPicture->Height(), GetWidth(), GetHeight(), FSkipWidth, FSkipHeight);
}

// This only marks the item ready; it makes no surfaces, and a Restore must follow before anything
// draws.
void TPictureCollectionItem::Initialize() {
  Finalize();
  TPictureCollection* c = PictureCollection();
  FInitialized = c && c->Initialized();
}

// The patterns and cells are cleared before the surfaces they point at.
void TPictureCollectionItem::ClearSurfaces() {
  FPatterns->Clear();
  FCells.clear();
  FSurfaceList.clear();
}

// The guard makes repeated calls harmless; this is what lets Initialize and the destructor call it
// freely.
void TPictureCollectionItem::Finalize() {
  if (!FInitialized) return;
  FInitialized = false;
  ClearSurfaces();
}

// This is reached only from Restore once the item is initialised, which requires the collection's
// display to be set. The SrcRect part of the picture is loaded at (0, 0) on the new surface, and
// the key colour is matched to the surface's pixel format.
TDirectDrawSurface* TPictureCollectionItem::MakeItemSurface(const TRect& SrcRect) {
  TPictureCollection* c = PictureCollection();
  FSurfaceList.push_back(std::make_unique<TDirectDrawSurface>(c->DXDraw()->DDraw()));
  TDirectDrawSurface* s = FSurfaceList.back().get();
  s->SystemMemory = FSystemMemory;
  s->LoadGraphicRect(FPicture->Graphic(), 0, 0, SrcRect);
  s->SetTransparentColor(s->ColorMatch(FTransparentColor));
  return s;
}

void TPictureCollectionItem::Restore() {
  if (!HasGraphic()) return;
  // An item added or assigned after the collection came up is not yet initialised; it joins here
  // if the collection is up.
  if (!FInitialized) {
    TPictureCollection* c = PictureCollection();
    if (c && c->Initialized()) Initialize();
    if (!FInitialized) return;
  }
  // Old surfaces are cleared first so that the layout's surface indices line up with FSurfaceList
  // from 0.
  ClearSurfaces();
  const TPatternLayout layout = MakePatternLayout(FPicture->Width(), FPicture->Height(), GetWidth(), GetHeight(),
                                                  FSkipWidth, FSkipHeight, FSystemMemory);
  for (const TRect& r : layout.Surfaces) MakeItemSurface(r);
  for (const TPatternLayout::TCell& cell : layout.Cells) {
    auto* p = static_cast<TPictureCollectionItemPattern*>(FPatterns->Add());
    p->Rect = cell.Rect;
    p->Surface = FSurfaceList[static_cast<std::size_t>(cell.Surface)].get();
    // FCells mirrors the patterns in one contiguous array, for Cell and CellDraw.
    FCells.push_back(TCell{p->Rect, p->Surface});
  }
}

TRect TPictureCollectionItem::PatternRect(int Index) const {
  // The unsigned cast makes a negative Index fail the same bound check.
  if (static_cast<unsigned>(Index) >= FCells.size()) return TRect{};
  return FCells[static_cast<std::size_t>(Index)].Rect;
}

TDirectDrawSurface* TPictureCollectionItem::PatternSurface(int Index) const {
  if (static_cast<unsigned>(Index) >= FCells.size()) return nullptr;
  return FCells[static_cast<std::size_t>(Index)].Surface;
}

// Nothing is drawn when Cell gives nullptr, that is, when the item is not initialised or Index is
// out of range. The same holds for the other draws.
void TPictureCollectionItem::StretchDraw(TDirectDrawSurface* Dest, const TRect& DestRect, int Index) {
  const TCell* p = Cell(Index);
  if (!p || !Dest) return;
  Dest->StretchDraw(DestRect, p->Rect, p->Surface, FTransparent);
}

void TPictureCollectionItem::DrawAlpha(TDirectDrawSurface* Dest, const TRect& DestRect, int Index, int Alpha) {
  const TCell* p = Cell(Index);
  if (!p || !Dest) return;
  Dest->DrawAlpha(DestRect, p->Rect, p->Surface, FTransparent, Alpha);
}

void TPictureCollectionItem::DrawRotate(TDirectDrawSurface* Dest, int X, int Y, int AWidth, int AHeight, int Index,
                                        double CenterX, double CenterY, int Angle) {
  const TCell* p = Cell(Index);
  if (!p || !Dest) return;
  Dest->DrawRotate(X, Y, AWidth, AHeight, p->Rect, p->Surface, CenterX, CenterY, FTransparent, Angle);
}

void TPictureCollectionItem::DrawRotateAlpha(TDirectDrawSurface* Dest, int X, int Y, int AWidth, int AHeight,
                                             int Index, double CenterX, double CenterY, int Angle, int Alpha) {
  const TCell* p = Cell(Index);
  if (!p || !Dest) return;
  Dest->DrawRotateAlpha(X, Y, AWidth, AHeight, p->Rect, p->Surface, CenterX, CenterY, FTransparent, Angle, Alpha);
}

// Each existing surface gets the colour matched to its own format. Surfaces made later pick it up
// in MakeItemSurface.
void TPictureCollectionItem::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  for (auto& s : FSurfaceList) s->SetTransparentColor(s->ColorMatch(Value));
}

// ---------------------------------------------------------------------------------------
// TPictureCollection

TPictureCollection::TPictureCollection(TCustomDXImageList* Owner)
    : THashCollection([](TCollection* C) -> TCollectionItem* { return new TPictureCollectionItem(C); }),
      FOwner(Owner) {}

TPersistent* TPictureCollection::GetOwner() const { return FOwner; }

void TPictureCollection::DefineProperties(TFiler* Filer) {
  THashCollection::DefineProperties(Filer);
  if (!Filer) return;
  Filer->DefineBinaryProperty(
      "ColorTable",
      [this](TStream& S) {
        // Exactly one table; a shorter block is refused whole, extra bytes are ignored.
        TRGBQuads table{};
        S.ReadBuffer(table.data(), sizeof table);
        ColorTable = table;
      },
      [this](TStream& S) { S.WriteBuffer(ColorTable.data(), sizeof ColorTable); }, true);
}

TPictureCollectionItem* TPictureCollection::GetItem(int Index) const {
  return static_cast<TPictureCollectionItem*>(THashCollection::Items(Index));
}

// Find raises rather than returning nullptr, so callers need not check the result.
TPictureCollectionItem* TPictureCollection::Find(std::string_view Name) const {
  const int i = IndexOfName(Name);
  if (i < 0) throw EPictureCollectionError(Format(SImageNotFound, std::string(Name)));
  return GetItem(i);
}

bool TPictureCollection::Initialized() const { return FDXDraw && FDXDraw->Initialized(); }

// Finalize drops the surfaces made for any earlier display. FDXDraw is set before the check so
// that Initialized tests the new display.
void TPictureCollection::Initialize(TCustomDXDraw* DXDraw) {
  Finalize();
  FDXDraw = DXDraw;
  if (!Initialized()) throw EPictureCollectionError(Format(SCannotInitialized, ClassName()));
  // Items are only marked ready here; Restore makes their surfaces.
  for (int i = 0; i < Count(); ++i) GetItem(i)->Initialize();
}

void TPictureCollection::Finalize() {
  // Items are finalised while FDXDraw still points at the display their surfaces came from.
  for (int i = 0; i < Count(); ++i) GetItem(i)->Finalize();
  FDXDraw = nullptr;
}

void TPictureCollection::Restore() {
  for (int i = 0; i < Count(); ++i) GetItem(i)->Restore();
}

void TPictureCollection::MakeColorTable() {
  // Slots that are never filled stay at zero.
  ColorTable = TRGBQuads{};
  bool used[256] = {};
  int count = 0;
  auto place = [&](int Index, BYTE R, BYTE G, BYTE B) {
    // RGBQUAD stores blue, green and red, in that order.
    ColorTable[static_cast<std::size_t>(Index)] = RGBQUAD{B, G, R, 0};
    used[Index] = true;
    ++count;
  };
  // The sixteen fixed colours take slots 0–7 and 248–255, which leaves 240 free slots in between.
  place(0, 0, 0, 0);
  place(1, 128, 0, 0);
  place(2, 0, 128, 0);
  place(3, 128, 128, 0);
  place(4, 0, 0, 128);
  place(5, 128, 0, 128);
  place(6, 0, 128, 128);
  place(7, 192, 192, 192);
  place(248, 128, 128, 128);
  place(249, 255, 0, 0);
  place(250, 0, 255, 0);
  place(251, 255, 255, 0);
  place(252, 0, 0, 255);
  place(253, 255, 0, 255);
  place(254, 0, 255, 255);
  place(255, 255, 255, 255);

  // A colour equal to any filled slot, fixed ones included, is skipped. Otherwise it takes the
  // lowest free slot, so slots 8 to 247 fill in the order colours are met.
  auto offer = [&](const RGBQUAD& C) {
    for (int i = 0; i < 256; ++i)
      if (used[i] && ColorTable[static_cast<std::size_t>(i)] == C) return;
    for (int i = 0; i < 256; ++i)
      if (!used[i]) {
        ColorTable[static_cast<std::size_t>(i)] = C;
        used[i] = true;
        ++count;
        return;
      }
  };

  for (int i = 0; i < Count(); ++i) {
    TPictureCollectionItem* item = GetItem(i);
    if (!item->HasGraphic()) continue;
    TGraphic* g = item->Picture()->Graphic();
    if (auto* dib = dynamic_cast<TDIB*>(g)) {
      // Only DIBs of 8 bits or fewer per pixel have a table that is merged; for other graphics the
      // palette is used, if they have one.
      if (dib->BitCount() <= 8)
        for (const RGBQUAD& c : dib->ColorTable) offer(c);
    } else if (HPALETTE pal = g->Palette()) {
      PALETTEENTRY entries[256] = {};
      // GetPaletteEntries returns the number of entries copied, or 0 on failure, and that is
      // capped at the array's 256.
      const UINT n = std::min<UINT>(GetPaletteEntries(pal, 0, 256, entries), 256);
      for (UINT k = 0; k < n; ++k) offer(RGBQUAD{entries[k].peBlue, entries[k].peGreen, entries[k].peRed, 0});
    }
    // Once all 256 slots are filled, offer could place nothing more, so the remaining items are
    // not scanned.
    if (count >= 256) break;
  }
}

void TPictureCollection::LoadFromFile(std::string_view FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  // Read from a mapping of the archive where one can be made: its pictures keep their pixels
  // where they lie in it (nothing is copied at loading) until they are cut into surfaces or
  // changed, and the mapping lives as long as one of them keeps pixels there.
  auto mapping = std::make_shared<const TFileMapping>(file);
  if (!mapping->Data()) {
    LoadFromStream(file);
    return;
  }
  // The aliasing constructor makes the data pointer share ownership of the mapping, so every copy
  // of it keeps the mapping alive.
  TSharedBytesStream view(std::shared_ptr<const std::uint8_t>(mapping, mapping->Data()), mapping->Size());
  LoadFromStream(view);
}

void TPictureCollection::LoadFromStream(TStream& Stream) {
  Clear();
  {
    // The root only points at this collection; it never frees it.
    TPictureCollectionComponent component(nullptr);
    // Reading the root's List property fills this collection in place.
    component.SetList(this);
    ReadComponentRes(Stream, &component);
  }
  if (Initialized()) {
    // Initialize begins with Finalize, which clears FDXDraw, so the display is taken first and
    // handed back. The Restore that follows gives the newly read items their surfaces.
    TCustomDXDraw* dxDraw = FDXDraw;
    Initialize(dxDraw);
    Restore();
  }
}

void TPictureCollection::SaveToFile(std::string_view FileName) {
  // The whole archive is built in memory before the file is touched, so a failure while streaming
  // writes nothing.
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(FileName);
}

void TPictureCollection::SaveToStream(TStream& Stream) {
  TPictureCollectionComponent component(nullptr);
  component.SetList(this);
  // The root's class name is used as the resource name that frames the stream.
  WriteComponentRes(Stream, component.ClassName(), &component);
}

// ---------------------------------------------------------------------------------------
// TCustomDXImageList

TCustomDXImageList::TCustomDXImageList(TComponent* AOwner)
    : TComponent(AOwner), FItems(std::make_unique<TPictureCollection>(this)) {}

TCustomDXImageList::~TCustomDXImageList() {
  try {
    // Leaving the display's listeners means the display cannot call DisplayNotify on a freed list.
    SetDXDraw(nullptr);
  } catch (...) {
    // Leaving only finalises the items, which frees surfaces and raises nothing.
  }
  // FItems is dropped only after the display link is gone, since the items' Finalize still runs
  // during SetDXDraw.
  FItems.reset();
}

void TCustomDXImageList::SetDXDraw(TCustomDXDraw* Value) {
  // The list leaves the old display before the pointer changes. Setting the same display removes
  // the listener and adds it again.
  if (FDXDraw) FDXDraw->RemoveListener<&TCustomDXImageList::DisplayNotify>(this);
  FDXDraw = Value;
  if (FDXDraw) FDXDraw->AddListener<&TCustomDXImageList::DisplayNotify>(this);
}

void TCustomDXImageList::DisplayNotify(TCustomDXDraw* Sender, TDXDrawNotifyType NotifyType) {
  switch (NotifyType) {
    case dxntDestroying: SetDXDraw(nullptr); break;
    // This raises if Sender is not up, as TPictureCollection::Initialize requires.
    case dxntInitialize: FItems->Initialize(Sender); break;
    case dxntFinalize: FItems->Finalize(); break;
    // Every item's surfaces are remade from its picture, for example after the display has lost
    // them.
    case dxntRestore: FItems->Restore(); break;
    default: break;
  }
}

void TCustomDXImageList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The list forgets a display component being removed, so it never calls into it afterwards.
  if (Operation == TOperation::opRemove && AComponent && AComponent == FDXDraw) SetDXDraw(nullptr);
}

// ---------------------------------------------------------------------------------------
// Stream tables

namespace {

using namespace platform::props;

// Ordinals declared without a default are always written.
template <class T, class G, class S>
TPropInfo BoolAlways(std::string Name, G Get, S Set) {
  TPropInfo p = Ordinal<T>(std::move(Name), TTypeKind::tkEnumeration, Get, Set);
  p.Enum = &BooleanEnum();
  return p;
}
template <class T, class G, class S>
TPropInfo ColorAlways(std::string Name, G Get, S Set) {
  TPropInfo p = Int<T>(std::move(Name), Get, Set);
  p.Idents = &ColorIdents();
  return p;
}

const TClassRegistration kPictureCollectionItemClass{[] {
  using T = TPictureCollectionItem;
  TClassInfo info;
  info.Name = "TPictureCollectionItem";
  info.ParentName = "THashCollectionItem";
  // Only SkipHeight and SkipWidth carry a default, 0, and are left out of the stream at that
  // value; PatternHeight and PatternWidth are always written.
  info.Props = {
      Object<T>("Picture", &T::Picture, &T::SetPicture),
      Int<T>("PatternHeight", &T::PatternHeight, &T::SetPatternHeight),
      Int<T>("PatternWidth", &T::PatternWidth, &T::SetPatternWidth),
      Int<T>("SkipHeight", &T::SkipHeight, &T::SetSkipHeight, 0),
      Int<T>("SkipWidth", &T::SkipWidth, &T::SetSkipWidth, 0),
      BoolAlways<T>("SystemMemory", &T::SystemMemory, &T::SetSystemMemory),
      BoolAlways<T>("Transparent", &T::Transparent, &T::SetTransparent),
      ColorAlways<T>("TransparentColor", &T::TransparentColor, &T::SetTransparentColor),
  };
  return info;
}()};

const TClassRegistration kPictureCollectionComponentClass{[] {
  using T = TPictureCollectionComponent;
  TClassInfo info;
  info.Name = "TPictureCollectionComponent";
  info.ParentName = "TComponent";
  info.Props = {Object<T>("List", &T::List, &T::SetList)};
  return info;
}()};

const TClassRegistration kDXImageListClass{[] {
  using T = TCustomDXImageList;
  TClassInfo info;
  // The class is streamed and created as TDXImageList, the concrete subclass, not as
  // TCustomDXImageList.
  info.Name = "TDXImageList";
  info.ParentName = "TComponent";
  info.Props = {
      Object<T>("DXDraw", &T::DXDraw, &T::SetDXDraw),
      Object<T>("Items", &T::Items, &T::SetItems),
  };
  info.CreateComponent = [](TComponent* Owner) -> TComponent* { return new TDXImageList(Owner); };
  return info;
}()};

}  // namespace

}  // namespace framework
