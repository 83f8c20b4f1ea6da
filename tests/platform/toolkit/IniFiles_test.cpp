#include "platform/toolkit/IniFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Unprivileged.h"
#include "platform/core/Paths.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class IniDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orb_ini_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Put(const std::string& Name, const std::string& Bytes) {
    std::string p = Dir + "/" + Name;
    std::ofstream(p, std::ios::binary) << Bytes;
    return p;
  }
  static std::string Get(const std::string& Path) {
    std::string s;
    ReadWholeFile(Path, s);
    return s;
  }
  std::string Dir;
};

// An INI file held in memory only.
struct FromText : TMemIniFile {
  explicit FromText(const std::string& Bytes) : TMemIniFile("/nonexistent/x.ini") { SetText(Bytes); }
};

// "\xCE\xEF\xF6\xE8\xE8" is "Опции" in CP1251; "\xC8\xEC\xFF" is "Имя".
const char* const kFile =
    "; settings\r\n"
    "[Options]\r\n"
    "  Brightness = 60  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "Eq=a=b\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    ";Hidden=1\r\n"
    "NoValue\r\n"
    "\r\n"
    "[ \xCE\xEF\xF6\xE8\xE8 ]\r\n"
    "\xC8\xEC\xFF=\xC8\xE2\xE0\xED\r\n"
    "[options]\r\n"
    "Brightness=99\r\n"
    "Later=1\r\n";

