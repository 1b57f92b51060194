#include "service/AgentStartup.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "base/RmSettings.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "maint/diag/DiagManager.h"
#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/handles.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "plat/version.h"
#include "remote/secure/SecureKeys.h"
#include "server/RequestProcessor.h"
#include "server/SoftwareResources.h"
#include "service/AgentEvents.h"
#include "service/InterfaceService.h"
#include "service/ServiceShell.h"
#include "service/StartupSteps.h"

namespace agent {
namespace {

namespace reg = plat::reg;
using core::DebugPrintf;

constexpr const char* kMakerKey = "SOFTWARE\\Korvat";
constexpr const char* kObsoleteValues[] = {"SVManagerDir", "RepositoryDir", "LastFWDir", "TreePaneWidth",
                                           "WindowPlacement"};
constexpr const char* kRepositoryName = "Korvat Repository\\";
constexpr size_t kRepositoryChars = 255;
constexpr uint32_t kMaxBoards = 256;
constexpr uint16_t kLowestServerPort = 1024;
constexpr uint32_t kDumpEventType = 0x10;
constexpr uint32_t kTemperatureEventType = 0x20;
constexpr uint64_t kConvergedRetryLimitMs = 20000;
constexpr uint64_t kConvergedRetryPauseMs = 2500;
constexpr uint64_t kNoAdapterDelayMs = 1500;

// Driver event registrations of one board.
struct BoardEventRecord {
  uint32_t dumpEventId = 0;
  bool dumpRegistered = false;
  uint32_t temperatureEventId = 0;
  bool temperatureRegistered = false;
};

// The stop flag and the stop event change together, so that a stop asked
// while the event is being created is never lost.
std::mutex gStopMu;
bool gStopFlag = false;
plat::Handle gStopEvent = plat::kNullHandle;

std::atomic<uint16_t> gPort{core::kDefaultAgentPort};
std::atomic<bool> gConsoleMode{false};

std::mutex gFoldersMu;
std::string gInstallFolder;
std::string gRepositoryFolder;

struct Settings {
  std::string installFolder;
  uint16_t port = core::kDefaultAgentPort;
  uint32_t remoteRequestMode = kNoRemoteRequests;
};

void Trace(uint32_t bit, const char* text) {
  if (core::LogOn(bit)) core::LogPrintf(core::RmLogFile.load(), "%s", text);
}

void DeleteObsoleteValues() {
  reg::Key key;
  if (reg::openKey(reg::Hive::LocalMachine, kMakerKey, reg::kAllAccess, key) != plat::err::kSuccess) return;
  for (const char* name : kObsoleteValues) reg::deleteValue(key, name);
  key.close();
}

// Start-up step 6: the key is created when missing, then the three values
// are read through the settings catalogue. A missing port keeps the debug
// option's; one out of range is the default port (and a warning).
Settings ReadSettings() {
  Settings s;
  s.port = gPort.load();
  reg::Key key;
  if (reg::createKey(reg::Hive::LocalMachine, plat::kProductKey, reg::kAllAccess, key) != plat::err::kSuccess) return s;
  key.close();
  s.installFolder = core::InstallFolderSetting().value_or("");
  const core::SettingValue<uint32_t> port = core::ReadDword(core::Setting::AgentPort);
  if (port.present()) s.port = static_cast<uint16_t>(port.value);
  s.remoteRequestMode = core::ReadDword(core::Setting::RemoteRequestMode).value;
  return s;
}

bool StopRequestedNow() {
  std::lock_guard<std::mutex> lock(gStopMu);
  return gStopFlag;
}

void ConvertPersistentBindings() {
  const uint32_t flags = Steps().convertPbMappingsToWwpn();
  if (flags == 0) return;
  struct FlagEvent {
    uint32_t flag;
    uint32_t eventId;
    uint16_t type;
  };
  constexpr FlagEvent kEvents[] = {
      {0x8, kEventPbKeyUnopenable, plat::evt::kError},     {0x4, kEventPbEnumFailed, plat::evt::kError},
      {0x10, kEventPbWriteFailed, plat::evt::kError},      {0x20, kEventPbDeleteFailed, plat::evt::kError},
      {0x2, kEventPbStaleKeyDeleted, plat::evt::kInformation}, {0x1, kEventPbKeyConverted, plat::evt::kInformation},
  };
  for (const FlagEvent& e : kEvents)
    if (flags & e.flag) ReportAgentEvent(e.eventId, e.type);
  if (core::LogOn(core::kLogGeneral))
    core::LogPrintf(core::RmLogFile.load(), "\nConvert PB mappings to WWPN result = %x\n", flags);
  DebugPrintf("\nConvert PB mappings to WWPN result = %x\n", flags);
}

// Driver parameters kept under a board number move to the board's WWPN.
void ConvertDPtoWWPN() {
  const StartupSteps& steps = Steps();
  DebugPrintf("\nEPT: ConvertDPtoWWPN");
  const uint32_t adapters = steps.hbaApiAdapterCount();
  for (uint32_t i = 0; i < adapters; ++i) {
    const uint32_t type = steps.driverType(i);
    if ((type != 1 && type != 2) || !steps.hasDriverParameterSet(i)) continue;
    uint8_t wwn[8] = {};
    if (steps.wwpnOfBoard(static_cast<int32_t>(i), wwn) != 0) continue;
    char text[17];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4],
                  wwn[5], wwn[6], wwn[7]);
    if (!steps.hasWwpnParameterSet(i, text)) steps.copyDriverParametersToWwpn(i, text);
  }
  DebugPrintf("\n");
}

