// The chip's command transport and builders against the simulated chip.
#include <cstring>

#include "BridgeLab.h"
#include "access/UpperServices.h"
#include "cna/bridge/OstrelCommands.h"

namespace {

using namespace bridgetest;
using namespace bridge;
using simhw::faults::Step;

class Commands : public BridgeLab {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(Commands, ResetAndSetModeGoByMailboxTheRestByPassThrough) {
  EXPECT_EQ(CRM_OstrelCmd_Reset(0, 1), 0u);
  EXPECT_EQ(CRM_OstrelCmd_SetMode(0, 1), 0u);
  OstrelConfig config{};
  EXPECT_EQ(CRM_OstrelCmd_GetConfig(0, &config), 0u);
  const auto mailbox = simhw::requestsWithCode(kChipMailbox);
  ASSERT_EQ(mailbox.size(), 2u);
  for (const auto& r : mailbox) {
    EXPECT_EQ(r.fields.value("mbCommand", 0u), 0x21u);
    EXPECT_EQ(r.fields.value("mbWord2", 0u), 1u);
  }
  EXPECT_EQ(mailbox[0].fields.value("mbWord1", 0u), 0x103007u);
  EXPECT_EQ(mailbox[1].fields.value("mbWord1", 0u), 0x103107u);
  const auto passed = simhw::requestsWithCode(kPassThrough);
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0].fields.value("tag", 0u), 0xFC0Eu);
  EXPECT_EQ(passed[0].fields.value("commandSize", 0u), 12u);
  EXPECT_EQ(passed[0].fields.value("responseSize", 0u), 96u);
  EXPECT_EQ(passed[0].fields.value("chipCommand", 0u), 8u);
  EXPECT_EQ(config.LogConfigSize, 56u);
  EXPECT_EQ(ChipState()["mode"], "maintenance");
}

TEST_F(Commands, AChipStatusFailsTheReadAndLeavesTheRecord) {
  Chip([](nlohmann::json& c) { c["status"]["8"] = 5; });
  OstrelConfig config{};
  std::memset(&config, 0xA5, sizeof config);
  EXPECT_EQ(CRM_OstrelCmd_GetConfig(0, &config), 1u);
  EXPECT_EQ(config.LogConfigSize, 0xA5A5A5A5u);
}

TEST_F(Commands, ArgumentsAboveOneAreRefusedBeforeSending) {
  EXPECT_EQ(CRM_OstrelCmd_Reset(0, 2), 4u);
  EXPECT_EQ(CRM_OstrelCmd_SetMode(0, 2), 4u);
  EXPECT_EQ(CRM_OstrelCmd_WriteMem(0, 0x100, 5, 1, 2, 3, 4), 4u);
  EXPECT_TRUE(SentCommands().empty());
}

TEST_F(Commands, DebugModeIgnoresRefusedModeSwitchesOnly) {
  core::RmIniSettings.DBG_MODE.store(0x100);
  simhw::faults::onControl(Device(0), kChipMailbox, {Step::rc(1), Step::rc(3)});
  EXPECT_EQ(CRM_OstrelCmd_SetMode(0, 1), 0u);
  EXPECT_EQ(CRM_OstrelCmd_Reset(0, 0), 0u);
  Chip([](nlohmann::json& c) { c["status"]["7"] = 1; });
  OstrelInit init{};
  EXPECT_EQ(CRM_OstrelCmd_GetInit(0, &init), 1u);
  core::RmIniSettings.DBG_MODE.store(0);
  simhw::faults::onControl(Device(0), kChipMailbox, {Step::rc(1)});
  EXPECT_EQ(CRM_OstrelCmd_SetMode(0, 1), 1u);
}

TEST_F(Commands, DriverFailuresFoldIntoOne) {
  for (uint32_t rc : {0u, 0xFFFFFFFFu, 0xFFFFFFFBu}) {
    simhw::faults::onControl(Device(0), kPassThrough, {Step::rc(rc)});
    uint32_t mode = 7;
    EXPECT_EQ(CRM_OstrelCmd_GetLbMode(0, 0, &mode), 1u) << rc;
    EXPECT_EQ(mode, 7u);
  }
  OstrelInit init{};
  EXPECT_EQ(CRM_OstrelCmd_GetInit(9, &init), 1u) << "a board beyond the table";
}

