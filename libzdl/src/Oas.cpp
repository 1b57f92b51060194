// Optimized-access LUNs (OAS): the driver's live state of each (initiator,
// target) pair, its table of pairs with their LUN bitmaps and its LUN
// lists, and the settings of one LUN; the same listings and settings of the
// stored configuration (OasStore.cpp) through the option argument.
#include "Oas.h"

#include <cstring>
#include <optional>

#include "Boards.h"
#include "RemoteNodes.h"
#include "Request.h"
#include "Trace.h"
#include "VirtualPorts.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl::oas {

namespace {

constexpr uint32_t kPairListByAddress = 0x8000014A;  // OasDriverLunList (virtual-port bits)
constexpr uint32_t kTable = 0x8000014B;              // IOCTL_ZKX900_OAS_TABLE
constexpr uint32_t kPairListByWwpn = 0x8000014C;     // IOCTL_ZKX900_INQUIRE_OAS_LUNLISTV2
constexpr uint32_t kSetLunV2 = 0x8000014D;           // IOCTL_ZKX900_SET_LUNOASV2
constexpr uint32_t kSetLunV3 = 0x8000014E;           // IOCTL_ZKX900_SET_LUNOASV3
constexpr uint32_t kTableV2 = 0x8000014F;            // IOCTL_ZKX900_OAS_TABLE_V2

constexpr uint64_t kOasV2Features = 0x4000;  // a comparison of the whole list, not a bit
constexpr uint32_t kMaxOption = ZDL_OAS_REGISTRY;
constexpr uint32_t kOptionOutOfRange = 32;
constexpr uint32_t kListNoMemory = 16;
constexpr uint32_t kSetNoMemory = 10;

// The driver's statuses as the callers read them, one table a request
// kind; a status not listed gives the fallback (none: as it is).
struct StatusRow {
  uint32_t driver;
  uint32_t result;
};
struct StatusMap {
  const StatusRow* rows;
  size_t count;
  std::optional<uint32_t> fallback;
};
constexpr StatusRow kListRows[] = {{0, 0}, {2, 5}, {3, 32}, {4, 33}};
constexpr StatusRow kPairByWwpnRows[] = {{0, 0}, {2, 5}, {3, 32}, {4, 33}, {7, 15}};
constexpr StatusRow kSetV2Rows[] = {{0, 0}, {1, 34}, {2, 18}, {3, 32}, {4, 33}, {7, 17}};
constexpr StatusRow kSetV3Rows[] = {{0, 0}, {1, 1}, {2, 18}, {3, 32}, {4, 33}, {7, 17}, {8, 4}};
constexpr StatusMap kListStatus{kListRows, std::size(kListRows), 1};
constexpr StatusMap kPairByWwpnStatus{kPairByWwpnRows, std::size(kPairByWwpnRows), 1};
constexpr StatusMap kSetV2Status{kSetV2Rows, std::size(kSetV2Rows), 1};
constexpr StatusMap kSetV3Status{kSetV3Rows, std::size(kSetV3Rows), std::nullopt};

uint32_t mapStatus(const StatusMap& map, uint32_t driver) {
  for (size_t i = 0; i < map.count; ++i)
    if (map.rows[i].driver == driver) return map.rows[i].result;
  return map.fallback.value_or(driver);
}

namespace table {
constexpr uint32_t kBase = 80;
constexpr uint32_t kEntryBytes = 48;
constexpr uint32_t kBaseV2 = 336;
constexpr uint32_t kEntryBytesV2 = 304;
constexpr uint32_t kOffCount = 30;
constexpr uint32_t kOffEntries = 32;
constexpr uint32_t kEntryBitmap = 16;
constexpr uint32_t kBitmapWords = 8;
constexpr uint32_t kTooSmall = 6;
constexpr uint32_t kMaxEntries = 0xFFFF;
}  // namespace table

namespace pairlist {
constexpr uint32_t kSizeByWwpn = 4144;
constexpr uint32_t kOffInitiator = 28;
constexpr uint32_t kOffTarget = 36;
constexpr uint32_t kOffCountByWwpn = 44;
constexpr uint32_t kOffEntriesByWwpn = 48;
constexpr uint32_t kSizeByAddress = 4136;
constexpr uint32_t kOffPathId = 28;
constexpr uint32_t kOffTargetId = 32;
constexpr uint32_t kOffCountByAddress = 36;
constexpr uint32_t kOffEntriesByAddress = 40;
constexpr uint32_t kEntryBytes = 16;
constexpr uint32_t kEntryOsLun = 0;
constexpr uint32_t kEntryFcLunLow = 4;
constexpr uint32_t kEntryFcLunHigh = 8;
constexpr uint32_t kEntryLunState = 12;
constexpr uint32_t kEntryOasState = 13;
constexpr uint32_t kEntryPriority = 14;
constexpr uint32_t kEntryFlags = 15;
}  // namespace pairlist

namespace setting {
constexpr uint32_t kSize = 52;
constexpr uint32_t kOffInitiatorV2 = 28;
constexpr uint32_t kOffTargetV2 = 36;
constexpr uint32_t kOffLunV2 = 44;
constexpr uint32_t kOffStateV2 = 48;
constexpr uint32_t kOffVersionV3 = 28;
constexpr uint32_t kOffStateV3 = 29;
constexpr uint32_t kOffPriorityV3 = 30;
constexpr uint32_t kOffInitiatorV3 = 32;
constexpr uint32_t kOffTargetV3 = 40;
constexpr uint32_t kOffLunV3 = 48;
}  // namespace setting

// A LUN of a bitmap the pair's list does not hold: the FC LUN the driver
// would give it.
constexpr uint32_t kBitmapFcLunShift = 8;
constexpr uint32_t kBitmapLuns = 256;

bool oasV2(uint32_t board) { return boardEntry(board).drvInfo.featureList >= kOasV2Features; }

// The driver LUN entries of an answered pair list into 'list' (capacity
// its count): 0 or 7, the count becomes the driver's.
uint32_t takeEntries(const Request& r, uint32_t countAt, uint32_t entriesAt, bool keepFlags, const uint8_t* initiator,
                     const uint8_t* target, ZDL_OASLunList* list) {
  const uint32_t reported = r.u32(countAt);
  const uint32_t room = (r.size() - entriesAt) / pairlist::kEntryBytes;
  const uint32_t capacity = list->count;
  const uint32_t n = std::min({reported, capacity, room});
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* d = r.data() + entriesAt + i * pairlist::kEntryBytes;
    ZDL_OASLunEntry& e = list->entries[i];
    e = ZDL_OASLunEntry{};
    e.fcLun = uint64_t{plat::LoadU32(d, pairlist::kEntryFcLunHigh)} << 32 | plat::LoadU32(d, pairlist::kEntryFcLunLow);
    e.osLun = plat::LoadU32(d, pairlist::kEntryOsLun);
    e.lunState = d[pairlist::kEntryLunState] & 0x1;
    e.oasState = d[pairlist::kEntryOasState] & 0x1;
    e.priority = d[pairlist::kEntryPriority];
    e.reserved19 = keepFlags ? d[pairlist::kEntryFlags] : 0;
    std::memcpy(e.initiator, initiator, 8);
    std::memcpy(e.target, target, 8);
  }
  list->count = reported;
  return reported > capacity ? 7 : 0;
}

