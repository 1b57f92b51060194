// Persistent bindings of a port-driver port over a simulated host: the port
// is no board of the management scan, so every binding request finds it by
// the WWN its own device reports and goes to that device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AccessLab.h"
#include "access/BindingStore.h"
#include "access/BindingSupport.h"
#include "access/DriverBindings.h"
#include "access/UpperServices.h"
#include "plat/registry.h"
#include "simhw/Fabric.h"
#include "simhw/Faults.h"

namespace {

using namespace kvtaccess;

// Runs the binding requests against a simulated host and checks the status returned, the entries
// filled in, and the device or registry key reached. The fixture loads the host, discovers its
// boards and installs stub upper services, after which the tests address the port driver's port by
// Wwn(). NodeList is the buffer passed to the calls: its count goes in as the room or the number
// of entries and comes back as the number found. The immediate and listing tests read the
// simulator's request log, while the stored ones read the registry under BoardKey().
struct NodeList {
  // Storage is made for at least one entry even when the capacity is 0, but the count still says
  // 0. NodeList(0) therefore asks for the size without offering room.
  explicit NodeList(uint32_t capacity) : bytes(kNodeListHeader + sizeof(RM_NodeInfoEntry) * (capacity ? capacity : 1)) {
    NodeListCount(bytes.data()) = capacity;
  }
  void* data() { return bytes.data(); }
  uint32_t count() { return NodeListCount(bytes.data()); }
  // The index is not checked, so it must stay below the capacity given to the constructor.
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
    // One board, not two: the port run by "kvtsli2" is left out of the management scan.
    ASSERT_EQ(Discover(), 1u);
    JoinLab();
    UpperServices u;
    // Answers 0 for a WWN that belongs to no board, so port 1 cannot be opened along the board
    // path. The 7 merely has to be nonzero.
    u.openLocalAdapterByWwn = [](const uint8_t* wwn, int32_t) -> uint32_t { return BoardOfWwn(wwn) < 0 ? 0 : 7; };
    u.closeLocalAdapter = [](uint32_t) {};
    InstallUpperServices(u);
    ASSERT_LT(BoardOfWwn(Wwn()), 0) << "the port driver's port is no board";
  }
  void TearDown() override {
    // Goes first so that the stub, which calls BoardOfWwn, is gone before the base class takes the
    // lab down.
    ResetUpperServices();
    AccessLab::TearDown();
  }
  const uint8_t* Wwn() const { return FunctionAtScsiPort(kPort)->fc.wwpn.data(); }
  const simhw::Target& TargetAt(size_t i) const { return FunctionAtScsiPort(kPort)->fc.targets[i]; }
  // Keeps log order and repeats, so comparing the result checks the number of requests as well as
  // their device.
  static std::vector<std::string> DevicesOf(uint32_t code) {
    std::vector<std::string> out;
    for (const auto& r : simhw::requestsWithCode(code)) out.push_back(r.device);
    return out;
  }
  static inline const std::string kDevice = "\\\\.\\kvtsli2_1:";
  // The board key the port's device tells (bus, then device and function).
  std::string BoardKey() const {
    // Indexing adapters by SCSI port works because SetUp adds a0 and a1 in port order.
    const simhw::Adapter& a = lab_.adapters[kPort];
    // The device number takes the low five bits and the function the three above: device 3,
    // function 1 gives 3 | 1 << 5 = 35, hence "Slot35".
    const uint32_t slot = (a.device & 0x1Fu) | (static_cast<uint32_t>(FunctionAtScsiPort(kPort)->pciFunction) & 7u) << 5;
    return std::string(kPortDriverServiceKey) + "\\Bus" + std::to_string(a.bus) + "Slot" + std::to_string(slot);
  }
  // Fills in both names whatever the type, so that the type alone tells which one binds. The entry
  // is cleared first, leaving NodeState at 0.
  void Bind(RM_NodeInfoEntry& e, uint32_t type, size_t target, uint32_t bus, uint32_t id) const {
    e = RM_NodeInfoEntry{};
    e.Type = type;
    std::memcpy(e.FcpId.PortWWN.wwn, TargetAt(target).wwpn.data(), 8);
    std::memcpy(e.FcpId.NodeWWN.wwn, TargetAt(target).wwnn.data(), 8);
    e.ScsiId.nSCSIBusNumber = bus;
    e.ScsiId.nSCSITargetNumber = id;
  }
};

