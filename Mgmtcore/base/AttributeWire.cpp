#include "base/AttributeWire.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/AttributeCatalog.h"

namespace core {

namespace {

uint32_t widthOf(AttrWire wire) {
  switch (wire) {
    case AttrWire::Swap32: return 4;
    case AttrWire::Swap64: return 8;
    case AttrWire::AsIs: break;
  }
  return 0;
}

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

void reverse(uint8_t* p, uint32_t n) { std::reverse(p, p + n); }

// Network order is big-endian; on a big-endian host nothing moves.
constexpr bool kHostIsLittleEndian = (std::endian::native == std::endian::little);

template <typename WidthOf>
void swapList(void* list, uint16_t size, uint16_t direction, WidthOf valueWidth) {
  if (list == nullptr || size < 4 || !kHostIsLittleEndian) return;
  auto* base = static_cast<uint8_t*>(list);
  uint32_t count;
  std::memcpy(&count, base, 4);
  reverse(base, 4);
  if (direction == kWireToHost) std::memcpy(&count, base, 4);
  uint32_t offset = 4;
  for (uint32_t i = 0; i < count && offset + 4 <= size; ++i) {
    uint16_t id, length;
    std::memcpy(&id, base + offset, 2);
    std::memcpy(&length, base + offset + 2, 2);
    if (direction == kWireToHost) {
      id = swap16(id);
      length = swap16(length);
    }
    if (offset + 4 + uint32_t{length} > size) break;
    reverse(base + offset, 2);
    reverse(base + offset + 2, 2);
    uint32_t width = valueWidth(id);
    if (width != 0 && width == length) reverse(base + offset + 4, width);
    offset += 4 + length;
  }
}

}  // namespace

uint32_t AttributeWireWidth(uint16_t id) {
  if (id >= 0x400 && id <= 0x4FF) return 8;
  const AttributeInfo* row = FindAttributeInfo(id);
  return row != nullptr ? widthOf(row->wire) : 0;
}

void SwapAttributeList(void* list, uint16_t size, uint16_t direction) {
  swapList(list, size, direction, [](uint16_t id) { return AttributeWireWidth(id); });
}

void SwapAttributeList2(void* list, uint16_t size, uint16_t direction, uint16_t kind) {
  swapList(list, size, direction, [kind](uint16_t id) -> uint32_t {
    switch (kind) {
      case 0x0200:
      case 0x0300: {
        const AttributeInfo* row = FindAttributeInfo(kind == 0x0200 ? AttrList::OldHba : AttrList::OldPort, id);
        return row != nullptr ? widthOf(row->wire) : 0;
      }
      case 0x0400: return 8;
      default: return 0;
    }
  });
}

}  // namespace core
