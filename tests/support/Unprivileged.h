// Runs a piece of a test in a child process under an ordinary user, so that file
// permissions hold even when the tests run as root (as CI does): a file of mode 000 is
// then truly unreadable. Header only, for any test program.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace testing_support {

// Runs Work in a forked child, as the user "nobody" (65534) when the tests run as root;
// returns what Work returned, or -1 when the child did not end normally. Work must not use
// the test framework's assertions: it reports through its result. Folders it writes to
// must be open to everyone (OpenToEveryone).
inline int RunUnprivileged(const std::function<int()>& Work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    const int result = Work();
    std::fflush(nullptr);
    ::_exit(result);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline void OpenToEveryone(const char* Folder) { ::chmod(Folder, 0777); }

}  // namespace testing_support
