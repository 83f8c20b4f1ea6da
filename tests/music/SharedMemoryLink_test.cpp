/*
 * Tests a link that creates a named POSIX shared-memory block of Size bytes and a named semaphore
 * whose name adds "_SMMutex" to the share name. The link maps views of that block and posts
 * registered window messages to a window found by its title. The expected order is to set
 * ShareName and Size, call CreateMap, then MapView and UnmapView; CloseMap or destruction removes
 * both names from /dev/shm. Notify posts only once CreateMap has made the mutex, and a missing
 * target window is reported in a message box only when MsgOutOnErr is set. Names carry the process
 * id so that parallel runs do not collide.
 */
#include "music/SharedMemoryLink.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/backend/headless/Headless.h"
#include "platform/core/Windows.h"
#include "tests/support/PlatformFixture.h"

using namespace music;
using namespace platform;

namespace {

class SharedMemoryLinkTest : public testing_support::PlatformFixture {
 protected:
  // A name no other test run uses.
  std::string Unique(const char* Tag) { return std::string("orbtest_") + Tag + "_" + std::to_string(getpid()); }
  // POSIX shared-memory objects appear as files under /dev/shm on Linux, so existence is checked
  // there without opening the block.
  static bool ShmExists(const std::string& Name) { return access(("/dev/shm/" + Name).c_str(), F_OK) == 0; }
  // Named semaphores sit in the same directory with a "sem." prefix, and this link's semaphore is
  // the share name plus "_SMMutex".
  static bool SemExists(const std::string& Name) {
    return access(("/dev/shm/sem." + Name + "_SMMutex").c_str(), F_OK) == 0;
  }

