// Differential tests: every draw is made by the generated routine and by the interpreter in
// the same form (packed and byte-wise), on copies of the same memory, and the two must agree
// byte for byte, guard bands included; scaled rows also with the interpreter stepping every
// pixel on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RenderTestSupport.h"

using namespace rendertest;

namespace {

struct TFormat {
  const char* Name;
  std::uint32_t BitCount;
  bool Indexed;
  std::uint32_t R, G, B, A;
};

const TFormat Formats[] = {
    {"565", 16, false, 0xF800, 0x07E0, 0x001F, 0},
    {"555", 16, false, 0x7C00, 0x03E0, 0x001F, 0},
    {"4444", 16, false, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {"888", 24, false, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"x888", 32, false, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"8888", 32, false, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {"bgr888", 32, false, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {"332", 8, false, 0xE0, 0x1C, 0x03, 0},
    {"rg-only", 16, false, 0xF800, 0x07E0, 0, 0},
    {"i8", 8, true, 0, 0, 0, 0},
    {"i4", 4, true, 0, 0, 0, 0},
    {"i2", 2, true, 0, 0, 0, 0},
    {"i1", 1, true, 0, 0, 0, 0},
};
constexpr int FormatCount = sizeof(Formats) / sizeof(Formats[0]);
constexpr int DestFormatCount = 10;  // the first ten can be destinations

TGuardedImage MakeImage(std::mt19937& Rng, const TFormat& F, int W, int H) {
  TGuardedImage I(W, H, F.BitCount);
  if (F.Indexed) {
    SetIndexed(I.S);
    for (auto& E : I.S.Palette) {
      E.Red = static_cast<std::uint8_t>(Rng());
      E.Green = static_cast<std::uint8_t>(Rng());
      E.Blue = static_cast<std::uint8_t>(Rng());
    }
  } else {
    SetRGB(I.S, F.R, F.G, F.B, F.A);
  }
  // Few distinct pixels, so colour keys hit often.
  const std::uint32_t Pal[4] = {static_cast<std::uint32_t>(Rng()), static_cast<std::uint32_t>(Rng()), 0,
                                0xFFFFFFFFu};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) I.SetPixel(x, y, Rng() % 3 == 0 ? Pal[Rng() % 4] : static_cast<std::uint32_t>(Rng()));
  return I;
}

struct TDrawCase {
  bool Rotate = false;
  TRect DestRect, SrcRect;
  std::int32_t X = 0, Y = 0, Width = 0, Height = 0, Angle = 0;
  double CenterX = 0.5, CenterY = 0.5;
  std::uint8_t Op = 0;
  std::int32_t Alpha = 0;
  bool Transparent = false;
  std::uint32_t Key = 0;

  void Run(TGuardedImage& D, TGuardedImage& S) const {
    if (Rotate)
      RotateBlendDraw(D.S, S.S, X, Y, Width, Height, SrcRect, CenterX, CenterY, Angle, Op, Alpha,
                      Transparent, Key);
    else
      StretchBlendDraw(D.S, S.S, DestRect, SrcRect, Op, Alpha, Transparent, Key);
  }
};

int Between(std::mt19937& Rng, int Lo, int Hi) { return Lo + static_cast<int>(Rng() % static_cast<unsigned>(Hi - Lo + 1)); }

TDrawCase RandomCase(std::mt19937& Rng, const TGuardedImage& D, TGuardedImage& S) {
  TDrawCase C;
  C.Rotate = Rng() % 2 == 0;
  const int SW = S.S.Width, SH = S.S.Height;
  const int l = Between(Rng, 0, SW - 1), t = Between(Rng, 0, SH - 1);
  C.SrcRect = platform::Rect(l, t, Between(Rng, l + 1, SW), Between(Rng, t + 1, SH));
  if (Rng() % 16 == 0) C.SrcRect.Right += 1;  // past the source: draws nothing
  const int DW = D.S.Width, DH = D.S.Height;
  const int x = Between(Rng, -DW / 2, DW), y = Between(Rng, -DH / 2, DH);
  C.DestRect = platform::Rect(x, y, x + Between(Rng, -2, 2 * DW), y + Between(Rng, -2, 2 * DH));
  C.X = Between(Rng, -8, DW + 8);
  C.Y = Between(Rng, -8, DH + 8);
  C.Width = Between(Rng, -DW, 2 * DW);
  C.Height = Between(Rng, -DH, 2 * DH);
  C.Angle = Rng() % 8 == 0 ? static_cast<std::int32_t>(Rng()) : Between(Rng, 0, 255);
  C.CenterX = Between(Rng, -4, 12) / 8.0;
  C.CenterY = Between(Rng, -4, 12) / 8.0;
  C.Op = static_cast<std::uint8_t>(Between(Rng, 0, 14) | (Rng() % 8 == 0 ? 0x80 : 0));
  C.Alpha = Rng() % 10 == 0 ? Between(Rng, -300, 600) : Between(Rng, 0, 255);
  C.Transparent = Rng() % 2 == 0;
  C.Key = Rng() % 4 == 0 ? static_cast<std::uint32_t>(Rng()) : S.Pixel(Between(Rng, 0, SW - 1), Between(Rng, 0, SH - 1));
  return C;
}

bool GuardsIntact(const TGuardedImage& Now, const TGuardedImage& Before) {
  const int G = TGuardedImage::Guard;
  for (int i = 0; i < G; ++i)
    if (Now.Memory[i] != Before.Memory[i] || Now.Memory[Now.Memory.size() - 1 - i] != Before.Memory[Before.Memory.size() - 1 - i])
      return false;
  for (int y = 0; y < Now.S.Height; ++y) {
    const std::size_t From = G + static_cast<std::size_t>(y) * Now.S.Pitch + Now.RowBytes;
    for (int i = 0; i < G; ++i)
      if (Now.Memory[From + i] != Before.Memory[From + i]) return false;
  }
  return true;
}

class Differential : public ::testing::TestWithParam<TRenderForm> {};

TEST_P(Differential, DrawsAgreeWithTheInterpreter) {
  std::mt19937 Rng(GetParam() == TRenderForm::Mmx ? 1234 : 5678);
  int Drawn = 0, Generated = 0;
  for (int Case = 0; Case < 5000; ++Case) {
    const TFormat& DF = Formats[Rng() % DestFormatCount];
    const TFormat& SF = Rng() % 3 == 0 ? DF : Formats[Rng() % FormatCount];
    TGuardedImage D0 = MakeImage(Rng, DF, Between(Rng, 1, 24), Between(Rng, 1, 12));
    TGuardedImage S = MakeImage(Rng, SF, Between(Rng, 1, 12), Between(Rng, 1, 12));
    if (DF.Indexed && SF.Indexed && Rng() % 2) S.S.Palette[0] = D0.S.Palette[0];
    const TDrawCase C = RandomCase(Rng, D0, S);

    TGuardedImage Gen = D0, Int = D0;
    Gen.S.Bits = Gen.Memory.data() + TGuardedImage::Guard;
    Int.S.Bits = Int.Memory.data() + TGuardedImage::Guard;
    {
      TEngineScope Scope(TRenderEngine::Generated, GetParam());
      C.Run(Gen, S);
      if (RenderMachine()->RunsGeneratedCode()) ++Generated;
    }
    {
      TEngineScope Scope(TRenderEngine::Interpreter, GetParam());
      C.Run(Int, S);
    }
    ASSERT_EQ(Gen.Memory, Int.Memory) << "case " << Case << " dest " << DF.Name << " src " << SF.Name
                                      << " op " << int(C.Op) << (C.Rotate ? " rotated" : " stretched");
    ASSERT_TRUE(GuardsIntact(Gen, D0)) << "case " << Case;
    if (Gen.Memory != D0.Memory) ++Drawn;
  }
  // The random cases must actually draw, and through generated code.
  EXPECT_GT(Drawn, 600);
  EXPECT_GT(Generated, 600);
}

// Trees beyond the two-leaf blend the draws build: colour slots (stepping or not),
// immediates, zero nodes, nested blends and several textures.
struct TTreeBuilder {
  std::mt19937& Rng;
  TDXRMachine& M;
  int Textures;
  TDXRNode* Build(int Depth) {
    const unsigned k = Depth <= 0 ? Rng() % 5 : Rng() % 9;
    switch (k) {
      case 0: return M.NewNode(nkZero);
      case 1: return M.NewColourNode(static_cast<std::int32_t>(Rng() % 3));
      case 2: {
        TChannelValue V;
        for (auto& W : V.W) W = static_cast<std::uint16_t>(Rng());
        return M.NewImmediateNode(V);
      }
      case 3: return M.NewTextureNode(static_cast<std::int32_t>(Rng() % Textures));
      case 4: return M.NewNode(nkDest);
      default: {
        TDXRNode* L = Build(Depth - 1);
        TDXRNode* R = Build(Depth - 1);
        return M.NewBlendNode(static_cast<std::uint8_t>(Rng() % 15), L, R);
      }
    }
  }
};

TEST_P(Differential, GeneralTreesAgreeWithTheInterpreter) {
  std::mt19937 Rng(GetParam() == TRenderForm::Mmx ? 99 : 77);
  TDXRMachine Gen, Int;
  Gen.Form = Int.Form = GetParam();
  Gen.Engine = TRenderEngine::Generated;
  Int.Engine = TRenderEngine::Interpreter;
  int Compiled = 0;
  for (int Case = 0; Case < 1500; ++Case) {
    const TFormat& DF = Formats[Rng() % 9];  // RGB destinations
    TGuardedImage D0 = MakeImage(Rng, DF, Between(Rng, 1, 20), Between(Rng, 1, 4));
    const int Textures = Between(Rng, 1, 3);
    std::vector<TGuardedImage> Src;
    for (int i = 0; i < Textures; ++i)
      Src.push_back(MakeImage(Rng, Formats[Rng() % FormatCount], Between(Rng, 1, 10), Between(Rng, 1, 10)));
    const int Count = Between(Rng, 1, D0.S.Width);
    const int X = Between(Rng, 0, D0.S.Width - Count), Y = Between(Rng, 0, D0.S.Height - 1);
    const unsigned Seed = static_cast<unsigned>(Rng());

    TGuardedImage DGen = D0, DInt = D0;
    DGen.S.Bits = DGen.Memory.data() + TGuardedImage::Guard;
    DInt.S.Bits = DInt.Memory.data() + TGuardedImage::Guard;
    bool Ok[2];
    TDXRMachine* Ms[2] = {&Gen, &Int};
    TGuardedImage* Ds[2] = {&DGen, &DInt};
    for (int e = 0; e < 2; ++e) {
      TDXRMachine& M = *Ms[e];
      std::mt19937 R(Seed);  // the same tree and slots for both machines
      M.ResetMachine();
      M.Dest = &Ds[e]->S;
      for (int i = 0; i < 3; ++i) {
        TColourSlot& C = M.ColourSlots[i];
        for (int c = 0; c < 4; ++c) {
          C.Colour.W[c] = static_cast<std::uint16_t>(R());
          C.Step.W[c] = static_cast<std::uint16_t>(R() % 4 == 0 ? R() : R() % 0x300);
        }
        C.Stepping = R() % 2;
      }
      for (int i = 0; i < Textures; ++i) {
        TTextureSlot& T = M.TextureSlots[i];
        const RenderSurface& SS = Src[i].S;
        T.Surface = &SS;
        // Steps that keep every pixel of the span inside the source.
        T.DU = static_cast<std::int32_t>(R() % (std::uint32_t(SS.Width) * 0x10000 / Count + 1));
        T.DV = static_cast<std::int32_t>(R() % (std::uint32_t(SS.Height) * 0x10000 / Count + 1));
        T.U = static_cast<std::int32_t>(R() % (std::uint32_t(SS.Width) * 0x10000 - std::uint32_t(T.DU) * (Count - 1)));
        T.V = static_cast<std::int32_t>(R() % (std::uint32_t(SS.Height) * 0x10000 - std::uint32_t(T.DV) * (Count - 1)));
        T.Transparent = R() % 2;
        T.ColorKey = Src[i].Pixel(0, 0);
        for (auto& W : T.Defaults.W) W = static_cast<std::uint16_t>(R());
      }
      TTreeBuilder B{R, M, Textures};
      TDXRNode* Root = B.Build(3);
      Ok[e] = M.CompileNodeTree(Root);
      if (Ok[e]) {
        M.X = X;
        M.Y = Y;
        M.RunSpan(Count);
      }
    }
    ASSERT_EQ(Ok[0], Ok[1]) << "case " << Case;
    if (!Ok[0]) continue;
    ++Compiled;
    ASSERT_TRUE(Gen.RunsGeneratedCode()) << "case " << Case;
    ASSERT_EQ(DGen.Memory, DInt.Memory) << "case " << Case << " dest " << DF.Name;
    ASSERT_TRUE(GuardsIntact(DGen, D0)) << "case " << Case;
    // The eight-pixel path keeps no temporaries up to date.
    for (int i = 0; i < TDXRMachine::TemporaryCapacity && !Gen.UsesVectorSpan(); ++i)
      ASSERT_EQ(Gen.Temporaries[i], Int.Temporaries[i]) << "case " << Case << " temporary " << i;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Gen.ColourSlots[i].Colour, Int.ColourSlots[i].Colour) << "case " << Case;
    for (int i = 0; i < Textures; ++i) {
      ASSERT_EQ(Gen.TextureSlots[i].U, Int.TextureSlots[i].U) << "case " << Case;
      ASSERT_EQ(Gen.TextureSlots[i].V, Int.TextureSlots[i].V) << "case " << Case;
    }
  }
  EXPECT_GT(Compiled, 1000);
}

// The unscaled 16-bit blend runs eight (or sixteen) pixels at a time: every span length,
// alpha, key and format that takes that path must give the byte-wise result. A third of the
// sources are sprites, opaque stretches between key stretches of every length, drawn by
// their opaque spans: the generated draw grows those to whole eights over the transparent
// pixels beside them, which must leave every pixel as the per-pixel key test does.
TEST_P(Differential, EightPixelBlendsAgreeWithTheInterpreter) {
  std::mt19937 Rng(GetParam() == TRenderForm::Mmx ? 31 : 37);
  int Vector = 0, Sprites = 0;
  for (int Case = 0; Case < 1200; ++Case) {
    const bool Sprite = Case % 3 == 0;
    const int Widest = Sprite ? 100 : 40;
    const TFormat& F = Formats[Rng() % 2];  // 565 or 555
    TGuardedImage D0 = MakeImage(Rng, F, Between(Rng, 1, Widest), Between(Rng, 1, 4));
    TGuardedImage S = MakeImage(Rng, F, Between(Rng, 1, Widest), Between(Rng, 1, 4));
    const int W = Between(Rng, 1, std::min(D0.S.Width, S.S.Width)), H = Between(Rng, 1, std::min(D0.S.Height, S.S.Height));
    const int sx = Between(Rng, 0, S.S.Width - W), sy = Between(Rng, 0, S.S.Height - H);
    const int dx = Between(Rng, -3, D0.S.Width - 1), dy = Between(Rng, 0, D0.S.Height - 1);
    const int Alpha = Between(Rng, 0, 255);
    const bool Transparent = Sprite || Rng() % 2;
    std::uint32_t Key = Rng() % 8 == 0 ? 0x10000 | S.Pixel(0, 0) : S.Pixel(Between(Rng, 0, S.S.Width - 1), 0);
    TGuardedImage SGen = S;
    platform::TOpaqueSpans Spans;
    if (Sprite) {
      Key = S.Pixel(0, 0);
      for (int y = 0; y < S.S.Height; ++y)
        for (int x = 0; x < S.S.Width;) {
          const bool Opaque = Rng() % 2;
          for (int n = Between(Rng, 1, Rng() % 2 ? 6 : 30); n > 0 && x < S.S.Width; --n, ++x)
            if (!Opaque) S.SetPixel(x, y, Key);
        }
      SGen = S;
      SGen.S.Bits = SGen.Memory.data() + TGuardedImage::Guard;
      Spans.Build(SGen.S.Bits, SGen.S.Pitch, SGen.S.Width, SGen.S.Height, 16, RenderSpanKey(SGen.S, Key));
      SGen.S.Spans = &Spans;
    }
    TGuardedImage Gen = D0, Int = D0;
    Gen.S.Bits = Gen.Memory.data() + TGuardedImage::Guard;
    Int.S.Bits = Int.Memory.data() + TGuardedImage::Guard;
    {
      TEngineScope Scope(TRenderEngine::Generated, GetParam(), Case % 2 == 0);  // sixteen at a time, or eight
      StretchBlendDraw(Gen.S, Sprite ? SGen.S : S.S, platform::Bounds(dx, dy, W, H), platform::Bounds(sx, sy, W, H), 10,
                       Alpha, Transparent, Key);
      Vector += RenderMachine()->UsesVectorSpan();
      Sprites += Sprite && RenderMachine()->UsesVectorSpan();
    }
    {
      TEngineScope Scope(TRenderEngine::Interpreter, GetParam());
      StretchBlendDraw(Int.S, S.S, platform::Bounds(dx, dy, W, H), platform::Bounds(sx, sy, W, H), 10, Alpha, Transparent, Key);
    }
    ASSERT_EQ(Gen.Memory, Int.Memory) << "case " << Case;
    ASSERT_TRUE(GuardsIntact(Gen, D0)) << "case " << Case;
  }
  EXPECT_GT(Vector, 900);
  EXPECT_GT(Sprites, 300);
}

// A keyed draw that does not scale its rows walks the source's opaque spans when it has
// them: it must draw exactly what the per-pixel key test draws, for every operation and
// format, clipped, scaled in height, and onto its own source.
TEST_P(Differential, SpanDrawsAgreeWithKeyedDraws) {
  std::mt19937 Rng(GetParam() == TRenderForm::Mmx ? 4242 : 2424);
  int Walked = 0;
  for (int Case = 0; Case < 3000; ++Case) {
    const TFormat& DF = Formats[Rng() % DestFormatCount];
    const TFormat& SF = Rng() % 2 == 0 ? DF : Formats[Rng() % DestFormatCount];
    TGuardedImage D0 = MakeImage(Rng, DF, Between(Rng, 1, 40), Between(Rng, 1, 10));
    const bool Own = Rng() % 8 == 0;  // the draw's source is its destination
    TGuardedImage S0 = Own ? D0 : MakeImage(Rng, SF, Between(Rng, 1, 40), Between(Rng, 1, 10));
    const int SW = S0.S.Width, SH = S0.S.Height;
    const int l = Between(Rng, 0, SW - 1), t = Between(Rng, 0, SH - 1);
    const TRect SrcRect = platform::Rect(l, t, Between(Rng, l + 1, SW), Between(Rng, t + 1, SH));
    const int x = Between(Rng, -SW, D0.S.Width), y = Between(Rng, -4, D0.S.Height);
    const int Rows = Rng() % 4 == 0 ? Between(Rng, 1, 3 * SH) : SrcRect.Bottom - SrcRect.Top;
    const TRect DestRect = platform::Rect(x, y, x + SrcRect.Right - SrcRect.Left, y + Rows);
    const std::uint8_t Op = static_cast<std::uint8_t>(Rng() % 4 == 0 ? Between(Rng, 0, 14) : (Rng() % 2 ? 1 : 10));
    const int Alpha = Between(Rng, 0, 255);
    const std::uint32_t Key = Rng() % 6 == 0 ? static_cast<std::uint32_t>(Rng()) : S0.Pixel(Between(Rng, 0, SW - 1), t);

    TGuardedImage Plain = D0, Gen = D0, Int = D0;
    TGuardedImage SGen = S0, SInt = S0;
    for (TGuardedImage* I : {&Plain, &Gen, &Int, &SGen, &SInt}) I->S.Bits = I->Memory.data() + TGuardedImage::Guard;
    platform::TOpaqueSpans Spans;
    Spans.Build(S0.S.Bits, S0.S.Pitch, SW, SH, static_cast<int>(S0.S.BitCount), RenderSpanKey(S0.S, Key));
    SGen.S.Spans = SInt.S.Spans = &Spans;
    {
      TEngineScope Scope(TRenderEngine::Interpreter, GetParam());
      StretchBlendDraw(Plain.S, Own ? Plain.S : S0.S, DestRect, SrcRect, Op, Alpha, true, Key);
    }
    {
      TEngineScope Scope(TRenderEngine::Generated, GetParam());
      if (Own) Gen.S.Spans = &Spans;
      StretchBlendDraw(Gen.S, Own ? Gen.S : SGen.S, DestRect, SrcRect, Op, Alpha, true, Key);
    }
    {
      TEngineScope Scope(TRenderEngine::Interpreter, GetParam());
      if (Own) Int.S.Spans = &Spans;
      StretchBlendDraw(Int.S, Own ? Int.S : SInt.S, DestRect, SrcRect, Op, Alpha, true, Key);
    }
    ASSERT_EQ(Gen.Memory, Plain.Memory) << "case " << Case << " dest " << DF.Name << " src " << SF.Name << " op "
                                        << int(Op);
    ASSERT_EQ(Int.Memory, Plain.Memory) << "case " << Case;
    ASSERT_TRUE(GuardsIntact(Gen, D0)) << "case " << Case;
    Walked += Spans.Valid() && !Own && Plain.Memory != D0.Memory;
  }
  EXPECT_GT(Walked, 600);
}

// Scaled rows read their source columns from a table made once per span start, by runs of
// destination pixels that share a source pixel, plain copies move 16 bytes at a time
// (straight at one and two destination pixels a source pixel, through shuffled groups at
// other steps), and 16-bit blends take eight source pixels at a time through the groups.
// Both engines must draw exactly what stepping U pixel by pixel draws: every format as
// source and destination, scales up, down and odd, keyed or not, copies and blends,
// rectangles hanging off every edge, and spans of every length around 16 bytes; also
// rotated draws turned by nothing or by half a turn, whose rows step U alone (the second
// backwards).
TEST_P(Differential, ScaledRowsAgreeWithPixelSteps) {
  std::mt19937 Rng(GetParam() == TRenderForm::Mmx ? 8080 : 9090);
  // Destination pixels per source pixel, as a fraction: 1 and 2 (which have paths of their
  // own) twice as often as 1.5, 3, 2.5, 3/4, 1/2 and 2/5.
  const int Scales[][2] = {{1, 1}, {1, 1}, {2, 1}, {2, 1}, {3, 2}, {3, 1}, {5, 2}, {3, 4}, {1, 2}, {2, 5}};
  constexpr unsigned ScaleCount = sizeof(Scales) / sizeof(Scales[0]);
  int Runs = 0, Copies = 0, Straight = 0, Halves = 0, Groups = 0, Keyed = 0, Turned = 0, Blends = 0, Clipped[4] = {};
  for (int Case = 0; Case < 10000; ++Case) {
    const TFormat& DF = Formats[Case % DestFormatCount];
    const TFormat& SF = (Case / DestFormatCount) % 2 == 0 ? DF : Formats[Rng() % FormatCount];
    TGuardedImage S = MakeImage(Rng, SF, Between(Rng, 1, 64), Between(Rng, 1, 5));
    const int SW = S.S.Width, SH = S.S.Height;
    const int l = Rng() % 2 ? 0 : Between(Rng, 0, SW - 1), t = Between(Rng, 0, SH - 1);
    const TRect SrcRect = platform::Rect(l, t, Rng() % 2 ? SW : Between(Rng, l + 1, SW), Between(Rng, t + 1, SH));
    const int* Sc = Scales[Rng() % ScaleCount];
    const int* ScY = Scales[Rng() % ScaleCount];
    const int Odd = Rng() % 4 == 0 ? Between(Rng, -1, 1) : 0;  // a width a pixel off the scale
    const int W = std::max(1, static_cast<int>((SrcRect.Right - SrcRect.Left) * Sc[0] / Sc[1]) + Odd);
    const int H = std::max(1, static_cast<int>((SrcRect.Bottom - SrcRect.Top) * ScY[0] / ScY[1]));
    TGuardedImage D0 = MakeImage(Rng, DF, Between(Rng, 1, 130), Between(Rng, 1, 12));
    const int x = Rng() % 2 ? Between(Rng, 0, std::max(0, D0.S.Width - W)) : Between(Rng, -W, D0.S.Width);
    const int y = Between(Rng, -H, D0.S.Height);
    const TRect DestRect = platform::Rect(x, y, x + W, y + H);
    const unsigned Pick = Rng() % 5;  // copies and blends twice as often as the others
    const std::uint8_t Op = static_cast<std::uint8_t>(Pick < 2 ? 1 : Pick < 4 ? 10 : Between(Rng, 0, 14));
    const int Alpha = Between(Rng, 0, 255);
    const bool Transparent = Rng() % 2;
    // Keys that can match only in the bits the test compares, that cannot match, and whole
    // pixels (which may have bits the test leaves out).
    const std::uint32_t Pixel = S.Pixel(Between(Rng, 0, SW - 1), t);
    const std::uint32_t Key = Rng() % 6 == 0 ? static_cast<std::uint32_t>(Rng())
                              : Rng() % 2    ? Pixel & KeyTestOf(S.S, 0).Mask
                                             : Pixel;
    const bool Own = Rng() % 16 == 0;  // onto its own source: pixel by pixel
    const bool Rotate = Rng() % 4 == 0;
    const std::int32_t Angle = Rng() % 2 ? 0 : 128;
    auto Draw = [&](TGuardedImage& D) {
      const RenderSurface& Src = Own ? D.S : S.S;
      if (Rotate)
        RotateBlendDraw(D.S, Src, x + W / 2, y + H / 2, W, H, SrcRect, 0.5, 0.5, Angle, Op, Alpha, Transparent, Key);
      else
        StretchBlendDraw(D.S, Src, DestRect, SrcRect, Op, Alpha, Transparent, Key);
    };

    TGuardedImage Ref = D0, Gen = D0, Int = D0;
    for (TGuardedImage* I : {&Ref, &Gen, &Int}) I->S.Bits = I->Memory.data() + TGuardedImage::Guard;
    std::int32_t U[3];  // where the last row left the source column: past its last pixel
    {
      TEngineScope Scope(TRenderEngine::Interpreter, GetParam(), true, false);
      Draw(Ref);
      U[0] = RenderMachine()->TextureSlots[0].U;
    }
    {
      TEngineScope Scope(TRenderEngine::Generated, GetParam());
      Draw(Gen);
      const TDXRMachine& M = *RenderMachine();
      if (Ref.Memory != D0.Memory && M.Compiled()) {
        const std::int32_t DU = M.TextureSlots[0].DU;
        Runs += M.UsesColumnRuns();
        Copies += M.UsesRowCopy();
        Straight += M.UsesRowCopy() && DU == 0x10000 && W >= 16;
        Halves += M.UsesRowCopy() && DU == 0x8000 && W >= 32 && x >= 0 && W % 2 == 0;
        Groups += M.UsesRowCopy() && M.ColumnGroupCount > 0;
        Keyed += M.UsesRowCopy() && Transparent;
        Turned += M.UsesColumnRuns() && Rotate;
        Blends += M.UsesVectorSpan() && DU != 0x10000 && M.ColumnGroupCount > 0;
        Clipped[0] += M.UsesColumnRuns() && x < 0;
        Clipped[1] += M.UsesColumnRuns() && x + W > D0.S.Width;
        Clipped[2] += M.UsesColumnRuns() && y < 0;
        Clipped[3] += M.UsesColumnRuns() && y + H > D0.S.Height;
      }
      U[1] = M.TextureSlots[0].U;
    }
    {
      TEngineScope Scope(TRenderEngine::Interpreter, GetParam());
      Draw(Int);
      U[2] = RenderMachine()->TextureSlots[0].U;
    }
    ASSERT_EQ(Gen.Memory, Ref.Memory) << "case " << Case << " dest " << DF.Name << " src " << SF.Name << " op "
                                      << int(Op) << " scale " << Sc[0] << "/" << Sc[1] << " width " << W
                                      << (Transparent ? " keyed" : "") << (Rotate ? " rotated" : "");
    ASSERT_EQ(Int.Memory, Ref.Memory) << "case " << Case << " dest " << DF.Name << " src " << SF.Name << " op "
                                      << int(Op);
    ASSERT_TRUE(GuardsIntact(Gen, D0)) << "case " << Case;
    if (Ref.Memory != D0.Memory) {  // the rows ran
      ASSERT_EQ(U[1], U[0]) << "case " << Case;
      ASSERT_EQ(U[2], U[0]) << "case " << Case;
    }
  }
  // Every way through must have been taken, many times.
  EXPECT_GT(Runs, 2000);
  EXPECT_GT(Copies, 600);
  EXPECT_GT(Straight, 30);
  EXPECT_GT(Halves, 30);
  EXPECT_GT(Groups, 200);
  EXPECT_GT(Keyed, 300);
  EXPECT_GT(Turned, 300);
  EXPECT_GT(Blends, 50);
  for (int Edge : Clipped) EXPECT_GT(Edge, 300);
}

INSTANTIATE_TEST_SUITE_P(Forms, Differential, ::testing::Values(TRenderForm::Mmx, TRenderForm::Plain),
                         [](const auto& Info) { return Info.param == TRenderForm::Mmx ? "Mmx" : "Plain"; });

}  // namespace
