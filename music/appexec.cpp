/*
 * Implements the launch-settings component: the constructor makes the parameter list the component
 * owns and the destructor frees it. The setters tidy the path and keep the show code in step with
 * the window state.
 */
#include "music/appexec.h"

#include <cctype>

namespace music {

using namespace platform;

TAppExec::TAppExec(TComponent* AOwner) : TComponent(AOwner), FExeParams(new TStringList) {}

TAppExec::~TAppExec() { delete FExeParams; }

void TAppExec::SetExePath(const std::string& Value) {
  if (Value == FExePath) return;
  FExePath = Value;
  const std::size_t n = FExePath.size();
  if (n == 0) return;
  const char last = FExePath[n - 1];
  if (last != '\\' && last != '/') return;
  if (n == 1) return;  // the root itself
  // A drive root keeps its separator: "C:\" stays as given, while "C:\Tools\" becomes "C:\Tools".
  if (n == 3 && FExePath[1] == ':' && std::isalpha(static_cast<unsigned char>(FExePath[0]))) return;
  FExePath.pop_back();
}

void TAppExec::SetExeParams(const TStringList* Value) {
  // Clearing first means a null Value leaves the list empty rather than unchanged.
  FExeParams->Clear();
  if (Value == nullptr) return;
  for (int i = 0; i < Value->Count(); ++i) FExeParams->Add(Value->Strings(i));
}

void TAppExec::SetWindowState(TWindowState Value) {
  if (Value == FWindowState) return;
  FWindowState = Value;
  switch (Value) {
    case TWindowState::wsNormal: FShowCmd = 1; break;
    case TWindowState::wsMinimized: FShowCmd = 2; break;
    case TWindowState::wsMaximized: FShowCmd = 3; break;
  }
}

}  // namespace music
