#include "plat/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "plat/regularfile.h"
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

namespace {
constexpr uint64_t kInUseByte = uint64_t{1} << 62;
}  // namespace

bool holdFileInUse(int fd) { return ofdLock(fd, F_RDLCK, kInUseByte, 1, false); }

uint32_t deleteFileUnlessInUse(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return err::kFileNotFound;
  if (fd >= 0) {
    // Asked, not taken: a file opened for reading cannot take a write lock.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kInUseByte);
    fl.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    ::close(fd);
    if (held) return err::kSharingViolation;
  }
  if (::unlink(hostPath.c_str()) == 0) return err::kSuccess;
  return errno == ENOENT ? err::kFileNotFound : err::kAccessDenied;
}

int openOwnerOnly(const char* hostPath, bool append) {
  // Never through a link at the name, nor a pipe or device there: the mode
  // set below would otherwise go to whatever the name leads to.
  const int fd = openRegularFile(hostPath, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), 0600);
  if (fd < 0) return -1;
  if (!append && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  fchmod(fd, 0600);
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

namespace {
// A writer holds a lock on its temporary file until the rename; one that
// died before it left the file unlocked. Those, once a minute old (a new
// writer locks its file at once, this keeps clear of that moment), are
// removed by the next writer that succeeds.
void removeAbandonedTemporaries(const std::string& hostPath) {
  const std::filesystem::path file(hostPath);
  const std::string prefix = file.filename().string() + ".tmp";
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code timeError;
    const auto written = std::filesystem::last_write_time(entry.path(), timeError);
    if (timeError || now - written < std::chrono::minutes(1)) continue;
    // Only a writer's own regular file: a pipe planted there is passed by.
    int fd = openRegularFile(entry.path(), O_RDWR);
    if (fd < 0) continue;
    if (lockFileRange(fd, 0, 0, true)) ::unlink(entry.path().c_str());
    ::close(fd);
  }
}
}  // namespace

bool replaceOwnerOnlyFile(const std::string& hostPath, std::string_view contents) {
  // A new file of this writer's own, owner-only from its creation: a
  // second writer at the same time, or a name prepared beforehand (a link),
  // never shares or redirects it.
  std::string temp = hostPath + ".tmp.XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = lockFileRange(fd, 0, 0, true) && writeAllToFd(fd, contents) && ::fsync(fd) == 0;
  if (ok) {
    std::function<bool(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> lock(gReplaceHookMu);
      hook = gReplaceHook;
    }
    if (hook && !hook(temp)) {
      ::close(fd);
      return false;
    }
    ok = ::rename(temp.c_str(), hostPath.c_str()) == 0;
  }
  if (!ok) {
    const int e = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    errno = e;
    return false;
  }
  ::close(fd);
  syncFolderOf(hostPath);
  removeAbandonedTemporaries(hostPath);
  return true;
}

}  // namespace plat
