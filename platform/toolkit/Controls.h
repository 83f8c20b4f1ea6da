// The controls of the forms toolkit: the control tree (parent, children, bounds, visibility,
// enabling, colour and font), the window-procedure chain every message enters through, and
// input: the mouse goes to the control under the pointer (or the one that captured it),
// keys go to the focused control after the form's preview, and focus moves in tab order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Windows.h"
#include "platform/gdi/Canvas.h"
#include "platform/toolkit/Classes.h"

namespace platform {

using TObject = TPersistent;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// The class library's own messages.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1, CM_ENTER = CM_BASE + 2,
               CM_EXIT = CM_BASE + 3, CM_MOUSEENTER = CM_BASE + 4, CM_MOUSELEAVE = CM_BASE + 5,
               CM_ENABLEDCHANGED = CM_BASE + 6, CM_VISIBLECHANGED = CM_BASE + 7, CM_COLORCHANGED = CM_BASE + 8,
               CM_PARENTCOLORCHANGED = CM_BASE + 9, CM_FONTCHANGED = CM_BASE + 10, CM_TEXTCHANGED = CM_BASE + 11,
               CM_DIALOGKEY = CM_BASE + 12, CM_FOCUSCHANGED = CM_BASE + 13, CM_PARENTFONTCHANGED = CM_BASE + 14;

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

enum TShiftStateFlag : unsigned {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};
using TShiftState = unsigned;
// The modifier keys held now.
TShiftState KeyboardShiftState();
// The key data (lParam) of the key message being handled now, for the key handlers that
// need more than the code: bits 16-23 hold the scan code, and KF_REPEAT in the high word
// marks a key that was already down (an auto-repeat). 0 outside the handling of a key
// message.
LPARAM KeyMessageData();
constexpr UINT KF_REPEAT = 0x4000;
inline bool KeyMessageIsRepeat() { return ((static_cast<UINT>(KeyMessageData()) >> 16) & KF_REPEAT) != 0; }

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Key codes are virtual-key codes; a handler that sets Key to 0 stops the key there.
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
// A typed character as a Unicode code point; 0 stops it there.
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

enum TControlStyleFlag : unsigned {
  csAcceptsControls = 1u << 0,
  csCaptureMouse = 1u << 1,
  csClickEvents = 1u << 2,
  csDoubleClicks = 1u << 3,
  csSetCaption = 1u << 4,
  csOpaque = 1u << 5,
};
using TControlStyle = unsigned;

class TControl;
class TWinControl;
class TForm;

// The canvas of a control: during painting it draws on the DC being painted; outside of
// painting on the form's window surface at the control's place (FreeHandle ends that).
class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(TControl* Control) : FControl(Control) {}
  ~TControlCanvas() override;
  void FreeHandle();
  // Draw runs with the canvas on DC (the control's font and colour taken first).
  void PaintWith(HDC DC, const std::function<void()>& Draw);

 protected:
  void CreateHandle() override;

