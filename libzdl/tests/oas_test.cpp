// Optimized-access LUNs on the simulated drivers (the table of pairs, the
// pair lists by WWPN and by SCSI address, the settings and their status
// codes) and in the registry store under the driver's Parameters key.
#include <functional>

#include "ZdlLab.h"
#include "plat/registry.h"
#include "simhw/Fabric.h"
#include "simhw/Storage.h"

using namespace zdltest;
using simhw::faults::Step;
using simhw::storage::OasPair;
namespace reg = plat::reg;

namespace {

constexpr uint32_t kPairByAddress = 0x8000014A;
constexpr uint32_t kTable = 0x8000014B;
constexpr uint32_t kPairByWwpn = 0x8000014C;
constexpr uint32_t kSetV2 = 0x8000014D;
constexpr uint32_t kSetV3 = 0x8000014E;
constexpr uint32_t kTableV2 = 0x8000014F;

const simhw::Wwn kOasPort{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x11, 0x22, 0x33};
const simhw::Wwn kPort1{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x11, 0x22, 0x44};
const simhw::Wwn kInitiator{0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0xcc};
const simhw::Wwn kOasTarget0{0x30, 0x00, 0x1f, 0x2b, 0x60, 0x60, 0x22, 0x0d};
const simhw::Wwn kOasTarget1{0x30, 0x00, 0x1f, 0x2b, 0x61, 0x60, 0x22, 0x0e};
const simhw::Wwn kOasUnknown{0x30, 0x00, 0x1f, 0x2b, 0x6f, 0x00, 0x00, 0x01};
const simhw::Wwn kOasVport{0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x0c, 0x01};
const char kParameters[] = "SYSTEM\\CurrentControlSet\\Services\\kvtfc\\Parameters";

// What an entry says, in one comparable line.
struct Seen {
  uint64_t osLun, fcLun;
  unsigned lunState, oasState, priority;
  simhw::Wwn initiator, target;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& e) {
  return os << "osLun " << e.osLun << " fcLun 0x" << std::hex << e.fcLun << std::dec << " lunState " << e.lunState
            << " oasState " << e.oasState << " priority " << e.priority << " " << simhw::wwnText(e.initiator) << " -> "
            << simhw::wwnText(e.target);
}
Seen seen(const ZDL_OASLunEntry& e) {
  Seen out{e.osLun, e.fcLun, e.lunState, e.oasState, e.priority, {}, {}};
  std::memcpy(out.initiator.data(), e.initiator, 8);
  std::memcpy(out.target.data(), e.target, 8);
  return out;
}

struct OasList {
  std::vector<uint64_t> words;
  explicit OasList(uint32_t n) : words(1 + 5 * n, 0) { get()->count = n; }
  ZDL_OASLunList* get() { return reinterpret_cast<ZDL_OASLunList*>(words.data()); }
  const ZDL_OASLunEntry& at(uint32_t i) { return get()->entries[i]; }
};

OasPair pair(const simhw::Wwn& initiator, const simhw::Wwn& target, std::vector<uint32_t> luns, uint8_t priority = 0) {
  OasPair p{initiator, target, {}};
  for (uint32_t l : luns) p.luns.push_back({l, priority});
  return p;
}
std::vector<uint32_t> range(uint32_t first, uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(first + i);
  return out;
}

ZDL_OASLunInfo info(uint8_t state, uint8_t priority, uint64_t lun, uint8_t version = 1) {
  ZDL_OASLunInfo i{};
  i.version = version;
  i.oasState = state;
  i.priority = priority;
  i.lun = lun;
  return i;
}

std::string targetKey(const simhw::Wwn& port, const simhw::Wwn& initiator, const simhw::Wwn& target) {
  return std::string(kParameters) + "\\" + wwnHex(port) + "\\" + wwnHex(initiator) + "\\WWPN" + wwnHex(target);
}
void putLunKey(const std::string& target, const std::string& name, uint32_t flag) {
  ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, target + "\\OAS\\" + name, "Flag", flag), 0u);
}

}  // namespace

