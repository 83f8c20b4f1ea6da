// The one conversion table between UTF-8 (the programs' text in memory) and Windows code
// page 1251 (the text in "game.INI", archives and tags), and the fixed CP1251 case fold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What to do with a character that CP1251 cannot hold.
enum class TMissingChar { Drop, Question };

std::string Utf8ToCp1251(std::string_view Utf8, TMissingChar Missing = TMissingChar::Question);
// Every byte converts, so text round-trips byte for byte: the unassigned 0x98 maps to
// U+0098 and back.
std::string Cp1251ToUtf8(std::string_view Cp1251);

// Case folding of one CP1251 byte (Latin and Cyrillic letters, with Ё/ё and the Ukrainian
// and Belarusian letters of the code page).
std::uint8_t Cp1251Lower(std::uint8_t c);
std::uint8_t Cp1251Upper(std::uint8_t c);

// At most MaxChars characters of UTF-8 Text (never splitting one), "..." marking a cut:
// a value quoted in a message stays readable however long it is.
std::string ShortenUtf8(std::string_view Text, std::size_t MaxChars);
// The characters of UTF-8 Text, and the byte at which its character Chars starts (the
// text's size past its last): a character is a byte and the continuation bytes after it.
std::size_t Utf8Length(std::string_view Text);
std::size_t Utf8Offset(std::string_view Text, std::size_t Chars);

// Decodes one UTF-8 sequence at s[i], advancing i; malformed bytes give U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace platform
