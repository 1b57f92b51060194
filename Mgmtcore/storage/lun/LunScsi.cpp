/*
 * Sends INQUIRY, READ CAPACITY and REPORT LUNS to a LUN, turns the outcome into management
 * statuses and builds the LUN's attribute list from the replies. Commands from the port itself
 * open an HBA API handle for their own duration, while those from a virtual port go to the driver
 * library by board number. A capacity too large for four bytes leads from the HBA API path into
 * the driver path for a second, longer command. The attribute routine runs on top of these and of
 * a device-name lookup. That lookup is the one place with state kept between calls: a
 * process-wide, mutex-guarded copy of one port's target mapping.
 */
#include "lun/LunScsi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "access/DriverBindings.h"
#include "base/AttributeList.h"
#include "base/Trace.h"
#include "base/WorkList.h"
#include "core/HbaApiLibrary.h"
#include "core/LocalAdapterTable.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "zdl/zdl.h"

namespace storage {
namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kError = 1;
constexpr uint32_t kInvalidHandle = 3;
constexpr uint32_t kInvalidWwn = 5;
// kOk and kMoreData are also compared directly with what the HBA API returns, so 0 and 7 must keep
// the same meaning in both number spaces.
constexpr uint32_t kMoreData = 7;
constexpr uint32_t kTargetMode = 9;
constexpr uint32_t kWwnNotFound = 72;
constexpr uint32_t kNullBuffer = 186;
constexpr uint32_t kCheckCondition = 187;
constexpr uint32_t kInsufficientBuffer = 191;
constexpr uint32_t kBufferAllocation = 193;

// These three belong to other number spaces and clash with the management ones: 9 from the HBA API
// is a CHECK CONDITION, but 9 to a caller is target mode; 3 from the driver is a small buffer, but
// 3 to a caller is an invalid handle. They must be translated before a status is returned.
constexpr uint32_t kHbaCheckCondition = 9;  // the HBA API's SCSI CHECK CONDITION
constexpr uint32_t kDriverShortTransfer = 18;
constexpr uint32_t kDriverBufferTooSmall = 3;

constexpr uint32_t kInquiryMinimum = 252;
constexpr uint32_t kCapacityMinimum = 16;
constexpr uint32_t kReportLunsMinimum = 4;
constexpr uint32_t kSenseMinimum = 18;
constexpr uint32_t kSenseRoom = 255;
constexpr uint32_t kCapacityResponse = 32;
constexpr uint32_t kFcpResponseRoom = 160;
constexpr uint32_t kFcpSenseAt = 32;
// Sense data the 160-byte FCP response can hold after its head.
constexpr uint32_t kFcpSenseRoom = kFcpResponseRoom - kFcpSenseAt;

constexpr uint8_t kScsiGood = 0;
constexpr uint8_t kScsiCheckCondition = 2;

constexpr uint16_t kAttrInquiry = 0x601;
constexpr uint16_t kAttrCapacity = 0x602;
constexpr uint16_t kAttrDeviceName = 0x603;
constexpr uint16_t kAttrBlockLength = 0x604;
constexpr uint16_t kAttrLastLba = 0x605;

constexpr uint16_t kListHead = 4;  // the attribute list's count word
constexpr uint64_t kCacheLifetimeMs = 300 * 1000;
// First guess at the number of mapping entries; a larger mapping costs a second fetch with the
// count the library reports.
constexpr uint32_t kMappingCapacity = 32;

void TraceGeneral(const char* format, auto... values) {
  if (core::LogOn(core::kLogGeneral)) core::LogPrintf(core::RmLogFile.load(), format, values...);
}

HBA_WWN HbaWwn(Wwn w) {
  HBA_WWN out{};
  std::memcpy(out.wwn, w, 8);
  return out;
}

uint32_t BigEndian32(const uint8_t* p) {
  // The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
  // as a plain int would reach the sign bit. Example: 00 00 02 00 gives 512.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint64_t BigEndian64(const uint8_t* p) { return uint64_t{BigEndian32(p)} << 32 | BigEndian32(p + 4); }

// The checks every command makes before it sends anything.
uint32_t CheckBuffers(Wwn port, const void* data, uint32_t size, uint32_t minimum, const void* sense,
                      uint32_t senseSize) {
  // Target mode is tested first, so such a port answers 9 even when the buffers are missing too.
  // The result 0 lets callers return early on any other value.
  if (core::IsWwnInTargetMode(port)) return kTargetMode;
  if (data == nullptr || sense == nullptr) return kNullBuffer;
  if (size < minimum || senseSize < kSenseMinimum) return kInsufficientBuffer;
  return kOk;
}

// The port's HBA API handle for one command.
class Handle {
 public:
  // Handle value 0 stands for a failed open, so callers test opened() before get(), and the
  // destructor then has nothing to close.
  explicit Handle(Wwn port) : handle_(core::OpenLocalAdapterByWwn(port)) {}
  ~Handle() {
    if (handle_ != 0) core::CloseLocalAdapter(handle_);
  }
  // A copy would close the same handle a second time.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool opened() const { return handle_ != 0; }
  HBA_HANDLE get() const { return handle_; }

 private:
  HBA_HANDLE handle_;
};

// ---- the device-name cache ----------------------------------------------------

struct CachedName {
  uint8_t target[8];
  uint64_t fcpLun;
  std::string name;
};
// Holds the names of one port at a time: port and filledMs describe the whole entries list. A
// lookup for another port replaces everything, so alternating between two ports refills on each
// call.
struct NameCache {
  std::mutex mu;  // readers and the refresh never overlap
  std::vector<CachedName> entries;
  uint8_t port[8] = {};
  uint64_t filledMs = 0;
};
NameCache& Names() {
  // Built on first use, with initialization that the language makes thread-safe, and then shared
  // by the whole process.
  static NameCache cache;
  return cache;
}

bool DriverTypeKnowsNames(int32_t type) {
  for (int32_t t : {1, 2, 3, 5, 6, 8, 11, 12, 13, 14})
    if (t == type) return true;
  return false;
}

// Refills the cache from the port's target mapping (the lock held).
uint32_t RefillNames(NameCache& cache, Wwn port) {
  // Emptied before anything can fail: an early return leaves an empty list, which the lookup
  // treats as stale whatever port and filledMs still say.
  cache.entries.clear();
  Handle handle(port);
  if (!handle.opened()) return kInvalidWwn;
  int32_t type = 0;
  if (const uint32_t st = kvtaccess::GetDriverTypeByWwn(port, &type); st != 0) return st;
  // Other driver types count as a successful refill with no entries, so the lookup ends in 72
  // rather than in an error.
  if (!DriverTypeKnowsNames(type)) return kOk;
  const auto fetch = core::HbaApi().GetFcpTargetMapping;
  if (fetch == nullptr) return kError;
  uint32_t capacity = kMappingCapacity;
  core::WorkList list;
  uint32_t status = kError;
  // Two rounds at most. With 100 mapped LUNs the first fetch asks for 32 and gets kMoreData with a
  // count of 100; the second allocates room for 101 and asks for 100. If the mapping grows again
  // in between, the second kMoreData ends as kError below.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Room for one more entry than asked, counted in 64 bits: a count the
    // library reports near 2^32 must not wrap to a list of no room.
    if (!list.Allocate(8 + (uint64_t{capacity} + 1) * sizeof(HBA_FCPSCSIENTRY))) return kBufferAllocation;
    auto* mapping = reinterpret_cast<HBA_FCPTARGETMAPPING*>(list.Data());
    mapping->NumberOfEntries = capacity;
    status = fetch(handle.get(), mapping);
    if (status != kMoreData) break;
    capacity = mapping->NumberOfEntries;
  }
  if (status != kOk) return kError;
  const auto* mapping = reinterpret_cast<const HBA_FCPTARGETMAPPING*>(list.Data());
  // The library's count is not taken beyond the room allocated: with a capacity of 32 and a
  // reported count of 40, 33 entries are read.
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(mapping->NumberOfEntries, uint64_t{capacity} + 1));
  try {
    for (uint32_t i = 0; i < n; ++i) {
      const HBA_FCPSCSIENTRY& e = mapping->entry[i];
      CachedName c;
      std::memcpy(c.target, e.FcpId.PortWWN.wwn, 8);
      c.fcpLun = e.FcpId.FcpLun;
      // Stops at 255 characters even if the field has no terminator, which also leaves room for
      // the terminator in the caller's 256 bytes.
      c.name.assign(e.ScsiId.OSDeviceName, strnlen(e.ScsiId.OSDeviceName, 255));
      cache.entries.push_back(std::move(c));
    }
  } catch (const std::bad_alloc&) {
    // A partly filled list must not survive: with the previous port and time still in place it
    // could pass for fresh and hide the missing LUNs.
    cache.entries.clear();
    cache.filledMs = 0;
    return kBufferAllocation;
  }
  // Port and time are set only once the list is complete, so they vouch for a full mapping.
  std::memcpy(cache.port, port, 8);
  cache.filledMs = plat::tickCountMs();
  return kOk;
}

