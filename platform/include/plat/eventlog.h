// Windows event log stand-in. Records persist under <root>/eventlog as one
// JSON object per line, readable by tests and users (kvtroot events).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plat/handles.h"
#include "plat/host.h"

namespace plat::evt {

enum EventType : uint16_t {
  kSuccess = 0,
  kError = 1,
  kWarning = 2,
  kInformation = 4,
  kAuditSuccess = 8,
  kAuditFailure = 16,
};

// Registering fails (null, lastError kAccessDenied) when the registry value
// HKLM\SOFTWARE\KvtPlatform\EventLog\FailRegister is 1, or its
// "FailRegister_<source>" value is 1.
Handle registerEventSource(std::string_view source);
bool reportEvent(Handle source, uint16_t type, uint16_t category, uint32_t eventId,
                 const std::vector<std::string>& strings, const void* rawData = nullptr, size_t rawSize = 0);
bool deregisterEventSource(Handle source);

struct Record {
  uint64_t number = 0;
  int64_t utcMicros = 0;
  uint32_t processId = 0;
  std::string log;  // "Application"
  std::string source;
  uint16_t type = 0;
  uint16_t category = 0;
  uint32_t eventId = 0;
  std::vector<std::string> strings;
  std::vector<uint8_t> data;
};
std::vector<Record> readLog(std::string_view log = "Application");
void clearLog(std::string_view log = "Application");

}  // namespace plat::evt
