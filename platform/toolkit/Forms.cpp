/*
 * Implements top-level forms, the application object with its message loop, and the timer
 * component. A form receives every pointer message at its own window and routes it to the deepest
 * enabled control, keeping track of capture, hover and hint state along the way. It draws itself
 * and its controls into an off-screen 32-bit surface, clipped to the dirty area, and then presents
 * that surface to the window. TApplication owns a hidden window whose messages pass through
 * registered hooks first, and its loop alternates between dispatching one message and idling;
 * ShowModal re-enters that same loop. TTimer owns its own hidden window and keeps a single timer
 * in step with Enabled, Interval and OnTimer.
 */
#include "platform/toolkit/Forms.h"

#include <algorithm>

#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/StdCtrls.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  // A form shows itself only when asked.
  FVisible = false;
  Width = 800;
  Height = 600;
  SetColor(clBtnFace);
  // PaintsWindow starts from this flag on the form itself.
  FDrawnByToolkit = true;
  if (Application) Application->AddForm(this);
}

TForm::~TForm() {
  Destroying();
  // The controls go now without telling us: forget them first.
  FActiveControl = nullptr;
  FCaptureControl = nullptr;
  FMouseControl = nullptr;
  FHintControl = nullptr;
  FHintShown = false;
  if (OnDestroy) OnDestroy(this);
  DestroyComponents();
  // These are cleared a second time because OnDestroy or a control's destruction may have set them
  // in between.
  FActiveControl = nullptr;
  FCaptureControl = nullptr;
  FMouseControl = nullptr;
  DestroyHandle();
  FreeSurface();
  if (Application) {
    Application->RemoveForm(this);
    // Forgetting the main form here keeps Close and the application's WM_CLOSE from reaching a
    // freed form.
    if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  }
}

void TForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // A form is always top-level, whatever parent the base parameters named.
  Params.WndParent = nullptr;
  using enum TFormBorderStyle;
  switch (FBorderStyle) {
    // bsNone returns before the icon checks, so a bare popup gets no system menu or caption
    // buttons even when BorderIcons asks for them.
    case bsNone:
      Params.Style = WS_POPUP;
      return;
    case bsSingle:
    case bsToolWindow:
      Params.Style = WS_OVERLAPPED | WS_CAPTION;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      Params.Style = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      Params.Style = WS_POPUP | WS_CAPTION;
      Params.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
  }
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) Params.ExStyle |= WS_EX_TOOLWINDOW;
  if (FBorderIcons & biSystemMenu) Params.Style |= WS_SYSMENU;
  // The minimise and maximise boxes are added only for bsSingle and bsSizeable; for example,
  // bsDialog with all three icons gets only WS_SYSMENU.
  if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
    if (FBorderIcons & biMinimize) Params.Style |= WS_MINIMIZEBOX;
    if (FBorderIcons & biMaximize) Params.Style |= WS_MAXIMIZEBOX;
  }
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  UpdateFrame();
}

void TForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  UpdateFrame();
}

void TForm::UpdateFrame() {
  // Without a window there is nothing to update; the whole style is recomputed from CreateParams,
  // and the extended style is written before the plain one.
  if (!HandleAllocated()) return;
  TCreateParams p;
  CreateParams(p);
  SetWindowLongA(Handle(), GWL_EXSTYLE, static_cast<LONG>(p.ExStyle));
  SetWindowLongA(Handle(), GWL_STYLE, static_cast<LONG>(p.Style));
}

void TForm::Show() {
  // Shown already (minimised or behind another window), it is brought back in front.
  if (Visible() && HandleAllocated()) {
    BringWindowToTop(Handle());
    return;
  }
  SetVisible(true);
  // A form set to minimised while it was hidden is shown first and then minimised.
  if (FWindowState == TWindowState::wsMinimized) ShowWindow(Handle(), SW_MINIMIZE);
}

void TForm::Hide() { SetVisible(false); }

void TForm::SetVisible(bool Value) {
  // The call returns early only when nothing would change: hiding a hidden form, or showing a
  // visible form that already has a window. A form marked visible that has no window still goes on
  // to ShowWindow.
  if (Value == Visible() && (!Value || HandleAllocated())) return;
  TControl::SetVisible(Value);
  ShowWindow(Handle(), Value ? SW_SHOW : SW_HIDE);
}

