// The FCoE settings of a converged adapter's FCoE function: the FIP
// parameters and the FCF connect list, two records of configuration region
// 23, read with a region dump and written back whole with one UPDATE_CFG,
// keeping the region's other records. Also the FCFs the driver discovered
// and the QoS link speed.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "Boards.h"
#include "Mailbox.h"
#include "Request.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/types.h"
#include "zdl/zdl.h"

namespace zdl {

namespace {

// Configuration region 23: signature, version, then up to three records,
// each a type byte and a length byte before its content.
namespace r23 {
constexpr uint32_t kRegion = 23;
constexpr uint32_t kSize = 1024;
constexpr uint32_t kSignature = 0x33324752;  // "RG23"
constexpr uint32_t kOffVersion = 4;
constexpr uint32_t kFirstRecord = 8;
constexpr int kMaxRecords = 3;
constexpr uint8_t kFip = 0xA0;
constexpr uint8_t kConnectList = 0xA1;
constexpr uint8_t kOther = 0xA2;
constexpr uint8_t kEnd = 0xFF;
constexpr uint32_t kFipSize = 12;
constexpr uint32_t kConnectListSize = 324;
constexpr uint32_t kOtherSize = 680;
constexpr uint8_t kFipLength = 2;           // in words, after the record head
constexpr uint8_t kConnectListLength = 80;  // in words, after the record head
constexpr uint32_t kSlotBytes = 20;
constexpr uint32_t kOffSlots = 4;
// The region read: results 4 (not initialized) and 5 (no entry) mean the
// region holds nothing yet.
constexpr int kNotInitialized = 4;
constexpr int kNoEntry = 5;
constexpr uint32_t kUpdateRequestType = 2;
}  // namespace r23

using Region = std::array<uint8_t, r23::kSize>;

std::optional<uint32_t> recordSize(uint8_t type) {
  switch (type) {
    case r23::kFip:
      return r23::kFipSize;
    case r23::kConnectList:
      return r23::kConnectListSize;
    case r23::kOther:
      return r23::kOtherSize;
    default:
      return std::nullopt;
  }
}

constexpr uint8_t kDefaultFcMap[3] = {0x0E, 0xFC, 0x00};
constexpr uint16_t kFlagsKept = 0x3F;  // valid bit and bits 1-5
constexpr uint16_t kFlagsLimit = 1024;

// FCF list request (IOCTL_ZKX900_GET_FCFLIST) and QoS link request.
namespace fcf {
constexpr uint32_t kGetFcfList = 0x80000141;
constexpr uint32_t kGetLinkInfo = 0x80000144;
constexpr uint64_t kBase = 588;
constexpr uint32_t kEntryBytes = 552;
constexpr uint32_t kOffVersion = 28;
constexpr uint32_t kOffCount = 32;
constexpr uint32_t kOffActive = 34;
constexpr uint32_t kOffEntries = 36;
constexpr uint32_t kListHead = 8;
constexpr uint32_t kQosRequestSize = 32;
constexpr uint32_t kOffQosSpeed = 30;
// The fields of an entry the caller receives; the reserved bytes (539,
// 544-547) stay as the caller left them.
struct Field {
  uint32_t offset;
  uint32_t size;
};
constexpr Field kCopiedFields[] = {
    {0, 8},      // fabric name
    {8, 8},      // switch name
    {16, 6},     // FCF MAC address
    {22, 2},     // state and the byte after it
    {24, 512},   // VLAN bitmap: the converged FCF list shows it (README)
    {536, 3},    // FC-MAP
    {540, 4},    // keep-alive period
    {548, 4},    // priority and the two bytes after it
};
}  // namespace fcf

// Both checks every operation starts with: 3 bad board, 2 no FCoE function.
uint32_t checkFcoeBoard(uint32_t board) {
  if (!validBoard(board)) return 3;
  if (!(boardEntry(board).drvInfo.featureList & ZDL_FEATURE_FCOE)) return 2;
  return 0;
}

// The region read's result: 0, 4 or 5 (nothing there yet), another failure.
int readRegion(uint32_t board, Region& region) {
  region.fill(0);
  uint32_t length = r23::kSize;
  return ZDL_IssueDumpMBox(board, 2, 0, r23::kRegion, 0, region.data(), &length);
}
bool regionEmpty(int status) { return status == r23::kNotInitialized || status == r23::kNoEntry; }

// Where the walk of the first three records ended.
enum class Walk {
  Found,     // the wanted record, wholly inside the region
  End,       // the end marker or the region's end
  Invalid,   // an unknown record type
  NotFound,  // three records, none the wanted one
  NoFit,     // a record that runs past the region
};
struct WalkResult {
  Walk how;
  uint32_t offset = 0;
  uint8_t type = 0;
};

WalkResult findRecord(const Region& region, uint8_t wanted) {
  uint32_t at = r23::kFirstRecord;
  for (int i = 0; i < r23::kMaxRecords; ++i) {
    if (at >= r23::kSize || region[at] == r23::kEnd) return {Walk::End, at};
    const uint8_t type = region[at];
    const std::optional<uint32_t> size = recordSize(type);
    if (!size) return {Walk::Invalid, at, type};
    if (at + *size > r23::kSize) return {Walk::NoFit, at, type};
    if (type == wanted) return {Walk::Found, at, type};
    at += *size;
  }
  return {Walk::NotFound};
}

void setDefaults(ZDL_FipParams& p) {
  p.vlanValid = 1;
  p.vlanId = 0;
  std::memcpy(p.fcMap, kDefaultFcMap, sizeof p.fcMap);
}

// The region with the operation's own record put in place of the old one
// (or added), the other records of the first three kept: 0, or 2 for a
// region whose records are unknown, run past its end or leave no room.
uint32_t rebuildRegion(const char* who, const Region& old, bool oldPresent, const uint8_t* own, uint32_t ownSize,
                       Region& region) {
  region.fill(0);
  if (!oldPresent) {
    plat::StoreU32(region.data(), 0, r23::kSignature);
    region[r23::kOffVersion] = 1;
  } else {
    std::memcpy(region.data(), old.data(), 4);
    region[r23::kOffVersion] = old[r23::kOffVersion];
  }
  const uint8_t ownType = own[0];
  uint32_t at = r23::kFirstRecord;
  bool placed = false;
  int records = 0;
  for (; oldPresent && records < r23::kMaxRecords; ++records) {
    if (at >= r23::kSize || old[at] == r23::kEnd) break;
    const uint8_t type = old[at];
    ZdlTrace("%s: recordType=%x recordIndex=%x\n", who, type, static_cast<uint32_t>(records));
    const std::optional<uint32_t> size = recordSize(type);
    if (!size) {
      ZdlTrace("%s: Invalid type\n", who);
      return 2;
    }
    if (at + *size > r23::kSize) {
      ZdlTrace("%s: record %x at %x runs past the region\n", who, type, at);
      return 2;
    }
    std::memcpy(region.data() + at, type == ownType ? own : old.data() + at, *size);
    placed = placed || type == ownType;
    at += *size;
  }
  if (!placed) {
    // Readers look at the first three records only.
    if (records == r23::kMaxRecords || at + ownSize > r23::kSize) {
      ZdlTrace("%s: no room for record %x\n", who, ownType);
      return 2;
    }
    std::memcpy(region.data() + at, own, ownSize);
    at += ownSize;
  }
  if (at < r23::kSize) region[at] = r23::kEnd;
  return 0;
}

// 'trace' takes one number: the UPDATE_CFG command (0x1B) or the length of
// its mailbox (0x100).
struct WriteCodeRow {
  uint32_t returnCode;
  const char* trace;
  uint32_t traceValue;
  uint32_t paramsResult;
  uint32_t listResult;
};
constexpr WriteCodeRow kWriteCodes[] = {
    {0, nullptr, 0, 0, 0},
    {1, "mailbox command %x not supported\n", 0x1B, 2, 2},
    {2, "invalid mbLen %x\n", 0x100, 1, 1},
    {3, "No resource\n", 0, 8, 8},
    {4, "MBX busy\n", 0, 5, 1},
};

// Read the region, put the own record in and write it back whole.
// 'forParams' picks the result column of the driver codes.
uint32_t writeOwnRecord(uint32_t board, const char* who, const char* noMemory, const uint8_t* own, uint32_t ownSize,
                        bool forParams) {
  Region old;
  const int read = readRegion(board, old);
  ZdlTrace("%s: get region 23 status=%x\n", who, static_cast<uint32_t>(read));
  if (read != 0 && !regionEmpty(read)) {
    // A region that could not be read is not rebuilt: its other records would be lost.
    ZdlTrace("%s: region 23 unreadable, not written\n", who);
    return 1;
  }
  Region region;
  if (uint32_t status = rebuildRegion(who, old, read == 0, own, ownSize, region); status != 0) return status;

  mbx::UpdateCfgAnswer answer;
  switch (mbx::sendUpdateCfg(board, r23::kUpdateRequestType, r23::kRegion, region.data(), r23::kSize, answer)) {
    case mbx::UpdateCfgSend::NoMemory:
      ZdlTrace("%s", noMemory);
      return 1;
    case mbx::UpdateCfgSend::DeviceFailed:
      ZdlTrace("%s: IOCTL_ZKX900_ISSUEMB_V2 I/O failed=0x%x\n", who, plat::lastError());
      return 1;
    case mbx::UpdateCfgSend::Sent:
      break;
  }
  ZdlTrace("%s: rtnCode=%x\n", who, answer.returnCode);
  uint32_t result = forParams ? 5 : 1;
  const char* trace = "Unsupported error\n";
  uint32_t traceValue = 0;
  for (const WriteCodeRow& row : kWriteCodes) {
    if (row.returnCode != answer.returnCode) continue;
    result = forParams ? row.paramsResult : row.listResult;
    trace = row.trace;
    traceValue = row.traceValue;
  }
  if (trace) {
    char text[64];
    std::snprintf(text, sizeof text, trace, traceValue);
    ZdlTrace("%s: %s", who, text);
  }
  // The driver passed the mailbox on, but the adapter refused the write.
  if (result == 0 && answer.mbStatus != mbx::kMbxStatusOk) {
    ZdlTrace("%s: mailbox status %x\n", who, answer.mbStatus);
    result = 1;
  }
  ZdlTrace("%s: Exit status=%x\n", who, result);
  return result;
}

}  // namespace

}  // namespace zdl

