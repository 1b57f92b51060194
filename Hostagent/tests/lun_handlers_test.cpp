// The LUN masking and optimized-access LUN handlers over recording storage
// routines: what each request hands the routine, and the accept or reject
// it answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "AgentTestSupport.h"
#include "api/StorageCore.h"
#include "mgmtcore/rm_api.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kLunPort = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 8> kVport = {0x20, 0x01, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 8> kLunTarget = {0x50, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x00, 0x09};

class LunHandlers : public CapturingTest {
 protected:
  void TearDown() override {
    api::ResetStorageCore();
    CapturingTest::TearDown();
  }
};

TEST_F(LunHandlers, MaskRangesAreCheckedBeforeTheStorageLayer) {
  struct Row {
    uint32_t operation, first, count;
    bool reachesStorage;
  };
  const Row rows[] = {
      {RM_LUNMASK_OP_1, 0, 0, false},           // a LUN operation needs a LUN
      {RM_LUNMASK_OP_80000001, 250, 6, false},  // past LUN 255
      {RM_LUNMASK_OP_80000001, 250, 5, true},
      {RM_LUNMASK_OP_80000004, 0, 0, true},     // the port level takes any count
      {RM_LUNMASK_OP_80000002, 0, 0, true},
      {3, 0, 1, false},                         // no such operation
      {RM_LUNMASK_OP_1, 0xFFFFFFFF, 2, false},  // no wrap past the range check
  };
  for (const Row& r : rows) {
    std::vector<uint32_t> seen;
    api::StorageCore core;
    core.setLunMask = [&](const uint8_t* port, const uint8_t* target, int32_t option, int32_t first, int32_t count,
                          int32_t operation) {
      EXPECT_EQ(std::memcmp(port, kLunPort.data(), 8), 0);
      EXPECT_EQ(std::memcmp(target, kLunTarget.data(), 8), 0);
      seen = {uint32_t(option), uint32_t(first), uint32_t(count), uint32_t(operation)};
      return 0u;
    };
    api::InstallStorageCore(core);
    WireRequest request(0x01E2, 152);
    request.PutWord(4, 2).PutWord(8, r.first).PutWord(12, r.count).PutWord(16, r.operation);
    request.PutBytes(32, kLunPort.data(), 8).PutBytes(40, kLunTarget.data(), 8);
    const SentReply reply = Run(request);
    SCOPED_TRACE(testing::Message() << std::hex << r.operation << " " << std::dec << r.first << "+" << r.count);
    EXPECT_EQ(reply.bytes.size(), 112u);
    if (r.reachesStorage) {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
      EXPECT_EQ(seen, (std::vector<uint32_t>{2, r.first, r.count, r.operation}));
    } else {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
      EXPECT_EQ(reply.Reason(), 0xFF);
      EXPECT_EQ(reply.Vendor(), 21);
      EXPECT_TRUE(seen.empty());
    }
  }
}

// The list asked for is one the reply can carry; a larger one is the
// reject with 7 and the count.
TEST_F(LunHandlers, LunListFitsTheReplyOrIsRejectedWithTheCount) {
  uint32_t asked = 0, lunsOnTarget = 3;
  api::StorageCore core;
  core.getLunList = [&](const uint8_t*, const uint8_t*, int32_t option, void* list) {
    auto* l = static_cast<RM_LunList*>(list);
    asked = l->count;
    EXPECT_EQ(option, 1);
    if (l->count < lunsOnTarget) {
      l->count = lunsOnTarget;
      return 7u;
    }
    l->count = lunsOnTarget;
    l->flags = 1;
    for (uint32_t i = 0; i < lunsOnTarget; ++i) {
      l->entry[i] = RM_LunEntry{{0, uint8_t(i), 0, 0, 0, 0, 0, 0}, uint16_t(0x100 + i), 1, 1};
    }
    return 0u;
  };
  api::InstallStorageCore(core);
  auto request = [] {
    WireRequest r(0x01E1, 136);
    r.PutWord(4, 1).PutBytes(16, kLunPort.data(), 8).PutBytes(24, kLunTarget.data(), 8);
    return r;
  };
  WireRequest small = request();
  SentReply reply = Run(small);
  EXPECT_EQ(asked, (9216u - 120u) / 12u);
  ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(reply.bytes.size(), 112u + 8 + 12 * 3);
  EXPECT_EQ(reply.Word(112), 3u);
  EXPECT_EQ(reply.Word(116), 1u);
  EXPECT_EQ(reply.bytes[120 + 12 * 2 + 1], 2u) << "FCP LUN bytes as they are";
  EXPECT_EQ(reply.bytes[120 + 12 * 2 + 8], 0x01) << "OS LUN in network order";
  EXPECT_EQ(reply.bytes[120 + 12 * 2 + 9], 0x02);

  lunsOnTarget = 5000;
  WireRequest large = request();
  reply = Run(large);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Vendor(), 7);
  EXPECT_EQ(reply.bytes.size(), 112u);
}

