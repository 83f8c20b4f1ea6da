/*
 * Tests the game's settings file: LoadIniFile fills the settings, player, records and seen enemy
 * kinds behind a TGameIniTarget, and SaveIniFile writes them back into the file's existing text,
 * leaving the lines it does not change as they were. DescribeGameIni flattens a target into name
 * and value pairs, which the tests compare as text. Messages about values that are not numbers go
 * to the handler the fixture installs, or to stderr when no handler is set. Each test gets its own
 * temporary directory. The tests for unreadable files and interrupted saves run child processes
 * and check only the bytes left on disk.
 */
#include "game/Main_settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Unprivileged.h"
#include "platform/core/CodePage.h"
#include "platform/core/Paths.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// One load and save target, with the messages the load showed.
struct TState {
  TGameSettings Settings;
  TPlayer Player;
  TTopRanks TopRanks;
  TSeenEnemyKinds Seen;
  // The load writes through this target into the four members and the save reads from them, as the
  // tests rely on; a fresh TState therefore holds the defaults.
  TGameIniTarget Target() { return {Settings, Player, TopRanks, Seen}; }
};

class GameIni : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so after the call tmpl names the new directory that
    // TearDown removes.
    char tmpl[] = "/tmp/orb_gameini_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    Path = Dir + "/game.INI";
    // The handler captures this fixture; TearDown resets it so no later load reaches a destroyed
    // fixture.
    SetGameIniMessageHandler([this](const std::string& M) { Messages.push_back(M); });
  }
  void TearDown() override {
    SetGameIniMessageHandler(nullptr);
    fs::remove_all(Dir);
  }
  // Binary mode puts CRLF endings and CP1251 bytes on disk unchanged; the temporary stream is
  // closed by the end of the statement, before any load reads the file.
  void Put(const std::string& Bytes) { std::ofstream(Path, std::ios::binary) << Bytes; }
  std::string Get() {
    std::string s;
    platform::ReadWholeFile(Path, s);
    return s;
  }
  // Loads into a fresh TState, so every key the bytes leave out keeps its default.
  TState Load(const std::string& Bytes) {
    Put(Bytes);
    TState s;
    LoadIniFile(Path, s.Target());
    return s;
  }
  std::string Dir, Path;
  std::vector<std::string> Messages;
};

TEST_F(GameIni, AMissingFileGivesTheSharedDefaultsSilently) {
  TState s;
  LoadIniFile(Path, s.Target());
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(s.Settings.UDI);
  EXPECT_FALSE(s.Settings.ShowFrameRate);
  EXPECT_EQ(s.Settings.Brightness, 50);
  EXPECT_EQ(s.Settings.SoundFxLevel, 7);
  EXPECT_EQ(s.Settings.MusicLevel, 7);
  EXPECT_EQ(s.Settings.RadioVoxLevel, 7);
  EXPECT_EQ(s.Settings.Channels, 1);
  EXPECT_EQ(s.Settings.Splinters, 2);
  EXPECT_TRUE(s.Settings.RocketSmoke);
  EXPECT_EQ(s.Settings.Controls, 1);
  EXPECT_EQ(s.Settings.SavedControls, 1);
  EXPECT_EQ(s.Settings.Bumpiness, 1);
  EXPECT_EQ(s.Settings.KeyLeft, 37);
  EXPECT_EQ(s.Settings.KeyRight, 39);
  EXPECT_EQ(s.Settings.KeyPrimary, 17);
  EXPECT_EQ(s.Settings.KeySecondary, 32);
  EXPECT_EQ(s.Player.Status, 2);
  for (const TTopRank& r : s.TopRanks) EXPECT_EQ(r.Name + "/" + std::to_string(r.Score), "/0");
  // The seen kinds encode as 38 digits, one two-digit pair per slot, and with no file every pair
  // is 00.
  EXPECT_EQ(EncodeSeenEnemyKinds(s.Seen), std::string(38, '0'));
  EXPECT_EQ(s.Seen.Count, 0);
  // The section is asked for in lower case here and is still found.
  EXPECT_EQ(GameIniDefault("options", "brightness"), 50);
  EXPECT_EQ(GameIniDefault("Table", "s1"), 0);
}

