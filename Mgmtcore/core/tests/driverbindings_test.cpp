// Persistent bindings in the running driver over a simulated host with the
// management core's semaphores, HBA API and local adapter table: the lists
// of the miniport and port drivers, immediate bindings, node levels, target
// ports, ranges and the remote byte order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ModelLab.h"
#include "access/CoreServices.h"
#include "access/DriverBindings.h"
#include "boards/Registry.h"
#include "plat/clock.h"
#include "plat/handles.h"
#include "simhw/Fabric.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "zdl/zdl_fabric.h"

namespace {

using namespace kvtaccess;
using modeltest::IsHeld;
using modeltest::ModelLab;

// Exercises the calls that read and change bindings in the running driver, on two simulated
// boards. A test first shapes the driver's side: its bindings, flags word, type in the board
// table, or a scripted request failure. It then passes a node list whose count field is the
// capacity on the way in and the number of entries on the way out. Checks cover the status, the
// list, the log of requests sent and whether the board's semaphore was released.
constexpr uint32_t kAddBinding = 0x80010304;

// One list of node entries in the API's layout.
struct NodeList {
  // A capacity of 0 still gets room for one entry, so the buffer is never just a header, while the
  // count field tells the callee 0.
  explicit NodeList(uint32_t capacity) : bytes(kNodeListHeader + sizeof(RM_NodeInfoEntry) * (capacity ? capacity : 1)) {
    NodeListCount(bytes.data()) = capacity;
  }
  void* data() { return bytes.data(); }
  uint32_t count() { return NodeListCount(bytes.data()); }
  // The index is not checked against count, which calls overwrite; it must stay below the capacity
  // given at construction.
  RM_NodeInfoEntry& operator[](uint32_t i) { return NodeListEntries(bytes.data())[i]; }
  std::vector<uint8_t> bytes;
};

// Board 0: one FC port with three targets and an NVMe target port; board
// 1: a port of a second adapter with a target of its own.
simhw::Lab BindingLab() {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1).targets(0, 3, 1);
  // The NVMe target port joins the three FC targets, which is why full lists of board 0 have four
  // nodes.
  b.function(0, simhw::FunctionKind::Fc).fc.nvme.push_back(simhw::NvmeSubsystem{});
  b.fcAdapter("fc1", 0xE200, 1).targets(0, 1, 1);
  return b.build();
}

class DriverBindings : public ModelLab {
 protected:
  void SetUp() override {
    ASSERT_EQ(Start(BindingLab()), 2u);
    // Requests sent while the host started are dropped, so the tests count just their own.
    simhw::clearRequestLog();
  }
  const uint8_t* Wwn(uint32_t board) {
    // Each board has its own element, so a pointer returned for one board stays valid when the
    // other is asked for. The index must be 0 or 1.
    wwns_[board] = WwnAt(static_cast<int32_t>(board));
    return wwns_[board].data();
  }
  const simhw::Target& TargetOf(uint32_t board, size_t i) { return AtScsiPort(static_cast<int32_t>(board)).fc.targets[i]; }
  static void SetDriverType(uint32_t board, int32_t type) {
    boards::Update([&](boards::Table& t) {
      t.Slot(board).driver.typeStatus = 0;
      t.Slot(board).driver.type = type;
    });
  }
  static void Feature(uint32_t tag, int status, uint32_t value) {
    CoreServices s;
    // Captured by value because the hook runs after this function has returned. Any tag other than
    // the chosen one answers 2.
    s.intGetHbaFeature = [=](const uint8_t*, uint32_t asked, uint32_t* out) {
      if (asked != tag) return 2;
      if (status == 0) *out = value;
      return status;
    };
    InstallCoreServices(s);
  }
  static simhw::fabric::DriverBinding ByWwpn(const simhw::Target& t, uint32_t target) {
    simhw::fabric::DriverBinding b;
    b.target = target;
    b.kind = 2;
    b.name = t.wwpn;
    return b;
  }
  // This name keys the scripted faults and is also the start of the OS device names the driver
  // reports.
  std::string PortName(uint32_t board) { return "\\\\.\\Scsi" + std::to_string(board) + ":"; }

  std::array<modeltest::Wwn, 2> wwns_{};
};

// ---- support and bindings in effect ----

struct SupportRow {
  uint16_t driverFlags;
  uint32_t support;
};
class BindingSupportInEffect : public DriverBindings, public ::testing::WithParamInterface<SupportRow> {};

