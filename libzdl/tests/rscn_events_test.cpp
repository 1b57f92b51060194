// RSCN registrations (event masks 2 and 64) on the simulated drivers: the
// thread of each registration, its switch in the driver, what reaches the
// physical-port and the virtual-port callbacks, and the stop.
#include <atomic>

#include "EventTestSupport.h"
#include "ZdlLab.h"
#include "plat/clock.h"
#include "simhw/DriverEvents.h"

using namespace zdltest;
namespace events = simhw::events;

namespace {


// One callback as recorded by the test. The pages are copied, so they can be compared after the
// callback has returned and its buffer is gone.
struct RscnCall {
  uint32_t board = 0;
  simhw::Wwn wwn{};  // virtual-port callbacks only
  std::vector<uint8_t> pages;
};
// The callbacks' parameters have no place for a test object, so they report through globals. These
// outlive a test, which is why SetUp resets them.
Received<RscnCall> g_physical;
Received<RscnCall> g_virtual;
// A nonzero id makes the next onRscn call unregister that registration from inside itself. The
// exchange with 0 makes it happen once.
std::atomic<uint32_t> g_selfId{0};
// 99 means that no callback has tried to unregister yet.
std::atomic<uint32_t> g_rscnSelfStatus{99};

void onRscn(uint32_t board, const uint8_t* pages, uint32_t bytes) {
  // Unregistering comes before the call is recorded. A test that has waited for the record can
  // then read g_rscnSelfStatus and find it already set.
  if (uint32_t id = g_selfId.exchange(0)) g_rscnSelfStatus = ZDL_unRegisterForEvent(board, id);
  g_physical.add({board, {}, std::vector<uint8_t>(pages, pages + bytes)});
}

void onVportRscn(uint32_t board, ZDL_Wwn wwpn, const uint8_t* pages, uint32_t bytes) {
  RscnCall call{board, {}, std::vector<uint8_t>(pages, pages + bytes)};
  std::copy(wwpn.wwn, wwpn.wwn + 8, call.wwn.begin());
  g_virtual.add(std::move(call));
}

CallbackGate g_rscnGate;

// Records the call first and then waits at the gate, so a held callback already counts in
// g_physical.
void onRscnHeld(uint32_t board, const uint8_t* pages, uint32_t bytes) {
  g_physical.add({board, {}, std::vector<uint8_t>(pages, pages + bytes)});
  g_rscnGate.pass();
}

// An RSCN of two pages whose second names its place in a run.
std::vector<uint8_t> numberedRscn(uint32_t n) {
  // The number goes into the last two bytes, high byte first: 9999 is 0x270F and becomes 0x27,
  // 0x0F. Numbers above 65535 would lose their upper bits.
  return {0x61, 0x04, 0x00, 0x08, 0x00, 0x01, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}
// Reverses numberedRscn: 0x27 << 8 | 0x0F is 9999 again. Any other length gives ~0u, which no
// numbered RSCN can have, so a cut or merged payload fails the comparison.
uint32_t numberOf(const std::vector<uint8_t>& pages) { return pages.size() == 8 ? pages[6] << 8 | pages[7] : ~0u; }

}  // namespace

// Board 0 with a virtual port.
class RscnEvents : public EventLab {
 protected:
  void SetUp() override {
    start(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).build(), 1);
    g_physical.clear();
    g_virtual.clear();
    g_selfId = 0;
    g_rscnSelfStatus = 99;
  }
  // The cast switches off the compiler's check of the callback's signature. The event mask must
  // therefore go with the right function: ZDL_EVENT_PORT_RSCN with onRscn, and
  // ZDL_EVENT_VPORT_RSCN with onVportRscn, which takes a WWN as well.
  uint32_t registerPhysical(uint32_t outSize = 1024) {
    return ZDL_RegisterForEvent(0, ZDL_EVENT_PORT_RSCN, 0, outSize, reinterpret_cast<ZDL_DriverEventCallback>(&onRscn),
                                0);
  }
  uint32_t registerVirtual() {
    return ZDL_RegisterForEvent(0, ZDL_EVENT_VPORT_RSCN, 0, 1024,
                                reinterpret_cast<ZDL_DriverEventCallback>(&onVportRscn), 0);
  }
  // Asks the simulated driver instead of the library's own table, so it shows whether the switch
  // really reached the driver for this port.
  bool rscnOn(const simhw::Wwn& wwn) { return events::eventSwitchedOn(port_, 1, 32, wwn); }
};

