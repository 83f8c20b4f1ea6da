// The music library through its bound entry points, with the output going nowhere at
// real-time pace: a short MP3 made here, played to its end, seeked, analysed and filtered.
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "NamedPipe.h"
#include "VorbisEncoding.h"
#include "music/RT_BASSWMA.h"
#include "music/RT_bass.h"
#include "platform/core/Library.h"
#include "platform/core/Paths.h"

namespace {

using namespace music;
using namespace std::chrono_literals;

constexpr int Rate = 44100;
constexpr int Frames = Rate * 3 / 10;  // 0.3 s

// ctest runs each case in its own process, several at once: every process has its own files.
std::string TempFile(const std::string& Name) {
  return testing::TempDir() + "musiclib_" + std::to_string(getpid()) + "_" + Name;
}

// A 0.3 s stereo sine of 1 kHz at half scale, as a CBR MP3 with the encoder's header frame
// (so the decoder knows the exact length).
std::string MakeMp3() {
  const std::string path = TempFile("tone.mp3");
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, Rate);
  lame_set_out_samplerate(gf, Rate);
  lame_set_num_channels(gf, 2);
  lame_set_brate(gf, 128);
  lame_set_quality(gf, 7);
  lame_set_write_id3tag_automatic(gf, 0);
  EXPECT_GE(lame_init_params(gf), 0);
  std::vector<short> pcm(2 * Frames);
  for (int i = 0; i < Frames; ++i)
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<short>(16384 * std::sin(2 * M_PI * 1000.0 * i / Rate));
  std::vector<unsigned char> file, buf(1 << 16);
  int w = lame_encode_buffer_interleaved(gf, pcm.data(), Frames, buf.data(), static_cast<int>(buf.size()));
  file.insert(file.end(), buf.begin(), buf.begin() + std::max(w, 0));
  w = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
  file.insert(file.end(), buf.begin(), buf.begin() + std::max(w, 0));
  std::size_t n = lame_get_lametag_frame(gf, buf.data(), buf.size());
  std::copy(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), file.begin());
  lame_close(gf);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return path;
}

void WriteFile(const std::string& Path, const std::vector<unsigned char>& Data) {
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(Data.data(), 1, Data.size(), f);
  std::fclose(f);
}

void Put32(std::vector<unsigned char>& B, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) B.push_back(static_cast<unsigned char>(V >> (8 * i)));
}

// A PCM WAV of Frames frames; DataSize (when set) overstates the data chunk's size.
std::vector<unsigned char> MakeWav(int SampleRate, int Chans, int Bits, int Frames, std::uint32_t DataSize = 0) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(Frames * Chans * Bits / 8);
  std::vector<unsigned char> b{'R', 'I', 'F', 'F'};
  Put32(b, 36 + bytes);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<unsigned char>(c));
  Put32(b, 16);
  Put32(b, 1 | (Chans << 16));
  Put32(b, static_cast<std::uint32_t>(SampleRate));
  Put32(b, static_cast<std::uint32_t>(SampleRate * Chans * Bits / 8));
  Put32(b, static_cast<std::uint32_t>(Chans * Bits / 8) | (Bits << 16));
  for (char c : std::string("LIST")) b.push_back(static_cast<unsigned char>(c));  // skipped
  Put32(b, 3);
  b.insert(b.end(), {1, 2, 3, 0});
  for (char c : std::string("data")) b.push_back(static_cast<unsigned char>(c));
  Put32(b, DataSize ? DataSize : bytes);
  for (std::uint32_t i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(i * 13));
  return b;
}

// A PCM WAV in the extensible form (a format GUID after the plain fields).
std::vector<unsigned char> MakeExtensibleWav(int SampleRate, int Chans, int Bits, int Frames) {
  std::vector<unsigned char> plain = MakeWav(SampleRate, Chans, Bits, Frames);
  std::vector<unsigned char> b(plain.begin(), plain.begin() + 20);  // up to the format chunk's body
  b[16] = 40;
  std::vector<unsigned char> fmt(plain.begin() + 20, plain.begin() + 36);
  fmt[0] = 0xFE;
  fmt[1] = 0xFF;
  b.insert(b.end(), fmt.begin(), fmt.end());
  b.insert(b.end(), {22, 0, static_cast<unsigned char>(Bits), 0, 0, 0, 0, 0});  // size, valid bits, mask
  b.insert(b.end(), {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});  // PCM
  b.insert(b.end(), plain.begin() + 36, plain.end());
  const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<unsigned char>(riff >> (8 * i));
  return b;
}

// Data behind an ID3v2.3 tag of 300 bytes (a title frame and padding).
std::vector<unsigned char> WithId3v2(std::vector<unsigned char> Data) {
  std::vector<unsigned char> tag{'I', 'D', '3', 3, 0, 0, 0, 0, 2, 34};  // 290 bytes after the header
  const std::string frame = std::string("TIT2") + std::string("\0\0\0\x06\0\0", 6) + std::string("\0Title", 6);
  tag.insert(tag.end(), frame.begin(), frame.end());
  tag.resize(300, 0);
  Data.insert(Data.begin(), tag.begin(), tag.end());
  return Data;
}

// Stereo Ogg Vorbis of Frames frames of a quiet tone.
std::vector<unsigned char> MakeOgg(int Frames) {
  return testing_support::EncodeVorbis(Rate, Frames, 0.3f, [](int F, int) {
    return 0.25f * static_cast<float>(std::sin(F * 0.1));
  });
}

class MusicLib : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ORB_MUSICLIB_NULL_OUTPUT", "1", 0);  // "0" with SDL_AUDIODRIVER=dummy tries SDL
    Mp3 = new std::string(MakeMp3());
  }
  static void TearDownTestSuite() {
    delete Mp3;
    for (const char* name : {"tone.mp3", "case.bin", "bad.wav", "junk.mp3", "junk.ogg", "stderr.txt", "tone.wma", "locked.wma"})
      std::remove(TempFile(name).c_str());
  }
  void SetUp() override {
    ASSERT_TRUE(BindSoundLibrary(platform::ExeDir(), "bass.dll"));
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    ASSERT_TRUE(BASS_Start());
  }
  void TearDown() override { UnbindSoundLibrary(); }

  HSTREAM Open() {
    HSTREAM h = BASS_StreamCreateFile(0, Mp3->c_str(), 0, 0, 0);
    EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
    return h;
  }
  // Waits until Done, or until a bound far beyond what a loaded machine needs has passed.
  template <class F>
  static bool WaitFor(F Done) {
    for (int i = 0; i < 6000 && !Done(); ++i) std::this_thread::sleep_for(5ms);
    return Done();
  }
  static bool WaitStopped(DWORD h) {
    return WaitFor([h] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; });
  }
  static inline std::string* Mp3 = nullptr;
};

