// The mixing core behind the sound device: voices in, interleaved signed 16-bit stereo
// at 44.1 kHz out. It knows nothing of devices, locks or threads, so tests and the
// benchmark render it directly; the device holds its lock around Render and around every
// change to a voice, and around Focused, which it sets from the window system's thread.
//
// Focus: a voice that needs focus is silent while Focused is false, but it goes on
// playing: its position advances, it ends and loops as if it were heard.
//
// Laws (volume and pan in hundredths of a decibel):
//   gain = 10^(volume / 2000); a pan attenuates the other channel by 10^(-|pan| / 2000);
//   a sound whose frequency differs from 44.1 kHz is resampled by linear interpolation.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

constexpr int MixRate = 44100;
constexpr int MixChannels = 2;

struct TMixVoice {
  // The sound: frame-interleaved samples (8-bit unsigned or 16-bit signed little-endian,
  // one or two channels), not owned.
  const std::uint8_t* Samples = nullptr;
  std::uint32_t Frames = 0;
  int Channels = 1;
  int Bits = 16;
  std::uint32_t Rate = MixRate;  // the sound's own rate

  // Settings, already checked by the caller.
  std::int32_t Volume = 0;     // -10000..0
  std::int32_t Pan = 0;        // -10000..10000, negative = left
  std::uint32_t Frequency = 0; // 0: Rate
  bool NeedsFocus = false;     // heard only while the mixer is Focused

  // State, advanced by Render. A sound that is not looped stops at its end and goes
  // back to frame 0.
  bool Playing = false;
  bool Looping = false;
  std::uint64_t Position = 0;  // in frames, 32.32 fixed point

  std::uint32_t FrameIndex() const { return static_cast<std::uint32_t>(Position >> 32); }
  void SetFrame(std::uint32_t Frame) { Position = static_cast<std::uint64_t>(Frame) << 32; }
};

// 10^(Volume/2000), Volume clamped to -10000..0.
double VolumeGain(std::int32_t Volume);
// Left and right factors of a pan, clamped to -10000..10000.
void PanGains(std::int32_t Pan, double& Left, double& Right);

class TMixer {
 public:
  void AddVoice(TMixVoice* Voice);
  void RemoveVoice(TMixVoice* Voice);
  int VoiceCount() const { return static_cast<int>(FVoices.size()); }

  // Applied to the whole output (the primary buffer's volume and pan).
  std::int32_t MasterVolume = 0;
  std::int32_t MasterPan = 0;
  // Whether the device's window is in the foreground; voices that need focus are
  // silent while it is not.
  bool Focused = true;

  // Writes Frames frames (Frames * 2 samples) into Out.
  void Render(std::int16_t* Out, int Frames);

 private:
  std::vector<TMixVoice*> FVoices;
};

}  // namespace platform
