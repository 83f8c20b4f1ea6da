// The screens: the menu sprites (CreateMainMenu), the pages shown and hidden by the
// HideShow family, the two boxes (difficulty and the question) over PreviousScreen, the
// pause panel, and the ways back to the main menu, to the victory picture and to the name
// entry. A page change only sets Visible, Image, X, Y and Height of sprites that live from
// start-up to the end.
#include "game/Main.h"

namespace game {

namespace {
void ShowAll(std::initializer_list<TSprite*> Sprites, bool Show) {
  // Null pointers are skipped, so the pages can list sprites that were never made or already
  // killed.
  for (TSprite* s : Sprites)
    if (s) s->Visible = Show;
}
}  // namespace

TInterFaceSprite* TMainForm::MakeButton(std::string_view Picture, double X, double Y, int Z, bool Visible) {
  return MakeInterfaceSprite(InterFaceList, Picture, X, Y, Z, Visible);
}

// Returns a reference, so VolumeRowsStep changes the setting in place. Row 1 is music, 2 is sound
// effects, and any other row is radio voice.
std::int32_t& TMainForm::VolumeLevel(int Row) {
  switch (Row) {
    case 1:
      return Settings.MusicLevel;
    case 2:
      return Settings.SoundFxLevel;
    default:
      return Settings.RadioVoxLevel;
  }
}

// The row's layout: minus at X+50, cells 1..10 at X+74 to X+254 in steps of 20, plus at X+280.
// Cells up to Level start checked.
void TMainForm::MakeVolumeRow(int Index, std::string_view Picture, double X, double Y, std::int32_t Level) {
  TVolumeRow& r = VolumeRows[Index];
  r.Row = MakeProgressSprite(Picture, X, Y, 42);
  r.Minus = MakeProgressSprite("minus", X + 50, Y + 32, 42);
  r.Plus = MakeProgressSprite("plus", X + 280, Y + 32, 42);
  for (int i = 1; i <= 10; ++i)
    r.Cells[i] = MakeProgressSprite(i <= Level ? "element_checked" : "element", X + 20 * i + 54, Y + 32, 42);
}

void TMainForm::CreateMainMenu() {
  // The shutters start at their open rest positions, the same ones that GoToMainMenu restores.
  Stvorka1 = MakeButton("stvorka1", 0, -358, 51);
  Stvorka2 = MakeButton("stvorka2", 0, 600, 52);
  AysPanel = MakeButton("ays_panel", 266, 260, 56);
  EnterName = MakeButton("enter_name", 200, 240, 41);
  EasyButton = MakeButton("easy", 272, 246, 57);
  NormalButton = MakeButton("normal", 272, 282, 57);
  HardButton = MakeButton("hard", 272, 318, 57);
  // Widens each difficulty button to the panel's width less 13 and adds 2 to its height. Under
  // tests Width and Height, so the clickable area spans the panel's row.
  for (TInterFaceSprite* s : {EasyButton, NormalButton, HardButton}) {
    s->Width = AysPanel->Width - 13;
    s->Height = s->Height + 2;
  }
  ClearButton = MakeButton("clear", 308, 20, 42);
  AysOk = MakeButton("ays_ok", 285, 309, 57);
  AysCancel = MakeButton("ays_cancel", 425, 309, 57);
  // Only the six main buttons start visible; every other page's sprites wait for their HideShow
  // call.
  NewGameButton = MakeButton("NewGameButton", 308, 180, 41, true);
  TopRanksButton = MakeButton("TopRanksButton", 308, 220, 41, true);
  OptionsButton = MakeButton("OptionsButton", 308, 260, 41, true);
  HelpButton = MakeButton("HelpButton", 308, 300, 41, true);
  CreditsButton = MakeButton("CreditsButton", 308, 340, 41, true);
  ExitGameButton = MakeButton("ExitGameButton", 308, 380, 41, true);
  BackButton = MakeButton("BackButton", 308, 380, 41);
  SoundOptionsButton = MakeButton("SoundOptionsButton", 308, 180, 41);
  GraphicOptionsButton = MakeButton("GraphicOptionsButton", 308, 220, 41);
  ControlsOptionsButton = MakeButton("ControlsOptionsButton", 308, 260, 41);
  ChooseEpisode1Button = MakeButton("ChooseEpisode1Button", 310, 250, 41);
  ChooseEpisode2Button = MakeButton("ChooseEpisode2Button", 310, 290, 41);
  const char* const controls[3] = {"mouse", "keyboard", "joystick"};
  for (int n = 1; n <= 3; ++n) {
    const std::string name = controls[n - 1];
    // The choice matching the current scheme starts lit.
    ControlChoices[n] = MakeButton(Settings.Controls == n ? name + "_lighted" : name, 325, 50 + 100 * n, 41);
  }
  // The mission buttons sit at Y 200 to 360, above the Back position of 400 used while they show.
  for (int n = 1; n <= 5; ++n) MissionButtons[n] = MakeButton(Numbered("mission", n), 310, 40 * n + 160, 41);
  MakeVolumeRow(1, "music_volume", 235, 180, Settings.MusicLevel);
  MakeVolumeRow(2, "sound_volume", 238, 240, Settings.SoundFxLevel);
  MakeVolumeRow(3, "radiovox_volume", 235, 300, Settings.RadioVoxLevel);
  BrightnessMinus = MakeProgressSprite("minus", 235 + 180, 180 + 94, 42);
  BrightnessPlus = MakeProgressSprite("plus", 235 + 290, 180 + 94, 42);

  if (Cursor) Cursor->Visible = true;
  SetPicture(Background, InterFaceList, "background");
}

// ---------------------------------------------------------------------------------------
// Pages.

void TMainForm::HideShowMainMenu(int Show) {
  // Only Show == 1 shows the page; any other value hides it. BackButton's visibility is left
  // alone, and only its X is reset.
  const bool show = Show == 1;
  ShowAll({NewGameButton, TopRanksButton, OptionsButton, HelpButton, CreditsButton, ExitGameButton}, show);
  if (show) {
    SetPicture(Background, InterFaceList, "background");
    if (BackButton) BackButton->X = 308;
  }
}

void TMainForm::HideShowOptions(int Show) {
  ShowAll({SoundOptionsButton, GraphicOptionsButton, ControlsOptionsButton, BackButton}, Show == 1);
}

void TMainForm::HideShowSoundOptions(int Show) {
  const bool show = Show == 1;
  for (TVolumeRow& r : VolumeRows) {
    ShowAll({r.Row, r.Minus, r.Plus}, show);
    // The volume cells are sprites of their own, so each must be shown or hidden separately.
    for (TProgressSprite* c : r.Cells)
      if (c) c->Visible = show;
  }
  ShowAll({BackButton}, show);
}

void TMainForm::HideShowGraphicOptions(int Show) {
  const bool show = Show == 1;
  ShowAll({BrightnessMinus, BrightnessPlus}, show);
  if (!BackButton) return;
  // Hiding leaves BackButton visible, so the next page decides. Its Y is reset to 380 in both
  // cases.
  if (show) BackButton->Visible = true;
  BackButton->Y = 380;
}

void TMainForm::HideShowControlsOptions(int Show) {
  const bool show = Show == 1;
  for (TInterFaceSprite* c : ControlChoices)
    if (c) c->Visible = show;
  if (!BackButton) return;
  if (show) {
    BackButton->Visible = true;
    // Back moves to 532, below the three choices at 150, 250 and 350.
    BackButton->Y = 532;
  } else {
    BackButton->Y = 380;
  }
}

void TMainForm::HideShowChooseEpisode(int Show) {
  const bool show = Show == 1;
  ShowAll({ChooseEpisode1Button, ChooseEpisode2Button}, show);
  if (show && BackButton) BackButton->Visible = true;
}

void TMainForm::HideShowChooseMission(int Show, int Episode) {
  const bool show = Show == 1;
  // Back drops to 400 below the five mission buttons, and returns to 380 when they hide.
  if (BackButton) BackButton->Y = show ? 400 : 380;
  for (int n = 1; n <= 5; ++n) {
    TInterFaceSprite* b = MissionButtons[n];
    if (!b) continue;
    b->Visible = show;
    const int mission = Episode == 2 ? n + 5 : n;
    // Hiding resets every button to plain. Showing lights only the open missions, so locked ones
    // keep the plain picture from the last hide.
    if (!show) SetPicture(b, InterFaceList, Numbered("mission", n));
    else if (mission <= Player.Status) SetPicture(b, InterFaceList, Numbered("mission", n) + "lighted");
  }
}

void TMainForm::HideShowTopRanks(int Show) {
  const bool show = Show == 1;
  if (show) SetPicture(Background, InterFaceList, "topranks");
  ShowAll({BackButton, ClearButton}, show);
}

void TMainForm::HideShowCredits(int Show) {
  const bool show = Show == 1;
  if (show) SetPicture(Background, InterFaceList, "credits");
  ShowAll({BackButton}, show);
}

void TMainForm::HideShowHelp(int Show) {
  const bool show = Show == 1;
  if (show) SetPicture(Background, InterFaceList, "help");
  ShowAll({BackButton}, show);
}

void TMainForm::HideShowBook(int Show, int Entry) {
  if (Show != 1) {
    // Closing the book also hides the cursor.
    ShowAll({BookBackground, BookClose, BookArt, BookModel, BookFx, Cursor}, false);
    for (TInterFaceSprite* b : BookButtons)
      if (b) b->Visible = false;
    return;
  }
  ShowAll({BookBackground, Cursor, BookClose}, true);
  // With no entry selected, only the page, the cursor and the close button are shown.
  if (Entry <= 0) return;
  // An entry past EnemyKindCount gives kind 0, so the art and the model are shown with their
  // previous pictures.
  const int kind = Entry <= EnemyKindCount ? SeenEnemyKinds.Kinds[Entry] : 0;
  ShowAll({BookArt, BookModel, BookFx}, true);
  if (kind >= 1 && kind <= EnemyKindCount && BookModel) {
    SetPicture(BookArt, BookList, Numbered("art", kind));
    const TEnemyKind& k = EnemyKindTable[kind];
    SetPicture(BookModel, ModelsList, k.ModelName);
    BookModel->FrameLooped = true;
    BookModel->FrameCount = k.FrameCount;
    BookModel->FrameSpeed = k.FrameSpeed;
    BookModel->FramePosition = 0;
  }
  for (int n = 1; n <= EnemyKindCount; ++n) {
    TInterFaceSprite* b = BookButtons[n];
    if (!b) continue;
    b->Visible = true;
    // The button picture is "b" plus the stored kind, such as "b3", lit as "b3_lighted". The names
    // are stored at most 20 characters long for the menu driver.
    const std::string name = Numbered("b", SeenEnemyKinds.Kinds[n]);
    SetPicture(b, BookList, name);
    BookButtonNames[n] = CutToCharacters(name, 20);
    BookButtonLitNames[n] = CutToCharacters(name + "_lighted", 20);
  }
}

// ---------------------------------------------------------------------------------------
// Boxes.

void TMainForm::ShowDKdifficulty(int Show) {
  if (Show == 1) {
    // Only one level of return is kept. Opening a box overwrites PreviousScreen, and closing it
    // restores that screen and clears the field.
    PreviousScreen = CurrentScreen;
    CurrentScreen = "difficulty";
    if (AysPanel) {
      // The panel grows to 120 at Y 240 to hold three rows, and goes back to the question box's 80
      // at Y 260 when closed.
      AysPanel->Height = 120;
      AysPanel->Y = 240;
    }
    ShowAll({AysPanel, EasyButton, NormalButton, HardButton, BackButton}, true);
  } else if (Show == 0) {
    CurrentScreen = PreviousScreen;
    PreviousScreen.clear();
    if (AysPanel) {
      AysPanel->Height = 80;
      AysPanel->Y = 260;
    }
    // Closing also hides BackButton, which the box showed for its own Back.
    ShowAll({AysPanel, EasyButton, NormalButton, HardButton, BackButton}, false);
  }
}

// Show values other than 0 and 1 do nothing. The menu driver's "message" block reads
// PreviousScreen to decide what OK does.
void TMainForm::ShowDKmessage(int Show) {
  if (Show == 1) {
    PreviousScreen = CurrentScreen;
    CurrentScreen = "message";
    ShowAll({AysPanel, AysOk, AysCancel}, true);
  } else if (Show == 0) {
    CurrentScreen = PreviousScreen;
    PreviousScreen.clear();
    ShowAll({AysPanel, AysOk, AysCancel}, false);
  }
}

// ---------------------------------------------------------------------------------------
// Pause.

void TMainForm::ShowPauseMenu() {
  // Under scheme 3, mouse input is turned on while paused so the cursor can reach the panel's
  // buttons.
  if (Settings.Controls == 3 && !DXInput->UseDirectInput()) {
    DXInput->Mouse()->SetEnabled(true);
    DXInput->SetUseDirectInput(true);
  }
  CurrentScreen = "pause";
  // Shaking stops and the engine returns to the origin, so the panel and the cursor are not drawn
  // offset.
  ShakeCount = 0;
  ShakeAmplitude = 0;
  DXSpriteEngine->Engine()->X = 0;
  DXSpriteEngine->Engine()->Y = 0;
  ShowAll({Cursor, PauseFx, PauseMenuPanel, PauseMenuLaptop, PauseMenuResume, PauseMenuMain, PauseMenuExit}, true);
  if (Cursor) Cursor->FrameLooped = true;
  PlaceShipCompanions();
}

void TMainForm::HidePauseMenu() {
  // Undoes the pause's input change, unless Settings.UDI keeps it on.
  if (Settings.Controls == 3 && !Settings.UDI) {
    DXInput->Mouse()->SetEnabled(false);
    DXInput->SetUseDirectInput(false);
  }
  ShowAll({Cursor, PauseFx, PauseMenuPanel, PauseMenuLaptop, PauseMenuResume, PauseMenuMain, PauseMenuExit}, false);
}

// ---------------------------------------------------------------------------------------
// Leaving play.

void TMainForm::KillPlaySprites() {
  // Each pointer is set to null after the kill, so later null tests (ShowDigit, the Face tests in
  // InterfaceStep) treat the sprite as gone.
  auto kill = [](auto*& Sprite) {
    if (Sprite) Sprite->Kill();
    Sprite = nullptr;
  };
  for (auto*& s : EngineFlames) kill(s);
  kill(FireEffect);
  kill(SniperOverlay);
  kill(TimedOverlay);
  kill(LeftPanel);
  for (auto*& s : ScoreDigits) kill(s);
  for (auto*& s : MissionDigits) kill(s);
  for (auto*& s : LevelDigits) kill(s);
  kill(FaceFx);
  kill(Face);
  kill(PrimaryIcon);
  kill(SecondaryIcon);
  for (auto*& s : AmmoDigits) kill(s);
  kill(TimedIcon);
  for (auto*& s : TimedDigits) kill(s);
  kill(GodIndicator);
  kill(Ship);
  for (auto*& s : ShipCollisions) kill(s);
  kill(PrimaryOverlay);
  kill(SecondaryOverlay);
}

void TMainForm::ResetPlayerWeapons() {
  // Each weapon field is copied from a default TPlayer. Kills, Status and Difficulty are not reset
  // here.
  const TPlayer fresh;
  Player.PrimaryLevel = fresh.PrimaryLevel;
  Player.ReloadLimit = fresh.ReloadLimit;
  Player.Armour = fresh.Armour;
  Player.GodModeSeconds = fresh.GodModeSeconds;
  if (GodIndicator) GodIndicator->Visible = false;
  Player.Invulnerability = fresh.Invulnerability;
  Player.SecondaryKind = fresh.SecondaryKind;
  Player.Ammunition = fresh.Ammunition;
  Player.SecondaryReloadLimit = fresh.SecondaryReloadLimit;
  Player.SecondaryReload = fresh.SecondaryReload;
  Player.TimedWeaponASeconds = fresh.TimedWeaponASeconds;
  Player.TimedWeaponBSeconds = fresh.TimedWeaponBSeconds;
  Player.TimedWeaponCharge = fresh.TimedWeaponCharge;
  Player.RocketSpeed = fresh.RocketSpeed;
  Player.LastHitDamage = fresh.LastHitDamage;
}

void TMainForm::GoToMainMenu() {
  if (Stvorka1) {
    Stvorka1->Y = -358;
    Stvorka1->Visible = false;
  }
  if (Stvorka2) {
    Stvorka2->Y = 600;
    Stvorka2->Visible = false;
  }
  ShowAll({IncomingMessage}, false);
  CurrentScreen = "mainmenu";
  // Restores the scheme saved by ChooseControls.
  Settings.Controls = Settings.SavedControls;
  ShipDestroyed = false;
  DeathCount = -10;
  HideShowMainMenu(1);
  GameObjectsCreated = false;
  ResetPlayerWeapons();  // before the kill: the god indicator is still there to hide
  KillPlaySprites();
  if (ReadyBanner) {
    ReadyBanner->X = 800;
    ReadyBanner->Visible = false;
  }
  ShakeHold = true;
  HidePauseMenu();
  ShowAll({Cursor}, true);
  SetPicture(Background, InterFaceList, "background");
  ShowAll({Background}, true);
  CurrentScreen = "mainmenu";
  BrightnessFadeStep = 0;
  CurrentLevel = 0;
  CurrentMission = 1;
  if (Settings.MusicLevel > 0) {
    OpenMusic(MenuMusic);
    if (MusicPlayer) MusicPlayer->SetVolume(Settings.MusicLevel * 10);
  }
  // Records are updated while Player.Kills still holds the finished game's count, and only then is
  // the count cleared.
  UpdateRecords(0);
  Player.Kills = 0;
}

void TMainForm::gotovictory() {
  // Clears the play state in the same order as GoToMainMenu, but leaves the shutters and the main
  // menu buttons untouched.
  ShipDestroyed = false;
  GameObjectsCreated = false;
  ResetPlayerWeapons();
  KillPlaySprites();
  if (ReadyBanner) {
    ReadyBanner->X = 800;
    ReadyBanner->Visible = false;
  }
  ShakeHold = true;
  // The mission stays past the last one (11), so that no level-complete test fires on the
  // victory picture; the click that leaves it (GoToMainMenu) sets it back to 1.
  CurrentLevel = 0;
  if (Settings.MusicLevel > 0) {
    OpenMusic(MenuMusic);
    if (MusicPlayer) MusicPlayer->SetVolume(Settings.MusicLevel * 10);
  }
  ShowAll({Cursor}, true);
  Player.Kills = 0;
  SetPicture(Background, InterFaceList, "finish_bg");
  ShowAll({Background}, true);
  // Set last; from the next cursor step, the "victory" block waits for a click.
  CurrentScreen = "victory";
}

}  // namespace game
