// The library's trace: one routine for every step, into "LIBZDL.LOG" in the
// library's folder and to the debugger output, as "LIBZDL.ini" asks.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace zdl {

struct TraceConfig {
  bool file = false;              // DBG_PRINT
  bool debugger = false;          // KD_PRINT
  std::filesystem::path logPath;  // empty: no folder, file tracing writes nothing
};

// Set once by the library's load; tests set it directly.
void setTraceConfig(const TraceConfig& config);
TraceConfig traceConfig();

// How long a trace line waits for the log lock before it is dropped.
inline constexpr uint32_t kLogLockWaitMs = 5000;

// One trace line: "[hh:mm:ss] <process>: " and the message (which carries
// its own line end). Never fails a call: a line that cannot get the log
// lock in time is lost.
void ZdlTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line to the debugger output only, without prefix or lock.
void ZdlDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A hex dump of 'count' bytes into the log (file tracing only), under the
// mutex of the dumps (kDumpMutexName, waited for at most 5000 ms), which
// the trace lines do not take.
inline constexpr const char kDumpMutexName[] = "LibzdlLogFileMutex";
void ZdlTraceDump(const uint8_t* bytes, uint32_t count);

// The calling process's name as the prefix shows it: the executable's base
// name without its extension.
std::string traceProcessName();

// Create (or empty) the log with the product's group-only mode.
bool truncateLog(const std::filesystem::path& logPath);

// Where debugger output goes (stderr; tests capture it).
void debuggerOutput(const std::string& text);

}  // namespace zdl
