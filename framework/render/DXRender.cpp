// Render surfaces, the machine (node pool, slots, folding, compile), the global machine,
// the tables and the two draw entry points.
#include "framework/render/DXRender.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/render/DXRender_plan.h"
#include "platform/core/DelphiMath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace framework {

// ---------------------------------------------------------------- bits and formats

std::uint32_t HighestBit(std::uint32_t Value) {
  for (std::uint32_t i = 31; i >= 1; --i)
    if (Value & (1u << i)) return i;
  return 0;
}

std::uint32_t LowestBit(std::uint32_t Value) {
  for (std::uint32_t i = 0; i <= 30; ++i)
    if (Value & (1u << i)) return i;
  return 31;
}

std::uint32_t BitCount(std::uint32_t Value) {
  std::uint32_t n = 0;
  for (; Value; Value &= Value - 1) ++n;
  return n;
}

TRenderChannel MakeChannel(std::uint32_t Mask, bool Exact) {
  TRenderChannel C;
  C.Mask = Mask;
  C.Bits = BitCount(Mask);
  if (Exact) {
    C.Shift = LowestBit(Mask);
  } else {
    const std::int32_t d = static_cast<std::int32_t>(LowestBit(Mask)) + static_cast<std::int32_t>(C.Bits) - 8;
    if (d >= 0)
      C.Shift = static_cast<std::uint32_t>(d);
    else
      C.LeftShift = static_cast<std::uint32_t>(-d);
  }
  return C;
}

TRenderChannels ChannelSetOf(const RenderSurface& S) {
  if (S.Kind == rskIndexed) {
    TRenderChannels Set = S.Index.Mask != 0 ? chColour : 0;
    if (S.IndexAlpha.Mask != 0) Set |= chAlpha;
    return Set;
  }
  return static_cast<TRenderChannels>((S.R.Mask ? chRed : 0) | (S.G.Mask ? chGreen : 0) |
                                      (S.B.Mask ? chBlue : 0) | (S.A.Mask ? chAlpha : 0));
}

bool SameRenderFormat(const RenderSurface& A, const RenderSurface& B) {
  if (A.Kind == rskIndexed && B.Kind == rskIndexed)
    return A.Index.Mask == B.Index.Mask && A.IndexAlpha.Mask == B.IndexAlpha.Mask;
  if (A.Kind == rskRGB && B.Kind == rskRGB)
    return A.R.Mask == B.R.Mask && A.G.Mask == B.G.Mask && A.B.Mask == B.B.Mask &&
           A.A.Mask == B.A.Mask;
  return false;
}

void FillRenderSurface(RenderSurface& RS, std::uint32_t PixelFormatFlags, std::uint32_t RGBBitCount,
                       std::uint32_t RBitMask, std::uint32_t GBitMask, std::uint32_t BBitMask,
                       std::int32_t Width, std::int32_t Height, std::int32_t Pitch, void* Bits,
                       const TRenderPaletteEntry* Palette) {
  RS = RenderSurface{};
  RS.BitCount = RGBBitCount;
  if (PixelFormatFlags & DDPF_PALETTEINDEXEDANY) {
    RS.Kind = rskIndexed;
    const std::uint32_t IndexMask =
        RGBBitCount >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << RGBBitCount) - 1;
    RS.Index = MakeChannel(IndexMask, true);
    RS.IndexAlpha = MakeChannel(0, false);
    if (Palette) std::memcpy(RS.Palette, Palette, sizeof(RS.Palette));
  } else {
    RS.Kind = rskRGB;
    RS.R = MakeChannel(RBitMask, false);
    RS.G = MakeChannel(GBitMask, false);
    RS.B = MakeChannel(BBitMask, false);
    // The alpha mask of the surface is not used: a locked surface never has alpha.
    RS.A = MakeChannel(0, false);
  }
  RS.Width = Width;
  RS.Height = Height;
  RS.Pitch = Pitch;
  RS.Bits = static_cast<std::uint8_t*>(Bits);
  RS.PitchLog2 = HighestBit(static_cast<std::uint32_t>(Pitch < 0 ? -static_cast<std::int64_t>(Pitch) : Pitch));
}

RenderSurface MakeRGBRenderSurface(void* Bits, std::int32_t Width, std::int32_t Height,
                                   std::uint32_t BitCount, std::int32_t Pitch, std::uint32_t RMask,
                                   std::uint32_t GMask, std::uint32_t BMask, std::uint32_t AMask) {
  RenderSurface RS;
  FillRenderSurface(RS, 0, BitCount, RMask, GMask, BMask, Width, Height, Pitch, Bits);
  if (AMask) RS.A = MakeChannel(AMask, false);
  return RS;
}

RenderSurface MakeIndexedRenderSurface(void* Bits, std::int32_t Width, std::int32_t Height,
                                       std::uint32_t BitCount, std::int32_t Pitch,
                                       const TRenderPaletteEntry* Palette) {
  RenderSurface RS;
  FillRenderSurface(RS, DDPF_PALETTEINDEXED8, BitCount, 0, 0, 0, Width, Height, Pitch, Bits, Palette);
  return RS;
}

// ---------------------------------------------------------------- tables

namespace {

constexpr std::array<std::uint8_t, 512> MakeSaturateTable() {
  std::array<std::uint8_t, 512> T{};
  for (int i = 0; i < 512; ++i) T[i] = static_cast<std::uint8_t>(i < 256 ? i : 255);
  return T;
}

constexpr std::array<std::uint8_t, 511> MakeClampTable() {
  std::array<std::uint8_t, 511> T{};
  for (int d = -255; d <= 255; ++d) T[255 + d] = static_cast<std::uint8_t>(d < 0 ? 0 : d);
  return T;
}

bool DetectMmx() {
#if defined(__x86_64__) || defined(__i386__)
  // Every x86-64 processor has CPUID, so the probe of the flags register that 32-bit
  // processors needed is left out.
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d) || a < 1) return false;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return ((d >> 23) & 1) != 0;
#else
  return false;
#endif
}

}  // namespace

constinit const std::array<std::uint8_t, 512> SaturateTable = MakeSaturateTable();
constinit const std::array<std::uint8_t, 511> ClampTable = MakeClampTable();

const std::array<double, 256>& RenderCosTable() {
  static const std::array<double, 256> Table = [] {
    std::array<double, 256> T{};
    for (int i = 0; i < 256; ++i) T[i] = std::cos(i / 256.0 * 2 * M_PI);
    return T;
  }();
  return Table;
}

double RenderCos(std::int32_t Angle) { return RenderCosTable()[static_cast<std::uint32_t>(Angle) & 255]; }

double RenderSin(std::int32_t Angle) {
  return RenderCosTable()[(static_cast<std::uint32_t>(Angle) + 192) & 255];
}

bool MmxAvailable() {
  static const bool Available = DetectMmx();
  return Available;
}

bool Avx2Available() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool Available = __builtin_cpu_supports("avx2");
  return Available;
#else
  return false;
#endif
}

bool Ssse3Available() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool Available = __builtin_cpu_supports("ssse3");
  return Available;
#else
  return false;
#endif
}

