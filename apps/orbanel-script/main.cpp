// orbanel-script: runs the game on the headless backends by a script and checks what it
// shows, plays and saves.
//
//   orbanel-script SCRIPT [--data DIR] [--ini FILE | --no-ini] [--frame-ms N]
//
// DIR is the data folder (default: "data" beside this program), FILE the settings file the
// game starts with (default: a fresh default one; a folder or a named pipe puts one of its
// kind in its place, a settings file that cannot be read; --no-ini: none at all), N the
// milliseconds of one frame (default 16). Paths are relative to the current folder. It
// prints a line for each failed check and ends with "N passed, M failed"; exit 0 when all
// passed, 1 when any failed, 2 for a bad script (or one that cannot be read) or a game
// that did not start. A game that ended its own start-up still has the script's checks
// run on what it said before it ended (the message boxes), and their count printed; the
// exit stays 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/orbanel-script/ScriptRunner.h"
#include "platform/core/Paths.h"

namespace {

constexpr const char* kUsage = "usage: orbanel-script SCRIPT [--data DIR] [--ini FILE | --no-ini] [--frame-ms N]\n";

bool ParseArgs(int argc, char** argv, script::TRunOptions& O) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--data" || a == "--ini" || a == "--frame-ms") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--data") {
        O.DataDir = v;
      } else if (a == "--ini") {
        O.IniFile = v;
      } else {
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < 1 || n > 1000) return false;
        O.FrameMs = static_cast<int>(n);
      }
    } else if (a == "--no-ini") {
      O.NoIni = true;
    } else if (!a.empty() && a[0] != '-' && O.Script.empty()) {
      O.Script = a;
    } else {
      return false;
    }
  }
  return !O.Script.empty() && !(O.NoIni && !O.IniFile.empty());
}

}  // namespace

int main(int argc, char** argv) {
  script::TRunOptions options;
  options.DataDir = platform::ExeDir() + "data";
  if (!ParseArgs(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int failed;
  {
    script::TScriptRunner runner(options, platform::GetCurrentDir());
    if (!runner.Load()) return 2;
    const bool started = runner.Start();
    if (!started && !runner.GameDidNotStart()) return 2;
    runner.Run();
    std::printf("%d passed, %d failed\n", runner.Passed(), runner.Failed());
    if (!started) return 2;
    failed = runner.Failed();
  }
  return failed ? 1 : 0;
}
