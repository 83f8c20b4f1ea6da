// A named block of shared memory with a companion mutex, and a notice to a window of
// the program that reads the block.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "platform/core/Windows.h"
#include "platform/toolkit/Classes.h"

namespace music {

class TSharedMemoryLink : public platform::TComponent {
 public:
  explicit TSharedMemoryLink(platform::TComponent* AOwner);
  ~TSharedMemoryLink() override;

  std::string ClassName() const override { return "TSharedMemoryLink"; }
  // While designing, a share name that was empty or followed the old name follows the new.
  void SetName(const std::string& NewName) override;

  // Creates the block (exclusively, mode 0600) and the mutex. True only when this call
  // created a fresh block; a block that already exists (another process made it) gives
  // false and leaves no block handle. The mutex is attempted in every case.
  bool CreateMap();
  // Maps the whole block (read-only when ReadOnly); nullptr without a block or on failure.
  void* MapView();
  // False without a block; otherwise unmaps a view this component mapped, true.
  bool UnmapView(void* Address);
  // Closes the block and the mutex; names this component created are removed.
  void CloseMap();
  // Posts the "WM_SendingData" message to the window titled TargetApplication.
  void Notify(platform::WPARAM WParam, platform::LPARAM LParam);

  std::string ShareName;
  bool MsgOutOnErr = false;
  int Size = 0;
  std::string TargetApplication;
  bool ReadOnly = false;
  int Timeout = -1;  // kept; nothing here waits on the mutex

  platform::HWND TargetWindow() const { return FTargetWnd; }
  platform::UINT SendingMessage() const { return FMsgSending; }
  platform::UINT RequestingMessage() const { return FMsgRequesting; }
  bool HasMap() const { return FMapFd >= 0; }
  bool HasMutex() const { return FMutex != nullptr; }

 private:
  platform::HWND FTargetWnd = nullptr;
  platform::UINT FMsgSending = 0;
  platform::UINT FMsgRequesting = 0;
  int FMapFd = -1;
  std::size_t FMapSize = 0;
  std::string FMapName;    // set when this component created the block's name
  void* FMutex = nullptr;  // sem_t*
  std::string FMutexName;  // set when this component created the mutex's name
  std::map<void*, std::size_t> FViews;
};

}  // namespace music
