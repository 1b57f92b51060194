// The host-level exports beside the converged-adapter families over a
// started host of the default lab: the connection-cache mode, the address
// table, the flash-object test command and the SES device search.
#include <gtest/gtest.h>

#include <cstring>

#include "ApiTestSupport.h"
#include "mgmtcore/rm_cna.h"

namespace {

constexpr HBA_WWN kCnaHostForeign{{0x10, 0, 0, 0x1f, 0x2b, 0x99, 0x99, 0x99}};

class CnaHost : public apitest::StartedLibrary {};

TEST_F(CnaHost, ConnectionCacheMode) {
  int32_t mode = -1;
  ASSERT_EQ(RM_OOBHandleCacheControl(&mode), 0u);
  EXPECT_EQ(mode, 1) << "cached by default";
  for (const auto& [set, kept] : {std::pair{3, 1}, {0, 0}, {-1, 0}, {1, 1}}) {
    mode = set;
    ASSERT_EQ(RM_OOBHandleCacheControl(&mode), 0u);
    mode = -1;
    ASSERT_EQ(RM_OOBHandleCacheControl(&mode), 0u);
    EXPECT_EQ(mode, kept) << set;
  }
}

TEST_F(CnaHost, OneAddressOneHandle) {
  RM_HostAddrV2 record{{127, 0, 0, 9}, 23333, 0};
  RM_HostAddr first{}, second{};
  ASSERT_EQ(RM_AddOOBAddressToLookupTable(&first, record), 0u);
  ASSERT_EQ(RM_AddOOBAddressToLookupTable(&second, record), 0u);
  EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
  EXPECT_EQ(RM_RemoveOOBAddrFromLookupTable(record), 0u);
  EXPECT_EQ(RM_RemoveOOBAddrFromLookupTable(record), 0u) << "an absent address";
}

// The adapter test is made but not used: another host's port reaches this
// host's operation, which has no board for it (5), not the remote branch.
TEST_F(CnaHost, FlashObjectTestStaysOnThisHost) {
  EXPECT_EQ(RM_KorsitTest(apitest::UnusedAgentAddress(), kCnaHostForeign, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            5u);
}

// The lab's Fibre Channel ports are logged in to a fabric: no SES device is
// looked for behind them.
TEST_F(CnaHost, NoSesSearchBehindAFabricPort) {
  const auto ports = apitest::FcPortWwns(lab_);
  ASSERT_FALSE(ports.empty());
  HBA_WWN device = kCnaHostForeign;
  EXPECT_EQ(RM_GetAdapterFiSpySwitch(ports.front(), &device), 1u);
  EXPECT_EQ(RM_GetAdapterFiSpySwitch(kCnaHostForeign, &device), 1u);
  EXPECT_EQ(std::memcmp(device.wwn, kCnaHostForeign.wwn, 8), 0);
}

}  // namespace
