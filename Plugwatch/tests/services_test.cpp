// The managed services over dummy services of the service manager, on a
// fake clock: stop and start passes, their marks, and the registration
// check with its registration programs.
#include <cstdlib>

#include "PlugwatchTestSupport.h"
#include "plat/devnotify.h"
#include "watch/Events.h"
#include "watch/ManagedServices.h"

namespace {

using namespace pwtest;
using plugwatch::ManagedService;


class ManagedServicesTest : public PlugwatchTest {
 protected:
  void SetUp() override {
    PlugwatchTest::SetUp();
    InitServiceModule(module_);
  }
  ManagedService& Row(std::vector<ManagedService>& table, const std::string& name) {
    for (auto& r : table)
      if (name == r.serviceName) return r;
    throw std::runtime_error("no row " + name);
  }

  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
  CServiceModule module_;
};

TEST_F(ManagedServicesTest, AStopPassStopsAndMarksTheRunningSuiteAndTheInterfaceService) {
  InstallDummy(kAgent, svc::kAutoStart, true, 1500);
  InstallDummy(kDiscovery, svc::kDemandStart, false);
  InstallDummy(kWarden, svc::kDemandStart, true);
  InstallDummy(kInterface, svc::kDemandStart, true);
  clock_.advance(1500);  // the agent takes that long to start, and to stop
  module_.StopSuiteServices();
  for (const char* name : {kAgent, kWarden, kInterface}) EXPECT_EQ(StateOf(name), svc::kStopped) << name;
  EXPECT_EQ(Row(module_.SuiteServices(), kAgent).stoppedByUs, 1);
  EXPECT_EQ(Row(module_.SuiteServices(), kWarden).stoppedByUs, 1);
  EXPECT_EQ(Row(module_.SuiteServices(), kDiscovery).stoppedByUs, 0);
  EXPECT_EQ(Row(module_.InterfaceServices(), kInterface).stoppedByUs, 1);
  EXPECT_TRUE(Traced("Stopping service 'Korvat HBA Management'"));
  EXPECT_TRUE(Traced("Waiting for service 'Korvat HBA Management' to stop"));
  EXPECT_TRUE(Traced("Service 'Korvat HBA Discovery' not running (state = 1)"));
  EXPECT_FALSE(Traced("Timed-out waiting for service 'Korvat HBA Management' to stop"));

  // Only what was stopped starts again; the interface service never.
  module_.StartSuiteServices(false);
  module_.StartServiceGroup(module_.InterfaceServices(), true);
  EXPECT_EQ(StateOf(kAgent), svc::kRunning);
  EXPECT_EQ(StateOf(kWarden), svc::kRunning);
  EXPECT_EQ(StateOf(kDiscovery), svc::kStopped);
  EXPECT_EQ(StateOf(kInterface), svc::kStopped);
  EXPECT_TRUE(Traced("Service 'Korvat HBA Discovery' was not running before"));
  EXPECT_TRUE(Traced("Not restarting 'Korvat Management Interface Library v2'"));
  EXPECT_TRUE(Traced("Service 'Korvat HBA Management' started"));
  // Starting leaves the marks; a running service is not started again.
  EXPECT_EQ(Row(module_.SuiteServices(), kAgent).stoppedByUs, 1);
  module_.StartSuiteServices(false);
  EXPECT_TRUE(Traced("Service 'Korvat HBA Management' already running"));
}

TEST_F(ManagedServicesTest, IncludeAutomaticStartsAutomaticServicesThatWereNotStopped) {
  InstallDummy(kWebLaunch, svc::kAutoStart, false);
  InstallDummy(kDiscovery, svc::kDemandStart, false);
  module_.StartSuiteServices(false);
  EXPECT_EQ(StateOf(kWebLaunch), svc::kStopped);
  module_.StartSuiteServices(true);
  EXPECT_EQ(StateOf(kWebLaunch), svc::kRunning);
  EXPECT_EQ(StateOf(kDiscovery), svc::kStopped);
}

TEST_F(ManagedServicesTest, MarksOfServicesNotInstalledOrFoundStopped) {
  InstallDummy(kAgent, svc::kDemandStart, true);
  module_.StopSuiteServices();
  ASSERT_EQ(Row(module_.SuiteServices(), kAgent).stoppedByUs, 1);
  // Not installed: the mark stays, and a later start of the new
  // installation still comes from it.
  ASSERT_EQ(svc::remove(kAgent), plat::err::kSuccess);
  module_.StopSuiteServices();
  EXPECT_EQ(Row(module_.SuiteServices(), kAgent).stoppedByUs, 1);
  InstallDummy(kAgent, svc::kDemandStart, false);
  // Found stopped during a removal: the mark stays; outside one it goes.
  module_.SetRemovalState(plat::devnotify::kDeviceQueryRemove);
  module_.StopSuiteServices();
  EXPECT_EQ(Row(module_.SuiteServices(), kAgent).stoppedByUs, 1);
  module_.SetRemovalState(plat::devnotify::kDeviceRemoveComplete);
  module_.StopSuiteServices();
  EXPECT_EQ(Row(module_.SuiteServices(), kAgent).stoppedByUs, 0);
  module_.StartSuiteServices(true);  // on demand: not started even with automatic ones
  EXPECT_EQ(StateOf(kAgent), svc::kStopped);
}

TEST_F(ManagedServicesTest, AStartThatDoesNotRunInElevenPollsTimesOutAndTheNextRowGoesOn) {
  InstallDummy(kAgent, svc::kAutoStart, false, 6000);
  InstallDummy(kWarden, svc::kAutoStart, false);
  module_.StartSuiteServices(true);
  EXPECT_TRUE(Traced("Timed-out waiting for service 'Korvat HBA Management' to start"));
  EXPECT_TRUE(Traced("Service 'Korvat SVWarden' started"));
  EXPECT_EQ(StateOf(kWarden), svc::kRunning);
}

TEST_F(ManagedServicesTest, MonitoringGroupOnlyWithItsFirstService) {
  InstallDummy("VestmarkScopeAgent", svc::kDemandStart, true);
  InstallDummy("SNMP", svc::kDemandStart, true);
  module_.VerifyServiceRegistrations();
  EXPECT_FALSE(module_.MonitoringInstalled());
  module_.StopMonitoringServices();
  module_.RestartMonitoringServices(true);
  EXPECT_EQ(StateOf("VestmarkScopeAgent"), svc::kRunning);
  EXPECT_FALSE(Traced("Stop VSK services"));

  InstallDummy(plugwatch::kMonitoringFirstService, svc::kDemandStart, true);
  module_.VerifyServiceRegistrations();
  ASSERT_TRUE(module_.MonitoringInstalled());
  EXPECT_TRUE(Traced("VSK sensor services installed"));
  module_.StopMonitoringServices();
  for (const char* name : {"VestmarkPDHAgent", "VestmarkScopeAgent", "SNMP"}) EXPECT_EQ(StateOf(name), svc::kStopped);
  module_.StartMonitoringServices(false);
  for (const char* name : {"VestmarkPDHAgent", "VestmarkScopeAgent", "SNMP"}) EXPECT_EQ(StateOf(name), svc::kRunning);
}

TEST_F(ManagedServicesTest, WithoutTheServiceManagerNothingHappens) {
  InstallDummy(kAgent, svc::kDemandStart, true);
  plat::reg::setDword(plat::reg::Hive::LocalMachine, svc::kServiceManagerSettingsKey, "FailOpen", 1);
  module_.StopSuiteServices();
  module_.VerifyServiceRegistrations();
  plat::reg::deleteTree(plat::reg::Hive::LocalMachine, svc::kServiceManagerSettingsKey);
  EXPECT_EQ(StateOf(kAgent), svc::kRunning);
  EXPECT_EQ(TraceCount("Can't open service manager"), 2u);
  EXPECT_FALSE(Traced("Verifying services installation"));
}

// Without the rights to change services (a non-administrator's console run)
// the procedures stop, start and register nothing.
TEST_F(ManagedServicesTest, WithoutTheRightsToChangeServicesNothingChanges) {
  InstallDummy(kAgent, svc::kAutoStart, true);
  InstallDummy(kWarden, svc::kAutoStart, false);
  const fs::path discovery = PlaceProgram(InstallFolder(), "hostagent.exe", R"({"service": "Korvat HBA Discovery"})");
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0);
  module_.StopSuiteServices();
  const uint32_t agentAfterStop = StateOf(kAgent);
  module_.StartSuiteServices(true);
  ASSERT_EQ(svc::remove(kAgent), plat::err::kSuccess);  // the registration goes missing
  module_.VerifyServiceRegistrations();
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  EXPECT_EQ(agentAfterStop, svc::kRunning);
  EXPECT_EQ(StateOf(kWarden), svc::kStopped);
  EXPECT_EQ(TraceCount("Can't open service manager"), 3u);  // the suite's and the interface's stop, the start
  EXPECT_EQ(RunsOf(discovery), "");
  EXPECT_FALSE(svc::exists(kAgent));
  EXPECT_TRUE(EventIds().empty());
}

