// The picture control: a picture of any registered kind (bitmap, JPEG) on the form; and
// the bevel cuts of framed controls.
#pragma once

#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Graphics.h"

namespace platform {

// The cut of a bevel: none, sunken, raised, or a blank space.
enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);
  std::string ClassName() const override { return "TImage"; }

  TPicture& Picture() { return FPicture; }
  // Stretched over the whole control; else centred (Center) or at the top-left.
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);

 protected:
  void Paint() override;

 private:
  TPicture FPicture;
  bool FStretch = false;
  bool FCenter = false;
};

}  // namespace platform
