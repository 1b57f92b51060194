// The channel settings of a port on another host in three steps (every
// channel enabled, the settings, the link states put back), as the remote
// client traces them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "remote/exchange/ClientOperations.h"
#include "remote/ops/CnaConfigWire.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"

namespace remote::testing {
namespace {

namespace cw = remote::wire::cna;

class ChannelOps : public ScriptedAgentFixture {
 protected:
  ChannelOps() : ScriptedAgentFixture("channels") {}
};

TEST_F(ChannelOps, TheEnableAndLinkStateStepsTraceTheirSizes) {
  std::vector<uint8_t> featureOff(4, 0);  // feature 438 reads 0
  agent.expect(sends::RRM_GetHBAFeature.code(), AgentReply::accept(featureOff));
  for (int i = 0; i < 3; ++i) agent.expect(sends::RRM_SetChannelMgmtPortInfo.code(), AgentReply::accept());
  start();
  std::vector<uint8_t> info(cw::kLocalChannelPortInfoBytes, 0);
  plat::StoreU32(info.data(), 0, 0x8);  // the bandwidths are set
  plat::StoreU32(info.data(), cw::kChannelCountAt, 1);
  plat::StoreU32(info.data(), cw::kChannelEntriesAt + cw::kChannelLinkStateAt, 0);  // its link is down
  OpenTraceLog(0x100);
  EXPECT_EQ(RRM_SetChannelMgmtPortInfo(agent.handle(), kWwn, info.data()), 0u);
  const std::string log = TraceLogText();
  size_t at = 0;
  const char* const steps[] = {
      "RRM_SetChannelMgmtPortInfo: Enable all channels: before call IssueMgmtCmd: rSize1=00000944\n",
      "status=00000000, rSize1=0000006c\n",
      "RRM_SetChannelMgmtPortInfo: Replacing link state: before call IssueMgmtCmd: rSize3=00000944\n",
      "status=00000000, rSize3=0000006c"};
  for (const char* text : steps) {
    at = log.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << "\n" << log;
  }
}

}  // namespace
}  // namespace remote::testing
