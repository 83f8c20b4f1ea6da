// The sound mixer's speed. First the headline figure: 64 looped voices of mixed formats
// (resampled and not, mono and stereo, 8 and 16 bits, every one with its own volume and
// pan) rendered for 60 s of audio in callback-sized pieces, printed as
// mix_realtime_factor=X (seconds of audio per second of work, one core).
//
// Then Google Benchmark cases against a peer in the same run: SDL's own mixing routine
// (SDL_MixAudioFormat) adding 64 voices that already have the output format, next to our
// mixer on the same voices; mix_vs_sdl_ratio=X is our speed over SDL's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dsound/Mixer.h"

using platform::MixRate;
using platform::TMixer;
using platform::TMixVoice;

namespace {

constexpr int VoiceCount = 64;
constexpr int CallbackFrames = 1024;
constexpr int AudioSeconds = 60;

struct TVoiceSet {
  std::vector<std::vector<std::uint8_t>> Samples;
  std::vector<TMixVoice> Voices;
  TMixer Mixer;
};

std::uint32_t NextRandom(std::uint32_t& State) {
  State = State * 1664525u + 1013904223u;
  return State >> 8;
}

// Every voice a looped tone of its own pitch; SameFormat gives only 44.1 kHz 16-bit stereo.
std::unique_ptr<TVoiceSet> MakeVoices(bool SameFormat) {
  auto set = std::make_unique<TVoiceSet>();
  set->Samples.resize(VoiceCount);
  set->Voices.resize(VoiceCount);
  std::uint32_t seed = 12345;
  for (int i = 0; i < VoiceCount; ++i) {
    TMixVoice& v = set->Voices[i];
    int kind = SameFormat ? 2 : i % 5;
    v.Channels = kind == 2 ? 2 : 1;
    v.Bits = kind == 3 ? 8 : 16;
    v.Rate = kind == 0 ? 22050 : kind == 3 ? 11025 : MixRate;
    v.Frequency = kind == 4 ? 30000 + NextRandom(seed) % 20000 : 0;
    v.Frames = v.Rate / 2 + NextRandom(seed) % v.Rate;  // half a second to 1.5 s
    const int bytesPerFrame = v.Channels * v.Bits / 8;
    auto& data = set->Samples[i];
    data.resize(static_cast<std::size_t>(v.Frames) * bytesPerFrame);
    const double step = 2.0 * 3.14159265358979 * (110.0 + 20.0 * i) / v.Rate;
    for (std::uint32_t f = 0; f < v.Frames; ++f) {
      double s = 0.6 * std::sin(step * f);
      for (int c = 0; c < v.Channels; ++c) {
        if (v.Bits == 8) {
          data[f * bytesPerFrame + c] = static_cast<std::uint8_t>(128 + 127 * s);
        } else {
          auto x = static_cast<std::int16_t>(32767 * s);
          std::memcpy(&data[f * bytesPerFrame + 2 * c], &x, 2);
        }
      }
    }
    v.Samples = data.data();
    v.Volume = -static_cast<std::int32_t>(NextRandom(seed) % 3000);
    v.Pan = static_cast<std::int32_t>(NextRandom(seed) % 8001) - 4000;
    v.Looping = true;
    v.Playing = true;
    set->Mixer.AddVoice(&v);
  }
  return set;
}

double RealtimeFactor() {
  auto set = MakeVoices(false);
  std::vector<std::int16_t> out(CallbackFrames * 2);
  const long total = static_cast<long>(AudioSeconds) * MixRate;
  std::int64_t check = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (long done = 0; done < total; done += CallbackFrames) {
    int n = static_cast<int>(std::min<long>(CallbackFrames, total - done));
    set->Mixer.Render(out.data(), n);
    check += out[0];
  }
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(check);
  double seconds = std::chrono::duration<double>(t1 - t0).count();
  return AudioSeconds / seconds;
}

void BM_OurMixer_SameFormat(benchmark::State& State) {
  auto set = MakeVoices(true);
  std::vector<std::int16_t> out(CallbackFrames * 2);
  for (auto _ : State) {
    set->Mixer.Render(out.data(), CallbackFrames);
    benchmark::DoNotOptimize(out.data());
  }
  State.SetItemsProcessed(State.iterations() * CallbackFrames * VoiceCount);
}
BENCHMARK(BM_OurMixer_SameFormat);

void BM_OurMixer_MixedFormats(benchmark::State& State) {
  auto set = MakeVoices(false);
  std::vector<std::int16_t> out(CallbackFrames * 2);
  for (auto _ : State) {
    set->Mixer.Render(out.data(), CallbackFrames);
    benchmark::DoNotOptimize(out.data());
  }
  State.SetItemsProcessed(State.iterations() * CallbackFrames * VoiceCount);
}
BENCHMARK(BM_OurMixer_MixedFormats);

// The peer: SDL adds each voice's next piece into the output with one volume (no pan and
// no resampling, so it does less work per sample than we do).
void BM_SdlMixAudioFormat_SameFormat(benchmark::State& State) {
  auto set = MakeVoices(true);
  std::vector<std::int16_t> out(CallbackFrames * 2);
  std::vector<std::uint32_t> pos(VoiceCount, 0);
  const Uint32 bytes = CallbackFrames * 4;
  for (auto _ : State) {
    std::memset(out.data(), 0, bytes);
    for (int i = 0; i < VoiceCount; ++i) {
      const TMixVoice& v = set->Voices[i];
      const Uint32 size = v.Frames * 4;
      Uint32 left = bytes, o = 0;
      while (left) {
        Uint32 n = std::min(left, size - pos[i]);
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()) + o, v.Samples + pos[i], AUDIO_S16LSB, n, 100);
        pos[i] = (pos[i] + n) % size;
        o += n;
        left -= n;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  State.SetItemsProcessed(State.iterations() * CallbackFrames * VoiceCount);
}
BENCHMARK(BM_SdlMixAudioFormat_SameFormat);

// Same-format voice-frames per second of ours and of SDL's, each over a fixed run.
double PeerRatio() {
  auto ours = MakeVoices(true);
  std::vector<std::int16_t> out(CallbackFrames * 2);
  constexpr int Rounds = 2000;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < Rounds; ++r) ours->Mixer.Render(out.data(), CallbackFrames);
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(out.data());
  std::vector<std::uint32_t> pos(VoiceCount, 0);
  const Uint32 bytes = CallbackFrames * 4;
  for (int r = 0; r < Rounds; ++r) {
    std::memset(out.data(), 0, bytes);
    for (int i = 0; i < VoiceCount; ++i) {
      const TMixVoice& v = ours->Voices[i];
      const Uint32 size = v.Frames * 4;
      Uint32 left = bytes, o = 0;
      while (left) {
        Uint32 n = std::min(left, size - pos[i]);
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()) + o, v.Samples + pos[i], AUDIO_S16LSB, n, 100);
        pos[i] = (pos[i] + n) % size;
        o += n;
        left -= n;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  auto t2 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t2 - t1).count() / std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("mix_realtime_factor=%.1f\n", RealtimeFactor());
  std::printf("mix_vs_sdl_ratio=%.2f\n", PeerRatio());
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