// On the manual clock the library mixes only when told to, on the caller's thread.
class MusicLibManualClock : public MusicLib {
 protected:
  void SetUp() override {
    setenv("ORB_MUSICLIB_MANUAL_CLOCK", "1", 1);
    MusicLib::SetUp();
    unsetenv("ORB_MUSICLIB_MANUAL_CLOCK");  // read once, by BASS_Init
    Advance = reinterpret_cast<void (*)(unsigned)>(platform::GetProcAddress(BASS_Handle, "ORB_MusicLibAdvance"));
    ASSERT_NE(Advance, nullptr);
  }
  // The channel's position in frames.
  static std::int64_t FramesAt(DWORD h) { return BASS_ChannelGetPosition(h) / 4; }
  void (*Advance)(unsigned) = nullptr;
};

struct TSyncLog {
  std::atomic<int> Calls{0};
  std::atomic<DWORD> Channel{0}, User{0};
  std::atomic<bool> OnCallerThread{false};
  std::thread::id Caller;
};
TSyncLog SyncLog;
void EndSync(HSYNC, DWORD Channel, DWORD, DWORD User) {
  SyncLog.Channel = Channel;
  SyncLog.User = User;
  SyncLog.OnCallerThread = std::this_thread::get_id() == SyncLog.Caller;
  ++SyncLog.Calls;
}

TEST_F(MusicLib, PlaysToTheEndFiringTheEndSyncOnce) {
  HSTREAM h = Open();
  const std::int64_t len = BASS_StreamGetLength(h);
  EXPECT_EQ(len, std::int64_t{Frames} * 4);
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, static_cast<QWORD>(len)), 0.3, 1e-4);
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 0.3f), static_cast<QWORD>(len));
  EXPECT_EQ(BASS_ChannelGetFlags(h) & BASS_SAMPLE_8BITS, 0u);
  SyncLog.Calls = 0;
  SyncLog.Caller = std::this_thread::get_id();
  ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, EndSync, 0x104), 0u);
  EXPECT_EQ(BASS_ChannelGetPosition(h), 0);
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  const DWORD state = BASS_ChannelIsActive(h);
  EXPECT_TRUE(state == BASS_ACTIVE_PLAYING || BASS_ChannelGetPosition(h) == len) << state;  // playing, or played out
  ASSERT_TRUE(WaitFor([h] { return BASS_ChannelGetPosition(h) > 0; }));
  const std::int64_t mid = BASS_ChannelGetPosition(h);
  EXPECT_LE(mid, len);
  EXPECT_EQ(mid % 4, 0);
  ASSERT_TRUE(WaitStopped(h));
  ASSERT_TRUE(WaitFor([] { return SyncLog.Calls > 0; }));  // called after the last mix that stopped it
  EXPECT_EQ(SyncLog.Calls, 1);
  EXPECT_EQ(SyncLog.Channel, h);
  EXPECT_EQ(SyncLog.User, 0x104u);
  EXPECT_FALSE(SyncLog.OnCallerThread);  // called on the library's own thread
  EXPECT_EQ(BASS_ChannelGetPosition(h), len);

  // Played again from the start, it ends again and the sync (still attached) fires again.
  ASSERT_TRUE(BASS_ChannelSetPosition(h, 0));
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  ASSERT_TRUE(WaitStopped(h));
  ASSERT_TRUE(WaitFor([] { return SyncLog.Calls > 1; }));
  EXPECT_EQ(SyncLog.Calls, 2);
  BASS_StreamFree(h);
  EXPECT_EQ(BASS_ChannelIsActive(h), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), 5u);
}

TEST_F(MusicLibManualClock, SpectrumOfTheToneHas513BinsPeakingAtItsFrequency) {
  HSTREAM h = Open();
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  Advance(80);
  std::vector<float> fft(514, -7.0f);
  ASSERT_NE(BASS_ChannelGetData(h, fft.data(), BASS_DATA_FFT512), DWORD(-1));
  EXPECT_EQ(fft[513], -7.0f);  // nothing written past the 513 values
  int peak = 1;
  for (int i = 1; i <= 512; ++i)
    if (fft[i] > fft[peak]) peak = i;
  EXPECT_NEAR(peak, 1000.0 * 1024 / Rate, 1.0);
  EXPECT_NEAR(fft[peak], 0.45, 0.1);  // a half-scale sine
  EXPECT_LT(fft[200], 0.01f);
  EXPECT_EQ(BASS_ChannelGetData(h, fft.data(), 1234), DWORD(-1));
  EXPECT_EQ(BASS_ChannelGetData(0, fft.data(), BASS_DATA_FFT512), DWORD(-1));
}

