/*
 * Emulates the DirectDraw device, surface, palette, clipper and gamma interfaces in process
 * memory, over one display state shared by every device. Surfaces keep their pixels in blocks that
 * duplicates share and that flip chains pass around. Each write path calls Touch first, which
 * bumps the block's version and makes a presented but unconverted frame copy the bits it shows.
 * Presenting the primary records a deferred frame that holds those bits and a present table built
 * from format, gamma ramp and palette; the frame is converted to 32-bit pixels only when read.
 * Keyed sprite blits are drawn from cached opaque spans while the block's version shows them
 * current.
 */
#include "platform/ddraw/DDraw.h"

#include <algorithm>
#include <bit>
#include <string>
#include <cstring>
#include <memory>
#include <new>

#include "platform/core/Backend.h"
#include "platform/core/Library.h"
#include "platform/core/Windows.h"
#include "platform/ddraw/DDrawBlit.h"
#include "platform/ddraw/OpaqueSpans.h"

namespace platform {

// Our own identifiers: nothing outside this layer compares them with anything else.
namespace {
// Every identifier shares its last eight bytes and two middle fields; only the first field
// differs, a fixed base plus N, so distinct N give distinct GUIDs.
constexpr GUID MakeIid(std::uint32_t N) {
  return GUID{0x4F524200u + N, 0x6464, 0x7277, {0x73, 0x6F, 0x66, 0x74, 0x77, 0x61, 0x72, 0x65}};
}
}  // namespace

// The QueryInterface methods compare against these with IsQuery; N from 1 to 9 name the
// interfaces, and 16 names the one driver that Enumerate reports.
const GUID IID_IDirectDraw = MakeIid(1), IID_IDirectDraw4 = MakeIid(2), IID_IDirectDraw7 = MakeIid(3),
           IID_IDirectDrawSurface = MakeIid(4), IID_IDirectDrawSurface4 = MakeIid(5),
           IID_IDirectDrawSurface7 = MakeIid(6), IID_IDirectDrawPalette = MakeIid(7),
           IID_IDirectDrawClipper = MakeIid(8), IID_IDirectDrawGammaControl = MakeIid(9),
           GUID_SoftwareDisplay = MakeIid(16);

// Multiplying by 257 spreads 0..255 over the full 16-bit range: 0 stays 0, 128 becomes 32896 and
// 255 becomes 65535. Build reads entries back with >> 8, so this ramp leaves every 8-bit channel
// as it was (32896 >> 8 = 128).
DDGAMMARAMP IdentityGammaRamp() {
  DDGAMMARAMP r;
  for (int i = 0; i < 256; ++i) r.red[i] = r.green[i] = r.blue[i] = static_cast<WORD>(i * 257);
  return r;
}

// ---------------------------------------------------------------------------------------------
// The present table

void TPresentTable::Build(const TColorConverter& Format, const DDGAMMARAMP& Ramp) {
  FBitCount = Format.BitCount();
  // Passes a colour through the ramp and packs it as 0x00RRGGBB, keeping the top 8 bits of each
  // 16-bit ramp entry.
  auto gamma = [&](COLORREF c) -> std::uint32_t {
    const std::uint32_t r = Ramp.red[GetRValue(c)] >> 8, g = Ramp.green[GetGValue(c)] >> 8,
                        b = Ramp.blue[GetBValue(c)] >> 8;
    return (r << 16) | (g << 8) | b;
  };
  // Formats of 16 bits, and of 8 or fewer, get one entry per possible pixel value: 65536 for 16
  // bits and 1 << bits otherwise, so 4 bits gives 16 entries and 8 bits 256. Convert switches on
  // FBitCount, so this choice decides whether FTable or the channel tables are read.
  if (FBitCount == 16 || FBitCount <= 8) {
    const std::size_t n = FBitCount == 16 ? 65536u : (std::size_t{1} << FBitCount);
    FTable.resize(n);
    for (std::size_t v = 0; v < n; ++v) FTable[v] = gamma(Format.ToColorRef(static_cast<DWORD>(v)));
    return;
  }
  // 24 and 32 bits: each channel through its own table, from the converter's reading of
  // that channel alone.
  FTable.clear();
  const DWORD masks[3] = {Format.RedMask(), Format.GreenMask(), Format.BlueMask()};
  for (int c = 0; c < 3; ++c) {
    // The mask's lowest set bit is the shift that brings the channel down to bit 0: 0xFF0000 gives
    // 16 and 0xFF00 gives 8. An empty mask keeps shift 0.
    FShift[c] = masks[c] ? std::countr_zero(masks[c]) : 0;
    // For the 8-bit masks that FromPixelFormat accepts at these depths, width is 0xFF, so each of
    // the 256 values v is one channel level.
    const DWORD width = masks[c] >> FShift[c];
    for (DWORD v = 0; v < 256; ++v) {
      // The pixel converted here has only this channel set, at level v, so the entry holds that
      // channel's colour alone. Masking the gamma result to the channel's byte lets Convert OR the
      // three lookups together.
      const COLORREF col = Format.ToColorRef((v & width) << FShift[c]);
      const std::uint32_t g = gamma(col);
      FChannel[c][v] = g & (c == 0 ? 0xFF0000u : c == 1 ? 0xFF00u : 0xFFu);
    }
  }
}

// Writes Width x Height packed 32-bit pixels: Src advances by SrcPitch per row while Dest advances
// by exactly Width, so the output has no row padding. Build must have run first, since the bit
// count and the tables come from it.
void TPresentTable::Convert(const std::uint8_t* Src, std::ptrdiff_t SrcPitch, std::uint32_t* Dest, int Width,
                            int Height) const {
  for (int y = 0; y < Height; ++y, Src += SrcPitch, Dest += Width) {
    switch (FBitCount) {
      case 16: {
        const std::uint32_t* t = FTable.data();
        const auto* s = reinterpret_cast<const std::uint16_t*>(Src);
        for (int x = 0; x < Width; ++x) Dest[x] = t[s[x]];
        break;
      }
      case 8:
        for (int x = 0; x < Width; ++x) Dest[x] = FTable[Src[x]];
        break;
      case 24:
      case 32: {
        for (int x = 0; x < Width; ++x) {
          // Each channel is shifted down and masked to 8 bits: with shifts 16, 8 and 0 the pixel
          // 0x00123456 looks up 0x12, 0x34 and 0x56 in the red, green and blue tables.
          const DWORD v = TColorConverter::GetPixel(Src, x, FBitCount);
          Dest[x] = FChannel[0][(v >> FShift[0]) & 0xFF] | FChannel[1][(v >> FShift[1]) & 0xFF] |
                    FChannel[2][(v >> FShift[2]) & 0xFF];
        }
        break;
      }
      // Other bit counts, such as 1 or 4, read each pixel through GetPixel and use FTable; a value
      // past the table's end gives black.
      default:
        for (int x = 0; x < Width; ++x) {
          const DWORD v = TColorConverter::GetPixel(Src, x, FBitCount);
          Dest[x] = v < FTable.size() ? FTable[v] : 0;
        }
        break;
    }
  }
}

namespace {

class TDevice;
class TSurface;
class TPaletteObj;
class TClipperObj;

bool IsQuery(const GUID& A, const GUID& B) { return A == B; }

// ---------------------------------------------------------------------------------------------
// Pixel formats

struct TFormat {
  // The defaults describe 16-bit 5-6-5 RGB: red in bits 11 to 15, green in bits 5 to 10, blue in
  // bits 0 to 4.
  int BitCount = 16;
  DWORD Flags = DDPF_RGB;
  DWORD R = 0xF800, G = 0x07E0, B = 0x001F;
  bool Indexed() const { return (Flags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 |
                                          DDPF_PALETTEINDEXED8)) != 0; }
  // Compares the bit count, the flags and all three masks; Present uses it to tell whether its
  // cached table still fits the primary.
  friend bool operator==(const TFormat&, const TFormat&) = default;
};

// The pixel format of a display mode. 8 bits is palette-indexed with no masks, 24 and 32 bits are
// 8-8-8 RGB, and any other count, including 16, takes the 5-6-5 default.
TFormat FormatOfMode(int BitCount) {
  switch (BitCount) {
    case 8:
      return TFormat{8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0};
    case 24:
      return TFormat{24, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF};
    case 32:
      return TFormat{32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF};
    default:
      return TFormat{};
  }
}

DDPIXELFORMAT ToPixelFormat(const TFormat& F) {
  DDPIXELFORMAT pf;
  pf.dwSize = sizeof(DDPIXELFORMAT);
  pf.dwFlags = F.Flags;
  pf.dwRGBBitCount = static_cast<DWORD>(F.BitCount);
  pf.dwRBitMask = F.R;
  pf.dwGBitMask = F.G;
  pf.dwBBitMask = F.B;
  return pf;
}

// Accepts only layouts that this code can convert; on false, Out is left untouched.
bool FromPixelFormat(const DDPIXELFORMAT& PF, TFormat& Out) {
  const DWORD bits = PF.dwRGBBitCount;
  if (PF.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) {
    // An indexed format's bit count must match its index flag, taking 8 over 4 over 1 when several
    // are set: PALETTEINDEXED8 with 8 bits passes, with 16 bits it fails.
    const DWORD want = (PF.dwFlags & DDPF_PALETTEINDEXED8) ? 8 : (PF.dwFlags & DDPF_PALETTEINDEXED4) ? 4 : 1;
    if (bits != want) return false;
    Out = TFormat{static_cast<int>(bits), (PF.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED4 |
                                                         DDPF_PALETTEINDEXED8)) | DDPF_RGB, 0, 0, 0};
    return true;
  }
  if (!(PF.dwFlags & DDPF_RGB)) return false;
  // Masked 24- and 32-bit formats must be exactly 8-8-8 with red highest; any other mask order is
  // refused.
  if (bits == 24 || bits == 32) {
    if (PF.dwRBitMask != 0xFF0000 || PF.dwGBitMask != 0xFF00 || PF.dwBBitMask != 0xFF) return false;
    Out = TFormat{static_cast<int>(bits), DDPF_RGB, 0xFF0000, 0xFF00, 0xFF};
    return true;
  }
  if (bits != 16) return false;
  const DWORD r = PF.dwRBitMask, g = PF.dwGBitMask, b = PF.dwBBitMask;
  // 16-bit masks may be any three nonzero, non-overlapping masks within the low 16 bits, so 5-5-5
  // (0x7C00, 0x03E0, 0x001F) passes, while a red mask of 0x10000, or a green mask that overlaps
  // blue, fails.
  if (!r || !g || !b || (r & g) || (r & b) || (g & b) || ((r | g | b) > 0xFFFF)) return false;
  Out = TFormat{16, DDPF_RGB, r, g, b};
  return true;
}

