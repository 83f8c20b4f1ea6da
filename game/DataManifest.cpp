/*
 * Parses a line-based manifest text into picture and sound archives plus a list of plain files,
 * then answers case-insensitive lookups over the result. ParseDataManifest reads line by line. It
 * cuts each line at '#', drops a trailing '\r' and splits the rest on spaces and tabs; a bracketed
 * header switches the current section. Each entry is appended either to the last archive opened or
 * to the file list, and every error is thrown as EDataManifestError with the 1-based line number.
 * DataManifest keeps the parsed compiled-in text in a function-local static, and the lookups
 * return pointers into its vectors.
 */
#include "game/DataManifest.h"

#include <cstddef>
#include <limits>

namespace game {

extern const unsigned char DataManifestTextData[];
extern const std::size_t DataManifestTextDataSize;

namespace {

// The returned views point into Line's text. For example, "  a\t bc " gives "a" and "bc", and a
// blank line gives an empty vector.
std::vector<std::string_view> SplitFields(std::string_view Line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < Line.size()) {
    while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t')) ++i;
    if (i >= Line.size()) break;
    const std::size_t start = i;
    while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t') ++i;
    out.push_back(Line.substr(start, i - start));
  }
  return out;
}

[[noreturn]] void Fail(int Line, const std::string& What) {
  throw EDataManifestError(platform::Format("Manifest line %d: %s", Line, What.c_str()));
}

// A decimal number in Low..High; anything else fails with the field's name.
std::int32_t Number(std::string_view Text, std::int32_t Low, std::int32_t High, int Line, const char* Field) {
  std::int64_t v = 0;
  // The ten-character cap keeps v inside int64 before the range check. Leading zeros count toward
  // it, so "00000000001" fails, while "01" is read as 1; a sign or a space fails.
  bool ok = !Text.empty() && Text.size() <= 10;
  for (char c : Text) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    v = v * 10 + (c - '0');
  }
  if (!ok || v < Low || v > High)
    Fail(Line, platform::Format("%s must be a number from %d to %d, not \"%s\"", Field, Low, High,
                                std::string(Text).c_str()));
  return static_cast<std::int32_t>(v);
}

// Reads exactly six hex digits in either case, most significant first, so "FF8000" gives 0xFF8000.
// A bad digit still shifts in 0, so the loop finishes and ok decides.
std::uint32_t Colour(std::string_view Text, int Line) {
  std::uint32_t v = 0;
  bool ok = Text.size() == 6;
  for (char c : Text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) ok = false;
    v = v * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  if (!ok) Fail(Line, "the colour key must be six hex digits RRGGBB, not \"" + std::string(Text) + "\"");
  return v;
}

bool SameName(std::string_view A, std::string_view B) { return platform::AnsiSameText(A, B); }

}  // namespace

