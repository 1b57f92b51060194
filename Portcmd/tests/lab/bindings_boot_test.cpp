// The persistent binding, node information and boot commands over the real
// library, on this host and against the agent of another host
// (127.0.0.2), each host with boards of its own: an 8Gb storport miniport
// board whose port sees two targets, and a 16Gb board that boots.
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"

namespace portcmdtest {
namespace {

constexpr const char* kTarget = "50:00:1f:2b:00:00:00:09";

simhw::Lab BindingLab(uint8_t hostByte) {
  simhw::LabBuilder b;
  b.fcAdapter("fc-bind", 0xF100, 1).targets(0, 2, 1);
  simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
  fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x01};
  fc.targets[0].wwpn = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00, 0x09};
  fc.targets[0].portId = 0x010200;
  fc.targets[1].wwpn = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00, 0x0a};
  fc.targets[1].portId = 0x010300;
  b.fcAdapter("fc-boot", 0xE200, 1);
  b.function(0, simhw::FunctionKind::Fc).fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x02};
  return b.build();
}

class BindingAndBootCommands : public AgentOfAnotherHost, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    if (GetParam()) {
      StartAgent(kAgentHostName, BindingLab(0x0a));
      port_ = "10:00:00:1f:2b:0a:00:01";
      bootPort_ = "10:00:00:1f:2b:0a:00:02";
    } else {
      simhw::changeLab(BindingLab(0x0c));
      port_ = "10:00:00:1f:2b:0c:00:01";
      bootPort_ = "10:00:00:1f:2b:0c:00:02";
    }
  }
  RunResult Portcmd(std::vector<std::string> args) {
    if (GetParam()) args.insert(args.begin(), target());
    return run(args);
  }
  std::string port_, bootPort_;
};

