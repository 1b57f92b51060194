#include "remote/transport/OobResolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string_view>

#include "plat/host.h"
#include "remote/transport/OobStatus.h"

namespace {

// A text that cannot be a host name (empty, too long, a label over 63
// characters, a name of the reserved domain "invalid") is refused before
// the resolver sees it.
bool plausibleHostName(std::string_view name) {
  if (name.empty() || name.size() > 253 || plat::isReservedInvalidName(name)) return false;
  size_t label = 0;
  for (char ch : name) {
    if (ch == '.') {
      label = 0;
      continue;
    }
    if (++label > 63) return false;
  }
  return true;
}

// With AI_ADDRCONFIG a machine with only loopback addresses resolves no
// name at all (loopback does not count as configured), so "localhost" and
// "::1" would fail there: ask again without it.
addrinfo* lookup(const char* host, int family, int flags) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) == 0 && result) return result;
  if (!(flags & AI_ADDRCONFIG)) return nullptr;
  hints.ai_flags = flags & ~AI_ADDRCONFIG;
  result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) == 0 && result) return result;
  return nullptr;
}

}  // namespace

uint32_t ResolveHostAddress(const char* host, RM_HostAddrV2* record) {
  if (!host || !record) return kOobNotResolved;
  std::memset(record->address, 0, sizeof record->address);
  if (!plausibleHostName(host)) return kOobNotResolved;
  addrinfo* list = lookup(host, AF_UNSPEC, AI_ADDRCONFIG | AI_ALL);
  if (!list) return kOobNotResolved;
  uint32_t rc = kOobNotResolved;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET) {
      std::memcpy(record->address, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
      record->flags &= ~RM_HOSTADDRV2_IPV6;
      rc = 0;
      break;
    }
    if (ai->ai_family == AF_INET6) {
      std::memcpy(record->address, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
      record->flags |= RM_HOSTADDRV2_IPV6;
      rc = 0;
      break;
    }
  }
  freeaddrinfo(list);
  return rc;
}

uint32_t ResolveHostIPv4(const char* host, uint8_t address[4]) {
  if (!host || !address || !plausibleHostName(host)) return kOobNotResolved;
  addrinfo* list = lookup(host, AF_INET, 0);
  if (!list) return kOobNotResolved;
  std::memcpy(address, &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr, 4);
  freeaddrinfo(list);
  return 0;
}
