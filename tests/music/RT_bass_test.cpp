// Binding the music library from the program's folder: the test program lives in bin/
// beside bass.dll and beside a build of it that lacks one entry point.
#include "music/RT_bass.h"
#include "music/RT_BASSWMA.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/Library.h"
#include "platform/core/Paths.h"

namespace {

using namespace music;

class RtBass : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ORB_MUSICLIB_NULL_OUTPUT", "1", 0); }
  void TearDown() override {
    UnbindSoundLibrary();
    UnbindWmaLibrary();
  }
  static std::string Dir() { return platform::ExeDir(); }
};

TEST_F(RtBass, BindsOnceFromTheProgramFolderWithEveryCalledEntry) {
  const int loads = platform::LibraryLoadCount();
  ASSERT_TRUE(BindSoundLibrary(Dir(), "bass.dll"));
  EXPECT_NE(BASS_Handle, nullptr);
  EXPECT_EQ(platform::LibraryLoadCount(), loads + 1);
#define ORB_EXPECT_BOUND(Name, Ret, Args) EXPECT_NE(Name, nullptr) << #Name;
  ORB_BASS_TYPED(ORB_EXPECT_BOUND)
#undef ORB_EXPECT_BOUND
  EXPECT_NE(BASS_ChannelIsSliding, nullptr);
  const HMODULE first = BASS_Handle;
  EXPECT_TRUE(BindSoundLibrary(Dir(), "bass.dll"));
  EXPECT_EQ(BASS_Handle, first);
  EXPECT_EQ(platform::LibraryLoadCount(), loads + 1);  // nothing loaded twice
  const DWORD v = BASS_GetVersion();
  EXPECT_EQ(v & 0xFFFF, 1u);
  EXPECT_GE(v >> 16, 8u);
}

TEST_F(RtBass, UnbindFreesTheDeviceBeforeReleasing) {
  ASSERT_TRUE(BindSoundLibrary(Dir(), "bass.dll"));
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
  // Our own reference keeps the library in memory, so its state shows whether BASS_Free ran.
  HMODULE keep = platform::LoadLibraryA(BassLibraryPath(Dir(), "bass.dll"));
  ASSERT_NE(keep, nullptr);
  auto init = reinterpret_cast<decltype(BASS_Init)>(platform::GetProcAddress(keep, "BASS_Init"));
  auto free = reinterpret_cast<decltype(BASS_Free)>(platform::GetProcAddress(keep, "BASS_Free"));
  UnbindSoundLibrary();
  EXPECT_EQ(BASS_Handle, nullptr);
  EXPECT_TRUE(init(-1, 44100, 0, nullptr));  // would fail "already initialised" without the free
  free();
  platform::FreeLibrary(keep);
  UnbindSoundLibrary();  // nothing loaded: only clears
  EXPECT_EQ(BASS_Handle, nullptr);
}

TEST_F(RtBass, DirectoryWithOrWithoutTrailingSeparator) {
  std::string bare = Dir();
  bare.pop_back();
  for (const std::string& dir : {Dir(), bare, bare + "\\"}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(BassLibraryPath(dir, "bass.dll"), bare + "/bass.dll");
    EXPECT_TRUE(BindSoundLibrary(dir, "bass.dll"));
    UnbindSoundLibrary();
  }
  EXPECT_EQ(BassLibraryPath("C:\\Games\\Orbanel", "bass.dll"), "C:/Games/Orbanel/bass.dll");
}

TEST_F(RtBass, LibraryLackingOneNameIsRefusedAndReleased) {
  const std::string path = Dir() + "testlib_nosliding.dll";
  ASSERT_TRUE(platform::FileExists(path));
  const int open = platform::OpenLibraryCount();
  EXPECT_FALSE(BindSoundLibrary(Dir(), "testlib_nosliding.dll"));
  EXPECT_EQ(BASS_Handle, nullptr);
  // Released again. (Whether the system then unmaps the file is its own affair.)
  EXPECT_EQ(platform::OpenLibraryCount(), open);
  // No entry is left pointing into the released library.
#define ORB_EXPECT_CLEARED(Name, Ret, Args) EXPECT_EQ(Name, nullptr) << #Name;
  ORB_BASS_TYPED(ORB_EXPECT_CLEARED)
#undef ORB_EXPECT_CLEARED
  EXPECT_EQ(BASS_ChannelSlideAttributes, nullptr);
  EXPECT_FALSE(BindSoundLibrary(Dir(), "missing.dll"));
  EXPECT_EQ(BASS_Handle, nullptr);
  EXPECT_TRUE(BindSoundLibrary(Dir(), "bass.dll"));  // a good library binds afterwards
}

TEST_F(RtBass, WmaAddOnBindsEveryNameAndIsRefusedWithoutThem) {
  ASSERT_TRUE(BindWmaLibrary(Dir(), "basswma.dll"));
  EXPECT_NE(BASSWMA_Handle, nullptr);
  EXPECT_NE(BASS_WMA_StreamCreateFile, nullptr);
  EXPECT_NE(BASS_WMA_ChannelSetSync, nullptr);
  for (FARPROC p : {BASS_WMA_GetIWMReader, BASS_WMA_EncodeGetRates, BASS_WMA_EncodeOpenFile, BASS_WMA_EncodeOpenNetwork,
                    BASS_WMA_EncodeGetPort, BASS_WMA_EncodeSetNotify, BASS_WMA_EncodeGetClients, BASS_WMA_EncodeSetTag,
                    BASS_WMA_EncodeWrite, BASS_WMA_EncodeClose})
    EXPECT_NE(p, nullptr);
  UnbindWmaLibrary();
  EXPECT_EQ(BASSWMA_Handle, nullptr);
  EXPECT_FALSE(BindWmaLibrary(Dir(), "bass.dll"));  // the main library lacks the add-on's names
  EXPECT_EQ(BASSWMA_Handle, nullptr);
  EXPECT_EQ(BASS_WMA_StreamCreateFile, nullptr);
  EXPECT_EQ(BASS_WMA_ChannelSetSync, nullptr);
  UnbindWmaLibrary();
  EXPECT_EQ(BASSWMA_Handle, nullptr);
}

}  // namespace
