// The standard controls: text field, label, button, check box and list box.
#include "platform/toolkit/StdCtrls.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/ClassicLook.h"
#include "platform/toolkit/Forms.h"

namespace platform {

namespace {

int CharCount(std::string_view S) {
  int n = 0;
  for (std::size_t i = 0; i < S.size(); ++n) DecodeUtf8(S, i);
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  Width = 121;
  Height = 21;
  TabStop = true;
  FDialogCode = DLGC_WANTARROWS | DLGC_WANTCHARS;
  SetColor(clWindow);
  FDrawnByToolkit = true;
}

std::size_t TCustomEdit::Offset(int Index) const {
  std::size_t i = 0;
  for (int n = 0; n < Index && i < FText.size(); ++n) DecodeUtf8(FText, i);
  return i;
}

int TCustomEdit::GetTextLen() const { return CharCount(FText); }

void TCustomEdit::SetText(std::string_view Value) {
  FCaret = CharCount(Value);
  if (FText == Value) return;
  FText = std::string(Value);
  Change();
}

void TCustomEdit::SetMaxLength(int Value) { FMaxLength = std::max(0, Value); }

void TCustomEdit::SetSelStart(int Value) { FCaret = std::clamp(Value, 0, GetTextLen()); }

void TCustomEdit::Change() {
  Invalidate();
  if (OnChange) OnChange(this);
}

void TCustomEdit::KeyDown(WORD& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  const int length = GetTextLen();
  switch (Key) {
    case VK_LEFT: FCaret = std::max(0, FCaret - 1); break;
    case VK_RIGHT: FCaret = std::min(length, FCaret + 1); break;
    case VK_HOME: FCaret = 0; break;
    case VK_END: FCaret = length; break;
    case VK_BACK:
      if (ReadOnly || FCaret == 0) break;
      FText.erase(Offset(FCaret - 1), Offset(FCaret) - Offset(FCaret - 1));
      --FCaret;
      Change();
      break;
    case VK_DELETE:
      if (ReadOnly || FCaret >= length) break;
      FText.erase(Offset(FCaret), Offset(FCaret + 1) - Offset(FCaret));
      Change();
      break;
    default:
      break;
  }
}

void TCustomEdit::KeyPress(char32_t& Key) {
  TWinControl::KeyPress(Key);
  if (Key < 0x20 || Key == 0x7F || ReadOnly) return;
  if (FMaxLength > 0 && GetTextLen() >= FMaxLength) return;
  std::string ch;
  AppendUtf8(ch, Key);
  FText.insert(Offset(FCaret), ch);
  ++FCaret;
  Change();
}

// A sunken box with the text on one line and, while focused, the caret.
void TCustomEdit::PaintWindow(HDC DC) {
  TRect r = ClientRect();
  DrawEdge(DC, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  TCanvas c;
  c.SetHandle(DC);
  c.Font().Assign(Font());
  if (!Enabled()) c.Font().SetColor(clGrayText);
  c.Brush().SetStyle(TBrushStyle::bsClear);
  const int textHeight = c.TextHeight("Wy");
  const int x = r.Left + 2, y = r.Top + std::max(0, (r.Height() - textHeight) / 2);
  IntersectClipRect(DC, r.Left, r.Top, r.Right, r.Bottom);
  c.TextOut(x, y, FText);
  if (Focused()) {
    const int cx = x + c.TextWidth(std::string_view(FText).substr(0, Offset(FCaret)));
    c.Pen().SetColor(Font().Color());
    c.MoveTo(cx, y);
    c.LineTo(cx, y + textHeight);
  }
  c.SetHandle(nullptr);
}


}  // namespace platform

namespace platform {

namespace {

// A device context for measuring text outside of painting.
HDC MeasureDC() {
  struct TDC {
    HDC DC = CreateCompatibleDC(nullptr);
    ~TDC() { DeleteDC(DC); }
  };
  static TDC dc;
  return dc.DC;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  Width = 65;
  Height = 17;
  ControlStyle |= csOpaque;
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (FShowAccelChar == Value) return;
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

UINT TCustomLabel::TextFlags() const {
  const UINT align = FAlignment == TAlignment::taRightJustify ? DT_RIGHT
                     : FAlignment == TAlignment::taCenter     ? DT_CENTER
                                                              : DT_LEFT;
  return align | (FWordWrap ? DT_WORDBREAK : 0);
}

void TCustomLabel::WithCanvas(const std::function<void()>& Draw) {
  if (FPainting) {
    Draw();
    return;
  }
  static_cast<TControlCanvas*>(Canvas())->PaintWith(MeasureDC(), Draw);
}

void TCustomLabel::DoDrawText(TRect& Rect, UINT Flags) {
  std::string text = Caption();
  if ((Flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&"))) text += ' ';
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  Canvas()->Font().Assign(Font());
  if (Flags & DT_CALCRECT) {
    Canvas()->DrawText(text, Rect, Flags);
    return;
  }
  DrawControlText(*Canvas(), text, Rect, Flags, !Enabled());
}

void TCustomLabel::AdjustBounds() {
  if (!FAutoSize || HasState(csLoading) || HasState(csReading)) return;
  TRect r = ClientRect();
  WithCanvas([&] { DoDrawText(r, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0)); });
  int x = Left;
  if (FAlignment == TAlignment::taRightJustify) x += Width - r.Right;
  SetBounds(x, Top, r.Right, r.Bottom);
}

void TCustomLabel::Paint() {
  FPainting = true;
  TCanvas& c = *Canvas();
  if (!FTransparent) {
    c.Brush().SetColor(Color());
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.FillRect(ClientRect());
  }
  c.Brush().SetStyle(TBrushStyle::bsClear);
  TRect r = ClientRect();
  const UINT flags = DT_EXPANDTABS | TextFlags();
  if (FLayout != TTextLayout::tlTop) {
    TRect calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    const int dy = FLayout == TTextLayout::tlBottom ? Height - calc.Bottom : (Height - calc.Bottom) / 2;
    r = Rect(r.Left, r.Top + dy, r.Right, r.Bottom + dy);
  }
  DoDrawText(r, flags);
  FPainting = false;
}

void TCustomLabel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      AdjustBounds();
      Invalidate();
      return;
    default:
      break;
  }
  TGraphicControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner) : TCustomControl(AOwner) {
  Width = 75;
  Height = 25;
  TabStop = true;
  SetColor(clBtnFace);
  // The button makes its own clicks: on release over it, and from the keys.
  ControlStyle &= ~static_cast<unsigned>(csClickEvents);
}

void TButton::Click() {
  if (ModalResult != mrNone)
    if (TForm* form = GetParentForm(this)) form->ModalResult = ModalResult;
  TCustomControl::Click();
}

void TButton::SetDown(bool Value) {
  if (FDown == Value) return;
  FDown = Value;
  Repaint();
}

bool TButton::ShowsDefault() const {
  if (Focused()) return true;
  if (!Default) return false;
  // The default button looks it while no other button has the focus.
  TForm* form = GetParentForm(this);
  return !(form && dynamic_cast<TButton*>(form->ActiveControl()) && form->ActiveControl()->Focused());
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  FTracking = true;
  SetDown(true);
}

void TButton::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FTracking) SetDown(X >= 0 && Y >= 0 && X < Width && Y < Height);
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const bool click = FTracking && Button == TMouseButton::mbLeft && X >= 0 && Y >= 0 && X < Width && Y < Height;
  if (Button == TMouseButton::mbLeft) {
    FTracking = false;
    SetDown(false);
  }
  if (click) Click();
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TButton::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    FSpace = true;
    SetDown(true);
  }
}

void TButton::KeyUp(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyUp(Key, Shift);
  if (Key == VK_SPACE && FSpace) {
    FSpace = false;
    SetDown(false);
    Click();
  }
}

void TButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGKEY:
      if ((Message.WParam == VK_RETURN && (Focused() || (Default && ShowsDefault()))) ||
          (Message.WParam == VK_ESCAPE && Cancel)) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_EXIT:
      FSpace = false;
      FTracking = false;
      FDown = false;
      break;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}