using namespace zdl;

KVT_EXPORT uint32_t ZDL_FCoEGetParams(uint32_t board, ZDL_FipParams* params) {
  ZdlTrace("ZDL_FCoEGetParams: board=%x numOfAdapt=%x ver=%x\n", board, boardCount(), params ? params->version : 0);
  if (uint32_t status = checkFcoeBoard(board)) return status;
  if (!params) return 1;
  if (params->version != 1) return 4;
  Region region;
  const int read = readRegion(board, region);
  if (regionEmpty(read)) {
    ZdlTrace("ZDL_FCoEGetParams:: region 23 not initialized yet, setting default\n");
    setDefaults(*params);
    return 0;
  }
  if (read != 0) {
    ZdlTrace("ZDL_FCoEGetParams:: dump region 23 failed sts=%x\n", static_cast<uint32_t>(read));
    return 1;
  }
  const WalkResult walk = findRecord(region, r23::kFip);
  switch (walk.how) {
    case Walk::Found: {
      const uint8_t* rec = region.data() + walk.offset;
      params->version = rec[2];
      params->vlanValid = rec[3] & 1;
      std::memcpy(params->fcMap, rec + 4, 3);
      std::memcpy(&params->vlanId, rec + 8, 2);
      ZdlTrace("ZDL_FCoEGetParams: Ok - VLanValid=%x VLanId=%x FCMap=%x %x %x \n", params->vlanValid, params->vlanId,
               params->fcMap[0], params->fcMap[1], params->fcMap[2]);
      return 0;
    }
    case Walk::End:
      ZdlTrace("ZDL_FCoEGetParams:: End of record, type not found, setting default\n");
      setDefaults(*params);
      return 0;
    case Walk::Invalid:
      ZdlTrace("ZDL_FCoEGetParams:: Invalid record type %x,  setting default\n", walk.type);
      setDefaults(*params);
      return 0;
    case Walk::NoFit:
      ZdlTrace("ZDL_FCoEGetParams:: record %x at %x runs past the region\n", walk.type, walk.offset);
      return 2;
    case Walk::NotFound:
      break;
  }
  ZdlTrace("ZDL_FCoEGetParams:: Exit with error\n");
  return 1;
}

