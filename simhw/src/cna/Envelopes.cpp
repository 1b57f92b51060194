// The converged functions' drivers: the iSCSI miniport's "VKISCSI"
// envelope and the NIC driver's mailbox OID carry a mailbox command to the
// controller's firmware; the NIC driver's other private OIDs. Each envelope
// is checked byte for byte before the command runs; a malformed one fails
// the call (kInvalidParameter).
#include <cstring>

#include "../AdapterTime.h"
#include "../Faults.h"
#include "../Requests.h"
#include "../Store.h"
#include "Firmware.h"
#include "plat/clock.h"
#include "simhw/Cna.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

constexpr uint32_t kMailboxHeader = 16;
constexpr uint32_t kSrbHeader = 28;
constexpr uint32_t kScsiControlCode = 24;
constexpr uint32_t kNdisHeaderOffset = 100;

constexpr uint32_t OID_MAILBOX = 0xFF020201;
constexpr uint32_t OID_VF_INFO = 0xFF0202A6;
constexpr uint32_t OID_PCIE_LINK_SPEED = 0xFF020283;
constexpr uint32_t OID_PCIE_LINK_WIDTH = 0xFF020284;
constexpr uint32_t OID_LINK_DOWN_REASON = 0xFF0202B0;
constexpr uint32_t OID_PCI_CONFIG = 0xFF0202B1;

plat::Status malformed(RequestContext& ctx, const char* why) {
  ctx.fields["malformed"] = why;
  return plat::err::kInvalidParameter;
}

// Runs the mailbox command whose header is at 'offset' of the answer
// buffer and writes the response header over it.
plat::Status serveMailbox(RequestContext& ctx, uint32_t offset, uint32_t payloadLength) {
  uint8_t* h = ctx.out + offset;
  uint32_t word12 = 0, timeout = 0, requestLength = 0;
  std::memcpy(&timeout, h + 4, 4);
  std::memcpy(&requestLength, h + 8, 4);
  std::memcpy(&word12, h + 12, 4);
  LogFields& f = ctx.fields;
  f["opcode"] = h[0];
  f["subsystem"] = h[1];
  f["port"] = h[2];
  f["domain"] = h[3];
  f["timeout"] = timeout;
  f["requestLength"] = requestLength;
  f["version"] = word12 & 0xFF;
  f["pf"] = (word12 >> 16) & 0x3FF;
  f["headerReserved"] = word12 & 0xFC00FF00u;
  f["payloadLength"] = payloadLength;
  const FwCommand* known = findCommand(h[1], h[0]);
  f["command"] = known ? known->name : "unknown";

  // The first request bytes (the fields most payloads start with).
  const uint8_t* p = ctx.out + offset + kMailboxHeader;
  f["requestHead"] = std::vector<uint8_t>(p, p + std::min<uint32_t>(payloadLength, 32));

  uint8_t status = 0;
  uint16_t additional = 0;
  uint32_t actual = payloadLength, reported = payloadLength;
  uint64_t busyMs = 0;
  auto fault = faults::takeMailboxFault(ctx.device, command(h[1], h[0]));
  if (fault && fault->delayMs) plat::sleepMs(fault->delayMs);
  const bool injected = fault.has_value();
  if (injected) {
    status = static_cast<uint8_t>(fault->status & 0xFF);
    additional = static_cast<uint16_t>(fault->status >> 8);
    f["injected"] = true;
  }
  if (!injected || status == 4) {
    const FunctionRef& fn = *ctx.fn;
    store::updateJson(store::stateFile(controllerKey(fn)), [&](json& state) {
      if (!state.is_object()) state = json::object();
      FwRequest r{ctx.model, fn, h[1], h[0], h[2], h[3], static_cast<uint8_t>(word12 & 0xFF),
                  static_cast<uint16_t>((word12 >> 16) & 0x3FF), ctx.out + offset + kMailboxHeader, payloadLength, state};
      r.fields = f.kept();
      if (!runCommand(r)) {
        r.status = 66;
        r.additional = 0;
      }
      actual = r.actualLength;
      reported = r.actualLength;
      busyMs = r.busyMs;
      if (!injected) {
        status = r.status;
        additional = r.additional;
      }
      return r.changed && !injected;
    });
  }
  // The controller's work on the command, with its model free meanwhile.
  if (busyMs) spendAdapterTime(busyMs);
  // Response header: opcode, subsystem, status word, response length, actual length.
  const uint32_t statusWord = status | uint32_t{additional} << 8;
  std::memset(h + 2, 0, 14);
  std::memcpy(h + 4, &statusWord, 4);
  std::memcpy(h + 8, &reported, 4);
  std::memcpy(h + 12, &actual, 4);
  f["status"] = status;
  f["additional"] = additional;
  return plat::err::kSuccess;
}