TEST_F(RscnEvents, OutputSizeFromEightTo1024) {
  // A refused size gives id 0, and the check after the loop shows that none of the refused calls
  // turned RSCN on.
  for (uint32_t size : {7u, 1025u, 0u}) EXPECT_EQ(registerPhysical(size), 0u) << size;
  EXPECT_FALSE(rscnOn(wwpn_));
  for (uint32_t size : {8u, 1024u}) {
    const uint32_t id = registerPhysical(size);
    EXPECT_NE(id, 0u) << size;
    EXPECT_EQ(zdl::boardEntry(0).eventRegs[0].outSize, size);
    // Each registration ends before the next begins, so the next size is again found in entry 0.
    EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
  }
}

// The thread looks at its stop flag at least once a second, and the
// registration does not wait out a whole second when the thread is ready.
TEST_F(RscnEvents, TheThreadWaitsASecondAtATime) {
  // The manual clock moves only through advance(). It has to be in place before the registration,
  // so that the new thread's waits are measured on it.
  plat::FakeClock clock(plat::FakeClock::Mode::Manual);
  plat::ScopedClock scoped(clock);
  const uint64_t start = plat::tickCountMs();
  const uint32_t id = registerPhysical();
  ASSERT_NE(id, 0u);
  // No time was advanced, so an unchanged tick count means that the registration returned without
  // waiting for a timeout.
  EXPECT_EQ(plat::tickCountMs(), start);
  // The thread's wait must be listed before the clock moves. If the clock advanced first, the
  // thread would start its wait at start + 1000 and the deadline checked here would never appear.
  ASSERT_TRUE(waitListed(clock, start + 1000));
  clock.advance(1000);
  ASSERT_TRUE(waitListed(clock, start + 2000)) << "it waits again";
  // The clock stands still from here on, so the delivery can come only from the event and not from
  // a wait that ran out.
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, bytePattern(8)));
  ASSERT_TRUE(g_physical.waitFor(1)) << "an RSCN ends the wait at once";
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
  EXPECT_FALSE(rscnOn(wwpn_));
}

TEST_F(RscnEvents, MultiPartRscnReachesThePhysicalPortCallbackOnce) {
  const uint32_t id = registerPhysical();
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(rscnOn(wwpn_));
  const std::vector<uint8_t> pages = bytePattern(184), small = bytePattern(4), marker = bytePattern(8, 9);
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, pages));
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, small));  // below 8 bytes: dropped
  // The marker tells a dropped RSCN from a late one. RSCNs arrive in order, so when the second
  // call carries the marker, the 4-byte one before it will not come any more.
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, marker));
  ASSERT_TRUE(g_physical.waitFor(2));
  const std::vector<RscnCall> calls = g_physical.items();
  EXPECT_EQ(calls[0].board, 0u);
  EXPECT_EQ(calls[0].pages, pages);
  EXPECT_EQ(calls[1].pages, marker);
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
  EXPECT_FALSE(rscnOn(wwpn_));
  // Counted again after the stop, which would catch a delivery made while unregistering.
  EXPECT_EQ(g_physical.count(), 2u);
}

TEST_F(RscnEvents, OutputSizeBoundsThePayload) {
  const uint32_t id = registerPhysical(64);
  ASSERT_NE(id, 0u);
  const std::vector<uint8_t> pages = bytePattern(184);
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, pages));
  ASSERT_TRUE(g_physical.waitFor(1));
  // Of the 184 bytes raised, the callback gets the first 64, the size given at registration.
  EXPECT_EQ(g_physical.items()[0].pages, std::vector<uint8_t>(pages.begin(), pages.begin() + 64));
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
}

