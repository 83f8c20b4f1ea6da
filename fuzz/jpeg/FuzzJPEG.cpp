// JPEG files from arbitrary bytes: the load either succeeds or raises the picture errors
// (a picture too large to decode among them, so every picture that loads is decoded);
// what loads decodes, or fails to decode the same way on every later try; the file is
// written back as it was read; a copy holds the same pixels; nothing leaks on any path out
// of the library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gdi/JPEGImage.h"

using namespace platform;

namespace {

// The decode's outcome: "" with pixels, or the error's text.
std::string TryDecode(TJPEGImage& J) {
  try {
    J.DIBNeeded();
    return "";
  } catch (const Exception& e) {
    return e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TJPEGImage j;
  try {
    TBytesStream in(Data, static_cast<std::int64_t>(Size));
    j.LoadFromStream(in);
  } catch (const Exception&) {
    return 0;
  }
  TMemoryStream out;
  j.SaveToStream(out);
  if (out.Size() != static_cast<std::int64_t>(Size) || out.Bytes() != std::vector<std::uint8_t>(Data, Data + Size))
    std::abort();

  const std::string first = TryDecode(j);
  if (TryDecode(j) != first || j.DecodeFailed() != !first.empty()) std::abort();
  if (!first.empty()) return 0;

  TJPEGImage copy;
  copy.Assign(&j);
  if (copy.DIBNeeded() != j.DIBNeeded()) std::abort();
  return 0;
}
