// Picture archives from arbitrary bytes, their pictures BMP or JPEG, read in place as an
// archive file's mapping is: the load either succeeds or raises one of the framework's
// errors; what loads saves to bytes that load (copied this time) and save again to the same
// bytes; the colour table is made; pictures of a modest size are cut into cells on a live
// (headless) display and every cell is drawn plain, keyed, stretched and blended.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/display/DXDraws_pictures.h"
#include "platform/gdi/JPEGImage.h"
#include "platform/toolkit/Forms.h"

using namespace framework;
using namespace platform;

namespace {

// Larger pictures are only loaded and saved: cutting them is a matter of memory, not of
// the archive's format.
constexpr std::int64_t kMaxPixels = 256 * 256;
constexpr std::int64_t kMaxCells = 1024;

struct TWorld {
  TForm* Form;
  TDXDraw* DX;
  TDirectDrawSurface* Dest;
  TWorld() {
    RegisterDDrawLibrary();
    RegisterJPEGImage();  // archives may hold JPEG pictures
    Form = new TForm(Application);
    DX = new TDXDraw(Form);
    DX->SetParent(Form);
    DX->SetAutoSize(false);
    DX->Width = 64;
    DX->Height = 64;
    DX->SetSurfaceWidth(64);
    DX->SetSurfaceHeight(64);
    Form->Show();
    if (!DX->Initialized()) std::abort();
    Dest = new TDirectDrawSurface(DX->DDraw());  // the device frees it
    Dest->SetSize(48, 48);
  }
};

TWorld& World() {
  static TWorld world;
  return world;
}

std::vector<std::uint8_t> Save(TPictureCollection& C) {
  TMemoryStream s;
  C.SaveToStream(s);
  return s.Bytes();
}

void CutAndDraw(TWorld& W, TPictureCollection& Items) {
  std::int64_t pixels = 0, cells = 0;
  for (int i = 0; i < Items.Count(); ++i) {
    TPictureCollectionItem* item = Items.GetItem(i);
    if (!item->HasGraphic()) continue;
    pixels += static_cast<std::int64_t>(item->Picture()->Width()) * item->Picture()->Height();
    cells += item->CellCount();
  }
  if (pixels > kMaxPixels || cells > kMaxCells) return;
  Items.Initialize(W.DX);
  Items.Restore();
  for (int i = 0; i < Items.Count(); ++i) {
    TPictureCollectionItem* item = Items.GetItem(i);
    if (item->PatternCount() != item->CellCount()) std::abort();
    for (int c = -1; c <= item->PatternCount(); ++c) {
      item->Draw(W.Dest, -3, 5, c);
      item->StretchDraw(W.Dest, Bounds(2, 2, 40, 7), c);
      item->DrawAlpha(W.Dest, Bounds(-5, 10, 30, 30), c, 100);
      item->DrawRotate(W.Dest, 24, 24, 20, 20, c, 0.5, 0.5, 37);
    }
  }
  Items.Finalize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TWorld& w = World();
  TPictureCollection items(nullptr);
  try {
    // Read as an archive file is read: the pictures keep their pixels where they lie.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(Data, Data + Size);
    TSharedBytesStream in(std::shared_ptr<const std::uint8_t>(bytes, bytes->data()), static_cast<std::int64_t>(Size));
    items.LoadFromStream(in);
  } catch (const Exception&) {
    return 0;
  }
  items.MakeColorTable();
  try {
    CutAndDraw(w, items);
  } catch (const Exception&) {
    // A surface the device refuses: reported, never a crash.
    items.Finalize();
  }

  // A loaded archive saves to a fixed point after one save.
  std::vector<std::uint8_t> first = Save(items);
  TPictureCollection again(nullptr);
  TBytesStream back(first.data(), static_cast<std::int64_t>(first.size()));
  again.LoadFromStream(back);
  if (Save(again) != first) std::abort();
  return 0;
}
