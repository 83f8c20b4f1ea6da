// The code generator: one x86-64 span routine per compiled plan, written into the machine's
// code buffer while that buffer is writable (the caller makes it executable afterwards).
//
// The routine is an ordinary System V function, void Routine(int32 Count, TDXRMachine*).
// Register use for its whole life:
//   rbx  the machine (every field, slot and temporary is addressed from it)
//   r12  the destination pixel pointer
//   r13d the pixels left
//   r14  SaturateTable, r15 ClampTable
//   eax  the pixel just read (source or destination)
// and ecx, edx, esi, edi as scratch. The ops of a pixel leave rbp and r8-r11 alone: the runs
// of a scaled row keep their place there.
#include "framework/render/DXRender_plan.h"

#include <cstddef>

#if defined(__x86_64__)
#include <xbyak/xbyak.h>
#endif

namespace framework {

#if defined(__x86_64__)

namespace {

using namespace Xbyak;
using namespace Xbyak::util;

class TSpanEmitter : public CodeGenerator {
 public:
  TSpanEmitter(std::uint8_t* Buffer, std::size_t Size) : CodeGenerator(Size, Buffer) {}

  void Emit(const TDXRMachine& M, const TSpanPlan& Plan) {
    const RenderSurface& D = *Plan.Dest;
    const int Bpp = static_cast<int>(D.BitCount / 8);
    Label ReturnL;

    push(rbx);
    push(rbp);
    push(r12);
    push(r13);
    push(r14);
    push(r15);
    mov(rbx, rsi);
    mov(r13d, edi);
    mov(r14, reinterpret_cast<std::uint64_t>(&SaturateTable[0]));
    mov(r15, reinterpret_cast<std::uint64_t>(&ClampTable[0]));

    // Destination address: Bits + Y * Pitch + X * bytes per pixel.
    movsxd(rax, dword[rbx + TMachineLayout::Of(M, &M.Y)]);
    imul(rax, rax, D.Pitch);
    movsxd(rdx, dword[rbx + TMachineLayout::Of(M, &M.X)]);
    imul(rdx, rdx, Bpp);
    mov(r12, reinterpret_cast<std::uint64_t>(D.Bits));
    add(r12, rax);
    add(r12, rdx);

    if (Plan.Fill) {
      EmitFill(Plan, D, ReturnL);
    } else {
      if (Plan.Vector) {
        EmitVectorLoop(M, Plan, D);
        test(r13d, r13d);
        jle(ReturnL, T_NEAR);
      }
      if (Plan.RowCopy) EmitRowCopy(M, Plan, D, ReturnL);
      if (Plan.Runs)
        EmitRuns(M, Plan, D);
      else
        EmitPixelLoop(M, Plan, D, ReturnL);
    }

    L(ReturnL);
    if (Plan.UsesMmx) emms();
    pop(r15);
    pop(r14);
    pop(r13);
    pop(r12);
    pop(rbp);
    pop(rbx);
    ret();
  }

 private:
  static int Offset(int Value, int c) { return Value + 2 * c; }

  void Load(const RenderSurface& D) {
    switch (D.BitCount) {
      case 8:
        movzx(eax, byte[r12]);
        break;
      case 16:
        movzx(eax, word[r12]);
        break;
      case 24:
        movzx(eax, word[r12]);
        movzx(edx, byte[r12 + 2]);
        shl(edx, 16);
        or_(eax, edx);
        break;
      default:
        mov(eax, dword[r12]);
        break;
    }
  }

  // Stores eax (changed for 24 bits).
  void Store(const RenderSurface& D, const RegExp& At) {
    switch (D.BitCount) {
      case 8:
        mov(byte[At], al);
        break;
      case 16:
        mov(word[At], ax);
        break;
      case 24:
        mov(word[At], ax);
        shr(eax, 16);
        mov(byte[At + 2], al);
        break;
      default:
        mov(dword[At], eax);
        break;
    }
  }

  // eax = the destination pixel of the channel value at Value.
  void ChannelsToPixel(const RenderSurface& D, int Value, TRenderChannels Channels) {
    const TRenderChannel* C[4] = {&D.R, &D.G, &D.B, &D.A};
    xor_(eax, eax);
    for (int c = 0; c < 4; ++c) {
      if (!(Channels & (1 << c))) continue;
      movzx(edx, byte[rbx + Offset(Value, c) + 1]);
      if (C[c]->Shift != 0)
        shl(edx, static_cast<int>(C[c]->Shift));
      else if (C[c]->LeftShift != 0)
        shr(edx, static_cast<int>(C[c]->LeftShift));
      and_(edx, C[c]->Mask);
      or_(eax, edx);
    }
  }

