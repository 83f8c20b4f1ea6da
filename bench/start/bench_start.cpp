// bench_start: how long the game takes from its start to its first presented frame,
// against the floor, in one run.
//   start: the game as Orbanel starts it (the SDL backend, the unit start-ups, the main
//          form's creation with every archive, the font, the settings and the music
//          library, the window shown, the message loop) with the data folder and the
//          settings file beside this program, up to its first frame handed to the window;
//   floor: the same program that only opens its window and presents one black frame.
// Each is a fresh process of this program on SDL's offscreen video driver (and its dummy
// audio driver), timed from before its start until it says that its first frame is
// presented; it ends there, so nothing is saved. The runs alternate after one of each to
// warm the file cache; the medians are printed:
//   case=start ours_ms=X floor_ms=Y
//
//   bench_start [--runs N]        N runs of each (default 15)
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/GameProgram.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/core/Paths.h"

extern char** environ;

namespace {

// ---------------------------------------------------------------------------------------
// The child: the SDL backend, whose first Present tells the parent and ends the process.

int ReportFd = -1;

void PresentAndReport(platform::TBackendWindow Window, const std::uint32_t* Pixels, int Width, int Height,
                      int PitchBytes, bool Vsync) {
  platform::SdlBackend.Present(Window, Pixels, Width, Height, PitchBytes, Vsync);
  const char done = 1;
  if (::write(ReportFd, &done, 1) != 1) ::_exit(3);
  ::_exit(0);
}

const platform::TBackendOps& ReportingBackend() {
  static platform::TBackendOps ops = [] {
    platform::TBackendOps o = platform::SdlBackend;
    o.Present = PresentAndReport;
    return o;
  }();
  return ops;
}

// As Orbanel's own program block does it.
int StartGame() {
  using namespace platform;
  SelectBackend(&ReportingBackend());
  if (!sdl::VideoAvailable()) return 4;
  game::TMainForm* form = game::CreateGame();
  if (!form) return 5;
  form->Show();
  if (!form->StartedUp()) return 6;
  Application->Run();
  return 7;  // left without a frame
}

int OpenWindowAndPresent() {
  using namespace platform;
  SelectBackend(&ReportingBackend());
  if (!sdl::VideoAvailable()) return 4;
  const TBackendWindow w = Backend().CreateWindow(game::ApplicationTitle, 800, 600, 1);
  if (!w) return 5;
  Backend().ShowWindow(w, true);
  std::vector<std::uint32_t> black(800 * 600, 0);
  Backend().Present(w, black.data(), 800, 600, 800 * 4, true);
  return 7;
}

// ---------------------------------------------------------------------------------------
// The parent.

// Milliseconds from before the child's start to its report; negative when it failed.
double TimeOne(const char* Case) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const std::string self = platform::ExeDir() + "bench_start";
  const std::string fd = std::to_string(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end crosses into the child: it is duplicated without close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--child"), const_cast<char*>(Case),
                  const_cast<char*>("3"), nullptr};
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  double ms = -1;
  if (spawned == 0) {
    pollfd p{fds[0], POLLIN, 0};
    char done = 0;
    if (::poll(&p, 1, 60000) == 1 && ::read(fds[0], &done, 1) == 1)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    int status = 0;
    if (ms < 0) ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (ms >= 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) ms = -1;
    if (ms < 0) std::fprintf(stderr, "bench_start: the %s case presented no frame (status %d)\n", Case, status);
  }
  ::close(fds[0]);
  return ms;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    ReportFd = std::atoi(argv[3]);
    if (std::strcmp(argv[2], "start") == 0) return StartGame();
    if (std::strcmp(argv[2], "floor") == 0) return OpenWindowAndPresent();
    return 2;
  }
  int runs = 15;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::atoi(argv[2]);
  if (argc != 1 && !(argc == 3 && runs >= 1 && runs <= 1000)) {
    std::fputs("usage: bench_start [--runs N]\n", stderr);
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(platform::ExeDir() + "data", ec)) {
    std::fprintf(stderr, "bench_start: no data folder beside it (%sdata): run scripts/mkdata-if-stale build\n",
                 platform::ExeDir().c_str());
    return 1;
  }
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<double> ours, floor;
  for (int i = -1; i < runs; ++i) {
    const double f = TimeOne("floor"), s = TimeOne("start");
    if (f < 0 || s < 0) return 1;
    if (i < 0) continue;  // the warm-up
    floor.push_back(f);
    ours.push_back(s);
  }
  std::printf("case=start ours_ms=%.1f floor_ms=%.1f\n", Median(ours), Median(floor));
  return 0;
}
