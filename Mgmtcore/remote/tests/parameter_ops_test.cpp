// The remote driver and firmware parameter operations against the scripted
// agent: the request each sends, the tables it copies out of a reply and
// the statuses of short, refused and oversized answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

// A driver parameter entry as an agent sends it (numbers in network order).
std::vector<uint8_t> WireDriverEntry(const std::string& name, uint32_t value) {
  RM_DriverParamEntry e{};
  std::strncpy(e.Name, name.c_str(), sizeof e.Name - 1);
  e.LowLimit = htonl(0);
  e.HighLimit = htonl(100);
  e.DefaultValue = htonl(7);
  e.CurrentValue = htonl(value);
  e.Flags = htons(0x100F);
  e.Activation = htons(5);
  std::strcpy(e.HelpText, "help");
  const auto* p = reinterpret_cast<const uint8_t*>(&e);
  return {p, p + sizeof e};
}

// Payload word 1 (0), then the entries.
std::vector<uint8_t> DriverTable(const std::vector<std::string>& names) {
  std::vector<uint8_t> data(4, 0);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::vector<uint8_t> e = WireDriverEntry(names[i], static_cast<uint32_t>(i + 1));
    data.insert(data.end(), e.begin(), e.end());
  }
  return data;
}

std::vector<std::string> Numbered(uint32_t n) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < n; ++i) names.push_back("Param" + std::to_string(i + 1));
  return names;
}

std::vector<uint8_t> FwTable(uint32_t n) {
  std::vector<uint8_t> data(4, 0);
  for (uint32_t i = 0; i < n; ++i) {
    RM_FwParamEntry e{};
    std::snprintf(e.Name, sizeof e.Name, "FW%u", i);
    e.HighLimit = htonl(1);
    e.DefaultValue = htonl(1);
    e.CurrentValue = htonl(i);
    e.Activation = htons(5);
    const auto* p = reinterpret_cast<const uint8_t*>(&e);
    data.insert(data.end(), p, p + sizeof e);
  }
  return data;
}

class ParameterOps : public ScriptedAgentFixture {
 protected:
  ParameterOps() : ScriptedAgentFixture("parameterops") {}
};

TEST_F(ParameterOps, DriverTablesArriveInHostOrderWithoutAuthenticationParameters) {
  struct Row {
    const char* what;
    std::vector<std::string> sent;
    std::vector<std::string> kept;
  };
  const std::vector<Row> rows = {
      {"plain", {"LinkSpeed", "QueueDepth"}, {"LinkSpeed", "QueueDepth"}},
      {"EnableAUTH third", {"A", "B", "EnableAUTH", "D", "E"}, {"A", "B", "D", "E"}},
      {"both names", {"enable-auth", "A", "EnableAUTH", "B"}, {"A", "B"}},
      {"a name that only begins so stays", {"EnableAUTHx", "enable-auth"}, {"EnableAUTHx"}},
  };
  for (const Row& row : rows) agent.expect(0x0107, AgentReply::accept(DriverTable(row.sent)));
  agent.expect(0x0108, AgentReply::accept(DriverTable({"EnableAUTH", "GlobalTrace"})), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 128u);
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.bytes(112, 8).begin()));
  });
  start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<RM_DriverParamEntry> entries(10);
    uint32_t count = 10;
    ASSERT_EQ(RRM_GetDriverParams(agent.handle(), kWwn, entries.data(), &count), 0u);
    ASSERT_EQ(count, row.kept.size());
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(entries[i].Name, row.kept[i]) << i;
  }
  std::vector<RM_DriverParamEntry> entries(4);
  uint32_t count = 4;
  ASSERT_EQ(RRM_GetDriverParamsGlobal(agent.handle(), kWwn, entries.data(), &count), 0u);
  ASSERT_EQ(count, 1u);
  const RM_DriverParamEntry& e = entries[0];
  EXPECT_STREQ(e.Name, "GlobalTrace");
  EXPECT_EQ(e.HighLimit, 100u);
  EXPECT_EQ(e.DefaultValue, 7u);
  EXPECT_EQ(e.CurrentValue, 2u);
  EXPECT_EQ(e.Flags, 0x100F);
  EXPECT_EQ(e.Activation, 5);
  EXPECT_STREQ(e.HelpText, "help");
}

TEST_F(ParameterOps, DriverTableAnswersThatGiveNoEntries) {
  struct Row {
    const char* what;
    AgentReply reply;
    uint32_t status;
    uint32_t count;  // after the call, from 10
  };
  std::vector<uint8_t> shortEntry = DriverTable({"A"});
  shortEntry.resize(4 + 131);
  const std::vector<Row> rows = {
      {"more entries than room", AgentReply::accept(DriverTable(Numbered(20))), 191, 20},
      {"an accept of 112 bytes", AgentReply::accept(std::vector<uint8_t>(4, 0)), 188, 10},
      {"an accept shorter than 112", AgentReply::accept(), 188, 10},
      {"less than one entry", AgentReply::accept(shortEntry).size(243), 1, 0},
      {"a refusal", AgentReply::reject(kCtRejectVendor, 0, 158), 158, 10},
      {"a refusal without a code", AgentReply::reject(kCtRejectVendor, 0, 0), 1, 10},
  };
  for (const Row& row : rows) agent.expect(0x0107, row.reply);
  start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<RM_DriverParamEntry> entries(10);
    uint32_t count = 10;
    EXPECT_EQ(RRM_GetDriverParams(agent.handle(), kWwn, entries.data(), &count), row.status);
    EXPECT_EQ(count, row.count);
    if (row.status == 191) {
      EXPECT_EQ(entries[0].Name[0], '\0');  // nothing copied
    }
  }
}

