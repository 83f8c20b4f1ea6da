/*
 * Tests the DirectInput layer against a headless platform. The fixture creates an IDirectInput
 * object and shows a form that must hold the foreground. Helpers inject keys, focus changes and
 * mouse events through the headless backend and pump the message loop so that devices see them
 * before the next read. Each test drives devices through SetDataFormat, SetCooperativeLevel,
 * Acquire and GetDeviceState and checks both the returned codes and the state bytes. TearDown
 * releases every device in Devices, then the DirectInput object, and expects no DInput object to
 * remain live.
 */
#include "platform/dinput/DInput.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/core/Library.h"
#include "platform/core/VirtualKeys.h"
#include "platform/toolkit/Forms.h"

using namespace platform;

namespace {

class DInput : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &DI, nullptr), DI_OK);
    Form = new TForm(Application);
    Form->Show();
    Application->ProcessMessages();
    // Foreground-cooperative devices in these tests can only be acquired while this form has
    // focus, so a test stops here if Show did not give it the foreground.
    ASSERT_EQ(GetForegroundWindow(), Form->Handle());
  }
  void TearDown() override {
    // Devices are released before the DirectInput object that made them. The live-object check
    // then counts any device a test created but never pushed onto Devices.
    for (auto* d : Devices) d->Release();
    if (DI) DI->Release();
    EXPECT_EQ(DInputLiveObjects(), 0);
    PlatformFixture::TearDown();
  }

  // The device is recorded right after creation, before its format and cooperative level are set,
  // so it is still released if either of those expectations fails. It returns null only when
  // CreateDevice handed back no device.
  IDirectInputDevice* Create(const GUID& Guid, const DIDATAFORMAT& Format, DWORD Coop) {
    IDirectInputDevice* d = nullptr;
    EXPECT_EQ(DI->CreateDevice(Guid, &d, nullptr), DI_OK);
    if (!d) return nullptr;
    Devices.push_back(d);
    EXPECT_EQ(d->SetDataFormat(&Format), DI_OK);
    EXPECT_EQ(d->SetCooperativeLevel(Form->Handle(), Coop), DI_OK);
    return d;
  }

  void Key(std::uint8_t ScanCode, bool Down) {
    // The DirectInput scan code is turned into the backend's key code before injection. Pumping
    // messages afterwards lets the device record the change before the next GetDeviceState.
    headless::InjectKey(ScancodeOfScanCode(ScanCode), Down);
    Application->ProcessMessages();
  }

  // Reads the full 256-byte keyboard state and checks the call returned Expect. The buffer starts
  // zeroed so that unread bytes compare as 0.
  std::array<BYTE, 256> Keys(IDirectInputDevice* D, HRESULT Expect = DI_OK) {
    std::array<BYTE, 256> k{};
    EXPECT_EQ(D->GetDeviceState(256, k.data()), Expect);
    return k;
  }

  void Focus(bool Gained) {
    // Focus is injected on the backend window behind the form, as the window system would deliver
    // it.
    headless::InjectFocus(BackendWindowOf(Form->Handle()), Gained);
    Application->ProcessMessages();
  }

  IDirectInput* DI = nullptr;
  TForm* Form = nullptr;
  std::vector<IDirectInputDevice*> Devices;
};

// Foreground access is dropped when the form loses focus; background access survives it.
constexpr DWORD kForeground = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
constexpr DWORD kBackground = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;

