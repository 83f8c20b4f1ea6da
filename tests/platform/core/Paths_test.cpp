// Whole-file reads with a limit, and the atomic write: through symbolic links, and what it
// does with the temporaries of writers that were killed.
#include "platform/core/Paths.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "NamedPipe.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class PathsDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orb_paths_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Put(const std::string& Name, const std::string& Bytes) {
    const std::string p = Dir + "/" + Name;
    std::ofstream(p, std::ios::binary) << Bytes;
    return p;
  }
  std::set<std::string> Entries() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(Dir)) out.insert(e.path().filename().string());
    return out;
  }
  std::string Dir;
};

TEST_F(PathsDir, ReadFileLimitedTellsMissingUnreadableAndTooLarge) {
  Put("ten", "0123456789");
  fs::create_directory(Dir + "/folder");
  struct Case {
    std::string Name;
    std::size_t Max;
    TReadResult Result;
    std::string Data;
  } cases[] = {
      {"ten", 10, TReadResult::Ok, "0123456789"},
      {"TEN", 10, TReadResult::Ok, "0123456789"},  // found whatever the case
      {"ten", 9, TReadResult::TooLarge, ""},
      {"none", 10, TReadResult::Missing, ""},
      {"ten/below", 10, TReadResult::Missing, ""},
      {"folder", 10, TReadResult::Unreadable, ""},
  };
  for (const Case& c : cases) {
    std::string data = "stale";
    std::string why;
    EXPECT_EQ(ReadFileLimited(Dir + "/" + c.Name, data, c.Max, &why), c.Result) << c.Name << " " << c.Max;
    EXPECT_EQ(data, c.Data) << c.Name;
    if (c.Result == TReadResult::Unreadable) {
      EXPECT_EQ(why, "Is a directory");
    }
  }
}

// A named pipe where a file is expected is refused as unreadable and said for what it is,
// without waiting for a writer that never comes.
TEST_F(PathsDir, ANamedPipeIsUnreadableAndNotWaitedOn) {
  testing_support::TNamedPipe pipe(Dir + "/game.INI");
  ASSERT_TRUE(pipe.Made());
  std::string data = "stale", why;
  TReadResult result = TReadResult::Ok;
  EXPECT_TRUE(pipe.RunWithoutWaiting([&] { result = ReadFileLimited(Dir + "/GAME.ini", data, 100, &why); }));
  EXPECT_EQ(result, TReadResult::Unreadable);
  EXPECT_EQ(why, "a named pipe, not a file");
  EXPECT_EQ(data, "");
}

TEST_F(PathsDir, AWriteGoesThroughSymbolicLinksToTheirTarget) {
  fs::create_directory(Dir + "/real");
  const std::string target = Put("real/game.INI", "old");
  fs::create_symlink("real/game.INI", Dir + "/hop");
  fs::create_symlink(Dir + "/hop", Dir + "/game.INI");  // a chain: absolute, then relative
  ASSERT_TRUE(WriteFileAtomically(Dir + "/game.INI", "new"));
  EXPECT_TRUE(fs::is_symlink(Dir + "/game.INI"));
  EXPECT_TRUE(fs::is_symlink(Dir + "/hop"));
  std::string data;
  ASSERT_TRUE(ReadWholeFile(target, data));
  EXPECT_EQ(data, "new");
  EXPECT_EQ(Entries(), (std::set<std::string>{"game.INI", "hop", "real"}));

  // A link to a file not there yet creates that file.
  fs::create_symlink("real/later.INI", Dir + "/later.INI");
  ASSERT_TRUE(WriteFileAtomically(Dir + "/later.INI", "made"));
  ASSERT_TRUE(ReadWholeFile(Dir + "/real/later.INI", data));
  EXPECT_EQ(data, "made");
  EXPECT_TRUE(fs::is_symlink(Dir + "/later.INI"));
}

// What a killed writer leaves is removed by the next write of the same file; a writer
// still running keeps its temporary.
TEST_F(PathsDir, TheNextWriteRemovesStaleTemporariesOfItsOwnFile) {
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string deadTmp = ".tmp-" + std::to_string(dead) + "-aB3dE9";
  const std::string liveTmp = ".tmp-" + std::to_string(::getppid()) + "-Qw12Er";
  for (const std::string& name : std::initializer_list<std::string>{"game.INI" + deadTmp, "game.INI" + liveTmp, "other.dan" + deadTmp,
                                  "game.INI.tmp-Zx81Lp", "game.INI.tmp-Fresh1", "game.INI.tmp-notours"})
    Put(name, std::string(1000, 'x'));
  // An unnumbered temporary of an older writer counts as stale once a minute old.
  const std::time_t old = std::time(nullptr) - 3600;
  struct timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (Dir + "/game.INI.tmp-Zx81Lp").c_str(), times, 0), 0);

  ASSERT_TRUE(WriteFileAtomically(Dir + "/game.INI", "[Options]\n"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"game.INI", "game.INI" + liveTmp, "other.dan" + deadTmp,
                                              "game.INI.tmp-Fresh1", "game.INI.tmp-notours"}));
}

}  // namespace
}  // namespace platform
