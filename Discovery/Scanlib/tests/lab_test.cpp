// End to end: the engine over the real management library and the
// simulated host of the default lab.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <set>

#include "ScanTest.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "scan/Entries.h"
#include "simhw/Fabric.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace {

using scantest::Reasons;

// The port WWNs of the lab's Fibre Channel ports and FCoE functions, with
// their target ports.
std::map<uint64_t, std::set<uint64_t>> FcPorts(const simhw::Lab& lab) {
  std::map<uint64_t, std::set<uint64_t>> ports;
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions) {
        // Functions of other kinds have no place in this map, so the tests compare them by the
        // library's list or by feature flags.
        if (f.kind != simhw::FunctionKind::Fc && f.kind != simhw::FunctionKind::Fcoe) continue;
        // Indexing creates the key even for a function without targets, so such a port is still
        // expected in the picture, with an empty set.
        std::set<uint64_t>& targets = ports[simhw::wwnValue(f.fc.wwpn)];
        for (const simhw::Target& t : f.fc.targets) targets.insert(simhw::wwnValue(t.wwpn));
      }
  return ports;
}

// The port WWNs of this host's boards as the management library lists them.
std::set<uint64_t> PortsOfTheLibrary() {
  uint32_t boards[256];
  uint32_t count = 256;
  std::set<uint64_t> ports;
  // The count goes in as the room in boards and comes back as the number filled. A failure gives
  // an empty set, which then differs from the engine's list.
  if (RM_GetAllLocalHBAInstances(&count, boards) != 0) return ports;
  for (uint32_t i = 0; i < count; ++i) {
    RM_LocalPortEntry entry{};
    entry.BoardNumber = boards[i];
    HBA_info2_V4 info{};
    // A board whose information cannot be read is left out and does not end the loop.
    if (RM_GetLocalHBAInfoV4(&entry, &info) == 0) ports.insert(scan::WwnKey(info.PortWWN));
  }
  return ports;
}

// A copy of the engine's list keyed by port WWN as an integer, so tests can compare it with sets
// built from the lab.
struct Picture {
  std::map<uint64_t, hba_discovery_info_V3> ports;
  std::map<uint64_t, std::set<uint64_t>> targets;
  std::map<uint64_t, uint32_t> vports;
};

Picture Walk() {
  Picture p;
  hba_discovery_info_V3 record{};
  // The return value says whether the record was filled, so the loop body does not run at all on
  // an empty list.
  for (uint32_t more = HBADisc_GetFirstHbaV3(&record); more != 0; more = HBADisc_GetNextHbaV3(&record)) {
    const uint64_t wwn = scan::WwnKey(record.HbaInfo.PortWWN);
    p.ports[wwn] = record;
    // One more than announced, so the buffer has an element even for a port with no targets.
    std::vector<RM_NodeInfoEntry> targets(record.NumTargetMappings + 1);
    uint32_t count = static_cast<uint32_t>(targets.size());
    HBADisc_GetTargetMappings(record.HbaInfo.PortWWN, targets.data(), &count);
    // A port without targets gets no key in targets, unlike in ports and vports; readers must
    // check for the key first.
    for (uint32_t i = 0; i < count; ++i) p.targets[wwn].insert(scan::WwnKey(targets[i].FcpId.PortWWN));
    p.vports[wwn] = record.NumVPorts;
  }
  return p;
}

class Lab : public ::testing::Test {
 protected:
  void SetUp() override {
    scantest::PrepareLabHost(simhw::defaultLab());
    scantest::SetLogMode(0xFFFFFFFF);
    // Read back after the host is prepared, so the expectations are taken from the lab in force.
    lab_ = simhw::currentLab();
  }
  void TearDown() override {
    // The engine is stopped before the callback is withdrawn and before the fixture goes, since
    // the registered callback works on reasons_.
    HBADisc_Terminate();
    HBADisc_RegisterCallBack(nullptr, 0, nullptr);
  }
  // The end of a cycle (not an intermediate update: waits of the library
  // move the clock on, so a forced cycle may send those first).
  bool WaitCycleEnds(size_t n) {
    // Works on a snapshot of the reasons seen so far and counts from the start of the test, so the
    // second cycle is awaited with 2 and not with 1.
    auto ends = [&] {
      const std::vector<uint32_t> seen = reasons_.Seen();
      return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](uint32_t r) { return r != HBADISC_REASON_INTERMEDIATE; }));
    };
    // Real time, as this fixture installs no fake clock. The 60 seconds are only a ceiling; the
    // wait polls every 2 milliseconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ends() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Counted once more after the loop, so a cycle that ends right at the deadline still passes.
    return ends() >= n;
  }
  bool WaitReasons(size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reasons_.Count() < n && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return reasons_.Count() >= n;
  }
  simhw::Lab lab_;
  Reasons reasons_;
};

