// The firmware downloads and the image check of the local-only library: a
// caller's path names the repository file of its base name, the older FCoE
// chip's results reach the caller mapped, and a CIM host's address is
// checked against this host's adapter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LocalcoreTestSupport.h"
#include "imagegen/ImageGen.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"

namespace {

namespace fs = std::filesystem;
using imagegen::Bytes;
using nlohmann::json;

constexpr uint32_t kMbxDownload = 0x1C, kMbxLoadArea = 0x81;

// A combined image the 0xF100 family takes: an area of its family and one
// function-firmware program (type 2, id 9).
Bytes FamilyImage() {
  imagegen::Program firmware = imagegen::ProgramOf(2, 0x09);
  firmware.bodyBytes = 200;
  return imagegen::BuildCombined({imagegen::AwcArea(120), imagegen::DwcArea({firmware})}, 1);
}

class Downloads : public ::testing::Test {
 protected:
  virtual simhw::Lab Lab() const { return simhw::defaultLab(); }
  void SetUp() override {
    lab_ = localtest::PrepareHost(Lab());
    ASSERT_EQ(LRM_InitLib(), 0u);
    simhw::clearRequestLog();
  }
  void TearDown() override { EXPECT_EQ(LRM_ExitLib(), 0u); }
  // A board fresh from the factory: wakeup parameters all zero, nothing in
  // its flash load list.
  static void FreshBoard(const localtest::LabPort& port) {
    ASSERT_TRUE(simhw::updateBoardState(port.scsiPort, [](json& s) {
      s["regions"]["4"] = std::string(15 * 8, '0');
      s["loadList"] = {{"programs", json::array()}};
    }));
  }
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
  simhw::Lab lab_;
};

TEST_F(Downloads, AnyPathNamesTheRepositoryFileOfItsBaseName) {
  const localtest::LabPort port = localtest::FcPort(lab_, 0xF100);
  FreshBoard(port);
  localtest::RepositoryFile("new_image.bin", FamilyImage());
  ASSERT_EQ(LRM_DownloadFirmware(port.wwn, "C:\\any\\dir\\new image.bin", 0), 0u);
  const std::vector<uint32_t> commands = localtest::MailboxCommands(port.device);
  EXPECT_NE(std::find(commands.begin(), commands.end(), kMbxLoadArea), commands.end())
      << "the image went to the lab adapter";

  simhw::clearRequestLog();
  EXPECT_EQ(LRM_DownloadFirmwareW(port.wwn, u"D:\\elsewhere\\new image.bin", 0), 0u);
  EXPECT_FALSE(localtest::MailboxCommands(port.device).empty());
}

TEST_F(Downloads, ARepositoryPathOfMoreThan255CharactersOpensNothing) {
  const localtest::LabPort port = localtest::FcPort(lab_, 0xF100);
  FreshBoard(port);
  const std::string room(255 - localtest::RepositoryFolder().size() - 4, 'n');
  for (const auto& [name, status] : std::vector<std::pair<std::string, uint32_t>>{
           {"C:\\x\\" + room + "x.bin", 31}, {"C:\\x\\" + room + ".bin", 0}}) {
    localtest::RepositoryFile(name.substr(5), FamilyImage());
    simhw::clearRequestLog();
    EXPECT_EQ(LRM_DownloadFirmware(port.wwn, name.c_str(), 0), status) << name.size();
    EXPECT_EQ(LRM_OstrelDownload(port.wwn, name.c_str(), 0), status == 0 ? 251u : status) << name.size();
    if (status != 0) {
      EXPECT_TRUE(localtest::MailboxCommands(port.device).empty());
    }
  }
  EXPECT_EQ(LRM_DownloadFirmware(port.wwn, nullptr, 0), 4u);
  EXPECT_EQ(LRM_OstrelDownload(port.wwn, nullptr, 0), 4u);
}

// A board with the older FCoE bridge chip beside the default lab's adapters.
class ChipDownloads : public Downloads {
 protected:
  simhw::Lab Lab() const override {
    simhw::LabBuilder b;
    b.fcAdapter("chip0", 0xFE05, 1);
    b.fcAdapter("fc0", 0xF100, 2);
    return b.build();
  }
  void Chip(const std::function<void(json&)>& change) {
    const localtest::LabPort port = localtest::FcPort(lab_, 0xFE05);
    ASSERT_TRUE(simhw::updateBoardState(port.scsiPort, [&](json& s) { change(s["chip"]); }));
  }
};

TEST_F(ChipDownloads, TheChipsResultsReachTheCallerMapped) {
  const localtest::LabPort chip = localtest::FcPort(lab_, 0xFE05);
  std::vector<uint32_t> sealed = imagegen::ChipImageWords(256);
  std::vector<uint32_t> broken = sealed;
  broken[10] ^= 1;
  localtest::RepositoryFile("chip_image.bin", imagegen::ChipImageBytes(sealed));
  localtest::RepositoryFile("broken_chip.bin", imagegen::ChipImageBytes(broken));
  const struct {
    const char* what;
    const char* path;
    uint32_t refusals;  // the chip refuses this many images (a refusal is retried once)
    uint32_t status;
  } rows[] = {
      {"a sealed image", "E:\\images\\chip image.bin", 0, 0},
      {"a broken image", "broken chip.bin", 0, 195},
      {"no such file in the repository", "C:\\images\\missing.bin", 0, 200},
      {"the chip refuses the image twice", "chip image.bin", 2, 1},
  };
  for (const auto& row : rows) {
    Chip([&](json& c) { c["rejectDownloads"] = row.refusals; });
    EXPECT_EQ(LRM_OstrelDownload(chip.wwn, row.path, 0), row.status) << row.what;
  }
  EXPECT_EQ(LRM_OstrelDownloadW(chip.wwn, u"C:\\images\\chip image.bin", 0), 0u);
}

TEST_F(ChipDownloads, AWwnOfNoLocalBoardIsRefusedBeforeTheFileIsLookedAt) {
  localtest::RepositoryFile("chip_image.bin", imagegen::ChipImageBytes(imagegen::ChipImageWords(256)));
  for (const char* path : {"chip image.bin", "C:\\missing.bin"}) {
    EXPECT_EQ(LRM_OstrelDownload(localtest::kForeignPort, path, 0), 190u) << path;
    EXPECT_EQ(LRM_OstrelDownloadW(localtest::kForeignPort, u"chip image.bin", 0), 190u) << path;
  }
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

// The address takes no part: a CIM host's, an agent's and this host's give
// the answers of this host's adapter of the WWN.
TEST_F(Downloads, TheImageCheckAsksThisHostsAdapterWhateverTheAddress) {
  const localtest::LabPort port = localtest::FcPort(lab_, 0xF100);
  Bytes bad = FamilyImage();
  imagegen::FlipBit(bad, 100, 0);
  const std::string good = imagegen::WriteTempFile("good.all", FamilyImage());
  const std::string broken = imagegen::WriteTempFile("broken.all", bad);
  const RM_HostAddr hosts[] = {{0xFE, 0, 5988, {10, 0, 0, 9}}, {0xFF, 0, 23333, {10, 0, 0, 7}}, {}};
  uint32_t brokenStatus = 0;
  ASSERT_NE(brokenStatus = RM_VerifyFirmwareA(RM_HostAddr{}, port.wwn, broken.c_str()), 0u);
  for (const RM_HostAddr& host : hosts) {
    EXPECT_EQ(RM_VerifyFirmwareA(host, port.wwn, good.c_str()), 0u) << int(host.kind);
    EXPECT_EQ(RM_VerifyFirmwareA(host, port.wwn, broken.c_str()), brokenStatus) << int(host.kind);
  }
  EXPECT_EQ(RM_VerifyFirmwareA(hosts[0], port.wwn, ""), 200u);
}

}  // namespace
