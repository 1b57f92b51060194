#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/OsName.h"
#include "base/SystemEventLog.h"
#include "plat/eventlog.h"
#include "plat/host.h"
#include "plat/registry.h"

namespace {

using plat::reg::Hive;

struct OsCase {
  const char* name;
  uint32_t major, minor, servicePack, productType;
  const char* text;
  uint32_t code;
};
void PrintTo(const OsCase& c, std::ostream* os) { *os << c.name; }

class GetOsNameString : public ::testing::TestWithParam<OsCase> {};

TEST_P(GetOsNameString, NamesReleaseAndServicePack) {
  const OsCase& c = GetParam();
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsMajor", c.major);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsMinor", c.minor);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsServicePackMajor", c.servicePack);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsProductType", c.productType);
  char name[128] = {};
  EXPECT_EQ(core::GetOsNameString(name, sizeof name), c.code);
  EXPECT_STREQ(name, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, GetOsNameString,
    ::testing::Values(OsCase{"Server2012R2", 6, 3, 0, plat::kServer, "Windows Server 2012 R2", 0x1000C},
                      OsCase{"Windows7Sp1", 6, 1, 1, plat::kWorkstation, "Windows 7 Service Pack 1", 0x10108},
                      OsCase{"Server2016", 10, 0, 0, plat::kServer, "Windows Server 2016", 0x1000E},
                      OsCase{"Windows8", 6, 2, 0, plat::kWorkstation, "Windows 8", 0x1000A},
                      OsCase{"Server2012", 6, 2, 0, plat::kServer, "Windows Server 2012", 0x10009},
                      OsCase{"Vista", 6, 0, 0, plat::kWorkstation, "Windows Vista", 0x10005},
                      OsCase{"DomainControllerIsServer", 6, 1, 0, plat::kDomainController,
                             "Windows Server 2008 R2", 0x10007},
                      OsCase{"UnlistedServer", 6, 4, 0, plat::kServer, "Windows Server vNext", 0x100FE},
                      OsCase{"UnlistedWorkstation", 6, 4, 0, plat::kWorkstation, "Windows Client vNext", 0x100FF},
                      OsCase{"TooOld", 5, 2, 0, plat::kServer, "Unsupported Windows OS", 0x10000},
                      OsCase{"TooOldWithServicePack", 5, 2, 2, plat::kServer,
                             "Unsupported Windows OS Service Pack 2", 0x10200},
                      OsCase{"ServicePackLowBits", 6, 3, 17, plat::kServer,
                             "Windows Server 2012 R2 Service Pack 17", 0x1010C}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetOsNameStringBuffer, SmallBufferGetsCutAndTerminated) {
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsMajor", 6);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsMinor", 1);
  plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "OsProductType", plat::kWorkstation);
  char name[12];
  std::memset(name, 'z', sizeof name);
  EXPECT_EQ(core::GetOsNameString(name, 8), 0x10008u);
  EXPECT_STREQ(name, "Windows");
  EXPECT_EQ(name[8], 'z');
  EXPECT_EQ(core::GetOsNameString(nullptr, 0), 0x10008u);
}

TEST(WriteSystemEventLog, EntryIsReadBackFromTheLog) {
  plat::evt::clearLog();
  const char* strings[] = {"KF32002", "image.grp", nullptr};
  EXPECT_EQ(core::WriteSystemEventLog(core::kEventTypeError, 0xC0000A07, strings, 3), 0);
  EXPECT_EQ(core::WriteSystemEventLog(core::kEventTypeInformation, 17, nullptr, 0), 0);
  auto records = plat::evt::readLog();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].source, core::kEventSourceName);
  EXPECT_EQ(records[0].type, core::kEventTypeError);
  EXPECT_EQ(records[0].category, 0);
  EXPECT_EQ(records[0].eventId, 0xC0000A07u);
  EXPECT_EQ(records[0].strings, (std::vector<std::string>{"KF32002", "image.grp", ""}));
  EXPECT_TRUE(records[0].data.empty());
  EXPECT_EQ(records[1].eventId, 17u);
  EXPECT_TRUE(records[1].strings.empty());
}

TEST(WriteSystemEventLog, UnregisterableSourceWritesNothingAndStillSucceeds) {
  plat::evt::clearLog();
  plat::reg::setDword(Hive::LocalMachine, "SOFTWARE\\KvtPlatform\\EventLog", "FailRegister", 1);
  const char* strings[] = {"x"};
  EXPECT_EQ(core::WriteSystemEventLog(core::kEventTypeWarning, 5, strings, 1), 0);
  EXPECT_TRUE(plat::evt::readLog().empty());
}

}  // namespace
