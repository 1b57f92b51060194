// Cross-process serialisation of the trace log, kept under the name of the
// global mutex "Global\LibzdlLogFileMutex".
//
// The lock is a file of mode 0660 under the system root: only the owner and
// the group of the product's accounts can open it, so no other account can
// take it and starve every tracer of the host. Byte 0 is the lock every
// trace line and hex dump takes; byte 1 is held shared by every process that
// traces for as long as it lives, so that a loading process can tell
// whether it is the first tracer (and empties the log) or not.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace zdl {

inline constexpr const char kLogMutexName[] = "Global\\LibzdlLogFileMutex";

class LogLock {
 public:
  static LogLock& instance();

  // Host path of the lock file of the current system root.
  static std::filesystem::path lockPath();

  // Take the lock within 'timeoutMs' (waits go through the platform clock).
  // False when another holder keeps it that long, or the lock file cannot
  // be opened (lastError then tells why).
  bool acquire(uint32_t timeoutMs);
  void release();

  enum class Presence { First, Others, Failed };
  // Announce this process as a tracer for the rest of its life. First: no
  // other process traces; Others: some do; Failed: the lock file cannot be
  // opened or the mark cannot be held.
  Presence announce(uint32_t timeoutMs);

  // Drop this process's tracer mark and the open lock file (unload, tests).
  void reset();

 private:
  bool openLocked();
  std::mutex threads_;  // threads of this process queue here, not on the file
  std::mutex state_;
  int fd_ = -1;
  std::filesystem::path openPath_;
  bool announced_ = false;
};

// Holds the log lock for a scope when it could be taken.
class LogLockScope {
 public:
  explicit LogLockScope(uint32_t timeoutMs) : held_(LogLock::instance().acquire(timeoutMs)) {}
  ~LogLockScope() {
    if (held_) LogLock::instance().release();
  }
  bool held() const { return held_; }
  LogLockScope(const LogLockScope&) = delete;
  LogLockScope& operator=(const LogLockScope&) = delete;

 private:
  bool held_;
};

}  // namespace zdl
