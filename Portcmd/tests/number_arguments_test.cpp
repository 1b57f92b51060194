// Number arguments are read whole: across the command table, an argument
// with characters after its number ("5x") gets the command's answer for a
// bad value, and nothing is sent.
#include <string>
#include <vector>

#include "PortcmdTest.h"
#include "commands/NumberArgs.h"
#include "plat/clock.h"

namespace portcmdtest {
namespace {

constexpr const char* kSwitchWwn = "ff:ff:ff:ff:ff:ff:ff:ff";
constexpr const char* kGoodPassword = "Secret-Pass-12";

// The fixture gives the double one port with a capability list and a feature entry, so that a
// refusal in the command table comes from the argument and not from an empty port.
class NumberArguments : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    rmdouble::Port& p = addPort(kPort);
    p.hbaList = ListBuilder().u32(0x22A, 0).u64(0x226, 0x4).build();
    p.features = {{18, 1}};
  }
  // The order of these two members matters: scoped_ is built from clock_, and members are
  // destroyed in reverse order, so the clock outlives the object that refers to it.
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

// The one reading of a decimal argument every command shares.
TEST(WholeDecimal, TheWholeTextOrNone) {
  struct Row {
    const char* text;
    std::optional<int64_t> value;
  };
  // A leading blank, a sign and leading zeros are accepted, and "007" is decimal 7. "0x10" stops
  // being decimal at the x, a trailing blank counts as a leftover character, "" and "-" hold no
  // digit, and twenty nines are beyond the int64_t maximum of about 9.2e18.
  const Row rows[] = {{"30", 30},         {" 7", 7},          {"+2", 2},          {"-5", -5},
                      {"007", 7},         {"30x", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
                      {"0x10", std::nullopt}, {"1 ", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const Row& row : rows) EXPECT_EQ(portcmd::commands::WholeDecimal(row.text), row.value) << row.text;
}

TEST_F(NumberArguments, TrailingCharactersAreRefusedBeforeAnythingIsSent) {
  struct Row {
    std::vector<std::string> args;
    int code;
    // Compared as a prefix, so text printed after the refusal does not matter to the row.
    std::string out;  // the output's first lines
    std::string unsent;  // the call the refusal keeps back
  };
  const std::string port = kPortText;
  // This command echoes its arguments before it checks them, so the expected output starts with
  // the echo, bad bus value included, and the error follows it.
  const std::string bindings = "\nSet Persistent Binding for " + port + " P D 0x10200 3x 0\n\n";
  // A row has one bad number among otherwise plausible arguments, so the expected message shows
  // which argument was refused. Two rows go beyond a trailing letter: "0x" is a digit followed by
  // x with nothing after it, and the second getlunlist row is digits throughout yet gets the same
  // answer as "1x". The exit code is 21 for setdriverparam and 1 for the others.
  const std::vector<Row> rows = {
      {{"setdriverparam", port, "L", "T", "QueueDepth", "12abc"},
       21,
       "\nSet Driver Parameter QueueDepth=12abc (L T) for " + port +
           "\n\n\nERROR: PORTCMD_SetDriverParam: Invalid parameter value 12abc.  Input as decimal, prefix with 0x to "
           "input as hex.\n",
       "RM_SetDriverParam"},
      {{"echotest", port, "20:00:00:1f:2b:00:00:09", "5x", "0"}, 1, "Error: invalid 'Count' used. \n",
       "RM_DiagEchoTest"},
      {{"loopbacktest", port, "1x", "1", "0"}, 1, "Error: invalid 'Type' used. \n", "RM_DiagLoopBackTest"},
      {{"setbeacon", port, "1x"}, 1, "error: beacon state must be either a '0' (Off) or a '1' (On).\n",
       "RM_DiagBeacon("},
      {{"setlunmask", port, kTargetText, "1x", "0", "1", "A"}, 1, "\nERROR: Bad Parameter Value\n\n", "RM_SetLunMask"},
      {{"getlununmaskbyhba", port, "0x"}, 1, "\nERROR: Bad Parameter Value\n\n", "RM_GetLunUnMaskByHba"},
      {{"setoaslunstate", port, kTargetText, "5x", "1", "0"}, 1, "\nERROR: Bad Parameter Value\n\n",
       "RM_SetOAS"},
      {{"getlunlist", port, kTargetText, "1x"}, 1, "\nERROR: Invalid parameter\n\n", "RM_GetLunList"},
      {{"getlunlist", port, kTargetText, "100000001"}, 1, "\nERROR: Invalid parameter\n\n", "RM_GetLunList"},
      {{"setdebugtraces", "106x", "2"}, 1, "\nERROR: Bad Parameter Value\n\n", "RM_SetDebugTraces"},
      {{"maltest", "x", "21x", "tag"}, 1, "\n\nERROR: Bad Parameter Value\n\n", "RM_MalTest"},
      {{"getxcvrdata", port, "1x"}, 1, "\nERROR: Data type parameter must = '1' (formatted) or '2' (raw).\n",
       "RM_GetSffData"},
      {{"setpersistentbinding", port, "P", "D", "0x10200", "3x", "0"}, 1,
       bindings + "\nERROR: PORTCMD_SetPersistentBinding: Invalid bus value <3x>\n", "RM_SetPersistentBinding"},
      {{"removepersistentbinding", port, "D", "0x10200", "0", "3x"}, 1,
       "\nRemove Persistent Binding for " + port +
           " D 0x10200 0 3x\n\n\nERROR: PORTCMD_RemovePersistentBinding: Invalid target value <3x>\n",
       "RM_RemovePersistentBinding"},
      {{"setpassword", port, kSwitchWwn, "1x", "3", "0", "1", kGoodPassword}, 1,
       "\nSet authentication password for " + port + " and " + kSwitchWwn +
           ".\n\nERROR: Flag parameter must = '1' (local) or '2' (remote).\n",
       "RM_SetAuthenticationPassWord"},
      {{"setauthconfig", port, kSwitchWwn, "3", "0", "timeout", "30x"}, 1,
       "\nSet authentication configuration for " + port + " and " + kSwitchWwn +
           "\n\nERROR: value passed in for timeout must be between 20 and 999; value = 30x.\n",
       "RM_SetAuthenticationConfig"},
      {{"setauthconfig", port, kSwitchWwn, "3", "0", "re-authentication-interval", "20m"}, 1,
       "\nSet authentication configuration for " + port + " and " + kSwitchWwn +
           "\n\nERROR: value passed in for re-authentication interval must be between 10 and 3600 minutes or '0' "
           "to disable; value = 20m.\n",
       "RM_SetAuthenticationConfig"},

  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    // The double keeps its calls from one run to the next, so they are dropped here; otherwise a
    // call from an earlier row could be taken for this one's.
    lib().calls.clear();
    const RunResult r = run(row.args);
    EXPECT_EQ(r.code, row.code);
    // If the output is shorter than expected, substr returns what there is and the comparison
    // fails instead of throwing.
    EXPECT_EQ(r.out.substr(0, row.out.size()), row.out);
    EXPECT_FALSE(called(row.unsent)) << r.out;
  }
}

}  // namespace
}  // namespace portcmdtest
