// The converged controllers' maintenance and service commands, answered
// from the controller's model (state/<adapter>.firmware.json):
//
//   flash    "flash"/<type>: the last write of each flash type (length,
//            pieces, saves, writes, first offset) and "at": the last 4
//            bytes of each written section by the flash offset they end at
//   objects  "objects"/<name>: length, pieces, complete, crc of what was
//            written; "objectAccept" (bytes the firmware takes per piece,
//            0 all), "objectChangeStatus", "dumpObjectSize" (the size of
//            "/dbg/dump.bin"), "objectReadExtra" (added to a read's count)
//   FAT      "fatSize", "fatCleared", "fatRefuseFrom"
//   beacon   "beacon"/p<port>: on, durations
//   dump     "coreDump": merged over the model of the controller's
//            generation (see defaultDumpModel)
#include "Maintenance.h"

#include <algorithm>
#include <optional>
#include <string>

#include "../FcFirmware.h"

namespace simhw::cna {

using nlohmann::json;

namespace {

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t n) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

json& objectIn(json& state, const char* key) {
  if (!state.contains(key) || !state[key].is_object()) state[key] = json::object();
  return state[key];
}

uint32_t le32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string hexText(const uint8_t* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < n; ++i) {
    hex.push_back(digits[data[i] >> 4]);
    hex.push_back(digits[data[i] & 15]);
  }
  return hex;
}

// A NUL-terminated name in a field of 'size' bytes at 'offset'.
std::string fieldText(const FwRequest& r, size_t offset, size_t size) {
  std::string out;
  for (size_t i = offset; i < offset + size && i < r.length && r.payload[i]; ++i)
    out.push_back(static_cast<char>(r.payload[i]));
  return out;
}

// The generation the controller's functions show: its iSCSI function's
// device id, else its NIC function's.
enum class Generation { Vk2, Vk3, Korsit, Kestrune, Gen6, Unknown };

Generation generationOf(uint16_t id) {
  if ((id >= 0x210 && id <= 0x217) || (id >= 0x700 && id <= 0x703)) return Generation::Vk2;
  if ((id >= 0x220 && id <= 0x227) || id == 0x710 || id == 0x712 || id == 0x714) return Generation::Vk3;
  if (id == 0xE220 || id == 0xE228) return Generation::Korsit;
  if (id == 0x720 || id == 0x722 || id == 0x723 || id == 0x728) return Generation::Kestrune;
  if (id == 0x730) return Generation::Gen6;
  return Generation::Unknown;
}

Generation controllerGeneration(const FunctionRef& f) {
  for (FunctionKind kind : {FunctionKind::Iscsi, FunctionKind::Nic})
    for (const auto& p : f.adapter->ports)
      for (const auto& g : p.functions)
        if (g.kind == kind) return generationOf(g.ids.deviceId);
  return Generation::Unknown;
}

}  // namespace

// ---- flash -------------------------------------------------------------------

// Payload: operation (2 save, 1 write, 3 erase), flash type, piece length,
// flash offset, data. Saved pieces add to the pending section of the type;
// a write completes it.
void flashWrite(FwRequest& r) {
  const uint32_t op = r.get<uint32_t>(0), type = r.get<uint32_t>(4), offset = r.get<uint32_t>(12);
  const uint32_t chunk = std::min<uint32_t>(r.get<uint32_t>(8), r.length > 16 ? r.length - 16 : 0);
  const std::string key = std::to_string(type);
  json& flash = objectIn(r.state, "flash");
  json& pendingAll = objectIn(r.state, "flashPending");
  r.changed = true;
  if (op == 3) {
    flash[key] = {{"length", 0}, {"erased", true}};
    pendingAll.erase(key);
    return;
  }
  if (op != 1 && op != 2) {
    r.status = 1;
    r.additional = 0;
    return;
  }
  json pending = pendingAll.value(key, json::object());
  if (!pending.contains("offset")) pending["offset"] = offset;
  pending["length"] = pending.value("length", 0u) + chunk;
  pending["chunks"] = pending.value("chunks", 0u) + 1;
  if (op == 2) pending["saves"] = pending.value("saves", 0u) + 1;
  // The section's last 4 bytes so far (a last piece may be shorter).
  std::vector<uint8_t> tail = hexBytes(pending.value("tail", std::string()));
  tail.insert(tail.end(), r.payload + 16, r.payload + 16 + chunk);
  if (tail.size() > 4) tail.erase(tail.begin(), tail.end() - 4);
  pending["tail"] = hexText(tail.data(), tail.size());
  if (op == 2) {
    pendingAll[key] = pending;
    return;
  }
  json section = flash.value(key, json::object());
  for (const char* field : {"offset", "length", "chunks", "saves"}) section[field] = pending.value(field, 0u);
  section["writes"] = section.value("writes", 0u) + 1;
  section.erase("erased");
  const uint32_t length = pending["length"];
  if (length >= 4 && tail.size() == 4)
    section["at"][std::to_string(pending.value("offset", 0u) + length - 4)] = le32(tail.data());
  flash[key] = section;
  pendingAll.erase(key);
}

