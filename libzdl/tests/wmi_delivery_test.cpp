// WMI event delivery on the simulated drivers: events raised for the kinds
// a registration switched on reach its callback through the category's
// sink, the queue and the event thread. What must be dropped is shown by a
// marker event of the same category raised after it: the sink and the
// queue keep the order, so the marker is the next thing delivered.
#include "EventTestSupport.h"
#include "WmiDelivery.h"
#include "ZdlLab.h"
#include "simhw/DriverEvents.h"

using namespace zdltest;
namespace events = simhw::events;

namespace {

events::WmiEvent scsiEvent(uint32_t sub, std::vector<uint32_t> data = {}) {
  events::WmiEvent e;
  e.category = ZDL_SD_CATEGORY_SCSI;
  e.subCategory = sub;
  e.data = std::move(data);
  return e;
}

events::WmiEvent rscnPart(uint16_t part, uint16_t datasize, const std::vector<uint8_t>& bytes) {
  events::WmiEvent e;
  e.category = ZDL_SD_CATEGORY_ELS;
  e.subCategory = ZDL_SD_ELS_RSCN;
  e.flags = part;
  e.datasize = datasize;
  simhw::Wwn head{};
  std::copy(bytes.begin(), bytes.begin() + 8, head.begin());
  e.wwpn = head;
  for (size_t i = 8; i + 4 <= bytes.size(); i += 4)
    e.data.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t{bytes[i + 3]} << 24);
  return e;
}

CallbackGate g_gate;

void recordHeld(uint32_t board, ZDL_Wwn wwpn, uint32_t category, uint32_t subCategory, void* context,
                ZDL_SdEventData* data) {
  recordSdCall(board, wwpn, category, subCategory, context, data);
  g_gate.pass();
}

}  // namespace

// Board 0 with a virtual port, board 1.
class WmiDelivery : public EventLab {
 protected:
  void SetUp() override { start(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 2).build(), 2); }
  // An RSCN of 'bytes' bytes and the delivery of it as the next call.
  void expectRscnDelivered(size_t bytes, size_t calls) {
    const std::vector<uint8_t> pages = bytePattern(bytes, static_cast<uint8_t>(calls));
    ASSERT_TRUE(events::raiseRscn(port_, wwpn_, pages));
    ASSERT_TRUE(g_sdCalls.waitFor(calls));
    const SdCall call = g_sdCalls.items().back();
    EXPECT_EQ(call.pages(), pages);
  }
};

TEST_F(WmiDelivery, MultiPartRscnIsDeliveredOnceWithTheFirstPartsWwn) {
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_ELS, ZDL_SD_ELS_RSCN), 0u);
  const std::vector<uint8_t> pages = bytePattern(184);  // first, two middles, last
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, pages));
  ASSERT_TRUE(g_sdCalls.waitFor(1));
  expectRscnDelivered(8, 2);
  const SdCall call = g_sdCalls.items()[0];
  EXPECT_EQ(call.board, 0u);
  EXPECT_EQ(call.wwn, wwpn_);
  EXPECT_EQ(call.category, ZDL_SD_CATEGORY_ELS);
  EXPECT_EQ(call.subCategory, ZDL_SD_ELS_RSCN);
  EXPECT_EQ(call.length, 184u + 40u);
  EXPECT_EQ(call.blockWwn(), wwpn_);
  EXPECT_EQ(call.pageCount(), 184u / 4);
  EXPECT_EQ(call.pages(), pages);
  EXPECT_EQ(g_sdCalls.count(), 2u);
}

TEST_F(WmiDelivery, PartsWithoutTheirFirstAreDropped) {
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_ELS, ZDL_SD_ELS_RSCN), 0u);
  const std::vector<uint8_t> part = bytePattern(48);
  ASSERT_TRUE(events::raiseWmiEvent(port_, rscnPart(0x200, 48, part)));
  ASSERT_TRUE(events::raiseWmiEvent(port_, rscnPart(0x300, 48, part)));
  expectRscnDelivered(12, 1);
  EXPECT_EQ(g_sdCalls.count(), 1u);
}

