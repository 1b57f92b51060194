// The LUN masks the filter driver ("gnxftr") reads at start, so that masks
// survive restarts: under its service key one instance key per board port
// ("01", "02", ... with the port's "WWPN"), under it "ScsiMap" with the
// HBA-level "Flag" and "NumOfPorts", and one key per target (named by
// WWPN, WWNN or D_ID) with its target-level "Flag" and the "LunMapping"
// table of 12-byte entries. Keys and entries are only ever added or
// changed: nothing here deletes a mask.
#include <cstdio>
#include <cstring>
#include <string>

#include "Boards.h"
#include "LunMasking.h"
#include "PortSettings.h"
#include "RegistryKeys.h"
#include "Trace.h"
#include "plat/bytes.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "plat/types.h"

namespace zdl::lunmask {

namespace {

namespace reg = plat::reg;

// The path is opened under the LocalMachine hive: a set creates the key when it is missing, while
// reads and moves only open it.
constexpr const char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\gnxftr";
constexpr const char kScsiMap[] = "ScsiMap";
constexpr const char kFlag[] = "Flag";
constexpr const char kNumOfPorts[] = "NumOfPorts";
constexpr const char kLunMapping[] = "LunMapping";
constexpr const char kWwpnValue[] = "WWPN";
// These three are prefixes of key names under "ScsiMap". kWwpnValue has the same text as the first
// one but names a value inside the instance key, so the two are kept as separate constants.
constexpr const char kByWwpn[] = "WWPN";
constexpr const char kByWwnn[] = "WWNN";
constexpr const char kByDid[] = "D_ID";

// Limits on key names, applied by subkeysOf: a longer name is skipped whole, not shortened.
constexpr size_t kMaxInstanceName = 80;
constexpr size_t kMaxTargetName = 40;
constexpr uint32_t kMaxWwpnValue = 80;
// Size of the stack buffers that readTable and copyValues read into. It is exactly 255 entries of
// 12 bytes, so a full "LunMapping" table fits with nothing left over.
constexpr uint32_t kMaxValueBytes = 3060;

// Flags: "ScsiMap" bit 1 the HBA is unmasked as a whole; a target's bit 0
// the target is unmasked as a whole.
constexpr uint32_t kHbaUnmasked = 0x2;
// This is the bit as stored in a target's "Flag". In a listing the same fact is reported as
// kListedTargetUnmasked, so a stored 1 becomes a listed 2 and the two must not be mixed.
constexpr uint32_t kTargetUnmasked = 0x1;
// What a listed LUN's unmask byte says.
constexpr uint8_t kListedLunUnmasked = 1;
// The three listed bits are combined in one byte. A LUN unmasked by itself on an unmasked target
// of an unmasked HBA is listed as 1 + 2 + 4 = 7.
constexpr uint8_t kListedTargetUnmasked = 2;
constexpr uint8_t kListedHbaUnmasked = 4;

// One 12-byte "LunMapping" entry.
struct MapEntry {
  // The OS LUN is what updateLunMapping looks an entry up by; the two words are carried along and
  // never compared.
  uint16_t osLun = 0;
  uint16_t flags = 0;  // bit 0 masked, bit 1 state
  uint32_t word0 = 0;
  uint32_t word1 = 0;
};
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kMaxEntries = kMaxValueBytes / kEntryBytes;  // 255
constexpr uint16_t kEntryMasked = 0x1;
constexpr uint16_t kEntryState = 0x2;

// Only whole entries are decoded: a value of 30 bytes gives two entries and its last 6 bytes are
// dropped. An empty value gives an empty table.
std::vector<MapEntry> decodeTable(const uint8_t* bytes, uint32_t size) {
  std::vector<MapEntry> out(size / kEntryBytes);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* e = bytes + i * kEntryBytes;
    out[i] = {plat::LoadU16(e, 0), plat::LoadU16(e, 2), plat::LoadU32(e, 4), plat::LoadU32(e, 8)};
  }
  return out;
}

// The counterpart of decodeTable, which must use the same offsets 0, 2, 4 and 8. Writing field by
// field keeps the stored layout independent of how the compiler lays out MapEntry.
std::vector<uint8_t> encodeTable(const std::vector<MapEntry>& entries) {
  std::vector<uint8_t> out(entries.size() * kEntryBytes);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = out.data() + i * kEntryBytes;
    plat::StoreU16(e, 0, entries[i].osLun);
    plat::StoreU16(e, 2, entries[i].flags);
    plat::StoreU32(e, 4, entries[i].word0);
    plat::StoreU32(e, 8, entries[i].word1);
  }
  return out;
}