TEST_F(GameIni, ValuesReadByTheirRules) {
  struct Case {
    const char* Line;
    const char* Name;  // as DescribeGameIni names it
    const char* Value;
    const char* Why;
  } cases[] = {
      {"[Options]\nUDI=5", "Options.UDI", "0", "UDI changes only on 0 or 1: stays false"},
      {"[Options]\nUDI=0", "Options.UDI", "0", ""},
      {"[Options]\nFPS=1", "Options.FPS", "1", ""},
      {"[Options]\nFPS=-1", "Options.FPS", "0", "stays false"},
      {"[Options]\nRocketSmoke=7", "Options.RocketSmoke", "1", "non-zero is on"},
      {"[Options]\nRocketSmoke=0", "Options.RocketSmoke", "0", ""},
      {"[Options]\nBrightness=150", "Options.Brightness", "100", "held to 0..100: the menu fades in up to it"},
      {"[Options]\nBrightness=-100000", "Options.Brightness", "0", "held to 0..100: not a black screen"},
      {"[Options]\nSoundFxLevel=2147483647", "Options.SoundFxLevel", "10", "the levels are held to 0..10"},
      {"[Options]\nMusicLevel=-1", "Options.MusicLevel", "0", ""},
      {"[Options]\nRadioVoxLevel=11", "Options.RadioVoxLevel", "10", ""},
      {"[Options]\nChannels=7", "Options.Channels", "7", "other options are not range-checked"},
      {"[Options]\nSplinters=-3", "Options.Splinters", "-3", ""},
      {"[Keys]\nPrimary=300", "Keys.Primary", "300", ""},
      {"[User]\nStatus=10", "User.Status", "10", ""},
      {"[Table]\ns3=1234567", "Table.s3", "1234567", ""},
      {"[Table]\ns1=9876543210", "Table.s1", "9876543210", "scores are 64-bit"},
      {"[TT]\nt100=5000000000", "TT.t100", "5000000000", "times are 64-bit"},
      {"[TT]\nt7=-5", "TT.t7", "-5", ""},
      {"[Table]\nn2=\"  Bob \"", "Table.n2", "  Bob ", "quotes keep the blanks"},
      {"[eB]\ne=07010000000000000000000000000000000000", "eB.e", "07010000000000000000000000000000000000", ""},
      {"\xEF\xBB\xBF[Options]\r\nBrightness=60", "Options.Brightness", "60", "a byte-order mark is passed over"},
      {"[Options\nBrightness=60", "Options.Brightness", "50", "no section without its ']'"},
      {"[Options]\nMusicLevel=3\n[Keys\nBrightness=60", "Options.Brightness", "60", "still in [Options]"},
  };
  // Each case loads its line alone, so only that key differs from the defaults, and the value is
  // compared as DescribeGameIni prints it.
  for (const Case& c : cases) {
    TState s = Load(std::string(c.Line) + "\n");
    // "?" stays when DescribeGameIni lists no such name, so a misspelt name fails the case instead
    // of passing.
    std::string got = "?";
    for (const auto& [name, value] : DescribeGameIni(s.Target()))
      if (name == c.Name) got = value;
    EXPECT_EQ(got, c.Value) << c.Line << " " << c.Why;
  }
  // Out-of-range and odd values are clamped or kept without a message; only text that is not a
  // number gives one.
  EXPECT_TRUE(Messages.empty());
}

TEST_F(GameIni, ControlsTwoUnbindsTheMouseAndIsSavedAsControls) {
  TState s = Load("[Options]\nControls=2\n");
  EXPECT_EQ(s.Settings.Controls, 2);
  EXPECT_EQ(s.Settings.SavedControls, 2);
  // Of the two values tried, 2 clears MouseBindInputStates and 3 sets it; both are kept as read in
  // Controls and SavedControls.
  EXPECT_FALSE(s.Settings.MouseBindInputStates);
  s = Load("[Options]\nControls=3\n");
  EXPECT_TRUE(s.Settings.MouseBindInputStates);
}

