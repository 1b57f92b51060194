// Small pieces every dump module shares: its traces (always, or under the
// dump-collection bit of LOG_MODE), formatted texts, the port's features
// and the names a dump gives an adapter.
#pragma once
#include <cstdint>
#include <string>

#include "base/Trace.h"

namespace dump {

template <class... Args>
std::string Format(const char* format, Args... args) {
  std::string out;
  if constexpr (sizeof...(Args) == 0) out = format;
  else core::AppendPrintf(out, format, args...);
  return out;
}

// To the trace log whatever LOG_MODE says.
void TraceAlways(const std::string& text);
// Under LOG_MODE bit 0x2000 (dump collection).
void TraceDump(const std::string& text);
// The same, formatted only when that bit is on.
template <class... Args>
void TraceDumpFormat(const char* format, Args... args) {
  if (core::LogOn(core::kLogDumpCollection)) TraceAlways(Format(format, args...));
}

// A port feature: 1 set, 0 clear, -1 unreadable (with the read's status).
int PortFeature(const uint8_t* wwn, uint32_t tag, uint32_t* status = nullptr);
inline bool PortFeatureSet(const uint8_t* wwn, uint32_t tag) { return PortFeature(wwn, tag) == 1; }

// The WWN as 16 lower-case hex digits.
std::string WwnText(const uint8_t* wwn);
// The adapter's serial number sanitised for names, by one of its ports.
std::string AdapterSerialBase(const uint8_t* wwn);

}  // namespace dump