// A step of the command: done with this status, or go on to the next level.
struct Step {
  // The status counts only when finished is true; RegisterCmd ignores it otherwise and goes on to
  // the next level.
  bool finished = false;
  uint32_t status = 0;
};
constexpr Step kGoOn{};

// A target's key by name: 'format' holds the kind and two "%08x" for the
// name's two words, first byte first.
constexpr const char kWwpnKeyFormat[] = "WWPN%08x%08x";
constexpr const char kWwnnKeyFormat[] = "WWNN%08x%08x";
// The result has 4 + 8 + 8 = 20 characters, so 24 bytes hold it with its terminator. The caller
// passes eight readable bytes: 10 00 00 00 c9 22 33 44 under the WWPN format gives
// "WWPN10000000c9223344".
std::string targetKeyName(const char* format, const uint8_t* wwn) {
  char name[24];
  std::snprintf(name, sizeof name, format, wwnWord(wwn, 0), wwnWord(wwn, 4));
  return name;
}
// The number is padded to six digits, so 0x10200 becomes "D_ID010200". nodeOfKey relies on this
// spelling when it checks that a key name is a D_ID written in the usual form.
std::string didKeyName(uint32_t did) {
  char name[16];
  std::snprintf(name, sizeof name, "D_ID%06x", did);
  return name;
}

// A name shorter than the prefix never matches; the length is tested before the two parts are
// compared without regard to letter case.
bool startsWith(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && plat::iequals(name.substr(0, prefix.size()), prefix);
}

// The names are gathered before the caller acts on them, so a caller may create keys under the
// same parent without disturbing its own walk; moveLunMaskInfo does so. The first status other
// than success ends the list, whether it means the end or an error.
std::vector<std::string> subkeysOf(const reg::Key& key, size_t maxName) {
  std::vector<std::string> out;
  std::string name;
  for (uint32_t i = 0; reg::enumKey(key, i, name) == plat::err::kSuccess; ++i)
    if (name.size() <= maxName) out.push_back(name);
  return out;
}

// The target keys under "ScsiMap": names beginning with WWPN, WWNN or D_ID
// in any letter case.
uint32_t countPortKeys(const reg::Key& scsiMap) {
  uint32_t n = 0;
  // No length limit applies here, so a target key with a name too long for moveLunMaskInfo to copy
  // is still counted.
  for (const auto& name : subkeysOf(scsiMap, SIZE_MAX))
    if (startsWith(name, kByWwpn) || startsWith(name, kByWwnn) || startsWith(name, kByDid)) ++n;
  return n;
}
// The number is counted afresh from the keys instead of being raised by one, so masking the same
// target twice doesn't count it twice. Call it after the new key exists. The callers ignore the
// result, so a failed write shows only in the trace. The trace format takes the count and the
// status.
plat::Status writeNumOfPorts(const reg::Key& scsiMap, const char* trace) {
  const uint32_t n = countPortKeys(scsiMap);
  const plat::Status st = writeRegistryDword(scsiMap, kNumOfPorts, n);
  ZdlTrace(trace, n, st);
  return st;
}

// The result of a read that found nothing to read.
uint32_t nothingStored(const StoreRequest& r) {
  // An absent list is a success with no entries, but an absent flag is status 3, so that a caller
  // can tell "never stored" from "stored as masked". A flag read leaves *r.flag as the caller set
  // it.
  switch (r.command) {
    case kReadLunList:
      r.list->count = 0;
      return 0;
    case kReadHbaFlag:
    case kReadTargetFlag:
      return 3;
    default:
      return 0;
  }
}

// ---- the three levels ----

