// The remote LUN list, LUN masking and optimized-access LUN operations
// against the scripted agent: the request fields on the wire, the pages of
// the OAS lists, and replies whose counts do not hold up.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "RemoteOpsTestSupport.h"
#include "plat/bytes.h"
#include "mgmtcore/rm_api.h"
#include "remote/ops/LunRecords.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

const uint8_t kVport[8] = {0x28, 0, 0, 0x1f, 0x2b, 0x33, 0x44, 0x66};


// An OAS list page as the agent sends it: the data from block byte 108,
// the total at 'totalAt' in network order, 'count' entries from 'entriesAt'
// whose FCP LUN byte 1 numbers them from 'first'.
AgentReply OasPage(uint32_t totalAt, uint32_t entriesAt, uint32_t entrySize, uint32_t total, uint32_t first,
                   uint32_t count) {
  std::vector<uint8_t> data(entriesAt - 108 + size_t{count} * entrySize, 0);
  PutBigEndian(data, totalAt - 108, total);
  for (uint32_t i = 0; i < count; ++i) data[entriesAt - 108 + i * entrySize + 1] = uint8_t(first + i);
  return AgentReply::accept(data);
}
AgentReply OasV1Page(uint32_t total, uint32_t first, uint32_t count) {
  return OasPage(112, 116, 36, total, first, count);
}

class LunOps : public ScriptedAgentFixture {
 protected:
  LunOps() : ScriptedAgentFixture("lunops") {}
  // The request words at payload 4, 8 and 12 of each request, as they arrived.
  std::vector<uint32_t> WireWord(uint32_t payloadOffset) {
    std::vector<uint32_t> out;
    for (const auto& r : agent.requests()) {
      uint32_t w;
      std::memcpy(&w, &r.wire[104 + payloadOffset], 4);
      out.push_back(ntohl(w));
    }
    return out;
  }
};

TEST_F(LunOps, OasListArrivesInPagesFromTheNextIndex) {
  agent.expect(0x01E7, OasV1Page(300, 0, 252));
  agent.expect(0x01E7, OasV1Page(300, 252, 48));
  start();
  std::vector<uint8_t> list(4 + 36 * 300, 0);
  plat::StoreU32(list.data(), 0, 300);
  ASSERT_EQ(RRM_GetOASLunList(agent.handle(), kWwn, kVport, kTargetWwn, 1, list.data()), 0u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 300u);
  EXPECT_EQ(list[4 + 36 * 251 + 1], 251u);
  EXPECT_EQ(list[4 + 36 * 252 + 1], 252u & 0xFF);
  EXPECT_EQ(list[4 + 36 * 299 + 1], 299u & 0xFF);
  EXPECT_EQ(WireWord(8), (std::vector<uint32_t>{0, 252})) << "start indexes";
  EXPECT_EQ(WireWord(12), (std::vector<uint32_t>{300, 300})) << "the caller's capacity";
  auto r = agent.requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].wire.size(), 144u);
  EXPECT_TRUE(std::equal(kVport, kVport + 8, r[0].wire.begin() + 104 + 24));
}

TEST_F(LunOps, OasListEndings) {
  // Too small a list: the count needed, nothing more asked.
  agent.expect(0x01E7, OasV1Page(300, 0, 0));
  // A refused follow-up ends the list with the agent's status.
  agent.expect(0x01E7, OasV1Page(20, 0, 10));
  agent.expect(0x01E7, AgentReply::reject(0xFF, 0, 45));
  // Version 2: little-endian words, total at 116, entries from 120.
  agent.expect(0x01E8, OasPage(116, 120, 24, 3, 0, 3));
  start();
  std::vector<uint8_t> list(4 + 36 * 300, 0xEE);
  plat::StoreU32(list.data(), 0, 10);
  EXPECT_EQ(RRM_GetOASLunList(agent.handle(), kWwn, kWwn, kTargetWwn, 0, list.data()), 7u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 300u);
  EXPECT_EQ(list[4], 0xEE);
  plat::StoreU32(list.data(), 0, 300);
  EXPECT_EQ(RRM_GetOASLunList(agent.handle(), kWwn, kWwn, kTargetWwn, 0, list.data()), 45u);

  std::vector<uint8_t> v2(8 + 24 * 4, 0);
  plat::StoreU32(v2.data(), 4, 4);
  ASSERT_EQ(RRM_GetOASLunListV2(agent.handle(), kWwn, kWwn, kTargetWwn, 1, v2.data()), 0u);
  EXPECT_EQ(plat::LoadU32(v2.data(), 4), 3u);
  EXPECT_EQ(v2[8 + 24 * 2 + 1], 2u);
  const auto r = agent.requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(plat::LoadU32(r[3].wire.data(), 104 + 4), 1u) << "option little-endian";
  EXPECT_EQ(plat::LoadU32(r[3].wire.data(), 104 + 12), 4u) << "capacity little-endian";
}

