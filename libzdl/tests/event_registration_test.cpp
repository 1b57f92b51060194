// Registration for WMI events on the simulated drivers: statuses, handles,
// the driver's switches and the subscriptions the host sees, failures of
// the WMI side, and unregistrations from inside a callback.
#include <atomic>
#include <thread>

#include "EventTestSupport.h"
#include "LibState.h"
#include "ZdlLab.h"
#include "simhw/DriverEvents.h"

using namespace zdltest;
namespace events = simhw::events;

namespace {

// A port name that belongs to none of the simulated ports; naming it gives status 3.
const simhw::Wwn kStranger = {0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0c, 0x99};
constexpr const char* kScsiClass = "KvtWmiSDSCSIEvent";

events::WmiEvent scsiEvent(uint32_t sub, uint32_t word = 0) {
  events::WmiEvent e;
  e.category = ZDL_SD_CATEGORY_SCSI;
  e.subCategory = sub;
  e.data = {word};
  return e;
}

// A callback that unregisters its own registration.
std::atomic<uint32_t> g_selfHandle{0};
// 99 means that the callback has not stored a status yet.
std::atomic<uint32_t> g_registrationSelfStatus{99};
simhw::Wwn g_selfWwn{};

// The exchange takes the handle and leaves 0, so later events do not unregister a second time. The
// call is recorded after the unregistration, so a test that has waited for the record can already
// read the final status; the other order would let it see 99.
void unregisterItself(uint32_t board, ZDL_Wwn wwpn, uint32_t category, uint32_t sub, void* context,
                      ZDL_SdEventData* data) {
  if (uint32_t h = g_selfHandle.exchange(0)) g_registrationSelfStatus = ZDL_SD_unRegisterForEvent(board, zdlWwn(g_selfWwn), h);
  recordSdCall(board, wwpn, category, sub, context, data);
}

LateCalls g_registrationLate;

// The late-call counter is noted before the record is made, and the yield between them widens the
// window in which an unregistration on another thread can overlap a running callback.
void countAfterEnd(uint32_t board, ZDL_Wwn wwpn, uint32_t category, uint32_t sub, void* context,
                   ZDL_SdEventData* data) {
  g_registrationLate.note();
  std::this_thread::yield();
  recordSdCall(board, wwpn, category, sub, context, data);
}

}  // namespace

// Board 0 with a virtual port, board 1.
class SdRegistration : public EventLab {
 protected:
  void SetUp() override {
    start(simhw::LabBuilder().fcAdapter("fc0", 0xE200, 2).build(), 2);
    // The counter is a global shared by the tests, so a count left by an earlier one has to be
    // cleared.
    g_registrationLate.reset();
  }
  // Returns the status and drops the handle, so it suits registrations that are expected to fail:
  // a successful one could not be unregistered afterwards. A result of 99 means that no status was
  // written.
  uint32_t status(uint32_t board, const simhw::Wwn& wwn, uint32_t category, uint32_t sub) {
    uint32_t st = 99;
    sdRegister(board, wwn, category, sub, &st);
    return st;
  }
  uint32_t unregister(uint32_t board, const simhw::Wwn& wwn, uint32_t handle) {
    return ZDL_SD_unRegisterForEvent(board, zdlWwn(wwn), handle);
  }
  bool scsiOn(uint32_t sub, const simhw::Wwn& wwn) { return events::eventSwitchedOn(port_, 4, sub, wwn); }
};

TEST_F(SdRegistration, ArgumentStatuses) {
  struct Row {
    uint32_t category, sub, status;
  };
  // A known category with an unusable subcategory gives 7, and an unknown category gives 6. For
  // SCSI, 3 is refused although 1 and 2 are each accepted elsewhere, so a registration takes a
  // single event bit and not a combination.
  const Row rows[] = {
      {ZDL_SD_CATEGORY_ELS, 64, 7},   {ZDL_SD_CATEGORY_FABRIC, 8, 7}, {ZDL_SD_CATEGORY_BOARD, 8, 7},
      {ZDL_SD_CATEGORY_SCSI, 128, 7}, {ZDL_SD_CATEGORY_SCSI, 0, 7},   {ZDL_SD_CATEGORY_SCSI, 3, 7},
      {3, 1, 6},                      {16, 1, 6},                     {0, 1, 6},
  };
  for (const Row& r : rows) EXPECT_EQ(status(0, wwpn_, r.category, r.sub), r.status) << r.category << "/" << r.sub;
  EXPECT_EQ(status(2, wwpn_, ZDL_SD_CATEGORY_SCSI, 1), 3u);      // no such board
  EXPECT_EQ(status(0, kStranger, ZDL_SD_CATEGORY_SCSI, 1), 3u);  // no port of the board
  int context = 0;
  uint32_t handle = 7;
  // Context, handle and callback are left out one at a time, and each omission alone gives 11.
  EXPECT_EQ(ZDL_SD_RegisterForEvent(0, zdlWwn(wwpn_), 4, 1, nullptr, &handle, recordSdCall), 11u);
  EXPECT_EQ(ZDL_SD_RegisterForEvent(0, zdlWwn(wwpn_), 4, 1, &context, nullptr, recordSdCall), 11u);
  EXPECT_EQ(ZDL_SD_RegisterForEvent(0, zdlWwn(wwpn_), 4, 1, &context, &handle, nullptr), 11u);
  EXPECT_EQ(unregister(0, wwpn_, 0x40000000), 14u);  // nothing registered
  EXPECT_EQ(unregister(2, wwpn_, 0x40000000), 1u);
  // None of the refused calls may leave a registration counted.
  EXPECT_FALSE(zdl::boardHasWmiRegistrations(0));
}

