// Absolute images over the simulated flash: the areas of a combined image
// by LOAD_AREA on a newer family, the programs of its DWC area, the boot
// code and the expansion-ROM reload, the clean-up of superseded programs,
// and the older families' image loaded by flash address.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "DownloadLab.h"
#include "api/LocalHelpers.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "download/AbsDownload.h"
#include "download/FlashMailbox.h"
#include "download/KekUpdate.h"
#include "download/ProgramDownload.h"
#include "download/WakeupParms.h"
#include "plat/registry.h"
#include "verify/ImageFormat.h"

namespace {

using namespace downloadtest;

// An AWC id byte whose image family the board's family takes and runs.
uint8_t AwcIdFor(uint32_t family) {
  for (uint32_t b = 1; b < 256; ++b) {
    const uint32_t imageFamily = maint::ImageFamilyOfIdByte(static_cast<uint8_t>(b));
    const uint8_t special = b == 0xC0 || b == 0xE0 ? static_cast<uint8_t>(b) : 0;
    if (maint::CheckAWC(family, imageFamily, special, 0) == 0 && maint::CompareAwcFamilyCodes(family, imageFamily) == 0)
      return static_cast<uint8_t>(b);
  }
  return 0;
}

imagegen::Area BigAwc() {
  imagegen::Area a = imagegen::AwcArea(AwcIdFor(0xF100));
  a.content.resize(a.content.size() + 320, 0x5A);  // several chunks
  return a;
}

using AbsoluteImage = DownloadLab;

TEST_F(AbsoluteImage, AreasProgramsBootCodeAndCleanUp) {
  const imagegen::Program firmware = FunctionFirmware();
  const imagegen::Program test = imagegen::ProgramOf(0, 0xF8);
  const imagegen::Area awc = imagegen::AwcArea(AwcIdFor(0xF100));
  const imagegen::Area bwc = imagegen::BwcArea(ListedId(0xF100, maint::ListKind::kBootBios), 0xF100);
  const Bytes image = imagegen::BuildCombined({awc, imagegen::DwcArea({firmware, test}), bwc}, 1);
  // In flash: the same program at another version, and a program whose
  // type and id the image does not name: both superseded.
  SetLoadList(json::array({InFlash(IdWord(firmware) + 0x100, 0, 0x100000), InFlash(0x07AB1200, 0, 0x110000)}));
  simhw::clearRequestLog();
  ASSERT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("fw.all", image).c_str()), 0u);

  std::vector<uint32_t> areas;
  for (const auto& r : Mailboxes(kMbxLoadArea))
    if (r.fields["step"] == 1) areas.push_back(r.fields["areaId"].get<uint32_t>());
  EXPECT_EQ(areas.size(), 2u) << "the AWC and BWC areas; the DWC goes by its programs";
  const auto state = BoardState();
  ASSERT_EQ(state["areas"].size(), 2u);
  EXPECT_EQ(state["areas"][0]["bytes"], awc.content.size());
  EXPECT_EQ(state["areas"][1]["bytes"], bwc.content.size());
  // Each area's chunks follow one another from its address, the last one
  // ending the area.
  std::vector<simhw::LoggedRequest> chunks;
  for (const auto& r : Mailboxes(kMbxLoadArea))
    if (r.fields["step"] == 3 || r.fields["step"] == 4) chunks.push_back(r);
  for (size_t i = 1; i < chunks.size(); ++i) {
    if (chunks[i - 1].fields["step"] == 4) continue;  // the next area starts
    EXPECT_EQ(chunks[i].fields["address"].get<uint32_t>(),
              chunks[i - 1].fields["address"].get<uint32_t>() + chunks[i - 1].fields["length"].get<uint32_t>())
        << i;
  }
  EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](const auto& r) { return r.fields["step"] == 4; }), 2);
  std::vector<bool> embedded;
  for (const auto& r : Mailboxes(kMbxDownload))
    if (!r.fields.value("erase", false)) embedded.push_back(r.fields.value("embedded", false));
  EXPECT_FALSE(embedded.empty());
  EXPECT_EQ(std::count(embedded.begin(), embedded.end(), false), 0);
  std::vector<uint32_t> romSteps;
  for (const auto& r : Mailboxes(kMbxLoadExpRom)) romSteps.push_back(r.fields["step"].get<uint32_t>());
  EXPECT_EQ(romSteps, (std::vector<uint32_t>{8, 9, 10}));

  const auto w = Wakeup();
  EXPECT_EQ(w[0], IdWord(firmware));
  EXPECT_EQ(w[13], imagegen::Word(image, imagegen::BuildArea(awc, 1).size() +
                                             imagegen::BuildArea(imagegen::DwcArea({firmware, test}), 1).size() + 56));
  EXPECT_EQ(ProgramsInFlash(),
            (std::vector<std::vector<uint32_t>>{{IdWord(firmware), firmware.idWord2}, {IdWord(test), test.idWord2}}));
}

