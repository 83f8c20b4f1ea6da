// The music player against the real music library (bass.dll beside the test program) with
// its null output: MP3s are encoded in-process with libmp3lame. Error paths that the
// library cannot be made to take swap one bound entry point for a stand-in; the binder
// keeps an already bound library, so the player runs on the swapped table.
#include "music/MusicPlayer.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "MusicFixtures.h"
#include "music/PluginCtrl.h"
#include "plugin/TestTone.h"
#include "music/RT_BASSWMA.h"
#include "music/RT_bass.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/Clock.h"
#include "platform/core/Library.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/toolkit/Forms.h"

using namespace music;
using namespace musictest;

namespace {

constexpr int Rate = 44100;

// Ms milliseconds of a 440 Hz stereo tone at 128 kbit/s.
Bytes EncodeMp3(int Ms) {
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, Rate);
  lame_set_out_samplerate(gf, Rate);
  lame_set_num_channels(gf, 2);
  lame_set_brate(gf, 128);
  lame_set_quality(gf, 7);
  lame_set_write_id3tag_automatic(gf, 0);
  EXPECT_GE(lame_init_params(gf), 0);
  const int frames = Rate * Ms / 1000;
  std::vector<short> pcm(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i)
    pcm[2 * static_cast<std::size_t>(i)] = pcm[2 * static_cast<std::size_t>(i) + 1] =
        static_cast<short>(8000 * std::sin(2 * M_PI * 440 * i / Rate));
  Bytes out;
  std::vector<unsigned char> buf(1 << 20);
  int w = lame_encode_buffer_interleaved(gf, pcm.data(), frames, buf.data(), static_cast<int>(buf.size()));
  out.vec().insert(out.vec().end(), buf.begin(), buf.begin() + std::max(w, 0));
  w = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
  out.vec().insert(out.vec().end(), buf.begin(), buf.begin() + std::max(w, 0));
  lame_close(gf);
  return out;
}

const Bytes& Mp3Of(int Ms) {
  static std::map<int, Bytes> cache;
  auto it = cache.find(Ms);
  if (it == cache.end()) it = cache.emplace(Ms, EncodeMp3(Ms)).first;
  return it->second;
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORB_MUSICLIB_NULL_OUTPUT", "1", 1);
    platform::InstallClock(nullptr);  // the library runs in real time; so do the window timers
    platform::headless::Reset();
    platform::ResetApplication();
  }
  void TearDown() override {
    Player.reset();
    UnbindSoundLibrary();  // also forgets any swapped entry point
    UnbindWmaLibrary();
    platform::ResetApplication();
    platform::headless::Reset();
  }
  void Create() { Player = std::make_unique<TMusicPlayer>(nullptr); }
  // A player over the library on its manual clock: its time passes only through Advance.
  void CreateOnManualClock() {
    setenv("ORB_MUSICLIB_MANUAL_CLOCK", "1", 1);
    Create();
    unsetenv("ORB_MUSICLIB_MANUAL_CLOCK");
    ASSERT_TRUE(Player->PlayerReady());
    Advance = reinterpret_cast<void (*)(unsigned)>(platform::GetProcAddress(BASS_Handle, "ORB_MusicLibAdvance"));
    ASSERT_NE(Advance, nullptr);
  }
  // Lets the player's window turn whatever the library left for it into messages, and
  // handles them.
  void Settle() {
    for (int i = 0; i < 40; ++i) {
      platform::Application->ProcessMessages();
      platform::Sleep(2);
    }
  }
  // Pumps the window system until Done, or until a bound far beyond what a loaded machine
  // needs has passed.
  template <class F>
  bool PumpUntil(F Done, int Ms = 30000) {
    for (int waited = 0; waited < Ms; waited += 5) {
      platform::Application->ProcessMessages();
      if (Done()) return true;
      platform::Sleep(5);
    }
    return Done();
  }
  static const std::vector<platform::headless::TMessageBoxRecord>& Boxes() { return platform::headless::MessageBoxes(); }
  static std::string WithCode(const std::string& Text) {
    return Text + "\r\n(error code: " + platform::IntToStr(static_cast<int>(BASS_ErrorGetCode())) + ")";
  }

  std::unique_ptr<TMusicPlayer> Player;
  void (*Advance)(unsigned) = nullptr;
};

TEST_F(MusicPlayerTest, BecomesReadyWithTheLibraryVersion) {
  Create();
  ASSERT_TRUE(Player->PlayerReady());
  const DWORD v = BASS_GetVersion();
  EXPECT_EQ(Player->BASSDLLVer(), std::to_string(v & 0xFFFF) + "." + std::to_string(v >> 16));
  EXPECT_EQ(Player->Version(), "1.2");
  EXPECT_TRUE(Player->DX8EffectReady());
  EXPECT_TRUE(Player->WmaReady());  // the add-on beside the library
  EXPECT_EQ(Player->Mode(), plmNone);
  EXPECT_EQ(Player->ChannelKind(), ckNone);
  EXPECT_EQ(Player->GetLength(), 0u);
  EXPECT_EQ(Player->GetPosition(), 0u);
  Player->Play();  // no channel: ignored
  EXPECT_EQ(Player->Mode(), plmNone);
}

TEST_F(MusicPlayerTest, VersionTest) {
  struct Case { DWORD Major, Minor; bool Accepted; };
  for (const Case& c : {Case{2, 0, true}, Case{1, 7, false}, Case{1, 10, true}, Case{1, 8, true}, Case{0, 9, false}}) {
    EXPECT_EQ(BassVersionAccepted(c.Major | (c.Minor << 16)), c.Accepted) << c.Major << "." << c.Minor;
  }
}