bool TForm::Active() const {
  // HandleAllocated is tested first, so a form without a window counts as inactive; the const_cast
  // is needed because both calls are non-const.
  return const_cast<TForm*>(this)->HandleAllocated() && GetActiveWindow() == const_cast<TForm*>(this)->Handle();
}

void TForm::Close() {
  // The action starts as caHide, OnClose may change it, and caNone cancels the close.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  // A modal form only sets ModalResult, if it is unset; ShowModal's loop then sees that value and
  // does the hiding.
  if (FModal) {
    if (ModalResult == mrNone) ModalResult = mrCancel;
    return;
  }
  // Closing the main form ends the application whatever action OnClose chose, caMinimize included,
  // unless that action was caNone.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == TCloseAction::caMinimize) {
    SetWindowState(TWindowState::wsMinimized);
  } else {
    Hide();
  }
}

int TForm::ShowModal() {
  if (FModal || Visible()) throw EInvalidOperation("Cannot make a visible window modal");
  std::vector<TForm*> disabled;
  // Only forms among the application's components are disabled, such as those made by CreateForm.
  // Only visible, enabled forms are affected, and they are remembered so that exactly those are
  // enabled again afterwards.
  for (int i = 0; Application && i < Application->ComponentCount(); ++i) {
    auto* f = dynamic_cast<TForm*>(Application->Components(i));
    if (f && f != this && f->Visible() && f->Enabled()) {
      f->SetEnabled(false);
      disabled.push_back(f);
    }
  }
  // ModalResult is reset before Show, so a result left from an earlier run does not end the loop
  // at once.
  ModalResult = mrNone;
  FModal = true;
  Show();
  while (ModalResult == mrNone && Visible() && Application && !Application->Terminated()) Application->HandleMessage();
  FModal = false;
  Hide();
  for (TForm* f : disabled) f->SetEnabled(true);
  // A loop that ended by a hide or by termination reports mrCancel.
  if (ModalResult == mrNone) ModalResult = mrCancel;
  return ModalResult;
}