TEST_F(AbsoluteImage, WakeupsAreWrittenOnceAndTheRunningAwcIsSkipped) {
  const imagegen::Area awc = imagegen::AwcArea(AwcIdFor(0xF100));
  const Bytes awcBytes = imagegen::BuildArea(awc, 1);
  const Bytes image = imagegen::BuildCombined({awc, imagegen::DwcArea({FunctionFirmware()})}, 1);
  State([&](json& s) { s["memory"]["0x1f0"] = imagegen::Word(awcBytes, 56); });
  ASSERT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("fw.all", image).c_str()), 0u);
  EXPECT_TRUE(Mailboxes(kMbxLoadArea).empty()) << "the adapter runs this AWC already";
  EXPECT_EQ(Mailboxes(kMbxUpdateCfg).size(), 1u);
  EXPECT_EQ(Wakeup()[0], IdWord(FunctionFirmware()));
}

TEST_F(AbsoluteImage, RefusalsBeforeAnyFlashMailbox) {
  const imagegen::Area awc = BigAwc();
  Bytes badSum = imagegen::BuildCombined({awc}, 1);
  imagegen::FlipBit(badSum, 300, 2);
  Bytes cut = imagegen::BuildCombined({awc, imagegen::DwcArea({FunctionFirmware()})}, 2);
  cut.resize(cut.size() - 40);
  const struct {
    const char* what;
    const char* name;
    Bytes bytes;
    uint32_t status;
  } rows[] = {{"an area that does not check", "bad.all", badSum, 0xFFF80000},
              {"an area past the file's end", "cut.aif", cut, 0xFFF90002}};
  for (const auto& r : rows) {
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File(r.name, r.bytes).c_str()), r.status) << r.what;
    EXPECT_TRUE(Mailboxes(kMbxLoadArea).empty()) << r.what;
    EXPECT_TRUE(Mailboxes(kMbxDownload).empty()) << r.what;
  }
}

TEST_F(AbsoluteImage, TheAdaptersAnswersToLoadArea) {
  const Bytes image = imagegen::BuildCombined({BigAwc()}, 1);
  const std::string path = File("awc.all", image);
  using Fault = simhw::faults::MailboxFault;
  const struct {
    const char* what;
    std::vector<Fault> answers;  // erase start, first chunk, ...
    bool endlessErase;
    uint32_t status;
    size_t requests;  // LOAD_AREA requests sent
  } rows[] = {
      {"the whole area", {}, false, 0, 1 + (image.size() - 136 + 63) / 64},
      {"progress 4 on the first chunk counts as written", {Fault{}, Fault{0, 0, 4, 0}}, false, 0, 2},
      {"progress 5", {Fault{}, Fault{0, 0, 5, 0}}, false, 0xFFEC0000, 2},
      {"a later signature failure", {Fault{}, Fault{}, Fault{0xF0B}}, false, 3851, 3},
      {"a first signature failure is the mailbox's", {Fault{}, Fault{0xF0B}}, false, 0xFFFFFFFF, 2},
      {"a wrong next address", {Fault{}, Fault{0, 0, -1, 0x40}}, false, 0xFFEC0000, 2},
      {"an erase that never ends", {}, true, 0xFFEC0000, 301},
  };
  for (const auto& r : rows) {
    simhw::faults::clear();
    State([&](json& s) { s["loadAreaEraseEndless"] = r.endlessErase; });
    if (!r.answers.empty()) simhw::faults::onMailboxAnswers(DeviceName(), kMbxLoadArea, r.answers);
    simhw::clearRequestLog();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    maint::ProgramList list;
    uint8_t clearFlag = 0;
    EXPECT_EQ(maint::StartAbsDownload2Mb(Board(), 1, f, 1, &list, &clearFlag), r.status) << r.what;
    std::fclose(f);
    EXPECT_EQ(Mailboxes(kMbxLoadArea).size(), r.requests) << r.what;
  }
}

