// The control tree, input routing, focus and painting of the toolkit's controls.
#include "platform/toolkit/Controls.h"

#include <algorithm>

#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/Forms.h"

namespace platform {

namespace {

// The key data of the key message being handled now, read through KeyMessageData; it is 0 while no
// key message is in progress.
LPARAM gKeyMessageData = 0;

// Makes a key message's data current while it is handled; nested messages restore it.
class TKeyMessageScope {
 public:
  // Saves the outer value before replacing it, so a key message performed from inside another key
  // handler sees its own data, and the outer handler gets its data back afterwards.
  explicit TKeyMessageScope(LPARAM Data) : FSaved(gKeyMessageData) { gKeyMessageData = Data; }
  // Runs on every exit from the scope, including an exception thrown by a key handler, so the data
  // never outlives its message.
  ~TKeyMessageScope() { gKeyMessageData = FSaved; }
  // A copy would restore the saved value a second time when it is destroyed.
  TKeyMessageScope(const TKeyMessageScope&) = delete;
  TKeyMessageScope& operator=(const TKeyMessageScope&) = delete;

 private:
  LPARAM FSaved;
};

}  // namespace

LPARAM KeyMessageData() { return gKeyMessageData; }

TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  // The high bit of GetAsyncKeyState is set while the key is held; the generic codes cover both
  // the left and the right key.
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) s |= ssShift;
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) s |= ssCtrl;
  if (GetAsyncKeyState(VK_MENU) & 0x8000) s |= ssAlt;
  return s;
}

namespace {

TShiftState MouseShiftState(WPARAM Keys) {
  // The modifiers are read from the keyboard when the message is handled, not from the MK_ flags
  // in wParam; only the buttons come from wParam.
  TShiftState s = KeyboardShiftState();
  if (Keys & MK_LBUTTON) s |= ssLeft;
  if (Keys & MK_RBUTTON) s |= ssRight;
  if (Keys & MK_MBUTTON) s |= ssMiddle;
  return s;
}

bool IsDestroying(const TComponent* C) { return C->HasState(csDestroying); }

// Draws C, whose top-left is at DC's (0, 0): a windowed control erases and paints itself
// (its graphic children with it), then its windowed children follow.
void PaintInto(TControl* C, HDC DC);

void PaintChild(TControl* Child, HDC DC) {
  // The child's top-left becomes the DC's (0, 0). Example: a child at Left 10, Top 20 under a
  // window origin of (0, 0) gets the origin (-10, -20), so its point (0, 0) lands on device (10,
  // 20).
  const int saved = SaveDC(DC);
  POINT org;
  GetWindowOrgEx(DC, &org);
  SetWindowOrgEx(DC, org.X - Child->Left, org.Y - Child->Top, nullptr);
  // The clip is set in the child's own coordinates, and it only shrinks, so a nested child never
  // draws outside any of its ancestors.
  IntersectClipRect(DC, 0, 0, Child->Width, Child->Height);
  RECT box;
  GetClipBox(DC, &box);
  // An empty clip box means the child lies wholly outside the area being painted, and its whole
  // subtree is skipped.
  if (box.Right > box.Left && box.Bottom > box.Top) PaintInto(Child, DC);
  RestoreDC(DC, saved);
}

void PaintInto(TControl* C, HDC DC) {
  // A graphic control only gets WM_PAINT. A windowed one is erased and painted; its own WM_PAINT
  // draws its graphic children through PaintControls, and its visible windowed children follow in
  // insertion order, later ones over earlier.
  auto* w = dynamic_cast<TWinControl*>(C);
  if (!w) {
    C->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC));
    return;
  }
  w->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC));
  w->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC));
  for (int i = 0; i < w->ControlCount(); ++i) {
    TControl* c = w->Controls(i);
    if (c->Visible() && dynamic_cast<TWinControl*>(c)) PaintChild(c, DC);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TControlCanvas

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::CreateHandle() {
  TForm* form = GetParentForm(FControl);
  // Without a form or a surface DC the canvas stays without a handle.
  HDC dc = form ? form->SurfaceDC() : nullptr;
  if (!dc) return;
  FSaved = SaveDC(dc);
  const TPoint o = FControl->ClientOrigin();
  // The canvas's (0, 0) becomes the control's place on the form. Example: with a ClientOrigin of
  // (30, 40) the origin is set to (-30, -40), so drawing at (0, 0) lands at (30, 40) of the form's
  // client area.
  SetWindowOrgEx(dc, -o.X, -o.Y, nullptr);
  IntersectClipRect(dc, 0, 0, FControl->Width, FControl->Height);
  FOwnDC = dc;
  SetHandle(dc);
}

void TControlCanvas::FreeHandle() {
  // Only a DC borrowed by CreateHandle is restored here; the DC set by PaintWith is never kept in
  // FOwnDC.
  if (!FOwnDC) return;
  SetHandle(nullptr);
  RestoreDC(FOwnDC, FSaved);
  FOwnDC = nullptr;
}

void TControlCanvas::PaintWith(HDC DC, const std::function<void()>& Draw) {
  // A borrowed surface DC is given back first, so its saved state is restored before the canvas
  // moves to the paint DC.
  FreeHandle();
  Lock();
  SetHandle(DC);
  // The font and brush colour are copied from the control at every paint, so Paint sees the
  // current values.
  Font().Assign(FControl->Font());
  Brush().SetColor(FControl->Color());
  try {
    Draw();
  } catch (...) {
    // The handle is cleared and Unlock runs on the failing path too, then the exception goes on,
    // so the canvas never keeps the paint DC.
    SetHandle(nullptr);
    Unlock();
    throw;
  }
  SetHandle(nullptr);
  Unlock();
}

TForm* GetParentForm(const TControl* Control) {
  // Walks up to the root of the parent chain; the root is returned only when it is a form, so a
  // tree not rooted at a form gives nullptr.
  const TControl* c = Control;
  while (c && c->Parent()) c = c->Parent();
  return const_cast<TForm*>(dynamic_cast<const TForm*>(c));
}

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // By default the procedure calls the virtual WndProc; a replaced WindowProc bypasses WndProc
  // unless it calls it.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  FFont.OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
  // Owned components may hold hooks on us: let them go while we are whole.
  Destroying();
  // The owned components are destroyed before SetParent(nullptr), while the control is still in
  // its parent's lists.
  DestroyComponents();
  // Takes the control out of its parent's child and tab lists, which a parent's destructor relies
  // on to end its loop.
  SetParent(nullptr);
  FHooks.clear();
}

