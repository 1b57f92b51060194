// The host-address exports that reach no host: an address record as text,
// and the time-out setter.
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "remote/address/AddressText.h"

KVT_EXPORT char* RM_IPtoStrA(const RM_HostAddrV2* address, char* text) {
  if (address == nullptr || text == nullptr) return nullptr;
  return IPAddrToStringA(address, text);
}

KVT_EXPORT char16_t* RM_IPtoStrW(const RM_HostAddrV2* address, char16_t* text) {
  if (address == nullptr || text == nullptr) return nullptr;
  return IPAddrToStringW(address, text);
}

// The exchange keeps its own fixed time-out; callers may still set one.
KVT_EXPORT void RM_SetOOBTimeout(uint32_t /*timeout*/) {}