TEST_F(SdRegistration, HandleKeepsItsValueWhileThePortKeepsARegistration) {
  // `keep` holds a second SCSI registration on the same port. While it lives, the released handle
  // `h` gives 10 instead of 14, and registering the same event again yields the same value `h`.
  const uint32_t keep = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 2);
  const uint32_t h = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1);
  ASSERT_NE(keep, 0u);
  ASSERT_NE(h, 0u);
  EXPECT_NE(h, keep);
  // A duplicate is refused with 9 and must not disturb the existing registration, so the driver's
  // switch is still on afterwards.
  EXPECT_EQ(status(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1), 9u);
  EXPECT_TRUE(scsiOn(1, wwpn_));
  EXPECT_EQ(unregister(0, wwpn_, h), 0u);
  EXPECT_FALSE(scsiOn(1, wwpn_));
  EXPECT_EQ(unregister(0, wwpn_, h), 10u);  // its category still lives on the port
  EXPECT_EQ(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1), h);
  EXPECT_EQ(unregister(0, wwpn_, h), 0u);
  EXPECT_EQ(unregister(0, wwpn_, keep), 0u);
  EXPECT_EQ(unregister(0, wwpn_, keep), 14u);  // nothing left anywhere
}

TEST_F(SdRegistration, HandlesAreCheckedOnUse) {
  const uint32_t physical = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1);
  const uint32_t virtualPort = sdRegister(0, kVportWwpn, ZDL_SD_CATEGORY_SCSI, 1);
  ASSERT_NE(physical, 0u);
  ASSERT_NE(virtualPort, 0u);
  // The handle is real but belongs to the virtual port, so using it with the physical port's name
  // gives 4, not the 14 of an unknown handle.
  EXPECT_EQ(unregister(0, wwpn_, virtualPort), 4u);
  const simhw::Wwn other = labFunction(lab_, scsiPortOf(1))->fc.wwpn;
  EXPECT_EQ(unregister(1, other, physical), 14u);  // another board's handle
  // The values are 0, 1 and variations of a real handle with bits added or flipped. They must not
  // be taken for the registration they were derived from.
  for (uint32_t bogus : {0u, 1u, physical + 0x10u, physical | 0x8u, physical ^ 0x200u})
    EXPECT_EQ(unregister(0, wwpn_, bogus), 14u) << std::hex << bogus;
  EXPECT_EQ(unregister(0, kStranger, physical), 3u);
  // Both handles still work after the refusals, so a rejected attempt has not removed or altered a
  // registration.
  EXPECT_EQ(unregister(0, kVportWwpn, virtualPort), 0u);
  EXPECT_EQ(unregister(0, wwpn_, physical), 0u);
}

TEST_F(SdRegistration, LastRegistrationOfACategoryEndsItsSubscription) {
  EXPECT_EQ(events::wmiSubscriptions(kScsiClass), 0u);
  // The physical and the virtual port register different events of one category and share one
  // subscription. The count therefore stays at 1 after the first unregistration and drops to 0
  // with the second.
  const uint32_t a = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1);
  const uint32_t b = sdRegister(0, kVportWwpn, ZDL_SD_CATEGORY_SCSI, 4);
  EXPECT_EQ(events::wmiSubscriptions(kScsiClass), 1u);
  EXPECT_EQ(unregister(0, wwpn_, a), 0u);
  EXPECT_EQ(events::wmiSubscriptions(kScsiClass), 1u);
  EXPECT_EQ(unregister(0, kVportWwpn, b), 0u);
  EXPECT_EQ(events::wmiSubscriptions(kScsiClass), 0u);
  const uint32_t again = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(events::wmiSubscriptions(kScsiClass), 1u);
  // A subscription count of 1 does not prove delivery, so an event is raised to show that the
  // renewed subscription reaches the callback.
  ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, 5)));
  ASSERT_TRUE(g_sdCalls.waitFor(1));
  EXPECT_EQ(unregister(0, wwpn_, again), 0u);
}

