// Host network interfaces, answered by the backend.
#include "plat/netif.h"

#include <algorithm>
#include <cstring>

#include "plat/devbackend.h"

namespace plat::net {

std::vector<Interface> interfaces() {
  dev::Backend* b = dev::backend();
  std::vector<Interface> out = b ? b->netInterfaces() : std::vector<Interface>{};
  std::sort(out.begin(), out.end(), [](const Interface& a, const Interface& c) { return a.index < c.index; });
  return out;
}

bool interfaceByMac(const uint8_t mac[6], Interface& out) {
  for (auto& i : interfaces()) {
    if (std::memcmp(i.mac.data(), mac, 6) == 0) {
      out = std::move(i);
      return true;
    }
  }
  return false;
}

}  // namespace plat::net
