// Changes of one port's settings over the real library, on this host and
// through another host's agent, in a lab whose HBA API lists the boards in
// the reverse of their scan order: each change lands on the port it names
// and on no other board of the same kind.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "simhw/Fabric.h"
#include "simhw/Faults.h"

namespace portcmdtest {
namespace {


std::string PortName(uint8_t hostByte, uint8_t last) {
  char text[32];
  std::snprintf(text, sizeof text, "10:00:00:1f:2b:%02x:00:%02x", hostByte, last);
  return text;
}

// Two 8Gb miniport boards (SCSI ports 0 and 1) that take bindings and
// dynamic driver parameters and both see the target kTarget, two 16Gb
// boards (2 and 3) with boot records and firmware parameters; the HBA API
// lists them 3, 2, 1, 0.
simhw::Lab ReversedLab(uint8_t hostByte) {
  simhw::LabBuilder b;
  for (uint8_t i = 0; i < 4; ++i) {
    b.fcAdapter("fc" + std::to_string(i), i < 2 ? 0xF100 : 0xE200, 1).targets(0, 1, 1);
    simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
    fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, static_cast<uint8_t>(i + 1)};
    fc.targets[0].wwpn = {0x50, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00, 0x09};
  }
  b.hbaApiOrder({3, 2, 1, 0});
  return b.build();
}

class NamedPortChanges : public AgentOfAnotherHost, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    const uint8_t hostByte = GetParam() ? 0x0a : 0x0c;
    UseLab(GetParam(), ReversedLab(hostByte));
    for (uint8_t i = 0; i < 4; ++i) ports_.push_back(PortName(hostByte, i + 1));
  }
  RunResult Portcmd(std::vector<std::string> args) {
    if (GetParam()) args.insert(args.begin(), target());
    return run(args);
  }
  // 'fn' with the simulated host of the named port's host.
  void OnItsHost(const std::function<void()>& fn) {
    if (!GetParam()) return fn();
    agentRoot_->activate();
    fn();
    plat::setSystemRoot(client_);
  }
  std::vector<std::string> ports_;
};

TEST_P(NamedPortChanges, DriverParameterOfTheSecondBoard) {
  uint32_t before = 0;
  OnItsHost([&] { before = simhw::fabric::driverParamValue(0, "QueueDepth"); });
  RunResult r = Portcmd({"setdriverparam", ports_[1], "l", "t", "QueueDepth", "33"});
  ASSERT_EQ(r.code, 0) << r.out;
  OnItsHost([&] {
    EXPECT_EQ(simhw::fabric::driverParamValue(1, "QueueDepth"), 33u);
    EXPECT_EQ(simhw::fabric::driverParamValue(0, "QueueDepth"), before) << "the other board of its kind";
  });
  // Each port's table shows its own board's value.
  char row[96];
  std::snprintf(row, sizeof row, "QueueDepth %8x %8x %8x %8x", 1, 254, 32, 33);
  r = Portcmd({"getdriverparams", ports_[1]});
  EXPECT_NE(r.out.find(row), std::string::npos) << r.out;
  r = Portcmd({"getdriverparams", ports_[0]});
  EXPECT_EQ(r.out.find(row), std::string::npos) << r.out;
}

