#include "cim/CimInstanceCache.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <array>
#include <mutex>
#include <new>

#include "plat/clock.h"

namespace cim {

namespace {

// The process's key of the credentials' identities: random, never stored.
// 'keyed' is the MAC set up with it once; each identity starts from a copy.
struct IdentityKey {
  std::array<unsigned char, 32> bytes{};
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* keyed = nullptr;
  IdentityKey() {
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return;
    mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac == nullptr) return;
    keyed = EVP_MAC_CTX_new(mac);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (keyed != nullptr && EVP_MAC_init(keyed, bytes.data(), bytes.size(), params) != 1) {
      EVP_MAC_CTX_free(keyed);
      keyed = nullptr;
    }
  }
  ~IdentityKey() {
    EVP_MAC_CTX_free(keyed);
    EVP_MAC_free(mac);
    OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

void Feed(EVP_MAC_CTX* ctx, const kvtcim::String& text, bool& ok) {
  const std::u16string& units = text.u16();
  const uint64_t size = units.size();
  ok = ok && EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(&size), sizeof size) == 1 &&
       EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(units.data()), units.size() * sizeof(char16_t)) ==
           1;
}

}  // namespace

std::string CimInstanceCache::IdentityOf(const kvtcim::String& user, const kvtcim::String& password) {
  static const IdentityKey key;
  if (key.keyed == nullptr) return {};
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_dup(key.keyed);
  if (ctx == nullptr) return {};
  // Both texts with their lengths first, so no user and password pair
  // reads as another.
  bool ok = true;
  Feed(ctx, user, ok);
  Feed(ctx, password, ok);
  std::string identity(32, '\0');
  size_t length = 0;
  ok = ok && EVP_MAC_final(ctx, reinterpret_cast<unsigned char*>(identity.data()), &length, identity.size()) == 1 &&
       length == identity.size();
  EVP_MAC_CTX_free(ctx);
  return ok ? identity : std::string();
}

std::string CimInstanceCache::Key(const kvtcim::String& host, const kvtcim::String& className) {
  kvtcim::String key = host;
  key.append(u':');
  key.append(className);
  key.toLower();
  return key.getCString();
}

int64_t CimInstanceCache::Now() { return plat::clock().utcMicros() / 1'000'000; }

uint32_t CimInstanceCache::Find(const kvtcim::String& host, const kvtcim::String& className,
                                const std::string& identity, CimSharedInstances& out) {
  if (identity.empty()) return kNoEntry;
  const int64_t now = Now();
  const std::string key = Key(host, className);
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return kNoEntry;
  auto own = it->second.find(identity);
  if (own == it->second.end()) return kNoEntry;
  CimCacheEntry& entry = own->second;
  if (entry.expiry < now || entry.instances->size() == 0) return kExpiredOrEmpty;
  entry.lastUse = now;
  out = entry.instances;
  return kHit;
}

uint32_t CimInstanceCache::Lookup(const kvtcim::String& host, const kvtcim::String& className,
                                  const std::string& identity, kvtcim::Array<kvtcim::CIMInstance>& out) {
  CimSharedInstances held;
  const uint32_t found = Find(host, className, identity, held);
  if (found != kHit) return found;
  try {
    out = *held;  // outside the lock: the entry is never changed
  } catch (...) {
    return kNoEntry;  // a copy that failed is a miss
  }
  return kHit;
}

CimSharedInstances CimInstanceCache::Shared(const kvtcim::String& host, const kvtcim::String& className,
                                            const std::string& identity) {
  CimSharedInstances held;
  return Find(host, className, identity, held) == kHit ? held : nullptr;
}

uint32_t CimInstanceCache::Store(const kvtcim::String& host, const kvtcim::String& className,
                                 const std::string& identity, const kvtcim::Array<kvtcim::CIMInstance>& instances) {
  if (identity.empty()) return 1;
  const int64_t now = Now();
  std::string key;
  CimCacheEntry entry;
  try {
    key = Key(host, className);
    entry.instances = std::make_shared<const kvtcim::Array<kvtcim::CIMInstance>>(instances);
  } catch (...) {
    return 1;
  }
  entry.expiry = now + kCimCacheLifetimeSeconds;
  entry.lastUse = now;
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  try {
    std::map<std::string, CimCacheEntry>& byIdentity = entries_[std::move(key)];
    byIdentity.erase(identity);
    byIdentity.emplace(identity, std::move(entry));
  } catch (...) {
    return 1;
  }
  // Unsigned: a clock set back purges too.
  if (static_cast<uint64_t>(now - lastPurge_) > static_cast<uint64_t>(kCimCacheIdleSeconds)) PurgeLocked(now);
  return 0;
}

void CimInstanceCache::PurgeLocked(int64_t now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    std::erase_if(it->second, [&](const auto& e) { return now - e.second.lastUse > kCimCacheIdleSeconds; });
    if (it->second.empty())
      it = entries_.erase(it);
    else
      ++it;
  }
  lastPurge_ = now;
}

void CimInstanceCache::Purge(int64_t now) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  PurgeLocked(now);
}

uint32_t CimInstanceCache::RemoveMatching(const std::string& text) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first.find(text) != std::string::npos)
      it = entries_.erase(it);
    else
      ++it;
  }
  return 0;
}

void CimInstanceCache::Clear() {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  entries_.clear();
}

size_t CimInstanceCache::Size() {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  size_t n = 0;
  for (const auto& [key, byIdentity] : entries_) n += byIdentity.size();
  return n;
}

bool CimInstanceCache::Contains(const std::string& key) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  auto it = entries_.find(key);
  return it != entries_.end() && !it->second.empty();
}

CimInstanceCache& GetCimInstanceCache() {
  static CimInstanceCache cache;
  return cache;
}

}  // namespace cim
