// torpack: builds a sound archive from a manifest of WAV files.
//
//   torpack MANIFEST -o FILE.tor
//
// One line per sound: NAME FILE.wav [loop] [max=N]. Left out, a sound is not looped and
// plays at most 4 copies at once (max=0: no limit). Paths are relative to the manifest's
// folder; blank lines and lines starting with '#' are skipped. The sounds keep the
// manifest's order. Every wave must be one the sound device can play (PCM, 8 or 16 bits,
// one or two channels, 100..100000 Hz).
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/devices/DXSounds.h"
#include "platform/core/SysUtils.h"
#include "tools/common/ToolSupport.h"

using namespace framework;
using namespace platform;
using tools::TToolError;

namespace {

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
  std::int64_t v = 0;
  if (!tools::ParseDecimal(Text, 10, INT32_MAX, v)) return false;
  Value = static_cast<std::int32_t>(v);
  return true;
}

void Pack(const std::string& ManifestPath, const std::string& OutPath) {
  const std::string folder = tools::FolderOf(ManifestPath);

  TWaveCollection collection(nullptr);
  std::set<std::string> names;  // folded to lower case: lookups ignore case
  tools::ForEachManifestLine(ManifestPath, [&](const std::string& where, std::vector<std::string>& w) {
    if (w.size() < 2) throw TToolError(where + "expected NAME FILE.wav [loop] [max=N]");

    const std::string& name = w[0];
    tools::AddUniqueName(names, name, where, "sound");

    bool looped = false, seenLoop = false, seenMax = false;
    std::int32_t max = 4;
    for (std::size_t k = 2; k < w.size(); ++k) {
      if (w[k] == "loop" && !seenLoop) {
        looped = seenLoop = true;
      } else if (w[k].rfind("max=", 0) == 0 && !seenMax) {
        seenMax = true;
        if (!ParseMax(w[k].substr(4), max)) throw TToolError(where + "bad count in '" + w[k] + "'");
      } else {
        throw TToolError(where + "unknown option '" + w[k] + "'");
      }
    }

    const std::string wavPath = tools::ManifestFile(folder, w[1]);
    auto* item = static_cast<TWaveCollectionItem*>(collection.Add());
    item->SetName(name);
    item->SetLooped(looped);
    item->SetMaxPlayingCount(max);
    try {
      item->Wave()->LoadFromFile(wavPath);
    } catch (const Exception& e) {
      throw TToolError(where + w[1] + ": " + e.Message());
    }
    std::string why = Unplayable(*item->Wave());
    if (!why.empty()) throw TToolError(where + w[1] + ": unsupported wave (" + why + ")");
  });
  collection.SaveToFile(OutPath);
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifest, out;
  if (!tools::ParsePackArguments(argc, argv, manifest, out)) return tools::Usage("torpack MANIFEST -o FILE.tor");
  return tools::RunTool("torpack", [&] { Pack(manifest, out); });
}
