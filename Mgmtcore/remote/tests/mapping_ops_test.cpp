// The remote paged lists against the scripted agent (the FCP target
// mapping, the node information and the persistent bindings): the total,
// then pages from the next start index, the entries' conversion, and
// replies whose lengths, counts or flags do not hold up.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteOpsTestSupport.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"
#include "remote/ops/LunRecords.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

constexpr uint16_t kMapping = 0x0161;


// Payload words 1-3 of the reply (the exchange converts them), then 'tail'.
AgentReply Page(uint32_t last, uint32_t count, std::vector<uint8_t> tail) {
  std::vector<uint8_t> data(12, 0);
  plat::StoreU32(data.data(), 0, last);
  plat::StoreU32(data.data(), 4, count);
  data.insert(data.end(), tail.begin(), tail.end());
  return AgentReply::accept(data);
}
AgentReply Total(uint32_t total) {
  std::vector<uint8_t> word(4, 0);
  PutBigEndian(word, 0, total);
  return Page(total == 0, 0, word);
}
// 'count' wire entries numbered from 'first': FC id, OS LUN and FCP LUN
// carry the number.
AgentReply Entries(uint32_t first, uint32_t count, bool last) {
  std::vector<uint8_t> bytes(size_t{count} * 304, 0);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = bytes.data() + size_t{i} * 304;
    const uint32_t n = first + i;
    std::snprintf(reinterpret_cast<char*>(e), 256, "\\\\.\\PhysicalDrive%u", n);
    const uint32_t be = htonl(n);
    std::memcpy(e + 264, &be, 4);
    std::memcpy(e + 272, &be, 4);
    e[284] = 0x50;
    e[291] = static_cast<uint8_t>(n);
    e[296] = static_cast<uint8_t>(n);  // the FCP LUN as a big-endian number: its top byte
  }
  return Page(last, count, bytes);
}

class MappingOps : public ScriptedAgentFixture {
 protected:
  MappingOps() : ScriptedAgentFixture("mappingops") {}
  std::vector<uint8_t> List(uint32_t capacity) {
    std::vector<uint8_t> list(8 + size_t{capacity} * 304, 0xEE);
    plat::StoreU32(list.data(), 0, capacity);
    return list;
  }
  uint32_t Read(std::vector<uint8_t>& list) { return RRM_GetFcpTargetMapping(agent.handle(), kWwn, list.data()); }
};

// 60 entries from an agent that sends 28 to a reply.
TEST_F(MappingOps, EntriesArriveInPagesFromTheNextIndex) {
  agent.setHandler([](const AgentRequest& r) {
    if ((r.payloadWord(1) & 1) == 0) return Total(60);
    const uint32_t first = r.payloadWord(2);
    const uint32_t n = std::min(28u, 60 - first);
    return Entries(first, n, first + n == 60);
  });
  start();
  auto list = List(64);
  ASSERT_EQ(Read(list), 0u);
  const auto* mapping = reinterpret_cast<const RM_TargetMappingList*>(list.data());
  EXPECT_EQ(mapping->NumberOfEntries, 60u);
  EXPECT_EQ(plat::LoadU32(list.data(), 4), 0u);
  const RM_TargetMappingEntry& e = mapping->Entry[59];
  EXPECT_STREQ(e.ScsiId.cOSDeviceName, "\\\\.\\PhysicalDrive59");
  EXPECT_EQ(e.ScsiId.nSCSIOSLun, 59u);
  EXPECT_EQ(e.FcpId.nFcpId, 59u);
  EXPECT_EQ(e.FcpId.PortWWN.wwn[7], 59);
  EXPECT_EQ(e.FcpId.FcpLun, uint64_t{59} << 56);
  EXPECT_EQ(list[8 + 60 * 304], 0xEE) << "nothing past the entries";

  std::vector<uint32_t> flags, starts;
  for (const auto& r : agent.requests()) {
    flags.push_back(r.payloadWord(1));
    starts.push_back(r.payloadWord(2));
    EXPECT_EQ(r.wire.size(), 136u);
    EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r.wire.begin() + 104 + 16));
  }
  EXPECT_EQ(flags, (std::vector<uint32_t>{0, 1, 1, 1}));
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 0, 28, 56}));
}

