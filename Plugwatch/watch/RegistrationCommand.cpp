#include "watch/RegistrationCommand.h"

#include "base/Settings.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/types.h"

namespace plugwatch {

std::string RegistrationProgramPath(const char* programFile) {
  auto folder = core::InstallFolderSetting();
  return folder ? *folder + programFile : std::string();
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
