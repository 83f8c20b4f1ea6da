// The renderer's behaviour: formats and tables, the worked values of the blends and the
// fixed-point steps, clipping and rotation, the kept quirks and the mended faults.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "RenderTestSupport.h"

using namespace rendertest;
using platform::Rect;

namespace {

constexpr TRenderForm BothForms[] = {TRenderForm::Mmx, TRenderForm::Plain};
constexpr TRenderEngine BothEngines[] = {TRenderEngine::Generated, TRenderEngine::Interpreter};

// Every combination of engine and form, each with a fresh scope.
template <class F>
void ForEachWay(F&& Body) {
  for (TRenderEngine E : BothEngines)
    for (TRenderForm Fm : BothForms) {
      TEngineScope Scope(E, Fm);
      SCOPED_TRACE(std::string(E == TRenderEngine::Generated ? "generated" : "interpreted") +
                   (Fm == TRenderForm::Mmx ? "/mmx" : "/plain"));
      Body();
    }
}

int CountDiffering(TGuardedImage& I, std::uint32_t Background) {
  int n = 0;
  for (int y = 0; y < I.S.Height; ++y)
    for (int x = 0; x < I.S.Width; ++x) n += I.Pixel(x, y) != Background;
  return n;
}

// ------------------------------------------------------------ formats and tables

TEST(Formats, BitFunctions) {
  struct {
    std::uint32_t Value, Highest, Lowest, Count;
  } const Cases[] = {
      {0, 0, 31, 0},          {1, 0, 0, 1},          {2, 1, 1, 1},
      {0xF800, 15, 11, 5},    {0x80000000u, 31, 31, 1}, {0xFFFFFFFFu, 31, 0, 32},
      {0x00FF0000, 23, 16, 8},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(HighestBit(C.Value), C.Highest) << C.Value;
    EXPECT_EQ(LowestBit(C.Value), C.Lowest) << C.Value;
    EXPECT_EQ(BitCount(C.Value), C.Count) << C.Value;
  }
}

TEST(Formats, MakeChannel) {
  struct {
    std::uint32_t Mask;
    bool Exact;
    std::uint32_t Bits, Shift, LeftShift;
  } const Cases[] = {
      {0xF800, false, 5, 8, 0},     {0x07E0, false, 6, 3, 0}, {0x001F, false, 5, 0, 3},
      {0xFF0000, false, 8, 16, 0},  {0x00FF, false, 8, 0, 0}, {0xFF, true, 8, 0, 0},
      {0x0F, true, 4, 0, 0},        {0xF000, false, 4, 8, 0}, {0, false, 0, 23, 0},
  };
  for (const auto& C : Cases) {
    const TRenderChannel R = MakeChannel(C.Mask, C.Exact);
    EXPECT_EQ(R.Mask, C.Mask);
    EXPECT_EQ(R.Bits, C.Bits) << C.Mask;
    EXPECT_EQ(R.Shift, C.Shift) << C.Mask;
    EXPECT_EQ(R.LeftShift, C.LeftShift) << C.Mask;
  }
}

TEST(Formats, ChannelSetsAndSameFormat) {
  TGuardedImage A = Rgb565(2, 2), B = Rgb565(2, 2), I(2, 2, 8), J(2, 2, 4);
  SetIndexed(I.S);
  SetIndexed(J.S);
  EXPECT_EQ(ChannelSetOf(A.S), chColour);
  EXPECT_EQ(ChannelSetOf(I.S), chColour);
  SetRGB(B.S, 0x0F00, 0x00F0, 0x000F, 0xF000);
  EXPECT_EQ(ChannelSetOf(B.S), chAll);
  EXPECT_FALSE(SameRenderFormat(A.S, B.S));
  EXPECT_TRUE(SameRenderFormat(I.S, I.S));
  EXPECT_FALSE(SameRenderFormat(I.S, J.S));  // masks differ
  EXPECT_FALSE(SameRenderFormat(A.S, I.S));
  // Bit counts are not compared.
  TGuardedImage W24(2, 2, 24), W32(2, 2, 32);
  SetRGB(W24.S, 0xFF0000, 0xFF00, 0xFF);
  SetRGB(W32.S, 0xFF0000, 0xFF00, 0xFF);
  EXPECT_TRUE(SameRenderFormat(W24.S, W32.S));
}

TEST(Formats, FillRenderSurfaceFromADescription) {
  std::uint16_t Pixels[4 * 3];
  RenderSurface RS;
  FillRenderSurface(RS, 0x40 /* RGB */, 16, 0xF800, 0x07E0, 0x001F, 4, 3, -8, Pixels + 8);
  EXPECT_EQ(RS.Kind, rskRGB);
  EXPECT_EQ(RS.Pitch, -8);
  EXPECT_EQ(RS.PitchLog2, 3u);
  EXPECT_EQ(RS.A.Mask, 0u);
  EXPECT_EQ(RS.B.LeftShift, 3u);

  TRenderPaletteEntry Pal[256];
  Pal[7] = {10, 20, 30, 0};
  std::uint8_t Idx[4];
  FillRenderSurface(RS, DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 4, 1, 4, Idx, Pal);
  EXPECT_EQ(RS.Kind, rskIndexed);
  EXPECT_EQ(RS.Index.Mask, 0xFFu);
  EXPECT_EQ(RS.IndexAlpha.Mask, 0u);
  EXPECT_EQ(RS.Palette[7].Green, 20);
}

TEST(Tables, SaturateClampAndCosine) {
  EXPECT_EQ(SaturateTable[0], 0);
  EXPECT_EQ(SaturateTable[255], 255);
  EXPECT_EQ(SaturateTable[256], 255);
  EXPECT_EQ(SaturateTable[511], 255);
  EXPECT_EQ(ClampTable[0], 0);        // d = -255
  EXPECT_EQ(ClampTable[254], 0);      // d = -1
  EXPECT_EQ(ClampTable[255], 0);      // d = 0
  EXPECT_EQ(ClampTable[255 + 77], 77);
  EXPECT_EQ(ClampTable[510], 255);
  EXPECT_DOUBLE_EQ(RenderCos(0), 1.0);
  EXPECT_DOUBLE_EQ(RenderCos(128), -1.0);
  EXPECT_DOUBLE_EQ(RenderSin(64), 1.0);
  EXPECT_DOUBLE_EQ(RenderSin(192), -1.0);
  EXPECT_DOUBLE_EQ(RenderCos(256 + 128), -1.0);  // the angle wraps at 256
  EXPECT_NEAR(RenderSin(32), std::sqrt(0.5), 1e-12);
}

// ------------------------------------------------------------ worked values

// One 565 source pixel drawn over one 565 destination pixel with each operation.
TEST(Blend, RoundsLikeTheTable) {
  struct {
    std::uint8_t Op;
    std::int32_t Alpha;
    std::uint16_t Src, Dst, Expected;
  } const Cases[] = {
      {10, 150, 0xFFFF, 0x0000, 0x9492}, {10, 0, 0xFFFF, 0x1234, 0x0A14},
      {10, 255, 0x8410, 0x0000, 0x7BEF}, {10, 128, 0xF800, 0x001F, 0x780F},
      {10, 64, 0x07E0, 0xF81F, 0xB9F7},  {11, 150, 0xFFFF, 0x0000, 0x632C},
      {3, 0, 0x8410, 0x8410, 0xFFFF},    {4, 0, 0x8410, 0x4208, 0x4208},
      {5, 0, 0x4208, 0x8410, 0x4208},    {6, 0, 0xFFFF, 0x8410, 0x7BEF},
      {7, 128, 0xFFFF, 0x1234, 0x7BEF},  {8, 128, 0x8410, 0xC618, 0xFFFF},
      {9, 128, 0xFFFF, 0x8410, 0x0000},  {12, 0, 0x1234, 0xFFFF, 0x1234},
      {13, 0, 0xFFFF, 0x8410, 0x7BEF},   {14, 0, 0x8410, 0x8410, 0xFFFF},
      {0, 0, 0xFFFF, 0x1234, 0x0000},    {1, 0, 0x1234, 0xFFFF, 0x1234},
      {2, 0, 0x1234, 0xABCD, 0xABCD},    {0x8A, 150, 0xFFFF, 0x0000, 0x9492},  // bit 7 ignored
  };
  ForEachWay([&] {
    for (const auto& C : Cases) {
      TGuardedImage D = Rgb565(1, 1), S = Rgb565(1, 1);
      D.SetPixel(0, 0, C.Dst);
      S.SetPixel(0, 0, C.Src);
      StretchBlendDraw(D.S, S.S, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), C.Op, C.Alpha, false, 0);
      EXPECT_EQ(D.Pixel(0, 0), C.Expected) << "op " << int(C.Op) << " alpha " << C.Alpha;
    }
  });
}