Step hbaLevel(const reg::Key& scsiMap, const StoreRequest& r, Operation op, uint8_t& unmask) {
  const std::optional<uint32_t> flag = readRegistryDword(scsiMap, kFlag);
  switch (r.command) {
    case kSetMask: {
      // A mask for a target or a LUN range has nothing to change at this level and goes on to
      // targetLevel.
      if (!isHbaLevel(op)) return kGoOn;
      const uint32_t old = flag.value_or(0);
      // Only bit 1 is replaced and the other bits of the stored flag are kept: an old value of 5
      // becomes 7 when unmasked, and 7 becomes 5 when masked. A missing flag counts as 0.
      const uint32_t v = (old & ~kHbaUnmasked) | (op == kUnmaskHba ? kHbaUnmasked : 0);
      const plat::Status st = writeRegistryDword(scsiMap, kFlag, v);
      ZdlTrace("HBALeveLunMask: oFlag=%x Write Flag=%x, cmd=%x op=%x\n", old, v, r.command, op);
      return {true, st == plat::err::kSuccess ? 0u : 5u};
    }
    case kReadHbaFlag:
      if (!flag) return {true, 3};
      *r.flag = (*flag & kHbaUnmasked) ? kListedHbaUnmasked : 0;
      return {true, 0};
    case kReadLunList:
      // This assigns the byte, because it is the first level to report; targetLevel and
      // updateLunMapping add their own bits to it afterwards.
      unmask = flag && (*flag & kHbaUnmasked) ? kListedHbaUnmasked : 0;
      return kGoOn;
    default:
      return kGoOn;
  }
}

// RegisterCmd calls this after hbaLevel, which has already finished the operations on the whole
// HBA. A set that gets here is therefore for the target itself or for a range of its LUNs.
Step targetLevel(const reg::Key& target, const StoreRequest& r, Operation op, uint8_t& unmask) {
  const std::optional<uint32_t> flag = readRegistryDword(target, kFlag);
  switch (r.command) {
    case kSetMask: {
      if (op == kMaskLuns || op == kUnmaskLuns) return kGoOn;
      const uint32_t old = flag.value_or(0);
      // With LUN and HBA operations gone, whatever is not kMaskTarget is the target's unmask. The
      // other bits of the flag are kept as they were.
      const uint32_t v = (old & ~kTargetUnmasked) | (op != kMaskTarget ? kTargetUnmasked : 0);
      const plat::Status st = writeRegistryDword(target, kFlag, v);
      ZdlTrace("TargetLeveLunMask: oFlag=%x Write Flag=%x, cmd=%x op=%x\n", old, v, r.command, op);
      return {true, st == plat::err::kSuccess ? 0u : 5u};
    }
    case kReadTargetFlag:
      if (!flag) return {true, 3};
      *r.flag = (*flag & kTargetUnmasked) ? kListedTargetUnmasked : 0;
      return {true, 0};
    case kReadLunList:
      // The bit is added, not assigned, so the HBA's answer survives: an unmasked target on an
      // unmasked HBA carries 4 + 2 = 6 into each listed LUN.
      if (flag && (*flag & kTargetUnmasked)) unmask |= kListedTargetUnmasked;
      return kGoOn;
    default:
      return kGoOn;
  }
}

