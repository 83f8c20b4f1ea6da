// Picture items, collections and image lists: where the cells go, finding by name, the
// display's listener replay, keyed and blended drawing by cell, the colour table and
// picture archives (hand-made bytes, round trips, archives cut short).
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "BmpBuilder.h"
#include "PlatformFixture.h"
#include "framework/display/DXDraws_pictures.h"
#include "platform/core/Paths.h"
#include "platform/toolkit/Streaming.h"

using namespace framework;

namespace {

// ---------------------------------------------------------------------------------------
// Cell layout

TEST(PatternLayout, CellGeometryTable) {
  // Each case gives the picture size (PW, PH), cell size (CW, CH), skips (SW, SH) and memory kind,
  // plus the expected tiles and cell count. One probed cell has its tile and tile-relative
  // rectangle checked. Per axis the count follows (P + S) / (C + S). For example, 94 pixels with
  // 30-pixel cells and skip 2 give 96 / 32 = 3, and 30 pixels with 10-pixel cells and skip -5 give
  // 25 / 5 = 5 overlapping cells.
  struct Case {
    const char* What;
    int PW, PH, CW, CH, SW, SH;
    bool SystemMemory;
    std::vector<TRect> Surfaces;
    int Cells;
    int Probe;  // a cell to look at, -1 for none
    int ProbeSurface;
    TRect ProbeRect;
  };
  const std::vector<TRect> none;
  // Tiles hold whole cells. The 2048 strip becomes four 512-pixel tiles, so cell 9 at x = 576 lies
  // on tile 1 at offset 64. In 1100 x 700, cell 6 * 11 + 7 (row 6, column 7) lies on the corner
  // tile at (600, 600), 100 pixels in. A step C + S of zero or less gives no cells and no tiles. A
  // cell larger than the picture gets a tile only in system memory.
  const Case cases[] = {
      {"four cells on one 100-pixel tile", 100, 50, 25, 50, 0, 0, false, {{0, 0, 100, 50}}, 4, 3, 0, {75, 0, 100, 50}},
      {"the same in system memory", 100, 50, 25, 50, 0, 0, true, {{0, 0, 100, 50}}, 4, 3, 0, {75, 0, 100, 50}},
      {"a 2048-pixel strip is tiled at 512",
       2048, 64, 64, 64, 0, 0, false,
       {{0, 0, 512, 64}, {512, 0, 1024, 64}, {1024, 0, 1536, 64}, {1536, 0, 2048, 64}}, 32, 9, 1, {64, 0, 128, 64}},
      {"tiles in both directions, the last ones narrower",
       1100, 700, 100, 100, 0, 0, false,
       {{0, 0, 600, 600}, {600, 0, 1100, 600}, {0, 600, 600, 700}, {600, 600, 1100, 700}}, 77, 6 * 11 + 7, 3,
       {100, 0, 200, 100}},
      {"skips: three 30-pixel cells in 94 pixels", 94, 30, 30, 30, 2, 0, false, {{0, 0, 94, 30}}, 3, 2, 0,
       {64, 0, 94, 30}},
      {"vertical skips", 10, 35, 10, 10, 0, 2, false, {{0, 0, 10, 35}}, 3, 1, 0, {0, 12, 10, 22}},
      {"a cell larger than the picture", 50, 50, 60, 50, 0, 0, false, none, 0, -1, 0, {}},
      {"a cell larger than the picture, system memory", 50, 50, 60, 50, 0, 0, true, {{0, 0, 50, 50}}, 0, -1, 0, {}},
      {"the whole picture", 37, 13, 37, 13, 0, 0, false, {{0, 0, 37, 13}}, 1, 0, 0, {0, 0, 37, 13}},
      {"the whole picture ignores skips", 37, 13, 37, 13, -50, 9, false, {{0, 0, 37, 13}}, 1, 0, 0, {0, 0, 37, 13}},
      {"a skip that eats the cell gives no cells", 100, 50, 10, 50, -10, 0, false, none, 0, -1, 0, {}},
      {"a skip larger than the cell gives no cells", 100, 50, 10, 50, -12, 0, true, none, 0, -1, 0, {}},
      {"a vertical skip that eats the cell", 100, 50, 10, 10, 0, -10, false, none, 0, -1, 0, {}},
      {"a negative skip that leaves a step overlaps the cells", 30, 10, 10, 10, -5, 0, true, {{0, 0, 30, 10}}, 5, 4, 0,
       {20, 0, 30, 10}},
      {"sizes near the int32 limit do not overflow", 20, 20, 10, 10, INT_MAX, INT_MAX, false, {{0, 0, 20, 20}}, 1, 0,
       0, {0, 0, 10, 10}},
      {"a huge cell", 20, 20, INT_MAX, INT_MAX, INT_MAX, 0, false, none, 0, -1, 0, {}},
      {"no picture", 0, 0, 0, 0, 0, 0, false, none, 0, -1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const TPatternLayout l = MakePatternLayout(c.PW, c.PH, c.CW, c.CH, c.SW, c.SH, c.SystemMemory);
    EXPECT_EQ(l.Surfaces, c.Surfaces);
    ASSERT_EQ(static_cast<int>(l.Cells.size()), c.Cells);
    // PatternLayoutCount gives the count from the sizes alone and must agree with the layout's
    // cell list.
    EXPECT_EQ(PatternLayoutCount(c.PW, c.PH, c.CW, c.CH, c.SW, c.SH), c.Cells);
    for (const auto& cell : l.Cells) {
      // Every cell lies on a surface that exists, inside the picture.
      ASSERT_GE(cell.Surface, 0);
      ASSERT_LT(cell.Surface, static_cast<int>(l.Surfaces.size()));
      const TRect& s = l.Surfaces[static_cast<std::size_t>(cell.Surface)];
      // Cell rectangles are relative to their tile, so the tile's origin plus the rectangle must
      // stay inside the picture.
      EXPECT_LE(s.Left + cell.Rect.Right, c.PW);
      EXPECT_LE(s.Top + cell.Rect.Bottom, c.PH);
    }
    if (c.Probe >= 0) {
      EXPECT_EQ(l.Cells[static_cast<std::size_t>(c.Probe)].Surface, c.ProbeSurface);
      EXPECT_EQ(l.Cells[static_cast<std::size_t>(c.Probe)].Rect, c.ProbeRect);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Fixtures

// A 24-bit picture painted by a function of the pixel.
std::unique_ptr<TDIB> MakeDib(int W, int H, const std::function<TColor(int, int)>& Paint) {
  // TColor holds red in the low byte and blue in bits 16 to 23, while a 24-bit DIB row stores
  // blue, green, red. Hence the shifts below.
  auto d = std::make_unique<TDIB>();
  d->SetSize(W, H, 24);
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = d->ScanLine(y);
    for (int x = 0; x < W; ++x) {
      const auto c = static_cast<std::uint32_t>(Paint(x, y));
      row[x * 3] = static_cast<std::uint8_t>(c >> 16);
      row[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
      row[x * 3 + 2] = static_cast<std::uint8_t>(c);
    }
  }
  return d;
}

// An 8-bit picture whose colour table is Table (as many entries as given, the rest black).
std::unique_ptr<TDIB> MakeDib8(const std::vector<RGBQUAD>& Table) {
  // The table is cleared and filled before SetSize, then UpdatePalette is called. MakeColorTable
  // later reads these entries.
  auto d = std::make_unique<TDIB>();
  d->ColorTable = TRGBQuads{};
  for (std::size_t i = 0; i < Table.size() && i < 256; ++i) d->ColorTable[i] = Table[i];
  d->SetSize(4, 2, 8);
  d->UpdatePalette();
  return d;
}

// Adds an item to any collection with the given name, picture and cell size. A cell size of 0
// gives one cell covering the whole picture, as the Assign test's 3 x 3 item shows.
TPictureCollectionItem* AddItem(TPictureCollection* C, const std::string& Name, TGraphic* Picture, int PW = 0,
                                int PH = 0) {
  auto* item = static_cast<TPictureCollectionItem*>(C->Add());
  item->SetName(Name);
  item->Picture()->SetGraphic(Picture);
  item->SetPatternWidth(PW);
  item->SetPatternHeight(PH);
  return item;
}

// 16-bit 5-6-5 values for red, green, fuchsia and navy, compared directly with the surfaces'
// pixels.
constexpr DWORD k565Red = 0xF800, k565Green = 0x07E0, k565Fuchsia = 0xF81F, k565Navy = 0x0010;

class PicturesTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    DX = testing_support::MakeTestDisplay(Form, 320, 240);
    // The list is owned by Form but stays unbound from DX until a test calls SetDXDraw.
    List = new TDXImageList(Form);
  }
  void TearDown() override {
    PlatformFixture::TearDown();
    DDrawResetDisplay();
  }
  void Up() {
    // Showing the form initialises the display, which also cuts the items of every list already
    // bound to it.
    Form->Show();
    ASSERT_TRUE(DX->Initialized());
  }
  // A surface on the display's device (which frees it), filled with Fill.
  TDirectDrawSurface* Dest(int W, int H, DWORD Fill = 0) {
    auto* s = new TDirectDrawSurface(DX->DDraw());
    s->SetSize(W, H);
    s->Fill(Fill);
    return s;
  }
  // Two 4 x 4 cells side by side: red on the left, green on the right.
  TPictureCollectionItem* RedGreen(const std::string& Name = "rg") {
    auto dib = MakeDib(8, 4, [](int x, int) { return x < 4 ? clRed : clLime; });
    TPictureCollectionItem* item = AddItem(List->Items(), Name, dib.get(), 4, 4);
    // With Transparent off, every pixel of both cells is drawn, which the red and green checks
    // below rely on.
    item->SetTransparent(false);
    return item;
  }

  TForm* Form = nullptr;
  TDXDraw* DX = nullptr;
  TDXImageList* List = nullptr;
};

// ---------------------------------------------------------------------------------------
// Cutting through the display

TEST_F(PicturesTest, RestoreCutsTheStripIntoTilesAndCellsHoldTheirPixels) {
  // Cell n of the strip is painted with colour n (blue channel n * 8).
  auto dib = MakeDib(2048, 64, [](int x, int) { return static_cast<TColor>(((x / 64) * 8) << 16); });
  TPictureCollectionItem* item = AddItem(List->Items(), "strip", dib.get(), 64, 64);
  // The 2048 / 64 = 32 cells are known before any display exists. PatternCount, by contrast,
  // counts cut cells and stays 0 until the display runs.
  EXPECT_EQ(item->CellCount(), 32);
  List->SetDXDraw(DX);
  Up();
  ASSERT_EQ(item->PatternCount(), 32);
  ASSERT_EQ(item->SurfaceCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(item->Surfaces(i)->Width(), 512);
  EXPECT_EQ(item->PatternSurface(9), item->Surfaces(1));
  EXPECT_EQ(item->PatternRect(9), (TRect{64, 0, 128, 64}));
  // Indices outside 0 to 31 give an empty rectangle and a null surface rather than failing.
  EXPECT_EQ(item->PatternRect(32), TRect{});
  EXPECT_EQ(item->PatternSurface(-1), nullptr);
  EXPECT_EQ(item->GetWidth(), 64);
  EXPECT_EQ(item->GetHeight(), 64);

  TDirectDrawSurface* dst = Dest(64, 64);
  // Each checked cell must fill the whole 64 x 64 destination with its own colour, converted by
  // ColorMatch into the destination format, so a wrong tile or offset shows at either corner.
  for (int cell : {0, 9, 31}) {
    item->Draw(dst, 0, 0, cell);
    const DWORD want = dst->ColorMatch(static_cast<TColor>((cell * 8) << 16));
    EXPECT_EQ(dst->Pixels(0, 0), want) << cell;
    EXPECT_EQ(dst->Pixels(63, 63), want) << cell;
  }
}

TEST_F(PicturesTest, AnEmptyPictureMakesNoSurface) {
  // A default TDIB has no pixels. The item holds a graphic object, yet HasGraphic is false.
  TDIB empty;
  TPictureCollectionItem* item = AddItem(List->Items(), "nothing", &empty);
  ASSERT_NE(item->Picture()->Graphic(), nullptr);
  EXPECT_FALSE(item->HasGraphic());
  List->SetDXDraw(DX);
  Up();
  // Cut as a whole 0 x 0 picture this would be one cell on an empty surface.
  EXPECT_TRUE(item->Initialized());
  EXPECT_EQ(item->PatternCount(), 0);
  EXPECT_EQ(item->SurfaceCount(), 0);
  EXPECT_EQ(item->CellCount(), 0);
  // A restore cuts again and still makes no surface.
  DX->Restore();
  EXPECT_EQ(item->SurfaceCount(), 0);
}

TEST_F(PicturesTest, ANegativeSkipGivesNoCellsInsteadOfDividingByZero) {
  auto dib = MakeDib(100, 50, [](int, int) { return clRed; });
  // Skip -10 with 10-pixel cells makes the step zero. The second item does the same vertically, in
  // system memory. Neither gets cells, and drawing cell 0 leaves the destination black.
  TPictureCollectionItem* item = AddItem(List->Items(), "skip", dib.get(), 10, 50);
  item->SetSkipWidth(-10);
  TPictureCollectionItem* sys = AddItem(List->Items(), "skipsys", dib.get(), 10, 10);
  sys->SetSkipHeight(-10);
  sys->SetSystemMemory(true);
  List->SetDXDraw(DX);
  Up();
  EXPECT_EQ(item->PatternCount(), 0);
  EXPECT_EQ(sys->PatternCount(), 0);
  TDirectDrawSurface* dst = Dest(4, 4);
  item->Draw(dst, 0, 0, 0);
  EXPECT_EQ(dst->Pixels(0, 0), 0u);
}

// ---------------------------------------------------------------------------------------
// The image list as a listener

TEST_F(PicturesTest, ListenerReplayAndTheDisplaysLife) {
  TPictureCollectionItem* item = RedGreen();
  // The list becomes the display's only listener. Until the display runs nothing is cut and the
  // collection reports no DXDraw.
  List->SetDXDraw(DX);
  EXPECT_EQ(DX->ListenerCount(), 1);
  // Display down: waiting for codes 2 and 6.
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(item->PatternCount(), 0);
  EXPECT_EQ(List->Items()->DXDraw(), nullptr);

  Up();
  EXPECT_EQ(List->Items()->DXDraw(), DX);
  EXPECT_TRUE(item->Initialized());
  EXPECT_EQ(item->PatternCount(), 2);

  // A list bound while the display is up is cut at once (the replay).
  auto* late = new TDXImageList(Form);
  // The late list shares the 8 x 4 picture with 2 x 2 cells, giving 4 x 2 = 8 cells. They are cut
  // as soon as the list is bound, because the display replays its running state.
  TPictureCollectionItem* lateItem = AddItem(late->Items(), "late", item->Picture()->Graphic(), 2, 2);
  late->SetDXDraw(DX);
  EXPECT_EQ(lateItem->PatternCount(), 8);

  // Loading while the display is up cuts the new items at once.
  TMemoryStream archive;
  List->Items()->SaveToStream(archive);
  archive.SetPosition(0);
  // Loading replaces late's items with the single saved item, which is cut at once into its 2
  // cells.
  late->Items()->LoadFromStream(archive);
  ASSERT_EQ(late->Items()->Count(), 1);
  EXPECT_EQ(late->Items()->GetItem(0)->PatternCount(), 2);

  // Every restore cuts again.
  DX->Restore();
  EXPECT_EQ(item->PatternCount(), 2);
  TDirectDrawSurface* dst = Dest(4, 4);
  // Cell 1 is the green half, so the surfaces cut by the restore hold the right pixels.
  item->Draw(dst, 0, 0, 1);
  EXPECT_EQ(dst->Pixels(2, 2), k565Green);

  // Leaving the display finalises the list's items.
  late->SetDXDraw(nullptr);
  EXPECT_EQ(late->Items()->GetItem(0)->PatternCount(), 0);
  EXPECT_FALSE(late->Items()->GetItem(0)->Initialized());
  EXPECT_EQ(DX->ListenerCount(), 1);

  // Finalise frees every surface and unbinds the collection.
  DX->Finalize();
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(item->PatternCount(), 0);
  EXPECT_EQ(item->SurfaceCount(), 0);
  EXPECT_EQ(List->Items()->DXDraw(), nullptr);
  // Initialize cuts the items again without rebinding, because List is still a listener.
  DX->Initialize();
  EXPECT_EQ(item->PatternCount(), 2);

  // The display going unbinds the list.
  delete DX;
  EXPECT_EQ(List->DXDraw(), nullptr);
  EXPECT_EQ(item->PatternCount(), 0);
}

TEST_F(PicturesTest, InitializeNeedsAnInitialisedDisplay) {
  // DX exists but is not yet initialised because the form is not shown. Both that call and a
  // nullptr display raise, and the collection stays uninitialised.
  try {
    List->Items()->Initialize(DX);
    FAIL() << "no error";
  } catch (const EPictureCollectionError& e) {
    EXPECT_EQ(e.Message(), "TPictureCollection cannot be initialized");
  }
  EXPECT_THROW(List->Items()->Initialize(nullptr), EPictureCollectionError);
  EXPECT_FALSE(List->Items()->Initialized());
}

// Find compares whole names without regard to case. An unknown name raises EPictureCollectionError
// carrying the name, rather than returning null.
TEST_F(PicturesTest, FindIgnoresCaseAndRaisesForUnknownNames) {
  TDIB empty;
  AddItem(List->Items(), "bonus5", &empty);
  TPictureCollectionItem* splinter = AddItem(List->Items(), "bonus7splinter", &empty);
  EXPECT_EQ(List->Items()->Find("BONUS7SPLINTER"), splinter);
  EXPECT_EQ(List->Items()->Find("Bonus5")->Name(), "bonus5");
  try {
    List->Items()->Find("bonus6");
    FAIL() << "no error";
  } catch (const EPictureCollectionError& e) {
    EXPECT_EQ(e.Message(), "Image 'bonus6' not found");
  }
}

// ---------------------------------------------------------------------------------------
// Drawing

TEST_F(PicturesTest, KeyedDrawingLeavesTheKeyOut) {
  // Cell 0: red with a fuchsia diagonal; cell 1: green.
  auto dib = MakeDib(8, 4, [](int x, int y) { return x >= 4 ? clLime : x == y ? clFuchsia : clRed; });
  TPictureCollectionItem* item = AddItem(List->Items(), "keyed", dib.get(), 4, 4);
  // Transparent is on by default for a new item, so only setting the key is needed here. RedGreen
  // switches it off.
  item->SetTransparentColor(clFuchsia);
  List->SetDXDraw(DX);
  Up();

  TDirectDrawSurface* dst = Dest(10, 10, k565Navy);
  // Cell 0 drawn at (2, 3) covers x 2 to 5 and y 3 to 6, except the diagonal cx == cy, where the
  // navy background stays.
  item->Draw(dst, 2, 3, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const int cx = x - 2, cy = y - 3;
      const bool inside = cx >= 0 && cx < 4 && cy >= 0 && cy < 4;
      EXPECT_EQ(dst->Pixels(x, y), inside && cx != cy ? k565Red : k565Navy) << x << "," << y;
    }

  // Without Transparent the key colour is drawn like any other.
  item->SetTransparent(false);
  item->Draw(dst, 2, 3, 0);
  // Destination (3, 4) is cell pixel (1, 1), on the fuchsia diagonal.
  EXPECT_EQ(dst->Pixels(3, 4), k565Fuchsia);

  // A new key applies to the surfaces already cut.
  item->SetTransparent(true);
  dst->Fill(k565Navy);
  // A key set after cutting still applies. Red pixels such as (1, 0) now keep the navy background,
  // and the fuchsia at (1, 1) is drawn.
  item->SetTransparentColor(clRed);
  item->Draw(dst, 0, 0, 0);
  EXPECT_EQ(dst->Pixels(1, 0), k565Navy);
  EXPECT_EQ(dst->Pixels(1, 1), k565Fuchsia);

  // Outside the cells nothing is drawn.
  dst->Fill(k565Navy);
  // The item has only cells 0 and 1, so -1, 2 and 1000 all draw nothing.
  for (int bad : {-1, 2, 1000}) item->Draw(dst, 0, 0, bad);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(dst->Pixels(x, y), k565Navy);
}

TEST_F(PicturesTest, EveryDrawHandsOverOnlyItsCell) {
  TPictureCollectionItem* item = RedGreen();
  List->SetDXDraw(DX);
  Up();
  struct Case {
    const char* What;
    std::function<void(TDirectDrawSurface*)> Draw;
  };
  // Each method gets cell 1 (green) on an 8 x 8 black surface. The plain draws target the 4 x 4
  // square at (2, 2). The rotations use a 4 x 4 square centred on (4, 4) with pivot 0.5, 0.5 and
  // angle 0, which covers the same pixels.
  const Case cases[] = {
      {"Draw", [&](TDirectDrawSurface* d) { item->Draw(d, 2, 2, 1); }},
      {"StretchDraw", [&](TDirectDrawSurface* d) { item->StretchDraw(d, Bounds(2, 2, 4, 4), 1); }},
      {"DrawAlpha", [&](TDirectDrawSurface* d) { item->DrawAlpha(d, Bounds(2, 2, 4, 4), 1, 255); }},
      {"DrawRotate", [&](TDirectDrawSurface* d) { item->DrawRotate(d, 4, 4, 4, 4, 1, 0.5, 0.5, 0); }},
      {"DrawRotateAlpha", [&](TDirectDrawSurface* d) { item->DrawRotateAlpha(d, 4, 4, 4, 4, 1, 0.5, 0.5, 0, 255); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TDirectDrawSurface* dst = Dest(8, 8);
    c.Draw(dst);
    EXPECT_EQ(dst->Pixels(3, 3), k565Green);
    EXPECT_EQ(dst->Pixels(4, 4), k565Green);
    EXPECT_EQ(dst->Pixels(0, 0), 0u);
    // A red pixel anywhere would mean neighbouring cell 0 bled into the draw.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_NE(dst->Pixels(x, y), k565Red) << x << "," << y;
  }
  // A stretched cell fills its rectangle.
  TDirectDrawSurface* big = Dest(8, 8);
  item->StretchDraw(big, Bounds(0, 0, 8, 8), 0);
  EXPECT_EQ(big->Pixels(7, 7), k565Red);
  // Half alpha blends over the black destination.
  TDirectDrawSurface* half = Dest(4, 4);
  item->DrawAlpha(half, Bounds(0, 0, 4, 4), 1, 128);
  // Bits 5 to 10 hold the 6-bit green channel. Full green is 63, and blended at 128 of 255 over
  // black it comes to about 31, which the range 20 to 44 surrounds.
  const DWORD g = (half->Pixels(1, 1) >> 5) & 63;
  EXPECT_GT(g, 20u);
  EXPECT_LT(g, 44u);
}

TEST_F(PicturesTest, AnItemThatIsNotInitialisedDrawsNothing) {
  TPictureCollectionItem* item = RedGreen();
  // The list is never bound, so its items stay uncut while the display runs, and every drawing
  // call leaves the destination black.
  Up();  // the list is not bound to the display
  TDirectDrawSurface* dst = Dest(8, 8);
  item->Draw(dst, 0, 0, 0);
  item->StretchDraw(dst, Bounds(0, 0, 8, 8), 0);
  item->DrawAlpha(dst, Bounds(0, 0, 8, 8), 0, 255);
  item->DrawRotate(dst, 4, 4, 8, 8, 0, 0.5, 0.5, 0);
  item->DrawRotateAlpha(dst, 4, 4, 8, 8, 0, 0.5, 0.5, 0, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(dst->Pixels(x, y), 0u);
}

TEST_F(PicturesTest, AssignCopiesAllButTheNameAndRecutsWhenCut) {
  TPictureCollectionItem* src = RedGreen("source");
  src->SetSkipWidth(0);
  src->SetSystemMemory(true);
  src->SetTransparent(true);
  src->SetTransparentColor(clLime);
  auto dib = MakeDib(3, 3, [](int, int) { return clBlue; });
  TPictureCollectionItem* dst = AddItem(List->Items(), "target", dib.get());
  List->SetDXDraw(DX);
  Up();
  ASSERT_EQ(dst->PatternCount(), 1);
  // Assign copies cell size, memory kind, key colour and picture from src, but the name stays
  // "target". Because dst was already cut it is cut again: 8 x 4 with 4 x 4 cells gives 2 cells on
  // one surface.
  dst->Assign(src);
  EXPECT_EQ(dst->Name(), "target");
  EXPECT_EQ(dst->PatternWidth(), 4);
  EXPECT_EQ(dst->PatternHeight(), 4);
  EXPECT_TRUE(dst->SystemMemory());
  EXPECT_EQ(dst->TransparentColor(), clLime);
  EXPECT_EQ(dst->Picture()->Width(), 8);
  EXPECT_EQ(dst->PatternCount(), 2);
  EXPECT_EQ(dst->SurfaceCount(), 1);
}

// ---------------------------------------------------------------------------------------
// Colour table

RGBQUAD Quad(BYTE R, BYTE G, BYTE B) { return RGBQUAD{B, G, R, 0}; }

TEST(PictureColorTable, FixedColoursThenNewOnesInItemOrder) {
  TPictureCollection c(nullptr);
  c.ColorTable[100] = Quad(1, 1, 1);
  // MakeColorTable sets 16 fixed entries (0 to 7 and 248 to 255) and clears 8 to 247, discarding
  // earlier contents such as entry 100.
  c.MakeColorTable();
  const std::pair<int, RGBQUAD> fixed[] = {
      {0, Quad(0, 0, 0)},       {1, Quad(128, 0, 0)},     {2, Quad(0, 128, 0)},       {3, Quad(128, 128, 0)},
      {4, Quad(0, 0, 128)},     {5, Quad(128, 0, 128)},   {6, Quad(0, 128, 128)},     {7, Quad(192, 192, 192)},
      {248, Quad(128, 128, 128)}, {249, Quad(255, 0, 0)}, {250, Quad(0, 255, 0)},     {251, Quad(255, 255, 0)},
      {252, Quad(0, 0, 255)},   {253, Quad(255, 0, 255)}, {254, Quad(0, 255, 255)},   {255, Quad(255, 255, 255)}};
  for (const auto& [i, q] : fixed) EXPECT_EQ(c.ColorTable[static_cast<std::size_t>(i)], q) << i;
  for (int i = 8; i < 248; ++i) EXPECT_EQ(c.ColorTable[static_cast<std::size_t>(i)], RGBQUAD{}) << i;

  // A fixed colour and a repeated one take no index; a 24-bit picture and an empty one
  // bring nothing; 240 free places take the first new colours and drop the rest.
  auto first = MakeDib8({Quad(255, 0, 0), Quad(1, 2, 3), Quad(1, 2, 3), Quad(192, 192, 192)});
  auto truecolor = MakeDib(2, 2, [](int, int) { return TColor(0x445566); });
  TDIB empty;
  std::vector<RGBQUAD> many;
  for (int i = 0; i < 256; ++i) many.push_back(Quad(static_cast<BYTE>(i), 100, 50));
  auto second = MakeDib8(many);
  auto late = MakeDib8({Quad(9, 9, 9)});
  AddItem(&c, "first", first.get());
  AddItem(&c, "truecolor", truecolor.get());
  AddItem(&c, "empty", &empty);
  AddItem(&c, "second", second.get());
  AddItem(&c, "late", late.get());
  c.MakeColorTable();
  EXPECT_EQ(c.ColorTable[8], Quad(1, 2, 3));
  EXPECT_EQ(c.ColorTable[9], Quad(0, 100, 50));
  EXPECT_EQ(c.ColorTable[247], Quad(238, 100, 50));
  EXPECT_EQ(c.ColorTable[249], Quad(255, 0, 0));
  for (const RGBQUAD& q : c.ColorTable) {
    EXPECT_NE(q, Quad(239, 100, 50));
    EXPECT_NE(q, Quad(9, 9, 9));
    EXPECT_NE(q, Quad(0x66, 0x55, 0x44));
  }
}

// ---------------------------------------------------------------------------------------
// Archives built byte by byte from the documented layout, independently of the writer.

struct Bytes {
  std::vector<std::uint8_t> B;
  // Values are written low byte first. Str writes a one-byte length and then the raw characters.
  Bytes& U8(unsigned V) {
    B.push_back(static_cast<std::uint8_t>(V));
    return *this;
  }
  Bytes& U16(unsigned V) { return U8(V & 255).U8(V >> 8); }
  Bytes& U32(std::uint32_t V) { return U16(V & 0xFFFF).U16(V >> 16); }
  Bytes& Raw(const std::vector<std::uint8_t>& V) {
    B.insert(B.end(), V.begin(), V.end());
    return *this;
  }
  Bytes& Raw(const std::string& V) { return Raw(std::vector<std::uint8_t>(V.begin(), V.end())); }
  Bytes& Str(const std::string& V) { return U8(static_cast<unsigned>(V.size())).Raw(V); }
  // Property entries.
  Bytes& PropString(const std::string& Name, const std::string& V) { return Str(Name).U8(6).Str(V); }
  Bytes& PropInt8(const std::string& Name, int V) { return Str(Name).U8(2).U8(static_cast<unsigned>(V) & 255); }
  Bytes& PropInt32(const std::string& Name, std::int32_t V) {
    return Str(Name).U8(4).U32(static_cast<std::uint32_t>(V));
  }
  Bytes& PropIdent(const std::string& Name, const std::string& V) { return Str(Name).U8(7).Str(V); }
  Bytes& PropBool(const std::string& Name, bool V) { return Str(Name).U8(V ? 9 : 8); }
  Bytes& PropBinary(const std::string& Name, const std::vector<std::uint8_t>& V) {
    return Str(Name).U8(10).U32(static_cast<std::uint32_t>(V.size())).Raw(V);
  }
};

// $FF, type 10, the name, flags $1030, the size, then the component stream.
std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t>& Stream) {
  Bytes b;
  // The type name has no length byte and ends with a zero byte. The four-byte size counts only
  // Stream.
  b.U8(0xFF).U16(10).Raw(std::string("TPICTURECOLLECTIONCOMPONENT")).U8(0).U16(0x1030);
  b.U32(static_cast<std::uint32_t>(Stream.size())).Raw(Stream);
  return b.B;
}

// "TPF0" and the root with the List collection (Items: complete item records), then Tail
// (more property entries of the root) and the two end markers.
std::vector<std::uint8_t> Archive(const std::vector<std::uint8_t>& Items, const std::vector<std::uint8_t>& Tail = {}) {
  Bytes b;
  // The empty string after the class name is the root's own name. Tag 14 opens the List
  // collection, and the zero after Items closes it.
  b.Raw(std::string("TPF0")).Str("TPictureCollectionComponent").Str("");
  b.Str("List").U8(14).Raw(Items).U8(0);
  b.Raw(Tail).U8(0).U8(0);
  return Framed(b.B);
}

// Picture data is the graphic's class name followed by the BMP without its file header.
std::vector<std::uint8_t> PictureData(const bmpfixture::Bmp& Bmp) {
  bmpfixture::Bmp body = Bmp;
  body.FileHeader = false;
  Bytes b;
  b.Str("TDIB").Raw(bmpfixture::Build(body));
  return b.B;
}

std::vector<std::uint8_t> Table1024(std::size_t Size) {
  std::vector<std::uint8_t> t(Size);
  // Each byte is i * 7 + 1 cut to eight bits, so a table shifted or truncated by any amount
  // differs from the expected bytes.
  for (std::size_t i = 0; i < Size; ++i) t[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return t;
}

std::vector<std::uint8_t> HandMadeArchive() {
  bmpfixture::Bmp ship;  // 6 x 2, 24 bits: two 3 x 2 cells
  ship.Width = 6;
  ship.Height = 2;
  ship.BitCount = 24;
  ship.Rows = {{0xFF0000, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FF00, 0x00FF00},
               {0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x0000FF}};
  bmpfixture::Bmp shield;  // 4 x 4, 8 bits
  shield.Width = 4;
  shield.Height = 4;
  shield.BitCount = 8;
  shield.Palette = {0x000000, 0x102030, 0x405060};
  shield.ClrUsed = 3;
  shield.Rows = {{1, 1, 2, 2}, {1, 1, 2, 2}, {0, 0, 0, 0}, {2, 2, 1, 1}};
  Bytes items;
  // Each item record opens with 1 and closes with 0, with its property entries between them.
  items.U8(1)
      .PropString("Name", "Ship")
      .PropBinary("Picture.Data", PictureData(ship))
      .PropInt8("PatternHeight", 2)
      .PropInt8("PatternWidth", 3)
      .PropBool("SystemMemory", false)
      .PropBool("Transparent", true)
      .PropIdent("TransparentColor", "clFuchsia")
      .U8(0);
  // An item with an index in front, a Cyrillic name (CP1251) and skips.
  items.U8(2).U8(1).U8(1)
      .PropString("Name", "\xD9\xE8\xF2")
      .PropBinary("Picture.Data", PictureData(shield))
      .PropInt8("PatternHeight", 1)
      .PropInt8("PatternWidth", 1)
      .PropInt8("SkipWidth", 1)
      .PropInt32("SkipHeight", 0)
      .PropBool("Transparent", false)
      .PropInt32("TransparentColor", 0x123456)
      .U8(0);
  // A picture class nobody registered: an empty picture.
  Bytes odd;
  // The data is a class name with no registered graphic class, followed by four bytes that the
  // loader must pass over using the binary property's length.
  odd.Str("TMetafileOfSomeKind").U32(0xDEADBEEF);
  items.U8(1).PropString("Name", "odd").PropBinary("Picture.Data", odd.B).U8(0);
  Bytes tail;
  // A full 1024-byte table placed after the List collection, to be read into the collection's
  // ColorTable.
  tail.PropBinary("List.ColorTable", Table1024(1024));
  return Archive(items.B, tail.B);
}

TEST(PictureArchive, AHandMadeArchiveLoads) {
  const std::vector<std::uint8_t> bytes = HandMadeArchive();
  TBytesStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TPictureCollection c(nullptr);
  c.LoadFromStream(s);
  ASSERT_EQ(c.Count(), 3);

  // Find ignores case, so "SHIP" finds the first item, "Ship".
  TPictureCollectionItem* ship = c.Find("SHIP");
  EXPECT_EQ(ship->Index(), 0);
  EXPECT_EQ(ship->Picture()->Width(), 6);
  EXPECT_EQ(ship->Picture()->Height(), 2);
  // A 6 x 2 picture with 3 x 2 cells gives 2 cells, each 3 pixels wide.
  EXPECT_EQ(ship->CellCount(), 2);
  EXPECT_EQ(ship->GetWidth(), 3);
  EXPECT_TRUE(ship->Transparent());
  EXPECT_EQ(ship->TransparentColor(), clFuchsia);
  EXPECT_EQ(ship->SkipWidth(), 0);
  auto* shipDib = dynamic_cast<TDIB*>(ship->Picture()->Graphic());
  ASSERT_NE(shipDib, nullptr);
  // The 0xRRGGBB rows read back as TColor values: the fuchsia key at (2, 0), blue at (5, 1), red
  // at (0, 1).
  EXPECT_EQ(shipDib->Canvas()->Pixels(2, 0), clFuchsia);
  EXPECT_EQ(shipDib->Canvas()->Pixels(5, 1), clBlue);
  EXPECT_EQ(shipDib->Canvas()->Pixels(0, 1), clRed);

  TPictureCollectionItem* shield = c.GetItem(1);
  EXPECT_EQ(shield->Name(), "Щит");
  // Case folding in Find also covers non-Latin names.
  EXPECT_EQ(c.Find("щИТ"), shield);
  EXPECT_EQ(shield->SkipWidth(), 1);
  EXPECT_FALSE(shield->Transparent());
  // An integer TransparentColor is taken as is, alongside the identifier form used for the ship.
  EXPECT_EQ(shield->TransparentColor(), 0x123456);
  EXPECT_EQ(shield->CellCount(), 2 * 4);  // (4 + 1) div 2 columns, 4 rows
  auto* shieldDib = dynamic_cast<TDIB*>(shield->Picture()->Graphic());
  ASSERT_NE(shieldDib, nullptr);
  EXPECT_EQ(shieldDib->BitCount(), 8);

  // The unregistered picture class leaves the item with no graphic and no cells. Loading still
  // goes on to the table after it.
  EXPECT_EQ(c.GetItem(2)->Picture()->Graphic(), nullptr);
  EXPECT_EQ(c.GetItem(2)->CellCount(), 0);

  const std::vector<std::uint8_t> table = Table1024(1024);
  // The table bytes are copied in order into ColorTable.
  EXPECT_EQ(std::memcmp(c.ColorTable.data(), table.data(), 1024), 0);
}

TEST(PictureArchive, ColorTableMustHoldAWholeTable) {
  Bytes item;
  item.U8(1).PropString("Name", "a").U8(0);
  // 1030 bytes are accepted and their first 1024 used. Shorter data, including none, fails with
  // EReadError naming the property path, leaves ColorTable all zero, and keeps the item already
  // loaded.
  for (std::size_t size : {std::size_t{1030}, std::size_t{1024}, std::size_t{1000}, std::size_t{0}}) {
    SCOPED_TRACE(size);
    Bytes tail;
    tail.PropBinary("List.ColorTable", Table1024(size));
    const std::vector<std::uint8_t> bytes = Archive(item.B, tail.B);
    TBytesStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    TPictureCollection c(nullptr);
    if (size >= 1024) {
      c.LoadFromStream(s);
      const std::vector<std::uint8_t> table = Table1024(1024);
      EXPECT_EQ(std::memcmp(c.ColorTable.data(), table.data(), 1024), 0);
    } else {
      try {
        c.LoadFromStream(s);
        FAIL() << "a short table was taken";
      } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Error reading TPictureCollectionComponent.List.ColorTable: Stream read error");
      }
      EXPECT_EQ(c.ColorTable, TRGBQuads{});
      EXPECT_EQ(c.Count(), 1);  // the items read so far stay
    }
  }
}

TEST(PictureArchive, ReaderErrorsCarryTheirMessages) {
  struct Case {
    std::vector<std::uint8_t> Bytes;
    std::string Message;
  };
  Bytes unknown;
  unknown.U8(1).PropInt8("Opacity", 3).U8(0);
  Bytes badValue;
  badValue.U8(1).PropString("PatternWidth", "wide").U8(0);
  std::vector<std::uint8_t> notFramed = Archive({});
  notFramed[0] = 0xFE;
  // Each case breaks one thing: the frame's first byte, an item property that does not exist, or a
  // string where PatternWidth needs an integer. Nested errors prefix the class and property of
  // each enclosing level, outermost first.
  const Case cases[] = {
      {notFramed, "Invalid stream format"},
      {Archive(unknown.B),
       "Error reading TPictureCollectionComponent.List: Error reading TPictureCollectionItem.Opacity: "
       "Property does not exist"},
      {Archive(badValue.B),
       "Error reading TPictureCollectionComponent.List: Error reading TPictureCollectionItem.PatternWidth: "
       "Invalid property value"},
  };
  for (const Case& c : cases) {
    TBytesStream s(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    TPictureCollection pc(nullptr);
    try {
      pc.LoadFromStream(s);
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

// A collection with every property set away from its default.
void FillSample(TPictureCollection& C) {
  // The cells are 3 x 2 with skips 1 and -1. Alongside, there is an 8-bit picture in system memory
  // without transparency and an item with no picture, so a round trip covers every property and
  // both picture kinds.
  auto a = MakeDib(6, 4, [](int x, int y) { return static_cast<TColor>(x * 40 + y * 0x1100); });
  auto b = MakeDib8({Quad(1, 2, 3), Quad(200, 100, 0)});
  TPictureCollectionItem* i1 = AddItem(&C, "Корабль", a.get(), 3, 2);
  i1->SetSkipWidth(1);
  i1->SetSkipHeight(-1);
  i1->SetTransparentColor(clFuchsia);
  TPictureCollectionItem* i2 = AddItem(&C, "b", b.get());
  i2->SetSystemMemory(true);
  i2->SetTransparent(false);
  i2->SetTransparentColor(0x00654321);
  AddItem(&C, "none", nullptr);
}

std::vector<std::uint8_t> Saved(TPictureCollection& C) {
  TMemoryStream s;
  C.SaveToStream(s);
  // Returns the written bytes so that archives can be compared byte for byte.
  return s.Bytes();
}

TEST(PictureArchive, WriteReadWriteGivesTheSameBytes) {
  TPictureCollection c(nullptr);
  FillSample(c);
  // Entry 5 is set so that the missing "ColorTable" text below shows the writer leaves the
  // collection's table out.
  c.ColorTable[5] = Quad(9, 9, 9);
  const std::vector<std::uint8_t> first = Saved(c);
  ASSERT_GT(first.size(), 10u);
  EXPECT_EQ(first[0], 0xFF);
  // A written archive never carries the collection's own table.
  const std::string text(first.begin(), first.end());
  EXPECT_EQ(text.find("ColorTable"), std::string::npos);

  TBytesStream in(first.data(), static_cast<std::int64_t>(first.size()));
  TPictureCollection back(nullptr);
  back.LoadFromStream(in);
  // The reader must consume exactly the bytes written, and saving what was read must give the same
  // bytes again.
  EXPECT_EQ(in.Position(), static_cast<std::int64_t>(first.size()));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetItem(0)->Name(), "Корабль");
  EXPECT_EQ(back.GetItem(0)->SkipHeight(), -1);
  EXPECT_EQ(back.GetItem(0)->SkipWidth(), 1);
  EXPECT_EQ(back.GetItem(0)->PatternWidth(), 3);
  EXPECT_EQ(back.GetItem(0)->TransparentColor(), clFuchsia);
  EXPECT_TRUE(back.GetItem(0)->Transparent());
  EXPECT_TRUE(back.GetItem(1)->SystemMemory());
  EXPECT_FALSE(back.GetItem(1)->Transparent());
  EXPECT_EQ(back.GetItem(1)->TransparentColor(), 0x00654321);
  EXPECT_EQ(back.GetItem(2)->Picture()->Graphic(), nullptr);
  EXPECT_EQ(Saved(back), first);

  // Through a file as well.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pictures_" + std::to_string(getpid()) + ".dan")).string();
  back.SaveToFile(path);
  TPictureCollection fromFile(nullptr);
  fromFile.LoadFromFile(path);
  EXPECT_EQ(Saved(fromFile), first);
  std::filesystem::remove(path);
  // Once the file is removed, loading raises EFOpenError.
  EXPECT_THROW(fromFile.LoadFromFile(path), EFOpenError);
}

// An archive file is read from its mapping: its pictures keep their pixels there (read-only,
// never written through) until they change, and a file cut short says what a stream says.
TEST(PictureArchive, AFileIsReadFromItsMappingAndNeverWritten) {
  TPictureCollection sample(nullptr);
  FillSample(sample);
  const std::vector<std::uint8_t> first = Saved(sample);
  const auto path = std::filesystem::temp_directory_path() / ("pictures_map_" + std::to_string(getpid()) + ".dan");
  // Writes the first Size bytes of the saved archive to path. The loop below calls it with shorter
  // lengths to make files that are cut short.
  auto write = [&](std::size_t Size) {
    const std::string_view bytes(reinterpret_cast<const char*>(first.data()), Size);
    ASSERT_TRUE(WriteFileAtomically(path.string(), bytes));
  };
  write(first.size());
  TPictureCollection c(nullptr);
  c.LoadFromFile(path.string());
  // Removing the file leaves the loaded collection intact. Lent shows the DIB still uses pixels it
  // does not own.
  std::filesystem::remove(path);  // the mapping holds the pixels now
  auto* dib = dynamic_cast<TDIB*>(c.GetItem(0)->Picture()->Graphic());
  ASSERT_NE(dib, nullptr);
  EXPECT_TRUE(dib->Image()->Lent());
  EXPECT_EQ(Saved(c), first);
  // The mapping is read-only: a write that reached it would end the test here.
  const DWORD corner = dib->PixelValue(0, 0), next = dib->PixelValue(1, 0);
  // Changing one pixel makes the DIB take its own copy, so Lent turns false. The changed pixel
  // holds its new value and its neighbour keeps the old one, so the copy starts from the mapped
  // pixels.
  dib->SetPixelValue(0, 0, corner ^ 0xFFFFFF);
  EXPECT_FALSE(dib->Image()->Lent());
  EXPECT_EQ(dib->PixelValue(0, 0), corner ^ 0xFFFFFF);
  EXPECT_EQ(dib->PixelValue(1, 0), next);

  // Lengths 0, 1, half and one byte short: loading the file must fail with a message, and with the
  // same message as loading those bytes from a stream.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, first.size() / 2, first.size() - 1}) {
    SCOPED_TRACE(n);
    write(n);
    std::string fromStream, fromFile;
    try {
      TBytesStream s(first.data(), static_cast<std::int64_t>(n));
      TPictureCollection(nullptr).LoadFromStream(s);
    } catch (const Exception& e) {
      fromStream = e.Message();
    }
    try {
      TPictureCollection(nullptr).LoadFromFile(path.string());
    } catch (const Exception& e) {
      fromFile = e.Message();
    }
    EXPECT_FALSE(fromFile.empty());
    EXPECT_EQ(fromFile, fromStream);
  }
  std::filesystem::remove(path);
}

TEST(PictureArchive, AnArchiveCutShortAtAnyOffsetRaises) {
  TPictureCollection sample(nullptr);
  FillSample(sample);
  // Every length from 0 up to one byte short of the whole, for both the writer's archive and the
  // hand-made one, must raise an Exception.
  for (const std::vector<std::uint8_t>& bytes : {Saved(sample), HandMadeArchive()}) {
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      TBytesStream s(bytes.data(), static_cast<std::int64_t>(n));
      TPictureCollection c(nullptr);
      EXPECT_THROW(c.LoadFromStream(s), Exception) << "cut at " << n << " of " << bytes.size();
    }
  }
}

TEST_F(PicturesTest, TheImageListStreamsItsItems) {
  RedGreen("one");
  auto* root = new TComponent(nullptr);
  // owner deletes root at the end of the test, and copy with it, since root owns copy.
  std::unique_ptr<TComponent> owner(root);
  auto* copy = new TDXImageList(root);
  // SetItems copies List's items into the new list, keeping the cell size and the picture.
  copy->SetItems(List->Items());
  ASSERT_EQ(copy->Items()->Count(), 1);
  EXPECT_EQ(copy->Items()->GetItem(0)->PatternWidth(), 4);
  EXPECT_EQ(copy->Items()->GetItem(0)->Picture()->Width(), 8);
}

}  // namespace