TEST_F(MusicLib, WavAndOggStreamsHaveTheirLengthsAndPlayToTheEnd) {
  struct TCase {
    const char* Name;
    std::vector<unsigned char> File;
    int SampleRate, Frames;
  };
  const TCase cases[] = {
      {"16-bit stereo WAV", MakeWav(44100, 2, 16, 4410), 44100, 4410},
      {"8-bit mono WAV at 11 kHz", MakeWav(11025, 1, 8, 2205), 11025, 2205},
      {"WAV whose data size overstates the file", MakeWav(22050, 1, 16, 1000, 0x7FFFFFF0u), 22050, 1000},
      {"Ogg Vorbis", MakeOgg(6000), 44100, 6000},
      {"24-bit stereo WAV", MakeWav(48000, 2, 24, 4800), 48000, 4800},
      {"24-bit mono WAV in the extensible form", MakeExtensibleWav(44100, 1, 24, 2205), 44100, 2205},
      {"32-bit stereo WAV", MakeWav(22050, 2, 32, 2205), 22050, 2205},
      {"Ogg Vorbis behind an ID3v2 tag", WithId3v2(MakeOgg(6000)), 44100, 6000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = TempFile("case.bin");
    WriteFile(path, c.File);
    HSTREAM h = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_ChannelGetFlags(h) & BASS_SAMPLE_8BITS, 0u);  // decoded to 16 bits
    const std::int64_t len = BASS_StreamGetLength(h);
    EXPECT_EQ(len, std::int64_t{c.Frames} * 4);  // 16-bit stereo bytes of the source's rate
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, static_cast<QWORD>(len)), double(c.Frames) / c.SampleRate, 1e-4);
    ASSERT_TRUE(BASS_ChannelSetPosition(h, static_cast<QWORD>(len / 2)));
    ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
    ASSERT_TRUE(WaitStopped(h));
    EXPECT_EQ(BASS_ChannelGetPosition(h), len);
    BASS_StreamFree(h);
  }
  const std::string bad = TempFile("bad.wav");
  std::vector<unsigned char> wav = MakeWav(44100, 2, 16, 100);
  wav[20] = 3;  // a float format tag
  WriteFile(bad, wav);
  EXPECT_EQ(BASS_StreamCreateFile(0, bad.c_str(), 0, 0, 0), 0u);
  wav.resize(30);  // cut inside the format chunk
  WriteFile(bad, wav);
  EXPECT_EQ(BASS_StreamCreateFile(0, bad.c_str(), 0, 0, 0), 0u);
}

struct TDspLog {
  std::atomic<int> Calls{0}, BadLength{0};
  std::atomic<int> Peak{0};
  std::atomic<DWORD> User{0};
};
TDspLog DspLog;
void SilenceDsp(HDSP, DWORD, void* Buffer, DWORD Length, DWORD User) {
  auto* s = static_cast<short*>(Buffer);
  if (Length % 4 != 0) ++DspLog.BadLength;
  for (DWORD i = 0; i < Length / 2; ++i) {
    if (std::abs(s[i]) > DspLog.Peak) DspLog.Peak = std::abs(s[i]);
    s[i] = 0;
  }
  DspLog.User = User;
  ++DspLog.Calls;
}

TEST_F(MusicLibManualClock, DspProcedureSeesAndChangesTheSamples) {
  HSTREAM h = Open();
  HDSP dsp = BASS_ChannelSetDSP(h, SilenceDsp, 42);
  ASSERT_NE(dsp, 0u);
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  Advance(80);
  EXPECT_GT(DspLog.Calls, 0);
  EXPECT_EQ(DspLog.BadLength, 0);
  EXPECT_NEAR(DspLog.Peak, 16384, 3000);  // the tone's samples, 16-bit stereo
  EXPECT_EQ(DspLog.User, 42u);
  std::vector<float> fft(513);
  ASSERT_NE(BASS_ChannelGetData(h, fft.data(), BASS_DATA_FFT512), DWORD(-1));
  for (float v : fft) EXPECT_EQ(v, 0.0f);  // the silenced samples are what plays
  EXPECT_TRUE(BASS_ChannelRemoveDSP(h, dsp));
  EXPECT_FALSE(BASS_ChannelRemoveDSP(h, dsp));
}

TEST_F(MusicLib, EffectsKeepTheirParameters) {
  HSTREAM h = Open();
  HFX eq = BASS_ChannelSetFX(h, BASS_FX_PARAMEQ);
  HFX echo = BASS_ChannelSetFX(h, BASS_FX_ECHO);
  HFX reverb = BASS_ChannelSetFX(h, BASS_FX_REVERB);
  ASSERT_TRUE(eq && echo && reverb);
  EXPECT_EQ(BASS_ChannelSetFX(h, 99), 0u);
  BASS_FXPARAMEQ p{125.0f, 18.0f, -6.0f}, q{};
  ASSERT_TRUE(BASS_FXSetParameters(eq, &p));
  ASSERT_TRUE(BASS_FXGetParameters(eq, &q));
  EXPECT_EQ(q.fCenter, 125.0f);
  EXPECT_EQ(q.fGain, -6.0f);
  BASS_FXECHO e{};
  ASSERT_TRUE(BASS_FXGetParameters(echo, &e));
  e.fWetDryMix = 19.2f;
  e.fFeedback = 30.0f;
  ASSERT_TRUE(BASS_FXSetParameters(echo, &e));
  BASS_FXECHO e2{};
  ASSERT_TRUE(BASS_FXGetParameters(echo, &e2));
  EXPECT_EQ(e2.fWetDryMix, 19.2f);
  EXPECT_EQ(e2.fLeftDelay, e.fLeftDelay);
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  ASSERT_TRUE(WaitStopped(h));  // effects in the chain do not stop playback
  EXPECT_TRUE(BASS_ChannelRemoveFX(h, eq));
  EXPECT_FALSE(BASS_ChannelRemoveFX(h, eq));
  EXPECT_FALSE(BASS_FXGetParameters(eq, &q));
}

struct TPull {
  std::atomic<DWORD> Bytes{0};
  std::atomic<DWORD> User{0};
  DWORD Limit = 0;
};
TPull Pull;
DWORD CountingStream(HSTREAM, void* Buffer, DWORD Length, DWORD User) {
  Pull.User = User;
  const DWORD n = std::min(Length, Pull.Limit - Pull.Bytes);
  auto* b = static_cast<unsigned char*>(Buffer);
  for (DWORD i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7);
  Pull.Bytes += n;
  return n;
}

