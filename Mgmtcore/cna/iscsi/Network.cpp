// The TCP/IP side of an iSCSI function: its network properties with the
// link facts, changing them, and a ping from the function.
#include <strings.h>

#include <cstring>

#include "cna/iscsi/IscsiCommon.h"
#include "cna/iscsi/IscsiOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"

namespace iscsi {

namespace {

constexpr uint8_t kNoChangeIPv4[4] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint32_t kMaxVlanId = 4094;
constexpr uint32_t kMaxPriority = 7;

// "less than 1Mb" 1 ... "10Gb" 4, 0 for any other text (the maximum speed
// shows the same texts as the speed).
uint8_t SpeedCode(const char* text) {
  static constexpr const char* kSpeeds[] = {"less than 1Mb", "less than 1Gb", "1Gb", "10Gb"};
  if (strnlen(text, 32) >= 32) return 0;
  for (uint8_t i = 0; i < 4; ++i)
    if (strcasecmp(text, kSpeeds[i]) == 0) return static_cast<uint8_t>(i + 1);
  return 0;
}

uint8_t YesNoOther(int32_t flag) { return flag == 0 || flag == 1 ? static_cast<uint8_t>(flag) : 2; }

void PutIPv4(RM_IPAddress* out, const uint8_t address[4]) {
  std::memcpy(out->address, address, 4);
  out->port = 0;
  out->flags &= static_cast<uint16_t>(~kAddressIPv6);
}

void PutIPv6(RM_IPAddress* out, const uint8_t address[16]) {
  std::memcpy(out->address, address, 16);
  out->port = 0;
  out->flags |= kAddressIPv6;
}

bool Same4(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 4) == 0; }
bool IsZero4(const uint8_t* a) { return a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0; }
bool AllFF(const uint8_t* a, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != 0xFF) return false;
  return true;
}

void TraceTcpIp(const char* title, const mal::MalTcpIpConfig& c) {
  if (!TraceOn()) return;
  CRM_Trace("%s", title);
  CRM_Trace("  DefaultGateway      = %d.%d.%d.%d\n", c.DefaultGateway[0], c.DefaultGateway[1], c.DefaultGateway[2],
            c.DefaultGateway[3]);
  CRM_Trace("  DHCPEnabled         = %d\n", c.DHCPEnabled);
  CRM_Trace("  InitiatorIPAddress  = %d.%d.%d.%d\n", c.InitiatorIPAddress[0], c.InitiatorIPAddress[1],
            c.InitiatorIPAddress[2], c.InitiatorIPAddress[3]);
  CRM_Trace("  InitiatorSubnetMask = %d.%d.%d.%d\n", c.InitiatorSubnetMask[0], c.InitiatorSubnetMask[1],
            c.InitiatorSubnetMask[2], c.InitiatorSubnetMask[3]);
  CRM_Trace("  Priority            = %d\n", c.Priority);
  CRM_Trace("  VLANEnabled         = %d\n", c.VLANEnabled);
  CRM_Trace("  VLAN_ID             = %d\n", c.VLANId);
}

}  // namespace

