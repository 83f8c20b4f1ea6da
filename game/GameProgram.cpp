/*
 * Registers and binds the display, sound and input libraries once, then builds the application and
 * its main form, deleting a form whose start-up failed and returning nullptr.
 */
#include "game/GameProgram.h"

#include "platform/ddraw/DDraw.h"
#include "platform/dinput/DInput.h"
#include "platform/dsound/DSound.h"

namespace game {

void StartUnits() {
  static bool started = false;
  if (started) return;
  started = true;
  RegisterDDrawLibrary();
  RegisterDSoundLibrary();
  RegisterDInputLibrary();
  BindDirectXLibraries();
}

TMainForm* CreateGame() {
  StartUnits();
  Application->Initialize();
  Application->Title = ApplicationTitle;
  auto* form = Application->CreateForm<TMainForm>();
  if (form->StartedUp()) return form;
  delete form;
  return nullptr;
}

}  // namespace game
