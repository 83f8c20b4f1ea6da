// The program block of the setup program, shared by the program Tunvale and the tests:
// the unit start-ups, the move into the program's own folder, and the application with
// its title, the dialog and the hidden exit prompt.
#pragma once

#include <string>

#include "setup/Unit1.h"
#include "setup/Unit2.h"

namespace setup {

inline constexpr const char* ApplicationTitle = "Vantorix Setup programm";

// Registers the input library the dialog's input component stands on, and binds it. Once.
void StartUnits();

// Makes the program's own folder (from the executable's real path) the current folder: the
// settings file is read and written there, and the game is started from there. False, with
// the system's reason in *Why, when it cannot be entered.
bool EnterProgramFolder(std::string* Why = nullptr);

struct TSetupForms {
  TForm1* Dialog = nullptr;
  TForm2* Prompt = nullptr;
};

// Initialises the application, titles it, creates the dialog (which reads and shows the
// settings) and the hidden prompt, and links the two.
TSetupForms CreateSetup();

}  // namespace setup
