// Stored persistent bindings over a simulated host: the filter driver's map
// of the miniport family (slots by WWPN or by board number, by driver
// generation), the port driver's store, and the agent's conversion of the
// map at start.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ModelLab.h"
#include "access/BindingStore.h"
#include "access/DriverBindings.h"
#include "access/MiniportBoards.h"
#include "access/UpperServices.h"
#include "boards/Registry.h"
#include "plat/registry.h"

namespace {

using namespace kvtaccess;
using modeltest::ModelLab;
namespace reg = plat::reg;
// Runs the stored-binding calls against a simulated registry and checks both the entries' results
// and the keys left behind. A test starts a two-board lab with a chosen driver version, may
// prepare slots with MakeSlot and StoreBinding, builds a node list with ListOf, makes the call and
// reads the results back out of that same list. The version and driver type decide where bindings
// are kept: in a slot found by WWPN, in a slot found by board number, or in the port driver's own
// key. Replaced UpperServices functions make adapters fail for the conversion tests.
constexpr reg::Hive kHklm = reg::Hive::LocalMachine;

// One row of a node list in short form. Type 1 names a target by D_ID, 2 by WWPN and 4 by WWNN;
// the three identifiers are all filled from name, whatever the type.
struct Binding {
  uint32_t type;
  uint32_t bus;
  uint32_t target;
  uint8_t name;  // last byte of the target's WWPN / WWNN, or the D_ID's low byte
};

// Builds the byte buffer the binding calls work on. With capacity 0 the count is the number of
// bindings, as a write needs; with a capacity it is the room offered to a read, which replaces it
// with the number found. At least one entry is allocated even for an empty list.
std::vector<uint8_t> ListOf(const std::vector<Binding>& bindings, uint32_t capacity = 0) {
  const uint32_t n = std::max<uint32_t>(capacity, static_cast<uint32_t>(bindings.size()));
  std::vector<uint8_t> bytes(kNodeListHeader + sizeof(RM_NodeInfoEntry) * std::max<uint32_t>(n, 1), 0);
  NodeListCount(bytes.data()) = capacity ? capacity : static_cast<uint32_t>(bindings.size());
  for (size_t i = 0; i < bindings.size(); ++i) {
    RM_NodeInfoEntry& e = NodeListEntries(bytes.data())[i];
    e.Type = bindings[i].type;
    e.ScsiId.nSCSIBusNumber = bindings[i].bus;
    e.ScsiId.nSCSITargetNumber = bindings[i].target;
    const uint8_t wwpn[8] = {0x50, 0x06, 0, 0, 0, 0, 0x01, bindings[i].name};
    const uint8_t wwnn[8] = {0x51, 0x06, 0, 0, 0, 0, 0x01, bindings[i].name};
    std::memcpy(e.FcpId.PortWWN.wwn, wwpn, 8);
    std::memcpy(e.FcpId.NodeWWN.wwn, wwnn, 8);
    e.FcpId.nFcpId = 0x010200u | bindings[i].name;
    // A marker that is none of the expected results, so an entry the call leaves untouched shows
    // up in the comparison.
    e.NodeState = 0xDEAD;
  }
  return bytes;
}

std::vector<uint32_t> Results(std::vector<uint8_t>& list) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < NodeListCount(list.data()); ++i) out.push_back(NodeListEntries(list.data())[i].NodeState);
  return out;
}

// Two single-port boards of the storport driver with this driver version.
simhw::Lab StoreLab(const std::string& version) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1).function(0, simhw::FunctionKind::Fc).driverVersion = version;
  b.fcAdapter("fc1", 0xF100, 1).function(0, simhw::FunctionKind::Fc).driverVersion = version;
  return b.build();
}

