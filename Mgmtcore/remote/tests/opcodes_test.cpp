#include <gtest/gtest.h>

#include <set>

#include "remote/exchange/CommandBlock.h"
#include "remote/exchange/Opcodes.h"

namespace remote {
namespace {

TEST(Opcodes, OneRowPerCodeAgentRowsFirst) {
  std::set<uint16_t> seen;
  uint32_t agentRows = 0;
  bool clientOnlySeen = false;
  for (const OpcodeRow& row : OpcodeRows()) {
    EXPECT_TRUE(seen.insert(row.code).second) << "code listed twice: " << std::hex << row.code;
    if (row.agentRow) {
      EXPECT_FALSE(clientOnlySeen) << "agent row after the client-only codes: " << std::hex << row.code;
      ASSERT_NE(row.name, nullptr);
      EXPECT_GT(std::string(row.name).size(), 0u);
      ++agentRows;
    } else {
      clientOnlySeen = true;
      EXPECT_EQ(row.name, nullptr);
    }
    EXPECT_GE(row.requestWords, 1) << std::hex << row.code;
    EXPECT_GE(row.replyWords, 1) << std::hex << row.code;
  }
  EXPECT_EQ(agentRows, kAgentOpcodeCount);
}

TEST(Opcodes, ClientOnlyCodesHaveNoAgentRow) {
  std::set<uint16_t> clientOnly;
  for (const OpcodeRow& row : OpcodeRows())
    if (!row.agentRow) clientOnly.insert(row.code);
  EXPECT_EQ(clientOnly, (std::set<uint16_t>{0x0127, 0x0141, 0x0142, 0x0143, 0x0144, 0x0145, 0x0146, 0x0147, 0x0148}));
}

// The codes whose counts the two ends once described differently: both now
// convert these words.
TEST(Opcodes, CountsBothEndsConvert) {
  struct Row {
    uint16_t code;
    uint32_t q, r;
  };
  const Row rows[] = {
      {0x0118, 2, 2}, {0x0202, 1, 1}, {0x0203, 1, 1}, {0x0204, 1, 1}, {0x0205, 1, 1},
      {0x0206, 1, 1}, {0x0307, 2, 2}, {0x033C, 2, 2}, {0x0441, 2, 3}, {0x0457, 2, 2},
      {0x0458, 2, 2}, {0x0706, 2, 2}, {0x0750, 1, 1},
      // and a few that always agreed
      {0x0102, 2, 1}, {0x0152, 3, 5}, {0x0606, 2, 4}, {0x045B, 7, 3}, {0x0104, 1, 1},
  };
  for (const Row& row : rows) {
    uint32_t q = 0, r = 0;
    GetCtSwapCounts(row.code, &q, &r);
    EXPECT_EQ(q, row.q) << std::hex << row.code;
    EXPECT_EQ(r, row.r) << std::hex << row.code;
    const OpcodeRow* found = FindOpcode(row.code);
    ASSERT_NE(found, nullptr) << std::hex << row.code;
    EXPECT_TRUE(found->agentRow);
  }
}

TEST(Opcodes, LookupOfUnknownCodes) {
  for (uint16_t code : {0x0000, 0x0120, 0x0999, 0xFFFF}) {
    EXPECT_EQ(FindOpcode(code), nullptr) << std::hex << code;
    uint32_t q = 0, r = 0;
    GetCtSwapCounts(code, &q, &r);
    EXPECT_EQ(q, 1u);
    EXPECT_EQ(r, 1u);
  }
}

}  // namespace
}  // namespace remote