std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  // The callers' factors are 32-bit values and 16.16 constants, so the product fits; the
  // wider product only guards against a caller that passes more.
  std::int64_t Narrow = 0;
  if (!__builtin_mul_overflow(a, b, &Narrow) && !(Narrow == std::numeric_limits<std::int64_t>::min() && c == -1))
    return Narrow / c;
  const __int128 p = static_cast<__int128>(a) * b;
  const __int128 q = p / c;
  if (q > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (q < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(q);
}

// ---------------------------------------------------------------- the machine

TDXRMachine::TProtectFunction TDXRMachine::ProtectFunction = [](void* Address, std::size_t Length,
                                                                int Protection) {
  return ::mprotect(Address, Length, Protection);
};

TDXRMachine::TDXRMachine() : Form(MmxAvailable() ? TRenderForm::Mmx : TRenderForm::Plain), Wide(Avx2Available()) {
  // Writable now, executable only after each routine is written: never both at once.
  void* p = ::mmap(nullptr, CodeBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  CodeBuffer = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
  FPlan = std::make_unique<TSpanPlan>();
  ResetMachine();
}

TDXRMachine::~TDXRMachine() {
  if (CodeBuffer) ::munmap(CodeBuffer, CodeBufferSize);
}

void TDXRMachine::ResetMachine() {
  FBlendSetup.Valid = false;
  Entry = nullptr;
  UsedColourCount = 0;
  UsedTextureCount = 0;
  NodeCount = 0;
  Dest = nullptr;
  UsesMmx = 0;
  for (auto& S : ColourSlots) S = TColourSlot{};
  for (auto& S : TextureSlots) S = TTextureSlot{};
  // Temporaries start from zero for every draw: the packed forms read whole words, and
  // low bytes left over from an earlier draw would otherwise change this one's result.
  for (auto& T : Temporaries) T = TChannelValue{};
  X = Y = 0;
  FOverflow = false;
  FPlanValid = false;
  FTemporaryCount = 0;
}

TDXRNode* TDXRMachine::NewNode(std::uint8_t Kind) {
  if (NodeCount >= NodeCapacity) {
    FOverflow = true;
    return nullptr;
  }
  TDXRNode* N = &Nodes[NodeCount++];
  *N = TDXRNode{};
  N->Kind = Kind;
  return N;
}

TDXRNode* TDXRMachine::NewTextureNode(std::int32_t Slot) {
  TDXRNode* N = NewNode(nkTexture);
  if (N) N->Slot = Slot;
  return N;
}

TDXRNode* TDXRMachine::NewColourNode(std::int32_t Slot) {
  TDXRNode* N = NewNode(nkColour);
  if (N) N->Slot = Slot;
  return N;
}

TDXRNode* TDXRMachine::NewImmediateNode(const TChannelValue& Colour) {
  TDXRNode* N = NewNode(nkImmediate);
  if (N) N->Colour = Colour;
  return N;
}

TDXRNode* TDXRMachine::NewBlendNode(std::uint8_t Op, TDXRNode* Left, TDXRNode* Right) {
  TDXRNode* N = NewNode(nkBlend);
  if (N) {
    N->Op = Op;
    N->Left = Left;
    N->Right = Right;
  }
  return N;
}

bool TDXRMachine::OwnsNode(const TDXRNode* Node) const {
  return Node >= &Nodes[0] && Node < &Nodes[0] + NodeCount;
}

namespace {

// Channel masks per operation: {L-AND, L-OR, R-AND, R-OR}.
struct TOpMasks {
  std::uint8_t LAnd, LOr, RAnd, ROr;
};
constexpr TOpMasks OpMasks[15] = {
    {0, 0, 0, 0},    {15, 0, 0, 0},  {0, 0, 15, 0},  {15, 0, 15, 0}, {15, 0, 15, 0},
    {15, 0, 15, 0},  {15, 0, 15, 0}, {7, 8, 0, 0},   {7, 8, 15, 0},  {7, 8, 15, 0},
    {7, 8, 15, 0},   {7, 8, 15, 0},  {7, 0, 0, 8},   {7, 8, 7, 8},   {15, 0, 15, 0},
};

inline std::uint8_t OpOf(const TDXRNode* N) { return N->Op & 0x7F; }

bool HasPackedForm(std::uint8_t Op) {
  switch (Op) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 12: case 14:
      return true;
    default:
      return false;
  }
}

// Both shifts of a channel, or'ed: under 32 when each of them is.
std::uint32_t Shifts(const TRenderChannel& C) { return C.Shift | C.LeftShift; }
bool ValidShifts(const TRenderChannel& C) { return Shifts(C) < 32; }

// What a surface must satisfy to be read as a source.
[[gnu::always_inline]] inline bool ValidSource(const RenderSurface* S) {
  if (!S || !S->Bits || S->Width <= 0 || S->Height <= 0) return false;
  switch (S->BitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
      break;
    default:
      return false;
  }
  if (S->Kind == rskIndexed) {
    // The palette has 256 entries: no index may reach past it.
    if (S->BitCount > 8 || (S->Index.Mask >> (S->Index.Shift & 31)) > 255) return false;
    return ValidShifts(S->Index) && ValidShifts(S->IndexAlpha);
  }
  if (S->Kind != rskRGB) return false;
  return (Shifts(S->R) | Shifts(S->G) | Shifts(S->B) | Shifts(S->A)) < 32;
}

// A destination is written 8, 16, 24 or 32 bits at a time and also read like a source.
[[gnu::always_inline]] inline bool ValidDest(const RenderSurface* S) {
  if (!S || S->BitCount < 8) return false;
  return ValidSource(S);
}

}  // namespace

bool TDXRMachine::Fold(TDXRNode*& Ref, int Depth) {
  TDXRNode* N = Ref;
  if (!N || N->Kind != nkBlend) return true;
  if (Depth > NodeCapacity) return false;
  const std::uint8_t Op = OpOf(N);
  if (Op > 14) return false;
  const TOpMasks& K = OpMasks[Op];
  if (N->Left) N->Left->Channels = (N->Channels & K.LAnd) | K.LOr;
  if (N->Right) N->Right->Channels = (N->Channels & K.RAnd) | K.ROr;
  if (!Fold(N->Left, Depth + 1) || !Fold(N->Right, Depth + 1)) return false;
  auto Replace = [&Ref, N](TDXRNode* By) {
    By->Channels = N->Channels;
    Ref = By;
  };
  auto IsZero = [](const TDXRNode* C) { return C && C->Kind == nkZero; };
  switch (Op) {
    case 0:
      N->Kind = nkZero;
      break;
    case 1:
      if (N->Left) Replace(N->Left);
      break;
    case 2:
      if (N->Right) Replace(N->Right);
      break;
    case 3:
      if (IsZero(N->Right) && N->Left)
        Replace(N->Left);
      else if (IsZero(N->Left) && N->Right)
        Replace(N->Right);
      break;
    case 4:
      if (IsZero(N->Right) && N->Left) Replace(N->Left);
      break;
    default:
      break;
  }
  if (Ref == N && N->Kind == nkBlend) {
    if (K.LAnd == 0 && K.LOr == 0) N->Left = nullptr;
    if (K.RAnd == 0 && K.ROr == 0) N->Right = nullptr;
  }
  return true;
}

void TDXRMachine::Mark(TDXRNode* Node) {
  if (!Node) return;
  switch (Node->Kind) {
    case nkColour: {
      TColourSlot& S = ColourSlots[Node->Slot];
      S.Channels |= Node->Channels;
      S.Used = S.Channels != 0;
      break;
    }
    case nkTexture: {
      TTextureSlot& S = TextureSlots[Node->Slot];
      S.Channels |= ChannelSetOf(*S.Surface) & Node->Channels;
      S.Used = S.Channels != 0;
      break;
    }
    case nkBlend:
      Mark(Node->Left);
      Mark(Node->Right);
      break;
    default:
      break;
  }
}

namespace {

// Checks a tree before anything of it is changed: every node from the pool and reached
// once (so a cycle or a shared node cannot make folding run away), kinds, operations and
// slot numbers in range, and every texture readable.
bool CheckTree(const TDXRMachine& M, const TDXRNode* N, std::uint8_t* Seen, const TDXRNode* Pool,
               int Count) {
  if (!N) return true;
  if (N < Pool || N >= Pool + Count) return false;
  const std::ptrdiff_t i = N - Pool;
  if (Seen[i]) return false;
  Seen[i] = 1;
  switch (N->Kind) {
    case nkZero:
    case nkImmediate:
    case nkDest:
      return true;
    case nkColour:
      return N->Slot >= 0 && N->Slot < TDXRMachine::SlotCapacity;
    case nkTexture:
      return N->Slot >= 0 && N->Slot < TDXRMachine::SlotCapacity &&
             ValidSource(M.TextureSlots[N->Slot].Surface);
    case nkBlend:
      return OpOf(N) <= 14 && CheckTree(M, N->Left, Seen, Pool, Count) &&
             CheckTree(M, N->Right, Seen, Pool, Count);
    default:
      return false;
  }
}

}  // namespace

int TDXRMachine::NewTemporary() {
  if (FTemporaryCount >= TemporaryCapacity) {
    FOverflow = true;
    return TMachineLayout::Of(*this, &Temporaries[0]);
  }
  return TMachineLayout::Of(*this, &Temporaries[FTemporaryCount++]);
}

namespace {

bool AddOp(TSpanPlan& P, const TSpanOp& Op) {
  if (P.OpCount >= TSpanPlan::MaxOps) return false;
  P.Ops[P.OpCount++] = Op;
  return true;
}

}  // namespace

int TDXRMachine::OperandOf(TDXRNode* Child) {
  if (!Child || Child->Kind == nkZero) return TMachineLayout::Of(*this, &ZeroValue);
  switch (Child->Kind) {
    case nkColour:
      return TMachineLayout::Of(*this, &ColourSlots[Child->Slot].Colour);
    case nkImmediate:
      return TMachineLayout::Of(*this, &Child->Colour);
    case nkTexture: {
      // Channels the surface lacks are the slot's defaults, known now: they are written
      // into the temporary once instead of at every pixel.
      const TTextureSlot& S = TextureSlots[Child->Slot];
      const TRenderChannels Lacking = Child->Channels & ~ChannelSetOf(*S.Surface);
      Child->Channels &= ~Lacking;
      const int T = GenerateNode(Child);
      auto& V = *reinterpret_cast<TChannelValue*>(reinterpret_cast<std::uint8_t*>(this) + T);
      for (int c = 0; c < 4; ++c)
        if (Lacking & (1 << c)) V.W[c] = S.Defaults.W[c];
      return T;
    }
    default:
      return GenerateNode(Child);
  }
}

int TDXRMachine::GenerateNode(TDXRNode* Node) {
  TSpanPlan& P = *FPlan;
  const int T = NewTemporary();
  const int Zero = TMachineLayout::Of(*this, &ZeroValue);
  auto Blend = [&](std::uint8_t Op, int L, int R) {
    if (Node->Channels == 0) return;
    TSpanOp B;
    B.Code = TSpanOpCode::Blend;
    B.Op = Op;
    B.Channels = Node->Channels;
    B.Mmx = P.Form == TRenderForm::Mmx && HasPackedForm(Op);
    B.Target = T;
    B.Left = L;
    B.Right = R;
    if (!AddOp(P, B)) FOverflow = true;
  };
  switch (Node->Kind) {
    case nkZero:
      Blend(0, Zero, Zero);
      break;
    case nkColour:
      Blend(1, TMachineLayout::Of(*this, &ColourSlots[Node->Slot].Colour), Zero);
      break;
    case nkImmediate:
      Blend(1, TMachineLayout::Of(*this, &Node->Colour), Zero);
      break;
    case nkTexture: {
      if (Node->Channels == 0) break;
      const TTextureSlot& S = TextureSlots[Node->Slot];
      TSpanOp Op;
      Op.Slot = Node->Slot;
      Op.Surface = S.Surface;
      Op.Code = TSpanOpCode::ReadSource;
      bool Ok = AddOp(P, Op);
      if (S.Transparent) {
        Op.Code = TSpanOpCode::KeyTest;
        Ok = Ok && AddOp(P, Op);
      }
      Op.Code = TSpanOpCode::PixelToChannels;
      Op.Channels = Node->Channels;
      Op.Target = T;
      Op.Defaults = TMachineLayout::Of(*this, &S.Defaults);
      Ok = Ok && AddOp(P, Op);
      if (!Ok) FOverflow = true;
      break;
    }
    case nkDest: {
      TSpanOp Op;
      Op.Code = TSpanOpCode::LoadDest;
      bool Ok = AddOp(P, Op);
      Op.Code = TSpanOpCode::PixelToChannels;
      Op.Surface = Dest;
      Op.Channels = Node->Channels;
      Op.Target = T;
      Op.Defaults = Zero;
      Ok = Ok && AddOp(P, Op);
      if (!Ok) FOverflow = true;
      break;
    }
    case nkBlend: {
      const int L = OperandOf(Node->Left);
      const int R = OperandOf(Node->Right);
      Blend(OpOf(Node), L, R);
      break;
    }
    default:
      FOverflow = true;
      break;
  }
  return T;
}

bool TDXRMachine::BuildPlan(TDXRNode* Root) {
  TSpanPlan& P = *FPlan;
  P = TSpanPlan{};
  P.Form = Form;
  P.Dest = Dest;
  FTemporaryCount = 0;

  for (int i = 0; i < UsedColourCount; ++i) {
    const TColourSlot& S = ColourSlots[UsedColours[i]];
    if (S.Stepping) P.ColourSteps[P.ColourStepCount++] = UsedColours[i];
  }
  for (int i = 0; i < UsedTextureCount; ++i) {
    const TTextureSlot& S = TextureSlots[UsedTextures[i]];
    if (S.DU != 0 || S.DV != 0) P.TextureSteps[P.TextureStepCount++] = {UsedTextures[i], S.DU, S.DV};
  }

  if (Root->Kind == nkColour) {
    const int Colour = TMachineLayout::Of(*this, &ColourSlots[Root->Slot].Colour);
    if (!ColourSlots[Root->Slot].Stepping && (Dest->BitCount == 16 || Dest->BitCount == 32)) {
      P.Fill = true;
      P.FillColour = Colour;
      P.ColourStepCount = 0;
    } else {
      TSpanOp Op;
      Op.Code = TSpanOpCode::StoreChannels;
      Op.Left = Colour;
      Op.Channels = Root->Channels;
      AddOp(P, Op);
    }
  } else if (Root->Kind == nkTexture && SameRenderFormat(*TextureSlots[Root->Slot].Surface, *Dest)) {
    const TTextureSlot& S = TextureSlots[Root->Slot];
    TSpanOp Op;
    Op.Slot = Root->Slot;
    Op.Surface = S.Surface;
    Op.Code = TSpanOpCode::ReadSource;
    AddOp(P, Op);
    if (S.Transparent) {
      Op.Code = TSpanOpCode::KeyTest;
      AddOp(P, Op);
    }
    Op.Code = TSpanOpCode::StoreRaw;
    AddOp(P, Op);
  } else {
    const int T = GenerateNode(Root);
    TSpanOp Op;
    Op.Code = TSpanOpCode::StoreChannels;
    Op.Left = T;
    Op.Channels = Root->Channels;
    if (!AddOp(P, Op)) FOverflow = true;
  }

  for (int i = 0; i < P.OpCount; ++i)
    if (P.Ops[i].Mmx) P.UsesMmx = true;
  if (P.Form == TRenderForm::Mmx && P.ColourStepCount > 0) P.UsesMmx = true;
  DetectVectorSpan(*this, P);
  DetectRowSpan(*this, P);
  return !FOverflow;
}

namespace {

template <class T>
void Put(std::vector<std::uint8_t>& Out, const T& Value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&Value);
  Out.insert(Out.end(), p, p + sizeof(T));
}

void PutChannel(std::vector<std::uint8_t>& Out, const TRenderChannel& C) {
  Put(Out, C.Mask);
  Put(Out, C.Bits);
  Put(Out, C.Shift);
  Put(Out, C.LeftShift);
}

// Every value the generator builds into a routine, written out field by field.
void PutSurface(std::vector<std::uint8_t>& Out, const RenderSurface* S) {
  Put(Out, S);  // the palette is addressed inside the description
  if (!S) return;
  Put(Out, S->Kind);
  Put(Out, S->Width);
  Put(Out, S->Height);
  Put(Out, S->BitCount);
  Put(Out, S->Bits);
  Put(Out, S->Pitch);
  Put(Out, S->PitchLog2);
  for (const TRenderChannel* C : {&S->R, &S->G, &S->B, &S->A, &S->Index, &S->IndexAlpha}) PutChannel(Out, *C);
}

void BuildSignature(const TDXRMachine& M, const TSpanPlan& P, std::vector<std::uint8_t>& Out) {
  Out.clear();
  Put(Out, P.Form);
  Put(Out, P.UsesMmx);
  Put(Out, P.Fill);
  Put(Out, P.FillColour);
  Put(Out, P.Vector);
  Put(Out, P.VectorAlpha);
  Put(Out, P.Wide);
  Put(Out, P.Columns);
  Put(Out, P.Runs);
  Put(Out, P.SourceOps);
  Put(Out, P.RowSlot);
  Put(Out, P.RowDU);
  Put(Out, P.RowCopy);
  Put(Out, P.Shuffle);
  PutSurface(Out, P.Dest);
  Put(Out, P.OpCount);
  for (int i = 0; i < P.OpCount; ++i) {
    const TSpanOp& Op = P.Ops[i];
    Put(Out, Op.Code);
    Put(Out, Op.Op);
    Put(Out, Op.Channels);
    Put(Out, Op.Mmx);
    Put(Out, Op.Slot);
    Put(Out, Op.Target);
    Put(Out, Op.Left);
    Put(Out, Op.Right);
    Put(Out, Op.Defaults);
    PutSurface(Out, Op.Surface);
    if (Op.Code == TSpanOpCode::KeyTest) Put(Out, M.TextureSlots[Op.Slot].ColorKey);
  }
  Put(Out, P.ColourStepCount);
  for (int i = 0; i < P.ColourStepCount; ++i) Put(Out, P.ColourSteps[i]);
  Put(Out, P.TextureStepCount);
  for (int i = 0; i < P.TextureStepCount; ++i) {
    Put(Out, P.TextureSteps[i].Slot);
    Put(Out, P.TextureSteps[i].DU);
    Put(Out, P.TextureSteps[i].DV);
  }
}

}  // namespace

