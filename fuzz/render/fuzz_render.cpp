// fuzz_render: draw parameters from the input (formats, sizes, rectangles, positions,
// angles, centres, operation, alpha, key), drawn by the generated routine and by the
// interpreter in the same form, and by the interpreter stepping every pixel on its own
// (without row runs). All must agree byte for byte, nothing may be written outside the
// destination, and the interpreter aborts on any read outside the source.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tests/framework/render/RenderTestSupport.h"

using namespace rendertest;

namespace {

struct TReader {
  const std::uint8_t* Data;
  std::size_t Size;
  template <class T>
  T Get() {
    T v{};
    const std::size_t n = Size < sizeof(T) ? Size : sizeof(T);
    std::memcpy(&v, Data, n);
    Data += n;
    Size -= n;
    return v;
  }
};

struct TFormat {
  std::uint32_t BitCount;
  bool Indexed;
  std::uint32_t R, G, B, A;
};
const TFormat Formats[] = {
    {16, false, 0xF800, 0x07E0, 0x001F, 0},     {16, false, 0x7C00, 0x03E0, 0x001F, 0},
    {16, false, 0x0F00, 0x00F0, 0x000F, 0xF000}, {24, false, 0xFF0000, 0xFF00, 0xFF, 0},
    {32, false, 0xFF0000, 0xFF00, 0xFF, 0},      {32, false, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {8, false, 0xE0, 0x1C, 0x03, 0},             {8, true, 0, 0, 0, 0},
    {4, true, 0, 0, 0, 0},                       {2, true, 0, 0, 0, 0},
    {1, true, 0, 0, 0, 0},
};
constexpr unsigned FormatCount = sizeof(Formats) / sizeof(Formats[0]);

TGuardedImage Make(const TFormat& F, int W, int H, std::mt19937& Rng) {
  TGuardedImage I(W, H, F.BitCount);
  if (F.Indexed) {
    SetIndexed(I.S);
    for (auto& E : I.S.Palette) E = {static_cast<std::uint8_t>(Rng()), static_cast<std::uint8_t>(Rng()), static_cast<std::uint8_t>(Rng()), 0};
  } else {
    SetRGB(I.S, F.R, F.G, F.B, F.A);
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) I.SetPixel(x, y, Rng() % 4 == 0 ? 0 : static_cast<std::uint32_t>(Rng()));
  return I;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TReader In{Data, Size};
  const TFormat& DF = Formats[In.Get<std::uint8_t>() % 8];  // the first eight can be written
  const TFormat& SF = Formats[In.Get<std::uint8_t>() % FormatCount];
  const int DW = 1 + In.Get<std::uint8_t>() % 40, DH = 1 + In.Get<std::uint8_t>() % 20;
  const int SW = 1 + In.Get<std::uint8_t>() % 24, SH = 1 + In.Get<std::uint8_t>() % 24;
  const std::uint8_t Mode = In.Get<std::uint8_t>();
  const TRect DestRect{In.Get<std::int32_t>(), In.Get<std::int32_t>(), In.Get<std::int32_t>(), In.Get<std::int32_t>()};
  const TRect SrcRect{In.Get<std::int8_t>(), In.Get<std::int8_t>(), In.Get<std::int8_t>(), In.Get<std::int8_t>()};
  const std::int32_t X = In.Get<std::int32_t>(), Y = In.Get<std::int32_t>();
  const std::int32_t W = In.Get<std::int32_t>(), H = In.Get<std::int32_t>();
  const std::int32_t Angle = In.Get<std::int32_t>();
  const double CX = In.Get<double>(), CY = In.Get<double>();
  const std::uint8_t Op = In.Get<std::uint8_t>();
  const std::int32_t Alpha = In.Get<std::int32_t>();
  const std::uint32_t Key = In.Get<std::uint32_t>();
  std::mt19937 Rng(In.Get<std::uint32_t>());

  TGuardedImage D0 = Make(DF, DW, DH, Rng);
  TGuardedImage S = Make(SF, SW, SH, Rng);
  const TRenderForm Form = (Mode & 2) ? TRenderForm::Mmx : TRenderForm::Plain;
  const bool Transparent = (Mode & 4) != 0;
  TGuardedImage Out[3] = {D0, D0, D0};
  const TRenderEngine Engines[3] = {TRenderEngine::Generated, TRenderEngine::Interpreter, TRenderEngine::Interpreter};
  for (int e = 0; e < 3; ++e) {
    Out[e].S.Bits = Out[e].Memory.data() + TGuardedImage::Guard;
    TEngineScope Scope(Engines[e], Form, true, e < 2);
    if (Mode & 1)
      RotateBlendDraw(Out[e].S, S.S, X, Y, W, H, SrcRect, CX, CY, Angle, Op, Alpha, Transparent, Key);
    else
      StretchBlendDraw(Out[e].S, S.S, DestRect, SrcRect, Op, Alpha, Transparent, Key);
  }
  if (Out[0].Memory != Out[1].Memory) std::abort();  // generated and interpreted differ
  if (Out[1].Memory != Out[2].Memory) std::abort();  // runs and pixel steps differ
  // Nothing outside the rows of the destination may change.
  const int G = TGuardedImage::Guard;
  for (int i = 0; i < G; ++i)
    if (Out[0].Memory[i] != D0.Memory[i] || Out[0].Memory[Out[0].Memory.size() - 1 - i] != D0.Memory[D0.Memory.size() - 1 - i])
      std::abort();
  for (int y = 0; y < DH; ++y)
    for (int i = 0; i < G; ++i) {
      const std::size_t At = G + static_cast<std::size_t>(y) * Out[0].S.Pitch + Out[0].RowBytes + i;
      if (Out[0].Memory[At] != D0.Memory[At]) std::abort();
    }
  return 0;
}