void TControl::AddWindowProcHook(const void* Id, TWindowProcHook Hook) {
  // An Id may be added twice; each removal then takes out only the oldest entry with that Id.
  FHooks.push_back(THookEntry{Id, std::move(Hook)});
}

void TControl::RemoveWindowProcHook(const void* Id) {
  auto it = std::find_if(FHooks.begin(), FHooks.end(), [&](const THookEntry& e) { return e.Id == Id; });
  if (it != FHooks.end()) FHooks.erase(it);
}

// Runs the newest hook among the first Below ones; its Next runs the hooks beneath it,
// found again by identity, so a hook removed meanwhile is simply skipped.
void TControl::CallHooks(TMessage& Message, std::size_t Below) {
  // A Next saved earlier may carry an index beyond the list after hooks were removed, so it is
  // clamped.
  if (Below > FHooks.size()) Below = FHooks.size();
  if (Below == 0) {
    if (WindowProc) WindowProc(Message);
    return;
  }
  const void* id = FHooks[Below - 1].Id;
  // The Id and the hook are copied before the call, because a hook that removes itself erases its
  // entry and the std::function it is running.
  TWindowProcHook hook = FHooks[Below - 1].Hook;  // the hook may remove itself
  // Used when this hook is no longer in the list. Example: with hooks A, B and C, if C removes
  // itself before calling Next, C is not found and index 2 runs FHooks[1], B.
  std::size_t fallback = Below - 1;
  TWndMethod next = [this, id, fallback](TMessage& m) {
    auto it = std::find_if(FHooks.begin(), FHooks.end(), [&](const THookEntry& e) { return e.Id == id; });
    // The hook's position is found afresh, so removals or additions below or above it since it
    // started still lead Next to the entries beneath it.
    CallHooks(m, it == FHooks.end() ? fallback : static_cast<std::size_t>(it - FHooks.begin()));
  };
  hook(Message, next);
}

