// The encyclopedia's texts of the enemy kinds and the pilot portrait's reaction table.
#pragma once

#include <cstdint>
#include <string>

#include "game/MissionData.h"
#include "game/RangeArray.h"

namespace game {

constexpr int EnemyInfoLines = 8;
constexpr int EnemyInfoLineLength = 40;  // characters; a longer text is cut

struct TEnemyInfo {
  std::string BookName;
  TRangeArray<std::string, 1, EnemyInfoLines> Lines{};  // empty lines stay empty
};

extern const TRangeArray<TEnemyInfo, 1, EnemyKindCount> EnemyInfoTable;

// One reaction of the pilot portrait: the speaking face's frame speed and how many 200 ms
// ticks it is held (the frame count). Unused slots hold 0.
struct TFaceAnim {
  double FrameSpeed = 0.0;
  std::int32_t FrameCount = 0;
};

constexpr int FaceAnimGroups = 8;
constexpr int FaceAnimVariants = 5;
using TFaceAnimTable = TRangeArray<TRangeArray<TFaceAnim, 1, FaceAnimVariants>, 1, FaceAnimGroups>;
extern const TFaceAnimTable FaceAnimTable;

// The first Count characters of a UTF-8 text.
std::string CutToCharacters(const std::string& Utf8, int Count);

}  // namespace game
