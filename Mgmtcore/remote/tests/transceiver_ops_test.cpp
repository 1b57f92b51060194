// The remote transceiver record against the scripted agent: the request's
// buffer size, the record's numbers converted, and the replies that do not
// carry a whole record.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

constexpr uint16_t kSff = 0x01FE;

// The agent's accept: its status and data length (network order), then
// 'length' record bytes: byte i holds i's low byte, except the numbers
// below, which hold 0x0102 (u16) and 0x01020304 (u32) in network order.
AgentReply SffReply(uint32_t status, uint32_t length, uint32_t replySize = 1064) {
  std::vector<uint8_t> data(8 + 948, 0);
  const uint32_t words[2] = {htonl(status), htonl(length)};
  std::memcpy(data.data(), words, 8);
  uint8_t* record = data.data() + 8;
  for (uint32_t i = 0; i < 948; ++i) record[i] = static_cast<uint8_t>(i);
  for (uint32_t at : {68u, 296u, 334u, 392u, 400u, 592u}) record[at] = 0x01, record[at + 1] = 0x02;
  for (uint32_t at : {596u, 612u}) record[at] = 1, record[at + 1] = 2, record[at + 2] = 3, record[at + 3] = 4;
  return AgentReply::accept(data).size(replySize);
}

class TransceiverOps : public ScriptedAgentFixture {
 protected:
  TransceiverOps() : ScriptedAgentFixture("sffops") {}
};

TEST_F(TransceiverOps, RecordArrivesWithItsNumbersInHostOrder) {
  agent.expect(kSff, SffReply(0, 948));
  ASSERT_EQ(agent.start(), 0u);
  std::vector<uint8_t> record(1000, 0xEE);
  ASSERT_EQ(RRM_GetSffData(agent.handle(), kWwn, record.data(), 1000), 0u);
  for (uint32_t at : {68u, 296u, 334u, 392u, 400u, 592u}) EXPECT_EQ(plat::LoadU16(record.data(), at), 0x0102) << at;
  for (uint32_t at : {596u, 612u}) EXPECT_EQ(plat::LoadU32(record.data(), at), 0x01020304u) << at;
  EXPECT_EQ(record[70], 70) << "the bytes between the numbers as they came";
  EXPECT_EQ(record[336], 336 & 0xFF) << "only the twenty thresholds";
  EXPECT_EQ(record[948], 0xEE) << "nothing past the record";
  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].wire.size(), 1068u);
  uint32_t size;
  std::memcpy(&size, &requests[0].wire[104 + 12], 4);
  EXPECT_EQ(ntohl(size), 1000u) << "the buffer size in network order";
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, requests[0].wire.begin() + 104 + 4));
}

TEST_F(TransceiverOps, RepliesThatDoNotCarryTheRecord) {
  struct Row {
    const char* name;
    AgentReply reply;
    uint32_t size, expected;
  };
  const Row rows[] = {
      {"the agent's status", SffReply(45, 948), 1000, 45},
      {"buffer below the data", SffReply(0, 948), 947, 1},
      {"reply too short", SffReply(0, 948, 1060), 1000, 1},
      {"length past the reply", SffReply(0, 2000), 4000, 188},
      {"refused with a vendor code", AgentReply::reject(0xFF, 0, 170), 1000, 170},
      {"refused otherwise", AgentReply::reject(9, 3, 0), 1000, 1},
  };
  for (const Row& row : rows) agent.expect(kSff, row.reply);
  ASSERT_EQ(agent.start(), 0u);
  for (const Row& row : rows) {
    std::vector<uint8_t> record(4000, 0xEE);
    EXPECT_EQ(RRM_GetSffData(agent.handle(), kWwn, record.data(), row.size), row.expected) << row.name;
    if (row.expected != 45) { EXPECT_EQ(record[0], 0xEE) << row.name << ": nothing copied"; }
  }
}

}  // namespace
}  // namespace remote::testing