TEST_P(BindingSupportInEffect, ComesFromTheDriversFlagsWord) {
  simhw::fabric::setBindingFlags(0, GetParam().driverFlags);
  uint32_t support = 0xDEAD;
  EXPECT_EQ(GetCurrentBindingSupport(Wwn(0), 0, &support), 0u);
  EXPECT_EQ(support, GetParam().support);
}

// The low two bits are the mode: 0 is D_ID (1), 1 is WWNN (4), 2 is WWPN (2), 3 is no kind. Bit 2
// adds 0x1000. So 0x5 is mode 1 with that bit, 0x1004, and 0x7 leaves 0x1000 alone.
INSTANTIATE_TEST_SUITE_P(Table, BindingSupportInEffect,
                         ::testing::Values(SupportRow{0x6, 0x1002}, SupportRow{0x5, 0x1004}, SupportRow{0x4, 0x1001},
                                           SupportRow{0x2, 0x0002}, SupportRow{0x0, 0x0001}, SupportRow{0x3, 0x0000},
                                           SupportRow{0x7, 0x1000}));

TEST_F(DriverBindings, AFailedBindingListRequestAnswersAllOnes) {
  simhw::faults::onControl(PortName(0), 0x8001011E, {simhw::faults::Step::fail(31)});
  uint32_t support = 0xDEAD;
  EXPECT_EQ(GetCurrentBindingSupport(Wwn(0), 0, &support), 0xFFFFFFFFu);
  EXPECT_EQ(support, 0u);
  // The script held a single step, used up by the first call, so it is set again for the second.
  simhw::faults::onControl(PortName(0), 0x8001011E, {simhw::faults::Step::fail(31)});
  NodeList list(4);
  EXPECT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, list.data()), 0xFFFFFFFFu);
  EXPECT_EQ(list.count(), 0u);
}

// By the driver's binding mode: the kind and the name of each active binding.
struct ModeRow {
  uint16_t mode;
  uint32_t kind;  // of the driver's binding
  uint32_t type;  // expected
};
class ActiveBindingsByMode : public DriverBindings, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(ActiveBindingsByMode, GiveTheModesTypeAndName) {
  const simhw::Target& t = TargetOf(0, 1);
  simhw::fabric::DriverBinding b;
  b.bus = 1;
  b.target = 9;
  b.kind = GetParam().kind;
  // The name has to fit the binding's kind, or the driver could not match it to the target.
  b.name = GetParam().kind == 4 ? t.wwnn : t.wwpn;
  // The port ID is filled in for every kind, so the zero expected for types other than 1 shows
  // that the call leaves it out.
  b.did = t.portId;
  simhw::fabric::addDriverBinding(0, b);
  simhw::fabric::setBindingFlags(0, GetParam().mode | 0x4);
  NodeList list(8);
  ASSERT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, list.data()), 0u);
  ASSERT_EQ(list.count(), 1u) << "only the bound node";
  const RM_NodeInfoEntry& e = list[0];
  EXPECT_EQ(e.Type, GetParam().type);
  EXPECT_EQ(e.ScsiId.nSCSIBusNumber, 1u);
  EXPECT_EQ(e.ScsiId.nSCSITargetNumber, 9u);
  EXPECT_EQ(e.FcpId.nFcpId, GetParam().type == 1 ? t.portId : 0u);
  // Names that do not belong to the reported type must be zero; for mode 3 that means both names,
  // with type 0.
  const simhw::Wwn zero{};
  EXPECT_EQ(std::memcmp(e.FcpId.PortWWN.wwn, (GetParam().type == 2 ? t.wwpn : zero).data(), 8), 0);
  EXPECT_EQ(std::memcmp(e.FcpId.NodeWWN.wwn, (GetParam().type == 4 ? t.wwnn : zero).data(), 8), 0);
  EXPECT_EQ(e.NodeState, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ActiveBindingsByMode,
                         ::testing::Values(ModeRow{0, 1, 1}, ModeRow{1, 4, 4}, ModeRow{2, 2, 2}, ModeRow{3, 2, 0}));