// ---- READ CAPACITY (16) --------------------------------------------------------

void BuildReadCapacity16(uint8_t* block, uint64_t fcpLun) {
  // Layout of the 32-byte block: LUN in bytes 0-7, the read flag in byte 11, the 16-byte CDB in
  // bytes 12-27 and the expected data length in bytes 28-31. The CDB's allocation length ends in
  // its byte 13, so 32 fits there with the higher bytes left zero. It must match the length stored
  // at 28.
  std::memset(block, 0, 32);
  std::memcpy(block, &fcpLun, 8);
  block[11] = ZDL_FCP_READ_DATA;
  uint8_t* cdb = block + 12;
  cdb[0] = 0x9E;  // SERVICE ACTION IN (16)
  cdb[1] = 0x10;  // READ CAPACITY (16)
  cdb[13] = kCapacityResponse;
  plat::StoreU32(block, 28, kCapacityResponse);
}

// Virtual-port commands: 0 or a short transfer are done; REPORT LUNS too
// large for the buffer is 191; anything else 1.
uint32_t VpStatus(uint32_t driver, bool reportLuns) {
  // A CHECK CONDITION has no status of its own here; it comes out as 1 like other driver failures.
  if (driver == 0 || driver == kDriverShortTransfer) return kOk;
  if (reportLuns && driver == kDriverBufferTooSmall) return kInsufficientBuffer;
  return kError;
}

}  // namespace

