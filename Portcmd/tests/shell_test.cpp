// Shell mode.
#include <cstring>

#include "PortcmdTest.h"
#include "cli/RunState.h"
#include "cli/Shell.h"

namespace portcmdtest {
namespace {

// Scripts are fed to the shell command as standard input, and the tests look for prompts, command
// output and refusals in the captured text. The fixture adds one local port, whose address is this
// text, so that setport can succeed and later commands can be given that port. SplitShellLine,
// which cuts a line into arguments, is also called directly with a table of lines.
constexpr const char* kWwnText = "10:00:00:1f:2b:aa:bb:01";

class ShellTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    // These bytes must spell the same address as kWwnText, or setport would refuse it as not on
    // the local host.
    rmdouble::Port& port = addPort(Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x01}));
    // hbaattributes prints attribute 0x201 as its Host Name line, which the tests take as the sign
    // that the command really ran.
    port.hbaList = ListBuilder().text(0x201, "KVTHOST").build();
    port.portList = ListBuilder().u32(0x320, 0).build();
    port.statisticsList = ListBuilder().u64(0x402, 7).build();
  }
};

// hbaattributes is typed without a port, so the address in its heading must come from setport. The
// prompt shows the same address.
TEST_F(ShellTest, SetportGivesCommandsTheirPortAndTimerOffHidesTheRunTime) {
  RunResult r = run({"shell"}, std::string("setport ") + kWwnText + "\ntimer off\nhbaattributes\nexit\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(std::string("\nPORTCMD ") + kWwnText + ">"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(std::string("\nHBA Attributes for ") + kWwnText + "\n\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Host Name                     : KVTHOST\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Execute Time"), std::string::npos);
}

// A script written with CR LF line ends runs as one with LF ends: the CR
// is not part of the last argument (exit ends the shell, so the line after
// it is not run).
TEST_F(ShellTest, CrLfLinesRunAsLfLines) {
  RunResult r = run({"shell"}, std::string("setport ") + kWwnText + "\r\ntimer off\r\nhbaattributes\r\nexit\r\nnosuch\r\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(std::string("\nPORTCMD ") + kWwnText + ">"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Host Name                     : KVTHOST\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Execute Time"), std::string::npos) << r.out;
  // Catches two failures at once: a CR left on a command word, and a shell that runs on past exit
  // to the last line.
  EXPECT_EQ(r.out.find("Invalid command"), std::string::npos) << r.out;
}

TEST_F(ShellTest, TimerIsOnAtStart) {
  // The script has no exit; the end of the input ends the shell.
  RunResult r = run({"shell"}, "nosuch\n");
  // The measured time varies, so the text before and after the number is checked in two steps.
  EXPECT_NE(r.out.find("\nInvalid command: nosuch\nTo view valid commands, type 'help'.\n\nExecute Time: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" ms.\n"), std::string::npos);
}

// setport without an address clears the port and brings back the bare prompt. timer without a word
// is not taken as a built-in and ends as an invalid command, while a wrong word gets the timer's
// own message. EXIT shows that letter case does not matter.
TEST_F(ShellTest, BuiltIns) {
  RunResult r = run({"shell"}, "setport\ntimer\ntimer maybe\nsetport bad\nEXIT\nhelp\n");
  // Lines that fail inside the shell do not change its exit code.
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Current port address cleared.\n\nPORTCMD>"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nInvalid command: timer\n"), std::string::npos);
  EXPECT_NE(r.out.find("Valid timer commands are on or off!\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nERROR: Invalid format for World Wide Port Name or MAC Address\n"), std::string::npos);
  // EXIT ended the shell before help.
  EXPECT_EQ(r.out.find("Command Summary"), std::string::npos);
}

TEST_F(ShellTest, ExplicitPortWinsAndOtherFirstArgumentsGetTheSetPort) {
  RunResult r = run({"shell"}, std::string("setport 10:00:00:1f:2b:00:00:09\n") +
                                   "hbaattributes " + kWwnText + "\nexit\n");
  // hbaattributes names its own port, so it works although the setport before it was refused.
  EXPECT_NE(r.out.find(std::string("HBA Attributes for ") + kWwnText), std::string::npos) << r.out;

  // setport of a port that is not local is refused and leaves no port set.
  EXPECT_NE(r.out.find("does not exist on the local host"), std::string::npos);

  r = run({"shell"}, std::string("setport ") + kWwnText + "\nportstatistics clear\nexit\n");
  // "clear" is not a port: the set port goes first, and the clear request
  // is refused without both features.
  EXPECT_TRUE(called("RM_GetPortAttributes(local,10:00:00:1f:2b:aa:bb:01)"));
  EXPECT_FALSE(called("RM_Clear10GBaseTCounter"));
}

