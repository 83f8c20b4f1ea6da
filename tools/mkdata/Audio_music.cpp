// The three music loops: a small synthesiser (pads, bass, arpeggios, lead and drums) plays
// a fixed score into a circular buffer, so every note that rings past the end of the loop
// carries on at its start; the delay runs round twice for the same reason. Then libmp3lame
// encodes it.
#include <lame/lame.h>

#include "platform/core/SysUtils.h"
#include "tools/mkdata/Audio.h"
#include "tools/mkdata/Dsp.h"

namespace mkdata {

namespace {

// Every loop is rendered at this rate. MusicFileFrames, LoopRepeatFrames and the LAME settings in
// EncodeMp3 all count frames at this same rate.
constexpr int MusicRate = 44100;

// A stereo sample buffer exactly one loop long, with the instruments that write into it. G is the
// noise source for snares and hats; Render reseeds it from the style so the drums are repeatable.
struct Song {
  std::vector<float> L, R;
  double SamplesPerBeat = 0;
  Rng G{1};

  std::size_t N() const { return L.size(); }
  // The time is truncated to a whole sample and then taken modulo the loop length. A note that
  // starts or rings past the end therefore lands at the start. Pan -1 puts the sound fully left at
  // double gain and 1 fully right; 0 gives unit gain on both sides.
  void Put(double T, float V, float Pan) {  // T in samples, wraps round the loop
    const std::size_t i = static_cast<std::size_t>(static_cast<long long>(T) % static_cast<long long>(N()));
    L[i] += V * (1 - Pan) * 0.5f * 2;
    R[i] += V * (1 + Pan) * 0.5f * 2;
  }
  // Equal temperament from MIDI note 69 at 440 Hz. For example, the main loop's key note 45 gives
  // 110 Hz.
  static float Hz(int Midi) { return 440.f * std::pow(2.f, (Midi - 69) / 12.f); }