// A signature failure is retried as it is: cleaning the flash first would
// leave an adapter whose image is badly signed with no programs to start.
// Only a flash without room is cleaned before its retry.
TEST_F(AbsoluteImage, OnlyAFullFlashIsCleanedBeforeARetry) {
  using Fault = simhw::faults::MailboxFault;
  const uint32_t running = IdWord(FunctionFirmware()) + 1;  // named by no wakeup slot
  const struct {
    const char* what;
    Bytes image;
    std::function<void(const std::string&)> inject;
    uint32_t status;
    size_t attempts;  // LOAD_AREA erase starts, or program erases
    bool cleaned;
  } rows[] = {
      {"a later chunk failing the signature check every time", imagegen::BuildCombined({BigAwc()}, 1),
       [](const std::string& device) {
         std::vector<Fault> answers;
         for (int attempt = 0; attempt < 5; ++attempt)
           answers.insert(answers.end(), {Fault{}, Fault{}, Fault{0xF0B}});
         simhw::faults::onMailboxAnswers(device, kMbxLoadArea, answers);
       },
       0xFFEA0000, 4, false},
      {"a DWC program without room twice", imagegen::BuildCombined({imagegen::DwcArea({FunctionFirmware()})}, 1),
       [](const std::string& device) { simhw::faults::onMailbox(device, kMbxDownload, {0xF1, 0xF1}); }, 0xFFF60000, 2,
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    simhw::faults::clear();
    SetWakeup({});
    SetLoadList(json::array({InFlash(running, 7, 0x100000)}));
    r.inject(DeviceName());
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("fw.all", r.image).c_str()), r.status);
    size_t attempts = Mailboxes(kMbxDownload).size();  // each refused at its erase
    for (const auto& m : Mailboxes(kMbxLoadArea)) attempts += m.fields.value("step", 0u) == 1 ? 1 : 0;
    EXPECT_EQ(attempts, r.attempts);
    EXPECT_EQ(Mailboxes(kMbxDelete).size(), r.cleaned ? 1u : 0u);
    EXPECT_EQ(ProgramsInFlash().empty(), r.cleaned) << "the running program";
    EXPECT_TRUE(Mailboxes(kMbxUpdateCfg).empty());
  }
}

// The flash ran out of room because it holds many programs: the clean-up
// before the retry must reach all of them, not only as many as one load
// list record holds.
TEST_F(AbsoluteImage, AFullFlashIsClearedHoweverManyProgramsItHolds) {
  const imagegen::Program firmware = FunctionFirmware();
  const uint32_t otherType = 0x07AB1200;
  const struct {
    const char* what;
    std::string name;
    Bytes image;
    bool otherTypeKept;  // a program file clears only its own type
  } rows[] = {{"a program file", "fw.prg", imagegen::BuildProgram(firmware), true},
              {"an absolute image", "fw.all", imagegen::BuildCombined({imagegen::DwcArea({firmware})}, 1), false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    simhw::faults::clear();
    SetWakeup({});
    json programs = json::array();
    for (uint32_t i = 0; i < 24; ++i) programs.push_back(InFlash(IdWord(firmware) + 1 + i, i, 0x100000 + 0x4000 * i));
    programs.push_back(InFlash(otherType, 1, 0x200000));
    SetLoadList(programs);
    simhw::faults::onMailbox(DeviceName(), kMbxDownload, {0xF1});
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File(r.name, r.image).c_str()), 0u) << "the retry went in";
    std::vector<std::vector<uint32_t>> expected;
    if (r.otherTypeKept) expected.push_back({otherType, 1});
    expected.push_back({IdWord(firmware), firmware.idWord2});
    EXPECT_EQ(ProgramsInFlash(), expected);
  }
}

