// LUN masking on the simulated drivers and the filter driver's registry
// store: registry masks as a table of (store before, call, result, store
// after), the driver's LUN list, masks, flags and rescan, and rekeying the
// store's target keys.
#include <functional>

#include "LunMasking.h"
#include "RegistryKeys.h"
#include "ZdlLab.h"
#include "plat/registry.h"
#include "simhw/Storage.h"

using namespace zdltest;
using simhw::faults::Step;
namespace reg = plat::reg;

namespace {

// The control codes select the driver's requests in the simulator's request log and say which
// control a planned fault answers.
constexpr uint32_t kLunList = 0x80000302;
constexpr uint32_t kMasking = 0x80000305;
constexpr uint32_t kRescan = 0x80000306;
// Each subkey of this key is one instance, "01" for example, whose WWPN value names its port and
// whose ScsiMap subkey holds the target keys.
const char kService[] = "SYSTEM\\CurrentControlSet\\Services\\gnxftr";

const simhw::Wwn kPort{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x11, 0x22, 0x33};
const simhw::Wwn kTarget0{0x30, 0x00, 0x1f, 0x2b, 0x60, 0x60, 0x22, 0x0d};
const simhw::Wwn kTarget1{0x30, 0x00, 0x1f, 0x2b, 0x61, 0x60, 0x22, 0x0e};
// No target of the lab carries this name, so a lookup by it misses with result 5. Some rows also
// store it as the port of a foreign instance.
const simhw::Wwn kUnknown{0x30, 0x00, 0x1f, 0x2b, 0x6f, 0x00, 0x00, 0x01};
constexpr uint32_t kTarget0Id = 0x0a1b2c;
constexpr uint32_t kTarget1Id = 0x0a1b3d;

std::string targetKey(const simhw::Wwn& w) { return "WWPN" + wwnHex(w); }

// A LunMapping entry as the store holds it.
struct MapEntry {
  // The fields add up to 2 + 2 + 4 + 4 = 12 bytes without padding. The memcpy calls in table and
  // dumpKey depend on that size and order.
  uint16_t osLun;
  uint16_t flags;
  uint32_t word0;
  uint32_t word1;
};
std::vector<uint8_t> table(const std::vector<MapEntry>& entries) {
  std::vector<uint8_t> out(entries.size() * 12);
  for (size_t i = 0; i < entries.size(); ++i) std::memcpy(out.data() + 12 * i, &entries[i], 12);
  return out;
}

// The store below the service key, one line a value in key order:
// "01\ScsiMap Flag=0x2", LunMapping as "osLun/flags/word0/word1" entries.
void dumpKey(const std::string& path, const std::string& shown, std::vector<std::string>& out) {
  reg::Key key;
  // A key that can't be opened adds no line, so a missing store dumps as an empty list rather than
  // as an error.
  if (reg::openKey(reg::Hive::LocalMachine, path, reg::kRead, key) != 0) return;
  std::string name;
  for (uint32_t i = 0; reg::enumValue(key, i, name) == 0; ++i) {
    // The longest value written here is the full mapping of 255 entries, 255 * 12 = 3060 bytes,
    // which fits. A test with longer mappings needs a larger buffer.
    uint8_t data[4096];
    uint32_t type = 0, size = sizeof data;
    reg::queryValue(key, name, &type, data, &size);
    std::string text;
    char part[64];
    if (type == reg::kDword) {
      uint32_t v;
      std::memcpy(&v, data, 4);
      std::snprintf(part, sizeof part, "0x%x", v);
      text = part;
    } else if (type == reg::kBinary) {
      // The bound e + 12 <= size stops before an incomplete entry at the end, so a length that is
      // no multiple of 12 is never read past.
      for (uint32_t e = 0; e + 12 <= size; e += 12) {
        MapEntry m;
        std::memcpy(&m, data + e, 12);
        std::snprintf(part, sizeof part, "%s%u/%u/%x/%x", e ? " " : "", m.osLun, m.flags, m.word0, m.word1);
        text += part;
      }
    } else {
      // The string may be stored without a terminator, as putInstance does, so the length is
      // limited by the stored size as well as by a NUL.
      text.assign(reinterpret_cast<char*>(data), strnlen(reinterpret_cast<char*>(data), size));
    }
    // Lines come from values alone. A key that exists without any value is therefore invisible in
    // the dump, and comparing two dumps doesn't reveal it.
    out.push_back(shown + " " + name + "=" + text);
  }
  for (const auto& sub : reg::subkeyNames(reg::Hive::LocalMachine, path))
    dumpKey(path + "\\" + sub, shown + "\\" + sub, out);
}
std::vector<std::string> store() {
  std::vector<std::string> out;
  for (const auto& instance : reg::subkeyNames(reg::Hive::LocalMachine, kService))
    dumpKey(std::string(kService) + "\\" + instance, instance, out);
  return out;
}

// The ASSERT macros return from this helper only, not from the test that called it. The same holds
// for the other put helpers, so a failed setup is reported but the test goes on.
void putInstance(const std::string& number, const simhw::Wwn& port) {
  const std::string wwpn = wwnHex(port);
  reg::Key k;
  ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, std::string(kService) + "\\" + number, reg::kAllAccess, k), 0u);
  // Exactly the 16 hex digits are written, with no terminating NUL.
  ASSERT_EQ(reg::setValue(k, "WWPN", reg::kSz, wwpn.data(), 16), 0u);
}
std::string scsiMap(const std::string& number) { return std::string(kService) + "\\" + number + "\\ScsiMap"; }
void putScsiMapFlag(const std::string& number, uint32_t flag) {
  ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, scsiMap(number), "Flag", flag), 0u);
}
// No flag leaves the Flag value out, and no entries leaves LunMapping out, so a row can tell a
// missing value from one that is 0.
void putTarget(const std::string& number, const std::string& key, std::optional<uint32_t> flag,
               const std::vector<MapEntry>& entries) {
  const std::string path = scsiMap(number) + "\\" + key;
  reg::Key k;
  ASSERT_EQ(reg::createKey(reg::Hive::LocalMachine, path, reg::kAllAccess, k), 0u);
  if (flag) { ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, path, "Flag", *flag), 0u); }
  if (!entries.empty()) {
    const auto bytes = table(entries);
    ASSERT_EQ(reg::setBinary(reg::Hive::LocalMachine, path, "LunMapping", bytes.data(), uint32_t(bytes.size())), 0u);
  }
}

