// The compiled form of one node tree: what a span routine does for each pixel, with every
// decision about formats, operations and channels already taken. The code generator turns
// it into machine code; the interpreter runs it as it stands. Both read and write the same
// machine fields, so they can be compared byte for byte.
#pragma once

#include <cstdint>

#include "framework/render/DXRender.h"

namespace framework {

enum class TSpanOpCode : std::uint8_t {
  ReadSource,       // P = pixel of texture slot Slot at its U, V
  KeyTest,          // skip the rest of the pixel when P is the slot's colour key
  PixelToChannels,  // channel value at Target = P of Surface (Defaults for what it lacks)
  LoadDest,         // P = destination pixel
  Blend,            // Target = Op(Left, Right) over Channels, in the packed form when Mmx
  StoreChannels,    // destination pixel = channel value at Left
  StoreRaw,         // destination pixel = P
};

struct TSpanOp {
  TSpanOpCode Code = TSpanOpCode::ReadSource;
  std::uint8_t Op = 0;
  TRenderChannels Channels = 0;
  bool Mmx = false;
  std::int32_t Slot = 0;
  // Byte offsets of channel values inside the machine.
  std::int32_t Target = 0, Left = 0, Right = 0, Defaults = 0;
  const RenderSurface* Surface = nullptr;
};

struct TSpanPlan {
  static constexpr int MaxOps = 4 * TDXRMachine::NodeCapacity;
  TRenderForm Form = TRenderForm::Plain;
  bool UsesMmx = false;
  bool Fill = false;          // the lone-colour fill routine
  std::int32_t FillColour = 0;  // offset of the colour it fills with
  int OpCount = 0;
  TSpanOp Ops[MaxOps];
  int ColourStepCount = 0;
  std::int32_t ColourSteps[TDXRMachine::SlotCapacity] = {};  // colour slot indices
  int TextureStepCount = 0;
  struct TTextureStep {
    std::int32_t Slot = 0, DU = 0, DV = 0;
  } TextureSteps[TDXRMachine::SlotCapacity];
  const RenderSurface* Dest = nullptr;
  // The plan is the blend (operation 10) along a row of a 16-bit source onto a destination
  // of its own format: the generator may then run eight pixels at a time in SSE2, whose
  // results are those of the byte-wise forms. Temporaries are not kept up to date there.
  // A scaled row (Columns) reads its eight source pixels through the column table.
  bool Vector = false;
  std::int32_t VectorAlpha = 0;  // offset of the constant alpha word of the source
  bool Wide = false;             // ... and sixteen at a time in AVX2 first
  // The span takes the source columns of texture slot RowSlot, stepped by RowDU along a row
  // (DV = 0), from the machine's column table: RunSpan makes it first.
  bool Columns = false;
  std::int32_t RowSlot = 0, RowDU = 0;
  // The plan reads one texture along its row with the source apart from the destination.
  // Ops [0, SourceOps) read, test and convert the source pixel; the rest only need that
  // pixel's result. With Runs (a scaled row) the source ops run once for each run of
  // destination pixels that take the same source pixel.
  bool Runs = false;
  int SourceOps = 0;
  // The plan stores the source pixel as it stands, 8, 16 or 32 bits to 8, 16 or 32 bits:
  // the generated code copies 16 bytes at a time, straight for a step of one source pixel
  // or half of one, and through the column table's groups for other steps.
  bool RowCopy = false;
  // The column table has groups of 16 bytes (a scaled copy, or the eight-pixel blend of a
  // scaled row, which reads its eight source pixels through them).
  bool Shuffle = false;
};

// Sets Plan.Vector (and Wide, or for a scaled row Columns and Shuffle) when the plan has the
// shape above.
void DetectVectorSpan(const TDXRMachine& M, TSpanPlan& Plan);
// Sets Plan.Columns, Runs, RowCopy and Shuffle when the plan has the shapes above; after
// DetectVectorSpan, whose plans it leaves as they are.
void DetectRowSpan(const TDXRMachine& M, TSpanPlan& Plan);

// Byte offsets of the machine fields that the routine reads and writes.
struct TMachineLayout {
  static std::int32_t Of(const TDXRMachine& M, const void* Field) {
    return static_cast<std::int32_t>(static_cast<const std::uint8_t*>(Field) -
                                     reinterpret_cast<const std::uint8_t*>(&M));
  }
};

// Runs Count pixels of the plan from the machine's X, Y, exactly as the generated routine
// would.
void InterpretSpan(TDXRMachine& M, const TSpanPlan& Plan, std::int32_t Count);

// Emits the plan into Buffer (writable at this point). Returns the code size, or 0 when it
// does not fit or cannot be generated on this processor.
std::size_t EmitSpanCode(const TDXRMachine& M, const TSpanPlan& Plan, std::uint8_t* Buffer,
                         std::size_t Size);

}  // namespace framework