  // One synth note. Kind: 0 pad, 1 bass, 2 pluck, 3 lead.
  void NoteOn(int Kind, double Beat, double Beats, int Midi, float Amp, float Pan) {
    // SamplesPerBeat is fractional for most tempos, so note starts fall between samples. Put
    // rounds them down.
    const double start = Beat * SamplesPerBeat;
    const double len = Beats * SamplesPerBeat;
    // The release after the note's length: 1.2 s for pads, 0.5 s for plucks, and 0.15 s for bass
    // and lead.
    const double tail = Kind == 0 ? MusicRate * 1.2 : Kind == 2 ? MusicRate * 0.5 : MusicRate * 0.15;
    const float f = Hz(Midi);
    // Only the pad uses all three phases. Its voices start a third of a cycle apart and are
    // detuned by ±0.45%, which gives the chorus.
    float ph[3] = {0, 0.33f, 0.66f};
    const float det[3] = {1.f, 1.0045f, 0.9955f};
    OnePole lp, lp2;
    for (double t = 0; t < len + tail; t += 1) {
      const float ts = static_cast<float>(t / MusicRate);
      float env;
      if (Kind == 0) env = std::min(1.f, ts / 0.4f);
      else if (Kind == 2) env = std::exp(-ts * 7);
      else env = std::min(1.f, ts / 0.005f) * (Kind == 1 ? std::exp(-ts * 1.5f) * 0.6f + 0.4f : 1.f);
      // During the release the envelope falls by e^-6, about 0.25%, by the end of the tail. This
      // avoids a click when the loop stops writing.
      if (t > len) env *= std::exp(-static_cast<float>(t - len) / static_cast<float>(tail) * 6);
      float v = 0;
      // A 5.5 Hz vibrato of ±0.4% on the lead only. It fades in over the first half second through
      // Clamp01(ts*2).
      const float vib = Kind == 3 ? 1 + 0.004f * std::sin(ts * 2 * Pi * 5.5f) * Clamp01(ts * 2) : 1;
      const int voices = Kind == 0 ? 3 : 1;
      for (int k = 0; k < voices; ++k) {
        const float dt = f * det[k] * vib / MusicRate;
        ph[k] += dt;
        // Keeps the phase in 0..1, which Saw and Square need for their PolyBLEP correction.
        ph[k] -= std::floor(ph[k]);
        v += Kind == 3 ? Square(ph[k], dt) * 0.5f : Saw(ph[k], dt);
      }
      v /= static_cast<float>(voices);
      // The bass cutoff starts at 2100 Hz and falls towards 300 Hz. The pluck starts at 5600 Hz
      // and falls towards 600 Hz. This gives each note a bright attack.
      float cut = Kind == 0 ? 1400 : Kind == 1 ? 300 + 1800 * std::exp(-ts * 9) : Kind == 2 ? 600 + 5000 * std::exp(-ts * 12) : 2600;
      // Two one-pole stages with the second at 1.5 times the cutoff, for a steeper slope than one
      // stage gives.
      v = lp2.Run(lp.Run(v, cut, MusicRate), cut * 1.5f, MusicRate);
      Put(start + t, v * env * Amp, Pan);
    }
  }
  void Kick(double Beat, float Amp) {
    const double s = Beat * SamplesPerBeat;
    float ph = 0;
    for (int i = 0; i < MusicRate * 0.35; ++i) {
      const float t = static_cast<float>(i) / MusicRate;
      // The pitch sweeps from 155 Hz at the hit down to 45 Hz. The phase is accumulated, so the
      // sweep has no jumps.
      ph += (45 + 110 * std::exp(-t * 28)) / MusicRate;
      Put(s + i, std::sin(ph * 2 * Pi) * std::exp(-t * 9) * Amp, 0);
    }
  }
  void Snare(double Beat, float Amp) {
    const double s = Beat * SamplesPerBeat;
    // Band-passed noise near 1800 Hz for the snare rattle, plus a 190 Hz sine body that decays
    // faster.
    Biquad bp = Biquad::Make(2, 1800, 0.8f, MusicRate);
    float ph = 0;
    for (int i = 0; i < MusicRate * 0.25; ++i) {
      const float t = static_cast<float>(i) / MusicRate;
      ph += 190.f / MusicRate;
      const float v = bp.Run(G.Range(-1, 1)) * 1.6f * std::exp(-t * 14) + std::sin(ph * 2 * Pi) * 0.5f * std::exp(-t * 25);
      Put(s + i, v * Amp, 0.1f);
    }
  }
  void Hat(double Beat, float Amp, bool Open) {
    const double s = Beat * SamplesPerBeat;
    Biquad hp = Biquad::Make(1, 7000, 0.7f, MusicRate);
    // An open hat rings for 0.3 s with a slow decay; a closed hat lasts 60 ms.
    const float decay = Open ? 9.f : 45.f;
    for (int i = 0; i < MusicRate * (Open ? 0.3 : 0.06); ++i) {
      const float t = static_cast<float>(i) / MusicRate;
      Put(s + i, hp.Run(G.Range(-1, 1)) * std::exp(-t * decay) * Amp, -0.3f);
    }
  }
  // A ping-pong delay run twice round the loop, so its echoes wrap seamlessly.
  void Delay(double Beats, float Feedback, float Mix1) {
    // The delay in whole samples. In Render it is 0.75 beat: at 128 BPM that is 15503 samples.
    const std::size_t d = static_cast<std::size_t>(Beats * SamplesPerBeat);
    std::vector<float> dl(N(), 0.f), dr(N(), 0.f);
    // On the first pass, the taps for i < d read dl and dr entries that have not been written yet,
    // so they are still zero. The second pass reads the wrapped echoes from the end of the first
    // pass. Each output mixes half of one channel with the other channel's delayed signal, which
    // makes the echoes alternate sides.
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 0; i < N(); ++i) {
        const std::size_t j = (i + N() - d % N()) % N();
        dl[i] = L[j] * 0.5f + dr[j] * Feedback;
        dr[i] = R[j] * 0.5f + dl[j] * Feedback;
      }
    for (std::size_t i = 0; i < N(); ++i) {
      L[i] += dl[i] * Mix1;
      R[i] += dr[i] * Mix1;
    }
  }
};

struct Style {
  double Bpm;
  int Bars;
  int Root;                   // MIDI note of the key
  // Render indexes Chords and Minor with the same index, so both must have the same length.
  std::vector<int> Chords;    // root offsets per two bars
  std::vector<int> Minor;     // 1 where the chord is minor
  bool Drums;
  int Seed;
};

// A whole number of bars.
std::size_t LoopFrames(const Style& S) {
  // Bars times 4 beats at the style's tempo, rounded to the nearest frame. For the menu loop this
  // is 96 × 2646000/92 ≈ 2761043.48, giving 2761043 frames.
  return static_cast<std::size_t>(std::llround(S.Bars * 4 * (MusicRate * 60.0 / S.Bpm)));
}

Pcm Render(const Style& S) {
  Song s;
  s.G = Rng(static_cast<std::uint64_t>(S.Seed));
  s.SamplesPerBeat = MusicRate * 60.0 / S.Bpm;
  const std::size_t n = LoopFrames(S);
  s.L.assign(n, 0.f);
  s.R.assign(n, 0.f);
  // A separate generator for the lead. The lead's notes therefore do not change with the number of
  // noise samples the drums draw from G.
  Rng melody(static_cast<std::uint64_t>(S.Seed) * 31);
  const int arpPattern[8] = {0, 2, 1, 2, 3, 2, 1, 2};
  for (int bar = 0; bar < S.Bars; ++bar) {
    // Each chord lasts two bars and the progression repeats. For example, bar 5 uses chord 2.
    const std::size_t ci = static_cast<std::size_t>(bar / 2) % S.Chords.size();
    const int root = S.Root + S.Chords[ci];
    const int third = S.Minor[ci] ? 3 : 4;
    const int tones[4] = {root, root + third, root + 7, root + 12};
    const double b0 = bar * 4.0;
    // Sections are 8 bars each: bars 0–7 are the intro, 8–15 the build, 16–23 the full section and
    // 24–31 the break. Bars 32 and later wrap back to the intro, as the last bars of the main and
    // boss loops do.
    const int section = (bar / 8) % 4;  // intro, build, full, break
    if (bar % 2 == 0) {
      // A three-note pad an octave up, starting on each even bar and held for 8 beats, which
      // covers the chord's two bars. The notes are panned left, centre and right.
      for (int k = 0; k < 3; ++k) s.NoteOn(0, b0, 8, tones[k] + 12, 0.08f, (k - 1) * 0.5f);
    }
    // Bass on the eighths (sparser in the slow loop).
    for (int e = 0; e < 8; ++e) {
      // The slow loop keeps only the even eighths, that is the quarter notes. The intro keeps only
      // eighths 0 and 4. The last eighth jumps to the fifth.
      if (S.Bpm < 100 && e % 2) continue;
      if (section == 0 && e % 4) continue;
      s.NoteOn(1, b0 + e * 0.5, 0.45, root - 12 + (e == 7 ? 7 : 0), 0.22f, 0);
    }
    // Arpeggio on the sixteenths once the loop has built up.
    if (section >= 1 || S.Bpm < 100) {
      for (int q = 0; q < 16; ++q) {
        const int tone = tones[arpPattern[q % 8]] + 24;
        s.NoteOn(2, b0 + q * 0.25, 0.2, tone, S.Bpm < 100 ? 0.07f : 0.08f, q % 2 ? 0.4f : -0.4f);
      }
    }
    // A lead phrase in the full section: notes of the chord and its scale neighbours.
    if (section == 2) {
      double beat = 0;
      while (beat < 4) {
        // Notes are half or whole beats long, each played with 85% probability. A note that starts
        // at beat 3.5 can run into the next bar.
        const double len = melody.Uniform() < 0.5f ? 0.5 : 1.0;
        const int step = melody.Int(5);
        const int scale[5] = {0, 2, third, 7, 9};
        if (melody.Uniform() < 0.85f) s.NoteOn(3, b0 + beat, len * 0.9, root + 12 + scale[step], 0.09f, 0.15f);
        beat += len;
      }
    }
    if (S.Drums) {
      for (int b = 0; b < 4; ++b) {
        // A kick on every beat, except in the break, which keeps only the downbeat. Snares fall on
        // beats 2 and 4 once the intro is over.
        if (section != 3 || b == 0) s.Kick(b0 + b, 0.55f);
        if (b % 2 == 1 && section != 0) s.Snare(b0 + b, 0.3f);
        // Hats on every eighth. The off-beat hat is louder, and the last one in the bar is open.
        for (int h = 0; h < 2; ++h) s.Hat(b0 + b + h * 0.5, h ? 0.12f : 0.07f, h == 1 && b == 3);
      }
      // Only the boss loop, the one above 140 BPM, adds an extra kick before the next bar in its
      // full section.
      if (S.Bpm > 140 && section == 2) s.Kick(b0 + 3.5, 0.45f);
    }
  }
  s.Delay(0.75, 0.35f, 0.3f);
  Pcm p;
  p.Rate = MusicRate;
  p.Channels = 2;
  p.S.resize(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // Soft clipping with tanh after a gain of 1.2 keeps peaks from summed notes below 1. Normalise
    // then scales the peak to 0.89.
    p.S[i * 2] = std::tanh(s.L[i] * 1.2f);
    p.S[i * 2 + 1] = std::tanh(s.R[i] * 1.2f);
  }
  Normalise(p.S, 0.89f);
  return p;
}

// The score of each loop; false for a name that has none.
bool StyleOf(std::string_view Which, Style& S) {
  // The fields in order are tempo, bars, key note, chord offsets, minor flags, drums and seed.
  if (Which == "menu") S = Style{92, 24, 50, {0, -4, 3, -2}, {1, 0, 0, 0}, false, 11};
  else if (Which == "main") S = Style{128, 36, 45, {0, 3, -2, 5}, {1, 0, 0, 1}, true, 22};
  else if (Which == "boss") S = Style{150, 40, 40, {0, 1, -2, 3}, {1, 0, 1, 0}, true, 33};
  else return false;
  return true;
}

// What EncodeMp3 adds after the loop.
const std::size_t LoopRepeatFrames = static_cast<std::size_t>(MusicRate * 0.08);

}  // namespace

