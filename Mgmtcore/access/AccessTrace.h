// The adapter-access layer's trace lines into RM.LOG. Every line of this
// layer begins with its function's name in brackets and is written only
// when LOG_MODE has the adapter-access bit (0x8000) set.
#pragma once
#include <cstdint>

namespace kvtaccess {

inline constexpr uint32_t kAccessTraceBit = 0x8000;

// True when lines of this LOG_MODE bit are written (test before formatting
// anything expensive).
bool TraceOn(uint32_t bit = kAccessTraceBit);
// A new time-stamped line with the formatted text (LogLinePrintf).
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The formatted text appended as it is (LogPrintf).
void TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kvtaccess
