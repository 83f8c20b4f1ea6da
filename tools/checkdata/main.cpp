// checkdata DATADIR: checks the data folder against the manifest compiled into the game.
//
// One line per missing entry or problem ("ARCHIVE: NAME: what", "FILE: what"), then
//   checked N names, M missing, P problems
// Exit 0 when M and P are 0, 1 otherwise, 2 on wrong usage.
#include <cstdio>
#include <exception>

#include "game/DataManifest.h"
#include "tools/checkdata/CheckData.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: checkdata DATADIR\n");
    return 2;
  }
  try {
    const checkdata::TCheckReport r = checkdata::CheckDataFolder(game::DataManifest(), argv[1]);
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
