#include "access/AccessTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/Trace.h"

namespace kvtaccess {
namespace {

std::string Format(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

bool TraceOn(uint32_t bit) { return core::LogOn(bit) && core::RmLogFile.load() != nullptr; }

void TraceLine(const char* format, ...) {
  core::LogStream* log = core::RmLogFile.load();
  if (log == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  core::LogLine(log, text.c_str());
}

void TracePrintf(const char* format, ...) {
  core::LogStream* log = core::RmLogFile.load();
  if (log == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  core::LogPrintf(log, "%s", text.c_str());
}

}  // namespace kvtaccess
