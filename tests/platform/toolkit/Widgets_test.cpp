/*
 * Drives toolkit widgets through a headless backend. Each test builds controls on the fixture's
 * form with Add, shows the form, injects mouse and keyboard input and then runs the message loop.
 * It checks the order of events in Trace, the controls' state, or pixels read back from the last
 * frame the backend got. Injected events are only queued, so every input helper ends with
 * ProcessMessages. Pixel sees only presented frames, so a change shows only after a pass of the
 * loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/Buttons.h"
#include "platform/toolkit/ComCtrls.h"
#include "platform/toolkit/ExtCtrls.h"
#include "platform/toolkit/Grids.h"
#include "platform/toolkit/StdCtrls.h"

using namespace platform;

namespace {

class WidgetsTest : public testing_support::PlatformFixture {
 protected:
  // The base SetUp runs first, before Application is used. The form sits at 0,0, so the points
  // given to Click and Drag line up with the bounds of controls placed directly on it.
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    Form->SetBounds(0, 0, 400, 300);
  }
  template <class T>
  T* Add(TWinControl* Parent, int X, int Y, int W, int H) {
    auto* c = new T(Form);
    c->SetParent(Parent);
    c->SetBounds(X, Y, W, H);
    return c;
  }
  void Show() {
    Form->Show();
    Application->ProcessMessages();
  }
  // A click is a drag of no length: press, move to the same point, release.
  void Click(int X, int Y) { Drag(X, Y, X, Y); }
  // All three events are queued and then handled in one loop pass, in order. A control sees a
  // click only if the release lands over it, which is what the drag in the button test relies on.
  void Drag(int X0, int Y0, int X1, int Y1) {
    headless::InjectMouseButton(1, true, X0, Y0);
    headless::InjectMouseMove(X1, Y1);
    headless::InjectMouseButton(1, false, X1, Y1);
    Application->ProcessMessages();
  }
  // Sends key down and key up for the scancode mapped from the virtual key, then handles both.
  void Press(UINT Vk) {
    headless::InjectKey(ScancodeOfVirtualKey(Vk), true);
    headless::InjectKey(ScancodeOfVirtualKey(Vk), false);
    Application->ProcessMessages();
  }
  // Reads the last presented frame row by row: (300,200) in a 400-wide frame is index 200 x 400 +
  // 300 = 80300. With no frame yet it gives 0xFFFFFFFF, which no 0x00RRGGBB colour equals, so a
  // pixel check fails rather than reading an empty vector.
  std::uint32_t Pixel(int X, int Y) {
    const auto& f = headless::LastFrame(BackendWindowOf(Form->Handle()));
    return f.Pixels.empty() ? 0xFFFFFFFFu : f.Pixels[static_cast<std::size_t>(Y) * f.Width + X];
  }
  TForm* Form = nullptr;
  // Handlers append to Trace, so a test compares the whole sequence of events and not just a
  // count.
  std::vector<std::string> Trace;
};

// Expected: the click gives "ok" and the drag away gives nothing. Space on the focused button
// gives "ok", Return from the field reaches the default button for another "ok", and Escape
// reaches the cancel button. The disabled cancel button then ignores both its click and Escape.
TEST_F(WidgetsTest, ButtonsClickOnReleaseOverThemAndFromTheKeys) {
  auto* ok = Add<TButton>(Form, 10, 10, 75, 25);
  auto* cancel = Add<TBitBtn>(Form, 100, 10, 75, 25);
  auto* edit = Add<TEdit>(Form, 10, 50, 100, 21);
  ok->Default = true;
  cancel->Cancel = true;
  ok->OnClick = [&](TObject*) { Trace.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { Trace.push_back("cancel"); };
  Show();
  Click(20, 20);               // click
  Drag(20, 20, 300, 200);      // released elsewhere: no click
  EXPECT_TRUE(ok->Focused());  // pressing took the focus
  Press(VK_SPACE);             // the focused button
  edit->SetFocus();
  Press(VK_RETURN);  // the default button, from the field
  Press(VK_ESCAPE);  // the cancel button
  cancel->SetEnabled(false);
  Click(110, 20);
  Press(VK_ESCAPE);
  EXPECT_EQ(Trace, (std::vector<std::string>{"ok", "ok", "ok", "cancel"}));
}

// The check box gives "checked" for the click, "unchecked" for Space, and "checked" again for
// SetChecked. The list gives index 1 for the click on its second row, 2 for Down, and 7 for End,
// the last of its eight items.
TEST_F(WidgetsTest, CheckBoxListBoxAndGridSelectByMouseAndKeys) {
  auto* check = Add<TCheckBox>(Form, 10, 10, 120, 17);
  auto* list = Add<TListBox>(Form, 10, 40, 120, 60);
  auto* grid = Add<TStringGrid>(Form, 140, 10, 250, 120);
  check->OnClick = [&](TObject*) { Trace.push_back(check->Checked() ? "checked" : "unchecked"); };
  list->OnClick = [&](TObject*) { Trace.push_back("item " + std::to_string(list->ItemIndex())); };
  for (const char* s : {"a", "b", "c", "d", "e", "f", "g", "h"}) list->Items().Add(s);
  grid->SetColCount(3);
  grid->SetRowCount(9);
  grid->SetFixedCols(0);
  grid->SetDefaultRowHeight(18);
  grid->Options |= goRowSelect | goColSizing;
  Show();
  Click(15, 18);
  Press(VK_SPACE);
  check->SetChecked(true);  // the program's change fires OnClick too
  const int item = list->ItemHeight();
  // The list starts at y 40. 42 + ItemHeight + 1 falls just inside the second row whatever the
  // item height, given the two-pixel frame the test counts on.
  Click(20, 42 + item + 1);  // the second item
  Press(VK_DOWN);
  Press(VK_END);
  // After End the list scrolls just far enough that item 7 is the last visible row.
  EXPECT_EQ(list->TopIndex(), 8 - list->VisibleItems());
  EXPECT_EQ(Trace, (std::vector<std::string>{"checked", "unchecked", "checked", "item 1", "item 2", "item 7"}));

  // The grid: a click selects the row under it, Down the next; a heading edge sizes its column.
  int col = -1, row = -1;
  // Grid client coordinates: rows are 18 high plus a one-pixel line, so 19 apiece after a 2-pixel
  // frame. Row 3 starts at 2 + 57 = 59, and y 64 is 5 pixels into it.
  ASSERT_TRUE(grid->MouseToCell(70, 2 + 3 * 19 + 5, col, row));
  EXPECT_EQ(row, 3);
  // The same point, moved by the grid's place on the form (140,10).
  Click(140 + 70, 10 + 2 + 3 * 19 + 5);
  EXPECT_EQ(grid->Row(), 3);
  Press(VK_DOWN);
  EXPECT_EQ(grid->Row(), 4);
  // Home lands on row 1, the first row below the heading row, not on row 0.
  Press(VK_HOME);
  EXPECT_EQ(grid->Row(), 1);
  // The grid's left, its 2-pixel frame and the 64-pixel width column 0 is expected to have give
  // its right edge. Dragging that edge 30 to the right makes the width 64 + 30 = 94.
  const int edge = 140 + 2 + 64;
  Drag(edge, 15, edge + 30, 15);
  EXPECT_EQ(grid->ColWidths(0), 94);
  // Column 5 and row 5 lie outside the 3-column grid, so the write is ignored and the read gives
  // an empty string.
  grid->SetCells(5, 5, "outside");
  EXPECT_EQ(grid->Cells(5, 5), "");
}

TEST_F(WidgetsTest, PageControlShowsOnePageAndSwitchesByTabsAndArrows) {
  auto* pages = Add<TPageControl>(Form, 10, 10, 300, 200);
  TTabSheet* sheet[3];
  const char* names[] = {"Основное", "Графика", "Звук"};
  for (int i = 0; i < 3; ++i) {
    sheet[i] = new TTabSheet(Form);
    sheet[i]->SetCaption(names[i]);
    sheet[i]->SetPageControl(pages);
  }
  auto* onSecond = Add<TEdit>(sheet[1], 10, 10, 100, 21);
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  EXPECT_EQ(pages->ActivePage(), sheet[0]);
  // Before the form is shown, the first sheet is active and already fills the page control's
  // display rectangle.
  EXPECT_EQ(sheet[0]->BoundsRect(), pages->DisplayRect());
  Show();
  // A click on the second tab.
  const int x = 10 + 2 + 40 + 30;
  ASSERT_EQ(pages->TabAtPos(Point(x - 10, 8)), 1);
  Click(x, 10 + 8);
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  EXPECT_TRUE(sheet[1]->Visible());
  EXPECT_FALSE(sheet[0]->Visible());
  EXPECT_TRUE(pages->Focused());
  // Right steps to the next page. At the last page it does nothing, so OnChange has fired twice:
  // once for the click and once for the first Right.
  Press(VK_RIGHT);
  EXPECT_EQ(pages->ActivePage(), sheet[2]);
  Press(VK_RIGHT);  // no page after the last
  EXPECT_EQ(changes, 2);
  // The focus on a page that goes away returns to the form.
  pages->SetActivePage(sheet[1]);
  onSecond->SetFocus();
  Application->ProcessMessages();
  // Hiding the sheet that holds the focused edit drops the focus back to the form, leaving it with
  // no active control.
  pages->SetActivePage(sheet[0]);
  EXPECT_FALSE(onSecond->Focused());
  EXPECT_EQ(Form->ActiveControl(), nullptr);
  // Disabled, the tabs take no clicks.
  pages->SetEnabled(false);
  Click(x, 10 + 8);
  EXPECT_EQ(pages->ActivePage(), sheet[0]);
  EXPECT_EQ(changes, 2);
}

TEST_F(WidgetsTest, AFormPaintsOnlyWhenShownAndNotOverAControlThatPresentsItself) {
  auto* label = Add<TLabel>(Form, 10, 10, 100, 20);
  label->SetCaption("Текст");
  label->Invalidate();
  // The backend gets no window until the form is shown, even though the label asked to be
  // repainted.
  EXPECT_TRUE(headless::Windows().empty());  // nothing opens before the form is shown
  Show();
  ASSERT_EQ(headless::Windows().size(), 1u);
  const TBackendWindow window = BackendWindowOf(Form->Handle());
  EXPECT_EQ(headless::LastFrame(window).Count, 1);
  // No control covers (300,200), so it shows the form's own colour.
  EXPECT_EQ(Pixel(300, 200), 0xC0C0C0u);  // the button face
  // A change repaints once the loop gets to it.
  Form->SetColor(clWhite);
  EXPECT_EQ(headless::LastFrame(window).Count, 1);
  Application->ProcessMessages();
  EXPECT_EQ(headless::LastFrame(window).Count, 2);
  EXPECT_EQ(Pixel(300, 200), 0xFFFFFFu);

  // A windowed control the toolkit does not draw (the display control) owns the window.
  auto* other = new TForm(Application);
  auto* display = new TWinControl(other);
  display->SetParent(other);
  auto* name = new TEdit(other);
  name->SetParent(other);
  other->Show();
  name->SetFocus();
  Application->ProcessMessages();
  name->SetText("typed");
  Application->ProcessMessages();
  EXPECT_EQ(headless::LastFrame(BackendWindowOf(other->Handle())).Count, 0);
  EXPECT_FALSE(other->PaintsWindow());
}

TEST_F(WidgetsTest, HintShowsAfterAPauseAndGoesWithAClick) {
  auto* button = Add<TButton>(Form, 10, 10, 75, 25);
  button->Hint = "Reduce this options for capacity.";
  button->ShowHint = true;
  Show();
  headless::InjectMouseMove(20, 20);
  Application->ProcessMessages();
  // Taken before the hint delay passes, so it shows the form as it is without a hint.
  const std::uint32_t before = Pixel(30, 45);
  // Advances the fixture's clock by the hint pause. (30,45) is 10 right of and 25 below the
  // pointer at (20,20).
  Advance(Application->HintPause);
  EXPECT_EQ(Pixel(30, 45), 0xFFFFE1u);  // the hint's background, below the pointer
  // A press and release over the button removes the hint, bringing back the pixel seen before it.
  headless::InjectMouseButton(1, true, 20, 20);
  headless::InjectMouseButton(1, false, 20, 20);
  Application->ProcessMessages();
  EXPECT_EQ(Pixel(30, 45), before);
  // Elsewhere nothing shows.
  headless::InjectMouseMove(300, 200);
  Advance(Application->HintPause * 2);
  EXPECT_EQ(Pixel(310, 225), 0xC0C0C0u);
}

TEST_F(WidgetsTest, ModalFormDisablesTheOthersUntilItsResultAndBoxesDoNotBlock) {
  Show();
  auto* dialog = new TForm(Application);
  dialog->SetBounds(0, 0, 200, 100);
  auto* yes = new TButton(dialog);
  yes->SetParent(dialog);
  yes->SetBounds(10, 10, 75, 25);
  yes->ModalResult = mrYes;
  bool ownerDisabled = false;
  dialog->OnShow = [&](TObject*) { ownerDisabled = !Form->Enabled(); };
  // Queued now, handled by the modal loop: a click on the owner is dropped, then "yes".
  headless::InjectMouseButton(1, true, 20, 20, BackendWindowOf(Form->Handle()));
  headless::InjectMouseButton(1, true, 20, 20);
  headless::InjectMouseButton(1, false, 20, 20);
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(Form->Enabled());
  EXPECT_FALSE(dialog->Visible());

  Application->Title = "Tunvale";
  // The queued answer lets MessageBox return IDNO without waiting for input.
  headless::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Application->MessageBox("Сохранить?", "Confirm", MB_YESNO), IDNO);
  // ShowMessage records a second box, which takes Application->Title as its caption.
  ShowMessage("No plug-in to load");
  ASSERT_EQ(headless::MessageBoxes().size(), 2u);
  EXPECT_EQ(headless::MessageBoxes()[1].Caption, "Tunvale");
}

TEST_F(WidgetsTest, BitmapsKeepTheirPixelsThroughBmpDataAndLeaveOutTheirKeyColour) {
  TBitmap b;
  b.SetSize(3, 2);
  b.SetPixelRGB(0, 0, 0x123456);
  b.SetPixelRGB(2, 1, 0xABCDEF);
  TMemoryStream s;
  b.SaveToStream(s);
  // Rewinds the stream so loading reads from the start of what was saved.
  s.SetPosition(0);
  TBitmap loaded;
  loaded.LoadFromStream(s);
  EXPECT_EQ(loaded.PixelRGB(0, 0), 0x123456u);
  EXPECT_EQ(loaded.PixelRGB(2, 1), 0xABCDEFu);
  // A picture copies one by its class's registered name.
  TPicture picture;
  // Per the test's own note, the picture copies by registered class name, so the dynamic_cast
  // confirms the copy is a TBitmap with the same pixels.
  picture.SetGraphic(&loaded);
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(static_cast<TBitmap*>(picture.Graphic())->PixelRGB(2, 1), 0xABCDEFu);
  // Cut short: refused, the picture as it was.
  TMemoryStream cut;
  // Copies all but the last 4 bytes. The load throws EInvalidGraphic and leaves the bitmap empty.
  cut.WriteBuffer(s.Memory(), s.Size() - 4);
  cut.SetPosition(0);
  TBitmap other;
  EXPECT_THROW(other.LoadFromStream(cut), EInvalidGraphic);
  EXPECT_TRUE(other.Empty());

  // Transparent: the bottom-left pixel's colour is left out.
  TBitmap glyph;
  // Every pixel but (1,0) keeps the bitmap's initial colour, so the bottom-left (0,1) gives that
  // colour as the key. (0,0) is left out and keeps the white below it.
  glyph.SetSize(2, 2);
  glyph.SetPixelRGB(1, 0, 0xFF0000);
  glyph.Transparent = true;
  TBitmap target;
  target.SetSize(2, 2);
  target.Canvas()->Brush().SetColor(clWhite);
  target.Canvas()->FillRect(Rect(0, 0, 2, 2));
  target.Canvas()->Draw(0, 0, &glyph);
  EXPECT_EQ(target.PixelRGB(0, 0), 0xFFFFFFu);
  EXPECT_EQ(target.PixelRGB(1, 0), 0xFF0000u);
}

TEST_F(WidgetsTest, LabelSizesToItsTextAndIsClicked) {
  // The label is given 10 x 10 but sizes itself to its caption.
  auto* label = Add<TLabel>(Form, 10, 10, 10, 10);
  label->SetCaption("Движение влево: -нажмите клавишу-");
  EXPECT_GT(label->Width, 150);
  EXPECT_GT(label->Height, 8);
  label->OnClick = [&](TObject*) { Trace.push_back("label"); };
  Show();
  Click(15, 15);
  // A hidden label takes no click, so only the first click is traced.
  label->Hide();
  Click(15, 15);
  EXPECT_EQ(Trace, (std::vector<std::string>{"label"}));
}

}  // namespace
