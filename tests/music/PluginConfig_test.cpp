// The plug-in configuration dialog as a user meets it: the player's own dialog shown on the
// headless backend, its buttons and list clicked with the mouse, its grid and message boxes
// read, with our test plug-ins in bin/Plugins and the music library on its null output.
#include "music/PluginConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MusicFixtures.h"
#include "PlatformFixture.h"
#include "PngFile.h"
#include "music/MusicPlayer.h"
#include "music/PluginCtrl.h"
#include "music/RT_BASSWMA.h"
#include "music/RT_bass.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/Backend.h"
#include "platform/core/Library.h"
#include "platform/core/Windows.h"
#include "plugin/TestTone.h"

using namespace music;
using namespace platform;

namespace {

class PluginConfigTest : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    setenv("ORB_MUSICLIB_NULL_OUTPUT", "1", 1);
    PlatformFixture::SetUp();
    MakePlayer();
  }
  void TearDown() override {
    Player.reset();
    UnbindSoundLibrary();
    UnbindWmaLibrary();
    PlatformFixture::TearDown();
  }
  void MakePlayer() {
    Player = std::make_unique<TMusicPlayer>(nullptr);
    ASSERT_TRUE(Player->PlayerReady());
    Dialog = Player->PluginConfigForm();
    ASSERT_NE(Dialog, nullptr);
  }
  void ShowDialog() {
    Dialog->Show();
    Application->ProcessMessages();
  }
  // A click of the left button at a point of the dialog's client area.
  void ClickAt(int X, int Y) {
    headless::InjectMouseButton(1, true, X, Y);
    headless::InjectMouseButton(1, false, X, Y);
    Application->ProcessMessages();
  }
  void Click(TControl* C) { ClickAt(C->Left + C->Width / 2, C->Top + C->Height / 2); }
  void ClickItem(int Index) {
    TListBox* l = Dialog->PluginList;
    ClickAt(l->Left + 20, l->Top + 2 + Index * l->ItemHeight() + l->ItemHeight() / 2);
  }
  void ClickRow(int Row) {
    TStringGrid* g = Dialog->PluginGrid;
    ClickAt(g->Left + 30, g->Top + 2 + Row * (g->DefaultRowHeight() + 1) + g->DefaultRowHeight() / 2);
  }
  void Choose(const std::vector<std::string>& Names) {
    Dialog->PluginList->Items().Clear();
    for (const std::string& n : Names) Dialog->PluginList->Items().Add(n);
  }
  // Chooses the item and clicks Load.
  void LoadItem(int Index) {
    ClickItem(Index);
    Click(Dialog->btnLoad);
  }
  // The texts of the boxes shown since the last call; every one is a "Confirm" box with OK.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& b : headless::MessageBoxes()) {
      EXPECT_EQ(b.Caption, "Confirm") << b.Text;
      EXPECT_EQ(b.Flags, MB_OK) << b.Text;
      texts.push_back(b.Text);
    }
    headless::ClearMessageBoxes();
    return texts;
  }
  // What the rows under the heading show, "name|description|extensions" each, up to the last
  // row that is not empty.
  std::vector<std::string> Grid() {
    std::vector<std::string> rows;
    TStringGrid* g = Dialog->PluginGrid;
    for (int r = 1; r < g->RowCount(); ++r) rows.push_back(g->Cells(0, r) + "|" + g->Cells(1, r) + "|" + g->Cells(2, r));
    while (!rows.empty() && rows.back() == "||") rows.pop_back();
    return rows;
  }
  static testtone::TState* StateOf(const std::string& Name) {
    TPluginInfo info;
    GetPluginInfo(FindPluginSlot(Name), info);
    auto get = reinterpret_cast<testtone::TState* (*)()>(GetProcAddress(info.DllHandle, "testtone_State"));
    get()->Reset();
    return get();
  }

  std::unique_ptr<TMusicPlayer> Player;
  TPluginConfigForm* Dialog = nullptr;
  musictest::TPluginsFolder Folder;
};

const std::string Tone = "in_testtone.so|Test tone player|TTN;TT2";
const std::string Wave = "in_testwave.so|Test tone player|WAV";

