// Unit DIB: the framework's device-independent bitmap. Pixels of 1, 4, 8, 16, 24 or 32
// bits live in a reference-counted shared image, always bottom-up; assigning one TDIB to
// another shares the image until one of them changes it. RLE8 and RLE4 data stay
// compressed until the pixels are wanted; pixels that the stream read from lends (an
// archive's mapping) stay where they lie until the picture is changed. BMP data is read
// with every size checked against the stream before anything is allocated.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Graphics.h"

namespace framework {

using namespace platform;

// The layout of a 16- or 32-bit pixel, and the renderer's pixel conversion.
struct TChannelFormat {
  std::int32_t RBitMask = 0, GBitMask = 0, BBitMask = 0;
  std::int32_t RBitCount = 0, GBitCount = 0, BBitCount = 0;
  std::int32_t RShift = 0, GShift = 0, BShift = 0;  // r+g+b-8, g+b-8, 8-b
  std::int32_t RBitCount2 = 0, GBitCount2 = 0, BBitCount2 = 0;  // 8-r, 8-g, 8-b
  friend bool operator==(const TChannelFormat&, const TChannelFormat&) = default;
};

TChannelFormat MakeChannelFormat(int RBitCount, int GBitCount, int BBitCount);
// From the length of each mask's first run of set bits (see ChannelBitCount).
TChannelFormat MakeChannelFormatFromMasks(DWORD RBitMask, DWORD GBitMask, DWORD BBitMask);
// The length of the run of set bits that starts at the lowest set bit among bits 0-30.
int ChannelBitCount(DWORD Mask);

using TRGBQuads = std::array<RGBQUAD, 256>;

// A table entry (blue, green, red, 0) as one value: R in bits 16-23, G 8-15, B 0-7.
DWORD MakeRGBQuad(BYTE R, BYTE G, BYTE B);
// Exchanges bits 0-7 with bits 16-23 and clears bits 24-31 (palette entry <-> table entry).
DWORD SwapRedBlue(DWORD Value);
TRGBQuads PaletteEntriesToRGBQuads(const std::array<PALETTEENTRY, 256>& Entries);
std::array<PALETTEENTRY, 256> RGBQuadsToPaletteEntries(const TRGBQuads& Quads);
void MakeGreyRamp(TRGBQuads& Table);
TRGBQuads GreyRamp();

// Messages of the unit.
inline constexpr const char* SInvalidDIB = "DIB is invalid";
inline constexpr const char* SInvalidDIBBitCount = "Bitcount in invalid (%d)";
inline constexpr const char* SInvalidDIBPixelFormat = "PixelFormat in invalid";
inline constexpr const char* SCannotMade = "%s cannot be made";

// The largest picture read or allocated, per side.
constexpr int MaxDIBDimension = 16384;
constexpr WORD CF_DIB = 8;

class TDIB;

class TDIBSharedImage : public TSharedImage {
 public:
  TDIBSharedImage() = default;
  TDIBSharedImage(const TDIBSharedImage&) = delete;
  TDIBSharedImage& operator=(const TDIBSharedImage&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BitCount() const { return FBitCount; }
  bool MemoryImage() const { return FMemoryImage; }
  bool Compressed() const { return FCompressed; }
  // The pixels are lent by the stream the image was read from: read-only, and copied
  // before the picture changes.
  bool Lent() const { return FLent != nullptr; }
  // The image size: row bytes x height, or the length of the RLE data while compressed.
  int Size() const { return FSize; }
  const std::vector<std::uint8_t>& BitmapInfo() const { return FBitmapInfo; }
  const TRGBQuads& ColorTable() const { return FColorTable; }
  int ColorTableCount() const { return FColorTableCount; }
  HDC DC() const { return FDC; }

 protected:
  void FreeHandle() override;

 private:
  friend class TDIB;
  friend struct TDIBUnitAccess;
  BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(FBitmapInfo.data()); }
  // How a new memory image's pixels start: zeroed; left as they come, when the caller is
  // about to write every byte; or not made, when the caller supplies them (SetPixels).
  enum class TPixels { Zeroed, Overwritten, Supplied };
  // AllocateImage: raises EInvalidGraphicOperation for a bad bit count or format and
  // EOutOfResources when the storage cannot be made.
  void NewImage(int AWidth, int AHeight, int ABitCount, const TChannelFormat& PixelFormat,
                const TRGBQuads& ColorTable, bool MemoryImage, bool Compressed, TPixels Pixels = TPixels::Zeroed);
  void SetPixels(std::uint8_t* Bits);
  void Duplicate(TDIBSharedImage& Source, bool MemoryImage);
  void Decompress(TDIBSharedImage& Source, bool MemoryImage);
  // ReadDIBBody.
  void ReadData(TStream& Stream, bool MemoryImage);
  void SetColorTable(const TRGBQuads& Value);

