// The target mapping and SCSI command handlers: the mapping and the port's
// own commands over the simulated HBA API of a lab started in this
// process, the storage-routine commands over recording routines.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "api/PortCore.h"
#include "mgmtcore/rm_api.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"
#include "zdl/zdl.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kScsiPort = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x0D, 0x00, 0x01};
constexpr std::array<uint8_t, 8> kUnknownPort = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x0D, 0x00, 0x99};
constexpr std::array<uint8_t, 8> kScsiVport = {0x20, 0x01, 0x00, 0x1F, 0x2B, 0x0D, 0x00, 0x01};
constexpr uint8_t kTcpHostType = 0xFF, kTableHostType = 0x01;

using agenttest::BigEndian32;

// A board whose port sees 60 targets of one LUN each, started in this
// process as the agent's host.
class ScsiHandlers : public CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    simhw::LabBuilder b;
    b.fcAdapter("fc-scsi", 0xE200, 2).targets(0, 60, 1);
    b.function(0, simhw::FunctionKind::Fc).fc.wwpn = kScsiPort;
    simhw::prepareRoot(b.build());
    ZDL_FreeDiagEnv();  // the driver library scanned before this root existed
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    std::filesystem::create_directories(plat::hostPath(plat::kDefaultInstallFolder));
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 0);
    plat::reg::setDword(plat::reg::Hive::LocalMachine, "SOFTWARE\\KvtPlatform\\Host", "IsAdministrator", 1);
    ASSERT_EQ(RM_InitLib(), 0u);
    const simhw::Lab lab = simhw::currentLab();
    targets_ = lab.adapters[0].ports[0].functions[0].fc.targets;
    otherPort_ = lab.adapters[0].ports[1].functions[0].fc.wwpn;
    scsiPort_ = static_cast<uint32_t>(lab.adapters[0].ports[0].functions[0].scsiPort);
  }
  void TearDown() override {
    api::ResetPortCore();
    simhw::faults::clear();
    RM_ExitLib();
    CapturingTest::TearDown();
  }
  SentReply Mapping(uint32_t flags, uint32_t first, uint8_t hostKind, const std::array<uint8_t, 8>& port = kScsiPort) {
    WireRequest r(0x0161, 136);
    r.PutWord(4, flags).PutWord(8, first).PutBytes(16, port.data(), 8);
    r.PutBytes(24, &hostKind, 1);
    return Run(r);
  }
  std::vector<simhw::Target> targets_;
  simhw::Wwn otherPort_{};
  uint32_t scsiPort_ = 0;
};

TEST_F(ScsiHandlers, MappingComesInPagesOfTheClientsRoom) {
  SentReply count = Mapping(0, 0, kTcpHostType);
  ASSERT_EQ(count.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(count.bytes.size(), 124u);
  EXPECT_EQ(count.Word(120), 60u);
  EXPECT_EQ(count.Word(108), 0u) << "not the last";

  struct Page {
    uint32_t first;
    uint8_t hostKind;
    uint32_t returned, last;
  };
  const Page pages[] = {
      {0, kTcpHostType, 28, 0}, {28, kTcpHostType, 28, 0}, {56, kTcpHostType, 4, 1},
      {60, kTcpHostType, 0, 1},    // at the end: nothing and the last flag
      {0, kTableHostType, 29, 0},  // 52 asked, 29 fit the reply
  };
  for (const Page& p : pages) {
    SentReply reply = Mapping(1, p.first, p.hostKind);
    SCOPED_TRACE(testing::Message() << "first " << p.first << " kind " << int{p.hostKind});
    ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.Word(112), p.returned);
    EXPECT_EQ(reply.Word(108), p.last);
    EXPECT_EQ(reply.bytes.size(), p.returned == 0 ? 124u : 120u + 304u * p.returned);
  }
}

// With log-mode bit 0x8 every mapping request traces its list, a page
// served from the kept list too.
TEST_F(ScsiHandlers, EveryMappingRequestTracesItsList) {
  agenttest::TraceLog log(core::kLogMgmtBuffers);
  Mapping(0, 0, kTcpHostType);
  Mapping(1, 0, kTcpHostType);
  Mapping(1, 28, kTcpHostType);
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    expected.push_back("Trace Malloc:  3,     GFTM, *, 100000");
    expected.push_back("Trace Free:    3,     GFTM, *");
  }
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(agenttest::MissingInOrder(lines, expected), std::vector<std::string>{}) << testing::PrintToString(lines);
}

