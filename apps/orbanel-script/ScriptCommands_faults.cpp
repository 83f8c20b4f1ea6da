// The runner's expectations for runs on broken data and settings:
//
//   expect messages N     exactly N message boxes shown since the start
//   expect ini-kept       the settings file is still as the run found it (the --ini file's
//                         bytes, or still a folder or a named pipe), however the game ended
#include <filesystem>

#include "apps/orbanel-script/ScriptRunner.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/Paths.h"

namespace script {

namespace {

namespace fs = std::filesystem;

std::string Shown() {
  std::string out;
  for (const auto& box : platform::headless::MessageBoxes()) out += (out.empty() ? "\"" : ", \"") + box.Text + "\"";
  return out.empty() ? "no message box" : out;
}

// What stands at Path: its bytes, "(folder)", "(named pipe)" or "(none)".
std::string Contents(const std::string& Path) {
  std::error_code ec;
  if (fs::is_directory(Path, ec)) return "(folder)";
  if (fs::is_fifo(Path, ec)) return "(named pipe)";
  std::string bytes;
  return platform::ReadWholeFile(Path, bytes) ? bytes : std::string("(none)");
}

void RegisterFaultExpectations() {
  RegisterScriptExpectation({"messages",
                             [](const TScriptLine& L) {
                               long n;
                               return L.Words.size() == 1 && ScriptNumber(L.Words[0], 0, 100000, n) ? ""
                                                                                                    : "usage: expect messages N";
                             },
                             [](TScriptRunner&, const TScriptLine& L, std::string& Found) {
                               Found = Shown();
                               return platform::headless::MessageBoxes().size() == std::stoul(L.Words[0]);
                             },
                             true, {}});
  RegisterScriptExpectation({"ini-kept",
                             [](const TScriptLine& L) { return L.Words.empty() ? "" : "usage: expect ini-kept"; },
                             [](TScriptRunner& R, const TScriptLine&, std::string& Found) {
                               if (R.Options().IniFile.empty()) {
                                 Found = "no --ini file to compare with";
                                 return false;
                               }
                               const std::string now = Contents(R.ProgramFolder() + "/game.INI");
                               if (now == Contents(R.ScriptPath(R.Options().IniFile))) return true;
                               Found = now.size() > 80 ? std::to_string(now.size()) + " bytes that differ" : "\"" + now + "\"";
                               return false;
                             },
                             true, {}});
}

const TScriptRegistrar Registered(RegisterFaultExpectations);

}  // namespace

}  // namespace script