TEST_F(SdRegistration, FailedSubscriptionIsUndoneSoTheSameRegistrationWorksLater) {
  // The injected failure hits one attempt. The registration must then take back the driver's
  // switch and its own count; a leftover would turn the identical second attempt into a duplicate
  // with status 9.
  events::failWmiSubscribe(kScsiClass);
  uint32_t st = 99;
  EXPECT_EQ(sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1, &st), 0u);
  EXPECT_EQ(st, 1u);
  EXPECT_FALSE(scsiOn(1, wwpn_));
  EXPECT_FALSE(zdl::boardHasWmiRegistrations(0));
  const uint32_t h = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1, &st);
  EXPECT_EQ(st, 0u);
  EXPECT_TRUE(scsiOn(1, wwpn_));
  EXPECT_EQ(events::wmiSubscriptions(kScsiClass), 1u);
  EXPECT_EQ(unregister(0, wwpn_, h), 0u);
}

TEST_F(SdRegistration, FailuresOfTheWmiSide) {
  // Dropping the WMI connection makes the next registration connect anew, so that it meets the
  // injected connection failure.
  zdl::WmiRelease();
  events::failWmiConnect();
  EXPECT_EQ(status(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1), 1u);
  // This failure comes one step later, when the driver's event switch is set. It also gives 1 and
  // leaves nothing registered.
  events::failWmiEventControl("SDSCSIEventControl");
  EXPECT_EQ(status(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1), 1u);
  EXPECT_FALSE(zdl::boardHasWmiRegistrations(0));
  const uint32_t h = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1);
  ASSERT_NE(h, 0u);
  // A refused switch-off leaves the registration counted and silent.
  events::failWmiEventControl("SDSCSIEventControl");
  EXPECT_EQ(unregister(0, wwpn_, h), 1u);
  EXPECT_TRUE(zdl::boardHasWmiRegistrations(0));
}

TEST_F(SdRegistration, LastUnregistrationFromInsideACallbackReturns) {
  g_selfWwn = wwpn_;
  g_registrationSelfStatus = 99;
  const uint32_t h = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1, nullptr, unregisterItself);
  ASSERT_NE(h, 0u);
  // The handle is known once the registration has returned, so it is published here, before the
  // event is raised. Until then the callback finds 0 and does not unregister.
  g_selfHandle = h;
  ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, 1)));
  ASSERT_TRUE(g_sdCalls.waitFor(1));
  // The last registration is ended on the thread that is delivering the event. The unregistration
  // must succeed there without waiting for its own callback to finish, and must still end the
  // subscription.
  EXPECT_EQ(g_registrationSelfStatus, 0u);
  EXPECT_FALSE(zdl::boardHasWmiRegistrations(0));
  EXPECT_EQ(events::wmiSubscriptions(kScsiClass), 0u);
  // Delivery starts again with the next registration.
  const uint32_t again = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1);
  ASSERT_NE(again, 0u);
  ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, 2)));
  ASSERT_TRUE(g_sdCalls.waitFor(2));
  // The second recorded call carries the word 2 with its low byte first, which shows that it is
  // the new event and not a repeat of the first.
  EXPECT_EQ(g_sdCalls.items()[1].payload, (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_EQ(unregister(0, wwpn_, again), 0u);
}

TEST_F(SdRegistration, NoCallbackRunsOnceTheUnregistrationReturned) {
  const uint32_t h = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1, nullptr, countAfterEnd);
  ASSERT_NE(h, 0u);
  // Forty events are raised but the test waits for three callbacks, so the unregistration can meet
  // deliveries that are still pending or running. A callback seen after it has returned breaks the
  // rule.
  for (uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(events::raiseWmiEvent(port_, scsiEvent(1, i)));
  ASSERT_TRUE(g_sdCalls.waitFor(3));
  EXPECT_EQ(unregister(0, wwpn_, h), 0u);
  expectNoCallbackAfterEnd(g_sdCalls, g_registrationLate, 2000);
}

// The release refuses while a port is registered; the unload ends it.
TEST_F(SdRegistration, ReleaseRefusedWhileRegistered) {
  const uint32_t h = sdRegister(0, wwpn_, ZDL_SD_CATEGORY_SCSI, 1);
  ASSERT_NE(h, 0u);
  // The refused release must leave the registration usable: the handle is still accepted
  // afterwards, and the next release succeeds.
  EXPECT_EQ(ZDL_FreeDiagEnv(), 1u);
  EXPECT_EQ(unregister(0, wwpn_, h), 0u);
  EXPECT_EQ(ZDL_FreeDiagEnv(), 0u);
}
