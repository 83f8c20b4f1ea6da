// The page control and its pages: tabs, the page shown, switching by mouse and keys.
#include "platform/toolkit/ComCtrls.h"

#include <algorithm>

#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/ClassicLook.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  // A sheet starts hidden; SetActivePage shows it when it becomes the active page.
  FDrawnByToolkit = true;
  FVisible = false;
}

// Detaching on destruction takes the sheet out of its control's page list and, if it was active,
// makes another page active.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (FPageControl == Value) return;
  if (TPageControl* old = FPageControl) {
    std::erase(old->FPages, this);
    FPageControl = nullptr;
    // When the removed sheet was active, the first remaining page becomes active; e.g. pages A, B,
    // C with B removed makes A active, and no pages leaves none active.
    if (old->FActivePage == this) old->SetActivePage(old->FPages.empty() ? nullptr : old->FPages.front());
    old->Invalidate();
  }
  if (Value) {
    // FPageControl is set before SetActivePage, which ignores any page whose FPageControl is not
    // that control.
    FPageControl = Value;
    Value->FPages.push_back(this);
    SetParent(Value);
    Value->LayoutPages();
    // The first sheet added to an empty control becomes its active page.
    if (!Value->FActivePage) Value->SetActivePage(this);
    Value->Invalidate();
  } else if (Parent()) {
    SetParent(nullptr);
  }
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& p = FPageControl->FPages;
  return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

// ---------------------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
  Width = 289;
  Height = 193;
  TabStop = true;
  // Asking for arrow keys keeps dialog navigation from taking them, so KeyDown can switch pages
  // with them.
  FDialogCode = DLGC_WANTARROWS;
  ControlStyle |= csAcceptsControls;
}

TPageControl::~TPageControl() {
  // The pages may outlive us (owned by the form): they forget us.
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  // A page that belongs to another control is ignored.
  if (Page && Page->FPageControl != this) return;
  if (Page == FActivePage) return;
  TTabSheet* old = FActivePage;
  FActivePage = Page;
  if (Page) Page->Show();
  if (old) old->Hide();
  Invalidate();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int Index) {
  // An index out of range leaves no page active.
  SetActivePage(Index >= 0 && Index < PageCount() ? FPages[static_cast<std::size_t>(Index)] : nullptr);
}

int TPageControl::TabHeight() {
  TCanvas c;
  HDC dc = CreateCompatibleDC(nullptr);
  c.SetHandle(dc);
  c.Font().Assign(Font());
  const int h = c.TextHeight("Wy");
  c.SetHandle(nullptr);
  DeleteDC(dc);
  // The tab height is the font's text height plus 6, measured on a memory DC; e.g. 13 gives 19.
  // The handle is taken off the canvas before the DC is deleted.
  return h + 6;
}

TRect TPageControl::DisplayRect() {
  const int th = TabHeight();
  // Pages sit 4 pixels inside the body below the tabs; the max calls keep the rectangle from
  // turning inside out on a tiny control, e.g. 289 by 193 with tab height 19 gives (4, 23, 285,
  // 189).
  return Rect(4, th + 4, std::max(4, Width - 4), std::max(th + 4, Height - 4));
}

void TPageControl::LayoutPages() {
  const TRect r = DisplayRect();
  for (TTabSheet* p : FPages) p->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

std::vector<TRect> TPageControl::TabRects() {
  std::vector<TRect> out;
  const int th = TabHeight();
  HDC dc = CreateCompatibleDC(nullptr);
  TCanvas c;
  c.SetHandle(dc);
  c.Font().Assign(Font());
  int x = 2;
  for (TTabSheet* p : FPages) {
    // Tabs run left to right from x = 2, each as wide as its caption plus 12 pixels.
    const int w = c.TextWidth(p->Caption()) + 12;
    out.push_back(Rect(x, 2, x + w, th));
    x += w;
  }
  c.SetHandle(nullptr);
  DeleteDC(dc);
  return out;
}

int TPageControl::TabAtPos(TPoint Pos) {
  const auto tabs = TabRects();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    TRect r = tabs[i];
    // The active tab is drawn 2 pixels wider on each side and from the top edge, so it is
    // hit-tested on that larger rectangle.
    if (FPages[i] == FActivePage) r = Rect(r.Left - 2, 0, r.Right + 2, r.Bottom + 1);
    if (Pos.X >= r.Left && Pos.X < r.Right && Pos.Y >= r.Top && Pos.Y < r.Bottom) return static_cast<int>(i);
  }
  return -1;
}

void TPageControl::ChangeByUser(int Index) {
  // OnChange fires only when a different page is really chosen here, not when code calls
  // SetActivePage.
  if (Index < 0 || Index >= PageCount() || FPages[static_cast<std::size_t>(Index)] == FActivePage) return;
  SetActivePageIndex(Index);
  if (OnChange) OnChange(this);
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft || !Enabled()) return;
  const int i = TabAtPos(Point(X, Y));
  if (i < 0) return;
  if (CanFocus()) SetFocus();
  ChangeByUser(i);
}

void TPageControl::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  const int i = ActivePageIndex();
  // At either end, i - 1 or i + 1 is out of range and ChangeByUser ignores it, so the keys do not
  // wrap; with no active page, i is -1 and Right or Down picks the first page.
  if (Key == VK_LEFT || Key == VK_UP) ChangeByUser(i - 1);
  else if (Key == VK_RIGHT || Key == VK_DOWN) ChangeByUser(i + 1);
}

void TPageControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
    case CM_FONTCHANGED:
      // A new size or font changes the display rectangle, so the pages are laid out again before
      // the default handling.
      LayoutPages();
      break;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}

void TPageControl::Paint() {
  TCanvas& c = *Canvas();
  HDC dc = c.Handle();
  const int th = TabHeight();
  TRect body = Rect(0, th, Width, Height);
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  const auto tabs = TabRects();
  c.Font().Assign(Font());
  // Inactive tabs are painted in the first pass and the active tab in the second, so its larger
  // shape overlaps its neighbours.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      const bool active = FPages[i] == FActivePage;
      if (active != (pass == 1)) continue;
      TRect r = tabs[i];
      if (active) r = Rect(r.Left - 2, 0, r.Right + 2, r.Bottom + 2);
      // The tab: face, highlight on the left and top with a cut corner, shadows on the right.
      c.Brush().SetStyle(TBrushStyle::bsSolid);
      c.Brush().SetColor(clBtnFace);
      c.FillRect(Rect(r.Left, r.Top + 1, r.Right, r.Bottom));
      c.Pen().SetColor(clBtnHighlight);
      c.MoveTo(r.Left, r.Bottom - 1);
      c.LineTo(r.Left, r.Top + 2);
      c.LineTo(r.Left + 2, r.Top);
      c.LineTo(r.Right - 2, r.Top);
      c.Pen().SetColor(cl3DDkShadow);
      c.MoveTo(r.Right - 1, r.Top + 1);
      c.LineTo(r.Right - 1, r.Bottom);
      c.Pen().SetColor(clBtnShadow);
      c.MoveTo(r.Right - 2, r.Top + 1);
      c.LineTo(r.Right - 2, r.Bottom);
      // The active tab's text rectangle is moved down one pixel and cut 2 from the bottom to
      // follow its raised shape.
      TRect t = Rect(r.Left, r.Top + (active ? 1 : 0), r.Right, r.Bottom - (active ? 2 : 0));
      DrawControlText(c, FPages[i]->Caption(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, !Enabled());
      if (active && Focused()) {
        c.Brush().SetColor(clBtnFace);
        c.DrawFocusRect(Rect(r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3));
      }
    }
  }
}

}  // namespace platform
