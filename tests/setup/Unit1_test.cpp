// The setup program's dialog and its exit prompt on the headless backend: the settings file
// read and written, the buttons and bars, the key capture, leaving in every way, and the
// start of the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NamedPipe.h"
#include "PlatformFixture.h"
#include "game/DataManifest.h"
#include "platform/core/Paths.h"
#include "platform/core/VirtualKeys.h"
#include "platform/gdi/JPEGImage.h"
#include "setup/SetupProgram.h"

using namespace setup;
using namespace platform;
namespace fs = std::filesystem;

namespace {

// A settings file as players have them: CRLF line ends, a comment, the records in code
// page 1251 ("Жора"), keys and sections the dialog does not know, and no end on the last line.
const std::string kFullIni =
    "; settings\r\n[Options]\r\nUDI=1\r\nFPS=0\r\nBrightness=30\r\nSoundFxLevel=4\r\nMusicLevel=10\r\n"
    "RadioVoxLevel=0\r\nChannels=0\r\nSplinters=1\r\nRocketSmoke=0\r\nControls=3\r\nBumpiness=1\r\nVolume=11\r\n"
    "\r\n[Keys]\r\nLeft=65\r\nRight=68\r\nPrimary=17\r\nSecondary=32\r\n[Table]\r\nn1=\xC6\xEE\xF0\xE0\r\n"
    "s1=1234567\r\n[Mods]\r\nLeft=1\n[eB]\r\ne=0701";

class SetupTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    char tmpl[] = "/tmp/orb_setup_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    FStartDir = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(Dir));
    SetProgramFolder(Dir);
    StartUnits();
  }
  void TearDown() override {
    PlatformFixture::TearDown();
    SetCurrentDir(FStartDir);
    SetProgramFolder("");
    fs::remove_all(Dir);
  }

  std::string IniPath() const { return Dir + "/game.INI"; }
  void WriteIni(const std::string& Bytes) const { std::ofstream(IniPath(), std::ios::binary) << Bytes; }
  std::string ReadIni() const {
    std::ifstream f(IniPath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // The program block: the dialog reads the file in the current folder and shows.
  void Open() {
    const TSetupForms f = CreateSetup();
    Dialog = f.Dialog;
    Prompt = f.Prompt;
    Dialog->Show();
    Application->ProcessMessages();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : headless::MessageBoxes()) out.push_back(b.Text);
    return out;
  }
  void Key(UINT Vk, bool Down) {
    headless::InjectKey(ScancodeOfVirtualKey(Vk), Down);
    Application->ProcessMessages();
  }
  void Press(UINT Vk) {
    Key(Vk, true);
    Key(Vk, false);
  }
  void CloseFromWindowSystem(TForm* Form) {
    TBackendEvent e;
    e.Kind = TBackendEventKind::CloseRequest;
    e.Window = BackendWindowOf(Form->Handle());
    headless::InjectEvent(e);
    Application->ProcessMessages();
  }
  std::vector<std::int32_t> Keys() {
    std::vector<std::int32_t> out;
    for (int e : KeyElements) out.push_back(Dialog->KeyAssign(e));
    return out;
  }
  std::vector<std::string> PromptLabels() {
    std::vector<std::string> out;
    for (TLabel* l : {Dialog->Label1, Dialog->Label2, Dialog->Label3, Dialog->Label4})
      out.push_back(l->Visible() ? l->Caption() : "-");
    return out;
  }
  // A stub game in the program folder: it writes where it ran and its arguments.
  void MakeStubGame() const {
    const std::string path = Dir + "/Orbanel";
    std::ofstream(path) << "#!/bin/sh\n{ pwd -P; echo \"$#\"; } > ran.tmp && mv ran.tmp ran.txt\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  std::string WaitForStub() const {
    const std::string path = Dir + "/ran.txt";
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string Dir;
  TForm1* Dialog = nullptr;
  TForm2* Prompt = nullptr;

 private:
  std::string FStartDir;
};

std::vector<std::string> Captions(TForm1* D) {
  std::vector<std::string> out;
  for (TControl* c : {D->BitBtn3, D->BitBtn4, D->BitBtn5, D->BitBtn6, D->BitBtn7, D->BitBtn9, D->BitBtn10})
    out.push_back(c->Caption());
  return out;
}

std::vector<std::int32_t> Positions(TForm1* D) {
  return {D->CoolTrackBar1->Position(), D->CoolTrackBar2->Position(), D->CoolTrackBar3->Position(),
          D->CoolTrackBar4->Position()};
}

// ---------------------------------------------------------------------------------------
// The dialog as it stands

TEST_F(SetupTest, TheDialogHasItsTabsRowsAndTitles) {
  Open();
  EXPECT_EQ(Application->Title, "Vantorix Setup programm");
  EXPECT_EQ(Dialog->Caption(), "Ванторикс Установочная программа");
  EXPECT_EQ(Dialog->ClientWidth(), 529);
  EXPECT_EQ(Dialog->ClientHeight(), 445);
  EXPECT_TRUE(Dialog->KeyPreview);
  ASSERT_EQ(Dialog->PageControl1->PageCount(), 4);
  std::vector<std::string> tabs;
  for (int i = 0; i < 4; ++i) tabs.push_back(Dialog->PageControl1->Pages(i)->Caption());
  EXPECT_EQ(tabs, (std::vector<std::string>{"Основное", "Графика", "Звук", "Управление"}));
  EXPECT_EQ(Dialog->PageControl1->ActivePage(), Dialog->TabSheet1);
  EXPECT_EQ(Dialog->BitBtn1->Caption(), "Сохранить настройки и запустить игру");
  EXPECT_EQ(Dialog->BitBtn2->Caption(), "Выход");
  EXPECT_EQ(Dialog->BitBtn8->Caption(), "Выбрать клавиши");
  for (TControl* b : {Dialog->BitBtn3, Dialog->BitBtn4, Dialog->BitBtn5}) {
    EXPECT_EQ(b->Hint, "Reduce this options for capacity.");
    EXPECT_TRUE(b->ShowHint);
  }
  EXPECT_EQ(Dialog->CoolTrackBar1->MaxValue(), 100);
  EXPECT_EQ(Dialog->CoolTrackBar4->MaxValue(), 10);
  EXPECT_EQ(PromptLabels(), (std::vector<std::string>{"-", "-", "-", "-"}));
  EXPECT_EQ(Dialog->zcRunProg1->CmdLine, "Orbanel.exe");
  EXPECT_FALSE(Dialog->zcRunProg1->Wait);
  EXPECT_FALSE(Prompt->Visible());
  EXPECT_EQ(Prompt->Caption(), "");
  EXPECT_EQ(Prompt->Label1->Caption(), "Сохранить новые установки?");
  EXPECT_EQ(Prompt->BitBtn1->Caption(), "Сохранить");
  EXPECT_EQ(Prompt->BitBtn2->Caption(), "Не сохранять");
}

// Neither window can be resized: the dialog has a single border with the minimise and
// maximise icons only, the prompt a single border and no icons.
TEST_F(SetupTest, TheDialogAndThePromptHaveSingleBorders) {
  Open();
  Dialog->BitBtn2->Click();
  ASSERT_TRUE(Prompt->Visible());
  EXPECT_EQ(Dialog->BorderStyle(), TFormBorderStyle::bsSingle);
  EXPECT_EQ(Dialog->BorderIcons(), biMinimize | biMaximize);
  EXPECT_EQ(FrameOf(Dialog), bwMinimizeBox | bwMaximizeBox);
  EXPECT_EQ(Prompt->BorderStyle(), TFormBorderStyle::bsSingle);
  EXPECT_EQ(Prompt->BorderIcons(), 0u);
  EXPECT_EQ(FrameOf(Prompt), 0u);
}

// The title picture is the data folder's; without it, or with a file that is no picture,
// the first tab shows nothing and says nothing.
TEST_F(SetupTest, TheTitlePictureComesFromTheDataFolderOrIsLeftEmpty) {
  EXPECT_NE(std::find(game::DataManifest().Files.begin(), game::DataManifest().Files.end(), "graphic\\title.jpg"),
            game::DataManifest().Files.end());
  Open();
  EXPECT_EQ(Dialog->Image1->Picture().Graphic(), nullptr);
  EXPECT_TRUE(Dialog->Image1->Stretch());
  EXPECT_EQ(Dialog->Image1->Width, Dialog->TabSheet1->Width);
  EXPECT_EQ(Dialog->Image1->Height, Dialog->TabSheet1->Height);

  fs::create_directories(Dir + "/data/graphic");
  TBitmap b;
  b.SetSize(40, 30);
  b.SetPixelRGB(5, 5, 0xFF0000);
  TJPEGImage jpeg;
  jpeg.Assign(&b);
  jpeg.SaveToFile(Dir + "/data/graphic/title.jpg");
  ResetApplication();
  Open();
  ASSERT_NE(Dialog->Image1->Picture().Graphic(), nullptr);
  EXPECT_EQ(Dialog->Image1->Picture().Width(), 40);

  std::ofstream(Dir + "/data/graphic/title.jpg", std::ios::binary) << "\xFF\xD8\xFF not really a picture";
  ResetApplication();
  Open();
  EXPECT_EQ(Dialog->Image1->Picture().Graphic(), nullptr);
  EXPECT_TRUE(Boxes().empty());
}

// ---------------------------------------------------------------------------------------
// Reading the file

TEST_F(SetupTest, EveryValueOfTheFileIsShown) {
  WriteIni(kFullIni);
  Open();
  const TSetupSettings& s = Dialog->Settings;
  EXPECT_TRUE(s.UDI);
  EXPECT_FALSE(s.FPS);
  EXPECT_EQ(s.Brightness, 30);
  EXPECT_EQ(s.Controls, 3);
  EXPECT_EQ(Captions(Dialog), (std::vector<std::string>{"Выкл", "Средний", "Вкл", "Выкл", "Джойстик", "Моно",
                                                        "Использовать direct input для джойстика: ВКЛ"}));
  EXPECT_EQ(Positions(Dialog), (std::vector<std::int32_t>{30, 4, 10, 0}));
  EXPECT_EQ(Dialog->CoolTrackBar1->BarColor(), 60);
  EXPECT_EQ(Dialog->CoolTrackBar3->BarColor(), 200);
  EXPECT_EQ(Keys(), (std::vector<std::int32_t>{65, 68, 17, 32}));
  EXPECT_TRUE(Boxes().empty());
}

// Mended: a missing file or key, or a value that is not a number, takes the shared
// default; every other key is still read, the first bad value is reported, and the
// captions and bars show what was read.
TEST_F(SetupTest, MissingAndBadValuesTakeTheSharedDefaultsAndTheRestIsStillRead) {
  Open();  // no file at all
  EXPECT_EQ(Captions(Dialog), (std::vector<std::string>{"Вкл", "Высокий", "Вкл", "Выкл", "Мышь", "Стерео",
                                                        "Использовать direct input для джойстика: ВКЛ"}));
  EXPECT_EQ(Positions(Dialog), (std::vector<std::int32_t>{50, 7, 7, 7}));
  EXPECT_EQ(Keys(), (std::vector<std::int32_t>{VK_LEFT, VK_RIGHT, VK_CONTROL, VK_SPACE}));
  EXPECT_TRUE(Boxes().empty());

  ResetApplication();
  WriteIni("[Options]\nUDI=0\nBrightness=bright\nSoundFxLevel=2\nChannels=\nControls=2\n[Keys]\nRight=x\nPrimary=90\n");
  Open();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"'bright' is not a valid integer value"}));
  EXPECT_EQ(headless::MessageBoxes()[0].Caption, "Vantorix Setup programm");
  EXPECT_FALSE(Dialog->Settings.UDI);
  EXPECT_EQ(Positions(Dialog), (std::vector<std::int32_t>{50, 2, 7, 7}));
  EXPECT_EQ(Dialog->Settings.Channels, 1);
  EXPECT_EQ(Dialog->BitBtn7->Caption(), "Клавиатура");
  EXPECT_EQ(Keys(), (std::vector<std::int32_t>{VK_LEFT, VK_RIGHT, 90, VK_SPACE}));

  // Saved as read: defaults, not zeros, where the file had none.
  ASSERT_TRUE(Dialog->SaveIniFile());
  const std::string saved = ReadIni();
  for (const char* line : {"Brightness=50\n", "Channels=1\n", "Controls=2\n", "Bumpiness=1\n", "Right=39\n",
                           "Primary=90\n", "Secondary=32\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;
}

TEST_F(SetupTest, AHugeBadValueIsQuotedShort) {
  WriteIni("[Keys]\nLeft=" + std::string(500, 'z') + "\n");
  Open();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "'" + std::string(64, 'z') + "...' is not a valid integer value");
}

