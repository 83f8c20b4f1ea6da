// The sprite tree: Z order, the dead list, the walks, the collision scan and the engine
// component on a display control.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "PlatformFixture.h"
#include "framework/display/DXSprite.h"
#include "platform/core/DelphiMath.h"

using namespace framework;

namespace {

using Trace = std::vector<std::string>;

// A sprite that writes what happens to it into a trace.
class TProbe : public TSprite {
 public:
  TProbe(TSprite* AParent, std::string AName, Trace* ALog) : TSprite(AParent), Name(std::move(AName)), Log(ALog) {
    Width = 10;
    Height = 10;
  }
  void Render() override { Log->push_back("draw " + Name); }
  void Advance(int MoveCount) override {
    Log->push_back("move " + Name);
    if (OnAdvance) OnAdvance(MoveCount);
  }
  bool Overlaps(TSprite* Other) override {
    Log->push_back("test " + Name + ">" + NameOf(Other));
    return OnOverlaps ? OnOverlaps(Other) : true;
  }
  void CollideWith(TSprite* Other, bool& Done) override {
    Log->push_back("hit " + Name + ">" + NameOf(Other));
    if (OnCollide) OnCollide(Other, Done);
  }
  static std::string NameOf(TSprite* S) {
    auto* p = dynamic_cast<TProbe*>(S);
    return p ? p->Name : "?";
  }

  std::string Name;
  Trace* Log;
  std::function<void(int)> OnAdvance;
  std::function<bool(TSprite*)> OnOverlaps;
  std::function<void(TSprite*, bool&)> OnCollide;
};

// An engine on a 200 x 100 surface.
class SpriteTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    RegisterDDrawLibrary();
    DDrawResetDisplay();
    DD = std::make_unique<TDirectDraw>(nullptr);
    Screen = std::make_unique<TDirectDrawSurface>(DD.get());
    Screen->SetSize(200, 100);
    Engine = std::make_unique<TSpriteEngine>(nullptr);
    Engine->SetSurface(Screen.get());
  }
  void TearDown() override {
    Engine.reset();
    Screen.reset();
    DD.reset();
    PlatformFixture::TearDown();
  }
  TProbe* Probe(TSprite* Parent, const std::string& Name) { return new TProbe(Parent, Name, &Log); }
  Trace Drawn() {
    Log.clear();
    Engine->Draw();
    return Log;
  }

  std::unique_ptr<TDirectDraw> DD;
  std::unique_ptr<TDirectDrawSurface> Screen;
  std::unique_ptr<TSpriteEngine> Engine;
  Trace Log;
};

// --- Z order -------------------------------------------------------------------------------

TEST_F(SpriteTest, NewcomerGoesBeneathItsZLevelAndReZMovesBeneathToo) {
  TProbe* a = Probe(Engine.get(), "a");
  Probe(Engine.get(), "b");
  EXPECT_EQ(Drawn(), (Trace{"draw b", "draw a"}));  // the later one first, beneath
  TProbe* c = Probe(Engine.get(), "c");
  c->SetZ(5);
  TProbe* d = Probe(Engine.get(), "d");
  EXPECT_EQ(Drawn(), (Trace{"draw d", "draw b", "draw a", "draw c"}));
  a->SetZ(5);  // onto c's level: beneath c
  EXPECT_EQ(Drawn(), (Trace{"draw d", "draw b", "draw a", "draw c"}));
  c->SetZ(-1);
  EXPECT_EQ(Drawn(), (Trace{"draw c", "draw d", "draw b", "draw a"}));
  d->SetZ(0);  // unchanged: stays where it is
  EXPECT_EQ(Engine->DrawList().front(), c);
  // The move walk keeps creation order whatever the Z.
  Log.clear();
  Engine->MoveTree(1);
  EXPECT_EQ(Log, (Trace{"move a", "move b", "move c", "move d"}));
}

TEST_F(SpriteTest, ExtremeZValuesKeepTheirOrder) {
  // Ordering by the difference of two Z values overflows here and puts them the wrong way.
  TProbe* hi = Probe(Engine.get(), "hi");
  hi->SetZ(INT_MAX);
  TProbe* lo = Probe(Engine.get(), "lo");
  lo->SetZ(INT_MIN);
  TProbe* mid = Probe(Engine.get(), "mid");
  mid->SetZ(-2);
  EXPECT_EQ(Drawn(), (Trace{"draw lo", "draw mid", "draw hi"}));
}

TEST_F(SpriteTest, ChildListsAndTheirErrors) {
  TProbe* p = Probe(Engine.get(), "p");
  try {
    p->GetChild(0);
    FAIL();
  } catch (const ESpriteError& e) {
    EXPECT_STREQ(e.what(), "Index of the list exceeds the range. (0)");
  }
  TProbe* c = Probe(p, "c");
  EXPECT_EQ(p->ChildCount(), 1);
  EXPECT_EQ(p->GetChild(0), c);
  EXPECT_THROW(p->GetChild(1), EListError);
  EXPECT_THROW(p->GetChild(-1), EListError);
  delete c;  // the last child leaves: the lists go with it
  EXPECT_EQ(p->ChildCount(), 0);
  EXPECT_THROW(p->GetChild(3), ESpriteError);
}

TEST_F(SpriteTest, AbsolutePositionCountsEveryAncestorAndTheEngine) {
  Engine->X = 100;
  Engine->Y = -5;
  TProbe* p = Probe(Engine.get(), "p");
  p->X = 10.5;
  p->Y = 1;
  TProbe* c = Probe(p, "c");
  c->X = -0.75;
  c->Y = 2;
  EXPECT_DOUBLE_EQ(c->AbsoluteX(), 109.75);
  EXPECT_DOUBLE_EQ(c->AbsoluteY(), -2);
  EXPECT_EQ(c->Engine(), Engine.get());
  EXPECT_EQ(p->Engine(), Engine.get());
  EXPECT_EQ(Engine->Engine(), nullptr);
  // Trunc toward zero: 109.75 -> 109, -2.5 -> -2.
  c->Y = 1.5;
  EXPECT_EQ(c->ScreenRect(), Bounds(109, -2, 10, 10));
}

// --- Life cycle ----------------------------------------------------------------------------

