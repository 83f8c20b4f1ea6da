// Sound for the data folder: effects synthesised from oscillators and noise, the pilot's
// radio voices spoken by espeak-ng and passed through a radio filter, and the three music
// loops, synthesised and encoded to MP3. Every generator is seeded: same bytes every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/devices/Wave.h"

namespace mkdata {

// Mono or interleaved stereo samples in -1..1.
struct Pcm {
  int Rate = 22050;
  int Channels = 1;
  std::vector<float> S;
  double Seconds() const { return S.empty() ? 0 : static_cast<double>(S.size()) / Channels / Rate; }
};

// 16-bit PCM TWave of the samples (clipped, rounded).
std::unique_ptr<framework::TWave> MakeWave(const Pcm& P);

// The effect sound of that name; raises platform::Exception for a name it does not know.
bool HasEffect(std::string_view Name);
Pcm MakeEffect(std::string_view Name);

// The radio voice "GbV" (group G, variant V); raises platform::Exception when espeak-ng
// cannot be run or says nothing.
bool HasVoice(std::string_view Name);
std::string VoicePhrase(std::string_view Name);
Pcm MakeVoice(std::string_view Name);
// Runs espeak-ng on a phrase (Russian) and returns its samples at its own rate.
Pcm Speak(std::string_view Utf8);

// The music loops: "menu", "main", "boss". Samples at 44.1 kHz stereo, a whole number of
// bars long, with every note's tail wrapped round to the start so the loop is seamless.
Pcm MakeMusic(std::string_view Which);
// The sample frames (per channel) that the MP3 file of that loop decodes to, its encoder
// delay and padding dropped: the loop and the repeat EncodeMp3 adds. -1 for no such loop.
// Cheap: nothing is played.
std::int64_t MusicFileFrames(std::string_view Which);
// MP3 of the loop followed by its first 80 ms again: the player seeks back to 25 ms once it
// is 55 ms from the end, so that seek lands on the very sample it leaves.
std::vector<unsigned char> EncodeMp3(const Pcm& Loop);

}  // namespace mkdata