TEST_F(Lab, TheFirstCycleListsEveryPortOfTheHost) {
  const auto fc = FcPorts(lab_);
  // The lowest WWN of the map, which needs a lab with at least one Fibre Channel or FCoE port.
  const uint64_t vportOwner = fc.begin()->first;
  simhw::fabric::VirtualPort vport;
  vport.wwpn = simhw::wwnFromValue(0x2400001f2b000f01);
  vport.wwnn = simhw::wwnFromValue(0x2500001f2b000f01);
  uint32_t scsiPort = 0;
  for (const simhw::Adapter& a : lab_.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.scsiPort >= 0 && simhw::wwnValue(f.fc.wwpn) == vportOwner) scsiPort = static_cast<uint32_t>(f.scsiPort);
  // Added before the engine starts, because the first cycle must already report it. The loop above
  // found the SCSI port of the function that owns the chosen WWN; a negative number is ruled out
  // before the cast to unsigned.
  simhw::fabric::addVirtualPort(scsiPort, vport);

  HBADisc_RegisterCallBack(&Reasons::Callback, HBADISC_FILTER_ALL, &reasons_);
  HBADisc_StartupEx(0, 0xFFFFFFFF, 0);
  ASSERT_TRUE(WaitCycleEnds(1));
  // The change bit is copied from the actual value into the expected one, so the first cycle may
  // report a change or not; the other bits must be exactly forced and no-change.
  EXPECT_EQ(reasons_.Seen().back(), HBADISC_REASON_FORCED | HBADISC_REASON_NO_CHANGE | (reasons_.Seen().back() & HBADISC_REASON_CHANGE));
  const Picture p = Walk();
  EXPECT_EQ(PortsOfTheLibrary(), [&] {
    std::set<uint64_t> listed;
    for (const auto& [wwn, record] : p.ports) listed.insert(wwn);
    return listed;
  }());
  for (const auto& [wwn, targets] : fc) {
    // Must be an ASSERT, since the lookups with at() below would throw for a missing port.
    ASSERT_EQ(p.ports.count(wwn), 1u) << scan::WwnText(scantest::Wwn(wwn));
    EXPECT_EQ(p.ports.at(wwn).localPort, 1);
    EXPECT_EQ(p.targets.count(wwn) ? p.targets.at(wwn) : std::set<uint64_t>{}, targets) << scan::WwnText(scantest::Wwn(wwn));
  }
  EXPECT_EQ(p.vports.at(vportOwner), 1u);
  uint32_t iscsi = 0, nic = 0, vfs = 0;
  for (const auto& [wwn, record] : p.ports) {
    iscsi += (record.SpecialFeatures & RM_INFO_FLAG_ISCSI) ? 1 : 0;
    nic += (record.SpecialFeatures & RM_INFO_FLAG_NIC) ? 1 : 0;
    vfs += record.NumVFuncs;
  }
  EXPECT_EQ(iscsi, 2u);
  EXPECT_EQ(nic, 2u);  // the flash-object family's NIC functions
  EXPECT_GT(vfs, 0u);
}

TEST_F(Lab, ATargetAddedToTheLabShowsInTheNextCycle) {
  HBADisc_RegisterCallBack(&Reasons::Callback, HBADISC_FILTER_ALL, &reasons_);
  HBADisc_StartupEx(0, 0xFFFFFFFF, 0);
  ASSERT_TRUE(WaitCycleEnds(1));
  simhw::Lab changed = lab_;
  // A reference into the copy: the target pushed through it is part of what changeLab receives,
  // while lab_ keeps the old state.
  simhw::Function& fc0 = changed.adapters[0].ports[0].functions[0];
  simhw::Target added;
  added.wwpn = simhw::wwnFromValue(0x3000000000099901);
  added.wwnn = simhw::wwnFromValue(0x3100000000099901);
  added.portId = 0x010f00;
  added.scsiTarget = 7;
  added.luns.push_back(simhw::Lun{});
  fc0.fc.targets.push_back(added);
  simhw::changeLab(changed);
  ASSERT_EQ(HBADisc_StartDiscoveryCycle(), 1u);
  ASSERT_TRUE(WaitCycleEnds(2));
  EXPECT_EQ(Walk().targets.at(simhw::wwnValue(fc0.fc.wwpn)).count(0x3000000000099901), 1u);
  // A further cycle over the unchanged lab, to show that the new target is reported as a change
  // once.
  ASSERT_EQ(HBADisc_StartDiscoveryCycle(), 1u);
  ASSERT_TRUE(WaitCycleEnds(3));
  const std::vector<uint32_t> seen = reasons_.Seen();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](uint32_t r) { return r != HBADISC_REASON_INTERMEDIATE; }), 3);
  EXPECT_EQ(seen.back(), HBADISC_REASON_FORCED | HBADISC_REASON_NO_CHANGE);
  // The reason before the last belongs to the second cycle: forced, with the change bit and the
  // no-change bit both set. This also requires that the third cycle sent no intermediate update,
  // which would stand in that place.
  EXPECT_EQ(seen[seen.size() - 2], HBADISC_REASON_FORCED | HBADISC_REASON_CHANGE | HBADISC_REASON_NO_CHANGE);
}

}  // namespace
