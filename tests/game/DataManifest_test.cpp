/*
 * Tests for the data manifest: ParseDataManifest turns section-and-entry text into archives of
 * pictures and sounds plus a list of plain files, and the compiled-in DataManifest() is checked
 * against the game's own tables. Lookups take either an archive's list name or its path, and bad
 * text raises EDataManifestError with a message that names the line.
 */
#include "game/DataManifest.h"

#include <gtest/gtest.h>

#include "game/MissionData.h"

namespace game {
namespace {

TEST(DataManifest, ParsesSectionsEntriesAndComments) {
  // The text mixes LF and CRLF endings, blank lines, a whole-line comment, a trailing comment and
  // a final line with no newline, and all of them must parse.
  const TDataManifest m = ParseDataManifest(
      "# heading\n"
      "[pictures graphic\\a.dan ListA]\n"
      "ship  52 56 10 000000\n"
      "back  800 600 1 ff00FF opaque   # a comment\n"
      "\n"
      "[sounds sound\\s.tor Waves]\r\n"
      "boom 0 6\r\n"
      "loop 1 0\n"
      "[files]\n"
      "music\\x.mp3");
  ASSERT_EQ(m.Archives.size(), 2u);
  // "LISTA" and "SHIP" find the entry written as ListA and ship, so list and entry names match
  // regardless of case.
  const TManifestPicture* ship = m.FindPicture("LISTA", "SHIP");
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->CellWidth, 52);
  EXPECT_EQ(ship->CellHeight, 56);
  EXPECT_EQ(ship->Cells, 10);
  EXPECT_FALSE(ship->Opaque);
  // The same archive is found by its path, with a differently cased letter, instead of by its list
  // name.
  const TManifestPicture* back = m.FindPicture("graphic\\A.dan", "back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Key, 0xFF00FFu);
  EXPECT_TRUE(back->Opaque);
  // Line counts from 1 and includes the heading and section lines: heading 1, section 2, ship 3,
  // back 4.
  EXPECT_EQ(back->Line, 4);
  const TManifestSound* loop = m.FindSound("Waves", "loop");
  ASSERT_NE(loop, nullptr);
  EXPECT_TRUE(loop->Looped);
  EXPECT_EQ(m.FindSound("Waves", "boom")->MaxPlayingCount, 6);
  // A picture lookup in a sound archive returns null, so the two kinds of entry stay apart.
  EXPECT_EQ(m.FindPicture("Waves", "ship"), nullptr);
  ASSERT_EQ(m.Files.size(), 1u);
  EXPECT_EQ(m.Files[0], "music\\x.mp3");
}

// The setup program's title picture is wherever the manifest lists "title.jpg".
TEST(DataManifest, TheTitlePictureIsTheFileNamedTitleJpg) {
  // The match ignores case but needs the whole file name, so title.mp3 and subtitle.jpg do not
  // count; with no match the result is empty.
  EXPECT_EQ(ParseDataManifest("[files]\nmusic\\title.mp3\npics\\Title.JPG\n").TitlePicture(), "pics\\Title.JPG");
  EXPECT_EQ(ParseDataManifest("[files]\nsubtitle.jpg\n").TitlePicture(), "");
  EXPECT_EQ(DataManifest().TitlePicture(), "graphic\\title.jpg");
}

TEST(DataManifest, RejectsBadTextNamingTheLine) {
  struct Case {
    const char* Text;
    const char* Message;
  };
  // Each expected message names the line, the field and the offending text as written: an
  // out-of-range count such as 99999999999 is quoted back, and duplicates are caught across case
  // (SHIP after ship, S.TOR after s.tor).
  const Case cases[] = {
      {"ship 1 1 1 000000\n", "Manifest line 1: an entry before the first section"},
      {"[pictures a.dan]\n", "Manifest line 1: a section is [pictures ARCHIVE LIST], [sounds ARCHIVE LIST] or [files]"},
      {"[pictures a.dan L\n", "Manifest line 1: a section header must end with ']'"},
      {"[pictures a.dan L]\nship 0 1 1 000000\n", "Manifest line 2: the cell width must be a number from 1 to 16384, not \"0\""},
      {"[pictures a.dan L]\nship 1 -1 1 000000\n", "Manifest line 2: the cell height must be a number from 1 to 16384, not \"-1\""},
      {"[pictures a.dan L]\nship 1 1 99999999999 000000\n", "Manifest line 2: the cell count must be a number from 1 to 4096, not \"99999999999\""},
      {"[pictures a.dan L]\nship 1 1 1 00000G\n", "Manifest line 2: the colour key must be six hex digits RRGGBB, not \"00000G\""},
      {"[pictures a.dan L]\nship 1 1 1 000000 see-through\n", "Manifest line 2: a picture is NAME CELL-WIDTH CELL-HEIGHT CELLS KEY [opaque]"},
      {"[pictures a.dan L]\nship 1 1 1 000000\nSHIP 2 2 2 000000\n", "Manifest line 3: \"SHIP\" is already in a.dan"},
      {"[sounds s.tor W]\nboom 2 0\n", "Manifest line 2: the loop flag must be a number from 0 to 1, not \"2\""},
      {"[sounds s.tor W]\nboom 0\n", "Manifest line 2: a sound is NAME LOOPED MAX-PLAYING"},
      {"[sounds s.tor W]\n[pictures S.TOR X]\n", "Manifest line 2: archive \"S.TOR\" or list \"X\" given twice"},
      {"[files]\na b\n", "Manifest line 2: a file entry is one path"},
  };
  // Parsing must throw EDataManifestError; a normal return is reported as a failure with the text
  // that was accepted.
  for (const Case& c : cases) {
    try {
      ParseDataManifest(c.Text);
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const EDataManifestError& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Text;
    }
  }
}

// The compiled-in manifest holds every archive the game loads and the names its tables use.
TEST(DataManifest, EmbeddedManifestCoversTheGamesLookups) {
  const TDataManifest& m = DataManifest();
  for (const char* list : {"ImageList", "BookList", "VideoList", "ExplosionsList", "FxList", "BonusesList",
                           "InterFaceList", "BackGroundList", "ModelsList", "WeaponsList", "DXWaveList", "VoiceList"})
    EXPECT_NE(m.FindArchive(list), nullptr) << list;
  // EnemyKindTable is read from 1 to EnemyKindCount. A model needs at least as many cells as the
  // enemy has frames, and a shot's cells are checked only when ShotAnimated is 1.
  for (int k = 1; k <= EnemyKindCount; ++k) {
    const TEnemyKind& e = EnemyKindTable[k];
    const TManifestPicture* model = m.FindPicture("ModelsList", e.ModelName);
    ASSERT_NE(model, nullptr) << e.ModelName;
    EXPECT_GE(model->Cells, e.FrameCount) << e.ModelName;
    EXPECT_NE(m.FindPicture("ExplosionsList", e.ExplosionName), nullptr) << e.ExplosionName;
    EXPECT_NE(m.FindPicture("FxList", e.MuzzleFlashName), nullptr) << e.MuzzleFlashName;
    EXPECT_NE(m.FindPicture("FxList", e.GlowName), nullptr) << e.GlowName;
    const TManifestPicture* shot = m.FindPicture("WeaponsList", e.ShotName);
    ASSERT_NE(shot, nullptr) << e.ShotName;
    if (e.ShotAnimated == 1) {
      EXPECT_GE(shot->Cells, e.ShotFrameCount) << e.ShotName;
    }
  }
  // MissionTable is read for missions and levels 1 to 10, and empty layer names are skipped
  // because a level may use fewer layers.
  for (int level = 1; level <= 10; ++level)
    for (int mission = 1; mission <= 10; ++mission)
      for (const std::string& layer : MissionTable[mission].Levels[level].LayerNames)
        if (!layer.empty()) {
          EXPECT_NE(m.FindPicture("BackGroundList", layer), nullptr) << layer;
        }
  // Explosions run 21 frames; digit strips hold 11 cells; the pilot's faces 40 frames.
  EXPECT_EQ(m.FindPicture("ExplosionsList", "mesh2")->Cells, 21);
  EXPECT_EQ(m.FindPicture("InterFaceList", "scorefont2")->Cells, 11);
  EXPECT_EQ(m.FindPicture("InterFaceList", "face_hit")->Cells, 40);
  EXPECT_NE(m.FindSound("VoiceList", "6b1"), nullptr);
  EXPECT_NE(m.FindSound("DXWaveList", "explosion3"), nullptr);
  EXPECT_EQ(m.Files.size(), 5u);
}

}  // namespace
}  // namespace game
