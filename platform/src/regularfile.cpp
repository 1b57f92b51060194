#include "plat/regularfile.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>  // mkostemps
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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

std::FILE* createOwnerOnlyFile(const std::filesystem::path& hostPath) {
  const int fd = openRegularFile(hostPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fchmod(fd, 0600) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) ::close(fd);
  return file;
}

bool isRegularFile(const std::filesystem::path& hostPath) {
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace plat

namespace plat {

namespace {
constexpr size_t kMaxNameBytes = 255;
constexpr char kTemporaryTail[] = ".XXXXXX.part";
}  // namespace

FileReplacement::FileReplacement(const std::filesystem::path& hostPath, unsigned mode) : path_(hostPath) {
  const std::string name = hostPath.filename().string();
  const size_t room = kMaxNameBytes - (sizeof kTemporaryTail - 1);
  std::string temp = (hostPath.parent_path() / name.substr(0, room)).string() + kTemporaryTail;
  fd_ = ::mkostemps(temp.data(), static_cast<int>(std::strlen(".part")), O_CLOEXEC);
  if (fd_ < 0) return;
  temp_ = temp;
  ::fchmod(fd_, static_cast<mode_t>(mode));
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(fd_, F_OFD_SETLK, &lock);  // the whole file, while this writer lives
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  struct stat st {};
  const bool exists = ::lstat(path_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    discard();
    return false;
  }
  // An exchange of the two names puts the new file in place as a rename
  // over the old one would, without making the file system write the new
  // file out there and then; what stood there (a file, a link) then has
  // the temporary name and goes.
  bool placed = false;
  if (exists && ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temp_.c_str());
    placed = true;
  } else {
    placed = ::rename(temp_.c_str(), path_.c_str()) == 0;
  }
  if (!placed) {
    discard();
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  return true;
}

}  // namespace plat
