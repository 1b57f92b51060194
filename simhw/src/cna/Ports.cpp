// Per-port settings of the converged controllers, answered from the
// controller model (keys in simhw/Cna.h).
#include "Ports.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace simhw::cna {

using nlohmann::json;

namespace {

std::string portKey(const FwRequest& r) { return "p" + std::to_string(r.functionPort()); }

void logField(FwRequest& r, const char* name, const json& v) {
  if (r.fields) (*r.fields)[name] = v;
}

}  // namespace

// (1, 134): the port's link speed code and DAC cable length ("linkSpeed"
// {"p<port>": {"code", "dac"}}, what (1, 57) wrote; default code 0).
void getLinkSpeed(FwRequest& r) {
  const uint8_t port = r.get<uint8_t>(0) & 0x3F;
  logField(r, "speedPort", port);
  const json m = r.state.value("linkSpeed", json::object()).value("p" + std::to_string(port), json::object());
  r.clear();
  r.put<uint16_t>(0, m.value("code", uint16_t{0}));
  r.put<uint16_t>(2, m.value("dac", uint16_t{0}));
}

// (1, 57) version 1: port in bytes 0 and 1, code at 2, DAC length at 4;
// kept until the next set.
void setLinkSpeed(FwRequest& r) {
  const uint8_t port = r.get<uint8_t>(0);
  const uint16_t code = r.get<uint16_t>(2), dac = r.get<uint16_t>(4);
  logField(r, "speedPort", port);
  logField(r, "speedPortAgain", r.get<uint8_t>(1));
  logField(r, "speedCode", code);
  logField(r, "dacLength", dac);
  r.state["linkSpeed"]["p" + std::to_string(port)] = {{"code", code}, {"dac", dac}};
  r.changed = true;
}

void defaultTxThrottle(FwRequest& r) { r.put<uint32_t>(0, r.state.value("txThrottle", 2u)); }

// (18, 12/10): the cable's NVP per port ("nvp" {"p<port>": value}, 72),
// which the PHY's next cable test uses.
uint32_t cableNvp(const FwRequest& r) { return r.state.value("nvp", json::object()).value(portKey(r), 72u); }

void getNvp(FwRequest& r) {
  logField(r, "nvpPort", r.get<uint32_t>(0));
  r.clear();
  r.put<uint32_t>(0, cableNvp(r));
}

void setNvp(FwRequest& r) {
  logField(r, "nvpPort", r.get<uint32_t>(0));
  logField(r, "nvpValue", r.get<uint32_t>(4));
  r.state["nvp"][portKey(r)] = r.get<uint32_t>(4);
  r.changed = true;
}

}  // namespace simhw::cna

// ---- DCBX -----------------------------------------------------------------------

