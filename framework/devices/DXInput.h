// The input component: the keyboard, the mouse and one joystick turned into one set of 36
// logical input states. Each device is polled into its own set; the component merges the
// sets of the bound devices and latches only the press and release edges into the set
// that its users read (and may clear to consume a press).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/display/DXClass.h"
#include "platform/dinput/DInput.h"
#include "platform/dinput/MMJoystick.h"
#include "platform/toolkit/Classes.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/Streaming.h"

namespace framework {

ORB_DECLARE_EXCEPTION(EDXInputError, Exception);

// ---------------------------------------------------------------------------------------
// Logical states: the four directions, then 32 buttons (state 4 + n - 1 is button n).
enum TLogicalInput : int {
  liUp, liDown, liLeft, liRight,
  liButton1, liButton2, liButton3, liButton4, liButton5, liButton6, liButton7, liButton8,
  liButton9, liButton10, liButton11, liButton12, liButton13, liButton14, liButton15, liButton16,
  liButton17, liButton18, liButton19, liButton20, liButton21, liButton22, liButton23, liButton24,
  liButton25, liButton26, liButton27, liButton28, liButton29, liButton30, liButton31, liButton32,
};
constexpr int kLogicalInputCount = 36;
constexpr TLogicalInput liButton(int N) { return static_cast<TLogicalInput>(liButton1 + N - 1); }

// A set of logical states in 5 bytes: state i is bit (i mod 8) of byte (i div 8). Byte 0
// holds 0x01 up, 0x02 down, 0x04 left, 0x08 right, 0x10..0x80 buttons 1..4.
struct TLogicalInputs {
  std::array<std::uint8_t, 5> Bytes{};

  TLogicalInputs() = default;
  TLogicalInputs(std::initializer_list<TLogicalInput> States) {
    for (TLogicalInput s : States) Include(s);
  }
  bool Contains(TLogicalInput State) const { return (Bytes[State / 8] >> (State % 8)) & 1; }
  void Include(TLogicalInput State) { Bytes[State / 8] |= static_cast<std::uint8_t>(1u << (State % 8)); }
  void Exclude(TLogicalInput State) { Bytes[State / 8] &= static_cast<std::uint8_t>(~(1u << (State % 8))); }
  bool Empty() const { return Bytes == std::array<std::uint8_t, 5>{}; }
  TLogicalInputs& operator+=(const TLogicalInputs& Other) {
    for (std::size_t i = 0; i < Bytes.size(); ++i) Bytes[i] |= Other.Bytes[i];
    return *this;
  }
  friend bool operator==(const TLogicalInputs&, const TLogicalInputs&) = default;
};

// ---------------------------------------------------------------------------------------
// The key assignment table: 36 rows (one per state) of 3 virtual-key codes, 0 = no key.
// Element e of the flat table is row e div 3, slot e mod 3. Stored as 432 bytes,
// little-endian, rows in order.
using TKeyAssign = std::array<std::int32_t, 3>;

struct TKeyAssignTable {
  static constexpr int kElements = kLogicalInputCount * 3;
  static constexpr int kByteSize = kElements * 4;  // 432
  std::array<TKeyAssign, kLogicalInputCount> Rows{};

  TKeyAssign& operator[](TLogicalInput State) { return Rows[static_cast<std::size_t>(State)]; }
  const TKeyAssign& operator[](TLogicalInput State) const { return Rows[static_cast<std::size_t>(State)]; }
  std::int32_t& Element(int E) { return Rows[static_cast<std::size_t>(E / 3)][static_cast<std::size_t>(E % 3)]; }
  std::int32_t Element(int E) const { return Rows[static_cast<std::size_t>(E / 3)][static_cast<std::size_t>(E % 3)]; }
  friend bool operator==(const TKeyAssignTable&, const TKeyAssignTable&) = default;
};

// Clears the state's three slots and stores up to three codes from slot 0 on.
void SetKeyAssign(TKeyAssignTable& Table, TLogicalInput State, std::initializer_list<std::int32_t> Keys);
// Zero-fills the table and assigns the default keys.
void BuildDefaultKeyAssigns(TKeyAssignTable& Table);
// The 432-byte form. Reading takes exactly 432 bytes ("Stream read error" when fewer are
// left, and the table is then unchanged).
void ReadKeyAssignTable(TStream& Stream, TKeyAssignTable& Table);
void WriteKeyAssignTable(TStream& Stream, const TKeyAssignTable& Table);

// The virtual-key code of a scan code of the keyboard format; 0 for codes no key maps to.
int ScanCodeToVirtualKey(int ScanCode);

// ---------------------------------------------------------------------------------------
class TCustomDXInput;
class TCustomInput;

// ---------------------------------------------------------------------------------------
// Force-feedback effects. Every device owns a tree of effects (its Effects); each node
// describes one constant force, periodic force or spring-like condition and turns it into
// one or two DirectInput effects when its device can play them: a force-feedback joystick
// with ForceFeedback on. On any other device the tree is kept, streamed and started, and
// nothing plays.
enum TForceFeedbackEffectType : int { etNone, etConstantForce, etPeriodic, etCondition };

class TForceFeedbackEffect;
class TForceFeedbackEffects;

// One DirectInput effect and the parameter block it is made from (the header points into
// the block itself, so it never moves).
class TForceFeedbackEffectObject {
 public:
  TForceFeedbackEffectObject() = default;
  ~TForceFeedbackEffectObject() { Release(); }
  TForceFeedbackEffectObject(const TForceFeedbackEffectObject&) = delete;
  TForceFeedbackEffectObject& operator=(const TForceFeedbackEffectObject&) = delete;

