// The actions that run programs (service programs with their install
// options, COM servers, the mode tool, the web-launch uninstaller) and that
// start and stop services. They wait for a program without a limit and
// report only whether it could be started, never its exit code.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "base/Settings.h"
#include "plat/clock.h"
#include "plat/export.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "plat/text.h"
#include "plat/types.h"

namespace {

namespace svc = plat::svc;

constexpr uint32_t kServiceOpenAttempts = 41;
constexpr uint32_t kStopLooks = 31;
constexpr uint32_t kRetryMs = 500;
constexpr uint32_t kComDllMissing = 2;
constexpr uint32_t kComExportMissing = 3;
constexpr uint32_t kComOtherFile = 1;
constexpr uint32_t kNoProductKey = 1;
constexpr uint32_t kNoInstallFolder = 2;

// "<program>" <argument>, waited for without a limit; 0 once it ended.
uint32_t RunAndWait(const std::string& program, const std::string& argument, const std::string& workingFolder = {}) {
  const std::string commandLine = "\"" + program + "\" " + argument;
  plat::SpawnOptions options;
  options.workingDirectory = workingFolder;
  const int pid = plat::spawnProcess(plat::splitCommandLine(commandLine), options);
  if (pid <= 0) return plat::lastError();
  int exitCode = 0;
  plat::waitProcess(pid, plat::kInfinite, &exitCode);
  return 0;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && plat::iequals(text.substr(text.size() - tail.size()), tail);
}

uint32_t ComRegistration(const char* path, bool doRegister) {
  if (!path) return kComOtherFile;
  const std::string file = path;
  if (EndsWith(file, ".exe")) return RunAndWait(file, doRegister ? "/regserver" : "/unregserver");
  if (!EndsWith(file, ".dll")) return kComOtherFile;
  // The library stays loaded, as a registered in-process server does.
  void* library = ::dlopen(plat::hostPath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return kComDllMissing;
  using Entry = int32_t (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(library, doRegister ? "DllRegisterServer" : "DllUnregisterServer"));
  if (!entry) return kComExportMissing;
  return static_cast<uint32_t>(entry());
}

// The install folder without its trailing backslash; false when the
// product key or the value cannot be read.
uint32_t InstallFolder(std::string& folder) {
  const core::SettingValue<std::string> value = core::ReadText(core::Setting::InstallFolder);
  if (value.state == core::SettingState::Missing && !plat::reg::keyExists(plat::reg::Hive::LocalMachine, plat::kProductKey))
    return kNoProductKey;
  if (!value.stored()) return kNoInstallFolder;
  folder = value.value;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return 0;
}

}  // namespace

KVT_EXPORT uint32_t InstallService(const char* program, uint32_t autoStart) {
  if (!program) return plat::err::kInvalidParameter;
  return RunAndWait(program, autoStart ? "/install /auto" : "/install");
}

KVT_EXPORT uint32_t UninstallService(const char* program) {
  if (!program) return plat::err::kInvalidParameter;
  return RunAndWait(program, "/remove");
}

KVT_EXPORT uint32_t RegisterComServer(const char* path) { return ComRegistration(path, true); }
KVT_EXPORT uint32_t UnregisterComServer(const char* path) { return ComRegistration(path, false); }

KVT_EXPORT uint32_t StartStopService(const char* name, uint32_t stop) {
  if (!name) return plat::err::kInvalidParameter;
  plat::Status opened = 0;
  for (uint32_t attempt = 1;; ++attempt) {
    if (plat::Status st = svc::openManager(svc::kManagerAllAccess)) return st;
    opened = svc::openService(name, svc::kServiceAllAccess);
    if (opened == 0) break;
    if (attempt == kServiceOpenAttempts) return opened;
    plat::sleepMs(kRetryMs);  // it may be installed a moment later
  }
  svc::StatusInfo status;
  if (plat::Status st = svc::queryStatus(name, status)) return st;
  if (stop) {
    if (status.state == svc::kStopped) return 0;
    if (plat::Status st = svc::control(name, svc::kControlStop, &status)) return st;
    for (uint32_t look = 0; look < kStopLooks; ++look) {
      if (svc::queryStatus(name, status) == 0 && status.state == svc::kStopped) return 0;
      if (look + 1 < kStopLooks) plat::sleepMs(kRetryMs);
    }
    return 1;
  }
  if (status.state == svc::kStartPending || status.state == svc::kRunning) return 0;
  svc::Config config;
  if (plat::Status st = svc::queryConfig(name, config)) return st;
  if (config.startType != svc::kAutoStart) return 0;
  return svc::start(name);
}

KVT_EXPORT uint32_t QueryUserForMgmtMode(void) {
  // The product key is made when missing, as the installer expects it.
  plat::reg::Key key;
  if (plat::reg::createKey(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::reg::kAllAccess, key)) return kNoProductKey;
  std::string folder;
  if (uint32_t rc = InstallFolder(folder)) return rc == kNoProductKey ? kNoInstallFolder : rc;
  return RunAndWait(folder + "\\SVManager\\modeset.exe", "-zelvaport", folder);
}

KVT_EXPORT uint32_t UninstallWindowsWebLaunch(void) {
  std::string folder;
  if (uint32_t rc = InstallFolder(folder)) return rc;
  return RunAndWait(folder + "\\WebLaunch\\WSUninstall.exe", "silent");
}
