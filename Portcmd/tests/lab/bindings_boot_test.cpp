// The persistent binding, node information and boot commands over the real
// library, on this host and against the agent of another host
// (127.0.0.2), each host with boards of its own: an 8Gb storport miniport
// board whose port sees two targets, and a 16Gb board that boots.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"

namespace portcmdtest {
namespace {


// The times 'what' stands in 'text'.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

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
  EXPECT_EQ(Count(r.out, "Bind Type      : D_ID\n"), 40u) << r.out;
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
  // A number past 32 bits is no bus or target 0.
  r = Portcmd({"setpersistentbinding", port_, "P", "P", kTarget, "4294967296", "0"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("\nERROR: PORTCMD_SetPersistentBinding: Invalid bus value <-1>\n"), std::string::npos) << r.out;
  r = Portcmd({"setpersistentbinding", port_, "P", "P", kTarget, "0", "4294967296"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("\nERROR: PORTCMD_SetPersistentBinding: Invalid target value <-1>\n"), std::string::npos)
      << r.out;
  r = Portcmd({"persistentbinding", port_, "c"});
  EXPECT_NE(r.out.find("Persistent Binding configuration is not available"), std::string::npos) << r.out;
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
  // Numbers past 32 bits do not wrap into values the record takes (1 is a
  // valid AL_PA and AutoScan value): the record is refused as it stands.
  const std::string record = r.out;
  for (const char* param : {"defaultalpa", "autoscan", "plogiretrytimer"}) {
    SCOPED_TRACE(param);
    r = Portcmd({"setbootparams", bootPort_, "x86", param, "4294967297"});
    EXPECT_EQ(r.code, 21) << r.out;
    EXPECT_EQ(Portcmd({"getbootparams", bootPort_, "x86"}).out, record);
  }

  r = Portcmd({"setbootparams", bootPort_, "x86", "link", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Bad Parameter Name\n\nHelp BootParams [Param]\n\n");
}

// The boot code of an SLI-4 port of the default lab follows every switch:
// each answers 0 and the attributes read the state back.
class DefaultLabBootCode : public PortcmdLab {};

TEST_F(DefaultLabBootCode, EverySwitchTakesEffect) {
  const std::string port = PortWwn(kFc1Port0);
  for (const char* flag : {"d", "e", "d", "e", "d"}) {
    const bool enable = flag[0] == 'e';
    SCOPED_TRACE(flag);
    RunResult r = run({"enablebootcode", port, flag});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, std::string(enable ? "\nEnable" : "\nDisable") + " boot code for " + port + "\n\n");
    r = run({"hbaattributes", port});
    const std::string line = std::string("\nBoot Code                     : ") + (enable ? "Enabled" : "Disabled") + "\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
}

// The argument forms of setbootparams: each refusal leaves the record as
// it was; the accepted forms change the field they name.
TEST_P(BindingAndBootCommands, BootParameterArgumentForms) {
  const std::string incorrect = "\nERROR: Incorrect number of parameters\n\n";
  const std::string badValue = "\nERROR: Bad Parameter Value\n\n";
  const struct {
    std::vector<std::string> args;  // after the port
    int code;
    std::string begins;  // the output's start
  } refused[] = {
      {{"x86", "lun", "5"}, 1, incorrect},  // a boot-device parameter needs its entry
      {{"x86", "defaultalpa", "5", "bootdev", "1"}, 1, incorrect},
      {{"ob", "lun", "5", "bootdev", "1"}, 1, incorrect},
      {{"x86", "lun", "5", "bootdev", "8"}, 1, badValue},
      {{"x86", "lun", "5", "bootdev", "4294967297"}, 1, badValue},
      {{"x86", "lun", "5", "bootdex", "1"}, 1, "\nERROR: Bad BootDev Token\n\n"},
      {{"x86", "lun", "256", "bootdev", "1"}, 1, badValue},
      {{"efi", "lun", "65536", "bootdev", "1"}, 1, badValue},
      {{"x86", "autoscan", "1x"}, 1, badValue},
      {{"x86", "targetid", "5", "bootdev", "1"}, 1, "\nERROR: Bad Parameter Name\n\n"},
      {{"x86", "defaultalpa"}, 1, incorrect},
      {{"x87", "defaultalpa", "1"}, 1, "\nERROR: Bad Type\n\n"},
  };
  const RunResult x86 = Portcmd({"getbootparams", bootPort_, "x86"});
  const RunResult efi = Portcmd({"getbootparams", bootPort_, "efi"});
  ASSERT_EQ(x86.code, 0) << x86.out;
  for (const auto& row : refused) {
    std::vector<std::string> args = {"setbootparams", bootPort_};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(args[2] + " " + args[3]);
    const RunResult r = Portcmd(args);
    EXPECT_EQ(r.code, row.code) << r.out;
    EXPECT_EQ(r.out.rfind(row.begins, 0), 0u) << r.out;
    EXPECT_EQ(Portcmd({"getbootparams", bootPort_, "x86"}).out, x86.out);
    EXPECT_EQ(Portcmd({"getbootparams", bootPort_, "efi"}).out, efi.out);
  }
  // Accepted: the boot entry named, the others untouched; a hexadecimal
  // LUN passes the number check but reads as its decimal digits (0).
  const struct {
    std::vector<std::string> args;
    const char* row;  // the x86 boot-device row printed afterwards
  } accepted[] = {
      {{"x86", "lun", "255", "bootdev", "7"}, "\n      7  255  000000  "},
      {{"x86", "d_id", "0x010200", "bootdev", "3"}, "\n      3  000  010200  "},
      {{"X86", "LUN", "0x1E", "BootDev", "7"}, "\n      7  000  000000  "},
  };
  for (const auto& row : accepted) {
    std::vector<std::string> args = {"setbootparams", bootPort_};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(args[3] + " " + args[4]);
    const RunResult r = Portcmd(args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "\n\nPORTCMD_SetBootParam: Success\n");
    EXPECT_NE(Portcmd({"getbootparams", bootPort_, "x86"}).out.find(row.row), std::string::npos);
  }
  EXPECT_NE(Portcmd({"getbootparams", bootPort_, "x86"}).out.find("\n      0  000  000000  "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Hosts, BindingAndBootCommands, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherHost" : "ThisHost"; });

// A lab of one one-port board on this host or the agent's, its port named
// as the host's first.
class OnePortLab : public BindingAndBootCommands {
 protected:
  // The board of 'deviceId' whose port sees 'targets' SCSI targets.
  void UseOnePort(uint16_t deviceId, uint32_t targets, const std::function<void(simhw::FcPort&)>& adjust) {
    const uint8_t hostByte = GetParam() ? 0x0a : 0x0c;
    simhw::LabBuilder b;
    b.fcAdapter("fc-one", deviceId, 1).targets(0, targets, 1);
    simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
    fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x01};
    adjust(fc);
    UseLab(GetParam(), b.build());
    port_ = FirstPortOfHost(hostByte);
  }
};

// A port that sees twenty-eight targets (more than one page of the agent
// holds, and more than 27).
class ManyTargets : public OnePortLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    UseOnePort(0xF100, 28, [](simhw::FcPort& fc) {
      for (uint8_t t = 0; t < 28; ++t) fc.targets[t].wwpn = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x01, t};
    });
  }
};

// A binding in the running driver for each: the live listing shows every
// one, on this host and through the agent's pages.
TEST_P(ManyTargets, EveryLiveBindingIsListed) {
  for (int t = 0; t < 28; ++t) {
    char target[32];
    std::snprintf(target, sizeof target, "50:00:1f:2b:00:00:01:%02x", t);
    const RunResult r = Portcmd({"setpersistentbinding", port_, "I", "P", target, "0", std::to_string(t + 1)});
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(r.out.find("not active"), std::string::npos) << r.out;
  }
  const RunResult r = Portcmd({"persistentbinding", port_, "L"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Count(r.out, "Bind Type      : WWPN\n"), 28u) << r.out;
  EXPECT_NE(r.out.find("SCSI Target Num: 28\nNode WWN       : "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Port WWN       : 50:00:1F:2B:00:00:01:1B\n"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Hosts, ManyTargets, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherHost" : "ThisHost"; });

// A 16Gb port that sees two SCSI targets and the target port of an NVMe
// subsystem.
class ScsiAndNvmeTargets : public OnePortLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    UseOnePort(0xE200, 2, [](simhw::FcPort& fc) {
      simhw::NvmeSubsystem nvme;
      nvme.nqn = "nqn.2026-01.com.korvat:sub";
      nvme.wwpn = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x0e, 0x01};
      nvme.wwnn = {0x51, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x0e, 0x01};
      nvme.namespaces.push_back({1, 8192, 4096, std::nullopt});
      fc.nvme = {nvme};
    });
  }
};

// The filters list the nodes of their kind only; another host's NVMe
// nodes are not asked for (122).
TEST_P(ScsiAndNvmeTargets, NodeFiltersByKind) {
  const struct {
    const char* filter;  // none: every node
    int code;
    size_t scsi, nvme;  // this host's listing
  } rows[] = {{nullptr, 0, 2, 1}, {"S", 0, 2, 0}, {"s", 0, 2, 0}, {"N", 0, 0, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.filter ? row.filter : "all");
    std::vector<std::string> args = {"allnodeinfo", port_};
    if (row.filter) args.push_back(row.filter);
    const RunResult r = Portcmd(args);
    const bool nvmeAsked = row.filter != nullptr && (row.filter[0] == 'N' || row.filter[0] == 'n');
    if (GetParam() && nvmeAsked) {
      EXPECT_EQ(r.code, 122) << r.out;
      EXPECT_NE(r.out.find("\nERROR: PORTCMD_GetAllNodeInfo: RM_GetAllNodeInfo call failed (122)\n"),
                std::string::npos)
          << r.out;
      continue;
    }
    EXPECT_EQ(r.code, row.code) << r.out;
    EXPECT_EQ(Count(r.out, "Target Type    : SCSI\n"), row.scsi) << r.out;
    // Another host's listing delivers no NVMe flag: its nodes all read as SCSI.
    EXPECT_EQ(Count(r.out, "Target Type    : NVMe\n"), GetParam() ? 0 : row.nvme) << r.out;
    if (!GetParam() && row.nvme != 0) {
      EXPECT_NE(r.out.find("Port WWN       : 50:00:1F:2B:00:00:0E:01\n"), std::string::npos) << r.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ScsiAndNvmeTargets, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherHost" : "ThisHost"; });

// A port whose board has no persistent binding support (feature 5 off):
// every binding command is refused with 251 before the driver or the
// binding store is asked, here and through an agent. The range query is
// not gated (setpersistentbinding checks the bus against it first); the
// agent's capability handler is not either, but the capability routine it
// calls is.
class BindingsWithoutTheFeature : public BindingAndBootCommands {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    const uint8_t hostByte = GetParam() ? 0x0a : 0x0c;
    simhw::Lab lab = BindingLab(hostByte);
    lab.adapters[0].ports[0].functions[0].featureSwitches = {{5, 0, false}};
    UseLab(GetParam(), lab);
    port_ = FirstPortOfHost(hostByte);
  }
};

TEST_P(BindingsWithoutTheFeature, EveryCommandButTheRangeQueryIsRefused) {
  const bool remote = GetParam();
  const std::string p = port_;
  const std::string refused = "\n\nERROR: <251>: Hardware or firmware does not support command.\n";
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  std::vector<Row> rows = {
      {{"persistentbinding", p, "c"}, 251,
       "\nPersistent Binding for " + p +
           "\n\n\nERROR: PORTCMD_GetPersistentBinding: RM_GetPersistentBinding call failed (251)" + refused},
      {{"setpersistentbinding", p, "P", "P", kTarget, "8", "5"}, 1,
       "\nSet Persistent Binding for " + p + " P P " + kTarget +
           " 8 5\n\n\nERROR: PORTCMD_SetPersistentBinding: Invalid bus value <8>\n"},
      {{"setpersistentbinding", p, "P", "P", kTarget, "0", "5"}, 251,
       "\nSet Persistent Binding for " + p + " P P " + kTarget +
           " 0 5\n\n\nERROR: PORTCMD_SetPersistentBinding: RM_SetPersistentBinding call failed (251)" + refused},
      {{"removepersistentbinding", p, "P", kTarget, "0", "5"}, 251,
       "\nRemove Persistent Binding for " + p + " P " + kTarget +
           " 0 5\n\n\nERROR: PORTCMD_RemovePersistentBinding: RM_RemovePersistentBinding call failed (251)" + refused},
      {{"removeallpersistentbinding", p}, 251,
       "\nRemove All Persistent Binding for " + p +
           "\n\n\nERROR: PORTCMD_RemoveAllPersistentBinding: RM_RemoveAllPersistentBindings call failed (251)" +
           refused},
      {{"bindingsupport", p, "c"}, 251,
       "\nBinding Support for " + p + "\n\n\nERROR: PORTCMD_GetBindingSupport: Call to RM_GetBindingSupport failed" +
           refused},
      {{"setbindingsupport", p, "da"}, 251,
       "\nSet Binding Support for " + p + " da\n\n\nERROR: PORTCMD_SetBindingSupport: Call to RM_SetBindingSupport failed" +
           refused},
      {{"targetmapping", p}, 251,
       "\nTarget Mapping for " + p + "\n\n\nERROR: PORTCMD_GetTargetMapping: RM_GetFcpTargetMapping call failed (251)" +
           refused},
      {{"bindingcapabilities", p}, 251,
       "\nBinding Capability for " + p +
           "\n\n\nERROR: PORTCMD_GetBindingCapability: Call to RM_GetBindingCapability failed" + refused},
  };
  // The agent's node list does not ask the feature; this host's does.
  if (remote)
    rows.push_back({{"allnodeinfo", p}, 0,
                    "\n\nTarget Type    : SCSI\nNode Type      : UNKNOWN\nFCP ID         : 10200\nSCSI Bus Number: 0\n"
                    "SCSI Target Num: 0\nNode WWN       : 31:00:00:00:00:00:00:00\nPort WWN       : 50:00:1F:2B:00:00:00:09\n"
                    "OS Device Name : \\\\.\\Scsi0:0:0\n\n\nTarget Type    : SCSI\nNode Type      : UNKNOWN\n"
                    "FCP ID         : 10300\nSCSI Bus Number: 0\nSCSI Target Num: 1\nNode WWN       : 31:00:00:00:00:00:00:01\n"
                    "Port WWN       : 50:00:1F:2B:00:00:00:0A\nOS Device Name : \\\\.\\Scsi0:0:1\n"});
  else
    rows.push_back({{"allnodeinfo", p}, 251, "\nERROR: PORTCMD_GetAllNodeInfo: RM_GetAllNodeInfo call failed (251)" + refused});
  for (const Row& row : rows) {
    const RunResult r = Portcmd(row.args);
    EXPECT_EQ(r.code, row.code) << row.args[0] << "\n" << r.out;
    EXPECT_EQ(r.out, row.out) << row.args[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, BindingsWithoutTheFeature, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherHost" : "ThisHost"; });

}  // namespace
}  // namespace portcmdtest
