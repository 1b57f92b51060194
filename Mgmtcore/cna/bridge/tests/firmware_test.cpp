// The firmware file check of the bridge chip, the mapping of its results,
// and the download sequence against the simulated chip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BridgeLab.h"
#include "CoreTestSupport.h"
#include "cna/bridge/OstrelFirmware.h"
#include "imagegen/ImageGen.h"
#include "plat/paths.h"

namespace {

using namespace bridgetest;
using namespace bridge;
using simhw::faults::Step;

TEST(OstrelVerifyStatus, MapsCheckResultsToManagementStatuses) {
  struct Row {
    uint32_t result, status;
  };
  for (const Row& row : {Row{0, 0}, Row{251, 251}, Row{400, 200}, Row{401, 195}, Row{405, 195}, Row{409, 195},
                         Row{399, 1}, Row{410, 1}, Row{35, 1}, Row{1, 1}, Row{200, 1}, Row{250, 1}, Row{252, 1},
                         Row{0xFFFFFFFF, 1}}) {
    EXPECT_EQ(bridge::MapOstrelVerifyStatus(row.result), row.status) << row.result;
  }
}

using imagegen::ChipImageBytes;
using imagegen::ChipImageWords;
using imagegen::SealChipImage;

const char* kImageFile = "C:\\images\\ostrel.bin";

void WriteFile(const std::vector<uint8_t>& bytes) {
  const auto path = plat::hostPath(std::string_view(kImageFile));
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
}

std::string TraceLog() { return coretest::readFile(coretest::installFile("RM.LOG")); }

struct FileRow {
  const char* name;
  std::function<std::vector<uint8_t>()> file;
  uint32_t result;
};

class ImageCheck : public ::testing::TestWithParam<FileRow> {};

TEST_P(ImageCheck, GivesTheFirstFailedRule) {
  WriteFile(GetParam().file());
  uint32_t type = 99, size = 0;
  EXPECT_EQ(VerifyOstrelFirmwareFile(kImageFile, &type, &size), GetParam().result);
  EXPECT_EQ(size, GetParam().file().size());
  EXPECT_EQ(type, GetParam().result == 0 ? 2u : 99u);
}

std::vector<uint8_t> Valid() { return ChipImageBytes(ChipImageWords(64, 2)); }
std::vector<uint8_t> With(const std::function<void(std::vector<uint32_t>&)>& change, bool seal = true) {
  auto w = ChipImageWords(64, 2);
  change(w);
  if (seal) SealChipImage(w);
  return ChipImageBytes(w);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageCheck,
    ::testing::Values(
        FileRow{"Valid", Valid, 0},
        FileRow{"NotWholeWords", [] { auto b = Valid(); b.resize(4098, 0); return b; }, 401},
        FileRow{"FileLengthOneWordShort", [] { return With([](auto& w) { w[3] -= 4; }); }, 402},
        FileRow{"Checksum", [] { return With([](auto& w) { w.back() ^= 1; }, false); }, 403},
        FileRow{"Versions", [] { return With([](auto& w) { w[2] ^= 0x100; }); }, 404},
        FileRow{"ChecksumOffset", [] { return With([](auto& w) { w[7] = 0; }); }, 405},
        FileRow{"Padded", [] { return With([](auto& w) { w[w.size() - 4] = 2; }); }, 406},
        FileRow{"UnpaddedImageLength", [] { return With([](auto& w) { w[4] -= 4; }); }, 407},
        FileRow{"PaddedImageLengthOfAnUnpaddedFile",
                [] { return With([](auto& w) { w[w.size() - 4] = 1; }); }, 408},
        FileRow{"TrailerType3", [] { return With([](auto& w) { w[w.size() - 3] = 3; }); }, 409},
        FileRow{"TwentyBytes", [] { return With([](auto& w) { w.resize(5); w[3] = 20; }, false); }, 402}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageCheckTraces, NameTheRuleAndItsValues) {
  coretest::setInstallFolder();
  core::OpenRmLogFile();
  WriteFile(With([](auto& w) { w[3] -= 4; }));
  uint32_t type = 0, size = 0;
  EXPECT_EQ(VerifyOstrelFirmwareFile(kImageFile, &type, &size), 402u);
  auto b = Valid();
  b.resize(4098, 0);
  WriteFile(b);
  EXPECT_EQ(VerifyOstrelFirmwareFile(kImageFile, &type, &size), 401u);
  EXPECT_EQ(VerifyOstrelFirmwareFile("C:\\images\\missing.bin", &type, &size), 400u);
  core::CloseRmLogFile();
  const std::string log = TraceLog();
  EXPECT_NE(log.find("\nError 2: ostrel_image_hdr_t.file_length != file size: Int=252, Ext=256"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\nOstrel Firmware File Validation Error:\nError 1: File Size is not mod-4"), std::string::npos);
  EXPECT_EQ(log.find("Open Error"), log.rfind("Open Error")) << "only the missing file fails to open";
}

class Download : public BridgeLab {
 protected:
  void SetUp() override {
    Start();
    image_ = ChipImageWords(256, 1);
    WriteFile(ChipImageBytes(image_));
  }
  std::vector<uint32_t> image_;
};

TEST_F(Download, SendsTheCheckedImageAndResetsToIt) {
  EXPECT_EQ(CRM_OstrelDownload(1, kImageFile, 0x100), 0u);
  EXPECT_EQ(SentCodes(), (std::vector<uint32_t>{kSetMode, 2, kReset}));
  const auto sent = simhw::requestsWithCode(kPassThrough);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("commandSize", 0u), 1024u + 12u);
  EXPECT_EQ(sent[0].fields.value("imageLength", 0u), 1024u);
  EXPECT_EQ(sent[0].fields.value("imageType", 0u), 1u);
  EXPECT_EQ(ChipState()["image"], "operational");
  EXPECT_EQ(ChipState()["downloads"], 1);
}

TEST_F(Download, ARefusedImageIsRetriedOnceFromTheGoldenImage) {
  Chip([](nlohmann::json& c) { c["rejectDownloads"] = 1; });
  EXPECT_EQ(CRM_OstrelDownload(0, kImageFile, 0), 0u);
  EXPECT_EQ(SentCommands(), (std::vector<Sent>{{kSetMode, 1, 0}, {2, 1024, 1}, {kReset, 1, 0}, {kSetMode, 1, 0},
                                               {2, 1024, 1}, {kReset, 0, 0}}));
  simhw::clearRequestLog();
  Chip([](nlohmann::json& c) { c["rejectDownloads"] = 2; });
  EXPECT_EQ(CRM_OstrelDownload(0, kImageFile, 0), 1u);
  EXPECT_EQ(SentCodes(), (std::vector<uint32_t>{kSetMode, 2, kReset, kSetMode, 2}));
}

TEST_F(Download, FromTheGoldenImageWithoutModeSwitches) {
  core::RmIniSettings.DBG_MODE.store(0x800);
  EXPECT_EQ(CRM_OstrelDownload(0, kImageFile, 0), 0u);
  EXPECT_EQ(SentCommands(), (std::vector<Sent>{{kReset, 1, 0}, {2, 1024, 1}, {kReset, 0, 0}}));
}

TEST_F(Download, RefusalsBeforeAnythingIsSent) {
  EXPECT_EQ(CRM_OstrelDownload(0, "C:\\images\\missing.bin", 0), 400u);
  WriteFile(With([](auto& w) { w.back() ^= 1; }, false));
  EXPECT_EQ(CRM_OstrelDownload(0, kImageFile, 0), 403u);
  EXPECT_TRUE(SentCommands().empty());
}

TEST_F(Download, TheBytesSentAreTheBytesChecked) {
  uint32_t x = 0;
  for (uint32_t w : image_) x ^= w;
  EXPECT_EQ(CRM_OstrelDownload(0, kImageFile, 0), 0u);
  EXPECT_EQ(ChipState()["imageXor"], x);
}

class DownloadWithoutChip : public BridgeLab {
 protected:
  void SetUp() override { Start(0xF100); }
};

TEST_F(DownloadWithoutChip, IsNotSupported) {
  EXPECT_EQ(CRM_OstrelDownload(0, kImageFile, 0), 251u);
  EXPECT_TRUE(SentCommands().empty());
}

}  // namespace
