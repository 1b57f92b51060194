#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "base/Trace.h"
#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "server/RequestProcessor.h"
#include "service/AgentEvents.h"
#include "service/AgentStartup.h"
#include "service/StartupSteps.h"
#include "LabBoards.h"
#include "testsupport/TempRoot.h"
#include "InstallFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace agent;

using agenttest::kInstall;

// Steps of a simulated host that record what the agent asks, in order,
// with whether RM.LOG was open at that moment.
class Host {
 public:
  uint32_t boards = 0;
  uint32_t cna = 0;
  bool converged = false;
  uint32_t interfaceResult = 0;
  uint32_t driverType = 1;  // of every board
  bool defaultKeys = false;
  std::function<void(int)> onInitCna;  // called with the retry number
  std::vector<uint32_t> dumpIds, temperatureIds;  // registration answers by board
  std::vector<bool> cnaBoards;

  void Record(const std::string& what) {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.push_back(what + (core::RmLogFile.load() ? "" : " (log closed)"));
    cv_.notify_all();
  }
  bool WaitFor(const std::string& what) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::find(calls_.begin(), calls_.end(), what) != calls_.end();
    });
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  bool Called(const std::string& what) {
    auto c = Calls();
    return std::find(c.begin(), c.end(), what) != c.end();
  }

  StartupSteps Steps() {
    StartupSteps s;
    s.isAdministrator = [] { return true; };
    s.secureManagementMode = [] {
      return plat::reg::getDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt").value_or(0) == 1;
    };
    s.secureKeysAreDefaults = [this] { return defaultKeys; };
    s.openMiniportBoards = [this] {
      Record("openMiniportBoards");
      return boards;
    };
    s.closeMiniportBoards = [this] { Record("closeMiniportBoards"); };
    s.loadHbaApi = [this] {
      Record("loadHbaApi");
      return 0u;
    };
    s.freeHbaApi = [this] { Record("freeHbaApi"); };
    s.initBoardNumberMap = [this](uint32_t) { Record("initBoardNumberMap"); };
    s.cnaCount = [this] { return cna; };
    s.initCnaManagement = [this](int32_t) {
      Record("initCnaManagement");
      if (onInitCna) onInitCna(++retries_);
    };
    s.createHbaSemaphores = [this] {
      Record("createHbaSemaphores");
      return 0;
    };
    s.closeHbaSemaphores = [this] {
      Record("closeHbaSemaphores");
      return 0;
    };
    s.driverType = [this](uint32_t) { return driverType; };
    s.isCnaBoard = [this](uint32_t b) { return b < cnaBoards.size() && cnaBoards[b]; };
    s.isFc16Or32GbBoard = [](uint32_t) { return false; };
    s.isFc16GbChipConvergedBoard = [](uint32_t) { return false; };
    s.registerForEvent = [this](uint32_t b, uint32_t type, DriverEventCallback) {
      const std::vector<uint32_t>& ids = type == 0x10 ? dumpIds : temperatureIds;
      return b < ids.size() ? ids[b] : 0u;
    };
    s.unregisterForEvent = [this](uint32_t b, uint32_t id) {
      Record("unregister " + std::to_string(b) + " " + std::to_string(id));
      return 0u;
    };
    s.autoDumpMonitor = [this](plat::Handle stop) {
      Record("monitor");
      plat::waitForSingleObject(stop, plat::kInfinite);
      core::LogPrintf(core::RmLogFile.load(), "\nmonitor: last pass done");
      Record("monitor ended");
    };
    s.startServer = [this](uint16_t port) {
      Record("startServer " + std::to_string(port));
      return 0u;
    };
    s.stopServer = [this] { Record("stopServer"); };
    s.startRegistration = [this](uint16_t) { Record("startRegistration"); };
    s.stopRegistration = [this] { Record("stopRegistration"); };
    s.interfaceServiceNeeded = [this] { return converged; };
    s.controlInterfaceService = [this](bool) { return interfaceResult; };
    return s;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
  int retries_ = 0;
};

class AgentStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
    fs::create_directories(plat::hostPath(kInstall));
    SetConsoleMode(false);
    SetAgentPort(core::kDefaultAgentPort);
  }
  void TearDown() override { ResetStartupSteps(); }

  void SetDword(const char* name, uint32_t value) {
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, name, value);
  }

  // Runs the agent to its end; its console output.
  std::string RunToEnd() {
    InstallStartupSteps(host->Steps());
    testing::internal::CaptureStdout();
    RunAgent();
    return testing::internal::GetCapturedStdout();
  }

  // Runs the agent until it waits for the stop, stops it; the output.
  std::string RunAndStop() {
    InstallStartupSteps(host->Steps());
    testing::internal::CaptureStdout();
    std::thread agentThread([] { RunAgent(); });
    EXPECT_TRUE(host->WaitFor("monitor"));
    whileRunning();
    StopAgent();
    agentThread.join();
    return testing::internal::GetCapturedStdout();
  }

  static bool HasEvent(uint32_t id, uint16_t type) {
    for (const plat::evt::Record& r : plat::evt::readLog("Application"))
      if (r.eventId == id && r.type == type && r.source == kAgentServiceName) return true;
    return false;
  }

  plat::FakeClock clock;
  plat::ScopedClock scoped{clock};
  std::unique_ptr<Host> host = std::make_unique<Host>();
  std::function<void()> whileRunning = [] {};
};

TEST_F(AgentStartup, NoAdaptersEndsTheAgentAfterItsDelay) {
  SetDword("ProcRmReqs", 1);
  const std::string out = RunToEnd();
  EXPECT_NE(out.find("\nLocal Adapter Count = 0, CNA count = 0"), std::string::npos);
  EXPECT_NE(out.find("\nNo Local Adapters! quitting...\n"), std::string::npos);
  EXPECT_GE(clock.sleptMs(), 1500u);
  EXPECT_TRUE(HasEvent(kEventNoLocalAdapters, plat::evt::kError));
  EXPECT_FALSE(host->Called("startServer 23333"));
  EXPECT_EQ(core::RmLogFile.load(), nullptr);
}

TEST_F(AgentStartup, ManagementHostWithoutAdaptersKeepsRunning) {
  SetDword("ProcRmReqs", 2);
  bool modeWhileRunning = false;
  whileRunning = [&] { modeWhileRunning = ManagementHostMode(); };
  const std::string out = RunAndStop();
  EXPECT_TRUE(modeWhileRunning);
  EXPECT_FALSE(ManagementHostMode());  // cleared with the server
  EXPECT_NE(out.find("\nSetting management host mode."), std::string::npos);
  EXPECT_TRUE(host->Called("startServer 23333"));
  EXPECT_FALSE(host->Called("startRegistration"));
  // The port semaphores exist before the server takes a request: one taken
  // before would find its port busy.
  const std::vector<std::string> calls = host->Calls();
  const auto created = std::find(calls.begin(), calls.end(), "createHbaSemaphores");
  EXPECT_LT(created, std::find(calls.begin(), calls.end(), "startServer 23333"));
}

// The port: "IpPort" when set, else the debug option's, else 23333; below
// 1024 no server starts and the agent stays up. A value beyond 16 bits is
// not cut (70000 would listen on 4464): it is the default port, with one
// warning; a value of another registry type counts as none.
TEST_F(AgentStartup, ServerPort) {
  struct Case {
    int64_t ipPort;  // -1: no value, -2: a text value
    uint16_t debugPort;
    const char* expected;  // call, or null for none
    size_t warnings;
  };
  const Case cases[] = {
      {-1, core::kDefaultAgentPort, "startServer 23333", 0},
      {-1, 23334, "startServer 23334", 0},
      {-2, 23334, "startServer 23334", 0},
      {30000, 23334, "startServer 30000", 0},
      {1023, core::kDefaultAgentPort, nullptr, 0},
      {70000, 23334, "startServer 23333", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ipPort);
    host = std::make_unique<Host>();
    host->boards = 1;
    plat::evt::clearLog();
    SetDword("ProcRmReqs", 1);
    if (c.ipPort >= 0)
      SetDword("IpPort", static_cast<uint32_t>(c.ipPort));
    else if (c.ipPort == -2)
      plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, "IpPort", "30000");
    else
      plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, "IpPort").commit();
    SetAgentPort(c.debugPort);
    const std::string out = RunAndStop();
    if (c.expected) {
      EXPECT_TRUE(host->Called(c.expected)) << c.expected;
    } else {
      EXPECT_NE(out.find("\nOOB not registered to start!"), std::string::npos);
      for (const std::string& call : host->Calls()) EXPECT_EQ(call.rfind("startServer", 0), std::string::npos);
    }
    EXPECT_TRUE(host->Called("startRegistration"));
    size_t warnings = 0;
    for (const plat::evt::Record& r : plat::evt::readLog()) warnings += r.eventId == core::kEventSettingOutOfRange;
    EXPECT_EQ(warnings, c.warnings);
  }
}

