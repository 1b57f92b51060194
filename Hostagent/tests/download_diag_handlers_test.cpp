// The download, file-transfer, reset and diagnostics handlers: what
// reaches the local routines, and the replies on the wire.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AgentFolders.h"
#include "AgentTestSupport.h"
#include "api/PortCore.h"
#include "api/PortRoutines.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/ops/RemoteOps.h"
#include "remote/secure/SecureKeys.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/testing/ScriptedAgent.h"
#include "remote/transport/OobCache.h"
#include "server/SoftwareResources.h"
#include "service/AgentStartup.h"
#include "service/StartupSteps.h"
#include "testsupport/TempRoot.h"
#include "InstallFolder.h"

namespace {

namespace fs = std::filesystem;
using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kDownloadWwn = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x07};
using agenttest::kInstall;
using agenttest::kRepository;

class DownloadDiagHandlers : public agenttest::CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    // The repository folder comes from a short run of the agent's start-up.
    agenttest::RunStartupForFolders(kInstall);
    api::PortCore core;
    core.downloadFirmware = [this](const uint8_t*, const char* path) {
      paths_.push_back(path);
      return answer_;
    };
    core.ostrelDownload = [this](int32_t board, const char* path, int32_t flags) {
      paths_.push_back(path);
      board_ = board;
      return answer_;
    };
    core.resetHba = [this](const uint8_t*, uint32_t kind) {
      resets_.push_back(kind);
      return answer_;
    };
    api::InstallPortCore(core);
    api::LocalOperations ops;
    ops.boardNumberFromWwn = [](const uint8_t*) { return 2; };
    api::InstallLocalOperations(ops);
  }
  void TearDown() override {
    agent::CloseAllSoftwareResources();
    api::ResetPortCore();
    api::ResetPortRoutines();
    CapturingTest::TearDown();
  }

  WireRequest Download(uint32_t control, const std::string& name, uint8_t options = 0x20) {
    WireRequest r(0x0123, static_cast<uint32_t>(161 + name.size()));
    r.PutWord(4, control).PutBytes(8, kDownloadWwn.data(), 8).PutBytes(56, name.data(), static_cast<uint32_t>(name.size()));
    r.SetOptions(options);
    return r;
  }
  SentReply Status(uint32_t tag) {
    WireRequest r(0x0152, 128);
    r.PutWord(8, tag);
    return Run(r);
  }
  SentReply Transfer(uint32_t flags, const std::string& nameOrData) {
    const bool data = (flags & 1) != 0;
    WireRequest r(0x0133, static_cast<uint32_t>((data ? 136 : 169) + nameOrData.size()));
    r.PutWord(4, flags).PutBytes(data ? 32 : 64, nameOrData.data(), static_cast<uint32_t>(nameOrData.size()));
    return Run(r);
  }

  uint32_t answer_ = 0;
  std::vector<std::string> paths_;
  std::vector<uint32_t> resets_;
  int32_t board_ = -1;
};

TEST_F(DownloadDiagHandlers, DownloadFlashesTheRepositoryFileByItsBaseName) {
  const struct {
    std::string name;
    const char* landed;  // null: refused with reason 1, nothing flashed
  } cases[] = {
      {"C:\\images\\fw.all", "fw.all"}, {"..\\x", "x"}, {"a/x", "x"}, {"", nullptr},
      {"dir\\..", nullptr},             {"C:fw.all", nullptr},        {"f\x01w.all", nullptr},
  };
  for (const auto& c : cases) {
    paths_.clear();
    WireRequest r = Download(0, c.name);
    const SentReply reply = Run(r);
    if (c.landed == nullptr) {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << c.name;
      EXPECT_EQ(reply.Reason(), 1) << c.name;
      EXPECT_TRUE(paths_.empty()) << c.name;
    } else {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC) << c.name;
      EXPECT_EQ(reply.bytes.size(), 112u);
      EXPECT_EQ(paths_, std::vector<std::string>{kRepository + c.landed}) << c.name;
    }
  }
}

