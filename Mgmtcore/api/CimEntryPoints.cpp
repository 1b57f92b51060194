// The CIM host table's RM_ exports: each forwards to the table's own export
// (cim/CimHostTable.cpp) and returns its answer unchanged.
#include "api/Branches.h"
#include "api/HostAddress.h"
#include "api/Status.h"
#include "cim/CimHostTable.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

KVT_EXPORT RM_STATUS RM_HandleCimHostEntry(CIMCredentials* entry, uint32_t operation) {
  return HandleCimHostEntry(entry, static_cast<int32_t>(operation));
}

KVT_EXPORT RM_STATUS RM_GetCimHostEntry(CIMCredentials* host, CIMCredentials* entry) {
  return GetCimHostEntry(host != nullptr ? host->IpAddress : nullptr, entry);
}

KVT_EXPORT RM_STATUS RM_InitCimLookupTable(void) { return InitCimLookupTable(); }
KVT_EXPORT void RM_DeleteCimLookupTable(void) { DeleteCimLookupTable(); }
KVT_EXPORT RM_STATUS RM_ClearCimLookupTable(void) { return ClearCimLookupTable(); }
KVT_EXPORT RM_STATUS RM_GetCimCount(uint32_t* count) { return GetCimCount(count); }

KVT_EXPORT RM_STATUS RM_GetCimEntries(uint32_t count, CIMCredentials** entries) {
  return GetCimEntries(count, entries);
}

KVT_EXPORT RM_STATUS GetRemoteCimServerHostName(RM_HostAddr host, char* name) {
  if (name == nullptr) return api::kStatusError;
  return api::Cim().GetRemoteCimServerHostName(host, name);
}

KVT_EXPORT RM_STATUS RM_GetRemoteCimServerHostName(RM_HostAddr host, char* name) {
  return GetRemoteCimServerHostName(host, name);
}

// A host that is not a CIM host is answered at once, without any traffic.
KVT_EXPORT RM_STATUS RM_IsCIMServerRunning(RM_HostAddr host) {
  if (!api::IsCimAddress(host)) return api::kStatusError;
  return api::Cim().IsCIMServerRunning(host);
}
