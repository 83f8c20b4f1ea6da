/*
 * Runs the setup dialog. BuildForm creates the four pages with their bars and buttons, plus the
 * input and launch components, all in code. FormCreate then reads the settings file into Settings,
 * and UpDateOptions copies Settings onto the captions and bar positions. Buttons cycle a setting
 * and call UpDateOptions again, while each bar's change event writes its position back into
 * Settings. Key capture is a four-step state in KeyCaptureStep: FormKeyDown advances it and
 * FormKeyUp re-arms it. The start button saves first and then runs the game, whose OnBeforeRun
 * closes the form; any other close is cancelled and turned into the exit prompt.
 */
#include "setup/Unit1.h"

#include <algorithm>
#include <optional>

#include "game/DataManifest.h"
#include "game/Main_settings.h"
#include "platform/core/CodePage.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/core/VirtualKeys.h"
#include "platform/gdi/JPEGImage.h"
#include "platform/toolkit/IniFiles.h"
#include "setup/Unit2.h"

namespace setup {

using namespace platform;

namespace {

// Used both as the button's first caption and as the first entry of the Controls caption list in
// UpDateOptions, so the two always match.
constexpr const char* MouseCaption = "Мышь";
constexpr const char* UdiOff = "Использовать direct input для джойстика: ВЫКЛ";
constexpr const char* UdiOn = "Использовать direct input для джойстика: ВКЛ";
constexpr const char* CapacityHint = "Reduce this options for capacity.";

// The prompts of the four capture steps and what each says once its key is in.
struct TCapturePrompt {
  const char* Waiting;
  const char* Done;
};
constexpr TCapturePrompt CapturePrompts[4] = {
    {"Движение влево: -нажмите клавишу-", "Движение влево: ok"},
    {"Движение вправо: -нажмите клавишу-", "Движение вправо: ok"},
    {"Основная атака: -нажмите клавишу-", "Основная атака: ok"},
    {"Вторичная атака: -нажмите клавишу-", "Вторичная атака: ok"},
};

// The caption of a value in its list; nullptr outside it (the caption then stays).
const char* CaptionOf(std::int32_t Value, std::int32_t First, std::initializer_list<const char*> Captions) {
  // Computed in 64 bits so Value - First cannot overflow. Example: Controls 3 with First 1 gives
  // index 2, the third caption; Controls 4 gives 3, past the three captions, so nullptr.
  const std::int64_t i = static_cast<std::int64_t>(Value) - First;
  if (i < 0 || i >= static_cast<std::int64_t>(Captions.size())) return nullptr;
  return Captions.begin()[i];
}

// A nullptr caption leaves the control's current caption as it is.
void SetCaptionOf(TControl* Control, const char* Caption) {
  if (Caption) Control->SetCaption(Caption);
}

// Why a settings file that was there could not be read.
std::string ReadFailure(const TCustomIniFile& Ini) {
  // An oversized file gets its own text; any other failure shows the ini's own load error.
  if (Ini.LoadResult() == TReadResult::TooLarge) return "файл больше 1 МБ";
  return Ini.LoadError();
}

// Shows nothing when there is no Application.
void ShowError(const std::string& Text) {
  if (Application) Application->MessageBox(Text, Application->Title, MB_OK | MB_ICONERROR);
}

}  // namespace

// True when some scancode among the 512 yields this virtual key and the framework's scancode
// mapping turns that scancode back into the same key, so only keys whose translation round-trips
// count. Codes outside 1..255 are refused at once.
bool GameKeyboardReports(int VirtualKey) {
  if (VirtualKey <= 0 || VirtualKey > 255) return false;
  for (int sc = 0; sc < 512; ++sc) {
    const TKeyCodes k = KeyCodesOfScancode(sc);
    if (k.VirtualKey == VirtualKey && framework::ScanCodeToVirtualKey(k.ScanCode) == VirtualKey) return true;
  }
  return false;
}

// A known raw code picks its own reason; any other code falls back to the error class. Example: a
// start failure reported as ERROR_ERRNO_BASE plus errno is above 55, so its class is
// zre_UnknownError and the text gives the unknown reason with that raw code.
std::string StartFailureText(const std::string& CommandLine, TzcRunError Error, int RealErrorCode) {
  std::string reason;
  switch (RealErrorCode) {
    case ERROR_FILE_NOT_FOUND: reason = "файл не найден"; break;
    case ERROR_PATH_NOT_FOUND: reason = "путь не найден"; break;
    case ERROR_ACCESS_DENIED: reason = "нет прав на запуск"; break;
    case ERROR_NOT_ENOUGH_MEMORY: reason = "недостаточно памяти"; break;
    case ERROR_BAD_EXE_FORMAT: reason = "файл не является программой"; break;
    case ERROR_FILENAME_EXCED_RANGE: reason = "слишком длинная командная строка"; break;
    case ERROR_INVALID_PARAMETER: reason = "пустая командная строка"; break;
    default:
      switch (Error) {
        case zre_MemoryError: reason = "недостаточно памяти"; break;
        case zre_FileError: reason = "ошибка файла"; break;
        case zre_networkerror: reason = "ошибка сети"; break;
        default: reason = "неизвестная ошибка"; break;
      }
      break;
  }
  return Format("Не удалось запустить игру \"%s\": %s (код ошибки %d).", CommandLine, reason, RealErrorCode);
}

// ---------------------------------------------------------------------------------------
// The form

TForm1::TForm1(TComponent* AOwner, std::string IniPath)
    : TForm(AOwner), FIniPath(IniPath.empty() ? game::CurrentFolderIniPath() : std::move(IniPath)) {
  // An empty IniPath picks the game's current-folder settings path. BuildForm must run first,
  // because FormCreate writes into the buttons, bars and key assigns that it creates.
  BuildForm();
  FormCreate(this);
}

// A hidden bold label on the controls page; key capture shows these one at a time.
TLabel* TForm1::PromptLabel(int Top, const char* Caption) {
  auto* l = new TLabel(this);
  l->SetParent(TabSheet4);
  l->SetBounds(24, Top, 300, 16);
  l->SetCaption(Caption);
  l->Font().SetStyle(fsBold);
  l->Hide();
  return l;
}

TCoolLabel* TForm1::RowLabel(TTabSheet* Page, int Top, const char* Caption) {
  auto* l = new TCoolLabel(this);
  l->SetParent(Page);
  // AutoSize is off so the fixed 150 x 25 box holds the bevels and the centred caption.
  l->SetAutoSize(false);
  l->SetBounds(16, Top, 150, 25);
  l->SetBevelInner(TBevelCut::bvRaised);
  l->SetBevelOuter(TBevelCut::bvLowered);
  l->SetAlignment(TAlignment::taCenter);
  l->SetLayout(TTextLayout::tlCenter);
  l->SetCaption(Caption);
  return l;
}

TBitBtn* TForm1::Button(TWinControl* Parent, int Left, int Top, int Width, const char* Caption,
                        void (TForm1::*Click)(TObject*)) {
  auto* b = new TBitBtn(this);
  b->SetParent(Parent);
  b->SetBounds(Left, Top, Width, 25);
  b->SetCaption(Caption);
  // The member pointer is wrapped so the button calls that handler on this form.
  b->OnClick = [this, Click](TObject* Sender) { (this->*Click)(Sender); };
  return b;
}

TCoolTrackBar* TForm1::TrackBar(TTabSheet* Page, int Top, std::int32_t Max, std::int32_t Position,
                                void (TForm1::*Change)(TObject*)) {
  auto* t = new TCoolTrackBar(this);
  t->SetParent(Page);
  t->SetBounds(176, Top, 337, 40);
  t->SetMaxValue(Max);
  // Max is set first, so the position is clamped to the final range.
  t->SetPosition(Position);
  // Bound after the form's own values are in, as loading a form binds its events.
  t->OnChange = [this, Change](TObject* Sender) { (this->*Change)(Sender); };
  return t;
}

void TForm1::BuildForm() {
  SetName("Form1");
  SetCaption("Ванторикс Установочная программа");
  SetBorderStyle(TFormBorderStyle::bsSingle);
  SetBorderIcons(biMinimize | biMaximize);
  SetBounds(0, 0, 529, 445);
  SetColor(clSilver);
  // The form sees keys before the focused control, which FormKeyDown needs in order to swallow
  // keys during capture.
  KeyPreview = true;
  OnKeyDown = [this](TObject* S, WORD& Key, TShiftState Shift) { FormKeyDown(S, Key, Shift); };
  OnKeyUp = [this](TObject* S, WORD& Key, TShiftState Shift) { FormKeyUp(S, Key, Shift); };
  OnClose = [this](TObject* S, TCloseAction& Action) { FormClose(S, Action); };

  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  PageControl1->SetBounds(0, 0, 529, 409);
  auto page = [this](const char* Caption) {
    auto* p = new TTabSheet(this);
    p->SetCaption(Caption);
    p->SetPageControl(PageControl1);
    return p;
  };
  TabSheet1 = page("Основное");
  TabSheet2 = page("Графика");
  TabSheet3 = page("Звук");
  TabSheet4 = page("Управление");
  PageControl1->SetActivePage(TabSheet1);

  Image1 = new TImage(this);
  Image1->SetParent(TabSheet1);
  // The title picture covers the whole first tab and stretches to fit it.
  Image1->SetBounds(0, 0, TabSheet1->Width, TabSheet1->Height);
  Image1->SetStretch(true);
  LoadTitlePicture();

  BuildGraphicsPage();
  BuildSoundPage();
  BuildControlsPage();

  BitBtn1 = Button(this, 5, 414, 257, "Сохранить настройки и запустить игру", &TForm1::BitBtn1Click);
  BitBtn2 = Button(this, 267, 414, 257, "Выход", &TForm1::BitBtn2Click);

  DXInput = new framework::TDXInput(this);
  DXInput->SetName("DXInput");
  // Configured between SetLoading(true) and the Loaded call below, the same order a loading form
  // follows.
  DXInput->SetLoading(true);
  DXInput->SetActiveOnly(true);
  DXInput->SetUseDirectInput(true);
  framework::TJoystick* joy = DXInput->Joystick();
  joy->SetBindInputStates(true);
  joy->SetEnabled(true);
  for (int axis : {0, 4, 8}) {
    joy->SetDeadZone(axis, 50);
    joy->SetRange(axis, 1000);
  }
  DXInput->Keyboard()->SetBindInputStates(true);
  DXInput->Keyboard()->SetEnabled(true);
  // Defaults come first; LoadIniFile then overwrites the four capturable elements from the file.
  framework::BuildDefaultKeyAssigns(DXInput->Keyboard()->KeyAssigns);
  DXInput->Mouse()->SetBindInputStates(false);
  DXInput->Mouse()->SetEnabled(false);
  DXInput->Loaded();

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  // Off until Label1 is clicked; from then on it polls the input component on every tick.
  Timer1->SetEnabled(false);
  Timer1->SetInterval(1);
  Timer1->SetOnTimer([this](TObject* S) { Timer1Timer(S); });

  zcRunProg1 = new TzcRunProg(this);
  zcRunProg1->SetName("zcRunProg1");
  zcRunProg1->CmdLine = GameCommandLine;
  // With Wait false, Run returns right after starting the game, and the child is reaped in the
  // background.
  zcRunProg1->Wait = false;
  // Closes the form before the start is tried, so even a failed start ends with the form closed
  // and an error box shown.
  zcRunProg1->OnBeforeRun = [this](TObject* S) { OnBeforeRun1(S); };
  zcRunProg1->OnError = [this](TObject* S, TzcRunError E, int Code) { zcRunProg1Error(S, E, Code); };
}

void TForm1::BuildGraphicsPage() {
  CoolLabel1 = RowLabel(TabSheet2, 24, "Яркость");
  CoolTrackBar1 = TrackBar(TabSheet2, 16, 100, 50, &TForm1::CoolTrackBar1Change);
  CoolLabel2 = RowLabel(TabSheet2, 80, "Дым от ракет");
  BitBtn3 = Button(TabSheet2, 176, 80, 150, "Вкл", &TForm1::BitBtn3Click);
  CoolLabel3 = RowLabel(TabSheet2, 120, "Осколки");
  BitBtn4 = Button(TabSheet2, 176, 120, 150, "Высокий", &TForm1::BitBtn4Click);
  CoolLabel4 = RowLabel(TabSheet2, 160, "Эффект тряски");
  BitBtn5 = Button(TabSheet2, 176, 160, 150, "Вкл", &TForm1::BitBtn5Click);
  CoolLabel5 = RowLabel(TabSheet2, 200, "Показать FPS");
  BitBtn6 = Button(TabSheet2, 176, 200, 150, "Выкл", &TForm1::BitBtn6Click);
  // Only these three get the capacity hint; the FPS button has none.
  for (TBitBtn* b : {BitBtn3, BitBtn4, BitBtn5}) {
    b->Hint = CapacityHint;
    b->ShowHint = true;
  }
}

void TForm1::BuildSoundPage() {
  CoolLabel6 = RowLabel(TabSheet3, 24, "Громкость эффектов");
  // The volume bars run 0..10 and start at 0 until the settings arrive.
  CoolTrackBar2 = TrackBar(TabSheet3, 16, 10, 0, &TForm1::CoolTrackBar2Change);
  CoolLabel7 = RowLabel(TabSheet3, 72, "Громкость музыки");
  CoolTrackBar3 = TrackBar(TabSheet3, 64, 10, 0, &TForm1::CoolTrackBar3Change);
  CoolLabel9 = RowLabel(TabSheet3, 120, "Громкость голоса");
  CoolTrackBar4 = TrackBar(TabSheet3, 112, 10, 0, &TForm1::CoolTrackBar4Change);
  CoolLabel10 = RowLabel(TabSheet3, 168, "Каналы");
  BitBtn9 = Button(TabSheet3, 176, 168, 150, "Стерео", &TForm1::BitBtn9Click);
}

void TForm1::BuildControlsPage() {
  CoolLabel8 = RowLabel(TabSheet4, 24, "Устройство");
  BitBtn7 = Button(TabSheet4, 176, 24, 150, MouseCaption, &TForm1::BitBtn7Click);
  BitBtn8 = Button(TabSheet4, 16, 72, 150, "Выбрать клавиши", &TForm1::BitBtn8Click);
  BitBtn10 = Button(TabSheet4, 16, 120, 330, UdiOff, &TForm1::BitBtn10Click);
  Label1 = PromptLabel(176, CapturePrompts[0].Waiting);
  Label2 = PromptLabel(200, CapturePrompts[1].Waiting);
  Label3 = PromptLabel(224, CapturePrompts[2].Waiting);
  Label4 = PromptLabel(248, CapturePrompts[3].Waiting);
  // Only the first prompt label reacts to a click.
  Label1->OnClick = [this](TObject* S) { Label1Click(S); };
}

// The picture comes from the data folder beside the program, where the data manifest puts
// it. Without it (or with a file that does not decode) the tab shows an empty picture.
void TForm1::LoadTitlePicture() {
  RegisterJPEGImage();
  const std::string file = game::DataManifest().TitlePicture();
  const std::string path = ResolvePath(ExeDir() + "data/" + NativePath(file));
  // An empty manifest entry or a missing file leaves the picture empty.
  if (file.empty() || !FileExists(path)) return;
  try {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadFromFile(path);
    jpeg->DIBNeeded();
    Image1->Picture().SetGraphic(std::move(jpeg));
  } catch (const std::exception&) {
    // A file that fails to decode leaves an empty graphic in place.
    Image1->Picture().SetGraphic(std::unique_ptr<TGraphic>());
  }
}

// Returns a reference into the keyboard's key assigns, used both to read the captured keys and to
// write them.
std::int32_t& TForm1::KeyAssign(int Element) { return DXInput->Keyboard()->KeyAssigns.Element(Element); }

// ---------------------------------------------------------------------------------------
// The settings file

void TForm1::FormCreate(TObject*) {
  // The order matters: Settings must be filled before UpDateOptions copies them onto the controls.
  LoadIniFile();
  UpDateOptions();
}

void TForm1::LoadIniFile() {
  TMemIniFile ini(FIniPath);
  std::optional<std::string> bad;  // the first value that is not a number
  // A missing key, or text that is not a number, gives the game's default for that key; only the
  // first bad text is kept for the message. Example: Brightness=abc reads as the default, and the
  // message quotes abc.
  auto read = [&](const char* Section, const char* Key) {
    const std::int32_t fallback = game::GameIniDefault(Section, Key);
    if (!ini.ValueExists(Section, Key)) return fallback;
    const std::string text = ini.ReadString(Section, Key, "");
    std::int32_t v = 0;
    if (TryStrToInt(text, v)) return v;
    if (!bad) bad = text;
    return fallback;
  };
  TSetupSettings& s = Settings;
  // Any non-zero number counts as on.
  s.UDI = read("Options", "UDI") != 0;
  s.FPS = read("Options", "FPS") != 0;
  s.RocketSmoke = read("Options", "RocketSmoke") != 0;
  s.Brightness = read("Options", "Brightness");
  s.SoundFxLevel = read("Options", "SoundFxLevel");
  s.MusicLevel = read("Options", "MusicLevel");
  s.RadioVoxLevel = read("Options", "RadioVoxLevel");
  s.Channels = read("Options", "Channels");
  s.Splinters = read("Options", "Splinters");
  s.Controls = read("Options", "Controls");
  s.Bumpiness = read("Options", "Bumpiness");
  for (int i = 0; i < 4; ++i) KeyAssign(KeyElements[i]) = read("Keys", KeyNames[i]);

  // An unreadable file outranks a bad value, so only one message is shown. MaySave stays false, so
  // SaveIniFile will also refuse this file.
  if (!ini.MaySave())
    ShowError(Format("Файл \"%s\" не удалось прочитать (%s): показаны настройки по умолчанию, и в этот файл они "
                     "сохранены не будут.",
                     NativePath(FIniPath), ReadFailure(ini)));
  else if (bad)
    ShowError(Format("'%s' is not a valid integer value", ShortenUtf8(*bad, 64)));
}

bool TForm1::SaveIniFile(std::string* Why) {
  // The file is read again here, so a file that cannot be read is never overwritten with these
  // values.
  TMemIniFile ini(FIniPath);
  if (!ini.MaySave()) {
    if (Why) *Why = Format("файл \"%s\" не удалось прочитать (%s)", NativePath(FIniPath), ReadFailure(ini));
    return false;
  }
  const TSetupSettings& s = Settings;
  ini.WriteBool("Options", "UDI", s.UDI);
  ini.WriteBool("Options", "FPS", s.FPS);
  ini.WriteBool("Options", "RocketSmoke", s.RocketSmoke);
  ini.WriteInteger("Options", "Brightness", s.Brightness);
  ini.WriteInteger("Options", "SoundFxLevel", s.SoundFxLevel);
  ini.WriteInteger("Options", "MusicLevel", s.MusicLevel);
  ini.WriteInteger("Options", "RadioVoxLevel", s.RadioVoxLevel);
  ini.WriteInteger("Options", "Channels", s.Channels);
  ini.WriteInteger("Options", "Splinters", s.Splinters);
  ini.WriteInteger("Options", "Controls", s.Controls);
  ini.WriteInteger("Options", "Bumpiness", s.Bumpiness);
  for (int i = 0; i < 4; ++i) ini.WriteInteger("Keys", KeyNames[i], KeyAssign(KeyElements[i]));
  // All values go to disk in this one UpdateFile call; false means the save failed.
  if (ini.UpdateFile()) return true;
  if (Why) *Why = Format("файл \"%s\" не удалось записать", NativePath(FIniPath));
  return false;
}

// Saves, or shows why the save failed; the caller learns only whether it succeeded.
bool TForm1::SaveIniFileOrSay() {
  std::string why;
  if (SaveIniFile(&why)) return true;
  ShowError("Настройки не сохранены: " + why + ".");
  return false;
}

void TForm1::UpDateOptions() {
  const TSetupSettings& s = Settings;
  BitBtn3->SetCaption(s.RocketSmoke ? "Вкл" : "Выкл");
  BitBtn6->SetCaption(s.FPS ? "Вкл" : "Выкл");
  // A value outside its list keeps the old caption. Example: Splinters 5 gives no caption, so the
  // button keeps showing its last one.
  SetCaptionOf(BitBtn5, CaptionOf(s.Bumpiness, 0, {"Выкл", "Вкл"}));
  SetCaptionOf(BitBtn4, CaptionOf(s.Splinters, 0, {"Выкл", "Средний", "Высокий"}));
  BitBtn10->SetCaption(s.UDI ? UdiOn : UdiOff);
  SetCaptionOf(BitBtn7, CaptionOf(s.Controls, 1, {MouseCaption, "Клавиатура", "Джойстик"}));
  SetCaptionOf(BitBtn9, CaptionOf(s.Channels, 0, {"Моно", "Стерео", "Реверс"}));
  // Each position clamps to its bar and fires the bar's change event, which stores it.
  CoolTrackBar1->SetPosition(s.Brightness);
  // The colour is taken after SetPosition, so it follows the clamped position: Brightness 150
  // clamps to 100 and gives 200.
  CoolTrackBar1->SetBarColor(static_cast<TColor>(CoolTrackBar1->Position() * 2));
  CoolTrackBar2->SetPosition(s.SoundFxLevel);
  CoolTrackBar2->SetBarColor(static_cast<TColor>(CoolTrackBar2->Position() * 20));
  CoolTrackBar3->SetPosition(s.MusicLevel);
  CoolTrackBar3->SetBarColor(static_cast<TColor>(CoolTrackBar3->Position() * 20));
  CoolTrackBar4->SetPosition(s.RadioVoxLevel);
  CoolTrackBar4->SetBarColor(static_cast<TColor>(CoolTrackBar4->Position() * 20));
}

// ---------------------------------------------------------------------------------------
// The setting buttons and bars

void TForm1::BitBtn3Click(TObject*) {
  Settings.RocketSmoke = !Settings.RocketSmoke;
  UpDateOptions();
}

void TForm1::BitBtn4Click(TObject*) {
  // Cycles 0, 1, 2, then back to 0; any value above 1 wraps to 0.
  Settings.Splinters = Settings.Splinters > 1 ? 0 : Settings.Splinters + 1;
  UpDateOptions();
}

void TForm1::BitBtn5Click(TObject*) {
  // 0 becomes 1; anything else, including an out-of-range value, becomes 0.
  Settings.Bumpiness = Settings.Bumpiness == 0 ? 1 : 0;
  UpDateOptions();
}

void TForm1::BitBtn6Click(TObject*) {
  Settings.FPS = !Settings.FPS;
  UpDateOptions();
}

void TForm1::BitBtn7Click(TObject*) {
  // Cycles 1, 2, 3, then back to 1; a stored 0 steps to 1.
  Settings.Controls = Settings.Controls > 2 ? 1 : Settings.Controls + 1;
  UpDateOptions();
}

void TForm1::BitBtn9Click(TObject*) {
  // Cycles 0, 1, 2, then back to 0, matching the three channel captions.
  Settings.Channels = Settings.Channels > 1 ? 0 : Settings.Channels + 1;
  UpDateOptions();
}

void TForm1::BitBtn10Click(TObject*) {
  Settings.UDI = !Settings.UDI;
  UpDateOptions();
}

// The bar colour and Settings both follow the new position; this also runs when UpDateOptions sets
// the position.
void TForm1::CoolTrackBar1Change(TObject*) {
  CoolTrackBar1->SetBarColor(static_cast<TColor>(CoolTrackBar1->Position() * 2));
  Settings.Brightness = CoolTrackBar1->Position();
}

void TForm1::CoolTrackBar2Change(TObject*) {
  // The volume bars use 20 per step where brightness uses 2, so a full bar of 10 gives 200, the
  // same as brightness at 100.
  CoolTrackBar2->SetBarColor(static_cast<TColor>(CoolTrackBar2->Position() * 20));
  Settings.SoundFxLevel = CoolTrackBar2->Position();
}

void TForm1::CoolTrackBar3Change(TObject*) {
  CoolTrackBar3->SetBarColor(static_cast<TColor>(CoolTrackBar3->Position() * 20));
  Settings.MusicLevel = CoolTrackBar3->Position();
}

void TForm1::CoolTrackBar4Change(TObject*) {
  CoolTrackBar4->SetBarColor(static_cast<TColor>(CoolTrackBar4->Position() * 20));
  Settings.RadioVoxLevel = CoolTrackBar4->Position();
}

// ---------------------------------------------------------------------------------------
// Key capture

void TForm1::BitBtn8Click(TObject*) {
  // Step 1 waits for the first key; leaving and page changes stay disabled until step 4 ends.
  KeyCaptureStep = 1;
  BitBtn1->SetEnabled(false);
  BitBtn2->SetEnabled(false);
  PageControl1->SetEnabled(false);
  Label1->SetCaption(CapturePrompts[0].Waiting);
  Label1->Show();
  // Armed here so the next fresh press counts.
  KeyReleased = true;
}

// Any key release arms the next press.
void TForm1::FormKeyUp(TObject*, WORD&, TShiftState) { KeyReleased = true; }

// Step runs 1..4. Example: step 2 stores Key in KeyElements[1], marks Label2 done, shows Label3's
// waiting prompt and moves to step 3. Step 4 instead ends capture, re-enables the form and hides
// all four labels.
void TForm1::CaptureStep(int Step, WORD Key) {
  TLabel* labels[4] = {Label1, Label2, Label3, Label4};
  KeyAssign(KeyElements[Step - 1]) = Key;
  labels[Step - 1]->SetCaption(CapturePrompts[Step - 1].Done);
  if (Step < 4) {
    labels[Step]->SetCaption(CapturePrompts[Step].Waiting);
    labels[Step]->Show();
    KeyCaptureStep = Step + 1;
    return;
  }
  KeyCaptureStep = 0;
  BitBtn1->SetEnabled(true);
  BitBtn2->SetEnabled(true);
  PageControl1->SetEnabled(true);
  for (TLabel* l : labels) l->Hide();
}

void TForm1::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  const bool capturing = KeyCaptureStep != 0;
  // During capture every key stops here: none may click, move the focus or close.
  const WORD code = Key;
  // The pressed key is already copied into code, so zeroing Key here does not lose it.
  if (capturing) Key = 0;
  // An auto-repeat is the same press: it never counts.
  if (KeyMessageIsRepeat()) return;
  // One step per press: a held key must be released, through FormKeyUp, before another press
  // counts.
  if (!KeyReleased) return;
  // A key the game would never see is no key for it: the step waits for another.
  if (capturing && !GameKeyboardReports(code)) return;
  // Only a press that passed every check disarms, so a refused key leaves the step armed for the
  // next press.
  KeyReleased = false;
  if (capturing) CaptureStep(KeyCaptureStep, code);
}