// An area without data is erased and counts as written: no chunk is sent.
TEST_F(AbsoluteImage, AnAreaWithoutDataIsOnlyErased) {
  imagegen::Area empty;
  empty.kind = imagegen::kAreaFwc;
  const std::string path = File("empty.fwc", imagegen::BuildArea(empty, 1));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint32_t wakeup[15] = {};
  maint::ProgramList list;
  uint8_t clearFlag = 0;
  EXPECT_EQ(maint::ProcessLoadAreaAbs2Mb(Board(), 4, f, 0, 1, wakeup, &list, true, &clearFlag), 0u);
  std::fclose(f);
  std::vector<uint32_t> steps;
  for (const auto& r : Mailboxes(kMbxLoadArea)) steps.push_back(r.fields["step"].get<uint32_t>());
  EXPECT_EQ(steps, std::vector<uint32_t>{1});
}

// After a boot code area the wakeup parameters name the boot program the
// expansion ROM is loaded from: a ".bwc" names the new one outright; in a
// ".all" an expansion ROM that names another program keeps that program
// when the flash still holds it (however many programs come before it),
// else takes the new one.
TEST_F(AbsoluteImage, BootCodeNamesTheExpansionRomProgram) {
  const imagegen::Area bwc = imagegen::BwcArea(ListedId(0xF100, maint::ListKind::kBootBios), 0xF100);
  const uint32_t fresh = imagegen::Word(imagegen::BuildArea(bwc, 1), 56);  // the area's boot program
  const uint32_t older = fresh - 0x100;
  json behindOthers = json::array();
  for (uint32_t i = 0; i < 24; ++i) behindOthers.push_back(InFlash(0x07AB1200 + i, i, 0x100000 + 0x4000 * i));
  behindOthers.push_back(InFlash(older, 5, 0x200000));
  const struct {
    const char* what;
    const char* name;
    json loadList;
    std::vector<uint32_t> after;  // words 3, 4, 13, 14
    bool reloaded;
  } rows[] = {
      {"a boot code file", "boot.bwc", json::array({InFlash(older, 5, 0x100000)}), {fresh, 0, fresh, 0}, false},
      {"the named program is in the flash", "fw.all", json::array({InFlash(older, 5, 0x100000)}),
       {older, 5, older, 5}, true},
      {"it is behind two dozen others", "fw.all", behindOthers, {older, 5, older, 5}, true},
      {"it is gone", "fw.all", json::array(), {fresh, 9, fresh, 9}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SetWakeup({0, 0, 0, older, 9, 0, 0, 0, 0, 0, 0, 0, 0, older, 9});
    SetLoadList(r.loadList);
    simhw::clearRequestLog();
    ASSERT_EQ(maint::UpdateGlenvoeFirmware(Board(), File(r.name, imagegen::BuildCombined({bwc}, 1)).c_str()), 0u);
    const auto w = Wakeup();
    EXPECT_EQ((std::vector<uint32_t>{w[3], w[4], w[13], w[14]}), r.after);
    EXPECT_EQ(Mailboxes(kMbxLoadExpRom).empty(), !r.reloaded);
  }
}

TEST_F(AbsoluteImage, ASecondHeaderThatIsNoAreaEndsTheImage) {
  Bytes image = imagegen::BuildArea(imagegen::AwcArea(AwcIdFor(0xF100)), 2);
  image.resize(image.size() + 128, 0);
  ASSERT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("one.aif", image).c_str()), 0u);
  EXPECT_EQ(BoardState()["areas"].size(), 1u);
}

TEST_F(AbsoluteImage, DwcProgramsStopAtTheFirstBrokenOne) {
  imagegen::Program second = FunctionFirmware();
  second.version = 0x1300;
  imagegen::Program configuration = second;
  configuration.type = 4;  // a type the download does not take
  imagegen::Program foreign = second;
  foreign.id = 0xEE;  // an id byte the family does not list
  const size_t secondAt = 128 + 4 + imagegen::BuildProgram(FunctionFirmware()).size();
  const struct {
    const char* what;
    imagegen::Program program;  // the second one
    size_t word;                // of the second program, from its start
    std::optional<uint32_t> value;
    uint32_t status;
  } rows[] = {{"a program that does not check", second, 40, 0x12345678, 0xFFF80000},
              {"a program of size 0", second, 0, 0, 0xFFF90002},
              {"a program longer than the area", second, 0, 0x10000, 0xFFF90002},
              {"a program of a type the download does not take", configuration, 0, std::nullopt, 0xFFF70000},
              {"a program the family does not take", foreign, 0, std::nullopt, 0xFFF70001}};
  for (const auto& r : rows) {
    Bytes area = imagegen::BuildArea(imagegen::DwcArea({FunctionFirmware(), r.program, FunctionFirmware()}), 2);
    if (r.value) imagegen::SetWord(area, secondAt + r.word, *r.value);
    const std::string path = File("dwc.aif", area);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 128, SEEK_SET);
    simhw::clearRequestLog();
    uint32_t wakeup[15] = {};
    maint::ProgramList list;
    uint8_t clearFlag = 0;
    EXPECT_EQ(maint::ProcessDWCviaPRGs(Board(), f, static_cast<long>(area.size()), wakeup, &list, true, &clearFlag),
              r.status)
        << r.what;
    std::fclose(f);
    size_t erases = 0;
    for (const auto& m : Mailboxes(kMbxDownload)) erases += m.fields.value("erase", false) ? 1 : 0;
    EXPECT_EQ(erases, 1u) << r.what << ": only the first program was written";
    EXPECT_EQ(list.count, 1u) << r.what;
  }
}

