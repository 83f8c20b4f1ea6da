// The music library: file and user streams decoded to 16-bit stereo at their own rate,
// run through DSP procedures and effects, resampled and mixed on the library's own thread
// into an SDL audio device (44.1 kHz stereo 16-bit unless BASS_Init asks another rate).
//
// When no audio device can be opened (or ORB_MUSICLIB_NULL_OUTPUT is set, or BASS_Init is
// given device 0) the library still initialises and mixes into nowhere at real-time pace:
// the game goes on, silently, and its music timing (positions, end syncs) still works.
//
// Manual clock: with ORB_MUSICLIB_MANUAL_CLOCK=1 set before BASS_Init the library starts no
// mixer thread and makes no sound. Time passes only when the program calls the exported
// ORB_MusicLibAdvance(Milliseconds), which mixes that much time of every playing channel on
// the caller's thread and calls the end syncs from there, outside the library's lock. A
// program that runs on a manual clock of its own gets the same music timing on every run.
//
// Channel positions and lengths are byte counts of the channel's decoded format, which is
// always 16-bit stereo at the source's sample rate (a mono file counts 4 bytes a frame too).
// Effects: the parametric equaliser band and the echo are applied; the reverb keeps its
// parameters and passes the sound through. Tracker modules are not decoded: BASS_MusicLoad
// always fails. Entry points that the programs never call are exported so that a binder
// finds every name; they fail with BASS_ERROR_NOTAVAIL.
//
// DSP and stream procedures run on the mixer thread under the library's lock (they may call
// back into the library); end syncs run on the mixer thread outside it.
#include <SDL.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using BOOL = int;
using SYNCPROC = void(DWORD Handle, DWORD Channel, DWORD Data, DWORD User);
using DSPPROC = void(DWORD Handle, DWORD Channel, void* Buffer, DWORD Length, DWORD User);
using STREAMPROC = DWORD(DWORD Handle, void* Buffer, DWORD Length, DWORD User);

enum : int {
  ERROR_OK = 0,
  ERROR_MEM = 1,
  ERROR_FILEOPEN = 2,
  ERROR_HANDLE = 5,
  ERROR_POSITION = 7,
  ERROR_INIT = 8,
  ERROR_ALREADY = 14,
  ERROR_NOPAUSE = 16,
  ERROR_ILLTYPE = 19,
  ERROR_ILLPARAM = 20,
  ERROR_NOTFILE = 27,
  ERROR_NOTAVAIL = 37,
  ERROR_FILEFORM = 41,
};

constexpr DWORD SYNC_END = 2;
constexpr DWORD DATA_FFT = 0x80000000u;
constexpr DWORD STREAM_8BITS = 1, STREAM_MONO = 2;
constexpr DWORD FX_ECHO = 3, FX_PARAMEQ = 7, FX_REVERB = 8;
constexpr int kFftSize = 1024;
constexpr int kBlockFrames = 441;  // 10 ms at 44.1 kHz

thread_local int LastError = ERROR_OK;

template <class T>
T Fail(int Code, T Result) {
  LastError = Code;
  return Result;
}
template <class T>
T Ok(T Result) {
  LastError = ERROR_OK;
  return Result;
}

std::int16_t Clip16(float V) {
  if (!(V > -32768.0f)) return -32768;  // also NaN
  if (V > 32767.0f) return 32767;
  return static_cast<std::int16_t>(std::lrintf(V));
}

// ---- decoders: each yields 16-bit frames of Chans channels at Rate ----

struct TDecoder {
  int Rate = 44100;
  int Chans = 2;
  std::int64_t TotalFrames = -1;  // -1: unknown (user streams)
  virtual ~TDecoder() = default;
  // Frames read into Out (Chans values each); 0 at the end.
  virtual long Read(std::int16_t* Out, long Frames) = 0;
  virtual bool Seek(std::int64_t Frame) = 0;
};

struct TMp3Decoder final : TDecoder {
  mpg123_handle* H = nullptr;
  ~TMp3Decoder() override {
    if (H) {
      mpg123_close(H);
      mpg123_delete(H);
    }
  }
  bool Open(const char* Path) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int err = 0;
    H = mpg123_new(nullptr, &err);
    if (!H) return false;
    mpg123_param(H, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_param(H, MPG123_RESYNC_LIMIT, 64 * 1024, 0.0);
    mpg123_format_none(H);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) mpg123_format(H, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(H, Path) != MPG123_OK) return false;
    long rate = 0;
    int chans = 0, enc = 0;
    if (mpg123_getformat(H, &rate, &chans, &enc) != MPG123_OK || rate <= 0 || chans < 1 || chans > 2) return false;
    mpg123_format_none(H);  // keep this format for the whole file
    mpg123_format(H, rate, chans, MPG123_ENC_SIGNED_16);
    Rate = static_cast<int>(rate);
    Chans = chans;
    mpg123_scan(H);
    off_t len = mpg123_length(H);
    if (len <= 0) return false;
    TotalFrames = len;
    return true;
  }
  long Read(std::int16_t* Out, long Frames) override {
    std::size_t done = 0;
    int r = mpg123_read(H, reinterpret_cast<unsigned char*>(Out), static_cast<std::size_t>(Frames) * Chans * 2, &done);
    if (r != MPG123_OK && r != MPG123_DONE && r != MPG123_NEW_FORMAT) return 0;
    return static_cast<long>(done / (2u * Chans));
  }
  bool Seek(std::int64_t Frame) override { return mpg123_seek(H, static_cast<off_t>(Frame), SEEK_SET) >= 0; }
};