// Start-up step 19's condition: a board with a driver that is a Fibre
// Channel board, or a converged function of the 16Gb FC chip.
bool TakesDriverEvents(uint32_t board) {
  const StartupSteps& steps = Steps();
  if (steps.driverType(board) == 0) return false;
  return !steps.isCnaBoard(board) || steps.isFc16GbChipConvergedBoard(board);
}

// What start-up acquired, released by the teardown in the order that lets
// nothing run on a released resource: the registration thread and the
// server stop first, the trace log closes last.
class AgentRun {
 public:
  ~AgentRun() { Teardown(); }

  uint32_t boards = 0;
  bool boardsOpen = false;
  bool hbaApiLoaded = false;
  bool semaphores = false;
  bool serverStarted = false;
  bool registrationStarted = false;
  plat::Handle monitor = plat::kNullHandle;
  BoardEventRecord events[kMaxBoards];

 private:
  void Teardown() {
    const StartupSteps& steps = Steps();
    if (registrationStarted) steps.stopRegistration();
    if (serverStarted) steps.stopServer();
    // With no request coming in, the diagnostics the requests started end
    // before the boards and tables they use.
    diag::StopDiagnostics();
    SetManagementHostMode(false);
    CloseAllSoftwareResources();
    if (monitor != plat::kNullHandle) {
      plat::waitForSingleObject(monitor, plat::kInfinite);
      plat::closeHandle(monitor);
    }
    UnregisterDriverEvents();
    if (semaphores && steps.closeHbaSemaphores() != 0) DebugPrintf("\nhostagent: error closing sync semaphores.");
    {
      std::lock_guard<std::mutex> lock(gStopMu);
      if (gStopEvent != plat::kNullHandle) plat::closeHandle(gStopEvent);
      gStopEvent = plat::kNullHandle;
    }
    if (hbaApiLoaded) steps.freeHbaApi();
    if (boardsOpen) steps.closeMiniportBoards();
    Trace(core::kLogGeneral, "\nHOSTAGENT: stopped\n");
    core::CloseRmLogFile();
  }