// The LUN level: list the table, or mark the range in it and write it.
uint32_t updateLunMapping(const reg::Key& target, const StoreRequest& r, std::vector<MapEntry> table,
                          const ZDL_LunList* driverList, uint8_t unmask, Operation op) {
  ZdlTrace("\nLunMapCnt=%d startLun=%x\n", static_cast<int>(table.size()), r.firstLun);
  if (r.command == kReadLunList) {
    // The count has two roles: on entry it is the room in the caller's list, on return the number
    // of entries stored. With room for 2 and 5 stored, two are filled, the count becomes 5 and the
    // result is 7. It must be saved before it is overwritten.
    const uint32_t capacity = r.list->count;
    const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(table.size()));
    for (uint32_t i = 0; i < n; ++i) {
      ZDL_LunEntry& e = r.list->entries[i];
      e.lunWord0 = table[i].word0;
      e.lunWord1 = table[i].word1;
      e.osLun = table[i].osLun;
      e.state = (table[i].flags & kEntryState) ? 1 : 0;
      // The table stores "masked" while the list reports "unmasked", so the bit is turned round.
      // The bits of the HBA and the target are the same for every LUN listed.
      e.unmask = unmask | ((table[i].flags & kEntryMasked) ? 0 : kListedLunUnmasked);
    }
    r.list->count = static_cast<uint32_t>(table.size());
    return capacity < table.size() ? 7 : 0;
  }

  // Target and HBA operations have returned before this point, so anything but kMaskLuns is the
  // unmasking of LUNs and clears the bit.
  const uint16_t masked = op == kMaskLuns ? kEntryMasked : 0;
  // The range excludes its end: firstLun 4 with count 3 marks 4, 5 and 6. ZDL_SetLunMask lets
  // through only sums below 256, so the later cast to 16 bits loses nothing. A count of 0 changes
  // no entry, and the table is written back as it was read.
  for (uint32_t lun = r.firstLun; lun < r.firstLun + r.count; ++lun) {
    // The pointer is looked up anew for each LUN because push_back below can move the table's
    // storage.
    MapEntry* entry = nullptr;
    for (auto& e : table)
      if (e.osLun == lun) entry = &e;
    if (entry) {
      // Only the masked bit changes, so unmasking an entry with flags 3 leaves 2 and its state bit
      // stays.
      entry->flags = static_cast<uint16_t>((entry->flags & ~kEntryMasked) | masked);
      continue;
    }
    // A new entry takes the LUN words of the driver's entry with that OS
    // LUN (the driver's list need not be dense).
    MapEntry added;
    added.osLun = static_cast<uint16_t>(lun);
    added.flags = masked;
    // driverLunList sets count to what the driver reported, which can be more than was filled in,
    // so the scan stops at kMaxLuns. When the driver lists no such LUN, both words stay 0.
    for (uint32_t i = 0; driverList && i < std::min(driverList->count, kMaxLuns); ++i) {
      if (driverList->entries[i].osLun != lun) continue;
      added.word0 = driverList->entries[i].lunWord0;
      added.word1 = driverList->entries[i].lunWord1;
      break;
    }
    table.push_back(added);
  }
  // The table holds 255 entries; a mask that needs more leaves it as it was.
  if (table.size() > kMaxEntries) {
    // The test comes before the write, so the stored table is untouched: 250 entries and 10 new
    // ones make 260 and end here with status 4.
    ZdlTrace("updateLunMapping: %u entries do not fit\n", static_cast<unsigned>(table.size()));
    return 4;
  }
  const std::vector<uint8_t> bytes = encodeTable(table);
  return writeRegistryValue(target, kLunMapping, reg::kBinary, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
                 plat::err::kSuccess
             ? 0
             : 4;
}

// The driver's LUN list for a new table entry's LUN words: false when it
// cannot be read.
bool readDriverList(uint32_t board, const uint8_t* target, LunListBuffer& list) {
  const uint32_t st = driverLunList(board, target, list.get());
  // Status 7 means that the driver knows more LUNs than the buffer holds. The entries that did fit
  // are filled in, which is enough to look up LUN words.
  return st == 0 || st == 7;
}

// ---- rekeying ----

// The node a target key names in the source naming, or null.
const nodes::Node* nodeOfKey(const std::string& name, uint32_t source, const std::vector<nodes::Node>& list) {
  if (source == ZDL_LUNMASK_BY_DID && !name.empty() && name[0] == 'D') {
    unsigned did = 0;
    // The number is written back and compared with the name, so only the spelling of didKeyName is
    // accepted. "D_ID10200" parses to 0x10200 but would be written "D_ID010200", and is skipped.
    if (std::sscanf(name.c_str(), "D_ID%x", &did) != 1 || didKeyName(did) != name) return nullptr;
    ZdlTrace("moveLunMaskInfo: d_id found %x\n", did);
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].fcId != did) continue;
      ZdlTrace("moveLunMaskInfo: nodeList d_id=%x nodeNo=%x\n", list[i].fcId, static_cast<unsigned>(i));
      return &list[i];
    }
    return nullptr;
  }
  // A search that may match only at position 0 is a test for the prefix. It respects letter case,
  // unlike the one in countPortKeys.
  const bool byWwpn = source == ZDL_LUNMASK_BY_WWPN && name.rfind(kByWwpn, 0) == 0;
  const bool byWwnn = source == ZDL_LUNMASK_BY_WWNN && name.rfind(kByWwnn, 0) == 0;
  if (!byWwpn && !byWwnn) return nullptr;
  uint8_t wwn[8];
  // The prefix has just matched, so the name has at least four characters and substr cannot throw.
  parseWwnKeyName(std::string_view(name).substr(4), wwn);
  for (const auto& n : list) {
    // Several ports can share one node name, so a WWNN key resolves to the first node in the list
    // that carries it.
    if (std::memcmp(byWwpn ? n.portWwn : n.nodeWwn, wwn, 8) != 0) continue;
    ZdlTrace(byWwpn ? "moveLunMaskInfo: WWPN match found\n" : "moveLunMaskInfo: WWNN found\n");
    return &n;
  }
  return nullptr;
}