TEST_F(MusicPlayerTest, OpensPlaysAndTellsTheEndThroughTheMessageWindow) {
  TempFile f(Mp3Of(300), "short.mp3");
  CreateOnManualClock();
  int ends = 0;
  Player->OnPlayEnd = [&](platform::TObject* Sender) {
    EXPECT_EQ(Sender, Player.get());
    ++ends;
  };
  ASSERT_TRUE(Player->Open(f.Path()));
  EXPECT_EQ(Player->Mode(), plmOpened);
  EXPECT_EQ(Player->ChannelKind(), ckStream);
  EXPECT_EQ(Player->StreamInfo().FileName, f.Path());
  EXPECT_EQ(Player->StreamInfo().SampleRate, 44100u);
  EXPECT_EQ(Player->StreamInfo().Channels, 2);
  EXPECT_EQ(Player->StreamInfo().BitRate, 128u);
  EXPECT_NEAR(Player->StreamInfo().Duration, 300, 80);
  EXPECT_NEAR(Player->GetLength(), 300, 80);
  EXPECT_EQ(Player->GetPosition(), 0u);

  Player->Play();
  EXPECT_EQ(Player->Mode(), plmPlaying);
  EXPECT_EQ(BASS_ChannelIsActive(Player->Channel()), BASS_ACTIVE_PLAYING);
  Advance(Player->GetLength() + 100);
  ASSERT_TRUE(PumpUntil([&] { return ends > 0; }));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(Player->Mode(), plmStopped);
  EXPECT_EQ(Player->GetPosition(), Player->GetLength());
  EXPECT_TRUE(Boxes().empty());

  // The next Play seeks to 0 first and plays through again; the first sync stays attached.
  Player->Play();
  EXPECT_EQ(Player->Mode(), plmPlaying);
  EXPECT_EQ(Player->GetPosition(), 0u);
  Advance(100);
  EXPECT_NEAR(Player->GetPosition(), 100, 1);
  Advance(Player->GetLength());
  ASSERT_TRUE(PumpUntil([&] { return ends > 1; }));
  EXPECT_EQ(ends, 2);
}

TEST_F(MusicPlayerTest, StopAndSeekInMilliseconds) {
  TempFile f(Mp3Of(2000), "long.MP3");
  CreateOnManualClock();
  ASSERT_TRUE(Player->Open(f.Path()));
  const std::uint32_t duration = Player->StreamInfo().Duration;
  Player->SetPosition(1000);
  EXPECT_NEAR(Player->GetPosition(), 1000, 2);
  Player->SetPosition(duration + 1);  // beyond the file: ignored
  EXPECT_NEAR(Player->GetPosition(), 1000, 2);
  Player->Play();
  EXPECT_EQ(Player->Mode(), plmPlaying);
  Advance(200);
  EXPECT_NEAR(Player->GetPosition(), 1200, 2);
  Player->Stop();
  EXPECT_EQ(Player->Mode(), plmStopped);
  EXPECT_NE(BASS_ChannelIsActive(Player->Channel()), BASS_ACTIVE_PLAYING);
  Player->Stop();  // only while playing
  EXPECT_EQ(Player->Mode(), plmStopped);
  Player->Play();  // restarts from 0
  EXPECT_EQ(Player->Mode(), plmPlaying);
  EXPECT_EQ(Player->GetPosition(), 0u);
  Player->SetPosition(1500);
  EXPECT_NEAR(Player->GetPosition(), 1500, 2);
  Advance(100);
  EXPECT_NEAR(Player->GetPosition(), 1600, 2);
}

TEST_F(MusicPlayerTest, VolumesAreClampedForTheStreamKind) {
  Create();
  struct Case { int Given, Stored, Library; };
  DWORD music = 0, sample = 0, stream = 0;
  for (const Case& c : {Case{150, 100, 100}, Case{40, 40, 40}, Case{-5, 0, 0}, Case{-1, -1, 0}, Case{100, 100, 100}}) {
    Player->SetVolume(c.Given);
    EXPECT_EQ(Player->StreamVolume(), c.Stored) << c.Given;
    BASS_GetGlobalVolumes(&music, &sample, &stream);
    EXPECT_EQ(stream, static_cast<DWORD>(c.Library)) << c.Given;  // -1 leaves the last value
  }
}

TEST_F(MusicPlayerTest, MissingLibraryLeavesThePlayerNotReady) {
  // A library file without the names counts as missing; no exception, no message.
  const std::string key = platform::AnsiLowerCase(BassLibraryPath(platform::ExeDir(), "bass.dll"));
  platform::RegisterBuiltinLibrary(key, {});
  Create();
  platform::UnregisterBuiltinLibrary(key);
  EXPECT_FALSE(Player->PlayerReady());
  EXPECT_EQ(Player->BASSDLLVer(), "");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Player->Open("/nowhere/x.mp3"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "Player is not ready !");
  EXPECT_EQ(Boxes()[0].Caption, "Confirm");
  Player->SetVolume(50);
  Player->Play();
  Player->SetSoundEffects(15);
  EXPECT_EQ(Player->GetLength(), 0u);
  EXPECT_NO_THROW(Player.reset());
}

