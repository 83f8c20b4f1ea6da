#include "platform/core/Windows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/core/VirtualKeys.h"

namespace platform {
namespace {

struct TWindowRec {
  DWORD Style = 0;
  DWORD ExStyle = 0;
  std::string Title;
  TRect Bounds;
  HWND Parent = nullptr;
  WNDPROC Proc;
  bool Visible = false;
  bool Minimized = false;
  bool EverShown = false;
  TBackendWindow Backend = 0;
  TRect Update;  // empty: nothing to paint
  std::vector<std::pair<const void*, TWindowObserver>> Observers;
};

struct TTimerRec {
  HWND Wnd;
  UINT_PTR ID;
  UINT Interval;
  std::uint32_t Due;
};

struct TWindowSystem {
  std::map<std::uintptr_t, TWindowRec> Windows;
  std::uintptr_t NextHandle = 0x100;
  std::deque<MSG> Input;
  std::deque<MSG> Posted;
  std::vector<TTimerRec> Timers;
  HWND Active = nullptr;
  HWND Focus = nullptr;
  bool AppActive = false;
  std::array<BYTE, 256> Keys{};
  WPARAM MouseButtons = 0;
  std::map<std::string, UINT> Registered;
  UINT NextRegistered = 0xC000;
  int CursorCount = 0;
  // While a message box has been up: the focus it took and gave back was the program's own.
  bool BoxFocus = false;
};

TWindowSystem& Sys() {
  static TWindowSystem s;
  return s;
}

TWindowRec* Find(HWND Wnd) {
  auto& s = Sys();
  auto it = s.Windows.find(reinterpret_cast<std::uintptr_t>(Wnd));
  return it == s.Windows.end() ? nullptr : &it->second;
}

// Posting from other threads (a library's or a plug-in's): the window system belongs to the
// thread that first used it. A post from any other thread waits in this inbox, under its
// own lock, until the owner's loop moves it into the queue; the owner's waits look at it.
struct TInbox {
  std::thread::id Owner = std::this_thread::get_id();
  std::mutex Lock;
  std::vector<MSG> Messages;
  std::atomic<bool> Any{false};
};

TInbox& Inbox() {
  static TInbox i;
  return i;
}

bool OnOwnerThread() {
  Sys();  // the first user of the window system is its owner
  return std::this_thread::get_id() == Inbox().Owner;
}

// On the owner's thread: what other threads posted joins the queue, in their order.
void TakeInbox() {
  TInbox& in = Inbox();
  if (!in.Any.load()) return;
  std::vector<MSG> got;
  {
    std::lock_guard<std::mutex> g(in.Lock);
    got.swap(in.Messages);
    in.Any = false;
  }
  const std::uint32_t now = timeGetTime();
  for (MSG& m : got) {
    if (m.hwnd && !Find(m.hwnd)) continue;  // the window went meanwhile
    m.time = now;
    Sys().Posted.push_back(m);
  }
}

bool IsTopLevel(const TWindowRec& w) { return !(w.Style & WS_CHILD) && w.Parent == nullptr; }

// The frame a top-level window's style asks of its backend window. An overlapped window
// always has a caption; a pop-up one has none unless its style gives it a border.
unsigned FrameFlags(const TWindowRec& w) {
  unsigned f = 0;
  if (w.Style & WS_THICKFRAME) f |= bwResizable;
  if ((w.Style & WS_POPUP) && !(w.Style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME))) f |= bwBorderless;
  if (w.Style & WS_SYSMENU) f |= bwSystemMenu;
  if (w.Style & WS_MINIMIZEBOX) f |= bwMinimizeBox;
  if (w.Style & WS_MAXIMIZEBOX) f |= bwMaximizeBox;
  return f;
}

HWND WindowOfBackend(TBackendWindow B) {
  for (auto& [h, w] : Sys().Windows)
    if (B != 0 && w.Backend == B) return reinterpret_cast<HWND>(h);
  return nullptr;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  for (auto& [h, w] : Sys().Windows)
    if (IsTopLevel(w)) out.push_back(reinterpret_cast<HWND>(h));
  return out;
}

void SetAppActive(bool Active) {
  auto& s = Sys();
  if (s.AppActive == Active) return;
  s.AppActive = Active;
  for (HWND h : TopLevelWindows())
    if (IsWindow(h)) SendMessageA(h, WM_ACTIVATEAPP, Active ? 1 : 0, 0);
}

void Activate(HWND Wnd) {
  auto& s = Sys();
  if (s.Active == Wnd) {
    SetAppActive(true);
    return;
  }
  HWND old = s.Active;
  s.Active = Wnd;
  if (old && IsWindow(old)) SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, 0);
  SetAppActive(true);
  SendMessageA(Wnd, WM_ACTIVATE, WA_ACTIVE, 0);
}