TEST_P(BindingAndBootCommands, BindingsSetListedAndRemoved) {
  RunResult r = Portcmd({"persistentbinding", port_, "Configuration"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nPersistent Binding for " + port_ +
                       "\n\n\nPORTCMD_GetPersistentBinding: Persistent Binding configuration is not available\n");

  r = Portcmd({"setpersistentbinding", port_, "P", "P", kTarget, "0", "5"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = Portcmd({"setpersistentbinding", port_, "p", "d", "1234567", "0", "6"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = Portcmd({"persistentbinding", port_, "c"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\n\nBind Type      : WWPN\nFCP ID         : 0\nSCSI Bus Number: 0\nSCSI Target Num: 5\n"
                       "Node WWN       : 00:00:00:00:00:00:00:00\nPort WWN       : 50:00:1F:2B:00:00:00:09\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n\nBind Type      : D_ID\nFCP ID         : 123456\nSCSI Bus Number: 0\nSCSI Target Num: 6\n"),
            std::string::npos)
      << "six hexadecimal digits of 1234567\n"
      << r.out;

  r = Portcmd({"removepersistentbinding", port_, "P", kTarget, "0", "5"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nRemove Persistent Binding for " + port_ + " P " + kTarget + " 0 5\n\n");
  r = Portcmd({"removeallpersistentbinding", port_});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nRemove All Persistent Binding for " + port_ +
                       "\n\n\nAll bindings will be removed at next reboot\n");
  r = Portcmd({"persistentbinding", port_, "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nPersistent Binding for " + port_ + "\n\n\nERROR: PORTCMD_GetPersistentBinding: Invalid Source value x\n");
}

// 40 stored bindings: another host's agent sends them in pages of 15, 15
// and 10, and the listing shows every one after one regrowth.
TEST_P(BindingAndBootCommands, FortyStoredBindingsAreAllListed) {
  for (int target = 0; target < 40; ++target) {
    const std::string did = std::to_string(10200 + target);
    const RunResult r = Portcmd({"setpersistentbinding", port_, "P", "D", did, "0", std::to_string(target)});
    ASSERT_EQ(r.code, 0) << r.out;
  }
  const RunResult r = Portcmd({"persistentbinding", port_, "C"});
  EXPECT_EQ(r.code, 0) << r.out;
  size_t listed = 0;
  for (size_t at = r.out.find("Bind Type      : D_ID\n"); at != std::string::npos;
       at = r.out.find("Bind Type      : D_ID\n", at + 1))
    ++listed;
  EXPECT_EQ(listed, 40u) << r.out;
  EXPECT_NE(r.out.find("FCP ID         : 10239\nSCSI Bus Number: 0\nSCSI Target Num: 39\n"), std::string::npos) << r.out;
}

TEST_P(BindingAndBootCommands, BindingRangesAndNodeFilters) {
  // The port's driver allows buses 0-7 and targets 0-127.
  RunResult r = Portcmd({"setpersistentbinding", port_, "P", "P", kTarget, "8", "0"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("\nERROR: PORTCMD_SetPersistentBinding: Invalid bus value <8>\n"), std::string::npos) << r.out;
  r = Portcmd({"setpersistentbinding", port_, "P", "P", kTarget, "0", "128"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("\nERROR: PORTCMD_SetPersistentBinding: Invalid target value <128>\n"), std::string::npos)
      << r.out;
  r = Portcmd({"setpersistentbinding", port_, "P", "P", kTarget, "7", "127"});
  EXPECT_EQ(r.code, 0) << "the range's limits are allowed\n" << r.out;
  r = Portcmd({"setpersistentbinding", port_, "x", "P", kTarget, "0", "0"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("Invalid Scope value <x>"), std::string::npos) << r.out;

  r = Portcmd({"allnodeinfo", port_, "x"});
  EXPECT_EQ(r.code, 21);
  r = Portcmd({"allnodeinfo", port_, "S"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\n\nTarget Type    : SCSI\nNode Type      : "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Port WWN       : 50:00:1F:2B:00:00:00:0A\n"), std::string::npos) << r.out;
}

TEST_P(BindingAndBootCommands, BootParametersReadAndChanged) {
  RunResult r = Portcmd({"getbootparams", bootPort_, "efi"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.rfind("\n\nPORTCMD_GetBootParams: Success\n\nParameter Name         Value\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n  Entry  Lun    D_ID        TargetWwpn"), std::string::npos) << r.out;

  r = Portcmd({"setbootparams", bootPort_, "x86", "lun", "300", "bootdev", "1"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(r.out.rfind("\nERROR: Bad Parameter Value\n\n", 0), 0u) << r.out;
  r = Portcmd({"setbootparams", bootPort_, "efi", "lun", "300", "bootdev", "1"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\n\nPORTCMD_SetBootParam: Success\n");
  r = Portcmd({"getbootparams", bootPort_, "EFI"});
  EXPECT_NE(r.out.find("\n  Entry       Lun    D_ID        TargetWwpn\n  -----  --------  ------  -----------------------"
                       "\n      0  00000000"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n      1  00000300  "), std::string::npos) << r.out;

  r = Portcmd({"setbootparams", bootPort_, "ob", "lun", "300"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = Portcmd({"getbootparams", bootPort_, "obx"});
  EXPECT_NE(r.out.find("\n  Lun(64)                         300"), std::string::npos) << r.out;

  r = Portcmd({"setbootparams", bootPort_, "x86", "defaultalpa", "0x1E"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = Portcmd({"getbootparams", bootPort_, "x86"});
  EXPECT_NE(r.out.find("\n  DefaultAlpa           0x1E"), std::string::npos) << r.out;

  r = Portcmd({"setbootparams", bootPort_, "x86", "link", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Bad Parameter Name\n\nHelp BootParams [Param]\n\n");
}

INSTANTIATE_TEST_SUITE_P(Hosts, BindingAndBootCommands, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherHost" : "ThisHost"; });

}  // namespace
}  // namespace portcmdtest
