/*
 * Holds a profile file as a list of lines. Each line keeps its own bytes and its line end, and is
 * classed once, when parsed, as a section header, a key pair or other text. Reads turn the UTF-8
 * name they are given into folded CP1251, then walk the lines: FindSection finds the header,
 * SectionEnd finds the next header, and FindKey finds the first matching pair between them. Writes
 * change, insert or erase whole lines and then call Touch, which marks the object modified and
 * calls Changed. A one-entry section cache speeds repeated lookups, and every step that adds or
 * removes lines must drop it.
 */
#include "platform/toolkit/IniFiles.h"

#include "platform/core/CodePage.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"

namespace platform {
namespace {

// Any byte up to the space counts as blank, control characters included. The unsigned cast keeps
// CP1251 letters at 0x80 and above from counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view S) {
  std::size_t b = 0, e = S.size();
  while (b < e && IsBlank(S[b])) ++b;
  while (e > b && IsBlank(S[e - 1])) --e;
  return S.substr(b, e - b);
}

// Lower-cases byte by byte in CP1251, the form every TLine::Name is kept in, so matching compares
// plain strings.
std::string Fold(std::string_view Cp1251) {
  std::string r(Cp1251);
  for (char& c : r) c = static_cast<char>(Cp1251Lower(static_cast<std::uint8_t>(c)));
  return r;
}

// A name given to the interface (UTF-8), as the file would hold it, folded.
std::string FoldName(std::string_view Utf8) { return Fold(TrimView(Utf8ToCp1251(Utf8))); }

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The value part of a "Key=Value" line as the readers see it.
std::string_view ValueOf(std::string_view Line) {
  // Takes everything after the first '=', so "K=a=b" gives "a=b". Callers pass only pair lines or
  // strings that start with '='.
  std::string_view v = TrimView(Line.substr(Line.find('=') + 1));
  // Strips one pair only, and only when both ends hold the same quote: "a b" in double quotes
  // gives a b, a double quote closed by a single one stays as it is, and two double quotes give an
  // empty value.
  if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

// The bytes to store so that ValueOf gives Value back.
std::string EncodeValue(std::string_view Utf8) {
  std::string v = Utf8ToCp1251(Utf8);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  // Quoting is needed when the trimming or quote stripping done on read would change the value. "
  // x" is stored in double quotes, and 'x' is stored as "'x'", which reads back as 'x'.
  bool quote = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                              (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()));
  return quote ? '"' + v + '"' : v;
}

}  // namespace

TCustomIniFile::TCustomIniFile(std::string FileName) : FFileName(std::move(FileName)) {
  std::string bytes;
  FLoadResult = ReadFileLimited(FFileName, bytes, MaxFileSize, &FLoadError);
  // Only a file read whole is parsed; any other result leaves no lines, so every read gives its
  // default.
  if (FLoadResult == TReadResult::Ok) Parse(bytes);
}

TCustomIniFile::TLine TCustomIniFile::ParseLine(std::string Text, std::string Eol) {
  TLine line;
  line.Text = std::move(Text);
  line.Eol = std::move(Eol);
  std::string_view t = TrimView(line.Text);
  // Blank and comment lines stay Other and are never matched by name.
  if (t.empty() || t.front() == ';' || t.front() == '#') return line;
  if (t.front() == '[') {
    std::string_view name = t.substr(1);
    std::size_t close = name.find(']');
    if (close == std::string_view::npos) return line;  // "[Options" is no header
    name = name.substr(0, close);
    line.Kind = TLineKind::Section;
    // Text after the ']' is ignored, and "[ ]" makes a header with an empty name.
    line.Name = Fold(TrimView(name));
    return line;
  }
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return line;
  std::string_view key = TrimView(t.substr(0, eq));
  // A line such as "=x" has no key and stays Other.
  if (key.empty()) return line;
  line.Kind = TLineKind::Pair;
  line.Name = Fold(key);
  return line;
}

void TCustomIniFile::SetText(std::string_view Bytes) {
  Parse(Bytes);
  // Marking the load Ok lets UpdateFile save over a file that could not be read. Touch makes
  // TIniFile save at once.
  FLoadResult = TReadResult::Ok;
  Touch();
}

void TCustomIniFile::Parse(std::string_view Bytes) {
  static constexpr std::string_view Bom = "\xEF\xBB\xBF";
  FByteOrderMark.clear();
  if (Bytes.substr(0, Bom.size()) == Bom) {
    FByteOrderMark = Bom;
    Bytes.remove_prefix(Bom.size());
  }
  FLines.clear();
  // The old cache holds indexes into the lines that are being replaced.
  FCache.Valid = false;
  std::size_t start = 0;
  // A final "\n" ends the loop with start at the size, so no empty last line is added. Empty bytes
  // give no lines at all.
  while (start < Bytes.size()) {
    std::size_t nl = Bytes.find('\n', start);
    if (nl == std::string_view::npos) {
      FLines.push_back(ParseLine(std::string(Bytes.substr(start)), ""));
      break;
    }
    // Only a '\r' right before '\n' counts as part of the line end; a lone '\r' stays in the
    // line's text and is saved back unchanged.
    bool crlf = nl > start && Bytes[nl - 1] == '\r';
    std::size_t end = crlf ? nl - 1 : nl;
    FLines.push_back(ParseLine(std::string(Bytes.substr(start, end - start)), crlf ? "\r\n" : "\n"));
    start = nl + 1;
  }
}

