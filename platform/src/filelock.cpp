#include "plat/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

int openOwnerOnly(const char* hostPath, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(hostPath, flags, 0600);
  if (fd >= 0) fchmod(fd, 0600);
  return fd;
}

}  // namespace plat
