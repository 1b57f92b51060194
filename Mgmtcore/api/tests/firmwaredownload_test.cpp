// The firmware download to a port of this host over the simulated flash:
// the program download, the refusals before any flash mailbox, the
// retries, the wakeup parameters and the entry's reset and event entries.
// Every image comes from the generator.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DownloadLab.h"
#include "download/LocalDownload.h"
#include "download/ProgramDownload.h"
#include "download/WakeupParms.h"
#include "api/StatusTexts.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "base/SystemEventLog.h"
#include "core/FeatureList.h"
#include "core/HbaSemaphores.h"
#include "plat/handles.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "simhw/Cna.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace downloadtest;

using FirmwareDownload = DownloadLab;

TEST_F(FirmwareDownload, ProgramIsErasedWrittenInBlocksAndStarted) {
  const imagegen::Program program = FunctionFirmware();
  const Bytes image = imagegen::BuildProgram(program);
  ASSERT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("fw.prg", image).c_str()), 0u);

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
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("bad.prg", r.bytes).c_str()), r.status)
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
  const uint32_t board = Board();

  // No room twice: every program of the file's type goes, once, and
  // those of other types stay; then 0xFFF60000.
  const uint32_t sameType = (IdWord(program) & 0xFF000000) | 0x00EE1200, otherType = 0x03AA1200;
  SetLoadList(json::array({runningProgram, InFlash(otherType, 1, 0x110000), InFlash(sameType, 2, 0x120000)}));
  simhw::faults::onMailbox(DeviceName(), kMbxDownload, {0xF1, 0xF1});
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(board, path.c_str()), 0xFFF60000u);
  std::vector<json> deleted;
  for (const auto& d : Mailboxes(kMbxDelete)) deleted.push_back(d.fields["deletedId"]);
  EXPECT_EQ(deleted, (std::vector<json>{json::array({running, 7u}), json::array({sameType, 2u})}));
  EXPECT_EQ(ProgramsInFlash(), (std::vector<std::vector<uint32_t>>{{otherType, 1}}));
  EXPECT_EQ(Mailboxes(kMbxDownload).size(), 2u) << "one erase, one retry";

  // A program signed with a key the board does not hold fails the
  // adapter's signature check on every attempt: three retries, nothing
  // deleted, the running program still there.
  imagegen::Program signedProgram = program;
  signedProgram.keyed = true;
  const Bytes signedImage = imagegen::BuildProgram(signedProgram);
  SetLoadList(json::array({runningProgram}));
  State([](json& s) { s["kek"]["id"] = "KORVAT DOWNLOAD KEK 1"; });
  simhw::faults::clear();
  simhw::clearRequestLog();
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(board, File("signed.prg", signedImage).c_str()), 0xFFEA0000u);
  EXPECT_TRUE(Mailboxes(kMbxDelete).empty());
  EXPECT_EQ(Mailboxes(kMbxDownload).size(), 4 * (1 + (signedImage.size() + 63) / 64)) << "four whole attempts";
  EXPECT_EQ(ProgramsInFlash(), (std::vector<std::vector<uint32_t>>{{running, 7}}));

  // Signed with the board's key, the same program goes in.
  State([](json& s) { s["kek"]["id"] = "KORVAT DOWNLOAD KEK 2"; });
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(board, File("signed.prg", signedImage).c_str()), 0u);
}