TEST_F(PortDriverBindings, TheNodeListCarriesTheBindingKindAndAutomap) {
  for (const uint32_t automap : {0u, 1u}) {
    SCOPED_TRACE(automap);
    simhw::fabric::setPortDriverParamValue(kPort, "AutoMap", automap);
    // Without this the second pass would also count the first pass's requests in the check on
    // DevicesOf below.
    simhw::clearRequestLog();
    NodeList size(0);
    // Too little room gives 7, yet the count still comes back as the 3 needed.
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
    // Two requests in a pass: the size query that ended in 7 went to the device too.
    EXPECT_EQ(DevicesOf(kPortDriverNodeList), std::vector<std::string>(2, kDevice));
    uint32_t support = 0;
    EXPECT_EQ(GetCurrentBindingSupport(Wwn(), 0, &support), 0u);
    // Automap adds 0x1000 to the 0x2 reported without it.
    EXPECT_EQ(support, automap ? 0x1002u : 0x2u);
  }
}

TEST_F(PortDriverBindings, ImmediateBindingsReachThePortsDeviceAndAreInEffect) {
  NodeList bind(3);
  for (uint32_t i = 0; i < 3; ++i) {
    // The entry to be refused stands last, so the two before it show what was done by then.
    bind[i].Type = i == 2 ? 4 : 2;
    std::memcpy(bind[i].FcpId.PortWWN.wwn, TargetAt(i).wwpn.data(), 8);
    std::memcpy(bind[i].FcpId.NodeWWN.wwn, TargetAt(i).wwnn.data(), 8);
    bind[i].FcpId.nFcpId = TargetAt(i).portId;
    bind[i].ScsiId.nSCSITargetNumber = 0x20 + i;
    // A marker no call here returns: an entry still holding 0xDEAD was never reached.
    bind[i].NodeState = 0xDEAD;
  }
  EXPECT_EQ(SetPersistentBindingImmediate(Wwn(), bind.data()), 2u) << "a WWNN binding stops the list";
  EXPECT_EQ(bind[0].NodeState, 0u);
  EXPECT_EQ(bind[1].NodeState, 0u);
  EXPECT_EQ(bind[2].NodeState, 0xDEADu);
  // Two requests for three entries: the refused one is not sent, and the two already made stay in
  // effect despite the error status.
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
  // Target 0x20 is written in decimal, so bus 0 and target 32 give "0:32".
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
  // The immediate set reports an unknown WWN as 5, where the reading calls above give 3.
  EXPECT_EQ(SetPersistentBindingImmediate(unknown, list.data()), 5u);
  EXPECT_TRUE(simhw::requestsWithCode(kPortDriverNodeList).empty());
  uint32_t value = 0;
  EXPECT_EQ(GetStoredPersistentBindings(0, unknown, list.data()), 3u);
  EXPECT_EQ(RemoveAllStoredPersistentBindings(0, unknown), 3u);
  EXPECT_EQ(GetBindingCapability(0, unknown, &value), 3u);
  EXPECT_EQ(ReadBindingSupport(0, unknown, &value), 3u);
  EXPECT_EQ(StoreBindingSupport(0, unknown, 0), 3u);
}

