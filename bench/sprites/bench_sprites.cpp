// bench_sprites: the cost of the sprite tree over the blits it makes, in one run.
//   tree:  N keyed 32 x 32 image sprites in a three-level tree (engine, 10 groups of 10
//          subgroups, N / 100 sprites each) on an 800 x 600 RGB565 back surface; a frame
//          is the move walk (each sprite moves and bounces), the purge and the draw walk.
//   flat:  the same moves and the same N keyed blits from a flat array, through the same
//          surface operation the picture item ends in (our blitter);
//   sdl:   the same from a flat array with SDL_BlitSurface on RGB565 surfaces.
//   churn: as above, with 5 % of the sprites killed and as many made every frame (in the
//          flat lists: the same number of entries replaced).
// After the benchmark table it prints one summary line per case and N:
//   case=tree n=N tree_ns=X flat_ns=Y sdl_ns=Z
//   case=churn n=N tree_ns=X flat_ns=Y sdl_ns=Z
// in nanoseconds per frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "framework/display/DXSprite.h"

using namespace framework;

namespace {

constexpr int kW = 800, kH = 600, kSize = 32;
constexpr int kCounts[] = {500, 2000, 10000};

// The sprite: a textured disc on the key colour (magenta).
bool InDisc(int X, int Y) { return (X - 16) * (X - 16) + (Y - 16) * (Y - 16) < 225; }

// A small generator of our own, so every variant sees the same positions and choices.
struct TRng {
  std::uint32_t S;
  int Next(int Range) {
    S = S * 1103515245u + 12345u;
    return static_cast<int>((S >> 8) % static_cast<std::uint32_t>(Range));
  }
};

struct TBody {
  double X, Y, VX, VY;
  void Init(TRng& R) {
    X = R.Next(kW - kSize);
    Y = R.Next(kH - kSize);
    VX = (R.Next(7) - 3) * 0.5 + 0.25;
    VY = (R.Next(7) - 3) * 0.5 + 0.25;
  }
  // Moves and bounces, so every sprite stays wholly on the surface.
  void Move() {
    X += VX;
    Y += VY;
    if (X < 0 || X > kW - kSize) VX = -VX, X += 2 * VX;
    if (Y < 0 || Y > kH - kSize) VY = -VY, Y += 2 * VY;
  }
};

// The display, its back surface and the picture item, made once.
struct TWorld {
  TForm* Form = nullptr;
  TDXDraw* DX = nullptr;
  TDXImageList* Images = nullptr;
  TPictureCollectionItem* Ball = nullptr;
  TWorld() {
    RegisterDDrawLibrary();
    Form = new TForm(Application);
    DX = new TDXDraw(Form);
    DX->SetParent(Form);
    DX->SetAutoSize(false);
    DX->Width = kW;
    DX->Height = kH;
    DX->SetSurfaceWidth(kW);
    DX->SetSurfaceHeight(kH);
    DX->Display()->SetBitCount(16);
    Images = new TDXImageList(Form);
    Images->SetDXDraw(DX);
    Ball = static_cast<TPictureCollectionItem*>(Images->Items()->Add());
    TDIB dib;
    dib.SetSize(kSize, kSize, 24);
    for (int y = 0; y < kSize; ++y) {
      std::uint8_t* row = dib.ScanLine(y);
      for (int x = 0; x < kSize; ++x) {
        const bool in = InDisc(x, y);
        row[3 * x] = in ? static_cast<std::uint8_t>(64 + (x ^ y) * 4) : 255;
        row[3 * x + 1] = in ? static_cast<std::uint8_t>(128 + y * 3) : 0;
        row[3 * x + 2] = in ? static_cast<std::uint8_t>(32 + x * 5) : 255;
      }
    }
    Ball->Picture()->SetGraphic(&dib);
    Ball->SetTransparentColor(clFuchsia);
    Form->Show();
    if (!DX->Initialized() || DX->Surface()->BitCount() != 16 || Ball->PatternCount() != 1) {
      std::fprintf(stderr, "bench_sprites: the display did not start\n");
      std::exit(1);
    }
  }
  TDirectDrawSurface* Screen() const { return DX->Surface(); }
};

TWorld& World() {
  static TWorld w;
  return w;
}

class TMover : public TImageSprite {
 public:
  explicit TMover(TSprite* AParent) : TImageSprite(AParent) {}
  void Advance(int) override {
    Body.X = X;
    Body.Y = Y;
    Body.Move();
    X = Body.X;
    Y = Body.Y;
  }
  TBody Body;
};

void SetFrameCounter(benchmark::State& S) {
  S.counters["frame_ns"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// The tree of N sprites, and every frame's churn of N / 20.
struct TTree {
  std::unique_ptr<TSpriteEngine> Engine = std::make_unique<TSpriteEngine>(nullptr);
  std::vector<TSprite*> Leaves;  // the subgroups
  TRng Rng{777};
  explicit TTree(int N) {
    Engine->SetSurface(World().Screen());
    for (int g = 0; g < 10; ++g) {
      auto* group = new TSprite(Engine.get());
      for (int s = 0; s < 10; ++s) Leaves.push_back(new TSprite(group));
    }
    for (int i = 0; i < N; ++i) Make(Leaves[static_cast<std::size_t>(i % 100)]);
  }
  void Make(TSprite* Parent) {
    auto* s = new TMover(Parent);
    s->Image = World().Ball;
    s->Width = kSize;
    s->Height = kSize;
    s->Body.Init(Rng);
    s->X = s->Body.X;
    s->Y = s->Body.Y;
  }
  void Churn(int Count) {
    // Exactly Count killed (never one already killed this frame) and Count made, so the
    // number of sprites stays N.
    for (int killed = 0; killed < Count;) {
      TSprite* leaf = Leaves[static_cast<std::size_t>(Rng.Next(100))];
      if (leaf->ChildCount() == 0) continue;
      TSprite* victim = leaf->GetChild(Rng.Next(leaf->ChildCount()));
      if (victim->Dead()) continue;
      victim->Kill();
      ++killed;
    }
    for (int i = 0; i < Count; ++i) Make(Leaves[static_cast<std::size_t>(Rng.Next(100))]);
  }
};

void Tree(benchmark::State& S, int N, bool Churn) {
  TTree t(N);
  for (auto _ : S) {
    if (Churn) t.Churn(N / 20);
    t.Engine->MoveTree(1);
    t.Engine->PurgeDead();
    t.Engine->Draw();
    benchmark::ClobberMemory();
  }
  if (t.Engine->DrawnCount() != N || t.Engine->SpriteCount() != N + 110)
    S.SkipWithError("not every sprite was drawn once");
  SetFrameCounter(S);
}

void Flat(benchmark::State& S, int N, bool Churn) {
  TRng rng{777};
  std::vector<TBody> bodies(static_cast<std::size_t>(N));
  for (TBody& b : bodies) b.Init(rng);
  TDirectDrawSurface* screen = World().Screen();
  TDirectDrawSurface* src = World().Ball->PatternSurface(0);
  const TRect cell = World().Ball->PatternRect(0);
  for (auto _ : S) {
    if (Churn)
      for (int i = 0; i < N / 20; ++i) bodies[static_cast<std::size_t>(rng.Next(N))].Init(rng);
    for (TBody& b : bodies) {
      b.Move();
      screen->Draw(static_cast<int>(b.X), static_cast<int>(b.Y), cell, src, true);
    }
    benchmark::ClobberMemory();
  }
  SetFrameCounter(S);
}

void Sdl(benchmark::State& S, int N, bool Churn) {
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* sprite = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 16, SDL_PIXELFORMAT_RGB565);
  // The same pixels as our cell surface.
  TDirectDrawSurface* src = World().Ball->PatternSurface(0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(sprite->pixels) + y * sprite->pitch)[x] =
          static_cast<std::uint16_t>(src->Pixels(x, y));
  SDL_SetColorKey(sprite, SDL_TRUE, 0xF81F);
  TRng rng{777};
  std::vector<TBody> bodies(static_cast<std::size_t>(N));
  for (TBody& b : bodies) b.Init(rng);
  for (auto _ : S) {
    if (Churn)
      for (int i = 0; i < N / 20; ++i) bodies[static_cast<std::size_t>(rng.Next(N))].Init(rng);
    for (TBody& b : bodies) {
      b.Move();
      SDL_Rect d{static_cast<int>(b.X), static_cast<int>(b.Y), kSize, kSize};
      SDL_BlitSurface(sprite, nullptr, screen, &d);
    }
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
  SetFrameCounter(S);
}


}  // namespace

int main(int argc, char** argv) {
  if (!bench::Initialize(argc, argv, "0.2")) return 2;

  World();
  for (const char* c : {"tree", "churn"}) {
    const bool churn = std::string(c) == "churn";
    for (int n : kCounts) {
      const std::string suffix = std::string(c) + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(("tree/" + suffix).c_str(), [=](benchmark::State& S) { Tree(S, n, churn); });
      benchmark::RegisterBenchmark(("flat/" + suffix).c_str(), [=](benchmark::State& S) { Flat(S, n, churn); });
      benchmark::RegisterBenchmark(("sdl/" + suffix).c_str(), [=](benchmark::State& S) { Sdl(S, n, churn); });
    }
  }
  bench::TCounterReporter Reporter("frame_ns");
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();

  auto Value = [&](const std::string& Name) { return Reporter.Value(Name, "%.0f"); };
  for (const char* c : {"tree", "churn"}) {
    for (int n : kCounts) {
      const std::string suffix = std::string(c) + "/" + std::to_string(n);
      std::printf("case=%s n=%d tree_ns=%s flat_ns=%s sdl_ns=%s\n", c, n, Value("tree/" + suffix).c_str(),
                  Value("flat/" + suffix).c_str(), Value("sdl/" + suffix).c_str());
    }
  }
  return 0;
}
