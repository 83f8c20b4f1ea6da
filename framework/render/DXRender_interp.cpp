// The interpreter of a compiled span plan. It does, step by step and in the same order,
// what the generated routine does, including the arithmetic of each form (whole 16-bit
// words in the packed forms, high bytes only in the byte-wise ones), so that its results
// are the yardstick for the generated code.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/render/DXRender_plan.h"

namespace framework {

namespace {

// Prints the message to standard error and aborts; being noreturn, the bounds checks and switch
// defaults that call it need no value after the call.
[[noreturn]] void Broken(const char* What) {
  // The draw set-up keeps every access inside the surfaces; reaching this is a bug in the
  // renderer itself, and reading on would touch memory that is not ours.
  std::fprintf(stderr, "DXRender: %s\n", What);
  std::abort();
}

// Offset is a byte offset from the start of the machine, as TMachineLayout::Of computes it, so the
// reference aliases a machine field and writes through it change the machine itself.
inline TChannelValue& ValueAt(TDXRMachine& M, std::int32_t Offset) {
  return *reinterpret_cast<TChannelValue*>(reinterpret_cast<std::uint8_t*>(&M) + Offset);
}

std::uint32_t ReadSourcePixel(const RenderSurface& S, std::uint32_t x, std::uint32_t y) {
  // Callers pass the integer part of a 16.16 coordinate cast to unsigned, so a negative U or V
  // arrives as a huge x or y and fails this same test.
  if (x >= static_cast<std::uint32_t>(S.Width) || y >= static_cast<std::uint32_t>(S.Height))
    Broken("source read outside the surface");
  const std::uint8_t* Row = S.Bits + static_cast<std::int64_t>(y) * S.Pitch;
  switch (S.BitCount) {
    case 1:
    case 2:
    case 4: {
      // Pixels are packed from the most significant bit of each byte.
      const std::uint32_t PerByte = 8 / S.BitCount;
      // For example, at 4 bits PerByte is 2: x = 3 gives p = 1 and Shift 0, the low nibble of
      // Row[1], while x = 2 gives Shift 4, its high nibble.
      const std::uint32_t p = x % PerByte;
      const std::uint32_t Shift = (PerByte - 1 - p) * S.BitCount;
      return (Row[x / PerByte] >> Shift) & ((1u << S.BitCount) - 1);
    }
    case 8:
      return Row[x];
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, Row + 2 * x, 2);
      return v;
    }
    case 24: {
      std::uint16_t v;
      // The first two bytes go through memcpy, which allows an unaligned address, and the third
      // byte becomes bits 16 to 23.
      std::memcpy(&v, Row + 3 * x, 2);
      return (static_cast<std::uint32_t>(Row[3 * x + 2]) << 16) | v;
    }
    // 32-bit pixels, and any other bit count, read four bytes.
    default: {
      std::uint32_t v;
      std::memcpy(&v, Row + 4 * x, 4);
      return v;
    }
  }
}

// The destination counterpart of ReadSourcePixel for whole-byte formats only; it checks no bounds,
// relying on InterpretSpan having checked the whole span.
std::uint32_t LoadPixel(const std::uint8_t* At, std::uint32_t BitCount) {
  switch (BitCount) {
    case 8:
      return At[0];
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, At, 2);
      return v;
    }
    case 24: {
      std::uint16_t v;
      std::memcpy(&v, At, 2);
      return (static_cast<std::uint32_t>(At[2]) << 16) | v;
    }
    default: {
      std::uint32_t v;
      std::memcpy(&v, At, 4);
      return v;
    }
  }
}

// The inverse of LoadPixel: bits above the pixel's width are dropped, and 24 bits write the low
// word and then bits 16 to 23.
void StorePixel(std::uint8_t* At, std::uint32_t BitCount, std::uint32_t P) {
  switch (BitCount) {
    case 8:
      At[0] = static_cast<std::uint8_t>(P);
      break;
    case 16: {
      const std::uint16_t v = static_cast<std::uint16_t>(P);
      std::memcpy(At, &v, 2);
      break;
    }
    case 24: {
      const std::uint16_t v = static_cast<std::uint16_t>(P);
      std::memcpy(At, &v, 2);
      At[2] = static_cast<std::uint8_t>(P >> 16);
      break;
    }
    default:
      std::memcpy(At, &P, 4);
      break;
  }
}