// The stored bindings of a port that is no board go to the Bus/Slot key its
// own device tells, with the port driver's rules.
TEST_F(PortDriverBindings, StoredBindingsLiveUnderTheKeyThePortsDeviceTells) {
  const std::string scsiMap = BoardKey() + "\\ScsiMap";
  NodeList set(4);
  Bind(set[0], kBindByWwpn, 0, 0, 5);
  Bind(set[1], kBindByWwnn, 1, 0, 6);
  Bind(set[2], kBindByWwpn, 1, 1, 6);
  Bind(set[3], kBindByWwpn, 2, 0, 7);
  // The call succeeds although two entries are refused, so a caller has to look at each NodeState.
  // Entry 1 fails for its WWNN type, entry 2 for bus 1, which is past the highest bus, 0.
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(), set.data()), 0u);
  EXPECT_EQ(set[0].NodeState, 0u);
  EXPECT_EQ(set[1].NodeState, 4u);
  EXPECT_EQ(set[2].NodeState, 17u);
  EXPECT_EQ(set[3].NodeState, 0u);
  // Sixteen hex digits and the terminator. The value's name is the WWPN in lower case without
  // separators, and its data the target id.
  char name[17];
  const uint8_t* w = TargetAt(0).wwpn.data();
  std::snprintf(name, sizeof name, "%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  EXPECT_EQ(plat::reg::getDword(plat::reg::Hive::LocalMachine, scsiMap, name), 5u);

  NodeList stored(2);
  ASSERT_EQ(GetStoredPersistentBindings(0, Wwn(), stored.data()), 0u);
  ASSERT_EQ(stored.count(), 2u);
  EXPECT_EQ(stored[0].Type, kBindByWwpn);

  NodeList remove(2);
  // Target 0 was stored with id 5; asking with id 9 does not match, so the binding remains until
  // the call that removes all.
  Bind(remove[0], kBindByWwpn, 0, 0, 9);
  Bind(remove[1], kBindByWwpn, 2, 0, 7);
  ASSERT_EQ(RemoveStoredPersistentBinding(0, Wwn(), remove.data()), 0u);
  EXPECT_EQ(remove[0].NodeState, 26u) << "another SCSI id keeps the binding";
  EXPECT_EQ(remove[1].NodeState, 0u);
  ASSERT_EQ(RemoveAllStoredPersistentBindings(0, Wwn()), 0u);
  NodeList none(1);
  EXPECT_EQ(GetStoredPersistentBindings(0, Wwn(), none.data()), 0u);
  // The count went in as 1, so the 0 shows that an empty store writes it and is no error.
  EXPECT_EQ(none.count(), 0u);
}

TEST_F(PortDriverBindings, TheAutomapSettingLivesUnderTheKeyThePortsDeviceTells) {
  uint32_t support = 0;
  ASSERT_EQ(ReadBindingSupport(0, Wwn(), &support), 0u);
  EXPECT_EQ(support, 0x1002u) << "on when no \"Automap\" exists";
  // 0x1001 is refused, while 0 and 0x1000 are taken. Reading puts 0x2 back in: 0x1000 stored reads
  // as 0x1002.
  EXPECT_EQ(StoreBindingSupport(0, Wwn(), 0x1001), 4u);
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0), 0u);
  EXPECT_EQ(plat::reg::getDword(plat::reg::Hive::LocalMachine, BoardKey(), "Automap"), 0u);
  ASSERT_EQ(ReadBindingSupport(0, Wwn(), &support), 0u);
  EXPECT_EQ(support, 0x2u);
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0x1000), 0u);
  ASSERT_EQ(ReadBindingSupport(0, Wwn(), &support), 0u);
  EXPECT_EQ(support, 0x1002u);
}

// The capability and the stored setting, by the kind of port.
struct PortKindRow {
  const char* name;
  int port;
  uint32_t capability;
  uint32_t support;
};
// Lets a failing test print the row's name instead of its raw bytes.
void PrintTo(const PortKindRow& row, std::ostream* os) { *os << row.name; }

class PortKinds : public PortDriverBindings, public ::testing::WithParamInterface<PortKindRow> {};

TEST_P(PortKinds, AnswerByTheirDriver) {
  const uint8_t* wwn = FunctionAtScsiPort(GetParam().port)->fc.wwpn.data();
  // Support starts at 0xFFFF because the miniport row expects 0, which an untouched variable would
  // otherwise pass.
  uint32_t capability = 0, support = 0xFFFF;
  ASSERT_EQ(GetBindingCapability(0, wwn, &capability), 0u);
  EXPECT_EQ(capability, GetParam().capability);
  ASSERT_EQ(ReadBindingSupport(0, wwn, &support), 0u);
  EXPECT_EQ(support, GetParam().support);
}

INSTANTIATE_TEST_SUITE_P(Table, PortKinds,
                         ::testing::Values(PortKindRow{"Miniport", 0, 0x3007, 0}, PortKindRow{"PortDriver", 1, 0x3002, 0x1002}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that does not tell its bus and slot leaves the store unknown.
TEST_F(PortDriverBindings, ADeviceWithoutBusAndSlotIsRefused) {
  // This control asks the device for its bus and slot. Two failures are queued for the two calls
  // below, which report 164 rather than the device's 31 or the 3 of an unknown WWN.
  simhw::faults::onControl(kDevice, 0x230800, {simhw::faults::Step::fail(31), simhw::faults::Step::fail(31)});
  NodeList list(1);
  EXPECT_EQ(GetStoredPersistentBindings(0, Wwn(), list.data()), 164u);
  EXPECT_EQ(StoreBindingSupport(0, Wwn(), 0), 164u);
}

}  // namespace
