// A file or folder descriptor closed with its scope: for code that opens
// relative to a folder (openat and its kin) and must close on every path.
#pragma once
#include <unistd.h>

namespace core {

class OwnedDescriptor {
 public:
  // 'fd' is owned from here on; -1 holds none.
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace core