// Rows are padded to whole 32-bit words: 640 pixels at 8 bits give 640 bytes, while 3 pixels at 24
// bits need 9 bytes and get 12. The arithmetic is done in size_t.
std::size_t RowBytes(int Width, int BitCount) {
  return ((static_cast<std::size_t>(Width) * static_cast<std::size_t>(BitCount) + 31) / 32) * 4;
}

// True only for a non-empty rectangle that lies wholly within a W x H surface. Right and bottom
// are exclusive, so {0, 0, W, H} is inside.
bool Inside(const TRect& R, int W, int H) {
  return R.Left >= 0 && R.Top >= 0 && R.Right <= W && R.Bottom <= H && R.Left < R.Right && R.Top < R.Bottom;
}

// The overlap of A and B. It may come out empty, which callers test with Empty.
TRect Intersect(const TRect& A, const TRect& B) {
  return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
               std::min(A.Bottom, B.Bottom)};
}
bool Empty(const TRect& R) { return R.Left >= R.Right || R.Top >= R.Bottom; }

// Both the older description size and the full structure size are taken; GetDisplayMode and
// Describe keep the caller's value when they fill the structure.
bool SizeAccepted(DWORD Size) { return Size == DDSURFACEDESC_SIZE || Size == sizeof(DDSURFACEDESC); }

// ---------------------------------------------------------------------------------------------
// The display: one screen shared by every device.

class TShownFrame;

// The single shared screen state reached through D(): the available modes, gamma, the registry of
// live surfaces, the device holding exclusive mode, and the last presented frame with its cached
// present table.
struct TDisplay {
  std::vector<TDDrawMode> Modes;
  TDDrawMode Desktop{800, 600, 16};
  TDDrawMode Current{800, 600, 16};
  bool GammaAvailable = true;
  bool FailPrimary = false;
  DDGAMMARAMP Ramp = IdentityGammaRamp();
  // RampVersion and PaletteVersion grow on each ramp or palette change. Present compares them with
  // TableRamp and TablePalette to decide whether the table must be rebuilt.
  unsigned RampVersion = 1;
  unsigned PaletteVersion = 1;
  // Every live surface of every device, added by the TSurface constructor and removed by its
  // destructor. Mode changes and the loss of activation walk it to mark surfaces lost.
  std::vector<TSurface*> Surfaces;
  TDevice* Exclusive = nullptr;
  TDDrawFrame Frame;
  // The last frame presented while Frame does not have its pixels yet: they are made when
  // someone reads them.
  std::shared_ptr<const TShownFrame> Shown;
  // Counts conversions of presented frames, so that DDrawConversions can report how often frames
  // were actually converted.
  int Conversions = 0;
  // Replaced, never changed: a frame keeps the table it was presented with.
  std::shared_ptr<const TPresentTable> Table;
  bool TableValid = false;
  TFormat TableFormat;
  unsigned TableRamp = 0, TablePalette = 0;
  // Seed of the noise that ScrambleAndFind writes into restored memory. The state is stored back
  // after each restore, so successive restores continue one sequence.
  std::uint32_t Scramble = 0x9E3779B9u;
};

// Nine modes: 8, 16 and 32 bits at each of 640x480, 800x600 and 1024x768. A 24-bit mode exists
// only in a mode list passed to DDrawSetDisplayModes.
std::vector<TDDrawMode> DefaultModes() {
  std::vector<TDDrawMode> m;
  for (int bits : {8, 16, 32})
    for (auto [w, h] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) m.push_back({w, h, bits});
  return m;
}

// The function-local static is built once, on first use, with the default mode list.
TDisplay& D() {
  static TDisplay d = [] {
    TDisplay x;
    x.Modes = DefaultModes();
    return x;
  }();
  return d;
}

// Default colours of an indexed surface that has no palette of its own: red 3 bits, green
// 3 bits, blue 2 bits.
const RGBQUAD* DefaultColors() {
  // Index bits rrrgggbb are scaled to full range. Index 150 (binary 10010110) gives red 4*255/7 =
  // 145, green 5*255/7 = 182 and blue 2*255/3 = 170; index 255 is white.
  static const std::vector<RGBQUAD> table = [] {
    std::vector<RGBQUAD> t(256);
    for (int i = 0; i < 256; ++i) {
      t[i].rgbRed = static_cast<BYTE>(((i >> 5) & 7) * 255 / 7);
      t[i].rgbGreen = static_cast<BYTE>(((i >> 2) & 7) * 255 / 7);
      t[i].rgbBlue = static_cast<BYTE>((i & 3) * 255 / 3);
    }
    return t;
  }();
  return table.data();
}

// ---------------------------------------------------------------------------------------------
// Palette

class TPaletteObj final : public TRefCounted<IDirectDrawPalette> {
 public:
  TPaletteObj(TDevice* Device, DWORD Caps, const PALETTEENTRY* Entries);
  ~TPaletteObj() override;

  HRESULT QueryInterface(const GUID& Iid, void** Object) override {
    if (!Object) return DDERR_INVALIDPARAMS;
    *Object = nullptr;
    if (!IsQuery(Iid, IID_IDirectDrawPalette)) return E_NOINTERFACE;
    AddRef();
    *Object = static_cast<IDirectDrawPalette*>(this);
    return DD_OK;
  }
  HRESULT GetCaps(DWORD* Caps) override {
    if (!Caps) return DDERR_INVALIDPARAMS;
    *Caps = FCaps;
    return DD_OK;
  }
  HRESULT GetEntries(DWORD, DWORD Base, DWORD Count, PALETTEENTRY* Entries) override {
    // Count is checked against Size() - Base only once Base < Size() is known, so the subtraction
    // cannot wrap. For an 8-bit palette, Base 250 allows at most 6 entries.
    if (!Entries || Base >= Size() || Count > Size() - Base) return DDERR_INVALIDPARAMS;
    std::copy_n(FEntries + Base, Count, Entries);
    return DD_OK;
  }
  HRESULT SetEntries(DWORD, DWORD Start, DWORD Count, const PALETTEENTRY* Entries) override {
    if (!Entries || Start >= Size() || Count > Size() - Start) return DDERR_INVALIDPARAMS;
    std::copy_n(Entries, Count, FEntries + Start);
    // Any entry change invalidates the cached present table for an indexed primary, even when this
    // palette is not attached to it.
    ++D().PaletteVersion;
    return DD_OK;
  }

  // Only a palette created with DDPCAPS_8BIT has 256 entries; one created with DDPCAPS_4BIT has
  // 16.
  DWORD Size() const { return (FCaps & DDPCAPS_8BIT) ? 256u : 16u; }
  int BitCount() const { return (FCaps & DDPCAPS_8BIT) ? 8 : 4; }
  // Always fills 256 slots, leaving black past Size(), and moves each entry's red, green, blue
  // into RGBQUAD's blue, green, red order.
  void Colors(RGBQUAD* Out) const {
    for (DWORD i = 0; i < 256; ++i) {
      const PALETTEENTRY e = i < Size() ? FEntries[i] : PALETTEENTRY{};
      Out[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
  }

 private:
  TDevice* FDevice;
  DWORD FCaps;
  PALETTEENTRY FEntries[256] = {};
};

// ---------------------------------------------------------------------------------------------
// Clipper

class TClipperObj final : public TRefCounted<IDirectDrawClipper> {
 public:
  explicit TClipperObj(TDevice* Device);
  ~TClipperObj() override;

  HRESULT QueryInterface(const GUID& Iid, void** Object) override {
    if (!Object) return DDERR_INVALIDPARAMS;
    *Object = nullptr;
    if (!IsQuery(Iid, IID_IDirectDrawClipper)) return E_NOINTERFACE;
    AddRef();
    *Object = static_cast<IDirectDrawClipper*>(this);
    return DD_OK;
  }
  // Clips each stored rectangle to Rect when one is given and drops the empty results. It then
  // follows the two-call sizing protocol: a null ClipList returns the needed size, and a Size that
  // is too small returns that size with an error.
  HRESULT GetClipList(const TRect* Rect, RGNDATA* ClipList, DWORD* Size) override {
    if (!Size) return DDERR_INVALIDPARAMS;
    if (!FHasList) return DDERR_NOCLIPLIST;
    std::vector<TRect> rects;
    for (const TRect& r : FRects) {
      TRect c = Rect ? Intersect(r, *Rect) : r;
      if (!Empty(c)) rects.push_back(c);
    }
    // The bytes needed are the header plus one TRect per rectangle kept: 3 rectangles need
    // sizeof(RGNDATAHEADER) + 3 * sizeof(TRect).
    const DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(TRect));
    if (!ClipList) {
      *Size = need;
      return DD_OK;
    }
    if (*Size < need) {
      *Size = need;
      return DDERR_INVALIDPARAMS;
    }
    // The header's bounding rectangle is left empty.
    ClipList->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(rects.size()),
                                  static_cast<DWORD>(rects.size() * sizeof(TRect)), TRect{}};
    std::memcpy(ClipList->Buffer, rects.data(), rects.size() * sizeof(TRect));
    return DD_OK;
  }
  HRESULT GetHWnd(HWND* Wnd) override {
    if (!Wnd) return DDERR_INVALIDPARAMS;
    *Wnd = FWnd;
    return DD_OK;
  }
  HRESULT IsClipListChanged(BOOL* Changed) override {
    if (!Changed) return DDERR_INVALIDPARAMS;
    *Changed = FALSE;
    return DD_OK;
  }
  HRESULT SetClipList(const RGNDATA* ClipList, DWORD Flags) override {
    if (Flags != 0) return DDERR_INVALIDPARAMS;
    if (FWnd) return DDERR_INVALIDOBJECT;  // a window decides the clip list itself
    if (!ClipList) {
      FHasList = false;
      FRects.clear();
      return DD_OK;
    }
    const RGNDATAHEADER& h = ClipList->rdh;
    // Only rectangle-list regions with the exact header size and at most 65536 rectangles are
    // stored. The rectangles are copied, so the caller's buffer may go away afterwards.
    if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES || h.nCount > 65536) return DDERR_INVALIDPARAMS;
    FRects.assign(ClipList->Buffer, ClipList->Buffer + h.nCount);
    FHasList = true;
    return DD_OK;
  }
  HRESULT SetHWnd(DWORD Flags, HWND Wnd) override {
    if (Flags != 0) return DDERR_INVALIDPARAMS;
    // A null window detaches the clipper from any window, after which its own clip list applies
    // again.
    if (Wnd && !IsWindow(Wnd)) return DDERR_INVALIDPARAMS;
    FWnd = Wnd;
    return DD_OK;
  }

  // The rectangles a blit onto a surface of Width x Height may touch.
  HRESULT ClipRects(int Width, int Height, std::vector<TRect>& Out) const {
    const TRect whole{0, 0, Width, Height};
    Out.clear();
    if (FWnd) {
      // Our screen holds nothing but the program's own window: the window clips to the
      // surface.
      Out.push_back(whole);
      return DD_OK;
    }
    if (!FHasList) return DDERR_NOCLIPLIST;
    for (const TRect& r : FRects) {
      TRect c = Intersect(r, whole);
      if (!Empty(c)) Out.push_back(c);
    }
    return DD_OK;
  }

 private:
  TDevice* FDevice;
  HWND FWnd = nullptr;
  bool FHasList = false;
  std::vector<TRect> FRects;
};

