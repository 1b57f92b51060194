// The diagnostic test commands over the double: their argument checks, the
// checks that keep a test from starting, the start call each adapter's
// diagnostics version gets, the polls and reports, and the cancel on Ctrl+C.
#include <atomic>
#include <chrono>
#include <thread>

#include "PortcmdTest.h"
#include "cli/CommandTable.h"
#include "commands/DiagResults.h"
#include "plat/clock.h"
#include "plat/process.h"

namespace portcmdtest {
namespace {

using rmdouble::Port;
using namespace portcmd::commands;

// The echo tests need a second port name as the remote end. It differs from the port under test,
// so a recorded start call shows that both names went to their own places.
constexpr const char* kTarget = "20:00:00:1f:2b:aa:bb:99";
// A printf format: the %s takes the test's name as the command words it, "POST", "D_Port", "echo"
// or "loopback".
constexpr const char* kDisabledLine = "\nSource HBA port is disabled. Unable to start %s test.\n";

// Builds one poll result. The braces zero the fields not set here, so cycle and error counts start
// at 0 and a row fails for the reason it names. The rows below use state 1 for queued, 2 for
// running, 4 for a cancel under way, 5 for canceled and 6 for finished.
RM_DiagResults Results(uint32_t state, uint32_t diagStatus = 0, uint32_t ms = 0) {
  RM_DiagResults r{};
  r.State = state;
  r.DiagStatus = diagStatus;
  r.TimeToExecute = ms;
  return r;
}
// A poll of a test still at work has status 60 together with state 2. Status 60 must therefore not
// be taken as a failed poll, while 61 or 62 in the later rows ends the command.
Port::DiagAnswer Running(uint32_t errors = 0, uint32_t diagStatus = 0) {
  Port::DiagAnswer a{60, Results(2, diagStatus)};
  // For a running test Cycle is the total of errors so far, not the number of cycles run; the
  // completed count has its own field, CompletedCycles.
  a.results.Cycle = errors;
  return a;
}
// A finished test: the poll itself succeeds (0) and the state is 6. The verdict is then in
// diagStatus and the error counts, so Done(11, 12) is a good poll of a failed test that took 12
// ms.
Port::DiagAnswer Done(uint32_t diagStatus = 0, uint32_t ms = 0) { return {0, Results(6, diagStatus, ms)}; }

// Gives each test one port that could run a diagnostic: version 4, link up, no test marked as
// running. A test then spoils a single condition and checks what the command prints, returns and
// calls.
class DiagTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    // Attribute 0x220 carries the diagnostics version that picks the start call. Attribute 0x306
    // carries the port state: 2 lets a test start, while later rows use 22 for a disabled port and
    // 6 for a link that is down.
    port().hbaList = ListBuilder().u32(0x220, 4).build();
    port().portList = ListBuilder().u32(0x306, 2).build();
    lib().statusTexts[60] = "Test In Progress";
    lib().statusTexts[63] = "Diagnostics Not Available";
    lib().statusTexts[1] = "Error";
    // No diagnostic test of an earlier test of the process is the running
    // one (the Ctrl+C tests wait for the command's own id).
    RunningTest().testId.store(0xFFFFFFFFu);
    RunningTest().state.store(RunningDiagTest::kNone);
  }
  // Adds the port on first use. A test that clears lib().ports gets a fresh port from the next
  // call, so a reference taken before the clear must not be used after it.
  Port& port() {
    if (lib().ports.empty()) addPort(kPort);
    return lib().ports[0];
  }
  // An empty optional builds a list without attribute 0x220. That is a different case from a low
  // version number: the commands then start the V2 calls, not the version 1 ones.
  void version(std::optional<uint32_t> v) {
    port().hbaList = v ? ListBuilder().u32(0x220, *v).build() : ListBuilder().build();
  }
  // The start calls recorded (the diagnostic ones).
  std::vector<std::string> starts() {
    std::vector<std::string> out;
    // The prefix also matches RM_DiagCancelDiagnostic, so a test that compares the whole list with
    // one start call fails on an unexpected cancel too.
    for (const std::string& c : lib().calls)
      if (c.rfind("RM_Diag", 0) == 0) out.push_back(c);
    return out;
  }
  // Builds the argument part of a recorded call. The caller brings the leading comma: on(",5,0")
  // gives "(local,<port>,5,0)", and on() alone gives "(local,<port>)".
  std::string on(const std::string& more = "") const { return std::string("(local,") + kPortText + more + ")"; }

