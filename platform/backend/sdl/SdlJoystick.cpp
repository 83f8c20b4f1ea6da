#include "platform/backend/sdl/SdlJoystick.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace platform::sdl {

namespace {

std::uint32_t PovOfHat(Uint8 Hat) {
  switch (Hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kPovCentred;
  }
}

class TSdlJoystickProvider final : public TJoystickProvider {
 public:
  void Update() override {
    if (!Ready()) return;
    SDL_JoystickUpdate();
    Sync();
  }

  std::vector<TJoystickDeviceInfo> Devices() override {
    std::vector<TJoystickDeviceInfo> v;
    if (!Ready()) return v;
    SDL_JoystickUpdate();  // takes in devices plugged in since
    Sync();
    for (const TOpen& o : FOpen) {
      TJoystickDeviceInfo info;
      info.Id = static_cast<std::uint32_t>(o.Id);
      const char* name = SDL_JoystickName(o.Joystick);
      info.Name = name ? name : "Joystick";
      const SDL_JoystickGUID guid = SDL_JoystickGetGUID(o.Joystick);
      const Uint8* b = guid.data;
      info.Product.Data1 = static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) | (std::uint32_t{b[3]} << 24);
      info.Product.Data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
      info.Product.Data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
      std::copy(b + 8, b + 16, info.Product.Data4);
      info.Axes = std::clamp(SDL_JoystickNumAxes(o.Joystick), 0, kJoystickMaxAxes);
      info.Buttons = std::clamp(SDL_JoystickNumButtons(o.Joystick), 0, kJoystickMaxButtons);
      info.Povs = std::clamp(SDL_JoystickNumHats(o.Joystick), 0, kJoystickMaxPovs);
      info.Rumble = SDL_JoystickHasRumble(o.Joystick) == SDL_TRUE;
      v.push_back(info);
    }
    return v;
  }

  bool Read(std::uint32_t Id, TJoystickSample& Sample) override {
    SDL_Joystick* j = Find(Id);
    if (!j) return false;
    Sample = TJoystickSample();
    int axes = std::min(SDL_JoystickNumAxes(j), kJoystickMaxAxes);
    for (int i = 0; i < axes; ++i) Sample.Axes[i] = SDL_JoystickGetAxis(j, i);
    int buttons = std::min(SDL_JoystickNumButtons(j), kJoystickMaxButtons);
    for (int i = 0; i < buttons; ++i) Sample.Buttons[i] = SDL_JoystickGetButton(j, i);
    int hats = std::min(SDL_JoystickNumHats(j), kJoystickMaxPovs);
    for (int i = 0; i < hats; ++i) Sample.Povs[i] = PovOfHat(SDL_JoystickGetHat(j, i));
    return true;
  }

  bool Rumble(std::uint32_t Id, std::uint16_t Low, std::uint16_t High, std::uint32_t DurationMs) override {
    SDL_Joystick* j = Find(Id);
    return j && SDL_JoystickRumble(j, Low, High, DurationMs) == 0;
  }

 private:
  struct TOpen {
    SDL_JoystickID Id;
    SDL_Joystick* Joystick;
  };

  // Starts SDL's joysticks once; after SDL has been shut down its joysticks are gone, and
  // the subsystem starts again.
  bool Ready() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) return true;
    FOpen.clear();  // freed by SDL's shutdown
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    // Joysticks are polled; their events would only pile up in the window's queue.
    SDL_JoystickEventState(SDL_IGNORE);
    return true;
  }

  // Opens what was plugged in and closes what was pulled out, keeping SDL's device order.
  void Sync() {
    std::vector<TOpen> open;
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      auto it = std::find_if(FOpen.begin(), FOpen.end(), [id](const TOpen& o) { return o.Id == id; });
      if (it != FOpen.end()) {
        open.push_back(*it);
        FOpen.erase(it);
      } else if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
        open.push_back({SDL_JoystickInstanceID(j), j});
      }
    }
    for (const TOpen& gone : FOpen) SDL_JoystickClose(gone.Joystick);
    FOpen = std::move(open);
  }

  SDL_Joystick* Find(std::uint32_t Id) {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return nullptr;
    for (const TOpen& o : FOpen)
      if (static_cast<std::uint32_t>(o.Id) == Id) return SDL_JoystickGetAttached(o.Joystick) ? o.Joystick : nullptr;
    return nullptr;
  }

  std::vector<TOpen> FOpen;
};

}  // namespace

TJoystickProvider& JoystickProvider() {
  static TSdlJoystickProvider provider;
  return provider;
}

}  // namespace platform::sdl
