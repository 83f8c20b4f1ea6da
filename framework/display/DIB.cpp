/*
 * Implements the device-independent bitmap graphic. TDIBSharedImage holds the pixels, either as
 * plain memory, as memory lent by the source stream, as RLE data kept as read, or as a DIB section
 * selected into its own device context. It is reference-counted and shared by every TDIB assigned
 * from the same picture. TDIB mirrors the current image's fields and calls Changing to take a
 * private copy before any write. Palette handles come from a manager that shares one handle
 * between images with equal colour tables. Start-up registration, the shared empty image and the
 * manager all live in one function-local unit object.
 */
#include "framework/display/DIB.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/toolkit/Streaming.h"

namespace framework {

namespace {

[[noreturn]] void InvalidDIB() { throw EInvalidGraphic(SInvalidDIB); }

// Exactly Count bytes, or "DIB is invalid" (a short file is a bad bitmap, not a stream fault).
void ReadExact(TStream& Stream, void* Buffer, std::int64_t Count) {
  // Zero or negative counts read nothing, so an empty colour table passes through.
  if (Count <= 0) return;
  // Comparing with Remaining first means an oversized count fails without a partial read into the
  // buffer.
  if (Count > Stream.Remaining() || Stream.Read(Buffer, Count) != Count) InvalidDIB();
}

// Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 30 bytes, and ((240 + 31) >> 5)
// * 4 gives 32; 3 pixels at 1 bit give 4.
std::int64_t RowBytesOf(std::int64_t Width, int BitCount) { return ((BitCount * Width + 31) >> 5) * 4; }

// Pixel storage; left as it comes when every byte is about to be written over, so that
// loading a picture touches its memory once.
std::unique_ptr<std::uint8_t[]> NewPixelMemory(int Size, bool Overwritten) {
  if (Size <= 0) return nullptr;  // an empty image has no pixel address
  const auto n = static_cast<std::size_t>(Size);
  // make_unique_for_overwrite leaves the bytes uninitialised, which is only correct when the
  // caller fills every one.
  return Overwritten ? std::make_unique_for_overwrite<std::uint8_t[]>(n) : std::make_unique<std::uint8_t[]>(n);
}

const TChannelFormat& Format888() {
  // Built once on first use; 8-8-8 gives the masks FF0000, FF00 and FF that CheckFormat requires
  // for every depth but 16.
  static const TChannelFormat f = MakeChannelFormat(8, 8, 8);
  return f;
}

const TChannelFormat& Format555() {
  static const TChannelFormat f = MakeChannelFormat(5, 5, 5);
  return f;
}

// The bit count and channel format an image may have; raises the unit's messages.
void CheckFormat(int BitCount, const TChannelFormat& F) {
  // Depths up to 8 and 24 or 32 bits accept only the 8-8-8 masks; 16 bits accepts the 5-5-5 and
  // 5-6-5 layouts; any other depth raises with the bit count in the message.
  switch (BitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      if (F.RBitMask != 0xFF0000 || F.GBitMask != 0xFF00 || F.BBitMask != 0xFF)
        throw EInvalidGraphicOperation(SInvalidDIBPixelFormat);
      break;
    case 16:
      if (!(F.RBitMask == 0x7C00 && F.GBitMask == 0x3E0 && F.BBitMask == 0x1F) &&
          !(F.RBitMask == 0xF800 && F.GBitMask == 0x7E0 && F.BBitMask == 0x1F))
        throw EInvalidGraphicOperation(SInvalidDIBPixelFormat);
      break;
    default:
      throw EInvalidGraphicOperation(Format(SInvalidDIBBitCount, BitCount));
  }
}

// The palette manager while it exists; images freed during close-down reach it here.
TPaletteManager* GManager = nullptr;

// The program-wide empty image, and the unit's start-up and close-down.
struct TDIBUnit {
  // Holds its own reference to the empty image, taken in EmptyDIBImage and dropped in the
  // destructor.
  TDIBSharedImage* EmptyImage = nullptr;
  std::unique_ptr<TPaletteManager> Manager;

