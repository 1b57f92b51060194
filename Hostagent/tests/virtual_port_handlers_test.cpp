// The virtual-port and virtual-machine handlers over recording virtual-port
// routines: what each request hands the routine, and the accept or reject
// it answers, byte order included.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "AgentTestSupport.h"
#include "api/PortRoutines.h"
#include "mgmtcore/rm_api.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kVirtualPort = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 8> kVirtualVport = {0x24, 0x01, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};
constexpr uint32_t kReplyPayload = 104;

uint32_t LittleWord(const SentReply& r, uint32_t offset) {
  uint32_t w;
  std::memcpy(&w, &r.bytes[offset], 4);
  return w;
}

// A request of the family: the head with the port, then the fields.
WireRequest VpRequest(uint16_t code, uint32_t size) {
  WireRequest r(code, size);
  r.PutBytes(8, kVirtualPort.data(), 8);
  return r;
}

class VirtualPortHandlers : public CapturingTest {
 protected:
  void TearDown() override {
    api::ResetPortRoutines();
    CapturingTest::TearDown();
  }
  // Routines that answer a list of 'vports' virtual ports or 'targets'
  // targets (each entry's OS LUN is its index).
  void ListsOf(uint32_t vports, uint32_t targets) {
    api::PortRoutines r;
    r.vpList = [vports](const uint8_t*, void* list) {
      auto* l = static_cast<RM_VirtualPortList*>(list);
      const uint32_t capacity = l->count;
      for (uint32_t i = 0; i < std::min(capacity, vports); ++i) {
        l->entry[i].wwpn.wwn[7] = static_cast<uint8_t>(i);
        l->entry[i].fcId = 0x010200 + i;
      }
      l->count = vports;
      return vports > capacity ? 7u : 0u;
    };
    r.vpListTargets = [targets](const uint8_t*, const uint8_t*, void* list) {
      auto* l = static_cast<RM_TargetMappingList*>(list);
      const uint32_t capacity = l->NumberOfEntries;
      for (uint32_t i = 0; i < std::min(capacity, targets); ++i) l->Entry[i].ScsiId.nSCSIOSLun = i;
      l->NumberOfEntries = targets;
      return targets > capacity ? 7u : 0u;
    };
    api::InstallPortRoutines(r);
  }
};

TEST_F(VirtualPortHandlers, CreateTakesTheRecordInHostOrderAndAnswersItInNetworkOrder) {
  RM_VPortAttributes seen{};
  std::string name;
  api::PortRoutines r;
  r.vpCreate = [&](const uint8_t* port, void* record, const char* n) {
    EXPECT_EQ(0, std::memcmp(port, kVirtualPort.data(), 8));
    std::memcpy(&seen, record, sizeof seen);
    name = n;
    auto* out = static_cast<RM_VPortAttributes*>(record);
    out->fcId = 0x010203;
    out->checklist = 0xFF;
    return 0u;
  };
  api::InstallPortRoutines(r);
  RM_VPortAttributes wire{};
  wire.version = 3;
  wire.wwpn = HBA_WWN{{0x24, 0x01, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01}};
  wire.options = htonl(16);
  WireRequest request = VpRequest(0x01D5, 104 + 468);
  request.PutBytes(24, &wire, sizeof wire);
  request.PutBytes(368, "vp-one", 7);
  SentReply reply = Run(request);
  EXPECT_EQ(seen.options, 16u) << "converted to host order";
  EXPECT_EQ(0, std::memcmp(seen.wwpn.wwn, wire.wwpn.wwn, 8)) << "names travel as they are";
  EXPECT_EQ(name, "vp-one");
  EXPECT_EQ(reply.Code(), 0x8002);
  ASSERT_EQ(reply.bytes.size(), 464u);
  EXPECT_EQ(reply.Word(kReplyPayload + 8 + 280), 0x010203u);
  EXPECT_EQ(reply.Word(kReplyPayload + 8 + 308), 0xFFu);
  EXPECT_EQ(0, std::memcmp(&reply.bytes[kReplyPayload + 8 + 4], wire.wwpn.wwn, 8));
  EXPECT_EQ(reply.Word(kReplyPayload + 352), 0u);
}

TEST_F(VirtualPortHandlers, RefusalsAreReason9WithTheStatusWhereEachReplyHasIt) {
  api::PortRoutines r;
  r.vpCreate = [](const uint8_t*, void*, const char*) { return 237u; };
  r.vpAutoGenCreate = [](const uint8_t*, void*, const char*) { return 234u; };
  r.vpGetAttributes = [](const uint8_t*, const uint8_t*, void*) { return 129u; };
  r.vpDelete = [](const uint8_t*, const uint8_t*) { return 238u; };
  r.vpAutoGenGetNext = [](const uint8_t*, char*, void*) { return 232u; };
  api::InstallPortRoutines(r);
  const struct {
    uint16_t code;
    uint32_t statusAt, size, status;
  } rows[] = {{0x01D5, 352, 464, 237}, {0x01DC, 352, 464, 234}, {0x01DD, 352, 464, 129},
              {0x01D6, 8, 116, 238},   {0x01DB, 24, 132, 232}};
  for (const auto& row : rows) {
    WireRequest request = VpRequest(row.code, 104 + 480);
    request.PutBytes(24, kVirtualVport.data(), 8);
    request.bytes()[104 + 32] = 3;  // the attributes' version
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), 0x8001) << std::hex << row.code;
    EXPECT_EQ(reply.Reason(), 9);
    EXPECT_EQ(reply.Explanation(), 0);
    ASSERT_EQ(reply.bytes.size(), row.size);
    EXPECT_EQ(reply.Word(kReplyPayload + row.statusAt), row.status);
  }
}

