// Unit Main: the game's one main form. TMainForm owns every component the game uses (the
// display, the frame timer, the sprite engine, eleven image lists, input, sound and three
// wave lists, the seven window timers, the name field) and holds all of the game's
// state: the screen, the menus' and the heads-up display's sprites, the play field's
// sprites and tables, the timers' counters. The data units (MissionData, EncyclopediaData)
// and the settings file (Main_settings) hold the rest: the tables, the player record
// Player and the settings Settings.
//
// The form's methods are split by concern, one file each:
//   Main_shell.cpp       start-up, display events, the frame, brightness, font, music, close
//   Main_menus.cpp       the screens: menu sprites, show/hide pages, boxes, pause, leaving play
//   Main_menudriver.cpp  the menu driver (the cursor's step): a table of screen blocks
//   Main_hud.cpp         face and voices, digit writers, doors and banners, volume rows
//   Main_timers.cpp      the seven window timers (their play branches call the files below)
//   Main_input.cpp       keys, typed codes and the mouse
//   Main_records.cpp     the top ten: UpdateRecords, ClearRecords, the name entry
//   Main_flow.cpp        game flow: levels, missions, results, doors, clocks   (play)
//   Main_enemies.cpp     enemies, waves, bosses and their shots                (play)
//   Main_player.cpp      the ship, its weapons and hits                        (play)
//   Main_effects.cpp     explosions, flashes, splinters, bonuses, scenery      (play)
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/devices/DXInput.h"
#include "framework/devices/DXSounds.h"
#include "framework/display/DXClass.h"
#include "framework/display/DXDraws.h"
#include "framework/display/DXDraws_pictures.h"
#include "framework/display/DXSprite.h"
#include "game/EncyclopediaData.h"
#include "game/GameSprites.h"
#include "game/Main_settings.h"
#include "game/MissionData.h"
#include "game/RangeArray.h"
#include "music/MusicPlayer.h"
#include "platform/toolkit/StdCtrls.h"