struct TVorbisDecoder final : TDecoder {
  OggVorbis_File Vf{};
  bool IsOpen = false;
  ~TVorbisDecoder() override {
    if (IsOpen) ov_clear(&Vf);
  }
  bool Open(const char* Path) {
    if (ov_fopen(Path, &Vf) != 0) return false;
    IsOpen = true;
    vorbis_info* vi = ov_info(&Vf, -1);
    if (!vi || vi->channels < 1 || vi->channels > 2 || vi->rate <= 0) return false;
    Rate = static_cast<int>(vi->rate);
    Chans = vi->channels;
    ogg_int64_t total = ov_pcm_total(&Vf, -1);
    if (total < 0) return false;
    TotalFrames = total;
    return true;
  }
  long Read(std::int16_t* Out, long Frames) override {
    long want = Frames * Chans * 2, got = 0;
    while (got < want) {
      int section = 0;
      long r = ov_read(&Vf, reinterpret_cast<char*>(Out) + got, static_cast<int>(want - got), 0, 2, 1, &section);
      if (r == OV_HOLE) continue;
      if (r <= 0) break;
      got += r;
    }
    return got / (Chans * 2);
  }
  bool Seek(std::int64_t Frame) override { return ov_pcm_seek(&Vf, Frame) == 0; }
};

// PCM WAV, 8 or 16 bits, mono or stereo.
struct TWavDecoder final : TDecoder {
  std::FILE* F = nullptr;
  std::int64_t DataStart = 0;
  int Bits = 16;
  std::int64_t Frame = 0;
  std::vector<std::uint8_t> Raw;
  ~TWavDecoder() override {
    if (F) std::fclose(F);
  }
  static DWORD Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD(p[3]) << 24); }
  bool Open(const char* Path) {
    F = std::fopen(Path, "rb");
    if (!F) return false;
    std::fseek(F, 0, SEEK_END);
    const std::int64_t fileSize = std::ftell(F);
    std::fseek(F, 0, SEEK_SET);
    std::uint8_t h[12];
    if (std::fread(h, 1, 12, F) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return false;
    std::int64_t pos = 12;
    bool haveFmt = false;
    while (pos + 8 <= fileSize) {
      std::uint8_t c[8];
      std::fseek(F, static_cast<long>(pos), SEEK_SET);
      if (std::fread(c, 1, 8, F) != 8) return false;
      const std::int64_t size = Le32(c + 4), left = fileSize - pos - 8;
      if (std::memcmp(c, "fmt ", 4) == 0) {
        std::uint8_t f[16];
        if (size < 16 || left < 16 || std::fread(f, 1, 16, F) != 16) return false;
        const int tag = f[0] | (f[1] << 8);
        Chans = f[2] | (f[3] << 8);
        Rate = static_cast<int>(Le32(f + 4));
        Bits = f[14] | (f[15] << 8);
        if (tag != 1 || Chans < 1 || Chans > 2 || Rate < 1000 || Rate > 384000 || (Bits != 8 && Bits != 16)) return false;
        haveFmt = true;
      } else if (std::memcmp(c, "data", 4) == 0) {
        if (!haveFmt) return false;
        DataStart = pos + 8;
        TotalFrames = std::min(size, left) / (Chans * Bits / 8);
        return true;
      }
      pos += 8 + size + (size & 1);
    }
    return false;
  }
  long Read(std::int16_t* Out, long Frames) override {
    const std::int64_t n = std::min<std::int64_t>(Frames, TotalFrames - Frame);
    if (n <= 0) return 0;
    const std::size_t bytes = static_cast<std::size_t>(n) * Chans * Bits / 8;
    Raw.resize(bytes);
    std::size_t got = std::fread(Raw.data(), 1, bytes, F);
    const long frames = static_cast<long>(got / (Chans * Bits / 8));
    for (long i = 0; i < frames * Chans; ++i)
      Out[i] = Bits == 8 ? static_cast<std::int16_t>((Raw[i] - 128) << 8)
                         : static_cast<std::int16_t>(Raw[2 * i] | (Raw[2 * i + 1] << 8));
    Frame += frames;
    return frames;
  }
  bool Seek(std::int64_t F2) override {
    if (F2 < 0 || F2 > TotalFrames) return false;
    Frame = F2;
    return std::fseek(F, static_cast<long>(DataStart + F2 * Chans * Bits / 8), SEEK_SET) == 0;
  }
};

// A user stream: pulls from the caller's stream procedure; fewer bytes than asked ends it.
struct TUserDecoder final : TDecoder {
  STREAMPROC* Proc = nullptr;
  DWORD User = 0, Handle = 0;
  bool Eight = false, Ended = false;
  std::vector<std::uint8_t> Raw;
  long Read(std::int16_t* Out, long Frames) override {
    if (Ended) return 0;
    const DWORD bytes = static_cast<DWORD>(Frames * Chans * (Eight ? 1 : 2));
    Raw.assign(bytes, 0);
    DWORD got = Proc(Handle, Raw.data(), bytes, User);
    if (got < bytes) Ended = true;
    got = std::min(got, bytes);
    const long frames = static_cast<long>(got / (Chans * (Eight ? 1 : 2)));
    for (long i = 0; i < frames * Chans; ++i)
      Out[i] = Eight ? static_cast<std::int16_t>((Raw[i] - 128) << 8) : static_cast<std::int16_t>(Raw[2 * i] | (Raw[2 * i + 1] << 8));
    return frames;
  }
  bool Seek(std::int64_t) override { return false; }
};

// ---- effects ----

struct TParamEq { float fCenter, fBandwidth, fGain; };
struct TEcho { float fWetDryMix, fFeedback, fLeftDelay, fRightDelay; std::int32_t lPanDelay; };
struct TReverb { float fInGain, fReverbMix, fReverbTime, fHighFreqRTRatio; };