std::uint32_t ChannelFromPixel(std::uint32_t P, const TRenderChannel& C) {
  const std::uint32_t v = P & C.Mask;
  // A non-zero Shift moves a field down and LeftShift moves a narrow one up; mask 0xF800 with
  // Shift 8 turns an all-ones field into 0xF8, as does mask 0x1F with LeftShift 3.
  return C.Shift != 0 ? v >> C.Shift : v << C.LeftShift;
}

// Channel bit c selects R, G, B and A in that order; channels outside the set keep whatever T
// held, and a channel the surface lacks (mask 0) takes the whole default word.
void PixelToChannels(std::uint32_t P, const RenderSurface& S, TRenderChannels Channels,
                     TChannelValue& T, const TChannelValue& Defaults) {
  if (S.Kind == rskRGB) {
    const TRenderChannel* C[4] = {&S.R, &S.G, &S.B, &S.A};
    for (int c = 0; c < 4; ++c) {
      if (!(Channels & (1 << c))) continue;
      if (C[c]->Mask == 0)
        T.W[c] = Defaults.W[c];
      else
        T.SetHi(c, ChannelFromPixel(P, *C[c]));
    }
    return;
  }
  if (Channels & chColour) {
    if (S.Index.Mask == 0) {
      for (int c = 0; c < 3; ++c)
        if (Channels & (1 << c)) T.W[c] = Defaults.W[c];
    } else {
      const std::uint32_t Index = (P & S.Index.Mask) >> S.Index.Shift;
      // The index is kept below 256 so the palette lookup cannot pass its table.
      const TRenderPaletteEntry& E = S.Palette[Index & 0xFF];
      const std::uint8_t Colour[3] = {E.Red, E.Green, E.Blue};
      for (int c = 0; c < 3; ++c)
        if (Channels & (1 << c)) T.SetHi(c, Colour[c]);
    }
  }
  if (Channels & chAlpha) {
    // Surfaces that are not RGB take alpha from IndexAlpha, beside the palette index.
    if (S.IndexAlpha.Mask == 0)
      T.W[3] = Defaults.W[3];
    else
      T.SetHi(3, ChannelFromPixel(P, S.IndexAlpha));
  }
}

std::uint32_t ChannelsToPixel(const TChannelValue& V, const RenderSurface& D,
                              TRenderChannels Channels) {
  const TRenderChannel* C[4] = {&D.R, &D.G, &D.B, &D.A};
  std::uint32_t P = 0;
  for (int c = 0; c < 4; ++c) {
    if (!(Channels & (1 << c))) continue;
    const std::uint32_t v = V.Hi(c);
    // This reverses ChannelFromPixel, and the mask drops bits that fall outside the field: a high
    // byte of 0xFF with LeftShift 3 becomes 0x1F.
    P |= (C[c]->Shift != 0 ? v << C[c]->Shift : v >> C[c]->LeftShift) & C[c]->Mask;
  }
  return P;
}

// Sat is indexed by a sum of two high bytes (0 to 510); Clamp by a difference (-255 to 255),
// offset by 255 so the index is never negative.
inline std::uint8_t Sat(std::int32_t i) { return SaturateTable[i]; }
inline std::uint8_t Clamp(std::int32_t d) { return ClampTable[255 + d]; }