// A list with room for n LUNs.
struct LunList {
  std::vector<uint32_t> words;
  // One word for the count, then three for each entry: LunList(2) has 1 + 3 * 2 = 7 words. The
  // count goes in as the room available and comes back as the number of LUNs found, which can be
  // larger. Index at() by the room, not by the returned count.
  explicit LunList(uint32_t n) : words(1 + 3 * n, 0) { words[0] = n; }
  ZDL_LunList* get() { return reinterpret_cast<ZDL_LunList*>(words.data()); }
  const ZDL_LunEntry& at(uint32_t i) { return get()->entries[i]; }
};

}  // namespace

// Board 0: port 10:00:00:1f:2b:11:22:33 with target 0 (LUNs 0-4) and target
// 1 (OS LUNs 0, 2, 3, 5: not dense); board 1: a port of the port driver.
class LunMasking : public ZdlLab {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).targets(0, 2, 5);
    simhw::FcPort& fc = b.function(0, simhw::FunctionKind::Fc).fc;
    fc.wwpn = kPort;
    fc.targets[0].wwpn = kTarget0;
    fc.targets[0].portId = kTarget0Id;
    fc.targets[1].wwpn = kTarget1;
    fc.targets[1].portId = kTarget1Id;
    // The second target keeps four LUNs, renumbered 0, 2, 3, 5. Position and OS LUN then differ,
    // position 3 being LUN 5, so code that confuses the two gives wrong results in these tests.
    fc.targets[1].luns.resize(4);
    const uint64_t sparse[] = {0, 2, 3, 5};
    for (size_t i = 0; i < 4; ++i) fc.targets[1].luns[i].lun = sparse[i];
    b.fcAdapter("fc1", 0xF100, 1);
    b.function(0, simhw::FunctionKind::Fc).driver = "kvtsli2";
    load(b.build());
    reg::deleteTree(reg::Hive::LocalMachine, kService);  // a store left by an earlier test of this process
    ASSERT_EQ(scan(), 2u);
    // The simulator's storage and fault calls take this SCSI port number, while the ZDL calls take
    // the board index 0.
    port_ = scsiPortOf(0);
    // The scan sends requests of its own. Dropping them lets the tests compare exact request
    // counts.
    simhw::clearRequestLog();
  }
  void TearDown() override {
    // The writer is global to the process, so a replaced one would otherwise stay in force for the
    // next test.
    zdl::setRegistryValueWriter({});
    ZdlLab::TearDown();
  }
  uint32_t port_ = 0;
};

// ---- the registry store ----

