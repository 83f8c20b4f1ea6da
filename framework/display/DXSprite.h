// Unit DXSprite: the sprite tree and the sprite engine.
//
// Every picture on screen is a node of one tree whose root is the engine. A node has a
// position relative to its parent, a draw order among its siblings (Z) and three switches
// (moves, collides, visible). Once a frame the tree is moved (each node's step, then its
// children), the nodes killed meanwhile are freed in one batch, and the tree is drawn onto
// the display's back surface in Z order. Collisions are asked for by a sprite during its
// own step (CollisionScan): a broad rectangle test, a narrow test of both partners, then
// the asker's response.
//
// Ownership: a parent owns its children, freeing a sprite frees its subtree, and a sprite
// made with a parent is freed by it (`new TImageSprite(Parent)` needs no other owner).
// During a frame sprites are only killed (listed); the frame step purges the list.
#pragma once

#include <cstdint>
#include <memory>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <string>
#include <vector>

#include "framework/display/DXClass.h"
#include "framework/display/DXDraws.h"
#include "framework/display/DXDraws_pictures.h"
#include "platform/core/DelphiMath.h"

namespace framework {

using namespace platform;

class TSpriteEngine;

inline constexpr const char* SListIndexError = "Index of the list exceeds the range. (%d)";
inline constexpr const char* SMapTooLarge = "Map size %dx%d is too large";

class ESpriteError : public Exception {
 public:
  using Exception::Exception;
};

// The largest map, in cells: beyond it ResizeMap raises ESpriteError rather than trying to
// allocate (5 bytes a cell).
inline constexpr std::int64_t MaxMapCells = std::int64_t{1} << 24;

// A mod B, plus B when negative; a modulus of 0 or less leaves A as it is.
int WrapIndex(int A, int B);
// P reduced into [0, N) the way the animation steps it: P - Trunc(P / N) * N, plus N when
// negative. Conversions saturate; an N of 0 or less, or a P too large to reduce, gives 0.
double WrapFrame(int N, double P);

namespace sprite_detail {

// Trunc(V) when it lies in the 32-bit range (the common case, without a call); false
// otherwise, where Trunc32 saturates.
inline bool TryTrunc32(double V, std::int32_t& Out) {
#if defined(__x86_64__)
  // The processor's conversion answers INT64_MIN for NaN and for values beyond 64 bits.
  const long long t = _mm_cvttsd_si64(_mm_set_sd(V));
  Out = static_cast<std::int32_t>(t);
  return t == Out;
#else
  if (!(V > -2147483649.0 && V < 2147483648.0)) return false;
  Out = static_cast<std::int32_t>(V);
  return true;
#endif
}

// Trunc32 with the common case first.
inline std::int32_t FastTrunc32(double V) {
  std::int32_t r;
  if (TryTrunc32(V, r)) [[likely]] return r;
  return Trunc32(V);
}

// Bounds whose right and bottom saturate instead of overflowing.
inline TRect SatBounds(std::int64_t Left, std::int64_t Top, std::int64_t W, std::int64_t H) {
  return TRect{Clamp32(Left), Clamp32(Top), Clamp32(Left + W), Clamp32(Top + H)};
}

}  // namespace sprite_detail

// ---------------------------------------------------------------------------------------
// Sprites are not aligned to cache lines: packed as the allocator lays them, a tree of many
// sprites fits the caches better, which costs the walks less than a field straddling a line.
class TSprite {
 public:
  // Slot 5, the "virtual constructor": links the sprite into Parent's lists (when given)
  // and counts it on the engine. Each descendant's constructor adds its own part.
  explicit TSprite(TSprite* AParent);
  // Frees the children (last first), leaves the parent and the dead list.
  virtual ~TSprite();
  TSprite(const TSprite&) = delete;
  TSprite& operator=(const TSprite&) = delete;

  // The virtual operations, in slot order.
  // 0: the collision response of the asking sprite; setting Done ends the scan.
  virtual void CollideWith(TSprite* Other, bool& Done);
  // 1: draws the sprite onto Engine()->Surface().
  virtual void Render();
  // 2: the per-frame move step.
  virtual void Advance(int MoveCount);
  // 3: the sprite's bounds on the target surface.
  virtual TRect ScreenRect();
  // 4: the narrow collision test.
  virtual bool Overlaps(TSprite* Other);

