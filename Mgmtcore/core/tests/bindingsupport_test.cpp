// Binding support settings in the configuration over a simulated host: the
// reads and stores by driver type, the slot's "Flag", the move of the LUN
// masks when the binding kind changes, and the binding capability.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "ModelLab.h"
#include "access/BindingStore.h"
#include "access/BindingSupport.h"
#include "access/CoreServices.h"
#include "access/DriverParamStrings.h"
#include "access/MiniportBoards.h"
#include "boards/Registry.h"
#include "plat/registry.h"
#include "simhw/Host.h"

namespace {

using namespace kvtaccess;
using modeltest::ModelLab;
namespace reg = plat::reg;
// Checks ReadBindingSupport, StoreBindingSupport and GetBindingCapability on one simulated FC
// adapter, board 0. The driver type in the board table decides where the setting lives, so a test
// that needs a certain type sets it before the call. Inputs are placed in the simulated driver's
// parameters or straight in the registry. Results are then read back from the registry rather than
// through the code under test.
constexpr reg::Hive kLocalMachine = reg::Hive::LocalMachine;

simhw::Lab SupportLab() {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", 0xF100, 1).targets(0, 2, 1);
  return b.build();
}

// Changes the value the simulated driver runs with. What a store leaves behind is read separately,
// from the registry, by AdapterParameters().
void DriverParam(const char* name, uint32_t value) {
  simhw::updateBoardState(0, [&](nlohmann::json& s) { s["driverParams"][name] = value; });
}
std::string BoardKey() { return PortDriverBoardKey(0); }

class BindingSupport : public ModelLab {
 public:
  void SetUp() override {
    // Exactly one board must be found, since the helpers and tests address it as index 0.
    ASSERT_EQ(Start(SupportLab()), 1u);
    wwn_ = WwnAt(0);
  }
  const uint8_t* Wwn() { return wwn_.data(); }
  std::string Hex() { return AdapterKeyName(wwn_.data()); }
  static void SetDriverType(int32_t type) {
    boards::Update([&](boards::Table& t) {
      // Status and type change in one update, so no earlier status stays beside the new type.
      t.Slot(0).driver.typeStatus = 0;
      t.Slot(0).driver.type = type;
    });
  }
  // The adapter's own slot 00 with this "Flag".
  void MakeSlot(std::optional<uint32_t> flag) {
    reg::Key k;
    ASSERT_EQ(reg::createKey(kLocalMachine, FilterMapSlotKey(0), reg::kAllAccess, k), 0u);
    ASSERT_EQ(reg::setValue(k, "WWPN", reg::kSz, Hex().data(), 16), 0u);
    // The map key is created even when no flag is given, which keeps "slot without Flag" distinct
    // from "no slot".
    ASSERT_EQ(reg::createKey(kLocalMachine, FilterMapScsiMapKey(0), reg::kAllAccess, k), 0u);
    if (flag) {
      ASSERT_EQ(reg::setDword(kLocalMachine, FilterMapScsiMapKey(0), "Flag", *flag), 0u);
    }
  }
  // The adapter's persistent parameter string of its driver.
  std::optional<std::string> AdapterParameters() {
    char service[16] = {};
    // A failed service lookup gives the same empty result as a missing value, so a test expecting
    // nullopt should first see a string here.
    if (GetDriverServiceName(0, service) != 0) return std::nullopt;
    return reg::getString(kLocalMachine, std::string("System\\CurrentControlSet\\Services\\") + service + "\\Parameters\\" + Hex(),
                          "Parameters");
  }