std::string TCustomIniFile::Text() const {
  // Joining texts and ends in order, with the mark first, gives back exactly the bytes Parse was
  // given until a write changes lines.
  std::string out = FByteOrderMark;
  for (const TLine& l : FLines) {
    out += l.Text;
    out += l.Eol;
  }
  return out;
}

int TCustomIniFile::FindSection(const std::string& FoldedSection) const {
  if (FCache.Valid && FCache.Name == FoldedSection) return FCache.Header;
  int found = -1;
  for (std::size_t i = 0; i < FLines.size() && found < 0; ++i)
    if (FLines[i].Kind == TLineKind::Section && FLines[i].Name == FoldedSection) found = static_cast<int>(i);
  // The end is worked out now, together with the header, so the FindKey and SectionEnd calls that
  // follow for the same section reuse it. A miss is cached too, with both indexes at -1.
  FCache = {true, FoldedSection, found, found < 0 ? -1 : SectionEnd(found)};
  return found;
}

int TCustomIniFile::SectionEnd(int Header) const {
  // The cached end is used only for the cached header; a cached miss has End -1 and never matches
  // here.
  if (FCache.Valid && FCache.Header == Header && FCache.End >= 0) return FCache.End;
  // A section runs to the next header of any name, or to the end of the lines.
  int i = Header + 1;
  while (i < static_cast<int>(FLines.size()) && FLines[static_cast<std::size_t>(i)].Kind != TLineKind::Section)
    ++i;
  return i;
}

int TCustomIniFile::FindKey(int Header, const std::string& FoldedIdent) const {
  int end = SectionEnd(Header);
  for (int i = Header + 1; i < end; ++i) {
    const TLine& l = FLines[static_cast<std::size_t>(i)];
    // The first match wins, so a later duplicate key in the same section is never read or written.
    if (l.Kind == TLineKind::Pair && l.Name == FoldedIdent) return i;
  }
  return -1;
}

bool TCustomIniFile::RawValue(std::string_view Section, std::string_view Ident, std::string& Value) const {
  int header = FindSection(FoldName(Section));
  if (header < 0) return false;
  int key = FindKey(header, FoldName(Ident));
  if (key < 0) return false;
  Value = std::string(ValueOf(FLines[static_cast<std::size_t>(key)].Text));
  return true;
}

bool TCustomIniFile::SectionExists(std::string_view Section) const { return FindSection(FoldName(Section)) >= 0; }

bool TCustomIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  std::string v;
  return RawValue(Section, Ident, v);
}

std::string TCustomIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                       std::string_view Default) const {
  std::string v;
  // The default is returned as given, already UTF-8, with no conversion.
  if (!RawValue(Section, Ident, v)) return std::string(Default);
  return Cp1251ToUtf8(v);
}

std::int32_t TCustomIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                                         std::int32_t Default) const {
  std::string v;
  std::int32_t n;
  // Both a missing key and a value that TryStrToInt rejects give Default.
  return RawValue(Section, Ident, v) && TryStrToInt(v, n) ? n : Default;
}

std::int64_t TCustomIniFile::ReadInt64(std::string_view Section, std::string_view Ident,
                                       std::int64_t Default) const {
  std::string v;
  std::int64_t n;
  return RawValue(Section, Ident, v) && TryStrToInt64(v, n) ? n : Default;
}

bool TCustomIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  // The default passes through as 1 or 0. A value such as "yes", which is not a number, yields
  // Default, and "2" yields true.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

std::vector<std::string> TCustomIniFile::ReadSections() const {
  std::vector<std::string> out;
  std::vector<std::string> seen;
  for (const TLine& l : FLines) {
    if (l.Kind != TLineKind::Section) continue;
    bool dup = false;
    // Compares folded names, so "[Main]" and "[MAIN]" count as one section; the scan over seen is
    // quadratic in the number of sections.
    for (const std::string& s : seen) dup = dup || s == l.Name;
    if (dup) continue;
    seen.push_back(l.Name);
    // Name is folded, so the spelling returned is cut again from the header's own text between '['
    // and ']'.
    std::string_view t = TrimView(l.Text).substr(1);
    t = t.substr(0, t.find(']'));
    out.push_back(Cp1251ToUtf8(TrimView(t)));
  }
  return out;
}