TEST_F(SpriteTest, KillListsOnceAndPurgeFreesFromTheLastEntry) {
  std::vector<std::string> freed;
  struct TNoted : TProbe {
    using TProbe::TProbe;
    std::vector<std::string>* Freed = nullptr;
    ~TNoted() override { Freed->push_back(Name); }
  };
  auto make = [&](TSprite* parent, const char* name) {
    auto* s = new TNoted(parent, name, &Log);
    s->Freed = &freed;
    return s;
  };
  TNoted* a = make(Engine.get(), "a");
  TNoted* b = make(Engine.get(), "b");
  TNoted* b1 = make(b, "b1");
  TNoted* b2 = make(b, "b2");
  make(Engine.get(), "c");
  EXPECT_EQ(Engine->SpriteCount(), 5);

  a->Kill();
  a->Kill();  // twice: listed once
  b2->Kill();
  b->Kill();
  EXPECT_EQ(Engine->DeadList(), (std::vector<TSprite*>{a, b2, b}));
  EXPECT_TRUE(a->Dead());
  // Killed sprites stay in the tree until the purge: they still move and draw.
  Log.clear();
  Engine->MoveTree(1);
  EXPECT_EQ(Log.size(), 5u);

  Engine->PurgeDead();
  // b (the last entry) first, freeing its children last first and taking b2 off the list;
  // then a.
  EXPECT_EQ(freed, (std::vector<std::string>{"b", "b2", "b1", "a"}));
  EXPECT_TRUE(Engine->DeadList().empty());
  EXPECT_EQ(Engine->SpriteCount(), 1);
  EXPECT_EQ(Engine->ChildCount(), 1);
  Engine.reset();  // c notes itself while `freed` still exists
  EXPECT_EQ(freed.back(), "c");
  (void)b1;
}

TEST_F(SpriteTest, FreeingKilledSpritesDirectlyLeavesNoStaleEntry) {
  TProbe* p = Probe(Engine.get(), "p");
  TProbe* c = Probe(p, "c");
  TProbe* d = Probe(Engine.get(), "d");
  c->Kill();
  d->Kill();
  delete p;  // its killed child goes with it
  EXPECT_EQ(Engine->DeadList(), (std::vector<TSprite*>{d}));
  delete d;
  EXPECT_TRUE(Engine->DeadList().empty());
  EXPECT_EQ(Engine->SpriteCount(), 0);
  // The engine itself and a sprite without an engine cannot be killed.
  Engine->Kill();
  TProbe loose(nullptr, "loose", &Log);
  loose.Kill();
  EXPECT_FALSE(loose.Dead());
  EXPECT_TRUE(Engine->DeadList().empty());
}

TEST_F(SpriteTest, EngineGoesWithKilledSpritesStillListed) {
  TProbe* a = Probe(Engine.get(), "a");
  Probe(a, "a1")->Kill();
  a->Kill();
  Probe(Engine.get(), "b")->Kill();
  Engine.reset();  // under the sanitizer: no use after free
  SUCCEED();
}

// --- Walks ---------------------------------------------------------------------------------

TEST_F(SpriteTest, MoveAndVisibleFlagsStopTheirWholeSubtree) {
  TProbe* a = Probe(Engine.get(), "a");
  Probe(a, "a1");
  TProbe* b = Probe(Engine.get(), "b");
  TProbe* b1 = Probe(b, "b1");
  Probe(b1, "b11");
  Engine->MoveTree(3);
  EXPECT_EQ(Log, (Trace{"move a", "move a1", "move b", "move b1", "move b11"}));

  a->MoveEnabled = false;
  b1->Visible = false;
  Log.clear();
  Engine->MoveTree(3);
  EXPECT_EQ(Log, (Trace{"move b", "move b1", "move b11"}));
  EXPECT_EQ(Drawn(), (Trace{"draw b", "draw a", "draw a1"}));
  EXPECT_EQ(Engine->DrawnCount(), 3);
}

TEST_F(SpriteTest, CulledParentsStillDrawTheirChildren) {
  TProbe* far = Probe(Engine.get(), "far");
  far->X = -500;
  TProbe* back = Probe(far, "back");
  back->X = 510;  // on screen again
  TProbe* off = Probe(Engine.get(), "off");
  off->X = 200;  // touching the right edge only: outside (the test is strict)
  EXPECT_EQ(Drawn(), (Trace{"draw back"}));
  EXPECT_EQ(Engine->DrawnCount(), 1);
  (void)off;
}

TEST_F(SpriteTest, SpritesAddedDuringAWalkAreNotVisited) {
  TProbe* p = Probe(Engine.get(), "p");
  TProbe* c = Probe(p, "c");
  int made = 0;
  // Made while the walk is inside p's child list and the engine's: neither visits them.
  c->OnAdvance = [&](int) {
    ++made;
    Probe(p, "new" + std::to_string(made));
    Probe(Engine.get(), "top" + std::to_string(made));
  };
  Engine->MoveTree(1);
  EXPECT_EQ(Log, (Trace{"move p", "move c"}));
  Log.clear();
  Engine->MoveTree(1);
  EXPECT_EQ(Log, (Trace{"move p", "move c", "move new1", "move top1"}));
  EXPECT_EQ(Engine->ChildCount(), 3);
  // Drawing is walked the same way: a sprite made while drawing, on top, waits a frame.
  struct TMaker : TProbe {
    using TProbe::TProbe;
    std::function<void()> OnRender;
    void Render() override {
      TProbe::Render();
      OnRender();
    }
  };
  auto* m = new TMaker(Engine.get(), "m", &Log);
  m->SetZ(-1);  // newcomers enter above it, not at its place
  int drawn = 0;
  m->OnRender = [&] {
    ++drawn;
    Probe(Engine.get(), "drawn" + std::to_string(drawn))->SetZ(100 + drawn);
  };
  const Trace first = Drawn();
  EXPECT_EQ(std::count(first.begin(), first.end(), "draw drawn1"), 0);
  const Trace second = Drawn();
  EXPECT_EQ(std::count(second.begin(), second.end(), "draw drawn1"), 1);
  EXPECT_EQ(std::count(second.begin(), second.end(), "draw drawn2"), 0);
}

// --- Collision scan ------------------------------------------------------------------------

TEST_F(SpriteTest, ScanCallsBothTestsThenTheResponseInTreeOrder) {
  TProbe* s = Probe(Engine.get(), "s");
  TProbe* s1 = Probe(s, "s1");  // the asker's own children are tested too
  TProbe* t = Probe(Engine.get(), "t");
  Probe(t, "t1");
  TProbe* far = Probe(Engine.get(), "far");
  far->X = 50;  // no broad overlap: no narrow tests
  t->OnOverlaps = [](TSprite*) { return false; };
  EXPECT_EQ(s->CollisionScan(), 2);
  EXPECT_EQ(Log, (Trace{"test s>s1", "test s1>s", "hit s>s1", "test s>t", "test t>s", "test s>t1", "test t1>s",
                        "hit s>t1"}));
  EXPECT_EQ(Engine->HitCount(), 2);
  EXPECT_EQ(Engine->ScanSprite(), s);
  EXPECT_EQ(Engine->ScanRect(), Bounds(0, 0, 10, 10));
  (void)s1;
}