  TDIBUnit() {
    // The drawing layer's tables must outlive this object, whose close-down deletes palettes.
    (void)GdiObjectCount();
    RegisterGraphicClass("TDIB", [] { return std::make_unique<TDIB>(); });
    TPicture::RegisterClipboardFormat(CF_DIB, "TDIB");
    TPicture::RegisterFileFormat("dib", "Device Independent Bitmap", "TDIB");
    // Content decides what a file is; the extension is only a hint for bitmaps that are
    // too damaged to show their signature.
    TPicture::RegisterFileFormat("bmp", "Device Independent Bitmap", "TDIB");
    TPicture::RegisterGraphicSignature("BM", "TDIB");
  }
  ~TDIBUnit() {
    platform::UnregisterGraphicClass("TDIB");
    // The empty image is released before the manager is reset, while GManager still points at the
    // manager.
    if (EmptyImage) EmptyImage->Release();
    EmptyImage = nullptr;
    // Cleared before the manager goes, so images freed later skip palette release in FreeHandle
    // instead of reaching a destroyed manager.
    GManager = nullptr;
    Manager.reset();
  }
};

TDIBUnit& Unit() {
  // A function-local static, so the first call from any static initialiser constructs it and
  // construction order is not an issue.
  static TDIBUnit unit;
  return unit;
}

// Registered at start-up whenever the unit is linked.
const bool UnitStarted = (Unit(), true);

}  // namespace

struct TDIBUnitAccess {
  static TDIBSharedImage* EmptyDIBImage() {
    TDIBUnit& u = Unit();
    if (!u.EmptyImage) {
      // Created lazily as a 0x0, 8-bit memory image with a grey-ramp table; NewImage allocates no
      // pixels for it.
      auto* image = new TDIBSharedImage;
      // This reference belongs to the unit and keeps the image alive while TDIB objects switch to
      // and from it.
      image->Reference();
      image->NewImage(0, 0, 8, Format888(), GreyRamp(), true, false);
      u.EmptyImage = image;
    }
    return u.EmptyImage;
  }
};

namespace {
TDIBSharedImage* EmptyDIBImage() { return TDIBUnitAccess::EmptyDIBImage(); }
}  // namespace

// Channel formats and colour tables ---------------------------------------------------------

TChannelFormat MakeChannelFormat(int RBitCount, int GBitCount, int BBitCount) {
  TChannelFormat f;
  // A run of n one bits, capped at 32; ones(5) is 31 and ones(0) is 0.
  auto ones = [](int n) -> std::int64_t { return n <= 0 ? 0 : n >= 32 ? 0xFFFFFFFFll : (std::int64_t{1} << n) - 1; };
  auto shifted = [](std::int64_t v, int s) {
    // Shifts of 32 or more, or negative, give 0 rather than undefined behaviour.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(s >= 32 || s < 0 ? 0 : v << s));
  };
  // For 5-5-5 the red mask is 31 << 10 = 7C00, green 31 << 5 = 3E0 and blue 1F; for 8-8-8 red is
  // FF << 16.
  f.RBitMask = shifted(ones(RBitCount), GBitCount + BBitCount);
  f.GBitMask = shifted(ones(GBitCount), BBitCount);
  f.BBitMask = static_cast<std::int32_t>(static_cast<std::uint32_t>(ones(BBitCount)));
  f.RBitCount = RBitCount;
  f.GBitCount = GBitCount;
  f.BBitCount = BBitCount;
  // For 5-5-5 the shifts are 7, 2 and 3; for 8-8-8 they are 16, 8 and 0.
  f.RShift = RBitCount + GBitCount + BBitCount - 8;
  f.GShift = GBitCount + BBitCount - 8;
  f.BShift = 8 - BBitCount;
  f.RBitCount2 = 8 - RBitCount;
  f.GBitCount2 = 8 - GBitCount;
  f.BBitCount2 = 8 - BBitCount;
  return f;
}

int ChannelBitCount(DWORD Mask) {
  int i = 0;
  while (i < 31 && !((Mask >> i) & 1u)) ++i;
  int n = 0;
  // Counts only the first run of ones; for 7E0 five zeros are skipped and 6 ones counted.
  while (i < 32 && ((Mask >> i) & 1u)) {
    ++i;
    ++n;
  }
  return n;
}

TChannelFormat MakeChannelFormatFromMasks(DWORD RBitMask, DWORD GBitMask, DWORD BBitMask) {
  return MakeChannelFormat(ChannelBitCount(RBitMask), ChannelBitCount(GBitMask), ChannelBitCount(BBitMask));
}

DWORD MakeRGBQuad(BYTE R, BYTE G, BYTE B) {
  return (static_cast<DWORD>(R) << 16) | (static_cast<DWORD>(G) << 8) | B;
}

DWORD SwapRedBlue(DWORD Value) { return ((Value & 0xFF) << 16) | (Value & 0xFF00) | ((Value >> 16) & 0xFF); }

TRGBQuads PaletteEntriesToRGBQuads(const std::array<PALETTEENTRY, 256>& Entries) {
  TRGBQuads out;
  for (std::size_t i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = Entries[i];
    // The entry is packed red-low, then swapped so red lands in bits 16..23 and blue in the low
    // byte, matching the RGBQUAD byte order blue, green, red.
    const DWORD v = SwapRedBlue(e.peRed | (static_cast<DWORD>(e.peGreen) << 8) | (static_cast<DWORD>(e.peBlue) << 16));
    out[i] = RGBQUAD{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), 0};
  }
  return out;
}

std::array<PALETTEENTRY, 256> RGBQuadsToPaletteEntries(const TRGBQuads& Quads) {
  std::array<PALETTEENTRY, 256> out;
  for (std::size_t i = 0; i < 256; ++i) {
    const RGBQUAD& q = Quads[i];
    // The reverse packing: blue-low, swapped so the first byte written is red, as a PALETTEENTRY
    // expects.
    const DWORD v = SwapRedBlue(q.rgbBlue | (static_cast<DWORD>(q.rgbGreen) << 8) | (static_cast<DWORD>(q.rgbRed) << 16));
    out[i] = PALETTEENTRY{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), 0};
  }
  return out;
}

void MakeGreyRamp(TRGBQuads& Table) {
  for (int i = 0; i < 256; ++i) {
    const BYTE v = static_cast<BYTE>(i);
    Table[static_cast<std::size_t>(i)] = RGBQUAD{v, v, v, 0};
  }
}

