// Any bytes as "game.INI", in memory: loading never crashes, and what a load saves is a
// fixed point: loading it and saving again gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/Main_settings.h"
#include "platform/toolkit/IniFiles.h"

namespace {

struct TState {
  game::TGameSettings Settings;
  game::TPlayer Player;
  game::TTopRanks TopRanks;
  game::TSeenEnemyKinds Seen;
  game::TGameIniTarget Target() { return {Settings, Player, TopRanks, Seen}; }
};

// Loads Text into a fresh state and returns the text that state saves over it.
std::string LoadAndStore(const std::string& Text, TState& State) {
  platform::TMemIniFile ini("/nonexistent/fuzz_gameini.INI");  // never read nor written
  ini.SetText(Text);
  game::LoadGameIni(ini, State.Target());
  game::StoreGameIni(ini, State.Target());
  return ini.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool quiet = (game::SetGameIniMessageHandler([](const std::string&) {}), true);
  (void)quiet;
  TState first, second;
  const std::string saved = LoadAndStore(std::string(reinterpret_cast<const char*>(Data), Size), first);
  if (LoadAndStore(saved, second) != saved) std::abort();
  return 0;
}
