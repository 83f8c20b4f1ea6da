/*
 * Drives the window system through the headless backend with a manual clock installed, so timers
 * fire only when a test advances the clock. Tests inject keys, text, focus changes and desktop
 * events. They then empty the queue with PeekMessageA, dispatching or not, and compare what came
 * out or what the window procedures logged. What is compared covers message order, paint merging,
 * focus routing, timer coalescing, activation, key codes, message boxes, minimise and restore, and
 * observers. DesktopEvents adds a shown top-level window with a shown child and records a named
 * subset of their messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/headless/Headless.h"
#include "platform/core/Clock.h"
#include "platform/core/VirtualKeys.h"
#include "platform/core/Windows.h"

using namespace platform;

namespace {

// Clock is a member of the fixture, so TearDown uninstalls it after the resets; otherwise the
// window system would keep a pointer to a destroyed clock.
class WindowSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallClock(&Clock);
    headless::Reset();
    ResetWindowSystem();
  }
  void TearDown() override {
    ResetWindowSystem();
    headless::Reset();
    InstallClock(nullptr);
  }
  // A window that logs the messages it is sent.
  HWND LoggingWindow(DWORD Style = WS_POPUP) {
    // Logs every message the window is sent, with its wParam, including those sent while it is
    // created and shown.
    return CreateWindowExA(0, "w", Style, 0, 0, 800, 600, nullptr, [this](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
      Log.push_back({m, w});
      return 0;
    });
  }
  // Only removes and returns the queued messages, without dispatching them, so the window
  // procedures see none of them.
  std::vector<std::pair<UINT, WPARAM>> Drain() {
    std::vector<std::pair<UINT, WPARAM>> got;
    MSG msg;
    while (PeekMessageA(msg)) got.push_back({msg.message, msg.wParam});
    return got;
  }
  // Tests only move this clock forward, so every timer interval below is measured from this
  // starting time.
  TManualClock Clock{5000};
  std::vector<std::pair<UINT, WPARAM>> Log;
};

TEST_F(WindowSystem, LoopTakesInputThenPostedThenTimers) {
  HWND w = LoggingWindow();
  ShowWindow(w, SW_SHOW);
  SetTimer(w, 7, 20);
  // 25 ms passes the 20 ms timer, so all three kinds are waiting at once, and the key, injected
  // last, must still come out first.
  Clock.Advance(25);
  PostMessageA(w, WM_USER + 1, 0, 0);
  headless::InjectKey(ScancodeOfVirtualKey(VK_SPACE), true);
  auto got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, WM_KEYDOWN);
  EXPECT_EQ(got[0].second, VK_SPACE);
  EXPECT_EQ(got[1].first, WM_USER + 1u);
  EXPECT_EQ(got[2].first, WM_TIMER);
  EXPECT_EQ(got[2].second, 7u);
}

TEST_F(WindowSystem, PaintComesAfterPostedMessagesAndBeforeTimersOncePerUpdate) {
  HWND w = LoggingWindow();
  HWND hidden = LoggingWindow();
  ShowWindow(w, SW_SHOW);
  SetTimer(w, 7, 10);
  Clock.Advance(10);
  // Rectangles run from left, top to right, bottom.
  TRect a = Rect(10, 10, 20, 20), b = Rect(30, 5, 40, 15);
  InvalidateRect(w, &a, TRUE);
  InvalidateRect(w, &b, TRUE);
  InvalidateRect(hidden, nullptr, TRUE);  // not shown: nothing to paint
  TRect update;
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  // The two rectangles merge into their bounding box: left min(10, 30) = 10, top min(10, 5) = 5,
  // right max(20, 40) = 40, bottom max(20, 15) = 20.
  EXPECT_EQ(update, Rect(10, 5, 40, 20));
  PostMessageA(w, WM_USER, 0, 0);
  // The handler leaves its update rectangle: dispatching validates it, so it comes once.
  std::vector<UINT> got;
  MSG msg;
  while (PeekMessageA(msg)) {
    got.push_back(msg.message);
    DispatchMessageA(msg);
  }
  // A single WM_PAINT for the two invalidations, between the post and the due timer, and none for
  // the hidden window.
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(WindowSystem, FocusTakesTheKeysAndTypedTextOfItsTopLevelWindow) {
  HWND top = LoggingWindow();
  std::vector<std::pair<UINT, WPARAM>> child;
  // The child gets its own procedure so that its messages are logged apart from the top-level
  // window's.
  HWND edit = CreateWindowExA(0, "", WS_CHILD, 0, 0, 10, 10, top, [&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    child.push_back({m, w});
    return 0;
  });
  ShowWindow(top, SW_SHOW);
  Drain();
  SetFocus(edit);
  headless::InjectKey(ScancodeOfVirtualKey(VK_BACK), true);
  headless::InjectText("я\x01!");  // a control character is not text
  for (MSG m; PeekMessageA(m);) DispatchMessageA(m);
  // The child's log starts with its WM_CREATE and WM_SETFOCUS; the Cyrillic letter arrives as one
  // WM_CHAR whose wParam holds its code point, and \x01 is dropped.
  EXPECT_EQ(child, (std::vector<std::pair<UINT, WPARAM>>{
                       {WM_CREATE, 0}, {WM_SETFOCUS, 0}, {WM_KEYDOWN, VK_BACK}, {WM_CHAR, U'я'}, {WM_CHAR, U'!'}}));
  // Destroying the focused child clears the focus, and later text goes to the top-level window
  // itself.
  DestroyWindow(edit);
  EXPECT_EQ(GetFocus(), nullptr);
  Log.clear();
  headless::InjectText("z");
  for (MSG m; PeekMessageA(m);) DispatchMessageA(m);
  EXPECT_EQ(Log, (std::vector<std::pair<UINT, WPARAM>>{{WM_CHAR, U'z'}}));
}

TEST_F(WindowSystem, TimersCoalesceWithoutCatchUpAndKeepTheMinimum) {
  HWND w = LoggingWindow();
  SetTimer(w, 1, 100);
  SetTimer(w, 2, 1);  // raised to the 10 ms minimum
  // At 9 ms neither is due; at 10 ms only timer 2, whose 1 ms interval was raised to 10.
  Clock.Advance(9);
  EXPECT_TRUE(Drain().empty());
  Clock.Advance(1);
  EXPECT_EQ(Drain(), (std::vector<std::pair<UINT, WPARAM>>{{WM_TIMER, 2}}));
  // A long stall: each timer fires once, not once per missed interval.
  Clock.Advance(1000);
  // After the stall the clock stands 1010 ms past the start, and each timer fires once. Their next
  // due times are 1020 and 1110 ms.
  auto got = Drain();
  EXPECT_EQ(got.size(), 2u);
  // ... and is next due a full interval after it fired.
  Clock.Advance(99);
  // Advancing 99 ms reaches 1109 ms: timer 2, due at 1020, fires once, and is next due at 1119;
  // timer 1 is not yet due.
  EXPECT_EQ(Drain(), (std::vector<std::pair<UINT, WPARAM>>{{WM_TIMER, 2}}));
  // Advancing 1 ms reaches 1110 ms, so only timer 1 fires.
  Clock.Advance(1);
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, 1u);
  EXPECT_TRUE(KillTimer(w, 1));
  Clock.Advance(500);
  // With timer 1 killed, 500 ms of stall gives a single WM_TIMER for timer 2.
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, 2u);
}

TEST_F(WindowSystem, FirstShowActivatesUntilFocusIsLost) {
  // Nothing activates the application before the first show.
  HWND app = LoggingWindow();  // never shown, like the application's own window
  HWND form = LoggingWindow(WS_OVERLAPPED);
  EXPECT_FALSE(ApplicationHasFocus());
  Log.clear();
  ShowWindow(form, SW_SHOW);
  EXPECT_TRUE(ApplicationHasFocus());
  EXPECT_EQ(GetActiveWindow(), form);
  // The show carries SWP_SHOWWINDOW, and every top-level window hears of the activation.
  int activateApp = 0, posChanged = 0;
  for (auto& [m, wp] : Log) {
    if (m == WM_ACTIVATEAPP && wp == 1) ++activateApp;
    if (m == WM_WINDOWPOSCHANGED) ++posChanged;
  }
  // Two top-level windows exist (app and form), so WM_ACTIVATEAPP with wParam 1 is logged twice,
  // and WM_WINDOWPOSCHANGED only for the form that was shown.
  EXPECT_EQ(activateApp, 2);
  EXPECT_EQ(posChanged, 1);
  // A focus loss reported by the backend is handled only when the queue is run, hence the Drain
  // calls before each check.
  headless::InjectFocus(BackendWindowOf(form), false);
  Drain();
  EXPECT_FALSE(ApplicationHasFocus());
  EXPECT_EQ(GetActiveWindow(), nullptr);
  headless::InjectFocus(BackendWindowOf(form), true);
  Drain();
  EXPECT_TRUE(ApplicationHasFocus());
  (void)app;
}

TEST_F(WindowSystem, KeysCarryScanCodesAndTrackState) {
  HWND w = LoggingWindow();
  ShowWindow(w, SW_SHOW);
  headless::InjectKey(ScancodeOfVirtualKey(VK_LEFT), true);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(msg));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, VK_LEFT);
  // lParam bits 16 to 23 carry the scan code and bit 24 the extended flag.
  EXPECT_EQ((msg.lParam >> 16) & 0xFF, 0x4B);
  EXPECT_TRUE(msg.lParam & (1 << 24));  // extended
  // The key's state follows the injected presses as soon as each message is taken from the queue.
  EXPECT_NE(GetAsyncKeyState(VK_LEFT), 0);
  headless::InjectKey(ScancodeOfVirtualKey(VK_LEFT), false);
  ASSERT_TRUE(PeekMessageA(msg));
  EXPECT_EQ(msg.message, WM_KEYUP);
  EXPECT_EQ(GetAsyncKeyState(VK_LEFT), 0);
}

TEST_F(WindowSystem, DestroyedWindowLosesItsTimersAndMessages) {
  HWND w = LoggingWindow();
  SetTimer(w, 1, 10);
  PostMessageA(w, WM_USER, 0, 0);
  // Destroying the window discards its queued post and its timer, so even 50 ms later nothing
  // comes.
  DestroyWindow(w);
  Clock.Advance(50);
  EXPECT_TRUE(Drain().empty());
  // Posting to a destroyed window fails rather than queuing.
  EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
}

TEST_F(WindowSystem, MessageBoxesAreRecordedAndAnswered) {
  // With no answer queued the box returns IDYES; the queued IDNO answers only the next one.
  EXPECT_EQ(MessageBoxA(nullptr, "Сохранить?", "Tunvale", MB_YESNO), IDYES);
  headless::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Снова?", "Tunvale", MB_YESNO), IDNO);
  // Every box is recorded with its text and the answer it returned.
  ASSERT_EQ(headless::MessageBoxes().size(), 2u);
  EXPECT_EQ(headless::MessageBoxes()[0].Text, "Сохранить?");
  EXPECT_EQ(headless::MessageBoxes()[1].Result, IDNO);
}

// What the desktop does to a window (the backend's events) and what the program asks
// (ShowWindow) reach the window as the same messages, once.
class DesktopEvents : public WindowSystem {
 protected:
  // Both windows are shown and the queue is run once, so each test starts with an empty Seen.
  void SetUp() override {
    WindowSystem::SetUp();
    Top = Logged("top", WS_OVERLAPPED, nullptr);
    Inside = Logged("inside", WS_CHILD, Top);
    ShowWindow(Top, SW_SHOW);
    ShowWindow(Inside, SW_SHOW);
    Run();
  }
  HWND Logged(const char* Name, DWORD Style, HWND Parent) {
    // Name is a pointer to a string literal, so the lambda can keep it for the window's lifetime.
    // Only six kinds of message are recorded; WM_SIZE also keeps its lParam.
    return CreateWindowExA(0, Name, Style, 0, 0, 800, 600, Parent, [this, Name](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_GETMINMAXINFO || m == WM_SIZE || m == WM_PAINT || m == WM_ACTIVATE || m == WM_ACTIVATEAPP ||
          m == WM_CLOSE)
        Seen.push_back(std::string(Name) + " " + MessageName(m, w));
      if (m == WM_SIZE) Size = l;
      return 0;
    });
  }
  static std::string MessageName(UINT M, WPARAM W) {
    switch (M) {
      case WM_GETMINMAXINFO: return "limits";
      case WM_SIZE: return W == SIZE_MINIMIZED ? "minimised" : W == SIZE_MAXIMIZED ? "maximised" : "restored";
      case WM_PAINT: return "paint";
      case WM_ACTIVATE: return W == WA_INACTIVE ? "inactive" : "active";
      case WM_CLOSE: return "close";
      // The only other message recorded is WM_ACTIVATEAPP, whose nonzero wParam means the
      // application became active.
      default: return W ? "app active" : "app inactive";
    }
  }
  // Runs the loop until nothing waits; answers what the windows were sent meanwhile.
  std::vector<std::string> Run() {
    // Clears Seen first, so messages sent straight away by calls made before Run are not returned.
    Seen.clear();
    MSG m;
    while (PeekMessageA(m)) DispatchMessageA(m);
    return Seen;
  }
  TBackendWindow Window() const { return BackendWindowOf(Top); }
  HWND Top = nullptr, Inside = nullptr;
  std::vector<std::string> Seen;
  LPARAM Size = 0;  // the last WM_SIZE's
};

using TSeen = std::vector<std::string>;

TEST_F(DesktopEvents, AMinimiseByTheWindowManagerAndTheRestoreReachTheWindow) {
  headless::MinimizeByUser(Window());
  // The order the window sees: its limits, the minimised size, its own deactivation, then the
  // application's.
  EXPECT_EQ(Run(), (TSeen{"top limits", "top minimised", "top inactive", "top app inactive"}));
  EXPECT_TRUE(IsIconic(Top));
  EXPECT_FALSE(ApplicationHasFocus());
  headless::RestoreByUser(Window());
  // On restore the application is activated before the window, then the top window and its child
  // are painted.
  EXPECT_EQ(Run(), (TSeen{"top limits", "top restored", "top app active", "top active", "top paint", "inside paint"}));
  EXPECT_FALSE(IsIconic(Top));
  EXPECT_EQ(GetActiveWindow(), Top);
}

TEST_F(DesktopEvents, AMinimiseTheProgramAsksForIsToldOnceWhenTheDesktopConfirmsIt) {
  ShowWindow(Top, SW_MINIMIZE);
  // ShowWindow sends these at once, so they are in Seen without running the queue, and the backend
  // window is marked minimised too.
  EXPECT_EQ(Seen, (TSeen{"top limits", "top minimised", "top inactive", "top app inactive"}));
  EXPECT_TRUE(headless::Windows()[0].Minimized);
  // The window manager's own report of it changes nothing.
  TBackendEvent e;
  e.Kind = TBackendEventKind::Minimized;
  e.Window = Window();
  headless::InjectEvent(e);
  // The report of a minimise already made produces no second round of messages.
  EXPECT_EQ(Run(), TSeen{});
  ShowWindow(Top, SW_RESTORE);
  EXPECT_FALSE(headless::Windows()[0].Minimized);
  EXPECT_FALSE(IsIconic(Top));
  // Run clears Seen, so what SW_RESTORE sent at once is not in this list; only the queued paints
  // of both windows are.
  EXPECT_EQ(Run(), (TSeen{"top paint", "inside paint"}));
}

// Without a window manager a minimise is never carried out: the window takes the focus
// again as it is, and that ends the minimise.
TEST_F(DesktopEvents, AMinimisedWindowThatTakesTheFocusIsRestored) {
  ShowWindow(Top, SW_MINIMIZE);
  headless::InjectFocus(Window(), true);
  // Taking the focus while minimised gives the same messages as a restore by the user.
  EXPECT_EQ(Run(), (TSeen{"top limits", "top restored", "top app active", "top active", "top paint", "inside paint"}));
  EXPECT_FALSE(IsIconic(Top));
}

TEST_F(DesktopEvents, AnUncoveredOrResizedWindowIsPaintedWholeWithEverythingInside) {
  headless::Expose(Window());
  EXPECT_EQ(Run(), (TSeen{"top paint", "inside paint"}));
  TBackendEvent e;
  e.Kind = TBackendEventKind::Resized;
  e.Window = Window();
  e.X = 1280;
  e.Y = 1024;
  headless::InjectEvent(e);
  // A resize reports the size as restored, then both windows are painted whole.
  EXPECT_EQ(Run(), (TSeen{"top limits", "top restored", "top paint", "inside paint"}));
  // MAKELPARAM packs the width into the low word and the height into the high word.
  EXPECT_EQ(Size, MAKELPARAM(1280, 1024));  // the size the desktop gave it
}

// The backend can still hold what the desktop did to a window that is gone: it reaches no
// other window, least of all the active one.
TEST_F(DesktopEvents, WhatTheDesktopDidToAWindowThatIsGoneReachesNoOne) {
  // A window may have no procedure; this one only gives the backend a window to destroy.
  HWND box = CreateWindowExA(0, "box", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr);
  ShowWindow(box, SW_SHOW);
  const TBackendWindow gone = BackendWindowOf(box);
  // The shown box has a backend window, so the events below name a real backend handle that no
  // longer has a window.
  ASSERT_NE(gone, 0u);
  DestroyWindow(box);
  SetForegroundWindow(Top);
  Run();
  ASSERT_EQ(GetActiveWindow(), Top);
  for (TBackendEventKind kind : {TBackendEventKind::Minimized, TBackendEventKind::Restored, TBackendEventKind::Exposed,
                                 TBackendEventKind::Resized, TBackendEventKind::CloseRequest}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TBackendEvent e;
    e.Kind = kind;
    e.Window = gone;
    // X and Y give the Resized event a size.
    e.X = 300;
    e.Y = 100;
    headless::InjectEvent(e);
    // Nothing is logged, the top window is not minimised, and it stays active, whatever kind the
    // event is.
    EXPECT_EQ(Run(), TSeen{});
    EXPECT_FALSE(IsIconic(Top));
    EXPECT_EQ(GetActiveWindow(), Top);
  }
}

// A message box is a window of the program: the focus it takes and gives back is no
// change of the program's activation.
TEST_F(DesktopEvents, TheFocusAMessageBoxTookIsNoDeactivation) {
  headless::InjectFocus(Window(), false);
  headless::InjectFocus(Window(), true);
  // The loss and return of the focus injected before the box reach the loop only after it, and
  // produce no activation messages.
  EXPECT_EQ(MessageBoxA(Top, "Ошибка", "Orbanel", MB_OK), IDOK);
  EXPECT_EQ(Run(), TSeen{});
  EXPECT_EQ(GetActiveWindow(), Top);
}

TEST_F(WindowSystem, ObserversSeeEveryMessageFirstOncePerOwnerAndGoWithTheWindow) {
  std::vector<std::string> order;
  HWND w = CreateWindowExA(0, "w", WS_POPUP, 0, 0, 10, 10, nullptr, [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_USER) order.push_back("window");
    return 0;
  });
  // a and b are two distinct addresses used only as owner keys; their values are never read.
  const char a = 0, b = 0;
  auto observer = [&](const char* Name) {
    return [&order, Name](HWND, UINT m, WPARAM, LPARAM) {
      if (m == WM_USER) order.push_back(Name);
    };
  };
  EXPECT_TRUE(ObserveWindow(w, &a, observer("a")));
  EXPECT_TRUE(ObserveWindow(w, &b, observer("b")));
  // Observing again with the same owner replaces its observer and returns false; the new one keeps
  // the old one's place ahead of b.
  EXPECT_FALSE(ObserveWindow(w, &a, observer("a again")));  // replaces a
  SendMessageA(w, WM_USER, 0, 0);
  // Observers run in the order they were added and before the window procedure.
  EXPECT_EQ(order, (std::vector<std::string>{"a again", "b", "window"}));
  // Only b's observer goes; a's stays.
  StopObservingWindow(w, &b);
  order.clear();
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"a again", "window"}));
  DestroyWindow(w);
  HWND again = CreateWindowExA(0, "w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  // True means a new owner, so the destroyed window's observers did not pass to this one.
  EXPECT_TRUE(ObserveWindow(again, &a, observer("a")));  // a new window has none
}

TEST(VirtualKeys, TableAndMapVirtualKey) {
  struct Case {
    UINT Vk;
    UINT Scan;
  } cases[] = {{'A', 0x1E}, {VK_SPACE, 0x39}, {VK_LEFT, 0x4B}, {VK_CONTROL, 0x1D}, {VK_ESCAPE, 0x01},
               {VK_OEM_7, 0x28}, {VK_OEM_PERIOD, 0x34}};
  // Each pair must map in both directions.
  for (auto& c : cases) {
    EXPECT_EQ(MapVirtualKeyA(c.Vk, MAPVK_VK_TO_VSC), c.Scan) << c.Vk;
    EXPECT_EQ(MapVirtualKeyA(c.Scan, MAPVK_VSC_TO_VK), c.Vk) << c.Scan;
  }
  EXPECT_EQ(MapVirtualKeyA(VK_OEM_7, MAPVK_VK_TO_CHAR), static_cast<UINT>('\''));
  // The _EX mapping tells the left control key apart from the generic VK_CONTROL.
  EXPECT_EQ(MapVirtualKeyA(0x1D, MAPVK_VSC_TO_VK_EX), VK_LCONTROL);
  TKeyCodes right = KeyCodesOfScancode(ScancodeOfScanCode(0xCD));
  EXPECT_EQ(right.VirtualKey, VK_RIGHT);
  // The scan code given here maps to the right arrow with the extended flag set.
  EXPECT_TRUE(right.Extended);
  // A scancode outside the table gives virtual key 0.
  EXPECT_EQ(KeyCodesOfScancode(9999).VirtualKey, 0);
}

}  // namespace