// Kept: the pair form divides by 256 what was weighted by 255, so white over white at
// any alpha comes out a shade darker in red and green.
TEST(Blend, PairFormDarkensWhite) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(4, 1), S = Rgb565(4, 1);
    D.Fill(0xFFFF);
    S.Fill(0xFFFF);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), 10, 150, false, 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(D.Pixel(x, 0), 0xF7DFu);
  });
}

TEST(Steps, StretchStepsInFixedPoint) {
  struct {
    int SrcW, SrcH, DstW, DstH;
    std::int32_t DU, DV;
  } const Cases[] = {
      {4, 4, 8, 8, 0x8000, 0x8000},  // twice the size
      {3, 2, 2, 2, 0x18000, 0x10000},
      {1, 1, 3, 3, 0x5555, 0x5555},  // truncated
      {5, 5, 5, 5, 0x10000, 0x10000},
  };
  for (const auto& C : Cases) {
    TGuardedImage D = Rgb565(16, 16), S = Rgb565(C.SrcW, C.SrcH);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, C.DstW, C.DstH), Rect(0, 0, C.SrcW, C.SrcH), 1, 0, false, 0);
    EXPECT_EQ(RenderMachine()->TextureSlots[0].DU, C.DU);
    EXPECT_EQ(RenderMachine()->TextureSlots[0].DV, 0);  // rows step outside the routine
  }
  EXPECT_EQ(MulDiv64(-3, 0x10000, 2), -0x18000);  // toward zero
  EXPECT_EQ(MulDiv64(1, -0x10000, 3), -0x5555);
}

TEST(Steps, RotationStepsInFixedPoint) {
  struct {
    int Angle;
    std::int32_t DUX, DVX;
  } const Cases[] = {
      {0, 0x10000, 0}, {64, 0, -0x10000}, {128, -0x10000, 0}, {32, 46340, -46340},
  };
  for (const auto& C : Cases) {
    TGuardedImage D = Rgb565(16, 16), S = Rgb565(4, 4);
    RotateBlendDraw(D.S, S.S, 8, 8, 4, 4, Rect(0, 0, 4, 4), 0.5, 0.5, C.Angle, 1, 0, false, 0);
    EXPECT_EQ(RenderMachine()->TextureSlots[0].DU, C.DUX) << C.Angle;
    EXPECT_EQ(RenderMachine()->TextureSlots[0].DV, C.DVX) << C.Angle;
  }
}

// ------------------------------------------------------------ stretched draws

TEST(Stretch, TwiceTheSizeCoversTwoByTwo) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(8, 8), S = Rgb565(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) S.SetPixel(x, y, 1 + x + 4 * y);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), 1, 0, false, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(D.Pixel(x, y), 1u + x / 2 + 4 * (y / 2)) << x << "," << y;
  });
}

TEST(Stretch, ClipsAtEveryEdgeAndMovesTheSourceOn) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(6, 5), S = Rgb565(12, 12);
    D.Fill(0x1111);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) S.SetPixel(x, y, 0x100 * y + x + 1);
    // Hangs off left and top by 3 and 2, off the right and bottom as well.
    StretchBlendDraw(D.S, S.S, Rect(-3, -2, 9, 10), Rect(0, 0, 12, 12), 1, 0, false, 0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        ASSERT_EQ(D.Pixel(x, y), 0x100u * (y + 2) + (x + 3) + 1) << x << "," << y;
  });
}

