/*
 * Checks the ID3v2 reader against tags built by the fixture helpers, usually followed by 400 bytes
 * of filler audio. It covers text, comment, link and genre frames in versions 2.2, 2.3 and 2.4,
 * synchsafe sizes, UTF-16 and code-page text, fallback frames and track parsing. It also covers
 * skipped frames, cut lengths, and tag or frame sizes that run past the file. Each case reads
 * bytes into a TID3v2 and compares its getters with the expected strings and numbers.
 */
#include <gtest/gtest.h>

#include "MusicFixtures.h"
#include "music/ID3v2.h"

using namespace music;
using namespace musictest;

namespace {

// Audio follows the tag because an ID3v2 tag is read from the start of the file.
Bytes WithAudio(const Bytes& Tag) { return Bytes().Add(Tag).Fill(400, 0x55); }

// COMM: encoding, language, description, text.
Bytes Comment(std::string_view Description, std::string_view Text) {
  // Encoding byte 0 selects 8-bit text. The zero byte ends the description, which is how the
  // reader finds where the comment text begins.
  return Bytes().U8(0).Str("eng").Str(Description).U8(0).Str(Text);
}

}  // namespace

TEST(ID3v2, ReadsEveryTextFrameOfVersion23) {
  Bytes frames;
  frames.Add(Frame("TIT2", Text("Title")))
      .Add(Frame("TPE1", Text(" Artist ")))
      .Add(Frame("TALB", Text("Album")))
      .Add(Frame("TRCK", Text("7/12")))
      .Add(Frame("TYER", Text("2003")))
      .Add(Frame("TCON", Text("(17)Rock")))
      .Add(Frame("COMM", Comment("desc", "The comment")))
      .Add(Frame("TCOM", Text("Composer")))
      .Add(Frame("TENC", Text("Encoder")))
      .Add(Frame("TCOP", Text("Copyright")))
      .Add(Frame("TLAN", Text("rus")))
      .Add(Frame("WXXX", Bytes().U8(0).Str("home").U8(0).Str("http://example.org/")));
  TID3v2 t;
  // Size() is compared with the whole built tag, so the reported size counts the header as well as
  // the frames.
  Bytes tag = ID3v2Tag(frames, 3, 64);
  ASSERT_TRUE(ReadBytes(t, WithAudio(tag)));
  EXPECT_TRUE(t.Exists());
  EXPECT_EQ(t.VersionID(), 3);
  EXPECT_EQ(t.Size(), tag.size());
  EXPECT_EQ(t.Title(), "Title");
  EXPECT_EQ(t.Artist(), "Artist");
  EXPECT_EQ(t.Album(), "Album");
  // Track takes the number before the slash, while TrackString keeps the frame text as written.
  EXPECT_EQ(t.Track(), 7);
  EXPECT_EQ(t.TrackString(), "7/12");
  EXPECT_EQ(t.Year(), "2003");
  EXPECT_EQ(t.Genre(), "Rock");
  EXPECT_EQ(t.Comment(), "The comment");
  EXPECT_EQ(t.Composer(), "Composer");
  EXPECT_EQ(t.Encoder(), "Encoder");
  EXPECT_EQ(t.Copyright(), "Copyright");
  EXPECT_EQ(t.Language(), "rus");
  EXPECT_EQ(t.Link(), "http://example.org/");
}

TEST(ID3v2, Version22UsesThreeCharacterFrames) {
  Bytes frames;
  frames.Add(Frame22("TT2", Text("Short title")))
      .Add(Frame22("TP1", Text("Short artist")))
      .Add(Frame22("TRK", Text("3")))
      .Add(Frame22("COM", Comment("", "Old comment")))
      .Add(Frame22("TIT2", Text("not a 2.2 frame")));  // four letters: misread and ignored
  TID3v2 t;
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(frames, 2, 10))));
  EXPECT_EQ(t.VersionID(), 2);
  EXPECT_EQ(t.Title(), "Short title");
  EXPECT_EQ(t.Artist(), "Short artist");
  EXPECT_EQ(t.Track(), 3);
  EXPECT_EQ(t.Comment(), "Old comment");
}

