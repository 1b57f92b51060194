// The records of the picture and the walk over its snapshot.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <atomic>
#include <map>
#include <cstring>
#include <thread>
#include <cstdlib>
#include <cstdio>
#include <chrono>
#include <memory>
#include <future>

#include "ScanTest.h"
#include "plat/bytes.h"
#include "scan/Engine.h"
#include "scan/Snapshot.h"

namespace {

using scantest::FakeHost;
using scantest::Target;
using scantest::Wwn;

// Runs 'fn' on a thread of its own and waits for it, the clock moved to
// each of its waits. The guard ends only a run in which one thread's walk
// holds the others: that thread is left behind and the program ends.
template <class Fn>
void RunGuarded(scantest::DrivenClock& clock, Fn fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([done, fn] {
    fn();
    done->set_value();
  }).detach();
  if (clock.RunUntil([&] { return ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })) return;
  ADD_FAILURE() << "a walk held the snapshot: another thread's calls never ended";
  std::fflush(nullptr);
  std::_Exit(1);
}

class Records : public scantest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scantest::FakePort& third = FakeHost::Get().AddBoard(2, kThird);
    for (uint64_t t = 1; t <= 5; ++t) third.targets.push_back(Target(0x3000000000000100 + t));
    third.vfs = {Wwn(0x0000000000000104), Wwn(0x0000000000000102), Wwn(0x0000000000000103), Wwn(0x0000000000000101)};
  }
  void Picture() {
    Start(0);
    ASSERT_TRUE(WaitCycles(1));
    // The third port's virtual functions, as a NIC function's would be.
    scan::ListLock g(*scan::Engine().MainList());
    scan::CHbaEntry* third = scan::Engine().MainList()->FindEntry(Wwn(kThird));
    for (const HBA_WWN& vf : FakeHost::Get().Port(kThird).vfs) third->AddVf(vf);
  }
  static constexpr uint64_t kThird = 0x1000001f2b000300;
};

// Each thread walks a snapshot of its own: an open walk holds no other
// thread's walk or query back, and its own answers stay its own.
TEST_F(Records, AWalkOfThreePortsHoldsNoOtherThreadBack) {
  Picture();
  hba_discovery_info_V3 record{};
  ASSERT_EQ(HBADisc_GetFirstHbaV3(&record), 3u);
  EXPECT_EQ(scan::WwnKey(record.HbaInfo.PortWWN), kBoard0);
  uint32_t otherCount = 0, otherTargets = 99, otherWalked = 0;
  RunGuarded(clock_, [&] {
    RM_NodeInfoEntry targets[8];
    uint32_t n = 8;
    HBADisc_GetTargetMappings(Wwn(kThird), targets, &n);  // no walk of its own: the port by its WWN
    otherTargets = n;
    hba_discovery_info first{};
    otherCount = HBADisc_GetFirstHba(&first);
    for (otherWalked = otherCount != 0 ? 1 : 0; HBADisc_GetNextHba(&first) == 1;) ++otherWalked;
  });
  EXPECT_EQ(otherTargets, 5u);
  EXPECT_EQ(otherCount, 3u);
  EXPECT_EQ(otherWalked, 3u);
  EXPECT_EQ(HBADisc_GetNextHbaV3(&record), 1u);
  EXPECT_EQ(scan::WwnKey(record.HbaInfo.PortWWN), kBoard1);
  EXPECT_EQ(HBADisc_GetNextHbaV3(&record), 1u);
  EXPECT_EQ(scan::WwnKey(record.HbaInfo.PortWWN), kThird);
  EXPECT_EQ(record.NumTargetMappings, 5u);
  EXPECT_EQ(record.NumVFuncs, 4u);
  EXPECT_EQ(HBADisc_GetNextHbaV3(&record), 0u);
  EXPECT_EQ(HBADisc_GetNextHbaV3(&record), 0u);  // no walk open
}

// A thread that ends in the middle of its walk holds nothing: other threads
// walk, and the termination returns at once.
TEST_F(Records, AWalkLeftOpenByAnEndedThreadHoldsNothingBack) {
  Picture();
  std::thread walker([] {
    hba_discovery_info record{};
    EXPECT_EQ(HBADisc_GetFirstHba(&record), 3u);
  });
  walker.join();
  uint32_t walked = 0;
  RunGuarded(clock_, [&] {
    hba_discovery_info record{};
    walked = HBADisc_GetFirstHba(&record) != 0 ? 1 : 0;
    while (HBADisc_GetNextHba(&record) == 1) ++walked;
    HBADisc_Terminate();
  });
  EXPECT_EQ(walked, 3u);
}

