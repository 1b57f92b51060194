// SLI_CONFIG (mailbox command 0x9B) of the simulated SLI-4 firmware: the
// sub-command addressed by subsystem and opcode in the request header
// (mailbox byte 24 when embedded, the extension area when external), its
// status and additional status in header bytes 4 and 5, the response
// length in header bytes 8-11. The flash-object sub-commands are answered
// by FlashFs.cpp.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "../FcFirmware.h"
#include "../Model.h"
#include "plat/clock.h"
#include "simhw/Host.h"

namespace simhw::fw {

namespace {

using nlohmann::json;

constexpr uint8_t kSubsystemCommon = 1;
constexpr uint8_t kSubsystemFcoe = 12;
constexpr uint8_t kSubsystemVendor = 19;
constexpr uint32_t kEmbeddedRoom = 232;
constexpr uint32_t kBootEntrySize = 72;
// A failed sub-command: the mailbox answers this status beside the
// response status.
constexpr uint16_t kSubCommandFailed = 1;

// One sub-command in flight: the header and the bytes of its area.
struct Sub {
  mbox::Call& c;
  uint8_t* h;
  uint32_t area;
  const FunctionRef& f;
  uint32_t u32(uint32_t at) const { return at + 4 <= area ? get32(h + at) : 0; }
  void set32(uint32_t at, uint32_t v) {
    if (at + 4 <= area) put32(h + at, v);
  }
  void bytes(uint32_t at, const void* data, uint32_t n) {
    if (at <= area && n <= area - at) std::memcpy(h + at, data, n);
  }
  void text(uint32_t at, uint32_t width, const std::string& t) {
    if (at + width > area) return;
    std::memset(h + at, 0, width);
    std::memcpy(h + at, t.data(), std::min<size_t>(t.size(), width));
  }
  void respond(uint32_t length) { set32(8, length); }
  uint16_t fail(uint8_t status, uint8_t additional) {
    h[4] = status;
    h[5] = additional;
    return kSubCommandFailed;
  }
  json state() const { return boardState(f); }
  void update(const std::function<void(json&)>& fn) const { updateBoardState(scsiPort(f), fn); }
};

// ---- boot entries ------------------------------------------------------------

std::vector<uint8_t> bootEntry(uint8_t type, uint32_t word20) {
  std::vector<uint8_t> e(kBootEntrySize, 0);
  e[0] = type;
  put32(e.data() + 20, word20);
  std::memcpy(e.data() + 24, "KORVAT BOOT", 11);
  return e;
}

// The boot configuration: a boot BIOS entry (type 0x40, enabled, may be
// changed) and a boot device entry, until written.
std::vector<std::vector<uint8_t>> bootEntries(const Sub& s) {
  json st = s.state();
  std::vector<std::vector<uint8_t>> out;
  if (st.contains("bootEntries")) {
    for (const auto& e : st["bootEntries"]) out.push_back(bytesOf(e.get<std::string>()));
    return out;
  }
  out.push_back(bootEntry(0x40, (2u << 30) | (1u << 29)));
  out.push_back(bootEntry(0x01, 0));
  return out;
}

uint16_t readBootEntries(Sub& s) {
  const auto entries = bootEntries(s);
  const uint32_t room = s.area >= 20 ? (s.area - 20) / kBootEntrySize : 0;
  const uint32_t fit = std::min<uint32_t>(room, static_cast<uint32_t>(entries.size()));
  s.set32(16, static_cast<uint32_t>(entries.size()));
  for (uint32_t i = 0; i < fit; ++i) s.bytes(20 + i * kBootEntrySize, entries[i].data(), kBootEntrySize);
  s.respond(4 + fit * kBootEntrySize);
  s.set32(12, 4 + static_cast<uint32_t>(entries.size()) * kBootEntrySize);
  return mbox::kOk;
}

// Word 20 bit 29 of a boot entry: the adapter lets the entry be changed.
constexpr uint32_t kBootEntryChangeable = 1u << 29;

// Each written entry replaces the held entry of its type. Whether the entry
// may be changed stays the adapter's own: a writer clears bits 27-29 of the
// entry it sends, and an adapter keeps its permission across the change.
uint16_t writeBootEntries(Sub& s) {
  const uint32_t count = s.u32(20);
  if (count == 0 || 24 + count * kBootEntrySize > s.area) return s.fail(2, 0x1E);
  auto entries = bootEntries(s);
  for (uint32_t i = 0; i < count; ++i) {
    std::vector<uint8_t> e(s.h + 24 + i * kBootEntrySize, s.h + 24 + (i + 1) * kBootEntrySize);
    auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& held) { return held[0] == e[0]; });
    if (same == entries.end()) {
      entries.push_back(e);
      continue;
    }
    const uint32_t held = get32(same->data() + 20) & kBootEntryChangeable;
    put32(e.data() + 20, (get32(e.data() + 20) & ~kBootEntryChangeable) | held);
    *same = e;
  }
  s.update([&](json& st) {
    st["bootEntries"] = json::array();
    for (const auto& e : entries) st["bootEntries"].push_back(hexOf(e));
  });
  return mbox::kOk;
}

