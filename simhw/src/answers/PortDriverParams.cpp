// The SLI-2 port driver's device ("\\.\kvtsli2_<N>:" of a board whose
// driver is kvtsli2): its parameter table (miniport request 0x40000117:
// u32 count, then up to 64 entries of 132 bytes), the port identity
// (0x230810: 28 bytes, the port WWN at 8-15 as two words, each with the
// WWN's first byte in its top bits), the bus and slot of the board's
// registry key (0x230800: u32 bus, u32 slot) and the two parameters the
// running driver takes: "DriverTraceMask" (0x230848) and "Network"
// (0x230840), a u32 in. A set value is the driver's current value from
// then on (board state "portDriverParams": name -> value).
#include <cstring>
#include <string>

#include "../FabricState.h"
#include "../Requests.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

using nlohmann::json;

constexpr uint32_t MINIPORT_GET_SLI2_PARAM_TABLE = 0x40000117;
constexpr uint32_t PORT_DRIVER_BUS_SLOT = 0x230800;
constexpr uint32_t PORT_DRIVER_IDENTITY = 0x230810;
constexpr uint32_t PORT_DRIVER_SET_NETWORK = 0x230840;
constexpr uint32_t PORT_DRIVER_SET_TRACE_MASK = 0x230848;

constexpr uint32_t kPayload = 32;
constexpr uint32_t kTableSize = 8452;
constexpr uint32_t kEntrySize = 132;
constexpr uint32_t kIdentitySize = 28;

struct Param {
  const char* name;
  uint32_t low, high, def;
  uint16_t flags;
  uint16_t activation;  // 0 at once, 1 after a link reset, 2 after a reboot
  const char* help;
};
constexpr Param kParams[] = {
    {"DriverTraceMask", 0, 0xFFFFFFFF, 0, 0x0001, 0, "Driver trace bits"},
    {"Network", 0, 1, 0, 0x0001, 0, "IP over Fibre Channel"},
    {"LinkTimeOut", 1, 500, 30, 0x0001, 1, "Link down timeout in seconds"},
    {"QueueDepth", 1, 254, 32, 0x0001, 2, "Commands per LUN"},
    {"Topology", 0, 3, 2, 0x0001, 3, "0 loop, 1 point to point, 2 auto"},
    {"ScanDown", 0, 1, 1, 0x0001, 2, "Scan targets from the highest id"},
    {"AutoMap", 0, 1, 0, 0x0001, 2, "Map discovered targets automatically"},
};

constexpr const char kRunningValues[] = "portDriverParams";

plat::Status getParamTable(RequestContext& ctx) {
  if (!ctx.fits(kPayload + kTableSize)) return plat::err::kInsufficientBuffer;
  const json state = boardState(*ctx.fn);
  const uint32_t entries = sizeof kParams / sizeof kParams[0];
  ctx.put<uint32_t>(kPayload, entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const Param& p = kParams[i];
    const uint32_t current = runningParamValue(state, kRunningValues, p.name).value_or(p.def);
    putParamEntry(ctx, kPayload + 4 + i * kEntrySize, 32, {p.name, p.low, p.high, p.def, current, p.flags, p.activation, p.help});
  }
  ctx.fields["entries"] = entries;
  return answeredWith(ctx, 0);
}

plat::Status identity(RequestContext& ctx) {
  if (!ctx.fits(kIdentitySize)) return plat::err::kInsufficientBuffer;
  std::memset(ctx.out, 0, kIdentitySize);
  const auto wwpn = sharedFc(*ctx.fn)->wwpn;
  for (uint32_t w = 0; w < 2; ++w) {
    uint32_t word = 0;
    for (uint32_t b = 0; b < 4; ++b) word = word << 8 | wwpn[4 * w + b];
    ctx.put<uint32_t>(8 + 4 * w, word);
  }
  ctx.returned = kIdentitySize;
  return plat::err::kSuccess;
}

plat::Status busSlot(RequestContext& ctx) {
  if (!ctx.fits(8)) return plat::err::kInsufficientBuffer;
  ctx.put<uint32_t>(0, ctx.fn->pci().bus);
  ctx.put<uint32_t>(4, ctx.fn->driverSlot());
  ctx.returned = 8;
  return plat::err::kSuccess;
}

plat::Status setRunningValue(RequestContext& ctx, const char* name) {
  if (ctx.inSize < 4) return plat::err::kInvalidParameter;
  const uint32_t value = ctx.input<uint32_t>(0);
  ctx.fields["value"] = value;
  setRunningParamValue(boardScsiPort(ctx), kRunningValues, name, value);
  ctx.returned = 0;
  return plat::err::kSuccess;
}
plat::Status setTraceMask(RequestContext& ctx) { return setRunningValue(ctx, "DriverTraceMask"); }
plat::Status setNetwork(RequestContext& ctx) { return setRunningValue(ctx, "Network"); }

const AnswerRow kRows[] = {
    {DeviceKind::PortDriver, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_GET_SLI2_PARAM_TABLE,
     "GetSli2MiniportParamTable", getParamTable},
    {DeviceKind::PortDriver, PORT_DRIVER_IDENTITY, nullptr, PORT_DRIVER_IDENTITY, "PortDriverIdentity", identity},
    {DeviceKind::PortDriver, PORT_DRIVER_BUS_SLOT, nullptr, PORT_DRIVER_BUS_SLOT, "PortDriverBusSlot", busSlot},
    {DeviceKind::PortDriver, PORT_DRIVER_SET_TRACE_MASK, nullptr, PORT_DRIVER_SET_TRACE_MASK,
     "PortDriverSetTraceMask", setTraceMask},
    {DeviceKind::PortDriver, PORT_DRIVER_SET_NETWORK, nullptr, PORT_DRIVER_SET_NETWORK, "PortDriverSetNetwork",
     setNetwork},
};

}  // namespace

AnswerTable portDriverParamAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

namespace fabric {

uint32_t portDriverParamValue(uint32_t scsiPort, const std::string& name) {
  return runningOrDefault(readBoardState(scsiPort), kRunningValues, kParams, name);
}

void setPortDriverParamValue(uint32_t scsiPort, const std::string& name, uint32_t value) {
  setRunningParamValue(scsiPort, kRunningValues, name, value);
}

}  // namespace fabric

}  // namespace simhw
