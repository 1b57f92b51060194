// Service control manager stand-in.
//
// Service configurations are kept where Windows keeps them, in the registry
// stand-in under HKLM\SYSTEM\CurrentControlSet\Services\<name> (ImagePath,
// DisplayName, Description, Start, Type, ErrorControl, ObjectName), and the
// run state under <root>/scm. Services are real processes started from
// their registered command line with KVT_SCM_SERVICE=<name> and
// KVT_SESSION=0 in their environment; their output goes to
// <root>/scm/logs/<name>.log. Controls reach the program's service shell
// (runServiceDispatcher) through a named event.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/types.h"

namespace plat::svc {

enum StartType : uint32_t { kBootStart = 0, kSystemStart = 1, kAutoStart = 2, kDemandStart = 3, kDisabled = 4 };
enum State : uint32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
  kContinuePending = 5,
  kPausePending = 6,
  kPaused = 7,
};
enum Control : uint32_t { kControlStop = 1, kControlPause = 2, kControlContinue = 3, kControlInterrogate = 4, kControlShutdown = 5 };
inline constexpr uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr uint32_t kAcceptStop = 0x1;
inline constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

struct Config {
  std::string name;
  std::string displayName;
  std::string commandLine;  // program path (quoted when it holds blanks) and arguments
  uint32_t startType = kDemandStart;
  uint32_t serviceType = kServiceWin32OwnProcess;
  uint32_t errorControl = 1;
  std::string account = "LocalSystem";
  std::string description;
};

struct StatusInfo {
  uint32_t state = kStopped;
  uint32_t controlsAccepted = 0;
  uint32_t win32ExitCode = 0;
  uint32_t serviceExitCode = 0;
  uint32_t checkpoint = 0;
  uint32_t waitHint = 0;
  int pid = 0;
};

// Manager side. Names are matched without regard to case.
Status install(const Config& config);  // kServiceExists when present
Status remove(std::string_view name);   // kServiceDoesNotExist when absent
Status setDescription(std::string_view name, std::string_view description);
Status changeStartType(std::string_view name, uint32_t startType);
Status queryConfig(std::string_view name, Config& out);
bool exists(std::string_view name);
std::vector<std::string> list();
// Start the service process; kServiceAlreadyRunning when it runs,
// kServiceDisabled when disabled.
Status start(std::string_view name, const std::vector<std::string>& args = {});
// Send a control; the service's current status comes back in *status.
// kServiceNotActive when it is not running.
Status control(std::string_view name, uint32_t control, StatusInfo* status = nullptr);
Status queryStatus(std::string_view name, StatusInfo& out);
// Poll until the service leaves 'pendingState' or the time is up (real time
// in steps of 'stepMs', through the platform clock).
Status waitWhile(std::string_view name, uint32_t pendingState, uint32_t timeoutMs, uint32_t stepMs = 100);

// Program side (the service shell).
using ServiceMain = std::function<void(int argc, char** argv)>;
using ControlHandler = std::function<void(uint32_t control)>;
// Run 'main' as the service 'name' when the process was started by the
// manager; returns when main returns. When the process was not started by
// the manager it fails at once with kFailedServiceControllerConnect.
bool runServiceDispatcher(std::string_view name, const ServiceMain& main);
// Register the control handler of the running service; false outside the
// dispatcher.
bool registerControlHandler(std::string_view name, ControlHandler handler);
// Report the service's status to the manager.
bool setStatus(const StatusInfo& status);
// True when this process runs as a service of the stand-in.
bool runningAsService();

}  // namespace plat::svc