  void ChannelFromPixel(const TRenderChannel& C, int Target, int c) {
    mov(edx, eax);
    and_(edx, C.Mask);
    if (C.Shift != 0)
      shr(edx, static_cast<int>(C.Shift));
    else if (C.LeftShift != 0)
      shl(edx, static_cast<int>(C.LeftShift));
    mov(byte[rbx + Offset(Target, c) + 1], dl);
  }

  void CopyWord(int From, int To, int c) {
    mov(dx, word[rbx + Offset(From, c)]);
    mov(word[rbx + Offset(To, c)], dx);
  }

  void EmitFill(const TSpanPlan& Plan, const RenderSurface& D, Label& ReturnL) {
    ChannelsToPixel(D, Plan.FillColour, ChannelSetOf(D));
    if (D.BitCount == 16) {
      Label Aligned, Pairs, Tail;
      movzx(eax, ax);
      mov(edx, eax);
      shl(edx, 16);
      or_(eax, edx);
      // One 16-bit pixel first when the pointer is 2 modulo 4, so the pairs are aligned.
      test(r12d, 2);
      jz(Aligned, T_NEAR);
      mov(word[r12], ax);
      add(r12, 2);
      dec(r13d);
      jle(ReturnL, T_NEAR);
      L(Aligned);
      mov(ecx, r13d);
      shr(ecx, 1);
      jz(Tail, T_NEAR);
      L(Pairs);
      mov(dword[r12], eax);
      add(r12, 4);
      dec(ecx);
      jnz(Pairs, T_NEAR);
      L(Tail);
      test(r13d, 1);
      jz(ReturnL, T_NEAR);
      mov(word[r12], ax);
    } else {
      Label Loop;
      mov(ecx, r13d);
      L(Loop);
      mov(dword[r12 + rcx * 4 - 4], eax);
      dec(ecx);
      jnz(Loop, T_NEAR);
    }
  }

  // Broadcasts a 16-bit constant to all eight words of X.
  void Broadcast(const Xmm& X, std::uint32_t Word) {
    mov(ecx, Word & 0xFFFF);
    movd(X, ecx);
    pshuflw(X, X, 0);
    punpcklqdq(X, X);
  }

  // One channel of eight pixels in Pix (X) into Out as 8-bit values in 16-bit lanes.
  void VectorChannel(const Xmm& Out, const Xmm& Pix, const Xmm& Mask, const TRenderChannel& C) {
    movdqa(Out, Pix);
    pand(Out, Mask);
    if (C.Shift)
      psrlw(Out, static_cast<int>(C.Shift));
    else if (C.LeftShift)
      psllw(Out, static_cast<int>(C.LeftShift));
  }

  // Eight pixels at a time while at least eight are left: the blend (operation 10) along a
  // row of a 16-bit source onto its own format. Red and green take the pair form
  // (L*A + R*(255-A)) >> 8; blue the single form R + (((L-R)*A) >> 8), which equals
  // (L*A + R*(256-A)) >> 8 and so stays inside 16-bit lanes. A wide plan first takes sixteen
  // at a time in 256-bit registers, then eight in their lower halves: the same arithmetic
  // lane by lane. A scaled row takes its eight source pixels through the column table's
  // groups (rdi), in order; without groups it leaves every pixel to the pixel loop.
  void EmitVectorLoop(const TDXRMachine& M, const TSpanPlan& Plan, const RenderSurface& D) {
    const TSpanOp& Read = Plan.Ops[0];
    const TTextureSlot& Slot = M.TextureSlots[Read.Slot];
    const RenderSurface& S = *Read.Surface;
    const bool Keyed = Plan.Ops[1].Code == TSpanOpCode::KeyTest;
    const TKeyTest K = KeyTestOf(S, Slot.ColorKey);
    const TVectorBlend V{{D.R, D.G, D.B}, Keyed && K.Mask == 0xFFFFFFFFu && K.Key <= 0xFFFF,
                         TMachineLayout::Of(M, &Slot.U), Plan.Columns ? Plan.RowDU : 0x10000, Plan.Columns};

    movzx(edx, byte[rbx + Plan.VectorAlpha + 1]);
    movd(xmm14, edx);
    pshuflw(xmm14, xmm14, 0);
    punpcklqdq(xmm14, xmm14);  // A
    Broadcast(xmm13, 255);
    psubw(xmm13, xmm14);        // 255 - A
    Broadcast(xmm12, 256);
    psubw(xmm12, xmm14);        // 256 - A
    for (int c = 0; c < 3; ++c) Broadcast(Xmm(9 + c), V.C[c].Mask);
    if (V.KeyCanMatch) Broadcast(xmm15, K.Key);

    SourceRow(M, Slot);  // V does not change along the row

    if (Plan.Wide) {
      for (int r = 9; r <= 15; ++r) vpbroadcastq(Ymm(r), Xmm(r));
      Label Loop, Done;
      L(Loop);
      cmp(r13d, 16);
      jl(Done, T_NEAR);
      VectorStepVex(V, 16);
      jmp(Loop, T_NEAR);
      L(Done);
      Label Short;
      cmp(r13d, 8);
      jl(Short, T_NEAR);
      VectorStepVex(V, 8);
      L(Short);
      vzeroupper();
      return;
    }
    Label Loop, Done;
    if (V.Scaled) {
      cmp(dword[rbx + TMachineLayout::Of(M, &M.ColumnGroupCount)], 0);
      je(Done, T_NEAR);
      mov(rdi, qword[rbx + TMachineLayout::Of(M, &M.ColumnGroups)]);
    }
    L(Loop);
    cmp(r13d, 8);
    jl(Done, T_NEAR);
    VectorStepSse(V);
    jmp(Loop, T_NEAR);
    L(Done);
  }

