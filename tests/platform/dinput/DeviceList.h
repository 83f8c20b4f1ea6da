// The devices DirectInput enumerates, gathered into a list for a test to look at.
#pragma once

#include <vector>

#include "platform/dinput/DInput.h"

namespace testing_support {

inline std::vector<platform::DIDEVICEINSTANCEA> EnumDevices(platform::IDirectInput* DI, platform::DWORD Type,
                                                            platform::DWORD Flags) {
  std::vector<platform::DIDEVICEINSTANCEA> found;
  DI->EnumDevices(
      Type,
      [](const platform::DIDEVICEINSTANCEA* I, void* Ref) -> platform::BOOL {
        static_cast<std::vector<platform::DIDEVICEINSTANCEA>*>(Ref)->push_back(*I);
        return platform::DIENUM_CONTINUE;
      },
      &found, Flags);
  return found;
}

}  // namespace testing_support
