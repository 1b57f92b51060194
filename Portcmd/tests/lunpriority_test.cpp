// The Brightway LUN priority and VM-identifier commands over the double:
// the LUN table with the switch's levels or plain values and its warnings,
// the settings a change sends for each form of priority, and the records of
// the priority-group and VM-identifier tables.
#include <cstring>

#include "PortcmdTest.h"
#include "plat/bytes.h"

namespace portcmdtest {
namespace {

using rmdouble::Port;

// A plain pointer, so a row that joins it straight onto a string literal has to wrap it in
// std::string first; the named prefixes below are std::string already.
constexpr const char* kHeading =
    "\n                              Priority   Priority\n      FCP_LUN        OS_LUN   Level      Value   \n"
    "------------------- -------- ---------- ----------\n";

// One LUN number fills both addresses: Lun(7, 0) sets byte 1 of the FCP LUN and byte 0 of the OS
// LUN, which the table prints as "0007 0000 0000 0000" and 7. The remaining bytes stay zero.
RM_OASLunEntryV2 Lun(uint8_t osLun, uint8_t priority, bool brightway = true) {
  RM_OASLunEntryV2 e{};
  e.fcpLun[1] = osLun;
  e.osLun[0] = osLun;
  // State 0 keeps the LUN out of the printed table: Lun(4, 9, false) has no row in the expected
  // output.
  e.oasState = brightway ? 1 : 0;
  e.priority = priority;
  return e;
}

// Each test starts from a port where the commands can succeed, then breaks one condition at a time
// through port() and lib().answers.
class LunPriorityTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    Port& p = addPort(kPort);
    // With this entry at 0 both commands stop with "not supported" and code 2, so it has to be set
    // before anything later can be tested.
    p.features[452] = 1;
    RM_DriverParamEntry bway{};
    std::strcpy(bway.Name, "EnableBway");
    bway.CurrentValue = 1;
    // EnableBway becomes the sole driver parameter, which lets tests reach it as driverParams[0].
    // A value of 0 and a missing entry both count as disabled.
    p.driverParams = {bway};
    // The commands end many failures with "ERROR: <code>: text"; these are the texts the double
    // gives for the codes expected below.
    lib().statusTexts[1] = "Error";
    lib().statusTexts[22] = "Initiator Not Found";
    lib().statusTexts[27] = "Target Not Found";
    lib().statusTexts[351] = "Link Down";
  }
  // Returned by reference, so a change made here lasts into the following runs of the same test
  // until it is changed again.
  Port& port() { return lib().ports[0]; }
  // The switch's levels: {high, low} pairs, and the default priority.
  void Levels(std::vector<std::pair<uint8_t, uint8_t>> levels, uint32_t defaultPriority = 0) {
    // The record is written in place and not resized, so it must already hold 16 + 2 *
    // levels.size() bytes. Default priority goes at offset 0, the number of levels at 4 and the
    // pairs from 16: {{40, 30}, {80, 60}} gives bytes 40, 30, 80, 60 at 16 to 19.
    std::vector<uint8_t>& record = port().priorityLevels;
    // Clears the pairs of the previous row; a shorter list would otherwise leave old ranges behind
    // its own.
    std::fill(record.begin(), record.end(), 0);
    plat::StoreU32(record.data(), 0, defaultPriority);
    plat::StoreU32(record.data(), 4, static_cast<uint32_t>(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
      // The upper end comes first in each pair; swapping the two would turn 30 to 40 into an empty
      // range.
      record[16 + 2 * i] = levels[i].first;
      record[17 + 2 * i] = levels[i].second;
    }
  }
  RunResult Get(const char* option = "0") { return run({"getlunbwayconfig", kPortText, kTargetText, option}); }
  // Looks for a recorded call other than opening or closing the library. rfind with position 0
  // matches at the start of the text alone. Calls of earlier runs count too, so clear lib().calls
  // before the run in question.
  bool calledAdapter() {
    for (const std::string& c : lib().calls)
      if (c.rfind("RM_InitLib", 0) != 0 && c.rfind("RM_ExitLib", 0) != 0) return true;
    return false;
  }
};

// ---- getlunbwayconfig ----------------------------------------------------------------

TEST_F(LunPriorityTest, LunTableWithTheSwitchLevels) {
  // The switch's state and the LUNs it is asked about, with the complete output expected for them.
  struct Row {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> levels;
    uint32_t defaultPriority;
    std::vector<RM_OASLunEntryV2> luns;
    std::string out;  // after the heading
  };
  const std::string three = "\nSupported Priority Levels: High, Medium, Low\n";
  const std::string two = "\nSupported Priority Levels: High, Medium\n";
  // Printed when there are no levels, whether the switch reports none or the query for them fails.
  const std::string none = "\nSupported Priority Levels: N/A\n\nSupported Priority Values: 0 - 127\n";
  const std::string outOfRange =
      "\nWarning: Out of range priority value(s) detected. Use the SetLunBwayConfig\ncommand to set a supported "
      "priority level or value within the supported range\n";
  // A value inside a level's range is shown as that level with the range's upper end, not with the
  // LUN's own value: 35 lies in 30 to 40 and prints Low 40, 110 lies in 100 to 120 and prints High
  // 120. A value of 0 stands for the default priority, which is checked against the ranges in its
  // place: 99 is outside 30 to 40, so both warnings appear.
  const std::vector<Row> rows = {
      {"three levels", {{40, 30}, {80, 60}, {120, 100}}, 0, {Lun(1, 35), Lun(2, 110), Lun(3, 70), Lun(4, 9, false)},
       three + kHeading +
           "0001 0000 0000 0000    1        Low        40\n"
           "0002 0000 0000 0000    2        High       120\n"
           "0003 0000 0000 0000    3        Medium     80\n"},
      // Level 0 of a two-level switch is Medium; a value in no range keeps
      // itself and warns, even when a later row is in range.
      {"two levels", {{40, 30}, {80, 60}}, 0, {Lun(1, 90), Lun(2, 31)},
       two + kHeading +
           "0001 0000 0000 0000    1        N/A        90 (Out of range)\n"
           "0002 0000 0000 0000    2        Medium     40\n" +
           outOfRange},
      {"no levels, a zero value", {}, 50, {Lun(7, 0), Lun(8, 127)},
       none + kHeading +
           "0007 0000 0000 0000    7        N/A        0\n"
           "0008 0000 0000 0000    8        N/A        127\n"
           "\nWarning: A priority value of 0 indicates the LUN will use the current priority\n"
           "value specified by the BwayPriority driver parameter (50)\n"},
      {"zero with a default in no level", {{40, 30}}, 99, {Lun(1, 0)},
       "\nSupported Priority Levels: Medium\n" + std::string(kHeading) +
           "0001 0000 0000 0000    1        N/A        0 (BwayPriority out of range)\n"
           "\nWarning: A priority value of 0 indicates the LUN will use the current priority\n"
           "value specified by the BwayPriority driver parameter (99)\n" +
           outOfRange},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Levels and LUNs are both replaced for every row, so no row depends on the one before it.
    Levels(row.levels, row.defaultPriority);
    port().oasLuns = row.luns;
    RunResult r = Get();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, row.out);
  }
  // Room for one LUN first, then for the count reported.
  EXPECT_TRUE(called("RM_GetOASLunListV2(local,10:00:00:1f:2b:aa:bb:01,10:00:00:1f:2b:aa:bb:01,"
                     "50:00:00:1f:2b:00:00:09,0,1)"));
  // The last row has a single LUN, so this call comes from an earlier row with two. It can be
  // found here because the loop does not clear the recorded calls.
  EXPECT_TRUE(called("RM_GetOASLunListV2(local,10:00:00:1f:2b:aa:bb:01,10:00:00:1f:2b:aa:bb:01,"
                     "50:00:00:1f:2b:00:00:09,0,2)"));
}

