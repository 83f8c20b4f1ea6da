// The whole data folder, made from code.
#pragma once

#include <string>
#include <vector>

namespace mkdata {

struct Options {
  std::string OutDir;      // the data folder to write
  std::string PreviewDir;  // also every picture as a BMP file here (empty: none)
  std::vector<std::string> Only;  // with a preview folder: only these pictures, nothing else
  int Threads = 0;                // 0: one per processor
  bool Quiet = false;
};

// Writes a default "game.INI" beside the data folder OutDir (in its parent) unless one is
// there already; an existing file, with its records, is never touched. True when written.
bool EnsureDefaultGameIni(const std::string& OutDir);

// Writes the data folder; messages go to standard error. Returns the exit code (0 done,
// 1 failed).
int Run(const Options& O);

}  // namespace mkdata