TEST_F(DriverBindings, ACapacityOfZeroAsksForTheDriversCount) {
  NodeList bindings(0);
  // Nothing is bound, yet the count is 4: with capacity 0 the answer is the driver's node count,
  // not the number of active bindings. Status 7 goes with it, as for a list that is too small.
  EXPECT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, bindings.data()), 7u);
  EXPECT_EQ(bindings.count(), 4u) << "three targets and the NVMe target port";
  NodeList nodes(0);
  EXPECT_EQ(GetAllNodeInfoByDriver(Wwn(0), 0, nodes.data()), 7u);
  EXPECT_EQ(nodes.count(), 4u);
}

TEST_F(DriverBindings, TheNodeListLeavesOutUnnamedNodesAndNamesTheRest) {
  // A binding for a target that is not there has only its WWPN: left out.
  simhw::fabric::DriverBinding absent;
  absent.target = 20;
  absent.name = {0x50, 0x06, 0x01, 0x60, 0x00, 0x00, 0x00, 0x01};
  simhw::fabric::addDriverBinding(0, ByWwpn(TargetOf(0, 0), 5));
  simhw::fabric::addDriverBinding(0, absent);
  simhw::fabric::setBindingNodeFlags(0, TargetOf(0, 2).wwpn, 0x08);
  NodeList list(8);
  ASSERT_EQ(GetAllNodeInfoByDriver(Wwn(0), 0, list.data()), 0u);
  ASSERT_EQ(list.count(), 4u);
  const std::string port = PortName(0);
  // The state is made of bits: 0x20 for an FC target plus 0x10 for its binding. The third target
  // gets 0x28 from the 0x08 set above.
  EXPECT_EQ(list[0].NodeState, 0x30u);
  EXPECT_EQ(list[0].ScsiId.nSCSITargetNumber, 5u);
  EXPECT_STREQ(list[0].ScsiId.cOSDeviceName, (port + "0:5").c_str());
  EXPECT_EQ(std::memcmp(list[0].FcpId.PortWWN.wwn, TargetOf(0, 0).wwpn.data(), 8), 0);
  EXPECT_EQ(list[1].NodeState, 0x20u);
  EXPECT_EQ(list[2].NodeState, 0x28u);
  EXPECT_STREQ(list[2].ScsiId.cOSDeviceName, port.c_str()) << "reported under the port's own name";
  EXPECT_EQ(list[2].FcpId.nFcpId, TargetOf(0, 2).portId);
  EXPECT_EQ(list[3].NodeState, 0x40u) << "the NVMe target port closes up after the unnamed node";
  // Here Type carries the whole flags word, unlike the list of active bindings, where it is the
  // kind of the entry.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].Type, 0x6u) << "the driver's flags word";
}

TEST_F(DriverBindings, ABusySemaphoreGives64AfterTheWaitAndEveryPathReleases) {
  // With a fake clock the full semaphore wait passes without real delay and can be checked to the
  // millisecond.
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const plat::Handle other = plat::openSemaphore("Global\\KvtHbaSem_000");
  ASSERT_NE(other, plat::kNullHandle);
  // Taking the board's named semaphore through a second handle plays the part of another user
  // holding it.
  ASSERT_EQ(plat::waitForSingleObject(other, 0), plat::kWaitObject0);
  NodeList list(8);
  const uint64_t before = plat::tickCountMs();
  EXPECT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, list.data()), 64u);
  EXPECT_EQ(plat::tickCountMs() - before, 1500u);
  EXPECT_EQ(list.count(), 0u);
  uint32_t support = 0;
  EXPECT_EQ(GetCurrentBindingSupport(Wwn(0), 0, &support), 64u);
  // The failed call set count to 0, and a capacity of 0 would merely ask for the number of nodes,
  // so a new list is needed.
  list = NodeList(8);
  EXPECT_EQ(GetAllNodeInfoByDriver(Wwn(0), 0, list.data()), 64u);
  // The semaphore is taken before the driver is asked; a timed-out call must not send the list
  // request.
  EXPECT_TRUE(simhw::requestsWithCode(0x8001011E).empty());
  plat::releaseSemaphore(other, 1);
  plat::closeHandle(other);

  list = NodeList(8);
  EXPECT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, list.data()), 0u);
  list = NodeList(8);
  EXPECT_EQ(GetAllNodeInfoByDriver(Wwn(0), 0, list.data()), 0u);
  // A list that is too small leaves by another path, which has to release the semaphore too.
  list = NodeList(1);
  EXPECT_EQ(GetAllNodeInfoByDriver(Wwn(0), 0, list.data()), 7u);
  EXPECT_EQ(GetCurrentBindingSupport(Wwn(0), 0, &support), 0u);
  EXPECT_FALSE(IsHeld("Global\\KvtHbaSem_000"));
  EXPECT_FALSE(IsHeld("Global\\KvtHbaSem_001"));
}

