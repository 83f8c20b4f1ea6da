/*
 * Tests the WAV reader on headers built by WavFile from a channel count, rate, bit depth and data
 * size, read from memory or from a temporary file. Sizes come from the header, not from the bytes
 * present. A header with a wrong tag or channel count reads as true but not Valid, and a read
 * returns false only for data shorter than the header or a missing file.
 */
#include <gtest/gtest.h>

#include "MusicFixtures.h"
#include "music/WAVfile.h"

using namespace music;
using namespace musictest;

TEST(WAVfile, ReadsTheCanonicalHeader) {
  // Duration is data bytes over rate × channels × bytes per sample: 88200 / (44100 × 2 × 2) = 0.5
  // s, and 576000 / (96000 × 2 × 3) = 1.0 s.
  struct Case {
    std::uint16_t Channels;
    std::uint32_t Rate;
    std::uint16_t Bits;
    std::uint32_t Data;
    double Seconds;
  } cases[] = {
      {1, 22050, 16, 44100, 1.0},
      {2, 44100, 16, 44100 * 4 / 2, 0.5},
      {2, 8000, 8, 16000, 1.0},
      {2, 96000, 24, 96000 * 6, 1.0},  // rates above 65535 are kept whole
  };
  for (const Case& c : cases) {
    TWAVfile w;
    ASSERT_TRUE(ReadBytes(w, WavFile(c.Channels, c.Rate, c.Bits, c.Data)));
    EXPECT_TRUE(w.Valid());
    EXPECT_EQ(w.ChannelModeID(), c.Channels);
    EXPECT_EQ(w.SampleRate(), c.Rate);
    EXPECT_EQ(w.BitsPerSample(), c.Bits);
    EXPECT_EQ(w.FileSize(), 44 + c.Data);
    EXPECT_DOUBLE_EQ(w.Duration(), c.Seconds) << c.Rate;
  }
}

TEST(WAVfile, SizesComeFromTheHeader) {
  // The stated size counts, not the bytes present; a header alone lasts 0 s.
  Bytes b = WavFile(1, 8000, 8, 0);
  TWAVfile w;
  ASSERT_TRUE(ReadBytes(w, b));
  EXPECT_EQ(w.FileSize(), 44);
  EXPECT_EQ(w.Duration(), 0);
  // Bytes 4 to 7 hold the little-endian RIFF size. At 0xFFFFFFFF the file size adds 8 without
  // wrapping, so the sum is kept wider than 32 bits.
  b[4] = 0xFF;
  b[5] = 0xFF;
  b[6] = 0xFF;
  b[7] = 0xFF;
  ASSERT_TRUE(ReadBytes(w, b));
  EXPECT_EQ(w.FileSize(), 0xFFFFFFFFll + 8);
  EXPECT_GT(w.Duration(), 0);
  // A size below the header's own gives no negative length.
  b[4] = 4;
  b[5] = b[6] = b[7] = 0;
  ASSERT_TRUE(ReadBytes(w, b));
  EXPECT_EQ(w.Duration(), 0);
}

TEST(WAVfile, InvalidHeadersReadAsTrue) {
  struct Case {
    const char* Name;
    std::size_t At;
    const char* Patch;
  } cases[] = {
      {"not RIFF", 0, "RIFX"}, {"not WAVE", 8, "AVI "}, {"fmt not first", 12, "LIST"}, {"three channels", 22, "\x03"},
      {"no channels", 22, "\x00"},
  };
  for (const Case& c : cases) {
    Bytes b = WavFile(2, 44100, 16, 1000);
    // Offsets 0, 8 and 12 hold four-character tags. Offset 22 is the low byte of the channel
    // count, so only one byte is patched there.
    std::string_view p(c.Patch, c.At == 22 ? 1 : 4);
    for (std::size_t i = 0; i < p.size(); ++i) b[c.At + i] = static_cast<std::uint8_t>(p[i]);
    TWAVfile w;
    EXPECT_TRUE(ReadBytes(w, b)) << c.Name;
    EXPECT_FALSE(w.Valid()) << c.Name;
    EXPECT_EQ(w.Duration(), 0) << c.Name;
  }
  // No sample rate or no bits: still valid by the header test, but no length.
  Bytes z = WavFile(2, 0, 16, 1000);
  TWAVfile w;
  ASSERT_TRUE(ReadBytes(w, z));
  EXPECT_TRUE(w.Valid());
  EXPECT_EQ(w.Duration(), 0);
}

TEST(WAVfile, ShortAndMissingFiles) {
  TWAVfile w;
  Bytes b = WavFile(2, 44100, 16, 0);
  // One byte short of the 44-byte header, so the read fails.
  b.vec().pop_back();
  EXPECT_FALSE(ReadBytes(w, b));
  EXPECT_FALSE(w.Valid());
  // 11025 bytes of mono 8-bit samples at 11025 Hz is exactly one second.
  TempFile f(WavFile(1, 11025, 8, 11025), "a.wav");
  ASSERT_TRUE(w.ReadFromFile(f.Path()));
  EXPECT_DOUBLE_EQ(w.Duration(), 1.0);
  // A missing file returns false and also clears the Valid state left by the previous read.
  EXPECT_FALSE(w.ReadFromFile(f.Dir() + "/b.wav"));
  EXPECT_FALSE(w.Valid());
}