uint32_t KVT_ScsiInquiry(Wwn port, Wwn target, uint64_t fcpLun, void* data, uint32_t size, void* sense,
                         uint32_t senseSize) {
  if (const uint32_t st = CheckBuffers(port, data, size, kInquiryMinimum, sense, senseSize)) return st;
  // The reply lands in local buffers first, so the caller's data stays untouched unless the
  // command succeeds. Exactly 252 bytes are copied then; a larger buffer keeps its old contents
  // past that.
  uint8_t response[kInquiryMinimum] = {}, senseData[kSenseRoom] = {};
  Handle handle(port);
  if (!handle.opened()) return kInvalidWwn;
  const auto send = core::HbaApi().SendScsiInquiry;
  if (send == nullptr) return kError;
  // The two zeros are the EVPD flag and the page code, which ask for standard INQUIRY data rather
  // than a vital product data page.
  const uint32_t st = send(handle.get(), HbaWwn(target), fcpLun, 0, 0, response, kInquiryMinimum, senseData, kSenseRoom);
  if (st == kOk) {
    std::memcpy(data, response, kInquiryMinimum);
    return kOk;
  }
  if (st == kHbaCheckCondition) {
    std::memcpy(sense, senseData, std::min(senseSize, kSenseRoom));
    return kCheckCondition;
  }
  // Other HBA API statuses go to the caller unchanged.
  return st;
}