TRGBQuads GreyRamp() {
  TRGBQuads t;
  MakeGreyRamp(t);
  return t;
}

// Palette manager -----------------------------------------------------------------------------

TPaletteItem::~TPaletteItem() {
  if (Palette) DeleteObject(Palette);
}

TPaletteManager::TPaletteManager() : FList([](TCollection* C) { return new TPaletteItem(C); }) {}

HPALETTE TPaletteManager::AcquirePalette(const TRGBQuads& ColorTable, int ColorTableCount) {
  // Counts outside 0..256 are clamped so the loops below and palNumEntries stay within the
  // 256-entry table.
  ColorTableCount = std::clamp(ColorTableCount, 0, 256);
  // The hash is the count plus the sum of all channels; it only filters candidates, and a match
  // still needs an equal count and equal table entries.
  std::int32_t hash = ColorTableCount;
  for (int i = 0; i < ColorTableCount; ++i) {
    const RGBQUAD& q = ColorTable[static_cast<std::size_t>(i)];
    hash += q.rgbRed + q.rgbGreen + q.rgbBlue;
  }
  for (int i = 0; i < FList.Count(); ++i) {
    auto* item = static_cast<TPaletteItem*>(FList.Items(i));
    if (item->ID == hash && item->ColorTableCount == ColorTableCount &&
        std::equal(ColorTable.begin(), ColorTable.begin() + ColorTableCount, item->ColorTable.begin())) {
      // An existing handle is shared and its count raised; each AcquirePalette needs one
      // ReleasePalette.
      ++item->RefCount;
      return item->Palette;
    }
  }
  auto* item = new TPaletteItem(&FList);
  item->ID = hash;
  item->ColorTable = ColorTable;
  item->ColorTableCount = ColorTableCount;
  // Space for 256 entries is reserved whatever the count, so any count in range fits the
  // LOGPALETTE.
  std::vector<std::uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * 256);
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = static_cast<WORD>(ColorTableCount);
  const auto entries = RGBQuadsToPaletteEntries(ColorTable);
  std::copy_n(entries.begin(), ColorTableCount, log->palPalEntry);
  // Flags are cleared so the entries are plain colours.
  for (int i = 0; i < ColorTableCount; ++i) log->palPalEntry[i].peFlags = 0;
  item->Palette = CreatePalette(log);
  item->RefCount = 1;
  return item->Palette;
}

void TPaletteManager::ReleasePalette(HPALETTE& Palette) {
  if (!Palette) return;
  for (int i = 0; i < FList.Count(); ++i) {
    auto* item = static_cast<TPaletteItem*>(FList.Items(i));
    if (item->Palette == Palette) {
      // Deleting the item when the last user releases it also deletes its handle through the
      // item's destructor.
      if (--item->RefCount <= 0) delete item;
      break;
    }
  }
  // The caller's handle is cleared even when it was not found in the list.
  Palette = nullptr;
}

TPaletteManager& PaletteManager() {
  TDIBUnit& u = Unit();
  // Created on first use and published through GManager so FreeHandle can reach it without
  // creating it during close-down.
  if (!u.Manager) {
    u.Manager = std::make_unique<TPaletteManager>();
    GManager = u.Manager.get();
  }
  return *u.Manager;
}

// TGlobalMemoryStream --------------------------------------------------------------------------

TGlobalMemoryStream::TGlobalMemoryStream(HGLOBAL AHandle)
    : TBytesStream(GlobalLock(AHandle), static_cast<std::int64_t>(GlobalSize(AHandle))), FHandle(AHandle) {}

// The handle stays locked for the stream's whole lifetime, since the stream reads straight from
// the locked memory.
TGlobalMemoryStream::~TGlobalMemoryStream() { GlobalUnlock(FHandle); }

// TDIBSharedImage ------------------------------------------------------------------------------

