/*
 * Tests the program-start component, together with its table from system error codes to
 * TzcRunError and its command-line splitter. Most tests build a TzcRunProg, call Run or Execute,
 * and then check the recorded event string, LastResultCode, GetRealErrorCode and ReturnCode.
 * Events arrive as "run;" and then either "wait;finish;" or "error E C;", and a start that does
 * not wait fires only "run;". Each test gets a fresh temporary folder that TearDown removes. The
 * helper child program reports its arguments and open descriptors into Out().
 */
#include "setup/Std2.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PlatformFixture.h"

using namespace setup;
using namespace platform;

namespace {

// Path of the helper child. It exits with N when given "--exit N", and otherwise writes into the
// file named by its first argument.
const std::string kChild = SETUP_TEST_CHILD;

class RunProgTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // mkdtemp fills in the XXXXXX suffix in place, so the buffer must stay writable.
    char tmpl[] = "/tmp/orb_std2_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override {
    std::filesystem::remove_all(Dir);
    PlatformFixture::TearDown();
  }
  std::string Out() const { return Dir + "/out.txt"; }
  static std::vector<std::string> Lines(const std::string& Path) {
    std::ifstream f(Path);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
  }
  // Records every event as text, in order.
  void Record(TzcRunProg& R) {
    R.OnBeforeRun = [this](TObject*) { Events += "run;"; };
    R.OnBeforeWait = [this](TObject*) { Events += "wait;"; };
    R.OnFinish = [this](TObject*) { Events += "finish;"; };
    // The error event records both the mapped TzcRunError and the raw code, so a test can check
    // both in one string.
    R.OnError = [this](TObject*, TzcRunError E, int Code) {
      Events += "error " + std::to_string(E) + " " + std::to_string(Code) + ";";
    };
  }
  std::string Dir;
  std::string Events;
};

TEST(RunError, MapsSystemCodesByTheTable) {
  const std::pair<int, TzcRunError> cases[] = {
      {0, zre_OK},          {1, zre_FileNotFound},      {2, zre_FileNotFound},     {3, zre_PathNotFound},
      {4, zre_FileError},   {5, zre_networkerror},      {6, zre_MemoryError},      {14, zre_MemoryError},
      {15, zre_FileError},  {31, zre_FileError},        {32, zre_networkerror},    {36, zre_networkerror},
      {37, zre_UnknownError}, {38, zre_FileError},      {52, zre_FileError},       {53, zre_networkerror},
      {55, zre_networkerror}, {56, zre_UnknownError},   {193, zre_UnknownError},   {-1, zre_UnknownError},
      {ERROR_ERRNO_BASE + 5, zre_UnknownError}};
  // The raw code is streamed so a failing row names itself.
  for (auto [code, want] : cases) EXPECT_EQ(RunErrorOf(code), want) << code;
}

