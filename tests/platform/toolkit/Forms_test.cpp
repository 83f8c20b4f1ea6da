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
  Application->OnIdle = [&](TObject*, bool& Done) {
    trace.push_back("idle");
    Done = false;
  };
  PostMessageA(form->Handle(), WM_USER, 0, 0);
  auto* timer = new TTimer(Application);
  timer->SetInterval(50);
  timer->SetOnTimer([&](TObject*) { trace.push_back("timer"); });
  Clock.Advance(50);
  for (int i = 0; i < 4; ++i) Pass();
  // The posted message, then the due timer, then idle passes that do not wait.
  EXPECT_EQ(trace, (std::vector<std::string>{"timer", "idle", "idle"}));
}

TEST_F(Forms, MainWindowHooksSeeActivationFirst) {
  std::vector<std::string> trace;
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
  Application->UnhookMainWindow(token);
  headless::InjectFocus(BackendWindowOf(form->Handle()), true);
  Application->ProcessMessages();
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
    form->AddWindowProcHook(&ids[i], [&, i](TMessage& m, const TWndMethod& next) {
      if (m.Msg == WM_USER) trace.push_back("hook" + std::to_string(i));
      next(m);
    });
  }
  form->Perform(WM_USER);
  EXPECT_EQ(trace, (std::vector<std::string>{"hook2", "hook1", "hook0", "form"}));
  trace.clear();
  form->RemoveWindowProcHook(&ids[1]);
  form->Perform(WM_USER);
  EXPECT_EQ(trace, (std::vector<std::string>{"hook2", "hook0", "form"}));
  trace.clear();
  form->RemoveWindowProcHook(&ids[2]);
  form->RemoveWindowProcHook(&ids[0]);
  form->Perform(WM_USER);
  EXPECT_EQ(trace, (std::vector<std::string>{"form"}));
}

TEST_F(Forms, ClosingTheMainFormEndsTheLoop) {
  auto* form = Application->CreateForm<TForm>();
  bool asked = false;
  form->OnClose = [&](TObject*, TCloseAction&) { asked = true; };
  form->Show();
  TBackendEvent e;
  e.Kind = TBackendEventKind::CloseRequest;
  e.Window = BackendWindowOf(form->Handle());
  headless::InjectEvent(e);
  Application->Run();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Forms, ComponentsFreeWhatTheyOwnAndNotify) {
  struct Watcher : TComponent {
    using TComponent::TComponent;
    TComponent* Gone = nullptr;
    void Notification(TComponent* c, TOperation op) override {
      if (op == TOperation::opRemove) Gone = c;
      TComponent::Notification(c, op);
    }
  };
  auto* owner = new TComponent(nullptr);
  auto* child = new TComponent(owner);
  child->SetName("Timer1");
  Watcher watcher(nullptr);
  child->FreeNotification(&watcher);
  EXPECT_EQ(owner->FindComponent("timer1"), child);
  delete owner;  // frees child, which tells the watcher
  EXPECT_EQ(watcher.Gone, child);
}

}  // namespace
