// Entries and lists of the picture: order, equality, the update of one
// entry from a newer one and the merge of two lists.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

#include "ScanTest.h"
#include "scan/Hostroster.h"

namespace {

using scan::CHbaEntry;
using scan::CHostroster;
using scantest::Target;
using scantest::Wwn;

// Checks how an entry takes over a newer one and how a whole list takes over a newer list. Remote
// and Local build entries from Info that differ in host, address and target, so a test can tell
// which side a value came from. Adding, finding and walking happen under a ListLock, while
// MergeLists is called without one held. UpdateFrom and MergeLists answer 1 for a change and 0 for
// none, and most tests pair that answer with the state left behind.
HBA_info2_V4 Info(uint64_t wwn, const char* host = "HOSTB") {
  HBA_info2_V4 info{};
  info.PortWWN = Wwn(wwn);
  std::snprintf(info.cName, sizeof info.cName, "%s", host);
  return info;
}

// A port of another host; with 'handle' it is reachable through that host.
CHbaEntry Remote(uint64_t wwn, bool handle, int32_t proxyOnly = 0) {
  const RM_HostAddr address{RM_HOSTADDR_KIND_TCP, RM_HOSTADDR_TABLE_FORM, 0, {0, 0, 0, 7}};
  // Without a handle the entry has no host address, which decides in the prune tests whether an
  // in-band merge keeps it.
  CHbaEntry e(Info(wwn), 0, handle ? &address : nullptr, proxyOnly, nullptr);
  e.AddFcTarget(Target(0x3000000000000001));
  return e;
}

// A port of this host, with another host name and another target than Remote gives.
CHbaEntry Local(uint64_t wwn) {
  CHbaEntry e(Info(wwn, "HOSTA"), 1, nullptr, 0, nullptr);
  e.AddFcTarget(Target(0x3000000000000002));
  return e;
}

void Add(CHostroster& list, const CHbaEntry& e) {
  scan::ListLock g(list);
  list.AddEntry(e);
}

bool Has(CHostroster& list, uint64_t wwn) {
  scan::ListLock g(list);
  // Only the answer leaves the function; the pointer is not used once the lock is gone.
  return list.FindEntry(Wwn(wwn)) != nullptr;
}

TEST(Lists, AnEqualMergeChangesNothingButTheMarks) {
  CHostroster main, newer;
  for (uint64_t w : {0x1000001f2b000001ull, 0x1000001f2b000002ull}) {
    Add(main, Remote(w, true));
    Add(newer, Remote(w, true));
  }
  EXPECT_EQ(main.MergeLists(newer, 1, 1), 0);
  scan::ListLock g(main);
  EXPECT_EQ(main.GetCount(), 2u);
  // The marks used during a merge must be back at none, or the next merge would start from stale
  // ones.
  main.ForEach([](CHbaEntry& e) { EXPECT_EQ(e.m_MergeMark, scan::kMarkNone); });
}

struct PruneCase {
  const char* name;
  // Passed on as the second argument of MergeLists: 1 for an in-band list, 0 for an out-of-band
  // one.
  int inBand;
  bool handle;
  int32_t proxyOnly;
  bool stays;
  int changed;
  // Compared only for a port that stays.
  int32_t proxyOnlyAfter;
  friend void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }
};

class Prune : public ::testing::TestWithParam<PruneCase> {};

TEST_P(Prune, APortTheNewerListLacks) {
  const PruneCase& c = GetParam();
  CHostroster main, newer;
  Add(main, Remote(0x1000001f2b000001, c.handle, c.proxyOnly));
  Add(main, Remote(0x1000001f2b000002, true));
  // The second port is in both lists, so the first one is the only difference and alone decides
  // the result.
  Add(newer, Remote(0x1000001f2b000002, true));
  EXPECT_EQ(main.MergeLists(newer, c.inBand, 1), c.changed);
  // Has releases its lock on return, before the block below takes it again. The ASSERT protects
  // the pointer used there.
  ASSERT_EQ(Has(main, 0x1000001f2b000001), c.stays);
  if (c.stays) {
    scan::ListLock g(main);
    EXPECT_EQ(main.FindEntry(Wwn(0x1000001f2b000001))->ProxyOnly, c.proxyOnlyAfter);
  }
}