// The adapter's VPD program-type list, when it has one, decides instead
// of the family's rules: a listed program goes in, an unlisted one is
// refused, and a test program is left to the rules.
TEST_F(FirmwareDownload, TheAdaptersVpdListDecidesOverTheFamilyRules) {
  imagegen::Program foreign = FunctionFirmware();
  foreign.id = 0xEE;  // an id byte the family does not list
  const imagegen::Program listed = FunctionFirmware();
  const imagegen::Program test = imagegen::ProgramOf(0, 0xF8);
  const struct {
    const char* what;
    const char* vpd;
    imagegen::Program program;
    uint32_t status;
  } rows[] = {
      {"a program the rules refuse, listed", "T2:0xEE", foreign, 0},
      {"a program the rules take, not listed", "T2:0xEE", listed, 0xFFF70001},
      {"a test program, not listed", "T2:0xEE", test, 0},
      {"a program the rules refuse, no list", "", foreign, 0xFFF70001},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    State([&](json& s) { s["vpdProgramTypes"] = r.vpd; });
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("fw.prg", imagegen::BuildProgram(r.program)).c_str()),
              r.status);
    EXPECT_EQ(Mailboxes(kMbxDownload).empty(), r.status != 0);
  }
}

// Paths and files the dispatcher cannot take: nothing reaches the adapter.
TEST_F(FirmwareDownload, FilesTheDispatcherCannotOpenOrRead) {
  const std::string empty = File("empty.prg", {});
  const std::string missing = File("gone.prg", {1, 2, 3, 4});
  std::remove(missing.c_str());
  const std::string longPath = File(std::string(240, 'a') + ".prg", imagegen::BuildProgram(FunctionFirmware()));
  ASSERT_GT(longPath.size(), 255u);
  const struct {
    const char* what;
    std::string path;
    uint32_t status;
  } rows[] = {
      {"a sound program behind a path of more than 255 characters", longPath, 0xFFFA0000},
      {"a file that is not there", missing, 0xFFFA0000},
      {"a file without a first word", empty, 0xFFF90001},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), r.path.c_str()), r.status);
    EXPECT_TRUE(Mailboxes(kMbxDownload).empty());
  }
}

// A program file ends with its wakeup update: a test program has no slot
// and is done without one; a write the adapter refuses is the outcome.
TEST_F(FirmwareDownload, TheWakeupUpdateEndsAProgramDownload) {
  const struct {
    const char* what;
    imagegen::Program program;
    std::vector<uint32_t> writeStatuses;
    uint32_t status;
    size_t writes;
  } rows[] = {
      {"a test program", imagegen::ProgramOf(0, 0xF8), {}, 0, 0},
      {"a write without resources", FunctionFirmware(), {0xFC}, 0xFC, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    simhw::faults::clear();
    if (!r.writeStatuses.empty()) simhw::faults::onMailbox(DeviceName(), kMbxUpdateCfg, r.writeStatuses);
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("fw.prg", imagegen::BuildProgram(r.program)).c_str()),
              r.status);
    EXPECT_EQ(Mailboxes(kMbxUpdateCfg).size(), r.writes);
    EXPECT_EQ(ProgramsInFlash().size(), 1u) << "the program itself went in";
    SetLoadList(json::array());
  }
}

TEST_F(FirmwareDownload, MixedCaseExtensionIsDownloadedByItsFirstWord) {
  const imagegen::Program program = FunctionFirmware();
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(),
                                         File("fw.Prg", imagegen::BuildProgram(program)).c_str()),
            0u);
  EXPECT_EQ(Wakeup()[0], IdWord(program));
}

