#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "AgentTestSupport.h"
#include "base/AttributeList.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "server/Replies.h"
#include "testsupport/TempRoot.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

class Processor : public CapturingTest {};

TEST_F(Processor, UnknownCodeGetsTheReasonOneRejectWithTheExchangeWord) {
  WireRequest request(0x0120);
  SentReply reply = Run(request);
  ASSERT_EQ(reply.bytes.size(), 108u);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Reason(), 1);
  EXPECT_EQ(reply.Explanation(), 0);
  EXPECT_EQ(reply.Vendor(), 0);
  EXPECT_EQ(reply.Word(20), agenttest::kExchangeWord);
  EXPECT_EQ(reply.Word(104), 0u);  // the processor's own reject has no 201
  EXPECT_EQ(reply.bytes[0], 2);
  EXPECT_EQ(reply.bytes[4], 0x0A);
  EXPECT_EQ(reply.bytes[5], 0x10);
  EXPECT_EQ(reply.bytes[6], 0x20);
  EXPECT_EQ(reply.connection, agenttest::kConnection);
  EXPECT_EQ(reply.tag, agenttest::kFrameTag);
}

TEST_F(Processor, ClientOnlyCodesAreUnknownToTheAgent) {
  for (uint16_t code : {0x0127, 0x0141, 0x0148}) {
    WireRequest request(code);
    SentReply reply = Run(request);
    EXPECT_EQ(reply.Reason(), 1) << std::hex << code;
    EXPECT_EQ(reply.bytes.size(), 108u);
  }
}

// In a virtual machine the rows without the VM rule are refused; the others
// reach their handlers.
TEST_F(Processor, VirtualMachineRule) {
  agent::ProcessorServices vm;
  vm.hostIsVirtualMachine = [] { return true; };
  agent::InstallProcessorServices(vm);

  WireRequest reset(0x0124);
  SentReply refused = Run(reset);
  ASSERT_EQ(refused.bytes.size(), 108u);
  EXPECT_EQ(refused.Reason(), 0xFF);
  EXPECT_EQ(refused.Explanation(), 0);
  EXPECT_EQ(refused.Vendor(), 33);

  // 0x0121's handler answers reason 1 with the word 201: it ran.
  WireRequest resetStatistics(0x0121);
  SentReply ran = Run(resetStatistics);
  EXPECT_EQ(ran.Reason(), 1);
  EXPECT_EQ(ran.Word(104), 201u);

  agent::ResetProcessorServices();
  SetUp();
  WireRequest resetOutsideVm(0x0124);
  EXPECT_NE(Run(resetOutsideVm).Vendor(), 33);
}

TEST_F(Processor, ReplySizesRoundUpToWords) {
  uint8_t reply[agent::kReplyBufferSize] = {};
  agent::SendCtResponse(110, reply, 27, agenttest::kConnection, 1);
  agent::SendCtResponse(9215, reply, 27, agenttest::kConnection, 1);
  agent::SendCtResponse(20000, reply, 27, agenttest::kConnection, 1);  // never past the buffer
  ASSERT_EQ(replies_.size(), 3u);
  EXPECT_EQ(replies_[0].bytes.size(), 112u);
  EXPECT_EQ(replies_[1].bytes.size(), 9216u);
  EXPECT_EQ(replies_[2].bytes.size(), 9216u);
}

