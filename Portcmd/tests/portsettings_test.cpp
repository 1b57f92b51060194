// setportenabled, setportspeed and setpfcthrottle against the recording
// library.
#include <cstring>

#include "PortSettingsTexts.h"
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

using namespace portsettings_texts;

// Whole command lines go through run() to one fake port, and the tests compare the exit code, the
// printed text and what the command left in the port's adapterAttributes. SetUp gives the port
// feature 200 and a port list with attributes 778 and 849, on which the speed command depends, and
// the speed test later takes these away piece by piece. Table rows share that one port, so the
// loops set or clear the state a row depends on before running it.
class PortSettings : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    port_->features[200] = 1;
    // Attribute 778 tells the supported speeds: with these four bits (0x1b) the speed 8 is
    // accepted while 10 and 16 are refused. Attribute 849 holds the forced speed, and without it
    // the command ends as not supported.
    port_->portList = ListBuilder().u32(778, 0x1 | 0x2 | 0x8 | 0x10).text(849, "Auto Detect").build();
  }
  std::string Setting(uint16_t id) {
    const auto it = port_->adapterAttributes.find(id);
    // An attribute that was not written must read differently from one written as empty text.
    if (it == port_->adapterAttributes.end()) return "(unset)";
    // The stored bytes need not end in a NUL, so the length stops at the first NUL or at the
    // stored size.
    return std::string(reinterpret_cast<const char*>(it->second.data()), strnlen(reinterpret_cast<const char*>(it->second.data()), it->second.size()));
  }
  rmdouble::Port* port_ = nullptr;
};

TEST_F(PortSettings, SetPortEnabled) {
  struct Row {
    std::vector<std::string> args;
    // With 0 the success text stands alone; with 5 the request to reset the HBA follows it.
    uint32_t activation;
    // What the library answers to the change; 221 also becomes the exit code.
    uint32_t libraryStatus;
    int32_t code;
    std::string out;
  };
  // The states 0 and 1 are accepted and 2 is refused by name. A surplus argument ends with 1 here,
  // where setportspeed ends with -1 from the dispatcher.
  const std::vector<Row> rows = {
      {{"1"}, 0, 0, 0, "\nPORTCMD_SetPortEnabled:Success\n"},
      {{"1"}, 5, 0, 0, "\nPORTCMD_SetPortEnabled:Success\nPlease reset the HBA to activate the new setting\n"},
      {{"0"}, 0, 221, 221,
       "\nERROR: PORTCMD_SetPortEnabled: One or more Port Functions have Boot Code enabled. Please disable Boot Code "
       "and try again.\n\nERROR: <221>\n"},
      {{"2"}, 0, 0, 1, "\nInvalid value for \"state\" specified: 2\n\n" + kEnableUsage + "\n"},
      {{"1", "x"}, 0, 0, 1, "\nERROR: Incorrect number of parameters\n\n" + kEnableUsage},
  };
  for (const Row& row : rows) {
    port_->portEnableActivation = row.activation;
    port_->portEnableStatus = row.libraryStatus;
    std::vector<std::string> args = {"setportenabled", kPortText};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, row.code) << row.args[0];
    EXPECT_EQ(r.out, row.out) << row.args[0];
  }
}

