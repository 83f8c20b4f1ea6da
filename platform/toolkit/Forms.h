// Controls, forms, the application object and its message loop, and the window timer
// component: the part of the forms toolkit that the programs' main forms stand on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Windows.h"
#include "platform/toolkit/Classes.h"

namespace platform {

using TObject = TPersistent;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

// The class library's own messages.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

using TWndMethod = std::function<void(TMessage& Message)>;

// A hook in a control's window-procedure chain: it gets every message and the next
// procedure of the chain, and decides whether and when to pass the message on.
using TWindowProcHook = std::function<void(TMessage& Message, const TWndMethod& Next)>;

class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  // The control's own window procedure. Replaceable; by default it calls WndProc.
  TWndMethod WindowProc;

  // Hooks run before WindowProc, the last added first. Each is removed by its identity,
  // in any order, without disturbing the others.
  void AddWindowProcHook(const void* Id, TWindowProcHook Hook);
  void RemoveWindowProcHook(const void* Id);
  int WindowProcHookCount() const { return static_cast<int>(FHooks.size()); }

  // Where every message to the control enters: the hooks, then WindowProc.
  void MainWndProc(TMessage& Message);
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* AParent);

  int Left = 0, Top = 0;
  int Width = 0, Height = 0;
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value) { FVisible = Value; }
  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(const std::string& Value) { FCaption = Value; }

 protected:
  // Handles a message (derived classes switch on the ones they know and pass the
  // rest on); what nobody handles reaches DefaultHandler.
  virtual void WndProc(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

 private:
  void CallHooks(TMessage& Message, std::size_t Below);
  struct THookEntry {
    const void* Id;
    TWindowProcHook Hook;
  };
  std::vector<THookEntry> FHooks;
  TWinControl* FParent = nullptr;
  bool FVisible = false;
  std::string FCaption;
};

struct TCreateParams {
  std::string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }

  // The window, created on first use.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void DestroyHandle();
  void SetCaption(const std::string& Value) override;

 protected:
  virtual void CreateParams(TCreateParams& Params);
  void DefaultHandler(TMessage& Message) override;

 private:
  HWND FHandle = nullptr;
};

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }

  void Show();
  void Hide();
  // Asks OnClose; closing the main form ends the application's loop.
  void Close();
  void SetVisible(bool Value) override;
  bool Active() const;

  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);

  TNotifyEvent OnCreate, OnShow, OnHide, OnDestroy, OnActivate, OnDeactivate;
  std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;
  std::function<void(TObject* Sender, WORD& Key, unsigned Shift)> OnKeyDown, OnKeyUp;
  std::function<void(TObject* Sender, char& Key)> OnKeyPress;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

 private:
  TWindowState FWindowState = TWindowState::wsNormal;
  bool FShownOnce = false;
};

// Hooks on the application's main window see each of its messages first; returning true
// stops it there.
using TWindowHook = std::function<bool(TMessage& Message)>;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;
  std::string ClassName() const override { return "TApplication"; }

  void Initialize();
  // The first form created becomes the main form.
  template <class TFormClass>
  TFormClass* CreateForm() {
    auto* f = new TFormClass(this);
    if (!FMainForm) FMainForm = f;
    return f;
  }
  void SetMainForm(TForm* Form) { FMainForm = Form; }
  TForm* MainForm() const { return FMainForm; }

  // Shows the main form and runs the loop until Terminate or WM_QUIT.
  void Run();
  // One pass: handle one waiting message, or run the idle event when none waits.
  void HandleMessage();
  // Handles every waiting message, without running the idle event.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  HWND Handle() const { return FHandle; }
  bool Active() const { return FActive; }
  std::string Title;

  TIdleEvent OnIdle;
  TNotifyEvent OnActivate, OnDeactivate;

  // Returns a token for UnhookMainWindow.
  int HookMainWindow(TWindowHook Hook);
  void UnhookMainWindow(int Token);

  // Forms register here so that activation reaches them.
  void AddForm(TForm* Form);
  void RemoveForm(TForm* Form);

 private:
  bool ProcessMessage(MSG& Msg);
  void Idle();
  void WndProc(TMessage& Message);
  HWND FHandle = nullptr;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FActive = false;
  struct THookRec {
    int Token;
    TWindowHook Hook;
  };
  std::vector<THookRec> FHooks;
  int FNextToken = 1;
  std::vector<TForm*> FForms;
};

// The one application object. Recreated by ResetApplication (between tests).
extern TApplication* Application;
void ResetApplication();

// The window timer component.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  std::string ClassName() const override { return "TTimer"; }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  UINT Interval() const { return FInterval; }
  void SetInterval(UINT Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

 private:
  void UpdateTimer();
  HWND FWindow = nullptr;
  bool FEnabled = true;
  UINT FInterval = 1000;
  TNotifyEvent FOnTimer;
};

}  // namespace platform