namespace {

// A marker, not a store line: dumped lines contain an equals sign and this text has none, so the
// two can't be mistaken for each other.
const std::vector<std::string> kUnchanged{"(the store as before)"};

// The rows are built when the tests are registered, before a fixture has set up the lab. Anything
// that touches the registry or a board must therefore wait inside before or call.
struct StoreRow {
  // This becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::function<void()> before;
  std::function<uint32_t()> call;
  uint32_t result;
  std::vector<std::string> after;  // kUnchanged: as it was before
  size_t driverMasks = 0;           // mask requests the call sent
};

const std::string kTarget1Key = "01\\ScsiMap\\" + targetKey(kTarget1);

// The driver of board 0 refuses the next mask request.
void refuseNextMask() {
  // The port is looked up when the row runs, which needs the fixture's scan to have filled the
  // board table. The single step answers one mask request with code 4, which the library reports
  // as 2.
  simhw::faults::onControl(scsiName(zdl::boardEntry(0).brdInfo.scsiPort), kMasking, {Step::rc(4)});
}

std::vector<StoreRow> storeRows() {
  std::vector<MapEntry> full;
  // OS LUNs 1000 to 1254 fill all 255 entries, and none of them is a LUN of target 1, so masking
  // LUN 3 can't reuse an entry.
  for (uint16_t i = 0; i < 255; ++i) full.push_back({static_cast<uint16_t>(1000 + i), 0, 0, 0});
  std::vector<std::string> fullAfter;
  {
    std::string line = kTarget1Key + " LunMapping=";
    for (uint16_t i = 0; i < 255; ++i) line += (i ? " " : "") + std::to_string(1000 + i) + "/0/0/0";
    // The call fails with 4, yet NumOfPorts is written before it stops. That is why this row
    // spells out its result instead of using kUnchanged.
    fullAfter = {"01 WWPN=" + wwnHex(kPort), "01\\ScsiMap NumOfPorts=0x1", line};
  }
  // In the mask word, 1 addresses LUNs, 2 the target and 4 the HBA; the top bit masks and its
  // absence unmasks. The first row covers six LUNs from 250, and 250 + 6 = 256 is refused with 2
  // before the store or the driver is touched. The second shows that even unmasking creates the
  // instance and target key when there is none.
  return {
      {"FirstLun250Count6", {}, [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_BOTH, 250, 6, 0x80000001); },
       2, {}},
      {"UnmaskTargetWithoutInstance", {},
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 0, 0x2); }, 0,
       {"01 WWPN=" + wwnHex(kPort), "01\\ScsiMap NumOfPorts=0x1", kTarget1Key + " Flag=0x1"}},
      {"MaskLuns3To5TakesTheWordsOfTheirOsLuns",
       [] {
         // LUNs 3, 4 and 5 are masked. The entry for 4 gets bit 0 set in place, though the target
         // has no such LUN; 3 and 5 are appended. LUN 3 must get word 0x300 from the entry with
         // that OS LUN; taking position 3 would give it 0x500, the word of LUN 5.
         putInstance("01", kPort);
         putTarget("01", targetKey(kTarget1), std::nullopt, {{4, 0, 0x400, 0}});
       },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 3, 3, 0x80000001); }, 0,
       {"01 WWPN=" + wwnHex(kPort), "01\\ScsiMap NumOfPorts=0x1",
        kTarget1Key + " LunMapping=4/1/400/0 3/1/300/0 5/1/500/0"}},
      {"UnmaskLunsKeepsTheStateBit",
       [] {
         // Flags 3 hold the mask in bit 0 and the state in bit 1. Unmasking clears bit 0 alone, so
         // 3 becomes 2, and the target's own Flag stays 0.
         putInstance("01", kPort);
         putTarget("01", targetKey(kTarget1), 0x0, {{2, 3, 0x200, 0}});
       },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 2, 1, 0x1); }, 0,
       {"01 WWPN=" + wwnHex(kPort), "01\\ScsiMap NumOfPorts=0x1", kTarget1Key + " Flag=0x0",
        kTarget1Key + " LunMapping=2/2/200/0"}},
      {"MaskHbaTouchesNoTargetKey",
       [] {
         // Masking the HBA clears bit 0x2 of the ScsiMap Flag, so 3 becomes 1. NumOfPorts isn't
         // written either, because no target key is involved.
         putInstance("01", kPort);
         putScsiMapFlag("01", 0x3);
         putTarget("01", targetKey(kTarget1), 0x1, {});
       },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 0, 0x80000004); }, 0,
       {"01 WWPN=" + wwnHex(kPort), "01\\ScsiMap Flag=0x1", kTarget1Key + " Flag=0x1"}},
      {"MaskTargetOfAnotherPortMakesTheNextInstance", [] { putInstance("01", kUnknown); },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 0, 0x80000002); }, 0,
       {"01 WWPN=" + wwnHex(kUnknown), "02 WWPN=" + wwnHex(kPort), "02\\ScsiMap NumOfPorts=0x1",
        "02\\ScsiMap\\" + targetKey(kTarget1) + " Flag=0x0"}},
      {"ReadWithoutInstance", {},
       [] {
         // Reading a store that doesn't exist succeeds with no LUNs: the count goes from 4 to 0,
         // and the read creates no instance.
         LunList list(4);
         const uint32_t st = ZDL_GetLunList(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, list.get());
         EXPECT_EQ(list.get()->count, 0u);
         return st;
       },
       0, {}},
      {"MaskNeedingA256thEntry",
       [full] {
         putInstance("01", kPort);
         putTarget("01", targetKey(kTarget1), std::nullopt, full);
       },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 3, 1, 0x80000001); }, 4, fullAfter},
      {"NextInstanceNumberOfAnotherPortsKey",
       [] {
         // Number 0 must already belong to another port for the collision to happen. The call then
         // returns 5 rather than taking over that port's instance.
         putInstance("00", kUnknown);
         putInstance("4294967295", kTarget0);  // the number after it wraps round to 00
       },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 0, 0x80000002); }, 5, kUnchanged},
      {"BadLevel", {}, [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 1, 0x80000003); }, 2,
       kUnchanged},
      {"BothWithAFailedRegistryWrite",
       [] {
         // Writes of LunMapping alone are denied; the others pass through. The instance and
         // NumOfPorts therefore remain, and the expected count of 0 mask requests shows that a
         // failed registry write keeps the driver from being asked.
         zdl::setRegistryValueWriter([](const reg::Key& k, std::string_view name, uint32_t type, const void* d,
                                        uint32_t n) {
           return name == "LunMapping" ? plat::err::kAccessDenied : reg::setValue(k, name, type, d, n);
         });
       },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_BOTH, 0, 1, 0x80000001); }, 4,
       {"01 WWPN=" + wwnHex(kPort), "01\\ScsiMap NumOfPorts=0x1"}, 0},
      // Both places, the driver's half failing: the store keeps what it held.
      {"BothTheDriverRefusingLuns",
       [] {
         // The call covers LUNs 2 and 3. After the driver's refusal LUN 2 must still have flags 0
         // and LUN 3 must have no entry, so whatever was written ahead of the request has to be
         // undone.
         putInstance("01", kPort);
         putTarget("01", targetKey(kTarget1), 0x1, {{2, 0, 0x200, 0}});
         refuseNextMask();
       },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_BOTH, 2, 2, 0x80000001); }, 2, kUnchanged, 1},
      {"BothTheDriverRefusingTheHba",
       [] {
         // A mask that went through would turn Flag 2 into 0. The row after this one begins with
         // no store at all, so there the values of a newly made instance must disappear again.
         putInstance("01", kPort);
         putScsiMapFlag("01", 0x2);
         refuseNextMask();
       },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_BOTH, 0, 0, 0x80000004); }, 2, kUnchanged, 1},
      {"BothTheDriverRefusingAFirstMask", [] { refuseNextMask(); },
       [] { return ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_BOTH, 0, 0, 0x80000002); }, 2, kUnchanged, 1},
      {"BothATargetTheDriverDoesNotKnow",
       [] {
         // The driver doesn't list this target, so the call ends with 5 before a mask request is
         // sent, and no key is made for the unknown name.
         putInstance("01", kPort);
         putScsiMapFlag("01", 0x2);
         putTarget("01", targetKey(kTarget1), 0x0, {});
       },
       [] { return ZDL_SetLunMask(0, kUnknown.data(), ZDL_LUNMASK_BOTH, 0, 0, 0x2); }, 5, kUnchanged, 0},
  };
}

}  // namespace