// The chain starts with all the hooks, so the newest one runs first.
void TControl::MainWndProc(TMessage& Message) { CallHooks(Message, FHooks.size()); }

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  // The message runs through the whole chain at once, and no window is needed.
  TMessage m{Msg, WParam, LParam, 0};
  MainWndProc(m);
  return m.Result;
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (FParent) {
    // The old area is marked while the control is still in the tree; after the unlinking
    // Invalidate could no longer reach the form.
    Invalidate();
    TWinControl* old = FParent;
    // ControlGoing is called while the form is still reachable through the parent chain, and not
    // once the form is being destroyed.
    if (TForm* form = GetParentForm(this); form && !IsDestroying(form)) form->ControlGoing(this);
    std::erase(old->FControls, this);
    // By address: in our destructor we are no longer a TWinControl to dynamic_cast.
    std::erase_if(old->FTabList, [this](TWinControl* w) { return static_cast<TControl*>(w) == this; });
    FParent = nullptr;
  }
  if (AParent) {
    FParent = AParent;
    // A new child goes last among its siblings, so it is painted over them and found first by
    // ControlAtPos.
    AParent->FControls.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this)) AParent->FTabList.push_back(w);
    // Inherited font and colour are taken on joining, so a control moved to another parent takes
    // that parent's font and colour.
    if (FParentFont) TakeParentFont();
    if (FParentColor) Perform(CM_PARENTCOLORCHANGED);
    Invalidate();
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Both the old and the new area are invalidated. WM_SIZE goes out only when the size changes; a
  // pure move sends none.
  const bool resized = AWidth != Width || AHeight != Height;
  if (!resized && ALeft == Left && ATop == Top) return;
  Invalidate();
  Left = ALeft;
  Top = ATop;
  Width = AWidth;
  Height = AHeight;
  if (resized) Perform(WM_SIZE, 0, MAKELPARAM(AWidth, AHeight));
  Invalidate();
}

TPoint TControl::ClientOrigin() const {
  // Sums Left and Top of each control up to the root, whose own position is not added. Example:
  // form, panel at (10, 10), button at (5, 8) gives (15, 18).
  TPoint p{0, 0};
  for (const TControl* c = this; c && c->Parent(); c = c->Parent()) {
    p.X += c->Left;
    p.Y += c->Top;
  }
  return p;
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  if (!Value) {
    // Invalidate does nothing once the control is no longer Showing, so hiding marks the area
    // before the flag changes, and showing marks it after.
    Invalidate();
    if (TForm* form = GetParentForm(this); form && form != this) form->ControlGoing(this);
  }
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
  if (Value) Invalidate();
}

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->Parent()) {
    // At the root the result is true when the root is this control, a form, or visible. Any hidden
    // control in between gives false, so a hidden form's children can still be Showing.
    if (!c->Parent()) return c == this || dynamic_cast<const TForm*>(c) != nullptr || c->Visible();
    if (!c->Visible()) return false;
  }
  return true;
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  // Only disabling tells the form, before the flag changes; the repaint comes from
  // CM_ENABLEDCHANGED in WndProc.
  if (!Value)
    if (TForm* form = GetParentForm(this); form && form != this) form->ControlGoing(this);
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Perform(CM_TEXTCHANGED);
}

void TControl::SetColor(TColor Value) {
  // Inheritance ends even when the colour is unchanged; later parent colour changes no longer
  // reach the control.
  FParentColor = false;
  if (FColor == Value) return;
  FColor = Value;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  // Without a parent the colour is taken later, by SetParent.
  if (Value && FParent) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value) TakeParentFont();
}