bool TDXRMachine::GenerateCode() {
  if (!CodeBuffer || Engine != TRenderEngine::Generated) return false;
  // Compiling afresh for every draw costs more than a small sprite takes to draw; a routine
  // built from exactly the same values is the same routine.
  BuildSignature(*this, *FPlan, FSignature);
  if (FCodeValid && FBufferExecutable && FSignature == FCodeSignature) {
    Entry = CodeBuffer;
    ++CodeReused;
    return true;
  }
  FCodeValid = false;
  if (FBufferExecutable) {
    if (ProtectFunction(CodeBuffer, CodeBufferSize, PROT_READ | PROT_WRITE) != 0) return false;
    FBufferExecutable = false;
  }
  const std::size_t Size = EmitSpanCode(*this, *FPlan, CodeBuffer, CodeBufferSize);
  if (Size == 0) return false;
  if (ProtectFunction(CodeBuffer, CodeBufferSize, PROT_READ | PROT_EXEC) != 0) return false;
  FBufferExecutable = true;
  FCodeSize = Size;
  FCodeSignature = FSignature;
  FCodeValid = true;
  Entry = CodeBuffer;
  ++CodeEmitted;
  return true;
}

bool TDXRMachine::CompileNodeTree(TDXRNode* Root) {
  FBlendSetup.Valid = false;
  Entry = nullptr;
  FPlanValid = false;
  if (FOverflow || !Root || !ValidDest(Dest)) return false;

  std::uint8_t Seen[NodeCapacity] = {};
  if (!CheckTree(*this, Root, Seen, Nodes, NodeCount)) return false;

  Root->Channels = ChannelSetOf(*Dest);
  if (!Fold(Root, 0)) return false;
  Mark(Root);
  UsedColourCount = UsedTextureCount = 0;
  for (int i = 0; i < SlotCapacity; ++i) {
    if (ColourSlots[i].Used) UsedColours[UsedColourCount++] = i;
    if (TextureSlots[i].Used) UsedTextures[UsedTextureCount++] = i;
  }

  // An indexed destination can only take its own pixels: the renderer has no conversion
  // into a palette.
  if (Dest->Kind == rskIndexed &&
      !(Root->Kind == nkTexture && SameRenderFormat(*TextureSlots[Root->Slot].Surface, *Dest)))
    return false;

  if (!BuildPlan(Root)) return false;
  UsesMmx = FPlan->UsesMmx ? 1 : 0;
  FPlanValid = true;
  GenerateCode();  // on failure Entry stays nil and the interpreter draws
  return true;
}

