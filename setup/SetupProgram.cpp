/*
 * Starts the units once, enters the program's folder and creates the application's two forms, each
 * given a pointer to the other so the dialog can ask the prompt and the prompt can reach the
 * dialog.
 */
#include "setup/SetupProgram.h"

#include <cerrno>
#include <cstring>

#include "framework/display/DXClass.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/dinput/DInput.h"

namespace setup {

using namespace platform;

void StartUnits() {
  // A static flag turns every later call into a no-op.
  static bool started = false;
  if (started) return;
  started = true;
  RegisterDInputLibrary();
  framework::BindDirectXLibraries();
}

bool EnterProgramFolder(std::string* Why) {
  const std::string folder = ExeDir();
  if (SetCurrentDir(folder)) return true;
  if (Why) *Why = Format("%s: %s", folder, std::strerror(errno));
  return false;
}

TSetupForms CreateSetup() {
  StartUnits();
  Application->Initialize();
  Application->Title = ApplicationTitle;
  TSetupForms f;
  f.Dialog = Application->CreateForm<TForm1>();
  f.Prompt = Application->CreateForm<TForm2>();
  f.Dialog->Prompt = f.Prompt;
  f.Prompt->Dialog = f.Dialog;
  return f;
}

}  // namespace setup