DWORD Version17() { return 1 | (7u << 16); }
BOOL InitFails(int, DWORD, DWORD, platform::HWND) { return platform::FALSE; }
HSTREAM CreateFails(BOOL, const void*, DWORD, DWORD, DWORD) { return 0; }
DWORD EightBit(DWORD) { return BASS_SAMPLE_8BITS; }
platform::BOOL EffectsLevel7(DWORD* Info) {
  std::fill(Info, Info + BASS_INFO_SIZE / 4, 0u);
  Info[BASS_INFO_DSVER] = 7;
  return 1;
}

TEST_F(MusicPlayerTest, OldEffectsLevelWarnsAndKeepsOnlyTheFlanger) {
  TempFile f(Mp3Of(2000), "warn.mp3");
  ASSERT_TRUE(BindSoundLibrary(platform::ExeDir(), "bass.dll"));
  BASS_GetInfo = &EffectsLevel7;
  CreateOnManualClock();  // a 2 s file stays playing however slowly the machine runs
  EXPECT_TRUE(Player->PlayerReady());
  EXPECT_FALSE(Player->DX8EffectReady());
  EXPECT_NE(Player->BASSDLLVer(), "");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "DirectX Ver 8 are not installed.\r\nSound effects except flanger are disabled.");
  EXPECT_EQ(Boxes()[0].Caption, "Warning");
  EXPECT_EQ(Boxes()[0].Flags & platform::MB_ICONWARNING, platform::MB_ICONWARNING);
  ASSERT_TRUE(Player->Open(f.Path()));
  Player->SetSoundEffects(15);
  Player->Play();
  Advance(50);
  EXPECT_EQ(BASS_ChannelIsActive(Player->Channel()), BASS_ACTIVE_PLAYING);
}

TEST_F(MusicPlayerTest, ConstructionErrorsShowTheMessageAndTheLibraryCode) {
  struct Case { const char* Text; void (*Swap)(); };
  const Case cases[] = {
      {"BASS version is not 1.8 or higher", [] { BASS_GetVersion = &Version17; }},
      {"Can't initialize device", [] { BASS_Init = &InitFails; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    platform::headless::ClearMessageBoxes();
    ASSERT_TRUE(BindSoundLibrary(platform::ExeDir(), "bass.dll"));
    c.Swap();
    Create();
    EXPECT_FALSE(Player->PlayerReady());
    EXPECT_EQ(Player->BASSDLLVer(), "");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, WithCode(c.Text));
    EXPECT_EQ(Boxes()[0].Caption, "Error");
    EXPECT_EQ(Boxes()[0].Flags & platform::MB_ICONERROR, platform::MB_ICONERROR);
    Player.reset();
    UnbindSoundLibrary();
  }
}

TEST_F(MusicPlayerTest, OpenErrorsKeepOrDropTheChannelAsTheyShould) {
  TempFile good(Mp3Of(2000), "good.mp3");
  TempFile junk(Bytes{}.Str("not an mpeg file at all, only text"), "junk.mp3");
  TempFile other(Mp3Of(300), "tune.xyz");
  CreateOnManualClock();  // a 2 s file stays playing however slowly the machine runs
  ASSERT_TRUE(Player->Open(good.Path()));
  Player->Play();
  const DWORD channel = Player->Channel();

  // No frame, or an extension of another kind: the playing channel is kept.
  for (const std::string& name : {junk.Path(), other.Path(), std::string("/nowhere/missing.mp3")}) {
    platform::headless::ClearMessageBoxes();
    EXPECT_FALSE(Player->Open(name));
    ASSERT_EQ(Boxes().size(), 1u) << name;
    EXPECT_EQ(Boxes()[0].Text, WithCode("Invalid stream file(" + name + ") !"));
    EXPECT_EQ(Boxes()[0].Caption, "Error");
    EXPECT_EQ(Player->Channel(), channel);
    EXPECT_EQ(Player->Mode(), plmPlaying);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
  }

  // Readable but no route opens it (the library's modules fail too): no channel left.
  platform::headless::ClearMessageBoxes();
  auto* realCreate = BASS_StreamCreateFile;
  BASS_StreamCreateFile = &CreateFails;
  EXPECT_FALSE(Player->Open(good.Path()));
  BASS_StreamCreateFile = realCreate;
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, WithCode("Can't play the file"));
  EXPECT_EQ(Player->ChannelKind(), ckNone);
  EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);  // the old channel was released
  Player->Play();
  EXPECT_EQ(Player->GetPosition(), 0u);

  // An 8-bit channel is refused and released.
  platform::headless::ClearMessageBoxes();
  auto* realFlags = BASS_ChannelGetFlags;
  BASS_ChannelGetFlags = &EightBit;
  EXPECT_FALSE(Player->Open(good.Path()));
  BASS_ChannelGetFlags = realFlags;
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, WithCode("Sound card does not support 16-bit sources."));
  EXPECT_EQ(Player->ChannelKind(), ckNone);
  EXPECT_EQ(Player->Channel(), 0u);

  // The player is still usable.
  platform::headless::ClearMessageBoxes();
  EXPECT_TRUE(Player->Open(good.Path()));
  EXPECT_TRUE(Boxes().empty());
}

