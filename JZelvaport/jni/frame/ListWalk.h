// Reading the attribute lists the management library fills: a u32 count,
// then entries of a u16 id, a u16 value length and the value. The walk
// never leaves the bytes the caller names (the buffer, or less when the
// library wrote back a smaller size), whatever the count and lengths claim.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mgmtcore/rm_api.h"

namespace jnibridge {

// The value of the first entry with 'id' within the first 'bytes' bytes of
// 'list': its address, its length in '*length' and 0 in '*status'. Null, and
// both outputs unchanged, when no whole entry has the id.
const uint8_t* findTlv(const RM_AttributeList* list, size_t bytes, uint16_t id, uint16_t* length,
                       uint32_t* status);

// One filled list: the buffer and the size the library wrote back. The list
// is walked once, as findTlv walks it, into an index by id: a page asks for
// some seventy ids.
class AttributeList {
 public:
  AttributeList(const void* buffer, size_t bufferBytes, uint32_t sizeWritten);

  std::optional<std::span<const uint8_t>> find(uint16_t id) const;
  // A value shorter than its form reads as missing.
  std::optional<uint32_t> u32(uint16_t id) const;
  std::optional<uint64_t> u64(uint16_t id) const;
  // The first 'n' bytes of the value.
  std::optional<std::span<const uint8_t>> bytes(uint16_t id, size_t n) const;
  // A text value: its bytes up to the first NUL, never past the value.
  std::optional<std::string_view> text(uint16_t id) const;

 private:
  static constexpr size_t kBuckets = 256;  // by the id's low byte: one list's ids rarely share it
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Entry {
    uint16_t id;
    uint16_t length;
    uint32_t at;    // the value's offset
    uint32_t next;  // the next entry of the bucket, in list order
  };
  const uint8_t* base_;
  std::vector<Entry> entries_;  // in list order
  std::array<uint32_t, kBuckets> heads_;  // each bucket's first entry
};

}  // namespace jnibridge
