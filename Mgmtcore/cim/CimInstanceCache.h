// The process-wide cache of instance enumerations, keyed by host and class
// and kept apart per credentials.
//
// Key: "<host>:<class>", the whole text lower-cased (namespace and port are
// not part of it, so two namespaces of one host share an entry). Under a
// key each credentials' identity (IdentityOf: a keyed hash of user and
// password, so no password is kept) has its own entry: a session is served
// only what its own user and password were answered, never what another
// session's stored (a wrong password is asked of the host, and refused).
// An entry is served while now <= expiry (creation + 180 s) and it holds at
// least one instance; an expired or empty entry stays until the next store
// of its key and identity replaces it, or a purge drops it. A purge runs
// only from Store, at most once per 900 s, and drops every entry not served
// for more than 900 s. Times are whole seconds of the platform clock's
// calendar time. Invalidation goes by key: it drops the entries of every
// identity.
//
// One lock serialises every operation; keys are built before it is taken
// and no network call or trace line runs under it. The enumeration and the
// changing operations of CimClientApi are the only users.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/Threads.h"
#include "cimclient/Cim.h"

namespace cim {

inline constexpr int64_t kCimCacheLifetimeSeconds = 180;
inline constexpr int64_t kCimCacheIdleSeconds = 900;

struct CimCacheEntry {
  int64_t expiry = 0;    // creation + 180 s
  int64_t lastUse = 0;   // creation, then every lookup that served it
  // Never changed once stored: readers share it.
  std::shared_ptr<const kvtcim::Array<kvtcim::CIMInstance>> instances;
};
using CimSharedInstances = std::shared_ptr<const kvtcim::Array<kvtcim::CIMInstance>>;

class CimInstanceCache {
 public:
  enum LookupResult : uint32_t { kHit = 0, kNoEntry = 1, kExpiredOrEmpty = 2 };

  // kHit: 'out' was cleared and filled with copies of the instances stored
  // for this identity.
  uint32_t Lookup(const kvtcim::String& host, const kvtcim::String& className, const std::string& identity,
                  kvtcim::Array<kvtcim::CIMInstance>& out);
  // The same entry without a copy (a reader that changes nothing): null
  // unless Lookup would hit.
  CimSharedInstances Shared(const kvtcim::String& host, const kvtcim::String& className, const std::string& identity);
  // 0, or 1 when the entry could not be stored (an entry of the key and
  // identity that was there is gone all the same).
  uint32_t Store(const kvtcim::String& host, const kvtcim::String& className, const std::string& identity,
                 const kvtcim::Array<kvtcim::CIMInstance>& instances);
  // Drops the entries not served for more than 900 s before 'now'.
  void Purge(int64_t now);
  // Drops every entry whose key contains 'text' (case-sensitive: keys are
  // lower case, so callers pass lower-case texts). 0, or 1 when a failure
  // stopped it midway (what was dropped stays dropped).
  uint32_t RemoveMatching(const std::string& text);
  void Clear();

  // The key of a host and class: "<host>:<class>" lower-cased.
  static std::string Key(const kvtcim::String& host, const kvtcim::String& className);
  // The identity of a user and password: HMAC-SHA256 under a key drawn at
  // random once per process (32 bytes; empty when it cannot be made, and
  // an empty identity is never served nor stored).
  static std::string IdentityOf(const kvtcim::String& user, const kvtcim::String& password);
  // Whole seconds since 1970 on the platform clock.
  static int64_t Now();

  // For tests: the number of entries (of every identity), and whether a
  // key has one.
  size_t Size();
  bool Contains(const std::string& key);

 private:
  void PurgeLocked(int64_t now);
  uint32_t Find(const kvtcim::String& host, const kvtcim::String& className, const std::string& identity,
                CimSharedInstances& out);

  core::CKvtThreadLock lock_;
  // key -> identity -> entry
  std::map<std::string, std::map<std::string, CimCacheEntry>> entries_;
  int64_t lastPurge_ = 0;
};

// The process's cache (emptied when the library is unloaded).
CimInstanceCache& GetCimInstanceCache();

}  // namespace cim
