// The TCP/IP side of a converged controller's iSCSI functions, as its
// firmware keeps it (subsystem 2, and the initiator name and QoS): per
// function the interface, its address records, gateways, VLAN and DHCP
// state, the ARP table, the reachable hosts of ping and the discovery
// record; per controller the static routes of all its functions. The model
// is the controller's state "network" (p<port> and "routes"),
// "initiatorNames" and "iscsiQos"; a reboot keeps all of it.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "Firmware.h"
#include "plat/text.h"
#include "simhw/Cna.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

constexpr uint32_t kIfInfoRecords = 16, kIfRecordSize = 40, kMostRecords = 32;
constexpr uint32_t kMostArps = 64, kArpStride = 40;
constexpr uint32_t kRouteStride = 64, kMostStaticRoutes = 16;
constexpr uint16_t kRouteLimitAdditional = 22, kNotSupportedAdditional = 75;
constexpr uint32_t kDuplicateStatus = 47;

std::string portKey(uint32_t port) { return "p" + std::to_string(port); }

json& networkOf(json& state, uint32_t port) {
  json& n = state["network"][portKey(port)];
  if (!n.is_object()) n = json::object();
  return n;
}

json& listOf(json& owner, const char* name) {
  if (!owner.contains(name) || !owner[name].is_array()) owner[name] = json::array();
  return owner[name];
}

bool isIpv6Kind(uint32_t kind) { return kind == 16 || kind == 48 || kind == 80; }

// Address text <-> 16 bytes (IPv4 in the first four).
void addressBytes(const std::string& text, uint8_t out[16]) {
  std::memset(out, 0, 16);
  if (inet_pton(AF_INET, text.c_str(), out) != 1) inet_pton(AF_INET6, text.c_str(), out);
}

std::string addressText(const uint8_t* bytes, bool v6) {
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes, text, sizeof text);
  return text;
}

std::string requestAddress(const FwRequest& r, size_t at, bool v6) {
  uint8_t b[16] = {0};
  if (at + 16 <= r.length) std::memcpy(b, r.payload + at, 16);
  return addressText(b, v6);
}

bool listed(const json& n, const char* list, const std::string& text) {
  for (const auto& v : n.value(list, json::array()))
    if (v.is_string() && v.get<std::string>() == text) return true;
  return false;
}

void fail(FwRequest& r, uint16_t additional = 0) {
  r.status = 1;
  r.additional = additional;
}

void logField(FwRequest& r, const char* name, const json& value) {
  if (r.fields) (*r.fields)[name] = value;
}

// ---- interface ----------------------------------------------------------------

void interfaceIds(FwRequest& r) {
  const json& n = networkOf(r.state, r.functionPort());
  const json ids = n.value("interfaceIds", json::array({r.functionPort() + 1}));
  r.clear();
  r.put<uint32_t>(0, static_cast<uint32_t>(ids.size()));
  for (size_t i = 0; i < ids.size() && 4 + 4 * i + 4 <= r.length; ++i) r.put<uint32_t>(4 + 4 * i, ids[i].get<uint32_t>());
}

// Version 0: the records of the family asked for (IPv4 for kind 1, the
// IPv6 kinds otherwise) and the IPv4 DHCP state; version 1 adds the IPv6
// state bits at 12 (or answers as unsupported).
void interfaceInfo(FwRequest& r) {
  const uint32_t kind = r.get<uint32_t>(4);
  logField(r, "interfaceId", r.get<uint32_t>(0));
  logField(r, "kind", kind);
  json& n = networkOf(r.state, r.functionPort());
  if (r.version == 1 && n.value("ipv6Unsupported", false)) return fail(r, kNotSupportedAdditional);
  const bool v6 = kind != 1;
  r.clear();
  r.put<uint32_t>(4, n.value("vlan", 0xFFFFu));
  uint32_t count = 0;
  for (const auto& a : n.value("addresses", json::array())) {
    const uint32_t k = a.value("kind", 1u);
    if (isIpv6Kind(k) != v6 || count >= kMostRecords) continue;
    const size_t at = kIfInfoRecords + kIfRecordSize * count++;
    uint8_t bytes[16];
    r.put<uint8_t>(at + 2, static_cast<uint8_t>(k));
    addressBytes(a.value("address", ""), bytes);
    r.putBytes(at + 4, bytes, 16);
    addressBytes(a.value("mask", ""), bytes);
    r.putBytes(at + 20, bytes, 16);
  }
  // A lab may claim more records than it lists.
  r.put<uint32_t>(8, n.value("claimedAddresses", count));
  r.put<uint32_t>(12, r.version == 1 ? n.value("ipv6State", 0x100u) : (n.value("dhcp", false) ? 1u : 0u));
}

