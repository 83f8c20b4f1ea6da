// Opening a file that comes from outside the program (settings, data, music, fonts,
// libraries). Only a regular file is opened: a named pipe where a file is expected would
// hold open() or read() until some writer came, that is for good, and a device or socket
// is no file either. Header-only, so that the music library, a shared object of its own,
// opens its files the same way.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

// A descriptor of the regular file at Path (a native path), opened with Flags (the access
// mode and the like; close-on-exec is added), or -1. What is not a regular file is refused
// before it is opened, and the descriptor's own type is checked again, the open made
// without waiting, so that a pipe put there in between cannot hold it either. On -1, errno
// is the system's error, EISDIR for a folder or EINVAL for anything else that is not a
// regular file, and *Status (when given) what stands at Path (st_mode 0 when nothing does).
inline int OpenRegularFile(const char* Path, int Flags, struct stat* Status = nullptr) {
  struct stat own;
  struct stat& st = Status ? *Status : own;
  if (::stat(Path, &st) != 0) {
    st = {};
    return -1;
  }
  int fd = -1, error = 0;
  if (S_ISREG(st.st_mode)) {
    fd = ::open(Path, Flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  }
  if (!error && !S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (error) {
    if (fd >= 0) ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The regular file at Path as a stdio stream for reading ("rb"); nullptr otherwise.
inline std::FILE* FOpenRegularFile(const char* Path) {
  const int fd = OpenRegularFile(Path, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

// What stands at a path that is no regular file, in words: "a named pipe, not a file" (or a
// folder, a device, a socket); nullptr for a regular file or nothing at all.
inline const char* NotAFileText(const struct stat& Status) {
  if (S_ISDIR(Status.st_mode)) return "a folder, not a file";
  if (S_ISFIFO(Status.st_mode)) return "a named pipe, not a file";
  if (S_ISCHR(Status.st_mode) || S_ISBLK(Status.st_mode)) return "a device, not a file";
  if (S_ISSOCK(Status.st_mode)) return "a socket, not a file";
  return nullptr;
}

}  // namespace platform
