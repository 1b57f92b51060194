#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "AgentTestSupport.h"
#include "base/AttributeList.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kAttributeWwn = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};

// Writes two entries: id 0x0101 (a text, travels as it is) and id 0x0106
// (a 32-bit value the wire carries in network order).
uint32_t BuildTwoEntries(uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
  *count = 0;
  *size = 4;
  uint8_t* next = core::PutAttributeString(count, entries, 0x0101, "port", size, room);
  next = core::PutAttributeUint32(count, next, 0x0106, 0x01020304, size, room);
  return next ? 0u : 191u;
}

class AttributeHandlers : public CapturingTest {
 protected:
  WireRequest PortRequest(uint16_t code) {
    WireRequest r(code);
    r.PutBytes(8, kAttributeWwn.data(), 8);
    return r;
  }
};

// The list replies: count at 108 and entries from 112 in network order,
// the size 108 + list length.
TEST_F(AttributeHandlers, ListRepliesCarryTheConvertedList) {
  struct Case {
    uint16_t code;
    int32_t extended;  // -1: not a statistics request
  };
  for (const Case& c : {Case{0x0102, -1}, Case{0x01B6, -1}, Case{0x0103, -1}, Case{0x0105, 0}, Case{0x0109, 1},
                        Case{0x0101, -1}}) {
    std::array<uint8_t, 8> seenWwn{};
    int32_t seenExtended = -1;
    uint16_t seenRoom = 0;
    auto builder = [&](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
      std::memcpy(seenWwn.data(), wwn, 8);
      seenRoom = room;
      return BuildTwoEntries(entries, count, size, room);
    };
    api::LocalOperations ops;
    ops.buildHbaAttributes = builder;
    ops.buildDiscoveryAttributes = builder;
    ops.buildPortAttributes = builder;
    ops.buildServerAttributes = builder;
    ops.buildPortStatistics = [&](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                                  uint16_t room, int32_t extended) {
      seenExtended = extended;
      return builder(wwn, entries, count, size, room);
    };
    api::InstallLocalOperations(ops);

    WireRequest request = PortRequest(c.code);
    SentReply reply = Run(request);
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.Word(104), 201u);
    EXPECT_EQ(reply.Word(108), 2u);  // count
    // entry 1: id 0x0101, length 8, "port"
    EXPECT_EQ(reply.bytes[112], 0x01);
    EXPECT_EQ(reply.bytes[113], 0x01);
    EXPECT_EQ(reply.bytes[115], 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply.bytes[116])), "port");
    // entry 2: id 0x0106, length 4, value big-endian
    EXPECT_EQ(reply.bytes[124], 0x01);
    EXPECT_EQ(reply.bytes[125], 0x06);
    EXPECT_EQ(reply.Word(128), 0x01020304u);
    EXPECT_EQ(reply.bytes.size(), 108u + 4 + 12 + 8);
    EXPECT_EQ(seenWwn, kAttributeWwn);
    EXPECT_EQ(seenRoom, 9108);
    if (c.extended >= 0) {
      EXPECT_EQ(seenExtended, c.extended);
    }
  }
}

// A builder failure is a 108-byte reject with reason 9 and the status as
// explanation; 231 (adapter stopped, too hot) still carries the list for
// the HBA and discovery requests.
TEST_F(AttributeHandlers, BuilderFailures) {
  struct Case {
    uint16_t code;
    uint32_t status;
    bool listTravels;
  };
  const Case cases[] = {
      {0x0102, 231, true}, {0x01B6, 231, true}, {0x0103, 231, false}, {0x0103, 72, false},
      {0x0102, 72, false}, {0x0105, 251, false}, {0x0101, 191, false}, {0x0102, 0x1FF, false},
  };
  for (const Case& c : cases) {
    auto failing = [&](const uint8_t*, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
      BuildTwoEntries(entries, count, size, room);
      return c.status;
    };
    api::LocalOperations ops;
    ops.buildHbaAttributes = failing;
    ops.buildDiscoveryAttributes = failing;
    ops.buildPortAttributes = failing;
    ops.buildServerAttributes = failing;
    ops.buildPortStatistics = [&](const uint8_t* w, uint8_t* e, uint32_t* n, uint16_t* s, uint16_t r, int32_t) {
      return failing(w, e, n, s, r);
    };
    api::InstallLocalOperations(ops);
    WireRequest request = PortRequest(c.code);
    SentReply reply = Run(request);
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " status " << std::dec << c.status);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Reason(), 9);
    EXPECT_EQ(reply.Explanation(), static_cast<uint8_t>(c.status));
    EXPECT_EQ(reply.Vendor(), 0);
    EXPECT_EQ(reply.Word(104), 201u);
    if (c.listTravels) {
      EXPECT_EQ(reply.bytes.size(), 108u + 24);
      EXPECT_EQ(reply.Word(108), 2u);
    } else {
      EXPECT_EQ(reply.bytes.size(), 108u);
    }
  }
}

