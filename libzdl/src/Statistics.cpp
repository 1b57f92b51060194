// The drivers' per-target I/O statistics: one bucket definition set on
// every board, data collection per local port (physical or virtual), the
// collected target records and the granularity word; and raw access to one
// control register or a range of SLIM. The library remembers the last
// bucket definition a board accepted, to set it again on a board whose
// driver forgot it, and refuses to change buckets while a board collects.
#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstring>
#include <mutex>
#include <optional>

#include "Boards.h"
#include "LibState.h"
#include "PassThrough.h"
#include "Request.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl {

namespace {

constexpr uint32_t kSdBucket = 0x80000350;          // IOCTL_ZKX900_SD_BUCKET
constexpr uint32_t kSdDataCollection = 0x80000351;  // IOCTL_ZKX900_SD_DATA_COLLECTION
constexpr uint32_t kSdGetData = 0x80000352;         // IOCTL_ZKX900_SD_GET_DATA
constexpr uint32_t kReadSlim = 0x8000010A;
constexpr uint32_t kWriteSlim = 0x8000010B;
constexpr uint32_t kRwCtlReg = 0x80000137;

namespace sd {
constexpr uint32_t kSize = 204;
constexpr uint32_t kOffVersion = 28;
constexpr uint32_t kOffAction = 29;
constexpr uint32_t kOffType = 30;
constexpr uint32_t kOffSearchType = 32;
constexpr uint32_t kOffBase = 36;  // the granularity on a granularity request
constexpr uint32_t kOffStep = 40;
constexpr uint32_t kOffBuckets = 44;
constexpr uint32_t kOffRecordCount = 32;
constexpr uint32_t kOffBufferSize = 36;
constexpr uint32_t kOffRecords = 40;
constexpr uint32_t kGetDataBase = 44;
constexpr uint8_t kVersion = 1;
constexpr uint16_t kType = 1;
enum BucketAction : uint8_t { kGranularity = 0, kSet = 1, kGet = 2, kDestroy = 3 };
enum CollectionAction : uint8_t { kStart = 0, kStop = 1, kReset = 2 };
constexpr uint32_t kBucketNotSet = ZDL_SD_ERROR_BUCKET_NOTSET;
}  // namespace sd

// Results of this part.
constexpr uint32_t kFailed = 1;
constexpr uint32_t kBadBoard = 3;
constexpr uint32_t kBadPortId = 4;
constexpr uint32_t kBadType = 5;
constexpr uint32_t kNullOutput = 11;
constexpr uint32_t kNoMemory = 12;
constexpr uint32_t kBadSearchType = 15;
constexpr uint32_t kNoBoardTable = 18;
constexpr uint32_t kCollecting = 19;

namespace rw {
constexpr uint32_t kSize = 4132;
constexpr uint32_t kOffKind = 28;
constexpr uint32_t kOffWrite = 29;
constexpr uint32_t kOffWidth = 30;
constexpr uint32_t kOffRegOffset = 32;
constexpr uint32_t kOffRegBytes = 36;
constexpr uint32_t kOffRegValue = 40;
constexpr uint32_t kOffSlimData = 28;
constexpr uint32_t kOffSlimAddress = 4124;
constexpr uint32_t kOffSlimWords = 4128;
constexpr uint32_t kSlimDataBytes = 4096;
enum Command { kReadRegister = 1, kWriteRegister = 2, kReadSlimRange = 3, kWriteSlimRange = 4 };
}  // namespace rw

// The bucket definition the boards last accepted. Plain library state
// without a lock: callers do not run bucket and collection calls at once.
struct BucketState {
  std::atomic<uint32_t> base{0};
  std::atomic<uint32_t> step{0};
  std::atomic<uint16_t> searchType{0};
  std::atomic<uint16_t> setFlag{0};
};
BucketState g_bucket;

std::atomic<uint16_t>& collectFlag(uint32_t board) { return eventState().dataCollectFlag[board]; }

// Collection runs per local port (the physical port, virtual ports by
// index), the board's flag while any of them collects: a stop of one port
// leaves the board collecting while another still does. A board whose flag
// is clear (as the board scan leaves every board) has no port collecting.
constexpr uint32_t kLocalPorts = 256;
std::mutex g_collectingLock;
std::bitset<kLocalPorts> g_collecting[kMaxBoards];

void portCollects(uint32_t board, uint32_t vpBits, bool collects) {
  std::lock_guard<std::mutex> hold(g_collectingLock);
  std::bitset<kLocalPorts>& ports = g_collecting[board];
  if (collectFlag(board).load() == 0) ports.reset();
  ports.set((vpBits >> 20) % kLocalPorts, collects);  // the index the control-code bits carry
  collectFlag(board).store(ports.any() ? 1 : 0);
}

std::optional<uint32_t> collectingBoard() {
  for (uint32_t b = 0; b < boardCount(); ++b)
    if (collectFlag(b).load() != 0) return b;
  return std::nullopt;
}

void fillSdHead(Request& r, uint8_t action, uint16_t type) {
  r.data()[sd::kOffVersion] = sd::kVersion;
  r.data()[sd::kOffAction] = action;
  plat::StoreU16(r.data(), sd::kOffType, type);
}

// The set request to one board: 0, 1 the request failed, 12 no memory, or
// the driver's ReturnCode. A board that accepts it makes the definition
// the one remembered.
uint32_t LibzdlSetBucket(uint16_t type, uint16_t searchType, uint32_t base, uint32_t step, uint32_t board) {
  Request r(sd::kSize, kSdBucket);
  if (!r.ok()) return kNoMemory;
  fillSdHead(r, sd::kSet, type);
  plat::StoreU16(r.data(), sd::kOffSearchType, searchType);
  r.setU32(sd::kOffBase, base);
  r.setU32(sd::kOffStep, step);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("LibzdlSetBucket: board %x I/O Failed Error=0x%x\n", board, plat::lastError());
    return kFailed;
  }
  if (r.returnCode() != 0) return r.returnCode();
  g_bucket.setFlag = 1;
  g_bucket.base = base;
  g_bucket.step = step;
  g_bucket.searchType = searchType;
  return 0;
}

