#include "access/MiniportRequests.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kvtaccess {
namespace {

constexpr uint32_t kParamEntryCount = 64;

// Keep only the table entries whose flags word is set, packed from slot 0.
void PackFlaggedEntries(uint8_t* table, uint32_t entrySize, uint32_t flagsOffset) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < kParamEntryCount; ++i) {
    uint8_t* entry = table + 4 + i * entrySize;
    uint16_t flags;
    std::memcpy(&flags, entry + flagsOffset, 2);
    if (flags == 0) continue;
    if (kept != i) std::memmove(table + 4 + kept * entrySize, entry, entrySize);
    ++kept;
  }
  std::memset(table + 4 + kept * entrySize, 0, (kParamEntryCount - kept) * entrySize);
  std::memcpy(table, &kept, 4);
}

int ParamTableRequest(void* table, plat::dev::Handle handle, int all, uint32_t controlCode, uint32_t tableSize,
                      uint32_t entrySize, uint32_t flagsOffset) {
  MiniportFrame frame(kFixedRequestSize, controlCode);
  frame.PutBytes(0, table, tableSize);
  // A refused read leaves the table as the driver found it: no list.
  if (!frame.Send(handle) || frame.ReturnCode() != 0) return -1;
  auto* out = static_cast<uint8_t*>(table);
  frame.CopyOut(0, out, tableSize);
  if (!all) PackFlaggedEntries(out, entrySize, flagsOffset);
  return 0;
}

uint32_t AdapterInfoRequest(plat::dev::Handle handle, void* buffer, uint32_t size) {
  MiniportFrame frame(size + kPayloadOffset, kMpGetAdapterInfo, 30);
  frame.Put<uint32_t>(0, 1);
  if (!frame.Send(handle)) return 0xFFFF;
  switch (frame.ReturnCode()) {
    case 0:
      frame.CopyOut(0, buffer, size);
      return 0;
    case 1:
      frame.CopyOut(0, buffer, std::min<uint32_t>(4, size));
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    default:
      return 0xFFFE;
  }
}

int BindingListRequest(void* list, plat::dev::Handle handle, uint16_t capacity, uint32_t total) {
  MiniportFrame frame(total, kMpGetBindingList);
  frame.Put<uint16_t>(0, capacity == 0 ? 1 : capacity);
  if (!frame.Send(handle)) return -1;
  const uint16_t count = frame.Get<uint16_t>(0);
  const uint32_t copy = std::min<uint32_t>(capacity, count) * kBindingEntrySize + 4;
  frame.CopyOut(0, list, copy);
  return 0;
}

}  // namespace

namespace {

// Request buffers this thread gave up, kept for its next requests: a
// mailbox or memory request is a fixed 8 KiB frame, and a download sends
// tens of thousands of them. A kept buffer is zero-filled again only where
// its request wrote (zeroing the whole frame would cost more than the rest
// of a mailbox request). Large ones are not kept.
constexpr size_t kSpareBuffers = 4;
constexpr size_t kLargestSpare = 64 * 1024;
thread_local bool tSparesGone = false;  // the thread is ending: keep nothing
struct SpareBuffers {
  std::vector<std::vector<uint8_t>> kept;  // each zero-filled
  ~SpareBuffers() { tSparesGone = true; }
};
thread_local SpareBuffers tSpares;

// A zero-filled buffer of 'size' bytes.
std::vector<uint8_t> TakeBuffer(size_t size) {
  if (!tSparesGone && !tSpares.kept.empty() && size <= kLargestSpare) {
    std::vector<uint8_t> buffer = std::move(tSpares.kept.back());
    tSpares.kept.pop_back();
    buffer.resize(size);  // the bytes it gains are zero, those it keeps already were
    return buffer;
  }
  return std::vector<uint8_t>(size);
}

// Whether the thread keeps 'buffer' (then zero-filled again) for its next request.
bool Keeps(const std::vector<uint8_t>& buffer) {
  return !tSparesGone && buffer.capacity() <= kLargestSpare && tSpares.kept.size() < kSpareBuffers;
}

}  // namespace

MiniportFrame::MiniportFrame(uint32_t totalSize, uint32_t controlCode, uint32_t timeoutSeconds,
                             std::string_view signature)
    : buffer_(TakeBuffer(std::max(totalSize, kPayloadOffset))) {
  plat::dev::initSrbHeader(buffer_.data(), static_cast<uint32_t>(buffer_.size()), signature, controlCode,
                           timeoutSeconds);
}

