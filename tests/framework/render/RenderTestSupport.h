// Fixtures shared by the renderer's tests: pixel buffers with guard bands, the usual
// formats, and a switch between the three ways a compiled plan can run.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/render/DXRender.h"

namespace rendertest {

using namespace framework;

// Pixel memory with Guard bytes of a known pattern before, after and right of every row,
// so a write outside the described surface shows up.
struct TGuardedImage {
  static constexpr int Guard = 16;
  std::vector<std::uint8_t> Memory;
  RenderSurface S;
  int RowBytes = 0;

  TGuardedImage(int Width, int Height, std::uint32_t BitCount) { Init(Width, Height, BitCount); }
  TGuardedImage() = default;

  void Init(int Width, int Height, std::uint32_t BitCount) {
    RowBytes = (Width * static_cast<int>(BitCount) + 7) / 8;
    const int Pitch = RowBytes + Guard;
    Memory.assign(static_cast<std::size_t>(Pitch) * Height + 2 * Guard, 0);
    for (std::size_t i = 0; i < Memory.size(); ++i) Memory[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    S = RenderSurface{};
    S.Width = Width;
    S.Height = Height;
    S.BitCount = BitCount;
    S.Pitch = Pitch;
    S.Bits = Memory.data() + Guard;
    S.PitchLog2 = HighestBit(static_cast<std::uint32_t>(Pitch));
  }
  std::uint8_t* Row(int y) { return S.Bits + static_cast<std::ptrdiff_t>(y) * S.Pitch; }
  std::uint32_t Pixel(int x, int y) {
    std::uint8_t* r = Row(y);
    switch (S.BitCount) {
      case 8: return r[x];
      case 16: { std::uint16_t v; std::memcpy(&v, r + 2 * x, 2); return v; }
      case 24: return r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16);
      case 32: { std::uint32_t v; std::memcpy(&v, r + 4 * x, 4); return v; }
      default: {
        const int PerByte = 8 / static_cast<int>(S.BitCount);
        const int Shift = (PerByte - 1 - x % PerByte) * static_cast<int>(S.BitCount);
        return (r[x / PerByte] >> Shift) & ((1u << S.BitCount) - 1);
      }
    }
  }
  void SetPixel(int x, int y, std::uint32_t v) {
    std::uint8_t* r = Row(y);
    switch (S.BitCount) {
      case 8: r[x] = static_cast<std::uint8_t>(v); break;
      case 16: { std::uint16_t w = static_cast<std::uint16_t>(v); std::memcpy(r + 2 * x, &w, 2); break; }
      case 24: r[3 * x] = v & 0xFF; r[3 * x + 1] = (v >> 8) & 0xFF; r[3 * x + 2] = (v >> 16) & 0xFF; break;
      case 32: std::memcpy(r + 4 * x, &v, 4); break;
      default: {
        const int PerByte = 8 / static_cast<int>(S.BitCount);
        const int Shift = (PerByte - 1 - x % PerByte) * static_cast<int>(S.BitCount);
        const std::uint8_t Mask = static_cast<std::uint8_t>(((1u << S.BitCount) - 1) << Shift);
        r[x / PerByte] = static_cast<std::uint8_t>((r[x / PerByte] & ~Mask) | ((v << Shift) & Mask));
      }
    }
  }
  void Fill(std::uint32_t v) {
    for (int y = 0; y < S.Height; ++y)
      for (int x = 0; x < S.Width; ++x) SetPixel(x, y, v);
  }
};

inline void SetRGB(RenderSurface& S, std::uint32_t R, std::uint32_t G, std::uint32_t B, std::uint32_t A = 0) {
  S.Kind = rskRGB;
  S.R = MakeChannel(R, false);
  S.G = MakeChannel(G, false);
  S.B = MakeChannel(B, false);
  S.A = MakeChannel(A, false);
}

inline void SetIndexed(RenderSurface& S) {
  S.Kind = rskIndexed;
  S.Index = MakeChannel((1u << S.BitCount) - 1, true);
  S.IndexAlpha = MakeChannel(0, false);
}

inline TGuardedImage Rgb565(int w, int h) {
  TGuardedImage I(w, h, 16);
  SetRGB(I.S, 0xF800, 0x07E0, 0x001F);
  return I;
}

// Runs one draw with the machine set to the given engine, form, vector width and row
// runs, and puts it back.
struct TEngineScope {
  TRenderEngine OldEngine;
  TRenderForm OldForm;
  bool OldWide, OldRuns;
  TEngineScope(TRenderEngine E, TRenderForm F, bool Wide = true, bool Runs = true) {
    TDXRMachine& M = *RenderMachine();
    OldEngine = M.Engine;
    OldForm = M.Form;
    OldWide = M.Wide;
    OldRuns = M.Runs;
    M.Engine = E;
    M.Form = F;
    M.Wide = Wide;
    M.Runs = Runs;
  }
  ~TEngineScope() {
    TDXRMachine& M = *RenderMachine();
    M.Engine = OldEngine;
    M.Form = OldForm;
    M.Wide = OldWide;
    M.Runs = OldRuns;
  }
};

}  // namespace rendertest