TEST(ID3v2, Version24SizesAreSynchsafe) {
  // A 200-byte frame: size bytes 00 00 01 48. Read as a plain 32-bit number that would be
  // 328 and the next frame would be missed.
  Bytes big = Text(std::string(199, 'x'));
  // Text adds one encoding byte, so the frame body is 200 bytes. Since 200 = 1 × 128 + 72, the low
  // two synchsafe bytes are 0x01 and 0x48.
  Bytes f = Frame("TIT2", big, 4);
  ASSERT_EQ(f[4], 0x00);
  ASSERT_EQ(f[6], 0x01);
  ASSERT_EQ(f[7], 0x48);
  TID3v2 t;
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(Bytes().Add(f).Add(Frame("TPE1", Text("Next"), 4)), 4, 20))));
  EXPECT_EQ(t.Title(), std::string(199, 'x'));
  // The artist is found only if the first frame's size was decoded seven bits per byte as 200.
  EXPECT_EQ(t.Artist(), "Next");
}

TEST(ID3v2, UnicodeCommentDropsDescriptionAndByteOrderMark) {
  // The description ends in an ASCII letter, so its terminator is preceded by a zero high
  // byte: only a search aligned to 16-bit units finds the right one.
  Bytes comm;
  // Encoding 1 is UTF-16 with a byte order mark. Both the description's and the text's own FF FE
  // marks must be absent from the result.
  comm.U8(1).Str("eng").U8(0xFF).U8(0xFE).Utf16(u"iTunA").U16(0).U8(0xFF).U8(0xFE).Utf16(u"Комментарий");
  TID3v2 t;
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(Frame("COMM", comm)))));
  EXPECT_EQ(t.Comment(), "Комментарий");
}

// UTF-16 text is brought to the 8-bit code page, and 8-bit bytes are read as CP1251. A letter
// outside CP1251, such as Ü or the two CJK characters, therefore comes back as '?'.
TEST(ID3v2, UnicodeTextGoesThroughTheCodePage) {
  struct Case {
    const char* Name;
    Bytes Data;
    const char* Expected;
  } cases[] = {
      {"little-endian with mark", TextU(u"Песня"), "Песня"},
      {"no mark is little-endian", Bytes().U8(1).Utf16(u"Plain"), "Plain"},
      {"big-endian mark", Bytes().U8(1).U8(0xFE).U8(0xFF).Utf16(u"Big Ünd", true), "Big ?nd"},
      {"missing characters become ?", TextU(u"日本 rock"), "?? rock"},
      {"text stops at a zero unit", Bytes().U8(1).Utf16(u"ab").U16(0).Utf16(u"cd"), "ab"},
      {"blanks and controls trimmed", TextU(u"\t x \r\n"), "x"},
      {"8-bit text is CP1251", Text("\xCF\xF0\xE8"), "При"},
  };
  for (const Case& c : cases) {
    TID3v2 t;
    ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(Frame("TIT2", c.Data)))));
    EXPECT_EQ(t.Title(), c.Expected) << c.Name;
  }
}

// Genre keeps only what follows the last ')'. Text with no parenthesis is kept whole, and a lone
// reference such as "(17)" gives an empty genre.
TEST(ID3v2, GenreKeepsWhatFollowsTheLastParenthesis) {
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {{"(17)Rock", "Rock"}, {"(4)(17)Dance Rock", "Dance Rock"}, {"Rock", "Rock"}, {"(17)", ""}};
  for (const Case& c : cases) {
    TID3v2 t;
    ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(Frame("TCON", Text(c.In))))));
    EXPECT_EQ(t.Genre(), c.Out) << c.In;
  }
}

