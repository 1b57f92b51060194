// The engine at scale: a host of 256 boards, and a picture of 10,000 ports
// of 250 hosts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScanTest.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "scan/Engine.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace {

using scan::CHbaEntry;
using scan::CHostroster;

constexpr uint32_t kHosts = 250;
constexpr uint32_t kPortsPerHost = 40;

// Port p of remote host h, reachable only through that host.
CHbaEntry RemotePort(uint32_t h, uint32_t p) {
  HBA_info2_V4 info{};
  // Host and port number each take a byte of the WWN, so both must stay below 256 for the ports to
  // be distinct: host 17, port 3 gives 0x1000001f2b001103.
  info.PortWWN = scantest::Wwn(0x1000001f2b000000ull | uint64_t{h} << 8 | p);
  std::snprintf(info.cName, sizeof info.cName, "HOST%u", h);
  const RM_HostAddr handle{RM_HOSTADDR_KIND_TCP, RM_HOSTADDR_TABLE_FORM, 0, {0, 0, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)}};
  CHbaEntry e(info, 0, &handle, 1, nullptr);
  for (uint64_t t = 0; t < 4; ++t) e.AddFcTarget(scantest::Target(0x3000000000000000ull | uint64_t{h} << 16 | p << 8 | t));
  return e;
}

// Takes the list's lock itself for the whole fill. The default skipHost equals kHosts, a number
// the loop never reaches, so no host is left out.
void Fill(CHostroster& list, uint32_t skipHost = kHosts) {
  scan::ListLock g(list);
  for (uint32_t h = 0; h < kHosts; ++h)
    for (uint32_t p = 0; p < kPortsPerHost && h != skipHost; ++p) list.AddEntry(RemotePort(h, p));
}

TEST(Scale, AnOutOfBandMergeWithoutOneHostRemovesJustItsPorts) {
  CHostroster main, cycle;
  Fill(main);
  Fill(cycle, 17);
  // The cycle's list lacks the 40 ports of host 17, so 9,960 of the 10,000 remain.
  EXPECT_EQ(main.MergeLists(cycle, 0, 1), 1);
  scan::ListLock g(main);
  EXPECT_EQ(main.GetCount(), (kHosts - 1) * kPortsPerHost);
  // RemotePort builds the same WWN for the same numbers, which makes a fresh entry good enough as
  // a search key.
  EXPECT_EQ(main.FindEntry(RemotePort(17, 0).Wwn()), nullptr);
  EXPECT_NE(main.FindEntry(RemotePort(18, 0).Wwn()), nullptr);
}

class ScalePicture : public scantest::EngineTest {
 protected:
  // Replaces the base SetUp without calling it. The walk's exact count needs a picture that holds
  // no ports besides the filled ones.
  void SetUp() override {
    scantest::InstallProduct();
    scantest::SetLogMode(0);
  }
};

TEST_F(ScalePicture, AWalkOf10000PortsOf250Hosts) {
  Start(0);
  ASSERT_TRUE(WaitReasons(1));
  Fill(*scan::Engine().MainList());
  hba_discovery_info_V3 record{};
  uint32_t walked = 0;
  uint64_t targets = 0;
  for (uint32_t more = HBADisc_GetFirstHbaV3(&record); more != 0; more = HBADisc_GetNextHbaV3(&record)) {
    ++walked;
    EXPECT_EQ(record.ProxyOnly, 1);
    RM_NodeInfoEntry list[4];
    // Goes in as the room in the list and comes back as the number of targets, so it is set anew
    // for each port.
    uint32_t count = 4;
    HBADisc_GetTargetMappings(record.HbaInfo.PortWWN, list, &count);
    targets += count;
  }
  EXPECT_EQ(walked, kHosts * kPortsPerHost);
  EXPECT_EQ(targets, uint64_t{kHosts} * kPortsPerHost * 4);
}

// The management library and the simulated host of a generated lab.
TEST(ScaleLab, OneFullCycleOf256FcPortsWithTwoTargetsEach) {
  scantest::PrepareLabHost(simhw::generatedLab({128, 2, simhw::AdapterKind::Fc, 2, 1}));
  scantest::Reasons reasons;
  // Registered before the startup so that no early reason is missed.
  HBADisc_RegisterCallBack(&scantest::Reasons::Callback, HBADISC_FILTER_ALL, &reasons);
  HBADisc_StartupEx(0, 0xFFFFFFFF, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(100);
  auto ended = [&] {
    // Intermediate reasons don't end the wait; the first reason of another kind does.
    for (uint32_t r : reasons.Seen())
      if (r != HBADISC_REASON_INTERMEDIATE) return true;
    return false;
  };
  while (!ended() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ended());
  EXPECT_EQ(scan::Engine().PortThreadCount(), 32u);
  hba_discovery_info record{};
  uint32_t ports = 0, targets = 0;
  for (uint32_t more = HBADisc_GetFirstHba(&record); more != 0; more = HBADisc_GetNextHba(&record)) {
    ++ports;
    targets += record.NumTargetMappings;
  }
  EXPECT_EQ(ports, 256u);
  EXPECT_EQ(targets, 512u);
  HBADisc_Terminate();
  // The callback holds a pointer to the local reasons, so it is removed before they go out of
  // scope.
  HBADisc_RegisterCallBack(nullptr, 0, nullptr);
}

}  // namespace
