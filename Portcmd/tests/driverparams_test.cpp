// The driver and firmware parameter commands against the recording
// double: the checks a set makes before anything is sent, what it sends,
// and the walks and hints that follow from the library's tables.
#include <cstring>

#include "PortcmdTest.h"
#include "commands/DriverParamTables.h"

namespace portcmdtest {
namespace {

// The entry starts zeroed and at most size - 1 characters are copied, so Name stays terminated
// even for a long name. LowLimit, which has no argument here, stays 0.
RM_DriverParamEntry Param(const char* name, uint32_t def, uint32_t current, uint16_t dyn) {
  RM_DriverParamEntry e{};
  std::strncpy(e.Name, name, sizeof e.Name - 1);
  e.HighLimit = 0xFF;
  e.DefaultValue = def;
  e.CurrentValue = current;
  e.Activation = dyn;
  return e;
}

// Gives each test one local port with four driver parameters. set() runs the command and calls()
// then reads what the double recorded, so a test can check the exit code, the printed text and the
// calls that went out.
class DriverParamCommands : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    // The speed mask is 0x13 here. With it LinkSpeedValues expects 0 and 8 to be accepted and 3, 4
    // and 16 to be refused.
    port_->portList = ListBuilder().u32(0x30A, 0x1 | 0x2 | 0x10).bytes(0x320, {0, 0}).build();
    // The four entries carry the activation codes 0, 1, 3 and 5. Only QueueDepth (32 against 64)
    // and ScanDown (1 against 0) differ from their defaults, which is what DefaultsWalk relies on.
    port_->driverParams = {Param("LinkSpeed", 0, 0, 0), Param("QueueDepth", 32, 64, 1),
                           Param("Topology", 2, 2, 3), Param("ScanDown", 1, 0, 5)};
    // A status with a text here ends in a line such as "ERROR: <4>: Invalid Parameter"; one
    // without a text, like 208 further down, prints its number alone.
    lib().statusTexts[4] = "Invalid Parameter";
  }
  // The calls made since the run started that begin with 'prefix'.
  std::vector<std::string> calls(const std::string& prefix) {
    std::vector<std::string> found;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // call whose longer name begins with the same prefix is counted too.
    for (const std::string& c : lib().calls)
      if (c.rfind(prefix, 0) == 0) found.push_back(c);
    return found;
  }
  RunResult set(const std::string& scope1, const std::string& scope2, const std::string& name,
                const std::string& value, std::vector<std::string> before = {}) {
    // 'before' holds the options that go ahead of the command word, and the command with its five
    // arguments is appended to it.
    before.insert(before.end(), {"setdriverparam", kPortText, scope1, scope2, name, value});
    // Clearing first makes calls() describe this run alone. A test that uses run() directly has to
    // clear the record itself when it wants the same.
    lib().calls.clear();
    return run(before);
  }
  // Set by SetUp. Tests change the port through it between runs to alter what the double answers
  // next.
  rmdouble::Port* port_ = nullptr;
};

// The heading echoes name, value and scope as typed, so a test passes "l p" or "L P" to match its
// own arguments, even where the command normalizes them later.
std::string Title(const char* name, const char* value, const char* scope) {
  return std::string("\nSet Driver Parameter ") + name + "=" + value + " (" + scope + ") for " + kPortText + "\n\n";
}