// Kept: a value outside a button's list leaves its caption as the form had it, and the
// next press goes on from the value; a bar clamps and stores what it shows.
TEST_F(SetupTest, OutOfRangeValuesKeepTheirCaptionsAndBarsClamp) {
  WriteIni("[Options]\nControls=0\nSplinters=5\nBrightness=150\nRocketSmoke=7\nMusicLevel=-3\n");
  Open();
  EXPECT_EQ(Dialog->BitBtn7->Caption(), "Мышь");
  EXPECT_EQ(Dialog->BitBtn4->Caption(), "Высокий");
  EXPECT_EQ(Dialog->Settings.Brightness, 100);
  EXPECT_EQ(Dialog->CoolTrackBar1->Position(), 100);
  EXPECT_EQ(Dialog->Settings.MusicLevel, 0);
  EXPECT_TRUE(Dialog->Settings.RocketSmoke);
  std::vector<std::string> controls;
  for (int i = 0; i < 4; ++i) {
    Dialog->BitBtn7->Click();
    controls.push_back(std::to_string(Dialog->Settings.Controls) + " " + Dialog->BitBtn7->Caption());
  }
  EXPECT_EQ(controls, (std::vector<std::string>{"1 Мышь", "2 Клавиатура", "3 Джойстик", "1 Мышь"}));
  Dialog->BitBtn4->Click();
  EXPECT_EQ(Dialog->Settings.Splinters, 0);
  EXPECT_EQ(Dialog->BitBtn4->Caption(), "Выкл");
  ASSERT_TRUE(Dialog->SaveIniFile());
  EXPECT_NE(ReadIni().find("RocketSmoke=1\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// The buttons and bars

TEST_F(SetupTest, ButtonsCycleTheirSettingsAndBarsStoreTheirPositions) {
  WriteIni("[Options]\nUDI=0\nFPS=0\nRocketSmoke=0\nSplinters=0\nBumpiness=0\nChannels=0\n");
  Open();
  struct Case {
    TBitBtn* Button;
    std::vector<std::string> Captions;
  } cases[] = {
      {Dialog->BitBtn3, {"Вкл", "Выкл", "Вкл"}},
      {Dialog->BitBtn4, {"Средний", "Высокий", "Выкл"}},
      {Dialog->BitBtn5, {"Вкл", "Выкл", "Вкл"}},
      {Dialog->BitBtn6, {"Вкл", "Выкл", "Вкл"}},
      {Dialog->BitBtn9, {"Стерео", "Реверс", "Моно"}},
      {Dialog->BitBtn10,
       {"Использовать direct input для джойстика: ВКЛ", "Использовать direct input для джойстика: ВЫКЛ",
        "Использовать direct input для джойстика: ВКЛ"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
      c.Button->Click();
      seen.push_back(c.Button->Caption());
    }
    EXPECT_EQ(seen, c.Captions) << c.Button->Name();
  }
  const TSetupSettings& s = Dialog->Settings;
  EXPECT_TRUE(s.RocketSmoke && s.FPS && s.UDI);
  EXPECT_EQ(s.Splinters, 0);
  EXPECT_EQ(s.Bumpiness, 1);
  EXPECT_EQ(s.Channels, 0);

  Dialog->CoolTrackBar1->SetPosition(73);
  Dialog->CoolTrackBar2->SetPosition(3);
  Dialog->CoolTrackBar3->SetPosition(12);
  Dialog->CoolTrackBar4->SetPosition(9);
  EXPECT_EQ(s.Brightness, 73);
  EXPECT_EQ(Dialog->CoolTrackBar1->BarColor(), 146);
  EXPECT_EQ(s.SoundFxLevel, 3);
  EXPECT_EQ(s.MusicLevel, 10);
  EXPECT_EQ(Dialog->CoolTrackBar3->BarColor(), 200);
  EXPECT_EQ(s.RadioVoxLevel, 9);
}

// ---------------------------------------------------------------------------------------
// Writing the file

TEST_F(SetupTest, SavingWritesTheDialogsKeysAndKeepsEveryOtherLineByteForByte) {
  WriteIni(kFullIni);
  Open();
  Dialog->BitBtn6->Click();                // FPS on
  Dialog->CoolTrackBar2->SetPosition(9);  // effects
  Dialog->KeyAssign(6) = 81;
  ASSERT_TRUE(Dialog->SaveIniFile());
  std::string want = kFullIni;
  auto replace = [&](const std::string& From, const std::string& To) {
    const std::size_t at = want.find(From);
    ASSERT_NE(at, std::string::npos) << From;
    want.replace(at, From.size(), To);
  };
  replace("FPS=0\r\n", "FPS=1\r\n");
  replace("SoundFxLevel=4\r\n", "SoundFxLevel=9\r\n");
  replace("[Keys]\r\nLeft=65\r\n", "[Keys]\r\nLeft=81\r\n");
  EXPECT_EQ(ReadIni(), want);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SetupTest, ANewFileHoldsOptionsAndKeysInTheirOrder) {
  Open();
  ASSERT_TRUE(Dialog->SaveIniFile());
  EXPECT_EQ(ReadIni(),
            "[Options]\r\nUDI=1\r\nFPS=0\r\nRocketSmoke=1\r\nBrightness=50\r\nSoundFxLevel=7\r\nMusicLevel=7\r\n"
            "RadioVoxLevel=7\r\nChannels=1\r\nSplinters=2\r\nControls=1\r\nBumpiness=1\r\n[Keys]\r\nLeft=37\r\n"
            "Right=39\r\nPrimary=17\r\nSecondary=32\r\n");
}

// A file that is there but cannot be read is never written over; a file that cannot be
// written says so. Either way the user hears of it.
TEST_F(SetupTest, AFileThatCannotBeReadOrWrittenIsReportedAndLeftAlone) {
  fs::create_directory(IniPath());  // there, and no file
  Open();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("не удалось прочитать"), std::string::npos) << Boxes()[0];
  std::string why;
  EXPECT_FALSE(Dialog->SaveIniFile(&why));
  EXPECT_NE(why.find(IniPath()), std::string::npos) << why;
  EXPECT_TRUE(fs::is_directory(IniPath()));

  ResetApplication();
  headless::ClearMessageBoxes();
  auto* dialog = new TForm1(Application, Dir + "/no folder/game.INI");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(dialog->SaveIniFileOrSay());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Настройки не сохранены: файл \"" + Dir + "/no folder/game.INI\" не удалось записать.");
}

// A named pipe in place of the file is a file that cannot be read: the dialog does not wait
// on it for a writer, says so, and never puts a file in its place, not even when the user
// saves.
TEST_F(SetupTest, ANamedPipeInPlaceOfTheFileIsReportedAndLeftAlone) {
  testing_support::TNamedPipe pipe(IniPath());
  ASSERT_TRUE(pipe.Made());
  bool saved = true;
  EXPECT_TRUE(pipe.RunWithoutWaiting([&] {
    Open();
    saved = Dialog->SaveIniFileOrSay();
  }));
  EXPECT_FALSE(saved);
  const std::string file = "\"" + IniPath() + "\" не удалось прочитать (a named pipe, not a file)";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Файл " + file + ": показаны настройки по умолчанию, и в этот файл они сохранены не будут.",
                         "Настройки не сохранены: файл " + file + "."}));
  EXPECT_TRUE(fs::is_fifo(IniPath()));
}

