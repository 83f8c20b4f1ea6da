/*
 * Keeps attached and detached devices in two lists of info-plus-sample records. Ids come from a
 * counter starting at 1 and are not reused, so a reattached device keeps its id. Every setter,
 * Read and Rumble look the id up among attached devices only, so a detached or unknown id changes
 * nothing or returns false. Devices lists the attached ones in attach order, which is the order a
 * consumer indexing that list sees as joystick numbers.
 */
#include "platform/dinput/ScriptedJoystick.h"

#include <algorithm>

namespace platform {

std::uint32_t TScriptedJoystickProvider::Attach(const std::string& Name, int Axes, int Buttons, int Povs,
                                                bool Rumble) {
  TDevice d;
  d.Info.Id = FNextId++;
  d.Info.Name = Name;
  d.Info.Product = GUID{0x5C0A0000u | d.Info.Id, 0x5C1E, 0x7E57, {0, 0, 0, 0, 0, 0, 0, 1}};
  // Negative counts become 0, and larger ones are capped at the provider-wide maxima.
  d.Info.Axes = std::clamp(Axes, 0, kJoystickMaxAxes);
  d.Info.Buttons = std::clamp(Buttons, 0, kJoystickMaxButtons);
  d.Info.Povs = std::clamp(Povs, 0, kJoystickMaxPovs);
  d.Info.Rumble = Rumble;
  FDevices.push_back(d);
  return d.Info.Id;
}

void TScriptedJoystickProvider::Detach(std::uint32_t Id) {
  auto it = std::find_if(FDevices.begin(), FDevices.end(), [Id](const TDevice& d) { return d.Info.Id == Id; });
  if (it == FDevices.end()) return;
  // The device keeps its last sample while detached. An unknown or already detached id is ignored.
  FDetached.push_back(*it);
  FDevices.erase(it);
}

bool TScriptedJoystickProvider::Reattach(std::uint32_t Id) {
  auto it = std::find_if(FDetached.begin(), FDetached.end(), [Id](const TDevice& d) { return d.Info.Id == Id; });
  if (it == FDetached.end()) return false;
  TDevice d = *it;
  FDetached.erase(it);
  // The sample is reset, so the device comes back at rest.
  d.Sample = TJoystickSample();
  // Appended at the end, so devices listed after its old place each move up one position.
  FDevices.push_back(d);
  return true;
}

TScriptedJoystickProvider::TDevice* TScriptedJoystickProvider::Find(std::uint32_t Id) {
  for (auto& d : FDevices)
    if (d.Info.Id == Id) return &d;
  return nullptr;
}

void TScriptedJoystickProvider::SetAxis(std::uint32_t Id, int Axis, std::int32_t Value) {
  TDevice* d = Find(Id);
  // Indices past the device's own counts are ignored: axis 2 on a 2-axis device changes nothing.
  if (d && Axis >= 0 && Axis < d->Info.Axes) d->Sample.Axes[Axis] = std::clamp<std::int32_t>(Value, -32768, 32767);
}

void TScriptedJoystickProvider::SetButton(std::uint32_t Id, int Button, bool Down) {
  TDevice* d = Find(Id);
  if (d && Button >= 0 && Button < d->Info.Buttons) d->Sample.Buttons[Button] = Down ? 1 : 0;
}

void TScriptedJoystickProvider::SetPov(std::uint32_t Id, int Pov, std::uint32_t Value) {
  TDevice* d = Find(Id);
  if (d && Pov >= 0 && Pov < d->Info.Povs) d->Sample.Povs[Pov] = Value;
}

std::vector<TJoystickDeviceInfo> TScriptedJoystickProvider::Devices() {
  std::vector<TJoystickDeviceInfo> v;
  for (const auto& d : FDevices) v.push_back(d.Info);
  return v;
}

// Hands out a copy of the sample, so later setter calls do not change what the caller holds.
bool TScriptedJoystickProvider::Read(std::uint32_t Id, TJoystickSample& Sample) {
  TDevice* d = Find(Id);
  if (!d) return false;
  Sample = d->Sample;
  return true;
}

bool TScriptedJoystickProvider::Rumble(std::uint32_t Id, std::uint16_t Low, std::uint16_t High,
                                       std::uint32_t DurationMs) {
  TDevice* d = Find(Id);
  // Logs only for an attached device created with Rumble true.
  if (!d || !d->Info.Rumble) return false;
  FRumbleLog.push_back({Id, Low, High, DurationMs});
  return true;
}

}  // namespace platform
