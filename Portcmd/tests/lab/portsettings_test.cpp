// The port setting commands through the agent of another host, as that
// host's own program runs them.
#include "AgentOfAnotherHost.h"

namespace portcmdtest {
namespace {

// Its lab: one 8Gb board without a configurable link speed (feature 200).
class PortSettingsOfAnotherHost : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-hosta", 0xF100, 1);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    StartAgent(kAgentHostName, lab.build());
  }
};

// The feature is read from the port's own host before the speed is looked at.
TEST_F(PortSettingsOfAnotherHost, APortWithoutAConfigurableSpeedRefusesItOnEitherHost) {
  for (const char* speed : {"8", "banana"}) {
    const RunResult remote = run({target(), "setportspeed", kAgentPort0, speed});
    EXPECT_EQ(remote.code, 248) << speed;
    EXPECT_EQ(remote.out, "\nERROR: <248>: Hardware does not support command.\n") << speed;
    const RunResult local = runProgram({"setportspeed", kAgentPort0, speed}, "", agentRoot_->path());
    EXPECT_EQ(local.out, remote.out + "\n") << speed;
  }
}

}  // namespace
}  // namespace portcmdtest
