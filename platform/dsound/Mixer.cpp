#include "platform/dsound/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

double VolumeGain(std::int32_t Volume) {
  Volume = std::clamp<std::int32_t>(Volume, -10000, 0);
  return std::pow(10.0, Volume / 2000.0);
}

void PanGains(std::int32_t Pan, double& Left, double& Right) {
  Pan = std::clamp<std::int32_t>(Pan, -10000, 10000);
  Left = 1.0;
  Right = 1.0;
  if (Pan > 0) Left = std::pow(10.0, -Pan / 2000.0);
  if (Pan < 0) Right = std::pow(10.0, Pan / 2000.0);
}

void TMixer::AddVoice(TMixVoice* Voice) {
  if (std::find(FVoices.begin(), FVoices.end(), Voice) == FVoices.end()) FVoices.push_back(Voice);
}

void TMixer::RemoveVoice(TMixVoice* Voice) { std::erase(FVoices, Voice); }

namespace {

// Output is mixed in blocks small enough for the scratch buffers to stay in the first-level cache.
constexpr int BlockFrames = 512;
constexpr std::uint64_t OneFrame = std::uint64_t{1} << 32;

// Source sample C of Frame, as a signed 16-bit value.
template <int Channels, int Bits>
inline int SampleAt(const std::uint8_t* Data, std::uint32_t Frame, int C) {
  if constexpr (Bits == 16) {
    std::int16_t a;
    std::memcpy(&a, Data + static_cast<std::size_t>(Frame) * (Channels * 2) + 2 * C, 2);
    return a;
  } else {
    return (static_cast<int>(Data[static_cast<std::size_t>(Frame) * Channels + C]) - 128) * 256;
  }
}

// Source frames I and Next, Frac (0..32767) of the way between them, into Out.
template <int Channels, int Bits>
inline void Interpolate(const std::uint8_t* Data, std::uint32_t I, std::uint32_t Next, int Frac, float* Out) {
  for (int c = 0; c < Channels; ++c) {
    const int s0 = SampleAt<Channels, Bits>(Data, I, c);
    const int s1 = SampleAt<Channels, Bits>(Data, Next, c);
    // |s1 - s0| < 2^16 and Frac < 2^15: the product fits 32 bits.
    Out[c] = static_cast<float>(s0 + (((s1 - s0) * Frac) >> 15));
  }
}

// How far a voice moves in the sound per output frame, 32.32 fixed point.
std::uint64_t StepOf(const TMixVoice& V) {
  const std::uint32_t freq = V.Frequency ? V.Frequency : V.Rate;
  return (static_cast<std::uint64_t>(freq) << 32) / MixRate;
}

// A voice at or past its sound's end: a looped one goes round, another stops at its start.
void PastTheEnd(TMixVoice& V, std::uint64_t& Pos, std::uint64_t End) {
  if (V.Looping) {
    Pos %= End;
  } else {
    V.Playing = false;
    Pos = 0;
  }
}

// The voice's next frames at the output rate, into Tmp (Channels values a frame). Returns
// how many frames it gave: fewer than Frames when a sound that is not looped ends.
template <int Channels, int Bits>
int Resample(TMixVoice& V, float* Tmp, int Frames) {
  const std::uint64_t step = StepOf(V);
  const std::uint64_t end = static_cast<std::uint64_t>(V.Frames) << 32;
  // Below this position the next source frame exists, so the inner loops need no checks.
  const std::uint64_t lastSafe = static_cast<std::uint64_t>(V.Frames - 1) << 32;
  const std::uint8_t* data = V.Samples;
  std::uint64_t pos = V.Position;
  int o = 0;
  while (o < Frames) {
    if (pos >= end) {
      PastTheEnd(V, pos, end);
      if (!V.Playing) break;
    }
    if (pos < lastSafe) {
      const std::uint64_t room = (lastSafe - pos + step - 1) / step;
      const int k = static_cast<int>(std::min<std::uint64_t>(room, static_cast<std::uint64_t>(Frames - o)));
      float* out = Tmp + Channels * o;
      if (step == OneFrame && static_cast<std::uint32_t>(pos) == 0) {
        // The sound's own rate is the output rate: a straight copy.
        const std::uint8_t* src = data + (pos >> 32) * (Channels * Bits / 8);
        const std::size_t count = static_cast<std::size_t>(k) * Channels;
        for (std::size_t j = 0; j < count; ++j) {
          if constexpr (Bits == 16) {
            std::int16_t a;
            std::memcpy(&a, src + 2 * j, 2);
            out[j] = static_cast<float>(a);
          } else {
            out[j] = static_cast<float>((static_cast<int>(src[j]) - 128) * 256);
          }
        }
        pos += static_cast<std::uint64_t>(k) << 32;
      } else {
        for (int j = 0; j < k; ++j) {
          const std::uint32_t i = static_cast<std::uint32_t>(pos >> 32);
          Interpolate<Channels, Bits>(data, i, i + 1, static_cast<int>(static_cast<std::uint32_t>(pos) >> 17),
                                      out + Channels * j);
          pos += step;
        }
      }
      o += k;
    } else {
      // The last frame leans toward the first when the sound loops, else it is held.
      const std::uint32_t i = V.Frames - 1;
      Interpolate<Channels, Bits>(data, i, V.Looping ? 0 : i, static_cast<int>(static_cast<std::uint32_t>(pos) >> 17),
                                  Tmp + Channels * o);
      pos += step;
      ++o;
    }
  }
  // A sound that ends exactly with the block stops now rather than on the next call.
  if (V.Playing && pos >= end) PastTheEnd(V, pos, end);
  V.Position = pos;
  return o;
}

// Moves a voice on by Frames output frames without reading it, to where Resample would
// have left it: a muted voice keeps time with the ones that are heard.
void Advance(TMixVoice& V, int Frames) {
  const std::uint64_t end = static_cast<std::uint64_t>(V.Frames) << 32;
  // Frames is at most a block, so this cannot overflow.
  std::uint64_t pos = V.Position + StepOf(V) * static_cast<std::uint64_t>(Frames);
  if (pos >= end) PastTheEnd(V, pos, end);
  V.Position = pos;
}

template <int Channels, int Bits>
void MixVoice(TMixVoice& V, float GainL, float GainR, float* Acc, int Frames) {
  float tmp[BlockFrames * Channels];
  const int n = Resample<Channels, Bits>(V, tmp, Frames);
  if constexpr (Channels == 1) {
    for (int j = 0; j < n; ++j) {
      Acc[2 * j] += tmp[j] * GainL;
      Acc[2 * j + 1] += tmp[j] * GainR;
    }
  } else {
    for (int j = 0; j < n; ++j) {
      Acc[2 * j] += tmp[2 * j] * GainL;
      Acc[2 * j + 1] += tmp[2 * j + 1] * GainR;
    }
  }
}

using TMixFn = void (*)(TMixVoice&, float, float, float*, int);

TMixFn MixFunction(const TMixVoice& V) {
  if (V.Bits == 8) return V.Channels == 2 ? MixVoice<2, 8> : MixVoice<1, 8>;
  return V.Channels == 2 ? MixVoice<2, 16> : MixVoice<1, 16>;
}

}  // namespace

