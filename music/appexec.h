// A program-launch component. The music player makes and frees one and sets nothing on
// it; it keeps the settings a launch would use and starts nothing itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Forms.h"

namespace music {

class TAppExec : public platform::TComponent {
 public:
  explicit TAppExec(platform::TComponent* AOwner);
  ~TAppExec() override;

  std::string ClassName() const override { return "TAppExec"; }

  const std::string& ExeName() const { return FExeName; }
  void SetExeName(const std::string& Value) { FExeName = Value; }
  const std::string& ExePath() const { return FExePath; }
  // Stored without a trailing separator, except for a root ("\", "/" or "C:\").
  void SetExePath(const std::string& Value);
  platform::TStringList* ExeParams() const { return FExeParams; }
  // Copies the given list's strings into the owned list.
  void SetExeParams(const platform::TStringList* Value);
  platform::TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(platform::TWindowState Value);
  // The show code that follows WindowState: normal 1, minimised 2, maximised 3.
  std::uint16_t ShowCommand() const { return FShowCmd; }
  int ErrNo() const { return FErrNo; }

  bool Wait = false;
  bool ChangeDir = true;

 private:
  std::string FExeName;
  std::string FExePath;
  platform::TStringList* FExeParams;
  platform::TWindowState FWindowState = platform::TWindowState::wsNormal;
  std::uint16_t FShowCmd = 1;
  int FErrNo = -1;
};

}  // namespace music