// Board 0: port 10:00:00:1f:2b:11:22:33 of a driver with the second OAS
// forms, target 0 (LUNs 0-2) and target 1 (LUNs 0-1); board 1: a driver
// without them (pair lists by SCSI address) with target 0 (LUNs 0-2) and
// a virtual port; board 2: a port of the port driver.
class Oas : public ZdlLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).targets(0, 2, 3);
    simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
    fc.wwpn = kOasPort;
    fc.targets[0].wwpn = kOasTarget0;
    fc.targets[1].wwpn = kOasTarget1;
    fc.targets[1].luns.resize(2);
    b.fcAdapter("fc1", 0xF100, 1).targets(0, 1, 3);
    b.function(0, simhw::FunctionKind::Fc).fc.wwpn = kPort1;
    b.function(0, simhw::FunctionKind::Fc).fc.targets[0].wwpn = kOasTarget0;
    b.fcAdapter("fc2", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    load(b.build());
    for (const auto& port : {kOasPort, kPort1})  // a store left by an earlier test of this process
      reg::deleteTree(reg::Hive::LocalMachine, std::string(kParameters) + "\\" + wwnHex(port));
    ASSERT_EQ(scan(), 3u);
    port0_ = scsiPortOf(0);
    port1_ = scsiPortOf(1);
    simhw::fabric::addVirtualPort(port1_, {0, kOasVport, kOasVport, "vp", 0x010301, simhw::fabric::kVportActive, 0});
    simhw::clearRequestLog();
  }
  uint32_t port0_ = 0, port1_ = 0;
};

TEST_F(Oas, OptionOutOfRangeAsksNothing) {
  const ZDL_Wwn i = zdlWwn(kOasPort), t = zdlWwn(kOasTarget0);
  OasList list(4);
  ZDL_OASLunInfo rec = info(1, 2, 5);
  EXPECT_EQ(ZDL_GetOASLunList(0, &i, &t, 2, list.get()), 32u);
  EXPECT_EQ(ZDL_SetOASLun(0, &i, &t, 5, 2, 1), 32u);
  EXPECT_EQ(ZDL_SetOASLunV2(0, &i, &t, 2, &rec), 32u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, std::string(kParameters) + "\\" + wwnHex(kOasPort) + "\\" + wwnHex(kOasPort)));
}

TEST_F(Oas, SetV2RecordChecks) {
  const ZDL_Wwn i = zdlWwn(kOasPort), t = zdlWwn(kOasTarget0);
  ZDL_OASLunInfo rec = info(1, 2, 5, 2);
  EXPECT_EQ(ZDL_SetOASLunV2(0, &i, &t, ZDL_OAS_DRIVER, &rec), 4u);
  EXPECT_EQ(rec.version, 1u);
  rec = info(2, 0, 5);
  EXPECT_EQ(ZDL_SetOASLunV2(0, &i, &t, ZDL_OAS_DRIVER, &rec), 1u);
  rec = info(1, 0, 5);
  EXPECT_EQ(ZDL_SetOASLunV2(1, &i, &t, ZDL_OAS_DRIVER, &rec), 32u) << "no second forms";
  EXPECT_EQ(ZDL_SetOASLunV2(0, nullptr, &t, ZDL_OAS_DRIVER, &rec), 1u);
  EXPECT_EQ(ZDL_SetOASLunV2(3, &i, &t, ZDL_OAS_DRIVER, &rec), 1u);
  EXPECT_TRUE(simhw::readRequestLog().empty());
}

TEST_F(Oas, DriverSettings) {
  const ZDL_Wwn i = zdlWwn(kOasPort), t = zdlWwn(kOasTarget0);
  ASSERT_EQ(ZDL_SetOASLun(0, &i, &t, 0x100000005ull, ZDL_OAS_DRIVER, 3), 0u);
  const auto sent = simhw::requestsWithCode(kSetV2);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("lun", 0u), 5u);
  EXPECT_EQ(sent[0].fields.value("state", 0u), 1u) << "bit 0 of the state";
  ZDL_OASLunInfo rec = info(1, 9, 0x7000000002ull);
  ASSERT_EQ(ZDL_SetOASLunV2(0, &i, &t, ZDL_OAS_DRIVER, &rec), 0u);
  const auto v3 = simhw::requestsWithCode(kSetV3);
  ASSERT_EQ(v3.size(), 1u);
  EXPECT_EQ(v3[0].fields.value("lun", 0u), 2u);
  EXPECT_EQ(v3[0].fields.value("priority", 0u), 9u);
  EXPECT_EQ(v3[0].fields.value("version", 0u), 1u);
  const auto pairs = simhw::storage::oasPairs(port0_);
  ASSERT_EQ(pairs.size(), 1u);
  ASSERT_EQ(pairs[0].luns.size(), 2u);
  EXPECT_EQ(pairs[0].luns[0].lun, 2u);
  EXPECT_EQ(pairs[0].luns[0].priority, 9u);
  EXPECT_EQ(pairs[0].luns[1].lun, 5u);
}

