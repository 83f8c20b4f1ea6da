// Menus, panels and buttons with their Russian captions in the game's font (each button
// with a brighter "_lighted" twin), the door panels, the heads-up display with its digit
// strips and the pilot's face, and the encyclopedia.
#include "game/DataManifest.h"
#include "game/MissionData.h"
#include "game/TextFrames.h"
#include "tools/mkdata/Art.h"
#include "tools/mkdata/Shapes.h"
#include "tools/mkdata/TextMask.h"

namespace mkdata {

namespace {

// These are shared caption colours: Ink for idle text, InkLit for highlighted text and Cyan for
// glows.
const C3 Ink = Hex(0xB8D4F0), InkLit = Hex(0xFFFFFF), Cyan = Hex(0x40B8FF);

// A metal plate with a bevelled rim.
void Panel(Raster& R, float X0, float Y0, float X1, float Y1, float Round, C3 Top, C3 Bottom, C3 Rim) {
  // A plate is four layers: a gradient, an outer rim 1 px in, a dimmer inner rim 3 px in, and a
  // highlight strip under the top edge.
  GradientBox(R, X0, Y0, X1, Y1, Top, Bottom, Round);
  StrokeBox(R, X0 + 1, Y0 + 1, X1 - 1, Y1 - 1, 1.6f, Rim, 1, Round);
  // The inner rim's corner radius is Round-2, floored at 0 so small plates still get square
  // corners.
  StrokeBox(R, X0 + 3, Y0 + 3, X1 - 3, Y1 - 3, 1, Rim * 0.45f, 0.8f, std::max(0.f, Round - 2));
  // The highlight spans only between the corner radii, so it stays inside the rounded corners.
  FillBox(R, X0 + Round, Y0 + 2.5f, X1 - Round, Y0 + 3.5f, Lighter(Top, 0.4f), 0.6f);
}

// Rivets are placed only along the Y0 and Y1 rows, every Step from X0 while x≤X1. Each is a dark
// disc with a lighter dot offset up-left.
void Rivets(Raster& R, float X0, float Y0, float X1, float Y1, float Step) {
  for (float x = X0; x <= X1; x += Step)
    for (float y : {Y0, Y1}) {
      FillCircle(R, V2{x, y}, 2.2f, Hex(0x2A2E36));
      FillCircle(R, V2{x - 0.5f, y - 0.5f}, 1.3f, Hex(0x8A92A0));
    }
}

// Lit captions glow at 0.7 and idle ones not at all; both cast a shadow at 0.8.
TextStyle Caption(int Pixels, bool Lit) {
  TextStyle s;
  s.Pixels = Pixels;
  s.Colour = Lit ? InkLit : Ink;
  s.Bottom = Lit ? Hex(0xC8F0FF) : Hex(0x7890B0);
  s.GlowColour = Cyan;
  s.GlowAmount = Lit ? 0.7f : 0;
  s.ShadowAlpha = 0.8f;
  return s;
}

// The corner radius is capped at 8 and at a third of the height. Locked wins over Lit when
// choosing the plate, though a lit locked button still gets the glow.
void Button(Raster& R, const Cell& C, std::string_view Text, bool Lit, bool Locked = false) {
  const float w = static_cast<float>(C.W), h = static_cast<float>(C.H), r = std::min(8.f, h / 3);
  if (Lit) Glow(R, V2{w / 2, h / 2}, w * 0.6f, Cyan, 0.25f, 2);
  if (Locked) {
    Panel(R, 0, 0, w, h, r, Hex(0x1C2028), Hex(0x101216), Hex(0x3A4048));
  } else if (Lit) {
    Panel(R, 0, 0, w, h, r, Hex(0x3C6698), Hex(0x183258), Hex(0x9AD8FF));
  } else {
    Panel(R, 0, 0, w, h, r, Hex(0x2A3850), Hex(0x121A28), Hex(0x5A7498));
  }
  // The caption size is half the button height.
  TextStyle s = Caption(static_cast<int>(h * 0.5f), Lit);
  // The locked colours replace both text colours that Caption set.
  if (Locked) s.Colour = Hex(0x5A6270), s.Bottom = Hex(0x40464F);
  DrawText(R, Text, w / 2, h / 2, s);
  if (Locked) {
    // A padlock at the right.
    const float x = w - 18, y = h / 2;
    StrokeBox(R, x - 4, y - 8, x + 4, y, 1.6f, Hex(0x6A7280), 1, 4);
    FillBox(R, x - 6, y - 2, x + 6, y + 7, Hex(0x6A7280), 1, 1.5f);
  }
}

// A digit in the HUD style (cell 10 of a strip is blank).
void Digit(Raster& R, const Cell& C, C3 Colour) {
  // Frames 0 to 9 draw that digit, since '0'+Frame is its character; frame 10 and any later frame
  // stay blank.
  if (C.Frame > 9) return;
  TextStyle s;
  s.Pixels = static_cast<int>(C.H * 0.95f);
  s.Colour = Lighter(Colour, 0.35f);
  s.Bottom = Colour;
  s.ShadowAlpha = 0.6f;
  s.ShadowOffset = 1;
  s.GlowColour = Colour;
  s.GlowAmount = 0.35f;
  s.GlowRadius = 1;
  DrawText(R, std::string(1, static_cast<char>('0' + C.Frame)), C.W / 2.f, C.H / 2.f, s);
}

// --- the pilot --------------------------------------------------------------------------

void Face(Raster& R, const Cell& C, int Mood) {
  const float w = static_cast<float>(C.W), h = static_cast<float>(C.H);
  // Mixing the frame into the seed gives each frame its own random values for shake, speech and
  // noise.
  Rng rng(C.Seed * 131 + static_cast<std::uint64_t>(C.Frame));
  // By default the head sways ±1.2 px once per Phase cycle with eyes open; each mood below
  // overrides parts of this.
  float dx = std::sin(C.Phase() * 2 * Pi) * 1.2f, dy = 0, mouth = 0, eyes = 1, red = 0, noise = 0.04f;
  if (Mood == 0) {
    // The calm face blinks on frames 14, 15 and 33 only.
    if (C.Frame == 14 || C.Frame == 15 || C.Frame == 33) eyes = 0.1f;
  } else if (Mood == 1) {
    // The speaking mouth follows |sin(Frame*1.9)|*0.8 plus up to 0.3 of noise, clamped to 1. Every
    // tenth frame (9, 19, ...) nearly closes it.
    mouth = Clamp01(std::fabs(std::sin(C.Frame * 1.9f)) * 0.8f + rng.Range(0, 0.3f));
    if (C.Frame % 10 == 9) mouth = 0.1f;
  } else {
    // In the hit mood, k falls from 1 to 0, so the shake decays linearly while the red tint and
    // noise decay with k².
    const float k = 1 - C.Progress();
    dx = rng.Range(-3, 3) * k, dy = rng.Range(-2, 2) * k;
    red = 0.7f * k * k;
    noise = 0.04f + 0.16f * k * k;
    // For the first 16 frames the hit face squints with a half-open mouth.
    eyes = C.Frame < 16 ? 0.15f : 1;
    mouth = C.Frame < 16 ? 0.45f : 0.1f;
  }
  // Everything is drawn first and then post-processed by the pixel loop below, so this order
  // matters.
  GradientBox(R, 0, 0, w, h, Hex(0x183848), Hex(0x081820));
  for (int i = 0; i < 4; ++i) DrawLine(R, V2{0, 8.f + i * 14}, V2{w, 4.f + i * 14}, 1, Hex(0x2A5060), 0.4f);
  // The face is placed at fixed pixel coordinates (40, 33) plus the offsets; it does not scale
  // with the cell.
  const float cx = 40 + dx, cy = 33 + dy;
  Shade(R, Shape::Ell({cx, cy + 2}, 25, 29), Material{Hex(0xD8DCE0), 6, 1.4f, 0.6f, 25, 0, 0.04f});
  Shade(R, Shape::Rect({cx, cy - 18}, 6, 5, 2), Material{Hex(0xC03030), 2, 1, 0.5f, 20, 0, 0});
  Shade(R, Shape::Ell({cx, cy + 4}, 15.5f, 17), Material{Hex(0xE0B090), 6, 1.2f, 0.25f, 12, 0, 0.05f});
  Shade(R, Shape::Ell({cx, cy - 9}, 15, 6), Material{Hex(0x4A3020), 3, 1, 0.2f, 10, 0, 0.1f});
  for (float ex : {-6.f, 6.f}) {
    FillEllipse(R, V2{cx + ex, cy + 1}, 3.2f, 2.6f * eyes + 0.3f, Hex(0xFFFFFF));
    // Pupils are drawn only while the eyes are more than half open. They follow the sway at 0.3 of
    // its size.
    if (eyes > 0.5f) FillCircle(R, V2{cx + ex + dx * 0.3f, cy + 1}, 1.5f, Hex(0x284060));
    // In the hit mood, the outer brow ends move in opposite directions: the right ends at cy-5.5
    // and the left at cy-2.5.
    DrawLine(R, V2{cx + ex - 3.5f, cy - 3.5f}, V2{cx + ex + 3, cy - 4 - (Mood == 2 ? 1.5f * (ex > 0 ? 1 : -1) : 0)}, 1.3f, Hex(0x3A2818));
  }
  // The mouth height runs from 0.9 (closed) to 4.1 (fully open).
  FillEllipse(R, V2{cx, cy + 11}, 4.5f, 0.9f + mouth * 3.2f, Hex(0x5A2020));
  // Microphone boom.
  DrawLine(R, V2{cx + 18, cy + 10}, V2{cx + 7, cy + 15}, 2, Hex(0x303438));
  FillCircle(R, V2{cx + 6, cy + 15}, 2.4f, Hex(0x202428));
  // Visor glass glint.
  Glow(R, V2{cx - 11, cy - 12}, 6, Hex(0xFFFFFF), 0.35f);
  // Video look: tint, noise, scan lines, frame.
  for (int y = 0; y < C.H; ++y)
    for (int x = 0; x < C.W; ++x) {
      // Every pixel is rewritten in place with alpha 1, so the face picture ends fully opaque.
      Px& p = R.At(x, y);
      // The noise comes from the same frame-seeded stream after the drawing has used it, so a
      // frame redrawn with the same seed gets the same grain.
      const float n = rng.Range(-1, 1) * noise;
      // Odd rows are dimmed to 82% to draw scan lines.
      const float scan = y % 2 ? 0.82f : 1.f;
      // l is a weighted brightness of the drawn pixel.
      const float l = (p.R * 0.3f + p.G * 0.55f + p.B * 0.15f);
      // Each channel moves 35% toward a grey built from l, weighted slightly toward green, which
      // flattens the colours.
      C3 c{Mix(p.R, l * 0.8f, 0.35f), Mix(p.G, l * 1.05f, 0.35f), Mix(p.B, l, 0.35f)};
      // red is 0 except in the hit mood, where it pushes toward a copy of the picture that is
      // mostly red.
      c = Mix(c, C3{l * 1.2f + 0.15f, l * 0.3f, l * 0.25f}, red);
      p = Px{(c.R + n) * scan, (c.G + n) * scan, (c.B + n) * scan, 1};
    }
  // The border is drawn after the post-process, so it stays free of noise and scan lines.
  StrokeBox(R, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 1.5f, Hex(0x5AA0B8));
}

// --- pages --------------------------------------------------------------------------------

void Header(Raster& R, std::string_view Text, float Y, int Pixels = 40) {
  // The header is centred across the raster at height Y with a strong glow and shadow.
  TextStyle s;
  s.Pixels = Pixels;
  s.Colour = Hex(0xFFFFFF);
  s.Bottom = Hex(0x80B8F0);
  s.GlowColour = Cyan;
  s.GlowAmount = 0.7f;
  s.GlowRadius = 4;
  s.ShadowOffset = 3;
  DrawText(R, Text, R.W / 2.f, Y, s);
}

// These are plain lines with a shadow, no glow, and left alignment unless A says otherwise.
void Line(Raster& R, std::string_view Text, float X, float Y, int Pixels, C3 Colour, Align A = Align::Left) {
  TextStyle s;
  s.Pixels = Pixels;
  s.Colour = Colour;
  s.ShadowOffset = 1.5f;
  DrawText(R, Text, X, Y, s, A);
}

// The frame is a dark translucent box with a rim and a glow at each of its four corners.
void Frame(Raster& R, float X0, float Y0, float X1, float Y1) {
  FillBox(R, X0, Y0, X1, Y1, Hex(0x050A14), 0.72f, 10);
  StrokeBox(R, X0, Y0, X1, Y1, 2, Hex(0x3A6A9A), 1, 10);
  for (V2 c : {V2{X0, Y0}, V2{X1, Y0}, V2{X0, Y1}, V2{X1, Y1}}) Glow(R, c, 10, Cyan, 0.5f);
}

// The corners of a frame that the game writes in.
struct Corners {
  // These are float copies of a text frame's corners, so the drawing calls can use them directly.
  float X0, Y0, X1, Y1;
  explicit Corners(const game::TTextFrame& F)
      : X0(static_cast<float>(F.X0)), Y0(static_cast<float>(F.Y0)), X1(static_cast<float>(F.X1)),
        Y1(static_cast<float>(F.Y1)) {}
};

// Drawing from the game's own frame keeps the box in the place where the game writes its text.
void Frame(Raster& R, const game::TTextFrame& F) {
  const Corners c(F);
  Frame(R, c.X0, c.Y0, c.X1, c.Y1);
}

// This thin wrapper passes 0.8 and false to PaintSpace unchanged for every page.
void Background(Raster& R, std::uint32_t Seed, std::uint32_t A, std::uint32_t B) {
  PaintSpace(R, Seed, Hex(A), Hex(B), 0.8f, false);
}

// The order is space, glow, ship, title, subtitle, and finally the menu frame on top of them.
void MainBackground(Raster& R) {
  Background(R, 1001, 0x2848B0, 0x702890);
  Glow(R, V2{130, 470}, 260, Hex(0x2060C0), 0.25f);
  PaintPlayerShip(R, 0.3f, 0, 0.2f, 2.0f, 600, 380);
  TextStyle s;
  s.Pixels = 64;
  s.Colour = Hex(0xFFFFFF);
  s.Bottom = Hex(0x78A8E8);
  s.GlowColour = Hex(0x3070FF);
  s.GlowAmount = 0.8f;
  s.GlowRadius = 5;
  s.ShadowOffset = 3;
  // The title and subtitle are centred at x=400, the middle of an 800-px-wide page.
  DrawText(R, "VANTORIX", 400, 75, s);
  s.Pixels = 24;
  s.Colour = Hex(0xFFE8A0);
  s.Bottom = Hex(0xE09030);
  s.GlowColour = Hex(0xFF8020);
  s.GlowAmount = 0.5f;
  DrawText(R, "L U M B R E L L", 400, 128, s);
  // The menu frame is drawn last so nothing covers it.
  Frame(R, game::MenuFrame);
}

// There are ten rows at fixed heights. Even rows get a stripe, and the first three rank numbers
// use a different colour.
void TopRanks(Raster& R) {
  Background(R, 1002, 0x1850A0, 0x206070);
  Header(R, "ЛУЧШИЕ ПИЛОТЫ", 95);
  Frame(R, game::RecordsFrame);
  const Corners f(game::RecordsFrame);
  const float ys[10] = {155, 191, 227, 263, 299, 340, 378, 415, 447, 484};
  for (int i = 0; i < 10; ++i) {
    // Each row's text sits 10 px below its listed height.
    const float y = ys[i] + 10;
    if (i % 2 == 0) FillBox(R, f.X0 + 10, y - 15, f.X1 - 10, y + 15, Hex(0x103050), 0.5f, 4);
    // Rank numbers are right-aligned at x=228, just left of the heading at 238.
    Line(R, std::to_string(i + 1) + ".", 228, y, 18, i < 3 ? Hex(0xFFD870) : Hex(0x80A8D0), Align::Right);
  }
  Line(R, "Имя", 238, 140, 14, Hex(0x6A90B8));
  Line(R, "Очки", 431, 140, 14, Hex(0x6A90B8));
}

void Credits(Raster& R) {
  Background(R, 1003, 0x602080, 0x205090);
  Header(R, "АВТОРЫ", 100);
  // The credits frame spans 150..650, so lines centred at x=400 sit in its middle.
  Frame(R, 150, 150, 650, 360);
  const char* lines[] = {"Vantorix: Lumbrell", "Игра, графика, звуки и музыка", "созданы программой из этого проекта",
                         "Голоса пилота: синтезатор речи", "Шрифт: DejaVu Sans Condensed Bold"};
  for (int i = 0; i < 5; ++i) Line(R, lines[i], 400, 185.f + i * 38, i ? 18 : 24, i ? Hex(0xB8D0E8) : Hex(0xFFE8A0), Align::Centre);
}

void Help(Raster& R) {
  Background(R, 1004, 0x205090, 0x206050);
  Header(R, "ПОМОЩЬ", 40);
  Frame(R, 60, 70, 740, 370);
  const char* lines[] = {"Мышь: полёт влево и вправо", "Левая кнопка: основное оружие", "Правая кнопка: ракеты",
                         "Esc: пауза      F1: энциклопедия", "Звук, графика и управление: в настройках"};
  // The help lines are 24 px apart starting at y=95.
  for (int i = 0; i < 5; ++i) Line(R, lines[i], 90, 95.f + i * 24, 17, Hex(0xC0D8F0));
  const char* bonus[8] = {"Очки: +50", "Усиление пушки", "Броня", "Ракеты: +4", "Боковые пушки",
                          "Неуязвимость", "Бомба", "Веер огня"};
  for (int k = 1; k <= 8; ++k) {
    // The bonuses sit in two columns of four: kinds 1–4 at x=90 and 5–8 at x=420, rows 34 px apart
    // from 230. For example, k=6 lands at (420, 264).
    const float x = k <= 4 ? 90.f : 420.f, y = 230.f + ((k - 1) % 4) * 34;
    // A Phase of 0.05 shows the capsule nearly face-on (|cos(0.1π)| is about 0.95), so the emblem
    // shows. At K=0.9 its centre is (x+12.4, y-0.6), left of the text at x+36.
    PaintBonus(R, k, 0.05f, 0.9f, x - 2, y - 15);
    Line(R, bonus[k - 1], x + 36, y, 17, Hex(0xE8F0FF));
  }
}

void Victory(Raster& R) {
  Background(R, 1005, 0xB08020, 0x2060B0);
  Header(R, "ПОБЕДА!", 110, 72);
  Line(R, "Захватчики разбиты. Земля свободна.", 400, 190, 22, Hex(0xFFE8A0), Align::Centre);
  PaintPlayerShip(R, 0, 0, 0.2f, 1.6f, 140, 260);
  Frame(R, game::VictoryFrame);
}

// Upper selects the top or bottom half of the doors. The lower half reads noise 50 units further
// down, so the two halves do not repeat each other.
void Door(Raster& R, bool Upper) {
  const float w = static_cast<float>(R.W), h = static_cast<float>(R.H);
  GradientBox(R, 0, 0, w, h, Hex(0x3A4250), Hex(0x222832));
  for (int y = 0; y < R.H; ++y)
    for (int x = 0; x < R.W; ++x) {
      const float n = Fbm(x * 0.05f, y * 0.05f + (Upper ? 0 : 50), 3, 55);
      Px& p = R.At(x, y);
      // Noise varies the brightness to between 0.85 and 1.15 of the gradient.
      const float k = 0.85f + 0.3f * n;
      p.R *= k, p.G *= k, p.B *= k;
    }
  // Dark vertical seams run every 200 px starting at x=100.
  for (float x = 100; x < w; x += 200) FillBox(R, x - 1, 0, x + 1, h, Hex(0x161A20));
  // The meeting edge: hazard stripes.
  const float e0 = Upper ? h - 40 : 0, e1 = Upper ? h : 40;
  FillBox(R, 0, e0, w, e1, Hex(0xD0A020));
  // The stripes run from -40 to w+40 so the slanted ends still cover the band's edges. Each is 20
  // px wide and slants by the band's height.
  for (float x = -40; x < w + 40; x += 40)
    FillPolygon(R, {{x, e0}, {x + 20, e0}, {x + 20 + (e1 - e0), e1}, {x + (e1 - e0), e1}}, Hex(0x181818));
  // A dark 4-px line runs along the band's inner side.
  FillBox(R, 0, Upper ? e0 - 4 : e1, w, Upper ? e0 : e1 + 4, Hex(0x101214));
  // The rivet rows stay clear of the hazard band: 20 and h-60 on the upper door, 60 and h-20 on
  // the lower.
  Rivets(R, 20, Upper ? 20 : 60, w - 20, Upper ? h - 60 : h - 20, 40);
  if (Upper) {
    // The upper door carries a dark screen with right-aligned labels at fixed positions.
    FillBox(R, 240, 0, 560, 186, Hex(0x0A1018), 1, 8);
    StrokeBox(R, 240, 0, 560, 186, 2, Hex(0x4A7AA0), 1, 8);
    TextStyle s = Caption(20, false);
    s.Colour = Hex(0x70E070);
    s.Bottom = Hex(0x40A040);
    DrawText(R, "МИССИЯ", 376, 25, s, Align::Right);
    DrawText(R, "УРОВЕНЬ", 376, 63, s, Align::Right);
    DrawText(R, "ЭПИЗОД", 437, 159, s, Align::Right);
    DrawLine(R, V2{260, 100}, V2{540, 100}, 1, Hex(0x2A5070));
  } else {
    // The lower door fills the results frame and draws faint lines across it every 3 px.
    const Corners f(game::ResultsFrame);
    FillBox(R, f.X0, f.Y0, f.X1, f.Y1, Hex(0x081008), 1, 8);
    StrokeBox(R, f.X0, f.Y0, f.X1, f.Y1, 2, Hex(0x3A7A4A), 1, 8);
    for (float y = f.Y0 + 2; y < f.Y1 - 2; y += 3) FillBox(R, f.X0 + 2, y, f.X1 - 2, y + 1, Hex(0x0E1A0E), 0.8f);
  }
}

// The panel is a fixed 102×600 layout of dark slots at set coordinates. Labels are centred at
// x=51.
void LeftPanel(Raster& R) {
  GradientBox(R, 0, 0, 102, 600, Hex(0x343C4A), Hex(0x1E242E));
  StrokeBox(R, 98, 0, 101, 600, 2, Hex(0x5A6A80));
  auto slot = [&](float x0, float y0, float x1, float y1) {
    FillBox(R, x0, y0, x1, y1, Hex(0x0A0E14), 1, 4);
    StrokeBox(R, x0, y0, x1, y1, 1.2f, Hex(0x4A6078), 1, 4);
  };
  auto label = [&](std::string_view t, float y) {
    TextStyle s = Caption(11, false);
    s.Colour = Hex(0x8AB0D0);
    s.Bottom = Hex(0x6A90B0);
    DrawText(R, t, 51, y, s);
  };
  label("ОРУЖИЕ", 28);
  slot(2, 38, 38, 86);
  slot(2, 98, 38, 132);
  slot(8, 132, 36, 150);
  label("ОЧКИ", 200);
  slot(1, 209, 75, 229);
  slot(20, 236, 34, 460);
  slot(12, 152, 46, 192);
  label("МИССИЯ", 461);
  slot(32, 471, 62, 491);
  label("УРОВЕНЬ", 514);
  slot(32, 524, 62, 544);
  slot(8, 548, 92, 598);
  // With Step 86, rivets land only at x=8 and x=94 on rows 8 and 590, one near each corner.
  Rivets(R, 8, 8, 94, 590, 86);
}

// The book page has a fixed 800×600 layout with faint lines every 3 px.
void BookBackground(Raster& R) {
  GradientBox(R, 0, 0, 800, 600, Hex(0x2A3038), Hex(0x15181E));
  FillBox(R, 12, 12, 788, 588, Hex(0x06101A), 1, 14);
  StrokeBox(R, 12, 12, 788, 588, 3, Hex(0x4A6A88), 1, 14);
  for (float y = 14; y < 586; y += 3) FillBox(R, 14, y, 786, y + 1, Hex(0x0A1824), 0.6f);
  // The header sits at the left: the close button takes the middle of the top.
  TextStyle s = Caption(24, true);
  // The title is left-aligned at x=60 to keep the middle of the top free.
  DrawText(R, "ЭНЦИКЛОПЕДИЯ", 60, 50, s, Align::Left);
  auto frame = [&](const game::TTextFrame& F) {
    const Corners f(F);
    StrokeBox(R, f.X0, f.Y0, f.X1, f.Y1, 1.5f, Hex(0x3A80A8), 1, 4);
    for (V2 c : {V2{f.X0, f.Y0}, V2{f.X1, f.Y0}, V2{f.X0, f.Y1}, V2{f.X1, f.Y1}}) Glow(R, c, 6, Cyan, 0.5f);
  };
  frame(game::BookArtFrame);
  // This frame and the last one use literal corners next to the game's named ones.
  frame({80, 312, 204, 438});
  frame(game::BookStatsFrame);
  frame(game::BookLinesFrame);
  frame({598, 20, 792, 566});
}

// Kind indexes both names and EnemyKindTable; the art# rule clamps it to 1..19 and names[0] is
// never used.
void Art(Raster& R, int Kind) {
  const float w = static_cast<float>(R.W), h = static_cast<float>(R.H), cx = w / 2;
  GradientBox(R, 0, 0, w, h, Hex(0x0C2440), Hex(0x06101E));
  for (float x = 5; x < w; x += 15) FillBox(R, x, 0, x + 1, h, Hex(0x1A4068), 0.6f);
  for (float y = 5; y < h; y += 15) FillBox(R, 0, y, w, y + 1, Hex(0x1A4068), 0.6f);
  static const char* const names[20] = {"",        "enemy1",   "enemy2",   "enemy3",   "s_enemy1", "s_enemy2", "enemy4",
                                        "s_enemy3", "enemy5",   "s_enemy4", "enemy6",   "enemy7",   "s_enemy5", "enemy8",
                                        "enemy9",  "s_enemy6", "s_enemy7", "enemy10",  "enemy11",  "enemy12"};
  // The model's cell size comes from the manifest; if the picture is not found, 64×56 is used
  // instead.
  const game::TManifestPicture* m = game::DataManifest().FindPicture("ModelsList", names[Kind]);
  const float mw = m ? static_cast<float>(m->CellWidth) : 64, mh = m ? static_cast<float>(m->CellHeight) : 56;
  // The scale fits the model into the width less 30 and a height of 130. For example, w=200 and
  // 64×56 give min(2.66, 2.32)=2.32.
  const float k = std::min((w - 30) / mw, 130 / mh);
  Glow(R, V2{cx, 90}, 80, Hex(0x3080C0), 0.35f);
  // The model is centred at (cx, 90), over the glow.
  PaintEnemyModel(R, Kind, 0.1f, k, cx - mw * k / 2, 90 - mh * k / 2);
  // From y=168 down, a dark band sits under the name.
  FillBox(R, 0, 168, w, h, Hex(0x04101C), 0.85f);
  TextStyle s = Caption(14, true);
  s.GlowAmount = 0.3f;
  DrawText(R, std::string(game::EnemyKindTable[Kind].BookName), cx, 184, s);
  StrokeBox(R, 1, 1, w - 1, h - 1, 2, Hex(0x4A90C0));
}

}  // namespace

void AddInterfacePainters(std::vector<PainterRule>& Rules) {
  struct Caption2 {
    const char* Name;
    const char* Text;
  };
  for (const Caption2& b :
       {Caption2{"NewGameButton", "Новая игра"}, {"TopRanksButton", "Рекорды"}, {"OptionsButton", "Настройки"},
        {"HelpButton", "Помощь"}, {"CreditsButton", "Авторы"}, {"ExitGameButton", "Выход"}, {"BackButton", "Назад"},
        {"SoundOptionsButton", "Звук"}, {"GraphicOptionsButton", "Графика"}, {"ControlsOptionsButton", "Управление"},
        {"ChooseEpisode1Button", "Эпизод 1"}, {"ChooseEpisode2Button", "Эпизод 2"}, {"easy", "Легкий"},
        {"normal", "Нормальный"}, {"hard", "Трудный"}, {"clear", "Очистить"}, {"ays_ok", "Да"}, {"ays_cancel", "Нет"},
        {"gameovermain", "Главное меню"}, {"gameoverexit", "Выход"}, {"pausemenulaptop", "Энциклопедия"},
        {"pausemenuresume", "Продолжить"}, {"pausemenumain", "Главное меню"}, {"pausemenuexit", "Выход"}}) {
    // The lambda captures its own std::string copy of the caption.
    const std::string text = b.Text;
    // C.Lighted picks the lit or idle look, so one rule draws both frames of a button.
    Rules.push_back({b.Name, [text](Raster& R, const Cell& C) { Button(R, C, text, C.Lighted); }});
  }
  for (int n = 1; n <= 5; ++n) {
    const std::string text = "Миссия " + std::to_string(n);
    // The plain mission picture draws the locked look, while its "lighted" twin draws an unlocked
    // lit button.
    Rules.push_back({"mission" + std::to_string(n), [text](Raster& R, const Cell& C) { Button(R, C, text, false, true); }});
    Rules.push_back({"mission" + std::to_string(n) + "lighted", [text](Raster& R, const Cell& C) { Button(R, C, text, true); }});
  }
  for (const Caption2& b : {Caption2{"mouse", "Мышь"}, {"keyboard", "Клавиатура"}, {"joystick", "Джойстик"}}) {
    const std::string name = b.Name, text = b.Text;
    // name is captured as well, because the painter chooses its icon by comparing it.
    Rules.push_back({name, [name, text](Raster& R, const Cell& C) {
                       const bool lit = C.Lighted;
                       if (lit) Glow(R, V2{75, 45}, 90, Cyan, 0.25f);
                       Panel(R, 0, 0, 150, 90, 10, lit ? Hex(0x3C6698) : Hex(0x2A3850), lit ? Hex(0x183258) : Hex(0x121A28),
                             lit ? Hex(0x9AD8FF) : Hex(0x5A7498));
                       const C3 ic = lit ? Hex(0xFFFFFF) : Hex(0x98B4D4);
                       // These are std::string comparisons against literals; any name other than
                       // the first two gets the third icon.
                       if (name == "mouse") {
                         StrokeBox(R, 62, 10, 88, 50, 2.5f, ic, 1, 12);
                         DrawLine(R, V2{75, 11}, V2{75, 26}, 2, ic);
                       } else if (name == "keyboard") {
                         StrokeBox(R, 40, 16, 110, 48, 2.5f, ic, 1, 4);
                         for (int i = 0; i < 5; ++i)
                           for (int j = 0; j < 2; ++j) FillBox(R, 47.f + i * 12, 22.f + j * 11, 55.f + i * 12, 29.f + j * 11, ic);
                       } else {
                         FillBox(R, 52, 38, 98, 50, ic, 1, 5);
                         DrawLine(R, V2{75, 40}, V2{75, 16}, 4, ic);
                         FillCircle(R, V2{75, 14}, 6, lit ? Hex(0xFF6060) : Hex(0xB05050));
                       }
                       DrawText(R, text, 75, 70, Caption(18, lit));
                     }});
  }
  Rules.push_back({"close", [](Raster& R, const Cell& C) {
                     const bool lit = C.Lighted;
                     Panel(R, 0, 0, 40, 40, 8, lit ? Hex(0x983C3C) : Hex(0x502A2A), lit ? Hex(0x581818) : Hex(0x281212),
                           lit ? Hex(0xFFA0A0) : Hex(0x985A5A));
                     DrawLine(R, V2{12, 12}, V2{28, 28}, 3.5f, lit ? Hex(0xFFFFFF) : Hex(0xE0B0B0));
                     DrawLine(R, V2{28, 12}, V2{12, 28}, 3.5f, lit ? Hex(0xFFFFFF) : Hex(0xE0B0B0));
                   }});
  Rules.push_back({"b#", [](Raster& R, const Cell& C) {
                     const int k = C.Number;
                     // Numbers 1 to 19 show the book name; anything else shows dashes. Only k==0
                     // also dims the text.
                     const std::string text = k >= 1 && k <= 19 ? std::string(game::EnemyKindTable[k].BookName) : "- - -";
                     const float w = static_cast<float>(C.W), h = static_cast<float>(C.H);
                     Panel(R, 0, 0, w, h, 5, C.Lighted ? Hex(0x2A6078) : Hex(0x14303E), C.Lighted ? Hex(0x103040) : Hex(0x0A1820),
                           C.Lighted ? Hex(0x80E0FF) : Hex(0x3A7088));
                     TextStyle s = Caption(14, C.Lighted);
                     if (k == 0) s.Colour = s.Bottom = Hex(0x4A6070);
                     DrawText(R, text, 12, h / 2, s, Align::Left);
                   }, 0.5f, "BookList"});
  Rules.push_back({"minus", [](Raster& R, const Cell& C) {
                     Panel(R, 0, 0, 24, 24, 6, C.Lighted ? Hex(0x3C6698) : Hex(0x2A3850), Hex(0x121A28), C.Lighted ? Hex(0x9AD8FF) : Hex(0x5A7498));
                     // The minus and plus buttons share the same plate; plus adds a vertical
                     // stroke.
                     DrawLine(R, V2{7, 12}, V2{17, 12}, 3, C.Lighted ? InkLit : Ink);
                   }});
  Rules.push_back({"plus", [](Raster& R, const Cell& C) {
                     Panel(R, 0, 0, 24, 24, 6, C.Lighted ? Hex(0x3C6698) : Hex(0x2A3850), Hex(0x121A28), C.Lighted ? Hex(0x9AD8FF) : Hex(0x5A7498));
                     DrawLine(R, V2{7, 12}, V2{17, 12}, 3, C.Lighted ? InkLit : Ink);
                     DrawLine(R, V2{12, 7}, V2{12, 17}, 3, C.Lighted ? InkLit : Ink);
                   }});
  Rules.push_back({"element", [](Raster& R, const Cell&) {
                     FillBox(R, 2, 2, 14, 22, Hex(0x0C1420), 1, 3);
                     StrokeBox(R, 2, 2, 14, 22, 1.2f, Hex(0x3A5070), 1, 3);
                   }});
  Rules.push_back({"element_checked", [](Raster& R, const Cell&) {
                     Glow(R, V2{8, 12}, 10, Hex(0x40FF80), 0.4f);
                     GradientBox(R, 2, 2, 14, 22, Hex(0xA0FFB0), Hex(0x20A040), 3);
                     StrokeBox(R, 2, 2, 14, 22, 1.2f, Hex(0xC0FFD0), 1, 3);
                   }});
  for (const Caption2& b : {Caption2{"music_volume", "Музыка"}, {"sound_volume", "Звуковые эффекты"}, {"radiovox_volume", "Радиосвязь"}}) {
    const std::string text = b.Text;
    Rules.push_back({b.Name, [text](Raster& R, const Cell& C) {
                       FillBox(R, 0, 0, static_cast<float>(C.W), static_cast<float>(C.H), Hex(0x0A1424), 0.9f, 6);
                       StrokeBox(R, 0, 0, static_cast<float>(C.W), static_cast<float>(C.H), 1.2f, Hex(0x3A5A80), 1, 6);
                       DrawText(R, text, 12, C.H / 2.f, Caption(17, true), Align::Left);
                     }});
  }
  Rules.push_back({"ays_panel", [](Raster& R, const Cell& C) {
                     const float w = static_cast<float>(C.W), h = static_cast<float>(C.H);
                     Panel(R, 0, 0, w, h, 10, Hex(0x243048), Hex(0x101826), Hex(0x80B0E0));
                     DrawText(R, "Вы уверены?", w / 2, 26, Caption(20, true));
                   }});
  Rules.push_back({"enter_name", [](Raster& R, const Cell& C) {
                     const float w = static_cast<float>(C.W), h = static_cast<float>(C.H);
                     Panel(R, 0, 0, w, h, 12, Hex(0x243048), Hex(0x101826), Hex(0x80B0E0));
                     DrawText(R, "Новый рекорд! Введите имя:", w / 2, 24, Caption(19, true));
                     const Corners f(game::NameFrame);
                     FillBox(R, f.X0, f.Y0, f.X1, f.Y1, Hex(0x04080C), 1, 5);
                     StrokeBox(R, f.X0, f.Y0, f.X1, f.Y1, 1.5f, Hex(0x40A0E0), 1, 5);
                     DrawText(R, "Enter: готово", w / 2, 100, Caption(13, false));
                   }});
  Rules.push_back({"ready", [](Raster& R, const Cell& C) {
                     TextStyle s;
                     s.Pixels = 50;
                     s.Colour = Hex(0xFFFFFF);
                     s.Bottom = Hex(0xFFC040);
                     s.GlowColour = Hex(0xFF8020);
                     s.GlowAmount = 0.8f;
                     s.GlowRadius = 4;
                     s.ShadowOffset = 3;
                     DrawText(R, "ПРИГОТОВЬТЕСЬ!", C.W / 2.f, C.H / 2.f, s);
                   }, 0.45f});
  Rules.push_back({"newlevel_mission", [](Raster& R, const Cell& C) { Digit(R, C, Hex(0x60F060)); }, 0.4f});
  Rules.push_back({"scorefont", [](Raster& R, const Cell& C) { Digit(R, C, Hex(0xFFC040)); }, 0.4f});
  Rules.push_back({"scorefont2", [](Raster& R, const Cell& C) { Digit(R, C, Hex(0x60E0FF)); }, 0.4f});
  Rules.push_back({"scorefont3", [](Raster& R, const Cell& C) { Digit(R, C, Hex(0x70F070)); }, 0.4f});
  Rules.push_back({"incoming_message", [](Raster& R, const Cell& C) {
                     // Frames 0 to 9 draw the bright state and later frames the dim one, so the
                     // notice blinks.
                     const bool on = C.Frame < 10;
                     Panel(R, 0, 0, 200, 40, 8, Hex(0x203828), Hex(0x0C1810), on ? Hex(0x80FF90) : Hex(0x3A7044));
                     TextStyle s = Caption(14, on);
                     s.Colour = on ? Hex(0xE0FFE0) : Hex(0x70A070);
                     s.Bottom = on ? Hex(0x80FF90) : Hex(0x508050);
                     s.GlowColour = Hex(0x40FF60);
                     DrawText(R, "Новая запись [F1]", 100, 20, s);
                   }});
  Rules.push_back({"pausemenupanel", [](Raster& R, const Cell&) {
                     GradientBox(R, 0, 0, 800, 170, Hex(0x1A2434), Hex(0x0A1018));
                     FillBox(R, 0, 0, 800, 3, Hex(0x60A0D0));
                     FillBox(R, 0, 167, 800, 170, Hex(0x60A0D0));
                     TextStyle s = Caption(40, true);
                     // The pause caption sits at x=150 on a fixed 800×170 bar.
                     DrawText(R, "ПАУЗА", 150, 85, s);
                     Rivets(R, 20, 20, 780, 150, 95);
                   }});
  Rules.push_back({"1fx1", [](Raster& R, const Cell& C) {
                     // Interference lines rolling down over the frozen game.
                     for (int y = 0; y < 600; ++y) {
                       // Every fourth row is darkened, and adding Frame shifts which rows: on
                       // frame 1, rows 3, 7, 11 and so on.
                       if ((y + C.Frame) % 4 != 0) continue;
                       for (int x = 0; x < 800; ++x) R.Blend(x, y, Hex(0x0A1A2A), 1);
                     }
                   }});
  Rules.push_back({"stvorka1", [](Raster& R, const Cell&) { Door(R, true); }});
  Rules.push_back({"stvorka2", [](Raster& R, const Cell&) { Door(R, false); }});
  Rules.push_back({"leftpanel", [](Raster& R, const Cell&) { LeftPanel(R); }});
  Rules.push_back({"primary#", [](Raster& R, const Cell& C) {
                     // The barrel count follows the same rule as Gun, but at a fixed 32-px scale
                     // with 8-px spacing around x=16.
                     const int n = std::clamp(C.Number, 1, 5);
                     const int barrels = n == 1 ? 1 : n <= 3 ? 2 : 3;
                     for (int b = 0; b < barrels; ++b) {
                       const float x = 16 + (b - (barrels - 1) / 2.f) * 8;
                       Shade(R, Shape::Cap({x, 6}, {x, 26}, 5), Material{Hex(n >= 4 ? 0xB890E0 : 0x90A8C8), 2, 1.3f, 0.7f, 30, 0, 0.03f});
                       Glow(R, V2{x, 5}, 5, Hex(0x80C0FF), 0.7f);
                     }
                     Shade(R, Shape::Rect({16, 28}, 12, 5, 3), Material{Hex(0x6A7A90), 2, 1.2f, 0.5f, 25, 0, 0.05f});
                     // Because of the clamp, roman[0] is never used.
                     static const char* const roman[6] = {"", "I", "II", "III", "IV", "V"};
                     DrawText(R, roman[n], 16, 39, Caption(11, true));
                   }, 0.5f, "InterFaceList"});
  Rules.push_back({"secondary#", [](Raster& R, const Cell& C) {
                     // Number 0 draws greyed rockets without the flame glow.
                     const bool empty = C.Number == 0;
                     const C3 c = empty ? Hex(0x404650) : Hex(0xE0E0D8);
                     for (float x : {10.f, 22.f}) {
                       Shade(R, Shape::Cap({x, 6}, {x, 22}, 6), Material{c, 2, 1.2f, 0.6f, 25, 0, 0.03f});
                       Shade(R, Shape::Polygon({{x, 1}, {x + 3, 6}, {x - 3, 6}}), Material{empty ? Hex(0x503030) : Hex(0xD03030), 1, 1, 0.5f, 20, 0, 0});
                       if (!empty) Glow(R, V2{x, 27}, 4, Hex(0xFF9030), 0.8f);
                     }
                   }, 0.5f, "InterFaceList"});
  Rules.push_back({"godindicator", [](Raster& R, const Cell& C) {
                     GradientBox(R, 1, 0, 11, 230, Hex(0xFFF0A0), Hex(0xC08010), 4);
                     for (int i = 0; i < 6; ++i) {
                       // Six glows 38 px apart scroll down the 230-px bar once per Phase cycle.
                       // fmod wraps them back to the top.
                       const float y = std::fmod(C.Phase() * 230 + i * 38.f, 230.f);
                       Glow(R, V2{6, y}, 8, Hex(0xFFFFFF), 0.6f);
                     }
                   }});
  Rules.push_back({"face_empty", [](Raster& R, const Cell& C) { Face(R, C, 0); }});
  Rules.push_back({"face_speak", [](Raster& R, const Cell& C) { Face(R, C, 1); }});
  Rules.push_back({"face_hit", [](Raster& R, const Cell& C) { Face(R, C, 2); }});
  Rules.push_back({"face_fx", [](Raster& R, const Cell& C) {
                     // Sparse bright specks of a noisy video line, and a rolling bar.
                     Rng rng(C.Seed + static_cast<std::uint64_t>(C.Frame) * 7);
                     // 40 specks go at random pixels within the cell.
                     for (int i = 0; i < 40; ++i) R.Blend(rng.Int(C.W), rng.Int(C.H), Hex(0xC0FFFF), 1);
                     const float y = C.Phase() * C.H;
                     FillBox(R, 1, y, C.W - 1.f, y + 1.5f, Hex(0x80D0E0), 1);
                   }});
  Rules.push_back({"background", [](Raster& R, const Cell&) { MainBackground(R); }});
  Rules.push_back({"topranks", [](Raster& R, const Cell&) { TopRanks(R); }});
  Rules.push_back({"credits", [](Raster& R, const Cell&) { Credits(R); }});
  Rules.push_back({"help", [](Raster& R, const Cell&) { Help(R); }});
  Rules.push_back({"finish_bg", [](Raster& R, const Cell&) { Victory(R); }});
  Rules.push_back({"bg", [](Raster& R, const Cell&) { BookBackground(R); }, 0.5f, "BookList"});
  // The clamp keeps Art's lookups in names and EnemyKindTable within range.
  Rules.push_back({"art#", [](Raster& R, const Cell& C) { Art(R, std::clamp(C.Number, 1, 19)); }});
  Rules.push_back({"fx", [](Raster& R, const Cell& C) {
                     // Hologram scan over the encyclopedia model.
                     const float y = C.Phase() * C.H;
                     // The scan line is cut to an integer row for Add, while the glow below uses
                     // the exact y.
                     for (int x = 0; x < C.W; ++x) R.Add(x, static_cast<int>(y), Hex(0x60E0FF), 1);
                     GlowLine(R, V2{0, y}, V2{static_cast<float>(C.W), y}, 4, Hex(0x40B0FF), 0.6f);
                     for (V2 c : {V2{2, 2}, V2{C.W - 2.f, 2}, V2{2, C.H - 2.f}, V2{C.W - 2.f, C.H - 2.f}}) Glow(R, c, 6, Cyan, 0.9f);
                   }, 0.35f, "BookList"});
}

}  // namespace mkdata
