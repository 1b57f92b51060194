/*
 * Starts real child processes and checks what reaches them and what comes back: arguments,
 * environment, redirected streams, descriptors, process groups, exit codes and console events. The
 * child is proc_helper, whose first argument picks its behaviour; helperArgv puts the program's
 * path in front, and runCaptured also sends the output to a file below the system root and reads
 * it once the child has ended. Failing calls are followed at once by a look at lastError, before
 * another call can change it. Command line splitting is checked from a table, without a process.
 */
#include "plat/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "plat/clock.h"
#include "plat/root.h"
#include "plat/types.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

// Wait (real time, bounded) until the file holds 'text'.
bool waitForText(const fs::path& p, const std::string& text, uint32_t timeoutMs = 10000) {
  // Adds up the sleeps, not the time that passed: 10000 allows 1000 looks, 10 ms apart, plus the
  // time the reads take.
  for (uint32_t waited = 0; waited < timeoutMs; waited += 10) {
    if (kvttest::readFile(p).find(text) != std::string::npos) return true;
    plat::sleepMs(10);
  }
  return false;
}

// Takes its own copy, so the insert leaves the caller's list alone: {"exit", "7"} becomes the
// helper's path, "exit", "7".
std::vector<std::string> helperArgv(std::vector<std::string> args) {
  args.insert(args.begin(), kvttest::helperPath("proc_helper").string());
  return args;
}

// Runs the helper to its end with stdout in a file; returns what it printed.
std::string runCaptured(const std::vector<std::string>& args, plat::SpawnOptions options = {}, int* exitCode = nullptr) {
  fs::path out = plat::rootPath("captured.txt");
  // Redirected output is appended to an existing file, so text left by an earlier run would be
  // returned with the new one. The single file name also means that two runs must not overlap.
  fs::remove(out);
  options.stdoutPath = out.string();
  int pid = plat::spawnProcess(helperArgv(args), options);
  EXPECT_GT(pid, 0) << "lastError " << plat::lastError();
  int code = -1;
  EXPECT_TRUE(plat::waitProcess(pid, 10000, &code));
  if (exitCode) *exitCode = code;
  return kvttest::readFile(out);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct SplitCase {
  const char* name;
  const char* line;
  std::vector<std::string> args;
};
// googletest finds this overload by the argument's type and shows the case name in place of the
// object's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, FollowsWindowsRules) {
  EXPECT_EQ(plat::splitCommandLine(GetParam().line), GetParam().args) << GetParam().line;
}