// Our font changed: by hand (then it is ours from now on) or from the parent.
void TControl::FontChanged() {
  // FFontFromParent is true only inside TakeParentFont, so any other change makes the font the
  // control's own. Inheriting children then copy the new font, and each copy runs their own
  // FontChanged, carrying it down the tree.
  if (!FFontFromParent) FParentFont = false;
  Perform(CM_FONTCHANGED);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    for (TControl* c : w->FControls)
      if (c->FParentFont) c->TakeParentFont();
  }
}

void TControl::TakeParentFont() {
  if (!FParent) return;
  // The flag brackets the copy so that a FontChanged run by the font's OnChange during Assign
  // keeps FParentFont true.
  FFontFromParent = true;
  FFont.Assign(FParent->FFont);
  FFontFromParent = false;
}

bool TControl::MouseCapture() const {
  TForm* form = GetParentForm(this);
  // The capture is kept on the form, so one control per form holds it.
  return form && form->FCaptureControl == this;
}

void TControl::SetMouseCapture(bool Value) {
  TForm* form = GetParentForm(this);
  if (!form) return;
  if (Value) form->FCaptureControl = this;
  else if (form->FCaptureControl == this) form->FCaptureControl = nullptr;
}

void TControl::Invalidate() {
  TForm* form = GetParentForm(this);
  // Nothing is marked without a form, while the form is being destroyed, or while the control is
  // not Showing.
  if (!form || IsDestroying(form) || !Showing()) return;
  const TPoint o = ClientOrigin();
  // The area is given in the form's client coordinates. Example: ClientOrigin (15, 18) and size
  // 80×24 give Bounds(15, 18, 80, 24).
  form->InvalidateArea(Bounds(o.X, o.Y, Width, Height));
}

void TControl::Update() {
  // Update never creates the form's window; without one it does nothing.
  if (TForm* form = GetParentForm(this); form && form->HandleAllocated()) UpdateWindow(form->Handle());
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::PaintTo(HDC DC) {
  // The origin and clip changes made for the children are undone before returning.
  const int saved = SaveDC(DC);
  PaintInto(this, DC);
  RestoreDC(DC, saved);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseMessage(TMessage& Message) {
  // The coordinates are signed, so a captured pointer left of or above the control gives negative
  // values.
  const int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
  const TShiftState shift = MouseShiftState(Message.WParam);
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
      MouseMove(shift, x, y);
      break;
    case WM_LBUTTONDOWN:
      // Only a left press on a control with csClickEvents can become a click.
      if (ControlStyle & csClickEvents) FClicking = true;
      MouseDown(TMouseButton::mbLeft, shift, x, y);
      break;
    case WM_LBUTTONUP: {
      const bool click = FClicking;
      // The flag is cleared before Click runs, so a re-entrant release does not click again.
      FClicking = false;
      const TRect r = ClientRect();
      // The release must fall inside the half-open client rectangle. Example: with ClientRect (0,
      // 0, 80, 24) a release at (79, 23) clicks and one at (80, 10) does not. Click runs before
      // MouseUp.
      if (click && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) Click();
      MouseUp(TMouseButton::mbLeft, shift, x, y);
      break;
    }
    case WM_RBUTTONDOWN:
      MouseDown(TMouseButton::mbRight, shift, x, y);
      break;
    case WM_RBUTTONUP:
      MouseUp(TMouseButton::mbRight, shift, x, y);
      break;
    case WM_MBUTTONDOWN:
      MouseDown(TMouseButton::mbMiddle, shift, x, y);
      break;
    case WM_MBUTTONUP:
      MouseUp(TMouseButton::mbMiddle, shift, x, y);
      break;
    default:
      break;
  }
}

void TControl::WndProc(TMessage& Message) {
  // Pointer messages end in MouseMessage and never reach DefaultHandler.
  if (IsPointerMessage(Message.Msg)) {
    MouseMessage(Message);
    return;
  }
  switch (Message.Msg) {
    case CM_PARENTCOLORCHANGED:
      if (FParentColor && FParent) {
        // The parent's colour is copied, then CM_COLORCHANGED repaints the control and passes the
        // change on to its own children, so a chain of inheriting controls all follow.
        FColor = FParent->FColor;
        Perform(CM_COLORCHANGED);
      }
      return;
    case CM_COLORCHANGED:
      Invalidate();
      if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->FControls) c->Perform(CM_PARENTCOLORCHANGED);
      return;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED:
      Invalidate();
      return;
    default:
      break;
  }
  DefaultHandler(Message);
}

