#include "api/Branches.h"

#include "api/Status.h"
#include "remote/fabric/FabricQueries.h"
#include "remote/ops/RemoteOps.h"

namespace api {
namespace {

RemoteBranch gUnreachableRemote;
CimBranch gLibraryCim;
RemoteBranch* gRemote = &gUnreachableRemote;
CimBranch* gCim = &gLibraryCim;

}  // namespace

RemoteBranch& Remote() { return *gRemote; }
CimBranch& Cim() { return *gCim; }
void InstallRemoteBranch(RemoteBranch* branch) { gRemote = branch != nullptr ? branch : &gUnreachableRemote; }
void InstallCimBranch(CimBranch* branch) { gCim = branch != nullptr ? branch : &gLibraryCim; }

// ---- remote ----------------------------------------------------------------

// The exchange's answers when there is nothing to send the request with: a
// table key that is not in the address table and a host that cannot be
// reached both answer 301.
uint32_t RemoteBranch::Unreachable(const RM_HostAddr& host) {
  return host.kind != RM_HOSTADDR_KIND_TCP ? kStatusNotSupported : kStatusHostNotFound;
}

uint32_t RemoteBranch::GetHbaAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RRM_GetHbaAttributes(host, wwn.wwn, list, size);
}
uint32_t RemoteBranch::GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list,
                                              uint32_t* size) {
  return RRM_GetDiscoveryAttributes(host, wwn.wwn, list, size);
}
uint32_t RemoteBranch::GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RRM_GetPortAttributes(host, wwn.wwn, list, size);
}
uint32_t RemoteBranch::GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RRM_GetPortStatistics(host, wwn.wwn, list, size);
}
uint32_t RemoteBranch::GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  return RRM_GetServerAttributes(host, wwn.wwn, list, size);
}
uint32_t RemoteBranch::GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun,
                                        RM_AttributeList* list, uint32_t* size) {
  return RRM_GetLunAttributes(host, wwn.wwn, target.wwn, lun, list, size);
}
uint32_t RemoteBranch::GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType) {
  return RRM_GetDriverType(host, wwn.wwn, driverType);
}
uint32_t RemoteBranch::Clear10GBaseTCounter(RM_HostAddr host, HBA_WWN wwn) {
  return RRM_Clear10GBaseTCounter(host, wwn.wwn);
}
uint32_t RemoteBranch::getZdlLibraryVersion(RM_HostAddr host, HBA_WWN wwn, uint32_t* major, uint32_t* minor) {
  return RRM_getZdlLibraryVersion(host, wwn.wwn, major, minor);
}
uint32_t RemoteBranch::mplGetAdapterDriverDeviceInstance(RM_HostAddr host, HBA_WWN wwn, int32_t* instance) {
  return RRM_mplGetAdapterDriverDeviceInstance(host, wwn.wwn, reinterpret_cast<uint32_t*>(instance));
}
uint32_t RemoteBranch::mplGetAdapterWWN(RM_HostAddr host, HBA_WWN wwn, int32_t instance, HBA_WWN* adapterWwn) {
  return RRM_mplGetAdapterWWN(host, wwn.wwn, static_cast<uint32_t>(instance),
                              adapterWwn != nullptr ? adapterWwn->wwn : nullptr);
}
uint32_t RemoteBranch::GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list) {
  static_assert(sizeof(RM_NodeAddrList) == sizeof(remote::ops::NodeAddrList), "one layout");
  return RRM_GetAllNodeAddr(host, reinterpret_cast<remote::ops::NodeAddrList*>(list));
}

uint32_t RemoteBranch::QueryHBA(RM_HostAddr host, HBA_WWN wwn) { return RRM_QueryHBA(host, wwn.wwn); }

uint32_t RemoteBranch::GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t tag, uint32_t* value) {
  return RRM_GetHBAFeature(host, wwn.wwn, tag, value);
}
uint32_t RemoteBranch::GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features) {
  return RRM_GetHBAFeatureList(host, wwn.wwn, size, features);
}
uint32_t RemoteBranch::GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size) {
  return RRM_GetVPD(host, wwn.wwn, vpd, size);
}
uint32_t RemoteBranch::GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size) {
  return RRM_GetVPDV2(host, wwn.wwn, kind, vpd, size);
}
uint32_t RemoteBranch::GetWWNCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability) {
  return RRM_GetWWNCapability(host, wwn.wwn, capability);
}
uint32_t RemoteBranch::ReadWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                               uint32_t* wwnStatus) {
  return RRM_ReadWWN(host, wwn.wwn, kind, wwpn != nullptr ? wwpn->wwn : nullptr,
                     wwnn != nullptr ? wwnn->wwn : nullptr, wwnStatus);
}
uint32_t RemoteBranch::ChangeWWN(RM_HostAddr host, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t flags,
                                 uint32_t* wwnStatus) {
  return RRM_ChangeWWN(host, wwn.wwn, newWwpn.wwn, newWwnn.wwn, flags, wwnStatus);
}
uint32_t RemoteBranch::RestoreWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* wwnStatus) {
  return RRM_RestoreWWN(host, wwn.wwn, kind, wwnStatus);
}

uint32_t RemoteBranch::SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value, uint32_t length) {
  return RRM_SetAdapterAttribute(host, wwn.wwn, id, value, length);
}
uint32_t RemoteBranch::GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size) {
  return size == nullptr ? kStatusInvalidArgument : RRM_GetSffData(host, wwn.wwn, sff, *size);
}

uint32_t RemoteBranch::RegisterWithManagementHost(const RM_HostAddrV2& managementHost, const char* computerName,
                                                  uint32_t option) {
  return RRM_RegisterWithManagementHost(&managementHost, computerName, option != 0 ? 1 : 0);
}

// The company identifier of the name, else the symbolic name that the
// fabric's name server holds for the node.
uint32_t RemoteBranch::CheckKorvatNodeName(RM_HostAddr host, HBA_WWN nodeWwn) {
  return remote::fabric::IsKorvatNodeName(host, nodeWwn.wwn);
}

}  // namespace api
