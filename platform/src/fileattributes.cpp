/*
 * Maps file attribute bits onto what the host file system can hold. Directory, link and read-only
 * come from the stat mode, while the hidden and system bits are kept as a decimal number in an
 * extended attribute. Both read functions go through attributesAt, which merges the two sources;
 * setFileAttributes writes both through one descriptor.
 */
#include "plat/fileattributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "plat/paths.h"
#include "plat/types.h"

namespace plat {

namespace {

constexpr uint32_t kKept = kAttributeHidden | kAttributeSystem;

uint32_t kept(int fd) {
  char value[16] = {};
  const ssize_t n = ::fgetxattr(fd, kAttributesXattr, value, sizeof value - 1);
  // At most 15 bytes are read, so the last zero byte still ends the number for strtoul. An absent
  // attribute counts as no bits.
  return n > 0 ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) & kKept : 0;
}

uint32_t fromStat(const struct stat& st, uint32_t extra) {
  if (S_ISLNK(st.st_mode)) return kAttributeReparsePoint;
  uint32_t a = extra;
  if (S_ISDIR(st.st_mode)) a |= kAttributeDirectory;
  if (!(st.st_mode & S_IWUSR)) a |= kAttributeReadOnly;
  return a ? a : kAttributeNormal;
}

uint32_t attributesAt(int dirFd, const char* name) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    setLastError(err::kFileNotFound);
    return kInvalidFileAttributes;
  }
  uint32_t extra = 0;
  if (!S_ISLNK(st.st_mode)) {
    // O_NONBLOCK keeps a pipe without a writer from stalling the open. When the open fails, the
    // mode bits are still reported.
    int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      extra = kept(fd);
      ::close(fd);
    }
  }
  return fromStat(st, extra);
}

}  // namespace

uint32_t fileAttributes(std::string_view windowsPath) {
  return attributesAt(AT_FDCWD, hostPath(windowsPath).c_str());
}

uint32_t fileAttributesAt(int dirFd, const char* name) { return attributesAt(dirFd, name); }

bool setFileAttributes(std::string_view windowsPath, uint32_t attributes) {
  const std::string path = hostPath(windowsPath).string();
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    setLastError(err::kFileNotFound);
    return false;
  }
  struct stat st {};
  ::fstat(fd, &st);
  // Setting read-only takes write away from everybody, clearing it gives write back to the owner
  // alone: 0664 becomes 0444, then 0644.
  const mode_t mode = (attributes & kAttributeReadOnly) ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  ::fchmod(fd, mode & 07777);
  const std::string value = std::to_string(attributes & kKept);
  if (attributes & kKept)
    ::fsetxattr(fd, kAttributesXattr, value.data(), value.size(), 0);
  else
    ::fremovexattr(fd, kAttributesXattr);
  ::close(fd);
  return true;
}

}  // namespace plat