void TDXRMachine::PrepareColumns(std::int32_t Count) {
  const TSpanPlan& P = *FPlan;
  const TTextureSlot& S = TextureSlots[P.RowSlot];
  const RenderSurface& Src = *S.Surface;
  const TColumnKey Key{S.U, P.RowDU, Count, Src.Width, Src.BitCount, P.Shuffle && Entry != nullptr};
  if (FColumnsValid && Key == FColumnKey) return;  // every row of a draw starts alike
  // The columns the pixels would reach by stepping U one by one, wrapping as it does.
  FColumnX.resize(static_cast<std::size_t>(Count));
  FColumnRuns.clear();
  std::uint32_t U = static_cast<std::uint32_t>(Key.U);
  for (std::int32_t i = 0; i < Count; ++i, U += static_cast<std::uint32_t>(Key.DU)) {
    const std::uint32_t X = U >> 16;
    FColumnX[static_cast<std::size_t>(i)] = X;
    if (i > 0 && FColumnRuns.back().X == static_cast<std::int32_t>(X))
      ++FColumnRuns.back().Length;
    else
      FColumnRuns.push_back(TColumnRun{static_cast<std::int32_t>(X), 1});
  }
  // Groups of 16 destination bytes, each from 16 source bytes of the row: none unless every
  // group's pixels lie that close together and inside the row (which 16 bytes never leave).
  FColumnGroups.clear();
  const std::int32_t Bpp = static_cast<std::int32_t>(Src.BitCount / 8), G = Bpp ? 16 / Bpp : 0;
  if (Key.Groups && G > 0 && Count >= G && Src.Width >= G) {
    for (std::int32_t Start = 0; Start < Count; Start += G) {
      const std::int32_t From = std::min(Start, Count - G);
      const auto First = FColumnX.begin() + From;
      const auto [Lo, Hi] = std::minmax_element(First, First + G);
      if (*Hi >= static_cast<std::uint32_t>(Src.Width) || *Hi - *Lo >= static_cast<std::uint32_t>(G)) {
        FColumnGroups.clear();
        break;
      }
      const std::int32_t Load = std::min(static_cast<std::int32_t>(*Lo), Src.Width - G);
      TColumnGroup& Group = FColumnGroups.emplace_back();
      Group.Source = Load * Bpp;
      Group.Dest = From * Bpp;
      for (std::int32_t j = 0; j < G; ++j) {
        const std::int32_t At = (static_cast<std::int32_t>(First[j]) - Load) * Bpp;
        for (std::int32_t b = 0; b < Bpp; ++b) Group.Shuffle[j * Bpp + b] = static_cast<std::uint8_t>(At + b);
      }
    }
  }
  ColumnRuns = FColumnRuns.data();
  ColumnGroups = FColumnGroups.data();
  ColumnGroupCount = static_cast<std::int32_t>(FColumnGroups.size());
  FColumnKey = Key;
  FColumnsValid = true;
}

