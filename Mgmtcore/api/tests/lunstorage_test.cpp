// The local LUN list, LUN masking and optimized-access LUN operations over
// the storage features' routines and the simulated driver, checked on what
// the driver was sent (the request log).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "core/LocalAdapterTable.h"
#include "lun/LunMasking.h"
#include "lun/OasSetCalls.h"
#include "plat/bytes.h"
#include "plat/registry.h"
#include "simhw/Faults.h"
#include "simhw/RequestLog.h"
#include "simhw/Storage.h"

namespace {

constexpr uint32_t kInquireLunList = 0x80000302;  // miniport codes of the driver
constexpr uint32_t kMultiLunMasking = 0x80000305;
constexpr uint32_t kSetLunOasV2 = 0x8000014D;
constexpr uint32_t kSetLunOasV3 = 0x8000014E;
constexpr uint32_t kMaskLun = 0x80000001;  // mask at LUN level
constexpr uint32_t kDriver = 0, kConfiguration = 1, kBoth = 2;

struct LunList {
  std::vector<uint8_t> bytes;
  explicit LunList(uint32_t capacity) : bytes(8 + 12 * size_t{capacity}, 0xEE) { get()->count = capacity; }
  RM_LunList* get() { return reinterpret_cast<RM_LunList*>(bytes.data()); }
};

std::vector<uint32_t> MaskRequestFirstLuns() {
  std::vector<uint32_t> out;
  for (const auto& r : simhw::requestsWithCode(kMultiLunMasking)) out.push_back(r.fields.value("firstLun", 0u));
  return out;
}

// One SCSI port with one 0xE200 board (a driver with optimized-access
// LUNs): target 0 with LUNs 0-6.
class LunStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1).targets(0, 1, 7);
    b.function(0, simhw::FunctionKind::Fc).fc.targets[0].luns[6].usable = false;
    lab_ = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
    port_ = apitest::FcPortWwns(lab_)[0];
    const auto& t = lab_.adapters[0].ports[0].functions[0].fc.targets[0];
    std::copy(t.wwpn.begin(), t.wwpn.end(), target_.wwn);
    scsiPort_ = static_cast<uint32_t>(apitest::ScsiPortOf(port_));
    simhw::clearRequestLog();
  }
  void TearDown() override {
    storage::ResetOasSetCalls();
    simhw::faults::clear();
    RM_ExitLib();
  }
  // Optimized access on for these LUNs of the port and target (priority 3).
  void OasOn(std::vector<uint32_t> luns) {
    simhw::storage::OasPair pair;
    std::copy(port_.wwn, port_.wwn + 8, pair.initiator.begin());
    std::copy(target_.wwn, target_.wwn + 8, pair.target.begin());
    for (uint32_t l : luns) pair.luns.push_back({l, 3});
    simhw::storage::setOasPair(scsiPort_, pair);
  }
  uint32_t SetState(int32_t lun, int32_t state, int32_t option) {
    return LRM_SetOASLunState(port_, port_, target_, lun, state, option);
  }
  simhw::Lab lab_;
  HBA_WWN port_{}, target_{};
  uint32_t scsiPort_ = 0;
};

TEST_F(LunStorage, ListTooSmallGivesTheCountOnlyAndAFullListCopiesEachEntry) {
  LunList small(2);
  EXPECT_EQ(LRM_GetLunList(port_, target_, kDriver, small.get()), 7u);
  EXPECT_EQ(small.get()->count, 7u);
  EXPECT_EQ(small.get()->flags, 0xEEEEEEEEu) << "flags untouched";
  EXPECT_EQ(small.bytes[8], 0xEE) << "entries untouched";

  ASSERT_EQ(LRM_SetLunMask(port_, target_, kDriver, 2, 1, kMaskLun), 0u);
  LunList whole(8);
  ASSERT_EQ(LRM_GetLunList(port_, target_, kDriver, whole.get()), 0u);
  ASSERT_EQ(whole.get()->count, 7u);
  EXPECT_EQ(whole.get()->flags, 1u);
  const RM_LunEntry& e = whole.get()->entry[5];
  const uint8_t fcpLun5[8] = {0, 5, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(e.fcpLun, fcpLun5, 8), 0);
  EXPECT_EQ(e.osLun, 5u);
  EXPECT_EQ(e.state, 1u);
  EXPECT_NE(e.unmask, 0u);
  EXPECT_EQ(whole.get()->entry[2].unmask, 0u) << "LUN 2 masked";
  EXPECT_EQ(whole.bytes[8 + 12 * 7], 0xEE) << "nothing past the LUNs";
}

