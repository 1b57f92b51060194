// The engine: its start, states, controls, callback and in-band cycles, on
// the scripted library and a manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

#include <thread>

#include "ScanTest.h"
#include "base/Settings.h"
#include "plat/registry.h"
#include "scan/Engine.h"

namespace {

using scan::CHbaDiscover;
using scantest::FakeHost;
using scantest::Logged;

// Works the engine through its exported controls and checks state bits, log lines and callback
// reasons. Most tests complete a forced first cycle and then move the clock to a periodic one,
// with the fake host changed in between where a change is wanted. Others arm a library call, which
// holds a cycle at a known point while a control is called. A control that waits for the held
// cycle runs on a thread of its own, because the test's thread has to move the clock and release
// the call.
constexpr uint32_t kForcedChangeAll = HBADISC_REASON_FORCED | HBADISC_REASON_CHANGE | HBADISC_REASON_NO_CHANGE;  // 7

class Engine : public scantest::EngineTest {
 protected:
  CHbaDiscover& engine() { return scan::Engine(); }
  uint32_t State() { return engine().State(); }
  size_t Count(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : scantest::LogLines()) n += line == text ? 1 : 0;
    return n;
  }
  // Runs the first, forced cycle to its callback.
  void FirstCycle(uint32_t inBand, uint32_t filter = HBADISC_FILTER_ALL) {
    Start(inBand, filter);
    ASSERT_TRUE(WaitCycles(1));
  }
  // Moves the clock to the in-band thread's wait for the next periodic cycle.
  void NextPeriodicCycle() {
    // Read before the clock moves, so that a cycle ending on the first step counts. The engine
    // needs an interval here: it is the horizon, and with 0 no periodic cycle comes.
    const size_t done = CyclesDone();
    ASSERT_TRUE(clock_.RunUntil([&] { return CyclesDone() > done; }, engine().InBandIntervalMs()));
  }
};

TEST_F(Engine, AStartWithoutIntervalsRunsOneForcedFullCycleAndTheSlowEngine) {
  FirstCycle(0);
  // Forced 2, change 4 and no change 1 make 7. The boards are new to the empty picture, and
  // HBADISC_FILTER_ALL adds the 1 beside the change.
  EXPECT_EQ(reasons_.Seen(), (std::vector<uint32_t>{kForcedChangeAll}));
  EXPECT_TRUE(Logged("In-Band Discovery: Doing full discovery cycle"));
  EXPECT_EQ(engine().Oob(), nullptr);
  ASSERT_NE(engine().Slow(), nullptr);
  EXPECT_TRUE(engine().Slow()->State() & scan::CSlowHbaDiscover::kRunning);
  // Four slow intervals later no periodic in-band cycle has run.
  ASSERT_TRUE(clock_.RunUntil([&] { return Count("SLOW DISCOVERY PROCESS CYCLE DONE (0)") >= 4; }, 240000));
  EXPECT_EQ(CyclesDone(), 1u);
  EXPECT_EQ(reasons_.Count(), 1u);
}

TEST_F(Engine, AnIntervalOf1To4SecondsIs90AndCannotBeSetLater) {
  FirstCycle(3);
  EXPECT_TRUE(Logged("In-band interval = 90 seconds"));
  EXPECT_EQ(engine().InBandIntervalMs(), 90000u);
  HBADisc_ChangeDiscoveryInterval(3);
  // A later 3 is dropped rather than turned into 90 again, and it leaves no log line.
  EXPECT_EQ(engine().InBandIntervalMs(), 90000u);
  EXPECT_EQ(Count("Change discovery interval to 3 seconds"), 0u);
  const uint64_t first = clock_.clock().tickMs();
  NextPeriodicCycle();
  EXPECT_GE(clock_.clock().tickMs() - first, 90000u);
  EXPECT_TRUE(Logged("In-Band Discovery: Doing Lite discovery cycle"));
  EXPECT_EQ(reasons_.Seen().back(), HBADISC_REASON_NO_CHANGE);
}

TEST_F(Engine, ASecondStartChangesNothing) {
  FirstCycle(0);
  HBADisc_StartupEx(5, 0xFFFFFFFF, 1);
  EXPECT_EQ(engine().InBandIntervalMs(), 0u);
  EXPECT_EQ(FakeHost::Get().Calls("InitLib"), 1u);
}

