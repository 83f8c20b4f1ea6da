// Where joysticks come from. The DirectInput stand-in and the multimedia joystick calls read
// game controllers through one small provider: a list of attached devices, a reading of
// each, and rumble for the ones that can push back.
//   - Each backend may register a provider under its name; the one of the selected backend
//     is used (the SDL backend registers SDL's joysticks, the headless backend none).
//   - Tests and scripted runs install their own (TScriptedJoystickProvider) over that.
// Header only, so a backend can register without linking the input library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Backend.h"
#include "platform/core/WinTypes.h"

namespace platform {

// Axes in DirectInput's order: X, Y, Z, rotation X, Y, Z, then two sliders.
constexpr int kJoystickMaxAxes = 8;
constexpr int kJoystickMaxButtons = 128;
constexpr int kJoystickMaxPovs = 4;
constexpr std::uint32_t kPovCentred = 0xFFFFFFFFu;

struct TJoystickDeviceInfo {
  // Stable across re-plugging: a device pulled out and plugged back in comes back under its
  // old id (DirectInput's instance GUID is made of it); never passed to another kind of device.
  std::uint32_t Id = 0;
  std::string Name;
  GUID Product{};
  int Axes = 0;     // 0..8
  int Buttons = 0;  // 0..128
  int Povs = 0;     // 0..4
  bool Rumble = false;
};

struct TJoystickSample {
  std::int32_t Axes[kJoystickMaxAxes] = {};  // -32768..32767, 0 at rest
  // Hundredths of a degree clockwise from straight ahead; kPovCentred when released.
  std::uint32_t Povs[kJoystickMaxPovs] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  std::uint8_t Buttons[kJoystickMaxButtons] = {};  // non-zero: down
};

class TJoystickProvider {
 public:
  virtual ~TJoystickProvider() = default;
  // Takes in what the hardware reported since the last call (motion, plugging).
  virtual void Update() = 0;
  // The attached devices, in a stable order (the order DirectInput enumerates them).
  virtual std::vector<TJoystickDeviceInfo> Devices() = 0;
  // False when the device is no longer attached.
  virtual bool Read(std::uint32_t Id, TJoystickSample& Sample) = 0;
  // Both motors' strengths (0..65535) for DurationMs (0xFFFFFFFF: until changed); 0, 0
  // stops. False when the device cannot rumble or is gone.
  virtual bool Rumble(std::uint32_t Id, std::uint16_t Low, std::uint16_t High, std::uint32_t DurationMs) = 0;
};

namespace joystick_detail {
inline TJoystickProvider*& Installed() {
  static TJoystickProvider* p = nullptr;
  return p;
}
inline std::vector<std::pair<std::string, TJoystickProvider*>>& Registered() {
  static std::vector<std::pair<std::string, TJoystickProvider*>> r;
  return r;
}
}  // namespace joystick_detail

// A backend's provider, used while that backend is selected (replaces an earlier one).
inline void RegisterJoystickProvider(const char* BackendName, TJoystickProvider* Provider) {
  for (auto& entry : joystick_detail::Registered())
    if (entry.first == BackendName) {
      entry.second = Provider;
      return;
    }
  joystick_detail::Registered().emplace_back(BackendName, Provider);
}

// Puts Provider in front of the backend's (nullptr: the backend's again). Not owned.
inline void SetJoystickProvider(TJoystickProvider* Provider) { joystick_detail::Installed() = Provider; }

// The provider in use; nullptr when no joystick can be attached.
inline TJoystickProvider* CurrentJoystickProvider() {
  if (TJoystickProvider* p = joystick_detail::Installed()) return p;
  const char* backend = Backend().Name;
  for (auto& entry : joystick_detail::Registered())
    if (backend && entry.first == backend) return entry.second;
  return nullptr;
}

}  // namespace platform