TEST_F(FirmwareDownload, WakeupParameters) {
  const uint32_t board = Board();
  const std::vector<uint32_t> start = {0x02C11200, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0BAB0000, 0x55, 0, 0};
  SetWakeup(start);
  simhw::clearRequestLog();
  const uint32_t test[2] = {0x00F81200, 0};
  EXPECT_EQ(maint::UpdateWakeupParms(board, test), maint::kDownloadNoWakeupSlot);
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

// An adapter that never finishes its expansion-ROM reload: the polls end
// after a bound, on the platform clock, and the record is not written.
TEST_F(FirmwareDownload, AnExpansionRomReloadThatNeverEndsIsBounded) {
  State([](json& s) { s["expRomPolls"] = 100000; });
  uint32_t record[15] = {};
  record[13] = 0x03091213;
  const uint64_t slept = clock_.sleptMs();
  EXPECT_EQ(maint::processLoadExpRom(Board(), record, 0), 0xFFEC0000u);
  const auto polls = Mailboxes(kMbxLoadExpRom);
  ASSERT_EQ(polls.size(), 1u + maint::kMaxFlashPolls);
  EXPECT_EQ(polls.back().fields["step"], 9u) << "still erasing";
  EXPECT_GT(clock_.sleptMs(), slept);
  EXPECT_TRUE(Mailboxes(kMbxUpdateCfg).empty());
}

// The information entry of a download: the port WWN in capitals, the
// file's name after its last backslash (a path without one whole), and
// the versions before and after (the adapter runs the new program after
// the reset).
TEST_F(FirmwareDownload, EntriesReportTheVersionsBeforeAndAfter) {
  char wwnText[32];
  std::snprintf(wwnText, sizeof wwnText, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", wwn_[0], wwn_[1], wwn_[2], wwn_[3],
                wwn_[4], wwn_[5], wwn_[6], wwn_[7]);
  imagegen::Program firmware = FunctionFirmware();
  firmware.version = 0x2310;
  const imagegen::Program boot = imagegen::ProgramOf(3, ListedId(0xF100, maint::ListKind::kBootBios));
  const std::string bootPath = File("boot.prg", imagegen::BuildProgram(boot));
  const struct {
    const char* what;
    std::string path;
    std::string name;
    uint32_t event;
    const char* before;
    const char* after;
  } rows[] = {
      {"an image of functional firmware",
       File("C:\\fw\\new\\fw.all", imagegen::BuildCombined({imagegen::DwcArea({firmware})}, 1)), "fw.all",
       maint::kEventFirmwareDownloaded, "2.02A1", "2.30A0"},
      {"boot code", bootPath, bootPath, maint::kEventBootCodeDownloaded, "5.12a2", "1.20n0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    plat::evt::clearLog();
    ASSERT_EQ(maint::RMDL_DownloadFirmware(wwn_, r.path.c_str()), 0u);
    const auto records = plat::evt::readLog();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].eventId, r.event);
    EXPECT_EQ(records[0].source, "Korvat HBA Management");
    EXPECT_EQ(records[0].type, core::kEventTypeInformation);
    EXPECT_EQ(records[0].category, 0u);
    EXPECT_TRUE(records[0].data.empty());
    EXPECT_EQ(records[0].strings, (std::vector<std::string>{wwnText, r.name, r.before, r.after, ""}));
  }
}

std::vector<std::string> RequestNames() {
  std::vector<std::string> names;
  for (const auto& r : simhw::readRequestLog()) names.push_back(r.name);
  return names;
}
bool Reset(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (n == "IOCTL_ZKX900_RESET_ADAPTER" || n == "ResetAdapterViaMiniport") return true;
  return false;
}

TEST_F(FirmwareDownload, OutcomesDecideTheReset) {
  const std::string path = File("fw.prg", imagegen::BuildProgram(FunctionFirmware()));
  const maint::DownloadRequest request{path.c_str(), Board()};

  // A signature failure on every attempt: 203, no reset, and a link that
  // was down (the board put into loopback) started again.
  ASSERT_TRUE(simhw::setLinkState(static_cast<uint32_t>(scsiPort_), false));
  simhw::faults::onMailbox(DeviceName(), kMbxDownload, {0, 0xF0B, 0, 0xF0B, 0, 0xF0B, 0, 0xF0B});
  simhw::clearRequestLog();
  EXPECT_EQ(maint::RMDL_Download(&request), 203u);
  auto log = simhw::readRequestLog();
  EXPECT_FALSE(Reset(RequestNames()));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().fields.value("command", 0u), kMbxInitLink) << "the link is started again last";

}