TEST(Stretch, NothingForEmptyOrOutsideRectangles) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(4, 4), S = Rgb565(4, 4);
    D.Fill(0x1111);
    S.Fill(0x2222);
    const TRect Dests[] = {Rect(0, 0, 0, 4), Rect(2, 0, 1, 4), Rect(0, 3, 4, 3), Rect(4, 0, 8, 4),
                           Rect(-4, 0, 0, 4), Rect(0, 4, 4, 9)};
    for (const TRect& R : Dests) StretchBlendDraw(D.S, S.S, R, Rect(0, 0, 4, 4), 1, 0, false, 0);
    const TRect Sources[] = {Rect(-1, 0, 4, 4), Rect(0, -1, 4, 4), Rect(2, 0, 2, 4), Rect(0, 0, 4, 5)};
    for (const TRect& R : Sources) StretchBlendDraw(D.S, S.S, Rect(0, 0, 4, 4), R, 1, 0, false, 0);
    EXPECT_EQ(CountDiffering(D, 0x1111), 0);
  });
}

// Kept: a source rectangle reaching past the source is refused whole, not clipped.
TEST(Stretch, SourceRectanglePastTheSourceDrawsNothing) {
  TGuardedImage D = Rgb565(8, 8), S = Rgb565(4, 4);
  D.Fill(0);
  S.Fill(0xFFFF);
  StretchBlendDraw(D.S, S.S, Rect(0, 0, 5, 4), Rect(0, 0, 5, 4), 1, 0, false, 0);
  EXPECT_EQ(CountDiffering(D, 0), 0);
  StretchBlendDraw(D.S, S.S, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), 1, 0, false, 0);
  EXPECT_EQ(CountDiffering(D, 0), 16);
}

// Same formats copy raw pixels: bits outside the channels survive, where a conversion
// would drop them.
TEST(Stretch, SameFormatCopiesWithoutConversion) {
  ForEachWay([] {
    TGuardedImage D(2, 1, 32), S(2, 1, 32), Other(2, 1, 32);
    SetRGB(D.S, 0xFF0000, 0xFF00, 0xFF);
    SetRGB(S.S, 0xFF0000, 0xFF00, 0xFF);
    SetRGB(Other.S, 0xFF, 0xFF00, 0xFF0000);
    S.Fill(0xAB123456);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, 2, 1), Rect(0, 0, 2, 1), 1, 0, false, 0);
    EXPECT_EQ(D.Pixel(0, 0), 0xAB123456u);
    Other.Fill(0xAB123456);
    StretchBlendDraw(D.S, Other.S, Rect(0, 0, 2, 1), Rect(0, 0, 2, 1), 1, 0, false, 0);
    EXPECT_EQ(D.Pixel(1, 0), 0x00563412u);
  });
}

// Kept: the key test as it stands, per format.
TEST(ColourKey, ComparedAsSpecified) {
  struct {
    const char* Name;
    std::uint32_t BitCount, R, G, B, A;
    std::uint32_t Pixel, Key;
    bool Skipped;
  } const Cases[] = {
      {"565 zero key skips black", 16, 0xF800, 0x07E0, 0x1F, 0, 0x0000, 0, true},
      {"565 other colours drawn", 16, 0xF800, 0x07E0, 0x1F, 0, 0x0001, 0, false},
      {"x888 ignores the top byte", 32, 0xFF0000, 0xFF00, 0xFF, 0, 0xAB123456, 0x123456, true},
      {"x888 key with a top byte never matches", 32, 0xFF0000, 0xFF00, 0xFF, 0, 0xAB123456, 0xAB123456, false},
      {"8888 masks out alpha", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x80102030, 0x102030, true},
      {"4444 masks out alpha", 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0xF123, 0x0123, true},
      {"4444 key with alpha never matches", 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0xF123, 0xF123, false},
      {"888 whole pixel", 24, 0xFF0000, 0xFF00, 0xFF, 0, 0x123456, 0x123456, true},
  };
  ForEachWay([&] {
    for (const auto& C : Cases) {
      TGuardedImage D(1, 1, 32), S(1, 1, C.BitCount);
      SetRGB(D.S, 0xFF0000, 0xFF00, 0xFF);
      SetRGB(S.S, C.R, C.G, C.B, C.A);
      D.SetPixel(0, 0, 0x777777);
      S.SetPixel(0, 0, C.Pixel);
      StretchBlendDraw(D.S, S.S, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 1, 0, true, C.Key);
      EXPECT_EQ(D.Pixel(0, 0) == 0x777777u, C.Skipped) << C.Name;
    }
  });
}

TEST(ColourKey, SkippedPixelsStillStep) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(6, 1), S = Rgb565(3, 1);
    D.Fill(0x1111);
    S.SetPixel(0, 0, 0x0001);
    S.SetPixel(1, 0, 0xF81F);  // the key
    S.SetPixel(2, 0, 0x0003);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, 6, 1), Rect(0, 0, 3, 1), 1, 0, true, 0xF81F);
    const std::uint32_t Expected[6] = {1, 1, 0x1111, 0x1111, 3, 3};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(D.Pixel(x, 0), Expected[x]) << x;
  });
}

// An opaque source without alpha blends with the draw's Alpha through its default alpha.
TEST(Blend, SourceWithoutAlphaUsesTheDrawAlpha) {
  ForEachWay([] {
    TGuardedImage D(1, 1, 32), S(1, 1, 24);
    SetRGB(D.S, 0xFF0000, 0xFF00, 0xFF);
    SetRGB(S.S, 0xFF0000, 0xFF00, 0xFF);
    D.SetPixel(0, 0, 0x000000);
    S.SetPixel(0, 0, 0xC86400);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 10, 100, false, 0);
    // Red and green as a pair: (200 * 100) >> 8 = 78, (100 * 100) >> 8 = 39; blue 0.
    EXPECT_EQ(D.Pixel(0, 0), 0x4E2700u);
  });
}

