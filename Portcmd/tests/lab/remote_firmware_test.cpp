// download and reset of another host's port through its agent: the reset
// reaches that host's adapter; this host's boards see none of it.
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "simhw/Faults.h"

namespace portcmdtest {
namespace {

// The other host: one 0xF100 adapter whose port is kAgentPort0.
class RemoteFirmware : public AgentOfAnotherHost {
 protected:
  void StartHost(const std::string& name, const std::string& address) {
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-" + name, 0xF100, 1);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    StartAgent(name, lab.build(), address);
  }
  // Runs 'step' in the agent's root.
  template <typename Step>
  auto OnAgentHost(Step step) {
    agentRoot_->activate();
    auto result = step();
    plat::setSystemRoot(client_);
    return result;
  }
};

// A missing file is reported before anything is sent.
TEST_F(RemoteFirmware, AMissingFileSendsNothing) {
  StartHost(kAgentHostName, kAgentAddress);
  const RunResult r = run({target(), "download", kAgentPort0, "C:\\images\\none.all"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string("\nDownloading C:\\images\\none.all to hba ") + kAgentPort0 +
                       "\n\n\nERROR: Firmware file \"C:\\images\\none.all\" not found\n");
  EXPECT_FALSE(OnAgentHost([&] {
    return std::filesystem::exists(agentRoot_->path() / "drives/c/Program Files/Korvat/SVManager/Korvat Repository/none.all");
  }));
}

TEST_F(RemoteFirmware, ResetReachesTheOtherHostsAdapterOnly) {
  StartHost("HOSTB", "127.0.0.3");
  const RunResult r = run({target(), "reset", kAgentPort0});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, std::string("\nReset HBA ") + kAgentPort0 + "\n\n");
  EXPECT_EQ(OnAgentHost([] { return simhw::readBoardState(0).value("resets", 0); }), 1);
  for (uint32_t scsiPort = 0; scsiPort < 6; ++scsiPort)
    EXPECT_EQ(simhw::readBoardState(scsiPort).value("resets", 0), 0) << "this host's board " << scsiPort;

  // An adapter its host cannot open is not reset; the agent's refusal
  // reaches this host as the unknown port.
  OnAgentHost([] {
    simhw::faults::failOpen("\\\\.\\Scsi0:");
    return 0;
  });
  const RunResult refused = run({target(), "reset", kAgentPort0});
  OnAgentHost([] {
    simhw::faults::clear();
    return 0;
  });
  EXPECT_EQ(refused.code, 5) << refused.out;
  EXPECT_EQ(refused.out.rfind(std::string("\nReset HBA ") + kAgentPort0 + "\n\n\nERROR: RM_ResetHBA call failed (5)\n", 0),
            0u)
      << refused.out;
  EXPECT_EQ(OnAgentHost([] { return simhw::readBoardState(0).value("resets", 0); }), 1);
}

}  // namespace
}  // namespace portcmdtest
