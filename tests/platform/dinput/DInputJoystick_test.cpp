// Joysticks and force feedback of the DirectInput stand-in, and the multimedia joystick
// calls, over a scripted joystick provider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "PlatformFixture.h"
#include "platform/dinput/DInput.h"
#include "platform/dinput/MMJoystick.h"
#include "platform/dinput/ScriptedJoystick.h"
#include "platform/toolkit/Forms.h"

using namespace platform;

namespace {

// The cooperative level an effect needs before it will play; a device acquired without it refuses
// Start with DIERR_NOTEXCLUSIVEACQUIRED.
constexpr DWORD kExclusive = DISCL_EXCLUSIVE | DISCL_FOREGROUND;

// Each test gets a fresh scripted provider, a DirectInput object and a shown form whose handle the
// devices' cooperative level is set against. TearDown releases effects before devices before the
// DirectInput object, then checks that no DirectInput object is left alive, so a test that leaks a
// reference fails here.
class DInputJoystick : public testing_support::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    SetJoystickProvider(&Sticks);
    ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &DI, nullptr), DI_OK);
    Form = new TForm(Application);
    Form->Show();
    Application->ProcessMessages();
  }
  // Effects and devices are released in reverse of how they depend on one another. The provider is
  // cleared last, after the live-object check, so later tests never see these sticks.
  void TearDown() override {
    for (auto* e : Effects) e->Release();
    for (auto* d : Devices) d->Release();
    if (DI) DI->Release();
    EXPECT_EQ(DInputLiveObjects(), 0);
    SetJoystickProvider(nullptr);
    PlatformFixture::TearDown();
  }

  std::vector<DIDEVICEINSTANCEA> Enum(DWORD Type, DWORD Flags) { return testing_support::EnumDevices(DI, Type, Flags); }

  // The Index-th joystick with the extended format, acquired with Coop.
  IDirectInputDevice2* Open(int Index, DWORD Coop = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) {
    // Only attached joysticks are listed, so Index counts sticks that are plugged in now; an index
    // past the end gives nullptr for the caller's ASSERT_NE to catch.
    auto list = Enum(DIDEVTYPE_JOYSTICK, DIEDFL_ATTACHEDONLY);
    if (Index >= static_cast<int>(list.size())) return nullptr;
    IDirectInputDevice* d = nullptr;
    EXPECT_EQ(DI->CreateDevice(list[static_cast<std::size_t>(Index)].guidInstance, &d, nullptr), DI_OK);
    if (!d) return nullptr;
    // Kept before the checks below so that TearDown still releases the device if setting it up
    // fails.
    Devices.push_back(d);
    // The extended layout puts X, Y and Z at offsets 0, 4 and 8, the hats from 32 and the buttons
    // from 48, one byte each; the offsets used throughout these tests come from it.
    EXPECT_EQ(d->SetDataFormat(&c_dfDIJoystick2()), DI_OK);
    EXPECT_EQ(d->SetCooperativeLevel(Form->Handle(), Coop), DI_OK);
    EXPECT_EQ(d->Acquire(), DI_OK);
    return static_cast<IDirectInputDevice2*>(d);
  }

  // The state is zeroed first, so fields the device does not write, and the whole state when the
  // read fails, come back as 0. The poll's result is only checked when success is expected.
  DIJOYSTATE2 State(IDirectInputDevice2* D, HRESULT Expect = DI_OK) {
    DIJOYSTATE2 s{};
    HRESULT poll = D->Poll();
    if (Expect == DI_OK) {
      EXPECT_EQ(poll, DI_OK);
    }
    EXPECT_EQ(D->GetDeviceState(sizeof s, &s), Expect);
    return s;
  }

  HRESULT SetRange(IDirectInputDevice* D, DWORD How, DWORD Obj, LONG Min, LONG Max) {
    // The header carries its own size, the header size, the object (an offset, or 0 with
    // DIPH_DEVICE) and how to read that object.
    DIPROPRANGE p{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), Obj, How}, Min, Max};
    return D->SetProperty(DIPROP_RANGE, &p.diph);
  }
  HRESULT SetDword(IDirectInputDevice* D, DWORD Prop, DWORD How, DWORD Obj, DWORD Value) {
    DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), Obj, How}, Value};
    return D->SetProperty(Prop, &p.diph);
  }

  // A created effect is recorded for TearDown to release; on refusal the result is nullptr.
  IDirectInputEffect* Effect(IDirectInputDevice2* D, const GUID& Guid, const DIEFFECT* Params, HRESULT Expect = DI_OK) {
    IDirectInputEffect* e = nullptr;
    EXPECT_EQ(D->CreateEffect(Guid, Params, &e, nullptr), Expect);
    if (e) Effects.push_back(e);
    return e;
  }

  TScriptedJoystickProvider Sticks;
  IDirectInput* DI = nullptr;
  TForm* Form = nullptr;
  std::vector<IDirectInputDevice*> Devices;
  std::vector<IDirectInputEffect*> Effects;
};