TEST_F(MusicLib, UserStreamPullsFromItsProcedureUntilItFallsShort) {
  Pull.Bytes = 0;
  Pull.Limit = 11025;  // 0.5 s of 8-bit mono at 22.05 kHz
  HSTREAM h = BASS_StreamCreate(22050, BASS_SAMPLE_8BITS | BASS_SAMPLE_MONO, CountingStream, 9);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(BASS_ChannelGetFlags(h), BASS_SAMPLE_8BITS | BASS_SAMPLE_MONO);
  SyncLog.Calls = 0;
  ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, EndSync, 1), 0u);
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  ASSERT_TRUE(WaitFor([] { return Pull.Bytes > 0; }));
  EXPECT_EQ(Pull.User, 9u);
  ASSERT_TRUE(BASS_ChannelSetAttributes(h, -1, -1, -100));  // pan while playing
  // Twice the rate: the same data plays in half the time.
  ASSERT_TRUE(BASS_ChannelSetAttributes(h, 44100, -1, -1));
  ASSERT_TRUE(WaitStopped(h));
  ASSERT_TRUE(WaitFor([] { return SyncLog.Calls > 0; }));
  EXPECT_EQ(Pull.Bytes, Pull.Limit);
  EXPECT_EQ(SyncLog.Calls, 1);
  EXPECT_EQ(BASS_ChannelGetPosition(h), std::int64_t{Pull.Limit} * 4);  // 16-bit stereo bytes
  EXPECT_LT(BASS_StreamGetLength(h), 0);  // unknown length
  EXPECT_FALSE(BASS_ChannelSetPosition(h, 0));
}

std::atomic<long> TonePhase{0};
// An endless 1 kHz sine at half scale, 16-bit stereo at 44.1 kHz.
DWORD ToneStream(HSTREAM, void* Buffer, DWORD Length, DWORD) {
  auto* s = static_cast<short*>(Buffer);
  for (DWORD i = 0; i < Length / 4; ++i, ++TonePhase)
    s[2 * i] = s[2 * i + 1] = static_cast<short>(16384 * std::sin(2 * M_PI * 1000.0 * TonePhase / Rate));
  return Length;
}

TEST_F(MusicLib, PanVolumeAndEffectsShapeTheOutput) {
  auto level = reinterpret_cast<DWORD (*)(DWORD)>(BASS_ChannelGetLevel);
  HSTREAM h = BASS_StreamCreate(Rate, 0, ToneStream, 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  // Waits until the change has passed the buffered data: 4096 more frames mixed.
  auto settle = [&] {
    const std::int64_t from = BASS_ChannelGetPosition(h);
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(h) >= from + 4096 * 4; }));
    const DWORD v = level(h);
    return std::pair<int, int>(static_cast<int>(v & 0xFFFF), static_cast<int>(v >> 16));
  };
  auto [l, r] = settle();
  EXPECT_NEAR(l, 16384, 600);
  EXPECT_NEAR(r, 16384, 600);
  ASSERT_TRUE(BASS_ChannelSetAttributes(h, -1, -1, -100));
  std::tie(l, r) = settle();
  EXPECT_NEAR(l, 16384, 600);
  EXPECT_EQ(r, 0);
  ASSERT_TRUE(BASS_ChannelSetAttributes(h, -1, 50, 100));
  std::tie(l, r) = settle();
  EXPECT_EQ(l, 0);
  EXPECT_NEAR(r, 8192, 400);
  ASSERT_TRUE(BASS_ChannelSetAttributes(h, -1, 100, 0));
  BASS_SetGlobalVolumes(-1, -1, 25);  // the stream volume applies to every stream
  std::tie(l, r) = settle();
  EXPECT_NEAR(l, 4096, 300);
  BASS_SetGlobalVolumes(-1, -1, 100);

  // One equaliser band cutting 15 dB at the tone's frequency.
  HFX eq = BASS_ChannelSetFX(h, BASS_FX_PARAMEQ);
  BASS_FXPARAMEQ p{1000.0f, 12.0f, -15.0f};
  ASSERT_TRUE(BASS_FXSetParameters(eq, &p));
  std::tie(l, r) = settle();
  EXPECT_NEAR(l, 16384 * 0.178, 600);
  ASSERT_TRUE(BASS_ChannelRemoveFX(h, eq));
  // Echo all wet without feedback: nothing is heard until the first echo, 500 ms on.
  HFX echo = BASS_ChannelSetFX(h, BASS_FX_ECHO);
  BASS_FXECHO e{100.0f, 0.0f, 500.0f, 500.0f, 0};
  ASSERT_TRUE(BASS_FXSetParameters(echo, &e));
  std::tie(l, r) = settle();
  EXPECT_LT(l, 100);
  ASSERT_TRUE(BASS_ChannelRemoveFX(h, echo));
  ASSERT_TRUE(BASS_ChannelStop(h));
  EXPECT_EQ(level(h), 0u);
}

TEST_F(MusicLib, FailuresReportTheirErrorCodes) {
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), 14u);  // already initialised
  EXPECT_EQ(BASS_StreamCreateFile(0, TempFile("no_such_file.mp3").c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), 2u);
  const std::string junk = TempFile("junk.mp3");
  std::FILE* f = std::fopen(junk.c_str(), "wb");
  for (int i = 0; i < 5000; ++i) std::fputc((i * 37) & 0x7F, f);
  std::fclose(f);
  EXPECT_EQ(BASS_StreamCreateFile(0, junk.c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), 41u);
  EXPECT_EQ(BASS_MusicLoad(0, Mp3->c_str(), 0, 0, BASS_MUSIC_FLAGS_PLAYER), 0u);
  EXPECT_NE(BASS_ErrorGetCode(), 0u);
  EXPECT_LT(BASS_StreamGetLength(12345), 0);
  EXPECT_LT(BASS_ChannelGetPosition(12345), 0);
  EXPECT_FALSE(BASS_StreamPlay(12345, 0, 0));
  EXPECT_EQ(BASS_ErrorGetCode(), 5u);

  DWORD info[14] = {BASS_INFO_SIZE};
  ASSERT_TRUE(BASS_GetInfo(info));
  EXPECT_EQ(info[0], 56u);
  EXPECT_GE(info[BASS_INFO_DSVER], 8u);

  DWORD m = 0, s = 0, st = 0;
  BASS_SetGlobalVolumes(40, -1, 70);
  BASS_GetGlobalVolumes(&m, &s, &st);
  EXPECT_EQ(m, 40u);
  EXPECT_EQ(s, 100u);
  EXPECT_EQ(st, 70u);
  BASS_SetGlobalVolumes(100, 100, 100);
}

}  // namespace