std::vector<std::string> TCustomIniFile::ReadSection(std::string_view Section) const {
  std::vector<std::string> out;
  int header = FindSection(FoldName(Section));
  if (header < 0) return out;
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    const TLine& l = FLines[static_cast<std::size_t>(i)];
    // Skips a key whose first occurrence in the section is an earlier line, so each name is listed
    // once, spelled as its first line spells it.
    if (l.Kind != TLineKind::Pair || FindKey(header, l.Name) != i) continue;
    std::string_view t = TrimView(l.Text);
    out.push_back(Cp1251ToUtf8(TrimView(t.substr(0, t.find('=')))));
  }
  return out;
}

const std::string& TCustomIniFile::DefaultEol() const {
  static const std::string crlf = "\r\n";
  // The first line that has an end sets the style for new lines; a file with no ends, or no lines,
  // gets CRLF.
  for (const TLine& l : FLines)
    if (!l.Eol.empty()) return l.Eol;
  return crlf;
}

void TCustomIniFile::Touch() {
  FModified = true;
  Changed();
}

void TCustomIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  // Names are trimmed before conversion, to match how ParseLine trims them when the line is read
  // back.
  std::string section = Utf8ToCp1251(TrimView(Section));
  std::string ident = Utf8ToCp1251(TrimView(Ident));
  std::string value = EncodeValue(Value);
  int header = FindSection(Fold(section));
  if (header >= 0) {
    int key = FindKey(header, Fold(ident));
    if (key >= 0) {
      TLine& l = FLines[static_cast<std::size_t>(key)];
      // Comparing both sides through ValueOf treats x and x in double quotes alike, so only a
      // value that reads differently rewrites the line.
      if (ValueOf(l.Text) == ValueOf("=" + value)) return;
      // Keep the key as the file spells it.
      l.Text = l.Text.substr(0, l.Text.find('=') + 1) + value;
      Touch();
      return;
    }
    // After the section's last key (or other content line): blank lines and comments that
    // end the section stay before the next header, where they belong.
    int at = header + 1;
    // at starts right after the header, so a section holding only comments or blank lines gets its
    // new key straight under the header.
    for (int i = header + 1, end = SectionEnd(header); i < end; ++i) {
      const TLine& l = FLines[static_cast<std::size_t>(i)];
      std::string_view t = TrimView(l.Text);
      // Any non-blank line that is not a comment counts, Other lines included, so the new key also
      // goes after stray text.
      if (l.Kind == TLineKind::Pair || (!t.empty() && t.front() != ';' && t.front() != '#')) at = i + 1;
    }
    std::string eol = DefaultEol();
    TLine& prev = FLines[static_cast<std::size_t>(at - 1)];
    // The line before the insert may be the file's last line with no end; it needs one, or the new
    // key would join it on save.
    if (prev.Eol.empty()) prev.Eol = eol;
    FLines.insert(FLines.begin() + at, ParseLine(ident + "=" + value, eol));
    // Lines after the insert moved down one place, so the cached end is stale.
    FCache.Valid = false;
    Touch();
    return;
  }
  std::string eol = DefaultEol();
  if (!FLines.empty() && FLines.back().Eol.empty()) {
    // An empty last line without an end is dropped rather than left as a blank line before the new
    // header; any other unterminated last line is given an end.
    if (FLines.back().Text.empty()) FLines.pop_back();
    else FLines.back().Eol = eol;
  }
  FLines.push_back(ParseLine("[" + section + "]", eol));
  FLines.push_back(ParseLine(ident + "=" + value, eol));
  FCache.Valid = false;
  Touch();
}

void TCustomIniFile::WriteInteger(std::string_view Section, std::string_view Ident, std::int64_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

void TCustomIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  // "1" and "0" read back as true and false through ReadBool.
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TCustomIniFile::EraseSection(std::string_view Section) {
  std::string folded = FoldName(Section);
  bool changed = false;
  // Repeats until no header of that name is left. Every duplicate section goes, each with the
  // comments and blank lines up to the next header.
  for (int header; (header = FindSection(folded)) >= 0;) {
    FLines.erase(FLines.begin() + header, FLines.begin() + SectionEnd(header));
    // Dropping the cache before the next FindSection is required, because its indexes refer to
    // lines just erased.
    FCache.Valid = false;
    changed = true;
  }
  if (changed) Touch();
}

void TCustomIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  int header = FindSection(FoldName(Section));
  if (header < 0) return;
  int key = FindKey(header, FoldName(Ident));
  if (key < 0) return;
  // Only the first matching key is removed; a duplicate further down then becomes the one that is
  // read.
  FLines.erase(FLines.begin() + key);
  FCache.Valid = false;
  Touch();
}

bool TCustomIniFile::UpdateFile() {
  // On failure Modified stays true, so the changes remain marked as unsaved.
  if (!MaySave() || !WriteFileAtomically(FFileName, Text())) return false;
  FModified = false;
  return true;
}

}  // namespace platform
