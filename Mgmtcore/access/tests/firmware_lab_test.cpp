// SLI_CONFIG commands, configuration regions, flash objects and transceiver
// data against the simulated adapters, end to end through the driver
// interface library: what reaches the boards (the request log) and what
// comes back.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "AccessLab.h"
#include "access/ConfigRegions.h"
#include "access/FlashObjects.h"
#include "access/FruVpd.h"
#include "access/PortFeatures.h"
#include "access/AdapterDumps.h"
#include "access/SliConfig.h"
#include "access/Transceiver.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

using namespace accesstest;
using namespace kvtaccess;

namespace {

constexpr uint32_t kZdlExtendedData = 0x8000013B;

// Board 0: an older board (0xF100, SLI-3). Boards 1 and 2: the two ports of
// an SLI-4 board with the extended mailbox (0xE200).
class FirmwareLab : public AccessLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xF100, 1);
    b.fcAdapter("fc1", 0xE200, 2);
    Load(b.build());
    ASSERT_EQ(Discover(), 3u);
    JoinLab([](uint32_t board, boards::FeatureRecord& r) { r.portNumber = board == 2 ? 1 : 0; });
    CoreServices s;
    s.intGetHbaFeature = [](const uint8_t*, uint32_t, uint32_t* value) {
      *value = 1;
      return 0;
    };
    InstallCoreServices(s);
  }
  std::array<uint8_t, 8> WwnOf(uint32_t board) {
    std::array<uint8_t, 8> wwn;
    std::memcpy(wwn.data(), MiniportBoard(board).portWwn, 8);
    return wwn;
  }
  uint32_t ScsiPortOf(uint32_t board) { return static_cast<uint32_t>(MiniportBoard(board).scsiPort); }
  void SetState(uint32_t board, const char* key, nlohmann::json value) {
    ASSERT_TRUE(simhw::updateBoardState(ScsiPortOf(board), [&](nlohmann::json& s) { s[key] = value; }));
  }
  // The mailbox commands that reached a board, in order, as "code command/type".
  std::vector<std::string> MailboxSequence(uint32_t board) {
    std::vector<std::string> out;
    for (const auto& r : simhw::readRequestLog()) {
      if (r.kind != "control" || !plat::iequals(r.device, DeviceOfBoard(board))) continue;
      if (r.code != kZdlClassicMailbox && r.code != kZdlExtendedData && r.code != kZdlMailboxV2) continue;
      char text[48];
      std::snprintf(text, sizeof text, "%s %02x/%u", r.code == kZdlExtendedData ? "ex" : r.code == kZdlMailboxV2 ? "v2" : "mb",
                    r.fields.value("command", 0u), r.fields.value("word1", 0u) & 0xF);
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(FirmwareLab, OlderBoardPreparesARefusedRegionOnceAndWritesAgain) {
  uint8_t ext[kExtBootRegionSize];
  for (uint32_t i = 0; i < sizeof ext; ++i) ext[i] = static_cast<uint8_t>(0xE0 + i);
  EXPECT_EQ(0, WriteExtBootRegion(0, ext));
  const std::vector<std::string> expected = {"ex 1b/2", "mb 17/1", "mb 17/1", "mb 01/10",
                                             "mb 1b/3", "mb 1b/1", "ex 1b/2"};
  EXPECT_EQ(expected, MailboxSequence(0));
  uint8_t back[kExtBootRegionSize] = {};
  EXPECT_EQ(0, ReadExtBootRegion(0, back));
  EXPECT_EQ(0, std::memcmp(ext, back, sizeof ext));
  // The region now exists in flash: the next write goes through at once.
  simhw::clearRequestLog();
  EXPECT_EQ(0, WriteExtBootRegion(0, ext));
  EXPECT_EQ(std::vector<std::string>{"ex 1b/2"}, MailboxSequence(0));
}

TEST_F(FirmwareLab, UnknownFlashLayoutStopsBeforeTheErase) {
  SetState(0, "flashLayout", 0x30000);
  uint8_t efi[kEfiBootRegionSize] = {1};
  EXPECT_EQ(kRegionMustPrepare, BFS_WriteConfigRegion(0, kRegionEfiBoot, sizeof efi, efi));
  for (const std::string& step : MailboxSequence(0)) EXPECT_NE(0u, step.find("mb 01")) << step;
}

TEST_F(FirmwareLab, Sli4BoardKeepsItsRegionsThroughTheLibrary) {
  uint8_t efi[kEfiBootRegionSize];
  std::memset(efi, 0x3C, sizeof efi);
  uint8_t back[kEfiBootRegionSize];
  std::memset(back, 0x77, sizeof back);
  EXPECT_EQ(0, ReadEfiBootRegion(1, back));
  EXPECT_EQ(std::vector<uint8_t>(sizeof back, 0), std::vector<uint8_t>(back, back + sizeof back))
      << "a region the board does not have reads as zeroes";
  EXPECT_EQ(0, WriteEfiBootRegion(1, efi));
  EXPECT_EQ(0, ReadEfiBootRegion(1, back));
  EXPECT_EQ(0, std::memcmp(efi, back, sizeof efi));
}

TEST_F(FirmwareLab, FlashObjectWriteOf2048BytesIsSentInTwoPieces) {
  std::vector<uint8_t> data(2048);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
  uint32_t written = 0;
  EXPECT_EQ(0u, SLI_CFG_WriteObject(1, "/dbg/test.bin", data.data(), 2048, &written, 1));
  EXPECT_EQ(2048u, written);
  std::vector<simhw::LoggedRequest> writes;
  for (const auto& r : Sent(1, kZdlMailboxV2))
    if (r.fields.value("opcode", 0u) == COMMON_WRITE_OBJECT) writes.push_back(r);
  ASSERT_EQ(2u, writes.size());
  EXPECT_EQ(0u, writes[0].fields.value("offset", 99u));
  EXPECT_FALSE(writes[0].fields.value("last", true));
  EXPECT_EQ(1024u, writes[1].fields.value("offset", 0u));
  EXPECT_TRUE(writes[1].fields.value("last", false));
  EXPECT_EQ(1024u, writes[1].fields.value("length", 0u));
  std::vector<uint8_t> back(2048);
  uint32_t length = 0;
  EXPECT_EQ(0u, SLI_CFG_ReadObject(1, "/dbg/test.bin", back.data(), 2048, &length));
  EXPECT_EQ(data, back);
  uint32_t count = 0;
  EXPECT_EQ(0u, SLI_CFG_GetObjectListCount(1, "/dbg", &count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(0u, SLI_CFG_DeleteObject(1, "/dbg/test.bin"));
  EXPECT_EQ(3u, SLI_CFG_GetObjectSize(1, "/dbg/test.bin", &count));
}

TEST_F(FirmwareLab, FirmwareProgramsNeedASignedImageAndAReset) {
  std::vector<uint8_t> image(4096, 0);
  uint32_t written = 0;
  EXPECT_EQ(209u, SLI_CFG_WriteObject(1, "/prg", image.data(), 4096, &written, 1));
  const uint8_t header[] = {0, 0, 0, 0, 0xFE, 0xAA, 0x00, 0x03, 0xF7, 0x0C, 0, 0};
  std::memcpy(image.data(), header, sizeof header);
  EXPECT_EQ(ERROR_RESET_REQUIRED, SLI_CFG_WriteObject(1, "/prg", image.data(), 4096, &written, 1));
  EXPECT_EQ(4096u, written);
}

TEST_F(FirmwareLab, BootEntriesBeyondTheRoomGiveMoreData) {
  nlohmann::json entries = nlohmann::json::array();
  for (int i = 0; i < 5; ++i) entries.push_back(std::string(144, static_cast<char>('1' + i)));
  SetState(1, "bootEntries", entries);
  std::vector<uint8_t> room(2 * kBootEntrySize);
  uint32_t count = 2;
  EXPECT_EQ(7u, SC_ReadBootEntries(1, 0, 0, 0, room.data(), &count));
  EXPECT_EQ(5u, count);
  EXPECT_EQ(0x22, room[kBootEntrySize]);
}

TEST_F(FirmwareLab, BootBiosSwitchRewritesTheBootBiosEntry) {
  EXPECT_EQ(0u, SetBootBiosStateSli4(1, 0));
  std::vector<uint8_t> room(4 * kBootEntrySize);
  uint32_t count = 4;
  EXPECT_EQ(0u, SC_ReadBootEntries(1, 0, 0, 0, room.data(), &count));
  ASSERT_EQ(2u, count);
  uint32_t w20;
  std::memcpy(&w20, &room[20], 4);
  EXPECT_EQ(kBootEntryTypeBootBios, room[0]);
  EXPECT_EQ(1u, w20 >> 30) << "disabled";
  EXPECT_NE(0u, w20 & (1u << 29)) << "the adapter keeps the entry changeable";
  EXPECT_EQ(0u, SetBootBiosStateSli4(1, 1)) << "a second change";
  count = 4;
  EXPECT_EQ(0u, SC_ReadBootEntries(1, 0, 0, 0, room.data(), &count));
  std::memcpy(&w20, &room[20], 4);
  EXPECT_EQ(2u, w20 >> 30) << "enabled";
}

TEST_F(FirmwareLab, FeatureSwitchesTakeEffect) {
  uint8_t state = 9;
  EXPECT_EQ(0u, ReadFECState(WwnOf(1).data(), &state));
  EXPECT_EQ(0, state);
  EXPECT_EQ(0u, SetFECFeature(WwnOf(1).data(), 1));
  EXPECT_EQ(0u, ReadFECState(WwnOf(1).data(), &state));
  EXPECT_EQ(1, state);
  EXPECT_EQ(0u, SetFaPwwnFeature(WwnOf(1).data(), 1));
  EXPECT_EQ(0u, ReadFaPwwnState(WwnOf(1).data(), &state));
  EXPECT_EQ(1, state);
  EXPECT_EQ(0u, SetDynamicDPortFeature(WwnOf(2).data(), 1));
  EXPECT_EQ(0u, ReadDynamicDPortState(WwnOf(2).data(), &state));
  EXPECT_EQ(1, state);
  EXPECT_EQ(1, SLI_CFG_GetPortNumber(2));
}

TEST_F(FirmwareLab, FruVpdReadsTheSameBytesByBothForms) {
  std::vector<uint8_t> viaMailbox(kFruVpdReadBytes), viaSliConfig(kFruVpdSize);
  const uint32_t size = kFruVpdReadBytes;
  EXPECT_EQ(0, GetFRUVPD(1, viaMailbox.data(), &size));
  uint32_t length = kFruVpdSize;
  EXPECT_EQ(0u, SC_GetFRUVPD(1, viaSliConfig.data(), &length));
  EXPECT_EQ(kFruVpdSize, length);
  const std::vector<uint8_t> image = simhw::fruVpdImage(simhw::currentLab().adapters.at(1));
  EXPECT_EQ(0, std::memcmp(viaMailbox.data(), image.data(), kFruVpdReadBytes)) << "the adapter's own FRU VPD";
  EXPECT_EQ(0, std::memcmp(viaMailbox.data(), viaSliConfig.data(), kFruVpdReadBytes));
}

TEST_F(FirmwareLab, TransceiverPagesDecodeOnBothPaths) {
  for (uint32_t board : {0u, 1u}) {
    uint8_t a0[256], a2[256];
    TransceiverInfo info{};
    EXPECT_EQ(0, ReadTransceiverData(board, a0, a2, &info)) << board;
    EXPECT_EQ(1, info.IdValid) << board;
    EXPECT_EQ(1, info.DiagValid) << board;
    EXPECT_EQ(850, info.Wavelength) << board;
    EXPECT_FLOAT_EQ(35.5f, info.Temperature) << board;
    EXPECT_FLOAT_EQ(3.3f, info.Vcc) << board;
    EXPECT_STREQ("KORVAT OPTICS   ", info.VendorName) << board;
  }
}

TEST_F(FirmwareLab, ColdSfpAndQsfpModules) {
  std::vector<uint8_t> a2(256, 0);
  a2[96] = 0xFF;  // temperature 0xFF00
  SetState(1, "sfp", {{"a2", [&] {
                         std::string hex;
                         char b[3];
                         for (uint8_t v : a2) {
                           std::snprintf(b, sizeof b, "%02x", v);
                           hex += b;
                         }
                         return hex;
                       }()}});
  TransceiverInfo info{};
  uint8_t p0[256], p2[256];
  EXPECT_EQ(0, ReadTransceiverData(1, p0, p2, &info));
  EXPECT_FLOAT_EQ(-1.0f, info.Temperature);
  SetState(2, "sfp", {{"qsfp", true}});
  TransceiverInfo qsfp{};
  qsfp.TxPower = 123.0f;
  qsfp.FcSpeedCode = 0xAB;
  EXPECT_EQ(0, ReadTransceiverData(2, p0, p2, &qsfp));
  EXPECT_EQ(1, qsfp.IsQsfp);
  EXPECT_EQ(850, qsfp.Wavelength);
  EXPECT_FLOAT_EQ(123.0f, qsfp.TxPower);
  EXPECT_EQ(0xAB, qsfp.FcSpeedCode);
  EXPECT_STREQ("01", qsfp.VendorRev);
  SetState(2, "sfp", {{"present", false}});
  EXPECT_EQ(1, ReadTransceiverData(2, p0, p2, &qsfp));
}

TEST_F(FirmwareLab, HiddenDumpOfEveryRegion) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  std::string out;
  EXPECT_EQ(0, DoSecretCommand(0, kSecretDumpAllRegions, 0, 0, 0, out));
  size_t headers = 0;
  for (size_t at = out.find("\n\nRegion "); at != std::string::npos; at = out.find("\n\nRegion ", at + 1)) ++headers;
  EXPECT_EQ(33u, headers);
}

}  // namespace
