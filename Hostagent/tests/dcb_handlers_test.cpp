// The DCB, CEE and FCoE handlers in-process: the converged routines and
// the chip's records are recording stand-ins; the requests are built as
// the client builds them (records in network order).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "AgentTestSupport.h"
#include "api/CnaRoutines.h"
#include "api/PortCore.h"
#include "plat/bytes.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;
using ChipRecord = api::PortCore::ChipRecord;

constexpr std::array<uint8_t, 8> kDcbFunctionWwn = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x02, 0x01};

class DcbHandlers : public agenttest::CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    api::LocalOperations local;
    local.boardNumberFromWwn = [this](const uint8_t*) { return board_; };
    api::InstallLocalOperations(local);
  }
  void TearDown() override {
    api::ResetCnaRoutines();
    api::ResetPortCore();
    CapturingTest::TearDown();
  }
  // A prefix-A request: the WWN at 4.
  WireRequest WwnFirst(uint16_t code, uint32_t size) {
    WireRequest r(code, size);
    r.PutBytes(4, kDcbFunctionWwn.data(), 8);
    return r;
  }
  // A prefix-B request: the selector at 4 (network order), the WWN at 8.
  WireRequest WithSelector(uint16_t code, uint32_t selector) {
    WireRequest r(code, 128);
    r.PutWord(4, selector);
    r.PutBytes(8, kDcbFunctionWwn.data(), 8);
    return r;
  }
  void InstallChip(std::function<uint32_t(ChipRecord, int32_t, void*)> chip) {
    api::PortCore core;
    core.chipRecord = [this, chip](ChipRecord which, int32_t board, void* record) {
      ++chipCalls_;
      return chip(which, board, record);
    };
    api::InstallPortCore(core);
  }

  int32_t board_ = 0;
  int chipCalls_ = 0;
};

// A getter's record travels converted at 108 in a reply of the row's size;
// the WWN reaches the routine unchanged.
TEST_F(DcbHandlers, ConvergedGetterConvertsTheRecord) {
  std::array<uint8_t, 8> seen{};
  api::CnaRoutines routines;
  routines.cnaGetLldp = [&](const uint8_t* wwn, void* record) {
    std::memcpy(seen.data(), wwn, 8);
    for (uint32_t i = 0; i < 10; ++i) plat::StoreU32(record, 4 * i, i + 1);
    return 0u;
  };
  api::InstallCnaRoutines(routines);
  WireRequest request = WwnFirst(0x0401, 124);
  SentReply reply = Run(request);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(reply.bytes.size(), 148u);
  EXPECT_EQ(seen, kDcbFunctionWwn);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(reply.Word(108 + 4 * i), i + 1) << i;
  // The four spare words of the slot do not travel.
  for (uint32_t i = 6; i < 10; ++i) EXPECT_EQ(reply.Word(108 + 4 * i), 0u) << i;
}

// Selectors: 2 (the peer's values) is 4, above 2 is 21, both before the
// routine; the bitmaps' selector travels little-endian, the TLV's in
// network order.
TEST_F(DcbHandlers, Selectors) {
  int32_t seenView = -1;
  int calls = 0;
  auto view = [&](const uint8_t*, void*, int32_t v) {
    ++calls;
    seenView = v;
    return 0u;
  };
  api::CnaRoutines routines;
  routines.cnaGetPFC = view;
  routines.cnaGetTLV = view;
  routines.cnaGetPGPriorityBitmaps = view;
  api::InstallCnaRoutines(routines);
  struct Case {
    uint16_t code;
    uint32_t wireSelector;
    uint8_t vendor;
    int32_t view;
  };
  const Case cases[] = {
      {0x0405, 2, 4, -1},          {0x0405, 3, 21, -1},         {0x0405, 1, 0, 1},
      {0x0413, 1, 0, 1},           {0x0407, 0x01000000, 0, 1},  {0x0407, 0x02000000, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.wireSelector);
    calls = 0;
    seenView = -1;
    WireRequest request = WithSelector(c.code, c.wireSelector);
    SentReply reply = Run(request);
    if (c.vendor) {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
      EXPECT_EQ(reply.Reason(), 0xFF);
      EXPECT_EQ(reply.Vendor(), c.vendor);
      EXPECT_EQ(reply.bytes.size(), 104u);
      EXPECT_EQ(calls, 0);
    } else {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
      EXPECT_EQ(seenView, c.view);
    }
  }
}

