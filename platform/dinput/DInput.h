// The input devices the framework's input component is written against: DirectInput-style
// objects over the window system's keyboard and mouse.
//   - The keyboard reports 256 bytes indexed by PC scan code (bit 7 = down), taken from the
//     window system's key state through the shared keyboard table.
//   - The mouse reports motion since its last reading (X, Y, wheel) and four buttons, taken
//     from the mouse messages of the window it was given in SetCooperativeLevel.
//   - No joystick is attached: enumeration finds none and creating one fails.
//
// Every call returns DI_OK (or another success code) or a DIERR_* code. A device must have a
// data format and be acquired before it can be read; a foreground device loses acquisition
// when its window leaves the foreground, and its next read says DIERR_INPUTLOST.
#pragma once

#include <cstdint>

#include "platform/core/Unknown.h"
#include "platform/core/WinTypes.h"
#include "platform/dinput/DInputFormats.h"

namespace platform {


constexpr DWORD DIRECTINPUT_VERSION = 0x0700;

// Result codes.
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;  // S_FALSE: nothing to do (already acquired, ...)
constexpr HRESULT DI_NOTATTACHED = 1;
constexpr HRESULT DI_PROPNOEFFECT = 1;
constexpr HRESULT DI_POLLEDDEVICE = 2;
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);
constexpr HRESULT DIERR_BADDRIVERVER = static_cast<HRESULT>(0x80070077u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x800704DFu);
constexpr HRESULT DIERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);

// Cooperative levels: one of exclusive / non-exclusive and one of foreground / background.
constexpr DWORD DISCL_EXCLUSIVE = 0x1, DISCL_NONEXCLUSIVE = 0x2, DISCL_FOREGROUND = 0x4,
                DISCL_BACKGROUND = 0x8, DISCL_NOWINKEY = 0x10;

// Device types and enumeration flags.
constexpr DWORD DIDEVTYPE_DEVICE = 1, DIDEVTYPE_MOUSE = 2, DIDEVTYPE_KEYBOARD = 3, DIDEVTYPE_JOYSTICK = 4;
constexpr DWORD DIEDFL_ALLDEVICES = 0x0, DIEDFL_ATTACHEDONLY = 0x1, DIEDFL_FORCEFEEDBACK = 0x100;
constexpr BOOL DIENUM_STOP = 0, DIENUM_CONTINUE = 1;

// Capability flags.
constexpr DWORD DIDC_ATTACHED = 0x1, DIDC_POLLEDDEVICE = 0x2, DIDC_FORCEFEEDBACK = 0x100;

// Object types (beyond those of the data formats).
constexpr DWORD DIDFT_ALL = 0x0, DIDFT_RELAXIS = 0x1, DIDFT_ABSAXIS = 0x2, DIDFT_PSHBUTTON = 0x4,
                DIDFT_TGLBUTTON = 0x8;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD Instance) { return (Instance & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD Type) { return (Type >> 8) & 0xFFFF; }

// Properties, and how a property header names its object.
constexpr DWORD DIPROP_BUFFERSIZE = 1, DIPROP_AXISMODE = 2, DIPROP_GRANULARITY = 3, DIPROP_RANGE = 4,
                DIPROP_DEADZONE = 5, DIPROP_SATURATION = 6, DIPROP_FFGAIN = 7, DIPROP_FFLOAD = 8,
                DIPROP_AUTOCENTER = 9;
constexpr DWORD DIPH_DEVICE = 0, DIPH_BYOFFSET = 1, DIPH_BYID = 2;
constexpr DWORD DIPROPAXISMODE_ABS = 0, DIPROPAXISMODE_REL = 1;

extern const GUID GUID_SysMouse, GUID_SysKeyboard, GUID_Joystick;
extern const GUID IID_IDirectInputA, IID_IDirectInput2A, IID_IDirectInput7A, IID_IDirectInputDeviceA,
    IID_IDirectInputDevice2A, IID_IDirectInputDevice7A;

// The standard mouse format: X, Y, wheel (relative, signed 32-bit each), then 4 buttons.
struct DIMOUSESTATE {
  LONG lX, lY, lZ;
  BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);
const DIDATAFORMAT& c_dfDIMouse();

struct DIDEVCAPS {
  DWORD dwSize;  // 44
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};

struct DIDEVICEOBJECTINSTANCEA {
  DWORD dwSize;
  GUID guidType;
  DWORD dwOfs;  // where the object lands in the current data format (its instance when none)
  DWORD dwType;
  DWORD dwFlags;
  char tszName[260];
};

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;  // 16
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* Instance, void* Ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* Object, void* Ref);

class IDirectInputDevice : public IUnknown {
 public:
  virtual HRESULT GetCapabilities(DIDEVCAPS* Caps) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA Callback, void* Ref, DWORD Flags) = 0;
  virtual HRESULT GetProperty(DWORD Property, DIPROPHEADER* Header) = 0;
  virtual HRESULT SetProperty(DWORD Property, const DIPROPHEADER* Header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT GetDeviceState(DWORD Size, void* Data) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* Format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND Wnd, DWORD Flags) = 0;
  virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* Instance) = 0;

 protected:
  virtual ~IDirectInputDevice() = default;
};

// The polling interface; the force-feedback calls come with the joystick.
class IDirectInputDevice2 : public IDirectInputDevice {
 public:
  virtual HRESULT Poll() = 0;
};

class IDirectInput : public IUnknown {
 public:
  virtual HRESULT CreateDevice(const GUID& Guid, IDirectInputDevice** Device, void* UnkOuter) = 0;
  virtual HRESULT EnumDevices(DWORD DevType, LPDIENUMDEVICESCALLBACKA Callback, void* Ref, DWORD Flags) = 0;
  virtual HRESULT GetDeviceStatus(const GUID& Instance) = 0;
  virtual HRESULT Initialize(HINSTANCE Instance, DWORD Version) = 0;

 protected:
  virtual ~IDirectInput() = default;
};

// The library's entry points ("dinput.dll").
HRESULT DirectInputCreateA(HINSTANCE Instance, DWORD Version, IDirectInput** DirectInput, void* UnkOuter);
HRESULT DirectInputCreateW(HINSTANCE Instance, DWORD Version, IDirectInput** DirectInput, void* UnkOuter);
HRESULT DirectInputCreateEx(HINSTANCE Instance, DWORD Version, const GUID& Iid, void** Object, void* UnkOuter);
using TDirectInputCreate = HRESULT (*)(HINSTANCE, DWORD, IDirectInput**, void*);

// Registers the entry points as the built-in library "dinput.dll".
void RegisterDInputLibrary();

// The keyboard by PC scan code (extended keys + 0x80), bit 7 = down, from the window
// system's key state. Numeric-pad Enter and Enter share a virtual key, so both read down
// when either is.
void GetScanCodeKeyState(BYTE State[256]);

// Test hooks: take acquisition from a device as the system does when another program
// grabs it (its next read says DIERR_INPUTLOST); make creating devices of a kind fail.
void DInputLoseDevice(IDirectInputDevice* Device);
void DInputSetDeviceAvailable(const GUID& Guid, bool Available);
// Live devices and DirectInput objects (for leak checks in tests).
int DInputLiveObjects();

}  // namespace platform
