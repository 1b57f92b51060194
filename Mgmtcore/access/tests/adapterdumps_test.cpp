#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AdapterFakes.h"
#include "access/ConfigRegions.h"
#include "access/HiddenCommands.h"
#include "access/AdapterDumps.h"
#include "plat/host.h"
#include "plat/registry.h"

namespace {

using namespace kvtaccess;
using plat::reg::Hive;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An older board whose regions 0 to 32 all hold 1024 bytes of their number.
class SecretCommandTest : public ::testing::Test {
 protected:
  accesstest::FakeCore core{{accesstest::Board(accesstest::kOlderFcDevice, 0xF100)}};
  accesstest::FakeZdl zdl;
  void SetUp() override {
    plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
    zdl.ex = [](uint8_t* mb, uint32_t* data, uint32_t, uint32_t outLen) {
      const uint32_t region = accesstest::Le32(mb + 8) & 0xFFFF;
      if (region == 5) return 1;
      std::memset(data, static_cast<int>(region), 4 * outLen);
      accesstest::PutLe32(mb + 16, 4 * outLen);
      return 0;
    };
    zdl.classic = [](uint8_t* mb) {
      if (mb[1] == MBX_DUMP) {
        accesstest::PutLe32(mb + 16, 8);  // two words returned
        accesstest::PutLe32(mb + 20, 0xCAFEF00D);
        accesstest::PutLe32(mb + 24, 0x12345678);
        return 0;
      }
      if (mb[1] == MBX_READ_NV_PARMS) {
        std::memset(mb + 20, 0xAB, kNvParamsSize);
        return 0;
      }
      return 1;
    };
  }
  std::string run(uint32_t type, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, int* status = nullptr) {
    std::string out;
    testing::internal::CaptureStdout();
    const int s = DoSecretCommand(0, type, p1, p2, p3, out);
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "the caller prints the dump";
    if (status) *status = s;
    return out;
  }
};

TEST_F(SecretCommandTest, AllRegionsPrintsThirtyThreeHeaders) {
  int status = -1;
  const std::string out = run(kSecretDumpAllRegions, 0, 0, 0, &status);
  EXPECT_EQ(0, status) << "the status of region 32";
  EXPECT_EQ(33u, Count(out, "\n\nRegion "));
  EXPECT_NE(std::string::npos, out.find("\n\nRegion 0"));
  EXPECT_NE(std::string::npos, out.find("\n\nRegion 32"));
  EXPECT_EQ(33u, zdl.count("Ex"));
  for (const auto& c : zdl.calls) EXPECT_EQ(256u, c.word(4)) << "1024 bytes asked of each region";
}

TEST_F(SecretCommandTest, RegionDumpOf300WordsReadsAndPrints1024Bytes) {
  int status = -1;
  const std::string out = run(kSecretDump, kSecretRegion, 7, 300, &status);
  EXPECT_EQ(0, status);
  ASSERT_EQ(1u, zdl.calls.size());
  EXPECT_EQ(256u, zdl.calls[0].word(4));
  EXPECT_EQ(0u, out.find("\n\nDump:"));
  EXPECT_EQ(std::string::npos, out.find("DUMP Type 2:"));
  EXPECT_EQ(std::string::npos, out.find("READ_NV_PARMS:"));
  EXPECT_GT(out.size(), 1024u * 3) << "every byte of the region is printed";
}

TEST_F(SecretCommandTest, RegionZeroAddsTheNonVolatileParameters) {
  const std::string out = run(kSecretDump, kSecretRegion, kRegionNvParams, 5);
  EXPECT_NE(std::string::npos, out.find("\n\nDUMP Type 2:"));
  EXPECT_NE(std::string::npos, out.find("\n\nREAD_NV_PARMS:"));
  EXPECT_EQ(1u, zdl.count("Classic"));
}

TEST_F(SecretCommandTest, MemoryDumpPrintsTheWordsTheReplyNames) {
  int status = -1;
  const std::string out = run(kSecretDump, kSecretMemory, 0x1000, 4, &status);
  EXPECT_EQ(0, status);
  ASSERT_EQ(1u, zdl.calls.size());
  EXPECT_EQ(0x1000u, zdl.calls[0].word(3));
  EXPECT_EQ(4u, zdl.calls[0].word(4));
  EXPECT_NE(std::string::npos, out.find("cafef00d"));
  EXPECT_NE(std::string::npos, out.find("12345678"));
}

TEST_F(SecretCommandTest, FailuresAndUnknownTypes) {
  int status = -1;
  EXPECT_EQ("", run(kSecretDump, kSecretRegion, 5, 10, &status));
  EXPECT_EQ(1, status);
  zdl.classic = [](uint8_t* mb) {
    const uint16_t s = 0xFFFD;
    std::memcpy(mb + 2, &s, 2);
    return 2;
  };
  EXPECT_EQ("", run(kSecretDump, kSecretMemory, 0, 4, &status));
  EXPECT_EQ(kRegionNotInitialized, status);
  zdl.ex = [](uint8_t* mb, uint32_t*, uint32_t, uint32_t) {
    const uint16_t s = 0xFFFD;
    std::memcpy(mb + 2, &s, 2);
    return 2;
  };
  uint8_t region[40];
  uint32_t got = 0;
  ASSERT_EQ(kRegionNotInitialized, BFS_ReadConfigRegion(0, 5, sizeof region, &got, region));
  EXPECT_EQ("", run(kSecretDump, kSecretRegion, 5, 10, &status));
  EXPECT_EQ(1, status) << "only the memory dump tells an empty region apart";
  EXPECT_EQ("", run(kSecretDump, 4, 0, 4, &status));
  EXPECT_EQ(2, status);
  EXPECT_EQ("", run(3, 0, 0, 0, &status));
  EXPECT_EQ(21, status);
}

TEST_F(SecretCommandTest, RefusedToOthersAndOverTheRemoteRoute) {
  int status = -1;
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 0);
  EXPECT_EQ("", run(kSecretDumpAllRegions, 0, 0, 0, &status));
  EXPECT_EQ(2, status);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  ScopedRemoteRequest remote;
  EXPECT_EQ("", run(kSecretDumpAllRegions, 0, 0, 0, &status));
  EXPECT_EQ(2, status);
  EXPECT_TRUE(zdl.calls.empty());
}

}  // namespace