void TDIBSharedImage::NewImage(int AWidth, int AHeight, int ABitCount, const TChannelFormat& PixelFormat,
                               const TRGBQuads& ColorTable, bool MemoryImage, bool Compressed, TPixels Pixels) {
  // The format is checked before any field changes, so a bad depth or mask leaves the image as it
  // was.
  CheckFormat(ABitCount, PixelFormat);
  if (AWidth < 0 || AHeight < 0 || AWidth > MaxDIBDimension || AHeight > MaxDIBDimension)
    throw EOutOfResources(Format(SCannotMade, std::string("DIB")));
  FWidth = AWidth;
  FHeight = AHeight;
  FBitCount = ABitCount;
  FMemoryImage = MemoryImage;
  FCompressed = Compressed;
  FPixelFormat = PixelFormat;
  FColorTable = ColorTable;
  FPaletteChanged = true;
  // Worked example: a 10 x 3 image at 24 bits has 32-byte rows and FSize 96.
  FWidthBytes = static_cast<int>(RowBytesOf(AWidth, ABitCount));
  FSize = static_cast<int>(std::int64_t{FWidthBytes} * AHeight);
  // Rows are stored bottom-up, so moving down one row steps back FWidthBytes bytes from FTopPBits.
  FNextLine = -FWidthBytes;
  // Depths up to 8 get a full 2^n table (256 for 8 bits); deeper images have none.
  FColorTableCount = ABitCount <= 8 ? 1 << ABitCount : 0;

  const bool masks = ABitCount == 16 || ABitCount == 32;
  // 16- and 32-bit images carry three 32-bit masks after the header; an 8-bit image totals 40 +
  // 1024 bytes.
  FBitmapInfoSize = static_cast<int>(sizeof(BITMAPINFOHEADER)) + (masks ? 12 : 0) + 4 * FColorTableCount;
  FBitmapInfo.assign(static_cast<std::size_t>(FBitmapInfoSize), 0);
  BITMAPINFOHEADER& h = Header();
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = AWidth;
  h.biHeight = AHeight;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(ABitCount);
  if (masks) {
    h.biCompression = BI_BITFIELDS;
  } else if (Compressed) {
    h.biCompression = ABitCount == 4 ? BI_RLE4 : BI_RLE8;
  } else {
    h.biCompression = BI_RGB;
  }
  h.biSizeImage = static_cast<DWORD>(FSize);
  std::uint8_t* after = FBitmapInfo.data() + sizeof(BITMAPINFOHEADER);
  if (masks) {
    const DWORD m[3] = {static_cast<DWORD>(PixelFormat.RBitMask), static_cast<DWORD>(PixelFormat.GBitMask),
                        static_cast<DWORD>(PixelFormat.BBitMask)};
    std::memcpy(after, m, sizeof m);
    after += sizeof m;
  }
  if (FColorTableCount) std::memcpy(after, ColorTable.data(), 4 * static_cast<std::size_t>(FColorTableCount));

  // Compressed data has no fixed size until ReadData sets it, so no pixel memory is made here.
  if (Compressed) return;  // the reader supplies the data
  if (MemoryImage) {
    // Supplied pixels come from the caller (lent memory), so nothing is allocated and SetPixels is
    // left to it.
    if (Pixels != TPixels::Supplied) {
      FMemory = NewPixelMemory(FSize, Pixels == TPixels::Overwritten);
      SetPixels(FMemory.get());
    }
  } else {
    FDC = CreateCompatibleDC(nullptr);
    if (!FDC) throw EOutOfResources(Format(SCannotMade, std::string("DIB")));
    // An empty image has a context to draw on but no pixels behind it.
    if (FSize > 0) {
      void* bits = nullptr;
      FHandle = CreateDIBSection(FDC, reinterpret_cast<const BITMAPINFO*>(FBitmapInfo.data()), DIB_RGB_COLORS, &bits,
                                 nullptr, 0);
      // Both the context and the section are kept; FOldHandle is restored in FreeHandle before the
      // section is deleted.
      if (!FHandle) throw EOutOfResources(Format(SCannotMade, std::string("DIB")));
      FOldHandle = SelectObject(FDC, FHandle);
      SetPixels(static_cast<std::uint8_t*>(bits));
    }
  }
}

void TDIBSharedImage::SetPixels(std::uint8_t* Bits) {
  FPBits = Bits;
  // FTopPBits is the last row in memory, the top row of the picture; with height 3 and 32-byte
  // rows it lies 64 bytes in.
  FTopPBits = FPBits ? FPBits + std::int64_t{FHeight - 1} * FWidthBytes : nullptr;
}

void TDIBSharedImage::Duplicate(TDIBSharedImage& Source, bool MemoryImage) {
  if (Source.FCompressed) {
    Decompress(Source, MemoryImage);
    return;
  }
  NewImage(Source.FWidth, Source.FHeight, Source.FBitCount, Source.FPixelFormat, Source.FColorTable, MemoryImage,
           false, Source.FPBits ? TPixels::Overwritten : TPixels::Zeroed);
  // Drawing into a DIB section may still be queued, so it is flushed before the bytes are copied.
  if (!Source.FMemoryImage) GdiFlush();
  if (FSize > 0 && Source.FPBits) std::memcpy(FPBits, Source.FPBits, static_cast<std::size_t>(FSize));
}

void TDIBSharedImage::Decompress(TDIBSharedImage& Source, bool MemoryImage) {
  NewImage(Source.FWidth, Source.FHeight, Source.FBitCount, Source.FPixelFormat, Source.FColorTable, MemoryImage,
           false, TPixels::Overwritten);
  if (FSize > 0) {
    // The target is zeroed first, so any byte ExpandRLE does not write reads as 0.
    std::memset(FPBits, 0, static_cast<std::size_t>(FSize));
    ExpandRLE(Source.FPBits, static_cast<std::size_t>(Source.FSize), FBitCount, FPBits, FWidth, FHeight,
              static_cast<std::size_t>(FWidthBytes));
  }
}

