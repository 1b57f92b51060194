#include "Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "LogLock.h"
#include "plat/handles.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/regularfile.h"

namespace zdl {

namespace {

constexpr mode_t kLogMode = 0660;

std::mutex g_configMu;
// Whether any trace output is on: most calls (one per adapter request or
// more) trace nothing and must not copy the settings to learn it.
std::atomic<bool> g_anyOutput{false};

// Made on first use: the library's load runs before the dynamic
// initialisation of this file, and the unload still traces after static
// destruction.
TraceConfig& storedConfig() {
  static TraceConfig* c = new TraceConfig();
  return *c;
}

std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

// Open the log for appending, creating it group-only: the log is shared by
// the product's accounts, not by every account of the host.
int openLog(const std::filesystem::path& path, bool truncate) {
  // A regular file of its own only: the mode set below never goes to what
  // a link at the name leads to, and a pipe there never holds a writer.
  int fd = plat::openRegularFile(path, O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND), kLogMode);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != kLogMode) fchmod(fd, kLogMode);
  return fd;
}

void writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void appendToLog(const std::filesystem::path& path, const std::string& text) {
  int fd = openLog(path, false);
  if (fd < 0) return;
  writeAll(fd, text);
  ::close(fd);
}

std::string linePrefix() {
  plat::SystemTime now = plat::localTime();
  const std::string name = traceProcessName();
  char buf[320];
  std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d] %s: ", now.hour, now.minute, now.second, name.c_str());
  return buf;
}

}  // namespace

void setTraceConfig(const TraceConfig& newConfig) {
  std::lock_guard<std::mutex> lock(g_configMu);
  storedConfig() = newConfig;
  g_anyOutput.store(newConfig.file || newConfig.debugger);
}

TraceConfig traceConfig() {
  std::lock_guard<std::mutex> lock(g_configMu);
  return storedConfig();
}

std::string traceProcessName() {
  std::string name = plat::executablePath().filename().string();
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

bool truncateLog(const std::filesystem::path& logPath) {
  if (logPath.empty()) return false;
  int fd = openLog(logPath, true);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void debuggerOutput(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void ZdlTrace(const char* format, ...) {
  if (!g_anyOutput.load(std::memory_order_relaxed)) return;
  TraceConfig config = traceConfig();
  if (!config.file && !config.debugger) return;
  LogLockScope lock(kLogLockWaitMs);
  if (!lock.held()) return;
  std::string prefix = linePrefix();
  va_list args;
  if (config.file && !config.logPath.empty()) {
    va_start(args, format);
    std::string message = vformat(format, args);
    va_end(args);
    appendToLog(config.logPath, prefix + message);
  }
  if (config.debugger) {
    char message[1024];
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string line = "libZDL:" + prefix + message;
    if (line.size() > 1023) line.resize(1023);
    debuggerOutput(line);
  }
}

void ZdlDebugPrint(const char* format, ...) {
  if (!g_anyOutput.load(std::memory_order_relaxed) || !traceConfig().debugger) return;
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  debuggerOutput(message);
}

void ZdlTraceDump(const uint8_t* bytes, uint32_t count) {
  if (!g_anyOutput.load(std::memory_order_relaxed)) return;
  TraceConfig config = traceConfig();
  if (!config.file || config.logPath.empty()) return;
  std::string text = "\n     Dump Bytes\n";
  if (count == 0) text += "\n";
  char cell[8];
  char line[96];
  for (uint32_t start = 0; start < count; start += 16) {
    // "%02X" prints exactly what "%02.02X" does, without the compiler's
    // complaint about the zero flag beside a precision.
    std::string hex;
    for (uint32_t i = start; i < count && i < start + 16; ++i) {
      std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
      hex += cell;
    }
    bool last = start + 16 >= count;
    std::snprintf(line, sizeof line, last ? "          [%04X]  %s\n" : "          [%04X]  %s \n", start, hex.c_str());
    text += line;
  }
  // Dumps take a mutex of their own, not the lock of the lines.
  const plat::Handle mutex = plat::createMutex(kDumpMutexName, false);
  if (mutex == plat::kNullHandle) return;
  if (plat::waitForSingleObject(mutex, kLogLockWaitMs) == plat::kWaitObject0) {
    appendToLog(config.logPath, text);
    plat::releaseMutex(mutex);
  }
  plat::closeHandle(mutex);
}

}  // namespace zdl
