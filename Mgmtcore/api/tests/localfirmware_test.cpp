// The local firmware, driver-parameter, boot and FCoE-chip operations on
// the default lab: the firmware names the download accepts, the driver
// parameter tables of the miniport drivers, the gates of the chip records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "api/FileNames.h"
#include "api/LibraryState.h"
#include "api/PortCore.h"
#include "simhw/Fabric.h"
#include "simhw/Faults.h"

namespace {

const HBA_WWN kFirmwareForeignPort{{0x10, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99}};

class LocalFirmware : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    ports_ = apitest::FcPortWwns(lab_);
    ASSERT_GE(ports_.size(), 4u);
    api::PortCore core;
    core.downloadFirmware = [this](const uint8_t*, const char* path) {
      downloads_.emplace_back(path);
      return 0u;
    };
    api::InstallPortCore(core);
  }
  void TearDown() override {
    api::ResetPortCore();
    simhw::faults::clear();
    StartedLibrary::TearDown();
  }
  std::vector<HBA_WWN> ports_;
  std::vector<std::string> downloads_;
};

TEST_F(LocalFirmware, WideNameReachesTheDownloadCutTo259Characters) {
  const std::u16string name(300, u'a');
  ASSERT_EQ(LRM_DownloadFirmwareW(ports_[0], name.c_str(), 0), 0u);
  ASSERT_EQ(downloads_.size(), 1u);
  EXPECT_EQ(downloads_[0], api::RepositoryFolder() + std::string(259, 'a'));
}

TEST_F(LocalFirmware, WideNameWithoutNarrowFormIsRefused) {
  const char16_t unpaired[] = {u'a', 0xD800, u'.', u'u', 0};
  EXPECT_EQ(LRM_DownloadFirmwareW(ports_[0], unpaired, 0), 4u);
  EXPECT_EQ(LRM_DownloadFirmwareW(ports_[0], nullptr, 0), 4u);
  EXPECT_TRUE(downloads_.empty());
}

// Names stay inside the repository folder and the path within 1,023
// characters; a refused name sends nothing.
TEST_F(LocalFirmware, NamesThatLeaveTheFolderOrOverflowAreRefused) {
  const size_t room = api::kMaxFirmwarePath - api::RepositoryFolder().size();
  struct Row {
    std::string name;
    uint32_t status;
  };
  const std::vector<Row> rows = {
      {"..\\x.ufi", 4},         {"C:\\x.ufi", 4},          {"\\x.ufi", 4},
      {"/x.ufi", 4},            {"sub\\..\\..\\x.ufi", 4}, {std::string(room + 1, 'n'), 31},
      {std::string(room, 'n'), 0}, {"sub\\x..ufi", 0},
  };
  for (const Row& row : rows) {
    downloads_.clear();
    EXPECT_EQ(LRM_DownloadFirmware(ports_[0], row.name.c_str(), 0), row.status) << row.name.size();
    EXPECT_EQ(downloads_.size(), row.status == 0 ? 1u : 0u) << row.name.substr(0, 20);
  }
}