uint32_t CRM_Ini_GetNetworkProperties(const uint8_t* wwn, RM_Ini_NetworkProperties* out) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MalNicConfig nic{};
  if (uint32_t s = mal::MAL_GetNicConfigProperties(tags.physical, &nic)) {
    CRM_Trace("Could not get Nic Config Properties.              MAL_GetNicConfigProperties returned error 0x%08x.",
              s);
    return s;
  }
  if (TraceOn()) {
    CRM_Trace("Nic Configuration Properties\n");
    CRM_Trace("  PortSpeed           = %s\n", nic.PortSpeed);
    CRM_Trace("  PortMaxSpeed        = %s\n", nic.PortMaxSpeed);
    CRM_Trace("  MaxMTUSize          = %d\n", nic.MaxMTUSize);
    CRM_Trace("  LogicalLinkStatus   = %s\n", nic.LogicalLinkStatus);
    CRM_Trace("  ActivePort          = %d\n", nic.ActivePort);
    CRM_Trace("  MACAddress          = %02x-%02x-%02x-%02x-%02x-%02x\n", nic.MACAddress[0], nic.MACAddress[1],
              nic.MACAddress[2], nic.MACAddress[3], nic.MACAddress[4], nic.MACAddress[5]);
  }
  out->PortSpeed = SpeedCode(nic.PortSpeed);
  out->PortMaxSpeed = SpeedCode(nic.PortMaxSpeed);
  out->LinkStatus = strnlen(nic.LogicalLinkStatus, 32) < 32 && strcasecmp(nic.LogicalLinkStatus, "Up") == 0 ? 1 : 2;
  out->MTU = static_cast<uint16_t>(nic.MaxMTUSize);
  out->ActivePort = static_cast<uint8_t>(nic.ActivePort);
  std::memcpy(out->MACAddress, nic.MACAddress, 6);

  mal::MalTcpIpConfig c{};
  if (uint32_t s = mal::MAL_GetTcpIpConfig(tags.physical, &c)) {
    CRM_Trace("Could not get TcpIp Config.              MAL_GetTcpIpConfig returned error 0x%08x.", s);
    return s;
  }
  TraceTcpIp("Tcp/Ip Configuration\n", c);
  PutIPv4(&out->DefaultGateway, c.DefaultGateway);
  PutIPv4(&out->IPAddress, c.InitiatorIPAddress);
  PutIPv4(&out->SubnetMask, c.InitiatorSubnetMask);
  out->DHCPEnabled = YesNoOther(c.DHCPEnabled);
  out->VLANEnabled = YesNoOther(c.VLANEnabled);
  out->VLANId = static_cast<uint16_t>(c.VLANId);
  out->Priority = static_cast<uint8_t>(c.Priority);
  out->IPv6Supported = c.IPv6Enabled != 0 ? 1 : 0;
  if (out->IPv6Supported == 0) return kOk;
  if (TraceOn()) {
    CRM_Trace("Tcp/Ip Configuration\n");
    CRM_Trace("  IPv6AutoAssign      = %d\n", c.IPv6AutoAssign);
    CRM_Trace("  LinkLocalAddress    = %s\n", c.InitiatorLinkLocalAddress.text);
    CRM_Trace("  RoutableAddress1    = %s\n", c.InitiatorRoutableAddress1.text);
    CRM_Trace("  RoutableAddress2    = %s\n", c.InitiatorRoutableAddress2.text);
    CRM_Trace("  DefaultIPv6Gateway  = %s\n", c.DefaultIPv6Gateway.text);
  }
  out->IPv6AutoAssign = c.IPv6AutoAssign != 0 ? 1 : 0;
  PutIPv6(&out->IPv6LinkLocal, c.InitiatorLinkLocalAddress.address);
  PutIPv6(&out->IPv6Routable1, c.InitiatorRoutableAddress1.address);
  PutIPv6(&out->IPv6Routable2, c.InitiatorRoutableAddress2.address);
  PutIPv6(&out->IPv6DefaultGateway, c.DefaultIPv6Gateway.address);
  return kOk;
}

