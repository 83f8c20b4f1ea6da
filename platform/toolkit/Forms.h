// Forms, the application object and its message loop, and the window timer component:
// the part of the forms toolkit that the programs' main forms stand on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Windows.h"
#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Controls.h"

namespace platform {

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
// Asked whenever the window's size is about to change (a minimise, a restore, a resize):
// the handler may narrow the limits.
using TConstrainedResizeEvent =
    std::function<void(TObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight)>;

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The form's frame: a single or dialog border cannot be resized, a sizeable one can; the
// tool-window kinds frame like their plain kin; bsNone has no border or caption.
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// The caption's buttons. Minimise and maximise go only with a single or sizeable border.
enum TBorderIcon : unsigned { biSystemMenu = 1u << 0, biMinimize = 1u << 1, biMaximize = 1u << 2 };
using TBorderIcons = unsigned;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }

  // Shows the form; one already shown comes to the front.
  void Show();
  void Hide();
  // Asks OnClose; closing the main form ends the application's loop.
  void Close();
  void SetVisible(bool Value) override;
  bool Active() const;

  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);

  // Shows the form and runs the message loop until ModalResult is set (a button with a
  // ModalResult, or Close: mrCancel), the form is hidden or the application ends; every
  // other form is disabled meanwhile. Returns ModalResult.
  int ShowModal();
  int ModalResult = 0;
  bool Modal() const { return FModal; }

  // The form's keys (OnKeyDown, OnKeyUp, OnKeyPress) see every key of its controls
  // first, before the focused control and before the focus moves.
  bool KeyPreview = false;
  // The control that has (or gets, when the form is next active) the focus; nullptr: the
  // form itself takes the keys.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  // Moves the focus to the next (or previous) control after Current in tab order, going
  // round; only tab stops when CheckTabStop. Returns the control focused, or nullptr.
  TWinControl* SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop);

  TNotifyEvent OnCreate, OnShow, OnHide, OnDestroy, OnActivate, OnDeactivate;
  TConstrainedResizeEvent OnConstrainedResize;
  std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;

  // The window surface: the form and its controls are drawn into it and it is presented
  // to the form's window. A form holding a windowed control that the toolkit does not draw
  // (the display control) leaves the window to it and draws nothing.
  bool PaintsWindow() const;
  HDC SurfaceDC();
  // Presents the surface as it stands (after drawing on a control's canvas).
  void PresentSurface();
  // Marks part of the client area (form coordinates) for the next paint.
  void InvalidateArea(const TRect& Area);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

 private:
  friend class TControl;
  friend class TWinControl;
  // Mouse messages arrive at the form's window and go on to the control under the pointer.
  void RouteMouse(TMessage& Message);
  // A control is going (hidden, disabled, taken out, freed): it loses focus, capture and
  // the pointer.
  void ControlGoing(TControl* Control);
  void ApplyFocus();
  bool DoDialogKey(WORD Key, TShiftState Shift);
  // The windowed controls under Parent in tab order, depth first.
  static void CollectTabOrder(TWinControl* Parent, std::vector<TWinControl*>& Out);
  // A window that exists takes a new frame at once.
  void UpdateFrame();
  TWindowState FWindowState = TWindowState::wsNormal;
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  bool FShownOnce = false;
  TWinControl* FActiveControl = nullptr;
  TControl* FCaptureControl = nullptr;
  TControl* FMouseControl = nullptr;
  void PaintForm();
  void FreeSurface();
  // Hints: shown in the form after the pointer has rested on a control with one.
  void HintTimer();
  void CancelHint();
  void PaintHint(HDC DC);
  TRect HintRect();
  TControl* FHintControl = nullptr;
  bool FHintShown = false;
  TPoint FPointer;
  bool FModal = false;
  HBITMAP FSurface = nullptr;
  HDC FSurfaceDC = nullptr;
  HGDIOBJ FSurfaceOld = nullptr;
  std::uint32_t* FSurfaceBits = nullptr;
  int FSurfaceWidth = 0, FSurfaceHeight = 0;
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
  // How long the pointer rests before a hint shows, and how long the hint stays (ms).
  UINT HintPause = 500;
  UINT HintHidePause = 2500;

  // A message box over the active form (MessageBoxA's flags and results).
  int MessageBox(std::string_view Text, std::string_view Caption, UINT Flags = MB_OK);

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

// A message box with the application's title and an OK button.
void ShowMessage(std::string_view Text);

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
