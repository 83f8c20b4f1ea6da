// The program block of the game, shared by the program Orbanel and the scripted runner:
// the unit start-ups (the platform's stand-in libraries registered and bound) and the
// application with its title and the main form.
#pragma once

#include "game/Main.h"

namespace game {

// Registers the built-in display, sound and input libraries and binds them. Once.
void StartUnits();

// Initialises the application, titles it and creates the main form (which runs its
// start-up). Returns the form, or nullptr when the start-up failed: its message was shown
// and the form is gone.
TMainForm* CreateGame();

}  // namespace game
