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
// Effects: the parametric equaliser band, the echo and the reverb. Tracker modules are not
// decoded: BASS_MusicLoad always fails. Entry points that the programs never call are
// exported so that a binder finds every name; they fail with BASS_ERROR_NOTAVAIL.
//
// Threads: no procedure of a caller (stream, DSP, sync) runs under the library's lock, and
// neither does opening a file. Each mixing pass asks under the lock what every playing
// channel needs, pulls it from the decoders, stream procedures, DSPs and effects outside
// it, and mixes under it again, keeping only what was pulled for a channel that was not
// seeked, stopped or freed meanwhile. So a stream procedure that waits holds up no call
// from another thread, except BASS_ChannelStop and BASS_StreamFree of its own channel:
// they return only once it has finished, so that its caller may reset or release what it
// reads.
#include <SDL.h>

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

#include "platform/musiclib/AddOn.h"
#include "platform/musiclib/Decoders.h"
#include "platform/musiclib/Effects.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace musiclib;

namespace {

constexpr int kFftSize = 1024;
constexpr int kBlockFrames = 441;  // 10 ms at 44.1 kHz

thread_local int LastError = ERROR_OK;
// Set while this thread runs a mixing pass (and so the callers' procedures in it).
thread_local bool InMix = false;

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

// ---- channels and the device ----

enum TState { Stopped = 0, Playing = 1, Paused = 3 };

// Lock order: the mixing pass, a channel's decoder lock, its chain lock, the library's lock.
struct TChannel {
  DWORD Handle = 0;
  bool User = false;
  bool Eight = false;
  std::unique_ptr<TDecoder> Dec;  // its format never changes after the open
  std::mutex DecLock;             // the decoder's reads and seeks
  std::mutex ChainLock;           // the DSPs and effects, their calls and changes
  struct TDsp { DWORD Handle; DSPPROC* Proc; DWORD User; };
  std::vector<TDsp> Dsps;
  std::vector<TFx> Fxs;

  // The rest under the library's lock.
  int Rate = 44100;  // playback rate (attributes may change it); Dec->Rate is the format's
  int Volume = 100, Pan = 0;
  TState State = Stopped;
  bool AtEnd = false;                 // the decoder has nothing more
  std::int64_t Pulled = 0;            // frames taken from the decoder since the last seek base
  std::uint64_t Gen = 0;              // counts the drops of buffered audio
  std::vector<std::int16_t> Pending;  // stereo frames not yet fully mixed
  double Cursor = 0;                  // read position in Pending, in frames
  struct TSync { DWORD Handle; DWORD Type; SYNCPROC* Proc; DWORD User; };
  std::vector<TSync> Syncs;
  DWORD Level = 0;  // peaks of the latest mixed block: left in the low word, right in the high
  std::array<float, kFftSize> History{};
  std::size_t HistoryPos = 0;

  // All of it was heard: the decoder has nothing more and nothing buffered is left to play.
  bool PlayedOut() const { return AtEnd && Pending.size() / 2 <= static_cast<std::size_t>(Cursor); }
  std::int64_t PositionFrames() const {
    const std::int64_t left = static_cast<std::int64_t>(Pending.size() / 2) - static_cast<std::int64_t>(Cursor);
    return std::max<std::int64_t>(0, Pulled - std::max<std::int64_t>(left, 0));
  }
  // Forgets what was buffered; a pull in flight is dropped when it comes back.
  void DropBuffered() {
    Pending.clear();
    Cursor = 0;
    AtEnd = false;
    ++Gen;
  }
  // Pulled frames, after the DSPs and effects, join the buffer (and the spectrum's history).
  void Append(const std::vector<std::int16_t>& Frames) {
    const std::size_t n = Frames.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      History[HistoryPos] = (Frames[2 * i] + Frames[2 * i + 1]) / 65536.0f;
      HistoryPos = (HistoryPos + 1) % kFftSize;
    }
    Pending.insert(Pending.end(), Frames.begin(), Frames.end());
    Pulled += static_cast<std::int64_t>(n);
  }
};

