// The program shell: command line, registration and removal of the service,
// the service and console entry, the control handlers.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "plat/text.h"
#include "watch/Events.h"
#include "watch/RegistrationCommand.h"
#include "watch/ServiceModule.h"
#include "watch/Trace.h"

namespace plugwatch {

namespace svc = plat::svc;
namespace reg = plat::reg;

namespace {

constexpr size_t kProgramPathMax = 260;
constexpr uint32_t kStopPollMs = 500;
constexpr int kStopPolls = 10;
constexpr uint32_t kAfterDeleteMs = 2000;
constexpr uint32_t kTypesSupported = 7;  // error, warning, information
// What the removal opens the service with: read its configuration and
// status, stop it, delete it (the standard DELETE right).
constexpr uint32_t kDeleteRight = 0x10000;
constexpr uint32_t kRemovalRights = svc::kServiceQueryConfig | svc::kServiceQueryStatus | svc::kServiceStop | kDeleteRight;

// The folder of a program path up to and including its last separator.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string MessageFilePath(const std::string& programPath) {
  std::string path = FolderOf(programPath) + kMessageFile;
  std::error_code ec;
  if (!std::filesystem::exists(plat::hostPath(path), ec)) {
    if (std::string common = InstallFolderFile((std::string("Common\\") + kMessageFile).c_str()); !common.empty())
      path = std::move(common);
  }
  return path;
}

// The option word starting at 'p', up to the next blank or the end.
std::string OptionWord(const char*& p) {
  const char* end = p;
  while (*end && *end != ' ' && *end != '\t') ++end;
  std::string word(p, end);
  p = *end ? end + 1 : end;
  return word;
}

}  // namespace

CServiceModule::CServiceModule()
    : ServiceModuleBase(kEventHandlerNotRegistered),
      suiteServices_(SuiteServiceTable()),
      interfaceServices_(InterfaceServiceTable()),
      monitoringServices_(MonitoringServiceTable()) {}

CServiceModule::~CServiceModule() = default;

CServiceModule* CServiceModule::Instance() { return static_cast<CServiceModule*>(Global()); }

void CServiceModule::InitModule() {
  SetServiceName(kServiceName);
  std::memset(displayName_, 0, sizeof displayName_);
  std::strncpy(displayName_, kDisplayName, sizeof displayName_ - 1);
  statusHandle_ = false;
  ResetServiceStatus(svc::kStopped);
}

int CServiceModule::Failed(std::string reason) {
  registrationFailure_ = std::move(reason);
  return 0;
}

int CServiceModule::RegisterService() {
  // Either removal may set automatic start: an installation that replaces
  // an automatic registration keeps it without "auto".
  UnregisterService(true);
  UnregisterService(false);
  if (const plat::Status s = svc::openManager(svc::kManagerAllAccess); s != plat::err::kSuccess)
    return Failed(plat::format("the service manager cannot be opened (error %u)", static_cast<unsigned>(s)));
  const std::string program = plat::windowsPath(plat::executablePath());
  if (program.empty() || program.size() > kProgramPathMax)
    return Failed("the program's path cannot be registered");
  svc::Config config;
  config.name = serviceName_;
  config.displayName = displayName_;
  config.commandLine = "\"" + program + "\"";
  config.startType = automaticStart_ ? svc::kAutoStart : svc::kDemandStart;
  config.errorControl = 1;
  config.dependencies = {"RPCSS"};
  config.account = "LocalSystem";
  if (const plat::Status s = svc::install(config); s != plat::err::kSuccess)
    return Failed(plat::format("the service cannot be created (error %u)", static_cast<unsigned>(s)));
  svc::setDescription(serviceName_, kServiceDescription);

  reg::Key key;
  if (reg::createKey(reg::Hive::LocalMachine, plat::format(kEventLogSourceKey, serviceName_),
                     reg::kAllAccess, key) != plat::err::kSuccess)
    return 1;
  const std::string messageFile = MessageFilePath(program);
  reg::setValue(key, "EventMessageFile", reg::kSz, messageFile.c_str(), static_cast<uint32_t>(messageFile.size() + 1));
  const uint32_t types = kTypesSupported;
  reg::setValue(key, "Types Supported", reg::kDword, &types, sizeof types);
  return 1;
}

