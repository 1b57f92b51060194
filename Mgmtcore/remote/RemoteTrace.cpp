#include "remote/RemoteTrace.h"

#include <cstdarg>
#include <cstdio>

#include "base/Trace.h"

namespace remote {

namespace {
void writeLog(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  core::LogPrintf(core::RmLogFile.load(), "%s", text);
}
}  // namespace

bool TraceEnabled(uint32_t bit) { return core::LogOn(bit); }

void Trace(uint32_t bit, const char* format, ...) {
  if (!core::LogOn(bit)) return;
  va_list args;
  va_start(args, format);
  writeLog(format, args);
  va_end(args);
}

void TraceLine(uint32_t bit, const char* format, ...) {
  if (!core::LogOn(bit)) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The line head starts the line; a closing newline would leave an empty one.
  if (n > 0 && static_cast<size_t>(n) < sizeof text && text[n - 1] == '\n') text[n - 1] = '\0';
  core::LogLine(core::RmLogFile.load(), text);
}

void TraceAlways(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLog(format, args);
  va_end(args);
}

void DebugPrint(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  core::DebugPrintf("%s", text);
}

}  // namespace remote
