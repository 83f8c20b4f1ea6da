/*
 * Keeps the chosen backend table and falls back to headless; switching shuts the old backend down
 * before the new one starts.
 */
#include "platform/core/Backend.h"

namespace platform {
namespace {
const TBackendOps* gBackend = nullptr;
}

const TBackendOps& Backend() { return gBackend ? *gBackend : HeadlessBackend; }

void SelectBackend(const TBackendOps* Ops) {
  const TBackendOps* next = Ops ? Ops : &HeadlessBackend;
  if (next == &Backend()) return;
  Backend().Shutdown();
  gBackend = next;
  Backend().Init();
}

}  // namespace platform
