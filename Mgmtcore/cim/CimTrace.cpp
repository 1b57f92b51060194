#include "cim/CimTrace.h"

#include <cstdarg>
#include <cstdio>

#include "base/Trace.h"

namespace cim {

bool CimDebugOn() { return core::LogOn(core::kLogCimDebug); }
bool CimErrorsOn() { return core::LogOn(core::kLogCimErrors); }

namespace {

void WriteDebugLine(const char* place, int point, const char* text) {
  char line[kCimDebugLineBytes];
  // snprintf cuts at the buffer: a provider text never runs past it.
  if (std::snprintf(line, sizeof line, "CIM_DEBUG@%s:%d %s", place ? place : "", point, text ? text : "") < 0) return;
  core::LogLine(core::RmLogFile.load(), line);
}

void WriteErrorLine(const char* place, const std::string& text, const std::string& detail) {
  const std::string line = std::string(place ? place : "") + " - " + text + ":" + detail;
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
