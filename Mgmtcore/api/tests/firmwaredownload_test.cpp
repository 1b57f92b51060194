// The firmware download to a port of this host over the simulated flash:
// the program download, the refusals before any flash mailbox, the
// retries, the wakeup parameters and the entry's reset and event entries.
// Every image comes from the generator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "core/LocalAdapterTable.h"
#include "download/LocalDownload.h"
#include "download/ProgramDownload.h"
#include "download/WakeupParms.h"
#include "imagegen/ImageGen.h"
#include "plat/clock.h"
#include "plat/eventlog.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"
#include "verify/FamilyRules.h"

namespace {

using imagegen::Bytes;
using nlohmann::json;

constexpr uint8_t kMbxDownload = 0x1C, kMbxDelete = 0x1D, kMbxUpdateCfg = 0x1B;

// The first id byte a family's list gives a program kind.
uint8_t ListedId(uint32_t family, maint::ListKind kind) {
  const maint::IdList list = maint::FamilyIdList(family, kind, false);
  return list != nullptr && list[0] > 0 ? list[1] : 0;
}

std::string Hex(const uint32_t* words, size_t count) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < count; ++i)
    for (int b = 0; b < 4; ++b) {
      const uint8_t byte = static_cast<uint8_t>(words[i] >> (8 * b));
      s.push_back(digits[byte >> 4]);
      s.push_back(digits[byte & 0xF]);
    }
  return s;
}

std::vector<simhw::LoggedRequest> Mailboxes(uint8_t command) {
  std::vector<simhw::LoggedRequest> out;
  for (const auto& r : simhw::readRequestLog())
    if (r.fields.value("command", 0u) == command) out.push_back(r);
  return out;
}

// The first port of the default lab's older Fibre Channel adapter (0xF100).
class FirmwareDownload : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    for (const auto& a : lab_.adapters)
      for (const auto& p : a.ports)
        for (const auto& f : p.functions)
          if (scsiPort_ < 0 && f.kind == simhw::FunctionKind::Fc && f.ids.deviceId == 0xF100) {
            scsiPort_ = f.scsiPort;
            std::memcpy(wwn_, f.fc.wwpn.data(), 8);
          }
    ASSERT_GE(scsiPort_, 0);
    board_ = core::GetBoardNumberFromWwn(wwn_);
    ASSERT_GE(board_, 0);
    SetWakeup({});
    simhw::clearRequestLog();
    plat::evt::clearLog();
  }
  std::string Device() const { return "\\\\.\\Scsi" + std::to_string(scsiPort_) + ":"; }
  void SetWakeup(std::vector<uint32_t> words) {
    words.resize(15, 0);
    ASSERT_TRUE(simhw::updateBoardState(static_cast<uint32_t>(scsiPort_),
                                        [&](json& s) { s["regions"]["4"] = Hex(words.data(), 15); }));
  }
  std::vector<uint32_t> Wakeup() {
    uint32_t w[15] = {};
    EXPECT_EQ(kvtaccess::ReadWakeupParms(static_cast<uint32_t>(board_), w), 0);
    return std::vector<uint32_t>(w, w + 15);
  }
  void SetLoadList(const json& programs) {
    ASSERT_TRUE(simhw::updateBoardState(static_cast<uint32_t>(scsiPort_), [&](json& s) {
      s["loadList"] = {{"programs", programs}};
    }));
  }
  json LoadList() { return simhw::readBoardState(static_cast<uint32_t>(scsiPort_))["loadList"]["programs"]; }
  std::vector<std::vector<uint32_t>> ProgramsInFlash() {
    std::vector<std::vector<uint32_t>> ids;
    for (const json& p : LoadList())
      if (!p.value("free", false)) ids.push_back({p["id"][0].get<uint32_t>(), p["id"][1].get<uint32_t>()});
    return ids;
  }
  std::string File(const std::string& name, const Bytes& bytes) {
    const std::string path = imagegen::WriteTempFile(name, bytes);
    EXPECT_FALSE(path.empty());
    return path;
  }
  imagegen::Program FunctionFirmware() const {
    imagegen::Program p = imagegen::ProgramOf(2, ListedId(0xF100, maint::ListKind::kFuncFw));
    p.bodyBytes = 200;
    return p;
  }
  static uint32_t IdWord(const imagegen::Program& p) { return uint32_t(p.type) << 24 | uint32_t(p.id) << 16 | p.version; }

  plat::FakeClock clock_;
  plat::ScopedClock scopedClock_{clock_};
  int32_t scsiPort_ = -1;
  int32_t board_ = -1;
  uint8_t wwn_[8] = {};
};

