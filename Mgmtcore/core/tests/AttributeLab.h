// The attribute builders over simulated labs: a lab started as the library
// starts (ModelLab), and the built lists read back entry by entry.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ModelLab.h"
#include "base/AttributeCatalog.h"
#include "base/AttributeList.h"

namespace attrtest {

struct Entry {
  uint16_t id;
  std::vector<uint8_t> value;

  uint32_t u32() const {
    uint32_t v = 0;
    std::memcpy(&v, value.data(), std::min<size_t>(4, value.size()));
    return v;
  }
  uint64_t u64() const {
    uint64_t v = 0;
    std::memcpy(&v, value.data(), std::min<size_t>(8, value.size()));
    return v;
  }
  std::string text() const {
    const char* chars = reinterpret_cast<const char*>(value.data());
    return std::string(chars, ::strnlen(chars, value.size()));
  }
};

// A list built into a caller's buffer by a builder of the contract
// (first entry at +4, count, size, capacity).
struct BuiltList {
  uint32_t status = 0;
  uint32_t count = 0;
  uint16_t size = 0;
  std::vector<uint8_t> buffer;
  std::vector<Entry> entries;

  std::vector<uint16_t> ids() const {
    std::vector<uint16_t> out;
    for (const Entry& e : entries) out.push_back(e.id);
    return out;
  }
  const Entry* find(uint16_t id) const {
    for (const Entry& e : entries)
      if (e.id == id) return &e;
    return nullptr;
  }
  size_t occurrences(uint16_t id) const {
    size_t n = 0;
    for (const Entry& e : entries) n += e.id == id;
    return n;
  }
};

// Runs a builder over a buffer of 'bufferSize' bytes and reads back the
// 'count' entries it wrote (whatever the status).
template <typename Builder>
BuiltList Build(Builder builder, uint32_t bufferSize = 8192) {
  BuiltList list;
  list.buffer.assign(bufferSize + 4, 0xEE);
  list.status = builder(list.buffer.data() + 4, &list.count, &list.size, core::AttributeCapacity(bufferSize));
  const uint8_t* at = list.buffer.data() + 4;
  for (uint32_t i = 0; i < list.count; ++i) {
    uint16_t id, length;
    const uint8_t* value;
    at = core::GetNextAttribute(at, &id, &value, &length);
    list.entries.push_back(Entry{id, std::vector<uint8_t>(value, value + length)});
  }
  return list;
}

// Every entry has a row of its list kind and a length that fits the row's
// value kind.
inline void ExpectCatalogued(const BuiltList& list, core::AttrList kind) {
  for (const Entry& e : list.entries) {
    const core::AttributeInfo* row = core::FindAttributeInfo(kind, e.id);
    ASSERT_NE(row, nullptr) << "id 0x" << std::hex << e.id << " has no row";
    const size_t n = e.value.size();
    switch (row->kind) {
      case core::AttrKind::U16: EXPECT_EQ(n, 2u) << std::hex << e.id; break;
      case core::AttrKind::U32: EXPECT_EQ(n, 4u) << std::hex << e.id; break;
      case core::AttrKind::U64: EXPECT_EQ(n, 8u) << std::hex << e.id; break;
      case core::AttrKind::Bytes:
        if (row->bytes != 0) {
          EXPECT_EQ(n, row->bytes) << std::hex << e.id;
        }
        break;
      case core::AttrKind::Text:
      case core::AttrKind::WideText:
        EXPECT_EQ(n % 4, 0u) << std::hex << e.id;
        EXPECT_GE(n, 4u) << std::hex << e.id;
        break;
    }
  }
}

inline std::string Hex(const std::vector<uint16_t>& ids) {
  std::string s;
  char b[8];
  for (uint16_t id : ids) {
    std::snprintf(b, sizeof b, "0x%X ", id);
    s += b;
  }
  return s;
}

}  // namespace attrtest
