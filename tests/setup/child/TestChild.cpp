// Started by the launcher tests. Usage: TestChild OUT [ARGS...] writes, one per line, the
// arguments after OUT in brackets, then "fd N -> TARGET" for every open descriptor, and
// exits with 0. TestChild --exit N exits with N.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--exit") == 0) return std::atoi(argv[2]);
  if (argc < 2) return 99;
  FILE* out = std::fopen(argv[1], "we");  // close-on-exec, and not counted below
  if (!out) return 98;
  for (int i = 2; i < argc; ++i) std::fprintf(out, "[%s]\n", argv[i]);
  DIR* d = opendir("/proc/self/fd");
  if (!d) return 97;
  const int own[] = {dirfd(d), fileno(out)};
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd == own[0] || fd == own[1]) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) < 0) std::strcpy(target, "?");
    std::fprintf(out, "fd %d -> %s\n", fd, target);
  }
  closedir(d);
  std::fclose(out);
  return 0;
}
