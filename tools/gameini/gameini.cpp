// gameini: reads a settings file the way the game does.
//
//   gameini FILE         loads FILE (a missing one gives the defaults) and prints every
//                        value read as Section.Key=value in the order of the load; the
//                        file is not written
//   gameini --save FILE  the same, then saves it as the game does at exit
//   gameini --new FILE   writes a complete default settings file
//
// A value that is not a number is reported on standard error, takes its default, and makes
// the exit status 1 (with --save the file is still saved, as the game would save it). A
// file that is there but cannot be read, or is larger than a settings file may be, is
// exit 1 and is never written.
#include <cstdio>
#include <string>

#include "game/Main_settings.h"
#include "platform/toolkit/IniFiles.h"

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  const bool create = argc == 3 && first == "--new";
  const bool save = argc == 3 && first == "--save";
  const bool read = argc == 2 && !first.empty() && first[0] != '-';
  if (!read && !save && !create) {
    std::fprintf(stderr, "usage: gameini FILE\n       gameini --save FILE\n       gameini --new FILE\n");
    return 2;
  }
  const std::string path = argv[argc - 1];
  if (path.empty()) {
    std::fprintf(stderr, "gameini: no file named\n");
    return 2;
  }
  if (create) {
    if (game::WriteDefaultGameIni(path)) return 0;
    std::fprintf(stderr, "gameini: cannot write %s\n", path.c_str());
    return 1;
  }

  platform::TMemIniFile file(path);
  switch (file.LoadResult()) {
    case platform::TReadResult::Ok:
    case platform::TReadResult::Missing: break;
    case platform::TReadResult::Unreadable:
      std::fprintf(stderr, "gameini: %s: cannot be read (%s)\n", path.c_str(), file.LoadError().c_str());
      return 1;
    case platform::TReadResult::TooLarge:
      std::fprintf(stderr, "gameini: %s: larger than a settings file can be (1 MB)\n", path.c_str());
      return 1;
  }
  int status = 0;
  game::SetGameIniMessageHandler([&](const std::string& Message) {
    std::fprintf(stderr, "gameini: %s\n", Message.c_str());
    status = 1;
  });
  game::TGameSettings settings;
  game::TPlayer player;
  game::TTopRanks ranks;
  game::TSeenEnemyKinds seen;
  game::TGameIniTarget target{settings, player, ranks, seen};
  game::LoadGameIni(file, target);
  for (const auto& [name, value] : game::DescribeGameIni(target)) std::printf("%s=%s\n", name.c_str(), value.c_str());
  if (save && !game::SaveIniFile(path, target)) {
    std::fprintf(stderr, "gameini: cannot write %s\n", path.c_str());
    return 1;
  }
  return status;
}
