// Persistent bindings of a port-driver port over a simulated host: the port
// is no board of the management scan, so every binding request finds it by
// the WWN its own device reports and goes to that device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AccessLab.h"
#include "access/DriverBindings.h"
#include "access/UpperServices.h"
#include "simhw/Fabric.h"

namespace {

using namespace kvtaccess;

struct NodeList {
  explicit NodeList(uint32_t capacity) : bytes(kNodeListHeader + sizeof(RM_NodeInfoEntry) * (capacity ? capacity : 1)) {
    NodeListCount(bytes.data()) = capacity;
  }
  void* data() { return bytes.data(); }
  uint32_t count() { return NodeListCount(bytes.data()); }
  RM_NodeInfoEntry& operator[](uint32_t i) { return NodeListEntries(bytes.data())[i]; }
  std::vector<uint8_t> bytes;
};

// SCSI port 0 is a miniport board; SCSI port 1 the port driver's, with
// three targets.
class PortDriverBindings : public accesstest::AccessLab {
 protected:
  static constexpr int kPort = 1;
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("a0", 0xF100, 1).targets(0, 1, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtstor";
    b.fcAdapter("a1", 0xF100, 1).targets(0, 3, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    Load(b.build());
    ASSERT_EQ(Discover(), 1u);
    JoinLab();
    UpperServices u;
    u.openLocalAdapterByWwn = [](const uint8_t* wwn, int32_t) -> uint32_t { return BoardOfWwn(wwn) < 0 ? 0 : 7; };
    u.closeLocalAdapter = [](uint32_t) {};
    InstallUpperServices(u);
    ASSERT_LT(BoardOfWwn(Wwn()), 0) << "the port driver's port is no board";
  }
  void TearDown() override {
    ResetUpperServices();
    AccessLab::TearDown();
  }
  const uint8_t* Wwn() const { return FunctionAtScsiPort(kPort)->fc.wwpn.data(); }
  const simhw::Target& TargetAt(size_t i) const { return FunctionAtScsiPort(kPort)->fc.targets[i]; }
  static std::vector<std::string> DevicesOf(uint32_t code) {
    std::vector<std::string> out;
    for (const auto& r : simhw::requestsWithCode(code)) out.push_back(r.device);
    return out;
  }
  static inline const std::string kDevice = "\\\\.\\kvtsli2_1:";
};

TEST_F(PortDriverBindings, TheNodeListCarriesTheBindingKindAndAutomap) {
  for (const uint32_t automap : {0u, 1u}) {
    SCOPED_TRACE(automap);
    simhw::fabric::setPortDriverParamValue(kPort, "AutoMap", automap);
    simhw::clearRequestLog();
    NodeList size(0);
    EXPECT_EQ(GetAllNodeInfoByDriver(Wwn(), 0, size.data()), 7u);
    EXPECT_EQ(size.count(), 3u);
    NodeList list(3);
    ASSERT_EQ(GetNodeInfoList(Wwn(), 0, 1, list.data()), 0u);
    ASSERT_EQ(list.count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(list[i].Type, automap ? 6u : 2u);
      EXPECT_EQ(list[i].NodeState, 0x09u);
      EXPECT_EQ(std::memcmp(list[i].FcpId.PortWWN.wwn, TargetAt(i).wwpn.data(), 8), 0);
      EXPECT_EQ(std::memcmp(list[i].FcpId.NodeWWN.wwn, TargetAt(i).wwnn.data(), 8), 0);
      EXPECT_EQ(list[i].FcpId.nFcpId, TargetAt(i).portId);
      EXPECT_STREQ(list[i].ScsiId.cOSDeviceName, "\\\\.\\Scsi1:");
    }
    EXPECT_EQ(DevicesOf(kPortDriverNodeList), std::vector<std::string>(2, kDevice));
    uint32_t support = 0;
    EXPECT_EQ(GetCurrentBindingSupport(Wwn(), 0, &support), 0u);
    EXPECT_EQ(support, automap ? 0x1002u : 0x2u);
  }
}

TEST_F(PortDriverBindings, ImmediateBindingsReachThePortsDeviceAndAreInEffect) {
  NodeList bind(3);
  for (uint32_t i = 0; i < 3; ++i) {
    bind[i].Type = i == 2 ? 4 : 2;
    std::memcpy(bind[i].FcpId.PortWWN.wwn, TargetAt(i).wwpn.data(), 8);
    std::memcpy(bind[i].FcpId.NodeWWN.wwn, TargetAt(i).wwnn.data(), 8);
    bind[i].FcpId.nFcpId = TargetAt(i).portId;
    bind[i].ScsiId.nSCSITargetNumber = 0x20 + i;
    bind[i].NodeState = 0xDEAD;
  }
  EXPECT_EQ(SetPersistentBindingImmediate(Wwn(), bind.data()), 2u) << "a WWNN binding stops the list";
  EXPECT_EQ(bind[0].NodeState, 0u);
  EXPECT_EQ(bind[1].NodeState, 0u);
  EXPECT_EQ(bind[2].NodeState, 0xDEADu);
  EXPECT_EQ(DevicesOf(kPortDriverSetBinding), std::vector<std::string>(2, kDevice));
  ASSERT_EQ(simhw::fabric::portDriverBindings(kPort).size(), 2u);

  NodeList current(2);
  ASSERT_EQ(GetCurrentPersistentBindings(Wwn(), 0, current.data()), 0u);
  ASSERT_EQ(current.count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(current[i].Type, 2u);
    EXPECT_EQ(std::memcmp(current[i].FcpId.PortWWN.wwn, TargetAt(i).wwpn.data(), 8), 0);
    EXPECT_EQ(current[i].ScsiId.nSCSITargetNumber, 0x20u + i);
  }

  // The node list shows the bound nodes as mapped, named by bus and target.
  NodeList nodes(3);
  ASSERT_EQ(GetAllNodeInfoByDriver(Wwn(), 0, nodes.data()), 0u);
  EXPECT_EQ(nodes[0].NodeState, 0x11u);
  EXPECT_STREQ(nodes[0].ScsiId.cOSDeviceName, "\\\\.\\Scsi1:0:32");
  EXPECT_EQ(nodes[2].NodeState, 0x09u);
}

TEST_F(PortDriverBindings, RangesFollowThePortDriverAndUnknownPortsStayUnknown) {
  BindingRangeRecord range{};
  ASSERT_EQ(GetRangeValue(Wwn(), 0, &range), 0u);
  EXPECT_EQ(range.highestBus, 0u);
  EXPECT_EQ(range.highestTarget, 127u);
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x42};
  NodeList list(1);
  EXPECT_EQ(GetAllNodeInfoByDriver(unknown, 0, list.data()), 3u);
  EXPECT_EQ(GetCurrentPersistentBindings(unknown, 0, list.data()), 3u);
  EXPECT_EQ(SetPersistentBindingImmediate(unknown, list.data()), 5u);
  EXPECT_TRUE(simhw::requestsWithCode(kPortDriverNodeList).empty());
}

}  // namespace