TEST_F(GameIni, SeenEnemyKindsOutsideTheKindsReadAsEmpty) {
  struct Case {
    std::string E;
    std::string Kinds;  // re-encoded
    int Count;
  } cases[] = {
      {"0701" + std::string(34, '0'), "0701" + std::string(34, '0'), 2},
      // 20 and 99 are no kinds; 00 is empty; duplicates are kept.
      {"2099190505" + std::string(28, '0'), "0000190505" + std::string(28, '0'), 3},
      // A short text: the missing pairs are empty, a half pair too.
      {"1203", "1203" + std::string(34, '0'), 2},
      {"120", "12" + std::string(36, '0'), 1},
      {"-1" + std::string(36, '0'), std::string(38, '0'), 0},
      // Longer than 38 digits: the rest is ignored.
      {std::string(38, '0') + "07", std::string(38, '0'), 0},
  };
  // The value is read as pairs: a pair outside the kinds or "00" is empty, and Count counts the
  // non-empty ones. For example, "2099190505" gives empty, empty, 19, 05, 05, so the count is 3.
  for (const Case& c : cases) {
    TState s = Load("[eB]\ne=" + c.E + "\n");
    EXPECT_EQ(EncodeSeenEnemyKinds(s.Seen), c.Kinds) << c.E;
    EXPECT_EQ(s.Seen.Count, c.Count) << c.E;
  }
  // Slots are numbered from 1, so the first pair "07" lands in Kinds[1].
  TState s = Load("[eB]\ne=0701" + std::string(34, '0') + "\n");
  EXPECT_EQ(s.Seen.Kinds[1], 7);
  EXPECT_EQ(s.Seen.Kinds[2], 1);
  EXPECT_TRUE(Messages.empty());
}

// The original aborted the start-up here; now each key falls back on its own.
TEST_F(GameIni, ANonNumberTakesItsDefaultAndShowsOneMessage) {
  TState s = Load(
      "[Options]\nBrightness=bright\nSoundFxLevel=3\nMusicLevel=\nChannels=99999999999\n"
      "[Table]\ns2=lots\n[eB]\ne=07xx\n");
  // Only the first bad value ('bright') is reported, although later keys in the same load fall
  // back to their defaults as well.
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "'bright' is not a valid integer value");
  EXPECT_EQ(s.Settings.Brightness, 50);
  // A bad key does not stop the load: keys after it are still read.
  EXPECT_EQ(s.Settings.SoundFxLevel, 3);  // read after the bad key
  EXPECT_EQ(s.Settings.MusicLevel, 7);
  EXPECT_EQ(s.Settings.Channels, 1);
  EXPECT_EQ(s.TopRanks[2].Score, 0);
  EXPECT_EQ(s.Seen.Kinds[1], 7);
  EXPECT_EQ(s.Seen.Kinds[2], 0);

  Messages.clear();
  // The e value is judged pair by pair: "07" is kept and the message quotes only the bad pair
  // 'xx'.
  Load("[eB]\ne=07xx\n");
  EXPECT_EQ(Messages, std::vector<std::string>{"'xx' is not a valid integer value"});
  Messages.clear();
  // Twenty digits exceed the 19 digits of the largest 64-bit value, so the key counts as not a
  // number rather than being cut.
  Load("[TT]\nt1=99999999999999999999\n");
  EXPECT_EQ(Messages, std::vector<std::string>{"'99999999999999999999' is not a valid integer value"});
}

TEST_F(GameIni, TheMessageQuotesAtMost64CharactersOfABadValue) {
  // One million x's plus the 22 other bytes stay under the 1 MB limit, so the file is read and the
  // long value reaches the message.
  Load("[Options]\nBrightness=" + std::string(10'000'000 / 10, 'x') + "\n");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "'" + std::string(64, 'x') + "...' is not a valid integer value");
  Messages.clear();
  // Characters, not bytes: a Cyrillic value is cut between letters.
  Load("[Table]\ns1=" + std::string(70, '\xC6') + "\n");  // "Ж" in CP1251
  std::string zh;
  for (int i = 0; i < 64; ++i) zh += "Ж";
  EXPECT_EQ(Messages, std::vector<std::string>{"'" + zh + "...' is not a valid integer value"});
  Messages.clear();
  // Exactly 64 characters are quoted whole, without "...".
  Load("[Table]\ns1=" + std::string(64, 'y') + "\n");
  EXPECT_EQ(Messages, std::vector<std::string>{"'" + std::string(64, 'y') + "' is not a valid integer value"});
}