void modifyIpEntry(FwRequest& r) {
  const uint32_t action = r.get<uint32_t>(4);
  const uint8_t kind = r.get<uint8_t>(14);
  const bool v6 = isIpv6Kind(kind);
  const std::string address = requestAddress(r, 16, v6);
  const std::string mask = v6 ? "" : requestAddress(r, 32, false);
  logField(r, "action", action);
  logField(r, "interfaceId", r.get<uint32_t>(8));
  logField(r, "recordLength", r.get<uint16_t>(12));
  logField(r, "kind", kind);
  logField(r, "address", address);
  logField(r, "mask", mask);
  json& n = networkOf(r.state, r.functionPort());
  json& addresses = listOf(n, "addresses");
  r.put<uint32_t>(52, 0);
  if (action == 2) {
    auto it = std::find_if(addresses.begin(), addresses.end(), [&](const json& a) {
      return a.value("kind", 1u) == kind && a.value("address", "") == address;
    });
    if (it == addresses.end()) return fail(r);
    addresses.erase(it);
  } else {
    if (listed(n, "refusedAddresses", address) || addresses.size() >= kMostRecords) return fail(r);
    // A conflicting address is answered, not configured.
    if (listed(n, "duplicates", address)) return r.put<uint32_t>(52, kDuplicateStatus);
    json record = {{"kind", kind}, {"address", address}};
    if (!v6) record["mask"] = mask;
    addresses.push_back(record);
  }
  r.changed = true;
}

// ---- gateways, DHCP, VLAN -------------------------------------------------------

void getGateway(FwRequest& r) {
  const uint32_t kind = r.get<uint32_t>(0);
  const json& n = networkOf(r.state, r.functionPort());
  const std::string text = n.value("gateways", json::object()).value(std::to_string(kind), "");
  r.clear();
  r.put<uint8_t>(3, static_cast<uint8_t>(kind));
  uint8_t bytes[16];
  addressBytes(text, bytes);
  r.putBytes(4, bytes, 16);
}

void setGateway(FwRequest& r) {
  const uint32_t action = r.get<uint32_t>(0);
  const uint8_t kind = r.get<uint8_t>(7);
  const std::string address = requestAddress(r, 8, kind != 1);
  logField(r, "action", action);
  logField(r, "recordLength", r.get<uint16_t>(4));
  logField(r, "kind", kind);
  logField(r, "address", address);
  json& n = networkOf(r.state, r.functionPort());
  json& gateways = n["gateways"];
  if (!gateways.is_object()) gateways = json::object();
  const std::string key = std::to_string(kind);
  if (action == 2) {
    if (n.value("gatewayRemovalFails", false) || gateways.value(key, "") != address) return fail(r);
    gateways.erase(key);
  } else {
    if (listed(n, "refusedGateways", address)) return fail(r);
    gateways[key] = address;
  }
  r.changed = true;
}

void configDhcp(FwRequest& r) {
  const uint32_t kind = r.get<uint32_t>(4);
  logField(r, "interfaceId", r.get<uint32_t>(0));
  logField(r, "kind", kind);
  logField(r, "words", json::array({r.get<uint32_t>(8), r.get<uint32_t>(12)}));
  json& n = networkOf(r.state, r.functionPort());
  if (kind == 144) {
    n["ipv6State"] = 0x400;
  } else if (!n.value("dhcpIneffective", false)) {
    n["dhcp"] = true;
  }
  r.changed = true;
}

void disableDhcp(FwRequest& r) {
  const uint32_t kind = r.get<uint32_t>(4);
  logField(r, "interfaceId", r.get<uint32_t>(0));
  logField(r, "kind", kind);
  json& n = networkOf(r.state, r.functionPort());
  if (kind == 144)
    n["ipv6State"] = 0x100;
  else
    n["dhcp"] = false;
  r.changed = true;
}

void setVlan(FwRequest& r) {
  logField(r, "interfaceId", r.get<uint32_t>(0));
  logField(r, "tagWord", r.get<uint32_t>(4));
  networkOf(r.state, r.functionPort())["vlan"] = r.get<uint32_t>(4);
  r.changed = true;
}

// ---- ARP, routes, ping -------------------------------------------------------------

void arpTable(FwRequest& r) {
  const json& n = networkOf(r.state, r.functionPort());
  const json arps = n.value("arp", json::array());
  r.clear();
  r.put<uint32_t>(0, n.value("arpClaimed", static_cast<uint32_t>(arps.size())));
  for (size_t i = 0; i < arps.size() && i < kMostArps; ++i) {
    uint8_t bytes[16];
    addressBytes(arps[i].value("address", ""), bytes);
    r.putBytes(12 + kArpStride * i, bytes, 4);
    Mac mac{};
    parseMac(arps[i].value("mac", ""), mac);
    r.putBytes(34 + kArpStride * i, mac.data(), 6);
  }
}

