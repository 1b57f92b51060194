// The remote priority level list (ops/CnaConfigOps.cpp) against the scripted agent: the extended
// request, the list taken from an accept, and what each refusal leaves in
// the caller's list.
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

constexpr uint16_t kPriorityList = 0x0750;

// An extended-form reply as it travels: the header (revision 3, the
// security option), the status word at 112, the word 201 at 240, the
// port's level and the count at 248 and 252 (network order), the byte
// pairs from 264; 'size' bytes in all.
AgentReply Extended(uint16_t code, uint8_t reason, uint32_t status, uint32_t level, uint32_t count,
                    std::vector<uint8_t> pairs, uint32_t size = 272, uint8_t options = 0x24) {
  std::vector<uint8_t> b(std::max<size_t>(size, 264 + pairs.size()), 0);
  CtSetByte(b.data(), kCtRevisionByte, 3);
  CtSetByte(b.data(), kCtGsTypeByte, 0x0A);
  CtSetByte(b.data(), kCtOptionsByte, options);
  CtSetCommandCode(b.data(), code);
  CtSetByte(b.data(), kCtReasonByte, reason);
  CtSetWord(b.data(), 112, status);
  CtSetWord(b.data(), kCtSecurePayloadOffset, kCtPayloadMark);
  CtConvertWords(b.data(), 61, 244);
  const uint32_t words[2] = {htonl(level), htonl(count)};
  std::memcpy(&b[248], words, 8);
  std::copy(pairs.begin(), pairs.end(), b.begin() + 264);
  b.resize(size);
  return AgentReply::raw(b);
}

class PriorityLevelOps : public ScriptedAgentFixture {
 protected:
  PriorityLevelOps() : ScriptedAgentFixture("priorityops") {}
};

TEST_F(PriorityLevelOps, TheListComesFromTheAccept) {
  agent.expect(kPriorityList, Extended(CT_RESPONSE_ACC, 0, 0, 5, 2, {0x0A, 0x01, 0x14, 0x05}));
  agent.expect(kPriorityList, Extended(CT_RESPONSE_ACC, 0, 0, 5, 9, {1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(agent.start(), 0u);
  uint8_t list[24];
  std::memset(list, 0xEE, sizeof list);
  ASSERT_EQ(RRM_GetPriorityLevelList(agent.handle(), kWwn, list), 0u);
  EXPECT_EQ(plat::LoadU32(list, 0), 5u);
  EXPECT_EQ(plat::LoadU32(list, 4), 2u);
  EXPECT_EQ(std::vector<uint8_t>(list + 16, list + 20), (std::vector<uint8_t>{0x0A, 0x01, 0x14, 0x05}));
  EXPECT_EQ(list[20], 0xEE) << "nothing past the pairs";
  ASSERT_EQ(RRM_GetPriorityLevelList(agent.handle(), kWwn, list), 0u);
  EXPECT_EQ(plat::LoadU32(list, 4), 4u) << "a count past the reply's four pairs is cut";
  EXPECT_EQ(std::vector<uint8_t>(list + 16, list + 24), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].wire.size(), 264u);
  EXPECT_TRUE(requests[0].arrivedGs4);
  EXPECT_EQ(requests[0].payloadWord(0), 201u);
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, requests[0].wire.begin() + 248));
}

TEST_F(PriorityLevelOps, RefusalsAndWhatTheyLeaveInTheList) {
  struct Row {
    const char* name;
    AgentReply reply;
    uint32_t expected;
    uint32_t level;  // word 0 afterwards (0xEEEEEEEE: untouched)
  };
  const Row rows[] = {
      {"a reply of the header and preamble alone", Extended(CT_RESPONSE_ACC, 0, 0, 5, 1, {}, 240), 188, 0xEEEEEEEE},
      {"not in the extended form", Extended(CT_RESPONSE_ACC, 0, 0, 5, 1, {1, 2}, 272, 0x20), 2, 0xEEEEEEEE},
      {"an agent without the command", Extended(CT_RESPONSE_RJT, 1, 0, 5, 0, {}), 2, 0xEEEEEEEE},
      {"the switch has no level prioritisation", Extended(CT_RESPONSE_RJT, 0xFF, 376, 7, 0, {}), 376, 7},
      {"the link is down", Extended(CT_RESPONSE_RJT, 0xFF, 351, 3, 0, {}), 351, 3},
      {"the feature is off", Extended(CT_RESPONSE_RJT, 0xFF, 248, 9, 0, {}, 240), 248, 0xEEEEEEEE},
      {"another reject", Extended(CT_RESPONSE_RJT, 0x09, 248, 9, 0, {}), 1, 0xEEEEEEEE},
  };
  for (const Row& row : rows) agent.expect(kPriorityList, row.reply);
  ASSERT_EQ(agent.start(), 0u);
  for (const Row& row : rows) {
    uint8_t list[24];
    std::memset(list, 0xEE, sizeof list);
    EXPECT_EQ(RRM_GetPriorityLevelList(agent.handle(), kWwn, list), row.expected) << row.name;
    EXPECT_EQ(plat::LoadU32(list, 0), row.level) << row.name;
    EXPECT_EQ(plat::LoadU32(list, 4), 0xEEEEEEEEu) << row.name << ": no count";
  }
  EXPECT_EQ(RRM_GetPriorityLevelList(agent.handle(), kWwn, nullptr), 4u);
}

}  // namespace
}  // namespace remote::testing
