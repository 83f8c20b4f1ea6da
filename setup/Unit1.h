// The setup program's dialog: four tabs that show and edit the "Options" and "Keys" of
// "game.INI" (graphics, sound, controls and the four movement and fire keys), the capture
// of those four keys, save-and-start through the launcher, and the exit with its prompt
// (TForm2, Unit2). It owns the dialog's settings while it runs; the file is read once at
// creation and written only when the user saves.
#pragma once

#include <cstdint>
#include <string>

#include "framework/devices/DXInput.h"
#include "platform/toolkit/Buttons.h"
#include "platform/toolkit/ComCtrls.h"
#include "platform/toolkit/ExtCtrls.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/StdCtrls.h"
#include "setup/CoolCtrls.h"
#include "setup/Std2.h"

namespace setup {

class TForm2;

// The dialog's settings, one per key of "Options".
struct TSetupSettings {
  bool UDI = false;
  bool FPS = false;
  bool RocketSmoke = false;
  std::int32_t Brightness = 0;
  std::int32_t SoundFxLevel = 0;
  std::int32_t MusicLevel = 0;
  std::int32_t RadioVoxLevel = 0;
  std::int32_t Channels = 0;   // 0 mono, 1 stereo, 2 reverse
  std::int32_t Splinters = 0;  // 0 off, 1 medium, 2 high
  std::int32_t Controls = 0;   // 1 mouse, 2 keyboard, 3 joystick
  std::int32_t Bumpiness = 0;  // 0 off, 1 on
};

// "Keys" Left, Right, Primary and Secondary: elements of the keyboard's KeyAssigns (the
// first slot of liLeft, liRight, liButton3 and liButton4).
inline constexpr const char* KeyNames[4] = {"Left", "Right", "Primary", "Secondary"};
inline constexpr int KeyElements[4] = {6, 9, 18, 21};

// Whether the game's keyboard can ever report the virtual-key code: some key of the shared
// keyboard table sends it and the game's keyboard maps that key's scan code back to it.
// False for 0 and for keys the game's keyboard leaves out ("-" and "`" among them).
bool GameKeyboardReports(int VirtualKey);

// The program started by save-and-start, in the program's own folder.
inline constexpr const char* GameCommandLine = "Orbanel.exe";

// The message for a failed start of the game: what failed and why, in the user's words.
std::string StartFailureText(const std::string& CommandLine, TzcRunError Error, int RealErrorCode);

class TForm1 : public platform::TForm {
 public:
  // Builds the dialog and runs FormCreate: the settings are read from IniPath (by default
  // "game.INI" in the current folder) and shown.
  explicit TForm1(platform::TComponent* AOwner, std::string IniPath = {});
  std::string ClassName() const override { return "TForm1"; }

  platform::TBitBtn* BitBtn1 = nullptr;  // save and start
  platform::TBitBtn* BitBtn2 = nullptr;  // exit
  platform::TPageControl* PageControl1 = nullptr;
  platform::TTabSheet* TabSheet1 = nullptr;
  platform::TTabSheet* TabSheet2 = nullptr;
  platform::TTabSheet* TabSheet3 = nullptr;
  platform::TTabSheet* TabSheet4 = nullptr;
  platform::TImage* Image1 = nullptr;
  TCoolLabel* CoolLabel1 = nullptr;
  TCoolLabel* CoolLabel2 = nullptr;
  TCoolLabel* CoolLabel3 = nullptr;
  TCoolLabel* CoolLabel4 = nullptr;
  TCoolLabel* CoolLabel5 = nullptr;
  TCoolLabel* CoolLabel6 = nullptr;
  TCoolLabel* CoolLabel7 = nullptr;
  TCoolLabel* CoolLabel8 = nullptr;
  TCoolLabel* CoolLabel9 = nullptr;
  TCoolLabel* CoolLabel10 = nullptr;
  TCoolTrackBar* CoolTrackBar1 = nullptr;  // brightness
  TCoolTrackBar* CoolTrackBar2 = nullptr;  // effects volume
  TCoolTrackBar* CoolTrackBar3 = nullptr;  // music volume
  TCoolTrackBar* CoolTrackBar4 = nullptr;  // voice volume
  platform::TBitBtn* BitBtn3 = nullptr;   // rocket smoke
  platform::TBitBtn* BitBtn4 = nullptr;   // splinters
  platform::TBitBtn* BitBtn5 = nullptr;   // bumpiness
  platform::TBitBtn* BitBtn6 = nullptr;   // FPS
  platform::TBitBtn* BitBtn7 = nullptr;   // controls
  platform::TBitBtn* BitBtn8 = nullptr;   // choose the keys
  platform::TBitBtn* BitBtn9 = nullptr;   // channels
  platform::TBitBtn* BitBtn10 = nullptr;  // DirectInput for the joystick
  platform::TLabel* Label1 = nullptr;
  platform::TLabel* Label2 = nullptr;
  platform::TLabel* Label3 = nullptr;
  platform::TLabel* Label4 = nullptr;
  framework::TDXInput* DXInput = nullptr;
  platform::TTimer* Timer1 = nullptr;
  TzcRunProg* zcRunProg1 = nullptr;

