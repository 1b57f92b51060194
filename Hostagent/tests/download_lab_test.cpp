// The download request (0x0123) over the product's download and a
// simulated adapter: what the adapter answers becomes the reply on the
// wire, and an immediate-mode download's outcome is what its status poll
// reads once the flash is done.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AgentFolders.h"
#include "AgentTestSupport.h"
#include "LabBoards.h"
#include "api/LocalHelpers.h"
#include "api/PortCore.h"
#include "core/HbaSemaphores.h"
#include "imagegen/ImageGen.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "service/AgentStartup.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;
using nlohmann::json;

constexpr uint32_t kMbxDownload = 0x1C, kMbxLoadArea = 0x81;
constexpr uint32_t kProgramId = 0x02091200;  // function firmware type 2, id 9
constexpr uint8_t kImmediate = 0x60;

// A combined image the 0xF100 family takes: an AWC area of its family and
// a DWC area with one function-firmware program.
imagegen::Bytes FamilyImage() {
  imagegen::Program firmware = imagegen::ProgramOf(2, 0x09);
  firmware.bodyBytes = 200;
  return imagegen::BuildCombined({imagegen::AwcArea(120), imagegen::DwcArea({firmware})}, 1);
}

class DownloadOverTheLab : public agenttest::CapturingTest {
 protected:
  virtual uint16_t Device() const { return 0xF100; }
  void SetUp() override {
    CapturingTest::SetUp();
    // Each reply also records when it went, on the test's clock.
    agent::ProcessorServices services;
    services.sendReply = [this](uint32_t connection, const uint8_t* reply, uint32_t size, uint32_t tag) {
      std::lock_guard<std::mutex> lock(mu_);
      replies_.push_back({connection, tag, std::vector<uint8_t>(reply, reply + size)});
      sentAt_.push_back(clock_.tickMs());
      return 0u;
    };
    agent::InstallProcessorServices(services);
    // The start-up's short run leaves the adapter model to the lab below.
    agenttest::RunStartupForFolders("C:\\Program Files\\Korvat\\SVManager\\",
                                    [](agent::StartupSteps& s) { s.initBoardNumberMap = [](uint32_t) {}; });
    const simhw::Wwn wwn = agenttest::StartOnePortLab({}, Device());
    std::copy(wwn.begin(), wwn.end(), wwn_.begin());
    core::createHbaSemaphore(0);  // the download holds the port's
    // A board fresh from the factory: wakeup parameters all zero, nothing
    // in its flash load list.
    ASSERT_TRUE(simhw::updateBoardState(0, [](json& s) {
      s["regions"]["4"] = std::string(15 * 8, '0');
      s["loadList"] = {{"programs", json::array()}};
    }));
    const std::filesystem::path image = plat::hostPath(agent::AgentRepositoryFolder() + "fw.all");
    std::filesystem::create_directories(image.parent_path());
    ASSERT_TRUE(imagegen::WriteFile(image.string(), FamilyImage()));
    simhw::clearRequestLog();
  }
  void TearDown() override {
    simhw::faults::clear();
    core::closeHbaSemaphore();
    agenttest::StopOnePortLab();
    CapturingTest::TearDown();
  }

  // Every reply the request drew (an immediate-mode download answers first).
  std::vector<SentReply> Download(uint8_t options, uint32_t exchange, uint32_t control = 0,
                                  const std::string& name = "fw.all") {
    WireRequest r(0x0123, static_cast<uint32_t>(161 + name.size()));
    r.PutWord(4, control | (options == kImmediate ? 2 : 0)).PutBytes(8, wwn_.data(), 8);
    r.PutBytes(56, name.data(), static_cast<uint32_t>(name.size()));
    r.SetOptions(options);
    r.PutBlockWord(20, exchange);
    return RunAll(r);
  }
  SentReply Status(uint32_t tag) {
    WireRequest r(0x0152, 128);
    r.PutWord(8, tag);
    return Run(r);
  }
  // The programs the board's flash load list holds.
  std::vector<uint32_t> Programs() {
    std::vector<uint32_t> ids;
    const json state = simhw::readBoardState(0);
    for (const json& p : state.value("loadList", json::object()).value("programs", json::array()))
      if (!p.value("free", false)) ids.push_back(p["id"][0].get<uint32_t>());
    return ids;
  }

  std::vector<uint64_t> sentAt_;
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
  std::array<uint8_t, 8> wwn_{};
};

// A flash command the adapter fails: the download's status, mapped after
// the reset, is the reject the caller reads (a mailbox failure is none of
// the statuses with a vendor code of their own).
TEST_F(DownloadOverTheLab, TheAdaptersAnswerIsTheReplyOnTheWire) {
  const struct {
    const char* what;
    std::vector<uint32_t> loadAreaStatuses;
    uint16_t code;
    std::vector<uint32_t> programs;
  } rows[] = {
      {"flashed", {}, CT_RESPONSE_ACC, {kProgramId}},
      {"the area load fails", {0xFC}, CT_RESPONSE_RJT, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(simhw::updateBoardState(0, [](json& s) { s["loadList"] = {{"programs", json::array()}}; }));
    if (!row.loadAreaStatuses.empty()) simhw::faults::onMailbox("\\\\.\\Scsi0:", kMbxLoadArea, row.loadAreaStatuses);
    const std::vector<SentReply> replies = Download(0x20, 0x1001);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Code(), row.code);
    EXPECT_EQ(replies[0].bytes.size(), 112u);
    EXPECT_EQ(replies[0].Reason(), 0);
    EXPECT_EQ(replies[0].Vendor(), 0);
    EXPECT_EQ(Programs(), row.programs);
  }
}