void Blend(TDXRMachine& M, const TSpanOp& Op) {
  TChannelValue& T = ValueAt(M, Op.Target);
  // Copies: operands are read before T is written, as the routine does.
  const TChannelValue L = ValueAt(M, Op.Left);
  const TChannelValue R = ValueAt(M, Op.Right);
  // Used to skip copies onto themselves and, in 12 to 14, to keep the target's own alpha.
  const bool TisL = Op.Target == Op.Left, TisR = Op.Target == Op.Right;
  const TRenderChannels Ch = Op.Channels;
  auto Need = [Ch](int c) { return (Ch & (1 << c)) != 0; };
  // L's alpha high byte is the weight of operations 7 to 11.
  const std::int32_t A = L.Hi(3);

  // The packed forms work on all four whole words, whatever Channels holds, except where only
  // alpha is patched afterwards.
  if (Op.Mmx) {
    switch (Op.Op) {
      case 1:
        T = L;
        return;
      case 2:
        T = R;
        return;
      case 3:
      case 14:
        for (int c = 0; c < 4; ++c) {
          const std::uint32_t s = std::uint32_t(L.W[c]) + R.W[c];
          // Unsigned saturation per word: 0xF000 + 0x2000 is 0x11000, stored as 0xFFFF.
          T.W[c] = static_cast<std::uint16_t>(s > 0xFFFF ? 0xFFFF : s);
        }
        if (Op.Op == 14 && Need(3)) T.SetHi(3, R.Hi(3));
        return;
      case 4:
      case 5:
        for (int c = 0; c < 4; ++c) {
          // Operation 4 is L minus R and 5 is R minus L, both floored at zero.
          const std::int32_t a = Op.Op == 4 ? L.W[c] : R.W[c];
          const std::int32_t b = Op.Op == 4 ? R.W[c] : L.W[c];
          T.W[c] = static_cast<std::uint16_t>(a > b ? a - b : 0);
        }
        return;
      case 6:
        for (int c = 0; c < 4; ++c) {
          // Halving keeps the product within int32, and shifting the high half left by two
          // restores the scale: 0xFF00 times 0xFF00 gives 0x7F80 squared, 0x3F804000, so 0x3F80
          // and then 0xFE00, matching the byte-wise 255 * 255 >> 8 = 254.
          const std::int32_t a = L.W[c] >> 1, b = R.W[c] >> 1;
          const std::uint32_t High = static_cast<std::uint32_t>((a * b) >> 16);
          T.W[c] = static_cast<std::uint16_t>(High << 2);
        }
        return;
      case 12:
        // Colour comes from L, alpha from R.
        if ((Ch & chColour) && !TisL) T = L;
        if (Need(3)) T.SetHi(3, R.Hi(3));
        return;
      default:
        break;  // no packed form: the byte-wise one below
    }
  }

  // The byte-wise forms touch only the channels in Ch, and only their high bytes, except for the
  // pair forms of 7, 10 and 11.
  switch (Op.Op) {
    case 0:
      T = TChannelValue{};
      return;
    case 1:
      if (!TisL) T = L;
      return;
    case 2:
      if (!TisR) T = R;
      return;
    case 3:
      for (int c = 0; c < 4; ++c)
        if (Need(c)) T.SetHi(c, Sat(L.Hi(c) + R.Hi(c)));
      return;
    case 4:
      for (int c = 0; c < 4; ++c)
        if (Need(c)) T.SetHi(c, Clamp(L.Hi(c) - R.Hi(c)));
      return;
    case 5:
      for (int c = 0; c < 4; ++c)
        if (Need(c)) T.SetHi(c, Clamp(R.Hi(c) - L.Hi(c)));
      return;
    case 6:
      for (int c = 0; c < 4; ++c)
        if (Need(c)) T.SetHi(c, (L.Hi(c) * R.Hi(c)) >> 8);
      return;
    case 7:
      for (int Pair = 0; Pair < 4; Pair += 2) {
        if (Need(Pair) && Need(Pair + 1)) {
          // The whole product is kept as the word: L 200 with A 128 gives 0x6400, whose high byte
          // 100 equals the single-channel (200 * 128) >> 8.
          T.W[Pair] = static_cast<std::uint16_t>(L.Hi(Pair) * A);
          T.W[Pair + 1] = static_cast<std::uint16_t>(L.Hi(Pair + 1) * A);
        } else {
          for (int c = Pair; c < Pair + 2; ++c)
            if (Need(c)) T.SetHi(c, (L.Hi(c) * A) >> 8);
        }
      }
      return;
    case 8:
      for (int c = 0; c < 4; ++c)
        if (Need(c)) T.SetHi(c, Sat(((L.Hi(c) * A) >> 8) + R.Hi(c)));
      return;
    case 9:
      for (int c = 0; c < 4; ++c)
        if (Need(c)) T.SetHi(c, Clamp(R.Hi(c) - ((L.Hi(c) * A) >> 8)));
      return;
    case 10:
    case 11: {
      // Operation 10 weights L by its alpha and 11 by its complement.
      const std::int32_t FL = Op.Op == 10 ? A : 255 - A;  // weight of L
      const std::int32_t FR = 255 - FL;                    // weight of R in the pair form
      for (int Pair = 0; Pair < 4; Pair += 2) {
        if (Need(Pair) && Need(Pair + 1)) {
          for (int c = Pair; c < Pair + 2; ++c)
            T.W[c] = static_cast<std::uint16_t>(L.Hi(c) * FL + R.Hi(c) * FR);
        } else {
          for (int c = Pair; c < Pair + 2; ++c) {
            if (!Need(c)) continue;
            const std::int32_t r = R.Hi(c);
            // The single-channel form interpolates from R towards L: r 0, L 255, FL 255 gives (255
            // * 255) >> 8 = 254, the same as the pair form.
            T.SetHi(c, static_cast<std::uint32_t>(r + (((L.Hi(c) - r) * FL) >> 8)));
          }
        }
      }
      return;
    }
    case 12:
      if ((Ch & chColour) && !TisL) T = L;
      if (Need(3)) T.SetHi(3, R.Hi(3));
      return;
    case 13:
      for (int c = 0; c < 3; ++c)
        if (Need(c)) T.SetHi(c, (L.Hi(c) * R.Hi(c)) >> 8);
      if (Need(3) && !TisL) T.SetHi(3, L.Hi(3));
      return;
    case 14:
      for (int c = 0; c < 3; ++c)
        if (Need(c)) T.SetHi(c, Sat(L.Hi(c) + R.Hi(c)));
      if (Need(3) && !TisR) T.SetHi(3, R.Hi(3));
      return;
    default:
      Broken("blend operation outside 0-14 reached the interpreter");
  }
}

