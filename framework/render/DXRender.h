// Unit DXRender: a small software pixel pipeline. One draw call describes its work as a
// tiny node tree (a blend of a texture and the destination pixel), compiles it into a span
// routine of machine code made for the exact formats, operation and steps of the call, and
// runs that routine once per destination row. A portable interpreter of the same compiled
// plan draws wherever machine code cannot be used, and is the oracle the tests compare with.
//
// The renderer works on RenderSurface descriptions of locked pixel memory; the surfaces of
// the display unit lock themselves, describe their memory with FillRenderSurface and call
// StretchBlendDraw or RotateBlendDraw. Nothing keeps a reference after the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/WinTypes.h"
#include "platform/ddraw/OpaqueSpans.h"

namespace framework {

using platform::TRect;

// Channel sets: R bit 0, G bit 1, B bit 2, A bit 3.
using TRenderChannels = std::uint8_t;
constexpr TRenderChannels chRed = 1, chGreen = 2, chBlue = 4, chAlpha = 8;
constexpr TRenderChannels chColour = 7, chAll = 15;

// Four 8.8 words in the order R, G, B, A; the high byte of each is the 8-bit channel.
struct alignas(8) TChannelValue {
  std::uint16_t W[4] = {0, 0, 0, 0};
  std::uint8_t Hi(int c) const { return static_cast<std::uint8_t>(W[c] >> 8); }
  void SetHi(int c, std::uint32_t v) {
    W[c] = static_cast<std::uint16_t>((W[c] & 0xFF) | ((v & 0xFF) << 8));
  }
  friend bool operator==(const TChannelValue&, const TChannelValue&) = default;
};

struct TRenderChannel {
  std::uint32_t Mask = 0;
  std::uint32_t Bits = 0;
  std::uint32_t Shift = 0;
  std::uint32_t LeftShift = 0;
  friend bool operator==(const TRenderChannel&, const TRenderChannel&) = default;
};

struct TRenderPaletteEntry {
  std::uint8_t Red = 0, Green = 0, Blue = 0, Flags = 0;
};

constexpr std::uint8_t rskIndexed = 0;
constexpr std::uint8_t rskRGB = 1;

// One locked surface. An RGB surface uses R, G, B and A; an indexed one uses Index,
// IndexAlpha and Palette.
struct RenderSurface {
  std::uint8_t Kind = rskRGB;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint32_t BitCount = 0;
  std::uint8_t* Bits = nullptr;
  std::int32_t Pitch = 0;
  std::uint32_t PitchLog2 = 0;
  TRenderChannel R, G, B, A;
  TRenderChannel Index, IndexAlpha;
  TRenderPaletteEntry Palette[256];
  // Our addition: the opaque spans of the locked pixels, when the owner keeps them. A keyed
  // draw whose key test they answer (RenderSpanKey) and that does not scale its rows walks
  // them and leaves out the transparent pixels; any other draw ignores them.
  const platform::TOpaqueSpans* Spans = nullptr;
};

std::uint32_t HighestBit(std::uint32_t Value);
std::uint32_t LowestBit(std::uint32_t Value);
std::uint32_t BitCount(std::uint32_t Value);
TRenderChannel MakeChannel(std::uint32_t Mask, bool Exact);
TRenderChannels ChannelSetOf(const RenderSurface& S);
bool SameRenderFormat(const RenderSurface& A, const RenderSurface& B);

// Pixel-format flags of a surface description that mark an indexed format.
constexpr std::uint32_t DDPF_PALETTEINDEXED4 = 0x08;
constexpr std::uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr std::uint32_t DDPF_PALETTEINDEXED1 = 0x800;
constexpr std::uint32_t DDPF_PALETTEINDEXED2 = 0x1000;
constexpr std::uint32_t DDPF_PALETTEINDEXEDANY = 0x1828;

// The part of the lock that describes the locked memory: the surface lock calls it with the
// fields of its surface description. The palette is filled from Palette when given (an
// indexed source would otherwise read every index as black); nullptr leaves it zero.
void FillRenderSurface(RenderSurface& RS, std::uint32_t PixelFormatFlags, std::uint32_t RGBBitCount,
                       std::uint32_t RBitMask, std::uint32_t GBitMask, std::uint32_t BBitMask,
                       std::int32_t Width, std::int32_t Height, std::int32_t Pitch, void* Bits,
                       const TRenderPaletteEntry* Palette = nullptr);

// Shorthands for memory the caller owns.
RenderSurface MakeRGBRenderSurface(void* Bits, std::int32_t Width, std::int32_t Height,
                                   std::uint32_t BitCount, std::int32_t Pitch, std::uint32_t RMask,
                                   std::uint32_t GMask, std::uint32_t BMask, std::uint32_t AMask = 0);
RenderSurface MakeIndexedRenderSurface(void* Bits, std::int32_t Width, std::int32_t Height,
                                       std::uint32_t BitCount, std::int32_t Pitch,
                                       const TRenderPaletteEntry* Palette);

// The key test as the routine makes it.
struct TKeyTest {
  std::uint32_t Mask;  // 0xFFFFFFFF when the pixel is compared whole
  std::uint32_t Key;
};
[[gnu::always_inline]] inline TKeyTest KeyTestOf(const RenderSurface& S, std::uint32_t ColorKey) {
  std::uint32_t Mask = ~(S.Kind == rskRGB ? S.A.Mask : S.IndexAlpha.Mask);
  if (S.BitCount == 32) Mask &= 0xFFFFFF;
  return TKeyTest{Mask, ColorKey};
}

// The key test of a keyed draw from S with ColorKey, as opaque spans answer it.
[[gnu::always_inline]] inline platform::TNormalKey RenderSpanKey(const RenderSurface& S, std::uint32_t ColorKey) {
  const TKeyTest K = KeyTestOf(S, ColorKey);
  return platform::NormaliseSpanKey(static_cast<int>(S.BitCount), K.Mask, K.Key);
}

// Lookup tables and the processor check, set up once.
extern const std::array<std::uint8_t, 512> SaturateTable;  // i < 256 ? i : 255
extern const std::array<std::uint8_t, 511> ClampTable;     // at 255 + d: d < 0 ? 0 : d
const std::array<double, 256>& RenderCosTable();
double RenderCos(std::int32_t Angle);
double RenderSin(std::int32_t Angle);
bool MmxAvailable();
bool Avx2Available();
bool Ssse3Available();

// a * b / c over 64 bits, truncating toward zero; 0 when c is 0.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c);

// Node kinds.
constexpr std::uint8_t nkZero = 0, nkColour = 1, nkImmediate = 2, nkTexture = 3, nkDest = 4,
                       nkBlend = 5;

struct TDXRNode {
  std::uint8_t Kind = nkZero;
  TRenderChannels Channels = 0;
  std::int32_t Slot = 0;        // colour and texture slot nodes
  TChannelValue Colour;         // immediate colour nodes
  std::uint8_t Op = 0;          // blend nodes; bit 7 is ignored
  TDXRNode* Left = nullptr;
  TDXRNode* Right = nullptr;
};

struct TColourSlot {
  std::uint8_t Used = 0;
  TChannelValue Colour;
  TChannelValue Step;
  std::uint8_t Stepping = 0;
  TRenderChannels Channels = 0;
};

struct TTextureSlot {
  std::uint8_t Used = 0;
  const RenderSurface* Surface = nullptr;
  std::int32_t U = 0, V = 0;    // 16.16 source position of the current pixel
  std::int32_t DU = 0, DV = 0;  // 16.16 steps per pixel
  std::uint8_t ConstantSteps = 0;
  std::uint8_t Transparent = 0;
  std::uint32_t ColorKey = 0;
  TRenderChannels Channels = 0;
  TChannelValue Defaults;
};

// The arithmetic a span routine is compiled in: the packed 64-bit forms where an operation
// has one, or the byte-wise forms everywhere.
enum class TRenderForm : std::uint8_t { Plain, Mmx };
// Who runs the compiled plan: generated machine code, or the interpreter.
enum class TRenderEngine : std::uint8_t { Generated, Interpreter };

struct TSpanPlan;

class TDXRMachine {
 public:
  static constexpr int NodeCapacity = 128;
  static constexpr int TemporaryCapacity = 256;
  static constexpr int SlotCapacity = 8;
  // One page: the routines of 64-bit code with full addresses are larger than 2048 bytes
  // would allow for deeper trees, and the page is the unit of protection anyway.
  static constexpr std::size_t CodeBufferSize = 4096;