  // Declared before scoped_, because members are built in this order and scoped_ takes a reference
  // to the clock; it is also destroyed after scoped_. The tests read the commands' waits from
  // sleptMs() instead of spending real time.
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

// ---- shared services ----------------------------------------------------------

TEST(DiagServicesTest, ElapsedTimeBounds) {
  // Milliseconds are cut off, not rounded: 58999 gives 58 seconds. The larger unit starts one
  // second early, so 59000 already prints "0 minute(s)" and 86399000 (23:59:59) prints "0 day(s)".
  // The last row uses each unit once: 90061 s = 86400 + 3600 + 60 + 1.
  const std::pair<uint32_t, const char*> rows[] = {
      {58999, "58 second(s)\n"},
      {59000, "0 minute(s), 59 second(s)\n"},
      {3598999, "59 minute(s), 58 second(s)\n"},
      {3600000, "1 hour(s) 0 minute(s), 0 second(s)\n"},
      {86399000, "0 day(s), 23 hour(s) 59 minute(s), 59 second(s)\n"},
      {90061000, "1 day(s), 1 hour(s) 1 minute(s), 1 second(s)\n"},
  };
  for (const auto& [ms, text] : rows) EXPECT_EQ(FormatElapsedTime(ms), text) << ms;
}

TEST(DiagServicesTest, ResultTextsShareOneBuffer) {
  // The codes without a text, such as 20, 22 and 27, lie between and after known ones, so a lookup
  // that only checks an upper bound would fail here.
  const std::pair<uint32_t, const char*> rows[] = {
      {0, "Success"}, {10, "Error: Target Unreachable"}, {19, "Error: Port not ready"}, {20, "Unknown"},
      {22, "Unknown"}, {26, "Error: Socket Connection Failed"}, {27, "Unknown"}};
  for (const auto& [code, text] : rows) EXPECT_STREQ(DiagResultText(code), text) << code;
  // The second call overwrites what the first returned: the pointer obtained for code 2 ends up
  // reading the text of code 3. A caller must print or copy a text before it asks for the next
  // one.
  const char* first = DiagResultText(2);
  EXPECT_EQ(first, DiagResultText(3)) << "one buffer";
  EXPECT_STREQ(first, "I/O Error");
}

// One phase's columns: kind 0, result 26, latency 36, local errors 46,
// remote errors 61; each line 76 characters.
std::string PhaseLine(const std::string& kind, const std::string& result, const std::string& latency,
                      const std::string& local, const std::string& remote) {
  std::string line(76, ' ');
  // Overwrites in place and cuts at column 76, so the line keeps its length. Since the columns are
  // put from left to right, a later one covers the tail of a long earlier one: SINGLE_CREDIT_LOSS
  // at 46 keeps 15 characters before column 61, and MULTI_CREDIT_LOSS is cut to MULTI_CREDIT_LO.
  auto put = [&](size_t at, const std::string& text) { line.replace(at, std::min(text.size(), 76 - at), text.substr(0, 76 - at)); };
  put(0, kind);
  put(26, result);
  put(36, latency);
  put(46, local);
  put(61, remote);
  return line + "\n";
}

TEST(DiagServicesTest, DPortPhaseLines) {
  struct Row {
    RM_DPortStage phase;
    std::string lines;
  };
  // In these rows the low byte of the first word picks the result (0 Passed, 1 Skipped, 2 Failed,
  // 3 Stopped) and the next byte the phase. With 0x10000 clear, the second word is the latency.
  // With it set, the latency is n/a and the other two words are local and remote error bits. 0xA
  // has two bits and 0x70000 three, so the phase takes three lines, the spare cells left blank.
  const Row rows[] = {
      {{0x0000D200, 120, 0}, PhaseLine("Electrical Loopback", "Passed", "120", "", "")},
      {{0x0000D601, 0, 0}, PhaseLine("Reverse Link Traffic", "Skipped", "0", "", "")},
      {{0x0000D104, 7, 0}, PhaseLine("", "", "7", "", "")},
      {{0x0001D302, 0x0000000A, 0x00070000}, PhaseLine("Optical Loopback", "Failed", "n/a", "ENC_IN", "SIGNAL_LOSS") +
                                                 PhaseLine("", "", "", "TRUNC", "PRIM_SEQ_PROTO") +
                                                 PhaseLine("", "", "", "", "INV_TX_WORD")},
      {{0x0001D503, 0, 0}, PhaseLine("Link Traffic", "Stopped", "n/a", "", "")},
      // A long name runs into the next column, and the line ends at 76.
      {{0x0001D402, 0x08000000, 0x10000000},
       PhaseLine("Reverse Optical Loopback", "Failed", "n/a", "SINGLE_CREDIT_LOSS", "MULTI_CREDIT_LOSS")},
  };
  for (const Row& r : rows) {
    // PrintDPortPhase prints instead of returning text, so each row gets its own capture and
    // starts from empty output.
    Capture capture;
    PrintDPortPhase(r.phase);
    EXPECT_EQ(capture.text(), r.lines) << std::hex << r.phase.FirstWord;
  }
}

// ---- argument checks ------------------------------------------------------------

TEST_F(DiagTest, ArgumentErrorsStartNothing) {
  port();
  // The table is sorted before the lookups below. The usage texts are taken from the table itself,
  // so a change to a command's help does not break these rows.
  portcmd::SortCommandTable();
  const std::string echoUsage = portcmd::FindCommand("echotest")->help;
  const std::string loopUsage = portcmd::FindCommand("loopbacktest")->help;
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int code;
  };
  // Several faults in one command line are reported together, and the usage follows once. A value
  // that is not a number is reported without its text, one out of range with it, as in "(100000)".
  // The ten characters of 123456789g break both pattern rules, while 123456789 is good hexadecimal
  // and only too long. For loopbacktest the hexadecimal check comes after the test's name is
  // printed, which is why the xyz row has that line first.
  const Row rows[] = {
      {{"posttest", kPortText, "x"},
       "error: wrong number of arguments used with 'POST test' diagnostic command.\nPostTest <WWPN>\n\n\n", 1},
      {{"dporttest", kPortText, "x"},
       "Error: Wrong number of arguments used with 'DPortTest' diagnostic command.\nDPortTest <WWPN>\n\n\n", 4},
      {{"echotest", kPortText, kTarget, "1", "0", "1", "2"},
       "ERROR: wrong number of arguments used with 'echo test' diagnostic command.\n" + echoUsage + "\n", 1},
      {{"echotest", kPortText, "bad", "1", "0"}, "ERROR: Invalid format for 'echo port' World Wide Port Name\n", 1},
      {{"echotest", kPortText, kTarget, "x", "y"},
       "Error: invalid 'Count' used. \nError: invalid 'StopOnError' used. \n" + echoUsage + "\n", 1},
      {{"echotest", kPortText, kTarget, "100000", "2", "123456789g"},
       "Error: invalid 'Count' used (100000).\nError: invalid 'StopOnError' used\n"
       "\nError: test pattern exceeds 8 characters.\n"
       "\nError: invalid 'Pattern' used. Please use hexadecimal characters. \n" + echoUsage + "\n",
       1},
      {{"echotest", kPortText, kTarget, "1", "0", "1a2b3c4g"},
       "\nError: invalid 'Pattern' used. Please use hexadecimal characters. \n" + echoUsage + "\n", 1},
      {{"loopbacktest", kPortText, "1", "10"},
       "error: wrong number of arguments used with 'loop back' diagnostic command.\n" + loopUsage + "\n", 1},
      {{"loopbacktest", kPortText, "t", "c", "s"},
       "Error: invalid 'Type' used. \nError: invalid 'Count' used. \nError: invalid 'StopOnError' used. \n" +
           loopUsage + "\n",
       1},
      {{"loopbacktest", kPortText, "3", "1", "0"}, "\nError: invalid 'Type' used (3). \n\n" + loopUsage + "\n", 1},
      {{"loopbacktest", kPortText, "6", "100000", "2", "123456789"},
       "\nError: invalid 'Type' used (6). \n\nError: invalid 'Count' used (100000). \n"
       "Error: invalid 'StopOnError' used. \n\nError: test pattern exceeds 8 characters. \n" + loopUsage + "\n",
       1},
      {{"loopbacktest", kPortText, "1", "1", "0", "xyz"},
       "\nTest to be run: Internal Loopback\n"
       "\nError: invalid 'Pattern' used. Please use hexadecimal characters.\n" + loopUsage + "\n",
       1},
  };
  for (const Row& r : rows) {
    // The double keeps recording from row to row; without this a start in an earlier row would be
    // blamed on this one.
    lib().calls.clear();
    const RunResult result = run(r.args);
    EXPECT_EQ(result.code, r.code) << r.args[0] << " " << r.args.back();
    EXPECT_EQ(result.out, r.out) << r.args[0] << " " << r.args.back();
    EXPECT_TRUE(starts().empty()) << r.args[0] << " " << r.args.back();
  }
}