// Under the WWNN naming, two ports of one node get the same name, so the keys of both are copied
// into one destination key.
std::string destinationName(uint32_t destination, const nodes::Node& n) {
  if (destination == ZDL_LUNMASK_BY_WWPN) return targetKeyName(kWwpnKeyFormat, n.portWwn);
  if (destination == ZDL_LUNMASK_BY_WWNN) return targetKeyName(kWwnnKeyFormat, n.nodeWwn);
  return didKeyName(n.fcId);  // D_ID, and the naming a destination of 0 falls to
}

// Every value of one key into another; a value that fails ends the copy.
void copyValues(const reg::Key& from, const reg::Key& to) {
  std::string name;
  for (uint32_t i = 0; reg::enumValue(from, i, name) == plat::err::kSuccess; ++i) {
    uint8_t data[kMaxValueBytes];
    // The size is set again for each value because queryValue replaces it with the length it read;
    // carried over, a short value would shrink the buffer offered to the next one.
    uint32_t type = 0, size = sizeof data;
    plat::Status st = reg::queryValue(from, name, &type, data, &size);
    if (st == plat::err::kSuccess) st = writeRegistryValue(to, name, type, data, size);
    if (st != plat::err::kSuccess) {
      ZdlTrace("moveLunMaskInfo: copy of value %s failed %x\n", name.c_str(), st);
      return;
    }
  }
}

// The old keys are not removed: each matching key is copied under its new name and both remain. A
// key with no node in the list is passed over, since its other names are unknown. Status 2 is a
// bad naming, 1 a key that could not be opened or created.
uint32_t moveLunMaskInfo(uint32_t source, uint32_t destination, const reg::Key& scsiMap,
                         const std::vector<nodes::Node>& list) {
  ZdlTrace("moveLunMaskInfo: source=%x dest=%x nodeCnt=%x\n", source, destination,
           static_cast<unsigned>(list.size()));
  if (source != ZDL_LUNMASK_BY_DID && source != ZDL_LUNMASK_BY_WWPN && source != ZDL_LUNMASK_BY_WWNN) return 2;
  if (source == destination) return 0;
  // A destination of 0 passes this test, and destinationName then uses the D_ID naming for it.
  if (destination == 3 || destination > ZDL_LUNMASK_BY_WWNN) return 2;
  uint32_t copied = 0;
  for (const auto& name : subkeysOf(scsiMap, kMaxTargetName)) {
    const nodes::Node* node = nodeOfKey(name, source, list);
    if (!node) continue;
    reg::Key from, to;
    if (reg::openKey(scsiMap, name, reg::kAllAccess, from) != plat::err::kSuccess) return 1;
    if (reg::createKey(scsiMap, destinationName(destination, *node), reg::kAllAccess, to) != plat::err::kSuccess)
      return 1;
    copyValues(from, to);
    ++copied;
  }
  // One count after the loop is enough, because it takes in the old keys and the new ones
  // together.
  if (copied > 0)
    writeNumOfPorts(scsiMap, "moveLunMaskInfo: portCnt=%x status=%x\n");
  else
    ZdlTrace("moveLunMaskInfo: No (matched) entries found\n");
  return 0;
}

// ---- instances ----

struct Instance {
  bool found = false;
  reg::Key key;
  uint32_t lastNumber = 0;  // the highest numbered instance key
};

// The scan goes on after a match because lastNumber has to cover all instance keys: newInstance is
// given the number after it.
Instance findInstance(const reg::Key& service, const uint8_t* portWwpn) {
  Instance out;
  for (const auto& name : subkeysOf(service, kMaxInstanceName)) {
    if (name.empty() || name[0] < '0' || name[0] > '9') continue;
    const uint32_t number = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
    // The number is noted before the key is opened, so an instance that cannot be opened or has no
    // "WWPN" still keeps its number from being given out again.
    out.lastNumber = std::max(out.lastNumber, number);
    char numbered[16];
    // The key is opened by its two-digit name, not by the name found: a key called "7" leads to
    // opening "07".
    std::snprintf(numbered, sizeof numbered, "%02u", number);
    reg::Key key;
    if (reg::openKey(service, numbered, reg::kAllAccess, key) != plat::err::kSuccess) {
      ZdlTrace("RegistryCmd: Open Instance Key error\n");
      continue;
    }
    char text[kMaxWwpnValue + 1] = {};
    uint32_t size = kMaxWwpnValue;
    if (reg::queryValue(key, kWwpnValue, nullptr, text, &size) != plat::err::kSuccess) continue;
    uint8_t wwpn[8];
    // strnlen ends the text at a terminator if one is stored and at 80 characters otherwise.
    // newInstance writes the value without a terminator, so neither form may be assumed.
    parseWwnKeyName(std::string_view(text, strnlen(text, kMaxWwpnValue)), wwpn);
    if (!out.found && std::memcmp(wwpn, portWwpn, 8) == 0) {
      out.found = true;
      out.key = key;
    }
  }
  return out;
}

