#include "plat/service.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "json_fields.h"

#include "plat/clock.h"
#include "plat/filelock.h"
#include "plat/handles.h"
#include "plat/host.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/text.h"

namespace plat::svc {

namespace fs = std::filesystem;
using nlohmann::json;
using reg::Hive;

namespace {

// Variables the manager gives the service process besides its name.
constexpr const char* kTokenEnv = "KVT_SCM_TOKEN";  // which start this process is
constexpr const char* kArgsEnv = "KVT_SCM_ARGS";    // start arguments, a JSON array
constexpr const char* kSessionEnv = "KVT_SESSION";

// Waits on the service process run in real time (see service.h).
void pauseRealMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string serviceKey(std::string_view name) { return std::string(kServicesKey) + "\\" + std::string(name); }

const char* callName(Call call) {
  switch (call) {
    case Call::Start: return "Start";
    case Call::Control: return "Control";
    case Call::ChangeConfig: return "ChangeConfig";
    case Call::QueryStatus: return "QueryStatus";
  }
  return "";
}

std::string faultKey(std::string_view name) {
  return std::string(kServiceManagerSettingsKey) + "\\Faults\\" + std::string(name);
}

// The failure injected for this call, 0 for none.
Status injectedFault(std::string_view name, Call call) {
  return reg::getDword(Hive::LocalMachine, faultKey(name), callName(call)).value_or(0);
}

// The registered spelling of a service name, when it is a service (a key
// under Services with a Type, unlike e.g. the EventLog key).
std::optional<std::string> canonicalName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const std::string& key : reg::subkeyNames(Hive::LocalMachine, kServicesKey)) {
    if (!iequals(key, name)) continue;
    if (!reg::getDword(Hive::LocalMachine, serviceKey(key), "Type")) return std::nullopt;
    return key;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Run state: one JSON file per service under <root>/scm/state, changed by
// the manager and by the service process under a lock file of its own.

struct RunState {
  std::string token;  // of the start that made the current process
  int pid = 0;
  uint64_t startTime = 0;
  bool connected = false;  // the dispatcher of that process runs
  StatusInfo status;       // as last reported (pid unused)
  uint64_t controlSeq = 0;  // controls sent
  uint64_t controlAck = 0;  // controls the dispatcher has handled
  std::vector<uint32_t> pending;
  // A dummy service: the pending state it is in ends at this tick.
  bool dummy = false;
  uint64_t transitionAt = 0;
  uint32_t dummyExitCode = 0;
};

fs::path stateDir() { return rootPath("scm/state"); }
fs::path statePath(std::string_view name) { return stateDir() / (toLowerAscii(name) + ".json"); }

class StateLock {
 public:
  explicit StateLock(std::string_view name) {
    std::error_code ec;
    fs::create_directories(stateDir(), ec);
    fs::path p = stateDir() / (toLowerAscii(name) + ".lock");
    // A regular file of the state folder only: a link planted at the name
    // is never followed, a pipe never locked.
    fd_ = openRegularFile(p, O_RDWR | O_CREAT, 0644);
    if (fd_ >= 0 && !lockFileRangeWait(fd_, 0, 0, true)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~StateLock() {
    if (fd_ >= 0) {
      unlockFileRange(fd_, 0, 0);
      ::close(fd_);
    }
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

RunState loadState(std::string_view name) {
  RunState rs;
  // Read as a regular file only: a pipe or a device planted at the name
  // reads as a service that never ran, never as a manager that waits.
  const std::optional<std::string> text = readRegularFile(statePath(name));
  if (!text) return rs;
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return rs;
  using detail::jsonField;
  rs.token = jsonField(j, "token", std::string());
  rs.pid = jsonField(j, "pid", 0);
  rs.startTime = jsonField(j, "startTime", uint64_t{0});
  rs.connected = jsonField(j, "connected", false);
  rs.status.state = jsonField(j, "state", uint32_t{kStopped});
  rs.status.controlsAccepted = jsonField(j, "controlsAccepted", uint32_t{0});
  rs.status.win32ExitCode = jsonField(j, "win32ExitCode", uint32_t{0});
  rs.status.serviceExitCode = jsonField(j, "serviceExitCode", uint32_t{0});
  rs.status.checkpoint = jsonField(j, "checkpoint", uint32_t{0});
  rs.status.waitHint = jsonField(j, "waitHint", uint32_t{0});
  rs.controlSeq = jsonField(j, "controlSeq", uint64_t{0});
  rs.controlAck = jsonField(j, "controlAck", uint64_t{0});
  rs.dummy = jsonField(j, "dummy", false);
  rs.transitionAt = jsonField(j, "transitionAt", uint64_t{0});
  rs.dummyExitCode = jsonField(j, "dummyExitCode", uint32_t{0});
  if (auto it = j.find("pending"); it != j.end() && it->is_array())
    for (const json& code : *it)
      if (code.is_number_unsigned() && code.get<uint64_t>() <= UINT32_MAX) rs.pending.push_back(code.get<uint32_t>());
  return rs;
}

bool saveState(std::string_view name, const RunState& rs) {
  json j{{"token", rs.token},
         {"pid", rs.pid},
         {"startTime", rs.startTime},
         {"connected", rs.connected},
         {"state", rs.status.state},
         {"controlsAccepted", rs.status.controlsAccepted},
         {"win32ExitCode", rs.status.win32ExitCode},
         {"serviceExitCode", rs.status.serviceExitCode},
         {"checkpoint", rs.status.checkpoint},
         {"waitHint", rs.status.waitHint},
         {"controlSeq", rs.controlSeq},
         {"controlAck", rs.controlAck},
         {"pending", rs.pending},
         {"dummy", rs.dummy},
         {"transitionAt", rs.transitionAt},
         {"dummyExitCode", rs.dummyExitCode}};
  fs::path p = statePath(name);
  fs::path tmp = p;
  tmp += ".tmp";
  if (!writeRegularFile(tmp, j.dump(1) + "\n")) return false;
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

bool processRuns(const RunState& rs) {
  if (rs.pid <= 0 || !processAlive(rs.pid)) return false;
  return rs.startTime == 0 || processStartTime(rs.pid) == rs.startTime;
}

// A dummy's state once its pending time is over.
StatusInfo dummyStatus(const RunState& rs) {
  StatusInfo st = rs.status;
  st.pid = 0;
  const bool pending = st.state == kStartPending || st.state == kStopPending;
  if (!pending || tickCountMs() < rs.transitionAt) return st;
  st.checkpoint = 0;
  st.waitHint = 0;
  if (st.state == kStartPending && rs.dummyExitCode == 0) {
    st.state = kRunning;
    st.controlsAccepted = kAcceptStop;
  } else {
    st.win32ExitCode = st.state == kStartPending ? rs.dummyExitCode : 0;
    st.state = kStopped;
    st.controlsAccepted = 0;
  }
  return st;
}

// What the manager reports: a service whose process ended is stopped.
StatusInfo effectiveStatus(const RunState& rs) {
  if (rs.dummy) return dummyStatus(rs);
  StatusInfo st = rs.status;
  st.pid = 0;
  if (st.state == kStopped) return st;
  if (!processRuns(rs)) {
    st.state = kStopped;
    st.controlsAccepted = 0;
    st.checkpoint = 0;
    st.waitHint = 0;
    if (st.win32ExitCode == 0) st.win32ExitCode = err::kProcessAborted;
    return st;
  }
  st.pid = rs.pid;
  return st;
}

bool isActive(const RunState& rs) { return effectiveStatus(rs).state != kStopped; }

// The stopped state after a start that did not get going.
void markStopped(std::string_view name, const std::string& token, uint32_t exitCode) {
  StateLock lock(name);
  RunState rs = loadState(name);
  if (rs.token != token) return;  // a later start owns the state now
  rs.pid = 0;
  rs.startTime = 0;
  rs.connected = false;
  rs.status = StatusInfo{};
  rs.status.win32ExitCode = exitCode;
  saveState(name, rs);
}

std::string controlEventName(std::string_view name) { return "Global\\KvtScm\\" + toLowerAscii(name) + "\\Control"; }

std::string newToken() {
  std::random_device rd;
  std::ostringstream os;
  os << std::hex << rd() << rd() << '-' << ::getpid();
  return os.str();
}

bool validName(std::string_view name) {
  return !name.empty() && name.size() <= 256 && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool acceptsControl(uint32_t accepted, uint32_t control) {
  switch (control) {
    case kControlStop:
      return accepted & kAcceptStop;
    case kControlPause:
    case kControlContinue:
      return accepted & kAcceptPauseContinue;
    case kControlShutdown:
      return accepted & kAcceptShutdown;
    case kControlInterrogate:
      return true;
    default:
      return control >= 128 && control <= 255;  // the service's own controls
  }
}

// ---------------------------------------------------------------------------
// The service shell of this process.

struct Shell {
  std::mutex mu;
  bool connected = false;
  std::string name;  // as the manager knows it
  std::string token;
  ControlHandler handler;
  Handle controlEvent = kNullHandle;
  std::atomic<bool> ending{false};
};

Shell& shell() {
  static Shell* s = new Shell;  // used by the dispatcher thread up to process end
  return *s;
}

void dispatchControls(const std::string& name) {
  Shell& sh = shell();
  for (;;) {
    waitForSingleObject(sh.controlEvent, kInfinite);
    if (sh.ending) return;
    std::vector<uint32_t> controls;
    uint64_t seq = 0;
    {
      StateLock lock(name);
      RunState rs = loadState(name);
      if (rs.token != sh.token) continue;
      controls.swap(rs.pending);
      seq = rs.controlSeq;
      saveState(name, rs);
    }
    ControlHandler handler;
    {
      std::lock_guard<std::mutex> lock(sh.mu);
      handler = sh.handler;
    }
    for (uint32_t c : controls)
      if (handler) handler(c);
    StateLock lock(name);
    RunState rs = loadState(name);
    if (rs.token != sh.token) continue;
    rs.controlAck = std::max(rs.controlAck, seq);
    saveState(name, rs);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Manager side.

Status install(const Config& config) {
  if (!validName(config.name)) return err::kInvalidName;
  if (config.commandLine.empty() || config.startType > kDisabled) return err::kInvalidParameter;
  if (reg::keyExists(Hive::LocalMachine, serviceKey(config.name)) && canonicalName(config.name))
    return err::kServiceExists;
  std::string key = serviceKey(config.name);
  reg::Batch batch(Hive::LocalMachine);
  batch.createKey(key)
      .setString(key, "ImagePath", config.commandLine, reg::kExpandSz)
      .setString(key, "DisplayName", config.displayName.empty() ? config.name : config.displayName)
      .setDword(key, "Start", config.startType)
      .setDword(key, "Type", config.serviceType)
      .setDword(key, "ErrorControl", config.errorControl)
      .setString(key, "ObjectName", config.account.empty() ? "LocalSystem" : config.account);
  if (!config.description.empty()) batch.setString(key, "Description", config.description);
  if (config.dummy.enabled) {
    batch.setDword(key, "KvtDummy", 1)
        .setDword(key, "KvtDummyDelayMs", config.dummy.delayMs)
        .setDword(key, "KvtDummyExitCode", config.dummy.exitCode);
  }
  if (!config.dependencies.empty()) {
    std::string multi;
    for (const std::string& d : config.dependencies) multi.append(d).push_back('\0');
    multi.push_back('\0');
    batch.setValue(key, "DependOnService", reg::kMultiSz, multi.data(), static_cast<uint32_t>(multi.size()));
  }
  return batch.commit();
}

Status remove(std::string_view name) {
  auto canonical = canonicalName(name);
  if (!canonical) return err::kServiceDoesNotExist;
  Status s = reg::deleteTree(Hive::LocalMachine, serviceKey(*canonical));
  if (s != err::kSuccess) return s;
  StateLock lock(*canonical);
  if (!isActive(loadState(*canonical))) {
    std::error_code ec;
    fs::remove(statePath(*canonical), ec);
  }
  return err::kSuccess;
}

Status setDescription(std::string_view name, std::string_view description) {
  auto canonical = canonicalName(name);
  if (!canonical) return err::kServiceDoesNotExist;
  return reg::setString(Hive::LocalMachine, serviceKey(*canonical), "Description", description);
}

Status changeStartType(std::string_view name, uint32_t startType) {
  if (startType > kDisabled) return err::kInvalidParameter;
  auto canonical = canonicalName(name);
  if (!canonical) return err::kServiceDoesNotExist;
  if (Status fault = injectedFault(*canonical, Call::ChangeConfig)) return fault;
  return reg::setDword(Hive::LocalMachine, serviceKey(*canonical), "Start", startType);
}

Status queryConfig(std::string_view name, Config& out) {
  auto canonical = canonicalName(name);
  if (!canonical) return err::kServiceDoesNotExist;
  std::string key = serviceKey(*canonical);
  Config c;
  c.name = *canonical;
  c.commandLine = reg::getString(Hive::LocalMachine, key, "ImagePath").value_or("");
  c.displayName = reg::getString(Hive::LocalMachine, key, "DisplayName").value_or(*canonical);
  c.description = reg::getString(Hive::LocalMachine, key, "Description").value_or("");
  c.startType = reg::getDword(Hive::LocalMachine, key, "Start").value_or(kDemandStart);
  c.serviceType = reg::getDword(Hive::LocalMachine, key, "Type").value_or(kServiceWin32OwnProcess);
  c.errorControl = reg::getDword(Hive::LocalMachine, key, "ErrorControl").value_or(1);
  c.account = reg::getString(Hive::LocalMachine, key, "ObjectName").value_or("LocalSystem");
  auto deps = reg::getMultiString(Hive::LocalMachine, key, "DependOnService").value_or(std::vector<std::string>{});
  for (std::string& d : deps)
    if (!d.empty()) c.dependencies.push_back(std::move(d));
  c.dummy.enabled = reg::getDword(Hive::LocalMachine, key, "KvtDummy").value_or(0) != 0;
  c.dummy.delayMs = reg::getDword(Hive::LocalMachine, key, "KvtDummyDelayMs").value_or(0);
  c.dummy.exitCode = reg::getDword(Hive::LocalMachine, key, "KvtDummyExitCode").value_or(0);
  out = std::move(c);
  return err::kSuccess;
}

bool exists(std::string_view name) { return canonicalName(name).has_value(); }

std::vector<std::string> list() {
  std::vector<std::string> names;
  for (const std::string& key : reg::subkeyNames(Hive::LocalMachine, kServicesKey))
    if (reg::getDword(Hive::LocalMachine, serviceKey(key), "Type")) names.push_back(key);
  return names;
}

fs::path logPath(std::string_view name) {
  auto canonical = canonicalName(name);
  return rootPath("scm/logs") / (std::string(canonical ? *canonical : name) + ".log");
}

Status openManager() {
  if (reg::getDword(Hive::LocalMachine, kServiceManagerSettingsKey, "FailOpen").value_or(0) == 1)
    return err::kAccessDenied;
  return err::kSuccess;
}

Status openManager(uint32_t access) {
  if (Status s = openManager()) return s;
  if (!isAdministrator() && (access & ~static_cast<uint32_t>(kManagerConnect | kManagerEnumerate)) != 0)
    return err::kAccessDenied;
  return err::kSuccess;
}

Status openService(std::string_view name, uint32_t access) {
  if (!canonicalName(name)) return err::kServiceDoesNotExist;
  constexpr uint32_t kQueryRights = kServiceQueryConfig | kServiceQueryStatus | kServiceInterrogate;
  if (!isAdministrator() && (access & ~kQueryRights) != 0) return err::kAccessDenied;
  return err::kSuccess;
}

Status injectFault(std::string_view name, Call call, Status error) {
  if (error == 0) {
    reg::Key key;
    if (reg::openKey(Hive::LocalMachine, faultKey(name), reg::kAllAccess, key) != err::kSuccess) return err::kSuccess;
    const Status s = reg::deleteValue(key, callName(call));
    return s == err::kFileNotFound ? err::kSuccess : s;
  }
  return reg::setDword(Hive::LocalMachine, faultKey(name), callName(call), error);
}

namespace {

Status startDummy(const Config& config) {
  StateLock lock(config.name);
  if (!lock.held()) return err::kAccessDenied;
  RunState rs = loadState(config.name);
  if (isActive(rs)) return err::kServiceAlreadyRunning;
  rs = RunState{};
  rs.dummy = true;
  rs.dummyExitCode = config.dummy.exitCode;
  rs.transitionAt = tickCountMs() + config.dummy.delayMs;
  rs.status.state = kStartPending;
  rs.status.waitHint = config.dummy.delayMs;
  saveState(config.name, rs);
  return err::kSuccess;
}

// Stop is the dummy's only control that changes anything; interrogate and
// the service's own codes are answered with the current status.
Status controlDummy(const std::string& name, RunState& rs, uint32_t code, StatusInfo* status) {
  StatusInfo current = dummyStatus(rs);
  if (status) *status = current;
  if (current.state == kStopped) return err::kServiceNotActive;
  if (current.state == kStartPending || current.state == kStopPending) return err::kServiceCannotAcceptCtrl;
  if (!acceptsControl(current.controlsAccepted, code)) return err::kInvalidServiceControl;
  rs.status = current;
  if (code == kControlStop) {
    Config config;
    const uint32_t delay = queryConfig(name, config) == err::kSuccess ? config.dummy.delayMs : 0;
    rs.status.state = kStopPending;
    rs.status.controlsAccepted = 0;
    rs.status.waitHint = delay;
    rs.dummyExitCode = 0;
    rs.transitionAt = tickCountMs() + delay;
  }
  rs.pending.push_back(code);  // kept for tests: what the dummy was sent
  saveState(name, rs);
  if (status) *status = dummyStatus(rs);
  return err::kSuccess;
}

}  // namespace

Status start(std::string_view name, const std::vector<std::string>& args) {
  Config config;
  if (Status s = queryConfig(name, config)) return s;
  if (Status fault = injectedFault(config.name, Call::Start)) return fault;
  if (config.startType == kDisabled) return err::kServiceDisabled;
  if (config.dummy.enabled) return startDummy(config);
  std::vector<std::string> argv = splitCommandLine(config.commandLine);
  if (argv.empty()) return err::kFileNotFound;

  const std::string token = newToken();
  int pid = 0;
  {
    // One start at a time: a second starter finds this one active.
    StateLock lock(config.name);
    if (!lock.held()) return err::kAccessDenied;
    RunState rs = loadState(config.name);
    if (isActive(rs)) return err::kServiceAlreadyRunning;
    rs = RunState{};
    rs.token = token;
    rs.status.state = kStartPending;
    rs.status.checkpoint = 0;
    saveState(config.name, rs);

    std::error_code ec;
    fs::create_directories(rootPath("scm/logs"), ec);
    SpawnOptions options;
    options.extraEnv[kServiceNameEnv] = config.name;
    options.extraEnv[kSessionEnv] = "0";
    options.extraEnv[kTokenEnv] = token;
    options.extraEnv[kArgsEnv] = json(args).dump(-1, ' ', false, json::error_handler_t::replace);
    options.stdinPath = "/dev/null";
    options.stdoutPath = logPath(config.name).string();
    options.stderrToStdout = true;
    options.newProcessGroup = true;
    pid = spawnProcess(argv, options);
    if (pid <= 0) {
      Status failure = lastError();
      rs.status = StatusInfo{};
      rs.token.clear();
      saveState(config.name, rs);
      return failure ? failure : err::kGenFailure;
    }
    rs.pid = pid;
    rs.startTime = processStartTime(pid);
    saveState(config.name, rs);
  }

  // As on Windows, start returns once the program's dispatcher connected.
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(kServiceConnectTimeoutMs);
  while (Steady::now() < deadline) {
    RunState rs;
    {
      StateLock lock(config.name);
      rs = loadState(config.name);
    }
    if (rs.token != token) return err::kSuccess;  // a newer start took over
    if (rs.connected) return err::kSuccess;
    if (!processAlive(pid)) {
      markStopped(config.name, token, err::kServiceRequestTimeout);
      return err::kServiceRequestTimeout;
    }
    pauseRealMs(2);
  }
  killProcess(pid);
  int ignored;
  waitProcess(pid, 5000, &ignored);
  markStopped(config.name, token, err::kServiceRequestTimeout);
  return err::kServiceRequestTimeout;
}

Status control(std::string_view name, uint32_t code, StatusInfo* status) {
  auto canonical = canonicalName(name);
  if (!canonical) return err::kServiceDoesNotExist;
  if (Status fault = injectedFault(*canonical, Call::Control)) return fault;
  if (code == 0 || code > 255 || (code > kControlShutdown && code < 128)) return err::kInvalidParameter;
  std::string token;
  int pid = 0;
  uint64_t seq = 0;
  {
    StateLock lock(*canonical);
    RunState rs = loadState(*canonical);
    if (rs.dummy) return controlDummy(*canonical, rs, code, status);
    StatusInfo current = effectiveStatus(rs);
    if (status) *status = current;
    if (current.state == kStopped) return err::kServiceNotActive;
    if (!rs.connected || current.state == kStartPending || current.state == kStopPending)
      return err::kServiceCannotAcceptCtrl;
    if (!acceptsControl(current.controlsAccepted, code)) return err::kInvalidServiceControl;
    rs.pending.push_back(code);
    seq = ++rs.controlSeq;
    token = rs.token;
    pid = rs.pid;
    saveState(*canonical, rs);
  }
  Handle event = openEvent(controlEventName(*canonical));
  if (!event) return err::kServiceRequestTimeout;
  setEvent(event);
  closeHandle(event);

  // ControlService returns when the handler has run, with the new status.
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(kServiceControlTimeoutMs);
  for (;;) {
    RunState rs;
    {
      StateLock lock(*canonical);
      rs = loadState(*canonical);
    }
    bool handled = rs.token != token || rs.controlAck >= seq || !processAlive(pid);
    if (handled) {
      if (status) *status = effectiveStatus(rs);
      return err::kSuccess;
    }
    if (Steady::now() >= deadline) {
      if (status) *status = effectiveStatus(rs);
      return err::kServiceRequestTimeout;
    }
    pauseRealMs(2);
  }
}

Status queryStatus(std::string_view name, StatusInfo& out) {
  auto canonical = canonicalName(name);
  if (!canonical) return err::kServiceDoesNotExist;
  if (Status fault = injectedFault(*canonical, Call::QueryStatus)) return fault;
  StateLock lock(*canonical);
  out = effectiveStatus(loadState(*canonical));
  return err::kSuccess;
}

Status waitWhile(std::string_view name, uint32_t pendingState, uint32_t timeoutMs, uint32_t stepMs) {
  const uint64_t started = tickCountMs();
  for (;;) {
    StatusInfo st;
    if (Status s = queryStatus(name, st)) return s;
    if (st.state != pendingState) return err::kSuccess;
    if (timeoutMs != kInfinite && tickCountMs() - started >= timeoutMs) return err::kServiceRequestTimeout;
    sleepMs(stepMs ? stepMs : 1);
  }
}

// ---------------------------------------------------------------------------
// Program side.

bool runningAsService() {
  const char* name = std::getenv(kServiceNameEnv);
  return name && *name;
}

bool runServiceDispatcher(std::string_view, const ServiceMain& main) {
  const char* envName = std::getenv(kServiceNameEnv);
  const char* envToken = std::getenv(kTokenEnv);
  if (!envName || !*envName || !envToken || !*envToken) {
    setLastError(err::kFailedServiceControllerConnect);
    return false;
  }
  const std::string name = envName;
  Shell& sh = shell();
  {
    std::lock_guard<std::mutex> lock(sh.mu);
    if (sh.connected) {
      setLastError(err::kServiceAlreadyRunning);
      return false;
    }
  }
  Handle event = createEvent(controlEventName(name), false, false);
  if (!event) return false;
  {
    // Connect: only the process of this start may, and only once.
    StateLock lock(name);
    RunState rs = loadState(name);
    if (!lock.held() || rs.token != envToken || (rs.connected && rs.pid != ::getpid())) {
      closeHandle(event);
      setLastError(err::kFailedServiceControllerConnect);
      return false;
    }
    rs.connected = true;
    rs.pid = ::getpid();
    rs.startTime = processStartTime(rs.pid);
    saveState(name, rs);
  }
  {
    std::lock_guard<std::mutex> lock(sh.mu);
    sh.connected = true;
    sh.name = name;
    sh.token = envToken;
    sh.controlEvent = event;
    sh.ending = false;
  }
  std::thread dispatcher(dispatchControls, name);

  std::vector<std::string> args{name};
  if (const char* a = std::getenv(kArgsEnv)) {
    json j = json::parse(a, nullptr, false);
    if (j.is_array())
      for (const auto& v : j)
        if (v.is_string()) args.push_back(v.get<std::string>());
  }
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  main(static_cast<int>(args.size()), argv.data());

  sh.ending = true;
  setEvent(event);
  dispatcher.join();
  {
    std::lock_guard<std::mutex> lock(sh.mu);
    sh.connected = false;
    sh.handler = nullptr;
    sh.controlEvent = kNullHandle;
  }
  closeHandle(event);
  return true;
}

bool registerControlHandler(std::string_view, ControlHandler handler) {
  Shell& sh = shell();
  std::lock_guard<std::mutex> lock(sh.mu);
  if (!sh.connected) {
    setLastError(err::kServiceNotInExe);
    return false;
  }
  sh.handler = std::move(handler);
  return true;
}

bool setStatus(const StatusInfo& status) {
  Shell& sh = shell();
  std::string name, token;
  {
    std::lock_guard<std::mutex> lock(sh.mu);
    if (!sh.connected) {
      setLastError(err::kInvalidHandle);
      return false;
    }
    name = sh.name;
    token = sh.token;
  }
  if (status.state < kStopped || status.state > kPaused) {
    setLastError(err::kInvalidData);
    return false;
  }
  StateLock lock(name);
  RunState rs = loadState(name);
  if (rs.token != token) {
    setLastError(err::kInvalidHandle);
    return false;
  }
  rs.status = status;
  rs.status.pid = 0;
  if (!saveState(name, rs)) {
    setLastError(err::kWriteFault);
    return false;
  }
  return true;
}

}  // namespace plat::svc
