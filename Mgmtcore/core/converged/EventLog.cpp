#include "core/converged/EventLog.h"

#include "cna/mal/MalReaders.h"

namespace coremodel {

uint32_t EventLog::Read() {
  for (uint32_t i = 0; i < 1024; ++i) {
    mal::MalEventLogEntry entry{};
    const uint32_t status = mal::MAL_GetEventLog(tag_, i, &entry);
    if (status != 0) return i == 0 ? status : 0;
    cache_.push_back(entry);
  }
  return 0;
}

uint32_t EventLog::ClearCache() {
  cache_.clear();
  return 2;
}

uint32_t EventLog::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  const uint32_t status = mal::MAL_ClearEventLog(tag_);
  cache_.clear();
  return status;
}

}  // namespace coremodel