  struct TVectorBlend {
    TRenderChannel C[3];
    bool KeyCanMatch;
    int UOff;
    std::int32_t DU;
    bool Scaled;
  };

  // Moves on past Pixels pixels of the span.
  void VectorAdvance(const TVectorBlend& V, int Pixels) {
    add(dword[rbx + V.UOff], static_cast<std::int32_t>(static_cast<std::uint32_t>(V.DU) * Pixels));
    add(r12, 2 * Pixels);
    sub(r13d, Pixels);
  }

  void VectorStepSse(const TVectorBlend& V) {
    if (V.Scaled) {
      mov(edx, dword[rdi + offsetof(TDXRMachine::TColumnGroup, Source)]);
      movdqu(xmm0, ptr[rsi + rdx]);
      pshufb(xmm0, ptr[rdi]);
      add(rdi, sizeof(TDXRMachine::TColumnGroup));
    } else {
      mov(ecx, dword[rbx + V.UOff]);
      shr(ecx, 16);
      movdqu(xmm0, ptr[rsi + rcx * 2]);
    }
    movdqu(xmm1, ptr[r12]);
    pxor(xmm4, xmm4);
    for (int c = 0; c < 3; ++c) {
      const Xmm Mask(9 + c);
      VectorChannel(xmm2, xmm0, Mask, V.C[c]);
      VectorChannel(xmm3, xmm1, Mask, V.C[c]);
      pmullw(xmm2, xmm14);
      pmullw(xmm3, c < 2 ? xmm13 : xmm12);
      paddw(xmm2, xmm3);
      psrlw(xmm2, 8);
      if (V.C[c].Shift)
        psllw(xmm2, static_cast<int>(V.C[c].Shift));
      else if (V.C[c].LeftShift)
        psrlw(xmm2, static_cast<int>(V.C[c].LeftShift));
      pand(xmm2, Mask);
      por(xmm4, xmm2);
    }
    if (V.KeyCanMatch) {
      // Keyed pixels keep the destination.
      movdqa(xmm5, xmm0);
      pcmpeqw(xmm5, xmm15);
      pand(xmm1, xmm5);
      pandn(xmm5, xmm4);
      por(xmm5, xmm1);
      movdqu(ptr[r12], xmm5);
    } else {
      movdqu(ptr[r12], xmm4);
    }
    VectorAdvance(V, 8);
  }

  // The same step in three-operand form, on 16 pixels (256-bit registers) or 8.
  void VectorStepVex(const TVectorBlend& V, int Pixels) {
    auto R = [Pixels](int i) -> Xmm { return Pixels == 16 ? Xmm(Ymm(i)) : Xmm(i); };
    auto Shift = [this](const Xmm& X, std::uint32_t Left, std::uint32_t Right) {
      if (Left)
        vpsllw(X, X, static_cast<std::uint8_t>(Left));
      else if (Right)
        vpsrlw(X, X, static_cast<std::uint8_t>(Right));
    };
    mov(ecx, dword[rbx + V.UOff]);
    shr(ecx, 16);
    vmovdqu(R(0), ptr[rsi + rcx * 2]);
    vmovdqu(R(1), ptr[r12]);
    vpxor(R(4), R(4), R(4));
    for (int c = 0; c < 3; ++c) {
      const TRenderChannel& C = V.C[c];
      vpand(R(2), R(0), R(9 + c));
      Shift(R(2), C.LeftShift, C.Shift);
      vpand(R(3), R(1), R(9 + c));
      Shift(R(3), C.LeftShift, C.Shift);
      vpmullw(R(2), R(2), R(14));
      vpmullw(R(3), R(3), R(c < 2 ? 13 : 12));
      vpaddw(R(2), R(2), R(3));
      vpsrlw(R(2), R(2), 8);
      Shift(R(2), C.Shift, C.LeftShift);
      vpand(R(2), R(2), R(9 + c));
      vpor(R(4), R(4), R(2));
    }
    if (V.KeyCanMatch) {
      vpcmpeqw(R(5), R(0), R(15));
      vpblendvb(R(4), R(4), R(1), R(5));  // keyed pixels keep the destination
    }
    vmovdqu(ptr[r12], R(4));
    VectorAdvance(V, Pixels);
  }

