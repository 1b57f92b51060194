// Room for a list whose size its own answer reported (7 or 191 with the
// count it needs). The count comes from the library, and through it from
// another host's agent, so it is not trusted: room past kMaxListRoomBytes
// is refused as a failed allocation, which each command reports its own way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace portcmd::commands {

// Far more than any port's list of targets, LUNs or dump files.
inline constexpr size_t kMaxListRoomBytes = size_t{64} << 20;

// The list made header + count * entry zeroed bytes with the count in its
// first word; false, and the list as it was, when that room cannot be had.
inline bool MakeListRoom(std::vector<uint8_t>& list, size_t header, uint32_t count, size_t entry) {
  const size_t bytes = header + size_t{count} * entry;
  if (bytes > kMaxListRoomBytes) return false;
  try {
    list.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(list.data(), &count, sizeof count);
  return true;
}

}  // namespace portcmd::commands
