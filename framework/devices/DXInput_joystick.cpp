// The joystick device of the input component.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/devices/DXInput.h"
#include "platform/core/DelphiMath.h"

namespace framework {

// Drives one joystick for the input component. Initialize looks up the ID-th attached joystick
// through DirectInput, builds a data format from the objects that device actually has, applies the
// stored auto-centre, dead-zone and range settings, and asks for IDirectInputDevice2 for polling
// and force feedback. Without DirectInput, it falls back to the multimedia joystick API, whose raw
// positions are scaled by ScaleJoystickAxis and MulDiv. Dead zone and range are kept per byte
// offset into DIJOYSTATE2 and are sent to the device whenever one is set. Poll fills the joystick
// state, then turns its buttons and the signs of its axes into logical inputs.
std::int32_t MulDiv(std::int32_t A, std::int32_t B, std::int32_t C) {
  // A zero divisor returns -1 and does not divide.
  if (C == 0) return -1;
  std::int64_t n = static_cast<std::int64_t>(A) * B;
  // C++ division truncates toward zero, so q and r share the sign of n. Examples: MulDiv(5, 3, 2)
  // gives q = 7, r = 1, which rounds to 8; MulDiv(-5, 3, 2) gives q = -7, r = -1, which rounds to
  // -8.
  std::int64_t q = n / C, r = n % C;
  // Half away from zero: the remainder's double reaches the divisor.
  if (2 * std::llabs(r) >= std::llabs(static_cast<std::int64_t>(C))) q += (n < 0) != (C < 0) ? -1 : 1;
  // A result that does not fit in 32 bits also returns -1.
  if (q < INT32_MIN || q > INT32_MAX) return -1;
  return static_cast<std::int32_t>(q);
}

// Maps a raw position to -Range..Range around the centre of Minimum..Maximum, with DeadZone as a
// percentage of the half-span. Example: the span 0..65535 with a 50% dead zone and a range of 1000
// gives half = 32767 and dz = 16383. Position 40000 is 7233 from the centre, inside the dead zone,
// so it gives 0. Position 65535 gives MulDiv(16385, 1000, 16384), which is 1000.
int ScaleJoystickAxis(std::int64_t Position, std::int64_t Minimum, std::int64_t Maximum, int Range, int DeadZone) {
  std::int64_t half = (Maximum - Minimum) / 2;
  std::int64_t centre = Minimum + half;
  std::int64_t dz = half * DeadZone / 100;
  // A 100% dead zone, or an empty span, always gives 0 and never divides by zero.
  if (half == dz) return 0;
  std::int64_t v = Position - centre;
  if (std::llabs(v) <= dz) return 0;
  std::int64_t live = v < 0 ? v + dz : v - dz;
  return MulDiv(Clamp32(live), Range, Clamp32(half - dz));
}

TJoystick::TJoystick(TCustomDXInput* DXInput) : TCustomInput(DXInput) {
  SetAutoCenter(true);
  SetID(0);
  // Offsets 0, 4 and 8 are lX, lY and lZ in DIJOYSTATE2; their defaults are a 50% dead zone and a
  // range of ±1000.
  for (int offset : {0, 4, 8}) {
    SetDeadZone(offset, 50);
    SetRange(offset, 1000);
  }
}

TJoystick::~TJoystick() { TJoystick::Finalize(); }

// Dead zones and ranges are copied as they stand, without being sent. SetID sends them all when
// the ID differs, because it re-runs Initialize.
void TJoystick::Assign(TPersistent* Source) {
  TCustomInput::Assign(Source);
  if (auto* src = dynamic_cast<TJoystick*>(Source)) {
    SetAutoCenter(src->FAutoCenter);
    FDeadZone = src->FDeadZone;
    FRange = src->FRange;
    SetID(src->FID);
  }
}

void TJoystick::Finalize() {
  // -1 marks that no multimedia joystick is selected, which Poll checks.
  FJoyNumber = -1;
  FJoyState = DIJOYSTATE2{};
  FJoyCaps = JOYCAPSA{};
  TCustomInput::Finalize();
}

void TJoystick::Initialize() {
  Finalize();
  // Every call starts from a released device. Nothing is opened when the device is disabled, when
  // the ID is negative, or at design time.
  if (!FEnabled || FID < 0 || Designing()) return;
  if (IDirectInput* di = FDXInput->DirectInput()) {
    try {
      // The ID-th attached joystick.
      struct TFind {
        int Wanted;
        int Count = 0;
        bool Found = false;
        GUID Instance{};
      } find{FID};
      di->EnumDevices(
          DIDEVTYPE_JOYSTICK,
          [](const DIDEVICEINSTANCEA* Instance, void* Ref) -> BOOL {
            auto* f = static_cast<TFind*>(Ref);
            if (f->Count++ == f->Wanted) {
              f->Found = true;
              f->Instance = Instance->guidInstance;
              return DIENUM_STOP;
            }
            return DIENUM_CONTINUE;
          },
          &find, DIEDFL_ATTACHEDONLY);
      // Holds the number of attached joysticks visited before the search stopped.
      FEnumIndex = find.Count;
      if (!find.Found) return;
      IDirectInputDevice* device = nullptr;
      if (di->CreateDevice(find.Instance, &device, nullptr) != DI_OK || !device) return;
      FDevice = device;
      DIDEVCAPS caps{};
      caps.dwSize = sizeof caps;
      if (FDevice->GetCapabilities(&caps) == DI_OK) {
        // DIJOYSTATE2 has 128 button slots, so the count is capped there.
        FButtonCount = static_cast<int>(std::min<DWORD>(caps.dwButtons, 128));
        if (caps.dwFlags & DIDC_FORCEFEEDBACK) FForceFeedbackDevice = true;
      }
      // The device made from the found instance is the one used: the general joystick
      // GUID would open the first joystick whatever ID says.

      // A data format of exactly the objects the device has, at their own offsets.
      FDataFormatObjects.clear();
      FDataFormatGUIDs.clear();
      FDataFormatGUIDs.reserve(256);  // the records point into it
      FDevice->EnumObjects(
          [](const DIDEVICEOBJECTINSTANCEA* Object, void* Ref) -> BOOL {
            auto* self = static_cast<TJoystick*>(Ref);
            // Objects of unknown type, and objects whose offset falls outside DIJOYSTATE2, would
            // not fit the state record, so they are skipped.
            if (Object->guidType == GUID_Unknown || Object->dwOfs >= sizeof(DIJOYSTATE2)) return DIENUM_CONTINUE;
            // The cap equals the capacity reserved above, so push_back never reallocates and the
            // GUID pointers already stored stay valid.
            if (self->FDataFormatObjects.size() >= 256) return DIENUM_STOP;
            self->FDataFormatGUIDs.push_back(Object->guidType);
            self->FDataFormatObjects.push_back({&self->FDataFormatGUIDs.back(), Object->dwOfs, Object->dwType, 0});
            return DIENUM_CONTINUE;
          },
          this, DIDFT_ALL);
      FDataFormat = DIDATAFORMAT{24, 16, DIDF_ABSAXIS, sizeof(DIJOYSTATE2),
                                 static_cast<DWORD>(FDataFormatObjects.size()), FDataFormatObjects.data()};
      if (FDevice->SetDataFormat(&FDataFormat) != DI_OK) {
        ReleaseDevices();
        return;
      }
      SetAutoCenter(FAutoCenter);
      // Every byte offset is sent again. SetDeadZone and SetRange mark -1 on any offset the device
      // rejects.
      for (int offset = 0; offset < static_cast<int>(sizeof(DIJOYSTATE2)); ++offset)
        SetDeadZone(offset, FDeadZone[static_cast<std::size_t>(offset)]);
      for (int offset = 0; offset < static_cast<int>(sizeof(DIJOYSTATE2)); ++offset)
        SetRange(offset, FRange[static_cast<std::size_t>(offset)]);
      void* second = nullptr;
      // The second interface is optional. Without it, Poll skips the device poll and
      // force-feedback effects are not created.
      if (FDevice->QueryInterface(IID_IDirectInputDevice2A, &second) == DI_OK)
        FDevice2 = static_cast<IDirectInputDevice2*>(second);
      FInitialized = true;
      // The effect tree is set up only once the device is ready, because effect creation reads
      // Device2 from this input.
      FEffects->Initialize();
    } catch (...) {
      Finalize();
      throw;
    }
    return;
  }
  // No DirectInput: the multimedia joysticks, counting those whose capabilities read.
  int count = 0;
  for (UINT number = 0; number < 256; ++number) {
    JOYCAPSA caps;
    // Only numbers whose capabilities read are counted, so FID picks the FID-th working joystick.
    if (joyGetDevCapsA(number, &caps, sizeof caps) != JOYERR_NOERROR) continue;
    if (count++ != FID) continue;
    if (joyGetDevCapsA(number, &FJoyCaps, sizeof FJoyCaps) == JOYERR_NOERROR) {
      FJoyNumber = static_cast<int>(number);
      FButtonCount = static_cast<int>(FJoyCaps.wNumButtons);
    }
    break;
  }
  FInitialized = true;
  FEffects->Initialize();
}

void TJoystick::Poll() {
  // State and inputs are cleared first, so a poll that cannot read reports nothing held.
  FJoyState = DIJOYSTATE2{};
  FStates = TLogicalInputs();
  if (!FInitialized || !MayRead()) return;
  if (FDevice) {
    if (FDevice2) FDevice2->Poll();
    ReadDeviceState(sizeof FJoyState, &FJoyState);
  } else if (FJoyNumber >= 0) {
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNZ | JOY_RETURNPOV | JOY_RETURNBUTTONS | JOY_RETURNCENTERED;
    // A failed read is no input: its zero positions would read as the stick held up-left.
    if (joyGetPosEx(static_cast<UINT>(FJoyNumber), &info) == JOYERR_NOERROR) {
      FJoyState.lX = ScaleJoystickAxis(info.dwXpos, FJoyCaps.wXmin, FJoyCaps.wXmax, FRange[0], FDeadZone[0]);
      FJoyState.lY = ScaleJoystickAxis(info.dwYpos, FJoyCaps.wYmin, FJoyCaps.wYmax, FRange[4], FDeadZone[4]);
      FJoyState.lZ = ScaleJoystickAxis(info.dwZpos, FJoyCaps.wZmin, FJoyCaps.wZmax, FRange[8], FDeadZone[8]);
      FJoyState.rgdwPOV[0] = info.dwPOV;
      for (int i = 0; i < std::min(FButtonCount, 32); ++i)
        if (info.dwButtons & (1u << i)) FJoyState.rgbButtons[i] = 128;
    }
  }
  // Slot i becomes logical button i+1.
  for (int i = 0; i < 32; ++i)
    if (FJoyState.rgbButtons[i] & 0x80) FStates.Include(liButton(i + 1));
  // The ranges are symmetric around zero, so the sign of an axis gives its direction, and 0,
  // including inside the dead zone, gives none.
  if (FJoyState.lX < 0) FStates.Include(liLeft);
  if (FJoyState.lX > 0) FStates.Include(liRight);
  if (FJoyState.lY < 0) FStates.Include(liUp);
  if (FJoyState.lY > 0) FStates.Include(liDown);
}

DWORD TJoystick::GetCooperativeFlags() const {
  // Turning auto-centre off takes the device in exclusive foreground mode; otherwise the base
  // flags are used.
  return FAutoCenter ? TCustomInput::GetCooperativeFlags() : DISCL_EXCLUSIVE | DISCL_FOREGROUND;
}

void TJoystick::SetAutoCenter(bool Value) {
  FAutoCenter = Value;
  // The value is always stored. When no device is open yet, Initialize applies it later.
  if (!FDevice) return;
  DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, Value ? 1u : 0u};
  FDevice->SetProperty(DIPROP_AUTOCENTER, &p.diph);
}

