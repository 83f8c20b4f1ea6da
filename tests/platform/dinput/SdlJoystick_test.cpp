// SDL's joysticks through the DirectInput stand-in, with a virtual SDL joystick.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/backend/sdl/SdlJoystick.h"
#include "platform/dinput/DInput.h"
#include "platform/dinput/MMJoystick.h"

using namespace platform;

namespace {

struct TRumbleLog {
  std::vector<std::pair<Uint16, Uint16>> Calls;
};

int SDLCALL RecordRumble(void* User, Uint16 Low, Uint16 High) {
  static_cast<TRumbleLog*>(User)->Calls.emplace_back(Low, High);
  return 0;
}

// A plain virtual pad; pads of one name are of one kind (SDL's joystick GUID).
SDL_VirtualJoystickDesc PadDesc(const char* Name) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 2;
  desc.nbuttons = 4;
  desc.name = Name;
  return desc;
}

// Plugs a virtual pad in; SDL's instance id of it.
SDL_JoystickID Plug(const SDL_VirtualJoystickDesc& Desc) {
  int index = SDL_JoystickAttachVirtualEx(&Desc);
  EXPECT_GE(index, 0) << SDL_GetError();
  return index < 0 ? -1 : SDL_JoystickGetDeviceInstanceID(index);
}

// Plugs a virtual pad in and opens it as the program's own handle on it (nullptr, and a
// failure, when either fails); Index: SDL's device index of it.
SDL_Joystick* PlugAndOpen(const SDL_VirtualJoystickDesc& Desc, int& Index) {
  Index = SDL_JoystickAttachVirtualEx(&Desc);
  if (Index < 0) {
    ADD_FAILURE() << SDL_GetError();
    return nullptr;
  }
  SDL_Joystick* handle = SDL_JoystickOpen(Index);
  EXPECT_NE(handle, nullptr) << SDL_GetError();
  return handle;
}

void Unplug(SDL_JoystickID Instance) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == Instance) {
      SDL_JoystickDetachVirtual(i);
      return;
    }
  ADD_FAILURE() << "no pad " << Instance;
}

void UnplugAllVirtual() {
  for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
    if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
}

// The provider's ids of the attached pads called Name, in its order.
std::vector<std::uint32_t> IdsNamed(const std::string& Name) {
  std::vector<std::uint32_t> ids;
  for (const auto& d : sdl::JoystickProvider().Devices())
    if (d.Name == Name) ids.push_back(d.Id);
  return ids;
}

// The instance GUIDs DirectInput enumerates for the joysticks called Name.
std::vector<GUID> InstancesNamed(IDirectInput* DI, const std::string& Name) {
  std::vector<GUID> guids;
  for (const auto& i : testing_support::EnumDevices(DI, DIDEVTYPE_JOYSTICK, DIEDFL_ATTACHEDONLY))
    if (Name == i.tszInstanceName) guids.push_back(i.guidInstance);
  return guids;
}

// The joystick Instance with the extended format, acquired in the background; nullptr
// (and a failure) when any step fails.
IDirectInputDevice* AcquiredJoystick(IDirectInput* DI, const GUID& Instance) {
  IDirectInputDevice* d = nullptr;
  if (DI->CreateDevice(Instance, &d, nullptr) != DI_OK) {
    ADD_FAILURE() << "no device";
    return nullptr;
  }
  if (d->SetDataFormat(&c_dfDIJoystick2()) != DI_OK ||
      d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) != DI_OK || d->Acquire() != DI_OK) {
    ADD_FAILURE() << "the device cannot be acquired";
    d->Release();
    return nullptr;
  }
  return d;
}

TEST(SdlJoystick, VirtualJoystickReadsThroughDirectInputAndRumbles) {
  SelectBackend(&SdlBackend);
  ASSERT_EQ(CurrentJoystickProvider(), &sdl::JoystickProvider());  // registered for "sdl"
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();

  TRumbleLog log;
  SDL_VirtualJoystickDesc desc = PadDesc("Virtual Pad");
  desc.nbuttons = 6;
  desc.nhats = 1;
  desc.userdata = &log;
  desc.Rumble = RecordRumble;
  int index = -1;
  SDL_Joystick* handle = PlugAndOpen(desc, index);
  ASSERT_NE(handle, nullptr);

  IDirectInput* di = nullptr;
  ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &di, nullptr), DI_OK);
  IDirectInputDevice* d = AcquiredJoystick(di, GUID_Joystick);
  ASSERT_NE(d, nullptr);
  DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(d->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwAxes, 2u);
  EXPECT_EQ(caps.dwButtons, 6u);
  EXPECT_EQ(caps.dwPOVs, 1u);
  EXPECT_TRUE(caps.dwFlags & DIDC_FORCEFEEDBACK);
  auto* d2 = static_cast<IDirectInputDevice2*>(d);

  SDL_JoystickSetVirtualAxis(handle, 0, 32767);
  SDL_JoystickSetVirtualAxis(handle, 1, -32768);
  SDL_JoystickSetVirtualButton(handle, 2, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_RIGHTDOWN);
  ASSERT_EQ(d2->Poll(), DI_OK);
  DIJOYSTATE2 s{};
  ASSERT_EQ(d->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 65535);
  EXPECT_EQ(s.lY, 0);
  EXPECT_EQ(s.rgbButtons[2], 0x80);
  EXPECT_EQ(s.rgbButtons[0], 0);
  EXPECT_EQ(s.rgdwPOV[0], 13500u);

  // The multimedia calls see the same stick.
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNALL;
  ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 65535u);
  EXPECT_EQ(info.dwButtons, 4u);

  std::vector<std::uint32_t> ids = IdsNamed("Virtual Pad");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(sdl::JoystickProvider().Rumble(ids[0], 1000, 2000, 100));
  ASSERT_FALSE(log.Calls.empty());
  EXPECT_EQ(log.Calls.back(), (std::pair<Uint16, Uint16>{1000, 2000}));

  // Pulled out: the device is lost.
  SDL_JoystickClose(handle);
  SDL_JoystickDetachVirtual(index);
  d2->Poll();
  EXPECT_EQ(d->GetDeviceState(sizeof s, &s), DIERR_INPUTLOST);
  d->Release();
  di->Release();
  EXPECT_EQ(DInputLiveObjects(), 0);
  SelectBackend(nullptr);
}