// The first mask of a board port: a new instance with what the operation
// needs and nothing more.
uint32_t newInstance(uint32_t board, const reg::Key& service, uint32_t number, const uint8_t* portWwpn,
                     const StoreRequest& r, Operation op) {
  char name[16];
  // This must be the format findInstance opens keys with. With no instances yet, lastNumber is 0
  // and the first key is "01".
  std::snprintf(name, sizeof name, "%02u", number);
  const std::string wwpnText = wwnKeyName(portWwpn);
  reg::Key instance, scsiMap, target;
  bool created = false;
  if (reg::createKey(service, name, reg::kAllAccess, instance, &created) != plat::err::kSuccess) return 5;
  // A key of that name already there is another port's instance (the
  // number after the last one wrapped round): never take it over.
  if (!created) {
    ZdlTrace("RegisterCmd: instance key %s exists already\n", name);
    return 5;
  }
  // The "WWPN" value is what findInstance recognises the port by, so it is written before anything
  // is stored under the instance; without it the next call would not find this key.
  if (writeRegistryValue(instance, kWwpnValue, reg::kSz, wwpnText.data(), static_cast<uint32_t>(wwpnText.size())) !=
          plat::err::kSuccess ||
      reg::createKey(instance, kScsiMap, reg::kAllAccess, scsiMap) != plat::err::kSuccess)
    return 5;
  // A mask of the whole HBA ends here without a target key, and so without "NumOfPorts".
  if (isHbaLevel(op)) {
    const uint32_t flag = op == kUnmaskHba ? kHbaUnmasked : 0;
    ZdlTrace("RegisterCmd: Write HBA level Flag=%x, cmd=%x op=%x\n", flag, r.command, op);
    return writeRegistryDword(scsiMap, kFlag, flag) == plat::err::kSuccess ? 0 : 5;
  }
  if (reg::createKey(scsiMap, targetKeyName(kWwpnKeyFormat, r.target), reg::kAllAccess, target) != plat::err::kSuccess)
    return 5;
  writeNumOfPorts(scsiMap, "RegisterCmd: NumberOfPorts=%x status=%x\n");
  if (isTargetLevel(op)) {
    const uint32_t flag = op == kUnmaskTarget ? kTargetUnmasked : 0;
    ZdlTrace("RegisterCmd: Write Target level Flag=%x, cmd=%x op=%x\n", flag, r.command, op);
    return writeRegistryDword(target, kFlag, flag) == plat::err::kSuccess ? 0 : 5;
  }
  LunListBuffer driver;
  if (!readDriverList(board, r.target, driver)) return 1;
  // The table starts empty, so each LUN in the range becomes a new entry and takes its words from
  // the driver's list.
  return updateLunMapping(target, r, {}, driver.get(), 0, op);
}

// The LUN table of a target key: false for a read error or a value of
// another type; a missing table is an empty one (*present false).
bool readTable(const reg::Key& target, std::vector<MapEntry>& table, bool& present) {
  uint8_t bytes[kMaxValueBytes];
  uint32_t size = sizeof bytes, type = 0;
  const plat::Status st = reg::queryValue(target, kLunMapping, &type, bytes, &size);
  // This is set before the type is looked at: true means that a value could be read, even one of
  // another type for which the function then returns false.
  present = st == plat::err::kSuccess;
  if (st == plat::err::kFileNotFound) return true;
  if (st != plat::err::kSuccess || type != reg::kBinary) return false;
  table = decodeTable(bytes, size);
  return true;
}