// Scan codes as the keyboard format numbers them; extended keys carry +0x80, and the two
// sides of a modifier are told apart.
TEST_F(DInput, KeyboardStateIsIndexedByScanCode) {
  struct Case {
    std::uint8_t ScanCode;
    const char* Key;
  } cases[] = {{0x01, "escape"},     {0x1E, "A"},           {0x27, "semicolon"},  {0x2A, "left shift"},
               {0x36, "right shift"}, {0x1D, "left ctrl"},  {0x9D, "right ctrl"}, {0x48, "numpad 8"},
               {0xC8, "up arrow"},   {0xCB, "left arrow"},  {0x39, "space"},      {0xB5, "numpad divide"},
               {0xD3, "delete"},     {0x57, "F11"}};
  IDirectInputDevice* kb = Create(GUID_SysKeyboard, c_dfDIKeyboard(), kForeground);
  ASSERT_EQ(kb->Acquire(), DI_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    // A scan code with no backend key would inject nothing, so every row must map to a real key.
    ASSERT_NE(ScancodeOfScanCode(c.ScanCode), 0);
    Key(c.ScanCode, true);
    auto k = Keys(kb);
    // Exactly one byte may be set. For right ctrl (0x9D) only index 157 reads 0x80, while left
    // ctrl at 0x1D stays 0.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(k[static_cast<std::size_t>(i)], i == c.ScanCode ? 0x80 : 0) << i;
    Key(c.ScanCode, false);
    k = Keys(kb);
    EXPECT_EQ(k[c.ScanCode], 0);
  }
}

TEST_F(DInput, ScanCodeKeyStateFollowsTheWindowSystem) {
  BYTE state[256];
  Key(0x1E, true);
  Key(0x36, true);
  // The state is read straight from the window system, with no device created or acquired.
  GetScanCodeKeyState(state);
  EXPECT_EQ(state[0x1E], 0x80);
  EXPECT_EQ(state[0x36], 0x80);
  EXPECT_EQ(state[0x2A], 0);  // the other shift stays up
  // Losing focus drops every key, as the window system never sees their release.
  Focus(false);
  GetScanCodeKeyState(state);
  EXPECT_EQ(state[0x1E], 0);
  EXPECT_EQ(state[0x36], 0);
}