TEST_F(Processor, ManagementHostModeServesOnlyTheRegistrationRequests) {
  agent::SetManagementHostMode(true);
  WireRequest serverAttributes(0x0101);
  SentReply refused = Run(serverAttributes);
  ASSERT_EQ(refused.bytes.size(), 16u);
  EXPECT_EQ(refused.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(refused.Reason(), 0xFF);
  EXPECT_EQ(refused.Vendor(), 32);

  for (uint16_t code : {0x0460, 0x0461}) {
    WireRequest registration(code);
    SentReply passed = Run(registration);
    EXPECT_GE(passed.bytes.size(), 240u) << std::hex << code;  // reached its handler (extended form)
    EXPECT_EQ(passed.Word(20), agenttest::kExchangeWord);
  }
}

RM_HostAddrV2 Address(std::initializer_list<uint8_t> bytes, uint16_t port, bool ipv6) {
  RM_HostAddrV2 a{};
  std::copy(bytes.begin(), bytes.end(), a.address);
  a.port = port;
  a.flags = ipv6 ? RM_HOSTADDRV2_IPV6 : 0;
  return a;
}

TEST_F(Processor, RestrictedAgentServesOnlyItsManagementHosts) {
  const RM_HostAddrV2 saved = Address({10, 0, 0, 5}, 23333, false);
  struct Case {
    const char* what;
    bool peerKnown;
    RM_HostAddrV2 peer;
    bool served;
  };
  const Case cases[] = {
      {"listed IPv4 peer, another port", true, Address({10, 0, 0, 5}, 50000, false), true},
      {"unlisted peer", true, Address({10, 0, 0, 6}, 23333, false), false},
      {"same bytes over IPv6", true, Address({10, 0, 0, 5}, 23333, true), false},
      {"no peer address", false, {}, false},
  };
  for (const Case& c : cases) {
    agent::ProcessorServices restricted;
    restricted.restrictedPeers = [&](std::vector<RM_HostAddrV2>* list) {
      list->assign(1, saved);
      return true;
    };
    restricted.peerAddress = [&](uint32_t, RM_HostAddrV2* out) {
      *out = c.peer;
      return c.peerKnown ? 0u : 1020u;
    };
    agent::InstallProcessorServices(restricted);
    WireRequest request(0x0120);
    SentReply reply = Run(request);
    if (c.served) {
      EXPECT_EQ(reply.bytes.size(), 108u) << c.what;
      EXPECT_EQ(reply.Reason(), 1) << c.what;
    } else {
      EXPECT_EQ(reply.bytes.size(), 16u) << c.what;
      EXPECT_EQ(reply.Vendor(), 25) << c.what;
    }
  }
}

TEST_F(Processor, SecurityRefusalsCarryTheirVendorCodes) {
  struct Case {
    uint32_t status;
    uint8_t vendor;
  };
  for (const Case& c : {Case{168, 34}, Case{181, 35}, Case{5, 206}}) {
    agent::ProcessorServices security;
    security.enforceSecurity = [&](uint8_t*, uint32_t*) { return c.status; };
    agent::InstallProcessorServices(security);
    WireRequest request(0x0102);
    SentReply reply = Run(request);
    ASSERT_EQ(reply.bytes.size(), 108u);
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Vendor(), c.vendor) << c.status;
    EXPECT_EQ(reply.Word(20), agenttest::kExchangeWord);
  }
}

// The agent's own check: with secure management on, a protected command
// that arrives in the GS-3 form is refused (181); open commands run.
TEST_F(Processor, SecureManagementRefusesUnsecuredProtectedCommands) {
  remote::secure::SecureServer::process().setMode(true);
  WireRequest reset(0x0124);
  SentReply refused = Run(reset);
  EXPECT_EQ(refused.Reason(), 0xFF);
  EXPECT_EQ(refused.Vendor(), 35);
  WireRequest open(0x0101);
  EXPECT_EQ(Run(open).Code(), CT_RESPONSE_ACC);
}

