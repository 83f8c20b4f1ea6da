/*
 * Converts between UTF-8 and CP1251 one character at a time. Bytes below 0x80 pass through,
 * 0xC0..0xFF map by offset onto one contiguous block, and 0x80..0xBF go through a 64-entry table
 * that is searched linearly in the reverse direction. A pair of 256-entry tables, built once on
 * first use, gives the case fold. The UTF-8 helpers count characters by skipping continuation
 * bytes and do not decode them.
 */
#include "platform/core/CodePage.h"

#include <array>

namespace platform {
namespace {

// Code points of CP1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t ByteToCodePoint(std::uint8_t b) {
  if (b < 0x80) return b;
  // Offset into the block, e.g. byte 0xC5 gives 0x0410 + 5 = U+0415.
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kHigh[b - 0x80];
}

// Returns -1 when the code point has no byte.
int CodePointToByte(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  // The inverse offset: U+0415 gives 0xC0 + 5 = 0xC5.
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  // Anything outside both ranges and the table gives -1, which Utf8ToCp1251 turns into '?' or
  // drops.
  for (int i = 0; i < 64; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

struct FoldTables {
  std::array<std::uint8_t, 256> lower{};
  std::array<std::uint8_t, 256> upper{};
  FoldTables() {
    // Identity first, so every byte that is not in a pair folds to itself.
    for (int i = 0; i < 256; ++i) lower[i] = upper[i] = static_cast<std::uint8_t>(i);
    // Each pair sets both directions at once.
    auto pair = [&](int up, int low) {
      lower[up] = static_cast<std::uint8_t>(low);
      upper[low] = static_cast<std::uint8_t>(up);
    };
    // ASCII letters: 'A' (0x41) lowers to 0x61 and back.
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    // 0xC0..0xDF pair with 0xE0..0xFF, e.g. 0xC5 with 0xE5.
    for (int c = 0xC0; c <= 0xDF; ++c) pair(c, c + 32);
    // The remaining pairs inside 0x80..0xBF, each written as {upper, lower}.
    const int pairs[][2] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
                            {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
                            {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    for (auto& p : pairs) pair(p[0], p[1]);
  }
};

const FoldTables& Fold() {
  // A function-local static is built once, on the first fold.
  static const FoldTables t;
  return t;
}

// The byte after the character that starts at At.
std::size_t NextChar(std::string_view Text, std::size_t At) {
  // Always steps at least one byte, so a stray continuation byte at At counts as a character of
  // its own.
  ++At;
  while (At < Text.size() && (static_cast<unsigned char>(Text[At]) & 0xC0) == 0x80) ++At;
  return At;
}

}  // namespace

char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  // Precondition: i < s.size(); the first byte is read without a check.
  auto b0 = static_cast<std::uint8_t>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    // A continuation or invalid lead byte gives U+FFFD after consuming just that byte.
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // Truncated at the end: i stays past the bytes consumed so far.
    if (i >= s.size()) return 0xFFFD;
    auto b = static_cast<std::uint8_t>(s[i]);
    // The offending byte is not consumed, so the next call starts a new character there.
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example: U+0415 gives 0xC0|0x10 = 0xD0 and then 0x80|0x15 = 0x95.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8ToCp1251(std::string_view Utf8, TMissingChar Missing) {
  std::string out;
  // Each output byte consumes at least one input byte, so the output never outgrows this.
  out.reserve(Utf8.size());
  // DecodeUtf8 advances i, so the loop needs no increment of its own.
  for (std::size_t i = 0; i < Utf8.size();) {
    int b = CodePointToByte(DecodeUtf8(Utf8, i));
    if (b >= 0)
      out += static_cast<char>(b);
    else if (Missing == TMissingChar::Question)
      out += '?';
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view Cp1251) {
  std::string out;
  out.reserve(Cp1251.size() * 2);
  for (char c : Cp1251) AppendUtf8(out, ByteToCodePoint(static_cast<std::uint8_t>(c)));
  return out;
}

std::size_t Utf8Length(std::string_view Text) {
  std::size_t chars = 0;
  // Counts lead bytes: each step of NextChar is one character.
  for (std::size_t at = 0; at < Text.size(); at = NextChar(Text, at)) ++chars;
  return chars;
}

std::size_t Utf8Offset(std::string_view Text, std::size_t Chars) {
  std::size_t at = 0;
  // Stops at the text's end when Chars exceeds the length and returns Text.size().
  for (std::size_t chars = 0; at < Text.size() && chars < Chars; ++chars) at = NextChar(Text, at);
  return at;
}

std::string ShortenUtf8(std::string_view Text, std::size_t MaxChars) {
  const std::size_t at = Utf8Offset(Text, MaxChars);
  // Example: "Hello" with MaxChars 3 gives offset 3 < 5, so "Hel..."; a MaxChars of 5 or more
  // returns the text unchanged with no marker.
  return at < Text.size() ? std::string(Text.substr(0, at)) + "..." : std::string(Text);
}

// Indexed by the byte itself, so every value 0..255 is valid.
std::uint8_t Cp1251Lower(std::uint8_t c) { return Fold().lower[c]; }
std::uint8_t Cp1251Upper(std::uint8_t c) { return Fold().upper[c]; }

}  // namespace platform
