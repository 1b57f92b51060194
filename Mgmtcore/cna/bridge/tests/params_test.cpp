// The chip parameters and the CEE, ETS, FIP and FCF settings of a board's
// chip port, with the maintenance-mode guard around them.
#include <cstring>
#include <thread>

#include "BridgeLab.h"
#include "cna/bridge/OstrelParams.h"
#include "cna/bridge/OstrelGate.h"
#include "cna/bridge/OstrelSettings.h"
#include "plat/clock.h"

namespace {

using namespace bridgetest;
using namespace bridge;

class OnlinePort : public BridgeLab {
 protected:
  void SetUp() override { Start(); }
};
class OfflinePort : public BridgeLab {
 protected:
  void SetUp() override { Start(0xFE05, false); }
};

TEST_F(OnlinePort, ReadsWithoutSwitchingModes) {
  OstrelParams params{};
  EXPECT_EQ(CRM_GetOstrelParams(0, &params, 1), 0u);
  EXPECT_EQ(SentCodes(), (std::vector<uint32_t>{8, 7}));
  EXPECT_EQ(params.ConfigPauseType, 2u);
  EXPECT_EQ(params.ConfigPriority, 0x08u);
  EXPECT_EQ(params.FwType, kFwTypeOperational);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(params.FwVersion), 4), std::string("\x03" "a\x02\x01", 4));
}

TEST_F(OfflinePort, SwitchesToMaintenanceAndBackAlsoWhenAReadFails) {
  OstrelParams params{};
  EXPECT_EQ(CRM_GetOstrelParams(0, &params, 1), 0u);
  EXPECT_EQ(SentCommands(), (std::vector<Sent>{{kSetMode, 1, 0}, {8, 0, 96}, {7, 0, 32}, {kSetMode, 0, 0}}));
  EXPECT_EQ(params.MaintStatus, 1u);
  simhw::clearRequestLog();
  Chip([](nlohmann::json& c) { c["status"]["8"] = 5; });
  EXPECT_EQ(CRM_GetOstrelParams(0, &params, 1), 1u);
  EXPECT_EQ(SentCodes(), (std::vector<uint32_t>{kSetMode, 8, kSetMode}));
  EXPECT_EQ(ChipState()["mode"], "normal");
}

TEST_F(OfflinePort, TheSecondChipPortReadsTheSecondOfEachPair) {
  Chip([](nlohmann::json& c) {
    c["channels"] = {{{"pauseType", 1}, {"priority", 0x10}, {"fcoeCos", 4}, {"uifPortType", 2}},
                     {{"pauseType", 2}, {"priority", 0x20}, {"fcoeCos", 5}, {"uifPortType", 1}}};
  });
  OstrelParams params{};
  EXPECT_EQ(CRM_GetOstrelParams(1, &params, 1), 0u);
  EXPECT_EQ(params.ConfigPriority, 0x20u);
  EXPECT_EQ(params.CurrentFcoeCos, 5u);
  EXPECT_EQ(params.ConfigUifPortType, 1u);
}

TEST_F(OnlinePort, SettersSendTheirCommands) {
  struct Row {
    uint32_t id, value;
    Sent sent;
  };
  for (const Row& row : {Row{2, 0x08, {16, 2, 0x08}}, Row{1, 1, {16, 1, 0x08}}, Row{3, 5, {17, 5, 0}},
                         Row{4, 2, {18, 2, 0}}, Row{5, 77, {25, 77, 0}}}) {
    simhw::clearRequestLog();
    EXPECT_EQ(CRM_SetOstrelParam(0, row.id, row.value), 0u) << row.id;
    const auto sent = SentCommands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), row.sent) << row.id;
  }
  EXPECT_EQ(ChipState()["channels"][0]["fcoeCos"], 5);
}