// A port leaves once neither way of discovery sees it. The in-band merge that misses it sets
// ProxyOnly from 0 to 1 and reports no change; an out-of-band merge that then misses it too drops
// it and returns 1. The first and the last row are these two steps.
INSTANTIATE_TEST_SUITE_P(
    Lists, Prune,
    ::testing::Values(PruneCase{"InBandKeepsAPortWithAHostAddressAsProxyOnly", 1, true, 0, true, 0, 1},
                      PruneCase{"InBandDropsAPortWithoutOne", 1, false, 0, false, 1, 0},
                      PruneCase{"OutOfBandKeepsAPortSeenInBand", 0, true, 0, true, 0, 0},
                      PruneCase{"OutOfBandDropsAProxyOnlyPort", 0, true, 1, false, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lists, InBandPruneKeepsALocalAdapterAboveItsTemperature) {
  CHostroster main, newer;
  CHbaEntry hot = Local(0x1000001f2b000001);
  // The newer list is empty and this port has no host address, which is the case that drops a port
  // in the table above. The link state is what keeps it.
  hot.LinkStatus = scan::kLinkOverTemperature;
  Add(main, hot);
  EXPECT_EQ(main.MergeLists(newer, 1, 1), 0);
  EXPECT_TRUE(Has(main, 0x1000001f2b000001));
}

TEST(Lists, AnAdapterAboveItsTemperatureKeepsItsOldPicture) {
  CHbaEntry old = Local(0x1000001f2b000001);
  old.AddVPort(scan::CVPortEntry(std::vector<uint8_t>(scan::kVPortRecordBytes, 0x21).data()));
  // Differs from the old entry in host name and has neither targets nor virtual ports, so each of
  // the three checks below would notice if it were taken over. Only the link state moves, and that
  // alone makes the result 1.
  CHbaEntry hot(Info(0x1000001f2b000001, "CHANGED"), 1, nullptr, 0, nullptr);
  hot.LinkStatus = scan::kLinkOverTemperature;
  EXPECT_EQ(old.UpdateFrom(hot), 1);
  EXPECT_EQ(old.LinkStatus, scan::kLinkOverTemperature);
  EXPECT_EQ(old.HostName(), "HOSTA");
  EXPECT_EQ(old.TargetCount(), 1u);
  EXPECT_EQ(old.VPortCount(), 1u);
}

TEST(Lists, AnUpdateTakesWhatChanged) {
  CHbaEntry held = Local(0x1000001f2b000001);
  CHbaEntry newer = Local(0x1000001f2b000001);
  EXPECT_EQ(held.UpdateFrom(newer), 0);
  // Three kinds of difference at once: a target, a plain field and a virtual function. The target
  // is added to the one Local gave, hence 2 afterwards.
  newer.AddFcTarget(Target(0x3000000000000009));
  newer.TargetBindType = 2;
  newer.AddVf(Wwn(0x0000000000000101));
  EXPECT_EQ(held.UpdateFrom(newer), 1);
  EXPECT_EQ(held.TargetCount(), 2u);
  EXPECT_EQ(held.TargetBindType, 2u);
  EXPECT_EQ(held.VfCount(), 1u);
  // A kind byte alone is no change of the host address.
  RM_HostAddr address{RM_HOSTADDR_KIND_CIM, 0, 5988, {10, 0, 0, 1}};
  held.ProxyAddress = address;
  address.kind = RM_HOSTADDR_KIND_TCP;
  newer.ProxyAddress = address;
  // The earlier update has already levelled everything else, so the two entries differ here in the
  // kind byte only.
  EXPECT_EQ(held.UpdateFrom(newer), 0);
}

TEST(Lists, TwoMappingsOfOneTargetPortLeaveOneTarget) {
  CHbaEntry e(Info(0x1000001f2b000001), 1, nullptr, 0, nullptr);
  e.AddFcTarget(Target(0x3000000000000001, 2, 0));
  // Same port WWN, different last argument: targets are told apart by their port and not by the
  // mapping.
  e.AddFcTarget(Target(0x3000000000000001, 2, 1));
  EXPECT_EQ(e.TargetCount(), 1u);
}

TEST(Lists, ISCSITargetsSortBeforeFcTargetsAndByName) {
  HBA_info2_V4 info = Info(0x1000001f2b000001);
  info.Flags = scan::kFlagIscsi;
  CHbaEntry e(info, 1, nullptr, 0, nullptr);
  // Added in the wrong order on purpose; the list itself must sort them.
  e.AddIscsiTarget(scantest::IscsiTarget("iqn.b", 0).data());
  e.AddIscsiTarget(scantest::IscsiTarget("iqn.a", 0).data());
  const std::vector<scan::CTargetEntry> targets = e.CopyTargets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].Name(), "iqn.a");
  EXPECT_EQ(targets[1].Name(), "iqn.b");
}

TEST(Lists, AnInitiatorNameIsKeptToItsFirst255Characters) {
  const std::string longName(300, 'n');
  scan::CDiscISCSINames names;
  // The second name is null and must read back as absent, not as an empty text. The first is cut
  // from 300 to 255 characters.
  names.Set(longName.c_str(), nullptr, "alias");
  ASSERT_TRUE(names.Initiator().has_value());
  EXPECT_EQ(*names.Initiator(), std::string(255, 'n'));
  EXPECT_FALSE(names.DefaultName().has_value());
}

TEST(Lists, TheCurrentEntryCanBeRemovedDuringAWalk) {
  CHostroster list;
  for (uint64_t w = 1; w <= 4; ++w) Add(list, Remote(0x1000001f2b000000 + w, true));
  scan::ListLock g(list);
  std::vector<uint64_t> walked;
  for (CHbaEntry* e = list.GetFirst(); e != nullptr; e = list.GetNext()) {
    walked.push_back(e->Key() & 0xFF);
    // Removes keys 2 and 4, one in the middle and one at the end. GetNext must go on from the
    // removed place without skipping 3, and must end after 4. The entry is not touched after its
    // removal.
    if ((e->Key() & 1) == 0) list.RemoveCurrent();
  }
  EXPECT_EQ(walked, (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(list.GetCount(), 2u);
}

TEST(Lists, ACopyOfAnEntryCarriesItsLists) {
  CHbaEntry e = Local(0x1000001f2b000001);
  e.AddVf(Wwn(0x0000000000000102));
  e.AddVf(Wwn(0x0000000000000101));
  const CHbaEntry copy(e);
  EXPECT_EQ(copy.TargetCount(), 1u);
  const std::vector<HBA_WWN> vfs = copy.CopyVfs();
  ASSERT_EQ(vfs.size(), 2u);
  // The virtual functions were added as 0x102 and 0x101, so the lower one coming first shows that
  // they are kept sorted.
  EXPECT_EQ(scan::WwnKey(vfs[0]), 0x101u);
}

}  // namespace
