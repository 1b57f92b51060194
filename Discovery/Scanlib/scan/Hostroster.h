// A list of discovered ports (CHostroster): the engine's main list, the
// list a full cycle fills, the ports a cycle must query, the slow list and
// the snapshot of the exports.
//
// Contract: entries are held by value, one per port WWN, in WWN order. The
// operations do not take the list lock (but GetNextLocked and MergeLists);
// the caller holds it around walks, finds, adds and removals. The walk
// keeps the entry last returned and the next one, so the current entry may
// be removed during a walk; removing any other entry keeps the walk valid.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>

#include "base/Threads.h"
#include "scan/Entries.h"

namespace scan {

class CHostroster {
 public:
  CHostroster() = default;
  CHostroster(const CHostroster&) = delete;
  CHostroster& operator=(const CHostroster&) = delete;
  virtual ~CHostroster() = default;

  // Inserts a copy unless the WWN is there; sets the changed flag either way.
  int AddEntry(const CHbaEntry& entry);
  int RemoveEntry(const HBA_WWN& wwn);
  int RemoveEntry(const CHbaEntry& entry) { return RemoveEntry(entry.Wwn()); }

  // The walk: ResetWalk puts it before the first entry.
  void ResetWalk();
  CHbaEntry* GetFirst();
  CHbaEntry* GetNext();
  CHbaEntry* GetNextLocked();
  int RemoveCurrent();
  // The entry the walk returned last, or none.
  CHbaEntry* Current() { return current_ == entries_.end() ? nullptr : &current_->second; }

  CHbaEntry* FindEntry(const HBA_WWN& wwn);
  uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
  int IsChanged() const { return changed_.load(); }
  void SetChanged(int changed) { changed_.store(changed); }

  void LockList() { lock_.Lock(); }
  void UnlockList() { lock_.Unlock(); }
  core::CKvtThreadLock& Lock() { return lock_; }

  // Folds 'newer' into this list under both list locks (this one's first).
  // 'inBand' 1 for the in-band and slow engines, 0 for the out-of-band one;
  // 'prune' drops (or keeps as reachable through their host) the ports
  // 'newer' lacks. 1 when anything changed.
  int MergeLists(CHostroster& newer, int inBand, int prune);

  // Every entry in WWN order (the caller holds the lock).
  template <class Fn>
  void ForEach(Fn&& fn) {
    for (auto& [key, entry] : entries_) fn(entry);
  }

 private:
  using Map = std::map<uint64_t, CHbaEntry>;
  Map entries_;
  core::CKvtThreadLock lock_;
  std::atomic<int32_t> changed_{0};
  Map::iterator current_ = entries_.end();
  Map::iterator next_ = entries_.end();
};

// The engine's list of systems; nothing fills it.
class CSystemList {
 public:
  virtual ~CSystemList() = default;
  core::CKvtThreadLock& Lock() { return lock_; }
  uint32_t GetCount() const { return 0; }

 private:
  core::CKvtThreadLock lock_;
};

// Takes a list's lock for a scope.
class ListLock {
 public:
  explicit ListLock(CHostroster& list) : list_(list) { list_.LockList(); }
  ~ListLock() { list_.UnlockList(); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  CHostroster& list_;
};

}  // namespace scan
