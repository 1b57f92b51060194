// Byte-range locks of open files with Windows LockFile semantics: a lock
// held through one open handle excludes every other handle, also within one
// process (open-file-description locks). Locking never waits.
#pragma once
#include <cstdint>

namespace plat {

// fd is a POSIX file descriptor. Returns false at once when another handle
// holds any byte of the range (lastError kLockViolation).
bool lockFileRange(int fd, uint64_t offset, uint64_t length, bool exclusive = true);
bool unlockFileRange(int fd, uint64_t offset, uint64_t length);
// Blocking variant for the stand-ins' own file updates.
bool lockFileRangeWait(int fd, uint64_t offset, uint64_t length, bool exclusive = true);

// Create (or open) a file for writing that only its owner (and root) can
// read: mode 0600. For logs and files that may hold secrets.
int openOwnerOnly(const char* hostPath, bool append);

}  // namespace plat
