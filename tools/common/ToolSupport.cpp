/*
 * Shared helpers for the command-line tools: exit codes (2 for usage, 1 for a caught exception, 0
 * for success), argument and number parsing, and manifest reading. ForEachManifestLine reads a
 * file of at most MaxManifestSize bytes, splits each line into whitespace-separated words and
 * passes each remaining line to a callback with a "PATH:LINE: " prefix. Problems are thrown as
 * TToolError, which RunTool catches and prints after the tool's name. AddUniqueName records names
 * in a set, folded to lower case in the Cyrillic code page.
 */
#include "tools/common/ToolSupport.h"

#include <cstdio>
#include <sstream>

#include "platform/core/CodePage.h"
#include "platform/core/Paths.h"
#include "platform/toolkit/Classes.h"

namespace tools {

int Usage(const char* Synopsis) {
  std::fprintf(stderr, "usage: %s\n", Synopsis);
  return 2;
}

int RunTool(const char* Tool, const std::function<void()>& Work) {
  try {
    Work();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", Tool, e.what());
    return 1;
  }
  return 0;
}

std::string Counted(long long N, const char* Noun) {
  return std::to_string(N) + " " + Noun + (N == 1 ? "" : "s");
}

bool ParsePackArguments(int argc, char** argv, std::string& Manifest, std::string& Out) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // "-o" takes the next argument, so "m.txt -o a.dan" and "-o a.dan m.txt" both parse; a second
    // "-o", or "-o" as the last argument, starts with '-' and is rejected.
    if (a == "-o" && i + 1 < argc && Out.empty()) Out = argv[++i];
    else if (!a.empty() && a[0] != '-' && Manifest.empty()) Manifest = a;
    else return false;
  }
  return !Manifest.empty() && !Out.empty();
}

bool ParseDecimal(const std::string& Text, std::size_t MaxDigits, std::int64_t Max, std::int64_t& Value) {
  // Bounding the digit count bounds v, so with MaxDigits at most 18 the int64 cannot overflow
  // before the Max check.
  if (Text.empty() || Text.size() > MaxDigits) return false;
  std::int64_t v = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > Max) return false;
  Value = v;
  return true;
}

std::string FolderOf(const std::string& Path) {
  const std::size_t slash = Path.find_last_of('/');
  // "data/m.txt" gives "data/", so ManifestFile can append a relative name directly; "m.txt" gives
  // "".
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

void ForEachManifestLine(const std::string& Path,
                         const std::function<void(const std::string& Where, std::vector<std::string>& Words)>& Line) {
  std::string text, why;
  switch (platform::ReadFileLimited(Path, text, MaxManifestSize, &why)) {
    case platform::TReadResult::Ok: break;
    case platform::TReadResult::Missing: throw TToolError("Cannot open file \"" + Path + "\"");
    case platform::TReadResult::Unreadable: throw TToolError(Path + ": cannot be read (" + why + ")");
    case platform::TReadResult::TooLarge: throw TToolError(Path + ": larger than a manifest can be (1 MB)");
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  platform::TStringList lines;
  lines.SetText(text);
  for (int i = 0; i < lines.Count(); ++i) {
    // Line numbers start at 1 and count blank and comment lines too, so messages point at the
    // file's real line.
    const std::string where = Path + ":" + std::to_string(i + 1) + ": ";
    std::istringstream words(lines.Strings(i));
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    // Only the first word's first character marks a comment: "  # x" is skipped, while "a # b"
    // passes "#" and "b" as words.
    if (w.empty() || w[0][0] == '#') continue;
    Line(where, w);
  }
}

void AddUniqueName(std::set<std::string>& Names, const std::string& Name, const std::string& Where,
                   const char* Kind) {
  using namespace platform;
  // A name with a character outside code page 1251 changes on the round trip and is refused.
  if (Cp1251ToUtf8(Utf8ToCp1251(Name)) != Name)
    throw TToolError(Where + "name '" + Name + "' cannot be stored (only the Cyrillic code page)");
  std::string folded = Utf8ToCp1251(Name);
  // Folding each byte makes "Ship" and "SHIP" (and Cyrillic case pairs) the same entry.
  for (char& c : folded) c = static_cast<char>(Cp1251Lower(static_cast<std::uint8_t>(c)));
  if (!Names.insert(folded).second) throw TToolError(Where + Kind + " '" + Name + "' is named twice");
}

}  // namespace tools