// ---------------------------------------------------------------------------------------------
// Surface

class TSurface;

// The gamma interface of a surface, stored inside it. It keeps no reference count of its own and
// forwards counting and queries to the owning surface, so it lives exactly as long as that
// surface.
class TGammaControl final : public IDirectDrawGammaControl {
 public:
  explicit TGammaControl(TSurface* Owner) : FOwner(Owner) {}
  HRESULT QueryInterface(const GUID& Iid, void** Object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetGammaRamp(DWORD Flags, DDGAMMARAMP* Ramp) override;
  HRESULT SetGammaRamp(DWORD Flags, const DDGAMMARAMP* Ramp) override;

 private:
  TSurface* FOwner;
};

struct TShownBits;

// A surface's pixel memory, shared by its duplicates and handed along a flip chain. Version
// counts the times the memory may have been written, so the opaque spans made from it are
// known to be current without looking at the pixels again.
struct TPixelBlock : std::vector<std::uint8_t> {
  using std::vector<std::uint8_t>::vector;
  // Spans are current only while SpansVersion equals Version; Touch bumps Version before any
  // write.
  std::uint64_t Version = 0;
  std::uint64_t SpansVersion = 0;
  TOpaqueSpans Spans;
  TShownBits* Shown = nullptr;  // presented frames not yet converted read this memory
};
using TPixels = std::shared_ptr<TPixelBlock>;

// The bits of a presented frame: the front's memory itself while nothing writes to it, a
// copy from the moment something would. A flip chain never copies, as its front is not
// drawn on while it shows.
struct TShownBits : std::enable_shared_from_this<TShownBits> {
  // Registers itself with the block so that Touch can find and detach it. ShownBits reuses a
  // registered object rather than making a second one.
  explicit TShownBits(TPixels B) : Block(std::move(B)) { Block->Shown = this; }
  // A block already detached by Keep has no back-pointer left to clear.
  ~TShownBits() {
    if (Block) Block->Shown = nullptr;
  }
  TShownBits(const TShownBits&) = delete;
  TShownBits& operator=(const TShownBits&) = delete;

  // Reads the live block until Keep runs, and the private copy afterwards.
  const std::uint8_t* Data() const { return Block ? Block->data() : Copy.data(); }
  // The memory is about to be written: the frames keep what they showed.
  [[gnu::noinline]] void Keep() {
    // Copies the whole block, then drops both links, so later writes to the surface no longer
    // reach the frames that hold these bits.
    Copy.resize(Block->size());
    std::memcpy(Copy.data(), Block->data(), Copy.size());
    Block->Shown = nullptr;
    Block.reset();
  }

  TPixels Block;
  std::vector<std::uint8_t> Copy;
};

// A presented frame: its bits and the present table of that moment, converted only when
// someone reads it.
class TShownFrame final : public TDeferredFrame {
 public:
  TShownFrame(std::shared_ptr<const TShownBits> Bits, std::shared_ptr<const TPresentTable> Table,
              std::ptrdiff_t Pitch, int Width, int Height)
      : TDeferredFrame(Width, Height), FBits(std::move(Bits)), FTable(std::move(Table)), FPitch(Pitch) {}
  // Converts with the table captured when the frame was presented, so later ramp or palette
  // changes do not alter a frame already shown.
  void Pixels(std::uint32_t* Out) const override {
    FTable->Convert(FBits->Data(), FPitch, Out, Width, Height);
    ++D().Conversions;
  }

 private:
  std::shared_ptr<const TShownBits> FBits;
  std::shared_ptr<const TPresentTable> FTable;
  std::ptrdiff_t FPitch;
};

// One object backs every version of the surface interface: offscreen surfaces, the primary and its
// back buffers. Its pixel block may be shared with duplicates and is swapped around a flip chain,
// so writes are tracked on the block through Touch, not on the surface.
class TSurface final : public TRefCounted<IDirectDrawSurface7> {
 public:
  TSurface(TDevice* Device, DWORD Caps, const TFormat& Format, int Width, int Height, TPixels Pixels);
  ~TSurface() override;

  HRESULT QueryInterface(const GUID& Iid, void** Object) override;

  HRESULT Blt(const TRect* DestRect, IDirectDrawSurface* Source, const TRect* SrcRect, DWORD Flags,
              const DDBLTFX* FX) override;
  HRESULT BltFast(DWORD X, DWORD Y, IDirectDrawSurface* Source, const TRect* SrcRect, DWORD Trans) override;
  HRESULT Flip(IDirectDrawSurface* Override, DWORD Flags) override;
  HRESULT GetAttachedSurface(DDSCAPS* Caps, IDirectDrawSurface** Surface) override;
  HRESULT GetCaps(DDSCAPS* Caps) override {
    if (!Caps) return DDERR_INVALIDPARAMS;
    Caps->dwCaps = FCaps;
    return DD_OK;
  }
  HRESULT GetClipper(IDirectDrawClipper** Clipper) override {
    if (!Clipper) return DDERR_INVALIDPARAMS;
    *Clipper = FClipper;
    if (!FClipper) return DDERR_NOCLIPPERATTACHED;
    FClipper->AddRef();
    return DD_OK;
  }
  HRESULT GetColorKey(DWORD Flags, DDCOLORKEY* Key) override {
    if (!Key) return DDERR_INVALIDPARAMS;
    if (Flags == DDCKEY_SRCBLT) {
      if (!FHasSrcKey) return DDERR_NOCOLORKEY;
      *Key = FSrcKey;
      return DD_OK;
    }
    if (Flags == DDCKEY_DESTBLT) {
      if (!FHasDestKey) return DDERR_NOCOLORKEY;
      *Key = FDestKey;
      return DD_OK;
    }
    return DDERR_INVALIDPARAMS;
  }
  HRESULT GetDC(HDC* Dc) override;
  HRESULT GetPalette(IDirectDrawPalette** Palette) override {
    if (!Palette) return DDERR_INVALIDPARAMS;
    *Palette = FPalette;
    if (!FPalette) return DDERR_NOPALETTEATTACHED;
    FPalette->AddRef();
    return DD_OK;
  }
  HRESULT GetPixelFormat(DDPIXELFORMAT* Format) override {
    if (!Format) return DDERR_INVALIDPARAMS;
    *Format = ToPixelFormat(FFormat);
    return DD_OK;
  }
  HRESULT GetSurfaceDesc(DDSURFACEDESC* Desc) override {
    if (!Desc || !SizeAccepted(Desc->dwSize)) return DDERR_INVALIDPARAMS;
    Describe(*Desc);
    return DD_OK;
  }
  HRESULT IsLost() override { return FLost ? DDERR_SURFACELOST : DD_OK; }
  HRESULT Lock(const TRect* Rect, DDSURFACEDESC* Desc, DWORD Flags, void* Event) override;
  HRESULT ReleaseDC(HDC Dc) override;
  HRESULT Restore() override;
  HRESULT SetClipper(IDirectDrawClipper* Clipper) override {
    auto* c = static_cast<TClipperObj*>(Clipper);
    if (c) c->AddRef();
    if (FClipper) FClipper->Release();
    FClipper = c;
    return DD_OK;
  }
  HRESULT SetColorKey(DWORD Flags, const DDCOLORKEY* Key) override {
    // The colour-space flag is stripped before the key kind is chosen, so it may go with either
    // kind; a null Key removes that key.
    const DWORD kind = Flags & ~DDCKEY_COLORSPACE;
    if (kind == DDCKEY_SRCBLT) {
      FHasSrcKey = Key != nullptr;
      if (Key) FSrcKey = *Key;
      // Without DDCKEY_COLORSPACE the key is a single value: its high end is set equal to its low
      // end.
      if (!(Flags & DDCKEY_COLORSPACE)) FSrcKey.dwColorSpaceHighValue = FSrcKey.dwColorSpaceLowValue;
      return DD_OK;
    }
    if (kind == DDCKEY_DESTBLT) {
      FHasDestKey = Key != nullptr;
      if (Key) FDestKey = *Key;
      return DD_OK;
    }
    return DDERR_INVALIDPARAMS;
  }
  HRESULT SetPalette(IDirectDrawPalette* Palette) override {
    auto* p = static_cast<TPaletteObj*>(Palette);
    // A palette may go only on an indexed surface and must have at least as many bits: a 4-bit
    // palette on an 8-bit surface is refused, and an 8-bit one on a 4-bit surface is taken. Null
    // detaches, but only from an indexed surface.
    if (p && (!FFormat.Indexed() || p->BitCount() < FFormat.BitCount)) return DDERR_INVALIDPIXELFORMAT;
    if (!p && !FFormat.Indexed()) return DDERR_NOTPALETTIZED;
    if (p) p->AddRef();
    if (FPalette) FPalette->Release();
    FPalette = p;
    // Bumped on detach too, since the colours may now come from another palette.
    ++D().PaletteVersion;
    return DD_OK;
  }
  HRESULT Unlock(void* Ptr) override;
  const TOpaqueSpans* GetOpaqueSpans(DWORD Mask, DWORD Key) override;
  DWORD BltFastRun(const TBltFastItem* Items, DWORD Count) override;

  // Ours.
  // The memory may change now: spans made before are out of date, and a frame shown from
  // it and not yet converted keeps its bits first.
  void Touch() {
    // Keep must run before the version changes, so that a frame presented from this memory and not
    // yet converted keeps exactly the pixels it showed.
    TPixelBlock& b = *FPixels;
    if (b.Shown) [[unlikely]]
      b.Shown->Keep();
    ++b.Version;
  }
  // What a frame presented now shows: this memory, for as long as nothing writes to it.
  std::shared_ptr<const TShownBits> ShownBits() const {
    // Reusing the registered TShownBits lets repeated presents of unchanged memory share one set
    // of bits, with at most one copy made when the memory is next written. shared_from_this is
    // valid because each registered object is made by make_shared below.
    if (FPixels->Shown) return FPixels->Shown->shared_from_this();
    return std::make_shared<TShownBits>(FPixels);
  }
  const TOpaqueSpans* Spans(const TNormalKey& Key) {
    const TPixelBlock& b = *FPixels;
    // Cached spans serve only when no write came after they were built and they answer this key
    // for the surface's size; otherwise they are rebuilt.
    if (b.SpansVersion == b.Version && b.Spans.Answers(Key.Key, FWidth, FHeight)) [[likely]]
      return &b.Spans;
    return MakeSpans(Key);
  }
  // Spans made anew for Key (nullptr when this layout has none).
  [[gnu::noinline]] const TOpaqueSpans* MakeSpans(const TNormalKey& Key);
  bool IsFront() const { return (FCaps & DDSCAPS_PRIMARYSURFACE) != 0; }
  // R, or the whole surface where R is nullptr.
  TRect Area(const TRect* R) const { return R ? *R : TRect{0, 0, FWidth, FHeight}; }
  void Lose() { FLost = true; }
  void ScrambleAndFind();
  void Describe(DDSURFACEDESC& Desc) const;
  // The surface's colour conversion. Masked formats never change, so theirs is made once;
  // an indexed surface's follows its palette and is made again at every call.
  const TColorConverter& Converter() const;
  TPixelView View() const {
    return TPixelView{FPixels->data(), static_cast<std::ptrdiff_t>(FPitch), FFormat.BitCount};
  }
  void Attach(TSurface* Back) {
    FAttached.push_back(Back);
    Back->FFront = this;
  }