TEST_F(OnlinePort, RefusalsBeforeAnyCommand) {
  EXPECT_EQ(CRM_SetOstrelParam(0, 7, 1), 21u);
  EXPECT_EQ(CRM_SetOstrelParam(0, 0, 1), 21u);
  OstrelParams params{};
  EXPECT_EQ(CRM_GetOstrelParams(5, &params, 1), 190u);
  EXPECT_TRUE(SentCommands().empty());
}

class OtherBoard : public BridgeLab {
 protected:
  void SetUp() override { Start(0xF100); }
};

TEST_F(OtherBoard, IsRefusedFirst) {
  OstrelParams params{};
  EXPECT_EQ(CRM_SetOstrelParam(0, 7, 1), 251u);
  EXPECT_EQ(CRM_GetOstrelParams(0, &params, 1), 251u);
  EtsPgInfo ets{};
  EXPECT_EQ(CRM_GetEtsPgInfo(0, &ets), 251u);
  EXPECT_TRUE(SentCommands().empty());
}

TEST_F(OnlinePort, EtsSetsKeepTheThreeRules) {
  struct Row {
    uint32_t count;
    uint8_t bitmaps[3], bandwidths[3];
    uint32_t status;
  };
  for (const Row& row : {Row{3, {0x0F, 0x30, 0xC0}, {40, 30, 30}, 0}, Row{3, {0x0F, 0x30, 0xC0}, {40, 30, 31}, 4},
                         Row{2, {0x0F, 0x30, 0xC0}, {40, 30, 30}, 4}, Row{3, {0x01, 0x01, 0x03}, {40, 30, 30}, 4},
                         Row{3, {0x01, 0x01, 0x02}, {40, 30, 30}, 0}}) {
    EtsPgSet set{};
    set.count = row.count;
    std::memcpy(set.priorityBitmap, row.bitmaps, 3);
    std::memcpy(set.bandwidth, row.bandwidths, 3);
    EXPECT_EQ(CRM_SetEtsPgInfo(0, &set), row.status) << int(row.bitmaps[2]) << " " << int(row.bandwidths[2]);
  }
  EtsPgInfo info{};
  EXPECT_EQ(CRM_GetEtsPgInfo(0, &info), 0u);
  EXPECT_EQ(info.configured.priorityBitmap[2], 0x02);
  EXPECT_EQ(info.current.bandwidth[0], 40);
  EXPECT_EQ(info.numPriorityGroups, 3u);
  EXPECT_EQ(info.groupWords[7], 0x07);
  EXPECT_EQ(info.fixedB[2], 3);
}

TEST_F(OnlinePort, FcfListTellsTheRoomItNeeds) {
  Chip([](nlohmann::json& c) { c["fcfCount"] = 5; });
  std::vector<uint8_t> room(kFcfListHeaderSize + 5 * sizeof(OstrelFcfEntry), 0);
  auto* list = reinterpret_cast<OstrelFcfList*>(room.data());
  list->count = 2;
  EXPECT_EQ(CRM_GetFcfList(0, list), 7u);
  EXPECT_EQ(list->count, 5u);
  EXPECT_EQ(CRM_GetFcfList(0, list), 0u);
  EXPECT_EQ(list->count, 5u);
  EXPECT_EQ(list->activeFcfs, 5u);
  EXPECT_EQ(list->entries[4].vlanId, 1006u);
  EXPECT_EQ(list->entries[4].priority, 132u);
  EXPECT_EQ(list->entries[4].mac[5], 4);
  EXPECT_EQ(list->entries[0].fcMap, 0x0EFC00u);
}