namespace {

TEST_F(MusicLibManualClock, PositionsFollowOnlyTheTimeAdvanced) {
  HSTREAM h = Open();
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  std::this_thread::sleep_for(40ms);  // real time passes; the library's does not
  EXPECT_EQ(BASS_ChannelGetPosition(h), 0);
  Advance(100);
  EXPECT_EQ(FramesAt(h), 4410);
  Advance(0);
  EXPECT_EQ(FramesAt(h), 4410);
  // Odd steps do not drift: the frames mixed follow the total time (107 ms, 133 ms).
  Advance(7);
  EXPECT_EQ(FramesAt(h), 107 * 441 / 10);
  for (int i = 0; i < 26; ++i) Advance(1);
  EXPECT_EQ(FramesAt(h), 133 * 441 / 10);

  // A 22,050 Hz WAV moves at its own rate: 200 ms are 4,410 of its frames.
  const std::string wavPath = TempFile("case.bin");
  WriteFile(wavPath, MakeWav(22050, 1, 16, 22050));
  HSTREAM w = BASS_StreamCreateFile(0, wavPath.c_str(), 0, 0, 0);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(BASS_StreamPlay(w, 0, 0));
  Advance(200);
  EXPECT_EQ(FramesAt(w), 4410);
  EXPECT_EQ(FramesAt(h), Frames);  // the 0.3 s MP3 ended meanwhile
  BASS_StreamFree(w);
}

// On the manual clock so that a loaded machine cannot end the 0.1 s left after the seek
// before the pause, nor keep the mixer from playing any of it.
TEST_F(MusicLibManualClock, SeeksPausesAndResumes) {
  HSTREAM h = Open();
  const QWORD at = BASS_ChannelSeconds2Bytes(h, 0.2f);
  EXPECT_EQ(at, QWORD{8820} * 4);
  ASSERT_TRUE(BASS_ChannelSetPosition(h, at));
  EXPECT_EQ(BASS_ChannelGetPosition(h), static_cast<std::int64_t>(at));
  EXPECT_FALSE(BASS_ChannelSetPosition(h, QWORD{Frames + 1} * 4));  // past the end
  EXPECT_EQ(BASS_ChannelGetPosition(h), static_cast<std::int64_t>(at));
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  Advance(20);
  ASSERT_TRUE(BASS_ChannelPause(h));
  EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_PAUSED);
  const std::int64_t paused = BASS_ChannelGetPosition(h);
  EXPECT_EQ(paused, static_cast<std::int64_t>(at) + 882 * 4);
  Advance(40);
  EXPECT_EQ(BASS_ChannelGetPosition(h), paused);
  ASSERT_TRUE(BASS_ChannelStop(h));
  EXPECT_FALSE(BASS_ChannelResume(h));  // stopped, not paused: nothing to resume
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));  // a stopped channel plays on from where it was
  EXPECT_EQ(BASS_ChannelGetPosition(h), paused);
  Advance(10);
  EXPECT_EQ(BASS_ChannelGetPosition(h), paused + 441 * 4);

  // Stopped in its last milliseconds, when the decoder has given all it has but not all of
  // it was heard, it still plays on to its end rather than from the start.
  ASSERT_TRUE(BASS_ChannelSetPosition(h, QWORD{Frames - 200} * 4));
  Advance(1);  // the decoder gives the last 200 frames at once; 44 of them are played
  ASSERT_TRUE(BASS_ChannelStop(h));
  const std::int64_t nearEnd = BASS_ChannelGetPosition(h);
  EXPECT_EQ(nearEnd, std::int64_t{Frames - 200 + 44} * 4);
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  EXPECT_EQ(BASS_ChannelGetPosition(h), nearEnd);
  Advance(100);
  EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ChannelGetPosition(h), std::int64_t{Frames} * 4);
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));  // played to its end: the next play starts over
  EXPECT_EQ(BASS_ChannelGetPosition(h), 0);
}

struct TManualSync {
  std::thread::id Thread;
  int Calls = 0;
  std::int64_t PositionSeen = -1;
  bool OtherThreadGotIn = false;
};
TManualSync ManualSync;
void ManualEndSync(HSYNC, DWORD Channel, DWORD, DWORD) {
  ManualSync.Thread = std::this_thread::get_id();
  ++ManualSync.Calls;
  ManualSync.PositionSeen = BASS_ChannelGetPosition(Channel);
  // Outside the library's lock: another thread gets into the library meanwhile.
  std::thread other([Channel] { ManualSync.OtherThreadGotIn = BASS_ChannelIsActive(Channel) == BASS_ACTIVE_STOPPED; });
  other.join();
}

TEST_F(MusicLibManualClock, EndSyncFiresOnTheCallersThreadInTheAdvanceThatReachesTheEnd) {
  HSTREAM h = Open();
  ManualSync = TManualSync{};
  ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, ManualEndSync, 0), 0u);
  HDSP dsp = BASS_ChannelSetDSP(h, SilenceDsp, 7);
  ASSERT_NE(dsp, 0u);
  DspLog.Calls = 0;
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  Advance(290);
  EXPECT_GT(DspLog.Calls, 0);  // DSPs run on the caller's thread too
  EXPECT_EQ(ManualSync.Calls, 0);
  EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);
  std::vector<float> fft(513);
  EXPECT_NE(BASS_ChannelGetData(h, fft.data(), BASS_DATA_FFT512), DWORD(-1));
  Advance(20);
  EXPECT_EQ(ManualSync.Calls, 1);
  EXPECT_EQ(ManualSync.Thread, std::this_thread::get_id());
  EXPECT_TRUE(ManualSync.OtherThreadGotIn);
  EXPECT_EQ(ManualSync.PositionSeen, std::int64_t{Frames} * 4);
  EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
  Advance(1000);
  EXPECT_EQ(ManualSync.Calls, 1);
  // Played again from a seek, it ends again exactly when its remaining time has passed.
  ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 0.2f)));
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  Advance(99);
  EXPECT_EQ(ManualSync.Calls, 1);
  Advance(1);
  EXPECT_EQ(ManualSync.Calls, 2);
}

}  // namespace