// Pages that stop coming short of the total: after 100 follow-ups the list
// holds what arrived and says so.
TEST_F(LunOps, OasListWhosePagesStopShortGivesOneAndTheCountReceived) {
  agent.setHandler([](const AgentRequest& r) {
    const uint32_t first = r.payloadWord(2);
    return OasV1Page(300, first, first < 5 ? 1 : 0);
  });
  start();
  std::vector<uint8_t> list(4 + 36 * 300, 0);
  plat::StoreU32(list.data(), 0, 300);
  EXPECT_EQ(RRM_GetOASLunList(agent.handle(), kWwn, kWwn, kTargetWwn, 0, list.data()), 1u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 5u);
  EXPECT_EQ(agent.requests().size(), 101u);
}

// A list that grows past the caller's room while its pages come: the
// agent's follow-up accept carries the new count alone, which is 7 and that
// count, not one more entry.
TEST_F(LunOps, OasListThatOutgrowsTheCallersRoomMidwayIsMoreData) {
  agent.expect(0x01E7, OasV1Page(300, 0, 252));
  agent.expect(0x01E7, OasV1Page(301, 0, 1));  // 152 bytes: the count, zeros after it
  start();
  std::vector<uint8_t> list(4 + 36 * 300, 0xEE);
  plat::StoreU32(list.data(), 0, 300);
  EXPECT_EQ(RRM_GetOASLunList(agent.handle(), kWwn, kWwn, kTargetWwn, 0, list.data()), 7u);
  EXPECT_EQ(plat::LoadU32(list.data(), 0), 301u);
  EXPECT_EQ(list[4 + 36 * 252], 0xEE) << "no entry made of the padding";
  EXPECT_EQ(agent.requests().size(), 2u);
}

TEST_F(LunOps, LunListCopiesWhatTheReplyHolds) {
  auto lunReply = [](uint32_t claimed, uint32_t held) {
    std::vector<uint8_t> data(4 + 8 + 12 * size_t{held}, 0);
    PutBigEndian(data, 4, claimed);
    PutBigEndian(data, 8, 1);
    for (uint32_t i = 0; i < held; ++i) {
      data[12 + 12 * i + 1] = uint8_t(i);
      data[12 + 12 * i + 8] = 0x01;  // OS LUN 0x0100 + i, network order
      data[12 + 12 * i + 9] = uint8_t(i);
      data[12 + 12 * i + 10] = 1;
    }
    return AgentReply::accept(data);
  };
  agent.expect(0x01E1, lunReply(4, 4));
  agent.expect(0x01E1, lunReply(4, 4));
  agent.expect(0x01E1, lunReply(6, 4));  // claims more than it carries
  start();
  std::vector<uint8_t> list(8 + 12 * 6, 0xEE);
  auto* l = reinterpret_cast<RM_LunList*>(list.data());
  l->count = 4;
  ASSERT_EQ(RRM_GetLunList(agent.handle(), kWwn, kTargetWwn, 1, l), 0u);
  EXPECT_EQ(l->count, 4u);
  EXPECT_EQ(l->flags, 1u);
  EXPECT_EQ(l->entry[3].osLun, 0x0103u);
  EXPECT_EQ(l->entry[3].fcpLun[1], 3u);
  EXPECT_EQ(list[56], 0xEE) << "56 bytes copied";
  l->count = 3;
  EXPECT_EQ(RRM_GetLunList(agent.handle(), kWwn, kTargetWwn, 1, l), 7u);
  EXPECT_EQ(l->count, 4u);
  l->count = 6;
  EXPECT_EQ(RRM_GetLunList(agent.handle(), kWwn, kTargetWwn, 1, l), 188u);
  const auto r = agent.requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].wire.size(), 136u);
  EXPECT_EQ(r[0].payloadWord(1), 1u);
  EXPECT_TRUE(std::equal(kWwn, kWwn + 8, r[0].wire.begin() + 104 + 16));
  EXPECT_TRUE(std::equal(kTargetWwn, kTargetWwn + 8, r[0].wire.begin() + 104 + 24));
}