  modeltest::Wwn wwn_{};
};

// ---- reading ----

struct ReadRow {
  const char* what;
  int32_t type;
  std::function<void(BindingSupport&)> setup;
  // Bit 0x1000 is automap; the low bits are the kind: 1 for D_ID, 2 for WWPN, 4 for WWNN.
  uint32_t support;
  uint32_t status;
};
class ReadSupport : public BindingSupport, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(ReadSupport, FromWhereTheDriverTypeKeepsIt) {
  SetDriverType(GetParam().type);
  GetParam().setup(*this);
  // The odd start value proves that rows expecting 0 had it written, including the failing row
  // with AutoMap 7.
  uint32_t support = 0xDEAD;
  EXPECT_EQ(ReadBindingSupport(0, Wwn(), &support), GetParam().status) << GetParam().what;
  EXPECT_EQ(support, GetParam().support) << GetParam().what;
}

// For the miniport, AutoMap 1 reads as WWNN (0x1004) and 3 as D_ID (0x1001), while 0 means no
// binding. Without any Automap value the port driver counts as automapping. An invalid parameter
// gives status 1, yet HardAddress 2 still reports 0x2 where AutoMap 7 reports 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadSupport,
    ::testing::Values(
        ReadRow{"port driver, no Automap anywhere", 0, [](BindingSupport&) {}, 0x1002, 0},
        ReadRow{"port driver, service key 0", 0,
                [](BindingSupport&) { reg::setDword(kLocalMachine, kPortDriverServiceKey, "Automap", 0); }, 0x2, 0},
        ReadRow{"port driver, board key before service key", 0,
                [](BindingSupport&) {
                  // The two keys disagree on purpose: the service key alone would give 0x2, so
                  // 0x1002 shows that the board key wins.
                  reg::setDword(kLocalMachine, kPortDriverServiceKey, "Automap", 0);
                  reg::setDword(kLocalMachine, BoardKey(), "Automap", 1);
                },
                0x1002, 0},
        ReadRow{"miniport AutoMap 0", 2, [](BindingSupport&) { DriverParam("AutoMap", 0); }, 0, 0},
        ReadRow{"miniport AutoMap 1", 12, [](BindingSupport&) { DriverParam("AutoMap", 1); }, 0x1004, 0},
        ReadRow{"miniport AutoMap 3", 2, [](BindingSupport&) { DriverParam("AutoMap", 3); }, 0x1001, 0},
        ReadRow{"miniport AutoMap 7", 2, [](BindingSupport&) { DriverParam("AutoMap", 7); }, 0, 1},
        ReadRow{"NDIS D_ID, no slot", 1, [](BindingSupport&) { DriverParam("HardAddress", 1); }, 0x1001, 0},
        ReadRow{"NDIS WWNN, Flag bit 0 clear", 1,
                [](BindingSupport& t) {
                  DriverParam("MapNodeName", 1);
                  // 0x6 has other bits set but bit 0 clear, so the missing 0x1000 in the result
                  // shows that bit 0 alone carries automap.
                  t.MakeSlot(0x6);
                },
                0x4, 0},
        ReadRow{"NDIS WWPN, slot without Flag", 1, [](BindingSupport& t) { t.MakeSlot(std::nullopt); }, 0x1002, 0},
        ReadRow{"NDIS HardAddress 2", 1, [](BindingSupport&) { DriverParam("HardAddress", 2); }, 0x2, 1}));

// ---- storing ----

// (A parameter set to the driver's default leaves the adapter's string; the
// simulated driver's defaults of "AutoMap" and "HardAddress" are 0.)
TEST_F(BindingSupport, StoringWwpnWithAutomapSetsTheParameterAndTheFlag) {
  // The value is split over two places: kind 2 becomes AutoMap=2 in the parameter string, and
  // 0x1000 becomes bit 0 of "Flag".
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0x1002), 0u);
  EXPECT_EQ(AdapterParameters(), "AutoMap=2;");
  EXPECT_EQ(reg::getDword(kLocalMachine, FilterMapScsiMapKey(0), "Flag"), 1u);
  EXPECT_EQ(reg::getString(kLocalMachine, FilterMapSlotKey(0), "WWPN"), Hex()) << "a new slot gets its WWPN";
}

TEST_F(BindingSupport, StoringNoneClearsOnlyBitZeroOfTheFlag) {
  // Starting from 7 makes the neighbouring bits visible: clearing bit 0 leaves 6.
  MakeSlot(0x7);
  // A value other than the default has to be stored first, or there would be no string whose
  // removal could be seen.
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0x1002), 0u);
  ASSERT_EQ(AdapterParameters(), "AutoMap=2;");
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0), 0u);
  EXPECT_EQ(AdapterParameters(), std::nullopt) << "back to the default";
  EXPECT_EQ(reg::getDword(kLocalMachine, FilterMapScsiMapKey(0), "Flag"), 6u);
  // 0x1003 names two kinds at once, D_ID and WWPN, and is refused with 4.
  EXPECT_EQ(StoreBindingSupport(0, Wwn(), 0x1003), 4u);
}