namespace simhw::cna {
namespace {

constexpr size_t kDcbxV0 = 312, kDcbxV1 = 368;

json dcbxPort(const FwRequest& r) { return r.state.value("dcbx", json::object()).value(portKey(r), json::object()); }

// One parameter set of the model as the firmware keeps it (368 bytes):
// "state" (1), "pfcFlags", "pgFlags", "appFlags", "qcnFlags", "numPg" (8),
// "bandwidth" [8], "priorityGroups" [PG of priority 0-7], "pfc"
// [priorities], "tlvs" [{"selector", "protocol", "oui", "priorities"}],
// "cnpv", "ready"; "reserved" fills bytes 1 and 20-23 as some firmware
// leaves them.
std::vector<uint8_t> dcbxModelRecord(const json& set) {
  std::vector<uint8_t> rec(kDcbxV1, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(rec.data() + at, &v, 4); };
  rec[0] = set.value("state", uint8_t{1});
  rec[3] = set.value("numPg", uint8_t{8});
  put32(4, set.value("pgFlags", 0u));
  put32(8, set.value("pfcFlags", 0u));
  put32(12, set.value("qcnFlags", 0u));
  put32(16, set.value("appFlags", 0u));
  if (set.value("reserved", false)) {
    rec[1] = 0x5A;
    for (size_t i = 20; i < 24; ++i) rec[i] = 0xA5;
  }
  const json bandwidth = set.value("bandwidth", json::array());
  for (size_t pg = 0; pg < 8 && pg < bandwidth.size(); ++pg) rec[24 + pg] = bandwidth[pg].get<uint8_t>();
  const json groups = set.value("priorityGroups", json::array());
  for (size_t p = 0; p < 8; ++p) rec[32 + 4 * p] = p < groups.size() ? groups[p].get<uint8_t>() : 15;
  for (const auto& p : set.value("pfc", json::array()))
    if (p.get<uint32_t>() < 8) rec[64 + p.get<uint32_t>()] = 1;
  uint8_t entry = 0;
  for (const auto& t : set.value("tlvs", json::array())) {
    if (entry == 15) break;
    const size_t at = 72 + size_t{entry} * 16;
    const uint16_t protocol = t.value("protocol", uint16_t{0});
    const uint32_t oui = t.value("oui", 0x001b21u);
    std::memcpy(rec.data() + at, &protocol, 2);
    rec[at + 2] = t.value("selector", uint8_t{0});
    rec[at + 3] = t.value("free", false) ? 0 : 1;
    std::memcpy(rec.data() + at + 4, &oui, 4);
    for (const auto& p : t.value("priorities", json::array()))
      if (p.get<uint32_t>() < 8) rec[at + 8 + p.get<uint32_t>()] = 1;
    ++entry;
  }
  uint8_t valid = 0;
  for (size_t e = 0; e < 15; ++e) valid += rec[72 + e * 16 + 3] == 1;
  rec[2] = valid;
  rec[312] = set.value("cnpv", uint8_t{0});
  rec[316] = set.value("ready", uint8_t{0});
  return rec;
}

const char* const kSetNames[] = {"admin", "operational", "peer"};

// The administrator set a port leaves the factory with: PFC, the priority
// groups and the application TLVs enabled, willing and advertised (the
// settings the DCB defaults restore), none of them yet for a priority.
json factoryAdministrator() { return {{"pfcFlags", 7}, {"pgFlags", 7}, {"appFlags", 7}}; }

// The administrator set: what the host wrote last (register
// "dcbx.p<port>", 368 bytes in write layout), else the model's, else the
// factory's.
std::vector<uint8_t> dcbxAdministrator(const FwRequest& r) {
  std::vector<uint8_t> stored = registerBytes(r.state, "dcbx." + portKey(r));
  if (stored.size() != kDcbxV1) return dcbxModelRecord(dcbxPort(r).value("admin", factoryAdministrator()));
  // Back to the read layout: byte 2 the valid entries, byte 3 the groups.
  uint8_t valid = 0;
  for (size_t e = 0; e < 15; ++e) valid += stored[72 + e * 16 + 3] == 1;
  stored[1] = 0;
  stored[2] = valid;
  stored[3] = dcbxPort(r).value("admin", json::object()).value("numPg", uint8_t{8});
  return stored;
}

}  // namespace

// (16, 1) by parameter set (request byte 0); "peerFails" fails the peer
// read. Version 0 answers the first 312 bytes.
void dcbxConfig(FwRequest& r) {
  const uint8_t set = r.get<uint8_t>(0);
  logField(r, "parameterSet", set);
  const json port = dcbxPort(r);
  if (set == 2 && port.value("peerFails", false)) {
    r.status = 1;
    return;
  }
  std::vector<uint8_t> rec =
      set == 0 ? dcbxAdministrator(r) : dcbxModelRecord(set < 3 ? port.value(kSetNames[set], json::object()) : json::object());
  // DCBX runs as the host last switched it: the operational set's state is
  // the administrator set's once the host wrote one.
  if (set == 1 && registerBytes(r.state, "dcbx." + portKey(r)).size() == kDcbxV1)
    rec[0] = dcbxAdministrator(r)[0];
  r.clear();
  r.putBytes(0, rec.data(), std::min<size_t>(rec.size(), r.version == 1 ? kDcbxV1 : kDcbxV0));
}

// (16, 2): the administrator set as written (a version-0 write keeps the
// QCN bytes of the last version-1 one). The log has the record in hex.
void setDcbxConfig(FwRequest& r) {
  std::vector<uint8_t> rec = registerBytes(r.state, "dcbx." + portKey(r));
  if (rec.size() != kDcbxV1) rec = dcbxModelRecord(dcbxPort(r).value("admin", json::object()));
  std::memcpy(rec.data(), r.payload, std::min<size_t>(r.length, r.version == 1 ? kDcbxV1 : kDcbxV0));
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint32_t i = 0; i < r.length; ++i) {
    hex.push_back(digits[r.payload[i] >> 4]);
    hex.push_back(digits[r.payload[i] & 15]);
  }
  logField(r, "record", hex);
  storeRegister(r.state, "dcbx." + portKey(r), rec.data(), rec.size());
  r.changed = true;
}

