// The firmware event log of one converged adapter: a cache filled from the
// adapter's "EventLog" group. One lock per log keeps a reader's fill, copy
// and emptying together, so concurrent readers each get one whole copy.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "cna/mal/MalRecords.h"

namespace coremodel {

class EventLog {
 public:
  explicit EventLog(uint32_t tag) : tag_(tag) {}
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Appends entries 0..1023 until one does not read; the status of entry 0
  // when it fails, else 0. The caller holds Lock().
  uint32_t Read();
  // Empties the cache; always 2.
  uint32_t ClearCache();
  // Clears the adapter's log and the cache.
  uint32_t Clear();
  uint32_t GetCount() const { return static_cast<uint32_t>(cache_.size()); }
  const mal::MalEventLogEntry& Entry(uint32_t i) const { return cache_[i]; }
  std::mutex& Lock() { return lock_; }

 private:
  uint32_t tag_;
  std::mutex lock_;
  std::vector<mal::MalEventLogEntry> cache_;
};

}  // namespace coremodel
