// The program shell: registration and removal through the entry function,
// the control handler, the trace line, and the program itself in console
// mode and as a service of the service manager stand-in.
#include <signal.h>

#include <cstdarg>
#include <ctime>
#include <sstream>

#include "PlugwatchTestSupport.h"
#include "plat/process.h"
#include "plat/version.h"
#include "plat/versionblock.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "watch/Events.h"

namespace {

using namespace pwtest;
namespace reg = plat::reg;

const std::string kSourceKey =
    "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + std::string(plugwatch::kServiceName);

int Main(std::vector<std::string> args) {
  args.insert(args.begin(), "Plugwatch");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return plugwatch::PlugwatchMain(static_cast<int>(args.size()), argv.data());
}

class PlugwatchShellTest : public PlugwatchTest {
 protected:
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

TEST_F(PlugwatchShellTest, InstallAutoRegistersTheServiceAndItsEventSource) {
  ASSERT_EQ(Main({"-install", "-auto"}), 0);
  svc::Config c;
  ASSERT_EQ(svc::queryConfig(plugwatch::kServiceName, c), plat::err::kSuccess);
  EXPECT_EQ(c.name, "Korvat SvcMgr");
  EXPECT_EQ(c.displayName, "Korvat SvcMgr");
  EXPECT_EQ(c.startType, svc::kAutoStart);
  const std::string program = plat::windowsPath(plat::executablePath());
  EXPECT_EQ(c.commandLine, "\"" + program + "\"");
  EXPECT_EQ(c.dependencies, std::vector<std::string>{"RPCSS"});
  EXPECT_EQ(c.account, "LocalSystem");
  EXPECT_EQ(c.errorControl, 1u);
  EXPECT_EQ(c.description, "Manages HBA management services during hot-swaps and driver updates.");
  EXPECT_EQ(reg::getString(reg::Hive::LocalMachine, kSourceKey, "EventMessageFile"),
            program.substr(0, program.find_last_of("\\/") + 1) + "KvtHBASvcMsg.dll");
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, kSourceKey, "Types Supported"), 7u);

  // Without the message file beside the program, the install folder's Common
  // one; a relative install folder names no file of the install (the event
  // viewer would load the library from wherever it runs).
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, ".\\");
  ASSERT_EQ(Main({"/INSTALL"}), 0);
  EXPECT_EQ(reg::getString(reg::Hive::LocalMachine, kSourceKey, "EventMessageFile"),
            program.substr(0, program.find_last_of("\\/") + 1) + "KvtHBASvcMsg.dll");
  InstallFolder();
  ASSERT_EQ(Main({"/INSTALL"}), 0);
  EXPECT_EQ(reg::getString(reg::Hive::LocalMachine, kSourceKey, "EventMessageFile"),
            "C:\\Program Files\\Korvat\\SVManager\\Common\\KvtHBASvcMsg.dll");
}

struct InstallCase {
  const char* name;
  const char* existing;  // registration in place before "install"
  uint32_t existingStart;
  uint32_t expectedStart;
};
void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }
class InstallTest : public PlugwatchShellTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallTest, InstallAloneRegistersOnDemandUnlessAnAutomaticRegistrationWasReplaced) {
  if (*GetParam().existing) InstallDummy(GetParam().existing, GetParam().existingStart, true);
  ASSERT_EQ(Main({"-install"}), 0);
  svc::Config c;
  ASSERT_EQ(svc::queryConfig(plugwatch::kServiceName, c), plat::err::kSuccess);
  EXPECT_EQ(c.startType, GetParam().expectedStart);
  EXPECT_FALSE(c.dummy.enabled);  // a new registration
  EXPECT_FALSE(svc::exists(plugwatch::kOldServiceName));
}

INSTANTIATE_TEST_SUITE_P(
    Registrations, InstallTest,
    ::testing::Values(InstallCase{"none", "", 0, svc::kDemandStart},
                      InstallCase{"own_auto", "Korvat SvcMgr", svc::kAutoStart, svc::kAutoStart},
                      InstallCase{"old_auto", "Korvat Zelvaport SvcMgr", svc::kAutoStart, svc::kAutoStart},
                      InstallCase{"own_demand", "Korvat SvcMgr", svc::kDemandStart, svc::kDemandStart}),
    [](const auto& info) { return std::string(info.param.name); });

