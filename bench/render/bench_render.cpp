// bench_render: the game's blended draws on an 800 x 600 RGB565 screen, ours against two
// peers measured in the same run: pixman (sources pre-keyed to alpha 0 before timing,
// composited OVER onto r5g6b5) and SDL2's software blitter (alpha modulation and colour key,
// with and without RLE acceleration). Every contender draws the same list of sprites. The
// stretched draws are nearest-neighbour: copies twice the size, twice the size keyed, and
// one and a half times the size, and the alpha blend twice the size.
//
// Every contender runs 7 times, in random order among the others. After the benchmark
// table it prints one summary line per case:
//   case=NAME ours_ns_px=X pixman_ns_px=Y sdl_ns_px=Z sdl_rle_ns_px=W
// in nanoseconds per sprite pixel (the pixels a sprite covers on the screen), the median of
// the 7; a peer that cannot do the case prints '-'.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "framework/render/DXRender.h"

namespace {

using namespace framework;

constexpr int ScreenW = 800, ScreenH = 600, SpriteSize = 64, SpriteCount = 64;
constexpr std::uint16_t Key565 = 0xF81F;
constexpr int Alpha = 150;
constexpr int Angle = 21;  // about 30 degrees

struct TScene {
  std::vector<std::uint16_t> Screen = std::vector<std::uint16_t>(ScreenW * ScreenH);
  std::vector<std::uint16_t> Sprite = std::vector<std::uint16_t>(SpriteSize * SpriteSize);
  std::vector<std::uint32_t> SpriteArgb = std::vector<std::uint32_t>(SpriteSize * SpriteSize);  // pre-keyed
  std::vector<std::pair<int, int>> Places;  // top-left corners, room left for a 2x stretch