TEST_F(SpriteTest, ScanEndsOnDoneDeathOrDisabledAsker) {
  struct Case {
    const char* Name;
    std::function<void(TSprite* Asker, bool& Done)> Response;
  };
  const Case cases[] = {
      {"done", [](TSprite*, bool& Done) { Done = true; }},
      {"killed", [](TSprite* S, bool&) { S->Kill(); }},
      {"disabled", [](TSprite* S, bool&) { S->CollisionEnabled = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Engine = std::make_unique<TSpriteEngine>(nullptr);
    Engine->SetSurface(Screen.get());
    TProbe* s = Probe(Engine.get(), "s");
    Probe(Engine.get(), "a");
    Probe(Engine.get(), "b");
    TProbe* a = dynamic_cast<TProbe*>(Engine->GetChild(1));
    Probe(a, "a1");
    s->OnCollide = [&](TSprite*, bool& Done) { c.Response(s, Done); };
    Log.clear();
    EXPECT_EQ(s->CollisionScan(), 1);
    EXPECT_EQ(Log, (Trace{"test s>a", "test a>s", "hit s>a"}));
    EXPECT_TRUE(Engine->ScanDone());
    // A dead or disabled asker answers 0 without a scan.
    Log.clear();
    if (s->Dead() || !s->CollisionEnabled) {
      EXPECT_EQ(s->CollisionScan(), 0);
      EXPECT_TRUE(Log.empty());
    }
  }
}

TEST_F(SpriteTest, DisabledSpriteHidesItsSubtreeFromScans) {
  TProbe* s = Probe(Engine.get(), "s");
  TProbe* wall = Probe(Engine.get(), "wall");
  TProbe* inner = Probe(wall, "inner");
  Probe(inner, "deep");
  wall->CollisionEnabled = false;
  EXPECT_EQ(s->CollisionScan(), 0);
  EXPECT_TRUE(Log.empty());
  wall->CollisionEnabled = true;
  inner->CollisionEnabled = false;
  EXPECT_EQ(s->CollisionScan(), 1);
  EXPECT_EQ(Log, (Trace{"test s>wall", "test wall>s", "hit s>wall"}));
  // Without an engine there is nothing to scan.
  TProbe loose(nullptr, "loose", &Log);
  EXPECT_EQ(loose.CollisionScan(), 0);
}

TEST_F(SpriteTest, SpriteAddedDuringTheScanIsNotVisited) {
  TProbe* s = Probe(Engine.get(), "s");
  Probe(Engine.get(), "a");
  s->OnCollide = [&](TSprite*, bool&) {
    Probe(Engine.get(), "late");
    Probe(s, "mine");  // the asker's children were walked already
  };
  EXPECT_EQ(s->CollisionScan(), 1);
  EXPECT_EQ(Log, (Trace{"test s>a", "test a>s", "hit s>a"}));
  // The next scan sees the first ones (mine, a, late) but not those it makes itself.
  Log.clear();
  EXPECT_EQ(s->CollisionScan(), 3);
  EXPECT_EQ(Engine->ChildCount(), 6);
}

// --- The engine component on a display -----------------------------------------------------

class SpriteEngineComponentTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    DX = testing_support::MakeTestDisplay(Form, 320, 240);
  }
  void TearDown() override {
    delete Form;
    PlatformFixture::TearDown();
    DDrawResetDisplay();
  }
  TForm* Form = nullptr;
  TDXDraw* DX = nullptr;
};

TEST_F(SpriteEngineComponentTest, FollowsTheDisplaysBackSurface) {
  auto* se = new TDXSpriteEngine(Form);
  se->SetDXDraw(DX);
  EXPECT_EQ(DX->ListenerCount(), 1);
  EXPECT_EQ(se->Engine()->Surface(), nullptr);
  Trace log;
  auto* p = new TProbe(se->Engine(), "p", &log);
  se->Draw();  // display down: nothing
  EXPECT_TRUE(log.empty());

  Form->Show();
  ASSERT_TRUE(DX->Initialized());
  EXPECT_EQ(se->Engine()->Surface(), DX->Surface());
  EXPECT_EQ(se->Engine()->TargetRect(), (TRect{0, 0, 320, 240}));
  EXPECT_EQ(se->Engine()->Width, 320);
  se->MoveTree(2);
  se->Draw();
  EXPECT_EQ(log, (Trace{"move p", "draw p"}));
  p->Kill();
  se->PurgeDead();
  EXPECT_EQ(se->Engine()->SpriteCount(), 0);

  DX->Finalize();
  EXPECT_EQ(se->Engine()->Surface(), nullptr);
  // Kept: the old target rectangle stays until the next surface.
  EXPECT_EQ(se->Engine()->TargetRect(), (TRect{0, 0, 320, 240}));
  // A component added to a running display takes its surface at once.
  DX->Initialize();
  auto* late = new TDXSpriteEngine(Form);
  late->SetDXDraw(DX);
  EXPECT_EQ(late->Engine()->Surface(), DX->Surface());
}

TEST_F(SpriteEngineComponentTest, BlitModeResizeKeepsTheStaleTargetRect) {
  auto* se = new TDXSpriteEngine(Form);
  se->SetDXDraw(DX);
  Form->Show();
  ASSERT_TRUE(DX->Initialized());
  ASSERT_FALSE(DX->NowOptions().Contains(doFlip));
  TDirectDrawSurface* before = DX->Surface();
  DX->ResizeSurface(160, 120);
  EXPECT_EQ(DX->Surface(), before);
  EXPECT_EQ(DX->Surface()->Width(), 160);
  EXPECT_EQ(se->Engine()->TargetRect(), (TRect{0, 0, 320, 240}));
}

TEST_F(SpriteEngineComponentTest, FreedComponentLeavesTheListeners) {
  auto* se = new TDXSpriteEngine(Form);
  se->SetDXDraw(DX);
  Form->Show();
  EXPECT_EQ(DX->ListenerCount(), 1);
  delete se;
  EXPECT_EQ(DX->ListenerCount(), 0);
  // Later codes reach no freed listener (the sanitizer would see it).
  DX->Finalize();
  DX->Initialize();
}

TEST_F(SpriteEngineComponentTest, DisplayFreedFirstUnbindsTheComponent) {
  auto* se = new TDXSpriteEngine(Form);
  se->SetDXDraw(DX);
  Form->Show();
  delete DX;
  DX = nullptr;
  EXPECT_EQ(se->DXDraw(), nullptr);
  EXPECT_EQ(se->Engine()->Surface(), nullptr);
  se->Draw();  // no display: nothing
}

}  // namespace