// Operation 4: the 4 bytes at a flash offset of a type (the CRC a section
// ends with), at byte 16; erased flash reads 0xFFFFFFFF.
void flashComponent(FwRequest& r) {
  if (r.get<uint32_t>(0) != 4) {
    r.status = 1;
    r.additional = 0;
    return;
  }
  const std::string key = std::to_string(r.get<uint32_t>(4));
  const std::string at = std::to_string(r.get<uint32_t>(12));
  const json flash = r.state.value("flash", json::object());
  uint32_t value = 0xFFFFFFFFu;
  if (flash.contains(key) && flash[key].contains("at") && flash[key]["at"].contains(at))
    value = flash[key]["at"][at].get<uint32_t>();
  r.put<uint32_t>(16, value);
}

// Function mode and capabilities; the ASIC revision in the word at 4.
void firmwareConfig(FwRequest& r) {
  r.clear();
  r.put<uint32_t>(4, r.state.value("asicRevision", 0u));
  // The two target counts whose sum is the most targets ("targetCounts").
  const std::vector<uint32_t> counts = r.state.value("targetCounts", std::vector<uint32_t>{64, 64});
  r.put<uint32_t>(32, counts.size() > 0 ? counts[0] : 0);
  r.put<uint32_t>(84, counts.size() > 1 ? counts[1] : 0);
  r.put<uint32_t>(120, r.state.value("functionCapabilities", 0u));
}

// The PHY of the carrying port; "phyInterface" is one code for every port
// or {"p<port>": code}.
void phyDetails(FwRequest& r) {
  const json& interface = r.state.contains("phyInterface") ? r.state["phyInterface"] : json();
  const uint16_t interfaceCode = interface.is_object()
                                     ? interface.value("p" + std::to_string(r.functionPort()), uint16_t{1})
                                     : interface.is_number() ? interface.get<uint16_t>() : uint16_t{1};
  r.put<uint16_t>(0, r.state.value("phyType", uint16_t{1}));
  r.put<uint16_t>(2, interfaceCode);
  r.put<uint16_t>(8, r.state.value("phyMarker", uint16_t{0xFEEC}));
  r.put<uint16_t>(12, r.state.value("phyAnSpeeds", uint16_t{0x0C}));
  r.put<uint16_t>(14, r.state.value("phyFixedSpeeds", uint16_t{0x0C}));
}

// ---- FAT data ------------------------------------------------------------------

// Byte 'pos' of a FAT of 'size' bytes: its length word, then a pattern.
static uint8_t fatByte(uint32_t pos, uint32_t size) {
  return pos < 4 ? static_cast<uint8_t>(size >> (8 * pos)) : static_cast<uint8_t>(pos * 7 + 3);
}

// Operation at 0: 1 the size into word 0, 0 'length' bytes from 'offset'
// into the data area at 16, 2 clear.
void fatData(FwRequest& r) {
  const uint32_t op = r.get<uint32_t>(0), size = r.state.value("fatSize", 0u);
  switch (op) {
    case 1: r.put<uint32_t>(0, size); break;
    case 0: {
      const uint32_t offset = r.get<uint32_t>(4), length = r.get<uint32_t>(8);
      // A read that fails part-way: chunks from this offset are refused.
      if (r.state.contains("fatRefuseFrom") && offset >= r.state.value("fatRefuseFrom", 0u)) {
        r.status = 3;
        r.additional = 0;
        break;
      }
      for (uint32_t i = 0; i < length && 16 + i < r.length; ++i)
        r.payload[16 + i] = offset + i < size ? fatByte(offset + i, size) : 0;
      break;
    }
    case 2:
      r.state["fatSize"] = 0;
      r.state["fatCleared"] = r.state.value("fatCleared", 0u) + 1;
      r.changed = true;
      break;
    default: r.status = 1; r.additional = 0;
  }
}