TEST_F(BindingSupport, AChangeOfKindMovesTheLunMasksAndAChangeFromNoneDoesNot) {
  MakeSlot(0x1);
  const simhw::Target& target = AtScsiPort(0).fc.targets[0];
  // The same target has one mask key per kind, named by its WWPN or by its port ID in six hex
  // digits; 0x010203 would give D_ID010203.
  const std::string wwpnKey = FilterMapScsiMapKey(0) + "\\WWPN" + AdapterKeyName(target.wwpn.data());
  ASSERT_EQ(reg::setDword(kLocalMachine, wwpnKey, "Flag", 1), 0u);
  char did[16];
  std::snprintf(did, sizeof did, "D_ID%06x", target.portId);
  const std::string didKey = FilterMapScsiMapKey(0) + "\\" + did;

  DriverParam("AutoMap", 0);  // none in effect
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0x1001), 0u);
  EXPECT_FALSE(reg::keyExists(kLocalMachine, didKey)) << "from none nothing moves";

  // The old kind comes from the driver's parameter. The same 0x1001 is stored as before, so this
  // line alone makes the masks move from the WWPN key to the D_ID key.
  DriverParam("AutoMap", 2);  // WWPN
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0x1001), 0u);
  EXPECT_EQ(reg::getDword(kLocalMachine, didKey, "Flag"), 1u);
}

TEST_F(BindingSupport, ThePortDriverStoresOnlyAutomap) {
  SetDriverType(0);
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0x1000), 0u);
  EXPECT_EQ(reg::getDword(kLocalMachine, BoardKey(), "Automap"), 1u);
  // Turning automap off writes a 0 instead of removing the value, because a missing value would
  // read as on.
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0), 0u);
  EXPECT_EQ(reg::getDword(kLocalMachine, BoardKey(), "Automap"), 0u);
  // Reading reports 0x1002 for this driver, but storing that value fails: a kind is not accepted
  // here, even WWPN.
  EXPECT_EQ(StoreBindingSupport(0, Wwn(), 0x1002), 4u);
}

TEST_F(BindingSupport, TheNdisDriverStoresTheKindAsTwoParameters) {
  SetDriverType(1);
  ASSERT_EQ(StoreBindingSupport(0, Wwn(), 0x1004), 0u);
  EXPECT_EQ(AdapterParameters(), "MapNodeName=1;");
  // No slot existed before the store, so the flag also shows that the store creates the slot's
  // keys.
  EXPECT_EQ(reg::getDword(kLocalMachine, FilterMapScsiMapKey(0), "Flag"), 1u);
  EXPECT_EQ(StoreBindingSupport(0, Wwn(), 0x3), 4u);
}

// ---- capability ----

struct CapabilityRow {
  int32_t type;
  int featureStatus;
  uint32_t feature;
  uint32_t status;
  uint32_t capability;
};
class Capability : public BindingSupport, public ::testing::WithParamInterface<CapabilityRow> {};

TEST_P(Capability, ByDriverFamilyAndFeature) {
  SetDriverType(GetParam().type);
  CoreServices s;
  const CapabilityRow row = GetParam();
  // The row is captured by value, so the hook does not depend on a local of the test body.
  s.intGetHbaFeature = [row](const uint8_t*, uint32_t tag, uint32_t* value) {
    if (tag != kFeatureTargetMap) return 2;
    // The value is delivered on success alone; a failing query leaves the caller's variable as it
    // was.
    if (row.featureStatus == 0) *value = row.feature;
    return row.featureStatus;
  };
  InstallCoreServices(s);
  uint32_t capability = 0;
  EXPECT_EQ(GetBindingCapability(0, Wwn(), &capability), row.status);
  EXPECT_EQ(capability, row.capability);
}

// 0x3007 holds all three kinds (1 + 2 + 4) above 0x3000, and the port driver gets WWPN alone,
// 0x3002. A query that fails with 2 still counts as capable, whereas a feature that reads 0 gives
// status 251 and no capability.
INSTANTIATE_TEST_SUITE_P(Table, Capability,
                         ::testing::Values(CapabilityRow{2, 0, 1, 0, 0x3007}, CapabilityRow{14, 2, 0, 0, 0x3007},
                                           CapabilityRow{0, 0, 1, 0, 0x3002}, CapabilityRow{2, 0, 0, 251, 0}));

}  // namespace