// Runs ops [From, To) of one pixel at Out, P being the pixel last read. False when the key
// test skipped the rest of the pixel.
bool RunOps(TDXRMachine& M, const TSpanPlan& Plan, int From, int To, std::uint8_t* Out, std::uint32_t& P) {
  const RenderSurface& D = *Plan.Dest;
  for (int k = From; k < To; ++k) {
    const TSpanOp& Op = Plan.Ops[k];
    switch (Op.Code) {
      case TSpanOpCode::ReadSource: {
        const TTextureSlot& S = M.TextureSlots[Op.Slot];
        // U and V are 16.16 fixed point, so the shift keeps the integer pixel coordinate.
        P = ReadSourcePixel(*S.Surface, static_cast<std::uint32_t>(S.U) >> 16, static_cast<std::uint32_t>(S.V) >> 16);
        break;
      }
      case TSpanOpCode::KeyTest: {
        const TTextureSlot& S = M.TextureSlots[Op.Slot];
        const TKeyTest K = KeyTestOf(*S.Surface, S.ColorKey);
        // Masked compare, and nothing is stored for this pixel; InterpretSpan ignores the result
        // and still applies the step.
        if ((P & K.Mask) == K.Key) return false;  // on to the step
        break;
      }
      case TSpanOpCode::PixelToChannels:
        // Op.Surface may be the destination after LoadDest, not only a source.
        PixelToChannels(P, *Op.Surface, Op.Channels, ValueAt(M, Op.Target), ValueAt(M, Op.Defaults));
        break;
      case TSpanOpCode::LoadDest:
        // This replaces the source pixel in P, so any op that needs the source has to come before
        // it.
        P = LoadPixel(Out, D.BitCount);
        break;
      case TSpanOpCode::Blend:
        Blend(M, Op);
        break;
      case TSpanOpCode::StoreChannels:
        // Packs the value at Left into the destination's format.
        StorePixel(Out, D.BitCount, ChannelsToPixel(ValueAt(M, Op.Left), D, Op.Channels));
        break;
      case TSpanOpCode::StoreRaw:
        StorePixel(Out, D.BitCount, P);
        break;
    }
  }
  return true;
}

