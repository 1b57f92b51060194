// The LUN masking and Brightway LUN commands over the real library, on
// this host and against the agent of another host (127.0.0.2), each host
// with a board of its own whose target has LUNs 0-3, LUN 3 not usable.
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "AgentOfAnotherHost.h"

namespace portcmdtest {
namespace {


simhw::Lab LunLab(uint8_t hostByte) {
  simhw::LabBuilder b;
  b.fcAdapter("fc-lun", 0xE200, 1).targets(0, 1, 4);
  simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
  fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x01};
  fc.targets[0].wwpn = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00, 0x09};
  fc.targets[0].luns[3].usable = false;
  return b.build();
}

// 'where' is empty for this host, else the h= argument.
class LunCommands : public AgentOfAnotherHost, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    if (GetParam()) {
      StartAgent(kAgentHostName, LunLab(0x0a));
      port_ = "10:00:00:1f:2b:0a:00:01";
    } else {
      simhw::changeLab(LunLab(0x0c));
      port_ = "10:00:00:1f:2b:0c:00:01";
    }
  }
  RunResult Portcmd(std::vector<std::string> args) {
    if (GetParam()) args.insert(args.begin(), target());
    return run(args);
  }
  std::string port_;
};

constexpr const char* kListHead =
    "\n      FCP_LUN        OS_LUN  HBA_Level  Target_Level  LUN_Level"
    "\n-------------------  ------  ---------  ------------  ---------\n";
constexpr const char* kBrightwayHead =
    "\n      FCP_LUN         OS_LUN    Brightway LUN"
    "\n-------------------  --------  -----------------\n";

// A row of the LUN table: LUN n, unmasked on its own or not.
std::string LunRow(int n, bool unmasked = true) {
  char row[96];
  std::snprintf(row, sizeof row, "%04x 0000 0000 0000   %04x      Masked        Masked %s  \n", n, n,
                unmasked ? "  Unmasked" : "    Masked");
  return row;
}

