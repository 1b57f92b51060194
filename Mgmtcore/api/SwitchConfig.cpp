// The switch-configuration operations and the SES process test: no
// adapter of this system offers them, so each answers 2 and touches
// nothing, in both management libraries.
#include "api/Status.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

KVT_EXPORT RM_STATUS RM_GetSwitchConfigParams(RM_HostAddr, HBA_WWN, void*, uint32_t*) { return kStatusNotSupported; }
KVT_EXPORT RM_STATUS RM_SetSwitchConfigParam(RM_HostAddr, HBA_WWN, void*) { return kStatusNotSupported; }
KVT_EXPORT RM_STATUS RM_SetMultSwitchConfigParams(RM_HostAddr, HBA_WWN, void*, uint32_t) {
  return kStatusNotSupported;
}
KVT_EXPORT RM_STATUS RM_IsSesProcess(RM_HostAddr, HBA_WWN, uint32_t*) { return kStatusNotSupported; }