TEST_F(DInput, ReadingNeedsAFormatAndAcquisition) {
  IDirectInputDevice* kb = nullptr;
  ASSERT_EQ(DI->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
  Devices.push_back(kb);
  std::array<BYTE, 256> k{};
  EXPECT_EQ(kb->GetDeviceState(256, k.data()), DIERR_NOTACQUIRED);
  // Acquire is checked before GetDeviceState would even matter: without a format there is nothing
  // to read into.
  EXPECT_EQ(kb->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(kb->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
  ASSERT_EQ(kb->SetDataFormat(&c_dfDIKeyboard()), DI_OK);
  EXPECT_EQ(kb->Acquire(), DI_OK);  // background by default
  // A second Acquire succeeds but reports that nothing changed.
  EXPECT_EQ(kb->Acquire(), DI_NOEFFECT);
  // The format is fixed while the device is acquired; Unacquire must come first.
  EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard()), DIERR_ACQUIRED);
  // The size must equal the keyboard format's 256 bytes; half of it is refused rather than
  // truncated.
  EXPECT_EQ(kb->GetDeviceState(128, k.data()), DIERR_INVALIDPARAM);
  EXPECT_EQ(kb->GetDeviceState(256, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(kb->GetDeviceState(256, k.data()), DI_OK);
  EXPECT_EQ(kb->Unacquire(), DI_OK);
  EXPECT_EQ(kb->Unacquire(), DI_NOEFFECT);
  EXPECT_EQ(kb->GetDeviceState(256, k.data()), DIERR_NOTACQUIRED);
}

TEST_F(DInput, ForegroundDeviceIsLostWhenItsWindowLosesFocus) {
  IDirectInputDevice* fg = Create(GUID_SysKeyboard, c_dfDIKeyboard(), kForeground);
  IDirectInputDevice* bg = Create(GUID_SysKeyboard, c_dfDIKeyboard(), kBackground);
  ASSERT_EQ(fg->Acquire(), DI_OK);
  ASSERT_EQ(bg->Acquire(), DI_OK);
  Focus(false);
  // After loss, the first read reports DIERR_INPUTLOST once; later reads report DIERR_NOTACQUIRED.
  Keys(fg, DIERR_INPUTLOST);
  Keys(fg, DIERR_NOTACQUIRED);
  // Re-acquiring a foreground device is refused until the window regains focus.
  EXPECT_EQ(fg->Acquire(), DIERR_OTHERAPPHASPRIO);
  Keys(bg, DI_OK);  // background access goes on
  Focus(true);
  EXPECT_EQ(fg->Acquire(), DI_OK);
  Key(0x1E, true);
  EXPECT_EQ(Keys(fg)[0x1E], 0x80);
}

TEST_F(DInput, LostDeviceAnswersOnceThenNeedsAcquire) {
  IDirectInputDevice* kb = Create(GUID_SysKeyboard, c_dfDIKeyboard(), kBackground);
  // DInputLoseDevice forces the loss a focus change would cause, but only an acquired device has
  // anything to lose.
  DInputLoseDevice(kb);  // not acquired: nothing to lose
  ASSERT_EQ(kb->Acquire(), DI_OK);
  Keys(kb, DI_OK);
  DInputLoseDevice(kb);
  Keys(kb, DIERR_INPUTLOST);
  Keys(kb, DIERR_NOTACQUIRED);
  EXPECT_EQ(kb->Acquire(), DI_OK);
  Keys(kb, DI_OK);
}

TEST_F(DInput, CooperativeLevelsAreChecked) {
  IDirectInputDevice* kb = nullptr;
  IDirectInputDevice* mouse = nullptr;
  ASSERT_EQ(DI->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
  ASSERT_EQ(DI->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
  Devices = {kb, mouse};
  HWND wnd = Form->Handle();
  struct Case {
    IDirectInputDevice* Device;
    HWND Wnd;
    DWORD Flags;
    HRESULT Result;
  } cases[] = {
      {kb, wnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DI_OK},
      {kb, wnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND, DI_OK},
      {kb, wnd, DISCL_EXCLUSIVE | DISCL_BACKGROUND, DIERR_UNSUPPORTED},
      {mouse, wnd, DISCL_EXCLUSIVE | DISCL_BACKGROUND, DI_OK},
      {kb, wnd, DISCL_FOREGROUND, DIERR_INVALIDPARAM},
      {kb, wnd, DISCL_NONEXCLUSIVE, DIERR_INVALIDPARAM},
      {kb, wnd, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DIERR_INVALIDPARAM},
      {kb, wnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND, DIERR_INVALIDPARAM},
      {kb, nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DIERR_INVALIDPARAM},
      {kb, nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DI_OK},
      {kb, reinterpret_cast<HWND>(0x7777), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DIERR_INVALIDPARAM},
  };
  // The table encodes these rules: exactly one of exclusive or nonexclusive and one of foreground
  // or background; a null window only with background; an unknown handle such as 0x7777 refused.
  // Exclusive background is supported on the mouse but not on the keyboard.
  for (const Case& c : cases)
    EXPECT_EQ(c.Device->SetCooperativeLevel(c.Wnd, c.Flags), c.Result) << std::hex << c.Flags;
}

TEST_F(DInput, MouseReportsMotionSinceTheLastReadWheelAndButtons) {
  IDirectInputDevice* mouse = Create(GUID_SysMouse, c_dfDIMouse(), kForeground);
  headless::InjectMouseMove(100, 100);
  // Motion before Acquire is dropped, so the first read below reports 0 in both axes.
  headless::InjectMouseMove(130, 90);  // before acquisition: not reported
  Application->ProcessMessages();
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  DIMOUSESTATE s{};
  ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.lY, 0);
  headless::InjectMouseMove(125, 95);
  headless::InjectMouseMove(120, 110);
  headless::InjectEvent(TBackendEvent{TBackendEventKind::MouseWheel, 0, 0, false, 120, 110, 0, -1, {}});
  headless::InjectMouseButton(1, true, 120, 110);
  headless::InjectMouseButton(3, true, 120, 110);
  Application->ProcessMessages();
  ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
  // Motion is summed since the last read: from (130,90) through (125,95) to (120,110) gives -10 in
  // X and +20 in Y.
  EXPECT_EQ(s.lX, -10);
  EXPECT_EQ(s.lY, 20);
  // The injected wheel step of -1 is reported as -120.
  EXPECT_EQ(s.lZ, -120);
  EXPECT_EQ(s.rgbButtons[0], 0x80);  // left
  EXPECT_EQ(s.rgbButtons[1], 0x80);  // right
  EXPECT_EQ(s.rgbButtons[2], 0);
  EXPECT_EQ(s.rgbButtons[3], 0);
  // Read again with no motion: nothing moved, the buttons are still held.
  ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.lY, 0);
  EXPECT_EQ(s.lZ, 0);
  EXPECT_EQ(s.rgbButtons[0], 0x80);
}

// Each acquired mouse keeps its own motion totals, so reading one does not use up the other. Both
// see 17-10 = 7.
TEST_F(DInput, TwoMiceOnOneWindowEachSeeTheWholeMotion) {
  IDirectInputDevice* a = Create(GUID_SysMouse, c_dfDIMouse(), kForeground);
  IDirectInputDevice* b = Create(GUID_SysMouse, c_dfDIMouse(), kBackground);
  ASSERT_EQ(a->Acquire(), DI_OK);
  ASSERT_EQ(b->Acquire(), DI_OK);
  headless::InjectMouseMove(10, 10);
  headless::InjectMouseMove(17, 10);
  Application->ProcessMessages();
  DIMOUSESTATE s{};
  ASSERT_EQ(a->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 7);
  ASSERT_EQ(b->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 7);
}

TEST_F(DInput, MouseAbsoluteAxisModeReportsTheSums) {
  IDirectInputDevice* mouse = Create(GUID_SysMouse, c_dfDIMouse(), kForeground);
  // The header fields are, in order, the size of the whole struct, the header size, object 0 and
  // DIPH_DEVICE, which together apply the mode to the whole device.
  DIPROPDWORD mode{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, DIPROPAXISMODE_ABS};
  ASSERT_EQ(mouse->SetProperty(DIPROP_AXISMODE, &mode.diph), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  // The axis mode, like the data format, can only change while the device is not acquired.
  EXPECT_EQ(mouse->SetProperty(DIPROP_AXISMODE, &mode.diph), DIERR_ACQUIRED);
  headless::InjectMouseMove(0, 0);
  headless::InjectMouseMove(5, 3);
  Application->ProcessMessages();
  DIMOUSESTATE s{};
  ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
  // In absolute mode a read does not reset the totals, so the second read still reports (5,3),
  // summed from (0,0).
  ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 5);
  EXPECT_EQ(s.lY, 3);
}

TEST_F(DInput, DataFormatsMapObjectsToOffsets) {
  IDirectInputDevice* mouse = nullptr;
  ASSERT_EQ(DI->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
  Devices.push_back(mouse);
  // The left button alone, at byte 4 of an 8-byte record.
  DIOBJECTDATAFORMAT button{nullptr, 4, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0};
  // The fields are struct size 24, object size 16, relative axes, an 8-byte record, and one
  // object.
  DIDATAFORMAT one{24, 16, DIDF_RELAXIS, 8, 1, &button};
  ASSERT_EQ(mouse->SetDataFormat(&one), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  headless::InjectMouseButton(1, true, 1, 1);
  Application->ProcessMessages();
  BYTE data[8];
  ASSERT_EQ(mouse->GetDeviceState(8, data), DI_OK);
  // The button lands at the offset its object entry names, not at its place in the standard mouse
  // format.
  EXPECT_EQ(data[4], 0x80);
  mouse->Unacquire();
  // A required object the device lacks, an axis out of bounds or misaligned: refused.
  DIOBJECTDATAFORMAT pov{&GUID_POV, 0, DIDFT_POV | DIDFT_ANYINSTANCE, 0};
  DIDATAFORMAT needsPov{24, 16, 0, 4, 1, &pov};
  // The mouse has no POV, and an object without DIDFT_OPTIONAL must exist.
  EXPECT_EQ(mouse->SetDataFormat(&needsPov), DIERR_INVALIDPARAM);
  DIOBJECTDATAFORMAT axis{&GUID_XAxis, 6, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0};
  DIDATAFORMAT misaligned{24, 16, 0, 8, 1, &axis};
  // Offset 6 is not 4-byte aligned for an axis. Offset 8 lies past the end of the 8-byte record.
  EXPECT_EQ(mouse->SetDataFormat(&misaligned), DIERR_INVALIDPARAM);
  axis.dwOfs = 8;
  EXPECT_EQ(mouse->SetDataFormat(&misaligned), DIERR_INVALIDPARAM);
  // A dwSize of 20 does not match the structure, so the format is refused even with no objects.
  DIDATAFORMAT badSize{20, 16, 0, 8, 0, nullptr};
  EXPECT_EQ(mouse->SetDataFormat(&badSize), DIERR_INVALIDPARAM);
}

TEST_F(DInput, LibraryEntriesAndDevices) {
  // Registration makes "DInput.dll" loadable, so its exported entry points can be looked up by
  // name.
  RegisterDInputLibrary();
  HMODULE lib = LoadLibraryA("DInput.dll");
  ASSERT_NE(lib, nullptr);
  for (const char* name : {"DirectInputCreateA", "DirectInputCreateW", "DirectInputCreateEx"})
    EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
  auto create = reinterpret_cast<TDirectInputCreate>(GetProcAddress(lib, "DirectInputCreateA"));
  IDirectInput* di = nullptr;
  // Version 0x0800 is too new for this layer and is refused, and the out pointer stays null.
  EXPECT_EQ(create(nullptr, 0x0800, &di, nullptr), DIERR_OLDDIRECTINPUTVERSION);
  EXPECT_EQ(di, nullptr);
  EXPECT_EQ(create(nullptr, 0x0700, nullptr, nullptr), DIERR_INVALIDPARAM);
  ASSERT_EQ(create(nullptr, 0x0700, &di, nullptr), DI_OK);
  void* ex = nullptr;
  // DirectInputCreateEx only hands out DirectInput objects, so a device interface ID is refused.
  EXPECT_EQ(DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInputDevice2A, &ex, nullptr), DIERR_NOINTERFACE);
  FreeLibrary(lib);

  std::vector<std::string> names;
  auto collect = [](const DIDEVICEINSTANCEA* I, void* Ref) -> BOOL {
    static_cast<std::vector<std::string>*>(Ref)->push_back(I->tszInstanceName);
    return DIENUM_CONTINUE;
  };
  EXPECT_EQ(di->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &names, DIEDFL_ATTACHEDONLY), DI_OK);
  EXPECT_TRUE(names.empty());  // no joystick is attached
  EXPECT_EQ(di->EnumDevices(0, collect, &names, DIEDFL_ATTACHEDONLY), DI_OK);
  // Only the mouse and keyboard are attached, and they are listed in that order.
  EXPECT_EQ(names, (std::vector<std::string>{"Mouse", "Keyboard"}));

  // The pointer starts non-null so the test can see that a failed CreateDevice clears it.
  IDirectInputDevice* d = reinterpret_cast<IDirectInputDevice*>(1);
  EXPECT_EQ(di->CreateDevice(GUID_Joystick, &d, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(d, nullptr);
  // DInputSetDeviceAvailable makes the mouse act as detached until it is switched back on.
  DInputSetDeviceAvailable(GUID_SysMouse, false);
  EXPECT_EQ(di->CreateDevice(GUID_SysMouse, &d, nullptr), DIERR_DEVICENOTREG);
  DInputSetDeviceAvailable(GUID_SysMouse, true);
  ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &d, nullptr), DI_OK);
  // The polling interface of the same device.
  IDirectInputDevice2* d2 = nullptr;
  ASSERT_EQ(d->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&d2)), DI_OK);
  EXPECT_EQ(d2->Poll(), DIERR_NOTACQUIRED);
  DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(d->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwFlags & DIDC_FORCEFEEDBACK, 0u);
  // Only the low byte of dwDevType holds the device type; the upper bits hold its subtype.
  EXPECT_EQ(caps.dwDevType & 0xFF, DIDEVTYPE_MOUSE);
  // d2 shares its reference count with d. Releasing d2 leaves 1, and releasing d destroys the
  // device.
  EXPECT_EQ(d2->Release(), 1u);
  EXPECT_EQ(d->Release(), 0u);
  EXPECT_EQ(di->Release(), 0u);
}

}  // namespace
