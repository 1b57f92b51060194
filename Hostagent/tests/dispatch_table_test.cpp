#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AgentTestSupport.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/exchange/MgmtCommands.h"
#include "server/DispatchTable.h"
#include "server/Replies.h"

namespace {

using agent::AgentDispatchTable;
using agent::DispatchRow;
using agent::FindDispatchRow;

TEST(DispatchTable, RowsInSearchOrder) {
  const auto table = AgentDispatchTable();
  ASSERT_EQ(table.size(), 221u);
  EXPECT_EQ(table.front().code, 0x0123);
  EXPECT_STREQ(table.front().name, "DFW:  Download Firmware");
  EXPECT_EQ(table.back().code, 0x018A);
  EXPECT_STREQ(table.back().name, "SFWP: Set FW Param");
  std::set<uint16_t> codes;
  for (const DispatchRow& row : table) {
    EXPECT_TRUE(codes.insert(row.code).second) << std::hex << row.code;
    EXPECT_NE(row.handler, nullptr);
    EXPECT_EQ(FindDispatchRow(row.code), &row);
  }
  EXPECT_EQ(FindDispatchRow(0x0120), nullptr);
}

// A few rows as the protocol fixes them: name, VM rule, word counts.
TEST(DispatchTable, RowsThatMatter) {
  struct Case {
    uint16_t code;
    const char* name;
    bool vm;
    uint8_t q, r;
  };
  const Case cases[] = {
      {0x0101, "GSAT: Get Server Attributes", true, 2, 1},
      {0x0121, "RPST: Reset Port Statistics", true, 2, 1},
      {0x0124, "RES:  Reset HBA", false, 2, 1},
      {0x0152, "GST:  Get Status", true, 3, 5},
      {0x0606, "STDD: Start Discovery Daemon", true, 2, 4},
      {0x0702, "GDP:  Get Driver Params", false, 1, 1},
      {0x0441, "Secure Mgmt: Get Request Key", true, 2, 2},
      {0x045B, "EFD: Set EventLogTraceLevel", false, 7, 3},
  };
  for (const Case& c : cases) {
    const DispatchRow* row = FindDispatchRow(c.code);
    ASSERT_NE(row, nullptr) << std::hex << c.code;
    EXPECT_STREQ(row->name, c.name);
    EXPECT_EQ(row->vmAllowed, c.vm) << std::hex << c.code;
    EXPECT_EQ(row->requestWords, c.q) << std::hex << c.code;
    EXPECT_EQ(row->replyWords, c.r) << std::hex << c.code;
  }
  // Same name, different handlers.
  EXPECT_STREQ(FindDispatchRow(0x0105)->name, FindDispatchRow(0x0109)->name);
  EXPECT_NE(FindDispatchRow(0x0105)->handler, FindDispatchRow(0x0109)->handler);
  // The eight authentication-configuration codes share one handler.
  for (uint16_t code : {0x01EE, 0x01F0, 0x01F1, 0x01F2, 0x01F3, 0x01F4, 0x01F5, 0x01F6})
    EXPECT_EQ(FindDispatchRow(code)->handler, FindDispatchRow(0x01F0)->handler) << std::hex << code;
}

// The agent converts what the client converts: every agent row of the
// shared command table is a dispatch row with the same counts, and the
// client-only codes have none.
TEST(DispatchTable, BothEndsShareTheCounts) {
  for (const remote::MgmtCommand& op : remote::MgmtCommands()) {
    const DispatchRow* row = FindDispatchRow(op.code);
    if (!op.agentRow) {
      EXPECT_EQ(row, nullptr) << std::hex << op.code;
      continue;
    }
    ASSERT_NE(row, nullptr) << std::hex << op.code;
    uint32_t q = 0, r = 0;
    GetCtSwapCounts(op.code, &q, &r);
    EXPECT_EQ(row->requestWords, q);
    EXPECT_EQ(row->replyWords, r);
    EXPECT_EQ(row->vmAllowed, op.allowedOnVm);
    EXPECT_STREQ(row->name, op.name);
  }
}

// Every row has its handler: each answers, with the request's exchange word.
class DispatchEveryRow : public agenttest::CapturingTest {};

TEST_F(DispatchEveryRow, EveryRowAnswersItsExchange) {
  EXPECT_EQ(AgentDispatchTable().size(), 221u);
  for (const DispatchRow& row : AgentDispatchTable()) {
    agenttest::WireRequest request(row.code, 2048);
    agenttest::SentReply reply = Run(request);
    // The converged DCB rows reject with the header alone (104 bytes).
    ASSERT_GE(reply.bytes.size(), 104u) << std::hex << row.code;
    EXPECT_EQ(reply.Word(20), agenttest::kExchangeWord) << std::hex << row.code;
  }
}

}  // namespace
