// The settings file "game.INI": the settings, the records table and the list of enemy kinds
// met, read once at start-up (LoadIniFile) and written at exit (SaveIniFile); one-value
// access for the writes made during play (ReadGameIni, WriteGameIni).
//
// The file is shared with the setup program, which reads and writes "Options" and "Keys"
// only. Both programs fall back to the same defaults (GameIniDefault) for a key that is
// missing or not a number, so a file written by either one starts the other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/MissionData.h"
#include "game/RangeArray.h"

namespace platform {
class TCustomIniFile;
}

namespace game {

// "Options" and "Keys" as the game holds them.
struct TGameSettings {
  bool UDI = false;            // DirectInput for the joystick
  bool ShowFrameRate = false;  // "FPS"
  std::int32_t Brightness = 50;
  std::int32_t SoundFxLevel = 0;
  std::int32_t MusicLevel = 0;
  std::int32_t RadioVoxLevel = 0;
  std::int32_t Channels = 0;  // 0 mono, 1 stereo, 2 reversed stereo
  std::int32_t Splinters = 0;
  bool RocketSmoke = false;
  std::int32_t Controls = 1;       // 1 mouse, 2 keyboard, 3 joystick
  std::int32_t SavedControls = 1;  // restored after the ship's death sequence
  std::int32_t Bumpiness = 0;
  // Virtual-key codes of the first key of liLeft, liRight, liButton3 and liButton4
  // (elements 6, 9, 18 and 21 of the keyboard's KeyAssigns).
  std::int32_t KeyLeft = 0;
  std::int32_t KeyRight = 0;
  std::int32_t KeyPrimary = 0;
  std::int32_t KeySecondary = 0;
  // False once Controls 2 (keyboard) is read: the mouse then no longer feeds the input
  // states (the mouse's BindInputStates).
  bool MouseBindInputStates = true;
};

struct TTopRank {
  std::string Name;  // empty: a free entry
  std::int64_t Score = 0;
};
constexpr int TopRankCount = 10;
using TTopRanks = TRangeArray<TTopRank, 1, TopRankCount>;  // best first

struct TSeenEnemyKinds {
  TRangeArray<std::int32_t, 1, EnemyKindCount> Kinds{};  // 0 = empty entry
  std::int32_t Count = 0;                                  // entries that are not 0
  std::int32_t SelectedBookEntry = 0;                      // 0 none
};

extern TGameSettings Settings;
extern TTopRanks TopRanks;
extern TSeenEnemyKinds SeenEnemyKinds;

// The value a key of "Options" or "Keys" takes when the file lacks it or holds no number
// there; 0 for a key of neither. Shared with the setup program.
struct TGameIniDefault {
  std::string_view Section;
  std::string_view Key;
  std::int32_t Value;
};
extern const TGameIniDefault GameIniDefaults[15];
std::int32_t GameIniDefault(std::string_view Section, std::string_view Key);

// The file that the functions below use. The game's is "game.INI" beside the executable;
// the setup program's is "game.INI" in the current folder.
std::string& GameIniPath();
std::string GameFolderIniPath();
std::string CurrentFolderIniPath();

// One value, "xyz" when the file or the key is missing (or the file cannot be read).
std::string ReadGameIni(std::string_view Section, std::string_view Key);
// Writes nothing while MaySaveGameIni() is false.
void WriteGameIni(std::string_view Section, std::string_view Key, std::string_view Value);

// Whether the game may write the settings file at Path. False for the rest of the run once
// LoadIniFile found the file there but could not read it (no permission, a read error, a
// folder of that name) or found it larger than the 1 MB a settings file may have: the game
// then runs on the defaults and never saves them over the player's records. Why gets the
// reason, as the one line said on standard error at that load.
bool MaySaveGameIni(const std::string& Path, std::string* Why = nullptr);
bool MaySaveGameIni();  // for GameIniPath()

// Where the message for a value that is not a number goes ("'%s' is not a valid integer
// value", quoting at most 64 characters of the value). Until the message boxes of the
// platform are wired in by the main form, the default writes it to standard error. An empty
// handler restores that default.
using TGameIniMessageHandler = std::function<void(const std::string& Message)>;
void SetGameIniMessageHandler(TGameIniMessageHandler Handler);

// What LoadIniFile fills and SaveIniFile writes.
struct TGameIniTarget {
  TGameSettings& Settings;
  TPlayer& Player;
  TTopRanks& TopRanks;
  TSeenEnemyKinds& SeenEnemyKinds;
  // While the ship is destroyed its steering is off (Controls 0); the file then gets the
  // chosen scheme, SavedControls.
  bool ShipDestroyed = false;
};

// Reads, in this order: "Options" UDI, FPS, Brightness, SoundFxLevel, MusicLevel,
// RadioVoxLevel, Channels, Splinters, RocketSmoke, Controls, Bumpiness; "Keys" Left, Right,
// Primary, Secondary; "User" Status; "Table" n1, s1 .. n10, s10; "TT" t1..t100; "eB" e.
// A key that is missing takes its default; a value that is not a number does too, and the
// first such value of the load shows its message. UDI and FPS change only on 0 or 1;
// Brightness is held to 0..100 and the three volume levels to 0..10. A
// file that is there but cannot be read (or is too large) loads as the defaults, says why
// once on standard error, and is not saved over (MaySaveGameIni).
void LoadIniFile(const std::string& Path, const TGameIniTarget& Target);
void LoadIniFile();  // the globals, from GameIniPath()
// The same load from a file already in memory.
void LoadGameIni(const platform::TCustomIniFile& Ini, const TGameIniTarget& Target);

// Writes "Options" Brightness .. Bumpiness (not UDI or FPS), "User", "Table", "TT" and
// "eB" into the file as it is now, keeping every other key and line; one atomic save.
// False when the file cannot be written, or may not be (MaySaveGameIni).
bool SaveIniFile(const std::string& Path, const TGameIniTarget& Target);
bool SaveIniFile(bool ShipDestroyed = false);
// The same writes into a file in memory (not saved).
void StoreGameIni(platform::TCustomIniFile& Ini, const TGameIniTarget& Target);

// A complete file of defaults: every section and key that the game and the setup program
// read, in the order LoadIniFile reads them. Replaces any file at Path.
bool WriteDefaultGameIni(const std::string& Path);

// Every value LoadIniFile reads, as ("Section.Key", value text) in its order, texts in UTF-8.
std::vector<std::pair<std::string, std::string>> DescribeGameIni(const TGameIniTarget& Target);

// "eB" "e": 19 kinds of two digits each ("07", "00" for an empty entry).
std::string EncodeSeenEnemyKinds(const TSeenEnemyKinds& Seen);
// Fills the kinds and the count; a pair outside 1..19 or missing reads as 0. Returns the
// first pair that is not a number (empty when none).
std::string DecodeSeenEnemyKinds(std::string_view Text, TSeenEnemyKinds& Seen);

}  // namespace game
