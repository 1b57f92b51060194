// The WWN management, VPD, feature, transceiver and authentication
// handlers: what the WWN requests hand the WWN manager's routines, and the
// accept or reject each request answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstring>
#include <vector>

#include "AgentTestSupport.h"
#include "api/PortRoutines.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kIdentityPort = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 8> kNewWwpn = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0xA1};
constexpr std::array<uint8_t, 8> kNewWwnn = {0x20, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0xA1};

struct Seen {
  std::array<uint8_t, 8> port{}, wwpn{}, wwnn{};
  int32_t kind = -1;
};

class IdentityHandlers : public CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    api::PortRoutines r;
    r.getWwnCapability = [this](const uint8_t* wwn, int32_t* capability) {
      std::memcpy(seen_.port.data(), wwn, 8);
      seen_.kind = *capability;  // the handler's preset
      *capability = 0x100C;
      return status_;
    };
    r.readWwn = [this](const uint8_t* wwn, int32_t kind, uint8_t* wwpn, uint8_t* wwnn, int32_t* wwnStatus) {
      std::memcpy(seen_.port.data(), wwn, 8);
      seen_.kind = kind;
      std::memcpy(wwpn, kNewWwpn.data(), 8);
      std::memcpy(wwnn, kNewWwnn.data(), 8);
      *wwnStatus = 3;
      return status_;
    };
    r.changeWwn = [this](const uint8_t* wwn, const uint8_t* wwpn, const uint8_t* wwnn, int32_t flags,
                         int32_t* wwnStatus) {
      std::memcpy(seen_.port.data(), wwn, 8);
      std::memcpy(seen_.wwpn.data(), wwpn, 8);
      std::memcpy(seen_.wwnn.data(), wwnn, 8);
      seen_.kind = flags;
      *wwnStatus = 10;
      return status_;
    };
    r.restoreWwn = [this](const uint8_t* wwn, int32_t kind, int32_t* wwnStatus) {
      std::memcpy(seen_.port.data(), wwn, 8);
      seen_.kind = kind;
      *wwnStatus = 6;
      return status_;
    };
    api::InstallPortRoutines(r);
  }
  void TearDown() override {
    api::ResetPortRoutines();
    CapturingTest::TearDown();
  }
  uint32_t status_ = 0;
  Seen seen_;
};

// The four WWN requests, accepted and refused: a refusal is reason 0xFF
// with the status as explanation and the WWN status still in payload 4.
TEST_F(IdentityHandlers, WwnRequestsCarryTheirFieldsAndStatus) {
  struct Row {
    const char* what;
    uint16_t code;
    uint32_t requestSize;
    uint32_t kindAt;     // payload offset of the kind or flags (0: none)
    uint32_t portAt;
    uint32_t replySize;
    uint32_t wordOut;    // payload 4 on an accept
    uint32_t wordOnRefusal;
  };
  const Row rows[] = {
      {"capability", 0x01F7, 124, 0, 4, 112, 0x100C, 0},
      {"read", 0x01F8, 128, 4, 8, 128, 3, 3},
      {"change", 0x01F9, 144, 4, 24, 112, 10, 10},
      {"restore", 0x01FA, 128, 4, 8, 112, 6, 6},
  };
  for (const Row& row : rows) {
    for (uint32_t status : {0u, 91u}) {
      SCOPED_TRACE(std::string(row.what) + " " + std::to_string(status));
      status_ = status;
      seen_ = Seen{};
      WireRequest request(row.code, row.requestSize);
      if (row.kindAt) request.PutWord(row.kindAt, 0x80000001);
      request.PutBytes(row.portAt, kIdentityPort.data(), 8);
      if (row.code == 0x01F9) request.PutBytes(8, kNewWwpn.data(), 8).PutBytes(16, kNewWwnn.data(), 8);
      const SentReply reply = Run(request);
      EXPECT_EQ(seen_.port, kIdentityPort);
      EXPECT_EQ(seen_.kind, row.kindAt ? int32_t(0x80000001) : 1);
      if (row.code == 0x01F9) {
        EXPECT_EQ(seen_.wwpn, kNewWwpn);
        EXPECT_EQ(seen_.wwnn, kNewWwnn);
      }
      if (status == 0) {
        EXPECT_EQ(reply.Code(), 0x8002);
        EXPECT_EQ(reply.bytes.size(), row.replySize);
        EXPECT_EQ(reply.Word(108), row.wordOut);
        if (row.code == 0x01F8) { EXPECT_TRUE(std::equal(kNewWwpn.begin(), kNewWwpn.end(), reply.bytes.begin() + 112)); }
      } else {
        EXPECT_EQ(reply.Code(), 0x8001);
        EXPECT_EQ(reply.Reason(), 0xFF);
        EXPECT_EQ(reply.Explanation(), 91);
        EXPECT_EQ(reply.Vendor(), 0);
        EXPECT_EQ(reply.Word(108), row.wordOnRefusal);
      }
    }
  }
}