// ---------------------------------------------------------------------------------------
// Key capture

TEST_F(SetupTest, CaptureTakesFourKeysInTurnWithTheDialogLockedUntilTheLast) {
  WriteIni(kFullIni);
  Open();
  const std::string before = ReadIni();
  Dialog->PageControl1->SetActivePage(Dialog->TabSheet4);
  Dialog->BitBtn8->Click();
  EXPECT_EQ(Dialog->KeyCaptureStep, 1);
  EXPECT_FALSE(Dialog->BitBtn1->Enabled());
  EXPECT_FALSE(Dialog->BitBtn2->Enabled());
  EXPECT_FALSE(Dialog->PageControl1->Enabled());
  EXPECT_EQ(PromptLabels(), (std::vector<std::string>{"Движение влево: -нажмите клавишу-", "-", "-", "-"}));
  Press('J');
  Press('J');  // the same code may serve two actions
  EXPECT_EQ(PromptLabels(), (std::vector<std::string>{"Движение влево: ok", "Движение вправо: ok",
                                                      "Основная атака: -нажмите клавишу-", "-"}));
  Press(VK_TAB);  // taken as a key: the focus stays
  EXPECT_EQ(Dialog->ActiveControl(), nullptr);
  EXPECT_EQ(PromptLabels()[3], "Вторичная атака: -нажмите клавишу-");
  Press(VK_ESCAPE);
  EXPECT_EQ(Dialog->KeyCaptureStep, 0);
  EXPECT_EQ(Keys(), (std::vector<std::int32_t>{'J', 'J', VK_TAB, VK_ESCAPE}));
  EXPECT_TRUE(Dialog->BitBtn1->Enabled());
  EXPECT_TRUE(Dialog->BitBtn2->Enabled());
  EXPECT_TRUE(Dialog->PageControl1->Enabled());
  EXPECT_EQ(PromptLabels(), (std::vector<std::string>{"-", "-", "-", "-"}));
  EXPECT_EQ(ReadIni(), before);  // the file sees them only when saved
  // Keys after the capture are the dialog's again.
  Press('K');
  EXPECT_EQ(Keys()[0], 'J');
}

