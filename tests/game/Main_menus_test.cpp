// The screens and the menu driver: the sounds of a button, clicks that hit nothing, the
// boxes over PreviousScreen, the brightness bounds, the volume rows, a chosen mission, the
// way back from play with its records test, the records, and the encyclopedia's page.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameFixture.h"
#include "platform/backend/headless/Headless.h"
#include "platform/core/CodePage.h"
#include "platform/core/Paths.h"
#include "platform/core/VirtualKeys.h"
#include "platform/ddraw/DDraw.h"
#include "platform/toolkit/IniFiles.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::GameFixture;

using MenuTest = GameFixture;

// Main menu buttons' centres.
constexpr int kX = 400, kNewGame = 197, kTopRanks = 237, kOptions = 277, kExit = 397;

TEST_F(MenuTest, AButtonSoundsOnceOnEntryAndOnClick) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  MoveTo(kX, kNewGame);
  Frame();
  EXPECT_EQ(Played("menu1"), 1);
  EXPECT_EQ(TMainForm::PictureName(Form->NewGameButton), "NewGameButton_lighted");
  Wait(200);
  EXPECT_EQ(Played("menu1"), 1);
  MoveTo(100, 100);
  Frame();
  EXPECT_EQ(TMainForm::PictureName(Form->NewGameButton), "NewGameButton");
  MoveTo(kX, kNewGame);
  Frame();
  EXPECT_EQ(Played("menu1"), 2);
  Click(kX, kNewGame);
  EXPECT_EQ(Played("menu2"), 1);
  EXPECT_EQ(Form->CurrentScreen, "difficulty");
}

TEST_F(MenuTest, WithoutEffectsNoMenuSoundButClicksAct) {
  SetIni("Options", "SoundFxLevel", "0");
  ASSERT_TRUE(Start());
  ToMainMenu();
  Click(kX, kOptions);
  EXPECT_EQ(Form->CurrentScreen, "options");
  EXPECT_TRUE(Form->SoundLog.empty());
}

TEST_F(MenuTest, AClickOnNothingIsDroppedExceptOnTheSoundPage) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Click(600, 500);
  EXPECT_FALSE(Form->ClickLatch);
  MoveTo(kX, kOptions);
  Frame();
  EXPECT_EQ(Form->CurrentScreen, "mainmenu");
  Click(kX, kOptions);
  Click(kX, 197);
  ASSERT_EQ(Form->CurrentScreen, "soundoptions");
  // Here it stays for the rows: the first row control the pointer then touches takes it.
  Click(600, 500);
  Wait(100);
  EXPECT_TRUE(Form->ClickLatch);
  MoveTo(297 + 20 * 3, 224);  // the music row's third cell
  Frame();
  EXPECT_FALSE(Form->ClickLatch);
  EXPECT_EQ(Settings.MusicLevel, 3);
}

TEST_F(MenuTest, BoxesStackOneDeep) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Click(kX, kNewGame);
  ASSERT_EQ(Form->CurrentScreen, "difficulty");
  EXPECT_EQ(Form->PreviousScreen, "mainmenu");
  EXPECT_EQ(Form->AysPanel->Height, 120);
  EXPECT_EQ(Form->AysPanel->Y, 240);
  Click(kX, 397);  // Back
  EXPECT_EQ(Form->CurrentScreen, "mainmenu");
  EXPECT_EQ(Form->PreviousScreen, "");
  EXPECT_EQ(Form->AysPanel->Height, 80);
  EXPECT_EQ(Form->AysPanel->Y, 260);
  // A second box over the first takes its PreviousScreen: closing both loses the menu.
  Form->ShowDKmessage(1);
  Form->ShowDKdifficulty(1);
  EXPECT_EQ(Form->PreviousScreen, "message");
  Form->ShowDKdifficulty(0);
  EXPECT_EQ(Form->CurrentScreen, "message");
  Form->ShowDKmessage(0);
  EXPECT_EQ(Form->CurrentScreen, "");
  Form->ShowDKmessage(2);  // neither shows nor hides
  EXPECT_EQ(Form->CurrentScreen, "");
}

