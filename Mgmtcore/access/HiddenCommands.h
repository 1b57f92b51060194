// Access rules of the hidden engineering commands (the flash-object test
// command and the hidden dump command): only an administrator may run
// them, and a request that came over the remote route is refused unless
// secure management is on. The file names they read or write are plain
// names inside the repository folder (input) or the dump folder (output):
// no separators, no drive, no "..".
#pragma once
#include <optional>
#include <string>

namespace kvtaccess {

// The agent marks the thread that serves a remote request for the time it
// runs the request's local operation.
class ScopedRemoteRequest {
 public:
  ScopedRemoteRequest();
  ~ScopedRemoteRequest();
  ScopedRemoteRequest(const ScopedRemoteRequest&) = delete;
  ScopedRemoteRequest& operator=(const ScopedRemoteRequest&) = delete;

 private:
  bool previous_;
};
bool ServingRemoteRequest();

// The product key's SecureMgmt value reads as 1.
bool SecureManagementOn();

// 0 when the calling process may run a hidden command, else 2 ("Not
// Supported", the answer the front gives for a hidden command it refuses).
int CheckHiddenCommandAccess();

// The Windows path of a plain name (core::IsPlainFileName) in the
// repository folder (install folder + "Korvat Repository\") or in the dump
// folder (install folder + "Dump\"); none for a name that is not plain or
// without an install folder.
std::optional<std::string> RepositoryFilePath(const char* name);
std::optional<std::string> DumpFolderFilePath(const char* name);

}  // namespace kvtaccess