void TDIBSharedImage::ReadData(TStream& Stream, bool MemoryImage) {
  DWORD headerSize = 0;
  const std::int64_t got = Stream.Read(&headerSize, 4);
  // An empty stream yields an empty image instead of an error; a stream with 1 to 3 bytes is a bad
  // bitmap.
  if (got <= 0) {
    NewImage(0, 0, 8, Format888(), GreyRamp(), MemoryImage, false);
    return;
  }
  if (got < 4) InvalidDIB();

  BITMAPINFOHEADER bi;
  bi.biSize = headerSize;
  // A core header stores width, height, planes and bit count as 16-bit words, read here into the
  // fields of the larger header.
  const bool core = headerSize == sizeof(BITMAPCOREHEADER);
  if (core) {
    WORD f[4];
    ReadExact(Stream, f, sizeof f);
    bi.biWidth = f[0];
    bi.biHeight = f[1];
    bi.biPlanes = f[2];
    bi.biBitCount = f[3];
  } else if (headerSize == sizeof(BITMAPINFOHEADER)) {
    ReadExact(Stream, reinterpret_cast<std::uint8_t*>(&bi) + 4, sizeof bi - 4);
  } else {
    InvalidDIB();
  }
  // Sizes are checked before they are used: a width of 0 or less, a height of 0 or the one
  // that has no positive counterpart, or a side beyond the cap is a bad bitmap.
  if (bi.biWidth <= 0 || bi.biHeight == 0 || bi.biHeight == std::numeric_limits<LONG>::min()) InvalidDIB();
  const int width = bi.biWidth;
  // A negative height marks a top-down file; the absolute value is the row count.
  const int height = bi.biHeight < 0 ? -bi.biHeight : bi.biHeight;
  if (width > MaxDIBDimension || height > MaxDIBDimension) InvalidDIB();
  const int bitCount = bi.biBitCount;

  TChannelFormat format;
  if (bi.biCompression == BI_BITFIELDS) {
    DWORD masks[3];
    ReadExact(Stream, masks, sizeof masks);
    format = MakeChannelFormatFromMasks(masks[0], masks[1], masks[2]);
  } else if (bitCount == 16) {
    format = Format555();
  } else {
    format = Format888();
  }
  // Compression codes above BI_BITFIELDS are not handled, and RLE must match its depth: RLE8 with
  // 8 bits, RLE4 with 4.
  if (bi.biCompression > BI_BITFIELDS) InvalidDIB();
  if ((bi.biCompression == BI_RLE8 && bitCount != 8) || (bi.biCompression == BI_RLE4 && bitCount != 4))
    InvalidDIB();

  std::int64_t colors = bi.biClrUsed;
  // With no colour count given, depths up to 8 use 2^n colours, 8 bits giving 256; deeper images
  // have 0 unless biClrUsed says otherwise.
  if (colors == 0 && bitCount >= 0 && bitCount <= 8) colors = std::int64_t{1} << bitCount;
  colors = std::min<std::int64_t>(colors, 256);
  TRGBQuads table{};
  if (core) {
    std::vector<RGBTRIPLE> triples(static_cast<std::size_t>(colors));
    // Core colours are 3-byte triples in blue, green, red order, widened here to 4-byte quads.
    ReadExact(Stream, triples.data(), 3 * colors);
    for (std::size_t i = 0; i < triples.size(); ++i)
      table[i] = RGBQUAD{triples[i].rgbtBlue, triples[i].rgbtGreen, triples[i].rgbtRed, 0};
  } else {
    ReadExact(Stream, table.data(), 4 * colors);
  }

  // The format is checked only after the table is read, so an unsupported depth still consumes its
  // header first.
  CheckFormat(bitCount, format);
  const bool compressed = bi.biCompression == BI_RLE8 || bi.biCompression == BI_RLE4;
  const std::int64_t rowBytes = RowBytesOf(width, bitCount);
  const std::int64_t imageSize = rowBytes * height;
  // Nothing is allocated for pixels the stream does not hold.
  if (compressed) {
    // Both checks compare against Remaining, so a forged size fails before NewImage allocates
    // anything.
    if (std::int64_t{bi.biSizeImage} > Stream.Remaining()) InvalidDIB();
  } else if (imageSize > Stream.Remaining()) {
    InvalidDIB();
  }

  // Bottom-up rows are a memory image as it is kept: when the stream lends them (an archive
  // read from its mapping) they stay where they lie, read-only until the picture changes.
  std::shared_ptr<const std::uint8_t> lent;
  // Only a bottom-up, uncompressed memory image matches the in-memory layout, so only then may the
  // stream lend its bytes.
  if (MemoryImage && !compressed && bi.biHeight > 0) lent = Stream.Lend(imageSize);
  // Otherwise every pixel byte is read over: the rows of either order cover the image size.
  NewImage(width, height, bitCount, format, table, MemoryImage, compressed,
           lent ? TPixels::Supplied : TPixels::Overwritten);
  if (lent) {
    FLent = std::move(lent);
    // The lent bytes are read-only; Changing copies them before any write.
    SetPixels(const_cast<std::uint8_t*>(FLent.get()));
  } else if (compressed) {
    // Kept as read: the image size is the length of the RLE data.
    FSize = static_cast<int>(bi.biSizeImage);
    Header().biSizeImage = bi.biSizeImage;
    FMemory = NewPixelMemory(FSize, true);
    ReadExact(Stream, FMemory.get(), FSize);
    FPBits = FMemory.get();
    // No top row is set for RLE data, so ScanLine and PixelValue cannot address it until it is
    // expanded.
    FTopPBits = nullptr;
  } else if (bi.biHeight > 0) {
    ReadExact(Stream, FPBits, FSize);
  } else {
    // A top-down file: its first row is the top row, which lies last in memory.
    for (int y = 0; y < height; ++y) ReadExact(Stream, FTopPBits + std::int64_t{y} * FNextLine, rowBytes);
  }
}