// An older board is reset after every download that got to the
// dispatcher; a failure then becomes a management status, and a reset
// that fails is not the download's failure.
TEST_F(FirmwareDownload, FailuresAfterTheResetAreManagementStatuses) {
  imagegen::Program foreign = FunctionFirmware();
  foreign.id = 0xEE;  // an id byte the family does not list
  Bytes badHeader = imagegen::BuildProgram(FunctionFirmware());
  imagegen::FlipBit(badHeader, 5 * 4, 3);
  const Bytes good = imagegen::BuildProgram(FunctionFirmware());
  constexpr uint32_t kMiniportReset = 0x80010006, kDriverLibraryReset = 0x80000127;
  const struct {
    const char* what;
    Bytes image;
    std::vector<uint32_t> eraseStatuses;
    bool resetFails;
    uint32_t status;
  } rows[] = {
      {"a mailbox without resources", good, {0xFC}, false, 148},
      {"a mailbox that stays busy", good, std::vector<uint32_t>(16, 0xFD), false, 150},
      {"a mailbox that timed out", good, {0xFE}, false, 149},
      {"a program for another adapter", imagegen::BuildProgram(foreign), {}, false, 194},
      {"a header that does not check", badHeader, {}, false, 1},
      {"a download whose reset fails", good, {}, true, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    simhw::faults::clear();
    if (!r.eraseStatuses.empty()) simhw::faults::onMailbox(DeviceName(), kMbxDownload, r.eraseStatuses);
    if (r.resetFails)
      for (uint32_t code : {kMiniportReset, kDriverLibraryReset})
        simhw::faults::onControl(DeviceName(), code, {simhw::faults::Step::fail(31)});
    const std::string path = File("fw.prg", r.image);
    const maint::DownloadRequest request{path.c_str(), Board()};
    simhw::clearRequestLog();
    EXPECT_EQ(maint::RMDL_Download(&request), r.status);
    const auto miniport = simhw::requestsWithCode(kMiniportReset), library = simhw::requestsWithCode(kDriverLibraryReset);
    ASSERT_EQ(miniport.size() + library.size(), 1u) << "one reset";
    EXPECT_EQ((miniport.empty() ? library : miniport)[0].status != 0, r.resetFails);
  }
}

// A clock whose first 500 ms pause (the wait after the loopback of a
// link-down board, inside the download) holds until the test lets it go.
class GateClock : public plat::FakeClock {
 public:
  void sleepMs(uint64_t ms) override {
    if (ms == 500) {
      std::unique_lock<std::mutex> lock(mu_);
      if (!used_) {
        used_ = true;
        waiting_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
      }
    }
    FakeClock::sleepMs(ms);
  }
  void WaitForHold() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return waiting_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool used_ = false, waiting_ = false, released_ = false;
};

TEST_F(FirmwareDownload, SecondDownloadOfABoardInTheProcessIsRefused) {
  const std::string path = File("fw.prg", imagegen::BuildProgram(FunctionFirmware()));
  const maint::DownloadRequest request{path.c_str(), Board()};
  ASSERT_TRUE(simhw::setLinkState(static_cast<uint32_t>(scsiPort_), false));
  GateClock gate;
  plat::ScopedClock scoped(gate);
  uint32_t first = 0xFFFFFFFF;
  std::thread running([&] { first = maint::RMDL_Download(&request); });
  gate.WaitForHold();
  EXPECT_EQ(maint::RMDL_Download(&request), 189u);
  EXPECT_EQ(maint::RMDL_Download(&request), 189u) << "the refusal left the first one's flag in place";
  gate.Release();
  running.join();
  EXPECT_EQ(first, 0u) << "the first download goes on";
  EXPECT_EQ(maint::RMDL_Download(&request), 0u) << "its flag ends with it";
}

TEST_F(FirmwareDownload, BusySemaphoresGive64WithoutTouchingTheAdapter) {
  std::string name;
  for (uint32_t i = 0; i < core::HbaSemaphoreCount(); ++i)
    if (const auto* e = core::HbaSemaphoreAt(i); std::memcmp(e->PortWWN, wwn_, 8) == 0) {
      char text[64];
      std::snprintf(text, sizeof text, core::kHbaSemaphoreNameFormat, core::kHbaSemaphorePrefix, e->hbaapiIndex);
      name = text;
    }
  ASSERT_FALSE(name.empty());
  imagegen::Program boot = imagegen::ProgramOf(3, ListedId(0xF100, maint::ListKind::kBootBios));
  const std::string path = File("C:\\fw\\boot.prg", imagegen::BuildProgram(boot));
  plat::Handle held = plat::createEvent("download_test_held", true, false);
  plat::Handle release = plat::createEvent("download_test_release", true, false);
  const int pid = kvttest::startHelper("api_lock_holder", {name, "download_test_held", "download_test_release"});
  ASSERT_GT(pid, 0);
  // The helper runs on the real clock: look at its event until it is set
  // or the helper ended.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int early = -1;
  while (plat::waitForSingleObject(held, 0) != plat::kWaitObject0) {
    ASSERT_FALSE(plat::waitProcess(pid, 0, &early)) << "the helper ended with " << early;
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp);
    std::this_thread::yield();
  }
  simhw::clearRequestLog();
  const uint64_t slept = clock_.sleptMs();
  EXPECT_EQ(maint::RMDL_DownloadFirmware(wwn_, path.c_str()), 64u);
  EXPECT_GE(clock_.sleptMs() - slept, 89u * 1000u) << "90 tries a second apart";
  EXPECT_TRUE(Mailboxes(kMbxDownload).empty());
  plat::setEvent(release);
  int exitCode = -1;
  while (!plat::waitProcess(pid, 0, &exitCode)) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp + std::chrono::seconds(30));
    std::this_thread::yield();
  }
  EXPECT_EQ(exitCode, 0);
  plat::closeHandle(held);
  plat::closeHandle(release);
  const auto records = plat::evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].eventId, maint::kEventBootCodeDownloadFailed);
  EXPECT_EQ(records[0].type, core::kEventTypeError);
  ASSERT_EQ(records[0].strings.size(), 6u);
  EXPECT_EQ(records[0].strings[1], "boot.prg") << "the name after the last backslash";
  EXPECT_EQ(records[0].strings[2], "64");
  EXPECT_EQ(records[0].strings[3], "5.12a2") << "the boot code version before";
  char text[256] = {};
  api::LookupStatusText(64, text, sizeof text);
  EXPECT_NE(text[0], '\0');
  EXPECT_EQ(records[0].strings[4], text);
}