void TDXRMachine::RunSpan(std::int32_t Count) {
  if (Count < 1 || !Compiled()) return;
  if (FPlan->Columns) PrepareColumns(Count);
  if (Entry) {
    reinterpret_cast<void (*)(std::int32_t, TDXRMachine*)>(Entry)(Count, this);
  } else {
    InterpretSpan(*this, *FPlan, Count);
  }
}

namespace {

bool ByteChannel(const TRenderChannel& C) {
  if (C.Mask == 0 || C.Mask > 0xFFFF || C.Shift >= 16 || C.LeftShift >= 16) return false;
  const std::uint32_t Top = C.Shift ? C.Mask >> C.Shift : C.Mask << C.LeftShift;
  return Top <= 255;
}

[[gnu::always_inline]] inline std::int64_t LowestByte(const RenderSurface& S) {
  return std::min<std::int64_t>(0, std::int64_t(S.Height - 1) * S.Pitch);
}

[[gnu::always_inline]] inline bool Overlap(const RenderSurface& A, const RenderSurface& B) {
  const std::int64_t Bpp = 4;
  const std::uint8_t* ALo = A.Bits + LowestByte(A);
  const std::uint8_t* AHi = ALo + std::int64_t(A.Height) * std::abs(std::int64_t(A.Pitch)) + Bpp * A.Width;
  const std::uint8_t* BLo = B.Bits + LowestByte(B);
  const std::uint8_t* BHi = BLo + std::int64_t(B.Height) * std::abs(std::int64_t(B.Pitch)) + Bpp * B.Width;
  return ALo < BHi && BLo < AHi;
}

}  // namespace

void DetectVectorSpan(const TDXRMachine& M, TSpanPlan& P) {
  P.Vector = P.Wide = P.Columns = P.Shuffle = false;
  const RenderSurface& D = *P.Dest;
  if (P.Fill || P.ColourStepCount != 0 || P.TextureStepCount != 1 || D.Kind != rskRGB ||
      D.BitCount != 16 || ChannelSetOf(D) != chColour)
    return;
  if (!ByteChannel(D.R) || !ByteChannel(D.G) || !ByteChannel(D.B)) return;
  const int k0 = (P.OpCount == 7 && P.Ops[1].Code == TSpanOpCode::KeyTest) ? 1 : 0;
  if (P.OpCount != 6 + k0) return;
  const TSpanOp& Read = P.Ops[0];
  const TSpanOp& Src = P.Ops[1 + k0];
  const TSpanOp& Load = P.Ops[2 + k0];
  const TSpanOp& Dst = P.Ops[3 + k0];
  const TSpanOp& Blend = P.Ops[4 + k0];
  const TSpanOp& Store = P.Ops[5 + k0];
  if (Read.Code != TSpanOpCode::ReadSource || Src.Code != TSpanOpCode::PixelToChannels ||
      Load.Code != TSpanOpCode::LoadDest || Dst.Code != TSpanOpCode::PixelToChannels ||
      Blend.Code != TSpanOpCode::Blend || Store.Code != TSpanOpCode::StoreChannels)
    return;
  const RenderSurface& S = *Read.Surface;
  if (S.Kind != rskRGB || S.BitCount != 16 || !SameRenderFormat(S, D) || Src.Surface != &S ||
      Src.Channels != chColour || Dst.Channels != chColour || Overlap(S, D))
    return;
  if (Blend.Op != 10 || Blend.Mmx || Blend.Channels != chColour || Blend.Left != Src.Target ||
      Blend.Right != Dst.Target || Store.Left != Blend.Target || Store.Channels != chColour)
    return;
  const TSpanPlan::TTextureStep& St = P.TextureSteps[0];
  if (St.Slot != Read.Slot || St.DV != 0) return;
  const bool Scaled = St.DU != 0x10000;
  if (Scaled && !(M.Runs && Ssse3Available())) return;
  P.Vector = true;
  P.VectorAlpha = Src.Target + 6;
  P.Wide = !Scaled && M.Wide && Avx2Available();
  P.Columns = P.Shuffle = Scaled;
  P.RowSlot = St.Slot;
  P.RowDU = St.DU;
}

bool TDXRMachine::KeyTestedFirst() const {
  const TSpanPlan& P = *FPlan;
  return FPlanValid && !P.Fill && P.OpCount >= 2 && P.Ops[0].Code == TSpanOpCode::ReadSource &&
         P.Ops[0].Slot == 0 && P.Ops[1].Code == TSpanOpCode::KeyTest && P.Ops[1].Slot == 0;
}

bool TDXRMachine::UsesVectorSpan() const { return FPlanValid && FPlan->Vector && Entry != nullptr; }

void DetectRowSpan(const TDXRMachine& M, TSpanPlan& P) {
  if (P.Vector) return;
  P.Columns = P.Runs = P.RowCopy = P.Shuffle = false;
  P.SourceOps = 0;
  if (!M.Runs || P.Fill || P.ColourStepCount != 0 || P.TextureStepCount != 1) return;
  const TSpanPlan::TTextureStep& St = P.TextureSteps[0];
  if (St.DV != 0 || P.OpCount < 2) return;
  const TSpanOp& Read = P.Ops[0];
  if (Read.Code != TSpanOpCode::ReadSource || Read.Slot != St.Slot) return;
  const RenderSurface& S = *Read.Surface;
  const RenderSurface& D = *P.Dest;
  // A draw onto its own pixels may change a source pixel between two reads of it.
  if (Overlap(S, D)) return;
  int k = 1;
  if (P.Ops[k].Code == TSpanOpCode::KeyTest) {
    if (P.Ops[k].Slot != St.Slot) return;
    ++k;
  }
  if (k >= P.OpCount) return;
  bool Raw = false;
  std::int32_t Converted = -1;
  if (P.Ops[k].Code == TSpanOpCode::PixelToChannels && P.Ops[k].Surface == &S) {
    Converted = P.Ops[k].Target;
    ++k;
  } else if (P.Ops[k].Code == TSpanOpCode::StoreRaw) {
    Raw = k + 1 == P.OpCount;
  } else {
    return;
  }
  // What follows may read the converted pixel but not change it, nor read a source.
  for (int i = k; i < P.OpCount; ++i) {
    const TSpanOp& Op = P.Ops[i];
    if (Op.Code == TSpanOpCode::ReadSource || Op.Code == TSpanOpCode::KeyTest) return;
    if ((Op.Code == TSpanOpCode::Blend || Op.Code == TSpanOpCode::PixelToChannels) && Op.Target == Converted) return;
  }
  P.SourceOps = k;
  P.RowSlot = St.Slot;
  P.RowDU = St.DU;
  P.Columns = P.Runs = St.DU != 0x10000;
  P.RowCopy = Raw && S.BitCount == D.BitCount && (D.BitCount == 8 || D.BitCount == 16 || D.BitCount == 32);
  P.Shuffle = P.RowCopy && P.Runs && Ssse3Available();
}

