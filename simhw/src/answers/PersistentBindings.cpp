// Persistent bindings in the running drivers.
//
// Miniport drivers: the binding list 0x8001011E (payload: u16 capacity in /
// count out, u16 flags - bits 0-1 the binding mode, bit 2 automap - then
// 36-byte entries: bus, target, LUN, node flags, D_ID, WWNN, WWPN) lists the
// driver's bindings first (0x10; a target the port does not see with only
// its bound name), then the other targets the port sees (0x20 FCP, 0x40
// NVMe target ports); add binding 0x80010304 (bus, target, 8-byte
// name read by the driver's mode; D_ID in the first 4 bytes) binds a target
// it sees by that kind at once, and answers ReturnCode 2 (the binding waits
// for a restart) otherwise or in mode 3.
//
// Port driver: the node list 0x230818 (40-byte entries; WWPN and WWNN each
// half a little-endian u32, D_ID, SCSI id, mapped byte, flags bit 2) and the
// set-binding control 0x230814 (24 bytes: the two names in that form, D_ID,
// SCSI id).
//
// Board state: "bindings", "bindingFlags", "bindingNodeFlags",
// "portBindings".
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../FabricState.h"
#include "../Requests.h"
#include "simhw/Host.h"

namespace simhw {

namespace {
constexpr uint16_t kDefaultBindingFlags = 0x6;  // WWPN, automap
}  // namespace

namespace fabric {

using nlohmann::json;

namespace {

json toJson(const DriverBinding& b) {
  return {{"bus", b.bus}, {"target", b.target}, {"kind", b.kind}, {"name", wwnText(b.name)}, {"did", b.did}};
}

DriverBinding bindingFromJson(const json& j) {
  DriverBinding b;
  b.bus = j.value("bus", 0u);
  b.target = j.value("target", 0u);
  b.kind = j.value("kind", 2u);
  parseWwn(j.value("name", ""), b.name);
  b.did = j.value("did", 0u);
  return b;
}

std::vector<DriverBinding> bindingsOfState(const json& s) {
  std::vector<DriverBinding> out;
  if (s.is_object() && s.contains("bindings"))
    for (const json& j : s["bindings"]) out.push_back(bindingFromJson(j));
  return out;
}

}  // namespace

std::vector<DriverBinding> driverBindings(uint32_t scsiPort) { return bindingsOfState(readBoardState(scsiPort)); }

void addDriverBinding(uint32_t scsiPort, const DriverBinding& binding) {
  updateBoardState(scsiPort, [&](json& s) {
    if (!s.is_object()) s = json::object();
    s["bindings"].push_back(toJson(binding));
  });
}

void setBindingFlags(uint32_t scsiPort, uint16_t flags) {
  updateBoardState(scsiPort, [&](json& s) { s["bindingFlags"] = flags; });
}

void setBindingNodeFlags(uint32_t scsiPort, const Wwn& targetWwpn, uint32_t flags) {
  updateBoardState(scsiPort, [&](json& s) { s["bindingNodeFlags"][wwnText(targetWwpn)] = flags; });
}

std::vector<std::pair<Wwn, uint8_t>> portDriverBindings(uint32_t scsiPort) {
  std::vector<std::pair<Wwn, uint8_t>> out;
  const json s = readBoardState(scsiPort);
  if (s.is_object() && s.contains("portBindings"))
    for (auto it = s["portBindings"].begin(); it != s["portBindings"].end(); ++it) {
      Wwn w{};
      parseWwn(it.key(), w);
      out.emplace_back(w, it.value().get<uint8_t>());
    }
  return out;
}

}  // namespace fabric

namespace {

using fabric::answered;
using fabric::DriverBinding;
using nlohmann::json;

constexpr uint32_t MINIPORT_GET_BINDING_LIST = 0x8001011E;
constexpr uint32_t MINIPORT_ADD_BINDING = 0x80010304;
constexpr uint32_t PORT_DRIVER_SET_BINDING = 0x230814;
constexpr uint32_t PORT_DRIVER_NODE_LIST = 0x230818;

constexpr uint32_t kPayload = 32;
constexpr uint32_t kEntrySize = 36;
constexpr uint32_t kPortEntrySize = 40;
constexpr uint32_t kNodeBound = 0x10, kNodeFcp = 0x20, kNodeNvme = 0x40;
constexpr uint32_t kPortNodeListed = 0x4;
constexpr uint32_t RC_NEEDS_RESTART = 2;

uint16_t bindingFlagsOf(const json& state) {
  return state.is_object() ? state.value("bindingFlags", kDefaultBindingFlags) : kDefaultBindingFlags;
}

struct Node {
  uint32_t bus = 0, target = 0, lun = 0, flags = 0, did = 0;
  Wwn wwnn{}, wwpn{};
};

bool holds(const DriverBinding& b, const Node& n) {
  switch (b.kind) {
    case 1: return b.did == n.did;
    case 2: return b.name == n.wwpn;
    case 4: return b.name == n.wwnn;
    default: return false;
  }
}

// The driver's bindings in their order (with what the port sees of each
// bound target; only the bound name of a target it does not see), then the
// other FCP targets, then the NVMe target ports.
std::vector<Node> bindingNodes(const FunctionRef& f, const json& state) {
  const fabric::LocalPort lp = fabric::localPort(f, 0);
  const FcPort fc = effectiveFc(f);
  std::vector<Node> seen;
  if (lp.seesFabric) {
    for (const Target& t : fc.targets) {
      Node n{0, t.scsiTarget, 0, kNodeFcp, t.portId, t.wwnn, t.wwpn};
      if (state.is_object() && state.contains("bindingNodeFlags"))
        n.flags |= state["bindingNodeFlags"].value(wwnText(t.wwpn), 0u);
      seen.push_back(n);
    }
    for (const auto& p : fabric::nvmeTargetPorts(fc)) seen.push_back({0, 0, 0, kNodeNvme, p.portId, p.wwnn, p.wwpn});
  }
  std::vector<Node> nodes;
  for (const DriverBinding& b : fabric::bindingsOfState(state)) {
    Node n;
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Node& s) { return holds(b, s); });
    if (it != seen.end()) {
      n = *it;
      seen.erase(it);
    } else {
      if (b.kind == 1) n.did = b.did;
      if (b.kind == 2) n.wwpn = b.name;
      if (b.kind == 4) n.wwnn = b.name;
    }
    n.bus = b.bus;
    n.target = b.target;
    n.flags |= kNodeBound;
    nodes.push_back(n);
  }
  nodes.insert(nodes.end(), seen.begin(), seen.end());
  return nodes;
}

