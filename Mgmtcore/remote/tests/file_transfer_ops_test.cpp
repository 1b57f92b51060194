// The remote file transfer, firmware downloads and adapter query against
// the scripted agent: the fragments on the wire, the name request, and the
// statuses of the agent's refusals.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "RemoteOpsTestSupport.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/ops/RemoteOps.h"
#include "remote/testing/ScriptedAgent.h"
#include "testsupport/TempRoot.h"

namespace remote::testing {
namespace {

constexpr const char* kFolder = "C:\\repo\\";


class FileTransferOps : public ScriptedAgentFixture {
 protected:
  FileTransferOps() : ScriptedAgentFixture("filetransfer") {}
  void SetUp() override {
    RemoteFixture::SetUp();
    std::filesystem::create_directories(plat::hostPath(kFolder));
  }
  static std::string WriteFile(const std::string& name, size_t size) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + 7);
    std::ofstream(plat::hostPath(std::string(kFolder) + name), std::ios::binary) << content;
    return content;
  }
  uint32_t Send(const char* destination, const char* local) {
    return RRM_SendSoftwareResource(agent.handle(), kWwn, destination, local, kFolder);
  }
};

// The fragments of a file: data sizes, numbers and control words.
TEST_F(FileTransferOps, FilesTravelInFragments) {
  const struct {
    size_t size;
    std::vector<uint32_t> fragments;
  } cases[] = {{20000, {9080, 9080, 1840}}, {0, {0}}, {9080, {9080, 0}}};
  for (const auto& c : cases) {
    ScriptedAgent one;
    for (size_t i = 0; i <= c.fragments.size(); ++i) one.expect(0x0133, AgentReply::accept());
    ASSERT_EQ(one.start(), 0u);
    const std::string content = WriteFile("f.bin", c.size);
    ASSERT_EQ(RRM_SendSoftwareResource(one.handle(), kWwn, "fw.all", "f.bin", kFolder), 0u) << c.size;
    one.verify();
    const auto requests = one.requests();
    ASSERT_EQ(requests.size(), c.fragments.size() + 1) << c.size;
    EXPECT_EQ(requests[0].payloadWord(1), 0u);
    std::string received;
    for (size_t i = 0; i < c.fragments.size(); ++i) {
      const AgentRequest& r = requests[i + 1];
      EXPECT_EQ(r.wire.size(), 136 + c.fragments[i]) << c.size << " fragment " << i;
      EXPECT_EQ(r.payloadWord(1), i + 1 == c.fragments.size() ? 3u : 1u) << c.size;
      EXPECT_EQ(r.payloadWord(2), i + 1) << c.size;
      received.append(r.wire.begin() + 136, r.wire.end());
    }
    EXPECT_EQ(received, content) << c.size;
    one.stop();
  }
}

TEST_F(FileTransferOps, TheNameRequest) {
  agent.expect(0x0133, AgentReply::accept());
  agent.expect(0x0133, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  WriteFile("f.bin", 10);
  ASSERT_EQ(Send("twelve.chars", "f.bin"), 0u);
  const AgentRequest r = agent.requests().at(0);
  EXPECT_EQ(r.wire.size(), 184u);  // 181 bytes, sent in whole words
  EXPECT_EQ(WireWordAt(r, 136), 45u);  // the descriptor length, big-endian
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.wire[168])), "twelve.chars");
}

