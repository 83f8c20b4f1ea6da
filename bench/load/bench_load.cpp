// bench_load: loading the game's pictures, in one run.
//   ours: every picture archive of the data folder loaded into its image list on a 16-bit
//         (RGB565) display, which cuts each picture into its cell surfaces and keys them;
//   sdl:  the same pictures from BMP files (written beforehand, outside the timing) with
//         SDL_LoadBMP, converted to RGB565 with SDL_ConvertSurfaceFormat and keyed.
// After the benchmark table it prints
//   case=load ours_ms=X sdl_ms=Y
// in milliseconds for all archives.
//
//   bench_load [DATADIR] [--benchmark_...]
// Without DATADIR the data folder is made first by the mkdata beside this program, in a
// temporary folder removed at the end.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "framework/display/DXDraws_pictures.h"
#include "game/DataManifest.h"
#include "platform/core/Paths.h"
#include "platform/ddraw/DDraw.h"

using namespace framework;
namespace fs = std::filesystem;

namespace {

struct TBmp {
  std::string Path;
  bool Keyed = false;
  COLORREF Key = 0;
};

struct TSetup {
  fs::path Temp;  // made by us, removed at the end (empty: none)
  std::vector<std::string> Archives;
  std::vector<TBmp> Bmps;
  std::int64_t Pixels = 0;
};

TSetup Setup;

[[noreturn]] void Die(const std::string& Message) {
  std::fprintf(stderr, "bench_load: %s\n", Message.c_str());
  if (!Setup.Temp.empty()) fs::remove_all(Setup.Temp);
  std::exit(1);
}

fs::path MakeTemp() {
  std::string tmpl = (fs::temp_directory_path() / "bench_load_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) Die("cannot make a temporary folder");
  return tmpl;
}

// Every picture archive of the manifest in DataDir, and each picture written once as a
// 24-bit BMP through the framework's bitmap writer.
void Prepare(const std::string& DataDir) {
  const fs::path bmpDir = Setup.Temp / "bmp";
  fs::create_directories(bmpDir);
  for (const auto& a : game::DataManifest().Archives) {
    if (a.Kind != game::TManifestArchiveKind::Pictures) continue;
    const std::string path = platform::ResolvePath(DataDir + "/" + platform::NativePath(a.Path));
    if (!platform::FileExists(path)) Die("no archive " + path);
    Setup.Archives.push_back(path);
    TPictureCollection c(nullptr);
    c.LoadFromFile(path);
    for (int i = 0; i < c.Count(); ++i) {
      TPictureCollectionItem* item = c.GetItem(i);
      if (!item->HasGraphic()) continue;
      TDIB dib;
      dib.SetSize(item->Picture()->Width(), item->Picture()->Height(), 24);
      dib.Canvas()->Draw(0, 0, item->Picture()->Graphic());
      TBmp b;
      b.Path = (bmpDir / (std::to_string(Setup.Bmps.size()) + ".bmp")).string();
      b.Keyed = item->Transparent();
      b.Key = ColorToRGB(item->TransparentColor());
      dib.SaveToFile(b.Path);
      Setup.Bmps.push_back(b);
      Setup.Pixels += static_cast<std::int64_t>(dib.Width()) * dib.Height();
    }
  }
  if (Setup.Archives.empty()) Die("the manifest names no picture archive");
}

// The display and one image list per archive, made once.
struct TWorld {
  TForm* Form = nullptr;
  TDXDraw* DX = nullptr;
  std::vector<TDXImageList*> Lists;
  TWorld() {
    RegisterDDrawLibrary();
    Form = new TForm(Application);
    DX = new TDXDraw(Form);
    DX->SetParent(Form);
    DX->SetAutoSize(false);
    DX->Width = 800;
    DX->Height = 600;
    DX->SetSurfaceWidth(800);
    DX->SetSurfaceHeight(600);
    DX->Display()->SetBitCount(16);
    for (std::size_t i = 0; i < Setup.Archives.size(); ++i) {
      Lists.push_back(new TDXImageList(Form));
      Lists.back()->SetDXDraw(DX);
    }
    Form->Show();
    if (!DX->Initialized() || DX->Surface()->BitCount() != 16) Die("the display did not start at 16 bits");
  }
};

TWorld& World() {
  static TWorld w;
  return w;
}

void SetLoadCounter(benchmark::State& S) {
  S.counters["load_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
  S.counters["Mpx"] = static_cast<double>(Setup.Pixels) / 1e6;
}

void Ours(benchmark::State& S) {
  TWorld& w = World();
  for (auto _ : S) {
    for (std::size_t i = 0; i < Setup.Archives.size(); ++i) w.Lists[i]->Items()->LoadFromFile(Setup.Archives[i]);
    benchmark::ClobberMemory();
  }
  // Every picture was cut onto 16-bit surfaces.
  std::size_t pictures = 0;
  for (TDXImageList* l : w.Lists)
    for (int i = 0; i < l->Items()->Count(); ++i) {
      TPictureCollectionItem* item = l->Items()->GetItem(i);
      if (!item->HasGraphic()) continue;
      ++pictures;
      if (item->PatternCount() == 0 || item->Surfaces(0)->BitCount() != 16)
        S.SkipWithError(("not cut onto RGB565 surfaces: " + item->Name()).c_str());
    }
  if (pictures != Setup.Bmps.size()) S.SkipWithError("not every picture was loaded");
  SetLoadCounter(S);
}

void Sdl(benchmark::State& S) {
  for (auto _ : S) {
    for (const TBmp& b : Setup.Bmps) {
      SDL_Surface* loaded = SDL_LoadBMP(b.Path.c_str());
      if (!loaded) {
        S.SkipWithError(SDL_GetError());
        return;
      }
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB565, 0);
      SDL_FreeSurface(loaded);
      if (!converted) {
        S.SkipWithError(SDL_GetError());
        return;
      }
      if (b.Keyed)
        SDL_SetColorKey(converted, SDL_TRUE,
                        SDL_MapRGB(converted->format, GetRValue(b.Key), GetGValue(b.Key), GetBValue(b.Key)));
      benchmark::DoNotOptimize(converted->pixels);
      SDL_FreeSurface(converted);
    }
  }
  SetLoadCounter(S);
}

}  // namespace

int main(int argc, char** argv) {
  // The data folder is the one argument that is not the library's.
  std::string dataDir;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0 && dataDir.empty()) dataDir = argv[i];
    else args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  if (!bench::Initialize(count, args.data(), "1")) return 2;