// The driver's LUN list of one pair by its WWPNs.
uint32_t pairListByWwpn(uint32_t board, const uint8_t* initiator, const uint8_t* target, ZDL_OASLunList* list) {
  Request r(pairlist::kSizeByWwpn, kPairListByWwpn);
  if (!r.ok()) return kListNoMemory;
  std::memcpy(r.data() + pairlist::kOffInitiator, initiator, 8);
  std::memcpy(r.data() + pairlist::kOffTarget, target, 8);
  r.setU32(pairlist::kOffCountByWwpn, kPairLuns);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_INQUIRE_OAS_LUNLISTV2 I/O Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  if (const uint32_t st = mapStatus(kPairByWwpnStatus, r.returnCode())) return st;
  return takeEntries(r, pairlist::kOffCountByWwpn, pairlist::kOffEntriesByWwpn, true, initiator, target, list);
}

// The driver's LUN list of one pair by the target's SCSI address, asked of
// the initiator's local port (physical or virtual).
uint32_t pairListByAddress(uint32_t board, const uint8_t* initiator, const uint8_t* target, ZDL_OASLunList* list) {
  uint32_t index = 0;
  if (std::memcmp(initiator, boardEntry(board).drvInfo.wwpn, 8) != 0) {
    index = vport::zdlFindVPIid(board, initiator);
    if (index >= vport::kRequestFailed) return 1;
  }
  const uint32_t bits = vport::vpBits(index);
  Request lookup(nodes::kScsiIdRequestSize, cc::kInquireScsiId | bits);
  Request r(pairlist::kSizeByAddress, kPairListByAddress | bits);
  if (!lookup.ok() || !r.ok()) return kListNoMemory;
  nodes::ScsiId id;
  if (!nodes::inquireScsiId(board, bits, target, nodes::kSelectorByWwpn, lookup, id) ||
      !(id.nodeState & nodes::kStateExists))
    return 1;
  r.setU32(pairlist::kOffPathId, id.pathId);
  r.setU32(pairlist::kOffTargetId, id.targetId);
  r.setU32(pairlist::kOffCountByAddress, kPairLuns);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("OasDriverLunList I/O Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  if (const uint32_t st = mapStatus(kListStatus, r.returnCode())) return st;
  return takeEntries(r, pairlist::kOffCountByAddress, pairlist::kOffEntriesByAddress, false, initiator, target, list);
}

struct TablePair {
  uint8_t initiator[8];
  uint8_t target[8];
  uint32_t bitmap[table::kBitmapWords];
};

// The driver's table of pairs, asked with room for 'entries' pairs and
// once more with the reported number when the driver has more: 0; 7 with
// 'pairs' the reported number when the second answer is short too.
uint32_t readTable(uint32_t board, bool v2, uint32_t entries, std::vector<TablePair>& out, uint32_t& pairs) {
  const uint32_t base = v2 ? table::kBaseV2 : table::kBase;
  const uint32_t entryBytes = v2 ? table::kEntryBytesV2 : table::kEntryBytes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    entries = std::min(entries, table::kMaxEntries);
    Request r(base + size_t{entryBytes} * entries, v2 ? kTableV2 : kTable);
    if (!r.ok()) return kListNoMemory;
    plat::StoreU16(r.data(), table::kOffCount, static_cast<uint16_t>(entries));
    if (!r.send(boardEntry(board).scsiHandle)) {
      ZdlTrace("IOCTL_ZKX900_OAS_TABLE I/O Failed Error=0x%x\n", plat::lastError());
      return 1;
    }
    pairs = r.u16(table::kOffCount);
    if (r.returnCode() == table::kTooSmall) {
      ZdlTrace("IOCTL_ZKX900_OAS_TABLE: pairs=%x room=%x\n", pairs, entries);
      entries = pairs;
      continue;
    }
    if (const uint32_t st = mapStatus(kListStatus, r.returnCode())) return st;
    const uint32_t n = std::min(pairs, entries);
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = r.data() + table::kOffEntries + i * entryBytes;
      std::memcpy(out[i].initiator, e, 8);
      std::memcpy(out[i].target, e + 8, 8);
      for (uint32_t w = 0; w < table::kBitmapWords; ++w) out[i].bitmap[w] = plat::LoadU32(e, table::kEntryBitmap + 4 * w);
    }
    return 0;
  }
  return 7;
}

