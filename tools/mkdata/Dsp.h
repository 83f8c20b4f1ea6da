// Small signal-processing pieces shared by the effects, the voices and the music.
#pragma once

#include <cmath>
#include <vector>

#include "tools/mkdata/Raster.h"

namespace mkdata {

// Biquad filter (RBJ cookbook forms).
struct Biquad {
  float B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0, X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
  static Biquad Make(int Type, float Freq, float Q, float Rate) {  // 0 low-pass, 1 high-pass, 2 band-pass
    const float w = 2 * Pi * Freq / Rate, c = std::cos(w), s = std::sin(w), alpha = s / (2 * Q);
    float b0, b1, b2;
    if (Type == 0) b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
    else if (Type == 1) b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
    else b0 = alpha, b1 = 0, b2 = -alpha;
    const float a0 = 1 + alpha;
    Biquad f;
    f.B0 = b0 / a0, f.B1 = b1 / a0, f.B2 = b2 / a0, f.A1 = -2 * c / a0, f.A2 = (1 - alpha) / a0;
    return f;
  }
  float Run(float X) {
    const float y = B0 * X + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
    X2 = X1, X1 = X, Y2 = Y1, Y1 = y;
    return y;
  }
};

// One-pole low-pass whose cutoff may change every sample.
struct OnePole {
  float Y = 0;
  float Run(float X, float Freq, float Rate) {
    const float a = 1 - std::exp(-2 * Pi * Freq / Rate);
    Y += (X - Y) * a;
    return Y;
  }
};

// Band-limited sawtooth (PolyBLEP) and square by phase (0..1) and phase step.
inline float Blep(float T, float Dt) {
  if (T < Dt) {
    T /= Dt;
    return T + T - T * T - 1;
  }
  if (T > 1 - Dt) {
    T = (T - 1) / Dt;
    return T * T + T + T + 1;
  }
  return 0;
}
inline float Saw(float Phase, float Dt) { return 2 * Phase - 1 - Blep(Phase, Dt); }
inline float Square(float Phase, float Dt) {
  float t2 = Phase + 0.5f;
  t2 -= std::floor(t2);
  return (Phase < 0.5f ? 1.f : -1.f) + Blep(Phase, Dt) - Blep(t2, Dt);
}

inline void Normalise(std::vector<float>& S, float Peak) {
  float m = 0;
  for (float v : S) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : S) v *= Peak / m;
}

}  // namespace mkdata