// (16, 3): "dcbxMib" {"p<port>": {name: value}} in the 108-byte form, or
// the 60-byte one when that is the payload.
void dcbxCounters(FwRequest& r) {
  const json m = r.state.value("dcbxMib", json::object()).value(portKey(r), json::object());
  const bool compact = r.length == 60;
  struct Field {
    const char* name;
    uint8_t full, compact;
  };
  static const Field fields[] = {{"sequence", 4, 4},     {"ack", 8, 8},       {"peerSequence", 12, 12},
                                 {"peerAck", 16, 16},    {"appSequence", 36, 20}, {"pgSequence", 40, 24},
                                 {"pfcSequence", 44, 28}, {"tx", 64, 32},     {"rx", 68, 36},
                                 {"dropped", 76, 44}};
  r.clear();
  r.put<uint8_t>(2, m.value("operatingVersion", uint8_t{0}));
  r.put<uint8_t>(3, m.value("maxVersion", uint8_t{0}));
  for (const auto& f : fields) r.put<uint32_t>(compact ? f.compact : f.full, m.value(f.name, 0u));
}

// (16, 4/5): the mode in force ("dcbxMode" {"p<port>": code}, 3) and the
// one written (byte 1), pending until the reboot with reset-needed.
void getDcbxMode(FwRequest& r) {
  r.clear();
  r.put<uint8_t>(0, r.state.value("dcbxMode", json::object()).value(portKey(r), uint8_t{3}));
}

void setDcbxMode(FwRequest& r) {
  const uint8_t mode = r.get<uint8_t>(1);
  logField(r, "dcbxMode", mode);
  logField(r, "modeWord", r.get<uint32_t>(0));
  if (mode > 3) {
    r.status = 1;
    return;
  }
  r.state["dcbxModePending"][portKey(r)] = mode;
  r.changed = true;
}

bool dcbxModePending(const json& state) {
  return state.contains("dcbxModePending") && state["dcbxModePending"].is_object() && !state["dcbxModePending"].empty();
}

void rebootDcbx(json& state) {
  if (!dcbxModePending(state)) return;
  for (const auto& [port, mode] : state["dcbxModePending"].items()) state["dcbxMode"][port] = mode;
  state.erase("dcbxModePending");
}

// (1, 108): "operatingDescriptors" [{"type", "length" (8), "link", "mode"}]
// from byte 16; "operatingCount" a count other than the list's.
void operatingParams(FwRequest& r) {
  logField(r, "operatingPort", r.get<uint32_t>(4) & 0x3F);
  const json list = r.state.value("operatingDescriptors", json::array());
  r.clear();
  r.put<uint16_t>(0, r.state.value("operatingCount", static_cast<uint16_t>(list.size())));
  size_t at = 16;
  for (const auto& d : list) {
    const uint16_t length = d.value("length", uint16_t{8});
    r.put<uint8_t>(at, d.value("type", uint8_t{0}));
    r.put<uint16_t>(at + 2, length);
    r.put<uint32_t>(at + 4, (d.value("link", 0u) & 0xFF) | (d.value("mode", 0u) & 7) << 8);
    at += length ? length : 8;  // a zero length is the firmware's own fault
  }
}

// ---- LLDP -------------------------------------------------------------------------