// ------------------------------------------------------------ rotated draws

TEST(Rotate, AngleZeroDrawsTheScaledSourceCentred) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(20, 20), S = Rgb565(4, 4);
    D.Fill(0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) S.SetPixel(x, y, 1 + x + 4 * y);
    RotateBlendDraw(D.S, S.S, 10, 10, 8, 8, Rect(0, 0, 4, 4), 0.5, 0.5, 0, 1, 0, false, 0);
    EXPECT_EQ(CountDiffering(D, 0), 64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(D.Pixel(6 + x, 6 + y), 1u + x / 2 + 4 * (y / 2));
  });
}

TEST(Rotate, AngleSixtyFourTurnsClockwise) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(20, 20), S = Rgb565(4, 4);
    D.Fill(0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) S.SetPixel(x, y, 1 + x + 4 * y);
    RotateBlendDraw(D.S, S.S, 10, 10, 4, 4, Rect(0, 0, 4, 4), 0.5, 0.5, 64, 1, 0, false, 0);
    // The source's bottom-left corner lands top-left, its left column along the top.
    EXPECT_EQ(D.Pixel(9, 8), 1u + 0 + 4 * 3);
    EXPECT_EQ(D.Pixel(9, 9), 1u + 1 + 4 * 3);
    EXPECT_EQ(D.Pixel(10, 8), 1u + 0 + 4 * 2);
    EXPECT_EQ(D.Pixel(11, 11), 1u + 3 + 4 * 1);
  });
}

// Kept: the per-row limits lose an edge column (and at a half turn a row as well).
TEST(Rotate, LosesAnEdgeRowOrColumn) {
  struct {
    int Angle, Pixels;
  } const Cases[] = {{0, 16}, {64, 12}, {128, 9}, {192, 12}};
  for (const auto& C : Cases) {
    TGuardedImage D = Rgb565(20, 20), S = Rgb565(4, 4);
    D.Fill(0);
    S.Fill(0xFFFF);
    RotateBlendDraw(D.S, S.S, 10, 10, 4, 4, Rect(0, 0, 4, 4), 0.5, 0.5, C.Angle, 1, 0, false, 0);
    EXPECT_EQ(CountDiffering(D, 0), C.Pixels) << C.Angle;
  }
}

TEST(Rotate, NothingForEmptyBoxesOrBoxesOutside) {
  TGuardedImage D = Rgb565(10, 10), S = Rgb565(4, 4);
  D.Fill(0);
  S.Fill(0xFFFF);
  RotateBlendDraw(D.S, S.S, 5, 5, 0, 4, Rect(0, 0, 4, 4), 0.5, 0.5, 10, 1, 0, false, 0);
  RotateBlendDraw(D.S, S.S, 5, 5, 4, 0, Rect(0, 0, 4, 4), 0.5, 0.5, 10, 1, 0, false, 0);
  RotateBlendDraw(D.S, S.S, -20, 5, 4, 4, Rect(0, 0, 4, 4), 0.5, 0.5, 10, 1, 0, false, 0);
  RotateBlendDraw(D.S, S.S, 5, 40, 4, 4, Rect(0, 0, 4, 4), 0.5, 0.5, 10, 1, 0, false, 0);
  RotateBlendDraw(D.S, S.S, 5, 5, 4, 4, Rect(0, 0, 5, 4), 0.5, 0.5, 10, 1, 0, false, 0);
  EXPECT_EQ(CountDiffering(D, 0), 0);
}

// Mended: with a zero step along the row, the row's one source column must itself lie in
// the source rectangle; the per-row limits alone let rows read beside it.
TEST(Rotate, ZeroStepReadsOnlyInsideTheSourceRectangle) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(20, 20), S = Rgb565(4, 4);
    D.Fill(0);
    S.Fill(0xF800);  // the border, outside SrcRect
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 3; ++x) S.SetPixel(x, y, 0x001F);
    RotateBlendDraw(D.S, S.S, 10, 10, -6, -6, Rect(1, 1, 3, 3), -0.5, 1, 64, 1, 0, false, 0);
    EXPECT_EQ(RenderMachine()->TextureSlots[0].DU, 0) << "the case needs a zero step";
    EXPECT_EQ(CountDiffering(D, 0), 33);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_NE(D.Pixel(x, y), 0xF800u) << x << "," << y;
  });
}

// Mended: positions beyond 32 bits and doubles beyond any integer draw nothing, where 32-bit
// wrapping would have drawn from wrong places.
TEST(Rotate, OutOfRangeValuesDrawNothing) {
  constexpr std::int32_t Big = std::numeric_limits<std::int32_t>::max();
  const double Inf = std::numeric_limits<double>::infinity();
  ForEachWay([&] {
    TGuardedImage D = Rgb565(16, 16), S = Rgb565(4, 4);
    D.Fill(0);
    S.Fill(0xFFFF);
    RotateBlendDraw(D.S, S.S, Big - 1, 8, 4, 4, Rect(0, 0, 4, 4), 0.5, 0.5, 0, 1, 0, false, 0);
    RotateBlendDraw(D.S, S.S, 8, std::numeric_limits<std::int32_t>::min() + 1, 4, 4, Rect(0, 0, 4, 4), 0.5, 0.5, 0, 1, 0, false, 0);
    RotateBlendDraw(D.S, S.S, 8, 8, 4, 4, Rect(0, 0, 4, 4), 1e300, 0.5, 0, 1, 0, false, 0);
    RotateBlendDraw(D.S, S.S, 8, 8, 4, 4, Rect(0, 0, 4, 4), Inf, 0.5, 0, 1, 0, false, 0);
    RotateBlendDraw(D.S, S.S, 8, 8, Big, Big, Rect(0, 0, 4, 4), 4.0, 0.5, 32, 1, 0, false, 0);
    EXPECT_EQ(CountDiffering(D, 0), 0);
    // NaN centres turn into 0 and leave a point-sized box.
    RotateBlendDraw(D.S, S.S, 8, 8, 4, 4, Rect(0, 0, 4, 4), std::nan(""), std::nan(""), 0, 1, 0, false, 0);
    EXPECT_EQ(CountDiffering(D, 0), 0);
  });
}

