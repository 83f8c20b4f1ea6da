// The game's spine: the main form's components with their defaults, start-up (FormCreate,
// FormShow), the display's events with the software gamma, the frame (DXTimerTimer) with
// the text overlays of each screen, the font, the music routine and the close. Also the
// lookups of pictures and sounds by name, which never raise: a missing name gives no
// picture and no sound.
#include <cstdio>

#include "game/Main.h"
#include "game/TextFrames.h"
#include "platform/core/CodePage.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"

namespace game {

// Set by the form's constructor, and cleared by its destructor only while it still points to that
// form.
TMainForm* MainForm = nullptr;

// ---------------------------------------------------------------------------------------
// Arithmetic of the shell.

std::string Numbered(std::string_view Name, std::int64_t Number) {
  // Numbered("b", 7) gives "b7", and Numbered("b", 0) gives "b0".
  std::string s(Name);
  s.append(std::to_string(Number));
  return s;
}

int MoveCountFor(std::int32_t Difficulty, int LagCount) {
  // With LagCount 50: difficulty 0 moves 50 - Round32(5.0) = 45, difficulty 1 moves 50, and
  // difficulty 2 moves 50 + Round32(6.0) = 56. Any other difficulty gives 0.
  switch (Difficulty) {
    case 0:
      return LagCount - Round32(0.1 * LagCount);
    case 1:
      return LagCount;
    case 2:
      return LagCount + Round32(0.12 * LagCount);
    default:
      return 0;
  }
}

std::uint16_t BrightnessRampEntry(std::uint16_t Saved, int Level) {
  std::int64_t v;
  // Level 50 leaves the saved entry unchanged. Each level above 50 adds about 327.66, capped at
  // 65535. Below 50 the entry starts 16384 lower and gains back about 327.66 per level, so level 0
  // gives Saved - 16384 (floored at 0) and level 49 gives Saved - 329. The result is always within
  // 0..65535 before it is narrowed to 16 bits.
  if (Level >= 50) {
    v = std::int64_t{Saved} + Trunc((Level - 50) * 327.66);
    if (v > 65535) v = 65535;
  } else {
    v = std::int64_t{Saved} - 16384 + Trunc(Level * 327.66);
    if (v < 0) v = 0;
  }
  return static_cast<std::uint16_t>(v);
}

// ---------------------------------------------------------------------------------------
// The form and its components.

TMainForm::TMainForm(TComponent* AOwner) : TDXForm(AOwner) {
  // Set first so that code run during construction can reach the form through MainForm.
  MainForm = this;
  // One form per run: the records, settings and player start from the data units' values.
  Player = TPlayer{};
  Settings = TGameSettings{};
  TopRanks = TTopRanks{};
  SeenEnemyKinds = TSeenEnemyKinds{};
  // Points the path back to the executable's folder, whatever an earlier form or the setup code
  // left in it.
  GameIniPath() = GameFolderIniPath();
  // The lambda captures this, so the destructor resets the handler before the form goes away.
  SetGameIniMessageHandler([this](const std::string& Message) {
    MessageBoxA(Handle(), Message, ApplicationTitle, MB_OK | MB_ICONERROR);
  });

  // The bonus drop rates (they change per mission and stay changed for the run).
  const std::int32_t upgrade[5][10] = {{9, 40, 45, 45, 50, 55, 60, 70, 80, 90},
                                       {0, 0, 5, 8, 25, 38, 50, 50, 50, 70},
                                       {0, 0, 0, 0, 4, 5, 16, 27, 38, 70},
                                       {100, 0, 0, 0, 0, 0, 3, 4, 15, 60},
                                       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  const std::int32_t armour[10] = {1, 1, 1, 2, 2, 2, 3, 3, 4, 10}, rocket[10] = {1, 2, 2, 2, 2, 3, 3, 3, 3, 0},
                     timedA[10] = {2, 2, 2, 2, 2, 2, 2, 3, 0, 10}, god[10] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 8},
                     bomb[10] = {1, 1, 1, 2, 2, 2, 3, 4, 5, 50}, timedB[10] = {1, 1, 1, 1, 2, 2, 2, 3, 0, 0};
  // The local tables are 0-based and the rate arrays 1-based: UpgradeRate[w][l] takes
  // upgrade[w-1][l-1], so kind 4 at level 1 gets 100.
  for (int l = 1; l <= LevelCount; ++l) {
    for (int w = 1; w <= 5; ++w) UpgradeRate[w][l] = upgrade[w - 1][l - 1];
    ArmourRate[l] = armour[l - 1];
    RocketRate[l] = rocket[l - 1];
    TimedARate[l] = timedA[l - 1];
    GodRate[l] = god[l - 1];
    BombRate[l] = bomb[l - 1];
    TimedBRate[l] = timedB[l - 1];
  }
  for (int s = 1; s <= EnemyHitBoxSlots; ++s) EnemyHitBoxTable.Skip[s] = 1;

  // The components must exist before FormCreate, which loads archives into them and enables their
  // timers.
  MakeComponents();
  FormCreate(this);
}

TMainForm::~TMainForm() {
  // The display goes down first, while the frame timer that its finalise event switches
  // off is still there (the components go last made first).
  Destroying();
  DXDraw->Finalize();
  if (MusicPlayer) {
    delete MusicPlayer;
    MusicPlayer = nullptr;
  }
  DestroyComponents();
  SetGameIniMessageHandler(nullptr);
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::MakeComponents() {
  SetCaption(FormCaption);
  Width = 800;
  Height = 600;
  KeyPreview = true;
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnKeyDown = [this](TObject* Sender, WORD& Key, unsigned Shift) { FormKeyDown(Sender, Key, Shift); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  // The resize constraints are ignored; only the event itself is used, to pause play.
  OnConstrainedResize = [this](TObject* Sender, int&, int&, int&, int&) { TConstrainedResizeEvent(Sender); };

  DXDraw = new TDXDraw(this);
  DXDraw->SetName("DXDraw");
  DXDraw->SetParent(this);
  DXDraw->SetAutoSize(false);
  DXDraw->Left = 0;
  DXDraw->Top = 0;
  DXDraw->Width = 800;
  DXDraw->Height = 600;
  DXDraw->AutoInitialize = true;
  DXDraw->Display()->SetWidth(800);
  DXDraw->Display()->SetHeight(600);
  DXDraw->Display()->SetBitCount(16);
  DXDraw->Display()->FixedBitCount = true;
  DXDraw->Display()->FixedRatio = true;
  DXDraw->SetOptions({doFullScreen, doAllowReboot, doWaitVBlank, doAllowPalette256, doStretch, doCenter, doFlip,
                      doDirectX7Mode, doHardware, doSelectDriver, doZBuffer});
  DXDraw->SetSurfaceWidth(800);
  DXDraw->SetSurfaceHeight(600);
  DXDraw->OnInitialize = [this](TObject* S) { DXDrawInitialize(S); };
  DXDraw->OnFinalize = [this](TObject* S) { DXDrawFinalize(S); };
  DXDraw->OnInitializeSurface = [this](TObject* S) { DXDrawInitializeSurface(S); };
  DXDraw->OnRestoreSurface = [this](TObject* S) { DXDrawRestoreSurface(S); };
  DXDraw->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) { DXDrawMouseDown(S, B, Sh, X, Y); };
  DXDraw->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) { DXDrawMouseUp(S, B, Sh, X, Y); };
  DXDraw->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) { DXDrawMouseMove(S, Sh, X, Y); };
  DXDraw->OnClick = [this](TObject* S) { DXDrawClick(S); };