TEST_F(Commands, WriteMemSendsOnlyItsCountOfWords) {
  EXPECT_EQ(CRM_OstrelCmd_WriteMem(0, 0x2000, 0, 1, 2, 3, 4), 0u);
  EXPECT_EQ(CRM_OstrelCmd_WriteMem(0, 0x2000, 2, 1, 2, 3, 4), 0u);
  const auto sent = simhw::requestsWithCode(kPassThrough);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fields.value("commandSize", 0u), 12u);
  EXPECT_EQ(sent[1].fields.value("commandSize", 0u), 20u);
}

TEST_F(Commands, ReadsFillTheirRecords) {
  uint32_t words[5] = {};
  EXPECT_EQ(CRM_OstrelCmd_ReadMem(0, 0x1000, 4, words, sizeof words), 0u);
  EXPECT_EQ(words[1], 0x1000u);
  EXPECT_EQ(words[4], 0x100Cu);
  OstrelFruData fru{};
  EXPECT_EQ(CRM_OstrelCmd_SetFruData(0, 0x021F, 0x2B0000AA, 0x021F, 0x2B0000AB, 1), 0u);
  EXPECT_EQ(CRM_OstrelCmd_GetFruData(0, &fru), 0u);
  EXPECT_EQ(fru.Mac0Low, 0x2B0000AAu) << "each low word goes before its high word";
  EXPECT_EQ(fru.Mac0High, 0x021Fu);
  uint8_t stats[kPortStatsReplySize];
  EXPECT_EQ(CRM_OstrelCmd_GetPortStats(0, 4, stats), 0u);
  uint64_t first;
  std::memcpy(&first, stats + 4, 8);
  EXPECT_EQ(first, 5000u);
  EXPECT_EQ(CRM_OstrelCmd_Loopback(0, 1, 1), 0u);
  uint32_t mode = 0;
  EXPECT_EQ(CRM_OstrelCmd_GetLbMode(0, 1, &mode), 0u);
  EXPECT_EQ(mode, 1u);
}

TEST_F(Commands, LongBlocksTraceTheirFirstEightWords) {
  core::RmIniSettings.LOG_MODE.store(0x400);
  std::vector<uint32_t> block(50, 0);
  block[0] = 19;
  uint32_t reply = 0, size = 4;
  testing::internal::CaptureStdout();
  CRM_OstrelCmd_Send(0, block.data(), 200, 2, &reply, &size);
  const std::string out = testing::internal::GetCapturedStdout();
  const size_t from = out.find("\nCommand Buffer:");
  const size_t to = out.find("\nResponse Buffer");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(out.substr(from, to - from),
            "\nCommand Buffer:\nWord Dump\n0000: 00000013 00000000 00000000 00000000"
            "\n0010: 00000000 00000000 00000000 00000000\n");
  EXPECT_NE(out.find("\nOstrelStatus=0, ZdlStatus=0, RmStatus=0"), std::string::npos);
}

TEST_F(Commands, TheTransceiverReaderGetsTheChipsPages) {
  uint8_t a0[256] = {}, a2[256] = {};
  EXPECT_EQ(kvtaccess::GetOstrelSfpData(0, a0, a2), 1) << "not installed: the access layer's answer";
  kvtaccess::UpperServices upper;
  upper.getOstrelSfpData = GetOstrelSfpData;
  kvtaccess::InstallUpperServices(upper);
  EXPECT_EQ(kvtaccess::GetOstrelSfpData(1, a0, a2), 0);
  kvtaccess::ResetUpperServices();
  EXPECT_EQ(a0[0], 0x03);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a0 + 20), 13), "KORVAT OPTICS");
  EXPECT_EQ(a2[96], 0x23) << "the temperature's high byte";
}

}  // namespace