uint32_t KVT_ScsiReadCapacity(Wwn port, Wwn target, uint64_t fcpLun, void* data, uint32_t size, void* sense,
                              uint32_t senseSize) {
  if (const uint32_t st = CheckBuffers(port, data, size, kCapacityMinimum, sense, senseSize)) return st;
  uint8_t response[kCapacityResponse] = {}, senseData[kSenseRoom] = {};
  uint32_t st;
  {
    // The inner scope closes the HBA API handle before the longer command below goes out through
    // the driver library.
    Handle handle(port);
    if (!handle.opened()) return kInvalidWwn;
    const auto send = core::HbaApi().SendReadCapacity;
    if (send == nullptr) return kError;
    st = send(handle.get(), HbaWwn(target), fcpLun, response, kCapacityResponse, senseData, kSenseRoom);
  }
  if (st == kHbaCheckCondition) {
    std::memcpy(sense, senseData, std::min(senseSize, kSenseRoom));
    return kCheckCondition;
  }
  if (st != kOk) return st;
  auto* out = static_cast<uint8_t*>(data);
  std::memcpy(out, response, 16);
  // The 10-byte command defines just 8 bytes of reply: last LBA and block length. The second half
  // is cleared so that it holds either zeros or the 16-byte command's last LBA.
  std::memset(out + 8, 0, 8);
  if (BigEndian32(out) == 0xFFFFFFFFu) {
    // Too large for the 10-byte command; a failed 16-byte one keeps its answer.
    uint8_t extended[16] = {}, extendedSense[kSenseRoom] = {};
    // Separate buffers keep a failure here from disturbing the 8 bytes already stored or the
    // caller's sense buffer.
    if (GetExtScsiReadCapacity(port, target, fcpLun, extended, sizeof extended, extendedSense, kSenseRoom) == kOk)
      std::memcpy(out, extended, 16);
  }
  return kOk;
}

uint32_t GetExtScsiReadCapacity(Wwn port, Wwn target, uint64_t fcpLun, void* data, uint32_t size, void* sense,
                                uint32_t senseSize) {
  TraceGeneral("\nGetScsiReadCapacity: in GetExtScsiReadCapacity for large LUN");
  // Target mode is not tested here; KVT_ScsiReadCapacity has done so before it calls. The board is
  // looked up before the buffers are checked, so an unknown port answers 5 even with null buffers.
  const int32_t board = core::GetBoardNumberFromWwn(port);
  if (board < 0) return kInvalidWwn;
  if (data == nullptr || sense == nullptr) return kNullBuffer;
  if (size < kCapacityMinimum || senseSize < kSenseMinimum) return kInsufficientBuffer;
  // Cleared in full, so bytes past the copied sense data read as zero.
  std::memset(sense, 0, senseSize);
  uint8_t command[32];
  BuildReadCapacity16(command, fcpLun);
  uint8_t response[kCapacityResponse] = {};
  uint8_t fcpResponse[kFcpResponseRoom] = {};
  uint32_t dataLength = sizeof response, responseLength = sizeof fcpResponse;
  const uint32_t st = SendFcpCmd(static_cast<uint32_t>(board), target, command, sizeof command, response, &dataLength,
                                 fcpResponse, &responseLength);
  if (st != 0) {
    TraceGeneral("\nGetExtScsiReadCapacity:  SendFcpCmd failed (%d)", static_cast<int>(st));
    return kError;
  }
  const uint8_t scsiStatus = fcpResponse[11];
  auto* out = static_cast<uint8_t*>(data);
  if (scsiStatus == kScsiGood) {
    // Rearranges the reply, which has the 8-byte last LBA first and the block length after it,
    // into the caller's record. A last LBA of 00 00 00 01 00 00 00 00 with block length 00 00 02
    // 00 becomes FF FF FF FF, 00 00 02 00, 00 00 00 01 00 00 00 00.
    std::memset(out, 0xFF, 4);
    std::memcpy(out + 4, response + 8, 4);
    std::memcpy(out + 8, response, 8);
    TraceGeneral("\nblock len %02x %02x %02x %02x  ", out[4], out[5], out[6], out[7]);
    TraceGeneral("num blocks %02x %02x %02x %02x %02x %02x %02x %02x", out[8], out[9], out[10], out[11], out[12],
                 out[13], out[14], out[15]);
    return kOk;
  }
  if (scsiStatus == kScsiCheckCondition) {
    // The sense data lies inside the 160-byte response: never more than
    // its 128 bytes, whatever length the target claims.
    const uint32_t claimed = plat::LoadU32(fcpResponse, 16);
    // With a 255-byte sense buffer, a claim of 18 copies 18 bytes and a claim of 200 copies 128.
    const uint32_t n = std::min({claimed, senseSize, kFcpSenseRoom});
    std::memcpy(sense, fcpResponse + kFcpSenseAt, n);
    TraceGeneral("\ncheck condition (%d bytes of sense data):", static_cast<int>(n));
    for (uint32_t i = 0; i < n; ++i) TraceGeneral(i % 8 == 0 ? "\n%02x " : "%02x ", fcpResponse[kFcpSenseAt + i]);
    return kCheckCondition;
  }
  TraceGeneral("\nerror status %d", scsiStatus);
  return kError;
}

