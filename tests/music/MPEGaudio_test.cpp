/*
 * Checks MPEG audio parsing. It covers the test for 4-byte frame headers, field decoding with bit
 * rate, sample rate and frame length, and the frame search in files with tags, junk or no frames
 * at all. It also covers Xing and VBRI headers with the averages taken from them, the encoder-mark
 * search near the end, and truncated or lying input. An Mpeg value gives version, layer, bit-rate
 * index, sample-rate index, padding and mode, and Frames repeats such a frame, optionally with a
 * VBR header at an offset. TMPEGaudio reads a whole file and exposes its ID3v1, ID3v2, frame and
 * VBR results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>

#include "MusicFixtures.h"
#include "music/MPEGaudio.h"

using namespace music;
using namespace musictest;

namespace {

// MPEG 1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame.
const Mpeg Cbr128{3, 1, 9, 0, 0, 1};
// 144 × 128000 / 44100 = 417.96, which is truncated to 417 bytes with no padding.
constexpr std::size_t Cbr128Length = 417;

// Builds the four header bytes for M and decodes them, so the tests compare against the same
// FrameData the parser produces.
FrameData Decoded(const Mpeg& M) {
  FrameData f;
  Bytes h = M.Header();
  DecodeHeader(h.data(), f);
  return f;
}

}  // namespace

// FF FB 90 44 is sync, MPEG 1, Layer III, no CRC, bit-rate index 9, 44.1 kHz and joint stereo.
// Each failing case alters one field of that header.
TEST(MPEGaudio, FrameHeaderTest) {
  struct Case {
    const char* Name;
    std::uint8_t B[4];
    bool Passes;
  } cases[] = {
      {"MPEG 1 Layer III", {0xFF, 0xFB, 0x90, 0x44}, true},
      {"MPEG 2.5 Layer III", {0xFF, 0xE3, 0x10, 0xC0}, true},
      {"no sync byte", {0xFE, 0xFB, 0x90, 0x44}, false},
      {"second byte below 0xE0", {0xFF, 0xDB, 0x90, 0x44}, false},
      {"reserved version", {0xFF, 0xEB, 0x90, 0x44}, false},
      {"reserved layer", {0xFF, 0xF9, 0x90, 0x44}, false},
      {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x44}, false},
      {"free format (index 0)", {0xFF, 0xFB, 0x00, 0x44}, false},
      {"reserved sample rate", {0xFF, 0xFB, 0x9C, 0x44}, false},
      {"reserved emphasis", {0xFF, 0xFB, 0x90, 0x46}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFrameHeader(c.B), c.Passes) << c.Name;
}

// Frame length is truncate(144 × bit rate / sample rate) plus padding, with 72 instead for Layer
// III in MPEG 2 and 2.5. For example, 72 × 64000 / 22050 = 208.98 gives 208, while MPEG 2 Layer II
// keeps 144: 144 × 160000 / 16000 = 1440.
TEST(MPEGaudio, HeaderFieldsRatesAndFrameLengths) {
  struct Case {
    const char* Name;
    Mpeg M;
    int BitRate;
    unsigned SampleRate;
    int Length;
  } cases[] = {
      {"MPEG 1 L3 128k 44.1k", {3, 1, 9, 0, 0, 1}, 128, 44100, 417},
      {"MPEG 1 L3 padded", {3, 1, 9, 0, 1, 1}, 128, 44100, 418},
      {"MPEG 1 L3 320k 48k", {3, 1, 14, 1, 0, 0}, 320, 48000, 960},
      {"MPEG 1 L2 192k 32k", {3, 2, 10, 2, 0, 0}, 192, 32000, 864},
      {"MPEG 1 L1 448k 48k", {3, 3, 14, 1, 0, 0}, 448, 48000, 448},
      {"MPEG 2 L3 64k 22.05k", {2, 1, 8, 0, 0, 3}, 64, 22050, 208},
      {"MPEG 2 L2 160k 16k", {2, 2, 14, 2, 0, 0}, 160, 16000, 1440},
      {"MPEG 2.5 L3 8k 8k", {0, 1, 1, 2, 0, 3}, 8, 8000, 72},
      {"MPEG 2.5 L3 32k 11.025k", {0, 1, 4, 0, 1, 0}, 32, 11025, 209},
      // Layer I counts in 4-byte slots of 384-sample frames in every version.
      {"MPEG 1 L1 32k 44.1k", {3, 3, 1, 0, 0, 0}, 32, 44100, 32},
      {"MPEG 1 L1 32k 44.1k padded", {3, 3, 1, 0, 1, 0}, 32, 44100, 36},
      {"MPEG 2 L1 32k 22.05k", {2, 3, 1, 0, 0, 0}, 32, 22050, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FrameData f = Decoded(c.M);
    EXPECT_EQ(f.VersionID, c.M.Version);
    EXPECT_EQ(f.LayerID, c.M.Layer);
    EXPECT_EQ(f.BitRateID, c.M.BitRateID);
    EXPECT_EQ(f.SampleRateID, c.M.SampleRateID);
    EXPECT_EQ(f.PaddingBit, c.M.Padding == 1);
    EXPECT_EQ(f.ModeID, c.M.Mode);
    EXPECT_EQ(FrameBitRate(f), c.BitRate);
    EXPECT_EQ(FrameSampleRate(f), c.SampleRate);
    // For Layer I, 12 × 32000 / 44100 = 8.7 truncates to 8 slots, which is 32 bytes, or 36 with
    // padding. At 22050 Hz it is 17 slots, 68 bytes.
    EXPECT_EQ(FrameLength(f), c.Length);
  }
  // The bits the builder leaves alone.
  const std::uint8_t b[4] = {0xFF, 0xFA, 0x93, 0x3D};
  FrameData f;
  DecodeHeader(b, f);
  EXPECT_TRUE(f.ProtectionBit);
  EXPECT_TRUE(f.PrivateBit);
  EXPECT_EQ(f.ModeExtensionID, 3);
  EXPECT_TRUE(f.CopyrightBit);
  EXPECT_TRUE(f.OriginalBit);
  EXPECT_EQ(f.EmphasisID, 1);
}

TEST(MPEGaudio, LayerIStreamsAreFound) {
  // With a length of truncate(48 × rate / sample rate) the second header is missed.
  struct Case {
    Mpeg M;
    std::size_t Length;  // 4 × (12 × 32000 div sample rate)
  } cases[] = {{{3, 3, 1, 0, 0, 3}, 32}, {{2, 3, 1, 0, 0, 3}, 68}};
  // At 44.1 kHz, 12 × 32000 div 44100 = 8 gives 32 bytes, while 48 × 32000 / 44100 truncates to
  // 34. At 22050 Hz the right length is 68, against 69.
  for (const Case& c : cases) {
    const Mpeg& m = c.M;
    Bytes b = Frames(m, c.Length, 10);
    FrameData f;
    VBRData v;
    // FindFrame needs another header at the computed length, so a wrong length makes it fail.
    EXPECT_TRUE(FindFrame(b.data(), b.size(), f, v)) << int(m.Version);
  }
}

// SampleRateID 3, ModeExtensionID 4 and EmphasisID 2 are values no accepted header can carry.
// Rate, bit rate and duration read 0, so a fresh object is not Valid.
TEST(MPEGaudio, ResetState) {
  TMPEGaudio a;
  EXPECT_EQ(a.Frame().VersionID, MPEG_VERSION_UNKNOWN);
  EXPECT_EQ(a.Frame().SampleRateID, 3);
  EXPECT_EQ(a.Frame().ModeID, MPEG_CM_UNKNOWN);
  EXPECT_EQ(a.Frame().ModeExtensionID, 4);
  EXPECT_EQ(a.Frame().EmphasisID, 2);
  EXPECT_EQ(a.ChannelMode(), "Unknown");
  EXPECT_EQ(a.SampleRate(), 0u);
  EXPECT_EQ(a.BitRate(), 0);
  EXPECT_EQ(a.Duration(), 0);
  EXPECT_FALSE(a.Valid());
  EXPECT_EQ(a.ID3v1().GenreID(), 255);
}

TEST(MPEGaudio, ConstantBitRateFileWithBothTags) {
  Bytes tag2 = ID3v2Tag(Frame("TIT2", Text("Front title")), 3, 50);
  // 40 frames of 417 bytes at 128 kbit/s give 40 × 417 × 8 / 128000 = 1.0425 s.
  Bytes audio = Frames(Cbr128, Cbr128Length, 40);
  Bytes file = Bytes().Add(tag2).Add(audio).Add(ID3v1Tag({"Back title", "", "", "", "", 4, 8}));
  TMPEGaudio a;
  ASSERT_TRUE(ReadBytes(a, file));
  EXPECT_TRUE(a.Frame().Found);
  EXPECT_EQ(a.Frame().Position, 0u);
  EXPECT_EQ(a.Frame().Size, Cbr128Length);
  EXPECT_FALSE(a.VBR().Found);
  EXPECT_EQ(a.FileLength(), static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(a.SampleRate(), 44100u);
  EXPECT_EQ(a.BitRate(), 128);
  EXPECT_EQ(a.ChannelMode(), "Joint Stereo");
  // Tags and the frame's offset are not audio.
  EXPECT_DOUBLE_EQ(a.Duration(), 40.0 * Cbr128Length * 8 / 128000);
  EXPECT_TRUE(a.Valid());
  EXPECT_EQ(a.ID3v2().Title(), "Front title");
  EXPECT_EQ(a.ID3v1().Title(), "Back title");
  EXPECT_EQ(a.ID3v1().Track(), 4);
}

TEST(MPEGaudio, FrameBehindJunkAndTheSecondBlock) {
  TMPEGaudio a;
  // Junk in front: the frame's position counts from the end of the ID3v2 tag.
  Bytes tag2 = ID3v2Tag(Frame("TIT2", Text("T")));
  // Four 0xFF bytes decode to bit-rate index 15, which fails the header test, so the first frame
  // is found 123 bytes past the tag.
  Bytes file = Bytes().Add(tag2).Fill(123, 0xFF).Add(Frames(Cbr128, Cbr128Length, 20));
  ASSERT_TRUE(ReadBytes(a, file));
  EXPECT_EQ(a.Frame().Position, 123u);
  EXPECT_DOUBLE_EQ(a.Duration(), 20.0 * Cbr128Length * 8 / 128000);

  // Nothing in the first block: the block at half the file is searched.
  Bytes late = Bytes().Fill(6000, 0x11).Add(Frames(Cbr128, Cbr128Length, 30));
  ASSERT_TRUE(ReadBytes(a, late));
  EXPECT_TRUE(a.Frame().Found);
  EXPECT_TRUE(a.Valid());

  // A lone header with nothing behind it at its length is no frame.
  Bytes lone = Bytes().Add(Cbr128.Header()).Fill(5000);
  ASSERT_TRUE(ReadBytes(a, lone));
  EXPECT_FALSE(a.Frame().Found);
}

TEST(MPEGaudio, ChannelModes) {
  // Names are indexed by the header's 2-bit mode value, 0 to 3.
  const char* names[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
  for (int mode = 0; mode < 4; ++mode) {
    Mpeg m = Cbr128;
    m.Mode = mode;
    TMPEGaudio a;
    ASSERT_TRUE(ReadBytes(a, Frames(m, Cbr128Length, 10)));
    EXPECT_EQ(a.ChannelMode(), names[mode]);
  }
}

// Each offset is the 4-byte header plus the side info: 32 bytes for MPEG 1 stereo, 17 for MPEG 1
// mono and MPEG 2 stereo, and 9 for MPEG 2 and 2.5 mono. VBRI sits at 36 behind an MPEG 1 header.
TEST(MPEGaudio, XingAndVbriHeaders) {
  struct Case {
    const char* Name;
    Mpeg M;
    std::size_t Offset;
    bool Vbri;
  } cases[] = {
      {"MPEG 1 stereo", {3, 1, 9, 0, 0, 1}, 36, false},
      {"MPEG 1 mono", {3, 1, 9, 0, 0, 3}, 21, false},
      {"MPEG 2 stereo", {2, 1, 8, 0, 0, 0}, 21, false},
      {"MPEG 2.5 mono", {0, 1, 8, 0, 0, 3}, 13, false},
      {"VBRI behind MPEG 1 stereo", {3, 1, 9, 0, 0, 1}, 36, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const FrameData f = Decoded(c.M);
    const std::size_t length = FrameLength(f);
    const std::uint32_t frames = 2000;
    const std::uint32_t bytes = frames * 300;
    Bytes vbr = c.Vbri ? VBRIHeader(frames, bytes, 77) : XingHeader(frames, bytes, 55, "LAME3.99");
    TMPEGaudio a;
    ASSERT_TRUE(ReadBytes(a, Frames(c.M, length, 12, vbr, c.Offset)));
    ASSERT_TRUE(a.VBR().Found);
    EXPECT_EQ(a.VBR().ID, c.Vbri ? "VBRI" : "Xing");
    EXPECT_EQ(a.VBR().Frames, frames);
    EXPECT_EQ(a.VBR().Bytes, bytes);
    EXPECT_EQ(a.VBR().Scale, c.Vbri ? 77 : 55);
    EXPECT_EQ(a.VBR().VendorID, c.Vbri ? "" : "LAME3.99");
    // Frames average 300 bytes. For MPEG 1 at 44.1 kHz, 300 × 44100 / 144 / 1000 = 91.875 rounds
    // to 92 kbit/s, and the duration is 144 × 2000 × 8 / 44100 = 52.2 s, or 2000 frames of 1152
    // samples.
    const double coefficient = (c.M.Version == 3 ? 144.0 : 72.0);
    const double rate = FrameSampleRate(f);
    EXPECT_EQ(a.BitRate(), std::lround(300.0 * rate / coefficient / 1000));
    EXPECT_DOUBLE_EQ(a.Duration(), coefficient * frames * 8 / rate);
    EXPECT_TRUE(a.Valid());
  }
}

TEST(MPEGaudio, VbrHeaderEdgeCases) {
  TMPEGaudio a;
  // "Info" (a constant-rate encoder's header) is not a VBR header.
  ASSERT_TRUE(ReadBytes(a, Frames(Cbr128, Cbr128Length, 12, XingHeader(10, 4170, 0, "", "Info"), 36)));
  EXPECT_FALSE(a.VBR().Found);
  EXPECT_EQ(a.BitRate(), 128);

  // No frame count: the table's bit rate and the length-based duration.
  ASSERT_TRUE(ReadBytes(a, Frames(Cbr128, Cbr128Length, 12, XingHeader(0, 4170, 0, ""), 36)));
  EXPECT_TRUE(a.VBR().Found);
  EXPECT_EQ(a.BitRate(), 128);
  EXPECT_DOUBLE_EQ(a.Duration(), 12.0 * Cbr128Length * 8 / 128000);

  // An average far beyond 448 kbit/s is not valid; neither is a short play.
  ASSERT_TRUE(ReadBytes(a, Frames(Cbr128, Cbr128Length, 12, XingHeader(1, 0xFFFFFFF0u, 0, ""), 36)));
  // One frame of 0xFFFFFFF0 bytes averages about 4294967280 × 44100 / 144 / 1000, roughly 1.3
  // billion kbit/s.
  EXPECT_GT(a.BitRate(), 448);
  EXPECT_FALSE(a.Valid());
  // Two frames last 144 × 2 × 8 / 44100 = 0.052 s, which is under the tenth of a second Valid
  // needs.
  ASSERT_TRUE(ReadBytes(a, Frames(Cbr128, Cbr128Length, 12, XingHeader(2, 834, 0, ""), 36)));
  EXPECT_LT(a.Duration(), 0.1);
  EXPECT_FALSE(a.Valid());
}

TEST(MPEGaudio, ValidFromATenthOfASecond) {
  TMPEGaudio a;
  ASSERT_TRUE(ReadBytes(a, Frames(Cbr128, Cbr128Length, 3)));  // 0.078 s
  EXPECT_TRUE(a.Frame().Found);
  EXPECT_FALSE(a.Valid());
  ASSERT_TRUE(ReadBytes(a, Frames(Cbr128, Cbr128Length, 4)));  // 0.104 s
  EXPECT_TRUE(a.Valid());
}

TEST(MPEGaudio, EncoderMarkNearTheEnd) {
  // Copies Mark FromEnd bytes before the end of 30 frames and can append an ID3v1 tag whose title
  // also holds a LAME mark.
  auto withMark = [](std::size_t FromEnd, std::string_view Mark, bool Tag) {
    Bytes audio = Frames(Cbr128, Cbr128Length, 30);
    std::memcpy(audio.vec().data() + audio.size() - FromEnd, Mark.data(), Mark.size());
    if (Tag) audio.Add(ID3v1Tag({"LAME9.99 in the tag", "", "", "", "", -1, 0}));
    return audio;
  };
  struct Case {
    const char* Name;
    std::size_t FromEnd;
    const char* Mark;
    bool Tag;
    const char* Vendor;
  } cases[] = {
      {"LAME with its version", 300, "LAME3.100", false, "LAME3.10"},
      {"GOGO", 900, "GOGO-no-coda", false, "GOGO"},
      {"the last mark wins", 100, "GOGOLAME3.97", false, "LAME3.97"},
      {"before the ID3v1 tag", 200, "LAME3.98", true, "LAME3.98"},
      {"more than five frames back", 5 * Cbr128Length + 10, "LAME3.90", false, ""},
      {"mark cut by the end", 5, "LAMEx", false, "LAMEx"},
  };
  // "LAME" keeps four more characters, so "LAME3.100" gives "LAME3.10", while "GOGO" is kept
  // alone. The later of two marks is taken, and a mark inside the ID3v1 tag or more than five
  // frames back is not. A mark cut by the end of the file keeps only the bytes present.
  for (const Case& c : cases) {
    TMPEGaudio a;
    ASSERT_TRUE(ReadBytes(a, withMark(c.FromEnd, c.Mark, c.Tag)));
    EXPECT_EQ(a.VendorID(), c.Vendor) << c.Name;
  }
  // A VBR header makes the search unnecessary.
  Bytes vbr = Frames(Cbr128, Cbr128Length, 30, XingHeader(30, 30 * 417, 0, ""), 36);
  // The LAME mark 100 bytes before the end must not show up in VendorID once a VBR header was
  // found.
  std::memcpy(vbr.vec().data() + vbr.size() - 100, "LAME3.99", 8);
  TMPEGaudio a;
  ASSERT_TRUE(ReadBytes(a, vbr));
  EXPECT_EQ(a.VendorID(), "");
}

TEST(MPEGaudio, FilesWithoutFrames) {
  TMPEGaudio a;
  // A file of zeros holds no frame: read, not valid.
  ASSERT_TRUE(ReadBytes(a, Bytes().Fill(10000)));
  EXPECT_FALSE(a.Frame().Found);
  EXPECT_FALSE(a.Valid());
  EXPECT_EQ(a.Duration(), 0);

  // Without a frame even the tags found are reset.
  Bytes tagged = Bytes().Add(ID3v2Tag(Frame("TIT2", Text("x")))).Fill(5000, 0x20).Add(ID3v1Tag({"y", "", "", "", "", -1, 1}));
  ASSERT_TRUE(ReadBytes(a, tagged));
  EXPECT_FALSE(a.ID3v1().Exists());
  EXPECT_FALSE(a.ID3v2().Exists());
  EXPECT_EQ(a.FileLength(), 0);

  // Too short for a tag: a file error.
  EXPECT_FALSE(ReadBytes(a, Bytes().Fill(9)));
  EXPECT_FALSE(ReadBytes(a, Frames(Cbr128, 100, 1)));
}

TEST(MPEGaudio, TruncatedAndHostileFiles) {
  // Every prefix of a valid file reads without a fault, and never claims more than the
  // bytes present.
  Bytes tag2 = ID3v2Tag(Bytes().Add(Frame("TIT2", Text("T"))).Add(Frame("COMM", Bytes().U8(1).Str("eng"))), 3);
  Bytes full = Bytes().Add(tag2).Add(Frames(Cbr128, Cbr128Length, 12, XingHeader(12, 5004, 1, "LAME"), 36));
  full.Add(ID3v1Tag({"a", "b", "c", "2000", "d", 1, 2}));
  // Prefixes grow by 7 bytes up to the full file. The return value is not checked, only that
  // FileLength and the found frame stay within the given bytes, with one search block of slack for
  // the frame.
  for (std::size_t n = 0; n <= full.size(); n += 7) {
    Bytes cut;
    cut.vec().assign(full.vec().begin(), full.vec().begin() + static_cast<std::ptrdiff_t>(n));
    TMPEGaudio a;
    ReadBytes(a, cut);
    EXPECT_LE(a.FileLength(), static_cast<std::int64_t>(n));
    EXPECT_LE(a.Frame().Position + a.Frame().Size, n + MPEG_SEARCH_BLOCK);
  }
  // An ID3v2 size larger than the file: the audio is searched from the start.
  Bytes lying = Bytes().Add(Frames(Cbr128, Cbr128Length, 10));
  // Ten header bytes with size bytes 7F 7F 7F 7F, a synchsafe size of 2^28 − 1, are written over
  // the start of the first frame.
  Bytes head = Bytes().Str("ID3").U8(3).U8(0).U8(0).U8(0x7F).U8(0x7F).U8(0x7F).U8(0x7F);
  std::memcpy(lying.vec().data(), head.data(), head.size());
  TMPEGaudio a;
  ASSERT_TRUE(ReadBytes(a, lying));
  // The size past the end reads as 0, and the search still finds frames among the ones whose
  // headers are intact.
  EXPECT_EQ(a.ID3v2().Size(), 0u);
  EXPECT_TRUE(a.Frame().Found);
}

TEST(MPEGaudio, ReadsFiles) {
  TempFile f(Frames(Cbr128, Cbr128Length, 20), "song.mp3");
  TMPEGaudio a;
  ASSERT_TRUE(a.ReadFromFile(f.Path()));
  EXPECT_TRUE(a.Valid());
  // A failed read also clears the earlier result, so Valid turns false.
  EXPECT_FALSE(a.ReadFromFile(f.Dir() + "/gone.mp3"));
  EXPECT_FALSE(a.Valid());
}