// ---- immediate bindings ----

TEST_F(DriverBindings, MiniportImmediateBindingsGetTheirResultPerEntry) {
  // The mode in effect decides which entries are sent; under WWPN the type 4 entry is passed over.
  simhw::fabric::setBindingFlags(0, 0x6);  // WWPN
  NodeList list(4);
  auto entry = [&](uint32_t i, uint32_t type, const simhw::Wwn& name, uint32_t target) {
    list[i].Type = type;
    // The name goes where its type is looked up: the node name for type 4, the port name
    // otherwise.
    std::memcpy(type == 4 ? list[i].FcpId.NodeWWN.wwn : list[i].FcpId.PortWWN.wwn, name.data(), 8);
    list[i].ScsiId.nSCSITargetNumber = target;
    list[i].NodeState = 0xDEAD;
  };
  entry(0, 4, TargetOf(0, 0).wwnn, 3);                                       // another kind: not sent
  entry(1, 2, TargetOf(0, 1).wwpn, 4);                                       // bound at once
  entry(2, 2, {0x50, 0x06, 0x01, 0x60, 0x00, 0x00, 0x00, 0x09}, 5);          // not there: after a restart
  entry(3, 2, TargetOf(0, 2).wwpn, 6);                                       // the request fails
  // One step is used per request. Entry 0 sends none, so the steps belong to entries 1, 2 and 3,
  // and the failure hits entry 3.
  simhw::faults::onControl(PortName(0), kAddBinding, {simhw::faults::Step::ok(), simhw::faults::Step::ok(),
                                                      simhw::faults::Step::fail(31)});
  // The call answers 0 although one request failed, so a caller must look at each NodeState.
  ASSERT_EQ(SetPersistentBindingImmediate(Wwn(0), list.data()), 0u);
  // 230 covers both an entry of another kind that was not sent and, in entry 2, a target that is
  // absent. 229 marks a failed request.
  EXPECT_EQ(list[0].NodeState, 230u);
  EXPECT_EQ(list[1].NodeState, 0u);
  EXPECT_EQ(list[2].NodeState, 230u);
  EXPECT_EQ(list[3].NodeState, 229u);
  const auto sent = simhw::requestsWithCode(kAddBinding);
  ASSERT_EQ(sent.size(), 3u) << "the others are still sent";
  EXPECT_EQ(sent[0].fields["target"], 4);
  EXPECT_EQ(sent[0].fields["name"], simhw::wwnText(TargetOf(0, 1).wwpn));
  ASSERT_EQ(simhw::fabric::driverBindings(0).size(), 1u);
  EXPECT_EQ(simhw::fabric::driverBindings(0)[0].target, 4u);
}

TEST_F(DriverBindings, ThePortDriverStopsAtTheFirstDidOrWwnnBinding) {
  SetDriverType(0, 0);
  NodeList list(4);
  for (uint32_t i = 0; i < 4; ++i) {
    // Entry 2 is a D_ID binding between WWPN ones, so the test can tell stopping there from
    // skipping it.
    list[i].Type = i == 2 ? 1 : 2;
    std::memcpy(list[i].FcpId.PortWWN.wwn, TargetOf(0, i % 3).wwpn.data(), 8);
    std::memcpy(list[i].FcpId.NodeWWN.wwn, TargetOf(0, i % 3).wwnn.data(), 8);
    list[i].ScsiId.nSCSITargetNumber = 0x110 + i;  // the low byte is sent
    list[i].NodeState = 0xDEAD;
  }
  EXPECT_EQ(SetPersistentBindingImmediate(Wwn(0), list.data()), 2u);
  EXPECT_EQ(list[0].NodeState, 0u);
  EXPECT_EQ(list[1].NodeState, 0u);
  // The marker is still there: the entry that stops the loop gets no result of its own.
  EXPECT_EQ(list[2].NodeState, 0xDEADu);
  // Entry 3 is a valid WWPN binding but is not sent either, as the loop has already ended.
  EXPECT_EQ(simhw::requestsWithCode(kPortDriverSetBinding).size(), 2u);
  const auto bound = simhw::fabric::portDriverBindings(0);
  ASSERT_EQ(bound.size(), 2u);

  // The bindings in effect read them back with the names in wire order.
  NodeList current(1);
  // One entry is too few for two bindings: status 7, and count says how many are needed for the
  // second try.
  EXPECT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, current.data()), 7u);
  EXPECT_EQ(current.count(), 2u);
  current = NodeList(2);
  ASSERT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, current.data()), 0u);
  ASSERT_EQ(current.count(), 2u);
  EXPECT_EQ(current[0].Type, 2u);
  EXPECT_EQ(std::memcmp(current[0].FcpId.PortWWN.wwn, TargetOf(0, 0).wwpn.data(), 8), 0);
  EXPECT_EQ(std::memcmp(current[0].FcpId.NodeWWN.wwn, TargetOf(0, 0).wwnn.data(), 8), 0);
  // 0x110 was cut to its low byte when it was sent, so 0x10 comes back.
  EXPECT_EQ(current[0].ScsiId.nSCSITargetNumber, 0x10u);
  EXPECT_EQ(current[1].ScsiId.nSCSITargetNumber, 0x11u);
  EXPECT_EQ(current[1].FcpId.nFcpId, TargetOf(0, 1).portId);
}