void Deactivate(HWND Wnd) {
  auto& s = Sys();
  if (s.Active != Wnd) return;
  s.Active = nullptr;
  if (IsWindow(Wnd)) SendMessageA(Wnd, WM_ACTIVATE, WA_INACTIVE, 0);
  SetAppActive(false);
}

// A window waits for WM_PAINT while part of it is to be painted and it can be seen: a
// minimised window is painted when it comes back (which paints it whole).
bool WantsPaint(HWND Wnd, const TWindowRec& W) {
  if (!W.Visible || W.Update.Width() <= 0 || W.Update.Height() <= 0) return false;
  return !IsIconic(GetAncestor(Wnd, GA_ROOT));
}

// The first window waiting for WM_PAINT, or nullptr.
HWND WindowToPaint() {
  for (auto& [h, w] : Sys().Windows)
    if (WantsPaint(reinterpret_cast<HWND>(h), w)) return reinterpret_cast<HWND>(h);
  return nullptr;
}

// The window and every window inside it are to be painted whole.
void InvalidateTree(HWND Wnd) {
  InvalidateRect(Wnd, nullptr, TRUE);
  std::vector<HWND> inside;
  for (auto& [h, w] : Sys().Windows)
    if (IsChild(Wnd, reinterpret_cast<HWND>(h))) inside.push_back(reinterpret_cast<HWND>(h));
  for (HWND h : inside) InvalidateRect(h, nullptr, TRUE);
}

