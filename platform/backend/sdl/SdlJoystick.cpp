#include "platform/backend/sdl/SdlJoystick.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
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
      info.Id = o.Id;
      const char* name = SDL_JoystickName(o.Joystick);
      info.Name = name ? name : "Joystick";
      const Uint8* b = o.Guid.data;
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
    SDL_JoystickID Instance;
    std::uint32_t Id;  // ours, which outlives SDL's instance
    SDL_JoystickGUID Guid;
    SDL_Joystick* Joystick;
  };
  // A device that was pulled out: its id waits for a device of the same kind.
  struct TGone {
    std::uint32_t Id;
    SDL_JoystickGUID Guid;
  };

  // Starts SDL's joysticks once; after SDL has been shut down its joysticks are gone, and
  // the subsystem starts again (they come back under their ids).
  bool Ready() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) return true;
    for (const TOpen& o : FOpen) FGone.push_back({o.Id, o.Guid});  // freed by SDL's shutdown
    FOpen.clear();
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    // Joysticks are polled; their events would only pile up in the window's queue.
    SDL_JoystickEventState(SDL_IGNORE);
    return true;
  }

  // Opens what was plugged in and closes what was pulled out, keeping SDL's device order.
  // SDL numbers a pad afresh each time it is plugged in, but DirectInput's instance GUID
  // (made of our id) has to survive that, or a device created before the pad was pulled
  // out would never read again.
  void Sync() {
    std::vector<SDL_JoystickID> present;
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) present.push_back(SDL_JoystickGetDeviceInstanceID(i));
    // Departures first: a pad pulled out and pushed back in between two looks gets its id
    // back in this same look.
    std::erase_if(FOpen, [&](const TOpen& o) {
      if (std::find(present.begin(), present.end(), o.Instance) != present.end()) return false;
      SDL_JoystickClose(o.Joystick);
      FGone.push_back({o.Id, o.Guid});
      return true;
    });
    std::vector<TOpen> open;
    for (int i = 0; i < n; ++i) {
      auto it = std::find_if(FOpen.begin(), FOpen.end(), [&](const TOpen& o) { return o.Instance == present[i]; });
      if (it != FOpen.end()) {
        open.push_back(*it);
      } else if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
        SDL_JoystickGUID guid = SDL_JoystickGetGUID(j);
        open.push_back({SDL_JoystickInstanceID(j), IdFor(guid), guid, j});
      }
    }
    FOpen = std::move(open);
  }

  // The id of a device of kind Guid just plugged in: the one of the same kind that was
  // pulled out longest ago (identical pads get theirs back in the order they went), or a
  // new one. An id never passes to another kind of device.
  std::uint32_t IdFor(const SDL_JoystickGUID& Guid) {
    auto it = std::find_if(FGone.begin(), FGone.end(), [&](const TGone& g) {
      return std::memcmp(g.Guid.data, Guid.data, sizeof Guid.data) == 0;
    });
    if (it == FGone.end()) return FNextId++;
    std::uint32_t id = it->Id;
    FGone.erase(it);
    return id;
  }

  SDL_Joystick* Find(std::uint32_t Id) {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return nullptr;
    for (const TOpen& o : FOpen)
      if (o.Id == Id) return SDL_JoystickGetAttached(o.Joystick) ? o.Joystick : nullptr;
    return nullptr;
  }

  std::vector<TOpen> FOpen;  // in SDL's order
  std::vector<TGone> FGone;  // in the order they went
  std::uint32_t FNextId = 1;
};

}  // namespace

TJoystickProvider& JoystickProvider() {
  static TSdlJoystickProvider provider;
  return provider;
}

}  // namespace platform::sdl
