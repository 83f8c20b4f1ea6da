// The painters: one function draws every cell of a family of pictures, chosen by name.
// A painter gets an empty cell of the manifest's size and the frame it draws; it must
// draw the same pixels for the same arguments every time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mkdata/Raster.h"

namespace mkdata {

struct Cell {
  std::string Name;     // as in the manifest
  std::string Base;     // the name without "_lighted"
  bool Lighted = false;  // the brighter twin of a button
  int Number = 0;        // the digits that end Base (0 when none)
  int Frame = 0;
  int Frames = 1;
  int W = 0, H = 0;
  std::uint64_t Seed = 0;  // from the name, the same for every frame
  // The frame's place in a looping animation, 0..1.
  float Phase() const { return static_cast<float>(Frame) / static_cast<float>(Frames); }
  // For animations that run once: 0 at the first frame, 1 at the last.
  float Progress() const { return Frames > 1 ? static_cast<float>(Frame) / static_cast<float>(Frames - 1) : 0.f; }
};

using Painter = std::function<void(Raster&, const Cell&)>;

struct PainterRule {
  PainterRule(std::string APattern, Painter APaint, float AThreshold = 0.5f, std::string AList = {})
      : Pattern(std::move(APattern)), Paint(std::move(APaint)), Threshold(AThreshold), List(std::move(AList)) {}
  std::string Pattern;  // an exact name, or a prefix ending in '#' that takes a number
  Painter Paint;
  float Threshold = 0.5f;  // coverage below which a pixel becomes the colour key
  std::string List;        // only for pictures of this image list (empty: any)
};

// The rules of each family of pictures.
void AddShipPainters(std::vector<PainterRule>& Rules);
void AddEffectPainters(std::vector<PainterRule>& Rules);
void AddScenePainters(std::vector<PainterRule>& Rules);
void AddInterfacePainters(std::vector<PainterRule>& Rules);

// The rule for a name in an image list (case-insensitive): a rule of that list first, then
// one for any list; nullptr when none draws it.
const PainterRule* FindPainter(std::string_view Name, std::string_view List);

// --- shared motifs -----------------------------------------------------------------------
// A model of the enemy kind (1..19) or the boss picture name drawn into R (used by the
// encyclopedia art too). Frame/Frames animate its lights.
void PaintEnemyModel(Raster& R, int Kind, float Phase, float Scale = 1.f, float OffsetX = 0, float OffsetY = 0);
// The player's ship seen from above, roll in radians, Variant 0 plain, 1 armour, 2 god mode.
void PaintPlayerShip(Raster& R, float Roll, int Variant, float Phase, float Scale = 1.f, float OffsetX = 0,
                     float OffsetY = 0);

// The ship's bank frames and its engine flames. The game places the two "playerthor1"
// sprites by the ship's bank frame r (1..10) with its fixed offsets (the game's
// EngineFlameOffsets, entries 1..20): the left flame at ship X - flame width div 2 -
// offset[r], the right one at ship X + ship width - offset[10 + r], and 7 px below the
// ship's top (ship height - flame height div 2 - 25). Each bank frame draws its engine pods
// under the flames' glow, which burns ThrusterGlowX across the flame.
constexpr int PlayerCellWidth = 52;  // "player1left" and the others
constexpr int ThrusterWidth = 12;    // "playerthor1"
constexpr float ThrusterGlowX = 10;
constexpr int ThrusterTop = 7;       // the flame sprite's top, down from the ship's
constexpr float PlayerNozzleY = 44;  // where the flame leaves a pod, down from the ship's top
// The x of a pod's axis in bank frame 0..9 of the ship's picture (frame 0 is level, as 1).
float PlayerPodX(int Frame, bool Right);
// One cell of "player1left"/"player1right" (BankRight) and their "_armor" and "_god" twins.
void PaintPlayerBankFrame(Raster& R, int Frame, int Variant, bool BankRight);
// A bonus capsule of kind 1..8.
void PaintBonus(Raster& R, int Kind, float Phase, float Scale = 1.f, float OffsetX = 0, float OffsetY = 0);
// The setup program's title picture: the game's title over space, a planet and the ship.
void PaintSetupTitle(Raster& R);
// A starry space backdrop with a nebula over the whole raster (tiles when Tile is set).
void PaintSpace(Raster& R, std::uint32_t Seed, C3 NebulaA, C3 NebulaB, float Density, bool Tile);

}  // namespace mkdata
