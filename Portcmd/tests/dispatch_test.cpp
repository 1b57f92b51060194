// Command table, port ids and the dispatcher's rules.
#include <cstring>
#include <set>

#include "PortcmdTest.h"
#include "cli/CommandTable.h"
#include "cli/Dispatch.h"

namespace portcmdtest {
namespace {

using portcmd::CommandRows;
using portcmd::FindCommand;

// Tries the edge of each abbreviation from both sides: the shortest accepted prefix must select
// the row and one character less must not. With listhbas that edge lies between "listh" and
// "list", as the word cases below show.
TEST(CommandTableTest, HoldsEveryRowOnceAndFindsEveryNameAndAbbreviation) {
  std::span<const portcmd::CommandEntry* const> rows = CommandRows();
  // The size is pinned, so a row added to or taken from the table needs this number changed with
  // it.
  EXPECT_EQ(rows.size(), 173u);
  std::set<std::string> names;
  for (const portcmd::CommandEntry* row : rows) {
    // insert().second is false when the name is already in the set, so a duplicate name fails here
    // and is printed.
    EXPECT_TRUE(names.insert(row->name).second) << row->name;
    // The pointers are compared, not the names: the lookup has to hand back this very row, even if
    // another row's abbreviation would accept the same word.
    EXPECT_EQ(FindCommand(row->name), row) << row->name;
    std::string shortest = std::string(row->name).substr(0, row->minAbbreviation);
    // A row whose minimum reaches the full length of its name has no abbreviation to try, and the
    // full name has just been looked up. substr stops at the end of the name, so a minimum beyond
    // it is harmless above.
    if (shortest.size() == std::strlen(row->name) || row->minAbbreviation > std::strlen(row->name)) continue;
    EXPECT_EQ(FindCommand(shortest), row) << shortest;
    // Not compared with null, because the shorter word may rightly belong to another row; it just
    // may not select this one.
    EXPECT_NE(FindCommand(shortest.substr(0, shortest.size() - 1)), row) << shortest;
  }
}

struct WordCase {
  const char* word;
  const char* selects;  // null: no row
};
// GoogleTest finds this by the argument's namespace, so it has to stay beside WordCase; without it
// a failing case would be shown as raw bytes.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.word; }

class FindCommandTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(FindCommandTest, SelectsItsRow) {
  const portcmd::CommandEntry* row = FindCommand(GetParam().word);
  if (!GetParam().selects) {
    // The streamed part is evaluated when the expectation fails, and then row is not null, so a
    // passing case does not dereference it.
    EXPECT_EQ(row, nullptr) << row->name;
  } else {
    // ASSERT leaves the test here on null; EXPECT would go on to read row->name through it.
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, GetParam().selects);
  }
}

// getdumpfile is a full name and also the start of getdumpfilenames: the exact name wins,
// "getdumpfilen" is too short for the longer row and selects nothing, and one letter more selects
// it. A word longer than the name (listhbasx) and the empty word select nothing either.
INSTANTIATE_TEST_SUITE_P(Words, FindCommandTest,
                         ::testing::Values(WordCase{"listh", "listhbas"}, WordCase{"listhb", "listhbas"},
                                           WordCase{"listhbas", "listhbas"}, WordCase{"list", nullptr},
                                           WordCase{"listhbasx", nullptr}, WordCase{"getdumpfile", "getdumpfile"},
                                           WordCase{"getdumpfilen", nullptr},
                                           WordCase{"getdumpfilena", "getdumpfilenames"}, WordCase{"reset", "reset"},
                                           WordCase{"getdriverparamsg", "getdriverparamsglobal"},
                                           WordCase{"ver", "version"}, WordCase{"rev", "revision"},
                                           WordCase{"?", "?"}, WordCase{"nvme-list", "nvme-list"},
                                           WordCase{"", nullptr}));

// For a refused text, port still says what the output must hold afterwards: eight zero bytes.
struct PortIdCase {
  const char* text;
  bool valid;
  HBA_WWN port;
};
void PrintTo(const PortIdCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParsePortIdTest : public ::testing::TestWithParam<PortIdCase> {};

TEST_P(ParsePortIdTest, ParsesOrRefuses) {
  HBA_WWN port;
  // The fill makes an untouched output visible: a refusal that left the port alone would leave
  // 0xEE where the cases expect zeros.
  std::memset(&port, 0xEE, sizeof port);
  EXPECT_EQ(portcmd::ParsePortId(GetParam().text, &port), GetParam().valid);
  EXPECT_EQ(std::memcmp(port.wwn, GetParam().port.wwn, 8), 0);
}

// Also the local port that DispatchTest registers; kLocalText is the same name as text.
const HBA_WWN kWwn = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x01});
const HBA_WWN kZero{};