// SDL numbers a pad afresh each time it is plugged in; a device the game created before
// the pad was pulled out must take it back, under the same instance GUID.
TEST(SdlJoystick, APadPluggedBackInIsReadByTheDeviceCreatedBefore) {
  SelectBackend(&SdlBackend);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const SDL_VirtualJoystickDesc desc = PadDesc("Replugged Pad");
  int index = -1;
  SDL_Joystick* handle = PlugAndOpen(desc, index);
  ASSERT_NE(handle, nullptr);

  IDirectInput* di = nullptr;
  ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &di, nullptr), DI_OK);
  const std::vector<GUID> before = InstancesNamed(di, "Replugged Pad");
  ASSERT_EQ(before.size(), 1u);
  IDirectInputDevice* d = AcquiredJoystick(di, before[0]);
  ASSERT_NE(d, nullptr);
  auto* d2 = static_cast<IDirectInputDevice2*>(d);
  SDL_JoystickSetVirtualAxis(handle, 0, 32767);
  d2->Poll();
  DIJOYSTATE2 s{};
  ASSERT_EQ(d->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 65535);

  // Gone: lost once, then not acquired, and it cannot be acquired.
  SDL_JoystickClose(handle);
  SDL_JoystickDetachVirtual(index);
  d2->Poll();
  EXPECT_EQ(d->GetDeviceState(sizeof s, &s), DIERR_INPUTLOST);
  EXPECT_EQ(d->Acquire(), DIERR_INPUTLOST);
  EXPECT_EQ(d->GetDeviceState(sizeof s, &s), DIERR_NOTACQUIRED);
  EXPECT_TRUE(InstancesNamed(di, "Replugged Pad").empty());
  EXPECT_EQ(di->GetDeviceStatus(before[0]), DI_NOTATTACHED);

  // Back in, with the stick held the other way. Acquire comes first, before anything has
  // polled or enumerated: it has to find the pad by itself.
  handle = PlugAndOpen(desc, index);
  ASSERT_NE(handle, nullptr);
  SDL_JoystickSetVirtualAxis(handle, 0, -32768);
  ASSERT_EQ(d->Acquire(), DI_OK);
  d2->Poll();
  ASSERT_EQ(d->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(InstancesNamed(di, "Replugged Pad"), before);
  EXPECT_EQ(di->GetDeviceStatus(before[0]), DI_OK);
  DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(d->GetCapabilities(&caps), DI_OK);
  EXPECT_TRUE(caps.dwFlags & DIDC_ATTACHED);

  d->Release();
  di->Release();
  EXPECT_EQ(DInputLiveObjects(), 0);
  SDL_JoystickClose(handle);
  UnplugAllVirtual();
  SelectBackend(nullptr);
}

TEST(SdlJoystick, IdsComeBackToTheSameKindOfPadInTheOrderTheyWent) {
  SelectBackend(&SdlBackend);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const SDL_VirtualJoystickDesc twin = PadDesc("Twin Pad"), other = PadDesc("Other Pad");
  SDL_JoystickID first = Plug(twin), second = Plug(twin);
  Plug(other);
  const std::vector<std::uint32_t> twins = IdsNamed("Twin Pad");
  ASSERT_EQ(twins.size(), 2u);
  ASSERT_EQ(IdsNamed("Other Pad").size(), 1u);
  const std::uint32_t odd = IdsNamed("Other Pad")[0];
  EXPECT_NE(twins[0], twins[1]);
  EXPECT_NE(odd, twins[0]);
  EXPECT_NE(odd, twins[1]);

  // Pulled out and pushed back in between two looks: its id again, in SDL's order.
  Unplug(first);
  first = Plug(twin);
  EXPECT_EQ(IdsNamed("Twin Pad"), (std::vector<std::uint32_t>{twins[1], twins[0]}));

  // The second twin goes before the first; a pad of another kind plugged in meanwhile
  // takes a new id, not theirs.
  Unplug(second);
  EXPECT_EQ(IdsNamed("Twin Pad"), (std::vector<std::uint32_t>{twins[0]}));
  Unplug(first);
  EXPECT_TRUE(IdsNamed("Twin Pad").empty());
  Plug(other);
  std::vector<std::uint32_t> others = IdsNamed("Other Pad");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0], odd);
  for (std::uint32_t taken : {twins[0], twins[1], odd}) EXPECT_NE(others[1], taken);

  // Twins plugged back in get the ids in the order they went; one more is new.
  Plug(twin);
  EXPECT_EQ(IdsNamed("Twin Pad"), (std::vector<std::uint32_t>{twins[1]}));
  Plug(twin);
  EXPECT_EQ(IdsNamed("Twin Pad"), (std::vector<std::uint32_t>{twins[1], twins[0]}));
  Plug(twin);
  std::vector<std::uint32_t> three = IdsNamed("Twin Pad");
  ASSERT_EQ(three.size(), 3u);
  for (std::uint32_t taken : {twins[0], twins[1], odd, others[1]}) EXPECT_NE(three[2], taken);

  UnplugAllVirtual();
  SelectBackend(nullptr);
}

}  // namespace
