/*
 * Creates a POSIX shared-memory object named "/" + ShareName, sized to Size, with a named
 * semaphore "/" + ShareName + "_SMMutex" beside it, and posts a registered window message to
 * announce new data. CreateMap must come first: MapView and UnmapView act only while it holds a
 * descriptor. MapView records each mapping's length in FViews so UnmapView can unmap by address
 * alone. CloseMap, also run by the destructor, unlinks only the names this instance created, so
 * objects another process made outlive it.
 */
#include "music/SharedMemoryLink.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace music {

using namespace platform;

namespace {

// POSIX object names are "/" and one path component.
bool ValidName(const std::string& Name) {
  // The "/" prefix added by callers must be the name's only slash, so "a/b" and "" are refused.
  return !Name.empty() && Name.find('/') == std::string::npos && Name.size() < 240;
}

}  // namespace

TSharedMemoryLink::TSharedMemoryLink(TComponent* AOwner) : TComponent(AOwner) {
  FMsgSending = RegisterWindowMessageA("WM_SendingData");
  FMsgRequesting = RegisterWindowMessageA("WM_RequestingData");
}

TSharedMemoryLink::~TSharedMemoryLink() { CloseMap(); }

void TSharedMemoryLink::SetName(const std::string& NewName) {
  // This runs before the base SetName so that Name() still gives the old name to compare against.
  if (HasState(csDesigning) && (ShareName.empty() || ShareName == Name())) ShareName = NewName;
  TComponent::SetName(NewName);
}

bool TSharedMemoryLink::CreateMap() {
  const bool hadMap = FMapFd >= 0;
  bool result = false;
  bool created = false;
  if (ValidName(ShareName) && Size > 0) {
    const std::string name = "/" + ShareName;
    // O_EXCL makes the open fail when the name already exists, whether another process made it or
    // this instance did. With the same ShareName, a second call fails here and the CloseMap below
    // drops the held block and mutex.
    int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (ftruncate(fd, static_cast<off_t>(Size)) == 0) {
        // A second call while holding a block keeps the first (the new name is a fresh one).
        if (FMapFd >= 0) {
          close(FMapFd);
          if (!FMapName.empty()) shm_unlink(FMapName.c_str());
        }
        FMapFd = fd;
        FMapSize = static_cast<std::size_t>(Size);
        FMapName = name;
        created = true;
      } else {
        // The fresh name is unlinked so that no object of the wrong length is left behind.
        close(fd);
        shm_unlink(name.c_str());
      }
    }
  }
  if (!created) {
    CloseMap();
    result = false;
  } else {
    // True only when a fresh block was made and none was held before the call.
    result = !hadMap;
  }

  // The mutex is made in every case: a second instance without a block still uses it to
  // decide on the close notice. An existing mutex is opened, never re-created.
  if (FMutex == nullptr) {
    bool ok = false;
    if (ValidName(ShareName)) {
      const std::string name = "/" + ShareName + "_SMMutex";
      sem_t* s = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 1u);
      if (s != SEM_FAILED) {
        FMutex = s;
        FMutexName = name;
        ok = true;
      } else if (errno == EEXIST) {
        s = sem_open(name.c_str(), 0);
        if (s != SEM_FAILED) {
          FMutex = s;
          ok = true;
        }
      }
    }
    // Dropping the block when no mutex can be had means that, after CreateMap, a held block always
    // comes with a held mutex.
    if (!ok) {
      CloseMap();
      result = false;
    }
  }
  return result;
}

void* TSharedMemoryLink::MapView() {
  if (FMapFd < 0) return nullptr;
  const int prot = ReadOnly ? PROT_READ : (PROT_READ | PROT_WRITE);
  // MAP_SHARED makes writes through the view visible to every process that maps the same object.
  void* p = mmap(nullptr, FMapSize, prot, MAP_SHARED, FMapFd, 0);
  if (p == MAP_FAILED) return nullptr;  // the mutex is never held, so there is nothing to release
  FViews[p] = FMapSize;
  return p;
}

bool TSharedMemoryLink::UnmapView(void* Address) {
  if (FMapFd < 0) return false;
  auto it = FViews.find(Address);
  // An address this component did not map is ignored, and the call still returns true.
  if (it != FViews.end()) {
    munmap(it->first, it->second);
    FViews.erase(it);
  }
  return true;
}

void TSharedMemoryLink::CloseMap() {
  // Every handle and name is reset, so a second call does nothing.
  if (FMapFd >= 0) close(FMapFd);
  FMapFd = -1;
  if (!FMapName.empty()) shm_unlink(FMapName.c_str());
  FMapName.clear();
  if (FMutex != nullptr) sem_close(static_cast<sem_t*>(FMutex));
  FMutex = nullptr;
  if (!FMutexName.empty()) sem_unlink(FMutexName.c_str());
  FMutexName.clear();
}

void TSharedMemoryLink::Notify(WPARAM WParam, LPARAM LParam) {
  // Nothing is posted or shown unless a mutex is held and a target title is set.
  if (FMutex == nullptr || TargetApplication.empty()) return;
  FTargetWnd = FindWindowA("TApplication", TargetApplication);
  if (FTargetWnd != nullptr) {
    PostMessageA(FTargetWnd, FMsgSending, WParam, LParam);
  } else if (MsgOutOnErr) {
    MessageBoxA(nullptr,
                "The application : [" + TargetApplication + "] is not active on your system." + "\n" +
                    "The notification message has not been sent.",
                "Warning...", MB_OK);
  }
}

}  // namespace music