class BindingStore : public ModelLab {
 protected:
  void StartWith(const std::string& version) { ASSERT_EQ(Start(StoreLab(version)), 2u); }
  // Board numbers serve as SCSI port numbers here, as both boards have a single port. The name is
  // kept in wwns_ so the returned pointer outlives the call; board must be 0 or 1, the size of
  // that array.
  const uint8_t* Wwn(uint32_t board) {
    wwns_[board] = WwnAt(static_cast<int32_t>(board));
    return wwns_[board].data();
  }
  std::string Hex(uint32_t board) {
    Wwn(board);
    char t[17];
    // Each step writes two digits and a terminator, which the next step overwrites; the last one
    // ends the text at t[16].
    for (int i = 0; i < 8; ++i) std::snprintf(t + 2 * i, 3, "%02x", wwns_[board][i]);
    return t;
  }
  static std::string Slot(const char* name) { return std::string(kFilterMapKey) + "\\" + name; }
  static void MakeSlot(const char* name, const std::string& wwpnText) {
    reg::Key k;
    ASSERT_EQ(reg::createKey(kHklm, Slot(name), reg::kAllAccess, k), 0u);
    if (!wwpnText.empty()) {
      // The length 16 leaves out the terminator, so wwpnText must have at least 16 characters when
      // it is not empty.
      ASSERT_EQ(reg::setValue(k, "WWPN", reg::kSz, wwpnText.data(), 16), 0u);
    }
  }
  // scsiId packs the bus into the upper 16 bits and the target into the lower: bus 1, target 5 is
  // 0x10005.
  static void StoreBinding(const char* slot, const std::string& key, uint32_t scsiId) {
    ASSERT_EQ(reg::setDword(kHklm, Slot(slot) + "\\ScsiMap\\" + key, "ScsiID", scsiId), 0u);
  }
  static std::optional<uint32_t> ScsiId(const char* slot, const std::string& key) {
    return reg::getDword(kHklm, Slot(slot) + "\\ScsiMap\\" + key, "ScsiID");
  }
  static std::optional<uint32_t> NumOfPorts(const char* slot) {
    return reg::getDword(kHklm, Slot(slot) + "\\ScsiMap", "NumOfPorts");
  }
  // Overrides the driver type in the board table that the start has filled, so it has to come
  // after StartWith.
  static void SetDriverType(uint32_t board, int32_t type) {
    boards::Update([&](boards::Table& t) {
      t.Slot(board).driver.typeStatus = 0;
      t.Slot(board).driver.type = type;
    });
  }

  std::array<modeltest::Wwn, 2> wwns_{};
};

// ---- driver generation ----

struct GenerationRow {
  const char* version;
  int32_t type;
  int keyed;
};
class DriverGeneration : public BindingStore, public ::testing::WithParamInterface<GenerationRow> {};

TEST_P(DriverGeneration, DecidesHowTheSlotIsFound) {
  StartWith(GetParam().version);
  SetDriverType(0, GetParam().type);
  EXPECT_EQ(IsWwpnKeyedFilterMap(0), GetParam().keyed);
}

// The version limit depends on the type. For type 2 it lies between x-1.02 and x-1.03, for type 0
// between x-5.19 and x-5.20; rows on both sides of each limit catch a comparison that is off by
// one.
INSTANTIATE_TEST_SUITE_P(Table, DriverGeneration,
                         ::testing::Values(GenerationRow{"x-1.02", 2, 0}, GenerationRow{"x-1.03", 2, 1},
                                           GenerationRow{"x-2.00", 12, 1}, GenerationRow{"14.2.0.4", 2, 1},
                                           GenerationRow{"x-5.19", 0, 0}, GenerationRow{"x-5.20", 0, 1}));

// ---- the filter map ----