bool TDXRMachine::UsesColumnRuns() const { return FPlanValid && FPlan->Runs; }

bool TDXRMachine::UsesRowCopy() const { return FPlanValid && FPlan->RowCopy && Entry != nullptr; }

// ---------------------------------------------------------------- the global machine

namespace {
std::unique_ptr<TDXRMachine>& GlobalMachine() {
  static std::unique_ptr<TDXRMachine> Machine;
  return Machine;
}
}  // namespace

TDXRMachine* RenderMachine() {
  auto& M = GlobalMachine();
  if (!M) M = std::make_unique<TDXRMachine>();
  return M.get();
}

// ---------------------------------------------------------------- draws

TDXRMachine::TSurfaceShape::TSurfaceShape(const RenderSurface* S) : At(S) {
  if (!S) return;
  Kind = S->Kind;
  Width = S->Width;
  Height = S->Height;
  BitCount = S->BitCount;
  Bits = S->Bits;
  Pitch = S->Pitch;
  PitchLog2 = S->PitchLog2;
  R = S->R;
  G = S->G;
  B = S->B;
  A = S->A;
  Index = S->Index;
  IndexAlpha = S->IndexAlpha;
}

bool TDXRMachine::SetupBlend(const RenderSurface& Dest, const RenderSurface& Src, std::uint8_t Op,
                             std::int32_t Alpha, std::int32_t DU, std::int32_t DV, bool Transparent,
                             std::uint32_t ColorKey) {
  // Everything the compile reads: the descriptions (not the palette, which the plan reads
  // where it lies), the draw's values and how the machine compiles.
  const TBlendValues Values{TSurfaceShape(&Dest), TSurfaceShape(&Src), Op, Alpha, DU, DV, Transparent,
                            ColorKey, Form, Engine, Wide, Runs};
  TBlendSetup& K = FBlendSetup;
  if (K.Valid && K.Values == Values) {
    // As the compile left the machine; the routine in the buffer is the one it chose.
    this->Dest = &Dest;
    TextureSlots[0] = K.Slot;
    std::copy(K.Temporaries, K.Temporaries + K.TemporaryCount, Temporaries);
    X = Y = 0;
    Entry = K.Entry;
    UsesMmx = K.UsesMmx;
    if (Entry) ++CodeReused;
    return true;
  }

  ResetMachine();
  this->Dest = &Dest;
  TTextureSlot& S = TextureSlots[0];
  S.Surface = &Src;
  S.DU = DU;
  S.DV = DV;
  S.Transparent = Transparent ? 1 : 0;
  S.ColorKey = ColorKey;
  S.ConstantSteps = 1;
  // A source without alpha carries the draw's Alpha as its alpha.
  const std::uint16_t Word = static_cast<std::uint16_t>(static_cast<std::uint32_t>(Alpha) << 8);
  for (auto& W : S.Defaults.W) W = Word;
  TDXRNode* D = NewNode(nkDest);
  TDXRNode* T = NewTextureNode(0);
  TDXRNode* Root = NewBlendNode(Op, T, D);
  if (!CompileNodeTree(Root)) return false;

  // Kept unless code generation failed, which the next draw tries again.
  if ((Entry || Engine == TRenderEngine::Interpreter) && FTemporaryCount <= KeptTemporaries) {
    K.Values = Values;
    K.Slot = S;
    std::copy(Temporaries, Temporaries + FTemporaryCount, K.Temporaries);
    K.TemporaryCount = FTemporaryCount;
    K.Entry = Entry;
    K.UsesMmx = UsesMmx;
    K.Valid = true;
  }
  return true;
}

bool SetupBlendMachine(const RenderSurface& Dest, const RenderSurface& Src, std::uint8_t Op,
                       std::int32_t Alpha, std::int32_t DU, std::int32_t DV, bool Transparent,
                       std::uint32_t ColorKey) {
  return RenderMachine()->SetupBlend(Dest, Src, Op, Alpha, DU, DV, Transparent, ColorKey);
}

namespace {

constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
inline bool Fits32(std::int64_t v) { return v >= Int32Min && v <= Int32Max; }

[[gnu::always_inline]] inline bool SourceRectInside(const RenderSurface& Src, const TRect& R) {
  return R.Left >= 0 && R.Top >= 0 && R.Right <= Src.Width && R.Bottom <= Src.Height &&
         R.Left < R.Right && R.Top < R.Bottom;
}

// A copy (operation 1) between surfaces of one format and pixel size of whole bytes, that
// do not overlap (which the caller knows): the routine would store every source pixel that
// passes the key as it stands.
[[gnu::always_inline]] inline bool RawCopy(const RenderSurface& Dest, const RenderSurface& Src, std::uint8_t Op) {
  return (Op & 0x7F) == 1 && SameRenderFormat(Dest, Src) && Dest.BitCount == Src.BitCount &&
         Dest.BitCount % 8 == 0 && ValidDest(&Dest) && ValidSource(&Src);
}

// The source's spans that answer the key test Key of an unscaled draw onto Dest, if it has
// them (and the two do not overlap: a draw onto its own source may change what the key
// would see).
[[gnu::always_inline]] inline const platform::TOpaqueSpans* KeySpans(const RenderSurface& Dest,
                                                                     const RenderSurface& Src,
                                                                     const platform::TNormalKey& Key) {
  return Src.Spans && Src.Spans->Serves(Key.Key, Src.Width, Src.Height) && !Overlap(Dest, Src) ? Src.Spans
                                                                                               : nullptr;
}

// Moves the opaque pixels of source rows from V (16.16, DV apart) and columns SX .. SX + N - 1
// onto destination rows T .. B - 1 from column L, with no routine: the draw is a RawCopy.
[[gnu::always_inline]] inline void CopyFromSpans(const RenderSurface& Dest, const RenderSurface& Src,
                                                const platform::TOpaqueSpans& Spans, std::int64_t L, std::int64_t T,
                                                std::int64_t B, std::int64_t V, std::int64_t DV, std::int32_t SX,
                                                std::int32_t N) {
  const std::size_t Bpp = Dest.BitCount / 8;
  std::uint8_t* Origin = Dest.Bits + (L - SX) * static_cast<std::int64_t>(Bpp);
  if (DV == 0x10000) {  // consecutive rows: all in one walk
    platform::CopyOpaqueRows(Spans, static_cast<int>(V >> 16), static_cast<int>(B - T), SX, SX + N,
                             Origin + T * Dest.Pitch, Dest.Pitch, Src.Bits + (V >> 16) * Src.Pitch, Src.Pitch, Bpp);
    return;
  }
  for (std::int64_t y = T; y < B; ++y, V += DV)
    platform::CopyOpaqueRows(Spans, static_cast<int>(V >> 16), 1, SX, SX + N, Origin + y * Dest.Pitch, 0,
                             Src.Bits + (V >> 16) * Src.Pitch, 0, Bpp);
}

// The general draw, for all that the common sprite draw below does not take.
[[gnu::noinline]] void StretchBlendDrawAnyway(const RenderSurface& Dest, const RenderSurface& Src,
                                              const TRect& DestRect, const TRect& SrcRect, std::uint8_t Op,
                                              std::int32_t Alpha, bool Transparent, std::uint32_t ColorKey);

}  // namespace

