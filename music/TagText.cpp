/*
 * Converts tag text to UTF-8: 8-bit fields as CP1251, and UTF-16 fields in either byte order,
 * decoded by hand with surrogate pairing. It also offers code-page round-tripping, trimming, and
 * parsing of a track number.
 */
#include "music/TagText.h"

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"

namespace music {

std::string AnsiTagText(const std::uint8_t* Data, std::size_t Size) {
  std::size_t n = 0;
  while (n < Size && Data[n] != 0) ++n;
  return platform::Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(Data), n));
}

std::string Utf16Text(const std::uint8_t* Data, std::size_t Size, bool BigEndian) {
  std::string out;
  auto unit = [&](std::size_t i) -> char16_t {
    return BigEndian ? static_cast<char16_t>(Data[i] << 8 | Data[i + 1])
                     : static_cast<char16_t>(Data[i] | Data[i + 1] << 8);
  };
  // `i + 1 < Size` reads only whole units; for Size 5, units at 0 and 2 are read and the odd last
  // byte is dropped.
  for (std::size_t i = 0; i + 1 < Size; i += 2) {
    char16_t c = unit(i);
    if (c == 0) break;
    char32_t cp = c;
    if (c >= 0xD800 && c <= 0xDBFF) {
      char16_t lo = i + 3 < Size ? unit(i + 2) : 0;
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // High D83D with low DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else {
        cp = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      cp = 0xFFFD;
    }
    platform::AppendUtf8(out, cp);
  }
  return out;
}

std::string CodePageText(std::string_view Utf8) {
  return platform::Cp1251ToUtf8(platform::Utf8ToCp1251(Utf8, platform::TMissingChar::Question));
}

std::string TrimText(std::string_view S) { return platform::Trim(S); }

std::string TrimRightText(std::string_view S) {
  std::size_t e = S.size();
  while (e > 0 && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return std::string(S.substr(0, e));
}

std::uint32_t TrackNumber(std::string_view S, std::uint32_t Max) {
  // With no '/', npos makes substr take the whole text: " 7 " gives 7, "-1" gives 0.
  std::size_t slash = S.find('/');
  std::string part = platform::Trim(S.substr(0, slash));
  std::int64_t v = 0;
  if (!platform::TryStrToInt64(part, v) || v < 0 || v > static_cast<std::int64_t>(Max)) return 0;
  return static_cast<std::uint32_t>(v);
}

}  // namespace music
