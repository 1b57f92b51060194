// "reporting.log", the SAN report's trace file in the install folder: open
// only while a report runs with LOG_MODE bit 0x2 set. Lines are formatted
// in the caller's own buffer; no password ever reaches it.
#pragma once

namespace report {

inline constexpr const char* kReportLogName = "reporting.log";

// Opens (emptying) the log when LOG_MODE has bit 0x2; writes "Report log ".
void OpenReportLog();
void CloseReportLog();
bool ReportLogActive();
// One time-stamped line when the log is open.
void ReportLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace report
