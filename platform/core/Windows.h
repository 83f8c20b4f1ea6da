// Windows, messages, window timers and message boxes: the part of the system interface
// that both programs' forms and components stand on. One thread owns all of it.
//
// The message loop takes, in this order: input and window events from the backend,
// then posted messages, then one due window timer. A timer is coalesced: it has at most
// one firing pending, and after it fires it is due again a full interval later, so a
// stall never produces a burst of catch-up firings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Backend.h"
#include "platform/core/WinTypes.h"

namespace platform {

// Messages -------------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
               WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
               WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
               WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C,
               WM_SETCURSOR = 0x0020, WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047,
               WM_NCDESTROY = 0x0082, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
               WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
               WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
               WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
               WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A,
               WM_DISPLAYCHANGE = 0x007E, WM_USER = 0x0400, WM_APP = 0x8000;

constexpr UINT WM_GETDLGCODE = 0x0087, WM_MOUSELEAVE = 0x02A3, WM_GETMINMAXINFO = 0x0024;
// WM_SIZE's kinds.
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// What a control asks of the dialog keys (WM_GETDLGCODE).
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004,
                  DLGC_WANTCHARS = 0x0080;

constexpr WPARAM SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                 MK_MBUTTON = 0x0010;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000,
                WS_DLGFRAME = 0x00400000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000,
                WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001, WS_EX_TOPMOST = 0x00000008, WS_EX_TOOLWINDOW = 0x00000080,
                WS_EX_APPWINDOW = 0x00040000;
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20;

constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOW = 5, SW_MINIMIZE = 6,
              SW_RESTORE = 9;
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_SHOWWINDOW = 0x0040,
               SWP_HIDEWINDOW = 0x0080;

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};

