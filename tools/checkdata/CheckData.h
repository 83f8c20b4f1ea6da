// Checks a data folder against the manifest: every archive loaded by the game's own
// loaders, every name found by the game's own lookup, and each entry as the code will use
// it (cells, cell size, colour key, loop flag and limit, music and font files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/DataManifest.h"

namespace checkdata {

struct TCheckReport {
  std::vector<std::string> Lines;  // one per missing entry or problem, in manifest order
  int Names = 0;
  int Missing = 0;
  int Problems = 0;
  // "checked N names, M missing, P problems"
  std::string Summary() const;
};

// Never raises for anything in the folder: an absent or unreadable archive or file is
// reported per entry.
TCheckReport CheckDataFolder(const game::TDataManifest& Manifest, const std::string& DataDir);

// Why Bytes is not a TrueType/OpenType font file; empty when it is.
std::string FontFault(std::string_view Bytes);

}  // namespace checkdata
