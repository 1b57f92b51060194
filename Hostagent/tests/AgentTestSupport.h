// Synthetic request blocks in wire form and a capture of the replies the
// processor sends, for in-process tests of the processor and the handlers.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/LocalOperations.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/secure/SecureMgmt.h"
#include "server/Replies.h"
#include "server/RequestProcessor.h"
#include "service/AgentStartup.h"
#include "testsupport/TempRoot.h"

namespace agenttest {

// The word at 'p' of a reply, sent in network order.
inline uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

constexpr uint32_t kExchangeWord = 0x5A5A1234;
constexpr uint32_t kConnection = (7u << 16) | 3;  // generation 7, slot 3
constexpr uint32_t kFrameTag = 0x77;

// A request block as it arrives on the wire: GS-3 header (or the GS-4 form
// with 'secure'), the exchange word, the payload from 104 (240 when
// secure) starting with 201. Payload words are written big-endian with
// PutWord; raw fields with PutBytes.
class WireRequest {
 public:
  explicit WireRequest(uint16_t code, uint32_t size = 128, bool secure = false) : bytes_(size, 0), secure_(secure) {
    bytes_[0] = secure ? 3 : 2;
    bytes_[4] = 0x0A;
    bytes_[5] = 0x10;
    bytes_[6] = secure ? 0x24 : 0x20;
    bytes_[8] = static_cast<uint8_t>(code >> 8);
    bytes_[9] = static_cast<uint8_t>(code);
    bytes_[10] = 0x40;
    PutBlockWord(20, kExchangeWord);
    PutWord(0, 201);
  }
  uint32_t PayloadOffset() const { return secure_ ? 240 : 104; }
  WireRequest& PutWord(uint32_t payloadOffset, uint32_t value) {
    return PutBlockWord(PayloadOffset() + payloadOffset, value);
  }
  WireRequest& PutBlockWord(uint32_t offset, uint32_t value) {
    const uint32_t be = htonl(value);
    std::memcpy(&bytes_[offset], &be, 4);
    return *this;
  }
  WireRequest& PutBytes(uint32_t payloadOffset, const void* data, uint32_t length) {
    std::memcpy(&bytes_[PayloadOffset() + payloadOffset], data, length);
    return *this;
  }
  WireRequest& SetOptions(uint8_t options) {
    bytes_[6] = options;
    return *this;
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool secure_;
};

struct SentReply {
  uint32_t connection;
  uint32_t tag;
  std::vector<uint8_t> bytes;  // as sent: wire order

  uint16_t Code() const { return static_cast<uint16_t>(bytes[8] << 8 | bytes[9]); }
  uint8_t Reason() const { return bytes[13]; }
  uint8_t Explanation() const { return bytes[14]; }
  uint8_t Vendor() const { return bytes[15]; }
  uint32_t Word(uint32_t offset) const {
    uint32_t w;
    std::memcpy(&w, &bytes[offset], 4);
    return ntohl(w);
  }
};

// Installs a capture of every reply; restores the processor's and the
// handlers' defaults afterwards.
class CapturingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent::ProcessorServices services;
    services.sendReply = [this](uint32_t connection, const uint8_t* reply, uint32_t size, uint32_t tag) {
      std::lock_guard<std::mutex> lock(mu_);
      replies_.push_back({connection, tag, std::vector<uint8_t>(reply, reply + size)});
      return 0u;
    };
    agent::InstallProcessorServices(services);
  }
  void TearDown() override {
    agent::ResetProcessorServices();
    api::ResetLocalOperations();
    agent::ForgetAgentFolders();  // the next test's start, if any, reads its own
    agent::SetManagementHostMode(false);
    remote::secure::SecureServer::process().setMode(false);
  }

