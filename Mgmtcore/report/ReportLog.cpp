/*
 * Keeps the one open report log in an atomic pointer that opening, writing and closing share. A
 * null pointer means no log, so report code can call the line writer at any time.
 */
#include "report/ReportLog.h"

#include <atomic>
#include <filesystem>
#include <cstdarg>
#include <string>

#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/paths.h"
#include "report/ReportText.h"

namespace report {

namespace {
std::atomic<core::LogStream*> gLog{nullptr};
}  // namespace

void OpenReportLog() {
  if ((core::RmIniSettings.LOG_MODE.load() & 0x2) == 0) return;
  char folder[1024] = {};
  if (core::GetAppInstallDirA(folder, sizeof folder) != core::kInstallDirOk) return;
  const auto path = plat::hostPath(std::string(folder) + kReportLogName);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);  // emptied, as a fresh open for writing does
  core::LogStream* stream = core::LogStream::Open(path);
  if (stream == nullptr) return;
  // Published only once the stream is open, so writers see null or an open stream.
  gLog.store(stream);
  core::LogLine(stream, "Report log ");
}

void CloseReportLog() {
  // The exchange takes the pointer out in one step, so two closes cannot both close the same
  // stream.
  core::LogStream* stream = gLog.exchange(nullptr);
  if (stream != nullptr) core::LogStream::Close(stream);
}

bool ReportLogActive() { return gLog.load() != nullptr; }

void ReportLogLine(const char* format, ...) {
  core::LogStream* stream = gLog.load();
  if (stream == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  core::LogLine(stream, text.c_str());
}

}  // namespace report
