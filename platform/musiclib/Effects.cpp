// The music library's channel effects.
#include "platform/musiclib/Effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace musiclib {

namespace {

// The reverb's comb and all-pass lengths in frames at 44.1 kHz; the right side's are a
// little longer, so that the two sides decorrelate.
constexpr int CombLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int AllPassLengths[4] = {556, 441, 341, 225};
constexpr int StereoSpread = 23;
constexpr float CombInputScale = 0.015f, WetScale = 3.0f, AllPassFeedback = 0.5f;

// Clamps to the range -96..0 dB before converting: -6 dB gives about 0.501 and 0 dB gives 1.
float DbToGain(float Db) { return std::pow(10.0f, std::clamp(Db, -96.0f, 0.0f) / 20.0f); }

}  // namespace

// Computes the coefficients and clears the lines at Rate, so Apply can run straight away.
TFx::TFx(DWORD Handle, DWORD Type, int Rate) : FHandle(Handle), FType(Type) { Prepare(Rate); }

// Copies the structure that matches the type, then recomputes at the current rate. This also
// zeroes the filter state and clears the delay lines.
void TFx::SetParameters(const void* Par) {
  if (FType == FX_PARAMEQ) std::memcpy(&FEq, Par, sizeof FEq);
  if (FType == FX_ECHO) std::memcpy(&FEcho, Par, sizeof FEcho);
  if (FType == FX_REVERB) std::memcpy(&FReverb, Par, sizeof FReverb);
  Prepare(FRate);
}

// Returns the values as they were set; limits are applied only in Prepare and Apply.
void TFx::GetParameters(void* Par) const {
  if (FType == FX_PARAMEQ) std::memcpy(Par, &FEq, sizeof FEq);
  if (FType == FX_ECHO) std::memcpy(Par, &FEcho, sizeof FEcho);
  if (FType == FX_REVERB) std::memcpy(Par, &FReverb, sizeof FReverb);
}

void TFx::Prepare(int Rate) {
  FRate = Rate;
  if (FType == FX_PARAMEQ) {
    const double f = std::clamp<double>(FEq.fCenter, 80.0, Rate * 0.45);
    // Centre and gain are limited here. A = 10^(gain/40), so a gain of 6 dB gives A of about
    // 1.413.
    const double A = std::pow(10.0, std::clamp<double>(FEq.fGain, -15.0, 15.0) / 40.0);
    const double w = 2 * M_PI * f / Rate;
    // Bandwidth is taken in semitones and converted to octaves: 12 gives 1 octave.
    const double oct = std::clamp<double>(FEq.fBandwidth, 1.0, 36.0) / 12.0;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * oct * w / std::sin(w));
    const double a0 = 1 + alpha / A;
    B0 = static_cast<float>((1 + alpha * A) / a0);
    // B1 and A1 are equal, because both come from the same -2cos(w)/a0 term.
    B1 = A1 = static_cast<float>(-2 * std::cos(w) / a0);
    B2 = static_cast<float>((1 - alpha * A) / a0);
    A2 = static_cast<float>((1 - alpha / A) / a0);
    std::memset(Z, 0, sizeof Z);
  } else if (FType == FX_ECHO) {
    for (int c = 0; c < 2; ++c) {
      const double ms = std::clamp<double>(c == 0 ? FEcho.fLeftDelay : FEcho.fRightDelay, 1.0, 2000.0);
      // Each line holds ms*Rate/1000 + 1 samples: 500 ms at 44100 Hz gives 22051.
      Delay[c].assign(static_cast<std::size_t>(ms * Rate / 1000.0) + 1, 0.0f);
    }
    DelayPos = 0;
  } else if (FType == FX_REVERB) {
    // Each comb loses 60 dB over the reverb time, and its high frequencies over that time
    // times the ratio: a one-pole low-pass in the loop takes the difference at the top.
    const double seconds = std::clamp<double>(FReverb.fReverbTime, 1.0, 3000.0) / 1000.0;
    const double ratio = std::clamp<double>(FReverb.fHighFreqRTRatio, 0.001, 0.999);
    // The comb and all-pass lengths were given at 44.1 kHz and are scaled to the channel's rate.
    const double scale = Rate / 44100.0;
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < 8; ++i) {
        TComb& k = Combs[c][i];
        const std::size_t len = std::max<std::size_t>(1, static_cast<std::size_t>((CombLengths[i] + c * StereoSpread) * scale));
        k.Line.assign(len, 0.0f);
        k.Pos = 0;
        k.Store = 0;
        const double delay = static_cast<double>(len) / Rate;
        // g is the per-pass gain that reaches -60 dB after the given time. A 1116-frame comb at
        // 44.1 kHz delays about 0.0253 s, so 1 s gives g = 10^-0.0759, about 0.84.
        const double g = std::pow(10.0, -3.0 * delay / seconds);
        const double gHigh = std::pow(10.0, -3.0 * delay / (seconds * ratio));
        const double r = gHigh / g;
        k.Feedback = static_cast<float>(g);
        // Since ratio is below 1, gHigh is below g and r is below 1, which keeps Damp between 0
        // and 1.
        k.Damp = static_cast<float>((1 - r) / (1 + r));
      }
      for (int i = 0; i < 4; ++i) {
        TAllPass& a = AllPasses[c][i];
        a.Line.assign(std::max<std::size_t>(1, static_cast<std::size_t>((AllPassLengths[i] + c * StereoSpread) * scale)), 0.0f);
        a.Pos = 0;
      }
    }
    InGain = DbToGain(FReverb.fInGain) * CombInputScale;
    WetGain = DbToGain(FReverb.fReverbMix) * WetScale;
  }
}

