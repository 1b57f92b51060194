// The directed refresh of one port.
#include <gtest/gtest.h>

#include <ostream>

#include "ScanTest.h"
#include "scan/Engine.h"

namespace {

using scantest::FakeHost;
using scantest::Logged;
using scantest::Target;
using scantest::Wwn;

// Refreshes one port on request and checks what was read again and which reasons were sent. A test
// completes a first cycle, so that the port is in the main list, and notes in first_ how many
// reasons had come by then; later comparisons start from there. The end of a refresh is read from
// the log, because with some filters no callback follows it. A further refresh goes through
// Request, which repeats a refused call while the clock moves.
class Directed : public scantest::EngineTest {
 protected:
  void FirstCycle(uint32_t inBand, uint32_t filter) {
    Start(inBand, filter);
    ASSERT_TRUE(WaitCycles(1));
    first_ = reasons_.Count();
  }
  bool RefreshDone(size_t n = 1) {
    return clock_.RunUntil([&] {
      size_t done = 0;
      // Lines are counted over the whole log, so a test's second refresh is awaited with 2, not 1.
      for (const std::string& line : scantest::LogLines()) done += line == "-- Directed Discovery Done --" ? 1 : 0;
      return done >= n;
    });
  }
  std::vector<uint32_t> Since() {
    const std::vector<uint32_t> seen = reasons_.Seen();
    return std::vector<uint32_t>(seen.begin() + static_cast<long>(first_), seen.end());
  }
  // Asks until the refresh thread takes the request (it is busy until just
  // after the callback of the one before).
  bool Request(uint32_t items) {
    return clock_.RunUntil([&] { return HBADisc_DirectedDiscoveryUpdate(Wwn(kBoard0), items) == 1; });
  }
  std::string MainHostName() {
    // The lock is held until the name has been copied into the result. The port must already be in
    // the picture, as it is after FirstCycle.
    scan::ListLock g(*scan::Engine().MainList());
    return scan::Engine().MainList()->FindEntry(Wwn(kBoard0))->HostName();
  }
  size_t first_ = 0;
};

TEST_F(Directed, APortNotInThePictureIsRefused) {
  FirstCycle(0, HBADISC_FILTER_ALL);
  EXPECT_EQ(HBADisc_DirectedDiscoveryUpdate(Wwn(0x1000001f2b009999), 0), 0u);
  EXPECT_TRUE(Logged(scantest::WithWwn(0x1000001f2b009999, "Directed Discovery error - did not find existing HBA entry")));
  EXPECT_TRUE(Logged("Directed Discovery not done"));
}

TEST_F(Directed, ASecondRequestWaitsForTheFirstToEnd) {
  FirstCycle(0, HBADISC_FILTER_ALL);
  // Holds the first refresh inside a library call, so that the second request surely meets a busy
  // thread.
  FakeHost::Get().Arm("GetDriverType");
  EXPECT_EQ(HBADisc_DirectedDiscoveryUpdate(Wwn(kBoard0), HBADISC_ITEM_TARGETS), 1u);
  ASSERT_TRUE(WaitBlocked());
  EXPECT_EQ(HBADisc_DirectedDiscoveryUpdate(Wwn(kBoard0), HBADISC_ITEM_TARGETS), 0u);
  FakeHost::Get().Release();
  ASSERT_TRUE(WaitReasons(first_ + 1));
  EXPECT_TRUE(Request(HBADISC_ITEM_TARGETS));
  EXPECT_TRUE(RefreshDone(2));
}

struct ReasonCase {
  const char* name;
  uint32_t filter;
  bool newTarget;
  std::vector<uint32_t> reasons;
  friend void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }
};

class DirectedReason : public Directed, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(DirectedReason, Sent) {
  FirstCycle(0, GetParam().filter);
  if (GetParam().newTarget) FakeHost::Get().Port(kBoard0).targets.push_back(Target(0x3000000000000077));
  ASSERT_EQ(HBADisc_DirectedDiscoveryUpdate(Wwn(kBoard0), HBADISC_ITEM_TARGETS), 1u);
  ASSERT_TRUE(RefreshDone());
  EXPECT_EQ(Since(), GetParam().reasons);
}

