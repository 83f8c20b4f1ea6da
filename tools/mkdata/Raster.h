// The drawing surface of the art: floating-point RGBA with premultiplied alpha, shapes by
// signed distance (so every edge is antialiased), shaded "bevelled" parts for ships and
// panels, glows, tileable noise and a seeded random generator. Nothing here touches the
// platform, so pictures can be drawn on several threads at once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mkdata {

constexpr float Pi = 3.14159265358979f;

struct V2 {
  float X = 0, Y = 0;
};
inline V2 operator+(V2 A, V2 B) { return {A.X + B.X, A.Y + B.Y}; }
inline V2 operator-(V2 A, V2 B) { return {A.X - B.X, A.Y - B.Y}; }
inline V2 operator*(V2 A, float K) { return {A.X * K, A.Y * K}; }
inline float Dot(V2 A, V2 B) { return A.X * B.X + A.Y * B.Y; }
inline float Length(V2 A) { return std::sqrt(Dot(A, A)); }
inline V2 Rotate(V2 P, float Angle) {
  const float c = std::cos(Angle), s = std::sin(Angle);
  return {P.X * c - P.Y * s, P.X * s + P.Y * c};
}

inline float Clamp01(float V) { return V < 0 ? 0 : V > 1 ? 1 : V; }
inline float Mix(float A, float B, float T) { return A + (B - A) * T; }
inline float Smooth(float E0, float E1, float X) {
  const float t = Clamp01((X - E0) / (E1 - E0));
  return t * t * (3 - 2 * t);
}

// A straight (not premultiplied) colour, channels 0..1.
struct C3 {
  float R = 0, G = 0, B = 0;
};
inline C3 operator+(C3 A, C3 B) { return {A.R + B.R, A.G + B.G, A.B + B.B}; }
inline C3 operator*(C3 A, float K) { return {A.R * K, A.G * K, A.B * K}; }
inline C3 operator*(C3 A, C3 B) { return {A.R * B.R, A.G * B.G, A.B * B.B}; }
inline C3 Mix(C3 A, C3 B, float T) { return {Mix(A.R, B.R, T), Mix(A.G, B.G, T), Mix(A.B, B.B, T)}; }
// From 0xRRGGBB.
constexpr C3 Hex(std::uint32_t V) {
  return {static_cast<float>((V >> 16) & 255) / 255.f, static_cast<float>((V >> 8) & 255) / 255.f,
          static_cast<float>(V & 255) / 255.f};
}
inline C3 Lighter(C3 A, float K) { return Mix(A, C3{1, 1, 1}, K); }

// A pixel: premultiplied colour and coverage.
struct Px {
  float R = 0, G = 0, B = 0, A = 0;
};

// Seeded generator (xorshift64*): the same sequence on every machine and every run.
class Rng {
 public:
  explicit Rng(std::uint64_t Seed) : FState(Seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
    if (!FState) FState = 1;
    for (int i = 0; i < 4; ++i) Next();
  }
  std::uint64_t Next() {
    FState ^= FState >> 12;
    FState ^= FState << 25;
    FState ^= FState >> 27;
    return FState * 0x2545F4914F6CDD1Dull;
  }
  float Uniform() { return static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24); }  // [0, 1)
  float Range(float Lo, float Hi) { return Lo + (Hi - Lo) * Uniform(); }
  int Int(int N) { return N <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(N)); }

 private:
  std::uint64_t FState;
};

std::uint64_t HashName(std::string_view Text, std::uint64_t Salt = 0);

// Value noise on a lattice that wraps every PeriodX x PeriodY cells, so a picture whose size
// is a whole number of cells tiles seamlessly. Smooth (quintic) interpolation, output 0..1.
float TileNoise(float X, float Y, int PeriodX, int PeriodY, std::uint32_t Seed);
// Fractal sum over Octaves; the picture of size W x H tiles when every octave's lattice
// fits it, which holds because the lattice counts are derived from W and H.
float TileFbm(float X, float Y, float W, float H, float BaseCell, int Octaves, std::uint32_t Seed,
              float Gain = 0.5f);
// Plain (non-tiling) fractal noise.
float Fbm(float X, float Y, int Octaves, std::uint32_t Seed);

class Raster {
 public:
  Raster() = default;
  Raster(int W, int H) : W(W), H(H), P(static_cast<std::size_t>(W) * H) {}
  int W = 0, H = 0;
  std::vector<Px> P;