struct TFx {
  DWORD Handle = 0, Type = 0;
  TParamEq Eq{8000.0f, 12.0f, 0.0f};
  TEcho Echo{50.0f, 50.0f, 500.0f, 500.0f, 0};
  TReverb Reverb{0.0f, 0.0f, 1000.0f, 0.001f};
  // Equaliser: one peaking biquad per side.
  float B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
  float Z[2][2] = {};
  std::vector<float> Delay[2];
  std::size_t DelayPos = 0;
  void Prepare(int Rate) {
    if (Type == FX_PARAMEQ) {
      const double f = std::clamp<double>(Eq.fCenter, 80.0, Rate * 0.45);
      const double A = std::pow(10.0, std::clamp<double>(Eq.fGain, -15.0, 15.0) / 40.0);
      const double w = 2 * M_PI * f / Rate;
      const double oct = std::clamp<double>(Eq.fBandwidth, 1.0, 36.0) / 12.0;
      const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * oct * w / std::sin(w));
      const double a0 = 1 + alpha / A;
      B0 = static_cast<float>((1 + alpha * A) / a0);
      B1 = A1 = static_cast<float>(-2 * std::cos(w) / a0);
      B2 = static_cast<float>((1 - alpha * A) / a0);
      A2 = static_cast<float>((1 - alpha / A) / a0);
    } else if (Type == FX_ECHO) {
      for (int c = 0; c < 2; ++c) {
        const double ms = std::clamp<double>(c == 0 ? Echo.fLeftDelay : Echo.fRightDelay, 1.0, 2000.0);
        Delay[c].assign(static_cast<std::size_t>(ms * Rate / 1000.0) + 1, 0.0f);
      }
      DelayPos = 0;
    }
  }
  // Reverb keeps its parameters and passes the sound through unchanged.
  void Apply(std::int16_t* S, long Frames) {
    if (Type == FX_PARAMEQ) {
      for (long i = 0; i < Frames; ++i)
        for (int c = 0; c < 2; ++c) {
          const float x = S[2 * i + c];
          const float y = B0 * x + Z[c][0];
          Z[c][0] = B1 * x - A1 * y + Z[c][1];
          Z[c][1] = B2 * x - A2 * y;
          S[2 * i + c] = Clip16(y);
        }
    } else if (Type == FX_ECHO) {
      const float wet = std::clamp(Echo.fWetDryMix, 0.0f, 100.0f) / 100.0f;
      const float fb = std::clamp(Echo.fFeedback, 0.0f, 100.0f) / 100.0f;
      for (long i = 0; i < Frames; ++i)
        for (int c = 0; c < 2; ++c) {
          std::vector<float>& d = Delay[c];
          const std::size_t p = (DelayPos + i) % d.size();
          const float x = S[2 * i + c], e = d[p];
          d[p] = x + e * fb;
          S[2 * i + c] = Clip16(x * (1 - wet) + e * wet);
        }
      DelayPos += static_cast<std::size_t>(Frames);
    }
  }
};

// ---- channels and the device ----

enum TState { Stopped = 0, Playing = 1, Paused = 3 };

struct TChannel {
  DWORD Handle = 0;
  bool User = false;
  bool Eight = false;
  std::unique_ptr<TDecoder> Dec;
  int Rate = 44100;  // playback rate (attributes may change it); Dec->Rate is the format's
  int Volume = 100, Pan = 0;
  TState State = Stopped;
  bool AtEnd = false;         // the decoder has nothing more
  std::int64_t Pulled = 0;    // frames taken from the decoder since the last seek base
  std::vector<std::int16_t> Pending;  // stereo frames not yet fully mixed
  double Cursor = 0;          // read position in Pending, in frames
  std::vector<std::int16_t> Scratch;
  struct TSync { DWORD Handle; DWORD Type; SYNCPROC* Proc; DWORD User; };
  struct TDsp { DWORD Handle; DSPPROC* Proc; DWORD User; };
  std::vector<TSync> Syncs;
  std::vector<TDsp> Dsps;
  std::vector<TFx> Fxs;
  DWORD Level = 0;  // peaks of the latest mixed block: left in the low word, right in the high
  std::array<float, kFftSize> History{};
  std::size_t HistoryPos = 0;

  std::int64_t PositionFrames() const {
    const std::int64_t left = static_cast<std::int64_t>(Pending.size() / 2) - static_cast<std::int64_t>(Cursor);
    return std::max<std::int64_t>(0, Pulled - std::max<std::int64_t>(left, 0));
  }
  // Pulls one block from the decoder through DSPs and effects into Pending.
  bool PullBlock(long Frames) {
    Scratch.resize(static_cast<std::size_t>(Frames) * Dec->Chans);
    long n = Dec->Read(Scratch.data(), Frames);
    if (n <= 0) return false;
    const std::size_t base = Pending.size();
    Pending.resize(base + static_cast<std::size_t>(n) * 2);
    std::int16_t* s = Pending.data() + base;
    for (long i = 0; i < n; ++i) {
      s[2 * i] = Scratch[static_cast<std::size_t>(i) * Dec->Chans];
      s[2 * i + 1] = Scratch[static_cast<std::size_t>(i) * Dec->Chans + Dec->Chans - 1];
    }
    for (const TDsp& d : Dsps) d.Proc(d.Handle, Handle, s, static_cast<DWORD>(n * 4), d.User);
    for (TFx& f : Fxs) f.Apply(s, n);
    for (long i = 0; i < n; ++i) {
      History[HistoryPos] = (s[2 * i] + s[2 * i + 1]) / 65536.0f;
      HistoryPos = (HistoryPos + 1) % kFftSize;
    }
    Pulled += n;
    return true;
  }
};

struct TPendingSync { SYNCPROC* Proc; DWORD Sync, Channel, User; };

struct TLibrary {
  std::recursive_mutex Lock;
  bool Inited = false;
  bool Running = false;  // output started (BASS_Start)
  int OutRate = 44100;
  SDL_AudioDeviceID Device = 0;
  bool SdlAudio = false;
  std::thread Mixer;
  std::atomic<bool> Quit{false};
  bool Manual = false;            // time passes only through ORB_MusicLibAdvance
  std::uint64_t ManualMs = 0;     // manual time advanced since BASS_Init
  std::uint64_t ManualFrames = 0; // output frames mixed for it
  std::map<DWORD, std::unique_ptr<TChannel>> Channels;
  DWORD NextHandle = 0x10000;
  int MusicVol = 100, SampleVol = 100, StreamVol = 100;
  std::vector<float> Mix;
  std::vector<std::int16_t> Out;