TEST_F(AbsoluteImage, TheProgramListStopsGrowingAtTenButEveryProgramIsWritten) {
  std::vector<imagegen::Program> programs;
  for (uint16_t v = 0; v < 12; ++v) {
    imagegen::Program p = FunctionFirmware();
    p.bodyBytes = 16;
    p.version = static_cast<uint16_t>(0x1200 + v);
    programs.push_back(p);
  }
  const Bytes area = imagegen::BuildArea(imagegen::DwcArea(programs), 2);
  const std::string path = File("dwc.aif", area);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 128, SEEK_SET);
  uint32_t wakeup[15] = {};
  maint::ProgramList list;
  uint8_t clearFlag = 0;
  EXPECT_EQ(maint::ProcessDWCviaPRGs(Board(), f, static_cast<long>(area.size()), wakeup, &list, true, &clearFlag), 0u);
  std::fclose(f);
  size_t erases = 0;
  for (const auto& m : Mailboxes(kMbxDownload)) erases += m.fields.value("erase", false) ? 1 : 0;
  EXPECT_EQ(erases, programs.size());
  ASSERT_EQ(list.count, maint::kProgramListRoom);
  for (uint32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.ids[i][0], IdWord(programs[i])) << i;
  EXPECT_EQ(wakeup[0], IdWord(programs.back())) << "the last program written is the one started";
}

TEST_F(AbsoluteImage, SupersededProgramsAreDeleted) {
  const uint32_t kept[2] = {0x02C11200, 5};
  maint::ProgramList keep;
  keep.ids[0][0] = kept[0], keep.ids[0][1] = kept[1];
  keep.ids[1][0] = 0x07C31300, keep.ids[1][1] = 0;
  keep.count = 2;
  json programs = json::array({InFlash(kept[0], kept[1], 0x100000),    // its exact id: kept
                               InFlash(0x07C31200, 0, 0x110000),       // same type and id, another version
                               InFlash(0x0BD11200, 0, 0x120000)});     // type and id not in the list
  for (uint32_t i = 0; i < 11; ++i) programs.push_back(InFlash(0x0BE01200 + (i << 16), 0, 0x130000 + 0x10000 * i));
  SetLoadList(programs);
  const auto log = apitest::InstallProduct() / "RM.LOG";
  core::OpenRmLogFile();
  core::RmIniSettings.LOG_MODE = core::kLogFirmware;
  maint::DeleteOldPRGs(Board(), keep);
  core::RmIniSettings.LOG_MODE = 0;
  core::CloseRmLogFile();
  EXPECT_EQ(ProgramsInFlash(), (std::vector<std::vector<uint32_t>>{{kept[0], kept[1]}}))
      << "more than ten candidates all go";
  // How each of the first three programs was decided.
  const std::string trace = kvttest::readFile(log);
  for (const char* decision :
       {"[DeleteOldPRGs]Current in Flash: 02c11200 00000005\n"
        "[DeleteOldPRGs]NumPRGs_inDWC=2\n"
        "[DeleteOldPRGs]#0 DWC_PRGsList[0]: 02c11200 00000005\n"
        "[DeleteOldPRGs]Skip this Entry, load pointers match.\n"
        "[DeleteOldPRGs]...at the end of the do-while\n",
        "[DeleteOldPRGs]Current in Flash: 07c31200 00000000\n"
        "[DeleteOldPRGs]NumPRGs_inDWC=2\n"
        "[DeleteOldPRGs]#0 DWC_PRGsList[0]: 02c11200 00000005\n"
        "[DeleteOldPRGs]Skip this Entry, type and id are not the same.\n"
        "[DeleteOldPRGs]#1 DWC_PRGsList[1]: 07c31300 00000000\n"
        "[DeleteOldPRGs]Add this Entry to delete list: 07c31200 00000000\n"
        "[DeleteOldPRGs]bDeleteCandidate=1. Add this Entry to delete list: 07c31200 00000000\n"
        "[DeleteOldPRGs]...at the end of the do-while\n",
        "[DeleteOldPRGs]Current in Flash: 0bd11200 00000000\n"
        "[DeleteOldPRGs]NumPRGs_inDWC=2\n"
        "[DeleteOldPRGs]#0 DWC_PRGsList[0]: 02c11200 00000005\n"
        "[DeleteOldPRGs]Skip this Entry, type and id are not the same.\n"
        "[DeleteOldPRGs]#1 DWC_PRGsList[1]: 07c31300 00000000\n"
        "[DeleteOldPRGs]Skip this Entry, type and id are not the same.\n"
        "[DeleteOldPRGs]bDeleteCandidate=1. Add this Entry to delete list: 0bd11200 00000000\n"
        "[DeleteOldPRGs]...at the end of the do-while\n"})
    EXPECT_NE(trace.find(decision), std::string::npos) << decision << "\n" << trace;

  // All-zero wakeups and no test program with id byte 0xF8: everything goes.
  SetLoadList(json::array({InFlash(kept[0], kept[1], 0x100000), InFlash(0x00F71200, 0, 0x110000)}));
  ASSERT_EQ(maint::CleanFlash(Board()), 0u);
  EXPECT_TRUE(ProgramsInFlash().empty());
}

