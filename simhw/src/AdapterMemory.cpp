#include "AdapterMemory.h"

#include <cstdio>
#include <string>

#include "plat/clock.h"
#include "simhw/Host.h"

namespace simhw {

namespace {

constexpr const char kReadyAt[] = "hostReadyAtMs";  // the platform tick at which a restarted port is ready

std::string offsetKey(uint64_t offset) {
  char key[24];
  std::snprintf(key, sizeof key, "0x%llx", static_cast<unsigned long long>(offset));
  return key;
}

uint32_t stateWord(const FunctionRef& f, const char* area, uint64_t offset, uint32_t fallback) {
  const auto state = sharedBoardState(f);
  const nlohmann::json& s = *state;
  const std::string key = offsetKey(offset);
  if (s.contains(area) && s[area].contains(key)) return s[area][key].get<uint32_t>();
  return fallback;
}

// Chip revision codes by device id: one chip revision per adapter family of
// the lab's devices.
struct ChipRow {
  uint16_t deviceId;
  uint16_t revision;
};
constexpr ChipRow kChips[] = {
    {0xF0A1, 0x0012}, {0xF0A5, 0x0012}, {0xFC00, 0x0012}, {0xFA00, 0x0012}, {0xF700, 0x0020},
    {0xF800, 0x0021}, {0xF802, 0x0025}, {0xF902, 0x0026}, {0xF900, 0x0028}, {0xF095, 0x0028},
    {0xF098, 0x0038}, {0xF980, 0x0038}, {0xFD00, 0x0364}, {0xFC10, 0x0364}, {0xF0D1, 0x0364},
    {0xF0D5, 0x0364}, {0xFD11, 0x0364}, {0xFD12, 0x0364}, {0xF0F5, 0x0510}, {0xF0F6, 0x0510},
    {0xF0F7, 0x0510}, {0xFE00, 0x0577}, {0xFC20, 0x0577}, {0xFE05, 0x0577}, {0xF0E1, 0x0577},
    {0xF0E5, 0x0577}, {0xFE04, 0x0577}, {0xFE11, 0x0577}, {0xFE12, 0x0577}, {0xF100, 0x1004},
    {0xF011, 0x1004}, {0xF015, 0x1004}, {0xF104, 0x1004}, {0xF111, 0x1004}, {0xF112, 0x1004},
    {0xF180, 0x1004}, {0xFC40, 0x1004}, {0x1AE5, 0x1ACC}, {0xE100, 0x2634}, {0xE131, 0x2634},
    {0xFC50, 0x2634}, {0xFB00, 0x4838},
};

}  // namespace

// The firmware's dump table: the word at 0x654 points at it; entries of a
// block, a one-word entry, a structure, a bad area, an indirect block (its
// address in the word at 0x1000) and the end.
constexpr uint32_t kDumpTablePointer = 0x654;
constexpr uint32_t kDumpTableAt = 0x2000;
constexpr uint32_t kDefaultDumpTable[] = {
    0x05000040, 0x00003000,  // block of 64 bytes
    0x01000000,              // names no area
    0x25020020, 0x00004000,  // structure: 2 elements of 32 bytes
    0x05000010, 0x003E0000,  // bad area
    0x05000008, 0x80001000,  // indirect block of 8 bytes
    0x02000000,              // end
};

uint32_t defaultMemoryWord(uint64_t offset) {
  if (offset == kDumpTablePointer) return kDumpTableAt;
  if (offset >= kDumpTableAt && offset < kDumpTableAt + sizeof kDefaultDumpTable)
    return kDefaultDumpTable[(offset - kDumpTableAt) / 4];
  return static_cast<uint32_t>(offset);
}

uint32_t memoryWord(const FunctionRef& f, uint64_t offset) {
  return stateWord(f, "memory", offset, defaultMemoryWord(offset));
}

void writeMemoryWords(const FunctionRef& f, uint64_t offset, const std::vector<uint32_t>& words) {
  updateBoardState(static_cast<uint32_t>(f.fn->scsiPort), [&](nlohmann::json& s) {
    for (size_t i = 0; i < words.size(); ++i) s["memory"][offsetKey(offset + 4 * i)] = words[i];
  });
}

uint32_t controlRegister(const FunctionRef& f, uint64_t offset) {
  // A running port's firmware has raised its ready bits; other registers
  // read 0 until written.
  const uint32_t value = stateWord(f, "registers", offset, offset == kHostStatusOffset ? kHostStatusReady : 0u);
  if (offset != kHostStatusOffset) return value;
  // Since a restart the ready bits follow the restart's time.
  const auto state = sharedBoardState(f);
  const nlohmann::json& s = *state;
  if (!s.contains(kReadyAt)) return value;
  const bool ready = !s.value("restartReadyNever", false) && plat::tickCountMs() >= s[kReadyAt].get<uint64_t>();
  return (value & ~kHostStatusReady) | (ready ? kHostStatusReady : 0u);
}

void restartPort(const FunctionRef& f) {
  const uint64_t readyAt = plat::tickCountMs() + sharedBoardState(f)->value("restartReadyDelayMs", 0u);
  updateBoardState(static_cast<uint32_t>(f.fn->scsiPort), [&](nlohmann::json& s) {
    s[kReadyAt] = readyAt;
    s["restarts"] = s.value("restarts", 0u) + 1;
  });
}

void setControlRegister(const FunctionRef& f, uint64_t offset, uint32_t value) {
  updateBoardState(static_cast<uint32_t>(f.fn->scsiPort),
                   [&](nlohmann::json& s) { s["registers"][offsetKey(offset)] = value; });
}

uint16_t chipRevisionCode(const FunctionRef& f) {
  const auto state = sharedBoardState(f);
  const nlohmann::json& s = *state;
  if (s.contains("chipRevision")) return s["chipRevision"].get<uint16_t>();
  for (const ChipRow& c : kChips)
    if (c.deviceId == f.fn->ids.deviceId) return c.revision;
  return 0;
}

}  // namespace simhw