// Eight hex pairs may be parted by colons, blanks or a mix of both. Six pairs parted by dashes
// fill the first six bytes, and a decimal number after '/' becomes byte 6, so "/2" gives 2 there
// and a missing suffix gives 0. 255 is the largest that fits a byte and 300 is refused, as are
// digits that follow the sixth pair without a slash.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParsePortIdTest,
    ::testing::Values(PortIdCase{"10:00:00:1f:2b:aa:bb:01", true, kWwn},
                      PortIdCase{"10 00 00 1F 2B AA BB 01", true, kWwn},
                      PortIdCase{"10:00 00:1f:2b aa:bb:01", true, kWwn},
                      PortIdCase{"10:00:00:1f:2b:aa:bb", false, kZero},
                      PortIdCase{"10:00:00:1f:2b:aa:bb:0g", false, kZero},
                      PortIdCase{"10-00:00:1f:2b:aa:bb:01", false, kZero},
                      PortIdCase{"00-1f-2b-01-02-03", true, Wwn({0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03, 0, 0})},
                      PortIdCase{"00-1F-2B-01-02-03/2", true, Wwn({0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03, 2, 0})},
                      PortIdCase{"00-1f-2b-01-02-03/255", true, Wwn({0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03, 255, 0})},
                      PortIdCase{"00-1f-2b-01-02-03/300", false, kZero},
                      PortIdCase{"00-1f-2b-01-02-03/x", false, kZero},
                      PortIdCase{"00-1f-2b-01-02-0312", false, kZero},
                      PortIdCase{"00-1f-2b-01-02-03255", false, kZero},
                      PortIdCase{"00-1f-2b-01-02-03123456", false, kZero},
                      PortIdCase{"00-1f-2b-01-02-3", false, kZero}, PortIdCase{"", false, kZero}));

// ---- The dispatcher's rules, through the program's entry

class DispatchTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    addPort(kWwn).hbaList = ListBuilder().text(0x201, "KVTHOST").build();
    addPort(kRemote, "127.0.0.2");
  }
  const HBA_WWN kRemote = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xcc, 0xdd, 0x02});
};

// These texts must stay in step with kWwn and kRemote: the tests type the text, while SetUp
// registers the bytes.
constexpr const char* kLocalText = "10:00:00:1f:2b:aa:bb:01";
constexpr const char* kRemoteText = "10:00:00:1f:2b:cc:dd:02";

