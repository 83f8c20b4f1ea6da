/*
 * Builds the data folder from the game's manifest. CheckMakers first confirms that every listed
 * picture and sound has a maker, before anything is written. Then pictures are drawn into their
 * archives, sounds are synthesised into theirs, and plain files are made: music MP3s, the font
 * copy and the title JPEG. Finally a default game.INI is written beside the folder if none exists.
 * Heavy work runs through Parallel into slots indexed by job, so the files do not depend on thread
 * timing. With Only set, the run stops after pictures and writes previews but no archives.
 */
#include "tools/mkdata/MkData.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "game/DataManifest.h"
#include "game/Main_settings.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "tools/common/ToolSupport.h"
#include "tools/mkdata/Archives.h"
#include "tools/mkdata/Art.h"
#include "tools/mkdata/Audio.h"
#include "tools/mkdata/Pictures.h"
#include "tools/mkdata/TextMask.h"

namespace mkdata {

namespace fs = std::filesystem;

namespace {

// Runs Job(0..Count-1) on Threads threads; results go to slots indexed by job, so the
// output never depends on which thread finished first. The first exception is rethrown.
void Parallel(int Count, int Threads, const std::function<void(int)>& Job) {
  // Jobs are handed out in order from an atomic counter. After an exception the remaining jobs
  // still run, and only the first exception is kept.
  std::atomic<int> next{0};
  std::exception_ptr error;
  std::mutex lock;
  auto worker = [&] {
    for (;;) {
      const int i = next.fetch_add(1);
      if (i >= Count) return;
      try {
        Job(i);
      } catch (...) {
        std::lock_guard<std::mutex> l(lock);
        if (!error) error = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  // The calling thread works too, so n - 1 threads are started. With Count 0, the one worker
  // returns at once.
  const int n = std::max(1, std::min(Threads, Count));
  for (int t = 1; t < n; ++t) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

std::string Native(const std::string& Dir, const std::string& Relative) {
  return (fs::path(Dir) / platform::NativePath(Relative)).string();
}

void WriteBytes(const std::string& Path, const void* Data, std::size_t Size) {
  if (!platform::WriteFileAtomically(Path, std::string_view(static_cast<const char*>(Data), Size)))
    throw platform::EFCreateError(platform::Format("Cannot create file \"%s\"", Path.c_str()));
}

// "mkdata: graphic/fx.dan, 1 picture"
void Say(const std::string& Archive, std::size_t Count, const char* Noun) {
  std::fprintf(stderr, "mkdata: %s, %s\n", platform::NativePath(Archive).c_str(),
               tools::Counted(static_cast<long long>(Count), Noun).c_str());
}

void SaveBmp(const PictureArchiveItem& Item, const std::string& Path) {
  platform::TMemoryStream s;
  Item.Picture->SaveToStream(s);
  WriteBytes(Path, s.Memory(), static_cast<std::size_t>(s.Size()));
}

std::string PreviewName(const game::TManifestArchive& A, const std::string& Name) {
  // Takes the archive's file stem. For example, "graphic/fx.dan" with the picture "Ship" gives
  // "fx_Ship.bmp".
  std::string a = fs::path(Native("", A.Path)).stem().string();
  return a + "_" + Name + ".bmp";
}

void MakePictures(const game::TDataManifest& M, const Options& O, int Threads) {
  for (const auto& a : M.Archives) {
    if (a.Kind != game::TManifestArchiveKind::Pictures) continue;
    std::vector<const game::TManifestPicture*> todo;
    for (const auto& p : a.Pictures) {
      if (!O.Only.empty()) {
        bool wanted = false;
        // Only names are matched case-insensitively.
        for (const auto& n : O.Only) wanted = wanted || platform::AnsiSameText(n, p.Name);
        if (!wanted) continue;
      }
      todo.push_back(&p);
    }
    if (todo.empty()) continue;
    std::vector<Sheet> sheets(todo.size());
    Parallel(static_cast<int>(todo.size()), Threads, [&](int i) { sheets[static_cast<std::size_t>(i)] = DrawSheet(*todo[static_cast<std::size_t>(i)], a.List); });
    std::vector<PictureArchiveItem> items;
    for (std::size_t i = 0; i < todo.size(); ++i) {
      items.push_back(MakePictureItem(*todo[i], sheets[i]));
      // Releases each sheet as soon as its item is made, so all the full sheets are not held at
      // once.
      sheets[i] = Sheet{};
      if (!O.PreviewDir.empty()) SaveBmp(items.back(), (fs::path(O.PreviewDir) / PreviewName(a, todo[i]->Name)).string());
    }
    // With Only set, the archive would lack the pictures that were skipped, so it is not written.
    if (O.Only.empty()) {
      const std::string path = Native(O.OutDir, a.Path);
      fs::create_directories(fs::path(path).parent_path());
      WritePictureArchive(path, items);
    }
    if (!O.Quiet) Say(a.Path, items.size(), "picture");
  }
}

void MakeSounds(const game::TDataManifest& M, const Options& O, int Threads) {
  for (const auto& a : M.Archives) {
    if (a.Kind != game::TManifestArchiveKind::Sounds) continue;
    std::vector<Pcm> pcm(a.Sounds.size());
    Parallel(static_cast<int>(a.Sounds.size()), Threads, [&](int i) {
      const std::string& n = a.Sounds[static_cast<std::size_t>(i)].Name;
      // Voice names are tried first. CheckMakers has already made sure every other name is an
      // effect.
      pcm[static_cast<std::size_t>(i)] = HasVoice(n) ? MakeVoice(n) : MakeEffect(n);
    });
    std::vector<SoundArchiveItem> items;
    for (std::size_t i = 0; i < a.Sounds.size(); ++i) {
      SoundArchiveItem it;
      it.Name = a.Sounds[i].Name;
      it.Looped = a.Sounds[i].Looped;
      it.MaxPlayingCount = a.Sounds[i].MaxPlayingCount;
      it.Wave = MakeWave(pcm[i]);
      items.push_back(std::move(it));
    }
    const std::string path = Native(O.OutDir, a.Path);
    fs::create_directories(fs::path(path).parent_path());
    WriteSoundArchive(path, items);
    if (!O.Quiet) Say(a.Path, items.size(), "sound");
  }
}

void MakeFiles(const game::TDataManifest& M, const Options& O, int Threads) {
  std::vector<std::string> music;
  bool font = false, title = false;
  for (const auto& f : M.Files) {
    const std::string path = Native(O.OutDir, f);
    fs::create_directories(fs::path(path).parent_path());
    const std::string ext = platform::LowerCase(fs::path(path).extension().string());
    // MP3s are only collected here and encoded later in parallel. Every other file is made at
    // once.
    if (ext == ".mp3") {
      music.push_back(f);
    } else if (ext == ".ttf") {
      std::string bytes;
      if (!platform::ReadWholeFile(GameFontPath, bytes))
        throw platform::EFOpenError(platform::Format("Cannot open file \"%s\"", GameFontPath));
      WriteBytes(path, bytes.data(), bytes.size());
      font = true;
    } else if (f == M.TitlePicture()) {
      const auto jpeg = MakeTitleJpeg();
      WriteBytes(path, jpeg.data(), jpeg.size());
      title = true;
    } else {
      throw platform::Exception(platform::Format("Nothing makes the file \"%s\"", f.c_str()));
    }
  }
  Parallel(static_cast<int>(music.size()), Threads, [&](int i) {
    const std::string& f = music[static_cast<std::size_t>(i)];
    const std::string stem = fs::path(Native("", f)).stem().string();
    // The file stem names the loop, so "music/boss.mp3" plays "boss". MakeMusic throws for any
    // other stem.
    const auto mp3 = EncodeMp3(MakeMusic(stem));
    WriteBytes(Native(O.OutDir, f), mp3.data(), mp3.size());
  });
  if (!O.Quiet && !music.empty())
    std::fprintf(stderr, "mkdata: %s%s%s\n", tools::Counted(static_cast<long long>(music.size()), "music loop").c_str(),
                 font ? ", font" : "", title ? ", title picture" : "");
}

// A checked list of what the manifest asks for, before anything is drawn.
void CheckMakers(const game::TDataManifest& M) {
  for (const auto& a : M.Archives) {
    for (const auto& p : a.Pictures)
      if (!FindPainter(p.Name, a.List))
        throw platform::Exception(platform::Format("No painter draws the picture \"%s\"", p.Name.c_str()));
    for (const auto& s : a.Sounds)
      if (!HasVoice(s.Name) && !HasEffect(s.Name))
        throw platform::Exception(platform::Format("Nothing makes the sound \"%s\"", s.Name.c_str()));
  }
}

}  // namespace

bool EnsureDefaultGameIni(const std::string& OutDir) {
  fs::path dir = fs::absolute(fs::path(OutDir)).lexically_normal();
  // lexically_normal leaves "data/" with an empty last part. Stepping up once makes "data" the
  // folder, so "/x/data/" puts the file at "/x/game.INI".
  if (!dir.has_filename()) dir = dir.parent_path();  // "data/" names the folder "data"
  const fs::path ini = dir.parent_path() / "game.INI";
  // An existing game.INI is never overwritten.
  if (fs::exists(ini)) return false;
  if (!game::WriteDefaultGameIni(ini.string()))
    throw platform::EFCreateError(platform::Format("Cannot create file \"%s\"", ini.string().c_str()));
  return true;
}

int Run(const Options& O) {
  try {
    const game::TDataManifest& m = game::DataManifest();
    CheckMakers(m);
    // hardware_concurrency can return 0, so the default is at least one thread.
    const int threads = O.Threads > 0 ? O.Threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (!O.PreviewDir.empty()) fs::create_directories(O.PreviewDir);
    if (!O.OutDir.empty()) fs::create_directories(O.OutDir);
    MakePictures(m, O, threads);
    // A run with Only set makes previews only: no sounds, files or game.INI.
    if (!O.Only.empty()) return 0;
    MakeSounds(m, O, threads);
    MakeFiles(m, O, threads);
    if (EnsureDefaultGameIni(O.OutDir) && !O.Quiet) std::fprintf(stderr, "mkdata: default game.INI written\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkdata: %s\n", e.what());
    return 1;
  }
}

}  // namespace mkdata