  // Unloaded or at exit without BASS_Free: the mixer must not outlive the code it runs.
  ~TLibrary() {
    Quit = true;
    if (Mixer.joinable()) Mixer.join();
    if (Device) SDL_CloseAudioDevice(Device);
  }

  DWORD NewHandle() {
    if (++NextHandle == 0) NextHandle = 0x10000;
    return NextHandle;
  }
  TChannel* Find(DWORD H) {
    auto it = Channels.find(H);
    return it == Channels.end() ? nullptr : it->second.get();
  }
  TChannel* FindByChild(DWORD H, int Kind) {  // Kind 0: DSP, 1: FX, 2: sync
    for (auto& [h, c] : Channels) {
      if (Kind == 0 && std::any_of(c->Dsps.begin(), c->Dsps.end(), [&](auto& d) { return d.Handle == H; })) return c.get();
      if (Kind == 1 && std::any_of(c->Fxs.begin(), c->Fxs.end(), [&](auto& d) { return d.Handle == H; })) return c.get();
      if (Kind == 2 && std::any_of(c->Syncs.begin(), c->Syncs.end(), [&](auto& d) { return d.Handle == H; })) return c.get();
    }
    return nullptr;
  }

  // Mixes one block of Frames output frames into Out; collects the end syncs to call.
  void RenderBlock(int Frames, std::vector<TPendingSync>& Syncs) {
    Mix.assign(static_cast<std::size_t>(Frames) * 2, 0.0f);
    if (Running) {
      for (auto& [h, c] : Channels) {
        if (c->State != Playing) continue;
        const double step = static_cast<double>(c->Rate) / OutRate;
        const float vol = c->Volume / 100.0f * StreamVol / 100.0f;
        const float gl = vol * (c->Pan > 0 ? (100 - c->Pan) / 100.0f : 1.0f);
        const float gr = vol * (c->Pan < 0 ? (100 + c->Pan) / 100.0f : 1.0f);
        const std::size_t need = static_cast<std::size_t>(c->Cursor + Frames * step) + 2;
        while (!c->AtEnd && c->Pending.size() / 2 < need)
          if (!c->PullBlock(std::max<long>(static_cast<long>(need - c->Pending.size() / 2), 256))) c->AtEnd = true;
        const std::size_t have = c->Pending.size() / 2;
        float peakL = 0, peakR = 0;
        for (int i = 0; i < Frames; ++i) {
          const std::size_t k = static_cast<std::size_t>(c->Cursor);
          if (k >= have) break;
          const float t = static_cast<float>(c->Cursor - static_cast<double>(k));
          const std::size_t k2 = std::min(k + 1, have - 1);
          const std::int16_t* p = c->Pending.data();
          const float l = (p[2 * k] + (p[2 * k2] - p[2 * k]) * t) * gl;
          const float r = (p[2 * k + 1] + (p[2 * k2 + 1] - p[2 * k + 1]) * t) * gr;
          Mix[2 * i] += l;
          Mix[2 * i + 1] += r;
          peakL = std::max(peakL, std::fabs(l));
          peakR = std::max(peakR, std::fabs(r));
          c->Cursor += step;
        }
        c->Level = static_cast<DWORD>(std::min(peakL, 32768.0f)) | (static_cast<DWORD>(std::min(peakR, 32768.0f)) << 16);
        const std::size_t used = std::min(static_cast<std::size_t>(c->Cursor), have);
        c->Pending.erase(c->Pending.begin(), c->Pending.begin() + static_cast<std::ptrdiff_t>(used * 2));
        c->Cursor -= static_cast<double>(used);
        if (c->AtEnd && c->Pending.size() / 2 <= static_cast<std::size_t>(c->Cursor)) {
          c->State = Stopped;
          for (const auto& s : c->Syncs)
            if (s.Type == SYNC_END) Syncs.push_back({s.Proc, s.Handle, c->Handle, s.User});
        }
      }
    }
    Out.resize(Mix.size());
    for (std::size_t i = 0; i < Mix.size(); ++i) Out[i] = Clip16(Mix[i]);
  }

  void MixerLoop() {
    using clock = std::chrono::steady_clock;
    const int frames = std::max(64, kBlockFrames * OutRate / 44100);
    const auto blockTime = std::chrono::microseconds(static_cast<std::int64_t>(frames) * 1000000 / OutRate);
    auto next = clock::now();
    std::vector<TPendingSync> syncs;
    while (!Quit.load()) {
      if (Device && SDL_GetQueuedAudioSize(Device) > static_cast<Uint32>(frames * 4 * 4)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        continue;
      }
      MixAndSync(frames, syncs);
      if (!Device) {
        next += blockTime;
        std::this_thread::sleep_until(next);
      }
    }
  }

  // One block mixed under the lock (and queued to the device), then its end syncs called
  // outside it: a sync may call back into the library from any thread.
  void MixAndSync(int Frames, std::vector<TPendingSync>& Syncs) {
    Syncs.clear();
    {
      std::lock_guard<std::recursive_mutex> g(Lock);
      RenderBlock(Frames, Syncs);
      if (Device) SDL_QueueAudio(Device, Out.data(), static_cast<Uint32>(Out.size() * 2));
    }
    for (const TPendingSync& s : Syncs) s.Proc(s.Sync, s.Channel, 0, s.User);
  }
};

TLibrary& Lib() {
  static TLibrary lib;
  return lib;
}

#define LOCKED std::lock_guard<std::recursive_mutex> guard(Lib().Lock)

bool EnvironmentFlag(const char* Name) {
  const char* v = std::getenv(Name);
  return v && *v && std::strcmp(v, "0") != 0;
}

