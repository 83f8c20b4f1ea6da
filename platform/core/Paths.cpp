/*
 * Maps Windows-style file names onto the Linux file system and does file checks, reads and atomic
 * writes on the result. NativePath turns '\' into '/', and ResolvePath then walks the name part by
 * part, scanning a folder for a case-insensitive match only when the exact part is missing. ExeDir
 * reads a process-wide folder override that SetProgramFolder sets. WriteFileAtomically resolves
 * the name, follows links, clears stale temporaries and then writes, syncs and renames a
 * temporary. ReadFileLimited opens only regular files through OpenRegularFile and caps how much it
 * reads.
 */
#include "platform/core/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/core/RegularFile.h"
#include "platform/core/SysUtils.h"

namespace platform {

namespace {
// A function-local static shared by SetProgramFolder and ExeDir; empty means no override.
std::string& ProgramFolderOverride() {
  static std::string folder;
  return folder;
}
}  // namespace

void SetProgramFolder(std::string_view Folder) {
  std::string f(Folder);
  // A trailing slash is added so callers can append a name directly ("data" becomes "data/"); an
  // empty text stays empty, so ExeDir falls back to the executable's folder.
  if (!f.empty() && f.back() != '/') f += '/';
  ProgramFolderOverride() = f;
}

std::string ExeDir() {
  if (!ProgramFolderOverride().empty()) return ProgramFolderOverride();
  char buf[PATH_MAX];
  // readlink does not terminate the text, so its length n is used; on failure the current folder
  // "./" stands in.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string p(buf, static_cast<std::size_t>(n));
  auto slash = p.rfind('/');
  // The slash is kept: "/opt/game/run" gives "/opt/game/".
  return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

std::string NativePath(std::string_view Path) {
  std::string p(Path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

namespace {
bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of Dir whose name equals Name ignoring case; empty when none.
std::string FindEntry(const std::string& Dir, const std::string& Name) {
  // An empty Dir means the current folder.
  DIR* d = ::opendir(Dir.empty() ? "." : Dir.c_str());
  if (!d) return std::string();
  std::string found;
  while (dirent* e = ::readdir(d)) {
    // The scan stops at the first match in readdir order, so names that differ only by case give
    // whichever readdir lists first.
    if (AnsiSameText(e->d_name, Name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}
}  // namespace

std::string ResolvePath(std::string_view Path) {
  std::string native = NativePath(Path);
  // Fast path: an exact name that exists needs no folder scans.
  if (native.empty() || Exists(native)) return native;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The test is `<=` so the text after the last slash is pushed even when empty; "/x/y" splits
  // into "", "x", "y".
  while (start <= native.size()) {
    std::size_t slash = native.find('/', start);
    if (slash == std::string::npos) slash = native.size();
    parts.push_back(native.substr(start, slash - start));
    start = slash + 1;
  }
  std::string cur = native[0] == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // Empty parts (from a leading or doubled slash) are skipped, so "a//b" becomes "a/b"; "." and
    // ".." are kept as written without case matching.
    if (part.empty() || part == "." || part == "..") {
      if (!part.empty()) cur += part + "/";
      continue;
    }
    std::string candidate = cur + part;
    if (!Exists(candidate)) {
      // Only a missing exact name costs a folder scan.
      std::string entry = FindEntry(cur.empty() ? "." : cur, part);
      if (entry.empty()) {
        // The rest does not exist: keep it as written below what was found.
        for (std::size_t k = i + 1; k < parts.size(); ++k) candidate += "/" + parts[k];
        // With "graphic" on disk, "Graphic/Sub/x" resolves to "graphic/Sub/x".
        return candidate;
      }
      candidate = cur + entry;
    }
    cur = candidate;
    // A slash goes only between parts, so the last existing part ends the result without one.
    if (i + 1 < parts.size()) cur += "/";
  }
  return cur;
}

bool FileExists(std::string_view Path) {
  struct stat st;
  // The name is resolved first, so a name with the wrong case still counts; stat follows links,
  // and only a regular file answers true.
  return ::stat(ResolvePath(Path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view Path) {
  struct stat st;
  return ::stat(ResolvePath(Path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetCurrentDir() {
  char buf[PATH_MAX];
  // When getcwd fails, "." stands in.
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

bool SetCurrentDir(std::string_view Path) { return ::chdir(ResolvePath(Path).c_str()) == 0; }

namespace {

std::string FolderPart(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  // Keeps the trailing slash; empty when there is no slash, meaning the current folder.
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

// The file a chain of symbolic links at Path ends in (Path itself when it is no link). A
// loop gives up after 40 links and keeps the last name reached.
std::string FollowLinks(std::string Path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // A link's st_size is the length of its target; when it is 0, a PATH_MAX buffer is used.
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(Path.c_str(), to.data(), to.size());
    if (n <= 0) break;
    to.resize(static_cast<std::size_t>(n));
    // A relative target is taken from the link's folder: "/d/save.ini" pointing to "../r/save.ini"
    // gives "/d/../r/save.ini".
    Path = to[0] == '/' ? to : FolderPart(Path) + to;
  }
  return Path;
}

bool AllDigits(std::string_view S) {
  if (S.empty()) return false;
  for (char c : S)
    if (c < '0' || c > '9') return false;
  return true;
}

// Removes the temporaries that earlier writes of Target left behind: those of a process
// that no longer runs, and those of the older unnumbered form once a minute old.
void RemoveStaleTemporaries(const std::string& Target) {
  const std::string folder = FolderPart(Target);
  // For the target "/d/save.ini" the prefix is "save.ini.tmp-".
  const std::string prefix = Target.substr(folder.size()) + ".tmp-";
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    // The numbered form is digits, a dash and exactly six characters, the six that mkstemp fills
    // in: for "save.ini.tmp-4242-a1B2c3" the rest is "4242-a1B2c3", the dash is at 4, and 11-4-1
    // is 6.
    if (dash != std::string_view::npos && rest.size() - dash - 1 == 6 && AllDigits(rest.substr(0, dash))) {
      const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
      // Signal 0 only probes the process; only ESRCH counts as gone, so EPERM (the process runs
      // under another user) keeps the file. The current process's own temporaries are never
      // removed.
      if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        stale.emplace_back(name);
    } else if (rest.size() == 6 && dash == std::string_view::npos) {
      struct stat st;
      const std::string path = folder + std::string(name);
      // lstat does not follow links; only a regular file whose mtime is more than 60 seconds old
      // is removed.
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime + 60 < ::time(nullptr))
        stale.emplace_back(name);
    }
  }
  ::closedir(d);
  // Unlinking waits until after closedir, so the folder does not change while it is being listed.
  for (const std::string& name : stale) ::unlink((folder + name).c_str());
}

void SyncFolder(const std::string& Folder) {
  // Failures are ignored, because by now the rename has already happened.
  const int fd = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteFileAtomically(std::string_view Path, std::string_view Data) {
  // Resolve the case first, then follow links, so that the rename replaces the link's target and
  // the link itself stays.
  const std::string target = FollowLinks(ResolvePath(Path));
  RemoveStaleTemporaries(target);
  std::string tmp = target + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
  // mkstemp fills in the six X characters in place, so tmp then holds the real name; the file is
  // created with mode 0600, so the mode is set below.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  // Short writes continue from done; EINTR retries the same write.
  while (ok && done < Data.size()) {
    ssize_t n = ::write(fd, Data.data() + done, Data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the new name can point to it.
  if (ok) ok = ::fsync(fd) == 0;
  // Keep the mode an existing file had; a new file gets the usual 0644.
  struct stat st;
  // The mode is read from the old target before the rename; 07777 keeps the permission bits along
  // with setuid, setgid and sticky.
  mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);
  // An error from close counts as a failed write.
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  // On any failure the temporary goes away and the old file is left as it was.
  if (!ok) ::unlink(tmp.c_str());
  if (ok) SyncFolder(FolderPart(target));
  return ok;
}

bool ReadWholeFile(std::string_view Path, std::string& Data) {
  // The largest size_t acts as "no limit".
  return ReadFileLimited(Path, Data, static_cast<std::size_t>(-1)) == TReadResult::Ok;
}

TReadResult ReadFileLimited(std::string_view Path, std::string& Data, std::size_t MaxBytes, std::string* Why) {
  // Data is also cleared on every failure path, so a result other than Ok always leaves it empty.
  Data.clear();
  auto fail = [&](TReadResult R, int Error) {
    if (Why) *Why = std::strerror(Error);
    Data.clear();
    return R;
  };
  struct stat st;
  const int fd = OpenRegularFile(ResolvePath(Path).c_str(), O_RDONLY, &st);
  if (fd < 0) {
    const int error = errno;
    // Nothing there (or a path part that is not a folder) is Missing; everything else is
    // Unreadable.
    if (error == ENOENT || error == ENOTDIR) return fail(TReadResult::Missing, error);
    const TReadResult r = fail(TReadResult::Unreadable, error);
    // A pipe, device or socket is named for what it is; a folder keeps the system's words.
    if (Why && error == EINVAL && NotAFileText(st)) *Why = NotAFileText(st);
    return r;
  }
  // Closes the descriptor on every return below.
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  // st comes from OpenRegularFile's fstat of the open descriptor, so the size check applies to the
  // file that was actually opened.
  if (static_cast<std::uint64_t>(st.st_size) > MaxBytes) return fail(TReadResult::TooLarge, EFBIG);
  Data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(TReadResult::Unreadable, errno);
    if (n == 0) break;
    // A file that grows while it is read.
    if (static_cast<std::size_t>(n) > MaxBytes - Data.size()) return fail(TReadResult::TooLarge, EFBIG);
    Data.append(buf, static_cast<std::size_t>(n));
  }
  return TReadResult::Ok;
}

}  // namespace platform
