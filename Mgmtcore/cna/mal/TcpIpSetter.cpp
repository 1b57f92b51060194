// The TCP/IP configuration of an iSCSI function's network side, and the
// renewal of its DHCP lease.
#include <cstring>

#include "cna/mal/MalNodes.h"
#include "cna/mal/MalSetters.h"

namespace mal {

namespace {

constexpr uint32_t kNodaDhcpNoAddress = 33;
constexpr uint32_t kNodaGatewayRefused = 50;

// Separates an IPv6 gateway that wasn't given, all 0xFF, from all zeros, which asks for its
// deletion.
bool allFF(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != 0xFF) return false;
  return true;
}

// After a successful "DHCPEnable": 121 when the adapter got no address.
uint32_t dhcpOutcome() {
  // The action has already succeeded when this is asked, so the missing address shows only in the
  // last NODA status. Call it directly after the action, before another operation can replace that
  // status.
  return lastStatusIs(kNodaDhcpNoAddress) ? kMalDhcpNoAddress : kMalOk;
}

// A gateway write the adapter refuses (NODA code 50) is a refused value;
// any other failure is 114.
uint32_t writeGateway(uint32_t group, const char* name, const char* text) {
  if (writeText(group, name, text) == 0) return kMalOk;
  return lastStatusIs(kNodaGatewayRefused) ? kMalParameterInvalid : kMalNodaError;
}

// The caller's number, or the current text of 'property' ("0" when empty).
uint32_t numberOrCurrent(ActionBlock& block, uint32_t index, int32_t value, uint32_t group, const char* property) {
  // -1 means that the caller gave nothing; 0 is an ordinary value and is sent.
  if (value != -1) {
    block.set(index, "%d", value);
    return kMalOk;
  }
  // The action takes both numbers at once, so the one the caller left out is sent back with its
  // present value and doesn't change.
  char text[kNodaValueSize] = "";
  if (uint32_t s = readText(group, property, text)) return s;
  block.copy(index, text[0] ? text : "0");
  return kMalOk;
}

// The caller's IPv4 text when valid, else the current text with "0.0.0.0"
// replaced by 'fallback'.
uint32_t ipv4OrCurrent(ActionBlock& block, uint32_t index, const uint8_t address[4], uint32_t group,
                       const char* property, const char* fallback) {
  // All zeros and all 0xFF both fail this test, so either one keeps the current setting.
  if (MAL_IsValidIPv4(address)) {
    char text[32];
    formatIPv4(address, text, sizeof text);
    block.copy(index, text);
    return kMalOk;
  }
  char text[kNodaValueSize] = "";
  if (uint32_t s = readText(group, property, text)) return s;
  // With no address configured yet, a caller who gives only a mask gets the fallback address sent
  // along with it instead of 0.0.0.0.
  block.copy(index, std::strcmp(text, "0.0.0.0") == 0 ? fallback : text);
  return kMalOk;
}

}  // namespace

// Switches DHCP off and on again. When DHCP is off, its state can't be read or one of the two
// actions is missing, nothing is done and the result is kMalOk.
uint32_t MAL_RestartDhcp(uint32_t tcpip) {
  char enabled[kNodaValueSize] = "";
  if (readText(tcpip, "DHCPEnabled", enabled) != 0 || std::strcmp(enabled, "True") != 0) return kMalOk;
  uint32_t disable = 0;
  uint32_t enable = 0;
  // Both actions are looked up before either runs, so a missing DHCPEnable can't leave the port
  // with DHCP switched off.
  if (findAction(tcpip, "DHCPDisable", &disable) != 0 || findAction(tcpip, "DHCPEnable", &enable) != 0) return kMalOk;
  ActionBlock off;
  // A port left without DHCP is reported, not hidden.
  if (uint32_t s = do_action(tcpip, disable, off.params(), off.output(), 0)) return s;
  ActionBlock on;
  uint32_t s = do_action(tcpip, enable, on.params(), on.output(), 0);
  // DHCP is off at this point, so enabling is tried a second time, with a fresh block, before the
  // failure is returned.
  if (s != 0) {
    ActionBlock again;
    s = do_action(tcpip, enable, again.params(), again.output(), 0);
  }
  return s != 0 ? s : dhcpOutcome();
}

