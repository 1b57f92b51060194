// Trace sites of the remote subsystem, over the library's trace log.
//
// Every site names its log-mode bit; nothing is formatted when the bit is
// clear. Kept in one place so the transport's sites read the same way.
#pragma once
#include <cstdint>

namespace remote {

// Log-mode bits the remote subsystem writes under.
inline constexpr uint32_t kLogEntry = 0x1;
inline constexpr uint32_t kLogGeneral = 0x2;
inline constexpr uint32_t kLogAlloc = 0x8;
inline constexpr uint32_t kLogRemote = 0x100;
inline constexpr uint32_t kLogSecure = 0x4000;

bool TraceEnabled(uint32_t bit);
// Appends to the trace log when 'bit' is set in LOG_MODE.
void Trace(uint32_t bit, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same on a line of its own, after the time-stamped line head.
void TraceLine(uint32_t bit, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends to the trace log whatever LOG_MODE says.
void TraceAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints on the process's standard output.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace remote