void StretchBlendDraw(const RenderSurface& Dest, const RenderSurface& Src, const TRect& DestRect,
                      const TRect& SrcRect, std::uint8_t Op, std::int32_t Alpha, bool Transparent,
                      std::uint32_t ColorKey) {
  // The common sprite draw: a keyed copy, one source pixel to a destination pixel, of a
  // source rectangle that lands whole on the destination, from the source's spans. It draws
  // what the general draw below would, with none of its set-up. (The surfaces are checked
  // before the rectangles, so that little is held at once.)
  if (Transparent && (Op & 0x7F) == 1 && Src.Spans) {
    const platform::TNormalKey Key = RenderSpanKey(Src, ColorKey);
    const platform::TOpaqueSpans* Spans = Key.Matchable ? KeySpans(Dest, Src, Key) : nullptr;
    if (Spans && RawCopy(Dest, Src, Op) && SourceRectInside(Src, SrcRect) && DestRect.Left >= 0 &&
        DestRect.Top >= 0 && DestRect.Left < DestRect.Right && DestRect.Top < DestRect.Bottom &&
        DestRect.Right <= Dest.Width && DestRect.Bottom <= Dest.Height &&
        DestRect.Right - DestRect.Left == SrcRect.Right - SrcRect.Left &&
        DestRect.Bottom - DestRect.Top == SrcRect.Bottom - SrcRect.Top) {
      CopyFromSpans(Dest, Src, *Spans, DestRect.Left, DestRect.Top, DestRect.Bottom,
                    std::int64_t{SrcRect.Top} * 0x10000, 0x10000, SrcRect.Left, SrcRect.Right - SrcRect.Left);
      return;
    }
  }
  StretchBlendDrawAnyway(Dest, Src, DestRect, SrcRect, Op, Alpha, Transparent, ColorKey);
}

namespace {

void StretchBlendDrawAnyway(const RenderSurface& Dest, const RenderSurface& Src, const TRect& DestRect,
                            const TRect& SrcRect, std::uint8_t Op, std::int32_t Alpha, bool Transparent,
                            std::uint32_t ColorKey) {
  if (DestRect.Left >= DestRect.Right || DestRect.Top >= DestRect.Bottom) return;
  if (!SourceRectInside(Src, SrcRect)) return;

  // Positions are worked out in 64 bits; whatever the 32-bit routine could not hold is
  // out of range and draws nothing.
  std::int64_t L = DestRect.Left, T = DestRect.Top, R = DestRect.Right, B = DestRect.Bottom;
  std::int64_t SkipX = 0, SkipY = 0;
  if (L < 0) {
    SkipX = -L;
    L = 0;
  }
  R = std::min<std::int64_t>(R, Dest.Width);
  if (!(R > 0 && R - L > 0)) return;
  if (T < 0) {
    SkipY = -T;
    T = 0;
  }
  B = std::min<std::int64_t>(B, Dest.Height);
  if (!(B > 0 && B - T > 0)) return;

  const std::int64_t DW = std::int64_t(DestRect.Right) - DestRect.Left;
  const std::int64_t DH = std::int64_t(DestRect.Bottom) - DestRect.Top;
  // One source pixel to a destination pixel is the common case, and needs no division.
  auto Step = [](std::int64_t Source, std::int64_t Destination) {
    return Source == Destination ? std::int64_t{0x10000} : MulDiv64(Source, 0x10000, Destination);
  };
  const std::int64_t DU = Step(std::int64_t(SrcRect.Right) - SrcRect.Left, DW);
  const std::int64_t DV = Step(std::int64_t(SrcRect.Bottom) - SrcRect.Top, DH);
  if (!Fits32(DU) || !Fits32(DV)) return;
  const std::int64_t U0 = SkipX * DU + std::int64_t(SrcRect.Left) * 0x10000;
  std::int64_t V = SkipY * DV + std::int64_t(SrcRect.Top) * 0x10000;
  if (!Fits32(U0) || !Fits32(V) || U0 < 0 || V < 0) return;
  const std::int64_t UEnd = U0 + (R - L) * DU, VEnd = V + (B - T) * DV;
  if (!Fits32(UEnd) || !Fits32(VEnd)) return;
  if ((UEnd >> 16) > Src.Width || (VEnd >> 16) > Src.Height) return;

  // An unscaled row of a keyed draw covers its source pixels one for one: with the source's
  // opaque spans only their pixels are drawn, all of which pass the key test, and the rest
  // would have been skipped by it (when the routine tests the key before anything else).
  const platform::TOpaqueSpans* Spans = nullptr;
  if (Transparent && DU == 0x10000) {
    const platform::TNormalKey Key = RenderSpanKey(Src, ColorKey);
    if (!Key.Matchable)
      Transparent = false;  // no pixel can match the key
    else
      Spans = KeySpans(Dest, Src, Key);
  }
  const std::int32_t SX = static_cast<std::int32_t>(U0 >> 16);
  const std::int32_t N = static_cast<std::int32_t>(R - L);
  if (Spans && RawCopy(Dest, Src, Op)) {  // Spans are only taken for surfaces apart
    // The routine would only move bytes: move them here, with no routine at all.
    CopyFromSpans(Dest, Src, *Spans, L, T, B, V, DV, SX, N);
    return;
  }

  if (!SetupBlendMachine(Dest, Src, Op, Alpha, static_cast<std::int32_t>(DU), 0, Transparent, ColorKey)) return;
  TDXRMachine& M = *RenderMachine();
  if (Spans && M.KeyTestedFirst()) {
    auto Draw = [&M, L, SX](std::int64_t y, std::int64_t V, std::int32_t A, std::int32_t Z) {
      M.X = static_cast<std::int32_t>(L + (A - SX));
      M.Y = static_cast<std::int32_t>(y);
      M.TextureSlots[0].U = A << 16;
      M.TextureSlots[0].V = static_cast<std::int32_t>(V);
      M.RunSpan(Z - A);
    };
    const bool Vector = M.UsesVectorSpan();
    for (std::int64_t y = T; y < B; ++y, V += DV) {
      const int SY = static_cast<int>(V >> 16);
      if (!Vector) {
        for (const platform::TOpaqueRun *Run = Spans->RowBegin(SY), *End = Spans->RowEnd(SY); Run != End; ++Run) {
          const std::int32_t A = std::max<std::int32_t>(Run->Left, SX), Z = std::min<std::int32_t>(Run->Right, SX + N);
          if (A < Z) Draw(y, V, A, Z);
        }
        continue;
      }
      // The routine runs eight pixels at a time, and there it leaves a keyed pixel as it
      // is, as the key test would. So runs close together go in one span, and each span
      // grows over the transparent pixels beside it to whole eights (by at most seven, so
      // never into a span MergeGap away): the pixel-by-pixel rest costs more than eights.
      constexpr std::int32_t MergeGap = 16;
      std::int32_t A = 0, Z = 0;
      auto Flush = [&] {
        std::int32_t Short = (8 - (Z - A) % 8) % 8;
        const std::int32_t Right = std::min(Short, SX + N - Z);
        Short -= Right;
        Draw(y, V, A - std::min(Short, A - SX), Z + Right);
      };
      for (const platform::TOpaqueRun *Run = Spans->RowBegin(SY), *End = Spans->RowEnd(SY); Run != End; ++Run) {
        const std::int32_t a = std::max<std::int32_t>(Run->Left, SX), z = std::min<std::int32_t>(Run->Right, SX + N);
        if (a >= z) continue;
        if (A == Z) {
          A = a;
        } else if (a - Z >= MergeGap) {
          Flush();
          A = a;
        }
        Z = z;
      }
      if (A < Z) Flush();
    }
    return;
  }
  for (std::int64_t y = T; y < B; ++y) {
    M.X = static_cast<std::int32_t>(L);
    M.Y = static_cast<std::int32_t>(y);
    M.TextureSlots[0].U = static_cast<std::int32_t>(U0);
    M.TextureSlots[0].V = static_cast<std::int32_t>(V);
    M.RunSpan(static_cast<std::int32_t>(R - L));
    V += DV;
  }
}

}  // namespace

