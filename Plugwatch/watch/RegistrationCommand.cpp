#include "watch/RegistrationCommand.h"

#include <cctype>

#include "base/Settings.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/types.h"

namespace plugwatch {

namespace {
// A drive path ("C:\..."), a UNC path or one rooted on the system drive. A
// relative folder would be resolved against the current folder, and a bare
// name through the search order: neither is the install's own folder.
bool IsFullPath(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && separator(path[2]))
    return true;
  return !path.empty() && separator(path[0]);
}
}  // namespace

std::string InstallFolderFile(const char* file) {
  auto folder = core::InstallFolderSetting();
  return folder && IsFullPath(*folder) ? *folder + file : std::string();
}

std::string RegistrationCommand::Text() const {
  std::string text;
  for (const std::string& a : argv) {
    if (!text.empty()) text.push_back(' ');
    text += a;
  }
  return text;
}

uint32_t RegistrationCommand::Run(uint32_t limitMs) const {
  if (argv.empty() || argv[0].empty()) return plat::err::kPathNotFound;
  const int pid = plat::spawnProcess(argv);
  if (pid <= 0) return plat::lastError() ? plat::lastError() : plat::err::kGenFailure;
  const uint64_t started = plat::tickCountMs();
  uint32_t code = plat::kStillActiveExitCode;
  for (;;) {
    if (!plat::getExitCodeProcess(pid, &code)) return plat::err::kGenFailure;
    if (code != plat::kStillActiveExitCode) return code;
    if (plat::tickCountMs() - started >= limitMs) break;
    // Wakes as soon as the program ends; the other processes run in real time.
    int ignored;
    plat::waitProcess(pid, kRegistrationPollMs, &ignored);
  }
  plat::killProcess(pid, true);
  int ignored;
  plat::waitProcess(pid, plat::kInfinite, &ignored);
  return plat::err::kTimeout;
}

}  // namespace plugwatch