TEST(Stretch, OutOfRangeValuesDrawNothing) {
  ForEachWay([] {
    TGuardedImage D = Rgb565(16, 16);
    D.Fill(0);
    // A source wide enough that its left edge in 16.16 passes 32 bits.
    TGuardedImage Wide = Rgb565(40000, 1);
    Wide.Fill(0xFFFF);
    StretchBlendDraw(D.S, Wide.S, Rect(0, 0, 4, 1), Rect(39990, 0, 40000, 1), 1, 0, false, 0);
    // A step of more than 32 bits.
    StretchBlendDraw(D.S, Wide.S, Rect(0, 0, 1, 1), Rect(0, 0, 40000, 1), 1, 0, false, 0);
    EXPECT_EQ(CountDiffering(D, 0), 0);
  });
}

// ------------------------------------------------------------ machine edge cases

struct TMachineFixture : ::testing::Test {
  TDXRMachine M;
  TGuardedImage D = Rgb565(16, 2);

  TDXRNode* Colour(std::uint8_t R, std::uint8_t G, std::uint8_t B, bool Stepping = false) {
    TColourSlot& S = M.ColourSlots[0];
    S.Colour.W[0] = static_cast<std::uint16_t>(R << 8);
    S.Colour.W[1] = static_cast<std::uint16_t>(G << 8);
    S.Colour.W[2] = static_cast<std::uint16_t>(B << 8);
    S.Stepping = Stepping;
    return M.NewColourNode(0);
  }
};

TEST_F(TMachineFixture, FillStoresExactlyTheSpan) {
  for (TRenderEngine E : BothEngines)
    for (int X = 0; X < 4; ++X)
      for (int Count = 1; Count <= 6; ++Count) {
        D.Fill(0);
        M.Engine = E;
        M.ResetMachine();
        M.Dest = &D.S;
        ASSERT_TRUE(M.CompileNodeTree(Colour(0xFF, 0, 0xFF)));
        M.X = X;
        M.Y = 1;
        M.RunSpan(Count);
        for (int x = 0; x < 16; ++x)
          ASSERT_EQ(D.Pixel(x, 1), (x >= X && x < X + Count) ? 0xF81Fu : 0u) << X << "/" << Count << " at " << x;
        ASSERT_EQ(CountDiffering(D, 0), Count);
      }
}

TEST_F(TMachineFixture, ASpanOfOnePixelDrawsOnePixel) {
  TGuardedImage S = Rgb565(4, 1);
  S.Fill(0x1234);
  for (TRenderEngine E : BothEngines) {
    D.Fill(0);
    M.Engine = E;
    M.ResetMachine();
    M.Dest = &D.S;
    M.TextureSlots[0].Surface = &S.S;
    M.TextureSlots[0].DU = 0x10000;
    ASSERT_TRUE(M.CompileNodeTree(M.NewTextureNode(0)));
    M.X = 5;
    M.RunSpan(1);
    EXPECT_EQ(CountDiffering(D, 0), 1);
    EXPECT_EQ(D.Pixel(5, 0), 0x1234u);
    EXPECT_EQ(M.TextureSlots[0].U, 0x10000);  // the step after the pixel still runs
    M.RunSpan(0);
    M.RunSpan(-3);
    EXPECT_EQ(CountDiffering(D, 0), 1);
  }
}

TEST(Machine, TwentyFourBitDestinationKeepsTheNextByte) {
  ForEachWay([] {
    TGuardedImage D(3, 1, 24), S(1, 1, 32);
    SetRGB(D.S, 0xFF0000, 0xFF00, 0xFF);
    SetRGB(S.S, 0xFF0000, 0xFF00, 0xFF);
    D.Fill(0xABCDEF);
    S.Fill(0x123456);
    StretchBlendDraw(D.S, S.S, Rect(1, 0, 2, 1), Rect(0, 0, 1, 1), 10, 128, false, 0);
    EXPECT_EQ(D.Pixel(0, 0), 0xABCDEFu);
    EXPECT_EQ(D.Pixel(2, 0), 0xABCDEFu);
    EXPECT_NE(D.Pixel(1, 0), 0xABCDEFu);
  });
}

// Mended: an indexed source read through its palette, not as black.
TEST(Indexed, SourceReadsItsPalette) {
  TRenderPaletteEntry Pal[256];
  Pal[1] = {0xFF, 0, 0, 0};
  Pal[2] = {0, 0xFF, 0, 0};
  Pal[3] = {0, 0, 0xFF, 0};
  std::uint8_t Bits[4] = {1, 2, 3, 0};
  RenderSurface S;
  FillRenderSurface(S, DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 4, 1, 4, Bits, Pal);
  // Two-bit pixels, packed from the top bits: 1, 2, 3, 0.
  std::uint8_t Packed[1] = {0x6C};
  RenderSurface S2;
  FillRenderSurface(S2, DDPF_PALETTEINDEXED2, 2, 0, 0, 0, 4, 1, 1, Packed, Pal);
  ForEachWay([&] {
    for (const RenderSurface* Src : {&S, &S2}) {
      TGuardedImage D = Rgb565(4, 1);
      D.Fill(0x1111);
      StretchBlendDraw(D.S, *Src, Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), 1, 0, false, 0);
      EXPECT_EQ(D.Pixel(0, 0), 0xF800u);
      EXPECT_EQ(D.Pixel(1, 0), 0x07E0u);
      EXPECT_EQ(D.Pixel(2, 0), 0x001Fu);
      EXPECT_EQ(D.Pixel(3, 0), 0x0000u);
    }
  });
}