TEST_F(LunOps, SettersAndTheirStatuses) {
  agent.expect(0x01E2, AgentReply::accept());
  agent.expect(0x01E2, AgentReply::reject(0xFF, 0, 21));
  agent.expect(0x01E2, AgentReply::reject(0x01));
  agent.expect(0x01EB, AgentReply::accept());
  agent.expect(0x01E6, AgentReply::reject(0xFF, 0, 0));
  agent.expect(0x01E4, AgentReply::accept(ValueBytes<uint32_t>(1)));  // host order: the agent converts it
  start();
  const RM_HostAddr h = agent.handle();
  EXPECT_EQ(RRM_SetLunMask(h, kWwn, kTargetWwn, 2, 3, 4, RM_LUNMASK_OP_80000001), 0u);
  EXPECT_EQ(RRM_SetLunMask(h, kWwn, kTargetWwn, 2, 250, 6, RM_LUNMASK_OP_80000001), 21u);
  EXPECT_EQ(RRM_SetLunMask(h, kWwn, kTargetWwn, 2, 0, 1, RM_LUNMASK_OP_1), 1u) << "the agent knows no such command";
  const RM_OASLunInfo info{1, 7, {0, 0}, 4, 1};
  EXPECT_EQ(RRM_SetOASLunInfo(h, kWwn, kVport, kTargetWwn, 2, &info), 0u);
  EXPECT_EQ(RRM_SetOASLunState(h, kWwn, kVport, kTargetWwn, 5, 1, 0), 1u) << "vendor byte 0 is no success";
  uint32_t state = 0;
  EXPECT_EQ(RRM_GetLunUnMaskByTarget(h, kWwn, kTargetWwn, 1, &state), 0u);
  EXPECT_EQ(state, 1u);

  const auto r = agent.requests();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].wire.size(), 152u);
  EXPECT_EQ(r[0].payloadWord(2), 3u);
  EXPECT_EQ(r[0].payloadWord(3), 4u);
  EXPECT_EQ(r[0].payloadWord(4), RM_LUNMASK_OP_80000001);
  const std::vector<uint8_t> infoPayload(r[3].wire.begin() + 104 + 4, r[3].wire.begin() + 104 + 20);
  EXPECT_EQ(infoPayload, (std::vector<uint8_t>{1, 7, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1, 2, 0, 0, 0}));
  EXPECT_EQ(r[3].wire.size(), 156u);
  EXPECT_TRUE(std::equal(kVport, kVport + 8, r[3].wire.begin() + 104 + 36));
  EXPECT_TRUE(std::equal(kVport, kVport + 8, r[4].wire.begin() + 104 + 32));
}

// An agent's 375 (a LUN masked and OAS-enabled at once) travels in the
// vendor byte as its low 8 bits, 119, and every operation answers the byte
// as it came.
TEST_F(LunOps, TheMaskAndOasRefusalArrivesAsItsVendorByte) {
  for (uint16_t code : {0x01E2, 0x01E6, 0x01EB, 0x01E4}) agent.expect(code, AgentReply::reject(0xFF, 0, 375 & 0xFF));
  start();
  const RM_HostAddr h = agent.handle();
  const RM_OASLunInfo info{1, 7, {0, 0}, 4, 1};
  EXPECT_EQ(RRM_SetLunMask(h, kWwn, kTargetWwn, 0, 3, 4, RM_LUNMASK_OP_80000001), 119u);
  EXPECT_EQ(RRM_SetOASLunState(h, kWwn, kVport, kTargetWwn, 5, 1, 0), 119u);
  EXPECT_EQ(RRM_SetOASLunInfo(h, kWwn, kVport, kTargetWwn, 0, &info), 119u);
  uint32_t state = 0;
  EXPECT_EQ(RRM_GetLunUnMaskByTarget(h, kWwn, kTargetWwn, 1, &state), 119u);
}

TEST(SwapLunListData, SwapsTheHeaderWordsAndEachOsLunOnly) {
  std::vector<uint8_t> bytes(8 + 12 * 3);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> want = bytes;
  for (auto [at, n] : {std::pair{0, 4}, {4, 4}, {16, 2}, {28, 2}}) std::reverse(want.begin() + at, want.begin() + at + n);
  ops::SwapLunListData(bytes.data(), 2);
  EXPECT_EQ(bytes, want);
}

}  // namespace
}  // namespace remote::testing
