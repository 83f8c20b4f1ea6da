// Inside the DirectInput stand-in: what every device (keyboard, mouse, joystick) does the
// same way — its interfaces, the data format's mapping onto its objects, the cooperative
// level's rules and when acquisition holds. Each device keeps only what is its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/Windows.h"
#include "platform/dinput/DInput.h"
#include "platform/dinput/DInputJoystick.h"

namespace platform::dinput_detail {

// DIERR_INVALIDPARAM unless Flags asks for exactly one of exclusive/non-exclusive and one of
// foreground/background, Wnd is a top-level window or none, and a window is given where
// exclusive or foreground access needs one.
HRESULT CheckCooperativeLevel(HWND Wnd, DWORD Flags);

// Whether a device acquired with Flags over Wnd has lost its input: its foreground
// window is no longer in front, or the window has gone.
bool FocusLost(HWND Wnd, DWORD Flags);

// Whether a property call's header is unusable.
inline bool BadPropertyHeader(const DIPROPHEADER* Header) {
  return !Header || Header->dwHeaderSize != sizeof(DIPROPHEADER);
}

// Clears Caps for the device to fill in, keeping its size. False when Caps is missing or
// of a size no version of the structure has.
inline bool ClearCaps(DIDEVCAPS* Caps) {
  if (!Caps || (Caps->dwSize != sizeof(DIDEVCAPS) && Caps->dwSize != 24)) return false;
  DWORD size = Caps->dwSize;
  std::memset(Caps, 0, size);
  Caps->dwSize = size;
  return true;
}

// A device over its objects (each with a `const GUID* Guid` and a `DWORD Type`, DIDFT_*
// with the instance), counted among the live objects.
template <class TObject>
class TDeviceBase : public TRefCounted<IDirectInputDevice2> {
 public:
  TDeviceBase() { ++LiveObjects(); }
  ~TDeviceBase() override { --LiveObjects(); }

  HRESULT QueryInterface(const GUID& Iid, void** Object) override {
    if (!Object) return DIERR_INVALIDPARAM;
    if (Iid == IID_IDirectInputDeviceA || Iid == IID_IDirectInputDevice2A || Iid == IID_IDirectInputDevice7A) {
      AddRef();
      *Object = static_cast<IDirectInputDevice2*>(this);
      return DI_OK;
    }
    *Object = nullptr;
    return DIERR_NOINTERFACE;
  }

 protected:
  // EnumObjects over the objects of the kinds Flags names (all when none): Describe(Index,
  // Info) fills in what is the device's own (offset, flags, name) and says whether the
  // object is listed at all.
  template <class Describe>
  HRESULT EnumObjectsWith(LPDIENUMDEVICEOBJECTSCALLBACKA Callback, void* Ref, DWORD Flags, Describe Fill) {
    if (!Callback) return DIERR_INVALIDPARAM;
    DWORD kinds = Flags & 0xFF;
    for (std::size_t i = 0; i < FObjects.size(); ++i) {
      const TObject& o = FObjects[i];
      if (kinds && !(o.Type & kinds)) continue;
      DIDEVICEOBJECTINSTANCEA info{};
      info.dwSize = sizeof info;
      info.guidType = *o.Guid;
      info.dwType = o.Type;
      if (!Fill(i, info)) continue;
      if (Callback(&info, Ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  struct TMapped {
    std::size_t Object;
    DWORD Offset;
  };

  // Takes Format's layout: each of its objects is matched to the first free device object
  // of its kind, instance and GUID; one that matches none fails the whole format unless it
  // is optional. Objects of WideTypes take four aligned bytes, the rest one; with
  // PositionsOnly an object asking for velocity, acceleration or force matches nothing.
  HRESULT ApplyDataFormat(const DIDATAFORMAT* Format, DWORD WideTypes, bool PositionsOnly) {
    if (!Format || Format->dwSize != 24 || Format->dwObjSize != 16 || Format->dwDataSize == 0 ||
        Format->dwDataSize % 4 != 0 || (Format->dwNumObjs && !Format->rgodf))
      return DIERR_INVALIDPARAM;
    if (FAcquired) return DIERR_ACQUIRED;
    std::vector<TMapped> mapped;
    std::vector<bool> used(FObjects.size(), false);
    for (DWORD n = 0; n < Format->dwNumObjs; ++n) {
      const DIOBJECTDATAFORMAT& f = Format->rgodf[n];
      bool wide = (f.dwType & WideTypes) != 0;
      std::uint64_t end = static_cast<std::uint64_t>(f.dwOfs) + (wide ? 4 : 1);
      if (end > Format->dwDataSize || (wide && f.dwOfs % 4 != 0)) return DIERR_INVALIDPARAM;
      DWORD aspect = f.dwFlags & 0xF00;
      bool positionsWanted = !PositionsOnly || !aspect || aspect == DIDOI_ASPECTPOSITION;
      int found = -1;
      for (std::size_t i = 0; i < FObjects.size() && found < 0 && positionsWanted; ++i) {
        const TObject& o = FObjects[i];
        if (used[i]) continue;
        if ((f.dwType & 0xFF) && !(o.Type & f.dwType & 0xFF)) continue;
        if ((f.dwType & DIDFT_ANYINSTANCE) != DIDFT_ANYINSTANCE &&
            DIDFT_GETINSTANCE(f.dwType) != DIDFT_GETINSTANCE(o.Type))
          continue;
        if (f.pguid && *f.pguid != *o.Guid) continue;
        found = static_cast<int>(i);
      }
      if (found < 0) {
        if (f.dwType & DIDFT_OPTIONAL) continue;
        return DIERR_INVALIDPARAM;
      }
      used[static_cast<std::size_t>(found)] = true;
      mapped.push_back({static_cast<std::size_t>(found), f.dwOfs});
    }
    FMapped = std::move(mapped);
    FDataSize = Format->dwDataSize;
    FHasFormat = true;
    return DI_OK;
  }

  // DI_OK when Acquire may go on: a format is set, the device is not yet acquired
  // (DI_NOEFFECT) and a foreground device's window is in front.
  HRESULT CanAcquire() const {
    if (!FHasFormat) return DIERR_INVALIDPARAM;
    if (FAcquired) return DI_NOEFFECT;
    if ((FCoopFlags & DISCL_FOREGROUND) && (!FWnd || GetForegroundWindow() != FWnd)) return DIERR_OTHERAPPHASPRIO;
    return DI_OK;
  }

  bool FocusLost() const { return dinput_detail::FocusLost(FWnd, FCoopFlags); }

  // The object mapped at Offset in the data format, or none.
  const TObject* ObjectAtOffset(DWORD Offset) const {
    for (const auto& m : FMapped)
      if (m.Offset == Offset) return &FObjects[m.Object];
    return nullptr;
  }
  // Where the data format put Object, or -1.
  std::int64_t MappedOffset(std::size_t Object) const {
    for (const auto& m : FMapped)
      if (m.Object == Object) return m.Offset;
    return -1;
  }

  std::vector<TObject> FObjects;
  std::vector<TMapped> FMapped;
  DWORD FDataSize = 0;
  bool FHasFormat = false;
  bool FAcquired = false;
  bool FLost = false;  // taken away: the next read says so
  DWORD FBufferSize = 0;
  HWND FWnd = nullptr;
  DWORD FCoopFlags = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
};

}  // namespace platform::dinput_detail