uint32_t CRM_Ini_SetNetworkProperties(const uint8_t* wwn, const RM_Ini_NetworkProperties* in) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  mal::MalTcpIpConfig now{};
  if (uint32_t s = mal::MAL_GetTcpIpConfig(tags.physical, &now)) {
    CRM_Trace("Could not get TcpIp Config.              MAL_GetTcpIpConfig returned error 0x%08x.", s);
    return s;
  }
  TraceTcpIp("Current Tcp/Ip Configuration\n", now);
  mal::MalTcpIpConfig r = now;
  bool ipv4Mark = false, vlanMark = false, ipv6Mark = false;

  // DHCP and the IPv4 addresses.
  const int32_t dhcp = in->DHCPEnabled;
  auto keepAll = [&] {
    std::memcpy(r.InitiatorIPAddress, kNoChangeIPv4, 4);
    std::memcpy(r.InitiatorSubnetMask, kNoChangeIPv4, 4);
    std::memcpy(r.DefaultGateway, kNoChangeIPv4, 4);
  };
  if (dhcp == now.DHCPEnabled) {
    r.DHCPEnabled = -1;
    if (dhcp == 1) {
      keepAll();
    } else {
      const struct {
        const uint8_t* next;
        const uint8_t* current;
        uint8_t* request;
        bool gateway;
      } fields[] = {{in->IPAddress.address, now.InitiatorIPAddress, r.InitiatorIPAddress, false},
                    {in->SubnetMask.address, now.InitiatorSubnetMask, r.InitiatorSubnetMask, false},
                    {in->DefaultGateway.address, now.DefaultGateway, r.DefaultGateway, true}};
      for (const auto& f : fields) {
        if (!Same4(f.next, f.current) && !(f.gateway && AllFF(f.next, 4))) {
          std::memcpy(f.request, f.next, 4);
          ipv4Mark = true;
        } else {
          std::memcpy(f.request, kNoChangeIPv4, 4);
        }
      }
    }
  } else {
    r.DHCPEnabled = dhcp;
    ipv4Mark = true;
    if (dhcp == 1) {
      keepAll();
    } else {
      std::memcpy(r.InitiatorIPAddress, in->IPAddress.address, 4);
      std::memcpy(r.InitiatorSubnetMask, in->SubnetMask.address, 4);
      std::memcpy(r.DefaultGateway, in->DefaultGateway.address, 4);
    }
  }
  if (dhcp != 1 && (IsZero4(in->IPAddress.address) || IsZero4(in->SubnetMask.address))) return kIPv4AllZero;
  if (in->VLANId > kMaxVlanId || in->Priority > kMaxPriority) return kParameterInvalid;

  // IPv6, only where the function has it.
  r.IPv6Enabled = 0;
  if (now.IPv6Enabled != 0) {
    if (in->IPv6AutoAssign != now.IPv6AutoAssign) {
      r.IPv6AutoAssign = in->IPv6AutoAssign;
      ipv6Mark = true;
    }
    const struct {
      const uint8_t* next;
      mal::MalIPv6Address* request;
    } addresses[] = {{in->IPv6LinkLocal.address, &r.InitiatorLinkLocalAddress},
                     {in->IPv6Routable1.address, &r.InitiatorRoutableAddress1},
                     {in->IPv6Routable2.address, &r.InitiatorRoutableAddress2},
                     {in->IPv6DefaultGateway.address, &r.DefaultIPv6Gateway}};
    for (const auto& a : addresses)
      if (!AllFF(a.next, 16) && std::memcmp(a.next, a.request->address, 16) != 0) {
        std::memcpy(a.request->address, a.next, 16);
        ipv6Mark = true;
      }
    if (ipv6Mark) r.IPv6Enabled = 1;
  }

  // VLAN.
  const int32_t vlan = in->VLANEnabled;
  if (vlan == now.VLANEnabled) {
    r.VLANEnabled = -1;
    r.VLANId = -1;
    r.Priority = -1;
    if (vlan == 1) {
      if (in->VLANId != now.VLANId) {
        r.VLANId = in->VLANId;
        vlanMark = true;
      }
      if (in->Priority != now.Priority) {
        r.Priority = in->Priority;
        vlanMark = true;
      }
    }
  } else {
    r.VLANEnabled = vlan;
    vlanMark = true;
    r.VLANId = vlan == 1 ? in->VLANId : -1;
    r.Priority = vlan == 1 ? in->Priority : -1;
  }
  TraceTcpIp("New Tcp/Ip Configuration\n", r);

  if (!ipv4Mark && !vlanMark && !ipv6Mark) return kOk;
  if (uint32_t s = mal::MAL_SetTcpIpConfig(tags.physical, &r)) {
    CRM_Trace("Could not set TcpIp Config.              MAL_SetTcpIpConfig returned error 0x%08x.", s);
    return s;
  }
  return kOk;
}

uint32_t CRM_Ping(const uint8_t* wwn, const RM_IPAddress* target, uint8_t* reachable) {
  IscsiTags tags;
  if (uint32_t s = iSCSI_GetTags(wwn, &tags)) return s;
  const uint32_t s = IsIPv6(*target) ? mal::MAL_PingIPv6(tags.physical, target->address)
                                     : mal::MAL_Ping(tags.physical, target->address);
  *reachable = s == 0 ? 1 : 0;
  return s;
}

}  // namespace iscsi