using TChannelPtr = std::shared_ptr<TChannel>;

// The channel whose decoder this thread reads now (its stream procedure, DSPs and effects
// run): a call of theirs that stops or frees it must not wait for itself.
thread_local const TChannel* Pulling = nullptr;
struct TPulling {
  explicit TPulling(const TChannel& C) { Pulling = &C; }
  ~TPulling() { Pulling = nullptr; }
  TPulling(const TPulling&) = delete;
  TPulling& operator=(const TPulling&) = delete;
};

// Returns once no pull of the channel runs: its stream procedure, DSPs and effects are done.
void AwaitPull(TChannel& C) {
  if (Pulling == &C) return;
  std::lock_guard<std::mutex> decoder(C.DecLock);
}

struct TPendingSync { SYNCPROC* Proc; DWORD Sync, Channel, User; };

// One channel's pull of a mixing pass, made outside the library's lock.
struct TPull {
  TChannelPtr C;
  std::uint64_t Gen = 0;
  long Need = 0;
  std::vector<std::int16_t> Frames;  // stereo
  bool Ended = false;
};

struct TLibrary {
  std::recursive_mutex Lock;
  std::mutex MixLock;  // one mixing pass at a time: the mixer thread's, or a manual one
  bool Inited = false;
  bool Running = false;  // output started (BASS_Start)
  int OutRate = 44100;
  SDL_AudioDeviceID Device = 0;
  bool SdlAudio = false;
  std::thread Mixer;
  std::atomic<bool> Quit{false};
  bool Manual = false;             // time passes only through ORB_MusicLibAdvance
  std::uint64_t ManualMs = 0;      // manual time advanced since BASS_Init
  std::uint64_t ManualFrames = 0;  // output frames mixed for it
  std::map<DWORD, TChannelPtr> Channels;
  std::map<DWORD, DWORD> Children;  // DSP, effect and sync handles: their channel
  DWORD NextHandle = 0x10000;
  int MusicVol = 100, SampleVol = 100, StreamVol = 100;
  // Under the mixing pass.
  std::vector<TPull> Work;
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
  TChannelPtr Share(DWORD H) {
    auto it = Channels.find(H);
    return it == Channels.end() ? nullptr : it->second;
  }

  // Up to W.Need frames of the channel's decoder, through its DSPs and effects; nothing
  // when the channel was stopped, seeked or freed since the pass chose it, so that once
  // BASS_ChannelStop or BASS_StreamFree has returned no procedure of it runs.
  void Pull(TPull& W) {
    TChannel& c = *W.C;
    std::lock_guard<std::mutex> decoder(c.DecLock);
    {
      std::lock_guard<std::recursive_mutex> g(Lock);
      if (Find(c.Handle) != &c || c.Gen != W.Gen || c.State != Playing) return;
    }
    const TPulling pulling(c);
    thread_local std::vector<std::int16_t> scratch;
    const int chans = c.Dec->Chans;
    scratch.resize(static_cast<std::size_t>(W.Need) * chans);
    const long n = std::clamp(c.Dec->Read(scratch.data(), W.Need), 0L, W.Need);
    W.Ended = n < W.Need;
    W.Frames.resize(static_cast<std::size_t>(n) * 2);
    for (long i = 0; i < n; ++i) {
      W.Frames[2 * static_cast<std::size_t>(i)] = scratch[static_cast<std::size_t>(i) * chans];
      W.Frames[2 * static_cast<std::size_t>(i) + 1] = scratch[static_cast<std::size_t>(i) * chans + chans - 1];
    }
    if (n == 0) return;
    std::lock_guard<std::mutex> chain(c.ChainLock);
    for (const TChannel::TDsp& d : c.Dsps) d.Proc(d.Handle, c.Handle, W.Frames.data(), static_cast<DWORD>(n * 4), d.User);
    for (TFx& f : c.Fxs) f.Apply(W.Frames.data(), n);
  }

