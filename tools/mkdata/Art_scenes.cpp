// Space: nebula layers and star fields that tile in both directions, drifting debris
// layers, asteroids, planets, and the title pictures.
#include "tools/mkdata/Art.h"
#include "tools/mkdata/Shapes.h"
#include "tools/mkdata/TextMask.h"

namespace mkdata {

namespace {

// Calls Draw at P and at the copies a tile's neighbours would show, for seamless tiling.
template <class F>
void Wrapped(const Raster& R, V2 P, float Reach, F&& Draw) {
  // Each of the nine passes shifts P by a whole raster width and/or height, so a shape near one
  // edge is also drawn where it re-enters from the opposite edge. For example, in a 100-wide
  // raster a point at x=5 with Reach 6 is also drawn at x=105, because 105-6=99 still touches the
  // right edge.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const V2 q{P.X + dx * R.W, P.Y + dy * R.H};
      // Drops a copy whose square of half-size Reach lies wholly outside the raster. In the
      // example above, the copy at x=-95 is skipped because -95+6 is below 0.
      if (q.X + Reach < 0 || q.Y + Reach < 0 || q.X - Reach > R.W || q.Y - Reach > R.H) continue;
      Draw(q);
    }
}

// Scatters Count stars at uniform positions. When Tile is set, each star goes through Wrapped so
// the field repeats seamlessly.
void Stars(Raster& R, Rng& G, int Count, float MinSize, float MaxSize, float Bright, bool Tile) {
  const C3 tints[5] = {Hex(0xFFFFFF), Hex(0xCFE0FF), Hex(0xFFF0D0), Hex(0xFFD8C0), Hex(0xC8D8FF)};
  for (int i = 0; i < Count; ++i) {
    // Each star draws its random numbers in a fixed order: position, size, tint, then brightness.
    // The whole layout therefore follows from the generator's state, and reordering these draws
    // changes every star.
    const V2 p{G.Range(0, static_cast<float>(R.W)), G.Range(0, static_cast<float>(R.H))};
    const float u = G.Uniform();
    // Cubing u pushes most sizes toward MinSize. For example, u=0.5 gives u³=0.125, and with sizes
    // 0.7..2.6 that yields s=0.7+1.9*0.125≈0.94.
    const float s = MinSize + (MaxSize - MinSize) * u * u * u;
    const C3 c = tints[G.Int(5)];
    // Brightness varies per star between 45% and 100% of Bright.
    const float b = Bright * G.Range(0.45f, 1.f);
    auto draw = [&](V2 q) {
      Glow(R, q, s * 2.2f, c, b, 2.2f);
      // Only stars larger than 2.2 also get a sparkle.
      if (s > 2.2f) Sparkle(R, q, s * 2.8f, c, b * 0.6f, 0);
    };
    // A reach of s*3 covers both the glow radius (s*2.2) and the sparkle radius (s*2.8), so no
    // wrapped copy is culled while still visible.
    if (Tile) Wrapped(R, p, s * 3, draw);
    else draw(p);
  }
}

// Paints a lumpy lit rock centred at C. Its outline, bump texture and crater pattern all turn
// together with Rot, so an animation can spin it by varying only Rot.
void Rock(Raster& R, V2 C, float Radius, float Rot, std::uint32_t Seed, C3 Colour) {
  // Outline from noise round the circle (periodic in the angle), texture turning with Rot.
  auto radiusAt = [&](float Ang) {
    // Maps the angle from -π..π onto 0..8, matching the 8 passed to TileNoise, so the outline
    // meets itself where -π and π coincide.
    const float t = (Ang + Pi) / (2 * Pi) * 8;
    // The outline radius is 0.78*Radius plus up to 0.3*Radius of noise. The scan box below, at
    // 1.1*Radius, leaves room for the largest value of 1.08*Radius.
    return Radius * (0.78f + 0.3f * TileNoise(t, 0.5f, 8, 1, Seed));
  };
  Light L;
  // Length of the light vector, used to normalise the dot product on the diffuse line.
  const float ll = std::sqrt(L.X * L.X + L.Y * L.Y + L.Z * L.Z);
  const int x0 = static_cast<int>(C.X - Radius * 1.1f) - 1, x1 = static_cast<int>(C.X + Radius * 1.1f) + 1;
  const int y0 = static_cast<int>(C.Y - Radius * 1.1f) - 1, y1 = static_cast<int>(C.Y + Radius * 1.1f) + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Pixels outside the raster are skipped, so rocks near a border are clipped rather than
      // written out of range.
      if (!R.Inside(x, y)) continue;
      const V2 d{x + 0.5f - C.X, y + 0.5f - C.Y};
      const float r = Length(d), ang = std::atan2(d.Y, d.X);
      // Subtracting Rot looks up the outline in the rock's own frame, which makes the shape turn
      // with Rot.
      const float edge = radiusAt(ang - Rot);
      // One-pixel antialiasing ramp: a pixel centre 0.5 inside the edge gets full cover, one
      // exactly on the edge gets 0.5, and anything farther out gets 0.
      const float cov = Clamp01(edge - r + 0.5f);
      if (cov <= 0) continue;
      // Height of a sphere fitted to the local outline. The 0.05 floor keeps the rim normal from
      // going completely flat.
      const float z = std::sqrt(std::max(0.05f, 1 - (r / (edge + 0.5f)) * (r / (edge + 0.5f))));
      // Texture coordinates in the unrotated rock frame, scaled by Radius, so the texture turns
      // with the rock and scales with its size.
      const V2 q = Rotate(d, -Rot) * (1.f / Radius);
      const float h = Fbm(q.X * 3 + 5, q.Y * 3 + 5, 4, Seed);
      // Forward differences with a step of 0.05 estimate the noise gradient used for bump shading.
      const float hx = Fbm(q.X * 3 + 5.05f, q.Y * 3 + 5, 4, Seed) - h, hy = Fbm(q.X * 3 + 5, q.Y * 3 + 5.05f, 4, Seed) - h;
      // The gradient is turned back into screen orientation. The factor 14 sets how strongly the
      // bumps tilt the normal.
      const V2 bump = Rotate(V2{hx, hy}, Rot) * 14.f;
      float nx = d.X / (edge + 0.5f) - bump.X, ny = d.Y / (edge + 0.5f) - bump.Y, nz = z;
      const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= nl, ny /= nl, nz /= nl;
      // Lambert term against the normalised light; faces turned away from the light clamp to 0.
      const float diff = std::max(0.f, (nx * L.X + ny * L.Y + nz * L.Z) / ll);
      const float crater = Smooth(0.62f, 0.7f, Fbm(q.X * 2 + 9, q.Y * 2 + 9, 2, Seed + 5));
      // Brightness is ambient 0.12 plus diffuse, modulated by height noise (0.75..1.25 when h is
      // in 0..1). Crater areas are darkened by up to 35%.
      const C3 c = Colour * ((0.12f + 0.95f * diff) * (0.75f + 0.5f * h) * (1 - 0.35f * crater));
      R.Blend(x, y, c, cov);
    }
}

