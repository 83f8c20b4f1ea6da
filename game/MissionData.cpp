/*
 * Builds the mission and way-path data before main(): enemy and boss kind tables written out in
 * code, per-mission titles and layer names filled in by BuildMissionTable, and level grids and
 * way-path points parsed from text compiled into the program. SplitText turns a text into numbered
 * word lines with comments removed. ParseLevels and ParseWayPaths walk those lines with a cursor
 * and throw platform::Exception, naming the file and line, on the first malformed entry or on any
 * entry left out. MissionTable and WayPath are namespace-scope constants, so a bad text throws
 * during their initialization. FindLevel gives range-checked access to a level.
 */
#include "game/MissionData.h"

#include <sstream>
#include <type_traits>
#include <vector>

#include "platform/core/SysUtils.h"

namespace game {

extern const unsigned char LevelsTextData[];
extern const std::size_t LevelsTextDataSize;
extern const unsigned char WayPathsTextData[];
extern const std::size_t WayPathsTextDataSize;

// The view takes its length from the size constant, so the embedded text needs no terminating
// zero.
std::string_view LevelsText() {
  return {reinterpret_cast<const char*>(LevelsTextData), LevelsTextDataSize};
}

std::string_view WayPathsText() {
  return {reinterpret_cast<const char*>(WayPathsTextData), WayPathsTextDataSize};
}

// Frame speeds are whole fractions of a frame per move count (1/60 and so on). Columns in
// the order of TEnemyKind: model, points, energy, movement, speed, shot speed, reload, frames,
// frame speed, fire frames and speed, explosion, muzzle flash, shot, shot animated, shot
// frames and speed, glow, glow frames and speed, book name.
const TRangeArray<TEnemyKind, 1, EnemyKindCount> EnemyKindTable = {{{
    /*  1 */ {"enemy1", 10, 22, 4, 7.0, 0.1, 820, 10, 1.0 / 60, 0, 0.0, "ExplosionFx4", "smokeshoot1", "bomb2", 1, 11, 0.05, "smoke0", 0, 0.0, "Чужой-X м1"},
    /*  2 */ {"enemy2", 7, 25, 2, 8.0, 2.0, 660, 18, 1.0 / 70, 0, 0.0, "ExplosionFx2", "smokeshoot3", "enemy2clip", 0, 0, 0.05, "smoke0", 0, 0.0, "Захватчик"},
    /*  3 */ {"enemy3", 14, 39, 3, 6.5, 3.5, 10, 14, 1.0 / 65, 0, 0.0, "ExplosionFx2", "smokeshoot2", "special1", 1, 8, 0.05, "smoke0", 0, 1.0 / 30, "Шокер"},
    /*  4 */ {"s_enemy1", 3, 11, 1, 1.5, 0.08, 1150, 20, 1.0 / 65, 0, 0.0, "ExplosionFx3", "smokeshoot2", "sphere2", 0, 5, 0.05, "smoke3", 7, 1.0 / 30, "Сталь-1"},
    /*  5 */ {"s_enemy2", 6, 21, 1, 1.5, 0.2, 600, 20, 1.0 / 65, 0, 0.0, "ExplosionFx3", "smokeshoot2", "enemy5clip", 1, 6, 1.0 / 30, "smoke3", 7, 1.0 / 30, "Сталь-2"},
    /*  6 */ {"enemy4", 22, 31, 6, 6.5, 0.75, 700, 10, 1.0 / 65, 0, 0.0, "ExplosionFx1", "smokeshoot1", "enemy4clip", 1, 8, 0.04, "smoke0", 0, 1.0 / 30, "Зетол-М"},
    /*  7 */ {"s_enemy3", 11, 8, 8, 1.5, 0.2, 0, 14, 1.0 / 70, 0, 0.0, "ExplosionFx3", "smokeshoot2", "enemy7clip", 1, 8, 0.025, "smoke0", 0, 1.0 / 30, "Мина 1a"},
    /*  8 */ {"enemy5", 26, 50, 7, 8.0, 1.5, 930, 20, 1.0 / 70, 0, 0.0, "ExplosionFx5", "smokeshoot2", "enemy8clip", 1, 8, 0.05, "smoke0", 0, 1.0 / 30, "Наблюдатель"},
    /*  9 */ {"s_enemy4", 16, 16, 1, 1.5, 0.1, 400, 14, 1.0 / 65, 0, 0.0, "ExplosionFx3", "smokeshoot2", "enemy9clip", 0, 11, 1.0 / 30, "smoke1", 7, 1.0 / 30, "Зиппер"},
    /* 10 */ {"enemy6", 18, 21, 4, 7.0, 0.28, 700, 10, 1.0 / 60, 0, 0.0, "ExplosionFx4", "smokeshoot1", "enemy10clip", 1, 11, 0.05, "smoke0", 0, 0.0, "Чужой-X м2"},
    /* 11 */ {"enemy7", 13, 31, 9, 5.5, 2.0, 15, 18, 1.0 / 70, 0, 0.0, "ExplosionFx2", "smokeshoot3", "enemy11clip", 0, 0, 0.05, "smoke0", 0, 0.0, "Захватчик-2"},
    /* 12 */ {"s_enemy5", 20, 16, 1, 1.5, 0.3, 700, 14, 1.0 / 60, 0, 0.0, "ExplosionFx2", "smokeshoot3", "enemy12clip", 1, 8, 0.05, "smoke0", 0, 0.0, "Сферон"},
    /* 13 */ {"enemy8", 29, 35, 3, 9.0, 6.0, 800, 20, 0.02, 0, 0.0, "ExplosionFx5", "smokeshoot2", "enemy8clip", 1, 8, 0.05, "smoke0", 0, 0.0, "Череп"},
    /* 14 */ {"enemy9", 35, 40, 10, 13.0, 1.4, 520, 10, 1.0 / 35, 0, 0.0, "ExplosionFx2", "smokeshoot3", "enemy14clip", 1, 8, 0.05, "smoke0", 0, 0.0, "Наблюдатель B7"},
    /* 15 */ {"s_enemy6", 5, 12, 1, 1.5, 0.1, 980, 10, 1.0 / 60, 0, 0.0, "ExplosionFx5", "smokeshoot3", "enemy15clip", 1, 10, 0.05, "smoke0", 0, 0.0, "Крыса-1"},
    /* 16 */ {"s_enemy7", 10, 20, 1, 1.7, 0.15, 800, 10, 1.0 / 60, 0, 0.0, "ExplosionFx4", "smokeshoot3", "enemy16clip", 1, 10, 0.05, "smoke0", 0, 0.0, "Крыса-2"},
    /* 17 */ {"enemy10", 17, 25, 11, 12.0, 0.2, 20, 20, 1.0 / 55, 0, 0.0, "ExplosionFx1", "smokeshoot3", "enemy17clip", 1, 10, 0.05, "smoke0", 0, 0.0, "Ястреб"},
    /* 18 */ {"enemy11", 35, 41, 4, 7.2, 0.9, 8, 20, 1.0 / 65, 0, 0.0, "ExplosionFx2", "smokeshoot3", "enemy14clip", 1, 8, 0.05, "smoke0", 0, 0.0, "Бомбардир"},
    /* 19 */ {"enemy12", 40, 55, 12, 14.0, 2.5, 250, 22, 0.025, 0, 0.0, "ExplosionFx2", "smokeshoot3", "enemy19clip", 1, 11, 1.0 / 22, "smoke0", 0, 0.0, "Мозг"},
}}};

const TRangeArray<TBossKind, 1, BossKindCount> BossKindTable = {{{
    {400, 0, 1.0 / 300, 0, 0.0, "ExplosionFx2", "smokeshoot1", "bomb2", 1, 1, 0.05, "smoke0", 0, 0.0, "boss1",
     99999, 10.0, 5, 0.05, 10},
    {800, 0, 0.0, 0, 0.0, "ExplosionFx2", "smokeshoot1", "bomb2", 1, 1, 0.05, "smoke0", 0, 0.0, "boss2", 99999,
     10.0, 5, 0.05, 35},
    {1200, 10, 0.02, 0, 0.0, "ExplosionFx5", "smokeshoot1", "enemy8clip", 0, 8, 1.0 / 30, "smoke0", 0, 0.0,
     "boss3", 99999, 10.0, 5, 0.4, 10},
}}};

TPlayer Player;

namespace {

// One line of a data text, split into blank-separated words, with its line number.
struct TTextLine {
  // Counts every line of the text, including blank and comment-only ones, so error messages point
  // at the real line.
  int Number;
  std::vector<std::string> Words;
};

// Splits on '\n'. A '#' drops the rest of its line, and words are read with stream extraction, so
// a trailing '\r' is treated as a blank. Lines left with no words are dropped but still counted:
// "a b # c\n\nd" gives {1, [a, b]} and {3, [d]}. A final newline adds no extra line because the
// loop stops once start reaches the end.
std::vector<TTextLine> SplitText(std::string_view Text) {
  std::vector<TTextLine> out;
  int number = 0;
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t nl = Text.find('\n', start);
    if (nl == std::string_view::npos) nl = Text.size();
    ++number;
    std::string line(Text.substr(start, nl - start));
    start = nl + 1;
    std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    TTextLine l{number, {}};
    for (std::string w; words >> w;) l.Words.push_back(w);
    if (!l.Words.empty()) out.push_back(std::move(l));
  }
  return out;
}

// Marked noreturn so callers can branch to it without a following return; the message reads "file
// line N: what".
[[noreturn]] void Malformed(const char* File, int Line, const std::string& What) {
  throw platform::Exception(platform::Format("%s line %d: %s", File, Line, What));
}

// Parses with TryStrToInt and checks the inclusive range Lo..Hi; any failure throws. For example,
// "0" with Lo 1 and Hi 5 gives "'0' is not a number from 1 to 5".
std::int32_t Number(const char* File, const TTextLine& Line, const std::string& Word, std::int32_t Lo,
                    std::int32_t Hi) {
  std::int32_t v;
  if (!platform::TryStrToInt(Word, v) || v < Lo || v > Hi)
    Malformed(File, Line.Number, platform::Format("'%s' is not a number from %d to %d", Word, Lo, Hi));
  return v;
}

// Expects one line holding exactly Name, then Grid::Count rows of exactly the row type's Count
// words. "." stores 0; any other word must be an enemy kind from 1 to EnemyKindCount. On success
// At is left on the first line after the grid.
template <class Grid>
void ReadGrid(const std::vector<TTextLine>& Lines, std::size_t& At, const char* Name, Grid& G) {
  constexpr int rows = Grid::Count;
  // G[1] yields a reference, so the reference is stripped before its Count is read.
  constexpr int columns = std::remove_reference_t<decltype(G[1])>::Count;
  const char* file = "levels.txt";
  // Used as the line number when the text runs out before the grid is complete.
  int last = Lines.empty() ? 0 : Lines.back().Number;
  if (At >= Lines.size() || Lines[At].Words.size() != 1 || Lines[At].Words[0] != Name)
    Malformed(file, At < Lines.size() ? Lines[At].Number : last, platform::Format("'%s' expected", Name));
  ++At;
  for (int r = 1; r <= rows; ++r, ++At) {
    if (At >= Lines.size()) Malformed(file, last, platform::Format("%s grid ends early", Name));
    const TTextLine& line = Lines[At];
    if (static_cast<int>(line.Words.size()) != columns)
      Malformed(file, line.Number, platform::Format("%s row %d needs %d cells", Name, r, columns));
    for (int c = 1; c <= columns; ++c) {
      const std::string& w = line.Words[static_cast<std::size_t>(c - 1)];
      G[r][c] = w == "." ? 0 : Number(file, line, w, 1, EnemyKindCount);
    }
  }
}

}  // namespace

