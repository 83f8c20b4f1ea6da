/*
 * Turns keyboard, mouse and other registered input devices into one set of logical inputs (up,
 * down, buttons) for the form that owns the component. TCustomDXInput creates its devices, finds
 * its form and hooks that form's window procedure. Initialize first finalizes everything, then
 * takes the process-wide DirectInput object, initializes each registered device, sets cooperative
 * levels and polls once. Update polls every device each call and flips its public States only
 * where the merged polled state changed. Key tables map each logical input to key codes and travel
 * through streams as little-endian 32-bit values, and the stream tables at the end describe the
 * persisted properties.
 */
#include "framework/devices/DXInput.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/core/Windows.h"

namespace framework {

// ---------------------------------------------------------------------------------------
// Key assignments

void SetKeyAssign(TKeyAssignTable& Table, TLogicalInput State, std::initializer_list<std::int32_t> Keys) {
  // The row is zeroed first so a shorter list clears slots left by an earlier assignment; keys
  // beyond the row's size are dropped. For example {90, 32} leaves the last slot 0, which Keys
  // never reports as down.
  TKeyAssign& row = Table[State];
  row = {0, 0, 0};
  std::size_t slot = 0;
  for (std::int32_t k : Keys) {
    if (slot >= row.size()) break;
    row[slot++] = k;
  }
}

void BuildDefaultKeyAssigns(TKeyAssignTable& Table) {
  // Cleared first, so every logical input without a line below has only zero slots and can never
  // be on from the keyboard.
  Table = TKeyAssignTable{};
  SetKeyAssign(Table, liUp, {75, 38, 104});    // K, up arrow, numeric pad 8
  SetKeyAssign(Table, liDown, {74, 40, 98});   // J, down arrow, numeric pad 2
  SetKeyAssign(Table, liLeft, {72, 37, 100});  // H, left arrow, numeric pad 4
  SetKeyAssign(Table, liRight, {76, 39, 102});  // L, right arrow, numeric pad 6
  SetKeyAssign(Table, liButton1, {90, 32});    // Z, space
  SetKeyAssign(Table, liButton2, {88, 13});    // X, enter
  SetKeyAssign(Table, liButton9, {113});       // F2
}

void ReadKeyAssignTable(TStream& Stream, TKeyAssignTable& Table) {
  // The table is decoded into a local copy and assigned only after every element is read. If
  // ReadBuffer throws, the caller's table is left as it was.
  std::uint8_t bytes[TKeyAssignTable::kByteSize];
  Stream.ReadBuffer(bytes, sizeof bytes);
  TKeyAssignTable t;
  for (int e = 0; e < TKeyAssignTable::kElements; ++e) {
    const std::uint8_t* p = bytes + 4 * e;
    // The top byte is widened to 32 bits before its shift so the shift by 24 is done unsigned. For
    // example, bytes 26 00 00 00 give 0x26, and FF FF FF FF give -1 after the cast.
    std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    t.Element(e) = static_cast<std::int32_t>(v);
  }
  Table = t;
}

void WriteKeyAssignTable(TStream& Stream, const TKeyAssignTable& Table) {
  std::uint8_t bytes[TKeyAssignTable::kByteSize];
  for (int e = 0; e < TKeyAssignTable::kElements; ++e) {
    // A negative code is written in two's complement, which ReadKeyAssignTable turns back into the
    // same value.
    auto v = static_cast<std::uint32_t>(Table.Element(e));
    for (int b = 0; b < 4; ++b) bytes[4 * e + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
  Stream.WriteBuffer(bytes, sizeof bytes);
}

namespace {

// Scan code -> virtual key. The character keys give the system's own virtual-key codes
// (the same the key-state fallback and the setup program's key capture see), never a
// character code that other keys' virtual keys share.
constexpr std::array<std::uint8_t, 256> kScanToVirtualKey = [] {
  // Entries left zero mean no virtual key. Poll then writes those scan codes into slot 0, which
  // Keys never reads.
  std::array<std::uint8_t, 256> t{};
  t[1] = 27;
  for (int i = 2; i <= 10; ++i) t[i] = static_cast<std::uint8_t>(49 + i - 2);
  t[11] = 48;
  t[13] = 187;
  t[14] = 8;
  t[15] = 9;
  const std::uint8_t qwerty[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P'};
  for (int i = 0; i < 10; ++i) t[16 + i] = qwerty[i];
  t[26] = 219;
  t[27] = 221;
  t[28] = 13;
  // Codes from 128 up are the extended keys, so the keypad Enter (156) and the main Enter (28)
  // give the same virtual key, as do both Ctrl and both Alt keys.
  t[156] = 13;
  t[29] = 17;
  t[157] = 17;
  const std::uint8_t asdf[] = {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L'};
  for (int i = 0; i < 9; ++i) t[30 + i] = asdf[i];
  t[39] = 186;
  t[40] = 222;
  t[42] = 16;
  t[54] = 16;
  t[43] = 220;
  const std::uint8_t zxcv[] = {'Z', 'X', 'C', 'V', 'B', 'N', 'M'};
  for (int i = 0; i < 7; ++i) t[44 + i] = zxcv[i];
  t[51] = 188;
  t[52] = 190;
  t[53] = 191;
  t[55] = 106;
  t[56] = 18;
  t[184] = 18;
  t[57] = 32;
  t[58] = 20;
  for (int i = 59; i <= 68; ++i) t[i] = static_cast<std::uint8_t>(112 + i - 59);
  t[69] = 144;
  t[70] = 145;
  t[71] = 103;
  t[72] = 104;
  t[73] = 105;
  t[74] = 109;
  t[75] = 100;
  t[76] = 101;
  t[77] = 102;
  t[78] = 107;
  t[79] = 97;
  t[80] = 98;
  t[81] = 99;
  t[82] = 96;
  t[83] = 110;
  t[87] = 122;
  t[88] = 123;
  t[181] = 111;
  t[199] = 36;
  t[200] = 38;
  t[201] = 33;
  t[203] = 37;
  t[205] = 39;
  t[207] = 35;
  t[208] = 40;
  t[209] = 34;
  t[210] = 45;
  t[211] = 46;
  t[219] = 91;
  t[220] = 92;
  t[221] = 93;
  return t;
}();

// The process's one DirectInput object and its holders.
struct TSharedDirectInput {
  // Holders counts acquisitions not yet released. The destructor releases an object that is still
  // held at static destruction.
  IDirectInput* Object = nullptr;
  int Holders = 0;
  ~TSharedDirectInput() {
    if (Object) Object->Release();
  }
};

TSharedDirectInput& Shared() {
  static TSharedDirectInput s;
  return s;
}

}  // namespace

int ScanCodeToVirtualKey(int ScanCode) {
  if (ScanCode < 0 || ScanCode > 255) return 0;
  return kScanToVirtualKey[static_cast<std::size_t>(ScanCode)];
}

// The object is created only on the first acquisition and shared by later ones. If the library
// fails to load or creation fails, Object stays null, no holder is counted and the next call tries
// again.
IDirectInput* AcquireSharedDirectInput() {
  auto& s = Shared();
  if (!s.Object) {
    try {
      auto create = reinterpret_cast<TDirectInputCreate>(LoadDirectXLibrary("DInput.dll", "DirectInputCreateA"));
      IDirectInput* di = nullptr;
      if (create(nullptr, DIRECTINPUT_VERSION, &di, nullptr) == DI_OK) s.Object = di;
    } catch (const Exception&) {
      // No DirectInput: the devices use their fallbacks.
    }
  }
  if (s.Object) ++s.Holders;
  return s.Object;
}

// The caller's pointer is cleared, and a null one is ignored, so releasing twice cannot drop
// another holder's count. The last release frees the object, and a later acquisition creates a new
// one.
void ReleaseSharedDirectInput(IDirectInput*& Hold) {
  if (!Hold) return;
  Hold = nullptr;
  auto& s = Shared();
  if (s.Holders > 0) --s.Holders;
  if (s.Holders == 0 && s.Object) {
    s.Object->Release();
    s.Object = nullptr;
  }
}

int SharedDirectInputHolders() { return Shared().Holders; }

// ---------------------------------------------------------------------------------------
// TCustomInput

TCustomInput::TCustomInput(TCustomDXInput* DXInput)
    : FDXInput(DXInput), FEffects(std::make_unique<TForceFeedbackEffects>(this)) {
  // Registering here is what lets the owner's Initialize, Finalize, Update, ApplyCooperativeLevels
  // and FormWndProc reach this device. The destructor undoes it.
  FDXInput->FDevices.push_back(this);
}

TCustomInput::~TCustomInput() {
  // Derived destructors call their own Finalize before this one runs. The effects object is
  // destroyed here before the device leaves the owner's list.
  TCustomInput::Finalize();
  FEffects.reset();
  auto& list = FDXInput->FDevices;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TCustomInput::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TCustomInput*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  // SetEnabled and SetForceFeedback reinitialize the device when the owner is not loading or
  // reading, so assigning can create or drop the underlying device.
  SetBindInputStates(src->BindInputStates());
  SetEffects(src->Effects());
  SetEnabled(src->Enabled());
  SetForceFeedback(src->ForceFeedback());
}

void TCustomInput::Finalize() {
  // Unacquired before the effects are finalized and both interfaces are released, with the second
  // interface released before the first.
  if (FDevice) FDevice->Unacquire();
  FInitialized = false;
  FEffects->Finalize();
  ReleaseDevices();
  FForceFeedbackDevice = false;
  FStates = TLogicalInputs();
}

// The base class only tears down; the keyboard and the mouse create their devices in their own
// Initialize.
void TCustomInput::Initialize() { Finalize(); }

void TCustomInput::ReleaseDevices() {
  if (FDevice2) {
    FDevice2->Release();
    FDevice2 = nullptr;
  }
  if (FDevice) {
    FDevice->Release();
    FDevice = nullptr;
  }
}

DWORD TCustomInput::GetCooperativeFlags() const {
  // Exclusive access is taken only when the device supports force feedback and it is wanted.
  // ActiveOnly picks foreground access over background access.
  DWORD flags = FForceFeedbackDevice && FForceFeedback ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE;
  return flags | (FDXInput->ActiveOnly() ? DISCL_FOREGROUND : DISCL_BACKGROUND);
}

void TCustomInput::Reacquire() {
  // With ActiveOnly set and the form not in front, the device is not reacquired.
  if (!MayRead()) return;
  if (FDevice) FDevice->Acquire();
  FEffects->AfterAcquire();
}

void TCustomInput::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  // While loading or reading, the value is only stored; the owner's Loaded calls Initialize, which
  // applies it.
  if (!FDXInput->HasState(csLoading) && !FDXInput->HasState(csReading)) Initialize();
}

void TCustomInput::SetForceFeedback(bool Value) {
  if (FForceFeedback == Value) return;
  FForceFeedback = Value;
  if (!FDXInput->HasState(csLoading) && !FDXInput->HasState(csReading)) Initialize();
}

bool TCustomInput::ReadDeviceState(DWORD Size, void* Buffer) {
  // The buffer is cleared first so a failed read reports nothing pressed rather than stale data. A
  // lost or unacquired device gets one Acquire and one more read.
  std::memset(Buffer, 0, Size);
  if (!FDevice) return false;
  HRESULT hr = FDevice->GetDeviceState(Size, Buffer);
  if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
    FDevice->Acquire();
    hr = FDevice->GetDeviceState(Size, Buffer);
  }
  return hr == DI_OK;
}

// With ActiveOnly off, devices are read whether or not the form is in front.
bool TCustomInput::MayRead() const { return !FDXInput->ActiveOnly() || FDXInput->FormIsForeground(); }

bool TCustomInput::Designing() const { return FDXInput->HasState(csDesigning); }

// ---------------------------------------------------------------------------------------
// TKeyboard

TKeyboard::TKeyboard(TCustomDXInput* DXInput) : TCustomInput(DXInput) { BuildDefaultKeyAssigns(KeyAssigns); }

TKeyboard::~TKeyboard() { TKeyboard::Finalize(); }

void TKeyboard::Assign(TPersistent* Source) {
  TCustomInput::Assign(Source);
  if (auto* src = dynamic_cast<TKeyboard*>(Source)) KeyAssigns = src->KeyAssigns;
}

void TKeyboard::DefineProperties(TFiler* Filer) {
  TCustomInput::DefineProperties(Filer);
  auto read = [this](TStream& Stream) { ReadKeyAssignTable(Stream, KeyAssigns); };
  Filer->DefineBinaryProperty(
      "Assigns", read, [this](TStream& Stream) { WriteKeyAssignTable(Stream, KeyAssigns); }, true);
  // An older name of the same table: read, never written.
  Filer->DefineBinaryProperty("Aissgns", read, nullptr, false);
}

void TKeyboard::Finalize() {
  // The key array is cleared before the shared teardown so no key stays down after Finalize.
  FKeys.fill(0);
  TCustomInput::Finalize();
}

void TKeyboard::Initialize() {
  Finalize();
  // A disabled keyboard, or one at design time, stays uninitialized, and Poll then reports
  // nothing.
  if (!FEnabled || Designing()) return;
  // Without DirectInput no device is made but the keyboard still counts as initialized, so Poll
  // falls back to GetKeyboardState. A failed CreateDevice returns without that fallback.
  if (IDirectInput* di = FDXInput->DirectInput()) {
    IDirectInputDevice* device = nullptr;
    if (di->CreateDevice(GUID_SysKeyboard, &device, nullptr) != DI_OK || !device) return;
    FDevice = device;
    if (FDevice->SetDataFormat(&c_dfDIKeyboard()) != DI_OK) {
      ReleaseDevices();
      return;
    }
  }
  FInitialized = true;
  FEffects->Initialize();
}

void TKeyboard::Poll() {
  // Keys and states are cleared on every poll, so nothing carries over from a frame that could not
  // be read.
  FKeys.fill(0);
  FStates = TLogicalInputs();
  if (!FInitialized || !MayRead()) return;
  if (FDevice) {
    BYTE scan[256];
    // A scan code is down when its high bit is set. It is stored as 128 under its virtual key so
    // Keys tests it the same way it tests GetKeyboardState's array.
    if (ReadDeviceState(sizeof scan, scan))
      for (int sc = 0; sc < 256; ++sc)
        if (scan[sc] & 0x80) FKeys[static_cast<std::size_t>(ScanCodeToVirtualKey(sc))] = 128;
  } else {
    GetKeyboardState(FKeys.data());
  }
  // A logical input is on when any of its assigned codes is down; zero slots never match.
  for (int i = 0; i < kLogicalInputCount; ++i) {
    auto state = static_cast<TLogicalInput>(i);
    for (std::int32_t code : KeyAssigns[state])
      if (Keys(code)) {
        FStates.Include(state);
        break;
      }
  }
}

// Codes outside 1 to 255 are never down, so an empty slot of 0 never counts.
bool TKeyboard::Keys(int Code) const {
  return Code >= 1 && Code <= 255 && (FKeys[static_cast<std::size_t>(Code)] & 0x80) != 0;
}

// ---------------------------------------------------------------------------------------
// TMouse

TMouse::TMouse(TCustomDXInput* DXInput) : TCustomInput(DXInput) {
  // The mouse starts disabled and unbound, and these values are recorded as its constructed
  // defaults, which the stream table compares against.
  FBindInputStates = FBindInputStatesDefault = false;
  FEnabled = FEnabledDefault = false;
}

TMouse::~TMouse() { TMouse::Finalize(); }

void TMouse::Finalize() {
  FMouseState = DIMOUSESTATE{};
  TCustomInput::Finalize();
}

void TMouse::Initialize() {
  Finalize();
  if (!FEnabled || Designing()) return;
  IDirectInput* di = FDXInput->DirectInput();
  // Unlike the keyboard, the mouse has no fallback: enabling it without DirectInput throws.
  if (!di) throw EDXInputError("DirectInput is required for mouse support");
  IDirectInputDevice* device = nullptr;
  if (di->CreateDevice(GUID_SysMouse, &device, nullptr) != DI_OK || !device) return;
  FDevice = device;
  if (FDevice->SetDataFormat(&c_dfDIMouse()) != DI_OK) {
    ReleaseDevices();
    return;
  }
  FInitialized = true;
  FEffects->Initialize();
}

void TMouse::Poll() {
  FMouseState = DIMOUSESTATE{};
  FStates = TLogicalInputs();
  if (!FInitialized || !MayRead()) return;
  // The axes are movement since the last read, so any motion sets a direction. For example, lX =
  // -3 sets liLeft only, and no movement sets none of the four.
  if (FDevice) ReadDeviceState(sizeof FMouseState, &FMouseState);
  if (FMouseState.lX < 0) FStates.Include(liLeft);
  if (FMouseState.lX > 0) FStates.Include(liRight);
  if (FMouseState.lY < 0) FStates.Include(liUp);
  if (FMouseState.lY > 0) FStates.Include(liDown);
  if (FMouseState.rgbButtons[0] & 0x80) FStates.Include(liButton1);
  if (FMouseState.rgbButtons[1] & 0x80) FStates.Include(liButton2);
  if (FMouseState.rgbButtons[2] & 0x80) FStates.Include(liButton3);
}

// ---------------------------------------------------------------------------------------
// TCustomDXInput

TCustomDXInput::TCustomDXInput(TComponent* AOwner) : TComponent(AOwner) {
  // The keyboard and the mouse add themselves to FDevices through TCustomInput's constructor as
  // they are created here.
  FActiveOnly = true;
  FJoystick = new TJoystick(this);
  FKeyboard = new TKeyboard(this);
  FMouse = new TMouse(this);
  FUseDirectInput = true;
  // The owner chain is walked to the nearest form. Without one, the devices are deleted here
  // because the destructor will not run for a constructor that throws.
  for (TComponent* c = AOwner; c; c = c->Owner())
    if (auto* form = dynamic_cast<TForm*>(c)) {
      FForm = form;
      break;
    }
  if (!FForm) {
    delete FMouse;
    delete FKeyboard;
    delete FJoystick;
    throw EDXInputError("Form not found");
  }
  // The form's window procedure is hooked so creation and activation messages reach FormWndProc.
  FSubClass = std::make_unique<TControlSubClass>(FForm, &TCustomDXInput::FormWndProc, this);
}

// Each deleted device takes itself out of FDevices. The loop deletes whatever is still registered,
// and each deletion shrinks the list until it is empty.
TCustomDXInput::~TCustomDXInput() {
  Finalize();
  delete FJoystick;
  delete FKeyboard;
  delete FMouse;
  FSubClass.reset();
  while (!FDevices.empty()) delete FDevices.back();
}

void TCustomDXInput::Initialize() {
  Finalize();
  // At design time nothing is acquired and no device is created.
  if (HasState(csDesigning)) return;
  if (FUseDirectInput) FDInput = AcquireSharedDirectInput();
  for (TCustomInput* d : FDevices) d->Initialize();
  // Cooperative levels are set only after every device exists, and Update then gives States its
  // first values.
  ApplyCooperativeLevels();
  Update();
}

void TCustomDXInput::Finalize() {
  for (TCustomInput* d : FDevices) d->Finalize();
  // Only a held DirectInput object is released, because ReleaseSharedDirectInput ignores a null
  // pointer.
  ReleaseSharedDirectInput(FDInput);
}

void TCustomDXInput::Loaded() {
  // Only Initialize: the loading mark stays, so the deferring setters keep deferring
  // until the next Initialize (a change of UseDirectInput).
  Initialize();
}

void TCustomDXInput::Update() {
  TLogicalInputs merged;
  // Every device is polled, but only those binding their input states add to the merged set.
  for (TCustomInput* d : FDevices) {
    d->Poll();
    if (d->BindInputStates()) merged += d->States();
  }
  // Only changes are copied, so a state the caller excluded while it stays held remains excluded
  // until it is released and pressed again.
  for (int i = 0; i < kLogicalInputCount; ++i) {
    auto s = static_cast<TLogicalInput>(i);
    bool now = merged.Contains(s), before = FPolledStates.Contains(s);
    if (now && !before) States.Include(s);
    else if (!now && before) States.Exclude(s);
  }
  FPolledStates = merged;
}

HWND TCustomDXInput::FormHandle() const { return FForm->Handle(); }

void TCustomDXInput::ApplyCooperativeLevels() {
  // Only devices whose underlying device was created get a cooperative level.
  for (TCustomInput* d : FDevices)
    if (d->Device()) d->Device()->SetCooperativeLevel(FormHandle(), d->GetCooperativeFlags());
}

bool TCustomDXInput::FormIsForeground() const {
  // False until the form has a window handle.
  return FForm->HandleAllocated() && GetForegroundWindow() == FForm->Handle();
}

void TCustomDXInput::SetActiveOnly(bool Value) {
  if (FActiveOnly == Value) return;
  FActiveOnly = Value;
  // While loading or reading, the change waits for the Initialize that Loaded calls.
  if (!HasState(csLoading) && !HasState(csReading)) ApplyCooperativeLevels();
}

void TCustomDXInput::SetUseDirectInput(bool Value) {
  if (FUseDirectInput == Value) return;
  FUseDirectInput = Value;
  // Unlike the other setters, this one reinitializes at once, even while loading.
  Initialize();
}

void TCustomDXInput::SetJoystick(TJoystick* Value) {
  // The owned device is never replaced: the given one's settings are copied into it, and null or
  // the device itself is ignored.
  if (Value && Value != FJoystick) FJoystick->Assign(Value);
}
void TCustomDXInput::SetKeyboard(TKeyboard* Value) {
  if (Value && Value != FKeyboard) FKeyboard->Assign(Value);
}
void TCustomDXInput::SetMouse(TMouse* Value) {
  if (Value && Value != FMouse) FMouse->Assign(Value);
}

void TCustomDXInput::FormWndProc(void* UserData, TMessage& Message, const TWndMethod& DefWindowProc) {
  auto* self = static_cast<TCustomDXInput*>(UserData);
  // The default procedure runs first, so the window is created or activated before the devices
  // react.
  DefWindowProc(Message);
  switch (Message.Msg) {
    case WM_CREATE:
      // A new window: its handle is known only once creation returns.
      if (self->FForm->HandleAllocated()) self->ApplyCooperativeLevels();
      else self->FCooperativePending = true;
      return;
    case WM_ACTIVATE:
      // A nonzero low word means the window was activated rather than deactivated.
      if (Message.WParam & 0xFFFF)
        for (TCustomInput* d : self->FDevices) d->Reacquire();
      break;
    case WM_ACTIVATEAPP:
      // A nonzero WParam means the application is being activated.
      if (Message.WParam)
        for (TCustomInput* d : self->FDevices) d->Reacquire();
      break;
    default:
      break;
  }
  // Levels deferred at creation are applied at the first later message once the handle exists.
  if (self->FCooperativePending && self->FForm->HandleAllocated()) {
    self->FCooperativePending = false;
    self->ApplyCooperativeLevels();
  }
}

// ---------------------------------------------------------------------------------------
// Stream tables

namespace {

using namespace platform::props;

TClassInfo Info(std::string Name, std::string Parent, std::vector<TPropInfo> Props,
               std::function<TComponent*(TComponent*)> Create = nullptr) {
  TClassInfo info;
  info.Name = std::move(Name);
  info.ParentName = std::move(Parent);
  info.Props = std::move(Props);
  info.CreateComponent = std::move(Create);
  return info;
}

TPropInfo AxisProp(const char* Name, int Offset, bool Range) {
  auto get = [Offset, Range](TJoystick& J) { return Range ? J.GetRange(Offset) : J.GetDeadZone(Offset); };
  auto set = [Offset, Range](TJoystick& J, std::int64_t V) {
    // The stream's 64-bit value is clamped to the int range before it is set. The default is 1000
    // for ranges and 50 for dead zones.
    int v = static_cast<int>(std::clamp<std::int64_t>(V, INT32_MIN, INT32_MAX));
    if (Range) J.SetRange(Offset, v);
    else J.SetDeadZone(Offset, v);
  };
  return Int<TJoystick>(Name, get, set, Range ? 1000 : 50);
}

// The mouse starts unbound and disabled while the class default is true: a value equal to
// the class default would not be written and would read back as the constructor's.
// These two are written whenever they differ from what the device was constructed with.
TPropInfo StoredUnlessConstructed(TPropInfo P, bool (*Differs)(TCustomInput&)) {
  // Without a class default, the value's equality with that default no longer suppresses writing,
  // and the Stored test alone decides. An instance that is not a TCustomInput is never written.
  P.HasDefault = false;
  P.Stored = [Differs](TPersistent* Instance) {
    auto* d = dynamic_cast<TCustomInput*>(Instance);
    return d && Differs(*d);
  };
  return P;
}

const TClassRegistration kCustomInputClass{Info(
    "TCustomInput", "",
    {
        StoredUnlessConstructed(Bool<TCustomInput>("BindInputStates", &TCustomInput::BindInputStates,
                                                   &TCustomInput::SetBindInputStates, true),
                                [](TCustomInput& D) { return D.BindInputStates() != D.ConstructedBindInputStates(); }),
        Object<TCustomInput>("Effects", &TCustomInput::Effects, &TCustomInput::SetEffects),
        StoredUnlessConstructed(Bool<TCustomInput>("Enabled", &TCustomInput::Enabled, &TCustomInput::SetEnabled, true),
                                [](TCustomInput& D) { return D.Enabled() != D.ConstructedEnabled(); }),
        Bool<TCustomInput>("ForceFeedback", &TCustomInput::ForceFeedback, &TCustomInput::SetForceFeedback, false),
    })};

const TClassRegistration kKeyboardClass{Info("TKeyboard", "TCustomInput", {})};
const TClassRegistration kMouseClass{Info("TMouse", "TCustomInput", {})};

const TClassRegistration kJoystickClass{Info("TJoystick", "TCustomInput",
                                             {
                                                 Bool<TJoystick>("AutoCenter", &TJoystick::AutoCenter,
                                                                 &TJoystick::SetAutoCenter, true),
                                                 AxisProp("DeadZoneX", 0, false),
                                                 AxisProp("DeadZoneY", 4, false),
                                                 AxisProp("DeadZoneZ", 8, false),
                                                 Int<TJoystick>("ID", &TJoystick::ID, &TJoystick::SetID, 0),
                                                 AxisProp("RangeX", 0, true),
                                                 AxisProp("RangeY", 4, true),
                                                 AxisProp("RangeZ", 8, true),
                                             })};

// Only the component itself has a creation function; its devices come from its constructor and are
// filled from the stream through their setters.
const TClassRegistration kDXInputClass{Info(
    "TDXInput", "TComponent",
    {
        Bool<TCustomDXInput>("ActiveOnly", &TCustomDXInput::ActiveOnly, &TCustomDXInput::SetActiveOnly, true),
        Object<TCustomDXInput>("Joystick", &TCustomDXInput::Joystick, &TCustomDXInput::SetJoystick),
        Object<TCustomDXInput>("Keyboard", &TCustomDXInput::Keyboard, &TCustomDXInput::SetKeyboard),
        Object<TCustomDXInput>("Mouse", &TCustomDXInput::Mouse, &TCustomDXInput::SetMouse),
        Bool<TCustomDXInput>("UseDirectInput", &TCustomDXInput::UseDirectInput, &TCustomDXInput::SetUseDirectInput,
                             true),
    },
    [](TComponent* Owner) -> TComponent* { return new TDXInput(Owner); })};

}  // namespace

}  // namespace framework