  void UnregisterDriverEvents() {
    const StartupSteps& steps = Steps();
    for (uint32_t b = 0; b < boards && b < kMaxBoards; ++b) {
      BoardEventRecord& e = events[b];
      if (e.dumpRegistered && e.dumpEventId != 0) {
        DebugPrintf("\nCalling ZDL_unRegisterForEvent: hbaNum=%x, eventId=%x", b, e.dumpEventId);
        if (steps.unregisterForEvent(b, e.dumpEventId) == 0) {
          e.dumpEventId = 0;
          e.dumpRegistered = false;
        }
      }
      if (e.temperatureRegistered && e.temperatureEventId != 0) {
        DebugPrintf("\nCalling ZDL_unRegisterForEvent: hbaNum=%x, eventId=%x", b, e.temperatureEventId);
        if (steps.unregisterForEvent(b, e.temperatureEventId) == 0) {
          e.temperatureEventId = 0;
          e.temperatureRegistered = false;
        }
      }
    }
  }
};

void RegisterDriverEvents(AgentRun& run) {
  const StartupSteps& steps = Steps();
  for (uint32_t b = 0; b < run.boards; ++b) {
    if (!TakesDriverEvents(b)) continue;
    BoardEventRecord& e = run.events[b];
    DebugPrintf("\nCalling ZDL_RegisterForEvent: hbaNum=%x, EventType=%x", b, kDumpEventType);
    e.dumpEventId = steps.registerForEvent(b, kDumpEventType, steps.driverDumpEvent);
    DebugPrintf(" (nEventId=%x)", e.dumpEventId);
    e.dumpRegistered = e.dumpEventId != 0;
    DebugPrintf("\nCalling ZDL_RegisterForEvent: hbaNum=%x, EventType=%x", b, kTemperatureEventType);
    e.temperatureEventId = steps.registerForEvent(b, kTemperatureEventType, steps.temperatureDumpEvent);
    DebugPrintf(" (nEventId=%x)", e.temperatureEventId);
    e.temperatureRegistered = e.temperatureEventId != 0;
  }
}

// Step 10. False when a stop was asked meanwhile. 'converged' tells whether
// the host counts as having converged hardware afterwards.
bool StartInterfaceService(bool* converged) {
  const StartupSteps& steps = Steps();
  *converged = steps.interfaceServiceNeeded();
  if (!*converged) return true;
  DebugPrintf("\nNODA service needed.");
  const uint32_t result = steps.controlInterfaceService(true);
  if (StopRequestedNow()) {
    DebugPrintf("\nStop service request received");
    return false;
  }
  switch (result) {
    case kInterfaceOk:
      DebugPrintf("\nStarted NODA service.");
      break;
    case kInterfaceNotStopped:
      DebugPrintf("\nNODA service already running.");
      break;
    case kInterfaceNotRegistered:
      DebugPrintf("\nNo NODA service registered!\n");
      *converged = false;
      break;
    default: {
      ReportAgentEvent(kEventInterfaceServiceFailed, plat::evt::kError, {std::to_string(result)});
      DebugPrintf("\nUnable to start NODA service, error %d.", static_cast<int>(result));
      break;
    }
  }
  return true;
}

// Step 12: converged hardware but no converged adapter yet. Retries for up
// to 20 s, ended early by a stop.
uint32_t RetryConvergedInit(uint32_t cnaCount) {
  const StartupSteps& steps = Steps();
  const uint64_t first = plat::tickCountMs();
  while (!StopRequestedNow() && cnaCount == 0) {
    if (plat::tickCountMs() - first >= kConvergedRetryLimitMs) break;
    DebugPrintf("\nRetrying CNA init.");
    plat::sleepMs(kConvergedRetryPauseMs);
    steps.initCnaManagement(1);
    cnaCount = steps.cnaCount();
  }
  return cnaCount;
}

// A warning of the start on the console, in RM.LOG and in the event log.
void WarnAtStart(const std::string& text, uint32_t eventId, const std::vector<std::string>& strings) {
  DebugPrintf("\n%s", text.c_str());
  if (core::RmLogFile.load() != nullptr) core::LogLine(core::RmLogFile.load(), text.c_str());
  ReportAgentEvent(eventId, plat::evt::kWarning, strings);
}

