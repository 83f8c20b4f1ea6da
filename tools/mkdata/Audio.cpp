// The effect sounds and the conversion of samples to 16-bit PCM waves.
#include "tools/mkdata/Audio.h"

#include <cstring>
#include <functional>
#include <map>

#include "platform/core/SysUtils.h"
#include "tools/mkdata/Dsp.h"

namespace mkdata {

// Fills a plain PCM header with 16-bit depth and 2 bytes per channel per frame, so stereo at 22050
// Hz gives nBlockAlign 4 and nAvgBytesPerSec 88200. The data takes 2 bytes for each entry of P.S,
// so S.size() counts samples across all channels.
std::unique_ptr<framework::TWave> MakeWave(const Pcm& P) {
  auto w = std::make_unique<framework::TWave>();
  w->SetFormatSize(static_cast<std::int32_t>(sizeof(platform::WAVEFORMATEX)));
  platform::WAVEFORMATEX* f = w->Format();
  f->wFormatTag = 1;
  f->nChannels = static_cast<platform::WORD>(P.Channels);
  f->nSamplesPerSec = static_cast<platform::DWORD>(P.Rate);
  f->wBitsPerSample = 16;
  f->nBlockAlign = static_cast<platform::WORD>(2 * P.Channels);
  f->nAvgBytesPerSec = static_cast<platform::DWORD>(P.Rate * 2 * P.Channels);
  f->cbSize = 0;
  w->SetSize(static_cast<std::int32_t>(P.S.size() * 2));
  std::uint8_t* d = w->Data();
  for (std::size_t i = 0; i < P.S.size(); ++i) {
    // Out-of-range samples are clamped, not wrapped. For example, 0.5 scales to 16383.5, which
    // lround rounds to 16384, and -1 becomes -32767.
    const float v = std::clamp(P.S[i], -1.f, 1.f) * 32767.f;
    const auto s = static_cast<std::int16_t>(std::lround(v));
    // Bytes are written little-endian with the low byte first, so -32767 (0x8001) is stored as
    // 0x01 then 0x80.
    d[i * 2] = static_cast<std::uint8_t>(s & 0xFF);
    d[i * 2 + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(s) >> 8) & 0xFF);
  }
  return w;
}