  // rsi = the row of the slot's source at its V.
  void SourceRow(const TDXRMachine& M, const TTextureSlot& S) {
    const RenderSurface& Src = *S.Surface;
    mov(edx, dword[rbx + TMachineLayout::Of(M, &S.V)]);
    shr(edx, 16);
    const std::int64_t Pitch = Src.Pitch;
    const std::int64_t Pow = std::int64_t(1) << (Src.PitchLog2 & 31);
    if (Pitch == Pow) {
      if (Src.PitchLog2) shl(rdx, static_cast<int>(Src.PitchLog2));
    } else if (Pitch == -Pow) {
      if (Src.PitchLog2) shl(rdx, static_cast<int>(Src.PitchLog2));
      neg(rdx);
    } else {
      imul(rdx, rdx, Src.Pitch);
    }
    mov(rsi, reinterpret_cast<std::uint64_t>(Src.Bits));
    add(rsi, rdx);
  }

  // The slot's U moves on past the whole span at once: U + Count * DU, wrapping as the
  // steps one by one would.
  void AdvanceRow(const TDXRMachine& M, const TSpanPlan& Plan) {
    imul(eax, r13d, Plan.RowDU);
    add(dword[rbx + TMachineLayout::Of(M, &M.TextureSlots[Plan.RowSlot].U)], eax);
  }

  // Pixel by pixel: the first pixel at once, every later one after a step.
  void EmitPixelLoop(const TDXRMachine& M, const TSpanPlan& Plan, const RenderSurface& D, Label& ReturnL) {
    const int Bpp = static_cast<int>(D.BitCount / 8);
    Label StepL, BodyL;
    jmp(BodyL, T_NEAR);

    L(StepL);
    for (int k = 0; k < Plan.ColourStepCount; ++k) {
      const TColourSlot& S = M.ColourSlots[Plan.ColourSteps[k]];
      const int C = TMachineLayout::Of(M, &S.Colour), St = TMachineLayout::Of(M, &S.Step);
      if (Plan.Form == TRenderForm::Mmx) {
        movq(mm0, qword[rbx + C]);
        paddw(mm0, qword[rbx + St]);
        movq(qword[rbx + C], mm0);
      } else {
        mov(ecx, dword[rbx + St]);
        add(dword[rbx + C], ecx);
        mov(ecx, dword[rbx + St + 4]);
        add(dword[rbx + C + 4], ecx);
      }
    }
    for (int k = 0; k < Plan.TextureStepCount; ++k) {
      const TSpanPlan::TTextureStep& St = Plan.TextureSteps[k];
      const TTextureSlot& S = M.TextureSlots[St.Slot];
      if (St.DU != 0) add(dword[rbx + TMachineLayout::Of(M, &S.U)], St.DU);
      if (St.DV != 0) add(dword[rbx + TMachineLayout::Of(M, &S.V)], St.DV);
    }
    if (Bpp == 1)
      inc(r12);
    else
      add(r12, Bpp);
    dec(r13d);
    jle(ReturnL, T_NEAR);

    L(BodyL);
    for (int k = 0; k < Plan.OpCount; ++k) EmitOp(M, Plan, Plan.Ops[k], StepL);
    jmp(StepL, T_NEAR);
  }

  // A scaled row by runs of the column table (ColumnRuns, which add up to the count): the
  // source ops once a run, the others for each of its pixels. rbp walks the runs, r8 holds
  // the source row, r9d the pixel read, r10d the pixels left of the run; the ops use none.
  void EmitRuns(const TDXRMachine& M, const TSpanPlan& Plan, const RenderSurface& D) {
    const TTextureSlot& Slot = M.TextureSlots[Plan.RowSlot];
    const int Bpp = static_cast<int>(D.BitCount / 8);
    Label RunLoop, Pixel, Skip, Next;
    AdvanceRow(M, Plan);
    SourceRow(M, Slot);
    mov(r8, rsi);
    mov(rbp, qword[rbx + TMachineLayout::Of(M, &M.ColumnRuns)]);
    L(RunLoop);
    mov(rsi, r8);
    mov(ecx, dword[rbp]);
    ReadPixel(*Slot.Surface);
    for (int k = 1; k < Plan.SourceOps; ++k) EmitOp(M, Plan, Plan.Ops[k], Skip);
    mov(r9d, eax);
    mov(r10d, dword[rbp + 4]);
    L(Pixel);
    mov(eax, r9d);
    for (int k = Plan.SourceOps; k < Plan.OpCount; ++k) EmitOp(M, Plan, Plan.Ops[k], Skip);
    add(r12, Bpp);
    dec(r10d);
    jnz(Pixel, T_NEAR);
    jmp(Next, T_NEAR);
    L(Skip);  // a keyed source pixel: its run keeps the destination
    imul(eax, dword[rbp + 4], Bpp);
    add(r12, rax);
    L(Next);
    add(rbp, sizeof(TDXRMachine::TColumnRun));
    sub(r13d, dword[rbp - 4]);
    jg(RunLoop, T_NEAR);
  }