TEST_F(DriverParamCommands, LinkSpeedValues) {
  struct Row {
    const char* value;
    // The expected exit code, followed by whether the command gets as far as reading the port's
    // attributes.
    int code;
    bool attributesRead;
  };
  // Zero is accepted as 0 or 0x0 but not as 00 or 0x00. 12345 is turned down before the port is
  // asked for its attributes, while the other refusals come after that one read.
  const Row rows[] = {
      {"0x0", 0, true}, {"0", 0, true},     {"8", 0, true},      {"0x8", 0, true},   {"0x00", 1, true},
      {"00", 1, true},  {"12345", 1, false}, {"4", 1, true},     {"16", 1, true},    {"3", 1, true},
      {"x1", 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const RunResult r = set("L", "T", "LinkSpeed", row.value);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(calls("RM_GetPortAttributes").size(), row.attributesRead ? 1u : 0u);
    const std::vector<std::string> sets = calls("RM_SetDriverParam");
    if (row.code == 0) {
      ASSERT_EQ(sets.size(), 1u);
      // The last argument of the record is the scope: L with T gives 0, L with P gives 1 and G
      // with P gives 3.
      EXPECT_EQ(sets[0], std::string("RM_SetDriverParam(") + kPortText + ",LinkSpeed=" + row.value + ",0)");
      // LinkSpeed has activation code 0 in the fixture's table, which is why the hint asks for a
      // reboot.
      EXPECT_EQ(r.out, Title("LinkSpeed", row.value, "L T") + "Driver Parameter 'LinkSpeed' successfully set to '" +
                           row.value + "' for this adapter.\n\nReboot system to activate new driver parameter setting.\n");
    } else {
      EXPECT_TRUE(sets.empty());
      EXPECT_EQ(r.out, Title("LinkSpeed", row.value, "L T") + "\nERROR: PORTCMD_SetDriverParam: Invalid link speed " +
                           row.value + "\n");
    }
  }
  // 4 Gbit/s is the mask's bit 0x8, not 0x4; 32 its bit 0x40.
  const struct {
    uint32_t mask;
    const char* value;
    int code;
  } masks[] = {{0x4, "4", 1}, {0x8, "4", 0}, {0x20, "32", 1}, {0x40, "32", 0}};
  for (const auto& m : masks) {
    SCOPED_TRACE(testing::Message() << std::hex << m.mask << " " << m.value);
    // Only one speed bit is set per row, so each value is tried once with the bit that equals its
    // number and once with the bit that stands for it.
    port_->portList = ListBuilder().u32(0x30A, m.mask).bytes(0x320, {0, 0}).build();
    EXPECT_EQ(set("L", "T", "LinkSpeed", m.value).code, m.code);
    EXPECT_EQ(calls("RM_SetDriverParam").size(), m.code == 0 ? 1u : 0u);
  }
}

// A port that takes a configured speed refuses the per-adapter setting,
// not the host-wide one.
TEST_F(DriverParamCommands, ConfiguredSpeedPortsTakeTheirSpeedFromSetPortSpeed) {
  // Unlike the fixture's list, this one has a text at 0x351 and a 2 in the first byte at 0x320.
  // The mask still holds 0x10, so the refusal below is not about an unsupported speed.
  port_->portList = ListBuilder().u32(0x30A, 0x10).text(0x351, "Auto Detect").bytes(0x320, {2, 0}).build();
  // The hyphenated spelling is recognized as the link speed parameter as well, and the messages
  // repeat it as typed.
  RunResult r = set("l", "p", "link-speed", "8");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, Title("link-speed", "8", "l p") +
                       "\nERROR: link-speed driver parameter not supported by this adapter. Use the"
                       "\n       SetPortSpeed command to configure link speed on this specific adapter\n");
  r = set("G", "P", "LinkSpeed", "8");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(calls("RM_SetDriverParam"), std::vector<std::string>{std::string("RM_SetDriverParam(") + kPortText +
                                                                 ",LinkSpeed=8,3)"});
  // This port's list makes the success line say FCoE adapters; the fixture's own list gives FC in
  // the QueueDepth runs further down.
  EXPECT_EQ(r.out, Title("LinkSpeed", "8", "G P") +
                       "Driver parameter 'LinkSpeed' successfully set to '8' for FCoE korvat adapters on this host.\n"
                       "\nReboot system to activate new driver parameter setting.\n");
}

