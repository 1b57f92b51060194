// The DH-CHAP commands against the recording double: the checks every
// command starts with, the configuration's parameters and defaults, the
// password records (and that no password text is ever shown), and the
// state printer.
#include <cstring>

#include "PortcmdTest.h"
#include "plat/clock.h"

namespace portcmdtest {
namespace {

constexpr const char* kSwitch = "ff:ff:ff:ff:ff:ff:ff:ff";
constexpr const char* kPassword = "Secret-Pass-12";  // 14 characters

class AuthCommands : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    port_->hbaList = ListBuilder().u32(0x22A, 0).u64(0x226, 0x4).build();
    port_->features = {{18, 1}};
  }
  const rmdouble::Port& port() { return lib().ports.front(); }
  RunResult set(const char* parameter, const char* value) {
    return run({"setauthconfig", kPortText, kSwitch, "1", kPassword, parameter, value});
  }
  // The configuration as getauthconfig prints it.
  std::string shown() {
    const std::string out = run({"getauthconfig", kPortText, kSwitch}).out;
    return out.substr(out.find("\nAuthentication configuration:"));
  }
  rmdouble::Port* port_ = nullptr;
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

constexpr const char* kDefaults =
    "\nAuthentication configuration:\n\n     mode :              disabled\n     timeout :           45 seconds\n"
    "     bi-directional :    disabled\n     hash-priority :     md5 : sha1\n"
    "     dh-priority :       2048 : 1536 : 1280 : 1024 : Null\n     re-authentication : disabled\n\n";

TEST_F(AuthCommands, WithoutAConfigurationTheDefaultsAreShownAndTheStatusIs70) {
  const RunResult r = run({"getauthconfig", kPortText, kSwitch});
  EXPECT_EQ(r.code, 70);
  EXPECT_EQ(r.out, "\nDHCHAP Authentication configuration does not exist for specified HBA.\n"
                   "\nDefault configuration applies and is displayed here:\n\n" +
                       std::string(kDefaults));
}

// Each command refuses a destination other than the switch, after the
// support checks, with nothing sent.
TEST_F(AuthCommands, OnlyTheSwitchIsADestination) {
  struct Row {
    std::vector<std::string> args;
  };
  const char* other = "20:00:00:1f:2b:00:00:09";
  const std::vector<Row> rows = {{{"getauthconfig", kPortText, other}},
                                 {{"initiateauth", kPortText, other}},
                                 {{"getauthstatus", kPortText, other}},
                                 {{"setpassword", kPortText, other, "1", "3", "0", "1", kPassword}},
                                 {{"deleteauthconfig", kPortText, other, "3", "0"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    lib().calls.clear();
    const RunResult r = run(row.args);
    EXPECT_EQ(r.code, 86);
    EXPECT_NE(r.out.find("\nError: DHCHAP supported for HBA-to-switch only.\nDestination wwn parameter must be set to "
                         "ff:ff:ff:ff:ff:ff:ff:ff (indicating switch).\n"),
              std::string::npos);
    EXPECT_FALSE(called("RM_GetAuthenticationConfig") || called("RM_InitiateAuthentication") ||
                 called("RM_SetAuthenticationPassWord") || called("RM_DeleteAuthenticationConfig"));
  }
  // A driver without DH-CHAP is reported first; feature 18 off before that.
  port_->hbaList = ListBuilder().u32(0x22A, 0).u64(0x226, 0).build();
  RunResult r = run({"initiateauth", kPortText, other});
  EXPECT_EQ(r.code, 86);
  EXPECT_EQ(r.out, "\nInitiate authentication for 10:00:00:1f:2b:aa:bb:01\n"
                   "\nError: This HBA's device driver does not support DHCHAP.\n");
  port_->features = {{18, 0}};
  r = run({"initiateauth", kPortText, kSwitch});
  EXPECT_EQ(r.code, 251);
}

TEST_F(AuthCommands, ParametersAreCheckedAndWritten) {
  struct Row {
    const char* parameter;
    const char* value;
    int code;
    const char* line;  // the refusal, or a line of the configuration shown afterwards
  };
  const Row rows[] = {
      {"timeout", "19", 1, "\nERROR: value passed in for timeout must be between 20 and 999; value = 19.\n"},
      {"timeout", "1000", 1, "\nERROR: value passed in for timeout must be between 20 and 999; value = 1000.\n"},
      // A number past 32 bits does not wrap into the range.
      {"timeout", "4294967316", 1,
       "\nERROR: value passed in for timeout must be between 20 and 999; value = 4294967316.\n"},
      {"timeout", "-4294967266", 1,
       "\nERROR: value passed in for timeout must be between 20 and 999; value = -4294967266.\n"},
      {"timeout", "20", 0, "     timeout :           20 seconds\n"},
      {"timeout", "999", 0, "     timeout :           999 seconds\n"},
      {"dh-priority", "4321", 0, "     dh-priority :       1536 : 1280 : 1024 : Null\n"},
      {"dh-priority", "123456", 1,
       "\nERROR: value passed in for DH Group priority must be between 1 and 5 digits; 6 digits entered.\n"},
      {"dh-priority", "406", 1,
       "\nERROR: invalid parameter passed in for DH group priority setting. Valid entries are ascii digits between 1 "
       "and 5 only.\n"},
      {"hash-priority", "sha1", 0, "     hash-priority :     sha1 : md5\n"},
      {"re-authentication-interval", "9", 1,
       "\nERROR: value passed in for re-authentication interval must be between 10 and 3600 minutes or '0' to "
       "disable; value = 9.\n"},
      {"re-authentication-interval", "4294967306", 1,
       "\nERROR: value passed in for re-authentication interval must be between 10 and 3600 minutes or '0' to "
       "disable; value = 4294967306.\n"},
      {"re-authentication-interval", "3600", 0, "     re-authentication-interval : 3600 minutes.\n"},
      {"re-authentication-interval", "0x", 0, "     re-authentication : disabled\n"},
      {"mode", "enabled", 1,
       "\nERROR: Local password must be set before changing mode to enabled or passive; mode change request "
       "rejected.\n"},
      {"Mode", "disabled", 1, "\nERROR: invalid authentication parameter passed in = Mode.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.parameter) + " " + row.value);
    const RunResult r = set(row.parameter, row.value);
    EXPECT_EQ(r.code, row.code);
    if (row.code == 0) {
      EXPECT_EQ(r.out, "\nSet authentication configuration for 10:00:00:1f:2b:aa:bb:01 and ff:ff:ff:ff:ff:ff:ff:ff\n"
                       "\nSuccess setting authentication configuration.\n");
      EXPECT_NE(shown().find(row.line), std::string::npos);
    } else {
      EXPECT_NE(r.out.find(row.line), std::string::npos);
    }
  }
  // "default" writes the defaults whatever is stored.
  EXPECT_EQ(run({"setauthconfig", kPortText, kSwitch, "3", "0", "default"}).code, 0);
  EXPECT_EQ(shown(), kDefaults);
  // With a local password the mode may change.
  port_->localPasswordType = 1;
  EXPECT_EQ(set("mode", "passive").code, 0);
  EXPECT_NE(shown().find("     mode :              passive\n"), std::string::npos);
}

// A refused password costs three seconds (on the clock); a refused flag
// does not; the texts never appear.
TEST_F(AuthCommands, PasswordRecordsAndTheirRefusals) {
  struct Row {
    std::vector<std::string> args;
    uint64_t pauseMs;
    const char* line;
  };
  const std::vector<Row> rows = {
      {{"setauthconfig", kPortText, kSwitch, "1", "Short-Pass1", "timeout", "30"}, 3000,
       "\nERROR: Invalid password length = 11; min and max values are 12 and 128 respectively.\n"},
      {{"setauthconfig", kPortText, kSwitch, "1", "Secret Pass 12", "timeout", "30"}, 3000,
       "\nportcmd set_password: password not set.\n"},
      {{"setauthconfig", kPortText, kSwitch, "2", "00112233445566778899aabbccxz", "timeout", "30"}, 3000,
       "\nERROR: hex password contains non-hex character (x) at position 26.\n"},
      {{"setpassword", kPortText, kSwitch, "3", "3", "0", "1", kPassword}, 0,
       "\nERROR: Flag parameter must = '1' (local) or '2' (remote).\n"},
      {{"setpassword", kPortText, kSwitch, "1", "3", "0", "3", kPassword}, 3000,
       "\nERROR: new password is invalid type. Valid types are '1' (ascii) and '2' (hex).\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[3]);
    const uint64_t start = clock_.sleptMs();
    const RunResult r = run(row.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(clock_.sleptMs() - start, row.pauseMs);
    EXPECT_NE(r.out.find(row.line), std::string::npos);
    EXPECT_FALSE(called("RM_SetAuthenticationConfig") || called("RM_SetAuthenticationPassWord"));
  }
}

TEST_F(AuthCommands, APasswordGivenAsDashIsReadFromInputAndShownNowhere) {
  const RunResult r =
      run({"setpassword", kPortText, kSwitch, "2", "3", "0", "1", "-"}, std::string(kPassword) + "\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\nSuccess setting new password.\n"), std::string::npos);
  for (const std::string& text : {r.out, r.err}) EXPECT_EQ(text.find(kPassword), std::string::npos);
  for (const std::string& arg : r.argsAfter) EXPECT_EQ(arg.find(kPassword), std::string::npos);
  // The remote pair carries the passwords; the local pair is marked undefined.
  const std::vector<uint8_t>& request = port().passwordRequestSet;
  ASSERT_EQ(request.size(), 544u);
  const auto word = [&](size_t at) { return static_cast<uint16_t>(request[at] | request[at + 1] << 8); };
  EXPECT_EQ(word(16), 3);        // local current: length 3, type 3
  EXPECT_EQ(word(18), 3);
  EXPECT_EQ(word(148 + 2), 3);   // remote current: type 3 as given
  EXPECT_EQ(word(412), 14);      // remote new: the password's length
  EXPECT_EQ(word(412 + 2), 1);
  EXPECT_EQ(std::memcmp(&request[416], kPassword, 14), 0);
  // A password typed on the command line leaves none of it there.
  const RunResult typed = run({"setauthconfig", kPortText, kSwitch, "1", kPassword, "timeout", "30"});
  EXPECT_EQ(typed.code, 0);
  for (const std::string& arg : typed.argsAfter) EXPECT_EQ(arg.find(kPassword), std::string::npos);
  EXPECT_EQ(std::memcmp(&port().authPasswordSet[4], kPassword, 14), 0);
}

TEST_F(AuthCommands, StatePrinterUsesTheLargestUnits) {
  struct Row {
    uint8_t state, direction;
    uint32_t since, until;
    std::string out;
  };
  const std::vector<Row> rows = {
      {3, 3, 25 * 3600 + 61, 0xFFFFFFFFu,
       "Current status : authentication successful and currently active\n\n   Hash Algorthm: sha1\n"
       "   DH group: 2048\n   Time since last authentication: 1 days and 1 hours\n"
       "   Time until next authentication: not available\n   Bi-directional authentication in place (both switch "
       "and HBA adapter port have authenticated each other).\n"},
      {1, 0, 3599, 3600,
       "Current status : not authenticated \n\n   Time since last authentication: 59 minutes and 59 seconds\n"
       "   Time until next authentication: 1 hours and 0 minutes\n"},
      {4, 2, 0, 59,
       "Current status : authentication failed \n\n   Failure reason : 'ELS reject'. \n"
       "   Time since last authentication: not available\n   Time until next authentication: 59 seconds\n"
       "   Direction:  Switch has authenticated the HBA adapter port.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.since);
    std::vector<uint8_t>& s = port_->authState;
    s.assign(32, 0);
    s[16] = row.state, s[17] = 4, s[19] = 5, s[20] = 2, s[21] = row.direction;
    std::memcpy(&s[24], &row.since, 4);
    std::memcpy(&s[28], &row.until, 4);
    const RunResult r = run({"getauthstatus", kPortText, kSwitch});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "\nGet authentication status for HBA 10:00:00:1f:2b:aa:bb:01 and ff:ff:ff:ff:ff:ff:ff:ff\n" +
                         row.out);
  }
}

TEST_F(AuthCommands, ConfigurationListAndDelete) {
  RunResult r = run({"authconfiglist", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nCurrently, no authentication configurations exist for this HBA.\n");
  ASSERT_EQ(run({"setauthconfig", kPortText, kSwitch, "3", "0", "default"}).code, 0);
  r = run({"authconfiglist", kPortText});
  EXPECT_EQ(r.out, "\nSuccess obtaining authentication configuration list:\n\nwwn # 0 = ff ff ff ff ff ff ff ff");
  r = run({"deleteauthconfig", kPortText, kSwitch, "3", "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nDelete authentication configuration for 10:00:00:1f:2b:aa:bb:01 and ff:ff:ff:ff:ff:ff:ff:ff\n"
                   "\nSuccess deleting authentication configuration.\n");
  port_->dhchapStatus = 122;
  r = run({"initiateauth", kPortText, kSwitch});
  EXPECT_EQ(r.code, 122);
  EXPECT_EQ(r.out, "\nInitiate authentication for 10:00:00:1f:2b:aa:bb:01\n"
                   "\nThis request is supported for local only HBA's for phase 1 DHCHAP implementation.\n");
}

}  // namespace
}  // namespace portcmdtest