// A driver that refuses the question has said nothing of the mask: the
// caller hears a failure, not a state. Nothing stored reads as unmasked.
TEST_F(LunStorage, UnmaskStatesOfARefusingDriverAreFailures) {
  constexpr uint32_t kInquireNodeList = 0x8000011E;
  int32_t state = 7;
  simhw::faults::onControl("", kInquireNodeList, {simhw::faults::Step::rc(1)});
  EXPECT_EQ(LRM_GetLunUnMaskByHba(port_, kDriver, &state), 1u);
  state = 7;
  simhw::faults::onControl("", kInquireLunList, {simhw::faults::Step::rc(1)});
  EXPECT_EQ(LRM_GetLunUnMaskByTarget(port_, target_, kDriver, &state), 1u);
  EXPECT_EQ(state, 7) << "no state from a refusal";
  EXPECT_EQ(LRM_GetLunUnMaskByHba(port_, kConfiguration, &state), 0u);
  EXPECT_EQ(state, 1);
  state = 7;
  EXPECT_EQ(LRM_GetLunUnMaskByTarget(port_, target_, kConfiguration, &state), 0u);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(LRM_GetLunUnMaskByTarget(port_, target_, kDriver, &state), 0u) << "the driver answering again";
}

TEST_F(LunStorage, MaskingNeverReachesAnOptimizedAccessLun) {
  OasOn({5});
  EXPECT_EQ(LRM_SetLunMask(port_, target_, kDriver, 3, 4, kMaskLun), 375u);
  EXPECT_TRUE(MaskRequestFirstLuns().empty()) << "no mask sent";
  EXPECT_EQ(LRM_SetLunMask(port_, target_, kDriver, 6, 1, kMaskLun), 0u) << "LUN 6 is not OAS-enabled";
  EXPECT_EQ(MaskRequestFirstLuns(), std::vector<uint32_t>{6});

  // A driver without optimized access: the list cannot be read, the mask goes.
  simhw::clearRequestLog();
  simhw::faults::featureBits(scsiPort_, 0x1000);
  EXPECT_EQ(LRM_SetLunMask(port_, target_, kDriver, 3, 4, kMaskLun), 0u);
  EXPECT_EQ(MaskRequestFirstLuns(), std::vector<uint32_t>{3});
}

// Refusals of the state setter, each with what reached the driver.
TEST_F(LunStorage, StateSetterRefusals) {
  ASSERT_EQ(LRM_SetLunMask(port_, target_, kDriver, 2, 1, kMaskLun), 0u);
  struct Row {
    int32_t lun, state, option;
    uint32_t status;
    bool sendsNothing;
  };
  const Row rows[] = {
      {2, 1, kDriver, 375, false},  // masked
      {300, 1, kDriver, 45, false},  // no such LUN number
      {-1, 1, kDriver, 4, true},     // every LUN can only be turned off
      {4, 1, 3, 4, true},            // an option beyond both is refused, not taken as done
      {4, 1, -1, 4, true},
      {6, 1, kDriver, 45, false},  // listed but not usable
  };
  for (const Row& r : rows) {
    simhw::clearRequestLog();
    EXPECT_EQ(SetState(r.lun, r.state, r.option), r.status) << "LUN " << r.lun << " option " << r.option;
    EXPECT_TRUE(simhw::requestsWithCode(kSetLunOasV2).empty()) << "LUN " << r.lun;
    if (r.sendsNothing) {  // the driver's information alone is asked first
      EXPECT_TRUE(simhw::requestsWithCode(kInquireLunList).empty()) << "LUN " << r.lun;
    }
  }
  // A LUN missing from the OAS list (of an initiator the driver has no pair for).
  HBA_WWN vport{{0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x77}};
  simhw::clearRequestLog();
  EXPECT_EQ(LRM_SetOASLunState(port_, vport, target_, 4, 1, kDriver), 1u);
  EXPECT_TRUE(simhw::requestsWithCode(kSetLunOasV2).empty());
}