MiniportFrame::~MiniportFrame() {
  if (!Keeps(buffer_)) return;
  for (size_t i = 0; i < spans_; ++i) {
    const size_t end = std::min(dirty_[i].end, buffer_.size());
    if (dirty_[i].begin < end) std::memset(buffer_.data() + dirty_[i].begin, 0, end - dirty_[i].begin);
  }
  tSpares.kept.push_back(std::move(buffer_));
}

bool MiniportFrame::Send(plat::dev::Handle handle) {
  uint32_t returned = 0;
  const bool sent = plat::dev::ioControl(handle, plat::dev::IOCTL_SCSI_MINIPORT, buffer_.data(), Size(),
                                         buffer_.data(), Size(), &returned);
  // A device writes no byte past the count it returns; a failed request
  // may have written anywhere.
  MarkDirty(0, sent ? returned : Size());
  return sent;
}

uint32_t MiniportFrame::ReturnCode() const {
  return reinterpret_cast<const plat::dev::SRB_IO_CONTROL*>(buffer_.data())->ReturnCode;
}

int GetMiniportHbaInfo(MiniportAdapterRecord* record, plat::dev::Handle handle) {
  if (record == nullptr) return -1;
  MiniportFrame frame(kFixedRequestSize, kMpGetHbaInfo);
  if (!frame.Send(handle)) return -1;
  frame.CopyOut(0, record, sizeof *record);
  return 0;
}

int GetMiniportHbaApiData(plat::dev::Handle handle, uint8_t* record) {
  if (record == nullptr) return 1;
  try {
    MiniportFrame frame(kPayloadOffset + kHbaApiDataSize, kMpGetHbaApiData, 30, kHbaApiSignature);
    if (!frame.Send(handle)) return 1;
    frame.CopyOut(0, record, kHbaApiDataSize);
    return 0;
  } catch (const std::bad_alloc&) {
    return 193;
  }
}

uint32_t GetMiniportAdapterInfo(plat::dev::Handle handle, void* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0xFFFD;
  // The frame holds the header, the reserved word and 'size' bytes.
  if (size > 0xFFFFFFFFu - kPayloadOffset) return 193;
  try {
    return AdapterInfoRequest(handle, buffer, size);
  } catch (const std::bad_alloc&) {
    return 193;
  }
}



int GetMiniportBindingList(void* list, plat::dev::Handle handle) {
  if (list == nullptr) return -1;
  uint16_t capacity;
  std::memcpy(&capacity, list, 2);
  const uint32_t total = capacity == 0 ? 72 : 72 + kBindingEntrySize * (capacity - 1u);
  try {
    return BindingListRequest(list, handle, capacity, total);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}



int GetMiniportParamTable(void* table, plat::dev::Handle handle, int all) {
  if (table == nullptr) return -1;
  return ParamTableRequest(table, handle, all, kMpGetParamTable, kParamTableSize, 116, 32);
}

int GetSli2MiniportParamTable(void* table, plat::dev::Handle handle, int all) {
  if (table == nullptr) return -1;
  return ParamTableRequest(table, handle, all, kMpGetSli2ParamTable, kSli2ParamTableSize, 132, 48);
}

int SetMiniportDynamicParam(const char* text, plat::dev::Handle handle, uint32_t* result) {
  if (result != nullptr) *result = 0;
  if (text == nullptr) return -1;
  MiniportFrame frame(kFixedRequestSize, kMpSetDynamicParam);
  const size_t length = std::strlen(text);
  if (length + 1 > frame.PayloadRoom()) return -1;
  frame.PutBytes(0, text, static_cast<uint32_t>(length + 1));
  if (!frame.Send(handle)) return -1;
  // The driver's answer to the text (2: virtual ports stand in the way,
  // any other non-zero code: the driver refused it).
  if (result != nullptr) *result = frame.ReturnCode();
  return 0;
}

int AddMiniportBinding(const void* entry, plat::dev::Handle handle) {
  if (entry == nullptr) return -1;
  MiniportFrame frame(kFixedRequestSize, kMpAddBinding);
  frame.PutBytes(0, entry, 16);
  if (!frame.Send(handle)) return -1;
  return static_cast<int>(frame.ReturnCode());
}

}  // namespace kvtaccess