// The request key comes in the extended form, the key at 248; while secure
// management is off the answer is status 143 in the extended reject.
TEST_F(Processor, RequestKey) {
  WireRequest off(0x0441, 268, true);
  SentReply refused = Run(off);
  ASSERT_EQ(refused.bytes.size(), 260u);
  EXPECT_EQ(refused.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(refused.Reason(), 0xFF);
  EXPECT_EQ(refused.Vendor(), 254);
  EXPECT_EQ(refused.Word(112), 143u);

  remote::secure::SecureServer::process().setMode(true);
  WireRequest on(0x0441, 268, true);
  SentReply key = Run(on);
  ASSERT_EQ(key.bytes.size(), 260u);
  EXPECT_EQ(key.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(key.bytes[0], 3);
  EXPECT_EQ(key.bytes[6], 0x24);
  EXPECT_EQ(key.Word(240), 201u);
  // Reply word 62 (the key) travels unconverted: its bytes are the agent's key.
  uint8_t current[4] = {};
  ASSERT_EQ(remote::secure::SecureServer::process().antiReplayKey(1, current), 0u);
  EXPECT_EQ(std::memcmp(&key.bytes[248], current, 4), 0);
  EXPECT_NE(key.Word(248), 0u);
}

// The words converted in each direction: 26 + q (+34 for a GS-4 block) in
// the request; in the reply 26 + r, plus 34 when the block the handler got
// is still in the GS-4 form.
TEST_F(Processor, WordCountsFollowTheBlockForms) {
  struct Case {
    const char* what;
    bool secure;
    bool securityStepMakesGs3;
    uint32_t requestWords;
    uint32_t replyWords;
  };
  const Case cases[] = {
      {"GS-3", false, false, 28, 27},
      {"GS-4 kept", true, false, 62, 61},
      {"GS-4 turned back into GS-3", true, true, 62, 27},
  };
  // A list of one text entry that runs from 112 to 260: the text travels
  // as it is, so the processor's conversion shows in it.
  std::string text;
  for (int i = 0; i < 140; ++i) text += static_cast<char>('a' + i % 26);
  for (const Case& c : cases) {
    api::LocalOperations ops;
    ops.buildHbaAttributes = [&](const uint8_t*, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
      *count = 0;
      *size = 4;
      core::PutAttributeString(count, entries, 0x0101, text.c_str(), size, room);
      return 0u;
    };
    api::InstallLocalOperations(ops);
    // Markers at the last converted word and the first one left alone,
    // as the security step finds them (the block is cleared once handled).
    const uint32_t last = (c.requestWords - 1) * 4, next = c.requestWords * 4;
    uint32_t lastSeen = 0, nextSeen = 0;
    agent::ProcessorServices security;
    security.enforceSecurity = [&](uint8_t* block, uint32_t*) {
      std::memcpy(&lastSeen, block + last, 4);
      std::memcpy(&nextSeen, block + next, 4);
      if (c.securityStepMakesGs3) {
        remote::CtSetByte(block, remote::kCtRevisionByte, 2);
        remote::CtSetByte(block, remote::kCtOptionsByte, 0x20);
      }
      return 0u;
    };
    agent::InstallProcessorServices(security);

    WireRequest request(0x0102, 400, c.secure);
    request.PutBlockWord(last, 0x11223344).PutBlockWord(next, 0x11223344);
    const SentReply reply = Run(request);
    EXPECT_EQ(lastSeen, 0x11223344u) << c.what << ": word " << c.requestWords - 1 << " converted to host order";
    EXPECT_EQ(nextSeen, htonl(0x11223344u)) << c.what << ": word " << c.requestWords << " left as it came";

    // The reply: the count word (108, already in wire order) is turned
    // again only inside the processor's words; so are text bytes 240-243,
    // while 244-247 always travel as written.
    ASSERT_EQ(reply.bytes.size(), 260u) << c.what;
    const bool gs4Words = c.replyWords == 61;
    EXPECT_EQ(reply.Word(108), gs4Words ? 0x01000000u : 1u) << c.what;
    const std::string at240(reinterpret_cast<const char*>(&reply.bytes[240]), 4);
    const std::string written = text.substr(240 - 116, 4);
    EXPECT_EQ(at240, gs4Words ? std::string(written.rbegin(), written.rend()) : written) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply.bytes[244]), 4), text.substr(244 - 116, 4)) << c.what;
  }
}

