#include "base/SystemEventLog.h"

#include <string>
#include <vector>

#include "plat/eventlog.h"

namespace core {

int WriteSystemEventLog(uint16_t type, uint32_t eventId, const char* const* strings, uint32_t count) {
  plat::Handle source = plat::evt::registerEventSource(kEventSourceName);
  if (source == nullptr) return 0;
  std::vector<std::string> inserts;
  if (strings != nullptr) {
    for (uint32_t i = 0; i < count; ++i) inserts.emplace_back(strings[i] != nullptr ? strings[i] : "");
  }
  plat::evt::reportEvent(source, type, 0, eventId, inserts);
  plat::evt::deregisterEventSource(source);
  return 0;
}

}  // namespace core
