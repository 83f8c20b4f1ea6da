/*
 * Implements the multimedia joystick calls on top of whichever joystick provider is current. A
 * joystick number is an index into the provider's device list, which DeviceOf looks up afresh on
 * each call. joyGetDevCapsA turns a device's counts into the fixed capability record. joyGetPosEx
 * updates the provider, reads that device's sample by id and rescales it into the record's
 * unsigned fields. Both calls check the record and the number before touching the provider, and
 * write nothing when they fail.
 */
#include "platform/dinput/MMJoystick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dinput/JoystickProvider.h"

namespace platform {

namespace {

// Numbers 0..15 are always accepted; those past the attached devices report JOYERR_UNPLUGGED.
constexpr UINT kJoyNumbers = 16;

// Copies the whole list and picks entry JoyID, so numbers follow the provider's list order. False
// with no provider or past the end.
bool DeviceOf(UINT_PTR JoyID, TJoystickDeviceInfo& Info) {
  TJoystickProvider* p = CurrentJoystickProvider();
  if (!p) return false;
  std::vector<TJoystickDeviceInfo> devices = p->Devices();
  if (JoyID >= devices.size()) return false;
  Info = devices[JoyID];
  return true;
}

// Shifts the signed range up by 32768 after clamping: -32768 gives 0, 0 gives 32768, 32767 gives
// 65535.
DWORD Position(std::int32_t Axis) { return static_cast<DWORD>(std::clamp(Axis, -32768, 32767) + 32768); }

}  // namespace

UINT joyGetNumDevs() { return kJoyNumbers; }

UINT joyGetDevCapsA(UINT_PTR JoyID, JOYCAPSA* Caps, UINT Size) {
  if (!Caps || Size != sizeof(JOYCAPSA)) return MMSYSERR_INVALPARAM;
  if (JoyID >= kJoyNumbers) return JOYERR_PARMS;
  TJoystickDeviceInfo info;
  if (!DeviceOf(JoyID, info)) return JOYERR_UNPLUGGED;
  JOYCAPSA c{};
  c.wMid = 1;
  // Only the low 16 bits of the GUID's first field fit the product id.
  c.wPid = static_cast<WORD>(info.Product.Data1 & 0xFFFF);
  std::snprintf(c.szPname, sizeof c.szPname, "%s", info.Name.c_str());
  c.wXmax = c.wYmax = c.wZmax = c.wRmax = c.wUmax = c.wVmax = 65535;
  // Larger counts are capped: 40 buttons report 32, and 8 axes report 6.
  c.wNumButtons = static_cast<UINT>(std::min(info.Buttons, 32));
  c.wMaxButtons = 32;
  c.wPeriodMin = 10;
  c.wPeriodMax = 1000;
  c.wNumAxes = static_cast<UINT>(std::min(info.Axes, 6));
  c.wMaxAxes = 6;
  const UINT has[] = {0, 0, JOYCAPS_HASZ, JOYCAPS_HASR, JOYCAPS_HASU, JOYCAPS_HASV};
  // X and Y need no bit; each further axis adds its flag, so 4 axes give JOYCAPS_HASZ |
  // JOYCAPS_HASR.
  for (UINT i = 2; i < c.wNumAxes; ++i) c.wCaps |= has[i];
  if (info.Povs > 0) c.wCaps |= JOYCAPS_HASPOV | JOYCAPS_POVCTS;
  std::snprintf(c.szRegKey, sizeof c.szRegKey, "%s", "DINPUT.DLL");
  *Caps = c;
  return JOYERR_NOERROR;
}

UINT joyGetPosEx(UINT JoyID, JOYINFOEX* Info) {
  if (!Info || Info->dwSize != sizeof(JOYINFOEX)) return MMSYSERR_INVALPARAM;
  if (JoyID >= kJoyNumbers) return JOYERR_PARMS;
  TJoystickDeviceInfo info;
  TJoystickSample sample;
  TJoystickProvider* p = CurrentJoystickProvider();
  if (!DeviceOf(JoyID, info)) return JOYERR_UNPLUGGED;
  // p is non-null here because DeviceOf succeeded.
  p->Update();
  if (!p->Read(info.Id, sample)) return JOYERR_UNPLUGGED;
  DWORD flags = Info->dwFlags;
  DWORD* axes[6] = {&Info->dwXpos, &Info->dwYpos, &Info->dwZpos, &Info->dwRpos, &Info->dwUpos, &Info->dwVpos};
  // Each axis bit is JOY_RETURNX shifted by the axis index; missing axes report the rest value
  // 32767.
  for (int i = 0; i < 6; ++i)
    if (flags & (JOY_RETURNX << i)) *axes[i] = i < info.Axes ? Position(sample.Axes[i]) : 32767;
  if (flags & JOY_RETURNBUTTONS) {
    Info->dwButtons = 0;
    Info->dwButtonNumber = 0;
    // Buttons 0 and 3 down give dwButtons 0x9 and dwButtonNumber 2.
    for (int b = 0; b < std::min(info.Buttons, 32); ++b)
      if (sample.Buttons[b]) {
        Info->dwButtons |= 1u << b;
        ++Info->dwButtonNumber;
      }
  }
  if (flags & (JOY_RETURNPOV | JOY_RETURNPOVCTS)) {
    std::uint32_t pov = info.Povs > 0 ? sample.Povs[0] : kPovCentred;
    // Anything above 35900 hundredths of a degree reports as centred, as does a device without a
    // point of view.
    Info->dwPOV = pov > 35900 ? JOY_POVCENTERED : pov;
  }
  return JOYERR_NOERROR;
}

}  // namespace platform