void TControl::DefaultHandler(TMessage& Message) { Message.Result = 0; }

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  Destroying();
  DestroyComponents();
  // Children that nobody owned go with their parent; owned ones have gone with their owner.
  while (!FControls.empty()) delete FControls.back();
  // The focus leaves before the window goes.
  if (TForm* form = GetParentForm(this); form && form != this && !form->HasState(csDestroying))
    form->ControlGoing(this);
  // The window goes last, after the children have destroyed theirs.
  DestroyHandle();
}

void TWinControl::CreateParams(TCreateParams& Params) {
  Params.Caption = Caption();
  Params.Style = WS_CHILD;
  Params.X = Left;
  Params.Y = Top;
  Params.Width = Width;
  Params.Height = Height;
  // Asking for the parent's Handle creates the parent's window first, and so on up the chain.
  Params.WndParent = Parent() ? Parent()->Handle() : nullptr;
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    TCreateParams p;
    CreateParams(p);
    // The window procedure feeds MainWndProc, so messages from the window pass through the same
    // hooks as Perform.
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
  // The children's windows go before this one; a cleared FHandle makes Handle create a new window
  // on its next use.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  HWND h = FHandle;
  DestroyWindow(h);
  FHandle = nullptr;
}

void TWinControl::SetCaption(const std::string& Value) {
  TControl::SetCaption(Value);
  // Without a window the caption is picked up by CreateParams when the window is created.
  if (FHandle) SetWindowTextA(FHandle, Value);
}

TControl* TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled) const {
  // The last painted is on top: windowed children over graphic ones, later over earlier.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
      TControl* c = *it;
      const bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
      // Pass 0 checks windowed children, pass 1 graphic ones, each from the last added backwards.
      if (windowed != (pass == 0)) continue;
      if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
      // Each child's rectangle is half-open: Left 10 with Width 20 covers x from 10 to 29.
      if (Pos.X >= c->Left && Pos.X < c->Left + c->Width && Pos.Y >= c->Top && Pos.Y < c->Top + c->Height) return c;
    }
  }
  return nullptr;
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  auto& list = Parent()->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  // -1 without a parent or when the control is not in the parent's tab list.
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!Parent()) return;
  auto& list = Parent()->FTabList;
  std::erase(list, this);
  // The index is taken among the other entries after removal. Example: with 3 others, 10 becomes 3
  // (last) and a negative value becomes 0.
  const int at = std::clamp(Value, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + at, this);
}

void TWinControl::PaintControls(HDC DC) {
  for (TControl* c : FControls)
    if (c->Visible() && !dynamic_cast<TWinControl*>(c)) PaintChild(c, DC);
}