// ---- tests that never start -----------------------------------------------------

TEST_F(DiagTest, APortThatCannotRunATestStartsNoneAndSaysWhy) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::function<void(Port&)> setUp;
    std::string out;
    int code;
  };
  // Replaces the whole port list, so the state is the one attribute the command can find there.
  auto disabled = [](Port& p) { p.portList = ListBuilder().u32(0x306, 22).build(); };
  auto nameChange = [](Port& p) { p.wwnReads[4] = {0, 6}; };
  char line[128];
  // All calls write into the same buffer, so the text is returned as a std::string copy. The rows
  // are built before any of them runs, and pointers into the buffer would all show the last test's
  // name.
  auto disabledLine = [&](const char* test) {
    std::snprintf(line, sizeof line, kDisabledLine, test);
    return std::string(line);
  };
  const std::string nameChangeLines =
      "\nWARNING: WWN Management detected a new name change that requires a sytem reboot.\n"
      "Please reboot the system. ";
  // The output shows the order of the checks. A loopback test prints its type, then checks the
  // name change and the port state, then prints the pattern line, and refuses PHY or MAC after
  // that. The D_Port rows for a name change and a disabled port set feature 200, so that the
  // missing feature (status 248) cannot be what stops them.
  const Row rows[] = {
      {"post, name change", {"posttest", kPortText}, nameChange,
       nameChangeLines + "Power-On-Self-Test is not allowed at this time.\n\n", 5},
      {"dport, name change", {"dporttest", kPortText}, [&](Port& p) { nameChange(p); p.features[200] = 1; },
       nameChangeLines + "D_Port Test is not allowed at this time.\n\n", 5},
      {"loopback, name change", {"loopbacktest", kPortText, "1", "1", "0"}, nameChange,
       "\nTest to be run: Internal Loopback\n" + nameChangeLines + "Loopback test is not allowed at this time.\n\n", 5},
      {"post, disabled", {"posttest", kPortText}, disabled, disabledLine("POST"), 351},
      {"dport, disabled", {"dporttest", kPortText}, [&](Port& p) { disabled(p); p.features[200] = 1; },
       disabledLine("D_Port"), 351},
      {"echo, disabled", {"echotest", kPortText, kTarget, "1", "0"}, disabled, disabledLine("echo"), 351},
      {"echo, link down", {"echotest", kPortText, kTarget, "1", "0"},
       [](Port& p) { p.portList = ListBuilder().u32(0x306, 6).build(); },
       "\nLink of Source HBA is down. Unable to start echo test.\n", 351},
      {"loopback, disabled", {"loopbacktest", kPortText, "0", "1", "0"}, disabled,
       "\nTest to be run: PCI Loopback\n" + disabledLine("loopback"), 351},
      {"dport, no feature", {"dporttest", kPortText}, [](Port&) {},
       "\nError: D_Port Test is not supported on this adapter.\n", 248},
      {"dport, feature unreadable", {"dporttest", kPortText}, [](Port& p) { p.featureStatus = 1; },
       "\nError: D_Port Test is not supported on this adapter.\n", 248},
      {"PHY on version 3", {"loopbacktest", kPortText, "4", "1", "0"},
       [](Port& p) { p.hbaList = ListBuilder().u32(0x220, 3).build(); },
       "\nTest to be run: PHY Loopback\nTest runs with default test pattern\n\n\nPHY loopback not supported on this host\n",
       63},
      {"MAC without a version", {"loopbacktest", kPortText, "5", "1", "0"},
       [](Port& p) { p.hbaList = ListBuilder().build(); },
       "\nTest to be run: MAC Loopback\nTest runs with default test pattern\n\n\nMAC loopback not supported on this host\n",
       63},
      {"converged, loopbacks unknown", {"loopbacktest", kPortText, "1", "1", "0"},
       [](Port& p) { p.features[400] = 1; p.featureStatus = 0; },
       "\nThe specified loopback test is not supported on this adapter.\n\nERROR: <251>: Hardware or firmware does not "
       "support command.\n",
       251},
  };
  for (const Row& r : rows) {
    // A new port for each row, since features, name reads and statuses set by one row would
    // otherwise stay for the next. SetUp ran before the loop, so the good lists have to be given
    // again here.
    lib().ports.clear();
    port().hbaList = ListBuilder().u32(0x220, 4).build();
    port().portList = ListBuilder().u32(0x306, 2).build();
    // Comes after the good lists, because a row changes them or replaces them.
    r.setUp(port());
    lib().calls.clear();
    const RunResult result = run(r.args);
    EXPECT_EQ(result.code, r.code) << r.what;
    EXPECT_EQ(result.out, r.out) << r.what;
    for (const std::string& c : starts())
      EXPECT_EQ(c.find("Test("), std::string::npos) << r.what << ": " << c;
    EXPECT_EQ(RunningTest().state.load(), 0) << r.what;
  }
}

