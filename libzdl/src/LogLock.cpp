#include "LogLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "plat/clock.h"
#include "plat/filelock.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/types.h"

namespace zdl {

namespace {
constexpr mode_t kLockMode = 0660;
constexpr uint64_t kLineByte = 0;
constexpr uint64_t kTracerByte = 1;
constexpr uint32_t kPollMs = 5;

plat::Status statusFromErrno(int e) {
  switch (e) {
    case EACCES:
    case EPERM:
      return plat::err::kAccessDenied;
    case ENOENT:
      return plat::err::kPathNotFound;
    default:
      return plat::err::kGenFailure;
  }
}
}  // namespace

LogLock& LogLock::instance() {
  static LogLock* lock = new LogLock();  // lives past static destruction: detach still traces
  return *lock;
}

std::filesystem::path LogLock::lockPath() {
  // "Global\" is one namespace for the whole host, i.e. the system root.
  return plat::rootPath("locks") / "Global" / "LibzdlLogFileMutex";
}

bool LogLock::openLocked() {
  std::filesystem::path path = lockPath();
  if (fd_ >= 0 && path == openPath_) return true;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    announced_ = false;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // The folder is shared by every account: the lock is a regular file of
  // its own, never a link (whose target the mode below would change) or a
  // pipe another account planted.
  int fd = plat::openRegularFile(path, O_RDWR | O_CREAT, kLockMode);
  if (fd < 0) {
    plat::setLastError(statusFromErrno(errno));
    return false;
  }
  // The process umask must not widen or narrow the mode we rely on.
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid()) fchmod(fd, kLockMode);
  fd_ = fd;
  openPath_ = path;
  return true;
}

bool LogLock::acquire(uint32_t timeoutMs) {
  threads_.lock();
  int fd;
  {
    std::lock_guard<std::mutex> guard(state_);
    if (!openLocked()) {
      threads_.unlock();
      return false;
    }
    fd = fd_;
  }
  uint64_t deadline = plat::tickCountMs() + timeoutMs;
  for (;;) {
    if (plat::lockFileRange(fd, kLineByte, 1, true)) return true;
    uint64_t now = plat::tickCountMs();
    if (now >= deadline) break;
    plat::sleepMs(std::min<uint64_t>(kPollMs, deadline - now));
  }
  threads_.unlock();
  plat::setLastError(plat::err::kWaitTimeout);
  return false;
}

void LogLock::release() {
  {
    std::lock_guard<std::mutex> guard(state_);
    if (fd_ >= 0) plat::unlockFileRange(fd_, kLineByte, 1);
  }
  threads_.unlock();
}

LogLock::Presence LogLock::announce(uint32_t timeoutMs) {
  if (!acquire(timeoutMs)) return Presence::Failed;
  Presence result;
  {
    std::lock_guard<std::mutex> guard(state_);
    if (plat::lockFileRange(fd_, kTracerByte, 1, true)) {
      // Nobody else holds the tracer mark: keep it shared from now on.
      result = plat::lockFileRange(fd_, kTracerByte, 1, false) ? Presence::First : Presence::Failed;
    } else {
      result = plat::lockFileRange(fd_, kTracerByte, 1, false) ? Presence::Others : Presence::Failed;
    }
    announced_ = result != Presence::Failed;
  }
  release();
  return result;
}

void LogLock::reset() {
  std::lock_guard<std::mutex> threads(threads_);
  std::lock_guard<std::mutex> guard(state_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openPath_.clear();
  announced_ = false;
}

}  // namespace zdl