// ---- the driver's statuses ----

namespace {
struct OasStatusRow {
  const char* name;
  uint32_t code;
  uint32_t driverStatus;
  uint32_t result;
};

}  // namespace

class OasStatuses : public Oas, public ::testing::WithParamInterface<OasStatusRow> {};

TEST_P(OasStatuses, Mapped) {
  const OasStatusRow& row = GetParam();
  const ZDL_Wwn i = zdlWwn(kOasPort), t = zdlWwn(kOasTarget0);
  simhw::faults::onControl(scsiName(port0_), row.code, {Step::rc(row.driverStatus)});
  OasList list(4);
  ZDL_OASLunInfo rec = info(1, 1, 1);
  uint32_t result = 0;
  switch (row.code) {
    case kSetV2:
      result = ZDL_SetOASLun(0, &i, &t, 1, ZDL_OAS_DRIVER, 1);
      break;
    case kSetV3:
      result = ZDL_SetOASLunV2(0, &i, &t, ZDL_OAS_DRIVER, &rec);
      break;
    case kPairByWwpn:
      result = ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_DRIVER, list.get());
      break;
    default:
      result = ZDL_GetOASLunList(0, nullptr, &t, ZDL_OAS_DRIVER, list.get());
  }
  EXPECT_EQ(result, row.result);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, OasStatuses,
    ::testing::Values(OasStatusRow{"SetV2_1", kSetV2, 1, 34}, OasStatusRow{"SetV2_2", kSetV2, 2, 18},
                      OasStatusRow{"SetV2_3", kSetV2, 3, 32}, OasStatusRow{"SetV2_4", kSetV2, 4, 33},
                      OasStatusRow{"SetV2_7", kSetV2, 7, 17}, OasStatusRow{"SetV2_9", kSetV2, 9, 1},
                      OasStatusRow{"SetV3_1", kSetV3, 1, 1}, OasStatusRow{"SetV3_2", kSetV3, 2, 18},
                      OasStatusRow{"SetV3_7", kSetV3, 7, 17}, OasStatusRow{"SetV3_8", kSetV3, 8, 4},
                      OasStatusRow{"SetV3_9", kSetV3, 9, 9}, OasStatusRow{"Pair_2", kPairByWwpn, 2, 5},
                      OasStatusRow{"Pair_3", kPairByWwpn, 3, 32}, OasStatusRow{"Pair_4", kPairByWwpn, 4, 33},
                      OasStatusRow{"Pair_7", kPairByWwpn, 7, 15}, OasStatusRow{"Pair_9", kPairByWwpn, 9, 1},
                      OasStatusRow{"Table_2", kTableV2, 2, 5}, OasStatusRow{"Table_4", kTableV2, 4, 33},
                      OasStatusRow{"Table_9", kTableV2, 9, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(Oas, DriverAnswersOfItsOwn) {
  const ZDL_Wwn i = zdlWwn(kOasPort), t = zdlWwn(kOasTarget0), unknown = zdlWwn(kOasUnknown), stranger = zdlWwn(kInitiator);
  OasList list(4);
  EXPECT_EQ(ZDL_GetOASLunList(0, &i, &unknown, ZDL_OAS_DRIVER, list.get()), 5u);
  EXPECT_EQ(ZDL_GetOASLunList(0, &stranger, &t, ZDL_OAS_DRIVER, list.get()), 15u);
  EXPECT_EQ(ZDL_SetOASLun(0, &i, &unknown, 1, ZDL_OAS_DRIVER, 1), 18u);
  EXPECT_EQ(ZDL_SetOASLun(0, &stranger, &t, 1, ZDL_OAS_DRIVER, 1), 17u);
  EXPECT_EQ(ZDL_SetOASLun(0, &i, &t, 300, ZDL_OAS_DRIVER, 1), 34u) << "the bitmap ends at LUN 255";
}

// ---- listings from the driver ----

TEST_F(Oas, OnePairFromTheDriver) {
  simhw::storage::setOasPair(port0_, pair(kOasPort, kOasTarget0, {1}, 4));
  const ZDL_Wwn i = zdlWwn(kOasPort), t = zdlWwn(kOasTarget0);
  OasList list(2);
  ASSERT_EQ(ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_DRIVER, list.get()), 7u);
  EXPECT_EQ(list.get()->count, 3u);
  EXPECT_EQ(seen(list.at(0)), (Seen{0, 0, 1, 0, 0, kOasPort, kOasTarget0}));
  EXPECT_EQ(seen(list.at(1)), (Seen{1, 0x100, 1, 1, 4, kOasPort, kOasTarget0}));
  const auto asked = simhw::requestsWithCode(kPairByWwpn);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].inSize, 4144u);
  EXPECT_EQ(asked[0].fields.value("capacity", 0u), 255u);
}