// The atmosphere glow is painted first so the disc covers its centre, leaving only a halo around
// the rim.
void Planet(Raster& R, V2 C, float Radius, C3 Dark, C3 Light1, C3 Atmos, std::uint32_t Seed) {
  Glow(R, C, Radius * 1.25f, Atmos, 0.5f, 2.5f);
  for (int y = static_cast<int>(C.Y - Radius) - 1; y <= static_cast<int>(C.Y + Radius) + 1; ++y)
    for (int x = static_cast<int>(C.X - Radius) - 1; x <= static_cast<int>(C.X + Radius) + 1; ++x) {
      if (!R.Inside(x, y)) continue;
      // d is the pixel offset in units of Radius, so the planet's rim lies at |d|=1.
      const V2 d{(x + 0.5f - C.X) / Radius, (y + 0.5f - C.Y) / Radius};
      const float r2 = Dot(d, d);
      // (1-|d|)*Radius is the distance to the rim in pixels, which gives the same one-pixel
      // antialiasing ramp that Rock uses.
      const float cov = Clamp01((1 - std::sqrt(r2)) * Radius + 0.5f);
      if (cov <= 0) continue;
      const float z = std::sqrt(std::max(0.f, 1 - r2));
      // Light comes from the upper left and toward the viewer; the result is clamped to 0..1.
      const float lit = Clamp01(-d.X * 0.55f - d.Y * 0.45f + z * 0.55f);
      // Bands run mostly horizontally. Dividing x by z+0.3 stretches them near the limb, and a
      // second noise warps y so the bands waver.
      const float bands = Fbm(d.X * 2.5f / (z + 0.3f), d.Y * 7 + Fbm(d.X * 3, d.Y * 3, 3, Seed) * 2, 5, Seed + 1);
      C3 c = Mix(Dark, Light1, bands) * (0.06f + 1.1f * lit);
      // Rim haze grows with (1-z)³. For example, z=0.5 adds Atmos*0.125*0.8*(0.3+lit).
      c = c + Atmos * (std::pow(1 - z, 3.f) * 0.8f * (0.3f + lit));
      R.Blend(x, y, c, cov);
    }
}

}  // namespace