// Applies the settings in a fixed order: VLAN, DHCP, IPv4 gateway, IPv4 address, then IPv6. The
// first failure returns at once and the steps before it stay in effect. 'applied' records whether
// a step found something to do; if none did, the result is kMalBadParameterName.
uint32_t MAL_SetTcpIpConfig(uint32_t function, const MalTcpIpConfig* c) {
  uint32_t network = 0;
  uint32_t tcpip = 0;
  uint32_t ipv6 = 0;
  // All three groups must exist before anything is changed, even when the caller gives only IPv4
  // values.
  if (uint32_t s = findGroup(function, "Network", &network)) return s;
  if (uint32_t s = findGroup(network, "TCPIPConfiguration", &tcpip)) return s;
  if (uint32_t s = findGroup(tcpip, "IPv6Configuration", &ipv6)) return s;
  bool applied = false;

  // With 0 the VLAN is switched off and VLANId and Priority are ignored. A VLAN that is already
  // off doesn't count as a change.
  if (c->VLANEnabled == 0) {
    char vlan[kNodaValueSize] = "";
    if (readText(tcpip, "VLANEnabled", vlan) == 0 && std::strcmp(vlan, "True") == 0) {
      applied = true;
      ActionBlock block;
      if (uint32_t s = runAction(tcpip, "VLANDisable", block)) return s;
      // The lease is renewed after a VLAN change only when the caller says nothing about DHCP;
      // otherwise the DHCP step below decides.
      if (c->DHCPEnabled == -1)
        if (uint32_t s = MAL_RestartDhcp(tcpip)) return s;
    }
  } else if (c->VLANId != -1 || c->Priority != -1) {
    applied = true;
    ActionBlock block;
    // With VLANId 5 and Priority -1 the action gets 5 and the priority now in use.
    if (uint32_t s = numberOrCurrent(block, 0, c->VLANId, tcpip, "VLANId")) return s;
    if (uint32_t s = numberOrCurrent(block, 1, c->Priority, tcpip, "Priority")) return s;
    if (uint32_t s = runAction(tcpip, "ConfigureVLAN", block)) return s;
    if (c->DHCPEnabled == -1)
      if (uint32_t s = MAL_RestartDhcp(tcpip)) return s;
  }

  if (c->DHCPEnabled != -1) {
    applied = true;
    ActionBlock block;
    if (c->DHCPEnabled == 1) {
      if (uint32_t s = runAction(tcpip, "DHCPEnable", block)) return s;
      // An adapter that got no address ends the call here, before the gateway and the addresses
      // are touched.
      if (uint32_t s = dhcpOutcome()) return s;
    } else if (c->DHCPEnabled == 0) {
      if (uint32_t s = runAction(tcpip, "DHCPDisable", block)) return s;
    } else {
      return kMalParameterInvalid;
    }
  }

  if (MAL_IsValidIPv4(c->DefaultGateway)) {
    applied = true;
    char text[32];
    formatIPv4(c->DefaultGateway, text, sizeof text);
    if (uint32_t s = writeGateway(tcpip, "DefaultGateway", text)) return s;
  } else if (MAL_IsZeroIPv4(c->DefaultGateway)) {
    applied = true;
    ActionBlock block;
    if (uint32_t s = runAction(tcpip, "DeleteDefaultGateway", block)) return s;
  }

  // One usable value is enough, because ipv4OrCurrent supplies the other from the adapter.
  if (MAL_IsValidIPv4(c->InitiatorIPAddress) || MAL_IsValidIPv4(c->InitiatorSubnetMask)) {
    applied = true;
    ActionBlock block;
    if (uint32_t s = ipv4OrCurrent(block, 0, c->InitiatorIPAddress, tcpip, "InitiatorIPAddress", "169.254.1.109"))
      return s;
    if (uint32_t s = ipv4OrCurrent(block, 1, c->InitiatorSubnetMask, tcpip, "InitiatorSubnetMask", "255.255.255.0"))
      return s;
    if (uint32_t s = runAction(tcpip, "ConfigureIPAddress", block)) return s;
  }

  const uint32_t nothing = applied ? kMalOk : kMalBadParameterName;
  if (c->IPv6Enabled == 0) return nothing;

  {
    // Switching auto-assignment alone counts as no change.
    ActionBlock block;
    // One of the two actions runs whenever this part is reached; any value but 0 enables.
    if (c->IPv6AutoAssign) {
      block.copy(0, "Auto");
      if (uint32_t s = runAction(ipv6, "AutoAssignEnable", block)) return s;
    } else {
      block.absent(0);
      if (uint32_t s = runAction(ipv6, "AutoAssignDisable", block)) return s;
    }
  }

  const uint8_t* gateway = c->DefaultIPv6Gateway.address;
  // What is neither valid nor all 0xFF can only be all zeros, so the branch below deletes the
  // gateway just in that case.
  if (MAL_IsValidIPv6(gateway)) {
    applied = true;
    char text[64];
    formatIPv6(gateway, text, sizeof text);
    if (uint32_t s = writeGateway(ipv6, "DefaultIPv6Gateway", text)) return s;
  } else if (!allFF(gateway, 16)) {
    applied = true;
    ActionBlock block;
    if (uint32_t s = runAction(ipv6, "DeleteDefaultIpv6Gateway", block)) return s;
  }

  const struct {
    const char* slot;
    const MalIPv6Address* address;
    const char* current;
  } addresses[] = {{"0", &c->InitiatorLinkLocalAddress, "InitiatorLinkLocalAddress"},
                   {"1", &c->InitiatorRoutableAddress1, "InitiatorRoutableAddress1"},
                   {"2", &c->InitiatorRoutableAddress2, "InitiatorRoutableAddress2"}};
  // Without a usable address no slot is written, and the call ends with what the earlier steps
  // did.
  bool anyAddress = false;
  for (const auto& a : addresses) anyAddress = anyAddress || MAL_IsValidIPv6(a.address->address);
  if (!anyAddress) return applied ? kMalOk : kMalBadParameterName;

  // All three slots are written even when the caller gives one address; the other two get their
  // current text back. A failure at slot 2 leaves 0 and 1 written.
  for (const auto& a : addresses) {
    ActionBlock block;
    block.copy(0, a.slot);
    if (MAL_IsValidIPv6(a.address->address)) {
      char text[64];
      formatIPv6(a.address->address, text, sizeof text);
      block.copy(1, text);
    } else {
      char text[kNodaValueSize] = "";
      if (uint32_t s = readText(ipv6, a.current, text)) return s;
      block.copy(1, text);
    }
    if (uint32_t s = runAction(ipv6, "ConfigureIPv6Address", block)) return s;
  }
  return kMalOk;
}

}  // namespace mal