TDataManifest ParseDataManifest(std::string_view Text) {
  TDataManifest m;
  enum { None, Archive, Files } section = None;
  int lineNo = 0;
  std::size_t pos = 0;
  // The `<=` also reaches a last line with no newline, and text ending in '\n' yields one more
  // empty line. The breaks at the end of the text stop the loop in both cases.
  while (pos <= Text.size()) {
    std::size_t end = Text.find('\n', pos);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view line = Text.substr(pos, end - pos);
    // pos advances past the newline before any continue.
    pos = end + 1;
    ++lineNo;
    // Cutting at '#' first also removes a '\r' that followed the comment.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto f = SplitFields(line);
    if (f.empty()) {
      if (end == Text.size()) break;
      continue;
    }
    // The whole trimmed line must end with ']', so "[files] x" fails. The inside is split again,
    // so "[ files ]" is accepted.
    if (f[0].front() == '[') {
      std::string_view head = line;
      while (!head.empty() && (head.front() == ' ' || head.front() == '\t')) head.remove_prefix(1);
      while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.remove_suffix(1);
      if (head.size() < 2 || head.back() != ']') Fail(lineNo, "a section header must end with ']'");
      const auto h = SplitFields(head.substr(1, head.size() - 2));
      if (h.size() == 1 && h[0] == "files") {
        // A later [files] header keeps appending to the same Files list.
        section = Files;
      } else if (h.size() == 3 && (h[0] == "pictures" || h[0] == "sounds")) {
        // A new archive's path is checked against earlier paths and its list against earlier
        // lists, ignoring case; a path equal to another archive's list name is not caught here.
        for (const auto& a : m.Archives)
          if (SameName(a.Path, h[1]) || SameName(a.List, h[2]))
            Fail(lineNo, "archive \"" + std::string(h[1]) + "\" or list \"" + std::string(h[2]) + "\" given twice");
        TManifestArchive a;
        a.Kind = h[0] == "pictures" ? TManifestArchiveKind::Pictures : TManifestArchiveKind::Sounds;
        a.Path = h[1];
        a.List = h[2];
        m.Archives.push_back(std::move(a));
        section = Archive;
      } else {
        Fail(lineNo, "a section is [pictures ARCHIVE LIST], [sounds ARCHIVE LIST] or [files]");
      }
    } else if (section == None) {
      Fail(lineNo, "an entry before the first section");
    } else if (section == Files) {
      if (f.size() != 1) Fail(lineNo, "a file entry is one path");
      m.Files.emplace_back(f[0]);
    } else {
      // Archive is set only after a push_back, so Archives is not empty here.
      TManifestArchive& a = m.Archives.back();
      // Names must be unique within this archive only; another archive may reuse them.
      const bool dup = a.Kind == TManifestArchiveKind::Pictures
                           ? a.FindPictureIndex(f[0]) >= 0
                           : a.FindSoundIndex(f[0]) >= 0;
      if (dup) Fail(lineNo, "\"" + std::string(f[0]) + "\" is already in " + a.Path);
      constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
      if (a.Kind == TManifestArchiveKind::Pictures) {
        // The optional sixth field must be exactly lowercase "opaque", unlike names, which ignore
        // case.
        if (f.size() != 5 && !(f.size() == 6 && f[5] == "opaque"))
          Fail(lineNo, "a picture is NAME CELL-WIDTH CELL-HEIGHT CELLS KEY [opaque]");
        TManifestPicture p;
        p.Name = f[0];
        p.CellWidth = Number(f[1], 1, 16384, lineNo, "the cell width");
        p.CellHeight = Number(f[2], 1, 16384, lineNo, "the cell height");
        p.Cells = Number(f[3], 1, 4096, lineNo, "the cell count");
        p.Key = Colour(f[4], lineNo);
        p.Opaque = f.size() == 6;
        p.Line = lineNo;
        a.Pictures.push_back(std::move(p));
      } else {
        if (f.size() != 3) Fail(lineNo, "a sound is NAME LOOPED MAX-PLAYING");
        TManifestSound s;
        s.Name = f[0];
        // Only 0 or 1 is accepted, so "2" fails with the loop flag's message.
        s.Looped = Number(f[1], 0, 1, lineNo, "the loop flag") == 1;
        s.MaxPlayingCount = Number(f[2], 0, big, lineNo, "the playing limit");
        s.Line = lineNo;
        a.Sounds.push_back(std::move(s));
      }
    }
    if (end == Text.size()) break;
  }
  return m;
}

// Linear search that returns the first case-insensitive match.
int TManifestArchive::FindPictureIndex(std::string_view Name) const {
  for (std::size_t i = 0; i < Pictures.size(); ++i)
    if (SameName(Pictures[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

int TManifestArchive::FindSoundIndex(std::string_view Name) const {
  for (std::size_t i = 0; i < Sounds.size(); ++i)
    if (SameName(Sounds[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

const TManifestArchive* TDataManifest::FindArchive(std::string_view PathOrList) const {
  for (const auto& a : Archives)
    if (SameName(a.Path, PathOrList) || SameName(a.List, PathOrList)) return &a;
  return nullptr;
}

// The name is searched only in the found archive's pictures. The parser fills Pictures only for
// picture archives, so a sound archive gives nullptr.
const TManifestPicture* TDataManifest::FindPicture(std::string_view PathOrList, std::string_view Name) const {
  const TManifestArchive* a = FindArchive(PathOrList);
  if (!a) return nullptr;
  const int i = a->FindPictureIndex(Name);
  return i < 0 ? nullptr : &a->Pictures[static_cast<std::size_t>(i)];
}

const TManifestSound* TDataManifest::FindSound(std::string_view PathOrList, std::string_view Name) const {
  const TManifestArchive* a = FindArchive(PathOrList);
  if (!a) return nullptr;
  const int i = a->FindSoundIndex(Name);
  return i < 0 ? nullptr : &a->Sounds[static_cast<std::size_t>(i)];
}

std::string TDataManifest::TitlePicture() const {
  for (const std::string& f : Files)
    if (SameName(std::string_view(f).substr(f.find_last_of('\\') + 1), "title.jpg")) return f;
  return {};
}

std::size_t TDataManifest::PictureCount() const {
  std::size_t n = 0;
  for (const auto& a : Archives) n += a.Pictures.size();
  return n;
}

std::size_t TDataManifest::SoundCount() const {
  std::size_t n = 0;
  for (const auto& a : Archives) n += a.Sounds.size();
  return n;
}

// Parsed on the first call; a parse error escapes that call, and a later call parses again.
const TDataManifest& DataManifest() {
  static const TDataManifest manifest = ParseDataManifest(
      std::string_view(reinterpret_cast<const char*>(DataManifestTextData), DataManifestTextDataSize));
  return manifest;
}

}  // namespace game
