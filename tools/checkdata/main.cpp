// checkdata DATADIR: checks the data folder against the manifest compiled into the game.
//
// One line per missing entry or problem ("ARCHIVE: NAME: what", "FILE: what", with native
// paths), then
//   checked N names, M missing, P problems
// Each music file is decoded to its end and must be as long as mkdata makes it.
// Exit 0 when M and P are 0, 1 otherwise (and for a folder that is not there), 2 on wrong
// usage.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "game/DataManifest.h"
#include "platform/core/Paths.h"
#include "tools/checkdata/CheckData.h"
#include "tools/mkdata/Audio.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: checkdata DATADIR\n");
    return 2;
  }
  if (!platform::DirectoryExists(argv[1])) {
    std::fprintf(stderr, "checkdata: no such folder: %s\n", argv[1]);
    return 1;
  }
  try {
    const auto made = [](const std::string& File) {
      return mkdata::MusicFileFrames(std::filesystem::path(platform::NativePath(File)).stem().string());
    };
    const checkdata::TCheckReport r = checkdata::CheckDataFolder(game::DataManifest(), argv[1], made);
    std::string out;
    for (const auto& line : r.Lines) out += line + "\n";
    out += r.Summary() + "\n";
    std::fputs(out.c_str(), stdout);
    return r.Missing > 0 || r.Problems > 0 ? 1 : 0;
  } catch (const std::exception& e) {
    // Only the manifest itself or memory can fail here; the folder never raises.
    std::fprintf(stderr, "checkdata: %s\n", e.what());
    return 1;
  }
}