TEST_F(Records, AWalkWithoutPortsLeavesTheSnapshotFree) {
  FakeHost::Get().RemoveBoard(0);
  FakeHost::Get().RemoveBoard(1);
  FakeHost::Get().RemoveBoard(2);
  Start(0);
  ASSERT_TRUE(WaitCycles(1));
  hba_discovery_info record{};
  EXPECT_EQ(HBADisc_GetFirstHba(&record), 0u);
  uint32_t fromOther = 9;
  std::thread other([&] { fromOther = HBADisc_GetFirstHba(&record); });
  other.join();
  EXPECT_EQ(fromOther, 0u);
  EXPECT_EQ(HBADisc_GetNextHba(&record), 0u);
}

// A thread's query outside a walk answers from the picture as it is now:
// a port found and targets added after the thread first asked are seen by
// its next query (a kept snapshot left it with the old picture for as long
// as it lived).
TEST_F(Records, AQueryOutsideAWalkAnswersFromTheCurrentPicture) {
  Picture();
  constexpr uint64_t kLater = 0x1000001f2b000400;  // a port the picture finds later
  struct Answers {
    uint32_t targets = 0, laterPort = 0;
  } before, after;
  auto ask = [](Answers& a) {
    RM_NodeInfoEntry targets[8];
    a.targets = 8;
    HBADisc_GetTargetMappings(Wwn(kThird), targets, &a.targets);
    a.laterPort = 8;  // stays when the port is not found
    HBADisc_GetTargetMappings(Wwn(kLater), targets, &a.laterPort);
  };
  std::promise<void> asked, changed;
  std::thread asker([&] {
    ask(before);
    asked.set_value();
    changed.get_future().wait();
    ask(after);
  });
  asked.get_future().wait();
  {
    scan::CHostroster& main = *scan::Engine().MainList();
    scan::ListLock g(main);
    main.FindEntry(Wwn(kThird))->AddFcTarget(Target(0x3000000000000106));
    HBA_info2_V4 info{};
    info.PortWWN = Wwn(kLater);
    main.AddEntry(scan::CHbaEntry(info, 1, nullptr, 0, nullptr));
  }
  changed.set_value();
  asker.join();
  EXPECT_EQ(before.targets, 5u);
  EXPECT_EQ(before.laterPort, 8u);
  EXPECT_EQ(after.targets, 6u);
  EXPECT_EQ(after.laterPort, 0u) << "the port found later is a port of the picture, without targets";
}

TEST_F(Records, PerPortQueriesDuringAWalkAnswerForThePortItIsOn) {
  Picture();
  hba_discovery_info record{};
  ASSERT_EQ(HBADisc_GetFirstHba(&record), 3u);
  RM_NodeInfoEntry targets[8];
  uint32_t count = 8;
  EXPECT_EQ(HBADisc_GetTargetMappings(Wwn(kThird), targets, &count), 0u);
  EXPECT_EQ(count, 8u);  // not the port the walk is on: left as it was
  count = 8;
  EXPECT_EQ(HBADisc_GetTargetMappings(Wwn(kBoard0), targets, &count), 0u);
  EXPECT_EQ(count, 1u);
  while (HBADisc_GetNextHba(&record) == 1) {
  }
}