// Mended: a key held down is one key. Enter that starts the capture on the focused button
// repeats while held; its repeats once became the left key.
TEST_F(SetupTest, AutoRepeatsAreNotCaptured) {
  Open();
  Dialog->PageControl1->SetActivePage(Dialog->TabSheet4);
  Dialog->BitBtn8->SetFocus();
  Application->ProcessMessages();
  Key(VK_RETURN, true);
  ASSERT_EQ(Dialog->KeyCaptureStep, 1);
  Key(VK_RETURN, true);
  Key(VK_RETURN, true);
  EXPECT_EQ(Dialog->KeyCaptureStep, 1);
  Key(VK_RETURN, false);
  Key('A', true);
  Key('A', true);
  Key('A', false);
  Key('D', true);
  Key('D', false);
  EXPECT_EQ(Dialog->KeyCaptureStep, 3);
  EXPECT_EQ(Keys()[0], 'A');
  EXPECT_EQ(Keys()[1], 'D');
}

// A key-down counts only after a key-up: a second key pressed while the first is held
// waits for a release.
TEST_F(SetupTest, AKeyCountsOnlyAfterAReleaseOfAnother) {
  Open();
  Dialog->BitBtn8->Click();
  Key('A', true);
  Key('S', true);
  EXPECT_EQ(Dialog->KeyCaptureStep, 2);
  Key('S', false);
  Key('A', false);
  Press('W');
  EXPECT_EQ(Keys()[1], 'W');
}