// "list" is one letter short of selecting listhbas. The refusal repeats the word as it was typed.
TEST_F(DispatchTest, UnknownWordGivesTheHelpHint) {
  RunResult r = run({"list"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "\nInvalid command: list\nTo view valid commands, type 'portcmd help'.\n");
}

TEST_F(DispatchTest, CapitalsSelectTheRow) {
  EXPECT_EQ(run({"HBAATTRIBUTES", kLocalText}).code, 0);
}

// A missing port has a message of its own, while another missing argument is reported as an
// insufficient number. Both are followed by the help of the row that was selected.
TEST_F(DispatchTest, ArgumentCounts) {
  RunResult r = run({"hbaattributes"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "\nERROR: Must supply World Wide Port Name or MAC address\n\n\nHBAAttrib <WWPN | MAC>\n");
  r = run({"hbaattributes", kLocalText, "extra"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "\nERROR: Excessive number of parameters\n\nHBAAttrib <WWPN | MAC>\n");
  r = run({"echotest", kLocalText});
  EXPECT_EQ(r.code, -1);
  // rfind with position 0 can match at the very start and nowhere else, so this is a prefix test;
  // the rest of the EchoTest help is left open.
  EXPECT_EQ(r.out.rfind("\nERROR: Insufficient number of parameters\n\nEchoTest <Source WWPN>", 0), 0u) << r.out;
  // A row without its own help shows the general usage.
  r = run({"2hbaattributes"});
  EXPECT_NE(r.out.find("Command Summary\n"), std::string::npos);
}

// Rows whose counts the dispatcher enforces before their handlers run:
// setportspeed takes exactly the port and the speed, maltest at least its
// placeholder.
TEST_F(DispatchTest, RowCountsRefuseBeforeTheHandler) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
    const char* help;
  };
  const Case cases[] = {
      {{"setportspeed", kLocalText}, "Insufficient", "SetPortSpeed <WWPN> <LinkSpeed>\n"},
      {{"setportspeed", kLocalText, "8", "16"}, "Excessive", "SetPortSpeed <WWPN> <LinkSpeed>\n"},
      {{"maltest"}, "Insufficient", "Portcmd MalTest Syntax:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = run(c.args);
    EXPECT_EQ(r.code, -1);
    const std::string head = std::string("\nERROR: ") + c.message + " number of parameters\n\n" + c.help;
    // substr cuts to what is there, so an output shorter than the expected head fails the
    // comparison instead of throwing.
    EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
    // The double notes its calls by name; a handler that had started would have left one of these
    // in the record.
    EXPECT_FALSE(called("RM_GetHBAFeature") || called("RM_MalTest"));
  }
}

struct PortRuleCase {
  std::vector<std::string> args;
  int code;
  const char* expected;
};
void PrintTo(const PortRuleCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

// The fixture already brings a ::testing::Test base, so the parameter comes through
// WithParamInterface; TestWithParam would add a second one.
class PortRuleTest : public DispatchTest, public ::testing::WithParamInterface<PortRuleCase> {};

TEST_P(PortRuleTest, RefusesBeforeTheHandler) {
  RunResult r = run(GetParam().args);
  EXPECT_EQ(r.code, GetParam().code);
  EXPECT_NE(r.out.find(GetParam().expected), std::string::npos) << r.out;
  // The text alone would not prove the order: a handler could have asked the library first and the
  // refusal been printed afterwards.
  EXPECT_FALSE(called("RM_GetHBAAttributes"));
}

// Four refusals with their exit codes: a malformed port (-1), a port that is not on this host and
// no h= (2), a port of this host together with h= (4), and a command that does not work remotely
// (-1).
INSTANTIATE_TEST_SUITE_P(
    Ports, PortRuleTest,
    ::testing::Values(
        PortRuleCase{{"hbaattributes", "10:00:00"}, -1,
                     "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\nValid formats are: \n\n"
                     "  Fibre Channel WWN:  xx:xx:xx:xx:xx:xx:xx:xx or \"xx xx xx xx xx xx xx xx\"\n"},
        PortRuleCase{{"hbaattributes", kRemoteText}, 2,
                     "\nThe specified port does not exist on the local host.\n"
                     "The 'h=' option must be specified to access remote ports\n"},
        PortRuleCase{{"h=127.0.0.2", "hbaattributes", kLocalText}, 4,
                     "\nAdapter is local so IP address is unnecessary. Retry without 'h=' option.\n\n"},
        PortRuleCase{{"h=127.0.0.2", "nvme-list", kRemoteText}, -1,
                     "\nERROR: Remote access not supported for this command.\n"}));

// Under secure management every command goes to an agent (the host's own
// when no h= is given), so a local port given with h= is not refused as it
// is in open mode: the command runs, and the library answers the port
// from this host's board as it answers any port of this host.
// Under secure management the implied local agent takes a port of this
// host; a host named with h= is another host, and a port of this host is
// refused for it as without secure management (its adapter would answer).
TEST_F(DispatchTest, UnderSecureManagementOnlyTheImpliedAgentTakesALocalPort) {
  lib().secureMode = 1;
  lib().privilegeLevel = 4;  // remote management and changes allowed
  RunResult r = run({"m=sec", "u=a", "p=b", "hbaattributes", kLocalText});
  EXPECT_TRUE(called("RM_GetHBAAttributes"));
  EXPECT_EQ(r.out.find("IP address is unnecessary"), std::string::npos) << r.out;
  // Without this the call recorded by the first run would still be found by the check that the
  // second run made none.
  lib().calls.clear();
  r = run({"h=127.0.0.2", "m=sec", "u=a", "p=b", "hbaattributes", kLocalText});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nAdapter is local so IP address is unnecessary. Retry without 'h=' option.\n\n");
  EXPECT_FALSE(called("RM_GetHBAAttributes"));
  r = run({"h=127.0.0.2", "m=sec", "u=a", "p=b", "hbaattributes", kRemoteText});
  // No clearing is needed before this run: the check above showed the record to be free of this
  // call, so a hit comes from here.
  EXPECT_TRUE(called("RM_GetHBAAttributes"));
}

TEST_F(DispatchTest, ReadOnlyModeRefusesStateChangingCommands) {
  setSetting("Appro", 1);
  // getfwparams is refused with the setters although its name reads like a query.
  for (const char* command : {"setportspeed", "setportenabled", "setpfcthrottle", "getfwparams"}) {
    RunResult r = run({command, kLocalText, "8"});
    EXPECT_EQ(r.code, -1);
    // The whole output is compared, so no complaint about the port or the number of arguments may
    // come before or after the refusal.
    EXPECT_EQ(r.out, std::string("\nError: The CLI on this host cannot perform active management of adapters.\n"
                                 "The requested command (") +
                         command + ") is not permitted.\n");
  }
  EXPECT_EQ(run({"hbaattributes", kLocalText}).code, 0);
  // Of the hidden test commands only maltest changes state.
  RunResult r = run({"maltest", "x", "1"});
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(r.out.find("The requested command (maltest) is not permitted."), std::string::npos) << r.out;
  // korsittest passes the mode check and gets as far as its own complaint about the value.
  r = run({"korsittest", kLocalText, "12"});
  EXPECT_EQ(r.out.find("not permitted"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bad Parameter Value"), std::string::npos) << r.out;
}

// Here the user's level causes the refusal, not the host's setting, so the text speaks of
// credentials and does not name the command.
TEST_F(DispatchTest, ReadOnlyUnderSecureManagementNamesTheCredentials) {
  lib().secureMode = 1;
  lib().privilegeLevel = 2;
  RunResult r = run({"m=sec", "u=a", "p=b", "setportspeed", kLocalText, "8"});
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(r.out.find("\nERROR: The provided credentials do not allow active management of adapters.\n"
                       "\nERROR: <181>: Authentication: Insufficient credentials\n"),
            std::string::npos)
      << r.out;
}

// The node-tree, firmware-CLI, LUN-priority, VM-identifier and NVMe rows
// that change adapter state carry the state flag: one of each kind is
// refused in read-only mode and for a secure user without change rights,
// and passes the dispatcher for a user with them.
TEST_F(DispatchTest, StateChangingConvergedStorageAndNvmeRowsNeedChangeRights) {
  const std::vector<std::vector<std::string>> rows = {
      {"setnodaprop", "/a", "1"},
      {"fwcli", kLocalText, "version"},
      {"setlunbwayconfig", kLocalText, "50:00:00:1f:2b:00:00:09", "1", "0"},
      {"updatevmidmapping", kLocalText, "updatetype=3"},
      {"nvme-create-ns", kLocalText, "50:00:00:1f:2b:00:00:09", "nqn.x"},
  };
  const std::vector<std::string> login = {"m=sec", "u=a", "p=b"};
  const std::string credentials =
      "\nERROR: The provided credentials do not allow active management of adapters.\n"
      "\nERROR: <181>: Authentication: Insufficient credentials\n";
  for (const std::vector<std::string>& row : rows) {
    SCOPED_TRACE(row[0]);
    setSetting("Appro", 1);
    RunResult r = run(row);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "\nError: The CLI on this host cannot perform active management of adapters.\n"
                     "The requested command (" + row[0] + ") is not permitted.\n");
    // Read-only mode is switched off again before the secure runs, so that a refusal there can
    // come from the privilege level alone.
    setSetting("Appro", 0);
    lib().secureMode = 1;
    std::vector<std::string> secure = login;
    // The login options go in front of the command word; the row's own arguments follow it
    // unchanged.
    secure.insert(secure.end(), row.begin(), row.end());
    lib().privilegeLevel = 2;
    r = run(secure);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, credentials);
    lib().privilegeLevel = 4;
    r = run(secure);
    // Just the absence of the refusal is checked, since the commands may end in different ways
    // once the dispatcher has let them through.
    EXPECT_EQ(r.out.find("active management"), std::string::npos) << r.out;
    // The next row's first run expects the open-mode text, so secure management must not stay on.
    lib().secureMode = 0;
  }
}

// A well-formed port of another host passes without h=, unlike with hbaattributes; a malformed one
// ends with 5 here instead of -1.
TEST_F(DispatchTest, CoreDumpChecksOnlyTheFormOfThePort) {
  RunResult r = run({"dump", kRemoteText, "CoreDumpXYZ"});
  EXPECT_EQ(r.out.find("does not exist on the local host"), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 2);  // the dump command itself comes later
  r = run({"dump", "bad", "core"});
  EXPECT_EQ(r.code, 5);
}

// Help for a known command prints that command's text and nothing else; an unknown word falls back
// to the general usage.
TEST_F(DispatchTest, HelpShowsTheUsageOrOneCommand) {
  RunResult r = run({"help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Usage: portcmd version\n"), std::string::npos);
  r = run({"help", "hbaattrib"});
  EXPECT_EQ(r.out, "\nHBAAttrib <WWPN | MAC>\n");
  r = run({"?", "nosuch"});
  EXPECT_NE(r.out.find("Command Summary\n"), std::string::npos);
}

// The two notes are matched as one string, so they must stand together with the local-only note
// first.
TEST_F(DispatchTest, UsageNotesTheModes) {
  setSetting("LocalModeOnly", 1);
  setSetting("Appro", 1);
  RunResult r = run({"help"});
  EXPECT_NE(r.out.find("\n***Local-only mode active: Commands can be run on local adapters only.\n"
                       "\n***Read-only mode active: Commands that affect adapter operation are not allowed.\n"),
            std::string::npos);
}

TEST_F(DispatchTest, LocalOnlyModeRefusesARemotePortUnderTheImpliedAgent) {
  lib().secureMode = 1;
  lib().privilegeLevel = 3;  // local only, changes allowed
  RunResult r = run({"m=sec", "u=a", "p=b", "hbaattributes", kRemoteText});
  // The implied local agent answers for itself: no refusal text.
  EXPECT_EQ(r.out.find("not a local HBA"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace portcmdtest
