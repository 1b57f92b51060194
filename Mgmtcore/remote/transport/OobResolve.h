// Host names to address records, for the API front's address functions.
#pragma once
#include <cstdint>

#include "remote/address/HostAddr.h"

// Resolves a host name or address text; the first IPv4 or IPv6 result fills
// the address bytes and flags bit 0; the port and the other flag bits stay
// as the caller set them. 0, or 1005.
uint32_t ResolveHostAddress(const char* host, RM_HostAddrV2* record);
// The first IPv4 address of the name (4 bytes, network order). 0, or 1005.
uint32_t ResolveHostIPv4(const char* host, uint8_t address[4]);
