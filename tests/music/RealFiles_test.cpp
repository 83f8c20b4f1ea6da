// Files written by other encoders: MP3 from libmp3lame and Ogg Vorbis from libvorbisenc,
// made in-process; WAV and Ogg from the espeak-ng and sox programs when they are installed.
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VorbisEncoding.h"
#include "MusicFixtures.h"
#include "music/MPEGaudio.h"
#include "music/OggVorbis.h"
#include "music/WAVfile.h"

using namespace music;
using namespace musictest;

namespace {

constexpr int Rate = 44100;

// Returns Frames interleaved stereo frames, so index 2*i is the left sample of frame i and 2*i+1
// the right one. The left channel is 440 Hz at peak 8000 and the right is 660 Hz at peak 6000.
std::vector<short> Tone(int Frames) {
  std::vector<short> pcm(static_cast<std::size_t>(Frames) * 2);
  for (int i = 0; i < Frames; ++i) {
    pcm[2 * i] = static_cast<short>(8000 * std::sin(2 * M_PI * 440 * i / Rate));
    pcm[2 * i + 1] = static_cast<short>(6000 * std::sin(2 * M_PI * 660 * i / Rate));
  }
  return pcm;
}

// Puts a byte-order mark first and a terminating zero last, which is the form given to the
// encoder's UTF-16 tag setters below. Each call returns a fresh vector, and its data() is used
// only within the same statement.
std::vector<unsigned short> Utf16z(std::u16string_view s) {
  std::vector<unsigned short> v{0xFEFF};
  v.insert(v.end(), s.begin(), s.end());
  v.push_back(0);
  return v;
}

struct Mp3 {
  Bytes File;
  int Frames = 0;
};

// One second of a two-tone signal with both tags; the encoder's header frame is written
// over the placeholder frame it emits first.
Mp3 EncodeMp3(bool Vbr) {
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, Rate);
  lame_set_out_samplerate(gf, Rate);
  lame_set_num_channels(gf, 2);
  lame_set_mode(gf, JOINT_STEREO);
  lame_set_quality(gf, 7);
  if (Vbr) {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_quality(gf, 4);
  } else {
    lame_set_brate(gf, 128);
  }
  lame_set_write_id3tag_automatic(gf, 0);
  id3tag_init(gf);
  id3tag_add_v2(gf);
  id3tag_set_title(gf, "Real Title");
  id3tag_set_album(gf, "Real Album");
  id3tag_set_year(gf, "2021");
  id3tag_set_track(gf, "5");
  id3tag_set_genre(gf, "Rock");
  id3tag_set_textinfo_utf16(gf, "TPE1", Utf16z(u"Исполнитель").data());
  id3tag_set_comment_utf16(gf, "eng", Utf16z(u"note").data(), Utf16z(u"Комментарий").data());
  EXPECT_GE(lame_init_params(gf), 0);

  Mp3 out;
  std::vector<unsigned char> buf(1 << 16);
  // The ID3v2 tag is written first, and audioStart records where the first audio frame begins so
  // that the header frame fetched after flushing can overwrite that frame in place.
  std::size_t n = lame_get_id3v2_tag(gf, buf.data(), buf.size());
  out.File.vec().assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
  const std::size_t audioStart = out.File.size();
  std::vector<short> pcm = Tone(Rate);
  // Feeds the 44100 frames in blocks of 4096: ten full blocks cover 40960 frames, and the last
  // block takes min(4096, 3140) = 3140.
  for (int i = 0; i < Rate; i += 4096) {
    int frames = std::min(4096, Rate - i);
    int w = lame_encode_buffer_interleaved(gf, pcm.data() + 2 * i, frames, buf.data(), static_cast<int>(buf.size()));
    EXPECT_GE(w, 0);
    out.File.vec().insert(out.File.vec().end(), buf.begin(), buf.begin() + w);
  }
  int w = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
  // Clamping the flush result to zero means a negative return appends nothing instead of forming a
  // reversed range.
  out.File.vec().insert(out.File.vec().end(), buf.begin(), buf.begin() + std::max(w, 0));
  n = lame_get_lametag_frame(gf, buf.data(), buf.size());
  EXPECT_GT(n, 0u);
  // std::copy overwrites rather than inserts, so the file length is unchanged and the header frame
  // takes the place of the first frame at audioStart.
  std::copy(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), out.File.vec().begin() + static_cast<std::ptrdiff_t>(audioStart));
  n = lame_get_id3v1_tag(gf, buf.data(), buf.size());
  out.File.vec().insert(out.File.vec().end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
  // The encoder's own frame count, which the duration and frame-count checks compare against.
  out.Frames = lame_get_frameNum(gf);
  lame_close(gf);
  return out;
}