std::string macText(const uint8_t* m) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

void setArpEntry(FwRequest& r) {
  const uint32_t action = r.get<uint32_t>(0);
  const std::string address = requestAddress(r, 12, false);
  uint8_t m[6] = {0};
  if (34 + 6 <= r.length) std::memcpy(m, r.payload + 34, 6);
  const std::string mac = macText(m);
  logField(r, "action", action);
  logField(r, "address", address);
  logField(r, "mac", json(std::vector<uint8_t>(m, m + 6)));
  json& arps = listOf(networkOf(r.state, r.functionPort()), "arp");
  auto it = std::find_if(arps.begin(), arps.end(), [&](const json& a) { return a.value("address", "") == address; });
  if (action == 2) {
    if (it == arps.end()) return fail(r);
    arps.erase(it);
  } else if (it != arps.end()) {
    (*it)["mac"] = mac;
  } else {
    if (arps.size() >= kMostArps) return fail(r);
    arps.push_back({{"address", address}, {"mac", mac}});
  }
  r.changed = true;
}

json& routesOf(json& state) {
  json& n = state["network"];
  if (!n.is_object()) n = json::object();
  return listOf(n, "routes");
}

void routeTable(FwRequest& r) {
  const uint32_t port = r.functionPort();
  const json routes = routesOf(r.state);
  r.clear();
  uint32_t count = 0;
  for (const auto& route : routes) {
    if (route.value("port", 0u) != port) continue;
    const size_t at = kRouteStride * count;
    if (at + 56 + 4 > r.length) break;
    uint8_t bytes[16];
    addressBytes(route.value("destination", ""), bytes);
    r.putBytes(12 + at, bytes, 4);
    addressBytes(route.value("mask", ""), bytes);
    r.putBytes(28 + at, bytes, 4);
    addressBytes(route.value("gateway", ""), bytes);
    r.putBytes(52 + at, bytes, 4);
    ++count;
  }
  // A lab may claim more routes than it lists.
  r.put<uint32_t>(0, r.state["network"].value("claimedRoutes", count));
}

void setRouteEntry(FwRequest& r) {
  const uint32_t action = r.get<uint32_t>(0);
  const json route = {{"port", r.functionPort()},
                      {"destination", requestAddress(r, 12, false)},
                      {"mask", requestAddress(r, 28, false)},
                      {"gateway", requestAddress(r, 52, false)}};
  logField(r, "action", action);
  logField(r, "destination", route["destination"]);
  logField(r, "mask", route["mask"]);
  logField(r, "gateway", route["gateway"]);
  json& routes = routesOf(r.state);
  if (action == 2) {
    auto it = std::find(routes.begin(), routes.end(), route);
    if (it == routes.end()) return fail(r);
    routes.erase(it);
  } else {
    // The firmware's static routes are shared by all functions of the controller.
    if (routes.size() >= r.state["network"].value("routeLimit", kMostStaticRoutes)) return fail(r, kRouteLimitAdditional);
    routes.push_back(route);
  }
  r.changed = true;
}

void ping(FwRequest& r) {
  const uint8_t type = r.get<uint8_t>(3);
  const std::string address = requestAddress(r, 4, type == 16);
  logField(r, "addressType", type);
  logField(r, "address", address);
  if (!listed(networkOf(r.state, r.functionPort()), "reachable", address)) fail(r);
}

// ---- discovery record, initiator name, QoS ---------------------------------------------

void getDiscovery(FwRequest& r) {
  const std::vector<uint8_t> record = registerBytes(networkOf(r.state, r.functionPort()), "discovery");
  r.clear();
  if (!record.empty()) r.putBytes(0, record.data(), record.size());
}

// The record is kept as written; a server of "unreachableIsns" answers
// additional 19 (destination unreachable) all the same.
void setDiscovery(FwRequest& r) {
  logField(r, "flags", r.get<uint16_t>(544));
  logField(r, "domain", r.domain);
  const uint32_t count = r.get<uint32_t>(772);
  logField(r, "serverCount", count);
  json& n = networkOf(r.state, r.functionPort());
  storeRegister(n, "discovery", r.payload, r.length);
  r.changed = true;
  json servers = json::array();
  bool unreachable = false;
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    const size_t slot = 776 + 28 * i;
    const std::string address = requestAddress(r, slot + 4, r.get<uint8_t>(slot + 3) == 16);
    servers.push_back({{"address", address}, {"port", r.get<uint16_t>(slot + 24)}});
    unreachable |= listed(n, "unreachableIsns", address);
  }
  logField(r, "servers", servers);
  if (unreachable) fail(r, 19);
}

std::string textField(const FwRequest& r, size_t at, size_t size) {
  if (at >= r.length) return "";
  const char* p = reinterpret_cast<const char*>(r.payload + at);
  return std::string(p, strnlen(p, std::min<size_t>(size, r.length - at)));
}

