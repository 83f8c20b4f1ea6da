// gameini: reads a settings file the way the game does and writes it back.
//
//   gameini FILE        loads FILE (a missing one gives the defaults), prints every value
//                       read as Section.Key=value in the order of the load, then saves it
//                       as the game does at exit
//   gameini --new FILE  writes a complete default settings file
//
// A value that is not a number is reported on standard error, takes its default, and makes
// the exit status 1; the file is still saved, as the game would save it.
#include <cstdio>
#include <string>

#include "game/Main_settings.h"

int main(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  bool create = argc == 3 && first == "--new";
  if (!(argc == 2 && !first.empty() && first[0] != '-') && !create) {
    std::fprintf(stderr, "usage: gameini FILE\n       gameini --new FILE\n");
    return 2;
  }
  std::string path = argv[argc - 1];
  if (create) {
    if (game::WriteDefaultGameIni(path)) return 0;
    std::fprintf(stderr, "gameini: cannot write %s\n", path.c_str());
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
  game::LoadIniFile(path, target);
  for (const auto& [name, value] : game::DescribeGameIni(target)) std::printf("%s=%s\n", name.c_str(), value.c_str());
  if (!game::SaveIniFile(path, target)) {
    std::fprintf(stderr, "gameini: cannot write %s\n", path.c_str());
    return 1;
  }
  return status;
}