// Mended: an indexed destination takes only its own format's pixels; everything else is
// refused instead of writing whatever the temporaries held.
TEST(Indexed, DestinationTakesOnlySameFormatCopies) {
  ForEachWay([] {
    TGuardedImage D(4, 1, 8), S(4, 1, 8), Rgb = Rgb565(4, 1);
    SetIndexed(D.S);
    SetIndexed(S.S);
    D.Fill(9);
    S.Fill(200);
    Rgb.Fill(0xFFFF);
    StretchBlendDraw(D.S, Rgb.S, Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), 1, 0, false, 0);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), 10, 100, false, 0);
    EXPECT_EQ(CountDiffering(D, 9), 0);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, 2, 1), Rect(0, 0, 2, 1), 1, 0, false, 0);
    EXPECT_EQ(CountDiffering(D, 9), 2);
    EXPECT_EQ(D.Pixel(0, 0), 200u);
  });
}

// Mended: bit counts and operations the generator has no code for are refused before
// compiling.
TEST(Refused, UnhandledBitCountsAndOperations) {
  TDXRMachine M;
  TGuardedImage D = Rgb565(4, 1), S = Rgb565(4, 1);
  S.Fill(0xFFFF);
  for (std::uint32_t Bits : {0u, 3u, 12u, 64u}) {
    RenderSurface Odd = S.S;
    Odd.BitCount = Bits;
    M.ResetMachine();
    M.Dest = &D.S;
    M.TextureSlots[0].Surface = &Odd;
    EXPECT_FALSE(M.CompileNodeTree(M.NewBlendNode(10, M.NewTextureNode(0), M.NewNode(nkDest)))) << Bits;
    M.ResetMachine();
    M.Dest = &Odd;
    M.TextureSlots[0].Surface = &S.S;
    EXPECT_FALSE(M.CompileNodeTree(M.NewTextureNode(0))) << Bits;
  }
  RenderSurface Wild = S.S;
  Wild.R.Shift = 40;
  M.ResetMachine();
  M.Dest = &D.S;
  M.TextureSlots[0].Surface = &Wild;
  EXPECT_FALSE(M.CompileNodeTree(M.NewBlendNode(10, M.NewTextureNode(0), M.NewNode(nkDest))));
  for (std::uint8_t Op : {15, 0x7F, 0xFF}) {
    M.ResetMachine();
    M.Dest = &D.S;
    M.TextureSlots[0].Surface = &S.S;
    EXPECT_FALSE(M.CompileNodeTree(M.NewBlendNode(Op, M.NewTextureNode(0), M.NewNode(nkDest)))) << int(Op);
    M.RunSpan(4);  // nothing compiled: nothing runs
  }
  EXPECT_EQ(D.Pixel(0, 0), TGuardedImage(D).Pixel(0, 0));
  // Through the draw entry point: an operation outside 0-14 leaves the destination alone.
  D.Fill(0);
  StretchBlendDraw(D.S, S.S, Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), 20, 100, false, 0);
  EXPECT_EQ(CountDiffering(D, 0), 0);
}

// Mended: the node pool, the slots and the shape of the tree are checked.
TEST(Refused, PoolSlotAndTreeLimits) {
  TDXRMachine M;
  TGuardedImage D = Rgb565(4, 1), S = Rgb565(4, 1);
  M.Dest = &D.S;
  M.TextureSlots[0].Surface = &S.S;
  for (int i = 0; i < TDXRMachine::NodeCapacity; ++i) ASSERT_NE(M.NewNode(nkZero), nullptr);
  EXPECT_EQ(M.NewNode(nkZero), nullptr);
  EXPECT_FALSE(M.CompileNodeTree(&M.Nodes[0]));

  M.ResetMachine();
  M.Dest = &D.S;
  EXPECT_FALSE(M.CompileNodeTree(M.NewTextureNode(8)));
  M.ResetMachine();
  M.Dest = &D.S;
  EXPECT_FALSE(M.CompileNodeTree(M.NewColourNode(-1)));
  M.ResetMachine();
  M.Dest = &D.S;
  EXPECT_FALSE(M.CompileNodeTree(M.NewTextureNode(1)));  // a slot without a surface

  // A node used twice, and a cycle.
  M.ResetMachine();
  M.Dest = &D.S;
  M.TextureSlots[0].Surface = &S.S;
  TDXRNode* T = M.NewTextureNode(0);
  EXPECT_FALSE(M.CompileNodeTree(M.NewBlendNode(3, T, T)));
  M.ResetMachine();
  M.Dest = &D.S;
  TDXRNode* B = M.NewBlendNode(3, nullptr, M.NewNode(nkDest));
  B->Left = B;
  EXPECT_FALSE(M.CompileNodeTree(B));
  // A node from outside the pool.
  M.ResetMachine();
  M.Dest = &D.S;
  TDXRNode Stray;
  Stray.Kind = nkDest;
  EXPECT_FALSE(M.CompileNodeTree(&Stray));
}

// Mended: a routine too large for the buffer is not run half-written; the interpreter
// draws it.
TEST(Refused, RoutineTooLargeForTheBufferIsInterpreted) {
  TGuardedImage D1 = Rgb565(8, 1), D2 = Rgb565(8, 1);
  D1.Fill(0x4321);
  D2.Fill(0x4321);
  TDXRMachine Gen, Int;
  Int.Engine = TRenderEngine::Interpreter;
  for (TDXRMachine* M : {&Gen, &Int}) {
    M->Form = TRenderForm::Plain;
    M->Dest = M == &Gen ? &D1.S : &D2.S;
    TDXRNode* Root = M->NewNode(nkDest);
    for (int i = 0; i < 60; ++i) {
      TChannelValue V;
      V.W[0] = V.W[1] = V.W[2] = static_cast<std::uint16_t>(0xF000 + i * 0x40);
      Root = M->NewBlendNode(6, M->NewImmediateNode(V), Root);
    }
    ASSERT_TRUE(M->CompileNodeTree(Root));
    M->RunSpan(8);
  }
  EXPECT_FALSE(Gen.RunsGeneratedCode());
  EXPECT_EQ(D1.Memory, D2.Memory);
  EXPECT_NE(CountDiffering(D1, 0x4321), 0);
}