uint32_t KVT_VpScsiInquiry(Wwn port, Wwn vport, Wwn target, uint64_t fcpLun, void* data, uint32_t size, void* sense,
                           uint32_t senseSize) {
  if (const uint32_t st = CheckBuffers(port, data, size, kInquiryMinimum, sense, senseSize)) return st;
  const int32_t board = core::GetBoardNumberFromWwn(port);
  if (board < 0) return kInvalidHandle;
  // The driver gets the caller's own buffers, and the lengths are local copies. After a short
  // transfer the caller sees success but not how many bytes arrived.
  uint32_t length = size, senseLength = senseSize;
  return VpStatus(ZDL_SendScsiInquiryByWWN(static_cast<uint32_t>(board), vport, target, fcpLun, 0, 0,
                                           static_cast<uint8_t*>(data), &length, static_cast<uint8_t*>(sense),
                                           &senseLength),
                  false);
}

uint32_t KVT_VpScsiReadCapacity(Wwn port, Wwn vport, Wwn target, uint64_t fcpLun, void* data, uint32_t size,
                                void* sense, uint32_t senseSize) {
  if (const uint32_t st = CheckBuffers(port, data, size, kCapacityMinimum, sense, senseSize)) return st;
  const int32_t board = core::GetBoardNumberFromWwn(port);
  if (board < 0) return kInvalidHandle;
  // The driver takes the LUN number of a peripheral or flat FCP LUN.
  uint8_t lunBytes[8];
  std::memcpy(lunBytes, &fcpLun, 8);
  // The top two bits of byte 0 are the addressing method and are masked off. Flat LUN bytes 41 2C
  // give 1 * 256 + 44 = 300; peripheral bytes 00 05 give 5.
  const uint32_t lun = (uint32_t{lunBytes[0]} & 0x3F) * 256 + lunBytes[1];
  uint32_t st = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Set again for each attempt, because the driver receives pointers to both lengths and may
    // have changed them.
    uint32_t length = size, senseLength = senseSize;
    st = ZDL_SendReadCapacityByWWN(static_cast<uint32_t>(board), vport, target, lun, static_cast<uint8_t*>(data),
                                   &length, static_cast<uint8_t*>(sense), &senseLength);
    if (VpStatus(st, false) == kOk) break;
  }
  return VpStatus(st, false);
}

uint32_t KVT_VpScsiReportLUNs(Wwn port, Wwn vport, Wwn target, void* data, uint32_t size, void* sense,
                              uint32_t senseSize) {
  if (const uint32_t st = CheckBuffers(port, data, size, kReportLunsMinimum, sense, senseSize)) return st;
  const int32_t board = core::GetBoardNumberFromWwn(port);
  if (board < 0) return kInvalidHandle;
  uint32_t length = size, senseLength = senseSize;
  // The flag true lets a driver answer of 3 reach the caller as 191, so it can retry with a larger
  // buffer.
  return VpStatus(ZDL_SendReportLUNsByWWN(static_cast<uint32_t>(board), vport, target, static_cast<uint8_t*>(data),
                                          &length, static_cast<uint8_t*>(sense), &senseLength),
                  true);
}

