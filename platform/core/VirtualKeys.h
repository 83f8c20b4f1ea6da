// Virtual-key codes, and the one keyboard table shared by both programs: from the
// backend's scancodes (USB HID usages, the values of SDL_Scancode) to the PC scan codes
// that DirectInput reports and to the virtual-key codes of window messages.
#pragma once

#include <cstdint>

#include "platform/core/WinTypes.h"

namespace platform {

constexpr UINT VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
               VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
               VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
               VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A,
               VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70,
               VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1,
               VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA,
               VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
               VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD,
               VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;

struct TKeyCodes {
  std::uint8_t ScanCode = 0;  // PC scan code as DirectInput numbers it (extended keys + 0x80)
  std::uint8_t VirtualKey = 0;  // as window messages carry it (VK_SHIFT for either shift)
  std::uint8_t SideKey = 0;  // the side-specific code for modifiers (VK_LSHIFT ...), else VirtualKey
  bool Extended = false;  // the key sends the E0 prefix
};

// Codes of a backend scancode; all zero for a key the table does not know.
TKeyCodes KeyCodesOfScancode(int Scancode);
// The backend scancode of a DirectInput scan code (0 when none); for scripted input.
int ScancodeOfScanCode(std::uint8_t ScanCode);
// The backend scancode of a virtual-key code (the left key for modifiers; 0 when none).
int ScancodeOfVirtualKey(UINT VirtualKey);

constexpr UINT MAPVK_VK_TO_VSC = 0, MAPVK_VSC_TO_VK = 1, MAPVK_VK_TO_CHAR = 2, MAPVK_VSC_TO_VK_EX = 3;
// As the system call: scan codes here are the one-byte codes without the E0 prefix, so
// the arrow keys share theirs with the numeric pad and map back to the arrows.
UINT MapVirtualKeyA(UINT Code, UINT MapType);

}  // namespace platform