TEST_F(BindingStore, AWwpnKeyedDriversFirstBindingMakesSlot00WithItsWwpn) {
  StartWith("x-1.03");
  auto list = ListOf({{2, 1, 5, 0x11}});
  // The first argument is 0 in all these calls, also for board 1; the WWPN picks the board.
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), list.data()), 0u);
  EXPECT_EQ(Results(list), (std::vector<uint32_t>{0}));
  EXPECT_EQ(ScsiId("00", "WWPN5006000000000111"), 0x10005u);
  EXPECT_EQ(NumOfPorts("00"), 1u);
  reg::Key slot;
  ASSERT_EQ(reg::openKey(kHklm, Slot("00"), reg::kRead, slot), 0u);
  char text[32] = {};
  uint32_t type = 0, size = sizeof text;
  ASSERT_EQ(reg::queryValue(slot, "WWPN", &type, text, &size), 0u);
  EXPECT_EQ(type, reg::kSz);
  EXPECT_STREQ(text, Hex(0).c_str());

  auto read = ListOf({}, 4);
  ASSERT_EQ(GetStoredPersistentBindings(0, Wwn(0), read.data()), 0u);
  ASSERT_EQ(NodeListCount(read.data()), 1u);
  const RM_NodeInfoEntry& e = NodeListEntries(read.data())[0];
  EXPECT_EQ(e.Type, 2u);
  EXPECT_EQ(e.ScsiId.nSCSIBusNumber, 1u);
  EXPECT_EQ(e.ScsiId.nSCSITargetNumber, 5u);
  EXPECT_EQ(e.FcpId.PortWWN.wwn[7], 0x11);

  auto other = ListOf({}, 4);
  ASSERT_EQ(GetStoredPersistentBindings(0, Wwn(1), other.data()), 0u);
  EXPECT_EQ(NodeListCount(other.data()), 0u) << "board 1 has no slot of its WWPN";
}

TEST_F(BindingStore, ANewSlotTakesTheNumberAfterTheHighest) {
  StartWith("x-1.03");
  // Slot 03 belongs to a WWPN of neither board. The new slot becomes 04, not the free 00, and a
  // key that is no number does not disturb the search for the highest.
  MakeSlot("03", "1000001f2b999999");
  MakeSlot("notaslot", "");
  auto list = ListOf({{4, 0, 7, 0x22}});
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(1), list.data()), 0u);
  EXPECT_EQ(ScsiId("04", "WWNN5106000000000122"), 7u);
  EXPECT_EQ(reg::getString(kHklm, Slot("04"), "WWPN"), Hex(1));
}

TEST_F(BindingStore, AnOlderDriverUsesTheSlotNumberedLikeTheBoard) {
  StartWith("x-1.02");
  // The WWPN in the slot is not board 1's, and the read below finds the slot all the same, because
  // only the number counts.
  MakeSlot("01", "1000001f2b999999");
  StoreBinding("01", "D_ID010203", 0x20003);
  auto read = ListOf({}, 4);
  ASSERT_EQ(GetStoredPersistentBindings(0, Wwn(1), read.data()), 0u);
  ASSERT_EQ(NodeListCount(read.data()), 1u);
  EXPECT_EQ(NodeListEntries(read.data())[0].Type, 1u);
  EXPECT_EQ(NodeListEntries(read.data())[0].FcpId.nFcpId, 0x010203u);
  EXPECT_EQ(NodeListEntries(read.data())[0].ScsiId.nSCSIBusNumber, 2u);

  auto none = ListOf({}, 4);
  ASSERT_EQ(GetStoredPersistentBindings(0, Wwn(0), none.data()), 0u);
  EXPECT_EQ(NodeListCount(none.data()), 0u) << "no slot 00";
  auto list = ListOf({{2, 0, 1, 0x33}});
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), list.data()), 0u);
  EXPECT_EQ(ScsiId("00", "WWPN5006000000000133"), 1u);
  EXPECT_FALSE(reg::getString(kHklm, Slot("00"), "WWPN")) << "older drivers do not read it";
}

// Per-entry results of a write, against the request and the stored slot
// (slot 00 of board 0 holds "WWPN...0144" at bus 0 target 9 and a key
// "WWPN...0155" with "ScsiID" at 0:10).
struct WriteRow {
  const char* what;
  std::vector<Binding> request;
  // Entry i belongs to entry i of the request; the call itself returns 0 even when entries are
  // refused.
  std::vector<uint32_t> results;
};
class StoreWrites : public BindingStore, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(StoreWrites, GiveEachEntryItsResult) {
  StartWith("x-1.03");
  MakeSlot("00", Hex(0));
  StoreBinding("00", "WWPN5006000000000144", 9);
  StoreBinding("00", "WWPN5006000000000155", 10);
  reg::setDword(kHklm, Slot("00") + "\\ScsiMap", "NumOfPorts", 2);
  auto list = ListOf(GetParam().request);
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), list.data()), 0u);
  EXPECT_EQ(Results(list), GetParam().results) << GetParam().what;
}

