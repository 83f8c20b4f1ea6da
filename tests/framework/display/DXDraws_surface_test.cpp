// The device's surfaces: clipping, keyed, mirrored and stretched draws, locks, pixels,
// colour matching, pictures and the renderer's blended draws.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PlatformFixture.h"
#include "framework/display/DXDraws.h"

using namespace framework;

namespace {

class SurfaceTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    RegisterDDrawLibrary();
    DDrawResetDisplay();
    DD = std::make_unique<TDirectDraw>(nullptr);
  }
  void TearDown() override {
    DD.reset();
    PlatformFixture::TearDown();
  }

  // A surface in the display's format (RGB565).
  TDirectDrawSurface* Make(int W, int H) {
    auto* s = new TDirectDrawSurface(DD.get());
    s->SetSize(W, H);
    return s;
  }
  // Pixel (x, y) of a numbered surface: x + 16 y + 1.
  TDirectDrawSurface* Numbered(int W, int H) {
    TDirectDrawSurface* s = Make(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) s->SetPixels(x, y, static_cast<DWORD>(x + 16 * y + 1));
    return s;
  }
  // A clipper of one rectangle attached to the surfaces' interfaces, not through their
  // wrappers, which do not know of it yet.
  void AttachClipperBehindTheBack(std::initializer_list<TDirectDrawSurface*> Surfaces, const TRect& Clip) {
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(DD->DrawInterface()->CreateClipper(0, &clipper, nullptr), DD_OK);
    struct {
      RGNDATAHEADER h;
      TRect r;
    } rgn{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1, 16, {}}, Clip};
    clipper->SetClipList(reinterpret_cast<RGNDATA*>(&rgn), 0);
    for (TDirectDrawSurface* s : Surfaces) s->SurfaceInterface()->SetClipper(clipper);
    clipper->Release();
  }
  std::vector<DWORD> Row(TDirectDrawSurface* S, int Y) {
    std::vector<DWORD> r;
    for (int x = 0; x < S->Width(); ++x) r.push_back(S->Pixels(x, Y));
    return r;
  }

  std::unique_ptr<TDirectDraw> DD;
};

TEST(ClipBlitRects, Table) {
  struct Case {
    TRect Dest, Src;
    TRect DestClip, SrcClip;
    bool Result;
    TRect DestOut, SrcOut;
  };
  const TRect screen{0, 0, 100, 80}, pic{0, 0, 16, 10};
  const Case cases[] = {
      // inside: unchanged
      {{10, 10, 26, 20}, {0, 0, 16, 10}, screen, pic, true, {10, 10, 26, 20}, {0, 0, 16, 10}},
      // a source rectangle wider than the source: both shrink together
      {{10, 10, 30, 20}, {0, 0, 20, 10}, screen, pic, true, {10, 10, 26, 20}, {0, 0, 16, 10}},
      // negative X: the source's left edge moves right by the same amount
      {{-3, 5, 13, 15}, {0, 0, 16, 10}, screen, pic, true, {0, 5, 13, 15}, {3, 0, 16, 10}},
      // off the right and bottom edges
      {{90, 75, 106, 85}, {0, 0, 16, 10}, screen, pic, true, {90, 75, 100, 80}, {0, 0, 10, 5}},
      // a source rectangle starting left of the picture
      {{10, 10, 26, 20}, {-4, 0, 12, 10}, screen, pic, true, {14, 10, 26, 20}, {0, 0, 12, 10}},
      // wholly outside
      {{-20, 0, -4, 10}, {0, 0, 16, 10}, screen, pic, false, {0, 0, -4, 10}, {20, 0, 16, 10}},
      {{100, 0, 116, 10}, {0, 0, 16, 10}, screen, pic, false, {100, 0, 100, 10}, {0, 0, 0, 10}},
  };
  for (const Case& c : cases) {
    TRect d = c.Dest, s = c.Src;
    EXPECT_EQ(ClipBlitRects(d, s, c.DestClip, c.SrcClip), c.Result);
    if (c.Result) {
      EXPECT_EQ(d, c.DestOut);
      EXPECT_EQ(s, c.SrcOut);
    }
  }
}