// TIT1, TOPE and TOAL fill title, artist and album when those frames are missing or empty. TDRC
// gives a year cut to its first four characters, so "2004-05-06" becomes "2004".
TEST(ID3v2, FallbackFramesFillEmptyFields) {
  Bytes frames;
  frames.Add(Frame("TIT1", Text("Group title")))
      .Add(Frame("TOPE", Text("Original artist")))
      .Add(Frame("TOAL", Text("Original album")))
      .Add(Frame("TDRC", Text("2004-05-06")))
      .Add(Frame("TALB", Text("")));  // empty: the fallback still applies
  TID3v2 t;
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(frames, 4))));
  EXPECT_EQ(t.Title(), "Group title");
  EXPECT_EQ(t.Artist(), "Original artist");
  EXPECT_EQ(t.Album(), "Original album");
  EXPECT_EQ(t.Year(), "2004");

  // When both frames are present, TYER is taken over TDRC, even in a version 2.4 tag.
  Bytes both = Bytes().Add(Frame("TYER", Text("1990"))).Add(Frame("TDRC", Text("2004")));
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(both, 4))));
  EXPECT_EQ(t.Year(), "1990");
}

// Track accepts only digits before the slash that fit in 0 to 255. "256" is out of range, and a
// letter, a leading slash or a minus sign all give 0, while TrackString still returns the text
// unchanged.
TEST(ID3v2, TrackNumberBeforeTheSlash) {
  struct Case {
    const char* In;
    int Track;
  } cases[] = {{"5", 5}, {"12/20", 12}, {"255", 255}, {"256", 0}, {"A1", 0}, {"/3", 0}, {"-2", 0}};
  for (const Case& c : cases) {
    TID3v2 t;
    ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(Frame("TRCK", Text(c.In))))));
    EXPECT_EQ(t.Track(), c.Track) << c.In;
    EXPECT_EQ(t.TrackString(), c.In);
  }
}

// The fourth argument of Frame holds frame flags: 0x80 is the compression bit of a 2.3 frame's
// second flag byte, and 0x08 is the compression bit in 2.4. Ten zero bytes before a frame read as
// padding, so the walk ends before it.
TEST(ID3v2, FramesThatAreNotTaken) {
  struct Case {
    const char* Name;
    Bytes Frames;
    int Version;
  } cases[] = {
      // Only 8-bit and UTF-16 text is read; version 2.4's other encodings are left out.
      {"UTF-8 encoding", Frame("TIT2", Bytes().U8(3).Str("utf8"), 4), 4},
      {"big-endian encoding", Frame("TIT2", Bytes().U8(2).Utf16(u"be", true), 4), 4},
      {"compressed 2.3 frame", Frame("TIT2", Text("zipped"), 3, 0x80), 3},
      {"compressed 2.4 frame", Frame("TIT2", Text("zipped"), 4, 0x08), 4},
      {"behind padding", Bytes().Fill(10).Add(Frame("TIT2", Text("hidden"))), 3},
      {"lower-case identifier", Frame("tit2", Text("lower")), 3},
  };
  for (const Case& c : cases) {
    TID3v2 t;
    // Each skipped frame still leaves a tag that exists; only the title stays empty.
    ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(c.Frames, c.Version))));
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.Title(), "") << c.Name;
  }
  // A compressed frame is stepped over, not a stopping point.
  TID3v2 t;
  // A compressed frame's size is still used to step to the next frame, which is why TPE1 after it
  // is read.
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(
                               Bytes().Add(Frame("TIT2", Text("zipped"), 3, 0x80)).Add(Frame("TPE1", Text("After")))))));
  EXPECT_EQ(t.Artist(), "After");
}

TEST(ID3v2, LongFramesAreCutAndSkipped) {
  Bytes frames;
  // The title keeps 499 of the 2000 characters, yet the next frame is still found. So the walk
  // advances by the frame's full size, not by what was copied.
  frames.Add(Frame("TIT2", Text(std::string(2000, 'L')))).Add(Frame("TPE1", Text("Follows")));
  TID3v2 t;
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(frames))));
  EXPECT_EQ(t.Title(), std::string(499, 'L'));
  EXPECT_EQ(t.Artist(), "Follows");

  // A UTF-16 text of 500 bytes and more ends within the buffer, never past it.
  Bytes u = Bytes().U8(1);
  // 300 UTF-16 units of 'ж' make 600 bytes of text. Only 249 letters are kept, each two bytes in
  // the returned string, which gives 498.
  for (int i = 0; i < 300; ++i) u.U16(u'ж');
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(Frame("TIT2", u)))));
  EXPECT_EQ(t.Title().size(), 249u * 2);
}

