// BMP reading: a whole file through LoadFromStream, the body alone through ReadData;
// whatever loads is expanded, read pixel by pixel, written back and drawn.
#include <cstddef>
#include <cstdint>

#include "framework/display/DIB.h"

using namespace framework;

namespace {

void Exercise(TDIB& Dib) {
  if (Dib.Empty()) return;
  // Very large pictures are legal (up to the cap) but too slow to walk on every input.
  if (static_cast<std::int64_t>(Dib.Width()) * Dib.Height() > (1 << 18)) return;
  TMemoryStream out;
  Dib.SaveToStream(out);  // an RLE image is written still compressed
  TDIB target;
  target.SetSize(16, 16, 24);
  target.Canvas()->StretchDraw(TRect{0, 0, 16, 16}, &Dib);
  DWORD sum = 0;
  for (int y = 0; y < Dib.Height(); ++y)
    for (int x = 0; x < Dib.Width(); ++x) sum += Dib.PixelValue(x, y);
  (void)sum;
  out.SetPosition(0);
  TDIB again;
  again.LoadFromStream(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  {
    TDIB dib;
    TBytesStream s(Data, static_cast<std::int64_t>(Size));
    try {
      dib.LoadFromStream(s);
      Exercise(dib);
    } catch (const platform::Exception&) {
    }
  }
  if (Size > 14) {
    TDIB dib;
    TBytesStream s(Data + 14, static_cast<std::int64_t>(Size - 14));
    try {
      dib.ReadData(s);
      Exercise(dib);
    } catch (const platform::Exception&) {
    }
  }
  return 0;
}