TEST_F(SurfaceTest, DrawClipsAtTheEdges) {
  TDirectDrawSurface* src = Numbered(4, 2);
  TDirectDrawSurface* dst = Make(6, 2);
  dst->Fill(0);
  dst->Draw(-1, 0, src->ClientRect(), src, false);
  EXPECT_EQ(Row(dst, 0), (std::vector<DWORD>{2, 3, 4, 0, 0, 0}));
  dst->Fill(0);
  dst->Draw(4, 1, src->ClientRect(), src, false);
  EXPECT_EQ(Row(dst, 1), (std::vector<DWORD>{0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(Row(dst, 0), (std::vector<DWORD>(6, 0)));
}

TEST_F(SurfaceTest, MirroredDrawsStayInsideTheirCell) {
  // Two cells of 3 x 2 side by side; every draw below names the cell right to left.
  TDirectDrawSurface* src = Numbered(6, 2);  // cell 0: 1 2 3, cell 1: 4 5 6
  TDirectDrawSurface* dst = Make(5, 2);
  struct Case {
    int X;
    TRect Src;
    std::vector<DWORD> Row0, Row1;
  };
  const Case cases[] = {
      // the whole surface mirrored left to right
      {0, {6, 0, 0, 2}, {6, 5, 4, 3, 2}, {22, 21, 20, 19, 18}},
      // cell 1 mirrored (mirroring about the whole surface would show cell 0)
      {1, {6, 0, 3, 2}, {0, 6, 5, 4, 0}, {0, 22, 21, 20, 0}},
      // cell 1 mirrored and cut at the left edge: the cell's right-hand pixels go
      {-1, {6, 0, 3, 2}, {5, 4, 0, 0, 0}, {21, 20, 0, 0, 0}},
      // cell 0 mirrored and cut at the right edge
      {3, {3, 0, 0, 2}, {0, 0, 0, 3, 2}, {0, 0, 0, 19, 18}},
      // cell 0 upside down
      {0, {0, 2, 3, 0}, {17, 18, 19, 0, 0}, {1, 2, 3, 0, 0}},
  };
  for (const Case& c : cases) {
    dst->Fill(0);
    dst->Draw(c.X, 0, c.Src, src, false);
    EXPECT_EQ(Row(dst, 0), c.Row0) << c.X << " " << c.Src.Left;
    EXPECT_EQ(Row(dst, 1), c.Row1) << c.X << " " << c.Src.Left;
  }
}

TEST_F(SurfaceTest, KeyedDrawLeavesNoKeyColourAndChangesNothingElse) {
  TDirectDrawSurface* src = Make(8, 8);
  const DWORD key = src->ColorMatch(clFuchsia);
  TColorConverter conv(16, 0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(key, conv.FromColorRef(RGB(255, 0, 255)));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src->SetPixels(x, y, (x + y) % 3 == 0 ? key : static_cast<DWORD>(0x0100 + x + 8 * y));
  src->SetTransparentColor(key);
  TDirectDrawSurface* dst = Make(20, 20);
  const DWORD background = dst->ColorMatch(clNavy);
  dst->Fill(background);
  dst->Draw(5, 6, src->ClientRect(), src, true);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const DWORD v = dst->Pixels(x, y);
      EXPECT_NE(v, key);
      const bool inside = x >= 5 && x < 13 && y >= 6 && y < 14;
      const int sx = x - 5, sy = y - 6;
      const DWORD want = inside && (sx + sy) % 3 != 0 ? static_cast<DWORD>(0x0100 + sx + 8 * sy) : background;
      EXPECT_EQ(v, want) << x << "," << y;
    }
}

TEST_F(SurfaceTest, DrawFallsBackToBltWhenAClipperAppears) {
  TDirectDrawSurface* src = Numbered(2, 1);
  TDirectDrawSurface* dst = Make(4, 1);
  dst->Fill(0);
  // A clipper attached behind the wrapper's back refuses BltFast; Draw learns it once.
  AttachClipperBehindTheBack({dst}, {0, 0, 3, 1});
  EXPECT_FALSE(dst->HasClipper());
  dst->Draw(2, 0, src->ClientRect(), src, false);
  EXPECT_TRUE(dst->HasClipper());
  EXPECT_EQ(Row(dst, 0), (std::vector<DWORD>{0, 0, 1, 0}));
}

TEST_F(SurfaceTest, StretchDrawClipsToTheSurfaceWithoutAClipper) {
  TDirectDrawSurface* src = Numbered(2, 1);
  TDirectDrawSurface* dst = Make(3, 1);
  dst->Fill(0);
  dst->StretchDraw(TRect{-2, 0, 6, 1}, src->ClientRect(), src, false);
  EXPECT_EQ(dst->DXResult(), DD_OK);
  EXPECT_EQ(Row(dst, 0), (std::vector<DWORD>{1, 1, 2}));
  EXPECT_FALSE(dst->HasClipper());
}

TEST_F(SurfaceTest, OneLockAtATime) {
  TDirectDrawSurface* s = Make(8, 8);
  DDSURFACEDESC a, b;
  ASSERT_TRUE(s->Lock(nullptr, a));
  EXPECT_FALSE(s->Lock(nullptr, b));
  EXPECT_EQ(s->Pixels(1, 1), 0u);  // Pixels cannot lock either
  s->Unlock();
  s->Unlock();  // one too many: nothing happens
  const TRect part{2, 2, 4, 4};
  ASSERT_TRUE(s->Lock(&part, b));
  EXPECT_EQ(static_cast<std::uint8_t*>(b.lpSurface) - static_cast<std::uint8_t*>(a.lpSurface), 2 * a.lPitch + 4);
  s->Unlock();
  const TRect outside{6, 6, 10, 10};
  EXPECT_FALSE(s->Lock(&outside, b));
  EXPECT_EQ(s->DXResult(), DDERR_INVALIDRECT);
  EXPECT_EQ(s->LockCount(), 0);
}

TEST_F(SurfaceTest, EmptySizeLeavesAnInertSurface) {
  TDirectDrawSurface* s = Make(4, 4);
  s->SetSize(0, 10);
  EXPECT_EQ(s->SurfaceInterface(), nullptr);
  s->Fill(5);
  EXPECT_EQ(s->Pixels(0, 0), 0u);
  EXPECT_EQ(s->ColorMatch(clRed), 0u);
  EXPECT_THROW(s->ISurface(), EDirectDrawSurfaceError);
}

TEST_F(SurfaceTest, PixelsOfEveryDepth) {
  struct Case {
    int Bits;
    DWORD Flags, R, G, B, Value;
  };
  const Case cases[] = {{8, DDPF_RGB | platform::DDPF_PALETTEINDEXED8, 0, 0, 0, 0xAB},
                        {16, DDPF_RGB, 0x7C00, 0x03E0, 0x1F, 0x7ABC},
                        {24, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0xABCDEF},
                        {32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0x00ABCDEF}};
  for (const Case& c : cases) {
    TDirectDrawSurface s(DD.get());
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 5;
    d.dwHeight = 3;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    d.ddpfPixelFormat = DDPIXELFORMAT{32, c.Flags, 0, static_cast<DWORD>(c.Bits), c.R, c.G, c.B, 0};
    ASSERT_TRUE(s.CreateFromDescription(d)) << c.Bits;
    EXPECT_EQ(s.BitCount(), c.Bits);
    s.SetPixels(3, 2, c.Value);
    EXPECT_EQ(s.Pixels(3, 2), c.Value);
    EXPECT_EQ(s.Pixels(2, 2), 0u);
    EXPECT_EQ(s.Pixels(5, 0), 0u);  // outside
  }
}

TEST_F(SurfaceTest, ColorMatchLeavesTheFirstPixel) {
  TDirectDrawSurface* s = Make(3, 3);
  s->SetPixels(0, 0, 0x1234);
  EXPECT_EQ(s->ColorMatch(clRed), 0xF800u);
  EXPECT_EQ(s->ColorMatch(clLime), 0x07E0u);
  EXPECT_EQ(s->Pixels(0, 0), 0x1234u);
  EXPECT_EQ(s->LockCount(), 0);
}

TEST_F(SurfaceTest, PicturesInAndOut) {
  TDIB dib;
  dib.SetSize(4, 2, 24);
  dib.Canvas()->Brush().SetColor(clBlue);
  dib.Canvas()->FillRect(TRect{0, 0, 4, 2});
  dib.Canvas()->SetPixels(3, 1, clRed);
  TDirectDrawSurface* s = Make(1, 1);
  s->LoadGraphicRect(&dib, 0, 0, TRect{2, 0, 4, 2});
  ASSERT_EQ(s->Width(), 2);
  EXPECT_EQ(s->Pixels(0, 0), 0x001Fu);
  EXPECT_EQ(s->Pixels(1, 1), 0xF800u);
  s->Assign(&dib);
  EXPECT_EQ(s->Width(), 4);
  EXPECT_EQ(s->Pixels(3, 1), 0xF800u);

  TDIB out;
  out.Assign(s);
  ASSERT_EQ(out.Width(), 4);
  EXPECT_EQ(out.BitCount(), 24);
  EXPECT_EQ(out.Canvas()->Pixels(3, 1), clRed);
  EXPECT_EQ(out.Canvas()->Pixels(0, 0), clBlue);
  EXPECT_EQ(s->LockCount(), 0);
  EXPECT_FALSE(s->Canvas()->HandleAllocated());
}

TEST_F(SurfaceTest, DuplicateSharesThePixels) {
  TDirectDrawSurface* a = Make(2, 2);
  TDirectDrawSurface* b = Make(1, 1);
  b->Assign(a);
  ASSERT_NE(b->SurfaceInterface(), nullptr);
  a->SetPixels(1, 1, 0x4321);
  EXPECT_EQ(b->Pixels(1, 1), 0x4321u);
  TDirectDrawSurface empty(DD.get());
  b->Assign(&empty);
  EXPECT_EQ(b->SurfaceInterface(), nullptr);
}

TEST_F(SurfaceTest, BlendedDrawsGoThroughTheRenderer) {
  TDirectDrawSurface* src = Make(4, 4);
  src->Fill(0xFFFF);
  src->SetPixels(0, 0, 0xF81F);
  src->SetTransparentColor(0xF81F);
  TDirectDrawSurface* dst = Make(16, 16);
  dst->Fill(0);
  dst->DrawAlpha(TRect{0, 0, 4, 4}, src->ClientRect(), src, true, 128);
  const DWORD half = dst->Pixels(1, 1);
  EXPECT_NEAR(static_cast<int>(half >> 11), 16, 1);
  EXPECT_EQ(dst->Pixels(0, 0), 0u);  // the key stays out
  EXPECT_EQ(dst->Pixels(4, 4), 0u);
  // Full alpha copies.
  dst->DrawAlpha(TRect{4, 0, 8, 4}, src->ClientRect(), src, false, 255);
  EXPECT_EQ(dst->Pixels(4, 0), 0xF81Fu);
  EXPECT_EQ(dst->Pixels(5, 1), 0xFFFFu);
  // Angle 0, centred on (10, 10), scaled to 4 x 4.
  dst->Fill(0);
  dst->DrawRotate(10, 10, 4, 4, src->ClientRect(), src, 0.5, 0.5, false, 0);
  EXPECT_EQ(dst->Pixels(9, 9), 0xFFFFu);
  EXPECT_EQ(dst->Pixels(8, 8), 0xF81Fu);
  EXPECT_EQ(dst->Pixels(12, 12), 0u);
  EXPECT_EQ(dst->Pixels(7, 7), 0u);
  // Nothing stays locked.
  EXPECT_EQ(src->LockCount(), 0);
  DDSURFACEDESC d;
  EXPECT_TRUE(dst->Lock(nullptr, d));
  dst->Unlock();
  // A draw onto itself cannot lock twice and draws nothing.
  dst->DrawAlpha(TRect{0, 0, 4, 4}, TRect{8, 8, 12, 12}, dst, false, 100);
  EXPECT_EQ(dst->Pixels(1, 1), 0u);
}

TEST_F(SurfaceTest, CanvasWritesTextAndGivesTheContextBack) {
  TDirectDrawSurface* s = Make(64, 24);
  s->Fill(0);
  TDirectDrawSurfaceCanvas* c = s->Canvas();
  c->Font().SetName("DejaVu Sans");
  c->Font().SetColor(clWhite);
  c->Font().SetHeight(-16);
  c->Brush().SetStyle(TBrushStyle::bsClear);
  if (AddFontResourceA("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") == 0) GTEST_SKIP() << "no DejaVu";
  c->TextOut(2, 2, "Ж");
  DDSURFACEDESC d;
  EXPECT_FALSE(s->Lock(nullptr, d));  // the context holds the surface
  c->Release();
  int lit = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 64; ++x) lit += s->Pixels(x, y) == 0xFFFF;
  EXPECT_GT(lit, 10);
}

TEST_F(SurfaceTest, DeviceFreesWhatItOwns) {
  auto* pal = new TDirectDrawPalette(DD.get());
  PALETTEENTRY e[256] = {};
  EXPECT_TRUE(pal->CreatePalette(DDPCAPS_8BIT, e));
  auto* clip = new TDirectDrawClipper(DD.get());
  clip->SetClipRects({TRect{0, 0, 10, 10}, TRect{20, 5, 30, 8}});
  EXPECT_EQ(clip->DXResult(), DD_OK);
  Make(2, 2);
  Make(3, 3);
  EXPECT_EQ(DD->SurfaceCount(), 2);
  EXPECT_EQ(DD->PaletteCount(), 1);
  EXPECT_EQ(DD->ClipperCount(), 1);
  DD.reset();  // frees them all (the sanitizer build checks for leaks)
}

}  // namespace

TEST_F(SurfaceTest, ARunOfDrawsEndsAsTheDrawsOneByOne) {
  // Keyed and plain sources; draws clipped, mirrored, empty, off the surface and from no
  // source, in a run longer than the surface hands to the display at once.
  TDirectDrawSurface* keyed = Numbered(5, 4);
  const DWORD key = keyed->ColorMatch(clFuchsia);
  for (int i = 0; i < 20; i += 3) keyed->SetPixels(i % 5, i / 5, key);
  keyed->SetTransparentColor(key);
  TDirectDrawSurface* plain = Numbered(3, 3);
  TDirectDrawSurface* sources[] = {keyed, plain, nullptr};
  const TRect rects[] = {{0, 0, 5, 4}, {1, 1, 4, 3}, {5, 0, 0, 4}, {0, 4, 3, 0}, {2, 2, 2, 3}, {0, 0, 3, 3}};
  std::uint32_t seed = 7;
  auto next = [&](int Range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(Range));
  };
  std::vector<TDirectDrawSurface::TDrawItem> items;
  for (int i = 0; i < 150; ++i)
    items.push_back({next(30) - 6, next(24) - 6, &rects[next(6)], sources[next(7) / 3], next(4) != 0});
  // A draw that fails (its source is locked) and then one that does not: the result is the
  // last one's.
  TDirectDrawSurface* busy = Numbered(5, 4);
  DDSURFACEDESC locked;
  ASSERT_TRUE(busy->Lock(nullptr, locked));
  items.push_back({1, 1, &rects[0], busy, true});
  items.push_back({4, 4, &rects[0], keyed, true});

  for (bool clipper : {false, true}) {
    TDirectDrawSurface* one = Make(20, 16);
    TDirectDrawSurface* run = Make(20, 16);
    one->Fill(0x1234);
    run->Fill(0x1234);
    if (clipper) {
      // The run learns it as Draw does.
      AttachClipperBehindTheBack({one, run}, {2, 2, 17, 13});
    }
    for (const auto& d : items) one->Draw(d.X, d.Y, *d.SrcRect, d.Source, d.Transparent);
    run->DrawRun(items.data(), items.size());
    // (Reading pixels sets the result: compare it first.)
    EXPECT_EQ(run->DXResult(), one->DXResult());
    for (int y = 0; y < 16; ++y) EXPECT_EQ(Row(run, y), Row(one, y)) << "row " << y << (clipper ? " (clipper)" : "");
    EXPECT_EQ(run->HasClipper(), clipper);
  }
  busy->Unlock();
}