TEST(ID3v2, HeaderSizeAndVersions) {
  TID3v2 t;
  // The footer flag adds 10 bytes more.
  Bytes footer = ID3v2Tag(Frame("TIT2", Text("F")), 4, 0, 0x10);
  std::size_t plain = footer.size();
  ASSERT_TRUE(ReadBytes(t, WithAudio(footer.Add(Bytes().Str("3DI").Fill(7)))));
  EXPECT_EQ(t.Size(), plain + 10);
  EXPECT_EQ(t.Title(), "F");

  // A size beyond the file's end gives 0 and no frames.
  Bytes huge = ID3v2Tag(Frame("TIT2", Text("lost")));
  // Byte 6 is the first of the four synchsafe size bytes. 0x7F there makes the claimed size far
  // larger than these bytes, and here no audio follows the tag.
  huge[6] = 0x7F;
  ASSERT_TRUE(ReadBytes(t, huge));
  EXPECT_TRUE(t.Exists());
  EXPECT_EQ(t.Size(), 0u);
  EXPECT_EQ(t.Title(), "");

  // Unknown versions: the tag exists and has its size, but no frames are read.
  for (int version : {1, 5}) {
    ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(Frame("TIT2", Text("v")), version))));
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.VersionID(), version);
    EXPECT_GT(t.Size(), 0u);
    EXPECT_EQ(t.Title(), "");
  }

  // No tag: true, nothing exists; under 10 bytes: a file error.
  ASSERT_TRUE(ReadBytes(t, Bytes().Fill(100)));
  EXPECT_FALSE(t.Exists());
  // Four bytes, "ID3" and a version byte, are fewer than the 10-byte header needs, so the read
  // fails.
  EXPECT_FALSE(ReadBytes(t, Bytes().Str("ID3").U8(3)));
}

// Each second frame either claims more bytes than remain or stops inside its own header. The title
// read before it must survive, and the artist stays empty.
TEST(ID3v2, HostileFrameSizesEndTheWalkKeepingWhatWasFound) {
  struct Case {
    const char* Name;
    Bytes Second;
  } cases[] = {
      {"size past the file", Bytes().Str("TPE1").U32BE(0x7FFFFFF0).U16(0).Add(Text("x"))},
      {"size of 4 GiB", Bytes().Str("TPE1").U32BE(0xFFFFFFFF).U16(0)},
      {"header cut short", Bytes().Str("TPE")},
  };
  for (const Case& c : cases) {
    Bytes frames = Bytes().Add(Frame("TIT2", Text("Kept"))).Add(c.Second);
    // The tag claims exactly its bytes, and the file ends with it.
    Bytes tag = ID3v2Tag(frames);
    TID3v2 t;
    ASSERT_TRUE(ReadBytes(t, tag)) << c.Name;
    EXPECT_EQ(t.Title(), "Kept") << c.Name;
    EXPECT_EQ(t.Artist(), "") << c.Name;
  }
}

TEST(ID3v2, LinkAddressIsEightBitText) {
  // The description may be UTF-16; the address after it never is.
  Bytes w;
  // Encoding 1 covers the UTF-16 description and its zero unit. The address after it is plain
  // bytes and must come back unchanged.
  w.U8(1).U8(0xFF).U8(0xFE).Utf16(u"Сайт").U16(0).Str("http://example.org/ru");
  TID3v2 t;
  ASSERT_TRUE(ReadBytes(t, WithAudio(ID3v2Tag(Frame("WXXX", w)))));
  EXPECT_EQ(t.Link(), "http://example.org/ru");
}

TEST(ID3v2, ReadsFiles) {
  TempFile f(WithAudio(ID3v2Tag(Frame("TIT2", Text("On disk")))));
  TID3v2 t;
  ASSERT_TRUE(t.ReadFromFile(f.Path()));
  EXPECT_EQ(t.Title(), "On disk");
  // A missing file makes ReadFromFile return false.
  EXPECT_FALSE(t.ReadFromFile(f.Dir() + "/none.mp3"));
}
