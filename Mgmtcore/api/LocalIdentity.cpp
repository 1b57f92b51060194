// The local layer's WWN management, NPIV virtual-port and virtual-machine
// operations on a port of this host: each hands the call to the WWN
// manager's or the virtual-port layer's routine (PortRoutines). The
// virtual-machine queries are not supported on this host.
#include "api/LocalHelpers.h"
#include "api/PortRoutines.h"
#include "api/Status.h"
#include "base/Trace.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"

using namespace api;

namespace {

void Trace(const char* operation) {
  if (core::LogOn(core::kLogEntry)) core::LogLine(core::RmLogFile.load(), operation);
}

}  // namespace

KVT_EXPORT RM_STATUS LRM_GetWWNCapability(HBA_WWN wwn, int32_t* capability) {
  Trace("LRM_GetWWNCapability:");
  return Routines().getWwnCapability(wwn.wwn, capability);
}

KVT_EXPORT RM_STATUS LRM_ReadWWN(HBA_WWN wwn, int32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn, int32_t* flags) {
  Trace("LRM_ReadWWN:");
  return Routines().readWwn(wwn.wwn, kind, wwpn != nullptr ? wwpn->wwn : nullptr, wwnn != nullptr ? wwnn->wwn : nullptr,
                            flags);
}

KVT_EXPORT RM_STATUS LRM_ChangeWWN(HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, int32_t kind, int32_t* flags) {
  Trace("LRM_ChangeWWN:");
  return Routines().changeWwn(wwn.wwn, newWwpn.wwn, newWwnn.wwn, kind, flags);
}

KVT_EXPORT RM_STATUS LRM_RestoreWWN(HBA_WWN wwn, int32_t kind, int32_t* flags) {
  Trace("LRM_RestoreWWN:");
  return Routines().restoreWwn(wwn.wwn, kind, flags);
}

KVT_EXPORT RM_STATUS LRM_VPCreate(HBA_WWN wwn, void* vport, const char* name) {
  Trace("LRM_VPCreate:");
  return Routines().vpCreate(wwn.wwn, vport, name);
}

// The routine refuses while a volume on one of the port's LUNs is mounted.
KVT_EXPORT RM_STATUS LRM_VPDelete(HBA_WWN wwn, HBA_WWN vportWwn) {
  Trace("LRM_VPDelete:");
  return Routines().vpDelete(wwn.wwn, vportWwn.wwn);
}

KVT_EXPORT RM_STATUS LRM_VPList(HBA_WWN wwn, void* list) {
  Trace("LRM_VPList:");
  return Routines().vpList(wwn.wwn, list);
}

KVT_EXPORT RM_STATUS LRM_VPListTargets(HBA_WWN wwn, HBA_WWN vportWwn, void* list) {
  Trace("LRM_VPListTargets:");
  return Routines().vpListTargets(wwn.wwn, vportWwn.wwn, list);
}

KVT_EXPORT RM_STATUS LRM_VPAutoGenGetNext(HBA_WWN wwn, char* name, void* next) {
  Trace("LRM_VPAutoGenGetNext:");
  return Routines().vpAutoGenGetNext(wwn.wwn, name, next);
}

// The front passes a null record on (it has no check of its own); the
// routine would take the next generated WWNs into it.
KVT_EXPORT RM_STATUS LRM_VPAutoGenCreate(HBA_WWN wwn, void* vport, const char* name) {
  Trace("LRM_VPAutoGenCreate:");
  if (vport == nullptr) return kStatusNullBuffer;
  return Routines().vpAutoGenCreate(wwn.wwn, vport, name);
}

KVT_EXPORT RM_STATUS LRM_VPGetAttributes(HBA_WWN wwn, HBA_WWN vportWwn, void* attributes) {
  Trace("LRM_VPGetAttributes:");
  return Routines().vpGetAttributes(wwn.wwn, vportWwn.wwn, attributes);
}

KVT_EXPORT RM_STATUS LRM_VPReadyStatus(HBA_WWN wwn, uint32_t* checklist, int32_t* ready) {
  Trace("LRM_VPReadyStatus:");
  return Routines().vpReadyStatus(wwn.wwn, checklist, ready);
}

KVT_EXPORT RM_STATUS LRM_VMGetHostInfo(void* /*info*/) { return VirtualMachineOperation(); }
KVT_EXPORT RM_STATUS LRM_ListVM(void* /*list*/) { return VirtualMachineOperation(); }
KVT_EXPORT RM_STATUS LRM_GetVMInfo(const char* /*vmName*/, void* /*info*/) { return VirtualMachineOperation(); }
KVT_EXPORT RM_STATUS LRM_GetVMFromVPort(const void* /*vport*/, char* /*vmName*/) { return VirtualMachineOperation(); }
KVT_EXPORT RM_STATUS LRM_GetVPortFromVM(const char* /*vmName*/, void* /*vport*/) { return VirtualMachineOperation(); }