// Codes seen here: 17 bus out of range, 18 target out of range, 4 type not accepted, 20 SCSI id
// taken, 1 target already bound. An id is taken only by a binding of the same type: at 0:9, held
// by a stored WWPN, a further WWPN gets 20 and a D_ID gets 0. In the last row name 0x55 is already
// stored at target 10, so asking for target 11 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreWrites,
    ::testing::Values(WriteRow{"a WWPN and a WWNN share a SCSI id", {{2, 0, 1, 1}, {4, 0, 1, 2}}, {0, 0}},
                      WriteRow{"two WWPN bindings may not", {{2, 0, 1, 1}, {2, 0, 1, 2}}, {0, 20}},
                      WriteRow{"bus 8", {{2, 8, 1, 1}}, {17}}, WriteRow{"target 128", {{2, 0, 128, 1}}, {18}},
                      WriteRow{"type 3", {{3, 0, 1, 1}}, {4}},
                      WriteRow{"a stored binding takes the id", {{2, 0, 9, 1}, {1, 0, 9, 1}}, {20, 0}},
                      WriteRow{"the target is bound already", {{2, 0, 11, 0x55}}, {1}}));

TEST_F(BindingStore, AD_IdWiderThan24BitsIsRefusedAndNothingIsStored) {
  StartWith("x-1.03");
  MakeSlot("00", Hex(0));
  auto list = ListOf({{1, 0, 1, 0x02}, {1, 0, 2, 0x03}});
  // The value exceeds 0xFFFFFF. Cut to 24 bits it would have become D_ID010202, which must not
  // appear; the second entry is still stored, as one refused entry does not stop the rest.
  NodeListEntries(list.data())[0].FcpId.nFcpId = 0x01010202;
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), list.data()), 0u);
  EXPECT_EQ(Results(list), (std::vector<uint32_t>{4, 0}));
  EXPECT_EQ(reg::subkeyNames(kHklm, Slot("00") + "\\ScsiMap"), (std::vector<std::string>{"D_ID010203"}));
  EXPECT_EQ(NumOfPorts("00"), 1u);
}

TEST_F(BindingStore, NumOfPortsCountsTheStoredAndTheNewKeys) {
  StartWith("x-1.03");
  MakeSlot("00", Hex(0));
  // StoreBinding writes no NumOfPorts, so the value has to come from counting keys: one present
  // plus two new makes 3.
  StoreBinding("00", "WWPN5006000000000144", 9);
  auto list = ListOf({{2, 0, 1, 1}, {1, 0, 1, 2}});
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), list.data()), 0u);
  EXPECT_EQ(NumOfPorts("00"), 3u);
  EXPECT_EQ(ScsiId("00", "D_ID010202"), 1u);
}

TEST_F(BindingStore, RemovingNeedsTheStoredScsiId) {
  StartWith("x-1.03");
  auto list = ListOf({{2, 1, 5, 0x11}, {4, 0, 6, 0x22}});
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), list.data()), 0u);
  ASSERT_EQ(NumOfPorts("00"), 2u);
  // The first entry has the right WWPN but target 6 in place of 5, the second was never stored;
  // both answer 26.
  auto wrong = ListOf({{2, 1, 6, 0x11}, {1, 0, 6, 0x77}});
  ASSERT_EQ(RemoveStoredPersistentBinding(0, Wwn(0), wrong.data()), 0u);
  EXPECT_EQ(Results(wrong), (std::vector<uint32_t>{26, 26}));
  EXPECT_EQ(ScsiId("00", "WWPN5006000000000111"), 0x10005u) << "kept";
  auto right = ListOf({{2, 1, 5, 0x11}});
  ASSERT_EQ(RemoveStoredPersistentBinding(0, Wwn(0), right.data()), 0u);
  EXPECT_EQ(Results(right), (std::vector<uint32_t>{0}));
  EXPECT_FALSE(reg::keyExists(kHklm, Slot("00") + "\\ScsiMap\\WWPN5006000000000111"));
  EXPECT_EQ(NumOfPorts("00"), 1u);

  auto noSlot = ListOf({{2, 1, 5, 0x11}});
  ASSERT_EQ(RemoveStoredPersistentBinding(0, Wwn(1), noSlot.data()), 0u);
  EXPECT_EQ(Results(noSlot), (std::vector<uint32_t>{26}));
}

