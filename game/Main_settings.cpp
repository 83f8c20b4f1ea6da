/*
 * Loads and saves the settings file through the platform's INI classes. LoadIniFile reads the file
 * into memory and hands it to LoadGameIni, which fills the settings, the player, the records table
 * and the seen enemy kinds through one TIniReader. SaveIniFile applies StoreGameIni's writes to
 * the file as it stands and saves it once. A file that exists but cannot be read is entered by
 * Usable into a run-wide refused map; SaveIniFile and WriteGameIni consult that map, so such a
 * file loads as the defaults and is not written over. The "Options" and "Keys" defaults come from
 * one table, which both the load and WriteDefaultGameIni use.
 */
#include "game/Main_settings.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/IniFiles.h"

namespace game {

TGameSettings Settings;
TTopRanks TopRanks;
TSeenEnemyKinds SeenEnemyKinds;

// Eleven "Options" keys and four "Keys" keys; the key defaults are the platform's virtual-key
// codes for the left and right arrows, Control and Space.
const TGameIniDefault GameIniDefaults[15] = {
    {"Options", "UDI", 1},
    {"Options", "FPS", 0},
    {"Options", "Brightness", 50},  // gamma unchanged
    {"Options", "SoundFxLevel", 7},
    {"Options", "MusicLevel", 7},
    {"Options", "RadioVoxLevel", 7},
    {"Options", "Channels", 1},  // stereo
    {"Options", "Splinters", 2},
    {"Options", "RocketSmoke", 1},
    {"Options", "Controls", 1},  // mouse
    {"Options", "Bumpiness", 1},
    {"Keys", "Left", static_cast<std::int32_t>(platform::VK_LEFT)},
    {"Keys", "Right", static_cast<std::int32_t>(platform::VK_RIGHT)},
    {"Keys", "Primary", static_cast<std::int32_t>(platform::VK_CONTROL)},
    {"Keys", "Secondary", static_cast<std::int32_t>(platform::VK_SPACE)},
};

// A linear search that compares both names case-insensitively, so GameIniDefault("options",
// "BRIGHTNESS") gives 50; a pair that is not in the table, such as "User" "Status", gives 0.
std::int32_t GameIniDefault(std::string_view Section, std::string_view Key) {
  for (const TGameIniDefault& d : GameIniDefaults)
    if (platform::SameText(d.Section, Section) && platform::SameText(d.Key, Key)) return d.Value;
  return 0;
}

// ExeDir's result is joined to the name with nothing between them, while the current folder gets a
// "/" before the name.
std::string GameFolderIniPath() { return platform::ExeDir() + "game.INI"; }
std::string CurrentFolderIniPath() { return platform::GetCurrentDir() + "/game.INI"; }

std::string& GameIniPath() {
  // A function-local static: it is set on first use and can be reassigned through the returned
  // reference, as the main form's constructor does; the one-value reads and writes and the global
  // load and save all use it.
  static std::string path = GameFolderIniPath();
  return path;
}

namespace {

// The settings files this run may not write, with the reason.
std::map<std::string, std::string>& Refused() {
  // Keyed by the file name exactly as the ini object reports it; the value is the sentence printed
  // at refusal.
  static std::map<std::string, std::string> refused;
  return refused;
}

// Whether Ini stands for its whole file; when not, the file is refused for the rest of the
// run and the reason said once.
bool Usable(const platform::TCustomIniFile& Ini) {
  // Only a file the platform will not let be saved is examined further; any other file passes
  // without being recorded.
  if (Ini.MaySave()) return true;
  // A file already refused has had its reason printed, so a second failure stays silent.
  if (Refused().count(Ini.FileName())) return false;
  // An oversized file gets its own wording; every other load failure quotes the platform's
  // LoadError text.
  const std::string why = Ini.LoadResult() == platform::TReadResult::TooLarge
                              ? platform::Format("%s is larger than a settings file can be (1 MB)",
                                                 platform::NativePath(Ini.FileName()))
                              : platform::Format("%s cannot be read (%s)", platform::NativePath(Ini.FileName()),
                                                 Ini.LoadError());
  Refused()[Ini.FileName()] = why;
  std::fprintf(stderr, "%s: running on the default settings, and nothing will be saved over it\n", why.c_str());
  return false;
}

}  // namespace

bool MaySaveGameIni(const std::string& Path, std::string* Why) {
  // The lookup matches the path string exactly, so it finds only a path spelled as it was when it
  // was refused.
  auto it = Refused().find(Path);
  if (it == Refused().end()) return true;
  if (Why) *Why = it->second;
  return false;
}

bool MaySaveGameIni() { return MaySaveGameIni(GameIniPath()); }

std::string ReadGameIni(std::string_view Section, std::string_view Key) {
  // Each call reads the whole file again, so the value includes any writes made since start-up.
  platform::TMemIniFile ini(GameIniPath());
  return ini.ReadString(Section, Key, "xyz");
}

void WriteGameIni(std::string_view Section, std::string_view Key, std::string_view Value) {
  // A path refused earlier is skipped before the file is opened; a file that fails at this point
  // is refused from now on by Usable.
  if (!MaySaveGameIni()) return;
  platform::TIniFile ini(GameIniPath());
  if (Usable(ini)) ini.WriteString(Section, Key, Value);
}

namespace {

TGameIniMessageHandler& MessageHandler() {
  static TGameIniMessageHandler handler;
  return handler;
}

void ShowMessage(const std::string& Message) {
  if (MessageHandler()) MessageHandler()(Message);
  else std::fprintf(stderr, "%s\n", Message.c_str());
}

// One load: reads numbers with their defaults and reports the first value that is not one.
class TIniReader {
 public:
  explicit TIniReader(const platform::TCustomIniFile& Ini) : FIni(Ini) {}

