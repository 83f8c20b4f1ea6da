// The player's ship, the nineteen enemy kinds and the three bosses: shaded solids lit from
// the top left, with blinking lights and flickering engines for their animation frames.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "game/Main.h"
#include "tools/mkdata/Art.h"
#include "tools/mkdata/Shapes.h"

namespace mkdata {

namespace {

// These presets differ only in the numbers they pass to Material. Bevel is the one value callers
// override, usually to make thin parts shallower.
Material Steel(std::uint32_t C, float Bevel = 3) { return Material{Hex(C), Bevel, 1.3f, 0.55f, 30, 0, 0.07f}; }
Material Plate(std::uint32_t C, float Bevel = 2) { return Material{Hex(C), Bevel, 0.9f, 0.35f, 20, 0, 0.1f}; }
Material Bio(std::uint32_t C, float Bevel = 6) { return Material{Hex(C), Bevel, 1.8f, 0.75f, 14, 0, 0.22f}; }
Material Glass(std::uint32_t C) { return Material{Hex(C), 3, 2.2f, 1.1f, 50, 0, 0.02f}; }
Material Lamp(std::uint32_t C) { return Material{Hex(C), 2, 1.0f, 0.6f, 20, 0.85f, 0}; }

// A shape together with the material it is shaded with.
struct Part {
  Shape S;
  Material M;
};
// A blinking light drawn last by Draw, over the hull.
struct Lamp2 {
  V2 P;
  C3 Colour;
  float Radius;
  float Phase;   // blink offset 0..1
  float Duty;    // fraction of the cycle it is lit (1: always, pulsing)
};
// An engine whose flame points along y in direction Dir.
struct Engine {
  V2 P;
  float Size;
  C3 Colour;
  float Dir;  // +1 exhaust downwards (the player), -1 upwards (enemies)
};
// Draw paints the Engines first, then Parts, then Over, then Lamps. The hull therefore covers the
// root of each flame, and lamps sit on top of everything.
struct Model {
  std::vector<Part> Parts;
  std::vector<Lamp2> Lamps;
  std::vector<Engine> Engines;
  std::vector<Part> Over;  // drawn after the engines (canopies over glows)
};

// A piece right of the axis and its mirror image.
void Pair(std::vector<Part>& Parts, const std::vector<V2>& Right, float Cx, const Material& M) {
  // The second copy is the first reflected about the vertical line x=Cx.
  Parts.push_back({Shape::Polygon(Right), M});
  Parts.push_back({Shape::Mirrored(Right, Cx), M});
}

// Scales the model by K and shifts it by Dx, Dy. Roll banks it about its axis Cx, and Phase (0..1)
// animates the engine flicker and the lamp blinking.
void Draw(Raster& R, const Model& M, float Phase, float K, float Dx, float Dy, float Roll = 0, float Cx = 0,
          std::uint32_t Seed = 7) {
  // The model's axis in raster coordinates, about which the roll squeezes x.
  const float cx = Cx * K + Dx;
  for (const Engine& e : M.Engines) {
    // Flicker swings between 0.6 and 1.0, three times per phase cycle. Offsetting by x keeps
    // paired engines out of step.
    const float flick = 0.8f + 0.2f * std::sin(Phase * 2 * Pi * 3 + e.P.X);
    // An engine, like a lamp, stays where the banked hull puts it.
    const V2 p{cx + (e.P.X * K + Dx - cx) * std::cos(Roll), e.P.Y * K + Dy};
    const float s = e.Size * K;
    // The flame extends 2.2*s*flick in the Dir direction from the nozzle.
    GlowLine(R, p, V2{p.X, p.Y + e.Dir * s * 2.2f * flick}, s * 0.9f, e.Colour, 0.9f, 1.6f);
    Glow(R, p, s * 1.3f, Lighter(e.Colour, 0.5f), 0.9f, 2);
  }
  // The parts are handed Roll, the axis and Seed, so their shading banks with the same axis that
  // the engines and lamps use.
  for (const Part& p : M.Parts) Shade(R, p.S.Placed(K, Dx, Dy), p.M, Roll, cx, Seed);
  for (const Part& p : M.Over) Shade(R, p.S.Placed(K, Dx, Dy), p.M, Roll, cx, Seed);
  for (const Lamp2& l : M.Lamps) {
    float t = Phase + l.Phase;
    // Wraps t into [0,1) so the blink repeats once per phase.
    t -= std::floor(t);
    // A Duty of 1 or more pulses smoothly between 0.1 and 1.0. Otherwise the lamp is fully on
    // while t<Duty and dims to 0.15 for the rest of the cycle. For example, Duty 0.3 at t=0.5
    // gives 0.15.
    float on = l.Duty >= 1 ? 0.55f + 0.45f * std::sin(t * 2 * Pi) : (t < l.Duty ? 1.f : 0.15f);
    const V2 p{l.P.X * K + Dx, l.P.Y * K + Dy};
    // A lamp stays where the banked hull puts it.
    const V2 q{cx + (p.X - cx) * std::cos(Roll), p.Y};
    // The bright core never shrinks below 0.8 pixels, so small lamps stay visible at low K.
    FillCircle(R, q, std::max(0.8f, l.Radius * 0.55f * K), Lighter(l.Colour, 0.4f * on), 1);
    Glow(R, q, l.Radius * 2.4f * K, l.Colour, 0.9f * on, 2);
  }
}

// --- the player's ship --------------------------------------------------------------------
// Two engine pods at the wing tips, each under an engine flame sprite that the game places
// beside the ship by the bank frame (the pods' x are given unbanked: the roll draws them in).

constexpr float PlayerCx = 26;

// The right wing, from the hull out to a pod at TipX (the left one is its mirror image).
std::vector<V2> PlayerWing(float TipX) {
  // The wing root spans y 16..44 at the hull. The tip points depend on TipX, so moving a pod
  // stretches its wing.
  return {{26, 16}, {33, 24}, {TipX - 3, 31}, {TipX - 1, 35}, {TipX - 2, 39}, {33, 40}, {26, 44}};
}

// Builds a pod of body and nozzle at X. Variant 1 adds a bronze sleeve and Variant 2 switches the
// flame colour.
void PlayerPod(Model& M, float X, int Variant) {
  M.Parts.push_back({Shape::Cap({X, 24}, {X, 38}, 3.6f), Steel(0x55606E)});
  M.Parts.push_back({Shape::Cap({X, 38}, {X, 43}, 2.5f), Steel(0x3E4652, 2)});  // the nozzle
  if (Variant == 1) M.Parts.push_back({Shape::Cap({X, 26}, {X, 35}, 4.4f), Plate(0x9C6A34, 3)});
  M.Engines.push_back({{X, 45}, 2.6f, Hex(Variant == 2 ? 0xFFD060 : 0x58A8FF), 1});
  // The side of the axis picks the lamp colour. The phases 0 and 0.5 make the two pulse in
  // alternation.
  M.Lamps.push_back({{X, 22}, Hex(X < PlayerCx ? 0xFF3030 : 0x30FF60), 1.2f, X < PlayerCx ? 0.f : 0.5f, 1});
}

// Builds the player hull with pods at LeftPod and RightPod. Variant 1 adds armour plates and
// Variant 2 changes the palette.
Model PlayerModel(int Variant, float LeftPod, float RightPod) {
  const float cx = PlayerCx;
  Model m;
  const std::uint32_t hull = Variant == 2 ? 0xC9A94A : 0x8C9BB0;
  const std::uint32_t wing = Variant == 2 ? 0xB08A30 : 0x5E6E86;
  const std::uint32_t accent = Variant == 2 ? 0xFFF2B0 : 0xC8323A;
  // Reflects the left tip about the axis so every piece is built once for a right-hand tip. For
  // example, LeftPod=10 gives 42, and the mirror puts it back at 10.
  const float leftMirror = 2 * cx - LeftPod;  // the left tip as a right one, to mirror
  // A piece of each wing, given for the right one and a tip at TipX.
  auto onWings = [&](const std::function<std::vector<V2>(float TipX)>& Piece, const Material& M) {
    m.Parts.push_back({Shape::Polygon(Piece(RightPod)), M});
    m.Parts.push_back({Shape::Mirrored(Piece(leftMirror), cx), M});
  };
  onWings(PlayerWing, Steel(wing));
  onWings([](float Tip) { return std::vector<V2>{{34, 30}, {Tip - 5, 33}, {Tip - 5, 37}, {35, 37}}; },
          Plate(accent, 1.5f));
  PlayerPod(m, LeftPod, Variant);
  PlayerPod(m, RightPod, Variant);
  m.Parts.push_back({Shape::Sym({{26, 2}, {29, 8}, {31, 20}, {32, 34}, {30, 48}, {26, 53}}, cx), Steel(hull)});
  m.Parts.push_back({Shape::Sym({{26, 30}, {28, 36}, {27, 46}, {26, 48}}, cx), Plate(accent, 1.5f)});
  if (Variant == 1) {
    // Armour: bronze plates over the wings and the nose.
    onWings([](float Tip) { return std::vector<V2>{{30, 23}, {37, 27}, {Tip - 6, 32}, {Tip - 6, 36}, {34, 36}, {30, 34}}; },
            Plate(0xB07A3C, 2.5f));
    m.Parts.push_back({Shape::Sym({{26, 3}, {28.5f, 8}, {30, 16}, {26, 15}}, cx), Plate(0xC08A46, 2)});
  }
  // The canopy goes into Over so it is shaded after the engines.
  m.Over.push_back({Shape::Ell({cx, 20}, 3.6f, 7.5f), Glass(0x2A5FA8)});
  return m;
}

void PaintPlayer(Raster& R, float Roll, int Variant, float Phase, float K, float Dx, float Dy, float LeftPod,
                 float RightPod) {
  if (Variant == 2) {
    // Variant 2 gets three halos down the hull, painted before the model so the hull covers their
    // centres.
    for (int i = 0; i < 3; ++i) Glow(R, V2{26 * K + Dx, (18 + i * 12) * K + Dy}, 22 * K, Hex(0xFFD870), 0.35f, 2);
  }
  Draw(R, PlayerModel(Variant, LeftPod, RightPod), Phase, K, Dx, Dy, Roll, PlayerCx, 11);
}

}  // namespace

void PaintPlayerShip(Raster& R, float Roll, int Variant, float Phase, float K, float Dx, float Dy) {
  // Always uses the level pod positions of frame 1.
  PaintPlayer(R, Roll, Variant, Phase, K, Dx, Dy, PlayerPodX(1, false), PlayerPodX(1, true));
}

float PlayerPodX(int Frame, bool Right) {
  // Frame 0 stands level, as frame 1 does.
  const int r = std::clamp(Frame, 1, 10);
  const auto& offsets = game::TMainForm::EngineFlameOffsets;
  // The left pod reads entries 1..10 of the offset table and the right pod entries 11..20, both
  // measured from the cell edge on their side.
  return Right ? static_cast<float>(PlayerCellWidth - offsets[static_cast<std::size_t>(10 + r)]) + ThrusterGlowX
               : ThrusterGlowX - static_cast<float>(ThrusterWidth / 2 + offsets[static_cast<std::size_t>(r)]);
}

void PaintPlayerBankFrame(Raster& R, int Frame, int Variant, bool BankRight) {
  // Bank 0 and 1 level, 9 the steepest.
  const float roll = (BankRight ? 1.f : -1.f) * static_cast<float>(std::max(0, Frame - 1)) / 8.f * 0.85f;
  // The roll draws a pod at x in toward the axis by cos(roll): place it so that it lands
  // under its flame.
  const float c = std::cos(roll);
  // Spreads a pod outward by 1/cos(roll) so that Draw's squeeze brings it back. For example, with
  // roll 0.85 (cos≈0.66), a target of x=10 becomes 26-16/0.66≈1.76, and Draw returns it to 10.
  auto unbanked = [&](float X) { return PlayerCx + (X - PlayerCx) / c; };
  // All bank frames use the fixed phase 0.25 and the native scale.
  PaintPlayer(R, roll, Variant, 0.25f, 1, 0, 0, unbanked(PlayerPodX(Frame, false)), unbanked(PlayerPodX(Frame, true)));
}

namespace {

// --- enemies ------------------------------------------------------------------------------
// Each model is drawn in its own cell size (manifest); nose down, engines up.

Model Enemy(int Kind, float Ph) {
  // Any Kind without a case returns an empty model, which draws nothing.
  Model m;
  // One full turn per phase cycle, so each looping motion below ends where it began.
  const float a = Ph * 2 * Pi;
  switch (Kind) {
    case 1:
    case 10: {  // Bio blob with lobes; kind 10 in a metal shell.
      // b breathes by ±1.5 per cycle, swelling the lobes and body together.
      const float cx = 32, b = std::sin(a) * 1.5f;
      const Material flesh = Bio(Kind == 1 ? 0x4E9A3C : 0x6E8A3A);
      for (int i = 0; i < 3; ++i) {
        // The three lobes sit at π/2 and ±0.9 radians from it, below the body centre, since y
        // grows downward.
        const float ang = Pi / 2 + (i - 1) * 0.9f;
        const V2 c{cx + std::cos(ang) * (16 + b), 30 + std::sin(ang) * (16 + b)};
        m.Parts.push_back({Shape::Ell(c, 8, 9 + b * 0.5f), flesh});
      }
      m.Parts.push_back({Shape::Ell({cx, 24}, 21 + b, 16 - b * 0.5f), flesh});
      if (Kind == 10) {
        m.Parts.push_back({Shape::Sym({{32, 7}, {46, 12}, {53, 22}, {50, 28}, {40, 22}, {32, 20}}, cx), Steel(0x7D8790)});
        m.Parts.push_back({Shape::Rect({cx, 36}, 14, 3, 2), Steel(0x6A737C)});
      }
      m.Over.push_back({Shape::Ell({cx, 26}, 6, 5), Glass(0xB8E040)});
      for (int i = 0; i < 3; ++i) {
        const float ang = Pi / 2 + (i - 1) * 0.9f;
        // The phases 0, 1/3 and 2/3 with Duty 1 make the three lamps pulse one after another.
        m.Lamps.push_back({{cx + std::cos(ang) * 18, 32 + std::sin(ang) * 18}, Hex(0xD8FF50), 2.2f, i / 3.f, 1});
      }
      break;
    }
    case 2:
    case 11: {  // Captured fighters; 11 bigger with four guns.
      const float cx = Kind == 2 ? 30 : 34, s = Kind == 2 ? 1.f : 1.12f;
      // P takes offsets from the axis and scales them by s, so kind 11 is the same design 12%
      // larger.
      auto P = [&](float x, float y) { return V2{cx + x * s, y * s}; };
      m.Parts.push_back({Shape::Sym({P(0, 8), P(8, 10), P(26, 22), P(28, 30), P(10, 30), P(4, 40), P(0, 42)}, cx), Steel(0x8E8A86)});
      m.Parts.push_back({Shape::Sym({P(0, 2), P(5, 8), P(6, 30), P(4, 48), P(0, 54)}, cx), Steel(0xB0ACA8)});
      Pair(m.Parts, {P(16, 18), P(24, 25), P(24, 28), P(16, 26)}, cx, Plate(0xB02828));
      const int guns = Kind == 2 ? 1 : 2;
      for (int g = 0; g < guns; ++g) {
        const float gx = 10 + g * 8;
        // Each gun is placed at +gx and -gx, one on each side of the axis. Kind 11 adds a second
        // pair 8 units farther out.
        m.Parts.push_back({Shape::Cap(P(gx, 26), P(gx, 40), 3 * s), Steel(0x4A4C50, 1.5f)});
        m.Parts.push_back({Shape::Cap(P(-gx, 26), P(-gx, 40), 3 * s), Steel(0x4A4C50, 1.5f)});
      }
      m.Over.push_back({Shape::Ell(P(0, 36), 3.2f * s, 6 * s), Glass(0x9A2030)});
      // Dir -1 points the exhaust upward; enemies fly nose down.
      m.Engines.push_back({P(-4, 6), 3 * s, Hex(0xFF8030), -1});
      m.Engines.push_back({P(4, 6), 3 * s, Hex(0xFF8030), -1});
      // The wing-tip lamps sit half a cycle apart and are lit for 30% of it, so they blink in
      // turn.
      m.Lamps.push_back({P(-27, 27), Hex(0xFF2020), 1.4f, 0, 0.3f});
      m.Lamps.push_back({P(27, 27), Hex(0xFF2020), 1.4f, 0.5f, 0.3f});
      break;
    }
    case 3: {  // Heavy armoured "shocker".
      const float cx = 36;
      m.Parts.push_back({Shape::Sym({{36, 4}, {54, 8}, {68, 22}, {66, 40}, {52, 50}, {40, 52}, {36, 56}}, cx), Steel(0x6B5A44, 5)});
      m.Parts.push_back({Shape::Sym({{36, 10}, {48, 14}, {56, 24}, {54, 36}, {44, 42}, {36, 44}}, cx), Plate(0x9A8058, 3)});
      m.Parts.push_back({Shape::Cap({24, 42}, {24, 58}, 5), Steel(0x404448, 2)});
      m.Parts.push_back({Shape::Cap({48, 42}, {48, 58}, 5), Steel(0x404448, 2)});
      m.Over.push_back({Shape::Ell({cx, 26}, 7, 6), Glass(0x40B8FF)});
      m.Engines.push_back({{26, 5}, 4, Hex(0x60A0FF), -1});
      m.Engines.push_back({{46, 5}, 4, Hex(0x60A0FF), -1});
      // Each gun-muzzle lamp is lit for half the cycle and the two alternate. The side lamps are
      // offset by a quarter cycle from them.
      m.Lamps.push_back({{24, 57}, Hex(0x80D8FF), 2, 0, 0.5f});
      m.Lamps.push_back({{48, 57}, Hex(0x80D8FF), 2, 0.5f, 0.5f});
      m.Lamps.push_back({{8, 24}, Hex(0xFFC040), 1.3f, 0.25f, 0.3f});
      m.Lamps.push_back({{64, 24}, Hex(0xFFC040), 1.3f, 0.75f, 0.3f});
      break;
    }
    case 4:
    case 5: {  // Small steel deltas.
      const float cx = 22;
      const std::uint32_t c = Kind == 4 ? 0x9098A4 : 0x7888A8;
      m.Parts.push_back({Shape::Sym({{22, 4}, {30, 8}, {40, 22}, {38, 26}, {28, 24}, {24, 34}, {22, 38}}, cx), Steel(c, 2.5f)});
      if (Kind == 5) {
        m.Parts.push_back({Shape::Cap({11, 10}, {11, 24}, 5), Plate(0x506080)});
        m.Parts.push_back({Shape::Cap({33, 10}, {33, 24}, 5), Plate(0x506080)});
      }
      // The canopy colour is the only visible difference between the two kinds besides the side
      // pods.
      m.Over.push_back({Shape::Ell({cx, 24}, 3, 5), Glass(Kind == 4 ? 0xC03030 : 0x3060D0)});
      if (Kind == 4) {
        m.Engines.push_back({{22, 5}, 3, Hex(0xFF9040), -1});
      } else {
        m.Engines.push_back({{11, 9}, 2.5f, Hex(0x70B0FF), -1});
        m.Engines.push_back({{33, 9}, 2.5f, Hex(0x70B0FF), -1});
      }
      m.Lamps.push_back({{22, 14}, Hex(Kind == 4 ? 0xFF3030 : 0x40A0FF), 1.4f, 0, 0.35f});
      break;
    }
    case 6: {  // Zetol: a crescent round a core.
      const float cx = 32;
      // Sym mirrors this half-outline about cx, closing the crescent around the core.
      m.Parts.push_back({Shape::Sym({{32, 40}, {44, 36}, {56, 24}, {60, 8}, {54, 6}, {48, 20}, {40, 28}, {32, 30}}, cx), Steel(0x7A5A9A, 4)});
      m.Parts.push_back({Shape::Ell({cx, 26}, 11, 11), Steel(0x54406C, 4)});
      m.Parts.push_back({Shape::Cap({cx, 34}, {cx, 52}, 5), Steel(0x403650, 2)});
      m.Over.push_back({Shape::Ell({cx, 25}, 6, 6), Lamp(0xE060FF)});
      // A Duty of 1 makes the core pulse rather than blink.
      m.Lamps.push_back({{cx, 25}, Hex(0xF080FF), 4, 0, 1});
      m.Lamps.push_back({{58, 8}, Hex(0xFFFFFF), 1.2f, 0.2f, 0.25f});
      m.Lamps.push_back({{6, 8}, Hex(0xFFFFFF), 1.2f, 0.7f, 0.25f});
      break;
    }
    case 7: {  // Mine: a spiked sphere turning.
      const float cx = 20, cy = 20;
      for (int i = 0; i < 8; ++i) {
        // Over one phase the spikes turn a/4, that is π/2, exactly two spike spacings. The last
        // frame therefore matches the first.
        const float ang = a / 4 + i * Pi / 4;
        const V2 d{std::cos(ang), std::sin(ang)};
        // A triangle with its tip 17 out from the centre and a base 9 out, 7 wide across the
        // spike.
        m.Parts.push_back({Shape::Polygon({V2{cx + d.X * 17, cy + d.Y * 17}, V2{cx - d.Y * 3.5f + d.X * 9, cy + d.X * 3.5f + d.Y * 9},
                                           V2{cx + d.Y * 3.5f + d.X * 9, cy - d.X * 3.5f + d.Y * 9}}),
                           Steel(0x8A8E94, 1.5f)});
      }
      m.Parts.push_back({Shape::Ell({cx, cy}, 11, 11), Steel(0x5C6068, 5)});
      m.Parts.push_back({Shape::Rect({cx, cy}, 11, 2, 1), Plate(0xC0A020, 1)});
      m.Over.push_back({Shape::Ell({cx, cy}, 4, 4), Lamp(0xFF2020)});
      m.Lamps.push_back({{cx, cy}, Hex(0xFF3020), 3.5f, 0, 0.5f});
      break;
    }
    case 8:
    case 14: {  // Observers: a disc round a great eye; B7 with wings.
      const float cx = Kind == 8 ? 32 : 34, cy = 30;
      // Kind 14 adds wings behind the disc; kind 8 is the bare disc.
      if (Kind == 14) {
        m.Parts.push_back({Shape::Sym({{34, 20}, {52, 14}, {67, 6}, {64, 26}, {50, 40}, {34, 42}}, cx), Steel(0x3A7A80, 3)});
      }
      m.Parts.push_back({Shape::Ell({cx, cy}, 24, 22), Steel(Kind == 8 ? 0x6C7480 : 0x4C8C90, 5)});
      m.Parts.push_back({Shape::Ell({cx, cy}, 15, 14), Plate(0x30343C, 3)});
      m.Over.push_back({Shape::Ell({cx, cy}, 11, 11), Material{Hex(0xEDE8D8), 5, 1.6f, 0.9f, 40, 0, 0.03f}});
      // x runs once and y twice per cycle, so the iris traces a closed loop and returns to its
      // start.
      const V2 look{std::cos(a) * 3.5f, std::sin(a * 2) * 2.5f + 2};
      m.Over.push_back({Shape::Ell(V2{cx, cy} + look, 5.5f, 5.5f), Glass(Kind == 8 ? 0xC03020 : 0x20B0A0)});
      // The pupil shifts 15% farther than the iris along the gaze, which makes it appear to look
      // toward the gaze direction.
      m.Over.push_back({Shape::Ell(V2{cx, cy} + look * 1.15f, 2.4f, 2.4f), Glass(0x080808)});
      for (int i = 0; i < 8; ++i) {
        const float ang = i * Pi / 4;
        // Eight ring lamps, each lit a quarter of the cycle, with phases stepping by 1/8 so the
        // light runs around the rim.
        m.Lamps.push_back({{cx + std::cos(ang) * 20, cy + std::sin(ang) * 18}, Hex(0xFFD040), 1.3f, i / 8.f, 0.25f});
      }
      break;
    }
    case 9: {  // Zipper: a needle dart.
      const float cx = 20;
      m.Parts.push_back({Shape::Sym({{20, 2}, {24, 6}, {34, 14}, {34, 18}, {25, 18}, {23, 32}, {20, 39}}, cx), Steel(0xD0B030, 2.5f)});
      m.Parts.push_back({Shape::Sym({{20, 6}, {22, 10}, {22, 30}, {20, 34}}, cx), Plate(0x282828, 1.5f)});
      m.Engines.push_back({{20, 3}, 3.5f, Hex(0xFFE060), -1});
      m.Lamps.push_back({{33, 16}, Hex(0xFF4020), 1, 0, 0.5f});
      m.Lamps.push_back({{7, 16}, Hex(0xFF4020), 1, 0.5f, 0.5f});
      break;
    }
    case 12: {  // Sferon: a sphere with a turning band of lights.
      const float cx = 20, cy = 20;
      m.Parts.push_back({Shape::Ell({cx, cy}, 16, 16), Steel(0x3C6AB0, 8)});
      m.Parts.push_back({Shape::Rect({cx, cy}, 16, 3, 2), Plate(0x202838, 1.5f)});
      for (int i = 0; i < 6; ++i) {
        // The six lamps are spaced π/3 around the band and all advance with a.
        const float ang = a + i * Pi / 3;
        const float x = std::cos(ang);
        // A lamp with negative sine is behind the sphere and is left out. The rest are projected
        // onto the band by cos alone, so they bunch toward the sides.
        if (std::sin(ang) < 0) continue;  // the far side
        // A Duty of 2 is at least 1, so these lamps pulse rather than blink.
        m.Lamps.push_back({{cx + x * 14, cy}, Hex(0x70F0FF), 1.4f, 0, 2});
      }
      break;
    }
    case 13: {  // Skull.
      const float cx = 30;
      m.Parts.push_back({Shape::Ell({cx, 24}, 22, 20), Bio(0xD8D0B8, 7)});
      m.Parts.push_back({Shape::Sym({{30, 36}, {40, 36}, {42, 46}, {36, 56}, {30, 57}}, cx), Bio(0xC8C0A8, 4)});
      m.Over.push_back({Shape::Ell({22, 30}, 6, 7), Plate(0x180808, 3)});
      m.Over.push_back({Shape::Ell({38, 30}, 6, 7), Plate(0x180808, 3)});
      m.Over.push_back({Shape::Polygon({{30, 38}, {33, 44}, {27, 44}}), Plate(0x201010, 1)});
      // Four teeth at x 24, 28, 32 and 36.
      for (int i = 0; i < 4; ++i) m.Over.push_back({Shape::Rect({24.f + i * 4, 50}, 1.5f, 3, 0.8f), Plate(0xEEE8D8, 1)});
      m.Lamps.push_back({{22, 31}, Hex(0xFF2010), 3, 0, 1});
      m.Lamps.push_back({{38, 31}, Hex(0xFF2010), 3, 0.1f, 1});
      break;
    }
    case 15:
    case 16: {  // Rats: snout down, round ears, a brain dome.
      const float cx = 22;
      const std::uint32_t fur = Kind == 15 ? 0x8A7868 : 0x5A5050;
      // The tail tip swings ±4 sideways once per cycle.
      m.Parts.push_back({Shape::Cap({22, 2}, {22 + std::sin(a) * 4, 10}, 3), Bio(0x705850, 2)});
      m.Parts.push_back({Shape::Ell({10, 12}, 7, 7), Bio(0xC08888, 3)});
      m.Parts.push_back({Shape::Ell({34, 12}, 7, 7), Bio(0xC08888, 3)});
      m.Parts.push_back({Shape::Sym({{22, 6}, {32, 12}, {34, 22}, {28, 32}, {22, 39}}, cx), Steel(fur, 4)});
      if (Kind == 16) m.Parts.push_back({Shape::Sym({{22, 14}, {31, 17}, {31, 24}, {22, 27}}, cx), Plate(0x707880, 2)});
      m.Over.push_back({Shape::Ell({22, 16}, 6, 5), Bio(0xE090A8, 3)});
      m.Lamps.push_back({{17, 28}, Hex(Kind == 15 ? 0xFFD020 : 0xFF2020), 1.5f, 0, 1});
      m.Lamps.push_back({{27, 28}, Hex(Kind == 15 ? 0xFFD020 : 0xFF2020), 1.5f, 0, 1});
      break;
    }
    case 17: {  // Hawk: wide swept wings that beat a little.
      // f raises and lowers the wing tips by ±3, and the tip lamps follow through 6+f.
      const float cx = 36, f = std::sin(a) * 3;
      m.Parts.push_back({Shape::Sym({{36, 14}, {50, 12 + f}, {70, 4 + f}, {66, 14 + f}, {54, 24}, {44, 30}, {36, 32}}, cx), Steel(0xC0702A, 3)});
      m.Parts.push_back({Shape::Sym({{36, 4}, {41, 10}, {42, 30}, {39, 44}, {36, 51}}, cx), Steel(0x8A4A20, 3)});
      m.Parts.push_back({Shape::Sym({{36, 40}, {38, 44}, {36, 51}}, cx), Plate(0xE8C040, 1)});
      m.Over.push_back({Shape::Ell({cx, 26}, 3, 5), Glass(0xFFB020)});
      m.Engines.push_back({{31, 6}, 2.5f, Hex(0xFFA040), -1});
      m.Engines.push_back({{41, 6}, 2.5f, Hex(0xFFA040), -1});
      m.Lamps.push_back({{69, 6 + f}, Hex(0xFF3020), 1.2f, 0, 0.3f});
      m.Lamps.push_back({{3, 6 + f}, Hex(0xFF3020), 1.2f, 0.5f, 0.3f});
      break;
    }
    case 18: {  // Bombardier: broad heavy body, two big engines.
      const float cx = 36;
      m.Parts.push_back({Shape::Sym({{36, 6}, {60, 10}, {70, 26}, {66, 44}, {50, 54}, {36, 56}}, cx), Steel(0x4A6A40, 5)});
      m.Parts.push_back({Shape::Cap({14, 6}, {14, 34}, 12), Steel(0x3A4A38, 4)});
      m.Parts.push_back({Shape::Cap({58, 6}, {58, 34}, 12), Steel(0x3A4A38, 4)});
      m.Parts.push_back({Shape::Rect({cx, 40}, 10, 7, 2), Plate(0x202820, 2)});
      // Three bombs at x 30, 36 and 42 in the bay.
      for (int i = 0; i < 3; ++i) m.Parts.push_back({Shape::Ell({30.f + i * 6, 40}, 2.2f, 4), Steel(0x8A8070, 1.5f)});
      m.Over.push_back({Shape::Ell({cx, 22}, 5, 7), Glass(0x60D060)});
      m.Engines.push_back({{14, 3}, 5, Hex(0xFF9040), -1});
      m.Engines.push_back({{58, 3}, 5, Hex(0xFF9040), -1});
      m.Lamps.push_back({{4, 30}, Hex(0xFF3020), 1.3f, 0, 0.3f});
      m.Lamps.push_back({{68, 30}, Hex(0x30FF50), 1.3f, 0.5f, 0.3f});
      break;
    }
    case 19: {  // Brain: pulsing lobes with glowing nerves.
      const float cx = 32, b = std::sin(a) * 1.2f;
      m.Parts.push_back({Shape::Cap({cx, 40}, {cx, 56}, 7), Bio(0xA06070, 3)});
      // Both lobes swell by ±1.2 in step.
      m.Parts.push_back({Shape::Ell({22, 26}, 15 + b, 19 + b), Bio(0xE08898, 6)});
      m.Parts.push_back({Shape::Ell({42, 26}, 15 + b, 19 + b), Bio(0xE08898, 6)});
      m.Over.push_back({Shape::Cap({cx, 8}, {cx, 44}, 1.5f), Plate(0x803040, 1)});
      for (int i = 0; i < 5; ++i) {
        const float y = 12 + i * 7;
        m.Over.push_back({Shape::Cap({14, y}, {24, y + 3}, 1.2f), Plate(0xB05868, 1)});
        m.Over.push_back({Shape::Cap({50, y}, {40, y + 3}, 1.2f), Plate(0xB05868, 1)});
      }
      m.Lamps.push_back({{20, 20}, Hex(0x60C0FF), 2.5f, 0, 1});
      m.Lamps.push_back({{44, 30}, Hex(0x60C0FF), 2.5f, 0.33f, 1});
      // Phases a third apart make the nerve lamps pulse in sequence.
      m.Lamps.push_back({{30, 36}, Hex(0x60C0FF), 2.5f, 0.66f, 1});
      break;
    }
    default: break;
  }
  return m;
}

}  // namespace

void PaintEnemyModel(Raster& R, int Kind, float Phase, float K, float Dx, float Dy) {
  Draw(R, Enemy(Kind, Phase), Phase, K, Dx, Dy, 0, 0, 100 + Kind);
}

namespace {

// --- bosses ---------------------------------------------------------------------------------

void Boss1(Raster& R) {
  Model m;
  // The hull is built around its own axis at x=430 in the boss's native coordinates.
  const float cx = 430;
  m.Parts.push_back({Shape::Sym({{430, 4}, {560, 8}, {760, 24}, {850, 44}, {856, 80}, {800, 100}, {640, 110}, {520, 140}, {430, 166}}, cx), Steel(0x4A4658, 8)});
  m.Parts.push_back({Shape::Sym({{430, 16}, {530, 22}, {650, 40}, {660, 70}, {560, 92}, {470, 118}, {430, 130}}, cx), Plate(0x6A6478, 5)});
  for (int i = 0; i < 6; ++i) {
    const float x = 470 + i * 60;
    // Each vent is paired with its reflection 860-x about the axis at 430.
    m.Parts.push_back({Shape::Rect({x, 60}, 18, 10, 3), Plate(0x2A2834, 3)});
    m.Parts.push_back({Shape::Rect({860 - x, 60}, 18, 10, 3), Plate(0x2A2834, 3)});
  }
  m.Parts.push_back({Shape::Ell({cx, 70}, 60, 40), Steel(0x5A5670, 10)});
  m.Over.push_back({Shape::Ell({cx, 78}, 30, 18), Glass(0xB03040)});
  for (int i = 0; i < 14; ++i) {
    const float x = 60 + i * 57;
    // The lamp row rises 0.06 per pixel away from the axis, following the wing. For example, x=60
    // sits at y=40+370*0.06=62.2. Odd and even lamps use different colours.
    m.Lamps.push_back({{x, x < cx ? 40 + (cx - x) * 0.06f : 40 + (x - cx) * 0.06f}, Hex(i % 2 ? 0xFF4030 : 0xFFD040), 2, 0, 2});
  }
  m.Engines.push_back({{330, 10}, 10, Hex(0xA060FF), -1});
  m.Engines.push_back({{530, 10}, 10, Hex(0xA060FF), -1});
  // Phase 0 and scale 1: this boss is a single still picture.
  Draw(R, m, 0, 1, 0, 0, 0, 0, 901);
}

void Boss2(Raster& R) {
  Model m;
  const float cx = 410;
  m.Parts.push_back({Shape::Sym({{410, 10}, {520, 14}, {700, 20}, {800, 34}, {816, 60}, {780, 80}, {640, 84}, {520, 110}, {410, 156}}, cx), Bio(0x5A7040, 10)});
  m.Parts.push_back({Shape::Sym({{410, 22}, {560, 30}, {740, 40}, {760, 60}, {600, 70}, {480, 96}, {410, 130}}, cx), Steel(0x707860, 6)});
  for (int i = 0; i < 9; ++i) {
    const float x = 430 + i * 40;
    m.Parts.push_back({Shape::Cap({x, 44}, {x + 8, 64}, 5), Plate(0x3A4030, 2)});
    // The plates are mirrored about the axis at 410 through 820-x, leaning the other way.
    m.Parts.push_back({Shape::Cap({820 - x, 44}, {812 - x, 64}, 5), Plate(0x3A4030, 2)});
  }
  m.Parts.push_back({Shape::Ell({cx, 80}, 70, 44), Bio(0x7A9050, 12)});
  m.Over.push_back({Shape::Ell({cx, 86}, 24, 20), Glass(0xE0C020)});
  // Phases step by 0.1 so the pulse runs along the row.
  for (int i = 0; i < 10; ++i) m.Lamps.push_back({{100.f + i * 68, 40}, Hex(0xC0FF40), 2.2f, i * 0.1f, 2});
  Draw(R, m, 0, 1, 0, 0, 0, 0, 902);
}

void Boss3(Raster& R, float Ph) {
  // The main brain in its cradle.
  Model m;
  // b swells the lobes and shifts the folds by ±3 once per cycle.
  const float cx = 210, b = std::sin(Ph * 2 * Pi) * 3;
  m.Parts.push_back({Shape::Sym({{210, 140}, {330, 150}, {410, 180}, {400, 214}, {320, 230}, {230, 256}, {210, 258}}, cx), Steel(0x505A68, 8)});
  m.Parts.push_back({Shape::Cap({60, 190}, {150, 240}, 16), Steel(0x3A4250, 5)});
  m.Parts.push_back({Shape::Cap({360, 190}, {270, 240}, 16), Steel(0x3A4250, 5)});
  m.Parts.push_back({Shape::Ell({150, 110}, 100 + b, 100 + b), Bio(0xE08090, 18)});
  m.Parts.push_back({Shape::Ell({270, 110}, 100 + b, 100 + b), Bio(0xE08090, 18)});
  Raster folds(R.W, R.H);
  m.Over.push_back({Shape::Cap({cx, 14}, {cx, 200}, 3), Plate(0x802838, 2)});
  for (int i = 0; i < 9; ++i) {
    const float y = 30 + i * 18;
    // Folds are longest at the middle row, 80 at i=4, and shorten by 10 per row toward the ends,
    // down to 40.
    const float w = 80 - std::fabs(i - 4.f) * 10;
    m.Over.push_back({Shape::Cap({cx - 12, y}, {cx - 12 - w, y + 8 + b}, 3), Plate(0xB85868, 1.5f)});
    m.Over.push_back({Shape::Cap({cx + 12, y}, {cx + 12 + w, y + 8 + b}, 3), Plate(0xB85868, 1.5f)});
  }
  m.Over.push_back({Shape::Rect({cx, 224}, 60, 14, 6), Plate(0x606C7C, 4)});
  // Seven lamps a seventh of a cycle apart, each lit for 40% of it, form a chasing light along the
  // cradle.
  for (int i = 0; i < 7; ++i) m.Lamps.push_back({{150.f + i * 20, 224}, Hex(0x60D0FF), 2.5f, i / 7.f, 0.4f});
  m.Lamps.push_back({{120, 90}, Hex(0x80C0FF), 10, 0, 1});
  m.Lamps.push_back({{300, 90}, Hex(0x80C0FF), 10, 0.5f, 1});
  Draw(R, m, Ph, 1, 0, 0, 0, 0, 903);
}

// Picks a boss attachment by name. Any name not listed falls to the last branch.
void BossPart(Raster& R, const std::string& Name, float Ph) {
  Model m;
  const float a = Ph * 2 * Pi;
  if (Name == "boss1weapon1") {
    m.Parts.push_back({Shape::Ell({24, 22}, 20, 18), Steel(0x5A566C, 6)});
    m.Parts.push_back({Shape::Cap({17, 28}, {17, 54}, 6), Steel(0x404050, 2)});
    m.Parts.push_back({Shape::Cap({31, 28}, {31, 54}, 6), Steel(0x404050, 2)});
    m.Over.push_back({Shape::Ell({24, 20}, 7, 7), Lamp(0xFF5030)});
    // charge runs 0..1 once per cycle and grows both the core lamp and the muzzle lamps.
    const float charge = 0.5f + 0.5f * std::sin(a);
    m.Lamps.push_back({{24, 20}, Hex(0xFF6030), 4 + 3 * charge, 0, 1});
    m.Lamps.push_back({{17, 53}, Hex(0xFFA040), 2 * charge + 0.5f, 0, 1});
    m.Lamps.push_back({{31, 53}, Hex(0xFFA040), 2 * charge + 0.5f, 0, 1});
  } else if (Name == "boss1creator") {
    m.Parts.push_back({Shape::Rect({32, 22}, 30, 20, 8), Steel(0x4E4A60, 6)});
    m.Parts.push_back({Shape::Rect({32, 30}, 18, 14, 4), Plate(0x1C1A24, 3)});
    m.Parts.push_back({Shape::Rect({32, 8}, 20, 4, 2), Plate(0x8A82A0, 2)});
    m.Lamps.push_back({{14, 8}, Hex(0xFFD040), 2, 0, 1});
    m.Lamps.push_back({{50, 8}, Hex(0xFFD040), 2, 0.5f, 1});
    m.Lamps.push_back({{32, 36}, Hex(0x9060FF), 6, 0, 1});
  } else if (Name == "boss2generator") {
    m.Parts.push_back({Shape::Ell({24, 24}, 21, 21), Bio(0x6A8048, 8)});
    m.Parts.push_back({Shape::Ell({24, 24}, 12, 12), Steel(0x404838, 4)});
    m.Over.push_back({Shape::Ell({24, 24}, 7, 7), Lamp(0xE0FF40)});
    m.Lamps.push_back({{24, 24}, Hex(0xD0FF40), 7, 0, 1});
  } else {  // boss3generator: a small brain node.
    const float b = std::sin(a) * 1.5f;
    m.Parts.push_back({Shape::Ell({28, 28}, 24, 24), Steel(0x505A68, 6)});
    m.Parts.push_back({Shape::Ell({21, 26}, 11 + b, 15 + b), Bio(0xE08898, 5)});
    m.Parts.push_back({Shape::Ell({35, 26}, 11 + b, 15 + b), Bio(0xE08898, 5)});
    m.Over.push_back({Shape::Cap({28, 14}, {28, 40}, 1.2f), Plate(0x803040, 1)});
    m.Lamps.push_back({{28, 48}, Hex(0x60D0FF), 3, 0, 1});
  }
  // Seeding from the name's hash keeps each part's shading fixed across runs.
  Draw(R, m, Ph, 1, 0, 0, 0, 0, static_cast<std::uint32_t>(HashName(Name)));
}

// Maps a model name to its enemy kind by linear search. A name not in the table returns 0, which
// Enemy turns into an empty model.
int EnemyKindOfModel(const std::string& Name) {
  static const char* const names[20] = {"",        "enemy1",   "enemy2",   "enemy3",   "s_enemy1", "s_enemy2", "enemy4",
                                        "s_enemy3", "enemy5",   "s_enemy4", "enemy6",   "enemy7",   "s_enemy5", "enemy8",
                                        "enemy9",  "s_enemy6", "s_enemy7", "enemy10",  "enemy11",  "enemy12"};
  for (int k = 1; k <= 19; ++k)
    if (Name == names[k]) return k;
  return 0;
}

}  // namespace

void AddShipPainters(std::vector<PainterRule>& Rules) {
  for (const char* n : {"player1left", "player1right", "player1left_armor", "player1right_armor", "player1left_god",
                        "player1right_god"}) {
    const std::string name = n;
    // A name containing "armor" gives variant 1, one containing "god" gives 2, and anything else
    // 0.
    const int variant = name.find("armor") != std::string::npos ? 1 : name.find("god") != std::string::npos ? 2 : 0;
    const float side = name.find("left") != std::string::npos ? -1.f : 1.f;
    // variant and side are captured by value, since name goes out of scope at the end of each
    // pass.
    Rules.push_back({name, [variant, side](Raster& R, const Cell& C) {
                       PaintPlayerBankFrame(R, C.Frame, variant, side > 0);
                     }});
  }
  // Hit boxes: never shown, drawn as faint frames so a debug view can see them.
  for (const char* n : {"collision1", "collision2", "collision3"})
    Rules.push_back({n, [](Raster& R, const Cell& C) { StrokeBox(R, 1, 1, C.W - 1.f, C.H - 1.f, 1.2f, Hex(0x40FF40)); }});
  // Two pods at x=8 and x=72; the phase makes them hum once per cycle.
  Rules.push_back({"addon1", [](Raster& R, const Cell& C) {
                     // Side pods of the timed weapons, humming.
                     const float p = 0.6f + 0.4f * std::sin(C.Phase() * 2 * Pi);
                     for (float x : {8.f, 72.f}) {
                       Shade(R, Shape::Cap({x, 20}, {x, 46}, 9), Steel(0x6A7A90, 3));
                       Shade(R, Shape::Ell({x, 22}, 3, 4), Lamp(0x60FFE0));
                       Glow(R, V2{x, 22}, 9, Hex(0x40FFD0), 0.8f * p);
                       Glow(R, V2{x, 48}, 6, Hex(0x60A0FF), 0.8f * p);
                     }
                   }});
  for (int k = 1; k <= 19; ++k) {
    // This table must list the same names in the same order as the one in EnemyKindOfModel. The
    // painter registered under names[k] finds its kind again only through that lookup.
    static const char* const names[20] = {"",        "enemy1",   "enemy2",   "enemy3",   "s_enemy1", "s_enemy2", "enemy4",
                                          "s_enemy3", "enemy5",   "s_enemy4", "enemy6",   "enemy7",   "s_enemy5", "enemy8",
                                          "enemy9",  "s_enemy6", "s_enemy7", "enemy10",  "enemy11",  "enemy12"};
    Rules.push_back({names[k], [](Raster& R, const Cell& C) { PaintEnemyModel(R, EnemyKindOfModel(C.Base), C.Phase()); }});
  }
  Rules.push_back({"boss1", [](Raster& R, const Cell&) { Boss1(R); }});
  Rules.push_back({"boss2", [](Raster& R, const Cell&) { Boss2(R); }});
  // Only boss3 among the three bosses uses the cell phase, so it is the only one that animates.
  Rules.push_back({"boss3", [](Raster& R, const Cell& C) { Boss3(R, C.Phase()); }});
  for (const char* n : {"boss1weapon1", "boss1creator", "boss2generator", "boss3generator"})
    Rules.push_back({n, [](Raster& R, const Cell& C) { BossPart(R, C.Base, C.Phase()); }});
}

}  // namespace mkdata
