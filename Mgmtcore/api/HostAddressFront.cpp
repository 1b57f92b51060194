// The host addresses of the routed front: handles built from host names
// (direct form, or the 20-byte record), the CIM host test, the loopback
// test of the file transfer, the address table's exports and the
// transport's handle cache.
#include "api/HostAddress.h"

#include <cstring>

#include "api/Status.h"
#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "remote/address/AddressTable.h"
#include "remote/transport/OobCache.h"
#include "remote/transport/OobResolve.h"

namespace api {

uint32_t MakeDirectHostAddr(const char* host, uint16_t port, bool cimHost, RM_HostAddr* out) {
  if (port == 0) port = cimHost ? kDefaultCimPort : core::kDefaultAgentPort;
  if (port < kLowestPort || out == nullptr) return kStatusInvalidArgument;
  uint8_t address[4] = {};
  if (ResolveHostIPv4(host, address) != 0) return kStatusInvalidArgument;
  out->kind = cimHost ? RM_HOSTADDR_KIND_CIM : RM_HOSTADDR_KIND_TCP;
  out->form = 0;
  out->port = port;
  std::memcpy(out->address, address, 4);
  return kStatusOk;
}

uint32_t MakeHostAddrV2(const char* host, uint16_t port, bool cimHost, RM_HostAddrV2* out) {
  if (port == 0) port = cimHost ? kDefaultCimPort : core::kDefaultAgentPort;
  if (port < kLowestPort || out == nullptr) return kStatusInvalidArgument;
  if (ResolveHostAddress(host, out) != 0) return kStatusInvalidArgument;
  out->port = port;
  if (cimHost)
    out->flags |= RM_HOSTADDRV2_CIM;
  else
    out->flags &= ~RM_HOSTADDRV2_CIM;
  return kStatusOk;
}

uint32_t CimHostTest(const RM_HostAddr& host) { return host.kind == RM_HOSTADDR_KIND_CIM ? 0 : 1; }

bool IsAllZeroAddress(const RM_HostAddr& host) {
  static constexpr uint8_t kZero[sizeof(RM_HostAddr)] = {};
  return std::memcmp(&host, kZero, sizeof host) == 0;
}

bool IsLoopbackHost(const RM_HostAddr& host) {
  static constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
  if (host.form == RM_HOSTADDR_TABLE_FORM) {
    RM_HostAddrV2 record{};
    if (GetOOBAddressFromTable(host, &record) != 0 || RM_IsIPv6(record)) return false;
    return std::memcmp(record.address, kLoopback, 4) == 0;
  }
  return std::memcmp(host.address, kLoopback, 4) == 0;
}

}  // namespace api

KVT_EXPORT RM_STATUS RM_RemoteOOBHostAddr(const char* host, uint16_t port, RM_HostAddr* address) {
  return api::MakeDirectHostAddr(host, port, false, address);
}

KVT_EXPORT RM_STATUS RM_RemoteCimHostAddr(const char* host, uint16_t port, RM_HostAddr* address) {
  return api::MakeDirectHostAddr(host, port, true, address);
}

KVT_EXPORT RM_STATUS RM_RemoteOOBHostAddrV2(const char* host, uint16_t port, RM_HostAddrV2* address) {
  return api::MakeHostAddrV2(host, port, false, address);
}

KVT_EXPORT RM_STATUS RM_RemoteCimHostAddrV2(const char* host, uint16_t port, RM_HostAddrV2* address) {
  return api::MakeHostAddrV2(host, port, true, address);
}

KVT_EXPORT RM_STATUS RM_Str2Net6(const char* host, RM_HostAddrV2* address) {
  return ResolveHostAddress(host, address);
}

KVT_EXPORT uint32_t IsCimHost(RM_HostAddr host) { return api::CimHostTest(host); }

KVT_EXPORT RM_STATUS RM_AddOOBAddressToLookupTable(RM_HostAddr* handle, RM_HostAddrV2 address) {
  return AddOOBAddressToTable(handle, address);
}

KVT_EXPORT RM_STATUS RM_RemoveOOBAddrFromLookupTable(RM_HostAddrV2 address) {
  return RemoveOOBAddressFromTable(address);
}

// The transport answers the mode in force before the call; -1 only reads it.
KVT_EXPORT RM_STATUS RM_OOBHandleCacheControl(int32_t* mode) {
  if (mode != nullptr) *mode = static_cast<int32_t>(OOBCacheControl(static_cast<uint32_t>(*mode)));
  return api::kStatusOk;
}