DWORD AddChannel(std::unique_ptr<TChannel> C) {
  TLibrary& L = Lib();
  C->Handle = L.NewHandle();
  const DWORD h = C->Handle;
  L.Channels[h] = std::move(C);
  return h;
}

bool StartChannel(TChannel* C, bool Restart) {
  if (Restart || C->AtEnd) {
    if (!C->User && C->Dec->Seek(0)) {
      C->Pulled = 0;
      C->Pending.clear();
      C->Cursor = 0;
      C->AtEnd = false;
    }
  }
  C->State = Playing;
  return true;
}

}  // namespace

// ---- the entry points the programs call ----

EXPORT DWORD BASS_GetVersion() { return 1u | (8u << 16); }

EXPORT DWORD BASS_ErrorGetCode() { return static_cast<DWORD>(LastError); }

EXPORT BOOL BASS_Init(int Device, DWORD Freq, DWORD /*Flags*/, void* /*Win*/) {
  TLibrary& L = Lib();
  LOCKED;
  if (L.Inited) return Fail(ERROR_ALREADY, 0);
  L.OutRate = (Freq >= 8000 && Freq <= 192000) ? static_cast<int>(Freq) : 44100;
  L.Device = 0;
  L.SdlAudio = false;
  L.Manual = EnvironmentFlag("ORB_MUSICLIB_MANUAL_CLOCK");
  L.ManualMs = 0;
  L.ManualFrames = 0;
  // Device 0 is "no sound"; without a usable audio device the library still runs, silently
  // and at real-time pace, so that the game's music timing goes on.
  if (Device != 0 && !L.Manual && !EnvironmentFlag("ORB_MUSICLIB_NULL_OUTPUT") &&
      SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    L.SdlAudio = true;
    SDL_AudioSpec want{}, have{};
    want.freq = L.OutRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    L.Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (L.Device) SDL_PauseAudioDevice(L.Device, 0);
  }
  L.Inited = true;
  L.Running = true;
  L.Quit = false;
  if (!L.Manual) L.Mixer = std::thread([&L] { L.MixerLoop(); });
  return Ok(1);
}

EXPORT void BASS_Free() {
  TLibrary& L = Lib();
  std::thread mixer;
  {
    LOCKED;
    if (!L.Inited) return void(LastError = ERROR_INIT);
    // From a callback on the mixer itself the device cannot be torn down (it would wait on itself).
    if (L.Mixer.get_id() == std::this_thread::get_id()) return void(LastError = ERROR_NOTAVAIL);
    L.Quit = true;
    mixer = std::move(L.Mixer);
  }
  if (mixer.joinable()) mixer.join();
  LOCKED;
  L.Channels.clear();
  if (L.Device) SDL_CloseAudioDevice(L.Device);
  if (L.SdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  L.Device = 0;
  L.SdlAudio = false;
  L.Inited = false;
  L.Running = false;
  LastError = ERROR_OK;
}

EXPORT BOOL BASS_Start() {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0);
  Lib().Running = true;
  return Ok(1);
}

EXPORT BOOL BASS_Pause() {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0);
  Lib().Running = false;
  return Ok(1);
}

EXPORT BOOL BASS_Stop() {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0);
  Lib().Running = false;
  for (auto& [h, c] : Lib().Channels) c->State = Stopped;
  return Ok(1);
}

// The information record: 14 32-bit fields; the eleventh is the effects level (8 = the
// equaliser, echo and reverb effects are available).
EXPORT BOOL BASS_GetInfo(DWORD* Info) {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0);
  if (!Info || Info[0] < 8) return Fail(ERROR_ILLPARAM, 0);
  DWORD rec[14] = {56, 0, 0, 0, 0, 0, 1000, 192000, 0, 0, 8, 40, 0, 2};
  rec[0] = Info[0];
  std::memcpy(Info, rec, std::min<std::size_t>(Info[0], sizeof rec));
  return Ok(1);
}

EXPORT void BASS_SetGlobalVolumes(int Music, int Sample, int Stream) {
  LOCKED;
  TLibrary& L = Lib();
  if (Music >= 0) L.MusicVol = std::min(Music, 100);
  if (Sample >= 0) L.SampleVol = std::min(Sample, 100);
  if (Stream >= 0) L.StreamVol = std::min(Stream, 100);
  LastError = ERROR_OK;
}

EXPORT void BASS_GetGlobalVolumes(DWORD* Music, DWORD* Sample, DWORD* Stream) {
  LOCKED;
  TLibrary& L = Lib();
  if (Music) *Music = static_cast<DWORD>(L.MusicVol);
  if (Sample) *Sample = static_cast<DWORD>(L.SampleVol);
  if (Stream) *Stream = static_cast<DWORD>(L.StreamVol);
  LastError = ERROR_OK;
}

EXPORT DWORD BASS_StreamCreateFile(BOOL Mem, const void* File, DWORD /*Offset*/, DWORD /*Length*/, DWORD /*Flags*/) {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0u);
  if (Mem || !File) return Fail(ERROR_NOTAVAIL, 0u);
  const char* path = static_cast<const char*>(File);
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return Fail(ERROR_FILEOPEN, 0u);
  char magic[4] = {};
  const std::size_t got = std::fread(magic, 1, 4, f);
  std::fclose(f);
  std::unique_ptr<TDecoder> dec;
  if (got == 4 && std::memcmp(magic, "RIFF", 4) == 0) {
    auto d = std::make_unique<TWavDecoder>();
    if (d->Open(path)) dec = std::move(d);
  } else if (got == 4 && std::memcmp(magic, "OggS", 4) == 0) {
    auto d = std::make_unique<TVorbisDecoder>();
    if (d->Open(path)) dec = std::move(d);
  } else {
    auto d = std::make_unique<TMp3Decoder>();
    if (d->Open(path)) dec = std::move(d);
  }
  if (!dec) return Fail(ERROR_FILEFORM, 0u);
  auto c = std::make_unique<TChannel>();
  c->Rate = dec->Rate;
  c->Dec = std::move(dec);
  return Ok(AddChannel(std::move(c)));
}