int CServiceModule::UnregisterService(bool oldName) {
  const char* name = oldName ? kOldServiceName : serviceName_;
  // The manager is opened first: to a caller without the rights to change
  // it every service would read as not registered, and "removed" would be
  // reported for a registration left in place.
  if (const plat::Status s = svc::openManager(svc::kManagerAllAccess); s != plat::err::kSuccess)
    return Failed(plat::format("the service manager cannot be opened (error %u)", static_cast<unsigned>(s)));
  if (!IsServiceRegistered(name)) return 1;
  if (const plat::Status s = svc::openService(name, kRemovalRights); s != plat::err::kSuccess)
    return Failed(plat::format("the service cannot be opened (error %u)", static_cast<unsigned>(s)));
  svc::Config config;
  if (const plat::Status s = svc::queryConfig(name, config); s != plat::err::kSuccess)
    return Failed(plat::format("the service's configuration cannot be read (error %u)", static_cast<unsigned>(s)));
  if (config.startType == svc::kAutoStart) automaticStart_ = 1;
  svc::StatusInfo status;
  if (svc::control(name, svc::kControlStop, &status) == plat::err::kSuccess) {
    plat::sleepMs(kStopPollMs);
    for (int polls = 0; svc::queryStatus(name, status) == plat::err::kSuccess && status.state == svc::kStopPending &&
                        polls < kStopPolls;
         ++polls)
      plat::sleepMs(kStopPollMs);
  }
  if (const plat::Status s = svc::remove(name); s != plat::err::kSuccess)
    return Failed(plat::format("the service cannot be deleted (error %u)", static_cast<unsigned>(s)));
  plat::sleepMs(kAfterDeleteMs);
  // The own source goes also when the old registration was removed.
  reg::deleteTree(reg::Hive::LocalMachine, plat::format(kEventLogSourceKey, serviceName_));
  return 1;
}

void CServiceModule::PostQuitToRunThread() {
  // Kept for a run that has not noted its thread yet (Ctrl+C right at the
  // start): the run then ends as soon as its message loop would begin.
  quitRequested_.store(true);
  if (const uint32_t thread = runThreadId_.load()) plat::win::postThreadMessage(thread, plat::win::kWmQuit, 0, 0);
}

void CServiceModule::OnControl(uint32_t control) {
  switch (control) {
    case svc::kControlStop:
      ReportServiceState(svc::kStopPending);
      PostQuitToRunThread();
      return;
    case svc::kControlPause:
    case svc::kControlContinue:
    case svc::kControlInterrogate:
    case svc::kControlShutdown:
      return;
    default: {
      char code[16];
      std::snprintf(code, sizeof code, "0x%x", control);
      const char* strings[] = {code};
      ReportServiceEvent(kEventUnknownControl, plat::evt::kError, 1, strings, 0, nullptr);
    }
  }
}

bool OnConsoleControl(uint32_t kind) {
  CServiceModule* module = CServiceModule::Instance();
  if (!module || module->RunsAsService() || (kind != plat::kCtrlCEvent && kind != plat::kCtrlBreakEvent)) return false;
  std::printf("\nStopping %s.", module->ServiceName());
  std::fflush(stdout);
  module->PostQuitToRunThread();
  return true;
}

void CServiceModule::StartDispatch() {
  if (runAsService_) {
    if (svc::runServiceDispatcher(serviceName_, ServiceEntryThunk)) return;
    runAsService_ = 0;
  }
  plat::setConsoleCtrlHandler(OnConsoleControl);
  RunMonitor();
  std::printf("\nPress <Enter> to close window: ");
  std::fflush(stdout);
  std::getchar();
  plat::setConsoleCtrlHandler(nullptr);
}

namespace {

// The failed registration's line; the program's exit.
int ReportRegistration(const char* what, const CServiceModule& module) {
  std::printf("ERROR: %s service %s: %s.\n", module.ServiceName(), what, module.RegistrationFailure().c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int PlugwatchMain(int argc, char** argv) {
  CServiceModule module;
  module.InitModule();
  // The options after the program path, as one line. The path itself is
  // left out: on this host its folders are separated by '/', which would
  // read as options.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(' ');
    line += argv[i];
  }
  for (const char* p = svcmodule::NextOptionStart(line.c_str(), "-/"); p;
       p = svcmodule::NextOptionStart(p, "-/")) {
    const std::string word = OptionWord(p);
    // Installation and removal end with 0 and one line, or with 1 and the
    // reason. (The registration's own answer, 1 done and 0 failed, would
    // read as a failure to every script, and a failure as a success.)
    if (plat::iequals(word, "remove")) {
      module.UnregisterService(true);
      const bool registered = module.IsServiceRegistered(module.ServiceName());
      if (module.UnregisterService(false) == 0) return ReportRegistration("not removed", module);
      std::printf(registered ? "%s service removed.\n" : "%s service is not installed.\n", module.ServiceName());
      std::fflush(stdout);
      return 0;
    }
    if (plat::iequals(word, "install")) {
      if (const char* next = svcmodule::NextOptionStart(p, "-/")) {
        if (plat::iequals(OptionWord(next), "auto")) module.SetAutomaticStart(true);
      }
      if (module.RegisterService() == 0) return ReportRegistration("not installed", module);
      std::printf("%s service installed.\n", module.ServiceName());
      std::fflush(stdout);
      return 0;
    }
    if (plat::iequals(word, "debug")) module.SetRunAsService(false);
  }
  module.StartDispatch();
  return static_cast<int>(module.ServiceStatus().win32ExitCode);
}

}  // namespace plugwatch