  // The exit prompt; set by the program block once both forms exist.
  TForm2* Prompt = nullptr;

  TSetupSettings Settings;
  // 0 idle, 1..4 waiting for the left, right, primary and secondary key.
  int KeyCaptureStep = 0;
  // A key-down counts only after a key-up.
  bool KeyReleased = false;

  const std::string& IniPath() const { return FIniPath; }
  // The key code in element Element of the keyboard's KeyAssigns.
  std::int32_t& KeyAssign(int Element);

  void FormCreate(platform::TObject* Sender);
  // Reads every key, taking the shared default for one that is missing or not a number;
  // the first value that is not a number is reported.
  void LoadIniFile();
  // Writes "Options" and "Keys" into the file as it is now, keeping every other line; one
  // save. False (with the reason in *Why) when the file may not or cannot be written.
  bool SaveIniFile(std::string* Why = nullptr);
  // SaveIniFile, with a failure shown to the user.
  bool SaveIniFileOrSay();
  void UpDateOptions();

  void BitBtn1Click(platform::TObject* Sender);
  void BitBtn2Click(platform::TObject* Sender);
  void BitBtn3Click(platform::TObject* Sender);
  void BitBtn4Click(platform::TObject* Sender);
  void BitBtn5Click(platform::TObject* Sender);
  void BitBtn6Click(platform::TObject* Sender);
  void BitBtn7Click(platform::TObject* Sender);
  void BitBtn8Click(platform::TObject* Sender);
  void BitBtn9Click(platform::TObject* Sender);
  void BitBtn10Click(platform::TObject* Sender);
  void CoolTrackBar1Change(platform::TObject* Sender);
  void CoolTrackBar2Change(platform::TObject* Sender);
  void CoolTrackBar3Change(platform::TObject* Sender);
  void CoolTrackBar4Change(platform::TObject* Sender);
  void FormKeyDown(platform::TObject* Sender, platform::WORD& Key, platform::TShiftState Shift);
  void FormKeyUp(platform::TObject* Sender, platform::WORD& Key, platform::TShiftState Shift);
  void Label1Click(platform::TObject* Sender);
  void Timer1Timer(platform::TObject* Sender);
  void OnBeforeRun1(platform::TObject* Sender);
  void zcRunProg1Error(platform::TObject* Sender, TzcRunError Error, int RealErrorCode);
  // A close asked by the window system: the exit button's way, and never during capture
  // or while the prompt is up.
  void FormClose(platform::TObject* Sender, platform::TCloseAction& Action);

  // Closes the dialog for good (the program ends with it).
  void Leave();
  // Whether the game was asked to start and failed.
  bool GameStartFailed() const { return FGameStartFailed; }

 private:
  void BuildForm();
  void BuildGraphicsPage();
  void BuildSoundPage();
  void BuildControlsPage();
  void LoadTitlePicture();
  // A framed setting name on Page at row Top.
  TCoolLabel* RowLabel(platform::TTabSheet* Page, int Top, const char* Caption);
  platform::TBitBtn* Button(platform::TWinControl* Parent, int Left, int Top, int Width, const char* Caption,
                            void (TForm1::*Click)(platform::TObject*));
  TCoolTrackBar* TrackBar(platform::TTabSheet* Page, int Top, std::int32_t Max, std::int32_t Position,
                          void (TForm1::*Change)(platform::TObject*));
  platform::TLabel* PromptLabel(int Top, const char* Caption);
  // Ends capture step Step with its label showing Caption, and shows the next prompt.
  void CaptureStep(int Step, platform::WORD Key);
  std::string FIniPath;
  bool FLeaving = false;
  bool FGameStartFailed = false;
};

}  // namespace setup