TEST_F(FirmwareDownload, EarlyRefusalsWriteNoEntry) {
  const std::string path = File("fw.prg", imagegen::BuildProgram(FunctionFirmware()));
  const uint8_t unknown[8] = {0x10, 0, 0, 0x1F, 0x2B, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(maint::RMDL_DownloadFirmware(unknown, path.c_str()), 5u);
  EXPECT_TRUE(plat::evt::readLog().empty());

  // A wide path of 1,100 characters is refused whole, nothing opened.
  HBA_WWN wwn;
  std::memcpy(wwn.wwn, wwn_, 8);
  HBA_WWN elsewhere;
  std::memcpy(elsewhere.wwn, unknown, 8);
  EXPECT_EQ(RM_LocalDownloadFirmware(wwn, nullptr), 4u);
  EXPECT_EQ(RM_LocalDownloadFirmware(elsewhere, path.c_str()), 190u) << "not a port of this host";
  const std::u16string longPath(1100, u'a');
  simhw::clearRequestLog();
  EXPECT_EQ(RM_LocalDownloadFirmwareW(wwn, longPath.c_str()), 4u);
  EXPECT_EQ(RM_LocalDownloadFirmwareW(wwn, std::u16string(1024, u'a').c_str()), 4u) << "one byte more than it holds";
  EXPECT_EQ(RM_LocalDownloadFirmwareW(wwn, std::u16string(512, u'\u00e9').c_str()), 4u) << "two bytes a character";
  const char16_t unpaired[] = {u'a', 0xD800, u'.', u'p', u'r', u'g', 0};
  EXPECT_EQ(RM_LocalDownloadFirmwareW(wwn, unpaired), 4u);
  EXPECT_TRUE(Mailboxes(kMbxDownload).empty());
  EXPECT_TRUE(plat::evt::readLog().empty());
  EXPECT_EQ(RM_LocalDownloadFirmwareW(wwn, plat::toUtf16(path).c_str()), 0u);
  // The longest path the narrow form holds is passed on whole: the board
  // is worked on (and reset after the dispatcher found no such file).
  simhw::clearRequestLog();
  EXPECT_NE(RM_LocalDownloadFirmwareW(wwn, std::u16string(1023, u'a').c_str()), 4u);
  EXPECT_TRUE(Reset(RequestNames()));
}

// The default lab's second adapter keeps its firmware as flash objects.
class FlashObjectDownload : public DownloadLab {
 protected:
  uint16_t Device() const override { return 0xE200; }
};

TEST_F(FlashObjectDownload, ResetRequiredResetsAllFirmwareAndResetReachesTheDriverLibrary) {
  const std::string path = File("fw.grp", imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2, 4096));
  EXPECT_EQ(maint::RMDL_DownloadFirmware(wwn_, path.c_str()), 0u);
  std::vector<uint32_t> resets;
  for (const auto& r : simhw::readRequestLog())
    if (r.name == "IOCTL_ZKX900_RESET_ADAPTER") resets.push_back(r.fields["value"].get<uint32_t>());
  EXPECT_EQ(resets, std::vector<uint32_t>{3});

  simhw::clearRequestLog();
  EXPECT_EQ(maint::RMDL_ResetHBA(wwn_, 0), 0u);
  resets.clear();
  for (const auto& r : simhw::readRequestLog())
    if (r.name == "IOCTL_ZKX900_RESET_ADAPTER") resets.push_back(r.fields["value"].get<uint32_t>());
  EXPECT_EQ(resets, std::vector<uint32_t>{1});
}