// === The drawable kinds =====================================================================

namespace {

struct TRgb {
  BYTE R, G, B;
};

// A 24-bit picture whose pixel (x, y) is Paint(x, y).
template <class Paint>
void SetPicture(TPictureCollectionItem* Item, int W, int H, Paint P) {
  TDIB dib;
  dib.SetSize(W, H, 24);
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = dib.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const TRgb c = P(x, y);
      row[3 * x] = c.B;
      row[3 * x + 1] = c.G;
      row[3 * x + 2] = c.R;
    }
  }
  Item->Picture()->SetGraphic(&dib);
}

constexpr TRgb kCellColours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// A display of 200 x 100 with an image list and an engine component on it. "cells" is a
// strip of four 8 x 8 cells in red, green, blue and yellow; "halves" one 8 x 8 cell red on
// the left and blue on the right.
class ImageSpriteTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    DX = testing_support::MakeTestDisplay(Form, 200, 100);
    Images = new TDXImageList(Form);
    Images->SetDXDraw(DX);
    Cells = Add("cells", 32, 8, 8, 8, [](int x, int) { return kCellColours[x / 8]; });
    Halves = Add("halves", 8, 8, 0, 0, [](int x, int) { return x < 4 ? kCellColours[0] : kCellColours[2]; });
    SpriteEngine = new TDXSpriteEngine(Form);
    SpriteEngine->SetDXDraw(DX);
    Form->Show();
    ASSERT_TRUE(DX->Initialized());
    Engine = SpriteEngine->Engine();
    Screen = DX->Surface();
    ASSERT_EQ(Engine->TargetRect(), (TRect{0, 0, 200, 100}));
    Clear();
  }
  void TearDown() override {
    delete Form;
    PlatformFixture::TearDown();
    DDrawResetDisplay();
  }
  template <class Paint>
  TPictureCollectionItem* Add(const char* Name, int W, int H, int PW, int PH, Paint P) {
    auto* item = static_cast<TPictureCollectionItem*>(Images->Items()->Add());
    item->SetName(Name);
    item->SetPatternWidth(PW);
    item->SetPatternHeight(PH);
    SetPicture(item, W, H, P);
    return item;
  }
  DWORD Colour(TRgb C) { return Screen->ColorMatch(TColor(RGB(C.R, C.G, C.B))); }
  DWORD Cell(int K) { return Colour(kCellColours[K]); }
  DWORD Fill() { return Colour({40, 40, 40}); }
  void Clear() { Screen->Fill(Fill()); }
  DWORD At(int X, int Y) { return Screen->Pixels(X, Y); }
  // Every pixel of the surface, read under one lock.
  std::vector<DWORD> Snapshot() {
    std::vector<DWORD> px;
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    if (!Screen->Lock(nullptr, d)) return px;
    const int bytes = Screen->BitCount() / 8;
    for (int y = 0; y < Screen->Height(); ++y) {
      const auto* row = static_cast<const std::uint8_t*>(d.lpSurface) + static_cast<std::ptrdiff_t>(y) * d.lPitch;
      for (int x = 0; x < Screen->Width(); ++x) {
        DWORD v = 0;
        std::memcpy(&v, row + x * bytes, static_cast<std::size_t>(bytes));
        px.push_back(v);
      }
    }
    Screen->Unlock();
    return px;
  }

  TForm* Form = nullptr;
  TDXDraw* DX = nullptr;
  TDXImageList* Images = nullptr;
  TDXSpriteEngine* SpriteEngine = nullptr;
  TSpriteEngine* Engine = nullptr;
  TDirectDrawSurface* Screen = nullptr;
  TPictureCollectionItem* Cells = nullptr;
  TPictureCollectionItem* Halves = nullptr;
};

}  // namespace

TEST(SpriteArithmetic, WrapIndexAndWrapFrame) {
  struct IndexCase {
    int A, B, Result;
  };
  const IndexCase indexCases[] = {
      {5, 3, 2}, {-1, 3, 2}, {-3, 3, 0}, {0, 7, 0},
      // A modulus of 0 or less leaves the value alone (no trap, no overflow).
      {7, 0, 7}, {7, -2, 7}, {INT_MIN, -1, INT_MIN}, {INT_MIN, 0, INT_MIN},
  };
  for (const IndexCase& c : indexCases) EXPECT_EQ(WrapIndex(c.A, c.B), c.Result) << c.A << " " << c.B;

  struct FrameCase {
    int N;
    double P, Result;
  };
  const FrameCase frameCases[] = {
      {4, 5.5, 1.5}, {4, -0.5, 3.5}, {4, 4.0, 0.0}, {4, -8.0, 0.0}, {3, 2.25, 2.25},
      // Beyond the reach of the 64-bit product, or not a number: the start.
      {4, 3e19, 0.0}, {4, -3e19, 0.0}, {4, 1e300, 0.0}, {4, std::nan(""), 0.0}, {4, INFINITY, 0.0},
      {0, 5.0, 0.0}, {-4, 5.0, 0.0},
  };
  for (const FrameCase& c : frameCases) EXPECT_DOUBLE_EQ(WrapFrame(c.N, c.P), c.Result) << c.N << " " << c.P;
}

