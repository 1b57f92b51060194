#include "FabricState.h"

#include <map>

#include "Store.h"
#include "simhw/Host.h"

namespace simhw::fabric {

using nlohmann::json;

namespace {

json toJson(const VirtualPort& p) {
  return {{"index", p.index}, {"wwpn", wwnText(p.wwpn)}, {"wwnn", wwnText(p.wwnn)}, {"name", p.name},
          {"fcId", p.fcId},   {"state", p.state},        {"options", p.options},
          {"thirdParty", p.thirdParty}};
}

VirtualPort fromJson(const json& j) {
  VirtualPort p;
  p.index = j.value("index", 0u);
  parseWwn(j.value("wwpn", ""), p.wwpn);
  parseWwn(j.value("wwnn", ""), p.wwnn);
  p.name = j.value("name", "");
  p.fcId = j.value("fcId", 0u);
  p.state = j.value("state", uint8_t{kVportActive});
  p.options = j.value("options", 0u);
  p.thirdParty = j.value("thirdParty", false);
  return p;
}

std::vector<VirtualPort> portsOfState(const json& s) {
  std::vector<VirtualPort> out;
  if (s.contains("vports"))
    for (const auto& j : s["vports"]) out.push_back(fromJson(j));
  return out;
}

NpivSettings settingsOfState(const json& s) {
  NpivSettings n;
  if (!s.contains("npiv")) return n;
  const json& j = s["npiv"];
  n.supported = j.value("supported", n.supported);
  n.fabricAccepts = j.value("fabricAccepts", n.fabricAccepts);
  n.maxPorts = j.value("maxPorts", n.maxPorts);
  n.failedChecks = j.value("failedChecks", n.failedChecks);
  n.createRefusal = j.value("createRefusal", n.createRefusal);
  n.createdState = j.value("createdState", n.createdState);
  n.deleteRefusal = j.value("deleteRefusal", n.deleteRefusal);
  return n;
}

}  // namespace

uint32_t nextFreeIndex(const std::vector<VirtualPort>& ports) {
  for (uint32_t i = 1;; ++i) {
    bool used = false;
    for (const auto& p : ports) used = used || p.index == i;
    if (!used) return i;
  }
}

std::vector<VirtualPort> portsOf(const FunctionRef& f) { return portsOfState(boardState(f)); }

void savePorts(const FunctionRef& f, const std::vector<VirtualPort>& ports) {
  store::updateJson(store::stateFile(f.key), [&](json& s) {
    if (!s.is_object()) s = json::object();
    json list = json::array();
    for (const auto& p : ports) list.push_back(toJson(p));
    s["vports"] = list;
    return true;
  });
}

NpivSettings settingsOf(const FunctionRef& f) { return settingsOfState(boardState(f)); }

uint16_t nodeListFlagsOf(const FunctionRef& f) { return boardState(f).value("nodeListFlags", uint16_t{0}); }

LocalPort localPort(const FunctionRef& f, uint32_t vpIndex) {
  const FcPort fc = effectiveFc(f);
  LocalPort lp;
  if (vpIndex == 0) {
    lp.found = true;
    lp.wwpn = fc.wwpn;
    lp.wwnn = fc.wwnn;
    lp.fcId = fc.linkUp ? fc.portId : 0;
    lp.seesFabric = fc.linkUp;
    return lp;
  }
  for (const auto& p : portsOf(f)) {
    if (p.index != vpIndex) continue;
    lp.found = true;
    lp.index = p.index;
    lp.wwpn = p.wwpn;
    lp.wwnn = p.wwnn;
    lp.fcId = p.fcId;
    lp.seesFabric = fc.linkUp && p.state == kVportActive;
  }
  return lp;
}

std::vector<NvmeTargetPort> nvmeTargetPorts(const FcPort& fc) {
  // Every device request about NVMe asks for this grouping, so a port with
  // many subsystems must not cost a scan of the ports per subsystem.
  std::vector<NvmeTargetPort> out;
  std::map<Wwn, size_t> at;
  for (const auto& s : fc.nvme) {
    const auto [it, added] = at.try_emplace(s.wwpn, out.size());
    if (added) out.push_back({s.wwpn, s.wwnn, s.portId, {}});
    out[it->second].subsystems.push_back(&s);
  }
  return out;
}

std::optional<NvmeTargetPort> nvmeTargetPort(const FcPort& fc, const Wwn& wwpn) {
  std::optional<NvmeTargetPort> port;
  for (const auto& s : fc.nvme) {
    if (s.wwpn != wwpn) continue;
    if (!port) port = NvmeTargetPort{s.wwpn, s.wwnn, s.portId, {}};
    port->subsystems.push_back(&s);
  }
  return port;
}

// ---- the test side (by SCSI port) ----

std::vector<VirtualPort> virtualPorts(uint32_t scsiPort) { return portsOfState(readBoardState(scsiPort)); }

void addVirtualPort(uint32_t scsiPort, const VirtualPort& port) {
  updateBoardState(scsiPort, [&](json& s) {
    std::vector<VirtualPort> ports = portsOfState(s);
    VirtualPort p = port;
    if (p.index == 0) p.index = nextFreeIndex(ports);
    s["vports"].push_back(toJson(p));
  });
}

NpivSettings npivSettings(uint32_t scsiPort) { return settingsOfState(readBoardState(scsiPort)); }

void setNpivSettings(uint32_t scsiPort, const NpivSettings& n) {
  updateBoardState(scsiPort, [&](json& s) {
    s["npiv"] = {{"supported", n.supported},         {"fabricAccepts", n.fabricAccepts},
                 {"maxPorts", n.maxPorts},           {"failedChecks", n.failedChecks},
                 {"createRefusal", n.createRefusal}, {"createdState", n.createdState},
                 {"deleteRefusal", n.deleteRefusal}};
  });
}

void setNodeListFlags(uint32_t scsiPort, uint16_t flags) {
  updateBoardState(scsiPort, [&](json& s) { s["nodeListFlags"] = flags; });
}

}  // namespace simhw::fabric
