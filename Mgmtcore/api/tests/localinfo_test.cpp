// Information records of local ports (HBA_info2 versions 1 to 4) from
// given discovery lists, the records of ports a local adapter sees, and the
// attribute reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "adapterid/VendorIds.h"
#include "api/LocalOperations.h"
#include "base/AttributeList.h"
#include "mgmtcore/rm_api.h"
#include "simhw/Fabric.h"
#include "simhw/Faults.h"

namespace {

// A discovery list to hand out, entry by entry.
class ListBuilder {
 public:
  ListBuilder& U32(uint16_t id, uint32_t v) { return Raw(id, &v, 4); }
  ListBuilder& Text(uint16_t id, const std::string& t) {
    std::vector<uint8_t> v(t.begin(), t.end());
    v.resize((t.size() + 4) & ~size_t{3}, 0);
    return Raw(id, v.data(), static_cast<uint16_t>(v.size()));
  }
  ListBuilder& Wide(uint16_t id, const std::u16string& t) {
    std::vector<uint8_t> v((t.size() + 1) * 2, 0);
    std::memcpy(v.data(), t.data(), t.size() * 2);
    v.resize((v.size() + 3) & ~size_t{3}, 0);
    return Raw(id, v.data(), static_cast<uint16_t>(v.size()));
  }
  ListBuilder& Wwn(uint16_t id, const HBA_WWN& w) { return Raw(id, w.wwn, 8); }
  ListBuilder& Raw(uint16_t id, const void* v, uint16_t length) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 4 + length);
    std::memcpy(&bytes_[at], &id, 2);
    std::memcpy(&bytes_[at + 2], &length, 2);
    std::memcpy(&bytes_[at + 4], v, length);
    ++count_;
    return *this;
  }
  std::vector<uint8_t> bytes_;
  uint32_t count_ = 0;
};

ListBuilder gList;
uint32_t gStatus = 0;

uint32_t GivenList(const uint8_t*, uint8_t* entries, uint32_t* count, uint16_t* used, uint16_t capacity) {
  if (*used + gList.bytes_.size() > capacity) return 191;
  std::memcpy(entries, gList.bytes_.data(), gList.bytes_.size());
  *count = gList.count_;
  *used = static_cast<uint16_t>(*used + gList.bytes_.size());
  return gStatus;
}

constexpr HBA_WWN kNode{{0x20, 0, 0, 0x1f, 0x2b, 1, 1, 1}};
constexpr HBA_WWN kFabric{{0x10, 0, 0, 0x1f, 0x2b, 0xf0, 0, 1}};
constexpr HBA_WWN kMac{{0x00, 0x1f, 0x2b, 0x00, 0x02, 0x00, 0, 0}};

ListBuilder FcPortList() {
  ListBuilder b;
  b.Text(0x201, "HOSTA")
      .Wide(0x218, u"HOSTA-W")
      .Text(0x202, "Korvat")
      .U32(0x20F, 0xF100)
      .Text(0x203, "SN1234")
      .Wwn(0x206, kNode)
      .Wwn(0x217, kFabric)
      .Text(0x204, "KF8002")
      .Text(0x229, "1")
      .U32(0x22A, 0)
      .U32(0x22C, 0)
      .U32(0x230, 9)
      .U32(0x22F, 1)
      .U32(0x22B, 4)
      .U32(0x306, 2)
      .U32(0x30E, 5);
  return b;
}

ListBuilder NicList() {
  ListBuilder b;
  b.Text(0x201, "")
      .Text(0x202, "Korvat")
      .U32(0x20F, 0x0720)
      .Text(0x203, "SN77")
      .Text(0x204, "UF3102")
      .Text(0x219, "not for a NIC")
      .Wwn(0x217, kFabric)
      .U32(0x22C, 3)
      .U32(0x22F, 0)
      .U32(0x230, 16)
      .U32(0x231, adapterid::OemVendorIdB)
      .U32(0x22D, 0x3B01)
      .U32(0x249, 2)
      .Wwn(0x23B, kMac)
      .U32(0x306, 1)
      .U32(0x322, 3)
      .Text(0x24A, "1-A");
  return b;
}