Pcm MakeMusic(std::string_view Which) {
  Style s;
  if (!StyleOf(Which, s))
    throw platform::Exception(platform::Format("Nothing makes the music \"%s\"", std::string(Which).c_str()));
  return Render(s);
}

std::int64_t MusicFileFrames(std::string_view Which) {
  Style s;
  if (!StyleOf(Which, s)) return -1;
  // For example, the main loop is 2976750 frames, so its file decodes to 2980278 frames.
  return static_cast<std::int64_t>(LoopFrames(s) + LoopRepeatFrames);
}

std::vector<unsigned char> EncodeMp3(const Pcm& Loop) {
  // The count assumes interleaved stereo, as MakeMusic produces.
  const std::size_t frames = Loop.S.size() / 2;
  const std::size_t extra = LoopRepeatFrames;
  std::vector<short> pcm((frames + extra) * 2);
  // Index i modulo frames makes the frames after the loop repeat its start.
  for (std::size_t i = 0; i < frames + extra; ++i)
    for (int c = 0; c < 2; ++c)
      pcm[i * 2 + c] = static_cast<short>(std::lround(std::clamp(Loop.S[(i % frames) * 2 + c], -1.f, 1.f) * 32767.f));
  lame_global_flags* gf = lame_init();
  if (!gf) throw platform::Exception("Cannot start the MP3 encoder");
  lame_set_in_samplerate(gf, MusicRate);
  lame_set_out_samplerate(gf, MusicRate);
  lame_set_num_channels(gf, 2);
  lame_set_mode(gf, JOINT_STEREO);
  lame_set_brate(gf, 160);
  lame_set_quality(gf, 5);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    throw platform::Exception("Cannot start the MP3 encoder");
  }
  std::vector<unsigned char> out;
  const int chunk = 8192;
  // The worst-case output size that LAME's API documents for a chunk of this many samples.
  std::vector<unsigned char> buf(static_cast<std::size_t>(1.25 * chunk + 7200));
  for (std::size_t i = 0; i < frames + extra; i += chunk) {
    const int n = static_cast<int>(std::min<std::size_t>(chunk, frames + extra - i));
    const int w = lame_encode_buffer_interleaved(gf, &pcm[i * 2], n, buf.data(), static_cast<int>(buf.size()));
    if (w < 0) {
      lame_close(gf);
      throw platform::Exception("The MP3 encoder failed");
    }
    out.insert(out.end(), buf.begin(), buf.begin() + w);
  }
  const int w = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
  // The flush writes the last partial frames, together with the padding recorded in the tag.
  if (w > 0) out.insert(out.end(), buf.begin(), buf.begin() + w);
  // The info frame at the front carries the encoder delay and padding, for gapless players.
  std::vector<unsigned char> tag(2880);
  const std::size_t t = lame_get_lametag_frame(gf, tag.data(), tag.size());
  // The finished info frame is written over the first bytes of the stream, where the encoder
  // reserved its frame. The size check skips this if the tag would not fit.
  if (t > 0 && t <= out.size()) std::copy(tag.begin(), tag.begin() + static_cast<long>(t), out.begin());
  lame_close(gf);
  return out;
}

}  // namespace mkdata