TEST_F(PluginConfigTest, ThePlayerMakesTheDialogWithoutAWindowAndFreesIt) {
  Application->ProcessMessages();
  TPluginConfigForm* d = Dialog;
  EXPECT_EQ(d->Owner(), Player.get());
  EXPECT_FALSE(d->Visible());
  EXPECT_FALSE(d->HandleAllocated());
  EXPECT_TRUE(headless::Windows().empty());  // the game gets no second window
  EXPECT_EQ(d->Caption(), "Plug-in Configuration");
  EXPECT_EQ(d->ClientWidth(), 582);
  EXPECT_EQ(d->ClientHeight(), 338);
  Player.reset();  // frees it (the leak checker sees to the rest)
  EXPECT_TRUE(headless::Windows().empty());
}

// A plain form of the toolkit: sizeable, with every icon.
TEST_F(PluginConfigTest, TheDialogIsSizeableWithEveryIcon) {
  ShowDialog();
  EXPECT_EQ(Dialog->BorderStyle(), TFormBorderStyle::bsSizeable);
  EXPECT_EQ(Dialog->BorderIcons(), biSystemMenu | biMinimize | biMaximize);
  EXPECT_EQ(FrameOf(Dialog), bwResizable | bwSystemMenu | bwMinimizeBox | bwMaximizeBox);
}

TEST_F(PluginConfigTest, LoadAnswersEveryCodeOfTheHostAndFillsTheNextRow) {
  ShowDialog();
  Click(Dialog->btnLoad);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"No plug-in to load"});
  Choose({"in_testtone.so", "in_noexport.so", "in_nomodule.so", "missing.so", "../Plugins/in_testtone.so",
          "in_testwave.so"});
  Click(Dialog->btnLoad);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Select plug-in to load first"});

  LoadItem(0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Grid(), std::vector<std::string>{Tone});
  EXPECT_EQ(Dialog->FilledRows(), 1);
  Click(Dialog->btnLoad);  // the same again
  for (int i = 1; i <= 5; ++i) LoadItem(i);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Load denied : Already loaded before",
                                               "Load denied : Not valid Winamp 2 input plug-in",
                                               "Load denied : Not valid Winamp 2 input plug-in",
                                               "Load denied : Unknown Error", "Load denied : Unknown Error"}));
  EXPECT_EQ(Grid(), (std::vector<std::string>{Tone, Wave}));

  // Six more fill the host's eight slots and the grid's eight rows; a ninth finds no room.
  std::vector<std::string> copies;
  for (int i = 3; i <= 9; ++i) {
    copies.push_back("in_slot" + std::to_string(i) + ".so");
    Folder.CopyOfTone(copies.back());
  }
  Choose(copies);
  for (int i = 0; i < 7; ++i) LoadItem(i);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Load denied : No space to load"});
  EXPECT_EQ(Dialog->FilledRows(), 8);
  EXPECT_EQ(Grid().size(), 8u);
  EXPECT_EQ(Grid()[7], "in_slot8.so|Test tone player|TTN;TT2");

  StopPluginHost();  // the host's output module is gone
  Choose({"in_testtone.so"});
  LoadItem(0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Load denied : Output plug-in is not ready"});
}

TEST_F(PluginConfigTest, UnloadAboutAndConfigureTakeTheSelectedRow) {
  ShowDialog();
  struct TButtonCase {
    TButton* Button;
    std::string NoneLoaded, SelectFirst;
  };
  const TButtonCase buttons[] = {
      {Dialog->btnUnload, "No plug-ins are loaded", "Select plug-in to unload first"},
      {Dialog->btnAbout, "No plug-ins to query are loaded", "Select plug-in to query first"},
      {Dialog->btnConfigure, "No plug-ins to configure are loaded", "Select plug-in to configure first"},
  };
  for (const TButtonCase& b : buttons) {
    Click(b.Button);
    EXPECT_EQ(Boxes(), std::vector<std::string>{b.NoneLoaded});
  }
  Choose({"in_testtone.so", "in_testwave.so"});
  LoadItem(0);
  LoadItem(1);
  ClickRow(5);  // a row without a plug-in
  for (const TButtonCase& b : buttons) {
    Click(b.Button);
    EXPECT_EQ(Boxes(), std::vector<std::string>{b.SelectFirst});
  }

  // The plug-in's own boxes open over the dialog.
  testtone::TState* wave = StateOf("in_testwave.so");
  ClickRow(2);
  Click(Dialog->btnAbout);
  EXPECT_EQ(wave->Abouts, 1);
  EXPECT_EQ(wave->LastParent, reinterpret_cast<std::intptr_t>(Dialog->Handle()));
  Click(Dialog->btnConfigure);
  EXPECT_EQ(wave->Configs, 1);
  EXPECT_TRUE(Boxes().empty());

  // The plug-in that plays the player's file stays.
  musictest::TempFile tune(musictest::Bytes{}.Str("x"), "tune.ttn");
  ASSERT_TRUE(Player->Open(tune.Path()));
  ClickRow(1);
  Click(Dialog->btnUnload);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot unload : Plug-in is in use"});
  // A row whose plug-in went meanwhile: nothing to unload, ask or configure.
  ASSERT_EQ(UnloadInputPlugin("in_testwave.so"), plgUnloaded);
  ClickRow(2);
  Click(Dialog->btnUnload);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot unload : Plug-in is not loaded"});
  Click(Dialog->btnAbout);
  Click(Dialog->btnConfigure);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Grid(), (std::vector<std::string>{Tone, Wave}));
}

