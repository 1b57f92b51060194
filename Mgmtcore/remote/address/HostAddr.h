// Host address records of the remote road.
//
// RM_HostAddr is the 8-byte handle every RM_ operation takes; RM_HostAddrV2
// the 20-byte record that names an IPv4 or IPv6 host and port. Both are
// plain C layouts of the library's exported boundary, defined there
// (mgmtcore/rm_api.h, with their size checks); here are the helpers the
// remote road reads and writes them with.
#pragma once
#include <stdint.h>

#include <cstring>

#include "mgmtcore/rm_api.h"

inline uint32_t RM_HostAddrKey(const RM_HostAddr& h) {
  uint32_t key;
  std::memcpy(&key, h.address, 4);
  return key;
}
inline void RM_SetHostAddrKey(RM_HostAddr& h, uint32_t key) { std::memcpy(h.address, &key, 4); }
inline bool RM_IsIPv6(const RM_HostAddrV2& a) { return (a.flags & RM_HOSTADDRV2_IPV6) != 0; }
// Address bytes that identify the host: 4 for IPv4, 16 for IPv6.
inline unsigned RM_AddressLength(const RM_HostAddrV2& a) { return RM_IsIPv6(a) ? 16u : 4u; }