TEST_F(Oas, EveryPairFromTheTableOfTheSecondForm) {
  simhw::storage::setOasPair(port0_, pair(kOasPort, kOasTarget0, {0, 5, 33}, 7));
  const ZDL_Wwn t = zdlWwn(kOasTarget0);
  OasList list(8);
  ASSERT_EQ(ZDL_GetOASLunList(0, nullptr, &t, ZDL_OAS_DRIVER, list.get()), 0u);
  ASSERT_EQ(list.get()->count, 3u);
  EXPECT_EQ(seen(list.at(0)), (Seen{0, 0, 1, 1, 7, kOasPort, kOasTarget0})) << "LUN 0 is on the target";
  EXPECT_EQ(seen(list.at(1)), (Seen{5, 0x500, 0, 1, 0, kOasPort, kOasTarget0})) << "not in the pair's list";
  EXPECT_EQ(seen(list.at(2)), (Seen{33, 0x2100, 0, 1, 0, kOasPort, kOasTarget0}));
  const auto tables = simhw::requestsWithCode(kTableV2);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].inSize, 336u + 304u * 8u);
  EXPECT_EQ(simhw::requestsWithCode(kPairByWwpn).size(), 1u);
  EXPECT_TRUE(simhw::requestsWithCode(kTable).empty());
}

TEST_F(Oas, EveryPairByScsiAddressWithoutTheSecondForm) {
  simhw::storage::setOasPair(port1_, pair(kPort1, kOasTarget0, {2}));
  simhw::storage::setOasPair(port1_, pair(kOasVport, kOasTarget0, {1}));
  const ZDL_Wwn t = zdlWwn(kOasTarget0);
  OasList list(4);
  ASSERT_EQ(ZDL_GetOASLunList(1, nullptr, &t, ZDL_OAS_DRIVER, list.get()), 0u);
  ASSERT_EQ(list.get()->count, 2u);
  EXPECT_EQ(seen(list.at(0)), (Seen{2, 0x200, 1, 1, 0, kPort1, kOasTarget0}));
  EXPECT_EQ(seen(list.at(1)), (Seen{1, 0x100, 1, 1, 0, kOasVport, kOasTarget0})) << "the virtual port sees the target";
  EXPECT_EQ(simhw::requestsWithCode(kTable).at(0).inSize, 80u + 48u * 4u);
  const auto lists = simhw::readRequestLog();
  std::vector<uint32_t> vpIndexes;
  for (const auto& r : lists)
    if ((r.code & ~0x0FF00000u) == kPairByAddress) vpIndexes.push_back(r.code >> 20 & 0xFF);
  EXPECT_EQ(vpIndexes, (std::vector<uint32_t>{0, 1}));
}

TEST_F(Oas, EveryPairCountsEverySetBit) {
  simhw::storage::setOasPair(port0_, pair(kOasPort, kOasTarget0, range(0, 256)));
  simhw::storage::setOasPair(port0_, pair(kOasPort, kOasTarget1, range(0, 44)));
  const ZDL_Wwn t = zdlWwn(kOasTarget0);
  OasList list(10);
  EXPECT_EQ(ZDL_GetOASLunList(0, nullptr, &t, ZDL_OAS_DRIVER, list.get()), 7u);
  EXPECT_EQ(list.get()->count, 300u);
  EXPECT_EQ(seen(list.at(9)), (Seen{9, 0x900, 0, 1, 0, kOasPort, kOasTarget0}));
}

