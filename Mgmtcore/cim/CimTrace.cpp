#include "cim/CimTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "base/FileNames.h"
#include "base/Trace.h"
#include "plat/text.h"

namespace cim {

bool CimDebugOn() { return core::LogOn(core::kLogCimDebug); }
bool CimErrorsOn() { return core::LogOn(core::kLogCimErrors); }

namespace {

// A text of a trace line as the log shows it: the line end a format gives
// is the log's own, and every other control character (a provider's text
// holds what the host puts there) is written escaped, so a host can neither
// break a line nor forge one.
std::string LogText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return core::LoggableName(text);
}

void WriteDebugLine(const char* place, int point, const char* text) {
  char line[kCimDebugLineBytes];
  const std::string shown = LogText(text ? text : "");
  // snprintf cuts at the buffer: a provider text never runs past it.
  if (std::snprintf(line, sizeof line, "CIM_DEBUG@%s:%d %s", place ? place : "", point, shown.c_str()) < 0) return;
  core::LogLine(core::RmLogFile.load(), line);
}

void WriteErrorLine(const char* place, const std::string& text, const std::string& detail) {
  const std::string line =
      plat::format("%s - %s:%s", place ? place : "", LogText(text).c_str(), LogText(detail).c_str());
  core::LogLine(core::RmLogFile.load(), line.c_str());
}

}  // namespace

void CimDebugTrace(const char* place, int point, const char* text) {
  if (!CimDebugOn()) return;
  WriteDebugLine(place, point, text);
}

void CimDebugTracef(const char* place, int point, const char* format, ...) {
  if (!CimDebugOn()) return;
  char text[kCimDebugLineBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteDebugLine(place, point, text);
}

void TraceCimException(const kvtcim::CIMException& e, const std::string& text, const char* place) {
  if (!CimErrorsOn()) return;
  try {
    WriteErrorLine(place, text, kvtcim::cimStatusCodeToString(e.getCode()).getCString());
  } catch (...) {
    // A trace never turns into a failure of the operation it reports.
  }
}

void TraceException(const kvtcim::Exception& e, const std::string& text, const char* place) {
  if (!CimErrorsOn()) return;
  try {
    WriteErrorLine(place, text, e.getMessage().getCString());
  } catch (...) {
  }
}

void TraceCimInstance(const char* place, int point, const kvtcim::CIMInstance& instance) {
  if (!CimDebugOn()) return;
  try {
    WriteDebugLine(place, point, "The instance has properties:");
    for (kvtcim::Uint32 i = 0; i < instance.getPropertyCount(); ++i) {
      const kvtcim::CIMProperty property = instance.getProperty(i);
      CimDebugTracef(place, point, "'%s' - '%s'", property.getName().getString().getCString().c_str(),
                     property.getValue().toString().getCString().c_str());
    }
  } catch (const kvtcim::Exception&) {
    // An uninitialized instance has nothing to show.
  }
}

}  // namespace cim