// SRB_IO_CONTROL (28 bytes: HeaderLength 28, "VKISCSI", Timeout,
// ControlCode 24, ReturnCode, Length = mailbox header + payload), then the
// mailbox header and payload; in and out are the same size.
plat::Status scsiMailbox(RequestContext& ctx) {
  if (!ctx.fits(kSrbHeader + kMailboxHeader)) return malformed(ctx, "shorter than the envelope");
  const auto& srb = ctx.srb();
  ctx.fields["envelope"] = "scsi";
  ctx.fields["srbHeaderLength"] = srb.HeaderLength;
  ctx.fields["srbTimeout"] = srb.Timeout;
  ctx.fields["srbLength"] = srb.Length;
  ctx.fields["srbReturnCode"] = srb.ReturnCode;
  ctx.fields["signatureBytes"] = json(std::vector<uint8_t>(srb.Signature, srb.Signature + 8));
  if (srb.HeaderLength != kSrbHeader) return malformed(ctx, "HeaderLength");
  if (std::memcmp(srb.Signature, "VKISCSI\0", 8) != 0) return malformed(ctx, "Signature");
  if (ctx.inSize != ctx.outSize) return malformed(ctx, "input and output sizes differ");
  if (srb.Length != ctx.outSize - kSrbHeader || srb.Length < kMailboxHeader) return malformed(ctx, "Length");
  const uint32_t payload = srb.Length - kMailboxHeader;
  if (ctx.get<uint32_t>(kSrbHeader + 8) != payload) return malformed(ctx, "request length");
  plat::Status st = serveMailbox(ctx, kSrbHeader, payload);
  ctx.setReturnCode(0);
  ctx.returned = ctx.outSize;
  return st;
}

// Output buffer: 0xCAFEBABE, 0xBADDDADD, 72 zero bytes, 0x80000000, 0,
// 8 zero bytes, the length word (mailbox header + payload), then the
// mailbox header at 100 and the payload.
plat::Status ndisMailbox(RequestContext& ctx) {
  ctx.fields["envelope"] = "ndis";
  if (!ctx.fits(kNdisHeaderOffset + kMailboxHeader)) return malformed(ctx, "shorter than the envelope");
  ctx.fields["outSize"] = ctx.outSize;
  ctx.fields["lengthWord"] = ctx.get<uint32_t>(96);
  if (ctx.get<uint32_t>(0) != 0xCAFEBABEu || ctx.get<uint32_t>(4) != 0xBADDDADDu) return malformed(ctx, "magic");
  for (uint32_t i = 8; i < 80; ++i)
    if (ctx.out[i]) return malformed(ctx, "bytes 8-79");
  if (ctx.get<uint32_t>(80) != 0x80000000u || ctx.get<uint32_t>(84) != 0 || ctx.get<uint64_t>(88) != 0)
    return malformed(ctx, "bytes 80-95");
  const uint32_t length = ctx.get<uint32_t>(96);
  if (length < kMailboxHeader || kNdisHeaderOffset + length > ctx.outSize) return malformed(ctx, "length word");
  if (ctx.get<uint32_t>(kNdisHeaderOffset + 8) != length) return malformed(ctx, "request length");
  if (ctx.get<uint8_t>(kNdisHeaderOffset + 2) || ctx.get<uint8_t>(kNdisHeaderOffset + 3))
    return malformed(ctx, "port or domain on the NDIS path");
  plat::Status st = serveMailbox(ctx, kNdisHeaderOffset, length - kMailboxHeader);
  ctx.returned = kNdisHeaderOffset + length;
  return st;
}