// Only a group file named in one case goes to the flash objects; any
// other file is downloaded by its first word, and without a reset its
// image code comes back as it is.
TEST_F(FlashObjectDownload, AGroupFileInMixedCaseIsNoGroupFile) {
  const Bytes file = imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2, 4096);
  const struct {
    const char* name;
    uint32_t status;
    bool objectsWritten;
  } rows[] = {{"fw.GRP", 0, true}, {"fw.Grp", 0xFFF80000, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = File(r.name, file);
    const maint::DownloadRequest request{path.c_str(), Board()};
    simhw::clearRequestLog();
    EXPECT_EQ(maint::RMDL_Download(&request), r.status);
    bool written = false;
    for (const auto& q : simhw::readRequestLog()) written = written || q.fields.contains("object");
    EXPECT_EQ(written, r.objectsWritten);
    EXPECT_EQ(Reset(RequestNames()), r.objectsWritten) << "reset only for the firmware it wrote";
  }
}

}  // namespace

namespace {

using namespace downloadtest;

// A 32 Gb flash-object adapter reports its secure firmware state; the
// simulated one has it disabled.
using SecureFirmwareDownload = SingleAdapterLab<0xE300>;

TEST_F(SecureFirmwareDownload, EntriesCarryTheSecureFirmwareNote) {
  const std::string good = File("fw.grp", imagegen::ImageHeaderFile(0xFEAA0003, 0xF70C, 4096));
  const std::string wrongHeader = File("old.grp", imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2, 4096));
  EXPECT_EQ(maint::RMDL_DownloadFirmware(wwn_, good.c_str()), 0u);
  simhw::clearRequestLog();
  EXPECT_EQ(maint::RMDL_DownloadFirmware(wwn_, wrongHeader.c_str()), 245u);
  for (const auto& r : simhw::readRequestLog())
    EXPECT_NE(r.fields.value("object", std::string()).rfind("/prg", 0), 0u) << "refused before \"/prg\"";
  const auto records = plat::evt::readLog();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].eventId, maint::kEventFirmwareDownloaded);
  ASSERT_EQ(records[0].strings.size(), 5u);
  EXPECT_EQ(records[0].strings[4], "Secure Firmware is disabled.");
  EXPECT_EQ(records[1].eventId, maint::kEventFirmwareDownloadFailed);
  ASSERT_EQ(records[1].strings.size(), 6u);
  EXPECT_EQ(records[1].strings[2], "245");
  EXPECT_EQ(records[1].strings[5], "Secure Firmware is disabled");
}