// The reasons add up from directed 8, change 4 and no change 1. HBADISC_FILTER_ALL brings the 1
// even with a change: a new target gives 8 + 4 + 1 = 13, the same targets 8 + 1 = 9. With
// HBADISC_FILTER_DIRECTED the 1 stays out, which leaves 12 and 8.
INSTANTIATE_TEST_SUITE_P(
    Directed, DirectedReason,
    ::testing::Values(ReasonCase{"SameTargets", HBADISC_FILTER_DIRECTED, false, {8}},
                      ReasonCase{"SameTargetsWithFilterAll", HBADISC_FILTER_ALL, false, {9}},
                      ReasonCase{"ANewTarget", HBADISC_FILTER_DIRECTED, true, {12}},
                      ReasonCase{"ANewTargetWithFilterAll", HBADISC_FILTER_ALL, true, {13}},
                      ReasonCase{"NoneForFilterChanges", HBADISC_FILTER_CHANGES, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Directed, ARequestMadeDuringACycleRunsAfterIt) {
  FirstCycle(100, HBADISC_FILTER_ALL);
  FakeHost::Get().Arm("GetLocalHBAInfoV4");
  // The next periodic cycle is up to 100 seconds away, beyond the default horizon of 1000 ms, so
  // the wait needs a horizon of its own.
  ASSERT_TRUE(clock_.RunUntil([] { return FakeHost::Get().Blocked(); }, 100000));
  EXPECT_EQ(HBADisc_DirectedDiscoveryUpdate(Wwn(kBoard0), HBADISC_ITEM_TARGETS), 1u);
  FakeHost::Get().Release();
  ASSERT_TRUE(RefreshDone());
  ASSERT_TRUE(WaitReasons(first_ + 2));
  EXPECT_EQ(Since(), (std::vector<uint32_t>{HBADISC_REASON_NO_CHANGE, HBADISC_REASON_DIRECTED | HBADISC_REASON_NO_CHANGE}));
}

TEST_F(Directed, ItemsChooseWhatIsReadAgain) {
  FirstCycle(0, HBADISC_FILTER_ALL);
  FakeHost::Get().Port(kBoard0).attributes = scantest::FcAttributes("HOSTZ").Bytes();
  FakeHost::Get().Port(kBoard0).vports = {Wwn(0x2400001f2b000101)};
  ASSERT_EQ(HBADisc_DirectedDiscoveryUpdate(Wwn(kBoard0), HBADISC_ITEM_TARGETS), 1u);
  ASSERT_TRUE(RefreshDone());
  EXPECT_EQ(MainHostName(), "HOSTA");
  EXPECT_EQ(FakeHost::Get().Calls("VPList"), 2u);  // the two ports of the first cycle only
  // 0 takes in the adapter information and the virtual ports too, so the changes scripted above
  // now arrive.
  ASSERT_TRUE(Request(0));
  ASSERT_TRUE(RefreshDone(2));
  EXPECT_EQ(MainHostName(), "HOSTZ");
  scan::ListLock g(*scan::Engine().MainList());
  const scan::CHbaEntry* port = scan::Engine().MainList()->FindEntry(Wwn(kBoard0));
  EXPECT_EQ(port->VPortCount(), 1u);
  // The adapter information was read again, yet the mark of a local port must survive it.
  EXPECT_NE(port->m_AdapterInfo.nFlags & scan::kNFlagLocal, 0u);
}

TEST_F(Directed, APortThatDoesNotAnswerKeepsItsInformation) {
  FirstCycle(0, HBADISC_FILTER_ALL);
  FakeHost::Get().Port(kBoard0).attributeStatus = kStatusRemoteNotResponding;
  ASSERT_EQ(HBADisc_DirectedDiscoveryUpdate(Wwn(kBoard0), HBADISC_ITEM_ADAPTER), 1u);
  ASSERT_TRUE(RefreshDone());
  EXPECT_EQ(MainHostName(), "HOSTA");
  EXPECT_EQ(Since(), (std::vector<uint32_t>{HBADISC_REASON_DIRECTED | HBADISC_REASON_NO_CHANGE}));
}

}  // namespace
