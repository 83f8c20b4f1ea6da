// What the test plug-in records, shared with the host's and the player's tests (read
// through testtone_State). Its decode thread writes some of it, hence the atomics.
#pragma once

#include <atomic>
#include <cstdint>

namespace testtone {
struct TState {
  std::atomic<int> Inits{0}, Quits{0}, Plays{0}, Pauses{0}, UnPauses{0}, Stops{0}, SeekMs{-1};
  std::atomic<int> WrittenBytes{0}, Refused{0}, OpenResult{99}, Configs{0}, Abouts{0}, EndNotices{0};
  std::atomic<int> PlayMs{450};  // the length of every file it plays
  std::atomic<std::intptr_t> LastParent{0};
  std::atomic<bool> WroteOnCallersThread{false};
  void Reset() {
    for (std::atomic<int>* v : {&Inits, &Quits, &Plays, &Pauses, &UnPauses, &Stops, &WrittenBytes, &Refused, &Configs,
                                &Abouts, &EndNotices})
      *v = 0;
    SeekMs = -1;
    OpenResult = 99;
    PlayMs = 450;
    LastParent = 0;
    WroteOnCallersThread = false;
  }
};
}  // namespace testtone