// A block shorter than the words the processor converts is no request.
TEST_F(Processor, TruncatedBlockIsRefused) {
  WireRequest request(0x0102, 108);  // 0x0102 converts 28 words (112 bytes)
  SentReply reply = Run(request);
  EXPECT_EQ(reply.bytes.size(), 108u);
  EXPECT_EQ(reply.Reason(), 1);
  WireRequest tiny(0x0102);
  tiny.bytes().resize(6);
  EXPECT_EQ(Run(tiny).Reason(), 1);
}

// 0x0123 with options bit 0x40 answers early; whatever its handler does,
// the request gets exactly one reply.
TEST_F(Processor, EarlyAnsweringRequestGetsOneReply) {
  WireRequest request(0x0123);
  request.SetOptions(0x20 | 0x40);
  Run(request);  // Run checks that exactly one reply went out
}

// Hex dumps of GS-4 blocks never show the digest or the credentials.
TEST_F(Processor, DumpsMaskTheSecurityFields) {
  const std::string install = "C:\\Program Files\\Korvat\\SVManager\\";
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, install);
  std::filesystem::create_directories(plat::hostPath(install));
  core::RmIniSettings.LOG_MODE = core::kLogDumpAll;
  core::OpenRmLogFile();

  WireRequest request(0x0101, 300, true);
  for (uint32_t i = 40; i < 60; ++i) request.bytes()[i] = 0xA5;    // digest
  for (uint32_t i = 120; i < 216; ++i) request.bytes()[i] = 0xA5;  // user name and password
  Run(request);
  core::CloseRmLogFile();
  core::RmIniSettings.LOG_MODE = 0;

  const std::string log = kvttest::readFile(plat::hostPath(install + "RM.LOG"));
  EXPECT_NE(log.find("CT Request Received"), std::string::npos);
  EXPECT_NE(log.find("CT Response"), std::string::npos);
  EXPECT_NE(log.find("********"), std::string::npos);
  EXPECT_EQ(log.find("a5a5"), std::string::npos);
  EXPECT_EQ(log.find("A5A5"), std::string::npos);
}

// A handled block leaves no credentials behind: the transport frees it
// without clearing. Every path that answers clears the digest (40-59)
// and the encrypted user name and password (120-215), marked 0xA5 here.
TEST_F(Processor, HandledBlocksKeepNoCredentials) {
  const RM_HostAddrV2 saved = Address({10, 0, 0, 5}, 23333, false);
  struct Case {
    const char* what;
    uint16_t code;
    bool secureMode;
    uint32_t size;  // as it arrives (built at 300 bytes)
    bool managementHost;
    bool restricted;
  };
  const Case cases[] = {
      {"run: secure management off", 0x0101, false, 300, false, false},
      {"run: an open command with secure management on", 0x0101, true, 300, false, false},
      {"refused by the security check", 0x0124, true, 300, false, false},
      {"refused as shorter than its words", 0x0102, false, 236, false, false},
      {"refused in management-host mode", 0x0101, false, 300, true, false},
      {"refused as an unlisted peer", 0x0101, false, 300, false, true},
  };
  for (const Case& c : cases) {
    remote::secure::SecureServer::process().setMode(c.secureMode);
    agent::SetManagementHostMode(c.managementHost);
    agent::ProcessorServices services;
    services.restrictedPeers = [&](std::vector<RM_HostAddrV2>* list) {
      if (c.restricted) list->assign(1, saved);
      return c.restricted;
    };
    services.peerAddress = [](uint32_t, RM_HostAddrV2* out) {
      *out = Address({10, 0, 0, 6}, 23333, false);
      return 0u;
    };
    agent::InstallProcessorServices(services);
    WireRequest request(c.code, 300, true);
    for (uint32_t i = 40; i < 60; ++i) request.bytes()[i] = 0xA5;
    for (uint32_t i = 120; i < 216; ++i) request.bytes()[i] = 0xA5;
    request.bytes().resize(c.size);
    Run(request);
    const std::vector<uint8_t>& b = request.bytes();
    EXPECT_EQ(std::count(b.begin(), b.end(), uint8_t{0xA5}), 0) << c.what;
  }
}

}  // namespace
