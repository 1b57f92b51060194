#include "plat/service.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/host.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace svc = plat::svc;
namespace err = plat::err;
using plat::reg::Hive;

constexpr const char* kName = "KvtTestService";  // the helper's own service name
const std::string kKey = std::string(svc::kServicesKey) + "\\" + kName;

// The helper service, installed with the behaviour its command line names.
class ServiceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A failed test must not leave a service process behind.
    svc::StatusInfo st;
    if (svc::queryStatus(kName, st) == err::kSuccess && st.pid > 0) {
      plat::killProcess(st.pid);
      int code;
      plat::waitProcess(st.pid, 5000, &code);
    }
  }

  void installHelper(const std::string& modeArgs = "") {
    svc::Config c;
    c.name = kName;
    c.displayName = "Korvat Test Service";
    c.commandLine = "\"" + kvttest::helperPath("svc_helper").string() + "\"" + (modeArgs.empty() ? "" : " " + modeArgs);
    ASSERT_EQ(svc::install(c), err::kSuccess);
  }

  svc::StatusInfo status() {
    svc::StatusInfo st;
    EXPECT_EQ(svc::queryStatus(kName, st), err::kSuccess);
    return st;
  }

  // Start and wait (real time, in small steps) until it runs.
  void startRunning(const std::vector<std::string>& args = {}) {
    ASSERT_EQ(svc::start(kName, args), err::kSuccess);
    ASSERT_EQ(svc::waitWhile(kName, svc::kStartPending, 10000, 10), err::kSuccess);
    ASSERT_EQ(status().state, svc::kRunning);
  }
};

TEST_F(ServiceTest, ConfigurationLivesWhereWindowsKeepsIt) {
  svc::Config c;
  c.name = "Korvat SvcMgr";
  c.displayName = "Korvat Device Watch";
  c.commandLine = "\"C:\\Program Files\\Korvat\\SVManager\\Plugwatch.exe\"";
  c.startType = svc::kAutoStart;
  c.description = "Watches adapters";
  c.dependencies = {"RPCSS"};
  ASSERT_EQ(svc::install(c), err::kSuccess);

  const std::string key = std::string(svc::kServicesKey) + "\\Korvat SvcMgr";
  EXPECT_EQ(plat::reg::getString(Hive::LocalMachine, key, "ImagePath"), c.commandLine);
  EXPECT_EQ(plat::reg::getString(Hive::LocalMachine, key, "DisplayName"), "Korvat Device Watch");
  EXPECT_EQ(plat::reg::getString(Hive::LocalMachine, key, "Description"), "Watches adapters");
  EXPECT_EQ(plat::reg::getDword(Hive::LocalMachine, key, "Start"), svc::kAutoStart);
  EXPECT_EQ(plat::reg::getDword(Hive::LocalMachine, key, "Type"), svc::kServiceWin32OwnProcess);
  EXPECT_EQ(plat::reg::getDword(Hive::LocalMachine, key, "ErrorControl"), 1u);
  EXPECT_EQ(plat::reg::getString(Hive::LocalMachine, key, "ObjectName"), "LocalSystem");
  EXPECT_EQ(plat::reg::getMultiString(Hive::LocalMachine, key, "DependOnService"), std::vector<std::string>{"RPCSS"});

  // Names match without regard to case; the installed spelling is kept.
  svc::Config read;
  ASSERT_EQ(svc::queryConfig("KORVAT SVCMGR", read), err::kSuccess);
  EXPECT_EQ(read.name, "Korvat SvcMgr");
  EXPECT_EQ(read.commandLine, c.commandLine);
  EXPECT_EQ(read.startType, svc::kAutoStart);
  EXPECT_EQ(read.dependencies, c.dependencies);
  EXPECT_TRUE(svc::exists("korvat svcmgr"));
  EXPECT_EQ(svc::list(), std::vector<std::string>{"Korvat SvcMgr"});
  EXPECT_EQ(svc::install(c), err::kServiceExists);
  c.name = "korvat SVCMGR";
  EXPECT_EQ(svc::install(c), err::kServiceExists);

  ASSERT_EQ(svc::setDescription("korvat svcmgr", "Other text"), err::kSuccess);
  ASSERT_EQ(svc::changeStartType("korvat svcmgr", svc::kDemandStart), err::kSuccess);
  EXPECT_EQ(plat::reg::getString(Hive::LocalMachine, key, "Description"), "Other text");
  EXPECT_EQ(plat::reg::getDword(Hive::LocalMachine, key, "Start"), svc::kDemandStart);
  EXPECT_EQ(svc::changeStartType("korvat svcmgr", 5), err::kInvalidParameter);

  ASSERT_EQ(svc::remove("KORVAT svcmgr"), err::kSuccess);
  EXPECT_FALSE(plat::reg::keyExists(Hive::LocalMachine, key));
  EXPECT_FALSE(svc::exists("Korvat SvcMgr"));
  EXPECT_TRUE(svc::list().empty());
  EXPECT_EQ(svc::remove("Korvat SvcMgr"), err::kServiceDoesNotExist);
}

