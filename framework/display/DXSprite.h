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

// Trunc32 with the common case first: a value inside the 32-bit range converts straight
// (the conversion truncates toward zero); anything else saturates as Trunc32 does.
inline std::int32_t FastTrunc32(double V) {
  if (V > -2147483649.0 && V < 2147483648.0) return static_cast<std::int32_t>(V);
  return Trunc32(V);
}

// Bounds whose right and bottom saturate instead of overflowing.
inline TRect SatBounds(std::int64_t Left, std::int64_t Top, std::int64_t W, std::int64_t H) {
  return TRect{Clamp32(Left), Clamp32(Top), Clamp32(Left + W), Clamp32(Top + H)};
}

}  // namespace sprite_detail

// ---------------------------------------------------------------------------------------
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
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  // ESpriteError without any child; EListError for an index beyond the children.
  TSprite* GetChild(int Index) const;
  // The children in creation order (move and collision walks) and by Z (draw walk).
  const std::vector<TSprite*>& Children() const { return FChildren; }
  const std::vector<TSprite*>& DrawList() const { return FDrawList; }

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

  // Written directly by the game.
  double X = 0;
  double Y = 0;
  int Width = 0;
  int Height = 0;
  bool CollisionEnabled = true;
  bool MoveEnabled = true;
  bool Visible = true;

 protected:
  // Bounds(Trunc(AbsoluteX), Trunc(AbsoluteY), Width, Height), saturated.
  TRect OwnRect() const;
  // Frees every child, the last one first.
  void ClearChildren();

 private:
  friend class TSpriteEngine;
  void AddChild(TSprite* Child);
  void RemoveChild(TSprite* Child);
  void InsertByZ(TSprite* Child);
  void CollisionTestTree(TSprite* Asker);
  // The draw walk below a parent whose absolute position is ParentX, ParentY: positions are
  // summed on the way down instead of up from every sprite.
  void DrawWalk(double ParentX, double ParentY);

  TSpriteEngine* FEngine = nullptr;
  TSprite* FParent = nullptr;
  std::vector<TSprite*> FChildren;
  bool FDead = false;
  std::vector<TSprite*> FDrawList;
  int FZ = 0;
};

// ---------------------------------------------------------------------------------------
// A picture cell with frame animation.
class TImageSprite : public TSprite {
 public:
  explicit TImageSprite(TSprite* AParent) : TSprite(AParent) {}

  void Render() override;
  // Frame animation.
  void Advance(int MoveCount) override;
  // With WrapAround the sprite reappears on the far side once it has left the surface.
  TRect ScreenRect() override;
  // With ImageRectCheck against another image sprite: the cell rectangles.
  bool Overlaps(TSprite* Other) override;

  // FirstFrame + Trunc(FramePosition).
  int CurrentPattern() const;
  // ScreenRect with the cell centred in it (its size stays Width x Height). Without an
  // Image, ScreenRect itself.
  TRect DrawRect();

  int FrameCount = 0;
  bool FrameLooped = false;
  double FramePosition = 0;
  double FrameSpeed = 0;
  int FirstFrame = 0;
  TPictureCollectionItem* Image = nullptr;  // not owned
  bool ImageRectCheck = false;
  bool WrapAround = false;

 protected:
  // The cell rectangle as the picture item stores it; without an Image, the sprite's own
  // (0, 0, Width, Height).
  TRect CellRect() const;
  // DrawRect from a given screen rectangle.
  TRect DrawRectOf(const TRect& Screen) const;
  // How far DrawRect lies right of (or below) the screen rectangle: (Size - ImageSize) div 2.
  static std::int64_t CentreOffset(int Size, int ImageSize) {
    return Div<std::int64_t>(static_cast<std::int64_t>(Size) - ImageSize, 2);
  }
};

// ---------------------------------------------------------------------------------------
// A picture cell stretched to the sprite's size, alpha-blended and rotated.
class TImageSpriteEx : public TImageSprite {
 public:
  explicit TImageSpriteEx(TSprite* AParent) : TImageSprite(AParent) {}

  void Render() override;
  // The whole target surface: always drawn, always through the broad test.
  TRect ScreenRect() override;
  bool Overlaps(TSprite* Other) override;

  // Byte-angle steps, 256 a turn; only the low byte decides whether to rotate.
  int Angle = 0;
  // 255 and above: opaque.
  int Alpha = 255;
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
  // The sprite the draw walk stands on, its absolute position, and the X and Y it was
  // summed from: OwnRect takes it from here while they still hold.
  const TSprite* FWalkSprite = nullptr;
  double FWalkX = 0, FWalkY = 0, FWalkOwnX = 0, FWalkOwnY = 0;
};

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
