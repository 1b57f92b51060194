// The shared command table: one row per code, the agent's rows in their
// search order, the protection sets and the long-running codes.
#include "remote/exchange/MgmtCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "remote/exchange/ClientOperations.h"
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
  // The configuration changes built in the extended form are protected in
  // that form (0x0702, 0x0606 and 0x0740 beside the nine of set A); the
  // others as well as the 81 of set B.
  const std::set<uint16_t> setA = {0x012D, 0x031A, 0x0456, 0x0457, 0x0458, 0x0602,
                                   0x0604, 0x0704, 0x0705, 0x0702, 0x0606, 0x0740};
  const std::set<uint16_t> added = {0x0124, 0x01D5, 0x01D6, 0x01DC, 0x01B0, 0x011D, 0x01EB, 0x017B,
                                    0x040C, 0x0412, 0x0435, 0x0433, 0x011F, 0x0129, 0x012A};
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
  EXPECT_EQ(a, 12u);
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

// The names in a comma-separated column.
std::vector<std::string> Names(const char* list) {
  std::vector<std::string> names;
  std::string text(list);
  for (size_t start = 0; start < text.size();) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    names.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

// Both directions: every built client operation sends the code of the one
// row that lists it, and every operation a row lists as built is built.
// An operation not built yet stands in the last column, of one row only.
TEST(MgmtCommands, ClientOperationsAndTheirRowsAgree) {
  std::map<std::string, uint16_t> built;
  for (const ClientOperation& op : ClientOperations()) {
    EXPECT_TRUE(built.emplace(op.name, op.code()).second) << op.name << " twice in ClientOperations.def";
    EXPECT_EQ(FindMgmtCommand(op.code()), op.command) << op.name;
  }
  EXPECT_EQ(built.size(), 222u);
  std::set<std::string> listed;
  for (const MgmtCommand& c : MgmtCommands()) {
    for (const std::string& name : Names(c.clientOperations)) {
      EXPECT_TRUE(listed.insert(name).second) << name << " in two rows";
      auto it = built.find(name);
      if (it == built.end()) {
        ADD_FAILURE() << name << " of row " << std::hex << c.code << " is not in ClientOperations.def";
      } else {
        EXPECT_EQ(it->second, c.code) << name;
      }
    }
    for (const std::string& name : Names(c.plannedOperations)) {
      EXPECT_TRUE(listed.insert(name).second) << name << " in two places";
      EXPECT_EQ(built.count(name), 0u) << name << " is built: it belongs in the client-operations column";
    }
  }
  for (const auto& [name, code] : built) EXPECT_EQ(listed.count(name), 1u) << name << " is in no row";
  EXPECT_EQ(sends::RRM_GetHbaAttributes.code(), 0x0102);
  EXPECT_EQ(sends::RRM_GetHbaAttributes2.code(), 0x0101) << "the version-2 request shares the server row";
}

TEST(MgmtCommands, TheRequestKeyReplyLeavesItsKeyWordUnconverted) {
  uint32_t q = 0, r = 0;
  GetCtSwapCounts(0x0441, &q, &r);
  EXPECT_EQ(q, 2u);
  EXPECT_EQ(r, 2u);  // 26 + 34 + 2 = 62 words: the key at byte 248 stays as it lies
}

}  // namespace
}  // namespace remote