void TButton::Paint() {
  TRect r = ClientRect();
  const bool pressed = FDown;
  DrawButtonFace(Canvas()->Handle(), r, pressed, Enabled() && ShowsDefault());
  if (pressed) r = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
  PaintContent(r, pressed);
  if (Focused()) {
    TRect f = ClientRect();
    f = Rect(f.Left + 4, f.Top + 4, f.Right - 4, f.Bottom - 4);
    Canvas()->Brush().SetColor(clBtnFace);
    Canvas()->DrawFocusRect(f);
  }
}

void TButton::PaintContent(TRect R, bool) {
  Canvas()->Font().Assign(Font());
  DrawControlText(*Canvas(), Caption(), R, DT_CENTER | DT_VCENTER | DT_SINGLELINE, !Enabled());
}

// ---------------------------------------------------------------------------------------
// TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TCustomControl(AOwner) {
  Width = 97;
  Height = 17;
  TabStop = true;
  ControlStyle &= ~static_cast<unsigned>(csClickEvents);
}

void TCheckBox::SetState(TCheckBoxState Value) {
  if (FState == Value) return;
  FState = Value;
  Invalidate();
  if (!FToggling) TCustomControl::Click();
}

void TCheckBox::SetChecked(bool Value) {
  SetState(Value ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
}

void TCheckBox::Click() {
  // A click toggles; OnClick follows the change.
  FToggling = true;
  SetState(FState == TCheckBoxState::cbChecked ? TCheckBoxState::cbUnchecked : TCheckBoxState::cbChecked);
  FToggling = false;
  TCustomControl::Click();
}

void TCheckBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  Click();
}