namespace game {

using namespace framework;
using namespace platform;

// ---------------------------------------------------------------------------------------
// Constants of the game.

inline constexpr const char* ApplicationTitle = "Vantorix: Lumbrell";
inline constexpr const char* FormCaption = "Vantorix: Lumbrell version 1.1";
inline constexpr const char* VersionText = "Версия 1.12";
inline constexpr const char* GameFontFile = "Fonts\\Ffxterm.ttf";
inline constexpr const char* MenuMusic = "music\\menu.mp3";
inline constexpr const char* MainMusic = "music\\main.mp3";
inline constexpr const char* BossMusic = "music\\boss.mp3";

// The music's loop, every 50 ms: a track within 55 ms of its end goes back to 25 ms; one
// that has ended (a stalled loop missed that window) plays again from 25 ms when Replay is
// set (the music is not turned off). Says what it did.
enum class TMusicLoop { None, Seek, Replay };
TMusicLoop LoopMusic(music::TMusicPlayer& Player, bool Replay);

// The seven typed codes: the decimal virtual-key codes of seven words typed in a row (16,
// 14, 10, 20, 20, 22 and 12 digits), in the order of their effects (a) to (g).
enum TTypedCode : int { tcArmour, tcGodMode, tcTimedA, tcTimedB, tcPrimaryUp, tcRockets, tcAllMissions };
inline constexpr int TypedCodeCount = 7;
extern const std::array<std::string_view, TypedCodeCount> TypedCodeWords;
// The digits of a word's keys ("GOD" -> "717968").
std::string TypedCodeOf(std::string_view Word);
// The buffer keeps at most this many digits (the longest code has 22).
inline constexpr std::size_t TypedCodeBufferLimit = 32;

// Move count of a frame: the lag count, 10 % less on easy and 12 % more on hard (rounded
// half to even); an unknown difficulty moves nothing.
int MoveCountFor(std::int32_t Difficulty, int LagCount);

// One gamma channel entry at brightness Level (0..100, 50 = as saved; fades go below 0).
std::uint16_t BrightnessRampEntry(std::uint16_t Saved, int Level);

// The direction in degrees from point 1 to point 2 (0 right, 90 down, 180 left).
double CheckAngle(double X1, double Y1, double X2, double Y2);

// A name of a numbered family ("b" and 4 give "b4"): pictures, sounds and texts.
std::string Numbered(std::string_view Name, std::int64_t Number);

// The best-time slot of level Level of mission Mission: (Mission - 1) x 10 + Level, 1..100;
// 0 for a level outside 1..10 or a mission outside 1..10.
std::int32_t BestTimeSlotOf(std::int32_t Mission, std::int32_t Level);

// A two-digit display of digit sprites (a digit sprite shows d on frame d): from 10 on the
// value's first and second decimal characters, below that frame 0 and the value.
void ShowTwoDigits(TImageSprite* First, TImageSprite* Second, std::int32_t Value);

// A record name as the table keeps it: printable characters that code page 1251 holds,
// at most 10 of them.
std::string RecordName(std::string_view Utf8);

// ---------------------------------------------------------------------------------------
// The play field's hit boxes of the enemies: 10000 slots, as five parallel arrays.
inline constexpr int EnemyHitBoxSlots = 10000;
inline constexpr int EnemyHitBoxScanBound = 1000;  // the player's projectiles scan 1..1000

struct TEnemyHitBoxTable {
  TRangeArray<double, 1, EnemyHitBoxSlots> X{};
  TRangeArray<double, 1, EnemyHitBoxSlots> Y{};
  TRangeArray<std::int32_t, 1, EnemyHitBoxSlots> Width{};
  TRangeArray<std::int32_t, 1, EnemyHitBoxSlots> Height{};
  TRangeArray<std::uint8_t, 1, EnemyHitBoxSlots> Skip{};
};

// Bonus drop rates in percent by level 1..10 (the upgrade also by primary level 1..5).
using TLevelRates = TRangeArray<std::int32_t, 1, LevelCount>;

// One volume row of the sound page.
struct TVolumeRow {
  TProgressSprite* Row = nullptr;
  TProgressSprite* Minus = nullptr;
  TProgressSprite* Plus = nullptr;
  TRangeArray<TProgressSprite*, 1, 10> Cells{};
};

class TMainForm;
extern TMainForm* MainForm;

class TMainForm : public TDXForm {
 public:
  // Makes the components with the form's defaults, then runs FormCreate.
  explicit TMainForm(TComponent* AOwner);
  ~TMainForm() override;
  std::string ClassName() const override { return "TMainForm"; }

  // False when start-up could not complete (a picture archive is missing, no gamma
  // control): the message was shown and the application told to end.
  bool StartedUp() const { return FStartedUp; }

  // ===== Components =======================================================================
  TDXDraw* DXDraw = nullptr;
  TDXTimer* DXTimer = nullptr;
  TDXSpriteEngine* DXSpriteEngine = nullptr;
  TDXInput* DXInput = nullptr;
  TDXSound* DXSound = nullptr;
  TDXWaveList* DXWaveList = nullptr;  // effects
  TDXWaveList* VoiceList = nullptr;   // radio voices
  TDXWaveList* IntroWaveList = nullptr;
  TDXImageList* ImageList = nullptr;
  TDXImageList* ModelsList = nullptr;
  TDXImageList* ExplosionsList = nullptr;
  TDXImageList* WeaponsList = nullptr;
  TDXImageList* FxList = nullptr;
  TDXImageList* BackGroundList = nullptr;
  TDXImageList* InterFaceList = nullptr;
  TDXImageList* BonusesList = nullptr;
  TDXImageList* VideoList = nullptr;
  TDXImageList* BookList = nullptr;
  TDXImageList* MainList = nullptr;
  TTimer* Timer1 = nullptr;               // 10 ms
  TTimer* PixelAnimationTimer = nullptr;  // 1 ms
  TTimer* VideoTimer = nullptr;           // 1000 ms
  TTimer* ScoreTimer = nullptr;           // 40 ms
  TTimer* playerFX = nullptr;             // 200 ms
  TTimer* Timer_stat = nullptr;           // 50 ms
  TTimer* PlayerDeathTimer = nullptr;     // 550 ms
  // The name entry of the records page: hidden, off the screen, at most 10 characters.
  TEdit* Edit1 = nullptr;
  // The music player (owned by the form until AbsoluteClose frees it).
  music::TMusicPlayer* MusicPlayer = nullptr;