// The callback turns frame F, channel C of the tone into a float by dividing by 32768. Nominal
// receives the encoder's nominal bit rate, which the test divides by 1000 before comparing.
Bytes EncodeVorbis(int Samples, float Quality, long* Nominal) {
  const std::vector<short> pcm = Tone(Samples);
  Bytes out;
  out.vec() = testing_support::EncodeVorbis(
      Rate, Samples, Quality, [&](int F, int C) { return pcm[2 * static_cast<std::size_t>(F) + C] / 32768.f; },
      {{"TITLE", "Заголовок"}, {"artist", "Someone"}, {"TRACKNUMBER", "4/9"}}, Nominal);
  return out;
}

// Discards the command's output and counts only a zero status from std::system as success, so a
// missing program and a failing run both lead to a skip.
bool RunQuietly(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

TEST(RealFiles, LameConstantRateMp3) {
  Mp3 mp3 = EncodeMp3(false);
  TempFile f(mp3.File, "cbr.mp3");
  TMPEGaudio a;
  ASSERT_TRUE(a.ReadFromFile(f.Path()));
  EXPECT_TRUE(a.Valid());
  EXPECT_EQ(a.SampleRate(), 44100u);
  EXPECT_EQ(a.BitRate(), 128);
  EXPECT_EQ(a.ChannelMode(), "Joint Stereo");
  EXPECT_FALSE(a.VBR().Found);  // a constant-rate encoder writes "Info"
  EXPECT_EQ(a.VendorID().substr(0, 4), "LAME");  // from the spare bits of the last frames
  // One second of signal plus the encoder's delay, padding and header frame.
  EXPECT_NEAR(a.Duration(), (mp3.Frames + 1) * 1152.0 / 44100, 0.01);
  EXPECT_GT(a.Duration(), 1.0);

  EXPECT_TRUE(a.ID3v1().Exists());
  EXPECT_EQ(a.ID3v1().Title(), "Real Title");
  EXPECT_EQ(a.ID3v1().Genre(), "Rock");
  EXPECT_EQ(a.ID3v1().Track(), 5);
  EXPECT_TRUE(a.ID3v2().Exists());
  EXPECT_EQ(a.ID3v2().Title(), "Real Title");
  EXPECT_EQ(a.ID3v2().Artist(), "Исполнитель");
  EXPECT_EQ(a.ID3v2().Album(), "Real Album");
  EXPECT_EQ(a.ID3v2().Year(), "2021");
  EXPECT_EQ(a.ID3v2().Track(), 5);
  EXPECT_EQ(a.ID3v2().Comment(), "Комментарий");
}

TEST(RealFiles, LameVariableRateMp3) {
  Mp3 mp3 = EncodeMp3(true);
  TMPEGaudio a;
  ASSERT_TRUE(ReadBytes(a, mp3.File));
  ASSERT_TRUE(a.VBR().Found);
  EXPECT_EQ(a.VBR().ID, "Xing");
  EXPECT_NEAR(a.VBR().Frames, mp3.Frames, 1);
  EXPECT_EQ(a.VBR().VendorID.substr(0, 4), "LAME");
  // A variable-rate duration comes from the frame count in the Xing header. It may be off by one
  // frame of 1152 samples, about 26 ms at 44.1 kHz.
  EXPECT_NEAR(a.Duration(), mp3.Frames * 1152.0 / 44100, 1152.0 / 44100 + 1e-9);
  EXPECT_TRUE(a.Valid());
}

TEST(RealFiles, LibvorbisOgg) {
  long nominal = 0;
  // Rate * 3 / 2 = 66150 frames, exactly 1.5 s, which the sample-count and duration checks depend
  // on.
  Bytes ogg = EncodeVorbis(Rate * 3 / 2, 0.3f, &nominal);
  TempFile f(ogg, "v.ogg");
  TOggVorbis o;
  ASSERT_TRUE(o.ReadFromFile(f.Path()));
  EXPECT_TRUE(o.Valid());
  EXPECT_EQ(o.ChannelModeID(), 2);
  EXPECT_EQ(o.SampleRate(), 44100u);
  EXPECT_EQ(o.Samples(), Rate * 3 / 2);
  EXPECT_DOUBLE_EQ(o.Duration(), 1.5);
  // The reader reports the nominal rate in kilobits, rounded from the encoder's bits-per-second
  // value.
  EXPECT_EQ(o.BitRateNominal(), std::lround(nominal / 1000.0));
  EXPECT_EQ(o.Title(), "Заголовок");
  EXPECT_EQ(o.Artist(), "Someone");
  // The TRACKNUMBER value "4/9" reads as track 4, the part before the slash.
  EXPECT_EQ(o.Track(), 4);
  EXPECT_EQ(o.Vendor().rfind("Xiph.Org libVorbis", 0), 0u) << o.Vendor();
}

TEST(RealFiles, SpokenWavFromEspeak) {
  // Only this TempFile's directory is used; espeak-ng writes the speech file beside it.
  TempFile dir(Bytes(), "unused");
  const std::string wav = dir.Dir() + "/voice.wav";
  if (!RunQuietly("espeak-ng -w " + wav + " 'testing the wave reader'")) GTEST_SKIP() << "espeak-ng is not available";
  TWAVfile w;
  ASSERT_TRUE(w.ReadFromFile(wav));
  EXPECT_TRUE(w.Valid());
  EXPECT_EQ(w.ChannelModeID(), 1);
  EXPECT_EQ(w.BitsPerSample(), 16);
  EXPECT_EQ(w.FileSize(), static_cast<std::int64_t>(std::filesystem::file_size(wav)));
  // A 44-byte header followed by mono 16-bit samples of two bytes each gives (size - 44) / 2 /
  // rate seconds.
  EXPECT_NEAR(w.Duration(), (w.FileSize() - 44) / 2.0 / w.SampleRate(), 1e-9);
  EXPECT_GT(w.Duration(), 0.5);
}

TEST(RealFiles, OggAndWavFromSox) {
  TempFile dir(Bytes(), "unused");
  const std::string ogg = dir.Dir() + "/tone.ogg", wav = dir.Dir() + "/tone.wav";
  // Both files must be produced, or the test is skipped. Each is two seconds of a 440 Hz sine in
  // 48 kHz stereo, and the WAV is forced to 16-bit samples.
  if (!RunQuietly("sox -n -r 48000 -c 2 " + ogg + " synth 2 sine 440") ||
      !RunQuietly("sox -n -r 48000 -c 2 -b 16 " + wav + " synth 2 sine 440"))
    GTEST_SKIP() << "sox is not available";
  TOggVorbis o;
  ASSERT_TRUE(o.ReadFromFile(ogg));
  EXPECT_TRUE(o.Valid());
  EXPECT_EQ(o.SampleRate(), 48000u);
  EXPECT_DOUBLE_EQ(o.Duration(), 2.0);
  TWAVfile w;
  ASSERT_TRUE(w.ReadFromFile(wav));
  EXPECT_TRUE(w.Valid());
  EXPECT_EQ(w.ChannelModeID(), 2);
  EXPECT_EQ(w.SampleRate(), 48000u);
  EXPECT_DOUBLE_EQ(w.Duration(), 2.0);
}
