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
//
// The manager's calls that wait for the service process (start waits for
// its dispatcher, control for its handler) wait in real time: the service
// runs in real time whatever clock the caller has installed.
#pragma once
#include <cstdint>
#include <filesystem>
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
inline constexpr uint32_t kAcceptPauseContinue = 0x2;
inline constexpr uint32_t kAcceptShutdown = 0x4;
inline constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
// Environment of a service process.
inline constexpr const char* kServiceNameEnv = "KVT_SCM_SERVICE";
// How long start waits for the dispatcher and control for the handler.
inline constexpr uint32_t kServiceConnectTimeoutMs = 30000;
inline constexpr uint32_t kServiceControlTimeoutMs = 30000;

// A dummy service (tests): no program runs; the manager plays the service
// on the platform clock. Start pending and stop pending each last
// 'delayMs'; a non-zero 'exitCode' makes the start end in stopped with that
// Win32 exit code instead of running.
struct DummyBehaviour {
  bool enabled = false;
  uint32_t delayMs = 0;
  uint32_t exitCode = 0;
};

struct Config {
  std::string name;
  std::string displayName;
  std::string commandLine;  // program path (quoted when it holds blanks) and arguments
  uint32_t startType = kDemandStart;
  uint32_t serviceType = kServiceWin32OwnProcess;
  uint32_t errorControl = 1;
  std::string account = "LocalSystem";
  std::string description;
  std::vector<std::string> dependencies;  // DependOnService: kept, not enforced at start
  DummyBehaviour dummy;                   // kept beside the configuration (KvtDummy* values)
};

struct StatusInfo {
  uint32_t state = kStopped;
  uint32_t controlsAccepted = 0;
  uint32_t win32ExitCode = 0;
  uint32_t serviceExitCode = 0;
  uint32_t checkpoint = 0;
  uint32_t waitHint = 0;
  int pid = 0;  // 0 while stopped
};

// Opening the manager (OpenSCManager): kAccessDenied while the DWORD value
// "FailOpen" of this key is 1 (fault injection for the callers' failure
// paths), else success. The calls below need no manager handle.
inline constexpr const char* kServiceManagerSettingsKey = "SOFTWARE\\KvtPlatform\\ServiceManager";
Status openManager();

// Access rights of an open, as the manager checks them: a non-administrator
// (plat::isAdministrator()) may connect to the manager and enumerate, and
// query a service's configuration and status or interrogate it; asking for
// more gets kAccessDenied.
enum Access : uint32_t {
  kManagerConnect = 0x0001,
  kManagerEnumerate = 0x0004,
  kManagerAllAccess = 0xF003F,
  kServiceQueryConfig = 0x0001,
  kServiceChangeConfig = 0x0002,
  kServiceQueryStatus = 0x0004,
  kServiceStart = 0x0010,
  kServiceStop = 0x0020,
  kServiceInterrogate = 0x0080,
  kServiceAllAccess = 0xF01FF,
};
// OpenSCManager with these rights (FailOpen above applies).
Status openManager(uint32_t access);
// OpenService: kServiceDoesNotExist when absent, kAccessDenied as above.
Status openService(std::string_view name, uint32_t access);

// Injected failures (tests): while set, the call of this kind on the
// service answers 'error' and does nothing (0 removes the fault). Kept in
// the registry under kServiceManagerSettingsKey\Faults\<name>, so helper
// processes see them too.
enum class Call { Start, Control, ChangeConfig, QueryStatus };
Status injectFault(std::string_view name, Call call, Status error);

// Manager side. Names are matched without regard to case; the spelling
// given at install is kept.
// kServiceExists when present; kInvalidName for an empty name or one with
// '/' or '\'; kInvalidParameter without a command line or with an unknown
// start type.
Status install(const Config& config);
// kServiceDoesNotExist when absent. The configuration goes at once; a
// service still running goes on until it stops.
Status remove(std::string_view name);
Status setDescription(std::string_view name, std::string_view description);
Status changeStartType(std::string_view name, uint32_t startType);
Status queryConfig(std::string_view name, Config& out);
bool exists(std::string_view name);
std::vector<std::string> list();
// Start the service process; kServiceAlreadyRunning when it runs,
// kServiceDisabled when disabled. Returns once the program's dispatcher has
// connected (the service then reads start pending until it reports running);
// kServiceRequestTimeout when the program ends or does not connect within
// kServiceConnectTimeoutMs (it is then ended), the spawn error (e.g.
// kFileNotFound) when it cannot be started. 'args' reach the service main
// after the service name, as on Windows; the program's own command line is
// the registered one.
Status start(std::string_view name, const std::vector<std::string>& args = {});
// Send a control and wait until the service's handler has run; the
// service's current status comes back in *status. kServiceNotActive when it
// is not running; kServiceCannotAcceptCtrl while it is start or stop
// pending; kInvalidServiceControl when it does not accept this control;
// kServiceRequestTimeout when the handler does not return in
// kServiceControlTimeoutMs. Controls 128..255 are the service's own.
Status control(std::string_view name, uint32_t control, StatusInfo* status = nullptr);
// The state the service last reported. A service whose process has ended
// reads as stopped (with kProcessAborted when it never reported stopped).
Status queryStatus(std::string_view name, StatusInfo& out);
// Poll until the service leaves 'pendingState' or the time is up (real time
// in steps of 'stepMs', through the platform clock).
// kServiceRequestTimeout when the time is up; kInfinite waits without limit.
Status waitWhile(std::string_view name, uint32_t pendingState, uint32_t timeoutMs, uint32_t stepMs = 100);
// Where the service's output goes: <root>/scm/logs/<name>.log.
std::filesystem::path logPath(std::string_view name);

// Program side (the service shell).
using ServiceMain = std::function<void(int argc, char** argv)>;
using ControlHandler = std::function<void(uint32_t control)>;
// Run 'main' as the service 'name' when the process was started by the
// manager; returns when main returns. When the process was not started by
// the manager it fails at once with kFailedServiceControllerConnect. main
// runs on the calling thread with argv[0] the service name, and the
// dispatcher thread calls the control handler. A service of its own
// process takes the name the manager started it under, whatever 'name'.
bool runServiceDispatcher(std::string_view name, const ServiceMain& main);
// Register the control handler of the running service; false outside the
// dispatcher (kServiceNotInExe).
bool registerControlHandler(std::string_view name, ControlHandler handler);
// Report the service's status to the manager (state, controls accepted,
// exit codes, checkpoint, wait hint; pid is ignored). kInvalidHandle outside
// the dispatcher, kInvalidData for an unknown state.
bool setStatus(const StatusInfo& status);
// True when this process runs as a service of the stand-in.
bool runningAsService();

}  // namespace plat::svc
