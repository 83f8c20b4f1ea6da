/*
 * Builds the keyboard and extended-joystick data formats that callers hand to SetDataFormat, plus
 * the object GUIDs that format entries and device objects share. Each format lives in a
 * function-local static that is built on the first call and points into a static vector of object
 * entries declared just before it, so the pointer stays valid. Joystick entries are all optional
 * and take any instance, so a device maps what it has and skips the rest.
 */
#include "platform/dinput/DInputFormats.h"

#include <cstddef>
#include <vector>

namespace platform {

// These are compared by value, both by ApplyDataFormat when it matches format entries to device
// objects and by the joystick device when it names its axes.
const GUID GUID_Unknown{0xA36D02F3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_XAxis{0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_YAxis{0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ZAxis{0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RxAxis{0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RyAxis{0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RzAxis{0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Slider{0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Button{0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Key{0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_POV{0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

// The returned format keeps Objects.data(), so Objects must outlive it.
DIDATAFORMAT MakeFormat(const std::vector<DIOBJECTDATAFORMAT>& Objects, DWORD Flags, DWORD DataSize) {
  // Sizes as the 32-bit layouts give them, which is what devices check.
  return DIDATAFORMAT{24u, 16u, Flags,
                      DataSize, static_cast<DWORD>(Objects.size()), Objects.data()};
}

std::vector<DIOBJECTDATAFORMAT> KeyboardObjects() {
  std::vector<DIOBJECTDATAFORMAT> v;
  // Key i lands at byte i; its type bits equal DIDFT_OPTIONAL | DIDFT_BUTTON with
  // DIDFT_MAKEINSTANCE(i), so a key a device lacks is skipped.
  for (DWORD i = 0; i < 256; ++i) v.push_back({&GUID_Key, i, 0x8000000Cu | (i << 8), 0});
  return v;
}

std::vector<DIOBJECTDATAFORMAT> JoystickObjects() {
  // ANYINSTANCE makes matching go by kind and GUID alone, which means the first free device object
  // of that kind takes the slot.
  constexpr DWORD axis = DIDFT_AXIS | DIDFT_OPTIONAL | DIDFT_ANYINSTANCE;
  constexpr DWORD pov = DIDFT_POV | DIDFT_OPTIONAL | DIDFT_ANYINSTANCE;
  constexpr DWORD button = DIDFT_BUTTON | DIDFT_OPTIONAL | DIDFT_ANYINSTANCE;
  const GUID* axes[6] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
  std::vector<DIOBJECTDATAFORMAT> v;
  auto axisGroup = [&](DWORD base, DWORD aspect) {
    // Six axes at base, base+4 … base+20, then two sliders at base+24 and base+28; for positions
    // this gives offsets 0 to 28.
    for (DWORD i = 0; i < 6; ++i) v.push_back({axes[i], base + 4 * i, axis, aspect});
    for (DWORD i = 0; i < 2; ++i) v.push_back({&GUID_Slider, base + 24 + 4 * i, axis, aspect});
  };
  // The 44 objects of the plain joystick format ...
  axisGroup(offsetof(DIJOYSTATE2, lX), DIDOI_ASPECTPOSITION);
  // The hats sit at offsets 32, 36, 40 and 44.
  for (DWORD i = 0; i < 4; ++i) v.push_back({&GUID_POV, static_cast<DWORD>(offsetof(DIJOYSTATE2, rgdwPOV)) + 4 * i, pov, 0});
  // Button entries carry no GUID, so each one takes the next free button; button i lands at byte
  // 48+i.
  for (DWORD i = 0; i < 32; ++i) v.push_back({nullptr, static_cast<DWORD>(offsetof(DIJOYSTATE2, rgbButtons)) + i, button, 0});
  // ... then 96 more buttons and the 24 velocity, acceleration and force axes.
  for (DWORD i = 32; i < 128; ++i) v.push_back({nullptr, static_cast<DWORD>(offsetof(DIJOYSTATE2, rgbButtons)) + i, button, 0});
  // These groups start at 176, 208 and 240, which ends the format at 272 bytes, the size of
  // DIJOYSTATE2.
  axisGroup(offsetof(DIJOYSTATE2, lVX), DIDOI_ASPECTVELOCITY);
  axisGroup(offsetof(DIJOYSTATE2, lAX), DIDOI_ASPECTACCEL);
  axisGroup(offsetof(DIJOYSTATE2, lFX), DIDOI_ASPECTFORCE);
  return v;
}

}  // namespace

// The first call builds the 256 key entries and a 256-byte format flagged with relative axes.
const DIDATAFORMAT& c_dfDIKeyboard() {
  static const std::vector<DIOBJECTDATAFORMAT> objects = KeyboardObjects();
  static const DIDATAFORMAT format = MakeFormat(objects, DIDF_RELAXIS, 256);
  return format;
}

const DIDATAFORMAT& c_dfDIJoystick2() {
  static const std::vector<DIOBJECTDATAFORMAT> objects = JoystickObjects();
  // The data size is the full 272-byte DIJOYSTATE2, so GetDeviceState must be given exactly that
  // size.
  static const DIDATAFORMAT format = MakeFormat(objects, DIDF_ABSAXIS, sizeof(DIJOYSTATE2));
  return format;
}

}  // namespace platform