namespace {

constexpr int Rate = 22050;

// Holds a zeroed buffer of Seconds*Rate samples and an Rng seeded from a hash of the name, so each
// effect's noise follows from its name. Tone, Noise and Crackle add into the buffer, so layers mix
// by summing. Done must come last because it moves the buffer out.
struct Synth {
  Pcm P;
  Rng G;
  explicit Synth(std::string_view Name, float Seconds) : G(HashName(Name)) {
    P.Rate = Rate;
    // The length is truncated, so 0.06 s gives 1323 samples.
    P.S.assign(static_cast<std::size_t>(Seconds * Rate), 0.f);
  }
  std::size_t N() const { return P.S.size(); }
  float T(std::size_t I) const { return static_cast<float>(I) / Rate; }
  // A tone gliding from F0 to F1 (exponentially) with wave shape 0 sine, 1 square, 2 saw.
  void Tone(float Start, float Len, float F0, float F1, int Shape, float Amp, float Attack = 0.004f, float Decay = 6) {
    float ph = 0;
    // The end is clipped to the buffer. A Start past the end leaves a >= b, so nothing is added.
    const std::size_t a = static_cast<std::size_t>(Start * Rate), b = std::min(N(), static_cast<std::size_t>((Start + Len) * Rate));
    for (std::size_t i = a; i < b; ++i) {
      const float t = (i - a) / static_cast<float>(Rate), u = t / Len;
      // Frequency moves exponentially as u goes from 0 to 1, so a 1900 to 380 Hz glide is about
      // 850 Hz halfway (1900*sqrt(0.2)). F0 must be nonzero.
      const float f = F0 * std::pow(F1 / F0, u), dt = f / Rate;
      ph += dt;
      // Accumulating phase keeps the wave continuous while the frequency changes. The floor wraps
      // the phase into [0,1).
      ph -= std::floor(ph);
      const float osc = Shape == 0 ? std::sin(ph * 2 * Pi) : Shape == 1 ? Square(ph, dt) * 0.6f : Saw(ph, dt) * 0.6f;
      // A linear ramp over Attack seconds is multiplied by a decay over the tone's own length. At
      // the end, Decay 6 leaves e^-6, about 0.0025.
      const float env = std::min(1.f, t / Attack) * std::exp(-Decay * u);
      P.S[i] += osc * env * Amp;
    }
  }
  // Noise through a low-pass gliding from C0 to C1.
  void Noise(float Start, float Len, float C0, float C1, float Amp, float Attack = 0.003f, float Decay = 4) {
    // Two fresh filters run in series for each call, so no filter state carries over between
    // calls.
    OnePole lp, lp2;
    const std::size_t a = static_cast<std::size_t>(Start * Rate), b = std::min(N(), static_cast<std::size_t>((Start + Len) * Rate));
    for (std::size_t i = a; i < b; ++i) {
      const float t = (i - a) / static_cast<float>(Rate), u = t / Len;
      const float c = C0 * std::pow(C1 / C0, u);
      const float x = lp2.Run(lp.Run(G.Range(-1, 1), c, Rate), c, Rate);
      // The (1 - u^3) factor forces the level to zero at the end of the noise.
      P.S[i] += x * Amp * std::min(1.f, t / Attack) * std::exp(-Decay * u) * (1 - u * u * u);
    }
  }
  void Crackle(float Start, float Len, int Count, float Amp) {
    for (int k = 0; k < Count; ++k) {
      // The product of two draws places cracks more often toward Start.
      const float t = Start + Len * G.Uniform() * G.Uniform();
      const std::size_t i = static_cast<std::size_t>(t * Rate);
      // Each crack is at most 60 samples (about 2.7 ms) and decays by exp(-j/12). Its level falls
      // linearly with its position in the window.
      for (std::size_t j = 0; j < 60 && i + j < N(); ++j) P.S[i + j] += G.Range(-1, 1) * Amp * std::exp(-static_cast<float>(j) / 12.f) * (1 - (t - Start) / Len);
    }
  }
  // Normalises to Peak, then fades f = min(64, N/4) samples at each end, so 1323 samples fade 64
  // each way. The fade comes after normalising so the ends still reach zero.
  Pcm Done(float Peak = 0.85f) {
    Normalise(P.S, Peak);
    // Short fades so nothing clicks at either end.
    const std::size_t f = std::min<std::size_t>(64, N() / 4);
    for (std::size_t i = 0; i < f; ++i) {
      P.S[i] *= i / static_cast<float>(f);
      // The last sample is multiplied by 0, mirroring the first.
      P.S[N() - 1 - i] *= i / static_cast<float>(f);
    }
    return std::move(P);
  }
};

using Maker = std::function<Pcm(std::string_view)>;

// Size scales the first noise's starting cutoff, the 90 to 30 Hz sine's duration (0.5*Size) and
// the crack count (40*Size).
Pcm Explosion(std::string_view Name, float Len, float Size) {
  Synth s(Name, Len);
  s.Noise(0, Len, 3000 * Size, 120, 1.0f, 0.002f, 3.2f);
  s.Noise(0, Len * 0.6f, 700, 60, 0.9f, 0.01f, 2.5f);
  s.Tone(0, 0.5f * Size, 90, 30, 0, 0.9f, 0.002f, 5);
  s.Crackle(0.05f, Len * 0.7f, static_cast<int>(40 * Size), 0.35f);
  return s.Done(0.9f);
}

// Note i starts i*Step in and lasts until Len, with a quieter sine an octave up. Len must exceed
// (count-1)*Step; "finish" has its last note start at 0.56 s and last 1.04 s.
Pcm Arpeggio(std::string_view Name, const std::vector<float>& Notes, float Step, int Shape, float Len) {
  Synth s(Name, Len);
  for (std::size_t i = 0; i < Notes.size(); ++i) {
    s.Tone(i * Step, Len - i * Step, Notes[i], Notes[i], Shape, 0.5f, 0.004f, 5);
    s.Tone(i * Step, Len - i * Step, Notes[i] * 2, Notes[i] * 2, 0, 0.2f, 0.004f, 7);
  }
  return s.Done(0.8f);
}

// Note(12) gives 523.26 Hz, one octave up.
float Note(int Semitones) { return 261.63f * std::pow(2.f, Semitones / 12.f); }  // from middle C

// Built once on first call. std::less<> lets find and count take a string_view without building a
// string.
const std::map<std::string, Maker, std::less<>>& Makers() {
  static const std::map<std::string, Maker, std::less<>> m = {
      {"menu1", [](std::string_view n) { Synth s(n, 0.06f); s.Tone(0, 0.06f, 1300, 1700, 0, 0.6f, 0.002f, 5); return s.Done(0.6f); }},
      {"menu2", [](std::string_view n) {
         Synth s(n, 0.12f);
         s.Tone(0, 0.05f, 900, 900, 1, 0.5f, 0.001f, 6);
         s.Tone(0.045f, 0.07f, 1800, 1800, 0, 0.5f, 0.001f, 5);
         s.Noise(0, 0.015f, 6000, 3000, 0.4f, 0.0005f, 3);
         return s.Done(0.7f);
       }},
      {"weapon1", [](std::string_view n) { Synth s(n, 0.18f); s.Tone(0, 0.18f, 1900, 380, 1, 0.7f, 0.002f, 4); s.Tone(0, 0.1f, 3800, 900, 0, 0.25f, 0.001f, 6); return s.Done(0.75f); }},
      {"weapon2", [](std::string_view n) {
         Synth s(n, 0.16f);
         s.Tone(0, 0.08f, 1500, 320, 2, 0.6f, 0.001f, 3);
         s.Tone(0.05f, 0.1f, 1300, 280, 2, 0.5f, 0.001f, 3);
         return s.Done(0.75f);
       }},
      {"weapon3", [](std::string_view n) {
         Synth s(n, 0.24f);
         s.Tone(0, 0.24f, 900, 140, 2, 0.7f, 0.002f, 3);
         s.Noise(0, 0.2f, 4000, 500, 0.5f, 0.001f, 5);
         return s.Done(0.8f);
       }},
      {"rockets", [](std::string_view n) {
         Synth s(n, 0.6f);
         s.Noise(0, 0.6f, 900, 4000, 0.8f, 0.03f, 2.5f);
         s.Tone(0, 0.5f, 70, 110, 0, 0.5f, 0.02f, 3);
         s.Noise(0, 0.04f, 6000, 2000, 0.6f, 0.001f, 3);
         return s.Done(0.8f);
       }},
      {"b_weapon1", [](std::string_view n) {
         Synth s(n, 0.14f);
         s.Tone(0, 0.14f, 700, 1400, 1, 0.5f, 0.001f, 4);
         s.Tone(0, 0.14f, 1050, 2100, 0, 0.4f, 0.001f, 4);
         return s.Done(0.7f);
       }},
      {"explosion1", [](std::string_view n) { return Explosion(n, 1.1f, 1.0f); }},
      {"explosion2", [](std::string_view n) { return Explosion(n, 1.5f, 1.3f); }},
      {"explosion3", [](std::string_view n) { return Explosion(n, 2.2f, 1.7f); }},
      {"score", [](std::string_view n) { Synth s(n, 0.03f); s.Tone(0, 0.03f, 2600, 2400, 0, 0.4f, 0.001f, 7); return s.Done(0.35f); }},
      {"message", [](std::string_view n) {
         Synth s(n, 0.45f);
         s.Tone(0, 0.2f, Note(19), Note(19), 0, 0.5f, 0.003f, 4);
         s.Tone(0.15f, 0.3f, Note(24), Note(24), 0, 0.5f, 0.003f, 4);
         return s.Done(0.7f);
       }},
      {"finish", [](std::string_view n) { return Arpeggio(n, {Note(0), Note(4), Note(7), Note(12), Note(16)}, 0.14f, 1, 1.6f); }},
      {"defeat", [](std::string_view n) {
         Synth s(n, 2.2f);
         const int notes[4] = {7, 3, 0, -5};
         // Four descending notes an octave lower, 0.4 s apart, each sliding down 1.5% in pitch.
         for (int i = 0; i < 4; ++i) s.Tone(i * 0.4f, 2.2f - i * 0.4f, Note(notes[i] - 12), Note(notes[i] - 12) * 0.985f, 2, 0.45f, 0.02f, 3);
         s.Noise(0, 2.2f, 400, 80, 0.3f, 0.3f, 2);
         return s.Done(0.75f);
       }},
  };
  return m;
}

// Kind indexes chords. MakeEffect only passes 1 to 8 from BonusKind, so row 0 is unreached. Notes
// are raised an octave. Odd kinds use a sine and even kinds a square, so Kind 3 plays
// {12,15,19,22} as sines.
Pcm Bonus(int Kind) {
  // Rising chimes, a different chord for each kind.
  static const int chords[9][4] = {{0, 0, 0, 0}, {0, 4, 7, 12}, {0, 7, 12, 19}, {0, 3, 7, 10}, {0, 5, 9, 12},
                                   {0, 4, 9, 14}, {0, 7, 12, 16}, {12, 7, 3, 0}, {0, 2, 7, 14}};
  std::vector<float> notes;
  for (int i = 0; i < 4; ++i) notes.push_back(Note(chords[Kind][i] + 12));
  // Seeding with "bonusN" matches the name that selected it.
  const std::string name = "bonus" + std::to_string(Kind);
  return Arpeggio(name, notes, 0.06f, Kind % 2 ? 0 : 1, 0.5f);
}

int BonusKind(std::string_view Name) {
  // Only "bonus1" to "bonus8" match. 0 means not a bonus, so "bonus9" falls through to the map
  // lookup.
  if (Name.size() == 6 && Name.substr(0, 5) == "bonus" && Name[5] >= '1' && Name[5] <= '8') return Name[5] - '0';
  return 0;
}

}  // namespace

bool HasEffect(std::string_view Name) { return BonusKind(Name) || Makers().count(Name); }

Pcm MakeEffect(std::string_view Name) {
  if (const int k = BonusKind(Name)) return Bonus(k);
  const auto it = Makers().find(Name);
  // Unknown names throw. HasEffect lets callers check first.
  if (it == Makers().end()) throw platform::Exception(platform::Format("Nothing makes the sound \"%s\"", std::string(Name).c_str()));
  // The name is passed on so Synth seeds its Rng from it.
  return it->second(Name);
}

}  // namespace mkdata
