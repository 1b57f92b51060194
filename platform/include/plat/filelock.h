// Byte-range locks of open files with Windows LockFile semantics: a lock
// held through one open handle excludes every other handle, also within one
// process (open-file-description locks). Locking never waits.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

// fd is a POSIX file descriptor. Returns false at once when another handle
// holds any byte of the range (lastError kLockViolation).
bool lockFileRange(int fd, uint64_t offset, uint64_t length, bool exclusive = true);
bool unlockFileRange(int fd, uint64_t offset, uint64_t length);
// Blocking variant for the stand-ins' own file updates.
bool lockFileRangeWait(int fd, uint64_t offset, uint64_t length, bool exclusive = true);

// Writes all of 'data' to fd, going on after an interrupted or partial
// write. False when the file takes no more.
bool writeAllToFd(int fd, std::string_view data);

// A file in use: Windows refuses to delete a file that another handle has
// open without delete sharing (a running program's class archive, say).
// holdFileInUse marks the file through an open descriptor, for as long as
// that stays open (a shared lock of a byte far beyond any data, so byte
// locks of the file's data never meet it); deleteFileUnlessInUse removes a
// file no descriptor holds so, and fails with kSharingViolation (the file
// kept) while one does, kFileNotFound when there is none.
bool holdFileInUse(int fd);
uint32_t deleteFileUnlessInUse(const std::string& hostPath);

// Create (or open) a file for writing that only its owner (and root) can
// read: mode 0600. For logs and files that may hold secrets. A link at the
// name is not followed and only a regular file is taken (-1 otherwise).
int openOwnerOnly(const char* hostPath, bool append);

// Replaces a file with 'contents' so that a crash at any moment leaves either
// the old file or the new one whole, never a cut one: writes a new
// "<file>.tmp.<6 characters>" beside it (owner-only, unique to the writer),
// flushes it to the disk, renames it over the file and flushes the folder;
// temporary files of writers that died (over a minute old, unlocked) go. False, with the old file as it was and the
// temporary file removed, when a step fails.
bool replaceOwnerOnlyFile(const std::string& hostPath, std::string_view contents);

// Tests: runs after the temporary file is written and flushed, just before
// the rename. A hook that returns false stops the replacement there, as a
// process killed at that moment would (the temporary file stays; the call
// returns false). An empty hook removes it.
void setReplaceFileTestHook(std::function<bool(const std::string& tempPath)> hook);

}  // namespace plat
