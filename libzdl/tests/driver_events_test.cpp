// Dump and temperature event registrations on the simulated drivers: the
// slots, the arming and polling requests, the callbacks and their threads,
// and unregistration (one id, every id of the board, from inside a
// callback). Polling intervals run on a fake clock.
#include <atomic>
#include <thread>

#include "DriverEvents.h"
#include "EventTestSupport.h"
#include "ZdlLab.h"
#include "plat/clock.h"
#include "simhw/DriverEvents.h"

using namespace zdltest;
namespace events = simhw::events;

namespace {

// The control codes of the two event requests. Dump requests are told apart by their action: arm,
// poll or disarm.
constexpr uint32_t kDumpEvent = 0x8000012A;
constexpr uint32_t kTemperatureEvent = 0x8000013A;

// What one temperature callback received, with the thread it ran on, so that a test can tell a
// call made inside the registration from one made by the polling thread.
struct TemperatureCall {
  uint32_t board, type, temperature;
  std::thread::id thread;
};

// The callbacks get no context argument, so what they record has to be global. SetUp resets all of
// it, as one test's leftovers would otherwise count in the next.
Received<uint32_t> g_dumps;
Received<TemperatureCall> g_temperatures;
LateCalls g_late;
std::atomic<uint32_t> g_selfUnregister{0};  // an id the temperature callback unregisters
// The 99 means that no callback has unregistered anything yet. It differs from the results 0 and
// 1, so a test can wait for it to change.
std::atomic<uint32_t> g_selfStatus{99};
std::atomic<bool> g_endAllFromCallback{false};  // the temperature callback ends every registration of its board

void onDump(uint32_t board) {
  g_late.note();
  g_dumps.add(board);
}

void onTemperature(uint32_t board, uint32_t type, uint32_t temperature) {
  g_late.note();
  // The exchange takes the id and clears it in one step, so just one call unregisters even if
  // several events are pending.
  if (uint32_t id = g_selfUnregister.exchange(0)) {
    g_selfStatus = ZDL_unRegisterForEvent(board, id);
    g_late.end();  // this call is the last one
  }
  if (g_endAllFromCallback.exchange(false)) g_selfStatus = ZDL_unRegisterForEvent(board, 0);
  // Recorded last, so once a test sees this call counted, g_selfStatus has already been set by it.
  g_temperatures.add({board, type, temperature, std::this_thread::get_id()});
}

// The cast changes only the pointer's type. The library has to call it with the signature that
// belongs to the event, one argument for a dump and three for a temperature; any other call is
// undefined.
ZDL_DriverEventCallback asCallback(void (*fn)(uint32_t)) { return reinterpret_cast<ZDL_DriverEventCallback>(fn); }
ZDL_DriverEventCallback asCallback(void (*fn)(uint32_t, uint32_t, uint32_t)) {
  return reinterpret_cast<ZDL_DriverEventCallback>(fn);
}

// Without an action all requests of the code are returned. With one, a request that has no action
// field reads as an empty string and is left out.
std::vector<simhw::LoggedRequest> requests(uint32_t code, const char* action = nullptr) {
  std::vector<simhw::LoggedRequest> out;
  for (auto& r : simhw::requestsWithCode(code))
    if (!action || r.fields.value("action", "") == action) out.push_back(r);
  return out;
}

}  // namespace

// Fixture for registrations on three boards, of which board 2 is run by the port driver. Its
// helpers register the callbacks above, and slotsFree() checks that nothing of a registration is
// left.
class DriverEvents : public ThreeBoardLab {
 protected:
  void SetUp() override {
    ThreeBoardLab::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // code here would go on with a half-built lab.
    if (HasFatalFailure()) return;
    g_dumps.clear();
    g_temperatures.clear();
    g_late.reset();
    g_selfUnregister = 0;
    g_selfStatus = 99;
    g_endAllFromCallback = false;
  }
  uint32_t registerDump(uint32_t board = 0) {
    return ZDL_RegisterForEvent(board, ZDL_EVENT_DRIVER_DUMP, 0, 0, asCallback(onDump), 0);
  }
  uint32_t registerTemperature(uint32_t board = 0) {
    return ZDL_RegisterForEvent(board, ZDL_EVENT_TEMPERATURE, 0, 0, asCallback(onTemperature), 0);
  }
  // With 'count' temperature events pending at the driver: one poll after
  // the other calls back.
  uint32_t registerTemperatureWithEvents(int count) {
    // The events are queued before the registration, so its own first poll already finds one.
    for (int i = 0; i < count; ++i) events::scheduleTemperatureEvent(port_, ZDL_TEMPERATURE_NORMAL, 40);
    return registerTemperature();
  }
  bool slotsFree(uint32_t board) {
    // A slot counts as free only when both the mask and the thread are gone; a cleared mask with a
    // thread still attached is not finished.
    for (const zdl::DrvEventReg& r : zdl::boardEntry(board).eventRegs)
      if (r.eventMask != 0 || r.thread != nullptr) return false;
    return true;
  }
};