// A Fibre Channel port behind a fabric, or one that sees targets, has no
// loopback plug; a converged function has one when its link is up (an FCoE
// function only when it sees no port either).
TEST_F(DiagTest, ExternalLoopbackLooksForThePlug) {
  const std::string missing =
      "External Loopback Test: \n    Loopback plug not detected. Unable to run test. Possible problems:\n"
      "    1. Loopback plug is not installed.\n       Resolution: Install a loopback plug.\n"
      "    2. Loopback plug is installed, but the HBA port is not ready\n       (if this test is run repeatedly)\n"
      "       Resolution: Wait a few seconds before re-running test.\n";
  // Eight zero bytes are a fabric name that is present but names no fabric. That differs from a
  // list without attribute 0x30F, which has a row of its own below.
  const std::vector<uint8_t> noFabric(8, 0), fabric = {0x10, 0, 0, 0x1f, 0x2b, 0, 0, 1};
  auto fc = [&](uint32_t type, const std::vector<uint8_t>& name) {
    ListBuilder b;
    b.u32(0x306, 2).u32(0x305, type);
    b.bytes(0x30F, {name[0], name[1], name[2], name[3], name[4], name[5], name[6], name[7]});
    return b.build();
  };
  struct Row {
    const char* what;
    std::vector<uint8_t> list;
    bool withTarget;
    bool plug;
  };
  // Port type 22 appears twice with opposite outcomes: with a fabric name attribute, even a zero
  // one, the plug counts as missing, and without the attribute the test starts. The converged rows
  // carry 0x320 instead; there 0x322 is the link (2 up, 3 down) and 0x30E the number of ports an
  // FCoE function sees.
  const Row rows[] = {
      {"point to point, nothing seen", fc(21, noFabric), false, true},
      {"private loop", fc(20, noFabric), false, true},
      {"fabric port", fc(22, noFabric), false, false},
      {"fabric name", fc(21, fabric), false, false},
      {"a target", fc(21, noFabric), true, false},
      {"no fabric name: not looked at", ListBuilder().u32(0x306, 2).u32(0x305, 22).build(), false, true},
      {"NIC link up", ListBuilder().u32(0x320, 3).u32(0x322, 2).build(), false, true},
      {"NIC link down", ListBuilder().u32(0x320, 3).u32(0x322, 3).build(), false, false},
      {"FCoE seeing a port", ListBuilder().u32(0x320, 2).u32(0x322, 2).u32(0x30E, 1).build(), false, false},
      {"FCoE alone", ListBuilder().u32(0x320, 2).u32(0x322, 2).u32(0x30E, 0).build(), false, true},
  };
  for (const Row& r : rows) {
    port().portList = r.list;
    // The same port serves all rows, so the target added by one row must be gone before the next.
    port().targets.clear();
    if (r.withTarget) port().targets.push_back({Wwn({0x30}), Wwn({0x31})});
    lib().calls.clear();
    // sleptMs() is a running total over the whole test; the difference is what this run waited.
    const uint64_t before = clock_.sleptMs();
    const RunResult result = run({"loopbacktest", kPortText, "2", "1", "0"});
    EXPECT_GE(clock_.sleptMs() - before, 2000u) << r.what << ": the port settles first";
    if (r.plug) {
      EXPECT_EQ(result.code, 0) << r.what;
      // The type in the call is not the one typed: external loopback is 2 on the command line and
      // 0 here. The rest of the call is count 1, stop on error 0, endless flag 0 and no pattern.
      EXPECT_EQ(starts(), std::vector<std::string>{"RM_DiagLoopBackTestV3" + on(",0,1,0,0,(null)")}) << r.what;
    } else {
      EXPECT_EQ(result.code, 1) << r.what;
      EXPECT_EQ(result.out, "\nTest to be run: External Loopback\nTest runs with default test pattern\n\n" + missing)
          << r.what;
      EXPECT_TRUE(starts().empty()) << r.what;
    }
  }
  port().portStatus = 1;
  EXPECT_EQ(run({"loopbacktest", kPortText, "2", "1", "0"}).code, 0) << "a list that cannot be read: the test starts";
}

// ---- starts by diagnostics version --------------------------------------------------