  // ===== Game shell (3.101) ==============================================================
  std::string CurrentScreen = "intro";
  std::string PreviousScreen;  // the screen under an open box
  bool FontInstalled = false;
  // The display's gamma ramp as found at surface initialisation: red, green, blue.
  std::array<std::array<std::uint16_t, 256>, 3> SavedGammaRamp{};

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void TConstrainedResizeEvent(TObject* Sender);
  void DXTimerTimer(TObject* Sender, int LagCount);
  void DXTimerActivate(TObject* Sender);
  void DXTimerDeactivate(TObject* Sender);
  void DXDrawInitialize(TObject* Sender);
  void DXDrawFinalize(TObject* Sender);
  void DXDrawInitializeSurface(TObject* Sender);
  void DXDrawRestoreSurface(TObject* Sender);
  void DXDrawClick(TObject* Sender);
  void UpdateBrightness(int Level);
  void OpenMusic(const std::string& FileName);
  void LoadFont(const std::string& FileName);
  void CloseFont(const std::string& FileName);
  void AbsoluteClose();
  bool Closing() const { return FClosing; }
  // Told of every text the form draws, right after drawing it and with the canvas still in the
  // text's font, so that a test can measure where the text landed.
  std::function<void(TCanvas& Canvas, int X, int Y, const std::string& Text)> OnTextDrawn;

  // ===== Game flow (3.103) ===============================================================
  std::int32_t CurrentMission = 1;  // 1..10, 11 after the last
  std::int32_t CurrentLevel = 0;    // 0..10
  std::int32_t CurrentEpisode = 1;  // 1, 2
  std::string ShutterState;         // "open", "close" or "opened"
  std::int32_t DisplayedScore = 0;  // the HUD's score
  std::int32_t ResultStep = 0;      // letters shown of the result lines, 0..30
  TRangeArray<std::string, 1, 8> ResultLines{};
  std::int32_t BonusesAlive = 0;
  // The best-time slot of the level that the last ShowCompleteLevel(1) completed; 0 when
  // it completed none (a mission's opening).
  std::int32_t BestTimeSlot = 0;

  void NewGame(int Value);
  void LoadLevel();
  void LoadMusic();
  void LoadEpisode();
  void EnterNewLevelBg();
  void EnterNewLevel();
  void ShowCompleteLevel(int Open);
  void ShowGameOver(int Open);
  void TranslateTime(std::int64_t Seconds, int WithHours, std::string& Text);
  void UpdateTime();
  void UpdateStroka(int N, const TRangeArray<std::string, 1, 8>& Lines);
  void AnimateStvorki(const std::string& State);
  void ClearEnemyDestroyedMass();
  void UpdateRecords(int WithName);
  void ClearRecords();

  // ===== Screens and menus (3.104) =======================================================
  bool GameObjectsCreated = false;
  // The pictures of the encyclopedia's entry buttons as HideShowBook set them (at most 20
  // characters each), plain and lit.
  TRangeArray<std::string, 1, EnemyKindCount> BookButtonNames{};
  TRangeArray<std::string, 1, EnemyKindCount> BookButtonLitNames{};

  void CreateMainMenu();
  void GoToMainMenu();
  void GoToEnterName();
  void gotovictory();
  void HideShowMainMenu(int Show);
  void HideShowOptions(int Show);
  void HideShowSoundOptions(int Show);
  void HideShowControlsOptions(int Show);
  void HideShowGraphicOptions(int Show);
  void HideShowChooseEpisode(int Show);
  void HideShowChooseMission(int Show, int Episode);
  void HideShowTopRanks(int Show);
  void HideShowCredits(int Show);
  void HideShowHelp(int Show);
  void HideShowBook(int Show, int Entry);
  void ShowDKdifficulty(int Show);
  void ShowDKmessage(int Show);
  void ShowPauseMenu();
  void HidePauseMenu();
  // The name entry of the records page: open while its panel shows; the typed name.
  bool NameEntryOpen() const;
  std::string NameEntryText() const;

