// Tunvale: the setup program. The program block in a real window: it works in its own
// folder, where it reads and writes "game.INI" and from where it starts the game, and runs
// the dialog until the user saves and starts the game or leaves. It takes no arguments.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/backend/sdl/SdlBackend.h"
#include "setup/SetupProgram.h"

namespace {
int NoWindow() {
  std::fprintf(stderr, "%s\n", platform::sdl::NoWindowMessage("Tunvale").c_str());
  return 1;
}
}  // namespace

int main() {
  using namespace platform;
  try {
    // Closing the dialog's window asks first (the exit prompt); the window system must not
    // end the program behind the dialog's back when that window is the only one.
    setenv("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0", 1);
    SelectBackend(&SdlBackend);
    if (!sdl::VideoAvailable()) return NoWindow();
    std::string why;
    if (!setup::EnterProgramFolder(&why)) {
      std::fprintf(stderr, "Tunvale: cannot work in the program's folder (%s)\n", why.c_str());
      return 1;
    }
    const setup::TSetupForms forms = setup::CreateSetup();
    forms.Dialog->Show();
    if (!BackendWindowOf(forms.Dialog->Handle())) {
      delete forms.Prompt;
      delete forms.Dialog;
      return NoWindow();
    }
    Application->Run();
    const bool failed = forms.Dialog->GameStartFailed();
    delete forms.Prompt;
    delete forms.Dialog;
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Tunvale: %s\n", e.what());
    return 1;
  }
}
