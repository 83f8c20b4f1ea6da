// bench_blit: the display stand-in against SDL2's software blitter, same pixels, one run.
//   keyed_copy: 200 keyed 64 x 64 blits onto an 800 x 600 RGB565 surface (SDL with and
//               without RLE acceleration);
//   fill:       a fill of the whole surface (SDL_FillRect);
//   present:    one frame through the gamma table to 32-bit pixels (SDL_ConvertPixels from
//               RGB565 to ARGB8888, which has no table).
// Every contender runs 7 times, in random order among the others. After the benchmark
// table it prints one summary line per case:
//   case=NAME ours_ns_px=X sdl_ns_px=Y sdl_rle_ns_px=Z
// in nanoseconds per pixel written, the median of the 7; '-' where a peer has no such case.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "platform/ddraw/DDraw.h"

using namespace platform;

namespace {

constexpr int kW = 800, kH = 600, kSprite = 64, kBlits = 200;
constexpr std::uint16_t kKey = 0xF81F;

// The sprite: a disc on the key colour, with some texture.
std::vector<std::uint16_t> SpritePixels() {
  std::vector<std::uint16_t> p(kSprite * kSprite);
  for (int y = 0; y < kSprite; ++y)
    for (int x = 0; x < kSprite; ++x) {
      const int dx = x - 32, dy = y - 32;
      p[static_cast<std::size_t>(y * kSprite + x)] =
          dx * dx + dy * dy < 900 ? static_cast<std::uint16_t>(0x0841 * ((x ^ y) & 15) + 0x2000) : kKey;
    }
  return p;
}

std::vector<std::pair<int, int>> Positions() {
  std::vector<std::pair<int, int>> v;
  std::uint32_t s = 12345;
  for (int i = 0; i < kBlits; ++i) {
    s = s * 1103515245u + 12345u;
    const int x = static_cast<int>((s >> 8) % (kW - kSprite));
    s = s * 1103515245u + 12345u;
    const int y = static_cast<int>((s >> 8) % (kH - kSprite));
    v.emplace_back(x, y);
  }
  return v;
}

void SetPixelsCounter(benchmark::State& S, double Pixels) {
  S.counters["ns_px"] =
      benchmark::Counter(Pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Our side: a device with an 800 x 600 RGB565 surface and the sprite.
struct TOurs {
  IDirectDraw* DD = nullptr;
  IDirectDrawSurface* Screen = nullptr;
  IDirectDrawSurface* Sprite = nullptr;
  TOurs() {
    DirectDrawCreate(nullptr, &DD, nullptr);
    Screen = Make(kW, kH);
    Sprite = Make(kSprite, kSprite);
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    Sprite->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
    const auto px = SpritePixels();
    for (int y = 0; y < kSprite; ++y)
      std::memcpy(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch, px.data() + y * kSprite, kSprite * 2);
    Sprite->Unlock(nullptr);
    DDCOLORKEY key{kKey, kKey};
    Sprite->SetColorKey(DDCKEY_SRCBLT, &key);
  }
  ~TOurs() {
    Sprite->Release();
    Screen->Release();
    DD->Release();
  }
  IDirectDrawSurface* Make(int W, int H) {
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(W);
    d.dwHeight = static_cast<DWORD>(H);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat = DDPIXELFORMAT{32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
    IDirectDrawSurface* s = nullptr;
    DD->CreateSurface(&d, &s, nullptr);
    return s;
  }
};

SDL_Surface* SdlScreen() { return SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565); }

SDL_Surface* SdlSprite(bool Rle) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 16, SDL_PIXELFORMAT_RGB565);
  const auto px = SpritePixels();
  for (int y = 0; y < kSprite; ++y)
    std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, px.data() + y * kSprite, kSprite * 2);
  SDL_SetColorKey(s, SDL_TRUE, kKey);
  SDL_SetSurfaceRLE(s, Rle ? 1 : 0);
  return s;
}

void KeyedOurs(benchmark::State& S) {
  TOurs o;
  const auto pos = Positions();
  for (auto _ : S) {
    for (auto [x, y] : pos)
      o.Screen->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), o.Sprite, nullptr,
                        DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    benchmark::ClobberMemory();
  }
  SetPixelsCounter(S, kBlits * kSprite * kSprite);
}