  TDevice* FDevice;
  DWORD FCaps;
  TFormat FFormat;
  // mutable because Converter() rebuilds it for indexed surfaces from const methods.
  mutable TColorConverter FConverter;
  int FWidth, FHeight;
  std::size_t FPitch;
  TPixels FPixels;
  bool FLost = false;
  bool FLocked = false;
  bool FLockedReadOnly = false;
  void* FLockPtr = nullptr;
  HDC FDc = nullptr;
  HBITMAP FDcBitmap = nullptr;
  HGDIOBJ FDcOld = nullptr;
  bool FHasSrcKey = false, FHasDestKey = false;
  DDCOLORKEY FSrcKey, FDestKey;
  TClipperObj* FClipper = nullptr;
  TPaletteObj* FPalette = nullptr;
  std::vector<TSurface*> FAttached;  // the back buffers of a flip chain (held)
  TSurface* FFront = nullptr;        // the front of our chain (not held)
  TGammaControl FGamma{this};

 private:
  // Lost is tested before locked or DC-held, so a lost surface that is also locked reports
  // DDERR_SURFACELOST.
  HRESULT Busy() const {
    if (FLost) return DDERR_SURFACELOST;
    if (FLocked || FDc) return DDERR_SURFACEBUSY;
    return DD_OK;
  }
  HRESULT DoBlit(const TRect& DestRect, TSurface* Src, const TRect& SrcRect, const TBlitOp& Op, bool Clip);
  // The source a run of sprite blits drew from last, and its spans (nullptr: it has none
  // that serve a keyed copy onto this surface).
  struct TSpanSource {
    const TSurface* Src = nullptr;
    const TOpaqueSpans* Spans = nullptr;
  };
  // The common sprite blit, without DoBlit's general set-up: Item's keyed copy from the
  // source's opaque spans onto this surface, which has no clipper, is not busy and is not
  // the front. False, with nothing drawn, for any other blit.
  [[gnu::always_inline]] inline bool BlitFromSpans(const TBltFastItem& Item, TSpanSource& Last);
  // This surface can take blits from spans: it has no clipper, is not busy and is not the front.
  bool TakesRuns() const { return !FClipper && Busy() == DD_OK && !IsFront(); }
  // BltFast past the blit from spans: every check, then DoBlit.
  [[gnu::noinline]] HRESULT BltFastAnyway(DWORD X, DWORD Y, IDirectDrawSurface* Source, const TRect* SrcRect,
                                          DWORD Trans);
  // BltFast's placement: Source inside Src and the blit at X, Y inside this surface; Dest
  // is where it lands.
  bool PlaceBltFast(DWORD X, DWORD Y, const TSurface* Src, const TRect& Source, TRect& Dest) const {
    // X and Y above 0x7FFFFFFF are refused so that they fit in a LONG, and the 64-bit sums below
    // cannot overflow. With X = 600, a 50-pixel-wide source and a 640-pixel surface, 650 > 640, so
    // the blit is refused rather than clipped.
    if (!Inside(Source, Src->FWidth, Src->FHeight) || X > 0x7FFFFFFF || Y > 0x7FFFFFFF) return false;
    const std::int64_t x = X, y = Y;
    if (x + Source.Width() > FWidth || y + Source.Height() > FHeight) return false;
    Dest = Bounds(static_cast<LONG>(x), static_cast<LONG>(y), Source.Width(), Source.Height());
    return true;
  }
  friend class TDevice;
};

// ---------------------------------------------------------------------------------------------
// Device

class TDevice final : public TRefCounted<IDirectDraw7> {
 public:
  TDevice() = default;
  // Gives up exclusive mode if this device still holds it, which may restore the desktop mode and
  // leave full screen.
  ~TDevice() override {
    LeaveExclusive();
  }

