/*
 * Checks TAppExec: the values it starts with when given no owner, how the show command follows the
 * window state, how a path loses its trailing separator, and that the parameter list is copied
 * rather than shared.
 */
#include "music/appexec.h"

#include <gtest/gtest.h>

using namespace music;
using namespace platform;

TEST(AppExec, Defaults) {
  TAppExec a(nullptr);
  EXPECT_EQ(a.ErrNo(), -1);
  // A show command of 1 goes with the normal window state; the next test checks 2 and 3 for
  // minimized and maximized.
  EXPECT_EQ(a.ShowCommand(), 1);
  EXPECT_TRUE(a.ChangeDir);
  EXPECT_FALSE(a.Wait);
  EXPECT_EQ(a.ExeParams()->Count(), 0);
  EXPECT_EQ(a.WindowState(), TWindowState::wsNormal);
}

TEST(AppExec, ShowCommandFollowsWindowState) {
  TAppExec a(nullptr);
  a.SetWindowState(TWindowState::wsMinimized);
  EXPECT_EQ(a.ShowCommand(), 2);
  a.SetWindowState(TWindowState::wsMaximized);
  EXPECT_EQ(a.ShowCommand(), 3);
  a.SetWindowState(TWindowState::wsNormal);
  EXPECT_EQ(a.ShowCommand(), 1);
}

TEST(AppExec, ExePathLosesTrailingSeparatorExceptAtARoot) {
  struct {
    const char* In;
    const char* Out;
  } cases[] = {{"C:\\", "C:\\"},           {"\\", "\\"},         {"C:\\Games\\", "C:\\Games"},
               {"C:\\Games", "C:\\Games"}, {"/opt/orb/", "/opt/orb"}, {"/", "/"},
               {"", ""},                   {"1:\\", "1:"}};
  // The last case expects "1:\" to lose its separator, so a digit before the colon does not make a
  // root.
  for (const auto& c : cases) {
    TAppExec a(nullptr);
    a.SetExePath(c.In);
    EXPECT_EQ(a.ExePath(), c.Out) << c.In;
  }
}

TEST(AppExec, ExeParamsAreCopied) {
  TAppExec a(nullptr);
  TStringList src;
  src.Add("-a");
  src.Add("b c");
  a.SetExeParams(&src);
  // This is added after the copy, so the count below must stay at 2.
  src.Add("late");
  ASSERT_EQ(a.ExeParams()->Count(), 2);
  EXPECT_EQ(a.ExeParams()->Strings(1), "b c");
  // Null empties the list instead of keeping the old entries.
  a.SetExeParams(nullptr);
  EXPECT_EQ(a.ExeParams()->Count(), 0);
}
