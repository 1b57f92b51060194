// The disk-encryption operations: host-level pass-throughs to this host's
// encryption library. The RM_ form ignores its host and WWN (the library
// runs here, whatever the address names), traces its bare name and calls
// the LRM_ form, which hands its arguments to the bridge routine of the
// same name. Key files, policies and key texts never reach a trace.
#include "api/EncryptionBridge.h"
#include "api/LocalGates.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

#define KVT_STRIP(...) __VA_ARGS__

#define KVT_ENCRYPTION_OPERATION(name, parameters, arguments, fields) \
  KVT_EXPORT RM_STATUS LRM_##name parameters {                        \
    EncryptionCall call KVT_STRIP fields;                             \
    call.op = EncryptionOperation::name;                              \
    return Encryption().run(call);                                    \
  }                                                                   \
  KVT_EXPORT RM_STATUS RM_##name(RM_HostAddr, HBA_WWN, KVT_STRIP parameters) { \
    TraceCall("RM_" #name);                                           \
    return LRM_##name arguments;                                      \
  }
#include "api/EncryptionOperations.def"
#undef KVT_ENCRYPTION_OPERATION

KVT_EXPORT RM_STATUS LRM_InitializeKeyManagerClient(void) {
  return Encryption().run({.op = EncryptionOperation::InitializeKeyManagerClient});
}
KVT_EXPORT RM_STATUS RM_InitializeKeyManagerClient(RM_HostAddr, HBA_WWN) {
  TraceCall("RM_InitializeKeyManagerClient");
  return LRM_InitializeKeyManagerClient();
}

KVT_EXPORT const char* LRM_GetKvtSecErrorString(void) { return Encryption().errorString(); }
KVT_EXPORT const char* RM_GetKvtSecErrorString(RM_HostAddr, HBA_WWN) {
  TraceCall("RM_GetKvtSecErrorString");
  return LRM_GetKvtSecErrorString();
}