TEST_F(SecureFirmwareDownload, TheSecureStateLineIsWrittenInEveryLogMode) {
  const std::string good = File("fw.grp", imagegen::ImageHeaderFile(0xFEAA0003, 0xF70C, 4096));
  const auto log = apitest::InstallProduct() / "RM.LOG";
  core::OpenRmLogFile();
  const size_t before = kvttest::readFile(log).size();
  core::RmIniSettings.LOG_MODE = 0;
  EXPECT_EQ(maint::RMDL_DownloadFirmware(wwn_, good.c_str()), 0u);
  core::CloseRmLogFile();
  EXPECT_EQ(kvttest::readFile(log).substr(before), "secureFwStat 0\n");
}

}  // namespace

namespace {

using namespace downloadtest;

// A 16 Gb chip FCoE board that no converged adapter claims keeps its
// firmware as flash objects but cannot reset all of it.
using ChipFcoeDownload = SingleAdapterLab<0xE260>;

// Claimed as the FCoE function of a converged adapter, the board's group
// file is not written to its flash objects.
TEST_F(ChipFcoeDownload, AClaimedBoardsGroupFileIsNoFlashObjectFile) {
  core::CBoardFeatureRecord* record = core::FeatureList().FindRecordByBoard(board_);
  ASSERT_NE(record, nullptr);
  record->cnaFcoeClaim = 1;
  const std::string path = File("fw.grp", imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2, 4096));
  const maint::DownloadRequest request{path.c_str(), Board()};
  simhw::clearRequestLog();
  EXPECT_NE(maint::RMDL_Download(&request), 247u);
  record->cnaFcoeClaim = 0;
  for (const auto& q : simhw::readRequestLog()) EXPECT_FALSE(q.fields.contains("object")) << q.name;
}

TEST_F(ChipFcoeDownload, ResetRequiredIsARebootThere) {
  const std::string path = File("fw.grp", imagegen::ImageHeaderFile(0xFEAA0001, 0xF7A2, 4096));
  EXPECT_EQ(maint::RMDL_DownloadFirmware(wwn_, path.c_str()), 247u);
  EXPECT_FALSE(Reset(RequestNames()));
  const auto records = plat::evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].eventId, maint::kEventFirmwareDownloaded) << "a reboot to come counts as done";
}

}  // namespace

