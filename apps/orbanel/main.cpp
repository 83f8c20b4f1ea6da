// Orbanel: the game. The program block: the SDL backend, the unit start-ups, the main form,
// and the message loop until the game's own exit (or the window's close) ends it.
//
// It reads its data from the folder "data" beside it and its settings from "game.INI"
// beside it. It takes no arguments.
#include <cstdio>
#include <exception>

#include "game/GameProgram.h"
#include "platform/backend/sdl/SdlBackend.h"

namespace {
int NoWindow() {
  std::fprintf(stderr, "%s\n", platform::sdl::NoWindowMessage("Orbanel").c_str());
  return 1;
}
}  // namespace

int main() {
  using namespace platform;
  try {
    SelectBackend(&SdlBackend);
    if (!sdl::VideoAvailable()) return NoWindow();
    game::TMainForm* form = game::CreateGame();
    if (!form) return 1;
    form->Show();
    if (!BackendWindowOf(form->Handle())) {
      delete form;
      return NoWindow();
    }
    // The display's start can still fail (no gamma control): its message has been shown.
    if (!form->StartedUp()) {
      delete form;
      return 1;
    }
    Application->Run();
    delete form;
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Orbanel: %s\n", e.what());
    return 1;
  }
}