void TCheckBox::KeyUp(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyUp(Key, Shift);
  if (Key == VK_SPACE) Click();
}

void TCheckBox::Paint() {
  TCanvas& c = *Canvas();
  const int box = 13;
  const bool left = Alignment == TAlignment::taRightJustify;
  const int bx = left ? 0 : Width - box, by = (Height - box) / 2;
  TRect r = Bounds(bx, by, box, box);
  c.Brush().SetColor(Enabled() && FState != TCheckBoxState::cbGrayed ? clWindow : clBtnFace);
  c.FillRect(r);
  DrawEdge(c.Handle(), &r, EDGE_SUNKEN, BF_RECT);
  if (FState != TCheckBoxState::cbUnchecked) {
    c.Pen().SetColor(Enabled() && FState == TCheckBoxState::cbChecked ? clWindowText : clBtnShadow);
    // The tick: seven columns, three pixels high, falling then rising.
    for (int i = 0; i < 7; ++i) {
      const int x = bx + 3 + i, y = by + (i < 3 ? 5 + i : 9 - i);
      c.MoveTo(x, y);
      c.LineTo(x, y + 3);
    }
  }
  c.Font().Assign(Font());
  TRect t = left ? Rect(box + 4, 0, Width, Height) : Rect(0, 0, Width - box - 4, Height);
  TRect calc = t;
  c.DrawText(Caption(), calc, DT_SINGLELINE | DT_CALCRECT);
  t.Top = (Height - calc.Height()) / 2;
  t.Bottom = t.Top + calc.Height();
  DrawControlText(c, Caption(), t, DT_SINGLELINE | DT_LEFT, !Enabled());
  if (Focused()) {
    c.Brush().SetColor(Color());
    c.DrawFocusRect(Rect(t.Left - 1, t.Top - 1, std::min(Width, t.Left + calc.Width() + 1), t.Bottom + 1));
  }
}

// ---------------------------------------------------------------------------------------
// TListBox