TEST_F(MappingOps, CountRepliesThatEndTheTransfer) {
  struct Row {
    const char* name;
    AgentReply reply;
    uint32_t capacity, expected, count;
  };
  const Row rows[] = {
      {"target-mode port", AgentReply::reject(0xFF, 0, 9), 4, 9, 4},
      {"feature off", AgentReply::reject(0xFF, 0, 251), 4, 251, 4},
      {"any other refusal", AgentReply::reject(0xFF, 0, 254), 4, 1, 4},
      {"too small a list", Total(3), 0, 191, 3},
      {"empty", Total(0), 4, 0, 0},
      {"no total", Page(0, 0, {}), 4, 188, 4},
  };
  for (const Row& row : rows) agent.expect(kMapping, row.reply);
  start();
  for (const Row& row : rows) {
    auto list = List(row.capacity);
    EXPECT_EQ(Read(list), row.expected) << row.name;
    EXPECT_EQ(plat::LoadU32(list.data(), 0), row.count) << row.name;
    EXPECT_EQ(list[4], 0xEE) << row.name << ": the second word untouched";
  }
  EXPECT_EQ(agent.requests().size(), std::size(rows)) << "no entry request after any of them";
}

// An entry page must hold whole entries, no more than were counted.
TEST_F(MappingOps, EntryPagesThatDoNotHoldUp) {
  struct Row {
    const char* name;
    AgentReply page;
    std::string console;
  };
  const Row rows[] = {
      {"300 data bytes", Page(1, 1, std::vector<uint8_t>(300, 0)), "\nSwapGftmData: Bad Buffer Length. Aborting"},
      {"no data", AgentReply::accept({}).size(120), ""},
      {"more than counted", Entries(0, 3, true), ""},
      {"a refusal", AgentReply::reject(0xFF, 0, 17), ""},
  };
  for (const Row& row : rows) {
    agent.expect(kMapping, Total(2));
    agent.expect(kMapping, row.page);
  }
  start();
  for (const Row& row : rows) {
    auto list = List(4);
    ::testing::internal::CaptureStdout();
    const uint32_t status = Read(list);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.console) << row.name;
    EXPECT_EQ(status, std::string(row.name) == "a refusal" ? 1u : 188u) << row.name;
    EXPECT_EQ(plat::LoadU32(list.data(), 0), 2u) << row.name << ": the total stays";
  }
}

// A page that does not hold up is traced with its pass, its lengths and
// the host; the conversion's entry line comes first.
TEST_F(MappingOps, AFailedPageNamesItsPassLengthsAndHost) {
  agent.expect(kMapping, Total(2));
  agent.expect(kMapping, Page(1, 1, std::vector<uint8_t>(300, 0)));
  start();
  OpenTraceLog(0x3);
  auto list = List(4);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Read(list), 188u);
  ::testing::internal::GetCapturedStdout();
  const std::string log = TraceLogText();
  const RM_HostAddr h = agent.handle();
  char host[24];
  std::snprintf(host, sizeof host, "%d.%d.%d.%d", h.address[0], h.address[1], h.address[2], h.address[3]);
  const std::string line = std::string("RRM_GetFcpTargetMapping: pass 1 brought 300 data bytes, 608 due, from host ") + host;
  const size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_TRUE(at + line.size() == log.size() || log[at + line.size()] == '\n') << "the whole line";
  EXPECT_LT(log.find("\n\nSwapRcvdGftmData:"), at) << "the conversion's entry line first";
}

// ---- node information and persistent bindings (568-byte entries) ----------

AgentReply NodePage(uint32_t count, bool last) { return Page(last, count, std::vector<uint8_t>(size_t{count} * 568, 0)); }

TEST_F(MappingOps, NodeEntriesArriveInPagesAndTheLastFlagMustEndThem) {
  agent.setHandler([](const AgentRequest& r) {
    if ((r.payloadWord(1) & 1) == 0) return Total(40);
    const uint32_t first = r.payloadWord(2);
    const uint32_t n = std::min(15u, 40 - first);
    return NodePage(n, first + n == 40);
  });
  start();
  std::vector<uint8_t> list(8 + 40 * 568, 0);
  plat::StoreU32(list.data(), 0, 40);
  ASSERT_EQ(RRM_GetAllNodeInfo(agent.handle(), kWwn, list.data()), 0u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 40u);
  std::vector<uint32_t> starts;
  for (const auto& r : agent.requests()) starts.push_back(r.payloadWord(2));
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 0, 15, 30}));
}