namespace {

using namespace downloadtest;

// Boards whose feature list refuses the download.
using NoDownloadFeature = SingleAdapterLab<0xE100>;

TEST_F(NoDownloadFeature, IsRefusedWithoutAnEntry) {
  const std::string path = File("fw.prg", imagegen::BuildProgram(FunctionFirmware()));
  EXPECT_EQ(maint::RMDL_DownloadFirmware(wwn_, path.c_str()), 251u);
  EXPECT_TRUE(plat::evt::readLog().empty());
  EXPECT_TRUE(Mailboxes(kMbxDownload).empty());
}

// The signed family: a program whose key record asks for the adapter's
// security data to be cleared comes back ready without a reset.
using SignedFamilyDownload = SingleAdapterLab<0xF180>;

TEST_F(SignedFamilyDownload, AClearedAdapterThatCameBackReadyIsNotReset) {
  for (const char* name : {"Kek1", "Kek2"})
    plat::reg::setString(plat::reg::Hive::LocalMachine, core::kDownloadKeysKey, name, std::string(96, 'c'));
  imagegen::Program firmware = imagegen::ProgramOf(2, ListedId(0xF180, maint::ListKind::kFuncFw));
  firmware.keyed = true;
  const std::string path = File("signed.prg", imagegen::BuildProgram(firmware));
  const maint::DownloadRequest request{path.c_str(), Board()};
  ASSERT_TRUE(simhw::setLinkState(static_cast<uint32_t>(scsiPort_), false));
  simhw::clearRequestLog();
  EXPECT_EQ(maint::RMDL_Download(&request), 0u);
  EXPECT_FALSE(Reset(RequestNames()));
  const auto log = simhw::readRequestLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().fields.value("command", 0u), kMbxInitLink) << "the link is started again last";
  EXPECT_EQ(Wakeup()[0], IdWord(firmware));
}

}  // namespace

namespace {

using namespace downloadtest;

// The FCoE function of the default lab's converged adapter: its UFI files
// are checked against the adapter before anything is flashed.
class ConvergedFunctionDownload : public DownloadLab {
 protected:
  uint16_t Device() const override { return 0x0724; }
  simhw::FunctionKind Kind() const override { return simhw::FunctionKind::Fcoe; }
  static size_t FlashWrites() {
    size_t n = 0;
    for (const auto& r : simhw::readRequestLog()) n += r.fields.value("command", json()) == "flash write";
    return n;
  }
};

TEST_F(ConvergedFunctionDownload, AUfiFileIsCheckedBeforeItIsFlashed) {
  const imagegen::UfiSection section{160, 0x1000, 0x2000, 0xFFFF, 3};
  imagegen::Ufi otherGeneration = imagegen::KestruneUfi({section});
  otherGeneration.generation = '3';
  const struct {
    const char* what;
    imagegen::Ufi file;
    uint32_t status;
    bool flashed;
  } rows[] = {{"a file of the adapter's generation", imagegen::KestruneUfi({section}), 247, true},
              {"a file of another generation", otherGeneration, 194, false},
              {"a file for earlier revisions of the controller", imagegen::KestruneUfi({section}, 15), 194, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    simhw::cna::updateControllerState("cna0", [](json& s) {
      s.erase("flash");
      s.erase("flashPending");
    });
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("fw.ufi", imagegen::UfiFile(r.file)).c_str()), r.status);
    EXPECT_EQ(FlashWrites() > 0, r.flashed);
  }
}

// The converged path writes a firmware entry only: the version the
// controller runs before, the one its flash holds after.
TEST_F(ConvergedFunctionDownload, TheEntryCarriesTheControllersVersions) {
  simhw::cna::updateControllerState("cna0", [](json& s) {
    s.erase("flash");
    s.erase("flashPending");
    s["firmwareOnFlash"] = "11.9.1.0";
  });
  clock_.advance(5000);  // past the hold-off of the properties read at the start
  const imagegen::UfiSection section{160, 0x1000, 0x2000, 0xFFFF, 3};
  const std::string path = File("C:\\fw\\cna.ufi", imagegen::UfiFile(imagegen::KestruneUfi({section})));
  EXPECT_EQ(maint::RMDL_DownloadFirmware(wwn_, path.c_str()), 247u);
  const auto records = plat::evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].eventId, maint::kEventFirmwareDownloaded);
  ASSERT_EQ(records[0].strings.size(), 5u);
  EXPECT_EQ(records[0].strings[1], "cna.ufi");
  EXPECT_EQ(records[0].strings[2], "11.4.204.20");
  EXPECT_EQ(records[0].strings[3], "11.9.1.0");
}

}  // namespace