uint16_t getBootBiosEnable(Sub& s) {
  s.h[16] = static_cast<uint8_t>(s.state().value("bootBiosEnable", 1u));
  s.respond(4);
  return mbox::kOk;
}

uint16_t setBootBiosEnable(Sub& s) {
  const uint8_t value = s.h[16];
  s.update([&](json& st) { st["bootBiosEnable"] = value; });
  return mbox::kOk;
}

// ---- controller attributes, port, features -----------------------------------

uint16_t controllerAttributes(Sub& s) {
  if (s.area < 556) return s.fail(2, 0x1E);
  const Adapter& a = *s.f.adapter;
  s.text(404, 32, a.optionRomVersion + " universal");
  s.text(436, 32, a.bootVersion + " x86");
  s.text(468, 32, a.bootVersion + " efi");
  s.text(500, 32, a.bootVersion + " fcode");
  s.text(540, 16, iplFileName(a));
  s.respond(s.area - 16);
  return mbox::kOk;
}

uint16_t portNumber(Sub& s) {
  s.set32(24, s.f.port->number);
  s.respond(16);
  return mbox::kOk;
}

// The names of the adapter's ports, one character each: the lab's, else
// the port numbers as digits.
uint16_t portName(Sub& s) {
  uint8_t name[4] = {};
  const Adapter& a = *s.f.adapter;
  for (size_t i = 0; i < 4 && i < (a.portNames.empty() ? a.ports.size() : a.portNames.size()); ++i)
    name[i] = a.portNames.empty() ? static_cast<uint8_t>('0' + a.ports[i].number % 10) : static_cast<uint8_t>(a.portNames[i]);
  s.bytes(16, name, 4);
  s.respond(4);
  return mbox::kOk;
}

uint16_t setFeatures(Sub& s) {
  const uint32_t feature = s.u32(16);
  const uint32_t parameter = s.u32(24);
  s.c.ctx.fields["feature"] = feature;
  s.c.ctx.fields["parameter"] = parameter;
  switch (feature) {
    case 6: s.update([&](json& st) { st["fec"] = (parameter & (1u << 16)) != 0; }); break;
    case 19: s.update([&](json& st) { st["forcedSpeed"] = parameter & 0xFFFF; }); break;
    case 20: s.set32(24, s.state().value("oemIndicator", s.f.adapter->oemIndicator) ? 1u : 0u); break;
    case 21: s.update([&](json& st) { st["faPwwn"] = (parameter & 1) != 0; }); break;
    default: return s.fail(2, 0x1E);
  }
  s.respond(8);
  return mbox::kOk;
}

// ---- beacon --------------------------------------------------------------------

// The port's beacon, board state "beacon" (off by default). The request
// word at 16 names the port in bits 0-5; a set carries on/off in bits 8-15.
// A set to the state the beacon already has completes with status 1 and
// additional status 0x67 (nothing to change).
uint16_t getBeacon(Sub& s) {
  const uint32_t w = s.u32(16);
  s.c.ctx.fields["beaconPort"] = w & 0x3F;
  if ((w & 0x3F) != (s.f.port->number & 0x3F)) return s.fail(2, 0x1E);
  s.set32(16, s.state().value("beacon", false) ? 1u : 0u);
  s.respond(4);
  return mbox::kOk;
}

uint16_t setBeacon(Sub& s) {
  const uint32_t w = s.u32(16);
  const bool on = ((w >> 8) & 0xFF) != 0;
  s.c.ctx.fields["beaconPort"] = w & 0x3F;
  s.c.ctx.fields["beaconOn"] = on;
  if ((w & 0x3F) != (s.f.port->number & 0x3F)) return s.fail(2, 0x1E);
  if (s.state().value("beacon", false) == on) {
    s.h[4] = 1;
    s.h[5] = 0x67;
    return mbox::kOk;
  }
  s.update([&](json& st) { st["beacon"] = on; });
  return mbox::kOk;
}