bool CodePageProtection(const void* Address, std::string& Perms) {
  std::ifstream Maps("/proc/self/maps");
  std::string Line;
  const auto A = reinterpret_cast<std::uintptr_t>(Address);
  while (std::getline(Maps, Line)) {
    std::uintptr_t Lo = 0, Hi = 0;
    char Dash = 0;
    std::istringstream In(Line);
    In >> std::hex >> Lo >> Dash >> Hi >> Perms;
    if (A >= Lo && A < Hi) return true;
  }
  return false;
}

// Mended: the code buffer is writable or executable, never both.
TEST(CodeBuffer, NeverWritableAndExecutableAtOnce) {
  TDXRMachine M;
  std::string Perms;
  ASSERT_TRUE(CodePageProtection(M.CodeBuffer, Perms));
  EXPECT_EQ(Perms.substr(0, 3), "rw-");
  TGuardedImage D = Rgb565(4, 1), S = Rgb565(4, 1);
  for (int Draw = 0; Draw < 2; ++Draw) {
    M.ResetMachine();
    M.Dest = &D.S;
    M.TextureSlots[0].Surface = &S.S;
    ASSERT_TRUE(M.CompileNodeTree(M.NewBlendNode(10, M.NewTextureNode(0), M.NewNode(nkDest))));
    ASSERT_TRUE(M.RunsGeneratedCode());
    ASSERT_TRUE(CodePageProtection(M.CodeBuffer, Perms));
    EXPECT_EQ(Perms.substr(0, 3), "r-x");
  }
}

TEST(CodeBuffer, RefusedExecutableMemoryFallsBackToTheInterpreter) {
  const auto Saved = TDXRMachine::ProtectFunction;
  TDXRMachine::ProtectFunction = [](void* Address, std::size_t Length, int Protection) {
    return (Protection & PROT_EXEC) ? -1 : ::mprotect(Address, Length, Protection);
  };
  TDXRMachine M;
  TGuardedImage D = Rgb565(4, 1), S = Rgb565(4, 1);
  D.Fill(0);
  S.Fill(0xFFFF);
  M.Dest = &D.S;
  M.TextureSlots[0].Surface = &S.S;
  M.TextureSlots[0].Defaults.W[3] = 150 << 8;
  M.TextureSlots[0].DU = 0x10000;
  const bool Ok = M.CompileNodeTree(M.NewBlendNode(10, M.NewTextureNode(0), M.NewNode(nkDest)));
  TDXRMachine::ProtectFunction = Saved;
  ASSERT_TRUE(Ok);
  EXPECT_FALSE(M.RunsGeneratedCode());
  M.RunSpan(4);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(D.Pixel(x, 0), 0x9492u);
}

// Mended: temporaries start from zero for every draw, so what earlier draws left in their
// low bytes cannot change the packed sums and products of this one.
TEST(Temporaries, EarlierDrawsLeaveNoTrace) {
  struct {
    std::uint8_t Op;
    std::uint32_t Src, Dst, Expected;
  } const Cases[] = {{3, 0x202020, 0x101010, 0x303030},
                     {14, 0x202020, 0x101010, 0x303030},
                     {6, 0xFFFFFF, 0xFFFFFF, 0xFEFEFE}};
  for (const auto& C : Cases) {
    TEngineScope Scope(TRenderEngine::Generated, TRenderForm::Mmx);
    TGuardedImage D(1, 1, 32), S(1, 1, 32);
    SetRGB(D.S, 0xFF0000, 0xFF00, 0xFF);
    SetRGB(S.S, 0xFF0000, 0xFF00, 0xFF);
    D.SetPixel(0, 0, C.Dst);
    S.SetPixel(0, 0, C.Src);
    // The second draw has the values of the first and takes over its setup.
    for (int Draw = 0; Draw < 2; ++Draw) {
      D.SetPixel(0, 0, C.Dst);
      for (auto& T : RenderMachine()->Temporaries) T.W[0] = T.W[1] = T.W[2] = T.W[3] = 0x00FF;
      StretchBlendDraw(D.S, S.S, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), C.Op, 0, false, 0);
      EXPECT_EQ(D.Pixel(0, 0), C.Expected) << int(C.Op) << " draw " << Draw;
    }
  }
}

// Kept: the packed forms of 3 and 6 work on whole words.
TEST_F(TMachineFixture, PackedFormsKeepTheirOwnArithmetic) {
  TGuardedImage D32(1, 1, 32);
  SetRGB(D32.S, 0xFF0000, 0xFF00, 0xFF);
  struct {
    std::uint8_t Op;
    std::uint16_t Word;
    TRenderForm Form;
    std::uint32_t Pixel;
    std::uint16_t Temporary;
  } const Cases[] = {
      // 3 saturates the whole word at $FFFF; the byte-wise form only its high byte.
      {3, 0x80FF, TRenderForm::Mmx, 0xFFFFFF, 0xFFFF},
      {3, 0x80FF, TRenderForm::Plain, 0xFFFFFF, 0xFF00},
      // 6 halves both words before multiplying: $FFFF x $FFFF comes out 255, not 254.
      {6, 0xFFFF, TRenderForm::Mmx, 0xFFFFFF, 0xFFFC},
      {6, 0xFFFF, TRenderForm::Plain, 0xFEFEFE, 0xFE00},
  };
  for (TRenderEngine E : BothEngines)
    for (const auto& C : Cases) {
      M.Engine = E;
      M.Form = C.Form;
      M.ResetMachine();
      M.Dest = &D32.S;
      TChannelValue V;
      V.W[0] = V.W[1] = V.W[2] = V.W[3] = C.Word;
      M.ColourSlots[0].Colour = V;
      ASSERT_TRUE(M.CompileNodeTree(M.NewBlendNode(C.Op, M.NewImmediateNode(V), M.NewColourNode(0))));
      M.RunSpan(1);
      EXPECT_EQ(D32.Pixel(0, 0), C.Pixel) << int(C.Op);
      EXPECT_EQ(M.Temporaries[0].W[0], C.Temporary) << int(C.Op);
    }
}