plat::Status bindingList(RequestContext& ctx) {
  if (!ctx.fits(kPayload + 4)) return plat::err::kInsufficientBuffer;
  const uint16_t capacity = ctx.get<uint16_t>(kPayload);
  const json state = boardState(*ctx.fn);
  const std::vector<Node> nodes = bindingNodes(*ctx.fn, state);
  const uint32_t room = (ctx.outSize - kPayload - 4) / kEntrySize;
  const uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(nodes.size()), capacity, room});
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = kPayload + 4 + size_t{kEntrySize} * i;
    ctx.put<uint32_t>(at, nodes[i].bus);
    ctx.put<uint32_t>(at + 4, nodes[i].target);
    ctx.put<uint32_t>(at + 8, nodes[i].lun);
    ctx.put<uint32_t>(at + 12, nodes[i].flags);
    ctx.put<uint32_t>(at + 16, nodes[i].did);
    ctx.putBytes(at + 20, nodes[i].wwnn.data(), 8);
    ctx.putBytes(at + 28, nodes[i].wwpn.data(), 8);
  }
  ctx.put<uint16_t>(kPayload, static_cast<uint16_t>(nodes.size()));
  ctx.put<uint16_t>(kPayload + 2, bindingFlagsOf(state));
  ctx.fields["capacity"] = capacity;
  ctx.fields["nodes"] = nodes.size();
  return answered(ctx, 0);
}

