/*
 * Keeps a JPEG picture as its compressed file and as decoded pixels, and makes either one from the
 * other on demand through libjpeg. Loading reads only the header, through Decode with no
 * allocator, to check and record the size and colour kind. DIBNeeded decodes into FPixels the
 * first time pixels are wanted and remembers a failure. JPEGNeeded compresses FPixels with Encode
 * when there is no file, as after Assign from another graphic. Both libjpeg paths send fatal
 * errors through ErrorExit's long jump and report libjpeg's message code, which RaiseJPEG turns
 * into EJPEG.
 */
#include "platform/gdi/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/gdi/Canvas.h"

namespace platform {

namespace {

// Decoding takes 3 bytes a pixel (and libjpeg as much again for a progressive file): a
// picture beyond these sizes is refused from its header, before anything is allocated.
constexpr int MaxDimension = 16384;
// 64 << 20 is 67108864 pixels, so 16384 x 4096 passes and 16384 x 4097 is refused, while a full
// 16384 x 16384 square is four times over.
constexpr std::int64_t MaxPixels = std::int64_t{64} << 20;

// The arguments are 64-bit, so the product of two sides of int range cannot overflow before the
// comparison.
bool SizeAllowed(std::int64_t Width, std::int64_t Height) {
  return Width <= MaxDimension && Height <= MaxDimension && Width * Height <= MaxPixels;
}

// libjpeg reports fatal errors through error_exit; we jump back out of the library (no
// C++ objects live in the frames jumped over) and raise the error afterwards.
struct TErrorManager {
  // Pub comes first so the jpeg_error_mgr pointer that libjpeg holds in Info->err can be cast back
  // to the whole TErrorManager.
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  // libjpeg's msg_code of the fatal error, copied out before the jump so the caller can report it.
  int Code;
};

// Never returns into libjpeg: it records the code and jumps to the setjmp in Decode or Encode,
// whose branch destroys the codec object.
void ErrorExit(j_common_ptr Info) {
  auto* e = reinterpret_cast<TErrorManager*>(Info->err);
  e->Code = e->Pub.msg_code;
  std::longjmp(e->Jump, 1);
}

// Replaces the default message printer, so warnings and errors print nothing.
void SilentOutput(j_common_ptr) {}

struct THeader {
  int Width = 0;
  int Height = 0;
  bool Grayscale = false;
  bool Progressive = false;
};

// NoPixels means a zero width or height in the header. TooLarge covers both the size limits and a
// failed allocation of the scratch row.
enum class TDecodeResult { Ok, LibraryError, NoPixels, TooLarge };

// Reads the header and, when Pixels is given, the pixels as top-down BGR rows of RowBytes.
// Only plain data lives in this frame, so the long jump out of libjpeg skips no destructor.
TDecodeResult Decode(const std::uint8_t* Data, std::size_t Size, THeader& Header, std::uint8_t* (*Alloc)(void*, std::size_t),
                     void* AllocContext, int& Code) {
  jpeg_decompress_struct cinfo;
  TErrorManager err;
  cinfo.err = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = ErrorExit;
  err.Pub.output_message = SilentOutput;
  err.Code = 0;
  // Set after setjmp and read after the long jump back: only a volatile object is sure to
  // hold its last value then (a plain local may sit in a register the jump restores).
  std::uint8_t* volatile row = nullptr;
  // Nonzero only when ErrorExit jumps here; this path releases the decompressor and any scratch
  // row.
  if (setjmp(err.Jump)) {
    Code = err.Code;
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    return TDecodeResult::LibraryError;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, Data, static_cast<unsigned long>(Size));
  // The TRUE makes libjpeg treat a stream without an image, such as one holding only tables, as an
  // error.
  jpeg_read_header(&cinfo, TRUE);
  Header.Width = static_cast<int>(cinfo.image_width);
  Header.Height = static_cast<int>(cinfo.image_height);
  Header.Grayscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  Header.Progressive = jpeg_has_multiple_scans(&cinfo);
  // Checked before jpeg_start_decompress, so a refused picture costs no pixel memory.
  const bool none = Header.Width == 0 || Header.Height == 0;
  if (none || !SizeAllowed(Header.Width, Header.Height)) {
    jpeg_destroy_decompress(&cinfo);
    return none ? TDecodeResult::NoPixels : TDecodeResult::TooLarge;
  }
  // Header-only mode, used by SetData to validate data without decoding it.
  if (!Alloc) {
    jpeg_destroy_decompress(&cinfo);
    return TDecodeResult::Ok;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // CMYK and YCCK files are read as four-channel CMYK and converted below. Every other colour
  // space, grayscale included, is expanded by libjpeg-turbo straight into BGR.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  // Rows are padded to a multiple of 4 bytes to match RowBytes and the DIB layout: a width of 5
  // gives 15 bytes, rounded up to 16.
  const std::size_t rowBytes = ((static_cast<std::size_t>(cinfo.output_width) * 3 + 3) / 4) * 4;
  // The allocator owns the result; AllocVector resizes the caller's vector and zero-fills it.
  std::uint8_t* pixels = Alloc(AllocContext, rowBytes * cinfo.output_height);
  // A scratch row of 4 bytes a pixel, used only for CMYK output. It is held in the volatile
  // pointer so the error branch can free it.
  row = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(cinfo.output_width) * 4));
  if (!row) {
    jpeg_destroy_decompress(&cinfo);
    return TDecodeResult::TooLarge;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    std::uint8_t* out = pixels + rowBytes * y;
    // BGR rows are written straight into place; CMYK rows go through the scratch row first.
    JSAMPROW target = cmyk ? static_cast<JSAMPROW>(row) : out;
    jpeg_read_scanlines(&cinfo, &target, 1);
    if (cmyk) {
      // Inverted CMYK as the common writers store it.
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
        const std::uint8_t* in = row + 4 * x;
        const unsigned c = in[0], m = in[1], yl = in[2], k = in[3];
        // In inverted values 255 means no ink, so each channel times K over 255 gives the light
        // that is left: C=255 with K=255 gives red 255, and C=0 gives red 0.
        out[3 * x] = static_cast<std::uint8_t>(yl * k / 255);
        out[3 * x + 1] = static_cast<std::uint8_t>(m * k / 255);
        out[3 * x + 2] = static_cast<std::uint8_t>(c * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::free(row);
  return TDecodeResult::Ok;
}

// Compresses top-down BGR rows; the output buffer comes from libjpeg and is freed by the caller.
bool Encode(const std::uint8_t* Pixels, int Width, int Height, std::size_t RowBytes, int Quality, bool Progressive,
            unsigned char** Out, unsigned long* OutSize, int& Code) {
  jpeg_compress_struct cinfo;
  TErrorManager err;
  cinfo.err = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = ErrorExit;
  err.Pub.output_message = SilentOutput;
  err.Code = 0;
  // The same long-jump error path as in Decode. The memory destination buffer is left for the
  // caller to free.
  if (setjmp(err.Jump)) {
    Code = err.Code;
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, Out, OutSize);
  cinfo.image_width = static_cast<JDIMENSION>(Width);
  cinfo.image_height = static_cast<JDIMENSION>(Height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  // Quality is clamped to 1..100 here, so out-of-range CompressionQuality values are accepted.
  // TRUE forces baseline-compatible quantization tables.
  jpeg_set_quality(&cinfo, Quality < 1 ? 1 : Quality > 100 ? 100 : Quality, TRUE);
  if (Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes non-const rows but only reads them when compressing.
    JSAMPROW row = const_cast<JSAMPROW>(Pixels + RowBytes * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The allocator given to Decode, so the pixels land directly in a std::vector.
std::uint8_t* AllocVector(void* Context, std::size_t Bytes) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(Context);
  v->assign(Bytes, 0);
  return v->data();
}

[[noreturn]] void RaiseJPEG(int Code) { throw EJPEG(Format("JPEG error #%d", Code)); }

// Initialising this namespace-scope constant runs the registration during the static
// initialisation of this unit.
const bool Registered = (RegisterJPEGImage(), true);

}  // namespace

void RegisterJPEGImage() {
  RegisterGraphicClass("TJPEGImage", [] { return std::make_unique<TJPEGImage>(); });
  TPicture::RegisterFileFormat("jpg", "JPEG Image File", "TJPEGImage");
  TPicture::RegisterFileFormat("jpeg", "JPEG Image File", "TJPEGImage");
  // Files are also recognised by content, from the first two bytes FF D8.
  TPicture::RegisterGraphicSignature(std::string("\xFF\xD8", 2), "TJPEGImage");
  (void)Registered;
}

void TJPEGImage::SetData(std::vector<std::uint8_t> Data) {
  THeader h;
  int code = 0;
  // A header-only decode: the data is validated before any member changes, so a throw leaves the
  // picture as it was.
  switch (Decode(Data.data(), Data.size(), h, nullptr, nullptr, code)) {
    // RaiseJPEG never returns, so no case falls through.
    case TDecodeResult::LibraryError: RaiseJPEG(code);
    case TDecodeResult::NoPixels: throw EInvalidGraphic(SInvalidImage);
    case TDecodeResult::TooLarge:
      throw EInvalidGraphic(Format("JPEG image too large (%dx%d pixels; at most %d a side and 64 M in all)", h.Width,
                                   h.Height, MaxDimension));
    case TDecodeResult::Ok: break;
  }
  FData = std::move(Data);
  // Old pixels are dropped and the failure code is reset, so the new file is decoded afresh by the
  // next DIBNeeded.
  FPixels.clear();
  FDecodeError = NotFailed;
  FWidth = h.Width;
  FHeight = h.Height;
  FGrayscale = h.Grayscale;
  FProgressive = h.Progressive;
  Changed();
}

void TJPEGImage::LoadFromStream(TStream& Stream) {
  const std::int64_t size = Stream.Remaining();
  // A negative remaining size gives an empty vector, which SetData still passes through the header
  // check.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  if (!data.empty()) Stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  SetData(std::move(data));
}

void TJPEGImage::SaveToStream(TStream& Stream) {
  // Saving may compress first, when the picture was assigned from another graphic and has no file
  // yet.
  const auto& data = JPEGNeeded();
  if (!data.empty()) Stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

void TJPEGImage::ReadData(TStream& Stream) {
  std::int32_t size = 0;
  Stream.ReadBuffer(&size, 4);
  // The length is checked against what the stream holds before allocating, so a corrupt length
  // cannot ask for a huge buffer.
  if (size < 0 || size > Stream.Remaining()) throw EInvalidGraphic(SInvalidImage);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  if (size) Stream.ReadBuffer(data.data(), size);
  SetData(std::move(data));
}

void TJPEGImage::WriteData(TStream& Stream) {
  const auto& data = JPEGNeeded();
  const std::int32_t size = static_cast<std::int32_t>(data.size());
  // The length prefix is the 4 bytes of the 32-bit value, matching ReadData.
  Stream.WriteBuffer(&size, 4);
  if (size) Stream.WriteBuffer(data.data(), size);
}

const std::vector<std::uint8_t>& TJPEGImage::DIBNeeded() {
  // Decodes only when there is a file and no pixels; a picture built from pixels returns them as
  // they are.
  if (FPixels.empty() && !FData.empty()) {
    if (FDecodeError == NotFailed) {
      THeader h;
      int code = 0;
      std::vector<std::uint8_t> pixels;
      const TDecodeResult r = Decode(FData.data(), FData.size(), h, AllocVector, &pixels, code);
      // On failure only a code is kept: libjpeg's code, or TooLargeError for any other result,
      // including a failed scratch allocation.
      if (r == TDecodeResult::Ok) FPixels = std::move(pixels);
      else FDecodeError = r == TDecodeResult::LibraryError ? code : TooLargeError;
    }
    // The same data fails the same way: raised again without decoding it again.
    if (FDecodeError == TooLargeError) throw EInvalidGraphic(SInvalidImage);
    // Any other stored value is libjpeg's message code, reported as EJPEG.
    if (FDecodeError != NotFailed) RaiseJPEG(FDecodeError);
  }
  return FPixels;
}

const std::vector<std::uint8_t>& TJPEGImage::JPEGNeeded() {
  // Encodes only when there are pixels but no file; otherwise FData is returned as it is, possibly
  // empty.
  if (FData.empty() && !FPixels.empty()) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int code = 0;
    const bool ok = Encode(FPixels.data(), FWidth, FHeight, static_cast<std::size_t>(RowBytes()), CompressionQuality,
                           ProgressiveEncoding, &out, &size, code);
    // The libjpeg buffer is copied out and then freed, on success and on failure alike.
    if (ok && out) FData.assign(out, out + size);
    std::free(out);
    if (!ok) RaiseJPEG(code);
  }
  return FData;
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  // An empty picture draws nothing and is never decoded.
  if (!ACanvas || Empty()) return;
  const auto& pixels = DIBNeeded();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = FWidth;
  // A negative height makes the DIB top-down, matching the row order of FPixels.
  info.bmiHeader.biHeight = -FHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // Stretches the whole picture into Rect, with the canvas's CopyMode as the raster operation.
  StretchDIBits(ACanvas->Handle(), Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, FWidth, FHeight,
                pixels.data(), &info, DIB_RGB_COLORS, ACanvas->CopyMode);
}

void TJPEGImage::Assign(TPersistent* Source) {
  if (auto* j = dynamic_cast<TJPEGImage*>(Source)) {
    if (j == this) return;
    // The decode failure is copied along with the file, so the copy raises the same error without
    // decoding.
    FData = j->FData;
    FPixels = j->FPixels;
    FDecodeError = j->FDecodeError;
    FWidth = j->FWidth;
    FHeight = j->FHeight;
    FGrayscale = j->FGrayscale;
    FProgressive = j->FProgressive;
    CompressionQuality = j->CompressionQuality;
    ProgressiveEncoding = j->ProgressiveEncoding;
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    // Another picture: draw it on a 24-bit bitmap and keep those pixels to compress.
    const int w = g->Width(), h = g->Height();
    FData.clear();
    FPixels.clear();
    FDecodeError = NotFailed;
    FWidth = FHeight = 0;
    // A source outside the JPEG size limits leaves an empty picture rather than raising.
    if (w > 0 && h > 0 && SizeAllowed(w, h)) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = w;
      info.bmiHeader.biHeight = -h;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 24;
      void* bits = nullptr;
      HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (!bmp) throw EOutOfResources(Format("%s cannot be made", std::string("DIB")));
      HDC dc = CreateCompatibleDC(nullptr);
      // The old bitmap is kept so it can be selected back before the DC is deleted.
      HGDIOBJ old = SelectObject(dc, bmp);
      {
        TCanvas canvas;
        // The canvas only borrows the DC for drawing and hands the handle back before it goes out
        // of scope; the DC is still deleted explicitly below.
        canvas.SetHandle(dc);
        canvas.Draw(0, 0, g);
        canvas.SetHandle(nullptr);
      }
      // Set before RowBytes(), which works out the padded row length from FWidth.
      FWidth = w;
      FHeight = h;
      const auto* p = static_cast<const std::uint8_t*>(bits);
      // The DIB section's rows are top-down and padded to 4 bytes, the same layout as FPixels.
      FPixels.assign(p, p + static_cast<std::size_t>(RowBytes()) * h);
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(bmp);
    }
    FGrayscale = false;
    // Reports the progressive flag that the file will get when it is compressed with the current
    // setting.
    FProgressive = ProgressiveEncoding;
    Changed();
    return;
  }
  // Sources that are not graphics go to TGraphic.
  TGraphic::Assign(Source);
}

}  // namespace platform
