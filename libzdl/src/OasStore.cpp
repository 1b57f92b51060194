// The stored configuration of optimized-access LUNs, beside the driver's
// live state: under the driver's Parameters key, per physical port, per
// initiator and per target WWPN an "OAS" key with one key per LUN
// ("LUN001A") whose "Flag" holds the OAS state and priority. A LUN without
// optimized access has no key. Key names hold each WWN's bytes in order as
// 16 lower-case hexadecimal digits.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "Boards.h"
#include "Oas.h"
#include "PortSettings.h"
#include "RegistryKeys.h"
#include "Trace.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "plat/types.h"

namespace zdl::oas {

namespace {

namespace reg = plat::reg;

constexpr const char kOasKey[] = "OAS";
constexpr const char kFlag[] = "Flag";
constexpr const char kTargetPrefix[] = "WWPN";
constexpr size_t kWwnDigits = 16;
constexpr size_t kMinLunKeyName = 7;
constexpr size_t kMaxLunKeyName = 64;
constexpr uint32_t kNotALunKey = 234;
constexpr uint32_t kLunIndexes = 256;
constexpr uint32_t kStoredFcLunShift = 40;
constexpr uint32_t kOasOn = 0x1;

std::string lunKeyName(uint16_t lun) {
  char name[16];
  std::snprintf(name, sizeof name, "LUN%04X", lun);
  return name;
}
std::string targetKeyName(const uint8_t* target) { return kTargetPrefix + wwnKeyName(target); }

bool isWwnName(std::string_view name) {
  if (name.size() != kWwnDigits) return false;
  for (char c : name)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The board checks every store operation starts with: 0, 8 or 2.
uint32_t checkBoard(uint32_t board) {
  if (!validBoard(board)) return 8;
  if (isPortDriverBoard(board)) return 2;
  return 0;
}
plat::Status OasCreateRegKey(const reg::Key& parent, const std::string& name, reg::Key& out) {
  const plat::Status st = reg::createKey(parent, name, reg::kAllAccess, out);
  if (st != plat::err::kSuccess) ZdlTrace("OasCreateRegKey: %s failed %x\n", name.c_str(), st);
  return st;
}

plat::Status OasRegistrySetLunState(const reg::Key& target, uint16_t lun, uint32_t flag) {
  reg::Key oas;
  if (const plat::Status st = OasCreateRegKey(target, kOasKey, oas)) return st;
  const std::string name = lunKeyName(lun);
  if (!(flag & kOasOn)) {
    // No priority is kept for a LUN without optimized access. A key that
    // stays leaves the LUN on in the store: that is a failure.
    const plat::Status st = reg::deleteKey(oas, name);
    if (st == plat::err::kSuccess || st == plat::err::kFileNotFound) return 0;
    ZdlTrace("OasRegistrySetLunState: delete %s failed %x\n", name.c_str(), st);
    return st;
  }
  reg::Key key;
  plat::Status st = reg::openKey(oas, name, reg::kAllAccess, key);
  if (st != plat::err::kSuccess) st = OasCreateRegKey(oas, name, key);
  if (st != plat::err::kSuccess) return st;
  return writeRegistryDword(key, kFlag, flag);
}

// The LUN of the "OAS" subkey at 'index': 0, kNotALunKey, or the registry's
// status (no "OAS" key, no subkey there). The number after "LUN" is read a
// character at a time: digits and upper-case A-F add their value, any other
// character 0.
uint32_t OasGetNextLunEntry(const reg::Key& target, uint32_t index, uint16_t& lun) {
  reg::Key oas;
  if (const plat::Status st = reg::openKey(target, kOasKey, reg::kAllAccess, oas)) return st;
  std::string name;
  if (const plat::Status st = reg::enumKey(oas, index, name)) return st;
  if (name.size() < kMinLunKeyName || name.size() > kMaxLunKeyName || !plat::iequals(name.substr(0, 3), "LUN"))
    return kNotALunKey;
  uint32_t v = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    const char c = name[i];
    const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    v = v << 4 | (digit ? hexDigitValue(c) : 0);
  }
  lun = static_cast<uint16_t>(v);
  return 0;
}

uint32_t countStoredLuns(const reg::Key& target) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kLunIndexes; ++i) {
    uint16_t lun = 0;
    const uint32_t st = OasGetNextLunEntry(target, i, lun);
    if (st == kNotALunKey) continue;
    if (st != 0) break;
    ++n;
  }
  return n;
}

