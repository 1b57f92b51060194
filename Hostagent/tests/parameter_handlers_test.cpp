// The driver and firmware parameter handlers over a simulated host: the
// tables they answer in wire form, the sets they pass on, their refusals
// and the bound of a table on the reply.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "api/PortCore.h"
#include "handlers/Handlers.h"
#include "mgmtcore/rm_api.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "simhw/Fabric.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "zdl/zdl.h"

namespace {

using agenttest::CapturingTest;
using agenttest::SentReply;
using agenttest::WireRequest;

constexpr std::array<uint8_t, 8> kParameterPort = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0c, 0x00, 0x01};
constexpr std::array<uint8_t, 8> kPortDriverPort = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0c, 0x00, 0x02};
constexpr std::array<uint8_t, 8> kNotHere = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0c, 0x00, 0x09};
constexpr uint32_t kTuning = 40;  // tuning entries before the driver's own: a table over 52 entries

RM_DriverParamEntry HostOrder(const uint8_t* wire) {
  RM_DriverParamEntry e;
  std::memcpy(&e, wire, sizeof e);
  e.LowLimit = ntohl(e.LowLimit);
  e.HighLimit = ntohl(e.HighLimit);
  e.DefaultValue = ntohl(e.DefaultValue);
  e.CurrentValue = ntohl(e.CurrentValue);
  e.Flags = ntohs(e.Flags);
  e.Activation = ntohs(e.Activation);
  return e;
}

class ParameterHandlers : public CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    simhw::LabBuilder b;
    b.fcAdapter("fc-params", 0xE200, 1);  // the miniport driver of the newer boards
    b.function(0, simhw::FunctionKind::Fc).fc.wwpn = kParameterPort;
    b.fcAdapter("fc-port-driver", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).fc.wwpn = kPortDriverPort;
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    simhw::prepareRoot(b.build());
    ZDL_FreeDiagEnv();  // the driver library scanned before this root existed
    plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                         plat::kDefaultInstallFolder);
    std::filesystem::create_directories(plat::hostPath(plat::kDefaultInstallFolder));
    plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 0);
    plat::reg::setDword(plat::reg::Hive::LocalMachine, "SOFTWARE\\KvtPlatform\\Host", "IsAdministrator", 1);
    ASSERT_EQ(RM_InitLib(), 0u);
    scsiPort_ = static_cast<uint32_t>(simhw::currentLab().adapters[0].ports[0].functions[0].scsiPort);
  }
  void TearDown() override {
    api::ResetPortCore();
    RM_ExitLib();
    CapturingTest::TearDown();
  }
  // The port's table as this host's library reads it.
  std::vector<RM_DriverParamEntry> LocalTable() {
    std::vector<RM_DriverParamEntry> local(64);
    uint32_t count = 64;
    EXPECT_EQ(LRM_GetDriverParams(HBA_WWN{{kParameterPort[0], kParameterPort[1], kParameterPort[2], kParameterPort[3], kParameterPort[4], kParameterPort[5], kParameterPort[6],
                                          kParameterPort[7]}},
                                  local.data(), &count),
              0u);
    local.resize(count);
    return local;
  }
  SentReply PortRequest(uint16_t code, const std::array<uint8_t, 8>& port) {
    WireRequest r(code, 128);
    r.PutBytes(8, port.data(), 8);
    return Run(r);
  }
  uint32_t scsiPort_ = 0;
};

// The miniport driver's 116-byte table goes out as 132-byte entries in
// network order, the whole table when it fits.
TEST_F(ParameterHandlers, DriverTableInWireForm) {
  simhw::fabric::setDriverParamFill(scsiPort_, kTuning);
  const std::vector<RM_DriverParamEntry> local = LocalTable();
  const uint32_t count = static_cast<uint32_t>(local.size());
  ASSERT_GT(count, 52u);
  const SentReply reply = PortRequest(0x0107, kParameterPort);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(reply.bytes.size(), 112u + 132u * count);
  EXPECT_EQ(reply.Word(108), 0u);
  for (uint32_t i = 0; i < count; ++i) {
    const RM_DriverParamEntry e = HostOrder(&reply.bytes[112 + 132 * i]);
    EXPECT_STREQ(e.Name, local[i].Name) << i;
    EXPECT_EQ(e.CurrentValue, local[i].CurrentValue) << i;
    EXPECT_EQ(e.HighLimit, local[i].HighLimit) << i;
    EXPECT_EQ(e.Activation, local[i].Activation) << i;
  }
}