uint32_t KVT_GetLunAttributes(Wwn port, Wwn target, uint64_t fcpLun, uint8_t* entries, uint32_t* count,
                              uint16_t* size, uint16_t capacity) {
  *count = 0;
  *size = kListHead;
  if (core::IsWwnInTargetMode(port)) return kTargetMode;
  // Not even the list's count word fits: no list at all.
  if (capacity < kListHead) return kInsufficientBuffer;
  // A port that is not here is no empty list.
  if (core::GetBoardNumberFromWwn(port) < 0) return kInvalidWwn;
  // Each Put call returns where the next entry goes, or null when it could not be added, and
  // updates count and size; next must therefore be carried from one call to the next. A LUN that
  // doesn't answer a command just lacks the attributes drawn from it.
  uint8_t* next = entries;
  uint8_t inquiry[256] = {}, sense[kSenseRoom] = {};
  bool inquired = false;
  for (int attempt = 0; attempt < 2 && !inquired; ++attempt)
    inquired = KVT_ScsiInquiry(port, target, fcpLun, inquiry, 255, sense, kSenseRoom) == kOk;
  // The low five bits are the peripheral device type, 0 being a disk; the qualifier in the top
  // three bits is ignored.
  const bool disk = inquired && (inquiry[0] & 0x1F) == 0;
  if (inquired) {
    // KVT_ScsiInquiry fills 252 bytes, so the last three of these 255 are zeros from the
    // initialization.
    next = core::PutAttributeBytes(count, next, kAttrInquiry, inquiry, 255, size, capacity);
    if (next == nullptr) return kInsufficientBuffer;
  }
  char name[256] = {};
  if (GetLunDeviceName(port, target, fcpLun, name) == kOk && name[0] != '\0') {
    next = core::PutAttributeString(count, next, kAttrDeviceName, name, size, capacity);
    if (next == nullptr) return kInsufficientBuffer;
  }
  if (!disk) return kOk;
  uint8_t capacityRecord[16] = {};
  bool read = false;
  // The second attempt gets past a one-time CHECK CONDITION, such as a unit attention after a
  // reset.
  for (int attempt = 0; attempt < 2 && !read; ++attempt)
    read = KVT_ScsiReadCapacity(port, target, fcpLun, capacityRecord, 16, sense, kSenseRoom) == kOk;
  if (!read) return kOk;
  next = core::PutAttributeBytes(count, next, kAttrCapacity, capacityRecord, 16, size, capacity);
  if (next == nullptr) return kInsufficientBuffer;
  next = core::PutAttributeUint32(count, next, kAttrBlockLength, BigEndian32(capacityRecord + 4), size, capacity);
  if (next == nullptr) return kOk;
  // The last LBA is one less than the number of blocks: 00 00 03 E7 gives 999, a disk of 1000
  // blocks. FF FF FF FF marks a value held in bytes 8-15 instead.
  const uint64_t lastLba = BigEndian32(capacityRecord) == 0xFFFFFFFFu ? BigEndian64(capacityRecord + 8)
                                                                       : BigEndian32(capacityRecord);
  core::PutAttributeUint64(count, next, kAttrLastLba, lastLba, size, capacity);
  return kOk;
}

uint32_t GetLunDeviceName(Wwn port, Wwn target, uint64_t fcpLun, char* name) {
  // A miss in the cached list forces one refill, so a LUN mapped since the last fill is still
  // found. Other failures are returned without a second try.
  const uint32_t st = LookupLunDeviceName(port, target, fcpLun, name, false);
  return st == kWwnNotFound ? LookupLunDeviceName(port, target, fcpLun, name, true) : st;
}

uint32_t LookupLunDeviceName(Wwn port, Wwn target, uint64_t fcpLun, char* name, bool refresh) {
  name[0] = '\0';
  NameCache& cache = Names();
  // Held through the refill as well, so other lookups wait while the library is asked. The mutex
  // is not recursive: RefillNames must not call back into these lookups.
  std::lock_guard<std::mutex> lock(cache.mu);
  // An empty list is never fresh. At an age of exactly 300000 ms the list is still used; one
  // millisecond later it is read again.
  const bool fresh = !cache.entries.empty() && !refresh && std::memcmp(cache.port, port, 8) == 0 &&
                     plat::tickCountMs() - cache.filledMs <= kCacheLifetimeMs;
  if (!fresh) {
    if (const uint32_t st = RefillNames(cache, port); st != kOk) return st;
  }
  for (const CachedName& c : cache.entries) {
    // The LUN is compared as the raw 8-byte value, so the caller must pass it in the same byte
    // layout as the mapping has.
    if (std::memcmp(c.target, target, 8) != 0 || c.fcpLun != fcpLun) continue;
    std::snprintf(name, 256, "%s", c.name.c_str());
    return kOk;
  }
  return kWwnNotFound;
}

void ForgetLunDeviceNames() {
  NameCache& cache = Names();
  std::lock_guard<std::mutex> lock(cache.mu);
  // Emptying the list is enough to make the next lookup refill, since an empty one is not taken as
  // fresh.
  cache.entries.clear();
  cache.filledMs = 0;
}

uint32_t _IntGetComstarPortStatistics(uint32_t /*board*/, ComstarPortStatistics* /*statistics*/) {
  return kTargetMode;
}

}  // namespace storage