TEST_F(WmiDelivery, AfterAFailedFirstPartAllocationEveryPartThroughTheLastIsDropped) {
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_ELS, ZDL_SD_ELS_RSCN), 0u);
  auto failures = std::make_shared<std::atomic<int>>(1);
  zdl::wmi::setAllocationHook([failures](zdl::wmi::Allocation what) {
    return what != zdl::wmi::Allocation::RscnFirstPart || failures->fetch_sub(1) <= 0;
  });
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, bytePattern(184)));
  expectRscnDelivered(136, 1);  // a reassembly of its own after that last part
  EXPECT_EQ(g_sdCalls.count(), 1u);
}

// The first part announces 48 bytes and brings 40; a middle part of 48
// would go past the total: the reassembly is dropped, its last part too.
TEST_F(WmiDelivery, APartPastTheAnnouncedTotalDropsTheReassembly) {
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_ELS, ZDL_SD_ELS_RSCN), 0u);
  events::WmiEvent first = rscnPart(0x100, 48, bytePattern(48));
  first.wwpn = wwpn_;
  first.data.resize(10, 0x5A5A5A5A);
  ASSERT_TRUE(events::raiseWmiEvent(port_, first));
  ASSERT_TRUE(events::raiseWmiEvent(port_, rscnPart(0x200, 48, bytePattern(48))));
  ASSERT_TRUE(events::raiseWmiEvent(port_, rscnPart(0x300, 8, bytePattern(8))));
  expectRscnDelivered(20, 1);
  EXPECT_EQ(g_sdCalls.count(), 1u);
}

TEST_F(WmiDelivery, SimpleEventsCarryAtMostFortyDataBytes) {
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 64), 0u);
  ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(64, {0x44332211, 0x88776655})));
  events::WmiEvent oversized = scsiEvent(64, std::vector<uint32_t>(10, 0x01010101));
  oversized.datasize = 60;
  ASSERT_TRUE(events::raiseWmiEvent(port_, oversized));
  ASSERT_TRUE(g_sdCalls.waitFor(2));
  const std::vector<SdCall> calls = g_sdCalls.items();
  EXPECT_EQ(calls[0].subCategory, 64u);
  EXPECT_EQ(calls[0].length, 8u + 12u);
  EXPECT_EQ(calls[0].payload, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(calls[1].length, 40u + 12u);
  EXPECT_EQ(calls[1].payload, std::vector<uint8_t>(40, 0x01));
}

TEST_F(WmiDelivery, BoardEventReachesEachRegisteredPortOfTheBoardOnce) {
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_BOARD, 2), 0u);
  ASSERT_NE(sdRegister(0, kVportWwpn, ZDL_SD_CATEGORY_BOARD, 2), 0u);
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_BOARD, 1), 0u);
  events::WmiEvent board;
  board.category = ZDL_SD_CATEGORY_BOARD;
  board.subCategory = 2;
  ASSERT_TRUE(events::raiseWmiEvent(port_, board));
  board.subCategory = 1;
  ASSERT_TRUE(events::raiseWmiEvent(port_, board));
  ASSERT_TRUE(g_sdCalls.waitFor(3));
  const std::vector<SdCall> calls = g_sdCalls.items();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].subCategory, 2u);
  EXPECT_EQ(calls[0].wwn, wwpn_);
  EXPECT_EQ(calls[1].subCategory, 2u);
  EXPECT_EQ(calls[1].wwn, kVportWwpn);
  EXPECT_EQ(calls[2].subCategory, 1u);
  EXPECT_EQ(calls[2].wwn, wwpn_);
}

TEST_F(WmiDelivery, EventOfAnUnknownAdapterInstanceIsDropped) {
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1), 0u);
  events::WmiEvent stranger = scsiEvent(1, {7});
  stranger.instanceName = "PCI\\VEN_1F2B&DEV_0000\\4&00000000&0&0000_0";
  ASSERT_TRUE(events::raiseWmiEvent(port_, stranger));
  ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, {8})));
  ASSERT_TRUE(g_sdCalls.waitFor(1));
  EXPECT_EQ(g_sdCalls.items()[0].payload, (std::vector<uint8_t>{8, 0, 0, 0}));
}

