// Byte-order conversion of attribute lists for the remote wire. A list in
// memory is in host order; on the wire the count, every id and length are
// big-endian, and so are the values of the numeric ids that the catalogue
// marks (base/AttributeCatalog.def); texts and byte values travel as they
// are. Both the remote client and the agent convert with these.
#pragma once
#include <cstdint>

namespace core {

inline constexpr uint16_t kWireToHost = 1;  // network order in, host order out
inline constexpr uint16_t kHostToWire = 0;

// Width (4 or 8) in which the value of 'id' is converted, 0 for none. Every
// id of 0x400-0x4FF is converted as 64 bits, listed or not.
uint32_t AttributeWireWidth(uint16_t id);

// Converts a list of the current numbering in place. The walk stops at the
// count and where an entry would reach past 'size' bytes. A value whose
// length is not the width of its id is left as it is.
void SwapAttributeList(void* list, uint16_t size, uint16_t direction);

// The same for the version-2 lists: kind 0x0200 (HBA) and 0x0300 (port)
// convert their 32-bit ids, kind 0x0400 (statistics) every value as 64
// bits, any other kind no value.
void SwapAttributeList2(void* list, uint16_t size, uint16_t direction, uint16_t kind);

}  // namespace core