// The accept goes before the flash; the status poll with the request's
// tag reads the outcome once the download is done.
TEST_F(DownloadOverTheLab, ImmediateModeAnswersBeforeTheFlashAndRecordsTheOutcome) {
  // Each of the program's five flash blocks takes a second of the adapter's time.
  simhw::faults::onMailboxAnswers("\\\\.\\Scsi0:", kMbxDownload, std::vector<simhw::faults::MailboxFault>(5, {0, 1000}));
  const std::vector<SentReply> replies = Download(kImmediate, 0x2002);
  const uint64_t ended = clock_.tickMs();
  ASSERT_EQ(replies.size(), 1u) << "the outcome is never sent as a reply";
  EXPECT_EQ(replies[0].Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(replies[0].bytes.size(), 112u);
  EXPECT_EQ(replies[0].bytes[6], 0x60);
  EXPECT_EQ(replies[0].Reason(), 1);
  EXPECT_GE(ended - sentAt_.at(0), 5000u) << "the flash took its time after the accept";
  EXPECT_EQ(Programs(), std::vector<uint32_t>{kProgramId});

  const SentReply status = Status(0x2002);
  EXPECT_EQ(status.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(status.Word(108), 0x2002u);
  EXPECT_EQ(status.Word(112), 1u) << "done";
  EXPECT_EQ(status.Word(116), uint32_t{CT_RESPONSE_ACC} << 16);
  EXPECT_EQ(status.Word(120), 0u);

  // A failed flash is recorded as a reject.
  simhw::faults::onMailbox("\\\\.\\Scsi0:", kMbxLoadArea, {0xFC});
  ASSERT_EQ(Download(kImmediate, 0x3003).size(), 1u);
  const SentReply failed = Status(0x3003);
  EXPECT_EQ(failed.Word(112), 1u);
  EXPECT_EQ(failed.Word(116), uint32_t{CT_RESPONSE_RJT} << 16);
  EXPECT_EQ(Status(0x2002).Vendor(), 18) << "the slot holds the later download";
}

// A board with the older FCoE bridge chip: control bit 8 sends the
// chip's image to the chip; a refusal travels as vendor 23 with the status.
class ChipDownloadOverTheLab : public DownloadOverTheLab {
 protected:
  uint16_t Device() const override { return 0xFE05; }
  void SetUp() override {
    DownloadOverTheLab::SetUp();
    api::InstallBridgeChipRoutines();
    const std::filesystem::path image = plat::hostPath(agent::AgentRepositoryFolder() + "chip.bin");
    ASSERT_TRUE(imagegen::WriteFile(image.string(), imagegen::ChipImageBytes(imagegen::ChipImageWords(256))));
  }
  void TearDown() override {
    api::ResetPortCore();
    DownloadOverTheLab::TearDown();
  }
  void Chip(const std::function<void(json&)>& change) {
    ASSERT_TRUE(simhw::updateBoardState(0, [&](json& s) { change(s["chip"]); }));
  }
  uint32_t ChipDownloads() { return simhw::readBoardState(0).value("chip", json::object()).value("downloads", 0u); }
};

TEST_F(ChipDownloadOverTheLab, TheChipsAnswerIsTheReplyOnTheWire) {
  constexpr uint32_t kOlderChip = 8;
  const struct {
    const char* what;
    uint32_t refusals;  // the chip refuses this many images (a refusal is retried once)
    uint16_t code;
    uint8_t vendor;
    uint32_t status, downloads;
  } rows[] = {
      {"the chip takes the image", 0, CT_RESPONSE_ACC, 0, 0, 1},
      {"refused once, taken on the retry", 1, CT_RESPONSE_ACC, 0, 0, 1},
      {"refused twice", 2, CT_RESPONSE_RJT, 23, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Chip([&](json& c) { c["rejectDownloads"] = row.refusals; });
    const uint32_t before = ChipDownloads();
    const std::vector<SentReply> replies = Download(0x20, 0x4004, kOlderChip, "chip.bin");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Code(), row.code);
    EXPECT_EQ(replies[0].Vendor(), row.vendor);
    EXPECT_EQ(replies[0].Word(108), row.status);
    EXPECT_EQ(ChipDownloads() - before, row.downloads);
  }
  // In immediate mode the refusal is what the status poll reads.
  Chip([](json& c) { c["rejectDownloads"] = 2; });
  ASSERT_EQ(Download(kImmediate, 0x5005, kOlderChip, "chip.bin").size(), 1u);
  const SentReply status = Status(0x5005);
  EXPECT_EQ(status.Word(112), 1u);
  EXPECT_EQ(status.Word(116), uint32_t{CT_RESPONSE_RJT} << 16);
  EXPECT_EQ(status.Word(120), 0x00FF0017u);
}

}  // namespace