// Backslashes are literal unless they come before a quote. For example, in p a\\\"b the three
// backslashes before the quote give one backslash and a literal quote, so the argument is a\"b.
// Inside quotes, a doubled quote gives one quote, and an unclosed quote runs to the end.
TEST(CommandLine, SplitsLikeAProgramsRuntime) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> cases[] = {
      {"", V{}},
      {"   \t ", V{}},
      {"prog", V{"prog"}},
      {"  prog   a  b ", V{"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" -f", V{"C:\\Program Files\\x.exe", "-f"}},
      {"p \"a b\" c", V{"p", "a b", "c"}},
      {"p a\"b c\"d", V{"p", "ab cd"}},
      {"p \"\" x", V{"p", "", "x"}},
      {"p \\\"quoted\\\"", V{"p", "\"quoted\""}},
      {"p a\\\\\"b c\"", V{"p", "a\\b c"}},
      {"p a\\\\\\\"b", V{"p", "a\\\"b"}},
      {"p a\\b\\\\c", V{"p", "a\\b\\\\c"}},
      {"p \"say \"\"hi\"\"\"", V{"p", "say \"hi\""}},
      {"p \"open", V{"p", "open"}},
      {"p\ta\tb", V{"p", "a", "b"}},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(SplitCommandLine(line), want) << line;
}

TEST_F(RunProgTest, Defaults) {
  TzcRunProg r(nullptr);
  EXPECT_EQ(r.LastResultCode, zre_OK);
  EXPECT_EQ(r.CmdLine, "");
  EXPECT_EQ(r.Visiblility, zrs_SHOWNORMAL);
  EXPECT_TRUE(r.Wait);
  EXPECT_FALSE(r.HardWait);
  EXPECT_EQ(r.ReturnCode, 0);
  EXPECT_EQ(r.GetRealErrorCode(), 0);
  // Pins the numeric values of these enumerators as well as the defaults.
  EXPECT_EQ(zrs_SHOWDEFAULT, 10);
  EXPECT_EQ(zre_UnknownError, 9);
}

TEST_F(RunProgTest, StartsWithAndWithoutWaiting) {
  struct Case {
    std::string Cmd;
    bool Wait, Hard;
    int Return;
    const char* Events;
  } cases[] = {
      {"/bin/true", true, false, 0, "run;wait;finish;"},
      {"/bin/false", true, false, 1, "run;wait;finish;"},
      {kChild + " --exit 42", true, false, 42, "run;wait;finish;"},
      {"/bin/false", true, true, 0, "run;wait;finish;"},  // a blocking wait leaves ReturnCode 0
      {"/bin/false", false, false, 0, "run;"},
      {"/bin/true", false, false, 0, "run;"},
  };
  for (const auto& c : cases) {
    TzcRunProg r(nullptr);
    Events.clear();
    Record(r);
    r.CmdLine = c.Cmd;
    r.Wait = c.Wait;
    r.HardWait = c.Hard;
    // These are preset to values Execute must overwrite, so the expectations show that each start
    // resets them.
    r.ReturnCode = 77;
    r.LastResultCode = zre_FileError;
    r.Execute();
    EXPECT_EQ(r.ReturnCode, c.Return) << c.Cmd;
    EXPECT_EQ(r.LastResultCode, zre_OK) << c.Cmd;
    EXPECT_EQ(r.GetRealErrorCode(), 0) << c.Cmd;
    EXPECT_EQ(Events, c.Events) << c.Cmd << " wait " << c.Wait << " hard " << c.Hard;
  }
}

TEST_F(RunProgTest, FailedStartsReportTheErrorWithoutThrowing) {
  std::ofstream(Dir + "/plain.txt") << "not a program\n";  // exists, not executable
  struct Case {
    std::string Cmd;
    TzcRunError Error;
    int Code;
  } cases[] = {
      {Dir + "/missing", zre_FileNotFound, 2},
      {Dir + "/nofolder/missing", zre_PathNotFound, 3},
      {Dir + "/plain.txt/x", zre_PathNotFound, 3},
      {"\"" + Dir + "/no such\" arg", zre_FileNotFound, 2},
      {Dir + "/plain.txt", zre_networkerror, 5},  // access denied falls in the table's network band
      {"", zre_UnknownError, 87},
      {"   ", zre_UnknownError, 87},
      {kChild + " " + Out() + " " + std::string(600, 'x'), zre_UnknownError, 206},  // too long: refused
  };
  for (const auto& c : cases) {
    TzcRunProg r(nullptr);
    Events.clear();
    Record(r);
    r.Run(c.Cmd);
    EXPECT_EQ(r.LastResultCode, c.Error) << c.Cmd;
    EXPECT_EQ(r.GetRealErrorCode(), c.Code) << c.Cmd;
    EXPECT_EQ(Events, "run;error " + std::to_string(c.Error) + " " + std::to_string(c.Code) + ";") << c.Cmd;
  }
  // The child was never run, because even the over-long line that names it was refused.
  EXPECT_FALSE(std::filesystem::exists(Out()));

  // A later success clears the raw code.
  TzcRunProg r(nullptr);
  // A failure followed by a success must leave no stale raw code behind.
  r.Run(Dir + "/missing");
  r.Run("/bin/true");
  EXPECT_EQ(r.LastResultCode, zre_OK);
  EXPECT_EQ(r.GetRealErrorCode(), 0);
}

TEST_F(RunProgTest, ArgumentsReachTheChildAsSplit) {
  TzcRunProg r(nullptr);
  // From this line the child should see empty quotes as an empty argument, a backslash that is not
  // before a quote as kept, and \"q\" as a quoted q.
  r.Run(kChild + " " + Out() + " plain \"two words\" \"say \"\"hi\"\"\" \\\"q\\\" back\\slash \"\" end");
  ASSERT_EQ(r.LastResultCode, zre_OK);
  std::vector<std::string> args;
  // Only lines starting with "[" are arguments; the child's other output lines are skipped.
  for (const auto& l : Lines(Out()))
    if (!l.empty() && l[0] == '[') args.push_back(l);
  EXPECT_EQ(args, (std::vector<std::string>{"[plain]", "[two words]", "[say \"hi\"]", "[\"q\"]", "[back\\slash]",
                                            "[]", "[end]"}));
}

TEST_F(RunProgTest, NoDescriptorOfTheParentReachesTheChild) {
  const int leaky = open("/proc/self/exe", O_RDONLY);  // no close-on-exec on purpose
  int pipes[2];
  // Both pipe ends are also left open across exec, so a leaked descriptor would show up as an
  // extra line.
  ASSERT_EQ(pipe(pipes), 0);
  TzcRunProg r(nullptr);
  r.Run(kChild + " " + Out());
  // The descriptors stay open until Run returns; with the default Wait the child has ended by
  // then.
  close(leaky);
  close(pipes[0]);
  close(pipes[1]);
  ASSERT_EQ(r.LastResultCode, zre_OK);
  std::vector<std::string> fds = Lines(Out());
  EXPECT_EQ(fds, (std::vector<std::string>{"fd 0 -> /dev/null", "fd 1 -> /dev/null", "fd 2 -> /dev/null"}));
}

TEST_F(RunProgTest, NamesAreTakenFromTheCurrentFolderNeverFromPath) {
  const std::string prev = std::filesystem::current_path();
  // The link has no extension and a different case from the names used below, so the lookup rules
  // are exercised.
  std::filesystem::create_symlink(kChild, Dir + "/Orbanel");
  std::filesystem::current_path(Dir);
  TzcRunProg r(nullptr);
  r.Run("true");  // on PATH, not here
  EXPECT_EQ(r.LastResultCode, zre_FileNotFound);
  r.Run("Orbanel.exe out.txt fromcwd");  // the extension is dropped when only the stem exists
  EXPECT_EQ(r.LastResultCode, zre_OK);
  r.Run("orbanel --exit 5");  // the name matches without regard to case
  EXPECT_EQ(r.ReturnCode, 5);
  // The folder is restored before the ASSERT below can return early and leave later tests in the
  // temporary folder.
  std::filesystem::current_path(prev);
  const auto lines = Lines(Out());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[fromcwd]");
}

TEST_F(RunProgTest, TerminatingTheApplicationEndsAPollingWait) {
  TzcRunProg r(nullptr);
  Record(r);
  r.OnBeforeWait = [this](TObject*) {
    Events += "wait;";
    // Ending the application from inside the wait makes the polling loop stop while sleep is still
    // running.
    Application->Terminate();
  };
  r.Run("/bin/sleep 0.2");
  // The wait ends before the child exits, so ReturnCode holds STILL_ACTIVE, and finish still
  // fires.
  EXPECT_EQ(r.ReturnCode, STILL_ACTIVE);
  EXPECT_EQ(r.LastResultCode, zre_OK);
  EXPECT_EQ(Events, "run;wait;finish;");
}

TEST_F(RunProgTest, APollingWaitKeepsHandlingMessages) {
  int handled = 0;
  HWND w = CreateWindowExA(0, "Setup", 0, 0, 0, 10, 10, nullptr, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 1) ++handled;
    return DefWindowProcA(h, m, wp, lp);
  });
  TzcRunProg r(nullptr);
  // The message is posted just before the wait begins, so only the wait's own message handling can
  // deliver it.
  r.OnBeforeWait = [&](TObject*) { PostMessageA(w, WM_USER + 1, 0, 0); };
  // A program that ends at once: the wait still passes over the pending messages.
  r.Run("/bin/true");
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(r.ReturnCode, 0);
  DestroyWindow(w);
}

TEST_F(RunProgTest, ABeforeRunHandlerChangingCmdLineDoesNotChangeThisStart) {
  TzcRunProg r(nullptr);
  r.CmdLine = kChild + " --exit 3";
  // The start still uses the child with --exit 3, which shows that the command line in force is
  // the one set before Execute was called.
  r.OnBeforeRun = [&](TObject*) { r.CmdLine = "/bin/true"; };
  r.Execute();
  EXPECT_EQ(r.ReturnCode, 3);
}

}  // namespace
