// What the collectors share: attribute lookups in the lists of the
// management operations, the trace line of a host, and the two-step read of
// a variable-length list.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/AttributeList.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "report/Records.h"
#include "report/ReportText.h"

namespace report {

struct AttributeReader {
  const uint8_t* list;
  uint32_t size;
  bool Find(uint16_t id, const uint8_t** value, uint16_t* length) const {
    return core::FindAttribute(list, id, value, length, size) == core::kAttrStatusOk;
  }
  bool Has(uint16_t id) const {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    return Find(id, &v, &n);
  }
  // A 32-bit number from a value of 4 bytes (16-bit from 2); other lengths
  // read as 0.
  bool U32(uint16_t id, uint32_t* out) const {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!Find(id, &v, &n)) return false;
    *out = n == 4 ? plat::LoadU32(v, 0) : n == 2 ? plat::LoadU16(v, 0) : 0;
    return true;
  }
  // Strictly a 4-byte value (other lengths 0).
  bool Word(uint16_t id, uint32_t* out) const {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!Find(id, &v, &n)) return false;
    *out = n == 4 ? plat::LoadU32(v, 0) : 0;
    return true;
  }
  bool U64(uint16_t id, uint64_t* out) const {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!Find(id, &v, &n)) return false;
    *out = n >= 8 ? plat::LoadU64(v, 0) : n >= 4 ? plat::LoadU32(v, 0) : 0;
    return true;
  }
  bool TextOf(uint16_t id, size_t width, Text* out) const {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!Find(id, &v, &n)) return false;
    PutNarrow(*out, reinterpret_cast<const char*>(v), n, width);
    return true;
  }
  bool CopyText(uint16_t id, char* out, size_t maxChars) const {
    const uint8_t* v = nullptr;
    uint16_t n = 0;
    if (!Find(id, &v, &n)) return false;
    const size_t len = std::min<size_t>(strnlen(reinterpret_cast<const char*>(v), n), maxChars);
    memcpy(out, v, len);
    out[len] = '\0';
    return true;
  }
  bool Bytes(uint16_t id, const uint8_t** value, uint16_t* length) const { return Find(id, value, length); }
};

// An attribute list buffer of the management operations.
struct AttributeBuffer {
  explicit AttributeBuffer(uint32_t bytes) : data(bytes, 0) {}
  RM_AttributeList* list() { return reinterpret_cast<RM_AttributeList*>(data.data()); }
  uint32_t size() const { return static_cast<uint32_t>(data.size()); }
  AttributeReader reader() const { return AttributeReader{data.data(), static_cast<uint32_t>(data.size())}; }
  std::vector<uint8_t> data;
};

// The trace line of a collector, with the host's name (25 characters).
void TraceHost(const char* format, const HostRecord& host);

// The text of the port state numbers (attributes 0x306, 0x322).
const char* PortStateText(uint32_t state);
// 1 "iSCSI", 2 "FCoE", 3 "NIC", any other 'other'.
const char* CnaTypeText(uint32_t type, const char* other);

// A collection step that runs out of memory fails alone (1): the records
// it had made stay and the collection goes on with the next step.
template <typename Fn>
uint32_t OneStep(Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return kStatusError;
  }
}
template <typename Fn>
void OneVoidStep(Fn&& fn) {
  OneStep([&] {
    fn();
    return kStatusOk;
  });
}

// The numbers 0-7 of the bits set, ascending, joined by ",".
std::string FormatPriorityList(uint32_t bitmap);

// Reads a list whose first 32-bit word is the entry count: room for
// 'first' entries, then, when the call answers one of 'retry', once more
// with room for the count it asked for. 'prepare' sets the request words
// of each buffer (count first). Returns the last status and the buffer.
template <typename Call, typename Prepare>
uint32_t ReadList(uint32_t headerBytes, uint32_t entryBytes, uint32_t first, std::initializer_list<uint32_t> retry,
                  std::vector<uint8_t>* buffer, Prepare&& prepare, Call&& call) {
  buffer->assign(headerBytes + static_cast<size_t>(first) * entryBytes, 0);
  prepare(*buffer, first);
  uint32_t status = call(buffer->data());
  if (std::find(retry.begin(), retry.end(), status) == retry.end()) return status;
  const uint32_t needed = plat::LoadU32(buffer->data(), 0);
  // A count a reply could never hold is refused (the first read already
  // failed): at most 16 MiB of entries.
  if (entryBytes == 0 || static_cast<uint64_t>(needed) * entryBytes > (16u << 20)) return status;
  buffer->assign(headerBytes + static_cast<size_t>(needed) * entryBytes, 0);
  prepare(*buffer, needed);
  return call(buffer->data());
}

}  // namespace report