TEST_F(ParameterOps, SetDriverParamSendsTheAssignmentAndItsScope) {
  const std::string text = "LinkSpeed=0x0";
  agent.expect(0x0117, AgentReply::accept(std::vector<uint8_t>(4, 0)), [&](const AgentRequest& r) {
    // Text length + 132 bytes, which the exchange sends in whole words.
    EXPECT_EQ(r.wire.size(), (text.size() + 132 + 3) / 4 * 4);
    EXPECT_EQ(r.payloadWord(1), 3u);
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.bytes(112, 8).begin()));
    const auto sent = r.bytes(128, static_cast<uint32_t>(text.size() + 1));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data())), text);
  });
  agent.expect(0x0117, AgentReply::reject(kCtRejectVendor, 0, 208));
  start();
  EXPECT_EQ(RRM_SetDriverParam(agent.handle(), kWwn, text.c_str(), 3), 0u);
  EXPECT_EQ(RRM_SetDriverParam(agent.handle(), kWwn, "Nothing=1", 1), 208u);
  EXPECT_EQ(RRM_SetDriverParam(agent.handle(), kWwn, nullptr, 1), 4u);
  EXPECT_EQ(RRM_SetDriverParam(agent.handle(), kWwn, std::string(70000, 'x').c_str(), 1), 4u);
}

TEST_F(ParameterOps, FirmwareTableFollowsTheCallersCount) {
  agent.expect(0x018B, AgentReply::accept(FwTable(3)));
  agent.expect(0x018B, AgentReply::accept(FwTable(3)));
  start();
  std::vector<RM_FwParamEntry> entries(3);
  uint32_t count = 3;
  ASSERT_EQ(RRM_GetFwParams(agent.handle(), kWwn, entries.data(), &count), 0u);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(entries[2].Name, "FW2");
  EXPECT_EQ(entries[2].CurrentValue, 2u);
  EXPECT_EQ(entries[2].HighLimit, 1u);
  EXPECT_EQ(entries[2].Activation, 5);
  count = 2;
  EXPECT_EQ(RRM_GetFwParams(agent.handle(), kWwn, entries.data(), &count), 191u);
  EXPECT_EQ(count, 3u);
  // A count whose reply could not be one frame is refused unsent (the
  // script has no request left for it).
  for (uint32_t huge : {0x10000000u, 0xFFFFFFFFu, 546u}) {
    count = huge;
    EXPECT_EQ(RRM_GetFwParams(agent.handle(), kWwn, entries.data(), &count), 4u) << huge;
  }
}

TEST_F(ParameterOps, SetFwParamSendsTheValueBigEndianAndKeepsTheActivationWord) {
  std::vector<uint8_t> activation = {5, 0, 0, 0};  // as the agent's host left it
  agent.expect(0x018A, AgentReply::accept(activation), [](const AgentRequest& r) {
    EXPECT_EQ(r.wire.size(), 364u);
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.bytes(108, 8).begin()));
    EXPECT_STREQ(reinterpret_cast<const char*>(r.wire.data() + 124), "fec");
    EXPECT_EQ(r.wire[152], 0);
    EXPECT_EQ(r.wire[155], 1);  // the value, big-endian
    for (uint32_t i = 244; i < 364; ++i) ASSERT_EQ(r.wire[i], 0) << i;
  });
  agent.expect(0x018A, AgentReply::reject(kCtRejectVendor, 0, 4, {1, 0, 0, 0}));
  agent.expect(0x018A, AgentReply::reject(kCtRejectUnsupported));
  agent.expect(0x018A, RawReply(0x1234, 0, 0, {}));
  start();
  RM_FwParamEntry entry{};
  std::strcpy(entry.Name, "fec");
  entry.CurrentValue = 1;
  ASSERT_EQ(RRM_SetFwParam(agent.handle(), kWwn, &entry), 0u);
  EXPECT_EQ(entry.Activation, 5);
  // The word comes back on a refusal too.
  EXPECT_EQ(RRM_SetFwParam(agent.handle(), kWwn, &entry), 4u);
  EXPECT_EQ(entry.Activation, 1);
  EXPECT_EQ(RRM_SetFwParam(agent.handle(), kWwn, &entry), 2u);
  EXPECT_EQ(RRM_SetFwParam(agent.handle(), kWwn, &entry), 1u);
}

}  // namespace
}  // namespace remote::testing