TEST_F(AttributeHandlers, LunAttributesNameLunPortAndTarget) {
  const std::array<uint8_t, 8> lun = {0, 1, 0, 0, 0, 0, 0, 0};
  const std::array<uint8_t, 8> target = {0x20, 0, 0, 0x1f, 0x2b, 0x33, 0x44, 0x55};
  std::array<uint8_t, 8> seenLun{}, seenPort{}, seenTarget{};
  api::LocalOperations ops;
  // The LUN reaches the builder as it lies in the client's memory.
  ops.buildLunAttributes = [&](const uint8_t* port, const uint8_t* t, uint64_t l, uint8_t* entries,
                               uint32_t* count, uint16_t* size, uint16_t room) {
    std::memcpy(seenPort.data(), port, 8);
    std::memcpy(seenTarget.data(), t, 8);
    std::memcpy(seenLun.data(), &l, 8);
    return BuildTwoEntries(entries, count, size, room);
  };
  api::InstallLocalOperations(ops);
  WireRequest request(0x010A, 144);
  request.PutBytes(8, lun.data(), 8).PutBytes(16, kAttributeWwn.data(), 8).PutBytes(24, target.data(), 8);
  SentReply reply = Run(request);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(seenLun, lun);
  EXPECT_EQ(seenPort, kAttributeWwn);
  EXPECT_EQ(seenTarget, target);
}

// A request too short to hold what the handler reads is refused with
// status 4 before any builder runs.
TEST_F(AttributeHandlers, ShortRequestsNeverReachTheBuilders) {
  bool built = false;
  auto builder = [&](const uint8_t*, uint8_t*, uint32_t* count, uint16_t* size, uint16_t) {
    built = true;
    *count = 0;
    *size = 4;
    return 0u;
  };
  api::LocalOperations ops;
  ops.buildPortAttributes = builder;
  ops.buildLunAttributes = [&](const uint8_t*, const uint8_t*, uint64_t, uint8_t*, uint32_t* c, uint16_t* s,
                               uint16_t) {
    built = true;
    *c = 0;
    *s = 4;
    return 0u;
  };
  api::InstallLocalOperations(ops);
  struct Case {
    uint16_t code;
    uint32_t size;
  };
  for (const Case& c : {Case{0x0103, 112}, Case{0x0103, 119}, Case{0x010A, 135}}) {
    WireRequest request(c.code, c.size);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Reason(), 9) << c.size;
    EXPECT_EQ(reply.Explanation(), 4) << c.size;
    EXPECT_EQ(reply.bytes.size(), 108u);
  }
  EXPECT_FALSE(built);
}

// The WWN of 0x01A7 travels as two network-order words.
TEST_F(AttributeHandlers, BoardNumberOfAWwn) {
  uint32_t high, low;
  std::memcpy(&high, kAttributeWwn.data(), 4);
  std::memcpy(&low, kAttributeWwn.data() + 4, 4);
  std::array<uint8_t, 8> asked{};
  int32_t answer = 5;
  api::LocalOperations ops;
  ops.boardNumberFromWwn = [&](const uint8_t* wwn) {
    std::memcpy(asked.data(), wwn, 8);
    return answer;
  };
  api::InstallLocalOperations(ops);
  for (int32_t board : {5, -1}) {
    answer = board;
    WireRequest request(0x01A7);
    request.PutWord(4, high).PutWord(8, low);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.bytes.size(), 116u);
    EXPECT_EQ(asked, kAttributeWwn);
    EXPECT_EQ(reply.Word(108), board < 0 ? 3u : 0u);
    EXPECT_EQ(reply.Word(112), board < 0 ? 0u : 5u);
  }
}

TEST_F(AttributeHandlers, WwnOfABoard) {
  api::LocalOperations ops;
  ops.wwpnOfBoard = [](int32_t board, uint8_t* wwn) {
    if (board != 2) return int32_t{1};
    std::memcpy(wwn, kAttributeWwn.data(), 8);
    return int32_t{0};
  };
  api::InstallLocalOperations(ops);
  uint32_t high, low;
  std::memcpy(&high, kAttributeWwn.data(), 4);
  std::memcpy(&low, kAttributeWwn.data() + 4, 4);
  struct Case {
    uint32_t board;
    uint32_t status, high, low;
  };
  for (const Case& c : {Case{2, 0, high, low}, Case{7, 1, 0, 0}}) {
    WireRequest request(0x01A8);
    request.PutWord(4, c.board);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.bytes.size(), 120u);
    EXPECT_EQ(reply.Word(108), c.status);
    EXPECT_EQ(reply.Word(112), c.high);
    EXPECT_EQ(reply.Word(116), c.low);
  }
}

TEST_F(AttributeHandlers, DriverLibraryVersionIsAlwaysZeroZeroOne) {
  WireRequest request(0x0183);
  SentReply reply = Run(request);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(reply.bytes.size(), 120u);
  EXPECT_EQ(reply.Word(108), 0u);
  EXPECT_EQ(reply.Word(112), 0u);
  EXPECT_EQ(reply.Word(116), 1u);
}

// The operations answered but never performed.
TEST_F(AttributeHandlers, StubsAnswerReasonOne) {
  struct Case {
    uint16_t code;
    size_t size;
  };
  for (const Case& c : {Case{0x0104, 120}, Case{0x0121, 108}, Case{0x0114, 108}, Case{0x0112, 108},
                        Case{0x0113, 108}, Case{0x0111, 108}, Case{0x0122, 108}}) {
    WireRequest request(c.code);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << std::hex << c.code;
    EXPECT_EQ(reply.Reason(), 1) << std::hex << c.code;
    EXPECT_EQ(reply.Word(104), 201u) << std::hex << c.code;
    EXPECT_EQ(reply.Word(20), agenttest::kExchangeWord);
    EXPECT_EQ(reply.bytes.size(), c.size) << std::hex << c.code;
  }
}

}  // namespace
