#include "access/AccessTrace.h"

#include <cstdarg>
#include <string>

namespace kvtaccess {

// The trace log of the management core is reached through this file alone.
// Until the core's log is linked here the lines are dropped.
bool TraceOn(uint32_t /*bit*/) { return false; }

void TraceLine(const char* format, ...) { (void)format; }

void TracePrintf(const char* format, ...) { (void)format; }

}  // namespace kvtaccess
