#include "platform/toolkit/Forms.h"

#include <algorithm>

#include "platform/core/VirtualKeys.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  // A form shows itself only when asked.
  FVisible = false;
  Width = 800;
  Height = 600;
  SetColor(clBtnFace);
  if (Application) Application->AddForm(this);
}

TForm::~TForm() {
  Destroying();
  if (OnDestroy) OnDestroy(this);
  DestroyComponents();
  FActiveControl = nullptr;
  FCaptureControl = nullptr;
  FMouseControl = nullptr;
  DestroyHandle();
  if (Application) {
    Application->RemoveForm(this);
    if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  }
}

void TForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  Params.WndParent = nullptr;
}

void TForm::Show() {
  SetVisible(true);
  if (FWindowState == TWindowState::wsMinimized) ShowWindow(Handle(), SW_MINIMIZE);
}

void TForm::Hide() { SetVisible(false); }

void TForm::SetVisible(bool Value) {
  if (Value == Visible() && (!Value || HandleAllocated())) return;
  TControl::SetVisible(Value);
  ShowWindow(Handle(), Value ? SW_SHOW : SW_HIDE);
}

bool TForm::Active() const {
  return const_cast<TForm*>(this)->HandleAllocated() && GetActiveWindow() == const_cast<TForm*>(this)->Handle();
}

void TForm::Close() {
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == TCloseAction::caMinimize) {
    SetWindowState(TWindowState::wsMinimized);
  } else {
    Hide();
  }
}

void TForm::SetWindowState(TWindowState Value) {
  if (FWindowState == Value) return;
  FWindowState = Value;
  if (!Visible()) return;
  ShowWindow(Handle(), Value == TWindowState::wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TForm::SetActiveControl(TWinControl* Control) {
  if (Control == this) Control = nullptr;
  FActiveControl = Control;
  ApplyFocus();
}

// The window system's focus follows the active control while the form is the active window.
void TForm::ApplyFocus() {
  if (HasState(csDestroying) || !HandleAllocated() || !Visible() || GetActiveWindow() != Handle()) return;
  platform::SetFocus(FActiveControl ? FActiveControl->Handle() : Handle());
}

void TForm::ControlGoing(TControl* Control) {
  auto inside = [Control](TControl* c) {
    for (; c; c = c->Parent())
      if (c == Control) return true;
    return false;
  };
  if (inside(FCaptureControl)) FCaptureControl = nullptr;
  if (inside(FMouseControl)) FMouseControl = nullptr;
  if (FActiveControl && inside(FActiveControl)) {
    FActiveControl = nullptr;
    ApplyFocus();
  }
}

namespace {

// Every control under Parent, depth first in painting order.
template <class F>
bool AnyControl(TWinControl* Parent, const F& Fn) {
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* c = Parent->Controls(i);
    if (Fn(c)) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && AnyControl(w, Fn)) return true;
  }
  return false;
}

}  // namespace

void TForm::CollectTabOrder(TWinControl* Parent, std::vector<TWinControl*>& Out) {
  for (TWinControl* c : Parent->FTabList) {
    Out.push_back(c);
    CollectTabOrder(c, Out);
  }
}

bool TForm::DoDialogKey(WORD Key, TShiftState Shift) {
  switch (Key) {
    case VK_TAB:
      SelectNext(FActiveControl, !(Shift & ssShift), true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (!FActiveControl) return false;
      SelectNext(FActiveControl, Key == VK_RIGHT || Key == VK_DOWN, false);
      return true;
    case VK_RETURN:
    case VK_ESCAPE:
      // Buttons answer for themselves (the focused one, a default or cancel button).
      return AnyControl(this, [&](TControl* c) {
        return c->Showing() && c->Enabled() && c->Perform(CM_DIALOGKEY, Key, static_cast<LPARAM>(Shift)) != 0;
      });
    default:
      return false;
  }
}

TWinControl* TForm::SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop) {
  std::vector<TWinControl*> list;
  CollectTabOrder(this, list);
  if (list.empty()) return nullptr;
  const int n = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), Current);
  int start = it == list.end() ? (GoForward ? -1 : n) : static_cast<int>(it - list.begin());
  for (int step = 1; step <= n; ++step) {
    const int i = ((start + (GoForward ? step : -step)) % n + n) % n;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    if (c == Current) break;
    if ((!CheckTabStop || c->TabStop) && c->CanFocus()) {
      SetActiveControl(c);
      return c;
    }
  }
  return nullptr;
}

