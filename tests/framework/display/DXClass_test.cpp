/*
 * Tests for the name-hashed collection, byte-angle trigonometry, rectangle overlap, the
 * idle-driven timer, form window styles, stacked window-procedure hooks, the cached library loader
 * and the result check of the DirectX base class. The timer and form tests run on a platform
 * fixture whose fake clock moves only when a test advances it, and each idle pass is driven by
 * hand. So every lag count and frame rate asserted here is an exact number. Tests that register
 * built-in libraries unregister them at the end, so later tests find an empty registry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "framework/display/DXClass.h"

using namespace framework;

namespace {

// Exists only so the collection's factory has a concrete item type to construct.
class Item : public THashCollectionItem {
 public:
  using THashCollectionItem::THashCollectionItem;
};

THashCollection MakeCollection() {
  return THashCollection([](TCollection* c) { return new Item(c); });
}

Item* AddNamed(THashCollection& c, const std::string& name) {
  auto* item = static_cast<Item*>(c.Add());
  item->SetName(name);
  return item;
}

// Checks that after any reordering each item's cached index equals its real position and its name
// can still be found.
void ExpectPositionsCached(const THashCollection& c) {
  for (int i = 0; i < c.Count(); ++i) {
    auto* item = static_cast<THashCollectionItem*>(c.Items(i));
    EXPECT_EQ(item->CachedIndex(), i);
    EXPECT_EQ(c.IndexOfName(item->Name()) >= 0, true);
  }
}

// Expected buckets are the length times 16 plus the lower-cased first and second-to-last bytes,
// masked to 8 bits. For "ab" that is 32 + 97 + 97 = 226, and "AB" hashes the same. A one-letter
// name has no second-to-last byte and gets only 16.
TEST(HashCollection, BucketsOfNames) {
  struct Case {
    std::string Name;
    int Bucket;
  } cases[] = {
      {"", 0},
      {"a", 16},
      {"ab", (2 * 16 + 'a' + 'a') & 255},
      {"AB", (2 * 16 + 'a' + 'a') & 255},
      {"0123456789abcdef", ('0' + 'e') & 255},  // 16 * 16 wraps to 0
      {"Взрыв", (5 * 16 + 0xE2 + 0xFB) & 255},  // CP1251 codes of 'в' and 'ы'
  };
  for (auto& c : cases) EXPECT_EQ(HashOfName(c.Name), c.Bucket) << c.Name;
}

// Lookup returns the newest of equal names, so the later "EXPLOSION1" hides the older "explosion1"
// until it is renamed.
TEST(HashCollection, LookupIgnoresCaseAndFindsTheNewestName) {
  auto c = MakeCollection();
  AddNamed(c, "explosion1");
  AddNamed(c, "Bonus5");
  AddNamed(c, "EXPLOSION1");
  EXPECT_EQ(c.IndexOfName("bonus5"), 1);
  EXPECT_EQ(c.IndexOfName("Explosion1"), 2);
  EXPECT_EQ(c.IndexOfName("missing"), -1);
  // Renaming the newest one uncovers the older name again.
  static_cast<Item*>(c.Items(2))->SetName("ship");
  EXPECT_EQ(c.IndexOfName("explosion1"), 0);
  EXPECT_EQ(c.IndexOfName("SHIP"), 2);
}

// Deleting index 0 moves every later item down one place, and their cached positions must follow.
TEST(HashCollection, DeleteAndMoveKeepEveryCachedPosition) {
  auto c = MakeCollection();
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) AddNamed(c, n);
  c.Delete(0);
  EXPECT_EQ(c.IndexOfName("b"), 0);
  EXPECT_EQ(c.IndexOfName("f"), 4);
  ExpectPositionsCached(c);
  // Moving an item shifts every item between its old and its new place.
  static_cast<Item*>(c.Items(0))->SetIndex(3);
  EXPECT_EQ(c.IndexOfName("b"), 3);
  EXPECT_EQ(c.IndexOfName("c"), 0);
  ExpectPositionsCached(c);
  static_cast<Item*>(c.Items(4))->SetIndex(1);
  ExpectPositionsCached(c);
}

// "ab" and "ac" share a bucket, so three items form one chain with the newest at the head.
TEST(HashCollection, UnlinkingTheLastItemOfAChain) {
  auto c = MakeCollection();
  // One bucket (same length, first and second-to-last letters): a chain of three.
  AddNamed(c, "ab");
  AddNamed(c, "ac");
  AddNamed(c, "ab");
  ASSERT_EQ(HashOfName("ab"), HashOfName("ac"));
  // Unlinking the tail must leave the head's link to the remaining item intact.
  c.Delete(0);  // the oldest, at the chain's tail
  EXPECT_EQ(c.IndexOfName("ab"), 1);
  EXPECT_EQ(c.IndexOfName("ac"), 0);
  c.Delete(1);  // the head
  c.Delete(0);
  EXPECT_EQ(c.IndexOfName("ab"), -1);
  EXPECT_EQ(c.Count(), 0);
}

// A byte angle splits a full turn into 256 steps, so 64 is a quarter turn and 32 is an eighth.
TEST(ByteAngle, QuarterTurns) {
  struct Case {
    int Angle;
    double Cos, Sin;
  } cases[] = {{0, 1, 0}, {64, 0, 1}, {128, -1, 0}, {192, 0, -1}, {32, std::sqrt(0.5), std::sqrt(0.5)}};
  for (auto& c : cases) {
    EXPECT_NEAR(CosByteAngle(static_cast<std::uint8_t>(c.Angle)), c.Cos, 1e-15) << c.Angle;
    EXPECT_NEAR(SinByteAngle(static_cast<std::uint8_t>(c.Angle)), c.Sin, 1e-15) << c.Angle;
  }
  EXPECT_EQ(ByteAngleCosTable[0], 1.0);
  EXPECT_EQ(ByteAngleCosTable[128], -1.0);
}

// Edges that only touch, as at x = 10, do not count as overlap.
TEST(Rects, OverlapIsStrict) {
  EXPECT_TRUE(RectsOverlap(Rect(0, 0, 10, 10), Rect(9, 9, 20, 20)));
  EXPECT_FALSE(RectsOverlap(Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));
  EXPECT_FALSE(RectsOverlap(Rect(0, 0, 10, 10), Rect(0, 10, 10, 20)));
  EXPECT_EQ(Max(-3, 2), 2);
  EXPECT_EQ(Min(-3, 2), -3);
}

// ---------------------------------------------------------------------------------------
class DXTimer : public testing_support::PlatformFixture {
 protected:
  // A timer as the game's form data makes it: loaded with ActiveOnly off.
  TDXTimer* MakeTimer(std::int64_t Interval) {
    // Toggling Enabled off and on is what starts the timer; a freshly made one does not tick on
    // its own.
    auto* t = new TDXTimer(Application);
    t->SetActiveOnly(false);
    t->SetInterval(Interval);
    t->OnTimer = [this](TObject*, int Lag) { Lags.push_back(Lag); };
    t->SetEnabled(false);
    t->SetEnabled(true);
    return t;
  }
  // One idle pass after Ms milliseconds.
  void Step(std::uint32_t Ms) {
    Clock.Advance(Ms);
    Pass();
  }
  std::vector<int> Lags;
};

TEST_F(DXTimer, LagCounts) {
  MakeTimer(0);
  // With interval 0 the lag is the elapsed milliseconds, but never below 1.
  Step(0);   // under a millisecond: still 1
  Step(16);
  Step(3);
  EXPECT_EQ(Lags, (std::vector<int>{1, 16, 3}));
  Lags.clear();
  auto* t = MakeTimer(20);
  Step(19);  // not yet due
  // With interval 20 the lag counts whole intervals: 45 ms gives 45 / 20 = 2.
  Step(26);  // 45 ms since the start
  EXPECT_EQ(Lags, (std::vector<int>{2}));
  EXPECT_EQ(t->Interval(), 20u);
}

// The rate stays 0 until a full second has passed, then reports the frames in the last second.
// Forty 25 ms steps make 1000 ms, so the rate is 40.
TEST_F(DXTimer, FramesPerSecondAfterTheFirstSecond) {
  auto* t = MakeTimer(0);
  for (int i = 0; i < 99; ++i) Step(10);
  EXPECT_EQ(t->FramesPerSecond(), 0);
  Step(10);  // 1000 ms, 100 frames
  EXPECT_EQ(t->FramesPerSecond(), 100);
  for (int i = 0; i < 40; ++i) Step(25);
  EXPECT_EQ(t->FramesPerSecond(), 40);
}

TEST_F(DXTimer, ClockWrapAndStall) {
  Clock.Set(0xFFFFFFF0u);
  auto* t = MakeTimer(0);
  // Starting 16 ms before the 32-bit clock wraps, a 32 ms step must still read as 32 and not as a
  // huge or negative lag.
  Step(32);  // across the 32-bit wrap
  EXPECT_EQ(Lags, (std::vector<int>{32}));
  Step(5000);  // a stall is one large lag count
  EXPECT_EQ(Lags.back(), 5000);
  (void)t;
}

TEST_F(DXTimer, ActiveOnlySuspendsWhileInactive) {
  auto* form = new TDXForm(Application);
  form->Show();
  Application->ProcessMessages();
  auto* t = MakeTimer(0);
  t->SetActiveOnly(true);
  Step(10);
  EXPECT_EQ(Lags.size(), 1u);
  // Losing focus suspends an ActiveOnly timer, so the next two steps add no lags.
  headless::InjectFocus(BackendWindowOf(form->Handle()), false);
  Application->ProcessMessages();
  Step(10);
  Step(10);
  EXPECT_EQ(Lags.size(), 1u);
  headless::InjectFocus(BackendWindowOf(form->Handle()), true);
  Application->ProcessMessages();
  // After focus returns, timing restarts from the resume, so the lag is 7 and not the 27 ms since
  // the last tick.
  Step(7);  // the times restart at the resume
  EXPECT_EQ(Lags, (std::vector<int>{10, 7}));
  t->SetEnabled(false);
  // Disabling the last timer must unhook the application's idle handler.
  EXPECT_FALSE(static_cast<bool>(Application->OnIdle));
}

// A tick that can make no frame lets the loop wait, one idle pass a window-timer tick,
// with no other timer to wake it; ticks that draw again ask for the next pass at once.
TEST_F(DXTimer, TicksThatMakeNoFrameWaitAWindowTimerTickEach) {
  auto* t = MakeTimer(0);
  bool blind = true;
  t->OnTimer = [&](TObject*, int Lag) {
    Lags.push_back(Lag);
    // NoFrame marks the tick as producing no frame, so the loop waits instead of asking for
    // another pass at once.
    if (blind) t->NoFrame();
  };
  const std::uint32_t end = Clock.Now() + 1000;
  // The 1000-pass cap ends the loop even if the clock stops advancing.
  for (int i = 0; i < 1000 && Clock.Now() < end; ++i) Pass();
  EXPECT_GE(Clock.Now(), end);  // the loop waited its way there
  // The bound of 101 ticks shows the loop waited between ticks rather than spinning.
  EXPECT_LE(Lags.size(), 101u);
  blind = false;
  Lags.clear();
  const std::uint32_t now = Clock.Now();
  for (int i = 0; i < 50; ++i) Pass();
  EXPECT_EQ(Clock.Now(), now);
  EXPECT_GE(Lags.size(), 49u);  // a pass may take the last wake-up's message
}

// Without Enabled being toggled or Loaded being called, the timer stays silent.
TEST_F(DXTimer, RuntimeTimerWaitsForEnabledOrLoaded) {
  auto* t = new TDXTimer(Application);
  t->SetInterval(0);
  t->SetActiveOnly(false);
  t->OnTimer = [this](TObject*, int Lag) { Lags.push_back(Lag); };
  Step(5);
  EXPECT_TRUE(Lags.empty());
  t->Loaded();
  Step(5);
  EXPECT_EQ(Lags, (std::vector<int>{5}));
}

// ---------------------------------------------------------------------------------------
class DXFormTest : public testing_support::PlatformFixture {};

TEST_F(DXFormTest, ToolWindowStyleFollowsTheLiveForms) {
  HWND app = Application->Handle();
  // The application window carries the tool-window style only while at least one TDXForm is alive,
  // so the taskbar shows the forms instead.
  auto toolWindow = [&] { return (GetWindowLongA(app, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOOLWINDOW)) != 0; };
  EXPECT_FALSE(toolWindow());
  auto* a = new TDXForm(Application);
  auto* b = new TDXForm(Application);
  EXPECT_TRUE(toolWindow());
  EXPECT_EQ(GetWindowLongA(a->Handle(), GWL_EXSTYLE) & static_cast<LONG>(WS_EX_APPWINDOW),
            static_cast<LONG>(WS_EX_APPWINDOW));
  // With one form still alive, the style must stay set.
  delete a;
  EXPECT_TRUE(toolWindow());
  delete b;
  EXPECT_FALSE(toolWindow());
  EXPECT_EQ(TDXForm::LiveCount(), 0);
}

TEST_F(DXFormTest, MinimizeGoesToTheDefaultHandling) {
  auto* form = new TDXForm(Application);
  form->Show();
  // The minimize command goes to default handling, so the form minimizes and the application is no
  // longer active.
  form->Perform(WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_EQ(form->WindowState(), TWindowState::wsMinimized);
  EXPECT_FALSE(Application->Active());
}

// ---------------------------------------------------------------------------------------
struct Trace {
  std::vector<std::string> Lines;
};

void HookA(void* User, TMessage& M, const TWndMethod& Next) {
  if (M.Msg == WM_USER) static_cast<Trace*>(User)->Lines.push_back("A");
  Next(M);
}
void HookB(void* User, TMessage& M, const TWndMethod& Next) {
  if (M.Msg == WM_USER) static_cast<Trace*>(User)->Lines.push_back("B");
  Next(M);
}

class SubClass : public testing_support::PlatformFixture {};

// Hooks chain newest first, so B runs before A, and both run before the form's own procedure.
TEST_F(SubClass, HooksFreedOutOfOrder) {
  auto* form = new TDXForm(Application);
  Trace trace;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER) trace.Lines.push_back("form");
  };
  auto* a = new TControlSubClass(form, HookA, &trace);
  auto* b = new TControlSubClass(form, HookB, &trace);
  form->Perform(WM_USER);
  EXPECT_EQ(trace.Lines, (std::vector<std::string>{"B", "A", "form"}));
  // Freeing the older hook first must leave B linked straight to the form's procedure.
  delete a;  // the older hook first: B must not bring a freed dispatcher back
  trace.Lines.clear();
  form->Perform(WM_USER);
  EXPECT_EQ(trace.Lines, (std::vector<std::string>{"B", "form"}));
  delete b;
  trace.Lines.clear();
  form->Perform(WM_USER);
  EXPECT_EQ(trace.Lines, (std::vector<std::string>{"form"}));
}

// ---------------------------------------------------------------------------------------
int Fake() { return 7; }

// Names are cached lower-cased, so two spellings share one load and one entry pointer.
TEST(DirectXLibraries, LoaderCachesByLowerCasedName) {
  RegisterBuiltinLibrary("FakeDX.dll", {{"Create", reinterpret_cast<void*>(&Fake)}});
  int before = LibraryLoadCount();
  auto* p1 = LoadDirectXLibrary("FakeDX.dll", "Create");
  auto* p2 = LoadDirectXLibrary("FAKEDX.DLL", "Create");
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(LibraryLoadCount() - before, 1);
  try {
    LoadDirectXLibrary("fakedx.dll", "NoSuchEntry");
    FAIL();
  } catch (const Exception& e) {
    // A missing entry reports the library name exactly as spelled in this call.
    EXPECT_EQ(e.Message(), "fakedx.dll is not loaded");  // the library, not the entry
  }
  try {
    LoadDirectXLibrary("Absent.dll", "X");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Absent.dll is not loaded");
  }
  // Freeing clears the cache, so the next request loads the library again and the count reaches 2.
  FreeDirectXLibraries();
  LoadDirectXLibrary("FakeDX.dll", "Create");
  EXPECT_EQ(LibraryLoadCount() - before, 2);
  FreeDirectXLibraries();
  UnregisterBuiltinLibrary("FakeDX.dll");
}

TEST(DirectXLibraries, AbsentLibrariesLeaveEmptyEntries) {
  RegisterBuiltinLibrary("DInput.dll", {{"DirectInputCreateA", reinterpret_cast<void*>(&Fake)}});
  // Binding looks up every known library; absent ones get empty entries rather than an error.
  BindDirectXLibraries();
  const auto& di = DirectXBinding("dinput.dll");
  EXPECT_NE(di.Handle, nullptr);
  // The neutral name resolves to the A-suffixed entry.
  EXPECT_EQ(di.Entry("DirectInputCreate"), reinterpret_cast<void*>(&Fake));  // neutral = A
  EXPECT_EQ(di.Entry("DirectInputCreateW"), nullptr);
  const auto& rm = DirectXBinding("D3DRM.dll");
  EXPECT_EQ(rm.Handle, nullptr);
  EXPECT_EQ(rm.Entry("Direct3DRMCreate"), nullptr);
  EXPECT_EQ(c_dfDIKeyboard().dwNumObjs, 256u);
  EXPECT_EQ(c_dfDIKeyboard().rgodf[5].dwType, 0x8000000Cu | (5u << 8));
  EXPECT_EQ(c_dfDIJoystick2().dwNumObjs, 164u);
  EXPECT_EQ(c_dfDIJoystick2().dwDataSize, 272u);
  UnbindDirectXLibraries();
  UnregisterBuiltinLibrary("DInput.dll");
}

// ---------------------------------------------------------------------------------------
class CheckingObject : public TDirectX {
 public:
  int Checks = 0;

 protected:
  void Check() override { ++Checks; }
};

// SetDXResult stores the result, and only a nonzero value calls Check.
TEST(DirectXBase, NonZeroResultsAreChecked) {
  CheckingObject o;
  o.SetDXResult(0);
  EXPECT_EQ(o.Checks, 0);
  o.SetDXResult(E_FAIL);
  EXPECT_EQ(o.Checks, 1);
  EXPECT_EQ(o.DXResult(), E_FAIL);
}

}  // namespace