TEST_F(ServiceTest, EventSourceKeysAreNoServices) {
  plat::reg::Key k;
  ASSERT_EQ(plat::reg::createKey(Hive::LocalMachine, std::string(svc::kServicesKey) + "\\EventLog\\Application\\X",
                                 plat::reg::kAllAccess, k),
            err::kSuccess);
  EXPECT_FALSE(svc::exists("EventLog"));
  EXPECT_TRUE(svc::list().empty());
}

TEST_F(ServiceTest, RefusesBadConfigurations) {
  struct Row {
    const char* name;
    const char* commandLine;
    uint32_t startType;
    plat::Status expected;
  };
  const Row rows[] = {
      {"", "prog", svc::kDemandStart, err::kInvalidName},
      {"a/b", "prog", svc::kDemandStart, err::kInvalidName},
      {"a\\b", "prog", svc::kDemandStart, err::kInvalidName},
      {"Good", "", svc::kDemandStart, err::kInvalidParameter},
      {"Good", "prog", 5, err::kInvalidParameter},
  };
  for (const Row& row : rows) {
    svc::Config c;
    c.name = row.name;
    c.commandLine = row.commandLine;
    c.startType = row.startType;
    EXPECT_EQ(svc::install(c), row.expected) << row.name << " / " << row.commandLine;
  }
  EXPECT_TRUE(svc::list().empty());
}

TEST_F(ServiceTest, MissingServiceIsReportedByEveryCall) {
  svc::Config config;
  svc::StatusInfo st;
  const std::vector<std::pair<const char*, std::function<plat::Status()>>> calls = {
      {"start", [] { return svc::start("NoSuchService"); }},
      {"control", [&] { return svc::control("NoSuchService", svc::kControlStop, &st); }},
      {"queryStatus", [&] { return svc::queryStatus("NoSuchService", st); }},
      {"queryConfig", [&] { return svc::queryConfig("NoSuchService", config); }},
      {"setDescription", [] { return svc::setDescription("NoSuchService", "x"); }},
      {"changeStartType", [] { return svc::changeStartType("NoSuchService", svc::kAutoStart); }},
      {"remove", [] { return svc::remove("NoSuchService"); }},
      {"waitWhile", [] { return svc::waitWhile("NoSuchService", svc::kStopPending, 1000); }},
  };
  for (const auto& [what, call] : calls) EXPECT_EQ(call(), err::kServiceDoesNotExist) << what;
  EXPECT_FALSE(svc::exists("NoSuchService"));
}