TEST_F(DiagTest, EchoAndLoopbackStartsFollowTheDiagnosticsVersion) {
  struct Row {
    std::optional<uint32_t> version;
    std::vector<std::string> args;
    std::string lines;  // before the banner
    std::string start;
  };
  const std::string target = std::string(",") + kTarget;
  const std::string notPattern = "User-defined test pattern is NOT supported in this version of Diagnostics\n";
  const std::string notEndless =
      "Infinite test cycles is NOT supported in this version of Diagnostics\n"
      "Test runs with default settings (1000 cycles)\n\n";
  // Version 1 calls take neither a pattern nor an endless run: the pattern is dropped and count 0
  // becomes 1000. The later calls get 4294967295 with the endless flag set to 1 for count 0. At
  // version 4 echo stays on V2 while loopback moves to V3. Type 4 is passed on as it is, but type
  // 5 becomes 3. The pattern "0" is announced as the default one, yet is passed as 0 and not as
  // (null).
  const Row rows[] = {
      {1, {"echotest", kPortText, kTarget, "0", "1", "1a"}, "\n" + notPattern + notEndless + "\n",
       "RM_DiagEchoTest" + on(target + ",1000,1")},
      {1, {"echotest", kPortText, kTarget, "5", "0"}, "\n\n", "RM_DiagEchoTest" + on(target + ",5,0")},
      {2, {"echotest", kPortText, kTarget, "0", "0"}, "\nTest runs Infinitely\nTest runs with default test pattern\n\n",
       "RM_DiagEchoTestV2" + on(target + ",4294967295,0,1,(null)")},
      {std::nullopt, {"echotest", kPortText, kTarget, "3", "0", "0"}, "\nTest runs with default test pattern\n\n",
       "RM_DiagEchoTestV2" + on(target + ",3,0,0,0")},
      {4, {"echotest", kPortText, kTarget, "3", "1", "1a2b3c4d"},
       "\nTest runs with user-defined test pattern: 1a2b3c4d\n\n", "RM_DiagEchoTestV2" + on(target + ",3,1,0,1a2b3c4d")},
      {1, {"loopbacktest", kPortText, "0", "0", "0"}, "\nTest to be run: PCI Loopback\n" + notEndless + "\n",
       "RM_DiagPciLoopBackTest" + on(",1000,0")},
      {3, {"loopbacktest", kPortText, "0", "7", "1", "ff"},
       "\nTest to be run: PCI Loopback\nTest runs with user-defined test pattern: ff\n\n",
       "RM_DiagPciLoopBackTestV2" + on(",7,1,0,ff")},
      {1, {"loopbacktest", kPortText, "1", "2", "0", "ab"}, "\nTest to be run: Internal Loopback\n" + notPattern + "\n",
       "RM_DiagLoopBackTest" + on(",1,2,0")},
      {2, {"loopbacktest", kPortText, "1", "2", "0"},
       "\nTest to be run: Internal Loopback\nTest runs with default test pattern\n\n",
       "RM_DiagLoopBackTestV2" + on(",1,2,0,0,(null)")},
      {std::nullopt, {"loopbacktest", kPortText, "1", "0", "0"},
       "\nTest to be run: Internal Loopback\nTest runs Infinitely\nTest runs with default test pattern\n\n",
       "RM_DiagLoopBackTestV2" + on(",1,4294967295,0,1,(null)")},
      {4, {"loopbacktest", kPortText, "1", "2", "0"},
       "\nTest to be run: Internal Loopback\nTest runs with default test pattern\n\n",
       "RM_DiagLoopBackTestV3" + on(",1,2,0,0,(null)")},
      {5, {"loopbacktest", kPortText, "4", "2", "0"}, "\nTest to be run: PHY Loopback\nTest runs with default test pattern\n\n",
       "RM_DiagLoopBackTestV3" + on(",4,2,0,0,(null)")},
      {4, {"loopbacktest", kPortText, "5", "2", "0"}, "\nTest to be run: MAC Loopback\nTest runs with default test pattern\n\n",
       "RM_DiagLoopBackTestV3" + on(",3,2,0,0,(null)")},
  };
  for (const Row& r : rows) {
    version(r.version);
    lib().calls.clear();
    const RunResult result = run(r.args);
    const std::string what = r.args[0] + " v" + (r.version ? std::to_string(*r.version) : "-") + " " + r.args[3];
    EXPECT_EQ(result.code, 0) << what;
    // Compares the start of the output alone, because the status banner and report follow. If the
    // output is shorter than expected, substr returns what there is and the comparison fails
    // normally.
    EXPECT_EQ(result.out.substr(0, r.lines.size()), r.lines) << what;
    EXPECT_EQ(starts(), std::vector<std::string>{r.start}) << what;
  }
}

// ---- polls and reports ---------------------------------------------------------------

TEST_F(DiagTest, PostPollsAndReports) {
  // Dots count the polls. A queued test adds one to this line for each poll. A running test opens
  // its own line with three dots and adds one for each poll, so two running answers give "Test
  // running.....", five dots.
  const std::string banner = "Power-On-Self-Test status: \nTest pending. Polling for results...";
  struct Row {
    const char* what;
    std::vector<Port::DiagAnswer> answers;
    std::string out;
    int code;
  };
  // The result code says success, but two error cycles were counted. The report must still be a
  // failure, and since there is no result code to return, the exit status is 1.
  Port::DiagAnswer errors = Done(0, 10);
  errors.results.Cycle = 2;
  const Row rows[] = {
      {"succeeded", {Running(), Running(), Done(0, 1002)},
       banner + "\nTest running.....\nPower-On-Self-Test Succeeded; time to execute = 1002 ms.\n", 0},
      {"queued, then done", {{60, Results(1)}, Done(0, 5)},
       banner + ".\nPower-On-Self-Test Succeeded; time to execute = 5 ms.\n", 0},
      {"failed", {Done(11, 12)},
       banner + "\nPower-On-Self-Test Failed; Result = Error: HBA temperature exceeded operational range. Adapter "
                "stopped.\n\nPlease see the product documentation, time to execute = 12 ms.\n",
       11},
      {"error cycles", {errors}, banner + "\nPower-On-Self-Test Failed; time to execute = 10 ms.\n", 1},
      {"a cancel asked is final for POST", {{0, Results(4)}},
       banner + "\nPower-On-Self-Test Succeeded; time to execute = 0 ms.\n", 0},
      {"poll failure", {Running(), {61, {}}},
       banner + "\nTest running....\nMGMTCORE ERROR 61 getting Power-On-Self-Test diagnostic results.\n", 61},
  };
  for (const Row& r : rows) {
    port().results = r.answers;
    const uint64_t before = clock_.sleptMs();
    const RunResult result = run({"posttest", kPortText});
    EXPECT_EQ(result.code, r.code) << r.what;
    EXPECT_EQ(result.out, r.out) << r.what;
    // The waits lie between polls, with none after the last one: three polls make 2 x 500 = 1000
    // ms, and a test that is done at the first poll does not wait.
    EXPECT_EQ(clock_.sleptMs() - before, 500u * (port().polls - 1)) << r.what;
  }
  EXPECT_FALSE(called("RM_DiagCancelDiagnostic")) << "a failed poll cancels nothing";
}