// The checks every data-collection request starts with.
uint32_t sdBoardChecks(uint32_t board, uint16_t type) {
  if (!boardTable()) return kNoBoardTable;
  if (!validBoard(board)) return kBadBoard;
  if (type != sd::kType) return kBadType;
  return 0;
}
// The control-code bits of the local port a port id names: 0, or 4.
uint32_t portBits(uint32_t board, const ZDL_Wwn& portId, uint32_t& vpBits) {
  if (const uint32_t st = validatePortId(board, portId.wwn, &vpBits)) {
    ZdlTrace("SD data collection: validatePortId failed sts=%x\n", st);
    return kBadPortId;
  }
  return 0;
}

uint32_t dataCollection(uint32_t board, const ZDL_Wwn& portId, uint16_t type, uint8_t action) {
  uint32_t vpBits = 0;
  if (const uint32_t st = sdBoardChecks(board, type)) return st;
  if (const uint32_t st = portBits(board, portId, vpBits)) return st;
  Request r(sd::kSize, kSdDataCollection | vpBits);
  if (!r.ok()) return kNoMemory;
  fillSdHead(r, action, type);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_SD_DATA_COLLECTION I/O Failed Error=0x%x\n", plat::lastError());
    return kFailed;
  }
  uint32_t rc = r.returnCode();
  if (action == sd::kStart && rc == sd::kBucketNotSet && g_bucket.setFlag.load()) {
    // The driver restarted and forgot its buckets: give them again, start once more.
    const uint32_t set = LibzdlSetBucket(type, g_bucket.searchType, g_bucket.base, g_bucket.step, board);
    ZdlTrace("SD start: bucket not set, set again on board %x status=%x\n", board, set);
    if (set != 0) return set;
    r.clearReturnCode();
    if (!r.send(boardEntry(board).scsiHandle)) return kFailed;
    rc = r.returnCode();
  }
  if (action == sd::kStart && rc == 0) portCollects(board, vpBits, true);
  if (action == sd::kStop && rc == 0) portCollects(board, vpBits, false);
  return rc;
}

