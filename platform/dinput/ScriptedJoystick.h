// A joystick provider driven by hand: tests and scripted runs attach devices, move their
// axes, press their buttons and read back the rumble they were sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dinput/JoystickProvider.h"

namespace platform {

class TScriptedJoystickProvider : public TJoystickProvider {
 public:
  struct TRumble {
    std::uint32_t Id;
    std::uint16_t Low, High;
    std::uint32_t DurationMs;
  };

  // Attaches a device at the end of the list; returns its id.
  std::uint32_t Attach(const std::string& Name, int Axes = 2, int Buttons = 4, int Povs = 0, bool Rumble = false);
  void Detach(std::uint32_t Id);
  // Plugs a detached device back in, at the end of the list and at rest, under its old id
  // (as a pad pulled out and pushed back in is). False when Id is not detached.
  bool Reattach(std::uint32_t Id);
  // Out-of-range indices are ignored; axis values are clamped to -32768..32767.
  void SetAxis(std::uint32_t Id, int Axis, std::int32_t Value);
  void SetButton(std::uint32_t Id, int Button, bool Down);
  void SetPov(std::uint32_t Id, int Pov, std::uint32_t Value);

  // Every rumble command taken, in order.
  const std::vector<TRumble>& RumbleLog() const { return FRumbleLog; }
  int Updates() const { return FUpdates; }

  void Update() override { ++FUpdates; }
  std::vector<TJoystickDeviceInfo> Devices() override;
  bool Read(std::uint32_t Id, TJoystickSample& Sample) override;
  bool Rumble(std::uint32_t Id, std::uint16_t Low, std::uint16_t High, std::uint32_t DurationMs) override;

 private:
  struct TDevice {
    TJoystickDeviceInfo Info;
    TJoystickSample Sample;
  };
  TDevice* Find(std::uint32_t Id);

  std::vector<TDevice> FDevices;
  std::vector<TDevice> FDetached;
  std::vector<TRumble> FRumbleLog;
  std::uint32_t FNextId = 1;
  int FUpdates = 0;
};

}  // namespace platform
