#include "api/LocalGates.h"

#include "base/Trace.h"

namespace api {

void TraceCall(const char* operation) {
  if (core::LogOn(core::kLogEntry)) core::LogLine(core::RmLogFile.load(), operation);
}

}  // namespace api