  // Runs one request through the transport's callback; the one reply.
  SentReply Run(WireRequest& request, uint32_t connection = kConnection) {
    RunAll(request, connection);
    EXPECT_EQ(replies_.size(), 1u);
    return replies_.empty() ? SentReply{} : replies_.front();
  }
  // Runs a block as it arrived, on a heap copy of exactly its size (the
  // sanitizer build catches a read past it). The one reply it draws must
  // be well formed: whole words, the header at least, at most the reply
  // buffer, an accept or a reject, the request's frame tag, connection and
  // exchange word.
  void RunExact(const std::vector<uint8_t>& block, const std::string& what) {
    replies_.clear();
    std::unique_ptr<uint8_t[]> copy(new uint8_t[block.empty() ? 1 : block.size()]);
    if (!block.empty()) std::memcpy(copy.get(), block.data(), block.size());
    EXPECT_EQ(agent::OOB_ProcessReceivedCmd(copy.get(), static_cast<uint32_t>(block.size()), kFrameTag, kConnection),
              0u)
        << what;
    ASSERT_EQ(replies_.size(), 1u) << what;
    const SentReply& reply = replies_[0];
    EXPECT_EQ(reply.tag, kFrameTag) << what;
    EXPECT_EQ(reply.connection, kConnection) << what;
    ASSERT_GE(reply.bytes.size(), agent::kHeaderOnlyReplySize) << what;
    EXPECT_LE(reply.bytes.size(), agent::kReplyBufferSize) << what;
    EXPECT_EQ(reply.bytes.size() % 4, 0u) << what;
    EXPECT_TRUE(reply.Code() == CT_RESPONSE_ACC || reply.Code() == CT_RESPONSE_RJT) << what << " code " << reply.Code();
    if (block.size() >= 24 && reply.bytes.size() >= 24) {
      EXPECT_EQ(std::memcmp(&reply.bytes[20], &block[20], 4), 0) << what << ": exchange word";
    }
  }
  // Runs a request whose handler may answer early: every reply sent.
  std::vector<SentReply> RunAll(WireRequest& request, uint32_t connection = kConnection) {
    replies_.clear();
    std::vector<uint8_t>& b = request.bytes();
    EXPECT_EQ(agent::OOB_ProcessReceivedCmd(b.data(), static_cast<uint32_t>(b.size()), kFrameTag, connection), 0u);
    return replies_;
  }

  std::mutex mu_;
  std::vector<SentReply> replies_;
};

// RM.LOG written with these log-mode bits while the object lives (the
// install folder of the test's root); Lines() closes it and gives its
// lines with the time stamp and process id cut off, a line head with
// nothing after it as an empty line.
class TraceLog {
 public:
  explicit TraceLog(uint32_t mode) {
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
    std::filesystem::create_directories(plat::hostPath(kInstall));
    std::filesystem::remove(plat::hostPath(std::string(kInstall) + "RM.LOG"));
    core::RmIniSettings.LOG_MODE = mode;
    core::OpenRmLogFile();
  }
  ~TraceLog() { Close(); }
  std::vector<std::string> Lines() {
    Close();
    const std::string text = kvttest::readFile(plat::hostPath(std::string(kInstall) + "RM.LOG"));
    std::vector<std::string> lines;
    size_t at = text.find('\n');  // after the log's header
    while (at != std::string::npos && at < text.size()) {
      const size_t end = std::min(text.find('\n', at + 1), text.size());
      std::string line = text.substr(at + 1, end - at - 1);
      if (line.size() > 1 && line[0] == '(') {
        const size_t pid = line.find(") (");
        const size_t head = pid == std::string::npos ? pid : line.find(") ", pid + 2);
        if (head != std::string::npos) line = line.substr(head + 2);
      }
      lines.push_back(line);
      at = end < text.size() ? end : std::string::npos;
    }
    return lines;
  }

 private:
  void Close() {
    if (!open_) return;
    core::CloseRmLogFile();
    core::RmIniSettings.LOG_MODE = 0;
    open_ = false;
  }
  static constexpr const char* kInstall = "C:\\Program Files\\Korvat\\SVManager\\";
  bool open_ = true;
};

// A trace line against a pattern in which '*' stands for one hexadecimal
// number (an address); everything else compares exactly.
inline bool MatchesLine(const std::string& line, const std::string& pattern) {
  size_t l = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    if (pattern[p] != '*') {
      if (l >= line.size() || line[l] != pattern[p]) return false;
      ++l;
      continue;
    }
    const size_t start = l;
    while (l < line.size() && std::isxdigit(static_cast<unsigned char>(line[l]))) ++l;
    if (l == start) return false;
  }
  return l == line.size();
}

// The lines of 'lines' that match 'patterns' in order, each pattern to a
// line of its own after the one before: the patterns that found none.
inline std::vector<std::string> MissingInOrder(const std::vector<std::string>& lines,
                                               const std::vector<std::string>& patterns) {
  std::vector<std::string> missing;
  size_t at = 0;
  for (const std::string& pattern : patterns) {
    size_t i = at;
    while (i < lines.size() && !MatchesLine(lines[i], pattern)) ++i;
    if (i == lines.size()) {
      missing.push_back(pattern);
    } else {
      at = i + 1;
    }
  }
  return missing;
}

}  // namespace agenttest