TEST_F(RscnEvents, VirtualPortRscnReachesTheVirtualPortCallbackOnly) {
  const uint32_t physical = registerPhysical();
  const uint32_t virtualPorts = registerVirtual();
  ASSERT_NE(physical, 0u);
  ASSERT_NE(virtualPorts, 0u);
  EXPECT_TRUE(rscnOn(kVportWwpn));
  // Three lengths and patterns, so a payload at the wrong callback is recognized. The virtual
  // port's RSCNs are raised before and after the physical port's: g_virtual must end with the 12
  // and 8 byte payloads, g_physical with the 16 byte one.
  const std::vector<uint8_t> forVport = bytePattern(12, 3), forPort = bytePattern(16, 4), again = bytePattern(8, 5);
  ASSERT_TRUE(events::raiseRscn(port_, kVportWwpn, forVport));
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, forPort));
  ASSERT_TRUE(events::raiseRscn(port_, kVportWwpn, again));
  ASSERT_TRUE(g_virtual.waitFor(2));
  ASSERT_TRUE(g_physical.waitFor(1));
  const std::vector<RscnCall> virtualCalls = g_virtual.items();
  ASSERT_EQ(virtualCalls.size(), 2u);
  EXPECT_EQ(virtualCalls[0].wwn, kVportWwpn);
  EXPECT_EQ(virtualCalls[0].pages, forVport);
  EXPECT_EQ(virtualCalls[1].pages, again);
  ASSERT_EQ(g_physical.count(), 1u);
  EXPECT_EQ(g_physical.items()[0].pages, forPort);
  // Id 0 ends all of the board's registrations in one call; the two checks below find both ports
  // switched off.
  EXPECT_EQ(ZDL_unRegisterForEvent(0, 0), 0u);
  EXPECT_FALSE(rscnOn(kVportWwpn));
  EXPECT_FALSE(rscnOn(wwpn_));
}

TEST_F(RscnEvents, StopLeavesRscnOnWhileAnEventRegistrationOfThePortHoldsIt) {
  const uint32_t handle = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_ELS, ZDL_SD_ELS_RSCN);
  ASSERT_NE(handle, 0u);
  const uint32_t id = registerPhysical();
  ASSERT_NE(id, 0u);
  // The RSCN registration turned on nothing of its own here, since the event registration came
  // first. Its stop must leave the switch alone, and only the second unregistration turns it off.
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
  EXPECT_TRUE(rscnOn(wwpn_));
  EXPECT_EQ(ZDL_SD_unRegisterForEvent(0, zdlWwn(wwpn_), handle), 0u);
  EXPECT_FALSE(rscnOn(wwpn_));
}

// The driver's RSCN switch of a port is one for both kinds of
// registration: whichever ends first leaves it on for the other.
TEST_F(RscnEvents, EitherRegistrationKeepsRscnOnWhileTheOtherHoldsThePort) {
  struct Row {
    const char* name;
    bool virtualPort;
    bool eventRegistrationEndsFirst;
  };
  // The fourth combination, a physical port whose RSCN registration ends first, is the test above.
  const Row rows[] = {
      {"physical port, the event registration ends first", false, true},
      {"virtual port, the RSCN registration ends first", true, false},
      {"virtual port, the event registration ends first", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const simhw::Wwn& port = r.virtualPort ? kVportWwpn : wwpn_;
    const uint32_t handle = sdRegister(0, port, ZDL_SD_CATEGORY_ELS, ZDL_SD_ELS_RSCN);
    ASSERT_NE(handle, 0u);
    const uint32_t id = r.virtualPort ? registerVirtual() : registerPhysical();
    ASSERT_NE(id, 0u);
    if (r.eventRegistrationEndsFirst) {
      EXPECT_EQ(ZDL_SD_unRegisterForEvent(0, zdlWwn(port), handle), 0u);
      EXPECT_TRUE(rscnOn(port));
      Received<RscnCall>& calls = r.virtualPort ? g_virtual : g_physical;
      // Calls from an earlier row would satisfy waitFor(1) at once, so the list is emptied before
      // the RSCN is raised.
      calls.clear();
      // A switch that is still on is not enough: the remaining registration must also still get
      // its RSCNs.
      ASSERT_TRUE(events::raiseRscn(port_, port, bytePattern(8, 7)));
      ASSERT_TRUE(calls.waitFor(1));
      EXPECT_EQ(calls.items()[0].pages, bytePattern(8, 7));
      EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
    } else {
      EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
      EXPECT_TRUE(rscnOn(port));
      EXPECT_EQ(ZDL_SD_unRegisterForEvent(0, zdlWwn(port), handle), 0u);
    }
    EXPECT_FALSE(rscnOn(port));
  }
}

TEST_F(RscnEvents, UnreadablePortAttributesGiveNoRegistration) {
  TraceCapture trace;
  simhw::faults::onControl(scsiName(port_), kPortAttributes, {simhw::faults::Step::fail(31)});
  EXPECT_EQ(registerPhysical(), 0u);
  EXPECT_TRUE(trace.has("WmiRegisterPortRscn - event thread failed to initialize.  exit code = 1"));
  // The failed start leaves entry 0 empty, with neither a mask nor a thread, so it does not look
  // like a live registration.
  EXPECT_EQ(zdl::boardEntry(0).eventRegs[0].eventMask, 0u);
  EXPECT_EQ(zdl::boardEntry(0).eventRegs[0].thread, nullptr);
}

TEST_F(RscnEvents, UnregisteringFromInsideTheCallbackEndsTheDeliveries) {
  const uint32_t id = registerPhysical();
  ASSERT_NE(id, 0u);
  // Set before the first RSCN is raised, so that the callback is sure to find the id.
  g_selfId = id;
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, bytePattern(8, 1)));
  // Queued behind the first, or not raised at all once the thread switched
  // RSCN off: either way it is not delivered.
  events::raiseRscn(port_, wwpn_, bytePattern(8, 2));
  ASSERT_TRUE(g_physical.waitFor(1));
  EXPECT_EQ(g_rscnSelfStatus, 0u);
  // The next registration joins the ended thread first.
  const uint32_t again = registerPhysical();
  ASSERT_NE(again, 0u);
  // The old thread has ended by now, so nothing can still be on its way: a count of 1 means that
  // the second RSCN was never delivered.
  EXPECT_EQ(g_physical.count(), 1u);
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, bytePattern(8, 3)));
  ASSERT_TRUE(g_physical.waitFor(2));
  EXPECT_EQ(g_physical.items()[1].pages, bytePattern(8, 3));
  EXPECT_EQ(ZDL_unRegisterForEvent(0, again), 0u);
}