// The common body of the four register exports.
uint32_t rwSlimCtlReg(uint32_t board, void* buffer, uint32_t offset, uint32_t count, rw::Command command) {
  if (!validBoard(board)) return kFailed;
  if (!buffer) {
    ZdlTrace("rwSlimCtlReg: Null buffer pointer\n");
    return 2;
  }
  const bool slim = command == rw::kReadSlimRange || command == rw::kWriteSlimRange;
  // The data area holds 4096 bytes; a longer range would run past it.
  if (slim && count > rw::kSlimDataBytes) return kFailed;
  // Whole words, the last one holding the caller's last bytes; the driver
  // moves no single word.
  uint32_t words = (count + 3) / 4;
  if (words == 1) words = 2;
  // A range past the top of the 32-bit SLIM addresses would wrap round to
  // memory below the SLIM base.
  const uint64_t address = uint64_t{offset} + boardEntry(board).brdInfo.slimBase;
  if (slim && address + 4 * uint64_t{words} > (uint64_t{1} << 32)) {
    ZdlTrace("rwSlimCtlReg: offset %x count %x past the SLIM addresses\n", offset, count);
    return kFailed;
  }
  const uint32_t code = command == rw::kReadSlimRange    ? kReadSlim
                        : command == rw::kWriteSlimRange ? kWriteSlim
                                                         : kRwCtlReg;
  Request r(rw::kSize, code);
  if (!r.ok()) return kFailed;
  uint8_t* b = r.data();
  if (slim) {
    r.setU32(rw::kOffSlimAddress, static_cast<uint32_t>(address));
    r.setU32(rw::kOffSlimWords, words);
    if (command == rw::kWriteSlimRange) {
      if (words * 4 > count) {
        // The driver writes whole words: what it writes past the caller's
        // bytes is what the adapter holds there now, not zeros.
        Request old(rw::kSize, kReadSlim);
        if (!old.ok()) return kFailed;
        old.setU32(rw::kOffSlimAddress, r.u32(rw::kOffSlimAddress));
        old.setU32(rw::kOffSlimWords, words);
        if (!old.send(boardEntry(board).scsiHandle) || old.returnCode() != 0) {
          ZdlTrace("IOCTL_ZKX900_R/W_SLIM Failed Error=0x%x\n", plat::lastError());
          return kFailed;
        }
        std::memcpy(b + rw::kOffSlimData, old.data() + rw::kOffSlimData, words * 4);
      }
      std::memcpy(b + rw::kOffSlimData, buffer, count);
    }
  } else {
    b[rw::kOffKind] = 1;
    b[rw::kOffWrite] = command == rw::kWriteRegister ? 1 : 0;
    b[rw::kOffWidth] = 1;
    r.setU32(rw::kOffRegOffset, offset);
    r.setU32(rw::kOffRegBytes, 4);
    if (command == rw::kWriteRegister) r.setU32(rw::kOffRegValue, *static_cast<const uint32_t*>(buffer));
  }
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_R/W_SLIM Failed Error=0x%x\n", plat::lastError());
    return kFailed;
  }
  const uint32_t rc = r.returnCode();
  if (rc != 0) ZdlTrace("IOCTL_ZKX900_R/W_SLIM ReturnCode=0x%x\n", rc);
  if (command == rw::kReadRegister && rc == 0) *static_cast<uint32_t*>(buffer) = r.u32(rw::kOffRegValue);
  if (command == rw::kReadSlimRange) std::memcpy(buffer, b + rw::kOffSlimData, count);
  return rc;
}

}  // namespace

}  // namespace zdl

