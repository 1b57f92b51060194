// Host addresses: the 8-byte RM_HostAddr handle every RM_ operation takes,
// the builders that make one from a host name, and the tests the routing
// rule is made of.
#pragma once
#include <cstdint>

#include "base/Settings.h"
#include "remote/address/HostAddr.h"

namespace api {

// Default ports (an agent's: core::kDefaultAgentPort); ports below 1024 are
// refused.
inline constexpr uint16_t kDefaultCimPort = 5988;
inline constexpr uint16_t kLowestPort = 1024;

// Direct-form handle of an IPv4 host (kind 0xFF for an agent, 0xFE for a
// CIM host): 0, or 4 when the port is below 1024 or the name has no IPv4
// address. A port of 0 is the kind's default.
uint32_t MakeDirectHostAddr(const char* host, uint16_t port, bool cimHost, RM_HostAddr* out);
// The 20-byte record of a host name, IPv4 or IPv6 text: 0, or 4 (the record
// is untouched when the port is refused).
uint32_t MakeHostAddrV2(const char* host, uint16_t port, bool cimHost, RM_HostAddrV2* out);

// 0 for a CIM host (kind byte 0xFE), else 1: the sense every caller relies on.
uint32_t CimHostTest(const RM_HostAddr& host);
inline bool IsCimAddress(const RM_HostAddr& host) { return CimHostTest(host) == 0; }
// Kind byte 0: the address names this host (host-level operations).
inline bool IsThisHostAddress(const RM_HostAddr& host) { return host.kind == 0; }
// All eight bytes zero.
bool IsAllZeroAddress(const RM_HostAddr& host);
// True when the address is 127.0.0.1 (a table-form address through the
// address table; a key that is not there is not the loopback).
bool IsLoopbackHost(const RM_HostAddr& host);

// The port gate of every RM_ operation: accepts every WWN.
inline bool IsSupportedPort(const uint8_t* /*wwn*/) { return true; }

}  // namespace api