// Secure management makes every agent an ordinary one; without it a
// serving agent warns that every peer may run every operation.
TEST_F(AgentStartup, SecureManagementAndItsWarning) {
  host->boards = 1;
  SetDword("ProcRmReqs", 2);
  SetDword("SecureMgmt", 1);
  bool modeWhileRunning = true;
  whileRunning = [&] { modeWhileRunning = ManagementHostMode(); };
  std::string out = RunAndStop();
  EXPECT_FALSE(modeWhileRunning);
  EXPECT_TRUE(host->Called("startRegistration"));
  EXPECT_EQ(out.find("WARNING: secure management is off"), std::string::npos);
  EXPECT_FALSE(HasEvent(kEventSecureManagementOff, plat::evt::kWarning));

  SetDword("SecureMgmt", 0);
  SetDword("ProcRmReqs", 1);
  host = std::make_unique<Host>();
  host->boards = 1;
  out = RunAndStop();
  EXPECT_NE(out.find("WARNING: secure management is off"), std::string::npos);
  EXPECT_TRUE(HasEvent(kEventSecureManagementOff, plat::evt::kWarning));
}

// Secure management with the keys every installation starts with protects
// nothing: the start says so on the console, in RM.LOG and in the event log.
TEST_F(AgentStartup, DefaultSecureKeysAreWarnedOf) {
  const std::string warning =
      "WARNING: secure management uses the default keys of every installation: run 'kvtroot securekeys --new' "
      "and copy C:\\ProgramData\\Korvat\\SVManager\\SecureMgmt.keys to every management host and agent.";
  struct Case {
    uint32_t secure;
    bool defaultKeys;
    bool warned;
  };
  for (const Case& c : {Case{1, true, true}, Case{1, false, false}, Case{0, true, false}}) {
    plat::evt::clearLog("Application");
    SetDword("ProcRmReqs", 1);
    SetDword("SecureMgmt", c.secure);
    host = std::make_unique<Host>();
    host->boards = 1;
    host->defaultKeys = c.defaultKeys;
    const std::string out = RunAndStop();
    const std::string log = kvttest::readFile(plat::hostPath(std::string(kInstall) + "RM.LOG"));
    EXPECT_EQ(out.find("\n" + warning) != std::string::npos, c.warned) << out;
    EXPECT_EQ(log.find(") " + warning) != std::string::npos, c.warned) << log;
    EXPECT_EQ(HasEvent(kEventDefaultSecureKeys, plat::evt::kWarning), c.warned);
    std::filesystem::remove(plat::hostPath(std::string(kInstall) + "RM.LOG"));
  }
}

// Only registrations that succeeded are undone; converged functions other
// than the 16Gb chip's take none.
TEST_F(AgentStartup, DriverEventRegistrations) {
  SetDword("ProcRmReqs", 0);
  host->boards = 3;
  host->dumpIds = {0, 5, 9};
  host->temperatureIds = {7, 6, 8};
  host->cnaBoards = {false, false, true};
  const std::string out = RunAndStop();
  EXPECT_NE(out.find("\nNot registered to process remote requests!"), std::string::npos);
  EXPECT_NE(out.find("\nCalling ZDL_RegisterForEvent: hbaNum=1, EventType=10 (nEventId=5)"), std::string::npos);
  EXPECT_EQ(out.find("hbaNum=2"), std::string::npos);
  EXPECT_FALSE(host->Called("unregister 0 0"));
  EXPECT_TRUE(host->Called("unregister 0 7"));
  EXPECT_TRUE(host->Called("unregister 1 5"));
  EXPECT_TRUE(host->Called("unregister 1 6"));
  EXPECT_FALSE(host->Called("unregister 2 9"));
}

