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
      {0x0441, "Secure Mgmt: Get Request Key", true, 2, 3},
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

// Every row answers. Those whose operation is not built answer exactly as
// the processor answers an unknown code.
class DispatchEveryRow : public agenttest::CapturingTest {};

TEST_F(DispatchEveryRow, AnswersAndRowsNotBuiltAnswerReasonOne) {
  const std::set<uint16_t> built = {0x0102, 0x01B6, 0x0103, 0x0105, 0x0109, 0x0101, 0x010A, 0x0104, 0x0183,
                                    0x01A7, 0x01A8, 0x0121, 0x0114, 0x0112, 0x0113, 0x0111, 0x0122, 0x0441, 0x0182,
                                    0x01E1, 0x01E2, 0x01E3, 0x01E4, 0x01E5, 0x01E6, 0x01E7, 0x01E8, 0x01EB,
                                    // target mapping and SCSI commands
                                    0x0161, 0x0162, 0x0163, 0x0164, 0x0165, 0x0166, 0x0167,
                                    // DCB, CEE and FCoE
                                    0x0134, 0x0135, 0x0136, 0x0137, 0x0138, 0x0139, 0x040B, 0x040C, 0x0401,
                                    0x0402, 0x0403, 0x0404, 0x0409, 0x040A, 0x0411, 0x0412, 0x040D, 0x0413,
                                    0x0414, 0x0415, 0x0416, 0x040E, 0x040F, 0x0405, 0x0406, 0x0407, 0x0408,
                                    0x0434, 0x0435,
                                    0x0460, 0x0461,
                                    // iSCSI initiator, network, ping, tables, QoS
                                    0x0301, 0x0302, 0x0303, 0x033C, 0x0304, 0x0305, 0x0306, 0x0307, 0x0308,
                                    0x0309, 0x030A, 0x030B, 0x030C, 0x0315, 0x0316, 0x0317, 0x0318, 0x0319,
                                    0x031A, 0x031F, 0x0320, 0x0324, 0x0325, 0x0329, 0x032A, 0x032B, 0x032C,
                                    0x032D, 0x032E, 0x032F, 0x0330, 0x0331, 0x0332, 0x0333, 0x0334, 0x0335,
                                    0x0336, 0x0337, 0x0338, 0x0339, 0x033A, 0x033B,
                                    // download, file transfer, reset and diagnostics
                                    0x012C, 0x0123, 0x0152, 0x0151, 0x0133, 0x0126, 0x0124, 0x0125, 0x0128,
                                    0x0129, 0x01FF, 0x0188, 0x0184, 0x0189, 0x0185, 0x0186, 0x0187, 0x0178, 0x017C,
                                    // WWN management, VPD, features, transceiver data, authentication
                                    0x01F7, 0x01F8, 0x01F9, 0x01FA, 0x010D, 0x0200, 0x0201, 0x01FE, 0x01EE,
                                    0x01F0, 0x01F1, 0x01F2, 0x01F3, 0x01F4, 0x01F5, 0x01F6,
                                    // dumps and the 10GBASE-T port operations
                                    0x010B, 0x0119, 0x010C, 0x011D, 0x011A, 0x011B, 0x010F, 0x0110, 0x011E,
                                    0x011F,
                                    // virtual ports and virtual machines
                                    0x01D5, 0x01D6, 0x01D7, 0x01D8, 0x01DB, 0x01DC, 0x01DD, 0x01DE, 0x0202,
                                    0x0203, 0x0204, 0x0205, 0x0206,
                                    // persistent bindings, boot parameters and the older FCoE chip
                                    0x0171, 0x0172, 0x0173, 0x0174, 0x0175, 0x0176, 0x0177, 0x0179, 0x017A,
                                    0x017B, 0x01E9, 0x01EA, 0x010E, 0x011C, 0x012A, 0x012B,
                                    // event log, port enable, target-mode statistics, firmware logging
                                    0x0106, 0x0431, 0x0432, 0x0433, 0x0459, 0x045A, 0x045B, 0x045C,
                                    // converged configuration
                                    0x0702, 0x012D, 0x0455, 0x0456, 0x0457, 0x0458, 0x0501, 0x0502, 0x0601,
                                    0x0602, 0x0603, 0x0604, 0x0706, 0x0707, 0x0606, 0x0703, 0x0704, 0x0705,
                                    0x0720, 0x0740, 0x0741, 0x0750,

                                    // driver and firmware parameters, driver type, boot switches
                                    0x0107, 0x0108, 0x0117, 0x018B, 0x018A, 0x0180, 0x0118, 0x012E};
  size_t notBuilt = 0;
  for (const DispatchRow& row : AgentDispatchTable()) {
    agenttest::WireRequest request(row.code, 2048);
    agenttest::SentReply reply = Run(request);
    // The converged DCB rows reject with the header alone (104 bytes).
    ASSERT_GE(reply.bytes.size(), 104u) << std::hex << row.code;
    EXPECT_EQ(reply.Word(20), agenttest::kExchangeWord) << std::hex << row.code;
    if (built.count(row.code)) continue;
    ++notBuilt;
    EXPECT_EQ(reply.bytes.size(), 108u) << std::hex << row.code;
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << std::hex << row.code;
    EXPECT_EQ(reply.Reason(), 1) << std::hex << row.code;
    EXPECT_EQ(reply.Word(104), 0u) << std::hex << row.code;
  }
  EXPECT_EQ(notBuilt, 221u - built.size());
}

}  // namespace