// Starts polling the input component through Timer1.
void TForm1::Label1Click(TObject*) { Timer1->SetEnabled(true); }

void TForm1::Timer1Timer(TObject*) { DXInput->Update(); }

// ---------------------------------------------------------------------------------------
// Leaving

void TForm1::BitBtn1Click(TObject*) {
  // The settings are saved first; when they cannot be, the dialog stays with them.
  if (!SaveIniFileOrSay()) return;
  // Execute runs CmdLine. OnBeforeRun closes the form first, and a failed start reaches
  // zcRunProg1Error.
  zcRunProg1->Execute();
}

void TForm1::OnBeforeRun1(TObject*) { Leave(); }

void TForm1::zcRunProg1Error(TObject*, TzcRunError Error, int RealErrorCode) {
  // Marks the failed start, then reports the command line with its reason and raw code.
  FGameStartFailed = true;
  ShowError(StartFailureText(zcRunProg1->CmdLine, Error, RealErrorCode));
}

void TForm1::BitBtn2Click(TObject*) {
  // Without a linked prompt, the button does nothing.
  if (Prompt) Prompt->Ask();
}

void TForm1::Leave() {
  // FLeaving lets FormClose pass this close through instead of cancelling it.
  FLeaving = true;
  Close();
}

void TForm1::FormClose(TObject*, TCloseAction& Action) {
  if (FLeaving) return;
  // Every close not started by Leave is cancelled. During capture it is simply dropped; an already
  // visible prompt is brought forward; otherwise the exit prompt is asked.
  Action = TCloseAction::caNone;
  if (KeyCaptureStep != 0) return;
  if (Prompt && Prompt->Visible()) {
    Prompt->Show();
    return;
  }
  BitBtn2Click(this);
}

}  // namespace setup