TEST_F(FirmwareDownload, ProgramIsErasedWrittenInBlocksAndStarted) {
  const imagegen::Program program = FunctionFirmware();
  const Bytes image = imagegen::BuildProgram(program);
  ASSERT_EQ(maint::UpdateGlenvoeFirmware(static_cast<uint32_t>(board_), File("fw.prg", image).c_str()), 0u);

  const auto mailboxes = Mailboxes(kMbxDownload);
  const size_t blocks = (image.size() + 63) / 64;
  ASSERT_EQ(mailboxes.size(), blocks + 1);
  EXPECT_TRUE(mailboxes[0].fields.value("erase", false));
  EXPECT_EQ(mailboxes[0].fields["length"], image.size());
  for (size_t i = 1; i <= blocks; ++i) {
    EXPECT_FALSE(mailboxes[i].fields.value("erase", true)) << i;
    EXPECT_EQ(mailboxes[i].fields.value("loadComplete", false), i == blocks) << i;
    EXPECT_EQ(mailboxes[i].fields["length"], i < blocks ? 64u : image.size() - 64 * (blocks - 1)) << i;
  }
  EXPECT_EQ(ProgramsInFlash(), (std::vector<std::vector<uint32_t>>{{IdWord(program), program.idWord2}}));
  EXPECT_EQ(Wakeup()[0], IdWord(program));
  EXPECT_EQ(Mailboxes(kMbxUpdateCfg).size(), 1u);
}

TEST_F(FirmwareDownload, BadImagesAreRefusedBeforeAnyFlashMailbox) {
  const Bytes good = imagegen::BuildProgram(FunctionFirmware());
  Bytes badHeader = good;
  imagegen::FlipBit(badHeader, 5 * 4, 3);
  imagegen::Program configuration = FunctionFirmware();
  configuration.type = 4;
  Bytes sizeZero = good;
  imagegen::SetWord(sizeZero, 0, 0);
  Bytes badBody = good;
  imagegen::FlipBit(badBody, 100, 0);
  const struct {
    const char* what;
    Bytes bytes;
    uint32_t status;
  } rows[] = {
      {"a header word that does not check", badHeader, 0xFFF80000},
      {"a program type the download does not take", imagegen::BuildProgram(configuration), 0xFFF70000},
      {"a program of size 0", sizeZero, 0xFFF90002},
      {"a program whose body does not check", badBody, 0xFFF80000},
  };
  for (const auto& r : rows) {
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(static_cast<uint32_t>(board_), File("bad.prg", r.bytes).c_str()), r.status)
        << r.what;
    EXPECT_TRUE(Mailboxes(kMbxDownload).empty()) << r.what;
    EXPECT_TRUE(Mailboxes(kMbxUpdateCfg).empty()) << r.what;
  }
}

TEST_F(FirmwareDownload, RetriesDeleteProgramsOnlyWhenTheFlashIsFull) {
  const imagegen::Program program = FunctionFirmware();
  const uint32_t running = IdWord(program) + 1;  // another version of the same program
  const json runningProgram = {{"id", {running, 7}}, {"flash", 0x100000}, {"size", 0x4000}, {"version", "run"}};
  const std::string path = File("fw.prg", imagegen::BuildProgram(program));
  const uint32_t board = static_cast<uint32_t>(board_);

  // No room twice: the programs of the type go once, then 0xFFF60000.
  SetLoadList(json::array({runningProgram}));
  simhw::faults::onMailbox(Device(), kMbxDownload, {0xF1, 0xF1});
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(board, path.c_str()), 0xFFF60000u);
  auto deletes = Mailboxes(kMbxDelete);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].fields["deletedId"], json::array({running, 7u}));
  EXPECT_EQ(Mailboxes(kMbxDownload).size(), 2u) << "one erase, one retry";

  // A signature failure on every attempt: three retries, nothing deleted,
  // the running program still there.
  SetLoadList(json::array({runningProgram}));
  simhw::faults::clear();
  simhw::clearRequestLog();
  simhw::faults::onMailbox(Device(), kMbxDownload, {0, 0xF0B, 0, 0xF0B, 0, 0xF0B, 0, 0xF0B});
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(board, path.c_str()), 0xFFEA0000u);
  EXPECT_TRUE(Mailboxes(kMbxDelete).empty());
  EXPECT_EQ(Mailboxes(kMbxDownload).size(), 8u) << "four attempts of erase and first block";
  EXPECT_EQ(ProgramsInFlash(), (std::vector<std::vector<uint32_t>>{{running, 7}}));
}