// WM_GETMINMAXINFO's answer: the sizes a window may take (its handler may change them).
struct MINMAXINFO {
  TPoint ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

inline LPARAM MAKELPARAM(int Lo, int Hi) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>((Lo & 0xFFFF) | ((Hi & 0xFFFF) << 16)));
}
// The messages that carry the pointer's position: a move, or a button going down or up.
inline bool IsPointerMessage(UINT Msg) {
  switch (Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return true;
    default:
      return false;
  }
}
inline int GET_X_LPARAM(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
inline int GET_Y_LPARAM(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

// Windows --------------------------------------------------------------------------------
// A window with no WS_CHILD style and a parent of nullptr is top-level; it gets a
// backend window when it is first shown. Windows that are never shown (the
// application's own, timer windows) exist only here.
HWND CreateWindowExA(DWORD ExStyle, std::string_view Title, DWORD Style, int X, int Y, int Width, int Height,
                     HWND Parent, WNDPROC Proc);
BOOL DestroyWindow(HWND Wnd);
BOOL IsWindow(HWND Wnd);
BOOL IsWindowVisible(HWND Wnd);
// What the desktop does to a top-level window reaches it as messages, whether the program
// asked for it (ShowWindow) or the desktop did it (the backend's events):
//   - a minimise: WM_GETMINMAXINFO, then WM_SIZE with SIZE_MINIMIZED, and the window is no
//     longer active;
//   - a restore (or a change of size): WM_GETMINMAXINFO, WM_SIZE with SIZE_RESTORED, and the
//     whole window to paint;
//   - uncovered: the window and every window inside it to paint.
// A minimised window that takes the focus is restored first.
BOOL ShowWindow(HWND Wnd, int CmdShow);
BOOL IsIconic(HWND Wnd);
// Raises a shown top-level window above the others (restoring it when minimised) and
// activates it.
BOOL BringWindowToTop(HWND Wnd);
BOOL SetWindowTextA(HWND Wnd, std::string_view Text);
std::string GetWindowText(HWND Wnd);
// The first top-level window titled Title (exact match), or nullptr. Windows here carry
// no class names, so ClassName is accepted and not compared; only this process's
// windows can be found.
HWND FindWindowA(std::string_view ClassName, std::string_view Title);
LONG GetWindowLongA(HWND Wnd, int Index);
LONG SetWindowLongA(HWND Wnd, int Index, LONG NewLong);
// Replaces the window procedure; returns the previous one.
WNDPROC SetWindowProc(HWND Wnd, WNDPROC Proc);
// Observers of a window: what the device layers (input, sound, display) keep of a window
// they cooperate with. Each sees every message sent to the window before its procedure
// does, and cannot stop it. One per owner and window: observing again replaces it. They go
// with the window, after its last message (WM_NCDESTROY). True when the owner was not yet
// observing the window.
using TWindowObserver = std::function<void(HWND, UINT, WPARAM, LPARAM)>;
bool ObserveWindow(HWND Wnd, const void* Owner, TWindowObserver Observer);
void StopObservingWindow(HWND Wnd, const void* Owner);
HWND GetParent(HWND Wnd);
// GA_ROOT: the top-level window that Wnd lies in (Wnd itself when it is one).
constexpr UINT GA_PARENT = 1, GA_ROOT = 2;
HWND GetAncestor(HWND Wnd, UINT Flags);
BOOL GetClientRect(HWND Wnd, TRect* Rect);
BOOL SetWindowPos(HWND Wnd, HWND InsertAfter, int X, int Y, int Cx, int Cy, UINT Flags);
// The backend window behind a shown top-level window (0 when none).
TBackendWindow BackendWindowOf(HWND Wnd);

// Activation: the application is active while one of its top-level windows has focus.
// A window is active from its first show until it loses keyboard focus.
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND Wnd);
bool ApplicationHasFocus();

// Keyboard focus: the window that key and character messages go to. Keys arrive for a
// top-level window; when the focus window lies inside it they go to the focus window,
// else to the top-level window itself. Typed text arrives as one WM_CHAR per character,
// its Unicode code point in WParam. A change of focus sends WM_KILLFOCUS to the old window
// (WParam: the new one) and WM_SETFOCUS to the new (WParam: the old one).
HWND SetFocus(HWND Wnd);
HWND GetFocus();
// Whether Wnd lies inside Parent (at any depth).
BOOL IsChild(HWND Parent, HWND Wnd);

// Painting: a window with a non-empty update rectangle gets WM_PAINT once no input or
// posted message waits (before the timers). The update rectangle is the union of what was
// invalidated, in client coordinates; WM_PAINT's handler validates it (and what it leaves
// is validated after the message is handled).
BOOL InvalidateRect(HWND Wnd, const TRect* Rect, BOOL Erase);
BOOL ValidateRect(HWND Wnd, const TRect* Rect);
// The update rectangle (FALSE: nothing to paint).
BOOL GetUpdateRect(HWND Wnd, TRect* Rect, BOOL Erase);
// Sends WM_PAINT now when the window has something to paint.
BOOL UpdateWindow(HWND Wnd);

// Messages -------------------------------------------------------------------------------
LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
// Safe from any thread: a post from a thread other than the window system's own is queued
// by the owner's loop (and dropped there if the window is gone by then).
BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
void PostQuitMessage(int ExitCode);
// Takes the next message by the loop's order; false when none is waiting.
bool PeekMessageA(MSG& Msg, bool Remove = true);
LRESULT DispatchMessageA(const MSG& Msg);
// Blocks until an event arrives or the next window timer is due.
void WaitMessage();
// The default handling of a message (what DefWindowProc does for the few it knows).
LRESULT DefWindowProcA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
UINT RegisterWindowMessageA(std::string_view Name);

// Window timers ----------------------------------------------------------------------------
constexpr UINT USER_TIMER_MINIMUM = 10;
UINT_PTR SetTimer(HWND Wnd, UINT_PTR IDEvent, UINT Elapse);
BOOL KillTimer(HWND Wnd, UINT_PTR IDEvent);

// Keyboard state from the events seen so far (bit 7: down).
short GetAsyncKeyState(int VirtualKey);
BOOL GetKeyboardState(BYTE KeyState[256]);

// The system pointer: shown while the display count is 0 or more; each call adds (Show)
// or takes (hide) one and answers the new count.
int ShowCursor(BOOL Show);

// Message boxes -----------------------------------------------------------------------------
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4, MB_ICONERROR = 0x10,
               MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;
int MessageBoxA(HWND Wnd, std::string_view Text, std::string_view Caption, UINT Type);

// Forgets every window, timer and posted message (between tests).
void ResetWindowSystem();

}  // namespace platform