TEST_F(IdentityHandlers, EveryAuthenticationCodeIsRefusedWithVendor86) {
  for (uint16_t code : {0x01EE, 0x01F0, 0x01F1, 0x01F2, 0x01F3, 0x01F4, 0x01F5, 0x01F6}) {
    SCOPED_TRACE(code);
    WireRequest request(code, 160);
    const SentReply reply = Run(request);
    EXPECT_EQ(reply.Code(), 0x8001);
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Explanation(), 0);
    EXPECT_EQ(reply.Vendor(), 86);
    EXPECT_EQ(reply.bytes.size(), 104u);
  }
}

// A refused configuration or password request may carry a DH-CHAP
// password: the payload it arrived in does not keep it.
TEST_F(IdentityHandlers, ARefusedAuthenticationRequestLeavesNoPasswordInItsBlock) {
  for (uint16_t code : {0x01EE, 0x01F0, 0x01F3}) {
    SCOPED_TRACE(code);
    WireRequest request(code, 672);
    std::vector<uint8_t>& b = request.bytes();
    const std::string password = "Pw4xDhchapWire91";
    for (size_t at = 104; at + password.size() <= b.size(); at += 132) std::memcpy(&b[at], password.data(), password.size());
    EXPECT_EQ(Run(request).Vendor(), 86);
    EXPECT_TRUE(std::all_of(b.begin() + 104, b.end(), [](uint8_t byte) { return byte == 0; }));
  }
}

TEST_F(IdentityHandlers, TransceiverRecordSmallerThanItsSizeIsRefused) {
  WireRequest request(0x01FE, 128);
  request.PutBytes(4, kIdentityPort.data(), 8).PutWord(12, 947);
  const SentReply reply = Run(request);
  EXPECT_EQ(reply.Code(), 0x8001);
  EXPECT_EQ(reply.Reason(), 0xFF);
  EXPECT_EQ(reply.Vendor(), 170);
  EXPECT_EQ(reply.bytes.size(), 104u);
}

// The authentication refusal's one-line entry trace (bit 0x1); the
// transceiver's size line whatever the mode, and again in hexadecimal
// with bit 0x2.
TEST_F(IdentityHandlers, TraceLinesOfTheRefusals) {
  const struct {
    uint32_t mode;
    std::vector<std::string> lines;
  } rows[] = {
      {0, {"ProcessCmdGddd: bad size passed into read call = 9216.", ""}},
      {core::kLogEntry | core::kLogGeneral,
       {"ServerCT_AuthCmd: pCmd=*, cSize=*, pRsp=*, rSize=*, rSizeAct=*",
        "EPT: ProcessCmdGddd: pCmd=*, cSize=*, pRsp=*, rSize=*, rSizeAct=*, hba=*, tag=*",
        "ProcessCmdGddd: bad size passed into read call = 9216.", "",
        "ProcessCmdGddd: bad size passed into read call = 2400.", ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    agenttest::TraceLog log(row.mode);
    WireRequest auth(0x01EE, 128);
    Run(auth);
    WireRequest sff(0x01FE, 128);
    sff.PutBytes(4, kIdentityPort.data(), 8).PutWord(12, 947);
    Run(sff);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(agenttest::MissingInOrder(lines, row.lines), std::vector<std::string>{})
        << ::testing::PrintToString(lines);
    const bool entryLines = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("ServerCT_AuthCmd", 0) == 0 || l.rfind("EPT: ", 0) == 0;
    });
    EXPECT_EQ(entryLines, row.mode != 0);
  }
}

// A port that is not on this host: VPD and features answer reason 9 with
// their status (the VPD's explanation stays 0).
TEST_F(IdentityHandlers, VpdAndFeaturesOfAnUnknownPortAreRefusedWithReason9) {
  WireRequest vpd(0x010D, 124);
  vpd.PutBytes(4, kIdentityPort.data(), 8);
  SentReply reply = Run(vpd);
  EXPECT_EQ(reply.Code(), 0x8001);
  EXPECT_EQ(reply.Reason(), 9);
  EXPECT_EQ(reply.Explanation(), 0);
  EXPECT_EQ(reply.bytes.size(), 108u);
  for (uint16_t code : {0x0200, 0x0201}) {
    WireRequest request(code, 128);
    request.PutWord(4, code == 0x0200 ? 4 : 256).PutBytes(8, kIdentityPort.data(), 8);
    reply = Run(request);
    EXPECT_EQ(reply.Code(), 0x8001);
    EXPECT_EQ(reply.Reason(), 9);
    EXPECT_NE(reply.Explanation(), 0);
    EXPECT_EQ(reply.bytes.size(), 108u);
  }
}

}  // namespace