// Every pair the driver knows, each set bit of its bitmap one entry.
uint32_t everyPairFromDriver(uint32_t board, ZDL_OASLunList* list) {
  const uint32_t capacity = list->count;
  const bool v2 = oasV2(board);
  std::vector<TablePair> pairs;
  uint32_t reported = 0;
  const uint32_t st = readTable(board, v2, capacity, pairs, reported);
  if (st == 7) {
    list->count = reported * kBitmapLuns;
    return 7;
  }
  if (st != 0) return st;
  uint32_t appended = 0, setBits = 0;
  for (const TablePair& p : pairs) {
    LunListBuffer luns;
    const uint32_t listed = v2 ? pairListByWwpn(board, p.initiator, p.target, luns.get())
                               : pairListByAddress(board, p.initiator, p.target, luns.get());
    if (listed != 0 && listed != 7) luns.get()->count = 0;
    for (uint32_t lun = 0; lun < kBitmapLuns; ++lun) {
      if (!(p.bitmap[lun / 32] & (1u << (lun % 32)))) continue;
      ++setBits;
      if (appended >= capacity) continue;
      ZDL_OASLunEntry& e = list->entries[appended++];
      e = ZDL_OASLunEntry{};
      e.osLun = lun;
      e.fcLun = uint64_t{lun} << kBitmapFcLunShift;
      e.oasState = 1;
      for (uint32_t i = 0; i < luns.size(); ++i) {
        const ZDL_OASLunEntry& known = luns.get()->entries[i];
        if (known.osLun != lun) continue;
        e.fcLun = known.fcLun;
        e.lunState = known.lunState;
        e.oasState = known.oasState;
        e.priority = known.priority;
        e.reserved19 = known.reserved19;
        break;
      }
      std::memcpy(e.initiator, p.initiator, 8);
      std::memcpy(e.target, p.target, 8);
    }
  }
  list->count = setBits > capacity ? setBits : appended;
  return setBits > capacity ? 7 : 0;
}