void TForm::SetWindowState(TWindowState Value) {
  if (FWindowState == Value) return;
  FWindowState = Value;
  // A hidden form only records the state; Show applies a minimised state when the form is next
  // shown.
  if (!Visible()) return;
  ShowWindow(Handle(), Value == TWindowState::wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

bool TForm::PaintsWindow() const {
  // Every windowed control inside must be one the toolkit draws.
  std::vector<const TWinControl*> stack{this};
  while (!stack.empty()) {
    const TWinControl* w = stack.back();
    stack.pop_back();
    if (!w->FDrawnByToolkit) return false;
    for (int i = 0; i < w->ControlCount(); ++i)
      if (auto* c = dynamic_cast<const TWinControl*>(w->Controls(i))) stack.push_back(c);
  }
  return true;
}

HDC TForm::SurfaceDC() {
  // The size is clamped to at least 1x1, so a zero-sized form still gets a bitmap. A size change
  // frees the old surface and builds a new one, so earlier contents are lost.
  const int w = std::max(1, Width), h = std::max(1, Height);
  if (FSurfaceDC && (w != FSurfaceWidth || h != FSurfaceHeight)) FreeSurface();
  if (!FSurfaceDC) {
    FSurface = CreateBitmap32(w, h, &FSurfaceBits);
    // If the bitmap cannot be made, the function returns nullptr before any DC is created; callers
    // check for this.
    if (!FSurface) return nullptr;
    FSurfaceDC = CreateCompatibleDC(nullptr);
    // The object selected before the bitmap is kept so that FreeSurface can put it back.
    FSurfaceOld = SelectObject(FSurfaceDC, FSurface);
    FSurfaceWidth = w;
    FSurfaceHeight = h;
  }
  return FSurfaceDC;
}

void TForm::FreeSurface() {
  if (FSurfaceDC) {
    // The original object is restored before the DC is deleted so that the bitmap is no longer
    // selected when it is itself deleted. A second call finds every field null and does nothing.
    SelectObject(FSurfaceDC, FSurfaceOld);
    DeleteDC(FSurfaceDC);
  }
  if (FSurface) DeleteObject(FSurface);
  FSurfaceDC = nullptr;
  FSurface = nullptr;
  FSurfaceBits = nullptr;
  FSurfaceWidth = FSurfaceHeight = 0;
}

void TForm::PresentSurface() {
  if (!FSurfaceBits || !HandleAllocated() || !Visible()) return;
  if (TBackendWindow bw = BackendWindowOf(Handle()))
    Backend().Present(bw, FSurfaceBits, FSurfaceWidth, FSurfaceHeight, FSurfaceWidth * 4, false);
}

void TForm::InvalidateArea(const TRect& Area) {
  // Nothing is marked when the form leaves its window to a control it does not draw.
  if (!HandleAllocated() || !Visible() || !PaintsWindow()) return;
  InvalidateRect(Handle(), &Area, TRUE);
}

void TForm::PaintForm() {
  TRect dirty;
  // When GetUpdateRect reports no dirty area, there is nothing to paint.
  if (!GetUpdateRect(Handle(), &dirty, FALSE)) return;
  // The whole window is validated before anything is drawn, so WM_PAINT stops repeating even when
  // the form paints nothing.
  ValidateRect(Handle(), nullptr);
  if (!PaintsWindow()) return;
  HDC dc = SurfaceDC();
  if (!dc) return;
  // The dirty-rectangle clip is set inside SaveDC/RestoreDC so that it does not stay on the
  // surface for later drawing. The hint is painted after the controls so it lies on top of them.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, dirty.Left, dirty.Top, dirty.Right, dirty.Bottom);
  PaintTo(dc);
  PaintHint(dc);
  RestoreDC(dc, saved);
  PresentSurface();
}

void TForm::SetActiveControl(TWinControl* Control) {
  // Passing the form itself means no active control, so the form takes the keys.
  if (Control == this) Control = nullptr;
  FActiveControl = Control;
  ApplyFocus();
}

// The window system's focus follows the active control while the form is the active window.
void TForm::ApplyFocus() {
  // No focus is given while the form is being destroyed, is hidden, or is not the active window.
  // The stored control is applied later, when WM_ACTIVATE arrives.
  if (HasState(csDestroying) || !HandleAllocated() || !Visible() || GetActiveWindow() != Handle()) return;
  platform::SetFocus(FActiveControl ? FActiveControl->Handle() : Handle());
}

void TForm::ControlGoing(TControl* Control) {
  if (HasState(csDestroying)) return;
  // This is true when c is the going control or lies inside it; for example, hiding a panel drops
  // the capture held by a button on that panel.
  auto inside = [Control](TControl* c) {
    for (; c; c = c->Parent())
      if (c == Control) return true;
    return false;
  };
  if (inside(FCaptureControl)) FCaptureControl = nullptr;
  if (inside(FMouseControl)) FMouseControl = nullptr;
  if (inside(FHintControl)) {
    // CancelHint runs while FHintControl is still set, because HintRect needs that control to
    // measure the area it repaints.
    CancelHint();
    FHintControl = nullptr;
  }
  if (FActiveControl && inside(FActiveControl)) {
    FActiveControl = nullptr;
    ApplyFocus();
  }
}

namespace {

// Every control under Parent, depth first in painting order.
template <class F>
bool AnyControl(TWinControl* Parent, const F& Fn) {
  // The search stops at the first control for which Fn returns true, and each control is tried
  // before its own children.
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* c = Parent->Controls(i);
    if (Fn(c)) return true;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && AnyControl(w, Fn)) return true;
  }
  return false;
}

}  // namespace

void TForm::CollectTabOrder(TWinControl* Parent, std::vector<TWinControl*>& Out) {
  // Each control is followed by its own tab list; for example, a form list [A, P] where P holds
  // [B, C] gives A, P, B, C.
  for (TWinControl* c : Parent->FTabList) {
    Out.push_back(c);
    CollectTabOrder(c, Out);
  }
}

