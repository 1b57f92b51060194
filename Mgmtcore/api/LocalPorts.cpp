/*
 * Answers whether a WWN is a port of this host, judged by its board number.
 */
#include "api/LocalPorts.h"

#include "api/Status.h"
#include "core/LocalAdapterTable.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

namespace api {

// Board 0 is a valid board; a null WWN is simply not local.
bool IsLocalPort(const uint8_t* wwn) { return wwn != nullptr && core::GetBoardNumberFromWwn(wwn) >= 0; }

}  // namespace api

KVT_EXPORT RM_STATUS RM_IsLocalHBA(HBA_WWN wwn, uint32_t* isLocal) {
  if (isLocal != nullptr) *isLocal = api::IsLocalPort(wwn.wwn) ? 1 : 0;
  return api::kStatusOk;
}