class LocalInfo : public apitest::StartedLibrary {
 protected:
  void SetUp() override {
    StartedLibrary::SetUp();
    if (HasFatalFailure()) return;
    api::LocalOperations calls;
    calls.buildDiscoveryAttributes = GivenList;
    api::InstallLocalOperations(calls);
    gStatus = 0;
  }
  void TearDown() override {
    StartedLibrary::TearDown();
    simhw::faults::clear();
  }
};

TEST_F(LocalInfo, FibreChannelPortInEveryVersion) {
  gList = FcPortList();
  RM_LocalPortEntry entry{};
  entry.BoardNumber = 0;  // HBA API index 0 is board 0 in the default lab
  HBA_info2_V4 v4;
  std::memset(&v4, 0x5A, sizeof v4);
  entry.BoardNumber = 0;
  ASSERT_EQ(RM_GetLocalHBAInfoV4(&entry, &v4), 0u);
  EXPECT_EQ(std::memcmp(v4.PortWWN.wwn, apitest::FcPortWwns(lab_)[0].wwn, 8), 0);
  EXPECT_EQ(std::memcmp(v4.NodeWWN.wwn, kNode.wwn, 8), 0);
  EXPECT_EQ(std::memcmp(v4.FabricName.wwn, kFabric.wwn, 8), 0);
  EXPECT_EQ(v4.nFlags, 0x8000F100u);
  EXPECT_STREQ(v4.cName, "HOSTA");
  EXPECT_EQ(std::u16string(v4.cNameUC), u"HOSTA-W");
  EXPECT_STREQ(v4.cMfg, "Korvat");
  EXPECT_STREQ(v4.cModel_ID, "KF8002");
  EXPECT_STREQ(v4.SerialNumber, "SN1234");
  EXPECT_STREQ(v4.PortNumber, "1");
  EXPECT_EQ(v4.PciFuncNumber, 9);
  EXPECT_EQ(v4.CnaPortNumber, 1);
  EXPECT_EQ(v4.PciBusNumber, 4);
  EXPECT_EQ(v4.Flags, 0u);
  EXPECT_STREQ(v4.SubAdapterId, "");
  EXPECT_EQ(entry.FunctionPortState, 2);
  EXPECT_EQ(entry.DiscoveredPorts, 5u);

  HBA_info2 v1;
  std::memset(&v1, 0x5A, sizeof v1);
  ASSERT_EQ(RM_GetLocalHBAInfo(&entry, &v1), 0u);
  EXPECT_EQ(std::memcmp(&v1, &v4, sizeof v1), 0) << "version 1 is the head of version 4";
}

TEST_F(LocalInfo, NicFunctionHasNoFibreChannelIdentity) {
  gList = NicList();
  RM_LocalPortEntry entry{};
  HBA_info2_V4 r{};
  ASSERT_EQ(RM_GetLocalHBAInfoV4(&entry, &r), 0u);
  EXPECT_EQ(r.Flags, RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_NIC | RM_INFO_FLAG_OEM_MODEL | RM_INFO_FLAG_ATTR249 |
                         RM_INFO_FLAG_SUBADAPTER);
  EXPECT_EQ(std::memcmp(r.FabricName.wwn, HBA_WWN{}.wwn, 8), 0);
  EXPECT_EQ(std::memcmp(r.NodeWWN.wwn, kMac.wwn, 8), 0);
  EXPECT_STREQ(r.cModel_ID, "UF3102");
  EXPECT_STREQ(r.cName, "UNKNOWN HOST");
  EXPECT_EQ(std::u16string(r.cNameUC), u"UNKNOWN HOST");
  EXPECT_EQ(r.PciFuncNumber, 16);
  EXPECT_EQ(r.CnaPortNumber, 0);
  EXPECT_EQ(r.PciBusNumber, -1);
  EXPECT_STREQ(r.SubAdapterId, "1-A");
  EXPECT_EQ(entry.FunctionPortState, 1);
  EXPECT_EQ(entry.PortState, 3);

  HBA_info2_V2 v2{};
  RM_LocalPortEntry entry2{};
  ASSERT_EQ(RM_GetLocalHBAInfoV2(&entry2, &v2), 0u);
  EXPECT_EQ(std::memcmp(v2.FabricName.wwn, kFabric.wwn, 8), 0) << "versions 1 and 2 know no function types";
  EXPECT_STREQ(v2.cModel_ID, "not for a NIC");
  EXPECT_EQ(entry2.PortState, 0) << "no port state byte below version 3";
}