// The entry's numbers travel in network order, the FCP LUN reversed.
TEST_F(ScsiHandlers, MappingEntriesInTheirWireForm) {
  SentReply reply = Mapping(1, 56, kTcpHostType);
  ASSERT_EQ(reply.Word(112), 4u);
  const uint8_t* e = reply.bytes.data() + 120;
  const simhw::Target& t = targets_[56];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e)).rfind("\\\\.\\PhysicalDrive", 0), 0u);
  EXPECT_EQ(BigEndian32(e + 260), t.scsiTarget);
  EXPECT_EQ(BigEndian32(e + 272), t.portId);
  EXPECT_EQ(std::memcmp(e + 284, t.wwpn.data(), 8), 0);
  const uint64_t fcpLun = t.luns[0].lun << 48;
  uint8_t reversed[8];
  for (int i = 0; i < 8; ++i) reversed[i] = static_cast<uint8_t>(fcpLun >> (8 * i));
  EXPECT_EQ(std::memcmp(e + 296, reversed, 8), 0) << "the LUN's memory bytes reversed";
}

// The pages of one transfer come from the list its first page read: the
// port is asked once, and a change of the port's targets meanwhile shifts
// no later page. A page that does not continue the transfer (another
// connection, a page skipped, a follow-up that came too late) reads the
// port as it is now.
TEST_F(ScsiHandlers, AMappingTransferIsPagedFromOneReadingOfTheList) {
  constexpr uint32_t kMappingRead = 0x80000207;
  const simhw::Lab original = simhw::currentLab();
  simhw::LabBuilder b;
  b.fcAdapter("fc-scsi", 0xE200, 2).targets(0, 45, 2);  // 90 entries, each target twice
  b.function(0, simhw::FunctionKind::Fc).fc.wwpn = kScsiPort;
  const simhw::Lab changed = b.build();
  const simhw::Target& changedAt28 = changed.adapters[0].ports[0].functions[0].fc.targets[14];

  struct Case {
    const char* what;
    uint32_t connection;  // of the page after the first
    uint32_t first;
    uint64_t laterMs;
    bool kept;
  };
  const Case cases[] = {
      {"the next page", agenttest::kConnection, 28, 10, true},
      {"the next page from another connection", agenttest::kConnection + 1, 28, 10, false},
      {"a page skipped", agenttest::kConnection, 56, 10, false},
      {"the next page too late", agenttest::kConnection, 28, 1001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simhw::changeLab(original);
    plat::FakeClock clock{plat::FakeClock::Mode::Manual};
    plat::ScopedClock installed(clock);
    simhw::clearRequestLog();
    SentReply page0 = Mapping(1, 0, kTcpHostType);
    ASSERT_EQ(page0.Word(112), 28u);
    simhw::changeLab(changed);
    clock.advance(c.laterMs);
    WireRequest r(0x0161, 136);
    uint8_t kind = kTcpHostType;
    r.PutWord(4, 1).PutWord(8, c.first).PutBytes(16, kScsiPort.data(), 8).PutBytes(24, &kind, 1);
    SentReply next = Run(r, c.connection);
    ASSERT_EQ(next.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(simhw::requestsWithCode(kMappingRead).size(), c.kept ? 1u : 2u);
    const uint8_t* port = next.bytes.data() + 120 + 284;
    if (c.kept) {
      EXPECT_EQ(std::memcmp(port, targets_[28].wwpn.data(), 8), 0) << "the entry the first reading had there";
      EXPECT_EQ(next.Word(108), 0u);
    } else if (c.first == 28) {
      EXPECT_EQ(std::memcmp(port, changedAt28.wwpn.data(), 8), 0) << "the entry the port has there now";
    }
  }
}

// A page asks the port only for the entries up to its end; a port with more
// entries than the agent's list holds is still refused in both modes.
TEST_F(ScsiHandlers, AMappingAboveTheListsCapacityIsRefused) {
  simhw::LabBuilder b;
  b.fcAdapter("fc-big", 0xE200, 1).targets(0, 250, 14);  // 3,500 entries, 3,448 fit the list
  b.function(0, simhw::FunctionKind::Fc).fc.wwpn = kScsiPort;
  simhw::changeLab(b.build());
  for (uint32_t flags : {0u, 1u}) {
    SentReply reply = Mapping(flags, 0, kTcpHostType);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT) << flags;
    EXPECT_EQ(reply.Vendor(), 254) << flags;
  }
}

TEST_F(ScsiHandlers, EmptyMappingAndAPortThatIsNotHere) {
  simhw::Wwn other = otherPort_;
  std::array<uint8_t, 8> otherPort;
  std::copy(other.begin(), other.end(), otherPort.begin());
  for (uint32_t flags : {0u, 1u}) {
    SentReply reply = Mapping(flags, 0, kTcpHostType, otherPort);
    ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC) << flags;
    EXPECT_EQ(reply.bytes.size(), 124u);
    EXPECT_EQ(reply.Word(108), 1u) << "an empty list is the last page";
    EXPECT_EQ(reply.Word(112), 0u);
  }
  SentReply reply = Mapping(0, 0, kTcpHostType, kUnknownPort);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Vendor(), 5);
  EXPECT_EQ(reply.bytes.size(), 120u);
}

