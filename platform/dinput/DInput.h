// The input devices the framework's input component is written against: DirectInput-style
// objects over the window system's keyboard and mouse.
//   - The keyboard reports 256 bytes indexed by PC scan code (bit 7 = down), taken from the
//     window system's key state through the shared keyboard table.
//   - The mouse reports motion since its last reading (X, Y, wheel) and four buttons, taken
//     from the mouse messages of the window it was given in SetCooperativeLevel.
//   - Joysticks come from the joystick provider of the selected backend (JoystickProvider.h):
//     axes scaled to their ranges with dead zones and saturation, buttons, point-of-view
//     hats, and force-feedback effects played as rumble where the device has motors (effects
//     a rumble motor cannot render, such as springs, are accepted and play silently).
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
constexpr HRESULT DI_TRUNCATED = 0x8;  // a value was out of range and was clamped
constexpr HRESULT DIERR_INCOMPLETEEFFECT = static_cast<HRESULT>(0x80040206u);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = static_cast<HRESULT>(0x80040205u);
constexpr HRESULT DIERR_EFFECTPLAYING = static_cast<HRESULT>(0x80040208u);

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
constexpr DWORD DIDFT_FFACTUATOR = 0x01000000, DIDFT_FFEFFECTTRIGGER = 0x02000000;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD Instance) { return (Instance & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD Type) { return (Type >> 8) & 0xFFFF; }

// Properties, and how a property header names its object.
constexpr DWORD DIPROP_BUFFERSIZE = 1, DIPROP_AXISMODE = 2, DIPROP_GRANULARITY = 3, DIPROP_RANGE = 4,
                DIPROP_DEADZONE = 5, DIPROP_SATURATION = 6, DIPROP_FFGAIN = 7, DIPROP_FFLOAD = 8,
                DIPROP_AUTOCENTER = 9;
constexpr DWORD DIPH_DEVICE = 0, DIPH_BYOFFSET = 1, DIPH_BYID = 2;
constexpr DWORD DIPROPAXISMODE_ABS = 0, DIPROPAXISMODE_REL = 1;
constexpr DWORD DIPROPAUTOCENTER_OFF = 0, DIPROPAUTOCENTER_ON = 1;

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

// ---------------------------------------------------------------------------------------
// Force feedback.
extern const GUID GUID_ConstantForce, GUID_RampForce, GUID_Square, GUID_Sine, GUID_Triangle, GUID_SawtoothUp,
    GUID_SawtoothDown, GUID_Spring, GUID_Damper, GUID_Inertia, GUID_Friction, GUID_CustomForce;

// Effect types (the low byte of an effect's type).
constexpr DWORD DIEFT_ALL = 0, DIEFT_CONSTANTFORCE = 1, DIEFT_RAMPFORCE = 2, DIEFT_PERIODIC = 3,
                DIEFT_CONDITION = 4, DIEFT_CUSTOMFORCE = 5;
constexpr DWORD DIEFT_GETTYPE(DWORD Type) { return Type & 0xFF; }

// How an effect names its axes and directions.
constexpr DWORD DIEFF_OBJECTIDS = 0x1, DIEFF_OBJECTOFFSETS = 0x2, DIEFF_CARTESIAN = 0x10, DIEFF_POLAR = 0x20,
                DIEFF_SPHERICAL = 0x40;
// Which parameters SetParameters / GetParameters take.
constexpr DWORD DIEP_DURATION = 0x1, DIEP_SAMPLEPERIOD = 0x2, DIEP_GAIN = 0x4, DIEP_TRIGGERBUTTON = 0x8,
                DIEP_TRIGGERREPEATINTERVAL = 0x10, DIEP_AXES = 0x20, DIEP_DIRECTION = 0x40, DIEP_ENVELOPE = 0x80,
                DIEP_TYPESPECIFICPARAMS = 0x100, DIEP_ALLPARAMS = 0x1FF, DIEP_START = 0x20000000,
                DIEP_NORESTART = 0x40000000, DIEP_NODOWNLOAD = 0x80000000;
constexpr DWORD DIES_SOLO = 0x1, DIES_NODOWNLOAD = 0x80000000;
constexpr DWORD DIEGES_PLAYING = 0x1, DIEGES_EMULATED = 0x2;
constexpr DWORD DISFFC_RESET = 0x1, DISFFC_STOPALL = 0x2, DISFFC_PAUSE = 0x4, DISFFC_CONTINUE = 0x8,
                DISFFC_SETACTUATORSON = 0x10, DISFFC_SETACTUATORSOFF = 0x20;
constexpr DWORD DIGFFS_EMPTY = 0x1, DIGFFS_STOPPED = 0x2, DIGFFS_PAUSED = 0x4, DIGFFS_ACTUATORSON = 0x10,
                DIGFFS_ACTUATORSOFF = 0x20, DIGFFS_POWERON = 0x40;
constexpr DWORD DI_FFNOMINALMAX = 10000, DI_SECONDS = 1000000, INFINITE = 0xFFFFFFFF;

struct DIENVELOPE {
  DWORD dwSize;  // 20
  DWORD dwAttackLevel;
  DWORD dwAttackTime;  // microseconds
  DWORD dwFadeLevel;
  DWORD dwFadeTime;
};
struct DICONSTANTFORCE {
  LONG lMagnitude;
};
struct DIPERIODIC {
  DWORD dwMagnitude;
  LONG lOffset;
  DWORD dwPhase;
  DWORD dwPeriod;  // microseconds
};
struct DICONDITION {
  LONG lOffset;
  LONG lPositiveCoefficient;
  LONG lNegativeCoefficient;
  DWORD dwPositiveSaturation;
  DWORD dwNegativeSaturation;
  LONG lDeadBand;
};
static_assert(sizeof(DIENVELOPE) == 20 && sizeof(DIPERIODIC) == 16 && sizeof(DICONDITION) == 24);

// dwSize is the 32-bit layout's, as callers set it: kDIEffectSize.
struct DIEFFECT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDuration;  // microseconds; INFINITE: until stopped
  DWORD dwSamplePeriod;
  DWORD dwGain;
  DWORD dwTriggerButton;  // 0xFFFFFFFF: none
  DWORD dwTriggerRepeatInterval;
  DWORD cAxes;
  DWORD* rgdwAxes;
  LONG* rglDirection;
  DIENVELOPE* lpEnvelope;
  DWORD cbTypeSpecificParams;
  void* lpvTypeSpecificParams;
};
constexpr DWORD kDIEffectSize = 56;
constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFF;