// Mended: codes the game's keyboard never reports cannot be captured; the step waits.
TEST_F(SetupTest, KeysTheGameCannotSeeAreRefused) {
  const std::pair<int, bool> codes[] = {
      {0, false},         {VK_OEM_MINUS, false}, {VK_OEM_3, false},  {256, false},       {'A', true},
      {'0', true},        {VK_LEFT, true},        {VK_SHIFT, true},   {VK_CONTROL, true}, {VK_MENU, true},
      {VK_RETURN, true},  {VK_SPACE, true},       {VK_OEM_PLUS, true}, {VK_NUMPAD0, true}, {VK_F12, true},
  };
  for (auto [code, reported] : codes) EXPECT_EQ(GameKeyboardReports(code), reported) << code;

  Open();
  Dialog->BitBtn8->Click();
  Press(VK_OEM_MINUS);
  Press(VK_OEM_3);
  EXPECT_EQ(Dialog->KeyCaptureStep, 1);
  EXPECT_EQ(PromptLabels()[0], "Движение влево: -нажмите клавишу-");
  Press(VK_OEM_PLUS);
  EXPECT_EQ(Keys()[0], VK_OEM_PLUS);
}

// ---------------------------------------------------------------------------------------
// Leaving

TEST_F(SetupTest, ThePromptSavesOrLeavesWithoutSaving) {
  WriteIni(kFullIni);
  Open();
  Dialog->BitBtn3->Click();
  Dialog->BitBtn2->Click();
  EXPECT_TRUE(Prompt->Visible());
  EXPECT_FALSE(Dialog->Enabled());
  Prompt->BitBtn2->Click();  // "Не сохранять"
  EXPECT_FALSE(Prompt->Visible());
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(ReadIni(), kFullIni);

  ResetApplication();
  Open();
  Dialog->BitBtn3->Click();
  Dialog->BitBtn2->Click();
  Prompt->BitBtn1->Click();  // "Сохранить"
  EXPECT_TRUE(Application->Terminated());
  EXPECT_NE(ReadIni().find("RocketSmoke=1\r\n"), std::string::npos);
}

