// The data formats that input devices are given: which byte of the device state each
// object (key, axis, button, point-of-view hat) lands in.
#pragma once

#include <cstdint>

#include "platform/core/WinTypes.h"

namespace platform {

struct DIOBJECTDATAFORMAT {
  const GUID* pguid;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
};

struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
  const DIOBJECTDATAFORMAT* rgodf;
};

constexpr DWORD DIDF_ABSAXIS = 0x1, DIDF_RELAXIS = 0x2;
constexpr DWORD DIDFT_AXIS = 0x3, DIDFT_BUTTON = 0xC, DIDFT_POV = 0x10, DIDFT_OPTIONAL = 0x80000000,
                DIDFT_ANYINSTANCE = 0xFFFF00;
constexpr DWORD DIDOI_ASPECTPOSITION = 0x100, DIDOI_ASPECTVELOCITY = 0x200, DIDOI_ASPECTACCEL = 0x300,
                DIDOI_ASPECTFORCE = 0x400;

extern const GUID GUID_Unknown, GUID_XAxis, GUID_YAxis, GUID_ZAxis, GUID_RxAxis, GUID_RyAxis, GUID_RzAxis, GUID_Slider,
    GUID_Button, GUID_Key, GUID_POV;

// The extended joystick state: 6 axes, 2 sliders, 4 hats, 128 buttons, then velocity,
// acceleration and force for the axes and sliders. 272 bytes.
struct DIJOYSTATE2 {
  LONG lX, lY, lZ, lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];
  BYTE rgbButtons[128];
  LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  LONG rglVSlider[2];
  LONG lAX, lAY, lAZ, lARx, lARy, lARz;
  LONG rglASlider[2];
  LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);

// Built once at start-up: 256 keys, and the 164 objects of the extended joystick.
const DIDATAFORMAT& c_dfDIKeyboard();
const DIDATAFORMAT& c_dfDIJoystick2();

}  // namespace platform