TEST_F(RscnEvents, StormBeyondTheQueueRoomDropsNewRscnsUntilTheCallbackCatchesUp) {
  constexpr uint32_t kRoom = zdl::wmi::EventQueue::kRoom;
  constexpr uint32_t kStorm = kRoom + 3;
  // Grants entries for RSCN 0 and the whole storm, 1 + kStorm in all. The one raised after the
  // storm is the first to be refused.
  countQueueEntries(1 + kStorm);
  const auto opener = g_rscnGate.closeForScope();
  const uint32_t id = ZDL_RegisterForEvent(0, ZDL_EVENT_PORT_RSCN, 0, 1024,
                                           reinterpret_cast<ZDL_DriverEventCallback>(&onRscnHeld), 0);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, numberedRscn(0)));
  // RSCN 0 must be out of the queue and inside the callback before the storm starts. Otherwise it
  // would take one of the kRoom places, and one RSCN fewer of the storm would fit.
  ASSERT_TRUE(g_rscnGate.waitHeld());
  for (uint32_t n = 1; n <= kStorm; ++n) ASSERT_TRUE(events::raiseRscn(port_, wwpn_, numberedRscn(n)));
  // The sink takes RSCNs in order: once it asked for the next one's entry
  // (refused, so it never reaches the queue), every RSCN of the storm was
  // queued or dropped.
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, numberedRscn(kStorm + 1)));
  // RSCNs 0 to kStorm + 1 make kStorm + 2 requests for an entry. Opening the gate earlier would
  // make room during the storm, and the number dropped would depend on timing.
  ASSERT_TRUE(g_queueEntriesAsked.waitFor(kStorm + 2));
  // Lifts the limit before the callback goes on; otherwise RSCN 9999 would be refused its entry
  // too.
  g_queueEntriesGranted = SIZE_MAX;
  g_rscnGate.open();
  // Waits until the held RSCN and the kRoom queued ones are delivered, so that the queue is empty
  // when 9999 is raised.
  ASSERT_TRUE(g_physical.waitFor(kRoom + 1));
  // With room again the next RSCN is the next one delivered.
  ASSERT_TRUE(events::raiseRscn(port_, wwpn_, numberedRscn(9999)));
  ASSERT_TRUE(g_physical.waitFor(kRoom + 2));
  std::vector<uint32_t> expected, delivered;
  // RSCN 0 was in the callback and 1 to kRoom were queued. The last three of the storm, kRoom + 1
  // to kRoom + 3, were dropped, so 9999 follows kRoom directly.
  for (uint32_t n = 0; n <= kRoom; ++n) expected.push_back(n);
  expected.push_back(9999);
  for (const RscnCall& call : g_physical.items()) delivered.push_back(numberOf(call.pages));
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
}