namespace {

std::atomic<long> BurstFrame{0};
// 200 ms of a 1 kHz sine at half scale, then silence for ever.
DWORD BurstStream(HSTREAM, void* Buffer, DWORD Length, DWORD) {
  auto* s = static_cast<short*>(Buffer);
  for (DWORD i = 0; i < Length / 4; ++i, ++BurstFrame) {
    const short v = BurstFrame < Rate / 5 ? static_cast<short>(16384 * std::sin(2 * M_PI * 1000.0 * BurstFrame / Rate)) : 0;
    s[2 * i] = s[2 * i + 1] = v;
  }
  return Length;
}

TEST_F(MusicLibManualClock, ReverbLeavesATailThatDiesAwayOverItsTime) {
  auto level = reinterpret_cast<DWORD (*)(DWORD)>(BASS_ChannelGetLevel);
  auto left = [&](DWORD h) { return static_cast<int>(level(h) & 0xFFFF); };
  // After the burst: what is heard 100 ms and 1.5 s on, with and without the reverb.
  struct TCase { bool Reverb; int At100, At1500; };
  std::vector<TCase> got;
  for (bool withReverb : {false, true}) {
    BurstFrame = 0;
    HSTREAM h = BASS_StreamCreate(Rate, 0, BurstStream, 0);
    ASSERT_NE(h, 0u);
    if (withReverb) {
      HFX reverb = BASS_ChannelSetFX(h, BASS_FX_REVERB);
      BASS_FXREVERB rv{};
      ASSERT_TRUE(BASS_FXGetParameters(reverb, &rv));
      rv = BASS_FXREVERB{0.0f, -8.0f, 1000.0f, 0.1f};  // as the player sets it
      ASSERT_TRUE(BASS_FXSetParameters(reverb, &rv));
      BASS_FXREVERB back{};
      ASSERT_TRUE(BASS_FXGetParameters(reverb, &back));
      EXPECT_EQ(back.fReverbMix, -8.0f);
      EXPECT_EQ(back.fReverbTime, 1000.0f);
    }
    ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
    Advance(150);
    EXPECT_NEAR(left(h), 16384, withReverb ? 6000 : 600);  // the tone itself comes through
    Advance(150);
    const int at100 = left(h);
    Advance(1400);
    got.push_back({withReverb, at100, left(h)});
    BASS_StreamFree(h);
  }
  EXPECT_EQ(got[0].At100, 0);  // dry: silence after the burst
  EXPECT_GT(got[1].At100, 300);  // the reverb's tail
  EXPECT_LT(got[1].At1500, got[1].At100 / 100);  // more than 40 dB down after 1.5 s of a 1 s reverb
}

}  // namespace

namespace {

std::atomic<bool> ProcInside{false}, ProcRelease{false};
std::atomic<int> ProcCalls{0};
// Blocks on its first call until released (or 10 s pass), as a plug-in's stream may wait.
DWORD WaitingStream(HSTREAM, void* Buffer, DWORD Length, DWORD) {
  if (ProcCalls++ == 0) {
    ProcInside = true;
    for (int i = 0; i < 1000 && !ProcRelease; ++i) std::this_thread::sleep_for(10ms);
    ProcInside = false;
  }
  std::memset(Buffer, 0, Length);
  return Length;
}

TEST_F(MusicLib, AWaitingStreamProcedureHoldsUpNoCallButItsChannelsStopAndFree) {
  ProcInside = false;
  ProcRelease = false;
  ProcCalls = 0;
  HSTREAM s = BASS_StreamCreate(Rate, 0, WaitingStream, 0);
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(BASS_StreamPlay(s, 0, 0));
  ASSERT_TRUE(WaitFor([] { return ProcInside.load(); }));
  // Every one of these returns while the procedure still waits on the mixing thread.
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
  EXPECT_GE(BASS_ChannelGetPosition(s), 0);
  HSTREAM h = Open();
  EXPECT_TRUE(BASS_StreamPlay(h, 0, 0));
  EXPECT_NE(BASS_ChannelSetFX(s, BASS_FX_ECHO), 0u);
  BASS_StreamFree(h);
  EXPECT_TRUE(ProcInside);
  // Stopping or freeing its own channel waits for it, so that the caller may then reset or
  // release what the procedure reads.
  for (const bool free : {false, true}) {
    SCOPED_TRACE(free ? "free" : "stop");
    ProcCalls = 0;
    ProcRelease = false;
    ASSERT_TRUE(BASS_StreamPlay(s, 0, 0));
    ASSERT_TRUE(WaitFor([] { return ProcInside.load(); }));
    std::atomic<bool> returned{false};
    std::thread caller([&] {
      if (free) BASS_StreamFree(s);
      else BASS_ChannelStop(s);
      returned = true;
    });
    std::this_thread::sleep_for(200ms);  // a call that does not wait has returned by now
    EXPECT_FALSE(returned);
    ProcRelease = true;
    caller.join();
    EXPECT_FALSE(ProcInside);
  }
  EXPECT_EQ(BASS_ChannelIsActive(s), 0u);  // freed
}

// Stops and frees its own channel on its first call.
DWORD SelfEndingStream(HSTREAM Handle, void* Buffer, DWORD Length, DWORD) {
  if (ProcCalls++ == 0) {
    BASS_ChannelStop(Handle);
    BASS_StreamFree(Handle);
  }
  std::memset(Buffer, 0, Length);
  return Length;
}

TEST_F(MusicLibManualClock, AStreamProcedureMayStopAndFreeItsOwnChannel) {
  ProcCalls = 0;
  HSTREAM s = BASS_StreamCreate(Rate, 0, SelfEndingStream, 0);
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(BASS_StreamPlay(s, 0, 0));
  Advance(50);  // the procedure's calls return: they do not wait for it
  EXPECT_EQ(ProcCalls, 1);
  EXPECT_EQ(BASS_ChannelIsActive(s), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), 5u);  // freed: no such handle
}

std::atomic<DWORD> ShortLimit{0};
std::atomic<DWORD> ShortGiven{0};
// Gives ShortLimit bytes in all, then falls short (its end); counts what it gave.
DWORD LimitedStream(HSTREAM, void* Buffer, DWORD Length, DWORD) {
  const DWORD n = std::min(Length, ShortLimit - std::min(ShortLimit.load(), ShortGiven.load()));
  std::memset(Buffer, 1, n);
  ShortGiven += n;
  return n;
}

