/*
 * Tests the WMA reader on ASF files assembled in memory from header objects. These are file
 * properties (maximum bit rate, play time, preroll, flags), stream properties (channels, rate,
 * bytes per second), and the content-description and extended-content text objects. The reader
 * takes format values from the properties objects and texts from the text objects, with later
 * texts replacing earlier ones. Duration is the stated play time less preroll when that is usable,
 * or else the file size in bits over the maximum bit rate. A structural fault makes the read
 * return false with Valid false and the title empty.
 */
#include <gtest/gtest.h>

#include "MusicFixtures.h"
#include "music/WMAfile.h"

using namespace music;
using namespace musictest;

namespace {

// The defaults describe a valid 44.1 kHz stereo stream, and each test changes one value or appends
// text objects after them.
std::vector<Bytes> FormatObjects(std::uint32_t MaxBitRate = 128000, std::uint16_t Channels = 2,
                                 std::uint32_t Rate = 44100, std::uint32_t BytesPerSecond = 16000) {
  return {AsfFileProperties(MaxBitRate), AsfStreamProperties(Channels, Rate, BytesPerSecond)};
}

}  // namespace

TEST(WMAfile, ReadsFormatAndTexts) {
  std::vector<Bytes> objects = FormatObjects();
  // The title is padded with spaces, which the reader trims away.
  objects.push_back(AsfContentDescription(u" Title ", u"Author", u"Copyright", u"Описание", u"Rating"));
  // Attribute names match without regard to case or surrounding spaces, as " wm/year " shows. The
  // track comes from WM/Track. The numeric WM/TrackNumber (type 3) and the 300-byte picture (type
  // 1) are stepped over by their length, and WM/Composer is ignored.
  objects.push_back(AsfExtendedContent({
      StringAttribute(u"WM/AlbumTitle", u"Album"),
      StringAttribute(u" wm/year ", u"2002"),
      // A numeric attribute is stepped over by its length.
      {u"WM/TrackNumber", 3, Bytes().U32(9)},
      StringAttribute(u"WM/Genre", u"Jazz"),
      StringAttribute(u"WM/Track", u"5"),
      {u"WM/Picture", 1, Bytes().Fill(300, 0xAB)},
      StringAttribute(u"WM/Composer", u"not read"),
  }));
  Bytes file = AsfFile(objects);
  TWMAfile w;
  ASSERT_TRUE(ReadBytes(w, file));
  EXPECT_TRUE(w.Valid());
  EXPECT_EQ(w.FileSize(), static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(w.ChannelModeID(), 2);
  EXPECT_EQ(w.SampleRate(), 44100u);
  // No play time is stated, so the duration falls back to the file's size in bits over the 128000
  // maximum bit rate.
  EXPECT_DOUBLE_EQ(w.Duration(), file.size() * 8.0 / 128000);
  // 16000 bytes per second × 8 / 1000 = 128 kbit/s.
  EXPECT_EQ(w.BitRate(), 128u);
  EXPECT_EQ(w.Title(), "Title");
  EXPECT_EQ(w.Artist(), "Author");
  EXPECT_EQ(w.Comment(), "Описание");
  EXPECT_EQ(w.Album(), "Album");
  EXPECT_EQ(w.Year(), "2002");
  EXPECT_EQ(w.Genre(), "Jazz");
  EXPECT_EQ(w.Track(), 5u);
}

TEST(WMAfile, DurationIsTheStatedPlayTimeLessThePreroll) {
  struct Case { std::uint64_t Play, Preroll; std::uint32_t Flags; bool Stated; };
  // Play time is in 100-ns units and preroll in milliseconds. 131300000 is 13.13 s, and less 3.1 s
  // that gives 10.03 s. 20000000 is 2 s, which is below the preroll, so the size-based fallback
  // applies.
  for (const Case& c : {Case{131300000, 3100, 2, true},   // 13.13 s with 3.1 s of preroll: 10.03 s
                        Case{131300000, 3100, 3, false},  // a broadcast states no durations
                        Case{0, 0, 2, false},             // none stated
                        Case{20000000, 3100, 2, false}}) {  // less than its preroll: not a duration
    Bytes file = AsfFile({AsfFileProperties(128000, c.Play, c.Preroll, c.Flags), AsfStreamProperties(2, 44100, 16000)});
    TWMAfile w;
    ASSERT_TRUE(ReadBytes(w, file));
    EXPECT_DOUBLE_EQ(w.Duration(), c.Stated ? 10.03 : file.size() * 8.0 / 128000) << c.Play << " " << c.Flags;
  }
}

TEST(WMAfile, LaterTextsOverwriteEarlierOnes) {
  std::vector<Bytes> objects = FormatObjects();
  objects.push_back(AsfContentDescription(u"First", u"", u"", u"", u""));
  // WM/TITLE in the extended object is read after the description, so its value replaces the
  // earlier title.
  objects.push_back(AsfExtendedContent({StringAttribute(u"WM/TITLE", u"Second"), StringAttribute(u"WM/Track", u"x")}));
  TWMAfile w;
  ASSERT_TRUE(ReadBytes(w, AsfFile(objects)));
  EXPECT_EQ(w.Title(), "Second");
  EXPECT_EQ(w.Track(), 0u);  // not a number
}

TEST(WMAfile, TextsKeepAtMost250Characters) {
  std::u16string longText(400, u'щ');
  std::vector<Bytes> objects = FormatObjects();
  objects.push_back(AsfContentDescription(longText, u"After", u"", u"", u""));
  TWMAfile w;
  ASSERT_TRUE(ReadBytes(w, AsfFile(objects)));
  // Each щ takes two bytes in UTF-8, so 250 characters make 500 bytes, and the following Artist
  // field is still read in full.
  EXPECT_EQ(w.Title().size(), 250u * 2);
  EXPECT_EQ(w.Artist(), "After");
}

TEST(WMAfile, HeaderValidity) {
  struct Case {
    const char* Name;
    std::uint32_t MaxBitRate;
    std::uint16_t Channels;
    std::uint32_t Rate;
    std::uint32_t BytesPerSecond;
    bool Valid;
  } cases[] = {
      {"mono 8 kHz", 1, 1, 8000, 1, true},
      {"upper limits", 319999, 2, 96000, 39999, true},
      {"no maximum bit rate", 0, 2, 44100, 16000, false},
      {"maximum bit rate 320000", 320000, 2, 44100, 16000, false},
      {"three channels", 128000, 3, 44100, 16000, false},
      {"7999 Hz", 128000, 2, 7999, 16000, false},
      {"96001 Hz", 128000, 2, 96001, 16000, false},
      {"no bytes per second", 128000, 2, 44100, 0, false},
      {"40000 bytes per second", 128000, 2, 44100, 40000, false},
  };
  // The accepted ranges these cases show are a maximum bit rate of 1 to 319999, one or two
  // channels, 8000 to 96000 Hz and 1 to 39999 bytes per second. A refused header leaves the sample
  // rate at 0.
  for (const Case& c : cases) {
    TWMAfile w;
    EXPECT_EQ(ReadBytes(w, AsfFile(FormatObjects(c.MaxBitRate, c.Channels, c.Rate, c.BytesPerSecond))), c.Valid)
        << c.Name;
    EXPECT_EQ(w.Valid(), c.Valid) << c.Name;
    if (!c.Valid) {
      EXPECT_EQ(w.SampleRate(), 0u) << c.Name;
    }
  }
  TWMAfile w;
  ASSERT_TRUE(ReadBytes(w, AsfFile(FormatObjects(128000, 1, 22050, 3999))));
  EXPECT_EQ(w.BitRate(), 31u);  // 3999 × 8 div 1000
}

TEST(WMAfile, RefusedFiles) {
  Bytes good = AsfFile(FormatObjects());
  struct Case {
    const char* Name;
    Bytes File;
  } cases[] = {
      // The first object must be the header object.
      {"data object first", Bytes().Add(AsfObject(AsfDataID, Bytes().Fill(100))).Add(good)},
      {"empty", Bytes()},
      {"identifier only", Bytes().Add(AsfHeaderID)},
      {"count beyond the objects", [&] {
         Bytes b = good;
         // Byte 24, after the 16-byte identifier and the 8-byte size, holds the header's object
         // count, and 200 claims far more objects than follow.
         b[24] = 200;
         return b;
       }()},
      {"object size below its header", AsfFile({AsfFileProperties(128000), Bytes().Fill(16, 7).U64(10),
                                                AsfStreamProperties(2, 44100, 16000)})},
      {"object size past the end", [&] {
         Bytes b = good;
         // The first child object starts at offset 30, and its 8-byte size starts at 30 + 16.
         // Setting these bytes makes that size far larger than the file.
         b[30 + 16] = 0xFF;
         b[30 + 19] = 0x7F;
         return b;
       }()},
      {"last object cut short", [&] {
         Bytes b = AsfFile({AsfFileProperties(128000), AsfStreamProperties(2, 44100, 16000),
                            AsfContentDescription(u"T", u"", u"", u"", u"")},
                           0);
         b.vec().erase(b.vec().end() - 30, b.vec().end());  // the content description loses its end
         return b;
       }()},
  };
  for (const Case& c : cases) {
    TWMAfile w;
    EXPECT_FALSE(ReadBytes(w, c.File)) << c.Name;
    EXPECT_FALSE(w.Valid()) << c.Name;
    EXPECT_EQ(w.Title(), "") << c.Name;
  }
  // Reads every third prefix length of a good file and ignores the result; the test checks only
  // that reading never faults.
  for (std::size_t n = 0; n < good.size(); n += 3) {
    Bytes cut;
    cut.vec().assign(good.vec().begin(), good.vec().begin() + static_cast<std::ptrdiff_t>(n));
    TWMAfile w;
    ReadBytes(w, cut);  // no fault, whatever the cut
  }
}

TEST(WMAfile, ReadsFiles) {
  TempFile f(AsfFile(FormatObjects()), "a.wma");
  TWMAfile w;
  ASSERT_TRUE(w.ReadFromFile(f.Path()));
  // A missing file returns false and clears the earlier read's validity.
  EXPECT_FALSE(w.ReadFromFile(f.Dir() + "/missing.wma"));
  EXPECT_FALSE(w.Valid());
}