// A top-level window's size changes (it is minimised, restored or resized): it is asked
// for its limits, then told. WM_SIZE carries the size the desktop reported, when it did
// (Width and Height above 0); else the window's own.
void SizeChanged(HWND Wnd, WPARAM Kind, int Width = 0, int Height = 0) {
  TWindowRec* w = Find(Wnd);
  if (!w) return;
  const int width = Width > 0 && Height > 0 ? Width : w->Bounds.Width();
  const int height = Width > 0 && Height > 0 ? Height : w->Bounds.Height();
  MINMAXINFO limits;
  limits.ptMaxSize = limits.ptMaxTrackSize = Point(std::max(width, 1) * 16, std::max(height, 1) * 16);
  limits.ptMinTrackSize = Point(1, 1);
  SendMessageA(Wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  if (!IsWindow(Wnd)) return;
  SendMessageA(Wnd, WM_SIZE, Kind, Kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(width, height));
  if (Kind != SIZE_MINIMIZED && IsWindow(Wnd)) InvalidateTree(Wnd);
}

// The window system's side of a minimise or a restore, however it came.
void SetMinimized(HWND Wnd, bool Minimized) {
  TWindowRec* w = Find(Wnd);
  if (!w || w->Minimized == Minimized) return;
  w->Minimized = Minimized;
  SizeChanged(Wnd, Minimized ? SIZE_MINIMIZED : SIZE_RESTORED);
  if (Minimized) Deactivate(Wnd);
}

void QueueInput(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  Sys().Input.push_back(MSG{Wnd, Msg, W, L, timeGetTime()});
}

// The window that takes the keys of a top-level window: its focus window when that lies
// inside it.
HWND KeyTarget(HWND TopLevel) {
  auto& s = Sys();
  if (TopLevel && s.Focus && IsChild(TopLevel, s.Focus)) return s.Focus;
  return TopLevel;
}

void Translate(const TBackendEvent& e) {
  auto& s = Sys();
  // Keys, text, the mouse and the focus of a window we do not know go to the active window.
  // What the desktop does to a window goes to that window alone: the backend can still
  // hold such events of a window just destroyed (a message box, a form closed), and they
  // are no one else's.
  const HWND known = WindowOfBackend(e.Window);
  const HWND target = known ? known : s.Active;
  switch (e.Kind) {
    case TBackendEventKind::KeyDown:
    case TBackendEventKind::KeyUp: {
      TKeyCodes k = KeyCodesOfScancode(e.Scancode);
      if (!k.VirtualKey) return;
      bool down = e.Kind == TBackendEventKind::KeyDown;
      bool wasDown = (s.Keys[k.VirtualKey] & 0x80) != 0;
      BYTE v = down ? 0x80 : 0;
      s.Keys[k.VirtualKey] = v;
      s.Keys[k.SideKey] = v;
      std::uint32_t l = 1u | (static_cast<std::uint32_t>(k.ScanCode & 0x7F) << 16);
      if (k.Extended) l |= 1u << 24;
      if (!down || wasDown || e.Repeat) l |= 1u << 30;
      if (!down) l |= 1u << 31;
      if (target) QueueInput(KeyTarget(target), down ? WM_KEYDOWN : WM_KEYUP, k.VirtualKey, static_cast<LPARAM>(l));
      break;
    }
    case TBackendEventKind::TextInput: {
      if (!target) break;
      HWND to = KeyTarget(target);
      for (std::size_t i = 0; i < e.Text.size();) {
        const char32_t cp = DecodeUtf8(e.Text, i);
        // Control characters come from the keys themselves, not as text.
        if (cp >= 0x20 && cp != 0x7F && cp != 0xFFFD) QueueInput(to, WM_CHAR, cp, 1);
      }
      break;
    }
    case TBackendEventKind::MouseMove:
      if (target) QueueInput(target, WM_MOUSEMOVE, s.MouseButtons, MAKELPARAM(e.X, e.Y));
      break;
    case TBackendEventKind::MouseDown:
    case TBackendEventKind::MouseUp: {
      bool down = e.Kind == TBackendEventKind::MouseDown;
      WPARAM bit = e.Button == 1 ? MK_LBUTTON : e.Button == 2 ? MK_MBUTTON : MK_RBUTTON;
      int vk = e.Button == 1 ? VK_LBUTTON : e.Button == 2 ? VK_MBUTTON : VK_RBUTTON;
      if (down) s.MouseButtons |= bit;
      else s.MouseButtons &= ~bit;
      s.Keys[static_cast<std::size_t>(vk)] = down ? 0x80 : 0;
      UINT msg = e.Button == 1 ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                 : e.Button == 2 ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                                 : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
      if (target) QueueInput(target, msg, s.MouseButtons, MAKELPARAM(e.X, e.Y));
      break;
    }
    case TBackendEventKind::MouseWheel:
      if (target)
        QueueInput(target, WM_MOUSEWHEEL, s.MouseButtons | (static_cast<WPARAM>(static_cast<std::uint16_t>(e.Wheel * 120)) << 16),
                   MAKELPARAM(e.X, e.Y));
      break;
    case TBackendEventKind::FocusGained:
      if (s.BoxFocus || !target) break;
      // A window the desktop gives the focus is shown: a minimise the window manager did
      // not carry out (or that was undone without word) ends here.
      SetMinimized(target, false);
      Activate(target);
      break;
    case TBackendEventKind::FocusLost:
      if (s.BoxFocus) break;
      if (target) Deactivate(target);
      // Keys held while focus goes never see their release.
      s.Keys.fill(0);
      s.MouseButtons = 0;
      break;
    case TBackendEventKind::Minimized:
      if (known) SetMinimized(known, true);
      break;
    case TBackendEventKind::Restored:
      if (known) SetMinimized(known, false);
      break;
    case TBackendEventKind::Exposed:
      if (known) InvalidateTree(known);
      break;
    case TBackendEventKind::Resized:
      if (known && !IsIconic(known)) SizeChanged(known, SIZE_RESTORED, e.X, e.Y);
      break;
    case TBackendEventKind::CloseRequest:
      if (known) QueueInput(known, WM_CLOSE, 0, 0);
      break;
    case TBackendEventKind::Quit:
      PostQuitMessage(0);
      break;
  }
}

void PollBackend() {
  TBackendEvent e;
  while (Backend().PollEvent(&e)) Translate(e);
}

// The due timer that is most overdue, or end().
std::vector<TTimerRec>::iterator DueTimer(std::uint32_t Now) {
  auto& t = Sys().Timers;
  auto best = t.end();
  std::int32_t bestLate = -1;
  for (auto it = t.begin(); it != t.end(); ++it) {
    auto late = static_cast<std::int32_t>(Now - it->Due);
    if (late >= 0 && late > bestLate) {
      best = it;
      bestLate = late;
    }
  }
  return best;
}

}  // namespace

