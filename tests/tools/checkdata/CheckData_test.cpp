/*
 * Checks CheckDataFolder against a temporary folder that each test fills through the real picture
 * and wave collection writers, then breaks one thing and expects the report's exact lines and
 * counts. Paths and item names are written in a different case from the manifest, and the expected
 * lines spell them as the manifest does, with forward slashes. DecodeMp3 and FontFault are also
 * called directly.
 */
#include "tools/checkdata/CheckData.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/devices/DXSounds.h"
#include "framework/display/DIB.h"
#include "framework/display/DXDraws_pictures.h"
#include "platform/core/Colors.h"

namespace checkdata {
namespace {

namespace fs = std::filesystem;
using namespace framework;
using namespace platform;

// A small manifest: a keyed sprite strip, an opaque backdrop, a picture keyed on magenta,
// two sounds and two files.
constexpr const char* kManifest = R"(
[pictures graphic\Sprites.dan ImageList]
ship     8  8  4  000000
back    16  8  1  000000  opaque
pink     8  8  1  FF00FF
[sounds sound\fx.tor WaveList]
shot     0 2
hum      1 0
[files]
music\loop.mp3
Fonts\Face.ttf
)";

// Parsed once on first use and shared by every test: seven names, three pictures, two sounds and
// two files, the count the summaries report.
const game::TDataManifest& Manifest() {
  static const game::TDataManifest m = game::ParseDataManifest(kManifest);
  return m;
}

using TPaint = std::function<void(int X, int Y, std::uint8_t* Bgr)>;

struct TPic {
  std::string Name;
  int W = 0, H = 0;  // 0 x 0: an item without a picture
  // Pattern sizes give the cell, skip sizes the gap between cells: with 8-wide cells a 32-wide
  // picture holds the 4 cells ship wants, and a skip of 8 leaves room for 2.
  int PatternW = 0, PatternH = 0, SkipW = 0, SkipH = 0;
  bool Transparent = true;
  TColor Key = clBlack;
  TPaint Paint;  // default: key at the corners, a bright body, one dark-but-visible pixel
};

// Looped and Max are held to the manifest's two numbers per sound; Frames sets the sample count,
// and Pcm false writes a format the checker rejects.
struct TSnd {
  std::string Name;
  bool Looped = false;
  int Max = 0;
  int Frames = 100;
  bool Pcm = true;
};

// Corners on the key (ordinary transparency), the rest bright, and one pixel just past
// the key's RGB565 value that must stay visible.
void DefaultPaint(int X, int Y, std::uint8_t* Bgr) {
  // For ship, whose picture is 8 high, this leaves the top-left pixel of each cell at the key: x
  // 0, 8, 16 and 24.
  if ((X % 8 == 0) && (Y % 8 == 0)) return;  // the key, as set up by the caller
  Bgr[0] = 200, Bgr[1] = static_cast<std::uint8_t>(40 + X), Bgr[2] = 90;
  // Blue 8 keeps a nonzero top five bits in RGB565 (8 >> 3 = 1), so against the black key this
  // pixel must not be reported.
  if (X == 1 && Y == 1) Bgr[0] = 8, Bgr[1] = 0, Bgr[2] = 0;
}

std::vector<TPic> GoodPictures() {
  return {{"SHIP", 32, 8, 8, 8, 0, 0, true, clBlack, {}},
          {"back", 16, 8, 16, 8, 0, 0, false, clBlack, {}},
          {"pink", 8, 8, 8, 8, 0, 0, true, clFuchsia, {}}};
}

// Hum is in mixed case like SHIP; the flags and limits match the manifest's 0 2 and 1 0.
std::vector<TSnd> GoodSounds() { return {{"shot", false, 2}, {"Hum", true, 0}}; }

// Ten silent MPEG-1 Layer III frames at 128 kbit/s and 44.1 kHz (417 bytes each), a quarter
// of a second: enough for the player's reader.
std::string SilentMp3() {
  std::string frame("\xFF\xFB\x90\x64", 4);
  frame.resize(417, '\0');
  std::string out;
  for (int i = 0; i < 10; ++i) out += frame;
  return out;
}

class CheckDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, hence the writable string; a failed ASSERT ends
    // the test before Dir is set.
    std::string tmpl = (fs::temp_directory_path() / "checkdata_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // The default name differs in case from the manifest's graphic\Sprites.dan, so the checker must
  // find it regardless of case.
  void WritePictures(const std::vector<TPic>& Pics, const std::string& File = "GRAPHIC/sprites.DAN") {
    TPictureCollection c(nullptr);
    for (const TPic& p : Pics) {
      auto* item = static_cast<TPictureCollectionItem*>(c.Add());
      item->SetName(p.Name);
      if (p.W > 0) {
        TDIB dib;
        dib.SetSize(p.W, p.H, 24);
        const COLORREF key = ColorToRGB(p.Key);
        for (int y = 0; y < p.H; ++y) {
          std::uint8_t* row = dib.ScanLine(y);
          for (int x = 0; x < p.W; ++x) {
            std::uint8_t* px = row + 3 * x;
            px[0] = GetBValue(key), px[1] = GetGValue(key), px[2] = GetRValue(key);
            (p.Paint ? p.Paint : DefaultPaint)(x, y, px);
          }
        }
        item->Picture()->SetGraphic(&dib);
      }
      item->SetPatternWidth(p.PatternW);
      item->SetPatternHeight(p.PatternH);
      item->SetSkipWidth(p.SkipW);
      item->SetSkipHeight(p.SkipH);
      item->SetTransparent(p.Transparent);
      item->SetTransparentColor(p.Key);
    }
    fs::create_directories(fs::path(Dir / File).parent_path());
    c.SaveToFile((Dir / File).string());
  }

  void WriteSounds(const std::vector<TSnd>& Snds) {
    TWaveCollection c(nullptr);
    for (const TSnd& s : Snds) {
      auto* item = static_cast<TWaveCollectionItem*>(c.Add());
      item->SetName(s.Name);
      item->SetLooped(s.Looped);
      item->SetMaxPlayingCount(s.Max);
      TWave w;
      // Mono 16-bit at 22050 Hz takes 2 bytes a frame: the default 100 frames are 200 bytes, and
      // Frames 0 gives an empty wave.
      w.SetFormatSize(static_cast<std::int32_t>(PCMWAVEFORMAT_SIZE));
      WAVEFORMATEX* f = w.Format();
      f->wFormatTag = s.Pcm ? WAVE_FORMAT_PCM : 2;
      f->nChannels = 1;
      f->nSamplesPerSec = 22050;
      f->wBitsPerSample = 16;
      f->nBlockAlign = 2;
      f->nAvgBytesPerSec = 44100;
      w.SetSize(s.Frames * 2);
      item->SetWave(&w);
    }
    fs::create_directories(Dir / "sound");
    c.SaveToFile((Dir / "sound/fx.tor").string());
  }

  void WriteFile(const std::string& Relative, const std::string& Bytes) {
    fs::create_directories(fs::path(Dir / Relative).parent_path());
    std::ofstream(Dir / Relative, std::ios::binary) << Bytes;
  }

  void WriteGood() {
    WritePictures(GoodPictures());
    WriteSounds(GoodSounds());
    WriteFile("Music/LOOP.mp3", SilentMp3());
    WriteFile("fonts/face.ttf", std::string("\0\1\0\0", 4) + std::string(60, '\0'));
  }

  TCheckReport Check() { return CheckDataFolder(Manifest(), Dir.string()); }

  fs::path Dir;
};

std::string Joined(const TCheckReport& R) {
  std::string s;
  for (const auto& l : R.Lines) s += l + "\n";
  return s;
}

TEST_F(CheckDataTest, AGoodFolderFoundWhateverTheCaseHasNoLines) {
  WriteGood();
  const TCheckReport r = Check();
  EXPECT_EQ(r.Lines, std::vector<std::string>{}) << Joined(r);
  EXPECT_EQ(r.Summary(), "checked 7 names, 0 missing, 0 problems");
}

TEST_F(CheckDataTest, EachPictureFaultIsOneLineNamingIt) {
  struct TCase {
    const char* What;
    std::function<void(std::vector<TPic>&)> Break;
    std::vector<std::string> Lines;
  };
  const std::string ship = "graphic/Sprites.dan: ship: ";
  const std::string pink = "graphic/Sprites.dan: pink: ";
  const std::string back = "graphic/Sprites.dan: back: ";
  const std::vector<TCase> cases = {
      {"too few cells", [](auto& P) { P[0].W = 24; }, {ship + "3 cells, 4 wanted"}},
      {"gaps halve the cells", [](auto& P) { P[0].SkipW = 8; }, {ship + "2 cells, 4 wanted"}},
      {"taller cells",
       [](auto& P) { P[0].H = 16, P[0].PatternH = 16; },
       {ship + "cells of 8x16, 8x8 wanted"}},
      {"no picture", [](auto& P) { P[0].W = P[0].H = 0; }, {ship + "no picture"}},
      {"a dark pixel lands on black",
       [](auto& P) {
         // (7, 3, 7) is 0 in every RGB565 field, so it matches black; the pixels lie in cells 2
         // and 3 (18 / 8 = 2, 30 / 8 = 3), and the line counts both but names only the first, in
         // picture-wide coordinates.
         P[0].Paint = [](int X, int Y, std::uint8_t* Bgr) {
           DefaultPaint(X, Y, Bgr);
           if ((X == 18 && Y == 5) || (X == 30 && Y == 7)) Bgr[0] = 7, Bgr[1] = 3, Bgr[2] = 7;
         };
       },
       {ship + "2 pixels would turn transparent on the 16-bit display, the first in cell 2 at 18,5"}},
      {"a near-magenta pixel lands on the magenta key",
       [](auto& P) {
         // In BGR, (250, 2, 255) keeps magenta's top bits in RGB565 (250 >> 3 = 31, 2 >> 2 = 0),
         // so it would turn transparent; pink has a single cell, hence cell 0.
         P[2].Paint = [](int X, int Y, std::uint8_t* Bgr) {
           DefaultPaint(X, Y, Bgr);
           if (X == 3 && Y == 4) Bgr[0] = 250, Bgr[1] = 2, Bgr[2] = 255;
         };
       },
       {pink + "1 pixel would turn transparent on the 16-bit display, the first in cell 0 at 3,4"}},
      {"keyed picture without its key", [](auto& P) { P[0].Transparent = false; },
       {ship + "drawn without a colour key, #000000 wanted"}},
      {"another key", [](auto& P) { P[2].Key = clNavy; }, {pink + "colour key #000080, #FF00FF wanted"}},
      {"opaque picture with a key", [](auto& P) { P[1].Transparent = true; },
       {back + "drawn with a colour key, but the picture is opaque"}},
      {"a name gone", [](auto& P) { P.erase(P.begin() + 1); }, {back + "missing"}},
  };
  // Only the pictures change between cases; the sounds, an MP3 with bytes ahead of its frames and
  // a font with another header are written once and must raise nothing.
  WriteSounds(GoodSounds());
  WriteFile("music/loop.mp3", std::string("ID3\3\0\0\0\0\0\2xx", 12) + SilentMp3());
  WriteFile("Fonts/Face.ttf", std::string("OTTO") + std::string(60, '\0'));
  for (const TCase& c : cases) {
    std::vector<TPic> pics = GoodPictures();
    c.Break(pics);
    WritePictures(pics);
    const TCheckReport r = Check();
    EXPECT_EQ(r.Lines, c.Lines) << c.What;
    // A missing name counts in Missing, not Problems; every other case expects one problem per
    // line.
    const bool missing = c.Lines[0].ends_with(": missing");
    EXPECT_EQ(r.Missing, missing ? 1 : 0) << c.What;
    EXPECT_EQ(r.Problems, missing ? 0 : static_cast<int>(c.Lines.size())) << c.What;
  }
}

TEST_F(CheckDataTest, APalettePictureIsCheckedThroughTheColourConversion) {
  // An 8-bit picture: entry 1 (4, 2, 4) is not black but is black in RGB565.
  WriteGood();
  // Only the ship item is replaced, by an 8-bit palette picture; the other items stay as WriteGood
  // made them.
  TPictureCollection c(nullptr);
  c.LoadFromFile((Dir / "GRAPHIC/sprites.DAN").string());
  TDIB dib;
  dib.SetSize(32, 8, 8);
  dib.ColorTable[0] = RGBQUAD{0, 0, 0, 0};
  // RGBQUAD is blue, green, red: 4 >> 3, 2 >> 2 and 4 >> 3 are all 0, so this entry equals the
  // black key in RGB565.
  dib.ColorTable[1] = RGBQUAD{4, 2, 4, 0};
  dib.ColorTable[2] = RGBQUAD{200, 100, 50, 0};
  dib.UpdatePalette();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) dib.SetPixelValue(x, y, x == 9 && y == 2 ? 1 : (x + y) % 3 == 0 ? 0 : 2);
  c.GetItem(0)->Picture()->SetGraphic(&dib);
  c.SaveToFile((Dir / "GRAPHIC/sprites.DAN").string());
  const TCheckReport r = Check();
  EXPECT_EQ(r.Lines, std::vector<std::string>{"graphic/Sprites.dan: ship: 1 pixel would turn transparent on "
                                              "the 16-bit display, the first in cell 1 at 9,2"});
}

