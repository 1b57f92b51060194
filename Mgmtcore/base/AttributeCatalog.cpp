#include "base/AttributeCatalog.h"

#include <array>

namespace core {

namespace {

constexpr bool Plain = false;
constexpr bool Secret = true;

constexpr AttributeInfo kCatalog[] = {
#define KVT_ATTR(list, id, kind, bytes, label, wire, secret, meaning) \
  {AttrList::list, id, AttrKind::kind, bytes, label, AttrWire::wire, secret, meaning},
#include "base/AttributeCatalog.def"
#undef KVT_ATTR
};

// Lists of the current numbering, whose ids do not overlap.
bool currentNumbering(AttrList list) {
  return list == AttrList::Server || list == AttrList::Hba || list == AttrList::Port ||
         list == AttrList::Statistics || list == AttrList::Lun;
}

constexpr size_t kIndexSize = 0x700;
constexpr uint16_t kNoRow = 0xFFFF;

// Row index by id for the current numbering, built once.
const std::array<uint16_t, kIndexSize>& currentIndex() {
  static const std::array<uint16_t, kIndexSize> index = [] {
    std::array<uint16_t, kIndexSize> built{};
    built.fill(kNoRow);
    for (size_t i = 0; i < std::size(kCatalog); ++i) {
      const AttributeInfo& row = kCatalog[i];
      if (currentNumbering(row.list) && row.id < kIndexSize && built[row.id] == kNoRow) {
        built[row.id] = static_cast<uint16_t>(i);
      }
    }
    return built;
  }();
  return index;
}

const AttributeInfo* findExact(AttrList list, uint16_t id) {
  if (currentNumbering(list)) {
    const AttributeInfo* row = FindAttributeInfo(id);
    return row != nullptr && row->list == list ? row : nullptr;
  }
  for (const AttributeInfo& row : kCatalog) {
    if (row.list == list && row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace

std::span<const AttributeInfo> AttributeCatalog() { return kCatalog; }

const AttributeInfo* FindAttributeInfo(uint16_t id) {
  if (id >= kIndexSize) return nullptr;
  uint16_t i = currentIndex()[id];
  return i == kNoRow ? nullptr : &kCatalog[i];
}

const AttributeInfo* FindAttributeInfo(AttrList list, uint16_t id) {
  if (const AttributeInfo* row = findExact(list, id)) return row;
  if (list == AttrList::Discovery) {
    // The discovery list also carries a few port ids (discovered ports,
    // port states, SR-IOV state).
    if ((id & 0xFF00) == 0x300) return findExact(AttrList::Port, id);
    return findExact(AttrList::Hba, id);
  }
  if (list == AttrList::Port && (id & 0xFF00) == 0x200) return findExact(AttrList::Hba, id);
  return nullptr;
}

const char* AttributeLabel(AttrList list, uint16_t id) {
  const AttributeInfo* row = FindAttributeInfo(list, id);
  return row != nullptr ? row->label : "";
}

}  // namespace core