// ---- dispatch by driver type ----

TEST_F(DriverBindings, OtherDriverTypesLeaveTheListAlone) {
  SetDriverType(0, 5);
  NodeList list(2);
  list[0].Type = 77;
  EXPECT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, list.data()), 0u);
  // Status 0 does not mean the list was filled: count is still the capacity passed in, and entry 0
  // keeps its 77.
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(list[0].Type, 77u);
  EXPECT_EQ(SetPersistentBindingImmediate(Wwn(0), list.data()), 0u);
  EXPECT_EQ(GetAllNodeInfoByDriver(Wwn(0), 0, list.data()), 185u);
  SetDriverType(0, 9);
  EXPECT_EQ(GetCurrentPersistentBindings(Wwn(0), 0, list.data()), 9u);
  EXPECT_EQ(GetAllNodeInfoByDriver(Wwn(0), 0, list.data()), 9u);
  // A WWN that no board has: the list call answers 3, the set call 5.
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x42};
  EXPECT_EQ(GetCurrentPersistentBindings(unknown, 0, list.data()), 3u);
  EXPECT_EQ(SetPersistentBindingImmediate(unknown, list.data()), 5u);
}

// ---- node levels ----

struct LevelRow {
  int featureStatus;  // of the NVMe feature query
  uint32_t nvme;
  uint32_t level;
  uint32_t status;
  std::vector<uint32_t> states;  // NodeState of the entries, in order
  std::vector<uint8_t> nvmeDevice;
};
class NodeLevels : public DriverBindings, public ::testing::WithParamInterface<LevelRow> {};

TEST_P(NodeLevels, PickTheTargetsOfTheLevel) {
  const LevelRow& row = GetParam();
  Feature(453, row.featureStatus, row.nvme);
  NodeList list(8);
  ASSERT_EQ(GetNodeInfoList(Wwn(0), 0, row.level, list.data()), row.status);
  // Rows that expect an error check the status alone, since the list has no defined content for
  // them.
  if (row.status != 0) return;
  std::vector<uint32_t> states;
  std::vector<uint8_t> devices;
  for (uint32_t i = 0; i < list.count(); ++i) {
    states.push_back(list[i].NodeState);
    devices.push_back(list[i].nvmeDevice);
  }
  EXPECT_EQ(states, row.states);
  EXPECT_EQ(devices, row.nvmeDevice);
}

// With the feature on, level 1 picks the FC targets (0x20), 0x102 the NVMe port (0x40), and 3
// both; level 4 is refused. With it off, level 2 gives 251, while level 1 returns all nodes
// unmarked. A failed query also returns all nodes, even for level 2.
INSTANTIATE_TEST_SUITE_P(
    Table, NodeLevels,
    ::testing::Values(LevelRow{0, 1, 1, 0, {0x20, 0x20, 0x20}, {0, 0, 0}},
                      LevelRow{0, 1, 0x102, 0, {0x40}, {1}},
                      LevelRow{0, 1, 3, 0, {0x20, 0x20, 0x20, 0x40}, {0, 0, 0, 1}},
                      LevelRow{0, 1, 4, 4, {}, {}},
                      LevelRow{0, 0, 2, 251, {}, {}},
                      LevelRow{0, 0, 1, 0, {0x20, 0x20, 0x20, 0x40}, {0, 0, 0, 0}},
                      LevelRow{2, 0, 2, 0, {0x20, 0x20, 0x20, 0x40}, {0, 0, 0, 0}}));

