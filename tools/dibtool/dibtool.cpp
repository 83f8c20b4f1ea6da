// dibtool: looks at and converts bitmaps through the framework's picture classes.
//   dibtool info FILE         prints "WIDTHxHEIGHT BITS" of a BMP file
//   dibtool convert IN OUT    loads IN (a BMP the framework reads, or a JPEG) and writes
//                             OUT as a 24-bit BMP
// Errors go to stderr with the picture classes' messages: exit 1 for bad input, 2 for
// wrong usage.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "framework/display/DIB.h"
#include "platform/gdi/JPEGImage.h"

using namespace framework;

namespace {

int Usage() {
  std::fputs("usage: dibtool info FILE\n       dibtool convert IN OUT\n", stderr);
  return 2;
}

int Info(const std::string& FileName) {
  TDIB dib;
  dib.LoadFromFile(FileName);
  if (dib.Empty()) throw EInvalidGraphic(SInvalidDIB);
  std::printf("%dx%d %d\n", dib.Width(), dib.Height(), dib.BitCount());
  return 0;
}

int Convert(const std::string& In, const std::string& Out) {
  TPicture picture;
  picture.LoadFromFile(In);
  TGraphic* source = picture.Graphic();
  if (!source || source->Empty()) throw EInvalidGraphic(SInvalidDIB);
  // Every source is drawn onto a fresh 24-bit picture, so palettes, bit fields and RLE
  // all go through the one colour conversion.
  TDIB out;
  out.PixelFormat = MakeChannelFormat(8, 8, 8);
  out.SetSize(source->Width(), source->Height(), 24);
  std::memset(out.Bits(), 0, static_cast<std::size_t>(out.Size()));
  out.Canvas()->Draw(0, 0, source);
  out.SaveToFile(Out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RegisterJPEGImage();
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "info" && argc == 3) return Info(argv[2]);
    if (command == "convert" && argc == 4) return Convert(argv[2], argv[3]);
    return Usage();
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "dibtool: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    std::fputs("dibtool: Out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dibtool: %s\n", e.what());
  }
  return 1;
}
