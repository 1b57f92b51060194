// Board identity: what the drivers answer about a board's place, PCI
// configuration and driver (board information, driver information, the
// management library's adapter record and adapter information).
#include <algorithm>
#include <cstring>
#include <vector>

#include "../Faults.h"
#include "../PortCounters.h"
#include "../Requests.h"
#include "BridgeChipModel.h"

namespace simhw {

namespace {

constexpr uint32_t IOCTL_ZK7300_RETURN_INFO = 0x80000100;
constexpr uint32_t IOCTL_ZKX900_GETDRV_INFO = 0x80000135;
constexpr uint32_t MINIPORT_GET_HBA_INFO = 0x80010100;
constexpr uint32_t MINIPORT_GET_ADAPTER_INFO = 0x80010136;
constexpr uint32_t MGMT_ADAPTER_READY = 0x800001AB;

constexpr uint32_t kAdapterInfoSize = 616;

constexpr size_t kOffOwnAddress = 28;
constexpr size_t kOffLoopMap = 92;
constexpr size_t kLoopMapBytes = 128;

// The arbitrated-loop map the firmware keeps: byte 0 the number of AL_PAs,
// then the AL_PAs. On a loop whose link is up: this port's AL_PA, then its
// targets'; otherwise empty. Board state "loopMap" (an array of bytes, the
// count first, which may claim more entries than follow) replaces it.
void putLoopMap(RequestContext& ctx, const FcPort& fc) {
  std::vector<uint8_t> map(1, 0);
  const nlohmann::json state = boardState(*ctx.fn);
  if (state.contains("loopMap")) {
    map = state["loopMap"].get<std::vector<uint8_t>>();
  } else if (fc.topology == "loop" && fc.linkUp) {
    map.push_back(static_cast<uint8_t>(fc.portId));
    for (const Target& t : fc.targets) map.push_back(static_cast<uint8_t>(t.portId));
    map[0] = static_cast<uint8_t>(map.size() - 1);
  }
  ctx.putBytes(kOffLoopMap, map.data(), std::min(map.size(), kLoopMapBytes));
}

// Board information: own address, link, loop map, PCI location and
// configuration.
plat::Status returnInfo(RequestContext& ctx) {
  if (!ctx.fits(496)) return plat::err::kInsufficientBuffer;
  const FunctionRef& f = *ctx.fn;
  const auto fc = sharedFc(f);
  ctx.put<uint32_t>(kOffOwnAddress, fc->portId);
  ctx.put<uint32_t>(48, fc->linkUp ? 1u : 0u);
  putLoopMap(ctx, *fc);
  const PciAddress pci = f.pci();
  ctx.put<uint32_t>(220, static_cast<uint32_t>(pci.segment) << 8 | pci.bus);
  ctx.put<uint32_t>(224, static_cast<uint32_t>(pci.device & 0x1F) | static_cast<uint32_t>(pci.function & 7) << 5);
  uint8_t config[256];
  buildConfigSpace(f, config);
  ctx.putBytes(228, config, sizeof config);
  ctx.put<uint32_t>(484, f.port->number);
  ctx.put<uint32_t>(492, static_cast<uint32_t>(memoryBase(f)));
  ctx.setReturnCode(0);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

// Driver information: the 160-byte driver block at offset 28.
plat::Status getDrvInfo(RequestContext& ctx) {
  if (!ctx.fits(188)) return plat::err::kInsufficientBuffer;
  const FunctionRef& f = *ctx.fn;
  const auto fc = sharedFc(f);
  const DriverInfo& di = f.fn->driverInfo;
  const auto over = faults::boardOverrides(static_cast<uint32_t>(f.fn->scsiPort));
  const uint8_t requested = ctx.get<uint8_t>(28);
  const uint8_t version = over.contains("driverInfoVersion") ? over["driverInfoVersion"].get<uint8_t>() : di.recordVersion;
  const uint64_t features = driverFeatureList(f);
  ctx.fields["requestVersion"] = requested;
  ctx.fields["answeredVersion"] = version;
  std::memset(ctx.out + 28, 0, 160);
  ctx.put<uint8_t>(28, version);
  ctx.put<uint8_t>(29, di.typeCode);
  ctx.put<uint8_t>(35, di.variant);
  ctx.putText(36, 16, f.fn->driverVersion, false);
  ctx.putText(52, 8, f.fn->driver, false);
  ctx.putText(60, 16, f.adapter->firmwareVersion, false);
  ctx.putText(76, 8, "FIRMWARE", false);
  ctx.putText(84, 16, f.adapter->bootVersion, false);
  ctx.putText(100, 8, "BOOTBIOS", false);
  ctx.put<uint32_t>(108, fc->linkUp ? fc->portId : 0);
  ctx.putBytes(112, fc->wwpn.data(), 8);
  ctx.put<uint32_t>(120, static_cast<uint32_t>(f.fn->scsiPort));
  ctx.put<uint32_t>(124, fc->linkUp ? 1u : 0u);
  if (version >= 2) ctx.putBytes(128, fc->wwnn.data(), 8);
  if (version >= 3) ctx.put<uint32_t>(160, fc->maxFrameSize);
  if (version >= 4) {
    ctx.put<uint32_t>(164, di.sliMode);
    ctx.put<uint64_t>(168, features);
  }
  if (version >= 5) ctx.put<uint32_t>(176, (di.interfaceType & 0xF) << 12);
  // A driver that does not know the requested version says so (ReturnCode 1)
  // and answers the version it has.
  ctx.setReturnCode(requested > version ? 1u : 0u);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

// The management library's adapter record: 480 bytes at offset 32.
plat::Status getHbaInfo(RequestContext& ctx) {
  if (!ctx.fits(32 + 480)) return plat::err::kInsufficientBuffer;
  const FunctionRef& f = *ctx.fn;
  const auto fc = sharedFc(f);
  uint8_t* rec = ctx.out + 32;
  std::memset(rec, 0, 480);
  std::memcpy(rec + 0, fc->wwpn.data(), 8);
  uint32_t portId = fc->linkUp ? fc->portId : 0;
  std::memcpy(rec + 8, &portId, 4);
  // The driver counts link transitions with the port's counters.
  const uint32_t transitions = counters::span(f).linkTransitions;
  std::memcpy(rec + 12, &transitions, 4);
  uint32_t bus = f.pci().bus, slot = f.driverSlot();
  std::memcpy(rec + 192, &bus, 4);
  std::memcpy(rec + 196, &slot, 4);
  buildConfigSpace(f, rec + 200);
  uint64_t ctl = controlRegisterBase(f), mem = memoryBase(f);
  std::memcpy(rec + 456, &ctl, 8);
  std::memcpy(rec + 472, &mem, 8);
  ctx.setReturnCode(0);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

// The adapter information record (616 bytes from offset 32). A caller whose
// room is too small gets ReturnCode 1 and the size needed in the first word.
plat::Status getAdapterInfo(RequestContext& ctx) {
  const uint32_t room = ctx.srb().Length >= 4 ? ctx.srb().Length - 4 : 0;
  ctx.fields["requestSize"] = room;
  if (!ctx.fits(36)) return plat::err::kInsufficientBuffer;
  if (room < kAdapterInfoSize || !ctx.fits(32 + kAdapterInfoSize)) {
    ctx.put<uint32_t>(32, kAdapterInfoSize);
    ctx.setReturnCode(1);
    ctx.returned = ctx.outSize;
    return plat::err::kSuccess;
  }
  const FunctionRef& f = *ctx.fn;
  std::memset(ctx.out + 32, 0, kAdapterInfoSize);
  ctx.put<uint32_t>(32 + 0, 1);
  ctx.put<uint32_t>(32 + 4, kAdapterInfoSize);
  ctx.putText(32 + 8, 32, f.adapter->serial);
  ctx.putText(32 + 40, 64, f.adapter->manufacturer);
  ctx.putText(32 + 104, 156, f.adapter->modelDescription);
  ctx.putText(32 + 260, 80, f.adapter->model);
  // The VPD program-type list (board state "vpdProgramTypes"): none by default.
  ctx.putText(32 + 340, 256, boardState(f).value("vpdProgramTypes", std::string()));
  // FCoE mode of a function; on a board with the bridge chip, its chip port.
  const std::string mode = hasBridgeChip(f) ? std::to_string(f.port->number)
                                            : std::string(f.fn->kind == FunctionKind::Fcoe ? "1" : "0");
  ctx.putText(32 + 596, 20, mode);
  ctx.setReturnCode(0);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

plat::Status adapterReady(RequestContext& ctx) {
  ctx.returned = 0;
  return plat::err::kSuccess;
}

const AnswerRow kRows[] = {
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZK7300_RETURN_INFO,
     "IOCTL_ZK7300_RETURN_INFO", returnInfo},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", IOCTL_ZKX900_GETDRV_INFO,
     "IOCTL_ZKX900_GETDRV_INFO", getDrvInfo},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_GET_HBA_INFO, "GetMiniportHbaInfo",
     getHbaInfo},
    {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", MINIPORT_GET_ADAPTER_INFO,
     "GetMiniportAdapterInfo", getAdapterInfo},
    {DeviceKind::Management, MGMT_ADAPTER_READY, nullptr, MGMT_ADAPTER_READY, "ZDL_ADAPTER_READY", adapterReady},
};

}  // namespace

AnswerTable boardIdentityAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

// ---- shared builders ------------------------------------------------------

uint64_t memoryBase(const FunctionRef& f) {
  return 0xF0000000ull + static_cast<uint64_t>(f.adapterIndex) * 0x01000000ull +
         static_cast<uint64_t>(f.fn->pciFunction) * 0x00100000ull;
}

uint64_t controlRegisterBase(const FunctionRef& f) { return memoryBase(f) + 0x00080000ull; }

uint64_t driverFeatureList(const FunctionRef& f) {
  const auto over = faults::boardOverrides(static_cast<uint32_t>(f.fn->scsiPort));
  return over.contains("features") ? over["features"].get<uint64_t>() : f.fn->driverInfo.features;
}

// A type-0 header with the lab's ids and a capability list: power
// management, MSI, PCI Express, MSI-X and VPD.
void buildConfigSpace(const FunctionRef& f, uint8_t out[256]) {
  std::memset(out, 0, 256);
  const PciIds& id = f.fn->ids;
  auto put16 = [&](size_t o, uint16_t v) { std::memcpy(out + o, &v, 2); };
  auto put32 = [&](size_t o, uint32_t v) { std::memcpy(out + o, &v, 4); };
  put16(0x00, id.vendorId);
  put16(0x02, id.deviceId);
  put16(0x04, 0x0146);  // memory space, bus master, parity, SERR
  put16(0x06, 0x0010);  // capability list present
  out[0x08] = id.revision;
  out[0x09] = static_cast<uint8_t>(id.classCode);
  out[0x0A] = static_cast<uint8_t>(id.classCode >> 8);
  out[0x0B] = static_cast<uint8_t>(id.classCode >> 16);
  out[0x0C] = 0x10;
  out[0x0E] = id.headerType;
  const uint64_t mem = memoryBase(f), ctl = controlRegisterBase(f);
  put32(0x10, static_cast<uint32_t>(mem) | 0x4);  // 64-bit memory BAR
  put32(0x14, static_cast<uint32_t>(mem >> 32));
  put32(0x18, static_cast<uint32_t>(ctl) | 0x4);
  put32(0x1C, static_cast<uint32_t>(ctl >> 32));
  put16(0x2C, id.subsystemVendorId);
  put16(0x2E, id.subsystemId);
  out[0x34] = 0x50;
  out[0x3C] = 0x0B;
  out[0x3D] = 0x01;
  put32(0x40, 0x00000001);  // feature enable word
  // Power management at 0x50.
  out[0x50] = 0x01;
  out[0x51] = 0x58;
  put16(0x52, 0x0603);
  // MSI at 0x58 (24 bytes).
  out[0x58] = 0x05;
  out[0x59] = 0x70;
  put16(0x5A, 0x0080);
  // Bit 0 of the word at 0x5C: the adapter enforces signed firmware (board
  // state "secureFirmware").
  if (boardState(f).value("secureFirmware", false)) out[0x5C] |= 0x01;
  // PCI Express at 0x70 (60 bytes): link capable and negotiated x8 gen 3.
  out[0x70] = 0x10;
  out[0x71] = 0xB0;
  put16(0x72, 0x0002);
  put32(0x74, 0x00008FC2);
  // Link capabilities and status (speed in bits 0-3 and width in bits 4-9
  // of each) as the lab gives them; the default is gen 3, x8.
  const uint32_t link = (f.adapter->pcieGen & 0xFu) | (f.adapter->pcieWidth & 0x3Fu) << 4;
  put32(0x7C, link);
  put32(0x80, link << 16);  // link control 0, link status
  // MSI-X at 0xB0 (12 bytes).
  out[0xB0] = 0x11;
  out[0xB1] = 0xBC;
  put16(0xB2, 0x001F);
  // VPD at 0xBC (8 bytes), the end of the list.
  out[0xBC] = 0x03;
  out[0xBD] = 0x00;
}

}  // namespace simhw
