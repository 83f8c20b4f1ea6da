// Fire, light and smoke: explosions that burn out to a blank last frame, shock meshes,
// muzzle flashes, shots and their glows, splinters, smoke, engine flames, the weapon
// overlays of the ship and the bonuses.
#include "tools/mkdata/Art.h"
#include "tools/mkdata/Shapes.h"

namespace mkdata {

namespace {

// Black-body-ish ramp: 0 dark red .. 1 white.
C3 Fire(float T) {
  // Clamping first sends out-of-range temperatures to an end of the ramp. Each later branch remaps
  // its own band to 0..1 for Mix. For example, T=0.5 gives (0.5-0.35)/0.3=0.5, halfway between the
  // second and third stops.
  T = Clamp01(T);
  // The bands split 0..1 at 0.35, 0.65 and 0.85, and each divisor is its band's width. Every band
  // therefore starts at the stop where the one before it ended, so the ramp has no jumps.
  if (T < 0.35f) return Mix(Hex(0x3A0800), Hex(0xC02808), T / 0.35f);
  if (T < 0.65f) return Mix(Hex(0xC02808), Hex(0xFF9A20), (T - 0.35f) / 0.3f);
  if (T < 0.85f) return Mix(Hex(0xFF9A20), Hex(0xFFE880), (T - 0.65f) / 0.2f);
  // Only T≥0.85 gets here; T=1 gives (1-0.85)/0.15=1, which is exactly the last stop.
  return Mix(Hex(0xFFE880), Hex(0xFFFFFF), (T - 0.85f) / 0.15f);
}

// A fireball with debris, for frames 0..Frames-2; the last frame stays blank.
void Explosion(Raster& R, const Cell& C, float Heat, C3 Tint) {
  // Frames-1 is the last frame index, so that frame (and any beyond it) stays untouched and the
  // explosion burns out to nothing.
  if (C.Frame >= C.Frames - 1) return;
  // Dividing by Frames-2 makes the last drawn frame reach t=1. With 10 frames, frame 4 gives
  // t=0.5, frame 8 gives t=1 and frame 9 stays blank.
  const float t = static_cast<float>(C.Frame) / (C.Frames - 2);  // 0..1
  // maxr at 0.47 of the width keeps the full-grown fireball just inside the cell.
  const float cx = C.W / 2.f, cy = C.H / 2.f, maxr = C.W * 0.47f;
  // The radius starts at 35% of maxr and grows with sqrt(t), fast at first and then slower. At
  // t=0.25 it is 0.35+0.65*0.5=0.675 of maxr.
  const float rad = maxr * (0.35f + 0.65f * std::sqrt(t));
  const std::uint32_t seed = static_cast<std::uint32_t>(C.Seed);
  for (int y = 0; y < C.H; ++y)
    for (int x = 0; x < C.W; ++x) {
      // Samples sit at pixel centres (the +0.5), measured from the cell centre.
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // r is the distance in units of the current radius, so 1 lies on the nominal rim.
      const float r = std::sqrt(dx * dx + dy * dy) / rad;
      // The noise coordinates drift with t in opposite directions on each axis, so the billows
      // churn from frame to frame instead of staying put.
      const float n = Fbm(dx * 0.09f + t * 1.5f, dy * 0.09f - t * 2.f, 4, seed);
      // edge falls from 1 at the centre to 0 at the rim. Noise re-centred on 0.5 and scaled by 0.9
      // pushes the rim in or out, which makes it ragged.
      const float edge = 1 - r + (n - 0.5f) * 0.9f;
      // Pixels beyond the ragged rim are skipped, leaving them exactly as they were.
      if (edge <= 0) continue;
      // edge*2.5 reaches full density 0.4 inside the rim, so the cloud is solid with a soft
      // border. The t factor fades the whole cloud out over the late frames.
      const float dens = Clamp01(edge * 2.5f) * (1 - Smooth(0.7f, 1.08f, t));
      // Heat falls toward the rim and with time; (1-t*0.85) keeps 15% of it at t=1. A Heat of 1.15
      // pushes temperatures further up the Fire ramp.
      const float temp = Clamp01(edge * 1.6f * Heat * (1 - t * 0.85f) + (n - 0.5f) * 0.4f);
      // Cooling gas turns to grey smoke.
      const C3 smoke = Hex(0x3C3430) * (0.6f + n * 0.6f);
      // Low temperatures show only the smoke colour and hotter ones the tinted fire colour. Smooth
      // chooses the mix between them from temp.
      const C3 col = Mix(smoke, Fire(temp) * Tint, Smooth(0.05f, 0.35f, temp));
      // dens is the blend weight, so thin gas at the edges lets what is underneath show through.
      R.Blend(x, y, col, dens);
    }
  // Debris: sparks flying out with short trails.
  Rng rng(C.Seed ^ 0xDEB);
  // All three random draws come before the life check. A spark that has died therefore does not
  // shift the random values of the sparks after it, and each spark keeps its path across frames.
  for (int i = 0; i < 14; ++i) {
    const float ang = rng.Range(0, 2 * Pi), sp = rng.Range(0.45f, 1.f);
    const float life = rng.Range(0.5f, 1.f);
    if (t > life) continue;
    const V2 d{std::cos(ang), std::sin(ang)};
    // The head moves out with sqrt(t/life) and reaches 1.05*sp*maxr when the spark dies. The tail
    // trails 0.18*maxr behind it, clamped so it never passes the centre.
    const float r1 = maxr * sp * std::sqrt(t / life) * 1.05f, r0 = std::max(0.f, r1 - maxr * 0.18f);
    // k drops linearly to 0 at the spark's life. It dims the trail and cools its colour from
    // Fire(1) toward Fire(0.7).
    const float k = 1 - t / life;
    GlowLine(R, V2{cx, cy} + d * r0, V2{cx, cy} + d * r1, 1.6f, Fire(0.7f + 0.3f * k) * Tint, 0.9f * k, 1);
  }
  // The opening flash shows only in the first 30% of the animation. Its strength falls linearly
  // from 1.2 to 0 at t=0.3 while its radius grows.
  if (t < 0.3f) Glow(R, V2{cx, cy}, maxr * (0.5f + t), Hex(0xFFF4C0), 1.2f * (1 - t / 0.3f), 1.5f);
}

// The shock ring drawn over an explosion (the game stretches it larger).
void Mesh(Raster& R, const Cell& C, C3 Colour) {
  // This has the same blank-last-frame rule as Explosion, so the ring vanishes on the final frame.
  if (C.Frame >= C.Frames - 1) return;
  const float t = static_cast<float>(C.Frame) / (C.Frames - 2);
  const float cx = C.W / 2.f, cy = C.H / 2.f;
  // The ring radius grows from 15% to 100% of 0.46*W along sqrt(t). Its half-width w shrinks to
  // 40% by t=1.
  const float rad = C.W * 0.46f * (0.15f + 0.85f * std::sqrt(t)), w = C.W * 0.08f * (1 - t * 0.6f);
  // k fades the ring linearly over the whole animation.
  const float k = 1 - t;
  for (int y = 0; y < C.H; ++y)
    for (int x = 0; x < C.W; ++x) {
      // d is the distance from the ring's centre line measured in half-widths. Only d<1 is lit,
      // with quadratic falloff, so the edge is soft.
      const float d = std::fabs(Length(V2{x + 0.5f - cx, y + 0.5f - cy}) - rad) / w;
      // Add is used rather than Blend, and the weight is 1.4 at the centre line when t=0.
      if (d < 1) R.Add(x, y, Colour, (1 - d) * (1 - d) * k * 1.4f);
    }
  // The sparkle shows only in the first 40%, fading linearly to nothing at t=0.4.
  if (t < 0.4f) Sparkle(R, V2{cx, cy}, C.W * 0.45f * (1 - t), Hex(0xE0F0FF), 1.2f * (1 - t / 0.4f), t * 2);
}

// A muzzle flash: a star of light that shrinks into a puff of smoke.
void Flash(Raster& R, const Cell& C, C3 Colour, bool Upward) {
  // The first half of the animation draws the flash; the smoke puffs below overlap the middle and
  // end of it.
  const float t = C.Progress();
  const float cx = C.W / 2.f, cy = C.H / 2.f, s = C.W * 0.45f;
  // The flash only shows while t<0.5; k falls from 1 to 0 over that half.
  if (t < 0.5f) {
    const float k = 1 - t / 0.5f;
    Glow(R, V2{cx, cy}, s * (0.6f + 0.4f * k), Colour, 1.3f * k, 1.6f);
    // Upward flips the streak toward smaller y; otherwise it runs toward larger y.
    const float dir = Upward ? -1.f : 1.f;
    GlowLine(R, V2{cx, cy}, V2{cx, cy + dir * s * k}, s * 0.25f, Lighter(Colour, 0.4f), 1.2f * k, 1.5f);
    Sparkle(R, V2{cx, cy}, s * 0.8f * k, Lighter(Colour, 0.6f), k, t);
  }
  // sm rises between t=0.1 and 0.5 and falls between 0.6 and 1, so the smoke peaks once the flash
  // has faded.
  const float sm = Smooth(0.1f, 0.5f, t) * (1 - Smooth(0.6f, 1.f, t));
  // The puffs are reseeded from C.Seed each frame, so with the same seed they keep their places
  // and only drift by the t term.
  Rng rng(C.Seed);
  for (int i = 0; i < 5; ++i) {
    // The puffs are scattered within ±0.3*s of the centre and rise by up to 0.3*s over the
    // animation.
    const V2 p{cx + rng.Range(-0.3f, 0.3f) * s, cy + rng.Range(-0.3f, 0.3f) * s - t * s * 0.3f};
    // Each puff's radius grows from 0.2*s to 0.5*s.
    FillCircle(R, p, s * (0.2f + 0.3f * t), Hex(0x6A625C), 0.55f * sm);
  }
}

// An energy bolt along the cell's height.
void Bolt(Raster& R, const Cell& C, C3 Core, C3 Halo, float Pulse = 0) {
  // Pulse scales the width between 1-Pulse and 1+Pulse over one cycle of Phase. The default of 0
  // keeps the bolt steady.
  const float cx = C.W / 2.f, k = 1 + Pulse * std::sin(C.Phase() * 2 * Pi);
  // The ends are inset by half the width so the round caps of the halo stay inside the cell's
  // height.
  GlowLine(R, V2{cx, C.W / 2.f}, V2{cx, C.H - C.W / 2.f}, C.W * 0.55f * k, Halo, 1.0f, 1.3f);
  // The core is at least 1.5 px wide, so thin cells still show a solid centre over the halo.
  DrawLine(R, V2{cx, C.W * 0.45f}, V2{cx, C.H - C.W * 0.45f}, std::max(1.5f, C.W * 0.32f), Lighter(Core, 0.5f));
}

// A glowing ball.
void Ball(Raster& R, const Cell& C, C3 Colour, float Pulse = 0.2f) {
  // With the default Pulse of 0.2, the ball breathes between 0.8 and 1.2 of its size once per
  // Phase cycle.
  const float cx = C.W / 2.f, cy = C.H / 2.f, k = 1 + Pulse * std::sin(C.Phase() * 2 * Pi);
  Glow(R, V2{cx, cy}, C.W * 0.5f * k, Colour, 1.1f, 1.4f);
  // The bright core is 0.2*W, so it sits well inside the glow radius of 0.5*W.
  FillCircle(R, V2{cx, cy}, C.W * 0.2f * k, Lighter(Colour, 0.7f));
}

// A small bomb turning over.
void Bomb(Raster& R, const Cell& C, C3 Colour) {
  const float cx = C.W / 2.f, cy = C.H / 2.f;
  // The shaded body is an ellipse 0.38 of the cell's width and height across.
  Shade(R, Shape::Ell({cx, cy}, C.W * 0.38f, C.H * 0.38f), Material{Colour, 3, 1.5f, 0.8f, 30, 0, 0.05f});
  const float a = C.Phase() * 2 * Pi;
  // The line through the body turns once per Phase cycle. The glow on one end marks it, so the
  // bomb looks like it is tumbling.
  const V2 d = Rotate(V2{C.W * 0.3f, 0}, a);
  DrawLine(R, V2{cx, cy} - d, V2{cx, cy} + d, 1.2f, Hex(0xFFE040));
  Glow(R, V2{cx, cy} + d, 3, Hex(0xFFB040), 0.9f);
}

// Fragment selects a small glowing dot that dims to half strength over the animation. Otherwise a
// rocket is drawn with a flickering flame.
void Rocket(Raster& R, const Cell& C, bool Fragment) {
  const float cx = C.W / 2.f;
  if (Fragment) {
    const float k = 1 - 0.5f * C.Progress();
    Glow(R, V2{cx, C.H / 2.f}, C.W * 0.5f, Hex(0xFFB040), 1.2f * k, 1.3f);
    FillCircle(R, V2{cx, C.H / 2.f}, 1.5f, Hex(0xFFF0C0));
    return;
  }
  // fl runs between 0.5 and 1 twice per Phase cycle, setting how far the flame reaches below
  // 0.62*H.
  const float fl = 0.75f + 0.25f * std::sin(C.Phase() * 2 * Pi * 2);
  // The flame is drawn first so the body shaded next covers its top end.
  GlowLine(R, V2{cx, C.H * 0.62f}, V2{cx, C.H * (0.62f + 0.36f * fl)}, C.W * 0.42f, Hex(0xFF9030), 1.1f, 1.4f);
  Shade(R, Shape::Cap({cx, 4}, {cx, C.H * 0.62f}, C.W * 0.45f), Material{Hex(0xD8D8D0), 2, 1.2f, 0.7f, 30, 0, 0.03f});
  // The nose triangle sits over the top of the body, which starts at y=4.
  Shade(R, Shape::Polygon({{cx, 1}, {cx + 2.3f, 6}, {cx - 2.3f, 6}}), Material{Hex(0xC03030), 1, 1, 0.5f, 20, 0, 0});
  // This fin and the next are mirror images about cx.
  FillPolygon(R, {{cx - 2, C.H * 0.5f}, {cx - 4.5f, C.H * 0.66f}, {cx - 2, C.H * 0.62f}}, Hex(0x903030));
  FillPolygon(R, {{cx + 2, C.H * 0.5f}, {cx + 4.5f, C.H * 0.66f}, {cx + 2, C.H * 0.62f}}, Hex(0x903030));
}

// Impact sparks of a player's projectile; the last frame is blank.
void Impact(Raster& R, const Cell& C, C3 Colour) {
  // The last frame stays blank, as in Explosion.
  if (C.Frame >= C.Frames - 1) return;
  // max(1,...) keeps the divisor positive for strips of one or two frames. With 6 frames, frame 2
  // gives t=0.5.
  const float t = static_cast<float>(C.Frame) / std::max(1, C.Frames - 2);
  // The burst is centred below the middle at 0.6*H.
  const float cx = C.W / 2.f, cy = C.H * 0.6f, s = C.W * 0.45f;
  const float k = 1 - t;
  // The glow grows with t while its strength falls with (1-t)², so it fades faster than it
  // spreads.
  Glow(R, V2{cx, cy}, s * (0.4f + 0.6f * t), Colour, 1.2f * k * k, 1.5f);
  Rng rng(C.Seed);
  for (int i = 0; i < 7; ++i) {
    // The angles lie within ±1.3 rad of -Pi/2, a fan of sparks opening toward smaller y.
    const float ang = -Pi / 2 + rng.Range(-1.3f, 1.3f), sp = rng.Range(0.5f, 1.f);
    const V2 d{std::cos(ang), std::sin(ang)};
    // The +1 gives sparks length even at t=0. The tail sits at half the head's distance, so
    // streaks lengthen as they fly.
    const float r1 = s * sp * std::sqrt(t) + 1, r0 = r1 * 0.5f;
    GlowLine(R, V2{cx, cy} + d * r0, V2{cx, cy} + d * r1, 1.2f, Lighter(Colour, 0.5f), k, 1);
  }
}

// A single puff grows from 0.2*W to 0.48*W. Its colour moves from a lighter shade to Colour, and
// its opacity falls with (1-t)².
void Smoke(Raster& R, const Cell& C, C3 Colour, float Alpha) {
  const float t = C.Progress();
  const float cx = C.W / 2.f, cy = C.H / 2.f;
  const float rad = C.W * (0.2f + 0.28f * t);
  const float a = Alpha * (1 - t) * (1 - t);
  // a*1.6 can pass 1 when Alpha is above 0.625, so it is capped.
  FillCircle(R, V2{cx, cy}, rad, Mix(Lighter(Colour, 0.3f), Colour, t), std::min(1.f, a * 1.6f));
}

// The player's engine flame: out of a pod's nozzle, which the ship's bank frames put at
// ThrusterGlowX across this picture; the ship, drawn over it, hides what is above.
void PlayerThruster(Raster& R, const Cell& C) {
  // A two-frequency product gives an irregular flicker. fl stays within 0.8±0.2, and both sines
  // wrap cleanly at the ends of Phase.
  const float fl = 0.8f + 0.2f * std::sin(C.Phase() * 2 * Pi * 2 + 0.7f) * std::cos(C.Phase() * 2 * Pi);
  // The flame column is placed by shared layout constants rather than by this cell's width, and it
  // runs down to the last row.
  const float x = ThrusterGlowX, top = PlayerNozzleY - ThrusterTop, bottom = C.H - 1.f;
  const C3 blue = Hex(0x4C9CFF);
  Glow(R, V2{x, top + 1}, 3.4f, Lighter(blue, 0.5f), 0.9f, 2);
  // The outer flame reaches fraction fl of the way from top to bottom. The white core on the next
  // line reaches only 0.45 of that.
  GlowLine(R, V2{x, top}, V2{x, top + (bottom - top) * fl}, 2.4f, blue, 1.1f, 1.5f);
  GlowLine(R, V2{x, top}, V2{x, top + (bottom - top) * 0.45f * fl}, 1.2f, Hex(0xFFFFFF), 0.9f, 1.5f);
}

// The primary gun overlay: barrels on a mount, recoil over the frames.
void Gun(Raster& R, const Cell& C, int Level) {
  const float cx = C.W / 2.f;
  // The recoil is 0 at both ends of the animation and 2.5 px in the middle. It moves the barrel
  // tops toward larger y.
  const float recoil = std::sin(C.Progress() * Pi) * 2.5f;
  // Level 1 gets one barrel, levels 2 and 3 two, and level 4 and up three.
  const int barrels = Level == 1 ? 1 : Level <= 3 ? 2 : 3;
  // For example, with W=32 and three barrels, they sit at cx-8.96, cx and cx+8.96.
  const float spread = Level == 1 ? 0 : C.W * 0.28f;
  const C3 col = Level <= 2 ? Hex(0x8A98B0) : Level <= 4 ? Hex(0x9A8AB8) : Hex(0xC8A860);
  for (int b = 0; b < barrels; ++b) {
    // The barrels are centred on cx. With three, the offsets are -1, 0 and +1 times spread; with
    // two, they are ±0.5.
    const float x = barrels == 1 ? cx : cx + spread * (b - (barrels - 1) / 2.f);
    // With three barrels, (3-1)/2 is integer 1, so only the middle barrel starts higher at y=1.
    // With two barrels, b==0 matches but barrels!=3, so both start at 4.
    const float top = (b == (barrels - 1) / 2 && barrels == 3 ? 1 : 4) + recoil;
    // Barrels are shaded at 75% of the mount colour, so they read darker than the mount.
    Shade(R, Shape::Cap({x, top}, {x, C.H - 10.f}, 3.6f), Material{col * 0.75f, 1.5f, 1.3f, 0.7f, 30, 0, 0.03f});
    Glow(R, V2{x, top + 1}, 2.5f, Hex(0x80C0FF), 0.6f);
  }
  // The mount is drawn after the barrels so it covers their lower ends.
  Shade(R, Shape::Rect({cx, C.H - 8.f}, C.W * 0.45f, 6, 3), Material{col, 3, 1.2f, 0.6f, 25, 0, 0.06f});
}

// A bonus: a spinning capsule with the emblem of its kind.
const std::uint32_t BonusColours[9] = {0, 0xF0C030, 0xE04030, 0x3878E0, 0x40C050, 0x30D0E0, 0xF8F0C0, 0xB02020, 0xC050E0};

// Kinds 1 to 8 draw a symbol centred at C with half-size S; any other kind falls to default and
// draws nothing.
void Emblem(Raster& R, int Kind, V2 C, float S) {
  const C3 w{1, 1, 1};
  switch (Kind) {
    case 1: {  // a star
      std::vector<V2> star;
      for (int i = 0; i < 10; ++i) {
        // Radii alternate between S and 0.45*S over ten points 36° apart, starting straight toward
        // smaller y, which gives a five-pointed star.
        const float r = (i % 2 ? 0.45f : 1.f) * S, a = -Pi / 2 + i * Pi / 5;
        star.push_back(V2{C.X + std::cos(a) * r, C.Y + std::sin(a) * r});
      }
      FillPolygon(R, star, w);
      break;
    }
    case 2:  // weapon up: two chevrons
      for (int i = 0; i < 2; ++i) {
        // The two chevrons are 0.75*S apart; i=0 is the lower one.
        const float y = C.Y + S * (0.45f - i * 0.75f);
        DrawLine(R, V2{C.X - S * 0.8f, y + S * 0.45f}, V2{C.X, y - S * 0.35f}, S * 0.38f, w);
        DrawLine(R, V2{C.X + S * 0.8f, y + S * 0.45f}, V2{C.X, y - S * 0.35f}, S * 0.38f, w);
      }
      break;
    case 3:  // a shield
      FillPolygon(R, {{C.X - S * 0.8f, C.Y - S * 0.8f}, {C.X + S * 0.8f, C.Y - S * 0.8f}, {C.X + S * 0.75f, C.Y + S * 0.1f},
                      {C.X, C.Y + S}, {C.X - S * 0.75f, C.Y + S * 0.1f}},
                  w);
      // The second polygon is a tinted face over the left half of the shield.
      FillPolygon(R, {{C.X - S * 0.45f, C.Y - S * 0.5f}, {C.X, C.Y - S * 0.5f}, {C.X, C.Y + S * 0.6f}, {C.X - S * 0.42f, C.Y}}, Hex(0xA8C8F8));
      break;
    case 4:  // a rocket
      FillPolygon(R, {{C.X, C.Y - S}, {C.X + S * 0.35f, C.Y - S * 0.4f}, {C.X + S * 0.35f, C.Y + S * 0.5f}, {C.X + S * 0.7f, C.Y + S},
                      {C.X - S * 0.7f, C.Y + S}, {C.X - S * 0.35f, C.Y + S * 0.5f}, {C.X - S * 0.35f, C.Y - S * 0.4f}},
                  w);
      break;
    case 5:  // twin guns
    // Kinds 5 and 8 share this case and split on Kind inside it.
    case 8:  // a fan of three
      if (Kind == 5) {
        DrawLine(R, V2{C.X - S * 0.4f, C.Y + S * 0.8f}, V2{C.X - S * 0.4f, C.Y - S * 0.8f}, S * 0.4f, w);
        DrawLine(R, V2{C.X + S * 0.4f, C.Y + S * 0.8f}, V2{C.X + S * 0.4f, C.Y - S * 0.8f}, S * 0.4f, w);
      } else {
        // Three strokes leave one bottom point and fan out to -0.75*S, 0 and +0.75*S.
        for (int i = -1; i <= 1; ++i)
          DrawLine(R, V2{C.X, C.Y + S * 0.8f}, V2{C.X + i * S * 0.75f, C.Y - S * 0.75f}, S * 0.32f, w);
      }
      break;
    case 6:  // a halo over a cross of light
      // The halo is a short wide stroked box above the cross.
      StrokeBox(R, C.X - S * 0.8f, C.Y - S * 0.95f, C.X + S * 0.8f, C.Y - S * 0.55f, S * 0.18f, Hex(0xFFE080), 1, S * 0.2f);
      DrawLine(R, V2{C.X, C.Y - S * 0.35f}, V2{C.X, C.Y + S}, S * 0.35f, w);
      DrawLine(R, V2{C.X - S * 0.55f, C.Y + S * 0.15f}, V2{C.X + S * 0.55f, C.Y + S * 0.15f}, S * 0.35f, w);
      break;
    case 7:  // a bomb with a spark
      // The bomb body is offset down and left so the fuse and spark fit at the upper right.
      FillCircle(R, V2{C.X - S * 0.1f, C.Y + S * 0.15f}, S * 0.75f, Hex(0x202020));
      DrawLine(R, V2{C.X + S * 0.35f, C.Y - S * 0.45f}, V2{C.X + S * 0.7f, C.Y - S * 0.8f}, S * 0.2f, Hex(0xC0A070));
      Sparkle(R, V2{C.X + S * 0.75f, C.Y - S * 0.85f}, S * 0.45f, Hex(0xFFD040), 1);
      break;
    default: break;
  }
}

}  // namespace

// K scales a 32-unit design, and Dx/Dy shift it. The Kind clamp only guards the colour lookup:
// Emblem still gets the raw Kind, so a kind outside 1..8 gets the colour at the nearer end of that
// range and no emblem.
void PaintBonus(Raster& R, int Kind, float Phase, float K, float Dx, float Dy) {
  const C3 col = Hex(BonusColours[std::clamp(Kind, 1, 8)]);
  // The design is centred at 16*K, so it fills a 32*K square from (Dx, Dy).
  const float cx = 16 * K + Dx, cy = 16 * K + Dy;
  const float spin = std::cos(Phase * 2 * Pi);
  // wdt is the apparent width of the turning capsule. The 0.18 floor keeps it from collapsing to
  // zero and keeps the divisions by wdt below finite.
  const float wdt = std::max(0.18f, std::fabs(spin));
  // The halo pulses twice per spin.
  Glow(R, V2{cx, cy}, 16 * K, col, 0.55f + 0.25f * std::sin(Phase * 4 * Pi), 2);
  // The capsule turns about its vertical axis: narrower when seen edge-on.
  ShadePart(
      R, cx - 13 * K, cy - 13 * K, cx + 13 * K, cy + 13 * K,
      [&](V2 p) { return SdEllipse(V2{cx + (p.X - cx) / wdt, p.Y}, V2{cx, cy}, 12.5f * K, 12.5f * K); },
      Material{col * 0.85f, 5 * K, 1.8f, 1.0f, 40, 0, 0.03f});
  // The emblem is drawn only while the capsule is more than 0.45 of its full width, so it
  // disappears near edge-on.
  if (wdt > 0.45f) {
    // The emblem is painted unsquashed into a scratch raster the size of R, then squeezed when it
    // is copied across.
    Raster e(R.W, R.H);
    Emblem(e, Kind, V2{cx, cy}, 7 * K);
    for (int y = 0; y < R.H; ++y)
      for (int x = 0; x < R.W; ++x) {
        // Inverse mapping: each destination column samples the source column cx+(x+0.5-cx)/wdt,
        // nearest-neighbour. With cx=16, wdt=0.5 and x=20, this gives 16+9-0.5=24.5, which rounds
        // to column 25.
        const int sx = static_cast<int>(std::lround(cx + (x + 0.5f - cx) / wdt - 0.5f));
        // Columns that map outside the scratch raster are skipped.
        if (sx < 0 || sx >= R.W) continue;
        const Px& q = e.At(sx, y);
        // The fade between wdt 0.45 and 0.7 makes the emblem appear gradually rather than popping
        // in at the 0.45 threshold.
        if (q.A > 0) R.Blend(x, y, e.Colour(sx, y), q.A * Smooth(0.45f, 0.7f, wdt));
      }
  }
  // A glint that sweeps across.
  const float g = std::fmod(Phase * 1.0f + 0.25f, 1.f);
  // The glint crosses from cx-10K to cx+10K as g goes from 0 to 1. sin(g*Pi) is 0 at both ends, so
  // it fades at the edges.
  Glow(R, V2{cx - 10 * K + 20 * K * g, cy - 6 * K}, 4 * K, Hex(0xFFFFFF), 0.8f * std::sin(g * Pi));
}

// Each entry pairs a picture name with the painter that draws one of its cells. Any trailing
// number and list name are passed through as given.
void AddEffectPainters(std::vector<PainterRule>& Rules) {
  // Index 0 is never read; the loop below uses indices 1 to 5.
  const C3 tints[6] = {{1, 1, 1}, {1, 1, 1}, {1, 0.92f, 0.85f}, {0.85f, 0.95f, 1.1f}, {1, 1, 0.9f}, {1.05f, 0.85f, 1}};
  for (int n = 1; n <= 5; ++n) {
    // Sets 2 and 5 burn hotter, pushing their colour further up the Fire ramp.
    const float heat = n == 2 || n == 5 ? 1.15f : 1.f;
    const C3 tint = tints[n];
    // heat and tint are captured by value, so each rule keeps its own after the loop moves on.
    Rules.push_back({"ExplosionFx" + std::to_string(n), [heat, tint](Raster& R, const Cell& C) { Explosion(R, C, heat, tint); }, 0.45f});
  }
  Rules.push_back({"mesh1", [](Raster& R, const Cell& C) { Mesh(R, C, Hex(0xFFC070)); }, 0.3f});
  Rules.push_back({"mesh2", [](Raster& R, const Cell& C) { Mesh(R, C, Hex(0x90C8FF)); }, 0.3f});
  Rules.push_back({"smokeshoot1", [](Raster& R, const Cell& C) { Flash(R, C, Hex(0xFF9040), false); }, 0.35f});
  Rules.push_back({"smokeshoot2", [](Raster& R, const Cell& C) { Flash(R, C, Hex(0x60FF80), false); }, 0.35f});
  Rules.push_back({"smokeshoot3", [](Raster& R, const Cell& C) { Flash(R, C, Hex(0xFF60C0), false); }, 0.35f});
  Rules.push_back({"playersmoke1", [](Raster& R, const Cell& C) { Flash(R, C, Hex(0x80C0FF), true); }, 0.35f});
  Rules.push_back({"playersmoke2", [](Raster& R, const Cell& C) { Flash(R, C, Hex(0xFFE070), true); }, 0.35f});
  Rules.push_back({"playersmoke4", [](Raster& R, const Cell& C) { Flash(R, C, Hex(0xC080FF), true); }, 0.35f});
  Rules.push_back({"smoke0", [](Raster& R, const Cell& C) { Glow(R, V2{C.W / 2.f, C.H / 2.f}, C.W * 0.5f, Hex(0xFFA060), 0.9f, 1.6f); }, 0.3f});
  Rules.push_back({"smoke1", [](Raster& R, const Cell& C) {
                     const float k = 0.7f + 0.3f * std::sin(C.Phase() * 2 * Pi);
                     GlowLine(R, V2{C.W / 2.f, 5}, V2{C.W / 2.f, C.H - 5.f}, C.W * 0.45f * k, Hex(0xFFE060), 0.9f, 1.5f);
                   }, 0.3f});
  Rules.push_back({"smoke3", [](Raster& R, const Cell& C) {
                     const float k = 0.7f + 0.3f * std::sin(C.Phase() * 2 * Pi);
                     GlowLine(R, V2{C.W / 2.f, 5}, V2{C.W / 2.f, C.H - 5.f}, C.W * 0.45f * k, Hex(0x60FF90), 0.9f, 1.5f);
                   }, 0.3f});
  // All eight splinter rules share one lambda, so any difference between them comes only from the
  // seed of the cell being drawn.
  for (int n = 1; n <= 8; ++n)
    Rules.push_back({"splinter" + std::to_string(n), [](Raster& R, const Cell& C) {
                       // A shard of hull, hot at one end.
                       Rng rng(C.Seed);
                       std::vector<V2> p;
                       // The vertex count is drawn first, so it also depends only on the seed.
                       const int k = 3 + rng.Int(3);
                       for (int i = 0; i < k; ++i) {
                         // The angles are evenly spaced with ±0.4 rad jitter, which keeps the
                         // vertices in order around (6,6) so the polygon does not cross itself.
                         const float a = i * 2 * Pi / k + rng.Range(-0.4f, 0.4f), r = rng.Range(2.5f, 5.5f);
                         p.push_back(V2{6 + std::cos(a) * r, 6 + std::sin(a) * r});
                       }
                       Shade(R, Shape::Polygon(p), Material{Hex(0x8A8A90), 1.5f, 1.2f, 0.7f, 20, 0, 0.1f});
                       // The first vertex is the hot end.
                       Glow(R, p[0], 3, Hex(0xFF9040), 0.8f);
                     }});
  Rules.push_back({"pixel_smoke2", [](Raster& R, const Cell& C) { Smoke(R, C, Hex(0xA09890), 0.9f); }, 0.3f});
  Rules.push_back({"pixel_smoke3", [](Raster& R, const Cell& C) { Smoke(R, C, Hex(0xC8C0B8), 0.9f); }, 0.3f});
  Rules.push_back({"playerthor1", [](Raster& R, const Cell& C) { PlayerThruster(R, C); }, 0.3f});
  Rules.push_back({"Player1fire_fx", [](Raster& R, const Cell& C) {
                     const float k = 0.75f + 0.25f * std::sin(C.Phase() * 2 * Pi);
                     Glow(R, V2{C.W / 2.f, C.H * 0.3f}, C.W * 0.5f * k, Hex(0x70B0FF), 0.9f, 1.6f);
                     GlowLine(R, V2{C.W / 2.f, C.H * 0.3f}, V2{C.W / 2.f, C.H * (0.55f + 0.3f * k)}, C.W * 0.22f, Hex(0xA0D0FF), 0.8f, 1.5f);
                   }, 0.3f});
  // The bar's gradient fills the whole cell.
  Rules.push_back({"showhealth", [](Raster& R, const Cell& C) { GradientBox(R, 0, 0, static_cast<float>(C.W), static_cast<float>(C.H), Hex(0x60FF60), Hex(0x20A020)); }});
  // Player projectiles.
  Rules.push_back({"Clip1", [](Raster& R, const Cell& C) { Bolt(R, C, Hex(0x80D0FF), Hex(0x3090FF), 0.15f); }, 0.35f});
  Rules.push_back({"Clip2", [](Raster& R, const Cell& C) { Bolt(R, C, Hex(0xFFF080), Hex(0xFFB020), 0.15f); }, 0.35f});
  Rules.push_back({"Clip3", [](Raster& R, const Cell& C) { Bolt(R, C, Hex(0xE0A0FF), Hex(0xA040FF), 0.2f); }, 0.35f});
  Rules.push_back({"clip4", [](Raster& R, const Cell& C) { Bolt(R, C, Hex(0xA0FFB0), Hex(0x30E060), 0.2f); }, 0.35f});
  Rules.push_back({"2Clip1", [](Raster& R, const Cell& C) { Rocket(R, C, false); }, 0.35f});
  Rules.push_back({"2Clip2", [](Raster& R, const Cell& C) { Rocket(R, C, true); }, 0.35f});
  Rules.push_back({"3clip1", [](Raster& R, const Cell& C) { Bolt(R, C, Hex(0x90FFF0), Hex(0x20D0C0), 0.2f); }, 0.35f});
  Rules.push_back({"3clip2", [](Raster& R, const Cell& C) { Bolt(R, C, Hex(0xFFA0E0), Hex(0xE040B0), 0.2f); }, 0.35f});
  Rules.push_back({"clipexplosion1", [](Raster& R, const Cell& C) { Impact(R, C, Hex(0x60B0FF)); }, 0.35f});
  Rules.push_back({"clipexplosion2", [](Raster& R, const Cell& C) { Impact(R, C, Hex(0xFFC040)); }, 0.35f});
  Rules.push_back({"clipexplosion3", [](Raster& R, const Cell& C) { Impact(R, C, Hex(0xC060FF)); }, 0.35f});
  Rules.push_back({"clipexplosion4", [](Raster& R, const Cell& C) { Impact(R, C, Hex(0xFF8030)); }, 0.35f});
  // Enemy shots.
  struct Shot {
    const char* Name;
    int Kind;  // 0 bolt, 1 ball, 2 bomb
    std::uint32_t Colour;
  };
  // Kind picks the painter: 0 is a bolt, 1 a ball and 2 a bomb. The loop copies kind and colour
  // into each lambda.
  for (const Shot& s : {Shot{"bomb2", 2, 0x8A3030}, Shot{"enemy2clip", 0, 0xFF5030}, Shot{"special1", 0, 0x40C0FF},
                        Shot{"sphere2", 1, 0x60FF60}, Shot{"enemy5clip", 1, 0x6090FF}, Shot{"enemy4clip", 0, 0xE060FF},
                        Shot{"enemy7clip", 1, 0xFF4020}, Shot{"enemy8clip", 1, 0xFF3060}, Shot{"enemy9clip", 0, 0xFFE030},
                        Shot{"enemy10clip", 1, 0xA0FF40}, Shot{"enemy11clip", 0, 0xFF7020}, Shot{"enemy12clip", 1, 0x40E0FF},
                        Shot{"enemy14clip", 0, 0x30FFC0}, Shot{"enemy15clip", 0, 0xFFD060}, Shot{"enemy16clip", 1, 0xFF9040},
                        Shot{"enemy17clip", 0, 0xFFA030}, Shot{"enemy19clip", 1, 0x80A0FF}}) {
    const int kind = s.Kind;
    const C3 col = Hex(s.Colour);
    Rules.push_back({s.Name, [kind, col](Raster& R, const Cell& C) {
                       // Bolts get a lighter core over the shot colour as the halo.
                       if (kind == 0) Bolt(R, C, Lighter(col, 0.5f), col, 0.2f);
                       if (kind == 1) Ball(R, C, col);
                       if (kind == 2) Bomb(R, C, col);
                     }, 0.35f});
  }
  // Weapon overlays on the ship.
  for (int n = 1; n <= 5; ++n)
    Rules.push_back({"primary" + std::to_string(n), [n](Raster& R, const Cell& C) {
                       Gun(R, C, n);
                     }, 0.5f, "WeaponsList"});
  Rules.push_back({"secondary1", [](Raster& R, const Cell& C) {
                     // Rocket pods left and right of the ship.
                     const float drop = std::sin(C.Progress() * Pi) * 2;
                     // The pod x positions are fixed pixels, not derived from the cell width.
                     for (float x : {7.f, 73.f}) {
                       Shade(R, Shape::Rect({x, 15 + drop}, 6, 12, 3), Material{Hex(0x6A7A64), 2, 1.2f, 0.5f, 24, 0, 0.06f});
                       Shade(R, Shape::Ell({x, 5 + drop}, 3, 3), Material{Hex(0xC03030), 1.5f, 1.2f, 0.6f, 24, 0, 0});
                     }
                   }, 0.5f, "WeaponsList"});
  for (int n = 1; n <= 8; ++n)
    Rules.push_back({"bonus" + std::to_string(n), [n](Raster& R, const Cell& C) { PaintBonus(R, n, C.Phase()); }, 0.4f});
  Rules.push_back({"bonus7splinter", [](Raster& R, const Cell& C) {
                     Glow(R, V2{C.W / 2.f, C.H / 2.f}, C.W * 0.5f, Hex(0xFF6030), 1.1f, 1.5f);
                     Sparkle(R, V2{C.W / 2.f, C.H / 2.f}, C.W * 0.4f, Hex(0xFFE0A0), 1);
                   }, 0.35f});
  // Half the width is also used as the y of the side ticks, which lines them up with the centre
  // only in a square cell.
  Rules.push_back({"sniper1", [](Raster& R, const Cell& C) {
                     const float c = C.W / 2.f;
                     StrokeBox(R, 6, 6, C.W - 6.f, C.H - 6.f, 1.5f, Hex(0xFF4040), 1, 14);
                     DrawLine(R, V2{c, 1}, V2{c, 12}, 1.5f, Hex(0xFF4040));
                     DrawLine(R, V2{c, C.H - 12.f}, V2{c, C.H - 1.f}, 1.5f, Hex(0xFF4040));
                     DrawLine(R, V2{1, c}, V2{12, c}, 1.5f, Hex(0xFF4040));
                     DrawLine(R, V2{C.W - 12.f, c}, V2{C.W - 1.f, c}, 1.5f, Hex(0xFF4040));
                   }});
  Rules.push_back({"cursor_image_v1_1", [](Raster& R, const Cell&) {
                     // The arrow's tip is at (2,2), and the glow sits behind its body.
                     const std::vector<V2> arrow{{2, 2}, {24, 14}, {14, 16}, {20, 28}, {16, 30}, {10, 18}, {3, 24}};
                     Glow(R, V2{10, 12}, 16, Hex(0x30C0FF), 0.35f);
                     Shade(R, Shape::Polygon(arrow), Material{Hex(0x60D8FF), 2.5f, 1.4f, 0.9f, 30, 0.2f, 0.02f});
                   }});
}

}  // namespace mkdata
