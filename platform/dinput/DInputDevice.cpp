/*
 * Holds the two window checks that every device shares: which cooperative-level flags and windows
 * are accepted, and whether an acquired device has lost its input because its foreground window
 * fell behind or its window was destroyed.
 */
#include "platform/dinput/DInputDevice.h"

namespace platform::dinput_detail {

HRESULT CheckCooperativeLevel(HWND Wnd, DWORD Flags) {
  bool exclusive = Flags & DISCL_EXCLUSIVE, nonExclusive = Flags & DISCL_NONEXCLUSIVE;
  bool foreground = Flags & DISCL_FOREGROUND, background = Flags & DISCL_BACKGROUND;
  if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
  if (Wnd && (!IsWindow(Wnd) || GetParent(Wnd))) return DIERR_INVALIDPARAM;  // top-level windows only
  // Only non-exclusive background access may be set with no window.
  if ((exclusive || foreground) && !Wnd) return DIERR_INVALIDPARAM;
  return DI_OK;
}

bool FocusLost(HWND Wnd, DWORD Flags) {
  return ((Flags & DISCL_FOREGROUND) && GetForegroundWindow() != Wnd) || (Wnd && !IsWindow(Wnd));
}

}  // namespace platform::dinput_detail
