// The class library's JPEG picture on libjpeg-turbo: the file as read is kept and written
// back unchanged; the pixels are decoded when first drawn; a picture assigned from another
// graphic is compressed with CompressionQuality.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/toolkit/Graphics.h"

namespace platform {

// Raised for data libjpeg rejects: "JPEG error #%d" with libjpeg's message code.
class EJPEG : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage() = default;
  std::string ClassName() const override { return "TJPEGImage"; }

  bool Empty() const override { return FData.empty() && FPixels.empty(); }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // The size comes from the data; setting it is not supported.
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void Assign(TPersistent* Source) override;

  // Reads the rest of the stream as one JPEG file; the header is checked at once, and a
  // picture of over 16384 pixels a side or 64 M pixels in all is refused there
  // (EInvalidGraphic "JPEG image too large (WxH pixels; ...)"), before any pixel memory.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  // Inside a picture's "Data": a 32-bit length, then the file.
  void ReadData(TStream& Stream) override;
  void WriteData(TStream& Stream) override;

  // 1..100; used when the picture is compressed from pixels.
  int CompressionQuality = 90;
  bool ProgressiveEncoding = false;
  bool Grayscale() const { return FGrayscale; }
  bool ProgressiveFile() const { return FProgressive; }

  // Decodes (when needed) and returns the pixels: top-down rows of 24-bit blue, green,
  // red, each padded to a multiple of 4 bytes. Data that fails to decode raises, and raises
  // the same error at every later call without being decoded again.
  const std::vector<std::uint8_t>& DIBNeeded();
  bool DecodeFailed() const { return FDecodeError != NotFailed; }
  int RowBytes() const { return ((FWidth * 3 + 3) / 4) * 4; }
  // Compresses the pixels (when there is no file yet) and returns the file.
  const std::vector<std::uint8_t>& JPEGNeeded();

 private:
  void SetData(std::vector<std::uint8_t> Data);
  std::vector<std::uint8_t> FData;    // the JPEG file
  std::vector<std::uint8_t> FPixels;  // decoded, see DIBNeeded
  static constexpr int NotFailed = -2, TooLargeError = -1;
  int FDecodeError = NotFailed;  // libjpeg's message code of a failed decode, or TooLargeError
  int FWidth = 0;
  int FHeight = 0;
  bool FGrayscale = false;
  bool FProgressive = false;
};

// Registers TJPEGImage with the picture classes ("jpg", "jpeg", content FF D8 FF). Done at
// start-up whenever this unit is linked; a program that loads JPEG files only by name
// calls it to make sure the unit is linked in.
void RegisterJPEGImage();

}  // namespace platform