// A failed setter answers the 104-byte header with the status; the record
// reaches the routine in host order.
TEST_F(DcbHandlers, SettersPassTheRecordAndTheirStatus) {
  std::vector<uint32_t> seen;
  uint32_t answer = 0;
  api::CnaRoutines routines;
  routines.cnaSetPFC = [&](const uint8_t*, void* record) {
    seen.assign(static_cast<uint32_t*>(record), static_cast<uint32_t*>(record) + 7);
    return answer;
  };
  routines.cnaSetPGPriorityBitmapsExt = [&](const uint8_t*, void* record) {
    seen.assign(static_cast<uint32_t*>(record), static_cast<uint32_t*>(record) + 9);
    return answer;
  };
  api::InstallCnaRoutines(routines);

  for (uint32_t status : {0u, 251u}) {
    answer = status;
    WireRequest pfc(0x0406, 188);
    for (uint32_t i = 0; i < 7; ++i) pfc.PutWord(8 + 4 * i, 0x10 + i);
    pfc.PutBytes(68, kDcbFunctionWwn.data(), 8);
    SentReply reply = Run(pfc);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}));
    EXPECT_EQ(reply.bytes.size(), 104u);
    EXPECT_EQ(reply.Code(), status ? CT_RESPONSE_RJT : CT_RESPONSE_ACC);
    EXPECT_EQ(reply.Vendor(), status);
  }

  answer = 0;
  WireRequest bitmaps(0x0408, 160);
  bitmaps.PutWord(4, 0x80);
  for (uint32_t i = 0; i < 8; ++i) bitmaps.PutWord(8 + 4 * i, 1u << i);
  bitmaps.PutBytes(40, kDcbFunctionWwn.data(), 8);
  SentReply reply = Run(bitmaps);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 108u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 0x80}));
}

// FCF lists of converged functions: at most 15 entries fit the reply; a
// longer list is 191, never written past the reply. A list too short for
// the FCFs is answered 12 with their count (as the library answers it) or
// 7; either is read again with room for them.
TEST_F(DcbHandlers, ConvergedFcfListMustFitTheReply) {
  uint32_t fcfs = 0;
  uint32_t tooShort = 0;
  api::CnaRoutines routines;
  routines.fcoeGetFcfList = [&](const uint8_t*, void* list) {
    const uint32_t capacity = plat::LoadU32(list, 0);
    plat::StoreU32(list, 0, fcfs);
    plat::StoreU32(list, 4, fcfs);
    if (fcfs > capacity) return tooShort;
    for (uint32_t i = 0; i < fcfs; ++i) plat::StoreU16(list, 8 + 552 * i + 546, static_cast<uint16_t>(100 + i));
    return 0u;
  };
  api::InstallCnaRoutines(routines);
  struct Case {
    uint32_t fcfs, capacity;
    uint8_t vendor;
  };
  for (const uint32_t answer : {12u, 7u})
  for (const Case& c : {Case{2, 2, 0}, Case{15, 40, 0}, Case{3, 1, 0}, Case{20, 40, 191}, Case{16, 16, 191}}) {
    SCOPED_TRACE(testing::Message() << c.fcfs << " of " << c.capacity << ", short answered " << answer);
    tooShort = answer;
    fcfs = c.fcfs;
    WireRequest request = WithSelector(0x040F, c.capacity);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Vendor(), c.vendor);
    if (c.vendor) {
      EXPECT_EQ(reply.bytes.size(), 104u);
      continue;
    }
    ASSERT_EQ(reply.bytes.size(), 668u + 552 * c.fcfs);
    EXPECT_EQ(reply.Word(108), c.fcfs);
    const uint32_t last = 116 + 552 * (c.fcfs - 1) + 546;
    EXPECT_EQ(reply.bytes[last] << 8 | reply.bytes[last + 1], 100 + c.fcfs - 1);
  }
}

// A connect list read travels whole after the word 201: its head and every
// entry to the last byte (a list longer than one entry is read again with
// room for the count the first read reports).
TEST_F(DcbHandlers, ConnectListReadTravelsWhole) {
  uint8_t entries = 0;
  std::vector<uint32_t> asked;
  api::CnaRoutines routines;
  routines.fcoeGetFCFConnectList = [&](const uint8_t*, void* list) {
    uint8_t* l = static_cast<uint8_t*>(list);
    asked.push_back(l[1]);
    const uint8_t room = l[1];
    l[1] = entries;
    if (entries > room) return 7u;
    for (uint32_t i = 0; i < entries; ++i) l[4 + 28 * i + 27] = static_cast<uint8_t>(0xA0 + i);
    return 0u;
  };
  api::InstallCnaRoutines(routines);
  struct Case {
    uint8_t entries;
    std::vector<uint32_t> asked;
  };
  for (const Case& c : {Case{1, {1}}, Case{3, {1, 3}}}) {
    SCOPED_TRACE(static_cast<int>(c.entries));
    entries = c.entries;
    asked.clear();
    WireRequest request = WwnFirst(0x040D, 128);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(asked, c.asked);
    const uint32_t last = 108 + 4 + 28 * c.entries - 1;
    ASSERT_EQ(reply.bytes.size(), last + 1);
    EXPECT_EQ(reply.bytes[109], c.entries);
    EXPECT_EQ(reply.bytes[last], 0xA0 + c.entries - 1);
  }
}