  // Zeroes the header and the type-specific blocks (the effect stays).
  void Clear();
  // The envelope and the header from Node's timing and gain, for AxisCount axes and the
  // given type-specific block.
  void FillHeader(const TForceFeedbackEffect& Node, DWORD AxisCount, DWORD TypeSize, void* TypeBlock);
  void Release();

  DWORD Axes[2] = {0, 4};  // X, Y by their offsets in the joystick state
  DWORD AxisCount = 0;
  DIEFFECT Header{};
  LONG Directions[2] = {0, 0};
  DIENVELOPE Envelope{};
  DICONSTANTFORCE ConstantForce{};
  DICONDITION Condition{};
  DIPERIODIC Periodic{};
  IDirectInputEffect* Effect = nullptr;
};

class TForceFeedbackEffect : public TPersistent {
 public:
  // Joins Parent's children and shares its root; without a parent it is a root named
  // "Effects".
  explicit TForceFeedbackEffect(TForceFeedbackEffect* Parent);
  // Frees the children (last first) and leaves the parent.
  ~TForceFeedbackEffect() override;
  TForceFeedbackEffect(const TForceFeedbackEffect&) = delete;
  TForceFeedbackEffect& operator=(const TForceFeedbackEffect&) = delete;
  std::string ClassName() const override { return "TForceFeedbackEffect"; }
  // From another node: its values and a copy of its subtree (this node's children go).
  void Assign(TPersistent* Source) override;

  int Count() const { return static_cast<int>(FChildren.size()); }
  // EListError "List index out of bounds (%d)" outside 0..Count-1.
  TForceFeedbackEffect* Effects(int Index) const;
  void Clear();
  TForceFeedbackEffect* Parent() const { return FParent; }
  // The tree's root when it is a device's tree; nullptr for a free-standing one.
  TForceFeedbackEffects* Root() const;

  // Values are clamped as they are stored; a change reaches a playing device effect.
  int AttackLevel() const { return FAttackLevel; }  // 0..10000
  void SetAttackLevel(int Value);
  int AttackTime() const { return FAttackTime; }  // ms, >= 0
  void SetAttackTime(int Value);
  TPoint Condition() const { return FCondition; }  // each -10000..10000
  void SetCondition(TPoint Value);
  TPoint Constant() const { return FConstant; }  // each -10000..10000
  void SetConstant(TPoint Value);
  TForceFeedbackEffectType EffectType() const { return FEffectType; }
  void SetEffectType(TForceFeedbackEffectType Value);
  int FadeLevel() const { return FFadeLevel; }  // 0..10000
  void SetFadeLevel(int Value);
  int FadeTime() const { return FFadeTime; }  // ms, >= 0
  void SetFadeTime(int Value);
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  int Period() const { return FPeriod; }  // ms, >= 0
  void SetPeriod(int Value);
  int Power() const { return FPower; }  // 0..10000
  void SetPower(int Value);
  int Time() const { return FTime; }  // ms, or -1: endless
  void SetTime(int Value);
  int StartDelayTime() const { return FStartDelayTime; }  // ms, >= 0; kept, not played
  void SetStartDelayTime(int Value);

