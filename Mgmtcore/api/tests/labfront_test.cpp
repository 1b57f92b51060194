// The front and the local layer over the default lab, with the library's
// own attribute builders: what the front ends see of this host's ports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "boards/Registry.h"
#include "mgmtcore/rm_api.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"

namespace {

// Calls the RM_ entry points on a simulated lab and compares their answers with the lab's own
// description. LabPorts flattens that description into a list in SCSI port order, which the
// fixture stores and the tests index. Each test starts on a prepared host with the library
// started, and the recording branches show through an empty remote_.calls that a request was
// answered locally. Sizes passed to the attribute calls go in as capacity and come back changed,
// so they are set again before each call.
constexpr RM_HostAddr kLabTcpHost{0xFF, 0, 23333, {127, 0, 0, 2}};
constexpr uint32_t kHbaApiRefresh = 0x80000213;

struct LabPort {
  HBA_WWN wwpn, wwnn, fabric;
  int32_t scsiPort;
  uint16_t deviceId;
  bool fcoe;
  bool sli4;  // a Fibre Channel function of the SLI-4 chip (Function Type 4)
  bool baseT;  // on a converged port with a 10GBASE-T PHY (interface 6)
  std::string serial;
};

// Keeps only Fibre Channel and FCoE functions, so an index into the result counts those ports
// alone and skips NIC and iSCSI functions.
std::vector<LabPort> LabPorts(const simhw::Lab& lab) {
  std::vector<LabPort> ports;
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions) {
        if (f.kind != simhw::FunctionKind::Fc && f.kind != simhw::FunctionKind::Fcoe) continue;
        // Value initialisation leaves fabric all zero for a port without a fabric, and the record
        // test compares those eight bytes too.
        LabPort l{};
        std::copy(f.fc.wwpn.begin(), f.fc.wwpn.end(), l.wwpn.wwn);
        std::copy(f.fc.wwnn.begin(), f.fc.wwnn.end(), l.wwnn.wwn);
        if (f.fc.fabric.present) std::copy(f.fc.fabric.name.begin(), f.fc.fabric.name.end(), l.fabric.wwn);
        l.scsiPort = f.scsiPort;
        l.deviceId = f.ids.deviceId;
        l.fcoe = f.kind == simhw::FunctionKind::Fcoe;
        // FCoE is excluded even in SLI mode 4, because the expected flags treat the two cases as
        // alternatives.
        l.sli4 = !l.fcoe && f.driverInfo.sliMode == 4;
        l.baseT = apitest::IsBaseT10GPort(a, p.number);
        l.serial = a.serial;
        ports.push_back(l);
      }
  // The position after this sort doubles as the BoardNumber in the record test, so another order
  // would pair ports with the wrong records.
  std::sort(ports.begin(), ports.end(), [](const LabPort& x, const LabPort& y) { return x.scsiPort < y.scsiPort; });
  return ports;
}

class LabFront : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host has to be prepared before RM_InitLib, since the start works on the hardware found
    // at that moment.
    ports_ = LabPorts(apitest::PrepareHost());
    ASSERT_EQ(RM_InitLib(), 0u);
  }
  void TearDown() override {
    RM_ExitLib();
    // Injected faults outlive the library's exit, so they are cleared here to keep them out of the
    // next test.
    simhw::faults::clear();
  }
  std::vector<LabPort> ports_;
  apitest::RecordingRemote remote_;
  apitest::RecordingCim cim_;
  // Declared after the two recorders because it holds their addresses; members are destroyed in
  // reverse order, so it goes first.
  apitest::ScopedBranches branches_{&remote_, &cim_};
};

TEST_F(LabFront, HbaAttributesOfALocalPortWithATcpAddressComeFromTheLab) {
  std::vector<uint8_t> buffer(8192);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  ASSERT_EQ(RM_GetHBAAttributes(kLabTcpHost, ports_[0].wwpn, list, &size), 0u);
  EXPECT_GT(list->NumberOfEntries, 10u);
  EXPECT_LT(size, buffer.size());
  uint16_t length = 0;
  const void* type = RM_GetAttributeValue(list, 0x20F, &length, nullptr);
  ASSERT_NE(type, nullptr);
  // The top byte of the value is masked off; the remaining 24 bits must equal the 16-bit device
  // ID, so bits 16 to 23 must be zero.
  EXPECT_EQ(*static_cast<const uint32_t*>(type) & 0xFFFFFF, ports_[0].deviceId);
  const char* serial = static_cast<const char*>(RM_GetAttributeValue(list, 0x203, &length, nullptr));
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(std::string(serial), ports_[0].serial);
  EXPECT_TRUE(remote_.calls.empty()) << "nothing was sent";

  // The buffer really has 0x10010 bytes, so the refusal can come only from reading the low 16
  // bits: 0x10010 & 0xFFFF = 0x10, or 16. The 0xCC fill shows whether anything was written.
  std::vector<uint8_t> small(0x10010, 0xCC);
  size = 0x10010;
  EXPECT_EQ(RM_GetHBAAttributes(kLabTcpHost, ports_[0].wwpn, reinterpret_cast<RM_AttributeList*>(small.data()), &size),
            191u)
      << "a size word of 0x10010 is a capacity of 16";
  EXPECT_EQ(size, 0x10010u);
  EXPECT_EQ(small[0], 0xCC);
}

