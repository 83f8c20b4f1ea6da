// Any bytes as "game.INI": loading never crashes, and what it loaded saves and loads again.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "game/Main_settings.h"
#include "platform/core/Paths.h"

namespace {
std::string TempPath(const char* Name) {
  return "/tmp/fuzz_gameini_" + std::to_string(::getpid()) + "_" + Name;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string path = TempPath("game.INI");
  game::SetGameIniMessageHandler([](const std::string&) {});
  if (!platform::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(Data), Size))) return 0;
  game::TGameSettings settings;
  game::TPlayer player;
  game::TTopRanks ranks;
  game::TSeenEnemyKinds seen;
  game::TGameIniTarget target{settings, player, ranks, seen};
  game::LoadIniFile(path, target);
  game::SaveIniFile(path, target);
  game::LoadIniFile(path, target);
  return 0;
}