EXPORT DWORD BASS_StreamCreate(DWORD Freq, DWORD Flags, STREAMPROC* Proc, DWORD User) {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0u);
  if (!Proc || Freq < 100 || Freq > 192000) return Fail(ERROR_ILLPARAM, 0u);
  auto d = std::make_unique<TUserDecoder>();
  d->Rate = static_cast<int>(Freq);
  d->Chans = (Flags & STREAM_MONO) ? 1 : 2;
  d->Eight = (Flags & STREAM_8BITS) != 0;
  d->Proc = Proc;
  d->User = User;
  auto c = std::make_unique<TChannel>();
  c->User = true;
  c->Eight = d->Eight;
  c->Rate = d->Rate;
  TUserDecoder* raw = d.get();
  c->Dec = std::move(d);
  const DWORD h = AddChannel(std::move(c));
  raw->Handle = h;
  return Ok(h);
}

EXPORT DWORD BASS_MusicLoad(BOOL, const void*, DWORD, DWORD, DWORD) {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0u);
  return Fail(ERROR_FILEFORM, 0u);
}

EXPORT void BASS_StreamFree(DWORD Handle) {
  LOCKED;
  LastError = Lib().Channels.erase(Handle) ? ERROR_OK : ERROR_HANDLE;
}

EXPORT void BASS_MusicFree(DWORD Handle) { BASS_StreamFree(Handle); }

EXPORT DWORD BASS_ChannelGetFlags(DWORD Handle) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, DWORD(-1));
  DWORD flags = 0;
  if (c->Eight) flags |= STREAM_8BITS;
  if (c->Dec->Chans == 1) flags |= STREAM_MONO;
  return Ok(flags);
}

EXPORT BOOL BASS_StreamPlay(DWORD Handle, BOOL Flush, DWORD /*Flags*/) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  return Ok(BOOL(StartChannel(c, Flush != 0)));
}

EXPORT BOOL BASS_MusicPlay(DWORD Handle) { return BASS_StreamPlay(Handle, 0, 0); }

EXPORT BOOL BASS_ChannelStop(DWORD Handle) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  c->State = Stopped;
  return Ok(1);
}

EXPORT BOOL BASS_ChannelPause(DWORD Handle) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  if (c->State != Playing) return Fail(ERROR_NOTAVAIL, 0);
  c->State = Paused;
  return Ok(1);
}

EXPORT BOOL BASS_ChannelResume(DWORD Handle) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  if (c->State != Paused) return Fail(ERROR_NOPAUSE, 0);
  c->State = Playing;
  return Ok(1);
}

EXPORT DWORD BASS_ChannelIsActive(DWORD Handle) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0u);
  return Ok(static_cast<DWORD>(c->State));
}

EXPORT DWORD BASS_ChannelSetSync(DWORD Handle, DWORD Type, QWORD /*Param*/, SYNCPROC* Proc, DWORD User) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0u);
  if (Type != SYNC_END) return Fail(ERROR_ILLTYPE, 0u);
  if (!Proc) return Fail(ERROR_ILLPARAM, 0u);
  const DWORD h = Lib().NewHandle();
  c->Syncs.push_back({h, Type, Proc, User});
  return Ok(h);
}

EXPORT BOOL BASS_ChannelRemoveSync(DWORD Handle, DWORD Sync) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  auto it = std::find_if(c->Syncs.begin(), c->Syncs.end(), [&](auto& s) { return s.Handle == Sync; });
  if (it == c->Syncs.end()) return Fail(ERROR_HANDLE, 0);
  c->Syncs.erase(it);
  return Ok(1);
}

EXPORT QWORD BASS_StreamGetLength(DWORD Handle) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, QWORD(-1));
  if (c->Dec->TotalFrames < 0) return Fail(ERROR_NOTFILE, QWORD(-1));
  return Ok(static_cast<QWORD>(c->Dec->TotalFrames) * 4);
}

EXPORT DWORD BASS_MusicGetLength(DWORD Handle, BOOL) {
  LOCKED;
  return Fail(Lib().Find(Handle) ? ERROR_NOTAVAIL : ERROR_HANDLE, DWORD(-1));
}

EXPORT QWORD BASS_ChannelGetPosition(DWORD Handle) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, QWORD(-1));
  return Ok(static_cast<QWORD>(c->PositionFrames()) * 4);
}

EXPORT BOOL BASS_ChannelSetPosition(DWORD Handle, QWORD Pos) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  if (c->User) return Fail(ERROR_NOTFILE, 0);
  const QWORD frame = Pos / 4;
  if (frame > static_cast<QWORD>(c->Dec->TotalFrames) || !c->Dec->Seek(static_cast<std::int64_t>(frame)))
    return Fail(ERROR_POSITION, 0);
  c->Pulled = static_cast<std::int64_t>(frame);
  c->Pending.clear();
  c->Cursor = 0;
  c->AtEnd = false;
  for (TFx& f : c->Fxs) f.Prepare(c->Dec->Rate);
  return Ok(1);
}

EXPORT float BASS_ChannelBytes2Seconds(DWORD Handle, QWORD Bytes) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, -1.0f);
  return Ok(static_cast<float>(static_cast<double>(Bytes / 4) / c->Dec->Rate));
}

EXPORT QWORD BASS_ChannelSeconds2Bytes(DWORD Handle, float Seconds) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, QWORD(-1));
  const double frames = std::floor(static_cast<double>(Seconds) * c->Dec->Rate);
  if (!(frames > 0)) return Ok(QWORD(0));
  if (frames >= 4.0e18) return Ok(QWORD(4e18) & ~QWORD(3));
  return Ok(static_cast<QWORD>(frames) * 4);
}

