// The calling thread's last error and the mapping of C library error
// numbers to the Win32 result codes the stand-ins report.
#include <cerrno>

#include "plat/types.h"

namespace plat {

namespace {
// Set by every device request: reached directly, not through the dynamic
// thread-local lookup (the library is loaded with the program, or early
// enough for the few bytes of static room it takes).
[[gnu::tls_model("initial-exec")]] thread_local Status t_lastError = 0;
}  // namespace

Status lastError() { return t_lastError; }
void setLastError(Status status) { t_lastError = status; }

Status statusFromErrno(int e) {
  switch (e) {
    case 0:
      return err::kSuccess;
    case ENOENT:
    case ENOTDIR:
      return err::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return err::kTooManyOpenFiles;
    case ENOMEM:
      return err::kNotEnoughMemory;
    case ENAMETOOLONG:
      return err::kInvalidName;
    case EEXIST:
      return err::kAlreadyExists;
    case EINVAL:
      return err::kInvalidParameter;
    default:
      return err::kGenFailure;
  }
}

}  // namespace plat
