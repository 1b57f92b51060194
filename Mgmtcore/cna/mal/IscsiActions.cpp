// Actions on the iSCSI function's tables, discovery, targets and sessions.
#include <cstring>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalSetters.h"

namespace mal {

namespace {

// NODA last-status codes these actions tell apart.
constexpr uint32_t kNodaTargetExists = 21;
constexpr uint32_t kNodaPortalExists = 22;
constexpr uint32_t kNodaAuthFailure = 25;
constexpr uint32_t kNodaAuthRejected = 26;
constexpr uint32_t kNodaBootSession = 126;
constexpr uint32_t kNodaSessionExists = 287;

void setIPv4(ActionBlock& block, uint32_t index, const uint8_t a[4]) {
  char text[32];
  formatIPv4(a, text, sizeof text);
  block.copy(index, text);
}
void setIPv6(ActionBlock& block, uint32_t index, const uint8_t a[16]) {
  char text[64];
  formatIPv6(a, text, sizeof text);
  block.copy(index, text);
}

// The address of a record by its IPv6 flag: false when that form is not
// valid.
bool setAddress(ActionBlock& block, uint32_t index, const MalIpAddress& a, uint16_t flags) {
  if (flags & kMalFlagIPv6) {
    if (!MAL_IsValidIPv6(a.ipv6)) return false;
    setIPv6(block, index, a.ipv6);
  } else {
    if (!MAL_IsValidIPv4(a.ipv4)) return false;
    setIPv4(block, index, a.ipv4);
  }
  return true;
}

uint32_t tcpipGroup(uint32_t function, const char* table, uint32_t* tag) {
  if (!table) return findGroupPath(function, {"Network", "TCPIPConfiguration"}, tag);
  return findGroupPath(function, {"Network", "TCPIPConfiguration", table}, tag);
}

// Parameter 0 of 'block': the instance number of the 'instanceGroup'
// instance of 'group' with tag 'tag'.
uint32_t setInstanceOfTag(ActionBlock& block, uint32_t group, const char* instanceGroup, uint32_t tag) {
  uint32_t instance = 0;
  if (uint32_t s = MAL_GetInstanceByTag(group, instanceGroup, tag, &instance)) return s;
  block.set(0, "%u", instance);
  return 0;
}

// Runs 'action' of 'group' on the 'instanceGroup' instance with tag 'tag';
// the action is looked up first.
uint32_t runOnInstance(uint32_t group, const char* action, const char* instanceGroup, uint32_t tag) {
  uint32_t actionTag = 0;
  if (uint32_t s = findAction(group, action, &actionTag)) return s;
  ActionBlock block;
  if (uint32_t s = setInstanceOfTag(block, group, instanceGroup, tag)) return s;
  return do_action(group, actionTag, block.params(), block.output(), 0);
}

uint32_t runPlain(uint32_t group, const char* action) {
  ActionBlock block;
  return runAction(group, action, block);
}

}  // namespace

uint32_t MAL_AddArpTableEntry(uint32_t function, const MalArpEntry* entry) {
  uint32_t arp = 0;
  if (uint32_t s = tcpipGroup(function, "ARPTable", &arp)) return s;
  if (uint32_t s = runPlain(arp, "RefreshARPTableEntry")) return s;
  uint32_t action = 0;
  if (uint32_t s = findAction(arp, "AddARPTableEntry", &action)) return s;
  if (!MAL_IsValidIPv4(entry->IPAddress) || !MAL_IsValidMac(entry->MACAddress)) return kMalInvalidArgument;
  ActionBlock block;
  setIPv4(block, 0, entry->IPAddress);
  char mac[32];
  formatMac(entry->MACAddress, mac, sizeof mac);
  block.copy(1, mac);
  return do_action(arp, action, block.params(), block.output(), 0);
}

uint32_t MAL_DeleteArpTableEntry(uint32_t function, uint32_t entryTag) {
  uint32_t arp = 0;
  if (uint32_t s = tcpipGroup(function, "ARPTable", &arp)) return s;
  if (uint32_t s = runPlain(arp, "RefreshARPTableEntry")) return s;
  return runOnInstance(arp, "DeleteARPTableEntry", "ARPTableEntry", entryTag);
}

uint32_t MAL_AddRouteTableEntry(uint32_t function, const MalRouteEntry* entry) {
  uint32_t routes = 0;
  if (uint32_t s = tcpipGroup(function, "RouteTable", &routes)) return s;
  uint32_t action = 0;
  if (uint32_t s = findAction(routes, "AddRouteTableEntry", &action)) return s;
  if (!MAL_IsValidIPv4(entry->Destination) || !MAL_IsValidIPv4(entry->Gateway)) return kMalInvalidArgument;
  ActionBlock block;
  setIPv4(block, 0, entry->Destination);
  setIPv4(block, 1, entry->SubnetMask);
  setIPv4(block, 2, entry->Gateway);
  return do_action(routes, action, block.params(), block.output(), 0);
}

uint32_t MAL_DeleteRouteTableEntry(uint32_t function, uint32_t entryTag) {
  uint32_t routes = 0;
  if (uint32_t s = tcpipGroup(function, "RouteTable", &routes)) return s;
  return runOnInstance(routes, "DeleteRouteTableEntry", "RouteTableEntry", entryTag);
}

uint32_t MAL_AddiSNSServer(uint32_t function, const MaliSNSServer* server) {
  uint32_t isns = 0;
  if (uint32_t s = findGroup(function, "iSNS", &isns)) return s;
  uint32_t action = 0;
  if (uint32_t s = findAction(isns, "ConfigureiSNSServer", &action)) return s;
  if (!MAL_IsValidIPv4(server->ipv4) && !MAL_IsValidIPv6(server->ipv6.address)) return kMalInvalidArgument;
  if (server->PortNumber == -1) return kMalInvalidArgument;
  ActionBlock block;
  if (server->flags & kMalFlagIPv6)
    setIPv6(block, 0, server->ipv6.address);
  else
    setIPv4(block, 0, server->ipv4);
  block.set(1, "%d", server->PortNumber);
  return do_action(isns, action, block.params(), block.output(), 0);
}

uint32_t MAL_DeleteiSNSServer(uint32_t function, uint32_t serverTag) {
  uint32_t isns = 0;
  if (uint32_t s = findGroup(function, "iSNS", &isns)) return s;
  return runOnInstance(isns, "DeleteiSNSServer", "iSNSServer", serverTag);
}

uint32_t MAL_DiscoveriSNSServers(uint32_t function) {
  uint32_t isns = 0;
  if (uint32_t s = findGroup(function, "iSNS", &isns)) return s;
  return runPlain(isns, "DiscoveryiSNSThruDHCP");
}

uint32_t MAL_Ping(uint32_t function, const uint8_t address[4]) {
  uint32_t tcpip = 0;
  if (uint32_t s = tcpipGroup(function, nullptr, &tcpip)) return s;
  if (!MAL_IsValidIPv4(address)) return kMalInvalidArgument;
  ActionBlock block;
  setIPv4(block, 0, address);
  return runAction(tcpip, "Ping", block);
}

uint32_t MAL_PingIPv6(uint32_t function, const uint8_t address[16]) {
  uint32_t tcpip = 0;
  if (uint32_t s = tcpipGroup(function, nullptr, &tcpip)) return s;
  if (!MAL_IsValidIPv6(address)) return kMalInvalidArgument;
  ActionBlock block;
  setIPv6(block, 0, address);
  return runAction(tcpip, "Ping", block);
}

uint32_t MAL_AddSendTargetPortal(uint32_t logicalHba, const MalPortalAddress* portal) {
  uint32_t discovery = 0;
  if (uint32_t s = findGroup(logicalHba, "Discovery", &discovery)) return s;
  uint32_t action = 0;
  if (uint32_t s = findAction(discovery, "AddSendTargetPortal", &action)) return s;
  ActionBlock block;
  if (!setAddress(block, 0, portal->address, portal->flags)) return kMalInvalidArgument;
  if (portal->PortNumber == -1) return kMalInvalidArgument;
  block.set(1, "%d", portal->PortNumber);
  const uint32_t s = do_action(discovery, action, block.params(), block.output(), 0);
  if (s != 0 && lastStatusIs(kNodaPortalExists)) return kMalDuplicate;
  return s;
}

uint32_t MAL_DelSendTargetPortal(uint32_t logicalHba, uint32_t portalTag) {
  uint32_t discovery = 0;
  if (uint32_t s = findGroup(logicalHba, "Discovery", &discovery)) return s;
  ActionBlock block;
  if (uint32_t s = setInstanceOfTag(block, discovery, "SendTargetPortal", portalTag)) return s;
  return runAction(discovery, "DeleteSendTargetPortal", block);
}

uint32_t MAL_RefreshAvailableTargets(uint32_t logicalHba) {
  uint32_t discovery = 0;
  if (uint32_t s = findGroup(logicalHba, "Discovery", &discovery)) return s;
  return runPlain(discovery, "RefreshAvailableTargets");
}

uint32_t MAL_DiscoverTargets(uint32_t sendTargetPortal) { return runPlain(sendTargetPortal, "DiscoverTargets"); }

uint32_t MAL_AddTarget(uint32_t logicalHba, MalTargetToAdd* target) {
  target->newTargetTag = 0;
  uint32_t action = 0;
  if (uint32_t s = findAction(logicalHba, "AddTarget", &action)) return s;
  if (target->TargetName[0] == '\0') return kMalParameterInvalid;
  ActionBlock block;
  if (!setAddress(block, 1, target->address, target->flags)) return kMalParameterInvalid;
  if (target->PortNumber == 0) return kMalParameterInvalid;
  block.copy(0, target->TargetName, kNodaValueSize - 1);
  block.set(2, "%d", target->PortNumber);
  block.copy(3, target->BootTarget ? "True" : "False");
  const uint32_t s = do_action(logicalHba, action, block.params(), block.output(), 1);
  const int32_t tag = block.firstOutputWord();
  if (s != 0 || tag < 1) {
    if (lastStatusIs(kNodaTargetExists)) return kMalDuplicate;
    return s;
  }
  target->newTargetTag = tag;
  return kMalOk;
}

uint32_t MAL_DelTarget(uint32_t logicalHba, uint32_t targetTag) {
  uint32_t action = 0;
  if (uint32_t s = findAction(logicalHba, "DeleteTarget", &action)) return s;
  ActionBlock block;
  if (uint32_t s = setInstanceOfTag(block, logicalHba, "Target", targetTag)) return s;
  uint32_t code = 0;
  char text[kNodaStatusTextSize] = "";
  const uint32_t s = do_action_with_status(logicalHba, action, block.params(), block.output(), &code, text);
  return s != 0 ? s : code;
}

uint32_t MAL_TargetLogin(uint32_t target, const MalLoginRequest* r) {
  ActionBlock block;
  for (uint32_t i = 0; i < 4; ++i) block.absent(i);
  block.copy(4, "False");
  if (r->flags & kMalFlagIPv6)
    setIPv6(block, 0, r->address.ipv6);
  else if (MAL_IsValidIPv4(r->address.ipv4))
    setIPv4(block, 0, r->address.ipv4);
  if (r->PortNumber != -1) block.set(1, "%d", r->PortNumber);
  if (r->SessionInitiatorName[0]) block.copy(2, r->SessionInitiatorName, sizeof r->SessionInitiatorName);
  if (r->ISIDQualifier != -1) block.set(3, "%d", r->ISIDQualifier);
  if (runAction(target, "Login", block, 1) == 0) return kMalOk;
  uint32_t code = 0;
  if (!lastStatusCode(&code)) return kMalTargetLoginFailed;
  if (code == kNodaAuthFailure || code == kNodaAuthRejected) return kMalAuthenticationFailed;
  if (code == kNodaSessionExists) return kMalSessionExists;
  return kMalTargetLoginFailed;
}

uint32_t MAL_TargetLogout(uint32_t target, uint32_t sessionTag) {
  ActionBlock block;
  if (uint32_t s = setInstanceOfTag(block, target, "Session", sessionTag)) return s;
  const uint32_t s = runAction(target, "Logout", block);
  if (s != 0 && lastStatusIs(kNodaBootSession)) return kMalBootSession;
  return s;
}

uint32_t MAL_RescanLUNs(uint32_t target) { return runPlain(target, "RescanLUNs"); }

}  // namespace mal
