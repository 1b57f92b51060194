// The miniport drivers' parameter table (0x80010117: u32 count, then up to
// 64 entries of 116 bytes) and their dynamic set (0x80010116: a text
// "Name=value" at the payload). The table is the driver's own constant list
// of parameters, after the board's tuning entries ("paramFill" in the board
// state, set by fabric::setDriverParamFill; a table longer than the
// request's 64 slots says its whole count). A dynamic set changes the current value
// in the board state ("driverParams": name -> value); "EnableNPIV" is
// refused with ReturnCode 2 while the board has virtual ports.
// "EnableAUTH" reads as the driver's DH-CHAP switch (Authentication.cpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../FabricState.h"
#include "../Requests.h"
#include "plat/text.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using nlohmann::json;

constexpr uint32_t MINIPORT_SET_DYNAMIC_PARAM = 0x80010116;
constexpr uint32_t MINIPORT_GET_PARAM_TABLE = 0x80010117;

constexpr uint32_t kPayload = 32;
constexpr uint32_t kTableSize = 7428;
constexpr uint32_t kSlots = 64;
constexpr uint32_t kEntrySize = 116;
constexpr uint32_t RC_REFUSED = 1;
constexpr uint32_t RC_VPORTS_DEFINED = 2;

// Flags: bits 12-15 mark the newer form; there bits 0-1 settable, bit 2
// per adapter, bit 3 global. The older form lists a value when
// (flags & 0xD) == 1.
struct Param {
  const char* name;
  uint32_t low, high, def;
  uint16_t flags;
  uint16_t activation;  // 0 at once, 1 after a link reset, 2 and 3 after a reboot
  const char* help;
};
constexpr Param kParams[] = {
    {"LinkSpeed", 0, 32, 0, 0x100F, 0, "Link speed in Gb/s (0 = auto)"},
    {"MaxLinkSpeed", 0, 32, 32, 0x100F, 2, "Highest link speed in Gb/s"},
    {"LinkTimeOut", 1, 500, 30, 0x100F, 0, "Link down timeout in seconds"},
    {"QueueDepth", 1, 254, 32, 0x100F, 1, "Commands per LUN"},
    {"Topology", 0, 3, 2, 0x1007, 3, "0 loop, 1 point to point, 2 auto"},
    {"EnableNPIV", 0, 1, 0, 0x100F, 2, "Virtual ports"},
    {"EnableAUTH", 0, 1, 0, 0x100F, 0, "DH-CHAP authentication"},
    {"EnableNVME", 0, 1, 0, 0x100F, 2, "NVMe over Fibre Channel"},
    {"KorvatOption", 0, 0xFFFFFFFF, 0, 0x100F, 2, "Driver option bits"},
    {"AutoMap", 0, 3, 0, 0x100F, 2, "Binding kind: 0 none, 1 WWNN, 2 WWPN, 3 D_ID (mapped automatically)"},
    {"HardAddress", 0, 1, 0, 0x100F, 2, "Bind targets by D_ID"},
    {"MapNodeName", 0, 1, 0, 0x100F, 2, "Bind targets by WWNN"},
    {"ScanDown", 0, 1, 1, 0x100F, 2, "Scan targets from the highest id"},
    {"PersistLnkDn", 0, 1, 0, 0x100F, 2, "Keep the link down after a restart"},
    {"GlobalTrace", 0, 0xFFFF, 0, 0x1008, 0, "Trace bits of every adapter"},
    {"BwayPriority", 0, 7, 0, 0x100F, 0, "Priority level of the port's traffic"},
    {"EnableBway", 0, 1, 0, 0x100F, 0, "Brightway (optimized-access) LUN priorities"},
    {"LegacyTune", 0, 100, 10, 0x0001, 1, "An older-form value"},
    {"Hidden", 0, 1, 0, 0x0000, 0, "Never listed"},
};

struct Entry {
  std::string name;
  uint32_t low, high, def;
  uint16_t flags, activation;
  std::string help;
};

uint32_t fillOf(const json& state) { return state.is_object() ? state.value("paramFill", 0u) : 0u; }

// The driver's table of a function: 'paramFill' tuning entries first, then
// the named ones (without "LinkSpeed" where the firmware forces the speed).
std::vector<Entry> tableOf(const FunctionRef& f, const json& state) {
  std::vector<Entry> all;
  const uint32_t fill = fillOf(state);
  for (uint32_t i = 0; i < fill; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Tune%02u", i);
    all.push_back({name, 0, 1000, 100, 0x0001, 0, "Tuning value"});
  }
  for (const Param& p : kParams)
    if (!(f.adapter->firmwareLinkSpeed && std::string_view(p.name) == "LinkSpeed"))
      all.push_back({p.name, p.low, p.high, p.def, p.flags, p.activation, p.help});
  return all;
}

