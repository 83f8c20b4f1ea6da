// The scripted runner: the game's own loop on the headless backends with a manual clock,
// driven by a script of frames, waits, keys, text, mouse and joystick input, and checked by
// expectations (screen, sounds, music, texts, sprites, message boxes, the settings file).
//
// One frame moves the clock (and the music library's clock) on by the frame's length,
// lets the loop take every waiting message and due timer, and runs one pass of the frame
// timer. The game runs in a temporary program folder that holds links to the data folder
// and the music library and a copy of the settings file.
//
// The script's commands live in one table (ScriptCommands.cpp, and the play commands in
// ScriptCommands_play.cpp). A file of this program may
// add commands and expectations to it with RegisterScriptCommand and
// RegisterScriptExpectation from a static TScriptRegistrar, before the script is read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/Main.h"
#include "platform/core/Clock.h"
#include "platform/dinput/ScriptedJoystick.h"

namespace script {

// One line of a script: its number, its words after the command's own, and the rest of the
// line after the command (for commands that take free text).
struct TScriptLine {
  int Number = 0;
  std::string Command;             // "key", "expect screen", ...
  std::vector<std::string> Words;  // the arguments, split at blanks
  std::string Rest;                // the arguments as written
  int WithinMs = -1;               // "expect within MS ...": how long to wait; -1 none
};

class TScriptRunner;

// The autopilot of the play commands, "on", "god" or "off" (ScriptCommands_play.cpp).
void SetAutopilot(TScriptRunner& R, const std::string& Mode);

// A command: Check answers an error for arguments it cannot take ("" when fine); Run does it.
struct TScriptCommand {
  std::string Name;
  std::function<std::string(const TScriptLine&)> Check;
  std::function<void(TScriptRunner&, const TScriptLine&)> Run;
  bool AfterEnd = false;  // may run once the game has ended
};

// An expectation ("expect NAME ..."): Test answers whether it holds now, and what was found
// when it does not.
struct TScriptExpectation {
  std::string Name;
  std::function<std::string(const TScriptLine&)> Check;
  std::function<bool(TScriptRunner&, const TScriptLine&, std::string& Found)> Test;
  bool AfterEnd = false;
  // Called once the expectation is decided (sounds forget what they have matched).
  std::function<void(TScriptRunner&)> Settled;
};

void RegisterScriptCommand(TScriptCommand Command);
void RegisterScriptExpectation(TScriptExpectation Expectation);
const TScriptCommand* FindScriptCommand(const std::string& Name);
const TScriptExpectation* FindScriptExpectation(const std::string& Name);

// Whether Text is a whole decimal number within Low..High (its value in Value).
bool ScriptNumber(const std::string& Text, long Low, long High, long& Value);

// Runs Register at start-up: one static object per file of commands.
struct TScriptRegistrar {
  explicit TScriptRegistrar(void (*Register)()) { Register(); }
};

struct TRunOptions {
  std::string Script;
  std::string DataDir;  // the data folder to link
  std::string IniFile;  // empty: a fresh default "game.INI"; a folder: a folder of that name
  bool NoIni = false;   // no "game.INI" at all
  int FrameMs = 16;
};

class TScriptRunner {
 public:
  TScriptRunner(TRunOptions Options, std::string StartFolder);
  ~TScriptRunner();
  TScriptRunner(const TScriptRunner&) = delete;
  TScriptRunner& operator=(const TScriptRunner&) = delete;

  // Reads and checks the whole script; false (the errors printed) when a line is bad.
  bool Load();
  // Makes the program folder and starts the game; false (the reason printed) on failure.
  // When the game itself ended its start-up (a broken data folder), GameDidNotStart() is
  // true and Run may still check what it said (the lines that run after the end).
  bool Start();
  bool GameDidNotStart() const { return FGameDidNotStart; }
  // Ends the game (when it still runs, as a killed process ends: nothing saved) and starts
  // it anew in the same program folder, with the settings file as it was left; false (the
  // reason printed) when it did not start.
  bool Restart();
  // Runs every line; then the lookups of the game are checked against the data manifest.
  void Run();
  int Passed() const { return FPassed; }
  int Failed() const { return FFailed; }

  // For the commands --------------------------------------------------------------------
  game::TMainForm* Form() const { return FForm; }
  bool Ended() const { return FForm == nullptr; }
  int FrameMs() const { return FOptions.FrameMs; }
  // From the next frame on, frames of Ms milliseconds (a machine whose pace changes).
  void SetFrameMs(int Ms) { FOptions.FrameMs = Ms; }
  // Runs one frame; nothing once the game has ended.
  void Frame();
  void Frames(int Count);
  // Frames until Done answers true or Ms have passed; answers Done's last answer.
  bool FramesUntil(int Ms, const std::function<bool()>& Done);
  void Key(unsigned VirtualKey, bool Down);
  void Text(const std::string& Utf8);
  void MouseMove(int X, int Y);
  void MouseButton(int Button, bool Down);
  void JoystickAxes(int X, int Y);
  void JoystickButton(int Button, bool Down);
  // What the desktop does to the game's window, as the backend reports it: "lost" (another
  // window takes the focus), "back" (the focus comes back), "minimise" and "restore" (by
  // the window manager), "expose" (uncovered).
  void WindowEvent(const std::string& What);
  int MouseX() const { return FMouseX; }
  int MouseY() const { return FMouseY; }
  // Records the outcome of a checked line.
  void Pass() { ++FPassed; }
  void Fail(const TScriptLine& Line, const std::string& Message);
  // A path of the script (relative to the folder the runner started in).
  std::string ScriptPath(const std::string& Path) const;
  const std::string& ProgramFolder() const { return FProgramFolder; }
  const TRunOptions& Options() const { return FOptions; }
  // The number (counted from the game's start, as SoundsLogged counts) of the first sound
  // not yet matched by a sound expectation.
  std::size_t SoundMark = 0;
  // Runs at the start of every frame, before the clock moves on: the autopilot's hands on
  // the controls.
  std::function<void(TScriptRunner&)> BeforeFrame;

 private:
  bool MakeProgramFolder();
  bool StartGame();
  void RunLine(const TScriptLine& Line);
  void CheckLookups();
  void EndGame();

  TRunOptions FOptions;
  std::string FStartFolder;
  std::string FProgramFolder;
  std::vector<TScriptLine> FLines;
  platform::TManualClock FClock{0};
  platform::TScriptedJoystickProvider FSticks;
  std::uint32_t FStick = 0;
  void (*FMusicAdvance)(unsigned) = nullptr;
  game::TMainForm* FForm = nullptr;
  std::set<std::pair<std::string, std::string>> FLookups;
  int FPassed = 0, FFailed = 0;
  bool FGameDidNotStart = false;
  int FMouseX = 0, FMouseY = 0;
};

}  // namespace script