class LunMaskStore : public LunMasking, public ::testing::WithParamInterface<StoreRow> {};

TEST_P(LunMaskStore, ResultAndStore) {
  const StoreRow& row = GetParam();
  // Rows that start from an empty store have no before function, and calling an empty
  // std::function would throw.
  if (row.before) row.before();
  // The snapshot has to follow the row's setup and precede its call, as it is what kUnchanged is
  // compared with.
  std::vector<std::string> before = store();
  EXPECT_EQ(row.call(), row.result);
  zdl::setRegistryValueWriter({});
  EXPECT_EQ(store(), row.after == kUnchanged ? before : row.after);
  EXPECT_EQ(simhw::requestsWithCode(kMasking).size(), row.driverMasks);
}

INSTANTIATE_TEST_SUITE_P(Registry, LunMaskStore, ::testing::ValuesIn(storeRows()),
                         [](const auto& info) { return info.param.name; });

TEST_F(LunMasking, RegistryListAddsTheTargetAndHbaLevels) {
  putInstance("01", kPort);
  putScsiMapFlag("01", 0x2);
  putTarget("01", targetKey(kTarget1), 0x1, {{2, 0, 0x200, 0}, {5, 3, 0x500, 7}});
  LunList list(2);
  ASSERT_EQ(ZDL_GetLunList(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, list.get()), 0u);
  EXPECT_EQ(list.get()->count, 2u);
  EXPECT_EQ(list.at(0).osLun, 2u);
  // The sum is 1 for the LUN, since bit 0 of its flags is clear, plus 2 and 4 for the target and
  // HBA levels. The second entry has flags 3: bit 0 masks it, leaving 6, and bit 1 becomes state
  // 1.
  EXPECT_EQ(list.at(0).unmask, 7u) << "not masked, target and HBA unmasked as a whole";
  EXPECT_EQ(list.at(0).state, 0u);
  EXPECT_EQ(list.at(1).osLun, 5u);
  EXPECT_EQ(list.at(1).unmask, 6u);
  EXPECT_EQ(list.at(1).state, 1u);
  EXPECT_EQ(list.at(1).lunWord0, 0x500u);
  EXPECT_EQ(list.at(1).lunWord1, 7u);

  // With room for one of two LUNs the call returns 7, and the count tells the caller how much room
  // to provide.
  LunList one(1);
  EXPECT_EQ(ZDL_GetLunList(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, one.get()), 7u);
  EXPECT_EQ(one.get()->count, 2u);
  EXPECT_TRUE(simhw::requestsWithCode(kLunList).empty()) << "the registry list asks no driver";
}