  // Starts the subtree (children first), making device effects where there are none.
  void Start();
  void Stop();
  // Whether the node plays; a timed effect whose device effects have ended clears the mark.
  bool Playing();
  // From the device's life cycle.
  void Initialize();
  void Finalize();
  void AfterAcquire();

  bool HasDeviceEffect() const { return FObjects[0]->Effect || FObjects[1]->Effect; }
  // The two parameter blocks (read only; for the device and for inspection).
  const TForceFeedbackEffectObject& ParameterBlock(int Index) const { return *FObjects[Index & 1]; }

 private:
  void BuildParameters();
  void CreateDeviceEffect();
  void UpdateParameters();
  void ReleaseDeviceEffects();

  TForceFeedbackEffect* FRoot;
  TForceFeedbackEffect* FParent;
  std::vector<TForceFeedbackEffect*> FChildren;  // owned
  int FAttackLevel = 0;
  int FAttackTime = 0;
  TPoint FCondition{0, 0};
  TPoint FConstant{0, 0};
  TForceFeedbackEffectType FEffectType = etNone;
  int FFadeLevel = 0;
  int FFadeTime = 0;
  std::string FName;
  int FPeriod = 0;
  bool FPlaying = false;
  int FPower = 0;
  int FTime = 0;
  int FStartDelayTime = 0;
  std::unique_ptr<TForceFeedbackEffectObject> FObjects[2];
  // Root only: a start's re-acquire is under way (it restarts the tree, which must not
  // re-acquire again).
  bool FReacquiring = false;
};

class TForceFeedbackEffectComponent;

// The root of a device's tree. It is stored as the binary property "Effects": a component
// resource "ZorvaneForceFeedbackEffect" whose collection holds one item, the root, with the
// whole tree nested below it.
class TForceFeedbackEffects : public TForceFeedbackEffect {
 public:
  explicit TForceFeedbackEffects(TCustomInput* Input);
  ~TForceFeedbackEffects() override;
  std::string ClassName() const override { return "TForceFeedbackEffects"; }
  void DefineProperties(TFiler* Filer) override;

  TCustomInput* Input() const { return FInput; }
  // The stored form (a whole resource frame). Reading clears the tree first; a stream
  // without an item raises EListError.
  void ReadEffects(TStream& Stream);
  void WriteEffects(TStream& Stream);

 private:
  TCustomInput* FInput;
  std::unique_ptr<TForceFeedbackEffectComponent> FComponent;
};

// The streamed mirror of a node.
class TForceFeedbackEffectItem : public TCollectionItem {
 public:
  explicit TForceFeedbackEffectItem(TCollection* Collection);
  ~TForceFeedbackEffectItem() override;
  std::string ClassName() const override { return "TForceFeedbackEffectItem"; }
  // From a node: its values and one sub-item per child.
  void Assign(TPersistent* Source) override;

  std::string Name;
  TForceFeedbackEffectType EffectType = etNone;
  int AttackLevel = 0, AttackTime = 0, ConditionX = 0, ConditionY = 0, ConstantX = 0, ConstantY = 0, FadeLevel = 0,
      FadeTime = 0, Period = 0, Power = 0, Time = 0, StartDelayTime = 0;
  TCollection* Effects() const { return FEffects.get(); }
  void SetEffects(TCollection* Value) { FEffects->Assign(Value); }

 protected:
  // To a node: its values, then one child per sub-item.
  void AssignTo(TPersistent* Dest) override;

 private:
  std::unique_ptr<TCollection> FEffects;
};

// The stream root of a stored tree.
class TForceFeedbackEffectComponent : public TComponent {
 public:
  using TComponent::TComponent;
  ~TForceFeedbackEffectComponent() override;
  std::string ClassName() const override { return "TForceFeedbackEffectComponent"; }
  TCollection* Effects() const { return FEffects.get(); }
  void SetEffects(TCollection* Value);
  void NewEffects();
  void FreeEffects() { FEffects.reset(); }

 private:
  std::unique_ptr<TCollection> FEffects;
};

// ---------------------------------------------------------------------------------------
// The base of every device.
class TCustomInput : public TPersistent {
 public:
  explicit TCustomInput(TCustomDXInput* DXInput);
  ~TCustomInput() override;
  TCustomInput(const TCustomInput&) = delete;
  TCustomInput& operator=(const TCustomInput&) = delete;
  std::string ClassName() const override { return "TCustomInput"; }
  void Assign(TPersistent* Source) override;

