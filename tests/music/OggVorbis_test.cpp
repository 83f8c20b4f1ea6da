/*
 * Tests TOggVorbis by building Ogg streams in memory with the fixture helpers and reading them
 * back through ReadBytes, or from a temporary file. OggFile lays out four pages: the
 * identification header, the comment header followed by a setup packet, and two audio pages whose
 * granule positions carry the sample count. OggSpec holds the values each test changes. The tests
 * check the header fields, how comment names are matched and their values decoded, the duration
 * and bit-rate arithmetic, and how hostile, cut or foreign input is handled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MusicFixtures.h"
#include "music/OggVorbis.h"

using namespace music;
using namespace musictest;

namespace {

// Audio-like bytes that never spell "OggS".
Bytes Noise(std::size_t n, std::uint8_t Seed = 1) {
  Bytes b;
  // The seed is spread by a large odd multiplier so that neighbouring seeds start the linear
  // congruential sequence at distant states.
  std::uint32_t x = Seed * 2654435761u;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Setting the top bit keeps every byte at 0x80 or above, while 'O', 'g' and 'S' are all below
    // 0x80, so the noise can never contain a false page capture pattern.
    b.U8(static_cast<std::uint8_t>(0x80 | (x >> 24)));
  }
  return b;
}

// The defaults give a 10-second stream: 441000 samples at 44100 Hz.
struct OggSpec {
  std::uint8_t Channels = 2;
  std::uint32_t Rate = 44100;
  std::int32_t Nominal = 128000;
  std::vector<std::string> Comments = {"TITLE=Song", "ARTIST=Band"};
  std::string Vendor = "Xiph.Org libVorbis I 20200704 (Reducing Environment)";
  std::uint64_t LastGranule = 441000;
  std::size_t AudioBytes = 3000;
};

Bytes OggFile(const OggSpec& s) {
  Bytes b;
  b.Add(OggPage(0x02, 0, 0, {VorbisIdent(s.Channels, s.Rate, s.Nominal)}));
  // The second page holds two packets: the comment header, then a type-5 "vorbis" packet padded
  // with noise in place of the setup header.
  b.Add(OggPage(0x00, 0, 1, {VorbisComments(s.Vendor, s.Comments), Bytes().U8(5).Str("vorbis").Add(Noise(200, 9))}));
  // The middle page gets half the final granule; the expected Samples of 441000 shows that only
  // the last page's granule counts.
  b.Add(OggPage(0x00, s.LastGranule / 2, 2, {Noise(s.AudioBytes / 2, 2)}));
  // Flag 0x04 marks the last page; the odd-safe split keeps the audio at exactly AudioBytes, e.g.
  // 3001 gives 1500 + 1501.
  b.Add(OggPage(0x04, s.LastGranule, 3, {Noise(s.AudioBytes - s.AudioBytes / 2, 3)}));
  return b;
}

}  // namespace

TEST(OggVorbis, ReadsHeadersCommentsAndTheLastPage) {
  OggSpec spec;
  spec.Comments = {"TITLE=Song",        "artist=Band", "Album=Record", "TRACKNUMBER=3/10", "DATE=2001-02-03",
                   "GENRE=Ambient",     "COMMENT=  Spaced  ", "UNKNOWN=ignored"};
  Bytes file = OggFile(spec);
  TOggVorbis o;
  ASSERT_TRUE(ReadBytes(o, file));
  EXPECT_EQ(o.FileSize(), static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(o.ChannelModeID(), 2);
  EXPECT_EQ(o.SampleRate(), 44100u);
  EXPECT_EQ(o.BitRateNominal(), 128);
  EXPECT_EQ(o.Samples(), 441000);
  EXPECT_EQ(o.ID3v2Size(), 0u);
  EXPECT_EQ(o.Title(), "Song");
  EXPECT_EQ(o.Artist(), "Band");  // names match whatever their case
  EXPECT_EQ(o.Album(), "Record");
  EXPECT_EQ(o.Track(), 3);
  EXPECT_EQ(o.Date(), "2001-02-03");
  EXPECT_EQ(o.Genre(), "Ambient");
  // Whitespace around the value is trimmed: "  Spaced  " becomes "Spaced".
  EXPECT_EQ(o.Comment(), "Spaced");
  EXPECT_EQ(o.Vendor(), spec.Vendor);
  // 441000 samples / 44100 Hz = 10.0 s.
  EXPECT_DOUBLE_EQ(o.Duration(), 10.0);
  // The whole file size over 10 s gives bytes per second, and dividing by 125 turns that into
  // kbit/s (1000 bits / 8).
  EXPECT_EQ(o.BitRate(), std::lround(file.size() / 10.0 / 125));
  EXPECT_TRUE(o.Valid());
}

TEST(OggVorbis, FallbackNamesAndTheirPrecedence) {
  OggSpec spec;
  spec.Comments = {"PERFORMER=Player", "DESCRIPTION=About it"};
  TOggVorbis o;
  ASSERT_TRUE(ReadBytes(o, OggFile(spec)));
  EXPECT_EQ(o.Artist(), "Player");
  EXPECT_EQ(o.Comment(), "About it");
  spec.Comments = {"PERFORMER=Player", "ARTIST=Artist", "DESCRIPTION=About it", "COMMENT=Said"};
  ASSERT_TRUE(ReadBytes(o, OggFile(spec)));
  EXPECT_EQ(o.Artist(), "Artist");
  EXPECT_EQ(o.Comment(), "Said");
}

TEST(OggVorbis, CommentValuesAreDecodedIntoTheCodePage) {
  struct Case {
    const char* Comment;
    const char* Title;
  } cases[] = {
      {"TITLE=Привет", "Привет"},
      {"TITLE=日本 rock", "?? rock"},         // three-byte sequences outside the code page
      {"TITLE=ab\xF0\x9F\x98\x80" "cd", "ab"},   // a four-byte sequence ends the text
      {"TITLE=x\xC3", "x"},                      // so does a cut one
      {"TITLE=a\x80z", "a"},                     // and a stray continuation byte
      {"TITLE=  padded\t", "padded"},
      {"TITLE=a=b", "a=b"},
  };
  for (const Case& c : cases) {
    OggSpec spec;
    spec.Comments = {c.Comment};
    TOggVorbis o;
    ASSERT_TRUE(ReadBytes(o, OggFile(spec)));
    EXPECT_EQ(o.Title(), c.Title) << c.Comment;
  }
}

TEST(OggVorbis, LongCommentsAreCutAndTheWalkGoesOn) {
  OggSpec spec;
  spec.Comments = {"COMMENT=" + std::string(300, 'c'), "TITLE=After"};
  TOggVorbis o;
  ASSERT_TRUE(ReadBytes(o, OggFile(spec)));
  // The 250-byte cap covers the whole "COMMENT=..." field, so the 8-byte name leaves 242 bytes of
  // value.
  EXPECT_EQ(o.Comment(), std::string(250 - 8, 'c'));
  // The cut entry is skipped over rather than ending the walk, so the entry after it is still
  // read.
  EXPECT_EQ(o.Title(), "After");
}

TEST(OggVorbis, ReadAfterAnID3v2Tag) {
  Bytes tag = ID3v2Tag(Frame("TIT2", Text("id3 title")), 3, 100);
  Bytes file = Bytes().Add(tag).Add(OggFile(OggSpec()));
  TOggVorbis o;
  ASSERT_TRUE(ReadBytes(o, file));
  EXPECT_EQ(o.ID3v2Size(), tag.size());
  EXPECT_EQ(o.Title(), "Song");
  EXPECT_EQ(o.BitRate(), std::lround((file.size() - tag.size()) / 10.0 / 125));
  EXPECT_TRUE(o.Valid());

  // A tag size beyond the file is taken as no tag: the file is then no Ogg stream.
  file[6] = 0x7F;
  // Byte 6 is the first byte of the tag's four-byte size field; 0x7F there makes the size far
  // larger than the file.
  EXPECT_FALSE(ReadBytes(o, file));
}

TEST(OggVorbis, DurationFromTheNominalRateWithoutALastPage) {
  struct Case {
    const char* Name;
    Bytes Tail;
  } cases[] = {
      // The last "OggS" lies further back than the 50 windows reach.
      {"long last page", OggPage(0x04, 441000, 2, {Noise(13000, 4)})},
      // A granule position of -1 marks a page on which no packet ends.
      {"no granule", OggPage(0x04, ~0ull, 2, {Noise(800, 4)})},
  };
  for (const Case& c : cases) {
    OggSpec spec;
    Bytes file;
    file.Add(OggPage(0x02, 0, 0, {VorbisIdent(2, 44100, 128000)}));
    file.Add(OggPage(0x00, 0, 1, {VorbisComments("v", {})}));
    file.Add(c.Tail);
    TOggVorbis o;
    ASSERT_TRUE(ReadBytes(o, file)) << c.Name;
    // A Samples value of zero or less means no sample count came from a last page.
    EXPECT_LE(o.Samples(), 0) << c.Name;
    // At the nominal 128 kbit/s the stream runs 16000 bytes a second, so the expected duration
    // reduces to file size / 16000.
    EXPECT_DOUBLE_EQ(o.Duration(), file.size() / 128.0 / 2 / 125 * 2) << c.Name;
  }
}

// The cases show halves rounded to even (1500 to 2, 2500 to 2), negative rates read as 0, and very
// large rates capped at 0xFFFF.
TEST(OggVorbis, NominalRateIsRoundedKilobits) {
  struct Case {
    std::int32_t Nominal;
    int Expected;
  } cases[] = {{128000, 128}, {499, 0}, {1500, 2}, {2500, 2}, {-1, 0}, {-500000, 0}, {0x7FFFFFFF, 0xFFFF}};
  for (const Case& c : cases) {
    OggSpec spec;
    spec.Nominal = c.Nominal;
    TOggVorbis o;
    ASSERT_TRUE(ReadBytes(o, OggFile(spec)));
    EXPECT_EQ(o.BitRateNominal(), c.Expected) << c.Nominal;
  }
}

TEST(OggVorbis, Validity) {
  struct Case {
    const char* Name;
    std::uint8_t Channels;
    std::uint32_t Rate;
    std::uint64_t Granule;
    bool Valid;
  } cases[] = {
      {"mono", 1, 22050, 22050, true},
      {"three channels", 3, 44100, 441000, false},
      {"no channels", 0, 44100, 441000, false},
      {"no sample rate", 2, 0, 441000, false},
      {"a tenth of a second", 2, 44100, 4410, false},
      {"96 kHz keeps its rate", 2, 96000, 960000, true},
  };
  for (const Case& c : cases) {
    OggSpec spec;
    spec.Channels = c.Channels;
    spec.Rate = c.Rate;
    spec.LastGranule = c.Granule;
    TOggVorbis o;
    ASSERT_TRUE(ReadBytes(o, OggFile(spec)));
    EXPECT_EQ(o.Valid(), c.Valid) << c.Name;
    // SampleRate reports the header's rate even when the stream is judged invalid.
    EXPECT_EQ(o.SampleRate(), c.Rate) << c.Name;
  }
  OggSpec hi;
  hi.Rate = 96000;
  hi.LastGranule = 960000;
  TOggVorbis o;
  ASSERT_TRUE(ReadBytes(o, OggFile(hi)));
  EXPECT_DOUBLE_EQ(o.Duration(), 10.0);
}

TEST(OggVorbis, NotVorbis) {
  TOggVorbis o;
  EXPECT_FALSE(ReadBytes(o, Bytes().Fill(5000)));
  EXPECT_FALSE(ReadBytes(o, Bytes().Str("OggS")));
  // A first packet of type 0x7F with "FLAC" is not a Vorbis identification header, so the read
  // fails despite a valid page.
  Bytes notVorbis = OggPage(0x02, 0, 0, {Bytes().U8(0x7F).Str("FLAC").Fill(40)});
  EXPECT_FALSE(ReadBytes(o, notVorbis.Add(Noise(3000))));
  // A failed read leaves FileSize at 0.
  EXPECT_EQ(o.FileSize(), 0);
  // Without a comment header the stream still reads.
  Bytes bare = OggPage(0x02, 0, 0, {VorbisIdent(2, 44100, 128000)});
  bare.Add(OggPage(0x04, 44100, 1, {Noise(2000)}));
  ASSERT_TRUE(ReadBytes(o, bare));
  EXPECT_EQ(o.Title(), "");
  // With a single page, its granule of 44100 gives the sample count.
  EXPECT_EQ(o.Samples(), 44100);
  EXPECT_TRUE(o.Valid());
}

TEST(OggVorbis, HostileCommentHeaders) {
  auto file = [](const Bytes& Comments) {
    Bytes b;
    b.Add(OggPage(0x02, 0, 0, {VorbisIdent(2, 44100, 128000)}));
    b.Add(OggPage(0x00, 0, 1, {Comments}));
    b.Add(OggPage(0x04, 441000, 2, {Noise(2000)}));
    return b;
  };
  struct Case {
    const char* Name;
    Bytes Comments;
    const char* Title;
  } cases[] = {
      {"comment length past the end",
       Bytes().U8(3).Str("vorbis").U32(1).Str("v").U32(3).U32(10).Str("TITLE=Kept").U32(0x7FFFFFFF).Str("ARTIST=x"),
       "Kept"},
      {"vendor length of 4 GiB", Bytes().U8(3).Str("vorbis").U32(0xFFFFFFFF).Str("TITLE=x"), ""},
      {"count far beyond the comments",
       Bytes().U8(3).Str("vorbis").U32(1).Str("v").U32(0xFFFFFFFF).U32(10).Str("TITLE=Kept"), "Kept"},
      {"header cut after its type", Bytes().U8(3).Str("vorbis"), ""},
  };
  // In each case the read still succeeds and the last page still gives 441000 samples; only
  // entries lying wholly inside the packet, and read before the walk stops, can set the title.
  for (const Case& c : cases) {
    TOggVorbis o;
    ASSERT_TRUE(ReadBytes(o, file(c.Comments))) << c.Name;
    EXPECT_EQ(o.Title(), c.Title) << c.Name;
    EXPECT_EQ(o.Samples(), 441000) << c.Name;
  }
  // Every prefix of a whole file reads without a fault.
  Bytes whole = OggFile(OggSpec());
  // Prefixes are cut in steps of 5 bytes; the result of ReadBytes is ignored because short
  // prefixes may pass or fail.
  for (std::size_t n = 0; n < whole.size(); n += 5) {
    Bytes cut;
    // The iterator offset is cast because iterator arithmetic takes a signed difference type.
    cut.vec().assign(whole.vec().begin(), whole.vec().begin() + static_cast<std::ptrdiff_t>(n));
    TOggVorbis o;
    ReadBytes(o, cut);
    // Whatever the outcome, the reported size never exceeds the bytes given.
    EXPECT_LE(o.FileSize(), static_cast<std::int64_t>(n));
  }
}

TEST(OggVorbis, ReadsFiles) {
  TempFile f(OggFile(OggSpec()), "a.ogg");
  TOggVorbis o;
  ASSERT_TRUE(o.ReadFromFile(f.Path()));
  EXPECT_TRUE(o.Valid());
  EXPECT_FALSE(o.ReadFromFile(f.Dir() + "/b.ogg"));
  // A failed read of a missing file also clears the validity left by the earlier successful read.
  EXPECT_FALSE(o.Valid());
}