TEST_F(MappingOps, NodeAndBindingListEndings) {
  agent.expect(0x0178, Total(3));                  // too small: 191
  agent.expect(0x0171, Total(3));                  // the bindings say 7
  agent.expect(0x0178, Total(2));                  // the last flag with one entry still due
  agent.expect(0x0178, NodePage(1, true));
  agent.expect(0x0178, AgentReply::reject(0xFF, 0, 0));  // a refusal without a code is 1
  start();
  std::vector<uint8_t> list(8 + 4 * 568, 0);
  EXPECT_EQ(RRM_GetAllNodeInfo(agent.handle(), kWwn, list.data()), 191u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 3u);
  plat::StoreU32(list.data(), 0, 0);
  EXPECT_EQ(RRM_GetPersistentBinding(agent.handle(), kWwn, 0, list.data()), 7u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 3u);
  plat::StoreU32(list.data(), 0, 4);
  EXPECT_EQ(RRM_GetAllNodeInfo(agent.handle(), kWwn, list.data()), 188u);
  EXPECT_EQ(RRM_GetAllNodeInfo(agent.handle(), kWwn, list.data()), 1u);
  EXPECT_EQ(agent.requests().size(), 5u) << "one request each, two for the short list";
}

// The bindings in effect ask with flag 0x2 in both requests; version 2 of
// the node list sends its level in the entry requests only, in the second
// layout.
TEST_F(MappingOps, BindingModeAndNodeLevelTravelInTheRequests) {
  agent.expect(0x0171, Total(1));
  agent.expect(0x0171, NodePage(1, true));
  agent.expect(0x017C, Total(1));
  agent.expect(0x017C, NodePage(1, true));
  start();
  std::vector<uint8_t> list(8 + 568, 0);
  plat::StoreU32(list.data(), 0, 1);
  ASSERT_EQ(RRM_GetPersistentBinding(agent.handle(), kWwn, 1, list.data()), 0u);
  ASSERT_EQ(RRM_GetAllNodeInfoV2(agent.handle(), kWwn, 0x103, list.data()), 0u);
  const auto r = agent.requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].payloadWord(1), 2u);
  EXPECT_EQ(r[1].payloadWord(1), 3u);
  EXPECT_EQ(r[2].wire.size(), 140u);
  EXPECT_EQ(plat::LoadU32(r[2].wire.data(), 104 + 12), 0u) << "no level in the count request";
  EXPECT_EQ(plat::LoadU32(r[3].wire.data(), 104 + 12), 3u) << "the level's low 8 bits, little-endian";
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r[3].wire.begin() + 104 + 20));
}

TEST(SwapGftmData, ConvertsEachFieldAndRefusesPartEntries) {
  std::vector<uint8_t> wire(304, 0), host(304, 0xEE);
  std::memcpy(wire.data(), "dev", 4);
  const uint8_t words[] = {0, 0, 0, 7};
  for (uint32_t at : {256u, 260u, 264u, 272u}) std::memcpy(&wire[at], words, 4);
  for (int i = 0; i < 8; ++i) wire[276 + i] = static_cast<uint8_t>(0x10 + i), wire[296 + i] = static_cast<uint8_t>(i);
  ASSERT_EQ(remote::ops::SwapGftmData(host.data(), wire.data(), 304), 1);
  const auto* e = reinterpret_cast<const RM_TargetMappingEntry*>(host.data());
  EXPECT_STREQ(e->ScsiId.cOSDeviceName, "dev");
  EXPECT_EQ(host[4], 0xEE) << "the name up to its NUL";
  EXPECT_EQ(e->ScsiId.nSCSIBusNumber, 7u);
  EXPECT_EQ(e->FcpId.nFcpId, 7u);
  EXPECT_EQ(e->FcpId.NodeWWN.wwn[7], 0x17);
  EXPECT_EQ(e->FcpId.FcpLun, 0x0001020304050607ull);
  EXPECT_EQ(host[268], 0xEE) << "padding not written";

  ::testing::internal::CaptureStdout();
  std::vector<uint8_t> untouched(608, 0xEE);
  EXPECT_EQ(remote::ops::SwapGftmData(untouched.data(), wire.data(), 300), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nSwapGftmData: Bad Buffer Length. Aborting");
  EXPECT_EQ(untouched[0], 0xEE);
}

}  // namespace
}  // namespace remote::testing