TEST_F(LunStorage, StateSetterSendsTheLunsOsNumber) {
  ASSERT_EQ(SetState(4, 1, kDriver), 0u);
  const auto sets = simhw::requestsWithCode(kSetLunOasV2);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].fields.value("lun", 99u), 4u);
  EXPECT_EQ(sets[0].fields.value("state", 99u), 1u);
  ASSERT_EQ(simhw::storage::oasPairs(scsiPort_).size(), 1u);
}

// Both halves: a stored configuration that cannot be written puts the
// driver back to the state it had before the call.
TEST_F(LunStorage, BothHalvesBackTheDriverOutToItsEarlierState) {
  storage::OasSetCalls calls;
  calls.setOasLun = [](uint32_t board, const ZDL_Wwn* i, const ZDL_Wwn* t, uint64_t lun, uint32_t option,
                       uint8_t state) -> uint32_t { return option == 1 ? 33 : ZDL_SetOASLun(board, i, t, lun, option, state); };
  storage::InstallOasSetCalls(calls);
  struct Row {
    bool onBefore;
    int32_t requested;
    uint32_t backOutState;
  };
  for (const Row& r : {Row{false, 1, 0}, Row{true, 1, 1}, Row{true, 0, 1}}) {
    OasOn(r.onBefore ? std::vector<uint32_t>{4} : std::vector<uint32_t>{});
    simhw::clearRequestLog();
    EXPECT_EQ(SetState(4, r.requested, kBoth), 23u);
    const auto sets = simhw::requestsWithCode(kSetLunOasV2);
    ASSERT_EQ(sets.size(), 2u) << "the change and one back-out";
    EXPECT_EQ(sets[0].fields.value("state", 99u), uint32_t(r.requested));
    EXPECT_EQ(sets[1].fields.value("state", 99u), r.backOutState) << "on before: " << r.onBefore;
  }
}

TEST_F(LunStorage, EveryLunOffClearsEachOptimizedAccessLunOfTheDriver) {
  OasOn({1, 3});
  ASSERT_EQ(SetState(-1, 0, kDriver), 0u);
  std::vector<uint32_t> luns;
  for (const auto& r : simhw::requestsWithCode(kSetLunOasV2)) luns.push_back(r.fields.value("lun", 99u));
  EXPECT_EQ(luns, (std::vector<uint32_t>{1, 3}));
  EXPECT_TRUE(simhw::storage::oasPairs(scsiPort_).empty());
}

TEST_F(LunStorage, InfoSetterBacksOutAFailedDriverCallToThePreviousStateAndPriority) {
  OasOn({4});  // on, priority 3
  simhw::faults::onControl("", kSetLunOasV3, {simhw::faults::Step::rc(2)});  // the driver's "no target"
  RM_OASLunInfo info{1, 7, {0, 0}, 4, 0};
  EXPECT_EQ(LRM_SetOASLunInfo(port_, port_, target_, kBoth, &info), 27u);
  const auto sets = simhw::requestsWithCode(kSetLunOasV3);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].fields.value("state", 99u), 0u);
  EXPECT_EQ(sets[0].fields.value("priority", 99u), 7u);
  EXPECT_EQ(sets[1].fields.value("state", 99u), 1u) << "back to on";
  EXPECT_EQ(sets[1].fields.value("priority", 99u), 3u) << "back to the old priority";

  simhw::clearRequestLog();
  EXPECT_EQ(LRM_SetOASLunInfo(port_, port_, target_, 3, &info), 4u);
  EXPECT_TRUE(simhw::requestsWithCode(kInquireLunList).empty());
  EXPECT_TRUE(simhw::requestsWithCode(kSetLunOasV3).empty());
}