// Windows -------------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD ExStyle, std::string_view Title, DWORD Style, int X, int Y, int Width, int Height,
                     HWND Parent, WNDPROC Proc) {
  auto& s = Sys();
  std::uintptr_t h = s.NextHandle;
  s.NextHandle += 4;
  TWindowRec w;
  w.ExStyle = ExStyle;
  w.Style = Style & ~WS_VISIBLE;
  w.Title = std::string(Title);
  w.Bounds = Bounds(X, Y, Width, Height);
  w.Parent = Parent;
  w.Proc = std::move(Proc);
  s.Windows[h] = std::move(w);
  HWND wnd = reinterpret_cast<HWND>(h);
  SendMessageA(wnd, WM_CREATE, 0, 0);
  if (Style & WS_VISIBLE) ShowWindow(wnd, SW_SHOW);
  return wnd;
}

BOOL DestroyWindow(HWND Wnd) {
  TWindowRec* w = Find(Wnd);
  if (!w) return FALSE;
  auto& s = Sys();
  if (s.Active == Wnd) Deactivate(Wnd);
  if (s.Focus && (s.Focus == Wnd || IsChild(Wnd, s.Focus))) SetFocus(nullptr);
  SendMessageA(Wnd, WM_DESTROY, 0, 0);
  SendMessageA(Wnd, WM_NCDESTROY, 0, 0);
  w = Find(Wnd);
  if (!w) return TRUE;
  if (w->Backend) Backend().DestroyWindow(w->Backend);
  std::erase_if(s.Timers, [&](const TTimerRec& t) { return t.Wnd == Wnd; });
  std::erase_if(s.Posted, [&](const MSG& m) { return m.hwnd == Wnd; });
  std::erase_if(s.Input, [&](const MSG& m) { return m.hwnd == Wnd; });
  s.Windows.erase(reinterpret_cast<std::uintptr_t>(Wnd));
  return TRUE;
}

BOOL IsWindow(HWND Wnd) { return Find(Wnd) != nullptr; }

BOOL IsWindowVisible(HWND Wnd) {
  TWindowRec* w = Find(Wnd);
  return w && w->Visible;
}

