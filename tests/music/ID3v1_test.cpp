/*
 * Checks the ID3v1 reader on synthetic files: filler audio with a 128-byte tag appended. It covers
 * trimmed field text, how the two bytes before the genre choose between versions 1.0 and 1.1,
 * genre names by number, code-page text, and the results for tagless, short and missing files.
 * Each test builds bytes with the fixture helpers, reads them through ReadBytes or ReadFromFile,
 * then checks the TID3v1 getters.
 */
#include <gtest/gtest.h>

#include "MusicFixtures.h"
#include "music/ID3v1.h"

using namespace music;
using namespace musictest;

namespace {

// Puts Audio bytes of 0x55 ahead of the tag, so the tag fills the file's last 128 bytes, where an
// ID3v1 tag lives.
Bytes WithTag(const Bytes& Tag, std::size_t Audio = 300) { return Bytes().Fill(Audio, 0x55).Add(Tag); }

}  // namespace

TEST(ID3v1, ReadsVersion10Fields) {
  TID3v1 t;
  // The title's trailing blanks and the comment's two leading blanks are trimmed. The comment
  // fills all 30 bytes of its field, and with a track of -1 the expectations are version 1.0 and
  // track 0.
  Bytes tag = ID3v1Tag({"Title  ", "Artist", "Album", "1999", "  A comment of exactly thirty!", -1, 17});
  ASSERT_TRUE(ReadBytes(t, WithTag(tag)));
  EXPECT_TRUE(t.Exists());
  EXPECT_EQ(t.VersionID(), TAG_VERSION_1_0);
  EXPECT_EQ(t.Title(), "Title");
  EXPECT_EQ(t.Artist(), "Artist");
  EXPECT_EQ(t.Album(), "Album");
  EXPECT_EQ(t.Year(), "1999");
  EXPECT_EQ(t.Comment(), "A comment of exactly thirty!");
  EXPECT_EQ(t.Track(), 0);
  EXPECT_EQ(t.GenreID(), 17);
  EXPECT_EQ(t.Genre(), "Rock");
}

TEST(ID3v1, Version11ByZeroOrBlankBeforeTheTrackByte) {
  struct Case {
    std::uint8_t B125, B126;
    std::uint8_t Version;
    std::uint8_t Track;
  } cases[] = {
      {0, 7, TAG_VERSION_1_1, 7},     // the standard 1.1 layout
      {' ', 9, TAG_VERSION_1_1, 9},   // a blank separator also counts
      {0, 0, TAG_VERSION_1_0, 0},     // zero track byte: 1.0
      {' ', ' ', TAG_VERSION_1_0, 0}, // blank-padded 1.0 comment
      {'x', 5, TAG_VERSION_1_0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.B125) << "," << int(c.B126));
    Bytes tag = ID3v1Tag({"T", "", "", "", "Twenty-eight characters here", -1, 0});
    // Bytes 125 and 126 are the last two of the 30-byte comment field, which runs from offset 97
    // to 126. The 28-character comment ends just before them, so only these two bytes change from
    // case to case.
    tag[125] = c.B125;
    tag[126] = c.B126;
    TID3v1 t;
    ASSERT_TRUE(ReadBytes(t, WithTag(tag)));
    EXPECT_EQ(t.VersionID(), c.Version);
    EXPECT_EQ(t.Track(), c.Track);
    if (c.Version == TAG_VERSION_1_1) {
      EXPECT_EQ(t.Comment(), "Twenty-eight characters here");
    }
  }
}

TEST(ID3v1, GenreNamesFollowTheListIncludingItsSpellings) {
  struct Case {
    std::uint8_t ID;
    const char* Name;
  } cases[] = {{0, "Blues"},         {12, "Other"},      {67, "Psychadelic"}, {79, "Hard Rock"},
               {80, "Folk"},         {92, "Progessive Rock"}, {144, "Trash Metal"}, {145, "Anime"},
               {146, "JPop"},        {147, "Synthpop"},  {148, ""},           {255, ""}};
  for (const Case& c : cases) {
    TID3v1 t;
    ASSERT_TRUE(ReadBytes(t, WithTag(ID3v1Tag({"", "", "", "", "", -1, c.ID}))));
    EXPECT_EQ(t.Genre(), c.Name) << int(c.ID);
  }
  // Every entry of MusicGenre must be a non-empty string, while ids past the list, such as 148 and
  // 255 above, give an empty name.
  for (const char* name : MusicGenre) EXPECT_TRUE(name != nullptr && *name != 0);
}

TEST(ID3v1, TextIsCodePageBytesUpToTheirFirstZero) {
  TID3v1 t;
  // CP1251 "Привет", then zero padding with leftover garbage behind it.
  Bytes tag = ID3v1Tag({"\xCF\xF0\xE8\xE2\xE5\xF2", "A\0junk", "", "", "", -1, 255});
  // Offset 33 starts the artist field, so these writes place the zero and a stray 'j' right after
  // 'A' directly rather than relying on the literal's embedded zero. The read must stop at that
  // zero.
  tag[33 + 1] = 0;
  tag[33 + 2] = 'j';
  ASSERT_TRUE(ReadBytes(t, WithTag(tag)));
  EXPECT_EQ(t.Title(), "Привет");
  EXPECT_EQ(t.Artist(), "A");
}

TEST(ID3v1, NoTagAndShortFiles) {
  TID3v1 t;
  ASSERT_TRUE(ReadBytes(t, WithTag(ID3v1Tag({"Old", "", "", "", "", 3, 1}))));
  ASSERT_TRUE(t.Exists());
  // A tagless file reads as true and clears what was there.
  ASSERT_TRUE(ReadBytes(t, Bytes().Fill(500, 'T')));
  EXPECT_FALSE(t.Exists());
  EXPECT_EQ(t.VersionID(), TAG_VERSION_1_0);
  EXPECT_EQ(t.Title(), "");
  EXPECT_EQ(t.Track(), 0);
  EXPECT_EQ(t.GenreID(), 255);
  // Fewer than 128 bytes cannot hold a tag: a file error.
  EXPECT_FALSE(ReadBytes(t, Bytes().Str("TAG").Fill(100)));
  EXPECT_FALSE(t.Exists());
}

TEST(ID3v1, ReadsFilesAndRefusesMissingOnes) {
  TempFile f(WithTag(ID3v1Tag({"From disk", "", "", "", "", -1, 1})), "Song.MP3");
  TID3v1 t;
  ASSERT_TRUE(t.ReadFromFile(f.Path()));
  EXPECT_EQ(t.Title(), "From disk");
  EXPECT_FALSE(t.ReadFromFile(f.Dir() + "/missing.mp3"));
  // Opening a directory path fails like a missing file, and the failed read leaves Exists false.
  EXPECT_FALSE(t.ReadFromFile(f.Dir()));  // a folder is no file
  EXPECT_FALSE(t.Exists());
}
