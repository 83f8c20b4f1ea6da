/*
 * Checks the game's fixed data tables against expected values. It covers enemy counts and kinds
 * per level, a few grid rows verbatim, titles, layer slots and bosses, the waypoint paths, parser
 * error texts, frame speeds, encyclopedia lines, face animations, player defaults and range
 * checks. The tables are indexed from 1 through TRangeArray, while the expectation arrays here
 * start at 0, hence the m - 1 and l - 1 when looking them up. Row renders a grid row in the data
 * file's own notation so whole rows can be compared against literal strings.
 */
#include "game/MissionData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "game/EncyclopediaData.h"
#include "platform/core/SysUtils.h"

namespace game {
namespace {

// Enemies per level, coarse + fine; -1: the boss level (both grids empty).
const int kCounts[10][10][2] = {
    {{0, 26}, {6, 12}, {6, 14}, {11, 12}, {8, 20}, {10, 12}, {10, 10}, {10, 16}, {11, 0}, {-1, -1}},
    {{0, 20}, {6, 16}, {8, 6}, {9, 16}, {8, 14}, {9, 14}, {12, 0}, {9, 13}, {11, 6}, {8, 12}},
    {{0, 24}, {10, 8}, {11, 8}, {9, 13}, {12, 0}, {9, 8}, {4, 19}, {12, 0}, {16, 0}, {-1, -1}},
    {{0, 28}, {8, 12}, {7, 18}, {8, 10}, {6, 15}, {8, 18}, {16, 0}, {14, 22}, {8, 24}, {11, 18}},
    {{0, 32}, {10, 18}, {10, 18}, {9, 24}, {8, 20}, {13, 16}, {8, 30}, {10, 21}, {10, 20}, {-1, -1}},
    {{0, 26}, {3, 15}, {5, 16}, {9, 12}, {5, 16}, {8, 18}, {11, 0}, {6, 16}, {9, 19}, {6, 22}},
    {{0, 18}, {0, 33}, {6, 14}, {5, 24}, {8, 12}, {8, 13}, {10, 16}, {14, 12}, {11, 16}, {10, 0}},
    {{0, 19}, {5, 16}, {6, 12}, {4, 8}, {10, 12}, {6, 10}, {9, 12}, {7, 15}, {7, 25}, {5, 0}},
    {{0, 20}, {8, 10}, {9, 11}, {7, 10}, {8, 12}, {9, 15}, {7, 18}, {8, 12}, {8, 12}, {9, 0}},
    {{0, 27}, {13, 0}, {13, 0}, {9, 0}, {16, 0}, {10, 0}, {11, 0}, {12, 0}, {6, 0}, {-1, -1}},
};

// The kinds each mission uses, in its coarse and in its fine grids.
const std::set<int> kCoarseKinds[10] = {
    {1, 2, 3, 6, 8},  {1, 3, 6, 8, 10, 11},       {1, 2, 3, 6, 8, 10, 11, 13, 14}, {1, 2, 3, 6, 8, 10, 11, 13, 14},
    {1, 2, 3, 6, 8, 10, 11, 13, 14}, {2, 3, 8, 11, 17}, {1, 6, 10, 14, 17, 18}, {6, 11, 13, 14, 17, 18, 19},
    {2, 3, 6, 10, 14, 17, 18, 19},   {1, 2, 3, 6, 8, 10, 11, 13, 14, 17, 18, 19}};
// Each set must equal exactly the union of kinds over all ten levels of that mission, not merely
// contain it.
const std::set<int> kFineKinds[10] = {{4, 5, 7},        {4, 5, 7, 9},   {4, 5, 7, 9, 12}, {4, 5, 7, 9, 12},
                                      {4, 5, 7, 9, 12}, {5, 15, 16},    {4, 15, 16},      {5, 9, 15, 16},
                                      {15, 16},         {4, 5, 9, 12, 15, 16}};
// The union of every kFineKinds entry; a kind here may appear only in fine grids, any other kind
// only in coarse grids.
const std::set<int> kSmallKinds = {4, 5, 7, 9, 12, 15, 16};

// A grid row as the data file writes it: kinds, "." for empty, one blank between cells.
template <class TRow>
std::string Row(const TRow& R) {
  // Blanks go only between cells, because one is added before every cell except the first, and 0
  // becomes ".", so {0, 4, 4} renders as ". 4 4".
  std::string s;
  for (int v : R) {
    if (!s.empty()) s += ' ';
    if (v) s += std::to_string(v);
    else s += '.';
  }
  return s;
}

// A nonzero cell is one enemy of that kind; counts are summed over every row of each grid.
TEST(MissionTable, EveryLevelHasItsCountsAndOnlyItsMissionsKinds) {
  for (int m = 1; m <= MissionCount; ++m) {
    std::set<int> coarseUsed, fineUsed;
    for (int l = 1; l <= LevelCount; ++l) {
      const LevelRecord& level = MissionTable[m].Levels[l];
      int coarse = 0, fine = 0;
      for (const auto& row : level.CoarseGrid)
        for (int k : row)
          if (k) {
            ++coarse;
            coarseUsed.insert(k);
            // The coarse grid must never hold a small kind, and the fine grid must hold nothing
            // else.
            EXPECT_FALSE(kSmallKinds.count(k)) << m << "/" << l << " kind " << k;
          }
      for (const auto& row : level.FineGrid)
        for (int k : row)
          if (k) {
            ++fine;
            fineUsed.insert(k);
            EXPECT_TRUE(kSmallKinds.count(k)) << m << "/" << l << " kind " << k;
          }
      // A first count of -1 marks a boss level, where both grids must be empty and BossKind
      // nonzero; every other level must have BossKind 0. For example, mission 1 level 10 gives
      // {-1, -1}.
      const int* want = kCounts[m - 1][l - 1];
      bool boss = want[0] < 0;
      EXPECT_EQ(coarse, boss ? 0 : want[0]) << "mission " << m << " level " << l;
      EXPECT_EQ(fine, boss ? 0 : want[1]) << "mission " << m << " level " << l;
      EXPECT_EQ(level.BossKind != 0, boss) << m << "/" << l;
    }
    // Checked once per mission, after all ten levels have added their kinds.
    EXPECT_EQ(coarseUsed, kCoarseKinds[m - 1]) << "mission " << m;
    EXPECT_EQ(fineUsed, kFineKinds[m - 1]) << "mission " << m;
  }
}

TEST(MissionTable, GivenRowsStandAsWritten) {
  const LevelRecord& m1l1 = MissionTable[1].Levels[1];
  // Grid rows are indexed from 1, with twelve cells in a fine row and eight in a coarse row.
  EXPECT_EQ(Row(m1l1.FineGrid[1]), ". . . . . . . . . . . .");
  EXPECT_EQ(Row(m1l1.FineGrid[2]), ". . 4 4 4 4 4 4 4 4 . .");
  EXPECT_EQ(Row(m1l1.FineGrid[3]), ". . 4 4 4 4 4 4 4 4 . .");
  EXPECT_EQ(Row(m1l1.FineGrid[4]), ". . . 4 4 4 4 4 4 . . .");
  EXPECT_EQ(Row(m1l1.FineGrid[5]), ". . . . 4 4 4 4 . . . .");
  const LevelRecord& m1l4 = MissionTable[1].Levels[4];
  EXPECT_EQ(Row(m1l4.CoarseGrid[1]), "1 1 1 1 1 1 . .");
  EXPECT_EQ(Row(m1l4.CoarseGrid[2]), "2 2 2 2 2 . . .");
  EXPECT_EQ(Row(m1l4.FineGrid[6]), "4 4 4 4 4 4 . . . . . .");
  EXPECT_EQ(Row(m1l4.FineGrid[7]), ". . . . . 4 4 4 4 4 4 .");
  const LevelRecord& m10l2 = MissionTable[10].Levels[2];
  EXPECT_EQ(Row(m10l2.CoarseGrid[1]), "1 1 1 1 1 1 1 1");
  EXPECT_EQ(Row(m10l2.CoarseGrid[2]), "10 10 10 10 10 . . .");
}

TEST(MissionTable, TitlesLayersAndBosses) {
  EXPECT_EQ(MissionTable[1].Title, "Mission1: invasion");
  EXPECT_EQ(MissionTable[1].CodeName, "demo");
  for (int m = 2; m <= MissionCount; ++m) {
    EXPECT_EQ(MissionTable[m].Title, "Миссия" + std::to_string(m));
    EXPECT_EQ(MissionTable[m].CodeName, "mission" + std::to_string(m));
  }
  // Levels 1..9 fill slots 2..5, level 10 slots 6..9.
  for (int m = 1; m <= MissionCount; ++m)
    for (int l = 1; l <= LevelCount; ++l)
      for (int s = 1; s <= 10; ++s) {
        // Slots 1 and 10 are never filled. Levels 1 to 9 use slots 2 to 5 and level 10 uses 6 to
        // 9, so level 10's slot 4 must be empty.
        bool filled = l < 10 ? (s >= 2 && s <= 5) : (s >= 6 && s <= 9);
        EXPECT_EQ(!MissionTable[m].Levels[l].LayerNames[s].empty(), filled) << m << "/" << l << " slot " << s;
      }
  EXPECT_EQ(MissionTable[7].Levels[3].LayerNames[4], "layer4");
  EXPECT_EQ(MissionTable[3].Levels[10].LayerNames[6], "back3");
  EXPECT_EQ(MissionTable[3].Levels[10].LayerNames[8], "layer2");
  EXPECT_EQ(MissionTable[9].Levels[10].LayerNames[9], "layer3");
  struct {
    int Mission, Kind, Parts;
  } bosses[] = {{1, 1, 4}, {3, 2, 6}, {5, 3, 6}, {10, 3, 6}};
  for (auto b : bosses) {
    EXPECT_EQ(MissionTable[b.Mission].Levels[10].BossKind, b.Kind);
    EXPECT_EQ(MissionTable[b.Mission].Levels[10].BossParameter, b.Parts);
  }
}

TEST(WayPath, PassesItsPointsInsideItsBoundsWithEvenSteps) {
  // Expected coordinates at the six indexes listed in at, one row per path.
  const int given[8][6][2] = {
      {{100, 25}, {100, 25}, {614, 24}, {336, 137}, {552, 228}, {241, 76}},
      {{398, 3}, {398, 3}, {170, 288}, {540, 297}, {704, 114}, {437, 0}},
      {{100, 21}, {100, 21}, {730, 71}, {100, 186}, {661, 309}, {291, 43}},
      {{105, 0}, {105, 0}, {485, 109}, {628, 57}, {272, 232}, {173, 73}},
      {{730, 35}, {730, 35}, {328, 246}, {336, 44}, {198, 28}, {654, 98}},
      {{130, 43}, {138, 44}, {311, 48}, {175, 149}, {232, 292}, {160, 90}},
      {{100, 14}, {100, 14}, {644, 28}, {442, 214}, {576, 221}, {132, 80}},
      {{100, 11}, {100, 12}, {203, 45}, {286, 108}, {271, 52}, {100, 20}},
  };
  // Points 0 and 1 are both checked, because in some paths they are equal and in others they
  // differ slightly.
  const int at[6] = {0, 1, 99, 199, 299, 399};
  for (int n = 1; n <= WayPathCount; ++n) {
    const TWayPath& p = WayPath[n];
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(p.X[at[i]], given[n - 1][i][0]) << "path " << n << " point " << at[i];
      EXPECT_EQ(p.Y[at[i]], given[n - 1][i][1]) << "path " << n << " point " << at[i];
    }
    // Path 8 stays in a narrower strip, with X from 100 to 391; the others reach 730.
    int maxX = n == 8 ? 391 : 730;
    double total = 0, longest = 0;
    for (int i = 0; i < WayPathPoints; ++i) {
      EXPECT_TRUE(p.X[i] >= 100 && p.X[i] <= maxX && p.Y[i] >= 0 && p.Y[i] <= 337) << n << ":" << i;
      // The step from point 0 to point 1 is left out, so the 400 points give 398 steps, from point
      // 1 through 399, which is why the total is divided by 398.
      if (i >= 2) {
        double step = std::hypot(p.X[i] - p.X[i - 1], p.Y[i] - p.Y[i - 1]);
        total += step;
        longest = std::max(longest, step);
      }
    }
    double average = total / 398;
    EXPECT_GE(average, 4.0) << "path " << n;
    EXPECT_LE(average, 18.0) << "path " << n;
    EXPECT_LE(longest, 57.0) << "path " << n;
    // The gap from the last point back to point 1 must be neither tiny nor huge.
    double jump = std::hypot(p.X[1] - p.X[399], p.Y[1] - p.Y[399]);
    EXPECT_GE(jump, 8.0) << "path " << n;
    EXPECT_LE(jump, 193.0) << "path " << n;  // path 3's given points lie 192.3 apart
  }
}

TEST(DataText, MalformedTextNamesTheLine) {
  // Returns the parser's exception message, or "no error" when the text parses.
  auto levelsError = [](const std::string& Text) {
    TMissionTable t{};
    try {
      ParseLevels(Text, t);
    } catch (const platform::Exception& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  std::string coarse = "coarse\n";
  for (int r = 0; r < 5; ++r) coarse += ". . . . . . . .\n";
  std::string fine = "fine\n";
  for (int r = 0; r < 8; ++r) fine += ". . . . . . . . . . . .\n";
  struct {
    std::string Text;
    const char* Error;
  } cases[] = {
      {"level 1\n", "levels.txt line 1: 'mission M level L' expected"},
      {"mission 11 level 1\n", "levels.txt line 1: '11' is not a number from 1 to 10"},
      {"# c\nmission 1 level 1\n" + coarse + "fine\n. . 20 . . . . . . . . .\n",
       "levels.txt line 10: '20' is not a number from 1 to 19"},
      {"mission 1 level 1\n" + coarse + "fine\n. .\n", "levels.txt line 9: fine row 1 needs 12 cells"},
      {"mission 1 level 1\n" + coarse, "levels.txt line 7: 'fine' expected"},
      {"mission 1 level 1\n" + coarse + fine + "mission 1 level 1\n" + coarse + fine,
       "levels.txt line 17: level given twice"},
      {"mission 1 level 1\n" + coarse + fine, "levels.txt: mission 1 level 2 is missing"},
  };
  // Kinds run from 1 to 19 and missions from 1 to 10. The last case shows that a level left out of
  // the text is reported without a line number.
  for (const auto& c : cases) EXPECT_EQ(levelsError(c.Text), c.Error);

  // A point line with three numbers and a path number beyond WayPathCount must both throw.
  TRangeArray<TWayPath, 1, WayPathCount> paths{};
  EXPECT_THROW(ParseWayPaths("path 1\n0 1 2\n2 3 4\n", paths), platform::Exception);
  EXPECT_THROW(ParseWayPaths("path 9\n", paths), platform::Exception);
}

TEST(EnemyKindTable, FrameSpeedsAreTheStatedFractions) {
  // Shown rounded to six decimals; held as the exact fractions.
  struct {
    int Kind;
    double Shown;
  } cases[] = {{1, 0.016667}, {2, 0.014286}, {3, 0.015385}, {13, 0.02}, {14, 0.028571}, {17, 0.018182}, {19, 0.025}};
  for (auto c : cases) {
    double v = EnemyKindTable[c.Kind].FrameSpeed;
    EXPECT_NEAR(v, c.Shown, 5e-7) << c.Kind;
    // Rounding 1/v recovers the whole denominator, so this holds only if v is exactly that
    // fraction.
    EXPECT_DOUBLE_EQ(1.0 / std::round(1.0 / v), v) << c.Kind;
  }
  EXPECT_DOUBLE_EQ(EnemyKindTable[19].ShotFrameSpeed, 1.0 / 22);
  EXPECT_DOUBLE_EQ(BossKindTable[1].FrameSpeed, 1.0 / 300);
  // No enemy kind has any fire frames.
  for (const TEnemyKind& k : EnemyKindTable) {
    EXPECT_EQ(k.FireFrameCount, 0);
    EXPECT_EQ(k.FireFrameSpeed, 0.0);
  }
}

TEST(EnemyInfoTable, TextsStandAsWritten) {
  for (int k = 1; k <= EnemyKindCount; ++k) {
    EXPECT_EQ(EnemyInfoTable[k].BookName, EnemyKindTable[k].BookName) << k;
    // A line cut to 40 characters is unchanged only if it is already at most 40 characters long.
    for (const std::string& line : EnemyInfoTable[k].Lines) EXPECT_EQ(line, CutToCharacters(line, 40));
  }
  EXPECT_EQ(EnemyInfoTable[8].Lines[4], std::string(15, ' ') + "поражения оружием.");
  EXPECT_EQ(EnemyInfoTable[19].Lines[6], " телохранителями \"главного мозга\".");
  EXPECT_EQ(EnemyInfoTable[1].Lines[2], "");
  EXPECT_EQ(EnemyInfoTable[11].Lines[5], " ");
  EXPECT_EQ(EnemyInfoTable[4].Lines[1], "Рядовой космолет \"чужих\".");
  // Cut at 40 characters, not bytes.
  std::string long41 = std::string(20, 'x') + "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";
  EXPECT_EQ(CutToCharacters(long41, 40), std::string(20, 'x') + "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ");
}

TEST(FaceAnimTable, GroupsAndEmptySlots) {
  // The first index selects the group and the second the slot within it.
  EXPECT_EQ(FaceAnimTable[1][5].FrameCount, 21);
  EXPECT_DOUBLE_EQ(FaceAnimTable[1][5].FrameSpeed, 1.0 / 22);
  EXPECT_EQ(FaceAnimTable[8][3].FrameCount, 8);
  EXPECT_DOUBLE_EQ(FaceAnimTable[8][3].FrameSpeed, 1.0 / 31);
  // Group 4 has empty slots 2 to 5, with zero frames and zero speed.
  for (int v = 2; v <= 5; ++v) {
    EXPECT_EQ(FaceAnimTable[4][v].FrameCount, 0);
    EXPECT_EQ(FaceAnimTable[4][v].FrameSpeed, 0.0);
  }
}

TEST(TPlayer, StartsWithTwoMissionsOpenAtNormalDifficulty) {
  // A fresh player has Status 2, Difficulty 1 and zero for every best time.
  TPlayer p;
  EXPECT_EQ(p.Name, "Player1");
  EXPECT_EQ(p.Status, 2);
  EXPECT_EQ(p.Difficulty, 1);
  EXPECT_EQ(p.ReloadLimit, 45);
  EXPECT_EQ(p.SecondaryReloadLimit, 50);
  EXPECT_EQ(p.Ammunition, 4);
  EXPECT_DOUBLE_EQ(p.RocketSpeed, 0.5);
  for (std::int64_t t : p.BestTimes) EXPECT_EQ(t, 0);
}

TEST(TRangeArray, RejectsIndexesOutsideItsRange) {
  // MissionTable accepts only 1 to 10, and a path's points only 0 to 399; any other index throws
  // std::out_of_range.
  EXPECT_THROW((void)MissionTable[11], std::out_of_range);
  EXPECT_THROW((void)MissionTable[0], std::out_of_range);
  EXPECT_NO_THROW((void)WayPath[8].X[0]);
  EXPECT_THROW((void)WayPath[8].X[400], std::out_of_range);
}

}  // namespace
}  // namespace game