// S always holds two interleaved channels per frame, whatever the source's channel count.
void TFx::Apply(std::int16_t* S, long Frames) {
  if (FType == FX_PARAMEQ) {
    for (long i = 0; i < Frames; ++i)
      for (int c = 0; c < 2; ++c) {
        const float x = S[2 * i + c];
        // Transposed direct form II: Z holds each channel's two state values across calls.
        const float y = B0 * x + Z[c][0];
        Z[c][0] = B1 * x - A1 * y + Z[c][1];
        Z[c][1] = B2 * x - A2 * y;
        S[2 * i + c] = Clip16(y);
      }
  } else if (FType == FX_ECHO) {
    const float wet = std::clamp(FEcho.fWetDryMix, 0.0f, 100.0f) / 100.0f;
    const float fb = std::clamp(FEcho.fFeedback, 0.0f, 100.0f) / 100.0f;
    for (long i = 0; i < Frames; ++i)
      for (int c = 0; c < 2; ++c) {
        std::vector<float>& d = Delay[c];
        // Each channel wraps DelayPos by its own line's length, so left and right may have
        // different delays.
        const std::size_t p = (DelayPos + static_cast<std::size_t>(i)) % d.size();
        const float x = S[2 * i + c], e = d[p];
        // The line stores the input plus the fed-back echo, so repeats fade by fb each pass.
        d[p] = x + e * fb;
        S[2 * i + c] = Clip16(x * (1 - wet) + e * wet);
      }
    DelayPos += static_cast<std::size_t>(Frames);
  } else if (FType == FX_REVERB) {
    for (long i = 0; i < Frames; ++i) {
      // The reverb is fed a mono mix of both channels, scaled by InGain.
      const float in = (static_cast<float>(S[2 * i]) + S[2 * i + 1]) * 0.5f * InGain;
      for (int c = 0; c < 2; ++c) {
        float out = 0;
        for (TComb& k : Combs[c]) {
          const float y = k.Line[k.Pos];
          // A one-pole low-pass in the loop, so high frequencies decay faster than low ones.
          k.Store = y * (1 - k.Damp) + k.Store * k.Damp;
          k.Line[k.Pos] = in + k.Store * k.Feedback;
          if (++k.Pos == k.Line.size()) k.Pos = 0;
          out += y;
        }
        for (TAllPass& a : AllPasses[c]) {
          const float b = a.Line[a.Pos];
          a.Line[a.Pos] = out + b * AllPassFeedback;
          if (++a.Pos == a.Line.size()) a.Pos = 0;
          out = b - out;
        }
        // The wet signal is added on top of the dry sample and then clipped.
        S[2 * i + c] = Clip16(S[2 * i + c] + out * WetGain);
      }
    }
  }
}

}  // namespace musiclib
