// The multimedia joystick calls, the path a program takes when DirectInput is missing:
// joystick numbers 0..15 are the provider's attached joysticks in order. Positions run
// 0..65535 on every axis (32767 or 32768 at rest, as the hardware lies), buttons are a bit
// mask of the first 32, and the point of view is in hundredths of a degree (0xFFFF: centred).
#pragma once

#include "platform/core/WinTypes.h"

namespace platform {

constexpr UINT JOYERR_NOERROR = 0, MMSYSERR_BADDEVICEID = 2, MMSYSERR_NODRIVER = 6, MMSYSERR_INVALPARAM = 11,
               JOYERR_PARMS = 165, JOYERR_NOCANDO = 166, JOYERR_UNPLUGGED = 167;
constexpr UINT JOYSTICKID1 = 0, JOYSTICKID2 = 1;
constexpr DWORD JOY_RETURNX = 0x1, JOY_RETURNY = 0x2, JOY_RETURNZ = 0x4, JOY_RETURNR = 0x8, JOY_RETURNU = 0x10,
                JOY_RETURNV = 0x20, JOY_RETURNPOV = 0x40, JOY_RETURNBUTTONS = 0x80, JOY_RETURNRAWDATA = 0x100,
                JOY_RETURNPOVCTS = 0x200, JOY_RETURNCENTERED = 0x400, JOY_RETURNALL = 0xFF;
constexpr DWORD JOY_POVCENTERED = 0xFFFF;
constexpr UINT JOYCAPS_HASZ = 0x1, JOYCAPS_HASR = 0x2, JOYCAPS_HASU = 0x4, JOYCAPS_HASV = 0x8, JOYCAPS_HASPOV = 0x10,
               JOYCAPS_POV4DIR = 0x20, JOYCAPS_POVCTS = 0x40;

struct JOYCAPSA {
  WORD wMid;
  WORD wPid;
  char szPname[32];
  UINT wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
  UINT wNumButtons;
  UINT wPeriodMin, wPeriodMax;
  UINT wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
  UINT wCaps;
  UINT wMaxAxes;
  UINT wNumAxes;
  UINT wMaxButtons;
  char szRegKey[32];
  char szOEMVxD[260];
};
static_assert(sizeof(JOYCAPSA) == 404);

struct JOYINFOEX {
  DWORD dwSize;  // 52
  DWORD dwFlags;
  DWORD dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
  DWORD dwButtons;
  DWORD dwButtonNumber;
  DWORD dwPOV;
  DWORD dwReserved1, dwReserved2;
};
static_assert(sizeof(JOYINFOEX) == 52);

// 16: the numbers a program may ask about.
UINT joyGetNumDevs();
// JOYERR_PARMS for a number beyond 15, JOYERR_UNPLUGGED when nothing is attached there,
// MMSYSERR_INVALPARAM for a wrong record size.
UINT joyGetDevCapsA(UINT_PTR JoyID, JOYCAPSA* Caps, UINT Size);
// The same errors; the record is left as it was on failure.
UINT joyGetPosEx(UINT JoyID, JOYINFOEX* Info);

}  // namespace platform