void TForm::RouteMouse(TMessage& Message) {
  const TPoint at{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  TControl* target = FCaptureControl;
  if (!target) {
    // The deepest control under the pointer; a disabled one (or one inside a disabled
    // parent) takes nothing.
    TControl* c = this;
    TPoint local = at;
    while (auto* w = dynamic_cast<TWinControl*>(c)) {
      TControl* child = w->ControlAtPos(local, true);
      if (!child) break;
      local.X -= child->Left;
      local.Y -= child->Top;
      c = child;
    }
    for (TControl* p = c; p && p != this; p = p->Parent())
      if (!p->Enabled()) return;
    target = c;
  }
  if (Message.Msg == WM_MOUSEMOVE && target != FMouseControl) {
    TControl* old = FMouseControl;
    FMouseControl = target;
    if (old) old->Perform(CM_MOUSELEAVE);
    if (FMouseControl == target) target->Perform(CM_MOUSEENTER);
  }
  const bool down = Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_RBUTTONDOWN || Message.Msg == WM_MBUTTONDOWN;
  if (down && !FCaptureControl && (target->ControlStyle & csCaptureMouse)) FCaptureControl = target;
  const bool up = Message.Msg == WM_LBUTTONUP || Message.Msg == WM_RBUTTONUP || Message.Msg == WM_MBUTTONUP;
  if (up && !(Message.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && FCaptureControl == target)
    FCaptureControl = nullptr;
  if (target == this) {
    TWinControl::WndProc(Message);
    return;
  }
  const TPoint origin = target->ClientOrigin();
  Message.Result = target->Perform(Message.Msg, Message.WParam, MAKELPARAM(at.X - origin.X, at.Y - origin.Y));
}

void TForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CLOSE:
      Close();
      return;
    case WM_SHOWWINDOW:
      if (Message.WParam) {
        if (!FShownOnce) FShownOnce = true;
        if (OnShow) OnShow(this);
      } else if (OnHide) {
        OnHide(this);
      }
      break;
    case WM_ACTIVATE:
      if (Message.WParam != WA_INACTIVE) {
        if (FWindowState == TWindowState::wsMinimized) FWindowState = TWindowState::wsNormal;
        ApplyFocus();
        if (OnActivate) OnActivate(this);
      } else if (OnDeactivate) {
        OnDeactivate(this);
      }
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      if (Enabled()) RouteMouse(Message);
      return;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
      if (!Enabled()) return;
      break;
    case CM_DIALOGKEY:
      Message.Result = DoDialogKey(static_cast<WORD>(Message.WParam), static_cast<TShiftState>(Message.LParam)) ? 1 : 0;
      return;
    default:
      break;
  }
  TWinControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------------
// TApplication

TApplication* Application = new TApplication();

TApplication::TApplication() : TComponent(nullptr) {
  FHandle = CreateWindowExA(0, "", WS_POPUP, 0, 0, 0, 0, nullptr, [this](HWND, UINT Msg, WPARAM W, LPARAM L) {
    TMessage m{Msg, W, L, 0};
    WndProc(m);
    return m.Result;
  });
  FActive = ApplicationHasFocus();
}

TApplication::~TApplication() {
  Destroying();
  DestroyComponents();
  if (FHandle) DestroyWindow(FHandle);
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::WndProc(TMessage& Message) {
  // A hook may remove itself (or others) while it runs.
  std::vector<THookRec> hooks = FHooks;
  for (auto& h : hooks) {
    bool still = std::any_of(FHooks.begin(), FHooks.end(), [&](const THookRec& r) { return r.Token == h.Token; });
    if (still && h.Hook(Message)) return;
  }
  switch (Message.Msg) {
    case WM_ACTIVATEAPP:
      FActive = Message.WParam != 0;
      PostMessageA(FHandle, FActive ? CM_ACTIVATE : CM_DEACTIVATE, 0, 0);
      break;
    case CM_ACTIVATE:
      if (OnActivate) OnActivate(this);
      break;
    case CM_DEACTIVATE:
      if (OnDeactivate) OnDeactivate(this);
      break;
    case WM_CLOSE:
      if (FMainForm) FMainForm->Close();
      break;
    default:
      Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
      break;
  }
}

int TApplication::HookMainWindow(TWindowHook Hook) {
  int token = FNextToken++;
  FHooks.push_back(THookRec{token, std::move(Hook)});
  return token;
}

void TApplication::UnhookMainWindow(int Token) {
  std::erase_if(FHooks, [&](const THookRec& r) { return r.Token == Token; });
}

void TApplication::AddForm(TForm* Form) { FForms.push_back(Form); }

void TApplication::RemoveForm(TForm* Form) { std::erase(FForms, Form); }

bool TApplication::ProcessMessage(MSG& Msg) {
  if (!PeekMessageA(Msg)) return false;
  if (Msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  DispatchMessageA(Msg);
  return true;
}

void TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  if (done && !FTerminated) WaitMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (!FTerminated && ProcessMessage(msg)) {
  }
}

void TApplication::Run() {
  if (FMainForm) FMainForm->Show();
  while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() { FTerminated = true; }

void ResetApplication() {
  delete Application;
  ResetWindowSystem();
  Application = new TApplication();
}

// ---------------------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  FWindow = CreateWindowExA(0, "", WS_POPUP, 0, 0, 0, 0, nullptr, [this](HWND, UINT Msg, WPARAM, LPARAM) -> LRESULT {
    if (Msg == WM_TIMER && FOnTimer) FOnTimer(this);
    return 0;
  });
}

TTimer::~TTimer() {
  FEnabled = false;
  if (FWindow) DestroyWindow(FWindow);
}

void TTimer::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(UINT Value) {
  if (FInterval == Value) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  KillTimer(FWindow, 1);
  if (FInterval != 0 && FEnabled && FOnTimer) SetTimer(FWindow, 1, FInterval);
}

}  // namespace platform