TEST_F(SetupTest, AFailedSaveInThePromptReturnsToTheDialog) {
  fs::create_directory(IniPath());
  Open();
  headless::ClearMessageBoxes();
  Dialog->BitBtn2->Click();
  Prompt->BitBtn1->Click();
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_FALSE(Prompt->Visible());
  EXPECT_TRUE(Dialog->Enabled());
}

// Mended: the window system's close of the dialog asks as "Выход" does, is ignored during
// key capture and while the prompt is up; its close of the prompt returns to the dialog.
TEST_F(SetupTest, ClosingFromTheWindowSystemAlwaysGoesThroughThePrompt) {
  Open();
  Dialog->BitBtn8->Click();
  CloseFromWindowSystem(Dialog);
  EXPECT_FALSE(Prompt->Visible());
  EXPECT_EQ(Dialog->KeyCaptureStep, 1);
  for (UINT k : {'A', 'B', 'C', 'D'}) Press(k);

  CloseFromWindowSystem(Dialog);
  EXPECT_TRUE(Prompt->Visible());
  EXPECT_FALSE(Dialog->Enabled());
  EXPECT_FALSE(Application->Terminated());
  CloseFromWindowSystem(Dialog);
  EXPECT_TRUE(Prompt->Visible());
  EXPECT_FALSE(Application->Terminated());

  CloseFromWindowSystem(Prompt);
  EXPECT_FALSE(Prompt->Visible());
  EXPECT_TRUE(Dialog->Enabled());
  EXPECT_FALSE(Application->Terminated());
  EXPECT_FALSE(fs::exists(IniPath()));

  // And once more: the prompt comes back and answers.
  CloseFromWindowSystem(Dialog);
  ASSERT_TRUE(Prompt->Visible());
  Prompt->BitBtn1->Click();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_NE(ReadIni().find("Secondary=68"), std::string::npos);
}