  // The key test of 16 bytes of pixels, when the key can match: xmm15 the key and xmm14 the
  // mask in every pixel.
  struct TRowKey {
    bool Test = false, Masked = false;
    int Bpp = 0;
  };

  TRowKey RowKeySetup(const TDXRMachine& M, const TSpanPlan& Plan, const RenderSurface& S) {
    TRowKey K;
    K.Bpp = static_cast<int>(S.BitCount / 8);
    if (Plan.Ops[1].Code != TSpanOpCode::KeyTest) return K;
    const TKeyTest T = KeyTestOf(S, M.TextureSlots[Plan.RowSlot].ColorKey);
    const platform::TNormalKey N = platform::NormaliseSpanKey(static_cast<int>(S.BitCount), T.Mask, T.Key);
    if (!N.Matchable) return K;  // no pixel can match: a plain copy
    const std::uint32_t Lane = S.BitCount == 32 ? 0xFFFFFFFFu : (1u << S.BitCount) - 1;
    const std::uint32_t Repeat = K.Bpp == 1 ? 0x01010101u : K.Bpp == 2 ? 0x00010001u : 1u;
    K.Test = true;
    K.Masked = N.Key.Mask != Lane;
    mov(ecx, N.Key.Key * Repeat);
    movd(xmm15, ecx);
    pshufd(xmm15, xmm15, 0);
    if (K.Masked) {
      mov(ecx, N.Key.Mask * Repeat);
      movd(xmm14, ecx);
      pshufd(xmm14, xmm14, 0);
    }
    return K;
  }

  // Stores the pixels in X at At, leaving keyed pixels as they are. Uses xmm1 and xmm2.
  void RowStore(const TRowKey& K, const Xmm& X, const RegExp& At) {
    if (!K.Test) {
      movdqu(ptr[At], X);
      return;
    }
    movdqa(xmm1, X);
    if (K.Masked) pand(xmm1, xmm14);
    if (K.Bpp == 1)
      pcmpeqb(xmm1, xmm15);
    else if (K.Bpp == 2)
      pcmpeqw(xmm1, xmm15);
    else
      pcmpeqd(xmm1, xmm15);
    movdqu(xmm2, ptr[At]);
    pand(xmm2, xmm1);
    pandn(xmm1, X);
    por(xmm1, xmm2);
    movdqu(ptr[At], xmm1);
  }