  virtual void Finalize();
  virtual void Initialize();
  virtual DWORD GetCooperativeFlags() const;
  virtual void Poll() = 0;
  // Acquires the device again (unless the owner form is in the background and the
  // component reads only while active) and restarts the effects.
  void Reacquire();

  bool BindInputStates() const { return FBindInputStates; }
  void SetBindInputStates(bool Value) { FBindInputStates = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool ForceFeedback() const { return FForceFeedback; }
  void SetForceFeedback(bool Value);
  TForceFeedbackEffects* Effects() const { return FEffects.get(); }
  void SetEffects(TForceFeedbackEffects* Value) { FEffects->Assign(Value); }
  const TLogicalInputs& States() const { return FStates; }
  // The values the constructor gave (the stream writes a value that differs from them).
  bool ConstructedBindInputStates() const { return FBindInputStatesDefault; }
  bool ConstructedEnabled() const { return FEnabledDefault; }
  bool Initialized() const { return FInitialized; }
  TCustomDXInput* DXInput() const { return FDXInput; }
  IDirectInputDevice* Device() const { return FDevice; }
  // The polling interface (a DirectInput joystick only), through which effects are made.
  IDirectInputDevice2* Device2() const { return FDevice2; }
  // Whether the device can push back (a force-feedback joystick).
  bool ForceFeedbackDevice() const { return FForceFeedbackDevice; }

 protected:
  // Zero-fills Buffer and reads the device into it; after a lost or not-acquired answer it
  // acquires and reads once more. True only when the last read succeeded.
  bool ReadDeviceState(DWORD Size, void* Buffer);
  // Whether the device may read now: not while the component reads only in the
  // foreground and its form is not the foreground window.
  bool MayRead() const;
  bool Designing() const;
  void ReleaseDevices();

  bool FBindInputStates = true;
  // What the constructor set: the stream writes these two only when they differ.
  bool FBindInputStatesDefault = true;
  bool FEnabledDefault = true;
  // The data format handed to a joystick device (the keyboard and mouse use the standard ones).
  DIDATAFORMAT FDataFormat{24, 16, 0, 0, 0, nullptr};
  std::vector<DIOBJECTDATAFORMAT> FDataFormatObjects;
  std::vector<GUID> FDataFormatGUIDs;
  IDirectInputDevice* FDevice = nullptr;
  IDirectInputDevice2* FDevice2 = nullptr;
  TCustomDXInput* FDXInput;
  std::unique_ptr<TForceFeedbackEffects> FEffects;
  bool FEnabled = true;
  bool FForceFeedback = false;
  bool FForceFeedbackDevice = false;
  bool FInitialized = false;
  TLogicalInputs FStates;
};

class TKeyboard : public TCustomInput {
 public:
  explicit TKeyboard(TCustomDXInput* DXInput);
  ~TKeyboard() override;
  std::string ClassName() const override { return "TKeyboard"; }
  void Assign(TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

  void Finalize() override;
  void Initialize() override;
  void Poll() override;

  // Down by the last poll (codes 1..255; anything else is never down).
  bool Keys(int Code) const;
  TKeyAssignTable KeyAssigns;

 private:
  std::array<std::uint8_t, 256> FKeys{};
};

class TMouse : public TCustomInput {
 public:
  explicit TMouse(TCustomDXInput* DXInput);
  ~TMouse() override;
  std::string ClassName() const override { return "TMouse"; }

  void Finalize() override;
  void Initialize() override;
  void Poll() override;

  // The last reading: motion since the reading before, wheel, buttons (bit 7 = down).
  const DIMOUSESTATE& MouseState() const { return FMouseState; }
  int X() const { return FMouseState.lX; }
  int Y() const { return FMouseState.lY; }
  int Z() const { return FMouseState.lZ; }

 private:
  DIMOUSESTATE FMouseState{};
};

// The joystick: one of the attached joysticks by ID (counted from 0; negative: none), read
// through DirectInput with ranges, dead zones and auto-centring set on the device, or,
// when the component has no DirectInput, through the multimedia joystick calls with its
// own scaling. The stick gives the four directions, the first 32 buttons liButton1..32.
class TJoystick : public TCustomInput {
 public:
  explicit TJoystick(TCustomDXInput* DXInput);
  ~TJoystick() override;
  std::string ClassName() const override { return "TJoystick"; }
  void Assign(TPersistent* Source) override;

  void Finalize() override;
  void Initialize() override;
  void Poll() override;
  DWORD GetCooperativeFlags() const override;

