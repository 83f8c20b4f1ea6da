// Text helpers shared by the tag and header readers. Tags hold text in the system's 8-bit
// code page (CP1251 here), in UTF-16 or in UTF-8; in memory every text is UTF-8. Text that
// the readers hand on "in the code page" keeps only what CP1251 can hold: any other
// character becomes '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace music {

// 8-bit text up to its first zero byte (or Size), read as CP1251.
std::string AnsiTagText(const std::uint8_t* Data, std::size_t Size);

// UTF-16 code units up to the first zero unit (or the last whole unit within Size), as
// lossless UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16Text(const std::uint8_t* Data, std::size_t Size, bool BigEndian = false);

// UTF-8 text as the 8-bit code page holds it: characters outside CP1251 become '?'.
std::string CodePageText(std::string_view Utf8);

// Leading and trailing blanks and control characters removed (every byte up to 0x20).
std::string TrimText(std::string_view S);
std::string TrimRightText(std::string_view S);

// The decimal number at the start of a track text, before its first '/': "3/12" gives 3.
// 0 when that part is not a number in 0..Max.
std::uint32_t TrackNumber(std::string_view S, std::uint32_t Max);

}  // namespace music
