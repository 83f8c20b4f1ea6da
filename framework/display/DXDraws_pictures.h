// Unit DXDraws: picture collections and image lists.
//
// A picture item is a named picture cut into equal pattern cells. While the display is up
// the cells live on surfaces of the display's device (whole picture, or tiles of about 512
// pixels holding whole cells), remade at every restore of the display and dropped at its
// finalise; the item draws a cell by its index. Items live in a picture collection, found
// by name without regard to case, which loads from and saves to picture archives (a
// resource-framed component stream whose root holds the collection). An image list binds
// a collection to a display control as one of its listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "framework/display/DIB.h"
#include "framework/display/DXClass.h"
#include "framework/display/DXDraws.h"
#include "platform/toolkit/Graphics.h"

namespace framework {

inline constexpr const char* SImageNotFound = "Image '%s' not found";

class EPictureCollectionError : public Exception {
 public:
  using Exception::Exception;
};

class TPictureCollection;
class TCustomDXImageList;

// ---------------------------------------------------------------------------------------
// Where the cells of a picture go, as the item's restore makes them: the picture
// rectangles that become surfaces (in list order), and for each cell its surface and its
// rectangle on that surface. Pure arithmetic, so it can be checked and counted without a
// display.
struct TPatternLayout {
  struct TCell {
    int Surface;
    TRect Rect;
  };
  std::vector<TRect> Surfaces;
  std::vector<TCell> Cells;
};

// PictureWidth x PictureHeight cut into cells of CellWidth x CellHeight (the item's
// GetWidth and GetHeight) with the given gaps; SystemMemory keeps one surface.
TPatternLayout MakePatternLayout(int PictureWidth, int PictureHeight, int CellWidth, int CellHeight, int SkipWidth,
                                 int SkipHeight, bool SystemMemory);
// The number of cells MakePatternLayout would give, without listing them.
std::int64_t PatternLayoutCount(int PictureWidth, int PictureHeight, int CellWidth, int CellHeight, int SkipWidth,
                                int SkipHeight);

// ---------------------------------------------------------------------------------------
// One cell: its rectangle on one of its item's surfaces (not owned).
class TPictureCollectionItemPattern : public TCollectionItem {
 public:
  explicit TPictureCollectionItemPattern(TCollection* Collection) : TCollectionItem(Collection) {}
  std::string ClassName() const override { return "TPictureCollectionItemPattern"; }
  TRect Rect;
  TDirectDrawSurface* Surface = nullptr;
};

class TPictureCollectionItem : public THashCollectionItem {
 public:
  explicit TPictureCollectionItem(TCollection* Collection);
  ~TPictureCollectionItem() override;
  std::string ClassName() const override { return "TPictureCollectionItem"; }
  // From another picture item: everything but the name, re-cut when it was cut.
  void Assign(TPersistent* Source) override;

  TPictureCollection* PictureCollection() const;
  // The cell size: the pattern size where it is set (> 0), else the picture's.
  int GetWidth() const { return FPatternWidth > 0 ? FPatternWidth : FPicture->Width(); }
  int GetHeight() const { return FPatternHeight > 0 ? FPatternHeight : FPicture->Height(); }
  // Both at once, without a call for a pattern size or a device-independent picture.
  void GetSize(int& W, int& H) const {
    if (FPatternWidth > 0 && FPatternHeight > 0) [[likely]] {
      W = FPatternWidth;
      H = FPatternHeight;
      return;
    }
    const TGraphic* g = FPicture->Graphic();
    if (!g || typeid(*g) != typeid(TDIB)) {
      GetSizeFromPicture(W, H);
      return;
    }
    // Exactly a TDIB: its own size, read without the virtual call.
    const auto* dib = static_cast<const TDIB*>(g);
    W = FPatternWidth > 0 ? FPatternWidth : dib->TDIB::Width();
    H = FPatternHeight > 0 ? FPatternHeight : dib->TDIB::Height();
  }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }

  // Whether the picture holds a graphic with pixels; an empty one counts as none.
  bool HasGraphic() const;
  // The number of cells a restore makes from the current picture and settings.
  std::int64_t CellCount() const;

  void Initialize();
  void Finalize();
  // Cuts the picture into cells on fresh surfaces (CutIntoPatterns).
  void Restore();
  bool Initialized() const { return FInitialized; }

  // Cell Index's rectangle on its surface: (0, 0, 0, 0) and nullptr outside the cells.
  TRect PatternRect(int Index) const;
  TDirectDrawSurface* PatternSurface(int Index) const;
  int PatternCount() const { return static_cast<int>(FCells.size()); }
  // Made only by the item's restore.
  const TCollection* Patterns() const { return FPatterns.get(); }
  int SurfaceCount() const { return static_cast<int>(FSurfaceList.size()); }
  TDirectDrawSurface* Surfaces(int Index) const { return FSurfaceList.at(static_cast<std::size_t>(Index)).get(); }

  // A cell as the patterns hold it; the item keeps them in one array for the draws.
  struct alignas(32) TCell {
    TRect Rect;
    TDirectDrawSurface* Surface;
  };
  // What drawing a cell at its own size takes, read at once: GetSize, the cells (none while
  // the item is not initialised) and Transparent. It holds while nothing changes the item
  // or its picture, so a run of draws in which nothing can may read it once.
  struct TCellDraw {
    int Width = 0, Height = 0;
    const TCell* Cells = nullptr;
    std::size_t Count = 0;
    bool Transparent = false;
    // Cell Index; nullptr where the item's Draw draws nothing.
    const TCell* At(int Index) const {
      const std::size_t i = static_cast<unsigned>(Index);
      return i < Count ? &Cells[i] : nullptr;
    }
  };
  TCellDraw CellDraw() const {
    TCellDraw d;
    GetSize(d.Width, d.Height);
    if (FInitialized) {
      d.Cells = FCells.data();
      d.Count = FCells.size();
    }
    d.Transparent = FTransparent;
    return d;
  }

  // Each draws nothing while the item is not initialised or Index is not a cell.
  void Draw(TDirectDrawSurface* Dest, int X, int Y, int Index) {
    const TCell* c = Cell(Index);
    if (c && Dest) Dest->Draw(X, Y, c->Rect, c->Surface, FTransparent);
  }
  void StretchDraw(TDirectDrawSurface* Dest, const TRect& DestRect, int Index);
  void DrawAlpha(TDirectDrawSurface* Dest, const TRect& DestRect, int Index, int Alpha);
  void DrawRotate(TDirectDrawSurface* Dest, int X, int Y, int AWidth, int AHeight, int Index, double CenterX,
                  double CenterY, int Angle);
  void DrawRotateAlpha(TDirectDrawSurface* Dest, int X, int Y, int AWidth, int AHeight, int Index, double CenterX,
                       double CenterY, int Angle, int Alpha);

  TPicture* Picture() const { return FPicture.get(); }
  // Copies Value into the item's own picture; the cells change at the next restore.
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
  int PatternHeight() const { return FPatternHeight; }
  void SetPatternHeight(int Value) { FPatternHeight = Value; }
  int PatternWidth() const { return FPatternWidth; }
  void SetPatternWidth(int Value) { FPatternWidth = Value; }
  int SkipHeight() const { return FSkipHeight; }
  void SetSkipHeight(int Value) { FSkipHeight = Value; }
  int SkipWidth() const { return FSkipWidth; }
  void SetSkipWidth(int Value) { FSkipWidth = Value; }
  bool SystemMemory() const { return FSystemMemory; }
  void SetSystemMemory(bool Value) { FSystemMemory = Value; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value) { FTransparent = Value; }
  TColor TransparentColor() const { return FTransparentColor; }
  // Also re-keys every surface of the item.
  void SetTransparentColor(TColor Value);

