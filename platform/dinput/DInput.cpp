/*
 * Implements the DirectInput creation functions and the keyboard and mouse devices they hand out,
 * and passes any other device to the joystick code in dinput_detail. The keyboard reads the window
 * system's key state through a table from scan code to virtual key. The mouse reads sums of
 * pointer motion and wheel steps, which an observer on the cooperating window keeps in one shared
 * map per window. SetCooperativeLevel ties a mouse to its window and starts that observer,
 * SetDataFormat fixes where each object lands in the caller's buffer, Acquire sets the zero point,
 * and each GetDeviceState reports the change since the last read. The device availability flags
 * and the live object count are shared by every instance.
 */
#include "platform/dinput/DInput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Library.h"
#include "platform/core/VirtualKeys.h"
#include "platform/core/Windows.h"
#include "platform/dinput/DInputDevice.h"
#include "platform/dinput/DInputJoystick.h"

namespace platform {

// Callers' GUIDs are compared with these in CreateDevice, EnumDevices, QueryInterface and
// DirectInputCreateEx, so each one must match the caller's value exactly.
const GUID GUID_SysMouse{0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysKeyboard{0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Joystick{0x6F1D2B70, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInputA{0x89521360, 0xAA8A, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput2A{0x5944E662, 0xAA8A, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput7A{0x9A4CB684, 0x236D, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};
const GUID IID_IDirectInputDeviceA{0x5944E680, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInputDevice2A{0x5944E682, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInputDevice7A{0x57D7C6BC, 0x2356, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};

// Builds the standard mouse format once and keeps it static, so the returned reference and its
// object array stay valid for any caller that keeps the pointer.
const DIDATAFORMAT& c_dfDIMouse() {
  constexpr DWORD axis = DIDFT_AXIS | DIDFT_ANYINSTANCE;
  constexpr DWORD button = DIDFT_BUTTON | DIDFT_ANYINSTANCE;
  static const DIOBJECTDATAFORMAT objects[] = {
      {&GUID_XAxis, 0, axis, 0},
      {&GUID_YAxis, 4, axis, 0},
      {&GUID_ZAxis, 8, axis | DIDFT_OPTIONAL, 0},
      {nullptr, 12, button, 0},
      {nullptr, 13, button, 0},
      {nullptr, 14, button | DIDFT_OPTIONAL, 0},
      {nullptr, 15, button | DIDFT_OPTIONAL, 0},
  };
  // In field order: 24-byte format, 16-byte objects, relative axes, a 16-byte data block and 7
  // objects. X, Y and the wheel take 4 bytes each at offsets 0, 4 and 8, and the buttons take one
  // byte each at 12 to 15.
  static const DIDATAFORMAT format{24, 16, DIDF_RELAXIS, 16, 7, objects};
  return format;
}

namespace {

using dinput_detail::LiveObjects;
using dinput_detail::TDeviceBase;

// The virtual key (side-specific for modifiers) behind each scan code, from the shared
// table; 0 for scan codes no key sends.
const std::array<std::uint8_t, 256>& KeyOfScanCode() {
  // All 512 codes are walked, but several can give the same one-byte scan code. Only the first one
  // that has a virtual key is kept, because the !t[...] test stops later ones from overwriting it.
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int sc = 0; sc < 512; ++sc) {
      TKeyCodes k = KeyCodesOfScancode(sc);
      if (k.ScanCode && k.VirtualKey && !t[k.ScanCode]) t[k.ScanCode] = k.SideKey;
    }
    return t;
  }();
  return table;
}

// Mouse motion. Nothing below the window system keeps the pointer, so the mouse follows
// the messages of the window it cooperates with: an observer of that window sums the
// motion; each device reads the sums' change since its last reading.
struct TMouseTrack {
  // False until the first pointer message, so the first position only sets the starting point and
  // adds no jump to the sums.
  bool HasPos = false;
  LONG X = 0, Y = 0;
  // 64-bit running totals since the track started. They are cut down to a LONG only when a device
  // reports them.
  std::int64_t SumX = 0, SumY = 0, SumZ = 0;
};

std::map<HWND, TMouseTrack>& Tracks() {
  static std::map<HWND, TMouseTrack> t;
  return t;
}

// Runs for every message of an observed window. Moving the pointer from x 100 to 130 adds 30 to
// SumX.
void TrackMouse(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (IsPointerMessage(Msg)) {
    TMouseTrack& t = Tracks()[Wnd];
    LONG x = GET_X_LPARAM(L), y = GET_Y_LPARAM(L);
    if (t.HasPos) {
      t.SumX += x - t.X;
      t.SumY += y - t.Y;
    }
    t.HasPos = true;
    t.X = x;
    t.Y = y;
    return;
  }
  switch (Msg) {
    case WM_MOUSEWHEEL:
      // Away from the user is positive, in steps of 120, as the wheel axis reports it.
      Tracks()[Wnd].SumZ += static_cast<std::int16_t>((W >> 16) & 0xFFFF);
      break;
    case WM_NCDESTROY:
      // The track of a destroyed window is dropped. A device still tied to that handle then reads
      // zero sums, and a later window with the same handle starts from an empty track.
      Tracks().erase(Wnd);
      break;
    default:
      break;
  }
}

// Starts following a window's mouse once (window handles are reused after the window
// system is reset, so a window that is new to the track starts from nothing).
void InstallTap(HWND Wnd) {
  // Null or dead windows get no observer and no track.
  if (!Wnd || !IsWindow(Wnd)) return;
  static const char owner = 0;
  // The address of owner identifies this observer. The track is reset only when ObserveWindow
  // returns true, so sums already gathered for a window are kept if it returns false.
  if (ObserveWindow(Wnd, &owner, TrackMouse)) Tracks()[Wnd] = TMouseTrack();
}

// Returns a reference so that DInputSetDeviceAvailable can write the keyboard and mouse flags. Any
// other GUID gets a scratch false that is reset on each call, so a write through it has no effect.
bool& Available(const GUID& Guid) {
  static bool keyboard = true, mouse = true, other = false;
  if (Guid == GUID_SysKeyboard) return keyboard;
  if (Guid == GUID_SysMouse) return mouse;
  other = false;
  return other;
}

HRESULT CheckVersion(DWORD Version) {
  // A caller asking for a version newer than DIRECTINPUT_VERSION is refused, and so is one below
  // 0x0300.
  if (Version > DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (Version < 0x0300) return DIERR_BETADIRECTINPUTVERSION;
  return DI_OK;
}

// Absolute mode reports the whole running sum, which can leave the LONG range. For example,
// 3000000000 is reported as 2147483647.
LONG SaturateLong(std::int64_t V) {
  return static_cast<LONG>(std::clamp<std::int64_t>(V, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

enum class TDeviceKind { Keyboard, Mouse };

// One object of a device: a key, an axis or a button.
struct TDeviceObject {
  const GUID* Guid;
  DWORD Type;  // DIDFT_* with the instance
  int Source;  // keyboard: scan code; mouse: 0..2 axes X, Y, wheel, 3..6 buttons
  std::string Name;
  bool IsAxis() const { return (Type & DIDFT_AXIS) != 0; }
};

// Keyboard objects are one push button per scan code that has a key. Mouse objects are three
// relative axes and four buttons, with Source running 0 to 6 in that order.
class TDevice final : public TDeviceBase<TDeviceObject> {
 public:
  explicit TDevice(TDeviceKind Kind) : FKind(Kind) {
    if (Kind == TDeviceKind::Keyboard) {
      const auto& keys = KeyOfScanCode();
      for (int sc = 0; sc < 256; ++sc)
        if (keys[sc])
          FObjects.push_back({&GUID_Key, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(sc), sc, "Key " + std::to_string(sc)});
    } else {
      FObjects.push_back({&GUID_XAxis, DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(0), 0, "X-axis"});
      FObjects.push_back({&GUID_YAxis, DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(1), 1, "Y-axis"});
      FObjects.push_back({&GUID_ZAxis, DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(2), 2, "Wheel"});
      for (int b = 0; b < 4; ++b)
        FObjects.push_back({&GUID_Button, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(3 + b), 3 + b,
                            "Button " + std::to_string(b)});
    }
  }
  HRESULT GetCapabilities(DIDEVCAPS* Caps) override {
    if (!dinput_detail::ClearCaps(Caps)) return DIERR_INVALIDPARAM;
    Caps->dwFlags = DIDC_ATTACHED;
    if (FKind == TDeviceKind::Keyboard) {
      Caps->dwDevType = DIDEVTYPE_KEYBOARD | (4u << 8);  // an enhanced 101/102-key keyboard
      // One button per scan code in the table, so the count follows KeyOfScanCode.
      Caps->dwButtons = static_cast<DWORD>(FObjects.size());
    } else {
      Caps->dwDevType = DIDEVTYPE_MOUSE | (2u << 8);
      Caps->dwAxes = 3;
      Caps->dwButtons = 4;
    }
    return DI_OK;
  }

  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA Callback, void* Ref, DWORD Flags) override {
    return EnumObjectsWith(Callback, Ref, Flags, [&](std::size_t I, DIDEVICEOBJECTINSTANCEA& Info) {
      std::int64_t mapped = MappedOffset(I);
      // Reports the byte offset the current data format gives the object. An object the format
      // leaves out reports its instance number instead.
      Info.dwOfs = mapped >= 0 ? static_cast<DWORD>(mapped) : DIDFT_GETINSTANCE(FObjects[I].Type);
      std::snprintf(Info.tszName, sizeof Info.tszName, "%s", FObjects[I].Name.c_str());
      return true;
    });
  }

  HRESULT GetProperty(DWORD Property, DIPROPHEADER* Header) override {
    if (dinput_detail::BadPropertyHeader(Header)) return DIERR_INVALIDPARAM;
    switch (Property) {
      case DIPROP_BUFFERSIZE:
      case DIPROP_AXISMODE:
      case DIPROP_GRANULARITY: {
        if (Header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
        auto* p = reinterpret_cast<DIPROPDWORD*>(Header);
        if (Property == DIPROP_BUFFERSIZE) {
          p->dwData = FBufferSize;
        } else if (Property == DIPROP_AXISMODE) {
          if (FKind != TDeviceKind::Mouse) return DIERR_UNSUPPORTED;
          p->dwData = FAbsolute ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL;
        } else {
          if (FKind != TDeviceKind::Mouse || Header->dwHow != DIPH_BYOFFSET) return DIERR_UNSUPPORTED;
          const TDeviceObject* o = ObjectAtOffset(Header->dwObj);
          if (!o || !o->IsAxis()) return DIERR_OBJECTNOTFOUND;
          // The wheel moves in steps of 120, the same unit TrackMouse sums. X and Y move one pixel
          // at a time.
          p->dwData = o->Source == 2 ? 120 : 1;
        }
        return DI_OK;
      }
      default:
        return DIERR_UNSUPPORTED;
    }
  }

  HRESULT SetProperty(DWORD Property, const DIPROPHEADER* Header) override {
    if (dinput_detail::BadPropertyHeader(Header)) return DIERR_INVALIDPARAM;
    switch (Property) {
      case DIPROP_BUFFERSIZE:
      case DIPROP_AXISMODE: {
        // Only whole-device DWORD properties with object 0 can be set, and only while unacquired.
        if (Header->dwSize != sizeof(DIPROPDWORD) || Header->dwHow != DIPH_DEVICE || Header->dwObj != 0)
          return DIERR_INVALIDPARAM;
        if (FAcquired) return DIERR_ACQUIRED;
        DWORD v = reinterpret_cast<const DIPROPDWORD*>(Header)->dwData;
        if (Property == DIPROP_BUFFERSIZE) {
          FBufferSize = v;
        } else {
          if (FKind != TDeviceKind::Mouse) return DIERR_UNSUPPORTED;
          if (v != DIPROPAXISMODE_ABS && v != DIPROPAXISMODE_REL) return DIERR_INVALIDPARAM;
          FAbsolute = v == DIPROPAXISMODE_ABS;
        }
        return DI_OK;
      }
      default:
        // Ranges, dead zones, auto-centring and gains belong to joysticks.
        return DIERR_UNSUPPORTED;
    }
  }

  HRESULT Acquire() override {
    if (HRESULT hr = CanAcquire(); hr != DI_OK) return hr;
    FAcquired = true;
    FLost = false;
    // Moves the zero point to now, so motion from before Acquire is never reported.
    Rebase();
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!FAcquired) return DI_NOEFFECT;
    FAcquired = false;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD Size, void* Data) override {
    if (!Data) return DIERR_INVALIDPARAM;
    // A lost device or lost focus is reported once, as DIERR_INPUTLOST, and the device is
    // unacquired. The next call then returns DIERR_NOTACQUIRED until Acquire is called again.
    if (FAcquired && (FLost || FocusLost())) {
      FAcquired = false;
      FLost = false;
      return DIERR_INPUTLOST;
    }
    if (!FAcquired) return DIERR_NOTACQUIRED;
    // Size must equal the data size of the current format, exactly.
    if (Size != FDataSize) return DIERR_INVALIDPARAM;
    std::vector<std::int64_t> values(FObjects.size(), 0);
    if (FKind == TDeviceKind::Keyboard) {
      BYTE keys[256];
      GetScanCodeKeyState(keys);
      // Only the down bit (0x80) of each key is kept.
      for (std::size_t i = 0; i < FObjects.size(); ++i) values[i] = keys[FObjects[i].Source] & 0x80;
    } else {
      const TMouseTrack* t = Track();
      std::int64_t sums[3] = {t ? t->SumX : 0, t ? t->SumY : 0, t ? t->SumZ : 0};
      for (int a = 0; a < 3; ++a) {
        // In relative mode the value is the sum minus the last reading's sum. With SumX 500 and
        // FBase 470 the result is 30, and the base then becomes 500. In absolute mode the value is
        // the running sum since the track began, not the pointer position.
        values[static_cast<std::size_t>(a)] = FAbsolute ? sums[a] : sums[a] - FBase[a];
        FBase[a] = sums[a];
      }
      // Left, right, middle, as the mouse numbers its buttons.
      const int vk[3] = {static_cast<int>(VK_LBUTTON), static_cast<int>(VK_RBUTTON), static_cast<int>(VK_MBUTTON)};
      // Only three buttons are read, so the fourth button object (Source 6) always reports 0.
      for (int b = 0; b < 3; ++b) values[static_cast<std::size_t>(3 + b)] = (GetAsyncKeyState(vk[b]) & 0x8000) ? 0x80 : 0;
    }
    auto* out = static_cast<BYTE*>(Data);
    // Cleared first, so any bytes the format maps to no object read as zero.
    std::memset(out, 0, Size);
    for (const auto& m : FMapped) {
      const TDeviceObject& o = FObjects[m.Object];
      if (o.IsAxis()) {
        LONG v = SaturateLong(values[m.Object]);
        // Axes are written as a 4-byte LONG with memcpy, which allows any offset the format gives.
        // Buttons take one byte.
        std::memcpy(out + m.Offset, &v, sizeof v);
      } else {
        out[m.Offset] = static_cast<BYTE>(values[m.Object]);
      }
    }
    return DI_OK;
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* Format) override {
    return ApplyDataFormat(Format, DIDFT_AXIS, false);
  }

  HRESULT SetCooperativeLevel(HWND Wnd, DWORD Flags) override {
    if (HRESULT hr = dinput_detail::CheckCooperativeLevel(Wnd, Flags); hr != DI_OK) return hr;
    // The keyboard refuses exclusive access in the background. Every other flag pair that
    // CheckCooperativeLevel accepts is stored.
    if (FKind == TDeviceKind::Keyboard && (Flags & DISCL_EXCLUSIVE) && (Flags & DISCL_BACKGROUND))
      return DIERR_UNSUPPORTED;
    FCoopFlags = Flags;
    // A new window moves the zero point. For a mouse it also starts tracking that window, so
    // motion summed on the old window is never reported against the new one.
    if (Wnd != FWnd) {
      FWnd = Wnd;
      if (FKind == TDeviceKind::Mouse) InstallTap(Wnd);
      Rebase();
    }
    return DI_OK;
  }

  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* Instance) override {
    if (!Instance || Instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    FillInstance(FKind, *Instance);
    return DI_OK;
  }

  // Both devices read live state on each GetDeviceState call, so there is nothing to poll.
  HRESULT Poll() override { return FAcquired ? DI_NOEFFECT : DIERR_NOTACQUIRED; }

  // Neither the keyboard nor the mouse pushes back.
  HRESULT CreateEffect(const GUID&, const DIEFFECT*, IDirectInputEffect** Out, void*) override {
    if (Out) *Out = nullptr;
    return DIERR_UNSUPPORTED;
  }
  HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA Callback, void*, DWORD) override {
    // Succeeds without calling Callback, because there are no effects to list.
    return Callback ? DI_OK : DIERR_INVALIDPARAM;
  }
  HRESULT GetEffectInfo(DIEFFECTINFOA*, const GUID&) override { return DIERR_DEVICENOTREG; }
  HRESULT GetForceFeedbackState(DWORD*) override { return DIERR_UNSUPPORTED; }
  HRESULT SendForceFeedbackCommand(DWORD) override { return DIERR_UNSUPPORTED; }

  // Marks the device lost only while it is acquired. The loss shows up on the next GetDeviceState
  // call.
  void Lose() { FLost = FAcquired; }

  static void FillInstance(TDeviceKind Kind, DIDEVICEINSTANCEA& I) {
    I = DIDEVICEINSTANCEA{};
    I.dwSize = sizeof I;
    bool kb = Kind == TDeviceKind::Keyboard;
    I.guidInstance = kb ? GUID_SysKeyboard : GUID_SysMouse;
    // The product GUID is the same as the instance GUID.
    I.guidProduct = I.guidInstance;
    I.dwDevType = kb ? DIDEVTYPE_KEYBOARD | (4u << 8) : DIDEVTYPE_MOUSE | (2u << 8);
    std::snprintf(I.tszInstanceName, sizeof I.tszInstanceName, "%s", kb ? "Keyboard" : "Mouse");
    std::snprintf(I.tszProductName, sizeof I.tszProductName, "%s", kb ? "Keyboard" : "Mouse");
  }

 private:
  // Null when no window is set, or when the window was never tracked or has been destroyed.
  // Callers then use zero sums.
  const TMouseTrack* Track() const {
    if (!FWnd) return nullptr;
    auto it = Tracks().find(FWnd);
    return it == Tracks().end() ? nullptr : &it->second;
  }
  // Motion before now is not reported.
  void Rebase() {
    const TMouseTrack* t = Track();
    FBase[0] = t ? t->SumX : 0;
    FBase[1] = t ? t->SumY : 0;
    FBase[2] = t ? t->SumZ : 0;
  }

  TDeviceKind FKind;
  bool FAbsolute = false;
  // The sums of X, Y and the wheel at the last read, or at Acquire or a window change.
  std::int64_t FBase[3] = {0, 0, 0};
};

class TDirectInput final : public TRefCounted<IDirectInput> {
 public:
  // Counted in the shared LiveObjects counter, which DInputLiveObjects reports.
  TDirectInput() { ++LiveObjects(); }
  ~TDirectInput() override { --LiveObjects(); }

  HRESULT QueryInterface(const GUID& Iid, void** Object) override {
    if (!Object) return DIERR_INVALIDPARAM;
    // All three interface versions are answered by this one object.
    if (Iid == IID_IDirectInputA || Iid == IID_IDirectInput2A || Iid == IID_IDirectInput7A) {
      AddRef();
      *Object = static_cast<IDirectInput*>(this);
      return DI_OK;
    }
    *Object = nullptr;
    return DIERR_NOINTERFACE;
  }

  HRESULT CreateDevice(const GUID& Guid, IDirectInputDevice** Device, void* UnkOuter) override {
    if (!Device) return DIERR_INVALIDPARAM;
    *Device = nullptr;
    if (UnkOuter) return DIERR_NOAGGREGATION;
    // A keyboard or mouse GUID that has been made unavailable falls through to CreateJoystick.
    if (Guid == GUID_SysKeyboard && Available(Guid)) {
      *Device = new TDevice(TDeviceKind::Keyboard);
      return DI_OK;
    }
    if (Guid == GUID_SysMouse && Available(Guid)) {
      *Device = new TDevice(TDeviceKind::Mouse);
      return DI_OK;
    }
    return dinput_detail::CreateJoystick(Guid, Device);
  }

  HRESULT EnumDevices(DWORD DevType, LPDIENUMDEVICESCALLBACKA Callback, void* Ref, DWORD Flags) override {
    if (!Callback) return DIERR_INVALIDPARAM;
    // Asking only for force-feedback devices skips the keyboard and the mouse.
    bool forceFeedback = Flags & DIEDFL_FORCEFEEDBACK;  // the keyboard and the mouse never push back
    const TDeviceKind kinds[2] = {TDeviceKind::Mouse, TDeviceKind::Keyboard};
    for (TDeviceKind k : kinds) {
      DWORD type = k == TDeviceKind::Keyboard ? DIDEVTYPE_KEYBOARD : DIDEVTYPE_MOUSE;
      // A DevType of 0 matches every kind of device.
      if (forceFeedback || (DevType && DevType != type)) continue;
      if (!Available(k == TDeviceKind::Keyboard ? GUID_SysKeyboard : GUID_SysMouse)) continue;
      DIDEVICEINSTANCEA info;
      TDevice::FillInstance(k, info);
      // DIENUM_STOP ends the whole listing, so joysticks are not listed either.
      if (Callback(&info, Ref) == DIENUM_STOP) return DI_OK;
    }
    if (!DevType || DevType == DIDEVTYPE_JOYSTICK)
      dinput_detail::EnumJoysticks(forceFeedback, [&](const DIDEVICEINSTANCEA& Info) { return Callback(&Info, Ref); });
    return DI_OK;
  }

  HRESULT GetDeviceStatus(const GUID& Instance) override {
    if (Instance == GUID_SysKeyboard || Instance == GUID_SysMouse)
      return Available(Instance) ? DI_OK : DI_NOTATTACHED;
    return dinput_detail::JoystickStatus(Instance);
  }

  HRESULT Initialize(HINSTANCE, DWORD Version) override { return CheckVersion(Version); }

 private:
};

}  // namespace

void GetScanCodeKeyState(BYTE State[256]) {
  BYTE vk[256];
  GetKeyboardState(vk);
  const auto& keys = KeyOfScanCode();
  // Each scan code gets the down bit of its virtual key. Scan codes with no key report 0.
  for (int sc = 0; sc < 256; ++sc) State[sc] = keys[sc] ? (vk[keys[sc]] & 0x80) : 0;
}

HRESULT DirectInputCreateA(HINSTANCE, DWORD Version, IDirectInput** DirectInput, void* UnkOuter) {
  if (!DirectInput) return DIERR_INVALIDPARAM;
  *DirectInput = nullptr;
  // Out pointers are set to null before any check that can fail, so a failed call never leaves a
  // stale pointer.
  if (UnkOuter) return DIERR_NOAGGREGATION;
  if (HRESULT hr = CheckVersion(Version); hr != DI_OK) return hr;
  *DirectInput = new TDirectInput();
  return DI_OK;
}

// The W entry point makes the same object as the A entry point.
HRESULT DirectInputCreateW(HINSTANCE Instance, DWORD Version, IDirectInput** DirectInput, void* UnkOuter) {
  return DirectInputCreateA(Instance, Version, DirectInput, UnkOuter);
}

HRESULT DirectInputCreateEx(HINSTANCE Instance, DWORD Version, const GUID& Iid, void** Object, void* UnkOuter) {
  if (!Object) return DIERR_INVALIDPARAM;
  *Object = nullptr;
  if (!(Iid == IID_IDirectInputA || Iid == IID_IDirectInput2A || Iid == IID_IDirectInput7A))
    return DIERR_NOINTERFACE;
  IDirectInput* di = nullptr;
  HRESULT hr = DirectInputCreateA(Instance, Version, &di, UnkOuter);
  *Object = di;
  return hr;
}

void RegisterDInputLibrary() {
  // Makes the three creation functions available under the library name dinput.dll.
  RegisterBuiltinLibrary("dinput.dll",
                         {
                             {"DirectInputCreateA", reinterpret_cast<void*>(&DirectInputCreateA)},
                             {"DirectInputCreateW", reinterpret_cast<void*>(&DirectInputCreateW)},
                             {"DirectInputCreateEx", reinterpret_cast<void*>(&DirectInputCreateEx)},
                         });
}

void DInputLoseDevice(IDirectInputDevice* Device) {
  // Keyboard and mouse devices are recognised by their type. Every other device goes to the
  // joystick code.
  if (auto* d = dynamic_cast<TDevice*>(Device)) d->Lose();
  else dinput_detail::LoseJoystick(Device);
}

void DInputSetDeviceAvailable(const GUID& Guid, bool Available_) {
  // Only the keyboard and mouse flags can be switched; other GUIDs are ignored.
  if (Guid == GUID_SysKeyboard || Guid == GUID_SysMouse) Available(Guid) = Available_;
}

int DInputLiveObjects() { return LiveObjects(); }

}  // namespace platform