// One attribute list looks its port's WWN up once in the board registry:
// the front's local test and the builder share the lookup, and every reader
// takes the board entry it found. (The first call of a process also builds
// the board table, with lookups of its own: it is made before counting.)
TEST_F(LabFront, OneListLooksItsPortUpOnce) {
  std::vector<uint8_t> buffer(8192);
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint32_t first = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(RM_GetHBAAttributes(RM_HostAddr{}, ports_.front().wwpn, list, &first), 0u);
  for (const LabPort& p : ports_) {
    SCOPED_TRACE(p.scsiPort);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    // The counter is per thread and keeps growing, so only the difference around one call, made on
    // this same thread, is meaningful.
    uint64_t before = boards::ResolutionsOnThisThread();
    ASSERT_EQ(RM_GetHBAAttributes(RM_HostAddr{}, p.wwpn, list, &size), 0u);
    EXPECT_EQ(boards::ResolutionsOnThisThread() - before, 1u) << "RM_GetHBAAttributes";
    size = static_cast<uint32_t>(buffer.size());
    before = boards::ResolutionsOnThisThread();
    ASSERT_EQ(RM_GetPortAttributes(RM_HostAddr{}, p.wwpn, list, &size), 0u);
    EXPECT_EQ(boards::ResolutionsOnThisThread() - before, 1u) << "RM_GetPortAttributes";
  }
  EXPECT_TRUE(remote_.calls.empty());
}

TEST_F(LabFront, PortAttributesStatisticsAndServerAttributes) {
  std::vector<uint8_t> buffer(8192);
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(RM_GetPortAttributes(kLabTcpHost, ports_[2].wwpn, list, &size), 0u);
  uint16_t length = 0;
  EXPECT_NE(RM_GetAttributeValue(list, 0x306, &length, nullptr), nullptr);
  size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(RM_GetPortStatistics(kLabTcpHost, ports_[2].wwpn, list, &size), 0u);
  EXPECT_GT(list->NumberOfEntries, 10u);
  size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(RM_GetServerAttributes(RM_HostAddr{}, HBA_WWN{}, list, &size), 0u);
  const char* name = static_cast<const char*>(RM_GetAttributeValue(list, 0x101, &length, nullptr));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "KVTHOST");
  EXPECT_TRUE(remote_.calls.empty());
}

TEST_F(LabFront, LocalInformationRecordOfEveryPort) {
  for (uint32_t board = 0; board < ports_.size(); ++board) {
    SCOPED_TRACE(board);
    const LabPort& p = ports_[board];
    RM_LocalPortEntry entry{};
    entry.BoardNumber = board;
    HBA_info2_V3 r;
    // The non-zero fill exposes fields the call leaves unwritten, such as a fabric name that
    // should be zero or a missing string terminator.
    std::memset(&r, 0x5A, sizeof r);
    ASSERT_EQ(RM_GetLocalHBAInfoV3(&entry, &r), 0u);
    EXPECT_EQ(std::memcmp(r.PortWWN.wwn, p.wwpn.wwn, 8), 0);
    EXPECT_EQ(std::memcmp(r.NodeWWN.wwn, p.wwnn.wwn, 8), 0);
    EXPECT_EQ(std::memcmp(r.FabricName.wwn, p.fabric.wwn, 8), 0);
    // The mask ignores bits 24 to 30. Bit 31 must be set, so device ID 0xE200 is expected as
    // 0x8000E200.
    EXPECT_EQ(r.nFlags & 0x80FFFFFFu, 0x80000000u | p.deviceId);
    EXPECT_STREQ(r.cName, "KVTHOST");
    EXPECT_EQ(std::u16string(r.cNameUC), u"KVTHOST");
    EXPECT_GT(std::strlen(r.cMfg), 0u);
    EXPECT_GT(std::strlen(r.cModel_ID), 0u);
    EXPECT_EQ(std::string(r.SerialNumber), p.serial);
    const uint32_t baseT = p.baseT ? RM_INFO_FLAG_ATTR249 : 0u;
    // The conditional binds more loosely than the | operators, so baseT is added only in the FCoE
    // arm. A plain Fibre Channel port that is not SLI-4 expects 0.
    EXPECT_EQ(r.Flags,
              p.fcoe ? RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_FCOE | baseT : p.sli4 ? RM_INFO_FLAG_FC_OF_CNA : 0u);
    EXPECT_GE(r.PciFuncNumber, 0);
    EXPECT_EQ(entry.Reserved0, 0u);
  }
}

TEST_F(LabFront, StaleHbaApiDataOnceIsRefreshedOnce) {
  // Emptied after the library start, so that refresh requests made by RM_InitLib are not counted
  // below.
  simhw::clearRequestLog();
  simhw::faults::staleHbaApi(static_cast<uint32_t>(ports_[0].scsiPort), 1);
  // BoardNumber stays 0, which selects ports_[0], the port given the fault.
  RM_LocalPortEntry entry{};
  HBA_info2_V3 r{};
  ASSERT_EQ(RM_GetLocalHBAInfoV3(&entry, &r), 0u);
  EXPECT_EQ(std::memcmp(r.PortWWN.wwn, ports_[0].wwpn.wwn, 8), 0);
  EXPECT_EQ(simhw::requestsWithCode(kHbaApiRefresh).size(), 1u);
}

}  // namespace