TEST_F(DownloadDiagHandlers, DownloadFailuresByTheirStatus) {
  const struct {
    uint32_t control;
    uint32_t status;
    uint8_t reason, vendor;
    uint32_t word;  // reply payload word 1
  } cases[] = {
      {0, 0x000000FC, 0xFF, 21, 0}, {0, 0x000000FD, 0xFF, 19, 0}, {0, 0x000000FE, 0xFF, 20, 0},
      {0, 0xFFF70000, 0xFF, 8, 0},  {0, 0xFFFA00FC, 0xFF, 3, 0},  {0, 0x00001234, 0, 0, 0},
      {8, 0x8001, 0xFF, 23, 0x8001},
  };
  for (const auto& c : cases) {
    answer_ = c.status;
    WireRequest r = Download(c.control, "fw.all");
    const SentReply reply = Run(r);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << std::hex << c.status;
    EXPECT_EQ(reply.Reason(), c.reason) << std::hex << c.status;
    EXPECT_EQ(reply.Explanation(), 0);
    EXPECT_EQ(reply.Vendor(), c.vendor) << std::hex << c.status;
    EXPECT_EQ(reply.Word(108), c.word);
  }
  EXPECT_EQ(board_, 2);
}

TEST_F(DownloadDiagHandlers, BadControlWordIsTheOneReplyAlsoInImmediateMode) {
  WireRequest r = Download(0x10, "fw.all", 0x60);
  const std::vector<SentReply> replies = RunAll(r);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(replies[0].Reason(), 1);
  EXPECT_TRUE(paths_.empty());
}

