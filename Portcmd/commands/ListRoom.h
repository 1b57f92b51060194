// Room for a list whose size its own answer reported (7, 191 or 193 with
// the count it needs). The count comes from the library, and through it from
// another host's agent, so it is not trusted: room past kMaxListRoomBytes
// is refused as a failed allocation, which each command reports its own way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <vector>

namespace portcmd::commands {

// Far more than any port's list of targets, LUNs or dump files.
inline constexpr size_t kMaxListRoomBytes = size_t{64} << 20;

// The list made header + count * entry zeroed bytes; false, and the list
// as it was, when that is past kMaxListRoomBytes or cannot be had.
inline bool MakeZeroedRoom(std::vector<uint8_t>& list, size_t header, size_t count, size_t entry) {
  if (header > kMaxListRoomBytes || count > (kMaxListRoomBytes - header) / entry) return false;
  try {
    list.assign(header + count * entry, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The same room with the count in its first word.
inline bool MakeListRoom(std::vector<uint8_t>& list, size_t header, uint32_t count, size_t entry) {
  if (!MakeZeroedRoom(list, header, count, entry)) return false;
  std::memcpy(list.data(), &count, sizeof count);
  return true;
}

// A list read the way every list command reads one: asked first with room
// for 'first' entries; when the answer is one of the 'grow' statuses, asked
// once more with room for the count it wrote into the first word (a second
// shortage is the answer). nullopt when that room is refused: a count at or
// past 'countLimit', or room past kMaxListRoomBytes.
template <class Ask>
std::optional<int32_t> ReadReportedList(std::vector<uint8_t>& list, size_t header, size_t entry, uint32_t first,
                                        std::initializer_list<int32_t> grow, Ask&& ask,
                                        uint32_t countLimit = UINT32_MAX) {
  if (!MakeListRoom(list, header, first, entry)) return std::nullopt;
  const int32_t status = ask(list.data());
  bool grows = false;
  for (const int32_t g : grow) grows = grows || status == g;
  if (!grows) return status;
  uint32_t count = 0;
  std::memcpy(&count, list.data(), sizeof count);
  if (count >= countLimit || !MakeListRoom(list, header, count, entry)) return std::nullopt;
  return ask(list.data());
}

}  // namespace portcmd::commands