// The driver lists the usable LUNs; the stored configuration every LUN it
// holds an entry for, usable or not.
TEST_P(LunCommands, LunListsShowTheDriversUsableLunsOrEveryConfiguredEntry) {
  RunResult r = Portcmd({"getlunlist", port_, kTarget, "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_GetLunList: Success\n\nNumber of LUNs: 3.\n" + std::string(kListHead) + LunRow(0) +
                       LunRow(1) + LunRow(2));

  ASSERT_EQ(Portcmd({"setlunmask", port_, kTarget, "1", "0", "4", "D"}).code, 0);
  r = Portcmd({"getlunlist", port_, kTarget, "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_GetLunList: Success\n\nNumber of LUNs: 4.\n" + std::string(kListHead) + LunRow(0) +
                       LunRow(1) + LunRow(2) + LunRow(3));
  r = Portcmd({"getlunlist", port_, kTarget, "80000001"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nPORTCMD_GetLunList: Success\n\nNumber of Entries: 4.\n\nFlags: 1.\n"
            "\n0000: 00 00 00 00 00 00 00 00 00 00 00 01 Unmasked: ... ... LUN "
            "\n0001: 00 01 00 00 00 00 00 00 01 00 00 01 Unmasked: ... ... LUN "
            "\n0002: 00 02 00 00 00 00 00 00 02 00 00 01 Unmasked: ... ... LUN "
            "\n0003: 00 03 00 00 00 00 00 00 03 00 00 01 Unmasked: ... ... LUN ");
}

TEST_P(LunCommands, MaskOperationsTakeEitherCaseAndACountOfAtLeastOne) {
  EXPECT_EQ(Portcmd({"setlunmask", port_, kTarget, "0", "1", "1", "a"}).out, "\nPORTCMD_SetLunMask: Success\n");
  RunResult r = Portcmd({"getlunlist", port_, kTarget, "0"});
  EXPECT_EQ(r.out, "\nPORTCMD_GetLunList: Success\n\nNumber of LUNs: 3.\n" + std::string(kListHead) + LunRow(0) +
                       LunRow(1, false) + LunRow(2));
  EXPECT_EQ(Portcmd({"setlunmask", port_, kTarget, "0", "1", "1", "d"}).code, 0);
  r = Portcmd({"getlunlist", port_, kTarget, "0"});
  EXPECT_EQ(r.out, "\nPORTCMD_GetLunList: Success\n\nNumber of LUNs: 3.\n" + std::string(kListHead) + LunRow(0) +
                       LunRow(1) + LunRow(2));

  r = Portcmd({"setlunmask", port_, kTarget, "0", "1", "0", "a"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "\nERROR: Bad Parameter Value\n\n\nSetLunMask <WWPN> <Target WWPN> <Option> <Lun> <LunCount> <MaskOp>\n");
}

TEST_P(LunCommands, RescanIsForFibreChannelTargets) {
  RunResult r = Portcmd({"rescanluns", port_, "00-1f-2b-00-00-01"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nERROR: PORTCMD_RescanLuns: Command is only available for FC\n");
  r = Portcmd({"rescanluns", port_, kTarget});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_RescanLuns: Success\n");
}

TEST_P(LunCommands, BrightwayLunsOfTheStoredConfiguration) {
  // No entry for the initiator yet: the header alone, and 22.
  RunResult r = Portcmd({"getbrightwaylunlist", port_, kTarget, "1"});
  EXPECT_EQ(r.code, 22);
  EXPECT_EQ(r.out, kBrightwayHead);

  // Without the Brightway configuration feature the state is set as asked:
  // in the configuration, taking effect at the next start.
  r = Portcmd({"setbrightwaylunstate", port_, kTarget, "1", "1", "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_SetBrightwayLunState : Success\n\nReboot required for the changes to take effect");
  r = Portcmd({"getoaslunlist", port_, kTarget, "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string(kBrightwayHead) + "0001 0000 0000 0000    1              Yes\n");
  r = Portcmd({"getbrightwaylunlist", port_, kTarget, "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string(kBrightwayHead) + "0000 0000 0000 0000    0              No\n" +
                       "0001 0000 0000 0000    1              No\n" + "0002 0000 0000 0000    2              No\n" +
                       "0003 0000 0000 0000    3              No\n")
      << "the driver's state is unchanged";

  // A state or option out of range is refused, also past 32 bits (where
  // the low bits would read as a valid 1 or 0).
  for (const auto& [state, option] : {std::pair{"2", "1"}, std::pair{"4294967297", "1"}, std::pair{"1", "4294967297"},
                                      std::pair{"1", "4294967296"}}) {
    SCOPED_TRACE(std::string(state) + " " + option);
    r = Portcmd({"setbrightwaylunstate", port_, kTarget, "1", state, option});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "\nERROR: Bad Parameter Value\n\n\nSetBrightwayLunState <WWPN> [vport=<vPort WWPN>] <Target WWPN> "
                     "<Lun> <State> <Option>\n");
  }
}

TEST_P(LunCommands, UnmaskStates) {
  RunResult r = Portcmd({"getlununmaskbytarget", port_, kTarget, "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_GetLunUnMaskByTarget: Success\nUnMaskState = 00000000");
  ASSERT_EQ(Portcmd({"setlunmask", port_, kTarget, "0", "0", "1", "f"}).code, 0) << "unmask at HBA level";
  r = Portcmd({"getlununmaskbyhba", port_, "0"});
  EXPECT_EQ(r.out, "\nPORTCMD_GetLunUnMaskByHba: Success\nUnMaskState = 00000001");
  r = Portcmd({"getlununmaskbyhba", port_, "2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Bad Parameter Value\n\n\nGetLunUnMaskByHba <WWPN> <Option>\n");
}

INSTANTIATE_TEST_SUITE_P(Hosts, LunCommands, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "remote" : "local"; });

// The LUN masking feature (19) of the board: off refuses every LUN list,
// mask and rescan command with 251 before the driver is asked; a feature
// that cannot be read lets them go on as if it were there. Here and
// through an agent.
class LunCommandsByFeature : public AgentOfAnotherHost,
                             public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    const auto [remote, unreadable] = GetParam();
    // A port name of its own for each switch: this process keeps the
    // feature list it built for a port.
    const uint8_t hostByte = remote ? 0x0a : unreadable ? 0x0d : 0x0c;
    simhw::Lab lab = LunLab(hostByte);
    lab.adapters[0].ports[0].functions[0].featureSwitches = {{19, 0, unreadable}};
    UseLab(remote, lab);
    port_ = FirstPortOfHost(hostByte);
  }
  RunResult Portcmd(std::vector<std::string> args) {
    if (std::get<0>(GetParam())) args.insert(args.begin(), target());
    return run(args);
  }
  std::string port_;
};

TEST_P(LunCommandsByFeature, EveryLunCommandFollowsTheFeature) {
  const bool unreadable = std::get<1>(GetParam());
  struct Row {
    std::vector<std::string> args;
    int code;              // feature off (getlunlist ends every failure with 1)
    std::string refused;   // feature off
    std::string answered;  // feature unreadable
  };
  const std::string refused = " call failed (251)\n\nERROR: <251>: Hardware or firmware does not support command.\n";
  const std::vector<Row> rows = {
      {{"getlunlist", port_, kTarget, "0"}, 1, "\nERROR: PORTCMD_GetLunList: RM_GetLunList" + refused,
       "\nPORTCMD_GetLunList: Success\n\nNumber of LUNs: 3.\n" + std::string(kListHead) + LunRow(0) + LunRow(1) +
           LunRow(2)},
      {{"setlunmask", port_, kTarget, "0", "1", "1", "a"}, 251, "\nERROR: PORTCMD_SetLunMask: RM_SetLunMask" + refused,
       "\nPORTCMD_SetLunMask: Success\n"},
      {{"getlununmaskbyhba", port_, "0"}, 251, "\nERROR: PORTCMD_GetLunUnMaskByHba: RM_GetLunUnMaskByHba" + refused,
       "\nPORTCMD_GetLunUnMaskByHba: Success\nUnMaskState = 00000000"},
      {{"getlununmaskbytarget", port_, kTarget, "0"}, 251,
       "\nERROR: PORTCMD_GetLunUnMaskByTarget: RM_GetLunUnMaskByTarget" + refused,
       "\nPORTCMD_GetLunUnMaskByTarget: Success\nUnMaskState = 00000000"},
      {{"rescanluns", port_, kTarget}, 251, "\nERROR: PORTCMD_RescanLuns: RM_RescanLuns" + refused,
       "\nPORTCMD_RescanLuns: Success\n"},
  };
  for (const Row& row : rows) {
    const RunResult r = Portcmd(row.args);
    EXPECT_EQ(r.code, unreadable ? 0 : row.code) << row.args[0] << "\n" << r.out;
    EXPECT_EQ(r.out, unreadable ? row.answered : row.refused) << row.args[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, LunCommandsByFeature, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "AnotherHost" : "ThisHost") +
                                  (std::get<1>(info.param) ? "FeatureUnreadable" : "FeatureOff");
                         });

}  // namespace
}  // namespace portcmdtest