void TDIBSharedImage::SetColorTable(const TRGBQuads& Value) {
  FColorTable = Value;
  if (FColorTableCount > 0) {
    const bool masks = FBitCount == 16 || FBitCount == 32;
    // The table follows the header and any masks in FBitmapInfo, so saved files and StretchDIBits
    // see the new colours.
    std::memcpy(FBitmapInfo.data() + sizeof(BITMAPINFOHEADER) + (masks ? 12 : 0), Value.data(),
                4 * static_cast<std::size_t>(FColorTableCount));
    // A DIB section keeps its own copy of the table, which is updated through its context.
    if (!FMemoryImage && FDC) SetDIBColorTable(FDC, 0, static_cast<UINT>(FColorTableCount), Value.data());
  }
  // Palette() notices the flag and replaces the shared handle on its next call.
  FPaletteChanged = true;
}

void TDIBSharedImage::FreeHandle() {
  if (FHandle) {
    if (FOldHandle) SelectObject(FDC, FOldHandle);
    DeleteObject(FHandle);
    FHandle = nullptr;
  }
  // A palette held when the manager is already gone is not released here.
  if (FPalette && GManager) GManager->ReleasePalette(FPalette);
  if (FDC) {
    DeleteDC(FDC);
    FDC = nullptr;
  }
  // Releasing the owned or lent memory last, after the section and context, leaves no pointer into
  // freed pixels.
  FMemory.reset();
  FLent.reset();
  FPBits = FTopPBits = nullptr;
}

// TDIB ------------------------------------------------------------------------------------------

TDIB::TDIB() { SetImage(EmptyDIBImage()); }

TDIB::~TDIB() {
  // Switching to the empty image first drops this object's hold on its real image; the canvas is
  // reset before the last reference goes.
  SetImage(EmptyDIBImage());
  FCanvas.reset();
  FImage->Release();
}

void TDIB::SetImage(TDIBSharedImage* Value) {
  if (FImage == Value) return;
  // The canvas is detached before the old image can be freed, then attached to the new image's
  // context.
  if (FCanvas) FCanvas->SetHandle(nullptr);
  if (FImage) FImage->Release();
  FImage = Value;
  // The reference is taken after the old image is released; the early return above keeps an image
  // from being released while it is still in use.
  FImage->Reference();
  if (FCanvas) FCanvas->SetHandle(FImage->FDC);
  // Every cached field is reloaded, so any edit to ColorTable or PixelFormat not yet applied is
  // discarded.
  ColorTable = FImage->FColorTable;
  PixelFormat = FImage->FPixelFormat;
  FBitCount = FImage->FBitCount;
  FHeight = FImage->FHeight;
  FNextLine = FImage->FNextLine;
  FNowPixelFormat = FImage->FPixelFormat;
  FPBits = FImage->FPBits;
  FSize = FImage->FSize;
  FTopPBits = FImage->FTopPBits;
  FWidth = FImage->FWidth;
  FWidthBytes = FImage->FWidthBytes;
}

void TDIB::Changing(bool Force) {
  // Lent pixels are never written: changing them takes a private copy, as a shared image does.
  if (FImage->RefCount() == 1 && !FImage->FCompressed && !FImage->Lent() && (Force || !FImage->FMemoryImage)) return;
  auto image = std::make_unique<TDIBSharedImage>();
  // Without Force the copy is always a DIB section, which the canvas needs to draw into.
  const bool memory = Force && FImage->FMemoryImage;
  if (FImage->FCompressed) {
    image->Decompress(*FImage, memory);
  } else {
    image->Duplicate(*FImage, memory);
  }
  SetImage(image.release());
}

void TDIB::SetSize(int AWidth, int AHeight, int ABitCount) {
  // PixelFormat may have been edited since the last image was made; a changed format forces a new
  // image even at the same size.
  if (AWidth == FWidth && AHeight == FHeight && ABitCount == FBitCount && FNowPixelFormat == PixelFormat) return;
  // A zero or negative side selects the shared empty image instead of allocating.
  if (AWidth <= 0 || AHeight <= 0) {
    SetImage(EmptyDIBImage());
    return;
  }
  auto image = std::make_unique<TDIBSharedImage>();
  // The new image keeps whether the current one is a memory image and takes the pending ColorTable
  // and PixelFormat.
  image->NewImage(AWidth, AHeight, ABitCount, PixelFormat, ColorTable, FImage->FMemoryImage, false);
  SetImage(image.release());
  PaletteModified = true;
}

void TDIB::SetWidth(int Value) {
  if (Empty()) {
    // An empty picture gets a height of at least 1 and 8 bits, so a width alone makes a visible
    // image.
    SetSize(Value, std::max(FHeight, 1), 8);
  } else {
    SetSize(Value, FHeight, FBitCount);
  }
}

void TDIB::SetHeight(int Value) {
  if (Empty()) {
    SetSize(std::max(FWidth, 1), Value, 8);
  } else {
    SetSize(FWidth, Value, FBitCount);
  }
}