  bool Inside(int X, int Y) const { return X >= 0 && Y >= 0 && X < W && Y < H; }
  Px& At(int X, int Y) { return P[static_cast<std::size_t>(Y) * W + X]; }
  const Px& At(int X, int Y) const { return P[static_cast<std::size_t>(Y) * W + X]; }

  // Source over destination with a straight colour and an opacity.
  void Blend(int X, int Y, C3 Colour, float Alpha) {
    if (!Inside(X, Y) || Alpha <= 0) return;
    Px& d = At(X, Y);
    const float a = std::min(Alpha, 1.f), k = 1 - a;
    d.R = Colour.R * a + d.R * k;
    d.G = Colour.G * a + d.G * k;
    d.B = Colour.B * a + d.B * k;
    d.A = a + d.A * k;
  }
  // Light added on top; it also makes the pixel as opaque as its brightest channel.
  void Add(int X, int Y, C3 Colour, float Amount) {
    if (!Inside(X, Y) || Amount <= 0) return;
    Px& d = At(X, Y);
    d.R += Colour.R * Amount;
    d.G += Colour.G * Amount;
    d.B += Colour.B * Amount;
    const float m = std::max({Colour.R, Colour.G, Colour.B}) * Amount;
    d.A = std::min(1.f, d.A + m);
  }
  void Fill(C3 Colour, float Alpha = 1) {
    for (auto& p : P) p = Px{Colour.R * Alpha, Colour.G * Alpha, Colour.B * Alpha, Alpha};
  }
  // Draws Src at (DX, DY) over this one.
  void Composite(const Raster& Src, int DX, int DY, float Opacity = 1);
  // Scales colour and coverage (fading).
  void Fade(float K) {
    for (auto& p : P) p = Px{p.R * K, p.G * K, p.B * K, p.A * K};
  }
  // Multiplies the colour only (darkening), keeping coverage.
  void Tint(C3 K) {
    for (auto& p : P) p = Px{p.R * K.R, p.G * K.G, p.B * K.B, p.A};
  }
  void Clip() {
    for (auto& p : P) {
      p.A = Clamp01(p.A);
      p.R = std::clamp(p.R, 0.f, 1.f);
      p.G = std::clamp(p.G, 0.f, 1.f);
      p.B = std::clamp(p.B, 0.f, 1.f);
    }
  }
  // Box blur of radius R, Passes times (passes of 3 look gaussian).
  void Blur(int R, int Passes = 2);
  // Straight colour of a pixel (black where empty).
  C3 Colour(int X, int Y) const {
    const Px& p = At(X, Y);
    return p.A > 1e-5f ? C3{p.R / p.A, p.G / p.A, p.B / p.A} : C3{};
  }
};

// --- signed distances (negative inside), in pixels -------------------------------------
inline float SdCircle(V2 P, V2 C, float R) { return Length(P - C) - R; }
float SdEllipse(V2 P, V2 C, float Rx, float Ry);
float SdBox(V2 P, V2 C, float Hw, float Hh, float Round = 0);
float SdSegment(V2 P, V2 A, V2 B, float Width);  // a capsule Width wide
float SdPolygon(V2 P, const std::vector<V2>& Poly);
// Mirrors points given for the right half (X >= Cx) into a closed outline.
std::vector<V2> MirrorX(const std::vector<V2>& RightHalf, float Cx);

// Fills where Sd < 0 with antialiased edges: Shade(x, y, d) gives the straight colour.
template <class SdF, class ShadeF>
void FillShape(Raster& R, float X0, float Y0, float X1, float Y1, SdF&& Sd, ShadeF&& Shade, float Alpha = 1) {
  const int ix0 = std::max(0, static_cast<int>(std::floor(X0)) - 1), iy0 = std::max(0, static_cast<int>(std::floor(Y0)) - 1);
  const int ix1 = std::min(R.W - 1, static_cast<int>(std::ceil(X1)) + 1), iy1 = std::min(R.H - 1, static_cast<int>(std::ceil(Y1)) + 1);
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      const V2 p{x + 0.5f, y + 0.5f};
      const float d = Sd(p);
      const float cov = Clamp01(0.5f - d);
      if (cov <= 0) continue;
      R.Blend(x, y, Shade(p, d), cov * Alpha);
    }
}
template <class SdF>
void FillSolid(Raster& R, float X0, float Y0, float X1, float Y1, SdF&& Sd, C3 Colour, float Alpha = 1) {
  FillShape(R, X0, Y0, X1, Y1, Sd, [&](V2, float) { return Colour; }, Alpha);
}