TEST_F(DriverBindings, TargetNodesMoreThanTheCapacityAnswer7WithTheMatches) {
  Feature(453, 0, 1);
  NodeList list(2);
  EXPECT_EQ(GetNodeInfoList(Wwn(0), 0, 1, list.data()), 7u);
  // Count is the number of matches, 3, not the four nodes the driver reported.
  EXPECT_EQ(list.count(), 3u);
  EXPECT_EQ(GetAllTgtNodes(Wwn(0), 0, 1, nullptr), 186u);
}

// ---- FC target ports ----

TEST_F(DriverBindings, TargetPortsAreCopiedAndTheirFailuresMapped) {
  // Room for a 12-byte header and eight entries of 28 bytes, 236 bytes in all; count must not
  // claim more than eight.
  std::vector<uint8_t> bytes(12 + 28 * 8);
  auto* list = reinterpret_cast<ZDL_FCTargetPortList*>(bytes.data());
  list->count = 8;
  ASSERT_EQ(KVT_GetAllFCTargetPorts(Wwn(0), 1, list), 0u);
  ASSERT_EQ(list->count, 3u);
  EXPECT_EQ(list->entries[0].portType, 1);
  EXPECT_EQ(list->entries[0].fcId, TargetOf(0, 0).portId);
  EXPECT_EQ(std::memcmp(list->entries[2].portWwn, TargetOf(0, 2).wwpn.data(), 8), 0);
  list->count = 1;
  // With 0 as the second argument there are four ports instead of three, and a capacity of 1
  // answers 7 with the number needed.
  EXPECT_EQ(KVT_GetAllFCTargetPorts(Wwn(0), 0, list), 7u);
  EXPECT_EQ(list->count, 4u);
  list->count = 0;
  // Unlike the node lists, a capacity of 0 is an error here and not a way to ask for the count.
  EXPECT_EQ(KVT_GetAllFCTargetPorts(Wwn(0), 0, list), 35u);
  EXPECT_EQ(KVT_GetAllFCTargetPorts(Wwn(0), 0, nullptr), 186u);
  simhw::updateBoardState(0, [](nlohmann::json& s) { s["linkUp"] = false; });
  // The capacity is set again so that the failure comes from the link being down and not from the
  // 0 left above.
  list->count = 8;
  EXPECT_EQ(KVT_GetAllFCTargetPorts(Wwn(0), 1, list), 351u);
}

// ---- ranges ----

struct RangeRow {
  uint32_t board;
  int32_t type;
  uint32_t option;  // "KorvatOption"
  BindingRangeRecord range;
};
class Ranges : public DriverBindings, public ::testing::WithParamInterface<RangeRow> {};

TEST_P(Ranges, FollowTheDriverType) {
  const RangeRow& row = GetParam();
  SetDriverType(row.board, row.type);
  simhw::updateBoardState(row.board, [&](nlohmann::json& s) { s["driverParams"]["KorvatOption"] = row.option; });
  BindingRangeRecord range{};
  // The whole record is compared, so the 0xAB filling exposes any byte the call leaves unwritten,
  // the reserved ones included.
  std::memset(&range, 0xAB, sizeof range);
  ASSERT_EQ(GetRangeValue(Wwn(row.board), 0, &range), 0u);
  EXPECT_EQ(std::memcmp(&range, &row.range, sizeof range), 0)
      << range.lowestBus << "-" << range.highestBus << " " << range.lowestTarget << "-" << range.highestTarget << " "
      << range.optionFlag;
}