TEST_F(DriverEvents, DumpRegisteredTwiceIsOneRegistrationArmedOnce) {
  const uint32_t id = registerDump();
  ASSERT_NE(id, 0u);
  // The second registration returns the same id and arms nothing, so a single unregistration ends
  // both.
  EXPECT_EQ(registerDump(), id);
  EXPECT_EQ(requests(kDumpEvent, "arm").size(), 1u);
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
  EXPECT_EQ(requests(kDumpEvent, "disarm").size(), 1u);
  EXPECT_TRUE(slotsFree(0));
}

TEST_F(DriverEvents, RefusedRegistrations) {
  TraceCapture trace;
  const ZDL_DriverEventCallback callback = asCallback(onDump);
  EXPECT_EQ(ZDL_RegisterForEvent(0, 8, 0, 0, callback, 0), 0u);
  EXPECT_TRUE(trace.has("ZDL_Event: mask not Supported 8\n"));
  // The value 0 names no event and 0x12 has two bits set, so neither is accepted as a mask.
  for (uint32_t mask : {0u, 1u, 4u, 0x12u, 0x80u}) EXPECT_EQ(ZDL_RegisterForEvent(0, mask, 0, 0, callback, 0), 0u);
  EXPECT_EQ(ZDL_RegisterForEvent(2, ZDL_EVENT_DRIVER_DUMP, 0, 0, callback, 0), 0u);  // the port driver
  EXPECT_TRUE(trace.has("ZDL_RegisterForEvent: Op not supported by Port driver\n"));
  // Three boards have indices 0 to 2, so 3 is just past the end.
  EXPECT_EQ(ZDL_RegisterForEvent(3, ZDL_EVENT_DRIVER_DUMP, 0, 0, callback, 0), 0u);
  EXPECT_EQ(ZDL_RegisterForEvent(0, ZDL_EVENT_DRIVER_DUMP, 0, 0, nullptr, 0), 0u);
  // The driver refuses the arming.
  simhw::faults::onControl(scsiName(port_), kDumpEvent, {simhw::faults::Step::rc(1)});
  // The driver is asked here, unlike in the cases above, so the library already holds a slot or is
  // about to take one. It must be free again afterwards.
  EXPECT_EQ(registerDump(), 0u);
  EXPECT_TRUE(trace.has("ZdlRegisterForEvent Error - Invalid DumpEvent\n"));
  EXPECT_TRUE(slotsFree(0));
}

TEST_F(DriverEvents, TemperatureNotSupportedLeavesTheSlotFree) {
  events::setTemperatureSupported(port_, false);
  EXPECT_EQ(registerTemperature(), 0u);
  EXPECT_TRUE(slotsFree(0));
  EXPECT_EQ(g_temperatures.count(), 0u);
}

TEST_F(DriverEvents, PendingTemperatureEventIsCalledBackBeforeTheRegistrationReturns) {
  events::scheduleTemperatureEvent(port_, ZDL_TEMPERATURE_WARNING, 77);
  const uint32_t id = registerTemperature();
  ASSERT_NE(id, 0u);
  // There is no waiting before this check: the call must already have been made when the
  // registration returned.
  ASSERT_EQ(g_temperatures.count(), 1u);
  const TemperatureCall call = g_temperatures.items()[0];
  EXPECT_EQ(call.board, 0u);
  EXPECT_EQ(call.type, ZDL_TEMPERATURE_WARNING);
  EXPECT_EQ(call.temperature, 77u);
  // The callback ran on the registering thread, so a caller must not hold a lock across the
  // registration that its callback also takes.
  EXPECT_EQ(call.thread, std::this_thread::get_id());
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
}

