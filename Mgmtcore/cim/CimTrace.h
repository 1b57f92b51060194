// The CIM trace lines of RM.LOG: the debug line under LOG_MODE bit 0x40000
// and the exception lines under bit 0x20000. With a bit clear nothing is
// formatted. Every CIM operation writes "Init" and "Exit" under its place
// name ("CimClientApi::Connect") and one line per notable step; the
// trace-point number tells the lines of one place apart (callers pass
// __LINE__). No line carries a password: callers pass the context text
// host "," user (CimClientApi::TraceContext).
#pragma once
#include <string>

#include "cimclient/Cim.h"

namespace cim {

// Debug lines are built in 1,024 bytes: a longer text is cut at 1,023.
inline constexpr size_t kCimDebugLineBytes = 1024;

bool CimDebugOn();
bool CimErrorsOn();

// "CIM_DEBUG@<place>:<point> <text>".
void CimDebugTrace(const char* place, int point, const char* text);
// The same with a printf text, formatted only when the bit is set.
void CimDebugTracef(const char* place, int point, const char* format, ...) __attribute__((format(printf, 3, 4)));

// "<place> - <text>:<the status code's text>".
void TraceCimException(const kvtcim::CIMException& e, const std::string& text, const char* place);
// "<place> - <text>:<the exception's message>".
void TraceException(const kvtcim::Exception& e, const std::string& text, const char* place);

// "The instance has properties:", then "'<name>' - '<value>'" per property.
void TraceCimInstance(const char* place, int point, const kvtcim::CIMInstance& instance);

}  // namespace cim