TEST_F(SetupTest, SaveAndStartSavesThenStartsTheGameInTheProgramFolderWithNoArguments) {
  WriteIni(kFullIni);
  MakeStubGame();
  Open();
  Dialog->BitBtn5->Click();
  Dialog->BitBtn1->Click();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(Dialog->GameStartFailed());
  EXPECT_EQ(WaitForStub(), fs::canonical(Dir).string() + "\n0\n");
  EXPECT_NE(ReadIni().find("Bumpiness=0\r\n"), std::string::npos);
  EXPECT_TRUE(Boxes().empty());
}

// Mended: a failed start names its reason; the settings were saved before.
TEST_F(SetupTest, AFailedStartIsShownWithItsReason) {
  Open();
  Dialog->BitBtn1->Click();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(Dialog->GameStartFailed());
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"Не удалось запустить игру \"Orbanel.exe\": файл не найден (код ошибки 2)."}));
  EXPECT_EQ(headless::MessageBoxes()[0].Flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  EXPECT_TRUE(fs::exists(IniPath()));

  const std::pair<int, std::string> reasons[] = {{3, "путь не найден"},
                                                 {5, "нет прав на запуск"},
                                                 {193, "файл не является программой"},
                                                 {ERROR_ERRNO_BASE + 5, "неизвестная ошибка"}};
  for (const auto& [code, reason] : reasons)
    EXPECT_EQ(StartFailureText("x", RunErrorOf(code), code),
              "Не удалось запустить игру \"x\": " + reason + " (код ошибки " + std::to_string(code) + ").");
}

