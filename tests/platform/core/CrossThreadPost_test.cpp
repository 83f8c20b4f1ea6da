// Posting from threads other than the window system's own: a music library's sync, a
// plug-in's decode thread. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/backend/headless/Headless.h"
#include "platform/core/Clock.h"
#include "platform/core/Windows.h"

using namespace platform;

namespace {

// Both tests need an empty window system and backend at start and end; InstallClock(nullptr) runs
// first so that no manual clock is left installed.
class CrossThreadPost : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallClock(nullptr);
    headless::Reset();
    ResetWindowSystem();
  }
  void TearDown() override {
    ResetWindowSystem();
    headless::Reset();
  }
};

TEST_F(CrossThreadPost, EveryPostArrivesInItsThreadsOrder) {
  std::map<WPARAM, std::vector<LPARAM>> got;
  // The handler runs only inside DispatchMessageA on this thread, so got is touched by one thread
  // and needs no lock.
  HWND w = CreateWindowExA(0, "w", 0, 0, 0, 0, 0, nullptr, [&](HWND, UINT M, WPARAM W, LPARAM L) -> LRESULT {
    if (M == WM_USER) got[W].push_back(L);
    return 0;
  });
  // Four posters of 2000 each: the owner must take 8000 WM_USER messages.
  constexpr int Threads = 4, Each = 2000;
  std::vector<std::thread> posters;
  for (int t = 0; t < Threads; ++t)
    posters.emplace_back([=] {
      // wParam names the poster and lParam counts up from 0, so each poster's arrival order can be
      // checked on its own.
      for (int i = 0; i < Each; ++i) EXPECT_TRUE(PostMessageA(w, WM_USER, static_cast<WPARAM>(t), i));
    });
  // The owner takes messages while the others post.
  MSG msg;
  int taken = 0;
  // Only WM_USER is counted, because other messages may be dispatched as well; an empty queue
  // yields while posts are still coming.
  while (taken < Threads * Each) {
    if (PeekMessageA(msg)) {
      DispatchMessageA(msg);
      taken += msg.message == WM_USER;
    } else {
      std::this_thread::yield();
    }
  }
  for (std::thread& p : posters) p.join();
  // All 8000 arrived before the join, so anything still queued would be an extra copy.
  EXPECT_FALSE(PeekMessageA(msg));
  ASSERT_EQ(got.size(), std::size_t(Threads));
  for (auto& [t, values] : got) {
    ASSERT_EQ(values.size(), std::size_t(Each)) << t;
    // Each poster's values must be exactly 0 to 1999 in order; how the posts of different threads
    // interleave is not checked.
    for (int i = 0; i < Each; ++i) ASSERT_EQ(values[static_cast<std::size_t>(i)], i) << t;
  }
}

TEST_F(CrossThreadPost, APostEndsTheOwnersWaitAndAGoneWindowDropsIt) {
  HWND w = CreateWindowExA(0, "w", 0, 0, 0, 0, 0, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  HWND gone = CreateWindowExA(0, "g", 0, 0, 0, 0, 0, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  std::atomic<bool> waiting{false};
  // The poster waits until the owner is about to block, then 30 ms more, so the owner is most
  // likely inside WaitMessage when the posts arrive.
  std::thread poster([&] {
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessageA(gone, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_USER + 2, 7, 0);
  });
  // gone is destroyed before waiting is set, so its post always goes to a destroyed window.
  DestroyWindow(gone);
  SetTimer(w, 1, 60000);
  waiting = true;
  const auto start = std::chrono::steady_clock::now();
  WaitMessage();  // a timer a minute away, no input: the other thread's post ends the wait
  // Well under the timer's minute, so only the post can have ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  poster.join();
  MSG msg;
  ASSERT_TRUE(PeekMessageA(msg));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  EXPECT_EQ(msg.wParam, 7u);
  // Only the post to w was queued; the one to gone was dropped.
  EXPECT_FALSE(PeekMessageA(msg));
}

}  // namespace