using namespace zdl;

KVT_EXPORT uint32_t ZDL_SD_Get_Granularity(void) {
  if (!boardTable()) return kNoBoardTable;
  if (boardCount() == 0) return kFailed;
  Request r(sd::kSize, kSdBucket);
  if (!r.ok()) return kNoMemory;
  fillSdHead(r, sd::kGranularity, sd::kType);
  if (!r.send(boardEntry(0).scsiHandle)) {
    ZdlTrace("ZDL_SD_Get_Granularity: I/O Failed Error=0x%x\n", plat::lastError());
    return kFailed;
  }
  ZdlTrace("ZDL_SD_Get_Granularity: ReturnCode=%x granularity=%x\n", r.returnCode(), r.u32(sd::kOffBase));
  return r.u32(sd::kOffBase);
}

KVT_EXPORT uint32_t ZDL_SD_Set_Bucket(uint16_t type, uint16_t searchType, uint32_t base, uint32_t step) {
  if (!boardTable()) {
    ZdlTrace("libzdlSetBucket: LIB Not Init\n");
    return kNoBoardTable;
  }
  if (boardCount() == 0) return kFailed;
  if (type != sd::kType) return kBadType;
  if (searchType != 1 && searchType != 2) return kBadSearchType;
  if (const std::optional<uint32_t> b = collectingBoard()) {
    ZdlTrace("ZDL_SD_Set_Bucket: Error - board %x DataCollectionActive\n", *b);
    return kCollecting;
  }
  uint32_t result = 0;
  for (uint32_t b = 0; b < boardCount(); ++b) {
    result = LibzdlSetBucket(type, searchType, base, step, b);
    if (result != 0 && b == 0) return result;
    if (result != 0) ZdlTrace("ZDL_SD_Set_Bucket: board %x status=%x\n", b, result);
  }
  return result;
}

KVT_EXPORT uint32_t ZDL_SD_Get_Bucket(uint16_t type, uint16_t* searchType, uint32_t* base, uint32_t* step,
                                      uint64_t* buckets) {
  if (!boardTable()) return kNoBoardTable;
  if (boardCount() == 0) return kFailed;
  if (type != sd::kType) return kBadType;
  if (!searchType || !base || !step || !buckets) return kNullOutput;
  Request r(sd::kSize, kSdBucket);
  if (!r.ok()) return kNoMemory;
  fillSdHead(r, sd::kGet, type);
  if (!r.send(boardEntry(0).scsiHandle)) {
    ZdlTrace("ZDL_SD_Get_Bucket: I/O Failed Error=0x%x\n", plat::lastError());
    return kFailed;
  }
  const uint32_t rc = r.returnCode();
  if (rc == 0) {
    *searchType = r.u16(sd::kOffSearchType);
    *base = r.u32(sd::kOffBase);
    *step = r.u32(sd::kOffStep);
    std::memcpy(buckets, r.data() + sd::kOffBuckets, 8 * ZDL_SD_BUCKETS);
    if (*base != g_bucket.base || *step != g_bucket.step || *searchType != g_bucket.searchType)
      ZdlTrace("ZDL_SD_Get_Bucket: driver base=%x step=%x search=%x, remembered %x %x %x\n", *base, *step,
               *searchType, g_bucket.base.load(), g_bucket.step.load(), g_bucket.searchType.load());
  }
  return rc;
}