void RotateBlendDraw(const RenderSurface& Dest, const RenderSurface& Src, std::int32_t X,
                     std::int32_t Y, std::int32_t Width, std::int32_t Height, const TRect& SrcRect,
                     double CenterX, double CenterY, std::int32_t Angle, std::uint8_t Op,
                     std::int32_t Alpha, bool Transparent, std::uint32_t ColorKey) {
  if (Width == 0 || Height == 0 || !SourceRectInside(Src, SrcRect)) return;

  // The bounding box of the turned Width x Height box.
  const double c = RenderCos(Angle), s = RenderSin(Angle);
  std::int64_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  const std::int32_t Corners[4][2] = {{0, 0}, {Width, 0}, {0, Height}, {Width, Height}};
  for (int i = 0; i < 4; ++i) {
    const std::int64_t cx = platform::Trunc(Corners[i][0] - Width * CenterX);
    const std::int64_t cy = platform::Trunc(Corners[i][1] - Height * CenterY);
    if (!Fits32(cx) || !Fits32(cy)) return;
    const std::int64_t tx = platform::Trunc(double(cx) * c - double(cy) * s);
    const std::int64_t ty = platform::Trunc(double(cx) * s + double(cy) * c);
    if (!Fits32(tx) || !Fits32(ty) || !Fits32(tx + X) || !Fits32(ty + Y)) return;
    const std::int64_t px = tx + X, py = ty + Y;
    if (i == 0) {
      MinX = MaxX = px;
      MinY = MaxY = py;
    } else {
      MinX = std::min(MinX, px);
      MaxX = std::max(MaxX, px);
      MinY = std::min(MinY, py);
      MaxY = std::max(MaxY, py);
    }
  }
  MinX = std::max<std::int64_t>(MinX, 0);
  MinY = std::max<std::int64_t>(MinY, 0);
  MaxX = std::min<std::int64_t>(MaxX, Dest.Width);
  MaxY = std::min<std::int64_t>(MaxY, Dest.Height);
  if (MinX > Dest.Width || MaxX < 1 || MaxX - MinX < 1 || MinY > Dest.Height || MaxY < 1 ||
      MaxY - MinY < 1)
    return;

  // The inverse turn, in 16.16.
  const std::int32_t Back = static_cast<std::int32_t>((0u - static_cast<std::uint32_t>(Angle)) & 255);
  const std::int64_t C = platform::Trunc(RenderCos(Back) * 65536);
  const std::int64_t S = platform::Trunc(RenderSin(Back) * 65536);
  const std::int64_t SW = std::int64_t(SrcRect.Right) - SrcRect.Left;
  const std::int64_t SH = std::int64_t(SrcRect.Bottom) - SrcRect.Top;
  const std::int64_t DUX = MulDiv64(SW, C, Width), DVX = MulDiv64(SH, S, Height);
  const std::int64_t DUY = MulDiv64(SW, S, Width), DVY = MulDiv64(SH, C, Height);
  if (!Fits32(DUX) || !Fits32(DVX) || !Fits32(DUY) || !Fits32(DVY)) return;

  const std::int64_t Lf = std::int64_t(SrcRect.Left) << 16, Rf = std::int64_t(SrcRect.Right) << 16;
  const std::int64_t Tf = std::int64_t(SrcRect.Top) << 16, Bf = std::int64_t(SrcRect.Bottom) << 16;
  if (!Fits32(Rf) || !Fits32(Bf)) return;
  const std::int64_t CU = platform::Trunc(double(SW) * CenterX * 65536);
  const std::int64_t CV = platform::Trunc(double(SH) * CenterY * 65536);
  if (!Fits32(CU) || !Fits32(CV)) return;
  std::int64_t RowU = CU + (MinX - X) * DUX + (Y - MinY) * DUY + Lf;
  std::int64_t RowV = CV + (MinX - X) * DVX - (Y - MinY) * DVY + Tf;
  const std::int64_t Rows = MaxY - MinY;
  if (!Fits32(RowU) || !Fits32(RowV) || !Fits32(RowU - (Rows - 1) * DUY) ||
      !Fits32(RowV + (Rows - 1) * DVY))
    return;

  if (!SetupBlendMachine(Dest, Src, Op, Alpha, static_cast<std::int32_t>(DUX),
                         static_cast<std::int32_t>(DVX), Transparent, ColorKey))
    return;
  TDXRMachine& M = *RenderMachine();
  for (std::int64_t y = MinY; y < MaxY; ++y, RowU -= DUY, RowV += DVY) {
    std::int64_t U = RowU, V = RowV, Skip = 0;
    if (DUX > 0 && Lf > U) Skip = (Lf - U + DUX - 1) / DUX;
    if (DUX < 0 && Rf <= U) Skip = (Rf - U + DUX) / DUX;
    if (DVX > 0 && Tf > V) Skip = std::max(Skip, (Tf - V + DVX - 1) / DVX);
    if (DVX < 0 && Bf <= V) Skip = std::max(Skip, (Bf - V + DVX) / DVX);
    U += Skip * DUX;
    V += Skip * DVX;
    std::int64_t Count = DUX >= 0 ? (Rf - U) / std::max<std::int64_t>(DUX, 1) : (U - Lf) / -DUX;
    Count = std::min(Count, DVX >= 0 ? (Bf - V) / std::max<std::int64_t>(DVX, 1) : (V - Tf) / -DVX);
    Count = std::min(Count, Dest.Width - (MinX + Skip));
    // A zero step never moves along the row: the row reads its one column (or line) only
    // when that lies inside the source rectangle.
    if (DUX == 0 && !(Lf <= U && U < Rf)) Count = 0;
    if (DVX == 0 && !(Tf <= V && V < Bf)) Count = 0;
    if (Count < 1) continue;
    M.X = static_cast<std::int32_t>(MinX + Skip);
    M.Y = static_cast<std::int32_t>(y);
    M.TextureSlots[0].U = static_cast<std::int32_t>(U);
    M.TextureSlots[0].V = static_cast<std::int32_t>(V);
    M.RunSpan(static_cast<std::int32_t>(Count));
  }
}

}  // namespace framework