 private:
  void ClearSurfaces();
  void GetSizeFromPicture(int& W, int& H) const;
  TDirectDrawSurface* MakeItemSurface(const TRect& SrcRect);
  // nullptr while the item is not initialised or Index is not a cell.
  const TCell* Cell(int Index) const {
    if (!FInitialized || static_cast<unsigned>(Index) >= FCells.size()) return nullptr;
    return &FCells[static_cast<std::size_t>(Index)];
  }

  std::unique_ptr<TPicture> FPicture;
  bool FInitialized = false;
  int FPatternHeight = 0;
  int FPatternWidth = 0;
  std::unique_ptr<TCollection> FPatterns;
  std::vector<TCell> FCells;
  int FSkipHeight = 0;
  int FSkipWidth = 0;
  std::vector<std::unique_ptr<TDirectDrawSurface>> FSurfaceList;
  bool FSystemMemory = false;
  bool FTransparent = true;
  TColor FTransparentColor = clBlack;
};

class TPictureCollection : public THashCollection {
 public:
  explicit TPictureCollection(TCustomDXImageList* Owner);
  std::string ClassName() const override { return "TPictureCollection"; }
  TPersistent* GetOwner() const override;
  // Offers "ColorTable" (exactly 1024 bytes read; a shorter block is a read error).
  void DefineProperties(TFiler* Filer) override;

  TPictureCollectionItem* GetItem(int Index) const;
  TPictureCollectionItem* Items(int Index) const { return GetItem(Index); }
  // Ignores case; EPictureCollectionError "Image '%s' not found" when no item has the name.
  TPictureCollectionItem* Find(std::string_view Name) const;

  // EPictureCollectionError "%s cannot be initialized" when DXDraw is absent or down.
  void Initialize(TCustomDXDraw* DXDraw);
  void Finalize();
  bool Initialized() const;
  void Restore();
  TCustomDXDraw* DXDraw() const { return FDXDraw; }

  // The sixteen fixed colours, then the colours of the items' palettes in item order.
  void MakeColorTable();
  TRGBQuads ColorTable{};

  // Picture archives. Loading empties the collection first; a bad archive raises the
  // reader's error and leaves the items read so far.
  void LoadFromFile(std::string_view FileName);
  void LoadFromStream(TStream& Stream);
  // Written through a temporary file renamed over the old one.
  void SaveToFile(std::string_view FileName);
  void SaveToStream(TStream& Stream);

 private:
  TCustomDXDraw* FDXDraw = nullptr;
  TCustomDXImageList* FOwner;
};

// The root of a picture archive: List is the collection being read or written.
class TPictureCollectionComponent : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TPictureCollectionComponent"; }
  TPictureCollection* List() const { return FList; }
  void SetList(TPictureCollection* Value) { FList = Value; }

 private:
  TPictureCollection* FList = nullptr;
};

class TCustomDXImageList : public TComponent {
 public:
  explicit TCustomDXImageList(TComponent* AOwner);
  ~TCustomDXImageList() override;
  std::string ClassName() const override { return "TCustomDXImageList"; }

  TCustomDXDraw* DXDraw() const { return FDXDraw; }
  // Leaves the old display's listeners and joins the new one's, which replays its state.
  void SetDXDraw(TCustomDXDraw* Value);
  TPictureCollection* Items() const { return FItems.get(); }
  void SetItems(TPictureCollection* Value) { FItems->Assign(Value); }

  // The listener of the display control.
  void DisplayNotify(TCustomDXDraw* Sender, TDXDrawNotifyType NotifyType);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TCustomDXDraw* FDXDraw = nullptr;
  std::unique_ptr<TPictureCollection> FItems;
};

class TDXImageList : public TCustomDXImageList {
 public:
  using TCustomDXImageList::TCustomDXImageList;
  std::string ClassName() const override { return "TDXImageList"; }
};

}  // namespace framework