  // Created disabled with interval 0; it starts in FormCreate and follows the display's initialise
  // and finalise events.
  DXTimer = new TDXTimer(this);
  DXTimer->SetName("DXTimer");
  DXTimer->SetActiveOnly(false);
  DXTimer->SetEnabled(false);
  DXTimer->SetInterval(0);
  DXTimer->OnTimer = [this](TObject* S, int Lag) { DXTimerTimer(S, Lag); };
  DXTimer->OnActivate = [this](TObject* S) { DXTimerActivate(S); };
  DXTimer->OnDeactivate = [this](TObject* S) { DXTimerDeactivate(S); };

  DXSpriteEngine = new TDXSpriteEngine(this);
  DXSpriteEngine->SetName("DXSpriteEngine");
  DXSpriteEngine->SetDXDraw(DXDraw);

  DXInput = new TDXInput(this);
  DXInput->SetName("DXInput");
  // Loading stays on until Loaded() at the end of this method, so the settings made in between are
  // applied as if they came from a form resource.
  DXInput->SetLoading(true);
  DXInput->SetActiveOnly(true);
  DXInput->SetUseDirectInput(true);
  TJoystick* joy = DXInput->Joystick();
  joy->SetBindInputStates(true);
  joy->SetEnabled(true);
  joy->SetForceFeedback(true);
  joy->SetAutoCenter(true);
  joy->SetID(0);
  // The same dead zone (50) and range (300) are given to axes 0, 4 and 8.
  for (int axis : {0, 4, 8}) {
    joy->SetDeadZone(axis, 50);
    joy->SetRange(axis, 300);
  }
  DXInput->Keyboard()->SetBindInputStates(true);
  DXInput->Keyboard()->SetEnabled(true);
  DXInput->Keyboard()->SetForceFeedback(false);
  // ApplySettingsToInput later overwrites elements 6, 9, 18 and 21 with the keys from the file.
  BuildDefaultKeyAssigns(DXInput->Keyboard()->KeyAssigns);
  DXInput->Mouse()->SetBindInputStates(true);
  DXInput->Mouse()->SetEnabled(true);
  DXInput->Mouse()->SetForceFeedback(false);