  // A missing key returns Default silently. A present value that is not an integer, such as "abc",
  // also returns Default, but goes through Bad first.
  std::int32_t Int(std::string_view Section, std::string_view Key, std::int32_t Default) {
    std::string text;
    std::int32_t v;
    if (!Text(Section, Key, text)) return Default;
    if (platform::TryStrToInt(text, v)) return v;
    Bad(text);
    return Default;
  }

  std::int64_t Int64(std::string_view Section, std::string_view Key, std::int64_t Default) {
    std::string text;
    std::int64_t v;
    if (!Text(Section, Key, text)) return Default;
    if (platform::TryStrToInt64(text, v)) return v;
    Bad(text);
    return Default;
  }

  bool Text(std::string_view Section, std::string_view Key, std::string& Value) {
    // No value holds a line break: the default tells a missing key in one lookup.
    Value = FIni.ReadString(Section, Key, "\n");
    // An empty value is a present key: this returns true with Value empty.
    if (Value != "\n") return true;
    Value.clear();
    return false;
  }

  void Bad(const std::string& Text) {
    // FReported belongs to the reader, and one reader serves one load, so each load shows at most
    // one message.
    if (FReported) return;
    FReported = true;
    ShowMessage(platform::Format("'%s' is not a valid integer value", Quoted(Text)));
  }

 private:
  // At most 64 characters (UTF-8) of a bad value, "..." marking a cut.
  static std::string Quoted(const std::string& Text) {
    constexpr int Limit = 64;
    std::size_t at = 0;
    // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). For a 70-character ASCII
    // value, at stops at 64, and the result is those 64 characters followed by "...". A value of
    // exactly 64 characters comes back unchanged.
    for (int chars = 0; at < Text.size() && chars < Limit; ++chars) {
      ++at;
      while (at < Text.size() && (static_cast<unsigned char>(Text[at]) & 0xC0) == 0x80) ++at;
    }
    return at < Text.size() ? Text.substr(0, at) + "..." : Text;
  }

