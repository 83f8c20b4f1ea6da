// The music library's channel effects on 16-bit stereo blocks: one parametric equaliser
// band (a peaking biquad), an echo (a delay line with feedback) and a reverb (parallel
// comb filters into all-pass filters, with the decay time and high-frequency damping its
// parameters ask for). Each keeps its parameter record as the callers set and read it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/musiclib/MusicLibTypes.h"

namespace musiclib {

struct TParamEq { float fCenter, fBandwidth, fGain; };
struct TEcho { float fWetDryMix, fFeedback, fLeftDelay, fRightDelay; std::int32_t lPanDelay; };
// Gains in dB (-96..0), the decay time to -60 dB in ms, the high frequencies' share of it.
struct TReverb { float fInGain, fReverbMix, fReverbTime, fHighFreqRTRatio; };

class TFx {
 public:
  TFx(DWORD Handle, DWORD Type, int Rate);
  DWORD Handle() const { return FHandle; }
  DWORD Type() const { return FType; }
  // The parameter record of this effect's type, copied in or out.
  void SetParameters(const void* Par);
  void GetParameters(void* Par) const;
  // Starts afresh at Rate: filters and delay lines hold nothing.
  void Prepare(int Rate);
  void Apply(std::int16_t* S, long Frames);

 private:
  struct TComb {
    std::vector<float> Line;
    std::size_t Pos = 0;
    float Feedback = 0, Damp = 0, Store = 0;
  };
  struct TAllPass {
    std::vector<float> Line;
    std::size_t Pos = 0;
  };
  DWORD FHandle, FType;
  int FRate = 44100;
  TParamEq FEq{8000.0f, 12.0f, 0.0f};
  TEcho FEcho{50.0f, 50.0f, 500.0f, 500.0f, 0};
  TReverb FReverb{0.0f, 0.0f, 1000.0f, 0.001f};
  // Equaliser: one peaking biquad per side.
  float B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
  float Z[2][2] = {};
  // Echo: a delay line per side.
  std::vector<float> Delay[2];
  std::size_t DelayPos = 0;
  // Reverb: per side, eight combs and four all-passes.
  TComb Combs[2][8];
  TAllPass AllPasses[2][4];
  float InGain = 1, WetGain = 0;
};

}  // namespace musiclib