// The text is a series of blocks: a "mission M level L" header, then a "coarse" grid, then a
// "fine" grid. Words after the fourth on a header are not checked. Blocks may come in any order,
// but each mission and level pair must appear exactly once: a repeat throws at its header, and a
// pair that is never given throws after the whole text is read.
void ParseLevels(std::string_view Text, TMissionTable& Table) {
  std::vector<TTextLine> lines = SplitText(Text);
  // Value-initialized, so every pair starts unseen.
  TRangeArray<TRangeArray<bool, 1, LevelCount>, 1, MissionCount> seen{};
  std::size_t at = 0;
  while (at < lines.size()) {
    const TTextLine& head = lines[at];
    if (head.Words.size() < 4 || head.Words[0] != "mission" || head.Words[2] != "level")
      Malformed("levels.txt", head.Number, "'mission M level L' expected");
    int m = Number("levels.txt", head, head.Words[1], 1, MissionCount);
    int l = Number("levels.txt", head, head.Words[3], 1, LevelCount);
    if (seen[m][l]) Malformed("levels.txt", head.Number, "level given twice");
    seen[m][l] = true;
    // The cursor moves past the header before ReadGrid, which requires the grid's name line next.
    ++at;
    ReadGrid(lines, at, "coarse", Table[m].Levels[l].CoarseGrid);
    ReadGrid(lines, at, "fine", Table[m].Levels[l].FineGrid);
  }
  for (int m = 1; m <= MissionCount; ++m)
    for (int l = 1; l <= LevelCount; ++l)
      if (!seen[m][l])
        throw platform::Exception(platform::Format("levels.txt: mission %d level %d is missing", m, l));
}