// A constant force on X and Y as the input component builds one.
struct TConstantParams {
  // Offsets 0 and 4 are X and Y in the extended state; direction (1, 0) points along X.
  DWORD Axes[2] = {0, 4};
  LONG Directions[2] = {1, 0};
  DIENVELOPE Envelope{sizeof(DIENVELOPE), 0, 0, 0, 0};
  DICONSTANTFORCE Force{5000};
  // Filled in by the constructor because it points at this object's own members; a copy of the
  // struct would keep pointing at the original's.
  DIEFFECT Header{};
  TConstantParams(DWORD DurationUs, DWORD Gain = 10000) {
    Header = DIEFFECT{kDIEffectSize, DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS, DurationUs, 0, Gain, DIEB_NOTRIGGER, 0, 2,
                      Axes, Directions, &Envelope, sizeof Force, &Force};
  }
};

// ---------------------------------------------------------------------------------------
// Devices

TEST_F(DInputJoystick, JoysticksAreEnumeratedAfterTheKeyboardAndMouseInProviderOrder) {
  // Attach takes a name, then axes, buttons, hats and whether it pushes back.
  Sticks.Attach("Plain", 2, 4);
  Sticks.Attach("Rumbler", 2, 8, 1, true);
  auto sticks = Enum(DIDEVTYPE_JOYSTICK, DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(sticks.size(), 2u);
  EXPECT_STREQ(sticks[0].tszProductName, "Plain");
  EXPECT_STREQ(sticks[1].tszProductName, "Rumbler");
  // The low byte of the device type holds the type.
  EXPECT_EQ(sticks[0].dwDevType & 0xFF, DIDEVTYPE_JOYSTICK);
  EXPECT_FALSE(sticks[0].guidInstance == sticks[1].guidInstance);
  // Type 0 lists every device: the keyboard and mouse first, so the first joystick sits at index 2
  // of four.
  auto all = Enum(0, DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_STREQ(all[2].tszProductName, "Plain");
  auto ff = Enum(0, DIEDFL_FORCEFEEDBACK);
  ASSERT_EQ(ff.size(), 1u);
  EXPECT_STREQ(ff[0].tszProductName, "Rumbler");

  // The general joystick GUID opens the first one; an instance that has gone, none.
  IDirectInputDevice* first = nullptr;
  ASSERT_EQ(DI->CreateDevice(GUID_Joystick, &first, nullptr), DI_OK);
  Devices.push_back(first);
  DIDEVICEINSTANCEA info{};
  info.dwSize = sizeof info;
  ASSERT_EQ(first->GetDeviceInfo(&info), DI_OK);
  EXPECT_TRUE(info.guidInstance == sticks[0].guidInstance);
  EXPECT_EQ(DI->GetDeviceStatus(sticks[1].guidInstance), DI_OK);
  // Detaching id 2 takes off the second stick attached, "Rumbler".
  Sticks.Detach(2);
  EXPECT_EQ(DI->GetDeviceStatus(sticks[1].guidInstance), DI_NOTATTACHED);
  IDirectInputDevice* gone = nullptr;
  // A detached instance reads as not attached to GetDeviceStatus, yet CreateDevice refuses it
  // outright and leaves the pointer null.
  EXPECT_EQ(DI->CreateDevice(sticks[1].guidInstance, &gone, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(gone, nullptr);
}

TEST_F(DInputJoystick, WithoutAProviderThereIsNoJoystick) {
  // Cleared after the DirectInput object exists: enumeration asks the provider at the time of the
  // call.
  SetJoystickProvider(nullptr);
  EXPECT_TRUE(Enum(DIDEVTYPE_JOYSTICK, 0).empty());
  IDirectInputDevice* d = nullptr;
  EXPECT_EQ(DI->CreateDevice(GUID_Joystick, &d, nullptr), DIERR_DEVICENOTREG);
  JOYCAPSA caps;
  EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_UNPLUGGED);
}

TEST_F(DInputJoystick, CapabilitiesAndObjectsAtTheirOffsetsInTheExtendedState) {
  Sticks.Attach("Pad", 3, 10, 1, true);
  IDirectInputDevice* d = nullptr;
  ASSERT_EQ(DI->CreateDevice(GUID_Joystick, &d, nullptr), DI_OK);
  Devices.push_back(d);
  DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(d->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwAxes, 3u);
  EXPECT_EQ(caps.dwButtons, 10u);
  EXPECT_EQ(caps.dwPOVs, 1u);
  EXPECT_TRUE(caps.dwFlags & DIDC_FORCEFEEDBACK);
  EXPECT_TRUE(caps.dwFlags & DIDC_ATTACHED);
  struct Obj {
    GUID Type;
    DWORD Ofs, DType;
  };
  std::vector<Obj> objs;
  d->EnumObjects(
      [](const DIDEVICEOBJECTINSTANCEA* O, void* Ref) -> BOOL {
        static_cast<std::vector<Obj>*>(Ref)->push_back({O->guidType, O->dwOfs, O->dwType});
        return DIENUM_CONTINUE;
      },
      &objs, DIDFT_ALL);
  // 3 axes, then 1 hat, then 10 buttons: 14 objects in that order, buttons at offsets 48 to 57.
  ASSERT_EQ(objs.size(), 14u);
  EXPECT_TRUE(objs[0].Type == GUID_XAxis);
  EXPECT_EQ(objs[1].Ofs, 4u);
  EXPECT_TRUE(objs[2].Type == GUID_ZAxis);
  EXPECT_EQ(objs[2].Ofs, 8u);
  EXPECT_TRUE(objs[3].Type == GUID_POV);
  EXPECT_EQ(objs[3].Ofs, 32u);
  EXPECT_EQ(objs[4].Ofs, 48u);  // button 0
  EXPECT_EQ(objs[13].Ofs, 57u);
  // X and Y push back; Z does not.
  EXPECT_TRUE(objs[0].DType & DIDFT_FFACTUATOR);
  EXPECT_TRUE(objs[1].DType & DIDFT_FFACTUATOR);
  EXPECT_FALSE(objs[2].DType & DIDFT_FFACTUATOR);
}

// Axes from -32768..32767 onto the axis's range, with dead zone and saturation in
// hundredths of a percent of the half-range.
TEST_F(DInputJoystick, AxesAreScaledToRangeWithDeadZoneAndSaturation) {
  std::uint32_t id = Sticks.Attach("Stick", 2, 2);
  IDirectInputDevice2* d = Open(0);
  ASSERT_NE(d, nullptr);
  // The defaults: 0..65535, no dead zone.
  Sticks.SetAxis(id, 0, -32768);
  Sticks.SetAxis(id, 1, 32767);
  DIJOYSTATE2 s = State(d);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.lY, 65535);
  // Set for the whole device, so both axes take the range; the dead zone and saturation below are
  // set by offset 0 and reach X alone.
  ASSERT_EQ(SetRange(d, DIPH_DEVICE, 0, -1000, 1000), DI_OK);
  ASSERT_EQ(SetDword(d, DIPROP_DEADZONE, DIPH_BYOFFSET, 0, 5000), DI_OK);
  ASSERT_EQ(SetDword(d, DIPROP_SATURATION, DIPH_BYOFFSET, 0, 9000), DI_OK);
  // With dead zone 50% and saturation 90% of the half-range, 24575 is about 75% of 32767, so (75 -
  // 50) / (90 - 50) = 0.625 of 1000 gives 625; 19660 is about 60%, giving 250; 16000 is under 50%
  // and reads 0; 29490 is about 90% and saturates to 1000.
  struct Case {
    std::int32_t Raw;
    LONG X;
  } cases[] = {{0, 0},           {16000, 0},      {-16383, 0},     {32767, 1000},  {-32768, -1000},
               {29490, 1000},    {24575, 625},    {-24575, -625},  {19660, 250}};
  for (const Case& c : cases) {
    Sticks.SetAxis(id, 0, c.Raw);
    EXPECT_NEAR(State(d).lX, c.X, 1) << "raw " << c.Raw;
  }
  // Y keeps its own dead zone (none) within the device-wide range.
  Sticks.SetAxis(id, 1, 3277);
  EXPECT_EQ(State(d).lY, 100);
  DIPROPRANGE r{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 4, DIPH_BYOFFSET}, 0, 0};
  ASSERT_EQ(d->GetProperty(DIPROP_RANGE, &r.diph), DI_OK);
  EXPECT_EQ(r.lMin, -1000);
  EXPECT_EQ(r.lMax, 1000);
}

TEST_F(DInputJoystick, PropertiesTheDeviceRefuses) {
  Sticks.Attach("Stick", 2, 2, 1);
  IDirectInputDevice2* d = Open(0);
  ASSERT_NE(d, nullptr);
  // Offset 8 would be Z, but this stick has two axes.
  EXPECT_EQ(SetRange(d, DIPH_BYOFFSET, 8, -10, 10), DIERR_OBJECTNOTFOUND);  // no Z axis
  // Offset 1 falls inside X's four bytes instead of at its start.
  EXPECT_EQ(SetRange(d, DIPH_BYOFFSET, 1, -10, 10), DIERR_OBJECTNOTFOUND);  // inside X
  EXPECT_EQ(SetRange(d, DIPH_BYOFFSET, 48, -10, 10), DIERR_UNSUPPORTED);    // a button
  EXPECT_EQ(SetRange(d, DIPH_BYOFFSET, 0, 10, -10), DIERR_INVALIDPARAM);
  // Accepted although it leaves no room: every reading on that axis is then 0.
  EXPECT_EQ(SetRange(d, DIPH_BYOFFSET, 0, 0, 0), DI_OK);  // a range of nothing reads 0
  // Dead zone is in hundredths of a percent, so 10000 is the largest accepted.
  EXPECT_EQ(SetDword(d, DIPROP_DEADZONE, DIPH_BYOFFSET, 4, 10001), DIERR_INVALIDPARAM);
  EXPECT_EQ(SetDword(d, DIPROP_DEADZONE, DIPH_BYOFFSET, 32, 100), DIERR_UNSUPPORTED);  // the hat
  // Only a device that pushes back centres itself.
  EXPECT_EQ(SetDword(d, DIPROP_AUTOCENTER, DIPH_DEVICE, 0, DIPROPAUTOCENTER_OFF), DIERR_UNSUPPORTED);
}

TEST_F(DInputJoystick, ButtonsAndTheHatLandInTheState) {
  // Two hats and 40 buttons, so the extended state's button array and hat slots are exercised past
  // the first entries.
  std::uint32_t id = Sticks.Attach("Pad", 2, 40, 2);
  IDirectInputDevice2* d = Open(0);
  ASSERT_NE(d, nullptr);
  Sticks.SetButton(id, 0, true);
  Sticks.SetButton(id, 39, true);
  Sticks.SetPov(id, 1, 9000);
  DIJOYSTATE2 s = State(d);
  // A held button reads 0x80 and a free one 0.
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_EQ(s.rgbButtons[1], 0);
  EXPECT_EQ(s.rgbButtons[39], 0x80);
  // The first hat was never set, so it reads centred.
  EXPECT_EQ(s.rgdwPOV[0], kPovCentred);
  EXPECT_EQ(s.rgdwPOV[1], 9000u);
  EXPECT_EQ(s.rgdwPOV[2], 0u);  // no such hat: not in the state
  // Poll asks the provider for fresh input, counted by Updates.
  EXPECT_GE(Sticks.Updates(), 1);  // Poll asked the provider
}

TEST_F(DInputJoystick, AnUnpluggedJoystickIsLostAndCannotBeAcquired) {
  std::uint32_t id = Sticks.Attach("Stick");
  IDirectInputDevice2* d = Open(0);
  ASSERT_NE(d, nullptr);
  Sticks.Detach(id);
  // Once the stick goes, the next poll and read report the input lost and the device drops its
  // acquisition.
  State(d, DIERR_INPUTLOST);
  EXPECT_EQ(d->Acquire(), DIERR_INPUTLOST);
  DIJOYSTATE2 s;
  // Uninitialised on purpose: the call fails before writing it, since the lost device is no longer
  // acquired.
  EXPECT_EQ(d->GetDeviceState(sizeof s, &s), DIERR_NOTACQUIRED);
}

// Plugged back in, a pad keeps its instance GUID and comes at rest, at the end of the list;
// the device made before it went takes it back.
TEST_F(DInputJoystick, APadPluggedBackInKeepsItsInstanceAndReadsAgain) {
  std::uint32_t id = Sticks.Attach("Stick");
  Sticks.Attach("Other");
  IDirectInputDevice2* d = Open(0);
  ASSERT_NE(d, nullptr);
  const GUID instance = Enum(DIDEVTYPE_JOYSTICK, DIEDFL_ATTACHEDONLY)[0].guidInstance;
  Sticks.SetButton(id, 0, true);
  // Reattach refuses a stick that is still attached.
  EXPECT_FALSE(Sticks.Reattach(id));  // still in
  Sticks.Detach(id);
  State(d, DIERR_INPUTLOST);
  ASSERT_TRUE(Sticks.Reattach(id));
  // The stick comes back after "Other", at index 1, under the instance GUID it had before.
  auto list = Enum(DIDEVTYPE_JOYSTICK, DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[1].tszInstanceName, "Stick");
  EXPECT_EQ(list[1].guidInstance, instance);
  // The loss unacquired the device, so it has to be acquired again before it reads.
  ASSERT_EQ(d->Acquire(), DI_OK);
  // Button 0 was held before the stick went, but it comes back at rest.
  EXPECT_EQ(State(d).rgbButtons[0], 0);
  Sticks.SetAxis(id, 0, 32767);
  EXPECT_EQ(State(d).lX, 65535);
}

// ---------------------------------------------------------------------------------------
// Force feedback

TEST_F(DInputJoystick, OnlyADeviceThatPushesBackMakesEffects) {
  Sticks.Attach("Plain");
  IDirectInputDevice2* d = Open(0);
  ASSERT_NE(d, nullptr);
  TConstantParams p(1000000);
  // A stick made without force feedback refuses every effect and lists none.
  Effect(d, GUID_ConstantForce, &p.Header, DIERR_UNSUPPORTED);
  int n = 0;
  // The comma expression counts each effect and still continues the enumeration.
  d->EnumEffects([](const DIEFFECTINFOA*, void* Ref) -> BOOL { return ++*static_cast<int*>(Ref), DIENUM_CONTINUE; },
                 &n, DIEFT_ALL);
  EXPECT_EQ(n, 0);
}

TEST_F(DInputJoystick, EffectsAreEnumeratedByType) {
  Sticks.Attach("Rumbler", 2, 4, 0, true);
  IDirectInputDevice2* d = Open(0);
  ASSERT_NE(d, nullptr);
  auto names = [&](DWORD Type) {
    std::vector<std::string> v;
    d->EnumEffects(
        [](const DIEFFECTINFOA* I, void* Ref) -> BOOL {
          static_cast<std::vector<std::string>*>(Ref)->push_back(I->tszName);
          return DIENUM_CONTINUE;
        },
        &v, Type);
    return v;
  };
  EXPECT_EQ(names(DIEFT_CONSTANTFORCE), (std::vector<std::string>{"Constant Force"}));
  ASSERT_FALSE(names(DIEFT_PERIODIC).empty());
  EXPECT_EQ(names(DIEFT_PERIODIC)[0], "Sine");
  EXPECT_EQ(names(DIEFT_CONDITION)[0], "Spring");
  // Ten effects in all; ramp force is not among them.
  EXPECT_EQ(names(DIEFT_ALL).size(), 10u);
  EXPECT_TRUE(names(DIEFT_RAMPFORCE).empty());
}

TEST_F(DInputJoystick, AConstantForceRumblesWhileItPlaysAndOnlyWithExclusiveAccess) {
  std::uint32_t id = Sticks.Attach("Rumbler", 2, 4, 0, true);
  IDirectInputDevice2* shared = Open(0);
  ASSERT_NE(shared, nullptr);
  TConstantParams p(500000);  // half a second
  IDirectInputEffect* e = Effect(shared, GUID_ConstantForce, &p.Header);
  ASSERT_NE(e, nullptr);
  // Start checks the cooperative level before acquisition: acquired but shared gives
  // NOTEXCLUSIVEACQUIRED, unacquired gives NOTACQUIRED.
  EXPECT_EQ(e->Start(1, 0), DIERR_NOTEXCLUSIVEACQUIRED);
  shared->Unacquire();
  EXPECT_EQ(e->Start(1, 0), DIERR_NOTACQUIRED);
  ASSERT_EQ(shared->SetCooperativeLevel(Form->Handle(), kExclusive), DI_OK);
  ASSERT_EQ(shared->Acquire(), DI_OK);
  // Nothing reaches the motors until an effect starts.
  EXPECT_TRUE(Sticks.RumbleLog().empty());
  ASSERT_EQ(e->Start(1, 0), DI_OK);
  ASSERT_EQ(Sticks.RumbleLog().size(), 1u);
  EXPECT_EQ(Sticks.RumbleLog()[0].Id, id);
  // 5000 of 10000 is half strength, 65535 / 2 = 32767 on the large motor; 500000 microseconds goes
  // to the provider as 500 ms.
  EXPECT_EQ(Sticks.RumbleLog()[0].Low, 32767);  // magnitude 5000 of 10000
  EXPECT_EQ(Sticks.RumbleLog()[0].High, 0);
  EXPECT_EQ(Sticks.RumbleLog()[0].DurationMs, 500u);
  DWORD status = 0;
  ASSERT_EQ(e->GetEffectStatus(&status), DI_OK);
  EXPECT_EQ(status, DIEGES_PLAYING);
  // Time runs out: the status says so, and the next poll stops the motors.
  Advance(500);
  ASSERT_EQ(e->GetEffectStatus(&status), DI_OK);
  EXPECT_EQ(status, 0u);
  shared->Poll();
  EXPECT_EQ(Sticks.RumbleLog().back().Low, 0);
  // Gain scales the strength; giving the device up stops it.
  p.Header.dwGain = 5000;
  // DIEP_START restarts the effect with the new gain: half gain on half magnitude gives a quarter,
  // 16383.
  ASSERT_EQ(e->SetParameters(&p.Header, DIEP_GAIN | DIEP_START), DI_OK);
  EXPECT_EQ(Sticks.RumbleLog().back().Low, 16383);
  shared->Unacquire();
  EXPECT_EQ(Sticks.RumbleLog().back().Low, 0);
}

TEST_F(DInputJoystick, EffectParametersAreCheckedAndClamped) {
  Sticks.Attach("Rumbler", 3, 4, 0, true);
  IDirectInputDevice2* d = Open(0, kExclusive);
  ASSERT_NE(d, nullptr);
  TConstantParams p(INFINITE);
  // A size other than kDIEffectSize is refused.
  p.Header.dwSize = 52;
  Effect(d, GUID_ConstantForce, &p.Header, DIERR_INVALIDPARAM);
  p.Header.dwSize = kDIEffectSize;
  // Offset 8 is Z, which has no actuator (its object type lacks DIDFT_FFACTUATOR).
  p.Axes[1] = 8;  // Z does not push back
  Effect(d, GUID_ConstantForce, &p.Header, DIERR_INVALIDPARAM);
  p.Axes[1] = 4;
  // The type-specific block must be the constant force's size.
  p.Header.cbTypeSpecificParams = sizeof(DIPERIODIC);
  Effect(d, GUID_ConstantForce, &p.Header, DIERR_INVALIDPARAM);
  p.Header.cbTypeSpecificParams = sizeof(DICONSTANTFORCE);
  p.Force.lMagnitude = 14142;  // the length of (10000, 10000)
  // A magnitude past 10000 still makes the effect, clamped to 10000, with DI_TRUNCATED in place of
  // DI_OK.
  IDirectInputEffect* e = Effect(d, GUID_ConstantForce, &p.Header, DI_TRUNCATED);
  ASSERT_NE(e, nullptr);
  DICONSTANTFORCE back{};
  DIEFFECT q{};
  q.dwSize = kDIEffectSize;
  q.cbTypeSpecificParams = sizeof back;
  q.lpvTypeSpecificParams = &back;
  ASSERT_EQ(e->GetParameters(&q, DIEP_TYPESPECIFICPARAMS | DIEP_DURATION), DI_OK);
  EXPECT_EQ(back.lMagnitude, 10000);
  EXPECT_EQ(q.dwDuration, INFINITE);
  // The custom force is not among this device's effects.
  Effect(d, GUID_CustomForce, &p.Header, DIERR_DEVICENOTREG);
  // An effect without its parameters cannot start.
  IDirectInputEffect* empty = Effect(d, GUID_Sine, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Start(1, 0), DIERR_INCOMPLETEEFFECT);
}

TEST_F(DInputJoystick, RumbleFollowsTheEnvelopeAndSumsTheEffects) {
  Sticks.Attach("Rumbler", 2, 4, 0, true);
  IDirectInputDevice2* d = Open(0, kExclusive);
  ASSERT_NE(d, nullptr);
  TConstantParams p(1000000);
  // Full strength either way: -10000 gives 65535 once sustained.
  p.Force.lMagnitude = -10000;  // the sign is the direction, not the strength
  // Attack from level 0 over 400 ms, fade to level 0 over the last 200 ms of the one-second
  // effect.
  p.Envelope = DIENVELOPE{sizeof(DIENVELOPE), 0, 400000, 0, 200000};
  IDirectInputEffect* e = Effect(d, GUID_ConstantForce, &p.Header);
  ASSERT_EQ(e->Start(1, 0), DI_OK);
  // At time 0 the envelope is at its attack level of 0, and nothing is sent.
  EXPECT_EQ(Sticks.RumbleLog().size(), 0u);  // starts from the attack level 0
  Advance(200);
  d->Poll();
  // 200 ms is half the 400 ms attack, so half of 65535.
  EXPECT_EQ(Sticks.RumbleLog().back().Low, 32767);  // half way up
  Advance(400);
  d->Poll();
  EXPECT_EQ(Sticks.RumbleLog().back().Low, 65535);  // sustained
  // At 900 ms the fade, which begins at 800 ms, is 100 of its 200 ms through.
  Advance(300);
  d->Poll();
  EXPECT_EQ(Sticks.RumbleLog().back().Low, 32767);  // half way down
  // A fast wave on the small motor beside it; a spring has nothing to rumble.
  DWORD axes[1] = {0};
  LONG dirs[1] = {0};
  // Magnitude 4000 with a 20000-microsecond period; 4000 / 10000 of 65535 gives 26214 on the small
  // motor.
  DIPERIODIC wave{4000, 0, 0, 20000};
  DIEFFECT w{kDIEffectSize, DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS, INFINITE, 0, 10000, DIEB_NOTRIGGER, 0, 1,
             axes, dirs, nullptr, sizeof wave, &wave};
  IDirectInputEffect* sine = Effect(d, GUID_Sine, &w);
  ASSERT_EQ(sine->Start(1, 0), DI_OK);
  EXPECT_EQ(Sticks.RumbleLog().back().High, 26214);
  EXPECT_EQ(Sticks.RumbleLog().back().DurationMs, INFINITE);
  DICONDITION spring{0, 5000, -5000, 0, 0, 0};
  w.cbTypeSpecificParams = sizeof spring;
  w.lpvTypeSpecificParams = &spring;
  IDirectInputEffect* s = Effect(d, GUID_Spring, &w);
  // A spring plays but adds nothing to the motors, so the log does not grow.
  std::size_t before = Sticks.RumbleLog().size();
  ASSERT_EQ(s->Start(1, 0), DI_OK);
  DWORD status = 0;
  s->GetEffectStatus(&status);
  EXPECT_EQ(status, DIEGES_PLAYING);
  EXPECT_EQ(Sticks.RumbleLog().size(), before);
  // Releasing a playing effect takes it off the motors.
  Effects.erase(std::find(Effects.begin(), Effects.end(), sine));
  sine->Release();
  EXPECT_EQ(Sticks.RumbleLog().back().High, 0);
  // Stopping all effects zeroes the large motor, still driven by the constant force.
  ASSERT_EQ(d->SendForceFeedbackCommand(DISFFC_STOPALL), DI_OK);
  EXPECT_EQ(Sticks.RumbleLog().back().Low, 0);
}

TEST_F(DInputJoystick, EffectsOutliveTheirDeviceHarmlessly) {
  Sticks.Attach("Rumbler", 2, 4, 0, true);
  IDirectInputDevice2* d = Open(0, kExclusive);
  ASSERT_NE(d, nullptr);
  TConstantParams p(INFINITE);
  IDirectInputEffect* e = Effect(d, GUID_ConstantForce, &p.Header);
  ASSERT_EQ(e->Start(1, 0), DI_OK);
  // The list is cleared before the release so that TearDown does not release the device again; the
  // effect stays in Effects and is released there.
  Devices.clear();
  d->Release();
  // Releasing the device stops its motors; the effect left behind answers NOTINITIALIZED to
  // everything.
  EXPECT_EQ(Sticks.RumbleLog().back().Low, 0);
  EXPECT_EQ(e->Start(1, 0), DIERR_NOTINITIALIZED);
  DWORD status = 0;
  EXPECT_EQ(e->GetEffectStatus(&status), DIERR_NOTINITIALIZED);
}

// ---------------------------------------------------------------------------------------
// Multimedia joystick calls

TEST_F(DInputJoystick, MultimediaCallsReadTheSameJoysticks) {
  Sticks.Attach("First", 2, 2);
  std::uint32_t id = Sticks.Attach("Second", 3, 36, 1);
  JOYCAPSA caps{};
  // Only the full size of JOYCAPSA is accepted.
  EXPECT_EQ(joyGetDevCapsA(1, &caps, 400), MMSYSERR_INVALPARAM);
  // Joystick ids count from 0 in provider order, so 1 is "Second".
  ASSERT_EQ(joyGetDevCapsA(1, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Second");
  EXPECT_EQ(caps.wXmin, 0u);
  EXPECT_EQ(caps.wXmax, 65535u);
  // Of 36 buttons the count stops at 32, the bits of the button mask.
  EXPECT_EQ(caps.wNumButtons, 32u);  // the mask holds no more
  EXPECT_EQ(caps.wNumAxes, 3u);
  EXPECT_TRUE(caps.wCaps & JOYCAPS_HASZ);
  EXPECT_TRUE(caps.wCaps & JOYCAPS_HASPOV);
  // Id 2 is within range but has no stick behind it; 16 is out of range.
  EXPECT_EQ(joyGetDevCapsA(2, &caps, sizeof caps), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetDevCapsA(16, &caps, sizeof caps), JOYERR_PARMS);

  Sticks.SetAxis(id, 0, -32768);
  Sticks.SetAxis(id, 1, 32767);
  Sticks.SetButton(id, 0, true);
  Sticks.SetButton(id, 31, true);
  // Button 33 lies past the 32-bit mask: the mask shows buttons 0 and 31, and the count reads 2
  // with three held.
  Sticks.SetButton(id, 33, true);
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = 0x4C7;
  ASSERT_EQ(joyGetPosEx(1, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwYpos, 65535u);
  // Z was never set, so its raw 0 maps to the middle of 0..65535.
  EXPECT_EQ(info.dwZpos, 32768u);
  EXPECT_EQ(info.dwButtons, 0x80000001u);
  EXPECT_EQ(info.dwButtonNumber, 2u);
  EXPECT_EQ(info.dwPOV, JOY_POVCENTERED);
  Sticks.SetPov(id, 0, 27000);
  ASSERT_EQ(joyGetPosEx(1, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwPOV, 27000u);
  // A size other than JOYINFOEX's is refused.
  info.dwSize = 48;
  EXPECT_EQ(joyGetPosEx(1, &info), MMSYSERR_INVALPARAM);
  info.dwSize = sizeof info;
  Sticks.Detach(id);
  EXPECT_EQ(joyGetPosEx(1, &info), JOYERR_UNPLUGGED);
}

}  // namespace