  const platform::TCustomIniFile& FIni;
  bool FReported = false;
};

std::string Numbered(const char* Prefix, int N) {
  // Numbered("n", 3) gives "n3", the key of the third records row.
  std::string s(Prefix);
  s += std::to_string(N);
  return s;
}

}  // namespace

// An empty std::function tests false in ShowMessage, so passing one sends messages back to
// standard error.
void SetGameIniMessageHandler(TGameIniMessageHandler Handler) { MessageHandler() = std::move(Handler); }

std::string EncodeSeenEnemyKinds(const TSeenEnemyKinds& Seen) {
  std::string out;
  // Each kind becomes two digits: 7 gives "07" and 42 gives "42", while a value outside 0..99 is
  // written as "00". Nineteen entries make 38 characters.
  for (std::int32_t k : Seen.Kinds) {
    if (k < 0 || k > 99) k = 0;
    if (k < 10) out += '0';
    out += std::to_string(k);
  }
  return out;
}

std::string DecodeSeenEnemyKinds(std::string_view Text, TSeenEnemyKinds& Seen) {
  std::string bad;
  Seen.Count = 0;
  for (int i = 1; i <= EnemyKindCount; ++i) {
    // Entry i reads the pair at offset 2(i-1). Text that is too short leaves the remaining entries
    // at 0: "0700" gives Kinds[1] = 7 and every other entry 0, with Count 1.
    std::size_t at = static_cast<std::size_t>(2 * (i - 1));
    std::int32_t k = 0;
    if (at + 2 <= Text.size()) {
      std::string pair(Text.substr(at, 2));
      if (!platform::TryStrToInt(pair, k)) {
        // Only the first non-numeric pair is returned. A numeric pair outside 1..EnemyKindCount
        // also becomes 0, but it is not reported.
        if (bad.empty()) bad = pair;
        k = 0;
      }
      if (k < 1 || k > EnemyKindCount) k = 0;
    }
    Seen.Kinds[i] = k;
    if (k != 0) ++Seen.Count;
  }
  return bad;
}

void LoadIniFile(const std::string& Path, const TGameIniTarget& Target) {
  platform::TMemIniFile file(Path);
  // Emptying the loaded text makes every key read as missing, so each one takes its default.
  if (!Usable(file)) file.SetText("");  // the defaults, as for a missing file
  LoadGameIni(file, Target);
}

void LoadGameIni(const platform::TCustomIniFile& Ini, const TGameIniTarget& Target) {
  TIniReader ini(Ini);
  TGameSettings& s = Target.Settings;
  auto option = [&](const char* Key) { return ini.Int("Options", Key, GameIniDefault("Options", Key)); };
  // Values other than 0 and 1 leave the setting as it was before the load.
  auto flag = [](std::int32_t v, bool& Setting) {
    if (v == 0) Setting = false;
    else if (v == 1) Setting = true;
  };
  flag(option("UDI"), s.UDI);
  flag(option("FPS"), s.ShowFrameRate);
  // Outside their ranges these would hold the main menu's fade-in for days (Brightness) or
  // overflow the volume arithmetic (the levels): they take the nearest end of the range,
  // as they do on the setup program's bars.
  s.Brightness = std::clamp(option("Brightness"), 0, 100);
  s.SoundFxLevel = std::clamp(option("SoundFxLevel"), 0, 10);
  s.MusicLevel = std::clamp(option("MusicLevel"), 0, 10);
  s.RadioVoxLevel = std::clamp(option("RadioVoxLevel"), 0, 10);
  // Channels, Splinters, Controls and Bumpiness are taken as read, without a range check.
  s.Channels = option("Channels");
  s.Splinters = option("Splinters");
  s.RocketSmoke = option("RocketSmoke") != 0;
  s.Controls = option("Controls");
  // The copy lets a save made while the ship is destroyed write the scheme that was loaded.
  s.SavedControls = s.Controls;
  // Only Controls 2 changes this flag, and it only clears it; any other value leaves it as it was.
  if (s.Controls == 2) s.MouseBindInputStates = false;
  s.Bumpiness = option("Bumpiness");

  auto key = [&](const char* Key) { return ini.Int("Keys", Key, GameIniDefault("Keys", Key)); };
  s.KeyLeft = key("Left");
  s.KeyRight = key("Right");
  s.KeyPrimary = key("Primary");
  s.KeySecondary = key("Secondary");

  Target.Player.Status = ini.Int("User", "Status", TPlayer{}.Status);

  for (int i = 1; i <= TopRankCount; ++i) {
    TTopRank& rank = Target.TopRanks[i];
    // A missing name is cleared, while a present empty name stays empty; both mark a free entry.
    if (!ini.Text("Table", Numbered("n", i), rank.Name)) rank.Name.clear();
    rank.Score = ini.Int64("Table", Numbered("s", i), 0);
  }
  for (int i = 1; i <= 100; ++i) Target.Player.BestTimes[i] = ini.Int64("TT", Numbered("t", i), 0);

  std::string e;
  if (!ini.Text("eB", "e", e)) e.clear();
  std::string bad = DecodeSeenEnemyKinds(e, Target.SeenEnemyKinds);
  // A bad pair takes part in the load's single message, so it is shown only when no earlier value
  // was bad.
  if (!bad.empty()) ini.Bad(bad);
}

bool SaveIniFile(const std::string& Path, const TGameIniTarget& Target) {
  // A refused path returns false before the file is even opened.
  if (!MaySaveGameIni(Path)) return false;
  platform::TMemIniFile ini(Path);
  if (!Usable(ini)) return false;
  StoreGameIni(ini, Target);
  // The file's keys are kept and only these values are replaced; the return value is the result of
  // the single save.
  return ini.UpdateFile();
}

void StoreGameIni(platform::TCustomIniFile& Ini, const TGameIniTarget& Target) {
  const TGameSettings& s = Target.Settings;
  // UDI, FPS and the "Keys" section are not written here.
  Ini.WriteInteger("Options", "Brightness", s.Brightness);
  Ini.WriteInteger("Options", "SoundFxLevel", s.SoundFxLevel);
  Ini.WriteInteger("Options", "MusicLevel", s.MusicLevel);
  Ini.WriteInteger("Options", "RadioVoxLevel", s.RadioVoxLevel);
  Ini.WriteInteger("Options", "Channels", s.Channels);
  Ini.WriteInteger("Options", "Splinters", s.Splinters);
  Ini.WriteBool("Options", "RocketSmoke", s.RocketSmoke);
  // Example: with Controls 0 during the death sequence and SavedControls 2, the file gets 2.
  Ini.WriteInteger("Options", "Controls", Target.ShipDestroyed ? s.SavedControls : s.Controls);
  Ini.WriteInteger("Options", "Bumpiness", s.Bumpiness);
  Ini.WriteInteger("User", "Status", Target.Player.Status);
  for (int i = 1; i <= TopRankCount; ++i) {
    Ini.WriteString("Table", Numbered("n", i), Target.TopRanks[i].Name);
    Ini.WriteInteger("Table", Numbered("s", i), Target.TopRanks[i].Score);
  }
  for (int i = 1; i <= 100; ++i) Ini.WriteInteger("TT", Numbered("t", i), Target.Player.BestTimes[i]);
  Ini.WriteString("eB", "e", EncodeSeenEnemyKinds(Target.SeenEnemyKinds));
}

namespace {
// The target holds references, so a load through it fills the globals themselves.
TGameIniTarget Globals(bool ShipDestroyed = false) { return {Settings, Player, TopRanks, SeenEnemyKinds, ShipDestroyed}; }
}  // namespace

void LoadIniFile() { LoadIniFile(GameIniPath(), Globals()); }
bool SaveIniFile(bool ShipDestroyed) { return SaveIniFile(GameIniPath(), Globals(ShipDestroyed)); }

std::vector<std::pair<std::string, std::string>> DescribeGameIni(const TGameIniTarget& Target) {
  std::vector<std::pair<std::string, std::string>> out;
  // Integer and bool values become decimal text, so booleans appear as "0" or "1".
  auto add = [&](std::string Name, std::int64_t Value) { out.emplace_back(std::move(Name), std::to_string(Value)); };
  const TGameSettings& s = Target.Settings;
  add("Options.UDI", s.UDI);
  add("Options.FPS", s.ShowFrameRate);
  add("Options.Brightness", s.Brightness);
  add("Options.SoundFxLevel", s.SoundFxLevel);
  add("Options.MusicLevel", s.MusicLevel);
  add("Options.RadioVoxLevel", s.RadioVoxLevel);
  add("Options.Channels", s.Channels);
  add("Options.Splinters", s.Splinters);
  add("Options.RocketSmoke", s.RocketSmoke);
  add("Options.Controls", s.Controls);
  add("Options.Bumpiness", s.Bumpiness);
  add("Keys.Left", s.KeyLeft);
  add("Keys.Right", s.KeyRight);
  add("Keys.Primary", s.KeyPrimary);
  add("Keys.Secondary", s.KeySecondary);
  add("User.Status", Target.Player.Status);
  for (int i = 1; i <= TopRankCount; ++i) {
    out.emplace_back(Numbered("Table.n", i), Target.TopRanks[i].Name);
    add(Numbered("Table.s", i), Target.TopRanks[i].Score);
  }
  for (int i = 1; i <= 100; ++i) add(Numbered("TT.t", i), Target.Player.BestTimes[i]);
  out.emplace_back("eB.e", EncodeSeenEnemyKinds(Target.SeenEnemyKinds));
  return out;
}

bool WriteDefaultGameIni(const std::string& Path) {
  TGameSettings settings;
  TPlayer player;
  TTopRanks ranks;
  TSeenEnemyKinds seen;
  platform::TMemIniFile ini(Path);
  ini.SetText("");
  for (const auto& [name, value] : DescribeGameIni({settings, player, ranks, seen})) {
    // The name is split at its first dot: "Table.n1" gives section "Table" and key "n1".
    std::size_t dot = name.find('.');
    std::string section = name.substr(0, dot), key = name.substr(dot + 1);
    // "Options" and "Keys" from the shared table; the rest as the empty records hold them.
    bool shared = section == "Options" || section == "Keys";
    // Shared keys take the table's value rather than the struct's member default. SoundFxLevel,
    // for example, is written as 7, not as TGameSettings' 0.
    ini.WriteString(section, key, shared ? std::to_string(GameIniDefault(section, key)) : value);
  }
  // SetText("") at the start dropped the file's earlier content, so this save replaces the whole
  // file.
  return ini.UpdateFile();
}

}  // namespace game
