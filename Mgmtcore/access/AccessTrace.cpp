#include "access/AccessTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/Trace.h"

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

enum class Shape { Line, Printed };

// Formats into the log when one is open, as a line or printed as it is.
void Write(Shape shape, const char* format, va_list args) {
  core::LogStream* log = core::RmLogFile.load();
  if (log == nullptr) return;
  const std::string text = Format(format, args);
  if (shape == Shape::Line)
    core::LogLine(log, text.c_str());
  else
    core::LogPrintf(log, "%s", text.c_str());
}

}  // namespace

bool TraceOn(uint32_t bit) { return core::LogOn(bit) && core::RmLogFile.load() != nullptr; }

void TraceLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(Shape::Line, format, args);
  va_end(args);
}

void TracePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(Shape::Printed, format, args);
  va_end(args);
}

}  // namespace kvtaccess
