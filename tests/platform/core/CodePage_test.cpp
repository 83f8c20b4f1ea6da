/*
 * Checks the Windows-1251 conversions to and from UTF-8, case folding over the code page's
 * letters, shortening UTF-8 text by whole characters, and integer parsing with its error message.
 */
#include <gtest/gtest.h>

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"

using namespace platform;

TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // All 256 bytes must come back unchanged through UTF-8.
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(CodePage, CyrillicAndMissingCharacters) {
  EXPECT_EQ(Utf8ToCp1251("Не найден файл"), "\xCD\xE5 \xED\xE0\xE9\xE4\xE5\xED \xF4\xE0\xE9\xEB");
  EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9"), "Ёё№");
  // A character the code page cannot hold: dropped from typed names, '?' in tags.
  EXPECT_EQ(Utf8ToCp1251("a\u4E2Db", TMissingChar::Drop), "ab");
  EXPECT_EQ(Utf8ToCp1251("a\u4E2Db", TMissingChar::Question), "a?b");
}

TEST(CodePage, CaseFoldCoversTheCodePagesLetters) {
  struct Case {
    const char* Upper;
    const char* Lower;
  } cases[] = {{"ABCZ", "abcz"}, {"ЁЖЯ", "ёжя"}, {"ЄІЇЎЃЂ", "єіїўѓђ"}, {"ÄÖ", "ÄÖ"}};
  // Ä and Ö have no place in Windows-1251, so folding leaves them as they are.
  for (auto& c : cases) {
    EXPECT_EQ(AnsiLowerCase(c.Upper), c.Lower) << c.Upper;
    EXPECT_EQ(AnsiUpperCase(c.Lower), c.Upper) << c.Lower;
  }
  EXPECT_EQ(AnsiCompareText("Взрыв", "ВЗРЫВ"), 0);
  // Case is ignored, so "a" sorts before "B" although its byte is higher.
  EXPECT_LT(AnsiCompareText("a", "B"), 0);
}

TEST(CodePage, ShortenedTextKeepsWholeCharacters) {
  EXPECT_EQ(ShortenUtf8("", 3), "");
  EXPECT_EQ(ShortenUtf8("abc", 3), "abc");
  // The limit counts characters, and "..." is added beyond it only when something was cut.
  EXPECT_EQ(ShortenUtf8("abcd", 3), "abc...");
  EXPECT_EQ(ShortenUtf8("Жора", 4), "Жора");
  EXPECT_EQ(ShortenUtf8("Жорастый", 2), "Жо...");
  // A four-byte character counts as one.
  EXPECT_EQ(ShortenUtf8("a\U0001F600b", 2), "a\U0001F600...");
  // A limit of zero leaves only the ellipsis.
  EXPECT_EQ(ShortenUtf8("abc", 0), "...");
}

TEST(SysUtils, IntegerParsing) {
  struct Case {
    const char* Text;
    bool Ok;
    std::int32_t Value;
  } cases[] = {{"0", true, 0},           {"-15", true, -15},        {"+7", true, 7},
               {"$FF", true, 255},       {"$FFFFFFFF", true, -1},   {"2147483647", true, 2147483647},
               {"2147483648", false, 0}, {"", false, 0},            {" 1", false, 0},
               {"1x", false, 0},         {"-", false, 0}};
  // After "$" the hex wraps to 32 bits, so "$FFFFFFFF" gives -1, while decimal past 2147483647
  // fails, as do a leading space, trailing text and a bare sign.
  for (auto& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << c.Text;
    }
  }
  EXPECT_THROW(StrToInt("abc"), EConvertError);
  try {
    StrToInt("abc");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
  std::int64_t big = 0;
  EXPECT_TRUE(TryStrToInt64("9000000000", big));
  EXPECT_EQ(big, 9000000000LL);
}