  // ===== Heads-up display (3.106) ========================================================
  std::int64_t FaceHoldCount = 0;  // 200 ms ticks a speaking face stays

  void AnimAteFace(const std::string& Picture, int FrameCount, double FrameSpeed, int HoldTicks, bool Looped,
                   int Group);
  void ScoresTextout(const std::string& Text);
  void SWeaponTextout();
  void TWeaponTextout(int Kind);
  // The shared part of every interface sprite's step, and the three volume rows' step.
  void InterfaceStep(TInterFaceSprite* Sprite, int MoveCount, bool FaceWrapped);
  void VolumeRowsStep();

  // ===== Enemies (3.108) =================================================================
  TEnemyHitBoxTable EnemyHitBoxTable;
  std::int32_t SpawnCount = 0;
  std::int32_t EnemiesAlive = 0;
  std::int32_t LastHitSlot = -1;
  std::int32_t BossPartsLeft = 0;
  bool BossDying = false;
  std::int32_t BossExplosionStep = 0;
  std::int32_t BossExplosionDone = 0;
  double BossOriginX = 0, BossOriginY = 0;

  void LoadEnemies(int Level);
  TEnemySprite* CreateEnemy(int Z, int Kind, double X, double Y, int Slot, int Dropped, int GridRow, int GridColumn,
                            int Scored);
  TEnemySprite* CreateBoss(int Z, int Slot, double X, double Y, int PartType, int Part);

  // ===== Player ship and weapons (3.109) =================================================
  double PrimaryReload = 0;
  bool ShipDestroyed = false;
  std::int32_t ConfirmLatch = 0;
  std::string ShipBankText;  // "movingleft", "movingright" or empty
  static constexpr std::array<std::int32_t, 21> EngineFlameOffsets = {
      0, 2, 2, 1, 1, 0, 0, 0, -1, -1, -2, 12, 12, 13, 13, 14, 15, 16, 16, 17, 17};  // entries 1..20

  void PlayerShoot(int WeaponType, int Level, double Y, double X, int Fragments);
  void PlayerHit(TEnemyShoot* Shot);
  // Places the overlays, flames and effects that ride on the ship (pause keeps them whole).
  void PlaceShipCompanions();
  // The riders where they wait while the ship is out of the field, between levels: the
  // flames and the flame effect under it, the weapon overlays at rest.
  void PlaceRidersOutOfField();

  // ===== Effects, bonuses and scenery (3.110) ============================================
  TRangeArray<bool, 1, 8> BonusOnScreen{};
  TRangeArray<TLevelRates, 1, 5> UpgradeRate{};  // by primary level, then level
  TLevelRates ArmourRate{}, RocketRate{}, TimedARate{}, GodRate{}, BombRate{}, TimedBRate{};

  void CreateExplosion(int Z, const std::string& Picture, int Pan, int SoundNumber, int WithSound, int FlashLevel,
                       const std::string& MeshPicture, double Y, double X);
  // The pan every caller gives an explosion at X.
  static int ExplosionPan(double X) { return Trunc32(2.5 * X) - 1000; }
  void CreateClipExplosion(int Z, const std::string& Picture, double FrameSpeed, int FrameCount, double Y, double X);
  void CreateShootFx(int Z, const std::string& Picture, const std::string& Owner, double FrameSpeed, int FrameCount,
                     double Y, double X);
  void CreateSplinters(int Width, int Height, int Count, double Y, double X);
  void CreatePixels(const std::string& Kind, const std::string& Picture, double Y, double X);
  void CreateBonus(int Z, int FrameCount, double Y, double X);
  int GenerateBonus(int Level, int WeaponLevel);
  // A falling bonus of kind Kind (1..8) at (X, Y) with its kind's animation, counted in
  // BonusesAlive: what CreateBonus makes of the kind GenerateBonus chose.
  TBonusSprite* DropBonus(int Kind, int Z, int FrameCount, double Y, double X);
  void PickUpBonus(TBonusSprite* Bonus);
  // The level-complete test of the explosions, bonuses and pick-ups.
  void LevelCompleteTest();
  // What bonuses, typed codes and hits share: the primary level's overlay picture (with its
  // size) and HUD icon; armour; god mode; timed weapon Kind 1 (A) or 2 (B), with the HUD
  // icon's picture when Icon is given; a screen shake, when the Bumpiness setting is 1.
  void ShowPrimaryLevel();
  void PutOnArmour();
  void StartGodMode();
  void StartTimedWeapon(int Kind, const char* Icon);
  void StartShake(int Count, int Amplitude);

