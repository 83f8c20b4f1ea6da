/*
 * Tests a TEdit placed on a headless form by driving it with injected key presses and injected
 * UTF-8 text, then checking its text, caret and events. Every test gets a fresh form and edit from
 * SetUp, and the edit's OnChange records the text after each change. Press and Type both pump the
 * message queue, so all handlers have run before the next assertion. The tests cover four things:
 * the length limit and caret counting characters rather than bytes, editing keys, key routing
 * through the form when KeyPreview is on, and when focus is granted or refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/StdCtrls.h"

using namespace platform;

namespace {

class EditTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // The edit is constructed with Form as its owner argument. SetParent is a separate call that
    // places it inside the form so it can be shown and focused.
    Form = new TForm(Application);
    Edit = new TEdit(Form);
    Edit->SetParent(Form);
    // Each entry is the whole text after one change, so Changes.size() counts change events and
    // the entries show how the text grew.
    Edit->OnChange = [this](TObject*) { Changes.push_back(Edit->Text()); };
  }
  // The form has to be visible for SetFocus to give real focus (see the last test).
  // ProcessMessages lets that focus change take effect.
  void ShowAndFocus() {
    Form->Show();
    Edit->SetFocus();
    Application->ProcessMessages();
  }
  // A press is the key's scancode going down and then up. The message pump after it means
  // OnKeyDown handlers have already run when Press returns.
  void Press(UINT Vk) {
    headless::InjectKey(ScancodeOfVirtualKey(Vk), true);
    headless::InjectKey(ScancodeOfVirtualKey(Vk), false);
    Application->ProcessMessages();
  }
  // Injected text arrives as characters, not key presses, so it raises no OnKeyDown. The trace in
  // the preview test shows this.
  void Type(std::string_view Utf8) {
    headless::InjectText(Utf8);
    Application->ProcessMessages();
  }
  TForm* Form = nullptr;
  TEdit* Edit = nullptr;
  std::vector<std::string> Changes;
};

TEST_F(EditTest, TypedTextArrivesInUtf8AndTheLimitCountsCharacters) {
  Edit->SetMaxLength(10);
  ShowAndFocus();
  EXPECT_TRUE(Edit->Focused());
  Type("Жора");
  EXPECT_EQ(Edit->Text(), "Жора");
  // The four Cyrillic letters take eight bytes, yet the caret stands at 4, so SelStart counts
  // characters.
  EXPECT_EQ(Edit->SelStart(), 4);
  // Two bytes a letter: the limit is ten letters, not ten bytes.
  Type("Программист");
  // Four letters are already taken, so a limit of 10 leaves room for only 6 of the 11 typed
  // letters, giving "Програ".
  EXPECT_EQ(Edit->Text(), "ЖораПрогра");
  EXPECT_EQ(Edit->GetTextLen(), 10);
  // One change per character taken, none for the refused ones.
  EXPECT_EQ(Changes.size(), 10u);
  // The first change fires after the first letter alone, so each accepted character raises its own
  // event.
  EXPECT_EQ(Changes.front(), "Ж");
}

TEST_F(EditTest, EditingKeysMoveTheCaretAndDeleteWholeCharacters) {
  ShowAndFocus();
  // SetText leaves the caret after the last of the four letters, so the first Backspace removes
  // "г" and leaves the caret at 3.
  Edit->SetText("абвг");
  struct Step {
    UINT Key;
    std::string Text;
    int Caret;
  };
  // Steps at the edges do nothing. Backspace at caret 0, Right at the end and Delete at the end
  // all leave both the text and the caret unchanged.
  const Step steps[] = {
      {VK_BACK, "абв", 3},   {VK_LEFT, "абв", 2}, {VK_DELETE, "аб", 2}, {VK_HOME, "аб", 0},
      {VK_BACK, "аб", 0},    {VK_DELETE, "б", 0}, {VK_END, "б", 1},     {VK_RIGHT, "б", 1},
      {VK_DELETE, "б", 1},   {VK_LEFT, "б", 0},
  };
  for (const Step& s : steps) {
    Press(s.Key);
    EXPECT_EQ(Edit->Text(), s.Text) << "key " << s.Key;
    EXPECT_EQ(Edit->SelStart(), s.Caret) << "key " << s.Key;
  }
  // The caret is at 0 after the last step, so "я" goes in before "б".
  Type("я");
  EXPECT_EQ(Edit->Text(), "яб");
  // A read-only field keeps its text; the caret still moves.
  Edit->ReadOnly = true;
  Press(VK_END);
  Press(VK_BACK);
  Type("x");
  EXPECT_EQ(Edit->Text(), "яб");
  // End still moved the caret to 2, even though Backspace and typing left the text alone.
  EXPECT_EQ(Edit->SelStart(), 2);
}

TEST_F(EditTest, TheFormPreviewsEveryKeyAndCanStopIt) {
  std::vector<std::string> trace;
  Form->KeyPreview = true;
  // With KeyPreview on, the form's handler sees each key down before the edit does. Setting Key to
  // 0 for Backspace (8) stops it there, so the trace has no "edit 8" and the "b" stays.
  Form->OnKeyDown = [&](TObject* Sender, WORD& Key, TShiftState) {
    trace.push_back("form " + std::to_string(Key));
    EXPECT_EQ(Sender, Form);
    if (Key == VK_BACK) Key = 0;
  };
  // Zeroing the character in the form's OnKeyPress drops it, so typing "ab!" leaves "ab".
  Form->OnKeyPress = [&](TObject*, char32_t& Key) {
    if (Key == U'!') Key = 0;
  };
  Edit->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) { trace.push_back("edit " + std::to_string(Key)); };
  ShowAndFocus();
  Type("ab!");
  Press(VK_RETURN);
  Press(VK_BACK);
  EXPECT_EQ(Edit->Text(), "ab");
  // Only the two presses appear in the trace, Return (13) and Backspace (8). The typed letters
  // raise no key-down events.
  EXPECT_EQ(trace, (std::vector<std::string>{"form 13", "edit 13", "form 8"}));

  // Without the preview the form hears nothing while the field has the focus ...
  trace.clear();
  Form->KeyPreview = false;
  Press(VK_RETURN);
  EXPECT_EQ(trace, (std::vector<std::string>{"edit 13"}));
  // ... and everything again once the field is hidden, as the name entry ends.
  trace.clear();
  // Hiding the focused edit takes its focus away. From then on keys reach the form even without
  // the preview, and the typed "z" is not inserted.
  Edit->Hide();
  EXPECT_FALSE(Edit->Focused());
  Press(VK_RETURN);
  Type("z");
  EXPECT_EQ(trace, (std::vector<std::string>{"form 13"}));
  EXPECT_EQ(Edit->Text(), "ab");
}

TEST_F(EditTest, FocusIsKeptUntilTheFormIsShownAndRefusedWhenHidden) {
  // Before the form is shown, SetFocus only records the edit as the form's ActiveControl. Real
  // focus comes once the form is shown and messages are processed.
  Edit->SetFocus();
  EXPECT_EQ(Form->ActiveControl(), Edit);
  EXPECT_FALSE(Edit->Focused());
  Form->Show();
  Application->ProcessMessages();
  EXPECT_TRUE(Edit->Focused());
  Edit->Hide();
  // Hiding the active control clears ActiveControl. A hidden control then refuses SetFocus by
  // raising EInvalidOperation.
  EXPECT_EQ(Form->ActiveControl(), nullptr);
  EXPECT_THROW(Edit->SetFocus(), EInvalidOperation);
  // Text set by the program is not cut to the user's limit.
  Edit->SetMaxLength(2);
  Edit->SetText("четыре");
  EXPECT_EQ(Edit->Text(), "четыре");
  // The caret goes to the end of the six-character text set by the program.
  EXPECT_EQ(Edit->SelStart(), 6);
}

}  // namespace