// From the LUN list failure on, the faults pile up without being undone. Each new one is reported
// instead of the one before, which fixes the order of the checks: feature query, feature support,
// reading the driver parameters, EnableBway, and the LUN list last.
TEST_F(LunPriorityTest, LunTableWarningsAndFailures) {
  port().oasLuns = {Lun(1, 5)};
  const std::string none = "\nSupported Priority Levels: N/A\n\nSupported Priority Values: 0 - 127\n";
  const std::string row = "0001 0000 0000 0000    1        N/A        5\n";
  // Failing to read the levels does not stop the command: the table is still printed with plain
  // values, and the warning follows it.
  lib().answers["RM_GetPriorityLevelList"] = 351;
  RunResult r = Get();
  EXPECT_EQ(r.out, none + kHeading + row +
                       "\nWarning: The Link is down. Unable to retrieve priority range levels from\nthe switch\n");
  // A status other than link down gets the general warning, without the sentence about the link.
  lib().answers["RM_GetPriorityLevelList"] = 1;
  r = Get();
  EXPECT_EQ(r.out, none + kHeading + row + "\nWarning: Unable to retrieve priority range levels from the switch\n");
  // This status gives the same plain table with no warning at all.
  lib().answers["RM_GetPriorityLevelList"] = 376;
  r = Get();
  EXPECT_EQ(r.out, none + kHeading + row);

  // A target the configuration does not hold: the heading alone, and its status.
  lib().answers["RM_GetOASLunListV2"] = 22;
  r = Get("1");
  EXPECT_EQ(r.code, 22);
  EXPECT_EQ(r.out, none + kHeading);
  // The same status 22 under option 0 prints no table and ends with code 1, while option 1 above
  // passes 22 through.
  r = Get("0");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: <22>: Initiator Not Found\n");

  // The list failure set above is still in place; the disabled message shows that EnableBway is
  // looked at before the LUNs are.
  port().driverParams[0].CurrentValue = 0;
  r = Get();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Brightway is currently disabled. Use the SetDriverParam command to\n"
                   "       set the EnableBway driver parameter\n\nERROR: <1>: Error\n");
  // When the parameters cannot be read, their status 4 becomes the exit code, and the value 0 set
  // above no longer matters.
  port().driverParamsStatus = 4;
  r = Get();
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nERROR: PORTCMD_GetLunBwayConfig: RM_GetDriverParams call failed (4)\n\nERROR: <4>: Invalid Argument\n");
  // An unsupported feature ends the run before the driver parameters are read, so the failing
  // status above is not reported.
  port().features[452] = 0;
  r = Get();
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: LUN level prioritization not supported by the adapter or host.\n\nERROR: <2>: Not Supported\n");
  // Here the feature query itself fails, so the command says it cannot tell, with code 1, and not
  // that the feature is unsupported.
  port().featureStatus = 1;
  r = Get();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: unable to determine if LUN level prioritization is supported\n\nERROR: <1>: Error\n");
}