// Request 0x80000000: a 1024-point spectrum of the latest output, 513 magnitudes (bin 0 to
// 512), where a full-scale sine gives about 1.0 in its bin.
EXPORT DWORD BASS_ChannelGetData(DWORD Handle, void* Buffer, DWORD Length) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, DWORD(-1));
  if (Length != DATA_FFT || !Buffer) return Fail(ERROR_NOTAVAIL, DWORD(-1));
  std::vector<std::complex<double>> x(kFftSize);
  for (int i = 0; i < kFftSize; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / kFftSize);
    x[i] = c->History[(c->HistoryPos + i) % kFftSize] * w;
  }
  for (int i = 1, j = 0; i < kFftSize; ++i) {  // bit reversal
    int bit = kFftSize >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (int len = 2; len <= kFftSize; len <<= 1) {
    const std::complex<double> wl = std::polar(1.0, -2 * M_PI / len);
    for (int i = 0; i < kFftSize; i += len) {
      std::complex<double> w = 1;
      for (int k = 0; k < len / 2; ++k, w *= wl) {
        const auto u = x[i + k], v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
  float* out = static_cast<float*>(Buffer);
  for (int k = 0; k <= kFftSize / 2; ++k) out[k] = static_cast<float>(std::abs(x[k]) * 4.0 / kFftSize);
  return Ok(DWORD((kFftSize / 2 + 1) * 4));
}

// Peak levels (0..32768) of the channel's latest mixed output, after volume and pan: left
// in the low word, right in the high word; 0 when not playing.
EXPORT DWORD BASS_ChannelGetLevel(DWORD Handle) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, DWORD(-1));
  return Ok(c->State == Playing ? c->Level : 0u);
}

EXPORT BOOL BASS_ChannelSetAttributes(DWORD Handle, int Freq, int Volume, int Pan) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  if (Freq == 0) c->Rate = c->Dec->Rate;
  else if (Freq > 0) c->Rate = std::clamp(Freq, 100, 192000);
  if (Volume >= 0) c->Volume = std::min(Volume, 100);
  if (Pan >= -100) c->Pan = std::min(Pan, 100);
  return Ok(1);
}

EXPORT BOOL BASS_ChannelGetAttributes(DWORD Handle, DWORD* Freq, DWORD* Volume, int* Pan) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  if (Freq) *Freq = static_cast<DWORD>(c->Rate);
  if (Volume) *Volume = static_cast<DWORD>(c->Volume);
  if (Pan) *Pan = c->Pan;
  return Ok(1);
}

EXPORT DWORD BASS_ChannelSetDSP(DWORD Handle, DSPPROC* Proc, DWORD User) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0u);
  if (!Proc) return Fail(ERROR_ILLPARAM, 0u);
  const DWORD h = Lib().NewHandle();
  c->Dsps.push_back({h, Proc, User});
  return Ok(h);
}

EXPORT BOOL BASS_ChannelRemoveDSP(DWORD Handle, DWORD Dsp) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  auto it = std::find_if(c->Dsps.begin(), c->Dsps.end(), [&](auto& d) { return d.Handle == Dsp; });
  if (it == c->Dsps.end()) return Fail(ERROR_HANDLE, 0);
  c->Dsps.erase(it);
  return Ok(1);
}

EXPORT DWORD BASS_ChannelSetFX(DWORD Handle, DWORD Type) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0u);
  if (Type != FX_PARAMEQ && Type != FX_ECHO && Type != FX_REVERB) return Fail(ERROR_ILLTYPE, 0u);
  TFx fx;
  fx.Handle = Lib().NewHandle();
  fx.Type = Type;
  fx.Prepare(c->Dec->Rate);
  c->Fxs.push_back(std::move(fx));
  return Ok(c->Fxs.back().Handle);
}

EXPORT BOOL BASS_ChannelRemoveFX(DWORD Handle, DWORD Fx) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  auto it = std::find_if(c->Fxs.begin(), c->Fxs.end(), [&](auto& f) { return f.Handle == Fx; });
  if (it == c->Fxs.end()) return Fail(ERROR_HANDLE, 0);
  c->Fxs.erase(it);
  return Ok(1);
}

EXPORT BOOL BASS_FXSetParameters(DWORD Fx, const void* Par) {
  LOCKED;
  TChannel* c = Lib().FindByChild(Fx, 1);
  if (!c) return Fail(ERROR_HANDLE, 0);
  if (!Par) return Fail(ERROR_ILLPARAM, 0);
  TFx& f = *std::find_if(c->Fxs.begin(), c->Fxs.end(), [&](auto& x) { return x.Handle == Fx; });
  if (f.Type == FX_PARAMEQ) std::memcpy(&f.Eq, Par, sizeof f.Eq);
  if (f.Type == FX_ECHO) std::memcpy(&f.Echo, Par, sizeof f.Echo);
  if (f.Type == FX_REVERB) std::memcpy(&f.Reverb, Par, sizeof f.Reverb);
  f.Prepare(c->Dec->Rate);
  return Ok(1);
}

EXPORT BOOL BASS_FXGetParameters(DWORD Fx, void* Par) {
  LOCKED;
  TChannel* c = Lib().FindByChild(Fx, 1);
  if (!c) return Fail(ERROR_HANDLE, 0);
  if (!Par) return Fail(ERROR_ILLPARAM, 0);
  const TFx& f = *std::find_if(c->Fxs.begin(), c->Fxs.end(), [&](auto& x) { return x.Handle == Fx; });
  if (f.Type == FX_PARAMEQ) std::memcpy(Par, &f.Eq, sizeof f.Eq);
  if (f.Type == FX_ECHO) std::memcpy(Par, &f.Echo, sizeof f.Echo);
  if (f.Type == FX_REVERB) std::memcpy(Par, &f.Reverb, sizeof f.Reverb);
  return Ok(1);
}

EXPORT BOOL BASS_Update() {
  LOCKED;
  return Lib().Inited ? Ok(1) : Fail(ERROR_INIT, 0);
}

// ---- the manual clock ----

