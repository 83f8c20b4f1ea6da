// The player's sound effects (flanger DSP, equaliser, echo, reverb) and the spectrum bands.
#include <algorithm>
#include <cmath>

#include "music/MusicPlayer.h"
#include "platform/core/DelphiMath.h"

namespace music {

using namespace platform;

namespace {

// Length of the delay ring in stereo frames. Sweep moves between about 0 and this value, so the
// delay varies over the whole ring.
constexpr int FlangerDelay = 350;
struct TStereo {
  std::int16_t Left, Right;
};
// One process-wide flanger: the library calls FlangerDSP on its thread, the UI thread
// resets this only before attaching the DSP.
struct TFlanger {
  TStereo Buffer[FlangerDelay];
  int Index;
  double Sweep, Step;
} Flanger_{};

// The inclusive upper FFT bin of each spectrum band. Band b covers the bins after the previous
// band's upper bin up to its own, so band 0 is bin 1 alone and band 3 is bins 4..6. Bin 0 is never
// read.
constexpr int BandUpper[BAND_COUNT] = {1, 2, 3, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60,
                                       66, 72, 78, 84, 90, 96, 102, 108, 120, 132, 156, 180};

// Saturates a mixed sample to the 16-bit range instead of wrapping, so 40000 becomes 32767.
std::int16_t Clamp16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

}  // namespace

// Silences the delay ring and starts the sweep in the middle of the ring, rising 0.002 frames per
// frame. SetSoundEffects calls this before attaching the DSP, so a new attach never replays old
// samples.
void ResetFlanger() {
  std::fill(std::begin(Flanger_.Buffer), std::end(Flanger_.Buffer), TStereo{0, 0});
  Flanger_.Index = 0;
  Flanger_.Sweep = 175.0;
  Flanger_.Step = 0.002;
}

// Buffer holds interleaved 16-bit stereo, so Length/4 is the frame count. Slot Index is the oldest
// frame, so reading t slots past it gives a delay of 350 - Sweep frames. With Sweep 175.25 the
// delay is mixed as 0.75 of slot p1 and 0.25 of slot p2, and then added to the dry sample.
void FlangerDSP(HDSP, DWORD, void* Buffer, DWORD Length, DWORD) {
  auto* s = static_cast<std::int16_t*>(Buffer);
  TFlanger& f = Flanger_;
  for (DWORD n = Length / 4; n > 0; --n, s += 2) {
    const int t = static_cast<int>(Trunc(f.Sweep));
    const int p1 = (t + f.Index) % FlangerDelay;
    const int p2 = (p1 + 1) % FlangerDelay;
    const double frac = f.Sweep - t;
    const std::int16_t left = s[0], right = s[1];
    // The delayed value is read before slot Index is overwritten with the new input. When t is 0
    // or the ring size, p1 equals Index, and the old frame is still wanted there.
    const std::int64_t l = Trunc((1 - frac) * f.Buffer[p1].Left + frac * f.Buffer[p2].Left) + left;
    f.Buffer[f.Index].Left = left;
    s[0] = Clamp16(l);
    const std::int64_t r = Trunc((1 - frac) * f.Buffer[p1].Right + frac * f.Buffer[p2].Right) + right;
    f.Buffer[f.Index].Right = right;
    s[1] = Clamp16(r);
    if (++f.Index == FlangerDelay) f.Index = 0;
    f.Sweep += f.Step;
    // The step flips sign once Sweep leaves 0..350, so the sweep swings back and forth. At 0.002
    // per frame, one leg lasts 175000 frames, about 4 s at 44100 Hz.
    if (f.Sweep < 0 || f.Sweep > FlangerDelay) f.Step = -f.Step;
  }
}

// Only forgets the handles; nothing is removed from the library. The DX8 handles are cleared only
// when DX8 effects are available.
void TMusicPlayer::ClearEffectHandles() {
  FFlangerHandle = 0;
  if (FDX8EffectReady) {
    FEQHandle.fill(0);
    FEchoHandle = 0;
    FReverbHandle = 0;
  }
}

// The handle is zeroed only when the library confirms the removal, so a failed removal is tried
// again on the next call.
void TMusicPlayer::RemoveFX(HFX& Fx) {
  if (Fx != 0 && BASS_ChannelRemoveFX(FChannel, Fx)) Fx = 0;
}

// The flags are stored before the early return, so they are kept while there is no channel or
// library. Each effect is added only when its handle is zero, so repeated calls never stack
// duplicates, while the parameters are rewritten on every call.
void TMusicPlayer::SetSoundEffects(std::uint8_t Flags) {
  FSoundEffects = Flags;
  if (FChannelType == ckNone || !BASS_Handle) return;
  if (Flags & Flanger) {
    if (FFlangerHandle == 0) {
      ResetFlanger();
      FFlangerHandle = BASS_ChannelSetDSP(FChannel, &FlangerDSP, 0);
    }
  } else if (FFlangerHandle != 0) {
    if (BASS_ChannelRemoveDSP(FChannel, FFlangerHandle)) FFlangerHandle = 0;
  }
  if (!FDX8EffectReady) return;
  if (Flags & Equalizer) {
    // Only the first FEQBands bands are set, capped at the handle array's size. Their gains are
    // copied from FEQGains on each call.
    for (std::size_t i = 0; i < FEQBands && i < FEQHandle.size(); ++i) {
      if (FEQHandle[i] == 0) FEQHandle[i] = BASS_ChannelSetFX(FChannel, BASS_FX_PARAMEQ);
      FEQParam[i].fGain = FEQGains[i];
      BASS_FXSetParameters(FEQHandle[i], &FEQParam[i]);
    }
  } else {
    // Every band handle is removed here, including any beyond FEQBands.
    for (HFX& h : FEQHandle) RemoveFX(h);
  }
  if (Flags & Echo) {
    if (FEchoHandle == 0) FEchoHandle = BASS_ChannelSetFX(FChannel, BASS_FX_ECHO);
    // The current parameters are read back first, so fields not set here keep the library's
    // values.
    if (FEchoHandle != 0 && BASS_FXGetParameters(FEchoHandle, &FEchoParam)) {
      // The level is scaled by 1.2: level 50 gives a wet/dry mix of 60.
      FEchoParam.fWetDryMix = static_cast<float>(FEchoLevel * 1.2);
      FEchoParam.fFeedback = 30.0f;
      BASS_FXSetParameters(FEchoHandle, &FEchoParam);
    }
  } else {
    RemoveFX(FEchoHandle);
  }
  if (Flags & Reverb) {
    if (FReverbHandle == 0) FReverbHandle = BASS_ChannelSetFX(FChannel, BASS_FX_REVERB);
    if (FReverbHandle != 0 && BASS_FXGetParameters(FReverbHandle, &FReverbParam)) {
      FReverbParam.fInGain = 0.0f;
      // Level 32 gives a mix of 0, and level 20 gives -6.
      FReverbParam.fReverbMix = static_cast<float>(FReverbLevel * 0.5 - 16);
      FReverbParam.fReverbTime = 1000.0f;
      FReverbParam.fHighFreqRTRatio = 0.1f;
      BASS_FXSetParameters(FReverbHandle, &FReverbParam);
    }
  } else {
    RemoveFX(FReverbHandle);
  }
}

// Rises to the target at once, then falls 2 per tick and stops at 0. With target 1, a level of 5
// falls to 3, and a level of 1 falls to 0.
std::uint16_t NextBandLevel(std::uint16_t Level, std::uint16_t Target) {
  if (Level < Target) return Target;
  return Level < 2 ? 0 : static_cast<std::uint16_t>(Level - 2);
}

// The timer is switched off while the bands are worked out and switched on again after the notice,
// so ticks never overlap. When the channel is not playing, the timer is left off. A failed read
// zeroes the bands but leaves the timer running.
void TMusicPlayer::FFTTimerTick() {
  if (!FFFTTimer || !BASS_Handle) return;
  if (BASS_ChannelIsActive(FChannel) != BASS_ACTIVE_PLAYING) {
    FFFTTimer->SetEnabled(false);
    return;
  }
  if (BASS_ChannelGetData(FChannel, FSpectrum.data(), BASS_DATA_FFT512) == static_cast<DWORD>(-1)) {
    FBandOut.fill(0);
    return;
  }
  FFFTTimer->SetEnabled(false);
  int lower = 1;
  for (int b = 0; b < BAND_COUNT; ++b) {
    float peak = 0;
    for (int i = lower; i <= BandUpper[b]; ++i) peak = std::max(peak, FSpectrum[static_cast<std::size_t>(i)]);
    lower = BandUpper[b] + 1;
    // The target is kept as a 16-bit value; a louder peak saturates instead of wrapping.
    const std::int64_t target = std::clamp<std::int64_t>(Round((b * 0.15 + 1) * peak * 80), 0, 0xFFFF);
    // Worked example: the scale runs from 1 in band 0 to 4.6 in band 24. A peak of 0.1 in band 10
    // gives (10*0.15+1)*0.1*80 = 20.
    FBandOut[static_cast<std::size_t>(b)] = NextBandLevel(FBandOut[static_cast<std::size_t>(b)], static_cast<std::uint16_t>(target));
  }
  // Tells the message window that FBandOut holds new levels.
  PostMessageA(FMessageHandle, WM_NEWFFTDATA, 0, 0);
  FFFTTimer->SetEnabled(true);
}

}  // namespace music
