/*
 * Tests the DirectDraw emulation against the headless backend. Surfaces are made in chosen pixel
 * formats and written and read pixel by pixel under locks through TColorConverter, so blits, color
 * keys, stretching, mirroring, clipping, locks, device contexts, loss and restore, flip chains,
 * gamma ramps and palettes can be checked value by value. A presented frame is read both as the
 * device records it (DDrawLastFrame) and as the window shows it (headless::LastFrame), and
 * DDrawConversions counts how often one is converted. The fixture releases every surface it made,
 * then the device, and resets the display mode around each test.
 */
#include "platform/ddraw/DDraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlatformFixture.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/Library.h"
#include "platform/core/Windows.h"

using namespace platform;

namespace {

// Masks of the 5-6-5 layout: red in the top 5 bits, green in the middle 6, blue in the low 5.
constexpr DWORD kRGB565[3] = {0xF800, 0x07E0, 0x001F};

DDPIXELFORMAT Format(int Bits, DWORD R = 0, DWORD G = 0, DWORD B = 0) {
  DDPIXELFORMAT pf;
  pf.dwSize = sizeof pf;
  pf.dwRGBBitCount = static_cast<DWORD>(Bits);
  // An 8-bit format is palette indexed and takes no masks; every other depth is RGB with the masks
  // given.
  if (Bits == 8) {
    pf.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  } else {
    pf.dwFlags = DDPF_RGB;
    pf.dwRBitMask = R;
    pf.dwGBitMask = G;
    pf.dwBBitMask = B;
  }
  return pf;
}

DDPIXELFORMAT Rgb565() { return Format(16, kRGB565[0], kRGB565[1], kRGB565[2]); }
// The 5-5-5 layout leaves the top bit of each 16-bit pixel outside all three masks.
DDPIXELFORMAT Rgb555() { return Format(16, 0x7C00, 0x03E0, 0x001F); }
// The same byte masks serve both 24-bit and 32-bit pixels.
DDPIXELFORMAT Rgb888(int Bits) { return Format(Bits, 0xFF0000, 0xFF00, 0xFF); }

class DDrawTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // The display is reset before the device is made, so no mode set by an earlier test is seen.
    DDrawResetDisplay();
    ASSERT_EQ(DirectDrawCreate(nullptr, &DD, nullptr), DD_OK);
  }
  void TearDown() override {
    // Surfaces are released before the device that made them.
    for (auto* s : Made) s->Release();
    if (DD) DD->Release();
    DDrawResetDisplay();
    PlatformFixture::TearDown();
  }

  // Every surface made is kept in Made so that TearDown releases it; on failure a failed
  // expectation is recorded and nullptr returned.
  IDirectDrawSurface* Make(int W, int H, const DDPIXELFORMAT& PF, DWORD Caps = DDSCAPS_OFFSCREENPLAIN) {
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(W);
    d.dwHeight = static_cast<DWORD>(H);
    d.ddpfPixelFormat = PF;
    d.ddsCaps.dwCaps = Caps;
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(DD->CreateSurface(&d, &s, nullptr), DD_OK);
    if (s) Made.push_back(s);
    return s;
  }

  static DWORD Get(IDirectDrawSurface* S, int X, int Y) {
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    EXPECT_EQ(S->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Rows are reached through lPitch, which counts bytes and can exceed the width times the pixel
    // size.
    const auto* row = static_cast<const std::uint8_t*>(d.lpSurface) + static_cast<std::ptrdiff_t>(Y) * d.lPitch;
    // Returns the raw native value of the pixel in the surface's own format, not a COLORREF.
    DWORD v = TColorConverter::GetPixel(row, X, static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount));
    S->Unlock(d.lpSurface);
    return v;
  }
  static void Put(IDirectDrawSurface* S, int X, int Y, DWORD V) {
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    ASSERT_EQ(S->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    auto* row = static_cast<std::uint8_t*>(d.lpSurface) + static_cast<std::ptrdiff_t>(Y) * d.lPitch;
    TColorConverter::PutPixel(row, X, static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount), V);
    S->Unlock(d.lpSurface);
  }
  // V is a native value of the surface's format; the fill covers the whole surface.
  static void FillWith(IDirectDrawSurface* S, DWORD V) {
    DDBLTFX fx;
    fx.dwSize = sizeof fx;
    fx.dwFillColor = V;
    ASSERT_EQ(S->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }
  // Each pixel of a W x H source a distinct value (x + 16 y + 1).
  void Numbered(IDirectDrawSurface* S, int W, int H) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) Put(S, x, y, static_cast<DWORD>(x + 16 * y + 1));
  }

  // The primary of an exclusive 800 x 600 screen of Bits over a shown window, with Backs
  // back buffers (the first in *Back); the caller releases both.
  IDirectDrawSurface* Screen(int Bits, DWORD Backs, IDirectDrawSurface** Back = nullptr) {
    // The window is made and shown only once per test, so later calls reuse it and only change the
    // mode.
    if (!Wnd) {
      Wnd = CreateWindowExA(0, "screen", WS_OVERLAPPED, 0, 0, 800, 600, nullptr, nullptr);
      ShowWindow(Wnd, SW_SHOW);
    }
    EXPECT_EQ(DD->SetCooperativeLevel(Wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    EXPECT_EQ(DD->SetDisplayMode(800, 600, static_cast<DWORD>(Bits)), DD_OK);
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    // With no back buffers the primary is a single surface, made without the flip and complex
    // caps.
    d.dwFlags = DDSD_CAPS | (Backs ? DDSD_BACKBUFFERCOUNT : 0);
    d.dwBackBufferCount = Backs;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | (Backs ? DDSCAPS_FLIP | DDSCAPS_COMPLEX : 0);
    IDirectDrawSurface* front = nullptr;
    EXPECT_EQ(DD->CreateSurface(&d, &front, nullptr), DD_OK);
    if (front && Back) {
      DDSCAPS caps{DDSCAPS_BACKBUFFER};
      EXPECT_EQ(front->GetAttachedSurface(&caps, Back), DD_OK);
    }
    return front;
  }
  static void SetRamp(IDirectDrawSurface* Front, const DDGAMMARAMP& Ramp) {
    void* g = nullptr;
    ASSERT_EQ(Front->QueryInterface(IID_IDirectDrawGammaControl, &g), DD_OK);
    auto* gamma = static_cast<IDirectDrawGammaControl*>(g);
    EXPECT_EQ(gamma->SetGammaRamp(0, &Ramp), DD_OK);
    gamma->Release();
  }
  // Reading the window's frame is what converts it, as the conversion test below counts.
  const headless::TFrame& Shown() const { return headless::LastFrame(BackendWindowOf(Wnd)); }

  IDirectDraw* DD = nullptr;
  std::vector<IDirectDrawSurface*> Made;
  HWND Wnd = nullptr;
};

TEST_F(DDrawTest, LibraryGivesTheEntryPoints) {
  RegisterDDrawLibrary();
  HMODULE m = LoadLibraryA("DDraw.dll");
  ASSERT_NE(m, nullptr);
  for (const char* name : {"DirectDrawEnumerateA", "DirectDrawEnumerateW", "DirectDrawEnumerateExA",
                           "DirectDrawEnumerateExW", "DirectDrawCreate", "DirectDrawCreateEx",
                           "DirectDrawCreateClipper"})
    EXPECT_NE(GetProcAddress(m, name), nullptr) << name;
  // Only DirectDrawCreateEx is called; the loop above checks only that every name resolves.
  auto create = reinterpret_cast<TDirectDrawCreateEx>(GetProcAddress(m, "DirectDrawCreateEx"));
  void* obj = nullptr;
  ASSERT_EQ(create(nullptr, &obj, IID_IDirectDraw7, nullptr), DD_OK);
  static_cast<IDirectDraw7*>(obj)->Release();
  // The older interface id is refused by this entry point, and a device GUID other than the
  // emulated one is refused.
  EXPECT_EQ(create(nullptr, &obj, IID_IDirectDraw, nullptr), DDERR_INVALIDPARAMS);
  GUID other{1, 2, 3, {4}};
  EXPECT_EQ(create(&other, &obj, IID_IDirectDraw7, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
  // DDCREATE_EMULATIONONLY is accepted as a device choice.
  EXPECT_EQ(create(DDCREATE_EMULATIONONLY, &obj, IID_IDirectDraw7, nullptr), DD_OK);
  static_cast<IDirectDraw7*>(obj)->Release();
}

TEST_F(DDrawTest, ModesListIncludesTheGameMode) {
  std::vector<TDDrawMode> seen;
  DD->EnumDisplayModes(0, nullptr, &seen, [](DDSURFACEDESC* d, void* c) -> HRESULT {
    static_cast<std::vector<TDDrawMode>*>(c)->push_back(
        {static_cast<int>(d->dwWidth), static_cast<int>(d->dwHeight), static_cast<int>(d->ddpfPixelFormat.dwRGBBitCount)});
    return DDENUMRET_OK;
  });
  // 800 x 600 at 16 bits must be among the enumerated modes.
  EXPECT_NE(std::find(seen.begin(), seen.end(), TDDrawMode{800, 600, 16}), seen.end());
  // A mode not in the list is refused; a listed one becomes the current mode.
  EXPECT_EQ(DD->SetDisplayMode(801, 600, 16), DDERR_INVALIDMODE);
  EXPECT_EQ(DD->SetDisplayMode(1024, 768, 32), DD_OK);
  EXPECT_EQ(DDrawCurrentMode(), (TDDrawMode{1024, 768, 32}));
}

TEST_F(DDrawTest, KeyedBlitSkipsOnlyTheKeyAcrossFormats) {
  // The source key is a native value of the source; the other pixels land converted by the
  // shared converter.
  for (const DDPIXELFORMAT& sf : {Rgb565(), Rgb555(), Rgb888(24), Rgb888(32)}) {
    IDirectDrawSurface* src = Make(4, 1, sf);
    IDirectDrawSurface* dst = Make(4, 1, Rgb565());
    TColorConverter sc(static_cast<int>(sf.dwRGBBitCount), sf.dwRBitMask, sf.dwGBitMask, sf.dwBBitMask);
    TColorConverter dc(16, kRGB565[0], kRGB565[1], kRGB565[2]);
    // The key is magenta as a native value of the source's own format, so it is written and
    // matched in that format.
    const DWORD key = sc.FromColorRef(RGB(255, 0, 255));
    const COLORREF colours[4] = {RGB(255, 0, 255), RGB(10, 200, 30), RGB(255, 0, 255), RGB(250, 250, 250)};
    for (int x = 0; x < 4; ++x) Put(src, x, 0, sc.FromColorRef(colours[x]));
    // 0x1234 is a marker: wherever it survives, the blit skipped that pixel.
    FillWith(dst, 0x1234);
    DDCOLORKEY ck{key, key};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
    ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(Get(dst, 0, 0), 0x1234u);
    EXPECT_EQ(Get(dst, 2, 0), 0x1234u);
    // A non-key pixel goes through the source format and then the destination's, so the expected
    // value includes the precision each format loses.
    EXPECT_EQ(Get(dst, 1, 0), dc.FromColorRef(sc.ToColorRef(sc.FromColorRef(colours[1]))));
    EXPECT_EQ(Get(dst, 3, 0), dc.FromColorRef(sc.ToColorRef(sc.FromColorRef(colours[3]))));
  }
}

TEST_F(DDrawTest, KeyedBlitOfLongRowsMatchesPixelByPixel) {
  // Long rows go through the wide loop; every pixel is still decided on its own.
  IDirectDrawSurface* src = Make(37, 3, Rgb565());
  IDirectDrawSurface* dst = Make(37, 3, Rgb565());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 37; ++x) Put(src, x, y, (x * 7 + y) % 3 == 0 ? 0xF81F : static_cast<DWORD>(x * 100 + y));
  FillWith(dst, 0x0841);
  DDCOLORKEY ck{0xF81F, 0xF81F};
  src->SetColorKey(DDCKEY_SRCBLT, &ck);
  ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 37; ++x)
      EXPECT_EQ(Get(dst, x, y), (x * 7 + y) % 3 == 0 ? 0x0841u : static_cast<DWORD>(x * 100 + y)) << x << "," << y;
}

TEST_F(DDrawTest, StretchAndMirror) {
  IDirectDrawSurface* src = Make(2, 2, Rgb565());
  IDirectDrawSurface* dst = Make(4, 4, Rgb565());
  Numbered(src, 2, 2);  // 1 2 / 17 18
  // Null rectangles stretch the whole 2 x 2 source over the whole 4 x 4 destination, so each
  // source pixel covers a 2 x 2 block.
  ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  const DWORD twice[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {17, 17, 18, 18}, {17, 17, 18, 18}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(dst, x, y), twice[y][x]);
  DDBLTFX fx;
  fx.dwSize = sizeof fx;
  fx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN;
  TRect d{0, 0, 2, 2};
  ASSERT_EQ(dst->Blt(&d, src, nullptr, DDBLT_DDFX | DDBLT_WAIT, &fx), DD_OK);
  // Mirroring both ways into the top-left 2 x 2 puts source (1, 1), value 18, at (0, 0), and
  // source (0, 0), value 1, at (1, 1).
  EXPECT_EQ(Get(dst, 0, 0), 18u);
  EXPECT_EQ(Get(dst, 1, 0), 17u);
  EXPECT_EQ(Get(dst, 0, 1), 2u);
  EXPECT_EQ(Get(dst, 1, 1), 1u);
}

TEST_F(DDrawTest, ClipListAndRectangleChecks) {
  IDirectDrawSurface* src = Make(4, 4, Rgb565());
  IDirectDrawSurface* dst = Make(8, 8, Rgb565());
  FillWith(src, 0x7777);
  FillWith(dst, 0);
  // The rectangle's right and bottom, 10, run past the 8 x 8 destination, so with no clipper the
  // blit is refused.
  TRect outside{6, 6, 10, 10};
  EXPECT_EQ(dst->Blt(&outside, src, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  // A right edge of 5 runs past the 4-pixel-wide source.
  TRect badSrc{0, 0, 5, 4};
  EXPECT_EQ(dst->Blt(nullptr, src, &badSrc, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  // A 4 x 4 source placed at (5, 5) would reach 9, past the 8-pixel edge.
  EXPECT_EQ(dst->BltFast(5, 5, src, nullptr, 0), DDERR_INVALIDRECT);

  IDirectDrawClipper* clip = nullptr;
  ASSERT_EQ(DD->CreateClipper(0, &clip, nullptr), DD_OK);
  struct {
    RGNDATAHEADER h;
    TRect r[2];
  } rgn{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 2, 32, {}}, {{0, 0, 7, 7}, {7, 0, 8, 1}}};
  ASSERT_EQ(clip->SetClipList(reinterpret_cast<RGNDATA*>(&rgn), 0), DD_OK);
  ASSERT_EQ(dst->SetClipper(clip), DD_OK);
  // The surface keeps the clipper after this Release, as the clipped blit below shows.
  clip->Release();
  // Through a clipper a rectangle past the edge is cut, not refused.
  ASSERT_EQ(dst->Blt(&outside, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // (6, 6) lies inside both the target and the first rectangle; (7, 7) lies in the target but in
  // neither rectangle; (5, 5) lies outside the target.
  EXPECT_EQ(Get(dst, 6, 6), 0x7777u);
  EXPECT_EQ(Get(dst, 7, 7), 0u);  // outside both rectangles
  EXPECT_EQ(Get(dst, 5, 5), 0u);
  // BltFast cannot clip, so a destination with a clipper refuses it.
  EXPECT_EQ(dst->BltFast(0, 0, src, nullptr, 0), DDERR_BLTFASTCANTCLIP);
}

TEST_F(DDrawTest, OneLockAtATime) {
  IDirectDrawSurface* s = Make(8, 8, Rgb565());
  IDirectDrawSurface* other = Make(8, 8, Rgb565());
  DDSURFACEDESC d;
  d.dwSize = DDSURFACEDESC_SIZE;
  // outside runs to 9 on an 8-pixel surface; empty has zero width, since left and right are both
  // 2.
  TRect outside{4, 4, 9, 8}, empty{2, 2, 2, 5};
  EXPECT_EQ(s->Lock(&outside, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
  EXPECT_EQ(s->Lock(&empty, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
  TRect part{2, 3, 4, 5};
  ASSERT_EQ(s->Lock(&part, &d, DDLOCK_WAIT, nullptr), DD_OK);
  DDSURFACEDESC d2;
  d2.dwSize = DDSURFACEDESC_SIZE;
  // While one lock is held, a second lock, a blit from the surface and GetDC are all refused as
  // busy.
  EXPECT_EQ(s->Lock(nullptr, &d2, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(other->BltFast(0, 0, s, nullptr, 0), DDERR_SURFACEBUSY);
  HDC dc = nullptr;
  EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACEBUSY);
  // The address is the rectangle's first pixel.
  DDSURFACEDESC whole;
  whole.dwSize = sizeof whole;
  s->GetSurfaceDesc(&whole);
  ASSERT_EQ(s->Unlock(d.lpSurface), DD_OK);
  // Unlocking a surface that is no longer locked is reported.
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  ASSERT_EQ(s->Lock(nullptr, &d2, DDLOCK_WAIT, nullptr), DD_OK);
  // The part's first pixel is 3 rows down and 2 pixels of 2 bytes across: 3 * pitch + 4 bytes from
  // the whole surface's start.
  EXPECT_EQ(static_cast<std::uint8_t*>(d.lpSurface) - static_cast<std::uint8_t*>(d2.lpSurface), 3 * whole.lPitch + 4);
  s->Unlock(nullptr);
}

TEST_F(DDrawTest, DeviceContextDrawsIntoTheSurface) {
  IDirectDrawSurface* s = Make(8, 8, Rgb565());
  HDC dc = nullptr;
  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  HDC again = nullptr;
  // A second GetDC is refused while the first DC is out.
  EXPECT_EQ(s->GetDC(&again), DDERR_DCALREADYCREATED);
  HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
  TRect r{1, 1, 3, 3};
  FillRect(dc, &r, b);
  DeleteObject(b);
  ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
  // Red drawn through the DC lands as 0xF800 in 5-6-5. The right and bottom edges are exclusive,
  // so (3, 3) keeps the 0 of a new surface.
  EXPECT_EQ(Get(s, 1, 1), 0xF800u);
  EXPECT_EQ(Get(s, 3, 3), 0u);
}

TEST_F(DDrawTest, LostSurfacesRefuseUntilRestoredAndComeBackScrambled) {
  IDirectDrawSurface* s = Make(16, 16, Rgb565());
  IDirectDrawSurface* src = Make(4, 4, Rgb565());
  FillWith(s, 0);
  // DDrawLoseSurfaces marks the surfaces lost, so blits and locks are refused until Restore.
  DDrawLoseSurfaces();
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s->BltFast(0, 0, src, nullptr, 0), DDERR_SURFACELOST);
  DDSURFACEDESC d;
  d.dwSize = DDSURFACEDESC_SIZE;
  EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
  ASSERT_EQ(s->Restore(), DD_OK);
  EXPECT_EQ(s->IsLost(), DD_OK);
  int nonZero = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) nonZero += Get(s, x, y) != 0;
  // The surface was filled with 0 before it was lost, yet after Restore more than 200 of its 256
  // pixels are nonzero.
  EXPECT_GT(nonZero, 200);
}

TEST_F(DDrawTest, FlipChainNeedsExclusiveModeAndPresentsWithGamma) {
  HWND wnd = CreateWindowExA(0, "screen", WS_OVERLAPPED, 0, 0, 800, 600, nullptr, nullptr);
  ShowWindow(wnd, SW_SHOW);
  DDSURFACEDESC d;
  d.dwSize = DDSURFACEDESC_SIZE;
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.dwBackBufferCount = 1;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  IDirectDrawSurface* front = nullptr;
  // A flip chain is refused first without any cooperative level, then with only a normal one.
  EXPECT_EQ(DD->CreateSurface(&d, &front, nullptr), DDERR_NOCOOPERATIVELEVELSET);
  ASSERT_EQ(DD->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);
  EXPECT_EQ(DD->CreateSurface(&d, &front, nullptr), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(DD->SetCooperativeLevel(wnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  ASSERT_EQ(DD->SetDisplayMode(800, 600, 16), DD_OK);
  ASSERT_EQ(DD->CreateSurface(&d, &front, nullptr), DD_OK);
  Made.push_back(front);
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  IDirectDrawSurface* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
  Made.push_back(back);

  FillWith(back, 0xFFFF);
  // Count counts presents, so each Flip adds exactly one.
  const int before = DDrawLastFrame().Count;
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(DDrawLastFrame().Count, before + 1);
  EXPECT_TRUE(DDrawLastFrame().Vsync);
  // White 0xFFFF in 5-6-5 presents as 0xFFFFFF, with 8 bits per channel.
  EXPECT_EQ(DDrawLastFrame().Pixels[0], 0xFFFFFFu);
  auto shown = [&]() -> const headless::TFrame& { return headless::LastFrame(BackendWindowOf(wnd)); };
  ASSERT_EQ(shown().Width, 800);
  EXPECT_EQ(shown().Pixels[0], 0xFFFFFFu);
  // Only the front surface can flip.
  EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);

  // Half the ramp: the presented values halve; the surface keeps its pixels.
  void* g = nullptr;
  ASSERT_EQ(front->QueryInterface(IID_IDirectDrawGammaControl, &g), DD_OK);
  auto* gamma = static_cast<IDirectDrawGammaControl*>(g);
  DDGAMMARAMP ramp;
  ASSERT_EQ(gamma->GetGammaRamp(0, &ramp), DD_OK);
  EXPECT_EQ(ramp.red[255], 65535);
  // Entry i becomes i * 257 / 2; for 255 that is 65535 / 2 = 32767, whose top byte 0x7F is what
  // white presents as.
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(i * 257 / 2);
  ASSERT_EQ(gamma->SetGammaRamp(0, &ramp), DD_OK);
  gamma->Release();
  FillWith(back, 0xFFFF);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(DDrawLastFrame().Pixels[0], 0x7F7F7Fu);
  EXPECT_EQ(shown().Pixels[0], 0x7F7F7Fu);
  // The ramp acts only on what is presented; the surface still holds 0xFFFF.
  EXPECT_EQ(Get(front, 0, 0), 0xFFFFu);
}

// A full screen is the active window's: when the focus goes elsewhere the window is
// minimised and the screen's surfaces (and the device's others) are lost, and none can be
// restored until the window is active again. The last frame stays in the window.
TEST_F(DDrawTest, AnExclusiveScreenIsGivenBackWhileItsWindowIsInactive) {
  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* front = Screen(16, 1, &back);
  ASSERT_NE(front, nullptr);
  Made.push_back(front);
  Made.push_back(back);
  // An offscreen surface in video memory is lost along with the screen.
  IDirectDrawSurface* picture = Make(8, 8, Rgb565(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
  FillWith(back, 0xFFFF);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // Focus changes injected into the backend act only when the loop runs.
  auto loop = [] {
    MSG m;
    while (PeekMessageA(m)) DispatchMessageA(m);
  };
  const TBackendWindow window = BackendWindowOf(Wnd);

  headless::InjectFocus(window, false);
  loop();
  EXPECT_TRUE(IsIconic(Wnd));
  EXPECT_TRUE(headless::Windows()[0].Minimized);
  for (IDirectDrawSurface* s : {front, back, picture}) {
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    // Restore is refused while the window is inactive, and so is Flip.
    EXPECT_EQ(s->Restore(), DDERR_WRONGMODE);
  }
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  // The window still shows the last frame presented before the focus went.
  EXPECT_EQ(headless::LastFrame(window).Pixels[0], 0xFFFFFFu);

  headless::RestoreByUser(window);
  loop();
  EXPECT_FALSE(IsIconic(Wnd));
  // Restoring the front also restores the back buffer attached to it, which is not restored on its
  // own.
  for (IDirectDrawSurface* s : {front, picture}) EXPECT_EQ(s->Restore(), DD_OK);
  EXPECT_EQ(back->IsLost(), DD_OK);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // Left exclusive mode, the device no longer follows the window.
  ASSERT_EQ(DD->SetCooperativeLevel(Wnd, DDSCL_NORMAL), DD_OK);
  headless::InjectFocus(window, false);
  loop();
  // After a normal cooperative level, a focus loss neither minimises the window nor loses
  // surfaces.
  EXPECT_FALSE(IsIconic(Wnd));
  EXPECT_EQ(picture->IsLost(), DD_OK);
}

// A frame is converted when it is read, not when it is shown: after many frames of changing
// content the display and the window both show the last one as converting it at its
// present gives, gamma and all, and each converts it once.
TEST_F(DDrawTest, FramesAreConvertedOnlyWhenReadAndThenAsPresented) {
  IDirectDrawSurface* back = nullptr;
  IDirectDrawSurface* front = Screen(16, 1, &back);
  ASSERT_TRUE(front && back);
  Made.push_back(front);
  Made.push_back(back);
  DDGAMMARAMP ramp;
  // Red is halved, green passes through, and blue is inverted, so each channel shows a different
  // effect of the ramp.
  for (int i = 0; i < 256; ++i) {
    ramp.red[i] = static_cast<WORD>(i * 257 / 2);
    ramp.green[i] = static_cast<WORD>(i * 257);
    ramp.blue[i] = static_cast<WORD>(65535 - i * 257);
  }
  SetRamp(front, ramp);
  IDirectDrawSurface* sprite = Make(16, 16, Rgb565());
  Numbered(sprite, 16, 16);
  // The sprite's corner is set to white so that a known value can be traced through the ramp.
  Put(sprite, 0, 0, 0xFFFF);

  // What the present itself would have made of the last frame.
  TPresentTable table;
  // The table built with the same format and ramp makes the expected picture independently of any
  // frame read.
  table.Build(TColorConverter(16, kRGB565[0], kRGB565[1], kRGB565[2]), ramp);
  std::vector<std::uint32_t> expected(800 * 600);
  auto convertBack = [&] {
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    table.Convert(static_cast<const std::uint8_t*>(d.lpSurface), d.lPitch, expected.data(), 800, 600);
    back->Unlock(d.lpSurface);
  };

  (void)Shown();
  const int count = DDrawLastFrame().Count, converted = DDrawConversions();
  constexpr int kFrames = 24;
  for (int i = 0; i < kFrames; ++i) {
    // The content changes on every frame, so an early conversion would differ from the last frame.
    FillWith(back, static_cast<DWORD>(0x0841 * i));
    // The sprite moves 30 right and 20 down each frame; the last, i = 23, sits at (690, 460), well
    // inside 800 x 600.
    ASSERT_EQ(back->BltFast(static_cast<DWORD>(30 * i), static_cast<DWORD>(20 * i), sprite, nullptr, 0), DD_OK);
    // The expected picture is taken from the back buffer just before the last flip, while it still
    // holds that frame.
    if (i == kFrames - 1) convertBack();
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  }
  // Twenty-four presents converted nothing.
  EXPECT_EQ(DDrawConversions(), converted);
  const TDDrawFrame& f = DDrawLastFrame();
  EXPECT_EQ(f.Count, count + kFrames);
  ASSERT_EQ(f.Pixels.size(), expected.size());
  EXPECT_TRUE(f.Pixels == expected);
  // The sprite's white corner, through the ramp.
  EXPECT_EQ(f.Pixels[(20 * (kFrames - 1)) * 800 + 30 * (kFrames - 1)], 0x7FFF00u);
  // The first read converts once, and a second read of the same frame does not convert again.
  EXPECT_EQ(DDrawConversions(), converted + 1);
  EXPECT_TRUE(DDrawLastFrame().Pixels == expected);
  EXPECT_EQ(DDrawConversions(), converted + 1);
  EXPECT_TRUE(Shown().Pixels == expected);
  EXPECT_TRUE(Shown().Pixels == expected);
  // The window converts the frame once for itself, however often it is read.
  EXPECT_EQ(DDrawConversions(), converted + 2);
}

// What a frame shows is fixed at its present: the screen's memory written under a lock, or
// its palette changed, before anyone reads the frame changes nothing in it.
TEST_F(DDrawTest, AFrameKeepsItsPictureUntilRead) {
  // The same checks run with a lone primary and with one back buffer.
  for (DWORD backs : {0u, 1u}) {
    SCOPED_TRACE(backs);
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* front = Screen(16, backs, backs ? &back : nullptr);
    ASSERT_NE(front, nullptr);
    if (back) {
      FillWith(back, 0xFFFF);
      ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    } else {
      FillWith(front, 0xFFFF);
    }
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    // Leaves the primary locked after writing pixel 0, so the frame can be read while its memory
    // is under a write lock.
    auto write = [&](DWORD V) {
      ASSERT_EQ(front->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      TColorConverter::PutPixel(static_cast<std::uint8_t*>(d.lpSurface), 0, 16, V);
    };
    // Read by the display while the memory is written, then by the window.
    write(0);
    // Both readers still show the last presented white while the memory under the lock already
    // holds black.
    EXPECT_EQ(DDrawLastFrame().Pixels[0], 0xFFFFFFu);
    EXPECT_EQ(Shown().Pixels[0], 0xFFFFFFu);
    ASSERT_EQ(front->Unlock(d.lpSurface), DD_OK);  // presents
    EXPECT_EQ(DDrawLastFrame().Pixels[0], 0u);
    // The window reads after the next write.
    write(0xFFFF);
    // The window had not read since the first unlock, so it shows the black presented then and not
    // the white now under the lock.
    EXPECT_EQ(Shown().Pixels[0], 0u);
    ASSERT_EQ(front->Unlock(d.lpSurface), DD_OK);
    EXPECT_EQ(Shown().Pixels[0], 0xFFFFFFu);
    EXPECT_EQ(DDrawLastFrame().Pixels[0], 0xFFFFFFu);
    // These surfaces are not in Made, so each pass releases its own before making the next screen.
    if (back) back->Release();
    front->Release();
  }

  IDirectDrawSurface* front = Screen(8, 0);
  ASSERT_NE(front, nullptr);
  Made.push_back(front);
  PALETTEENTRY e[256] = {};
  // Entry 1 is pure red; every other entry stays zero.
  e[1] = PALETTEENTRY{255, 0, 0, 0};
  IDirectDrawPalette* pal = nullptr;
  ASSERT_EQ(DD->CreatePalette(DDPCAPS_8BIT, e, &pal, nullptr), DD_OK);
  ASSERT_EQ(front->SetPalette(pal), DD_OK);
  pal->Release();
  // Filling the primary presents it, so the frame shows index 1 as red.
  FillWith(front, 1);
  const PALETTEENTRY blue{0, 0, 255, 0};
  // Changing entry 1 to blue does not change a frame already presented; only the next fill shows
  // blue.
  ASSERT_EQ(pal->SetEntries(0, 1, 1, &blue), DD_OK);
  EXPECT_EQ(DDrawLastFrame().Pixels[0], 0xFF0000u);
  EXPECT_EQ(Shown().Pixels[0], 0xFF0000u);
  FillWith(front, 1);
  EXPECT_EQ(DDrawLastFrame().Pixels[0], 0x0000FFu);
}

TEST_F(DDrawTest, GammaCanBeReportedMissing) {
  // Gamma is reported missing both in the caps and by QueryInterface.
  DDrawSetGammaAvailable(false);
  DDCAPS caps;
  caps.dwSize = DDCAPS_SIZE;
  ASSERT_EQ(DD->GetCaps(&caps, nullptr), DD_OK);
  EXPECT_EQ(caps.dwCaps2 & DDCAPS2_PRIMARYGAMMA, 0u);
  IDirectDrawSurface* s = Make(4, 4, Rgb565());
  void* g = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_IDirectDrawGammaControl, &g), E_NOINTERFACE);
}

TEST_F(DDrawTest, IndexedSurfacesConvertThroughTheirPalette) {
  IDirectDrawSurface* src = Make(2, 1, Format(8));
  IDirectDrawSurface* dst = Make(2, 1, Rgb888(32));
  PALETTEENTRY e[256] = {};
  e[1] = PALETTEENTRY{255, 0, 0, 0};
  e[2] = PALETTEENTRY{0, 0, 255, 0};
  IDirectDrawPalette* pal = nullptr;
  ASSERT_EQ(DD->CreatePalette(DDPCAPS_8BIT, e, &pal, nullptr), DD_OK);
  ASSERT_EQ(src->SetPalette(pal), DD_OK);
  // A palette is refused on a 32-bit RGB surface.
  EXPECT_EQ(dst->SetPalette(pal), DDERR_INVALIDPIXELFORMAT);
  pal->Release();
  Put(src, 0, 0, 1);
  Put(src, 1, 0, 2);
  ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, 0), DD_OK);
  // Indices 1 and 2 convert through the palette to red and blue; only the low 24 bits are
  // compared.
  EXPECT_EQ(Get(dst, 0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Get(dst, 1, 0) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace

namespace {

// Every pixel of a surface, read under a lock for reading only (which keeps its spans).
std::vector<DWORD> Pixels(IDirectDrawSurface* S) {
  DDSURFACEDESC d;
  d.dwSize = DDSURFACEDESC_SIZE;
  std::vector<DWORD> out;
  // Returns an empty vector when the lock fails; otherwise the pixels are row by row in native
  // values.
  if (S->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return out;
  const int bits = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount);
  for (DWORD y = 0; y < d.dwHeight; ++y)
    for (DWORD x = 0; x < d.dwWidth; ++x)
      out.push_back(TColorConverter::GetPixel(static_cast<const std::uint8_t*>(d.lpSurface) + y * d.lPitch,
                                              static_cast<int>(x), bits));
  S->Unlock(d.lpSurface);
  return out;
}

// What a keyed blit of the whole source (W x H) to (X, Y), within the same format, leaves:
// the source pixel where it is not the key, the old destination elsewhere.
std::vector<DWORD> Expected(const std::vector<DWORD>& Dest, int DW, const std::vector<DWORD>& Src, int SW, int X,
                            int Y, DWORD Mask, DWORD Key) {
  // The reference the blits are checked against. Pixels that fall off the destination are skipped,
  // as are those whose value, masked to the format's bits, equals the key. Every other source
  // pixel overwrites its destination pixel.
  std::vector<DWORD> out = Dest;
  const int SH = static_cast<int>(Src.size()) / SW, DH = static_cast<int>(Dest.size()) / DW;
  for (int y = 0; y < SH; ++y)
    for (int x = 0; x < SW; ++x) {
      const DWORD v = Src[static_cast<std::size_t>(y * SW + x)];
      if (X + x < 0 || X + x >= DW || Y + y < 0 || Y + y >= DH || (v & Mask) == Key) continue;
      out[static_cast<std::size_t>((Y + y) * DW + X + x)] = v;
    }
  return out;
}

}  // namespace

TEST_F(DDrawTest, KeyedBlitsFromSpansMatchThePixelTestAcrossFormatsAndClips) {
  // A fixed seed makes the sizes, keys and positions the same on every run.
  std::uint32_t seed = 99;
  auto next = [&](int Range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(Range));
  };
  struct TCase {
    DDPIXELFORMAT PF;
    DWORD Mask;
  };
  for (const TCase& c : {TCase{Rgb565(), 0xFFFF}, TCase{Rgb555(), 0x7FFF}, TCase{Rgb888(24), 0xFFFFFF},
                         TCase{Rgb888(32), 0xFFFFFF}, TCase{Format(8), 0xFF}}) {
    const int bits = static_cast<int>(c.PF.dwRGBBitCount);
    for (int round = 0; round < 12; ++round) {
      // Sources are 1 to 40 by 1 to 6 pixels and destinations 1 to 50 by 1 to 8, so short rows and
      // single pixels come up as often as longer ones.
      const int sw = 1 + next(40), sh = 1 + next(6), dw = 1 + next(50), dh = 1 + next(8);
      IDirectDrawSurface* src = Make(sw, sh, c.PF);
      IDirectDrawSurface* dst = Make(dw, dh, c.PF);
      // The key is 0 to 3, masked to the format.
      const DWORD key = static_cast<DWORD>(next(4)) & c.Mask;
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
          Put(src, x, y, next(3) == 0 ? key | (bits == 16 && c.Mask == 0x7FFF ? 0x8000u : 0u)
                                      : static_cast<DWORD>(next(1 << std::min(bits, 24))));
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) Put(dst, x, y, static_cast<DWORD>(next(250)));
      DDCOLORKEY ck{key, key};
      ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
      // x runs from -sw to dw - 1, so the picture can lie wholly off the left or top edge, overlap
      // either edge, or lie wholly inside.
      const int x = next(dw + sw) - sw, y = next(dh + sh) - sh;
      const std::vector<DWORD> want = Expected(Pixels(dst), dw, Pixels(src), sw, x, y, c.Mask, key);
      // Through a clip list: the part of the picture on the surface (twice, the second time
      // from the spans already made).
      for (int pass = 0; pass < 2; ++pass) {
        IDirectDrawSurface* d2 = Make(dw, dh, c.PF);
        std::vector<DWORD> before = Pixels(dst);
        // Each pass blits onto a fresh copy of the destination, so both passes start from the same
        // pixels.
        for (int i = 0; i < dw * dh; ++i) Put(d2, i % dw, i / dw, before[static_cast<std::size_t>(i)]);
        IDirectDrawClipper* clip = nullptr;
        ASSERT_EQ(DD->CreateClipper(0, &clip, nullptr), DD_OK);
        struct {
          RGNDATAHEADER h;
          TRect r;
        } rgn{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1, sizeof(TRect), TRect{0, 0, dw, dh}}, TRect{0, 0, dw, dh}};
        clip->SetClipList(reinterpret_cast<RGNDATA*>(&rgn), 0);
        d2->SetClipper(clip);
        const TRect to{x, y, x + sw, y + sh};
        ASSERT_EQ(d2->Blt(&to, src, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
        d2->SetClipper(nullptr);
        clip->Release();
        // The second pass uses the same source and key, so it exercises spans kept from the first.
        EXPECT_EQ(Pixels(d2), want) << bits << " bits, round " << round << ", pass " << pass;
      }
    }
  }
}

TEST_F(DDrawTest, SpansFollowEveryChangeOfTheSourceAndItsKey) {
  IDirectDrawSurface* src = Make(8, 2, Rgb565());
  IDirectDrawSurface* dst = Make(8, 2, Rgb565());
  // Every third pixel, counting from 0, is the key; the others are 0x100 plus their index.
  for (int i = 0; i < 16; ++i) Put(src, i % 8, i / 8, i % 3 == 0 ? 0xF81F : static_cast<DWORD>(0x100 + i));
  DDCOLORKEY ck{0xF81F, 0xF81F};
  src->SetColorKey(DDCKEY_SRCBLT, &ck);
  auto check = [&](const char* What) {
    FillWith(dst, 0x0841);
    // Expected is given the key currently in ck, so each check follows the latest key change.
    const std::vector<DWORD> want = Expected(Pixels(dst), 8, Pixels(src), 8, 0, 0, 0xFFFF, ck.dwColorSpaceLowValue);
    ASSERT_EQ(dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
    EXPECT_EQ(Pixels(dst), want) << What;
  };
  check("first blit");
  // Overwrites a key pixel with a non-key value, so spans from the first blit no longer fit.
  Put(src, 0, 0, 0x1111);  // a lock for writing
  check("after a lock");
  FillWith(dst, 0xF81F);
  const TRect half{0, 0, 4, 2};
  // dst was filled with the key value, so its left half copied onto the source's right half, with
  // no key, makes those four columns all key.
  ASSERT_EQ(src->BltFast(4, 0, dst, &half, DDBLTFAST_NOCOLORKEY), DD_OK);  // a blit onto it
  check("after a blit onto the source");
  // 0x0105 is pixel 5, which was not a key pixel, so changing the key moves which pixels are
  // skipped.
  ck = DDCOLORKEY{0x0105, 0x0105};
  src->SetColorKey(DDCKEY_SRCBLT, &ck);
  check("after a key change");
  HDC dc = nullptr;
  ASSERT_EQ(src->GetDC(&dc), DD_OK);
  SetPixel(dc, 1, 1, RGB(255, 255, 255));
  src->ReleaseDC(dc);
  check("after drawing through a device context");
  IDirectDrawSurface* dup = nullptr;
  ASSERT_EQ(DD->DuplicateSurface(src, &dup), DD_OK);
  // Pixel (2, 1), index 10, was 0x010A; writing the current key there through the duplicate
  // changes the source.
  Put(dup, 2, 1, 0x0105);  // the duplicate shares the memory
  check("after a write through a duplicate");
  dup->Release();
  DDrawLoseSurfaces();
  ASSERT_EQ(src->Restore(), DD_OK);
  ASSERT_EQ(dst->Restore(), DD_OK);
  // Restore scrambles the contents, so the spans must be made again from what the source now
  // holds.
  check("after a restore");
}

TEST_F(DDrawTest, ARunMakesItsSpriteBlitsInOrderAndStopsAtTheFirstOther) {
  constexpr DWORD kKey = 0xF81F, kKeyed = DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT;
  auto keyedSource = [&](const DDPIXELFORMAT& PF, DWORD Low, DWORD High) {
    IDirectDrawSurface* s = Make(6, 3, PF);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) Put(s, x, y, (x + y) % 3 == 0 ? kKey : static_cast<DWORD>(0x100 + x + 8 * y));
    DDCOLORKEY ck{Low, High};
    // Unequal low and high values form a key range and need DDCKEY_COLORSPACE.
    EXPECT_EQ(s->SetColorKey(DDCKEY_SRCBLT | (Low != High ? DDCKEY_COLORSPACE : 0), &ck), DD_OK);
    return s;
  };
  IDirectDrawSurface* src = keyedSource(Rgb565(), kKey, kKey);
  IDirectDrawSurface* dst = Make(16, 8, Rgb565());
  const TRect whole{0, 0, 6, 3};
  using TItem = IDirectDrawSurface::TBltFastItem;
  // Expected uses src's pixels, so this model fits only items whose source is src.
  auto expected = [&](std::vector<DWORD> Dest, std::initializer_list<TItem> Items) {
    for (const TItem& i : Items)
      Dest = Expected(Dest, 16, Pixels(src), 6, static_cast<int>(i.X), static_cast<int>(i.Y), 0xFFFF, kKey);
    return Dest;
  };

  // Overlapping blits, made in order.
  FillWith(dst, 0x0841);
  // a and b overlap, so the order matters; c at (10, 5) fills the 16 x 8 destination exactly to
  // its edge.
  const TItem a{0, 0, src, whole, kKeyed}, b{3, 1, src, whole, kKeyed}, c{10, 5, src, whole, kKeyed};
  const std::vector<DWORD> all = expected(Pixels(dst), {a, b, c});
  const TItem run[] = {a, b, c};
  // The return value counts the blits made.
  EXPECT_EQ(dst->BltFastRun(run, 3), 3u);
  EXPECT_EQ(Pixels(dst), all);

  // Every other blit ends the run before it, with nothing of it drawn.
  IDirectDrawSurface* unkeyed = Make(6, 3, Rgb565());
  IDirectDrawSurface* ranged = keyedSource(Rgb565(), 0x0100, 0x0200);
  // The same key value masked to 15 bits, but in the 5-5-5 layout, so the source's layout differs
  // from the destination's.
  IDirectDrawSurface* other = keyedSource(Rgb555(), kKey & 0x7FFF, kKey & 0x7FFF);
  IDirectDrawSurface* locked = keyedSource(Rgb565(), kKey, kKey);
  struct TStop {
    const char* What;
    TItem Item;
  };
  const TStop stops[] = {
      {"not keyed", {3, 1, src, whole, DDBLTFAST_NOCOLORKEY | DDBLTFAST_WAIT}},
      {"destination key", {3, 1, src, whole, kKeyed | DDBLTFAST_DESTCOLORKEY}},
      {"no source", {3, 1, nullptr, whole, kKeyed}},
      {"a source without a key", {3, 1, unkeyed, whole, kKeyed}},
      {"a key range", {3, 1, ranged, whole, kKeyed}},
      {"another layout", {3, 1, other, whole, kKeyed}},
      {"a locked source", {3, 1, locked, whole, kKeyed}},
      {"its own memory", {3, 1, dst, TRect{0, 0, 2, 2}, kKeyed}},
      {"outside the source", {3, 1, src, TRect{0, 0, 7, 3}, kKeyed}},
      {"past the destination", {11, 1, src, whole, kKeyed}},
  };
  DDSURFACEDESC d;
  d.dwSize = DDSURFACEDESC_SIZE;
  // This source stays locked through the loop, so the locked-source case meets a real lock.
  ASSERT_EQ(locked->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  for (const TStop& s : stops) {
    FillWith(dst, 0x0841);
    const std::vector<DWORD> first = expected(Pixels(dst), {a});
    const TItem items[] = {a, s.Item, c};
    // a is drawn; the item after it is not drawn and neither is c, so the run reports 1.
    EXPECT_EQ(dst->BltFastRun(items, 3), 1u) << s.What;
    EXPECT_EQ(Pixels(dst), first) << s.What;
  }
  locked->Unlock(d.lpSurface);

  // A destination that is busy or has a clipper makes none.
  ASSERT_EQ(dst->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // A locked destination makes the whole run refuse, drawing nothing.
  EXPECT_EQ(dst->BltFastRun(run, 3), 0u);
  dst->Unlock(d.lpSurface);
  IDirectDrawClipper* clip = nullptr;
  ASSERT_EQ(DD->CreateClipper(0, &clip, nullptr), DD_OK);
  dst->SetClipper(clip);
  // A destination with a clipper also makes none, as BltFast cannot clip.
  EXPECT_EQ(dst->BltFastRun(run, 3), 0u);
  dst->SetClipper(nullptr);
  clip->Release();
}
