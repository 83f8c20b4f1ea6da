#include "setup/Std2.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "platform/core/Paths.h"

extern char** environ;

namespace setup {

using namespace platform;

namespace {

constexpr std::size_t kMaxCmdLine = 511;  // the command-line buffer holds 511 characters

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EndsWithExe(const std::string& S) {
  if (S.size() < 4) return false;
  std::string tail = S.substr(S.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".exe";
}

// The folder part of an absolute path ("/" for a file at the root).
std::string FolderOf(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : Path.substr(0, slash);
}

// The absolute file a program name stands for: names are taken relative to the current
// folder (never looked up along PATH). A name ending in ".exe" that does not exist falls
// back to the name without it, as programs here carry no extension.
std::string ProgramPath(const std::string& Name) {
  std::string p = Name;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/') p = GetCurrentDir() + "/" + p;
  std::string resolved = ResolvePath(p);
  if (!FileExists(resolved) && EndsWithExe(p)) {
    std::string stem = ResolvePath(p.substr(0, p.size() - 4));
    if (FileExists(stem)) return stem;
  }
  return resolved;
}

int SystemCodeOf(int Errno, const std::string& Path) {
  switch (Errno) {
    case 0: return 0;
    case ENOENT: return DirectoryExists(FolderOf(Path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENAMETOOLONG:
    case E2BIG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_ERRNO_BASE + Errno;
  }
}

// Starts Path with Args; the child gets no descriptor of ours (its standard streams are
// the null device) and default signal handling. Returns 0 or an errno.
int Spawn(const std::string& Path, const std::vector<std::string>& Args, pid_t& Pid) {
  std::vector<char*> argv;
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if (int e = posix_spawn_file_actions_init(&fa)) return e;
  if (int e = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&fa);
    return e;
  }
  int e = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!e) e = posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (!e) e = posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (!e) e = posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (!e) e = posix_spawnattr_setsigmask(&attr, &none);
  if (!e) e = posix_spawnattr_setsigdefault(&attr, &all);
  if (!e) e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!e) e = posix_spawn(&Pid, Path.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return e;
}

// A child nobody waits for is reaped in the background so it leaves no zombie.
void ReapLater(pid_t Pid) {
  std::thread([Pid] {
    int st = 0;
    while (waitpid(Pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

int ExitCodeOf(int Status) {
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
  return 0;
}

}  // namespace

TzcRunError RunErrorOf(int Code) {
  if (Code == 0) return zre_OK;
  if (Code == 1 || Code == 2) return zre_FileNotFound;
  if (Code == 3) return zre_PathNotFound;
  if (Code == 4) return zre_FileError;
  if (Code == 5) return zre_networkerror;
  if (Code >= 6 && Code <= 14) return zre_MemoryError;
  if (Code >= 15 && Code <= 31) return zre_FileError;
  if (Code >= 32 && Code <= 36) return zre_networkerror;
  if (Code == 37) return zre_UnknownError;
  if (Code >= 38 && Code <= 52) return zre_FileError;
  if (Code >= 53 && Code <= 55) return zre_networkerror;
  return zre_UnknownError;  // 56 and above, and anything negative
}

std::vector<std::string> SplitCommandLine(const std::string& S) {
  std::vector<std::string> out;
  const std::size_t n = S.size();
  std::size_t i = 0;
  while (i < n && IsBlank(S[i])) ++i;
  if (i == n) return out;

  // The program name: quotes delimit, backslashes are plain.
  std::string name;
  if (S[i] == '"') {
    ++i;
    while (i < n && S[i] != '"') name += S[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !IsBlank(S[i])) name += S[i++];
  }
  out.push_back(name);

  for (;;) {
    while (i < n && IsBlank(S[i])) ++i;
    if (i == n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      const char c = S[i];
      if (c == '\\') {
        std::size_t k = 0;
        while (i < n && S[i] == '\\') ++k, ++i;
        if (i < n && S[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < n && S[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (IsBlank(c) && !quoted) {
        break;
      } else {
        arg += c;
        ++i;
      }
    }
    out.push_back(arg);
  }
  return out;
}

TzcRunProg::TzcRunProg(TComponent* AOwner) : TComponent(AOwner) {}

void TzcRunProg::Execute() { Run(CmdLine); }

int TzcRunProg::GetRealErrorCode() { return FRealErrorCode; }

void TzcRunProg::Run(const std::string& CommandLine) {
  ReturnCode = 0;
  const std::string line = CommandLine;  // kept: a handler may change CmdLine
  if (OnBeforeRun) OnBeforeRun(this);

  int code = 0;
  pid_t pid = -1;
  if (line.size() > kMaxCmdLine) {
    code = ERROR_FILENAME_EXCED_RANGE;  // too long for the command-line buffer: refused, not cut
  } else {
    const std::vector<std::string> args = SplitCommandLine(line);
    if (args.empty() || args[0].empty()) {
      code = ERROR_INVALID_PARAMETER;
    } else {
      const std::string path = ProgramPath(args[0]);
      code = SystemCodeOf(Spawn(path, args, pid), path);
    }
  }

  if (code != 0) {
    FRealErrorCode = code;
    LastResultCode = RunErrorOf(code);
    if (OnError) OnError(this, LastResultCode, code);
    return;
  }

  bool reaped = false;
  if (Wait) {
    if (OnBeforeWait) OnBeforeWait(this);
    if (HardWait) {
      int st = 0;
      while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
      reaped = true;
    } else {
      ReturnCode = STILL_ACTIVE;
      while (ReturnCode == STILL_ACTIVE && !(Application != nullptr && Application->Terminated())) {
        int st = 0;
        const pid_t r = waitpid(pid, &st, WNOHANG);
        // Every query is followed by a pass over the pending messages, also the last one,
        // so a message posted before the wait is handled even when the program is quick.
        if (Application != nullptr) Application->ProcessMessages();
        if (r == pid) {
          ReturnCode = ExitCodeOf(st);
          reaped = true;
          break;
        }
        if (r < 0 && errno != EINTR) {  // already reaped elsewhere: nothing more to learn
          reaped = true;
          break;
        }
        // A short pause between queries keeps the wait from spinning a core.
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
      }
    }
    if (OnFinish) OnFinish(this);
  }
  if (!reaped) ReapLater(pid);
  LastResultCode = zre_OK;
  FRealErrorCode = 0;
}

}  // namespace setup