TEST_F(Records, TargetsThatDoNotFitAreCounted) {
  Picture();
  RM_NodeInfoEntry targets[2];
  uint32_t count = 2;
  EXPECT_EQ(HBADisc_GetTargetMappings(Wwn(kThird), targets, &count), 3u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(scan::WwnKey(targets[0].FcpId.PortWWN), 0x3000000000000101u);
  EXPECT_EQ(scan::WwnKey(targets[1].FcpId.PortWWN), 0x3000000000000102u);
}

TEST_F(Records, VirtualFunctionAddressesFollowTheCountAt4ByteSteps) {
  Picture();
  std::vector<uint8_t> buffer(4 + 8 * 4, 0);
  auto* list = reinterpret_cast<discovery_vf_addrs*>(buffer.data());
  list->Count = 1;
  EXPECT_EQ(HBADisc_GetVirtualFunctionAddrs(Wwn(kThird), list), 1u);
  EXPECT_EQ(list->Count, 4u);
  EXPECT_EQ(HBADisc_GetVirtualFunctionAddrs(Wwn(kThird), list), 0u);
  EXPECT_EQ(list->Count, 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(buffer[4 + 8 * i + 7], 0x01 + i) << "at offset " << 4 + 8 * i;
  EXPECT_EQ(HBADisc_GetVirtualFunctionAddrs(Wwn(0x1000001f2b009999), list), 2u);
}

TEST_F(Records, WithSecureManagementThisHostsFcPortsAreManagedThroughTheLocalAgent) {
  FakeHost::Get().AddBoard(3, 0x1000001f2b000400, scan::kFlagConverged | scan::kFlagIscsi);
  FakeHost::Get().SetSecureMgmt(1);
  Start(0);
  ASSERT_TRUE(WaitCycles(1));
  hba_discovery_info_V3 record{};
  std::map<uint64_t, hba_discovery_info_V3> seen;
  for (uint32_t more = HBADisc_GetFirstHbaV3(&record); more != 0; more = HBADisc_GetNextHbaV3(&record))
    seen[scan::WwnKey(record.HbaInfo.PortWWN)] = record;
  ASSERT_EQ(seen.size(), 4u);
  const hba_discovery_info_V3& fc = seen[kBoard0];
  EXPECT_EQ(fc.ProxyOnly, 1);
  EXPECT_EQ(fc.ProxyIpInfoValid, 1);
  const uint8_t loopback[16] = {127, 0, 0, 1};
  EXPECT_EQ(std::memcmp(fc.ProxyIpInfoB.address, loopback, 16), 0);
  EXPECT_EQ(fc.ProxyIpInfoB.port, 23333);
  EXPECT_EQ(fc.ProxyIpInfoB.flags, 0);
  const hba_discovery_info_V3& iscsi = seen[0x1000001f2b000400];
  EXPECT_EQ(iscsi.ProxyOnly, 0);
  EXPECT_EQ(iscsi.ProxyIpInfoValid, 0);
  // The picture itself is unchanged.
  scan::ListLock g(*scan::Engine().MainList());
  EXPECT_EQ(scan::Engine().MainList()->FindEntry(Wwn(kBoard0))->ProxyOnly, 0);
}

TEST_F(Records, NoSystemIsEverListed) {
  Picture();
  system_discovery_info record;
  std::memset(&record, 0x5A, sizeof record);
  EXPECT_EQ(HBADisc_GetFirstSystem(&record), 0u);
  EXPECT_EQ(HBADisc_GetNextSystem(&record), 0u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&record)[0], 0x5A);
}

struct PortNumberCase {
  const char* name;
  uint32_t flags;
  const char* portNumber;
  const char* subAdapter;
  std::array<uint16_t, 4> numbers;  // all zero: the port number text
  friend void PrintTo(const PortNumberCase& c, std::ostream* os) { *os << c.name; }
};

class PortNumber : public ::testing::TestWithParam<PortNumberCase> {};

TEST_P(PortNumber, Is) {
  const PortNumberCase& c = GetParam();
  HBA_info2_V4 info{};
  info.Flags = c.flags;
  std::snprintf(info.PortNumber, sizeof info.PortNumber, "%s", c.portNumber);
  std::snprintf(info.SubAdapterId, sizeof info.SubAdapterId, "%s", c.subAdapter);
  info.CnaPortNumber = 1;
  info.PciFuncNumber = 3;
  info.PciBusNumber = 7;
  const scan::CHbaEntry entry(info, 1, nullptr, 0, nullptr);
  hba_discovery_info_V2 record{};
  scan::WriteRecord(entry, &record);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  if (c.numbers == std::array<uint16_t, 4>{}) {
    EXPECT_EQ(std::string(record.PortNumber.Text, strnlen(record.PortNumber.Text, 8)), c.portNumber);
    return;
  }
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(plat::LoadU16(bytes, 360 + 2 * i), c.numbers[i]) << "at " << 360 + 2 * i;
}

INSTANTIATE_TEST_SUITE_P(
    Records, PortNumber,
    ::testing::Values(PortNumberCase{"AnFcPortGivesItsText", 0, "1", "", {}},
                      PortNumberCase{"AnFcoeFunctionWithoutSubAdapter", scan::kFlagConverged | scan::kFlagFcoe, "1", "",
                                     {1, 3, 7, 0xFFFF}},
                      PortNumberCase{"AnFcPortWithAHexadecimalSubAdapter", 0x200, "2", "1A", {2, 3, 7, 0x1A}},
                      PortNumberCase{"AnFcPortWithADecimalSubAdapter", 0x200, "x", "12", {0, 3, 7, 12}},
                      PortNumberCase{"AnIscsiFunctionWithASubAdapter", scan::kFlagConverged | scan::kFlagIscsi, "2", "3",
                                     {1, 3, 7, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordLayout, TheVersionsGrowFromOneAnother) {
  HBA_info2_V4 info{};
  info.PortWWN = Wwn(0x1000001f2b000001);
  std::snprintf(info.SerialNumber, sizeof info.SerialNumber, "KV12345");
  RM_HostAddrV2 ip{};
  ip.address[0] = 10;
  ip.port = 23333;
  scan::CHbaEntry entry(info, 0, nullptr, 1, &ip);
  entry.LinkStatus = 0x0202;
  hba_discovery_info v1{};
  hba_discovery_info_V3 v3{};
  scan::WriteRecord(entry, &v1);
  scan::WriteRecord(entry, &v3);
  EXPECT_EQ(std::memcmp(&v1, &v3, sizeof v1), 0);
  EXPECT_STREQ(v3.SerialNumber, "KV12345");
  EXPECT_EQ(v3.ProxyAddress.kind, RM_HOSTADDR_KIND_TCP);  // from the IPv4 address record
  EXPECT_EQ(v3.ProxyAddress.address[0], 10);
  EXPECT_EQ(v3.ProxyIpInfoValid, 1);
  EXPECT_EQ(v1.LinkStatus, 0x0202u);
}

}  // namespace