  TDXRMachine();
  ~TDXRMachine();
  TDXRMachine(const TDXRMachine&) = delete;
  TDXRMachine& operator=(const TDXRMachine&) = delete;

  std::uint8_t* CodeBuffer = nullptr;
  void* Entry = nullptr;
  std::int32_t NodeCount = 0;
  TDXRNode Nodes[NodeCapacity];
  std::uint8_t UsesMmx = 0;
  TChannelValue Temporaries[TemporaryCapacity];
  const RenderSurface* Dest = nullptr;
  TColourSlot ColourSlots[SlotCapacity];
  std::int32_t UsedColours[SlotCapacity] = {};
  std::int32_t UsedColourCount = 0;
  TTextureSlot TextureSlots[SlotCapacity];
  std::int32_t UsedTextures[SlotCapacity] = {};
  std::int32_t UsedTextureCount = 0;
  std::int32_t X = 0, Y = 0;
  TChannelValue ZeroValue;  // the constant operand of zero nodes and cut-off children

  // Chosen for every compile: Form defaults to Mmx where the processor has it.
  TRenderForm Form;
  TRenderEngine Engine = TRenderEngine::Generated;
  // The eight-pixel blend takes sixteen pixels at a time first: on by default where the
  // processor has AVX2, and without effect where it has not.
  bool Wide;
  // A row that reads its source along one line (DV = 0) takes the source columns from a
  // table made once for each span start, step and length, reads each source pixel once for
  // the run of destination pixels it covers, and copies whole rows of pixels 16 bytes at a
  // time. Off, every pixel steps its own U, as the tests' yardstick.
  bool Runs = true;