TEST_F(LunMasking, RegistryFlags) {
  // No flag query answers 9, so a value left untouched can be recognised.
  uint32_t flag = 9;
  EXPECT_EQ(ZDL_GetLunUnMaskbyHBA(0, ZDL_LUNMASK_REGISTRY, &flag), 3u) << "no store";
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, &flag), 3u);
  // Setting the HBA level creates the instance but no target key, so the HBA query now succeeds
  // while the target query still returns 3.
  ASSERT_EQ(ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 0, 0x4), 0u);
  EXPECT_EQ(ZDL_GetLunUnMaskbyHBA(0, ZDL_LUNMASK_REGISTRY, &flag), 0u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, &flag), 3u) << "no target key";
  ASSERT_EQ(ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 0, 0x2), 0u);
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, &flag), 0u);
  EXPECT_EQ(flag, 1u);
  ASSERT_EQ(ZDL_SetLunMask(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 0, 0x80000002), 0u);
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kTarget1.data(), ZDL_LUNMASK_REGISTRY, &flag), 0u);
  EXPECT_EQ(flag, 0u);
  // A flag is read from either the registry or the driver; another place value is refused with 2.
  EXPECT_EQ(ZDL_GetLunUnMaskbyHBA(0, 2, &flag), 2u);
}

TEST_F(LunMasking, PortDriverBoardHasNoStore) {
  LunList list(4);
  EXPECT_EQ(ZDL_GetLunList(1, kTarget1.data(), ZDL_LUNMASK_REGISTRY, list.get()), 2u);
  EXPECT_EQ(ZDL_SetLunMask(1, kTarget1.data(), ZDL_LUNMASK_REGISTRY, 0, 0, 0x2), 2u);
  // There are two boards, so index 2 is out of range. This function reports that as 16, whereas
  // ZDL_GetLunList reports it as 1.
  EXPECT_EQ(ZDL_MoveRegLUNMask(2, 2, 1), 16u);
  EXPECT_EQ(ZDL_GetLunList(2, kTarget1.data(), ZDL_LUNMASK_REGISTRY, list.get()), 1u);
  EXPECT_TRUE(store().empty());
}

// ---- the driver ----

