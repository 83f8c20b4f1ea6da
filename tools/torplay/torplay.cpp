// torplay: plays one sound of a sound archive once, through a wave list on the real
// audio device, and exits when it has ended.
//
//   torplay FILE.tor NAME [--volume N] [--pan N]
//
// Volume and pan are in hundredths of a decibel (volume -10000..0, pan -10000..10000,
// negative = left). A looped sound plays one pass. With SDL_AUDIODRIVER=disk the output
// goes to a file (SDL_DISKAUDIOFILE) instead of a sound card; without a device the message
// says so.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "framework/devices/DXSounds.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Clock.h"
#include "platform/core/DelphiMath.h"
#include "platform/dsound/DSound.h"
#include "platform/toolkit/Forms.h"

using namespace framework;
using namespace platform;

namespace {

int Usage(const char* Why = nullptr) {
  if (Why) std::fprintf(stderr, "torplay: %s\n", Why);
  std::fprintf(stderr, "usage: torplay FILE.tor NAME [--volume N] [--pan N]\n");
  return 2;
}

bool ParseInt(const std::string& Text, long Min, long Max, LONG& Value) {
  if (Text.empty() || Text.size() > 7) return false;
  std::size_t used = 0;
  long v;
  try {
    v = std::stol(Text, &used);
  } catch (const std::exception&) {
    return false;
  }
  if (used != Text.size() || v < Min || v > Max) return false;
  Value = static_cast<LONG>(v);
  return true;
}

// The device plays ahead by one block of the backend: let it reach the output.
constexpr std::uint32_t kDrainMs = 150;

int Play(const std::string& Archive, const std::string& Name, LONG Volume, LONG Pan) {
  RegisterDSoundLibrary();
  SelectBackend(&SdlBackend);
  struct TBackendGuard {
    ~TBackendGuard() { SelectBackend(nullptr); }
  } backendGuard;
  std::unique_ptr<TForm> form(new TForm(nullptr));
  auto* sound = new TDXSound(form.get());
  // The tool shows no window: its sound must be heard whatever window is in front.
  sound->SetOptions(soGlobalFocus);
  auto* list = new TDXWaveList(form.get());
  list->SetDXSound(sound);
  try {
    sound->Initialize();
  } catch (const EDirectSoundError& e) {
    std::fprintf(stderr,
                 "torplay: %s\n"
                 "torplay: no audio device could be opened; SDL_AUDIODRIVER chooses another output, e.g.\n"
                 "  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw torplay FILE.tor NAME\n",
                 e.what());
    return 1;
  }
  list->Items()->LoadFromFile(Archive);
  TWaveCollectionItem* item = list->Items()->Find(Name);
  // One pass: the pooled copy plays once even when the archive loops the sound.
  item->SetLooped(false);
  item->SetVolume(Volume);
  item->SetPan(Pan);
  const std::uint32_t start = timeGetTime();
  item->Play(true);
  const std::uint32_t played = timeGetTime() - start;
  Sleep(kDrainMs);
  std::printf("%s %u ms\n", item->Name().c_str(), played);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string archive, name;
  LONG volume = 0, pan = 0;
  bool seenVolume = false, seenPan = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--volume" || a == "--pan") {
      if (i + 1 >= argc) return Usage((a + " needs a value").c_str());
      std::string v = argv[++i];
      bool& seen = a == "--volume" ? seenVolume : seenPan;
      if (seen) return Usage((a + " given twice").c_str());
      seen = true;
      if (a == "--volume" && !ParseInt(v, DSBVOLUME_MIN, DSBVOLUME_MAX, volume))
        return Usage("--volume takes -10000..0");
      if (a == "--pan" && !ParseInt(v, DSBPAN_LEFT, DSBPAN_RIGHT, pan)) return Usage("--pan takes -10000..10000");
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (archive.empty()) {
      archive = a;
    } else if (name.empty()) {
      name = a;
    } else {
      return Usage();
    }
  }
  if (archive.empty() || name.empty()) return Usage();
  try {
    return Play(archive, name, volume, pan);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torplay: %s\n", e.what());
    return 1;
  }
}