// The library on its manual clock: the tone is in the spectrum before the first tick, however
// slowly the machine runs. Only the window timer runs in real time.
TEST_F(MusicPlayerTest, SpectrumRunsOnlyWithAListener) {
  TempFile f(Mp3Of(2000), "tone.mp3");
  CreateOnManualClock();
  ASSERT_TRUE(Player->Open(f.Path()));
  Player->Play();
  EXPECT_FALSE(Player->FFTTimerEnabled());
  Player->Stop();

  int updates = 0;
  TBandOut last{};
  Player->OnNewFFTData = [&](platform::TObject*, const TBandOut& Bands) {
    ++updates;
    last = Bands;
  };
  Player->Play();
  EXPECT_TRUE(Player->FFTTimerEnabled());
  Advance(100);
  ASSERT_TRUE(PumpUntil([&] { return updates >= 3; }));
  // A 440 Hz tone lands in the low bands (about 86 Hz per spectrum index).
  EXPECT_GT(*std::max_element(last.begin(), last.begin() + 8), 0);
  EXPECT_TRUE(Player->FFTTimerEnabled());
  Player->Stop();
  Player->FFTTimerTick();  // not playing: the timer goes off
  EXPECT_FALSE(Player->FFTTimerEnabled());
}

DWORD AlwaysPlaying(DWORD) { return BASS_ACTIVE_PLAYING; }
DWORD LoudSpectrum(DWORD, void* Buffer, DWORD) {
  auto* f = static_cast<float*>(Buffer);
  std::fill(f, f + 513, 0.0f);
  f[1] = 1000.0f;  // band 0: target 80000, beyond 16 bits
  f[180] = 0.5f;   // band 24: round(4.6 * 0.5 * 80) = 184
  return 513 * 4;
}
DWORD SpectrumFails(DWORD, void*, DWORD) { return static_cast<DWORD>(-1); }

TEST_F(MusicPlayerTest, SpectrumTickFoldsBandsAndSaturates) {
  ASSERT_TRUE(BindSoundLibrary(platform::ExeDir(), "bass.dll"));
  Create();
  BASS_ChannelIsActive = &AlwaysPlaying;
  BASS_ChannelGetData = &LoudSpectrum;
  Player->FFTTimerTick();
  EXPECT_EQ(Player->BandOut()[0], 65535);  // saturated, not wrapped to 14464
  EXPECT_EQ(Player->BandOut()[24], 184);
  EXPECT_EQ(Player->BandOut()[1], 0);
  EXPECT_TRUE(Player->FFTTimerEnabled());  // on again after the computation
  BASS_ChannelGetData = &SpectrumFails;
  Player->FFTTimerTick();
  for (std::uint16_t level : Player->BandOut()) EXPECT_EQ(level, 0);
}

TEST_F(MusicPlayerTest, BandLevelsRiseAtOnceAndFallByTwo) {
  struct Case { std::uint16_t Level, Target, Next; };
  for (const Case& c : {Case{0, 50, 50}, Case{10, 50, 50}, Case{50, 10, 48}, Case{50, 50, 48}, Case{1, 0, 0},
                        Case{2, 0, 0}, Case{3, 0, 1}, Case{0, 0, 0}}) {
    EXPECT_EQ(NextBandLevel(c.Level, c.Target), c.Next) << c.Level << " " << c.Target;
  }
}

TEST_F(MusicPlayerTest, FlangerPassesTheFirstHalfDelayAndClampsTheMix) {
  ResetFlanger();
  std::vector<std::int16_t> buf(2 * 400);
  for (std::size_t i = 0; i < 400; ++i) {
    buf[2 * i] = 30000;
    buf[2 * i + 1] = -30000;
  }
  FlangerDSP(0, 0, buf.data(), static_cast<DWORD>(buf.size() * 2), 0);
  for (std::size_t i = 0; i < 174; ++i) {  // the entries read are still silence
    ASSERT_EQ(buf[2 * i], 30000) << i;
    ASSERT_EQ(buf[2 * i + 1], -30000) << i;
  }
  for (std::size_t i = 174; i < 400; ++i) {  // dry + delayed saturates instead of wrapping
    ASSERT_EQ(buf[2 * i], 32767) << i;
    ASSERT_EQ(buf[2 * i + 1], -32768) << i;
  }
}

TEST_F(MusicPlayerTest, EffectsAttachAndDetachWithoutStoppingPlayback) {
  TempFile f(Mp3Of(2000), "fx.mp3");
  CreateOnManualClock();  // a 2 s file stays playing however slowly the machine runs
  Player->SetSoundEffects(Flanger | Echo);  // no channel yet: kept for the next Open
  EXPECT_EQ(Player->SoundEffects(), Flanger | Echo);
  ASSERT_TRUE(Player->Open(f.Path()));
  Player->Play();
  for (std::uint8_t flags : {15, 0, 15, 2}) {
    Player->SetSoundEffects(flags);
    EXPECT_EQ(Player->SoundEffects(), flags);
    Advance(50);  // mixed through the chain as it now stands
  }
  EXPECT_EQ(BASS_ChannelIsActive(Player->Channel()), BASS_ACTIVE_PLAYING);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MusicPlayerTest, MessageWindowAnswersItsMessages) {
  Create();
  const platform::HWND w = Player->MessageWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(platform::SendMessageA(w, 0x0011 /*WM_QUERYENDSESSION*/, 0, 0), 1);
  platform::SendMessageA(w, WM_PLUGINFIRST, 0, 1);
  EXPECT_TRUE(Player->PluginFirst());
  platform::SendMessageA(w, WM_PLUGINFIRST, 0, 0);
  EXPECT_FALSE(Player->PluginFirst());
  // A throwing owner handler does not escape the window procedure.
  Player->OnPlayEnd = [](platform::TObject*) { throw platform::Exception("boom"); };
  EXPECT_NO_THROW(platform::SendMessageA(w, WM_PLAYEND, 0, 0));
  EXPECT_EQ(Player->Mode(), plmStopped);
}

}  // namespace

