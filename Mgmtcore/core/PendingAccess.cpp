#include "core/PendingAccess.h"

#include <cstring>

namespace core::pending {

int SLI_CFG_GetPortNumber(uint32_t) { return -1; }

uint32_t SLI_CFG_GetPortName(uint32_t, uint8_t* name) {
  if (name == nullptr) return 4;
  std::memset(name, 0, 4);
  return 1;
}

int SLI_CFG_GetOEMIndicator(uint32_t) { return 0; }

uint32_t SC_Perform_FcoeSetDPortMode(uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) { return 1; }

uint32_t FFS_ReadVPD(uint32_t, const char*, uint8_t*, uint32_t, uint32_t*) { return 1; }

int BFS_ReadConfigRegion(uint32_t, uint32_t, uint32_t, uint32_t*, uint8_t*) { return 1; }

uint32_t SC_PerformCommonGetCntlAddlAttributes(uint32_t, CntlAddlAttributes*) { return 2; }

uint32_t SC_GetBootBiosEnable(uint32_t, uint8_t*) { return 2; }

uint32_t SLI_CFG_GetFwVersion(uint32_t, char*) { return 1; }

uint32_t ReadFECState(const uint8_t*, uint8_t*) { return 1; }

uint32_t SetFECFeature(const uint8_t*, uint8_t) { return 251; }

uint32_t SetForcedLinkSpeed(const uint8_t*, uint16_t) { return 251; }

}  // namespace core::pending
