#include "platform/core/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "platform/core/SysUtils.h"

namespace platform {

namespace {
std::string& ProgramFolderOverride() {
  static std::string folder;
  return folder;
}
}  // namespace

void SetProgramFolder(std::string_view Folder) {
  std::string f(Folder);
  if (!f.empty() && f.back() != '/') f += '/';
  ProgramFolderOverride() = f;
}

std::string ExeDir() {
  if (!ProgramFolderOverride().empty()) return ProgramFolderOverride();
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string p(buf, static_cast<std::size_t>(n));
  auto slash = p.rfind('/');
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
  DIR* d = ::opendir(Dir.empty() ? "." : Dir.c_str());
  if (!d) return std::string();
  std::string found;
  while (dirent* e = ::readdir(d)) {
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
  if (native.empty() || Exists(native)) return native;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= native.size()) {
    std::size_t slash = native.find('/', start);
    if (slash == std::string::npos) slash = native.size();
    parts.push_back(native.substr(start, slash - start));
    start = slash + 1;
  }
  std::string cur = native[0] == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part == "." || part == "..") {
      if (!part.empty()) cur += part + "/";
      continue;
    }
    std::string candidate = cur + part;
    if (!Exists(candidate)) {
      std::string entry = FindEntry(cur.empty() ? "." : cur, part);
      if (entry.empty()) {
        // The rest does not exist: keep it as written below what was found.
        for (std::size_t k = i + 1; k < parts.size(); ++k) candidate += "/" + parts[k];
        return candidate;
      }
      candidate = cur + entry;
    }
    cur = candidate;
    if (i + 1 < parts.size()) cur += "/";
  }
  return cur;
}

bool FileExists(std::string_view Path) {
  struct stat st;
  return ::stat(ResolvePath(Path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view Path) {
  struct stat st;
  return ::stat(ResolvePath(Path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetCurrentDir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

bool SetCurrentDir(std::string_view Path) { return ::chdir(ResolvePath(Path).c_str()) == 0; }

bool WriteFileAtomically(std::string_view Path, std::string_view Data) {
  std::string target = ResolvePath(Path);
  std::string tmp = target + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < Data.size()) {
    ssize_t n = ::write(fd, Data.data() + done, Data.size() - done);
    if (n < 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  // Keep the mode an existing file had; a new file gets the usual 0644.
  struct stat st;
  mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool ReadWholeFile(std::string_view Path, std::string& Data) {
  std::FILE* f = std::fopen(ResolvePath(Path).c_str(), "rb");
  if (!f) return false;
  Data.clear();
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) Data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace platform
