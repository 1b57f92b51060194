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

}  // namespace storage