// The registration check with registration programs in the install folder.
class RegistrationCheckTest : public ManagedServicesTest {
 protected:
  void SetUp() override {
    ManagedServicesTest::SetUp();
    folder_ = InstallFolder();
  }
  std::vector<std::string> Strings(uint32_t id) {
    for (const auto& r : Events())
      if (r.eventId == id) return r.strings;
    return {};
  }
  // The check run from 'current' as the current folder with 'onPath' first
  // on PATH, where a planted program would be found by a search.
  void VerifyFrom(const fs::path& current, const fs::path& onPath) {
    const fs::path previous = fs::current_path();
    const std::string previousPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::current_path(current);
    setenv("PATH", (onPath.string() + ":" + previousPath).c_str(), 1);
    module_.VerifyServiceRegistrations();
    setenv("PATH", previousPath.c_str(), 1);
    fs::current_path(previous);
  }
  fs::path folder_;
};

TEST_F(RegistrationCheckTest, AMissingAgentRegistrationRunsItsProgramByFullPathAndStartsIt) {
  const fs::path agent = PlaceProgram(folder_, "hostagent.exe", R"({"service": "Korvat HBA Management"})");
  module_.VerifyServiceRegistrations();
  EXPECT_EQ(RunsOf(agent), "/install /auto\n");
  EXPECT_TRUE(Traced("Running command: 'C:\\Program Files\\Korvat\\SVManager\\hostagent.exe /install /auto'"));
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventRegisteredAgain});
  EXPECT_EQ(Strings(plugwatch::kEventRegisteredAgain), std::vector<std::string>{kAgent});
  EXPECT_EQ(StateOf(kAgent), svc::kRunning);
  EXPECT_TRUE(Traced("Started service 'Korvat HBA Management'"));
  EXPECT_TRUE(Traced("CORE - No need to check Discovery Service"));

  // Registered now: checked again, nothing runs.
  module_.VerifyServiceRegistrations();
  EXPECT_EQ(RunsOf(agent), "/install /auto\n");
  EXPECT_TRUE(Traced("Service 'Korvat HBA Management' is already registerd"));
}

