// mkdata OUTDIR [--preview DIR [NAME...]]: makes the game's whole data folder from code.
// With --preview every picture is also written as a BMP file into DIR; names after DIR
// draw only those pictures (into DIR) and nothing else, for looking at the art.
#include <cstdio>
#include <cstring>

#include "tools/mkdata/MkData.h"

int main(int argc, char** argv) {
  mkdata::Options o;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
      o.PreviewDir = argv[++i];
      for (++i; i < argc; ++i) o.Only.emplace_back(argv[i]);
    } else if (std::strcmp(argv[i], "--quiet") == 0) {
      o.Quiet = true;
    } else if (argv[i][0] != '-' && o.OutDir.empty()) {
      o.OutDir = argv[i];
    } else {
      o.OutDir.clear();
      break;
    }
  }
  if (o.OutDir.empty() && !(o.PreviewDir.size() && !o.Only.empty())) {
    std::fprintf(stderr, "usage: mkdata OUTDIR [--quiet] [--preview DIR [NAME...]]\n");
    return 2;
  }
  return mkdata::Run(o);
}