namespace {

TEST_F(MusicPlayerTest, CloseVisualLinkNotifiesTheVisualisationWindowOnly) {
  Create();
  ASSERT_NE(Player->VisualLink(), nullptr);
  const platform::UINT sending = platform::RegisterWindowMessageA("WM_SendingData");
  std::vector<platform::WPARAM> got;
  Player->CloseVisualLink();  // no such window: nothing posted, no box
  platform::HWND vis = platform::CreateWindowExA(0, "VisOut", 0, 0, 0, 10, 10, nullptr,
                                                 [&](platform::HWND, platform::UINT M, platform::WPARAM W, platform::LPARAM) {
                                                   if (M == sending) got.push_back(W);
                                                   return platform::LRESULT{0};
                                                 });
  platform::Application->ProcessMessages();
  EXPECT_TRUE(got.empty());
  Player->CloseVisualLink();
  platform::Application->ProcessMessages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], 20u);
  EXPECT_TRUE(Boxes().empty());
  platform::DestroyWindow(vis);
}

}  // namespace

namespace {

Bytes Wav(std::uint16_t Channels, std::uint32_t SampleRate, int Ms) {
  const std::uint32_t data = SampleRate * Channels * 2u * static_cast<std::uint32_t>(Ms) / 1000u;
  Bytes b;
  b.vec().reserve(44 + data);  // the header and the samples in one block
  b.Str("RIFF").U32(36 + data).Str("WAVEfmt ").U32(16).U16(1).U16(Channels).U32(SampleRate);
  b.U32(SampleRate * Channels * 2u).U16(static_cast<std::uint16_t>(Channels * 2)).U16(16).Str("data").U32(data);
  b.vec().resize(b.size() + data, 0);
  return b;
}

TEST_F(MusicPlayerTest, FilePropertiesComeFromTheReaderOfTheExtension) {
  Bytes tagged = Mp3Of(300);
  Bytes tag = ID3v1Tag({"Song", "Band", "Disc", "1999", "Note", 7, 17});
  tagged.vec().insert(tagged.vec().end(), tag.vec().begin(), tag.vec().end());
  TempFile mp3(tagged, "tagged.Mp3");
  TempFile wav(Wav(1, 22050, 400), "mono.wav");
  Create();

  ASSERT_TRUE(Player->Open(mp3.Path()));
  const TStreamInfo& i = Player->StreamInfo();
  EXPECT_EQ(i.Title, "Song");
  EXPECT_EQ(i.Artist, "Band");
  EXPECT_EQ(i.Album, "Disc");
  EXPECT_EQ(i.Year, "1999");
  EXPECT_EQ(i.Comment, "Note");
  EXPECT_EQ(i.Track, 7);
  EXPECT_EQ(i.GenreID, 17);
  EXPECT_EQ(i.Genre, "Rock");
  EXPECT_EQ(i.FileSize, tagged.size());

  ASSERT_TRUE(Player->Open(wav.Path()));
  EXPECT_EQ(Player->ChannelKind(), ckStream);
  EXPECT_EQ(Player->StreamInfo().Channels, 1);
  EXPECT_EQ(Player->StreamInfo().SampleRate, 22050u);
  EXPECT_EQ(Player->StreamInfo().Duration, 400u);
  EXPECT_EQ(Player->StreamInfo().Title, "");  // cleared from the last file
  EXPECT_NEAR(Player->GetLength(), 400, 2);
  Player->SetPosition(200);
  EXPECT_NEAR(Player->GetPosition(), 200, 2);
}

}  // namespace

namespace {

TEST_F(MusicPlayerTest, TheGamesOwnFileNamesReachTheLibraryAsNativePaths) {
  TempFile f(Mp3Of(300), "menu.mp3");
  const std::string dir = f.Dir() + "/Music";
  std::filesystem::create_directory(dir);
  std::filesystem::rename(f.Path(), dir + "/menu.mp3");
  const std::string old = platform::GetCurrentDir();
  ASSERT_TRUE(platform::SetCurrentDir(f.Dir()));
  Create();
  const bool opened = Player->Open("music\\Menu.MP3");
  platform::SetCurrentDir(old);
  ASSERT_TRUE(opened) << (Boxes().empty() ? "" : Boxes()[0].Text);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Player->StreamInfo().FileName, "music\\Menu.MP3");  // as the caller named it
  Player->Play();
  EXPECT_EQ(Player->Mode(), plmPlaying);
}

TEST_F(MusicPlayerTest, ALateEndNoticeOfAClosedTrackLeavesTheNextOneAlone) {
  TempFile a(Mp3Of(300), "a.mp3");
  TempFile b(Mp3Of(2000), "b.mp3");
  CreateOnManualClock();
  int ends = 0;
  Player->OnPlayEnd = [&](platform::TObject*) { ++ends; };
  ASSERT_TRUE(Player->Open(a.Path()));
  Player->Play();
  Advance(400);  // A ends while the interface thread is busy elsewhere
  ASSERT_TRUE(Player->Open(b.Path()));
  Player->Play();
  Advance(500);
  Settle();  // A's notice arrives now
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(Player->Mode(), plmPlaying);
  EXPECT_EQ(BASS_ChannelIsActive(Player->Channel()), BASS_ACTIVE_PLAYING);
  Player->Play();  // still playing: nothing restarts
  EXPECT_NEAR(Player->GetPosition(), 500, 1);
  // B's own end is told.
  Advance(1600);
  Settle();
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(Player->Mode(), plmStopped);
}

}  // namespace