TEST_F(BindingStore, RemovingAllKeepsOtherKeysAndAShortListCountsOn) {
  StartWith("x-1.03");
  MakeSlot("00", Hex(0));
  for (uint8_t i = 0; i < 3; ++i) StoreBinding("00", "WWPN50060000000001a" + std::to_string(i), i);
  StoreBinding("00", "Other", 1);
  reg::setDword(kHklm, Slot("00") + "\\ScsiMap", "NumOfPorts", 3);
  auto shortList = ListOf({}, 2);
  // Room for two of three bindings answers 7 and sets the count to 3, so a caller learns the size
  // to ask with next.
  EXPECT_EQ(GetStoredPersistentBindings(0, Wwn(0), shortList.data()), 7u);
  EXPECT_EQ(NodeListCount(shortList.data()), 3u);
  ASSERT_EQ(RemoveAllStoredPersistentBindings(0, Wwn(0)), 0u);
  EXPECT_EQ(reg::subkeyNames(kHklm, Slot("00") + "\\ScsiMap"), (std::vector<std::string>{"Other"}));
  EXPECT_EQ(NumOfPorts("00"), 0u);
}

// ---- the port driver's store ----

TEST_F(BindingStore, ThePortDriverStoreKeepsWwpnBindingsOnBusZero) {
  StartWith("14.2.0.4");
  // Type 0 with this version selects the port driver's store; the generation table has the same
  // version with type 2 on the filter map.
  SetDriverType(0, 0);
  // In order: bus 1 gives 17, the D_ID and WWNN entries 4, target 128 gives 18, the fifth entry is
  // stored, and the sixth wants the same target 5 and gets 20.
  auto list = ListOf({{2, 1, 1, 1}, {1, 0, 2, 2}, {4, 0, 3, 3}, {2, 0, 128, 4}, {2, 0, 5, 5}, {2, 0, 5, 6}});
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), list.data()), 0u);
  EXPECT_EQ(Results(list), (std::vector<uint32_t>{17, 4, 4, 18, 0, 20}));
  const MiniportBoardEntry e = MiniportBoard(0);
  // This store has a key per PCI bus and slot, and a binding is a value in it: the WWPN's 16
  // digits as name, the target as data.
  const std::string key = std::string(kPortDriverServiceKey) + "\\Bus" + std::to_string(e.pciBus) + "Slot" +
                          std::to_string(e.pciSlot) + "\\ScsiMap";
  EXPECT_EQ(reg::getDword(kHklm, key, "5006000000000105"), 5u);
  ASSERT_EQ(reg::setDword(kHklm, key, "500600000000010A", 7), 0u);  // either case is read

  // Name 5 is already bound to target 5, so 1; target 7 is taken by the value written straight
  // into the registry, so 20.
  auto again = ListOf({{2, 0, 6, 5}, {2, 0, 7, 8}});
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), again.data()), 0u);
  EXPECT_EQ(Results(again), (std::vector<uint32_t>{1, 20}));

  auto read = ListOf({}, 4);
  ASSERT_EQ(GetStoredPersistentBindings(0, Wwn(0), read.data()), 0u);
  ASSERT_EQ(NodeListCount(read.data()), 2u);
  EXPECT_EQ(NodeListEntries(read.data())[1].FcpId.PortWWN.wwn[7], 0x0A);
  EXPECT_EQ(NodeListEntries(read.data())[1].ScsiId.nSCSITargetNumber, 7u);

  auto remove = ListOf({{2, 0, 6, 5}, {2, 0, 5, 5}});
  ASSERT_EQ(RemoveStoredPersistentBinding(0, Wwn(0), remove.data()), 0u);
  EXPECT_EQ(Results(remove), (std::vector<uint32_t>{26, 0}));
  ASSERT_EQ(RemoveAllStoredPersistentBindings(0, Wwn(0)), 0u);
  uint32_t subkeys = 0, values = 0;
  reg::Key map;
  ASSERT_EQ(reg::openKey(kHklm, key, reg::kRead, map), 0u);
  ASSERT_EQ(reg::queryInfo(map, &subkeys, &values), 0u);
  EXPECT_EQ(values, 0u);
}