TEST_F(PluginConfigTest, UnloadClearsTheLastRowOrFillsTheGridAgain) {
  ShowDialog();
  Folder.CopyOfTone("in_third.so");
  Choose({"in_testtone.so", "in_testwave.so", "in_third.so"});
  for (int i = 0; i < 3; ++i) LoadItem(i);
  const std::string third = "in_third.so|Test tone player|TTN;TT2";
  ASSERT_EQ(Grid(), (std::vector<std::string>{Tone, Wave, third}));
  ClickRow(3);
  Click(Dialog->btnUnload);
  EXPECT_EQ(Grid(), (std::vector<std::string>{Tone, Wave}));
  EXPECT_EQ(Dialog->FilledRows(), 2);
  ClickRow(1);
  Click(Dialog->btnUnload);
  EXPECT_EQ(Grid(), std::vector<std::string>{Wave});
  EXPECT_EQ(Dialog->FilledRows(), 1);
  LoadItem(2);  // into the host's first free slot, and the grid's next row
  EXPECT_EQ(Grid(), (std::vector<std::string>{Wave, third}));
  EXPECT_EQ(FindPluginSlot("in_third.so"), 0);
  // The last row goes alone, whatever the slots' order.
  LoadItem(0);
  ClickRow(3);
  Click(Dialog->btnUnload);
  EXPECT_EQ(Grid(), (std::vector<std::string>{Wave, third}));
  EXPECT_TRUE(Boxes().empty());

  // The next player's dialog counts its own rows from the first.
  Player.reset();
  MakePlayer();
  ShowDialog();
  Choose({"in_testwave.so"});
  LoadItem(0);
  EXPECT_EQ(Grid(), std::vector<std::string>{Wave});
  EXPECT_EQ(Dialog->FilledRows(), 1);
}

TEST_F(PluginConfigTest, PluginFirstTellsThePlayerAndCloseHidesTheDialog) {
  ShowDialog();
  EXPECT_FALSE(Player->PluginFirst());
  Click(Dialog->PluginFirst);
  EXPECT_TRUE(Dialog->PluginFirst->Checked());
  EXPECT_TRUE(Player->PluginFirst());
  Click(Dialog->PluginFirst);
  EXPECT_FALSE(Player->PluginFirst());
  Click(Dialog->btnClose);
  EXPECT_FALSE(Dialog->Visible());
  EXPECT_TRUE(Boxes().empty());
}

// The dialog as the user sees it after loading two plug-ins, choosing the first row and
// putting plug-ins first. A look changes only on purpose: then the picture is made again
// with ORB_UPDATE_REFERENCE=1 and looked at.
TEST_F(PluginConfigTest, LooksAsTheReferencePicture) {
  ShowDialog();
  Choose({"in_testtone.so", "in_testwave.so", "in_noexport.so"});
  LoadItem(0);
  LoadItem(1);
  ClickRow(1);
  Click(Dialog->PluginFirst);
  testing_support::TPngImage shot;
  ASSERT_TRUE(Backend().ReadFrame(BackendWindowOf(Dialog->Handle()), shot.Pixels, shot.Width, shot.Height));
  const std::string reference = std::string(ORB_TEST_SOURCE_DIR) + "/reference/plugin_config.png";
  if (std::getenv("ORB_UPDATE_REFERENCE")) {
    ASSERT_TRUE(testing_support::WritePng(reference, shot));
  }
  EXPECT_EQ(testing_support::ComparePictures(reference, shot), "");
}

}  // namespace
