// Host address records of the remote road.
//
// RM_HostAddr is the 8-byte handle every RM_ operation takes; RM_HostAddrV2
// the 20-byte record that names an IPv4 or IPv6 host and port. Both are
// plain C layouts: they cross the library's exported boundary and are copied
// byte for byte, so their layout is fixed (checked by static_asserts below).
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The library's exported header (mgmtcore/rm_api.h) includes this one.
#ifndef KVT_RM_HOSTADDR_TYPES
#define KVT_RM_HOSTADDR_TYPES
// Kind byte (byte 0) of an RM_HostAddr.
#define RM_HOSTADDR_KIND_TCP 0xFF  // a host reached over TCP (its agent)
#define RM_HOSTADDR_KIND_CIM 0xFE  // a CIM host
// Byte 1 of the table form: bytes 4-7 hold a key of the address table.
#define RM_HOSTADDR_TABLE_FORM 0xAE

// 8 bytes. Direct form: kind, 0, port (host byte order), IPv4 address
// (network byte order). Table form: kind, 0xAE, 0, 0, table key (host
// byte order, read with RM_HostAddrKey).
typedef struct RM_HostAddr {
  uint8_t kind;
  uint8_t form;
  uint16_t port;
  uint8_t address[4];
} RM_HostAddr;

// RM_HostAddrV2 flag bits.
#define RM_HOSTADDRV2_IPV6 0x0001  // 16 address bytes; clear: IPv4 in bytes 0-3
#define RM_HOSTADDRV2_CIM 0x0002   // the host is a CIM host

// 20 bytes: address in network byte order, port and flags in host order.
typedef struct RM_HostAddrV2 {
  uint8_t address[16];
  uint16_t port;
  uint16_t flags;
} RM_HostAddrV2;
#endif

#ifdef __cplusplus
}  // extern "C"

#include <cstring>

static_assert(sizeof(RM_HostAddr) == 8, "RM_HostAddr is 8 bytes");
static_assert(sizeof(RM_HostAddrV2) == 20, "RM_HostAddrV2 is 20 bytes");

inline uint32_t RM_HostAddrKey(const RM_HostAddr& h) {
  uint32_t key;
  std::memcpy(&key, h.address, 4);
  return key;
}
inline void RM_SetHostAddrKey(RM_HostAddr& h, uint32_t key) { std::memcpy(h.address, &key, 4); }
inline bool RM_IsIPv6(const RM_HostAddrV2& a) { return (a.flags & RM_HOSTADDRV2_IPV6) != 0; }
// Address bytes that identify the host: 4 for IPv4, 16 for IPv6.
inline unsigned RM_AddressLength(const RM_HostAddrV2& a) { return RM_IsIPv6(a) ? 16u : 4u; }
#endif
