// Settings safety: the game's own load, change and save of "game.INI" (LoadIniFile,
// SaveIniFile), run in a child process that is killed with SIGKILL at seeded random
// moments until 1,000 saves have landed. After every kill the file is whole, the one seen
// before or a newer one, and once a save has landed since, no temporary of an earlier
// process is left beside it.
//
// The seed is printed; ORB_KILL_SEED=N replays its kill moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "game/MissionData.h"
#include "game/Main_settings.h"
#include "platform/core/Paths.h"
#include "platform/toolkit/IniFiles.h"

namespace game {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t SavesToLand = 1000;

// Generation G of the file: every best time G, every score G + the rank, Status 1 + G % 10.
void SetGeneration(std::int64_t G) {
  for (int i = 1; i <= 100; ++i) Player.BestTimes[i] = G;
  for (int i = 1; i <= TopRankCount; ++i) TopRanks[i] = {"Ace" + std::to_string(i), G + i};
  Player.Status = static_cast<std::int32_t>(1 + G % 10);
}

// The text a save of generation G writes into the first file.
std::string TextOf(const std::string& First, std::int64_t G) {
  SetGeneration(G);
  platform::TMemIniFile ini("");
  ini.SetText(First);
  StoreGameIni(ini, {Settings, Player, TopRanks, SeenEnemyKinds});
  return ini.Text();
}

// The game's own round: load the file, take the next generation, save. For ever.
[[noreturn]] void SaveForEver(const std::string& Path) {
  GameIniPath() = Path;
  for (;;) {
    LoadIniFile();
    SetGeneration(Player.BestTimes[1] + 1);
    SaveIniFile();
  }
}

// The process that left a temporary "game.INI.tmp-PID-XXXXXX".
pid_t TemporaryOwner(const std::string& Name) {
  const std::string prefix = "game.INI.tmp-";
  if (Name.rfind(prefix, 0) != 0) return 0;
  return static_cast<pid_t>(std::atol(Name.c_str() + prefix.size()));
}

TEST(SettingsSafety, KilledSavesLeaveTheOldFileOrANewOneAndNoTemporaries) {
  const char* replay = std::getenv("ORB_KILL_SEED");
  const unsigned seed = replay ? static_cast<unsigned>(std::strtoul(replay, nullptr, 10)) : std::random_device{}();
  std::printf("seed=%u (ORB_KILL_SEED=%u replays it)\n", seed, seed);
  std::fflush(stdout);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  char folder[] = "/tmp/orb_settings_kill_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/game.INI";
  ASSERT_TRUE(WriteDefaultGameIni(path));
  std::string defaults;
  ASSERT_TRUE(platform::ReadWholeFile(path, defaults));
  const std::string first = TextOf(defaults, 0);
  ASSERT_TRUE(platform::WriteFileAtomically(path, first));

  // The moments: mostly within the first saves of a child, now and then later.
  std::uniform_int_distribution<int> early(0, 3000), late(0, 30000);
  std::int64_t seen = 0;
  std::set<pid_t> mayLeave;  // processes whose temporary may still be there
  int kills = 0;
  while (seen < SavesToLand && kills < 20000) {
    const int micros = random() % 8 == 0 ? late(random) : early(random);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) SaveForEver(path);
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ++kills;
    mayLeave.insert(child);

    std::string now;
    ASSERT_TRUE(platform::ReadWholeFile(path, now)) << "after kill " << kills;
    platform::TMemIniFile ini("");
    ini.SetText(now);
    const std::int64_t generation = ini.ReadInt64("TT", "t1", -1);
    ASSERT_TRUE(generation >= 0 && now == TextOf(first, generation))
        << "after kill " << kills << ": not a whole file (" << now.size() << " bytes)";
    ASSERT_GE(generation, seen) << "after kill " << kills << ": the file went back";
    // A save that landed cleared every temporary of the processes before its own.
    if (generation > seen) mayLeave = {child};
    seen = generation;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name == "game.INI") continue;
      const pid_t owner = TemporaryOwner(name);
      ASSERT_TRUE(mayLeave.count(owner)) << "after kill " << kills << ": " << name << " was left behind";
    }
  }
  std::printf("%d kills over %lld saves\n", kills, static_cast<long long>(seen));
  EXPECT_GE(seen, SavesToLand) << "the saves did not land";

  // The next save of this process clears what the last child left.
  GameIniPath() = path;
  LoadIniFile();
  ASSERT_TRUE(SaveIniFile());
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string(), "game.INI") << "left behind after the last save";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace game
