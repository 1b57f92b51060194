#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "LabBoards.h"
#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "api/PortCore.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/LocalAdapterTable.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "zdl/zdl.h"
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

namespace nodelists {

using agenttest::SentReply;
using agenttest::WireRequest;

// A port of a one-adapter lab, its adapter model started as the agent
// starts it; the driver's node list comes from the installed routine.
class NodeLists : public agenttest::CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    wwn_ = agenttest::StartOnePortLab();
    api::PortCore routines;
    routines.allNodeInfo = [this](const uint8_t*, HBA_HANDLE, RM_NodeInfoList* list) {
      ++driverCalls_;
      const uint32_t capacity = list->NumberOfEntries;
      list->NumberOfEntries = nodes_;
      if (capacity < nodes_) return 7u;
      for (uint32_t i = 0; i < nodes_; ++i) list->Entry[i].Type = i;  // the list has room past Entry[0]
      return 0u;
    };
    // The level-1 list: the SCSI targets alone, 'nvmeNodes_' fewer.
    routines.nodeInfoList = [this](const uint8_t*, HBA_HANDLE, uint32_t level, RM_NodeInfoList* list) {
      level_ = level;
      const uint32_t capacity = list->NumberOfEntries;
      const uint32_t scsi = nodes_ - nvmeNodes_;
      list->NumberOfEntries = scsi;
      if (capacity < scsi) return 7u;
      for (uint32_t i = 0; i < scsi; ++i) list->Entry[i].Type = 100 + i;
      return 0u;
    };
    api::InstallPortCore(routines);
  }
  void TearDown() override {
    api::ResetPortCore();
    agenttest::StopOnePortLab();
    CapturingTest::TearDown();
  }
  SentReply Ask(uint16_t code, uint32_t control, uint32_t first) {
    WireRequest r(code, code == 0x0178 ? 136 : 144);
    const uint8_t host[8] = {0xFF, 0, 0, 0, 127, 0, 0, 2};
    if (code == 0x0178) {
      r.PutWord(4, control).PutWord(8, first).PutBytes(16, wwn_.data(), 8).PutBytes(24, host, 8);
    } else {  // the client's own order
      r.PutBytes(4, &control, 4).PutBytes(8, &first, 4).PutBytes(20, wwn_.data(), 8).PutBytes(28, host, 8);
    }
    return Run(r);
  }
  uint32_t LittleWord(const SentReply& reply, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, &reply.bytes[offset], 4);
    return w;
  }

  std::array<uint8_t, 8> wwn_{};
  uint32_t nodes_ = 0, nvmeNodes_ = 0;
  int driverCalls_ = 0;
  uint32_t level_ = 0;
};

TEST_F(NodeLists, EntriesComeInChunksOfFifteen) {
  const struct {
    uint32_t nodes, first;
    int calls;
    uint32_t returned, last;
  } cases[] = {{20, 0, 1, 15, 0}, {21, 0, 2, 15, 0}, {21, 15, 2, 6, 1}, {0, 0, 1, 0, 1}, {5, 9, 1, 0, 1}};
  for (const auto& c : cases) {
    nodes_ = c.nodes;
    driverCalls_ = 0;
    const SentReply reply = Ask(0x0178, 1, c.first);
    SCOPED_TRACE(std::to_string(c.nodes) + " from " + std::to_string(c.first));
    EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(driverCalls_, c.calls);
    EXPECT_EQ(reply.Word(112), c.returned);
    EXPECT_EQ(reply.Word(108), c.last);
    EXPECT_EQ(reply.bytes.size(), c.returned == 0 ? 124u : 120u + 568 * c.returned);
    if (c.returned > 0) { EXPECT_EQ(reply.Word(120), c.first) << "the first entry's type, network order"; }
  }
}

// With log-mode bit 0x8 each list of entries mode is traced; the count
// mode's bare head is not.
TEST_F(NodeLists, EntriesModeTracesItsLists) {
  nodes_ = 21;
  agenttest::TraceLog log(core::kLogMgmtBuffers);
  Ask(0x0178, 0, 0);
  Ask(0x0178, 1, 0);
  const std::vector<std::string> lines = log.Lines();
  const std::vector<std::string> expected = {
      "Trace Malloc:  7,     GANI, *, 002c68", "Trace Free:    7,     GANI, *",  // 20 entries, then 21
      "Trace Malloc:  7,     GANI, *, 002ea0", "Trace Free:    7,     GANI, *"};
  EXPECT_EQ(agenttest::MissingInOrder(lines, expected), std::vector<std::string>{}) << testing::PrintToString(lines);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Trace ", 0) == 0; }),
            4);
}

TEST_F(NodeLists, CountModeAndTheSecondVersion) {
  nodes_ = 0;
  SentReply reply = Ask(0x0178, 0, 0);
  EXPECT_EQ(reply.bytes.size(), 124u);
  EXPECT_EQ(reply.Word(120), 0u);
  EXPECT_EQ(reply.Word(108), 1u) << "no node: the last flag";
  nodes_ = 17;
  reply = Ask(0x017C, 0, 0);
  EXPECT_EQ(level_, 1u);
  EXPECT_EQ(reply.Word(120), 17u) << "the total in network order";
  EXPECT_EQ(LittleWord(reply, 108), 0u);
  reply = Ask(0x017C, 1, 10);
  EXPECT_EQ(LittleWord(reply, 112), 7u) << "the entry count in the client's order";
  EXPECT_EQ(LittleWord(reply, 108), 1u);
  // A port that also sees NVMe target ports: the second version's pages
  // hold the level-1 list its total counted, the first version's every node.
  nodes_ = 5;
  nvmeNodes_ = 2;
  reply = Ask(0x017C, 0, 0);
  EXPECT_EQ(reply.Word(120), 3u);
  reply = Ask(0x017C, 1, 0);
  EXPECT_EQ(LittleWord(reply, 112), 3u);
  EXPECT_EQ(LittleWord(reply, 108), 1u) << "the last page";
  EXPECT_EQ(reply.Word(120), 100u) << "the level-1 list's first entry";
  reply = Ask(0x0178, 0, 0);
  EXPECT_EQ(reply.Word(120), 5u);
  reply = Ask(0x0178, 1, 0);
  EXPECT_EQ(reply.Word(112), 5u);
  nvmeNodes_ = 0;
  // A port that is not local answers an accept without data.
  wwn_[7] ^= 0xFF;
  reply = Ask(0x0178, 1, 0);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 108u);
}

}  // namespace nodelists