// Each block is a "path N" header followed by WayPathPoints lines of the form "p X Y". The indices
// p must run 0, 1, 2 and so on in order, and X and Y must lie within ±100000. As with levels,
// duplicates throw at once and any path left out throws at the end.
void ParseWayPaths(std::string_view Text, TRangeArray<TWayPath, 1, WayPathCount>& Paths) {
  const char* file = "waypaths.txt";
  std::vector<TTextLine> lines = SplitText(Text);
  TRangeArray<bool, 1, WayPathCount> seen{};
  std::size_t at = 0;
  while (at < lines.size()) {
    // The post-increment consumes the header, so the point loop starts on the line after it.
    const TTextLine& head = lines[at++];
    if (head.Words.size() != 2 || head.Words[0] != "path") Malformed(file, head.Number, "'path N' expected");
    int n = Number(file, head, head.Words[1], 1, WayPathCount);
    if (seen[n]) Malformed(file, head.Number, "path given twice");
    seen[n] = true;
    for (int p = 0; p < WayPathPoints; ++p, ++at) {
      // lines is known to be non-empty here because a header was read from it.
      if (at >= lines.size()) Malformed(file, lines.back().Number, "path ends early");
      const TTextLine& line = lines[at];
      // The size test short-circuits before any word is indexed. An index outside
      // 0..WayPathPoints-1 throws through Number, while an in-range but wrong index gives the "'p
      // X Y' expected" message.
      if (line.Words.size() != 3 || Number(file, line, line.Words[0], 0, WayPathPoints - 1) != p)
        Malformed(file, line.Number, platform::Format("'%d X Y' expected", p));
      Paths[n].X[p] = Number(file, line, line.Words[1], -100000, 100000);
      Paths[n].Y[p] = Number(file, line, line.Words[2], -100000, 100000);
    }
  }
  for (int n = 1; n <= WayPathCount; ++n)
    if (!seen[n]) throw platform::Exception(platform::Format("waypaths.txt: path %d is missing", n));
}