TEST_F(MenuTest, BrightnessStopsAtItsBoundsAndEveryClickAppliesIt) {
  SetIni("Options", "Brightness", "1");
  ASSERT_TRUE(Start());
  ToMainMenu();
  Click(kX, kOptions);
  Click(kX, 237);
  ASSERT_EQ(Form->CurrentScreen, "graphicoptions");
  IDirectDrawGammaControl* gamma = Form->DXDraw->PrimarySurface()->GammaControl();
  DDGAMMARAMP ramp;
  for (int i = 0; i < 3; ++i) Click(427, 286);  // minus
  EXPECT_EQ(Settings.Brightness, 0);
  gamma->GetGammaRamp(0, &ramp);
  EXPECT_EQ(ramp.green[255], BrightnessRampEntry(Form->SavedGammaRamp[1][255], 0));
  // A changed ramp without a changed value: a click at 0 applies it all the same.
  Form->UpdateBrightness(80);
  Click(427, 286);
  gamma->GetGammaRamp(0, &ramp);
  EXPECT_EQ(ramp.green[255], BrightnessRampEntry(Form->SavedGammaRamp[1][255], 0));
  Settings.Brightness = 99;
  for (int i = 0; i < 3; ++i) Click(537, 286);  // plus
  EXPECT_EQ(Settings.Brightness, 100);
}

TEST_F(MenuTest, VolumeRows) {
  SetIni("Options", "SoundFxLevel", "1");
  SetIni("Options", "RadioVoxLevel", "10");
  ASSERT_TRUE(Start());
  ToMainMenu();
  Click(kX, kOptions);
  Click(kX, 197);
  ASSERT_EQ(Form->CurrentScreen, "soundoptions");
  const TVolumeRow& effects = Form->VolumeRows[2];
  EXPECT_EQ(TMainForm::PictureName(effects.Cells[1]), "element_checked");
  EXPECT_EQ(TMainForm::PictureName(effects.Cells[2]), "element");
  // Radio voices at the top: plus changes nothing and plays nothing.
  Click(527, 344);
  EXPECT_EQ(Settings.RadioVoxLevel, 10);
  EXPECT_EQ(Played("6b1"), 0);
  // Effects down to 0: no sample, and the menu sounds fall silent with it.
  Click(300, 284);
  EXPECT_EQ(Settings.SoundFxLevel, 0);
  EXPECT_EQ(TMainForm::PictureName(effects.Cells[1]), "element");
  Click(300, 284);
  EXPECT_EQ(Settings.SoundFxLevel, 0);
  EXPECT_EQ(Played("weapon2"), 0);
  const std::size_t before = Form->SoundLog.size();
  Click(kX, 397);  // Back, a lit button
  EXPECT_EQ(Form->CurrentScreen, "options");
  EXPECT_EQ(Form->SoundLog.size(), before);
  // A cell sets the level and plays the sample at it.
  Click(kX, 197);
  Click(300 + 20 * 4, 284);
  EXPECT_EQ(Settings.SoundFxLevel, 4);
  EXPECT_EQ(Played("weapon2"), 1);
  EXPECT_EQ(TMainForm::PictureName(effects.Cells[4]), "element_checked");
  EXPECT_EQ(TMainForm::PictureName(effects.Cells[5]), "element");
}

TEST_F(MenuTest, ChoosingAMissionLeadsIntoTheGameFlow) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Click(kX, kNewGame);
  Click(kX, 300);  // normal
  EXPECT_EQ(Player.Difficulty, 1);
  Click(kX, 267);  // episode 1
  ASSERT_EQ(Form->CurrentScreen, "choosemission1");
  Click(kX, 297);  // mission 3: locked while Status is 2
  EXPECT_EQ(Form->CurrentScreen, "choosemission1");
  EXPECT_FALSE(Form->GameObjectsCreated);
  Click(kX, 257);  // mission 2
  EXPECT_TRUE(Form->GameObjectsCreated);
  EXPECT_EQ(Form->CurrentMission, 2);
  EXPECT_EQ(Form->CurrentLevel, 0);
  EXPECT_FALSE(Form->Background->Visible);
  EXPECT_FALSE(Form->BackButton->Visible);
  EXPECT_EQ(Form->BackButton->Y, 380);
  EXPECT_FALSE(Form->MissionButtons[2]->Visible);
  EXPECT_EQ(TMainForm::PictureName(Form->MissionButtons[2]), "mission2");
}

