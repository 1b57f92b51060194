// The MAL_ layer over the tree NODA builds for the simulated converged
// controllers of the default lab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "cna/mal/NodaAccess.h"
#include "engine/noda_locks.h"
#include "plat/clock.h"
#include "startup_fixture.h"

namespace {

using namespace mal;

class MalEndToEndTest : public nodatest::StartupTest {};

TEST_F(MalEndToEndTest, StartEnumerateAndReadTheControllers) {
  const simhw::Lab lab = simhw::defaultLab();
  prepare(lab);
  char service[256] = "";
  char hierarchy[256] = "";
  ASSERT_EQ(MAL_NODA_init(service, hierarchy), 0u);
  EXPECT_STREQ(service, "11.4.138.0");
  EXPECT_STREQ(hierarchy, "10.6");

  std::vector<int32_t> controllers(1024);
  uint32_t count = 1024;
  ASSERT_EQ(MAL_EnumerateVandrels(&count, controllers.data()), 0u);
  ASSERT_EQ(count, 2u);
  MalVKProperties vk{};
  ASSERT_EQ(MAL_GetVKProperties(static_cast<uint32_t>(controllers[1]), &vk), 0u);
  EXPECT_EQ(std::string(vk.SerialNumber), lab.adapters[3].serial);

  std::vector<int32_t> ports(1024);
  count = 1024;
  ASSERT_EQ(MAL_EnumerateHbas(static_cast<uint32_t>(controllers[0]), kMalPorts, &count, ports.data()), 0u);
  EXPECT_GE(count, 1u);
  MalPortProperties port{};
  EXPECT_EQ(MAL_GetGroup_PortDiscoveryAndConfiguration(static_cast<uint32_t>(ports[0]), &port), 0u);

  std::vector<int32_t> nics(1024);
  count = 0;
  for (int32_t controller : {controllers[0], controllers[1]}) {
    if (count > 0) break;
    count = 1024;
    ASSERT_EQ(MAL_EnumerateHbas(static_cast<uint32_t>(controller), kMalNicFunctions, &count, nics.data()), 0u);
  }
  ASSERT_GE(count, 1u);
  MalNicProperties nic{};
  EXPECT_EQ(MAL_GetNicPropertiesAndPciIds(static_cast<uint32_t>(nics[0]), &nic), 0u);
  EXPECT_EQ(nic.pci.VendorID, 0x1F2Bu);
  EXPECT_EQ(MAL_NODA_exit(), 0u);
}

TEST_F(MalEndToEndTest, StartWhileTheStartLockIsBusyLeavesTheVersions) {
  prepare(simhw::defaultLab());
  char service[256] = "untouched";
  char hierarchy[256] = "untouched";
  // NODA answers busy without building anything; the layer says 64.
  ASSERT_EQ(NODA_init_lock_take(), 0);
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  EXPECT_EQ(MAL_NODA_init(service, hierarchy), 64u);
  NODA_init_lock_release();
  EXPECT_STREQ(service, "untouched");
  EXPECT_STREQ(hierarchy, "untouched");
}

}  // namespace