// The first query gets the size and the second the data. The value may shrink in between, so the
// buffer is cut to the size the second one reports. Absent is an answer too (known, not present);
// other failures leave known false, and putBack then leaves the value alone.
StoredValue readStored(const reg::Key& key, const char* name) {
  StoredValue v;
  uint32_t size = 0;
  plat::Status st = reg::queryValue(key, name, &v.type, nullptr, &size);
  if (st == plat::err::kSuccess) {
    v.data.resize(size);
    st = reg::queryValue(key, name, &v.type, v.data.data(), &size);
    v.data.resize(size);
  }
  v.present = st == plat::err::kSuccess;
  v.known = v.present || st == plat::err::kFileNotFound;
  return v;
}
// A value that was absent before is deleted, not written empty, because the readers treat a
// missing flag differently from a flag of 0. Finding it already gone is no error.
void putBack(const reg::Key& key, const char* name, const StoredValue& v) {
  if (!v.known) return;  // what it held could not be read: leave it
  const plat::Status st = v.present ? writeRegistryValue(key, name, v.type, v.data.data(),
                                                         static_cast<uint32_t>(v.data.size()))
                                    : reg::deleteValue(key, name);
  if (st != plat::err::kSuccess && st != plat::err::kFileNotFound)
    ZdlTrace("restoreTarget: %s not put back %x\n", name, st);
}
// The whole subtree goes, so this may be called only for a key that the snapshot recorded as
// absent.
void removeCreated(const reg::Key& parent, const std::string& name) {
  const plat::Status st = reg::deleteTree(parent, name);
  if (st != plat::err::kSuccess && st != plat::err::kFileNotFound)
    ZdlTrace("restoreTarget: key %s not removed %x\n", name.c_str(), st);
}

// The board port's instance and its ScsiMap, when they exist.
bool openPortStore(uint32_t board, reg::Key& service, Instance& instance, reg::Key& scsiMap) {
  // A false result can still come with instance.found set, when only "ScsiMap" is missing. The
  // snapshot and the restore both look at the two answers separately to tell which level was
  // there.
  uint8_t wwpn[8];
  if (portWwpn(board, wwpn) != 0 ||
      reg::openKey(reg::Hive::LocalMachine, kServiceKey, reg::kAllAccess, service) != plat::err::kSuccess)
    return false;
  instance = findInstance(service, wwpn);
  return instance.found && reg::openKey(instance.key, kScsiMap, reg::kAllAccess, scsiMap) == plat::err::kSuccess;
}

}  // namespace

// Call it before the mask is stored. It goes down from instance to "ScsiMap" to target and stops
// at the first level that is missing; restoreTarget later removes that level whole, so nothing
// below it needs recording.
TargetSnapshot snapshotTarget(uint32_t board, const uint8_t* target) {
  TargetSnapshot s;
  reg::Key service, scsiMap, targetKey;
  Instance instance;
  s.scsiMap = openPortStore(board, service, instance, scsiMap);
  s.instance = instance.found;
  if (!s.scsiMap) return s;
  s.hbaFlag = readStored(scsiMap, kFlag);
  s.numOfPorts = readStored(scsiMap, kNumOfPorts);
  s.target = reg::openKey(scsiMap, targetKeyName(kWwpnKeyFormat, target), reg::kAllAccess, targetKey) == plat::err::kSuccess;
  if (!s.target) return s;
  s.targetFlag = readStored(targetKey, kFlag);
  s.lunMapping = readStored(targetKey, kLunMapping);
  return s;
}

// Walks the same levels as snapshotTarget. At the first one that did not exist before, the key is
// removed with all it holds; where the levels did exist, the recorded values are put back one by
// one. Failures are only traced.
void restoreTarget(uint32_t board, const uint8_t* target, const TargetSnapshot& before) {
  reg::Key service, scsiMap, targetKey;
  Instance instance;
  const bool stored = openPortStore(board, service, instance, scsiMap);
  if (!instance.found) return;
  if (!before.instance) {
    // The instance is the mask's own (created under the service key).
    removeCreated(service, instance.key.path().substr(instance.key.path().rfind('\\') + 1));
    return;
  }
  if (!stored) return;
  if (!before.scsiMap) {
    removeCreated(instance.key, kScsiMap);
    return;
  }
  const std::string targetName = targetKeyName(kWwpnKeyFormat, target);
  if (!before.target) {
    removeCreated(scsiMap, targetName);
  } else if (reg::openKey(scsiMap, targetName, reg::kAllAccess, targetKey) == plat::err::kSuccess) {
    putBack(targetKey, kFlag, before.targetFlag);
    putBack(targetKey, kLunMapping, before.lunMapping);
  }
  // These belong to "ScsiMap", which existed before in both cases, so they are put back whether
  // the target key was removed or kept.
  putBack(scsiMap, kFlag, before.hbaFlag);
  putBack(scsiMap, kNumOfPorts, before.numOfPorts);
}