  // The column table of the span being drawn, made by RunSpan for a plan that uses it: the
  // runs of destination pixels that take one source column, and for a plain copy the
  // 16-byte groups of destination bytes with the source bytes they take (the last group may
  // overlap the one before it). Read by the routine through these fields.
  struct TColumnRun {
    std::int32_t X = 0;       // source column
    std::int32_t Length = 0;  // destination pixels
  };
  struct alignas(16) TColumnGroup {
    std::uint8_t Shuffle[16] = {};  // destination byte i = source byte Shuffle[i]
    std::int32_t Source = 0;        // byte offset of the 16 source bytes in the source row
    std::int32_t Dest = 0;          // byte offset of the group in the span
    std::int32_t Unused[2] = {};
  };
  const TColumnRun* ColumnRuns = nullptr;
  const TColumnGroup* ColumnGroups = nullptr;
  std::int32_t ColumnGroupCount = 0;

  void ResetMachine();
  // nullptr once the pool is used up; the tree that asked for it will not compile.
  TDXRNode* NewNode(std::uint8_t Kind);
  TDXRNode* NewTextureNode(std::int32_t Slot);
  TDXRNode* NewColourNode(std::int32_t Slot);
  TDXRNode* NewImmediateNode(const TChannelValue& Colour);
  TDXRNode* NewBlendNode(std::uint8_t Op, TDXRNode* Left, TDXRNode* Right);
  // False when the tree, its slots or its surfaces cannot be drawn; nothing runs then.
  bool CompileNodeTree(TDXRNode* Root);
  void RunSpan(std::int32_t Count);
  // The machine for a draw of Src onto Dest (SetupBlendMachine). A draw with the same values
  // as the one set up last takes over that setup and the state it started from: building
  // and checking the plan costs more than a small sprite takes to draw.
  bool SetupBlend(const RenderSurface& Dest, const RenderSurface& Src, std::uint8_t Op,
                  std::int32_t Alpha, std::int32_t DU, std::int32_t DV, bool Transparent,
                  std::uint32_t ColorKey);

  // How the last compile turned out, for diagnostics and tests.
  bool Compiled() const { return FPlan != nullptr && FPlanValid; }
  bool RunsGeneratedCode() const { return Entry != nullptr; }
  // How many compiles emitted fresh code, and how many reused the routine already there.
  std::uint64_t CodeEmitted = 0, CodeReused = 0;
  std::size_t CodeSize() const { return FCodeSize; }
  // The generated routine runs eight pixels at a time (blends of 16-bit pixels along a row).
  bool UsesVectorSpan() const;
  // The plan reads its scaled rows by runs of source columns (Runs), and copies them 16 bytes
  // at a time in generated code.
  bool UsesColumnRuns() const;
  bool UsesRowCopy() const;
  // Every pixel of the routine starts with the colour key test of texture slot 0, which
  // skips the rest of the pixel: a pixel known to pass it may be drawn by itself, and one
  // known to fail it left out, with the same result.
  bool KeyTestedFirst() const;