  DXSound = new TDXSound(this);
  DXSound->SetName("DXSound");
  DXSound->SetAutoInitialize(true);
  auto waves = [this](const char* Name) {
    auto* l = new TDXWaveList(this);
    l->SetName(Name);
    l->SetDXSound(DXSound);
    return l;
  };
  DXWaveList = waves("DXWaveList");
  VoiceList = waves("VoiceList");
  IntroWaveList = waves("IntroWaveList");

  auto images = [this](const char* Name) {
    auto* l = new TDXImageList(this);
    l->SetName(Name);
    l->SetDXDraw(DXDraw);
    return l;
  };
  ImageList = images("ImageList");
  ModelsList = images("ModelsList");
  ExplosionsList = images("ExplosionsList");
  WeaponsList = images("WeaponsList");
  FxList = images("FxList");
  BackGroundList = images("BackGroundList");
  InterFaceList = images("InterFaceList");
  BonusesList = images("BonusesList");
  VideoList = images("VideoList");
  BookList = images("BookList");
  MainList = images("MainList");

  // Each timer is created disabled and calls its handler through a member pointer; FormCreate
  // enables all of them except Timer_stat, which FormShow enables.
  auto timer = [this](const char* Name, UINT Interval, void (TMainForm::*Handler)(TObject*)) {
    auto* t = new TTimer(this);
    t->SetName(Name);
    t->SetEnabled(false);
    t->SetInterval(Interval);
    t->SetOnTimer([this, Handler](TObject* S) { (this->*Handler)(S); });
    return t;
  };
  Timer1 = timer("Timer1", 10, &TMainForm::Timer1Timer);
  PixelAnimationTimer = timer("PixelAnimationTimer", 1, &TMainForm::PixelAnimationTimerTimer);
  VideoTimer = timer("VideoTimer", 1000, &TMainForm::VideoTimerTimer);
  ScoreTimer = timer("ScoreTimer", 40, &TMainForm::ScoreTimerTimer);
  playerFX = timer("playerFX", 200, &TMainForm::playerFXTimer);
  Timer_stat = timer("Timer_stat", 50, &TMainForm::Timer_statTimer);
  PlayerDeathTimer = timer("PlayerDeathTimer", 550, &TMainForm::PlayerDeathTimerTimer);

  MakeNameField();

  // The end of the form resource: the components take their loaded state.
  DXInput->Loaded();
  DXSound->Loaded();
}

// ---------------------------------------------------------------------------------------
// Start-up.

void TMainForm::StartUpFailed(const std::string& Message) {
  // The message comes first. The program then ends only if there is an Application to terminate.
  MessageBoxA(Handle(), Message, ApplicationTitle, MB_OK | MB_ICONERROR);
  FStartedUp = false;
  if (Application) Application->Terminate();
}

void TMainForm::ApplySettingsToInput() {
  TKeyAssignTable& keys = DXInput->Keyboard()->KeyAssigns;
  // These element numbers are the ones the header names for liLeft, liRight, liButton3 and
  // liButton4.
  keys.Element(6) = Settings.KeyLeft;
  keys.Element(9) = Settings.KeyRight;
  keys.Element(18) = Settings.KeyPrimary;
  keys.Element(21) = Settings.KeySecondary;
  // The mouse binding is only switched off here, never back on.
  if (!Settings.MouseBindInputStates) DXInput->Mouse()->SetBindInputStates(false);
}

// With a Missing text, a failure shows that text and returns true, so start-up continues with the
// list empty. Without one, the exception's text ends the start-up, and the method returns false.
bool TMainForm::LoadPictureArchive(TDXImageList* List, const char* Path, const char* Missing) {
  try {
    List->Items()->LoadFromFile(Path);
    return true;
  } catch (const std::exception& e) {
    if (Missing) {
      MessageBoxA(Handle(), Missing, ApplicationTitle, MB_OK);
      return true;
    }
    StartUpFailed(e.what());
    return false;
  }
}

// A missing sound archive is only reported; the sounds of that list are then not found.
void TMainForm::LoadSoundArchive(TDXWaveList* List, const char* Path, const char* Missing) {
  try {
    List->Items()->LoadFromFile(Path);
  } catch (const std::exception&) {
    MessageBoxA(Handle(), Missing, ApplicationTitle, MB_OK);
  }
}