// Goes down the store from service key to instance, "ScsiMap" and target, and leaves at the level
// that can answer the command. Sets create what is missing on the way; reads and moves only open,
// so a query leaves no keys behind.
uint32_t RegisterCmd(uint32_t board, const StoreRequest& r) {
  if (!validBoard(board)) return 16;
  if (isPortDriverBoard(board)) return 2;
  uint8_t wwpn[8];
  if (portWwpn(board, wwpn) != 0) return 1;

  // The reads and the move carry no mask word. Their op keeps this value and is not used to decide
  // anything.
  Operation op = kMaskLuns;
  if (r.command == kSetMask) {
    const std::optional<Operation> derived = operationOf(r.maskWord);
    if (!derived) return 2;
    op = *derived;
  }
  const bool setting = r.command == kSetMask;

  reg::Key service;
  plat::Status st = setting ? reg::createKey(reg::Hive::LocalMachine, kServiceKey, reg::kAllAccess, service)
                            : reg::openKey(reg::Hive::LocalMachine, kServiceKey, reg::kAllAccess, service);
  if (st != plat::err::kSuccess) return setting ? 1 : nothingStored(r);

  const Instance instance = findInstance(service, wwpn);
  if (!instance.found) return setting ? newInstance(board, service, instance.lastNumber + 1, wwpn, r, op)
                                      : nothingStored(r);

  reg::Key scsiMap;
  st = setting ? reg::createKey(instance.key, kScsiMap, reg::kAllAccess, scsiMap)
               : reg::openKey(instance.key, kScsiMap, reg::kAllAccess, scsiMap);
  if (st != plat::err::kSuccess) return setting ? 1 : nothingStored(r);

  // This has to come before the target's key name is built, because ZDL_MoveRegLUNMask fills in no
  // target.
  if (r.command == kMoveKeys) return moveLunMaskInfo(r.source, r.destination, scsiMap, *r.nodes);

  uint8_t unmask = 0;
  // A target's flag is answered from the target alone, whatever the HBA's flag says. The HBA flag
  // read always finishes inside, which matters because its request has no target either.
  if (r.command != kReadTargetFlag) {
    const Step hba = hbaLevel(scsiMap, r, op, unmask);
    if (hba.finished) return hba.status;
  }

  reg::Key target;
  const std::string targetName = targetKeyName(kWwpnKeyFormat, r.target);
  if (setting) {
    st = reg::createKey(scsiMap, targetName, reg::kAllAccess, target);
    // The key must exist before it is counted, or "NumOfPorts" would miss a target masked for the
    // first time.
    if (st == plat::err::kSuccess) writeNumOfPorts(scsiMap, "RegisterCmd: NumOfPort=%x status=%x\n");
  } else {
    st = reg::openKey(scsiMap, targetName, reg::kAllAccess, target);
  }
  if (st != plat::err::kSuccess) {
    ZdlTrace("Open Target Key failed cmd = %x %s\n", r.command, targetName.c_str());
    return r.command == kReadLunList || r.command == kReadTargetFlag ? nothingStored(r) : 1;
  }
  const Step level = targetLevel(target, r, op, unmask);
  if (level.finished) return level.status;

  LunListBuffer driver;
  // The driver is asked before the table is changed, so a target it cannot list leaves the stored
  // LUNs as they were.
  if (setting && !readDriverList(board, r.target, driver)) return 1;
  std::vector<MapEntry> table;
  bool present = false;
  if (!readTable(target, table, present)) return 1;
  // Without a table there are no LUNs to list, even on an unmasked HBA or target. A set goes on
  // with an empty table instead.
  if (!present && r.command == kReadLunList) return nothingStored(r);
  return updateLunMapping(target, r, std::move(table), setting ? driver.get() : nullptr, unmask, op);
}

}  // namespace zdl::lunmask
