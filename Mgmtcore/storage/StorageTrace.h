// The storage features' trace line: printf-style text on a new line of the
// library's trace log when the log mode has 'bit'.
#pragma once
#include <cstdint>

#include "base/Trace.h"

namespace storage {

template <class... Args>
void TraceLine(uint32_t bit, const char* format, Args... args) {
  if (core::LogOn(bit)) core::LogLinePrintf(core::RmLogFile.load(), format, args...);
}

// A step's outcome under bit 0x2: its text on one line, its values
// ("status=%d") on the next.
template <class... Args>
void TraceOutcome(const char* text, const char* format, Args... args) {
  if (!core::LogOn(core::kLogGeneral)) return;
  core::LogLine(core::RmLogFile.load(), text);
  core::LogLinePrintf(core::RmLogFile.load(), format, args...);
}

}  // namespace storage