// 4094 characters and the line feed make 4095 bytes, which one read still takes. With 4095
// characters the line feed is left over for the next read, and the line counts as too long.
TEST_F(ShellTest, LineLengths) {
  std::string longest(4094, 'x');
  std::string tooLong(4095, 'y');
  RunResult r = run({"shell"}, longest + "\n" + tooLong + "\n");
  // The line is accepted, but the message shows just the first 255 characters of the command word.
  EXPECT_NE(r.out.find("\nInvalid command: " + std::string(255, 'x') + "\n"), std::string::npos);
  // The long line is refused; its remainder (the line feed) is the next line, skipped.
  EXPECT_NE(r.out.find("input overflow!\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Invalid command: yyy"), std::string::npos);
}

// A NUL refuses its own line only: the next line runs.
TEST_F(ShellTest, LineWithNulIsRefusedAlone) {
  using namespace std::string_literals;
  // The s suffix keeps the text after a NUL, where a plain C string would end. The NUL stands
  // inside a word, alone on its line and at the end of a word.
  const std::string inputs[] = {"ver\0sion\nnosuch\n"s, "\0\nnosuch\n"s, "nosuch\0\nnosuch\n"s};
  for (const std::string& input : inputs) {
    RunResult r = run({"shell"}, input);
    EXPECT_EQ(r.code, 0);
    const std::string refused = "\nPORTCMD>input overflow!\n\nPORTCMD>\nInvalid command: nosuch\n";
    EXPECT_NE(r.out.find(refused), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Invalid command: ver"), std::string::npos) << r.out;
    // First and last match being the same means one match. The third input needs this, as its
    // refused line also says nosuch.
    EXPECT_EQ(r.out.find("Invalid command: nosuch"), r.out.rfind("Invalid command: nosuch")) << r.out;
  }
}

struct SplitCase {
  const char* line;
  std::vector<std::string> arguments;  // empty with a message: refused
  // Null for a line that splits; otherwise the complete text printed.
  const char* message;
};
// googletest calls this to show the parameter of a failing case as its line.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class SplitShellLineTest : public PortcmdTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitShellLineTest, SplitsOrRefuses) {
  // SplitShellLine takes a writable char*, so the constant text is copied; the copy stays alive
  // until the arguments have been compared.
  std::string line = GetParam().line;
  char* outText = nullptr;
  size_t outSize = 0;
  portcmd::Con().out = open_memstream(&outText, &outSize);
  std::vector<char*> arguments;
  bool ok = portcmd::SplitShellLine(line.data(), &arguments);
  // Closing the memory stream brings outText and outSize up to date, so it must come before they
  // are read. The buffer then belongs to the caller, who frees it.
  std::fclose(portcmd::Con().out);
  std::string out(outText, outSize);
  std::free(outText);
  EXPECT_EQ(ok, GetParam().message == nullptr);
  if (ok) {
    std::vector<std::string> got(arguments.begin(), arguments.end());
    EXPECT_EQ(got, GetParam().arguments);
  } else {
    EXPECT_EQ(out, GetParam().message);
  }
}

// Runs of blanks and tabs separate once, and trailing ones add nothing, but a leading blank yields
// an empty first argument: " lead" gives "" and "lead". A quote may open only at the start of an
// argument and must be followed by a blank or the line's end. An empty pair of quotes is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitShellLineTest,
    ::testing::Values(SplitCase{"hbaattributes  10:00\t x", {"hbaattributes", "10:00", "x"}, nullptr},
                      SplitCase{"a \"b c\" d", {"a", "b c", "d"}, nullptr},
                      SplitCase{"a \"b c\"", {"a", "b c"}, nullptr},
                      SplitCase{" lead", {"", "lead"}, nullptr},
                      SplitCase{"trail  ", {"trail"}, nullptr},
                      SplitCase{"a \"\" b", {}, "Badly quoted argument!"},
                      SplitCase{"a b\"c", {}, "Badly quoted argument!"},
                      SplitCase{"a \"b\"c", {}, "Badly quoted argument!"},
                      SplitCase{"a \"b c", {}, "Missing quote in argument!"}));

// The limit is 255 arguments, the command word included: 256 are refused, and 255 reach the
// dispatcher, which then rejects the command "a".
TEST_F(ShellTest, TooManyArguments) {
  std::string line;
  for (int i = 0; i < 256; ++i) line += "a ";
  RunResult r = run({"shell"}, line + "\nexit\n");
  EXPECT_NE(r.out.find("Too many arguments!"), std::string::npos);
  line.clear();
  for (int i = 0; i < 255; ++i) line += "a ";
  r = run({"shell"}, line + "\nexit\n");
  EXPECT_EQ(r.out.find("Too many arguments!"), std::string::npos);
  EXPECT_NE(r.out.find("\nInvalid command: a\n"), std::string::npos);
}

}  // namespace
}  // namespace portcmdtest