TEST_F(DiagTest, StartRefusals) {
  struct Row {
    std::vector<std::string> args;
    const char* call;
    uint32_t status;
    std::string out;
  };
  port().features[200] = 1;
  // This text must not appear in the output: for 205 the D_Port command prints its own advice in
  // place of the usual "ERROR: <n>" line. Status 63 behaves the same way, though SetUp gives it a
  // text as well.
  lib().statusTexts[205] = "Dynamic D_Port";
  const Row rows[] = {
      {{"posttest", kPortText}, "RM_DiagRunPOST", 63, "\nDiagnostics not available, error 63\n"},
      {{"posttest", kPortText}, "RM_DiagRunPOST", 1, "\nUnable to start Power-On-Self-Test, ERROR 1.\n\nERROR: <1>: Error\n"},
      {{"dporttest", kPortText}, "RM_DiagDPortTest", 63, "\nDiagnostics not available. Error 63.\n"},
      {{"dporttest", kPortText}, "RM_DiagDPortTest", 1, "\nUnable to start D_Port test. Error 1.\n\nERROR: <1>: Error\n"},
      {{"dporttest", kPortText}, "RM_DiagDPortTest", 205,
       "\nError: Dynamic D-Port is currently enabled on the specified port.                \n"
       "Disable the dynamic d-port using setfwparam command and re-try                \nthe dporttest.\n"},
      {{"echotest", kPortText, kTarget, "1", "0"}, "RM_DiagEchoTestV2", 63,
       "\nTest runs with default test pattern\n\n\nDiagnostics not available, error 63\n"},
      {{"loopbacktest", kPortText, "1", "1", "0"}, "RM_DiagLoopBackTestV3", 1,
       "\nTest to be run: Internal Loopback\nTest runs with default test pattern\n\n"
       "\nUnable to start loopback test, ERROR 1.\n\nERROR: <1>: Error\n"},
  };
  for (const Row& r : rows) {
    // Assigning the whole set also removes the refusal of the row before, so that just one call is
    // refused at a time.
    lib().answers = {{r.call, r.status}};
    const RunResult result = run(r.args);
    EXPECT_EQ(result.code, static_cast<int>(r.status)) << r.call;
    EXPECT_EQ(result.out, r.out) << r.call;
    // A refused start must not leave a test marked as running, or a later Ctrl+C would act on a
    // test that does not exist.
    EXPECT_EQ(RunningTest().state.load(), 0) << r.call;
  }
}

TEST_F(DiagTest, EchoAndLoopbackReports) {
  const std::string echo = "\nTest runs with default test pattern\n\nEcho test status:  \nTest pending. Polling for results...";
  const std::string endlessEcho =
      "\nTest runs Infinitely\nTest runs with default test pattern\n\nEcho test status:  \nTest pending. Polling for "
      "results...";
  const std::string loop =
      "\nTest to be run: Internal Loopback\nTest runs with default test pattern\n\nLoopback test status:  \nTest "
      "pending. Polling for results...";
  // Takes the answer by value and returns the changed copy, so it can wrap Done() inside a row.
  // The third argument, cycles, is the number of error cycles.
  auto with = [](Port::DiagAnswer a, uint32_t completed, uint32_t cycles, uint32_t xmit = 0, uint32_t recv = 0) {
    a.results.CompletedCycles = completed;
    a.results.Cycle = cycles;
    a.results.TransmitErrors = xmit;
    a.results.ReceiveErrors = recv;
    return a;
  };
  // A test that ran and failed ends with its result code, or 1 where the
  // result carries none.
  struct Row {
    std::vector<std::string> args;
    std::vector<Port::DiagAnswer> answers;
    std::string out;
    int code;
  };
  // An error line is printed when the total rises, not at each poll. In the second row the totals
  // are 1, 1, 3: the first poll reports 1, the second only adds a dot, the third reports 3.
  // Reports of endless runs leave out the completed cycles and give the time in words, 61000 ms as
  // 1 minute 1 second. Unlike POST, echo polls on through state 4, with a dot each time. A
  // loopback with no error cycles still fails on transmit or receive errors.
  const Row rows[] = {
      {{"echotest", kPortText, kTarget, "10", "0"}, {Running(), with(Done(0, 7), 10, 0)},
       echo + "\nTest running....\nEcho Test Succeeded; cycles complete = 10; time to execute = 7 ms.\n", 0},
      {{"echotest", kPortText, kTarget, "10", "0"}, {Running(1, 9), Running(1, 9), Running(3, 24), with(Done(0, 7), 10, 3)},
       echo + "\nError: Echo Failed encountered (total number of errors = 1)\n\nTest running....\n"
              "Error: Echo data did not match original data encountered (total number of errors = 3)\n"
              "\nEcho test failed; cycles complete = 10, error cycles = 3, time to execute = 7 ms.\n",
       1},
      {{"echotest", kPortText, kTarget, "10", "0"}, {with(Done(10, 3), 1, 1)},
       echo + "\nEcho test - Result = Error: Target Unreachable, cycles complete = 1; error cycles = 1; time to execute "
              "= 3 ms.\n",
       10},
      {{"echotest", kPortText, kTarget, "0", "0"}, {with(Done(9, 61000), 5, 2)},
       endlessEcho + "\nEcho test - Result = Error: Echo Failed, error cycles = 2; time to execute = 1 minute(s), 1 "
                     "second(s)\n\n",
       9},
      {{"echotest", kPortText, kTarget, "0", "0"}, {with(Done(0, 5000), 5, 2)},
       endlessEcho + "\nEcho Test failed; error cycles = 2; time to execute = 5 second(s)\n\n", 1},
      {{"echotest", kPortText, kTarget, "0", "0"}, {{0, Results(4)}, {0, Results(4)}, with(Done(0, 5000), 5, 0)},
       endlessEcho + "..\nEcho Test Succeeded; time to execute = 5 second(s)\n\n", 0},
      {{"loopbacktest", kPortText, "1", "4", "0"}, {with(Done(0, 9), 4, 0)},
       loop + "\nLoopback Test Succeeded; cycles complete = 4; time to execute = 9 ms\n", 0},
      {{"loopbacktest", kPortText, "1", "4", "0"}, {with(Done(0, 9), 4, 0, 1, 2)},
       loop + "\nLoopback Test Failed; xmt errors = 1; rcv errors = 2; time to execute = 9 ms\n", 1},
      {{"loopbacktest", kPortText, "1", "4", "0"}, {with(Done(5, 9), 2, 1)},
       loop + "\nLoopback - Result = Transmit Error, cycles complete = 2; error cycles = 1; time to execute = 9 ms\n",
       5},
      {{"loopbacktest", kPortText, "1", "4", "0"}, {Running(), {62, {}}},
       loop + "\nTest running....\nMGMTCORE ERROR 62 getting diagnostic results.\n", 62},
  };
  for (const Row& r : rows) {
    port().results = r.answers;
    const RunResult result = run(r.args);
    EXPECT_EQ(result.code, r.code) << r.out;
    EXPECT_EQ(result.out, r.out);
  }
}