plat::Status addBinding(RequestContext& ctx) {
  if (!ctx.fits(kPayload + 16)) return plat::err::kInsufficientBuffer;
  DriverBinding b;
  b.bus = ctx.get<uint32_t>(kPayload);
  b.target = ctx.get<uint32_t>(kPayload + 4);
  b.name = fabric::wwnAt(ctx, kPayload + 8);
  b.did = ctx.get<uint32_t>(kPayload + 8);
  ctx.fields["bus"] = b.bus;
  ctx.fields["target"] = b.target;
  ctx.fields["name"] = wwnText(b.name);
  const json state = boardState(*ctx.fn);
  const uint16_t mode = bindingFlagsOf(state) & 0x3;
  if (mode == 3) return answered(ctx, RC_NEEDS_RESTART);
  b.kind = mode == 0 ? 1u : mode == 1 ? 4u : 2u;
  if (b.kind != 1) b.did = 0;
  if (b.kind == 1) b.name = Wwn{};
  // Bound at once only when the port sees a target of that name.
  const std::vector<Node> nodes = bindingNodes(*ctx.fn, state);
  if (std::none_of(nodes.begin(), nodes.end(), [&](const Node& n) { return holds(b, n) && (n.flags & (kNodeFcp | kNodeNvme)); }))
    return answered(ctx, RC_NEEDS_RESTART);
  fabric::addDriverBinding(boardScsiPort(ctx), b);
  return answered(ctx, 0);
}

// Each half of a name as a little-endian 32-bit number.
Wwn portDriverName(const uint8_t* field) {
  Wwn w{};
  for (int i = 0; i < 4; ++i) {
    w[i] = field[3 - i];
    w[4 + i] = field[7 - i];
  }
  return w;
}

plat::Status portNodeList(RequestContext& ctx) {
  const fabric::LocalPort lp = fabric::localPort(*ctx.fn, 0);
  const FcPort fc = effectiveFc(*ctx.fn);
  const json state = boardState(*ctx.fn);
  const json bound = state.is_object() && state.contains("portBindings") ? state["portBindings"] : json::object();
  std::vector<uint8_t> list;
  if (lp.seesFabric) {
    for (const Target& t : fc.targets) {
      uint8_t e[kPortEntrySize] = {};
      const Wwn wwpn = portDriverName(t.wwpn.data()), wwnn = portDriverName(t.wwnn.data());
      std::memcpy(e, wwpn.data(), 8);
      std::memcpy(e + 8, wwnn.data(), 8);
      std::memcpy(e + 16, &t.portId, 4);
      const std::string key = wwnText(t.wwpn);
      e[20] = bound.contains(key) ? bound[key].get<uint8_t>() : static_cast<uint8_t>(t.scsiTarget);
      e[21] = bound.contains(key) ? 1 : 0;
      std::memcpy(e + 28, &kPortNodeListed, 4);
      list.insert(list.end(), e, e + kPortEntrySize);
    }
  }
  if (ctx.outSize < list.size()) return plat::err::kInsufficientBuffer;
  if (!list.empty()) std::memcpy(ctx.out, list.data(), list.size());
  ctx.returned = static_cast<uint32_t>(list.size());
  ctx.fields["nodes"] = list.size() / kPortEntrySize;
  return plat::err::kSuccess;
}

plat::Status portSetBinding(RequestContext& ctx) {
  if (ctx.inSize < 24) return plat::err::kInvalidParameter;
  const Wwn wwpn = portDriverName(ctx.in);
  const uint8_t target = ctx.in[20];
  ctx.fields["wwpn"] = wwnText(wwpn);
  ctx.fields["did"] = ctx.input<uint32_t>(16);
  ctx.fields["targetId"] = target;
  updateBoardState(boardScsiPort(ctx), [&](json& s) {
    if (!s.is_object()) s = json::object();
    s["portBindings"][wwnText(wwpn)] = target;
  });
  ctx.returned = 0;
  return plat::err::kSuccess;
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_GET_BINDING_LIST, "GetMiniportBindingList",
     bindingList},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_ADD_BINDING, "AddMiniportBinding",
     addBinding},
    {DeviceKind::FcScsiPort, PORT_DRIVER_NODE_LIST, nullptr, PORT_DRIVER_NODE_LIST, "PortDriverNodeList", portNodeList},
    {DeviceKind::FcScsiPort, PORT_DRIVER_SET_BINDING, nullptr, PORT_DRIVER_SET_BINDING, "PortDriverSetBinding",
     portSetBinding},
    {DeviceKind::PortDriver, PORT_DRIVER_NODE_LIST, nullptr, PORT_DRIVER_NODE_LIST, "PortDriverNodeList", portNodeList},
    {DeviceKind::PortDriver, PORT_DRIVER_SET_BINDING, nullptr, PORT_DRIVER_SET_BINDING, "PortDriverSetBinding",
     portSetBinding},
};

}  // namespace

AnswerTable persistentBindingAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