TEST_F(ServiceTest, StartsRunsAndStopsThroughItsStopControl) {
  installHelper();
  svc::StatusInfo st = status();
  EXPECT_EQ(st.state, svc::kStopped);
  EXPECT_EQ(st.pid, 0);

  startRunning({"alpha", "beta gamma"});
  st = status();
  EXPECT_EQ(st.controlsAccepted, svc::kAcceptStop);
  ASSERT_GT(st.pid, 0);
  const int pid = st.pid;
  EXPECT_TRUE(plat::processAlive(pid));
  EXPECT_EQ(svc::start("kvttestservice"), err::kServiceAlreadyRunning);

  // Controls it does not accept are refused; interrogate is always taken.
  EXPECT_EQ(svc::control(kName, svc::kControlPause, &st), err::kInvalidServiceControl);
  ASSERT_EQ(svc::control(kName, svc::kControlInterrogate, &st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kRunning);

  ASSERT_EQ(svc::control(kName, svc::kControlStop, &st), err::kSuccess);
  EXPECT_TRUE(st.state == svc::kStopPending || st.state == svc::kStopped) << st.state;
  // As the product waits: in steps of 500 ms while stop pending.
  ASSERT_EQ(svc::waitWhile(kName, svc::kStopPending, 10000, 500), err::kSuccess);
  st = status();
  EXPECT_EQ(st.state, svc::kStopped);
  EXPECT_EQ(st.win32ExitCode, 0u);
  EXPECT_EQ(st.pid, 0);
  int code = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(svc::control(kName, svc::kControlStop, &st), err::kServiceNotActive);

  // The service main saw the service name and the start arguments; the
  // process ran in session 0 under its service name.
  std::string log = kvttest::readFile(svc::logPath(kName));
  EXPECT_NE(log.find("main KvtTestService alpha beta gamma session=0 service=KvtTestService\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("control 4\n"), std::string::npos) << log;
  EXPECT_NE(log.find("control 1\n"), std::string::npos) << log;
  EXPECT_EQ(svc::logPath(kName), plat::rootPath("scm/logs/KvtTestService.log"));

  // Stopped, it starts again.
  startRunning();
  ASSERT_EQ(svc::control(kName, svc::kControlStop, &st), err::kSuccess);
  ASSERT_EQ(svc::waitWhile(kName, svc::kStopPending, 10000, 20), err::kSuccess);

  ASSERT_EQ(svc::remove(kName), err::kSuccess);
  EXPECT_FALSE(plat::reg::keyExists(Hive::LocalMachine, kKey));
}

TEST_F(ServiceTest, PendingStatesRefuseControlsAndAreWaitedOut) {
  installHelper("slow-start 800");
  ASSERT_EQ(svc::start(kName), err::kSuccess);
  // Start pending as the manager set it, then as the service reports it.
  svc::StatusInfo st = status();
  for (int i = 0; i < 500 && st.waitHint != 3000; ++i) {
    plat::sleepMs(10);
    st = status();
  }
  EXPECT_EQ(st.state, svc::kStartPending);
  EXPECT_EQ(st.waitHint, 3000u);
  EXPECT_GT(st.checkpoint, 0u);
  EXPECT_EQ(svc::control(kName, svc::kControlStop, &st), err::kServiceCannotAcceptCtrl);
  EXPECT_EQ(st.state, svc::kStartPending);
  ASSERT_EQ(svc::waitWhile(kName, svc::kStartPending, 10000, 20), err::kSuccess);
  EXPECT_EQ(status().state, svc::kRunning);
  ASSERT_EQ(svc::control(kName, svc::kControlStop, &st), err::kSuccess);
  ASSERT_EQ(svc::waitWhile(kName, svc::kStopPending, 10000, 20), err::kSuccess);
  ASSERT_EQ(svc::remove(kName), err::kSuccess);

  installHelper("linger 800");
  startRunning();
  ASSERT_EQ(svc::control(kName, svc::kControlStop, &st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStopPending);
  EXPECT_EQ(svc::control(kName, svc::kControlStop, &st), err::kServiceCannotAcceptCtrl);
  EXPECT_EQ(svc::waitWhile(kName, svc::kStopPending, 50, 10), err::kServiceRequestTimeout);
  ASSERT_EQ(svc::waitWhile(kName, svc::kStopPending, 10000, 20), err::kSuccess);
  EXPECT_EQ(status().state, svc::kStopped);
}

TEST_F(ServiceTest, WaitWhileStepsThroughThePlatformClock) {
  installHelper("hang-stop");
  startRunning();
  svc::StatusInfo st;
  ASSERT_EQ(svc::control(kName, svc::kControlStop, &st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStopPending);
  // 20 steps of 500 ms take no real time on a fake clock.
  plat::FakeClock fake;
  plat::ScopedClock scoped(fake);
  EXPECT_EQ(svc::waitWhile(kName, svc::kStopPending, 20 * 500, 500), err::kServiceRequestTimeout);
  EXPECT_EQ(fake.sleptMs(), 20u * 500);
}

TEST_F(ServiceTest, ADeadServiceProcessReadsAsStopped) {
  installHelper();
  startRunning();
  const int pid = status().pid;
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(plat::killProcess(pid));
  int code;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  svc::StatusInfo st = status();
  EXPECT_EQ(st.state, svc::kStopped);
  EXPECT_EQ(st.pid, 0);
  EXPECT_EQ(st.win32ExitCode, err::kProcessAborted);
  EXPECT_EQ(svc::control(kName, svc::kControlStop, &st), err::kServiceNotActive);
  // It can be started again.
  startRunning();
  EXPECT_EQ(status().win32ExitCode, 0u);
}

TEST_F(ServiceTest, StartFailures) {
  installHelper("exit-early");  // never connects to the manager
  EXPECT_EQ(svc::start(kName), err::kServiceRequestTimeout);
  EXPECT_EQ(status().state, svc::kStopped);
  ASSERT_EQ(svc::remove(kName), err::kSuccess);

  svc::Config missing;
  missing.name = "Missing Program";
  missing.commandLine = "\"C:\\Program Files\\Korvat\\nothing.exe\" -run";
  ASSERT_EQ(svc::install(missing), err::kSuccess);
  EXPECT_EQ(svc::start("Missing Program"), err::kFileNotFound);
  svc::StatusInfo st;
  ASSERT_EQ(svc::queryStatus("Missing Program", st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStopped);

  installHelper();
  ASSERT_EQ(svc::changeStartType(kName, svc::kDisabled), err::kSuccess);
  EXPECT_EQ(svc::start(kName), err::kServiceDisabled);
  EXPECT_EQ(status().state, svc::kStopped);
}

TEST(ServiceShell, OutsideTheManagerTheDispatcherFailsAtOnce) {
  EXPECT_FALSE(svc::runningAsService());
  bool mainRan = false;
  EXPECT_FALSE(svc::runServiceDispatcher(kName, [&](int, char**) { mainRan = true; }));
  EXPECT_EQ(plat::lastError(), err::kFailedServiceControllerConnect);
  EXPECT_FALSE(mainRan);
  EXPECT_FALSE(svc::registerControlHandler(kName, [](uint32_t) {}));
  EXPECT_EQ(plat::lastError(), err::kServiceNotInExe);
  svc::StatusInfo st;
  st.state = svc::kRunning;
  EXPECT_FALSE(svc::setStatus(st));
  EXPECT_EQ(plat::lastError(), err::kInvalidHandle);
}

TEST(ServiceShell, AServiceProgramRunFromAConsoleLogsTheDispatcherFailure) {
  EXPECT_EQ(kvttest::runHelper("svc_helper", {}), 0);
  auto records = plat::evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].source, kName);
  EXPECT_EQ(records[0].type, plat::evt::kError);
  EXPECT_EQ(records[0].eventId, 0xC0000103u);
}

}  // namespace

namespace {

// Dummy services run on the installed clock: a fake one plays their
// pending times at once.
class DummyServices : public ::testing::Test {
 protected:
  // Installs a dummy service that takes 'delayMs' to start and stop and
  // ends with 'exitCode'.
  static void installDummy(const char* name, uint32_t delayMs, uint32_t exitCode) {
    svc::Config c;
    c.name = name;
    c.commandLine = "dummy.exe";
    c.dummy = {true, delayMs, exitCode};
    ASSERT_EQ(svc::install(c), err::kSuccess);
  }

  plat::FakeClock clock{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped{clock};
};

TEST_F(DummyServices, StartAndStopTakeTheirDelayOnTheClock) {
  installDummy("Korvat Dummy", 3000, 0);
  svc::Config read;
  ASSERT_EQ(svc::queryConfig("korvat dummy", read), err::kSuccess);
  EXPECT_TRUE(read.dummy.enabled);
  EXPECT_EQ(read.dummy.delayMs, 3000u);

  svc::StatusInfo st;
  ASSERT_EQ(svc::start("Korvat Dummy"), err::kSuccess);
  EXPECT_EQ(svc::start("Korvat Dummy"), err::kServiceAlreadyRunning);
  ASSERT_EQ(svc::queryStatus("Korvat Dummy", st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStartPending);
  EXPECT_EQ(svc::control("Korvat Dummy", svc::kControlStop, &st), err::kServiceCannotAcceptCtrl);
  clock.advance(3000);
  ASSERT_EQ(svc::queryStatus("Korvat Dummy", st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kRunning);
  EXPECT_EQ(svc::control("Korvat Dummy", 128, &st), err::kSuccess);  // its own codes are taken
  EXPECT_EQ(svc::control("Korvat Dummy", svc::kControlPause, &st), err::kInvalidServiceControl);
  ASSERT_EQ(svc::control("Korvat Dummy", svc::kControlStop, &st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStopPending);
  clock.advance(2999);
  ASSERT_EQ(svc::queryStatus("Korvat Dummy", st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStopPending);
  clock.advance(1);
  ASSERT_EQ(svc::queryStatus("Korvat Dummy", st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStopped);
  EXPECT_EQ(st.win32ExitCode, 0u);
  EXPECT_EQ(svc::control("Korvat Dummy", svc::kControlStop, &st), err::kServiceNotActive);
}

// Opens are checked against the caller's rights; injected failures answer
// until they are removed.
TEST_F(DummyServices, RightsOfOpensAndInjectedFailures) {
  installDummy("Korvat Rights", 0, 0);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0);
  EXPECT_EQ(svc::openManager(svc::kManagerConnect), err::kSuccess);
  EXPECT_EQ(svc::openManager(svc::kManagerAllAccess), err::kAccessDenied);
  EXPECT_EQ(svc::openService("Korvat Rights", svc::kServiceQueryConfig | svc::kServiceQueryStatus), err::kSuccess);
  EXPECT_EQ(svc::openService("Korvat Rights", svc::kServiceStart), err::kAccessDenied);
  EXPECT_EQ(svc::openService("Korvat Nothing", svc::kServiceQueryStatus), err::kServiceDoesNotExist);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  EXPECT_EQ(svc::openService("Korvat Rights", svc::kServiceAllAccess), err::kSuccess);

  ASSERT_EQ(svc::injectFault("Korvat Rights", svc::Call::Start, err::kServiceDisabled), err::kSuccess);
  ASSERT_EQ(svc::injectFault("Korvat Rights", svc::Call::ChangeConfig, err::kAccessDenied), err::kSuccess);
  EXPECT_EQ(svc::start("Korvat Rights"), err::kServiceDisabled);
  EXPECT_EQ(svc::changeStartType("Korvat Rights", svc::kAutoStart), err::kAccessDenied);
  svc::StatusInfo st;
  ASSERT_EQ(svc::queryStatus("Korvat Rights", st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStopped) << "a failed start did nothing";
  ASSERT_EQ(svc::injectFault("Korvat Rights", svc::Call::Start, 0), err::kSuccess);
  EXPECT_EQ(svc::start("Korvat Rights"), err::kSuccess);
  ASSERT_EQ(svc::injectFault("Korvat Rights", svc::Call::Control, err::kAccessDenied), err::kSuccess);
  EXPECT_EQ(svc::control("Korvat Rights", svc::kControlStop, &st), err::kAccessDenied);
  ASSERT_EQ(svc::queryStatus("Korvat Rights", st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kRunning);
}

TEST_F(DummyServices, AnExitCodeEndsTheStartInStopped) {
  installDummy("Korvat Failing", 0, 1064);
  ASSERT_EQ(svc::start("Korvat Failing"), err::kSuccess);
  svc::StatusInfo st;
  ASSERT_EQ(svc::queryStatus("Korvat Failing", st), err::kSuccess);
  EXPECT_EQ(st.state, svc::kStopped);
  EXPECT_EQ(st.win32ExitCode, 1064u);
}

TEST(ServiceManager, OpeningFailsWhileTheFaultIsSet) {
  EXPECT_EQ(svc::openManager(), err::kSuccess);
  ASSERT_EQ(plat::reg::setDword(Hive::LocalMachine, svc::kServiceManagerSettingsKey, "FailOpen", 1), err::kSuccess);
  EXPECT_EQ(svc::openManager(), err::kAccessDenied);
  plat::reg::deleteTree(Hive::LocalMachine, svc::kServiceManagerSettingsKey);
  EXPECT_EQ(svc::openManager(), err::kSuccess);
}

}  // namespace
