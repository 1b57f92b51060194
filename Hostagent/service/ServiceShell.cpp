#include "service/ServiceShell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/Trace.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "plat/text.h"
#include "service/AgentEvents.h"
#include "service/AgentStartup.h"
#include "service/InterfaceService.h"

namespace agent {
namespace {

namespace svc = plat::svc;
namespace reg = plat::reg;

constexpr const char* kProgramName = "Hostagent";
constexpr size_t kProgramPathChars = 256;
constexpr uint32_t kStopPollMs = 500;
// How long removal waits for a service that reports stop pending.
constexpr uint32_t kStopWaitMs = 30000;
constexpr uint32_t kStartWaitHintMs = 3000;
constexpr uint32_t kTypesSupported = 7;

std::mutex gStatusMu;
svc::StatusInfo gStatus;
uint32_t gCheckpoint = 0;

bool IsOption(const char* arg) { return arg != nullptr && (arg[0] == '-' || arg[0] == '/'); }
std::string OptionWord(const char* arg) { return plat::toLowerAscii(arg + 1); }

void PrintUsage() {
  std::printf("%s -install          to install the service\n", kProgramName);
  std::printf("%s -remove           to remove the service\n", kProgramName);
  std::printf("%s -debug <params>   to run as a console app for debugging\n", kProgramName);
  std::printf("\nStartServiceCtrlDispatcher being called.\n");
  std::printf("This may take several seconds.  Please wait.\n");
  std::fflush(stdout);
}

// Creates a service, trying once more when the first attempt fails.
bool CreateService(const svc::Config& config) {
  if (svc::install(config) == plat::err::kSuccess) return true;
  return svc::install(config) == plat::err::kSuccess;
}

// Stops a service (waiting while it reports stop pending) and deletes it;
// a service that does not exist is no error.
void StopAndDelete(const char* name) {
  if (!svc::exists(name)) return;
  svc::StatusInfo status;
  if (svc::control(name, svc::kControlStop, &status) == plat::err::kSuccess)
    svc::waitWhile(name, svc::kStopPending, kStopWaitMs, kStopPollMs);
  svc::remove(name);
}

// The folder part of a program path, with its trailing separator; both '/'
// and '\' separate (the programs know their own location as a host path).
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

std::string EventSourceKey(const char* serviceName) {
  std::string key;
  core::AppendPrintf(key, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s", serviceName);
  return key;
}

namespace {

plat::Status RegisterEventSource(const std::string& programPath) {
  reg::Key key;
  const std::string keyPath = EventSourceKey(kAgentServiceName);
  if (const plat::Status s = reg::createKey(reg::Hive::LocalMachine, keyPath, reg::kAllAccess, key);
      s != plat::err::kSuccess)
    return s;
  const std::string folder = FolderOf(programPath);
  if (!folder.empty()) {
    std::string messageFile;
    core::AppendPrintf(messageFile, "%sKvtHBASvcMsg.dll", folder.c_str());
    std::error_code ec;
    std::string install;
    if (!std::filesystem::exists(plat::hostPath(messageFile), ec) && ReadInstallFolder(install)) {
      messageFile.clear();
      core::AppendPrintf(messageFile, "%s%s\\%s", install.c_str(), "Common", "KvtHBASvcMsg.dll");
    }
    reg::setValue(key, "EventMessageFile", reg::kSz, messageFile.c_str(),
                  static_cast<uint32_t>(messageFile.size() + 1));
    const uint32_t types = kTypesSupported;
    reg::setValue(key, "Types Supported", reg::kDword, &types, sizeof types);
  }
  key.close();
  return plat::err::kSuccess;
}

}  // namespace

void ReportAgentEvent(uint32_t eventId, uint16_t eventType, const std::vector<std::string>& strings,
                      const void* rawData, size_t rawSize) {
  if (ConsoleMode()) return;
  plat::Handle source = plat::evt::registerEventSource(kAgentServiceName);
  if (source == plat::kNullHandle) return;
  plat::evt::reportEvent(source, eventType, 0, eventId, strings, rawData, rawSize);
  plat::evt::deregisterEventSource(source);
}

int ReportServiceStatus(uint32_t state, uint32_t exitCode, uint32_t waitHint) {
  if (ConsoleMode()) return 1;
  std::lock_guard<std::mutex> lock(gStatusMu);
  gStatus.state = state;
  gStatus.controlsAccepted = state == svc::kStartPending ? 0 : svc::kAcceptStop;
  gStatus.win32ExitCode = exitCode;
  gStatus.serviceExitCode = 0;
  gStatus.waitHint = waitHint;
  gStatus.checkpoint = (state == svc::kRunning || state == svc::kStopped) ? 0 : ++gCheckpoint;
  return svc::setStatus(gStatus) ? 1 : 0;
}

void AgentServiceHandler(uint32_t control) {
  if (control == svc::kControlStop) {
    ReportServiceStatus(svc::kStopPending, 0, 0);
    StopAgent();
    return;
  }
  uint32_t state, waitHint;
  {
    std::lock_guard<std::mutex> lock(gStatusMu);
    state = gStatus.state;
    waitHint = gStatus.waitHint;
  }
  ReportServiceStatus(state, 0, waitHint);
}

void AgentServiceMain(int /*argc*/, char** /*argv*/) {
  if (!svc::registerControlHandler(kAgentServiceName, AgentServiceHandler)) return;
  if (ReportServiceStatus(svc::kStartPending, 0, kStartWaitHintMs)) RunAgent();
  ReportServiceStatus(svc::kStopped, 0, 0);
}

bool AgentConsoleHandler(uint32_t event) {
  if (event != plat::kCtrlCEvent && event != plat::kCtrlBreakEvent) return false;
  std::printf("\nStopping %s.", kAgentServiceName);
  std::fflush(stdout);
  StopAgent();
  return true;
}

void RunAgentInConsole() {
  std::printf("Debugging %s.\n", kAgentServiceName);
  std::fflush(stdout);
  plat::setConsoleCtrlHandler(AgentConsoleHandler);
  RunAgent();
}

void InstallInterfaceService() {
  if (!IsInterfaceServiceInstalled()) return;
  std::string name, command;
  if (!GetInterfaceServiceImage(name, command)) return;
  svc::Config config;
  config.name = name;
  config.displayName = kInterfaceServiceDisplayName;
  config.commandLine = command;
  config.startType = svc::kDemandStart;
  config.errorControl = 1;
  if (CreateService(config)) svc::setDescription(name, kInterfaceServiceDescription);
}

void RemoveInterfaceService() {
  StopAndDelete(kInterfaceServiceName);
  StopAndDelete(kEarlierInterfaceServiceName);
}

void RemoveAgentService(bool earlierProduct, bool noda) {
  const char* name = earlierProduct ? kEarlierAgentServiceName : kAgentServiceName;
  StopAndDelete(name);
  if (noda) RemoveInterfaceService();
  reg::deleteTree(reg::Hive::LocalMachine, EventSourceKey(name));
}

void InstallAgentService(bool autoStart, bool noda) {
  RemoveAgentService(true, false);
  RemoveAgentService(false, noda);
  const std::string program = plat::windowsPath(plat::executablePath());
  if (program.empty() || program.size() > kProgramPathChars) return;
  svc::Config config;
  config.name = kAgentServiceName;
  config.displayName = kAgentDisplayName;
  config.commandLine = "\"" + program + "\"";
  config.startType = autoStart ? svc::kAutoStart : svc::kDemandStart;
  config.errorControl = 1;
  config.account = "LocalSystem";
  if (CreateService(config)) svc::setDescription(kAgentServiceName, kAgentDescription);
  if (noda) InstallInterfaceService();
  RegisterEventSource(program);
}

int AgentMain(int argc, char** argv) {
  if (argc > 1 && IsOption(argv[1])) {
    const std::string word = OptionWord(argv[1]);
    if (word == "install") {
      bool autoStart = false, noda = false;
      for (int i = 2; i < argc && i < 4 && IsOption(argv[i]); ++i) {
        const std::string option = OptionWord(argv[i]);
        if (option == "auto") autoStart = true;
        if (option == "noda") noda = true;
      }
      InstallAgentService(autoStart, noda);
      return 0;
    }
    if (word == "remove") {
      const bool noda = argc > 2 && IsOption(argv[2]) && OptionWord(argv[2]) == "noda";
      RemoveAgentService(true, false);
      RemoveAgentService(false, noda);
      return 0;
    }
    if (word == "debug") {
      if (argc > 2) {
        char* rest = nullptr;
        const long port = std::strtol(argv[2], &rest, 0);
        if (rest == nullptr || *rest != '\0') {
          std::printf("Bad IP port number specified\n");
          std::fflush(stdout);
          return 0;
        }
        SetAgentPort(static_cast<uint16_t>(port));
      }
      SetConsoleMode(true);
      RunAgentInConsole();
      return 0;
    }
  }
  PrintUsage();
  if (!svc::runServiceDispatcher(kAgentServiceName, AgentServiceMain))
    ReportAgentEvent(kEventDispatcherFailed, plat::evt::kError);
  return 0;
}

}  // namespace agent