// The port's own REPORT LUNS and INQUIRY through the HBA API.
TEST_F(ScsiHandlers, PortCommandsAnswerTheTargetsData) {
  // The processor converts a request in place: each run gets a fresh one.
  auto luns = [&] {
    WireRequest r(0x0162, 136);
    r.PutBytes(8, kScsiPort.data(), 8).PutBytes(24, targets_[0].wwpn.data(), 8);
    return r;
  };
  WireRequest first = luns();
  SentReply reply = Run(first);
  ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(reply.bytes.size(), 108u + 8 + 8);
  EXPECT_EQ(reply.Word(108), 8u) << "one LUN, its list length as the target gave it";

  simhw::faults::reportLunsCheckCondition(scsiPort_, 18);
  WireRequest second = luns();
  reply = Run(second);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(reply.Reason(), 0xFF);
  EXPECT_EQ(reply.Vendor(), 17);
  ASSERT_EQ(reply.bytes.size(), 128u) << "126 bytes, sent in whole words";
  EXPECT_EQ(reply.bytes[108], 0x70) << "fixed-format sense from 108";
  EXPECT_EQ(reply.bytes[110], 0x05);
  EXPECT_EQ(reply.bytes[126], 0) << "18 sense bytes only";

  const uint64_t lun = targets_[0].luns[0].lun << 48;
  auto inquiry = [&](const std::array<uint8_t, 8>& port) {
    WireRequest r(0x0163, 144);
    r.PutBytes(8, &lun, 8).PutBytes(16, port.data(), 8).PutBytes(32, targets_[0].wwpn.data(), 8);
    return r;
  };
  WireRequest known = inquiry(kScsiPort);
  reply = Run(known);
  ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(reply.bytes.size(), 360u);
  EXPECT_EQ(std::string(reply.bytes.begin() + 116, reply.bytes.begin() + 124), "KORVAT  ");

  WireRequest unknown = inquiry(kUnknownPort);
  reply = Run(unknown);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 108u) << "no port: an accept without data";
}

// A target that ends the data early: the reply has the length the command
// gives (REPORT LUNS: the list head and the length it names, as far as it
// arrived; INQUIRY: 252 bytes), and what never arrived goes back as zeros,
// never as stale bytes.
TEST_F(ScsiHandlers, ShortTransfersGoBackWithZerosForWhatDidNotArrive) {
  simhw::faults::scsiShortTransfer(scsiPort_, 0xA0, 2);  // half the list length
  WireRequest luns(0x0162, 136);
  luns.PutBytes(8, kScsiPort.data(), 8).PutBytes(24, targets_[0].wwpn.data(), 8);
  SentReply reply = Run(luns);
  ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(reply.bytes.size(), 108u + 8) << "a list length of 0 names no LUN";
  EXPECT_EQ(reply.Word(108), 0u);

  simhw::faults::scsiShortTransfer(scsiPort_, 0x12, 8);  // the device type and flags, no vendor
  const uint64_t lun = targets_[0].luns[0].lun << 48;
  WireRequest inquiry(0x0163, 144);
  inquiry.PutBytes(8, &lun, 8).PutBytes(16, kScsiPort.data(), 8).PutBytes(32, targets_[0].wwpn.data(), 8);
  reply = Run(inquiry);
  ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(reply.bytes.size(), 360u);
  EXPECT_NE(reply.bytes[110], 0) << "the version byte arrived";
  EXPECT_EQ(std::count(reply.bytes.begin() + 116, reply.bytes.end(), 0), 360 - 116);
}