  Setup.Temp = MakeTemp();
  if (dataDir.empty()) {
    dataDir = (Setup.Temp / "data").string();
    const std::string mkdata = platform::ExeDir() + "mkdata";
    if (!fs::exists(mkdata)) Die("no mkdata beside this program, and no data folder given");
    // Started with an argument vector: no shell sees the paths.
    std::string quiet = "--quiet";
    std::vector<char*> argv2 = {const_cast<char*>(mkdata.c_str()), dataDir.data(), quiet.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, mkdata.c_str(), nullptr, nullptr, argv2.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      Die("mkdata failed");
  }
  try {
    Prepare(dataDir);
  } catch (const std::exception& e) {
    Die(e.what());
  }
  std::fprintf(stderr, "bench_load: %zu archives, %zu pictures, %.1f Mpx\n", Setup.Archives.size(),
               Setup.Bmps.size(), static_cast<double>(Setup.Pixels) / 1e6);

  World();
  benchmark::RegisterBenchmark("load/ours", Ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("load/sdl", Sdl)->Unit(benchmark::kMillisecond);
  bench::TCounterReporter Reporter("load_s", 1e3);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  std::printf("case=load ours_ms=%s sdl_ms=%s\n", Reporter.Value("load/ours", "%.1f").c_str(),
              Reporter.Value("load/sdl", "%.1f").c_str());
  fs::remove_all(Setup.Temp);
  return 0;
}