namespace {

// The interface thread's clock for the plug-in tests: its time passes only by that thread's
// sleeps (the player's waits, the test's pumps), each of which also sleeps for real so that
// the plug-in's decode thread writes meanwhile. A stall of the machine adds no time to it.
class TSleepsClock : public platform::IClock {
 public:
  std::uint32_t Now() override { return FNow; }
  void Sleep(std::uint32_t Milliseconds) override {
    platform::RealClock().Sleep(Milliseconds);
    FNow += Milliseconds;
  }

 private:
  std::atomic<std::uint32_t> FNow{0};
};

// The plug-in route, on the library's manual clock: a window timer of the test advances the
// library by the time that passed on the interface thread's clock, and runs inside the
// player's waits (which pump messages), so the plug-in's stream plays as it would in real
// time while every sample is seen, and positions depend on no real time.
class MusicPlayerPluginTest : public MusicPlayerTest {
 protected:
  void SetUp() override {
    MusicPlayerTest::SetUp();
    platform::InstallClock(&Clock);
    std::lock_guard<std::mutex> l(CapturedLock);
    Captured.clear();
  }
  void TearDown() override {
    if (Ticker) platform::DestroyWindow(Ticker);
    MusicPlayerTest::TearDown();
    platform::InstallClock(nullptr);
  }
  // Loads a test plug-in into the player's host; its recorded state, reset.
  testtone::TState* Load(const std::string& Name) {
    EXPECT_EQ(LoadInputPlugin(Name), plgLoaded);
    TPluginInfo info;
    GetPluginInfo(FindPluginSlot(Name), info);
    auto use = reinterpret_cast<void (*)(decltype(&platform::PostMessageA))>(
        platform::GetProcAddress(info.DllHandle, "testtone_UsePoster"));
    use(&platform::PostMessageA);
    auto get = reinterpret_cast<testtone::TState* (*)()>(platform::GetProcAddress(info.DllHandle, "testtone_State"));
    Sample = reinterpret_cast<std::int16_t (*)(int, int)>(platform::GetProcAddress(info.DllHandle, "testtone_Sample"));
    get()->Reset();
    return get();
  }
  void StartTicking() {
    Ticker = platform::CreateWindowExA(0, "", 0, 0, 0, 0, 0, nullptr, [this](platform::HWND, platform::UINT M, platform::WPARAM, platform::LPARAM) {
      if (M != platform::WM_TIMER) return platform::LRESULT(0);
      if (const HSTREAM s = PluginOutputStream(); s && s != Tapped) {
        BASS_ChannelSetDSP(s, Capture, 0);  // before any of its samples is mixed
        Tapped = s;
      }
      // As much as passed: the player's waits sleep 50 ms between their pumps.
      const std::uint32_t now = platform::timeGetTime();
      Advance(now - Ticked);
      Ticked = now;
      return platform::LRESULT(0);
    });
    Ticked = platform::timeGetTime();
    platform::SetTimer(Ticker, 1, 10);
  }
  static void Capture(HDSP, DWORD, void* Buffer, DWORD Length, DWORD) {
    std::lock_guard<std::mutex> l(CapturedLock);
    auto* s = static_cast<std::int16_t*>(Buffer);
    Captured.insert(Captured.end(), s, s + Length / 2);
  }
  // Frames captured, and whether each is the tone's from its first frame on.
  std::pair<std::size_t, int> CapturedTone() {
    std::lock_guard<std::mutex> l(CapturedLock);
    int wrong = 0;
    for (std::size_t i = 0; i < Captured.size(); ++i)
      wrong += Captured[i] != Sample(static_cast<int>(i / 2), static_cast<int>(i % 2));
    return {Captured.size() / 2, wrong};
  }