// A save that fails keeps the user in the dialog and starts nothing (a start would first
// close the dialog, which ends the program).
TEST_F(SetupTest, SaveAndStartWithAFileThatCannotBeSavedStaysInTheDialog) {
  fs::create_directory(IniPath());
  MakeStubGame();
  Open();
  headless::ClearMessageBoxes();
  Dialog->BitBtn1->Click();
  EXPECT_FALSE(Application->Terminated());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Настройки не сохранены: ", 0), 0u) << Boxes()[0];
  EXPECT_FALSE(Dialog->GameStartFailed());
  EXPECT_TRUE(Dialog->BitBtn1->Enabled());
}

TEST_F(SetupTest, TheProgramWorksInItsOwnFolder) {
  ASSERT_TRUE(SetCurrentDir("/"));
  EXPECT_TRUE(EnterProgramFolder());
  EXPECT_EQ(GetCurrentDir(), fs::canonical(Dir).string());
  SetProgramFolder(Dir + "/missing");
  std::string why;
  EXPECT_FALSE(EnterProgramFolder(&why));
  EXPECT_NE(why.find("missing"), std::string::npos);
}

TEST_F(SetupTest, ClickingTheFirstPromptRunsTheInputTimer) {
  Open();
  EXPECT_FALSE(Dialog->Timer1->Enabled());
  Dialog->Label1->Click();
  EXPECT_TRUE(Dialog->Timer1->Enabled());
  EXPECT_EQ(Dialog->Timer1->Interval(), 1u);
  Advance(5);  // the timer polls the input component; nothing in the dialog reads it
}

}  // namespace