uint32_t listFromStore(uint32_t board, const uint8_t* initiator, const uint8_t* target, ZDL_OASLunList* list) {
  LunListBuffer driver;
  if (!initiator) {
    // Every pair: the driver is not asked, so no stored LUN shows as present.
    driver.get()->count = 0;
    return OasRegisterGetAllLunList(board, list, driver.get());
  }
  const uint32_t st = pairListByWwpn(board, initiator, target, driver.get());
  if (st == 33) return st;
  if (st != 0 && st != 7) driver.get()->count = 0;
  return OasRegisterGetLunListByTarget2(board, initiator, target, list, driver.get());
}

}  // namespace

}  // namespace zdl::oas

using namespace zdl;
using namespace zdl::oas;

KVT_EXPORT uint32_t ZDL_GetOASLunList(uint32_t board, const ZDL_Wwn* initiator, const ZDL_Wwn* target,
                                      uint32_t option, ZDL_OASLunList* list) {
  if (!validBoard(board)) return 1;
  if (option > kMaxOption) return kOptionOutOfRange;
  if (!list || (initiator && !target)) return 1;
  ZdlTrace("ZDL_GetOASLunList: board=%x option=%x capacity=%x %s\n", board, option, list->count,
           initiator ? "one pair" : "every pair");
  const uint8_t* init = initiator ? initiator->wwn : nullptr;
  if (option == ZDL_OAS_REGISTRY) return listFromStore(board, init, target ? target->wwn : nullptr, list);
  if (!init) return everyPairFromDriver(board, list);
  return pairListByWwpn(board, init, target->wwn, list);
}

KVT_EXPORT uint32_t ZDL_SetOASLun(uint32_t board, const ZDL_Wwn* initiator, const ZDL_Wwn* target, uint64_t lun,
                                  uint32_t option, uint8_t state) {
  if (!validBoard(board)) return 1;
  if (!initiator || !target) return 1;
  if (option > kMaxOption) return kOptionOutOfRange;
  const uint16_t lun16 = static_cast<uint16_t>(lun);
  ZdlTrace("ZDL_SetOASLun: board=%x option=%x lun=%x state=%x\n", board, option, lun16, state);
  if (option == ZDL_OAS_REGISTRY) return OasRegisterSetLun(board, initiator->wwn, target->wwn, lun16, state);
  Request r(setting::kSize, kSetLunV2);
  if (!r.ok()) return kSetNoMemory;
  std::memcpy(r.data() + setting::kOffInitiatorV2, initiator->wwn, 8);
  std::memcpy(r.data() + setting::kOffTargetV2, target->wwn, 8);
  r.setU32(setting::kOffLunV2, lun16);
  r.setU32(setting::kOffStateV2, state & 0x1);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_SET_LUNOASV2 I/O Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  return mapStatus(kSetV2Status, r.returnCode());
}

KVT_EXPORT uint32_t ZDL_SetOASLunV2(uint32_t board, const ZDL_Wwn* initiator, const ZDL_Wwn* target, uint32_t option,
                                    ZDL_OASLunInfo* info) {
  if (!validBoard(board)) return 1;
  if (!initiator || !target || !info || info->oasState > 1) return 1;
  if (!oasV2(board) || option > kMaxOption) return kOptionOutOfRange;
  if (info->version != 1) {
    info->version = 1;
    return 4;
  }
  ZdlTrace("ZDL_SetOASLunV2: board=%x option=%x lun=%llx state=%x priority=%x\n", board, option,
           static_cast<unsigned long long>(info->lun), info->oasState, info->priority);
  if (option == ZDL_OAS_REGISTRY)
    return OasRegisterSetLun(board, initiator->wwn, target->wwn, static_cast<uint16_t>(info->lun),
                             storedFlag(info->oasState, info->priority));
  Request r(setting::kSize, kSetLunV3);
  if (!r.ok()) return kSetNoMemory;
  uint8_t* b = r.data();
  b[setting::kOffVersionV3] = info->version;
  b[setting::kOffStateV3] = info->oasState;
  b[setting::kOffPriorityV3] = info->priority;
  std::memcpy(b + setting::kOffInitiatorV3, initiator->wwn, 8);
  std::memcpy(b + setting::kOffTargetV3, target->wwn, 8);
  r.setU32(setting::kOffLunV3, static_cast<uint32_t>(info->lun));
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_SET_LUNOASV3 I/O Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  return mapStatus(kSetV3Status, r.returnCode());
}
