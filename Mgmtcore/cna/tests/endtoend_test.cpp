// The MAL_ layer over the tree NODA builds for the simulated converged
// controllers of the default lab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cna/mal/MalReaders.h"
#include "cna/maltest/MalTest.h"
#include "cna/maltest/NodaReport.h"
#include "cna/mal/MalValues.h"
#include "cna/mal/NodaAccess.h"
#include "engine/noda_locks.h"
#include "plat/clock.h"
#include "mal_fixture.h"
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

  // The report of the whole tree: every group once, under its path.
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  const uint32_t reported = Dump_NodaTree(0, stream);
  std::fclose(stream);
  const std::string text(data, size);
  std::free(data);
  EXPECT_GT(reported, 1000u);
  EXPECT_EQ(text.rfind("\n/ :\n  NODAServiceVersion=11.4.138.0\n", 0), 0u);
  EXPECT_NE(text.find("\n/Vandrel1 :\n"), std::string::npos);
  EXPECT_EQ(text.find("//"), std::string::npos);

  // The self-test lists the controllers and prints one by its tag.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CRM_MalTest(0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Vandrels:\n Instance=0, Tag=" + std::to_string(controllers[0]) +
                                                         "\n Instance=1, Tag=" + std::to_string(controllers[1]) + "\n");
  const std::string controllerTag = std::to_string(controllers[1]);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CRM_MalTest(0, 20, controllerTag.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  const std::string vkText = testing::internal::GetCapturedStdout();
  EXPECT_EQ(vkText.rfind("Vandrel Properties\n Base Properties\n  ActiveFirmwareVer  = ", 0), 0u) << vkText;
  EXPECT_NE(vkText.find("\n  SerialNumber       = " + lab.adapters[3].serial + "\n"), std::string::npos) << vkText;
  EXPECT_EQ(MAL_NODA_exit(), 0u);
}

// NODA starts on a host without converged controllers (last status 313, a
// tree of ROOT alone): the layer starts too and finds no controller, so the
// manager comes up empty rather than failed.
TEST_F(MalEndToEndTest, StartWithoutConvergedControllersFindsNone) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xE200, 2);
  prepare(b.build());
  char service[256] = "";
  char hierarchy[256] = "";
  ASSERT_EQ(MAL_NODA_init(service, hierarchy), 0u);
  EXPECT_STREQ(service, "0");
  std::vector<int32_t> controllers(1024);
  uint32_t count = 1024;
  ASSERT_EQ(MAL_EnumerateVandrels(&count, controllers.data()), 0u);
  EXPECT_EQ(count, 0u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CRM_MalTest(0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Vandrels:\n No instances found\n");
  EXPECT_EQ(MAL_NODA_exit(), 0u);
}

TEST_F(MalEndToEndTest, StartWhileTheStartLockIsBusyLeavesTheVersions) {
  prepare(simhw::defaultLab());
  coretest::resetSettings();
  coretest::setInstallFolder();
  core::OpenRmLogFile();
  core::RmIniSettings.LOG_MODE = core::kLogMal;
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
  EXPECT_EQ(maltest::RmLogEntries(), (std::vector<std::string>{"MAL_NODA_init:\nERROR: NODA_init: status=14\n"}));
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
}

}  // namespace