  // A copy of the source pixels as they stand, 16 bytes at a time, for a span of at least
  // 16 bytes: straight from the source for a step of one pixel (the last 16 bytes taken
  // again from the end, which stores what they hold already) or of half a pixel (each
  // source pixel twice, when the span starts on the first of the two and is of even
  // length), else through the column table's groups. Falls through when it cannot.
  void EmitRowCopy(const TDXRMachine& M, const TSpanPlan& Plan, const RenderSurface& D, Label& ReturnL) {
    const TTextureSlot& Slot = M.TextureSlots[Plan.RowSlot];
    const int Bpp = static_cast<int>(D.BitCount / 8), G = 16 / Bpp;
    const int UOff = TMachineLayout::Of(M, &Slot.U);
    Label Not;
    cmp(r13d, G);
    jl(Not, T_NEAR);
    const TRowKey K = RowKeySetup(M, Plan, *Slot.Surface);
    SourceRow(M, Slot);
    auto Straight = [&](int Step) {
      // rsi: the first source pixel; Step destination pixels a source pixel.
      mov(ecx, dword[rbx + UOff]);
      shr(ecx, 16);
      lea(rsi, ptr[rsi + rcx * Bpp]);
      AdvanceRow(M, Plan);
      Label Loop;
      L(Loop);
      movdqu(xmm0, ptr[rsi]);
      if (Step == 2) {
        movdqa(xmm3, xmm0);
        if (Bpp == 1) {
          punpcklbw(xmm0, xmm0);
          punpckhbw(xmm3, xmm3);
        } else if (Bpp == 2) {
          punpcklwd(xmm0, xmm0);
          punpckhwd(xmm3, xmm3);
        } else {
          punpckldq(xmm0, xmm0);
          punpckhdq(xmm3, xmm3);
        }
        RowStore(K, xmm3, r12 + 16);
      }
      RowStore(K, xmm0, r12);
      add(rsi, 16);
      add(r12, 16 * Step);
      sub(r13d, G * Step);
      cmp(r13d, G * Step);
      jge(Loop, T_NEAR);
      test(r13d, r13d);
      jz(ReturnL, T_NEAR);
      // The last G * Step pixels, ending where the span ends.
      mov(eax, r13d);
      sub(eax, G * Step);
      movsxd(rax, eax);
      imul(rdx, rax, Bpp);
      add(r12, rdx);
      if (Step == 2) sar(rax, 1);
      imul(rax, rax, Bpp);
      add(rsi, rax);
      mov(r13d, G * Step);
      jmp(Loop, T_NEAR);
    };
    if (Plan.RowDU == 0x10000) {
      Straight(1);
    } else {
      Label Groups;
      if (Plan.RowDU == 0x8000) {
        test(dword[rbx + UOff], 0x8000);
        jnz(Groups, T_NEAR);
        test(r13d, 1);
        jnz(Groups, T_NEAR);
        cmp(r13d, 2 * G);
        jl(Groups, T_NEAR);
        Straight(2);
      }
      L(Groups);
      if (Plan.Shuffle) {
        Label Loop;
        mov(ecx, dword[rbx + TMachineLayout::Of(M, &M.ColumnGroupCount)]);
        test(ecx, ecx);
        jz(Not, T_NEAR);
        AdvanceRow(M, Plan);
        mov(rdi, qword[rbx + TMachineLayout::Of(M, &M.ColumnGroups)]);
        L(Loop);
        mov(edx, dword[rdi + offsetof(TDXRMachine::TColumnGroup, Source)]);
        movdqu(xmm0, ptr[rsi + rdx]);
        pshufb(xmm0, ptr[rdi]);
        mov(edx, dword[rdi + offsetof(TDXRMachine::TColumnGroup, Dest)]);
        RowStore(K, xmm0, r12 + rdx);
        add(rdi, sizeof(TDXRMachine::TColumnGroup));
        dec(ecx);
        jnz(Loop, T_NEAR);
        jmp(ReturnL, T_NEAR);
      }
    }
    L(Not);
  }

  void ReadSource(const TDXRMachine& M, const TTextureSlot& S) {
    SourceRow(M, S);
    mov(ecx, dword[rbx + TMachineLayout::Of(M, &S.U)]);
    shr(ecx, 16);
    ReadPixel(*S.Surface);
  }

  // eax = the pixel at column ecx of the row at rsi.
  void ReadPixel(const RenderSurface& Src) {
    switch (Src.BitCount) {
      case 1:
      case 2:
      case 4: {
        const int PerByte = 8 / static_cast<int>(Src.BitCount);
        const int Log2PerByte = PerByte == 8 ? 3 : PerByte == 4 ? 2 : 1;
        mov(edx, ecx);
        shr(ecx, Log2PerByte);
        movzx(eax, byte[rsi + rcx]);
        and_(edx, PerByte - 1);
        mov(ecx, PerByte - 1);
        sub(ecx, edx);
        if (Src.BitCount != 1) shl(ecx, Src.BitCount == 2 ? 1 : 2);
        shr(eax, cl);
        and_(eax, (1 << Src.BitCount) - 1);
        break;
      }
      case 8:
        movzx(eax, byte[rsi + rcx]);
        break;
      case 16:
        movzx(eax, word[rsi + rcx * 2]);
        break;
      case 24:
        lea(rcx, ptr[rcx + rcx * 2]);
        movzx(eax, word[rsi + rcx]);
        movzx(edx, byte[rsi + rcx + 2]);
        shl(edx, 16);
        or_(eax, edx);
        break;
      default:
        mov(eax, dword[rsi + rcx * 4]);
        break;
    }
  }