TEST_F(LunMasking, DriverListOfATarget) {
  // The target has five LUNs and the list room for two: the result is 7, the count is 5, and the
  // two entries that fit are still filled.
  LunList list(2);
  EXPECT_EQ(ZDL_GetLunList(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, list.get()), 7u);
  EXPECT_EQ(list.get()->count, 5u);
  EXPECT_EQ(list.at(1).osLun, 1u);
  EXPECT_EQ(list.at(1).lunWord0, 0x100u);
  EXPECT_EQ(list.at(1).state, 1u);
  EXPECT_EQ(list.at(1).unmask, simhw::storage::kLunUnmasked);
  const auto asked = simhw::requestsWithCode(kLunList);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].inSize, 6184u);
  // The driver is asked for up to 255 LUNs whatever room the caller has, which is how the full
  // count is known.
  EXPECT_EQ(asked[0].fields.value("capacity", 0u), 255u);
  // The default of 99 keeps a missing field from passing as target 0.
  EXPECT_EQ(asked[0].fields.value("targetId", 99u), 0u);

  LunList sparse(8);
  EXPECT_EQ(ZDL_GetLunList(0, kTarget1.data(), ZDL_LUNMASK_DRIVER, sparse.get()), 0u);
  EXPECT_EQ(sparse.get()->count, 4u);
  EXPECT_EQ(sparse.at(3).osLun, 5u);
  EXPECT_EQ(sparse.at(3).lunWord0, 0x500u);

  // The planned steps are used up in order, one a request. Driver code 1 is turned into 3, while 9
  // is passed on as it is; the calls after these two meet no fault.
  simhw::faults::onControl(scsiName(port_), kLunList, {Step::rc(1), Step::rc(9)});
  EXPECT_EQ(ZDL_GetLunList(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, list.get()), 3u);
  EXPECT_EQ(ZDL_GetLunList(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, list.get()), 9u);
  EXPECT_EQ(ZDL_GetLunList(0, kUnknown.data(), ZDL_LUNMASK_DRIVER, list.get()), 5u);
  EXPECT_EQ(ZDL_GetLunList(0, kTarget0.data(), 2, list.get()), 2u);
  EXPECT_EQ(ZDL_GetLunList(2, kTarget0.data(), ZDL_LUNMASK_DRIVER, list.get()), 1u);
}

namespace {
// The driver numbers the levels differently: LUNs go from 1 to 2, the target from 2 to 1 and the
// HBA from 4 to 0, with the top bit kept. So 0x80000001 is sent as 0x80000002. The invalid level 3
// is sent as plain 3.
struct MaskWordRow {
  uint32_t word;
  uint32_t sent;
};

}  // namespace

class DriverMaskWords : public LunMasking, public ::testing::WithParamInterface<MaskWordRow> {};

TEST_P(DriverMaskWords, LevelAndMaskBit) {
  // For the driver alone an invalid level isn't stopped in the library: the request is still sent,
  // and the result 2 follows from it. The registry row BadLevel gets 2 without a request.
  EXPECT_EQ(ZDL_SetLunMask(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, 1, 2, GetParam().word),
            GetParam().sent == 3 ? 2u : 0u);
  const auto sent = simhw::requestsWithCode(kMasking);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("maskWord", 0u), GetParam().sent);
  EXPECT_EQ(sent[0].fields.value("firstLun", 0u), 1u);
  EXPECT_EQ(sent[0].fields.value("count", 0u), 2u);
  EXPECT_TRUE(store().empty()) << "the driver alone";
}

INSTANTIATE_TEST_SUITE_P(Driver, DriverMaskWords,
                         ::testing::Values(MaskWordRow{0x80000001, 0x80000002}, MaskWordRow{0x1, 0x2},
                                           MaskWordRow{0x80000002, 0x80000001}, MaskWordRow{0x2, 0x1},
                                           MaskWordRow{0x80000004, 0x80000000}, MaskWordRow{0x4, 0x0},
                                           MaskWordRow{0x80000003, 0x3}),
                         [](const auto& info) {
                           char name[24];
                           // The name needs 4 + 8 characters and a terminator, 13 bytes in all.
                           std::snprintf(name, sizeof name, "Word%08X", info.param.word);
                           return std::string(name);
                         });