TEST_F(DriverParamCommands, TopologyByMode) {
  struct Row {
    const char* value;
    bool cim;
    int code;
  };
  // 2 is valid in both modes, 3 only without CIM and 4 only with it. The long values are 2^32 + 2,
  // 2^32 and 2 - 2^32, whose low 32 bits are 2, 0 and 2, so a check made after narrowing would let
  // them through.
  const Row rows[] = {
      {"2", false, 0}, {"2", true, 0}, {"4", true, 0},  {"4", false, 156},
      {"3", false, 0}, {"3", true, 156}, {"-1", false, 156}, {"-1", true, 156},
      // Past 32 bits: not the 2 or 0 the low bits would give.
      {"4294967298", false, 156}, {"4294967296", true, 156}, {"-4294967294", false, 156},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.value) + (row.cim ? " cim" : ""));
    lib().calls.clear();
    std::vector<std::string> args;
    if (row.cim) args = {"h=10.1.2.3", "m=cim", "u=admin", "p=Secret-3", "n=root/korvat"};
    args.insert(args.end(), {"setdriverparam", kPortText, "l", "t", "Topology", row.value});
    // The port moves to the remote host for a CIM row, so that the command finds it there. It goes
    // back after the run because the next row may look for it locally.
    if (row.cim) port_->host = "10.1.2.3";
    const RunResult r = run(args);
    port_->host = "";
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(calls("RM_SetDriverParam").size(), row.code == 0 ? 1u : 0u);
    if (row.code == 156) {
      // The list of valid settings in the message follows the mode too, so both texts are checked.
      const std::string valid = row.cim ? "{0, 2, 4, 6}" : "{0, 1, 2, 3}";
      EXPECT_EQ(r.out, Title("Topology", row.value, "l t") +
                           "\nERROR: PORTCMD_SetDriverParam: Invalid parameter value.  Valid topology settings are " +
                           valid + ".\n");
    }
  }
  // With feature 202 on, even the value 2, accepted above, is refused with code 1 and nothing is
  // sent.
  port_->features[202] = 1;
  const RunResult fixed = set("l", "t", "Topology", "2");
  EXPECT_EQ(fixed.code, 1);
  EXPECT_TRUE(calls("RM_SetDriverParam").empty());
}

TEST_F(DriverParamCommands, RefusalsBeforeAnythingIsSent) {
  const HBA_WWN remote = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01});
  addPort(remote, "10.1.2.4");
  lib().calls.clear();
  RunResult r = run({"h=10.1.2.4", "setdriverparam", "10:00:00:1f:2b:0a:00:01", "l", "p", "EnableAUTH", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nSet Driver Parameter EnableAUTH=1 (l p) for 10:00:00:1f:2b:0a:00:01\n\n"
                   "\nAdapter WWPN supplied is not a local HBA. Remote configuration of\n"
                   "this authentication driver parameter is not allowed at this time.\n"
                   "This authentication driver parameter can only be changed locally.\n\n");
  EXPECT_TRUE(calls("RM_SetDriverParam").empty());

  r = set("x", "T", "QueueDepth", "1");
  EXPECT_EQ(r.code, 1);
  // The error prints the control words in lower case, while the heading keeps them as typed.
  EXPECT_EQ(r.out, Title("QueueDepth", "1", "x T") + "\nERROR: PORTCMD_SetDriverParam: Invalid control words <x t>\n");
  r = run({"setdriverparam", kPortText, "l", "t", "QueueDepth"});
  EXPECT_EQ(r.code, -1);
  // The first 41 characters cover the error line, the blank line and the first letter of the text
  // after it, so the rest of that text can change without breaking the test.
  EXPECT_EQ(r.out.substr(0, 41), "\nERROR: Incorrect number of parameters\n\nS");
  // run() does not clear the record, so this covers both the bad control word and the missing
  // value.
  EXPECT_TRUE(calls("RM_SetDriverParam").empty());
}