// The teardown stops what could still run first, joins the threads it
// started and closes RM.LOG last: every step sees the log open, and a line
// the monitor writes after the stop is in the file.
TEST_F(AgentStartup, TeardownInOrderWithTheLogClosedLast) {
  SetDword("ProcRmReqs", 1);
  host->boards = 1;
  host->temperatureIds = {4};
  RunAndStop();
  std::vector<std::string> calls = host->Calls();
  auto at = std::find(calls.begin(), calls.end(), "monitor");
  ASSERT_NE(at, calls.end());
  std::vector<std::string> teardown(at + 1, calls.end());
  // The monitor ends on the stop event, beside the main thread; it is
  // joined before the driver events go.
  auto ended = std::find(teardown.begin(), teardown.end(), "monitor ended");
  auto unregister = std::find(teardown.begin(), teardown.end(), "unregister 0 4");
  ASSERT_NE(ended, teardown.end());
  EXPECT_LT(ended, unregister);
  teardown.erase(ended);
  const std::vector<std::string> expected = {"stopRegistration", "stopServer",          "unregister 0 4",
                                             "closeHbaSemaphores", "freeHbaApi", "closeMiniportBoards"};
  EXPECT_EQ(teardown, expected);
  EXPECT_EQ(core::RmLogFile.load(), nullptr);
  const std::string log = kvttest::readFile(plat::hostPath(std::string(kInstall) + "RM.LOG"));
  const size_t monitorLine = log.find("monitor: last pass done");
  ASSERT_NE(monitorLine, std::string::npos);
  EXPECT_LT(monitorLine, log.rfind("HOSTAGENT: stopped"));
}

TEST_F(AgentStartup, ConvergedRetry) {
  SetDword("ProcRmReqs", 1);
  host->converged = true;

  // The interface service is not registered: no converged hardware, no retry.
  host->interfaceResult = 3;
  std::string out = RunToEnd();
  EXPECT_NE(out.find("\nNo NODA service registered!\n"), std::string::npos);
  EXPECT_EQ(out.find("Retrying CNA init."), std::string::npos);

  // A stop during the retry ends the start-up.
  host->interfaceResult = 0;
  host->onInitCna = [](int retry) {
    if (retry == 2) StopAgent();
  };
  out = RunToEnd();
  EXPECT_NE(out.find("\nStarted NODA service."), std::string::npos);
  EXPECT_NE(out.find("\nStop service request received"), std::string::npos);
  EXPECT_EQ(out.find("Local Adapter Count"), std::string::npos);

  // Never a converged adapter: the retry gives up after 20 s.
  host->onInitCna = nullptr;
  const uint64_t before = clock.sleptMs();
  out = RunToEnd();
  EXPECT_NE(out.find("Local Adapter Count = 0, CNA count = 0"), std::string::npos);
  EXPECT_GE(clock.sleptMs() - before, 20000u);
  EXPECT_LT(clock.sleptMs() - before, 20000u + 2500u + 1500u + 1);
}

TEST_F(AgentStartup, EarlyEndsReportTheirEvents) {
  host->converged = true;
  host->interfaceResult = 4;
  RunToEnd();
  EXPECT_TRUE(HasEvent(kEventInterfaceServiceFailed, plat::evt::kError));
  bool found = false;
  for (const plat::evt::Record& r : plat::evt::readLog("Application"))
    if (r.eventId == kEventInterfaceServiceFailed) found = r.strings == std::vector<std::string>{"4"};
  EXPECT_TRUE(found);

  plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, plat::kInstallDirValue).commit();
  std::string out = RunToEnd();
  EXPECT_NE(out.find("\n  ERROR: NO INSTALL DIRECTORY VALUE IN REGISTRY KEY - EXITTING\n"), std::string::npos);
  EXPECT_TRUE(HasEvent(kEventNoInstallFolder, plat::evt::kError));

  StartupSteps notAdmin = host->Steps();
  notAdmin.isAdministrator = [] { return false; };
  InstallStartupSteps(notAdmin);
  testing::internal::CaptureStdout();
  RunAgent();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR! Must be administrator to run this application.\n"), std::string::npos);
  EXPECT_TRUE(HasEvent(kEventNotAdministrator, plat::evt::kError));
}

