// bench_sprites: the cost of the sprite tree over the blits it makes, in one run.
//   tree:  N keyed 32 x 32 image sprites in a three-level tree (engine, 10 groups of 10
//          subgroups, N / 100 sprites each) on an 800 x 600 RGB565 back surface; a frame
//          is the move walk (each sprite moves and bounces), the purge and the draw walk.
//   flat:  the same moves and the same N keyed blits from a flat array, through the same
//          surface operation the picture item ends in (our blitter);
//   sdl:   the same from a flat array with SDL_BlitSurface on RGB565 surfaces.
//   churn: as above, with 5 % of the sprites killed and as many made every frame (in the
//          flat lists: the same number of entries replaced).
// Tree and flat take turns frame by frame, each frame timed apiece. After the benchmark
// table it prints one summary line per case and N:
//   case=tree n=N tree_ns=X flat_ns=Y sdl_ns=Z
//   case=churn n=N tree_ns=X flat_ns=Y sdl_ns=Z
// in nanoseconds per frame, the median frame of each.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// The flat arrays' bodies: every frame the churn (N / 20 replaced), then each one's move
// and Blit(X, Y).
struct TBodies {
  TRng Rng{777};
  std::vector<TBody> List;
  explicit TBodies(int N) : List(static_cast<std::size_t>(N)) {
    for (TBody& b : List) b.Init(Rng);
  }
  template <class Blit>
  void Frame(bool Churn, Blit B) {
    const int n = static_cast<int>(List.size());
    if (Churn)
      for (int i = 0; i < n / 20; ++i) List[static_cast<std::size_t>(Rng.Next(n))].Init(Rng);
    for (TBody& b : List) {
      b.Move();
      B(static_cast<int>(b.X), static_cast<int>(b.Y));
    }
  }
};

// The flat array: the same moves and the same keyed blits through our blitter.
struct TFlat {
  TBodies Bodies;
  TDirectDrawSurface* Screen = World().Screen();
  TDirectDrawSurface* Src = World().Ball->PatternSurface(0);
  TRect Cell = World().Ball->PatternRect(0);
  explicit TFlat(int N) : Bodies(N) {}
  void Frame(bool Churn) {
    Bodies.Frame(Churn, [this](int X, int Y) { Screen->Draw(X, Y, Cell, Src, true); });
  }
};

// The same with SDL_BlitSurface on RGB565 surfaces holding the same pixels.
struct TSdl {
  TBodies Bodies;
  SDL_Surface* Screen = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* Sprite = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 16, SDL_PIXELFORMAT_RGB565);
  explicit TSdl(int N) : Bodies(N) {
    TDirectDrawSurface* src = World().Ball->PatternSurface(0);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(Sprite->pixels) + y * Sprite->pitch)[x] =
            static_cast<std::uint16_t>(src->Pixels(x, y));
    SDL_SetColorKey(Sprite, SDL_TRUE, 0xF81F);
  }
  ~TSdl() {
    SDL_FreeSurface(Sprite);
    SDL_FreeSurface(Screen);
  }
  TSdl(const TSdl&) = delete;
  TSdl& operator=(const TSdl&) = delete;
  void Frame(bool Churn) {
    Bodies.Frame(Churn, [this](int X, int Y) {
      SDL_Rect d{X, Y, kSize, kSize};
      SDL_BlitSurface(Sprite, nullptr, Screen, &d);
    });
  }
};

// Every variant's median frame, by "variant/case/N", for the summary lines.
std::map<std::string, double>& Results() {
  static std::map<std::string, double> r;
  return r;
}

using Clock = std::chrono::steady_clock;
double Ns(Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double, std::nano>(B - A).count(); }

double Median(std::vector<double>& V) {
  if (V.empty()) return 0;
  std::nth_element(V.begin(), V.begin() + static_cast<std::ptrdiff_t>(V.size() / 2), V.end());
  return V[V.size() / 2];
}

// One iteration is a frame of the tree and one of the flat array, each timed on its own:
// both meet the same load on a shared machine and the same back surface, and the medians
// leave out frames cut by others. SDL, on surfaces of its own, runs apart.
void TreeAndFlat(benchmark::State& S, const std::string& Case, int N) {
  const bool churn = Case == "churn";
  TTree tree(N);
  TFlat flat(N);
  std::vector<double> tNs, fNs;
  for (auto _ : S) {
    const auto t0 = Clock::now();
    if (churn) tree.Churn(N / 20);
    tree.Engine->MoveTree(1);
    tree.Engine->PurgeDead();
    tree.Engine->Draw();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    flat.Frame(churn);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    tNs.push_back(Ns(t0, t1));
    fNs.push_back(Ns(t1, t2));
  }
  if (tree.Engine->DrawnCount() != N || tree.Engine->SpriteCount() != N + 110) {
    S.SkipWithError("not every sprite was drawn once");
    return;
  }
  const std::string suffix = Case + "/" + std::to_string(N);
  S.counters["tree_ns"] = Results()["tree/" + suffix] = Median(tNs);
  S.counters["flat_ns"] = Results()["flat/" + suffix] = Median(fNs);
}

void Sdl(benchmark::State& S, const std::string& Case, int N) {
  TSdl sdl(N);
  std::vector<double> sNs;
  for (auto _ : S) {
    const auto t0 = Clock::now();
    sdl.Frame(Case == "churn");
    benchmark::ClobberMemory();
    sNs.push_back(Ns(t0, Clock::now()));
  }
  S.counters["sdl_ns"] = Results()["sdl/" + Case + "/" + std::to_string(N)] = Median(sNs);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::Initialize(argc, argv, "0.5")) return 2;

  World();
  for (const std::string c : {"tree", "churn"})
    for (int n : kCounts) {
      const std::string suffix = c + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(("tree+flat/" + suffix).c_str(), [=](benchmark::State& S) { TreeAndFlat(S, c, n); });
      benchmark::RegisterBenchmark(("sdl/" + suffix).c_str(), [=](benchmark::State& S) { Sdl(S, c, n); });
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  auto Value = [&](const std::string& Name) {
    auto it = Results().find(Name);
    if (it == Results().end()) return std::string("-");
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", it->second);
    return std::string(text);
  };
  for (const char* c : {"tree", "churn"}) {
    for (int n : kCounts) {
      const std::string suffix = std::string(c) + "/" + std::to_string(n);
      std::printf("case=%s n=%d tree_ns=%s flat_ns=%s sdl_ns=%s\n", c, n, Value("tree/" + suffix).c_str(),
                  Value("flat/" + suffix).c_str(), Value("sdl/" + suffix).c_str());
    }
  }
  return 0;
}
