/*
 * Drives the agent's command line in the test's own process and checks what it leaves behind:
 * registered services, registry values, console text and event log entries. Each test passes its
 * words to Main, which hands them to AgentMain as a program would receive them, then reads the
 * results back through the plat service, registry and event log calls. The fixture prepares an
 * install folder first and afterwards resets the console mode and startup steps, which outlive a
 * single call. Only the -debug test reaches the point of starting a server, and it replaces the
 * startup steps to do so.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plat/clock.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "service/AgentEvents.h"
#include "service/AgentStartup.h"
#include "service/InterfaceService.h"
#include "service/ServiceShell.h"
#include "service/StartupSteps.h"
#include "testsupport/TempRoot.h"
#include "InstallFolder.h"

namespace {

namespace fs = std::filesystem;
namespace svc = plat::svc;
namespace reg = plat::reg;
using namespace agent;

using agenttest::kInstall;
const std::string kSourceKey = agent::EventSourceKey(kAgentServiceName);

// Takes the words by value because argv points into their characters, which have to stay alive and
// writable until AgentMain returns.
int Main(std::vector<std::string> args) {
  args.insert(args.begin(), "Hostagent");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return AgentMain(static_cast<int>(argv.size()), argv.data());
}

class AgentServiceShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected paths of the interface service and of the event message file lie under this
    // folder, so the value is set before any option runs.
    reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
    fs::create_directories(plat::hostPath(std::string(kInstall) + "Common"));
    fs::create_symlink(kvttest::stageDir() / "Common" / "NODA2Service",
                       plat::hostPath(std::string(kInstall) + "Common\\NODA2Service"));
  }
  void TearDown() override {
    // The -debug test changes both settings. Console mode left on would suppress the event that
    // the test without options counts, and the installed steps hold a reference to that test's
    // local variable.
    SetConsoleMode(false);
    ResetStartupSteps();
  }
  static svc::Config Config(const char* name) {
    svc::Config c;
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. When the
    // query fails the caller goes on with a mostly unset Config and its own checks fail too.
    EXPECT_EQ(svc::queryConfig(name, c), plat::err::kSuccess) << name;
    return c;
  }
};

TEST_F(AgentServiceShell, InstallRegistersBothServicesAndTheEventSource) {
  EXPECT_EQ(Main({"/INSTALL", "/NODA", "/AUTO"}), 0);
  const svc::Config agent = Config(kAgentServiceName);
  EXPECT_EQ(agent.displayName, kAgentServiceName);
  EXPECT_EQ(agent.description, kAgentDescription);
  EXPECT_EQ(agent.startType, svc::kAutoStart);
  EXPECT_EQ(agent.serviceType, svc::kServiceWin32OwnProcess);
  EXPECT_EQ(agent.account, "LocalSystem");
  // AgentMain runs inside the test, so the registered program is the test executable, written as a
  // quoted Windows path.
  EXPECT_EQ(agent.commandLine, "\"" + plat::windowsPath(plat::executablePath()) + "\"");

  const svc::Config noda = Config(kInterfaceServiceName);
  EXPECT_EQ(noda.displayName, kInterfaceServiceDisplayName);
  EXPECT_EQ(noda.description, kInterfaceServiceDescription);
  // /AUTO reaches the agent alone; the interface service stays on demand start.
  EXPECT_EQ(noda.startType, svc::kDemandStart);
  EXPECT_EQ(noda.commandLine, "\"" + std::string(kInstall) + "Common\\NODA2Service.exe\"");

  // No message file beside the program: the install folder's Common one.
  EXPECT_EQ(reg::getString(reg::Hive::LocalMachine, kSourceKey, "EventMessageFile"),
            std::string(kInstall) + "Common\\KvtHBASvcMsg.dll");
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, kSourceKey, "Types Supported"), 7u);
}

// The option scan stops at the first word without "-" or "/".
TEST_F(AgentServiceShell, InstallOptionScanStopsAtAPlainWord) {
  // The scan ends at "auto", so the valid "-noda" after it is not seen either: demand start, and
  // no interface service.
  EXPECT_EQ(Main({"-install", "auto", "-noda"}), 0);
  EXPECT_EQ(Config(kAgentServiceName).startType, svc::kDemandStart);
  EXPECT_FALSE(svc::exists(kInterfaceServiceName));
}

TEST_F(AgentServiceShell, InstallReplacesAnEarlierInstallation) {
  svc::Config earlier;
  earlier.name = kEarlierAgentServiceName;
  earlier.commandLine = "old.exe";
  ASSERT_EQ(svc::install(earlier), plat::err::kSuccess);
  EXPECT_EQ(Main({"-install"}), 0);
  // Installing over an existing registration succeeds and applies the new options: the start type
  // goes from demand to automatic.
  EXPECT_EQ(Main({"-install", "-auto"}), 0);
  EXPECT_FALSE(svc::exists(kEarlierAgentServiceName));
  EXPECT_EQ(Config(kAgentServiceName).startType, svc::kAutoStart);
}

TEST_F(AgentServiceShell, RemoveTakesTheInterfaceServiceOnlyWhenAsked) {
  ASSERT_EQ(Main({"-install", "-noda"}), 0);
  svc::Config earlier;
  earlier.name = kEarlierInterfaceServiceName;
  earlier.commandLine = "old.exe";
  ASSERT_EQ(svc::install(earlier), plat::err::kSuccess);

  EXPECT_EQ(Main({"-remove"}), 0);
  EXPECT_FALSE(svc::exists(kAgentServiceName));
  EXPECT_TRUE(svc::exists(kInterfaceServiceName));
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, kSourceKey));

  // The agent is already gone here, yet the call still returns 0 and removes the interface service
  // under both its present and earlier names.
  EXPECT_EQ(Main({"-remove", "-noda"}), 0);
  EXPECT_FALSE(svc::exists(kInterfaceServiceName));
  EXPECT_FALSE(svc::exists(kEarlierInterfaceServiceName));
  EXPECT_EQ(Main({"-remove", "-noda"}), 0);  // nothing left: silent
}

TEST_F(AgentServiceShell, DebugPortMustBeANumber) {
  testing::internal::CaptureStdout();
  // The trailing "x" spoils the whole number. The exit code is 0 even so, which leaves the printed
  // message as the sign of refusal.
  EXPECT_EQ(Main({"-debug", "23333x"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad IP port number specified\n");
}

// -debug 0x5B26 runs in the console on port 23334 (no "IpPort" value) and
// writes no event.
TEST_F(AgentServiceShell, DebugRunsInTheConsoleOnItsPort) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "ProcRmReqs", 1);
  std::atomic<int> port{0};
  StartupSteps steps;
  steps.isAdministrator = [] { return true; };
  steps.openMiniportBoards = [] { return 1u; };
  steps.closeMiniportBoards = [] {};
  steps.interfaceServiceNeeded = [] { return false; };
  steps.startServer = [&](uint16_t p) {
    port = p;
    // Nothing else in the test ends the console run, so the stop is requested from within the
    // start step, after the port is recorded; Main can then return.
    StopAgent();
    return 0u;
  };
  steps.stopServer = [] {};
  InstallStartupSteps(steps);
  testing::internal::CaptureStdout();
  // Hexadecimal is accepted: 0x5B26 is 23296 + 38 = 23334. The 0 returned by startServer is the
  // status printed with it.
  EXPECT_EQ(Main({"-DEBUG", "0x5B26"}), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(port.load(), 23334);
  EXPECT_EQ(out.rfind("Debugging Korvat HBA Management.\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nOOB started on port 23334, status=00000000"), std::string::npos);
  EXPECT_TRUE(plat::evt::readLog("Application").empty());  // console mode: no events
}

TEST_F(AgentServiceShell, WithoutOptionsOutsideTheManager) {
  // No words, a word without a prefix and an unknown option all end the same way: usage text, then
  // an attempt to run as a service.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"install"}, {"-help"}}) {
    // Emptied on each round, so the single event counted below belongs to this run.
    plat::evt::clearLog("Application");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Main(args), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Hostagent -install          to install the service\n"
              "Hostagent -remove           to remove the service\n"
              "Hostagent -debug <params>   to run as a console app for debugging\n"
              "\nStartServiceCtrlDispatcher being called.\n"
              "This may take several seconds.  Please wait.\n");
    const auto events = plat::evt::readLog("Application");
    ASSERT_EQ(events.size(), 1u);
    // Main returned 0 and printed no error, so the failed dispatcher call shows only in this
    // event.
    EXPECT_EQ(events[0].eventId, kEventDispatcherFailed);
    EXPECT_EQ(events[0].type, plat::evt::kError);
    EXPECT_EQ(events[0].source, kAgentServiceName);
  }
}

}  // namespace