TEST_F(Oas, TableTooSmall) {
  simhw::storage::setOasPair(port0_, pair(kOasPort, kOasTarget0, {1}));
  simhw::storage::setOasPair(port0_, pair(kOasPort, kOasTarget1, {1}));
  const ZDL_Wwn t = zdlWwn(kOasTarget0);
  OasList one(1);
  EXPECT_EQ(ZDL_GetOASLunList(0, nullptr, &t, ZDL_OAS_DRIVER, one.get()), 7u);
  EXPECT_EQ(one.get()->count, 2u);
  auto tables = simhw::requestsWithCode(kTableV2);
  ASSERT_EQ(tables.size(), 2u) << "asked again with the pairs reported";
  EXPECT_EQ(tables[0].inSize, 336u + 304u);
  EXPECT_EQ(tables[1].inSize, 336u + 2 * 304u);

  simhw::clearRequestLog();
  simhw::faults::onControl(scsiName(port0_), kTableV2, {Step::rc(6), Step::rc(6)});
  OasList list(4);
  EXPECT_EQ(ZDL_GetOASLunList(0, nullptr, &t, ZDL_OAS_DRIVER, list.get()), 7u);
  EXPECT_EQ(list.get()->count, 2u * 256u);
  EXPECT_EQ(simhw::requestsWithCode(kTableV2).size(), 2u) << "one retry only";
  EXPECT_TRUE(simhw::requestsWithCode(kPairByWwpn).empty());
}

// ---- the registry store ----

TEST_F(Oas, StoreOneLunAndListItBack) {
  const ZDL_Wwn i = zdlWwn(kInitiator), t = zdlWwn(kOasTarget0);
  ZDL_OASLunInfo rec = info(1, 3, 0x1A);
  ASSERT_EQ(ZDL_SetOASLunV2(0, &i, &t, ZDL_OAS_REGISTRY, &rec), 0u);
  const std::string key = std::string(kParameters) + "\\1000001f2b112233\\1000001f2baabbcc\\WWPN30001f2b6060220d";
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key + "\\OAS\\LUN001A", "Flag"), 0x301u);
  EXPECT_TRUE(simhw::requestsWithCode(kSetV3).empty()) << "the store alone";

  OasList list(4);
  ASSERT_EQ(ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_REGISTRY, list.get()), 0u);
  ASSERT_EQ(list.get()->count, 1u);
  EXPECT_EQ(seen(list.at(0)), (Seen{0x1A, 0x1Aull << 40, 0, 1, 3, kInitiator, kOasTarget0}));

  rec = info(0, 3, 0x1A);
  ASSERT_EQ(ZDL_SetOASLunV2(0, &i, &t, ZDL_OAS_REGISTRY, &rec), 0u);
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, key + "\\OAS\\LUN001A")) << "no priority kept";
  ASSERT_EQ(ZDL_SetOASLun(0, &i, &t, 0x10002, ZDL_OAS_REGISTRY, 1), 0u);
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key + "\\OAS\\LUN0002", "Flag"), 1u);
}

// Switching a LUN off removes its key; a key the store cannot remove (here
// one with a key of its own below it) leaves the LUN on, and the call says so.
TEST_F(Oas, ALunKeyThatCannotBeRemovedIsAFailure) {
  const ZDL_Wwn i = zdlWwn(kInitiator), t = zdlWwn(kOasTarget0);
  const std::string lunKey = targetKey(kOasPort, kInitiator, kOasTarget0) + "\\OAS\\LUN001A";
  const std::function<uint32_t()> switchesOff[] = {
      [&] { return ZDL_SetOASLun(0, &i, &t, 0x1A, ZDL_OAS_REGISTRY, 0); },
      [&] {
        ZDL_OASLunInfo rec = info(0, 3, 0x1A);
        return ZDL_SetOASLunV2(0, &i, &t, ZDL_OAS_REGISTRY, &rec);
      },
  };
  for (const auto& off : switchesOff) {
    putLunKey(targetKey(kOasPort, kInitiator, kOasTarget0), "LUN001A", 0x301);
    reg::Key below;
    ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, lunKey + "\\Below", reg::kAllAccess, below), 0u);
    EXPECT_EQ(off(), 1u);
    EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, lunKey, "Flag"), 0x301u);
    ASSERT_EQ(reg::deleteKey(reg::Hive::LocalMachine, lunKey + "\\Below"), 0u);
    EXPECT_EQ(off(), 0u);
    EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, lunKey));
    EXPECT_EQ(off(), 0u) << "a LUN without a key is off already";
  }
}

TEST_F(Oas, LunKeyNames) {
  const std::string target = targetKey(kOasPort, kInitiator, kOasTarget0);
  putLunKey(target, "lun0010", 0x201);
  putLunKey(target, "LUX0001", 0x1);
  putLunKey(target, "LUN", 0x1);
  const ZDL_Wwn i = zdlWwn(kInitiator), t = zdlWwn(kOasTarget0);
  OasList list(1);
  ASSERT_EQ(ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_REGISTRY, list.get()), 0u) << "one LUN key, not three";
  ASSERT_EQ(list.get()->count, 1u);
  EXPECT_EQ(seen(list.at(0)), (Seen{0x10, 0x10ull << 40, 0, 1, 2, kInitiator, kOasTarget0}));
}

