/*
 * Turns the joysticks of the current joystick provider into DirectInput devices, and their
 * force-feedback effects into rumble. A TJoystickDevice builds its axis, hat and button objects
 * from the provider's device info, maps them through the shared data-format code, and scales each
 * provider sample into the caller's buffer. TEffect objects keep their checked parameters and a
 * raw pointer back to their device, which lists them. Whenever playback may change, RefreshRumble
 * adds up the playing effects into low and high motor levels and sends them only when they differ.
 * Effects need exclusive acquisition, so the order is SetDataFormat, an exclusive
 * SetCooperativeLevel, Acquire, and then Poll.
 */
#include "platform/dinput/DInputJoystick.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/Windows.h"
#include "platform/dinput/DInputDevice.h"
#include "platform/dinput/JoystickProvider.h"

namespace platform {

const GUID GUID_ConstantForce{0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_RampForce{0x13541C21, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Square{0x13541C22, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Sine{0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Triangle{0x13541C24, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_SawtoothUp{0x13541C25, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_SawtoothDown{0x13541C26, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Spring{0x13541C27, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Damper{0x13541C28, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Inertia{0x13541C29, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Friction{0x13541C2A, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_CustomForce{0x13541C2B, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};

namespace dinput_detail {

// Devices and effects share this count: each constructor adds one and each destructor takes one
// away.
int& LiveObjects() {
  static int n = 0;
  return n;
}

namespace {

// Instance GUIDs: the provider's id in the first field, a fixed tail.
constexpr GUID kInstanceBase{0, 0x4A6F, 0x7973, {0x74, 0x69, 0x63, 0x6B, 0x49, 0x4E, 0x53, 0x54}};

// Zeroes Data1 on a copy and compares the rest with the base. For example, JoystickInstanceGuid(7)
// gives back Id 7, and a GUID that differs outside Data1 gives false.
bool IdOfInstance(const GUID& Guid, std::uint32_t& Id) {
  GUID g = Guid;
  g.Data1 = 0;
  if (!(g == kInstanceBase)) return false;
  Id = Guid.Data1;
  return true;
}

// Searches the provider's current list by id and copies the entry out. Returns false when there is
// no provider or no such id.
bool FindDevice(std::uint32_t Id, TJoystickDeviceInfo& Info) {
  TJoystickProvider* p = CurrentJoystickProvider();
  if (!p) return false;
  for (const auto& d : p->Devices())
    if (d.Id == Id) {
      Info = d;
      return true;
    }
  return false;
}

// The instance GUID carries the id, so CreateJoystick and JoystickStatus can find the device
// again. snprintf cuts names to 259 characters, and guidFFDriver stays zero unless the device can
// rumble.
void FillInstance(const TJoystickDeviceInfo& Info, DIDEVICEINSTANCEA& I) {
  I = DIDEVICEINSTANCEA{};
  I.dwSize = sizeof I;
  I.guidInstance = JoystickInstanceGuid(Info.Id);
  I.guidProduct = Info.Product;
  I.dwDevType = DIDEVTYPE_JOYSTICK | (2u << 8);  // a traditional joystick
  std::snprintf(I.tszInstanceName, sizeof I.tszInstanceName, "%s", Info.Name.c_str());
  std::snprintf(I.tszProductName, sizeof I.tszProductName, "%s", Info.Name.c_str());
  if (Info.Rumble) I.guidFFDriver = Info.Product;
}

// The effects a device that pushes back offers, in the order EnumEffects gives them.
struct TEffectKind {
  const GUID* Guid;
  DWORD Type;
  const char* Name;
};
constexpr DWORD kEnvelopeFlags = 0x200 | 0x400;  // DIEFT_FFATTACK | DIEFT_FFFADE
// Effects keep a reference into this array. A GUID that is declared but not listed here, such as
// GUID_RampForce or GUID_CustomForce, makes CreateEffect answer DIERR_DEVICENOTREG. Condition
// kinds carry no envelope flags.
const TEffectKind kEffectKinds[] = {
    {&GUID_ConstantForce, DIEFT_CONSTANTFORCE | kEnvelopeFlags, "Constant Force"},
    {&GUID_Sine, DIEFT_PERIODIC | kEnvelopeFlags, "Sine"},
    {&GUID_Square, DIEFT_PERIODIC | kEnvelopeFlags, "Square"},
    {&GUID_Triangle, DIEFT_PERIODIC | kEnvelopeFlags, "Triangle"},
    {&GUID_SawtoothUp, DIEFT_PERIODIC | kEnvelopeFlags, "Sawtooth Up"},
    {&GUID_SawtoothDown, DIEFT_PERIODIC | kEnvelopeFlags, "Sawtooth Down"},
    {&GUID_Spring, DIEFT_CONDITION, "Spring"},
    {&GUID_Damper, DIEFT_CONDITION, "Damper"},
    {&GUID_Inertia, DIEFT_CONDITION, "Inertia"},
    {&GUID_Friction, DIEFT_CONDITION, "Friction"},
};

// Returns null for any GUID that is not listed.
const TEffectKind* FindEffectKind(const GUID& Guid) {
  for (const auto& k : kEffectKinds)
    if (*k.Guid == Guid) return &k;
  return nullptr;
}

// timeGetTime counts milliseconds, so effect timing moves in 1000-microsecond steps.
std::uint64_t NowMicroseconds() { return static_cast<std::uint64_t>(timeGetTime()) * 1000u; }

class TJoystickDevice;

// One effect's parameters as the device keeps them.
struct TEffectParams {
  // The default of zero makes a started effect finish at once unless it is started with INFINITE
  // iterations.
  DWORD Duration = 0;
  DWORD SamplePeriod = 0;
  // This effect gain scales StrengthAt. The device's DIPROP_FFGAIN is applied on top of it in
  // RefreshRumble.
  DWORD Gain = DI_FFNOMINALMAX;
  DWORD TriggerButton = DIEB_NOTRIGGER;
  DWORD TriggerRepeatInterval = 0;
  DWORD Flags = 0;  // DIEFF_* of the axes and directions
  DWORD AxisCount = 0;
  // Check accepts only one or two axes, and they are stored as the caller gave them: object ids or
  // data-format offsets, as Flags says.
  DWORD Axes[2] = {0, 0};  // data-format offsets
  LONG Directions[2] = {0, 0};
  bool HasEnvelope = false;
  DIENVELOPE Envelope{};
  bool HasTypeSpecific = false;
  DICONSTANTFORCE Constant{};
  DIPERIODIC Periodic{};
  // These hold one block shared by all axes or one block per axis, and ConditionCount says which.
  DICONDITION Conditions[2]{};
  DWORD ConditionCount = 0;
};

// The effect and its device point at each other without owning each other. The destructor takes
// the effect off the device's list through Forget, and the device's destructor calls Detach. After
// that, every call that checks FDevice answers DIERR_NOTINITIALIZED.
class TEffect final : public TRefCounted<IDirectInputEffect> {
 public:
  // Counted among the live objects until its destructor runs.
  TEffect(TJoystickDevice* Device, const TEffectKind& Kind) : FDevice(Device), FKind(Kind) { ++LiveObjects(); }
  ~TEffect() override;

  // Answers DIERR_NOINTERFACE for every Iid and leaves the reference count unchanged.
  HRESULT QueryInterface(const GUID&, void** Object) override {
    if (Object) *Object = nullptr;
    return DIERR_NOINTERFACE;
  }
  HRESULT GetEffectGuid(GUID* Guid) override {
    if (!Guid) return DIERR_INVALIDPARAM;
    *Guid = *FKind.Guid;
    return DI_OK;
  }
  HRESULT GetParameters(DIEFFECT* Effect, DWORD Flags) override;
  HRESULT SetParameters(const DIEFFECT* Effect, DWORD Flags) override;
  HRESULT Start(DWORD Iterations, DWORD Flags) override;
  HRESULT Stop() override;
  HRESULT GetEffectStatus(DWORD* Flags) override;
  HRESULT Download() override;
  // Only stops the effect. The parameters stay, so Start works again without a new SetParameters.
  HRESULT Unload() override {
    if (!FDevice) return DIERR_NOTINITIALIZED;
    Halt();
    return DI_OK;
  }

  // Whether the effect plays at Now (microseconds).
  bool PlayingAt(std::uint64_t Now) const {
    if (!FPlaying) return false;
    if (FParams.Duration == INFINITE || FIterations == INFINITE) return true;
    // The play time is Duration × iterations. For example, with a duration of 500000 µs, 3
    // iterations and a start at 1000000, the effect plays while Now is below 2500000.
    return Now - FStart < static_cast<std::uint64_t>(FParams.Duration) * FIterations;
  }
  // Microseconds left to play (INFINITE when endless).
  std::uint64_t RemainingAt(std::uint64_t Now) const {
    // INFINITE is returned here as a 64-bit value, and RefreshRumble tests for exactly that value
    // when it picks the motor duration.
    if (FParams.Duration == INFINITE || FIterations == INFINITE) return INFINITE;
    std::uint64_t end = FStart + static_cast<std::uint64_t>(FParams.Duration) * FIterations;
    return end > Now ? end - Now : 0;
  }
  // Strength 0..10000 at Now, and whether a rumble motor's low-frequency side plays it.
  DWORD StrengthAt(std::uint64_t Now, bool& LowMotor) const;
  // Only clears the flag; the motors change at the device's next RefreshRumble.
  void Halt() { FPlaying = false; }
  // Called by the dying device so that the effect's later destructor does not call Forget on freed
  // memory.
  void Detach() {
    FDevice = nullptr;
    FPlaying = false;
  }
  // Start and Download refuse until axes and a type-specific block have been set; a duration is
  // not required.
  bool Complete() const { return FParams.AxisCount > 0 && FParams.HasTypeSpecific; }

 private:
  HRESULT Check(const DIEFFECT* Effect, DWORD Flags, TEffectParams& Out, bool& Truncated) const;

  // Null once the device has been destroyed.
  TJoystickDevice* FDevice;
  // Points into kEffectKinds, which lasts as long as the program.
  const TEffectKind& FKind;
  TEffectParams FParams;
  bool FPlaying = false;
  // FStart is in microseconds from NowMicroseconds at the last Start, and Start restarts this
  // clock when an effect is already playing.
  std::uint64_t FStart = 0;
  DWORD FIterations = 1;
};

// One object of the joystick: an axis, a button or a point-of-view hat.
struct TJoyObject {
  enum TKind { Axis, Button, Pov } Kind;
  // The object's position among objects of its own kind. It indexes the sample's Axes, Povs or
  // Buttons arrays.
  int Index;
  const GUID* Guid;
  DWORD Type;  // DIDFT_* with the instance
  // Axis properties.
  LONG Min = 0, Max = 65535;
  DWORD DeadZone = 0, Saturation = 10000;
};

// The offset of each object in the extended joystick state, which is also what the
// device reports before it is given a data format.
DWORD NativeOffset(const TJoyObject& O) {
  switch (O.Kind) {
    // Axis i lands at 4i, so Rz (index 5) is at 20 and index 6, the first slider, is at 24. A hat
    // with index 1 lands at 36, and button 3 at 51.
    case TJoyObject::Axis: return static_cast<DWORD>(offsetof(DIJOYSTATE2, lX) + 4 * O.Index);
    case TJoyObject::Pov: return static_cast<DWORD>(offsetof(DIJOYSTATE2, rgdwPOV) + 4 * O.Index);
    case TJoyObject::Button: return static_cast<DWORD>(offsetof(DIJOYSTATE2, rgbButtons) + O.Index);
  }
  // Reached only for a Kind outside the three enumerators.
  return 0;
}

// A reading from -32768..32767 onto the axis's range: the dead zone around the centre
// reads as the centre, the part beyond the saturation as the ends.
LONG ScaleAxis(std::int32_t Raw, const TJoyObject& O) {
  // Maps -32768 to -1 and 32767 to +1. The centre value 0 gives about 0.0000153.
  double c = (2.0 * (static_cast<double>(Raw) + 32768.0) - 65535.0) / 65535.0;  // -1..1
  double a = std::fabs(c) * 10000.0;
  double f;
  // When Saturation ≤ DeadZone, every value falls into one of the first two branches, so the
  // division never has a zero divisor.
  if (a <= O.DeadZone) f = 0;
  else if (a >= O.Saturation) f = 1;
  else f = (a - O.DeadZone) / (static_cast<double>(O.Saturation) - O.DeadZone);
  double centre = (static_cast<double>(O.Min) + O.Max) / 2, half = (static_cast<double>(O.Max) - O.Min) / 2;
  // copysign gives the reading its direction back; an f of 0 leaves exactly the centre.
  std::int64_t v = Round(centre + std::copysign(f, c) * half);
  // The clamp keeps rounding inside the range, so with Min equal to Max every reading is Min.
  return static_cast<LONG>(std::clamp<std::int64_t>(v, O.Min, O.Max));
}

// A provider joystick as a DirectInput device. It keeps the provider's info, copied when it was
// created, and the effects made on it.
class TJoystickDevice final : public TDeviceBase<TJoyObject> {
 public:
  // Objects are listed as axes, then hats, then buttons; FObjects indexes follow that order. With
  // rumble, axes 0 and 1 are flagged as actuators, and these are the only axes an effect may name.
  // Axes 6 and 7 share the slider GUID, so the format's first slider entry maps axis 6 and the
  // second maps axis 7.
  explicit TJoystickDevice(const TJoystickDeviceInfo& Info) : FInfo(Info) {
    static const GUID* const axes[kJoystickMaxAxes] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                                       &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
    for (int i = 0; i < FInfo.Axes; ++i) {
      DWORD type = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(static_cast<DWORD>(i));
      if (FInfo.Rumble && i < 2) type |= DIDFT_FFACTUATOR;
      FObjects.push_back({TJoyObject::Axis, i, axes[i], type});
    }
    for (int i = 0; i < FInfo.Povs; ++i)
      FObjects.push_back({TJoyObject::Pov, i, &GUID_POV, DIDFT_POV | DIDFT_MAKEINSTANCE(static_cast<DWORD>(i))});
    for (int i = 0; i < FInfo.Buttons; ++i)
      FObjects.push_back(
          {TJoyObject::Button, i, &GUID_Button, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(static_cast<DWORD>(i))});
  }
  // Effects are detached before the device goes, and the motors are zeroed only if the last levels
  // sent were not zero.
  ~TJoystickDevice() override {
    for (TEffect* e : FEffects) e->Detach();
    if (FRumbleLow || FRumbleHigh) SendRumble(0, 0, 0);
  }

  // Attached() asks the provider, so this call also runs a provider Update. A 24-byte caps
  // structure holds only the fields up to dwPOVs, so the force-feedback timings are written only
  // at the full size.
  HRESULT GetCapabilities(DIDEVCAPS* Caps) override {
    if (!ClearCaps(Caps)) return DIERR_INVALIDPARAM;
    DWORD size = Caps->dwSize;
    Caps->dwFlags = (Attached() ? DIDC_ATTACHED : 0) | DIDC_POLLEDDEVICE | (FInfo.Rumble ? DIDC_FORCEFEEDBACK : 0);
    Caps->dwDevType = DIDEVTYPE_JOYSTICK | (2u << 8);
    Caps->dwAxes = static_cast<DWORD>(FInfo.Axes);
    Caps->dwButtons = static_cast<DWORD>(FInfo.Buttons);
    Caps->dwPOVs = static_cast<DWORD>(FInfo.Povs);
    if (size == sizeof(DIDEVCAPS) && FInfo.Rumble) {
      Caps->dwFFSamplePeriod = 1000;
      Caps->dwFFMinTimeResolution = 1000;
    }
    return DI_OK;
  }

  // The low byte of Flags filters by kind in EnumObjectsWith. DIDFT_FFACTUATOR further keeps only
  // actuator axes, so DIDFT_FFACTUATOR alone lists axes 0 and 1 of a rumbling pad. Names come out
  // as "Axis 0", "Hat 1", "Button 12".
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA Callback, void* Ref, DWORD Flags) override {
    return EnumObjectsWith(Callback, Ref, Flags, [&](std::size_t I, DIDEVICEOBJECTINSTANCEA& Info) {
      const TJoyObject& o = FObjects[I];
      if ((Flags & DIDFT_FFACTUATOR) && !(o.Type & DIDFT_FFACTUATOR)) return false;
      Info.dwOfs = OffsetOf(I);
      Info.dwFlags = o.Kind == TJoyObject::Axis ? DIDOI_ASPECTPOSITION : 0;
      std::snprintf(Info.tszName, sizeof Info.tszName, "%s %d",
                    o.Kind == TJoyObject::Axis ? "Axis" : o.Kind == TJoyObject::Pov ? "Hat" : "Button", o.Index);
      return true;
    });
  }

  // Per-axis properties need DIPH_BYOFFSET or DIPH_BYID. Asked with DIPH_DEVICE, AxisFor answers
  // DIERR_INVALIDPARAM. The three device-wide properties need DIPH_DEVICE.
  HRESULT GetProperty(DWORD Property, DIPROPHEADER* Header) override {
    if (BadPropertyHeader(Header)) return DIERR_INVALIDPARAM;
    if (Property == DIPROP_RANGE) {
      if (Header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
      TJoyObject* o = nullptr;
      if (HRESULT hr = AxisFor(*Header, o); hr != DI_OK) return hr;
      auto* p = reinterpret_cast<DIPROPRANGE*>(Header);
      p->lMin = o->Min;
      p->lMax = o->Max;
      return DI_OK;
    }
    if (Header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
    auto* p = reinterpret_cast<DIPROPDWORD*>(Header);
    switch (Property) {
      case DIPROP_DEADZONE:
      case DIPROP_SATURATION: {
        TJoyObject* o = nullptr;
        if (HRESULT hr = AxisFor(*Header, o); hr != DI_OK) return hr;
        p->dwData = Property == DIPROP_DEADZONE ? o->DeadZone : o->Saturation;
        return DI_OK;
      }
      case DIPROP_AUTOCENTER:
      case DIPROP_FFGAIN:
      case DIPROP_BUFFERSIZE:
        if (Header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
        p->dwData = Property == DIPROP_AUTOCENTER ? FAutoCenter : Property == DIPROP_FFGAIN ? FGain : FBufferSize;
        return DI_OK;
      default:
        return DIERR_UNSUPPORTED;
    }
  }

  // Each property checks its own header size before it changes anything. Range and dead-zone
  // changes take effect at the next GetDeviceState.
  HRESULT SetProperty(DWORD Property, const DIPROPHEADER* Header) override {
    if (BadPropertyHeader(Header)) return DIERR_INVALIDPARAM;
    if (Property == DIPROP_RANGE) {
      if (Header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
      const auto* p = reinterpret_cast<const DIPROPRANGE*>(Header);
      // An equal minimum and maximum is accepted; every reading then returns that value.
      if (p->lMin > p->lMax) return DIERR_INVALIDPARAM;
      return ForAxes(*Header, [&](TJoyObject& o) {
        o.Min = p->lMin;
        o.Max = p->lMax;
      });
    }
    if (Header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
    DWORD v = reinterpret_cast<const DIPROPDWORD*>(Header)->dwData;
    switch (Property) {
      case DIPROP_DEADZONE:
      case DIPROP_SATURATION:
        // A dead zone larger than the saturation is accepted; ScaleAxis then reads every value as
        // either the centre or an end.
        if (v > 10000) return DIERR_INVALIDPARAM;
        return ForAxes(*Header, [&](TJoyObject& o) { (Property == DIPROP_DEADZONE ? o.DeadZone : o.Saturation) = v; });
      case DIPROP_AUTOCENTER:
        if (Header->dwHow != DIPH_DEVICE || Header->dwObj != 0) return DIERR_INVALIDPARAM;
        if (v != DIPROPAUTOCENTER_OFF && v != DIPROPAUTOCENTER_ON) return DIERR_INVALIDPARAM;
        if (!FInfo.Rumble) return DIERR_UNSUPPORTED;  // nothing to centre
        FAutoCenter = v;
        return DI_OK;
      case DIPROP_FFGAIN:
        if (Header->dwHow != DIPH_DEVICE || Header->dwObj != 0 || v > 10000) return DIERR_INVALIDPARAM;
        FGain = v;
        // Recomputes at once, so effects that are playing change strength without a new Start.
        RefreshRumble();
        return DI_OK;
      case DIPROP_BUFFERSIZE:
        if (Header->dwHow != DIPH_DEVICE || Header->dwObj != 0) return DIERR_INVALIDPARAM;
        // The buffer size can change only while the device is not acquired.
        if (FAcquired) return DIERR_ACQUIRED;
        FBufferSize = v;
        return DI_OK;
      default:
        return DIERR_UNSUPPORTED;
    }
  }

  // A device that is already acquired gets DI_NOEFFECT from CanAcquire before attachment is
  // checked. Clearing FLost means a device that was taken away and then re-acquired reads
  // normally.
  HRESULT Acquire() override {
    if (HRESULT hr = CanAcquire(); hr != DI_OK) return hr;
    if (!Attached()) return DIERR_INPUTLOST;
    FAcquired = true;
    FLost = false;
    return DI_OK;
  }

  // With FAcquired false, RefreshRumble adds up nothing, so motors that were running get zero.
  HRESULT Unacquire() override {
    if (!FAcquired) return DI_NOEFFECT;
    FAcquired = false;
    // Giving up the device stops everything it plays.
    for (TEffect* e : FEffects) e->Halt();
    RefreshRumble();
    return DI_OK;
  }

  // Reads the sample before the lost checks. GetDeviceState itself never calls the provider's
  // Update; Poll and Attached do.
  HRESULT GetDeviceState(DWORD Size, void* Data) override {
    if (!Data) return DIERR_INVALIDPARAM;
    TJoystickSample sample;
    TJoystickProvider* provider = CurrentJoystickProvider();
    bool present = provider && provider->Read(FInfo.Id, sample);
    // A loss from Lose is reported once, even though Lose already unacquired; the next call says
    // DIERR_NOTACQUIRED.
    if (FLost) {
      FLost = false;
      return DIERR_INPUTLOST;
    }
    // An unplugged pad or a lost foreground window unacquires the device, which also stops its
    // effects. Callers must Acquire again.
    if (FAcquired && (!present || FocusLost())) {
      Unacquire();
      return DIERR_INPUTLOST;
    }
    if (!FAcquired) return DIERR_NOTACQUIRED;
    // Size must equal the format's dwDataSize, for example 272 for c_dfDIJoystick2.
    if (Size != FDataSize) return DIERR_INVALIDPARAM;
    auto* out = static_cast<BYTE*>(Data);
    // Slots the format gave no object, such as the velocity axes, read zero.
    std::memset(out, 0, Size);
    for (const auto& m : FMapped) {
      const TJoyObject& o = FObjects[m.Object];
      switch (o.Kind) {
        case TJoyObject::Axis: {
          LONG v = ScaleAxis(sample.Axes[o.Index], o);
          std::memcpy(out + m.Offset, &v, sizeof v);
          break;
        }
        case TJoyObject::Pov: {
          DWORD v = sample.Povs[o.Index];
          std::memcpy(out + m.Offset, &v, sizeof v);
          break;
        }
        // A pressed button sets bit 7, 0x80; anything else is 0.
        case TJoyObject::Button: out[m.Offset] = sample.Buttons[o.Index] ? 0x80 : 0; break;
      }
    }
    return DI_OK;
  }

  // Axes and hats take four bytes; velocity, acceleration and force: this device reports
  // positions only.
  HRESULT SetDataFormat(const DIDATAFORMAT* Format) override {
    // With c_dfDIJoystick2, the 24 velocity, acceleration and force entries are optional and match
    // nothing here, so only position axes, hats and buttons are mapped.
    return ApplyDataFormat(Format, DIDFT_AXIS | DIDFT_POV, true);
  }

  // Effects play only when DISCL_EXCLUSIVE is set here, because CanPlay checks it.
  HRESULT SetCooperativeLevel(HWND Wnd, DWORD Flags) override {
    if (HRESULT hr = CheckCooperativeLevel(Wnd, Flags); hr != DI_OK) return hr;
    FCoopFlags = Flags;
    FWnd = Wnd;
    return DI_OK;
  }

  // Only the exact structure size is accepted.
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* Instance) override {
    if (!Instance || Instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    FillInstance(FInfo, *Instance);
    return DI_OK;
  }

  // The effect joins FEffects before its parameters are set, because Check calls
  // FDevice->IsActuator. DIEP_ALLPARAMS needs valid axes, directions and a type-specific block all
  // at once. With no Effect given, the new effect stays incomplete until SetParameters.
  HRESULT CreateEffect(const GUID& Guid, const DIEFFECT* Effect, IDirectInputEffect** Out, void* UnkOuter) override {
    if (!Out) return DIERR_INVALIDPARAM;
    *Out = nullptr;
    if (UnkOuter) return DIERR_NOAGGREGATION;
    if (!FInfo.Rumble) return DIERR_UNSUPPORTED;
    const TEffectKind* kind = FindEffectKind(Guid);
    if (!kind) return DIERR_DEVICENOTREG;
    auto* e = new TEffect(this, *kind);
    FEffects.push_back(e);
    HRESULT hr = DI_OK;
    if (Effect) {
      hr = e->SetParameters(Effect, DIEP_ALLPARAMS | DIEP_NODOWNLOAD);
      // DI_TRUNCATED is positive, so clamped values still give an effect. On failure, Release is
      // called and TEffect's destructor takes the effect off FEffects through Forget.
      if (hr < 0) {
        e->Release();
        return hr;
      }
    }
    *Out = e;
    return hr;
  }

  // The filter uses only the low type byte, so DIEFT_PERIODIC lists the five periodic kinds. A
  // device without rumble lists nothing and still answers DI_OK.
  HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA Callback, void* Ref, DWORD EffType) override {
    if (!Callback) return DIERR_INVALIDPARAM;
    if (!FInfo.Rumble) return DI_OK;
    for (const auto& k : kEffectKinds) {
      if (EffType != DIEFT_ALL && DIEFT_GETTYPE(k.Type) != DIEFT_GETTYPE(EffType)) continue;
      DIEFFECTINFOA info;
      FillEffectInfo(k, info);
      if (Callback(&info, Ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  HRESULT GetEffectInfo(DIEFFECTINFOA* Info, const GUID& Guid) override {
    if (!Info || Info->dwSize != sizeof(DIEFFECTINFOA)) return DIERR_INVALIDPARAM;
    // A device without rumble answers DIERR_DEVICENOTREG for every GUID.
    const TEffectKind* k = FInfo.Rumble ? FindEffectKind(Guid) : nullptr;
    if (!k) return DIERR_DEVICENOTREG;
    FillEffectInfo(*k, *Info);
    return DI_OK;
  }

  // Needs exclusive acquisition. For example, one effect created but not started, with actuators
  // on, reads DIGFFS_STOPPED | DIGFFS_ACTUATORSON | DIGFFS_POWERON.
  HRESULT GetForceFeedbackState(DWORD* State) override {
    if (!State) return DIERR_INVALIDPARAM;
    if (!FInfo.Rumble) return DIERR_UNSUPPORTED;
    if (HRESULT hr = CanPlay(); hr != DI_OK) return hr;
    std::uint64_t now = NowMicroseconds();
    bool playing = std::any_of(FEffects.begin(), FEffects.end(), [&](TEffect* e) { return e->PlayingAt(now); });
    *State = (FEffects.empty() ? DIGFFS_EMPTY : 0) | (playing ? 0 : DIGFFS_STOPPED) | (FPaused ? DIGFFS_PAUSED : 0) |
             (FActuatorsOn ? DIGFFS_ACTUATORSON : DIGFFS_ACTUATORSOFF) | DIGFFS_POWERON;
    return DI_OK;
  }

  HRESULT SendForceFeedbackCommand(DWORD Command) override {
    if (!FInfo.Rumble) return DIERR_UNSUPPORTED;
    if (HRESULT hr = CanPlay(); hr != DI_OK) return hr;
    // Only one command at a time; a value that combines bits falls to default.
    switch (Command) {
      case DISFFC_RESET:
      // Reset and stop-all do the same thing here. Both also end a pause, but neither touches the
      // actuators or the gain.
      case DISFFC_STOPALL:
        for (TEffect* e : FEffects) e->Halt();
        FPaused = false;
        break;
      // Pausing leaves FStart alone, so time keeps running: an effect due to end during the pause
      // has ended after DISFFC_CONTINUE.
      case DISFFC_PAUSE: FPaused = true; break;
      case DISFFC_CONTINUE: FPaused = false; break;
      case DISFFC_SETACTUATORSON: FActuatorsOn = true; break;
      case DISFFC_SETACTUATORSOFF: FActuatorsOn = false; break;
      default: return DIERR_INVALIDPARAM;
    }
    RefreshRumble();
    return DI_OK;
  }

  HRESULT Poll() override {
    if (!FAcquired) return DIERR_NOTACQUIRED;
    if (TJoystickProvider* p = CurrentJoystickProvider()) p->Update();
    // Motor levels change only when something calls RefreshRumble, so an envelope ramp moves in
    // steps of the Poll rate.
    RefreshRumble();  // envelopes move and timed effects end
    return DI_OK;
  }

  // An unacquired device is left alone and will not report a loss. Otherwise Unacquire stops
  // effects and motors before FLost is set for the next read.
  void Lose() {
    if (!FAcquired) return;
    Unacquire();
    FLost = true;
  }

  // For the effects.
  // DI_OK when effects may play: the device is acquired exclusively.
  HRESULT CanPlay() const {
    if (!FAcquired) return DIERR_NOTACQUIRED;
    if (!(FCoopFlags & DISCL_EXCLUSIVE)) return DIERR_NOTEXCLUSIVEACQUIRED;
    return DI_OK;
  }
  // Whether Offset (by DIEFF_OBJECTOFFSETS) or an object id names an axis that pushes back.
  bool IsActuator(DWORD Axis, bool ByOffset) const {
    for (std::size_t i = 0; i < FObjects.size(); ++i) {
      const TJoyObject& o = FObjects[i];
      if (!(o.Type & DIDFT_FFACTUATOR)) continue;
      if (ByOffset ? MappedOffset(i) == static_cast<std::int64_t>(Axis) : (o.Type & 0x00FFFFFF) == (Axis & 0x00FFFFFF))
        return true;
    }
    return false;
  }
  // The refresh stops the motors from carrying the strength of a destroyed effect.
  void Forget(TEffect* Effect) {
    std::erase(FEffects, Effect);
    RefreshRumble();
  }
  // Does not refresh; Start calls RefreshRumble right after.
  void StopOthers(TEffect* Keep) {
    for (TEffect* e : FEffects)
      if (e != Keep) e->Halt();
  }
  // Sends the motors what the playing effects add up to, when that changed.
  void RefreshRumble() {
    std::uint64_t now = NowMicroseconds();
    std::uint32_t low = 0, high = 0;
    std::uint64_t remaining = 0;
    // Not acquired, actuators off or paused: both sums stay 0 and the motors are sent zero.
    if (FAcquired && FActuatorsOn && !FPaused)
      for (TEffect* e : FEffects) {
        if (!e->PlayingAt(now)) continue;
        bool lowMotor = true;
        // Device gain scales each effect: a strength of 6000 at gain 5000 adds 3000.
        DWORD s = static_cast<DWORD>(static_cast<std::uint64_t>(e->StrengthAt(now, lowMotor)) * FGain / 10000);
        (lowMotor ? low : high) += s;
        remaining = std::max(remaining, e->RemainingAt(now));
      }
    // Sums are capped at 10000, then scaled to 16 bits. Two low effects of 7000 give 14000, then
    // 10000, then 65535; 5000 alone gives 32767.
    auto motor = [](std::uint32_t s) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(s, 10000) * 65535 / 10000); };
    std::uint16_t l = motor(low), h = motor(high);
    // Only a change of level is sent, so a different remaining time alone is not resent.
    if (l == FRumbleLow && h == FRumbleHigh) return;
    // Rounds up to whole milliseconds, so 1500 µs gives 2 ms. Finite times stay below INFINITE,
    // which stands only for endless effects.
    DWORD ms = remaining == INFINITE ? INFINITE : static_cast<DWORD>(std::min<std::uint64_t>((remaining + 999) / 1000, INFINITE - 1));
    SendRumble(l, h, l || h ? ms : 0);
  }

 private:
  // Asks the hardware afresh: while the device is lost nothing polls it, and a pad plugged
  // back in would otherwise stay unseen by Acquire.
  bool Attached() const {
    TJoystickSample sample;
    TJoystickProvider* p = CurrentJoystickProvider();
    if (!p) return false;
    // Update before Read, so Acquire and GetCapabilities see a pad that was just plugged in or
    // pulled out.
    p->Update();
    return p->Read(FInfo.Id, sample);
  }
  DWORD OffsetOf(std::size_t Object) const {
    // Before a format is set, or for an object the format left out, the native DIJOYSTATE2 offset
    // is used.
    std::int64_t m = FHasFormat ? MappedOffset(Object) : -1;
    return m >= 0 ? static_cast<DWORD>(m) : NativeOffset(FObjects[Object]);
  }
  // The axis a property header names (by offset in the data format or by object id).
  HRESULT AxisFor(const DIPROPHEADER& H, TJoyObject*& Axis) {
    // The first matching object wins. DIPH_BYOFFSET needs a format, and DIPH_BYID compares type
    // and instance bits. A match that is not an axis, such as a button's id, gives
    // DIERR_UNSUPPORTED.
    for (std::size_t i = 0; i < FObjects.size(); ++i) {
      bool match = H.dwHow == DIPH_BYOFFSET ? FHasFormat && MappedOffset(i) == static_cast<std::int64_t>(H.dwObj)
                   : H.dwHow == DIPH_BYID   ? (FObjects[i].Type & 0x00FFFFFF) == (H.dwObj & 0x00FFFFFF)
                                            : false;
      if (!match) continue;
      if (FObjects[i].Kind != TJoyObject::Axis) return DIERR_UNSUPPORTED;
      Axis = &FObjects[i];
      return DI_OK;
    }
    // DIPH_DEVICE never matches an object, so per-axis reads asked device-wide get
    // DIERR_INVALIDPARAM; any other miss gets DIERR_OBJECTNOTFOUND.
    return H.dwHow == DIPH_DEVICE ? DIERR_INVALIDPARAM : DIERR_OBJECTNOTFOUND;
  }
  // Applies Set to the named axis, or to every axis for the whole device.
  template <class F>
  HRESULT ForAxes(const DIPROPHEADER& H, F Set) {
    // The whole device needs dwObj 0, and then every axis takes the value.
    if (H.dwHow == DIPH_DEVICE) {
      if (H.dwObj != 0) return DIERR_INVALIDPARAM;
      for (auto& o : FObjects)
        if (o.Kind == TJoyObject::Axis) Set(o);
      return DI_OK;
    }
    TJoyObject* o = nullptr;
    if (HRESULT hr = AxisFor(H, o); hr != DI_OK) return hr;
    Set(*o);
    return DI_OK;
  }
  static void FillEffectInfo(const TEffectKind& K, DIEFFECTINFOA& I) {
    I = DIEFFECTINFOA{};
    I.dwSize = sizeof I;
    I.guid = *K.Guid;
    I.dwEffType = K.Type;
    // Every parameter is reported both as static and as changeable while playing.
    I.dwStaticParams = DIEP_ALLPARAMS;
    I.dwDynamicParams = DIEP_ALLPARAMS;
    std::snprintf(I.tszName, sizeof I.tszName, "%s", K.Name);
  }
  void SendRumble(std::uint16_t Low, std::uint16_t High, DWORD Ms) {
    // Stored before the provider call, so RefreshRumble's change test compares with what was last
    // asked for even when there is no provider.
    FRumbleLow = Low;
    FRumbleHigh = High;
    if (TJoystickProvider* p = CurrentJoystickProvider()) p->Rumble(FInfo.Id, Low, High, Ms);
  }

  TJoystickDeviceInfo FInfo;
  // Raw pointers that the device does not own; each effect removes itself through Forget or is
  // detached by the destructor.
  std::vector<TEffect*> FEffects;
  DWORD FAutoCenter = DIPROPAUTOCENTER_ON;
  // 0..10000, set by DIPROP_FFGAIN and applied in RefreshRumble.
  DWORD FGain = 10000;
  bool FPaused = false;
  bool FActuatorsOn = true;
  // The last motor levels sent, 0..65535.
  std::uint16_t FRumbleLow = 0, FRumbleHigh = 0;
};

// ---------------------------------------------------------------------------------------
// Effects

TEffect::~TEffect() {
  // A detached effect skips Forget, since its device is already gone.
  if (FDevice) FDevice->Forget(this);
  --LiveObjects();
}

// Writes into P, which SetParameters passes as a copy, so a failure leaves the stored parameters
// alone. Truncated is set whenever a level is clamped.
HRESULT TEffect::Check(const DIEFFECT* E, DWORD Flags, TEffectParams& P, bool& Truncated) const {
  if (!E || E->dwSize != kDIEffectSize) return DIERR_INVALIDPARAM;
  auto clampLevel = [&](DWORD v) {
    if (v > DI_FFNOMINALMAX) Truncated = true;
    return std::min<DWORD>(v, DI_FFNOMINALMAX);
  };
  auto clampSigned = [&](LONG v) {
    if (v < -10000 || v > 10000) Truncated = true;
    return std::clamp<LONG>(v, -10000, 10000);
  };
  // Axes are taken before directions, because the direction count is checked against P.AxisCount,
  // whether that is new or stored.
  if (Flags & (DIEP_AXES | DIEP_DIRECTION)) {
    DWORD how = E->dwFlags & (DIEFF_OBJECTIDS | DIEFF_OBJECTOFFSETS);
    if (Flags & DIEP_AXES) {
      // Needs one or two axes named by exactly one of ids or offsets, and each one must be an
      // actuator axis.
      if (E->cAxes < 1 || E->cAxes > 2 || !E->rgdwAxes || (how != DIEFF_OBJECTIDS && how != DIEFF_OBJECTOFFSETS))
        return DIERR_INVALIDPARAM;
      for (DWORD i = 0; i < E->cAxes; ++i)
        if (!FDevice->IsActuator(E->rgdwAxes[i], how == DIEFF_OBJECTOFFSETS)) return DIERR_INVALIDPARAM;
      P.AxisCount = E->cAxes;
      std::copy(E->rgdwAxes, E->rgdwAxes + E->cAxes, P.Axes);
    }
    if (Flags & DIEP_DIRECTION) {
      DWORD coords = E->dwFlags & (DIEFF_CARTESIAN | DIEFF_POLAR | DIEFF_SPHERICAL);
      // Needs known axes, the same cAxes, and exactly one coordinate system; polar directions need
      // two axes.
      if (P.AxisCount == 0 || E->cAxes != P.AxisCount || !E->rglDirection ||
          (coords != DIEFF_CARTESIAN && coords != DIEFF_POLAR && coords != DIEFF_SPHERICAL) ||
          (coords == DIEFF_POLAR && P.AxisCount != 2))
        return DIERR_INVALIDPARAM;
      // Zeroed first, so a one-axis direction leaves the second slot zero.
      P.Directions[0] = P.Directions[1] = 0;
      std::copy(E->rglDirection, E->rglDirection + P.AxisCount, P.Directions);
    }
    // The whole of dwFlags is stored whenever axes or directions are given.
    P.Flags = E->dwFlags;
  }
  // The duration is not clamped; INFINITE plays until stopped.
  if (Flags & DIEP_DURATION) P.Duration = E->dwDuration;
  if (Flags & DIEP_SAMPLEPERIOD) P.SamplePeriod = E->dwSamplePeriod;
  if (Flags & DIEP_GAIN) P.Gain = clampLevel(E->dwGain);
  if (Flags & DIEP_TRIGGERBUTTON) P.TriggerButton = E->dwTriggerButton;
  if (Flags & DIEP_TRIGGERREPEATINTERVAL) P.TriggerRepeatInterval = E->dwTriggerRepeatInterval;
  if (Flags & DIEP_ENVELOPE) {
    // DIEP_ENVELOPE with a null envelope removes it: HasEnvelope goes false and the old values are
    // no longer used.
    P.HasEnvelope = E->lpEnvelope != nullptr;
    if (E->lpEnvelope) {
      if (E->lpEnvelope->dwSize != sizeof(DIENVELOPE)) return DIERR_INVALIDPARAM;
      P.Envelope = *E->lpEnvelope;
      P.Envelope.dwAttackLevel = clampLevel(P.Envelope.dwAttackLevel);
      P.Envelope.dwFadeLevel = clampLevel(P.Envelope.dwFadeLevel);
    }
  }
  if (Flags & DIEP_TYPESPECIFICPARAMS) {
    const void* block = E->lpvTypeSpecificParams;
    DWORD size = E->cbTypeSpecificParams;
    // A type-specific block is needed; without one, the effect can never become Complete.
    if (!block) return DIERR_INVALIDPARAM;
    switch (DIEFT_GETTYPE(FKind.Type)) {
      case DIEFT_CONSTANTFORCE:
        if (size != sizeof(DICONSTANTFORCE)) return DIERR_INVALIDPARAM;
        std::memcpy(&P.Constant, block, size);
        P.Constant.lMagnitude = clampSigned(P.Constant.lMagnitude);
        break;
      case DIEFT_PERIODIC:
        if (size != sizeof(DIPERIODIC)) return DIERR_INVALIDPARAM;
        std::memcpy(&P.Periodic, block, size);
        P.Periodic.dwMagnitude = clampLevel(P.Periodic.dwMagnitude);
        P.Periodic.lOffset = clampSigned(P.Periodic.lOffset);
        break;
      case DIEFT_CONDITION: {
        // One block for all axes, or one per axis.
        if (size != sizeof(DICONDITION) && size != sizeof(DICONDITION) * std::max<DWORD>(P.AxisCount, 1))
          return DIERR_INVALIDPARAM;
        P.ConditionCount = size / sizeof(DICONDITION);
        std::memcpy(P.Conditions, block, size);
        for (DWORD i = 0; i < P.ConditionCount; ++i) {
          DICONDITION& c = P.Conditions[i];
          c.lOffset = clampSigned(c.lOffset);
          c.lPositiveCoefficient = clampSigned(c.lPositiveCoefficient);
          c.lNegativeCoefficient = clampSigned(c.lNegativeCoefficient);
          c.dwPositiveSaturation = clampLevel(c.dwPositiveSaturation);
          c.dwNegativeSaturation = clampLevel(c.dwNegativeSaturation);
          // The dead band is clamped to 0..10000 without marking Truncated.
          c.lDeadBand = std::clamp<LONG>(c.lDeadBand, 0, 10000);
        }
        break;
      }
      default:
        return DIERR_INVALIDPARAM;
    }
    P.HasTypeSpecific = true;
  }
  return DI_OK;
}

HRESULT TEffect::SetParameters(const DIEFFECT* Effect, DWORD Flags) {
  if (!FDevice) return DIERR_NOTINITIALIZED;
  // Works on a copy so that a failing Check changes nothing.
  TEffectParams p = FParams;
  bool truncated = false;
  if (HRESULT hr = Check(Effect, Flags, p, truncated); hr != DI_OK) return hr;
  FParams = p;
  if (Flags & DIEP_START) {
    // DIEP_START plays one iteration with no flags. If that start fails, the new parameters are
    // still kept.
    if (HRESULT hr = Start(1, 0); hr < 0) return hr;
  } else {
    // Refreshes so that an effect already playing sends its new strength at once.
    FDevice->RefreshRumble();
  }
  return truncated ? DI_TRUNCATED : DI_OK;
}

// Fills only the fields Flags names. Each buffer that is too small gets the needed count or size
// written back, together with DIERR_INVALIDPARAM.
HRESULT TEffect::GetParameters(DIEFFECT* E, DWORD Flags) {
  if (!FDevice) return DIERR_NOTINITIALIZED;
  if (!E || E->dwSize != kDIEffectSize) return DIERR_INVALIDPARAM;
  if (Flags & DIEP_DURATION) E->dwDuration = FParams.Duration;
  if (Flags & DIEP_SAMPLEPERIOD) E->dwSamplePeriod = FParams.SamplePeriod;
  if (Flags & DIEP_GAIN) E->dwGain = FParams.Gain;
  if (Flags & DIEP_TRIGGERBUTTON) E->dwTriggerButton = FParams.TriggerButton;
  if (Flags & DIEP_TRIGGERREPEATINTERVAL) E->dwTriggerRepeatInterval = FParams.TriggerRepeatInterval;
  if (Flags & (DIEP_AXES | DIEP_DIRECTION)) {
    if (E->cAxes < FParams.AxisCount) {
      E->cAxes = FParams.AxisCount;
      return DIERR_INVALIDPARAM;  // the caller's arrays are too small
    }
    E->cAxes = FParams.AxisCount;
    // Null arrays are skipped; only cAxes is reported.
    if ((Flags & DIEP_AXES) && E->rgdwAxes) std::copy(FParams.Axes, FParams.Axes + FParams.AxisCount, E->rgdwAxes);
    if ((Flags & DIEP_DIRECTION) && E->rglDirection)
      std::copy(FParams.Directions, FParams.Directions + FParams.AxisCount, E->rglDirection);
  }
  // Copies the stored envelope whenever the caller gives a buffer, even when none is set (all
  // zeros until one is).
  if ((Flags & DIEP_ENVELOPE) && E->lpEnvelope) *E->lpEnvelope = FParams.Envelope;
  if ((Flags & DIEP_TYPESPECIFICPARAMS) && E->lpvTypeSpecificParams) {
    // Sizes by kind: 4 bytes for constant force, 16 for periodic, and 24 × ConditionCount for
    // conditions, which is 0 until they are set.
    const void* src = &FParams.Constant;
    DWORD size = sizeof(DICONSTANTFORCE);
    if (DIEFT_GETTYPE(FKind.Type) == DIEFT_PERIODIC) {
      src = &FParams.Periodic;
      size = sizeof(DIPERIODIC);
    } else if (DIEFT_GETTYPE(FKind.Type) == DIEFT_CONDITION) {
      src = FParams.Conditions;
      size = static_cast<DWORD>(sizeof(DICONDITION)) * FParams.ConditionCount;
    }
    if (E->cbTypeSpecificParams < size) {
      E->cbTypeSpecificParams = size;
      return DIERR_INVALIDPARAM;
    }
    std::memcpy(E->lpvTypeSpecificParams, src, size);
    E->cbTypeSpecificParams = size;
  }
  return DI_OK;
}

// Sends nothing to the device. It only reports whether Start would be allowed.
HRESULT TEffect::Download() {
  if (!FDevice) return DIERR_NOTINITIALIZED;
  if (!Complete()) return DIERR_INCOMPLETEEFFECT;
  return FDevice->CanPlay();
}

// Checks run in order: completeness, then exclusive acquisition, then the iteration count.
// Starting a playing effect restarts its clock, and DIES_SOLO halts every other effect on the
// device.
HRESULT TEffect::Start(DWORD Iterations, DWORD Flags) {
  if (!FDevice) return DIERR_NOTINITIALIZED;
  if (!Complete()) return DIERR_INCOMPLETEEFFECT;
  if (HRESULT hr = FDevice->CanPlay(); hr != DI_OK) return hr;
  if (Iterations == 0) return DIERR_INVALIDPARAM;
  if (Flags & DIES_SOLO) FDevice->StopOthers(this);
  FPlaying = true;
  FStart = NowMicroseconds();
  FIterations = Iterations;
  FDevice->RefreshRumble();
  return DI_OK;
}

// Works without acquisition; it only has to refresh the motors.
HRESULT TEffect::Stop() {
  if (!FDevice) return DIERR_NOTINITIALIZED;
  FPlaying = false;
  FDevice->RefreshRumble();
  return DI_OK;
}

HRESULT TEffect::GetEffectStatus(DWORD* Flags) {
  if (!Flags) return DIERR_INVALIDPARAM;
  if (!FDevice) return DIERR_NOTINITIALIZED;
  *Flags = PlayingAt(NowMicroseconds()) ? DIEGES_PLAYING : 0;
  return DI_OK;
}

DWORD TEffect::StrengthAt(std::uint64_t Now, bool& LowMotor) const {
  DWORD sustain = 0;
  switch (DIEFT_GETTYPE(FKind.Type)) {
    case DIEFT_CONSTANTFORCE:
      // Constant force drives the low motor with the size of its magnitude.
      sustain = static_cast<DWORD>(std::abs(FParams.Constant.lMagnitude));
      LowMotor = true;
      break;
    case DIEFT_PERIODIC:
      // Offset adds to magnitude, with a cap at 10000. A period of 40000 µs or more (25 Hz or
      // slower) drives the low motor, so 20000 µs drives the high motor.
      sustain = std::min<DWORD>(FParams.Periodic.dwMagnitude + static_cast<DWORD>(std::abs(FParams.Periodic.lOffset)),
                                DI_FFNOMINALMAX);
      // Fast waves buzz the small motor; slow ones the big one.
      LowMotor = FParams.Periodic.dwPeriod >= 40000;
      break;
    default:
      // Such effects are still counted as playing; they add 0 to the motors.
      return 0;  // springs and the like need a motor that pushes back: nothing to rumble
  }
  double level = sustain;
  if (FParams.HasEnvelope) {
    const DIENVELOPE& env = FParams.Envelope;
    std::uint64_t t = Now - FStart;
    // The time is taken within the current iteration, so the envelope repeats for each iteration;
    // an INFINITE or zero duration is not wrapped.
    if (FParams.Duration != INFINITE && FParams.Duration > 0) t %= FParams.Duration;
    // Attack ramps in a straight line from the attack level to sustain: sustain 8000, attack level
    // 0, attack time 100000, t 25000 gives 2000.
    if (env.dwAttackTime > 0 && t < env.dwAttackTime)
      level = env.dwAttackLevel + (static_cast<double>(sustain) - env.dwAttackLevel) * static_cast<double>(t) / env.dwAttackTime;
    if (FParams.Duration != INFINITE && env.dwFadeTime > 0) {
      // The fade covers the last dwFadeTime of each iteration, and the whole iteration when the
      // fade is longer. Duration 1000000, fade 200000, fade level 0, sustain 8000 and t 900000
      // give 4000.
      std::uint64_t fadeFrom = FParams.Duration > env.dwFadeTime ? FParams.Duration - env.dwFadeTime : 0;
      if (t > fadeFrom)
        level = sustain + (static_cast<double>(env.dwFadeLevel) - sustain) * static_cast<double>(t - fadeFrom) /
                              static_cast<double>(env.dwFadeTime);
    }
  }
  // The level is clamped to 0..10000, then scaled by the effect's own gain.
  std::uint64_t s = static_cast<std::uint64_t>(std::clamp(level, 0.0, 10000.0)) * FParams.Gain / 10000;
  return static_cast<DWORD>(s);
}

}  // namespace

// The inverse of IdOfInstance: the id goes into Data1 on the fixed base.
GUID JoystickInstanceGuid(std::uint32_t Id) {
  GUID g = kInstanceBase;
  g.Data1 = Id;
  return g;
}

// Lists in the provider's order, leaves out devices without rumble when asked to, and stops at
// DIENUM_STOP.
void EnumJoysticks(bool ForceFeedbackOnly, const std::function<BOOL(const DIDEVICEINSTANCEA&)>& Proc) {
  TJoystickProvider* p = CurrentJoystickProvider();
  if (!p) return;
  for (const auto& d : p->Devices()) {
    if (ForceFeedbackOnly && !d.Rumble) continue;
    DIDEVICEINSTANCEA info;
    FillInstance(d, info);
    if (Proc(info) == DIENUM_STOP) break;
  }
}

HRESULT CreateJoystick(const GUID& Guid, IDirectInputDevice** Device) {
  TJoystickDeviceInfo info;
  std::uint32_t id = 0;
  bool found = false;
  // The device keeps a copy of its info, so later changes to the provider's list do not reach it.
  if (Guid == GUID_Joystick) {
    // The product GUID of joysticks in general: the first one attached.
    TJoystickProvider* p = CurrentJoystickProvider();
    auto devices = p ? p->Devices() : std::vector<TJoystickDeviceInfo>{};
    if (!devices.empty()) {
      info = devices.front();
      found = true;
    }
  } else if (IdOfInstance(Guid, id)) {
    found = FindDevice(id, info);
  }
  // On failure, *Device is left unwritten.
  if (!found) return DIERR_DEVICENOTREG;
  *Device = new TJoystickDevice(info);
  return DI_OK;
}

// Returns false when Device is not a joystick device from this file.
bool LoseJoystick(IDirectInputDevice* Device) {
  auto* d = dynamic_cast<TJoystickDevice*>(Device);
  if (d) d->Lose();
  return d != nullptr;
}

HRESULT JoystickStatus(const GUID& Guid) {
  std::uint32_t id = 0;
  TJoystickDeviceInfo info;
  if (!IdOfInstance(Guid, id)) return DIERR_DEVICENOTREG;
  // A joystick instance GUID whose id is no longer listed gets DI_NOTATTACHED, a success code; any
  // other GUID gets DIERR_DEVICENOTREG.
  return FindDevice(id, info) ? DI_OK : DI_NOTATTACHED;
}

}  // namespace dinput_detail
}  // namespace platform