TEST_F(LunMasking, DriverMasksAndFlags) {
  uint32_t flag = 9;
  ASSERT_EQ(ZDL_SetLunMask(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, 1, 2, 0x80000001), 0u);
  EXPECT_EQ(simhw::storage::unmaskByte(port_, kTarget0, 1), simhw::storage::kLunMasked);
  // First LUN 1 and count 2 cover LUNs 1 and 2, so LUN 3 just beyond the range must be unchanged.
  EXPECT_EQ(simhw::storage::unmaskByte(port_, kTarget0, 3), simhw::storage::kLunUnmasked);
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, &flag), 0u);
  EXPECT_EQ(flag, 0u);
  ASSERT_EQ(ZDL_SetLunMask(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, 0, 0, 0x2), 0u);
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, &flag), 0u);
  EXPECT_EQ(flag, 1u);
  const auto asked = simhw::requestsWithCode(kLunList);
  ASSERT_FALSE(asked.empty());
  // The target's flag needs just one entry, so this request is small, unlike that of a full LUN
  // list.
  EXPECT_EQ(asked.back().inSize, 68u);
  EXPECT_EQ(asked.back().fields.value("capacity", 0u), 1u);

  EXPECT_EQ(ZDL_GetLunUnMaskbyHBA(0, ZDL_LUNMASK_DRIVER, &flag), 0u);
  EXPECT_EQ(flag, 0u);
  ASSERT_EQ(ZDL_SetLunMask(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, 0, 0, 0x4), 0u);
  EXPECT_EQ(ZDL_GetLunUnMaskbyHBA(0, ZDL_LUNMASK_DRIVER, &flag), 0u);
  EXPECT_EQ(flag, 1u);
  // A node list request takes 68 bytes plus 36 for each node of room, so 104 means room for one.
  EXPECT_EQ(simhw::requestsWithCode(kNodeList).back().inSize, 104u);

  EXPECT_EQ(ZDL_SetLunMask(0, kUnknown.data(), ZDL_LUNMASK_DRIVER, 0, 1, 0x80000001), 5u);
  // A mask request refused with code 4 is reported as 2, whereas the list queries pass codes such
  // as 6 and 9 through.
  simhw::faults::onControl(scsiName(port_), kMasking, {Step::rc(4)});
  EXPECT_EQ(ZDL_SetLunMask(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, 0, 1, 0x80000001), 2u);
  EXPECT_EQ(ZDL_SetLunMask(0, kTarget0.data(), 3, 0, 1, 0x80000001), 2u);
}

TEST_F(LunMasking, RefusalsAreNotAnswers) {
  uint32_t flag = 9;
  simhw::faults::onControl(scsiName(port_), kLunList, {Step::rc(1), Step::rc(6)});
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, &flag), 3u);
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, &flag), 6u);
  EXPECT_EQ(flag, 9u) << "no flag from a refusal";
  EXPECT_EQ(ZDL_GetLunUnMaskbyTarget(0, kUnknown.data(), ZDL_LUNMASK_DRIVER, &flag), 5u);

  EXPECT_EQ(ZDL_RescanLUNs(0), 0u);
  EXPECT_EQ(simhw::storage::rescans(port_), 1u);
  EXPECT_EQ(simhw::requestsWithCode(kRescan).at(0).inSize, 68u);
  // The two steps differ in kind: an answer carrying code 1 gives 3, while a request that fails
  // outright gives 1.
  simhw::faults::onControl(scsiName(port_), kRescan, {Step::rc(1), Step::fail(31)});
  EXPECT_EQ(ZDL_RescanLUNs(0), 3u);
  EXPECT_EQ(ZDL_RescanLUNs(0), 1u);
  EXPECT_EQ(ZDL_RescanLUNs(2), 16u);

  // The HBA is unmasked first, so its true flag is 1 and can't be confused with the 0 found after
  // a refusal.
  ASSERT_EQ(ZDL_SetLunMask(0, kTarget0.data(), ZDL_LUNMASK_DRIVER, 0, 0, 0x4), 0u);
  simhw::faults::onControl(scsiName(port_), kNodeList, {Step::rc(1), Step::rc(6)});
  EXPECT_EQ(ZDL_GetLunUnMaskbyHBA(0, ZDL_LUNMASK_DRIVER, &flag), 3u);
  // Unlike the target query above, which left the 9 in place, a refused HBA query sets the flag to
  // 0. Callers must check the result before using it.
  EXPECT_EQ(flag, 0u) << "a refused node list says nothing of the HBA";
  EXPECT_EQ(ZDL_GetLunUnMaskbyHBA(0, ZDL_LUNMASK_DRIVER, &flag), 6u);
  EXPECT_EQ(ZDL_GetLunUnMaskbyHBA(0, ZDL_LUNMASK_DRIVER, &flag), 0u);
  EXPECT_EQ(flag, 1u);
}

// ---- rekeying ----