// Back from play to the main menu: with room in the table the name entry opens, and
// the records page then waits for Enter.
TEST_F(MenuTest, LeavingPlayOpensTheNameEntryWhenTheScoreQualifies) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  TopRanks[1] = TTopRank{"Иван", 500};
  Player.Score = 120;
  Form->CurrentScreen = "game";
  Form->ShowPauseMenu();
  EXPECT_EQ(Form->CurrentScreen, "pause");
  Click(400, Form->PauseMenuMain->Y + 17);
  EXPECT_EQ(Form->CurrentScreen, "topranks");
  EXPECT_TRUE(Form->EnterName->Visible);
  EXPECT_EQ(Form->BackButton->Y, 565);
  EXPECT_FALSE(Form->PauseMenuPanel->Visible);
  EXPECT_EQ(Form->CurrentMission, 1);
  EXPECT_TRUE(Form->ShakeHold);
  // While the name is being typed, Back and "clear" do nothing.
  Click(kX, 582);
  Click(kX, 37);
  EXPECT_EQ(Form->CurrentScreen, "topranks");
  // The field takes 10 characters; the page shows them.
  headless::InjectText("Пётр\tВеликий!", BackendWindowOf(Form->Handle()));
  Frame();
  EXPECT_EQ(Form->NameEntryText(), "ПётрВелики");
  EXPECT_NE(std::find(Form->FrameTexts.begin(), Form->FrameTexts.end(), "ПётрВелики"), Form->FrameTexts.end());
  Key(VK_RETURN);
  EXPECT_FALSE(Form->EnterName->Visible);
  EXPECT_FALSE(Form->Edit1->Visible());
  EXPECT_EQ(Form->NameEntryText(), "");
  EXPECT_EQ(TopRanks[2].Name, "ПётрВелики");
  EXPECT_EQ(TopRanks[2].Score, 120);
  EXPECT_EQ(Player.Score, 0);
  // Back works again; the file keeps the name in code page 1251.
  Click(kX, 582);
  EXPECT_EQ(Form->CurrentScreen, "mainmenu");
  ASSERT_TRUE(SaveIniFile());
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(IniPath(), bytes));
  EXPECT_NE(bytes.find("n2=" + Utf8ToCp1251("ПётрВелики") + "\r\n"), std::string::npos);
}

TEST_F(MenuTest, RecordsQualifyAndInsert) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  // An empty table takes any score, 0 too.
  Player.Score = 0;
  Form->UpdateRecords(0);
  EXPECT_EQ(Form->CurrentScreen, "topranks");
  Form->EnterName->Visible = false;
  const std::int64_t scores[TopRankCount] = {900, 800, 700, 600, 500, 400, 300, 200, 100, 50};
  for (int i = 1; i <= TopRankCount; ++i) TopRanks[i] = TTopRank{Numbered("p", i), scores[i - 1]};
  // Below the last: no place, and the score is dropped.
  Player.Score = 40;
  Form->CurrentScreen = "mainmenu";
  Form->UpdateRecords(0);
  EXPECT_EQ(Form->CurrentScreen, "mainmenu");
  EXPECT_EQ(Player.Score, 0);
  // Equal to the third: it goes above it.
  Player.Score = 700;
  Player.Name = "Пётр";
  Form->UpdateRecords(1);
  EXPECT_EQ(TopRanks[3].Name, "Пётр");
  EXPECT_EQ(TopRanks[4].Name, "p3");
  EXPECT_EQ(TopRanks[10].Name, "p9");
  Player.Score = 1000;
  Form->UpdateRecords(1);
  EXPECT_EQ(TopRanks[1].Score, 1000);
  EXPECT_EQ(TopRanks[2].Name, "p1");
}

