// SDL's joysticks through the DirectInput stand-in, with a virtual SDL joystick.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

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

TEST(SdlJoystick, VirtualJoystickReadsThroughDirectInputAndRumbles) {
  SelectBackend(&SdlBackend);
  ASSERT_EQ(CurrentJoystickProvider(), &sdl::JoystickProvider());  // registered for "sdl"
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();

  TRumbleLog log;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 2;
  desc.nbuttons = 6;
  desc.nhats = 1;
  desc.name = "Virtual Pad";
  desc.userdata = &log;
  desc.Rumble = RecordRumble;
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* handle = SDL_JoystickOpen(index);
  ASSERT_NE(handle, nullptr);

  IDirectInput* di = nullptr;
  ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &di, nullptr), DI_OK);
  IDirectInputDevice* d = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_Joystick, &d, nullptr), DI_OK);
  DIDEVCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(d->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwAxes, 2u);
  EXPECT_EQ(caps.dwButtons, 6u);
  EXPECT_EQ(caps.dwPOVs, 1u);
  EXPECT_TRUE(caps.dwFlags & DIDC_FORCEFEEDBACK);
  ASSERT_EQ(d->SetDataFormat(&c_dfDIJoystick2()), DI_OK);
  ASSERT_EQ(d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
  ASSERT_EQ(d->Acquire(), DI_OK);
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

  EXPECT_TRUE(sdl::JoystickProvider().Rumble(static_cast<std::uint32_t>(SDL_JoystickInstanceID(handle)), 1000, 2000, 100));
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

}  // namespace