TEST_F(LunMasking, MoveFromWwpnToDidNaming) {
  putInstance("01", kPort);
  putTarget("01", targetKey(kTarget0), 0x1, {{1, 1, 0x100, 0}});
  putTarget("01", targetKey(kTarget1), 0x0, {});
  // This target is in the store but not in the driver's node list, so it has no port ID to be
  // renamed to and gets no new key.
  putTarget("01", targetKey(kUnknown), 0x1, {});
  // Moving adds keys and leaves the old ones. Targets 0 and 1 gain D_ID keys made from their port
  // IDs, 0x0a1b2c giving D_ID0a1b2c, with flags and mapping copied. NumOfPorts then counts 3 old +
  // 2 new = 5.
  ASSERT_EQ(ZDL_MoveRegLUNMask(0, ZDL_LUNMASK_BY_WWPN, ZDL_LUNMASK_BY_DID), 0u);
  const std::string map = "01\\ScsiMap";
  EXPECT_EQ(store(), (std::vector<std::string>{
                         "01 WWPN=" + wwnHex(kPort),
                         map + " NumOfPorts=0x5",
                         map + "\\" + targetKey(kTarget0) + " Flag=0x1",
                         map + "\\" + targetKey(kTarget0) + " LunMapping=1/1/100/0",
                         map + "\\" + targetKey(kTarget1) + " Flag=0x0",
                         map + "\\" + targetKey(kUnknown) + " Flag=0x1",
                         map + "\\D_ID0a1b2c Flag=0x1",
                         map + "\\D_ID0a1b2c LunMapping=1/1/100/0",
                         map + "\\D_ID0a1b3d Flag=0x0",
                     }));
  const auto lists = simhw::requestsWithCode(kNodeList);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].inSize, 68u + 36u * 512u);
  EXPECT_EQ(lists[0].fields.value("capacity", 0u), 512u);

  // And back: D_ID keys of nodes in the list become WWNN keys.
  ASSERT_EQ(ZDL_MoveRegLUNMask(0, ZDL_LUNMASK_BY_DID, ZDL_LUNMASK_BY_WWNN), 0u);
  const simhw::Wwn wwnn = labFunction(lab_, port_)->fc.targets[0].wwnn;
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, scsiMap("01") + "\\WWNN" + wwnHex(wwnn), "Flag"), 1u);
  // The two D_ID keys each gain a WWNN key, so the count rises from 5 to 7.
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, scsiMap("01"), "NumOfPorts"), 7u);
}

TEST_F(LunMasking, MoveNamings) {
  putInstance("01", kPort);
  putTarget("01", targetKey(kTarget0), 0x1, {});
  putTarget("01", "D_ID0A1B2C", 0x1, {});  // not six lower-case digits: not a D_ID key
  const std::vector<std::string> before = store();
  EXPECT_EQ(ZDL_MoveRegLUNMask(0, 3, 1), 2u);
  // Moving a naming to itself succeeds without doing anything, whereas a naming out of range on
  // either side gives 2.
  EXPECT_EQ(ZDL_MoveRegLUNMask(0, 2, 2), 0u);
  EXPECT_EQ(ZDL_MoveRegLUNMask(0, 2, 5), 2u);
  EXPECT_EQ(ZDL_MoveRegLUNMask(0, 2, 3), 2u);
  // The one key that resembles a D_ID key has upper-case digits and is passed over, so the move
  // succeeds with no key to rename.
  EXPECT_EQ(ZDL_MoveRegLUNMask(0, ZDL_LUNMASK_BY_DID, ZDL_LUNMASK_BY_WWPN), 0u);
  EXPECT_EQ(store(), before) << "nothing to move";
  // The list fails in three ways, one a call: an outright failure gives 1, code 1 gives 3 and code
  // 6 stays 6. Target 0 has a key that could be moved, so the unchanged store shows that nothing
  // is written without a good list.
  simhw::faults::onControl(scsiName(port_), kNodeList, {Step::fail(31), Step::rc(1), Step::rc(6)});
  EXPECT_EQ(ZDL_MoveRegLUNMask(0, ZDL_LUNMASK_BY_WWPN, ZDL_LUNMASK_BY_DID), 1u);
  EXPECT_EQ(ZDL_MoveRegLUNMask(0, ZDL_LUNMASK_BY_WWPN, ZDL_LUNMASK_BY_DID), 3u) << "a refused node list";
  EXPECT_EQ(ZDL_MoveRegLUNMask(0, ZDL_LUNMASK_BY_WWPN, ZDL_LUNMASK_BY_DID), 6u);
  EXPECT_EQ(store(), before) << "no key made from a refused list";
}
