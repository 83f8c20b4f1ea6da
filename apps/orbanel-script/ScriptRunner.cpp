/*
 * Keeps the tables of script commands and expectations, reads a script into checked lines, and
 * drives the game frame by frame on the headless backends. Load strips comments, splits each line,
 * finds its command or expectation and runs its Check, keeping only lines that pass. Start builds
 * a temporary program folder, installs the manual clock and scripted joystick, and creates the
 * game form. Run hands each line to RunLine, which runs a command or polls an expectation across
 * frames. It then ends the game and checks every name the game looked up against the data
 * manifest, counting passes and failures in FPassed and FFailed.
 */
#include "apps/orbanel-script/ScriptRunner.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "game/DataManifest.h"
#include "game/GameProgram.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/Paths.h"
#include "platform/core/VirtualKeys.h"
#include "platform/ddraw/DDraw.h"

namespace script {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// The table.

namespace {
// A function-local static is built on first use, so a registrar in another file's static
// initialiser can register before this file's own statics would exist.
std::map<std::string, TScriptCommand>& Commands() {
  static std::map<std::string, TScriptCommand> commands;
  return commands;
}
std::map<std::string, TScriptExpectation>& Expectations() {
  static std::map<std::string, TScriptExpectation> expectations;
  return expectations;
}
}  // namespace

// A name registered twice keeps the last registration; the name is copied first because Command is
// moved from.
void RegisterScriptCommand(TScriptCommand Command) {
  const std::string name = Command.Name;
  Commands()[name] = std::move(Command);
}

void RegisterScriptExpectation(TScriptExpectation Expectation) {
  const std::string name = Expectation.Name;
  Expectations()[name] = std::move(Expectation);
}

// The pointer stays valid after later registrations, since std::map never moves its elements;
// nullptr for an unknown name.
const TScriptCommand* FindScriptCommand(const std::string& Name) {
  auto it = Commands().find(Name);
  return it == Commands().end() ? nullptr : &it->second;
}

const TScriptExpectation* FindScriptExpectation(const std::string& Name) {
  auto it = Expectations().find(Name);
  return it == Expectations().end() ? nullptr : &it->second;
}

// Rejects empty text, trailing characters and out-of-range values: with Low 1 and High 9, "7"
// gives true, while "7x" and "12" give false. Value is written even when the answer is false.
bool ScriptNumber(const std::string& Text, long Low, long High, long& Value) {
  char* end = nullptr;
  Value = std::strtol(Text.c_str(), &end, 10);
  return !Text.empty() && !*end && Value >= Low && Value <= High;
}

// ---------------------------------------------------------------------------------------
// Reading the script.

namespace {

// Stream extraction splits at any whitespace, so blank text gives no words and a trailing '\r' is
// dropped.
std::vector<std::string> Split(const std::string& Text) {
  std::vector<std::string> words;
  std::istringstream in(Text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The text after the first Count words of Text.
std::string After(const std::string& Text, std::size_t Count) {
  // Skips Count words, then the blanks after them, and trims trailing blanks and '\r': After("key
  // a b\r", 1) gives "a b".
  std::size_t i = 0;
  for (std::size_t n = 0; n < Count; ++n) {
    while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
    while (i < Text.size() && Text[i] != ' ' && Text[i] != '\t') ++i;
  }
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  std::size_t end = Text.size();
  while (end > i && (Text[end - 1] == ' ' || Text[end - 1] == '\t' || Text[end - 1] == '\r')) --end;
  return Text.substr(i, end - i);
}

// Accepts 0 to 3600000 milliseconds, one hour at most.
bool ParseWithin(const std::string& Text, int& Ms) {
  char* end = nullptr;
  const long v = std::strtol(Text.c_str(), &end, 10);
  if (Text.empty() || *end || v < 0 || v > 3600000) return false;
  Ms = static_cast<int>(v);
  return true;
}

}  // namespace

TScriptRunner::TScriptRunner(TRunOptions Options, std::string StartFolder)
    : FOptions(std::move(Options)), FStartFolder(std::move(StartFolder)) {}

TScriptRunner::~TScriptRunner() {
  // The form is deleted while the clock and joystick provider are still installed; only then are
  // they taken away.
  EndGame();
  platform::SetJoystickProvider(nullptr);
  platform::InstallClock(nullptr);
  platform::SetProgramFolder("");
  if (!FProgramFolder.empty()) {
    std::error_code ec;
    fs::remove_all(FProgramFolder, ec);  // the links go, not what they point at
  }
}

// The script is read with no size limit, and reading continues past a bad line so every error is
// printed before false is returned.
bool TScriptRunner::Load() {
  std::string bytes, why;
  if (platform::ReadFileLimited(ScriptPath(FOptions.Script), bytes, static_cast<std::size_t>(-1), &why) !=
      platform::TReadResult::Ok) {
    std::fprintf(stderr, "orbanel-script: cannot read the script %s (%s)\n", FOptions.Script.c_str(), why.c_str());
    return false;
  }
  std::istringstream in(bytes);
  bool good = true;
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    // '#' starts a comment anywhere on the line, even inside free text.
    const std::size_t hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    std::vector<std::string> words = Split(text);
    if (words.empty()) continue;
    TScriptLine line;
    line.Number = number;
    std::string error;
    std::size_t used = 1;
    // "expect within 500 screen x" makes used 3, so Command is "screen" and Words and Rest start
    // at word 4. Without "within", the name is word 1 and the arguments start at word 2.
    if (words[0] == "expect") {
      if (words.size() >= 3 && words[1] == "within") {
        if (!ParseWithin(words[2], line.WithinMs)) error = "\"within\" takes milliseconds, not \"" + words[2] + "\"";
        used = 3;
      }
      // A bad "within" already set an error, so the name is not looked at.
      if (error.empty() && words.size() <= used) error = "expect what? (screen, sound, music, text, sprite, message, ini)";
      if (error.empty()) {
        line.Command = words[used];
        ++used;
        const TScriptExpectation* e = FindScriptExpectation(line.Command);
        if (!e) error = "no expectation \"" + line.Command + "\"";
        line.Words.assign(words.begin() + static_cast<std::ptrdiff_t>(used), words.end());
        line.Rest = After(text, used);
        // Check runs only for a known expectation, since error is still empty only when e was
        // found.
        if (error.empty() && e->Check) error = e->Check(line);
        // The prefix lets RunLine tell expectations from commands and strip its seven characters
        // back off.
        line.Command = "expect " + line.Command;
      }
    } else {
      line.Command = words[0];
      line.Words.assign(words.begin() + 1, words.end());
      line.Rest = After(text, 1);
      const TScriptCommand* c = FindScriptCommand(line.Command);
      if (!c) error = "no command \"" + line.Command + "\"";
      else if (c->Check) error = c->Check(line);
    }
    if (!error.empty()) {
      std::fprintf(stderr, "%s:%d: %s\n", FOptions.Script.c_str(), number, error.c_str());
      good = false;
      continue;
    }
    FLines.push_back(std::move(line));
  }
  return good;
}

// ---------------------------------------------------------------------------------------
// Starting and ending the game.

bool TScriptRunner::MakeProgramFolder() {
  std::error_code ec;
  // Made absolute so the link still points at the data folder from inside the temporary folder.
  const fs::path data = fs::absolute(fs::path(ScriptPath(FOptions.DataDir)), ec);
  if (!fs::is_directory(data, ec)) {
    std::fprintf(stderr, "orbanel-script: no data folder %s (mkdata makes one)\n", data.string().c_str());
    return false;
  }
  // mkdtemp replaces the XXXXXX in place, so the buffer must stay writable.
  std::string pattern = (fs::temp_directory_path(ec) / "orbanel-script-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "orbanel-script: cannot make a temporary folder\n");
    return false;
  }
  // Set as soon as the folder exists, so the destructor removes it even when a later step fails.
  FProgramFolder = pattern;
  const fs::path folder(FProgramFolder);
  fs::create_directory_symlink(data, folder / "data", ec);
  if (ec) {
    std::fprintf(stderr, "orbanel-script: cannot link the data folder: %s\n", ec.message().c_str());
    return false;
  }
  // The music library (and its WMA add-on, when built) from beside the runner.
  const fs::path here(platform::ExeDir());
  // A library not found beside the runner is simply left out of the program folder.
  for (const char* lib : {"bass.dll", "basswma.dll"})
    if (fs::exists(here / lib)) fs::create_symlink(here / lib, folder / lib, ec);
  const fs::path ini = folder / "game.INI";
  // NoIni is tested first; main never lets both NoIni and IniFile be set.
  if (FOptions.NoIni) {
    // The game's first start: it makes its settings file when it leaves.
  } else if (FOptions.IniFile.empty()) {
    if (!game::WriteDefaultGameIni(ini.string())) {
      std::fprintf(stderr, "orbanel-script: cannot write %s\n", ini.string().c_str());
      return false;
    }
  } else if (fs::is_directory(ScriptPath(FOptions.IniFile), ec)) {
    // A settings file that cannot be read: a folder in its place.
    fs::create_directory(ini, ec);
    if (ec) {
      std::fprintf(stderr, "orbanel-script: cannot make the folder %s\n", ini.string().c_str());
      return false;
    }
  } else if (fs::is_fifo(ScriptPath(FOptions.IniFile), ec)) {
    // Another one: a named pipe, which no writer ever opens.
    if (::mkfifo(ini.c_str(), 0644) != 0) {
      std::fprintf(stderr, "orbanel-script: cannot make the named pipe %s\n", ini.string().c_str());
      return false;
    }
  } else {
    fs::copy_file(ScriptPath(FOptions.IniFile), ini, ec);
    if (ec) {
      std::fprintf(stderr, "orbanel-script: cannot copy %s: %s\n", FOptions.IniFile.c_str(), ec.message().c_str());
      return false;
    }
  }
  return true;
}

bool TScriptRunner::Start() {
  // The folder must exist before it is made the program folder, and the clock and joystick are
  // installed before the game is created, so the game sees them from its start.
  if (!MakeProgramFolder()) return false;
  platform::SetProgramFolder(FProgramFolder);
  platform::InstallClock(&FClock);
  // The music library mixes silently, and only when this runner moves its clock on.
  ::setenv("ORB_MUSICLIB_MANUAL_CLOCK", "1", 1);
  // FStick keeps the id that JoystickAxes and JoystickButton address.
  FStick = FSticks.Attach("Scripted joystick", 2, 8);
  platform::SetJoystickProvider(&FSticks);
  return StartGame();
}

bool TScriptRunner::Restart() {
  EndGame();
  // What a new process would find: no windows, boxes or frames, the desktop's gamma.
  platform::headless::Reset();
  platform::ResetApplication();
  platform::DDrawResetDisplay();
  // Sound numbers count from the game's start, so a new game starts matching from 0.
  SoundMark = 0;
  return StartGame();
}

bool TScriptRunner::StartGame() {
  FForm = game::CreateGame();
  if (!FForm) {
    std::fprintf(stderr, "orbanel-script: the game did not start\n");
    // Run may still run the lines marked AfterEnd on what the game said before it stopped.
    FGameDidNotStart = true;
    return false;
  }
  FForm->Show();
  // The library the game loaded, found by its path without loading it again.
  const std::string bass = platform::ExeDir() + "bass.dll";
  // RTLD_NOLOAD yields a handle only when the library is already loaded; dlclose drops the extra
  // reference this call added.
  if (void* lib = ::dlopen(bass.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    FMusicAdvance = reinterpret_cast<void (*)(unsigned)>(::dlsym(lib, "ORB_MusicLibAdvance"));
    ::dlclose(lib);
  }
  // One pass of messages before the first script line runs.
  platform::Application->ProcessMessages();
  return true;
}

void TScriptRunner::EndGame() {
  if (!FForm) return;
  // Lookups are gathered before the form goes, so those of every game run across restarts end up
  // in one set, each pair once.
  FLookups.insert(FForm->Lookups.begin(), FForm->Lookups.end());
  delete FForm;
  FForm = nullptr;
}

// ---------------------------------------------------------------------------------------
// Frames and input.

void TScriptRunner::Frame() {
  if (!FForm) return;
  if (BeforeFrame) BeforeFrame(*this);
  // BeforeFrame can leave the game ended, so the form is checked again before the clock moves.
  if (!FForm) return;
  // The clock moves before the messages are taken, so timers that fall due within this frame fire
  // in this same pass.
  FClock.Advance(static_cast<std::uint32_t>(FOptions.FrameMs));
  if (FMusicAdvance) FMusicAdvance(static_cast<unsigned>(FOptions.FrameMs));
  platform::TApplication* app = platform::Application;
  app->ProcessMessages();
  if (!app->Terminated() && app->OnIdle) {
    bool done = false;
    app->OnIdle(app, done);
  }
  // The game left through its own exit: the frame has returned, the form goes.
  if (app->Terminated()) EndGame();
}

void TScriptRunner::Frames(int Count) {
  // Stops early once the game has ended.
  for (int i = 0; i < Count && FForm; ++i) Frame();
}

// With FrameMs 16 and Ms 50, Done is tested at 0, 16, 32 and 48 with a frame after each, then once
// more at 64 before answering. With Ms 0, Done is tested twice and no frame runs.
bool TScriptRunner::FramesUntil(int Ms, const std::function<bool()>& Done) {
  for (int waited = 0;; waited += FOptions.FrameMs) {
    if (Done()) return true;
    if (waited >= Ms || !FForm) return Done();
    Frame();
  }
}

namespace {
// Window 0 when the game has ended.
platform::TBackendWindow GameWindow(game::TMainForm* Form) {
  return Form ? platform::BackendWindowOf(Form->Handle()) : 0;
}
}  // namespace

void TScriptRunner::Key(unsigned VirtualKey, bool Down) {
  platform::headless::InjectKey(platform::ScancodeOfVirtualKey(VirtualKey), Down, GameWindow(FForm));
}

void TScriptRunner::Text(const std::string& Utf8) { platform::headless::InjectText(Utf8, GameWindow(FForm)); }

void TScriptRunner::MouseMove(int X, int Y) {
  FMouseX = X;
  FMouseY = Y;
  platform::headless::InjectMouseMove(X, Y, GameWindow(FForm));
}

void TScriptRunner::MouseButton(int Button, bool Down) {
  platform::headless::InjectMouseButton(Button, Down, FMouseX, FMouseY, GameWindow(FForm));
}

void TScriptRunner::JoystickAxes(int X, int Y) {
  // Script units of a thousandth of full deflection: 1000 gives 32767 and 500 gives 16383, by
  // integer division.
  FSticks.SetAxis(FStick, 0, X * 32767 / 1000);
  FSticks.SetAxis(FStick, 1, Y * 32767 / 1000);
}

// Buttons are numbered from 1 in the script and from 0 by the provider.
void TScriptRunner::JoystickButton(int Button, bool Down) { FSticks.SetButton(FStick, Button - 1, Down); }

void TScriptRunner::WindowEvent(const std::string& What) {
  namespace headless = platform::headless;
  const platform::TBackendWindow w = GameWindow(FForm);
  // Nothing happens once the window is gone, and an unknown What is ignored.
  if (!w) return;
  if (What == "lost" || What == "back") headless::InjectFocus(w, What == "back");
  else if (What == "minimise") headless::MinimizeByUser(w);
  else if (What == "restore") headless::RestoreByUser(w);
  else if (What == "expose") headless::Expose(w);
}

// ---------------------------------------------------------------------------------------
// Running.

std::string TScriptRunner::ScriptPath(const std::string& Path) const {
  // Absolute and empty paths are returned unchanged; others are joined to the start folder.
  if (Path.empty() || Path[0] == '/') return Path;
  return (fs::path(FStartFolder) / Path).string();
}

void TScriptRunner::Fail(const TScriptLine& Line, const std::string& Message) {
  ++FFailed;
  // Failures go to stdout; the errors found by Load go to stderr.
  std::printf("%s:%d: %s\n", FOptions.Script.c_str(), Line.Number, Message.c_str());
}

void TScriptRunner::RunLine(const TScriptLine& Line) {
  if (Line.Command.rfind("expect ", 0) == 0) {
    // Load kept only lines whose expectation or command was found, so these lookups cannot come
    // back null.
    const TScriptExpectation& e = *FindScriptExpectation(Line.Command.substr(7));
    // Once the game has ended, an expectation not marked AfterEnd fails at once without being
    // tested.
    if (Ended() && !e.AfterEnd) {
      Fail(Line, Line.Command + ": the game has ended");
      return;
    }
    std::string found;
    // Without "within", WithinMs is -1 and becomes 0, so the test is decided at once with no frame
    // run.
    const bool held = FramesUntil(std::max(Line.WithinMs, 0), [&] {
      // Cleared before each attempt, so the failure message shows what the last attempt found.
      found.clear();
      return e.Test(*this, Line, found);
    });
    if (held) Pass();
    else Fail(Line, Line.Command + " " + Line.Rest + ": " + (found.empty() ? std::string("not so") : "found " + found));
    // Runs whether the expectation passed or failed.
    if (e.Settled) e.Settled(*this);
    return;
  }
  const TScriptCommand& c = *FindScriptCommand(Line.Command);
  if (Ended() && !c.AfterEnd) {
    Fail(Line, Line.Command + ": the game has ended");
    return;
  }
  c.Run(*this, Line);
}

void TScriptRunner::Run() {
  for (const TScriptLine& line : FLines) RunLine(line);
  // Ending the game first adds the last form's lookups to the set before they are checked.
  EndGame();
  CheckLookups();
}

void TScriptRunner::CheckLookups() {
  const game::TDataManifest& m = game::DataManifest();
  for (const auto& [list, name] : FLookups) {
    const game::TManifestArchive* a = m.FindArchive(list);
    // A pair passes only when its archive exists and holds the name, looked up as a sound in a
    // sound archive and as a picture in any other; each missing pair counts one failure.
    if (a && (a->Kind == game::TManifestArchiveKind::Sounds ? a->FindSoundIndex(name) : a->FindPictureIndex(name)) >= 0)
      continue;
    ++FFailed;
    std::printf("%s: the game looked up \"%s\" in %s, which the data manifest does not hold\n",
                FOptions.Script.c_str(), name.c_str(), list.c_str());
  }
}

}  // namespace script
