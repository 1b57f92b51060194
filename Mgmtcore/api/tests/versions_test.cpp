#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ApiTestSupport.h"
#include "mgmtcore/rm_api.h"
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

TEST_F(ComponentVersions, AllVersionsMarkWhatCannotBeRead) {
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