TEST_F(Engine, AForcedRequestDuringAForcedCycleIsRefused) {
  FakeHost::Get().Arm("GetDriverType");
  Start(0);
  ASSERT_TRUE(WaitBlocked());
  EXPECT_EQ(HBADisc_StartDiscoveryCycle(), 0u);
  EXPECT_TRUE(Logged("In-band already doing forced discovery cycle"));
  EXPECT_TRUE(Logged("Already doing forced discovery cycle - not restarting"));
  FakeHost::Get().Release();
  ASSERT_TRUE(WaitCycles(1));
  EXPECT_EQ(reasons_.Seen(), (std::vector<uint32_t>{kForcedChangeAll}));
}

TEST_F(Engine, AForcedRequestDuringAPeriodicCycleKillsItAndRunsAFullOne) {
  FirstCycle(100);
  FakeHost::Get().Arm("GetLocalHBAInfoV4");
  ASSERT_TRUE(clock_.RunUntil([] { return FakeHost::Get().Blocked(); }, 100000));
  std::atomic<uint32_t> started{0};
  std::thread request([&] { started = HBADisc_StartDiscoveryCycle(); });
  // The kill bit shows that the request has reached the running cycle. Released earlier, the lite
  // cycle could end normally and send a reason of its own, and the list checked below would have
  // three entries.
  ASSERT_TRUE(clock_.RunUntil([&] { return (State() & CHbaDiscover::kKillRequested) != 0; }));
  FakeHost::Get().Release();
  ASSERT_TRUE(clock_.RunUntil([&] { return started != 0; }));
  request.join();
  EXPECT_EQ(started.load(), 1u);
  ASSERT_TRUE(WaitReasons(2));
  EXPECT_TRUE(Logged("Killing current in-band cycle"));
  EXPECT_TRUE(Logged("Forced stop of discovery cycle"));
  EXPECT_TRUE(Logged("Resetting slow discovery"));
  // The killed lite cycle sends nothing; the full one reports as forced.
  EXPECT_EQ(reasons_.Seen(), (std::vector<uint32_t>{kForcedChangeAll, HBADISC_REASON_FORCED | HBADISC_REASON_NO_CHANGE}));
}

TEST_F(Engine, APauseEndsPeriodicCyclesUntilAForcedRequest) {
  FirstCycle(100);
  HBADisc_PauseDiscovery();
  EXPECT_EQ(State() & CHbaDiscover::kEnabled, 0u);
  EXPECT_TRUE(Logged("Discovery paused"));
  EXPECT_TRUE(engine().Slow()->State() & scan::CSlowHbaDiscover::kPaused);
  // Step must return true: it proves that the periodic wait came due, so the two cycles counted at
  // the end are the first and the forced one.
  ASSERT_TRUE(clock_.Step(100000));  // the periodic wait passes without a cycle
  EXPECT_EQ(HBADisc_StartDiscoveryCycle(), 1u);
  EXPECT_NE(State() & CHbaDiscover::kEnabled, 0u);
  ASSERT_TRUE(WaitReasons(2));
  EXPECT_EQ(reasons_.Seen()[1] & HBADISC_REASON_FORCED, HBADISC_REASON_FORCED);
  EXPECT_EQ(CyclesDone(), 2u);
}

TEST_F(Engine, TheTerminationOfAPausedEngineEndsEveryThread) {
  HBADisc_RegisterCallBack(&scantest::Reasons::Callback, 1, &reasons_);
  // Taken before the start, so the baseline holds none of the engine's threads.
  const size_t before = scantest::ThreadCount();
  FirstCycle(100);
  HBADisc_PauseDiscovery();
  HBADisc_Terminate();
  EXPECT_TRUE(scantest::ThreadCountReturnsTo(before));
  EXPECT_FALSE(engine().IsStarted());
  EXPECT_EQ(engine().MainList(), nullptr);
  EXPECT_EQ(engine().Slow(), nullptr);
  EXPECT_EQ(FakeHost::Get().Calls("ExitLib"), 1u);
  EXPECT_TRUE(Logged("Discovery terminated"));
}