// {0, 7, 0, 127} reads as buses 0 to 7 and targets 0 to 127. The option matters in the type 1
// rows: 0x200 moves the lowest bus to 1, 0x100 raises the highest target to 255, and both set the
// option flag.
INSTANTIATE_TEST_SUITE_P(Table, Ranges,
                         ::testing::Values(RangeRow{0, 2, 0, {0, 7, 0, 127, {0, 0}, 0}},
                                           RangeRow{1, 12, 0, {0, 3, 0, 127, {0, 0}, 0}},
                                           RangeRow{0, 0, 0, {0, 0, 0, 127, {0, 0}, 0}},
                                           RangeRow{0, 6, 0, {0, 0, 0, 511, {0, 0}, 0}},
                                           RangeRow{0, 13, 0, {0, 0, 0, 254, {0, 0}, 0}},
                                           RangeRow{0, 1, 0x200, {1, 2, 0, 127, {0, 0}, 1}},
                                           RangeRow{0, 1, 0x100, {0, 2, 0, 255, {0, 0}, 1}}));

TEST_F(DriverBindings, AnUnlistedDriverTypeLeavesTheRangeUnwritten) {
  SetDriverType(0, 10);
  BindingRangeRecord range{};
  range.highestTarget = 42;
  // The status is 0 even though nothing was written, so a caller has to initialise the record to
  // notice.
  EXPECT_EQ(GetRangeValue(Wwn(0), 0, &range), 0u);
  EXPECT_EQ(range.highestTarget, 42u);
}

// ---- the remote byte order ----

TEST_F(DriverBindings, SwappingTwiceGivesTheEntriesBack) {
  std::vector<RM_NodeInfoEntry> in(2);
  // Entries are later compared as raw bytes, so padding and the tails of the strings need known
  // values.
  std::memset(in.data(), 0, sizeof(RM_NodeInfoEntry) * 2);
  in[0].Type = 2;
  std::strcpy(in[0].ScsiId.cOSDeviceName, "\\\\.\\Scsi0:");
  in[0].ScsiId.nSCSIBusNumber = 1;
  in[0].ScsiId.nSCSITargetNumber = 0x12345678;
  in[0].ScsiId.nSCSIOSLun = 3;
  in[0].FcpId.nFcpId = 0x010203;
  in[0].FcpId.PortWWN = {{0x20, 1, 2, 3, 4, 5, 6, 7}};
  in[0].FcpId.FcpLun = 0x0001000000000000ull;
  std::strcpy(reinterpret_cast<char*>(in[0].LUID.buffer), "luid");
  in[0].NodeState = 230;
  in[1] = in[0];
  in[1].Type = 4;

  std::vector<RM_NodeInfoEntry> wire(2), back(2);
  std::memset(wire.data(), 0x5A, sizeof(RM_NodeInfoEntry) * 2);
  // Zeros, unlike the 0x5A in wire: the swap skips the end of each entry, and those bytes must
  // already equal the zeros of the input for the last comparison to hold.
  std::memset(back.data(), 0, sizeof(RM_NodeInfoEntry) * 2);
  // The 100 extra bytes are less than one entry, so they must not lead to a third one being
  // swapped.
  EXPECT_EQ(SwapBindingData(wire.data(), in.data(), 2 * sizeof(RM_NodeInfoEntry) + 100), 1u);
  EXPECT_EQ(wire[0].Type, 0x02000000u);
  EXPECT_EQ(wire[0].ScsiId.nSCSITargetNumber, 0x78563412u);
  // All eight bytes are reversed: the 01 in second place from the top ends up second from the
  // bottom, giving 0x100.
  EXPECT_EQ(wire[0].FcpId.FcpLun, 0x0000000000000100ull);
  EXPECT_EQ(std::memcmp(wire[0].FcpId.PortWWN.wwn, in[0].FcpId.PortWWN.wwn, 8), 0) << "names pass unchanged";
  EXPECT_STREQ(wire[0].ScsiId.cOSDeviceName, "\\\\.\\Scsi0:");
  EXPECT_EQ(wire[1].nvmeDevice, 0x5A) << "bytes from 564 are not written";
  SwapBindingData(back.data(), wire.data(), 2 * sizeof(RM_NodeInfoEntry));
  EXPECT_EQ(std::memcmp(back.data(), in.data(), 2 * sizeof(RM_NodeInfoEntry)), 0);

  CoreServices noSwap;
  noSwap.noSwapSetting = [] { return true; };
  InstallCoreServices(noSwap);
  // wire[0] still holds the swapped 0x78563412, so reading 0x12345678 afterwards shows that the
  // entry was rewritten without a swap.
  SwapBindingData(wire.data(), in.data(), sizeof(RM_NodeInfoEntry));
  EXPECT_EQ(wire[0].ScsiId.nSCSITargetNumber, 0x12345678u) << "kept in host order";
}

}  // namespace
