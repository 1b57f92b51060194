// Miniport requests on the management library's own device handles: the
// request frame (SRB_IO_CONTROL header, payload from byte 32) and the
// requests that read a board's adapter record, its HBA API data and
// adapter information, and that carry driver parameters and bindings.
//
// Every request has its own zero-filled buffer, uses it as input and
// output of IOCTL_SCSI_MINIPORT and gives it up before returning (the
// thread keeps a few for its next requests, cleaned again where the last
// request wrote; the adapter-record request keeps a frame of its own).
#pragma once
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "plat/device.h"

namespace kvtaccess {

// Miniport control codes of the management library's drivers.
enum MiniportCode : uint32_t {
  kMpResetAdapter = 0x80010006,
  kMpGetHbaInfo = 0x80010100,
  kMpIssueMbox = 0x80010106,
  kMpEnterDriverMode2 = 0x80010107,
  kMpReadCtlReg = 0x80010108,
  kMpWriteCtlReg = 0x80010109,
  kMpReadMem = 0x8001010a,
  kMpWriteMem = 0x8001010b,
  kMpSetDynamicParam = 0x80010116,
  kMpGetParamTable = 0x80010117,
  kMpGetBindingList = 0x8001011e,
  kMpGetAdapterInfo = 0x80010136,
  kMpGetHbaApiData = 0x80010203,
  kMpAddBinding = 0x80010304,
  kMpGetSli2ParamTable = 0x40000117,
};
// Plain device control of the SLI-2 port driver: reset the adapter.
inline constexpr uint32_t kPortDriverReset = 0x23082C;

inline constexpr char kMiniportSignature[] = "ZK7300";
inline constexpr char kHbaApiSignature[] = "HBAAPI";
inline constexpr uint32_t kSrbHeaderSize = 28;
inline constexpr uint32_t kPayloadOffset = 32;
// Requests of fixed size.
inline constexpr uint32_t kFixedRequestSize = 8488;

// One request buffer: header, a reserved word, the payload.
class MiniportFrame {
 public:
  MiniportFrame(uint32_t totalSize, uint32_t controlCode, uint32_t timeoutSeconds = 20,
                std::string_view signature = kMiniportSignature);
  ~MiniportFrame();
  MiniportFrame(const MiniportFrame&) = delete;
  MiniportFrame& operator=(const MiniportFrame&) = delete;
  // Sends the frame (in and out the same buffer). False when the device
  // request fails.
  bool Send(plat::dev::Handle handle);
  uint32_t ReturnCode() const;
  // Writable payload: the caller may write anywhere, so the whole frame is
  // cleaned when it is given up. Prefer PutBytes, which marks only its bytes.
  uint8_t* Payload() {
    MarkDirty(0, buffer_.size());
    return buffer_.data() + kPayloadOffset;
  }
  const uint8_t* Payload() const { return buffer_.data() + kPayloadOffset; }
  // 'n' bytes from 'data' at a payload offset (nothing when they do not fit).
  void PutBytes(uint32_t payloadOffset, const void* data, uint32_t n);
  // 'n' answer bytes at a payload offset into 'out' (they must fit).
  void CopyOut(uint32_t payloadOffset, void* out, uint32_t n) const {
    std::memcpy(out, buffer_.data() + kPayloadOffset + payloadOffset, n);
  }
  uint32_t PayloadRoom() const { return static_cast<uint32_t>(buffer_.size()) - kPayloadOffset; }
  uint32_t Size() const { return static_cast<uint32_t>(buffer_.size()); }
  template <typename T>
  void Put(uint32_t payloadOffset, T value);
  template <typename T>
  T Get(uint32_t payloadOffset) const;

 private:
  void MarkDirty(size_t begin, size_t end);