struct FilterCase {
  const char* name;
  uint32_t filter;
  std::vector<uint32_t> reasons;  // after the first cycle: one without a change, one with
  friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
};

class Filter : public Engine, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filter, ReasonsOfPeriodicCycles) {
  FirstCycle(100, GetParam().filter);
  const size_t first = reasons_.Count();
  NextPeriodicCycle();
  FakeHost::Get().AddBoard(2, 0x1000001f2b000300);
  NextPeriodicCycle();
  const std::vector<uint32_t> seen = reasons_.Seen();
  // The reasons of the first cycle are cut off, as their number depends on the filter.
  EXPECT_EQ(std::vector<uint32_t>(seen.begin() + static_cast<long>(first), seen.end()), GetParam().reasons);
}

// The two periodic cycles are one without a change and one that meets a third board.
// HBADISC_FILTER_ALL reports both, as 1 and as 4 + 1 = 5; HBADISC_FILTER_CHANGES reports the
// second alone, as 4; HBADISC_FILTER_FORCED reports neither, since no one asked for them.
INSTANTIATE_TEST_SUITE_P(Engine, Filter,
                         ::testing::Values(FilterCase{"Changes", HBADISC_FILTER_CHANGES, {HBADISC_REASON_CHANGE}},
                                           FilterCase{"All", HBADISC_FILTER_ALL, {1, 5}},
                                           FilterCase{"Forced", HBADISC_FILTER_FORCED, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A control that waited here would wait for the cycle whose callback is still running, and neither
// could end. Hence the calls log a line and return.
TEST_F(Engine, ControlsCalledFromTheCallbackReturnAtOnce) {
  // Starts at a value other than the expected 0, so that the check also proves the hook ran.
  uint32_t forced = 9;
  reasons_.hook = [&](uint32_t) {
    reasons_.hook = nullptr;
    HBADisc_KillDiscoveryCycle();
    HBADisc_PauseDiscovery();
    forced = HBADisc_StartDiscoveryCycle();
    HBADisc_Terminate();
  };
  FirstCycle(0);
  EXPECT_EQ(forced, 0u);
  EXPECT_TRUE(Logged("HBADisc_KillDiscoveryCycle called from the discovery callback - not waiting for the cycle"));
  EXPECT_TRUE(Logged("HBADisc_PauseDiscovery called from the discovery callback - not waiting for the cycle"));
  EXPECT_TRUE(Logged("HBADisc_StartDiscoveryCycle called from the discovery callback - not restarting"));
  EXPECT_TRUE(Logged("Terminate called from the discovery callback - not waiting for the engine"));
  EXPECT_NE(State() & CHbaDiscover::kStarted, 0u);
  EXPECT_NE(State() & CHbaDiscover::kEnabled, 0u);
}

TEST_F(Engine, ALiteCycleThatMeetsALinkChangeTurnsFull) {
  FirstCycle(100);
  // The scripted ports start with 0x0202, so this is a change of link and not of the port list.
  FakeHost::Get().Port(kBoard0).link = 0x0602;
  NextPeriodicCycle();
  EXPECT_TRUE(Logged(scantest::WithWwn(kBoard0, "Local HBA port state changed")));
  EXPECT_TRUE(Logged("Local HBA port state change - DOING FULL DISCOVERY CYCLE!"));
  // The second cycle turned full but was not requested, so it gives 4 + 1 = 5 without the forced
  // 2.
  EXPECT_EQ(reasons_.Seen(), (std::vector<uint32_t>{kForcedChangeAll, HBADISC_REASON_CHANGE | HBADISC_REASON_NO_CHANGE}));
}

TEST_F(Engine, AKilledCycleSendsNoCallback) {
  FakeHost::Get().Arm("GetDriverType");
  Start(0);
  ASSERT_TRUE(WaitBlocked());
  std::thread kill([] { HBADisc_KillDiscoveryCycle(); });
  // The call is released after the kill bit is set; otherwise the cycle could finish and call back
  // before the kill reached it.
  ASSERT_TRUE(clock_.RunUntil([&] { return (State() & CHbaDiscover::kKillRequested) != 0; }));
  FakeHost::Get().Release();
  kill.join();
  ASSERT_TRUE(WaitCycles(1));  // the cycle writes its last line after the kill returned
  EXPECT_TRUE(Logged("Forced stop of discovery cycle"));
  EXPECT_TRUE(Logged("** DISCOVERY CYCLE DONE **"));
  EXPECT_EQ(reasons_.Count(), 0u);
  EXPECT_EQ(HBADisc_InDiscoveryCycle(), 0u);
  EXPECT_EQ(engine().PortThreadCount(), 0u);
}

// Seven boards on one thread, each held for 3000 ms, take at least 21 seconds of clock time. That
// leaves room for two intermediate reports 8 seconds apart before the final one, hence at least
// three callbacks.
TEST_F(Engine, ALongForcedCycleReportsNewPortsEvery8Seconds) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, core::kDiscoveryKey, "MaxThreads", 1);
  for (uint32_t b = 2; b < 7; ++b) FakeHost::Get().AddBoard(b, 0x1000001f2b100000 + b);
  for (auto& [wwn, port] : FakeHost::Get().ports) port.driverTypeDelayMs = 3000;
  // The hook runs on the callback's thread, so the list of times is shared with the test's thread.
  std::mutex mu;
  std::vector<std::pair<uint32_t, uint64_t>> times;
  reasons_.hook = [&](uint32_t reason) {
    std::lock_guard<std::mutex> g(mu);
    times.emplace_back(reason, clock_.clock().tickMs());
  };
  Start(0);
  ASSERT_TRUE(WaitCycles(1));
  std::lock_guard<std::mutex> g(mu);
  ASSERT_GE(times.size(), 3u);
  for (size_t i = 0; i + 1 < times.size(); ++i) EXPECT_EQ(times[i].first, HBADISC_REASON_INTERMEDIATE);
  // The last callback is left out: it comes when the cycle ends, however soon after an
  // intermediate report.
  for (size_t i = 1; i + 1 < times.size(); ++i) EXPECT_GE(times[i].second - times[i - 1].second, 8000u);
  EXPECT_EQ(times.back().first & HBADISC_REASON_FORCED, HBADISC_REASON_FORCED);
}

TEST_F(Engine, ATerminationWhileACycleIsStuckGivesUpTheWaitButJoinsEveryThread) {
  HBADisc_RegisterCallBack(&scantest::Reasons::Callback, 1, &reasons_);
  const size_t before = scantest::ThreadCount();
  FakeHost::Get().Arm("GetDriverType");
  Start(0);
  ASSERT_TRUE(WaitBlocked());
  std::atomic<bool> ended{false};
  std::thread terminate([&] {
    HBADisc_Terminate();
    ended = true;
  });
  ASSERT_TRUE(clock_.RunUntil(
      [] { return Logged("Discovery terminating - giving up wait for current discovery cycle to end"); }, 250));
  // Giving up the wait does not end the termination: it still has to join the thread held in the
  // library call, so it cannot return before Release.
  EXPECT_FALSE(ended.load());
  FakeHost::Get().Release();
  ASSERT_TRUE(clock_.RunUntil([&] { return ended.load(); }, 10000));
  terminate.join();
  EXPECT_TRUE(scantest::ThreadCountReturnsTo(before));
  EXPECT_EQ(engine().MainList(), nullptr);
  EXPECT_EQ(reasons_.Count(), 0u);
}

TEST_F(Engine, PortsOfThisHostAreNotAskedForTheirAttributes) {
  FirstCycle(0);
  EXPECT_EQ(FakeHost::Get().Calls("GetDiscoveryAttributes"), 0u);
  // Shows that both ports were worked on, so the zero above does not come from an idle cycle.
  EXPECT_GE(FakeHost::Get().Calls("GetDriverType"), 2u);
  scan::CHostroster* main = engine().MainList();
  // The lock ends with the test's body, before TearDown terminates the engine and the main list
  // goes.
  scan::ListLock g(*main);
  ASSERT_EQ(main->GetCount(), 2u);
  EXPECT_EQ(main->FindEntry(scantest::Wwn(kBoard0))->TargetCount(), 1u);
}

}  // namespace