BOOL ShowWindow(HWND Wnd, int CmdShow) {
  TWindowRec* w = Find(Wnd);
  if (!w) return FALSE;
  bool wasVisible = w->Visible;
  switch (CmdShow) {
    case SW_HIDE: {
      if (!wasVisible) return FALSE;
      w->Visible = false;
      if (w->Backend) Backend().ShowWindow(w->Backend, false);
      SendMessageA(Wnd, WM_SHOWWINDOW, FALSE, 0);
      WINDOWPOS pos{Wnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER};
      SendMessageA(Wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
      if (Sys().Active == Wnd) Deactivate(Wnd);
      return TRUE;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      if (!w->Minimized && w->Backend) Backend().MinimizeWindow(w->Backend);
      if (IsTopLevel(*w)) SetMinimized(Wnd, true);
      Deactivate(Wnd);
      return wasVisible;
    default: {
      bool first = !w->EverShown;
      if (!wasVisible) {
        w->Visible = true;
        w->EverShown = true;
        if (IsTopLevel(*w)) {
          if (!w->Backend)
            w->Backend =
                Backend().CreateWindow(w->Title.c_str(), w->Bounds.Width(), w->Bounds.Height(), FrameFlags(*w));
          if (w->Backend) Backend().ShowWindow(w->Backend, true);
        }
        SendMessageA(Wnd, WM_SHOWWINDOW, TRUE, 0);
        WINDOWPOS pos{Wnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER};
        SendMessageA(Wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
      }
      w = Find(Wnd);
      if (w && w->Minimized && (CmdShow == SW_RESTORE || CmdShow == SW_SHOWNORMAL)) {
        if (w->Backend) Backend().RestoreWindow(w->Backend);
        SetMinimized(Wnd, false);
      }
      w = Find(Wnd);
      if (w && IsTopLevel(*w) && (first || CmdShow == SW_RESTORE)) Activate(Wnd);
      return wasVisible;
    }
  }
}

BOOL IsIconic(HWND Wnd) {
  TWindowRec* w = Find(Wnd);
  return w && w->Minimized;
}

BOOL BringWindowToTop(HWND Wnd) {
  TWindowRec* w = Find(Wnd);
  if (!w || !w->Visible || !IsTopLevel(*w)) return FALSE;
  if (w->Minimized) return ShowWindow(Wnd, SW_RESTORE), TRUE;
  if (w->Backend) Backend().ShowWindow(w->Backend, true);
  Activate(Wnd);
  return TRUE;
}

BOOL SetWindowTextA(HWND Wnd, std::string_view Text) {
  TWindowRec* w = Find(Wnd);
  if (!w) return FALSE;
  w->Title = std::string(Text);
  if (w->Backend) Backend().SetWindowTitle(w->Backend, w->Title.c_str());
  return TRUE;
}

std::string GetWindowText(HWND Wnd) {
  TWindowRec* w = Find(Wnd);
  return w ? w->Title : std::string();
}

HWND FindWindowA(std::string_view ClassName, std::string_view Title) {
  (void)ClassName;
  for (HWND h : TopLevelWindows())
    if (GetWindowText(h) == Title) return h;
  return nullptr;
}

LONG GetWindowLongA(HWND Wnd, int Index) {
  TWindowRec* w = Find(Wnd);
  if (!w) return 0;
  if (Index == GWL_EXSTYLE) return static_cast<LONG>(w->ExStyle);
  if (Index == GWL_STYLE) return static_cast<LONG>(w->Style | (w->Visible ? WS_VISIBLE : 0));
  return 0;
}

LONG SetWindowLongA(HWND Wnd, int Index, LONG NewLong) {
  TWindowRec* w = Find(Wnd);
  if (!w) return 0;
  LONG old = GetWindowLongA(Wnd, Index);
  if (Index == GWL_EXSTYLE) w->ExStyle = static_cast<DWORD>(NewLong);
  else if (Index == GWL_STYLE) {
    w->Style = static_cast<DWORD>(NewLong) & ~WS_VISIBLE;
    if (w->Backend) Backend().SetWindowStyle(w->Backend, FrameFlags(*w));
  }
  return old;
}

WNDPROC SetWindowProc(HWND Wnd, WNDPROC Proc) {
  TWindowRec* w = Find(Wnd);
  if (!w) return nullptr;
  std::swap(w->Proc, Proc);
  return Proc;
}

bool ObserveWindow(HWND Wnd, const void* Owner, TWindowObserver Observer) {
  TWindowRec* w = Find(Wnd);
  if (!w) return false;
  for (auto& [owner, o] : w->Observers)
    if (owner == Owner) {
      o = std::move(Observer);
      return false;
    }
  w->Observers.emplace_back(Owner, std::move(Observer));
  return true;
}

void StopObservingWindow(HWND Wnd, const void* Owner) {
  if (TWindowRec* w = Find(Wnd)) std::erase_if(w->Observers, [&](const auto& o) { return o.first == Owner; });
}

HWND GetParent(HWND Wnd) {
  TWindowRec* w = Find(Wnd);
  return w ? w->Parent : nullptr;
}

HWND GetAncestor(HWND Wnd, UINT Flags) {
  if (!Find(Wnd)) return nullptr;
  if (Flags == GA_PARENT) return GetParent(Wnd);
  while (HWND parent = GetParent(Wnd)) Wnd = parent;
  return Wnd;
}

BOOL GetClientRect(HWND Wnd, TRect* R) {
  TWindowRec* w = Find(Wnd);
  if (!w || !R) return FALSE;
  *R = Rect(0, 0, w->Bounds.Width(), w->Bounds.Height());
  return TRUE;
}

BOOL SetWindowPos(HWND Wnd, HWND InsertAfter, int X, int Y, int Cx, int Cy, UINT Flags) {
  TWindowRec* w = Find(Wnd);
  if (!w) return FALSE;
  if (!(Flags & SWP_NOMOVE)) {
    w->Bounds = Bounds(X, Y, w->Bounds.Width(), w->Bounds.Height());
  }
  if (!(Flags & SWP_NOSIZE)) w->Bounds.Right = w->Bounds.Left + Cx, w->Bounds.Bottom = w->Bounds.Top + Cy;
  if (Flags & SWP_SHOWWINDOW) return ShowWindow(Wnd, SW_SHOW), TRUE;
  if (Flags & SWP_HIDEWINDOW) return ShowWindow(Wnd, SW_HIDE), TRUE;
  WINDOWPOS pos{Wnd, InsertAfter, X, Y, Cx, Cy, Flags};
  SendMessageA(Wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

TBackendWindow BackendWindowOf(HWND Wnd) {
  TWindowRec* w = Find(Wnd);
  return w ? w->Backend : 0;
}

HWND GetActiveWindow() { return Sys().Active; }
HWND GetForegroundWindow() { return Sys().Active; }

BOOL SetForegroundWindow(HWND Wnd) {
  TWindowRec* w = Find(Wnd);
  if (!w || !w->Visible) return FALSE;
  Activate(Wnd);
  return TRUE;
}

bool ApplicationHasFocus() { return Sys().AppActive; }

HWND SetFocus(HWND Wnd) {
  auto& s = Sys();
  if (Wnd && !Find(Wnd)) return nullptr;
  HWND old = s.Focus;
  if (old == Wnd) return old;
  s.Focus = Wnd;
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(Wnd), 0);
  // The old window's handler may have moved the focus on; only the survivor hears of it.
  if (Wnd && s.Focus == Wnd && IsWindow(Wnd)) SendMessageA(Wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return Sys().Focus; }

BOOL IsChild(HWND Parent, HWND Wnd) {
  if (!Parent) return FALSE;
  for (TWindowRec* w = Find(Wnd); w && w->Parent; w = Find(w->Parent))
    if (w->Parent == Parent) return TRUE;
  return FALSE;
}

// Messages ------------------------------------------------------------------------------------

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWindowRec* w = Find(Wnd);
  if (!w) return 0;
  if (!w->Observers.empty()) {
    // An observer may stop observing, or another start, while they run.
    const auto observers = w->Observers;
    for (const auto& [owner, observe] : observers) observe(Wnd, Msg, WParam, LParam);
    w = Find(Wnd);
    if (!w) return 0;
  }
  if (!w->Proc) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  WNDPROC proc = w->Proc;  // the procedure may replace itself or destroy the window
  return proc(Wnd, Msg, WParam, LParam);
}

BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (!OnOwnerThread()) {
    TInbox& in = Inbox();
    std::lock_guard<std::mutex> g(in.Lock);
    in.Messages.push_back(MSG{Wnd, Msg, WParam, LParam, 0});
    in.Any = true;
    return TRUE;
  }
  if (Wnd && !Find(Wnd)) return FALSE;
  Sys().Posted.push_back(MSG{Wnd, Msg, WParam, LParam, timeGetTime()});
  return TRUE;
}

void PostQuitMessage(int ExitCode) {
  Sys().Posted.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(ExitCode), 0, timeGetTime()});
}

bool PeekMessageA(MSG& Msg, bool Remove) {
  auto& s = Sys();
  PollBackend();
  TakeInbox();
  for (auto* q : {&s.Input, &s.Posted}) {
    if (!q->empty()) {
      Msg = q->front();
      if (Remove) q->pop_front();
      return true;
    }
  }
  if (HWND paint = WindowToPaint()) {
    Msg = MSG{paint, WM_PAINT, 0, 0, timeGetTime()};
    return true;
  }
  std::uint32_t now = timeGetTime();
  auto it = DueTimer(now);
  if (it == s.Timers.end()) return false;
  Msg = MSG{it->Wnd, WM_TIMER, it->ID, 0, now};
  if (Remove) it->Due = now + it->Interval;
  return true;
}

LRESULT DispatchMessageA(const MSG& Msg) {
  if (!Msg.hwnd) return 0;
  LRESULT r = SendMessageA(Msg.hwnd, Msg.message, Msg.wParam, Msg.lParam);
  // A handler that leaves its update rectangle would be asked again for ever.
  if (Msg.message == WM_PAINT) ValidateRect(Msg.hwnd, nullptr);
  return r;
}

// A wait for the next timer goes in slices, so that a post from another thread ends it
// within one slice.
void WaitMessage() {
  auto& s = Sys();
  constexpr std::uint32_t Slice = 10;
  for (;;) {
    if (!s.Input.empty() || !s.Posted.empty() || Inbox().Any.load() || WindowToPaint()) return;
    std::uint32_t timeout = 0xFFFFFFFFu;
    std::uint32_t now = timeGetTime();
    for (auto& t : s.Timers) {
      auto left = static_cast<std::int32_t>(t.Due - now);
      std::uint32_t wait = left <= 0 ? 0 : static_cast<std::uint32_t>(left);
      if (wait < timeout) timeout = wait;
    }
    if (timeout == 0) return;
    if (timeout == 0xFFFFFFFFu || timeout <= Slice) {
      Backend().WaitEvent(timeout);
      return;
    }
    Backend().WaitEvent(Slice);
    PollBackend();
  }
}

LRESULT DefWindowProcA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM) {
  switch (Msg) {
    case WM_CLOSE:
      DestroyWindow(Wnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (WParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(Wnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(Wnd, SW_RESTORE); break;
        case SC_CLOSE: SendMessageA(Wnd, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    default:
      return 0;
  }
}

BOOL InvalidateRect(HWND Wnd, const TRect* R, BOOL) {
  TWindowRec* w = Find(Wnd);
  if (!w) return FALSE;
  const TRect all = Rect(0, 0, w->Bounds.Width(), w->Bounds.Height());
  TRect r = R ? *R : all;
  r = Rect(std::max(r.Left, all.Left), std::max(r.Top, all.Top), std::min(r.Right, all.Right),
           std::min(r.Bottom, all.Bottom));
  if (r.Width() <= 0 || r.Height() <= 0) return TRUE;
  TRect& u = w->Update;
  if (u.Width() <= 0 || u.Height() <= 0) u = r;
  else u = Rect(std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right), std::max(u.Bottom, r.Bottom));
  return TRUE;
}

BOOL ValidateRect(HWND Wnd, const TRect*) {
  TWindowRec* w = Find(Wnd);
  if (!w) return FALSE;
  w->Update = TRect{};
  return TRUE;
}

BOOL GetUpdateRect(HWND Wnd, TRect* R, BOOL) {
  TWindowRec* w = Find(Wnd);
  if (!w) return FALSE;
  if (R) *R = w->Update;
  return w->Update.Width() > 0 && w->Update.Height() > 0;
}

BOOL UpdateWindow(HWND Wnd) {
  if (!GetUpdateRect(Wnd, nullptr, FALSE)) return IsWindow(Wnd);
  SendMessageA(Wnd, WM_PAINT, 0, 0);
  ValidateRect(Wnd, nullptr);
  return TRUE;
}

UINT RegisterWindowMessageA(std::string_view Name) {
  auto& s = Sys();
  std::string key = AnsiLowerCase(Name);
  auto it = s.Registered.find(key);
  if (it != s.Registered.end()) return it->second;
  UINT id = s.NextRegistered++;
  s.Registered[key] = id;
  return id;
}

// Timers --------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND Wnd, UINT_PTR IDEvent, UINT Elapse) {
  if (!Find(Wnd)) return 0;
  if (Elapse < USER_TIMER_MINIMUM) Elapse = USER_TIMER_MINIMUM;
  auto& t = Sys().Timers;
  std::uint32_t due = timeGetTime() + Elapse;
  for (auto& rec : t) {
    if (rec.Wnd == Wnd && rec.ID == IDEvent) {
      rec.Interval = Elapse;
      rec.Due = due;
      return IDEvent;
    }
  }
  t.push_back(TTimerRec{Wnd, IDEvent, Elapse, due});
  return IDEvent;
}

BOOL KillTimer(HWND Wnd, UINT_PTR IDEvent) {
  auto n = std::erase_if(Sys().Timers, [&](const TTimerRec& r) { return r.Wnd == Wnd && r.ID == IDEvent; });
  return n ? TRUE : FALSE;
}

short GetAsyncKeyState(int VirtualKey) {
  if (VirtualKey < 0 || VirtualKey > 255) return 0;
  return (Sys().Keys[static_cast<std::size_t>(VirtualKey)] & 0x80) ? static_cast<short>(0x8000) : 0;
}

BOOL GetKeyboardState(BYTE KeyState[256]) {
  for (int i = 0; i < 256; ++i) KeyState[i] = Sys().Keys[static_cast<std::size_t>(i)];
  return TRUE;
}

int ShowCursor(BOOL Show) {
  auto& s = Sys();
  const bool before = s.CursorCount >= 0;
  s.CursorCount += Show ? 1 : -1;
  const bool after = s.CursorCount >= 0;
  if (before != after) Backend().ShowCursor(after);
  return s.CursorCount;
}

int MessageBoxA(HWND, std::string_view Text, std::string_view Caption, UINT Type) {
  auto& s = Sys();
  const HWND active = s.Active;
  const int result = Backend().MessageBox(std::string(Text).c_str(), std::string(Caption).c_str(), Type);
  // The box was a window of the program: the focus it took from the program's window, and
  // gave back, changes nothing of the program's activation. The window gets it back.
  s.BoxFocus = true;
  PollBackend();
  s.BoxFocus = false;
  if (active && s.Active == active)
    if (TWindowRec* w = Find(active); w && w->Visible && !w->Minimized && w->Backend)
      Backend().ShowWindow(w->Backend, true);
  return result;
}

void ResetWindowSystem() {
  auto& s = Sys();
  if (s.CursorCount < 0) Backend().ShowCursor(true);
  for (auto& [h, w] : s.Windows)
    if (w.Backend) Backend().DestroyWindow(w.Backend);
  s = TWindowSystem();
  std::lock_guard<std::mutex> g(Inbox().Lock);
  Inbox().Messages.clear();
  Inbox().Any = false;
}

}  // namespace platform