// A PHY loopback that failed says a mezzanine adapter has no PHY when the
// transceiver cannot be read or names none.
TEST_F(DiagTest, FailedPhyLoopbackLooksForATransceiver) {
  const std::string note =
      "\nIf this is a mezzanine adapter, this error is expected, since there is no PHY on a mezzanine adapter.\n";
  // A buffer whose byte at offset 8 is not zero stands for a readable transceiver. The all-zero
  // buffer in the second row is read successfully but names none, so the note is expected there.
  std::vector<uint8_t> withSfp(948, 0);
  withSfp[8] = 3;
  struct Row {
    uint32_t diagStatus;
    std::vector<uint8_t> sff;
    uint32_t sffStatus;
    bool noted;
  };
  // The third row has good data but a failed read, and the status wins: the note is printed. The
  // last row cannot read a transceiver either, but its test passed, so there is nothing to
  // explain.
  const Row rows[] = {{1, withSfp, 0, false}, {1, std::vector<uint8_t>(948, 0), 0, true}, {1, withSfp, 2, true},
                      {0, {}, 2, false}};
  for (const Row& r : rows) {
    port().results = {Done(r.diagStatus)};
    port().sff = r.sff;
    lib().answers = {{"RM_GetSffData", r.sffStatus}};
    const RunResult result = run({"loopbacktest", kPortText, "4", "1", "0"});
    // Checks that the output ends with the note. The size is compared first because the
    // subtraction is unsigned and would wrap on an output shorter than the note.
    EXPECT_EQ(result.out.size() >= note.size() && result.out.compare(result.out.size() - note.size(), note.size(), note) == 0,
              r.noted)
        << result.out;
  }
}

TEST_F(DiagTest, DPortReportAndResultRefusals) {
  port().features[200] = 1;
  RM_DiagResultsDPort done{};
  // In the D_Port results the state is in Words[1], with the same numbers as for the other tests
  // (2 running, 6 finished), and the diagnostic status is in Words[5], as the state() helper below
  // uses them.
  done.Words[1] = 6;
  done.Result = 1;
  done.StageCount = 2;
  done.RoundTripLatency = 288;
  done.LinkDistance = 3;
  done.FrameSize = 2048;
  done.BuffersRequired = 12;
  done.Stages[0] = {0x0000D200, 64, 0};
  // Local bits 0x4 give CRC, and remote bits 0x5 give GENERIC and CRC. The phase therefore needs
  // two lines, the second with a remote error alone.
  done.Stages[1] = {0x0001D302, 0x4, 0x5};
  RM_DiagResultsDPort running{};
  running.Words[1] = 2;
  const std::string rule(81, '=');
  const std::string head = "\nRunning D_Port Tests. Please wait. Polling for results...";
  const std::string report =
      "\n\nD_Port Test Status:     Failed\nBuffers Required:       12\nFrame Size:             2048\n"
      "Round Trip Latency:     288  nanoseconds\nEstimated Cable Length: 3    meters\n\n" + rule +
      "\nTest Phase                Result    Latency   Local Errors   Remote Errors  \n" + rule + "\n" +
      PhaseLine("Electrical Loopback", "Passed", "64", "", "") +
      PhaseLine("Optical Loopback", "Failed", "n/a", "CRC", "GENERIC") + PhaseLine("", "", "", "", "CRC");
  // Only the overall result changes; the optical phase is still a failed one. The exit status and
  // the status line follow Result, not the phases.
  RM_DiagResultsDPort passed = done;
  passed.Result = 0;
  std::string passedReport = report;
  // find() gives the first "Failed", which is the one in the status line above the table. The
  // phase's own "Failed" must stay.
  passedReport.replace(passedReport.find("Failed"), 6, "Passed");
  auto state = [](uint32_t s, uint32_t diagStatus = 0) {
    RM_DiagResultsDPort r{};
    r.Words[1] = s;
    r.Words[5] = diagStatus;
    return r;
  };
  struct Row {
    std::vector<Port::DPortAnswer> answers;
    std::string out;
    int code;
  };
  // A failed poll's status becomes the exit status, with a text of its own for the known ones and
  // the number for others such as 3. State 8 returns the diagnostic status, or 1 when that is 0.
  // State 6 with a diagnostic status prints no report at all. State 4 is polled again and state 5
  // ends the command as canceled with 0.
  const Row rows[] = {
      {{{60, running}, {60, running}, {0, done}}, head + "\nTest running....." + report, 1},
      {{{0, passed}}, head + passedReport, 0},
      {{{0, state(4)}, {0, state(5)}}, head + ".\nD_Port Test Canceled\n", 0},
      {{{0, state(8)}}, head + "\nError: D_Port Test failed\n", 1},
      {{{0, state(8, 3)}}, head + "\nError: D_Port Test failed\n", 3},
      {{{0, state(6, 1)}}, head, 1},
      {{{248, {}}}, head + "\n\nError: D_Port Test is not supported on this adapter.\n", 248},
      {{{14, {}}}, head + "\n\nError: D_Port Test is not supported on this firmware.\n", 14},
      {{{251, {}}}, head + "\n\nError: D_Port Test is not supported on this hardware or firmware.\n", 251},
      {{{16, {}}}, head + "\n\nError: D_Port Test is not supported on this SFP.\n", 16},
      {{{204, {}}},
       head + "\n\nError: The switch does not support D-Port tests, or is not configured for dynamic D-Port mode\n", 204},
      {{{13, {}}}, head + "\n\nError: No SFP is installed in the port.\n", 13},
      {{{253, {}}}, head + "\n\nError: There appears to be no FC cable connecting the port to the switch.\n", 253},
      {{{64, {}}}, head + "\nError: Another diagnostic test is running. Please try again later.\n", 64},
      {{{3, {}}}, head + "\n\nMgmtcore Error 3 getting D_Port test results.\n", 3},
  };
  for (const Row& r : rows) {
    port().dportResults = r.answers;
    // The port is kept from row to row, so its poll count is set back for the new list of answers.
    port().dportPolls = 0;
    const uint64_t before = clock_.sleptMs();
    const RunResult result = run({"dporttest", kPortText});
    EXPECT_EQ(result.code, r.code) << r.out;
    EXPECT_EQ(result.out, r.out);
    // D_Port waits 1000 ms between polls, twice as long as POST, and again not after the last:
    // three answers take 2000 ms.
    EXPECT_EQ(clock_.sleptMs() - before, 1000u * (r.answers.size() - 1)) << r.out;
    EXPECT_EQ(RunningTest().state.load(), 0);
  }
}