void KeyedSdl(benchmark::State& S, bool Rle) {
  SDL_Surface* screen = SdlScreen();
  SDL_Surface* sprite = SdlSprite(Rle);
  const auto pos = Positions();
  for (auto _ : S) {
    for (auto [x, y] : pos) {
      SDL_Rect d{x, y, kSprite, kSprite};
      SDL_BlitSurface(sprite, nullptr, screen, &d);
    }
    benchmark::ClobberMemory();
  }
  SetPixelsCounter(S, kBlits * kSprite * kSprite);
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
}

void FillOurs(benchmark::State& S) {
  TOurs o;
  DDBLTFX fx;
  fx.dwSize = sizeof fx;
  std::uint16_t v = 0;
  for (auto _ : S) {
    fx.dwFillColor = v++;
    o.Screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    benchmark::ClobberMemory();
  }
  SetPixelsCounter(S, kW * kH);
}

void FillSdl(benchmark::State& S) {
  SDL_Surface* screen = SdlScreen();
  std::uint16_t v = 0;
  for (auto _ : S) {
    SDL_FillRect(screen, nullptr, v++);
    benchmark::ClobberMemory();
  }
  SetPixelsCounter(S, kW * kH);
  SDL_FreeSurface(screen);
}

std::vector<std::uint16_t> Frame565() {
  std::vector<std::uint16_t> f(static_cast<std::size_t>(kW) * kH);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
  return f;
}

void PresentOurs(benchmark::State& S) {
  // The present path's conversion: the table a device builds for an RGB565 screen and a
  // gamma ramp, applied to the whole frame.
  TPresentTable table;
  DDGAMMARAMP ramp = IdentityGammaRamp();
  for (int i = 0; i < 256; ++i) ramp.red[i] = static_cast<WORD>(ramp.red[i] / 2);
  table.Build(TColorConverter(16, 0xF800, 0x07E0, 0x001F), ramp);
  const auto src = Frame565();
  std::vector<std::uint32_t> out(src.size());
  for (auto _ : S) {
    table.Convert(reinterpret_cast<const std::uint8_t*>(src.data()), kW * 2, out.data(), kW, kH);
    benchmark::ClobberMemory();
  }
  SetPixelsCounter(S, kW * kH);
}

void PresentSdl(benchmark::State& S) {
  const auto src = Frame565();
  std::vector<std::uint32_t> out(src.size());
  for (auto _ : S) {
    SDL_ConvertPixels(kW, kH, SDL_PIXELFORMAT_RGB565, src.data(), kW * 2, SDL_PIXELFORMAT_ARGB8888, out.data(), kW * 4);
    benchmark::ClobberMemory();
  }
  SetPixelsCounter(S, kW * kH);
}


}  // namespace

int main(int argc, char** argv) {
  if (!bench::Initialize(argc, argv, "0.1", 7)) return 2;

  benchmark::RegisterBenchmark("keyed_copy/ours", KeyedOurs);
  benchmark::RegisterBenchmark("keyed_copy/sdl", [](benchmark::State& S) { KeyedSdl(S, false); });
  benchmark::RegisterBenchmark("keyed_copy/sdl_rle", [](benchmark::State& S) { KeyedSdl(S, true); });
  benchmark::RegisterBenchmark("fill/ours", FillOurs);
  benchmark::RegisterBenchmark("fill/sdl", FillSdl);
  benchmark::RegisterBenchmark("present/ours", PresentOurs);
  benchmark::RegisterBenchmark("present/sdl", PresentSdl);
  bench::TCounterReporter Reporter("ns_px");
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();

  auto Value = [&](const std::string& Name) { return Reporter.Value(Name, "%.3f"); };
  for (const char* name : {"keyed_copy", "fill", "present"}) {
    const std::string n = name;
    std::printf("case=%s ours_ns_px=%s sdl_ns_px=%s sdl_rle_ns_px=%s\n", name, Value(n + "/ours").c_str(),
                Value(n + "/sdl").c_str(), Value(n + "/sdl_rle").c_str());
  }
  return 0;
}
