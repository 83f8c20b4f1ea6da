// The game's music over the music library on its manual clock: the menu music of the
// intro and its looping by the 50 ms timer, also when a stall lets the track end, and the
// loop rule by itself.
#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "GameFixture.h"
#include "music/RT_bass.h"

namespace {

using namespace game;
using namespace platform;

// Ms milliseconds of a quiet stereo tone as MP3.
std::string Mp3(int Ms) {
  constexpr int rate = 44100;
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, rate);
  lame_set_num_channels(gf, 2);
  lame_set_brate(gf, 128);
  lame_set_write_id3tag_automatic(gf, 0);
  EXPECT_GE(lame_init_params(gf), 0);
  const int frames = rate * Ms / 1000;
  std::vector<short> pcm(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i)
    pcm[2 * static_cast<std::size_t>(i)] = pcm[2 * static_cast<std::size_t>(i) + 1] =
        static_cast<short>(4000 * std::sin(2 * M_PI * 220 * i / rate));
  std::vector<unsigned char> buf(1 << 20);
  std::string out;
  int w = lame_encode_buffer_interleaved(gf, pcm.data(), frames, buf.data(), static_cast<int>(buf.size()));
  out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(std::max(w, 0)));
  w = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
  out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(std::max(w, 0)));
  lame_close(gf);
  return out;
}

class MusicTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    namespace fs = std::filesystem;
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    fs::create_symlink(bin / "bass.dll", fs::path(Folder) / "bass.dll");
    WriteDataFile("music\\menu.mp3", Mp3(2000));
    ::setenv("ORB_MUSICLIB_MANUAL_CLOCK", "1", 1);
  }
  void TearDown() override {
    GameFixture::TearDown();
    ::unsetenv("ORB_MUSICLIB_MANUAL_CLOCK");
  }
  bool StartWithMusic() {
    if (!Start()) return false;
    MusicAdvance = reinterpret_cast<void (*)(unsigned)>(GetProcAddress(music::BASS_Handle, "ORB_MusicLibAdvance"));
    return MusicAdvance != nullptr;
  }
};

TEST_F(MusicTest, TheMenuMusicStartsWithTheIntroAndLoops) {
  ASSERT_TRUE(StartWithMusic());
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Form->Timer_stat->Enabled());
  Wait(4100);
  ASSERT_EQ(Form->CurrentScreen, "intro3");
  EXPECT_EQ(Form->MusicPlayer->StreamInfo().FileName, "music\\menu.mp3");
  EXPECT_EQ(Form->MusicPlayer->Mode(), music::plmPlaying);
  // The 50 ms timer seeks back shortly before the end: it never ends.
  Wait(5000);
  EXPECT_EQ(Form->MusicPlayer->Mode(), music::plmPlaying);
  EXPECT_LT(Form->MusicPlayer->GetPosition(), 2000u);
}

// Long frames pass over the 55 ms window before the end: the track ends, and the next
// tick of the timer starts it again.
TEST_F(MusicTest, ATrackThatEndedAnywayPlaysAgain) {
  ASSERT_TRUE(StartWithMusic());
  Wait(4100);
  ASSERT_EQ(Form->MusicPlayer->Mode(), music::plmPlaying);
  int ends = 0;
  Form->MusicPlayer->OnPlayEnd = [&](TObject*) { ++ends; };
  for (int t = 0; t < 6000; t += 250) Frame(250);
  EXPECT_GT(ends, 0);
  Wait(100);
  EXPECT_EQ(Form->MusicPlayer->Mode(), music::plmPlaying);
  // Without the music level nothing starts it again.
  Settings.MusicLevel = 0;
  for (int t = 0; t < 6000; t += 250) Frame(250);
  EXPECT_EQ(Form->MusicPlayer->Mode(), music::plmStopped);
}

// The rule by itself, as loopdemo takes it too: it says what it did.
TEST_F(MusicTest, TheLoopRuleSeeksNearTheEndAndReplaysAnEndedTrack) {
  ASSERT_TRUE(StartWithMusic());
  Wait(4100);
  music::TMusicPlayer& player = *Form->MusicPlayer;
  const std::uint32_t length = player.GetLength();
  player.SetPosition(length - 100);
  EXPECT_EQ(LoopMusic(player, true), TMusicLoop::None);
  player.SetPosition(length - 50);
  EXPECT_EQ(LoopMusic(player, true), TMusicLoop::Seek);
  EXPECT_LT(player.GetPosition(), 100u);
  player.Stop();
  EXPECT_EQ(LoopMusic(player, false), TMusicLoop::None);
  EXPECT_EQ(player.Mode(), music::plmStopped);
  EXPECT_EQ(LoopMusic(player, true), TMusicLoop::Replay);
  EXPECT_EQ(player.Mode(), music::plmPlaying);
}

}  // namespace