struct DIEFFECTINFOA {
  DWORD dwSize;
  GUID guid;
  DWORD dwEffType;
  DWORD dwStaticParams;
  DWORD dwDynamicParams;
  char tszName[260];
};

class IDirectInputEffect : public IUnknown {
 public:
  virtual HRESULT GetEffectGuid(GUID* Guid) = 0;
  virtual HRESULT GetParameters(DIEFFECT* Effect, DWORD Flags) = 0;
  virtual HRESULT SetParameters(const DIEFFECT* Effect, DWORD Flags) = 0;
  virtual HRESULT Start(DWORD Iterations, DWORD Flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetEffectStatus(DWORD* Flags) = 0;
  virtual HRESULT Download() = 0;
  virtual HRESULT Unload() = 0;

 protected:
  virtual ~IDirectInputEffect() = default;
};

using LPDIENUMEFFECTSCALLBACKA = BOOL (*)(const DIEFFECTINFOA* Info, void* Ref);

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

// The polling interface and force feedback (only joysticks play effects; the keyboard and
// the mouse answer DIERR_UNSUPPORTED).
class IDirectInputDevice2 : public IDirectInputDevice {
 public:
  virtual HRESULT CreateEffect(const GUID& Guid, const DIEFFECT* Effect, IDirectInputEffect** Out, void* UnkOuter) = 0;
  virtual HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA Callback, void* Ref, DWORD EffType) = 0;
  virtual HRESULT GetEffectInfo(DIEFFECTINFOA* Info, const GUID& Guid) = 0;
  virtual HRESULT GetForceFeedbackState(DWORD* State) = 0;
  virtual HRESULT SendForceFeedbackCommand(DWORD Command) = 0;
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
// Live devices, effects and DirectInput objects (for leak checks in tests).
int DInputLiveObjects();

}  // namespace platform