json controllerStateOf(const FunctionRef& f) {
  json j = store::readJson(store::stateFile(controllerKey(f)));
  return j.is_object() ? j : json::object();
}

plat::Status putU32(RequestContext& ctx, uint32_t v) {
  if (!ctx.fits(4)) return plat::err::kInsufficientBuffer;
  ctx.put<uint32_t>(0, v);
  ctx.returned = 4;
  return plat::err::kSuccess;
}

// Request: byte 0 the virtual function id. Answer (588 bytes): byte 2 1
// allocated, the MAC at 4, VLAN at 10, transmit rate at 556, link at 560.
plat::Status vfInfo(RequestContext& ctx) {
  if (!ctx.fits(564)) return plat::err::kInsufficientBuffer;
  const uint8_t id = ctx.get<uint8_t>(0);
  ctx.fields["vf"] = id;
  const json vfs = controllerStateOf(*ctx.fn).value("vfs", json::object()).value(
      "p" + std::to_string(ctx.fn->port->number), json::array());
  for (const auto& v : vfs) {
    // An id alone is an allocated virtual function with the defaults.
    const json rec = v.is_object() ? v : json{{"id", v}};
    if (rec.value("id", 0u) != id) continue;
    if (rec.value("queryFails", false)) return plat::err::kGenFailure;
    // The MAC as bytes or as a text ("00-1f-2b-...").
    std::vector<uint8_t> mac(6, 0);
    if (Mac text{}; rec.contains("mac") && rec["mac"].is_string() && parseMac(rec["mac"].get<std::string>(), text))
      mac.assign(text.begin(), text.end());
    else if (rec.contains("mac") && rec["mac"].is_array())
      mac = rec["mac"].get<std::vector<uint8_t>>();
    ctx.put<uint8_t>(2, rec.value("allocated", true) ? 1 : 0);
    ctx.putBytes(4, mac.data(), std::min<size_t>(mac.size(), 6));
    ctx.put<uint16_t>(10, rec.value("vlan", uint16_t{0}));
    ctx.put<uint32_t>(556, rec.value("txRate", 10000u));
    ctx.put<uint32_t>(560, rec.value("link", 1u));
    break;
  }
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

// The adapter's PCI Express link: the generation in units of 2,560, the lanes.
plat::Status pcieSpeed(RequestContext& ctx) { return putU32(ctx, ctx.fn->adapter->pcieGen * 2560u); }
plat::Status pcieWidth(RequestContext& ctx) { return putU32(ctx, ctx.fn->adapter->pcieWidth); }
plat::Status linkDownReason(RequestContext& ctx) {
  return putU32(ctx, controllerStateOf(*ctx.fn).value("linkDownReason", 0u));
}

// Request in the output buffer: offset u32, length u32; data from byte 8.
plat::Status pciConfigData(RequestContext& ctx) {
  if (!ctx.fits(8)) return plat::err::kInsufficientBuffer;
  uint8_t config[256];
  configSpace(*ctx.fn, config);
  const uint32_t offset = std::min<uint32_t>(ctx.get<uint32_t>(0), 256);
  const uint32_t n = std::min<uint32_t>({ctx.get<uint32_t>(4), 256 - offset, ctx.outSize - 8});
  ctx.putBytes(8, config + offset, n);
  ctx.fields["offset"] = offset;
  ctx.fields["length"] = ctx.get<uint32_t>(4);
  ctx.returned = ctx.outSize;
  return plat::err::kSuccess;
}

#define NDIS_ROW(oid, name, fn) {DeviceKind::Nic, plat::dev::IOCTL_NDIS_QUERY_GLOBAL_STATS, nullptr, oid, name, fn}
const AnswerRow kRows[] = {
    {DeviceKind::IscsiScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "VKISCSI", kScsiControlCode, "VKISCSI mailbox",
     scsiMailbox},
    NDIS_ROW(OID_MAILBOX, "NDIS mailbox", ndisMailbox),
    NDIS_ROW(OID_VF_INFO, "VF information", vfInfo),
    NDIS_ROW(OID_PCIE_LINK_SPEED, "PCIe link speed", pcieSpeed),
    NDIS_ROW(OID_PCIE_LINK_WIDTH, "PCIe link width", pcieWidth),
    NDIS_ROW(OID_LINK_DOWN_REASON, "PHY link-down reason", linkDownReason),
    NDIS_ROW(OID_PCI_CONFIG, "PCI configuration data", pciConfigData),
};
#undef NDIS_ROW

}  // namespace

