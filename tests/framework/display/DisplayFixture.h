// The display control as the tests put it on a form: the DirectDraw stand-in registered
// and reset, a windowed control of one size whose surface has that size too.
#pragma once

#include "framework/display/DXDraws.h"
#include "platform/ddraw/DDraw.h"

namespace testing_support {

inline framework::TDXDraw* MakeTestDisplay(platform::TForm* Form, int Width, int Height) {
  platform::RegisterDDrawLibrary();
  platform::DDrawResetDisplay();
  auto* dx = new framework::TDXDraw(Form);
  dx->SetParent(Form);
  dx->SetAutoSize(false);
  dx->Width = Width;
  dx->Height = Height;
  dx->SetSurfaceWidth(Width);
  dx->SetSurfaceHeight(Height);
  return dx;
}

}  // namespace testing_support
