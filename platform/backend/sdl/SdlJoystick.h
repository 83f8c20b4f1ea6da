// SDL's joysticks as the joystick provider of the SDL backend: the DirectInput stand-in and
// the multimedia joystick calls read them while the SDL backend is selected. Axes, buttons
// and hats come from SDL's joystick API as the device reports them; force feedback is
// played on the device's rumble motors.
#pragma once

#include "platform/dinput/JoystickProvider.h"

namespace platform::sdl {

// The provider (registered under "sdl" when the SDL backend starts). SDL's joystick
// subsystem is started on first use.
TJoystickProvider& JoystickProvider();

}  // namespace platform::sdl
