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

// Fault injection for the callers' failure paths, under
// HKLM\SOFTWARE\KvtPlatform\EventLog.
inline constexpr const char* kEventLogSettingsKey = "SOFTWARE\\KvtPlatform\\EventLog";
// Where sources are registered: <this key>\<log>\<source>. A source found
// below no log writes to "Application".
inline constexpr const char* kEventLogSourcesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog";

// Registering fails (null, lastError kAccessDenied) when the registry value
// HKLM\SOFTWARE\KvtPlatform\EventLog\FailRegister is 1, or its
// "FailRegister_<source>" value is 1. An empty source: kInvalidParameter.
// The handle is the event log's own (not one for closeHandle).
Handle registerEventSource(std::string_view source);
// Appends one record to the source's log; several processes may append at
// once and each record stays whole. Fails with kInvalidHandle for a handle
// that is not a registered source, and (kAccessDenied) while the value
// "FailReport" or "FailReport_<source>" of the settings key is 1.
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
// Records of a log (<root>/eventlog/<log>.jsonl) in the order written;
// numbers count from 1 and start again after clearLog. Log names are
// matched without regard to case; a name that is no plain file name is an
// empty log.
std::vector<Record> readLog(std::string_view log = "Application");
void clearLog(std::string_view log = "Application");

}  // namespace plat::evt
