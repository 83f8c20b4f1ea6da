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
#include <set>
#include <string>
#include <vector>

#include "framework/display/DXDraws_pictures.h"
#include "platform/gdi/ColorConverter.h"
#include "tools/common/ToolSupport.h"

using namespace framework;
using namespace platform;
using tools::TToolError;

namespace {

// A size or gap: decimal digits, 0..65535.
bool ParseSize(const std::string& Text, int& Value) {
  std::int64_t v = 0;
  if (!tools::ParseDecimal(Text, 5, 65535, v)) return false;
  Value = static_cast<int>(v);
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
  const std::string folder = tools::FolderOf(ManifestPath);
  const char* const form = "expected NAME FILE.bmp [PATTERN_W PATTERN_H [SKIP_W SKIP_H]] [key=#RRGGBB|key=none]";

  TPictureCollection collection(nullptr);
  std::set<std::string> names;  // folded to lower case: lookups ignore case
  tools::ForEachManifestLine(ManifestPath, [&](const std::string& where, std::vector<std::string>& w) {
    // The key, when given, comes last.
    bool keyed = false;
    TColor key = clBlack;
    if (w.size() > 2 && w.back().rfind("key=", 0) == 0) {
      const std::string value = w.back().substr(4);
      if (value != "none") {
        if (!ParseKey(value, key)) throw TToolError(where + "bad colour key '" + w.back() + "'");
        keyed = true;
      }
      w.pop_back();
    }
    for (const std::string& word : w)
      if (word.rfind("key=", 0) == 0) throw TToolError(where + "the key goes last: " + form);
    if (w.size() != 2 && w.size() != 4 && w.size() != 6) throw TToolError(where + form);
    int sizes[4] = {0, 0, 0, 0};
    for (std::size_t k = 2; k < w.size(); ++k)
      if (!ParseSize(w[k], sizes[k - 2])) throw TToolError(where + "bad size '" + w[k] + "'");

    const std::string& name = w[0];
    tools::AddUniqueName(names, name, where, "picture");

    const std::string path = tools::ManifestFile(folder, w[1]);
    TDIB picture;
    try {
      picture.LoadFromFile(path);
    } catch (const Exception& e) {
      throw TToolError(where + w[1] + ": " + e.Message());
    }
    if (picture.Empty()) throw TToolError(where + w[1] + ": the picture is empty");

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
      throw TToolError(where + w[1] + ": a " + std::to_string(picture.Width()) + "x" +
                           std::to_string(picture.Height()) + " picture holds no whole " +
                           std::to_string(item->GetWidth()) + "x" + std::to_string(item->GetHeight()) + " cell");
    if (keyed) {
      int x = 0, y = 0;
      if (const long n = CountKeyCollisions(picture, key, x, y))
        throw TToolError(where + w[1] + ": " + tools::Counted(n, "pixel") +
                             " would turn transparent on the 16-bit display, the first at " +
                             std::to_string(x) + "," + std::to_string(y));
    }
  });
  collection.SaveToFile(OutPath);
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifest, out;
  if (!tools::ParsePackArguments(argc, argv, manifest, out)) return tools::Usage("danpack MANIFEST -o FILE.dan");
  return tools::RunTool("danpack", [&] { Pack(manifest, out); });
}