// A stored half that cannot be written (its registry key closed to this
// caller): the call fails, the driver keeps what it had and the store what
// it held. One row for each setter that writes both halves.
TEST_F(LunStorage, BothHalvesWhoseStoredHalfCannotBeWrittenChangeNothing) {
  namespace reg = plat::reg;
  // What each store holds before: LUN 3 with optimized access, LUN 2 masked.
  ASSERT_EQ(SetState(3, 1, kConfiguration), 0u);
  ASSERT_EQ(LRM_SetLunMask(port_, target_, kConfiguration, 2, 1, kMaskLun), 0u);
  ZDL_DriverInfo info{};
  info.version = 4;
  ASSERT_EQ(ZDL_GetDrvInfo(static_cast<uint32_t>(core::GetBoardNumberFromWwn(port_.wwn)), &info), 0);
  const std::string services = "SYSTEM\\CurrentControlSet\\Services\\";
  for (const std::string& key : {services + std::string(info.drvName, strnlen(info.drvName, 8)) + "\\Parameters",
                                 services + "gnxftr"}) {
    reg::Key k;
    ASSERT_EQ(reg::openKey(reg::Hive::LocalMachine, key, reg::kAllAccess, k), plat::err::kSuccess) << key;
    ASSERT_EQ(reg::restrictToAdministrators(k), plat::err::kSuccess) << key;
  }
  const auto driverOasLuns = [&] {
    std::vector<uint32_t> luns;
    for (const auto& pair : simhw::storage::oasPairs(scsiPort_))
      for (const auto& l : pair.luns) luns.push_back(l.lun);
    return luns;
  };
  const auto storedOasLuns = [&] {
    std::vector<uint8_t> v1(4 + 36 * 7, 0);
    plat::StoreU32(v1.data(), 0, 7);
    EXPECT_EQ(LRM_GetOASLunList(port_, port_, target_, kConfiguration, v1.data()), 0u);
    std::vector<uint32_t> luns;
    for (uint32_t i = 0; i < plat::LoadU32(v1.data(), 0); ++i) luns.push_back(v1[4 + 36 * i + 1]);
    return luns;
  };
  const auto maskedLuns = [&](uint32_t source) {
    LunList l(8);
    EXPECT_EQ(LRM_GetLunList(port_, target_, source, l.get()), 0u);
    std::vector<uint32_t> luns;
    for (uint32_t i = 0; i < l.get()->count; ++i)
      if ((l.get()->entry[i].unmask & 1) == 0) luns.push_back(l.get()->entry[i].osLun);
    return luns;
  };
  const std::vector<uint32_t> noLuns, lun3{3}, lun2{2};
  EXPECT_EQ(driverOasLuns(), noLuns);
  EXPECT_EQ(maskedLuns(kDriver), noLuns);

  struct Row {
    const char* name;
    std::function<uint32_t()> call;
  };
  RM_OASLunInfo on{1, 7, {0, 0}, 4, 1};
  const Row rows[] = {
      {"OAS state", [&] { return SetState(4, 1, kBoth); }},
      {"OAS setting", [&] { return LRM_SetOASLunInfo(port_, port_, target_, kBoth, &on); }},
      {"LUN mask", [&] { return LRM_SetLunMask(port_, target_, kBoth, 5, 1, kMaskLun); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    apitest::SetAdministrator(false);
    EXPECT_NE(r.call(), 0u);
    apitest::SetAdministrator(true);
    EXPECT_EQ(driverOasLuns(), noLuns) << "the driver as it was";
    EXPECT_EQ(maskedLuns(kDriver), noLuns) << "the driver as it was";
    EXPECT_EQ(storedOasLuns(), lun3) << "the store as it was";
    EXPECT_EQ(maskedLuns(kConfiguration), lun2) << "the store as it was";
  }
}

// The setting setter's refusals and the outcomes of its two halves, each
// with the calls it made (the driver half at option 0, the stored at 1).
TEST_F(LunStorage, InfoSetterRefusalsAndHalves) {
  ASSERT_EQ(LRM_SetLunMask(port_, target_, kDriver, 2, 1, kMaskLun), 0u);
  const uint8_t unknownInitiator[8] = {0x20, 0x01, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x77};
  HBA_WWN vport{};
  std::memcpy(vport.wwn, unknownInitiator, 8);
  // An initiator the driver has no pair for: its list's status (22) as it is.
  struct Refusal {
    int32_t lun;
    uint32_t state;
    HBA_WWN initiator;
    uint32_t status;
  };
  for (const Refusal& r : {Refusal{2, 1, port_, 375}, Refusal{300, 1, port_, 45}, Refusal{6, 1, port_, 45},
                           Refusal{-1, 1, port_, 4}, Refusal{4, 1, vport, 22}}) {
    SCOPED_TRACE(testing::Message() << "LUN " << r.lun);
    simhw::clearRequestLog();
    RM_OASLunInfo info{1, 7, {0, 0}, r.lun, r.state};
    EXPECT_EQ(LRM_SetOASLunInfo(port_, r.initiator, target_, kBoth, &info), r.status);
    EXPECT_TRUE(simhw::requestsWithCode(kSetLunOasV3).empty());
  }

  OasOn({4});  // on, priority 3
  struct Half {
    const char* name;
    uint32_t driverStatus, storeStatus;
    uint32_t status;
    std::vector<uint32_t> options;  // of the calls made, in order
  };
  const Half halves[] = {
      {"driver 17: backed out", 17, 0, 22, {0, 0}},
      {"driver 18: backed out", 18, 0, 27, {0, 0}},
      {"driver 5: nothing to back out", 5, 0, 27, {0}},
      {"store 33: the driver backed out", 0, 33, 23, {0, 1, 0}},
      {"both done", 0, 0, 0, {0, 1}},
  };
  for (const Half& h : halves) {
    SCOPED_TRACE(h.name);
    std::vector<uint32_t> options;
    std::vector<std::pair<uint32_t, uint32_t>> settings;  // state, priority
    storage::OasSetCalls calls;
    calls.setOasLunV2 = [&](uint32_t, const ZDL_Wwn*, const ZDL_Wwn*, uint32_t option, ZDL_OASLunInfo* info) {
      options.push_back(option);
      settings.emplace_back(info->oasState, info->priority);
      return option == 0 && options.size() == 1 ? h.driverStatus : option == 1 ? h.storeStatus : 0u;
    };
    storage::InstallOasSetCalls(calls);
    RM_OASLunInfo info{1, 7, {0, 0}, 4, 0};
    EXPECT_EQ(LRM_SetOASLunInfo(port_, port_, target_, kBoth, &info), h.status);
    EXPECT_EQ(options, h.options);
    if (!settings.empty()) {
      EXPECT_EQ(settings.front(), std::make_pair(0u, 7u)) << "the change asked";
    }
    if (options.size() > 1 && options.back() == 0) {
      EXPECT_EQ(settings.back(), std::make_pair(1u, 3u)) << "back to the previous state and priority";
    }
  }
}

// A driver without optimized access (feature bit 0x2000 clear) refuses
// every OAS operation with 251 before anything of the LUNs is read or set.
TEST_F(LunStorage, OasOperationsNeedTheDriversOasFeature) {
  simhw::faults::featureBits(scsiPort_, 0x1000);
  std::vector<uint8_t> list(8 + 36 * 8, 0xEE);
  RM_OASLunInfo info{1, 7, {0, 0}, 4, 1};
  struct Row {
    const char* name;
    std::function<uint32_t()> call;
  };
  const Row rows[] = {
      {"list",
       [&] {
         plat::StoreU32(list.data(), 0, 8);
         return LRM_GetOASLunList(port_, port_, target_, kDriver, list.data());
       }},
      {"list v2",
       [&] {
         plat::StoreU32(list.data(), 4, 8);
         return LRM_GetOASLunListV2(port_, port_, target_, kDriver, list.data());
       }},
      {"state", [&] { return SetState(4, 1, kDriver); }},
      {"every LUN off", [&] { return SetState(-1, 0, kBoth); }},
      {"every LUN on", [&] { return SetState(-1, 1, kBoth); }},  // the driver is asked before the state
      {"setting", [&] { return LRM_SetOASLunInfo(port_, port_, target_, kDriver, &info); }},
      {"setting of every LUN on",
       [&] {
         RM_OASLunInfo all{1, 7, {0, 0}, -1, 1};
         return LRM_SetOASLunInfo(port_, port_, target_, kDriver, &all);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    simhw::clearRequestLog();
    EXPECT_EQ(r.call(), 251u);
    EXPECT_TRUE(simhw::requestsWithCode(kInquireLunList).empty());
    EXPECT_TRUE(simhw::requestsWithCode(kSetLunOasV2).empty());
    EXPECT_TRUE(simhw::requestsWithCode(kSetLunOasV3).empty());
  }
  EXPECT_EQ(list[8], 0xEE) << "no entry written";
}

// A port of no board of this host: 5 from every OAS setter, whatever it
// asks, before its state or option is looked at.
TEST_F(LunStorage, OasSettersOfAPortOfNoBoardAnswer5First) {
  const HBA_WWN stranger{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x0e, 0x99}};
  struct Row {
    int32_t lun;
    uint32_t state, option;
  };
  for (const Row& r : {Row{-1, 1, kDriver}, Row{-1, 0, kBoth}, Row{4, 1, 3}}) {
    SCOPED_TRACE(testing::Message() << "LUN " << r.lun << " state " << r.state << " option " << r.option);
    EXPECT_EQ(LRM_SetOASLunState(stranger, stranger, target_, r.lun, r.state, r.option), 5u);
    RM_OASLunInfo info{1, 7, {0, 0}, r.lun, r.state};
    EXPECT_EQ(LRM_SetOASLunInfo(stranger, stranger, target_, r.option, &info), 5u);
  }
}

TEST_F(LunStorage, OasListsCarryStateAndPriority) {
  OasOn({2});
  std::vector<uint8_t> v2(8 + 24 * 7, 0);
  plat::StoreU32(v2.data(), 4, 7);
  ASSERT_EQ(LRM_GetOASLunListV2(port_, port_, target_, kDriver, v2.data()), 0u);
  const auto* list = reinterpret_cast<const RM_OASLunListV2*>(v2.data());
  ASSERT_EQ(list->count, 7u);
  EXPECT_EQ(list->entry[2].fcpLun[1], 2u);
  EXPECT_EQ(list->entry[2].oasState, 1u);
  EXPECT_EQ(list->entry[2].priority, 3u);
  EXPECT_EQ(list->entry[1].oasState, 0u);

  std::vector<uint8_t> v1(4 + 36 * 2, 0);
  plat::StoreU32(v1.data(), 0, 2);
  EXPECT_EQ(LRM_GetOASLunList(port_, port_, target_, kDriver, v1.data()), 7u);
  EXPECT_EQ(plat::LoadU32(v1.data(), 0), 7u);
}

}  // namespace