void TMainForm::FormCreate(TObject*) {
  Randomize();
  // The archive paths below are relative, so they resolve inside the data folder.
  SetCurrentDir(ExeDir() + "data");
  try {
    LoadFont(GameFontFile);
  } catch (const std::exception&) {
    MessageBoxA(Handle(), "Невозможно установить шрифты в систему", ApplicationTitle, MB_OK);
  }
  ShowCursor(FALSE);
  Settings.Controls = 1;
  LoadIniFile();
  // This must run after LoadIniFile, because it copies the key codes the load has just set.
  ApplySettingsToInput();
  TDXDrawOptions options = DXDraw->Options();
  options.Include(doFlip);
  DXDraw->SetOptions(options);

  // The first archive may be missing (its pictures are then not found); a later one ends
  // the start-up, and with it the program.
  LoadPictureArchive(ImageList, "graphic\\data.dan", "Не найден файл \"data.dan\" !!!");
  const std::pair<TDXImageList*, const char*> later[] = {
      {BookList, "graphic\\info.dan"},           {VideoList, "graphic\\video.dan"},
      {ExplosionsList, "graphic\\explosions.dan"}, {FxList, "graphic\\fx.dan"},
      {BonusesList, "graphic\\bonuses.dan"},     {InterFaceList, "graphic\\interface.dan"},
      {BackGroundList, "graphic\\bg.dan"},       {ModelsList, "graphic\\models.dan"},
      {WeaponsList, "graphic\\weapons.dan"}};
  for (const auto& [list, path] : later)
    if (!LoadPictureArchive(list, path, nullptr)) return;
  LoadSoundArchive(DXWaveList, "sound\\snd.tor", "Не найден файл \"snd.tor\" !!!");
  LoadSoundArchive(VoiceList, "sound\\vc.tor", "Не найден файл \"vc.tor\" !!!");

  // The palette is built from the first archive, so it depends on that archive having loaded.
  ImageList->Items()->MakeColorTable();
  DXDraw->ColorTable = ImageList->Items()->ColorTable;
  DXDraw->DefColorTable = ImageList->Items()->ColorTable;
  DXDraw->UpdatePalette();

  Cursor = MakeSprite<TCursorImage>(ImageList, "cursor_image_v1_1", 0, 0, 100, false);
  Cursor->Alpha = 150;

  CreateInterfaceSprites();

  if (CurrentScreen == "mainmenu") {
    Background = MakeInterfaceSprite(InterFaceList, "background", 0, 0, 40, true);
    CreateMainMenu();
  }

  for (TTimer* t : {PixelAnimationTimer, Timer1}) t->SetEnabled(true);
  DXTimer->SetEnabled(true);
  for (TTimer* t : {playerFX, PlayerDeathTimer, VideoTimer, ScoreTimer}) t->SetEnabled(true);
}

