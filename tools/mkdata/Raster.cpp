/*
 * Implements the drawing primitives declared with Raster: name hashing for seeds, tileable and
 * plain value noise, compositing and box blur on premultiplied pixels, signed distances, and the
 * fills, strokes and glows built on them. Fills hand a bounding box and a distance function to
 * FillSolid or FillShape, which turn distance into antialiased coverage. Glows instead add light
 * with Raster::Add over a pixel box clipped to the raster. Each function works only on the raster
 * and values it is given.
 */
#include "tools/mkdata/Raster.h"

namespace mkdata {

// FNV-1a over the bytes of Text, with the start state xored with Salt times the FNV prime. Salt 0
// gives plain FNV-1a, and other salts start from a different state for the same text.
std::uint64_t HashName(std::string_view Text, std::uint64_t Salt) {
  std::uint64_t h = 0xCBF29CE484222325ull ^ (Salt * 0x100000001B3ull);
  for (unsigned char c : Text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

namespace {

// Mixes three 32-bit inputs with multiplies and xor-shifts, so neighbouring lattice points get
// unrelated values.
inline std::uint32_t Hash3(std::uint32_t X, std::uint32_t Y, std::uint32_t S) {
  std::uint32_t h = X * 0x8DA6B343u ^ Y * 0xD8163841u ^ S * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}
// Keeps the top 24 bits, which a float holds exactly, and scales them into [0, 1).
inline float Lattice(int X, int Y, std::uint32_t S) {
  return static_cast<float>(Hash3(static_cast<std::uint32_t>(X), static_cast<std::uint32_t>(Y), S) >> 8) /
         static_cast<float>(1 << 24);
}
// Computes 6t^5 - 15t^4 + 10t^3, whose first and second derivatives are zero at 0 and 1, so no
// crease shows where lattice cells meet.
inline float Quintic(float T) { return T * T * T * (T * (T * 6 - 15) + 10); }
// C++ % truncates toward zero, so -1 % 5 is -1; adding N turns it into 4.
inline int WrapI(int V, int N) {
  const int m = V % N;
  return m < 0 ? m + N : m;
}

}  // namespace

// Corners are wrapped by the periods, so with PeriodX 4 the sample at X = 3.5 blends lattice
// columns 3 and 0, and X = 4 matches X = 0.
float TileNoise(float X, float Y, int PeriodX, int PeriodY, std::uint32_t Seed) {
  const float fx = std::floor(X), fy = std::floor(Y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = Quintic(X - fx), ty = Quintic(Y - fy);
  const int x0 = WrapI(ix, PeriodX), x1 = WrapI(ix + 1, PeriodX), y0 = WrapI(iy, PeriodY), y1 = WrapI(iy + 1, PeriodY);
  const float a = Lattice(x0, y0, Seed), b = Lattice(x1, y0, Seed), c = Lattice(x0, y1, Seed), d = Lattice(x1, y1, Seed);
  return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

// Each octave rounds W / cell to a whole lattice count of at least 1 and scales X so that W spans
// exactly that many cells. For example, W 256 and BaseCell 64 give 4, 8, 16 cells. Dividing by the
// summed amplitudes keeps the result in 0..1, and each octave offsets the seed by 101.
float TileFbm(float X, float Y, float W, float H, float BaseCell, int Octaves, std::uint32_t Seed, float Gain) {
  float sum = 0, amp = 1, norm = 0;
  float cell = BaseCell;
  for (int o = 0; o < Octaves; ++o) {
    const int px = std::max(1, static_cast<int>(std::lround(W / cell)));
    const int py = std::max(1, static_cast<int>(std::lround(H / cell)));
    sum += amp * TileNoise(X * px / W, Y * py / H, px, py, Seed + static_cast<std::uint32_t>(o) * 101u);
    norm += amp;
    amp *= Gain;
    cell *= 0.5f;
  }
  return sum / norm;
}

// A period of 2^20 wraps only every 2^20 lattice cells. Frequency grows by 2.03 per octave with
// halving amplitude, and the normalised sum stays in 0..1.
float Fbm(float X, float Y, int Octaves, std::uint32_t Seed) {
  float sum = 0, amp = 1, norm = 0, f = 1;
  for (int o = 0; o < Octaves; ++o) {
    sum += amp * TileNoise(X * f, Y * f, 1 << 20, 1 << 20, Seed + static_cast<std::uint32_t>(o) * 131u);
    norm += amp;
    amp *= 0.5f;
    f *= 2.03f;
  }
  return sum / norm;
}

// Premultiplied source-over: each channel becomes s·Opacity + d·(1 − min(1, sA·Opacity)). For
// example, a source with R 0.5 and A 0.5 over a destination with R 1 and A 1 gives R 1. Source
// pixels with zero coverage but some colour, such as added light, still add their colour.
void Raster::Composite(const Raster& Src, int DX, int DY, float Opacity) {
  for (int y = 0; y < Src.H; ++y)
    for (int x = 0; x < Src.W; ++x) {
      const int tx = x + DX, ty = y + DY;
      if (!Inside(tx, ty)) continue;
      const Px& s = Src.At(x, y);
      if (s.A <= 0 && s.R <= 0 && s.G <= 0 && s.B <= 0) continue;
      Px& d = At(tx, ty);
      const float k = 1 - std::min(1.f, s.A * Opacity);
      d.R = s.R * Opacity + d.R * k;
      d.G = s.G * Opacity + d.G * k;
      d.B = s.B * Opacity + d.B * k;
      d.A = std::min(1.f, s.A * Opacity + d.A * k);
    }
}

// A separable box blur. A horizontal pass writes into tmp, then a vertical pass writes back into
// P. Edge samples repeat the border pixel, and each sum is divided by 2·Rad + 1, so Rad 2 averages
// 5 pixels. Passes of 0 leave the raster as it is.
void Raster::Blur(int Rad, int Passes) {
  if (Rad <= 0) return;
  std::vector<Px> tmp(P.size());
  const float n = 2.f * Rad + 1;
  for (int pass = 0; pass < Passes; ++pass) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        Px s;
        for (int k = -Rad; k <= Rad; ++k) {
          const int xx = std::clamp(x + k, 0, W - 1);
          const Px& q = At(xx, y);
          s.R += q.R, s.G += q.G, s.B += q.B, s.A += q.A;
        }
        tmp[static_cast<std::size_t>(y) * W + x] = Px{s.R / n, s.G / n, s.B / n, s.A / n};
      }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        Px s;
        for (int k = -Rad; k <= Rad; ++k) {
          const int yy = std::clamp(y + k, 0, H - 1);
          const Px& q = tmp[static_cast<std::size_t>(yy) * W + x];
          s.R += q.R, s.G += q.G, s.B += q.B, s.A += q.A;
        }
        At(x, y) = Px{s.R / n, s.G / n, s.B / n, s.A / n};
      }
  }
}

float SdEllipse(V2 P, V2 C, float Rx, float Ry) {
  // Scaled circle distance, corrected by the gradient length: good enough near the edge.
  const V2 q{(P.X - C.X) / Rx, (P.Y - C.Y) / Ry};
  const float k0 = Length(q);
  const V2 g{q.X / Rx, q.Y / Ry};
  const float k1 = Length(g);
  // At the centre the gradient vanishes, so the result is the smaller radius, negated.
  if (k1 < 1e-6f) return -std::min(Rx, Ry);
  return (k0 - 1) * k0 / k1;
}

// The box is first shrunk by Round and then grown back with rounded corners. For Hw 10 and Round
// 0, a point 12 pixels right of the centre gives qx 2 and a distance of 2.
float SdBox(V2 P, V2 C, float Hw, float Hh, float Round) {
  const float qx = std::fabs(P.X - C.X) - Hw + Round, qy = std::fabs(P.Y - C.Y) - Hh + Round;
  const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - Round;
}

float SdSegment(V2 P, V2 A, V2 B, float Width) {
  const V2 pa = P - A, ba = B - A;
  const float bb = Dot(ba, ba);
  // Projects P onto the segment, clamped to its ends; a zero-length segment falls back to A and
  // draws a circle.
  const float h = bb > 0 ? Clamp01(Dot(pa, ba) / bb) : 0;
  return Length(pa - ba * h) - Width * 0.5f;
}

// The distance is the minimum squared distance to any edge, taken as a square root at the end. The
// sign flips at each edge that crosses P's row on the matching side, so it is negative inside.
// With fewer than 3 vertices the result is a huge positive distance, so nothing is filled.
float SdPolygon(V2 P, const std::vector<V2>& V) {
  const std::size_t n = V.size();
  if (n < 3) return 1e9f;
  float d = Dot(P - V[0], P - V[0]);
  float s = 1;
  for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
    const V2 e = V[j] - V[i], w = P - V[i];
    const float ee = Dot(e, e);
    const V2 b = w - e * (ee > 0 ? Clamp01(Dot(w, e) / ee) : 0);
    d = std::min(d, Dot(b, b));
    const bool c1 = P.Y >= V[i].Y, c2 = P.Y < V[j].Y, c3 = e.X * w.Y > e.Y * w.X;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

std::vector<V2> MirrorX(const std::vector<V2>& Half, float Cx) {
  std::vector<V2> out = Half;
  // Walks the half in reverse while appending mirrored points, so the outline stays in order
  // around the shape.
  for (auto it = Half.rbegin(); it != Half.rend(); ++it) {
    const float mx = 2 * Cx - it->X;
    if (std::fabs(mx - it->X) < 1e-4f) continue;  // on the axis: once is enough
    out.push_back(V2{mx, it->Y});
  }
  return out;
}

namespace {
void Bounds(const std::vector<V2>& P, float& X0, float& Y0, float& X1, float& Y1) {
  // An empty list leaves the box inverted, with X0 greater than X1.
  X0 = Y0 = 1e9f;
  X1 = Y1 = -1e9f;
  for (const V2& v : P) {
    X0 = std::min(X0, v.X), Y0 = std::min(Y0, v.Y), X1 = std::max(X1, v.X), Y1 = std::max(Y1, v.Y);
  }
}
}  // namespace

void FillCircle(Raster& R, V2 C, float Rad, C3 Colour, float Alpha) {
  FillSolid(R, C.X - Rad, C.Y - Rad, C.X + Rad, C.Y + Rad, [&](V2 p) { return SdCircle(p, C, Rad); }, Colour, Alpha);
}
void FillEllipse(Raster& R, V2 C, float Rx, float Ry, C3 Colour, float Alpha) {
  FillSolid(R, C.X - Rx, C.Y - Ry, C.X + Rx, C.Y + Ry, [&](V2 p) { return SdEllipse(p, C, Rx, Ry); }, Colour, Alpha);
}
void FillBox(Raster& R, float X0, float Y0, float X1, float Y1, C3 Colour, float Alpha, float Round) {
  const V2 c{(X0 + X1) / 2, (Y0 + Y1) / 2};
  const float hw = (X1 - X0) / 2, hh = (Y1 - Y0) / 2;
  FillSolid(R, X0, Y0, X1, Y1, [&](V2 p) { return SdBox(p, c, hw, hh, Round); }, Colour, Alpha);
}
void FillPolygon(Raster& R, const std::vector<V2>& Poly, C3 Colour, float Alpha) {
  float x0, y0, x1, y1;
  Bounds(Poly, x0, y0, x1, y1);
  FillSolid(R, x0, y0, x1, y1, [&](V2 p) { return SdPolygon(p, Poly); }, Colour, Alpha);
}
void DrawLine(Raster& R, V2 A, V2 B, float Width, C3 Colour, float Alpha) {
  const float m = Width;
  FillSolid(R, std::min(A.X, B.X) - m, std::min(A.Y, B.Y) - m, std::max(A.X, B.X) + m, std::max(A.Y, B.Y) + m,
            [&](V2 p) { return SdSegment(p, A, B, Width); }, Colour, Alpha);
}
// |sd| − Width/2 makes a band Width wide centred on the box's outline, half inside and half
// outside.
void StrokeBox(Raster& R, float X0, float Y0, float X1, float Y1, float Width, C3 Colour, float Alpha, float Round) {
  const V2 c{(X0 + X1) / 2, (Y0 + Y1) / 2};
  const float hw = (X1 - X0) / 2, hh = (Y1 - Y0) / 2;
  FillSolid(R, X0 - Width, Y0 - Width, X1 + Width, Y1 + Width,
            [&](V2 p) { return std::fabs(SdBox(p, c, hw, hh, Round)) - Width / 2; }, Colour, Alpha);
}
void GradientBox(Raster& R, float X0, float Y0, float X1, float Y1, C3 Top, C3 Bottom, float Round) {
  const V2 c{(X0 + X1) / 2, (Y0 + Y1) / 2};
  const float hw = (X1 - X0) / 2, hh = (Y1 - Y0) / 2;
  FillShape(R, X0, Y0, X1, Y1, [&](V2 p) { return SdBox(p, c, hw, hh, Round); },
            [&](V2 p, float) { return Mix(Top, Bottom, Clamp01((p.Y - Y0) / std::max(1.f, Y1 - Y0))); });
}

void Glow(Raster& R, V2 C, float Rad, C3 Colour, float Amount, float Falloff) {
  const int x0 = std::max(0, static_cast<int>(C.X - Rad) - 1), x1 = std::min(R.W - 1, static_cast<int>(C.X + Rad) + 1);
  const int y0 = std::max(0, static_cast<int>(C.Y - Rad) - 1), y1 = std::min(R.H - 1, static_cast<int>(C.Y + Rad) + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Distance is measured from pixel centres. With Falloff 2, a pixel halfway out gets Amount ×
      // 0.25.
      const float d = Length(V2{x + 0.5f, y + 0.5f} - C) / Rad;
      if (d >= 1) continue;
      R.Add(x, y, Colour, Amount * std::pow(1 - d, Falloff));
    }
}

void GlowLine(Raster& R, V2 A, V2 B, float Rad, C3 Colour, float Amount, float Falloff) {
  const int x0 = std::max(0, static_cast<int>(std::min(A.X, B.X) - Rad) - 1);
  const int x1 = std::min(R.W - 1, static_cast<int>(std::max(A.X, B.X) + Rad) + 1);
  const int y0 = std::max(0, static_cast<int>(std::min(A.Y, B.Y) - Rad) - 1);
  const int y1 = std::min(R.H - 1, static_cast<int>(std::max(A.Y, B.Y) + Rad) + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // A segment of zero width gives the plain distance to the line, so the glow is a capsule of
      // radius Rad.
      const float d = (SdSegment(V2{x + 0.5f, y + 0.5f}, A, B, 0)) / Rad;
      if (d >= 1) continue;
      R.Add(x, y, Colour, Amount * std::pow(1 - d, Falloff));
    }
}

// Two perpendicular glow lines, each 2·Size long and at least 1.2 pixels in radius, are drawn
// around a round glow 0.45·Size across.
void Sparkle(Raster& R, V2 C, float Size, C3 Colour, float Amount, float Angle) {
  for (int k = 0; k < 2; ++k) {
    const V2 d = Rotate(V2{Size, 0}, Angle + k * Pi / 2);
    GlowLine(R, C - d, C + d, std::max(1.2f, Size * 0.12f), Colour, Amount, 1.5f);
  }
  Glow(R, C, Size * 0.45f, Colour, Amount, 2);
}

}  // namespace mkdata