// (15, 1): "lldp" {"p<port>": {"local" | "peer": {"enables" (bytes 0-4:
// transmit and receive, port description, system name, system
// description, capabilities; the factory's [3, 0, 0, 1, 1] local, as the
// LLDP defaults restore them, [0, ...] peer), "chassisId",
// "chassisSubtype", "portId", "portSubtype", "ttl", "systemName",
// "systemDescription", "portDescription", "capabilities"}}}; the local
// enables are those (15, 2) wrote last.
void getLldp(FwRequest& r) {
  const bool peer = r.get<uint32_t>(0) == 1;
  logField(r, "lldpPeer", peer);
  const json m = r.state.value("lldp", json::object()).value(portKey(r), json::object()).value(peer ? "peer" : "local", json::object());
  r.clear();
  const std::vector<uint8_t> written = registerBytes(r.state, "lldpEnables." + portKey(r));
  const json enables = m.value("enables", peer ? json::array({0, 0, 0, 0, 0}) : json::array({3, 0, 0, 1, 1}));
  for (size_t i = 0; i < 5; ++i)
    r.put<uint8_t>(i, !peer && written.size() >= 5 ? written[i] : i < enables.size() ? enables[i].get<uint8_t>() : 0);
  r.putText(8, 256, m.value("chassisId", std::string()));
  r.put<uint32_t>(264, m.value("chassisSubtype", 0u));
  r.putText(268, 256, m.value("portId", std::string()));
  r.put<uint32_t>(524, m.value("portSubtype", 0u));
  r.put<uint32_t>(528, m.value("ttl", 0u));
  r.putText(532, 256, m.value("systemName", std::string()));
  r.putText(788, 256, m.value("systemDescription", std::string()));
  r.putText(1300, 256, m.value("portDescription", std::string()));
  r.put<uint32_t>(1556, m.value("capabilities", 0u));
}

// (15, 2): the 8-byte enables write, kept; the log has its bytes.
void setLldp(FwRequest& r) {
  logField(r, "lldpEnables", std::vector<uint8_t>(r.payload, r.payload + std::min<uint32_t>(r.length, 8)));
  storeRegister(r.state, "lldpEnables." + portKey(r), r.payload, std::min<uint32_t>(r.length, 8));
  r.changed = true;
}

// (15, 3): "lldpStats" {"p<port>": {"tx", "rx", "dropped", "unrecognized",
// "organizational"}}.
void lldpStatistics(FwRequest& r) {
  const json m = r.state.value("lldpStats", json::object()).value(portKey(r), json::object());
  r.clear();
  r.put<uint32_t>(0, m.value("tx", 0u));
  r.put<uint32_t>(4, m.value("rx", 0u));
  r.put<uint32_t>(12, m.value("dropped", 0u));
  r.put<uint32_t>(16, m.value("unrecognized", 0u));
  r.put<uint32_t>(24, m.value("organizational", 0u));
}

// ---- NC-SI -------------------------------------------------------------------------

namespace {
// A 32-byte configuration record from {"portSwap", "mac0", "wol0",
// "mac1", "wol1", "vlan"}.
void putNcsiConfig(FwRequest& r, size_t at, const json& c) {
  r.put<uint8_t>(at + 4, c.value("portSwap", uint8_t{0}));
  const auto mac0 = c.value("mac0", std::vector<uint8_t>(6, 0)), mac1 = c.value("mac1", std::vector<uint8_t>(6, 0));
  r.putBytes(at + 5, mac0.data(), std::min<size_t>(mac0.size(), 6));
  r.put<uint8_t>(at + 11, c.value("wol0", uint8_t{0}));
  r.putBytes(at + 12, mac1.data(), std::min<size_t>(mac1.size(), 6));
  r.put<uint8_t>(at + 18, c.value("wol1", uint8_t{0}));
  r.put<uint16_t>(at + 20, c.value("vlan", uint16_t{0}));
}
}  // namespace

// (1, 86): "ncsi" {"state" (1 supported, default 0), "handshake",
// "static", "dynamic"}; the dynamic record is what (1, 87) wrote last.
void getNcsi(FwRequest& r) {
  const json m = r.state.value("ncsi", json::object());
  r.clear();
  r.put<uint8_t>(0, m.value("state", uint8_t{0}));
  r.put<uint8_t>(1, m.value("handshake", uint8_t{0}));
  putNcsiConfig(r, 8, m.value("static", json::object()));
  const std::vector<uint8_t> written = registerBytes(r.state, "ncsiDynamic");
  if (written.size() == 32)
    r.putBytes(40, written.data(), written.size());
  else
    putNcsiConfig(r, 40, m.value("dynamic", json::object()));
}

// (1, 87): the 32-byte dynamic record, kept; the log has its bytes.
void setNcsi(FwRequest& r) {
  logField(r, "ncsiRecord", std::vector<uint8_t>(r.payload, r.payload + std::min<uint32_t>(r.length, 32)));
  storeRegister(r.state, "ncsiDynamic", r.payload, std::min<uint32_t>(r.length, 32));
  r.changed = true;
}

}  // namespace simhw::cna
