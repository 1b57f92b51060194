#include "plat/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "plat/types.h"

namespace plat {

namespace {
bool ofdLock(int fd, short type, uint64_t offset, uint64_t length, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    setLastError(errno == EBADF ? err::kInvalidHandle : err::kLockViolation);
    return false;
  }
}
}  // namespace

bool lockFileRange(int fd, uint64_t offset, uint64_t length, bool exclusive) {
  return ofdLock(fd, exclusive ? F_WRLCK : F_RDLCK, offset, length, false);
}

bool unlockFileRange(int fd, uint64_t offset, uint64_t length) { return ofdLock(fd, F_UNLCK, offset, length, false); }

bool lockFileRangeWait(int fd, uint64_t offset, uint64_t length, bool exclusive) {
  return ofdLock(fd, exclusive ? F_WRLCK : F_RDLCK, offset, length, true);
}

bool writeAllToFd(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int openOwnerOnly(const char* hostPath, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(hostPath, flags, 0600);
  if (fd >= 0) fchmod(fd, 0600);
  return fd;
}

namespace {
std::mutex gReplaceHookMu;
std::function<bool(const std::string&)> gReplaceHook;

// The rename is only durable once the folder that holds the name is flushed.
void syncFolderOf(const std::string& hostPath) {
  std::string folder = std::filesystem::path(hostPath).parent_path().string();
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

void setReplaceFileTestHook(std::function<bool(const std::string& tempPath)> hook) {
  std::lock_guard<std::mutex> lock(gReplaceHookMu);
  gReplaceHook = std::move(hook);
}

bool replaceOwnerOnlyFile(const std::string& hostPath, std::string_view contents) {
  const std::string temp = hostPath + ".tmp";
  int fd = openOwnerOnly(temp.c_str(), false);
  if (fd < 0) return false;
  bool ok = writeAllToFd(fd, contents) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    std::function<bool(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> lock(gReplaceHookMu);
      hook = gReplaceHook;
    }
    if (hook && !hook(temp)) return false;
    ok = ::rename(temp.c_str(), hostPath.c_str()) == 0;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  syncFolderOf(hostPath);
  return true;
}

}  // namespace plat
