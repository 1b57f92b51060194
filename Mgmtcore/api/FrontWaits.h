// What the fronts' waits share: the remote statuses after which an
// adapter may well have finished its job although the exchange ran out of
// time (the waits then ask the adapter until it answers).
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace api {

// Low byte 252 or 254, or 302.
inline bool TimedOutExchange(uint32_t status) {
  const uint32_t low = status & 0xFF;
  return low == 252 || low == 254 || status == kStatusRemoteTimeout;
}

}  // namespace api