TEST_F(PortSettings, SetPortSpeed) {
  struct Row {
    const char* speed;
    int32_t code;
    std::string setting;  // attribute 849 after the command
    std::string out;
  };
  // An accepted speed is stored as the typed text plus " Gbit/sec", and 0 as "Auto Detect". Text
  // that is no whole number gets the usage, while a number outside the supported speeds gets the
  // hint to PortAttributes. 108 is compared as a whole, so its last digit does not make it pass as
  // 8.
  const std::vector<Row> rows = {
      {"8", 0, "8 Gbit/sec", kSpeedChanged},
      {"008", 0, "008 Gbit/sec", kSpeedChanged},  // the whole number 8, the setting as typed
      {"0", 0, "Auto Detect", kSpeedChanged},
      {"0008x", 4, "(unset)", "\nERROR: Invalid link speed value specified (must be a number)\n\n" + kSpeedUsage},
      {"108", 4, "(unset)",
       "\nERROR: Invalid link speed value specified. Use PortAttributes\ncommand to see list of supported speed "
       "values\n\nERROR: <4>: Invalid Argument\n"},
      {"10", 4, "(unset)",
       "\nERROR: Invalid link speed value specified. Use PortAttributes\ncommand to see list of supported speed "
       "values\n\nERROR: <4>: Invalid Argument\n"},
      {"16", 4, "(unset)",
       "\nERROR: Invalid link speed value specified. Use PortAttributes\ncommand to see list of supported speed "
       "values\n\nERROR: <4>: Invalid Argument\n"},
      {"8x", 4, "(unset)", "\nERROR: Invalid link speed value specified (must be a number)\n\n" + kSpeedUsage},
  };
  for (const Row& row : rows) {
    // Without this a refused row would still show the setting of the row before instead of
    // "(unset)".
    port_->adapterAttributes.clear();
    RunResult r = run({"setportspeed", kPortText, row.speed});
    EXPECT_EQ(r.code, row.code) << row.speed;
    EXPECT_EQ(r.out, row.out) << row.speed;
    EXPECT_EQ(Setting(849), row.setting) << row.speed;
  }
  // Auto Detect reads no supported speeds: a list without them does.
  port_->portList = ListBuilder().text(849, "8 Gbit/sec").build();
  EXPECT_EQ(run({"setportspeed", kPortText, "0"}).code, 0);
  EXPECT_EQ(Setting(849), "Auto Detect");
  // Without a forced link speed in the list, or without feature 200.
  port_->portList = ListBuilder().u32(778, 0x10).build();
  RunResult r = run({"setportspeed", kPortText, "8"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: Forced Link Speed not supported by driver or firmware.\n\nERROR: <2>: Not Supported\n");
  port_->features[200] = 0;
  // Drops the attribute reads of the runs above, so that called() below speaks for the next run
  // alone.
  lib().calls.clear();
  // "banana" is no number, yet the code is 248 and not 4: the feature is checked before the speed
  // is parsed and before the port attributes are read.
  r = run({"setportspeed", kPortText, "banana"});
  EXPECT_EQ(r.code, 248);
  EXPECT_FALSE(called("RM_GetPortAttributes"));
}

// Exactly a port and a speed; a feature query that fails does not stop the
// command (only a feature read as 0 does).
TEST_F(PortSettings, SetPortSpeedArgumentsAndTheFeatureQuery) {
  struct Row {
    std::vector<std::string> args;
    // The status of the query itself; the value in features[200] stays 1 from SetUp.
    uint32_t featureStatus;
    int32_t code;
    std::string setting;
    std::string out;
  };
  // The row takes exactly the port and the speed: the dispatcher refuses
  // any other count before the handler runs.
  const std::vector<Row> rows = {
      {{"8"}, 251, 0, "8 Gbit/sec", kSpeedChanged},
      {{}, 0, -1, "(unset)", "\nERROR: Insufficient number of parameters\n\n" + kSpeedUsage},
      {{"8", "16"}, 0, -1, "(unset)", "\nERROR: Excessive number of parameters\n\n" + kSpeedUsage},
  };
  for (const Row& row : rows) {
    port_->adapterAttributes.clear();
    port_->featureStatus = row.featureStatus;
    std::vector<std::string> args = {"setportspeed", kPortText};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = run(args);
    // The argument counts 1, 0 and 2 differ, so the count is enough to name the failing row.
    EXPECT_EQ(r.code, row.code) << row.args.size();
    EXPECT_EQ(r.out, row.out) << row.args.size();
    EXPECT_EQ(Setting(849), row.setting) << row.args.size();
  }
}

// This setting is stored as a 32-bit number, not as text: 1 on the command line becomes 2 in
// attribute 823.
TEST_F(PortSettings, SetPfcThrottle) {
  RunResult r = run({"setpfcthrottle", kPortText, "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "PFC throttle has been enabled.\n");
  // Has to stop the test on failure, since the copy below reads four bytes. If the command wrote
  // nothing, the lookup yields an empty value and the size is 0.
  ASSERT_EQ(port_->adapterAttributes[823].size(), 4u);
  uint32_t value;
  std::memcpy(&value, port_->adapterAttributes[823].data(), 4);
  EXPECT_EQ(value, 2u);
  r = run({"setpfcthrottle", kPortText, "0"});
  EXPECT_EQ(r.out, "PFC throttle has been disabled.\n");
  r = run({"setpfcthrottle", kPortText, "yes"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Bad value for PFC Throttle!\n" + kPfcThrottleUsage + "\n");
  // The refused "yes" above ended with 1 from the command's own check; from here the library
  // refuses the write, and its 251 becomes the exit code.
  port_->setAttributeStatus = 251;
  r = run({"setpfcthrottle", kPortText, "1"});
  EXPECT_EQ(r.code, 251);
  // Finding the text at position 0 means the output starts with it; what follows the status number
  // is left open.
  EXPECT_EQ(r.out.rfind("\nERROR: Failed to set PFC throttle.\nERROR: <251>", 0), 0u) << r.out;
}

}  // namespace
}  // namespace portcmdtest