  // Tree -------------------------------------------------------------------------------
  TSpriteEngine* Engine() const { return FEngine; }
  TSprite* Parent() const { return FParent; }
  bool Dead() const { return FDead; }
  int ChildCount() const { return FLists ? static_cast<int>(FLists->Children.size()) : 0; }
  // ESpriteError without any child; EListError for an index beyond the children.
  TSprite* GetChild(int Index) const;
  // The children in creation order (move and collision walks) and by Z (draw walk).
  const std::vector<TSprite*>& Children() const { return FLists ? FLists->Children : NoSprites(); }
  const std::vector<TSprite*>& DrawList() const { return FLists ? FLists->DrawList : NoSprites(); }

  int Z() const { return FZ; }
  // Re-sorts the sprite among its siblings; it goes beneath those already at that Z.
  void SetZ(int Value);
  // Lists the sprite on the engine's dead list (once). It stays in the tree until purged.
  void Kill();

  double AbsoluteX() const;
  double AbsoluteY() const;
  void AbsolutePosition(double& AX, double& AY) const;

  // Frame walks.
  void MoveTree(int MoveCount);
  void DrawTree();
  // Tests this sprite against the whole tree; answers the number of hits.
  int CollisionScan();

  // Written directly by the game (declared among the private fields below, in the order
  // the walks read them): X, Y, Width, Height, CollisionEnabled, MoveEnabled, Visible.

 protected:
  // Bounds(Trunc(AbsoluteX), Trunc(AbsoluteY), Width, Height), saturated.
  TRect OwnRect() const;
  // The same at a given absolute position.
  TRect RectAt(double AX, double AY) const {
    std::int32_t x, y, r, b;
    if (sprite_detail::TryTrunc32(AX, x) && sprite_detail::TryTrunc32(AY, y) && !__builtin_add_overflow(x, Width, &r) &&
        !__builtin_add_overflow(y, Height, &b)) [[likely]]
      return TRect{x, y, r, b};
    return RectAtSaturated(AX, AY);
  }
  TRect RectAtSaturated(double AX, double AY) const;
  // Frees every child, the last one first.
  void ClearChildren();

  // Who draws the sprite in the draw walk: its own ScreenRect and Render (through the
  // virtual calls), or the image sprites' code, which no descendant can replace (their
  // ScreenRect and Render are final) and which the walk runs inline.
  enum class TDrawKind : std::uint8_t { Own, Image, ImageEx };

 private:
  friend class TSpriteEngine;
  void AddChild(TSprite* Child);
  void RemoveChild(TSprite* Child);
  void InsertByZ(TSprite* Child);
  void CollisionTestTree(TSprite* Asker);
  void CollisionTestChildren(TSprite* Asker);
  // The walks below this sprite. The draw walk is given this sprite's absolute position:
  // positions are summed on the way down instead of up from every sprite.
  void MoveChildren(int MoveCount);
  void DrawChildren(double AX, double AY);
  // Renders this sprite when its screen rectangle meets the target; PX, PY is its parent's
  // absolute position.
  void DrawSelf(TSpriteEngine* E, double PX, double PY);

  // The fields the walks read come first, so that a sprite's walk touches few cache lines.
  TSpriteEngine* FEngine = nullptr;

 public:
  double X = 0;
  double Y = 0;
  int Width = 0;
  int Height = 0;
  bool CollisionEnabled = true;
  bool MoveEnabled = true;
  bool Visible = true;

 protected:
  TDrawKind FDrawKind = TDrawKind::Own;

 private:
  bool FDead = false;
  int FZ = 0;
  // Both lists live from the first child to the last one's leaving.
  struct TChildLists {
    std::vector<TSprite*> Children;
    std::vector<TSprite*> DrawList;
  };
  std::unique_ptr<TChildLists> FLists;
  TSprite* FParent = nullptr;

  static const std::vector<TSprite*>& NoSprites();
  // OwnRect off the draw walk: the position summed up the tree.
  TRect OwnRectFromTree() const;
};

// ---------------------------------------------------------------------------------------
// A picture cell with frame animation.
class TImageSprite : public TSprite {
 public:
  explicit TImageSprite(TSprite* AParent) : TSprite(AParent) { FDrawKind = TDrawKind::Image; }

  // Render and ScreenRect are final: the draw walk runs them inline for every image
  // sprite. An extended sprite's own forms are chosen here.
  void Render() final;
  // Frame animation.
  void Advance(int MoveCount) override;
  // With WrapAround the sprite reappears on the far side once it has left the surface.
  TRect ScreenRect() final;
  // With ImageRectCheck against another image sprite: the cell rectangles.
  bool Overlaps(TSprite* Other) override;

