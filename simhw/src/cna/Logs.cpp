#include "Logs.h"

#include <algorithm>
#include <string>

namespace simhw::cna {

using nlohmann::json;

namespace {

constexpr uint32_t kEventEntry = 64;
constexpr uint32_t kEventHead = 8;

// One event entry from the model: code, time, sequence, severity, then
// five arguments or (with "text") the entry's own text, which fills the
// 48 bytes without a terminator when that long.
void putEvent(FwRequest& r, size_t at, const json& e) {
  r.put<uint16_t>(at, e.value("code", uint16_t{0}));
  r.put<uint32_t>(at + 4, e.value("time", 0u));
  r.put<uint32_t>(at + 8, e.value("sequence", 0u));
  r.put<uint16_t>(at + 12, e.value("severity", uint16_t{0}));
  if (e.contains("text")) {
    const std::string text = e["text"].get<std::string>();
    r.putBytes(at + 16, text.data(), std::min<size_t>(text.size(), 48));
    return;
  }
  const json args = e.value("args", json::array());
  for (size_t i = 0; i < 5 && i < args.size(); ++i) r.put<uint32_t>(at + 16 + 4 * i, args[i].get<uint32_t>());
}

// The configuration the firmware starts with (selector 0): three modules
// of two modes each, two ports, eight functions, both destinations; the
// model's "extFat" object replaces it.
json defaultExtFat() {
  json modules = json::array();
  const char* names[] = {"iSCSI", "NIC", "Management"};
  for (uint32_t i = 0; i < 3; ++i)
    modules.push_back({{"text", names[i]},
                       {"id", 0x10 + i},
                       {"modes",
                        {{{"mode", 0}, {"portMask", 3}, {"traceLevel", 1}, {"functionMask", 0xFF}},
                         {{"mode", 1}, {"portMask", 3}, {"traceLevel", 4}, {"functionMask", 0xFF}}}}});
  return {{"maxEntries", 4096}, {"entrySize", 64},   {"loggingType", 1}, {"maxFunctions", 8},
          {"maxPorts", 2},      {"destinations", 3}, {"modules", modules}};
}

// The record of a configuration description; its length.
size_t encodeExtFat(FwRequest& r, const json& c) {
  r.clear();
  r.put<uint32_t>(0, c.value("maxEntries", 0u));
  r.put<uint32_t>(4, c.value("entrySize", 0u));
  r.put<uint8_t>(8, c.value("loggingType", uint8_t{0}));
  r.put<uint8_t>(9, c.value("maxFunctions", uint8_t{0}));
  r.put<uint8_t>(10, c.value("maxPorts", uint8_t{0}));
  r.put<uint32_t>(12, c.value("destinations", 0u));
  const json modules = c.value("modules", json::array());
  r.put<uint32_t>(16, static_cast<uint32_t>(modules.size()));
  size_t at = 20;
  for (const json& m : modules) {
    const json modes = m.value("modes", json::array());
    const uint32_t count = m.value("modeCount", static_cast<uint32_t>(modes.size()));
    r.putText(at, 32, m.value("text", std::string()));
    r.put<uint32_t>(at + 32, m.value("id", 0u));
    r.put<uint32_t>(at + 36, count);
    for (size_t i = 0; i < modes.size(); ++i) {
      const size_t e = at + 40 + 16 * i;
      r.put<uint8_t>(e, modes[i].value("mode", uint8_t{0}));
      r.put<uint16_t>(e + 2, modes[i].value("portMask", uint16_t{0}));
      r.put<uint32_t>(e + 4, modes[i].value("traceLevel", 0u));
      r.put<uint64_t>(e + 8, modes[i].value("functionMask", uint64_t{0}));
    }
    at += 40 + 16 * std::max<size_t>(std::max<size_t>(count, 1), modes.size());
  }
  return at;
}

json snapshotModel(const FwRequest& r) { return r.state.value("extFatSnapshot", json::object()); }

}  // namespace

// Start index counted from 1 (0 is the first entry too); entries up to what
// the buffer holds; more left than that answers status 4.
void eventLog(FwRequest& r) {
  const uint32_t start = r.get<uint32_t>(0);
  r.clear();
  if (r.fields) (*r.fields)["eventLogStart"] = start;
  const json entries = r.state.value("eventLog", json::array());
  const size_t first = start == 0 ? 0 : start - 1;
  const size_t fit = r.length > kEventHead ? (r.length - kEventHead) / kEventEntry : 0;
  const size_t left = entries.size() > first ? entries.size() - first : 0;
  const size_t n = std::min(fit, left);
  r.put<uint32_t>(4, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) putEvent(r, kEventHead + kEventEntry * i, entries[first + i]);
  if (left > fit) r.status = 4;
}

void clearEventLog(FwRequest& r) {
  r.state.erase("eventLog");
  r.state["eventLogCleared"] = r.state.value("eventLogCleared", 0u) + 1;
  r.changed = true;
}

// Selector 0 the default configuration, 1 the current one (what the last
// set wrote, else the default).
void extFatCapabilities(FwRequest& r) {
  const uint32_t selector = r.get<uint32_t>(0);
  if (r.fields) (*r.fields)["extFatSelector"] = selector;
  const std::vector<uint8_t> current = registerBytes(r.state, "extFatCurrent");
  if (selector == 1 && !current.empty()) {
    r.clear();
    r.putBytes(0, current.data(), current.size());
    return;
  }
  encodeExtFat(r, r.state.value("extFat", defaultExtFat()));
}

void setExtFatCapabilities(FwRequest& r) {
  // Keep the record's own length, not the whole buffer.
  size_t at = 20;
  const uint32_t modules = r.get<uint32_t>(16);
  for (uint32_t i = 0; i < modules && at + 40 <= r.length; ++i)
    at += 40 + 16 * std::max<uint32_t>(r.get<uint32_t>(at + 36), 1);
  storeRegister(r.state, "extFatCurrent", r.payload, std::min<size_t>(at, r.length));
  r.state["extFatSets"] = r.state.value("extFatSets", 0u) + 1;
  r.changed = true;
}

void configureExtFatSnapshot(FwRequest& r) {
  r.clear();
  r.put<uint32_t>(0, snapshotModel(r).value("total", 0u));
}

// RAM/DDR: entries of the configured total; FLASH: the "flash" count.
void retrieveExtFatSnapshot(FwRequest& r) {
  const uint32_t flash = r.get<uint32_t>(0), first = r.get<uint32_t>(4), wanted = r.get<uint32_t>(8);
  if (r.fields) {
    (*r.fields)["snapshotFlash"] = flash;
    (*r.fields)["snapshotFirst"] = first;
    (*r.fields)["snapshotWanted"] = wanted;
  }
  const json model = snapshotModel(r);
  const uint32_t total = model.value(flash ? "flash" : "total", 0u);
  // An answer that stops short while entries remain ("stallAt" entries in).
  const uint32_t stall = model.value("stallAt", UINT32_MAX);
  r.clear();
  const uint32_t fit = r.length > 4 ? (r.length - 4) / kEventEntry : 0;
  uint32_t n = first < total && first < stall ? std::min({wanted, total - first, fit}) : 0;
  r.put<uint32_t>(0, n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t b = 0; b < kEventEntry; ++b) r.payload[4 + kEventEntry * i + b] = extFatEntryByte(first + i, b);
}

void extFatStringTable(FwRequest& r) {
  const uint32_t offset = r.get<uint32_t>(0), wanted = r.get<uint32_t>(4);
  if (r.fields) (*r.fields)["stringOffset"] = offset;
  const uint32_t size = r.state.value("extFatStringTableSize", 70000u);
  r.clear();
  const uint32_t left = offset < size ? size - offset : 0;
  const uint32_t n = std::min({wanted, left, r.length > 8 ? r.length - 8 : 0});
  r.put<uint32_t>(0, n);
  r.put<uint32_t>(4, left - n);
  for (uint32_t i = 0; i < n; ++i) r.payload[8 + i] = extFatStringByte(offset + i);
}

uint8_t extFatStringByte(uint32_t offset) { return static_cast<uint8_t>(offset * 7 + 3); }
uint8_t extFatEntryByte(uint32_t index, uint32_t at) {
  return at < 4 ? static_cast<uint8_t>(index >> (8 * at)) : static_cast<uint8_t>('A' + (index + at) % 26);
}

}  // namespace simhw::cna