TEST_F(DownloadDiagHandlers, ImmediateDownloadAnswersFirstAndRecordsItsOutcome) {
  for (const uint32_t control : {2u, 10u}) {
    answer_ = control == 2 ? 0 : 0x8001;
    WireRequest r = Download(control, "fw.all", 0x60);
    r.PutBlockWord(20, 0x1000 + control);
    const std::vector<SentReply> replies = RunAll(r);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(replies[0].bytes.size(), 112u);
    EXPECT_EQ(replies[0].bytes[6], 0x60);
    EXPECT_EQ(replies[0].Reason(), 1);

    const SentReply same = Status(0x1000 + control);
    EXPECT_EQ(same.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(same.bytes.size(), 124u);
    EXPECT_EQ(same.Word(108), 0x1000 + control);
    EXPECT_EQ(same.Word(112), 1u);
    if (control == 2) {
      EXPECT_EQ(same.Word(116), 0x80020000u);
      EXPECT_EQ(same.Word(120), 0u);
    } else {  // the older chip's failure
      EXPECT_EQ(same.Word(116), 0x80010000u);
      EXPECT_EQ(same.Word(120), 0x00FF0017u);
    }
    EXPECT_EQ(Status(0).Word(108), 0x1000 + control);
    const SentReply other = Status(0x999);
    EXPECT_EQ(other.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(other.Vendor(), 18);
  }
}

TEST_F(DownloadDiagHandlers, QueryHbaAlwaysAccepts) {
  WireRequest r(0x0151, 128);
  const SentReply reply = Run(r);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 116u);
  EXPECT_EQ(reply.Word(104), 201u);
}

TEST_F(DownloadDiagHandlers, FileTransferWritesTheFileInTheRepository) {
  const std::string content(5000, 'k');
  EXPECT_EQ(Transfer(0, "fw.all").Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(Transfer(1, content.substr(0, 3000)).Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(Transfer(1, "").Code(), CT_RESPONSE_ACC);  // an empty fragment writes nothing
  EXPECT_EQ(Transfer(3, content.substr(3000)).Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(kvttest::readFile(plat::hostPath(kRepository + "fw.all")), content);
  // No file open any more: the data is refused.
  const SentReply late = Transfer(1, "zz");
  EXPECT_EQ(late.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(late.Reason(), 0xFF);
  EXPECT_EQ(late.Vendor(), 2);
  for (const char* refused : {"", "..", "C:x", "dir\\", "C:\\images\\fw.all", "sub\\fw.all"}) {
    const SentReply reply = Transfer(0, refused);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << refused;
    EXPECT_EQ(reply.Vendor(), 2) << refused;
    EXPECT_EQ(reply.bytes.size(), 108u);
  }
}

// A fragment the disk cannot take ends the transfer: refused with vendor
// 2, the partial file gone, the rest of the file refused likewise.
TEST_F(DownloadDiagHandlers, AWriteErrorLeavesNoPartialFile) {
  // Each write of the transfer stops after 100 bytes.
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ShortWriteBytes", 100), 0u);
  EXPECT_EQ(Transfer(0, "fw.all").Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(Transfer(1, std::string(100, 'b')).Code(), CT_RESPONSE_ACC);
  const SentReply failed = Transfer(1, std::string(3000, 'c'));
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ShortWriteBytes", 0);
  EXPECT_EQ(failed.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(failed.Reason(), 0xFF);
  EXPECT_EQ(failed.Vendor(), 2);
  EXPECT_EQ(failed.bytes.size(), 108u);
  EXPECT_FALSE(std::filesystem::exists(plat::hostPath(kRepository + "fw.all")));
  EXPECT_EQ(Transfer(3, "rest").Vendor(), 2) << "no file open any more";
  EXPECT_FALSE(std::filesystem::exists(plat::hostPath(kRepository + "fw.all")));
}

TEST_F(DownloadDiagHandlers, ResetControlWords) {
  const struct {
    uint32_t control;
    uint32_t status;
    uint8_t reason, vendor;
    bool reaches;
  } cases[] = {
      {0x0101, 0, 0, 0, true},     {0x0704, 0, 0, 0, true},       {0x0003, 0, 1, 0, false},
      {0x0103, 0, 1, 0, false},    {0x0801, 0, 1, 0, false},      {0x0001, 5, 0xFF, 16, true},
      {0x0002, 64, 0xFF, 16, true},
  };
  for (const auto& c : cases) {
    resets_.clear();
    answer_ = c.status;
    WireRequest r(0x0124, 128);
    r.PutWord(4, c.control).PutBytes(8, kDownloadWwn.data(), 8);
    const SentReply reply = Run(r);
    EXPECT_EQ(reply.Code(), c.reason == 0 ? CT_RESPONSE_ACC : CT_RESPONSE_RJT) << std::hex << c.control;
    EXPECT_EQ(reply.Reason(), c.reason) << std::hex << c.control;
    EXPECT_EQ(reply.Vendor(), c.vendor) << std::hex << c.control;
    EXPECT_EQ(resets_, c.reaches ? std::vector<uint32_t>{c.control} : std::vector<uint32_t>{});
  }
}

// The diagnostics: what each test kind starts, and the results.
class DiagnosticHandlers : public DownloadDiagHandlers {
 protected:
  void SetUp() override {
    DownloadDiagHandlers::SetUp();
    api::PortRoutines routines;
    auto record = [this](std::string what) {
      calls_.push_back(std::move(what));
      return status_;
    };
    routines.runPost = [record](const uint8_t*, int32_t* id) {
      *id = 41;
      return record("post");
    };
    routines.loopBackTest = [record](const uint8_t*, int32_t internal, int32_t count, int32_t stop, int32_t* id,
                                     int32_t, const char*) {
      *id = 42;
      return record("loop " + std::to_string(internal) + " " + std::to_string(count) + " " + std::to_string(stop));
    };
    routines.loopBackTestV2 = [record](const uint8_t*, int32_t internal, int32_t count, int32_t stop, int32_t* id,
                                       int32_t infinite, const char* pattern) {
      *id = 43;
      return record("loop2 " + std::to_string(internal) + " " + std::to_string(infinite) + " " + pattern);
    };
    routines.loopBackTestV3 = [record](const uint8_t*, int32_t kind, int32_t, int32_t, int32_t* id, int32_t,
                                       const char*) {
      *id = 44;
      return record("loop3 " + std::to_string(kind));
    };
    routines.echoTest = [record](const uint8_t*, const uint8_t* target, int32_t, int32_t, int32_t* id, int32_t,
                                 const char*) {
      *id = 45;
      return record("echo " + std::to_string(target[7]));
    };
    routines.getResults = [this](const uint8_t*, int32_t id, RM_DiagResults* out) {
      std::memcpy(out, results_.data(), sizeof *out);
      calls_.push_back("results " + std::to_string(id));
      return status_;
    };
    routines.readPciRegistersV2 = [this](const uint8_t*, int32_t, uint8_t* buffer, int32_t size) {
      for (int32_t i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>(i);
      calls_.push_back("pci " + std::to_string(size));
      return status_;
    };
    // The data readers fill their record with numbered host-order words;
    // the load list's first word is its entry count.
    auto numbered = [this](size_t bytes, std::string what) {
      return [this, bytes, what](const uint8_t*, void* record) {
        for (size_t i = 0; i < bytes / 4; ++i) plat::StoreU32(static_cast<uint8_t*>(record), 4 * i, Numbered(i));
        if (what == "loadlist") plat::StoreU32(static_cast<uint8_t*>(record), 0, loadListCount_);
        calls_.push_back(what);
        return status_;
      };
    };
    routines.getWakeupParams = numbered(64, "wakeup");
    routines.getLoopMap = numbered(516, "loopmap");
    routines.getLoadListParams = numbered(6404, "loadlist");
    routines.beaconState = [this](const uint8_t*, uint32_t* state) {
      *state = 1;
      calls_.push_back("beacon");
      return status_;
    };
    api::InstallPortRoutines(routines);
  }
  static uint32_t Numbered(size_t word) { return 0x0A000000u + static_cast<uint32_t>(word); }
  SentReply Start(uint32_t kind, uint8_t loopback = 0, const char* pattern = "") {
    WireRequest r(0x0125, 160);
    r.PutWord(4, kind).PutWord(8, 3).PutWord(12, 0xFFFFFFFF).PutBytes(28, kDownloadWwn.data(), 8);
    r.PutBytes(16, &loopback, 1);
    const uint8_t target[8] = {0x20, 0, 0, 0, 0, 0, 0, 9};
    r.PutBytes(20, target, 8);
    const uint8_t infinite = 0xFF;
    r.PutBytes(44, &infinite, 1);
    r.PutBytes(48, pattern, static_cast<uint32_t>(std::strlen(pattern)));
    return Run(r);
  }

  uint32_t status_ = 0;
  std::vector<std::string> calls_;
  std::array<uint32_t, 12> results_{};
  uint32_t loadListCount_ = 0;
};

TEST_F(DiagnosticHandlers, TestKindsStartTheirTests) {
  const struct {
    uint32_t kind;
    uint8_t loopback;
    const char* call;
    uint32_t id;
  } cases[] = {
      {1, 0, "post", 41},          {2, 0xFF, "loop 1 3 255", 42}, {2, 0, "loop 0 3 255", 42},
      {4, 0, "echo 9", 45},        {5, 0xFF, "loop2 1 1 AB12", 43}, {8, 0, "loop3 2", 44},
      {9, 0, "loop3 3", 44},       {10, 0, "loop3 4", 44},        {11, 0, "loop3 0", 44},
  };
  for (const auto& c : cases) {
    calls_.clear();
    const SentReply reply = Start(c.kind, c.loopback, "AB12");
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC) << c.kind;
    EXPECT_EQ(reply.bytes.size(), 112u);
    EXPECT_EQ(reply.Word(108), c.id) << c.kind;
    EXPECT_EQ(calls_, std::vector<std::string>{c.call}) << c.kind;
  }
  for (const uint32_t kind : {12u, 14u, 16u}) {
    calls_.clear();
    const SentReply reply = Start(kind);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Vendor(), 4) << kind;
    EXPECT_TRUE(calls_.empty());
  }
  status_ = 9;  // a target-mode adapter
  EXPECT_EQ(Start(1).Vendor(), 9);
}

TEST_F(DiagnosticHandlers, ResultsOfARunningTestTravelWithTheReject) {
  for (uint32_t i = 0; i < 12; ++i) results_[i] = 0x01020300 + i;
  status_ = 60;
  // The processor converts a block in place: each run gets a new one.
  auto results = [this] {
    WireRequest r(0x0128, 128);
    r.PutWord(4, 77).PutBytes(8, kDownloadWwn.data(), 8);
    return Run(r);
  };
  SentReply reply = results();
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Vendor(), 60);
  EXPECT_EQ(reply.bytes.size(), 160u);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(reply.Word(108 + 4 * i), 0x01020300 + i);
  EXPECT_EQ(calls_.back(), "results 77");
  // A TDR result keeps word 6 as the diagnostics layer wrote it.
  status_ = 0;
  results_[0] = 13;
  reply = results();
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  uint32_t raw;
  std::memcpy(&raw, &reply.bytes[108 + 24], 4);
  EXPECT_EQ(raw, results_[6]);
  // Any other failure carries no results.
  status_ = 61;
  reply = results();
  EXPECT_EQ(reply.Vendor(), 61);
  EXPECT_EQ(reply.bytes.size(), 160u);
  EXPECT_EQ(reply.Word(108), 0u);
}

TEST_F(DiagnosticHandlers, EchoAnswersTheComplementedData) {
  WireRequest r(0x01FF, 120 + 64);
  r.PutWord(4, 64).PutWord(8, 64).PutWord(12, 5);
  std::vector<uint8_t> data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  r.PutBytes(16, data.data(), 64);
  const SentReply reply = Run(r);
  ASSERT_EQ(reply.bytes.size(), 184u);
  EXPECT_EQ(reply.Word(108), 64u);
  EXPECT_EQ(reply.Word(112), 64u);
  EXPECT_EQ(reply.Word(116), 5u);
  for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(reply.bytes[120 + i], static_cast<uint8_t>(~data[i])) << i;
}

TEST_F(DiagnosticHandlers, PciRegistersTravelAsNetworkWords) {
  auto read = [this] {
    WireRequest r(0x0188, 132);
    r.PutWord(4, 0).PutWord(8, 316).PutBytes(12, kDownloadWwn.data(), 8);
    return Run(r);
  };
  SentReply reply = read();
  ASSERT_EQ(reply.bytes.size(), 424u);
  EXPECT_EQ(calls_.back(), "pci 316");
  EXPECT_EQ(reply.Word(108), 0x03020100u);  // bytes 0-3 of the space, as a little-endian word
  status_ = 9;
  reply = read();
  EXPECT_EQ(reply.bytes.size(), 424u);
  EXPECT_EQ(reply.Vendor(), 9);
  EXPECT_EQ(reply.Word(108), 0u);
}

// The data requests keep their reply size whatever the adapter answers;
// the words a client converts travel in network order, the rest of the
// load list's entries as the diagnostics layer wrote them.
TEST_F(DiagnosticHandlers, DiagnosticDataKeepsItsReplySize) {
  const struct {
    uint16_t code;
    const char* call;
    uint32_t size;
    uint32_t networkWords;  // from offset 108; the load list's are its count and listed entry words
  } cases[] = {{0x0184, "wakeup", 172, 16}, {0x0185, "loopmap", 624, 129}, {0x0186, "beacon", 112, 1},
               {0x0189, "loadlist", 6512, 0}};
  auto ask = [this](uint16_t code) {
    WireRequest r(code, 128);
    r.PutBytes(4, kDownloadWwn.data(), 8);
    return Run(r);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    status_ = 0;
    calls_.clear();
    SentReply reply = ask(c.code);
    EXPECT_EQ(calls_, std::vector<std::string>{c.call});
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    ASSERT_EQ(reply.bytes.size(), c.size);
    if (c.code == 0x0186) EXPECT_EQ(reply.Word(108), 1u);
    else
      for (uint32_t i = 0; i < c.networkWords; ++i) ASSERT_EQ(reply.Word(108 + 4 * i), Numbered(i)) << i;
    status_ = 9;
    reply = ask(c.code);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Vendor(), 9);
    EXPECT_EQ(reply.bytes.size(), c.size) << "a refusal keeps the size";
  }
  status_ = 0;
  for (const uint32_t count : {2u, 65u}) {
    SCOPED_TRACE(count);
    loadListCount_ = count;
    const SentReply reply = ask(0x0189);
    ASSERT_EQ(reply.bytes.size(), 6512u);
    EXPECT_EQ(reply.Word(108), count);
    const uint32_t entries = std::min(count, 64u);
    for (uint32_t e = 0; e < 64; ++e) {
      const uint32_t entry = 108 + 4 + 100 * e;
      for (uint32_t w = 0; w < 25; ++w) {
        const uint32_t listed = w <= 5 || w == 12;
        const uint32_t value = Numbered((entry - 108) / 4 + w);
        uint32_t raw;
        std::memcpy(&raw, &reply.bytes[entry + 4 * w], 4);
        ASSERT_EQ(raw, listed && e < entries ? htonl(value) : value) << "entry " << e << " word " << w;
      }
    }
  }
}

// A download forwarded to another host's agent (a scripted one here): the
// repository file goes there by its base name, then its download, then
// the polls until the target answers again.
class ForwardedDownload : public DownloadDiagHandlers {
 protected:
  using AgentReply = remote::testing::AgentReply;
  void SetUp() override {
    DownloadDiagHandlers::SetUp();
    ASSERT_EQ(InitOOBTransport(), 0u);
    ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
    remote::secure::SecureClient::process().setMode(false);
    fs::create_directories(plat::hostPath(kRepository));
    std::ofstream(plat::hostPath(kRepository + "fw.all"), std::ios::binary) << std::string(100, 'i');
  }
  void TearDown() override {
    if (target_) {
      target_->verify();
      target_->stop();
    }
    ExitOOBTransport();
    DownloadDiagHandlers::TearDown();
  }
  SentReply Forward(const std::string& name, uint32_t control = 0) {
    WireRequest r(0x0126, static_cast<uint32_t>(169 + name.size()));
    const RM_HostAddr host = target_->handle();
    r.PutWord(4, control).PutBytes(16, &host, sizeof host).PutBytes(64, name.data(), static_cast<uint32_t>(name.size()));
    return Run(r);
  }
  // The file's name request, its one fragment and the download request.
  // A new target each time.
  void ExpectTransferAndDownload(AgentReply download) {
    target_ = std::make_unique<remote::testing::ScriptedAgent>();
    target_->expect(0x0133, AgentReply::accept(), [](const remote::testing::AgentRequest& r) {
      EXPECT_STREQ(reinterpret_cast<const char*>(&r.wire[168]), "fw.all");
    });
    target_->expect(0x0133, AgentReply::accept());
    target_->expect(0x0123, download, [](const remote::testing::AgentRequest& r) {
      EXPECT_STREQ(reinterpret_cast<const char*>(&r.wire[160]), "fw.all");
    });
  }
  plat::FakeClock clock_{plat::FakeClock::Mode::AutoAdvance};
  plat::ScopedClock scoped_{clock_};
  std::unique_ptr<remote::testing::ScriptedAgent> target_;
};

TEST_F(ForwardedDownload, ABaseNameGoesOnAndTheTargetIsPolled) {
  const struct {
    const char* what;
    AgentReply download;
    uint16_t code;
    uint8_t reason, vendor;
    bool polled;
  } rows[] = {
      {"flashed", AgentReply::accept(), CT_RESPONSE_ACC, 0, 0, true},
      {"the target needs a newer driver (207)", AgentReply::reject(0xFF, 0, 8), CT_RESPONSE_RJT, 0xFF, 8, false},
      {"the target must reboot (247)", AgentReply::reject(0xFF, 0, 24), CT_RESPONSE_RJT, 0xFF, 24, false},
      {"the target's mailbox failed (148)", AgentReply::reject(0xFF, 0, 21), CT_RESPONSE_RJT, 0, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ExpectTransferAndDownload(row.download);
    if (row.polled) target_->expect(0x0151, AgentReply::accept());
    ASSERT_EQ(target_->start(), 0u);
    const uint64_t slept = clock_.sleptMs();
    const SentReply reply = Forward("..\\C:\\images\\fw.all");
    EXPECT_EQ(reply.Code(), row.code);
    EXPECT_EQ(reply.Reason(), row.reason);
    EXPECT_EQ(reply.Vendor(), row.vendor);
    EXPECT_EQ(reply.bytes.size(), 108u);
    EXPECT_EQ(clock_.sleptMs() - slept, row.polled ? 500u : 0u) << "the settle before the first poll";
    target_->verify();
  }
}

// Nothing reaches the target for a name without a plain base name, a file
// the repository lacks, or a bad control word.
TEST_F(ForwardedDownload, RefusalsSendNothing) {
  target_ = std::make_unique<remote::testing::ScriptedAgent>();
  ASSERT_EQ(target_->start(), 0u);
  const struct {
    std::string name;
    uint32_t control;
    uint8_t reason, vendor;
  } cases[] = {
      {"", 0, 0xFF, 3},         {"..", 0, 0xFF, 3},       {"dir\\..", 0, 0xFF, 3}, {"dir\\", 0, 0xFF, 3},
      {"C:fw.all", 0, 0xFF, 3}, {"f\x01w.all", 0, 0xFF, 3}, {"none.all", 0, 0xFF, 3}, {"fw.all", 0x10, 1, 0},
  };
  for (const auto& c : cases) {
    const SentReply reply = Forward(c.name, c.control);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << c.name;
    EXPECT_EQ(reply.Reason(), c.reason) << c.name;
    EXPECT_EQ(reply.Vendor(), c.vendor) << c.name;
  }
  EXPECT_TRUE(target_->requests().empty());
}

}  // namespace