// A connect list is taken as far as the request carries it.
TEST_F(DcbHandlers, ConnectListClaimingMoreThanArrivedIsRefused) {
  int calls = 0;
  std::vector<uint8_t> seen;
  api::CnaRoutines routines;
  routines.fcoeSetFCFConnectList = [&](const uint8_t*, void* list) {
    ++calls;
    seen.assign(static_cast<uint8_t*>(list), static_cast<uint8_t*>(list) + 32);
    return 0u;
  };
  api::InstallCnaRoutines(routines);
  WireRequest one = WwnFirst(0x040E, 156);
  const uint8_t head[] = {1, 1, 4, 0, 0, 0, 0, 0x1E, 0x03, 0xEA};
  one.PutBytes(20, head, sizeof head);
  SentReply reply = Run(one);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 104u);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(plat::LoadU32(seen.data(), 4), 0x1Eu);
  EXPECT_EQ(plat::LoadU16(seen.data(), 8), 1002u);

  WireRequest claims = WwnFirst(0x040E, 156);
  const uint8_t threeClaimed[] = {1, 3, 4, 0};
  claims.PutBytes(20, threeClaimed, sizeof threeClaimed);
  reply = Run(claims);
  EXPECT_EQ(reply.Vendor(), 4);
  EXPECT_EQ(reply.bytes.size(), 104u);
  EXPECT_EQ(calls, 1);
}

// The older chip: size checks (191) and the board (3) come before any
// call; GFIL's capacity is 1-128 and a longer list travels its needed
// count in a 112-byte reject.
TEST_F(DcbHandlers, OlderChipChecksComeFirst) {
  InstallChip([](ChipRecord, int32_t, void*) { return 0u; });
  struct Case {
    uint16_t code;
    uint32_t size;
    int32_t board;
    uint32_t capacity;
    uint8_t vendor;
  };
  const Case cases[] = {
      {0x0135, 120, 0, 0, 191}, {0x0137, 128, 256, 0, 3}, {0x0137, 128, -1, 0, 3},
      {0x0139, 128, 0, 129, 4}, {0x0139, 128, 0, 0, 4},   {0x0136, 144, 0, 0, 191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " board " << c.board);
    chipCalls_ = 0;
    board_ = c.board;
    WireRequest request = WwnFirst(c.code, c.size);
    if (c.code == 0x0139) request.PutWord(20, c.capacity);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Vendor(), c.vendor);
    EXPECT_EQ(reply.bytes.size(), 108u);
    EXPECT_EQ(chipCalls_, 0);
  }
}

TEST_F(DcbHandlers, OlderChipFcfList) {
  uint32_t fcfs = 3;
  InstallChip([&](ChipRecord which, int32_t board, void* list) {
    EXPECT_EQ(which, ChipRecord::FcfList);
    EXPECT_EQ(board, 2);
    const uint32_t capacity = plat::LoadU32(list, 0);
    plat::StoreU32(list, 0, fcfs);
    if (fcfs > capacity) return 7u;
    for (uint32_t i = 0; i < fcfs; ++i) plat::StoreU16(list, 8 + 40 * i + 38, 0x80);
    return 0u;
  });
  board_ = 2;
  WireRequest small = WwnFirst(0x0139, 128);
  small.PutWord(20, 2);
  SentReply reply = Run(small);
  EXPECT_EQ(reply.Vendor(), 7);
  EXPECT_EQ(reply.bytes.size(), 112u);
  EXPECT_EQ(reply.Word(108), 3u);

  fcfs = 40;
  WireRequest whole = WwnFirst(0x0139, 128);
  whole.PutWord(20, 40);
  reply = Run(whole);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  // The packed list whole: 8 + 42 x 40 bytes.
  ASSERT_EQ(reply.bytes.size(), 108u + 8 + 42 * 40);
  EXPECT_EQ(reply.Word(108), 40u);
  EXPECT_EQ(reply.Word(116 + 42 * 39 + 36), 0x80u);  // the widened priority
}

// GAPF answers 120 bytes either way; its reject carries the status as
// explanation.
TEST_F(DcbHandlers, AdditionalCeeParams) {
  uint32_t answer = 0;
  InstallChip([&](ChipRecord, int32_t, void* record) {
    plat::StoreU32(record, 0, 1);
    plat::StoreU32(record, 8, 3);
    return answer;
  });
  for (uint32_t status : {0u, 251u}) {
    answer = status;
    WireRequest request = WwnFirst(0x0134, 128);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.bytes.size(), 120u);
    if (status == 0) {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
      EXPECT_EQ(reply.Word(108), 1u);
      EXPECT_EQ(reply.Word(116), 3u);
    } else {
      EXPECT_EQ(reply.Reason(), 9);
      EXPECT_EQ(reply.Explanation(), 251);
    }
  }
}

}  // namespace
