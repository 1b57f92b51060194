// The catalogue of attribute ids: for every id of every list kind its value
// kind, the label the command-line program prints, its byte-order
// conversion on the remote wire and whether it is secret. The builders, the
// transport's conversion (base/AttributeWire.h), the printers and log
// masking all read these rows (AttributeCatalog.def); nobody keeps a copy.
#pragma once
#include <cstdint>
#include <span>

namespace core {

enum class AttrList : uint8_t {
  Server,         // 0x101-0x10A
  Hba,            // 0x201-0x256
  Discovery,      // the HBA ids, with 0x24B as a flag
  Port,           // 0x301-0x362 (also the port-state list; carries HBA id 0x22C)
  Statistics,     // 0x401-0x428
  Lun,            // 0x601-0x605
  OldHba,         // older numbering, version-2 kind 0x0200
  OldPort,        // older numbering, version-2 kind 0x0300
  OldStatistics,  // older numbering, version-2 kind 0x0400
};

enum class AttrKind : uint8_t { U16, U32, U64, Bytes, Text, WideText };

// Conversion of a value between host and network order on the wire.
enum class AttrWire : uint8_t { AsIs, Swap32, Swap64 };

struct AttributeInfo {
  AttrList list;
  uint16_t id;
  AttrKind kind;
  uint16_t bytes;     // fixed length of a Bytes value (8, 32), 0 = as written
  const char* label;  // "" when the command-line program does not print it
  AttrWire wire;
  bool secret;
  const char* meaning;
};

// Every row, in catalogue order.
std::span<const AttributeInfo> AttributeCatalog();

// The row of 'id' in a list of kind 'list', or null. The discovery list
// falls back to the HBA rows, and to the port rows for 0x3xx ids; the port
// list to the HBA rows for 0x2xx ids.
const AttributeInfo* FindAttributeInfo(AttrList list, uint16_t id);

// The row of an id of the current numbering (server, HBA, port, statistics,
// LUN: ids that are unique across those lists), or null.
const AttributeInfo* FindAttributeInfo(uint16_t id);

// The label of an id, or "" when it has none.
const char* AttributeLabel(AttrList list, uint16_t id);

}  // namespace core