TEST(SpriteArithmetic, AnimationTable) {
  struct Case {
    const char* Name;
    bool Looped;
    int Count;
    double Position, Speed;
    int Steps, MoveCount;
    double EndPosition, EndSpeed;
  };
  const Case cases[] = {
      {"stops on the last frame", false, 4, 0, 1, 5, 1, 3, 0},
      {"not yet at the end", false, 4, 0, 0.75, 2, 2, 3, 0.75},
      {"looped wraps", true, 4, 0, 5.5, 1, 1, 1.5, 5.5},
      {"looped by move count", true, 4, 1, 0.5, 3, 4, 3, 0.5},
      {"looped, no frames", true, 0, 2, 2, 1, 1, 0, 2},
      {"not looped, no frames", false, 0, 0, 1, 1, 1, 0, 0},
      {"looped backwards", true, 4, 1, -1.5, 1, 1, 3.5, -1.5},
      {"not looped backwards stops at 0", false, 4, 1, -2, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TImageSprite s(nullptr);
    s.FrameLooped = c.Looped;
    s.FrameCount = c.Count;
    s.FramePosition = c.Position;
    s.FrameSpeed = c.Speed;
    for (int i = 0; i < c.Steps; ++i) s.Advance(c.MoveCount);
    EXPECT_DOUBLE_EQ(s.FramePosition, c.EndPosition);
    EXPECT_DOUBLE_EQ(s.FrameSpeed, c.EndSpeed);
  }
  TImageSprite s(nullptr);
  s.FirstFrame = 2;
  s.FramePosition = 1.9;
  EXPECT_EQ(s.CurrentPattern(), 3);
  s.FramePosition = -0.5;  // toward zero
  EXPECT_EQ(s.CurrentPattern(), 2);
  s.FirstFrame = INT_MAX;
  s.FramePosition = 5;
  EXPECT_EQ(s.CurrentPattern(), INT_MAX);
}

TEST_F(SpriteTest, WrapAroundScreenRectangles) {
  // Target 200 x 100, sprite 20 x 10: positions wrap over 220 and 110 and come back on
  // the other side once wholly off.
  struct Case {
    double X, Y;
    TRect Result;
  };
  const Case cases[] = {
      {0, 0, Bounds(0, 0, 20, 10)},        {190, 95, Bounds(190, 95, 20, 10)},
      {200, 100, Bounds(200, 100, 20, 10)},  // touching the far edges: not yet back
      {205, 101, Bounds(-15, -9, 20, 10)},  {-15, -9, Bounds(-15, -9, 20, 10)},
      {-20, -10, Bounds(200, 100, 20, 10)}, {430, 215, Bounds(-10, -5, 20, 10)},
      {-500, -250, Bounds(160, 80, 20, 10)}, {199.9, -0.5, Bounds(199, 0, 20, 10)},
  };
  auto* s = new TImageSprite(Engine.get());
  s->Width = 20;
  s->Height = 10;
  for (const Case& c : cases) {
    s->X = c.X;
    s->Y = c.Y;
    s->WrapAround = false;
    EXPECT_EQ(s->ScreenRect(), Bounds(Trunc32(c.X), Trunc32(c.Y), 20, 10));
    s->WrapAround = true;
    EXPECT_EQ(s->ScreenRect(), c.Result) << c.X << " " << c.Y;
  }
  // Far beyond the integer range: saturated, no overflow.
  s->X = 1e20;
  s->WrapAround = false;
  EXPECT_EQ(s->ScreenRect().Left, INT_MAX);
  s->WrapAround = true;
  const TRect r = s->ScreenRect();
  EXPECT_EQ(r.Right - r.Left, 20);
}

TEST_F(SpriteTest, SpritesWithoutAnImageDrawNothingAndUseTheirOwnRectangle) {
  auto* a = new TImageSprite(Engine.get());
  a->Width = 10;
  a->Height = 10;
  a->ImageRectCheck = true;
  auto* b = new TImageSprite(Engine.get());
  b->Width = 10;
  b->Height = 10;
  b->X = 5;
  b->Y = 5;
  auto* ex = new TImageSpriteEx(Engine.get());
  ex->Width = 10;
  ex->Height = 10;
  ex->Angle = 3;
  ex->Alpha = 100;
  Engine->Draw();  // nothing to draw with, nothing crashes
  EXPECT_EQ(Engine->DrawnCount(), 3);
  EXPECT_EQ(a->DrawRect(), a->ScreenRect());
  EXPECT_TRUE(a->Overlaps(b));
  b->X = 10;
  EXPECT_FALSE(a->Overlaps(b));
  EXPECT_EQ(a->CollisionScan(), 1);  // only ex, whose rectangle is the whole surface
}

TEST_F(ImageSpriteTest, DrawsItsCellCentredInItsBox) {
  auto* s = new TImageSprite(Engine);
  s->Image = Cells;
  s->FirstFrame = 1;
  s->FramePosition = 1.5;  // cell 2: blue
  s->Width = 20;
  s->Height = 5;
  s->X = 10;
  s->Y = 30;
  // (20 - 8) div 2 = 6 across; (5 - 8) div 2 = -1 down (toward zero, not -2).
  EXPECT_EQ(s->DrawRect(), Bounds(16, 29, 20, 5));
  SpriteEngine->Draw();
  EXPECT_EQ(At(16, 29), Cell(2));
  EXPECT_EQ(At(23, 36), Cell(2));
  EXPECT_EQ(At(15, 29), Fill());
  EXPECT_EQ(At(24, 29), Fill());
  EXPECT_EQ(At(16, 28), Fill());
  EXPECT_EQ(At(16, 37), Fill());
}

// The draw walk draws plain image sprites inline; every sprite must come out as its own
// ScreenRect and Render make it, in draw order: the same pixels and the same count.
TEST_F(ImageSpriteTest, InlineDrawWalkMatchesTheSpritesOwnRectangleAndRender) {
  // A picture of another class than TDIB, without a pattern size: its size comes through
  // the picture's virtual calls.
  auto* bitmapItem = static_cast<TPictureCollectionItem*>(Images->Items()->Add());
  {
    TBitmap bitmap;
    bitmap.SetSize(6, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) bitmap.SetPixelRGB(x, y, x < 3 ? 0x00FF00u : 0xFFFF00u);
    bitmapItem->Picture()->SetGraphic(&bitmap);
    bitmapItem->Restore();
  }
  ASSERT_EQ(bitmapItem->PatternCount(), 1);
  struct Case {
    TPictureCollectionItem* Image;
    double X, Y;
    int W, H;
    int FirstFrame;
    double FramePosition;
    bool Visible, Wrap;
  };
  const Case cases[] = {
      {Cells, 10.7, 5.2, 20, 5, 1, 1.5, true, false},  // centred, cell 2
      {Cells, -3.9, -2.5, 8, 8, 0, 0, true, false},    // partly off the top-left corner
      {Cells, 195, 97, 3, 9, 3, 0.99, true, false},    // partly off the far corner
      {Cells, 200, 40, 8, 8, 0, 0, true, false},       // touching the right edge: not drawn
      {Cells, 40, -8, 8, 8, 0, 0, true, false},        // touching the top edge: not drawn
      {Cells, 1e20, 10, 8, 8, 0, 0, true, false},      // saturated position
      {Cells, 20, 20, INT_MAX, INT_MAX, 0, 0, true, false},  // saturated size and centring
      {Cells, 60, 20, 8, 8, INT_MAX, 5, true, false},  // pattern beyond the cells
      {Cells, 70, 20, 8, 8, 0, -3, true, false},       // pattern before the cells
      {Cells, 80, 20, 8, 8, 0, 2, false, false},       // invisible
      {Cells, 215, 50, 8, 8, 1, 0, true, true},        // wrapped back onto the surface
      {Halves, 90.5, 60, 12, 3, 0, 0, true, false},    // a whole-picture cell
      {bitmapItem, 120, 70, 10, 10, 0, 0, true, false},
      {nullptr, 130, 70, 10, 10, 0, 0, true, false},   // no picture: counted, nothing drawn
  };
  // Under a parent at a fractional position, so the sums are those of the walk.
  auto* group = new TSprite(Engine);
  group->X = 0.25;
  group->Y = -0.75;
  std::vector<TImageSprite*> sprites;
  for (const Case& c : cases) {
    auto* s = new TImageSprite(group);
    s->Image = c.Image;
    s->X = c.X;
    s->Y = c.Y;
    s->Width = c.W;
    s->Height = c.H;
    s->FirstFrame = c.FirstFrame;
    s->FramePosition = c.FramePosition;
    s->Visible = c.Visible;
    s->WrapAround = c.Wrap;
    sprites.push_back(s);
  }
  auto* ex = new TImageSpriteEx(group);  // drawn through its own forms
  ex->Image = Cells;
  ex->X = 150;
  ex->Y = 10;
  ex->Width = 16;
  ex->Height = 12;

  SpriteEngine->Draw();
  const std::vector<DWORD> walked = Snapshot();
  const int drawn = Engine->DrawnCount();

  Clear();
  int expected = 0;
  for (TSprite* s : group->DrawList()) {
    if (!s->Visible || !RectsOverlap(Engine->TargetRect(), s->ScreenRect())) continue;
    s->Render();
    ++expected;
  }
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(drawn, 11);  // all but the two touching edges, the far one and the invisible one
  EXPECT_TRUE(Snapshot() == walked);
  EXPECT_NE(walked, std::vector<DWORD>(walked.size(), Fill()));
}

// A run of childless image sprites far longer than the walk plans at once, piled on each
// other with mixed Z: the pile must come out in draw order, every sprite counted once.
TEST_F(ImageSpriteTest, LongRunOfOverlappingSpritesKeepsDrawOrder) {
  auto* group = new TSprite(Engine);
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    auto* s = new TImageSprite(group);
    s->Image = Cells;
    s->Width = 8;
    s->Height = 8;
    s->X = (i * 7) % 24;  // each spot is covered again and again
    s->Y = (i * 5) % 16;
    s->FirstFrame = i % 4;
    s->SetZ((i * 37) % 11);
  }
  SpriteEngine->Draw();
  const std::vector<DWORD> walked = Snapshot();
  EXPECT_EQ(Engine->DrawnCount(), kCount);

  Clear();
  for (TSprite* s : group->DrawList()) s->Render();
  EXPECT_TRUE(Snapshot() == walked);
}