// The port driver's store holds WWPN bindings only: a D_ID or WWNN entry
// names none of them, whatever its WWPN field holds.
TEST_F(BindingStore, ThePortDriverStoreRemovesOnlyWwpnEntries) {
  StartWith("14.2.0.4");
  SetDriverType(0, 0);
  auto stored = ListOf({{2, 0, 5, 5}});
  ASSERT_EQ(SetStoredPersistentBinding(0, Wwn(0), stored.data()), 0u);
  ASSERT_EQ(Results(stored), (std::vector<uint32_t>{0}));
  const MiniportBoardEntry e = MiniportBoard(0);
  const std::string key = std::string(kPortDriverServiceKey) + "\\Bus" + std::to_string(e.pciBus) + "Slot" +
                          std::to_string(e.pciSlot) + "\\ScsiMap";

  // Same WWPN, bus and target as the stored binding; only the type differs, so a match on the WWPN
  // field alone would delete it.
  auto remove = ListOf({{1, 0, 5, 5}, {4, 0, 5, 5}, {3, 0, 5, 5}});
  ASSERT_EQ(RemoveStoredPersistentBinding(0, Wwn(0), remove.data()), 0u);
  EXPECT_EQ(Results(remove), (std::vector<uint32_t>{26, 26, 26}));
  EXPECT_EQ(reg::getDword(kHklm, key, "5006000000000105"), 5u) << "kept";
}

TEST_F(BindingStore, AWwnThatIsNoLocalBoardIs3) {
  StartWith("x-1.03");
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x42};
  auto list = ListOf({{2, 0, 1, 1}});
  // Here the call as a whole fails with 3, whereas a known board without a slot gives 0 and an
  // empty list.
  EXPECT_EQ(GetStoredPersistentBindings(0, unknown, list.data()), 3u);
  EXPECT_EQ(SetStoredPersistentBinding(0, unknown, list.data()), 3u);
  EXPECT_EQ(RemoveAllStoredPersistentBindings(0, unknown), 3u);
}

// ---- the agent's conversion ----

TEST_F(BindingStore, TheConversionGivesSlotsTheirWwpnAndDropsOnlyBoardsThatAreGone) {
  StartWith("x-1.03");
  MakeSlot("00", "");                 // board 0: gets its WWPN
  MakeSlot("01", "");                 // board 1: cannot be opened now
  StoreBinding("01", "WWPN5006000000000111", 1);
  MakeSlot("05", "");                 // no board 5: deleted with its bindings
  StoreBinding("05", "WWPN5006000000000122", 2);
  MakeSlot("06", "");                 // no board 6: deleted too (same index)
  MakeSlot("07", "1000001f2b999999");  // has a WWPN: left as it is
  MakeSlot("x1", "");
  reg::setDword(kHklm, std::string(kFilterMapKey) + "\\01\\ScsiMap", "Flag", 1);

  // The HBA API index may differ from the board number, and openLocalAdapter receives the index,
  // so board 1 is translated first.
  const int32_t failing = GetHbaapiBoardNumber(1);
  ASSERT_GE(failing, 0);
  UpperServices u;
  u.openLocalAdapter = [failing](uint32_t index, uint32_t* handle) -> int32_t {
    if (static_cast<int32_t>(index) == failing) {
      *handle = 0;
      return 3;
    }
    return core::OpenLocalAdapter(index, handle);
  };
  InstallUpperServices(u);

  // One run reports its kinds of change as combined flags: slot 00 gained a WWPN, 05 and 06 were
  // deleted. Slot 01, whose board exists but does not open, adds none.
  EXPECT_EQ(ConvertFilterMapToWwpn(), kConvertedWwpn | kConvertedDeletedSlot);
  EXPECT_EQ(reg::getString(kHklm, Slot("00"), "WWPN"), Hex(0));
  EXPECT_EQ(ScsiId("01", "WWPN5006000000000111"), 1u) << "a transient failure keeps the bindings";
  EXPECT_FALSE(reg::getString(kHklm, Slot("01"), "WWPN"));
  EXPECT_FALSE(reg::keyExists(kHklm, Slot("05")));
  // With 05 gone, 06 moves to its place in the key enumeration, and a walk that stepped on after a
  // deletion would miss it.
  EXPECT_FALSE(reg::keyExists(kHklm, Slot("06")));
  EXPECT_TRUE(reg::keyExists(kHklm, Slot("07")));
  EXPECT_TRUE(reg::keyExists(kHklm, Slot("x1")));
  // Slot 01 is still without a WWPN and fails again, but an unsuccessful try is no change.
  EXPECT_EQ(ConvertFilterMapToWwpn(), 0u) << "nothing left to do";
}

