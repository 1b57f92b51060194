// The local operations the attribute handlers call: the attribute
// builders of the local core, the LUN attribute reader of the storage
// features and the two board/WWN lookups of the local adapter table.
//
// Every builder takes the address of the first entry (list start + 4), the
// room for the whole list (count word included) and gives back the entry
// count and the list's byte length. The storage features are not in the
// agent yet: their LUN reader answers as listed beside it. Tests install
// their own answers and call ResetLocalOperations() afterwards.
#pragma once
#include <cstdint>
#include <functional>

namespace agent {

using ListBuilder =
    std::function<uint32_t(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room)>;

struct LocalOperations {
  ListBuilder buildHbaAttributes;
  ListBuilder buildDiscoveryAttributes;
  ListBuilder buildPortAttributes;
  // 'extended' 1 adds the additional counters.
  std::function<uint32_t(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room,
                         int32_t extended)>
      buildPortStatistics;
  ListBuilder buildServerAttributes;
  // (port WWN, target WWN, 8-byte LUN, ...). Default: 2, not supported.
  std::function<uint32_t(const uint8_t* portWwn, const uint8_t* targetWwn, const uint8_t* lun, uint8_t* entries,
                         uint32_t* count, uint16_t* size, uint16_t room)>
      getLunAttributes;
  // Board number of a local port's WWN, -1 when none (the local adapter
  // table).
  std::function<int32_t(const uint8_t* wwn)> boardNumberFromWwn;
  // WWN of a board: 0, or 1 when the board is not local.
  std::function<int32_t(int32_t board, uint8_t* wwn)> wwpnOfBoard;
};

// Members left empty keep what is installed.
void InstallLocalOperations(const LocalOperations& operations);
void ResetLocalOperations();
const LocalOperations& Local();

}  // namespace agent
