#include "server/ClientTransportUse.h"

#include <mutex>

#include "remote/transport/OobCache.h"
#include "remote/transport/OobStatus.h"

namespace agent {

namespace {
std::mutex gUseMu;
uint32_t gUses = 0;
bool gStartedByUse = false;
}  // namespace

uint32_t AcquireClientTransport() {
  std::lock_guard<std::mutex> lock(gUseMu);
  if (gUses == 0) {
    const uint32_t status = InitOOBTransport();
    if (status != 0 && status != kOobAlreadyStarted) return status;
    gStartedByUse = status == 0;
  }
  ++gUses;
  return 0;
}

void ReleaseClientTransport() {
  std::lock_guard<std::mutex> lock(gUseMu);
  if (gUses == 0 || --gUses != 0) return;
  if (gStartedByUse) ExitOOBTransport();
  gStartedByUse = false;
}

}  // namespace agent
