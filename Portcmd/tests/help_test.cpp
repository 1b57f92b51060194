// The help command's answers (a command, a group, the boot parameters) and
// the secure-management login of the command line.
#include <cstring>

#include "PortcmdTest.h"
#include "cli/CommandTable.h"
#include "cli/Usage.h"
#include "plat/registry.h"

namespace portcmdtest {
namespace {

// Expected texts are built from the same command table the program prints from, so rewording a
// row's help does not break these tests; what they pin is which rows a request selects, in which
// order, and the lines around them.
class HelpTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    // Some tests look rows up or print help directly, with no run before it, so the table is put
    // in order here.
    portcmd::SortCommandTable();
  }
  // The row is used unchecked: the name must be in the table and its row must have a help text,
  // which the row of help itself does not.
  static std::string HelpOf(const char* command) { return portcmd::FindCommand(command)->help; }
  static std::string Usage() {
    return std::string("\n") + portcmd::kUsageSyntaxText + portcmd::kCommandSummaryText;
  }
  // Counts exact matches, so the argument list belongs in the text, as in "RM_ExitLib()".
  size_t calls(const std::string& call) {
    size_t n = 0;
    for (const std::string& c : lib().calls) n += c == call;
    return n;
  }
};

TEST_F(HelpTest, WordsSelectACommandAGroupOrTheUsage) {
  std::string diagnostics = "\n";
  for (const char* name : {"dporttest", "echotest", "getbeacon", "getxcvrdata", "loadlist", "loopbacktest", "loopmap",
                           "pcidata", "posttest", "setbeacon", "wakeup"})
    diagnostics += HelpOf(name);
  // The order of names is the order of output. This group is not alphabetical: the retention
  // commands come before getdumpfilenames.
  std::string dumps = "\n";
  for (const char* name : {"deletedumpfiles", "dump", "getdumpdirectory", "setdumpdirectory", "getretentioncount",
                           "setretentioncount", "getdumpfilenames", "getdumpfile"})
    dumps += HelpOf(name);
  // Unlike the other groups, this one starts without a blank line.
  std::string dcb;
  for (const char* name : {"getdcbparams", "setdcbparam", "getpginfo", "setdcbpriority", "setcnapgbw"}) dcb += HelpOf(name);
  const std::string boot = "\nHelp BootParams [Param]\n\n" + HelpOf("enablebootcode") + HelpOf("getbootparams") +
                           HelpOf("setbootparams");
  struct Row {
    std::vector<std::string> words;
    std::string out;
  };
  // Case is ignored in the first word, and letters after a group's word are accepted ("wwnx"), but
  // a shortened one is not ("dia"). A full command name wins over a group: "dump" prints one row,
  // "dumps" the whole group. The boot parameter letter does keep its case: "L" names none and
  // prints nothing. Before such a letter "boot" is too short and gives the usage.
  const Row rows[] = {
      {{"Diag"}, diagnostics},
      {{"dia"}, Usage()},
      {{"boot"}, boot},
      {{"dump"}, "\n" + HelpOf("dump")},
      {{"dumps"}, dumps},
      {{"DCB"}, dcb},
      {{"posttest"}, "\n" + HelpOf("posttest")},
      {{"wwnx"}, "\n" + HelpOf("changewwn") + HelpOf("readwwn") + HelpOf("restorewwn")},
      {{"bootparams", "L"}, ""},
      {{"boot", "l"}, Usage()},
      {{"posttest", "x"}, Usage()},
      {{"a", "b", "c"}, Usage()},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"help"};
    args.insert(args.end(), r.words.begin(), r.words.end());
    const RunResult result = run(args);
    // Words that select nothing still exit 0; only the text tells them apart.
    EXPECT_EQ(result.code, 0) << r.words[0];
    EXPECT_EQ(result.out, r.out) << r.words[0];
  }
  // A literal on purpose: the rows above read their expectation from the table and would follow
  // any change in it.
  EXPECT_EQ(HelpOf("posttest"), "PostTest <WWPN>\n\n");
  const std::string list = run({"?", "BOOTPARAMS"}).out;
  const std::string head = "\n    Adapter Parameters\n\n       Parameter Name";
  const std::string tail = "       TargetID                OB      { Value }\n\n";
  EXPECT_EQ(list.substr(0, head.size()), head);
  // Must stop the test here: with a shorter list the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(list.size(), tail.size());
  EXPECT_EQ(list.substr(list.size() - tail.size()), tail);
}