// An adapter of an older family, without the newer expansion-ROM layout.
using ImageByAddress = SingleAdapterLab<0xF800>;

TEST_F(ImageByAddress, ImageIsErasedAndWrittenAtItsAddress) {
  imagegen::Program firmware = imagegen::ProgramOf(2, 0x21);
  firmware.bodyBytes = 300;
  const Bytes image = imagegen::LegacyImage(0x20000, {firmware});
  ASSERT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("old.all", image).c_str()), 0u);
  const auto loads = Mailboxes(kMbxLoadByAddress);
  size_t erases = 0, blocks = 0;
  for (const auto& m : loads) (m.fields.value("erase", false) ? erases : blocks) += 1;
  EXPECT_EQ(erases, 5u) << "64 KB steps over 0x50000 bytes";
  EXPECT_EQ(blocks, (image.size() - 132 + 63) / 64);
  ASSERT_FALSE(loads.empty());
  EXPECT_TRUE(loads.back().fields.value("loadComplete", false));
  for (size_t i = erases; i < loads.size(); ++i)
    EXPECT_EQ(loads[i].fields["address"], 0x20000u + 64 * (i - erases)) << "block " << i - erases;
  EXPECT_EQ(Wakeup()[0], IdWord(firmware));

  Bytes elsewhere = imagegen::LegacyImage(0x40000, {firmware});
  Bytes badSum = image;
  imagegen::FlipBit(badSum, 200, 1);
  Bytes cut = image;
  cut.resize(cut.size() - 8);
  Bytes sizeZero = image;
  imagegen::SetWord(sizeZero, 128, 0);  // the first program of its load list
  const struct {
    const char* what;
    Bytes bytes;
    uint32_t status;
  } rows[] = {{"linked for 0x40000 on a flash based at 0x20000", elsewhere, 0xFFF90004},
              {"a checksum that fails", badSum, 0xFFF80000},
              {"a file that ends early", cut, 0xFFF90002},
              {"a program of size 0 in its load list", sizeZero, 0xFFF90002}};
  for (const auto& r : rows) {
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("bad.all", r.bytes).c_str()), r.status) << r.what;
    EXPECT_TRUE(Mailboxes(kMbxLoadByAddress).empty()) << r.what;
  }
}