TEST_F(ParameterHandlers, RefusalsOfTheDriverRequests) {
  struct Row {
    const char* what;
    uint16_t code;
    std::array<uint8_t, 8> port;
    uint8_t vendor;
  };
  const Row rows[] = {
      {"global table of the port driver", 0x0108, kPortDriverPort, 1},
      {"table of no local port", 0x0107, kNotHere, 5},
      {"driver type of no local port", 0x0180, kNotHere, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const SentReply reply = PortRequest(row.code, row.port);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Reason(), 0xFF);
    EXPECT_EQ(reply.Vendor(), row.vendor);
    EXPECT_EQ(reply.bytes.size(), 108u);
  }
  const SentReply type = PortRequest(0x0180, kParameterPort);
  ASSERT_EQ(type.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(type.bytes.size(), 112u);
  EXPECT_EQ(type.Word(108), 12u);
}

// A table larger than the reply buffer is cut to the entries that fit;
// payload word 1 says how many the table had.
TEST_F(ParameterHandlers, TableLargerThanTheReplyIsCut) {
  WireRequest wire(0x0107, 128);
  wire.PutBytes(8, kParameterPort.data(), 8);
  std::vector<uint8_t> block = wire.bytes();
  std::vector<uint8_t> reply(112 + 132 * 3 + 100, 0xEE);
  uint32_t size = agent::kPresetReplySize;
  agent::AgentRequest request({block.data(), static_cast<uint32_t>(block.size()), agenttest::kConnection, 1, 2},
                              reply.data(), static_cast<uint32_t>(reply.size()), &size);
  agent::ProcessCmdGdp(request);
  EXPECT_EQ(size, 112u + 132 * 3);
  const std::vector<RM_DriverParamEntry> local = LocalTable();
  uint32_t note;
  std::memcpy(&note, &reply[108], 4);
  EXPECT_EQ(note, local.size()) << "the table's whole count";
  for (uint32_t i = 0; i < 3; ++i) EXPECT_STREQ(HostOrder(&reply[112 + 132 * i]).Name, local[i].Name) << i;
  EXPECT_EQ(reply[112 + 132 * 3], 0);  // the rest of the buffer cleared, nothing written past the entries
}

TEST_F(ParameterHandlers, SetDriverParamChangesTheDriversValue) {
  const std::string text = "QueueDepth=0x40";
  WireRequest r(0x0117, 132 + static_cast<uint32_t>(text.size()));
  r.PutWord(4, 0).PutBytes(8, kParameterPort.data(), 8).PutBytes(24, text.c_str(), static_cast<uint32_t>(text.size() + 1));
  const SentReply reply = Run(r);
  EXPECT_EQ(reply.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(reply.bytes.size(), 112u);
  EXPECT_EQ(simhw::fabric::driverParamValue(scsiPort_, "QueueDepth"), 0x40u);

  const std::string unknown = "NoSuchParameter=1";
  WireRequest bad(0x0117, 132 + static_cast<uint32_t>(unknown.size()));
  bad.PutWord(4, 0).PutBytes(8, kParameterPort.data(), 8).PutBytes(24, unknown.c_str(), static_cast<uint32_t>(unknown.size()));
  const SentReply refused = Run(bad);
  EXPECT_EQ(refused.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(refused.Vendor(), 208);

  // A value with characters after its number sets nothing.
  const std::string partial = "QueueDepth=12abc";
  WireRequest half(0x0117, 132 + static_cast<uint32_t>(partial.size()));
  half.PutWord(4, 0).PutBytes(8, kParameterPort.data(), 8).PutBytes(24, partial.c_str(), static_cast<uint32_t>(partial.size() + 1));
  const SentReply unread = Run(half);
  EXPECT_EQ(unread.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(unread.Vendor(), 21);
  EXPECT_EQ(simhw::fabric::driverParamValue(scsiPort_, "QueueDepth"), 0x40u);
}

TEST_F(ParameterHandlers, FirmwareParametersThroughTheTable) {
  const SentReply table = PortRequest(0x018B, kParameterPort);
  ASSERT_EQ(table.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(table.bytes.size(), 112u + 3 * 120);
  const char* names[] = {"FA-PWWN", "FEC", "DYNAMIC-DPORT"};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(reinterpret_cast<const char*>(&table.bytes[112 + 120 * i]), names[i]);
    EXPECT_EQ(table.Word(112 + 120 * i + 20), 1u) << "high limit, network order";
  }
  EXPECT_EQ(table.bytes[112 + 32], 0);
  EXPECT_EQ(table.bytes[112 + 33], 5) << "FA-PWWN's activation, network order";

  // The set answers the table's activation whatever the client sent.
  RM_FwParamEntry entry{};
  std::strcpy(entry.Name, "fa-pwwn");
  entry.CurrentValue = htonl(0);
  entry.Activation = 9;
  WireRequest set(0x018A, 364);
  set.PutBytes(4, kParameterPort.data(), 8).PutBytes(20, &entry, sizeof entry);
  const SentReply accepted = Run(set);
  ASSERT_EQ(accepted.Code(), CT_RESPONSE_ACC) << int(accepted.Vendor());
  EXPECT_EQ(accepted.bytes.size(), 116u);
  const uint8_t activation[4] = {5, 0, 0, 0};  // this host's order
  EXPECT_EQ(std::memcmp(&accepted.bytes[108], activation, 4), 0);

  std::strcpy(entry.Name, "speed");
  WireRequest other(0x018A, 364);
  other.PutBytes(4, kParameterPort.data(), 8).PutBytes(20, &entry, sizeof entry);
  const SentReply refused = Run(other);
  EXPECT_EQ(refused.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(refused.Vendor(), 4);
}

TEST_F(ParameterHandlers, BootBiosSwitchOfNoLocalPortIsRefused) {
  WireRequest bios(0x0118, 128);
  bios.PutWord(4, 1).PutBytes(8, kNotHere.data(), 8);
  const SentReply biosReply = Run(bios);
  EXPECT_EQ(biosReply.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(biosReply.Reason(), 0xFF);
  EXPECT_EQ(biosReply.Vendor(), 3);

}

}  // namespace
