// VN-tag provisioning from a file of this host: the file is copied into
// this host's repository, the copy sent to the agent's, and the copy's
// name given to the agent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "plat/paths.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"

namespace remote::testing {
namespace {

class VnTagOps : public ScriptedAgentFixture {
 protected:
  VnTagOps() : ScriptedAgentFixture("vntag") {}
  void SetUp() override {
    ScriptedAgentFixture::SetUp();
    std::filesystem::create_directories(plat::hostPath(std::string("C:\\vntag\\")));
    std::ofstream(plat::hostPath(std::string("C:\\vntag\\my cfg.bin")), std::ios::binary) << std::string(200, 'v');
    record_.assign(516, 0);
    record_[0] = 1;
    std::snprintf(reinterpret_cast<char*>(&record_[4]), 512, "C:\\vntag\\my cfg.bin");
  }
  // A repository that names its copies "R:\repo\<name with '_' for blanks>".
  ops::RepositoryTransfer Repository(uint32_t importStatus = 0, uint32_t sendStatus = 0) {
    ops::RepositoryTransfer t;
    t.import = [this, importStatus](std::string& path) {
      steps_.push_back("import " + path);
      if (importStatus != 0) return importStatus;
      path = "R:\\repo\\my_cfg.bin";
      return 0u;
    };
    t.send = [this, sendStatus](const std::string& name) {
      steps_.push_back("send " + name);
      return sendStatus;
    };
    return t;
  }
  std::vector<uint8_t> record_;
  std::vector<std::string> steps_;
};

TEST_F(VnTagOps, TheRepositoryCopyIsSentAndNamed) {
  agent.expect(0x0458, AgentReply::accept(), [](const AgentRequest& r) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.block.data() + 240 + 32)), "my_cfg.bin");
  });
  start();
  EXPECT_EQ(RRM_SetVNTagConfigInfo(agent.handle(), kWwn, record_.data(), Repository()), 0u);
  EXPECT_EQ(steps_, (std::vector<std::string>{"import C:\\vntag\\my cfg.bin", "send my_cfg.bin"}));
}

// A copy or transfer that fails ends the provisioning with its status;
// nothing is named to the agent.
TEST_F(VnTagOps, AFailedCopyOrTransferEndsIt) {
  start();
  EXPECT_EQ(RRM_SetVNTagConfigInfo(agent.handle(), kWwn, record_.data(), Repository(200)), 200u);
  EXPECT_EQ(steps_, (std::vector<std::string>{"import C:\\vntag\\my cfg.bin"}));
  steps_.clear();
  EXPECT_EQ(RRM_SetVNTagConfigInfo(agent.handle(), kWwn, record_.data(), Repository(0, 301)), 301u);
  EXPECT_EQ(steps_, (std::vector<std::string>{"import C:\\vntag\\my cfg.bin", "send my_cfg.bin"}));
  EXPECT_TRUE(agent.requests().empty());
}

}  // namespace
}  // namespace remote::testing