// READ CAPACITY and the virtual-port commands through the storage routines:
// what each request hands them and how each answer travels.
TEST_F(ScsiHandlers, StorageRoutineCommands) {
  struct Seen {
    bool called = false;
    std::vector<uint8_t> port, vport, target;
    uint64_t lun = 0;
    uint32_t size = 0;
  };
  struct Row {
    const char* name;
    uint16_t code;
    uint32_t requestSize;
    bool virtualPort, hasLun;
    uint32_t status;
    uint16_t expectCode;
    size_t expectSize;
    uint8_t expectVendor;
  };
  const Row rows[] = {
      {"capacity", 0x0164, 144, false, true, 0, CT_RESPONSE_ACC, 124, 0},
      {"capacity check condition", 0x0164, 144, false, true, 187, CT_RESPONSE_RJT, 128, 17},
      {"capacity of a target-mode port", 0x0164, 144, false, true, 9, CT_RESPONSE_RJT, 108, 9},
      {"vport capacity", 0x0167, 152, true, true, 0, CT_RESPONSE_ACC, 124, 0},
      {"vport capacity failed", 0x0167, 152, true, true, 1, CT_RESPONSE_RJT, 108, 254},
      {"vport inquiry", 0x0166, 152, true, true, 0, CT_RESPONSE_ACC, 360, 0},
      {"vport inquiry check condition", 0x0166, 152, true, true, 187, CT_RESPONSE_RJT, 128, 17},
      {"vport report LUNs", 0x0165, 144, true, false, 0, CT_RESPONSE_ACC, 108 + 8 + 16, 0},
      {"vport report LUNs failed", 0x0165, 144, true, false, 191, CT_RESPONSE_RJT, 108, 254},
  };
  const uint8_t lunBytes[8] = {0x41, 0x05, 0, 0, 0, 0, 0, 0};
  const std::array<uint8_t, 8> target = {0x50, 0x00, 0x1F, 0x2B, 0x0D, 0x00, 0x00, 0x09};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Seen seen;
    auto record = [&](const uint8_t* port, const uint8_t* vport, const uint8_t* t, uint64_t lun, void* data,
                      uint32_t size, void* sense, uint32_t status) {
      seen = {true, {port, port + 8}, vport ? std::vector<uint8_t>(vport, vport + 8) : std::vector<uint8_t>{},
              {t, t + 8}, lun, size};
      std::memset(data, 0x5A, size);
      if (row.code == 0x0165) {  // a list of two LUNs
        std::memset(data, 0, 8);
        static_cast<uint8_t*>(data)[3] = 16;
      }
      static_cast<uint8_t*>(sense)[0] = 0x70;
      return status;
    };
    api::PortCore core;
    core.scsiInquiry = [&](const uint8_t* p, const uint8_t* v, const uint8_t* t, uint64_t l, void* d, uint32_t s,
                           void* sn, uint32_t) { return record(p, v, t, l, d, s, sn, row.status); };
    core.scsiReadCapacity = core.scsiInquiry;
    core.vpScsiReportLuns = [&](const uint8_t* p, const uint8_t* v, const uint8_t* t, void* d, uint32_t s, void* sn,
                                uint32_t) { return record(p, v, t, 0, d, s, sn, row.status); };
    api::InstallPortCore(core);

    WireRequest r(row.code, row.requestSize);
    uint32_t at = 8;
    if (row.hasLun) {
      r.PutBytes(at, lunBytes, 8);
      at += 8;
    }
    r.PutBytes(at, kScsiPort.data(), 8);
    at += 16;
    if (row.virtualPort) {
      r.PutBytes(at, kScsiVport.data(), 8);
      at += 8;
    }
    r.PutBytes(at, target.data(), 8);
    SentReply reply = Run(r);
    ASSERT_TRUE(seen.called);
    EXPECT_EQ(seen.port, std::vector<uint8_t>(kScsiPort.begin(), kScsiPort.end()));
    EXPECT_EQ(seen.target, std::vector<uint8_t>(target.begin(), target.end()));
    EXPECT_EQ(seen.vport, row.virtualPort ? std::vector<uint8_t>(kScsiVport.begin(), kScsiVport.end()) : std::vector<uint8_t>{});
    if (row.hasLun) {
      EXPECT_EQ(std::memcmp(&seen.lun, lunBytes, 8), 0) << "the LUN as it lay in the client's memory";
    }
    EXPECT_EQ(reply.Code(), row.expectCode);
    EXPECT_EQ(reply.bytes.size(), row.expectSize);
    if (row.expectCode == CT_RESPONSE_RJT) {
      EXPECT_EQ(reply.Reason(), 0xFF);
      EXPECT_EQ(reply.Vendor(), row.expectVendor);
      if (row.expectVendor == 17) {
        EXPECT_EQ(reply.bytes[108], 0x70) << "the sense data";
      }
    } else if (row.code != 0x0165) {
      EXPECT_EQ(reply.bytes[108], 0x5A);
      EXPECT_EQ(reply.bytes[reply.bytes.size() - 1], 0x5A) << "the whole data, nothing else";
    }
  }
}

}  // namespace
