#include "DefaultControllers.h"

#include <string>

namespace simhw::cna {

using nlohmann::json;

namespace {

// An offered profile with its function counts per port and the capacity
// descriptors the controller answers for it.
json offered(uint32_t id, const char* description, uint32_t nic, uint32_t iscsi, uint32_t fcoe, uint32_t roce) {
  json caps = json::array({0x90, 0x91});
  if (iscsi) caps.push_back(0x92);
  if (fcoe) caps.push_back(0x93);
  if (roce) caps.push_back(0x94);
  return {{"id", id},     {"description", description}, {"nic", nic}, {"iscsi", iscsi}, {"fcoe", fcoe},
          {"roce", roce}, {"capabilities", caps}};
}

// Twelve profiles: the three the controller has always offered, seven
// user profiles (ids 16-99) and two of the factory's own beyond them.
json offeredProfiles() {
  return json::array({
      offered(1, "NIC", 4, 0, 0, 0),
      offered(2, "NIC and iSCSI", 2, 1, 0, 0),
      offered(3, "NIC and FCoE", 2, 0, 1, 0),
      offered(16, "2 NIC", 1, 0, 0, 0),
      offered(17, "2 NIC and 2 FCoE", 1, 0, 1, 0),
      offered(18, "2 NIC and 2 iSCSI", 1, 1, 0, 0),
      offered(19, "4 NIC", 2, 0, 0, 0),
      offered(20, "4 NIC with RoCE", 2, 0, 0, 1),
      offered(21, "2 NIC, 2 iSCSI and 2 FCoE", 1, 1, 1, 0),
      offered(99, "16 NIC", 8, 0, 0, 0),
      offered(100, "Manufacturing test", 1, 0, 0, 0),
      offered(255, "Factory diagnostics", 1, 0, 0, 0),
  });
}

// Forty link configurations, more than a caller's record holds.
json linkConfigs() {
  static const char* const kShapes[] = {"2 x 10GbE", "4 x 10GbE", "1 x 40GbE", "2 x 25GbE", "4 x 25GbE",
                                        "1 x 100GbE", "2 x 40GbE", "2 x 50GbE"};
  json list = json::array();
  for (uint32_t id = 1; id <= 40; ++id) {
    std::string text = kShapes[(id - 1) % 8];
    if (id > 8) text += " (" + std::to_string((id - 1) / 8 + 1) + ")";
    list.push_back({{"id", id}, {"description", text}});
  }
  return list;
}

Adapter* find(Lab& lab, const char* id) {
  for (Adapter& a : lab.adapters)
    if (a.id == id) return &a;
  return nullptr;
}

// Virtual functions 0-63 behind a NIC function: MACs in the host's own
// range (last byte 0x40 + id, above every function's), a VLAN each, rates
// of 10 Gb/s, 1 Gb/s and 100 Mb/s in turn, every fifth link down.
json virtualFunctions(const Mac& base) {
  json list = json::array();
  static const uint32_t kRates[] = {10000, 1000, 100};
  for (uint32_t id = 0; id < 64; ++id) {
    Mac mac = base;
    mac[5] = static_cast<uint8_t>(0x40 + id);
    list.push_back({{"id", id},
                    {"allocated", true},
                    {"mac", macText(mac)},
                    {"vlan", 100 + id},
                    {"txRate", kRates[id % 3]},
                    {"link", id % 5 == 4 ? 0 : 1},
                    {"queryFails", false}});
  }
  return list;
}

// Link speed code 2 is a forced 1 Gb/s; PHY interface 6 is 10GBASE-T, 9
// SGMII.
constexpr uint32_t kForced1Gb = 2;
constexpr uint32_t kBaseT10G = 6;
constexpr uint32_t kSgmii = 9;

// A storage array the iSCSI initiator of port 0 keeps as a static target,
// not logged in; the array announces its alias at login.
constexpr char kArrayName[] = "iqn.2024-01.com.korvat:array0";
constexpr char kArrayAlias[] = "array0";
constexpr char kArrayPortal[] = "198.51.100.200";

json staticArray() {
  return {{"firmwareTargets",
           json::array({{{"id", 1},
                         {"kind", 0},
                         {"name", kArrayName},
                         {"portals", json::array({{{"address", kArrayPortal}, {"port", 3260}, {"tag", 1}}})}}})}};
}

}  // namespace

void giveDefaultControllers(Lab& lab) {
  if (Adapter* a = find(lab, "cna0")) {
    a->controller = {
        {"profiles", {{"offered", offeredProfiles()}, {"linkConfigs", linkConfigs()}}},
        // Port 0 has a 10GBASE-T PHY. Port 1 runs at a configured 1 Gb/s
        // over an SGMII PHY: too slow for multichannel, and a PHY without
        // channels.
        {"linkSpeed", {{"p1", {{"code", kForced1Gb}, {"dac", 0}}}}},
        {"phyInterface", {{"p0", kBaseT10G}, {"p1", kSgmii}}},
        {"iscsiTargets", json::array({{{"name", kArrayName}, {"alias", kArrayAlias}}})},
        {"iscsi", {{"p0", staticArray()}}},
    };
  }
  if (Adapter* a = find(lab, "cna1")) {
    // Its OEM attributes offer every personality: NIC, iSCSI, FCoE and RDMA.
    a->controller["oemBytes"] = {{"41", 0x0F}};
    for (const Port& p : a->ports)
      for (const Function& f : p.functions)
        if (f.kind == FunctionKind::Nic && p.number == 0) a->controller["vfs"]["p0"] = virtualFunctions(f.mac);
  }
}

}  // namespace simhw::cna