  HRESULT QueryInterface(const GUID& Iid, void** Object) override {
    if (!Object) return DDERR_INVALIDPARAMS;
    *Object = nullptr;
    if (IsQuery(Iid, IID_IDirectDraw)) {
      *Object = static_cast<IDirectDraw*>(this);
    } else if (IsQuery(Iid, IID_IDirectDraw4)) {
      *Object = static_cast<IDirectDraw4*>(this);
    } else if (IsQuery(Iid, IID_IDirectDraw7)) {
      *Object = static_cast<IDirectDraw7*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return DD_OK;
  }

  // Clippers and palettes made by a device hold a reference to it until they are destroyed.
  HRESULT CreateClipper(DWORD Flags, IDirectDrawClipper** Clipper, void* UnkOuter) override {
    if (!Clipper || Flags != 0 || UnkOuter) return DDERR_INVALIDPARAMS;
    *Clipper = new TClipperObj(this);
    return DD_OK;
  }
  HRESULT CreatePalette(DWORD Flags, const PALETTEENTRY* Entries, IDirectDrawPalette** Palette,
                        void* UnkOuter) override {
    if (!Palette || !Entries || UnkOuter) return DDERR_INVALIDPARAMS;
    *Palette = nullptr;
    // Exactly one of DDPCAPS_8BIT and DDPCAPS_4BIT must be set; neither or both fail.
    if (!(Flags & (DDPCAPS_8BIT | DDPCAPS_4BIT)) || ((Flags & DDPCAPS_8BIT) && (Flags & DDPCAPS_4BIT)))
      return DDERR_INVALIDPARAMS;
    *Palette = new TPaletteObj(this, Flags, Entries);
    return DD_OK;
  }
  HRESULT CreateSurface(DDSURFACEDESC* Desc, IDirectDrawSurface** Surface, void* UnkOuter) override;
  HRESULT DuplicateSurface(IDirectDrawSurface* Original, IDirectDrawSurface** Duplicate) override {
    auto* o = static_cast<TSurface*>(Original);
    if (!o || !Duplicate) return DDERR_INVALIDPARAMS;
    // Only standalone surfaces can be duplicated. The duplicate shares the same pixel block, so
    // drawing on either shows in both. It copies the source colour key but not the palette, the
    // clipper or the destination key.
    if (o->FCaps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_BACKBUFFER)) return DDERR_INVALIDCAPS;
    auto* d = new TSurface(this, o->FCaps, o->FFormat, o->FWidth, o->FHeight, o->FPixels);
    d->FHasSrcKey = o->FHasSrcKey;
    d->FSrcKey = o->FSrcKey;
    *Duplicate = d;
    return DD_OK;
  }
  HRESULT EnumDisplayModes(DWORD, DDSURFACEDESC* Filter, void* Context, LPDDENUMMODESCALLBACK Callback) override {
    if (!Callback) return DDERR_INVALIDPARAMS;
    const std::vector<TDDrawMode> modes = D().Modes;  // a callback may change the list
    for (const TDDrawMode& m : modes) {
      if (Filter) {
        // Only the filter's width, height and bit count are compared, each one only when its flag
        // is set.
        if ((Filter->dwFlags & DDSD_WIDTH) && Filter->dwWidth != static_cast<DWORD>(m.Width)) continue;
        if ((Filter->dwFlags & DDSD_HEIGHT) && Filter->dwHeight != static_cast<DWORD>(m.Height)) continue;
        if ((Filter->dwFlags & DDSD_PIXELFORMAT) &&
            Filter->ddpfPixelFormat.dwRGBBitCount != static_cast<DWORD>(m.BitCount))
          continue;
      }
      DDSURFACEDESC d = DescribeMode(m);
      if (Callback(&d, Context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
  }
  HRESULT FlipToGDISurface() override { return DD_OK; }
  HRESULT GetCaps(DDCAPS* DriverCaps, DDCAPS* HelCaps) override {
    if (!DriverCaps && !HelCaps) return DDERR_INVALIDPARAMS;
    // All sizes are checked before any structure is written, so a bad size in one leaves both
    // untouched.
    for (DDCAPS* c : {DriverCaps, HelCaps}) {
      if (!c) continue;
      if (c->dwSize != DDCAPS_SIZE) return DDERR_INVALIDPARAMS;
    }
    for (DDCAPS* c : {DriverCaps, HelCaps}) {
      if (!c) continue;
      *c = DDCAPS{};
      c->dwSize = DDCAPS_SIZE;
      c->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY | DDCAPS_PALETTE | DDCAPS_BLTCOLORFILL;
      c->dwCaps2 = D().GammaAvailable ? DDCAPS2_PRIMARYGAMMA : 0;
      c->dwCKeyCaps = DDCKEYCAPS_SRCBLT;
      c->dwFXCaps = DDFXCAPS_BLTMIRRORLEFTRIGHT | DDFXCAPS_BLTMIRRORUPDOWN;
      c->dwPalCaps = DDPCAPS_8BIT | DDPCAPS_PRIMARYSURFACE;
    }
    return DD_OK;
  }
  HRESULT GetDisplayMode(DDSURFACEDESC* Desc) override {
    if (!Desc || !SizeAccepted(Desc->dwSize)) return DDERR_INVALIDPARAMS;
    // The caller's dwSize survives, since DescribeMode writes its own size.
    const DWORD size = Desc->dwSize;
    *Desc = DescribeMode(D().Current);
    Desc->dwSize = size;
    return DD_OK;
  }
  HRESULT GetVerticalBlankStatus(BOOL* IsInVB) override {
    if (!IsInVB) return DDERR_INVALIDPARAMS;
    *IsInVB = TRUE;
    return DD_OK;
  }
  HRESULT RestoreDisplayMode() override {
    if (D().Exclusive && D().Exclusive != this) return DDERR_NOEXCLUSIVEMODE;
    ChangeMode(D().Desktop);
    return DD_OK;
  }
  HRESULT SetCooperativeLevel(HWND Wnd, DWORD Flags) override {
    // Fullscreen and exclusive must come together, and exactly one of normal or fullscreen is
    // asked for. FULLSCREEN|EXCLUSIVE and NORMAL pass; EXCLUSIVE alone, or
    // NORMAL|FULLSCREEN|EXCLUSIVE, fails.
    const bool full = Flags & DDSCL_FULLSCREEN, excl = Flags & DDSCL_EXCLUSIVE, normal = Flags & DDSCL_NORMAL;
    if (full != excl || (normal && full) || (!normal && !full)) return DDERR_INVALIDPARAMS;
    if (Wnd && !IsWindow(Wnd)) return DDERR_INVALIDPARAMS;
    if (full) {
      if (!Wnd) return DDERR_INVALIDPARAMS;
      if (D().Exclusive && D().Exclusive != this) return DDERR_EXCLUSIVEMODEALREADYSET;
      D().Exclusive = this;
    } else if (D().Exclusive == this) {
      // Moving to normal level releases exclusive mode when this device held it.
      LeaveExclusive();
    }
    FWnd = Wnd;
    FCoopFlags = Flags;
    FCoopSet = true;
    // Full screen is entered only after the window is recorded, since following activation and
    // going full screen both read FWnd.
    if (full) {
      FollowActivation();
      ShowFullScreen();
    }
    return DD_OK;
  }
  HRESULT SetDisplayMode(DWORD Width, DWORD Height, DWORD BitCount) override {
    if (D().Exclusive && D().Exclusive != this) return DDERR_NOEXCLUSIVEMODE;
    const TDDrawMode m{static_cast<int>(Width), static_cast<int>(Height), static_cast<int>(BitCount)};
    if (std::find(D().Modes.begin(), D().Modes.end(), m) == D().Modes.end()) return DDERR_INVALIDMODE;
    // Only a real change marks the mode for undoing, so LeaveExclusive restores the desktop only
    // when this device changed it.
    if (!(m == D().Current)) FModeChanged = true;
    ChangeMode(m);
    return DD_OK;
  }
  HRESULT WaitForVerticalBlank(DWORD Flags, void*) override {
    // Frames are paced where they are presented (a flip waits for the refresh); here
    // there is nothing to wait for.
    if (Flags != DDWAITVB_BLOCKBEGIN && Flags != DDWAITVB_BLOCKEND) return DDERR_UNSUPPORTED;
    return DD_OK;
  }
  HRESULT RestoreAllSurfaces() override {
    // Back buffers are skipped here, as their front's Restore restores them.
    for (TSurface* s : D().Surfaces)
      if (s->FDevice == this && !s->FFront) s->Restore();
    return DD_OK;
  }

  // Ours.
  static DDSURFACEDESC DescribeMode(const TDDrawMode& M) {
    DDSURFACEDESC d;
    d.dwSize = DDSURFACEDESC_SIZE;
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    d.dwWidth = static_cast<DWORD>(M.Width);
    d.dwHeight = static_cast<DWORD>(M.Height);
    // The pitch is the padded row size of the mode: 800 pixels at 16 bits give 1600 bytes. The
    // refresh rate is always reported as 60.
    d.lPitch = static_cast<LONG>(RowBytes(M.Width, M.BitCount));
    d.dwRefreshRate = 60;
    d.ddpfPixelFormat = ToPixelFormat(FormatOfMode(M.BitCount));
    return d;
  }
  bool Exclusive() const { return D().Exclusive == this; }
  void ChangeMode(const TDDrawMode& M) {
    // Setting the current mode again loses nothing; only a real switch marks every surface of
    // every device lost.
    if (M == D().Current) return;
    D().Current = M;
    // Every surface on the screen is lost with a mode switch.
    for (TSurface* s : D().Surfaces) s->Lose();
  }
  TBackendWindow BackendWindow() const {
    const HWND w = GetAncestor(FWnd, GA_ROOT);
    return w ? BackendWindowOf(w) : 0;
  }
  void ShowFullScreen() {
    // Needs exclusive mode and a backend window for FWnd's root. Present and CreateSurface call it
    // again, and it acts only until it has succeeded once.
    if (FFullScreenShown || !Exclusive()) return;
    if (TBackendWindow bw = BackendWindow()) {
      Backend().SetFullScreen(bw, true);
      FFullScreenShown = true;
    }
  }
  // A full screen is the active window's: when the program's windows lose the focus the
  // device gives the screen back. Its window is minimised, and every surface of the device
  // is lost and cannot be restored until the window is active again.
  void FollowActivation() {
    const HWND top = GetAncestor(FWnd, GA_ROOT);
    if (top == FFollowed) return;
    StopFollowing();
    if (!top) return;
    FFollowed = top;
    // Activation loss is handled once per absence: FAway stays set until the application is
    // activated again, and a window that is already hidden is left alone.
    ObserveWindow(top, this, [this](HWND Wnd, UINT Msg, WPARAM Active, LPARAM) {
      if (Msg != WM_ACTIVATEAPP || !Exclusive()) return;
      if (Active) {
        FAway = false;
        return;
      }
      if (FAway || !IsWindowVisible(Wnd)) return;
      FAway = true;
      for (TSurface* s : D().Surfaces)
        if (s->FDevice == this) s->Lose();
      ShowWindow(Wnd, SW_MINIMIZE);
    });
  }
  void StopFollowing() {
    if (FFollowed) StopObservingWindow(FFollowed, this);
    FFollowed = nullptr;
    FAway = false;
  }
  // Stops following activation and frees the screen, then undoes a mode change this device made,
  // and leaves full screen if its window still exists. A device that is not exclusive does
  // nothing.
  void LeaveExclusive() {
    if (D().Exclusive != this) return;
    StopFollowing();
    D().Exclusive = nullptr;
    if (FModeChanged) ChangeMode(D().Desktop);
    FModeChanged = false;
    if (FFullScreenShown && FWnd && IsWindow(FWnd))
      if (TBackendWindow bw = BackendWindow()) Backend().SetFullScreen(bw, false);
    FFullScreenShown = false;
  }
  void Present(bool Vsync);

  HWND FWnd = nullptr;
  DWORD FCoopFlags = 0;
  bool FCoopSet = false;
  bool FFullScreenShown = false;
  bool FModeChanged = false;
  HWND FFollowed = nullptr;  // the top-level window whose activation the device follows
  bool FAway = false;        // that window is not active: the screen is not ours
  TSurface* FPrimary = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Palette, clipper and gamma bodies

TPaletteObj::TPaletteObj(TDevice* Device, DWORD Caps, const PALETTEENTRY* Entries) : FDevice(Device), FCaps(Caps) {
  // Copies only the palette's own size, 16 or 256 entries, from the caller's array.
  std::copy_n(Entries, Size(), FEntries);
  if (FDevice) FDevice->AddRef();
}
TPaletteObj::~TPaletteObj() {
  if (FDevice) FDevice->Release();
}

TClipperObj::TClipperObj(TDevice* Device) : FDevice(Device) {
  if (FDevice) FDevice->AddRef();
}
TClipperObj::~TClipperObj() {
  if (FDevice) FDevice->Release();
}

HRESULT TGammaControl::QueryInterface(const GUID& Iid, void** Object) { return FOwner->QueryInterface(Iid, Object); }
ULONG TGammaControl::AddRef() { return FOwner->AddRef(); }
ULONG TGammaControl::Release() { return FOwner->Release(); }

HRESULT TGammaControl::GetGammaRamp(DWORD Flags, DDGAMMARAMP* Ramp) {
  if (!Ramp || Flags != 0) return DDERR_INVALIDPARAMS;
  *Ramp = D().Ramp;
  return DD_OK;
}

// The ramp applies to the whole display: every surface reads D().Ramp, and bumping RampVersion
// makes the next present rebuild its table.
HRESULT TGammaControl::SetGammaRamp(DWORD, const DDGAMMARAMP* Ramp) {
  if (!Ramp) return DDERR_INVALIDPARAMS;
  D().Ramp = *Ramp;
  ++D().RampVersion;
  // The ramp shows at once, as a display's would.
  if (FOwner->FDevice->FPrimary && !FOwner->FDevice->FPrimary->FLost) FOwner->FDevice->Present(false);
  return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Surface bodies

TSurface::TSurface(TDevice* Device, DWORD Caps, const TFormat& Format, int Width, int Height, TPixels Pixels)
    : FDevice(Device), FCaps(Caps), FFormat(Format), FWidth(Width), FHeight(Height),
      FPitch(RowBytes(Width, Format.BitCount)), FPixels(std::move(Pixels)) {
  // Masked surfaces build their converter once here; indexed ones leave it to Converter(), which
  // follows the current palette.
  if (!FFormat.Indexed()) FConverter = TColorConverter(FFormat.BitCount, FFormat.R, FFormat.G, FFormat.B);
  FDevice->AddRef();
  // Registers with the display so that mode switches and activation loss can reach this surface;
  // the destructor removes it.
  D().Surfaces.push_back(this);
}

TSurface::~TSurface() {
  if (FDc) {
    SelectObject(FDc, FDcOld);
    DeleteObject(FDcBitmap);
    DeleteDC(FDc);
  }
  // The front holds its back buffers: each is unlinked and released, so a back buffer still
  // referenced by the application outlives its front without a dangling link.
  for (TSurface* b : FAttached) {
    b->FFront = nullptr;
    b->Release();
  }
  if (FClipper) FClipper->Release();
  if (FPalette) FPalette->Release();
  // Clearing FPrimary lets the device create a new primary and stops Present from using this
  // surface.
  if (FDevice->FPrimary == this) FDevice->FPrimary = nullptr;
  std::erase(D().Surfaces, this);
  FDevice->Release();
}

HRESULT TSurface::QueryInterface(const GUID& Iid, void** Object) {
  if (!Object) return DDERR_INVALIDPARAMS;
  *Object = nullptr;
  if (IsQuery(Iid, IID_IDirectDrawSurface)) {
    *Object = static_cast<IDirectDrawSurface*>(this);
  } else if (IsQuery(Iid, IID_IDirectDrawSurface4)) {
    *Object = static_cast<IDirectDrawSurface4*>(this);
  } else if (IsQuery(Iid, IID_IDirectDrawSurface7)) {
    *Object = static_cast<IDirectDrawSurface7*>(this);
  }
  if (*Object) {
    AddRef();
    return DD_OK;
  }
  // The gamma control is reached only through a surface, and only while gamma is enabled for the
  // display; the reference it hands out is the surface's.
  if (IsQuery(Iid, IID_IDirectDrawGammaControl) && D().GammaAvailable) {
    AddRef();
    *Object = static_cast<IDirectDrawGammaControl*>(&FGamma);
    return DD_OK;
  }
  return E_NOINTERFACE;
}

const TColorConverter& TSurface::Converter() const {
  if (!FFormat.Indexed()) return FConverter;
  RGBQUAD colors[256];
  // An indexed surface without its own palette takes its front's, then the device primary's when
  // the primary is indexed, and otherwise falls back to the fixed 3-3-2 colours.
  const TPaletteObj* p = FPalette;
  if (!p && FFront) p = FFront->FPalette;
  if (!p && FDevice->FPrimary && FDevice->FPrimary->FFormat.Indexed()) p = FDevice->FPrimary->FPalette;
  if (p) {
    p->Colors(colors);
  } else {
    std::copy_n(DefaultColors(), 256, colors);
  }
  // Rebuilt at each call, so a palette change is seen at once; 1 << BitCount colours are used, 256
  // for 8 bits and 16 for 4.
  FConverter = TColorConverter(FFormat.BitCount, 0, 0, 0, colors, 1 << FFormat.BitCount);
  return FConverter;
}

void TSurface::Describe(DDSURFACEDESC& Desc) const {
  // Clears the caller's structure but keeps its dwSize, which the callers have already checked
  // with SizeAccepted.
  const DWORD size = Desc.dwSize;
  Desc = DDSURFACEDESC{};
  Desc.dwSize = size;
  Desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  Desc.dwWidth = static_cast<DWORD>(FWidth);
  Desc.dwHeight = static_cast<DWORD>(FHeight);
  Desc.lPitch = static_cast<LONG>(FPitch);
  Desc.ddpfPixelFormat = ToPixelFormat(FFormat);
  Desc.ddsCaps.dwCaps = FCaps;
  if (FHasSrcKey) {
    Desc.dwFlags |= DDSD_CKSRCBLT;
    Desc.ddckCKSrcBlt = FSrcKey;
  }
  if (!FAttached.empty()) {
    Desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    Desc.dwBackBufferCount = static_cast<DWORD>(FAttached.size());
  }
}

// Touch runs before the noise is written, so frames still showing the old bits keep them and
// cached spans are no longer taken as current.
void TSurface::ScrambleAndFind() {
  // Restored memory holds whatever was there: a deterministic noise, so that a picture
  // that was not drawn again shows at once.
  Touch();
  std::uint32_t x = D().Scramble;
  for (auto& b : *FPixels) {
    // A 32-bit xorshift step with shifts 13, 17 and 5; each byte takes bits 11 to 18 of the state.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 11);
  }
  D().Scramble = x;
}

HRESULT TSurface::Restore() {
  // Nothing can be restored while the device's window is inactive.
  if (FDevice->FAway) return DDERR_WRONGMODE;
  // A front must match the current mode in size and format, so a primary made at 640x480x8 cannot
  // be restored after a switch to 800x600x16. Offscreen surfaces are restored in any mode.
  if (IsFront() && (FWidth != D().Current.Width || FHeight != D().Current.Height ||
                    !(FFormat == FormatOfMode(D().Current.BitCount))))
    return DDERR_WRONGMODE;
  // Only memory that was lost is refilled with noise; restoring an intact surface keeps its
  // pixels.
  if (FLost) {
    FLost = false;
    ScrambleAndFind();
  }
  // Back buffers are restored together with their front.
  for (TSurface* b : FAttached) b->Restore();
  return DD_OK;
}

HRESULT TSurface::Lock(const TRect* Rect, DDSURFACEDESC* Desc, DWORD Flags, void*) {
  if (!Desc || !SizeAccepted(Desc->dwSize)) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Busy(); hr != DD_OK) return hr;
  TRect r{0, 0, FWidth, FHeight};
  if (Rect) {
    if (!Inside(*Rect, FWidth, FHeight)) return DDERR_INVALIDRECT;
    r = *Rect;
  }
  Describe(*Desc);
  // Points at the rectangle's first pixel. On a 16-bit surface with pitch 1600, Left 10 and Top 2
  // give 2 * 1600 + 10 * 2 = 3220 bytes in. Below 8 bits per pixel the byte offset is rounded
  // down.
  std::uint8_t* p = FPixels->data() + static_cast<std::size_t>(r.Top) * FPitch +
                    static_cast<std::size_t>(r.Left) * static_cast<std::size_t>(FFormat.BitCount) / 8;
  Desc->dwFlags |= DDSD_LPSURFACE;
  Desc->lpSurface = p;
  FLocked = true;
  // A lock for reading only leaves the spans as they are; any other may write.
  FLockedReadOnly = (Flags & DDLOCK_READONLY) != 0;
  // A writable lock calls Touch now, before the caller can write, so shown frames keep their bits
  // first.
  if (!FLockedReadOnly) Touch();
  FLockPtr = p;
  return DD_OK;
}

HRESULT TSurface::Unlock(void* Ptr) {
  if (!FLocked) return DDERR_NOTLOCKED;
  if (Ptr && Ptr != FLockPtr) return DDERR_INVALIDPARAMS;
  // Touched again at unlock, so nothing built from the memory while the lock was held counts as
  // current.
  if (!FLockedReadOnly) Touch();
  FLocked = false;
  FLockedReadOnly = false;
  FLockPtr = nullptr;
  // Writes to the front show at once: unlock, ReleaseDC and every blit onto it present without
  // vsync.
  if (IsFront()) FDevice->Present(false);
  return DD_OK;
}

HRESULT TSurface::GetDC(HDC* Dc) {
  if (!Dc) return DDERR_INVALIDPARAMS;
  *Dc = nullptr;
  if (FDc) return DDERR_DCALREADYCREATED;
  if (HRESULT hr = Busy(); hr != DD_OK) return hr;
  TPixelMemory m;
  m.TopRow = FPixels->data();
  m.Pitch = static_cast<std::ptrdiff_t>(FPitch);
  m.Width = FWidth;
  m.Height = FHeight;
  m.BitCount = FFormat.BitCount;
  RGBQUAD colors[256];
  if (FFormat.Indexed()) {
    const TColorConverter& c = Converter();
    std::copy_n(c.Colors(), 256, colors);
    m.Colors = colors;
    m.ColorCount = 1 << FFormat.BitCount;
  } else {
    m.RedMask = FFormat.R;
    m.GreenMask = FFormat.G;
    m.BlueMask = FFormat.B;
  }
  HBITMAP bmp = CreateBitmapOverMemory(m);
  if (!bmp) return DDERR_GENERIC;
  // Touch comes only once the bitmap exists, so a failed GetDC leaves the version and shown frames
  // alone.
  Touch();
  HDC dc = CreateCompatibleDC(nullptr);
  FDcOld = SelectObject(dc, bmp);
  FDc = dc;
  FDcBitmap = bmp;
  *Dc = dc;
  return DD_OK;
}

HRESULT TSurface::ReleaseDC(HDC Dc) {
  if (!FDc) return DDERR_NODC;
  if (Dc != FDc) return DDERR_INVALIDPARAMS;
  SelectObject(FDc, FDcOld);
  DeleteObject(FDcBitmap);
  DeleteDC(FDc);
  Touch();
  FDc = nullptr;
  FDcBitmap = nullptr;
  FDcOld = nullptr;
  if (IsFront()) FDevice->Present(false);
  return DD_OK;
}

HRESULT TSurface::GetAttachedSurface(DDSCAPS* Caps, IDirectDrawSurface** Surface) {
  if (!Caps || !Surface) return DDERR_INVALIDPARAMS;
  *Surface = nullptr;
  for (TSurface* b : FAttached) {
    // Returns the first back buffer whose caps include every requested bit, with a reference
    // added; DDSCAPS_BACKBUFFER finds the first one in the chain.
    if ((b->FCaps & Caps->dwCaps) == Caps->dwCaps) {
      b->AddRef();
      *Surface = b;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

HRESULT TSurface::Flip(IDirectDrawSurface* Override, DWORD Flags) {
  // Only a primary with back buffers flips, and every surface of the chain must be free.
  if (!IsFront() || FAttached.empty()) return DDERR_NOTFLIPPABLE;
  if (Override) return DDERR_UNSUPPORTED;
  if (HRESULT hr = Busy(); hr != DD_OK) return hr;
  for (TSurface* b : FAttached)
    if (HRESULT hr = b->Busy(); hr != DD_OK) return hr;
  // The front shows the first back buffer; each back buffer takes the next one's memory,
  // the last takes the old front's.
  TPixels old = FPixels;
  // With back buffers B1 and B2, the front takes B1's block, B1 takes B2's and B2 takes the old
  // front's. Blocks are swapped, never pixels.
  FPixels = FAttached.front()->FPixels;
  for (std::size_t i = 0; i + 1 < FAttached.size(); ++i) FAttached[i]->FPixels = FAttached[i + 1]->FPixels;
  FAttached.back()->FPixels = old;
  // Vsync is asked for unless DDFLIP_NOVSYNC is given.
  FDevice->Present((Flags & DDFLIP_NOVSYNC) == 0);
  return DD_OK;
}

HRESULT TSurface::Blt(const TRect* DestRect, IDirectDrawSurface* Source, const TRect* SrcRect, DWORD Flags,
                      const DDBLTFX* FX) {
  constexpr DWORD known = DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_DDFX | DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE |
                          DDBLT_WAIT;
  // Unknown flags are refused. Colour fill, effects and key override need an FX of the exact
  // structure size.
  if (Flags & ~known) return DDERR_UNSUPPORTED;
  if (FX && FX->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
  if ((Flags & (DDBLT_COLORFILL | DDBLT_DDFX | DDBLT_KEYSRCOVERRIDE)) && !FX) return DDERR_INVALIDPARAMS;
  auto* src = static_cast<TSurface*>(Source);
  const bool fill = Flags & DDBLT_COLORFILL;
  if (!fill && !src) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Busy(); hr != DD_OK) return hr;
  if (src && src != this)
    if (HRESULT hr = src->Busy(); hr != DD_OK) return hr;

  TBlitOp op;
  op.Fill = fill;
  if (fill) op.FillValue = FX->dwFillColor;
  // Only the two mirror effects are supported; any other effect bit refuses the whole blit.
  if (Flags & DDBLT_DDFX) {
    if (FX->dwDDFX & ~(DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN)) return DDERR_UNSUPPORTED;
    op.MirrorX = FX->dwDDFX & DDBLTFX_MIRRORLEFTRIGHT;
    op.MirrorY = FX->dwDDFX & DDBLTFX_MIRRORUPDOWN;
  }
  // An override key wins over the source's own key; DDBLT_KEYSRC on a source without a key draws
  // unkeyed.
  if (!fill && (Flags & DDBLT_KEYSRCOVERRIDE)) {
    op.Keyed = true;
    op.Key = FX->ddckSrcColorkey;
  } else if (!fill && (Flags & DDBLT_KEYSRC) && src->FHasSrcKey) {
    op.Keyed = true;
    op.Key = src->FSrcKey;
  }
  const TRect dest = Area(DestRect);
  TRect source;
  if (!fill) {
    source = src->Area(SrcRect);
    if (!Inside(source, src->FWidth, src->FHeight)) return DDERR_INVALIDRECT;
  }
  // A destination whose right or bottom does not lie past its left or top is refused. DoBlit
  // decides whether it lies inside the surface, and with a clipper it clips instead.
  if (dest.Left >= dest.Right || dest.Top >= dest.Bottom) return DDERR_INVALIDRECT;
  return DoBlit(dest, fill ? nullptr : src, source, op, true);
}

// Tries the span path first when this surface can take it. If BlitFromSpans declines, nothing has
// been drawn, and the general path repeats every check and reports any error.
HRESULT TSurface::BltFast(DWORD X, DWORD Y, IDirectDrawSurface* Source, const TRect* SrcRect, DWORD Trans) {
  // The common blit goes straight to the spans, with nothing of the general path set up.
  if (auto* src = static_cast<TSurface*>(Source); src && TakesRuns()) {
    TSpanSource last;
    if (BlitFromSpans(TBltFastItem{X, Y, Source, src->Area(SrcRect), Trans}, last))
      return DD_OK;
  }
  return BltFastAnyway(X, Y, Source, SrcRect, Trans);
}

// BltFast never clips, so a surface with a clipper refuses it. The source is placed at X, Y
// without stretching.
HRESULT TSurface::BltFastAnyway(DWORD X, DWORD Y, IDirectDrawSurface* Source, const TRect* SrcRect, DWORD Trans) {
  if (FClipper) return DDERR_BLTFASTCANTCLIP;
  if (Trans & ~(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DESTCOLORKEY | DDBLTFAST_WAIT)) return DDERR_INVALIDPARAMS;
  if (Trans & DDBLTFAST_DESTCOLORKEY) return DDERR_UNSUPPORTED;
  auto* src = static_cast<TSurface*>(Source);
  if (!src) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Busy(); hr != DD_OK) return hr;
  if (src != this)
    if (HRESULT hr = src->Busy(); hr != DD_OK) return hr;
  const TRect source = src->Area(SrcRect);
  TRect dest;
  if (!PlaceBltFast(X, Y, src, source, dest)) return DDERR_INVALIDRECT;
  TBlitOp op;
  if ((Trans & DDBLTFAST_SRCCOLORKEY) && src->FHasSrcKey) {
    op.Keyed = true;
    op.Key = src->FSrcKey;
  }
  return DoBlit(dest, src, source, op, false);
}

DWORD TSurface::BltFastRun(const TBltFastItem* Items, DWORD Count) {
  // Draws the items in order while each fits the span path, and returns how many were drawn. The
  // first item that does not fit stops the run, leaving it and the rest to the caller. Last
  // carries the checked source from item to item.
  if (!TakesRuns()) return 0;
  TSpanSource last;
  DWORD made = 0;
  while (made < Count && BlitFromSpans(Items[made], last)) ++made;
  return made;
}

inline bool TSurface::BlitFromSpans(const TBltFastItem& Item, TSpanSource& Last) {
  // Only source-keyed BltFast items, optionally with DDBLTFAST_WAIT, take this path.
  if ((Item.Trans & ~(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT)) || !(Item.Trans & DDBLTFAST_SRCCOLORKEY)) return false;
  auto* src = static_cast<TSurface*>(Item.Source);
  if (!src) return false;
  // The source checks and the span lookup run once per change of source. When they fail, Last
  // keeps the source with null spans, so later items from it fail at once without repeating the
  // checks.
  if (src != Last.Src) {
    // What DoBlit and BlitPixels would decide for this source: its own memory, free, keyed
    // by one value, in this surface's masked layout, with spans for that key.
    Last = {src, nullptr};
    // Declines sources that share this memory, busy or unkeyed sources, indexed formats on either
    // side, formats under 8 bits and sources whose converter differs from this surface's.
    if (src->FPixels == FPixels || src->Busy() != DD_OK || !src->FHasSrcKey || FFormat.Indexed() ||
        src->FFormat.Indexed() || FFormat.BitCount < 8 || !src->FConverter.SameAs(FConverter))
      return false;
    TBlitOp op;
    op.Keyed = true;
    op.Key = src->FSrcKey;
    const TNormalKey key = BlitSpanKey(TBlitSource{src->View(), src->FConverter, Item.SrcRect, false}, op);
    if (!key.Matchable) return false;
    Last.Spans = src->Spans(key);
  }
  const TRect& r = Item.SrcRect;
  TRect dest;
  // Before anything is written, the placement must fit and the spans must cover the source
  // rectangle's right and bottom edges.
  if (!Last.Spans || !PlaceBltFast(Item.X, Item.Y, src, r, dest) || !Last.Spans->Covers(r.Right, r.Bottom))
    return false;
  // Touch comes only after every check, so a declined item leaves this surface's version alone.
  // BitCount / 8 is the pixel size: 2 bytes for 16 bits, 4 for 32.
  Touch();
  CopySpanRect(*Last.Spans, View(), dest.Left, dest.Top, src->View(), r.Left, r.Top, r.Width(), r.Height(),
               static_cast<std::size_t>(FFormat.BitCount / 8));
  return true;
}

HRESULT TSurface::DoBlit(const TRect& DestRect, TSurface* Src, const TRect& SrcRect, const TBlitOp& Op, bool Clip) {
  // Without a clip list the one rectangle needs no list of its own.
  std::vector<TRect> clipList;
  const TRect* clips = &DestRect;
  std::size_t clipCount = 1;
  // Only Blt clips. Each clipper rectangle is intersected with DestRect, and pixels outside every
  // rectangle stay as they were; without a clipper, DestRect must lie wholly inside the surface.
  if (Clip && FClipper) {
    if (HRESULT hr = FClipper->ClipRects(FWidth, FHeight, clipList); hr != DD_OK) return hr;
    clips = clipList.data();
    clipCount = clipList.size();
  } else {
    if (!Inside(DestRect, FWidth, FHeight)) return DDERR_INVALIDRECT;
  }
  TBlitTarget dst{View(), Converter()};
  if (Op.Fill) {
    Touch();
    for (std::size_t i = 0; i < clipCount; ++i) {
      const TRect r = Intersect(clips[i], DestRect);
      if (!Empty(r)) FillPixels(dst.View, r, Op.FillValue);
    }
  } else {
    // A blit within one memory block reads from a copy of its source rows.
    std::vector<std::uint8_t> copy;
    TPixelView sv = Src->View();
    // A source and destination that share one block, the same surface or a duplicate, may overlap,
    // so the source rows are copied first: SrcRect.Height() rows starting at SrcRect.Top.
    const bool sameMemory = Src->FPixels == FPixels;
    if (sameMemory) {
      const std::size_t first = static_cast<std::size_t>(SrcRect.Top) * Src->FPitch;
      const std::size_t bytes = static_cast<std::size_t>(SrcRect.Height()) * Src->FPitch;
      copy.assign(FPixels->data() + first, FPixels->data() + first + bytes);
      // Row y of the copy view is row y of the source.
      sv = TPixelView{copy.data(), sv.Pitch, sv.BitCount, SrcRect.Top};
    }
    TBlitSource source{sv, Src->Converter(), SrcRect, Src->FFormat.Indexed()};
    // A keyed source in memory of its own is drawn from its opaque spans.
    if (!sameMemory) {
      const TNormalKey key = BlitSpanKey(source, Op);
      // Spans are used only for a separate block; the row copy made above has none.
      if (key.Matchable) source.Spans = Src->Spans(key);
    }
    Touch();
    for (std::size_t i = 0; i < clipCount; ++i) {
      const TRect r = Intersect(clips[i], DestRect);
      if (!Empty(r)) BlitPixels(dst, r, DestRect, source, Op);
    }
  }
  // Blits onto the primary show at once; a back buffer shows only at Flip.
  if (IsFront()) FDevice->Present(false);
  return DD_OK;
}

const TOpaqueSpans* TSurface::MakeSpans(const TNormalKey& Key) {
  TPixelBlock& b = *FPixels;
  // Returns nullptr and leaves the cached spans untouched when the layout is not supported, so
  // Spans tries again at each call.
  if (!TOpaqueSpans::Supports(FFormat.BitCount, FWidth)) return nullptr;
  b.Spans.Build(b.data(), static_cast<std::ptrdiff_t>(FPitch), FWidth, FHeight, FFormat.BitCount, Key);
  b.SpansVersion = b.Version;
  return &b.Spans;
}

const TOpaqueSpans* TSurface::GetOpaqueSpans(DWORD Mask, DWORD Key) {
  // No spans while the memory is lost or may be changing: a DC is out, or a lock that may write is
  // held. Read-only locks still allow them.
  if (FLost || FDc || (FLocked && !FLockedReadOnly)) return nullptr;
  return Spans(NormaliseSpanKey(FFormat.BitCount, Mask, Key));
}

// ---------------------------------------------------------------------------------------------
// Device bodies

HRESULT TDevice::CreateSurface(DDSURFACEDESC* Desc, IDirectDrawSurface** Surface, void* UnkOuter) {
  if (!Desc || !Surface || UnkOuter || !SizeAccepted(Desc->dwSize)) return DDERR_INVALIDPARAMS;
  *Surface = nullptr;
  // Without DDSD_CAPS a plain offscreen surface is made.
  const DWORD caps = (Desc->dwFlags & DDSD_CAPS) ? Desc->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
  if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;
  if (caps & DDSCAPS_ZBUFFER) return DDERR_UNSUPPORTED;
  try {
    if (caps & DDSCAPS_PRIMARYSURFACE) {
      // The primary checks run in this order: forced failure, no cooperative level set, a primary
      // already made by this device.
      if (D().FailPrimary) return DDERR_OUTOFVIDEOMEMORY;
      if (!FCoopSet) return DDERR_NOCOOPERATIVELEVELSET;
      if (FPrimary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
      const bool flip = caps & DDSCAPS_FLIP;
      DWORD backs = 0;
      // A flip chain needs COMPLEX, a back buffer count from 1 to 3, and exclusive mode.
      if (flip) {
        if (!(caps & DDSCAPS_COMPLEX) || !(Desc->dwFlags & DDSD_BACKBUFFERCOUNT) || Desc->dwBackBufferCount < 1 ||
            Desc->dwBackBufferCount > 3)
          return DDERR_INVALIDCAPS;
        if (!Exclusive()) return DDERR_NOEXCLUSIVEMODE;
        backs = Desc->dwBackBufferCount;
      }
      // The primary always takes the current mode's size and format, whatever the description asks
      // for.
      const TDDrawMode m = D().Current;
      const TFormat f = FormatOfMode(m.BitCount);
      const std::size_t bytes = RowBytes(m.Width, f.BitCount) * static_cast<std::size_t>(m.Height);
      const DWORD mem = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
      // The front is marked as video memory even when system memory was asked for, and as front
      // buffer when it heads a chain. Each back buffer gets its own block of the same size.
      auto* front = new TSurface(this, (caps & ~DDSCAPS_SYSTEMMEMORY) | mem | (flip ? DDSCAPS_FRONTBUFFER : 0), f,
                                 m.Width, m.Height, std::make_shared<TPixelBlock>(bytes));
      for (DWORD i = 0; i < backs; ++i) {
        const DWORD bcaps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | mem | (caps & DDSCAPS_3DDEVICE);
        front->Attach(new TSurface(this, bcaps, f, m.Width, m.Height, std::make_shared<TPixelBlock>(bytes)));
      }
      FPrimary = front;
      *Surface = front;
      ShowFullScreen();
      return DD_OK;
    }
    if (!(Desc->dwFlags & DDSD_WIDTH) || !(Desc->dwFlags & DDSD_HEIGHT) || Desc->dwWidth == 0 || Desc->dwHeight == 0)
      return DDERR_INVALIDPARAMS;
    // Widths and heights over 16384 are refused before any size is computed, and the block may not
    // exceed 256 MiB: 8192 x 8192 at 32 bits needs exactly 256 MiB and passes, while 16384 x 16384
    // at 32 bits needs 1 GiB and fails.
    if (Desc->dwWidth > 16384 || Desc->dwHeight > 16384) return DDERR_OUTOFMEMORY;
    // Without a pixel format, the surface takes the current display mode's format.
    TFormat f = FormatOfMode(D().Current.BitCount);
    if ((Desc->dwFlags & DDSD_PIXELFORMAT) && !FromPixelFormat(Desc->ddpfPixelFormat, f))
      return DDERR_INVALIDPIXELFORMAT;
    const int w = static_cast<int>(Desc->dwWidth), h = static_cast<int>(Desc->dwHeight);
    const std::size_t bytes = RowBytes(w, f.BitCount) * static_cast<std::size_t>(h);
    if (bytes > (std::size_t{256} << 20)) return DDERR_OUTOFMEMORY;
    const DWORD mem = (caps & DDSCAPS_VIDEOMEMORY) ? (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM) : DDSCAPS_SYSTEMMEMORY;
    auto* s = new TSurface(this, (caps & ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY)) | mem, f, w, h,
                           std::make_shared<TPixelBlock>(bytes));
    // The key is set with DDCKEY_COLORSPACE, so its high value is kept as the caller gave it.
    if (Desc->dwFlags & DDSD_CKSRCBLT) s->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &Desc->ddckCKSrcBlt);
    *Surface = s;
    return DD_OK;
  } catch (const std::bad_alloc&) {
    // An allocation failure anywhere in the try block, for a pixel block or a surface object,
    // reports out of memory.
    return DDERR_OUTOFMEMORY;
  }
}

void TDevice::Present(bool Vsync) {
  TSurface* p = FPrimary;
  if (!p || p->FLost) return;
  TDisplay& d = D();
  // The table is rebuilt only when the primary's format, the ramp or, for indexed formats, the
  // palette has changed since it was built; masked formats ignore palette changes.
  if (!d.TableValid || !(d.TableFormat == p->FFormat) || d.TableRamp != d.RampVersion ||
      (p->FFormat.Indexed() && d.TablePalette != d.PaletteVersion)) {
    // A fresh table replaces the old one, so frames still waiting for conversion keep the table
    // they were presented with.
    auto table = std::make_shared<TPresentTable>();
    table->Build(p->Converter(), d.Ramp);
    d.Table = std::move(table);
    d.TableValid = true;
    d.TableFormat = p->FFormat;
    d.TableRamp = d.RampVersion;
    d.TablePalette = d.PaletteVersion;
  }
  TDDrawFrame& f = d.Frame;
  f.Width = p->FWidth;
  f.Height = p->FHeight;
  // Count grows with every present, whether the frame is ever converted or not.
  ++f.Count;
  f.Vsync = Vsync;
  // Converted when read: a frame is mostly shown, seldom read back.
  d.Shown = std::make_shared<TShownFrame>(p->ShownBits(), d.Table, static_cast<std::ptrdiff_t>(p->FPitch),
                                          p->FWidth, p->FHeight);
  // A present also takes the screen full when that has not happened yet.
  ShowFullScreen();
  const TBackendWindow bw = BackendWindow();
  if (!bw) return;
  // A backend that takes deferred frames gets the unconverted frame. Otherwise DDrawLastFrame
  // converts it now, and the pixels go out with a pitch of Width * 4 bytes.
  if (Backend().PresentDeferred) {
    Backend().PresentDeferred(bw, d.Shown, Vsync);
    return;
  }
  const TDDrawFrame& shown = DDrawLastFrame();
  Backend().Present(bw, shown.Pixels.data(), shown.Width, shown.Height, shown.Width * 4, Vsync);
}

HRESULT CheckDriver(const GUID* Driver) {
  // Pseudo-identifiers are small values, never addresses.
  if (!Driver || reinterpret_cast<std::uintptr_t>(Driver) < 0x10000) return DD_OK;
  return *Driver == GUID_SoftwareDisplay ? DD_OK : DDERR_INVALIDDIRECTDRAWGUID;
}

template <class Char>
std::basic_string<Char> Widen(const char* S) {
  std::basic_string<Char> out;
  // Each char is widened by a plain cast, so only ASCII text keeps its meaning.
  for (; *S; ++S) out.push_back(static_cast<Char>(*S));
  return out;
}

constexpr const char* kDriverDescription = "Software Display";
constexpr const char* kDriverName = "display";

template <class Char, class Fn>
HRESULT Enumerate(Fn Call) {
  // The default driver first (no GUID), then the same display under its own GUID.
  auto desc = Widen<Char>(kDriverDescription), name = Widen<Char>(kDriverName);
  GUID g = GUID_SoftwareDisplay;
  // The second call is made only when the callback asks to continue after the first.
  if (!Call(nullptr, desc.data(), name.data())) return DD_OK;
  Call(&g, desc.data(), name.data());
  return DD_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

HRESULT DirectDrawCreate(const GUID* Driver, IDirectDraw** DirectDraw, void* UnkOuter) {
  // DirectDrawCreate and DirectDrawCreateEx each make a fresh TDevice, and all devices share the
  // one display.
  if (!DirectDraw || UnkOuter) return DDERR_INVALIDPARAMS;
  *DirectDraw = nullptr;
  if (HRESULT hr = CheckDriver(Driver); hr != DD_OK) return hr;
  *DirectDraw = static_cast<IDirectDraw*>(new TDevice());
  return DD_OK;
}

HRESULT DirectDrawCreateEx(const GUID* Driver, void** DirectDraw, const GUID& Iid, void* UnkOuter) {
  // Only IDirectDraw7 is accepted as the interface for DirectDrawCreateEx.
  if (!DirectDraw || UnkOuter || !(Iid == IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
  *DirectDraw = nullptr;
  if (HRESULT hr = CheckDriver(Driver); hr != DD_OK) return hr;
  *DirectDraw = static_cast<IDirectDraw7*>(new TDevice());
  return DD_OK;
}

// A clipper made here belongs to no device and holds no device reference.
HRESULT DirectDrawCreateClipper(DWORD Flags, IDirectDrawClipper** Clipper, void* UnkOuter) {
  if (!Clipper || Flags != 0 || UnkOuter) return DDERR_INVALIDPARAMS;
  *Clipper = new TClipperObj(nullptr);
  return DD_OK;
}

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA Callback, void* Context) {
  if (!Callback) return DDERR_INVALIDPARAMS;
  return Enumerate<char>([&](GUID* g, char* d, char* n) { return Callback(g, d, n, Context) != FALSE; });
}

HRESULT DirectDrawEnumerateW(LPDDENUMCALLBACKW Callback, void* Context) {
  if (!Callback) return DDERR_INVALIDPARAMS;
  return Enumerate<char16_t>([&](GUID* g, char16_t* d, char16_t* n) { return Callback(g, d, n, Context) != FALSE; });
}

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA Callback, void* Context, DWORD) {
  if (!Callback) return DDERR_INVALIDPARAMS;
  return Enumerate<char>([&](GUID* g, char* d, char* n) { return Callback(g, d, n, Context, nullptr) != FALSE; });
}

HRESULT DirectDrawEnumerateExW(LPDDENUMCALLBACKEXW Callback, void* Context, DWORD) {
  if (!Callback) return DDERR_INVALIDPARAMS;
  return Enumerate<char16_t>(
      [&](GUID* g, char16_t* d, char16_t* n) { return Callback(g, d, n, Context, nullptr) != FALSE; });
}

void RegisterDDrawLibrary() {
  // The entry points by export name, for code that loads ddraw.dll through the library layer.
  RegisterBuiltinLibrary("ddraw.dll",
                         {
                             {"DirectDrawEnumerateA", reinterpret_cast<void*>(&DirectDrawEnumerateA)},
                             {"DirectDrawEnumerateW", reinterpret_cast<void*>(&DirectDrawEnumerateW)},
                             {"DirectDrawEnumerateExA", reinterpret_cast<void*>(&DirectDrawEnumerateExA)},
                             {"DirectDrawEnumerateExW", reinterpret_cast<void*>(&DirectDrawEnumerateExW)},
                             {"DirectDrawCreate", reinterpret_cast<void*>(&DirectDrawCreate)},
                             {"DirectDrawCreateEx", reinterpret_cast<void*>(&DirectDrawCreateEx)},
                             {"DirectDrawCreateClipper", reinterpret_cast<void*>(&DirectDrawCreateClipper)},
                         });
}

// Sets the mode list and the desktop, and makes the desktop current by direct assignment, so
// unlike ChangeMode it loses no surface.
void DDrawSetDisplayModes(const std::vector<TDDrawMode>& Modes, TDDrawMode Desktop) {
  D().Modes = Modes;
  D().Desktop = Desktop;
  D().Current = Desktop;
}

TDDrawMode DDrawCurrentMode() { return D().Current; }

// Marks every surface of every device lost, as a mode switch would.
void DDrawLoseSurfaces() {
  for (TSurface* s : D().Surfaces) s->Lose();
}

void DDrawSetFailPrimary(bool Fail) { D().FailPrimary = Fail; }

void DDrawSetGammaAvailable(bool Available) { D().GammaAvailable = Available; }

// Returns the display to its defaults. RampVersion is bumped rather than reset, and TableValid is
// cleared, so the next present builds a new table; surfaces, exclusive mode and the palette
// version stay as they are.
void DDrawResetDisplay() {
  TDisplay& d = D();
  d.Modes = DefaultModes();
  d.Desktop = d.Current = TDDrawMode{800, 600, 16};
  d.GammaAvailable = true;
  d.FailPrimary = false;
  d.Ramp = IdentityGammaRamp();
  ++d.RampVersion;
  d.Frame = TDDrawFrame{};
  d.Shown.reset();
  d.Conversions = 0;
  d.TableValid = false;
}

const TDDrawFrame& DDrawLastFrame() {
  TDisplay& d = D();
  // The pending frame is converted once and then dropped, so later calls return the same pixels
  // until the next present.
  if (d.Shown) {
    d.Frame.Pixels.resize(static_cast<std::size_t>(d.Shown->Width) * static_cast<std::size_t>(d.Shown->Height));
    d.Shown->Pixels(d.Frame.Pixels.data());
    d.Shown.reset();
  }
  return d.Frame;
}

int DDrawConversions() { return D().Conversions; }

}  // namespace platform