// Installation and removal end with 0 and one line saying what was done,
// a failure with 1 and its reason; a removal with nothing registered is
// done. The rows run in order on one service manager.
TEST_F(PlugwatchShellTest, InstallAndRemoveSayWhatTheyDid) {
  struct Row {
    std::vector<std::string> options;
    bool managerFails;
    int code;
    std::string out;
  };
  const Row rows[] = {
      {{"-remove"}, false, 0, "Korvat SvcMgr service is not installed.\n"},
      {{"-install"}, false, 0, "Korvat SvcMgr service installed.\n"},
      {{"x", "/Remove"}, false, 0, "Korvat SvcMgr service removed.\n"},
      {{"-remove"}, false, 0, "Korvat SvcMgr service is not installed.\n"},
      {{"-install"}, true, 1,
       "ERROR: Korvat SvcMgr service not installed: the service manager cannot be opened (error 5).\n"},
      {{"-remove"}, true, 1,
       "ERROR: Korvat SvcMgr service not removed: the service manager cannot be opened (error 5).\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.out);
    if (r.managerFails) plat::reg::setDword(reg::Hive::LocalMachine, svc::kServiceManagerSettingsKey, "FailOpen", 1);
    testing::internal::CaptureStdout();
    const int code = Main(r.options);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
    EXPECT_EQ(code, r.code);
    plat::reg::deleteTree(reg::Hive::LocalMachine, svc::kServiceManagerSettingsKey);
  }
  EXPECT_FALSE(svc::exists(plugwatch::kServiceName));
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, kSourceKey));
}

// The service runs as LocalSystem from the path it is registered with: only
// an administrator may register it (a copy of the program elsewhere would run
// with those rights) or remove it. Each row starts from the registration
// 'existing' (none, or one with automatic start) and runs the options as a
// non-administrator: the registration and its event source as
// they were. The refusal ends with 1.
struct RefusedCase {
  const char* name;
  std::vector<std::string> options;
  bool existing;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class NonAdministratorTest : public PlugwatchShellTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(NonAdministratorTest, NeitherRegistersNorRemovesTheService) {
  svc::Config before;
  if (GetParam().existing) {
    ASSERT_EQ(Main({"-install", "-auto"}), 0);
    ASSERT_EQ(svc::queryConfig(plugwatch::kServiceName, before), plat::err::kSuccess);
  }
  reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0);
  EXPECT_EQ(Main(GetParam().options), 1);
  reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  svc::Config after;
  EXPECT_EQ(svc::exists(plugwatch::kServiceName), GetParam().existing);
  EXPECT_EQ(reg::keyExists(reg::Hive::LocalMachine, kSourceKey), GetParam().existing);
  if (GetParam().existing) {
    ASSERT_EQ(svc::queryConfig(plugwatch::kServiceName, after), plat::err::kSuccess);
    EXPECT_EQ(after.startType, before.startType);
    EXPECT_EQ(after.commandLine, before.commandLine);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, NonAdministratorTest,
    ::testing::Values(RefusedCase{"install", {"-install"}, false},
                      RefusedCase{"install_over_a_registration", {"-install"}, true},
                      RefusedCase{"remove", {"-remove"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlugwatchShellTest, ControlCodes) {
  CServiceModule module;
  InitServiceModule(module);
  for (uint32_t code : {2u, 3u, 4u, 5u}) module.OnControl(code);
  EXPECT_TRUE(Events().empty());
  module.OnControl(128);
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, plugwatch::kEventUnknownControl);
  EXPECT_EQ(events[0].type, plat::evt::kError);
  EXPECT_EQ(events[0].strings, std::vector<std::string>{"0x80"});
  // In the console no event is written.
  module.SetRunAsService(false);
  module.OnControl(129);
  EXPECT_EQ(Events().size(), 1u);
}

TEST_F(PlugwatchShellTest, StopReportsStopPendingAndEndsTheRunThreadsLoop) {
  CServiceModule module;
  InitServiceModule(module);
  std::thread run([&] {
    plat::win::Message m;
    plat::win::peekMessage(m);
    module.RunMonitor();
  });
  ASSERT_TRUE(WaitUntil([&] { return module.DeviceWindow() != nullptr; }));
  plat::win::sendMessage(module.DeviceWindow(), plat::win::kWmUser, 0, 0);
  module.OnControl(svc::kControlStop);
  run.join();
  EXPECT_EQ(module.ServiceStatus().state, svc::kStopPending);
  EXPECT_TRUE(Traced("Terminated"));
}

// Ctrl+C (or a stop) that comes before the run operation has noted its
// thread is kept: the run ends as soon as it starts, instead of running on
// until a second Ctrl+C.
TEST_F(PlugwatchShellTest, AQuitBeforeTheRunStartsEndsTheRun) {
  CServiceModule module;
  module.InitModule();
  module.SetRunAsService(false);
  ASSERT_TRUE(plugwatch::OnConsoleControl(plat::kCtrlCEvent));
  std::atomic<bool> ended{false};
  std::thread run([&] {
    module.RunMonitor();
    ended = true;
  });
  const bool endedAlone = WaitUntil([&] { return ended.load(); }, nullptr, 0, 5000);
  if (!endedAlone) {
    ASSERT_TRUE(WaitUntil([&] { return module.DeviceWindow() != nullptr; }));
    module.PostQuitToRunThread();
  }
  run.join();
  EXPECT_TRUE(endedAlone);
  EXPECT_TRUE(Traced("Terminated"));
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = plugwatch::FormatTraceLine(format, args);
  va_end(args);
  return line;
}

TEST_F(PlugwatchShellTest, TraceLinesCarryTheLocalTimeAndAreCutAt560Bytes) {
  const time_t now = static_cast<time_t>(plat::clock().utcMicros() / 1000000);
  struct tm local {};
  localtime_r(&now, &local);
  char time[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  EXPECT_EQ(Format("Service '%s' started", "X"), std::string("Plugwatch (") + time + "):  Service 'X' started\n");
  EXPECT_EQ(Format("ends\n"), std::string("Plugwatch (") + time + "):  ends\n");
  const std::string longLine = Format("%s", std::string(2000, 'a').c_str());
  EXPECT_EQ(longLine.size(), plugwatch::kTraceLineMax);
  EXPECT_EQ(longLine.back(), '\n');
}

// The program itself, in a root with a lab, run by the real clock.
class ProgramTest : public PlugwatchTest {
 protected:
  void SetUp() override {
    PlugwatchTest::SetUp();
    simhw::prepareRoot(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).build());
  }
  static fs::path Program() { return kvttest::stageDir() / "Plugwatch"; }
  static int Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{Program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const int pid = plat::spawnProcess(argv);
    int code = -1;
    if (pid <= 0 || !plat::waitProcess(pid, 30000, &code)) return -1;
    return code;
  }
  static bool WaitForText(const fs::path& file, const std::string& text) {
    return WaitUntil([&] { return kvttest::readFile(file).find(text) != std::string::npos; });
  }
};

// Ctrl+C and Ctrl+Break reach the console handler as SIGINT and SIGQUIT.
class ConsoleStopTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConsoleStopTest, DebugAfterAnUnknownOptionRunsInTheConsoleUntilCtrlC) {
  const fs::path out = plat::rootPath("console.txt");
  plat::SpawnOptions options;
  options.stdoutPath = out.string();
  options.stdinPath = "/dev/null";
  const int pid = plat::spawnProcess({Program().string(), "-unknown", "-debug"}, options);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForText(out, "Registered KVT Plus, handle = 0x"));
  ::kill(pid, GetParam());
  int code = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 20000, &code));
  EXPECT_EQ(code, 0);
  const std::string text = kvttest::readFile(out);
  EXPECT_NE(text.find("\nStopping Korvat SvcMgr."), std::string::npos);
  EXPECT_NE(text.find("\nPress <Enter> to close window: "), std::string::npos);
  // Every line the program traced starts with the prefix and the time.
  std::istringstream lines(text);
  std::string line;
  size_t traced = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind("Stopping ", 0) == 0 || line.rfind("Press <Enter>", 0) == 0) continue;
    if (line.rfind("Plugwatch (", 0) == 0) {
      ++traced;
      EXPECT_EQ(line.substr(19, 4), "):  ") << line;
    } else {
      EXPECT_EQ(line.front(), '\t') << line;  // continuation lines of a multi-line trace
    }
  }
  EXPECT_GT(traced, 5u);
  EXPECT_NE(text.find("Plugwatch ("), std::string::npos);
  EXPECT_TRUE(Events().empty());  // the console writes no event
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleStopTest, ::testing::Values(SIGINT, SIGQUIT),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "ctrl_c" : "ctrl_break"); });