// ---- FCoE diagnostics ----------------------------------------------------------

uint16_t setLinkDiagState(Sub& s) {
  const uint32_t w = s.u32(16);
  if (((w >> 16) & 0x3F) != (s.f.port->number & 0x3F)) return s.fail(2, 0x1E);
  s.update([&](json& st) { st["linkDiagState"] = w & 0xF; });
  return mbox::kOk;
}

uint16_t dportMode(Sub& s) {
  const uint32_t w = s.u32(16);
  const uint32_t type = (w >> 1) & 7;
  // Firmware without the dynamic D_Port mode does not know the command.
  if (!s.f.adapter->dportSupported) return s.fail(2, 0x1E);
  json d = s.state().value("dport", json::object());
  const bool supported = d.value("supported", true);
  switch (type) {
    case 3:
      s.set32(16, (supported ? 1u : 0u) | (d.value("enabled", false) ? 2u : 0u));
      break;
    case 1:
      if (!supported) return s.fail(2, 0x1E);
      s.update([&](json& st) { st["dport"]["enabled"] = (w & (1u << 4)) != 0; });
      break;
    case 2:
      // Start (flag 0) or stop (flag 1) the test; "startBusy": the adapter
      // is busy and refuses the start.
      if ((w & 1) == 0 && d.value("startBusy", false)) return s.fail(0x7E, 0);
      s.update([&](json& st) {
        st["dport"]["running"] = (w & 1) == 0;
        if ((w & 1) == 0) st["dport"]["startedMs"] = plat::clock().tickMs();
      });
      break;
    default: return s.fail(2, 0x1E);
  }
  return mbox::kOk;
}

// A finished test of three phases, each passed or failed as the lab's port
// gives it ("dport" of its FC side): the electrical and optical loopbacks
// with their latencies, link traffic with CRC errors at both ends when it
// fails. State "dport": "refusal" [status, additional] refuses the read as
// the firmware does (no cable, unsupported switch or firmware...);
// "noCable" reports a failed test with no phase, latency or length; "ms":
// the test runs that long on the platform clock from its start, and until
// then the read answers that it is still running.
uint16_t dportResults(Sub& s) {
  // A phase entry's word 0: result in bits 0-7, kind in bits 8-15, the
  // error flag in bit 16; word 1 the latency, or the local error bits
  // with the flag; word 2 the remote error bits.
  enum PhaseKind : uint32_t { kElectricalLoopback = 0xD2, kOpticalLoopback = 0xD3, kLinkTraffic = 0xD5 };
  enum PhaseCode : uint32_t { kPassed = 0, kFailed = 2 };
  constexpr uint32_t kLocalCrc = 0x4, kRemoteGenericAndCrc = 0x5;
  constexpr uint32_t kErrorFlag = 1u << 16;
  const json d = s.state().value("dport", json::object());
  if (d.contains("refusal")) return s.fail(d["refusal"][0].get<uint8_t>(), d["refusal"][1].get<uint8_t>());
  if (d.value("running", false) &&
      plat::clock().tickMs() < d.value("startedMs", uint64_t{0}) + d.value("ms", uint64_t{0}))
    return s.fail(0x7E, 0);
  if (d.value("noCable", false)) {
    s.set32(16, 1);  // failed, no phase
    s.set32(20, 0);
    s.set32(24, 0);
    s.respond(16);
    return mbox::kOk;
  }
  const DportPhases& lab = s.f.fn->fc.dport;
  struct Phase {
    uint32_t kind;
    PhaseResult result;
    uint32_t latency;
  };
  const Phase phases[] = {
      {kElectricalLoopback, lab.electricalLoopback, 0x40},
      {kOpticalLoopback, lab.opticalLoopback, 0x41},
      {kLinkTraffic, lab.linkTraffic, 0},
  };
  constexpr uint32_t kCount = std::size(phases);
  bool failed = false;
  for (const Phase& p : phases) failed = failed || p.result == PhaseResult::Failed;
  s.h[16] = failed ? 1 : 0;
  s.h[17] = kCount;
  s.set32(20, 0x120);  // round-trip latency
  s.set32(24, 3);      // link distance
  const uint16_t frame = 2048, buffers = 12;
  s.bytes(28, &frame, 2);
  s.bytes(30, &buffers, 2);
  for (uint32_t i = 0; i < kCount; ++i) {
    const Phase& p = phases[i];
    const bool bad = p.result == PhaseResult::Failed;
    s.set32(32 + 12 * i, (bad ? kErrorFlag : 0u) | p.kind << 8 | (bad ? kFailed : kPassed));
    s.set32(36 + 12 * i, bad ? kLocalCrc : p.latency);
    s.set32(40 + 12 * i, bad ? kRemoteGenericAndCrc : 0);
  }
  s.respond(16 + 12 * kCount);
  return mbox::kOk;
}

