// Starts another program from a command line, optionally waits for it, and reports the
// outcome as a small error enumeration plus the raw system error code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Forms.h"

namespace setup {

// Show states for the new program's first window. This system has no way to pass them to
// another program, so they are kept and have no effect.
enum TzcRunShow {
  zrs_HIDE,
  zrs_SHOWNORMAL,
  zrs_SHOWMINIMIZED,
  zrs_SHOWMAXIMIZED,
  zrs_SHOWNOACTIVATE,
  zrs_SHOW,
  zrs_MINIMIZE,
  zrs_SHOWMINNOACTIVE,
  zrs_SHOWNA,
  zrs_RESTORE,
  zrs_SHOWDEFAULT
};

enum TzcRunError {
  zre_OK,
  zre_MemoryError,
  zre_FileNotFound,
  zre_PathNotFound,
  zre_TaskError,
  zre_WrongOpSystem,
  zre_WrongFileFormat,
  zre_networkerror,
  zre_FileError,
  zre_UnknownError
};

using TzcError = std::function<void(platform::TObject* Sender, TzcRunError Error, int RealErrorCode)>;

// System error codes the launcher reports (the numbering its callers already know).
constexpr int ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3, ERROR_ACCESS_DENIED = 5,
              ERROR_NOT_ENOUGH_MEMORY = 8, ERROR_INVALID_PARAMETER = 87, ERROR_BAD_EXE_FORMAT = 193,
              ERROR_FILENAME_EXCED_RANGE = 206;
constexpr int STILL_ACTIVE = 259;
// A start failure with no better code is reported as this plus errno.
constexpr int ERROR_ERRNO_BASE = 0x20000000;

// The error class of a raw system error code.
TzcRunError RunErrorOf(int RealErrorCode);

// Splits a command line the way a started program's runtime splits it: whitespace
// separates arguments outside double quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes, 2n+1 give n and a literal quote; "" inside
// quotes is a literal quote; other backslashes are plain. The program name (the first
// word) takes quotes only as delimiters.
std::vector<std::string> SplitCommandLine(const std::string& CmdLine);

class TzcRunProg : public platform::TComponent {
 public:
  explicit TzcRunProg(platform::TComponent* AOwner);
  std::string ClassName() const override { return "TzcRunProg"; }

  virtual void Execute();
  virtual void Run(const std::string& CommandLine);
  virtual int GetRealErrorCode();

  // Writing these has no effect on what the component reads.
  TzcRunError LastResultCode = zre_OK;
  int ReturnCode = 0;

  std::string CmdLine;
  TzcRunShow Visiblility = zrs_SHOWNORMAL;
  bool Wait = true;
  bool HardWait = false;

  TzcError OnError;
  platform::TNotifyEvent OnBeforeRun;
  platform::TNotifyEvent OnBeforeWait;
  platform::TNotifyEvent OnFinish;

 private:
  int FRealErrorCode = 0;
};

}  // namespace setup
