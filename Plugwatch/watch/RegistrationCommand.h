// A registration command of the managed services: a program of the install
// folder run by its full path with its arguments, waited for with a limit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plugwatch {

// How long a registration program may run before it is ended, and how often
// its exit code is read.
inline constexpr uint32_t kRegistrationLimitMs = 120000;
inline constexpr uint32_t kRegistrationPollMs = 100;

// "<install folder><file>" (the install folder ends with '\'): where the
// registration programs, the launcher and the common message file are
// looked for. Empty when the install folder cannot be read or is no full
// path (a relative one would be found from the current folder).
std::string InstallFolderFile(const char* file);

struct RegistrationCommand {
  std::vector<std::string> argv;  // argv[0] the program's full path

  std::string Text() const;
  // The program's exit code; the Windows error when it cannot be started
  // (kFileNotFound for a missing program, kPathNotFound without an install
  // folder); kTimeout when it was still running at the limit (it is then
  // ended). The limit is measured on the platform clock; between reads the
  // wait is on the process itself.
  uint32_t Run(uint32_t limitMs = kRegistrationLimitMs) const;
};

}  // namespace plugwatch