TEST_F(LocalFirmware, FirmwareParametersNeedThreeEntries) {
  RM_FwParamEntry entries[3]{};
  uint32_t count = 2;
  EXPECT_EQ(LRM_GetFwParams(ports_[0], entries, &count), 191u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(LRM_GetFwParams(ports_[0], nullptr, &count), 4u);
  EXPECT_EQ(LRM_GetFwParams(ports_[0], entries, nullptr), 4u);
  // Room for ten: the count of the entries written, locally as through an agent.
  RM_FwParamEntry room[10]{};
  for (const bool routed : {false, true}) {
    count = 10;
    const RM_HostAddr here{0xFF, 0, 23333, {127, 0, 0, 1}};
    EXPECT_EQ(routed ? RM_GetFwParams(here, ports_[0], room, &count) : LRM_GetFwParams(ports_[0], room, &count), 0u);
    EXPECT_EQ(count, 3u) << (routed ? "RM_GetFwParams" : "LRM_GetFwParams");
  }
}

// The miniport driver's table: a capacity of 0 learns the count, a full
// read converts every entry of the driver's 116-byte form.
TEST_F(LocalFirmware, DriverParametersOfAMiniportPort) {
  uint32_t count = 0;
  ASSERT_EQ(LRM_GetDriverParams(ports_[0], nullptr, &count), 191u);
  ASSERT_GT(count, 0u);
  std::vector<RM_DriverParamEntry> table(count);
  uint32_t room = count;
  ASSERT_EQ(LRM_GetDriverParams(ports_[0], table.data(), &room), 0u);
  EXPECT_EQ(room, count);
  const RM_DriverParamEntry* queueDepth = nullptr;
  for (const auto& e : table)
    if (std::string(e.Name) == "QueueDepth") queueDepth = &e;
  ASSERT_NE(queueDepth, nullptr);
  EXPECT_EQ(queueDepth->LowLimit, 1u);
  EXPECT_EQ(queueDepth->HighLimit, 254u);
  EXPECT_EQ(queueDepth->DefaultValue, 32u);
  EXPECT_EQ(queueDepth->CurrentValue, 32u);
  EXPECT_STREQ(queueDepth->HelpText, "Commands per LUN");
}

TEST_F(LocalFirmware, DriverParametersRefusals) {
  uint32_t count = 8;
  std::vector<RM_DriverParamEntry> table(8);
  EXPECT_EQ(LRM_GetDriverParams(kFirmwareForeignPort, table.data(), &count), 5u) << "no adapter to open";
  EXPECT_EQ(LRM_GetDriverParams(ports_[0], table.data(), nullptr), 4u);
  EXPECT_EQ(LRM_SetDriverParam(ports_[0], nullptr, 0), 4u);
}

// Each reader counts and copies its own port's table, whatever another
// thread reads at the same time.
TEST_F(LocalFirmware, TwoThreadsReadWholeTablesOfTheirPorts) {
  const int32_t a = apitest::ScsiPortOf(ports_[0]), b = apitest::ScsiPortOf(ports_[2]);
  uint32_t countA = 0, plainB = 0, countB = 0;
  LRM_GetDriverParams(ports_[2], nullptr, &plainB);
  simhw::fabric::setDriverParamFill(static_cast<uint32_t>(b), 6);
  LRM_GetDriverParams(ports_[0], nullptr, &countA);
  LRM_GetDriverParams(ports_[2], nullptr, &countB);
  ASSERT_EQ(countB, plainB + 6) << a << " " << b;
  ASSERT_NE(countA, countB);
  auto reader = [&](const HBA_WWN& port, uint32_t expected, std::string first, int* bad) {
    for (int i = 0; i < 40; ++i) {
      std::vector<RM_DriverParamEntry> table(expected + 4);
      uint32_t count = expected + 4;
      if (LRM_GetDriverParams(port, table.data(), &count) != 0 || count != expected || first != table[0].Name ||
          std::string(table[count - 1].Name).empty())
        ++*bad;
    }
  };
  int badA = 0, badB = 0;
  std::thread ta(reader, ports_[0], countA, "LinkSpeed", &badA);
  std::thread tb(reader, ports_[2], countB, "Tune00", &badB);
  ta.join();
  tb.join();
  EXPECT_EQ(badA, 0);
  EXPECT_EQ(badB, 0);
}

TEST_F(LocalFirmware, SetBootParamsWithAnInvalidRecordWritesNothing) {
  BootParamsEFI before{}, after{};
  const uint32_t read = LRM_GetBootParamsEFI(ports_[0], &before);
  BootParamsEFI record = before;
  record.MaxLunsPerTarget.Value = 4097;
  EXPECT_EQ(LRM_SetBootParamsEFI(ports_[0], &record), 21u);
  EXPECT_EQ(LRM_GetBootParamsEFI(ports_[0], &after), read);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// The chip records need a board of the table; a null record is refused
// before the board is looked up.
TEST_F(LocalFirmware, ChipRecordsAndTargetStatisticsGates) {
  uint8_t record[64]{};
  ComstarPortStatistics statistics{};
  EXPECT_EQ(LRM_GetFcfList(kFirmwareForeignPort, nullptr), 4u);
  EXPECT_EQ(LRM_GetFcfList(kFirmwareForeignPort, record), 3u);
  EXPECT_EQ(LRM_GetEtsPgInfo(kFirmwareForeignPort, record), 3u);
  EXPECT_EQ(LRM_GetFcfList(ports_[0], record), 251u) << "a board without the bridge chip";
  EXPECT_EQ(LRM_GetComstarPortStatistics(ports_[0], nullptr), 4u);
  EXPECT_EQ(LRM_GetComstarPortStatistics(kFirmwareForeignPort, &statistics), 3u);
  for (const HBA_WWN& port : ports_) EXPECT_EQ(LRM_GetComstarPortStatistics(port, &statistics), 9u);
}

TEST_F(LocalFirmware, HiddenObjectCommandNeedsALocalBoard) {
  EXPECT_EQ(LRM_KorsitTest(kFirmwareForeignPort, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 5u);
  EXPECT_EQ(LRM_SecretCommand(ports_[0], 7, 0, 0, 0), 21u);
}

}  // namespace
