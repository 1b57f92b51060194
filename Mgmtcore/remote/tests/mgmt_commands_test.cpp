// The shared command table: one row per code, the agent's rows in their
// search order, the protection sets and the long-running codes.
#include "remote/exchange/MgmtCommands.h"

#include <gtest/gtest.h>

#include <set>

#include "remote/exchange/CommandBlock.h"
#include "remote/secure/SecureMgmt.h"

namespace remote {
namespace {

TEST(MgmtCommands, OneRowPerCodeAndTheAgentRowsFirst) {
  std::set<uint16_t> codes;
  size_t agentRows = 0;
  bool clientOnlySeen = false;
  for (const MgmtCommand& c : MgmtCommands()) {
    EXPECT_TRUE(codes.insert(c.code).second) << std::hex << c.code;
    EXPECT_EQ(FindMgmtCommand(c.code), &c);
    if (c.agentRow) {
      EXPECT_FALSE(clientOnlySeen) << "agent rows stand in their search order, first";
      EXPECT_STRNE(c.name, "") << std::hex << c.code;
      ++agentRows;
    } else {
      clientOnlySeen = true;
    }
  }
  EXPECT_EQ(agentRows, 221u);
  EXPECT_EQ(MgmtCommands().front().code, 0x0123);
  EXPECT_STREQ(FindMgmtCommand(0x0102)->name, "GHAT: Get HBA Attributes");
  EXPECT_EQ(FindMgmtCommand(0x0999), nullptr);
  EXPECT_FALSE(FindMgmtCommand(0x0120)->agentRow) << "the agent refuses 0x0120";
}

TEST(MgmtCommands, ProtectionAndWaits) {
  const std::set<uint16_t> setA = {0x012D, 0x031A, 0x0456, 0x0457, 0x0458, 0x0602, 0x0604, 0x0704, 0x0705};
  // Configuration changes that are protected as well as the 81 of set B.
  const std::set<uint16_t> added = {0x0124, 0x01D5, 0x01D6, 0x01DC, 0x01B0, 0x011D, 0x01EB, 0x017B, 0x040C,
                                    0x0412, 0x0435, 0x0433, 0x0702, 0x0740, 0x011F, 0x0129, 0x012A, 0x0606};
  const std::set<uint16_t> longRunning = {0x0128, 0x0301, 0x0306, 0x0319, 0x031F, 0x0320, 0x0324,
                                          0x0325, 0x0329, 0x032A, 0x0330, 0x0331, 0x0604, 0x0720};
  size_t a = 0, b = 0, waits = 0;
  for (const MgmtCommand& c : MgmtCommands()) {
    a += c.security == CommandSecurity::SetA;
    b += c.security == CommandSecurity::SetB;
    waits += c.wait == CommandWait::Caller;
    EXPECT_EQ(c.security == CommandSecurity::SetA, setA.count(c.code) == 1) << std::hex << c.code;
    EXPECT_EQ(c.wait == CommandWait::Caller, longRunning.count(c.code) == 1) << std::hex << c.code;
    if (added.count(c.code)) {
      EXPECT_EQ(c.security, CommandSecurity::SetB) << std::hex << c.code;
    }
  }
  EXPECT_EQ(a, 9u);
  EXPECT_EQ(b, 81u + added.size());
  EXPECT_EQ(waits, 14u);
  struct Row {
    uint16_t code;
    uint32_t which;
    bool yes;
  } rows[] = {{0x012D, 1, true}, {0x012D, 2, true}, {0x0126, 1, false}, {0x0126, 2, true},
              {0x0102, 2, false}, {0x0441, 2, false}, {0x0999, 2, false}, {0x0124, 2, true}};
  for (const Row& r : rows) EXPECT_EQ(secure::IsProtectedCommand(r.code, r.which), r.yes) << std::hex << r.code;
}

TEST(MgmtCommands, TheRequestKeyReplyConvertsItsKeyWord) {
  uint32_t q = 0, r = 0;
  GetCtSwapCounts(0x0441, &q, &r);
  EXPECT_EQ(q, 2u);
  EXPECT_EQ(r, 3u);  // 26 + 34 + 3 = 63 words: the key at byte 248 included
}

}  // namespace
}  // namespace remote
