#include "platform/toolkit/Forms.h"

#include <algorithm>

namespace platform {

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

TControl::~TControl() {
  // Owned components may hold hooks on us: let them go while we are whole.
  Destroying();
  DestroyComponents();
  FHooks.clear();
}

void TControl::AddWindowProcHook(const void* Id, TWindowProcHook Hook) {
  FHooks.push_back(THookEntry{Id, std::move(Hook)});
}

void TControl::RemoveWindowProcHook(const void* Id) {
  auto it = std::find_if(FHooks.begin(), FHooks.end(), [&](const THookEntry& e) { return e.Id == Id; });
  if (it != FHooks.end()) FHooks.erase(it);
}

// Runs the newest hook among the first Below ones; its Next runs the hooks beneath it,
// found again by identity, so a hook removed meanwhile is simply skipped.
void TControl::CallHooks(TMessage& Message, std::size_t Below) {
  if (Below > FHooks.size()) Below = FHooks.size();
  if (Below == 0) {
    if (WindowProc) WindowProc(Message);
    return;
  }
  const void* id = FHooks[Below - 1].Id;
  TWindowProcHook hook = FHooks[Below - 1].Hook;  // the hook may remove itself
  std::size_t fallback = Below - 1;
  TWndMethod next = [this, id, fallback](TMessage& m) {
    auto it = std::find_if(FHooks.begin(), FHooks.end(), [&](const THookEntry& e) { return e.Id == id; });
    CallHooks(m, it == FHooks.end() ? fallback : static_cast<std::size_t>(it - FHooks.begin()));
  };
  hook(Message, next);
}

void TControl::MainWndProc(TMessage& Message) { CallHooks(Message, FHooks.size()); }

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  MainWndProc(m);
  return m.Result;
}

void TControl::SetParent(TWinControl* AParent) { FParent = AParent; }

void TControl::WndProc(TMessage& Message) { DefaultHandler(Message); }

void TControl::DefaultHandler(TMessage& Message) { Message.Result = 0; }

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  Destroying();
  DestroyComponents();
  DestroyHandle();
}

void TWinControl::CreateParams(TCreateParams& Params) {
  Params.Caption = Caption();
  Params.Style = WS_CHILD;
  Params.X = Left;
  Params.Y = Top;
  Params.Width = Width;
  Params.Height = Height;
  Params.WndParent = Parent() ? Parent()->Handle() : nullptr;
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    TCreateParams p;
    CreateParams(p);
    FHandle = CreateWindowExA(p.ExStyle, p.Caption, p.Style, p.X, p.Y, p.Width, p.Height, p.WndParent,
                              [this](HWND, UINT Msg, WPARAM W, LPARAM L) {
                                TMessage m{Msg, W, L, 0};
                                MainWndProc(m);
                                return m.Result;
                              });
  }
  return FHandle;
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  HWND h = FHandle;
  DestroyWindow(h);
  FHandle = nullptr;
}

void TWinControl::SetCaption(const std::string& Value) {
  TControl::SetCaption(Value);
  if (FHandle) SetWindowTextA(FHandle, Value);
}

void TWinControl::DefaultHandler(TMessage& Message) {
  if (!FHandle) {
    TControl::DefaultHandler(Message);
    return;
  }
  if (Message.Msg == WM_CLOSE) {
    // The window goes with the control, not before it.
    Message.Result = 0;
    return;
  }
  Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

// ---------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  Width = 800;
  Height = 600;
  if (Application) Application->AddForm(this);
}

TForm::~TForm() {
  Destroying();
  if (OnDestroy) OnDestroy(this);
  DestroyComponents();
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
        if (OnActivate) OnActivate(this);
      } else if (OnDeactivate) {
        OnDeactivate(this);
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      WORD key = static_cast<WORD>(Message.WParam);
      unsigned shift = 0;
      auto& handler = Message.Msg == WM_KEYDOWN ? OnKeyDown : OnKeyUp;
      if (handler) handler(this, key, shift);
      break;
    }
    case WM_CHAR:
      if (OnKeyPress) {
        char c = static_cast<char>(Message.WParam);
        OnKeyPress(this, c);
      }
      break;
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