void TMainForm::CreateInterfaceSprites() {
  GameOverMainButton = MakeInterfaceSprite(InterFaceList, "gameovermain", 180, 515, 55);
  GameOverExitButton = MakeInterfaceSprite(InterFaceList, "gameoverexit", 400, 515, 55);
  PauseFx = MakeInterfaceSprite(InterFaceList, "1fx1", 0, 0, 47);
  PauseFx->FrameCount = 4;
  PauseFx->FrameSpeed = 0.0222;
  PauseFx->FrameLooped = true;
  PauseMenuPanel = MakeInterfaceSprite(InterFaceList, "pausemenupanel", 0, 0, 48);
  // Centres the panel vertically on the 600-pixel screen: a panel 200 high gets Y 200. The four
  // entries below sit 38 pixels apart from panelY + 8.
  PauseMenuPanel->Y = 300 - Div(PauseMenuPanel->Height, 2);
  const double panelY = PauseMenuPanel->Y;
  PauseMenuLaptop = MakeInterfaceSprite(InterFaceList, "pausemenulaptop", 300, panelY + 8, 49);
  PauseMenuResume = MakeInterfaceSprite(InterFaceList, "pausemenuresume", 300, panelY + 46, 49);
  PauseMenuMain = MakeInterfaceSprite(InterFaceList, "pausemenumain", 300, panelY + 84, 49);
  PauseMenuExit = MakeInterfaceSprite(InterFaceList, "pausemenuexit", 300, panelY + 122, 49);
  // Starts at the screen's right edge (X 800), centred vertically.
  ReadyBanner = MakeInterfaceSprite(InterFaceList, "ready", 800, 0, 45);
  ReadyBanner->Y = 300 - Div(ReadyBanner->Height, 2);
  NewLevelEpisode = MakeInterfaceSprite(InterFaceList, "newlevel_mission", 449, 145, 53);
  NewLevelMission = MakeInterfaceSprite(InterFaceList, "newlevel_mission", 388, 11, 53);
  NewLevelLevel = MakeInterfaceSprite(InterFaceList, "newlevel_mission", 388, 49, 53);
  for (TInterFaceSprite* s : {NewLevelEpisode, NewLevelMission, NewLevelLevel}) s->FrameCount = 10;
  // The mission and level frames are 0-based while the numbers are 1-based, so mission 1 shows
  // frame 0; the episode frame takes CurrentEpisode as it is.
  NewLevelEpisode->FramePosition = CurrentEpisode;
  NewLevelMission->FramePosition = CurrentMission - 1;
  NewLevelLevel->FramePosition = CurrentLevel - 1;

  BookBackground = MakeInterfaceSprite(BookList, "bg", 0, 0, 53);
  IncomingMessage = MakeInterfaceSprite(BookList, "incoming_message", 80, 555, 50);
  IncomingMessage->FrameCount = 15;
  IncomingMessage->FrameSpeed = 0.0182;
  IncomingMessage->FrameLooped = true;
  BookClose = MakeInterfaceSprite(BookList, "close", 380, 10, 54);
  BookArt = MakeInterfaceSprite(BookList, "art1", 65, 92, 54);
  const TEnemyKind& first = EnemyKindTable[1];
  BookModel = MakeInterfaceSprite(ModelsList, first.ModelName, 85, 317, 54);
  BookModel->Width = 114;
  BookModel->Height = 116;
  BookModel->FrameCount = first.FrameCount;
  BookModel->FrameSpeed = first.FrameSpeed;
  BookModel->FrameLooped = true;
  BookFx = MakeInterfaceSprite(BookList, "fx", 85, 317, 55);
  BookFx->FrameCount = 10;
  BookFx->FrameSpeed = 0.04;
  BookFx->FrameLooped = true;
  for (int i = 1; i <= EnemyKindCount; ++i) {
    // An empty entry (kind 0) gives the picture name "b0". Buttons sit 28 pixels apart, starting
    // at Y 28.
    const std::string name = Numbered("b", SeenEnemyKinds.Kinds[i]);
    BookButtons[i] = MakeInterfaceSprite(BookList, name, 606, 28.0 * i, 55);
    BookButtonNames[i] = CutToCharacters(name, 20);
    BookButtonLitNames[i] = CutToCharacters(name + "_lighted", 20);
  }
}

void TMainForm::LoadFont(const std::string& FileName) {
  const std::string path = ExeDir() + "data\\" + FileName;
  // A missing font file is reported with the same text as a failed install, and leaves
  // FontInstalled as it was.
  if (!FileExists(path)) {
    MessageBoxA(Handle(), "Невозможно установить шрифты в систему", ApplicationTitle, MB_OK);
    return;
  }
  // The fonts of the process are its own: no other window needs telling of the change.
  FontInstalled = AddFontResourceA(path) > 0;
}

void TMainForm::CloseFont(const std::string& FileName) {
  // Removes the font only when LoadFont succeeded, and only once.
  if (!FontInstalled) return;
  RemoveFontResourceA(ExeDir() + "data\\" + FileName);
  FontInstalled = false;
}

void TMainForm::FormShow(TObject*) {
  MusicPlayer = new music::TMusicPlayer(nullptr);
  // An empty BASS version returns before the volume is set, and Timer_stat stays off.
  if (MusicPlayer->BASSDLLVer().empty()) {
    MessageBoxA(Handle(), "BASS.DLL is not loaded.", "Confirm", MB_OK);
    return;
  }
  if (MusicPlayer->PlayerReady()) Timer_stat->SetEnabled(true);
  // The 0..10 music level becomes a volume of 0..100.
  MusicPlayer->SetVolume(Settings.MusicLevel * 10);
}

void TMainForm::OpenMusic(const std::string& FileName) {
  if (MusicPlayer && MusicPlayer->PlayerReady()) {
    MusicPlayer->Open(FileName);
    MusicPlayer->Play();
  } else {
    MessageBoxA(Handle(), "Cannot open file (MusicPlayer is not ready)", "Confirm", MB_OK);
  }
}

// ---------------------------------------------------------------------------------------
// The display.

void TMainForm::DXDrawInitialize(TObject*) { DXTimer->SetEnabled(true); }

// Stops frames while the display is down; DXDrawInitialize turns the timer back on.
void TMainForm::DXDrawFinalize(TObject*) { DXTimer->SetEnabled(false); }