// The driver keeps a dump event until its thread's first poll after the
// arming.
TEST_F(DriverEvents, DumpEventIsCalledBackOnItsThread) {
  events::raiseDumpEvent(scsiPortOf(1));
  const uint32_t id = registerDump(1);
  ASSERT_NE(id, 0u);
  // The callback comes from another thread here, so the test has to wait for it.
  ASSERT_TRUE(g_dumps.waitFor(1));
  // Ending the registrations before counting makes the exact count of one stable, as no further
  // call can come.
  EXPECT_EQ(ZDL_unRegisterForEvent(1, 0), 0u);
  ASSERT_EQ(g_dumps.count(), 1u);
  EXPECT_EQ(g_dumps.items()[0], 1u);
}

// Each poll logs the platform tick it was answered at.
class PollIntervals : public DriverEvents, public ::testing::WithParamInterface<std::pair<uint32_t, uint64_t>> {};

TEST_P(PollIntervals, OnTheFakeClock) {
  // The clock moves on by itself, so intervals of 30 seconds pass without real waiting. The
  // deadline below uses the real steady clock, so a polling thread that stops cannot hang the
  // test.
  plat::FakeClock clock(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(clock);
  const auto [mask, intervalMs] = GetParam();
  const uint32_t code = mask == ZDL_EVENT_DRIVER_DUMP ? kDumpEvent : kTemperatureEvent;
  const ZDL_DriverEventCallback callback =
      mask == ZDL_EVENT_DRIVER_DUMP ? asCallback(onDump) : asCallback(onTemperature);
  const uint32_t id = ZDL_RegisterForEvent(0, mask, 0, 0, callback, 0);
  ASSERT_NE(id, 0u);
  std::vector<simhw::LoggedRequest> polls;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((polls = requests(code, mask == ZDL_EVENT_DRIVER_DUMP ? "poll" : nullptr)).size() < 4 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // The registration is ended before the assertion: a failed ASSERT leaves the function and
  // destroys the clock, which the polling thread would still be using.
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
  ASSERT_GE(polls.size(), 4u);
  // The registration's own poll of the temperature comes first, at once.
  const size_t first = mask == ZDL_EVENT_TEMPERATURE ? 1 : 0;
  // Four dump polls give three gaps to check. For the temperature the first poll is skipped, which
  // leaves the gaps from 1 to 2 and from 2 to 3.
  for (size_t i = first + 1; i < 4; ++i)
    EXPECT_EQ(polls[i].fields["atMs"].get<uint64_t>() - polls[i - 1].fields["atMs"].get<uint64_t>(), intervalMs)
        << i;
}

INSTANTIATE_TEST_SUITE_P(DumpAndTemperature, PollIntervals,
                         ::testing::Values(std::pair<uint32_t, uint64_t>{ZDL_EVENT_DRIVER_DUMP, 30000},
                                           std::pair<uint32_t, uint64_t>{ZDL_EVENT_TEMPERATURE, 5000}));

TEST_F(DriverEvents, IdZeroEndsEveryRegistrationOfTheBoard) {
  TraceCapture trace;
  const uint32_t dump = registerDump();
  const uint32_t temperature = registerTemperature();
  // This event uses a worker and a switch in the driver instead of a slot's own thread, so id 0
  // has to end both kinds. onDump only serves as a non-null callback, as no such event is raised
  // here.
  const uint32_t rscn =
      ZDL_RegisterForEvent(0, ZDL_EVENT_PORT_RSCN, 0, 1024, reinterpret_cast<ZDL_DriverEventCallback>(&onDump), 0);
  ASSERT_NE(dump, 0u);
  ASSERT_NE(temperature, 0u);
  ASSERT_NE(rscn, 0u);
  const simhw::Wwn wwpn = labFunction(lab_, port_)->fc.wwpn;
  EXPECT_TRUE(events::eventSwitchedOn(port_, 1, 32, wwpn));
  EXPECT_EQ(ZDL_unRegisterForEvent(0, 0), 0u);
  EXPECT_TRUE(slotsFree(0));
  EXPECT_FALSE(events::eventSwitchedOn(port_, 1, 32, wwpn));
  EXPECT_EQ(zdl::boardTable()->workers[0].count(), 0u);
  // Ending a board with nothing registered is a success, and so is ending an id that is already
  // spent; the latter is only traced.
  EXPECT_EQ(ZDL_unRegisterForEvent(0, 0), 0u);
  EXPECT_EQ(ZDL_unRegisterForEvent(0, dump), 0u);
  EXPECT_TRUE(trace.has("ZDL_unRegisterForEvent: Already UnRegistered EventId=" +
                        [&] {
                          char t[16];
                          std::snprintf(t, sizeof t, "%x\n", dump);
                          return std::string(t);
                        }()));
}

// The pending temperature event is called back inside the registration,
// before its thread runs: ending the board's registrations there leaves
// the one still being made whole.
TEST_F(DriverEvents, UnregistrationDuringARegistrationLeavesItWhole) {
  events::scheduleTemperatureEvent(port_, ZDL_TEMPERATURE_WARNING, 77);
  g_endAllFromCallback = true;
  const uint32_t id = registerTemperature();
  ASSERT_NE(id, 0u);
  // The call from inside the callback reports success, although the registration in progress is
  // not ended by it.
  EXPECT_EQ(g_selfStatus, 0u);
  EXPECT_EQ(zdl::boardEntry(0).eventRegs[0].eventMask, ZDL_EVENT_TEMPERATURE);
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
  EXPECT_TRUE(slotsFree(0));
  EXPECT_EQ(zdl::boardTable()->workers[0].count(), 0u);
}

TEST_F(DriverEvents, IdsNameOneSlotOfOneBoard) {
  const uint32_t id = registerDump();
  ASSERT_NE(id, 0u);
  // The id belongs to a slot of board 0, so board 1 must refuse it instead of ending its own slot
  // of the same number.
  EXPECT_EQ(ZDL_unRegisterForEvent(1, id), 1u);  // another board's id
  // The last two differ from the real id by a small step and by the top bit alone, so the whole
  // value has to be compared. An id that was never given out yields 1, unlike a spent one, which
  // yields 0.
  for (uint32_t unknown : {1u, 0x12345u, id + 4, id | 0x80000000u}) EXPECT_EQ(ZDL_unRegisterForEvent(0, unknown), 1u);
  EXPECT_EQ(ZDL_unRegisterForEvent(3, id), 1u);  // no such board
  EXPECT_NE(zdl::boardEntry(0).eventRegs[0].eventMask, 0u);
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
}

TEST_F(DriverEvents, NoCallbackRunsOnceTheUnregistrationReturned) {
  plat::FakeClock clock(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(clock);
  // Far more events are queued than the five waited for, so there are normally still some pending
  // when the unregistration comes.
  const uint32_t id = registerTemperatureWithEvents(200);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(g_temperatures.waitFor(5));
  EXPECT_EQ(ZDL_unRegisterForEvent(0, id), 0u);
  expectNoCallbackAfterEnd(g_temperatures, g_late, 1000);
}

TEST_F(DriverEvents, UnregisteringFromInsideItsCallbackEndsIt) {
  plat::FakeClock clock(plat::FakeClock::Mode::AutoAdvance);
  plat::ScopedClock scoped(clock);
  const uint32_t id = registerTemperatureWithEvents(20);
  ASSERT_NE(id, 0u);
  // The id is known only after the registration has returned, so the callback is told now and uses
  // it on its next call.
  g_selfUnregister = id;
  // The pending events may all have been called back before the id was
  // known: one more comes after it.
  events::scheduleTemperatureEvent(port_, ZDL_TEMPERATURE_NORMAL, 40);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_selfStatus == 99u && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // If no callback took the id in time, this is still 99 and the test fails here.
  EXPECT_EQ(g_selfStatus, 0u);
  // The ended thread is joined by the next call on the board.
  zdl::events::reapDriverEventThreads(0);
  // The callback marked the end right after unregistering itself, so any later call would be
  // counted here.
  EXPECT_EQ(g_late.count(), 0);
  EXPECT_TRUE(slotsFree(0));
  EXPECT_EQ(zdl::boardTable()->workers[0].count(), 0u);
  // A new registration shows that the slot can really be used again, not just that its fields look
  // empty.
  const uint32_t again = registerTemperature();
  EXPECT_NE(again, 0u);
  EXPECT_EQ(ZDL_unRegisterForEvent(0, again), 0u);
}