// Writes every pixel of R as opaque nebula, then scatters stars over it. Any earlier contents of R
// are therefore replaced.
void PaintSpace(Raster& R, std::uint32_t Seed, C3 A, C3 B, float Density, bool Tile) {
  const float w = static_cast<float>(R.W), h = static_cast<float>(R.H);
  for (int y = 0; y < R.H; ++y)
    for (int x = 0; x < R.W; ++x) {
      const float fx = x + 0.5f, fy = y + 0.5f;
      float n1, n2, n3;
      // Both branches use the same feature scales (200, 140, 60). The tiling branch passes the
      // raster size to TileFbm so the clouds wrap at the edges in step with the wrapped stars.
      if (Tile) {
        n1 = TileFbm(fx, fy, w, h, 200, 6, Seed);
        n2 = TileFbm(fx, fy, w, h, 140, 5, Seed + 17);
        n3 = TileFbm(fx, fy, w, h, 60, 4, Seed + 33);
      } else {
        n1 = Fbm(fx / 200, fy / 200, 6, Seed);
        n2 = Fbm(fx / 140, fy / 140, 5, Seed + 17);
        n3 = Fbm(fx / 60, fy / 60, 4, Seed + 33);
      }
      // Density scales only the two colour layers; the dark layer is unaffected by it.
      const float cloud = Smooth(0.42f, 0.8f, n1) * Density;
      const float cloud2 = Smooth(0.5f, 0.85f, n2) * Density;
      const float dark = Smooth(0.55f, 0.75f, n3);
      C3 c = Hex(0x04060C);
      // The dark layer dims cloud A by up to 60% and cloud B by up to 40%.
      c = c + A * (cloud * 0.55f * (1 - 0.6f * dark)) + B * (cloud2 * 0.45f * (1 - 0.4f * dark));
      // A lighter tone of A appears only where both cloud layers are strong, since the product is
      // squared.
      c = c + Lighter(A, 0.5f) * (std::pow(cloud * cloud2, 2.f) * 0.5f);
      // Alpha is set to 1 for every pixel, so any later Blend lands on an opaque background.
      R.At(x, y) = Px{c.R, c.G, c.B, 1};
    }
  // Reusing Seed for the star generator makes one seed reproduce both the clouds and the star
  // layout.
  Rng g(Seed);
  // One star per 900 pixels. For example, a 640x480 raster gets 307200/900=341 stars after integer
  // division.
  Stars(R, g, R.W * R.H / 900, 0.7f, 2.6f, 0.9f, Tile);
}