void TDIB::SetBitCount(int Value) {
  if (Value <= 0) {
    // A depth of 0 or less empties the picture through SetSize's non-positive size path.
    SetSize(0, 0, 0);
  } else if (Empty()) {
    SetSize(std::max(FWidth, 1), std::max(FHeight, 1), Value);
  } else {
    SetSize(FWidth, FHeight, Value);
  }
}

void TDIB::UpdatePalette() {
  // Compared byte-wise with the image's table; an unchanged table costs nothing.
  if (std::memcmp(ColorTable.data(), FImage->FColorTable.data(), sizeof(TRGBQuads)) == 0) return;
  // Making the image private reloads ColorTable from it; keep the edited table.
  const TRGBQuads edited = ColorTable;
  Changing(true);
  ColorTable = edited;
  FImage->SetColorTable(edited);
  PaletteModified = true;
}

HPALETTE TDIB::Palette() {
  // Images deeper than 8 bits have no colour table and so no palette.
  if (FImage->FColorTableCount == 0) return nullptr;
  if (FImage->FPaletteChanged) {
    FImage->FPaletteChanged = false;
    // The old handle goes back to the manager before a new one is acquired, so an unchanged table
    // reuses the same item.
    if (FImage->FPalette) PaletteManager().ReleasePalette(FImage->FPalette);
    FImage->FPalette = PaletteManager().AcquirePalette(FImage->FColorTable, FImage->FColorTableCount);
  }
  return FImage->FPalette;
}

void TDIB::SetPalette(HPALETTE Value) {
  std::array<PALETTEENTRY, 256> entries{};
  GetPaletteEntries(Value, 0, 256, entries.data());
  // The handle passed in is deleted after its entries are read; the caller no longer owns it.
  DeleteObject(Value);
  ColorTable = PaletteEntriesToRGBQuads(entries);
  UpdatePalette();
}

std::uint8_t* TDIB::Bits() {
  // Callers may write through the result, so the image is made private and, if compressed,
  // expanded.
  Changing(true);
  if (!FImage->FMemoryImage) GdiFlush();
  return FPBits;
}

std::uint8_t* TDIB::ScanLine(int Y) {
  Changing(true);
  if (!FImage->FMemoryImage) GdiFlush();
  // Rows run top to bottom; with height 3 and 32-byte rows, Y = 2 returns the first bytes in
  // memory.
  if (Y < 0 || Y >= FHeight || !FTopPBits) return nullptr;
  return FTopPBits + std::int64_t{Y} * FNextLine;
}

const std::uint8_t* TDIB::ScanLineReadOnly(int Y) const {
  // Returns null for compressed data rather than expanding it, since the object is const.
  if (FImage->FCompressed || Y < 0 || Y >= FHeight || !FTopPBits) return nullptr;
  return FTopPBits + std::int64_t{Y} * FNextLine;
}

DWORD TDIB::PixelValue(int X, int Y) {
  if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight) return 0;
  // RLE data has no rows to read from, so it is expanded first.
  if (FImage->FCompressed) Changing(true);
  if (!FImage->FMemoryImage) GdiFlush();
  return TColorConverter::GetPixel(FTopPBits + std::int64_t{Y} * FNextLine, X, FBitCount);
}

void TDIB::SetPixelValue(int X, int Y, DWORD Value) {
  Changing(true);
  // The copy is taken even when the coordinates are out of range and nothing is written.
  if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight) return;
  TColorConverter::PutPixel(FTopPBits + std::int64_t{Y} * FNextLine, X, FBitCount, Value);
}

TCanvas* TDIB::Canvas() {
  // A canvas needs a context with a DIB section, so memory and compressed images are first copied
  // into one.
  if (!FCanvas || FImage->FMemoryImage || FImage->FCompressed) {
    if (FImage->FMemoryImage || FImage->FCompressed) {
      auto image = std::make_unique<TDIBSharedImage>();
      image->Duplicate(*FImage, false);
      SetImage(image.release());
    }
    if (!FCanvas) {
      FCanvas = std::make_unique<TCanvas>();
      FCanvas->SetHandle(FImage->FDC);
      // Drawing through the canvas calls Changing(false), which makes a shared image private
      // before it is drawn on.
      FCanvas->OnChanging = [this](TCanvas*) { Changing(false); };
    }
  }
  return FCanvas.get();
}

void TDIB::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (Empty() || !ACanvas) return;
  HDC dc = ACanvas->Handle();
  HPALETTE oldPalette = nullptr;
  if (FImage->FColorTableCount > 0) {
    // The image's palette is realised into the target before drawing so indexed colours map
    // correctly.
    oldPalette = SelectPalette(dc, Palette(), FALSE);
    RealizePalette(dc);
  }
  const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  GdiFlush();
  // Memory and RLE images have no context, so their bits go out through StretchDIBits with the
  // stored header describing them.
  if (FImage->FMemoryImage || FImage->FCompressed) {
    StretchDIBits(dc, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, FWidth, FHeight, FImage->FPBits,
                  reinterpret_cast<const BITMAPINFO*>(FImage->FBitmapInfo.data()), DIB_RGB_COLORS, ACanvas->CopyMode);
  } else {
    StretchBlt(dc, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), FImage->FDC, 0, 0, FWidth, FHeight,
               ACanvas->CopyMode);
  }
  SetStretchBltMode(dc, oldMode);
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
}

