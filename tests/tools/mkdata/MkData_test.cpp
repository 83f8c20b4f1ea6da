/*
 * Tests for the mkdata data generator: its picture painters, sound and music makers and archive
 * writers are run and their output is checked against the game's data manifest and the game's own
 * loaders. Find and KeyCollisions are shared helpers: Find resolves a manifest entry and its list,
 * DrawSheet paints it, MakePictureItem turns the sheet into a 24-bit archive item, and
 * KeyCollisions counts the pixels that would become holes on a 16-bit display. Many tests draw or
 * encode twice and compare the bytes, because the generator must give the same output on every
 * run. File tests work in a per-process temporary folder and remove it afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "game/DataManifest.h"
#include "game/Main.h"
#include "framework/devices/DXSounds.h"
#include "framework/display/DXDraws_pictures.h"
#include "platform/gdi/JPEGImage.h"
#include "tools/mkdata/Archives.h"
#include "tools/mkdata/Art.h"
#include "tools/mkdata/Audio.h"
#include "tools/mkdata/MkData.h"
#include "tools/mkdata/Pictures.h"

namespace mkdata {
namespace {

namespace fs = std::filesystem;

// A manifest picture together with the list name of the archive that holds it; Picture stays null
// when the lookup fails.
struct Found {
  const game::TManifestPicture* Picture = nullptr;
  std::string List;
};

// Returns an empty Found when either the list or the name is unknown, so callers only need to test
// Picture against null.
Found Find(std::string_view List, std::string_view Name) {
  const game::TManifestArchive* a = game::DataManifest().FindArchive(List);
  if (!a) return {};
  const int i = a->FindPictureIndex(Name);
  return i < 0 ? Found{} : Found{&a->Pictures[static_cast<std::size_t>(i)], a->List};
}

// Pixels of the picture that the 16-bit display would take for the colour key.
int KeyCollisions(const PictureArchiveItem& Item) {
  // TransparentColor is read as a COLORREF, so red is the low byte and blue the third.
  const auto key = static_cast<std::uint32_t>(Item.TransparentColor);
  const std::uint16_t key565 = To565(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
  int n = 0;
  for (int y = 0; y < Item.Picture->Height(); ++y) {
    // Scan lines are stored blue, green, red, three bytes per pixel.
    const std::uint8_t* row = Item.Picture->ScanLineReadOnly(y);
    for (int x = 0; x < Item.Picture->Width(); ++x) {
      const std::uint8_t b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
      // A pixel that is exactly the key is a hole on purpose and is not counted; only a different
      // colour that collapses onto the key's 565 value is counted.
      const bool isKey = r == (key & 0xFF) && g == ((key >> 8) & 0xFF) && b == ((key >> 16) & 0xFF);
      if (!isKey && To565(r, g, b) == key565) ++n;
    }
  }
  return n;
}

TEST(MkDataPictures, EveryManifestPictureHasAPainterAndAGridOfExactlyItsCells) {
  int pictures = 0;
  for (const auto& a : game::DataManifest().Archives)
    for (const auto& p : a.Pictures) {
      ++pictures;
      EXPECT_NE(FindPainter(p.Name, a.List), nullptr) << p.Name;
      // The manifest's cells are laid out in SheetColumns columns; the cell count must fill whole
      // rows, and a sheet of more than one column must stay within 2048 pixels wide.
      const int cols = SheetColumns(p.Cells, p.CellWidth);
      EXPECT_EQ(p.Cells % cols, 0) << p.Name;
      EXPECT_TRUE(cols == 1 || cols * p.CellWidth <= 2048) << p.Name;
    }
  // Guards against an empty or truncated manifest, where the loop would pass without checking
  // anything.
  EXPECT_GT(pictures, 250);
  // One name, two lists, two different pictures.
  EXPECT_NE(FindPainter("primary3", "WeaponsList"), FindPainter("primary3", "InterFaceList"));
  EXPECT_EQ(FindPainter("no_such_picture", "ModelsList"), nullptr);
}

// A sample of every family: the picture is the manifest's grid of cells, not empty, and no
// ordinary pixel turns transparent at 565.
TEST(MkDataPictures, SampleHasTheManifestCellsAndNoPixelOnTheKey) {
  const std::pair<const char*, const char*> sample[] = {
      {"ModelsList", "player1right_god"}, {"ModelsList", "enemy12"},      {"ModelsList", "s_enemy3"},
      {"ExplosionsList", "ExplosionFx3"}, {"FxList", "pixel_smoke3"},     {"WeaponsList", "2Clip1"},
      {"BonusesList", "bonus6"},          {"InterFaceList", "BackButton_lighted"}, {"InterFaceList", "scorefont"},
      {"InterFaceList", "face_speak"},    {"BookList", "b7"},              {"BookList", "art13"},
  };
  // Each sample is drawn and converted just as the archive writer would receive it.
  for (const auto& [list, name] : sample) {
    const Found f = Find(list, name);
    ASSERT_NE(f.Picture, nullptr) << name;
    const Sheet s = DrawSheet(*f.Picture, f.List);
    const PictureArchiveItem item = MakePictureItem(*f.Picture, s);
    EXPECT_EQ(item.Name, name);
    EXPECT_EQ(item.PatternWidth, f.Picture->CellWidth);
    EXPECT_EQ(item.PatternHeight, f.Picture->CellHeight);
    EXPECT_EQ(item.Picture->BitCount(), 24);
    // Dividing the bitmap by the cell size gives the grid; its columns times rows must equal the
    // manifest's cell count, so there are no spare or missing cells.
    const int cols = item.Picture->Width() / f.Picture->CellWidth, rows = item.Picture->Height() / f.Picture->CellHeight;
    EXPECT_EQ(item.Picture->Width() % f.Picture->CellWidth, 0) << name;
    EXPECT_EQ(item.Picture->Height() % f.Picture->CellHeight, 0) << name;
    EXPECT_EQ(cols * rows, f.Picture->Cells) << name;
    EXPECT_EQ(KeyCollisions(item), 0) << name;
    // Something is drawn in the first cell.
    int ink = 0;
    // Only the green byte of each pixel in the first cell is counted as ink.
    for (int y = 0; y < f.Picture->CellHeight; ++y)
      for (int x = 0; x < f.Picture->CellWidth; ++x) ink += item.Picture->ScanLineReadOnly(y)[x * 3 + 1] != 0;
    EXPECT_GT(ink, 10) << name;
  }
}

// A three-pixel, one-cell picture with a black key exercises the three cases MakePictureItem must
// handle: an opaque near-key colour, a faint pixel and an ordinary white pixel.
TEST(MkDataPictures, NearKeyColoursAreNudgedAndEmptyPixelsBecomeTheKey) {
  game::TManifestPicture e;
  e.Name = "test";
  e.CellWidth = 3;
  e.CellHeight = 1;
  e.Cells = 1;
  e.Key = 0x000000;
  Sheet s;
  s.Pixels = Raster(3, 1);
  // Red 3, green 2 and blue 6 all reduce to zero in 565, so without a nudge this opaque pixel
  // would match the black key.
  s.Pixels.At(0, 0) = Px{3 / 255.f, 2 / 255.f, 6 / 255.f, 1};  // opaque, but 565 zero
  s.Pixels.At(1, 0) = Px{0.5f, 0.5f, 0.5f, 0.2f};                // faint: transparent
  s.Pixels.At(2, 0) = Px{1, 1, 1, 1};
  const PictureArchiveItem item = MakePictureItem(e, s);
  // With no collisions, the first pixel must have been moved to a colour whose 565 value is not
  // zero.
  EXPECT_EQ(KeyCollisions(item), 0);
  const std::uint8_t* row = item.Picture->ScanLineReadOnly(0);
  EXPECT_NE(To565(row[2], row[1], row[0]), 0);
  // Bytes 3 to 5 are the second pixel, whose alpha of 0.2 falls below the opacity cut, so it must
  // be exactly the black key.
  EXPECT_EQ(row[3] | row[4] | row[5], 0);
  // Byte 8 is the red byte of the white third pixel, which must pass through unchanged.
  EXPECT_EQ(row[8], 255);
  // Magenta key: an opaque almost-magenta pixel moves off it too.
  e.Key = 0xFF00FF;
  // Red 252, green 1 and blue 250 reduce to the same 565 value as pure magenta, so it must be
  // nudged in the same way.
  s.Pixels.At(0, 0) = Px{252 / 255.f, 1 / 255.f, 250 / 255.f, 1};
  EXPECT_EQ(KeyCollisions(MakePictureItem(e, s)), 0);
}

// The game hangs the two engine flames ("playerthor1") beside the ship by its bank frame r
// with fixed offsets: left flame X = ship X - flame width div 2 - offset[r], right flame X
// = ship X + ship width - offset[10 + r]. In every bank frame of every ship picture each
// engine pod must sit under its flame's glow.
TEST(MkDataPictures, TheShipsEnginePodsStayUnderTheEngineFlames) {
  const auto& offsets = game::TMainForm::EngineFlameOffsets;  // entries 1..20
  // Where the flame burns across its picture: the centre of light of its brightest row.
  const Found flame = Find("FxList", "playerthor1");
  ASSERT_NE(flame.Picture, nullptr);
  const Sheet fs = DrawSheet(*flame.Picture, flame.List);
  const int fw = flame.Picture->CellWidth;
  // Pixels below the sheet's alpha threshold add no light, so transparent edges do not move the
  // centre.
  auto light = [&](int X, int Y) {
    const Px& p = fs.Pixels.At(X, Y);
    return p.A < fs.Threshold ? 0.f : p.R + p.G + p.B;
  };
  // Picks the row with the largest summed brightness; a strict comparison keeps the earliest row
  // on a tie.
  int brightest = 0;
  float best = -1;
  for (int y = 0; y < flame.Picture->CellHeight; ++y) {
    float sum = 0;
    for (int x = 0; x < fw; ++x) sum += light(x, y);
    if (sum > best) best = sum, brightest = y;
  }
  float weighted = 0, total = 0;
  // Pixel x is weighted at its centre, x + 0.5, so glow is a sub-pixel offset from the flame
  // picture's left edge.
  for (int x = 0; x < fw; ++x) weighted += light(x, brightest) * (static_cast<float>(x) + 0.5f), total += light(x, brightest);
  const float glow = weighted / total;

  for (const char* name : {"player1left", "player1right", "player1left_armor", "player1right_armor", "player1left_god",
                           "player1right_god"}) {
    const Found ship = Find("ModelsList", name);
    ASSERT_NE(ship.Picture, nullptr) << name;
    const Sheet s = DrawSheet(*ship.Picture, ship.List);
    const int w = ship.Picture->CellWidth;
    // The frame arithmetic below assumes every bank frame sits side by side in one row.
    ASSERT_EQ(s.Rows, 1) << name;
    for (int frame = 0; frame < ship.Picture->Cells; ++frame) {
      const int r = std::max(frame, 1);  // frame 0 is level, as 1 is
      // The flame's left edge in ship coordinates is -(fw / 2) - offsets[r]; adding glow moves it
      // to the bright centre. The right flame starts at w - offsets[10 + r].
      const float wantLeft = static_cast<float>(-(fw / 2) - offsets[static_cast<std::size_t>(r)]) + glow;
      const float wantRight = static_cast<float>(w - offsets[static_cast<std::size_t>(10 + r)]) + glow;
      // The pods' nozzles, the outermost solid runs of a row just above the flames.
      const int y = 41;
      std::vector<std::pair<int, int>> runs;
      for (int x = 0; x < w; ++x) {
        // Frame f occupies columns f * w to f * w + w - 1 of the sheet.
        const bool solid = s.Pixels.At(frame * w + x, y).A >= s.Threshold;
        // A solid pixel opens a new run unless it directly follows the previous run's last column,
        // in which case it extends that run.
        if (solid && (runs.empty() || runs.back().second != x - 1)) runs.push_back({x, x});
        else if (solid) runs.back().second = x;
      }
      // At least three runs are required: the two outer runs are the pods and the ones in between
      // are the hull.
      ASSERT_GE(runs.size(), 3u) << name << " frame " << frame;
      // Run 5..8 gives (5 + 8 + 1) / 2 = 7.0, the middle of pixels 5 to 8 when pixel x spans x to
      // x + 1, in the same coordinates as glow.
      const float left = (runs.front().first + runs.front().second + 1) / 2.f;
      const float right = (runs.back().first + runs.back().second + 1) / 2.f;
      EXPECT_NEAR(left, wantLeft, 1.0) << name << " frame " << frame << ": left pod";
      EXPECT_NEAR(right, wantRight, 1.0) << name << " frame " << frame << ": right pod";
    }
  }
}

TEST(MkDataPictures, DrawingIsDeterministic) {
  for (const auto& [list, name] : {std::pair{"ModelsList", "boss3generator"}, std::pair{"InterFaceList", "ays_panel"},
                                   std::pair{"BackGroundList", "layer3"}}) {
    const Found f = Find(list, name);
    ASSERT_NE(f.Picture, nullptr);
    platform::TMemoryStream a, b;
    // Each item is drawn from scratch; reusing one sheet would not test whether DrawSheet itself
    // is repeatable.
    MakePictureItem(*f.Picture, DrawSheet(*f.Picture, f.List)).Picture->SaveToStream(a);
    MakePictureItem(*f.Picture, DrawSheet(*f.Picture, f.List)).Picture->SaveToStream(b);
    ASSERT_EQ(a.Size(), b.Size()) << name;
    EXPECT_EQ(std::memcmp(a.Memory(), b.Memory(), static_cast<std::size_t>(a.Size())), 0) << name;
  }
}

// The background layers wrap: the last column continues into the first and the last row
// into the first about as smoothly as neighbouring columns do inside the picture.
TEST(MkDataPictures, BackgroundLayersTileSeamlessly) {
  const Found f = Find("BackGroundList", "back4");
  ASSERT_NE(f.Picture, nullptr);
  const Sheet s = DrawSheet(*f.Picture, f.List);
  const Raster& r = s.Pixels;
  auto diff = [&](int X0, int Y0, int X1, int Y1) {
    const Px &a = r.At(X0, Y0), &b = r.At(X1, Y1);
    return std::fabs(a.R - b.R) + std::fabs(a.G - b.G) + std::fabs(a.B - b.B);
  };
  double seamX = 0, insideX = 0, seamY = 0, insideY = 0;
  // The seam sum compares the last column with the first; the reference compares the two columns
  // either side of the middle.
  for (int y = 0; y < r.H; ++y) seamX += diff(r.W - 1, y, 0, y), insideX += diff(r.W / 2 - 1, y, r.W / 2, y);
  for (int x = 0; x < r.W; ++x) seamY += diff(x, r.H - 1, x, 0), insideY += diff(x, r.H / 2 - 1, x, r.H / 2);
  // The seam may be up to two and a half times as rough as the inside; the + 1 keeps a nearly flat
  // picture from failing on tiny differences.
  EXPECT_LT(seamX, insideX * 2.5 + 1);
  EXPECT_LT(seamY, insideY * 2.5 + 1);
}

// The largest absolute sample value across all channels.
float Peak(const Pcm& P) {
  float m = 0;
  for (float v : P.S) m = std::max(m, std::fabs(v));
  return m;
}

TEST(MkDataSounds, EveryEffectIsAudibleSixteenBitPcm) {
  const game::TManifestArchive* a = game::DataManifest().FindArchive("DXWaveList");
  ASSERT_NE(a, nullptr);
  // Each sound of the effects archive must have a maker and produce a short, audible clip.
  for (const auto& s : a->Sounds) {
    ASSERT_TRUE(HasEffect(s.Name)) << s.Name;
    const Pcm p = MakeEffect(s.Name);
    EXPECT_GT(p.Seconds(), 0.01) << s.Name;
    EXPECT_LT(p.Seconds(), 3.0) << s.Name;
    EXPECT_GT(Peak(p), 0.2f) << s.Name;
    const auto w = MakeWave(p);
    ASSERT_NE(w->Format(), nullptr);
    // Format tag 1 is plain PCM.
    EXPECT_EQ(w->Format()->wFormatTag, 1);
    EXPECT_EQ(w->Format()->wBitsPerSample, 16);
    // Sixteen-bit samples take two bytes each, so the wave data must be exactly twice the sample
    // count.
    EXPECT_EQ(static_cast<std::size_t>(w->Size()), p.S.size() * 2);
  }
  EXPECT_THROW(MakeEffect("no_such_sound"), platform::Exception);
}

// The voice maker needs espeak-ng, which is looked for only at these two install paths.
bool HaveEspeak() { return access("/usr/bin/espeak-ng", X_OK) == 0 || access("/usr/local/bin/espeak-ng", X_OK) == 0; }

TEST(MkDataSounds, VoicesAreSpokenDeterministicallyAndLastLikeTheirWords) {
  if (!HaveEspeak()) GTEST_SKIP() << "espeak-ng is not installed";
  const game::TManifestArchive* a = game::DataManifest().FindArchive("VoiceList");
  ASSERT_NE(a, nullptr);
  for (const auto& s : a->Sounds) EXPECT_TRUE(HasVoice(s.Name)) << s.Name;
  // The same phrase is spoken twice and the sample vectors must be identical.
  const Pcm one = MakeVoice("7b1"), two = MakeVoice("7b1");
  EXPECT_EQ(one.S, two.S);
  EXPECT_GT(Peak(one), 0.5f);
  // "Бомба пошла!" takes around a second; a long phrase takes longer.
  EXPECT_GT(one.Seconds(), 0.6);
  EXPECT_LT(one.Seconds(), 3.0);
  // A longer phrase must give a longer clip than the short one.
  EXPECT_GT(MakeVoice("2b3").Seconds(), one.Seconds());
}

TEST(MkDataMusic, LoopIsLongStereoAndContinuesIntoItsStart) {
  const Pcm p = MakeMusic("menu");
  EXPECT_EQ(p.Rate, 44100);
  EXPECT_EQ(p.Channels, 2);
  EXPECT_GE(p.Seconds(), 60.0);
  EXPECT_GT(Peak(p), 0.5f);
  // The step from the last frame to the first is no larger than steps inside the loop.
  float maxStep = 0;
  // Samples are interleaved stereo; stepping by two walks only the first channel and records its
  // largest step between frames.
  for (std::size_t i = 2; i < p.S.size(); i += 2) maxStep = std::max(maxStep, std::fabs(p.S[i] - p.S[i - 2]));
  // S[size - 2] is the first channel of the last frame; the jump from it back to S[0] must fit
  // within the loop's own largest step.
  EXPECT_LE(std::fabs(p.S[0] - p.S[p.S.size() - 2]), maxStep);
  const auto mp3 = EncodeMp3(p);
  // A minute of stereo music must encode to more than half a megabyte.
  ASSERT_GT(mp3.size(), 500000u);
  EXPECT_EQ(mp3[0], 0xFF);  // an MPEG frame header first (the info frame)
  // 0xFF followed by the top three bits of the next byte set forms the MPEG audio frame sync.
  EXPECT_EQ(mp3[1] & 0xE0, 0xE0);
  EXPECT_THROW(MakeMusic("jazz"), platform::Exception);
}

// Reads the whole file as bytes; an unopenable file gives an empty string.
std::string ReadFile(const fs::path& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(MkDataFiles, ArchivesAreRealArchivesThatReadBackTheSameEveryTime) {
  // The process id keeps concurrent runs from sharing a folder; the folder is cleared first in
  // case a previous run left it behind.
  const fs::path dir = fs::temp_directory_path() / ("mkdata_archives_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<PictureArchiveItem> pictures(2);
  pictures[0].Name = "Корабль";
  pictures[0].Picture = std::make_unique<framework::TDIB>();
  // Width 9 = 4 + 1 + 4, so with a skip of 1 the loader must find exactly two cells.
  pictures[0].Picture->SetSize(9, 4, 24);  // two 4 x 4 cells a pixel apart
  pictures[0].PatternWidth = 4;
  pictures[0].PatternHeight = 4;
  pictures[0].SkipWidth = 1;
  pictures[0].TransparentColor = platform::clFuchsia;
  pictures[1].Name = "plain";
  pictures[1].Picture = std::make_unique<framework::TDIB>();
  pictures[1].Picture->SetSize(3, 3, 24);
  pictures[1].Transparent = false;
  std::vector<SoundArchiveItem> sounds(1);
  sounds[0].Name = "shot";
  // The first effect from the manifest supplies real wave data.
  sounds[0].Wave = MakeWave(MakeEffect(game::DataManifest().FindArchive("DXWaveList")->Sounds.at(0).Name));
  sounds[0].Looped = true;
  sounds[0].MaxPlayingCount = 3;
  // Both archives are written twice with the same items so the files can be compared byte for
  // byte.
  for (const char* run : {"1", "2"}) {
    WritePictureArchive((dir / (std::string(run) + ".dan")).string(), pictures);
    WriteSoundArchive((dir / (std::string(run) + ".tor")).string(), sounds);
  }
  EXPECT_EQ(ReadFile(dir / "1.dan"), ReadFile(dir / "2.dan"));
  EXPECT_EQ(ReadFile(dir / "1.tor"), ReadFile(dir / "2.tor"));

  // The archives are read back with the game's own collections, not with mkdata code.
  framework::TPictureCollection pc(nullptr);
  pc.LoadFromFile((dir / "1.dan").string());
  ASSERT_EQ(pc.Count(), 2);
  EXPECT_EQ(pc.GetItem(0)->Name(), "Корабль");
  EXPECT_EQ(pc.GetItem(0)->CellCount(), 2);
  EXPECT_EQ(pc.GetItem(0)->SkipWidth(), 1);
  EXPECT_TRUE(pc.GetItem(0)->Transparent());
  EXPECT_EQ(pc.GetItem(0)->TransparentColor(), platform::clFuchsia);
  // The lookup by "PLAIN" must find the item written as "plain", so name lookup is expected to
  // ignore case.
  EXPECT_FALSE(pc.Find("PLAIN")->Transparent());
  EXPECT_EQ(pc.GetItem(1)->Picture()->Width(), 3);

  framework::TWaveCollection wc(nullptr);
  wc.LoadFromFile((dir / "1.tor").string());
  ASSERT_EQ(wc.Count(), 1);
  EXPECT_EQ(wc.Items(0)->Name(), "shot");
  EXPECT_TRUE(wc.Items(0)->Looped());
  EXPECT_EQ(wc.Items(0)->MaxPlayingCount(), 3);
  // Wave size, not content, is compared to the original.
  EXPECT_EQ(wc.Items(0)->Wave()->Size(), sounds[0].Wave->Size());
  fs::remove_all(dir);
}

// The setup program's title picture: a JPEG file of the picture's size, the same bytes
// every time, showing a scene rather than a fill.
TEST(MkDataFiles, TitlePictureIsTheSameJpegEveryTime) {
  const auto jpeg = MakeTitleJpeg();
  EXPECT_EQ(jpeg, MakeTitleJpeg());
  platform::TMemoryStream s;
  s.WriteBuffer(jpeg.data(), static_cast<std::int64_t>(jpeg.size()));
  s.SetPosition(0);
  platform::TJPEGImage image;
  image.LoadFromStream(s);
  // The decoded size must be the title picture's size.
  ASSERT_EQ(image.Width(), TitleWidth);
  ASSERT_EQ(image.Height(), TitleHeight);
  const auto& px = image.DIBNeeded();
  std::set<std::uint32_t> colours;
  // Samples every seventh row and fifth column; each channel is cut to its top four bits, giving
  // at most 4096 buckets, so more than 200 distinct buckets means varied content rather than a
  // flat fill.
  for (int y = 0; y < TitleHeight; y += 7)
    for (int x = 0; x < TitleWidth; x += 5) {
      // RowBytes is used for the row stride because rows may be padded beyond width times three.
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.RowBytes()) + x * 3u;
      colours.insert((px[at] >> 4) | ((px[at + 1] >> 4) << 4) | ((px[at + 2] >> 4) << 8));
    }
  EXPECT_GT(colours.size(), 200u);
  // The manifest must also list the title file, with a backslash path.
  EXPECT_TRUE(std::find(game::DataManifest().Files.begin(), game::DataManifest().Files.end(), "graphic\\title.jpg") !=
              game::DataManifest().Files.end());
}

TEST(MkDataFiles, DefaultSettingsAreWrittenOnceAndNeverOverwritten) {
  const fs::path dir = fs::temp_directory_path() / ("mkdata_ini_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  // The ini is written in the parent of the data folder; the first call creates it and reports
  // true.
  EXPECT_TRUE(EnsureDefaultGameIni((dir / "data").string()));
  ASSERT_TRUE(fs::exists(dir / "game.INI"));
  {
    std::ofstream f(dir / "game.INI");
    f << "[Table]\nn1=Ace\ns1=999\n";
  }
  // The trailing slash still resolves to the same parent; the call must report false and leave the
  // edited file as it is.
  EXPECT_FALSE(EnsureDefaultGameIni((dir / "data/").string()));
  std::ifstream f(dir / "game.INI");
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[Table]\nn1=Ace\ns1=999\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mkdata