// The draw walk reads a picture item once for a run of its sprites; a sprite's own Render
// in between is game code and may cut the item anew, after which the next sprite of the
// item must be drawn from the new cells and size.
TEST_F(ImageSpriteTest, DrawWalkReadsAPictureItemAgainAfterASpritesOwnRender) {
  struct TRecutter : TSprite {
    using TSprite::TSprite;
    TPictureCollectionItem* Item = nullptr;
    void Render() override {
      Item->SetPatternWidth(16);
      Item->Restore();
    }
  };
  auto image = [&](double X, int W, int Frame) {
    auto* s = new TImageSprite(Engine);
    s->Image = Cells;
    s->X = X;
    s->Y = 10;
    s->Width = W;
    s->Height = 8;
    s->FirstFrame = Frame;
  };
  // A newcomer goes beneath its Z level: the last one made is drawn first.
  image(40, 16, 1);
  auto* recut = new TRecutter(Engine);
  recut->Item = Cells;
  recut->Width = 1;
  recut->Height = 1;
  image(10, 8, 0);

  SpriteEngine->Draw();
  EXPECT_EQ(Engine->DrawnCount(), 3);
  EXPECT_EQ(At(10, 12), Cell(0));
  EXPECT_EQ(At(17, 12), Cell(0));
  // Cell 1 of the 16-wide cut fills the sprite's box: the third colour, then the fourth.
  EXPECT_EQ(At(40, 12), Cell(2));
  EXPECT_EQ(At(55, 12), Cell(3));
}

TEST_F(ImageSpriteTest, CellRectangleTestUsesTheCellsPlaceOnItsSurface) {
  // Kept as designed: the asker's cell rectangle is not moved to the origin, so cell 3 of
  // the strip (24..32 on its surface) misses a partner drawn at the same place, and hits
  // one drawn 24 pixels to the right.
  auto make = [&](int Pattern, double X) {
    auto* s = new TImageSprite(Engine);
    s->Image = Cells;
    s->FirstFrame = Pattern;
    s->Width = 8;
    s->Height = 8;
    s->X = X;
    s->ImageRectCheck = true;
    return s;
  };
  TImageSprite* third = make(3, 0);
  TImageSprite* first = make(0, 0);
  EXPECT_FALSE(third->Overlaps(first));
  EXPECT_TRUE(first->Overlaps(third));
  first->X = 24;
  EXPECT_TRUE(third->Overlaps(first));
  // Without ImageRectCheck, or against a plain sprite: always true.
  third->ImageRectCheck = false;
  first->X = 0;
  EXPECT_TRUE(third->Overlaps(first));
  TSprite plain(Engine);
  third->ImageRectCheck = true;
  EXPECT_TRUE(third->Overlaps(&plain));
}

TEST_F(ImageSpriteTest, ExtendedSpriteStretchesBlendsAndRotates) {
  auto* s = new TImageSpriteEx(Engine);
  s->Image = Halves;
  s->Width = 16;
  s->Height = 16;
  s->X = 40;
  s->Y = 20;
  // Always drawn, whatever its position: its screen rectangle is the whole surface.
  EXPECT_EQ(s->ScreenRect(), Engine->TargetRect());
  SpriteEngine->Draw();
  EXPECT_EQ(At(40, 20), Cell(0));  // stretched to 16 x 16: the left half is 8 wide
  EXPECT_EQ(At(47, 35), Cell(0));
  EXPECT_EQ(At(48, 20), Cell(2));
  EXPECT_EQ(At(55, 35), Cell(2));
  EXPECT_EQ(At(56, 20), Fill());

  Clear();
  s->Alpha = 128;
  SpriteEngine->Draw();
  EXPECT_NE(At(44, 28), Cell(0));
  EXPECT_NE(At(44, 28), Fill());

  // Only the low byte of the angle turns the picture.
  auto frame = [&](int Angle, int Alpha) {
    Clear();
    s->Angle = Angle;
    s->Alpha = Alpha;
    SpriteEngine->Draw();
    std::vector<DWORD> px;
    for (int y = 10; y < 46; ++y)
      for (int x = 30; x < 66; ++x) px.push_back(At(x, y));
    return px;
  };
  const auto flat = frame(0, 255);
  EXPECT_EQ(frame(256, 255), flat);
  const auto turned = frame(64, 255);
  EXPECT_NE(turned, flat);
  EXPECT_EQ(frame(64 + 256, 255), turned);
  const auto turnedHalf = frame(64, 100);
  EXPECT_NE(turnedHalf, turned);
  EXPECT_NE(turnedHalf, frame(0, 255));

  // The narrow test: own rectangles, or a plain partner's screen rectangle.
  s->Angle = 0;
  auto* other = new TImageSpriteEx(Engine);
  other->Width = 4;
  other->Height = 4;
  other->X = 56;
  other->Y = 20;
  EXPECT_FALSE(s->Overlaps(other));
  other->X = 55;
  EXPECT_TRUE(s->Overlaps(other));
  TSprite plain(Engine);
  plain.Width = 2;
  plain.Height = 2;
  plain.X = 30;
  EXPECT_FALSE(s->Overlaps(&plain));
  plain.X = 39;
  plain.Y = 19;
  EXPECT_TRUE(s->Overlaps(&plain));
}