// Board 1 is in the local adapter table but its HBA API adapter cannot be
// reached now: its slot and bindings stay, without a "WWPN".
enum class Unreachable { NoHbaApiAdapter, OpenFails, ReadFails };
std::string UnreachableName(const ::testing::TestParamInfo<Unreachable>& info) {
  switch (info.param) {
    case Unreachable::NoHbaApiAdapter: return "NoHbaApiAdapter";
    case Unreachable::OpenFails: return "OpenFails";
    case Unreachable::ReadFails: return "ReadFails";
  }
  return "";
}
class ConversionOfAPresentBoard : public BindingStore, public ::testing::WithParamInterface<Unreachable> {};

TEST_P(ConversionOfAPresentBoard, KeepsItsSlotWhenItsAdapterCannotBeRead) {
  StartWith("x-1.03");
  MakeSlot("01", "");
  StoreBinding("01", "WWPN5006000000000111", 1);
  reg::setDword(kHklm, std::string(kFilterMapKey) + "\\01\\ScsiMap", "Flag", 1);
  const int32_t index = GetHbaapiBoardNumber(1);
  ASSERT_GE(index, 0);
  UpperServices u;
  switch (GetParam()) {
    case Unreachable::NoHbaApiAdapter:  // e.g. the HBA API did not load at start
      // Board 1 alone loses its HBA API index; -1 means there is none.
      u.getHbaapiBoardNumber = [](int32_t board) { return board == 1 ? -1 : core::GetHbaapiBoardNumber(board); };
      break;
    case Unreachable::OpenFails:
      u.openLocalAdapter = [index](uint32_t i, uint32_t* handle) -> int32_t {
        *handle = 0;
        return static_cast<int32_t>(i) == index ? 3 : core::OpenLocalAdapter(i, handle);
      };
      break;
    case Unreachable::ReadFails:
      // Reading the port attributes fails for whichever adapter is asked; slot 01 is the only slot
      // here, so the failure need not be tied to an index.
      u.getAdapterPortAttributes = [](uint32_t, uint32_t, HBA_PortAttributes*) { return 2u; };
      break;
  }
  InstallUpperServices(u);

  // No flag at all: the slot was neither given a WWPN nor deleted.
  EXPECT_EQ(ConvertFilterMapToWwpn(), 0u);
  EXPECT_EQ(ScsiId("01", "WWPN5006000000000111"), 1u);
  EXPECT_EQ(reg::getDword(kHklm, Slot("01") + "\\ScsiMap", "Flag"), 1u);
  EXPECT_FALSE(reg::getString(kHklm, Slot("01"), "WWPN"));
}

INSTANTIATE_TEST_SUITE_P(Table, ConversionOfAPresentBoard,
                         ::testing::Values(Unreachable::NoHbaApiAdapter, Unreachable::OpenFails,
                                           Unreachable::ReadFails),
                         UnreachableName);

TEST_F(BindingStore, TheConversionOfAMissingMapIsNothing) {
  StartWith("x-1.03");
  EXPECT_EQ(ConvertFilterMapToWwpn(), 0u);
}

}  // namespace
