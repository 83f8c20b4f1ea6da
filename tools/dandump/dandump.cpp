// dandump: lists the pictures of a picture archive, in archive order.
//
//   dandump FILE.dan
//
// One line per picture: NAME WIDTHxHEIGHT cells=N pattern=PWxPH key=#RRGGBB|none, with the
// picture's size (0x0 without a picture), the number of whole cells it cuts into, the
// stored pattern size and the colour key (none when the picture is drawn without one).
#include <cstdio>
#include <string>

#include "framework/display/DXDraws_pictures.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/JPEGImage.h"
#include "tools/common/ToolSupport.h"

using namespace framework;
using namespace platform;

int main(int argc, char** argv) {
  if (argc != 2 || !tools::IsOperand(argv[1])) return tools::Usage("dandump FILE.dan");
  return tools::RunTool("dandump", [&] {
    RegisterJPEGImage();  // an archive's picture may be a JPEG picture
    TPictureCollection collection(nullptr);
    collection.LoadFromFile(argv[1]);
    std::string out;
    for (int i = 0; i < collection.Count(); ++i) {
      TPictureCollectionItem* item = collection.GetItem(i);
      std::string key = "none";
      if (item->Transparent()) {
        const COLORREF c = ColorToRGB(item->TransparentColor());
        key = Format("#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
      }
      const bool has = item->HasGraphic();
      out += Format("%s %dx%d cells=%lld pattern=%dx%d key=%s\n", item->Name(), has ? item->Picture()->Width() : 0,
                    has ? item->Picture()->Height() : 0, static_cast<long long>(item->CellCount()),
                    item->PatternWidth(), item->PatternHeight(), key);
    }
    std::fputs(out.c_str(), stdout);
  });
}
