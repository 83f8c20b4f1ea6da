// The game on the headless backends for a test: a temporary program folder holding a
// default "game.INI" and a link to a data folder made once per test program from the data
// manifest (every picture a flat sheet of its cells, every sound a short tone, the DejaVu
// face as the game's font; no music library), and a manual clock moved frame by frame.
#pragma once

#include <functional>
#include <string>

#include "PlatformFixture.h"
#include "game/Main.h"

namespace testing_support {

class GameFixture : public PlatformFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the game: creates the main form (its start-up) and shows it. False when the
  // start-up failed; Form is then nullptr.
  bool Start();
  // One frame of Ms milliseconds: the clock moves on, the loop takes every waiting message
  // and due timer, and the frame timer runs once.
  void Frame(int Ms = 16);
  void Wait(int Ms, int FrameMs = 16);
  // Through the intro (Escape once the first picture shows) to the faded-in main menu.
  void ToMainMenu();
  void MoveTo(int X, int Y);
  // Moves there, presses the left button for a frame and lets it go.
  void Click(int X, int Y);
  void Key(unsigned VirtualKey);
  // The settings file of the program folder, and a value written into it before Start.
  std::string IniPath() const;
  void SetIni(const std::string& Section, const std::string& Key, const std::string& Value);
  // A file of the data folder moved away, or written, for this test only (the folder
  // becomes a private copy).
  void RemoveDataFile(const std::string& Relative);
  void WriteDataFile(const std::string& Relative, const std::string& Bytes);
  // The texts of the message boxes shown so far.
  std::vector<std::string> Messages() const;
  // How many times a sound was started since the test began.
  int Played(const std::string& Sound) const;

  game::TMainForm* Form = nullptr;
  std::string Folder;
  // Set when the music library runs on its manual clock: each frame moves it on too.
  void (*MusicAdvance)(unsigned Milliseconds) = nullptr;

 private:
  std::string FStartDir;
};

}  // namespace testing_support