void TDIB::Assign(TPersistent* Source) {
  if (!Source) {
    SetImage(EmptyDIBImage());
  } else if (auto* dib = dynamic_cast<TDIB*>(Source)) {
    // Sharing the image takes only a reference; a copy is made later by Changing when either side
    // writes.
    if (dib != this) SetImage(dib->FImage);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    if (picture->Graphic()) {
      Assign(picture->Graphic());
    } else {
      SetImage(EmptyDIBImage());
    }
  } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    // Other graphics are drawn onto a zeroed 24-bit image of their size; an empty source leaves
    // this picture empty.
    SetSize(graphic->Width(), graphic->Height(), 24);
    if (Empty()) return;
    std::memset(Bits(), 0, static_cast<std::size_t>(FSize));
    Canvas()->Draw(0, 0, graphic);
  } else {
    TGraphic::Assign(Source);
  }
}

void TDIB::LoadFromStream(TStream& Stream) {
  BITMAPFILEHEADER bf;
  const std::int64_t got = Stream.Read(&bf, sizeof bf);
  // An empty stream leaves the picture unchanged; a short header or a wrong signature is a bad
  // bitmap.
  if (got <= 0) return;
  if (got < static_cast<std::int64_t>(sizeof bf) || bf.bfType != BMP_SIGNATURE) InvalidDIB();
  // bfOffBits is not used: the palette and the pixels follow the header in sequence.
  ReadData(Stream);
}

void TDIB::SaveToStream(TStream& Stream) {
  if (Empty()) return;
  BITMAPFILEHEADER bf;
  bf.bfType = BMP_SIGNATURE;
  // File size is the 14-byte file header, the info block and the pixel bytes.
  bf.bfSize = static_cast<DWORD>(sizeof bf + FImage->FBitmapInfoSize + FImage->FSize);
  bf.bfOffBits = static_cast<DWORD>(sizeof bf + FImage->FBitmapInfoSize);
  Stream.WriteBuffer(&bf, sizeof bf);
  WriteData(Stream);
}

void TDIB::ReadData(TStream& Stream) {
  auto image = std::make_unique<TDIBSharedImage>();
  // The new image takes the current image's memory-image setting, so a picture keeps its storage
  // kind across loads.
  image->ReadData(Stream, FImage->FMemoryImage);
  SetImage(image.release());
}

void TDIB::WriteData(TStream& Stream) {
  // An empty picture stores nothing, which reads back as an empty picture.
  if (Empty()) return;
  if (!FImage->FMemoryImage) GdiFlush();
  Stream.WriteBuffer(FImage->FBitmapInfo.data(), FImage->FBitmapInfoSize);
  // biSizeImage is the pixel size, or for a compressed image the RLE length set in ReadData.
  Stream.WriteBuffer(FImage->FPBits, FImage->Header().biSizeImage);
}

void TDIB::SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette) {
  AFormat = CF_DIB;
  APalette = nullptr;
  TMemoryStream stream;
  WriteData(stream);
  // Sized to what WriteData produced, which is nothing for an empty picture.
  AData = GlobalAlloc(GHND, static_cast<std::size_t>(stream.Size()));
  if (void* p = GlobalLock(AData)) {
    if (stream.Size() > 0) std::memcpy(p, stream.Memory(), static_cast<std::size_t>(stream.Size()));
    GlobalUnlock(AData);
  }
}

void TDIB::LoadFromClipboardFormat(WORD, HGLOBAL AData, HPALETTE) {
  TGlobalMemoryStream stream(AData);
  ReadData(stream);
}

void TDIB::DefineProperties(TFiler* Filer) {
  TGraphic::DefineProperties(Filer);
  // Only a reader is given for "DIB", so the property is loaded here but not written by this
  // class.
  if (Filer) Filer->DefineBinaryProperty("DIB", [this](TStream& Stream) { LoadFromStream(Stream); }, nullptr, false);
}

// Pixels are rows of 32-bit values, top row first; an empty or missing buffer fails at once.
bool SaveRgbPixelsToFile(const std::string& Path, int Width, int Height, const std::uint32_t* Pixels) {
  if (!Pixels || Width <= 0 || Height <= 0) return false;
  TDIB dib;
  dib.SetSize(Width, Height, 24);
  for (int y = 0; y < Height; ++y) {
    std::uint8_t* row = dib.ScanLine(y);
    const std::uint32_t* src = Pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width);
    for (int x = 0; x < Width; ++x) {
      // The low byte goes first in each 3-byte pixel, the blue position of a 24-bit DIB row.
      row[3 * x] = static_cast<std::uint8_t>(src[x]);
      row[3 * x + 1] = static_cast<std::uint8_t>(src[x] >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(src[x] >> 16);
    }
  }
  try {
    dib.SaveToFile(Path);
  } catch (const std::exception&) {
    // Only standard exceptions from saving are turned into a false result.
    return false;
  }
  return true;
}

}  // namespace framework