KVT_EXPORT uint32_t ZDL_FCoESetParams(uint32_t board, ZDL_FipParams* params) {
  ZdlTrace("ZDL_FCoESetParams: board=%x numOfAdapt=%x ver=%x\n", board, boardCount(), params ? params->version : 0);
  if (uint32_t status = checkFcoeBoard(board)) return status;
  if (!params) return 1;
  if (params->version != 1) return 4;
  uint8_t record[r23::kFipSize] = {r23::kFip, r23::kFipLength, params->version, params->vlanValid};
  std::memcpy(record + 4, params->fcMap, 3);
  std::memcpy(record + 8, &params->vlanId, 2);
  return writeOwnRecord(board, "ZDL_FCoESetParams", "ZDL_FCoESetParams - failed to allocate io buffer\n", record,
                        sizeof record, true);
}

KVT_EXPORT uint32_t ZDL_FCoEGetFCFConnectList(uint32_t board, ZDL_FcfConnectList* list) {
  ZdlTrace("ZDL_FCoEGetFCFConnectList: board=%x numOfAdapt=%x numEntries=%x version=%x\n", board, boardCount(),
           list ? list->numEntries : 0, list ? list->version : 0);
  if (uint32_t status = checkFcoeBoard(board)) return status;
  if (!list) return 1;
  if (list->numEntries > ZDL_FCF_CONNECT_ENTRIES) {
    ZdlTrace("ZDL_FCoEGetFCFConnectList: %x entries are not allowed\n", list->numEntries);
    return 7;
  }
  if (list->version != 1) return 4;
  Region region;
  const int read = readRegion(board, region);
  auto noEntries = [&]() {
    list->numEntries = 0;
    list->maxEntries = 0;
    return 0u;
  };
  if (regionEmpty(read)) {
    ZdlTrace("ZDL_FCoEGetFCFConnectList: region 23 not initialized yet \n");
    return noEntries();
  }
  if (read != 0) {
    ZdlTrace("ZDL_FCoEGetFCFConnectList: dump region 23 failed sts=%x\n", static_cast<uint32_t>(read));
    return 1;
  }
  const WalkResult walk = findRecord(region, r23::kConnectList);
  switch (walk.how) {
    case Walk::End:
      ZdlTrace("ZDL_FCoEGetFCFConnectList: End of record, type not found\n");
      return noEntries();
    case Walk::Invalid:
      ZdlTrace("ZDL_FCoEGetFCFConnectList: Invalid record type %x\n", walk.type);
      return noEntries();
    case Walk::NoFit:
      ZdlTrace("ZDL_FCoEGetFCFConnectList: record %x at %x runs past the region\n", walk.type, walk.offset);
      return 2;
    case Walk::NotFound:
      ZdlTrace("ZDL_FCoEGetFCFConnectList: Error, it should not happen\n");
      return 1;
    case Walk::Found:
      break;
  }
  const uint8_t capacity = list->numEntries;
  uint8_t valid = 0;
  uint32_t result = 0;
  for (uint32_t slot = 0; slot < ZDL_FCF_CONNECT_ENTRIES; ++slot) {
    const uint8_t* s = region.data() + walk.offset + r23::kOffSlots + slot * r23::kSlotBytes;
    const uint16_t flags = plat::LoadU16(s, 0);
    if (!(flags & 1)) continue;
    ++valid;
    if (slot >= capacity) {
      result = 7;
      continue;
    }
    ZDL_FcfConnectEntry& e = list->entries[slot];
    e.flags |= flags & kFlagsKept;
    e.value = plat::LoadU16(s, 2);
    std::memcpy(e.fabricName, s + 4, 8);
    std::memcpy(e.switchName, s + 12, 8);
    const uint8_t* f = e.fabricName;
    const uint8_t* w = e.switchName;
    ZdlTrace("    fabric=%x %x %x %x %x %x %x %x switch=%x %x %x %x %x %x %x %x\n", f[0], f[1], f[2], f[3], f[4], f[5],
             f[6], f[7], w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  }
  list->numEntries = valid;
  list->maxEntries = ZDL_FCF_CONNECT_ENTRIES;
  ZdlTrace("ZDL_FCoEGetFCFConnectList: Exit entries=%x sts=%x\n", valid, result);
  return result;
}

KVT_EXPORT uint32_t ZDL_FCoESetFCFConnectList(uint32_t board, ZDL_FcfConnectList* list) {
  ZdlTrace("ZDL_FCoESetFCFConnectList: board=%x ver=%x numEntries=%x maxEntries=%x\n", board, list ? list->version : 0,
           list ? list->numEntries : 0, list ? list->maxEntries : 0);
  if (uint32_t status = checkFcoeBoard(board)) return status;
  if (!list) return 1;
  if (list->version != 1) {
    ZdlTrace("ZDL_FCoESetFCFConnectList: invalid version %x\n", list->version);
    return 4;
  }
  if (list->numEntries > ZDL_FCF_CONNECT_ENTRIES || list->maxEntries > ZDL_FCF_CONNECT_ENTRIES) {
    ZdlTrace("ZDL_FCoESetFCFConnectList: Only 16 entries are allowed\n");
    return 7;
  }
  // The entries are checked before anything is sent to the adapter.
  uint8_t record[r23::kConnectListSize] = {r23::kConnectList, r23::kConnectListLength};
  for (uint32_t i = 0; i < list->numEntries; ++i) {
    const ZDL_FcfConnectEntry& e = list->entries[i];
    const uint8_t* f = e.fabricName;
    const uint8_t* w = e.switchName;
    ZdlTrace("    fabric=%x %x %x %x %x %x %x %x switch=%x %x %x %x %x %x %x %x\n", f[0], f[1], f[2], f[3], f[4], f[5],
             f[6], f[7], w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    if (e.flags >= kFlagsLimit) {
      ZdlTrace("ZDL_FCoESetFCFConnectList: Invalid flags %x\n", e.flags);
      return 5;
    }
    uint8_t* s = record + r23::kOffSlots + i * r23::kSlotBytes;
    // Every entry written is a valid slot, whatever the caller's bit 0 says.
    plat::StoreU16(s, 0, static_cast<uint16_t>((e.flags & kFlagsKept) | 1));
    plat::StoreU16(s, 2, e.value);
    std::memcpy(s + 4, e.fabricName, 8);
    std::memcpy(s + 12, e.switchName, 8);
  }
  return writeOwnRecord(board, "ZDL_FCoESetFCFConnectList", "ZDL_FCoESetFCFConnectList - failed to allocate io buffer\n",
                        record, sizeof record, false);
}

KVT_EXPORT uint32_t ZDL_FCoEGetFCFList(uint32_t board, ZDL_FcfList* list) {
  ZdlTrace("ZDL_FCoEGetFCFList: board=%x numOfAdapt=%x\n", board, boardCount());
  if (uint32_t status = checkFcoeBoard(board)) return status;
  if (!list) return 1;
  ZdlTrace("ZDL_FCoEGetFCFList: ver=%x nEntry=%x\n", list->version, list->numEntries);
  if (list->version != 1) {
    ZdlTrace("ZDL_FCoEGetFCFList: invalid version %x\n", list->version);
    return 4;
  }
  const uint16_t capacity = list->numEntries;
  Request req(fcf::kBase + static_cast<uint64_t>(fcf::kEntryBytes) * capacity, fcf::kGetFcfList);
  if (!req.ok()) return 7;
  req.data()[fcf::kOffVersion] = list->version;
  plat::StoreU16(req.data(), fcf::kOffCount, capacity);
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_FCoEGetFCFList: IOCTL_ZKX900_GET_FCFLIST Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  const uint32_t rc = req.returnCode();
  const uint16_t known = req.u16(fcf::kOffCount);
  const uint16_t active = req.u16(fcf::kOffActive);
  ZdlTrace("ZDL_FCoEGetFCFList: rtnCode=%x nEntries=%x nActiveFCF=%x\n", rc, known, active);
  switch (rc) {
    case 0: {
      list->version = req.data()[fcf::kOffVersion];
      list->numEntries = known;
      list->activeFcfs = active;
      const uint32_t n = std::min(known, capacity);
      auto* entries = reinterpret_cast<uint8_t*>(list) + fcf::kListHead;
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* from = req.data() + fcf::kOffEntries + static_cast<size_t>(i) * fcf::kEntryBytes;
        uint8_t* to = entries + static_cast<size_t>(i) * fcf::kEntryBytes;
        for (const fcf::Field& field : fcf::kCopiedFields) std::memcpy(to + field.offset, from + field.offset, field.size);
      }
      return known > capacity ? 7 : 0;
    }
    case 1:
      list->version = req.data()[fcf::kOffVersion];
      return 4;
    case 2:
      return 2;
    case 3:
      return 8;
    default:
      return 1;
  }
}

KVT_EXPORT uint32_t ZDL_GetQoSLinkSpeed(uint32_t board, uint16_t* speed) {
  ZdlTrace("ZDL_GetQoSLinkSpeed: board=%x\n", board);
  if (uint32_t status = checkFcoeBoard(board)) return status;
  if (!speed) return 1;
  Request req(fcf::kQosRequestSize, fcf::kGetLinkInfo);
  if (!req.ok()) return 10;
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_GetQoSLinkSpeed: IOCTL_ZKX900_GET_LINKINFO Error=0x%x\n", plat::lastError());
    return 2;
  }
  const uint16_t value = req.u16(fcf::kOffQosSpeed);
  *speed = value != 0 ? value : 0xFFFF;
  ZdlTrace("ZDL_GetQoSLinkSpeed: QoSSpeed=0x%x\n", *speed);
  return 0;
}