// ---- beacon ------------------------------------------------------------------------

// Payload: port, state (1 on), beacon and status durations. One port of a
// controller beacons at a time.
void setBeacon(FwRequest& r) {
  const uint8_t port = r.get<uint8_t>(0), on = r.get<uint8_t>(1);
  json& beacon = objectIn(r.state, "beacon");
  const std::string key = "p" + std::to_string(port);
  if (on) {
    for (const auto& [other, value] : beacon.items())
      if (other != key && value.value("on", false)) {
        r.status = 66;
        r.additional = 103;
        return;
      }
  }
  beacon[key] = {{"on", on != 0}, {"beaconDuration", r.get<uint8_t>(2)}, {"statusDuration", r.get<uint8_t>(3)}};
  r.changed = true;
}

void getBeacon(FwRequest& r) {
  const std::string key = "p" + std::to_string(r.get<uint8_t>(0));
  const json beacon = r.state.value("beacon", json::object());
  r.clear();
  r.put<uint8_t>(0, beacon.contains(key) && beacon[key].value("on", false) ? 1 : 0);
}

// ---- data pages ---------------------------------------------------------------------

// The whole 256-byte configuration space of the carrying function from 8.
void pciConfig(FwRequest& r) {
  uint8_t config[256];
  configSpace(r.fn, config);
  r.putBytes(8, config, sizeof config);
}

// Page at 0 (160 A0, 162 A2), port at 4 (bits 0-5); 256 bytes from 8:
// "transceiver"/p<port>/<page> as hex when set, else the module in the
// lab's cage of that port. An empty cage (or no such port) answers status
// 1 with additional status 99: no module inserted.
void transceiverData(FwRequest& r) {
  constexpr uint16_t kNoModuleInserted = 99;
  const uint32_t page = r.get<uint32_t>(0), port = r.get<uint32_t>(4) & 0x3F;
  if (page != 160 && page != 162) {
    r.status = 1;
    r.additional = 0;
    return;
  }
  const json pages = r.state.value("transceiver", json::object()).value("p" + std::to_string(port), json::object());
  if (pages.contains(std::to_string(page))) {
    uint8_t data[256] = {};
    const std::vector<uint8_t> set = hexBytes(pages[std::to_string(page)].get<std::string>());
    std::copy_n(set.begin(), std::min<size_t>(set.size(), 256), data);
    r.putBytes(8, data, sizeof data);
    return;
  }
  // A page the model holds puts a module into the cage; its other page is
  // the lab's module's.
  std::optional<std::vector<uint8_t>> held;
  for (const Port& p : r.fn.adapter->ports)
    if (p.number == port)
      held = fw::ethernetModulePage(*r.fn.adapter, p, page == 160 ? 0xA0 : 0xA2, true, 10, !pages.empty());
  if (!held) {
    r.status = 1;
    r.additional = kNoModuleInserted;
    return;
  }
  r.putBytes(8, held->data(), held->size());
}

// ---- flash objects ------------------------------------------------------------------

// Byte 'pos' of the firmware's dump object.
static uint8_t dumpObjectByte(uint32_t pos) { return static_cast<uint8_t>(pos * 13 + 5); }

// Request: length (bits 0-23) at 0, offset at 4, name at 8. Length 0 asks
// the object's length; otherwise the count read at 0, the end flag in bit
// 31 of the word at 4, the data from 8.
void readObject(FwRequest& r) {
  const uint32_t length = r.get<uint32_t>(0) & 0xFFFFFFu, offset = r.get<uint32_t>(4);
  const std::string name = fieldText(r, 8, 104);
  if (isIscsiRegion(name)) return iscsiRegionRead(r, name);
  if (name != "/dbg/dump.bin") {
    r.status = 1;
    r.additional = 0;
    return;
  }
  const uint32_t size = r.state.value("dumpObjectSize", 0u);
  if (length == 0) {
    r.put<uint32_t>(0, size);
    r.put<uint32_t>(4, size == 0 ? 0x80000000u : 0);
    return;
  }
  const uint32_t left = offset < size ? size - offset : 0;
  const uint32_t n = std::min({length, left, r.length > 8 ? r.length - 8 : 0});
  for (uint32_t i = 0; i < n; ++i) r.payload[8 + i] = dumpObjectByte(offset + i);
  r.put<uint32_t>(0, n + r.state.value("objectReadExtra", 0u));
  r.put<uint32_t>(4, offset + n >= size ? 0x80000000u : 0);
}

