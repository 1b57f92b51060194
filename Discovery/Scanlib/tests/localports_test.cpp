// The pass over this host's ports: which boards it keeps and when a lite
// cycle must turn into a full one.
#include <gtest/gtest.h>

#include "ScanTest.h"
#include "scan/DiscoLog.h"
#include "scan/LocalPorts.h"

namespace {

using scan::CHostroster;
using scan::CPortInfo;
using scantest::FakeHost;
using scantest::Logged;
using scantest::Target;

// Checks the pass over this host's boards, in its full form that fills a list for the cycle and
// its lite form that compares the boards with the main list. Tests add boards to the fake host,
// run FullPass to fill main_, change something on a port and look at the code LitePass returns,
// which says whether a full cycle is needed. The passes of a test share main_ and the process-wide
// list of discovered ports, so their order matters: a lite pass is measured against what earlier
// passes left.
constexpr uint64_t kFc = 0x1000001f2b000100;
constexpr uint64_t kFc2 = 0x1000001f2b000200;
constexpr uint64_t kNic = 0x1000001f2b000300;
constexpr uint64_t kIscsi = 0x1000001f2b000400;
// A target port of another maker, and one carrying the maker's OUI.
constexpr uint64_t kOtherTarget = 0x3000000000000011;
// Its third to fifth bytes are 00:1f:2b, as in the board WWNs above; in kOtherTarget they are
// zero.
constexpr uint64_t kMakerTarget = 0x1000001f2b000011;

class LocalPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    scantest::InstallProduct();
    // Selects every message class, as several tests look for a logged line.
    scantest::SetLogMode(0xFFFFFFFF);
    // The list of discovered ports lives for the process: each test starts
    // with the empty one a process starts with.
    std::lock_guard<core::CKvtThreadLock> g(scan::DiscoveredPorts().Lock());
    scan::DiscoveredPorts().Entries().clear();
    scan::DiscoveredPorts().SetChanged(0);
  }
  // A full pass that fills the main list, as a full cycle's merge would.
  void FullPass() {
    CHostroster cycle;
    // An ASSERT in a helper leaves only the helper; the test itself runs on after the failure.
    ASSERT_EQ(pass_.BuildDiscoPortsList(&main_, &cycle, nullptr, 0, 0), scan::kPassUnchanged);
    main_.MergeLists(cycle, 1, 1);
  }
  // Has no cycle list, since a lite pass works on the main list. The generation is raised before
  // the call, so the first pass gets 1 and no number comes twice in a test.
  int LitePass() { return pass_.BuildDiscoPortsList(&main_, nullptr, nullptr, 1, ++generation_); }
  bool Seen(uint64_t wwn) {
    std::lock_guard<core::CKvtThreadLock> g(scan::DiscoveredPorts().Lock());
    return scan::DiscoveredPorts().Entries().count(wwn) != 0;
  }

  plat::FakeClock clock_;
  // Must follow clock_, whose reference it holds.
  plat::ScopedClock scope_{clock_};
  scantest::ScriptedLibrary library_;
  CPortInfo pass_;
  CHostroster main_;
  uint32_t generation_ = 0;
};

TEST_F(LocalPorts, ABoardBusyThreeTimesIsSkipped) {
  // Three busy answers use up the tries for this board. The pass still succeeds and goes on to
  // board 1, the only one counted.
  FakeHost::Get().AddBoard(0, kFc).infoStatuses = std::deque<uint32_t>(3, kStatusAdapterBusy);
  FakeHost::Get().AddBoard(1, kFc2);
  CHostroster cycle;
  EXPECT_EQ(pass_.BuildDiscoPortsList(&main_, &cycle, nullptr, 0, 0), scan::kPassUnchanged);
  EXPECT_TRUE(Logged("RM_GetLocalHBAInfo for local HBA board number 0 locked, skipping HBA"));
  EXPECT_EQ(pass_.BoardCount(), 1u);
  scan::ListLock g(cycle);
  EXPECT_EQ(cycle.GetCount(), 1u);
  EXPECT_NE(cycle.FindEntry(scantest::Wwn(kFc2)), nullptr);
}

TEST_F(LocalPorts, ABoardBusyTwiceIsRead) {
  // One busy answer less than in the test above: the third try succeeds and the board is kept.
  FakeHost::Get().AddBoard(0, kFc).infoStatuses = std::deque<uint32_t>(2, kStatusAdapterBusy);
  CHostroster cycle;
  pass_.BuildDiscoPortsList(&main_, &cycle, nullptr, 0, 0);
  EXPECT_EQ(pass_.BoardCount(), 1u);
}

TEST_F(LocalPorts, ALinkChangeEndsTheLitePassBeforeLaterBoards) {
  FakeHost::Get().AddBoard(0, kFc);
  FakeHost::Get().AddBoard(1, kFc2);
  FullPass();
  FakeHost::Get().Port(kFc).link = 0x0602;
  // Forgets the calls of the full pass, so the count of 1 below is the lite pass alone: it read
  // board 0 and stopped before board 1.
  FakeHost::Get().ClearCalls();
  EXPECT_EQ(LitePass(), scan::kPassLinkChanged);
  EXPECT_EQ(FakeHost::Get().Calls("GetLocalHBAInfoV4"), 1u);
  // A pass that ended early leaves no list of ports behind.
  EXPECT_EQ(pass_.Ports(), nullptr);
}