void TMainForm::DXDrawInitializeSurface(TObject*) {
  TDirectDrawSurface* primary = DXDraw->PrimarySurface();
  IDirectDrawGammaControl* gamma = primary ? primary->GammaControl() : nullptr;
  if (!gamma) {
    StartUpFailed("Gamma control not supported");
    return;
  }
  DDGAMMARAMP ramp;
  // The ramp is read at each surface initialisation and kept as the base from which every
  // brightness is computed.
  gamma->GetGammaRamp(0, &ramp);
  for (int i = 0; i < 256; ++i) {
    SavedGammaRamp[0][static_cast<std::size_t>(i)] = ramp.red[i];
    SavedGammaRamp[1][static_cast<std::size_t>(i)] = ramp.green[i];
    SavedGammaRamp[2][static_cast<std::size_t>(i)] = ramp.blue[i];
  }
  UpdateBrightness(Settings.Brightness);
}

// Computed from the saved ramp each time, so repeated calls with different levels do not compound.
void TMainForm::UpdateBrightness(int Level) {
  TDirectDrawSurface* primary = DXDraw->PrimarySurface();
  IDirectDrawGammaControl* gamma = primary ? primary->GammaControl() : nullptr;
  if (!gamma) return;
  DDGAMMARAMP ramp;
  for (int i = 0; i < 256; ++i) {
    const auto n = static_cast<std::size_t>(i);
    ramp.red[i] = BrightnessRampEntry(SavedGammaRamp[0][n], Level);
    ramp.green[i] = BrightnessRampEntry(SavedGammaRamp[1][n], Level);
    ramp.blue[i] = BrightnessRampEntry(SavedGammaRamp[2][n], Level);
  }
  gamma->SetGammaRamp(0, &ramp);
}

void TMainForm::DXDrawRestoreSurface(TObject*) {
  TDirectDrawSurface* back = DXDraw->Surface();
  if (!back) return;
  // Without the first archive there is no picture to show; the mode line still is.
  if (ImageList->Items()->Count() > 0)
    ImageList->Items()->Items(0)->StretchDraw(back, back->ClientRect(), 0);
  TDirectDrawSurfaceCanvas* canvas = back->Canvas();
  TextOut(*canvas, 0, 0,
          Format("%dx%d %d bit color", DXDraw->Display()->Width(), DXDraw->Display()->Height(),
                 DXDraw->Display()->BitCount()));
  canvas->Release();
  DXDraw->Flip();
}

void TMainForm::DXDrawClick(TObject*) {}

void TMainForm::DXTimerActivate(TObject*) { SetCaption(Application ? Application->Title : ApplicationTitle); }

void TMainForm::DXTimerDeactivate(TObject*) {
  // The title gains " [Pause]" while the frame timer is inactive; DXTimerActivate restores the
  // plain title.
  SetCaption((Application ? Application->Title : std::string(ApplicationTitle)) + " [Pause]");
}

// The window is minimised (or its size changes otherwise): play pauses, by Escape's rule,
// so that the level cannot end under the pause.
void TMainForm::TConstrainedResizeEvent(TObject*) {
  // Play pauses only on the game screen with enemies still alive.
  if (CurrentScreen == "game" && EnemiesAlive > 0) ShowPauseMenu();
}

// ---------------------------------------------------------------------------------------
// The frame.

void TMainForm::DXTimerTimer(TObject*, int LagCount) {
  // NoFrame is called and the rest of the frame is skipped while the surface cannot be drawn.
  if (!DXDraw->CanDraw()) {
    DXTimer->NoFrame();
    return;
  }
  DXInput->Mouse()->Effects()->Start();
  DXInput->Update();
  // Input is read before the sprites move, and the sprites move before dead ones are purged and
  // the surface is cleared and drawn. Text overlays come last, so they sit above every sprite.
  DXSpriteEngine->MoveTree(MoveCountFor(Player.Difficulty, LagCount));
  DXSpriteEngine->PurgeDead();
  DXDraw->Surface()->Fill(0);
  DXSpriteEngine->Draw();
  TDirectDrawSurfaceCanvas* canvas = DXDraw->Surface()->Canvas();
  canvas->Font().SetName("Impact");
  canvas->Font().SetSize(10);
  // Cleared each frame so that it holds only the texts of the frame being drawn.
  FrameTexts.clear();
  DrawOverlays(*canvas);
  canvas->Release();
  DXDraw->Flip();
}

void TMainForm::TextOut(TCanvas& Canvas, int X, int Y, const std::string& Text) {
  Canvas.TextOut(X, Y, Text);
  // Every overlay text is recorded and passed to the OnTextDrawn hook, if one is set, after it has
  // been drawn.
  FrameTexts.push_back(Text);
  if (OnTextDrawn) OnTextDrawn(Canvas, X, Y, Text);
}