void WarnSecureManagementOff(uint16_t port) {
  WarnAtStart("WARNING: secure management is off: every host that reaches port " + std::to_string(port) +
                  " may run every operation.",
              kEventSecureManagementOff, {std::to_string(port)});
}

// The default keys are the same in every installation, so they keep no one
// out who has the product.
void WarnDefaultSecureKeys() {
  WarnAtStart(std::string("WARNING: secure management uses the default keys of every installation: run "
                          "'kvtroot securekeys --new' and copy ") +
                  remote::secure::kSecureKeysFile + " to every management host and agent.",
              kEventDefaultSecureKeys, {remote::secure::kSecureKeysFile});
}

}  // namespace

void SetAgentPort(uint16_t port) { gPort.store(port); }
uint16_t AgentPort() { return gPort.load(); }
void SetConsoleMode(bool on) { gConsoleMode.store(on); }
bool ConsoleMode() { return gConsoleMode.load(); }

std::string AgentInstallFolder() {
  std::lock_guard<std::mutex> lock(gFoldersMu);
  return gInstallFolder;
}
std::string AgentRepositoryFolder() {
  std::lock_guard<std::mutex> lock(gFoldersMu);
  return gRepositoryFolder;
}

void ForgetAgentFolders() {
  std::lock_guard<std::mutex> lock(gFoldersMu);
  gInstallFolder.clear();
  gRepositoryFolder.clear();
}

bool AgentStopRequested() { return StopRequestedNow(); }

void StopAgent() {
  std::lock_guard<std::mutex> lock(gStopMu);
  gStopFlag = true;
  if (gStopEvent != plat::kNullHandle) plat::setEvent(gStopEvent);
}