  // ===== Window timers and input handlers (3.111) ========================================
  std::int32_t BrightnessFadeLevel = -200;
  std::int32_t BrightnessFadeStep = 6;
  std::int32_t FlashLevel = 0;
  bool FlashFading = false;
  std::int32_t IntroSeconds = 0;
  std::int32_t CursorPulseStep = 5;
  std::string TypedCodeBuffer;
  std::int32_t CodeTimeout = -10;
  std::int32_t ShakeCount = 0;
  std::int32_t ShakeAmplitude = 0;
  bool ShakeHold = false;
  std::int32_t DeathCount = -10;
  bool ClickLatch = false;
  bool RightButtonHeld = false;
  std::int32_t PointerX = 0, PointerY = 0;
  double PreviousShipX = 0;

  void Timer1Timer(TObject* Sender);
  void PixelAnimationTimerTimer(TObject* Sender);
  void VideoTimerTimer(TObject* Sender);
  void ScoreTimerTimer(TObject* Sender);
  void playerFXTimer(TObject* Sender);
  void Timer_statTimer(TObject* Sender);
  void PlayerDeathTimerTimer(TObject* Sender);
  // The player is away: the game's window is minimised or another window has the focus.
  // The play branches of the timers then wait, as the frame loop does (nothing can be
  // drawn) and as they do under the pause, so that a level's tail keeps its time.
  bool Away() const;
  void FormKeyDown(TObject* Sender, WORD& Key, unsigned Shift);
  void DXDrawMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void DXDrawMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void DXDrawMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);

  // The play branches of the timers and keys, one small method each (Main_flow.cpp,
  // Main_player.cpp, Main_effects.cpp, Main_enemies.cpp).
  void ReadyFadeStep();        // Timer1 on "ready": the brightness fade-in
  void ShipBankingStep();      // Timer1 on "game": the ship's banking
  void ShakeStep();            // PixelAnimationTimer: the screen shake, the root's offset
  void ConfirmLatchStep();     // VideoTimer on "newlevel", "levelcomplete"
  void PlayClocksStep();       // VideoTimer on "game": level and total time
  void BossFinaleStep();       // VideoTimer on "game" while the boss dies
  void PlaySecondsStep();      // VideoTimer on "game": timed weapons, invulnerability, god mode
  void ScoreRollStep();        // ScoreTimer: the score roll and the level-complete test
  void BlinkStep();            // playerFX on "game": the blinking ship
  void ResultLinesStep();      // Timer_stat on the result screens
  void DeathStep();            // PlayerDeathTimer: the death sequence
  void ApplyTypedCode(int Code);  // the effects (a) to (e) on "game" and "pause" ("bonus2" is played here)
  void PlayKeyDown(WORD Key);     // Escape and F1 during play

  // ===== Sprites ==========================================================================
  // Start-up (3.101).
  TCursorImage* Cursor = nullptr;
  TInterFaceSprite* Background = nullptr;  // Z 40: intro pictures, page backgrounds
  TInterFaceSprite* GameOverMainButton = nullptr;  // "gameovermain"
  TInterFaceSprite* GameOverExitButton = nullptr;  // "gameoverexit"
  TInterFaceSprite* PauseFx = nullptr;             // "1fx1"
  TInterFaceSprite* PauseMenuPanel = nullptr;
  TInterFaceSprite* PauseMenuLaptop = nullptr;
  TInterFaceSprite* PauseMenuResume = nullptr;
  TInterFaceSprite* PauseMenuMain = nullptr;
  TInterFaceSprite* PauseMenuExit = nullptr;
  TInterFaceSprite* ReadyBanner = nullptr;
  // "newlevel_mission" digit strips: episode, mission, level.
  TInterFaceSprite* NewLevelEpisode = nullptr;
  TInterFaceSprite* NewLevelMission = nullptr;
  TInterFaceSprite* NewLevelLevel = nullptr;
  TInterFaceSprite* BookBackground = nullptr;  // "bg"
  TInterFaceSprite* IncomingMessage = nullptr;
  TInterFaceSprite* BookClose = nullptr;
  TInterFaceSprite* BookArt = nullptr;
  TInterFaceSprite* BookModel = nullptr;
  TInterFaceSprite* BookFx = nullptr;
  TRangeArray<TInterFaceSprite*, 1, EnemyKindCount> BookButtons{};

