// Inside the DirectInput stand-in: the joystick devices over the current joystick
// provider, for the DirectInput object to enumerate and create.
#pragma once

#include <functional>

#include "platform/dinput/DInput.h"

namespace platform::dinput_detail {

// The count behind DInputLiveObjects.
int& LiveObjects();

// The instance GUID DirectInput gives the provider's device Id.
GUID JoystickInstanceGuid(std::uint32_t Id);

// Calls Proc for every attached joystick (only those that push back when ForceFeedbackOnly),
// in the provider's order, until it returns DIENUM_STOP.
void EnumJoysticks(bool ForceFeedbackOnly, const std::function<BOOL(const DIDEVICEINSTANCEA&)>& Proc);

// A device for a joystick's instance GUID, or GUID_Joystick for the first joystick.
// DIERR_DEVICENOTREG when no attached joystick answers to Guid.
HRESULT CreateJoystick(const GUID& Guid, IDirectInputDevice** Device);

// DI_OK when Guid names an attached joystick, DI_NOTATTACHED when it names one that has
// gone, DIERR_DEVICENOTREG when it names none.
HRESULT JoystickStatus(const GUID& Guid);

// Takes acquisition from a joystick device as the system does (effects stop; the next read
// says DIERR_INPUTLOST). False when Device is not a joystick.
bool LoseJoystick(IDirectInputDevice* Device);

}  // namespace platform::dinput_detail
