// Whole records of functions, portals, targets and sessions, composed of
// the single-group readers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalReaders.h"

namespace mal {

uint32_t MAL_GetNicPhysicalProperties(uint32_t nic, MalNicProperties* p) {
  if (uint32_t s = MAL_GetNicBasicProperties(nic, p)) return s;
  MAL_GetGroup_CIM(nic, &p->cim);
  MAL_GetGroup_Driver(nic, &p->driver);
  MAL_GetGroup_PCI(nic, &p->pci);
  if (MAL_GetGroup_vNIC(nic, &p->vnic) != 0) p->vnic.vNICEnabled = 0;
  MAL_GetGroup_NetworkBootConfiguration(nic, &p->networkBoot);
  MAL_DumpPCIConfigRegion(nic, "DumpNICPCIConfigRegion", p->pciConfig);
  return kMalOk;
}

uint32_t MAL_GetNicPropertiesAndPciIds(uint32_t nic, MalNicProperties* p) {
  if (uint32_t s = MAL_GetNicBasicProperties(nic, p)) return s;
  return MAL_GetGroup_PCI(nic, &p->pci);
}

uint32_t MAL_GetRouteTable(uint32_t f, uint32_t* count, MalRouteEntry* entries) {
  uint32_t table = 0;
  if (uint32_t s = findGroupPath(f, {"Network", "TCPIPConfiguration", "RouteTable"}, &table)) return s;
  std::vector<uint32_t> tags;
  if (uint32_t s = limitedInstanceTags(table, "RouteTableEntry", kMalMaxRouteEntries, &tags)) return s;
  for (size_t i = 0; i < tags.size(); ++i) entries[i].tag = static_cast<int32_t>(tags[i]);
  for (size_t i = 0; i < tags.size(); ++i)
    if (uint32_t s = readAll(MAL_ReadIPv4Properties, tags[i],
                             {field("Destination", entries[i].Destination), field("Gateway", entries[i].Gateway),
                              field("SubnetMask", entries[i].SubnetMask)}))
      return s;
  *count = static_cast<uint32_t>(tags.size());
  return kMalOk;
}

uint32_t MAL_GetSendTargetPortals(uint32_t logicalHba, uint32_t* count, MalSendTargetPortal* portals) {
  if (*count < kMalMaxTargetPortals) return kMalInsufficientBuffer;
  std::vector<int32_t> tags(kMalTagArrayMin);
  uint32_t found = kMalTagArrayMin;
  if (uint32_t s = MAL_EnumerateSendTargetPortals(logicalHba, &found, tags.data())) return s;
  *count = std::min(found, kMalMaxSendTargetPortals);
  for (uint32_t i = 0; i < *count; ++i)
    if (uint32_t s = MAL_GetGroup_SendTargetPortal(static_cast<uint32_t>(tags[i]), &portals[i])) return s;
  return kMalOk;
}

uint32_t MAL_GetSendTargetPortalProperties(uint32_t portal, MalSendTargetPortalProperties* p) {
  uint32_t auth = 0;
  if (uint32_t s = findGroupPath(portal, {"SendTargetPortalLoginOptions", "Authentication"}, &auth)) return s;
  if (uint32_t s = MAL_GetGroup_Authentication(auth, &p->auth)) return s;
  return MAL_GetGroup_LoginOptions(portal, "SendTargetPortal", &p->loginOptions);
}

uint32_t MAL_GetSessionProperties(uint32_t session, MalSessionProperties* p) {
  if (uint32_t s = MAL_GetSessionBasics(session, p)) return s;
  if (uint32_t s = MAL_GetGroup_SessionNegotiatedLoginOptions(session, p)) return s;
  if (uint32_t s = MAL_GetGroup_iSCSISessionStatistics(session, &p->statistics)) return s;
  if (uint32_t s = MAL_GetGroup_Connection(session, &p->connection)) return s;
  return MAL_GetGroup_ConnectionNegotiatedLoginOptions(session, &p->connection);
}

uint32_t MAL_GetGroup_Target(uint32_t target, MalTargetProperties* p) {
  if (uint32_t s = MAL_GetTargetNames(target, p)) return s;
  if (uint32_t s = MAL_GetGroup_LoginOptions(target, "Target", &p->loginOptions)) return s;
  uint32_t auth = 0;
  if (uint32_t s = findGroupPath(target, {"TargetLoginOptions", "Authentication"}, &auth)) return s;
  if (uint32_t s = MAL_GetGroup_Authentication(auth, &p->auth)) return s;
  std::vector<int32_t> tags(kMalTagArrayMin);
  uint32_t found = kMalTagArrayMin;
  if (uint32_t s = MAL_EnumerateTargetSubGroup(target, kMalTargetPortals, &found, tags.data())) return s;
  found = std::min(found, kMalMaxTargetPortals);
  for (uint32_t i = 0; i < found; ++i)
    if (uint32_t s = MAL_GetGroup_TargetPortal(static_cast<uint32_t>(tags[i]), &p->portals[i])) return s;
  return kMalOk;
}

uint32_t MAL_GetLunProperties(uint32_t lun, MalLunProperties* p) { return MAL_GetGroup_LUN(lun, p); }

uint32_t MAL_GetTcpIpConfig(uint32_t f, MalTcpIpConfig* config) { return MAL_GetGroup_TCPIPConfiguration(f, config); }

}  // namespace mal