// The stored flag of one LUN.
std::optional<uint32_t> OasRegistryQueryLunState(const reg::Key& target, uint16_t lun) {
  reg::Key oas, key;
  if (reg::openKey(target, kOasKey, reg::kAllAccess, oas) != plat::err::kSuccess ||
      reg::openKey(oas, lunKeyName(lun), reg::kAllAccess, key) != plat::err::kSuccess)
    return std::nullopt;
  return readRegistryDword(key, kFlag);
}

// The driver's entry of a LUN: by OS LUN alone (a list of one pair) or
// also by the pair's WWPNs.
const ZDL_OASLunEntry* driverEntry(const ZDL_OASLunList* driver, const uint8_t* initiator, const uint8_t* target,
                                   uint16_t lun, bool matchPair) {
  if (!driver) return nullptr;
  for (uint32_t i = 0; i < std::min(driver->count, kPairLuns); ++i) {
    const ZDL_OASLunEntry& e = driver->entries[i];
    if (e.osLun != lun) continue;
    if (matchPair && (std::memcmp(e.initiator, initiator, 8) != 0 || std::memcmp(e.target, target, 8) != 0)) continue;
    return &e;
  }
  return nullptr;
}

// The stored LUNs of one target key into 'out' (room for 'capacity'): 0
// with *filled, or 7 with *filled the number stored (nothing filled).
uint32_t OasGetLunList(const reg::Key& target, const uint8_t* initiator, const uint8_t* targetWwpn,
                       ZDL_OASLunEntry* out, uint32_t capacity, const ZDL_OASLunList* driver, bool matchPair,
                       uint32_t& filled) {
  const uint32_t stored = countStoredLuns(target);
  filled = 0;
  if (stored > capacity) {
    filled = stored;
    return 7;
  }
  const uint32_t wanted = std::min(stored, kPairLuns);
  for (uint32_t i = 0; filled < wanted; ++i) {
    uint16_t lun = 0;
    const uint32_t st = OasGetNextLunEntry(target, i, lun);
    if (st == kNotALunKey) continue;
    if (st != 0) break;
    const std::optional<uint32_t> flag = OasRegistryQueryLunState(target, lun);
    if (!flag) continue;
    ZDL_OASLunEntry& e = out[filled++];
    e = ZDL_OASLunEntry{};
    std::memcpy(e.initiator, initiator, 8);
    std::memcpy(e.target, targetWwpn, 8);
    e.osLun = lun;
    if (const ZDL_OASLunEntry* known = driverEntry(driver, initiator, targetWwpn, lun, matchPair)) {
      e.lunState = 1;
      e.fcLun = known->fcLun;
    } else {
      e.fcLun = uint64_t{lun} << kStoredFcLunShift;
    }
    e.oasState = static_cast<uint8_t>(*flag);
    e.priority = static_cast<uint8_t>(*flag >> 8);
  }
  return 0;
}

// The port key of the board under the driver's Parameters key: 0, 1 no
// Parameters key, 35 no port key.
uint32_t openPortKey(uint32_t board, const uint8_t* port, reg::Key& out) {
  reg::Key params;
  if (reg::openKey(reg::Hive::LocalMachine, driverParametersPath(board), reg::kAllAccess, params) !=
      plat::err::kSuccess)
    return 1;
  return reg::openKey(params, wwnKeyName(port), reg::kAllAccess, out) == plat::err::kSuccess ? 0 : 35;
}

}  // namespace