TEST_P(NamedPortChanges, BindingsOfTheSecondBoard) {
  RunResult r = Portcmd({"setpersistentbinding", ports_[1], "B", "P", kTarget, "0", "5"});
  ASSERT_EQ(r.code, 0) << r.out;
  OnItsHost([&] {
    EXPECT_TRUE(simhw::fabric::driverBindings(0).empty()) << "the other board's driver";
    const auto bound = simhw::fabric::driverBindings(1);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].target, 5u);
  });
  r = Portcmd({"persistentbinding", ports_[1], "c"});
  EXPECT_NE(r.out.find("SCSI Target Num: 5\nNode WWN       : 00:00:00:00:00:00:00:00\n"
                       "Port WWN       : 50:00:1F:2B:00:00:00:09\n"),
            std::string::npos)
      << r.out;
  r = Portcmd({"persistentbinding", ports_[0], "c"});
  EXPECT_NE(r.out.find("Persistent Binding configuration is not available"), std::string::npos) << r.out;

  // Removing from the first board leaves the second's binding.
  r = Portcmd({"removeallpersistentbinding", ports_[0]});
  EXPECT_EQ(r.code, 0) << r.out;
  r = Portcmd({"persistentbinding", ports_[1], "c"});
  EXPECT_NE(r.out.find("Port WWN       : 50:00:1F:2B:00:00:00:09\n"), std::string::npos) << r.out;
  r = Portcmd({"removepersistentbinding", ports_[1], "P", kTarget, "0", "5"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = Portcmd({"persistentbinding", ports_[1], "c"});
  EXPECT_NE(r.out.find("Persistent Binding configuration is not available"), std::string::npos) << r.out;
}

TEST_P(NamedPortChanges, BootRecordAndFirmwareParameterOfTheLastBoard) {
  const RunResult otherBoot = Portcmd({"getbootparams", ports_[2], "x86"});
  ASSERT_EQ(otherBoot.code, 0) << otherBoot.out;
  const RunResult otherFw = Portcmd({"getfwparams", ports_[2]});
  ASSERT_EQ(otherFw.code, 0) << otherFw.out;

  RunResult r = Portcmd({"setbootparams", ports_[3], "x86", "defaultalpa", "0x1E"});
  ASSERT_EQ(r.code, 0) << r.out;
  r = Portcmd({"getbootparams", ports_[3], "x86"});
  EXPECT_NE(r.out.find("\n  DefaultAlpa           0x1E"), std::string::npos) << r.out;
  EXPECT_EQ(Portcmd({"getbootparams", ports_[2], "x86"}).out, otherBoot.out) << "the other board's record";

  // The boot code switch of the last board.
  r = Portcmd({"enablebootcode", ports_[3], "d"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(Portcmd({"getbootparams", ports_[3], "x86"}).out.find("\n  EnableAdapterBoot        0"), std::string::npos);
  EXPECT_EQ(Portcmd({"getbootparams", ports_[2], "x86"}).out, otherBoot.out) << "the other board's switch";

  r = Portcmd({"setfwparam", ports_[3], "fec", "0"});
  ASSERT_EQ(r.code, 0) << r.out;
  r = Portcmd({"getfwparams", ports_[3]});
  EXPECT_NE(r.out.find("\n01:                  FEC        0        1        1        0 "), std::string::npos) << r.out;
  EXPECT_EQ(Portcmd({"getfwparams", ports_[2]}).out, otherFw.out) << "the other board's table";
}


// A change whose write the adapter or its driver refuses ends with its
// status and no success line, and the port keeps the setting it had. (An
// immediate binding the driver refuses is the entry's 229, which the
// command reports as a binding that waits for a reboot.)
TEST_P(NamedPortChanges, ARefusedWriteFailsAndKeepsTheOldSetting) {
  const struct {
    const char* what;
    std::function<void()> fault;
    std::vector<std::string> change;  // after the command word, the port
    std::vector<std::string> read;    // the same
    uint32_t port;
    int code;
    const char* message;
  } rows[] = {
      {"the driver refuses the dynamic set",
       [] { simhw::faults::onControl("\\\\.\\Scsi1:", 0x80010116, {simhw::faults::Step::fail(31)}); },
       {"setdriverparam", "l", "t", "QueueDepth", "33"}, {"getdriverparams"}, 1, 163,
       "\nERROR: PORTCMD_SetDriverParam: RM_SetDriverParam call failed (163)\n"},
      {"the driver refuses the immediate binding",
       [] { simhw::faults::onControl("\\\\.\\Scsi1:", 0x80010304, {simhw::faults::Step::fail(31)}); },
       {"setpersistentbinding", "I", "P", kTarget, "0", "5"}, {"persistentbinding", "l"}, 1, 0,
       "Binding configured but not active.  Reboot required.\n"},
      {"the non-volatile parameters are not written",
       [] { simhw::faults::onMailbox("\\\\.\\Scsi3:", 0x03, std::vector<uint32_t>(4, 0xFA)); },
       {"setbootparams", "x86", "defaultalpa", "0x1E"}, {"getbootparams", "x86"}, 3, 1,
       "ERROR: <1>: Error\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> read = row.read;
    read.insert(read.begin() + 1, ports_[row.port]);
    const RunResult before = Portcmd(read);
    ASSERT_EQ(before.code, 0) << before.out;
    OnItsHost(row.fault);
    std::vector<std::string> change = row.change;
    change.insert(change.begin() + 1, ports_[row.port]);
    const RunResult r = Portcmd(change);
    OnItsHost([] { simhw::faults::clear(); });
    EXPECT_EQ(r.code, row.code) << r.out;
    EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Success"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("successfully set"), std::string::npos) << r.out;
    EXPECT_EQ(Portcmd(read).out, before.out);
  }
  OnItsHost([] {
    EXPECT_TRUE(simhw::fabric::driverBindings(1).empty());
    EXPECT_EQ(simhw::fabric::driverParamValue(1, "QueueDepth"), 32u);
  });
}

// QueueDepth takes 1 to 254: the values at its limits are set, those past
// them (a number past 32 bits too) refused with 156 and the value kept.
TEST_P(NamedPortChanges, DriverParameterValuesAtAndPastTheLimits) {
  const struct {
    const char* value;
    int code;
    uint32_t after;
  } rows[] = {{"1", 0, 1},   {"254", 0, 254}, {"0", 156, 254}, {"255", 156, 254}, {"4294967297", 156, 254},
              {"-4294967295", 156, 254}, {"0x100000001", 156, 254}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    const RunResult r = Portcmd({"setdriverparam", ports_[1], "l", "t", "QueueDepth", row.value});
    EXPECT_EQ(r.code, row.code) << r.out;
    OnItsHost([&] { EXPECT_EQ(simhw::fabric::driverParamValue(1, "QueueDepth"), row.after); });
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, NamedPortChanges, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherHost" : "ThisHost"; });

}  // namespace
}  // namespace portcmdtest