// Request: length (bits 0-23) with bit 31 on the last piece at 0, offset
// at 4, name at 8, data from 112. Answer: the bytes taken at 0, the change
// status at 4 (last piece).
void writeObject(FwRequest& r) {
  const uint32_t word = r.get<uint32_t>(0), offset = r.get<uint32_t>(4);
  const bool last = word & 0x80000000u;
  const uint32_t length = std::min<uint32_t>(word & 0xFFFFFFu, r.length > 112 ? r.length - 112 : 0);
  const std::string name = fieldText(r, 8, 104);
  if (isIscsiRegion(name)) return iscsiRegionWrite(r, name);
  const uint32_t accept = r.state.value("objectAccept", 0u);
  const uint32_t taken = accept && accept < length ? accept : length;
  json& objects = objectIn(r.state, "objects");
  json o = objects.value(name, json::object());
  if (offset == 0) o = json::object();  // a new download starts over
  o["length"] = std::max<uint32_t>(o.value("length", 0u), offset + taken);
  o["pieces"] = o.value("pieces", 0u) + 1;
  o["crc"] = crc32Update(o.value("crc", 0u), r.payload + 112, taken);
  o["complete"] = last && taken == length;
  objects[name] = o;
  r.changed = true;
  r.put<uint32_t>(0, taken);
  r.put<uint32_t>(4, last ? r.state.value("objectChangeStatus", 0u) & 0xFF : 0);
}

// ---- core dump ---------------------------------------------------------------------

// The dump model of a controller generation. Components 2-6 answer their
// segments; component 1 is collected by the byte code the request
// carries, so any segment of it answers the length asked.
static json defaultDumpModel(const FunctionRef& f) {
  uint32_t sli = 0, asic = 0;
  switch (controllerGeneration(f)) {
    case Generation::Vk2: sli = 0xC0010040; break;
    case Generation::Vk3: sli = 0xC0010140; break;
    case Generation::Korsit: sli = 0xC0010A40; break;
    case Generation::Kestrune: sli = 0xC0010240, asic = 1040; break;
    case Generation::Gen6: sli = 0xC0010F40, asic = 1280; break;
    case Generation::Unknown: break;
  }
  auto segment = [](uint32_t length, uint32_t maxInstance) {
    return json{{"length", length}, {"maxInstance", maxInstance}, {"status", 0}, {"low", 1}, {"high", 0}};
  };
  return {{"infoFails", false},
          {"chipState", 0},
          {"lowVersion", 1},
          {"highVersion", 0},
          {"sliIntf", sli},
          {"asicId", asic},
          {"maxComponents", 7},
          {"overlong", 0},
          {"components",
           {{"2", {{"status", 0}, {"segments", {segment(3000, 1), segment(4000, 0)}}}},
            {"3", {{"status", 0}, {"segments", {segment(2048, 0)}}}},
            {"4", {{"status", 0}, {"segments", {segment(5000, 2), segment(1000, 0)}}}},
            {"5", {{"status", 0}, {"segments", {segment(512, 0)}}}},
            {"6", {{"status", 0}, {"segments", {segment(512, 0)}}}}}}};
}

static json dumpModel(const FwRequest& r) {
  json m = defaultDumpModel(r.fn);
  if (r.state.contains("coreDump") && r.state["coreDump"].is_object()) m.merge_patch(r.state["coreDump"]);
  return m;
}

// Byte 'pos' of an instance of a segment: runs of 16 equal bytes.
static uint8_t dumpByte(uint32_t component, uint32_t segment, uint32_t instance, uint32_t pos) {
  return static_cast<uint8_t>((pos >> 4) * 3 + component * 17 + segment * 11 + instance * 5);
}

static const json* modelComponent(const json& m, uint32_t component) {
  const auto all = m.find("components");
  if (all == m.end() || !all->is_object()) return nullptr;
  const auto c = all->find(std::to_string(component));
  return c == all->end() ? nullptr : &*c;
}

static const json* modelSegment(const json& m, uint32_t component, uint32_t segment) {
  const json* c = modelComponent(m, component);
  if (!c || !c->contains("segments") || segment >= (*c)["segments"].size()) return nullptr;
  return &(*c)["segments"][segment];
}