TEST_F(ImageByAddress, BootBiosOfAnOlderFamilyNamesOnlyItsSlot) {
  const uint32_t boot[2] = {0x03091213, 4};
  ASSERT_EQ(maint::UpdateWakeupParms(Board(), boot), 0u);
  std::vector<uint32_t> expected(15, 0);
  expected[3] = boot[0];
  expected[4] = boot[1];
  EXPECT_EQ(Wakeup(), expected);
  EXPECT_TRUE(Mailboxes(kMbxLoadExpRom).empty());
  EXPECT_EQ(Mailboxes(kMbxUpdateCfg).size(), 1u);
}

// The signed family: a running functional firmware with a zero version
// digit makes the download non-robust.
using SignedFamilyImage = SingleAdapterLab<0xF180>;

TEST_F(SignedFamilyImage, ZeroVersionDigitWritesTheDwcWholeAndKeepsOldPrograms) {
  imagegen::Program firmware = imagegen::ProgramOf(2, ListedId(0xF180, maint::ListKind::kFuncFw));
  firmware.keyed = true;
  const Bytes image = imagegen::BuildCombined({imagegen::DwcArea({firmware})}, 1);
  const uint32_t running = 0x02000000 | uint32_t(firmware.id) << 16 | 0x1000;  // digit 11-8 is 0
  // The adapter is moved to the program's download key: set-up's key material.
  for (const char* name : {"Kek1", "Kek2"})
    plat::reg::setString(plat::reg::Hive::LocalMachine, core::kDownloadKeysKey, name, std::string(96, 'c'));
  SetWakeup({running, 0, 0, 0x03AA1200, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x03AA1200, 1});
  SetLoadList(json::array({InFlash(running, 0, 0x100000)}));
  simhw::clearRequestLog();
  // The key move clears the adapter's keys; it restarts and comes back
  // ready, so the download needs no reset.
  ASSERT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("fw.all", image).c_str()), kStatusDownloadInProgress);
  EXPECT_TRUE(Mailboxes(kMbxDownload).empty()) << "the programs are only read";
  EXPECT_FALSE(Mailboxes(kMbxLoadArea).empty()) << "the area is written whole";
  EXPECT_TRUE(Mailboxes(kMbxDelete).empty());
  std::vector<uint32_t> expected(15, 0);
  expected[0] = IdWord(firmware);
  expected[1] = firmware.idWord2;
  expected[3] = expected[13] = 0x03AA1200;
  expected[4] = expected[14] = 1;
  EXPECT_EQ(Wakeup(), expected);
}

// A load list that a test wrote by hand in a shape the simulated firmware
// cannot read: the read answers what it can, or fails as a device would,
// and the process goes on.
TEST_F(AbsoluteImage, ALoadListTheSimulatorCannotReadFailsTheRead) {
  kvtaccess::FlashLoadList list{};
  SetLoadList(json::array({{{"id", {0x02331200}}, {"flash", 0x100000}, {"size", 0x4000}, {"version", "v"}}}));
  ASSERT_EQ(maint::ReadFlashLoadList(Board(), &list), 0);
  ASSERT_EQ(list.count, 1u);
  EXPECT_EQ(list.entries[0].programId[0], 0x02331200u);
  EXPECT_EQ(list.entries[0].programId[1], 0u) << "a missing id word reads as zero";

  for (const json& programs : {json::array({"not a program"}), json::array({{{"flash", "high"}}})}) {
    SCOPED_TRACE(programs.dump());
    SetLoadList(programs);
    simhw::clearRequestLog();
    EXPECT_NE(maint::ReadFlashLoadList(Board(), &list), 0);
    bool failed = false;
    for (const simhw::LoggedRequest& r : simhw::readRequestLog())
      failed = failed || r.fault.rfind("unreadable state", 0) == 0;
    EXPECT_TRUE(failed) << "the request that met the state failed";
  }
}

}  // namespace

namespace {

using namespace downloadtest;
using BootBiosSwitch = SingleAdapterLab<0xF800>;

TEST_F(BootBiosSwitch, EnablingStartsTheInactiveBootBios) {
  const uint32_t boot = 0x03091213;
  SetLoadList(json::array({InFlash(boot, 4, 0x100000)}));
  ASSERT_EQ(api::SetBootBiosState(wwn_, 1), 0u);
  EXPECT_EQ(Wakeup()[3], boot);
  EXPECT_EQ(Wakeup()[4], 4u);
}

}  // namespace
