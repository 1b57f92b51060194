/*
 * Keeps one process-wide log file behind a mutex and appends formatted lines to it. OpenDiscoLog
 * stores the mask that turns logging on and writes the header. DiscoLog builds its line first,
 * tests the mask without the lock, then takes the lock and looks at the file pointer again before
 * it writes. While no log is open the mask is 0, so messages are dropped without an error.
 */
#include "scan/DiscoLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "plat/host.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/text.h"
#include "plat/version.h"
#include "scan/RmCalls.h"

namespace scan {

namespace {

constexpr uint32_t kInstallDirBytes = 206;
constexpr size_t kPathBytes = 256;
constexpr uint16_t kOsTextAttribute = 0x108;
constexpr uint32_t kServerListBytes = 2048;

struct LogFile {
  std::mutex mu;
  std::FILE* file = nullptr;
  std::string path;
  // Atomic so that DiscoLog can turn a message away without taking mu; 0 while no file is open.
  std::atomic<uint32_t> mask{0};
};

// Never destroyed: engine threads may log while the process ends.
LogFile& Log() {
  static LogFile* log = new LogFile;
  return *log;
}

std::string TimeText(const char* format) {
  const plat::SystemTime t = plat::localTime();
  struct tm tm {};
  // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. The
  // weekday and day of year stay 0, so formats must not use them.
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  char text[32] = {};
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

const char* ArchitectureName(uint16_t architecture) {
  switch (architecture) {
    case 9: return "x64";
    case 6: return "IA64";
    case 10: return "IA32 on Win64";
    case 0: return "x86";
    default: return "other";
  }
}

std::string LogFilePath() {
  char folder[kInstallDirBytes] = {};
  std::string path = "hbadisco.log";
  if (Rm().GetAppInstallDirA(folder, sizeof folder) == 0) {
    // Joined without a separator, so the folder text must end with one. A terminated folder text
    // gives at most 205 + 12 = 217 characters, within the limit of 256.
    const std::string full = std::string(folder) + path;
    if (full.size() < kPathBytes) path = full;
  }
  return plat::hostPath(path).string();
}

void WriteHeader(std::FILE* file) {
  const plat::FileVersion v = plat::buildVersion();
  std::string header = plat::format("\n[ %s %s: ZELVAPORT DISCOVERY VERSION %d.%d.%d.%d ]\n\n", TimeText("%m/%d/%y").c_str(),
                                    TimeText("%H:%M:%S").c_str(), v[0], v[1], v[2], v[3]);
  std::string name;
  if (plat::computerName(name)) header += plat::format("Host: %s, ", name.c_str());
  std::vector<uint8_t> list(kServerListBytes, 0);
  uint32_t size = kServerListBytes;
  auto* attributes = reinterpret_cast<RM_AttributeList*>(list.data());
  if (Rm().GetServerAttributes(RM_HostAddr{}, HBA_WWN{}, attributes, &size) == 0) {
    uint16_t length = 0;
    uint32_t status = 0;
    const auto* os = static_cast<const char*>(Rm().GetAttributeValue(attributes, kOsTextAttribute, &length, &status));
    // strnlen keeps the read within the attribute's length, as the value may lack a terminating
    // NUL.
    if (os != nullptr && status == 0) header += plat::format("OS: %s\n", std::string(os, strnlen(os, length)).c_str());
  }
  const plat::SystemInfo info = plat::systemInfo();
  if (info.totalPhysicalMemoryBytes > 0)
    header += plat::format("Memory: %.2f GB, ", static_cast<double>(info.totalPhysicalMemoryBytes) / (1ull << 30));
  header += plat::format("Processor: %s (Arch: %d), Processor Rev: 0x%x, #Processors: %d\n\n",
                         ArchitectureName(info.processorArchitecture), info.processorArchitecture,
                         info.processorRevision, static_cast<int>(info.numberOfProcessors));
  std::fwrite(header.data(), 1, header.size(), file);
  std::fflush(file);
}

}  // namespace

void OpenDiscoLog(uint32_t mask) {
  LogFile& log = Log();
  std::lock_guard<std::mutex> g(log.mu);
  if (mask == 0 || log.file != nullptr) return;
  const std::string path = LogFilePath();
  // Appended as a regular file only: a pipe at the log's name never holds
  // the engine.
  const int fd = plat::openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
  if (file == nullptr) {
    // A failed fdopen does not take over the descriptor, so it is closed here. The mask stays 0
    // and a later call tries again.
    if (fd >= 0) ::close(fd);
    return;
  }
  log.file = file;
  log.path = path;
  // Another thread may pass the mask test from here on, but it waits on the mutex until the header
  // is written. WriteHeader itself must not log, since that would lock the same mutex twice.
  log.mask.store(mask);
  WriteHeader(file);
}

uint32_t DiscoLogMask() { return Log().mask.load(); }

void CloseDiscoLog() {
  LogFile& log = Log();
  std::lock_guard<std::mutex> g(log.mu);
  log.mask.store(0);
  if (log.file != nullptr) std::fclose(log.file);
  log.file = nullptr;
  log.path.clear();
}

std::string DiscoLogPath() {
  LogFile& log = Log();
  std::lock_guard<std::mutex> g(log.mu);
  return log.path;
}

std::string DiscoLogLine(const HBA_WWN* wwn, const char* text) {
  std::string line = TimeText("%H:%M:%S") + ": ";
  if (wwn != nullptr) {
    const uint8_t* w = wwn->wwn;
    line += plat::format(" HBA %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x -  ", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  }
  line += text;
  if (line.empty() || line.back() != '\n') line += '\n';
  // A line keeps at most 511 bytes: after a 10-byte time and a 32-byte WWN part, 468 bytes of text
  // and the newline remain.
  if (line.size() > kLogLineBytes - 1) {
    line.resize(kLogLineBytes - 1);
    line.back() = '\n';
  }
  return line;
}

void DiscoLog(uint32_t classes, const HBA_WWN* wwn, const char* format, ...) {
  char text[kLogLineBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string line = DiscoLogLine(wwn, text);
  LogFile& log = Log();
  // One shared bit is enough: classes 0x212 pass a mask of 0x200.
  if ((classes & log.mask.load()) == 0) return;
  std::lock_guard<std::mutex> g(log.mu);
  // CloseDiscoLog may have run between the mask test and the lock.
  if (log.file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), log.file);
  std::fflush(log.file);
}

}  // namespace scan