// The value is a whole number: one with characters after its number is
// refused before the set (the driver would set the number it begins with);
// a hexadecimal prefix goes out in lower case, which is the one the driver
// reads as hexadecimal.
TEST_F(DriverParamCommands, ValuesAreWholeNumbers) {
  struct Row {
    const char* name;
    const char* value;
    // The value expected in the set's record, which differs from the typed one only for the
    // upper-case hexadecimal prefix.
    const char* sent;  // null: refused
  };
  // Trailing characters give code 21 for Topology and LinkSpeed too, not the 156 or 1 of a wrong
  // setting. -1 goes out unchanged although the table's limits for QueueDepth are 0 and 0xFF: the
  // command leaves that range to the library.
  const Row rows[] = {
      {"QueueDepth", "12abc", nullptr}, {"QueueDepth", "12 ", nullptr}, {"QueueDepth", "0x", nullptr},
      {"QueueDepth", "0x4g", nullptr},  {"QueueDepth", "x12", nullptr}, {"QueueDepth", "", nullptr},
      {"Topology", "2abc", nullptr},    {"LinkSpeed", "8x", nullptr},   {"QueueDepth", "48", "48"},
      {"QueueDepth", "-1", "-1"},       {"QueueDepth", "0X1a", "0x1a"}, {"Topology", "2", "2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "=" + row.value);
    const RunResult r = set("L", "T", row.name, row.value);
    const std::vector<std::string> sets = calls("RM_SetDriverParam");
    if (row.sent == nullptr) {
      EXPECT_EQ(r.code, 21);
      EXPECT_EQ(r.out, Title(row.name, row.value, "L T") + "\nERROR: PORTCMD_SetDriverParam: Invalid parameter value " +
                           row.value + ".  Input as decimal, prefix with 0x to input as hex.\n");
      EXPECT_TRUE(sets.empty());
    } else {
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_EQ(sets, std::vector<std::string>{std::string("RM_SetDriverParam(") + kPortText + "," + row.name + "=" +
                                               row.sent + ",0)"});
    }
  }
}

// The set's text keeps the name as typed; the hint finds it in any case.
TEST_F(DriverParamCommands, SetAndItsActivationHint) {
  // The lower-case name is sent as typed, yet it matches the table's QueueDepth entry. That
  // entry's activation code 1 selects the "has been activated" hint.
  RunResult r = set("L", "P", "queuedepth", "0x40");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(calls("RM_SetDriverParam"), std::vector<std::string>{std::string("RM_SetDriverParam(") + kPortText +
                                                                 ",queuedepth=0x40,1)"});
  EXPECT_EQ(r.out, Title("queuedepth", "0x40", "L P") +
                       "Driver Parameter 'queuedepth' successfully set to '0x40' for this adapter.\n"
                       "\nNew parameter setting has been activated.\n");
  // The host-wide permanent change of the Linux 8.x driver rebuilds the RAM disk.
  port_->driverType = 5;
  r = set("G", "P", "QueueDepth", "9");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Title("QueueDepth", "9", "G P") +
                       "Driver parameter 'QueueDepth' successfully set to '9' for FC korvat adapters on this host.\n"
                       "\nNew parameter setting has been activated.\n"
                       "\nWarning: The changes you have made require that the RAM disk be rebuilt. The RAM\n"
                       "disk rebuild task has been automatically started in the background, and may\n"
                       "take several minutes to complete. Rebooting while the RAM disk is being rebuilt\n"
                       "may result in your driver parameter changes not being activated when the machine\n"
                       "comes back up. If you must reboot, please wait 5 minutes before doing so.\n");
  // A global set reaches the adapters of the port's driver: the line after
  // the success line names it.
  port_->driverType = 0;
  // The driver name is read from the adapter list. The global set before this one ran with an
  // empty list, and its output has no line naming a driver.
  port_->hbaList = ListBuilder().text(0x20D, "gnfc").build();
  r = set("G", "T", "QueueDepth", "50");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Title("QueueDepth", "50", "G T") +
                       "Driver parameter 'QueueDepth' successfully set to '50' for FC korvat adapters on this host.\n"
                       "Only adapters that run the gnfc driver take it.\n"
                       "\nNew parameter setting has been activated.\n");
  // Its refusal of a per-adapter permanent change says what to do instead.
  port_->driverType = 5;
  port_->driverSetStatus["QueueDepth"] = 2;
  // The Linux text below is expected with driver type 5, this server word and status 2 together.
  lib().serverList = ListBuilder().u32(0x106, 0x40000).build();
  r = set("L", "P", "QueueDepth", "9");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, Title("QueueDepth", "9", "L P") +
                       "\nERROR: PORTCMD_SetDriverParam: Linux 8.x driver does not support 'hba-specific' permanent "
                       "parameter setting.\nPermanent Linux driver parameter changes must be done using 'G' (Make "
                       "changeglobal) option.\n");
  // A different status for the same kind of change gets the general "call failed" message,
  // followed by the bare number because 208 has no text.
  port_->driverSetStatus["ScanDown"] = 208;
  r = set("L", "P", "ScanDown", "1");
  EXPECT_EQ(r.code, 208);
  EXPECT_EQ(r.out, Title("ScanDown", "1", "L P") + "\nERROR: PORTCMD_SetDriverParam: RM_SetDriverParam call failed (208)\n"
                                                   "\nERROR: <208>\n");
}