// Colour steps wrap per word in the packed form; the byte-wise form adds word pairs, so a
// carry out of red runs into green.
TEST_F(TMachineFixture, ColourStepsWrapByForm) {
  TGuardedImage D32(2, 1, 32);
  SetRGB(D32.S, 0xFF0000, 0xFF00, 0xFF);
  for (TRenderEngine E : BothEngines)
    for (TRenderForm F : BothForms) {
      M.Engine = E;
      M.Form = F;
      M.ResetMachine();
      M.Dest = &D32.S;
      TColourSlot& S = M.ColourSlots[0];
      S.Colour.W[0] = 0xFF00;
      S.Colour.W[1] = 0x00FF;  // one short of green 1
      S.Step.W[0] = 0x0100;
      S.Stepping = 1;
      ASSERT_TRUE(M.CompileNodeTree(M.NewColourNode(0)));
      M.RunSpan(2);
      EXPECT_EQ(D32.Pixel(0, 0), 0xFF0000u);
      EXPECT_EQ(D32.Pixel(1, 0), F == TRenderForm::Mmx ? 0x000000u : 0x000100u);
    }
}

}  // namespace

namespace {

// A routine is reused only for a draw whose built-in values are all the same; a change of
// key, memory, pitch or operation compiles afresh and draws accordingly.
TEST(CodeBuffer, ReusesARoutineOnlyForTheSameValues) {
  TEngineScope Scope(TRenderEngine::Generated, TRenderForm::Mmx);
  TDXRMachine& M = *RenderMachine();
  TGuardedImage D = Rgb565(8, 2), S = Rgb565(4, 1), S2 = Rgb565(4, 1);
  S.SetPixel(0, 0, 0x0001);
  S.SetPixel(1, 0, 0x0002);
  S.SetPixel(2, 0, 0x0003);
  S.SetPixel(3, 0, 0x0004);
  S2.Fill(0x0005);
  auto Draw = [&](const TGuardedImage& Src, std::uint32_t Key, std::uint8_t Op, std::int32_t Alpha) {
    D.Fill(0x1111);
    StretchBlendDraw(D.S, Src.S, Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), Op, Alpha, true, Key);
  };
  Draw(S, 0x0002, 1, 0);
  const auto Emitted = M.CodeEmitted, Reused = M.CodeReused;
  Draw(S, 0x0002, 1, 0);
  EXPECT_EQ(M.CodeEmitted, Emitted);
  EXPECT_EQ(M.CodeReused, Reused + 1);
  EXPECT_EQ(D.Pixel(1, 0), 0x1111u);
  EXPECT_EQ(D.Pixel(2, 0), 0x0003u);

  Draw(S, 0x0003, 1, 0);  // another key
  EXPECT_EQ(M.CodeEmitted, Emitted + 1);
  EXPECT_EQ(D.Pixel(1, 0), 0x0002u);
  EXPECT_EQ(D.Pixel(2, 0), 0x1111u);

  Draw(S2, 0x0003, 1, 0);  // other memory
  EXPECT_EQ(M.CodeEmitted, Emitted + 2);
  EXPECT_EQ(D.Pixel(0, 0), 0x0005u);

  Draw(S2, 0x0003, 10, 255);  // another operation
  EXPECT_EQ(M.CodeEmitted, Emitted + 3);
  const auto Blend = M.CodeEmitted;
  Draw(S2, 0x0003, 10, 0);  // alpha is read, not built in
  EXPECT_EQ(M.CodeEmitted, Blend);
  EXPECT_EQ(D.Pixel(0, 0), 0x08F1u);  // the pair form darkens 0x1111 at alpha 0

  S2.S.Pitch += 2;  // another pitch
  Draw(S2, 0x0003, 10, 0);
  EXPECT_EQ(M.CodeEmitted, Blend + 1);
}

// A draw with the values of the one before takes over its setup, but not once something else
// was compiled on the machine in between: the buffer then holds another routine.
TEST(CodeBuffer, RepeatedDrawsTakeOverTheSetupOnlyUntilTheNextCompile) {
  TEngineScope Scope(TRenderEngine::Generated, TRenderForm::Mmx);
  TDXRMachine& M = *RenderMachine();
  TGuardedImage D = Rgb565(4, 1), S = Rgb565(4, 1), F = Rgb565(4, 1);
  S.Fill(0xFFFF);
  auto Draw = [&] {
    D.Fill(0);
    StretchBlendDraw(D.S, S.S, Rect(0, 0, 4, 1), Rect(0, 0, 4, 1), 10, 150, false, 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(D.Pixel(x, 0), 0x9492u) << x;
  };
  Draw();
  const auto Emitted = M.CodeEmitted, Reused = M.CodeReused;
  Draw();
  EXPECT_EQ(M.CodeEmitted, Emitted);
  EXPECT_EQ(M.CodeReused, Reused + 1);

  M.Dest = &F.S;  // a fill, compiled without a reset
  F.Fill(0x1234);
  ASSERT_TRUE(M.CompileNodeTree(M.NewColourNode(0)));
  M.RunSpan(4);
  EXPECT_EQ(F.Pixel(0, 0), 0u);
  Draw();
  EXPECT_EQ(M.CodeEmitted, Emitted + 2);

  TGuardedImage Other = Rgb565(4, 1);
  D.S.Bits = Other.S.Bits;  // the same description over other memory
  Draw();

  M.Engine = TRenderEngine::Interpreter;  // how the machine runs is one of the values
  Draw();
  EXPECT_FALSE(M.RunsGeneratedCode());
}

}  // namespace