TEST_F(ProgramTest, AsAServiceItReportsItsStatesAndUnknownControls) {
  ASSERT_EQ(Run({"-install"}), 0);
  ASSERT_EQ(svc::start(plugwatch::kServiceName), plat::err::kSuccess);
  ASSERT_EQ(svc::waitWhile(plugwatch::kServiceName, svc::kStartPending, 20000, 10), plat::err::kSuccess);
  EXPECT_EQ(StateOf(plugwatch::kServiceName), svc::kRunning);
  svc::StatusInfo st;
  ASSERT_EQ(svc::control(plugwatch::kServiceName, 128, &st), plat::err::kSuccess);
  ASSERT_EQ(svc::control(plugwatch::kServiceName, svc::kControlStop, &st), plat::err::kSuccess);
  EXPECT_TRUE(st.state == svc::kStopPending || st.state == svc::kStopped) << st.state;
  ASSERT_EQ(svc::waitWhile(plugwatch::kServiceName, svc::kStopPending, 20000, 10), plat::err::kSuccess);
  EXPECT_EQ(StateOf(plugwatch::kServiceName), svc::kStopped);
  bool unknown = false;
  for (const auto& e : Events())
    unknown = unknown || (e.eventId == plugwatch::kEventUnknownControl && e.strings == std::vector<std::string>{"0x80"});
  EXPECT_TRUE(unknown);
  EXPECT_EQ(svc::remove(plugwatch::kServiceName), plat::err::kSuccess);
}

TEST_F(ProgramTest, CarriesItsVersionBlockAndStamp) {
  const auto blocks = plat::readVersionBlocks(Program());
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(plat::versionBlockText(blocks[0]),
            plat::versionBlockText({"040904b0", "Solvanta Manager Service Mngmt.", "Solvanta Manager", "Korvat", "",
                                    "Plugwatch.exe"}));
  EXPECT_EQ(plat::readFileVersion(Program()), plat::buildVersion());
}

}  // namespace