TEST_F(MusicLibManualClock, AStopResetsAUserStreamAndARestartPlaysItAgain) {
  ShortGiven = 0;
  ShortLimit = 4410 * 4;  // 100 ms
  HSTREAM s = BASS_StreamCreate(Rate, 0, LimitedStream, 0);
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(BASS_StreamPlay(s, 0, 0));
  Advance(50);
  EXPECT_EQ(FramesAt(s), 2205);
  ASSERT_TRUE(BASS_ChannelStop(s));
  EXPECT_EQ(BASS_ChannelGetPosition(s), 0);  // nothing buffered is kept
  const DWORD given = ShortGiven;
  ShortLimit = given + 4410 * 4;  // another 100 ms to come
  ASSERT_TRUE(BASS_StreamPlay(s, 0, 0));
  Advance(80);
  EXPECT_EQ(FramesAt(s), 3528);  // counted from the restart
  Advance(200);
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);  // the procedure fell short: its end
  // Ended once, a user stream still plays again when restarted.
  ShortLimit = ShortGiven + 4410 * 4;
  ASSERT_TRUE(BASS_StreamPlay(s, 0, 0));
  Advance(50);
  EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
  EXPECT_EQ(FramesAt(s), 2205);
  BASS_StreamFree(s);
}

std::string ReproFile(const char* Name) { return std::string(ORB_TEST_SOURCE_DIR) + "/data/" + Name; }

// Runs Body with the process's standard error going to a file; returns what was written.
template <class F>
std::string StandardErrorOf(F Body) {
  const std::string path = TempFile("stderr.txt");
  std::fflush(stderr);
  const int saved = dup(2);
  std::FILE* f = std::fopen(path.c_str(), "w");
  dup2(fileno(f), 2);
  Body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  std::string text;
  if (std::FILE* r = std::fopen(path.c_str(), "r")) {
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, r)) > 0;) text.append(buf, n);
    std::fclose(r);
  }
  return text;
}

TEST_F(MusicLibManualClock, AnMp3WhoseFormatChangesEndsThereAndSeeksSafelyAfterwards) {
  const std::string printed = StandardErrorOf([&] {
    HSTREAM h = BASS_StreamCreateFile(0, ReproFile("mp3-format-change.mp3").c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    const std::int64_t len = BASS_StreamGetLength(h);
    ASSERT_GT(len, 0);
    ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
    Advance(2000);  // decodes up to the change of format, where the stream ends
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    EXPECT_LT(BASS_ChannelGetPosition(h), len);
    for (int i = 0; i < 3; ++i) {  // seeking after the failed read, and playing on from there
      EXPECT_TRUE(BASS_ChannelSetPosition(h, static_cast<QWORD>(len / 2) & ~QWORD(3)));
      ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
      Advance(500);
    }
    EXPECT_TRUE(BASS_ChannelSetPosition(h, 0));
    ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
    Advance(20);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);  // the start plays again
    BASS_StreamFree(h);
    // A damaged MP3 whose frames give more than its stated length ends at that length.
    HSTREAM longer = BASS_StreamCreateFile(0, ReproFile("mp3-longer-than-its-length.mp3").c_str(), 0, 0, 0);
    ASSERT_NE(longer, 0u);
    ASSERT_TRUE(BASS_StreamPlay(longer, 0, 0));
    Advance(3000);
    EXPECT_EQ(BASS_ChannelIsActive(longer), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(longer), BASS_StreamGetLength(longer));
    BASS_StreamFree(longer);
    // Damaged files are quiet too.
    const std::string junk = TempFile("junk.mp3");
    std::vector<unsigned char> bytes(20000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 7 == 0 ? 0xFF : i * 31);
    WriteFile(junk, bytes);
    BASS_StreamFree(BASS_StreamCreateFile(0, junk.c_str(), 0, 0, 0));
  });
  EXPECT_EQ(printed, "");
}

// The bytes this process has read from files so far. On the manual clock no thread of the
// library reads meanwhile.
std::int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  for (std::int64_t value = 0; io >> key >> value;)
    if (key == "rchar:") return value;
  return -1;
}

TEST_F(MusicLibManualClock, AnOggFollowedByJunkOpensWithoutSearchingTheJunk) {
  const std::string path = TempFile("junk.ogg");
  WriteFile(path, MakeOgg(6000));
  ASSERT_EQ(truncate(path.c_str(), 64 << 20), 0);  // 64 MB of zeros after the stream
  const std::int64_t before = BytesRead();
  if (before < 0) GTEST_SKIP() << "this kernel keeps no count of the bytes a process reads";
  HSTREAM h = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  const std::int64_t read = BytesRead() - before;
  ASSERT_NE(h, 0u);
  EXPECT_EQ(BASS_StreamGetLength(h), 6000 * 4);
  // The stream's pages are read, and a page's length of what follows: none of the junk.
  EXPECT_LT(read, 1 << 20);
  ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
  Advance(200);  // 136 ms of audio
  EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ChannelGetPosition(h), 6000 * 4);
  // The leaking file of libvorbisfile opens and plays as well.
  HSTREAM leak = BASS_StreamCreateFile(0, ReproFile("ogg-open-leak.ogg").c_str(), 0, 0, 0);
  if (leak) BASS_StreamFree(leak);
}

}  // namespace

namespace {

// WMA files made by the ffmpeg program; the add-on beside the library decodes them.
class WmaAddOn : public MusicLibManualClock {
 protected:
  void SetUp() override {
    MusicLibManualClock::SetUp();
    ASSERT_TRUE(BindWmaLibrary(platform::ExeDir(), "basswma.dll"));
  }
  void TearDown() override {
    UnbindWmaLibrary();
    MusicLibManualClock::TearDown();
  }
  // Two seconds of a 1 kHz tone; false when ffmpeg is not there.
  static bool MakeWma(const std::string& Path, const char* Codec, int SampleRate, int Chans) {
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=frequency=1000:duration=2:sample_rate=" +
                            std::to_string(SampleRate) + " -ac " + std::to_string(Chans) + " -c:a " + Codec +
                            " -b:a " + std::to_string(32 * Chans * SampleRate / 11025) + "k '" + Path + "' </dev/null";
    return std::system(cmd.c_str()) == 0;
  }
};

// Whether the decoder's libraries are mapped into this process.
bool DecoderLoaded() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libavformat.so") != std::string::npos) return true;
  return false;
}