  // The menus (3.104), by picture name.
  TInterFaceSprite* Stvorka1 = nullptr;  // upper door panel
  TInterFaceSprite* Stvorka2 = nullptr;  // lower door panel
  TInterFaceSprite* AysPanel = nullptr;
  TInterFaceSprite* EnterName = nullptr;
  TInterFaceSprite* EasyButton = nullptr;
  TInterFaceSprite* NormalButton = nullptr;
  TInterFaceSprite* HardButton = nullptr;
  TInterFaceSprite* ClearButton = nullptr;
  TInterFaceSprite* AysOk = nullptr;
  TInterFaceSprite* AysCancel = nullptr;
  TInterFaceSprite* NewGameButton = nullptr;
  TInterFaceSprite* TopRanksButton = nullptr;
  TInterFaceSprite* OptionsButton = nullptr;
  TInterFaceSprite* HelpButton = nullptr;
  TInterFaceSprite* CreditsButton = nullptr;
  TInterFaceSprite* ExitGameButton = nullptr;
  TInterFaceSprite* BackButton = nullptr;
  TInterFaceSprite* SoundOptionsButton = nullptr;
  TInterFaceSprite* GraphicOptionsButton = nullptr;
  TInterFaceSprite* ControlsOptionsButton = nullptr;
  TInterFaceSprite* ChooseEpisode1Button = nullptr;
  TInterFaceSprite* ChooseEpisode2Button = nullptr;
  TRangeArray<TInterFaceSprite*, 1, 3> ControlChoices{};  // "mouse", "keyboard", "joystick"
  TRangeArray<TInterFaceSprite*, 1, 5> MissionButtons{};  // "mission1".."mission5"
  TRangeArray<TVolumeRow, 1, 3> VolumeRows{};              // music, effects, radio voice
  TProgressSprite* BrightnessMinus = nullptr;
  TProgressSprite* BrightnessPlus = nullptr;

  // The play field (made by NewGame, 3.103): HUD (3.106) and ship (3.109).
  TRangeArray<TFxSprite*, 1, 2> EngineFlames{};  // "playerthor1", left and right
  TFxSprite* FireEffect = nullptr;                // "Player1fire_fx"
  TFxSprite* SniperOverlay = nullptr;             // "sniper1"
  TFxSprite* TimedOverlay = nullptr;              // "addon1"
  TInterFaceSprite* LeftPanel = nullptr;
  TRangeArray<TInterFaceSprite*, 1, 7> ScoreDigits{};    // "scorefont2"
  TRangeArray<TInterFaceSprite*, 1, 2> MissionDigits{};  // "scorefont3"
  TRangeArray<TInterFaceSprite*, 1, 2> LevelDigits{};    // "scorefont3"
  TInterFaceSprite* FaceFx = nullptr;                    // "face_fx"
  TInterFaceSprite* Face = nullptr;                      // "face_empty", "face_speak", "face_hit"
  TInterFaceSprite* PrimaryIcon = nullptr;               // "primary" + level
  TInterFaceSprite* SecondaryIcon = nullptr;             // "secondary" + kind
  TRangeArray<TInterFaceSprite*, 1, 2> AmmoDigits{};     // "scorefont"
  TInterFaceSprite* TimedIcon = nullptr;                 // "bonus5" / "bonus8"
  TRangeArray<TInterFaceSprite*, 1, 2> TimedDigits{};    // "scorefont"
  TInterFaceSprite* GodIndicator = nullptr;
  TPlayerSprite* Ship = nullptr;
  TRangeArray<TPlayerSpriteCollision*, 1, 3> ShipCollisions{};
  TPlayerWeaponSprite* PrimaryOverlay = nullptr;
  TPlayerWeaponSprite* SecondaryOverlay = nullptr;