  void PixelToChannels(const TSpanOp& Op) {
    const RenderSurface& S = *Op.Surface;
    if (S.Kind == rskRGB) {
      const TRenderChannel* C[4] = {&S.R, &S.G, &S.B, &S.A};
      for (int c = 0; c < 4; ++c) {
        if (!(Op.Channels & (1 << c))) continue;
        if (C[c]->Mask == 0)
          CopyWord(Op.Defaults, Op.Target, c);
        else
          ChannelFromPixel(*C[c], Op.Target, c);
      }
      return;
    }
    if (Op.Channels & chColour) {
      if (S.Index.Mask == 0) {
        for (int c = 0; c < 3; ++c)
          if (Op.Channels & (1 << c)) CopyWord(Op.Defaults, Op.Target, c);
      } else {
        mov(edx, eax);
        and_(edx, S.Index.Mask);
        if (S.Index.Shift) shr(edx, static_cast<int>(S.Index.Shift));
        mov(rsi, reinterpret_cast<std::uint64_t>(&S.Palette[0]));
        for (int c = 0; c < 3; ++c) {
          if (!(Op.Channels & (1 << c))) continue;
          mov(cl, byte[rsi + rdx * 4 + c]);
          mov(byte[rbx + Offset(Op.Target, c) + 1], cl);
        }
      }
    }
    if (Op.Channels & chAlpha) {
      if (S.IndexAlpha.Mask == 0)
        CopyWord(Op.Defaults, Op.Target, 3);
      else
        ChannelFromPixel(S.IndexAlpha, Op.Target, 3);
    }
  }

  void EmitOp(const TDXRMachine& M, const TSpanPlan& Plan, const TSpanOp& Op, Label& StepL) {
    switch (Op.Code) {
      case TSpanOpCode::ReadSource:
        ReadSource(M, M.TextureSlots[Op.Slot]);
        break;
      case TSpanOpCode::KeyTest: {
        const TTextureSlot& S = M.TextureSlots[Op.Slot];
        const TKeyTest K = KeyTestOf(*S.Surface, S.ColorKey);
        if (K.Mask == 0xFFFFFFFFu) {
          cmp(eax, K.Key);
        } else {
          mov(edx, eax);
          and_(edx, K.Mask);
          cmp(edx, K.Key);
        }
        je(StepL, T_NEAR);
        break;
      }
      case TSpanOpCode::PixelToChannels:
        PixelToChannels(Op);
        break;
      case TSpanOpCode::LoadDest:
        Load(*Plan.Dest);
        break;
      case TSpanOpCode::Blend:
        Blend(Op);
        break;
      case TSpanOpCode::StoreChannels:
        ChannelsToPixel(*Plan.Dest, Op.Left, Op.Channels);
        Store(*Plan.Dest, r12);
        break;
      case TSpanOpCode::StoreRaw:
        Store(*Plan.Dest, r12);
        break;
    }
  }

  Address Hi(int Value, int c) { return byte[rbx + Offset(Value, c) + 1]; }
  Address Word(int Value, int c) { return word[rbx + Offset(Value, c)]; }
  Address Quad(int Value) { return qword[rbx + Value]; }

  void Copy8(int From, int To, bool Packed) {
    if (Packed) {
      movq(mm0, Quad(From));
      movq(Quad(To), mm0);
    } else {
      mov(ecx, dword[rbx + From]);
      mov(dword[rbx + To], ecx);
      mov(ecx, dword[rbx + From + 4]);
      mov(dword[rbx + To + 4], ecx);
    }
  }

