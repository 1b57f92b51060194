// End to end: the out-of-band engine over the real management library and
// agents of other roots (their own labs and addresses), listed in the host
// list file of the test's root.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "Fleet.h"
#include "ScanTest.h"
#include "plat/paths.h"
#include "base/Settings.h"
#include "plat/registry.h"
#include "scan/Entries.h"
#include "simhw/Lab.h"

namespace {

using scantest::Fleet;
using scantest::Reasons;

// Counts callback reasons to follow the engine's cycles and compares two maps from port WWN to
// host address, one read from the engine's picture and one built from the fleet. A test writes the
// host list before it starts the engine, waits for a cycle's end, then stops agents, forces
// another cycle and compares again. Waits poll in real time.
const simhw::GeneratedLab kTwoPorts{1, 2, simhw::AdapterKind::Fc, 2, 1};

class Agents : public ::testing::Test {
 protected:
  void SetUp() override {
    scantest::PrepareLabHost(simhw::defaultLab());
    scantest::SetLogMode(0xFFFFFFFF);
  }
  void TearDown() override {
    // Ended first, so that no cycle can still call into reasons_ when the fixture goes.
    HBADisc_Terminate();
    HBADisc_RegisterCallBack(nullptr, 0, nullptr);
  }
  void ListHosts(const std::string& text) {
    std::ofstream(plat::hostPath(std::string(plat::kDefaultInstallFolder) + "hbahosts.lst"), std::ios::binary) << text;
  }
  void Start() {
    // Registered before the start so that the end of the first cycle cannot be missed.
    HBADisc_RegisterCallBack(&Reasons::Callback, HBADISC_FILTER_ALL, &reasons_);
    HBADisc_StartupEx(0, 0, 0);
  }
  // Ends of cycles (not intermediate updates), within a minute of real time.
  size_t Ends() {
    const std::vector<uint32_t> seen = reasons_.Seen();
    // A long cycle may send intermediate reasons before it ends; counting them would let
    // WaitCycleEnds return while ports are still being listed.
    return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](uint32_t r) { return r != HBADISC_REASON_INTERMEDIATE; }));
  }
  bool WaitCycleEnds(size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Ends() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Ends() >= n;
  }
  // The remote ports of the picture by the address of the host each came from.
  static std::map<uint64_t, std::string> RemotePorts() {
    std::map<uint64_t, std::string> ports;
    hba_discovery_info_V3 record{};
    for (uint32_t more = HBADisc_GetFirstHbaV3(&record); more != 0; more = HBADisc_GetNextHbaV3(&record)) {
      // A port without an address, such as one of the test's own host, would have no counterpart
      // in PortsOf.
      if (!record.ProxyIpInfoValid) continue;
      char text[64] = {};
      RM_IPtoStrA(&record.ProxyIpInfoB, text);
      ports[scan::WwnKey(record.HbaInfo.PortWWN)] = text;
    }
    return ports;
  }
  static std::map<uint64_t, std::string> PortsOf(const Fleet& fleet, size_t from, size_t to) {
    std::map<uint64_t, std::string> ports;
    // The range leaves out 'to': 0 and 56 take agents 0 to 55, those still serving after 56 to 63
    // were stopped.
    for (size_t i = from; i < to; ++i)
      for (uint64_t wwn : fleet.Ports(i)) ports[wwn] = fleet.Address(i);
    return ports;
  }
  Reasons reasons_;
};

TEST_F(Agents, AForcedCycleListsTheAgentsPortsAndAStoppedAgentsPortsLeave) {
  Fleet fleet(kvttest::freeTcpPort());
  fleet.Add(2, kTwoPorts);
  fleet.Add(3, kTwoPorts);
  ASSERT_TRUE(fleet.AllServing());
  ListHosts(fleet.HostList());
  Start();
  ASSERT_TRUE(WaitCycleEnds(1));
  EXPECT_EQ(RemotePorts(), PortsOf(fleet, 0, 2));
  fleet.Stop(1);
  ASSERT_EQ(HBADisc_StartDiscoveryCycle(), 1u);
  ASSERT_TRUE(WaitCycleEnds(2));
  EXPECT_EQ(RemotePorts(), PortsOf(fleet, 0, 1));
}

TEST_F(Agents, SixtyFourAgentsOnThirtyTwoThreadsAreListedInOneCycle) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, core::kDiscoveryKey, "MaxOOBThreads", 32);
  Fleet fleet(kvttest::freeTcpPort());
  for (uint32_t i = 1; i <= 64; ++i) fleet.Add(256 + i, kTwoPorts);
  ASSERT_TRUE(fleet.AllServing());
  ListHosts(fleet.HostList());
  Start();
  ASSERT_TRUE(WaitCycleEnds(1));
  // One end shows that the 64 hosts were listed by a single cycle, not gathered over several.
  EXPECT_EQ(Ends(), 1u);
  EXPECT_EQ(RemotePorts(), PortsOf(fleet, 0, 64));
  EXPECT_FALSE(scantest::LogHas("OOB: RM_GetAllNodeAddr returned error"));
  EXPECT_FALSE(scantest::LogHas("OOB: Did not get port attributes"));
  for (size_t i = 56; i < 64; ++i) fleet.Stop(i);
  ASSERT_EQ(HBADisc_StartDiscoveryCycle(), 1u);
  ASSERT_TRUE(WaitCycleEnds(2));
  EXPECT_EQ(RemotePorts(), PortsOf(fleet, 0, 56));
}

}  // namespace