  // FirstFrame + Trunc(FramePosition).
  int CurrentPattern() const {
    return Clamp32(static_cast<std::int64_t>(FirstFrame) + sprite_detail::FastTrunc32(FramePosition));
  }
  // ScreenRect with the cell centred in it (its size stays Width x Height). Without an
  // Image, ScreenRect itself.
  TRect DrawRect();

  // The ones the draw walk reads first.
  TPictureCollectionItem* Image = nullptr;  // not owned
  double FramePosition = 0;
  int FirstFrame = 0;
  bool WrapAround = false;
  bool FrameLooped = false;
  bool ImageRectCheck = false;
  int FrameCount = 0;
  double FrameSpeed = 0;

 protected:
  // The cell rectangle as the picture item stores it; without an Image, the sprite's own
  // (0, 0, Width, Height).
  TRect CellRect() const;
  // ScreenRect with WrapAround.
  TRect WrappedRect();
  // The Draw that Render makes of a plain image sprite whose screen rectangle is R, with D
  // as its Image's (a cell at its own size, as the item's Draw makes it): false when it
  // draws nothing.
  bool BlitAt(const TRect& R, const TPictureCollectionItem::TCellDraw& D, TDirectDrawSurface::TDrawItem& Out) const {
    const TPictureCollectionItem::TCell* cell = D.At(CurrentPattern());
    if (!cell) return false;
    // DrawRect's top-left corner; the rest of it is not needed here.
    Out.X = Clamp32(R.Left + CentreOffset(Width, D.Width));
    Out.Y = Clamp32(R.Top + CentreOffset(Height, D.Height));
    Out.SrcRect = &cell->Rect;
    Out.Source = cell->Surface;
    Out.Transparent = D.Transparent;
    return true;
  }

 private:
  friend class TSprite;
  // The picture item the draw walk read last and what drawing its cells takes. It is read
  // again for another item, and forgotten wherever game code may have run.
  struct TWalkImage {
    const TPictureCollectionItem* Item = nullptr;
    TPictureCollectionItem::TCellDraw Draw;
  };
  // The draw walk's step for a plain image sprite without WrapAround at absolute position
  // AX, AY: ScreenRect, the test against the target and the count, without their calls;
  // true with the Draw Render would make onto E's surface, which the walk may make a
  // little later, before any game code runs.
  bool PlanInWalk(TSpriteEngine* E, double AX, double AY, TWalkImage& Last, TDirectDrawSurface::TDrawItem& Out) const;
  // DrawRect from a given screen rectangle.
  TRect DrawRectOf(const TRect& Screen) const;
  // How far DrawRect lies right of (or below) the screen rectangle: (Size - ImageSize) div 2.
  static std::int64_t CentreOffset(int Size, int ImageSize) { return (std::int64_t{Size} - ImageSize) / 2; }
};

// ---------------------------------------------------------------------------------------
// A picture cell stretched to the sprite's size, alpha-blended and rotated.
class TImageSpriteEx : public TImageSprite {
 public:
  explicit TImageSpriteEx(TSprite* AParent) : TImageSprite(AParent) { FDrawKind = TDrawKind::ImageEx; }

  // Render (through TImageSprite's): stretched, alpha-blended or rotated to the sprite's
  // own rectangle. ScreenRect: the whole target surface, always drawn, always through the
  // broad test.
  bool Overlaps(TSprite* Other) override;

  // Byte-angle steps, 256 a turn; only the low byte decides whether to rotate.
  int Angle = 0;
  // 255 and above: opaque.
  int Alpha = 255;

 private:
  friend class TImageSprite;
  void RenderExtended();
};

// ---------------------------------------------------------------------------------------
// A tiled map of picture cells, with solid cells for the collision test.
class TBackgroundSprite : public TSprite {
 public:
  // Collision off.
  explicit TBackgroundSprite(TSprite* AParent);
  ~TBackgroundSprite() override;

  void Render() override;
  TRect ScreenRect() override;
  // True when Other touches a solid cell.
  bool Overlaps(TSprite* Other) override;

  int MapWidth() const { return FMapWidth; }
  int MapHeight() const { return FMapHeight; }
  void SetMapWidth(int Value) { ResizeMap(Value, FMapHeight); }
  void SetMapHeight(int Value) { ResizeMap(FMapWidth, Value); }
  // Nothing when unchanged; a side of 0 or less empties the map; otherwise every cell
  // becomes pattern 0 and solid. ESpriteError beyond MaxMapCells.
  void ResizeMap(int W, int H);

  // -1 outside the map.
  int GetCell(int C, int R) const;
  void SetCell(int C, int R, int Value);
  // False outside the map.
  bool IsSolid(int C, int R) const;
  void SetSolid(int C, int R, bool Value);

