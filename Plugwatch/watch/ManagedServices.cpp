// The managed services: stop and start procedures with their polls, the
// suite and monitoring operations, and the registration check at each run
// start.
#include "watch/ManagedServices.h"

#include <filesystem>

#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/service.h"
#include "watch/Events.h"
#include "watch/RegistrationCommand.h"
#include "watch/ServiceModule.h"
#include "watch/Trace.h"

namespace plugwatch {

namespace svc = plat::svc;

namespace {

constexpr uint32_t kStopPollMs = 500;
constexpr int kStopPolls = 21;
constexpr uint32_t kStartPollMs = 500;
constexpr int kStartPolls = 11;
constexpr uint32_t kRegisteredStartPollMs = 250;
constexpr int kRegisteredStartPolls = 21;
constexpr uint32_t kSuiteRestartPauseMs = 5000;
constexpr uint32_t kMonitoringRestartPauseMs = 1000;

// The service manager and the services are opened with the rights each
// step needs, so that a run without them (a non-administrator's console
// run) changes no service.
constexpr uint32_t kStopRights = svc::kServiceStop | svc::kServiceQueryStatus;
constexpr uint32_t kStartRights = svc::kServiceStart | svc::kServiceQueryStatus | svc::kServiceQueryConfig;

bool OpenManager() { return svc::openManager(svc::kManagerAllAccess) == plat::err::kSuccess; }
bool OpenService(const char* name, uint32_t rights) { return svc::openService(name, rights) == plat::err::kSuccess; }

bool ReadStatus(const char* name, svc::StatusInfo& status) {
  return svc::queryStatus(name, status) == plat::err::kSuccess;
}

// Poll while the service is not running; true when it runs.
bool WaitUntilRunning(const char* name, uint32_t pollMs, int polls) {
  svc::StatusInfo status;
  status.state = svc::kStartPending;
  for (int i = 0; status.state != svc::kRunning && i < polls; ++i) {
    plat::sleepMs(pollMs);
    if (!ReadStatus(name, status)) break;
  }
  return status.state == svc::kRunning;
}

void ReportWithName(CServiceModule& m, uint32_t eventId, uint16_t type, const char* name) {
  const char* strings[] = {name};
  m.ReportServiceEvent(eventId, type, 1, strings, 0, nullptr);
}

}  // namespace

std::vector<ManagedService> SuiteServiceTable() {
  return {
      {0, 1, kAgentServiceName, "hostagent.exe", 1, 1},
      {0, 1, kDiscoveryServiceName, "Scansvc.exe", 1, 0},  // checked only with the launcher
      {0, 1, "Korvat HBA WebLaunch", "", 0, 0},
      {0, 1, "Korvat SVWarden", "", 0, 0},
  };
}

std::vector<ManagedService> InterfaceServiceTable() {
  return {{0, 0, "Korvat Management Interface Library v2", "NODA2Service.exe", 0, 0}};
}

std::vector<ManagedService> MonitoringServiceTable() {
  return {{0, 1, kMonitoringFirstService, "", 0, 0}, {0, 1, "VestmarkScopeAgent", "", 0, 0},
          {0, 1, "VestmarkWMIAgent", "", 0, 0},       {0, 1, "VestmarkSensor", "", 0, 0},
          {0, 1, "SNMP", "", 0, 0},                   {0, 1, "Net-SNMP Agent", "", 0, 0}};
}

bool IsLauncherInstalled() {
  const std::string launcher = InstallFolderFile("SVManager\\svmanager.exe");
  std::error_code ec;
  return !launcher.empty() && std::filesystem::exists(plat::hostPath(launcher), ec);
}

void CServiceModule::StopServiceGroup(std::vector<ManagedService>& table) {
  if (!OpenManager()) {
    PrintTrace("Can't open service manager");
    return;
  }
  bool stoppedSomething = false;
  for (ManagedService& row : table) {
    svc::StatusInfo status;
    if (!OpenService(row.serviceName, kStopRights) || !ReadStatus(row.serviceName, status)) continue;
    if (status.state == svc::kRunning) {
      PrintTrace("Stopping service '%s'", row.serviceName);
      const plat::Status s = svc::control(row.serviceName, svc::kControlStop, &status);
      if (s == plat::err::kSuccess) {
        row.stoppedByUs = 1;
        stoppedSomething = true;
      } else {
        PrintTrace("Unable to stop service '%s' (error %x)", row.serviceName, s);
      }
    } else {
      // During a removal an earlier query-remove may have stopped it: the
      // mark stays so that the removal's end starts it again.
      if (RemovalState() != plat::devnotify::kDeviceQueryRemove) row.stoppedByUs = 0;
      PrintTrace("Service '%s' not running (state = %x)", row.serviceName, status.state);
    }
  }
  if (!stoppedSomething) return;
  for (ManagedService& row : table) {
    if (!row.stoppedByUs || !OpenService(row.serviceName, svc::kServiceQueryStatus)) continue;
    PrintTrace("Waiting for service '%s' to stop", row.serviceName);
    svc::StatusInfo status;
    bool read = ReadStatus(row.serviceName, status);
    for (int i = 0; read && status.state != svc::kStopped && i < kStopPolls; ++i) {
      plat::sleepMs(kStopPollMs);
      read = ReadStatus(row.serviceName, status);
    }
    if (!read || status.state != svc::kStopped) PrintTrace("Timed-out waiting for service '%s' to stop", row.serviceName);
  }
}

void CServiceModule::StartServiceGroup(std::vector<ManagedService>& table, bool includeAutomatic) {
  if (!OpenManager()) {
    PrintTrace("Can't open service manager");
    return;
  }
  for (ManagedService& row : table) {
    if (!row.restartAllowed) {
      PrintTrace("Not restarting '%s'", row.serviceName);
      continue;
    }
    svc::StatusInfo status;
    if (!OpenService(row.serviceName, kStartRights) || !ReadStatus(row.serviceName, status)) continue;
    if (status.state == svc::kRunning) {
      PrintTrace("Service '%s' already running", row.serviceName);
      continue;
    }
    bool toStart = row.stoppedByUs != 0;
    if (!toStart && includeAutomatic) {
      svc::Config config;
      toStart = svc::queryConfig(row.serviceName, config) == plat::err::kSuccess && config.startType == svc::kAutoStart;
    }
    if (!toStart) {
      PrintTrace("Service '%s' was not running before", row.serviceName);
      continue;
    }
    PrintTrace("Starting service '%s'", row.serviceName);
    const plat::Status s = svc::start(row.serviceName);
    if (s != plat::err::kSuccess) {
      PrintTrace("Service '%s' did not start - error %x", row.serviceName, s);
      continue;
    }
    if (WaitUntilRunning(row.serviceName, kStartPollMs, kStartPolls))
      PrintTrace("Service '%s' started", row.serviceName);
    else
      PrintTrace("Timed-out waiting for service '%s' to start", row.serviceName);
  }
}

void CServiceModule::StartSuiteServices(bool includeAutomatic) {
  PrintTrace("Start SVM services");
  StartServiceGroup(suiteServices_, includeAutomatic);
}

void CServiceModule::StopSuiteServices() {
  PrintTrace("Stop SVM services");
  StopServiceGroup(suiteServices_);
  StopServiceGroup(interfaceServices_);
}

void CServiceModule::RestartSuiteServices(bool includeAutomatic) {
  PrintTrace("Restart SVM services");
  StopSuiteServices();
  plat::sleepMs(kSuiteRestartPauseMs);
  StartSuiteServices(includeAutomatic);
  PrintTrace("Restart SVM services completed");
}

void CServiceModule::StartMonitoringServices(bool includeAutomatic) {
  if (!MonitoringInstalled()) return;
  PrintTrace("Start VSK services (if stopped from previous event)");
  StartServiceGroup(monitoringServices_, includeAutomatic);
}

void CServiceModule::StopMonitoringServices() {
  if (!MonitoringInstalled()) return;
  PrintTrace("Stop VSK services");
  StopServiceGroup(monitoringServices_);
}

void CServiceModule::RestartMonitoringServices(bool includeAutomatic) {
  if (!MonitoringInstalled()) return;
  PrintTrace("Restart VSK services");
  StopMonitoringServices();
  plat::sleepMs(kMonitoringRestartPauseMs);
  StartMonitoringServices(includeAutomatic);
  PrintTrace("Restart VSK services completed");
}

bool CServiceModule::RegisterAgainAndStart(const ManagedService& row) {
  // The program runs by its full path in the install folder, never found
  // through a search order (a program planted in the current folder or on
  // PATH would run with the service's rights).
  RegistrationCommand command;
  command.argv = {InstallFolderFile(row.programFile), "/install"};
  if (row.automaticStart) command.argv.push_back("/auto");
  PrintTrace("Running command: '%s'", command.Text().c_str());
  uint32_t result = command.Run();
  // A program that ends with 0 without registering has not registered it.
  if (result == 0 && !IsServiceRegistered(row.serviceName)) result = plat::err::kServiceDoesNotExist;
  if (result != 0) {
    ReportWithName(*this, kEventRegistrationFailed, plat::evt::kError, row.serviceName);
    PrintTrace("Could not register service '%s', error %d", row.serviceName, static_cast<int>(result));
    return false;
  }
  ReportWithName(*this, kEventRegisteredAgain, plat::evt::kInformation, row.serviceName);
  PrintTrace("Service '%s' re-registerd", row.serviceName);
  if (!row.automaticStart) return true;
  if (const plat::Status open = svc::openService(row.serviceName, kStartRights); open != plat::err::kSuccess) {
    ReportWithName(*this, kEventRegistrationFailed, plat::evt::kError, row.serviceName);
    PrintTrace("Could not open service '%s' to start it, error %d", row.serviceName, static_cast<int>(open));
    return false;
  }
  const plat::Status s = svc::start(row.serviceName);
  if (s != plat::err::kSuccess) {
    ReportWithName(*this, kEventRegisteredNotStarted, plat::evt::kError, row.serviceName);
    PrintTrace("Service '%s' did not start - error %x", row.serviceName, s);
    return false;
  }
  if (WaitUntilRunning(row.serviceName, kRegisteredStartPollMs, kRegisteredStartPolls)) {
    PrintTrace("Started service '%s'", row.serviceName);
    return true;
  }
  ReportWithName(*this, kEventRegisteredNotStarted, plat::evt::kError, row.serviceName);
  PrintTrace("Timed-out waiting for service '%s' to start", row.serviceName);
  return false;
}

void CServiceModule::VerifyServiceRegistrations() {
  if (!OpenManager()) return;
  PrintTrace("Verifying services installation");
  for (const ManagedService& row : suiteServices_) {
    if (std::string_view(row.serviceName) == kDiscoveryServiceName && !IsLauncherInstalled()) {
      PrintTrace("CORE - No need to check Discovery Service");
      continue;
    }
    if (!row.verifyRegistration) continue;
    if (IsServiceRegistered(row.serviceName)) {
      PrintTrace("Service '%s' is already registerd", row.serviceName);
      continue;
    }
    PrintTrace("Service '%s' is not registerd in service manager", row.serviceName);
    RegisterAgainAndStart(row);
  }
  if (IsServiceRegistered(kMonitoringFirstService)) {
    monitoringInstalled_.store(1);
    PrintTrace("VSK sensor services installed");
  }
}

}  // namespace plugwatch