void TMainForm::DrawOverlays(TCanvas& C) {
  // The blocks below test the screen name independently, so one screen can get several overlays:
  // "graphicoptions" shows both the brightness and the version.
  const std::string& s = CurrentScreen;
  const TColor green = TColor(RGB(0, 128, 0));
  auto font = [&](const char* Name, int Size, TColor Color) {
    if (Name) C.Font().SetName(Name);
    C.Font().SetSize(Size);
    C.Font().SetColor(Color);
  };
  // At (X, Y) when it fits; a longer text is moved left to end at Right.
  auto textEndingBy = [&](int X, int Y, int Right, const std::string& Text) {
    // With X 400, Right 700 and a text 350 wide, the text starts at 350 so that it ends at 700.
    TextOut(C, std::min(X, Right - C.TextWidth(Text)), Y, Text);
  };
  if (s == "book" && SeenEnemyKinds.Count >= 1) {
    // Only an entry that holds a kind has texts to show.
    const int entry = SeenEnemyKinds.SelectedBookEntry;
    // Both the entry and the kind are range-checked, so an empty entry or no selection draws
    // nothing.
    const int kind = entry >= 1 && entry <= EnemyKindCount ? SeenEnemyKinds.Kinds[entry] : 0;
    if (kind >= 1 && kind <= EnemyKindCount) {
      font("Impact", 13, TColor(RGB(0, 128, 128)));
      const TEnemyKind& k = EnemyKindTable[kind];
      const TEnemyInfo& info = EnemyInfoTable[kind];
      TextOut(C, 241, 100, "Название: " + info.BookName);
      TextOut(C, 241, 120, Numbered("Цена: ", k.Points) + " очков");
      for (int n = 1; n <= EnemyInfoLines; ++n) TextOut(C, 250, 300 + 20 * (n - 1), info.Lines[n]);
      // Energy 23 gives 23 / 5 = 4 dashes; a negative energy gives none.
      TextOut(C, 236, 145, "Защита: " + std::string(static_cast<std::size_t>(std::max(0, k.Energy / 5)), '-'));
      // ReloadLimit 450 gives 12 - 4 = 8 dashes, and 1200 or more gives none; kind 7 never shows
      // this line.
      const int attack = 12 - k.ReloadLimit / 100;
      if (attack > 0 && kind != 7) TextOut(C, 241, 160, "   Атака: " + std::string(static_cast<std::size_t>(attack), '-'));
    }
  }
  if (s == "victory") {
    font(nullptr, 18, green);
    static const char* const difficulty[3] = {"Уровень сложности: Легкий", "Уровень сложности: Нормальный",
                                              "Уровень сложности: Трудный"};
    // The longer lines would run past the screen's edge: they end inside the picture's frame.
    const int right = VictoryFrame.X1 - TextFrameMargin;
    if (Player.Difficulty >= 0 && Player.Difficulty <= 2)
      textEndingBy(400, 400, right, difficulty[Player.Difficulty]);
    textEndingBy(400, 450, right, Numbered("Очки: ", Player.Score));
    textEndingBy(400, 500, right, "(Кликните левой кнопкой мыши для выхода)");
  }
  if (s == "levelcomplete" || s == "gameover" || s == "newlevel") {
    font("Impact", 13, green);
    const int at[8][2] = {{228, 345}, {123, 365}, {128, 385}, {128, 415}, {123, 435}, {128, 455}, {128, 485}, {123, 505}};
    // ResultLines 1..8 are drawn at the eight fixed positions in order.
    for (int i = 1; i <= 8; ++i) TextOut(C, at[i - 1][0], at[i - 1][1], ResultLines[i]);
  }
  if (s == "graphicoptions") {
    font(nullptr, 16, clWhite);
    TextOut(C, 255, 275, "Я р к о с т ь");
    TextOut(C, 470, 275, std::to_string(Settings.Brightness));
  }
  if (s == "topranks") {
    font("Impact", 14, green);
    // While the name is being typed, only the typed text is shown. Otherwise all ten rows are
    // drawn, and a zero score (a free entry) is left blank.
    if (NameEntryOpen()) {
      TextOut(C, 292, 294, NameEntryText());
    } else {
      const int ys[TopRankCount] = {155, 191, 227, 263, 299, 340, 378, 415, 447, 484};
      for (int i = 1; i <= TopRankCount; ++i) {
        TextOut(C, 238, ys[i - 1], TopRanks[i].Name);
        if (TopRanks[i].Score != 0) TextOut(C, 431, ys[i - 1], std::to_string(TopRanks[i].Score));
      }
    }
  }
  if (s == "game" && Settings.ShowFrameRate) {
    // A clear brush draws the text without a background box.
    C.Brush().SetStyle(TBrushStyle::bsClear);
    font(nullptr, 15, TColor(RGB(255, 255, 0)));
    textEndingBy(720, 580, DXDraw->Surface()->Width(), Numbered("FPS:", DXTimer->FramesPerSecond()));
  }
  if (s == "mainmenu" || s == "options" || s == "graphicoptions" || s == "soundoptions" || s == "controlsoptions" ||
      s == "difficulty" || s == "chooseepisode" || s == "choosemission1" || s == "choosemission2" ||
      (s == "message" && PreviousScreen == "mainmenu")) {
    C.Brush().SetStyle(TBrushStyle::bsClear);
    font("Impact", 16, green);
    TextOut(C, 660, 3, VersionText);
  }
}

