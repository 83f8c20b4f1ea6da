// The game's constant content: the ten missions with their spawn grids, layers and bosses,
// the enemy and boss kinds, the eight flight paths, and the one player record.
//
// The spawn grids and the path points are kept as text in game/data (levels.txt, and
// waypaths.txt made by tools/waypaths), compiled into the program; the start-up of this unit
// turns them into the tables. Everything but Player is constant once the program runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/RangeArray.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Missions and levels.

constexpr int MissionCount = 10;
constexpr int LevelCount = 10;
constexpr int CoarseRows = 5, CoarseColumns = 8;
constexpr int FineRows = 8, FineColumns = 12;
constexpr int EnemyKindCount = 19;
constexpr int BossKindCount = 3;

// Enemy kind per cell, 0 = empty; rows and columns from 1.
using TCoarseGrid = TRangeArray<TRangeArray<std::int32_t, 1, CoarseColumns>, 1, CoarseRows>;
using TFineGrid = TRangeArray<TRangeArray<std::int32_t, 1, FineColumns>, 1, FineRows>;

struct LevelRecord {
  TCoarseGrid CoarseGrid{};  // cell (r, c) spawns at X = 80 c, Y = 60 r
  TFineGrid FineGrid{};      // cell (r, c) spawns at X = 58 c + 32, Y = 50 r - 45
  // Background layers by depth slot; empty = no layer in that slot.
  TRangeArray<std::string, 1, 10> LayerNames{};
  std::int32_t BossKind = 0;       // 0 none, else the row of BossKindTable
  std::int32_t BossParameter = 0;  // boss parts to destroy before the body
};

struct MissionRecord {
  std::string Title;
  std::string CodeName;
  TRangeArray<LevelRecord, 1, LevelCount> Levels{};
};

using TMissionTable = TRangeArray<MissionRecord, 1, MissionCount>;
extern const TMissionTable MissionTable;

// Level Level of mission Mission; nullptr outside the table (before the first level, past
// the last mission).
const LevelRecord* FindLevel(std::int32_t Mission, std::int32_t Level);

// ---------------------------------------------------------------------------------------
// Enemy and boss kinds.

struct TEnemyKind {
  std::string_view ModelName;  // ModelsList
  std::int32_t Points;
  std::int32_t Energy;
  std::int32_t MovementKind;  // flight law of the enemy and of its shots
  double Speed;               // pixels per 100 move counts
  double ShotSpeed;
  std::int32_t ReloadLimit;
  std::int32_t FrameCount;  // 0: the picture stays still
  double FrameSpeed;
  std::int32_t FireFrameCount;
  double FireFrameSpeed;
  std::string_view ExplosionName;    // ExplosionsList
  std::string_view MuzzleFlashName;  // FxList; runs 16 frames at 0.025
  std::string_view ShotName;         // WeaponsList
  std::uint8_t ShotAnimated;
  std::int32_t ShotFrameCount;
  double ShotFrameSpeed;
  std::string_view GlowName;  // FxList
  std::int32_t GlowFrameCount;
  double GlowFrameSpeed;
  std::string_view BookName;  // the encyclopedia's name of the kind
};

extern const TRangeArray<TEnemyKind, 1, EnemyKindCount> EnemyKindTable;

struct TBossKind {
  std::int32_t Points;
  std::int32_t FrameCount;
  double FrameSpeed;
  std::int32_t FireFrameCount;
  double FireFrameSpeed;
  std::string_view ExplosionName;
  std::string_view MuzzleFlashName;
  std::string_view ShotName;
  std::uint8_t ShotAnimated;
  std::int32_t ShotFrameCount;
  double ShotFrameSpeed;
  std::string_view GlowName;
  std::int32_t GlowFrameCount;
  double GlowFrameSpeed;
  std::string_view KindName;  // selects the boss's flight variant
  std::int32_t Energy;
  double Speed;
  std::int32_t MovementKind;
  double ShotSpeed;
  std::int32_t ReloadLimit;
};

extern const TRangeArray<TBossKind, 1, BossKindCount> BossKindTable;

// ---------------------------------------------------------------------------------------
// Flight paths: 400 points each, play-field pixels. Point 0 is only a start position; an
// enemy flies points 1..399 and then jumps back to point 1.

constexpr int WayPathCount = 8;
constexpr int WayPathPoints = 400;

struct TWayPath {
  TRangeArray<std::int32_t, 0, WayPathPoints - 1> X{};
  TRangeArray<std::int32_t, 0, WayPathPoints - 1> Y{};
};

extern const TRangeArray<TWayPath, 1, WayPathCount> WayPath;

// ---------------------------------------------------------------------------------------
// The player record.

struct TPlayer {
  std::string Name = "Player1";
  std::int32_t PrimaryLevel = 1;
  std::int32_t ReloadLimit = 45;
  std::int32_t SecondaryKind = 1;  // 0 none
  std::int32_t Ammunition = 4;
  std::int32_t SecondaryReloadLimit = 50;
  double RocketSpeed = 0.5;
  double SecondaryReload = 0.0;
  std::int64_t Score = 0;
  std::int32_t LastHitDamage = 0;
  bool Armour = false;
  std::int32_t GodModeSeconds = 0;
  std::int32_t TimedWeaponASeconds = 0;
  double TimedWeaponCharge = 0.0;
  std::int32_t TimedWeaponBSeconds = 0;
  std::int32_t Invulnerability = 0;
  std::int32_t Status = 2;      // missions open to the player; "User"/"Status"
  std::int32_t Difficulty = 1;  // 0 easy, 1 normal, 2 hard
  std::int64_t BonusesTaken = 0;
  std::int64_t BonusesMissed = 0;
  std::int64_t LevelScore = 0;
  std::int64_t Kills = 0;
  std::int64_t LevelTime = 0;
  // Slot 0: total playing time; slots 1..100: best level times ("TT" t1..t100). Seconds.
  TRangeArray<std::int64_t, 0, 100> BestTimes{};
};

extern TPlayer Player;

// ---------------------------------------------------------------------------------------
// The compiled-in text the tables are made from, and its readers (exposed for the tests
// and the tools). A malformed text raises platform::Exception naming the line.

std::string_view LevelsText();
std::string_view WayPathsText();
// Fills the grids of Table from levels.txt; every level must appear exactly once.
void ParseLevels(std::string_view Text, TMissionTable& Table);
void ParseWayPaths(std::string_view Text, TRangeArray<TWayPath, 1, WayPathCount>& Paths);

}  // namespace game
