#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "NamedPipe.h"

#include "platform/core/Library.h"
#include "platform/core/Paths.h"

using namespace platform;

namespace {
int Answer() { return 42; }
}  // namespace

TEST(Library, BuiltinsAreFoundWhateverTheCaseAndShared) {
  RegisterBuiltinLibrary("Test1.dll", {{"Answer", reinterpret_cast<void*>(&Answer)}});
  HMODULE a = LoadLibraryA("test1.DLL");
  HMODULE b = LoadLibraryA("TEST1.dll");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  auto fn = reinterpret_cast<int (*)()>(GetProcAddress(a, "Answer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(GetProcAddress(a, "Missing"), nullptr);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_FALSE(FreeLibrary(b));
  UnregisterBuiltinLibrary("test1.dll");
  EXPECT_EQ(LoadLibraryA("Test1.dll"), nullptr);
}

TEST(Library, RealObjectsOnlyByAbsolutePath) {
  // A bare name is never searched for, not even one the system could find.
  EXPECT_EQ(LoadLibraryA("libc.so.6"), nullptr);
  EXPECT_EQ(LoadLibraryA("./libc.so.6"), nullptr);
  EXPECT_EQ(LoadLibraryA("/nonexistent/lib.so"), nullptr);
}

// The system's loader would wait in open() on a named pipe for good.
TEST(Library, ANamedPipeIsNoLibraryAndNotWaitedOn) {
  testing_support::TNamedPipe pipe(::testing::TempDir() + "orb_pipe_" + std::to_string(::getpid()) + ".dll");
  ASSERT_TRUE(pipe.Made());
  HMODULE lib = reinterpret_cast<HMODULE>(1);
  EXPECT_TRUE(pipe.RunWithoutWaiting([&] { lib = LoadLibraryA(pipe.Path()); }));
  EXPECT_EQ(lib, nullptr);
}

TEST(Paths, BackslashesAndLetterCase) {
  std::string dir = ::testing::TempDir() + "orb_paths/Data/Graphic";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(dir + "/Bonuses.DAN", "x"));
  std::string found = ResolvePath(::testing::TempDir() + "orb_paths\\data\\graphic\\bonuses.dan");
  EXPECT_EQ(found, dir + "/Bonuses.DAN");
  EXPECT_TRUE(FileExists(::testing::TempDir() + "orb_paths\\DATA\\GRAPHIC\\BONUSES.dan"));
  // A name that does not exist keeps its spelling, so a new file is made as written.
  EXPECT_EQ(ResolvePath(::testing::TempDir() + "orb_paths\\data\\new.ini"),
            ::testing::TempDir() + "orb_paths/Data/new.ini");
}

TEST(Paths, AtomicWriteReplacesWholeOrNothing) {
  std::string path = ::testing::TempDir() + "orb_atomic.ini";
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  ASSERT_TRUE(WriteFileAtomically(path, "new contents"));
  std::string data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, "new contents");
  // A folder that does not exist: the write fails and reports it.
  EXPECT_FALSE(WriteFileAtomically(::testing::TempDir() + "no/such/dir/x.ini", "y"));
}