TEST_F(LocalPorts, AChangedNumberOfVirtualFunctionsTurnsTheCycleFull) {
  scantest::FakePort& nic = FakeHost::Get().AddBoard(0, kNic, scan::kFlagConverged | scan::kFlagNic);
  nic.vfs = {scantest::Wwn(1), scantest::Wwn(2), scantest::Wwn(3), scantest::Wwn(4)};
  FullPass();
  {
    scan::ListLock g(main_);
    // The functions are entered by hand, because the lite pass compares the number on the port
    // with the number in the main entry. Four against four is no change; the two added later make
    // it six against four.
    for (const HBA_WWN& vf : FakeHost::Get().Port(kNic).vfs) main_.FindEntry(scantest::Wwn(kNic))->AddVf(vf);
  }
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);
  FakeHost::Get().Port(kNic).vfs.push_back(scantest::Wwn(5));
  FakeHost::Get().Port(kNic).vfs.push_back(scantest::Wwn(6));
  EXPECT_EQ(LitePass(), scan::kPassVfCountChanged);
  EXPECT_TRUE(Logged(scantest::WithWwn(kNic, "Port VFCount changed. Doing full rediscovery")));
  FakeHost::Get().Port(kNic).vfStatuses = {kStatusError};
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);  // a list that cannot be read is no change
}

TEST_F(LocalPorts, TargetPortsOfOtherMakersDecideWhetherALitePassSuffices) {
  FakeHost::Get().AddBoard(0, kFc).targets = {Target(0x3000000000000001)};
  FullPass();
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);
  FakeHost::Get().Port(kFc).targets.push_back(Target(kOtherTarget));
  EXPECT_EQ(LitePass(), scan::kPassTargetsChanged);
  EXPECT_TRUE(Logged(scantest::WithWwn(kOtherTarget, "Adding non-Korvat port discovered ports list")));
  // The difference was taken into the discovered list when it was reported, so the same targets do
  // not ask for a full cycle twice. The removal below behaves alike: reported once, then quiet.
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);
  FakeHost::Get().Port(kFc).targets.pop_back();
  EXPECT_EQ(LitePass(), scan::kPassTargetsChanged);
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);
}

TEST_F(LocalPorts, ATargetPortOfTheMakerIsNeverListed) {
  FakeHost::Get().AddBoard(0, kFc).targets = {Target(kMakerTarget)};
  FullPass();
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);
  // The return value alone could not tell an ignored target from one already listed, so the list
  // is checked too.
  EXPECT_FALSE(Seen(kMakerTarget));
}

TEST_F(LocalPorts, AnISCSITargetThatDisconnectedChangesThePictureNotTheCycle) {
  scantest::FakePort& iscsi = FakeHost::Get().AddBoard(0, kIscsi, scan::kFlagConverged | scan::kFlagIscsi);
  iscsi.initiator = "iqn.2024-01.com.korvat:host";
  iscsi.alias = "host";
  iscsi.iscsiTargets = {scantest::IscsiTarget("iqn.target", scan::kIscsiHasSessions | scan::kIscsiConnected)};
  FullPass();
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);
  EXPECT_EQ(main_.IsChanged(), 1);  // the first lite pass reads the targets the full one left to the threads
  // The sessions bit stays and the connected bit goes, which is logged as disconnected.
  FakeHost::Get().Port(kIscsi).iscsiTargets = {scantest::IscsiTarget("iqn.target", scan::kIscsiHasSessions)};
  // The change is carried by the main list's changed flag and not by the return value, so no full
  // cycle follows.
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);
  EXPECT_TRUE(Logged(scantest::WithWwn(kIscsi, "Target iqn.target state changed - new state=disconnected")));
  EXPECT_EQ(main_.IsChanged(), 1);
  EXPECT_EQ(LitePass(), scan::kPassUnchanged);
  // The flag describes the latest pass: a pass that finds nothing new sets it back to 0.
  EXPECT_EQ(main_.IsChanged(), 0);
}

TEST_F(LocalPorts, AnISCSIFunctionWhoseNamesCannotBeReadIsLeftOut) {
  FakeHost::Get().AddBoard(0, kIscsi, scan::kFlagConverged | scan::kFlagIscsi).namesStatus = kStatusError;
  CHostroster cycle;
  pass_.BuildDiscoPortsList(&main_, &cycle, nullptr, 0, 0);
  // The board itself answered, but without its names the function is not counted.
  EXPECT_EQ(pass_.BoardCount(), 0u);
  EXPECT_TRUE(Logged(scantest::WithWwn(kIscsi, "Local port Could not get iSCSI names (error 1)")));
}

}  // namespace