namespace {

// Names and boss settings come from the list below; the grids are then filled in by ParseLevels
// from the level text.
TMissionTable BuildMissionTable() {
  struct TMissionText {
    const char* Title;
    const char* CodeName;
    const char* Layers[4];    // slots 2..5 of levels 1..9
    const char* Layers10[4];  // slots 6..9 of level 10
    std::int32_t BossKind, BossParameter;
  };
  // Zero-based, while the table is one-based, hence missions[m - 1] below.
  static const TMissionText missions[MissionCount] = {
      {"Mission1: invasion", "demo", {"back2", "stars2", "stars1", "stars3"}, {"back2", "stars3", "layer2", "layer1"}, 1, 4},
      {"Миссия2", "mission2", {"back1", "stars2", "stars1", "stars3"}, {"back1", "stars3", "layer2", "layer1"}, 0, 0},
      {"Миссия3", "mission3", {"back3", "stars2", "stars1", "stars3"}, {"back3", "stars3", "layer2", "layer1"}, 2, 6},
      {"Миссия4", "mission4", {"back4", "stars2", "stars1", "stars3"}, {"back4", "stars3", "layer2", "layer1"}, 0, 0},
      {"Миссия5", "mission5", {"back5", "stars2", "stars1", "stars3"}, {"back5", "stars3", "layer2", "layer1"}, 3, 6},
      {"Миссия6", "mission6", {"back2", "stars2", "layer3", "layer2"}, {"back2", "stars2", "layer3", "layer2"}, 0, 0},
      {"Миссия7", "mission7", {"back4", "stars2", "layer4", "layer1"}, {"back4", "stars2", "layer4", "layer1"}, 0, 0},
      {"Миссия8", "mission8", {"back1", "stars1", "layer1", "layer2"}, {"back1", "stars1", "layer1", "layer2"}, 0, 0},
      {"Миссия9", "mission9", {"back3", "stars3", "layer4", "layer3"}, {"back3", "stars3", "layer4", "layer3"}, 0, 0},
      {"Миссия10", "mission10", {"back5", "stars2", "layer4", "layer2"}, {"back5", "stars2", "layer4", "layer2"}, 3, 6},
  };
  // Value-initialized, so layer slots that are not written below, and the boss fields of every
  // level but the last, keep their zero or empty values.
  TMissionTable table{};
  for (int m = 1; m <= MissionCount; ++m) {
    const TMissionText& t = missions[m - 1];
    MissionRecord& mission = table[m];
    mission.Title = t.Title;
    mission.CodeName = t.CodeName;
    for (int l = 1; l <= LevelCount; ++l) {
      LevelRecord& level = mission.Levels[l];
      for (int i = 0; i < 4; ++i) {
        // Each level before the last gets slots 2 to 5; the last level gets slots 6 to 9. For
        // example, l = 3 and i = 0 sets LayerNames[2] = Layers[0], and l = LevelCount and i = 3
        // sets LayerNames[9] = Layers10[3].
        if (l < LevelCount) level.LayerNames[2 + i] = t.Layers[i];
        else level.LayerNames[6 + i] = t.Layers10[i];
      }
    }
    // Only the last level of each mission carries a boss kind and parameter.
    mission.Levels[LevelCount].BossKind = t.BossKind;
    mission.Levels[LevelCount].BossParameter = t.BossParameter;
  }
  // Parsed after the names are set; ParseLevels writes only the grids, so both parts end up in the
  // returned table.
  ParseLevels(LevelsText(), table);
  return table;
}

TRangeArray<TWayPath, 1, WayPathCount> BuildWayPaths() {
  TRangeArray<TWayPath, 1, WayPathCount> paths{};
  ParseWayPaths(WayPathsText(), paths);
  return paths;
}

}  // namespace

// The unit's start-up: made before main() from the compiled-in text.
const TMissionTable MissionTable = BuildMissionTable();

// Returns nullptr when the mission or the level is outside its one-based range. Otherwise it
// returns a pointer into the constant table, which has static storage and so stays valid for the
// whole run.
const LevelRecord* FindLevel(std::int32_t Mission, std::int32_t Level) {
  if (!TMissionTable::InRange(Mission) || !TRangeArray<LevelRecord, 1, LevelCount>::InRange(Level)) return nullptr;
  return &MissionTable[Mission].Levels[Level];
}
// Initialized after MissionTable, following declaration order within this file; it depends only on
// the compiled-in way-path text.
const TRangeArray<TWayPath, 1, WayPathCount> WayPath = BuildWayPaths();

}  // namespace game
