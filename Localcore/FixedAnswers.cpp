// The front operations that reach other hosts in the management library and
// that the local-only library still exports: each answers at once, reads
// nothing and leaves every output as it was.
#include "api/Status.h"
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"
#include "plat/export.h"

using namespace api;

// No host address can be built: there is no other host to reach.
KVT_EXPORT RM_STATUS RM_RemoteOOBHostAddr(const char* /*host*/, uint16_t /*port*/, RM_HostAddr* /*address*/) {
  return kStatusNotSupported;
}

KVT_EXPORT RM_STATUS RM_RemoteOOBHostAddrV2(const char* /*host*/, uint16_t /*port*/, RM_HostAddrV2* /*address*/) {
  return kStatusNotSupported;
}

// Nothing is sent, read or converted: every adapter is this host's.
KVT_EXPORT RM_STATUS RM_SendHBAFileA(RM_HostAddr /*host*/, HBA_WWN /*wwn*/, const char* /*destination*/,
                                     const char* /*localFile*/) {
  return kStatusOk;
}

KVT_EXPORT RM_STATUS RM_SendHBAFileW(RM_HostAddr /*host*/, HBA_WWN /*wwn*/, const char16_t* /*destination*/,
                                     const char16_t* /*localFile*/) {
  return kStatusOk;
}

KVT_EXPORT RM_STATUS RM_IsDefaultSesPassword(RM_HostAddr /*host*/, HBA_WWN /*wwn*/, uint32_t* /*isDefault*/) {
  return kStatusOk;
}

// The fabric's ports are not searched: the result is never written.
KVT_EXPORT RM_STATUS RM_GetAdapterFiSpySwitch(HBA_WWN /*wwn*/, HBA_WWN* /*device*/) { return kStatusNotSupported; }