// Answer: low, high version, chip state, SLI interface word at 4, ASIC id
// at 8, number of components at 16. "infoFails": the firmware that died
// answers status 3.
void coreDumpInfo(FwRequest& r) {
  const json m = dumpModel(r);
  if (m.value("infoFails", false)) {
    r.status = 3;
    r.additional = 0;
    return;
  }
  r.clear();
  r.put<uint8_t>(0, m.value("lowVersion", uint8_t{1}));
  r.put<uint8_t>(1, m.value("highVersion", uint8_t{0}));
  r.put<uint8_t>(2, m.value("chipState", uint8_t{0}));
  r.put<uint32_t>(4, m.value("sliIntf", 0u));
  r.put<uint32_t>(8, m.value("asicId", 0u));
  r.put<uint32_t>(16, m.value("maxComponents", 0u));
}

// Request: component at 0. Answer: segment count at 0, status at 4.
void coreDumpComponent(FwRequest& r) {
  const json m = dumpModel(r);
  const json* c = modelComponent(m, r.get<uint32_t>(0));
  r.put<uint32_t>(0, c ? static_cast<uint32_t>(c->value("segments", json::array()).size()) : 0);
  r.put<uint32_t>(4, c ? c->value("status", 0u) : 1);
}

// Request: component at 0, segment at 4. Answer: versions at 0 and 1,
// status at 4, highest instance at 8, length at 12.
void coreDumpSegmentProps(FwRequest& r) {
  const json m = dumpModel(r);
  const json* s = modelSegment(m, r.get<uint32_t>(0), r.get<uint32_t>(4));
  r.clear();
  if (!s) {
    r.put<uint32_t>(4, 1);
    return;
  }
  r.put<uint8_t>(0, s->value("low", uint8_t{1}));
  r.put<uint8_t>(1, s->value("high", uint8_t{0}));
  r.put<uint32_t>(4, s->value("status", 0u));
  r.put<uint32_t>(8, s->value("maxInstance", 0u));
  r.put<uint32_t>(12, s->value("length", 0u));
}

// The firmware's command line: a known command answers its text, another
// segment status 0x30004.
static void firmwareCli(FwRequest& r, const json& m) {
  const uint32_t n = std::min<uint32_t>(r.get<uint32_t>(20), r.length > 24 ? r.length - 24 : 0);
  const std::string text(reinterpret_cast<const char*>(r.payload + 24), n);
  const std::string command = text.substr(0, text.find(' '));
  std::string output;
  if (command == "help")
    output = "help\nversion\nportstats\n";
  else if (command == "version")
    output = "firmware " + r.fn.adapter->firmwareVersion + "\nboot " + r.fn.adapter->bootVersion + "\n";
  else if (command == "portstats")
    for (const auto& p : r.fn.adapter->ports) output += "port " + std::to_string(p.number) + " rx 0 tx 0\n";
  r.clear();
  if (output.empty()) {
    r.put<uint32_t>(0, 0x30004);
    return;
  }
  output = "> " + text + "\n" + output;
  r.putBytes(8, output.data(), output.size());
  r.put<uint32_t>(4, static_cast<uint32_t>(output.size()) + m.value("overlong", 0u));
}

// Request: component, segment, instance, offset, length, byte-code length
// (words; text bytes for the CLI), byte code or CLI text at 24. Answer:
// segment status at 0, the bytes returned at 4 ("overlong" added), data
// from 8.
void coreDumpSegment(FwRequest& r) {
  const json m = dumpModel(r);
  const uint32_t component = r.get<uint32_t>(0), segment = r.get<uint32_t>(4), instance = r.get<uint32_t>(8);
  const uint32_t offset = r.get<uint32_t>(12), length = r.get<uint32_t>(16);
  if (component == 3 && segment == 0xFFFFFFFFu) return firmwareCli(r, m);
  uint32_t available = length;
  if (component != 1) {
    const json* s = modelSegment(m, component, segment);
    if (!s || instance > s->value("maxInstance", 0u)) {
      r.status = 1;
      r.additional = 0;
      return;
    }
    const uint32_t size = s->value("length", 0u);
    available = offset < size ? std::min(length, size - offset) : 0;
  }
  const uint32_t n = std::min(available, r.length > 8 ? r.length - 8 : 0);
  r.clear();
  for (uint32_t i = 0; i < n; ++i) r.payload[8 + i] = dumpByte(component, segment, instance, offset + i);
  r.put<uint32_t>(4, n + m.value("overlong", 0u));
}

}  // namespace simhw::cna
