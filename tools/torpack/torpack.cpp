// torpack: builds a sound archive from a manifest of WAV files.
//
//   torpack MANIFEST -o FILE.tor
//
// One line per sound: NAME FILE.wav [loop] [max=N]. Left out, a sound is not looped and
// plays at most 4 copies at once (max=0: no limit). Paths are relative to the manifest's
// folder; blank lines and lines starting with '#' are skipped. The sounds keep the
// manifest's order. Every wave must be one the sound device can play (PCM, 8 or 16 bits,
// one or two channels, 100..100000 Hz).
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/devices/DXSounds.h"
#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"

using namespace framework;
using namespace platform;

namespace {

struct TManifestError : std::exception {
  explicit TManifestError(std::string M) : Message(std::move(M)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

int Usage() {
  std::fprintf(stderr, "usage: torpack MANIFEST -o FILE.tor\n");
  return 2;
}

std::string FolderOf(const std::string& Path) {
  std::size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

// Why the sound device would refuse the wave, or "" when it plays it.
std::string Unplayable(TWave& W) {
  if (W.FormatSize() < static_cast<std::int32_t>(PCMWAVEFORMAT_SIZE)) return "format block too short";
  WAVEFORMATEX f{};
  std::memcpy(&f, W.FormatBlock(), PCMWAVEFORMAT_SIZE);
  if (f.wFormatTag != WAVE_FORMAT_PCM) return "not PCM (format tag " + std::to_string(f.wFormatTag) + ")";
  if (f.nChannels != 1 && f.nChannels != 2) return std::to_string(f.nChannels) + " channels";
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return std::to_string(f.wBitsPerSample) + " bits per sample";
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX)
    return std::to_string(f.nSamplesPerSec) + " Hz";
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return "block size " + std::to_string(f.nBlockAlign);
  if (W.Size() < static_cast<std::int32_t>(f.nBlockAlign) || W.Size() < static_cast<std::int32_t>(DSBSIZE_MIN))
    return "no samples";
  return "";
}

bool ParseMax(const std::string& Text, std::int32_t& Value) {
  if (Text.empty() || Text.size() > 10) return false;
  std::int64_t v = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX) return false;
  Value = static_cast<std::int32_t>(v);
  return true;
}

void Pack(const std::string& ManifestPath, const std::string& OutPath) {
  TMemoryStream manifest;
  manifest.LoadFromFile(ManifestPath);
  TStringList lines;
  std::string text = manifest.AsString();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  lines.SetText(text);
  const std::string folder = FolderOf(ManifestPath);

  TWaveCollection collection(nullptr);
  std::set<std::string> names;  // folded to lower case: lookups ignore case
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string where = ManifestPath + ":" + std::to_string(i + 1) + ": ";
    std::istringstream words(lines.Strings(i));
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty() || w[0][0] == '#') continue;
    if (w.size() < 2) throw TManifestError(where + "expected NAME FILE.wav [loop] [max=N]");

    const std::string& name = w[0];
    if (Cp1251ToUtf8(Utf8ToCp1251(name)) != name)
      throw TManifestError(where + "name '" + name + "' cannot be stored (only the Cyrillic code page)");
    std::string folded = Utf8ToCp1251(name);
    for (char& c : folded) c = static_cast<char>(Cp1251Lower(static_cast<std::uint8_t>(c)));
    if (!names.insert(folded).second) throw TManifestError(where + "sound '" + name + "' is named twice");

    bool looped = false, seenLoop = false, seenMax = false;
    std::int32_t max = 4;
    for (std::size_t k = 2; k < w.size(); ++k) {
      if (w[k] == "loop" && !seenLoop) {
        looped = seenLoop = true;
      } else if (w[k].rfind("max=", 0) == 0 && !seenMax) {
        seenMax = true;
        if (!ParseMax(w[k].substr(4), max)) throw TManifestError(where + "bad count in '" + w[k] + "'");
      } else {
        throw TManifestError(where + "unknown option '" + w[k] + "'");
      }
    }

    const std::string wavPath = w[1][0] == '/' ? w[1] : folder + w[1];
    auto* item = static_cast<TWaveCollectionItem*>(collection.Add());
    item->SetName(name);
    item->SetLooped(looped);
    item->SetMaxPlayingCount(max);
    try {
      item->Wave()->LoadFromFile(wavPath);
    } catch (const Exception& e) {
      throw TManifestError(where + w[1] + ": " + e.Message());
    }
    std::string why = Unplayable(*item->Wave());
    if (!why.empty()) throw TManifestError(where + w[1] + ": unsupported wave (" + why + ")");
  }
  collection.SaveToFile(OutPath);
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifest, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc && out.empty()) out = argv[++i];
    else if (!a.empty() && a[0] != '-' && manifest.empty()) manifest = a;
    else return Usage();
  }
  if (manifest.empty() || out.empty()) return Usage();
  try {
    Pack(manifest, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torpack: %s\n", e.what());
    return 1;
  }
  return 0;
}
