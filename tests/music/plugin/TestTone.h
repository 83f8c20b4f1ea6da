// What the test plug-in records, shared with the host's tests (read through testtone_State).
#pragma once

namespace testtone {
struct TState {
  int Inits = 0, Quits = 0, Plays = 0, Pauses = 0, UnPauses = 0, Stops = 0, SeekMs = -1;
  int WrittenBytes = 0, Refused = 0, OpenResult = 99, PlayMs = 450;
};
}  // namespace testtone
