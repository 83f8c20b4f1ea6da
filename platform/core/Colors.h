// Colours as the forms and the framework name them: $00BBGGRR values, and the system
// colours as $80000000 plus their index.
#pragma once

#include <cstdint>

namespace platform {

using TColor = std::int32_t;
// Values are $00BBGGRR, so red sits in the low byte: clRed is 0x0000FF and clBlue is 0xFF0000, and
// each gray has three equal bytes.
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
// The top bit alone; as a signed TColor it is negative, which keeps system colours apart from the
// RGB values above.
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
// Each system colour ORs its index into the low bits, e.g. clBtnFace = 0x80000000 | 15 =
// 0x8000000F.
constexpr TColor clBackground = clSystemColor | 1, clWindow = clSystemColor | 5, clWindowText = clSystemColor | 8,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16, clGrayText = clSystemColor | 17,
                 clBtnText = clSystemColor | 18, clBtnHighlight = clSystemColor | 20,
                 cl3DDkShadow = clSystemColor | 21, cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23,
                 clInfoBk = clSystemColor | 24;

}  // namespace platform
