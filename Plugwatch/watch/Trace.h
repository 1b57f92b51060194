// The device watch service's trace lines: "Plugwatch (HH:MM:SS):  " and the
// message, written to the console in console mode only (the program keeps
// no log file). A line holds at most kTraceLineMax bytes with its line
// feed; longer messages are cut.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace plugwatch {

inline constexpr size_t kTraceLineMax = 560;

void PrintTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line PrintTrace forms (time, message, cut, line feed).
std::string FormatTraceLine(const char* format, va_list args);
// Every formed line also goes to the tap, in console and in service mode
// (tests read it); an empty function removes it.
void SetTraceTap(std::function<void(const std::string&)> tap);

}  // namespace plugwatch