TEST(IniRead, FindsValuesByTheProfileRules) {
  FromText ini(kFile);
  struct Case {
    const char* Section;
    const char* Key;
    const char* Expected;
  } cases[] = {
      {"Options", "Brightness", "60"},      // trimmed; first of duplicate sections wins
      {"OPTIONS", "brightness", "60"},      // names ignore case
      {"Options", "Quoted", "  spaced  "},  // one pair of quotes removed, inner blanks kept
      {"Options", "Single", "x"},
      {"Options", "Mismatched", "\"x'"},
      {"Options", "Eq", "a=b"},
      {"Options", "dup", "first"},  // first of duplicate keys wins
      {"Options", "Later", "-"},    // only in the second [options]: not seen
      {"Options", "Hidden", "-"},   // comment
      {"Options", ";Hidden", "-"},
      {"Options", "NoValue", "-"},
      {"Опции", "Имя", "Иван"},  // Cyrillic names, any case, value converted to UTF-8
      {"опции", "ИМЯ", "Иван"},
      {"Missing", "Brightness", "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "-"), c.Expected) << c.Section << "." << c.Key;
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Options", "Опции"}));
  EXPECT_EQ(ini.ReadSection("options"),
            (std::vector<std::string>{"Brightness", "Quoted", "Single", "Mismatched", "Eq", "dup"}));
}

TEST(IniRead, IntegersFallBackToTheDefault) {
  FromText ini(
      "[N]\nplain=42\nblank=  -7 \nhex=$10\nword=abc\nempty=\nbig=2147483648\nhuge=9223372036854775807\n");
  struct Case {
    const char* Key;
    std::int32_t Int;
    std::int64_t Int64;
  } cases[] = {
      {"plain", 42, 42},  {"blank", -7, -7},        {"hex", 16, 16},
      {"word", -1, -1},   {"empty", -1, -1},        {"big", -1, 2147483648LL},
      {"huge", -1, INT64_MAX}, {"missing", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.ReadInteger("N", c.Key, -1), c.Int) << c.Key;
    EXPECT_EQ(ini.ReadInt64("N", c.Key, -1), c.Int64) << c.Key;
  }
  EXPECT_TRUE(ini.ReadBool("N", "plain", false));
  EXPECT_TRUE(ini.ReadBool("N", "word", true));
}

TEST(IniRead, AnUnclosedBracketIsNoHeaderAndAByteOrderMarkIsPassedOver) {
  struct Case {
    const char* Text;
    const char* Brightness;  // "Options"."Brightness"
    const char* Sections;    // ReadSections, joined by '|'
  } cases[] = {
      {"[Options\nBrightness=1\n", "-", ""},
      {"[Options]\nBrightness=1\n[Other\nBrightness=2\n", "1", "Options"},  // still in [Options]
      {"\xEF\xBB\xBF[Options]\r\nBrightness=3\r\n", "3", "Options"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[Options]\nBrightness=4\n", "-", ""},  // only one mark is passed over
      {"[Options] ; comment\nBrightness=5\n", "5", "Options"},
  };
  for (const Case& c : cases) {
    FromText ini(c.Text);
    EXPECT_EQ(ini.ReadString("Options", "Brightness", "-"), c.Brightness) << c.Text;
    std::string sections;
    for (const std::string& n : ini.ReadSections()) sections += (sections.empty() ? "" : "|") + n;
    EXPECT_EQ(sections, c.Sections) << c.Text;
  }
  // The mark is kept in front of the saved text.
  FromText ini("\xEF\xBB\xBF[Options]\r\nBrightness=3\r\n");
  ini.WriteInteger("Options", "Brightness", 4);
  EXPECT_EQ(ini.Text(), "\xEF\xBB\xBF[Options]\r\nBrightness=4\r\n");
}

TEST(IniWrite, KeepsEveryLineItDoesNotChange) {
  // Mixed line ends, a byte CP1251 leaves undefined (0x98), a last line without an end.
  std::string before =
      "junk before any section\n"
      "[Options]\r\n"
      "  Brightness = 60  \r\n"
      "Odd=\x98\xFF\x80\n"
      "\r\n"
      "[Other]\n"
      "k=v";
  FromText ini(before);
  ini.WriteString("options", "BRIGHTNESS", "60");  // same value: line untouched
  ini.WriteString("Options", "Odd", ini.ReadString("Options", "Odd", ""));
  EXPECT_EQ(ini.Text(), before);

  ini.WriteInteger("options", "brightness", 75);  // the key keeps the file's spelling
  ini.WriteString("Options", "New", "1");         // before the blank line
  ini.WriteString("other", "k2", "w");            // after a last line without an end
  ini.WriteString("Table", "n1", "Иван");         // new section at the end, CP1251
  EXPECT_EQ(ini.Text(),
            "junk before any section\n"
            "[Options]\r\n"
            "  Brightness =75\r\n"
            "Odd=\x98\xFF\x80\n"
            "New=1\n"
            "\r\n"
            "[Other]\n"
            "k=v\n"
            "k2=w\n"
            "[Table]\n"
            "n1=\xC8\xE2\xE0\xED\n");
}

TEST(IniWrite, ValuesReadBackAsWritten) {
  TMemIniFile ini("/nonexistent/x.ini");
  const char* values[] = {"plain", "  lead", "trail ", "\"quoted\"", "'q'", "", "a=b", "Ёлка №1"};
  for (const char* v : values) {
    ini.WriteString("S", "k", v);
    EXPECT_EQ(ini.ReadString("S", "k", "-"), v);
  }
  ini.WriteString("S", "k", "two\r\nlines");
  EXPECT_EQ(ini.ReadString("S", "k", "-"), "two  lines");
  EXPECT_EQ(ini.Text(), "[S]\r\nk=two  lines\r\n");  // a new file gets CRLF
}

TEST(IniWrite, EraseSectionAndDeleteKey) {
  FromText ini("[A]\na=1\nb=2\n[B]\nc=3\n[a]\nd=4\n");
  ini.DeleteKey("a", "A");
  ini.EraseSection("b");
  EXPECT_EQ(ini.Text(), "[A]\nb=2\n[a]\nd=4\n");
  ini.EraseSection("A");  // every section of the name
  EXPECT_EQ(ini.Text(), "");
}

TEST_F(IniDir, FindsTheFileWhateverTheCaseOfItsName) {
  Put("GAME.ini", "[Options]\nBrightness=3\n");
  TMemIniFile ini(Dir + "/game.INI");
  EXPECT_EQ(ini.ReadInteger("Options", "Brightness", 0), 3);
  ini.WriteInteger("Options", "Brightness", 4);
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(Get(Dir + "/GAME.ini"), "[Options]\nBrightness=4\n");
  EXPECT_FALSE(fs::exists(Dir + "/game.INI"));
}

TEST_F(IniDir, TIniFileSavesEveryWriteAtOnce) {
  std::string path = Dir + "/a.ini";
  TIniFile ini(path);
  EXPECT_FALSE(fs::exists(path));
  ini.WriteInteger("S", "k", 1);
  EXPECT_EQ(Get(path), "[S]\r\nk=1\r\n");
  TMemIniFile mem(path);
  mem.WriteInteger("S", "k", 2);
  EXPECT_EQ(Get(path), "[S]\r\nk=1\r\n");
}

// A save replaces the file by a rename: a reader holding the old file sees all of it, never
// a truncated or half-written one.
TEST_F(IniDir, SaveReplacesTheFileWholeByRename) {
  std::string old = "[S]\nk=old\n";
  std::string path = Put("a.ini", old);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::FILE* held = std::fopen(path.c_str(), "rb");
  ASSERT_NE(held, nullptr);

  TMemIniFile ini(path);
  ini.WriteString("S", "k", "new");
  ASSERT_TRUE(ini.UpdateFile());

  char buf[64] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf, held);
  std::fclose(held);
  EXPECT_EQ(std::string(buf, n), old);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(Get(path), "[S]\nk=new\n");
  for (const auto& e : fs::directory_iterator(Dir)) EXPECT_EQ(e.path().filename(), "a.ini");
}

TEST_F(IniDir, AFailedSaveLeavesNoTraceAndReportsFalse) {
  // The name is taken by a folder: the rename cannot succeed.
  fs::create_directories(Dir + "/busy.ini/inside");
  TMemIniFile ini(Dir + "/busy.ini");
  ini.WriteString("S", "k", "v");
  EXPECT_FALSE(ini.UpdateFile());
  EXPECT_TRUE(ini.Modified());
  int entries = 0;
  for (const auto& e : fs::directory_iterator(Dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);

  TMemIniFile nowhere(Dir + "/missing/folder/a.ini");
  nowhere.WriteString("S", "k", "v");
  EXPECT_FALSE(nowhere.UpdateFile());
}

// A file that is there but was not read stands for nothing this object holds: it is never
// saved over, not even by the write-through TIniFile.
TEST_F(IniDir, AFileThatWasNotReadIsNeverSavedOver) {
  const std::string big = "[S]\nk=" + std::string(TCustomIniFile::MaxFileSize, '7') + "\n";
  const std::string bigPath = Put("big.ini", big);
  TIniFile ini(bigPath);
  EXPECT_EQ(ini.LoadResult(), TReadResult::TooLarge);
  EXPECT_EQ(ini.ReadString("S", "k", "-"), "-");
  EXPECT_FALSE(ini.MaySave());
  ini.WriteString("S", "k", "1");
  EXPECT_FALSE(ini.UpdateFile());
  EXPECT_EQ(Get(bigPath), big);

  // Mode 000, read by an ordinary user.
  const std::string records = "[Table]\nn1=Ann\ns1=900\n";
  const std::string lockedPath = Put("locked.ini", records);
  ::chmod(lockedPath.c_str(), 0);
  testing_support::OpenToEveryone(Dir.c_str());
  const int result = testing_support::RunUnprivileged([&] {
    TIniFile locked(lockedPath);
    if (locked.LoadResult() != TReadResult::Unreadable || locked.LoadError() != "Permission denied") return 1;
    locked.WriteString("Table", "n1", "Bob");
    if (locked.UpdateFile()) return 2;
    // SetText gives the whole new text: now it may be saved.
    TMemIniFile replaced(lockedPath);
    replaced.SetText("[Table]\n");
    return replaced.MaySave() ? 0 : 3;
  });
  EXPECT_EQ(result, 0);
  ::chmod(lockedPath.c_str(), 0644);
  EXPECT_EQ(Get(lockedPath), records);
  for (const auto& e : fs::directory_iterator(Dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // A missing file may be created.
  TMemIniFile fresh(Dir + "/new.ini");
  EXPECT_EQ(fresh.LoadResult(), TReadResult::Missing);
  fresh.WriteString("S", "k", "v");
  EXPECT_TRUE(fresh.UpdateFile());
}

}  // namespace
}  // namespace platform