const Entry* findEntry(const std::vector<Entry>& all, std::string_view name) {
  for (const Entry& e : all)
    if (plat::iequals(e.name, name)) return &e;
  return nullptr;
}

uint32_t currentValue(const json& state, const Entry& e) {
  return runningParamValue(state, "driverParams", e.name).value_or(e.def);
}

plat::Status getParamTable(RequestContext& ctx) {
  if (!ctx.fits(kPayload + kTableSize)) return plat::err::kInsufficientBuffer;
  const json state = boardState(*ctx.fn);
  const std::vector<Entry> all = tableOf(*ctx.fn, state);
  const uint32_t entries = static_cast<uint32_t>(all.size());
  ctx.put<uint32_t>(kPayload, entries);
  for (uint32_t i = 0; i < entries && i < kSlots; ++i) {
    const Entry& e = all[i];
    // The authentication switch reads as the driver's DH-CHAP state.
    const uint32_t current = e.name == "EnableAUTH" ? (fabric::authEnabled(boardScsiPort(ctx)) ? 1u : 0u)
                                                    : currentValue(state, e);
    putParamEntry(ctx, kPayload + 4 + i * kEntrySize, 16,
                  {e.name, e.low, e.high, e.def, current, e.flags, e.activation, e.help});
  }
  ctx.fields["entries"] = entries;
  return answeredWith(ctx, 0);
}

plat::Status setDynamicParam(RequestContext& ctx) {
  if (!ctx.fits(kPayload + 1)) return plat::err::kInsufficientBuffer;
  const char* text = reinterpret_cast<const char*>(ctx.out + kPayload);
  const std::string setting(text, strnlen(text, ctx.outSize - kPayload));
  ctx.fields["text"] = setting;
  const size_t eq = setting.find('=');
  const std::vector<Entry> all = tableOf(*ctx.fn, boardState(*ctx.fn));
  const Entry* e = eq == std::string::npos ? nullptr : findEntry(all, setting.substr(0, eq));
  if (e == nullptr) return answeredWith(ctx, RC_REFUSED);
  const std::string valueText = setting.substr(eq + 1);
  const uint32_t value = valueText.rfind("0x", 0) == 0
                             ? static_cast<uint32_t>(std::strtoul(valueText.c_str() + 2, nullptr, 16))
                             : static_cast<uint32_t>(std::strtol(valueText.c_str(), nullptr, 10));
  if (e->name == "EnableNPIV" && !fabric::portsOf(*ctx.fn).empty()) return answeredWith(ctx, RC_VPORTS_DEFINED);
  setRunningParamValue(boardScsiPort(ctx), "driverParams", e->name, value);
  return answeredWith(ctx, 0);
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_GET_PARAM_TABLE, "GetMiniportParamTable",
     getParamTable},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_SET_DYNAMIC_PARAM,
     "SetMiniportDynamicParam", setDynamicParam},
};

}  // namespace

void putParamEntry(RequestContext& ctx, size_t at, size_t nameSize, const ParamEntryFields& e) {
  ctx.putText(at, nameSize, e.name);
  at += nameSize;
  ctx.put<uint32_t>(at, e.low);
  ctx.put<uint32_t>(at + 4, e.high);
  ctx.put<uint32_t>(at + 8, e.def);
  ctx.put<uint32_t>(at + 12, e.current);
  ctx.put<uint16_t>(at + 16, e.flags);
  ctx.put<uint16_t>(at + 18, e.activation);
  ctx.putText(at + 20, 80, e.help);
}

std::optional<uint32_t> runningParamValue(const json& state, const char* key, const std::string& name) {
  if (state.is_object() && state.contains(key) && state[key].contains(name)) return state[key][name].get<uint32_t>();
  return std::nullopt;
}

void setRunningParamValue(uint32_t scsiPort, const char* key, const std::string& name, uint32_t value) {
  updateBoardState(scsiPort, [&](json& s) {
    if (!s.is_object()) s = json::object();
    s[key][name] = value;
  });
}

AnswerTable driverParamAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

namespace fabric {

void setDriverParamFill(uint32_t scsiPort, uint32_t entries) {
  updateBoardState(scsiPort, [&](json& s) {
    if (!s.is_object()) s = json::object();
    s["paramFill"] = entries;
  });
}

void setDriverParamValue(uint32_t scsiPort, const std::string& name, uint32_t value) {
  setRunningParamValue(scsiPort, "driverParams", name, value);
}

uint32_t driverParamValue(uint32_t scsiPort, const std::string& name) {
  return runningOrDefault(readBoardState(scsiPort), "driverParams", kParams, name);
}

}  // namespace fabric

}  // namespace simhw
