#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "base/RmSettings.h"
#include "base/Trace.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "testsupport/TempRoot.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

// The n-th of the WWNs the local list gives.
HBA_WWN NthWwn(uint32_t n) {
  return HBA_WWN{{0x10, 0x00, 0x00, 0x1f, 0x2b, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0x00}};
}

class NodeAddresses : public CapturingTest {
 protected:
  // The local list answers 'status' with 'ports' WWNs and records the
  // capacity it was given.
  void InstallLocalList(uint32_t status, uint32_t ports) {
    api::LocalOperations ops;
    ops.getAllNodeAddr = [this, status, ports](RM_NodeAddrList* list) {
      capacity_ = list->Count;
      if (status != 0) return status;
      for (uint32_t i = 0; i < ports; ++i) list->Wwn[i] = NthWwn(i);
      list->Count = ports;
      return 0u;
    };
    api::InstallLocalOperations(ops);
  }
  SentReply Ask() {
    // As the client sends it: 128 bytes, the host address at payload 16.
    WireRequest request(0x0182, 128);
    const uint8_t host[8] = {0xFF, 0, 0, 0, 127, 0, 0, 2};
    request.PutBytes(16, host, sizeof host);
    return Run(request);
  }
  uint32_t capacity_ = 0;
};

// 116 + 8n bytes: the count n at 108 in network order, a zero word, the
// WWNs from 116; no port answers count 0 in 112 bytes.
TEST_F(NodeAddresses, ReplyCarriesEveryLocalPortWwn) {
  for (uint32_t ports : {6u, 1u, 256u, 0u}) {
    SCOPED_TRACE(ports);
    InstallLocalList(0, ports);
    const SentReply reply = Ask();
    EXPECT_EQ(capacity_, 256u);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.Word(20), agenttest::kExchangeWord);
    EXPECT_EQ(reply.Word(104), 201u);
    ASSERT_EQ(reply.bytes.size(), ports == 0 ? 112u : 116u + 8 * ports);
    EXPECT_EQ(reply.Word(108), ports);
    if (ports == 0) continue;
    EXPECT_EQ(reply.Word(112), 0u);
    for (uint32_t i = 0; i < ports; ++i) {
      const HBA_WWN expected = NthWwn(i);
      EXPECT_EQ(std::memcmp(&reply.bytes[116 + 8 * i], expected.wwn, 8), 0) << i;
    }
  }
}

// More than 256 boards (191), no memory (8) or a failed board list: a
// 108-byte reject with vendor-unique code 254.
TEST_F(NodeAddresses, LocalListFailureIsVendorReject254) {
  for (uint32_t status : {191u, 8u, 3u}) {
    SCOPED_TRACE(status);
    InstallLocalList(status, 0);
    const SentReply reply = Ask();
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Explanation(), 0);
    EXPECT_EQ(reply.Vendor(), 254);
    EXPECT_EQ(reply.Word(104), 201u);
    EXPECT_EQ(reply.bytes.size(), 108u);
  }
}

// Log-mode bits 0x1 and 0x2: the one-line entry trace and the count.
TEST_F(NodeAddresses, TracesTheEntryAndTheCount) {
  const std::string install = "C:\\Program Files\\Korvat\\SVManager\\";
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, install);
  std::filesystem::create_directories(plat::hostPath(install));
  core::RmIniSettings.LOG_MODE = core::kLogEntry | core::kLogGeneral;
  core::OpenRmLogFile();
  InstallLocalList(0, 6);
  Ask();
  core::CloseRmLogFile();
  core::RmIniSettings.LOG_MODE = 0;
  const std::string log = kvttest::readFile(plat::hostPath(install + "RM.LOG"));
  EXPECT_NE(log.find("\nEPT: ProcessCmdGana: pCmd="), std::string::npos) << log;
  EXPECT_NE(log.find(", rSize=00002400, rSizeAct="), std::string::npos) << log;
  EXPECT_NE(log.find("\nGANA: nNumMappingEntries=00000006"), std::string::npos) << log;
}

}  // namespace