  bool AutoCenter() const { return FAutoCenter; }
  void SetAutoCenter(bool Value);
  int ID() const { return FID; }
  void SetID(int Value);
  // Offsets in the joystick state: X 0, Y 4, Z 8. Outside 0..270 a read gives 0 and a
  // write is ignored; the first hat (32) always reads -1, and so does a value the device
  // refused.
  int GetDeadZone(int Offset) const;
  void SetDeadZone(int Offset, int Percent);
  int GetRange(int Offset) const;
  void SetRange(int Offset, int Range);
  int X() const { return FJoyState.lX; }
  int Y() const { return FJoyState.lY; }
  const DIJOYSTATE2& JoyState() const { return FJoyState; }
  // The multimedia joystick number in use (-1: none) and its button count.
  int JoyNumber() const { return FJoyNumber; }
  int ButtonCount() const { return FButtonCount; }

 private:
  DIJOYSTATE2 FJoyState{};
  bool FAutoCenter = true;
  int FEnumIndex = 0;
  int FID = 0;
  int FJoyNumber = -1;
  JOYCAPSA FJoyCaps{};
  int FButtonCount = 0;
  std::array<std::int32_t, 272> FDeadZone{};
  std::array<std::int32_t, 272> FRange{};
};

// The multimedia path's scaling of an axis position (Minimum..Maximum) onto -Range..Range
// with a dead zone in percent of the half-range around the centre.
int ScaleJoystickAxis(std::int64_t Position, std::int64_t Minimum, std::int64_t Maximum, int Range, int DeadZone);
// The system's rounding multiply-divide: A * B / C rounded half away from zero; -1 when C is
// 0 or the result leaves the 32-bit range.
std::int32_t MulDiv(std::int32_t A, std::int32_t B, std::int32_t C);

// ---------------------------------------------------------------------------------------
class TCustomDXInput : public TComponent {
 public:
  explicit TCustomDXInput(TComponent* AOwner);
  ~TCustomDXInput() override;
  std::string ClassName() const override { return "TCustomDXInput"; }

  void Initialize();
  void Finalize();
  void Loaded() override;
  // Polls every device, merges the bound ones and latches the edges into States.
  void Update();
  void ApplyCooperativeLevels();

  bool ActiveOnly() const { return FActiveOnly; }
  void SetActiveOnly(bool Value);
  bool UseDirectInput() const { return FUseDirectInput; }
  void SetUseDirectInput(bool Value);

  TJoystick* Joystick() const { return FJoystick; }
  TKeyboard* Keyboard() const { return FKeyboard; }
  TMouse* Mouse() const { return FMouse; }
  void SetJoystick(TJoystick* Value);
  void SetKeyboard(TKeyboard* Value);
  void SetMouse(TMouse* Value);

  // The edge-latched set that users read (and may change).
  TLogicalInputs States;
  const TLogicalInputs& PolledStates() const { return FPolledStates; }

  TForm* Form() const { return FForm; }
  IDirectInput* DirectInput() const { return FDInput; }
  const std::vector<TCustomInput*>& Devices() const { return FDevices; }
  // Whether the owner form's window is the foreground window.
  bool FormIsForeground() const;

 private:
  friend class TCustomInput;
  static void FormWndProc(void* UserData, TMessage& Message, const TWndMethod& DefWindowProc);
  HWND FormHandle() const;

  bool FActiveOnly = true;
  std::vector<TCustomInput*> FDevices;
  IDirectInput* FDInput = nullptr;
  TForm* FForm = nullptr;
  TJoystick* FJoystick = nullptr;
  TKeyboard* FKeyboard = nullptr;
  TMouse* FMouse = nullptr;
  TLogicalInputs FPolledStates;
  std::unique_ptr<TControlSubClass> FSubClass;
  bool FUseDirectInput = false;
  // The window was re-created while its handle was not yet known: apply the levels at
  // the next message.
  bool FCooperativePending = false;
};

class TDXInput : public TCustomDXInput {
 public:
  using TCustomDXInput::TCustomDXInput;
  std::string ClassName() const override { return "TDXInput"; }
};

// The one DirectInput object of the process, shared with a count of holders. Acquire
// creates it on first use (nullptr when DirectInput is missing or cannot be created).
IDirectInput* AcquireSharedDirectInput();
// Drops one hold; the object is released when none is left.
void ReleaseSharedDirectInput(IDirectInput*& Hold);
int SharedDirectInputHolders();

}  // namespace framework