// ---- the tests' side ------------------------------------------------------------

void injectStatus(std::string_view device, uint8_t subsystem, uint8_t opcode, std::vector<FwStatus> statuses,
                  uint32_t delayMs) {
  std::vector<uint32_t> words;
  for (const auto& s : statuses) words.push_back(s.status | uint32_t{s.additional} << 8);
  faults::onMailbox(device, command(subsystem, opcode), words, delayMs);
}

json controllerState(const std::string& adapterId) {
  json j = store::readJson(store::stateFile(adapterId + ".firmware"));
  return j.is_object() ? j : json::object();
}

void updateControllerState(const std::string& adapterId, const std::function<void(json&)>& fn) {
  store::updateJson(store::stateFile(adapterId + ".firmware"), [&](json& s) {
    if (!s.is_object()) s = json::object();
    fn(s);
    return true;
  });
}

void setNetworkBoot(const std::string& adapterId, bool enabled) {
  const uint8_t config[8] = {static_cast<uint8_t>(enabled ? 1 : 0), 0, 0, static_cast<uint8_t>(enabled ? 1 : 0)};
  updateControllerState(adapterId, [&](json& s) { storeRegister(s, "bootConfig", config, sizeof config); });
}

void setAllocatedVfs(const std::string& adapterId, uint32_t port, std::vector<uint32_t> vfIds) {
  updateControllerState(adapterId, [&](json& s) { s["vfs"]["p" + std::to_string(port)] = vfIds; });
}

void setVfRecords(const std::string& adapterId, uint32_t port, const std::vector<VfRecord>& records) {
  json list = json::array();
  for (const auto& v : records)
    list.push_back({{"id", v.id},
                    {"allocated", v.allocated},
                    {"mac", std::vector<uint8_t>(v.mac.begin(), v.mac.end())},
                    {"vlan", v.vlan},
                    {"txRate", v.txRate},
                    {"link", v.link},
                    {"queryFails", v.queryFails}});
  updateControllerState(adapterId, [&](json& s) { s["vfs"]["p" + std::to_string(port)] = list; });
}

void updateNicDriverState(const std::string& adapterId, uint32_t port, const std::function<void(json&)>& fn) {
  store::updateJson(store::stateFile(adapterId + ".p" + std::to_string(port) + ".nic"), [&](json& s) {
    if (!s.is_object()) s = json::object();
    fn(s);
    return true;
  });
}

LabBuilder& flashObjectAdapter(LabBuilder& b, const std::string& id, uint32_t ports, uint16_t nicDeviceId) {
  b.convergedAdapter(id, ports, false);
  Adapter& a = b.adapter();
  a.model = "KF16002-C";
  a.modelDescription = "Korvat KF16002-C dual-port 16Gb FC and 10GbE adapter";
  a.firmwareVersion = "12.8.340.8";
  a.bootVersion = "12.8.340.8";
  a.optionRomVersion = a.bootVersion;
  a.hardwareVersion = "0000000b";
  for (auto& p : a.ports) {
    std::erase_if(p.functions, [](const Function& f) { return f.kind != FunctionKind::Nic; });
    for (auto& f : p.functions) {
      f.ids.deviceId = nicDeviceId;
      f.ids.subsystemId = 0xE2A1;
      f.driver = "gnnic";
      f.driverVersion = "12.8.340.0";
    }
  }
  return b;
}

}  // namespace simhw::cna

namespace simhw {
AnswerTable cnaAnswers() { return {cna::kRows, sizeof cna::kRows / sizeof cna::kRows[0]}; }
}  // namespace simhw