TListBox::TListBox(TComponent* AOwner) : TCustomControl(AOwner) {
  // OnClick follows a change of the selection, by mouse or key.
  ControlStyle &= ~static_cast<unsigned>(csClickEvents);
  Width = 121;
  Height = 97;
  TabStop = true;
  FDialogCode = DLGC_WANTARROWS;
  SetColor(clWindow);
  FItems.OnChange = [this](TStringList*) {
    if (FItemIndex >= FItems.Count()) FItemIndex = -1;
    SetTopIndex(FTopIndex);
    Invalidate();
  };
}

int TListBox::ItemHeight() const {
  if (FItemHeight > 0) return FItemHeight;
  TCanvas c;
  c.SetHandle(MeasureDC());
  c.Font().Assign(const_cast<TListBox*>(this)->Font());
  const int h = c.TextHeight("Wy") + 2;
  c.SetHandle(nullptr);
  return h;
}

void TListBox::SetItemHeight(int Value) {
  FItemHeight = std::max(0, Value);
  SetTopIndex(FTopIndex);
  Invalidate();
}

int TListBox::VisibleItems() const { return std::max(1, (Height - 4) / std::max(1, ItemHeight())); }

void TListBox::SetTopIndex(int Value) {
  const int v = std::clamp(Value, 0, std::max(0, FItems.Count() - VisibleItems()));
  if (v == FTopIndex) return;
  FTopIndex = v;
  Invalidate();
}

void TListBox::SetItemIndex(int Value) {
  if (Value < -1 || Value >= FItems.Count()) Value = -1;
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  if (Value >= 0) {
    if (Value < FTopIndex) SetTopIndex(Value);
    else if (Value >= FTopIndex + VisibleItems()) SetTopIndex(Value - VisibleItems() + 1);
  }
  Invalidate();
}

int TListBox::ItemAtPos(TPoint Pos) const {
  if (Pos.X < 2 || Pos.X >= Width - 2 || Pos.Y < 2 || Pos.Y >= Height - 2) return -1;
  const int i = FTopIndex + (Pos.Y - 2) / std::max(1, ItemHeight());
  return i < FItems.Count() ? i : -1;
}

void TListBox::Select(int Index) {
  const int before = FItemIndex;
  SetItemIndex(std::clamp(Index, 0, FItems.Count() - 1));
  if (FItemIndex != before) Click();
}

void TListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  const int i = ItemAtPos(Point(X, Y));
  if (i >= 0) Select(i);
}

void TListBox::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (FItems.Count() == 0) return;
  const int page = VisibleItems();
  switch (Key) {
    case VK_UP: Select(FItemIndex - 1); break;
    case VK_DOWN: Select(FItemIndex + 1); break;
    case VK_HOME: Select(0); break;
    case VK_END: Select(FItems.Count() - 1); break;
    case VK_PRIOR: Select(FItemIndex - page + 1); break;
    case VK_NEXT: Select(FItemIndex + page - 1); break;
    default: break;
  }
}

void TListBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEWHEEL:
      SetTopIndex(FTopIndex - static_cast<std::int16_t>(Message.WParam >> 16) / 120 * 3);
      return;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}

void TListBox::Paint() {
  TCanvas& c = *Canvas();
  TRect r = ClientRect();
  DrawEdge(c.Handle(), &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  IntersectClipRect(c.Handle(), r.Left, r.Top, r.Right, r.Bottom);
  c.Font().Assign(Font());
  const int itemHeight = ItemHeight();
  for (int i = FTopIndex; i < FItems.Count() && i < FTopIndex + VisibleItems() + 1; ++i) {
    const TRect item = Rect(r.Left, r.Top + (i - FTopIndex) * itemHeight, r.Right, r.Top + (i - FTopIndex + 1) * itemHeight);
    const bool selected = i == FItemIndex;
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(selected ? clHighlight : Color());
    c.FillRect(item);
    c.Font().SetColor(!Enabled() ? clGrayText : selected ? clHighlightText : Font().Color());
    TRect t = Rect(item.Left + 2, item.Top, item.Right, item.Bottom);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.DrawText(FItems.Strings(i), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (selected && Focused()) {
      c.Brush().SetColor(clHighlight);
      c.DrawFocusRect(item);
    }
  }
}

}  // namespace platform