// The transfer's general traces (bit 0x2) and its entry line (0x1): the
// name request's sizes, each fragment's running total, the last one's.
TEST_F(FileTransferOps, TheTransferTracesItsSteps) {
  for (int i = 0; i < 3; ++i) agent.expect(0x0133, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  WriteFile("f.bin", 10000);
  OpenTraceLog(0x3);
  ASSERT_EQ(Send("fw.all", "f.bin"), 0u);
  const std::string log = TraceLogText();
  size_t at = 0;
  for (const char* text : {"\n\nRRM_SendSoftwareResource:",
                           "\nRRM_SendSoftwareResource(1): Before call IssueMgmtCmd: rSize=00002400",
                           "\nRRM_SendSoftwareResource(1): After call IssueMgmtCmd: rSize=0000006c",
                           "\nRRM_SendSoftwareResource: rdFileSize=0x00002378 =00009080. rdSize=0x00002378=00009080",
                           "\nRRM_SendSoftwareResource: File Read Complete: rdFileSize=0x00002710=00010000."}) {
    at = log.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << "\n" << log;
  }
}

TEST_F(FileTransferOps, RefusalsAndFailures) {
  WriteFile("f.bin", 100);
  // Nothing is sent for a destination with a folder or a missing file.
  EXPECT_EQ(Send("dir\\fw.all", "f.bin"), 4u);
  EXPECT_EQ(Send("fw.all", "missing.bin"), 200u);
  agent.expect(0x0133, AgentReply::reject(0xFF, 0, 2));
  agent.expect(0x0133, AgentReply::accept());
  agent.expect(0x0133, AgentReply::reject(0xFF, 0, 2));
  ASSERT_EQ(agent.start(), 0u);
  EXPECT_EQ(Send("fw.all", "f.bin"), 174u) << "the agent refused the name: no data sent";
  EXPECT_EQ(Send("fw.all", "f.bin"), 179u) << "the agent could not store a fragment";
  EXPECT_EQ(agent.requests().size(), 3u);
}

// A file that cannot be read to its end: the fragments read before the
// error went, nothing follows them.
TEST_F(FileTransferOps, AReadErrorEndsTheTransfer) {
  WriteFile("f.bin", 20000);
  agent.expect(0x0133, AgentReply::accept());
  agent.expect(0x0133, AgentReply::accept());
  ASSERT_EQ(agent.start(), 0u);
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ReadErrorAtByte", 10000);
  const uint32_t status = Send("fw.all", "f.bin");
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ReadErrorAtByte", 0);
  EXPECT_EQ(status, 177u);
  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].wire.size(), 136u + 9080u);
  EXPECT_EQ(requests[1].payloadWord(1), 1u) << "not the last fragment";
}

TEST_F(FileTransferOps, DownloadRequestAndItsRejects) {
  const struct {
    uint32_t ccw;
    AgentReply reply;
    uint32_t status;
  } cases[] = {
      {0, AgentReply::accept(), 0},
      {2, AgentReply::accept(), 0},
      {0, AgentReply::reject(0xFF, 0, 21), 148},
      {8, AgentReply::reject(0xFF, 0, 21), 1},
      {0, AgentReply::reject(0xFF, 0, 8), 207},
      {0, AgentReply::reject(0xFF, 0, 24), 247},
      {0, AgentReply::reject(0x01), 1},
      {8, AgentReply::accept(), 0},
  };
  for (const auto& c : cases) agent.expect(0x0123, c.reply);
  ASSERT_EQ(agent.start(), 0u);
  for (const auto& c : cases)
    EXPECT_EQ(RRM_DownloadFirmware(agent.handle(), kWwn, "fw.all", c.ccw), c.status) << c.ccw;
  const auto requests = agent.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].wire[6], 0x20);
  EXPECT_EQ(requests[1].wire[6], 0x60) << "immediate mode";
  EXPECT_EQ(requests[0].wire.size(), 168u);  // 161 + 6 bytes, in whole words
  EXPECT_EQ(WireWordAt(requests[0], 128), 39u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&requests[0].wire[160])), "fw.all");
}

TEST_F(FileTransferOps, DiagDownloadAndQuery) {
  agent.expect(0x012C, AgentReply::accept({0x2A, 0, 0, 0, 0, 0, 0, 0}));  // host order
  agent.expect(0x012C, AgentReply::reject(0x01));
  agent.expect(0x0151, AgentReply::reject(0x01));
  ASSERT_EQ(agent.start(), 0u);
  uint32_t id = 0;
  EXPECT_EQ(RRM_DiagDownloadFirmware(agent.handle(), kWwn, "fw.all", 7, &id), 0u);
  EXPECT_EQ(id, 0x2Au);
  EXPECT_EQ(RRM_DiagDownloadFirmware(agent.handle(), kWwn, "fw.all", 7, &id), 2u);
  EXPECT_EQ(RRM_QueryHBA(agent.handle(), kWwn), 0u) << "any reply counts";
  const AgentRequest r = agent.requests().at(0);
  EXPECT_EQ(r.wire.size(), 148u);  // 146 bytes, in whole words
  EXPECT_EQ(WireWordAt(r, 128), 7u);
  EXPECT_EQ(WireWordAt(r, 132), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.wire[136]), 6), "fw.all");
}

}  // namespace
}  // namespace remote::testing
