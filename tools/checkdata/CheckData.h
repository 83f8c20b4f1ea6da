// Checks a data folder against the manifest: every archive loaded by the game's own
// loaders, every name found by the game's own lookup, and each entry as the code will use
// it (cells, cell size, colour key, loop flag and limit, music and font files).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/DataManifest.h"

namespace checkdata {

// Lines name archives and files by their native paths ("graphic/data.dan").
struct TCheckReport {
  std::vector<std::string> Lines;  // one per missing entry or problem, in manifest order
  int Names = 0;
  int Missing = 0;
  int Problems = 0;
  // "checked N names, M missing, P problems"
  std::string Summary() const;
};

// The sample frames a music file of the manifest (named as the manifest names it) must
// decode to, as its maker wrote it; -1 when not known.
using TExpectedFrames = std::function<std::int64_t(const std::string& File)>;

// Never raises for anything in the folder: an absent or unreadable archive or file is
// reported per entry. Every MP3 file is decoded to its end; its length must be the
// expected one when Expected knows it.
TCheckReport CheckDataFolder(const game::TDataManifest& Manifest, const std::string& DataDir,
                             const TExpectedFrames& Expected = {});

// An MP3 file decoded to its end: its sample frames and rate, or why it cannot be.
struct TDecodedMp3 {
  std::int64_t Frames = 0;
  long Rate = 0;
  std::string Fault;  // empty when it decoded
};
TDecodedMp3 DecodeMp3(const std::string& Path);

// Why Bytes is not a TrueType/OpenType font file; empty when it is.
std::string FontFault(std::string_view Bytes);

}  // namespace checkdata