TEST_F(ImageSpriteTest, MapWithNegativePositionDrawsColumnZeroThere) {
  auto* map = new TBackgroundSprite(Engine);
  EXPECT_FALSE(map->CollisionEnabled);
  map->Image = Cells;
  map->ResizeMap(3, 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) map->SetCell(c, r, (c + r) % 4);
  map->SetCell(2, 1, -1);  // empty
  map->X = -4;
  map->Y = -4;
  EXPECT_EQ(map->ScreenRect(), Bounds(-4, -4, 24, 16));
  SpriteEngine->Draw();
  EXPECT_EQ(At(0, 0), Cell(0));  // map column 0 at -4..3
  EXPECT_EQ(At(3, 3), Cell(0));
  EXPECT_EQ(At(4, 0), Cell(1));
  EXPECT_EQ(At(12, 0), Cell(2));
  EXPECT_EQ(At(12, 4), Fill());  // the empty cell
  EXPECT_EQ(At(4, 4), Cell(2));
  EXPECT_EQ(At(20, 0), Fill());  // past the map
  EXPECT_EQ(At(0, 12), Fill());

  // More than a cell to the left: column 1 starts at -4.
  Clear();
  map->X = -12;
  map->Y = 0;
  SpriteEngine->Draw();
  EXPECT_EQ(At(0, 0), Cell(1));
  EXPECT_EQ(At(4, 0), Cell(2));
  EXPECT_EQ(At(12, 0), Fill());

  // Positive: column 0 at the position.
  Clear();
  map->X = 100;
  map->Y = 50;
  SpriteEngine->Draw();
  EXPECT_EQ(At(99, 50), Fill());
  EXPECT_EQ(At(100, 50), Cell(0));
  EXPECT_EQ(At(108, 58), Cell(2));
}

TEST_F(ImageSpriteTest, WrappedMapCoversTheWholeSurface) {
  auto* map = new TBackgroundSprite(Engine);
  map->Image = Cells;
  map->WrapAround = true;
  map->ResizeMap(2, 2);
  map->SetCell(1, 0, 3);
  map->SetCell(0, 1, 1);
  map->SetCell(1, 1, 2);
  EXPECT_EQ(map->ScreenRect(), Engine->TargetRect());
  for (double x : {3.0, -3.0, -1000.5, 1000.0}) {
    SCOPED_TRACE(x);
    Clear();
    map->X = x;
    map->Y = -x / 2;
    SpriteEngine->Draw();
    const auto px = Snapshot();
    ASSERT_EQ(px.size(), 200u * 100u);
    EXPECT_EQ(std::count(px.begin(), px.end(), Fill()), 0);
  }
  // X = 3: the column left of the map's origin is map column 1 (wrapped), at -5..2.
  Clear();
  map->X = 3;
  map->Y = 0;
  SpriteEngine->Draw();
  EXPECT_EQ(At(0, 0), Cell(3));
  EXPECT_EQ(At(3, 0), Cell(0));
  EXPECT_EQ(At(11, 0), Cell(3));
  EXPECT_EQ(At(3, 8), Cell(1));
}

TEST_F(ImageSpriteTest, SolidCellTest) {
  auto* map = new TBackgroundSprite(Engine);
  map->Image = Cells;
  map->ResizeMap(4, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) map->SetSolid(c, r, false);
  map->SetSolid(2, 1, true);
  TSprite other(Engine);
  other.Width = 4;
  other.Height = 4;
  struct Case {
    double MapX, X, Y;
    bool Wrap, Result;
  };
  const Case cases[] = {
      {0, 17, 9, false, true},    // inside cell (2, 1)
      {0, 8, 8, false, false},    // inside cell (1, 1)
      {0, 14, 6, false, true},    // over four cells, one of them solid
      {0, 12, 4, false, false},   // touching the solid cell's corner only
      {-8, 9, 9, false, true},    // map moved left: (9, 9) is map (17, 9)
      {-8, 17, 9, false, false},  // map (25, 9): cell (3, 1)
      {0, 49, 9, true, true},     // wrapped: cell (6, 1) is (2, 1)
      {0, 49, 9, false, false},   // not wrapped: outside the map, no overlap
  };
  for (const Case& c : cases) {
    map->X = c.MapX;
    map->WrapAround = c.Wrap;
    other.X = c.X;
    other.Y = c.Y;
    EXPECT_EQ(map->Overlaps(&other), c.Result) << c.MapX << " " << c.X << " " << c.Y;
  }
  EXPECT_EQ(map->GetCell(-1, 0), -1);
  EXPECT_EQ(map->GetCell(4, 0), -1);
  EXPECT_FALSE(map->IsSolid(0, 4));
  EXPECT_TRUE(map->IsSolid(2, 1));

  // The scan of a sprite against the map: collisions are off on the map by default.
  auto* ship = new TSprite(Engine);
  ship->Width = 4;
  ship->Height = 4;
  ship->X = 17;
  ship->Y = 9;
  map->X = 0;
  map->WrapAround = false;
  other.CollisionEnabled = false;
  EXPECT_EQ(ship->CollisionScan(), 0);
  map->CollisionEnabled = true;
  EXPECT_EQ(ship->CollisionScan(), 1);
  ship->X = 8;
  ship->Y = 8;
  EXPECT_EQ(ship->CollisionScan(), 0);
}