TEST_F(OnlinePort, FipParamsGoToTheBoardsChipPort) {
  FcoeFipParams fip{};
  fip.fipMode = 1;
  const uint8_t sw[8] = {0x20, 0, 0, 0x1F, 0x2B, 0, 0, 9};
  std::memcpy(fip.on.switchName, sw, 8);
  fip.vlanId = 1003;
  EXPECT_EQ(CRM_SetFcoeFipParams(1, &fip), 0u);
  EXPECT_EQ(fip.version, 1u);
  EXPECT_EQ(SentCommands().back(), (Sent{34, 1, 1}));
  const nlohmann::json stored = ChipState()["fip"]["1"];
  EXPECT_EQ(stored["addressModes"], 2) << "0 is sent as FPMA";
  EXPECT_EQ(stored["preferredMode"], 2);
  FcoeFipParams read{};
  EXPECT_EQ(CRM_GetFcoeFipParams(1, &read), 0u);
  EXPECT_EQ(read.version, 1u);
  EXPECT_EQ(read.vlanId, 1003u);
  EXPECT_EQ(read.on.switchName[7], 9);
  FcoeFipParams off{};
  off.off.fcMap = 0x0EFC01;
  off.off.vlanId = 5;
  EXPECT_EQ(CRM_SetFcoeFipParams(0, &off), 0u);
  EXPECT_EQ(CRM_GetFcoeFipParams(0, &read), 0u);
  EXPECT_EQ(read.fipMode, 0);
  EXPECT_EQ(read.off.fcMap, 0x0EFC01u);
  EXPECT_EQ(read.off.vlanId, 5u);
}

TEST_F(OnlinePort, CeeParamsReadBothValues) {
  Chip([](nlohmann::json& c) { c["dcbxVersion"] = 0x80000000u; });
  CeeAddlParams cee{};
  EXPECT_EQ(CRM_CEE_GetAddlParams(0, &cee), 0u);
  EXPECT_EQ(cee.version, 1u);
  EXPECT_EQ(cee.value44, 1u);
  EXPECT_EQ(cee.dcbxVersion, kDcbxPreCee);
}

TEST_F(OfflinePort, OlderFirmwareRefusesEveryCeeOperationAfterTheSwitches) {
  Chip([](nlohmann::json& c) { c["fwVersion"] = 0x00026103; });
  CeeAddlParams cee{};
  EtsPgInfo ets{};
  FcoeFipParams fip{};
  std::vector<uint8_t> room(kFcfListHeaderSize + sizeof(OstrelFcfEntry), 0);
  reinterpret_cast<OstrelFcfList*>(room.data())->count = 1;
  EXPECT_EQ(CRM_CEE_GetAddlParams(0, &cee), 248u);
  EXPECT_EQ(SentCodes(), (std::vector<uint32_t>{kSetMode, 7, kSetMode}));
  EXPECT_EQ(CRM_GetEtsPgInfo(0, &ets), 248u);
  EXPECT_EQ(CRM_GetFcoeFipParams(0, &fip), 248u);
  EXPECT_EQ(CRM_GetFcfList(0, reinterpret_cast<OstrelFcfList*>(room.data())), 248u);
  EXPECT_EQ(CRM_OstrelCmd_SetParam43(0, 1), 248u);
  EXPECT_EQ(CRM_SetOstrelParam(0, 6, 1), 248u);
  EXPECT_EQ(ChipState()["mode"], "normal");
}

// Another user of the board (another process or thread) that asks for the
// chip while a guard keeps maintenance mode waits for the board's
// semaphore and gives up after the wait: the chip is never switched back
// to normal mode under a running sequence.
TEST_F(OfflinePort, AGuardKeepsTheBoardUntilItSwitchesBack) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  OstrelParams params{};
  uint32_t portState = 0;
  ASSERT_EQ(CRM_OstrelMaintenanceGuard(0, &portState), 0u);
  EXPECT_NE(portState, kPortStateOnline);
  simhw::clearRequestLog();
  std::thread other([&] { EXPECT_EQ(CRM_GetOstrelParams(0, &params, 1), 1u); });
  other.join();
  EXPECT_TRUE(SentCommands().empty()) << "the other user sent nothing";
  EXPECT_EQ(ChipState()["mode"], "maintenance");
  CRM_OstrelMaintenanceEnd(0, portState);
  EXPECT_EQ(ChipState()["mode"], "normal");
  EXPECT_EQ(CRM_GetOstrelParams(0, &params, 1), 0u) << "free again once the first switched back";
}

}  // namespace
