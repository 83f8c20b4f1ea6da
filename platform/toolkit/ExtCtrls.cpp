// The picture control.
#include "platform/toolkit/ExtCtrls.h"

namespace platform {

// The default size is 105 by 105; the centring arithmetic in Paint is based on Width and Height.
TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  Width = 105;
  Height = 105;
  // Any change that FPicture reports repaints the control, so assigning a new graphic needs no
  // extra call.
  FPicture.OnChange = [this](TPicture*) { Invalidate(); };
}

void TImage::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Invalidate();
}

void TImage::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  Invalidate();
}

void TImage::Paint() {
  TGraphic* g = FPicture.Graphic();
  if (!g || g->Empty()) return;
  // Stretch takes precedence over Center when both are set.
  if (FStretch) {
    Canvas()->StretchDraw(ClientRect(), g);
  } else if (FCenter) {
    // For example, a 40x30 graphic in a 105x105 control is drawn at (32, 37), because integer
    // division drops the half pixel.
    Canvas()->Draw((Width - g->Width()) / 2, (Height - g->Height()) / 2, g);
  } else {
    Canvas()->Draw(0, 0, g);
  }
}

}  // namespace platform
