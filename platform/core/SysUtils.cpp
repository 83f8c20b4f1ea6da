/*
 * Integer parsing (decimal, or hex with '$' or '0x'), the conversions built on it that throw
 * EConvertError or fall back to a default, trimming, ASCII case mapping, and case folding of UTF-8
 * text through the CP1251 tables. Comparisons fold both sides and then compare bytes.
 */
#include "platform/core/SysUtils.h"

#include <charconv>
#include <limits>

#include "platform/core/CodePage.h"

namespace platform {

std::string IntToStr(std::int64_t Value) { return std::to_string(Value); }

bool TryStrToInt64(std::string_view S, std::int64_t& Value) {
  if (S.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  // The sign comes before any hex prefix, so "-$10" parses to -16.
  if (S[i] == '+' || S[i] == '-') {
    neg = S[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < S.size() && S[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it ("$", "-") fails.
  if (i >= S.size()) return false;
  std::uint64_t mag = 0;
  // from_chars accepts no sign or blanks here, and the whole rest must be consumed; a value beyond
  // 64 bits is an error.
  auto [p, ec] = std::from_chars(S.data() + i, S.data() + S.size(), mag, base);
  if (ec != std::errc() || p != S.data() + S.size()) return false;
  if (base == 16 && !neg) {
    // Hex literals may name the full 64-bit pattern.
    Value = static_cast<std::int64_t>(mag);
    return true;
  }
  constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (neg) {
    // Allows one more than the positive limit, so the minimum parses; 0 - mag wraps in unsigned
    // arithmetic before the cast.
    if (mag > limit + 1) return false;
    Value = static_cast<std::int64_t>(0 - mag);
  } else {
    if (mag > limit) return false;
    Value = static_cast<std::int64_t>(mag);
  }
  return true;
}

bool TryStrToInt(std::string_view S, std::int32_t& Value) {
  std::int64_t v;
  if (!TryStrToInt64(S, v)) return false;
  // Found by a substring search; since the parse above succeeded, a prefix can only stand at the
  // start.
  bool hex = S.find('$') != std::string_view::npos || S.find("0x") != std::string_view::npos ||
             S.find("0X") != std::string_view::npos;
  // A 32-bit hex pattern wraps into a negative value: "$FFFFFFFF" gives -1.
  if (hex && v >= 0 && v <= 0xFFFFFFFFll) {
    Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }
  // Decimal values outside int32 fail, for example "2147483648".
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  Value = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t StrToInt(std::string_view S) {
  std::int32_t v;
  if (!TryStrToInt(S, v)) throw EConvertError(Format("'%s' is not a valid integer value", std::string(S)));
  return v;
}

std::int64_t StrToInt64(std::string_view S) {
  std::int64_t v;
  if (!TryStrToInt64(S, v)) throw EConvertError(Format("'%s' is not a valid integer value", std::string(S)));
  return v;
}

std::int32_t StrToIntDef(std::string_view S, std::int32_t Default) {
  std::int32_t v;
  return TryStrToInt(S, v) ? v : Default;
}

std::string Trim(std::string_view S) {
  // Strips every byte up to and including ' ' (all control characters); bytes of 0x80 and above
  // stay, because of the unsigned cast.
  std::size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return std::string(S.substr(b, e - b));
}

std::string LowerCase(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string UpperCase(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

namespace {
// Folds each character that CP1251 holds; every other character passes unchanged.
template <class F>
std::string FoldUtf8(std::string_view S, F fold) {
  std::string out;
  out.reserve(S.size());
  for (std::size_t i = 0; i < S.size();) {
    // An ASCII byte is folded directly.
    if (static_cast<unsigned char>(S[i]) < 0x80) {
      out += static_cast<char>(fold(static_cast<std::uint8_t>(S[i++])));
      continue;
    }
    std::size_t start = i;
    // DecodeUtf8 moves i past the whole sequence.
    char32_t cp = DecodeUtf8(S, i);
    std::string one = Utf8ToCp1251(S.substr(start, i - start), TMissingChar::Drop);
    // Only a character that maps to one CP1251 byte is folded and converted back; any other is
    // written back as its code point.
    if (one.size() == 1) {
      out += Cp1251ToUtf8(std::string(1, static_cast<char>(fold(static_cast<std::uint8_t>(one[0])))));
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out;
}
}  // namespace

std::string AnsiLowerCase(std::string_view S) { return FoldUtf8(S, Cp1251Lower); }
std::string AnsiUpperCase(std::string_view S) { return FoldUtf8(S, Cp1251Upper); }

int AnsiCompareText(std::string_view A, std::string_view B) {
  std::string a = AnsiLowerCase(A), b = AnsiLowerCase(B);
  // A byte comparison of the folded UTF-8, reduced to -1, 0 or 1.
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool AnsiSameText(std::string_view A, std::string_view B) { return AnsiCompareText(A, B) == 0; }

// ASCII-only folding: unlike AnsiSameText, non-ASCII letters must match exactly.
bool SameText(std::string_view A, std::string_view B) { return LowerCase(A) == LowerCase(B); }

}  // namespace platform
