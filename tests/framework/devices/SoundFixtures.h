// Waves made in memory for the sound tests, and a measure of what the mixer put out.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/devices/Wave.h"

namespace testing_support {

// A sine of about 440 Hz at three quarters of full scale, with an 18-byte PCM format
// block (Bits may be any value: the device refuses what it cannot play).
inline void MakeWave(framework::TWave& Wave, int Frames, int Rate = 22050, int Channels = 1, int Bits = 16) {
  platform::WAVEFORMATEX f{};
  f.wFormatTag = platform::WAVE_FORMAT_PCM;
  f.nChannels = static_cast<platform::WORD>(Channels);
  f.nSamplesPerSec = static_cast<platform::DWORD>(Rate);
  f.wBitsPerSample = static_cast<platform::WORD>(Bits);
  f.nBlockAlign = static_cast<platform::WORD>(Channels * ((Bits + 7) / 8));
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  Wave.SetFormatSize(sizeof f);
  std::memcpy(Wave.Format(), &f, sizeof f);
  const int bytesPerSample = (Bits + 7) / 8;
  Wave.SetSize(Frames * f.nBlockAlign);
  std::uint8_t* p = Wave.Data();
  for (int i = 0; i < Frames; ++i) {
    double s = 0.75 * std::sin(2 * 3.14159265358979 * 440.0 * i / Rate);
    for (int c = 0; c < Channels; ++c) {
      if (bytesPerSample == 1) {
        *p++ = static_cast<std::uint8_t>(128 + static_cast<int>(s * 127));
      } else {
        auto v = static_cast<std::int16_t>(s * 32767);
        *p++ = static_cast<std::uint8_t>(v & 0xFF);
        *p++ = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        for (int b = 2; b < bytesPerSample; ++b) *p++ = 0;
      }
    }
  }
}

inline int Peak(const std::vector<std::int16_t>& Samples) {
  int peak = 0;
  for (std::int16_t s : Samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

}  // namespace testing_support