TEST_F(AgentStartup, ObsoleteValuesAreDeleted) {
  for (const char* name : {"SVManagerDir", "RepositoryDir", "LastFWDir", "TreePaneWidth", "WindowPlacement"})
    plat::reg::setString(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat", name, "x");
  plat::reg::setString(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat", "Kept", "x");
  RunToEnd();
  for (const char* name : {"SVManagerDir", "RepositoryDir", "LastFWDir", "TreePaneWidth", "WindowPlacement"})
    EXPECT_FALSE(plat::reg::getString(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat", name)) << name;
  EXPECT_TRUE(plat::reg::getString(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat", "Kept"));
  EXPECT_TRUE(fs::is_directory(plat::hostPath(std::string(kInstall) + "Korvat Repository")));
}

}  // namespace

namespace {

// The filter driver's map holds a slot of a board this host no longer has:
// the agent's start drops it, reports the event and prints the flags.
TEST_F(AgentStartup, TheStartConvertsTheFilterMapAndReportsItsFlags) {
  host->boards = 1;
  plat::reg::setDword(plat::reg::Hive::LocalMachine, "System\\CurrentControlSet\\Services\\gnxftr\\05\\ScsiMap",
                      "NumOfPorts", 0);
  const std::string out = RunAndStop();
  EXPECT_NE(out.find("\nConvert PB mappings to WWPN result = 2\n"), std::string::npos);
  EXPECT_TRUE(HasEvent(kEventPbStaleKeyDeleted, plat::evt::kInformation));
  EXPECT_FALSE(HasEvent(kEventPbKeyConverted, plat::evt::kInformation));
  EXPECT_FALSE(plat::reg::keyExists(plat::reg::Hive::LocalMachine, "System\\CurrentControlSet\\Services\\gnxftr\\05"));
}

}  // namespace

namespace {

// A board's driver parameters kept under its number (the driver's older
// place) move at the start to the key named by the board's WWPN, with the
// string ended by ";"; a WWPN-named set already there is kept, and boards
// of other driver types keep theirs where they are.
TEST_F(AgentStartup, TheStartMovesABoardNumberedParameterSetToTheWwpnKey) {
  const struct {
    uint32_t driverType;
    const char* wwpnSet;  // null: none before the start
    const char* wwpnSetAfter;
  } rows[] = {{2, nullptr, "LinkSpeed=4;QueueDepth=16;"},
              {1, nullptr, "LinkSpeed=4;QueueDepth=16;"},
              {2, "LinkSpeed=8;", "LinkSpeed=8;"},
              {0, nullptr, nullptr},
              {12, nullptr, nullptr}};
  constexpr const char* kParameters = "System\\CurrentControlSet\\Services\\kvtstor\\Parameters";
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "driver type " << row.driverType << " set " << (row.wwpnSet ? row.wwpnSet : "-"));
    const simhw::Wwn wwn = agenttest::StartOnePortLab();
    char name[17];
    std::snprintf(name, sizeof name, "%02x%02x%02x%02x%02x%02x%02x%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4],
                  wwn[5], wwn[6], wwn[7]);
    const std::string wwpnKey = std::string(kParameters) + "\\" + name;
    const std::string boardKey = std::string(kParameters) + "\\Device0";
    plat::reg::deleteTree(plat::reg::Hive::LocalMachine, wwpnKey);
    ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, boardKey, "DriverParameter", "LinkSpeed=4;QueueDepth=16"), 0u);
    if (row.wwpnSet) {
      ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, wwpnKey, "Parameters", row.wwpnSet), 0u);
    }
    host = std::make_unique<Host>();
    host->boards = 1;
    host->driverType = row.driverType;
    RunAndStop();
    const std::optional<std::string> after = plat::reg::getString(plat::reg::Hive::LocalMachine, wwpnKey, "Parameters");
    if (row.wwpnSetAfter)
      EXPECT_EQ(after, std::string(row.wwpnSetAfter));
    else
      EXPECT_FALSE(after.has_value());
    // The board-numbered set stays for the driver.
    EXPECT_EQ(plat::reg::getString(plat::reg::Hive::LocalMachine, boardKey, "DriverParameter"),
              std::string("LinkSpeed=4;QueueDepth=16"));
    plat::reg::deleteTree(plat::reg::Hive::LocalMachine, boardKey);
    agenttest::StopOnePortLab();
  }
}

}  // namespace
