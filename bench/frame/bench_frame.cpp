// bench_frame: the cost of a busy frame of play against the floor, in one run.
//   busy:  the game's whole frame (its timers, the input, the sprite tree's move, purge and
//          draw, the overlays, the flip) on level 2 of mission 10, entered as the flow
//          enters a level, during 600 frames of the autopilot in god mode; the manual
//          clock starts at 0, so every run plays the same frames;
//   floor: after each busy frame, the same display's back surface cleared and flipped.
// Each presented frame is read back, as a window that shows it does: the headless display
// makes a frame's pixels only when they are read.
// It prints one line:
//   case=busy_frame ours_us=X floor_us=Y ours_cpu_us=C sprites=N
// X and Y in microseconds per frame (means), C the busy frame's processor time on its
// thread (mean microseconds: what the machine's other work does not add to), N the mean
// number of sprites in the tree.
//
//   bench_frame [--data DIR]      DIR: the data folder (default: "data" beside this program)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "apps/orbanel-script/ScriptRunner.h"
#include "platform/core/Paths.h"
#include "platform/ddraw/DDraw.h"

namespace {

constexpr int kFrames = 600;

bool Run(script::TScriptRunner& R, const std::string& Command, std::vector<std::string> Words) {
  const script::TScriptCommand* c = script::FindScriptCommand(Command);
  if (!c) return false;
  script::TScriptLine line;
  line.Command = Command;
  line.Words = std::move(Words);
  if (c->Check && !c->Check(line).empty()) return false;
  const int failed = R.Failed();
  c->Run(R, line);
  return R.Failed() == failed && !R.Ended();
}

// This thread's processor time.
std::chrono::nanoseconds ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  script::TRunOptions options;
  options.DataDir = platform::ExeDir() + "data";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      options.DataDir = argv[++i];
    } else {
      std::fputs("usage: bench_frame [--data DIR]\n", stderr);
      return 2;
    }
  }
  script::TScriptRunner runner(options, platform::GetCurrentDir());
  if (!runner.Start()) return 1;
  if (!Run(runner, "goto", {"10", "2"}) || !Run(runner, "autopilot", {"god"})) {
    std::fputs("bench_frame: the game did not reach level 2 of mission 10\n", stderr);
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration busy{}, floor{};
  std::chrono::nanoseconds busyCpu{};
  long long sprites = 0;
  for (int i = 0; i < kFrames && runner.Form(); ++i) {
    const auto c0 = ThreadCpu();
    const auto t0 = Clock::now();
    runner.Frame();
    platform::DDrawLastFrame();
    const auto t1 = Clock::now();
    busyCpu += ThreadCpu() - c0;
    game::TMainForm* f = runner.Form();
    if (!f) break;
    f->DXDraw->Surface()->Fill(0);
    f->DXDraw->Flip();
    platform::DDrawLastFrame();
    const auto t2 = Clock::now();
    busy += t1 - t0;
    floor += t2 - t1;
    sprites += f->DXSpriteEngine->Engine()->SpriteCount();
  }
  if (!runner.Form()) {
    std::fputs("bench_frame: the game ended during the run\n", stderr);
    return 1;
  }
  auto us = [](Clock::duration D) { return std::chrono::duration<double, std::micro>(D).count() / kFrames; };
  std::printf("case=busy_frame ours_us=%.1f floor_us=%.1f ours_cpu_us=%.1f sprites=%lld\n", us(busy), us(floor),
              us(busyCpu), sprites / kFrames);
  return 0;
}
