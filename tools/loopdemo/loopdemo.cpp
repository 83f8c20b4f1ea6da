// loopdemo: how late the game's music loop comes, measured on the music library's silent
// output in real time.
//
//   loopdemo FILE [--loops N]
//
// Plays FILE through the music player and loops it N times (3 when not given) by the
// game's own rule (LoopMusic, every 50 ms: within 55 ms of the length it seeks to 25 ms,
// and a track that has ended plays again from 25 ms). For each loop it prints "loop=K
// late_ms=X", X being how far the audible position had gone past the track's length when
// the seek or the replay took effect (0 when it came before the end), and last
// "max_late_ms=X". A measurement: it reports and judges nothing.
// Exit 0 when every loop came, 1 when the file does not play, 2 for bad usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/Main.h"
#include "music/MusicPlayer.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/Paths.h"
#include "platform/toolkit/Forms.h"
#include "tools/common/ToolSupport.h"

namespace {

constexpr const char* Synopsis = "loopdemo FILE [--loops N]";

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  std::int64_t loops = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--loops" && i + 1 < argc) {
      if (!tools::ParseDecimal(argv[++i], 6, 999999, loops) || loops < 1) return tools::Usage(Synopsis);
    } else if (tools::IsOperand(argv[i]) && file.empty()) {
      file = a;
    } else {
      return tools::Usage(Synopsis);
    }
  }
  if (file.empty()) return tools::Usage(Synopsis);
  setenv("ORB_MUSICLIB_NULL_OUTPUT", "1", 1);
  return tools::RunTool("loopdemo", [&] {
    music::TMusicPlayer player(nullptr);
    if (!player.PlayerReady()) throw tools::TToolError("the music library (bass.dll beside loopdemo) is not loaded");
    if (!player.Open(file)) {
      // The player said why in a box; here it is one line.
      const auto& boxes = platform::headless::MessageBoxes();
      std::string why;
      for (char c : boxes.empty() ? std::string("cannot be played") : boxes.back().Text)
        if (c != '\r') why += c == '\n' ? ' ' : c;
      throw tools::TToolError(platform::NativePath(file) + ": " + why);
    }
    const std::uint32_t length = player.GetLength();
    player.Play();
    // The audible position: the last one seen short of the end, run on in real time.
    std::int64_t livePos = 0, liveAt = NowMs(), maxLate = 0, done = 0;
    const std::int64_t giveUpAt = liveAt + (static_cast<std::int64_t>(length) + 5000) * loops;
    platform::TTimer timer(nullptr);
    timer.SetInterval(50);
    timer.SetOnTimer([&](platform::TObject*) {
      const std::int64_t now = NowMs();
      const std::uint32_t pos = player.GetPosition();
      const bool playing = player.Mode() == music::plmPlaying;
      if (playing && pos < length) {
        livePos = pos;
        liveAt = now;
      }
      const std::int64_t audible = playing && pos < length ? pos : livePos + (now - liveAt);
      if (game::LoopMusic(player, true) == game::TMusicLoop::None) return;
      const std::int64_t late = std::max<std::int64_t>(0, audible - length);
      livePos = 25;
      liveAt = NowMs();
      maxLate = std::max(maxLate, late);
      std::printf("loop=%lld late_ms=%lld\n", static_cast<long long>(++done), static_cast<long long>(late));
      std::fflush(stdout);
    });
    while (done < loops && NowMs() < giveUpAt) platform::Application->HandleMessage();
    timer.SetEnabled(false);
    if (done < loops) throw tools::TToolError(platform::NativePath(file) + ": the track did not loop");
    std::printf("max_late_ms=%lld\n", static_cast<long long>(maxLate));
  });
}
