// danpack: builds a picture archive from a manifest of BMP files.
//
//   danpack MANIFEST -o FILE.dan
//
// One line per picture: NAME FILE.bmp [PATTERN_W PATTERN_H [SKIP_W SKIP_H]] [key=#RRGGBB|key=none].
// Left out, the pattern is 0 0 (the whole picture), the skips 0 0, and there is no colour
// key (Transparent off, as with key=none). Paths are relative to the manifest's folder;
// blank lines and lines starting with '#' are skipped; the pictures keep the manifest's
// order. Names are unique without regard to case. A keyed picture is refused when one of
// its ordinary pixels would become the key on the 16-bit display, and so is a picture
// that holds no whole cell.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/display/DXDraws_pictures.h"
#include "platform/core/CodePage.h"
#include "platform/gdi/ColorConverter.h"

using namespace framework;
using namespace platform;

namespace {

struct TManifestError : std::exception {
  explicit TManifestError(std::string M) : Message(std::move(M)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

int Usage() {
  std::fprintf(stderr, "usage: danpack MANIFEST -o FILE.dan\n");
  return 2;
}

std::string FolderOf(const std::string& Path) {
  const std::size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

// A size or gap: decimal digits, 0..65535.
bool ParseSize(const std::string& Text, int& Value) {
  if (Text.empty() || Text.size() > 5) return false;
  int v = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 65535) return false;
  Value = v;
  return true;
}

// "#RRGGBB" as a colour ($00BBGGRR).
bool ParseKey(const std::string& Text, TColor& Color) {
  if (Text.size() != 7 || Text[0] != '#') return false;
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = Text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  Color = static_cast<TColor>(RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)));
  return true;
}

// Pixels that are not the key but land on the key's value in RGB565, the display's format;
// the first one's position in First.
long CountKeyCollisions(TDIB& Picture, TColor Key, int& FirstX, int& FirstY) {
  const TColorConverter rgb565(16, 0xF800, 0x07E0, 0x001F);
  const COLORREF key = static_cast<COLORREF>(Key) & 0xFFFFFF;
  const DWORD key565 = rgb565.FromColorRef(key);
  long n = 0;
  for (int y = 0; y < Picture.Height(); ++y)
    for (int x = 0; x < Picture.Width(); ++x) {
      const COLORREF c = static_cast<COLORREF>(Picture.Canvas()->Pixels(x, y)) & 0xFFFFFF;
      if (c != key && rgb565.FromColorRef(c) == key565) {
        if (n++ == 0) {
          FirstX = x;
          FirstY = y;
        }
      }
    }
  return n;
}

void Pack(const std::string& ManifestPath, const std::string& OutPath) {
  TMemoryStream manifest;
  manifest.LoadFromFile(ManifestPath);
  std::string text = manifest.AsString();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  TStringList lines;
  lines.SetText(text);
  const std::string folder = FolderOf(ManifestPath);
  const char* const form = "expected NAME FILE.bmp [PATTERN_W PATTERN_H [SKIP_W SKIP_H]] [key=#RRGGBB|key=none]";

  TPictureCollection collection(nullptr);
  std::set<std::string> names;  // folded to lower case: lookups ignore case
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string where = ManifestPath + ":" + std::to_string(i + 1) + ": ";
    std::istringstream words(lines.Strings(i));
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty() || w[0][0] == '#') continue;

    // The key, when given, comes last.
    bool keyed = false;
    TColor key = clBlack;
    if (w.size() > 2 && w.back().rfind("key=", 0) == 0) {
      const std::string value = w.back().substr(4);
      if (value != "none") {
        if (!ParseKey(value, key)) throw TManifestError(where + "bad colour key '" + w.back() + "'");
        keyed = true;
      }
      w.pop_back();
    }
    for (const std::string& word : w)
      if (word.rfind("key=", 0) == 0) throw TManifestError(where + "the key goes last: " + form);
    if (w.size() != 2 && w.size() != 4 && w.size() != 6) throw TManifestError(where + form);
    int sizes[4] = {0, 0, 0, 0};
    for (std::size_t k = 2; k < w.size(); ++k)
      if (!ParseSize(w[k], sizes[k - 2])) throw TManifestError(where + "bad size '" + w[k] + "'");

    const std::string& name = w[0];
    if (Cp1251ToUtf8(Utf8ToCp1251(name)) != name)
      throw TManifestError(where + "name '" + name + "' cannot be stored (only the Cyrillic code page)");
    std::string folded = Utf8ToCp1251(name);
    for (char& c : folded) c = static_cast<char>(Cp1251Lower(static_cast<std::uint8_t>(c)));
    if (!names.insert(folded).second) throw TManifestError(where + "picture '" + name + "' is named twice");

    const std::string path = w[1][0] == '/' ? w[1] : folder + w[1];
    TDIB picture;
    try {
      picture.LoadFromFile(path);
    } catch (const Exception& e) {
      throw TManifestError(where + w[1] + ": " + e.Message());
    }
    if (picture.Empty()) throw TManifestError(where + w[1] + ": the picture is empty");

    auto* item = static_cast<TPictureCollectionItem*>(collection.Add());
    item->SetName(name);
    item->Picture()->SetGraphic(&picture);
    item->SetPatternWidth(sizes[0]);
    item->SetPatternHeight(sizes[1]);
    item->SetSkipWidth(sizes[2]);
    item->SetSkipHeight(sizes[3]);
    item->SetTransparent(keyed);
    item->SetTransparentColor(key);
    if (item->CellCount() == 0)
      throw TManifestError(where + w[1] + ": a " + std::to_string(picture.Width()) + "x" +
                           std::to_string(picture.Height()) + " picture holds no whole " +
                           std::to_string(item->GetWidth()) + "x" + std::to_string(item->GetHeight()) + " cell");
    if (keyed) {
      int x = 0, y = 0;
      if (const long n = CountKeyCollisions(picture, key, x, y))
        throw TManifestError(where + w[1] + ": " + std::to_string(n) +
                             " pixel(s) would turn transparent on the 16-bit display, the first at " +
                             std::to_string(x) + "," + std::to_string(y));
    }
  }
  collection.SaveToFile(OutPath);
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifest, out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" && i + 1 < argc && out.empty()) out = argv[++i];
    else if (!a.empty() && a[0] != '-' && manifest.empty()) manifest = a;
    else return Usage();
  }
  if (manifest.empty() || out.empty()) return Usage();
  try {
    Pack(manifest, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "danpack: %s\n", e.what());
    return 1;
  }
  return 0;
}
