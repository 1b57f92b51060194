#include "cim/CimInstanceCache.h"

#include <mutex>
#include <new>

#include "plat/clock.h"

namespace cim {

std::string CimInstanceCache::Key(const kvtcim::String& host, const kvtcim::String& className) {
  kvtcim::String key = host;
  key.append(u':');
  key.append(className);
  key.toLower();
  return key.getCString();
}

int64_t CimInstanceCache::Now() { return plat::clock().utcMicros() / 1'000'000; }

uint32_t CimInstanceCache::Lookup(const kvtcim::String& host, const kvtcim::String& className,
                                  kvtcim::Array<kvtcim::CIMInstance>& out) {
  const int64_t now = Now();
  const std::string key = Key(host, className);
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return kNoEntry;
  CimCacheEntry& entry = it->second;
  if (entry.expiry < now || entry.instances.size() == 0) return kExpiredOrEmpty;
  try {
    out = entry.instances;
  } catch (...) {
    return kNoEntry;  // a copy that failed is a miss
  }
  entry.lastUse = now;
  return kHit;
}

uint32_t CimInstanceCache::Store(const kvtcim::String& host, const kvtcim::String& className,
                                 const kvtcim::Array<kvtcim::CIMInstance>& instances) {
  const int64_t now = Now();
  std::string key;
  CimCacheEntry entry;
  try {
    key = Key(host, className);
    entry.instances = instances;
  } catch (...) {
    return 1;
  }
  entry.expiry = now + kCimCacheLifetimeSeconds;
  entry.lastUse = now;
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  entries_.erase(key);
  try {
    entries_.emplace(std::move(key), std::move(entry));
  } catch (...) {
    return 1;
  }
  // Unsigned: a clock set back purges too.
  if (static_cast<uint64_t>(now - lastPurge_) > static_cast<uint64_t>(kCimCacheIdleSeconds)) PurgeLocked(now);
  return 0;
}

void CimInstanceCache::PurgeLocked(int64_t now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now - it->second.lastUse > kCimCacheIdleSeconds)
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
  return entries_.size();
}

bool CimInstanceCache::Contains(const std::string& key) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  return entries_.count(key) != 0;
}

CimInstanceCache& GetCimInstanceCache() {
  static CimInstanceCache cache;
  return cache;
}

}  // namespace cim