TEST_F(FirmwareDownload, MixedCaseExtensionIsDownloadedByItsFirstWord) {
  const imagegen::Program program = FunctionFirmware();
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(static_cast<uint32_t>(board_),
                                         File("fw.Prg", imagegen::BuildProgram(program)).c_str()),
            0u);
  EXPECT_EQ(Wakeup()[0], IdWord(program));
}

TEST_F(FirmwareDownload, WakeupParameters) {
  const uint32_t board = static_cast<uint32_t>(board_);
  const std::vector<uint32_t> start = {0x02C11200, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0BAB0000, 0x55, 0, 0};
  SetWakeup(start);
  simhw::clearRequestLog();
  const uint32_t test[2] = {0x00F81200, 0};
  EXPECT_EQ(maint::UpdateWakeupParms(board, test), maint::kStatusNoWakeupSlot);
  EXPECT_TRUE(Mailboxes(kMbxUpdateCfg).empty());
  uint32_t temporary[15] = {};
  EXPECT_EQ(maint::UpdateTempWakeupParms(board, test, temporary), 0u);
  EXPECT_EQ(std::vector<uint32_t>(temporary, temporary + 15), std::vector<uint32_t>(15, 0));

  const uint32_t sameFirstWord[2] = {0x02C11200, 99};
  EXPECT_EQ(maint::IsProgramActive(board, sameFirstWord), 1u);
  const uint32_t other[2] = {0x02C21200, 1};
  EXPECT_EQ(maint::IsProgramActive(board, other), 0u);

  // A boot BIOS on this family (of the newer expansion-ROM layout) also
  // names the expansion ROM, which the adapter reloads: two writes.
  ASSERT_TRUE(simhw::updateBoardState(static_cast<uint32_t>(scsiPort_), [](json& s) { s["expRomPolls"] = 1; }));
  const uint32_t boot[2] = {0x03091213, 4};
  ASSERT_EQ(maint::UpdateWakeupParms(board, boot), 0u);
  std::vector<uint32_t> steps;
  for (const auto& r : Mailboxes(0x9C)) steps.push_back(r.fields["step"].get<uint32_t>());
  EXPECT_EQ(steps, (std::vector<uint32_t>{8, 9, 9, 10, 10}));
  EXPECT_EQ(Mailboxes(kMbxUpdateCfg).size(), 2u);
  std::vector<uint32_t> expected = start;
  expected[3] = expected[13] = boot[0];
  expected[4] = expected[14] = boot[1];
  EXPECT_EQ(Wakeup(), expected) << "the SLI-4 slot is written back as it was";
}

TEST_F(FirmwareDownload, EntryReportsBootCodeDownloads) {
  imagegen::Program boot = imagegen::ProgramOf(3, ListedId(0xF100, maint::ListKind::kBootBios));
  const std::string path = File("boot.prg", imagegen::BuildProgram(boot));
  ASSERT_EQ(maint::RMDL_DownloadFirmware(wwn_, path.c_str()), 0u);
  const auto records = plat::evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].eventId, maint::kEventBootCodeDownloaded);
  char wwnText[32];
  std::snprintf(wwnText, sizeof wwnText, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", wwn_[0], wwn_[1], wwn_[2], wwn_[3],
                wwn_[4], wwn_[5], wwn_[6], wwn_[7]);
  // A path without a backslash is the file name whole.
  EXPECT_EQ(records[0].strings, (std::vector<std::string>{wwnText, path, "5.12a2", "5.12a2", ""}));
}

}  // namespace