TEST_F(Oas, StoreKeysThatAreMissing) {
  const ZDL_Wwn i = zdlWwn(kInitiator), t = zdlWwn(kOasTarget0), other = zdlWwn(kOasTarget1), port = zdlWwn(kOasPort);
  OasList list(4);
  EXPECT_EQ(ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_REGISTRY, list.get()), 35u) << "no port key";
  reg::Key port0;
  ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, std::string(kParameters) + "\\" + wwnHex(kOasPort), reg::kAllAccess, port0), 0u);
  EXPECT_EQ(ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_REGISTRY, list.get()), 15u);
  putLunKey(targetKey(kOasPort, kInitiator, kOasTarget1), "LUN0001", 1);
  EXPECT_EQ(ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_REGISTRY, list.get()), 5u);
  EXPECT_EQ(ZDL_GetOASLunList(0, &i, &other, ZDL_OAS_REGISTRY, list.get()), 0u);
  simhw::faults::onControl(scsiName(port0_), kPairByWwpn, {Step::rc(4)});
  EXPECT_EQ(ZDL_GetOASLunList(0, &port, &t, ZDL_OAS_REGISTRY, list.get()), 33u) << "the driver's 4 ends it";
  EXPECT_EQ(ZDL_SetOASLun(2, &i, &t, 1, ZDL_OAS_REGISTRY, 1), 2u) << "port driver";
}

TEST_F(Oas, StoredLunsWithWhatTheDriverReports) {
  const ZDL_Wwn i = zdlWwn(kOasPort), t = zdlWwn(kOasTarget0);
  for (uint64_t lun : {5, 1}) ASSERT_EQ(ZDL_SetOASLun(0, &i, &t, lun, ZDL_OAS_REGISTRY, 1), 0u);
  OasList list(4);
  ASSERT_EQ(ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_REGISTRY, list.get()), 0u);
  ASSERT_EQ(list.get()->count, 2u);
  EXPECT_EQ(seen(list.at(0)), (Seen{5, 0x50000000000ull, 0, 1, 0, kOasPort, kOasTarget0}));
  EXPECT_EQ(seen(list.at(1)), (Seen{1, 0x100, 1, 1, 0, kOasPort, kOasTarget0})) << "the driver's FC LUN";
  OasList one(1);
  EXPECT_EQ(ZDL_GetOASLunList(0, &i, &t, ZDL_OAS_REGISTRY, one.get()), 7u);
  EXPECT_EQ(one.get()->count, 2u);
}

TEST_F(Oas, EveryStoredPair) {
  const std::string first = targetKey(kOasPort, kInitiator, kOasTarget0);
  const std::string second = targetKey(kOasPort, kInitiator, kOasTarget1);
  for (const char* name : {"LUN0001", "LUN0002", "LUN0003"}) putLunKey(first, name, 1);
  for (const char* name : {"LUN0004", "LUN0005"}) putLunKey(second, name, 1);
  putLunKey(std::string(kParameters) + "\\" + wwnHex(kOasPort) + "\\NotAnInitiator\\WWPN" + wwnHex(kOasTarget0), "LUN0009", 1);
  const ZDL_Wwn t = zdlWwn(kOasTarget0);
  OasList list(4);
  EXPECT_EQ(ZDL_GetOASLunList(0, nullptr, &t, ZDL_OAS_REGISTRY, list.get()), 7u);
  EXPECT_EQ(list.get()->count, 5u);
  EXPECT_EQ(seen(list.at(2)), (Seen{3, 3ull << 40, 0, 1, 0, kInitiator, kOasTarget0})) << "the driver is not asked";
  EXPECT_TRUE(simhw::requestsWithCode(kPairByWwpn).empty());
  OasList all(8);
  EXPECT_EQ(ZDL_GetOASLunList(0, nullptr, &t, ZDL_OAS_REGISTRY, all.get()), 0u);
  EXPECT_EQ(all.get()->count, 5u);
  EXPECT_EQ(seen(all.at(4)), (Seen{5, 5ull << 40, 0, 1, 0, kInitiator, kOasTarget1}));
  OasList none(4);
  EXPECT_EQ(ZDL_GetOASLunList(1, nullptr, &t, ZDL_OAS_REGISTRY, none.get()), 0u);
  EXPECT_EQ(none.get()->count, 0u) << "no port key: an empty list";
}