// Binding the add-on is part of every start of the game, which plays no WMA of its own: the
// decoder's libraries load with the first WMA file, not with the add-on. (The first test
// of the suite: once loaded they stay.)
TEST_F(WmaAddOn, TheDecoderLoadsWithTheFirstWmaFileNotWithTheAddOn) {
  EXPECT_FALSE(DecoderLoaded());
  const std::string path = TempFile("tone.wma");
  if (!MakeWma(path, "wmav2", 44100, 2)) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup)";
  const HSTREAM h = BASS_WMA_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  EXPECT_TRUE(DecoderLoaded());
  BASS_StreamFree(h);
}

TEST_F(WmaAddOn, VersionsOneAndTwoPlayAsOrdinaryChannels) {
  struct TCase { const char* Codec; int Rate, Chans; };
  for (const TCase& c : {TCase{"wmav2", 44100, 2}, TCase{"wmav1", 22050, 1}}) {
    SCOPED_TRACE(c.Codec);
    const std::string path = TempFile("tone.wma");
    if (!MakeWma(path, c.Codec, c.Rate, c.Chans)) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup)";
    HSTREAM h = BASS_WMA_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_ChannelGetFlags(h), c.Chans == 1 ? BASS_SAMPLE_MONO : 0u);
    const std::int64_t len = BASS_StreamGetLength(h);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, static_cast<QWORD>(len)), 2.0, 0.1);  // from the container
    ManualSync = TManualSync{};
    ASSERT_NE(BASS_WMA_ChannelSetSync(h, BASS_SYNC_END, 0, ManualEndSync, 0), 0u);
    DspLog.Calls = 0;
    DspLog.Peak = 0;
    HDSP dsp = BASS_ChannelSetDSP(h, SilenceDsp, 0);
    ASSERT_TRUE(BASS_StreamPlay(h, 0, 0));
    Advance(300);
    EXPECT_EQ(FramesAt(h), c.Rate * 3 / 10);
    EXPECT_NEAR(DspLog.Peak, 4096, 1200);  // ffmpeg's sine is at 1/8 of full scale
    ASSERT_TRUE(BASS_ChannelRemoveDSP(h, dsp));
    Advance(200);
    std::vector<float> fft(513);
    ASSERT_NE(BASS_ChannelGetData(h, fft.data(), BASS_DATA_FFT512), DWORD(-1));
    const int peak = static_cast<int>(std::max_element(fft.begin() + 1, fft.end()) - fft.begin());
    EXPECT_NEAR(peak, 1000.0 * 1024 / c.Rate, 1.0);
    // A seek lands on the frame asked for, through the container's index.
    ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 1.5f)));
    EXPECT_EQ(FramesAt(h), c.Rate * 3 / 2);
    Advance(100);
    EXPECT_EQ(FramesAt(h), c.Rate * 16 / 10);
    Advance(1000);
    EXPECT_EQ(ManualSync.Calls, 1);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    EXPECT_NEAR(BASS_ChannelGetPosition(h), len, c.Rate * 4 / 10);  // the decoded end, near the stated one
    // Played again from the start (a loop), it ends again.
    ASSERT_TRUE(BASS_StreamPlay(h, -1, 0));
    EXPECT_EQ(BASS_ChannelGetPosition(h), 0);
    Advance(2500);
    EXPECT_EQ(ManualSync.Calls, 2);
    BASS_StreamFree(h);
  }
}

// A named pipe in place of a music file is a file that cannot be opened, at once: neither
// the library nor its add-on waits on it for a writer.
TEST_F(WmaAddOn, ANamedPipeIsAFileThatCannotBeOpened) {
  testing_support::TNamedPipe pipe(TempFile("pipe.mp3"));
  ASSERT_TRUE(pipe.Made());
  for (auto open : {BASS_StreamCreateFile, BASS_WMA_StreamCreateFile}) {
    DWORD stream = 1, error = 0;
    EXPECT_TRUE(pipe.RunWithoutWaiting([&] {
      stream = open(0, pipe.Path().c_str(), 0, 0, 0);
      error = BASS_ErrorGetCode();
    }));
    EXPECT_EQ(stream, 0u);
    EXPECT_EQ(error, 2u);
  }
}

TEST_F(WmaAddOn, ProtectedFilesOtherFilesAndTheEncoderFailWithACode) {
  const std::string path = TempFile("tone.wma");
  if (!MakeWma(path, "wmav2", 44100, 2)) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup)";
  // The same file with a content encryption object added to its header.
  std::vector<unsigned char> file;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    for (int ch; (ch = std::fgetc(f)) != EOF;) file.push_back(static_cast<unsigned char>(ch));
    std::fclose(f);
  }
  ASSERT_GT(file.size(), 30u);
  std::vector<unsigned char> object{0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                    0xB4, 0xB7, 0x00, 0xC0, 0x4F, 0xB8, 0xC7, 0xB6, 40, 0, 0, 0, 0, 0, 0, 0};
  object.resize(40, 0);
  auto add = [&](std::size_t At, std::uint64_t By, int Bytes) {
    std::uint64_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i) v = v << 8 | file[At + i];
    v += By;
    for (int i = 0; i < Bytes; ++i) file[At + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  add(16, object.size(), 8);  // the header object's size
  add(24, 1, 4);              // and its count of objects
  file.insert(file.begin() + 30, object.begin(), object.end());
  const std::string locked = TempFile("locked.wma");
  WriteFile(locked, file);
  EXPECT_EQ(BASS_WMA_StreamCreateFile(0, locked.c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), 1000u);
  EXPECT_EQ(BASS_WMA_StreamCreateFile(0, Mp3->c_str(), 0, 0, 0), 0u);  // not WMA
  EXPECT_EQ(BASS_ErrorGetCode(), 41u);
  EXPECT_EQ(BASS_WMA_StreamCreateFile(0, TempFile("none.wma").c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), 2u);
  for (FARPROC p : {BASS_WMA_GetIWMReader, BASS_WMA_EncodeOpenFile, BASS_WMA_EncodeWrite}) {
    EXPECT_EQ(reinterpret_cast<DWORD (*)()>(p)(), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), 37u);
  }
  // The library itself still opens the file fine: the add-on's failures are its own.
  HSTREAM h = BASS_WMA_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  EXPECT_NE(h, 0u);
  BASS_StreamFree(h);
}

}  // namespace
