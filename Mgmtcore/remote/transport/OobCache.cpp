#include "remote/transport/OobCache.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "plat/clock.h"

namespace remote {

namespace {
using Guard = std::lock_guard<core::CKvtThreadLock>;
}

OobConnectionCache& OobConnectionCache::process() {
  static OobConnectionCache cache(OobClientHalf::process());
  return cache;
}

bool OobConnectionCache::matches(const OobCacheEntry& e, const RM_HostAddrV2& address, uint16_t localPort) {
  if (e.address.port != address.port) return false;
  if ((e.address.flags & RM_HOSTADDRV2_IPV6) != (address.flags & RM_HOSTADDRV2_IPV6)) return false;
  if (std::memcmp(e.address.address, address.address, RM_AddressLength(address)) != 0) return false;
  return e.localPort == localPort;
}

uint32_t OobConnectionCache::get(uint32_t* handle, const RM_HostAddrV2& address, uint16_t localPort, bool forced) {
  {
    Guard g(lock_);
    if (!(flags_ & kCacheOn)) {
      if (forced && handle) client_.close(*handle);
    } else {
      if (forced && handle) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
          if (it->handle != *handle) continue;
          entries_.erase(it);
          break;
        }
        client_.close(*handle);
      } else {
        // A busy match is passed over for a free one behind it: callers on
        // several threads would otherwise each keep a connection of their
        // own open to the host, past the agent's slots.
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
          if (!matches(*it, address, localPort) || it->inUse) continue;
          it->inUse = 1;
          entries_.splice(entries_.begin(), entries_, it);
          if (handle) *handle = entries_.front().handle;
          return 0;
        }
      }
    }
  }

  const uint32_t start = client_.startCount();
  uint32_t fresh = 0;
  uint64_t released = releases_.load();
  uint32_t rc = client_.open(&fresh, address, localPort);
  // Idle cached connections may hold the slots: the least recently used
  // one goes for each open that finds none free. With every slot busy (the
  // callers' own connections, also those between their open and the cache),
  // the open waits for a connection to go, for a while.
  const uint64_t giveUp = plat::tickCountMs() + kSlotWaitMs;
  while (rc == kOobNoSlot) {
    if (!closeLeastRecentlyUsed()) {
      const uint64_t now = plat::tickCountMs();
      if (now >= giveUp || !waitForRelease(released, static_cast<uint32_t>(giveUp - now))) break;
    }
    released = releases_.load();
    rc = client_.open(&fresh, address, localPort);
  }
  if (rc != 0) return rc;

  Guard g(lock_);
  // The half stopped (and may have started again) since the open: the
  // connection went with it, and its handle may name one of the new start.
  if (!client_.started() || client_.startCount() != start) return kOobNotStarted;
  if (handle) *handle = fresh;
  if (!(flags_ & kCacheOn)) return 0;
  if (!entries_.empty() && entries_.front().inUse && matches(entries_.front(), address, localPort)) return 0;
  if (entries_.size() >= kMaxEntries) {
    OobCacheEntry& last = entries_.back();
    if (last.inUse) return 0;  // not cached: closed at its release
    client_.close(last.handle);
    entries_.pop_back();
  }
  entries_.push_front(OobCacheEntry{address, localPort, 1, fresh});
  return 0;
}

bool OobConnectionCache::closeLeastRecentlyUsed() {
  uint32_t handle = 0;
  {
    Guard g(lock_);
    auto idle = std::find_if(entries_.rbegin(), entries_.rend(), [](const OobCacheEntry& e) { return !e.inUse; });
    if (idle == entries_.rend()) return false;
    handle = idle->handle;
    entries_.erase(std::next(idle).base());
  }
  client_.close(handle);
  noteRelease();
  return true;
}

void OobConnectionCache::noteRelease() {
  {
    std::lock_guard<std::mutex> g(releaseMu_);
    ++releases_;
  }
  releaseCv_.notify_all();
}

bool OobConnectionCache::waitForRelease(uint64_t seen, uint32_t ms) {
  std::unique_lock<std::mutex> lock(releaseMu_);
  return plat::waitFor(releaseCv_, lock, ms, [&] { return releases_.load() != seen; });
}

uint32_t OobConnectionCache::release(uint32_t handle) {
  struct Note {
    OobConnectionCache& cache;
    ~Note() { cache.noteRelease(); }
  } note{*this};
  {
    Guard g(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->handle != handle) continue;
      if (flags_ & kCacheOn) {
        it->inUse = 0;
        // Behind the busy entries that directly follow it.
        auto after = std::next(it);
        while (after != entries_.end() && after->inUse) ++after;
        entries_.splice(after, entries_, it);
        return 0;
      }
      entries_.erase(it);
      break;
    }
  }
  return client_.close(handle);
}

uint32_t OobConnectionCache::control(uint32_t flags) {
  Guard g(lock_);
  uint32_t previous = flags_;
  if (flags == kReadOnly) return previous;
  if ((flags & kPurge) || !(flags & kCacheOn)) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->inUse) {
        ++it;
        continue;
      }
      client_.close(it->handle);
      it = entries_.erase(it);
    }
    flags &= ~kPurge;
  }
  flags_ = flags;
  return previous;
}

void OobConnectionCache::flush(bool all) {
  Guard g(lock_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->inUse && !all) {
      ++it;
      continue;
    }
    client_.close(it->handle);
    it = entries_.erase(it);
  }
}

uint32_t OobConnectionCache::shutdown() {
  // Under the cache lock: a connection opened meanwhile is not cached
  // after the flush (get() sees the stop), so no entry outlives the half.
  Guard g(lock_);
  for (const OobCacheEntry& e : entries_) client_.close(e.handle);
  entries_.clear();
  return client_.stop();
}

std::vector<OobCacheEntry> OobConnectionCache::entries() {
  Guard g(lock_);
  return {entries_.begin(), entries_.end()};
}

}  // namespace remote

using remote::OobConnectionCache;

uint32_t InitOOBTransport() { return KvtOBTcpSockStartClient(); }

uint32_t ExitOOBTransport() { return OobConnectionCache::process().shutdown(); }

uint32_t GetOOBConnection(uint32_t* handle, const RM_HostAddrV2* address, uint16_t localPort, int forced) {
  if (!address) return 1001;
  return OobConnectionCache::process().get(handle, *address, localPort, forced != 0);
}

uint32_t ReleaseOOBConnection(uint32_t handle) { return OobConnectionCache::process().release(handle); }
uint32_t OOBCacheControl(uint32_t flags) { return OobConnectionCache::process().control(flags); }
void FlushOOBCache(int all) { OobConnectionCache::process().flush(all != 0); }
