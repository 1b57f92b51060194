// setdcbparam against the recording double: what it refuses before any
// write, by the port's features and the current settings it reads.
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

class DcbParamTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    port_->features = {{440, 1}, {412, 1}, {443, 1}};  // DCB, FCoE, PFC
  }
  bool wrote() {
    for (const std::string& call : lib().calls)
      if (call.rfind("RM_CNA_Set", 0) == 0) return true;
    return false;
  }
  rmdouble::Port* port_ = nullptr;
};

// The change is checked against the current settings, and the protocol
// priorities are written back as a whole table: when they cannot be read,
// nothing is written and the read's status is the exit status.
TEST_F(DcbParamTest, AFailedReadOfTheCurrentSettingsStopsBeforeAnyWrite) {
  port_->ceeStatus = 12;
  for (const char* name : {"pfcenable", "fcoepriority"}) {
    SCOPED_TRACE(name);
    const RunResult r = run({"setdcbparam", kPortText, name, "1"});
    EXPECT_EQ(r.code, 12);
    EXPECT_EQ(r.out, "\nERROR:SetCeeParam failed: Unable to get current DCB settings\n");
    EXPECT_FALSE(wrote());
  }
  // 222 (DCB not available) is reported only as its status line.
  port_->ceeStatus = 222;
  lib().statusTexts[222] = "DCB not available";
  const RunResult r = run({"setdcbparam", kPortText, "pfcenable", "1"});
  EXPECT_EQ(r.code, 222);
  EXPECT_EQ(r.out, "\nERROR: <222>: DCB not available\n");
}

// The QCN settings are read only to be told they cannot be: the change
// goes on and is written.
TEST_F(DcbParamTest, AFailedQcnReadIsReportedAndTheChangeGoesOn) {
  port_->features = {{440, 1}, {439, 1}, {445, 1}};  // DCB, RoCE, QCN
  port_->qcnStatus = 12;
  const RunResult r = run({"setdcbparam", kPortText, "qcnenable", "1"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out,
            "\nERROR:SetCeeParam failed: Unable to get current DCB settings\n\nDCB parameter successfully set.\n"
            "\nNotes: This setting will only be used when not provided by the switch.\n");
  EXPECT_TRUE(called("RM_CNA_SetQCN_Params(10:00:00:1f:2b:aa:bb:01)"));
}

TEST_F(DcbParamTest, RefusalsByPortKind) {
  // dcbxstate needs LLDP transmit on (the zeroed block has it off).
  RunResult r = run({"setdcbparam", kPortText, "dcbxstate", "1"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nERROR: Cannot enable dcbxstate when lldp transmit(txstate) is disabled.\n");
  // A NIC-only port has no defaults to restore; no DCB at all is 2 too.
  port_->features = {{440, 1}};
  r = run({"setdcbparam", kPortText, "defaults"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out,
            "\nERROR: Setting DCB default values is not supported on this adapter or current adapter configuration.\n");
  port_->features = {};
  r = run({"getdcbparams", kPortText});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: DCB is not supported on this adapter or current adapter configuration.\n");
  EXPECT_FALSE(wrote());
}

// Priority groups are read-only on NPAR (5) and UFP (4) adapters: both set
// commands give 2 and write nothing.
TEST_F(DcbParamTest, PriorityGroupsAreReadOnlyOnNparAndUfp) {
  port_->features = {{440, 1}, {441, 1}, {412, 1}, {443, 1}};
  port_->channelStatus = 0;
  for (uint32_t mode : {5u, 4u}) {
    port_->channelMode = mode;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"setdcbpriority", kPortText, "3", "3", "0,1,2,4,5,6,7", "-", "-", "-", "-", "-", "-"},
          std::vector<std::string>{"setcnapgbw", kPortText, "50", "50", "0", "0", "0", "0", "0", "0"}}) {
      SCOPED_TRACE(command[0] + " mode " + std::to_string(mode));
      const RunResult r = run(command);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.out,
                "\nERROR: Priority groups not supported or read only on this adapter or current adapter "
                "configuration.\n");
    }
  }
  EXPECT_FALSE(wrote());
}

}  // namespace
}  // namespace portcmdtest