  // ===== Lookups and sounds ===============================================================
  // The picture of that name in List, or nullptr (a missing name is no error).
  TPictureCollectionItem* FindPicture(TDXImageList* List, std::string_view Name);
  TWaveCollectionItem* FindSound(TDXWaveList* List, std::string_view Name);
  // Sets a sprite's picture by name (nullptr when the list lacks it); the size stays.
  void SetPicture(TImageSprite* Sprite, TDXImageList* List, std::string_view Name);
  // The name of a sprite's picture; empty without one.
  static std::string PictureName(const TImageSprite* Sprite);
  // A sprite of class S on the engine's root with its picture and the picture's size.
  template <class S>
  S* MakeSprite(TDXImageList* List, std::string_view Picture, double X, double Y, int Z, bool Visible = true) {
    auto* s = new S(DXSpriteEngine->Engine());
    s->Image = FindPicture(List, Picture);
    if (s->Image) {
      s->Width = s->Image->Width();
      s->Height = s->Image->Height();
    }
    s->X = X;
    s->Y = Y;
    s->SetZ(Z);
    s->Visible = Visible;
    return s;
  }
  // The menus' and the HUD's sprites: hidden unless said.
  TInterFaceSprite* MakeInterfaceSprite(TDXImageList* List, std::string_view Picture, double X, double Y, int Z,
                                        bool Visible = false);
  TProgressSprite* MakeProgressSprite(std::string_view Picture, double X, double Y, int Z);
  // Plays a sound of a wave list at Volume (hundredths of a decibel), without waiting;
  // Pan is set when given.
  void PlayWave(TDXWaveList* List, std::string_view Name, int Volume, const int* Pan = nullptr);
  // An effect sound at the effects volume, only when SoundFxLevel is at least 1; the pan
  // (when given) follows the Channels setting.
  void PlayEffect(std::string_view Name);
  void PlayEffectPanned(std::string_view Name, int Pan);

  // What the scripted runner and the tests read, each of a bounded size however long the
  // game runs: the sounds started, in order (the last SoundLogWindow of them; SoundsLogged
  // counts them all, so that a reader can number them); the texts drawn on the last
  // frame; every (list, name) looked up, once each.
  static constexpr std::size_t SoundLogWindow = 1024;
  std::deque<std::string> SoundLog;
  std::size_t SoundsLogged = 0;
  std::vector<std::string> FrameTexts;
  std::set<std::pair<std::string, std::string>> Lookups;

 private:
  void MakeComponents();
  void MakeNameField();
  void ApplySettingsToInput();
  bool LoadPictureArchive(TDXImageList* List, const char* Path, const char* Missing);
  void LoadSoundArchive(TDXWaveList* List, const char* Path, const char* Missing);
  void CreateInterfaceSprites();
  void StartUpFailed(const std::string& Message);
  void DrawOverlays(TCanvas& Canvas);
  void TextOut(TCanvas& Canvas, int X, int Y, const std::string& Text);
  void KillPlaySprites();
  void ResetPlayerWeapons();
  TInterFaceSprite* MakeButton(std::string_view Picture, double X, double Y, int Z = 41, bool Visible = false);
  void MakeVolumeRow(int Index, std::string_view Picture, double X, double Y, std::int32_t Level);
  static std::int32_t& VolumeLevel(int Row);
  void VolumeFeedback(int Row, bool AfterPlus);
  void IntroStep();
  void MusicLoopStep();
  void MatchTypedCode();
  void FinishNameEntry();

  bool FStartedUp = true;
  bool FClosing = false;
};

// The settings file's message handler and the program folder's game.INI: set up by the
// form, for the form's run.
void UseGameMessageBoxes();

}  // namespace game