// A command's help answers a request of no or one word; two words never
// name one command, so nothing is printed and the caller goes on.
TEST_F(HelpTest, CommandHelpAnswersOneWordOnly) {
  // The count is passed apart from the words and decides first: with 0 the word is still the
  // command to explain, and 2 or 3 is refused although "dump" and "posttest" have help. A result
  // of 0 means printed, -1 left to the caller.
  struct Row {
    int32_t words;
    const char* word;
    const char* next;
    int32_t result;
    std::string out;
  };
  const Row rows[] = {
      {0, "dump", nullptr, 0, "\n" + HelpOf("dump")},
      {1, "posttest", nullptr, 0, "\n" + HelpOf("posttest")},
      {1, "dumps", nullptr, -1, ""},
      {1, "help", nullptr, -1, ""},  // its row has no help text of its own
      {2, "dump", "x", -1, ""},
      {3, "posttest", "x", -1, ""},
  };
  for (const Row& r : rows) {
    // The function is called without run, so its output is caught here, anew for each row.
    Capture capture;
    EXPECT_EQ(portcmd::PrintCommandHelp(r.words, r.word, r.next), r.result) << r.words << " " << r.word;
    EXPECT_EQ(capture.text(), r.out) << r.words << " " << r.word;
  }
}

// Every command's help prints as its row stores it, never through a
// format: a '%' in a help text is shown as written.
TEST_F(HelpTest, EveryHelpTextPrintsAsStored) {
  for (const portcmd::CommandEntry* row : portcmd::CommandRows()) {
    // Building the expected string from a null help would be undefined behaviour.
    if (row->help == nullptr) continue;
    const RunResult r = run({"help", row->name});
    EXPECT_EQ(r.code, 0) << row->name;
    EXPECT_EQ(r.out, std::string("\n") + row->help) << row->name;
  }
}