KVT_EXPORT uint32_t ZDL_SD_Destroy_Bucket(uint16_t type) {
  if (!boardTable()) return kNoBoardTable;
  if (type != sd::kType) return kBadType;
  if (const std::optional<uint32_t> b = collectingBoard()) {
    ZdlTrace("ZDL_SD_Destroy_Bucket: Error - board %x DataCollectionActive\n", *b);
    return kCollecting;
  }
  uint32_t succeeded = 0, failed = 0, lastFailure = 0;
  for (uint32_t b = 0; b < boardCount(); ++b) {
    Request r(sd::kSize, kSdBucket);
    if (!r.ok()) return kNoMemory;
    fillSdHead(r, sd::kDestroy, type);
    if (!r.send(boardEntry(b).scsiHandle)) {
      ZdlTrace("ZDL_SD_Destroy_Bucket: board %x I/O Failed Error=0x%x\n", b, plat::lastError());
      return kFailed;
    }
    if (r.returnCode() != 0) {
      ++failed;
      lastFailure = r.returnCode();
    } else {
      ++succeeded;
    }
  }
  if (failed > 0 && succeeded == 0) return lastFailure;
  g_bucket.base = 0;
  g_bucket.step = 0;
  g_bucket.searchType = 0;
  g_bucket.setFlag = 0;
  return 0;
}

KVT_EXPORT uint32_t ZDL_SD_Start_Data_Collection(uint32_t board, ZDL_Wwn portId, uint16_t type, uint32_t traced) {
  ZdlTrace("ZDL_SD_Start_Data_Collection: board=%x type=%x arg=%x\n", board, type, traced);
  return dataCollection(board, portId, type, sd::kStart);
}

KVT_EXPORT uint32_t ZDL_SD_Stop_Data_Collection(uint32_t board, ZDL_Wwn portId, uint16_t type) {
  return dataCollection(board, portId, type, sd::kStop);
}

KVT_EXPORT uint32_t ZDL_SD_Reset_Data_Collection(uint32_t board, ZDL_Wwn portId, uint16_t type) {
  return dataCollection(board, portId, type, sd::kReset);
}

KVT_EXPORT uint32_t ZDL_SD_Get_Data(uint32_t board, ZDL_Wwn portId, uint16_t type, uint16_t* targetCount,
                                    uint32_t bufferSize, void* buffer) {
  if (const uint32_t st = sdBoardChecks(board, type)) return st;
  if (!buffer || !targetCount || bufferSize == 0) return kNullOutput;
  uint32_t vpBits = 0;
  if (const uint32_t st = portBits(board, portId, vpBits)) return st;
  std::memset(buffer, 0, bufferSize);
  Request r(size_t{bufferSize} + sd::kGetDataBase, kSdGetData | vpBits);
  if (!r.ok()) return kNoMemory;
  fillSdHead(r, 0, type);
  r.setU32(sd::kOffBufferSize, bufferSize);
  if (!r.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("IOCTL_ZKX900_SD_GET_DATA I/O Failed Error=0x%x\n", plat::lastError());
    return kFailed;
  }
  *targetCount = r.u16(sd::kOffRecordCount);
  if (r.returnCode() != 0) return r.returnCode();
  size_t bytes = size_t{*targetCount} * ZDL_SD_TARGET_RECORD_BYTES;
  if (bytes > bufferSize) {
    ZdlTrace("ZDL_SD_Get_Data: rcvd more than the buf size %x\n", bufferSize);
    bytes = bufferSize;
  }
  std::memcpy(buffer, r.data() + sd::kOffRecords, bytes);
  return 0;
}

KVT_EXPORT uint32_t ZDL_ReadCtlReg(uint32_t board, uint32_t* value, uint32_t offset) {
  return rwSlimCtlReg(board, value, offset, 4, rw::kReadRegister);
}

KVT_EXPORT uint32_t ZDL_WriteCtlReg(uint32_t board, uint32_t* value, uint32_t offset) {
  return rwSlimCtlReg(board, value, offset, 4, rw::kWriteRegister);
}

KVT_EXPORT uint32_t ZDL_ReadSlim(uint32_t board, void* buffer, uint32_t offset, uint32_t count) {
  return rwSlimCtlReg(board, buffer, offset, count, rw::kReadSlimRange);
}

KVT_EXPORT uint32_t ZDL_WriteSlim(uint32_t board, void* buffer, uint32_t offset, uint32_t count) {
  return rwSlimCtlReg(board, buffer, offset, count, rw::kWriteSlimRange);
}