TEST_F(ImageSpriteTest, ResizeMapFillsAndChecksTheSize) {
  TBackgroundSprite map(Engine);
  map.ResizeMap(3, 2);
  map.SetCell(1, 1, 7);
  map.SetSolid(1, 1, false);
  map.ResizeMap(3, 2);  // unchanged: content kept
  EXPECT_EQ(map.GetCell(1, 1), 7);
  map.SetMapWidth(4);  // new size: cell 0 and solid everywhere
  EXPECT_EQ(map.MapWidth(), 4);
  EXPECT_EQ(map.GetCell(1, 1), 0);
  EXPECT_TRUE(map.IsSolid(1, 1));
  map.ResizeMap(5, 0);
  EXPECT_EQ(map.MapWidth(), 0);
  EXPECT_EQ(map.MapHeight(), 0);
  // 65536 x 65536 wraps to 0 in 32 bits; counted in 64 it is over the limit.
  map.ResizeMap(2, 2);
  try {
    map.ResizeMap(65536, 65536);
    FAIL();
  } catch (const ESpriteError& e) {
    EXPECT_STREQ(e.what(), "Map size 65536x65536 is too large");
  }
  EXPECT_EQ(map.MapWidth(), 2);
  EXPECT_THROW(map.ResizeMap(INT_MAX, 2), ESpriteError);
  EXPECT_EQ(map.GetCell(1, 1), 0);
}

TEST_F(ImageSpriteTest, MapWithoutUsableCellsDrawsNothingAndTestsAsWithoutImage) {
  // An item whose picture has not been cut has no pattern 0: the cell size is 0 x 0.
  TDXImageList loose(nullptr);
  auto* uncut = static_cast<TPictureCollectionItem*>(loose.Items()->Add());
  uncut->SetPatternWidth(8);
  uncut->SetPatternHeight(8);
  SetPicture(uncut, 16, 8, [](int, int) { return kCellColours[1]; });
  ASSERT_EQ(uncut->PatternRect(0), (TRect{}));
  auto* map = new TBackgroundSprite(Engine);
  map->Image = uncut;
  map->ResizeMap(4, 4);
  for (bool wrap : {false, true}) {
    map->WrapAround = wrap;
    Clear();
    SpriteEngine->Draw();
    EXPECT_EQ(At(0, 0), Fill());
    TSprite other(Engine);
    other.Width = 2;
    other.Height = 2;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) map->SetSolid(c, r, false);
    EXPECT_TRUE(map->Overlaps(&other));
  }
  map->Image = nullptr;
  map->WrapAround = false;
  EXPECT_EQ(map->ScreenRect(), (TRect{}));
  TSprite other(Engine);
  EXPECT_TRUE(map->Overlaps(&other));
}

// === The demonstration scene against its stored frame ======================================

#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/dxdemo/SpriteScene.h"

namespace {

// The frame shrunk to blocks of 10 x 10, each the mean of its pixels in 8-bit RGB.
std::vector<std::uint8_t> Downscaled(TDirectDrawSurface* S, int Block) {
  DDSURFACEDESC d;
  d.dwSize = DDSURFACEDESC_SIZE;
  std::vector<std::uint8_t> out;
  if (!S->Lock(nullptr, d)) return out;
  const DWORD masks[3] = {d.ddpfPixelFormat.dwRBitMask, d.ddpfPixelFormat.dwGBitMask, d.ddpfPixelFormat.dwBBitMask};
  const int bytes = S->BitCount() / 8;
  const int bw = S->Width() / Block, bh = S->Height() / Block;
  std::vector<std::uint32_t> sum(static_cast<std::size_t>(bw * bh * 3));
  for (int y = 0; y < bh * Block; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(d.lpSurface) + static_cast<std::ptrdiff_t>(y) * d.lPitch;
    for (int x = 0; x < bw * Block; ++x) {
      DWORD v = 0;
      std::memcpy(&v, row + x * bytes, static_cast<std::size_t>(bytes));
      for (int c = 0; c < 3; ++c) {
        const DWORD m = masks[c];
        const int shift = std::countr_zero(m);
        const DWORD top = m >> shift;
        sum[static_cast<std::size_t>(((y / Block) * bw + x / Block) * 3 + c)] += ((v & m) >> shift) * 255 / top;
      }
    }
  }
  S->Unlock();
  for (std::uint32_t v : sum) out.push_back(static_cast<std::uint8_t>(v / static_cast<std::uint32_t>(Block * Block)));
  return out;
}

TEST_F(SpriteEngineComponentTest, DemoSceneFrameMatchesTheStoredOne) {
  DX->Width = 800;
  DX->Height = 600;
  DX->SetSurfaceWidth(800);
  DX->SetSurfaceHeight(600);
  DX->Display()->SetBitCount(16);
  dxdemo::TSpriteScene scene(Form, DX, 300);
  Form->Show();
  ASSERT_TRUE(DX->Initialized());
  ASSERT_EQ(DX->Surface()->BitCount(), 16);
  TDirectDrawSurface* back = DX->Surface();
  // Larger move counts, so flyers cross the screen in a few frames.
  for (int i = 0; i < 40; ++i) {
    scene.Step(8);
    back->Fill(back->ColorMatch(TColor(0x402010)));
    scene.Draw();
  }
  // The swarm is full, some flyers have left and been replaced, most are on screen.
  EXPECT_GE(scene.Alive(), 290);
  EXPECT_LE(scene.Alive(), 300);
  EXPECT_GT(scene.Spawned(), scene.Flyers() + 20);
  EXPECT_GT(scene.SpriteEngine->Engine()->DrawnCount(), 150);

  const std::vector<std::uint8_t> frame = Downscaled(back, 10);
  ASSERT_EQ(frame.size(), 80u * 60u * 3u);
  const std::filesystem::path golden = std::filesystem::path(__FILE__).parent_path() / "DXSprite_scene.ppm";
  const std::string header = "P6\n80 60\n255\n";
  if (std::getenv("ORB_UPDATE_GOLDEN")) {
    std::ofstream f(golden, std::ios::binary);
    f << header;
    f.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
  std::ifstream f(golden, std::ios::binary);
  ASSERT_TRUE(f) << "missing " << golden << " (ORB_UPDATE_GOLDEN=1 writes it)";
  const std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), header.size() + frame.size());
  ASSERT_EQ(std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
  // Blends and turns may round a step differently: a small distance per block is allowed.
  int worst = 0, off = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const int d = std::abs(int(frame[i]) - int(static_cast<std::uint8_t>(file[header.size() + i])));
    worst = std::max(worst, d);
    off += d > 2;
  }
  EXPECT_LE(worst, 8);
  EXPECT_LE(off, 10) << "blocks differing by more than 2";
}

}  // namespace