TEST_F(VirtualPortHandlers, ListGivesTheEntriesOrReason22WithTheCountNeeded) {
  ListsOf(2, 0);
  WireRequest none = VpRequest(0x01D7, 104 + 52);
  none.PutWord(24, 0);
  SentReply reply = Run(none);
  EXPECT_EQ(reply.Reason(), 22);
  EXPECT_EQ(reply.Word(kReplyPayload + 8), 2u);
  EXPECT_EQ(reply.Word(kReplyPayload + 36), 7u);
  EXPECT_EQ(reply.bytes.size(), 144u);

  // A capacity far beyond what one reply holds is cut to the reply's room.
  for (uint32_t capacity : {4u, 0xFFFFFFFFu}) {
    WireRequest room = VpRequest(0x01D7, 104 + 52);
    room.PutWord(24, capacity);
    reply = Run(room);
    EXPECT_EQ(reply.Code(), 0x8002) << capacity;
    ASSERT_EQ(reply.bytes.size(), 120u + 2 * 24) << capacity;
    EXPECT_EQ(reply.Word(kReplyPayload + 8), 2u);
    EXPECT_EQ(reply.bytes[kReplyPayload + 12 + 24 + 7], 1);
    EXPECT_EQ(reply.Word(kReplyPayload + 12 + 24 + 16), 0x010201u) << "the FC id in network order";
  }
}

TEST_F(VirtualPortHandlers, TargetListsArePagedFromTheClientsIndex) {
  ListsOf(0, 40);
  auto ask = [&](uint32_t capacity, std::optional<uint32_t> index) {
    WireRequest request = VpRequest(0x01D8, index ? 148 : 144);
    request.PutBytes(24, kVirtualVport.data(), 8);
    request.PutWord(32, capacity);
    if (index) request.PutWord(40, *index);
    return Run(request);
  };
  SentReply shortList = ask(3, 0);
  EXPECT_EQ(shortList.Reason(), 22);
  EXPECT_EQ(shortList.Word(kReplyPayload + 8), 40u);
  EXPECT_EQ(shortList.bytes.size(), 124u);

  // 29 entries fit one reply: (9216 - 132) / 304.
  SentReply first = ask(40, 0);
  EXPECT_EQ(first.Word(kReplyPayload + 8), 0x80000000u | 29);
  ASSERT_EQ(first.bytes.size(), 124u + 29 * 304);
  EXPECT_EQ(first.Word(kReplyPayload + 16 + 28 * 304 + 264), 28u) << "OS LUN converted";
  SentReply rest = ask(40, 29);
  EXPECT_EQ(rest.Word(kReplyPayload + 8), 11u);
  EXPECT_EQ(rest.Word(kReplyPayload + 16 + 264), 29u);
  SentReply past = ask(40, 40);
  EXPECT_EQ(past.Code(), 0x8002);
  EXPECT_EQ(past.Word(kReplyPayload + 8), 0u);
  EXPECT_EQ(past.bytes.size(), 124u);
  SentReply older = ask(40, std::nullopt);
  EXPECT_EQ(older.Word(kReplyPayload + 8), 29u) << "no more-entries bit for a request without the index";
}

TEST_F(VirtualPortHandlers, ReadyStatusKeepsItsStatusInTheAgentsOrder) {
  uint32_t answer = 0;
  api::PortRoutines r;
  r.vpReadyStatus = [&](const uint8_t*, uint32_t* checklist, int32_t* features) {
    *checklist = 0x1F;
    *features = 1;
    return answer;
  };
  api::InstallPortRoutines(r);
  // The processor converts a request in place: each run sends a new one.
  WireRequest request = VpRequest(0x01DE, 128);
  SentReply ok = Run(request);
  EXPECT_EQ(ok.Code(), 0x8002);
  EXPECT_EQ(ok.Word(kReplyPayload + 8), 0x1Fu);
  EXPECT_EQ(ok.Word(kReplyPayload + 12), 1u);
  EXPECT_EQ(ok.bytes.size(), 124u);
  answer = 100;
  WireRequest again = VpRequest(0x01DE, 128);
  SentReply refused = Run(again);
  EXPECT_EQ(refused.Reason(), 9);
  EXPECT_EQ(LittleWord(refused, kReplyPayload + 16), 100u);
}

TEST_F(VirtualPortHandlers, VirtualMachineQueriesAnswerNotSupported) {
  for (uint16_t code : {0x0202, 0x0203, 0x0204, 0x0205, 0x0206}) {
    WireRequest request(code, 104 + 648);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), 0x8001) << std::hex << code;
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Vendor(), 2);
    EXPECT_EQ(reply.bytes.size(), 108u);
  }
  // A paged follow-up of the list (count 0xFFFF or more, index 3) is a bare
  // accept.
  auto page = [&](uint32_t index) {
    WireRequest follow(0x0203, 104 + 648);
    follow.PutWord(16, 0xFFFF + 16);
    follow.PutWord(540, index);
    return Run(follow);
  };
  SentReply reply = page(3);
  EXPECT_EQ(reply.Code(), 0x8002);
  EXPECT_EQ(reply.bytes.size(), 108u);
  EXPECT_EQ(page(0).Vendor(), 2) << "the first page is refused";
}

}  // namespace