// ---------------------------------------------------------------------------------------
// Leaving.

void TMainForm::AbsoluteClose() {
  // Close() raises OnClose, which calls this method again; the flag makes that second call return
  // at once, so the music player is freed and the file saved only once.
  if (FClosing) return;
  FClosing = true;
  if (MusicPlayer) {
    MusicPlayer->CloseVisualLink();
    delete MusicPlayer;
    MusicPlayer = nullptr;
  }
  CloseFont(GameFontFile);
  // Passing ShipDestroyed makes the file receive the chosen control scheme rather than the 0 used
  // during the death sequence.
  SaveIniFile(ShipDestroyed);
  Close();
}

void TMainForm::FormClose(TObject*, TCloseAction&) {
  // Closing the window (the window manager's close) leaves like the menus' exit: the music
  // stops and the settings, records and progress are saved.
  AbsoluteClose();
}

// ---------------------------------------------------------------------------------------
// Lookups and sounds.

namespace {
// The item of that name in a list's collection, or nullptr; the lookup is recorded.
template <class List>
auto FindIn(List* L, std::string_view Name, std::set<std::pair<std::string, std::string>>& Lookups)
    -> decltype(L->Items()->Items(0)) {
  // A null list returns null and records nothing.
  if (!L) return nullptr;
  // The lookup is recorded even when the name is not found.
  Lookups.emplace(L->Name(), std::string(Name));
  const int i = L->Items()->IndexOfName(Name);
  return i < 0 ? nullptr : L->Items()->Items(i);
}
}  // namespace

TPictureCollectionItem* TMainForm::FindPicture(TDXImageList* List, std::string_view Name) {
  return FindIn(List, Name, Lookups);
}

TWaveCollectionItem* TMainForm::FindSound(TDXWaveList* List, std::string_view Name) {
  return FindIn(List, Name, Lookups);
}

void TMainForm::SetPicture(TImageSprite* Sprite, TDXImageList* List, std::string_view Name) {
  // A missing name leaves the sprite with no image; a null sprite is ignored.
  if (Sprite) Sprite->Image = FindPicture(List, Name);
}

std::string TMainForm::PictureName(const TImageSprite* Sprite) {
  return Sprite && Sprite->Image ? Sprite->Image->Name() : std::string();
}

TInterFaceSprite* TMainForm::MakeInterfaceSprite(TDXImageList* List, std::string_view Picture, double X, double Y,
                                                 int Z, bool Visible) {
  return MakeSprite<TInterFaceSprite>(List, Picture, X, Y, Z, Visible);
}

TProgressSprite* TMainForm::MakeProgressSprite(std::string_view Picture, double X, double Y, int Z) {
  return MakeSprite<TProgressSprite>(InterFaceList, Picture, X, Y, Z, false);
}

void TMainForm::PlayWave(TDXWaveList* List, std::string_view Name, int Volume, const int* Pan) {
  // Every request is logged, even one whose sound is not found. Only the newest SoundLogWindow
  // names are kept, while SoundsLogged counts all of them.
  SoundLog.emplace_back(Name);
  if (SoundLog.size() > SoundLogWindow) SoundLog.pop_front();
  ++SoundsLogged;
  TWaveCollectionItem* w = FindSound(List, Name);
  if (!w) return;
  // The pan is changed only when one is given, so an unpanned play leaves the item's earlier pan
  // in place.
  if (Pan) w->SetPan(*Pan);
  w->SetVolume(Volume);
  w->Play(false);
}

void TMainForm::PlayEffect(std::string_view Name) {
  if (Settings.SoundFxLevel < 1) return;
  // Level 7 gives 7 × 200 - 2000 = -600, and level 10 gives 0; level 0 returns before playing
  // anything.
  PlayWave(DXWaveList, Name, Settings.SoundFxLevel * 200 - 2000);
}

void TMainForm::PlayEffectPanned(std::string_view Name, int Pan) {
  if (Settings.SoundFxLevel < 1) return;
  // Channels 1 keeps the pan, 2 mirrors it (500 becomes -500), and any other value centres it at
  // 0.
  const int pan = Settings.Channels == 1 ? Pan : Settings.Channels == 2 ? -Pan : 0;
  PlayWave(DXWaveList, Name, Settings.SoundFxLevel * 200 - 2000, &pan);
}

}  // namespace game