json& nameOf(FwRequest& r) {
  json& n = r.state["initiatorNames"][portKey(r.functionPort())]["d" + std::to_string(r.domain)];
  if (!n.is_object()) {
    std::string name = r.fn.fn->iscsiName;
    if (name.empty()) name = "iqn.1990-07.com.korvat:" + plat::toLowerAscii(r.fn.adapter->serial);
    n = {{"name", name}, {"alias", ""}, {"flags", 0}};
  }
  return n;
}

void getInitiatorName(FwRequest& r) {
  const json n = nameOf(r);
  logField(r, "domain", r.domain);
  r.clear();
  r.put<uint16_t>(0, n.value("flags", uint16_t{0}));
  r.putText(4, 224, n.value("name", ""));
  r.putText(228, 32, n.value("alias", ""));
}

void setInitiatorName(FwRequest& r) {
  json& n = nameOf(r);
  n["flags"] = r.get<uint16_t>(0);
  n["name"] = textField(r, 4, 224);
  n["alias"] = textField(r, 228, 32);
  logField(r, "domain", r.domain);
  logField(r, "flags", n["flags"]);
  logField(r, "name", n["name"]);
  logField(r, "alias", n["alias"]);
  r.changed = true;
}

json& qosOf(FwRequest& r) {
  json& q = r.state["iscsiQos"][portKey(r.functionPort())]["d" + std::to_string(r.domain)];
  if (!q.is_object()) q = {{"iops", 0}, {"throughput", 0}};
  return q;
}

void getQos(FwRequest& r) {
  const json q = qosOf(r);
  r.clear();
  // Word 0: the NIC function's maximum bandwidth of its soft cap.
  r.put<uint32_t>(0, r.state.value("nicMaxBps", 100u));
  r.put<uint32_t>(8, q.value("iops", 0u));
  r.put<uint32_t>(12, q.value("throughput", 0u));
}

void setQos(FwRequest& r) {
  const uint32_t mask = r.get<uint32_t>(0);
  logField(r, "mask", mask);
  logField(r, "iops", r.get<uint32_t>(12));
  logField(r, "throughput", r.get<uint32_t>(16));
  json& q = qosOf(r);
  if (mask & 0x04) q["iops"] = r.get<uint32_t>(12);
  if (mask & 0x40) q["throughput"] = r.get<uint32_t>(16);
  r.changed = true;
}

}  // namespace

void networkCommand(FwRequest& r) {
  static const struct {
    uint8_t subsystem, opcode;
    FwAnswer answer;
  } kAnswers[] = {
      {1, 27, getQos},           {1, 28, setQos},           {2, 6, ping},
      {2, 8, arpTable},          {2, 9, setArpEntry},       {2, 10, routeTable},
      {2, 11, setRouteEntry},    {2, 14, setVlan},          {2, 17, configDhcp},
      {2, 18, disableDhcp},      {2, 21, modifyIpEntry},    {2, 22, getGateway},
      {2, 23, setGateway},       {2, 24, interfaceIds},     {2, 25, interfaceInfo},
      {2, 28, getDiscovery},     {2, 29, setDiscovery},     {6, 6, getInitiatorName},
      {6, 7, setInitiatorName},
  };
  for (const auto& a : kAnswers)
    if (a.subsystem == r.subsystem && a.opcode == r.opcode) return a.answer(r);
  fail(r);
}

json iscsiNetwork(const std::string& adapterId, uint32_t port) {
  const json s = controllerState(adapterId);
  const json n = s.value("network", json::object()).value(portKey(port), json::object());
  return n.is_object() ? n : json::object();
}

void updateIscsiNetwork(const std::string& adapterId, uint32_t port, const std::function<void(json&)>& fn) {
  updateControllerState(adapterId, [&](json& s) { fn(networkOf(s, port)); });
}

std::vector<uint8_t> iscsiDiscoveryRecord(const std::string& adapterId, uint32_t port) {
  return registerBytes(iscsiNetwork(adapterId, port), "discovery");
}

void setIscsiDiscoveryRecord(const std::string& adapterId, uint32_t port, const std::vector<uint8_t>& record) {
  updateIscsiNetwork(adapterId, port, [&](json& n) { storeRegister(n, "discovery", record.data(), record.size()); });
}

void setIscsiRoutes(const std::string& adapterId, const std::vector<IscsiRoute>& routes) {
  updateControllerState(adapterId, [&](json& s) {
    json& list = routesOf(s);
    list = json::array();
    for (const auto& route : routes)
      list.push_back({{"port", route.port}, {"destination", route.destination}, {"mask", route.mask},
                      {"gateway", route.gateway}});
  });
}

}  // namespace simhw::cna