  // Mixes one block of Frames output frames into Out; collects the end syncs to call.
  void RenderBlock(int Frames, std::vector<TPendingSync>& Syncs) {
    Work.clear();
    {
      std::lock_guard<std::recursive_mutex> g(Lock);
      if (Running)
        for (auto& [h, c] : Channels) {
          if (c->State != Playing || c->AtEnd) continue;
          const std::size_t need = static_cast<std::size_t>(c->Cursor + Frames * static_cast<double>(c->Rate) / OutRate) + 2;
          const std::size_t have = c->Pending.size() / 2;
          if (have >= need) continue;
          // A file stream ends at its length, whatever more its decoder would give.
          const std::int64_t left = c->Dec->TotalFrames < 0 ? INT64_MAX : c->Dec->TotalFrames - c->Pulled;
          const long want = static_cast<long>(std::min<std::int64_t>(std::max<std::size_t>(need - have, 256), left));
          if (want <= 0) c->AtEnd = true;
          else Work.push_back(TPull{c, c->Gen, want, {}, false});
        }
    }
    for (TPull& w : Work) Pull(w);
    std::lock_guard<std::recursive_mutex> g(Lock);
    for (TPull& w : Work) {
      if (Find(w.C->Handle) != w.C.get() || w.C->Gen != w.Gen) continue;  // freed, seeked or stopped meanwhile
      w.C->Append(w.Frames);
      if (w.Ended || w.C->Pulled == w.C->Dec->TotalFrames) w.C->AtEnd = true;
    }
    Mix.assign(static_cast<std::size_t>(Frames) * 2, 0.0f);
    if (Running) {
      for (auto& [h, c] : Channels) {
        if (c->State != Playing) continue;
        const double step = static_cast<double>(c->Rate) / OutRate;
        const float vol = c->Volume / 100.0f * StreamVol / 100.0f;
        const float gl = vol * (c->Pan > 0 ? (100 - c->Pan) / 100.0f : 1.0f);
        const float gr = vol * (c->Pan < 0 ? (100 + c->Pan) / 100.0f : 1.0f);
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
        if (c->PlayedOut()) {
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
        // A pass that waited on a stream procedure does not make the next ones hurry.
        next = std::max(next, clock::now() - blockTime * 4);
        std::this_thread::sleep_until(next);
      }
    }
  }

  // One block mixed (and queued to the device), then its end syncs called outside every
  // lock: a sync may call back into the library from any thread.
  void MixAndSync(int Frames, std::vector<TPendingSync>& Syncs) {
    Syncs.clear();
    {
      std::lock_guard<std::mutex> m(MixLock);
      InMix = true;
      RenderBlock(Frames, Syncs);
      InMix = false;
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

// Under the lock.
DWORD AddChannel(std::unique_ptr<TDecoder> Dec, DWORD Handle = 0) {
  TLibrary& L = Lib();
  auto c = std::make_shared<TChannel>();
  c->Handle = Handle ? Handle : L.NewHandle();
  c->Rate = Dec->Rate;
  c->Dec = std::move(Dec);
  const DWORD h = c->Handle;
  L.Channels[h] = std::move(c);
  return h;
}

// The channel, shared so that it outlives a free while the caller uses it; nullptr (with
// the error set) when there is none.
TChannelPtr Channel(DWORD Handle) {
  LOCKED;
  TChannelPtr c = Lib().Share(Handle);
  if (!c) LastError = ERROR_HANDLE;
  return c;
}

// The channel that owns a DSP, effect or sync handle.
TChannelPtr ChannelOf(DWORD Child) {
  LOCKED;
  auto it = Lib().Children.find(Child);
  TChannelPtr c = it == Lib().Children.end() ? nullptr : Lib().Share(it->second);
  if (!c) LastError = ERROR_HANDLE;
  return c;
}

// Outside the lock: waits only for the channel's own decoder, never for a stream procedure
// (a user stream cannot seek).
bool SeekChannel(TChannel& C, std::int64_t Frame) {
  std::lock_guard<std::mutex> decoder(C.DecLock);
  if (!C.Dec->Seek(Frame)) return false;
  {
    std::lock_guard<std::mutex> chain(C.ChainLock);
    for (TFx& f : C.Fxs) f.Prepare(C.Dec->Rate);
  }
  LOCKED;
  C.Pulled = Frame;
  C.DropBuffered();
  return true;
}

// A user stream starts afresh: nothing buffered, position 0, its procedure asked again.
void ResetUserStream(TChannel& C) {
  C.Pulled = 0;
  C.DropBuffered();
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
  // From a procedure inside a mixing pass the device cannot be torn down (it would wait on itself).
  if (InMix) return void(LastError = ERROR_NOTAVAIL);
  std::thread mixer;
  {
    LOCKED;
    if (!L.Inited) return void(LastError = ERROR_INIT);
    if (L.Mixer.get_id() == std::this_thread::get_id()) return void(LastError = ERROR_NOTAVAIL);
    L.Quit = true;
    mixer = std::move(L.Mixer);
  }
  if (mixer.joinable()) mixer.join();
  std::lock_guard<std::mutex> pass(L.MixLock);  // a manual pass on another thread ends first
  LOCKED;
  L.Channels.clear();
  L.Children.clear();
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

// The file is opened and scanned outside the lock: a long or damaged file holds up nobody.
EXPORT DWORD BASS_StreamCreateFile(BOOL Mem, const void* File, DWORD /*Offset*/, DWORD /*Length*/, DWORD /*Flags*/) {
  {
    LOCKED;
    if (!Lib().Inited) return Fail(ERROR_INIT, 0u);
  }
  if (Mem || !File) return Fail(ERROR_NOTAVAIL, 0u);
  int error = ERROR_FILEFORM;
  std::unique_ptr<TDecoder> dec = OpenFileDecoder(static_cast<const char*>(File), error);
  if (!dec) return Fail(error, 0u);
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0u);
  return Ok(AddChannel(std::move(dec)));
}

EXPORT DWORD BASS_StreamCreate(DWORD Freq, DWORD Flags, STREAMPROC* Proc, DWORD User) {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0u);
  if (!Proc || Freq < 100 || Freq > 192000) return Fail(ERROR_ILLPARAM, 0u);
  const DWORD h = Lib().NewHandle();
  AddChannel(MakeUserDecoder(static_cast<int>(Freq), Flags, Proc, User, h), h);
  TChannel* c = Lib().Find(h);
  c->User = true;
  c->Eight = (Flags & STREAM_8BITS) != 0;
  return Ok(h);
}

EXPORT DWORD ORB_MusicLibStreamCreateSource(const ORB_MusicLibSource* Source) {
  if (!Source || !Source->Read || !Source->Seek || !Source->Close) return Fail(ERROR_ILLPARAM, 0u);
  std::unique_ptr<TDecoder> dec = MakeSourceDecoder(*Source);  // closes the source whatever follows
  if (Source->Rate < 1000 || Source->Rate > 384000 || (Source->Chans != 1 && Source->Chans != 2))
    return Fail(ERROR_FILEFORM, 0u);
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0u);
  return Ok(AddChannel(std::move(dec)));
}

EXPORT void ORB_MusicLibSetError(int Code) { LastError = Code; }

EXPORT DWORD BASS_MusicLoad(BOOL, const void*, DWORD, DWORD, DWORD) {
  LOCKED;
  if (!Lib().Inited) return Fail(ERROR_INIT, 0u);
  return Fail(ERROR_FILEFORM, 0u);
}

// Returns once a procedure of the channel that is running now has finished (unless called
// from one of them): the caller may then release what the procedure reads. The channel's
// memory goes with the last pass that holds it.
EXPORT void BASS_StreamFree(DWORD Handle) {
  TChannelPtr c;
  {
    LOCKED;
    TLibrary& L = Lib();
    c = L.Share(Handle);
    if (!c) return void(LastError = ERROR_HANDLE);
    L.Channels.erase(Handle);
    std::erase_if(L.Children, [&](const auto& e) { return e.second == Handle; });
  }
  AwaitPull(*c);
  LastError = ERROR_OK;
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

// Flush (or a channel played to its end) starts from the beginning: a file stream seeks to
// 0, a user stream starts afresh. A channel stopped while the last of its decoded audio was
// still to be heard plays that on.
EXPORT BOOL BASS_StreamPlay(DWORD Handle, BOOL Flush, DWORD /*Flags*/) {
  TChannelPtr c = Channel(Handle);
  if (!c) return 0;
  bool rewind = false;
  {
    LOCKED;
    rewind = Flush || c->PlayedOut();
    if (rewind && c->User) ResetUserStream(*c);
  }
  if (rewind && !c->User) SeekChannel(*c, 0);  // failing that, it plays on from where it is
  LOCKED;
  if (!Lib().Find(Handle)) return Fail(ERROR_HANDLE, 0);
  c->State = Playing;
  return Ok(1);
}

EXPORT BOOL BASS_MusicPlay(DWORD Handle) { return BASS_StreamPlay(Handle, 0, 0); }

// A file stream keeps its position; a user stream drops what it buffered and starts again
// from 0 when played next. Returns, as BASS_StreamFree does, once a running procedure of
// the channel has finished; none is called again until the channel plays.
EXPORT BOOL BASS_ChannelStop(DWORD Handle) {
  TChannelPtr c = Channel(Handle);
  if (!c) return 0;
  {
    LOCKED;
    if (!Lib().Find(Handle)) return Fail(ERROR_HANDLE, 0);
    c->State = Stopped;
    if (c->User) ResetUserStream(*c);
  }
  AwaitPull(*c);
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
  Lib().Children[h] = Handle;
  return Ok(h);
}

EXPORT BOOL BASS_ChannelRemoveSync(DWORD Handle, DWORD Sync) {
  LOCKED;
  TChannel* c = Lib().Find(Handle);
  if (!c) return Fail(ERROR_HANDLE, 0);
  auto it = std::find_if(c->Syncs.begin(), c->Syncs.end(), [&](auto& s) { return s.Handle == Sync; });
  if (it == c->Syncs.end()) return Fail(ERROR_HANDLE, 0);
  c->Syncs.erase(it);
  Lib().Children.erase(Sync);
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
  TChannelPtr c = Channel(Handle);
  if (!c) return 0;
  if (c->User) return Fail(ERROR_NOTFILE, 0);
  const QWORD frame = Pos / 4;
  if (frame > static_cast<QWORD>(c->Dec->TotalFrames) || !SeekChannel(*c, static_cast<std::int64_t>(frame)))
    return Fail(ERROR_POSITION, 0);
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
  std::vector<std::complex<double>> x(kFftSize);
  {
    LOCKED;
    TChannel* c = Lib().Find(Handle);
    if (!c) return Fail(ERROR_HANDLE, DWORD(-1));
    if (Length != DATA_FFT || !Buffer) return Fail(ERROR_NOTAVAIL, DWORD(-1));
    for (int i = 0; i < kFftSize; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / kFftSize);
      x[i] = c->History[(c->HistoryPos + i) % kFftSize] * w;
    }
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

// DSPs and effects change under the channel's chain lock: once a removal returns, the
// procedure is not called again.
EXPORT DWORD BASS_ChannelSetDSP(DWORD Handle, DSPPROC* Proc, DWORD User) {
  TChannelPtr c = Channel(Handle);
  if (!c) return 0;
  if (!Proc) return Fail(ERROR_ILLPARAM, 0u);
  std::lock_guard<std::mutex> chain(c->ChainLock);
  LOCKED;
  const DWORD h = Lib().NewHandle();
  Lib().Children[h] = Handle;
  c->Dsps.push_back({h, Proc, User});
  return Ok(h);
}

EXPORT BOOL BASS_ChannelRemoveDSP(DWORD Handle, DWORD Dsp) {
  TChannelPtr c = Channel(Handle);
  if (!c) return 0;
  std::lock_guard<std::mutex> chain(c->ChainLock);
  auto it = std::find_if(c->Dsps.begin(), c->Dsps.end(), [&](auto& d) { return d.Handle == Dsp; });
  if (it == c->Dsps.end()) return Fail(ERROR_HANDLE, 0);
  c->Dsps.erase(it);
  LOCKED;
  Lib().Children.erase(Dsp);
  return Ok(1);
}

EXPORT DWORD BASS_ChannelSetFX(DWORD Handle, DWORD Type) {
  TChannelPtr c = Channel(Handle);
  if (!c) return 0;
  if (Type != FX_PARAMEQ && Type != FX_ECHO && Type != FX_REVERB) return Fail(ERROR_ILLTYPE, 0u);
  std::lock_guard<std::mutex> chain(c->ChainLock);
  LOCKED;
  const DWORD h = Lib().NewHandle();
  Lib().Children[h] = Handle;
  c->Fxs.emplace_back(h, Type, c->Dec->Rate);
  return Ok(h);
}

EXPORT BOOL BASS_ChannelRemoveFX(DWORD Handle, DWORD Fx) {
  TChannelPtr c = Channel(Handle);
  if (!c) return 0;
  std::lock_guard<std::mutex> chain(c->ChainLock);
  auto it = std::find_if(c->Fxs.begin(), c->Fxs.end(), [&](auto& f) { return f.Handle() == Fx; });
  if (it == c->Fxs.end()) return Fail(ERROR_HANDLE, 0);
  c->Fxs.erase(it);
  LOCKED;
  Lib().Children.erase(Fx);
  return Ok(1);
}

namespace {
// Calls Use with the effect Fx under its channel's chain lock; false (error set) when there
// is no such effect.
template <class F>
BOOL WithEffect(DWORD Fx, const void* Par, F Use) {
  TChannelPtr c = ChannelOf(Fx);
  if (!c) return 0;
  if (!Par) return Fail(ERROR_ILLPARAM, 0);
  std::lock_guard<std::mutex> chain(c->ChainLock);
  auto it = std::find_if(c->Fxs.begin(), c->Fxs.end(), [&](auto& f) { return f.Handle() == Fx; });
  if (it == c->Fxs.end()) return Fail(ERROR_HANDLE, 0);
  Use(*it);
  return Ok(1);
}
}  // namespace

EXPORT BOOL BASS_FXSetParameters(DWORD Fx, const void* Par) {
  return WithEffect(Fx, Par, [&](TFx& f) { f.SetParameters(Par); });
}

EXPORT BOOL BASS_FXGetParameters(DWORD Fx, void* Par) {
  return WithEffect(Fx, Par, [&](TFx& f) { f.GetParameters(Par); });
}

EXPORT BOOL BASS_Update() {
  LOCKED;
  return Lib().Inited ? Ok(1) : Fail(ERROR_INIT, 0);
}

// ---- the manual clock ----

// Mixes Milliseconds of time on the caller's thread, in the real-time mixer's blocks, calling
// the end syncs after each block outside the lock. The frames mixed follow the total time
// advanced exactly (no rounding drift). Does nothing unless initialised on the manual clock,
// nor from a procedure that a mixing pass is running.
EXPORT void ORB_MusicLibAdvance(unsigned Milliseconds) {
  TLibrary& L = Lib();
  if (InMix) return;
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