TEST_F(MenuTest, ClearingTheRecordsWritesTheFileAtOnce) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  TopRanks[1] = TTopRank{"Иван", 5000};
  ASSERT_TRUE(SaveIniFile());
  Form->ClearRecords();
  TMemIniFile ini(IniPath());
  EXPECT_EQ(ini.ReadString("Table", "n1", "?"), "");
  EXPECT_EQ(ini.ReadString("Table", "s1", "?"), "0");
}

TEST_F(MenuTest, TheEncyclopediaShowsOnlyAnEntryThatHoldsAKind) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  SeenEnemyKinds.Kinds[1] = 4;
  SeenEnemyKinds.Count = 1;
  Form->HideShowBook(1, 0);
  Form->CurrentScreen = "book";
  EXPECT_TRUE(Form->BookBackground->Visible);
  EXPECT_TRUE(Form->BookClose->Visible);
  EXPECT_FALSE(Form->BookArt->Visible);
  EXPECT_FALSE(Form->BookButtons[1]->Visible);
  // Nothing chosen yet: the page has no entry to write about.
  Frame();
  for (const std::string& t : Form->FrameTexts) EXPECT_EQ(t.find("Название"), std::string::npos) << t;
  Form->HideShowBook(1, 1);
  EXPECT_EQ(TMainForm::PictureName(Form->BookArt), "art4");
  EXPECT_EQ(TMainForm::PictureName(Form->BookModel), "s_enemy1");
  EXPECT_EQ(TMainForm::PictureName(Form->BookButtons[1]), "b4");
  EXPECT_EQ(TMainForm::PictureName(Form->BookButtons[2]), "b0");
  // The entry button chooses it.
  Click(606 + 90, 28 + 13);
  EXPECT_EQ(SeenEnemyKinds.SelectedBookEntry, 1);
  Frame();
  bool named = false;
  for (const std::string& t : Form->FrameTexts) named = named || t == "Название: Сталь-1";
  EXPECT_TRUE(named);
}

}  // namespace

namespace {

// The driver's hit test takes a button's edges as inside and never asks whether the button
// shows: the game-over buttons answer before the doors have closed and shown them.
TEST_F(MenuTest, HitTestIsInclusiveAndIgnoresVisibility) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  TInterFaceSprite* main = Form->GameOverMainButton;
  ASSERT_FALSE(main->Visible);
  Form->CurrentScreen = "gameover";
  Player.Score = 0;
  TopRanks[10] = TTopRank{"p", 1};  // a full table that 0 does not enter
  for (int i = 1; i < 10; ++i) TopRanks[i] = TTopRank{"p", 10 - i + 1};
  Click(static_cast<int>(main->X) + main->Width, static_cast<int>(main->Y) + main->Height);
  EXPECT_EQ(Form->CurrentScreen, "mainmenu");
}

// The encyclopedia opens from the pause menu only while the doors stand open; a click
// while they move hides the pause menu and leaves the screen at "pause".
TEST_F(MenuTest, LaptopWhileTheDoorsMoveLeavesPauseWithoutItsMenu) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Form->CurrentScreen = "game";
  Form->ShowPauseMenu();
  Form->Stvorka1->Y = -100;
  Click(400, static_cast<int>(Form->PauseMenuLaptop->Y) + 17);
  EXPECT_EQ(Form->CurrentScreen, "pause");
  EXPECT_FALSE(Form->PauseMenuPanel->Visible);
  EXPECT_FALSE(Form->BookBackground->Visible);
  Form->Stvorka1->Y = -358;
  Form->ShowPauseMenu();
  Click(400, static_cast<int>(Form->PauseMenuLaptop->Y) + 17);
  EXPECT_EQ(Form->CurrentScreen, "book");
  EXPECT_TRUE(Form->BookBackground->Visible);
  // Its close button goes back to the pause menu.
  Click(400, 30);
  EXPECT_EQ(Form->CurrentScreen, "pause");
  EXPECT_TRUE(Form->PauseMenuPanel->Visible);
  EXPECT_FALSE(Form->BookBackground->Visible);
}

}  // namespace