// ---- Ctrl+C ----------------------------------------------------------------------------

// Ctrl+C while an echo test runs asks the adapter to cancel it and holds
// the console's thread until the command has printed its report; then the
// process ends (the handler answers false). POST is not interruptible.
TEST_F(DiagTest, CtrlCCancelsARunningEchoTest) {
  // No finishing answer is queued and the count is 0, so the run is meant to end through the
  // cancel alone, which switches the double to afterCancel with state 5.
  port().results = {Running()};
  port().afterCancel = Port::DiagAnswer{0, Results(5)};
  // Starts as true so that the false checked after the join can only have come from the handler.
  std::atomic<bool> handled{true};
  // Plays the console's own thread, while the command runs on the test's thread. It waits for the
  // test id to change from the value SetUp stored; an event sent earlier would find no test to
  // cancel. The limit uses the real clock, so a command that never starts a test cannot hang this
  // loop.
  std::thread console([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RunningTest().testId.load() == 0xFFFFFFFFu && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    handled = DiagConsoleCtrlHandler(plat::kCtrlCEvent);
  });
  const RunResult result = run({"echotest", kPortText, kTarget, "0", "0"});
  // The thread uses locals by reference and writes handled, so it must have ended before the
  // result is read or the test returns.
  console.join();
  EXPECT_FALSE(handled.load());
  EXPECT_EQ(result.code, 0);
  EXPECT_NE(result.out.find("\nTest being canceled. Stopping test...\n"), std::string::npos) << result.out;
  // A canceled test still goes through the normal report. With no errors counted it prints
  // Succeeded after Canceled and returns 0. The time is 0 seconds because the state 5 answer
  // carries no duration.
  const std::string end = "\nEcho Test Canceled\n\nEcho Test Succeeded; time to execute = 0 second(s)\n\n";
  // Stops the test here when the output is too short; otherwise the subtraction below would wrap
  // and substr would throw.
  ASSERT_GE(result.out.size(), end.size());
  EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end);
  EXPECT_TRUE(called("RM_DiagCancelDiagnostic" + on(",7")));
  EXPECT_EQ(RunningTest().state.load(), 0);
  // The id stays after the test has ended; it is the state that says nothing runs. So the id has
  // to be reset by hand before the next wait on it.
  EXPECT_EQ(RunningTest().testId.load(), 7u);

  // Other events are not ours; nor is a console event while POST runs.
  EXPECT_FALSE(DiagConsoleCtrlHandler(5));
  // Forgets the echo test's cancel, which would otherwise be found by the check at the end that
  // POST was not canceled.
  lib().calls.clear();
  // A long row of running answers keeps POST polling while the second thread gets its turn. On the
  // fake clock the 500 ms waits between them cost no real time, and the Done answer then ends the
  // run.
  port().results.assign(20000, Running());
  port().results.push_back(Done(0, 3));
  // Without this the second thread would see the 7 left by the echo test and send its event before
  // POST had started.
  RunningTest().testId.store(0xFFFFFFFFu);
  std::atomic<bool> duringPost{true};
  std::thread console2([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RunningTest().testId.load() == 0xFFFFFFFFu && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    duringPost = DiagConsoleCtrlHandler(plat::kCtrlCEvent);
  });
  const RunResult post = run({"posttest", kPortText});
  console2.join();
  EXPECT_EQ(post.code, 0);
  // The handler declines the event while POST runs, and the two checks after it show that this had
  // no effect: no cancel text in the output and no cancel call to the adapter.
  EXPECT_FALSE(duringPost.load());
  EXPECT_EQ(post.out.find("canceled"), std::string::npos);
  EXPECT_FALSE(called("RM_DiagCancelDiagnostic"));
}

}  // namespace
}  // namespace portcmdtest