// ---- vendor ------------------------------------------------------------------

uint16_t readFruEeprom(Sub& s) {
  const uint32_t wanted = s.u32(16), offset = s.u32(20);
  const std::vector<uint8_t> vpd = fruVpd(s.f);
  const uint32_t n = offset >= vpd.size() ? 0 : std::min<uint32_t>(wanted, static_cast<uint32_t>(vpd.size()) - offset);
  if (16 + n > s.area) return s.fail(2, 0x1E);
  s.bytes(16, vpd.data() + offset, n);
  s.respond(n);
  return mbox::kOk;
}

struct SubRow {
  uint8_t subsystem;
  uint8_t opcode;
  const char* name;
  uint16_t (*answer)(Sub&);
};

const SubRow kSubCommands[] = {
    {kSubsystemCommon, 0x3A, "COMMON_GET_PORT_NUMBER", portNumber},
    {kSubsystemCommon, 0x42, "COMMON_GET_BOOT_BIOS_ENABLE", getBootBiosEnable},
    {kSubsystemCommon, 0x45, "COMMON_SET_BEACON_CONFIG", setBeacon},
    {kSubsystemCommon, 0x46, "COMMON_GET_BEACON_CONFIG", getBeacon},
    {kSubsystemCommon, 0x43, "COMMON_SET_BOOT_BIOS_ENABLE", setBootBiosEnable},
    {kSubsystemCommon, 0x4D, "COMMON_GET_PORT_NAME", portName},
    {kSubsystemCommon, 0x79, "COMMON_GET_CNTL_ADDL_ATTRIBUTES", controllerAttributes},
    {kSubsystemCommon, 0xA4, "COMMON_READ_BOOT_ENTRIES", readBootEntries},
    {kSubsystemCommon, 0xA5, "COMMON_WRITE_BOOT_ENTRIES", writeBootEntries},
    {kSubsystemCommon, 0xBF, "COMMON_SET_FEATURES", setFeatures},
    {kSubsystemFcoe, 0x22, "FCOE_SET_LINK_DIAG_STATE", setLinkDiagState},
    {kSubsystemFcoe, 0x27, "FCOE_SET_DPORT_MODE", dportMode},
    {kSubsystemFcoe, 0x28, "FCOE_GET_DPORT_RESULTS", dportResults},
    {kSubsystemVendor, 0x03, "VENDOR_READ_FRU_EEPROM", readFruEeprom},
};

}  // namespace

uint16_t sliConfig(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  if (!isSli4(f)) return mbox::kNotSupported;
  const bool embedded = (mbox::word(c.mb, 1) & 1) != 0;
  uint8_t* h = nullptr;
  uint32_t area = 0;
  if (embedded) {
    h = c.mb + 24;
    area = std::min(mbox::word(c.mb, 2), kEmbeddedRoom);
  } else {
    if (c.dataKind != mbox::DataKind::Extension || c.dataLen < 16) return mbox::kBadParameter;
    h = c.data;
    area = std::min(mbox::word(c.mb, 2), c.dataLen);
    c.dataOut = c.dataLen;
  }
  if (area < 16) return mbox::kBadParameter;
  const uint8_t opcode = h[0], subsystem = h[1];
  c.ctx.fields["subsystem"] = subsystem;
  c.ctx.fields["opcode"] = opcode;
  h[4] = h[5] = 0;
  uint16_t status = mbox::kOk;
  if (subsystem == kSubsystemCommon && flashObjectCommand(c, h, status)) return status;
  for (const SubRow& row : kSubCommands) {
    if (row.subsystem != subsystem || row.opcode != opcode) continue;
    c.ctx.fields["subCommand"] = row.name;
    Sub s{c, h, area, f};
    return row.answer(s);
  }
  // Unknown to this firmware: "not supported" in the response.
  h[4] = 2;
  h[5] = 0x1E;
  return kSubCommandFailed;
}

}  // namespace simhw::fw
