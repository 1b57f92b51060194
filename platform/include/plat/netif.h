// The host's network interfaces, as the IP helper functions show them:
// addresses and masks, gateways, DHCP, interface index and MAC address.
// Answered from the simulated host's NIC functions.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::net {

struct IpAddress {
  std::string address;  // dotted IPv4 text or IPv6 text
  std::string mask;     // "255.255.255.0"; prefix length text for IPv6
};

struct Interface {
  uint32_t index = 0;          // interface index
  std::string adapterName;     // "{GUID}" of the interface
  std::string description;     // the adapter's description
  std::string friendlyName;    // "Ethernet 3"
  std::array<uint8_t, 6> mac{};
  uint32_t type = 6;           // 6 Ethernet
  uint32_t mtu = 1500;
  bool up = true;              // operational status
  bool dhcpEnabled = false;
  std::string dhcpServer;
  std::vector<IpAddress> addresses;
  std::vector<std::string> gateways;
  std::vector<std::string> dnsServers;
};

// All interfaces, ordered by index.
std::vector<Interface> interfaces();
// The interface with this MAC address; false when there is none.
bool interfaceByMac(const uint8_t mac[6], Interface& out);

}  // namespace plat::net