  static inline std::mutex CapturedLock;
  static inline std::vector<std::int16_t> Captured;
  TSleepsClock Clock;
  platform::HWND Ticker = nullptr;
  std::uint32_t Ticked = 0;
  HSTREAM Tapped = 0;
  std::int16_t (*Sample)(int, int) = nullptr;
  std::vector<std::string> Events;
};

TEST_F(MusicPlayerPluginTest, APluginPlaysTheFileThroughThePlayerAndItsEndIsTold) {
  TempFile f(Bytes{}.Str("not read by anyone but the plug-in"), "tune.ttn");
  CreateOnManualClock();
  testtone::TState* st = Load("in_testtone.so");
  Player->OnPluginStartPlay = [&](platform::TObject* Sender, std::uint16_t Channels, std::uint32_t Rate) {
    EXPECT_EQ(Sender, Player.get());
    EXPECT_EQ(Channels, 2);
    EXPECT_EQ(Rate, 44100u);
    EXPECT_EQ(Player->Channel(), PluginOutputStream());  // the stream was named first
    Events.push_back("start");
  };
  Player->OnPlayEnd = [&](platform::TObject*) { Events.push_back("end"); };
  ASSERT_TRUE(Player->Open(f.Path()));
  EXPECT_EQ(Player->ChannelKind(), ckPlugin);
  EXPECT_EQ(Player->StreamInfo().Title, "Test tone");
  EXPECT_EQ(Player->StreamInfo().Duration, 450u);
  EXPECT_EQ(Player->GetLength(), 450u);
  EXPECT_EQ(Player->GetPosition(), 0u);
  EXPECT_EQ(ActivePluginSlot(), FindPluginSlot("in_testtone.so"));
  StartTicking();
  Player->Play();  // the plug-in writes the whole file at once: its end comes during the start
  EXPECT_EQ(Events, (std::vector<std::string>{"start", "end"}));
  EXPECT_EQ(Player->Mode(), plmStopped);
  EXPECT_EQ(st->Plays, 1);
  EXPECT_EQ(st->Stops, 1);
  EXPECT_FALSE(st->WroteOnCallersThread);
  const auto [frames, wrong] = CapturedTone();
  EXPECT_EQ(frames, std::size_t(44100 * 450 / 1000));  // played whole before the plug-in stopped
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MusicPlayerPluginTest, AFileShorterThanTheStartThresholdPlaysWhole) {
  TempFile f(Bytes{}.Str("x"), "short.TTN");
  CreateOnManualClock();
  testtone::TState* st = Load("in_testtone.so");
  st->PlayMs = 100;
  int ends = 0;
  Player->OnPlayEnd = [&](platform::TObject*) { ++ends; };
  ASSERT_TRUE(Player->Open(f.Path()));
  StartTicking();
  Player->Play();
  EXPECT_EQ(ends, 1);
  const auto [frames, wrong] = CapturedTone();
  EXPECT_EQ(frames, std::size_t(4410));
  EXPECT_EQ(wrong, 0);
}

TEST_F(MusicPlayerPluginTest, SeekStopVolumeAndReplayGoToThePlugin) {
  TempFile f(Bytes{}.Str("x"), "long.ttn");
  TempFile mp3(Mp3Of(300), "next.mp3");
  CreateOnManualClock();
  testtone::TState* st = Load("in_testtone.so");
  st->PlayMs = 3000;
  ASSERT_TRUE(Player->Open(f.Path()));
  StartTicking();
  Player->Play();
  ASSERT_EQ(Player->Mode(), plmPlaying);
  const std::uint32_t played = Player->GetPosition();
  EXPECT_GT(played, 200u);
  Player->SetVolume(50);
  DWORD music = 0, sample = 0, stream = 0;
  BASS_GetGlobalVolumes(&music, &sample, &stream);
  EXPECT_EQ(stream, 50u);  // through the plug-in and its output module
  Player->SetPosition(2000);  // waits until the output from there has started
  EXPECT_EQ(st->SeekMs, 2000);
  EXPECT_GE(Player->GetPosition(), 2000u);
  EXPECT_LT(Player->GetPosition(), 2000u + played);  // what played before the seek is not counted
  Player->Stop();
  EXPECT_EQ(Player->Mode(), plmStopped);
  EXPECT_EQ(st->Stops, 1);
  EXPECT_EQ(PluginOutputStream(), 0u);
  Player->Play();  // from the start again: the plug-in plays the file anew
  EXPECT_EQ(st->Plays, 2);
  EXPECT_EQ(Player->Mode(), plmPlaying);
  EXPECT_LT(Player->GetPosition(), 1000u);  // the start's wait ended just past 200 ms
  ASSERT_TRUE(Player->Open(mp3.Path()));  // the next file stops the plug-in
  EXPECT_EQ(st->Stops, 2);
  EXPECT_EQ(Player->ChannelKind(), ckStream);
}

// The plug-in's end notice is still queued when the player moves on, to a file of the
// library or to another plug-in file: the next file plays on, and no end is told.
TEST_F(MusicPlayerPluginTest, ALateEndNoticeOfAnEarlierPluginPlayStopsNothingThatFollows) {
  TempFile first(Bytes{}.Str("x"), "first.ttn");
  TempFile mp3(Mp3Of(300), "next.mp3");
  TempFile second(Bytes{}.Str("x"), "second.ttn");
  CreateOnManualClock();
  testtone::TState* st = Load("in_testtone.so");
  st->PlayMs = 1500;
  int ends = 0;
  Player->OnPlayEnd = [&](platform::TObject*) { ++ends; };
  StartTicking();
  for (const TempFile* next : {&mp3, &second}) {
    SCOPED_TRACE(next->Path());
    ASSERT_TRUE(Player->Open(first.Path()));
    Player->Play();
    ASSERT_EQ(Player->Mode(), plmPlaying);
    // The library plays on while no message is handled (while plenty is buffered, so that
    // its reads never wait) until the plug-in has written the whole file and told its end.
    const int told = st->EndNotices;
    for (int i = 0; i < 4000 && st->EndNotices == told; ++i) {
      if (PluginBufferedBytes() > 8 * 1764) Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(st->EndNotices, told);
    ASSERT_TRUE(Player->Open(next->Path()));
    Player->Play();
    Settle();  // the earlier play's notice is handled now
    EXPECT_EQ(Player->Mode(), plmPlaying);
    EXPECT_EQ(BASS_ChannelIsActive(Player->Channel()), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(ends, 0);
  }
  EXPECT_EQ(st->Plays, 3);
  EXPECT_EQ(st->Stops, 2);
}

// What the host posts names the plug-in play it belongs to: notices of an earlier play that
// reach the player after it moved on change nothing.
TEST_F(MusicPlayerPluginTest, NoticesNamingAnEarlierPluginPlayChangeNothing) {
  TempFile f(Bytes{}.Str("x"), "tune.ttn");
  TempFile mp3(Mp3Of(300), "next.mp3");
  CreateOnManualClock();
  Load("in_testtone.so")->PlayMs = 3000;
  int ends = 0, starts = 0;
  Player->OnPlayEnd = [&](platform::TObject*) { ++ends; };
  Player->OnPluginStartPlay = [&](platform::TObject*, std::uint16_t, std::uint32_t) { ++starts; };
  ASSERT_TRUE(Player->Open(f.Path()));
  StartTicking();
  Player->Play();
  ASSERT_EQ(starts, 1);
  const std::uint32_t earlier = BeginPluginSession() - 1;  // the play's: the last one begun
  ASSERT_TRUE(Player->Open(mp3.Path()));
  Player->Play();
  const DWORD channel = Player->Channel();
  const platform::HWND w = Player->MessageWindow();
  platform::SendMessageA(w, WM_PLUGIN_STREAM, 12345, earlier);
  platform::SendMessageA(w, WM_PLUGIN_STARTPLAY, earlier, 0);
  platform::SendMessageA(w, WM_PLUGIN_END, 0, earlier);
  EXPECT_EQ(Player->Channel(), channel);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(Player->Mode(), plmPlaying);
  EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
}

TEST_F(MusicPlayerPluginTest, TheWaitAtAPluginsEndHasABound) {
  TempFile f(Bytes{}.Str("x"), "tune.ttn");
  CreateOnManualClock();
  Load("in_testtone.so");
  int ends = 0;
  Player->OnPlayEnd = [&](platform::TObject*) { ++ends; };
  ASSERT_TRUE(Player->Open(f.Path()));
  // No time passes in the library: its channel stays active for ever.
  Player->Play();
  EXPECT_EQ(ends, 1);  // after the buffered time and a second
  EXPECT_EQ(Player->Mode(), plmStopped);
}

TEST_F(MusicPlayerPluginTest, BothRoutesGoToThePluginOnlyWhenItComesFirst) {
  Bytes wav = Wav(2, 44100, 300);
  TempFile f(wav, "both.wav");
  TempFile bare(Bytes{}.Str("x"), "noextension");
  CreateOnManualClock();
  Load("in_testwave.so");
  ASSERT_TRUE(Player->Open(f.Path()));
  EXPECT_EQ(Player->ChannelKind(), ckStream);
  PostPluginFirst(true);  // as the configuration dialog's check box does
  Settle();
  ASSERT_TRUE(Player->PluginFirst());
  ASSERT_TRUE(Player->Open(f.Path()));
  EXPECT_EQ(Player->ChannelKind(), ckPlugin);
  EXPECT_EQ(Player->StreamInfo().Duration, 300u);  // the reader's
  // A name without an extension may go to any plug-in.
  ASSERT_TRUE(Player->Open(bare.Path()));
  EXPECT_EQ(Player->ChannelKind(), ckPlugin);
  EXPECT_EQ(Player->StreamInfo().Title, "Test tone");
  // An extension no plug-in and no reader takes.
  TempFile other(Bytes{}.Str("x"), "tune.ttn");
  EXPECT_FALSE(Player->Open(other.Path()));
}

}  // namespace

namespace {

// Runs a shell command line of fixed words and our own temporary paths; false when it fails
// (an outside encoder is missing: scripts/setup installs them).
bool RunCommand(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1 </dev/null").c_str()) == 0; }

TEST_F(MusicPlayerTest, FilesOfTheOutsideEncodersOpenPlaySeekAndLoop) {
  TempFile dir(Bytes{}, "unused");
  const std::string wav = dir.Dir() + "/tone.wav";
  if (!RunCommand("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 2 sine 440")) GTEST_SKIP() << "sox is not installed";
  struct TCase { std::string Name, Command; };
  const TCase cases[] = {
      {"tone.wma", "ffmpeg -v error -y -i '" + wav + "' -c:a wmav2 -b:a 128k '" + dir.Dir() + "/tone.wma'"},
      {"deep.wav", "sox '" + wav + "' -b 24 '" + dir.Dir() + "/deep.wav'"},
      {"tagged.ogg", "oggenc -Q '" + wav + "' -o '" + dir.Dir() + "/plain.ogg'"},
  };
  CreateOnManualClock();
  int ends = 0;
  Player->OnPlayEnd = [&](platform::TObject*) { ++ends; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!RunCommand(c.Command)) GTEST_SKIP() << "an outside encoder is not installed: " << c.Command;
    const std::string path = dir.Dir() + "/" + c.Name;
    if (c.Name == "tagged.ogg") {  // the Ogg stream behind an ID3v2 tag
      Bytes tagged = ID3v2Tag(Frame("TIT2", Text("Tagged")), 3, 200);
      std::ifstream in(dir.Dir() + "/plain.ogg", std::ios::binary);
      tagged.vec().insert(tagged.vec().end(), std::istreambuf_iterator<char>(in), {});
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tagged.data()), static_cast<std::streamsize>(tagged.size()));
    }
    ends = 0;
    ASSERT_TRUE(Player->Open(path)) << (Boxes().empty() ? "" : Boxes().back().Text);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Player->ChannelKind(), c.Name == "tone.wma" ? ckWmaStream : ckStream);
    EXPECT_NEAR(Player->GetLength(), 2000, 100);
    Player->Play();
    Advance(500);
    EXPECT_NEAR(Player->GetPosition(), 500, 1);
    Player->SetPosition(1500);
    EXPECT_NEAR(Player->GetPosition(), 1500, 1);
    Advance(700);
    Settle();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(Player->Mode(), plmStopped);
    Player->Play();  // loops: from the start again
    EXPECT_EQ(Player->Mode(), plmPlaying);
    Advance(100);
    EXPECT_NEAR(Player->GetPosition(), 100, 1);
  }
}

}  // namespace