void FillCircle(Raster& R, V2 C, float Radius, C3 Colour, float Alpha = 1);
void FillEllipse(Raster& R, V2 C, float Rx, float Ry, C3 Colour, float Alpha = 1);
void FillBox(Raster& R, float X0, float Y0, float X1, float Y1, C3 Colour, float Alpha = 1, float Round = 0);
void FillPolygon(Raster& R, const std::vector<V2>& Poly, C3 Colour, float Alpha = 1);
void DrawLine(Raster& R, V2 A, V2 B, float Width, C3 Colour, float Alpha = 1);
void StrokeBox(Raster& R, float X0, float Y0, float X1, float Y1, float Width, C3 Colour, float Alpha = 1,
               float Round = 0);
// Vertical gradient over a box.
void GradientBox(Raster& R, float X0, float Y0, float X1, float Y1, C3 Top, C3 Bottom, float Round = 0);

// Additive radial light: Amount × (1 − r/Radius)^Falloff.
void Glow(Raster& R, V2 C, float Radius, C3 Colour, float Amount = 1, float Falloff = 2);
// An elongated glow along a segment.
void GlowLine(Raster& R, V2 A, V2 B, float Radius, C3 Colour, float Amount = 1, float Falloff = 2);
// A four-pointed sparkle.
void Sparkle(Raster& R, V2 C, float Size, C3 Colour, float Amount = 1, float Angle = 0);

// --- shaded parts -----------------------------------------------------------------------
// A part of a model: a shape lit as a bevelled solid. Bevel is the width of the rounded
// edge in pixels, Height how strongly it bulges, Spec the shine, Emissive a self-lit part.
struct Material {
  C3 Colour;
  float Bevel = 4;
  float Height = 1;
  float Spec = 0.4f;
  float Gloss = 24;
  float Emissive = 0;
  float Grain = 0.06f;  // surface noise
};

struct Light {
  float X = -0.45f, Y = -0.65f, Z = 0.62f;  // towards the light; top-left, in front
};

// Shades the pixels inside Sd. Roll (radians) turns the surface about the vertical axis
// through Cx, for banking: shapes narrow by cos(Roll) and the normals turn with it.
template <class SdF>
void ShadePart(Raster& R, float X0, float Y0, float X1, float Y1, SdF&& Sd, const Material& M, float Roll = 0,
               float Cx = 0, std::uint32_t Seed = 7, float Alpha = 1) {
  const float cr = std::cos(Roll), sr = std::sin(Roll);
  Light L;
  const float ll = std::sqrt(L.X * L.X + L.Y * L.Y + L.Z * L.Z);
  const float lx = L.X / ll, ly = L.Y / ll, lz = L.Z / ll;
  // Half vector with the viewer straight in front.
  float hx = lx, hy = ly, hz = lz + 1;
  const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  hx /= hl, hy /= hl, hz /= hl;
  const float xa = Cx + (X0 - Cx) * cr, xb = Cx + (X1 - Cx) * cr;
  auto sd = [&](V2 p) { return Sd(V2{Cx + (p.X - Cx) / cr, p.Y}); };
  FillShape(
      R, std::min(xa, xb), Y0, std::max(xa, xb), Y1, sd,
      [&](V2 p, float d) {
        const float e = 0.5f;
        const float gx = (sd(V2{p.X + e, p.Y}) - d) / e, gy = (sd(V2{p.X, p.Y + e}) - d) / e;
        const float t = Clamp01(-d / std::max(M.Bevel, 0.01f));
        const float slope = 2 * (1 - t) * M.Height;
        float nx = slope * gx, ny = slope * gy, nz = 1;
        const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= nl, ny /= nl, nz /= nl;
        // Bank: turn the normal about the vertical axis.
        const float rx = nx * cr + nz * sr, rz = -nx * sr + nz * cr;
        nx = rx, nz = rz;
        const float diff = std::max(0.f, nx * lx + ny * ly + nz * lz);
        const float spec = std::pow(std::max(0.f, nx * hx + ny * hy + nz * hz), M.Gloss) * M.Spec;
        const V2 q{Cx + (p.X - Cx) / cr, p.Y};
        const float grain = 1 + M.Grain * (Fbm(q.X * 0.35f, q.Y * 0.35f, 2, Seed) * 2 - 1);
        const float lit = (0.32f + 0.85f * diff) * grain;
        C3 c = M.Colour * (lit * (1 - M.Emissive) + M.Emissive);
        c = c + C3{spec, spec, spec};
        return c;
      },
      Alpha);
}

}  // namespace mkdata
