// Unit DXSprite: the tree, the engine and the engine component. The drawable kinds are in
// DXSprite_images.cpp.
#include "framework/display/DXSprite.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/DelphiMath.h"

namespace framework {

int WrapIndex(int A, int B) {
  if (B <= 0) return A;
  const int r = A % B;
  return r < 0 ? r + B : r;
}

double WrapFrame(int N, double P) {
  if (N <= 0 || !std::isfinite(P)) return 0;
  // The quotient's product with N is a 64-bit integer; beyond that range the position
  // cannot be reduced any more and saturates to the start.
  const std::int64_t q = Trunc(P / N);
  std::int64_t product = 0;
  if (__builtin_mul_overflow(q, static_cast<std::int64_t>(N), &product)) return 0;
  double r = P - static_cast<double>(product);
  if (r < 0) r += N;
  if (!(r >= 0 && r <= N)) return 0;
  return r;
}

namespace {

using sprite_detail::FastTrunc32;
using sprite_detail::SatBounds;

void EraseOne(std::vector<TSprite*>& List, TSprite* S) {
  auto it = std::find(List.begin(), List.end(), S);
  if (it != List.end()) List.erase(it);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TSprite

const std::vector<TSprite*>& TSprite::NoSprites() {
  static const std::vector<TSprite*> none;
  return none;
}

TSprite::TSprite(TSprite* AParent) : FParent(AParent) {
  if (FParent) {
    FParent->AddChild(this);
    auto* asEngine = dynamic_cast<TSpriteEngine*>(FParent);
    FEngine = asEngine ? asEngine : FParent->FEngine;
    if (FEngine) ++FEngine->FSpriteCount;
  }
}

TSprite::~TSprite() {
  ClearChildren();
  if (FParent) {
    if (FEngine) {
      --FEngine->FSpriteCount;
      // Only killed sprites are listed; the purge frees the last entry, so look from the back.
      if (FDead) {
        auto& dead = FEngine->FDeadList;
        auto it = std::find(dead.rbegin(), dead.rend(), this);
        if (it != dead.rend()) dead.erase(std::next(it).base());
      }
      if (FEngine->FScanSprite == this) FEngine->FScanSprite = nullptr;
      if (FEngine->FRenderSprite == this) FEngine->FRenderSprite = nullptr;
      if (FEngine->FWalkSprite == this) FEngine->FWalkSprite = nullptr;
    }
    FParent->RemoveChild(this);
  }
}

void TSprite::CollideWith(TSprite*, bool&) {}
void TSprite::Render() {}
void TSprite::Advance(int) {}
TRect TSprite::ScreenRect() { return OwnRect(); }

TRect TSprite::RectAtSaturated(double AX, double AY) const {
  return SatBounds(Trunc32(AX), Trunc32(AY), Width, Height);
}

TRect TSprite::OwnRectFromTree() const {
  double ax = 0, ay = 0;
  AbsolutePosition(ax, ay);
  return RectAt(ax, ay);
}
bool TSprite::Overlaps(TSprite*) { return true; }

void TSprite::ClearChildren() {
  // Each child leaves the list in its destructor.
  while (FLists) delete FLists->Children.back();
}

void TSprite::AddChild(TSprite* Child) {
  if (!FLists) FLists = std::make_unique<TChildLists>();
  FLists->Children.push_back(Child);
  InsertByZ(Child);
}

void TSprite::RemoveChild(TSprite* Child) {
  if (!FLists) return;
  EraseOne(FLists->Children, Child);
  EraseOne(FLists->DrawList, Child);
  // The lists go with the last child.
  if (FLists->Children.empty()) FLists.reset();
}

void TSprite::InsertByZ(TSprite* Child) {
  // The first sprite whose Z is at least the newcomer's: the newcomer goes beneath its
  // level. Z values are compared, not subtracted, so extreme values keep their order.
  const int z = Child->FZ;
  std::vector<TSprite*>& list = FLists->DrawList;
  // Siblings mostly share one Z: the ends answer without reading the sprites between.
  auto it = list.empty() || list.front()->FZ >= z ? list.begin()
            : list.back()->FZ < z                 ? list.end()
                                                  : std::lower_bound(list.begin(), list.end(), z,
                                                                     [](const TSprite* S, int Value) { return S->FZ < Value; });
  list.insert(it, Child);
}

void TSprite::SetZ(int Value) {
  if (FZ == Value) return;
  FZ = Value;
  if (FParent) {
    EraseOne(FParent->FLists->DrawList, this);
    FParent->InsertByZ(this);
  }
}

TSprite* TSprite::GetChild(int Index) const {
  if (!FLists) throw ESpriteError(Format(SListIndexError, Index));
  if (Index < 0 || Index >= ChildCount()) throw EListError(Format("List index out of bounds (%d)", Index));
  return FLists->Children[static_cast<std::size_t>(Index)];
}

void TSprite::Kill() {
  if (FEngine && !FDead) {
    FDead = true;
    FEngine->FDeadList.push_back(this);
  }
}

double TSprite::AbsoluteX() const { return FParent ? X + FParent->AbsoluteX() : X; }
double TSprite::AbsoluteY() const { return FParent ? Y + FParent->AbsoluteY() : Y; }

// Both in one walk up, added in the same order as AbsoluteX and AbsoluteY (own value plus
// the parent's sum), so the results are the same to the last bit.
void TSprite::AbsolutePosition(double& AX, double& AY) const {
  if (FParent) {
    FParent->AbsolutePosition(AX, AY);
    AX = X + AX;
    AY = Y + AY;
  } else {
    AX = X;
    AY = Y;
  }
}

namespace {

// The walks reach sprites in tree order, not in the order they lie in memory: ask early for
// the first Lines cache lines of one a few steps ahead.
inline void PrefetchSprite(const TSprite* S, int Lines) {
  const char* p = reinterpret_cast<const char*>(S);
  for (int l = 0; l < Lines; ++l) __builtin_prefetch(p + 64 * l);
}

}  // namespace

// The walks take the child count once: children added on the way are not visited. The
// lists are read again after every step that may run game code, so a child freed on the way
// cannot be read past the end. A child's children are walked from here, without a call for
// every childless sprite.
void TSprite::MoveTree(int MoveCount) {
  if (!MoveEnabled) return;
  Advance(MoveCount);
  if (FLists) MoveChildren(MoveCount);
}

void TSprite::MoveChildren(int MoveCount) {
  const std::size_t n = FLists->Children.size();
  for (std::size_t i = 0; i < n && FLists && i < FLists->Children.size(); ++i) {
    TSprite* c = FLists->Children[i];
    if (i + 6 < n && i + 6 < FLists->Children.size()) PrefetchSprite(FLists->Children[i + 6], 3);
    if (!c->MoveEnabled) continue;
    c->Advance(MoveCount);
    if (c->FLists) c->MoveChildren(MoveCount);
  }
}

void TSprite::DrawTree() {
  if (!Visible) return;
  double px = 0, py = 0;
  if (FParent) FParent->AbsolutePosition(px, py);
  // The sums of AbsolutePosition, in its order.
  const double ax = FParent ? X + px : X;
  const double ay = FParent ? Y + py : Y;
  if (FEngine) DrawSelf(FEngine, px, py);
  if (FLists) DrawChildren(ax, ay);
}

void TSprite::DrawSelf(TSpriteEngine* E, double PX, double PY) {
  E->FWalkSprite = this;
  E->FWalkParentX = PX;
  E->FWalkParentY = PY;
  const TRect r = ScreenRect();
  if (RectsOverlap(E->FTargetRect, r)) {
    // Render may use the rectangle just tested instead of asking for it again.
    E->FRenderSprite = this;
    E->FRenderRect = r;
    Render();
    E->FRenderSprite = nullptr;
    ++E->FDrawnCount;
  }
  E->FWalkSprite = nullptr;
}

// Also the children of a sprite outside the surface: they may not be. A child's position is
// summed before it renders, as its own walk would. An image sprite drawn inline runs no
// game code: only a sprite's own Render or a child's walk can change the list or an item.
// So the blits of a run of childless image sprites are planned first and made after, in
// order and before anything else: the sprites are read without a blit between them.
void TSprite::DrawChildren(double AX, double AY) {
  const std::size_t n = FLists->DrawList.size();
  TSprite* const* list = FLists->DrawList.data();
  std::size_t end = n;
  TImageSprite::TWalkImage last;
  // Room for the usual run whole: every blit between two reads of sprites costs more. The
  // run goes to the surface at once, which makes it without a call for every blit.
  constexpr std::size_t kPlanned = 64;
  TDirectDrawSurface::TDrawItem planned[kPlanned];
  TDirectDrawSurface* dest = nullptr;
  std::size_t count = 0;
  auto blit = [&] {
    if (count) dest->DrawRun(planned, count);
    count = 0;
  };
  for (std::size_t i = 0; i < end; ++i) {
    TSprite* c = list[i];
    if (i + 2 < end) PrefetchSprite(list[i + 2], 2);
    if (!c->Visible) continue;
    TSpriteEngine* e = c->FEngine;
    if (e && c->FDrawKind == TDrawKind::Image && !static_cast<TImageSprite*>(c)->WrapAround) {
      // The run holds blits onto one surface (every sprite's engine is the same in practice).
      if (count && e->Surface() != dest) blit();
      if (static_cast<TImageSprite*>(c)->PlanInWalk(e, c->X + AX, c->Y + AY, last, planned[count])) {
        dest = e->Surface();
        ++count;
      }
      if (!c->FLists) {
        if (count == kPlanned) blit();
        continue;
      }
      // Its own blit comes before its children.
      blit();
      c->DrawChildren(c->X + AX, c->Y + AY);
    } else {
      blit();
      const double cx = c->X + AX, cy = c->Y + AY;
      if (e) c->DrawSelf(e, AX, AY);
      if (c->FLists) c->DrawChildren(cx, cy);
    }
    last = {};
    if (!FLists) return;
    list = FLists->DrawList.data();
    end = std::min(n, FLists->DrawList.size());
  }
  blit();
}

int TSprite::CollisionScan() {
  if (!FEngine || FDead || !CollisionEnabled) return 0;
  TSpriteEngine* e = FEngine;
  e->FHitCount = 0;
  e->FScanDone = false;
  e->FScanRect = ScreenRect();
  e->FScanSprite = this;
  e->CollisionTestChildren(this);
  return e->FHitCount;
}

void TSprite::CollisionTestTree(TSprite* Asker) {
  if (!CollisionEnabled) return;
  TSpriteEngine* e = Asker->FEngine;
  if (this != Asker && RectsOverlap(ScreenRect(), e->FScanRect) && Asker->Overlaps(this) && Overlaps(Asker)) {
    ++e->FHitCount;
    Asker->CollideWith(this, e->FScanDone);
    if (!Asker->CollisionEnabled || Asker->FDead) e->FScanDone = true;
  }
  if (e->FScanDone) return;
  CollisionTestChildren(Asker);
}

void TSprite::CollisionTestChildren(TSprite* Asker) {
  if (!FLists) return;
  const TSpriteEngine* e = Asker->FEngine;
  const std::size_t n = FLists->Children.size();
  for (std::size_t i = 0; i < n && FLists && i < FLists->Children.size(); ++i) {
    FLists->Children[i]->CollisionTestTree(Asker);
    if (e->FScanDone) return;
  }
}

// ---------------------------------------------------------------------------------------
// TSpriteEngine

TSpriteEngine::TSpriteEngine(TSprite* AParent) : TSprite(AParent) {}

TSpriteEngine::~TSpriteEngine() {
  // The children unlist themselves from the dead list and the counts, which must still
  // exist then: free them here rather than in the base destructor.
  ClearChildren();
}

void TSpriteEngine::Draw() {
  FDrawnCount = 0;
  DrawTree();
}

void TSpriteEngine::PurgeDead() {
  // The destructor takes each sprite off the list (with its killed descendants).
  while (!FDeadList.empty()) delete FDeadList.back();
}

void TSpriteEngine::SetSurface(TDirectDrawSurface* Value) {
  FSurface = Value;
  if (FSurface) {
    FTargetRect = FSurface->ClientRect();
    Width = FSurface->Width();
    Height = FSurface->Height();
  }
}

// ---------------------------------------------------------------------------------------
// TCustomDXSpriteEngine

TCustomDXSpriteEngine::TCustomDXSpriteEngine(TComponent* AOwner)
    : TComponent(AOwner), FEngine(std::make_unique<TSpriteEngine>(nullptr)) {}

TCustomDXSpriteEngine::~TCustomDXSpriteEngine() {
  // A freed component must not stay among the display's listeners.
  SetDXDraw(nullptr);
}

void TCustomDXSpriteEngine::Draw() {
  if (FDXDraw && FDXDraw->Initialized()) FEngine->Draw();
}

void TCustomDXSpriteEngine::SetDXDraw(TCustomDXDraw* Value) {
  if (FDXDraw) FDXDraw->RemoveListener<&TCustomDXSpriteEngine::DisplayNotify>(this);
  FDXDraw = Value;
  if (FDXDraw) FDXDraw->AddListener<&TCustomDXSpriteEngine::DisplayNotify>(this);
}

void TCustomDXSpriteEngine::DisplayNotify(TCustomDXDraw* Sender, TDXDrawNotifyType NotifyType) {
  switch (NotifyType) {
    case dxntDestroying:
      SetDXDraw(nullptr);
      break;
    case dxntInitialize:
      FEngine->SetSurface(Sender->Surface());
      break;
    case dxntFinalize:
      FEngine->SetSurface(nullptr);
      break;
    default:
      break;
  }
}

void TCustomDXSpriteEngine::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent && AComponent == FDXDraw) SetDXDraw(nullptr);
}

}  // namespace framework