TEST_F(HelpTest, CimModeHelpPointsToTheGuide) {
  // The command line below gives only the host and m=cim; user, password, namespace and port are
  // stored as defaults beforehand.
  const char* key = "SOFTWARE\\Korvat\\SVManager\\CimDefaults";
  for (const char* name : {"UserName", "Password", "NameSpace"})
    plat::reg::setString(plat::reg::Hive::LocalMachine, key, name, "x");
  plat::reg::setString(plat::reg::Hive::LocalMachine, key, "PortNumber", "5989");
  const RunResult r = run({"h=127.0.0.9", "m=cim", "help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nHelp is available via the standard Help command (portcmd help).\n"
            "\nPlease refer Solvanta Manager Application user guide for\n"
            "the list of commands supported via CIM interface.\n");
}

// The detail of one boot parameter leaves the library and ends the
// program, in the shell too; a character that names none prints nothing.
TEST_F(HelpTest, BootParameterDetailEndsTheProgram) {
  RunResult r = run({"help", "bootparams", "l"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nLinkSpeed               All     { 0, 1, 2, 4, 8 }\n    0: Auto\n    1: 1 Gbs\n    2: 2 Gbs\n"
            "    4: 4 Gbs\n    8: 8 Gbs\n\n");
  // Checked before the runs below, so the one exit call belongs to this request.
  EXPECT_EQ(calls("RM_ExitLib()"), 1u);
  const std::pair<const char*, const char*> firsts[] = {
      {"a", "AutoScan "}, {"b", "BootTargetScan "}, {"d", "DevicePathSelection "}, {"p", "PlogiRetryTimer "},
      {"topo", "Topology "}};
  // Only the start of each detail is compared; the 1 added to the length covers the leading
  // newline. "bootp" is long enough to stand for bootparams.
  for (const auto& [word, head] : firsts) EXPECT_EQ(run({"help", "bootp", word}).out.substr(0, 1 + std::strlen(head)),
                                                     std::string("\n") + head)
      << word;
  // The second shell line is a probe: had the shell read on, version would have left its call in
  // the record.
  r = run({"shell"}, "help bootparams t\nversion\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("    3: PTP\n\n"), std::string::npos) << r.out;
  EXPECT_FALSE(called("RM_GetAllVersions")) << "the program ended with the detail";
}

// ---- secure-management login --------------------------------------------------

class LoginTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    lib().secureMode = 1;
  }
};

TEST_F(LoginTest, TheOptionAloneAsksWithEmptyCredentials) {
  // No command follows the option, yet the failed login decides the exit status and no usage is
  // printed.
  const RunResult r = run({"m=sec"});
  EXPECT_EQ(r.code, 165);
  EXPECT_EQ(r.out, "\nERROR: User authorization error.\n\nERROR: <165>: Authentication credentials bad\n");
  EXPECT_EQ(lib().lastUser, "");
  EXPECT_EQ(lib().lastPassword, "");
}

// The credentials follow m=sec in their order: a password before the user
// name is taken, the user name after it is not, and the login fails.
TEST_F(LoginTest, CredentialsAreTakenInTheirOrder) {
  RunResult r = run({"m=sec", "u=Admin", "p=Secret1", "version"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(lib().lastUser, "Admin");
  EXPECT_EQ(lib().lastPassword, "Secret1");
  // The password must not be echoed in the output.
  EXPECT_EQ(r.out.find("Secret1"), std::string::npos);
  r = run({"m=sec", "p=Secret1", "u=Admin", "version"});
  EXPECT_EQ(r.code, 165);
  EXPECT_EQ(r.out, "\nERROR: User authorization error.\n\nERROR: <165>: Authentication credentials bad\n");
  // The user name is empty again, not left from the first run, which shows that a second login was
  // made with the password alone.
  EXPECT_EQ(lib().lastUser, "");
  EXPECT_EQ(lib().lastPassword, "Secret1");
}

TEST_F(LoginTest, RightsSetTheModes) {
  const char* remotePort = "10:00:00:1f:2b:cc:dd:02";
  addPort(kPort);
  addPort(Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xcc, 0xdd, 0x02}), "127.0.0.2");
  const std::string readOnly = "\nERROR: The provided credentials do not allow active management of adapters.\n";
  const std::string localOnly = "\nERROR: The provided credentials do not allow management of remote adapters.\n";
  struct Row {
    uint32_t rights;
    bool remote, changes;
  };
  // Remote access and changes are separate rights: 2 grants only the first, 3 only the second, 4
  // both. The unlisted value 9 must grant neither, like 1.
  const Row rows[] = {{1, false, false}, {2, true, false}, {3, false, true}, {4, true, true}, {9, false, false}};
  for (const Row& r : rows) {
    lib().privilegeLevel = r.rights;
    // Each run tests one right: this one only reads, but on another host, while setbeacon changes
    // a local port. With rights 2 the first shows no refusal and the second prints the read-only
    // error and returns -1.
    const RunResult remote = run({"h=127.0.0.2", "m=sec", "u=a", "p=b", "hbaattributes", remotePort});
    // Only the refusal text is looked for, so a permitted command may still end in some other
    // error.
    EXPECT_EQ(remote.out.find(localOnly) == std::string::npos, r.remote) << r.rights << ": " << remote.out;
    const RunResult change = run({"m=sec", "u=a", "p=b", "setbeacon", kPortText, "1"});
    EXPECT_EQ(change.out.find(readOnly) == std::string::npos, r.changes) << r.rights << ": " << change.out;
    EXPECT_EQ(change.code == -1, !r.changes) << r.rights;
  }
}

}  // namespace
}  // namespace portcmdtest