bool TWinControl::CanFocus() const {
  const TForm* form = GetParentForm(this);
  if (!form) return false;
  // This control and every parent below the form must be visible and enabled; the form's own
  // visibility is not checked, only whether it is enabled.
  for (const TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return form->Enabled();
}

// Never creates a window; without one the control is not focused.
bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  TForm* form = GetParentForm(this);
  if (!form) return;
  if (form == this) {
    // Focusing the form clears its active control instead of raising.
    form->SetActiveControl(nullptr);
    return;
  }
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  form->SetActiveControl(this);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char32_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// Tab, the arrows, Enter and Escape move the focus or press buttons unless the control
// asks for them (WM_GETDLGCODE). True when the form used the key.
bool TWinControl::DialogKey(WORD Key, TShiftState Shift) {
  LRESULT mask = 0;
  switch (Key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_ESCAPE: mask = DLGC_WANTALLKEYS; break;
    default: return false;
  }
  // DLGC_WANTALLKEYS always counts. Example: VK_DOWN on a control whose FDialogCode holds
  // DLGC_WANTARROWS returns false, and the key goes to KeyDown.
  if (Perform(WM_GETDLGCODE) & (mask | DLGC_WANTALLKEYS)) return false;
  TForm* form = GetParentForm(this);
  return form && form->Perform(CM_DIALOGKEY, Key, static_cast<LPARAM>(Shift)) != 0;
}

// Keys and characters: the form's preview first, then (for keys) the dialog keys, then
// the control itself.
void TWinControl::KeyMessage(TMessage& Message) {
  TForm* form = GetParentForm(this);
  // A disabled form drops every key and character.
  if (form && !form->Enabled()) return;
  const TKeyMessageScope scope(Message.LParam);
  if (form) form->CancelHint();
  // The preview applies only when the control is not the form itself.
  const bool preview = form && form != this && form->KeyPreview;
  if (Message.Msg == WM_CHAR) {
    char32_t ch = static_cast<char32_t>(Message.WParam);
    if (preview) form->KeyPress(ch);
    // A character stopped by the preview, or arriving without a form, never reaches the control's
    // KeyPress.
    if (ch != 0 && form != nullptr && !IsDestroying(this)) KeyPress(ch);
    return;
  }
  WORD key = static_cast<WORD>(Message.WParam);
  const TShiftState shift = KeyboardShiftState();
  const bool down = Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN;
  if (preview) {
    if (down) form->KeyDown(key, shift);
    else form->KeyUp(key, shift);
    // Applies to downs and ups alike: a key stopped by the preview goes no further.
    if (key == 0) return;
  }
  if (!down) {
    KeyUp(key, shift);
    return;
  }
  // The form itself handles the key before the dialog keys, and only when it did not stop it.
  if (form == this) {
    KeyDown(key, shift);
    if (key != 0) DialogKey(key, shift);
    return;
  }
  // Any other control gets the key only when the form did not use it as a dialog key.
  if (DialogKey(key, shift)) return;
  KeyDown(key, shift);
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
      KeyMessage(Message);
      return;
    case WM_SETFOCUS:
      // The control is repainted, the event fires, then CM_ENTER passes through the chain for the
      // hooks and overrides.
      Invalidate();
      DoEnter();
      Perform(CM_ENTER);
      return;
    case WM_KILLFOCUS:
      Invalidate();
      DoExit();
      Perform(CM_EXIT);
      return;
    case WM_GETDLGCODE:
      Message.Result = FDialogCode;
      return;
    case WM_ERASEBKGND:
      // Only a DC in wParam on a toolkit-drawn control is filled with its colour; Result 1 marks
      // the background as erased.
      if (Message.WParam && FDrawnByToolkit) {
        HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
        const TRect r = ClientRect();
        FillRect(reinterpret_cast<HDC>(Message.WParam), &r, brush);
        DeleteObject(brush);
        Message.Result = 1;
        return;
      }
      break;
    case WM_PAINT:
      if (Message.WParam && FDrawnByToolkit) {
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        // The control's own drawing comes first and its graphic children over it; the windowed
        // children are painted later by PaintInto.
        PaintWindow(dc);
        PaintControls(dc);
        return;
      }
      break;
    default:
      break;
  }
  TControl::WndProc(Message);
}

void TWinControl::DefaultHandler(TMessage& Message) {
  // Without a window every unhandled message gets 0.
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

}  // namespace platform

namespace platform {

// ---------------------------------------------------------------------------------------
// TGraphicControl and TCustomControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(this) {}

void TGraphicControl::WndProc(TMessage& Message) {
  // Without a DC in wParam the message takes the default path.
  if (Message.Msg == WM_PAINT && Message.WParam) {
    FCanvas.PaintWith(reinterpret_cast<HDC>(Message.WParam), [this] { Paint(); });
    return;
  }
  TControl::WndProc(Message);
}

// Setting FDrawnByToolkit makes TWinControl's WndProc erase and paint this control.
TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(this) { FDrawnByToolkit = true; }

void TCustomControl::PaintWindow(HDC DC) {
  // Paint runs on the canvas with the paint DC and the control's current font and colour.
  FCanvas.PaintWith(DC, [this] { Paint(); });
}

}  // namespace platform