  std::vector<uint8_t> buffer_;
  // The byte ranges this request may have changed: its header, what the
  // caller put, what the device answered (a mailbox request changes its
  // first bytes and one word past 4 KiB). The rest is still zero.
  struct Span {
    size_t begin, end;
  };
  static constexpr size_t kSpans = 4;
  Span dirty_[kSpans] = {{0, kPayloadOffset}};
  size_t spans_ = 1;
};

// The 480-byte adapter record of control code 0x80010100. Only the fields
// named here are read; the driver's other bytes are carried unread.
struct MiniportAdapterRecord {
  uint8_t portWwn[8];        // 0: the port's WWN (this driver family puts it first)
  uint32_t portId;           // 8
  uint32_t linkTransitions;  // 12: the counter the statistics builder reports
  uint8_t driverBytes16[176];
  uint32_t pciBus;           // 192
  uint32_t pciSlot;          // 196: device bits 0-4, function bits 5-7
  uint8_t pciConfig[256];    // 200: vendor id at 200, device id at 202
  uint64_t controlRegBase;   // 456
  uint8_t driverBytes464[8];
  uint64_t memoryBase;       // 472
};
static_assert(sizeof(MiniportAdapterRecord) == 480, "adapter record");
static_assert(offsetof(MiniportAdapterRecord, pciConfig) == 200);
static_assert(offsetof(MiniportAdapterRecord, controlRegBase) == 456);
static_assert(offsetof(MiniportAdapterRecord, memoryBase) == 472);

inline constexpr uint32_t kHbaApiDataSize = 2192;
inline constexpr uint32_t kAdapterInfoRecordSize = 616;
inline constexpr uint32_t kBindingEntrySize = 36;
inline constexpr uint32_t kParamTableSize = 7428;      // u32 count, 64 x 116-byte entries
inline constexpr uint32_t kSli2ParamTableSize = 8452;  // u32 count, 64 x 132-byte entries

// 0, or -1 when the request fails.
int GetMiniportHbaInfo(MiniportAdapterRecord* record, plat::dev::Handle handle);
// 0 with the 2192-byte HBA API adapter-attributes record (driver version
// text at byte 1160, driver name at byte 1936); 1 when the request fails;
// 193 without memory.
int GetMiniportHbaApiData(plat::dev::Handle handle, uint8_t* record);
// The adapter information record ('size' bytes, callers use 616):
// 0 copied; 1 only the driver's size hint (first 4 bytes) copied; 2 or 3
// the driver's refusals; 0xFFFE another ReturnCode; 0xFFFF the request
// failed; 0xFFFD null buffer or size 0; 193 without memory.
uint32_t GetMiniportAdapterInfo(plat::dev::Handle handle, void* buffer, uint32_t size);

// Requests carried for the driver-parameter and binding code.
// 'list' starts with a u16 capacity (36-byte entries) and a u16; receives
// the u16 count, u16 binding flags and min(capacity, count) entries.
int GetMiniportBindingList(void* list, plat::dev::Handle handle);
// 'table' is 7428 bytes. Without 'all' only the entries whose flags word
// (entry offset 32) is not 0 are kept, packed, and the count set to them.
int GetMiniportParamTable(void* table, plat::dev::Handle handle, int all);
// The same with 8452 bytes, 132-byte entries, flags word at entry offset 48.
int GetSli2MiniportParamTable(void* table, plat::dev::Handle handle, int all);
// Sends a NUL-terminated parameter text; *result is 0, or 2 when the
// driver's ReturnCode is 2. -1 when the request fails or the text does not
// fit the payload.
int SetMiniportDynamicParam(const char* text, plat::dev::Handle handle, uint32_t* result);
// Sends a 16-byte binding entry; the driver's ReturnCode, -1 on failure.
int AddMiniportBinding(const void* entry, plat::dev::Handle handle);

inline void MiniportFrame::MarkDirty(size_t begin, size_t end) {
  for (size_t i = 0; i < spans_; ++i) {
    Span& s = dirty_[i];
    if (begin <= s.end && s.begin <= end) {  // overlaps or touches: one span
      s = {std::min(s.begin, begin), std::max(s.end, end)};
      return;
    }
  }
  if (spans_ < kSpans) {
    dirty_[spans_++] = {begin, end};
    return;
  }
  Span& last = dirty_[kSpans - 1];  // no room: the last span grows over the gap
  last = {std::min(last.begin, begin), std::max(last.end, end)};
}

inline void MiniportFrame::PutBytes(uint32_t payloadOffset, const void* data, uint32_t n) {
  const size_t end = size_t(kPayloadOffset) + payloadOffset + n;
  if (n == 0 || end > buffer_.size()) return;
  std::memcpy(buffer_.data() + kPayloadOffset + payloadOffset, data, n);
  MarkDirty(end - n, end);
}

template <typename T>
void MiniportFrame::Put(uint32_t payloadOffset, T value) {
  const size_t end = size_t(kPayloadOffset) + payloadOffset + sizeof(T);
  if (end > buffer_.size()) return;
  std::memcpy(buffer_.data() + kPayloadOffset + payloadOffset, &value, sizeof(T));
  MarkDirty(end - sizeof(T), end);
}
template <typename T>
T MiniportFrame::Get(uint32_t payloadOffset) const {
  T value{};
  if (kPayloadOffset + payloadOffset + sizeof(T) <= buffer_.size())
    std::memcpy(&value, buffer_.data() + kPayloadOffset + payloadOffset, sizeof(T));
  return value;
}

}  // namespace kvtaccess