TEST_F(GameIni, NamesAreFoundWhateverTheirCase) {
  TState s = Load("[OPTIONS]\nbrightness=12\n[options]\nBrightness=13\n[table]\nN1=Ann\nS1=5\n[tt]\nT3=4\n[EB]\nE=05\n");
  // Section and key names match in any case, and only the first matching section is read; the save
  // also writes into that one, under the key's own spelling, and leaves the second untouched.
  EXPECT_EQ(s.Settings.Brightness, 12);  // the first section of the name wins
  EXPECT_EQ(s.TopRanks[1].Name, "Ann");
  EXPECT_EQ(s.TopRanks[1].Score, 5);
  EXPECT_EQ(s.Player.BestTimes[3], 4);
  EXPECT_EQ(s.Seen.Kinds[1], 5);
  s.Settings.Brightness = 20;
  ASSERT_TRUE(SaveIniFile(Path, s.Target()));
  std::string saved = Get();
  EXPECT_NE(saved.find("[OPTIONS]\nbrightness=20\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[options]\nBrightness=13\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("N1=Ann\nS1=5\n"), std::string::npos) << saved;
}

// Every key the game saves, already holding the values it will save: nothing may change.
std::string CompleteFile() {
  // Holds a comment, spaces around '=', an unknown option and an unknown section with CP1251
  // bytes, all with CRLF endings. Since each value is already what the game would write, a save
  // must reproduce these bytes exactly.
  std::string f =
      "; written by hand\r\n"
      "[Options]\r\n"
      "UDI=0\r\n"
      "FPS=1\r\n"
      "RocketSmoke=0\r\n"
      "Brightness = 64\r\n"
      "SoundFxLevel=3\r\nMusicLevel=0\r\nRadioVoxLevel=10\r\nChannels=2\r\nSplinters=0\r\n"
      "Controls=3\r\nBumpiness=0\r\nUnknownOption=yes\r\n"
      "\r\n[Keys]\r\nLeft=65\r\nRight=68\r\nPrimary=13\r\nSecondary=16\r\n"
      "[Mods]\r\nshader=\xEA\xF0\xE0\xF1\xED\xFB\xE9 \x98\r\n"
      "[User]\r\nStatus=7\r\n[Table]\r\n";
  // n1 "Иван" and n2 "Ёж №5" in CP1251.
  const char* names[] = {"\xC8\xE2\xE0\xED", "\xA8\xE6 \xB9" "5", "", "", "", "", "", "", "", ""};
  char line[64];
  for (int i = 1; i <= 10; ++i) {
    // s1 is 9000000000 and s2 is 9000000000 / 2 = 4500000000, both beyond 32 bits; the other
    // scores are 0 and the other names are empty.
    std::snprintf(line, sizeof line, "n%d=%s\r\ns%d=%lld\r\n", i, names[i - 1], i, i <= 2 ? 9000000000LL / i : 0LL);
    f += line;
  }
  f += "[TT]\r\n";
  for (int i = 1; i <= 100; ++i) {
    // t_i is 3 * i, so t50 is 150, the value the interrupted-save test checks for the old file.
    std::snprintf(line, sizeof line, "t%d=%d\r\n", i, i * 3);
    f += line;
  }
  // Pairs 07, 01, 02, 03 and 19 are non-empty, so the seen count is 5.
  f += "[eB]\r\ne=07010203000000000000000000000000000019\r\n";
  return f;
}

TEST_F(GameIni, ASaveKeepsEveryByteItDoesNotChange) {
  std::string before = CompleteFile();
  TState s = Load(before);
  EXPECT_EQ(s.TopRanks[1].Name, "Иван");
  EXPECT_EQ(s.TopRanks[2].Name, "Ёж №5");
  EXPECT_EQ(s.TopRanks[2].Score, 4500000000LL);
  EXPECT_EQ(s.Seen.Count, 5);
  ASSERT_TRUE(SaveIniFile(Path, s.Target()));
  EXPECT_EQ(Get(), before);

  // A changed name goes out in CP1251 and only its line changes.
  s.TopRanks[3].Name = "Пётр";
  ASSERT_TRUE(SaveIniFile(Path, s.Target()));
  std::string after = before;
  // Only "n3=" changes, and the name "Пётр" is written as its four CP1251 bytes.
  after.replace(after.find("n3=\r\n"), 5, "n3=\xCF\xB8\xF2\xF0\r\n");
  EXPECT_EQ(Get(), after);
}

TEST_F(GameIni, AFileOfTheSetupProgramKeepsItsKeysThroughAGameSave) {
  // The setup program writes "Options" (in its order) and "Keys" only.
  std::string setup =
      "[Options]\r\nUDI=1\r\nFPS=1\r\nRocketSmoke=0\r\nBrightness=40\r\nSoundFxLevel=5\r\nMusicLevel=6\r\n"
      "RadioVoxLevel=4\r\nChannels=0\r\nSplinters=1\r\nControls=2\r\nBumpiness=0\r\n"
      "[Keys]\r\nLeft=90\r\nRight=88\r\nPrimary=65\r\nSecondary=83\r\n";
  TState s = Load(setup);
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(s.Settings.UDI);
  EXPECT_TRUE(s.Settings.ShowFrameRate);
  EXPECT_EQ(s.Settings.KeyLeft, 90);
  EXPECT_EQ(s.Player.Status, 2);
  s.Player.Status = 4;
  s.Player.BestTimes[12] = 77;
  s.TopRanks[1] = {"Ann", 1200};
  ASSERT_TRUE(SaveIniFile(Path, s.Target()));
  std::string saved = Get();
  // The setup's bytes stay as a prefix, including UDI, FPS and Keys, which the game never writes.
  EXPECT_EQ(saved.substr(0, setup.size()), setup);  // the setup's part is untouched
  // Sections the file lacks are appended after the existing text, in the save order. Only changed
  // or non-default keys appear, so Status, n1 and s1 come first here.
  std::string added = "[User]\r\nStatus=4\r\n[Table]\r\nn1=Ann\r\ns1=1200\r\n";
  EXPECT_EQ(saved.substr(setup.size(), added.size()), added);

  TState again;
  LoadIniFile(Path, again.Target());
  // Reading the saved file back gives exactly the state that was saved, including BestTimes[12].
  EXPECT_EQ(DescribeGameIni(again.Target()), DescribeGameIni(s.Target()));
}

// Kept: the game's save order (and it never writes UDI, FPS or "Keys").
TEST_F(GameIni, ASaveWritesItsKeysInItsOrder) {
  TState s;
  ASSERT_TRUE(SaveIniFile(Path, s.Target()));
  std::vector<std::string> want = {"[Options]", "Brightness", "SoundFxLevel", "MusicLevel", "RadioVoxLevel",
                                   "Channels",  "Splinters",  "RocketSmoke",  "Controls",   "Bumpiness",
                                   "[User]",    "Status",     "[Table]"};
  auto numbered = [](char Prefix, int N) { return std::string(1, Prefix) + std::to_string(N); };
  for (int i = 1; i <= 10; ++i) {
    want.push_back(numbered('n', i));
    want.push_back(numbered('s', i));
  }
  want.push_back("[TT]");
  for (int i = 1; i <= 100; ++i) want.push_back(numbered('t', i));
  want.push_back("[eB]");
  want.push_back("e");
  std::vector<std::string> got;
  std::string text = Get();
  // Splits the file on CRLF and keeps each line up to its '='. A section line has no '=', so it is
  // kept whole. This relies on every line ending in CRLF.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    std::string line = text.substr(at, end - at);
    got.push_back(line.substr(0, line.find('=')));
    at = end + 2;
  }
  EXPECT_EQ(got, want);
}

// Kept: the game writes its options over what the setup saved while the game ran.
TEST_F(GameIni, AGameSaveOverwritesOptionsChangedMeanwhile) {
  TState s = Load("[Options]\nBrightness=40\n");
  // The save merges into the file on disk as it is now, not as it was loaded: Brightness 90
  // becomes the loaded 40, and UDI=0, which the game never writes, survives.
  Put("[Options]\nBrightness=90\nUDI=0\n");  // the setup program saves meanwhile
  ASSERT_TRUE(SaveIniFile(Path, s.Target()));
  TState after;
  LoadIniFile(Path, after.Target());
  EXPECT_EQ(after.Settings.Brightness, 40);
  EXPECT_FALSE(after.Settings.UDI);  // the game never writes UDI
}

TEST_F(GameIni, TheDefaultFileHoldsEveryKeyAndReadsBackToTheDefaults) {
  ASSERT_TRUE(WriteDefaultGameIni(Path));
  std::string text = Get();
  for (const char* key : {"[Options]\r\nUDI=1\r\nFPS=0\r\nBrightness=50\r\n", "[Keys]\r\nLeft=37\r\nRight=39\r\n",
                          "[User]\r\nStatus=2\r\n", "[Table]\r\nn1=\r\ns1=0\r\n", "t100=0\r\n[eB]\r\ne=000000"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  TState fromFile, fromNothing;
  LoadIniFile(Path, fromFile.Target());
  // This path does not exist, so the load gives the defaults, which the default file must match.
  LoadIniFile(Dir + "/none.ini", fromNothing.Target());
  EXPECT_EQ(DescribeGameIni(fromFile.Target()), DescribeGameIni(fromNothing.Target()));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(GameIni, OneValueAccess) {
  std::string saved = GameIniPath();
  // GameIniPath() returns the global path by reference; the single-value calls use it, so it is
  // pointed at this test's file and restored afterwards.
  GameIniPath() = Path;
  Put("[TT]\r\nt1=5\r\n; note\r\n");
  EXPECT_EQ(ReadGameIni("tt", "T1"), "5");
  EXPECT_EQ(ReadGameIni("TT", "t2"), "xyz");
  WriteGameIni("TT", "t2", "9");
  WriteGameIni("eB", "e", "07");
  // The new key t2 goes right after t1, before the comment line, and the missing [eB] section is
  // appended at the end.
  EXPECT_EQ(Get(), "[TT]\r\nt1=5\r\nt2=9\r\n; note\r\n[eB]\r\ne=07\r\n");
  GameIniPath() = saved;
}

// The player's records in a file the game cannot read: it runs on the defaults, says why
// once, and never replaces the file (the save at exit and the writes during play alike).
TEST_F(GameIni, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string records = CompleteFile();
  Put(records);
  ::chmod(Path.c_str(), 0);
  // chmod 0 would not stop a privileged user, so the checks run in an unprivileged child, which
  // needs the directory opened so it can reach the file.
  testing_support::OpenToEveryone(Dir.c_str());
  const std::string errPath = Dir + "/stderr.txt";
  const int result = testing_support::RunUnprivileged([&] {
    // With no handler set, the load reports to stderr, which is redirected into a file the parent
    // reads afterwards.
    std::FILE* err = std::freopen(errPath.c_str(), "w", stderr);
    if (!err) return 10;
    SetGameIniMessageHandler(nullptr);
    TState s;
    LoadIniFile(Path, s.Target());
    // Each check returns its own number, so a failing result names the step that failed.
    if (s.Settings.Brightness != 50 || s.TopRanks[1].Score != 0) return 1;  // the defaults
    std::string why;
    if (MaySaveGameIni(Path, &why) || why != Path + " cannot be read (Permission denied)") return 2;
    // The refusal applies only to the path that could not be read; another file may still be
    // saved.
    if (!MaySaveGameIni(Dir + "/other.INI")) return 3;
    s.TopRanks[1] = {"Bob", 5};
    if (SaveIniFile(Path, s.Target())) return 4;
    GameIniPath() = Path;
    if (MaySaveGameIni()) return 5;
    // The single-key write is refused as well; the parent's byte comparison below proves the file
    // is unchanged.
    WriteGameIni("TT", "t1", "1");
    // A second load of the same unreadable path prints nothing more; stderr must hold exactly one
    // line.
    LoadIniFile(Path, s.Target());  // said once only
    // Even once the file can be read again, this run's defaults never go over it.
    ::chmod(Path.c_str(), 0644);
    return SaveIniFile(Path, s.Target()) ? 6 : 0;
  });
  EXPECT_EQ(result, 0);
  ::chmod(Path.c_str(), 0644);
  EXPECT_EQ(Get(), records);
  std::string err;
  platform::ReadWholeFile(errPath, err);
  EXPECT_EQ(err, Path + " cannot be read (Permission denied): running on the default settings, and nothing will "
                        "be saved over it\n");
  // No temporary file is left behind, so a refused save leaves nothing in the directory.
  for (const auto& e : fs::directory_iterator(Dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(GameIni, AFileOverOneMegabyteIsNotReadNorRewritten) {
  // The junk line alone is 1 << 20 bytes, so the whole file is over the limit and is neither
  // parsed nor overwritten.
  const std::string big = CompleteFile() + "[Junk]\n" + std::string(1 << 20, 'z') + "\n";
  Put(big);
  ::testing::internal::CaptureStderr();
  TState s;
  LoadIniFile(Path, s.Target());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.TopRanks[1].Score, 0);
  EXPECT_EQ(err, Path + " is larger than a settings file can be (1 MB): running on the default settings, and "
                        "nothing will be saved over it\n");
  EXPECT_FALSE(SaveIniFile(Path, s.Target()));
  EXPECT_EQ(Get(), big);
  // This report goes to stderr, not to the installed handler.
  EXPECT_TRUE(Messages.empty());
}

TEST_F(GameIni, ASymbolicLinkIsWrittenThroughToItsTarget) {
  fs::create_directory(Dir + "/saves");
  const std::string target = Dir + "/saves/mine.INI";
  std::ofstream(target, std::ios::binary) << "[User]\r\nStatus=5\r\n";
  fs::create_symlink("saves/mine.INI", Path);
  TState s;
  LoadIniFile(Path, s.Target());
  EXPECT_EQ(s.Player.Status, 5);
  s.Player.Status = 6;
  ASSERT_TRUE(SaveIniFile(Path, s.Target()));
  // The save writes the link's target and leaves the link in place, instead of replacing the link
  // with a plain file.
  EXPECT_TRUE(fs::is_symlink(Path));
  TState again;
  LoadIniFile(target, again.Target());
  EXPECT_EQ(again.Player.Status, 6);
}

// A save killed at any moment leaves the old file or the new one, never a mix.
TEST_F(GameIni, AnInterruptedSaveLeavesAWholeFile) {
  TState a = Load(CompleteFile());
  std::string oldText = Get();
  TState b = a;
  for (int i = 1; i <= 100; ++i) b.Player.BestTimes[i] = 1000000 + i;
  std::ofstream(Dir + "/b.ini", std::ios::binary) << oldText;
  // b_text is the exact file b saves, so each round can tell a whole new file from a whole old
  // one.
  ASSERT_TRUE(SaveIniFile(Dir + "/b.ini", b.Target()));
  std::string b_text;
  platform::ReadWholeFile(Dir + "/b.ini", b_text);
  for (int round = 0; round < 5; ++round) {
    Put(oldText);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves in a loop until killed, so the kill lands at an arbitrary moment. Odd
      // rounds save a, whose bytes equal oldText, and even rounds save b.
      for (;;) SaveIniFile(Path, (round % 2 ? a : b).Target());
    }
    // The delay grows from 3 to 11 ms over the rounds, so the kill falls at different points of a
    // save.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 2));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string now = Get();
    EXPECT_TRUE(now == oldText || now == b_text) << "round " << round << ": " << now.size() << " bytes";
    TState loaded;
    LoadIniFile(Path, loaded.Target());
    // Either whole file must also load: t50 is 150 in the old file and 1000000 + 50 in b's.
    EXPECT_EQ(loaded.Player.BestTimes[50], now == oldText ? 150 : 1000050);
  }
  // The next save clears what the killed ones left.
  ASSERT_TRUE(SaveIniFile(Path, a.Target()));
  // Temporary files are named with the "game.INI.tmp" prefix; rfind(..., 0) tests for that prefix,
  // and the successful save must have removed any the killed saves left.
  for (const auto& e : fs::directory_iterator(Dir))
    EXPECT_EQ(e.path().filename().string().rfind("game.INI.tmp", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace game
