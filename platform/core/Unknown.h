// The reference-counted interface every DirectX stand-in object answers to, and the
// counting that most of them share: created with one reference, freed at the last Release.
#pragma once

#include "platform/core/WinTypes.h"

namespace platform {

using ULONG = std::uint32_t;

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const GUID& Iid, void** Object) = 0;
  virtual ULONG AddRef() = 0;
  // Frees the object when the last reference goes.
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

template <class Interface>
class TRefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++FRefs; }
  ULONG Release() override {
    const ULONG r = --FRefs;
    if (r == 0) delete this;
    return r;
  }

 private:
  ULONG FRefs = 1;
};

}  // namespace platform
