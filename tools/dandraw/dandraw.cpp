// dandraw: draws one cell of a picture archive the way the game does, and writes it out.
//
//   dandraw FILE.dan NAME CELL OUT.bmp
//
// The archive's picture NAME goes into an image list bound to a display control (the
// headless one); the display's restore cuts it into cells, and cell CELL is drawn onto a
// black RGB565 surface of the cell's size, with the colour key when the picture has one
// (keyed pixels stay black). The surface is written as a 24-bit BMP.
#include <cstdint>
#include <string>

#include "framework/display/DXDraws_pictures.h"
#include "platform/gdi/JPEGImage.h"
#include "tools/common/ToolSupport.h"

using namespace framework;
using namespace platform;

namespace {

using tools::TToolError;

int Usage() { return tools::Usage("dandraw FILE.dan NAME CELL OUT.bmp"); }

// Up to nine digits: any such number fits.
bool ParseCell(const std::string& Text, int& Cell) {
  std::int64_t v = 0;
  if (!tools::ParseDecimal(Text, 9, 999999999, v)) return false;
  Cell = static_cast<int>(v);
  return true;
}

// An RGB565 surface, whatever the display's format.
TDirectDrawSurface* MakeRgb565(TDirectDraw* DD, int W, int H) {
  auto* s = new TDirectDrawSurface(DD);  // the device frees it
  DDSURFACEDESC d;
  d.dwSize = DDSURFACEDESC_SIZE;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = static_cast<DWORD>(W);
  d.dwHeight = static_cast<DWORD>(H);
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  d.ddpfPixelFormat = DDPIXELFORMAT{32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
  if (!s->CreateFromDescription(d)) throw TToolError(Format("a %dx%d surface cannot be made", W, H));
  return s;
}

void DrawCell(const std::string& Archive, const std::string& Name, int Cell, const std::string& OutPath) {
  RegisterDDrawLibrary();
  RegisterJPEGImage();  // an archive's picture may be a JPEG picture
  auto* form = new TForm(Application);
  TDXImageList* list = nullptr;
  struct TFree {
    TForm* F;
    ~TFree() { delete F; }
  } freeForm{form};

  list = new TDXImageList(form);
  TPictureCollection* items = list->Items();
  items->LoadFromFile(Archive);
  TPictureCollectionItem* item = items->Find(Name);
  // Only the one picture is cut.
  for (int i = items->Count() - 1; i >= 0; --i)
    if (items->GetItem(i) != item) items->Delete(i);
  const std::int64_t cells = item->CellCount();
  if (Cell >= cells)
    throw TToolError(Format("cell %d out of range: '%s' has %s", Cell, Name, tools::Counted(cells, "cell")));

  auto* dx = new TDXDraw(form);
  dx->SetParent(form);
  dx->SetAutoSize(false);
  dx->Width = 64;
  dx->Height = 64;
  dx->SetSurfaceWidth(64);
  dx->SetSurfaceHeight(64);
  list->SetDXDraw(dx);
  form->Show();
  if (!dx->Initialized()) throw TToolError("the display did not start");
  if (Cell >= item->PatternCount()) throw TToolError(Format("cell %d was not cut", Cell));

  TDirectDrawSurface* dest = MakeRgb565(dx->DDraw(), item->GetWidth(), item->GetHeight());
  dest->Fill(0);
  item->Draw(dest, 0, 0, Cell);
  TDIB out;
  out.Assign(dest);
  TMemoryStream bmp;
  out.SaveToStream(bmp);
  bmp.SaveToFile(OutPath);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Usage();
  int cell = 0;
  if (!tools::IsOperand(argv[1]) || !ParseCell(argv[3], cell) || argv[4][0] == '\0') return Usage();
  return tools::RunTool("dandraw", [&] { DrawCell(argv[1], argv[2], cell, argv[4]); });
}
