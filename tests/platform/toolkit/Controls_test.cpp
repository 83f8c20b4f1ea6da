/*
 * Drives the toolkit's controls through the headless backend: each test builds edits on the
 * fixture's 300×200 form, injects raw mouse or key events, pumps them with ProcessMessages, and
 * compares a recorded trace or the focused control's name with what is expected. Click and Press
 * inject a full press and release before pumping, so each call delivers the whole gesture at once.
 * Every control made by AddEdit is owned by the form whatever its parent, which is what lets
 * FocusName find nested controls by walking the form's components.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/StdCtrls.h"

using namespace platform;

namespace {

class ControlsTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    Form = new TForm(Application);
    Form->SetName("form");
    Form->SetBounds(0, 0, 300, 200);
  }
  TEdit* AddEdit(TWinControl* Parent, int X, int Y, const std::string& Name) {
    // The owner is always Form, not Parent, so the form's component list reaches every edit,
    // nested ones included.
    auto* e = new TEdit(Form);
    e->SetName(Name);
    e->SetParent(Parent);
    e->SetBounds(X, Y, 50, 20);
    return e;
  }
  void Click(int X, int Y) {
    headless::InjectMouseButton(1, true, X, Y);
    headless::InjectMouseButton(1, false, X, Y);
    Application->ProcessMessages();
  }
  void Press(UINT Vk) {
    headless::InjectKey(ScancodeOfVirtualKey(Vk), true);
    headless::InjectKey(ScancodeOfVirtualKey(Vk), false);
    Application->ProcessMessages();
  }
  std::string FocusName() {
    // Components that are not windowed controls are skipped by the cast; a focused control wins
    // over the form itself.
    for (int i = 0; i < Form->ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(Form->Components(i)); w && w->Focused()) return w->Name();
    return Form->Focused() ? "form" : "none";
  }
  TForm* Form = nullptr;
  std::vector<std::string> Trace;
};

TEST_F(ControlsTest, MouseGoesToTheControlUnderThePointerInItsOwnCoordinates) {
  auto* panel = AddEdit(Form, 100, 50, "panel");  // any windowed control holds children
  // Widened to 150×100 so it has room for inner at panel-relative 10,20, which puts inner at form
  // coordinates 110,70.
  panel->SetBounds(100, 50, 150, 100);
  auto* inner = AddEdit(panel, 10, 20, "inner");
  auto record = [&](TControl* c) {
    c->OnMouseDown = [&, c](TObject*, TMouseButton, TShiftState s, int X, int Y) {
      Trace.push_back(c->Name() + " down " + std::to_string(X) + "," + std::to_string(Y) +
                      ((s & ssLeft) ? " left" : ""));
    };
    c->OnClick = [&, c](TObject*) { Trace.push_back(c->Name() + " click"); };
  };
  record(Form);
  record(panel);
  record(inner);
  Form->Show();
  // 115,75 minus inner's origin 110,70 gives the expected local 5,5; likewise 105,55 minus the
  // panel's 100,50 and 5,5 on the form both give 5,5.
  Click(115, 75);  // inside inner
  Click(105, 55);  // panel, beside inner
  Click(5, 5);     // the form itself
  inner->SetEnabled(false);
  // The trace has no seventh entry: the disabled inner takes no event, and the panel under it gets
  // none either.
  Click(115, 75);  // a disabled control takes nothing
  EXPECT_EQ(Trace, (std::vector<std::string>{"inner down 5,5 left", "inner click", "panel down 5,5 left", "panel click",
                                             "form down 5,5 left", "form click"}));
}

TEST_F(ControlsTest, TheControlPressedKeepsTheMouseUntilReleaseAndClicksOnlyInside) {
  auto* a = AddEdit(Form, 10, 10, "a");
  a->OnMouseMove = [&](TObject*, TShiftState, int X, int Y) {
    Trace.push_back("move " + std::to_string(X) + "," + std::to_string(Y));
  };
  a->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int X, int Y) {
    Trace.push_back("up " + std::to_string(X) + "," + std::to_string(Y));
  };
  a->OnClick = [&](TObject*) { Trace.push_back("click"); };
  Form->Show();
  // These events are only queued here and pumped together below, so a has already taken the mouse
  // when the move outside it arrives.
  headless::InjectMouseButton(1, true, 20, 15);
  headless::InjectMouseMove(200, 150);
  headless::InjectMouseButton(1, false, 200, 150);
  headless::InjectMouseMove(210, 150);  // released: the form's again
  Application->ProcessMessages();
  // 200,150 less a's origin 10,10 gives 190,140 for both the move and the release; no click
  // follows because the release is outside a, and the move after the release no longer reaches a.
  EXPECT_EQ(Trace, (std::vector<std::string>{"move 190,140", "up 190,140"}));
}

TEST_F(ControlsTest, TabMovesTheFocusInTabOrderOverTabStopsThatCanTakeIt) {
  auto* a = AddEdit(Form, 0, 0, "a");
  auto* b = AddEdit(Form, 0, 30, "b");
  auto* c = AddEdit(Form, 0, 60, "c");
  auto* d = AddEdit(Form, 0, 90, "d");
  b->TabStop = false;
  d->SetEnabled(false);
  c->SetTabOrder(0);  // c, a, b, d
  Form->Show();
  Application->ProcessMessages();
  // Showing the form focuses no control, so the first Tab starts the order from the beginning.
  EXPECT_EQ(FocusName(), "form");
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    Press(VK_TAB);
    // Expected c, a and then c again: b is not a tab stop and d is disabled, so the order wraps
    // after a.
    seen.push_back(FocusName());
  }
  headless::InjectKey(ScancodeOfVirtualKey(VK_SHIFT), true);
  // With Shift held, Tab goes backwards from c and wraps round to a.
  Press(VK_TAB);
  seen.push_back(FocusName());
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "a", "c", "a"}));
  // A freed control leaves the tab order (and the focus) behind it.
  delete a;
  // a was focused when freed; with it gone c is the only control that can take the focus, so two
  // forward Tabs both end on c.
  headless::InjectKey(ScancodeOfVirtualKey(VK_SHIFT), false);
  Press(VK_TAB);
  Press(VK_TAB);
  EXPECT_EQ(FocusName(), "c");
}

TEST_F(ControlsTest, ThePreviewSeesTabAndTheArrowsBeforeTheFocusMovesAndCanKeepIt) {
  auto* a = AddEdit(Form, 0, 0, "a");
  AddEdit(Form, 0, 30, "b");
  Form->KeyPreview = true;
  bool stop = false;
  Form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
    Trace.push_back(std::to_string(Key) + " on " + FocusName());
    // Zeroing Key swallows the Tab, so the focus stays where it is.
    if (stop) Key = 0;
  };
  Form->Show();
  a->SetFocus();
  Application->ProcessMessages();
  Press(VK_TAB);
  stop = true;
  Press(VK_TAB);
  // The first Tab (9 is VK_TAB), seen while a was focused, moved the focus to b; the second, seen
  // on b and zeroed, left it there.
  EXPECT_EQ(FocusName(), "b");
  EXPECT_EQ(Trace, (std::vector<std::string>{"9 on a", "9 on b"}));
}

// A key held down repeats: the handlers, on the form and on the focused control alike, can
// tell the repeats from the first press; outside key handling there is no key data.
TEST_F(ControlsTest, KeyHandlersTellAutoRepeatsFromTheFirstPress) {
  auto* a = AddEdit(Form, 0, 0, "a");
  Form->KeyPreview = true;
  auto record = [&](const std::string& Who) {
    return [this, Who](TObject*, WORD& Key, TShiftState) {
      // The scan code is read from bits 16 to 23 of the key message data; with KeyPreview on, the
      // form's handler runs before the edit's for each press.
      Trace.push_back(Who + " " + std::to_string(Key) + (KeyMessageIsRepeat() ? " repeat" : " first") + " scan " +
                      std::to_string((KeyMessageData() >> 16) & 0xFF));
    };
  };
  Form->OnKeyDown = record("form");
  a->OnKeyDown = record("edit");
  Form->Show();
  a->SetFocus();
  Application->ProcessMessages();
  const int sc = ScancodeOfVirtualKey('K');
  headless::InjectKey(sc, true);
  // A second down with no up between counts as a repeat; the down after the release is a first
  // press again.
  headless::InjectKey(sc, true);  // the keyboard's auto-repeat
  headless::InjectKey(sc, false);
  headless::InjectKey(sc, true);
  Application->ProcessMessages();
  EXPECT_EQ(Trace, (std::vector<std::string>{"form 75 first scan 37", "edit 75 first scan 37", "form 75 repeat scan 37",
                                             "edit 75 repeat scan 37", "form 75 first scan 37",
                                             "edit 75 first scan 37"}));
  EXPECT_EQ(KeyMessageData(), 0);
}

TEST_F(ControlsTest, ParentFontAndColourFollowUntilSetByHand) {
  auto* e = AddEdit(Form, 0, 0, "e");
  auto* label = new TControl(Form);
  label->SetParent(Form);
  // Both the edit and the bare TControl follow the form's font, and the colour where they have
  // none of their own.
  Form->Font().SetHeight(-20);
  Form->SetColor(clNavy);
  EXPECT_EQ(e->Font().Height(), -20);
  EXPECT_EQ(label->Color(), clNavy);
  EXPECT_EQ(e->Color(), clWindow);  // an edit has its own colour
  // Setting any part of the edit's own font clears its ParentFont, so the later change to -9
  // reaches the label only.
  e->Font().SetColor(clRed);
  Form->Font().SetHeight(-9);
  EXPECT_EQ(e->Font().Height(), -20);
  EXPECT_FALSE(e->ParentFont());
  EXPECT_EQ(label->Font().Height(), -9);
}

}  // namespace
