// The slow engine: its interval, when it runs, its cycle, reset and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

#include <algorithm>
#include <thread>

#include "ScanTest.h"
#include "base/Settings.h"
#include "plat/registry.h"
#include "scan/Engine.h"

namespace {

using scan::CSlowHbaDiscover;
using scantest::FakeHost;
using scantest::Logged;
using scantest::Wwn;

constexpr uint64_t kRemote = 0x1000001f2b000901;
constexpr uint32_t kSlowMs = 240000;

void SetDiscoveryValue(const char* name, uint32_t value) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, core::kDiscoveryKey, name, value);
  scan::ReadEngineSettingsAgain();
}

struct IntervalCase {
  const char* name;
  std::optional<uint32_t> stored;
  uint32_t seconds;
  friend void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }
};

class SlowInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(SlowInterval, Is) {
  if (GetParam().stored) SetDiscoveryValue("SlowDiscoveryInterval", *GetParam().stored);
  EXPECT_EQ(CSlowHbaDiscover().IntervalSeconds(), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Slow, SlowInterval,
                         ::testing::Values(IntervalCase{"Default", std::nullopt, 240}, IntervalCase{"BelowAMinute", 59, 240},
                                           IntervalCase{"AMinute", 60, 60}, IntervalCase{"TenMinutes", 600, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

class Slow : public scantest::EngineTest {
 protected:
  CSlowHbaDiscover& slow() { return *scan::Engine().Slow(); }
  scan::CHostroster& slowList() { return *slow().GetSlowList(); }
  uint32_t SlowCount() {
    scan::ListLock g(slowList());
    return slowList().GetCount();
  }
  // A port of another host that answers its attributes.
  scan::CHbaEntry RemotePort() {
    FakeHost::Get().AddPort(kRemote).attributes = scantest::FcAttributes("HOSTB").Bytes();
    const RM_HostAddr handle{RM_HOSTADDR_KIND_TCP, RM_HOSTADDR_TABLE_FORM, 0, {0, 0, 0, 9}};
    HBA_info2_V4 info{};
    info.PortWWN = Wwn(kRemote);
    return scan::CHbaEntry(info, 0, &handle, 0, nullptr);
  }
  void PutOnSlowList() {
    scan::ListLock g(slowList());
    slowList().AddEntry(RemotePort());
  }
  bool InMain(uint64_t wwn) {
    scan::ListLock g(*scan::Engine().MainList());
    return scan::Engine().MainList()->FindEntry(Wwn(wwn)) != nullptr;
  }
  static size_t SlowCycles() {
    const auto lines = scantest::LogLines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("SLOW DISCOVERY PROCESS CYCLE DONE", 0) == 0;
    }));
  }
  bool SlowCyclesDone(size_t n) {
    return clock_.RunUntil([&] { return SlowCycles() >= n; }, kSlowMs);
  }
  // Waits, without moving the clock, until the timed waits listed are those
  // due 'fromNowMs' after now.
  bool OnlyWaitsDueIn(const std::vector<uint64_t>& fromNowMs) {
    return clock_.RunUntil(
        [&] {
          std::vector<uint64_t> due;
          for (uint64_t ms : fromNowMs) due.push_back(clock_.clock().tickMs() + ms);
          return clock_.clock().waitDeadlines() == due;
        },
        0);
  }
};

TEST_F(Slow, NothingRunsBeforeTheFirstInBandCycleHasEnded) {
  FakeHost::Get().Arm("GetLocalHBAInfoV4");
  Start(0);
  ASSERT_TRUE(WaitBlocked());
  ASSERT_TRUE(clock_.RunUntil([] { return Logged("Slow Discovery thread: skipping - first cycle not complete"); }, kSlowMs));
  EXPECT_FALSE(Logged("SLOW DISCOVERY CYCLE - PROCESSING SLOW LIST (0)"));
  FakeHost::Get().Release();
  ASSERT_TRUE(WaitCycles(1));
  EXPECT_TRUE(SlowCyclesDone(1));
}

TEST_F(Slow, NothingRunsInFullDiscoveryOnlyMode) {
  SetDiscoveryValue("FullDiscoveryOnly", 1);
  Start(0);
  ASSERT_TRUE(WaitCycles(1));
  ASSERT_TRUE(clock_.RunUntil([&] { return clock_.clock().waitDeadlines().empty(); }));
  clock_.clock().advance(3600000);
  EXPECT_FALSE(Logged("SLOW DISCOVERY CYCLE - PROCESSING SLOW LIST (0)"));
}

TEST_F(Slow, APortThatFailedInBandJoinsThePictureOnceItAnswers) {
  Start(0);
  ASSERT_TRUE(WaitCycles(1));
  const size_t first = reasons_.Count();
  // An in-band port thread meets the port while it does not answer.
  FakeHost::Get().AddPort(kRemote).attributeStatus = kStatusRemoteNotResponding;
  scan::CHostroster ports, record;
  {
    scan::ListLock g(ports);
    ports.AddEntry(RemotePort());
    ports.ResetWalk();
  }
  FakeHost::Get().Port(kRemote).attributeStatus = kStatusRemoteNotResponding;
  scan::PortWork work;
  work.ports.store(&ports);
  work.record.store(&record);
  work.slow.store(&slowList());
  core::CKvtThreadPool pool;
  pool.SetWorkers(1, &scan::PortDiscoveryProc, &work);
  pool.PostAll();
  ASSERT_TRUE(clock_.RunUntil([&] { return pool.AllIdle() != 0; }));
  pool.JoinAll();
  EXPECT_EQ(SlowCount(), 1u);
  EXPECT_TRUE(Logged(scantest::WithWwn(kRemote, "put on slow discovery list")));

  FakeHost::Get().Port(kRemote).attributeStatus = kStatusOk;
  ASSERT_TRUE(SlowCyclesDone(1));
  EXPECT_TRUE(InMain(kRemote));
  EXPECT_EQ(SlowCount(), 0u);
  EXPECT_TRUE(Logged(scantest::WithWwn(kRemote, "Slow discovery: Merged with main discovery list (system: 'HOSTB')")));
  const std::vector<uint32_t> seen = reasons_.Seen();
  EXPECT_EQ(std::vector<uint32_t>(seen.begin() + static_cast<long>(first), seen.end()),
            (std::vector<uint32_t>{HBADISC_REASON_CHANGE | HBADISC_REASON_NO_CHANGE}));
}

TEST_F(Slow, AResetDuringACycleCancelsItAndEmptiesTheList) {
  Start(0);
  ASSERT_TRUE(WaitCycles(1));
  PutOnSlowList();
  FakeHost::Get().Arm("GetDiscoveryAttributes");
  ASSERT_TRUE(clock_.RunUntil([] { return FakeHost::Get().Blocked(); }, kSlowMs));
  std::atomic<bool> reset{false};
  std::thread resetter([&] {
    slow().Reset();
    reset = true;
  });
  ASSERT_TRUE(clock_.RunUntil([] { return Logged("Slow Discovery: reset"); }));
  FakeHost::Get().Release();
  ASSERT_TRUE(clock_.RunUntil([&] { return reset.load(); }, 10000));
  resetter.join();
  EXPECT_EQ(SlowCount(), 0u);
  EXPECT_FALSE(InMain(kRemote));
  EXPECT_TRUE(Logged("Slow discovery cycle stopping pre-maturely!"));
  EXPECT_TRUE(Logged("Slow Discovery thread: resetting list"));
  EXPECT_TRUE(Logged("Slow Discovery: reset done"));
}

TEST_F(Slow, AStopDuringACycleJoinsTheThread) {
  Start(0);
  ASSERT_TRUE(WaitCycles(1));
  PutOnSlowList();
  FakeHost::Get().Arm("GetDiscoveryAttributes");
  ASSERT_TRUE(clock_.RunUntil([] { return FakeHost::Get().Blocked(); }, kSlowMs));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    EXPECT_EQ(slow().Stop(), 1);
    stopped = true;
  });
  ASSERT_TRUE(clock_.RunUntil([] { return Logged("Termination slow discovery while in cycle!"); }));
  EXPECT_FALSE(stopped.load());
  FakeHost::Get().Release();
  ASSERT_TRUE(clock_.RunUntil([&] { return stopped.load(); }, 10000));
  stopper.join();
  EXPECT_FALSE(slow().IsStarted());
  EXPECT_EQ(slow().State(), 0);
  EXPECT_FALSE(InMain(kRemote));
}

// The clock is moved by the test alone once the cycle runs: the port's answer
// is the only wait due while the worker asks it (the engine waits for its
// workers, not in slices of time), and the cycle's end leaves the short wait.
TEST_F(Slow, ACycleThatTookNearlyTheIntervalIsFollowedByAShortWait) {
  constexpr uint32_t kPortMs = 238000;
  Start(0);
  ASSERT_TRUE(WaitCycles(1));
  PutOnSlowList();
  FakeHost::Get().Port(kRemote).driverTypeDelayMs = kPortMs;
  FakeHost::Get().Arm("GetDriverType");
  ASSERT_TRUE(clock_.RunUntil([] { return FakeHost::Get().Blocked(); }, kSlowMs));
  FakeHost::Get().Release();
  // Moved on also when the check fails, so the worker's call ends.
  EXPECT_TRUE(OnlyWaitsDueIn({kPortMs}));
  clock_.clock().advance(kPortMs);
  ASSERT_TRUE(OnlyWaitsDueIn({5000}));
  EXPECT_EQ(SlowCycles(), 1u);
}

}  // namespace