namespace {

struct Palette {
  std::uint32_t A, B;
};
// Entry 0 is a placeholder; AddScenePainters reads only entries 1..5.
const Palette BackPalettes[6] = {{0, 0}, {0x2848B0, 0x7A30A0}, {0xB03818, 0x904010}, {0x189070, 0x2060A0}, {0x902090, 0x2838B0}, {0xB08020, 0x801818}};

// Draws one of four kinds of drifting objects, every one wrapped so the layer tiles. Layer 1 is
// small rocks, 2 is large rocks, 3 is wreckage, and any other value is crystal shards.
void DebrisLayer(Raster& R, const Cell& C, int Layer) {
  // Seeding from the cell makes the same cell produce the same layer on every run.
  Rng g(C.Seed);
  const int count = Layer == 1 ? 70 : Layer == 2 ? 16 : Layer == 3 ? 14 : 22;
  for (int i = 0; i < count; ++i) {
    const V2 p{g.Range(0, static_cast<float>(R.W)), g.Range(0, static_cast<float>(R.H))};
    // Every object draws position, seed and rotation before the branch, and then its own extra
    // values inside the branch.
    const std::uint32_t seed = static_cast<std::uint32_t>(g.Next());
    const float rot = g.Range(0, 2 * Pi);
    if (Layer == 1) {
      const float s = g.Range(3, 11);
      // A reach of 1.3*s covers the rock's scan box of 1.1*s.
      Wrapped(R, p, s * 1.3f, [&](V2 q) { Rock(R, q, s, rot, seed, Hex(0x7A6A5A)); });
    } else if (Layer == 2) {
      const float s = g.Range(12, 30);
      Wrapped(R, p, s * 1.3f, [&](V2 q) { Rock(R, q, s, rot, seed, Hex(0x9AB0C8)); });
    } else if (Layer == 3) {
      // Wreckage: a bent girder or a hull plate with a dying lamp.
      const float len = g.Range(30, 90), wd = g.Range(6, 14);
      // d is the half-length vector along the object's axis, so q±d are its two ends.
      const V2 d = Rotate(V2{len / 2, 0}, rot);
      const bool girder = g.Uniform() < 0.5f;
      Wrapped(R, p, len, [&](V2 q) {
        if (girder) {
          Shade(R, Shape::Cap(q - d, q + d, wd * 0.6f), Material{Hex(0x6A6A70), 2, 1.2f, 0.5f, 25, 0, 0.15f});
          // Seven cross-struts sit at k/3.5 of the half-length. The outer ones at ±3/3.5≈±0.86
          // stay inside the girder's ends.
          for (int k = -3; k <= 3; ++k) {
            const V2 m = q + d * (k / 3.5f);
            const V2 n = Rotate(V2{0, wd}, rot);
            DrawLine(R, m - n, m + n, 1.5f, Hex(0x505058));
          }
        } else {
          // An uneven quad whose corners are pushed off the axis by different widths, so each
          // plate looks torn.
          const std::vector<V2> plate{q - d + Rotate(V2{0, -wd}, rot), q + d * 0.8f + Rotate(V2{0, -wd * 1.3f}, rot),
                                      q + d + Rotate(V2{0, wd}, rot), q - d * 0.7f + Rotate(V2{0, wd * 0.8f}, rot)};
          Shade(R, Shape::Polygon(plate), Material{Hex(0x5A6270), 3, 1.0f, 0.5f, 25, 0, 0.2f});
          // Lamp glow drawn after the plate, so it shows on top of it.
          Glow(R, q, 4, Hex(0xFF6030), 0.8f);
        }
      });
    } else {
      // Crystal shards.
      const float s = g.Range(8, 22);
      // A coin flip between two shard colours.
      const C3 col = g.Uniform() < 0.5f ? Hex(0x8050E0) : Hex(0x30C0D0);
      Wrapped(R, p, s * 2, [&](V2 q) {
        Glow(R, q, s * 1.6f, col, 0.35f);
        for (int k = 0; k < 3; ++k) {
          // Three shards are fanned at -0.45, 0 and +0.45 radians around rot. The middle one is
          // longer: 1.2*s against 0.8*s.
          const float a = rot + (k - 1) * 0.45f;
          const V2 tip = q + Rotate(V2{0, -s * (k == 1 ? 1.2f : 0.8f)}, a);
          const V2 sd = Rotate(V2{s * 0.22f, 0}, a);
          // A four-point kite with its base at q, its tip along a, and a short tail behind q.
          Shade(R, Shape::Polygon({q - sd, tip, q + sd, q + Rotate(V2{0, s * 0.2f}, a)}),
                Material{col, 2, 1.5f, 1.1f, 50, 0.25f, 0.02f});
        }
      });
    }
  }
}

}  // namespace