 private:
  TControl* FControl;
  HDC FOwnDC = nullptr;
  int FSaved = 0;
};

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
  // Puts the control into AParent's children (last in order), or takes it out (nullptr).
  void SetParent(TWinControl* AParent);

  // Position in the parent's client area and size. Writing the fields moves nothing on
  // the screen; SetBounds and the setters below also repaint and send WM_SIZE.
  int Left = 0, Top = 0;
  int Width = 0, Height = 0;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void SetLeft(int Value) { SetBounds(Value, Top, Width, Height); }
  void SetTop(int Value) { SetBounds(Left, Value, Width, Height); }
  void SetWidth(int Value) { SetBounds(Left, Top, Value, Height); }
  void SetHeight(int Value) { SetBounds(Left, Top, Width, Value); }
  TRect BoundsRect() const { return Bounds(Left, Top, Width, Height); }
  virtual TRect ClientRect() const { return Rect(0, 0, Width, Height); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  // The client area's top-left in the coordinates of the form's client area.
  TPoint ClientOrigin() const;

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible together with every parent up to the form (the form itself need not be shown).
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(const std::string& Value);

  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont& Font() { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);

  TControlStyle ControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  std::string Hint;
  bool ShowHint = false;

  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  virtual void Click();

  // Whether mouse messages go to this control wherever the pointer is.
  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  // Painting. Invalidate marks the control's area for its form's next paint; Update paints
  // what is marked at once; Repaint does both.
  void Invalidate();
  void Update();
  void Repaint();
  // Draws the control and everything inside it into DC, its top-left at the DC's (0, 0)
  // (the window origin is moved; the DC's state is kept).
  void PaintTo(HDC DC);

 protected:
  // Handles a message (derived classes switch on the ones they know and pass the
  // rest on); what nobody handles reaches DefaultHandler.
  virtual void WndProc(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);

  bool FVisible = true;

 private:
  friend class TWinControl;
  void CallHooks(TMessage& Message, std::size_t Below);
  void MouseMessage(TMessage& Message);
  void FontChanged();
  void TakeParentFont();
  struct THookEntry {
    const void* Id;
    TWindowProcHook Hook;
  };
  std::vector<THookEntry> FHooks;
  TWinControl* FParent = nullptr;
  bool FEnabled = true;
  bool FClicking = false;
  std::string FCaption;
  TColor FColor = clWindow;
  bool FParentColor = true;
  TFont FFont;
  bool FParentFont = true;
  bool FFontFromParent = false;
};

// The form that holds Control (itself when it is a form), or nullptr.
TForm* GetParentForm(const TControl* Control);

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

  // The children, in the order they were put in (the painting order).
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(static_cast<std::size_t>(Index)); }
  // The visible child at a point of the client area; disabled ones only when asked.
  TControl* ControlAtPos(TPoint Pos, bool AllowDisabled) const;

  bool TabStop = false;
  // The place among the parent's windowed children in the order of the Tab key.
  int TabOrder() const;
  void SetTabOrder(int Value);

  // Focus: the control takes the keys of its form. A control that cannot take the focus
  // (hidden or disabled, itself or a parent) raises EInvalidOperation.
  bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();

  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter, OnExit;

 protected:
  virtual void CreateParams(TCreateParams& Params);
  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;

  // Fire the key events; widgets override them to act on a key after the inherited call,
  // when the key was not stopped (Key still non-zero).
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  virtual void KeyPress(char32_t& Key);
  virtual void DoEnter();
  virtual void DoExit();

  // What the control draws of itself on WM_PAINT, over the background that WM_ERASEBKGND
  // filled in its colour; its graphic children are drawn after it, its windowed ones
  // after those.
  virtual void PaintWindow(HDC DC) { (void)DC; }
  // Draws the visible graphic children into DC (the control's own coordinates).
  void PaintControls(HDC DC);
  // What the control answers to WM_GETDLGCODE: which of the dialog keys it takes itself.
  LRESULT FDialogCode = 0;
  // The toolkit draws this control. A windowed control it does not draw (the display
  // control) presents its own pixels, and its form then leaves the window to it.
  bool FDrawnByToolkit = false;

 private:
  friend class TControl;
  friend class TForm;
  void KeyMessage(TMessage& Message);
  bool DialogKey(WORD Key, TShiftState Shift);
  HWND FHandle = nullptr;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
};

// A control without a window of its own, drawn by its parent (labels, images).
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  std::string ClassName() const override { return "TGraphicControl"; }
  TCanvas* Canvas() { return &FCanvas; }

 protected:
  void WndProc(TMessage& Message) override;
  virtual void Paint() {}

 private:
  TControlCanvas FCanvas;
};

// A windowed control that draws itself on its canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomControl"; }
  TCanvas* Canvas() { return &FCanvas; }

 protected:
  void PaintWindow(HDC DC) override;
  virtual void Paint() {}

 private:
  TControlCanvas FCanvas;
};

}  // namespace platform
