#include "remote/secure/SecureMgmtMode.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "plat/paths.h"
#include "plat/registry.h"

namespace {
std::atomic<uint32_t> gSecureMgmtMode{0};
}  // namespace

uint32_t InitSecureMgmtMode() {
  const auto value = plat::reg::getDword(plat::reg::Hive::LocalMachine, plat::kProductKey, kSecureMgmtValue);
  const bool readable = value && (*value == 0 || *value == 1);
  gSecureMgmtMode = readable ? *value : 0;
  return readable ? 0 : 1;
}

uint32_t GetSecureMgmtMode() { return gSecureMgmtMode.load(); }

bool DrawSecureRandom(void* buffer, size_t length) {
  if (buffer == nullptr) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  for (size_t done = 0; done < length;) {
    const int chunk = static_cast<int>(std::min<size_t>(length - done, INT_MAX));
    if (RAND_bytes(out + done, chunk) != 1) {
      std::memset(buffer, 0, length);
      return false;
    }
    done += static_cast<size_t>(chunk);
  }
  return true;
}