// A scaled row by the runs of the column table: the source pixel of a run is read, tested
// and converted once, the rest done for each destination pixel of the run.
void InterpretRuns(TDXRMachine& M, const TSpanPlan& Plan, std::uint8_t* Out, std::int32_t Count) {
  const std::uint32_t Bpp = Plan.Dest->BitCount / 8;
  TTextureSlot& S = M.TextureSlots[Plan.RowSlot];
  // V holds still along the row; only the run table chooses the source columns.
  const std::uint32_t y = static_cast<std::uint32_t>(S.V) >> 16;
  std::int32_t Left = Count;
  // Runs are consumed until their lengths cover Count.
  for (const TDXRMachine::TColumnRun* Run = M.ColumnRuns; Left > 0; Left -= Run->Length, ++Run) {
    std::uint32_t P = ReadSourcePixel(*S.Surface, static_cast<std::uint32_t>(Run->X), y);
    std::uint8_t* At = Out;
    // Out moves past the whole run first, so a run the key test skips still advances.
    Out += std::int64_t(Run->Length) * Bpp;
    // Op 0 is skipped because P already holds the run's source pixel.
    if (!RunOps(M, Plan, 1, Plan.SourceOps, At, P)) continue;
    for (std::int32_t i = 0; i < Run->Length; ++i, At += Bpp) {
      // Each pixel gets its own copy because the per-pixel ops may overwrite P, for instance with
      // LoadDest.
      std::uint32_t Q = P;
      RunOps(M, Plan, Plan.SourceOps, Plan.OpCount, At, Q);
    }
  }
  // One jump equals Count per-pixel steps, wrapping like them: Count 4 with RowDU 0x8000 adds
  // 0x20000, two source pixels.
  S.U = static_cast<std::int32_t>(static_cast<std::uint32_t>(S.U) +
                                  static_cast<std::uint32_t>(Count) * static_cast<std::uint32_t>(Plan.RowDU));
}

}  // namespace

void InterpretSpan(TDXRMachine& M, const TSpanPlan& Plan, std::int32_t Count) {
  const RenderSurface& D = *Plan.Dest;
  const std::uint32_t Bpp = D.BitCount / 8;
  // The sum is taken in 64 bits so that X + Count cannot overflow before the comparison.
  if (M.Y < 0 || M.Y >= D.Height || M.X < 0 ||
      static_cast<std::int64_t>(M.X) + Count > D.Width)
    Broken("span outside the destination");
  std::uint8_t* Out = D.Bits + static_cast<std::int64_t>(M.Y) * D.Pitch +
                      static_cast<std::int64_t>(M.X) * Bpp;

  if (Plan.Fill) {
    // The fill pixel is packed once, over every channel the destination has, and then repeated.
    const std::uint32_t P = ChannelsToPixel(ValueAt(M, Plan.FillColour), D, ChannelSetOf(D));
    for (std::int32_t i = 0; i < Count; ++i) StorePixel(Out + std::int64_t(i) * Bpp, D.BitCount, P);
    return;
  }

  if (Plan.Runs) {
    InterpretRuns(M, Plan, Out, Count);
    return;
  }

  for (std::int32_t i = 0; i < Count; ++i) {
    // P starts at zero for each pixel so that no earlier pixel's value carries over.
    std::uint32_t P = 0;
    RunOps(M, Plan, 0, Plan.OpCount, Out, P);
    // The step, after every pixel including the last.
    for (int k = 0; k < Plan.ColourStepCount; ++k) {
      TColourSlot& S = M.ColourSlots[Plan.ColourSteps[k]];
      if (Plan.Form == TRenderForm::Mmx) {
        // Four independent 16-bit additions, each wrapping on its own.
        for (int c = 0; c < 4; ++c) S.Colour.W[c] = static_cast<std::uint16_t>(S.Colour.W[c] + S.Step.W[c]);
      } else {
        // Two 32-bit additions: a carry out of R runs into G, one out of B into A.
        for (int Pair = 0; Pair < 4; Pair += 2) {
          std::uint32_t a, b;
          std::memcpy(&a, &S.Colour.W[Pair], 4);
          std::memcpy(&b, &S.Step.W[Pair], 4);
          // R 0xFFF0 plus a step of 0x0020 leaves R at 0x0010 and adds one to G.
          a += b;
          std::memcpy(&S.Colour.W[Pair], &a, 4);
        }
      }
    }
    for (int k = 0; k < Plan.TextureStepCount; ++k) {
      const TSpanPlan::TTextureStep& St = Plan.TextureSteps[k];
      TTextureSlot& S = M.TextureSlots[St.Slot];
      // The sum is taken as unsigned so a wrap of the 16.16 coordinate is defined rather than a
      // signed overflow.
      S.U = static_cast<std::int32_t>(static_cast<std::uint32_t>(S.U) + static_cast<std::uint32_t>(St.DU));
      S.V = static_cast<std::int32_t>(static_cast<std::uint32_t>(S.V) + static_cast<std::uint32_t>(St.DV));
    }
    Out += Bpp;
  }
}

}  // namespace framework
