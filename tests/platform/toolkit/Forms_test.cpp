/*
 * Exercises the application object and forms through the headless backend. Each test either calls
 * the toolkit directly or injects backend events and user actions, pumps them with
 * ProcessMessages, Pass or Run, and then checks state or a trace of callbacks. Clock.Advance moves
 * the fixture's time so a timer falls due, and FrameOf and LastFrame read back what the backend
 * made of a window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/toolkit/Forms.h"

using namespace platform;

namespace {

class Forms : public testing_support::PlatformFixture {};

TEST_F(Forms, IdleRunsOnlyWhenNoMessageWaitsAndDoneFalseKeepsLooping) {
  std::vector<std::string> trace;
  auto* form = new TForm(Application);
  form->Show();
  Application->ProcessMessages();
  // OnIdle is set only after the window was shown and pumped, so the messages of showing it leave
  // no idle entry.
  Application->OnIdle = [&](TObject*, bool& Done) {
    trace.push_back("idle");
    // Done = false asks for another idle pass rather than a wait, so each later Pass with nothing
    // queued runs idle again.
    Done = false;
  };
  // The posted WM_USER leaves no trace entry; it uses up the first of the four passes.
  PostMessageA(form->Handle(), WM_USER, 0, 0);
  auto* timer = new TTimer(Application);
  timer->SetInterval(50);
  timer->SetOnTimer([&](TObject*) { trace.push_back("timer"); });
  // Advancing by exactly the 50 ms interval makes the timer due on the next pass.
  Clock.Advance(50);
  for (int i = 0; i < 4; ++i) Pass();
  // The posted message, then the due timer, then idle passes that do not wait.
  EXPECT_EQ(trace, (std::vector<std::string>{"timer", "idle", "idle"}));
}

TEST_F(Forms, MainWindowHooksSeeActivationFirst) {
  std::vector<std::string> trace;
  // The hook returns false, so each message still goes on to the application's own handling, where
  // OnActivate fires.
  int token = Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg == CM_ACTIVATE) trace.push_back("hook activate");
    if (m.Msg == CM_DEACTIVATE) trace.push_back("hook deactivate");
    return false;
  });
  Application->OnActivate = [&](TObject*) { trace.push_back("OnActivate"); };
  auto* form = new TForm(Application);
  form->Show();
  Application->ProcessMessages();
  EXPECT_TRUE(Application->Active());
  headless::InjectFocus(BackendWindowOf(form->Handle()), false);
  Application->ProcessMessages();
  EXPECT_FALSE(Application->Active());
  // After unhooking, the next activation reaches OnActivate but no longer the hook.
  Application->UnhookMainWindow(token);
  headless::InjectFocus(BackendWindowOf(form->Handle()), true);
  Application->ProcessMessages();
  // Deactivation reaches only the hook; OnActivate is not called for it.
  EXPECT_EQ(trace, (std::vector<std::string>{"hook activate", "OnActivate", "hook deactivate", "OnActivate"}));
}

TEST_F(Forms, HooksRemovedOutOfOrderKeepTheChain) {
  auto* form = new TForm(Application);
  std::vector<std::string> trace;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER) trace.push_back("form");
  };
  int ids[3];
  for (int i = 0; i < 3; ++i) {
    // Each hook is keyed by the address of its slot in ids and must call next to pass the message
    // on; the newest hook runs first.
    form->AddWindowProcHook(&ids[i], [&, i](TMessage& m, const TWndMethod& next) {
      if (m.Msg == WM_USER) trace.push_back("hook" + std::to_string(i));
      next(m);
    });
  }
  form->Perform(WM_USER);
  EXPECT_EQ(trace, (std::vector<std::string>{"hook2", "hook1", "hook0", "form"}));
  trace.clear();
  // Removing the middle hook links hook2 straight to hook0.
  form->RemoveWindowProcHook(&ids[1]);
  form->Perform(WM_USER);
  EXPECT_EQ(trace, (std::vector<std::string>{"hook2", "hook0", "form"}));
  trace.clear();
  // Removing the rest, the newest and then the oldest, leaves only the form's WindowProc.
  form->RemoveWindowProcHook(&ids[2]);
  form->RemoveWindowProcHook(&ids[0]);
  form->Perform(WM_USER);
  EXPECT_EQ(trace, (std::vector<std::string>{"form"}));
}

TEST_F(Forms, ClosingTheMainFormEndsTheLoop) {
  // CreateForm makes this the form whose closing is expected to end Run.
  auto* form = Application->CreateForm<TForm>();
  bool asked = false;
  form->OnClose = [&](TObject*, TCloseAction&) { asked = true; };
  form->Show();
  TBackendEvent e;
  e.Kind = TBackendEventKind::CloseRequest;
  e.Window = BackendWindowOf(form->Handle());
  // The close request is queued before Run starts, so Run handles it, calls OnClose, and returns
  // once the application is terminated.
  headless::InjectEvent(e);
  Application->Run();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Application->Terminated());
}

// A form's border style and icons frame its window: as the window is made, and at once
// when they change on a shown form. A form that sets nothing is sizeable with every icon.
TEST_F(Forms, BorderStyleAndIconsFrameTheWindow) {
  using enum TFormBorderStyle;
  const TBorderIcons all = biSystemMenu | biMinimize | biMaximize;
  struct TCase {
    TFormBorderStyle Style;
    TBorderIcons Icons;
    unsigned Frame;
  };
  // Each icon maps onto its box flag; bsSingle drops only bwResizable, dialogs and tool windows
  // keep only the system menu, the sizeable tool window adds bwResizable back, and bsNone ignores
  // the icons and is borderless.
  const TCase cases[] = {
      {bsSizeable, all, bwResizable | bwSystemMenu | bwMinimizeBox | bwMaximizeBox},
      {bsSingle, all, bwSystemMenu | bwMinimizeBox | bwMaximizeBox},
      {bsSingle, biMinimize | biMaximize, bwMinimizeBox | bwMaximizeBox},
      {bsSingle, 0, 0},
      {bsSizeable, biSystemMenu, bwResizable | bwSystemMenu},
      {bsDialog, all, bwSystemMenu},
      {bsToolWindow, all, bwSystemMenu},
      {bsSizeToolWin, all, bwResizable | bwSystemMenu},
      {bsNone, all, bwBorderless},
  };
  // changed is shown once with the defaults and then restyled while up, while each made form gets
  // its style before Show; both must end with the same frame.
  auto* changed = new TForm(Application);
  changed->Show();
  EXPECT_EQ(changed->BorderStyle(), bsSizeable);
  EXPECT_EQ(changed->BorderIcons(), all);
  // The defaults match the first case: sizeable, with all three icons.
  EXPECT_EQ(FrameOf(changed), cases[0].Frame);
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "border style " << static_cast<int>(c.Style) << ", icons " << c.Icons);
    auto* made = new TForm(Application);
    made->SetBorderStyle(c.Style);
    made->SetBorderIcons(c.Icons);
    made->Show();
    EXPECT_EQ(FrameOf(made), c.Frame);
    changed->SetBorderStyle(c.Style);
    changed->SetBorderIcons(c.Icons);
    EXPECT_EQ(FrameOf(changed), c.Frame);
  }
}

TEST_F(Forms, ComponentsFreeWhatTheyOwnAndNotify) {
  struct Watcher : TComponent {
    using TComponent::TComponent;
    TComponent* Gone = nullptr;
    // Records the last component reported as removed, then keeps the base behaviour.
    void Notification(TComponent* c, TOperation op) override {
      if (op == TOperation::opRemove) Gone = c;
      TComponent::Notification(c, op);
    }
  };
  auto* owner = new TComponent(nullptr);
  auto* child = new TComponent(owner);
  child->SetName("Timer1");
  // The watcher lives on the stack with no owner, so only FreeNotification links it to child.
  Watcher watcher(nullptr);
  child->FreeNotification(&watcher);
  // The name is found without regard to case.
  EXPECT_EQ(owner->FindComponent("timer1"), child);
  delete owner;  // frees child, which tells the watcher
  EXPECT_EQ(watcher.Gone, child);
}

}  // namespace

namespace {

// What the window manager does to a form's window: its state follows, it is asked for its
// limits (OnConstrainedResize) at each change of size, and it paints itself again when it
// comes back or is uncovered.
TEST_F(Forms, TheDesktopsMinimiseRestoreAndExposeReachTheForm) {
  auto* form = new TForm(Application);
  int asked = 0;
  // Counts each time the form is asked for its size limits; the handler leaves them unchanged.
  form->OnConstrainedResize = [&](TObject* Sender, int&, int&, int&, int&) {
    EXPECT_EQ(Sender, form);
    ++asked;
  };
  form->Show();
  Application->ProcessMessages();
  const TBackendWindow w = BackendWindowOf(form->Handle());
  const int shown = headless::LastFrame(w).Count;
  ASSERT_GT(shown, 0);

  // Minimising is one change of size, so the form is asked once, and it stops being active.
  headless::MinimizeByUser(w);
  Application->ProcessMessages();
  EXPECT_EQ(form->WindowState(), TWindowState::wsMinimized);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(form->Active());

  headless::RestoreByUser(w);
  Application->ProcessMessages();
  EXPECT_EQ(form->WindowState(), TWindowState::wsNormal);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(form->Active());
  const int restored = headless::LastFrame(w).Count;
  EXPECT_GT(restored, shown);

  // An expose repaints, adding a frame, but asks for no limits since the size stays the same.
  headless::Expose(w);
  Application->ProcessMessages();
  EXPECT_GT(headless::LastFrame(w).Count, restored);
  EXPECT_EQ(asked, 2);
}

// A form shown again while it is up comes to the front, and takes the focus: a question
// that went behind its dialog comes back when it is asked again.
TEST_F(Forms, AFormShownAgainComesToTheFront) {
  auto* question = new TForm(Application);
  auto* dialog = new TForm(Application);
  question->Show();
  dialog->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(dialog->Active());
  // Show on a form already up brings it forward and makes it active, taking that from the dialog.
  question->Show();
  EXPECT_TRUE(question->Active());
  // Minimised, it is restored too.
  headless::MinimizeByUser(BackendWindowOf(question->Handle()));
  Application->ProcessMessages();
  // Shown while minimised, the form is also put back to wsNormal.
  question->Show();
  EXPECT_TRUE(question->Active());
  EXPECT_EQ(question->WindowState(), TWindowState::wsNormal);
}

}  // namespace