// Mixes Milliseconds of time on the caller's thread, in the real-time mixer's blocks, calling
// the end syncs after each block outside the lock. The frames mixed follow the total time
// advanced exactly (no rounding drift). Does nothing unless initialised on the manual clock.
EXPORT void ORB_MusicLibAdvance(unsigned Milliseconds) {
  TLibrary& L = Lib();
  std::uint64_t frames = 0;
  {
    LOCKED;
    if (!L.Inited || !L.Manual) return;
    L.ManualMs += Milliseconds;
    const std::uint64_t target = L.ManualMs * static_cast<std::uint64_t>(L.OutRate) / 1000;
    frames = target - L.ManualFrames;
    L.ManualFrames = target;
  }
  std::vector<TPendingSync> syncs;
  while (frames > 0) {
    const int block = static_cast<int>(std::min<std::uint64_t>(frames, kBlockFrames));
    L.MixAndSync(block, syncs);
    frames -= static_cast<std::uint64_t>(block);
  }
}

// ---- exported, never called by the programs: they report BASS_ERROR_NOTAVAIL ----

#define ORB_UNAVAILABLE(Name) \
  EXPORT DWORD Name() { return Fail(ERROR_NOTAVAIL, 0u); }

ORB_UNAVAILABLE(BASS_GetDeviceDescription)
ORB_UNAVAILABLE(BASS_SetBufferLength)
ORB_UNAVAILABLE(BASS_SetLogCurves)
ORB_UNAVAILABLE(BASS_Set3DAlgorithm)
ORB_UNAVAILABLE(BASS_GetDSoundObject)
ORB_UNAVAILABLE(BASS_GetCPU)
ORB_UNAVAILABLE(BASS_SetVolume)
ORB_UNAVAILABLE(BASS_GetVolume)
ORB_UNAVAILABLE(BASS_Set3DFactors)
ORB_UNAVAILABLE(BASS_Get3DFactors)
ORB_UNAVAILABLE(BASS_Set3DPosition)
ORB_UNAVAILABLE(BASS_Get3DPosition)
ORB_UNAVAILABLE(BASS_Apply3D)
ORB_UNAVAILABLE(BASS_SetEAXParameters)
ORB_UNAVAILABLE(BASS_GetEAXParameters)
ORB_UNAVAILABLE(BASS_MusicGetName)
ORB_UNAVAILABLE(BASS_MusicPlayEx)
ORB_UNAVAILABLE(BASS_MusicSetAmplify)
ORB_UNAVAILABLE(BASS_MusicSetPanSep)
ORB_UNAVAILABLE(BASS_MusicSetPositionScaler)
ORB_UNAVAILABLE(BASS_SampleLoad)
ORB_UNAVAILABLE(BASS_SampleCreate)
ORB_UNAVAILABLE(BASS_SampleCreateDone)
ORB_UNAVAILABLE(BASS_SampleFree)
ORB_UNAVAILABLE(BASS_SampleGetInfo)
ORB_UNAVAILABLE(BASS_SampleSetInfo)
ORB_UNAVAILABLE(BASS_SamplePlay)
ORB_UNAVAILABLE(BASS_SamplePlayEx)
ORB_UNAVAILABLE(BASS_SamplePlay3D)
ORB_UNAVAILABLE(BASS_SamplePlay3DEx)
ORB_UNAVAILABLE(BASS_SampleStop)
ORB_UNAVAILABLE(BASS_CDInit)
ORB_UNAVAILABLE(BASS_CDFree)
ORB_UNAVAILABLE(BASS_CDInDrive)
ORB_UNAVAILABLE(BASS_CDPlay)
ORB_UNAVAILABLE(BASS_ChannelSet3DAttributes)
ORB_UNAVAILABLE(BASS_ChannelGet3DAttributes)
ORB_UNAVAILABLE(BASS_ChannelSet3DPosition)
ORB_UNAVAILABLE(BASS_ChannelGet3DPosition)
ORB_UNAVAILABLE(BASS_ChannelSetEAXMix)
ORB_UNAVAILABLE(BASS_ChannelGetEAXMix)
ORB_UNAVAILABLE(BASS_StreamCreateURL)
ORB_UNAVAILABLE(BASS_StreamGetFilePosition)
ORB_UNAVAILABLE(BASS_CDGetTracks)
ORB_UNAVAILABLE(BASS_CDGetTrackLength)
ORB_UNAVAILABLE(BASS_CDGetID)
ORB_UNAVAILABLE(BASS_ChannelSetLink)
ORB_UNAVAILABLE(BASS_ChannelRemoveLink)
ORB_UNAVAILABLE(BASS_MusicPreBuf)
ORB_UNAVAILABLE(BASS_StreamPreBuf)
ORB_UNAVAILABLE(BASS_StreamGetTags)
ORB_UNAVAILABLE(BASS_SetCLSID)
ORB_UNAVAILABLE(BASS_MusicSetChannelVol)
ORB_UNAVAILABLE(BASS_MusicGetChannelVol)
ORB_UNAVAILABLE(BASS_RecordGetDeviceDescription)
ORB_UNAVAILABLE(BASS_RecordInit)
ORB_UNAVAILABLE(BASS_RecordFree)
ORB_UNAVAILABLE(BASS_RecordGetInfo)
ORB_UNAVAILABLE(BASS_RecordStart)
ORB_UNAVAILABLE(BASS_CDDoor)
ORB_UNAVAILABLE(BASS_RecordGetInputName)
ORB_UNAVAILABLE(BASS_RecordSetInput)
ORB_UNAVAILABLE(BASS_RecordGetInput)
ORB_UNAVAILABLE(BASS_SetNetConfig)
ORB_UNAVAILABLE(BASS_ChannelSlideAttributes)
#ifndef ORB_MUSICLIB_WITHOUT_SLIDING
// No attribute ever slides here.
EXPORT BOOL BASS_ChannelIsSliding(DWORD) { return Ok(0); }
#endif