  TPictureCollectionItem* Image = nullptr;  // not owned
  bool WrapAround = false;

 private:
  bool CellSize(int& CW, int& CH) const;
  std::vector<std::uint8_t> FSolidCells;
  std::vector<std::int32_t> FCellMap;
  int FMapWidth = 0;
  int FMapHeight = 0;
};

// ---------------------------------------------------------------------------------------
// The root of the tree.
class TSpriteEngine : public TSprite {
 public:
  friend class TImageSprite;
  explicit TSpriteEngine(TSprite* AParent);
  ~TSpriteEngine() override;

  // DrawnCount := 0, then the draw walk.
  void Draw();
  // Frees the dead sprites, the last killed first.
  void PurgeDead();
  // The target; its client rectangle becomes TargetRect and its size the engine's. nil
  // keeps the old TargetRect.
  void SetSurface(TDirectDrawSurface* Value);

  TDirectDrawSurface* Surface() const { return FSurface; }
  const TRect& TargetRect() const { return FTargetRect; }
  int SpriteCount() const { return FSpriteCount; }
  int DrawnCount() const { return FDrawnCount; }
  const std::vector<TSprite*>& DeadList() const { return FDeadList; }

  // The state of the collision scan under way.
  int HitCount() const { return FHitCount; }
  bool ScanDone() const { return FScanDone; }
  const TRect& ScanRect() const { return FScanRect; }
  TSprite* ScanSprite() const { return FScanSprite; }

 private:
  friend class TSprite;
  int FSpriteCount = 0;
  int FHitCount = 0;
  bool FScanDone = false;
  TRect FScanRect;
  TSprite* FScanSprite = nullptr;
  std::vector<TSprite*> FDeadList;
  int FDrawnCount = 0;
  TDirectDrawSurface* FSurface = nullptr;
  TRect FTargetRect;
  // The sprite being rendered by the draw walk, and its screen rectangle.
  TSprite* FRenderSprite = nullptr;
  TRect FRenderRect;
  // The sprite the draw walk stands on and its parent's absolute position: OwnRect adds
  // the sprite's own X and Y to it instead of walking up the tree.
  const TSprite* FWalkSprite = nullptr;
  double FWalkParentX = 0, FWalkParentY = 0;
};

inline TRect TSprite::OwnRect() const {
  const TSpriteEngine* e = FEngine;
  // The sums of AbsolutePosition, in its order, so the result is the same to the last bit.
  if (e && e->FWalkSprite == this) return RectAt(X + e->FWalkParentX, Y + e->FWalkParentY);
  return OwnRectFromTree();
}

inline bool TImageSprite::PlanInWalk(TSpriteEngine* E, double AX, double AY, TWalkImage& Last,
                                     TDirectDrawSurface::TDrawItem& Out) const {
  const TRect r = RectAt(AX, AY);
  if (!RectsOverlap(E->FTargetRect, r)) return false;
  ++E->FDrawnCount;
  TDirectDrawSurface* dest = E->Surface();
  if (!Image || !dest) return false;
  if (Image != Last.Item) [[unlikely]] {
    Last.Item = Image;
    Last.Draw = Image->CellDraw();
  }
  return BlitAt(r, Last.Draw, Out);
}

// ---------------------------------------------------------------------------------------
// The component: an engine pointed at a display control's back surface.
class TCustomDXSpriteEngine : public TComponent {
 public:
  explicit TCustomDXSpriteEngine(TComponent* AOwner);
  // Leaves the display control's listeners before the engine goes.
  ~TCustomDXSpriteEngine() override;
  std::string ClassName() const override { return "TCustomDXSpriteEngine"; }

  void MoveTree(int MoveCount) { FEngine->MoveTree(MoveCount); }
  // Only while DXDraw is set and initialised.
  void Draw();
  void PurgeDead() { FEngine->PurgeDead(); }

  TCustomDXDraw* DXDraw() const { return FDXDraw; }
  void SetDXDraw(TCustomDXDraw* Value);
  TSpriteEngine* Engine() const { return FEngine.get(); }

  // The listener: 0 drops the display, 2 takes its back surface, 4 drops the surface.
  void DisplayNotify(TCustomDXDraw* Sender, TDXDrawNotifyType NotifyType);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TCustomDXDraw* FDXDraw = nullptr;
  std::unique_ptr<TSpriteEngine> FEngine;
};

class TDXSpriteEngine : public TCustomDXSpriteEngine {
 public:
  using TCustomDXSpriteEngine::TCustomDXSpriteEngine;
  std::string ClassName() const override { return "TDXSpriteEngine"; }
};

}  // namespace framework
