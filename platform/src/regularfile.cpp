#include "plat/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

int openRegularFile(const std::filesystem::path& hostPath, int flags, unsigned mode) {
  const int fd = ::open(hostPath.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool isRegularFile(const std::filesystem::path& hostPath) {
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace plat