bool TForm::DoDialogKey(WORD Key, TShiftState Shift) {
  switch (Key) {
    case VK_TAB:
      // Tab moves forward and Shift+Tab moves back; only tab stops are taken.
      SelectNext(FActiveControl, !(Shift & ssShift), true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      // The arrow keys ignore TabStop and need an active control; without one, the key is left
      // unhandled and passes on.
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
  // When Current is not in the list (nullptr, for example), start sits just before the first entry
  // going forward or just after the last going back, so the first step lands on an end.
  int start = it == list.end() ? (GoForward ? -1 : n) : static_cast<int>(it - list.begin());
  for (int step = 1; step <= n; ++step) {
    // The double modulo keeps the index non-negative; for example, with n = 4 and start = 0, going
    // back one step gives (-1 % 4 + 4) % 4 = 3.
    const int i = ((start + (GoForward ? step : -step)) % n + n) % n;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    // Coming back round to Current ends the search, so a lone focusable control yields nullptr and
    // the focus stays put.
    if (c == Current) break;
    if ((!CheckTabStop || c->TabStop) && c->CanFocus()) {
      SetActiveControl(c);
      return c;
    }
  }
  return nullptr;
}

namespace {
// A single timer id serves both the wait before a hint shows and the time it stays.
constexpr UINT_PTR kHintTimer = 0x4854;  // "HT"
}

// A hint waits for the pointer to rest on its control, stays a while, and goes with a
// click, a key, or the pointer moving to another control.
void TForm::CancelHint() {
  // The timer is killed whichever phase it is in, and a shown hint's area is marked so that the
  // next paint removes it.
  if (HandleAllocated()) KillTimer(Handle(), kHintTimer);
  if (FHintShown) {
    InvalidateArea(HintRect());
    FHintShown = false;
  }
}

void TForm::HintTimer() {
  KillTimer(Handle(), kHintTimer);
  // If the hint is already showing, this tick marks the end of the hide pause.
  if (FHintShown) {
    CancelHint();
    return;
  }
  // The hint shows only if the pointer still rests on the control it was armed for, and that
  // control still wants a hint that has text.
  if (!FHintControl || FHintControl != FMouseControl || !FHintControl->ShowHint || FHintControl->Hint.empty()) return;
  FHintShown = true;
  InvalidateArea(HintRect());
  // The same timer is re-armed for how long the hint stays, which is 2500 ms when there is no
  // application.
  SetTimer(Handle(), kHintTimer, Application ? Application->HintHidePause : 2500);
}

TRect TForm::HintRect() {
  if (!FHintControl) return TRect{};
  // The text is measured on the surface DC through a temporary canvas, wrapping at the form's
  // width minus 8, and the canvas is detached afterwards.
  HDC dc = SurfaceDC();
  TCanvas c;
  c.SetHandle(dc);
  c.Font().Assign(Font());
  TRect r = Rect(0, 0, std::max(1, Width - 8), 0);
  c.DrawText(FHintControl->Hint, r, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
  c.SetHandle(nullptr);
  // The padding is 3 pixels at the sides and 2 at the top and bottom; PaintHint insets the text by
  // the same amounts.
  const int w = r.Width() + 6, h = r.Height() + 4;
  // Below the pointer, kept inside the form.
  const int x = std::clamp<int>(FPointer.X, 0, std::max(0, Width - w));
  int y = FPointer.Y + 20;
  // If the hint does not fit below, it goes above; for example, with a form height of 600, a hint
  // height of 20 and the pointer at Y = 590, y becomes 568.
  if (y + h > Height) y = std::max(0, FPointer.Y - h - 2);
  return Bounds(x, y, w, h);
}

void TForm::PaintHint(HDC DC) {
  if (!FHintShown || !FHintControl) return;
  const TRect r = HintRect();
  TCanvas c;
  c.SetHandle(DC);
  c.Brush().SetColor(clInfoBk);
  c.FillRect(r);
  c.Brush().SetColor(clBlack);
  c.FrameRect(r);
  c.Font().Assign(Font());
  c.Font().SetColor(clInfoText);
  // A clear brush keeps DrawText from painting its own background over the fill.
  c.Brush().SetStyle(TBrushStyle::bsClear);
  TRect t = Rect(r.Left + 3, r.Top + 2, r.Right - 3, r.Bottom - 2);
  c.DrawText(FHintControl->Hint, t, DT_NOPREFIX | DT_WORDBREAK);
  c.SetHandle(nullptr);
}

void TForm::RouteMouse(TMessage& Message) {
  const TPoint at{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  FPointer = at;
  // Any pointer message other than a move cancels the hint.
  if (Message.Msg != WM_MOUSEMOVE) CancelHint();
  // A control holding the capture gets every pointer message, wherever the pointer is.
  TControl* target = FCaptureControl;
  if (!target) {
    // The deepest control under the pointer; a disabled one (or one inside a disabled
    // parent) takes nothing.
    TControl* c = this;
    TPoint local = at;
    while (auto* w = dynamic_cast<TWinControl*>(c)) {
      TControl* child = w->ControlAtPos(local, true);
      if (!child) break;
      // At each level the point is shifted into the child's coordinates; for example, (50, 40)
      // over a panel at (10, 10) becomes (40, 30).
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
    // The check repeats because the CM_MOUSELEAVE handler may have changed FMouseControl.
    if (FMouseControl == target) target->Perform(CM_MOUSEENTER);
    CancelHint();
    // The hint of the control, or of the nearest parent that has one.
    FHintControl = nullptr;
    for (TControl* c = target; c; c = c->Parent())
      if (c->ShowHint && !c->Hint.empty()) {
        FHintControl = c;
        break;
      }
    if (FHintControl && HandleAllocated()) SetTimer(Handle(), kHintTimer, Application ? Application->HintPause : 500);
  }
  const bool down = Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_RBUTTONDOWN || Message.Msg == WM_MBUTTONDOWN;
  // Capture starts on a button press, only for controls with csCaptureMouse.
  if (down && !FCaptureControl && (target->ControlStyle & csCaptureMouse)) FCaptureControl = target;
  const bool up = Message.Msg == WM_LBUTTONUP || Message.Msg == WM_RBUTTONUP || Message.Msg == WM_MBUTTONUP;
  // Capture ends only when no button is still held; releasing the left button while the right is
  // down keeps it.
  if (up && !(Message.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && FCaptureControl == target)
    FCaptureControl = nullptr;
  if (target == this) {
    TWinControl::WndProc(Message);
    return;
  }
  const TPoint origin = target->ClientOrigin();
  // Coordinates are made relative to the target's client origin, so a control holding the capture
  // can receive negative values or values outside its bounds.
  Message.Result = target->Perform(Message.Msg, Message.WParam, MAKELPARAM(at.X - origin.X, at.Y - origin.Y));
}

void TForm::WndProc(TMessage& Message) {
  if (IsPointerMessage(Message.Msg)) {
    // Pointer messages to a disabled form never reach the base procedure.
    if (Enabled()) RouteMouse(Message);
    return;
  }
  switch (Message.Msg) {
    case WM_CLOSE:
      // WM_CLOSE goes through Close, so OnClose can still refuse it.
      Close();
      return;
    case WM_PAINT:
      // Only a WM_PAINT without a DC in WParam paints the surface; one that carries a DC goes to
      // the base procedure.
      if (!Message.WParam) {
        PaintForm();
        return;
      }
      break;
    case WM_GETMINMAXINFO:
      if (auto* limits = reinterpret_cast<MINMAXINFO*>(Message.LParam); limits && OnConstrainedResize) {
        int minW = limits->ptMinTrackSize.X, minH = limits->ptMinTrackSize.Y;
        int maxW = limits->ptMaxTrackSize.X, maxH = limits->ptMaxTrackSize.Y;
        // The handler receives the system's limits by reference, and whatever it leaves is written
        // back.
        OnConstrainedResize(this, minW, minH, maxW, maxH);
        limits->ptMinTrackSize = Point(minW, minH);
        limits->ptMaxTrackSize = Point(maxW, maxH);
      }
      break;
    case WM_SIZE:
      // What the window was made (a new size of the form's own says nothing of it).
      if (Message.WParam == SIZE_MINIMIZED) FWindowState = TWindowState::wsMinimized;
      else if (Message.WParam == SIZE_MAXIMIZED) FWindowState = TWindowState::wsMaximized;
      else if (FWindowState == TWindowState::wsMinimized && HandleAllocated() && !IsIconic(Handle()))
        FWindowState = TWindowState::wsNormal;
      Invalidate();
      break;
    case WM_SHOWWINDOW:
      if (Message.WParam) {
        // The whole client area is marked, and the marking comes before OnShow.
        InvalidateArea(Rect(0, 0, Width, Height));
        if (!FShownOnce) FShownOnce = true;
        if (OnShow) OnShow(this);
      } else if (OnHide) {
        OnHide(this);
      }
      break;
    case WM_ACTIVATE:
      if (Message.WParam != WA_INACTIVE) {
        // Being activated ends the minimised state, and the stored active control then receives
        // the focus.
        if (FWindowState == TWindowState::wsMinimized) FWindowState = TWindowState::wsNormal;
        ApplyFocus();
        if (OnActivate) OnActivate(this);
      } else if (OnDeactivate) {
        OnDeactivate(this);
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
      // Key messages are swallowed while the form is disabled, for instance while another form is
      // modal.
      if (!Enabled()) return;
      break;
    case WM_TIMER:
      // Only the hint timer is consumed here; any other timer id goes on to the base procedure.
      if (Message.WParam == kHintTimer) {
        HintTimer();
        return;
      }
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
  // The hidden window's procedure forwards each message to WndProc, with a result that starts at
  // 0.
  FHandle = CreateWindowExA(0, "", WS_POPUP, 0, 0, 0, 0, nullptr, [this](HWND, UINT Msg, WPARAM W, LPARAM L) {
    TMessage m{Msg, W, L, 0};
    WndProc(m);
    return m.Result;
  });
  FActive = ApplicationHasFocus();
}

TApplication::~TApplication() {
  Destroying();
  // Forms owned by the application are freed while Application still points here, so their
  // destructors can still reach RemoveForm.
  DestroyComponents();
  if (FHandle) DestroyWindow(FHandle);
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

int TApplication::MessageBox(std::string_view Text, std::string_view Caption, UINT Flags) {
  // The box is owned by whichever window is active, which may be none.
  HWND owner = GetActiveWindow();
  return MessageBoxA(owner, Text, Caption, Flags);
}

void ShowMessage(std::string_view Text) {
  if (Application) Application->MessageBox(Text, Application->Title, MB_OK);
}

void TApplication::WndProc(TMessage& Message) {
  // A hook may remove itself (or others) while it runs.
  std::vector<THookRec> hooks = FHooks;
  for (auto& h : hooks) {
    bool still = std::any_of(FHooks.begin(), FHooks.end(), [&](const THookRec& r) { return r.Token == h.Token; });
    // A hook that returns true stops the message, so it gets no default handling.
    if (still && h.Hook(Message)) return;
  }
  switch (Message.Msg) {
    case WM_ACTIVATEAPP:
      FActive = Message.WParam != 0;
      // The events are posted rather than called directly, so OnActivate and OnDeactivate run
      // later from the loop.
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
  // Tokens start at 1 and only increase, so a token is never reused; unhooking an unknown token
  // removes nothing.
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
    // WM_QUIT is not dispatched, but it counts as a handled message and ends the loop.
    FTerminated = true;
    return true;
  }
  DispatchMessageA(Msg);
  return true;
}

void TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  // A handler that sets Done to false skips the wait, so the loop calls OnIdle again at once. Once
  // the application has terminated there is no wait, so Run can end.
  if (done && !FTerminated) WaitMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

void TApplication::ProcessMessages() {
  MSG msg;
  // This drains the queue without idling and stops early at WM_QUIT or after Terminate.
  while (!FTerminated && ProcessMessage(msg)) {
  }
}

void TApplication::Run() {
  // Without a main form, the loop still runs until Terminate.
  if (FMainForm) FMainForm->Show();
  while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() { FTerminated = true; }

void ResetApplication() {
  // The old application and its forms are freed before the window system is reset, and only then
  // is a fresh application made.
  delete Application;
  ResetWindowSystem();
  Application = new TApplication();
}

// ---------------------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  // The procedure ignores the timer id and calls the handler on each WM_TIMER.
  FWindow = CreateWindowExA(0, "", WS_POPUP, 0, 0, 0, 0, nullptr, [this](HWND, UINT Msg, WPARAM, LPARAM) -> LRESULT {
    if (Msg == WM_TIMER && FOnTimer) FOnTimer(this);
    return 0;
  });
}

TTimer::~TTimer() {
  FEnabled = false;
  // The timer belongs to the window, so destroying the window ends it.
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
  // UpdateTimer runs even when the handler is unchanged.
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  // The timer is always killed first, so a change restarts the count from zero. A timer exists
  // only with a non-zero interval, Enabled set and a handler; for example, Enabled with 1000 ms
  // but no OnTimer runs no timer.
  KillTimer(FWindow, 1);
  if (FInterval != 0 && FEnabled && FOnTimer) SetTimer(FWindow, 1, FInterval);
}

}  // namespace platform