// 300 OAS LUNs: a reply carries 252 of them (version 2: 379), the next
// request starts after them.
TEST_F(LunHandlers, OasListsArePagedByTheReplysRoom) {
  static constexpr uint32_t kLuns = 300;
  auto fill = [](uint8_t* entries, uint32_t entrySize, uint32_t capacity) {
    for (uint32_t i = 0; i < std::min(capacity, kLuns); ++i) entries[i * entrySize + 1] = uint8_t(i);
  };
  api::StorageCore core;
  core.getOasLunList = [&](const uint8_t*, const uint8_t* initiator, const uint8_t*, int32_t, void* list) {
    EXPECT_EQ(std::memcmp(initiator, kVport.data(), 8), 0);
    auto* l = static_cast<RM_OASLunList*>(list);
    fill(reinterpret_cast<uint8_t*>(l->entry), 36, l->count);
    const bool fits = l->count >= kLuns;
    l->count = kLuns;
    return fits ? 0u : 7u;
  };
  core.getOasLunListV2 = [&](const uint8_t*, const uint8_t*, const uint8_t*, int32_t, void* list) {
    auto* l = static_cast<RM_OASLunListV2*>(list);
    fill(reinterpret_cast<uint8_t*>(l->entry), 24, l->count);
    l->count = kLuns;
    return 0u;
  };
  api::InstallStorageCore(core);
  auto request = [](uint16_t code, uint32_t first, uint32_t capacity) {
    WireRequest r(code, 144);
    if (code == 0x01E8) {  // little-endian words
      r.PutBytes(8, &first, 4).PutBytes(12, &capacity, 4);
    } else {
      r.PutWord(8, first).PutWord(12, capacity);
    }
    r.PutBytes(16, kLunPort.data(), 8).PutBytes(24, kVport.data(), 8).PutBytes(32, kLunTarget.data(), 8);
    return r;
  };
  struct Row {
    uint16_t code;
    uint32_t first, capacity;
    uint32_t size, countAt, entriesAt, entrySize, firstLun;
    uint16_t answer;
  };
  const Row rows[] = {
      {0x01E7, 0, 300, 116 + 36 * 252, 112, 116, 36, 0, CT_RESPONSE_ACC},
      {0x01E7, 252, 300, 116 + 36 * 48, 112, 116, 36, 252 & 0xFF, CT_RESPONSE_ACC},
      {0x01E7, 400, 300, 116, 112, 116, 36, 0, CT_RESPONSE_ACC},  // past the end: the count alone
      {0x01E7, 0, 10, 152, 112, 116, 36, 0, CT_RESPONSE_ACC},     // more data: an accept with the count
      {0x01E8, 0, 300, 120 + 24 * 300, 116, 120, 24, 0, CT_RESPONSE_ACC},
      {0x01E8, 100, 300, 120 + 24 * 200, 116, 120, 24, 100, CT_RESPONSE_ACC},
  };
  for (const Row& r : rows) {
    WireRequest wire = request(r.code, r.first, r.capacity);
    const SentReply reply = Run(wire);
    SCOPED_TRACE(testing::Message() << std::hex << r.code << std::dec << " from " << r.first);
    EXPECT_EQ(reply.Code(), r.answer);
    EXPECT_EQ(reply.bytes.size(), r.size);
    EXPECT_EQ(reply.Word(r.countAt), kLuns);
    if (reply.bytes.size() > r.entriesAt) { EXPECT_EQ(reply.bytes[r.entriesAt + 1], r.firstLun); }
  }

  WireRequest none = request(0x01E7, 0, 0);
  const SentReply reply = Run(none);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Vendor(), 35);
  WireRequest huge = request(0x01E7, 0, 0xFFFFFFFF);
  EXPECT_EQ(Run(huge).Vendor(), 35) << "no allocation of a list no driver holds";
}

TEST_F(LunHandlers, SettersHandTheirFieldsOver) {
  std::vector<int32_t> state;
  RM_OASLunInfo info{};
  int32_t infoOption = -1;
  api::StorageCore core;
  core.setOasLunState = [&](const uint8_t*, const uint8_t* initiator, const uint8_t*, int32_t lun, int32_t value,
                            int32_t option) {
    EXPECT_EQ(std::memcmp(initiator, kVport.data(), 8), 0);
    state = {lun, value, option};
    return 45u;
  };
  core.setOasLunInfo = [&](const uint8_t*, const uint8_t* initiator, const uint8_t*, int32_t option, void* setting) {
    EXPECT_EQ(std::memcmp(initiator, kVport.data(), 8), 0);
    std::memcpy(&info, setting, sizeof info);
    infoOption = option;
    return 0u;
  };
  core.getLunUnMaskByTarget = [](const uint8_t*, const uint8_t*, int32_t, int32_t* value) {
    *value = 1;
    return 0u;
  };
  api::InstallStorageCore(core);

  WireRequest set(0x01E6, 152);
  set.PutWord(4, 0xFFFFFFFF).PutWord(8, 0).PutWord(12, 2);
  set.PutBytes(16, kLunPort.data(), 8).PutBytes(32, kVport.data(), 8).PutBytes(40, kLunTarget.data(), 8);
  SentReply reply = Run(set);
  EXPECT_EQ(state, (std::vector<int32_t>{-1, 0, 2}));
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Vendor(), 45);

  WireRequest setInfo(0x01EB, 156);
  const uint8_t versionAndPriority[2] = {1, 7};
  const uint32_t option = 2;  // little-endian
  setInfo.PutBytes(4, versionAndPriority, 2).PutWord(8, 4).PutWord(12, 1).PutBytes(16, &option, 4);
  setInfo.PutBytes(20, kLunPort.data(), 8).PutBytes(36, kVport.data(), 8).PutBytes(44, kLunTarget.data(), 8);
  reply = Run(setInfo);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(infoOption, 2);
  EXPECT_EQ(info.version, 1u);
  EXPECT_EQ(info.priority, 7u);
  EXPECT_EQ(info.osLun, 4);
  EXPECT_EQ(info.oasState, 1u);

  WireRequest unmask(0x01E4, 136);
  unmask.PutWord(4, 1).PutBytes(16, kLunPort.data(), 8).PutBytes(24, kLunTarget.data(), 8);
  reply = Run(unmask);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.Word(108), 1u);
  EXPECT_EQ(reply.bytes.size(), 112u);
}

}  // namespace