void TJoystick::SetID(int Value) {
  if (FID == Value) return;
  FID = Value;
  Initialize();
}

int TJoystick::GetDeadZone(int Offset) const {
  // An offset outside 0..270 reads as 0.
  return Offset >= 0 && Offset <= 270 ? FDeadZone[static_cast<std::size_t>(Offset)] : 0;
}

void TJoystick::SetDeadZone(int Offset, int Percent) {
  if (Offset < 0 || Offset > 270) return;
  auto& entry = FDeadZone[static_cast<std::size_t>(Offset)];
  // A POV has no dead zone or range, so its offset is always -1.
  if (Offset == offsetof(DIJOYSTATE2, rgdwPOV)) {
    entry = -1;
    return;
  }
  entry = std::clamp(Percent, 0, 100);
  if (!FDevice) return;
  DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), static_cast<DWORD>(Offset), DIPH_BYOFFSET},
                static_cast<DWORD>(entry * 100)};
  if (FDevice->SetProperty(DIPROP_DEADZONE, &p.diph) != DI_OK) entry = -1;
}

int TJoystick::GetRange(int Offset) const {
  return Offset >= 0 && Offset <= 270 ? FRange[static_cast<std::size_t>(Offset)] : 0;
}

void TJoystick::SetRange(int Offset, int Range) {
  if (Offset < 0 || Offset > 270) return;
  auto& entry = FRange[static_cast<std::size_t>(Offset)];
  if (Offset == offsetof(DIJOYSTATE2, rgdwPOV)) {
    entry = -1;
    return;
  }
  entry = std::max(Range, 0);
  if (!FDevice) return;
  // The range is symmetric: 1000 gives -1000..1000.
  DIPROPRANGE p{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), static_cast<DWORD>(Offset), DIPH_BYOFFSET}, -entry,
                entry};
  // A rejected range marks the offset -1. The value stays stored and is sent again on the next
  // Initialize.
  if (FDevice->SetProperty(DIPROP_RANGE, &p.diph) != DI_OK) entry = -1;
}

}  // namespace framework