void PaintSetupTitle(Raster& R) {
  PaintSpace(R, 1601, Hex(0x3050C0), Hex(0x902870), 0.9f, false);
  // k scales every size and offset to the raster, relative to a 520-pixel-wide layout.
  const float k = R.W / 520.f;
  // The planet's scan is clipped by R.Inside, so a disc extending past the bottom or right edge is
  // simply cut off.
  Planet(R, V2{R.W * 0.8f, R.H * 0.86f}, 170 * k, Hex(0x203050), Hex(0x5080B0), Hex(0x60A0FF), 9);
  PaintPlayerShip(R, -0.25f, 0, 0.2f, 2.2f * k, R.W * 0.2f, R.H * 0.52f);
  TextStyle s;
  s.Pixels = static_cast<int>(64 * k);
  s.Colour = Hex(0xFFFFFF);
  s.Bottom = Hex(0x70A0E0);
  s.GlowColour = Hex(0x3070FF);
  s.GlowAmount = 0.9f;
  s.GlowRadius = 5;
  s.ShadowOffset = 3;
  DrawText(R, "VANTORIX", R.W / 2.f, R.H * 0.2f, s);
  s.Pixels = static_cast<int>(24 * k);
  s.Colour = Hex(0xFFE8A0);
  s.Bottom = Hex(0xE09030);
  s.GlowColour = Hex(0xFF8020);
  s.GlowAmount = 0.6f;
  // The subtitle goes 48*k below the title, so the gap scales with the picture.
  DrawText(R, "L U M B R E L L", R.W / 2.f, R.H * 0.2f + 48 * k, s);
  s.Pixels = static_cast<int>(20 * k);
  s.Colour = Hex(0xE0ECFF);
  s.Bottom = C3{-1, -1, -1};
  s.GlowColour = Hex(0x3070FF);
  s.GlowAmount = 0.5f;
  DrawText(R, "Установочная программа", R.W * 0.66f, R.H * 0.52f, s);
}