TEST_F(DriverParamCommands, DefaultsWalk) {
  // T reaches only the values taken at once: QueueDepth alone differs.
  RunResult r = run({"setdriverparamdefaults", kPortText, "l", "t"});
  EXPECT_EQ(r.code, 0);
  // ScanDown differs from its default as well, but its activation code 5 keeps it out of a T walk.
  // LinkSpeed and Topology already hold their defaults.
  EXPECT_EQ(calls("RM_SetDriverParam"), std::vector<std::string>{std::string("RM_SetDriverParam(") + kPortText +
                                                                 ",QueueDepth=32,0)"});
  EXPECT_EQ(r.out, std::string("\nSet Driver Parameter Defaults on ") + kPortText +
                       " (l t)\n\nSetting all parameters to their default value:\n");
  // P reaches every value that differs.
  lib().calls.clear();
  r = run({"setdriverparamdefaults", kPortText, "G", "P"});
  EXPECT_EQ(r.code, 0);
  // The sets go out in table order with scope 3. LinkSpeed and Topology are skipped even for P,
  // since they have nothing to change.
  EXPECT_EQ(calls("RM_SetDriverParam"),
            (std::vector<std::string>{std::string("RM_SetDriverParam(") + kPortText + ",QueueDepth=32,3)",
                                      std::string("RM_SetDriverParam(") + kPortText + ",ScanDown=1,3)"}));
  // Nothing to change.
  port_->driverParams = {Param("QueueDepth", 32, 32, 1), Param("ScanDown", 1, 0, 5)};
  lib().calls.clear();
  r = run({"setdriverparamdefaults", kPortText, "L", "T"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(calls("RM_SetDriverParam").empty());
  EXPECT_EQ(r.out, std::string("\nSet Driver Parameter Defaults on ") + kPortText +
                       " (L T)\n\nSetting all parameters to their default value:\nNo parameter values were changed.\n");
  // A failure ends the walk; what was set stays set.
  port_->driverParams = {Param("A", 1, 0, 1), Param("B", 1, 0, 1), Param("C", 1, 0, 1)};
  port_->driverSetStatus["B"] = 21;
  lib().calls.clear();
  r = run({"setdriverparamdefaults", kPortText, "L", "T"});
  EXPECT_EQ(r.code, 21);
  // The two calls are A, which succeeded, and B, which the double records although it answers 21.
  // C is never tried.
  EXPECT_EQ(calls("RM_SetDriverParam").size(), 2u);
}

TEST_F(DriverParamCommands, TablesGrowOnceAndTheGlobalOnePrintsActivationAbove3As2) {
  port_->driverParams.clear();
  // Sixty entries exceed the room for 52 that the command offers first. Param copies the name, so
  // the temporary string may end with the statement.
  for (int i = 0; i < 60; ++i) port_->driverParams.push_back(Param(("P" + std::to_string(i)).c_str(), 1, 2, 5));
  port_->globalDriverParams = port_->driverParams;
  RunResult r = run({"getdriverparams", kPortText});
  EXPECT_EQ(r.code, 0);
  // The first call offers 52 entries and gets 7 with the count 60; the second offers exactly 60
  // and succeeds. There is no third call.
  EXPECT_EQ(calls("RM_GetDriverParams"),
            (std::vector<std::string>{std::string("RM_GetDriverParams(") + kPortText + ",52)",
                                      std::string("RM_GetDriverParams(") + kPortText + ",60)"}));
  const std::string heading = "\nDX                     string      Low     High      Def      Cur  Exp  Dyn";
  std::string expected = std::string("\nDriver Params for ") + kPortText + ". Values in HEX format.\n" + heading;
  std::string global = std::string("\nDriver Params (Global) for ") + kPortText + ". Values in HEX format.\n" +
                       "\nDX                     string      Low     High     Glbl      Cur  Exp  Dyn";
  for (int i = 0; i < 60; ++i) {
    char row[128];
    // The index is printed in hex, so entry 10 shows as 0a. The constant columns are the values
    // given to Param: low 0, high ff, default 1, current 2.
    std::snprintf(row, sizeof row, "\n%02x: %25.25s        0       ff        1        2    0 ", i,
                  ("P" + std::to_string(i)).c_str());
    // Both tables hold activation code 5. The per-adapter table prints it as it is, while the
    // global one prints 2 for a code above 3.
    expected += std::string(row) + "   5";
    global += std::string(row) + "   2";
  }
  EXPECT_EQ(r.out, expected + "\n");
  r = run({"getdriverparamsglobal", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, global + "\n");

  // The one status serves both tables in the double. The title line is already out when the read
  // fails, but the column heading is not.
  port_->driverParamsStatus = 5;
  lib().statusTexts[5] = "Invalid WWN";
  r = run({"getdriverparamsglobal", kPortText});
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.out, std::string("\nDriver Params (Global) for ") + kPortText +
                       ". Values in HEX format.\n\nERROR: PORTCMD_GetDriverParamsGlobal: RM_GetDriverParamsGlobal call "
                       "failed (b) (5)\n\nERROR: <5>: Invalid WWN\n");
}

// DefaultValue is left at 0 and the activation code is 5 for each entry, which gives the Def and
// Dyn columns in TableInHex.
RM_FwParamEntry FwParam(const char* name, uint32_t low, uint32_t high, uint32_t current) {
  RM_FwParamEntry e{};
  std::strncpy(e.Name, name, sizeof e.Name - 1);
  e.LowLimit = low;
  e.HighLimit = high;
  e.CurrentValue = current;
  e.Activation = 5;
  return e;
}

// Reuses the driver parameter fixture for its port and calls(). The set() declared here hides the
// inherited one, as a firmware parameter has no scope words.
class FwParamCommands : public DriverParamCommands {
 protected:
  void SetUp() override {
    // Has to come first, because it is what creates the port that port_ points to.
    DriverParamCommands::SetUp();
    port_->fwParams = {FwParam("FA-PWWN", 0, 1, 0), FwParam("FEC", 0, 1, 1), FwParam("DYNAMIC-DPORT", 0, 1, 0),
                       FwParam("LinkTrain", 2, 9, 3)};
    // A feature absent from the map answers 0, so these have to be switched on for the commands to
    // go through. Turning off 456 stops the table and turning off 450 stops FEC, each with code
    // 251.
    for (uint32_t f : {450u, 455u, 456u, 458u}) port_->features[f] = 1;
  }
  RunResult set(const std::string& name, const std::string& value) {
    lib().calls.clear();
    return run({"setfwparam", kPortText, name, value});
  }
};

TEST_F(FwParamCommands, TableInHex) {
  const RunResult r = run({"getfwparams", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("\nFW Params for ") + kPortText + ". Values in HEX format.\n" +
                       "\nDX                 Param      Low     High      Def      Cur      Dyn"
                       "\n00:              FA-PWWN        0        1        0        0        5"
                       "\n01:                  FEC        0        1        0        1        5"
                       "\n02:        DYNAMIC-DPORT        0        1        0        0        5"
                       "\n03:            LinkTrain        2        9        0        3        5\n");
  port_->features[456] = 0;
  EXPECT_EQ(run({"getfwparams", kPortText}).code, 251);
}

TEST_F(FwParamCommands, SetChecksNameFeatureAndValue) {
  const std::string title = std::string(" for ") + kPortText + "\n\n";
  struct Row {
    const char* name;
    const char* value;
    int code;
    const char* sent;  // the set's record, or nothing
    std::string out;   // after the title
  };
  // 1abc is taken as 1, unlike in setdriverparam. 2^32 + 1 and 2^32 + 3 would be valid 1 and 3 if
  // cut to 32 bits, so they must be refused first. The name goes out in lower case. A bad FEC
  // value prints one error line, a bad LinkTrain value also the status line.
  const std::vector<Row> rows = {
      {"FEC", "2", 4, nullptr,
       "\nERROR: PORTCMD_SetFwParam: Invalid parameter value.  Valid fec settings are 0, 1.\n"},
      {"fec", "1abc", 0, "fec,1", "\nReset adapter port to activate new firmware parameter setting.\n"},
      {"fec", "4294967297", 4, nullptr,
       "\nERROR: PORTCMD_SetFwParam: Invalid parameter value.  Valid fec settings are 0, 1.\n"},
      {"LinkTrain", "4294967299", 4, nullptr,
       "\nERROR: PORTCMD_SetFwParam: Invalid parameter value.  Valid linktrain settings are [2-9].\n"
       "\nERROR: <4>: Invalid Parameter\n"},
      {"LinkTrain", "9", 0, "linktrain,9", "\nReset adapter port to activate new firmware parameter setting.\n"},
      {"LinkTrain", "10", 4, nullptr,
       "\nERROR: PORTCMD_SetFwParam: Invalid parameter value.  Valid linktrain settings are [2-9].\n"
       "\nERROR: <4>: Invalid Parameter\n"},
      {"LinkTrai", "3", 4, nullptr, "\nERROR: PORTCMD_SetFwParam: Invalid parameter.\n\nERROR: <4>: Invalid Parameter\n"},
      {"fa-pwwnx", "1", 0, "fa-pwwnx,1",
       "\nReset adapter port to activate new firmware parameter setting.\n"
       "\nWarning: The SVM Discovery service must be restarted after a new WWPN has been\n"
       "assigned and the adpater has been reset.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "=" + row.value);
    // The double writes this code back from the set, and 5 selects the "Reset adapter port" hint.
    // Its default of 1 would not stand for that case.
    port_->fwActivation = 5;
    const RunResult r = set(row.name, row.value);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, std::string("\nSet FW Parameter ") + row.name + "=" + row.value + title + row.out);
    const std::vector<std::string> sets = calls("RM_SetFwParam");
    if (row.sent) {
      EXPECT_EQ(sets, std::vector<std::string>{std::string("RM_SetFwParam(") + kPortText + "," + row.sent + ")"});
    } else {
      EXPECT_TRUE(sets.empty());
    }
  }
  port_->features[450] = 0;
  RunResult r = set("FEC", "1");
  EXPECT_EQ(r.code, 251);
  EXPECT_EQ(r.out, std::string("\nSet FW Parameter FEC=1") + title +
                       "\nERROR: PORTCMD_SetFwParam: fec is not supported on specified adapter\n");
  // A missing value gives code 4 here, whereas setdriverparam answers -1.
  r = run({"setfwparam", kPortText, "fec"});
  EXPECT_EQ(r.code, 4);
}

// WWN management that holds the names refuses a fabric-assigned name.
TEST_F(FwParamCommands, FaPwwnWaitsForWwnManagement) {
  // Read kind 3 succeeds with state 3, which the command takes as volatile names in use.
  port_->wwnReads[3] = {0, 3};
  RunResult r = set("fa-pwwn", "1");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string("\nSet FW Parameter fa-pwwn=1 for ") + kPortText + "\n\n" +
                       "\nERROR: FA-PWWN configuration is not allowed at this time. If current WWPN is\n"
                       "fabric-assigned, reset the port and execute the command again. Otherwise, use\n"
                       "the ChangeWWN command to restore the non-volatile WWNs. FA-PWWN configuration\n"
                       "is not allowed while volatile WWNs are active.\n\n");
  // Kind 3 still answers state 3, yet the reboot message is expected now, so the answer of kind 4
  // takes precedence.
  port_->wwnReads[4] = {0, 5};
  r = set("fa-pwwn", "1");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string("\nSet FW Parameter fa-pwwn=1 for ") + kPortText + "\n\n" +
                       "\nERROR: WWN Management detected a new name change that requires a sytem reboot.\n"
                       "Please reboot the system. FA-PWWN configuration is not allowed at this time.\n\n");
  // set() clears the record before each run, so this looks at the second refusal only.
  EXPECT_TRUE(calls("RM_SetFwParam").empty());
}

// The driver a .dpv file names against the port's driver type.
TEST(DpvDrivers, FileNamesEachDriverTypeAccepts) {
  using portcmd::commands::DpvDriverFits;
  // These helpers work on their arguments alone, so the test needs neither the fixture nor a port.
  struct Row {
    uint32_t type;
    const char* file;
    const char* adapterDriver;
    bool fits;
  };
  // For type 5 the file must carry a number such as 820 or 828; 8x does not fit. For type 6
  // kvtfc.solaris fits the adapter drivers kvtfc and kvtfc2, but kvrts.solaris does not fit kvtfc.
  // Equal names are not enough: type 10 refuses kvtsli for kvtsli.
  const Row rows[] = {
      {2, "kvtstor", "kvtstor", true},         {2, "kvtfc", "kvtstor", false},
      {5, "gnfc.linux.820", "gnfc", true},     {5, "gnfc.linux.8x", "gnfc", false},
      {5, "gnfc.linux.828", "gnfc", true},     {6, "kvtfc.solaris", "kvtfc", true},
      {6, "kvtfc.solaris", "kvtfc2", true},    {6, "kvrts.solaris", "kvtfc", false},
      {11, "gnfc.solaris", "kvtfcoe", true},   {12, "kvtfcoe", "kvtfc", false},
      {14, "gnfcoe", "gnfcoe", true},          {9, "kvtfc.solaris", "kvtfc", false},
      {10, "kvtsli", "kvtsli", false},         {0, "kvtsli", "kvtsli2", true},
  };
  for (const Row& r : rows) EXPECT_EQ(DpvDriverFits(r.type, r.file, r.adapterDriver), r.fits) << r.type << " " << r.file;
  EXPECT_EQ(portcmd::commands::DpvDriverName(9, "kvtfc"), "kvtfc.solaris");
  // For type 6 an adapter driver that is not recognized falls to the kvrts name.
  EXPECT_EQ(portcmd::commands::DpvDriverName(6, "other"), "kvrts.solaris");
  // The version is cut at the semicolon for type 5, loses the driver name and dash for type 2, and
  // passes through unchanged when it is already bare.
  EXPECT_EQ(portcmd::commands::DpvVersionText(5, "8.2.0.20; 2026"), "8.2.0.20");
  EXPECT_EQ(portcmd::commands::DpvVersionText(2, "kvtstor-14.2.0.4"), "14.2.0.4");
  EXPECT_EQ(portcmd::commands::DpvVersionText(12, "14.2.0.4"), "14.2.0.4");
}

}  // namespace
}  // namespace portcmdtest
