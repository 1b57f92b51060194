// The pages in which the node-list and persistent-binding handlers send a
// list of 568-byte entries: the last flag at 108, the entries in this
// reply at 112, the entries from 120 (or the total at 120 alone).
#pragma once
#include <algorithm>
#include <cstdint>

namespace agent {

inline constexpr uint8_t kTcpHostKind = 0xFF;  // first byte of the request's host address
inline constexpr uint32_t kPageHeader = 120;
inline constexpr uint32_t kPageCountReplySize = 124;
inline constexpr uint32_t kPageRejectSize = 120;

// The entries of the page that starts at 'first': 15 for a client that
// reached the agent over TCP, 27 for another, never more than the reply
// holds; none from the total on.
inline uint32_t EntriesInPage(uint32_t total, uint32_t first, const uint8_t* host, uint32_t replyCapacity,
                              uint32_t entryBytes) {
  constexpr uint32_t kRoomTcp = 15, kRoomOther = 27;
  const bool tcpHost = host != nullptr && host[0] == kTcpHostKind;
  const uint32_t room = std::min(tcpHost ? kRoomTcp : kRoomOther, (replyCapacity - kPageHeader) / entryBytes);
  return first < total ? std::min(total - first, room) : 0;
}

}  // namespace agent