  // The page protection call; tests replace it to act out a system that refuses
  // executable memory.
  using TProtectFunction = int (*)(void* Address, std::size_t Length, int Protection);
  static TProtectFunction ProtectFunction;

 private:
  bool FOverflow = false;
  bool FPlanValid = false;
  // What the column table was made for.
  struct TColumnKey {
    std::int32_t U = 0, DU = 0, Count = 0, Width = 0;
    std::uint32_t BitCount = 0;
    bool Groups = false;
    friend bool operator==(const TColumnKey&, const TColumnKey&) = default;
  };
  TColumnKey FColumnKey;
  bool FColumnsValid = false;
  std::vector<TColumnRun> FColumnRuns;
  std::vector<TColumnGroup> FColumnGroups;
  std::vector<std::uint32_t> FColumnX;
  void PrepareColumns(std::int32_t Count);
  std::size_t FCodeSize = 0;
  bool FBufferExecutable = false;
  std::unique_ptr<TSpanPlan> FPlan;
  // What the routine in the buffer was built from; a plan with the same signature reuses it.
  std::vector<std::uint8_t> FSignature, FCodeSignature;
  bool FCodeValid = false;
  int FTemporaryCount = 0;

  // What SetupBlend compiled last, and the machine as that compile left it. Any other
  // compile or reset forgets it.
  struct TSurfaceShape {
    const RenderSurface* At = nullptr;  // the plan and the routine address the description
    std::uint8_t Kind = 0;
    std::int32_t Width = 0, Height = 0;
    std::uint32_t BitCount = 0;
    const std::uint8_t* Bits = nullptr;
    std::int32_t Pitch = 0;
    std::uint32_t PitchLog2 = 0;
    TRenderChannel R, G, B, A, Index, IndexAlpha;
    explicit TSurfaceShape(const RenderSurface* S = nullptr);
    friend bool operator==(const TSurfaceShape&, const TSurfaceShape&) = default;
  };
  struct TBlendValues {
    TSurfaceShape Dest, Src;
    std::uint8_t Op = 0;
    std::int32_t Alpha = 0, DU = 0, DV = 0;
    bool Transparent = false;
    std::uint32_t ColorKey = 0;
    TRenderForm Form = TRenderForm::Plain;
    TRenderEngine Engine = TRenderEngine::Generated;
    bool Wide = false;
    bool Runs = true;
    friend bool operator==(const TBlendValues&, const TBlendValues&) = default;
  };
  static constexpr int KeptTemporaries = 8;
  struct TBlendSetup {
    bool Valid = false;
    TBlendValues Values;
    TTextureSlot Slot;
    TChannelValue Temporaries[KeptTemporaries];
    int TemporaryCount = 0;
    void* Entry = nullptr;
    std::uint8_t UsesMmx = 0;
  } FBlendSetup;

  bool Fold(TDXRNode*& Ref, int Depth);
  void Mark(TDXRNode* Node);
  bool OwnsNode(const TDXRNode* Node) const;
  bool BuildPlan(TDXRNode* Root);
  int NewTemporary();
  int GenerateNode(TDXRNode* Node);
  int OperandOf(TDXRNode* Child);
  bool GenerateCode();
};

// The global machine, created on first use.
TDXRMachine* RenderMachine();

bool SetupBlendMachine(const RenderSurface& Dest, const RenderSurface& Src, std::uint8_t Op,
                       std::int32_t Alpha, std::int32_t DU, std::int32_t DV, bool Transparent,
                       std::uint32_t ColorKey);

void StretchBlendDraw(const RenderSurface& Dest, const RenderSurface& Src, const TRect& DestRect,
                      const TRect& SrcRect, std::uint8_t Op, std::int32_t Alpha, bool Transparent,
                      std::uint32_t ColorKey);

void RotateBlendDraw(const RenderSurface& Dest, const RenderSurface& Src, std::int32_t X,
                     std::int32_t Y, std::int32_t Width, std::int32_t Height, const TRect& SrcRect,
                     double CenterX, double CenterY, std::int32_t Angle, std::uint8_t Op,
                     std::int32_t Alpha, bool Transparent, std::uint32_t ColorKey);

}  // namespace framework