// Backslashes count only in front of a quote. An even number gives half as many and the quote
// opens or closes: a\\"b c" becomes a\b c. An odd number gives half, rounded down, and a literal
// quote: a\\\"b becomes a\"b. Inside quotes a doubled quote is one literal quote, so the three at
// the end of "say ""hi""" are a literal one and the closing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"empty", "", {}},
        SplitCase{"blanks", "   \t ", {}},
        SplitCase{"program", "prog", {"prog"}},
        SplitCase{"extraBlanks", "  prog  a   b ", {"prog", "a", "b"}},
        SplitCase{"tabs", "p\ta\tb", {"p", "a", "b"}},
        SplitCase{"quotedProgram", R"("C:\Program Files\Korvat\Hostagent.exe" -install)",
                  {R"(C:\Program Files\Korvat\Hostagent.exe)", "-install"}},
        // The program name keeps its backslashes, even one before the closing quote.
        SplitCase{"programBackslashQuote", R"("C:\dir\" next)", {R"(C:\dir\)", "next"}},
        SplitCase{"quotedArgument", R"(p "a b" c)", {"p", "a b", "c"}},
        SplitCase{"quotesInsideWord", R"(p a"b c"d)", {"p", "ab cd"}},
        SplitCase{"emptyQuotes", R"(p "")", {"p", ""}},
        SplitCase{"plainBackslashes", R"(p a\b c\\d)", {"p", R"(a\b)", R"(c\\d)"}},
        SplitCase{"oddBackslashesQuote", R"(p a\"b)", {"p", R"(a"b)"}},
        SplitCase{"evenBackslashesQuote", R"(p a\\"b c")", {"p", R"(a\b c)"}},
        SplitCase{"threeBackslashesQuote", R"(p a\\\"b)", {"p", R"(a\"b)"}},
        SplitCase{"folderInQuotes", R"(p "C:\dir\\")", {"p", R"(C:\dir\)"}},
        SplitCase{"doubledQuoteInQuotes", R"(p "say ""hi""")", {"p", R"(say "hi")"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SpawnProcess, ReportsTheChildsExitCode) {
  // 0 and 255 are the ends of the range that the kernel's 8-bit exit status can hold.
  for (int expected : {0, 7, 255}) {
    int pid = plat::spawnProcess(helperArgv({"exit", std::to_string(expected)}));
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
    EXPECT_EQ(code, expected);
  }
}

// A child that ends with a 32-bit code (a status in the low byte, a drive
// letter in the top one) gives it whole, where the kernel keeps 8 bits;
// a child that ends otherwise keeps the kernel's code.
TEST(SpawnProcess, ReportsAWholeThirtyTwoBitExitCode) {
  // The low byte alone would turn 0x45000000 into 0 and 0x1FF into 0xFF; 3 fits in it and must
  // come through unchanged.
  for (uint32_t expected : {0x45000000u, 0xC0000005u, 0x1FFu, 0x00000003u}) {
    SCOPED_TRACE(expected);
    int pid = plat::spawnProcess(helperArgv({"exit32", std::to_string(expected)}));
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
    // The code travels as an int, in which 0xC0000005 is negative, so it is compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(code), expected);
    // The wait must not use the code up: a later query still finds all 32 bits.
    uint32_t again = 0;
    ASSERT_TRUE(plat::getExitCodeProcess(pid, &again));
    EXPECT_EQ(again, expected);
  }
  int pid = plat::spawnProcess(helperArgv({"exit", "300"}));
  int code = -1;
  ASSERT_TRUE(pid > 0 && plat::waitProcess(pid, 10000, &code));
  // This mode returns 300 from main without exitProcessWithCode, so only the low byte is left: 300
  // - 256 = 44.
  EXPECT_EQ(code, 300 & 0xFF);
  EXPECT_TRUE(fs::is_empty(plat::rootPath("proc/exitcodes"))) << "no file outlives its child";
}

// A wait timed on the installed clock: a fake clock's second passes at
// once while the child sleeps in real time; a child that ends is seen.
TEST(SpawnProcess, WaitOnTheClockTimesOutOnAFakeClock) {
  plat::FakeClock clock;
  // Declared after the fake clock and so destroyed before it; the clock outlives the object that
  // refers to it.
  plat::ScopedClock scoped(clock);
  const int sleeper = plat::spawnProcess(helperArgv({"sleep", "60000"}));
  ASSERT_GT(sleeper, 0);
  const uint64_t start = clock.tickMs();
  int code = -1;
  EXPECT_FALSE(plat::waitProcessOnClock(sleeper, 1000, &code));
  EXPECT_EQ(plat::lastError(), plat::err::kWaitTimeout);
  // The timed-out wait moves the fake clock by exactly its timeout, with no overshoot.
  EXPECT_EQ(clock.tickMs() - start, 1000u);
  ASSERT_TRUE(plat::killProcess(sleeper));
  EXPECT_TRUE(plat::waitProcessOnClock(sleeper, plat::kInfinite, &code));
  // killProcess sends SIGKILL unless told otherwise, and a death by signal reads as 128 plus its
  // number: 128 + 9 = 137.
  EXPECT_EQ(code, 128 + SIGKILL);
  // A clock nobody moves: the timed wait must see the child end however
  // long a loaded machine takes to start it.
  clock.setMode(plat::FakeClock::Mode::Manual);
  const int quick = plat::spawnProcess(helperArgv({"exit32", "0x45000000"}));
  ASSERT_GT(quick, 0);
  EXPECT_TRUE(plat::waitProcessOnClock(quick, 60000, &code));
  EXPECT_EQ(static_cast<uint32_t>(code), 0x45000000u);
}

TEST(SpawnProcess, PassesArgumentsAsGiven) {
  // The brackets make the empty argument visible and show that blanks and quotes are not split or
  // stripped on the way.
  EXPECT_EQ(runCaptured({"args", "a b", "", "\"q\""}), "[a b]\n[]\n[\"q\"]\n");
}

TEST(SpawnProcess, EnvironmentIsInheritedWithExtrasAndWithoutServiceShellVariables) {
  setenv("KVT_TEST_INHERITED", "from-parent", 1);
  // Set in the parent so that the "<unset>" below proves the variable was dropped, not that it was
  // missing from the start.
  setenv("KVT_SCM_SERVICE", "SomeService", 1);
  plat::SpawnOptions options;
  options.extraEnv["KVT_TEST_EXTRA"] = "extra value";
  // The name is also set in the parent, and the extra value must win in the child.
  options.extraEnv["KVT_TEST_INHERITED"] = "replaced";
  EXPECT_EQ(runCaptured({"env", "KVT_TEST_EXTRA"}, options), "extra value\n");
  EXPECT_EQ(runCaptured({"env", "KVT_TEST_INHERITED"}, options), "replaced\n");
  // Run without options: the replacement above reached only that child and left the parent's own
  // value as it was.
  EXPECT_EQ(runCaptured({"env", "KVT_TEST_INHERITED"}), "from-parent\n");
  // A process started by a service is not the service.
  EXPECT_EQ(runCaptured({"env", "KVT_SCM_SERVICE"}), "<unset>\n");
  // The child is told the parent's root, so both work on the same files.
  EXPECT_EQ(runCaptured({"env", plat::kSystemRootEnv}), plat::systemRoot().string() + "\n");
  unsetenv("KVT_SCM_SERVICE");
}

TEST(SpawnProcess, RedirectsStdinAndAppendsStdout) {
  fs::path in = plat::rootPath("input.txt");
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // child opens it.
  std::ofstream(in) << "line one\nline two\n";
  fs::path out = plat::rootPath("out.txt");
  std::ofstream(out) << "kept\n";
  plat::SpawnOptions options;
  options.stdinPath = in.string();
  options.stdoutPath = out.string();
  int pid = plat::spawnProcess(helperArgv({"cat"}), options);
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 0);
  // "kept" comes first only if the output file is opened for appending; truncation would lose it.
  EXPECT_EQ(kvttest::readFile(out), "kept\nline one\nline two\n");
}

TEST(SpawnProcess, StderrCanJoinStdout) {
  fs::path out = plat::rootPath("both.txt");
  plat::SpawnOptions options;
  options.stdoutPath = out.string();
  options.stderrToStdout = true;
  int pid = plat::spawnProcess(helperArgv({}), options);  // no mode: usage on stderr
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  // 2 is what the helper returns after its usage text, so the child did run to its end.
  EXPECT_EQ(code, 2);
  EXPECT_NE(kvttest::readFile(out).find("usage: proc_helper"), std::string::npos);
}

TEST(SpawnProcess, ChildInheritsNoOtherDescriptors) {
  // Gives the child something to inherit: if the spawn did not close it, the helper would count at
  // least 1.
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 0);
  EXPECT_EQ(runCaptured({"fds"}), "0\n");
  ::close(leaked);
}

TEST(SpawnProcess, NewProcessGroupOnRequest) {
  // Without the option the child stays in the parent's group, so its group id differs from its own
  // pid.
  EXPECT_EQ(runCaptured({"pgid"}), "member\n");
  plat::SpawnOptions options;
  options.newProcessGroup = true;
  EXPECT_EQ(runCaptured({"pgid"}, options), "leader\n");
}

TEST(SpawnProcess, RunsAWindowsPathBelowTheRoot) {
  fs::path tools = plat::rootPath("drives/c/Tools");
  fs::create_directories(tools);
  fs::create_symlink(kvttest::helperPath("proc_helper"), tools / "proc_helper");
  // Case-insensitive components, and ".exe" finds the staged program without it.
  int pid = plat::spawnProcess({"C:\\TOOLS\\Proc_Helper.exe", "exit", "5"});
  ASSERT_GT(pid, 0) << "lastError " << plat::lastError();
  int code = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 5);
}

TEST(SpawnProcess, FailsForProgramsThatCannotRun) {
  // A failed spawn returns 0, never a pid, and leaves the reason in lastError.
  EXPECT_EQ(plat::spawnProcess({}), 0);
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidParameter);
  EXPECT_EQ(plat::spawnProcess({plat::rootPath("missing-program").string()}), 0);
  EXPECT_EQ(plat::lastError(), plat::err::kFileNotFound);
  EXPECT_EQ(plat::spawnProcess({"C:\\Tools\\missing.exe"}), 0);
  EXPECT_EQ(plat::lastError(), plat::err::kFileNotFound);
  fs::path text = plat::rootPath("not-a-program.txt");
  // A file made by a stream has no execute permission, hence the access error and not a missing
  // file.
  std::ofstream(text) << "data";
  EXPECT_EQ(plat::spawnProcess({text.string()}), 0);
  EXPECT_EQ(plat::lastError(), plat::err::kAccessDenied);
  // Executable but not a program the kernel runs.
  fs::permissions(text, fs::perms::owner_all);
  // The file now passes the permission check and fails only when the kernel tries to run it. That
  // late failure must still reach the caller as 0, not as the exit code of a child. Which error it
  // gives is left open.
  EXPECT_EQ(plat::spawnProcess({text.string()}), 0);
  EXPECT_NE(plat::lastError(), plat::err::kSuccess);
}

TEST(WaitProcess, TimesOutThenSeesAKilledChild) {
  int pid = plat::spawnProcess(helperArgv({"sleep", "60000"}));
  ASSERT_GT(pid, 0);
  int code = 0;
  // A wait that times out leaves the child running, as the next checks show.
  EXPECT_FALSE(plat::waitProcess(pid, 50, &code));
  EXPECT_EQ(plat::lastError(), plat::err::kWaitTimeout);
  EXPECT_TRUE(plat::processAlive(pid));
  // With false the child gets SIGTERM, not SIGKILL: the code below is 128 + 15 = 143.
  EXPECT_TRUE(plat::killProcess(pid, false));
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_FALSE(plat::processAlive(pid));
}

TEST(ProcessAlive, AnEndedChildIsReapedAndKeepsItsExitCode) {
  // Polled without pause, so that some child ends between the reap attempt
  // and the look at its state: "ended" must still mean reaped.
  for (int round = 0; round < 20; ++round) {
    int pid = plat::spawnProcess(helperArgv({"exit", "3"}));
    ASSERT_GT(pid, 0);
    // Read before the first processAlive call, which may reap the child. A child that has ended
    // but is not yet reaped still has a start time, so this is above 0 even if it was quick.
    uint64_t started = plat::processStartTime(pid);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The body is empty on purpose, for the tightest polling; the deadline ends the loop if the
    // child never does.
    while (plat::processAlive(pid) && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_FALSE(plat::processAlive(pid));
    // Reaped: no zombie is left, yet the exit code is still there.
    EXPECT_EQ(plat::processStartTime(pid), 0u) << "round " << round;
    EXPECT_GT(started, 0u);
    int code = -1;
    // A timeout of 0 leaves no time to wait, so the code must have been kept when the child was
    // reaped.
    EXPECT_TRUE(plat::waitProcess(pid, 0, &code));
    EXPECT_EQ(code, 3);
  }
}

TEST(ProcessAlive, IdentifiesProcessesByStartTime) {
  EXPECT_TRUE(plat::processAlive(getpid()));
  uint64_t self = plat::processStartTime(getpid());
  EXPECT_GT(self, 0u);
  EXPECT_EQ(plat::processStartTime(getpid()), self);
  int pid = plat::spawnProcess(helperArgv({"sleep", "60000"}));
  ASSERT_GT(pid, 0);
  // Equal is allowed, because the start time has a coarse unit and both processes may fall into
  // the same one.
  EXPECT_GE(plat::processStartTime(pid), self);
  plat::killProcess(pid);
  int code = 0;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(plat::processAlive(0));
  EXPECT_FALSE(plat::processAlive(-1));
  // A start time of 0 stands for "no such process".
  EXPECT_EQ(plat::processStartTime(0), 0u);
}

TEST(KillProcess, RefusesPidsThatNameGroups) {
  // kill(0) and kill(-1) would hit our own group or every process.
  for (int pid : {0, -1, -12345}) {
    EXPECT_FALSE(plat::killProcess(pid));
    EXPECT_EQ(plat::lastError(), plat::err::kInvalidParameter);
  }
}

TEST(WaitProcess, WaitsForAProcessThatIsNotAChild) {
  // A live process that is not our child times out; a missing one reads as
  // ended, with no exit code to give.
  int code = 0;
  EXPECT_FALSE(plat::waitProcess(getpid(), 20, &code));
  // Linux pids stay far below 999999999, so no process can have this one.
  EXPECT_TRUE(plat::waitProcess(999999999, 1000, &code));
  // The wait writes -1 over the 0 that code began with.
  EXPECT_EQ(code, -1);
}

// Runs the helper's ctrl mode, where SIGINT arrives as event 0 and SIGQUIT as event 1.
class ConsoleCtrlTest : public ::testing::Test {
 protected:
  int start(const char* mode) {
    out_ = plat::rootPath(std::string("ctrl-") + mode + ".txt");
    // A "ready" left from an earlier run would end the wait below before the new child has its
    // handler.
    fs::remove(out_);
    plat::SpawnOptions options;
    options.stdoutPath = out_.string();
    int pid = plat::spawnProcess(helperArgv({"ctrl", mode}), options);
    EXPECT_GT(pid, 0);
    // Once this text is there the handler is installed; a signal sent sooner could end the child
    // by the default action, with no event printed.
    EXPECT_TRUE(waitForText(out_, "ready\n"));
    return pid;
  }
  fs::path out_;
};

TEST_F(ConsoleCtrlTest, HandledEventsKeepTheProcessRunning) {
  int pid = start("handled");
  ASSERT_GT(pid, 0);  // kill(0) would hit our own group
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  EXPECT_TRUE(waitForText(out_, "event 0\n"));
  ASSERT_EQ(::kill(pid, SIGQUIT), 0);
  EXPECT_TRUE(waitForText(out_, "event 1\n"));
  int code = 0;
  // The timeout is the expected result: after both events the child is still running.
  EXPECT_FALSE(plat::waitProcess(pid, 100, &code));
  // This child never ends by itself, so the test must kill it and then wait for it.
  plat::killProcess(pid);
  EXPECT_TRUE(plat::waitProcess(pid, 10000, &code));
}

TEST_F(ConsoleCtrlTest, UnhandledCtrlCEndsTheProcess) {
  int pid = start("unhandled");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int code = 0;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  // An unhandled event ends the child with the code of a death by that signal, 128 + 2 = 130.
  EXPECT_EQ(code, 128 + SIGINT);
  // The event line shows that the handler was asked before the process ended.
  EXPECT_NE(kvttest::readFile(out_).find("event 0\n"), std::string::npos);
}

TEST_F(ConsoleCtrlTest, UnhandledCtrlBreakEndsTheProcess) {
  int pid = start("unhandled");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGQUIT), 0);
  int code = 0;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &code));
  // SIGQUIT is 3, so the code is 131, which tells this end from that of Ctrl+C.
  EXPECT_EQ(code, 128 + SIGQUIT);
  EXPECT_NE(kvttest::readFile(out_).find("event 1\n"), std::string::npos);
}

}  // namespace

namespace {

TEST(ProcessExitCode, StillActiveWhileRunningThenTheCode) {
  // The child has to outlast the first query below, which expects to find it running.
  int pid = plat::spawnProcess(helperArgv({"sleep", "300"}));
  ASSERT_GT(pid, 0);
  uint32_t code = 0;
  // Asking about a running child succeeds; the special code, not a failure, says that it has not
  // ended.
  ASSERT_TRUE(plat::getExitCodeProcess(pid, &code));
  EXPECT_EQ(code, plat::kStillActiveExitCode);
  int ignored;
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &ignored));
  ASSERT_TRUE(plat::getExitCodeProcess(pid, &code));
  EXPECT_EQ(code, 0u);

  pid = plat::spawnProcess(helperArgv({"exit", "7"}));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(plat::waitProcess(pid, 10000, &ignored));
  ASSERT_TRUE(plat::getExitCodeProcess(pid, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(plat::getExitCodeProcess(1, &code));  // not a child of ours
}

}  // namespace