TEST_F(CheckDataTest, SoundsKeepTheirLoopFlagLimitAndSamples) {
  WriteGood();
  std::vector<TSnd> s = GoodSounds();
  s[0].Looped = true;
  s[0].Max = 3;
  s[1].Frames = 0;
  WriteSounds(s);
  EXPECT_EQ(Check().Lines, (std::vector<std::string>{"sound/fx.tor: shot: loop flag 1, 0 wanted",
                                                     "sound/fx.tor: shot: playing limit 3, 2 wanted",
                                                     "sound/fx.tor: hum: no samples"}));
  s = GoodSounds();
  s[1].Pcm = false;
  WriteSounds(s);
  EXPECT_EQ(Check().Lines, std::vector<std::string>{"sound/fx.tor: hum: no usable PCM format"});
}

TEST_F(CheckDataTest, AbsentOrDamagedArchivesAreReportedPerEntry) {
  // Nothing at all: every name is missing.
  TCheckReport r = Check();
  EXPECT_EQ(r.Summary(), "checked 7 names, 7 missing, 0 problems");
  // Lines follow manifest order, from the first picture to the last file.
  EXPECT_EQ(r.Lines.front(), "graphic/Sprites.dan: ship: missing (no archive)");
  EXPECT_EQ(r.Lines.back(), "Fonts/Face.ttf: missing");

  // Archives cut short at many places, and one of noise: reported, never raised.
  WriteGood();
  std::string whole;
  {
    std::ifstream in(Dir / "GRAPHIC/sprites.DAN", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(whole.size(), 1000u);
  // The items read before the fault are checked; the rest count as missing.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{60}, whole.size() / 3, whole.size() - 1}) {
    WriteFile("GRAPHIC/sprites.DAN", whole.substr(0, cut));
    r = Check();
    ASSERT_FALSE(r.Lines.empty()) << cut;
    // The reader's own message, after the archive's name.
    EXPECT_TRUE(r.Lines[0].starts_with("graphic/Sprites.dan: ")) << r.Lines[0];
    EXPECT_EQ(r.Missing + r.Problems, static_cast<int>(r.Lines.size())) << cut;
    for (std::size_t i = 1; i < r.Lines.size(); ++i)
      EXPECT_TRUE(r.Lines[i].ends_with(": missing (archive unreadable)") || r.Lines[i].ends_with(": no picture"))
          << cut << ": " << r.Lines[i];
    // Up to 60 bytes no item is read, so all three pictures are missing; longer cuts may read some
    // items first, so their count is not fixed.
    if (cut <= 60) {
      EXPECT_EQ(r.Missing, 3) << cut;
    }
  }
  // Noise of one repeated byte reads no item: three names missing, and the reader's own line as
  // the one problem.
  WriteFile("GRAPHIC/sprites.DAN", std::string(5000, '\xA5'));
  r = Check();
  EXPECT_EQ(r.Summary(), "checked 7 names, 3 missing, 1 problem") << Joined(r);
}

TEST_F(CheckDataTest, MusicAndFontMustBeWhatTheirNamesSay) {
  WriteGood();
  const std::string one = SilentMp3().substr(0, 417);  // a single frame: no second to confirm it
  for (const std::string& bad : {std::string("RIFF\0\0\0\0WAVEfmt ", 16) + std::string(300, 'x'), one, std::string()}) {
    WriteFile("Music/LOOP.mp3", bad);
    EXPECT_EQ(Check().Lines, std::vector<std::string>{"music/loop.mp3: not a valid MPEG audio file"}) << bad.size();
  }
  WriteFile("Music/LOOP.mp3", SilentMp3());
  WriteFile("fonts/face.ttf", "<html>not found</html>");
  EXPECT_EQ(Check().Lines, std::vector<std::string>{"Fonts/Face.ttf: not a font file"});
}

// The headers of a file cut short still read well: only decoding it to its end shows it.
TEST_F(CheckDataTest, MusicIsDecodedToItsEndAndMustBeAsLongAsMade) {
  WriteGood();
  const std::string loop = (Dir / "Music/LOOP.mp3").string();
  // Every frame is decoded: 10 frames of 1152 samples give 11520 at 44100 Hz.
  const TDecodedMp3 whole = DecodeMp3(loop);
  EXPECT_EQ(whole.Fault, "");
  EXPECT_EQ(whole.Frames, 10 * 1152);
  EXPECT_EQ(whole.Rate, 44100);

  std::int64_t made = 10 * 1152;
  // made is captured by reference, so changing it later changes the expectation; -1 leaves other
  // files unchecked, and the key is the manifest's spelling.
  const TExpectedFrames expected = [&](const std::string& File) { return File == "music\\loop.mp3" ? made : -1; };
  EXPECT_EQ(CheckDataFolder(Manifest(), Dir.string(), expected).Lines, std::vector<std::string>{});
  // Six whole frames give 6912 samples, 6912 / 44100 = 0.157 s against 11520 / 44100 = 0.261 s;
  // the trailing 100 bytes add no frame.
  WriteFile("Music/LOOP.mp3", SilentMp3().substr(0, 417 * 6 + 100));  // six frames and a piece
  EXPECT_EQ(CheckDataFolder(Manifest(), Dir.string(), expected).Lines,
            std::vector<std::string>{"music/loop.mp3: decodes to 0.157 s, 0.261 s made"});
  // Without a length to hold it to, a file that decodes passes.
  EXPECT_EQ(Check().Lines, std::vector<std::string>{});
  // The cut file still holds six frames, so a length of 6912 now passes.
  made = 6 * 1152;
  EXPECT_EQ(CheckDataFolder(Manifest(), Dir.string(), expected).Lines, std::vector<std::string>{});
}

TEST(CheckDataFiles, FontHeaders) {
  EXPECT_EQ(FontFault(std::string("\0\1\0\0", 4) + std::string(20, 'x')), "");
  EXPECT_EQ(FontFault("true" + std::string(20, 'x')), "");
  EXPECT_EQ(FontFault("OTTO" + std::string(20, 'x')), "");
  EXPECT_EQ(FontFault("wOFF" + std::string(20, 'x')), "not a font file");
  // A known signature alone, without the bytes after it, is still rejected.
  EXPECT_EQ(FontFault("true"), "not a font file");
}

}  // namespace
}  // namespace checkdata