  // Drains the headless message queue and pairs each message with its target window. Calling it
  // also discards pending messages, which the notify test uses to start from an empty queue.
  std::vector<std::pair<HWND, MSG>> Posted() {
    std::vector<std::pair<HWND, MSG>> out;
    MSG m;
    while (PeekMessageA(m)) out.push_back({m.hwnd, m});
    return out;
  }
};

TEST_F(SharedMemoryLinkTest, DefaultsAndRegisteredMessages) {
  TSharedMemoryLink l(nullptr);
  EXPECT_EQ(l.ShareName, "");
  EXPECT_FALSE(l.MsgOutOnErr);
  EXPECT_EQ(l.Size, 0);
  EXPECT_FALSE(l.ReadOnly);
  EXPECT_EQ(l.Timeout, -1);
  // Both ids come from registering fixed names, so any process that registers the same names gets
  // the same ids.
  EXPECT_EQ(l.SendingMessage(), RegisterWindowMessageA("WM_SendingData"));
  EXPECT_EQ(l.RequestingMessage(), RegisterWindowMessageA("WM_RequestingData"));
  EXPECT_NE(l.SendingMessage(), l.RequestingMessage());
  EXPECT_EQ(l.MapView(), nullptr);
  // With no map, MapView yields null and UnmapView refuses even a null pointer.
  EXPECT_FALSE(l.UnmapView(nullptr));
}

TEST_F(SharedMemoryLinkTest, BlockIsPrivateZeroedSharedAndRemovedAtClose) {
  const std::string name = Unique("block");
  {
    // The link lives in this inner scope, so its destructor has run before the final checks that
    // both names are gone.
    TSharedMemoryLink l(nullptr);
    l.ShareName = name;
    l.Size = 2312;
    ASSERT_TRUE(l.CreateMap());
    EXPECT_TRUE(l.HasMutex());
    struct stat st{};
    ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &st), 0);
    // Mode 0600 lets only the owning user read or write the block, and the semaphore is checked
    // for the same mode below.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 2312);
    ASSERT_EQ(stat(("/dev/shm/sem." + name + "_SMMutex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto* p = static_cast<unsigned char*>(l.MapView());
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 2312; ++i) ASSERT_EQ(p[i], 0) << i;
    // A reader opening the name sees what is written through the view.
    p[2311] = 0x5A;
    // An independent read-only mapping of the same name sees the byte written through the link's
    // view, which shows the block is shared by name.
    int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    void* q = mmap(nullptr, 2312, PROT_READ, MAP_SHARED, fd, 0);
    // Closing the descriptor after mmap leaves the mapping in place, as POSIX specifies.
    close(fd);
    ASSERT_NE(q, MAP_FAILED);
    EXPECT_EQ(static_cast<unsigned char*>(q)[2311], 0x5A);
    munmap(q, 2312);
    EXPECT_TRUE(l.UnmapView(p));
  }
  EXPECT_FALSE(ShmExists(name));
  EXPECT_FALSE(SemExists(name));
}

TEST_F(SharedMemoryLinkTest, ReadOnlyViewRefusesWrites) {
  TSharedMemoryLink l(nullptr);
  l.ShareName = Unique("ro");
  l.Size = 64;
  l.ReadOnly = true;
  ASSERT_TRUE(l.CreateMap());
  void* p = l.MapView();
  ASSERT_NE(p, nullptr);
  // The view's permissions as the kernel records them.
  FILE* f = fopen("/proc/self/maps", "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  bool found = false;
  const auto addr = reinterpret_cast<unsigned long>(p);
  while (fgets(line, sizeof line, f)) {
    unsigned long lo = 0, hi = 0;
    char perms[5] = {};
    if (sscanf(line, "%lx-%lx %4s", &lo, &hi, perms) == 3 && lo == addr) {
      found = true;
      EXPECT_EQ(perms[0], 'r');
      EXPECT_EQ(perms[1], '-');
    }
  }
  fclose(f);
  EXPECT_TRUE(found);
  EXPECT_TRUE(l.UnmapView(p));
}

TEST_F(SharedMemoryLinkTest, NameAlreadyCreatedElsewhereGivesFalseButKeepsTheMutex) {
  const std::string name = Unique("taken");
  // Another process's block of that name.
  int fd = shm_open(("/" + name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 16), 0);
  {
    TSharedMemoryLink l(nullptr);
    l.ShareName = name;
    l.Size = 2312;
    // CreateMap fails on a name that already exists, yet its semaphore has still been created, and
    // the link's destruction removes it again.
    EXPECT_FALSE(l.CreateMap());
    EXPECT_FALSE(l.HasMap());
    EXPECT_EQ(l.MapView(), nullptr);
    EXPECT_TRUE(l.HasMutex());  // so the close notice is still sent
  }
  // The other process's block is not ours to remove.
  EXPECT_TRUE(ShmExists(name));
  // The semaphore belonged to the link, so it is gone, while the block made by the test stays
  // until removed here.
  EXPECT_FALSE(SemExists(name));
  close(fd);
  shm_unlink(("/" + name).c_str());
}

TEST_F(SharedMemoryLinkTest, SecondCreateOfOwnNameGivesFalse) {
  const std::string name = Unique("twice");
  TSharedMemoryLink l(nullptr);
  l.ShareName = name;
  l.Size = 32;
  EXPECT_TRUE(l.CreateMap());
  // The second call fails because the name now exists. Afterwards HasMap is false, so the first
  // map is dropped too, and CloseMap still removes both names.
  EXPECT_FALSE(l.CreateMap());
  EXPECT_FALSE(l.HasMap());
  l.CloseMap();
  EXPECT_FALSE(ShmExists(name));
  EXPECT_FALSE(SemExists(name));
}

TEST_F(SharedMemoryLinkTest, UnusableNamesOrSizesFailCleanly) {
  // An empty name, a name with a slash, and zero or negative sizes must all fail without leaving
  // anything behind; for the zero size this is checked by the name's absence in /dev/shm.
  struct Case {
    std::string Name;
    int Size;
  } cases[] = {{"", 16}, {"a/b", 16}, {Unique("zero"), 0}, {Unique("neg"), -5}};
  for (const auto& c : cases) {
    TSharedMemoryLink l(nullptr);
    l.ShareName = c.Name;
    l.Size = c.Size;
    EXPECT_FALSE(l.CreateMap()) << c.Name << " " << c.Size;
    EXPECT_EQ(l.MapView(), nullptr);
  }
  EXPECT_FALSE(ShmExists(Unique("zero")));
  EXPECT_FALSE(SemExists(Unique("zero")));
}

TEST_F(SharedMemoryLinkTest, SetNameFollowsOnlyWhileDesigning) {
  TSharedMemoryLink l(nullptr);
  // ShareName follows the component name only in design mode. Outside it Link1 is ignored; Link2
  // and Link3 are then followed, but once ShareName is set by hand to Custom it keeps that value.
  l.SetName("Link1");
  EXPECT_EQ(l.ShareName, "");
  l.SetDesigning(true);
  l.SetName("Link2");
  EXPECT_EQ(l.ShareName, "Link2");
  l.SetName("Link3");  // it followed the name, so it follows again
  EXPECT_EQ(l.ShareName, "Link3");
  l.ShareName = "Custom";
  l.SetName("Link4");
  EXPECT_EQ(l.ShareName, "Custom");
  EXPECT_EQ(l.Name(), "Link4");
}

TEST_F(SharedMemoryLinkTest, NotifyPostsToTheTitledWindow) {
  // Both windows use a do-nothing procedure. VisOut2 checks that a title that only begins with
  // VisOut is not chosen.
  HWND vis = CreateWindowExA(0, "VisOut", 0, 0, 0, 10, 10, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  HWND other = CreateWindowExA(0, "VisOut2", 0, 0, 0, 10, 10, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  ASSERT_NE(vis, nullptr);
  // Called with the class TApplication, FindWindowA matches by exact title, so case matters.
  EXPECT_EQ(FindWindowA("TApplication", "VisOut"), vis);
  EXPECT_EQ(FindWindowA("TApplication", "visout"), nullptr);  // titles match exactly
  // Drains any messages posted while creating the windows, so the counts below see only Notify's.
  Posted();

  TSharedMemoryLink l(nullptr);
  l.ShareName = Unique("notify");
  l.Size = 2312;
  l.TargetApplication = "VisOut";
  l.Notify(20, 0);  // no mutex yet: nothing
  EXPECT_TRUE(Posted().empty());
  ASSERT_TRUE(l.CreateMap());
  // Notify posts the registered sending message with its two arguments passed as wParam and
  // lParam, so 20 and 7 arrive unchanged. It also remembers the window it found.
  l.Notify(20, 7);
  auto msgs = Posted();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].first, vis);
  EXPECT_EQ(msgs[0].second.message, l.SendingMessage());
  EXPECT_EQ(msgs[0].second.wParam, 20u);
  EXPECT_EQ(msgs[0].second.lParam, 7);
  EXPECT_EQ(l.TargetWindow(), vis);

  // With an empty target title, Notify posts nothing.
  l.TargetApplication.clear();
  l.Notify(20, 0);
  EXPECT_TRUE(Posted().empty());
  DestroyWindow(vis);
  DestroyWindow(other);
}

TEST_F(SharedMemoryLinkTest, MissingWindowWarnsOnlyWhenAsked) {
  // Clears the recorded message boxes so that only this test's boxes are counted.
  headless::ClearMessageBoxes();
  TSharedMemoryLink l(nullptr);
  l.ShareName = Unique("warn");
  l.Size = 8;
  l.TargetApplication = "VisOut";
  ASSERT_TRUE(l.CreateMap());
  // No window titled VisOut exists here, so the lookup fails; with MsgOutOnErr still false,
  // nothing is shown.
  l.Notify(20, 0);
  EXPECT_TRUE(headless::MessageBoxes().empty());
  EXPECT_EQ(l.TargetWindow(), nullptr);
  l.MsgOutOnErr = true;
  l.Notify(20, 0);
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless::MessageBoxes()[0].Caption, "Warning...");
  EXPECT_EQ(headless::MessageBoxes()[0].Text,
            "The application : [VisOut] is not active on your system.\nThe notification message has not been sent.");
  // The low four bits of the flags hold the button choice, which must be a plain OK.
  EXPECT_EQ(headless::MessageBoxes()[0].Flags & 0xF, MB_OK);
}

}  // namespace
