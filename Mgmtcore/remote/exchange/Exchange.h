// The management command exchange: the one road of every remote operation.
// IssueMgmtCmd stamps the request tag, takes a connection to the host,
// secures protected commands when secure management is on, converts the
// block to network order, sends it, converts the reply back and turns
// transport failures and security refusals into management status codes.
// Whether the reply accepts or rejects is the caller's to read, except the
// vendor-specific rejects it maps (25, 32, 33, 34, 35).
#pragma once
#include <cstdint>

#include "remote/address/HostAddr.h"
#include "remote/exchange/CommandBlock.h"

namespace remote {

inline constexpr uint32_t kLibraryTimeoutSec = 30;

}  // namespace remote

// *replySize: the reply buffer's capacity on entry, the reply bytes placed
// on return. *announcedLength (optional): the length the agent announced,
// larger than the placed bytes when the reply did not fit. The block must
// hold its size rounded up to a multiple of 4 (AllocCtBuffers does); its
// tag is stamped when 0, and otherwise the block stays as the caller built
// it. 2 for a host address whose kind is not 0xFF.
uint32_t IssueMgmtCmd(RM_HostAddr host, const uint8_t* wwn, uint8_t* block, uint32_t blockSize, uint8_t* reply,
                      uint32_t* replySize, uint32_t timeoutSec, uint32_t* announcedLength = nullptr);
// The agent's anti-replay key for the next protected command (4 bytes).
uint32_t RequestAntiReplayKeyFromServer(RM_HostAddr host, const uint8_t* wwn, uint32_t mode, uint8_t* key);
// Accepts a value and changes nothing (the library time-out stays 30 s).
uint32_t SetOOBTimeout(uint32_t seconds);
uint32_t GetOOBTimeout();