TEST_F(WmiDelivery, ForcedEventReachesItsCallback) {
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_ELS, 1), 0u);
  EXPECT_EQ(ZDL_forceWMIEvent(0, ZDL_SD_CATEGORY_ELS, 1), 0u);
  ASSERT_TRUE(g_sdCalls.waitFor(1));
  EXPECT_EQ(g_sdCalls.items()[0].subCategory, 1u);
  EXPECT_EQ(g_sdCalls.items()[0].wwn, wwpn_);
  // The driver rejects a kind that is off; the request was still carried.
  EXPECT_EQ(ZDL_forceWMIEvent(0, ZDL_SD_CATEGORY_FABRIC, 1), 0u);
  EXPECT_EQ(simhw::requestsWithCode(0x80000999).back().returnCode, 1u);
  EXPECT_EQ(ZDL_forceWMIEvent(2, ZDL_SD_CATEGORY_ELS, 1), 1u);
}

// Between events the thread wakes once a minute to look at its close flag.
TEST_F(WmiDelivery, TheEventThreadLooksAtItsCloseFlagEveryMinute) {
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  const uint64_t start = plat::tickCountMs();
  const uint32_t handle = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_ELS, 1);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(waitListed(clock, start + 60000));
  clock.advance(60000);
  ASSERT_TRUE(waitListed(clock, start + 120000)) << "it waits again";
  EXPECT_EQ(ZDL_forceWMIEvent(0, ZDL_SD_CATEGORY_ELS, 1), 0u);
  ASSERT_TRUE(g_sdCalls.waitFor(1)) << "an event ends the wait at once";
  EXPECT_EQ(ZDL_SD_unRegisterForEvent(0, zdlWwn(wwpn_), handle), 0u);
}

TEST_F(WmiDelivery, StormBeyondTheQueueRoomDropsNewEventsUntilTheCallbackCatchesUp) {
  constexpr uint32_t kRoom = zdl::wmi::EventQueue::kRoom;
  constexpr uint32_t kStorm = kRoom + 3;
  countQueueEntries(1 + kStorm);
  const auto opener = g_gate.closeForScope();
  ASSERT_NE(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1, nullptr, recordHeld), 0u);
  ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, {0})));
  ASSERT_TRUE(g_gate.waitHeld());
  for (uint32_t n = 1; n <= kStorm; ++n) ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, {n})));
  // The sink takes events in order: once it asked for the next one's
  // entry (refused, so it never reaches the queue), every event of the
  // storm was queued or dropped.
  ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, {kStorm + 1})));
  ASSERT_TRUE(g_queueEntriesAsked.waitFor(kStorm + 2));
  g_queueEntriesGranted = SIZE_MAX;
  g_gate.open();
  ASSERT_TRUE(g_sdCalls.waitFor(kRoom + 1));
  // With room again the next event is the next one delivered.
  ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, {9999})));
  ASSERT_TRUE(g_sdCalls.waitFor(kRoom + 2));
  std::vector<uint32_t> expected, delivered;
  for (uint32_t n = 0; n <= kRoom; ++n) expected.push_back(n);
  expected.push_back(9999);
  for (const SdCall& call : g_sdCalls.items())
    delivered.push_back(call.payload[0] | call.payload[1] << 8 | call.payload[2] << 16 | call.payload[3] << 24);
  EXPECT_EQ(delivered, expected);
}

// The adapter instances listed in another order than the boards: every
// board's events still reach that board's registration.
class WmiAdapterOrder : public ZdlLab {};

TEST_F(WmiAdapterOrder, EventsReachTheBoardWhoseNodeWwnTheInstanceCarries) {
  load(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 2).fcAdapter("fc1", 0xF100, 1).build());
  ASSERT_EQ(scan(), 3u);
  events::setWmiAdapterOrder({scsiPortOf(2), scsiPortOf(0), scsiPortOf(1)});
  g_sdCalls.clear();
  simhw::Wwn wwpn[3];
  for (uint32_t b = 0; b < 3; ++b) {
    wwpn[b] = labFunction(lab_, scsiPortOf(b))->fc.wwpn;
    ASSERT_NE(sdRegister(b, wwpn[b], ZDL_SD_CATEGORY_SCSI, 1), 0u) << b;
  }
  for (uint32_t b = 0; b < 3; ++b) {
    ASSERT_TRUE(events::raiseWmiEvent(scsiPortOf(b), scsiEvent(1, {b})));
    ASSERT_TRUE(g_sdCalls.waitFor(b + 1));
    const SdCall call = g_sdCalls.items()[b];
    EXPECT_EQ(call.board, b);
    EXPECT_EQ(call.wwn, wwpn[b]);
    EXPECT_EQ(call.payload, (std::vector<uint8_t>{static_cast<uint8_t>(b), 0, 0, 0}));
  }
}