TEST_F(LocalInfo, MissingHbaTypeGivesOneAndStopsTheLaterFields) {
  gList = FcPortList();
  ListBuilder without;
  without.Text(0x201, "HOSTA").Text(0x203, "SN1234").Wwn(0x206, kNode);
  gList = without;
  RM_LocalPortEntry entry{};
  HBA_info2_V3 r{};
  EXPECT_EQ(RM_GetLocalHBAInfoV3(&entry, &r), 1u);
  EXPECT_EQ(r.nFlags, 0u);
  EXPECT_STREQ(r.SerialNumber, "");
  EXPECT_EQ(std::memcmp(r.NodeWWN.wwn, HBA_WWN{}.wwn, 8), 0);
  EXPECT_EQ(r.PciFuncNumber, -1);
}

TEST_F(LocalInfo, StoppedAdapterIsMarkedInTheEntryAndStillDescribed) {
  ListBuilder stopped;
  stopped.Text(0x201, "HOSTA").U32(0x20F, 0xF100);
  gList = stopped;
  gStatus = 231;
  RM_LocalPortEntry entry{};
  HBA_info2_V3 r{};
  ASSERT_EQ(RM_GetLocalHBAInfoV3(&entry, &r), 0u);
  uint32_t word20 = 0;
  std::memcpy(&word20, &entry.FunctionPortState, 4);
  EXPECT_EQ(word20, RM_LOCAL_PORT_STOPPED);
  EXPECT_STREQ(r.cName, "HOSTA");
}

TEST_F(LocalInfo, BoardWithoutPortWwnGives192) {
  gList = FcPortList();
  RM_LocalPortEntry entry{};
  entry.BoardNumber = 200;
  HBA_info2_V3 r{};
  EXPECT_EQ(RM_GetLocalHBAInfoV3(&entry, &r), 192u);
  entry.BoardNumber = 200;
  HBA_info2 v1{};
  EXPECT_EQ(RM_GetLocalHBAInfo(&entry, &v1), 192u) << "no HBA API adapter 200";
}

// The driver's "EnableNVME" parameter of a port with the NVMe feature sets
// the flag; the same port with the parameter 0 does not.
TEST_F(LocalInfo, NvmeFlagFromTheDriverParameterOfAnNvmePort) {
  gList = FcPortList();
  const auto ports = apitest::FcPortWwns(lab_);
  int nvmePorts = 0;
  for (uint32_t board = 0; board < ports.size(); ++board) {
    uint32_t feature = 0;
    if (LRM_GetHBAFeature(ports[board], 453, &feature) != 0 || feature != 1) continue;
    ++nvmePorts;
    const int32_t scsiPort = apitest::ScsiPortOf(ports[board]);
    for (uint32_t enabled : {0u, 1u}) {
      simhw::fabric::setDriverParamValue(static_cast<uint32_t>(scsiPort), "EnableNVME", enabled);
      RM_LocalPortEntry entry{};
      entry.BoardNumber = board;
      HBA_info2_V4 r{};
      ASSERT_EQ(RM_GetLocalHBAInfoV4(&entry, &r), 0u);
      EXPECT_EQ(r.Flags & RM_INFO_FLAG_NVME, enabled ? RM_INFO_FLAG_NVME : 0u) << board;
    }
  }
  if (nvmePorts == 0) GTEST_SKIP() << "the feature list marks no NVMe port in this lab";
}

