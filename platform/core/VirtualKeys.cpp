/*
 * Key tables and Windows-style key mapping. One table ties each keyboard scancode to a one-byte
 * scan code (0x80 marking the extended form), a virtual key, a side-specific virtual key and the
 * unshifted character. Every lookup scans the table in order and takes the first match, so table
 * order decides between keys that share a code. MapVirtualKeyA answers the mapping types it knows
 * and 0 for any other.
 */
#include "platform/core/VirtualKeys.h"

#include <array>

namespace platform {
namespace {

struct TEntry {
  int Scancode;
  // The one-byte scan code; bit 0x80 marks an extended key and is masked off where only seven bits
  // are compared.
  std::uint8_t Scan;
  std::uint8_t Vk;
  // The left or right virtual key of Control, Shift and Alt; 0 for the others.
  std::uint8_t Side;
  char Char;  // unshifted character, 0 for none
};

// The US layout, as the game's keys are named in it.
constexpr TEntry kTable[] = {
    {4, 0x1E, 'A', 0, 'A'},   {5, 0x30, 'B', 0, 'B'},   {6, 0x2E, 'C', 0, 'C'},   {7, 0x20, 'D', 0, 'D'},
    {8, 0x12, 'E', 0, 'E'},   {9, 0x21, 'F', 0, 'F'},   {10, 0x22, 'G', 0, 'G'},  {11, 0x23, 'H', 0, 'H'},
    {12, 0x17, 'I', 0, 'I'},  {13, 0x24, 'J', 0, 'J'},  {14, 0x25, 'K', 0, 'K'},  {15, 0x26, 'L', 0, 'L'},
    {16, 0x32, 'M', 0, 'M'},  {17, 0x31, 'N', 0, 'N'},  {18, 0x18, 'O', 0, 'O'},  {19, 0x19, 'P', 0, 'P'},
    {20, 0x10, 'Q', 0, 'Q'},  {21, 0x13, 'R', 0, 'R'},  {22, 0x1F, 'S', 0, 'S'},  {23, 0x14, 'T', 0, 'T'},
    {24, 0x16, 'U', 0, 'U'},  {25, 0x2F, 'V', 0, 'V'},  {26, 0x11, 'W', 0, 'W'},  {27, 0x2D, 'X', 0, 'X'},
    {28, 0x15, 'Y', 0, 'Y'},  {29, 0x2C, 'Z', 0, 'Z'},  {30, 0x02, '1', 0, '1'},  {31, 0x03, '2', 0, '2'},
    {32, 0x04, '3', 0, '3'},  {33, 0x05, '4', 0, '4'},  {34, 0x06, '5', 0, '5'},  {35, 0x07, '6', 0, '6'},
    {36, 0x08, '7', 0, '7'},  {37, 0x09, '8', 0, '8'},  {38, 0x0A, '9', 0, '9'},  {39, 0x0B, '0', 0, '0'},
    {40, 0x1C, VK_RETURN, 0, '\r'}, {41, 0x01, VK_ESCAPE, 0, 0x1B}, {42, 0x0E, VK_BACK, 0, 8},
    {43, 0x0F, VK_TAB, 0, '\t'}, {44, 0x39, VK_SPACE, 0, ' '}, {45, 0x0C, VK_OEM_MINUS, 0, '-'},
    {46, 0x0D, VK_OEM_PLUS, 0, '='}, {47, 0x1A, VK_OEM_4, 0, '['}, {48, 0x1B, VK_OEM_6, 0, ']'},
    {49, 0x2B, VK_OEM_5, 0, '\\'}, {51, 0x27, VK_OEM_1, 0, ';'}, {52, 0x28, VK_OEM_7, 0, '\''},
    {53, 0x29, VK_OEM_3, 0, '`'}, {54, 0x33, VK_OEM_COMMA, 0, ','}, {55, 0x34, VK_OEM_PERIOD, 0, '.'},
    {56, 0x35, VK_OEM_2, 0, '/'}, {57, 0x3A, VK_CAPITAL, 0, 0},
    {58, 0x3B, 0x70, 0, 0}, {59, 0x3C, 0x71, 0, 0}, {60, 0x3D, 0x72, 0, 0}, {61, 0x3E, 0x73, 0, 0},
    {62, 0x3F, 0x74, 0, 0}, {63, 0x40, 0x75, 0, 0}, {64, 0x41, 0x76, 0, 0}, {65, 0x42, 0x77, 0, 0},
    {66, 0x43, 0x78, 0, 0}, {67, 0x44, 0x79, 0, 0}, {68, 0x57, 0x7A, 0, 0}, {69, 0x58, 0x7B, 0, 0},
    {70, 0xB7, VK_SNAPSHOT, 0, 0}, {71, 0x46, VK_SCROLL, 0, 0}, {72, 0xC5, VK_PAUSE, 0, 0},
    {73, 0xD2, VK_INSERT, 0, 0}, {74, 0xC7, VK_HOME, 0, 0}, {75, 0xC9, VK_PRIOR, 0, 0},
    {76, 0xD3, VK_DELETE, 0, 0}, {77, 0xCF, VK_END, 0, 0}, {78, 0xD1, VK_NEXT, 0, 0},
    {79, 0xCD, VK_RIGHT, 0, 0}, {80, 0xCB, VK_LEFT, 0, 0}, {81, 0xD0, VK_DOWN, 0, 0}, {82, 0xC8, VK_UP, 0, 0},
    {83, 0x45, VK_NUMLOCK, 0, 0}, {84, 0xB5, VK_DIVIDE, 0, '/'}, {85, 0x37, VK_MULTIPLY, 0, '*'},
    {86, 0x4A, VK_SUBTRACT, 0, '-'}, {87, 0x4E, VK_ADD, 0, '+'}, {88, 0x9C, VK_RETURN, 0, '\r'},
    {89, 0x4F, 0x61, 0, '1'}, {90, 0x50, 0x62, 0, '2'}, {91, 0x51, 0x63, 0, '3'}, {92, 0x4B, 0x64, 0, '4'},
    {93, 0x4C, 0x65, 0, '5'}, {94, 0x4D, 0x66, 0, '6'}, {95, 0x47, 0x67, 0, '7'}, {96, 0x48, 0x68, 0, '8'},
    {97, 0x49, 0x69, 0, '9'}, {98, 0x52, VK_NUMPAD0, 0, '0'}, {99, 0x53, VK_DECIMAL, 0, '.'},
    {100, 0x56, VK_OEM_102, 0, '\\'}, {101, 0xDD, VK_APPS, 0, 0},
    {224, 0x1D, VK_CONTROL, VK_LCONTROL, 0}, {225, 0x2A, VK_SHIFT, VK_LSHIFT, 0},
    {226, 0x38, VK_MENU, VK_LMENU, 0}, {227, 0xDB, VK_LWIN, 0, 0},
    {228, 0x9D, VK_CONTROL, VK_RCONTROL, 0}, {229, 0x36, VK_SHIFT, VK_RSHIFT, 0},
    {230, 0xB8, VK_MENU, VK_RMENU, 0}, {231, 0xDC, VK_RWIN, 0, 0},
};

// nullptr when the scancode is not in the table.
const TEntry* ByScancode(int Scancode) {
  for (const auto& e : kTable)
    if (e.Scancode == Scancode) return &e;
  return nullptr;
}

}  // namespace

TKeyCodes KeyCodesOfScancode(int Scancode) {
  const TEntry* e = ByScancode(Scancode);
  if (!e) return {};
  // Side falls back to Vk, so the third field always holds a key: 229 gives (0x36, VK_SHIFT,
  // VK_RSHIFT, false) and 228 gives (0x9D, VK_CONTROL, VK_RCONTROL, true).
  return TKeyCodes{e->Scan, e->Vk, e->Side ? e->Side : e->Vk, (e->Scan & 0x80) != 0};
}

// All eight bits are compared, so 0x48 finds keypad 8 (96) and 0xC8 finds the up arrow (82); 0
// when nothing matches.
int ScancodeOfScanCode(std::uint8_t ScanCode) {
  for (const auto& e : kTable)
    if (e.Scan == ScanCode) return e.Scancode;
  return 0;
}

// A generic key finds its first entry: VK_SHIFT gives left shift (225) and VK_RETURN gives the
// main Enter (40), never the keypad one (88).
int ScancodeOfVirtualKey(UINT VirtualKey) {
  for (const auto& e : kTable)
    if (e.Vk == VirtualKey || (e.Side && e.Side == VirtualKey)) return e.Scancode;
  return 0;
}

UINT MapVirtualKeyA(UINT Code, UINT MapType) {
  switch (MapType) {
    case MAPVK_VK_TO_VSC:
      // The extended bit is dropped: VK_UP gives 0x48.
      for (const auto& e : kTable)
        if (e.Vk == Code || (e.Side && e.Side == Code)) return e.Scan & 0x7F;
      return 0;
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
      // A one-byte code is the plain key's, except that the numeric pad's digits answer
      // with the navigation keys that share them (the arrows, Home, End ...).
      const TEntry* plain = nullptr;
      const TEntry* extended = nullptr;
      for (const auto& e : kTable) {
        // Only the low seven bits are compared, so a code can match both a plain and an extended
        // entry.
        if ((e.Scan & 0x7F) != Code) continue;
        if (e.Scan & 0x80) {
          if (!extended) extended = &e;
        } else if (!plain) {
          plain = &e;
        }
      }
      const TEntry* pick = plain;
      // For 0x48 the plain entry is keypad 8 and the extended one is the up arrow, so the up arrow
      // is returned; for 0x1D the plain entry (left Control) is no keypad key and is kept.
      if (plain && extended && plain->Vk >= VK_NUMPAD0 && plain->Vk <= VK_DECIMAL) pick = extended;
      if (!pick) return 0;
      // Only the _EX type gives the side key: 0x36 yields VK_RSHIFT under _EX and VK_SHIFT
      // otherwise.
      return MapType == MAPVK_VSC_TO_VK_EX && pick->Side ? pick->Side : pick->Vk;
    }
    case MAPVK_VK_TO_CHAR:
      for (const auto& e : kTable)
        if (e.Vk == Code && e.Char) return static_cast<unsigned char>(e.Char);
      return 0;
    default:
      return 0;
  }
}

}  // namespace platform