  TScene() {
    for (int y = 0; y < ScreenH; ++y)
      for (int x = 0; x < ScreenW; ++x) Screen[y * ScreenW + x] = static_cast<std::uint16_t>((x * 7) ^ (y * 131));
    // A ball: the key colour outside a circle, a gradient inside.
    for (int y = 0; y < SpriteSize; ++y)
      for (int x = 0; x < SpriteSize; ++x) {
        const double dx = x - 31.5, dy = y - 31.5;
        const bool Inside = dx * dx + dy * dy < 31.0 * 31.0;
        std::uint16_t P = static_cast<std::uint16_t>(((x >> 1) << 11) | ((y) << 5) | ((x + y) >> 2));
        if (P == Key565) P ^= 1;
        Sprite[y * SpriteSize + x] = Inside ? P : Key565;
        const std::uint32_t R = (P >> 11) << 3, G = ((P >> 5) & 63) << 2, B = (P & 31) << 3;
        SpriteArgb[y * SpriteSize + x] = Inside ? (0xFF000000u | R << 16 | G << 8 | B) : 0;
      }
    std::mt19937 Rng(42);
    for (int i = 0; i < SpriteCount; ++i)
      Places.emplace_back(static_cast<int>(Rng() % (ScreenW - 2 * SpriteSize)),
                          static_cast<int>(Rng() % (ScreenH - 2 * SpriteSize)));
  }
};

TScene& Scene() {
  static TScene S;
  return S;
}

enum class TCase { KeyedAlpha, Alpha, KeyedCopy, Stretch, StretchKeyed, Stretch15, StretchAlpha, Rotate };
const char* const CaseNames[] = {"keyed_alpha",  "alpha",        "keyed_copy",    "stretch",
                                 "stretch_keyed", "stretch_1.5x", "stretch_alpha", "rotate"};

bool Stretched(TCase C) {
  return C == TCase::Stretch || C == TCase::StretchKeyed || C == TCase::Stretch15 || C == TCase::StretchAlpha;
}
bool IsKeyed(TCase C) { return C == TCase::KeyedAlpha || C == TCase::KeyedCopy || C == TCase::StretchKeyed; }
bool IsBlended(TCase C) { return C == TCase::KeyedAlpha || C == TCase::Alpha || C == TCase::StretchAlpha; }

// The side of the square a sprite covers on the screen.
int DrawnSize(TCase C) {
  if (C == TCase::Stretch15) return 3 * SpriteSize / 2;
  return Stretched(C) ? 2 * SpriteSize : SpriteSize;
}

int CoveredPixels(TCase C) { return DrawnSize(C) * DrawnSize(C); }

void SetPixelRate(benchmark::State& State, TCase C) {
  State.counters["ns_px"] = benchmark::Counter(
      static_cast<double>(State.iterations()) * SpriteCount * CoveredPixels(C),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ------------------------------------------------------------ ours

void Ours(benchmark::State& State, TCase C) {
  TScene& S = Scene();
  std::vector<std::uint16_t> Screen = S.Screen;
  const RenderSurface Dest = MakeRGBRenderSurface(Screen.data(), ScreenW, ScreenH, 16, ScreenW * 2, 0xF800, 0x07E0, 0x001F);
  RenderSurface Src = MakeRGBRenderSurface(S.Sprite.data(), SpriteSize, SpriteSize, 16, SpriteSize * 2, 0xF800, 0x07E0, 0x001F);
  // The sprite's opaque spans, made once before timing as a display surface keeps them
  // (and as SDL encodes its RLE surfaces on their first blit).
  platform::TOpaqueSpans Spans;
  Spans.Build(reinterpret_cast<const std::uint8_t*>(S.Sprite.data()), SpriteSize * 2, SpriteSize, SpriteSize, 16, RenderSpanKey(Src, Key565));
  Src.Spans = &Spans;
  const TRect Whole = platform::Rect(0, 0, SpriteSize, SpriteSize);
  for (auto _ : State) {
    for (const auto& [x, y] : S.Places) {
      switch (C) {
        case TCase::KeyedAlpha:
          StretchBlendDraw(Dest, Src, platform::Bounds(x, y, SpriteSize, SpriteSize), Whole, 10, Alpha, true, Key565);
          break;
        case TCase::Alpha:
          StretchBlendDraw(Dest, Src, platform::Bounds(x, y, SpriteSize, SpriteSize), Whole, 10, Alpha, false, 0);
          break;
        case TCase::KeyedCopy:
          StretchBlendDraw(Dest, Src, platform::Bounds(x, y, SpriteSize, SpriteSize), Whole, 1, 0, true, Key565);
          break;
        case TCase::Stretch:
        case TCase::StretchKeyed:
        case TCase::Stretch15:
          StretchBlendDraw(Dest, Src, platform::Bounds(x, y, DrawnSize(C), DrawnSize(C)), Whole, 1, 0, IsKeyed(C),
                           Key565);
          break;
        case TCase::StretchAlpha:
          StretchBlendDraw(Dest, Src, platform::Bounds(x, y, DrawnSize(C), DrawnSize(C)), Whole, 10, Alpha, false, 0);
          break;
        case TCase::Rotate:
          RotateBlendDraw(Dest, Src, x + SpriteSize, y + SpriteSize, SpriteSize, SpriteSize, Whole, 0.5, 0.5, Angle, 1, 0, true, Key565);
          break;
      }
    }
    benchmark::DoNotOptimize(Screen.data());
  }
  SetPixelRate(State, C);
}

// ------------------------------------------------------------ pixman

void Pixman(benchmark::State& State, TCase C) {
  TScene& S = Scene();
  std::vector<std::uint16_t> Screen = S.Screen;
  pixman_image_t* Dst = pixman_image_create_bits(PIXMAN_r5g6b5, ScreenW, ScreenH,
                                                 reinterpret_cast<std::uint32_t*>(Screen.data()), ScreenW * 2);
  pixman_image_t* Keyed = pixman_image_create_bits(PIXMAN_a8r8g8b8, SpriteSize, SpriteSize, S.SpriteArgb.data(), SpriteSize * 4);
  pixman_image_t* Plain = pixman_image_create_bits(PIXMAN_r5g6b5, SpriteSize, SpriteSize,
                                                   reinterpret_cast<std::uint32_t*>(S.Sprite.data()), SpriteSize * 2);
  const pixman_color_t MaskColour = {0, 0, 0, static_cast<std::uint16_t>(Alpha * 257)};
  pixman_image_t* Mask = pixman_image_create_solid_fill(&MaskColour);

  // What each case composites: the plain sprite copied (SRC) or blended through the alpha
  // mask, the pre-keyed one drawn OVER; the turned box is centred on the sprite.
  const bool Copied = C == TCase::Stretch || C == TCase::Stretch15;
  pixman_image_t* Source = IsKeyed(C) || C == TCase::Rotate ? Keyed : Plain;
  pixman_image_t* Masked = IsBlended(C) ? Mask : nullptr;
  pixman_transform_t T;
  int Box = SpriteSize;
  if (Stretched(C)) {
    Box = DrawnSize(C);
    const pixman_fixed_t Scale = pixman_double_to_fixed(static_cast<double>(SpriteSize) / Box);
    pixman_transform_init_scale(&T, Scale, Scale);
    pixman_image_set_transform(Source, &T);
    pixman_image_set_filter(Source, PIXMAN_FILTER_NEAREST, nullptr, 0);
  } else if (C == TCase::Rotate) {
    // Destination box around the centre, mapped back into the sprite.
    const double a = Angle / 256.0 * 2 * M_PI;
    Box = static_cast<int>(std::ceil(SpriteSize * (std::fabs(std::cos(a)) + std::fabs(std::sin(a)))));
    pixman_f_transform_t F;
    pixman_f_transform_init_translate(&F, -Box / 2.0, -Box / 2.0);
    pixman_f_transform_rotate(&F, nullptr, std::cos(-a), std::sin(-a));
    pixman_f_transform_translate(&F, nullptr, SpriteSize / 2.0, SpriteSize / 2.0);
    pixman_transform_from_pixman_f_transform(&T, &F);
    pixman_image_set_transform(Source, &T);
    pixman_image_set_filter(Source, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  const int Shift = C == TCase::Rotate ? SpriteSize - Box / 2 : 0;
  for (auto _ : State) {
    for (const auto& [x, y] : S.Places)
      pixman_image_composite32(Copied ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, Source, Masked, Dst, 0, 0, 0, 0, x + Shift,
                               y + Shift, Box, Box);
    benchmark::DoNotOptimize(Screen.data());
  }
  SetPixelRate(State, C);
  pixman_image_unref(Mask);
  pixman_image_unref(Plain);
  pixman_image_unref(Keyed);
  pixman_image_unref(Dst);
}

// ------------------------------------------------------------ SDL2

void Sdl(benchmark::State& State, TCase C, bool Rle) {
  TScene& S = Scene();
  std::vector<std::uint16_t> Screen = S.Screen;
  std::vector<std::uint16_t> Sprite = S.Sprite;
  SDL_Surface* Dst = SDL_CreateRGBSurfaceWithFormatFrom(Screen.data(), ScreenW, ScreenH, 16, ScreenW * 2, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* Src = SDL_CreateRGBSurfaceWithFormatFrom(Sprite.data(), SpriteSize, SpriteSize, 16, SpriteSize * 2, SDL_PIXELFORMAT_RGB565);
  if (!Dst || !Src) {
    State.SkipWithError("SDL surfaces could not be made");
    return;
  }
  SDL_SetColorKey(Src, IsKeyed(C) ? SDL_TRUE : SDL_FALSE, Key565);
  SDL_SetSurfaceAlphaMod(Src, IsBlended(C) ? Alpha : 255);
  SDL_SetSurfaceBlendMode(Src, IsBlended(C) ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_SetSurfaceRLE(Src, Rle ? 1 : 0);
  for (auto _ : State) {
    for (const auto& [x, y] : S.Places) {
      if (Stretched(C)) {
        SDL_Rect To{x, y, DrawnSize(C), DrawnSize(C)};
        SDL_BlitScaled(Src, nullptr, Dst, &To);
      } else {
        SDL_Rect To{x, y, SpriteSize, SpriteSize};
        SDL_BlitSurface(Src, nullptr, Dst, &To);
      }
    }
    benchmark::DoNotOptimize(Screen.data());
  }
  SetPixelRate(State, C);
  SDL_FreeSurface(Src);
  SDL_FreeSurface(Dst);
}


}  // namespace

int main(int argc, char** argv) {
  if (!bench::Initialize(argc, argv, "0.05", 7)) return 2;

  const TCase Cases[] = {TCase::KeyedAlpha, TCase::Alpha,     TCase::KeyedCopy, TCase::Stretch,
                         TCase::StretchKeyed, TCase::Stretch15, TCase::StretchAlpha, TCase::Rotate};
  for (TCase C : Cases) {
    const std::string Name = CaseNames[static_cast<int>(C)];
    benchmark::RegisterBenchmark((Name + "/ours").c_str(), [C](benchmark::State& S) { Ours(S, C); });
    benchmark::RegisterBenchmark((Name + "/pixman").c_str(), [C](benchmark::State& S) { Pixman(S, C); });
    if (C != TCase::Rotate) {  // the SDL2 blitter cannot turn a surface
      benchmark::RegisterBenchmark((Name + "/sdl").c_str(), [C](benchmark::State& S) { Sdl(S, C, false); });
      benchmark::RegisterBenchmark((Name + "/sdl_rle").c_str(), [C](benchmark::State& S) { Sdl(S, C, true); });
    }
  }
  bench::TCounterReporter Reporter("ns_px");
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();

  auto Value = [&](const std::string& Name) { return Reporter.Value(Name, "%.3f"); };
  for (TCase C : Cases) {
    const std::string Name = CaseNames[static_cast<int>(C)];
    std::printf("case=%s ours_ns_px=%s pixman_ns_px=%s sdl_ns_px=%s sdl_rle_ns_px=%s\n", Name.c_str(),
                Value(Name + "/ours").c_str(), Value(Name + "/pixman").c_str(), Value(Name + "/sdl").c_str(),
                Value(Name + "/sdl_rle").c_str());
  }
  return 0;
}