TEST(AttributeValue, FirstEntryWinsAndAbsentIdsGiveFour) {
  std::vector<uint8_t> buffer(64);
  core::AttributeListWriter w(buffer.data(), 64);
  w.Uint32(0x20F, 1);
  w.Uint32(0x20F, 2);
  w.Finish();
  auto* list = reinterpret_cast<RM_AttributeList*>(buffer.data());
  uint16_t length = 0;
  uint32_t status = 9;
  const void* v = RM_GetAttributeValue(list, 0x20F, &length, &status);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(*static_cast<const uint32_t*>(v), 1u);
  EXPECT_EQ(RM_GetAttributeValue(list, 0x201, &length, &status), nullptr);
  EXPECT_EQ(status, 4u);
  EXPECT_EQ(RM_GetAttributeValue(list, 0x20F, nullptr, &status), nullptr);
  EXPECT_EQ(status, 4u);
  list->NumberOfEntries = 0;
  EXPECT_EQ(RM_GetAttributeValue(list, 0x20F, &length, nullptr), nullptr);
}

class SeenPorts : public LocalInfo {};

// Ports on the fabric (targets of other makers) are no adapters; the HBA
// API's stale data is refreshed once.
TEST_F(SeenPorts, DiscoveredPortsAndTheAdapterOfALocalPort) {
  RM_AdapterRef ref{};
  ref.AdapterIndex = 0;
  HBA_info2 info{};
  EXPECT_EQ(RM_GetDiscoveredAdapterInfo(&ref, &info), 192u) << "a reference without its valid word";
  ref.Valid = 1;

  simhw::faults::staleHbaApi(0, 1);
  ASSERT_EQ(RM_GetLocalAdapterInfo(&ref, &info), 0u);
  EXPECT_EQ(std::memcmp(info.PortWWN.wwn, apitest::FcPortWwns(lab_)[0].wwn, 8), 0);
  EXPECT_STREQ(info.cName, "KVTHOST");
  EXPECT_NE(info.nFlags & RM_INFO_NFLAG_VALID, 0u);
  EXPECT_NE(std::strlen(info.cModel_ID), 0u);
  EXPECT_EQ(ref.DiscoveredIndex, 0u);

  if (ref.DiscoveredCount == 0) GTEST_SKIP() << "port 0 of the lab sees no port";
  HBA_PORTATTRIBUTES seen{};
  simhw::faults::staleHbaApi(0, 1);
  ASSERT_EQ(RM_GetDiscoveredPortInfo(&ref, &seen), 0u);
  EXPECT_NE(std::memcmp(seen.PortWWN.wwn, HBA_WWN{}.wwn, 8), 0);
  EXPECT_EQ(RM_GetDiscoveredAdapterInfo(&ref, &info), 190u) << "a target of another maker";
}

}  // namespace

namespace {

// A maker's port on the fabric that is not a port of this host: its
// attributes go through the routing rule with this host's all-zero
// address, which the remote exchange does not serve (2); the remote
// discovery attribute operation reports every exchange failure as 1. By
// design the discovery engine learns of such ports from their own hosts.
TEST(SeenPortOfAnotherHost, EndsWithAFailure) {
  simhw::Lab lab = simhw::LabBuilder().fcAdapter("fc0", 0xF100, 1).targets(0, 1, 1).build();
  auto& target = lab.adapters[0].ports[0].functions[0].fc.targets[0];
  target.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0x00, 0x01};
  target.wwnn = {0x20, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0x00, 0x01};
  apitest::PrepareHost(lab);
  ASSERT_EQ(RM_InitLib(), 0u);
  RM_AdapterRef ref{};
  ref.Valid = 1;
  HBA_info2 info{};
  ASSERT_EQ(RM_GetLocalAdapterInfo(&ref, &info), 0u);
  ASSERT_GE(ref.DiscoveredCount, 1u);
  ref.DiscoveredIndex = 0;
  EXPECT_EQ(RM_GetDiscoveredAdapterInfo(&ref, &info), 1u);
  HBA_info2_V4 v4{};
  EXPECT_EQ(RM_GetDiscoveredAdapterInfoV4(&ref, &v4), 1u) << "versions 3 and 4 name the board (board 0)";
  ref.AdapterIndex = 7;
  EXPECT_EQ(RM_GetDiscoveredAdapterInfoV4(&ref, &v4), 190u) << "a board without an HBA API adapter";
  RM_ExitLib();
}

}  // namespace