TEST_F(RegistrationCheckTest, AProgramOfThatNameInTheCurrentFolderOrOnPathNeverRuns) {
  const fs::path here = plat::rootPath("cwd"), onPath = plat::rootPath("bin");
  const fs::path planted = PlaceProgram(here, "hostagent.exe", R"({"service": "Korvat HBA Management"})");
  const fs::path pathPlanted = PlaceProgram(onPath, "hostagent.exe", R"({"service": "Korvat HBA Management"})");
  VerifyFrom(here, onPath);
  EXPECT_EQ(RunsOf(planted), "");
  EXPECT_EQ(RunsOf(pathPlanted), "");
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventRegistrationFailed});
  EXPECT_EQ(Strings(plugwatch::kEventRegistrationFailed), std::vector<std::string>{kAgent});
  EXPECT_TRUE(Traced("Could not register service 'Korvat HBA Management', error 2"));
  EXPECT_FALSE(svc::exists(kAgent));
}

TEST_F(RegistrationCheckTest, AProgramRunningPastTheLimitIsEndedAndFails) {
  const fs::path agent = PlaceProgram(folder_, "hostagent.exe", R"({"hang": true})");
  std::atomic<bool> done{false};
  // The limit is counted on the clock: move it on while the program hangs,
  // once it has started (a slow start must not end it before it ran).
  std::thread advancer([&] {
    WaitUntil([&] { return done.load() || !RunsOf(agent).empty(); });
    WaitUntil([&] { return done.load(); }, &clock_, 10000, 60000);
  });
  module_.VerifyServiceRegistrations();
  done = true;
  advancer.join();
  EXPECT_EQ(RunsOf(agent), "/install /auto\n");
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventRegistrationFailed});
  EXPECT_TRUE(Traced("Could not register service 'Korvat HBA Management', error 1460"));
}

TEST_F(RegistrationCheckTest, AProgramThatFailsOrAServiceThatDoesNotStart) {
  PlaceProgram(folder_, "hostagent.exe", R"({"installExitCode": 5})");
  module_.VerifyServiceRegistrations();
  EXPECT_TRUE(Traced("Could not register service 'Korvat HBA Management', error 5"));
  PlaceProgram(folder_, "hostagent.exe", R"({"service": "Korvat HBA Management", "exitCode": 1064})");
  module_.VerifyServiceRegistrations();
  EXPECT_EQ(EventIds(), (std::vector<uint32_t>{plugwatch::kEventRegistrationFailed, plugwatch::kEventRegisteredAgain,
                                               plugwatch::kEventRegisteredNotStarted}));
  EXPECT_TRUE(Traced("Timed-out waiting for service 'Korvat HBA Management' to start"));
}

// A program that ends with 0 but registers nothing has not registered the
// service again: that is a failed registration, for the agent (which would
// then be started) and for the discovery service (which is not).
struct SilentCase {
  const char* name;
  const char* program;
  const char* service;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }
class SilentProgramTest : public RegistrationCheckTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentProgramTest, AProgramEndingWithZeroWithoutRegisteringIsAFailedRegistration) {
  if (std::string(GetParam().service) == kDiscovery) {
    InstallDummy(kAgent);
    fs::create_directories(folder_ / "SVManager");
    std::ofstream(folder_ / "SVManager" / "svmanager.exe") << "launcher";
  }
  const fs::path program = PlaceProgram(folder_, GetParam().program, R"({"installExitCode": 0})");
  module_.VerifyServiceRegistrations();
  EXPECT_FALSE(RunsOf(program).empty());
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventRegistrationFailed});
  EXPECT_EQ(Strings(plugwatch::kEventRegistrationFailed), std::vector<std::string>{GetParam().service});
  EXPECT_TRUE(Traced(std::string("Could not register service '") + GetParam().service + "', error 1060"));
  EXPECT_FALSE(Traced(std::string("Service '") + GetParam().service + "' re-registerd"));
}

INSTANTIATE_TEST_SUITE_P(Programs, SilentProgramTest,
                         ::testing::Values(SilentCase{"agent", "hostagent.exe", kAgent},
                                           SilentCase{"discovery", "Scansvc.exe", kDiscovery}),
                         [](const auto& info) { return std::string(info.param.name); });

// The install folder a registration program runs from must be a full path:
// a relative one (or a bare name, which the search order would look up in
// the current folder and on PATH) names no folder of the install, so a
// program planted there never runs and the registration fails.
struct FolderCase {
  const char* name;
  const char* folder;         // the SVManagerDir value
  const char* plantedFolder;  // where "<folder>hostagent.exe" would be found, below the current folder
  const char* plantedFile;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
class RelativeFolderTest : public RegistrationCheckTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(RelativeFolderTest, ARelativeInstallFolderRunsNothing) {
  const fs::path here = plat::rootPath("cwd");
  const fs::path planted =
      PlaceProgram(here / GetParam().plantedFolder, GetParam().plantedFile, R"({"service": "Korvat HBA Management"})");
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, GetParam().folder);
  VerifyFrom(here, here);
  EXPECT_EQ(RunsOf(planted), "");
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventRegistrationFailed});
  EXPECT_FALSE(svc::exists(kAgent));
}

INSTANTIATE_TEST_SUITE_P(Folders, RelativeFolderTest,
                         ::testing::Values(FolderCase{"bare_name", "Korvat", ".", "Korvathostagent.exe"},
                                           FolderCase{"current_folder", ".\\", ".", "hostagent.exe"},
                                           FolderCase{"relative_folder", "SVManager\\", "SVManager", "hostagent.exe"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistrationCheckTest, DiscoveryIsCheckedOnlyWithTheLauncherAndNotStarted) {
  InstallDummy(kAgent);
  const fs::path discovery = PlaceProgram(folder_, "Scansvc.exe", R"({"service": "Korvat HBA Discovery"})");
  module_.VerifyServiceRegistrations();
  EXPECT_EQ(RunsOf(discovery), "");
  EXPECT_TRUE(EventIds().empty());

  fs::create_directories(folder_ / "SVManager");
  std::ofstream(folder_ / "SVManager" / "svmanager.exe") << "launcher";
  ASSERT_TRUE(plugwatch::IsLauncherInstalled());
  module_.VerifyServiceRegistrations();
  EXPECT_EQ(RunsOf(discovery), "/install\n");
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventRegisteredAgain});
  EXPECT_TRUE(svc::exists(kDiscovery));
  EXPECT_EQ(StateOf(kDiscovery), svc::kStopped);
}

// The discovery service is not built: a host with the launcher but without
// its program (the staged tree has none) reports a failed registration and
// goes on; the agent's row is unaffected.
TEST_F(RegistrationCheckTest, WithTheLauncherAMissingDiscoveryProgramIsAFailedRegistration) {
  InstallDummy(kAgent);
  fs::create_directories(folder_ / "SVManager");
  std::ofstream(folder_ / "SVManager" / "svmanager.exe") << "launcher";
  module_.VerifyServiceRegistrations();
  EXPECT_TRUE(Traced("Running command: 'C:\\Program Files\\Korvat\\SVManager\\Scansvc.exe /install'"));
  EXPECT_EQ(EventIds(), std::vector<uint32_t>{plugwatch::kEventRegistrationFailed});
  EXPECT_EQ(Strings(plugwatch::kEventRegistrationFailed), std::vector<std::string>{kDiscovery});
  EXPECT_TRUE(Traced("Could not register service 'Korvat HBA Discovery', error 2"));
  EXPECT_TRUE(Traced("Service 'Korvat HBA Management' is already registerd"));
}

}  // namespace