uint32_t OasRegisterSetLun(uint32_t board, const uint8_t* initiator, const uint8_t* target, uint16_t lun,
                           uint32_t flag) {
  if (const uint32_t st = checkBoard(board)) return st;
  uint8_t port[8];
  if (portWwpn(board, port) != 0) return 1;
  reg::Key params, portKey, initiatorKey, targetKey;
  const std::string paramsPath = driverParametersPath(board);
  if (reg::openKey(reg::Hive::LocalMachine, paramsPath, reg::kAllAccess, params) != plat::err::kSuccess &&
      reg::createKey(reg::Hive::LocalMachine, paramsPath, reg::kAllAccess, params) != plat::err::kSuccess)
    return 1;
  if (OasCreateRegKey(params, wwnKeyName(port), portKey) != plat::err::kSuccess ||
      OasCreateRegKey(portKey, wwnKeyName(initiator), initiatorKey) != plat::err::kSuccess ||
      OasCreateRegKey(initiatorKey, targetKeyName(target), targetKey) != plat::err::kSuccess)
    return 1;
  const plat::Status st = OasRegistrySetLunState(targetKey, lun, flag);
  ZdlTrace("OasRegisterSetLun: lun=%x flag=%x status=%x\n", lun, flag, st);
  return st == plat::err::kSuccess ? 0 : 1;
}

uint32_t OasRegisterGetLunListByTarget2(uint32_t board, const uint8_t* initiator, const uint8_t* target,
                                        ZDL_OASLunList* list, const ZDL_OASLunList* driverList) {
  if (const uint32_t st = checkBoard(board)) return st;
  uint8_t port[8];
  if (portWwpn(board, port) != 0) return 1;
  reg::Key portKey, initiatorKey, targetKey;
  if (const uint32_t st = openPortKey(board, port, portKey)) return st;
  if (reg::openKey(portKey, wwnKeyName(initiator), reg::kAllAccess, initiatorKey) != plat::err::kSuccess) return 15;
  if (reg::openKey(initiatorKey, targetKeyName(target), reg::kAllAccess, targetKey) != plat::err::kSuccess) return 5;
  uint32_t filled = 0;
  const uint32_t st =
      OasGetLunList(targetKey, initiator, target, list->entries, list->count, driverList, false, filled);
  list->count = filled;
  return st;
}

uint32_t OasRegisterGetAllLunList(uint32_t board, ZDL_OASLunList* list, const ZDL_OASLunList* driverList) {
  const uint32_t capacity = list->count;
  list->count = 0;
  uint8_t port[8];
  if (portWwpn(board, port) != 0) return 1;
  reg::Key portKey;
  if (openPortKey(board, port, portKey) != 0) return 0;
  uint32_t appended = 0;
  bool overflow = false;
  std::string initiatorName;
  for (uint32_t i = 0; reg::enumKey(portKey, i, initiatorName) == plat::err::kSuccess; ++i) {
    reg::Key initiatorKey;
    if (!isWwnName(initiatorName) ||
        reg::openKey(portKey, initiatorName, reg::kAllAccess, initiatorKey) != plat::err::kSuccess)
      continue;
    uint8_t initiator[8];
    parseWwnKeyName(initiatorName, initiator);
    std::string targetName;
    for (uint32_t j = 0; reg::enumKey(initiatorKey, j, targetName) == plat::err::kSuccess; ++j) {
      reg::Key targetKey;
      if (targetName.rfind(kTargetPrefix, 0) != 0 || !isWwnName(std::string_view(targetName).substr(4)) ||
          reg::openKey(initiatorKey, targetName, reg::kAllAccess, targetKey) != plat::err::kSuccess)
        continue;
      uint8_t target[8];
      parseWwnKeyName(std::string_view(targetName).substr(4), target);
      uint32_t filled = 0;
      if (OasGetLunList(targetKey, initiator, target, list->entries + appended, capacity - appended, driverList, true,
                        filled) == 7) {
        overflow = true;
        list->count += filled;
        continue;
      }
      appended += filled;
      list->count += filled;
    }
  }
  return overflow ? 7 : 0;
}

}  // namespace zdl::oas