  void Blend(const TSpanOp& Op) {
    const int T = Op.Target, Lv = Op.Left, Rv = Op.Right;
    const TRenderChannels Ch = Op.Channels;
    auto Need = [Ch](int c) { return (Ch & (1 << c)) != 0; };

    if (Op.Mmx) {
      switch (Op.Op) {
        case 1:
          Copy8(Lv, T, true);
          return;
        case 2:
          Copy8(Rv, T, true);
          return;
        case 3:
        case 14:
          movq(mm0, Quad(Lv));
          paddusw(mm0, Quad(Rv));
          movq(Quad(T), mm0);
          if (Op.Op == 14 && Need(3)) {
            mov(cl, Hi(Rv, 3));
            mov(Hi(T, 3), cl);
          }
          return;
        case 4:
        case 5:
          movq(mm0, Quad(Op.Op == 4 ? Lv : Rv));
          psubusw(mm0, Quad(Op.Op == 4 ? Rv : Lv));
          movq(Quad(T), mm0);
          return;
        case 6:
          movq(mm0, Quad(Lv));
          movq(mm1, Quad(Rv));
          psrlw(mm0, 1);
          psrlw(mm1, 1);
          pmulhw(mm0, mm1);
          psllw(mm0, 2);
          movq(Quad(T), mm0);
          return;
        case 12:
          if ((Ch & chColour) && T != Lv) Copy8(Lv, T, true);
          if (Need(3)) {
            mov(cl, Hi(Rv, 3));
            mov(Hi(T, 3), cl);
          }
          return;
        default:
          break;
      }
    }

    switch (Op.Op) {
      case 0:
        mov(dword[rbx + T], 0);
        mov(dword[rbx + T + 4], 0);
        return;
      case 1:
        if (T != Lv) Copy8(Lv, T, false);
        return;
      case 2:
        if (T != Rv) Copy8(Rv, T, false);
        return;
      case 3:
      case 14:
        for (int c = 0; c < (Op.Op == 14 ? 3 : 4); ++c) {
          if (!Need(c)) continue;
          movzx(ecx, Hi(Lv, c));
          movzx(edx, Hi(Rv, c));
          add(ecx, edx);
          movzx(ecx, byte[r14 + rcx]);
          mov(Hi(T, c), cl);
        }
        if (Op.Op == 14 && Need(3) && T != Rv) {
          mov(cl, Hi(Rv, 3));
          mov(Hi(T, 3), cl);
        }
        return;
      case 4:
      case 5:
        for (int c = 0; c < 4; ++c) {
          if (!Need(c)) continue;
          movzx(ecx, Hi(Op.Op == 4 ? Lv : Rv, c));
          movzx(edx, Hi(Op.Op == 4 ? Rv : Lv, c));
          sub(rcx, rdx);
          movzx(ecx, byte[r15 + rcx + 255]);
          mov(Hi(T, c), cl);
        }
        return;
      case 6:
      case 13:
        for (int c = 0; c < (Op.Op == 13 ? 3 : 4); ++c) {
          if (!Need(c)) continue;
          movzx(ecx, Hi(Lv, c));
          movzx(edx, Hi(Rv, c));
          imul(ecx, edx);
          shr(ecx, 8);
          mov(Hi(T, c), cl);
        }
        if (Op.Op == 13 && Need(3) && T != Lv) {
          mov(cl, Hi(Lv, 3));
          mov(Hi(T, 3), cl);
        }
        return;
      case 7:
        movzx(esi, Hi(Lv, 3));
        for (int Pair = 0; Pair < 4; Pair += 2) {
          const bool Both = Need(Pair) && Need(Pair + 1);
          for (int c = Pair; c < Pair + 2; ++c) {
            if (!Need(c)) continue;
            movzx(ecx, Hi(Lv, c));
            imul(ecx, esi);
            if (Both) {
              mov(Word(T, c), cx);
            } else {
              shr(ecx, 8);
              mov(Hi(T, c), cl);
            }
          }
        }
        return;
      case 8:
      case 9:
        movzx(esi, Hi(Lv, 3));
        for (int c = 0; c < 4; ++c) {
          if (!Need(c)) continue;
          movzx(ecx, Hi(Lv, c));
          imul(ecx, esi);
          shr(ecx, 8);
          movzx(edx, Hi(Rv, c));
          if (Op.Op == 8) {
            add(ecx, edx);
            movzx(ecx, byte[r14 + rcx]);
          } else {
            sub(rdx, rcx);
            movzx(ecx, byte[r15 + rdx + 255]);
          }
          mov(Hi(T, c), cl);
        }
        return;
      case 10:
      case 11:
        // esi: the weight of L, edi: 255 minus it.
        movzx(esi, Hi(Lv, 3));
        if (Op.Op == 11) {
          mov(edi, esi);
          mov(esi, 255);
          sub(esi, edi);
        }
        mov(edi, 255);
        sub(edi, esi);
        for (int Pair = 0; Pair < 4; Pair += 2) {
          const bool Both = Need(Pair) && Need(Pair + 1);
          for (int c = Pair; c < Pair + 2; ++c) {
            if (!Need(c)) continue;
            movzx(ecx, Hi(Lv, c));
            movzx(edx, Hi(Rv, c));
            if (Both) {
              imul(ecx, esi);
              imul(edx, edi);
              add(ecx, edx);
              mov(Word(T, c), cx);
            } else {
              sub(ecx, edx);
              imul(ecx, esi);
              sar(ecx, 8);
              add(ecx, edx);
              mov(Hi(T, c), cl);
            }
          }
        }
        return;
      case 12:
        if ((Ch & chColour) && T != Lv) Copy8(Lv, T, false);
        if (Need(3)) {
          mov(cl, Hi(Rv, 3));
          mov(Hi(T, 3), cl);
        }
        return;
      default:
        throw Xbyak::Error(ERR_INTERNAL);
    }
  }
};

}  // namespace

std::size_t EmitSpanCode(const TDXRMachine& M, const TSpanPlan& Plan, std::uint8_t* Buffer,
                         std::size_t Size) {
  try {
    TSpanEmitter E(Buffer, Size);
    E.Emit(M, Plan);
    E.ready();
    return E.getSize();
  } catch (const Xbyak::Error&) {
    // Too large for the buffer, or something the emitter cannot encode: the interpreter
    // draws instead.
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

#else

std::size_t EmitSpanCode(const TDXRMachine&, const TSpanPlan&, std::uint8_t*, std::size_t) {
  return 0;  // no generator for this processor: the interpreter draws
}

#endif

}  // namespace framework