void TMixer::Render(std::int16_t* Out, int Frames) {
  double masterL, masterR;
  PanGains(MasterPan, masterL, masterR);
  const double master = VolumeGain(MasterVolume);
  masterL *= master;
  masterR *= master;

  float acc[BlockFrames * 2];
  for (int done = 0; done < Frames;) {
    const int n = std::min(BlockFrames, Frames - done);
    std::fill(acc, acc + 2 * n, 0.0f);
    for (TMixVoice* v : FVoices) {
      if (!v->Playing) continue;
      if (!v->Samples || v->Frames == 0) {
        v->Playing = false;
        continue;
      }
      if (v->NeedsFocus && !Focused) {
        Advance(*v, n);
        continue;
      }
      double l, r;
      PanGains(v->Pan, l, r);
      const double g = VolumeGain(v->Volume);
      MixFunction(*v)(*v, static_cast<float>(g * l * masterL), static_cast<float>(g * r * masterR), acc, n);
    }
    std::int16_t* out = Out + 2 * static_cast<std::ptrdiff_t>(done);
    for (int j = 0; j < 2 * n; ++j) {
      float x = std::clamp(acc[j], -32768.0f, 32767.0f);
      out[j] = static_cast<std::int16_t>(std::lrint(x));
    }
    done += n;
  }
}

}  // namespace platform