  std::vector<std::uint8_t> FBitmapInfo;  // header, masks, palette
  int FBitmapInfoSize = 0;
  TRGBQuads FColorTable{};
  bool FPaletteChanged = true;
  HPALETTE FPalette = nullptr;
  int FColorTableCount = 0;
  bool FMemoryImage = true;
  bool FCompressed = false;
  HDC FDC = nullptr;
  HBITMAP FHandle = nullptr;
  HGDIOBJ FOldHandle = nullptr;
  TChannelFormat FPixelFormat;
  std::unique_ptr<std::uint8_t[]> FMemory;  // pixels of a memory image, or the RLE data
  std::shared_ptr<const std::uint8_t> FLent;  // or the pixels lent by the stream
  std::uint8_t* FPBits = nullptr;
  int FSize = 0;
  int FWidth = 0;
  int FHeight = 0;
  int FBitCount = 0;
  int FWidthBytes = 0;
  int FNextLine = 0;
  std::uint8_t* FTopPBits = nullptr;
};

class TDIB : public TGraphic {
 public:
  TDIB();
  ~TDIB() override;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;
  std::string ClassName() const override { return "TDIB"; }

  void Assign(TPersistent* Source) override;
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  bool Empty() const override { return FWidth == 0 || FHeight == 0; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  int BitCount() const { return FBitCount; }
  void SetBitCount(int Value);
  void SetSize(int AWidth, int AHeight, int ABitCount);

  // A BMP file (14-byte file header first). An empty stream leaves the picture as it is.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  // The BMP body without the file header; a failure keeps the current image.
  void ReadData(TStream& Stream) override;
  void WriteData(TStream& Stream) override;
  void LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette) override;
  void SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette) override;
  // Adds "DIB", read as a whole BMP file and never written.
  void DefineProperties(TFiler* Filer) override;

  HPALETTE Palette() override;
  void SetPalette(HPALETTE Value) override;
  // Applies ColorTable when it differs from the image's table.
  void UpdatePalette();

  // The pixels, made private first; Y = 0 is the top row.
  std::uint8_t* Bits();
  std::uint8_t* ScanLine(int Y);
  // Read access that does not unshare the image (nullptr while compressed or empty).
  const std::uint8_t* ScanLineReadOnly(int Y) const;
  int Size() const { return FSize; }
  int WidthBytes() const { return FWidthBytes; }
  int NextLine() const { return FNextLine; }
  const TChannelFormat& NowPixelFormat() const { return FNowPixelFormat; }
  DWORD PixelValue(int X, int Y);
  void SetPixelValue(int X, int Y, DWORD Value);

  // Drawing on it first makes the image a private DIB section.
  TCanvas* Canvas();

  TRGBQuads ColorTable;
  TChannelFormat PixelFormat;

  // For inspection: the image in use (shared between pictures assigned from each other).
  const TDIBSharedImage* Image() const { return FImage; }

  // Copy-on-write: makes the image private and uncompressed; a memory image stays one
  // only when Force is set.
  void Changing(bool Force);

 private:
  void SetImage(TDIBSharedImage* Value);
  TDIBSharedImage* FImage = nullptr;
  int FBitCount = 0;
  int FHeight = 0;
  int FNextLine = 0;
  TChannelFormat FNowPixelFormat;
  std::uint8_t* FPBits = nullptr;
  int FSize = 0;
  std::uint8_t* FTopPBits = nullptr;
  int FWidth = 0;
  int FWidthBytes = 0;
  std::unique_ptr<TCanvas> FCanvas;
};

// A read stream over a locked global memory block (clipboard data); unlocks it when freed.
class TGlobalMemoryStream : public TBytesStream {
 public:
  explicit TGlobalMemoryStream(HGLOBAL AHandle);
  ~TGlobalMemoryStream() override;
  TGlobalMemoryStream(const TGlobalMemoryStream&) = delete;
  TGlobalMemoryStream& operator=(const TGlobalMemoryStream&) = delete;

 private:
  HGLOBAL FHandle;
};

class TPaletteItem : public TCollectionItem {
 public:
  explicit TPaletteItem(TCollection* Collection) : TCollectionItem(Collection) {}
  ~TPaletteItem() override;
  std::string ClassName() const override { return "TPaletteItem"; }
  std::int32_t ID = 0;  // content hash
  HPALETTE Palette = nullptr;
  int RefCount = 0;
  TRGBQuads ColorTable{};
  int ColorTableCount = 0;
};

// Shares one GDI palette between the pictures whose tables are equal.
class TPaletteManager {
 public:
  TPaletteManager();
  HPALETTE AcquirePalette(const TRGBQuads& ColorTable, int ColorTableCount);
  // Drops one reference of Palette's item (freeing it at 0) and sets Palette to 0.
  void ReleasePalette(HPALETTE& Palette);
  int Count() const { return FList.Count(); }

 private:
  TCollection FList;
};

TPaletteManager& PaletteManager();

// Pixels of 0x00RRGGBB, rows packed from the top (a presented frame), written as a 24-bit
// BMP file. False when there are no pixels or the file cannot be written.
bool SaveRgbPixelsToFile(const std::string& Path, int Width, int Height, const std::uint32_t* Pixels);

}  // namespace framework