void RunAgent() {
  {
    std::lock_guard<std::mutex> lock(gStopMu);
    gStopFlag = false;
  }
  const StartupSteps& steps = Steps();

  // 1-3: rights, running, version.
  if (!steps.isAdministrator()) {
    DebugPrintf("ERROR! Must be administrator to run this application.\n");
    ReportAgentEvent(kEventNotAdministrator, plat::evt::kError);
    return;
  }
  ReportServiceStatus(plat::svc::kRunning, 0, 0);
  const plat::FileVersion version = plat::buildVersion();
  DebugPrintf("\nHOSTAGENT VERSION:  %d.%d.%d.%d", version[0], version[1], version[2], version[3]);
  DebugPrintf("\n");

  // 4: trace settings and RM.LOG. From here on the run's teardown closes
  // the log last.
  core::SetRmIniDefaults();
  if (core::OpenRmIniFile()) core::ParseRmIniFile();
  core::OpenRmLogFile();
  if (core::RmLogFile.load() != nullptr)
    core::LogPrintf(core::RmLogFile.load(), "\nHOSTAGENT VERSION:  %d.%d.%d.%d", version[0], version[1], version[2],
                    version[3]);
  AgentRun run;

  // 5-9: settings, secure management, repository folder.
  DeleteObsoleteValues();
  Settings settings = ReadSettings();
  if (settings.installFolder.empty()) {
    DebugPrintf("\n  ERROR: NO INSTALL DIRECTORY VALUE IN REGISTRY KEY - EXITTING\n");
    ReportAgentEvent(kEventNoInstallFolder, plat::evt::kError);
    return;
  }
  const bool secure = steps.secureManagementMode();
  if (secure) settings.remoteRequestMode = kServeRemoteRequests;
  std::string repository = (settings.installFolder + kRepositoryName).substr(0, kRepositoryChars);
  {
    std::lock_guard<std::mutex> lock(gFoldersMu);
    gInstallFolder = settings.installFolder;
    gRepositoryFolder = repository;
  }
  std::error_code ec;
  std::filesystem::create_directory(plat::hostPath(repository), ec);

  // 10-13: interface service, board model, converged retry, conversions.
  bool converged = false;
  if (!StartInterfaceService(&converged)) return;
  run.boards = steps.openMiniportBoards();
  run.boardsOpen = true;
  run.hbaApiLoaded = steps.loadHbaApi() == 0;
  steps.initBoardNumberMap(run.boards);
  uint32_t cnaCount = steps.cnaCount();
  if (converged && cnaCount == 0) cnaCount = RetryConvergedInit(cnaCount);
  ConvertPersistentBindings();
  ConvertDPtoWWPN();

  // 14-16: stop check, adapters, stop event.
  if (StopRequestedNow()) {
    DebugPrintf("\nStop service request received");
    return;
  }
  DebugPrintf("\nLocal Adapter Count = %d, CNA count = %d", static_cast<int>(run.boards), static_cast<int>(cnaCount));
  if (run.boards == 0 && cnaCount == 0 && settings.remoteRequestMode != kManagementHost) {
    plat::sleepMs(kNoAdapterDelayMs);
    DebugPrintf("\nNo Local Adapters! quitting...\n");
    ReportAgentEvent(kEventNoLocalAdapters, plat::evt::kError);
    return;
  }
  if (run.boards > kMaxBoards) {
    DebugPrintf("\n  Local Adapter Count too big; cutting down to %d", static_cast<int>(kMaxBoards));
    run.boards = kMaxBoards;
  }
  plat::Handle stopEvent = plat::createEvent("", true, false);
  {
    std::lock_guard<std::mutex> lock(gStopMu);
    gStopEvent = stopEvent;
    if (gStopFlag) {
      DebugPrintf("\nStop service request received");
      return;
    }
  }

  // The port semaphores exist before the server takes its first request:
  // a request served without them finds its port busy, and a client's
  // host walk then skips every port.
  run.semaphores = true;
  if (steps.createHbaSemaphores() != 0) DebugPrintf("\nError creating synchronization semaphores.");

  // 17: remote requests.
  if (settings.remoteRequestMode == kNoRemoteRequests) {
    DebugPrintf("\nNot registered to process remote requests!");
  } else {
    DebugPrintf("\n\nNO IN-BAND MANAGEMENT!\n");
    if (settings.port < kLowestServerPort) {
      DebugPrintf("\nOOB not registered to start!");
    } else {
      if (settings.remoteRequestMode == kManagementHost) {
        DebugPrintf("\nSetting management host mode.");
        SetManagementHostMode(true);
      }
      if (!secure) WarnSecureManagementOff(settings.port);
      if (secure && steps.secureKeysAreDefaults()) WarnDefaultSecureKeys();
      const uint32_t status = steps.startServer(settings.port);
      run.serverStarted = true;
      DebugPrintf("\nOOB started on port %d, status=%08lx", static_cast<int>(settings.port),
                  static_cast<unsigned long>(status));
    }
  }

  // 18-23: dumps, driver events.
  steps.cleanupDumpDirectory();
  RegisterDriverEvents(run);
  steps.seedRandom();
  if (cnaCount > 0) steps.collectConvergedDumps();
  for (uint32_t b = 0; b < run.boards; ++b) {
    if (!steps.isFc16Or32GbBoard(b) && !steps.isFc16GbChipConvergedBoard(b)) continue;
    if (steps.flashDumpPending(b)) steps.driverDumpEvent(b, nullptr, 0);
  }

  // 24-26: registration, auto-dump monitor, the wait.
  if (settings.remoteRequestMode == kServeRemoteRequests) {
    steps.startRegistration(settings.port);
    run.registrationStarted = true;
  }
  if (stopEvent != plat::kNullHandle) {
    run.monitor = plat::createThread([stopEvent] {
      Steps().autoDumpMonitor(stopEvent);
      return 0u;
    });
    plat::waitForSingleObject(stopEvent, plat::kInfinite);
    DebugPrintf("\nStopping...");
  } else {
    DebugPrintf("\nServerStopEvent Event not created properly!");
  }
  // The teardown of 'run' follows.
}

}  // namespace agent
