#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ApiTestSupport.h"
#include "core/FeatureList.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/version.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

struct SizeRow {
  uint32_t type;
  uint32_t size;
  uint32_t status;
  uint32_t sizeAfter;
  const char* text;  // null: buffer unchanged
};

TEST(GetVersion, TextsAndTheSizeRule) {
  const SizeRow rows[] = {
      {101, 11, 255, 11, nullptr},         {101, 12, 0, 11, "11.4.204.11"}, {102, 64, 0, 11, "11.4.204.11"},
      {103, 64, 0, 11, "11.4.204.11"},     {108, 64, 0, 5, "2.1a0"},        {108, 5, 255, 5, nullptr},
      {109, 64, 11, 64, nullptr},          {100, 64, 11, 64, nullptr},
  };
  for (const SizeRow& r : rows) {
    SCOPED_TRACE(testing::Message() << r.type << " size " << r.size);
    char text[64];
    std::memset(text, 'x', sizeof text);
    text[63] = '\0';
    uint32_t size = r.size;
    EXPECT_EQ(RM_GetVersion(r.type, text, &size), r.status);
    EXPECT_EQ(size, r.sizeAfter);
    if (r.text)
      EXPECT_STREQ(text, r.text);
    else
      EXPECT_EQ(text[0], 'x');
  }
  uint32_t size = 64;
  EXPECT_EQ(RM_GetVersion(101, nullptr, &size), 4u);
  char zdl[64] = {};
  size = sizeof zdl;
  EXPECT_EQ(RM_GetVersion(104, zdl, &size), 0u);
  EXPECT_GT(std::strlen(zdl), 0u);
}

class ComponentVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    common_ = apitest::InstallProduct() / "Common";
    fs::create_directories(common_);
  }
  fs::path common_;
};

TEST_F(ComponentVersions, StampedLibraryGivesItsVersionAndAnUnstampedFileGives28) {
  fs::copy_file(kvttest::stageDir() / "Common" / "libnoda.so", common_ / "libnoda.so");
  char text[32] = {};
  uint32_t size = sizeof text;
  ASSERT_EQ(RM_GetNodaLibraryVersion(text, &size), 0u);
  EXPECT_EQ(std::string(text), plat::versionText(plat::buildVersion()));
  EXPECT_EQ(size, std::strlen(text));

  fs::remove(common_ / "libnoda.so");
  std::ofstream(common_ / "libnoda.so") << "no stamp in here";
  size = sizeof text;
  EXPECT_EQ(RM_GetNodaLibraryVersion(text, &size), 28u);
  EXPECT_EQ(size, 0u);

  size = sizeof text;
  EXPECT_EQ(RM_GetRMAgentVersion(text, &size), 28u) << "no agent installed";
  EXPECT_EQ(RM_GetVersionFromWinFile(nullptr, text, &size), 4u);
}

// Components are read from the whole install folder only. Without the
// setting the names would be taken in the current folder, and a setting
// too long for a path would be cut into another folder's name: stamped
// files placed there are not reported.
TEST_F(ComponentVersions, WithoutTheWholeInstallFolderNoComponentIsRead) {
  const std::string tooLong = "C:\\" + std::string(200, 'a') + "\\" + std::string(60, 'b') + "\\";
  const std::string cut = tooLong.substr(0, plat::kMaxPath - 1);
  struct Row {
    const char* name;
    std::optional<std::string> install;  // nullopt: no setting
    fs::path stray;                      // where the names would be taken
  };
  const fs::path current = plat::hostPath("C:\\work");
  const Row rows[] = {
      {"no setting", std::nullopt, current / ""},
      {"setting cut to a path", tooLong, plat::hostPath(cut)},
  };
  const fs::path stamped = kvttest::stageDir() / "Common" / "libnoda.so";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.install)
      plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, *r.install);
    else
      plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, plat::kInstallDirValue).commit();
    const fs::path strayFolder = r.stray.parent_path();
    const std::string strayPrefix = r.stray.filename().string();
    fs::create_directories(strayFolder / (strayPrefix + "Common"));
    fs::copy_file(stamped, strayFolder / (strayPrefix + "Common") / "libnoda.so", fs::copy_options::overwrite_existing);
    fs::copy_file(stamped, strayFolder / (strayPrefix + "Hostagent"), fs::copy_options::overwrite_existing);
    fs::create_directories(current);
    const fs::path before = fs::current_path();
    fs::current_path(current);

    char text[32] = "untouched";
    uint32_t size = sizeof text;
    EXPECT_EQ(RM_GetNodaLibraryVersion(text, &size), 28u);
    EXPECT_EQ(size, 0u);
    size = sizeof text;
    EXPECT_EQ(RM_GetRMAgentVersion(text, &size), 28u);
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(text, "untouched");
    fs::current_path(before);
  }
}

TEST_F(ComponentVersions, AllVersionsMarkWhatCannotBeRead) {
  // An earlier test of this process may have started the interface
  // library, whose start keeps its version in the process's record.
  core::GetNodaVersionBuffer()[0] = '\0';
  char versions[RM_VERSION_TEXT_COUNT * RM_VERSION_TEXT_BYTES];
  std::memset(versions, 'x', sizeof versions);
  EXPECT_EQ(LRM_GetAllVersions(versions), 0u);
  auto field = [&](int i) { return std::string(versions + i * RM_VERSION_TEXT_BYTES); };
  EXPECT_EQ(field(RM_VERSION_CLI), "11.4.204.11");
  EXPECT_EQ(field(RM_VERSION_DISCOVERY), "11.4.204.11");
  EXPECT_EQ(field(RM_VERSION_NODA), "Not Available") << "the interface library was never started";
  EXPECT_EQ(field(RM_VERSION_NODA_LIBRARY), "Not Available");
  EXPECT_EQ(field(RM_VERSION_AGENT), "Not Available");
}

TEST(AdapterType, KnownFamiliesHaveAModelName) {
  char name[80];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(RM_GetAdapterType(0x9999, name), 4u);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(RM_GetAdapterType(0xF100, name), 0u);
  EXPECT_GT(std::strlen(name), 0u);
  EXPECT_EQ(RM_GetAdapterType(0x0720, name), 0u) << "a converged family";
}

}  // namespace