// Registers painters for backgrounds, star and debris layers, asteroids, and the fixed title
// pictures. The names ending in # are handled per cell Number inside their lambdas.
void AddScenePainters(std::vector<PainterRule>& Rules) {
  for (int n = 1; n <= 5; ++n) {
    const Palette p = BackPalettes[n];
    // The palette is captured by value; the loop-local p is gone by the time the painter runs.
    Rules.push_back({"back" + std::to_string(n), [p](Raster& R, const Cell& C) {
                       PaintSpace(R, static_cast<std::uint32_t>(C.Seed), Hex(p.A), Hex(p.B), 0.85f, true);
                     }});
  }
  // Number 1 gives many small stars, 2 a medium set, and any other number a few large ones.
  Rules.push_back({"stars#", [](Raster& R, const Cell& C) {
                     Rng g(C.Seed);
                     if (C.Number == 1) Stars(R, g, 420, 0.6f, 1.3f, 1.0f, true);
                     else if (C.Number == 2) Stars(R, g, 160, 0.8f, 2.0f, 1.1f, true);
                     else Stars(R, g, 45, 1.2f, 3.4f, 1.2f, true);
                   }, 0.3f});
  Rules.push_back({"layer#", [](Raster& R, const Cell& C) { DebrisLayer(R, C, C.Number); }, 0.4f});
  Rules.push_back({"asteroid#", [](Raster& R, const Cell& C) {
                     // A radius of 0.44*W keeps even the widest outline, 1.08*0.44≈0.48*W, inside
                     // a square cell.
                     const float rad = C.W * 0.44f;
                     // The phase makes one full turn over the animation, so the last frame leads
                     // back into the first.
                     Rock(R, V2{C.W / 2.f, C.H / 2.f}, rad, C.Phase() * 2 * Pi, static_cast<std::uint32_t>(C.Seed),
                          C.Number == 1 ? Hex(0x8A7660) : Hex(0x707478));
                   }});
  Rules.push_back({"splash", [](Raster& R, const Cell&) {
                     // A fixed seed gives the same non-tiling background on every run.
                     PaintSpace(R, 77, Hex(0x2848B0), Hex(0x7A30A0), 0.8f, false);
                     TextStyle s;
                     s.Pixels = 40;
                     s.Colour = Hex(0xE8F0FF);
                     s.Bottom = Hex(0x6090D0);
                     s.GlowColour = Hex(0x3070FF);
                     s.GlowAmount = 0.8f;
                     DrawText(R, "VANTORIX", R.W / 2.f, R.H / 2.f - 10, s);
                     s.Pixels = 16;
                     s.GlowAmount = 0.4f;
                     DrawText(R, "L U M B R E L L", R.W / 2.f, R.H / 2.f + 26, s);
                   }});
  Rules.push_back({"Drovenk", [](Raster& R, const Cell&) {
                     // Fills first, because the glow and frames that follow are blended over it.
                     R.Fill(Hex(0x020306));
                     const V2 c{400, 250};
                     Glow(R, c, 190, Hex(0x204070), 0.6f, 2.5f);
                     StrokeBox(R, c.X - 70, c.Y - 70, c.X + 70, c.Y + 70, 6, Hex(0x4088D0), 1, 70);
                     StrokeBox(R, c.X - 52, c.Y - 52, c.X + 52, c.Y + 52, 2, Hex(0x80C0FF), 1, 52);
                     TextStyle s;
                     s.Pixels = 96;
                     s.Colour = Hex(0xF0F6FF);
                     s.Bottom = Hex(0x70A8E0);
                     s.GlowColour = Hex(0x4090FF);
                     s.GlowAmount = 0.9f;
                     s.GlowRadius = 5;
                     DrawText(R, "D", c.X, c.Y, s);
                     s.Pixels = 44;
                     s.GlowAmount = 0.5f;
                     DrawText(R, "D R O V E N K", 400, 395, s);
                     s.Pixels = 20;
                     s.Colour = Hex(0x8AA8C8);
                     s.Bottom = C3{-1, -1, -1};
                     s.GlowAmount = 0;
                     DrawText(R, "представляет", 400, 445, s);
                   }});
  Rules.push_back({"gamelogo", [](Raster& R, const Cell&) {
                     // A fixed seed and fixed coordinates; this picture does not scale with R the
                     // way PaintSetupTitle does.
                     PaintSpace(R, 4242, Hex(0x3050C0), Hex(0x902870), 0.9f, false);
                     Planet(R, V2{610, 470}, 260, Hex(0x203050), Hex(0x5080B0), Hex(0x60A0FF), 9);
                     PaintPlayerShip(R, -0.25f, 0, 0.2f, 3.2f, 150, 300);
                     TextStyle s;
                     s.Pixels = 110;
                     s.Colour = Hex(0xFFFFFF);
                     s.Bottom = Hex(0x70A0E0);
                     s.GlowColour = Hex(0x3070FF);
                     s.GlowAmount = 0.9f;
                     s.GlowRadius = 6;
                     s.ShadowOffset = 4;
                     DrawText(R, "VANTORIX", 400, 140, s);
                     s.Pixels = 40;
                     s.Colour = Hex(0xFFE8A0);
                     s.Bottom = Hex(0xE09030);
                     s.GlowColour = Hex(0xFF8020);
                     s.GlowAmount = 0.6f;
                     DrawText(R, "L U M B R E L L", 400, 225, s);
                   }});
}

}  // namespace mkdata