// Arguments are judged before the feature query, so a wrong command line gives the same answer
// whatever the adapter supports.
TEST_F(LunPriorityTest, BrightwayArgumentsAreRefusedBeforeTheAdapterIsAsked) {
  const std::string getUsage =
      "\nGetLunBwayConfig <WWPN> [vport=<vPort WWPN>] <Target WWPN> <Option>\n\n  WWPN        : World Wide Port Name "
      "of any FC function on the adapter.\n  vPort WWPN  : The WWPN of an optional vPort.\n  Target WWPN : WWPN of "
      "the target connected to the LUNs.\n  Option      : {0, 1}\n    0: Get Information from Driver\n    1: Get "
      "Information from Configuration\n\n";
  const std::string badPort = "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n";
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int code;
  };
  // The option is compared as text, not as a number: "01" is refused although it equals 1. A
  // malformed target ends with the list of valid formats and code 5, a malformed vPort with the
  // usage text and code 1, after the same first message.
  const std::vector<Row> rows = {
      {{kPortText, kTargetText, "2"}, "\nERROR: Invalid option value specified\n\n" + getUsage, 4},
      {{kPortText, kTargetText, "01"}, "\nERROR: Invalid option value specified\n\n" + getUsage, 4},
      {{kPortText, "50-00", "0"}, badPort + kValidFormats, 5},
      {{kPortText, "vport=10:00:00:1f:2b:aa:bb:c1", kTargetText}, "\nERROR: Insufficient number of parameters\n" + getUsage,
       4},
      {{kPortText, "vport=10-00", kTargetText, "0"}, badPort + getUsage, 1},
  };
  for (const Row& row : rows) {
    // Without this, a feature query recorded by an earlier run could fail the check at the end of
    // the loop.
    lib().calls.clear();
    std::vector<std::string> args = {"getlunbwayconfig"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, row.code) << row.args[1];
    EXPECT_EQ(r.out, row.out);
    EXPECT_FALSE(called("RM_GetHBAFeature")) << row.args[1];
  }
  // With the vport option a host that runs virtual machines ends silently.
  lib().serverList = ListBuilder().bytes(0x109, {2}).build();
  RunResult r = run({"getlunbwayconfig", kPortText, "vport=10:00:00:1f:2b:aa:bb:c1", kTargetText, "0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // With the server list empty again the same command line succeeds. The vPort's WWPN then takes
  // the second port argument, where a run without vport repeats the physical port's.
  lib().serverList.clear();
  r = run({"getlunbwayconfig", kPortText, "vport=10:00:00:1f:2b:aa:bb:c1", kTargetText, "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(called("RM_GetOASLunListV2(local,10:00:00:1f:2b:aa:bb:01,10:00:00:1f:2b:aa:bb:c1,"));
}

// ---- setlunbwayconfig --------------------------------------------------------------------

TEST_F(LunPriorityTest, SettingsEachPriorityFormSends) {
  struct Row {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> levels;
    std::vector<std::string> args;  // LUN, state, priority
    std::string sent;               // LUN, priority, state
  };
  // Level names depend on how many levels there are: three are Low, Medium, High from the first
  // pair up, two are Medium and High, one is Medium. So "medium" sends 80 with three levels and 40
  // with one. The upper end of the range is what is sent, and upper or lower case makes no
  // difference. Disabling, or naming all LUNs, sends priority 0.
  const std::vector<Row> rows = {
      {"all LUNs in capitals", {}, {"ALL", "1"}, "0xffffffff,0,1"},
      {"disable", {}, {"3", "0"}, "0x3,0,0"},
      {"a value", {}, {"3", "1", "127"}, "0x3,127,1"},
      // A hexadecimal priority is read as one.
      {"a hexadecimal value", {}, {"3", "1", "0x10"}, "0x3,16,1"},
      {"high of three", {{40, 30}, {80, 60}, {120, 100}}, {"3", "1", "HIGH"}, "0x3,120,1"},
      {"medium of three", {{40, 30}, {80, 60}, {120, 100}}, {"3", "1", "medium"}, "0x3,80,1"},
      {"low of three", {{40, 30}, {80, 60}, {120, 100}}, {"3", "1", "low"}, "0x3,40,1"},
      {"high of two", {{40, 30}, {80, 60}}, {"3", "1", "high"}, "0x3,80,1"},
      {"medium of one", {{40, 30}}, {"3", "1", "medium"}, "0x3,40,1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A row with an empty list takes the levels away again, which the plain values need: they are
    // refused while the switch has levels.
    Levels(row.levels);
    lib().calls.clear();
    std::vector<std::string> args = {"setlunbwayconfig", kPortText, kTargetText};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "\nBrightway configuration successfully changed on the specified LUN(s)\n");
    EXPECT_TRUE(called("RM_SetOASLunInfo(local,10:00:00:1f:2b:aa:bb:01,10:00:00:1f:2b:aa:bb:01,"
                       "50:00:00:1f:2b:00:00:09,2," +
                       row.sent + ")"));
  }
}

TEST_F(LunPriorityTest, ChangesRefusedWithNothingSent) {
  // Just the first line of the usage text, enough to find where it begins in the output.
  const std::string usage = "\nSetLunBwayConfig <WWPN> [vport=<vPort WWPN>] <Target WWPN> <LUN>\n";
  const std::string omit =
      "\nERROR: Invalid parameter list. Priority must be ommited when disabling\n       Brightway or when changing "
      "configuration for all LUNs.\n\n\nERROR: <4>: Invalid Argument\n";
  const std::string levelsSupported =
      "\nERROR: Priority levels are supported by the switch. Execute the command\n       again with a valid "
      "priority level. Use the GetLunBwayConfig\n       command to display list of supported priority levels\n\n"
      "\nERROR: <4>: Invalid Argument\n";
  struct Row {
    const char* what;
    std::vector<std::pair<uint8_t, uint8_t>> levels;
    uint32_t levelStatus;
    std::vector<std::string> args;  // LUN, state, priority
    std::string out;                // whole, or its beginning when it ends with the usage text
    int code;
  };
  // "low" with two levels is a known word without a range, while "highest" is no level word, and
  // the messages differ. 0x10 is accepted without levels but refused once the switch has them.
  // 0x100 must be compared with 127 before it is narrowed to a byte: its low eight bits are 0,
  // which would pass as a valid priority.
  const std::vector<Row> rows = {
      {"priority when disabling", {}, 0, {"3", "0", "5"}, omit, 4},
      {"priority for all LUNs", {}, 0, {"all", "1", "5"}, omit, 4},
      {"no priority", {}, 0, {"3", "1"}, "\nERROR: Insufficient number of parameters\n", 4},
      {"a bad state", {}, 0, {"3", "2"}, "\nERROR: Invalid value specified for State parameter\n\n", 4},
      // A LUN that is no number configures nothing.
      {"a LUN that is no number", {}, 0, {"lun3", "1", "5"}, "\nERROR: Invalid value specified for LUN parameter\n\n", 4},
      {"low of two", {{40, 30}, {80, 60}}, 0, {"3", "1", "low"},
       "\nERROR: Invalid priority level specified. Use the GetLunBwayConfig\n       command to display supported "
       "priority levels\n\n\nERROR: <4>: Invalid Argument\n",
       4},
      {"an unknown level", {{40, 30}}, 0, {"3", "1", "highest"},
       "\nERROR: An invalid priority level was specified. Use the GetLunBwayConfig\n       command to display valid "
       "priority levels\n",
       4},
      {"a value where levels are", {{40, 30}}, 0, {"3", "1", "0x10"}, levelsSupported, 4},
      {"a level where none are", {}, 0, {"3", "1", "high"},
       "\nERROR: Priority levels are not supported by the switch. Execute the command\n       again and specify a "
       "priority value within this range: 0-127\n\n\nERROR: <4>: Invalid Argument\n",
       4},
      {"a value past 127", {}, 0, {"3", "1", "128"},
       "\nERROR: The specified priority value is out of range. Specify a value within\n       this range: 0-127\n"
       "\nERROR: <4>: Invalid Argument\n",
       4},
      {"a value past the field", {}, 0, {"3", "1", "0x100"},
       "\nERROR: The specified priority value is out of range. Specify a value within\n       this range: 0-127\n"
       "\nERROR: <4>: Invalid Argument\n",
       4},
      {"levels unreadable", {}, 351, {"3", "1", "high"},
       "\nERROR: Unable to retrieve priority range levels from the switch. Execute the\n       command again and "
       "specify a priority value within this range: 0-127\n\nERROR: <351>: Link Down\n",
       351},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Levels(row.levels);
    // Set for every row, so that a status from one row does not carry over into the next.
    lib().answers["RM_GetPriorityLevelList"] = row.levelStatus;
    lib().calls.clear();
    std::vector<std::string> args = {"setlunbwayconfig", kPortText, kTargetText};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, row.code);
    // Some refusals end with the usage text; for those the part before it is compared, for the
    // others the whole output.
    if (r.out.find(usage) != std::string::npos)
      EXPECT_EQ(r.out.substr(0, r.out.find(usage)), row.out);
    else
      EXPECT_EQ(r.out, row.out);
    EXPECT_FALSE(called("RM_SetOASLunInfo"));
  }
  // Starts the record afresh, since calledAdapter() would otherwise see the queries made by the
  // rows above.
  lib().calls.clear();
  RunResult r = run({"setlunbwayconfig", kPortText, kTargetText, "x", "1", "5"});
  EXPECT_FALSE(calledAdapter()) << "a LUN that is no number is refused before any call";
}

TEST_F(LunPriorityTest, ChangeFailures) {
  // The command does not pass this 5 on: it reports the failure as 27, Target Not Found.
  lib().answers["RM_SetOASLunInfo"] = 5;
  RunResult r = run({"setlunbwayconfig", kPortText, kTargetText, "3", "0"});
  EXPECT_EQ(r.code, 27);
  EXPECT_EQ(r.out, "\nERROR: Failed to change Brightway configuration on the specified LUN(s).\n\nERROR: <27>: Target "
                   "Not Found\n");
  // A port that lacks the EnableBway parameter is treated like one where it is 0.
  port().driverParams.clear();
  r = run({"setlunbwayconfig", kPortText, kTargetText, "3", "0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: The Brightway feature is currently disabled on this port. Brightway\n       LUN "
                   "configuration requires this feature to be enabled. Use the\n       SetDriverParam command to set the "
                   "EnableBway driver parameter\n\nERROR: <1>: Error\n");
  // The malformed target goes unreported: this command checks the feature before it parses the
  // target, whereas getlunbwayconfig refuses such a target before asking the adapter.
  port().features[452] = 0;
  r = run({"setlunbwayconfig", kPortText, "50-00", "3", "0"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: LUN level prioritization not supported by host or adapter.\n\nERROR: <2>: Not Supported\n");
}

// ---- the VM-identifier tables --------------------------------------------------------------

TEST_F(LunPriorityTest, PriorityGroupsAndMappings) {
  // This host's library offers no tables.
  for (const char* call : {"RM_GetQFPAPriorityList", "RM_GetVMIDMapping"}) lib().answers[call] = 2;
  RunResult r = run({"getqfpapriority", kPortText});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: <2>: Not Supported\n");
  r = run({"getvmidmapping", kPortText});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: <2>: Not Supported\n");
  // Drops the "not supported" answers, so the runs below read the tables held by the port.
  lib().answers.clear();

  // Five groups: room for four first.
  for (char group : std::string("ABCDE")) {
    // Byte 0 is the low end of the range, byte 1 the high end and byte 4 the group letter; bytes
    // not listed are zero. 'C' gives 3, 0x7F and 'C', printed as "GroupId:C  range: 0x3 - 0x7f".
    const uint8_t entry[12] = {static_cast<uint8_t>(group - 'A' + 1), 0x7F, 0, 0, static_cast<uint8_t>(group)};
    port().qfpaGroups.insert(port().qfpaGroups.end(), entry, entry + 12);
  }
  r = run({"getqfpapriority", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\n\nnumber of QFPA entries : 5\n\nGroupId:A  range: 0x1 - 0x7f \nGroupId:B  range: 0x2 - 0x7f \n"
                   "GroupId:C  range: 0x3 - 0x7f \nGroupId:D  range: 0x4 - 0x7f \nGroupId:E  range: 0x5 - 0x7f \n");
  EXPECT_TRUE(called("RM_GetQFPAPriorityList(local,10:00:00:1f:2b:aa:bb:01,4)"));
  // The fifth group did not fit the first request, so the command asks again with the reported
  // count.
  EXPECT_TRUE(called("RM_GetQFPAPriorityList(local,10:00:00:1f:2b:aa:bb:01,5)"));

  r = run({"getvmidmapping", kPortText});
  EXPECT_EQ(r.out, "\nNo VMID mappings exists\n");
  // One mapping record: text at 0, the binary UUID in the 16 bytes from 256, then CS_CTL at 280,
  // the delete-if-inactive flag at 281 and the group at 282. The table prints the group before the
  // flag.
  std::vector<uint8_t> mapping(304, 0);
  std::strcpy(reinterpret_cast<char*>(mapping.data()), "vm-a");
  // Rising bytes 0x10 to 0x1f expose any reordering: the UUID has to print as 10111213-1415 and so
  // on, in memory order.
  for (int i = 0; i < 16; ++i) mapping[256 + i] = static_cast<uint8_t>(0x10 + i);
  mapping[280] = 5;
  mapping[281] = 1;
  mapping[282] = 'b';
  port().vmidMappings = mapping;
  r = run({"getvmidmapping", kPortText});
  EXPECT_EQ(r.code, 0);
  // Compares the beginning alone, leaving the timestamp's text open. Being an ASSERT, it also
  // guarantees that the output is long enough for the size() - 2 below.
  ASSERT_EQ(r.out.rfind("\nVM\tUUID\t\t\t\t\tCS_CTL\tgroupId\tdelIfInact\ttimestamp\n\n"
                        "VM 0 : 10111213-1415-1617-1819-1a1b1c1d1e1f\t5\tb\t1\t\t",
                        0),
            0u)
      << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");

  r = run({"getqfpapriority", "10-00"});
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.out, "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n" + std::string(kValidFormats));
}

TEST_F(LunPriorityTest, MappingUpdates) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int code;
  };
  // Parameter names are matched without regard to case. Type 3 needs no further parameter, type 0
  // needs a vmname, and type 1 needs group and delinactive beside the vmuuid. An empty or absent
  // updatetype ends with code 4 and no message.
  const std::vector<Row> rows = {
      {{"updatetype=3"}, "VM 0   GroupId:\0  delete if inactive: 0\n", 0},
      {{"UpdateType=1", "vmuuid=ABC", "delinactive=1"},
       "\nERROR: groupId and delInactive parameters are required for the specified updatetype\n", 4},
      {{"updatetype=0"}, "\nERROR: vmname parameter is required for the specified updatetype\n", 4},
      {{"updatetype=4"},
       "\nERROR: updateFlag parameter should be a numeric value: 0 = delete, 1 = add, 2 = modify, 3 = deleta all.\n", 4},
      {{"updatetype="}, "", 4},
      {{"vmuuid=abc"}, "", 4},
      {{"updatetype=3", "color=red"}, "\nERROR: Invalid parameter: color=red\n", 4},
      {{"updatetype=1", "vmuuid=u", "group=9", "delinactive=1"},
       "\nERROR: invalid value for groupId parameter. Use GetQfpaPriority command to see valid groupIds.\n", 4},
      {{"updatetype=1", "vmuuid=u", "group=a", "delinactive=2"},
       "\nERROR: invalid value for delInactive parameter. Valid values are 0 or 1.\n", 4},
  };
  for (const Row& row : rows) {
    // Keeps an update sent by an accepted row from being taken for one sent by a refused row.
    lib().calls.clear();
    std::vector<std::string> args = {"updatevmidmapping", kPortText};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, row.code) << row.args[0];
    if (row.code != 0) {
      EXPECT_EQ(r.out, row.out);
      EXPECT_FALSE(called("RM_UpdateVMIDMapping"));
    }
  }
  RunResult r = run({"updatevmidmapping", kPortText, "updatetype=2", "vmuuid=UUID-1", "group=Best Effort",
                     "delinactive=1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "VM 0   GroupId:0  delete if inactive: 1\n");
  // What the double received: 8 bytes of header, then one 304-byte record laid out like the
  // mapping above, 312 in all. The size is asserted first because the checks below index into it.
  const std::vector<uint8_t>& sent = port().vmidUpdate;
  ASSERT_EQ(sent.size(), 312u);
  EXPECT_EQ(sent[1], 1);
  // The UUID travels as text at the start of the record, turned to lower case, not as binary at
  // 256.
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.data() + 8), "uuid-1");
  // The CS_CTL byte is 5 although the command line gives no such value.
  EXPECT_EQ(sent[8 + 280], 5);
  EXPECT_EQ(sent[8 + 281], 1);
  // "Best Effort" is sent as the character '0', not as a zero byte, and is printed as GroupId:0.
  EXPECT_EQ(sent[8 + 282], '0');
  // The update type from the command line goes into the record itself, right after the group.
  EXPECT_EQ(sent[8 + 283], 2);
}

}  // namespace
}  // namespace portcmdtest
