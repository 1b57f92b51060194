// The persistent-binding, boot-parameter and older FCoE chip handlers: a
// port of a one-adapter lab with its adapter model started as the agent
// starts it; the bindings and the chip come from recording routines, the
// boot records from the simulated adapter.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "LabBoards.h"
#include "access/BootParams.h"
#include "api/PortCore.h"
#include "core/HbaApiLibrary.h"
#include "core/LocalAdapterTable.h"

namespace {

using agenttest::SentReply;
using agenttest::WireRequest;

constexpr uint32_t kEntry = sizeof(RM_NodeInfoEntry);
constexpr uint8_t kTcpHost[8] = {0xFF, 0, 0, 0, 127, 0, 0, 2};
constexpr std::array<uint8_t, 8> kForeignPort = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x99, 0x99, 0x99};

using agenttest::BigEndian32;

class BindingHandlers : public agenttest::CapturingTest {
 protected:
  void SetUp() override {
    CapturingTest::SetUp();
    wwn_ = agenttest::StartOnePortLab(Switches());
    api::PortCore routines;
    auto fill = [this](RM_NodeInfoList* list, uint32_t count) {
      const uint32_t capacity = list->NumberOfEntries;
      list->NumberOfEntries = count;
      if (capacity < count) return 7u;
      for (uint32_t i = 0; i < count; ++i) {
        RM_NodeInfoEntry& e = list->Entry[i];
        e.Type = 2;
        e.ScsiId.nSCSITargetNumber = i;
        e.FcpId.nFcpId = 0x010200 + i;
        e.FcpId.FcpLun = 0x0102030405060708ull;
        std::memset(e.LUID.buffer, 0xAB, sizeof e.LUID.buffer);
        e.NodeState = 0x12;
      }
      return 0u;
    };
    routines.getStoredBindings = [this, fill](const uint8_t*, HBA_HANDLE, RM_NodeInfoList* list) {
      return fill(list, stored_);
    };
    routines.getCurrentBindings = [this, fill](const uint8_t*, HBA_HANDLE, RM_NodeInfoList* list) {
      ++liveCalls_;
      return fill(list, live_);
    };
    routines.setBindingsImmediate = [this](const uint8_t*, RM_NodeInfoList* list) {
      calls_.push_back("driver");
      seenTarget_ = list->Entry[0].ScsiId.nSCSITargetNumber;
      if (list->NumberOfEntries > 1) list->Entry[1].NodeState = 230;  // the driver refuses the second
      return driverAnswer_;
    };
    routines.setStoredBindings = [this](const uint8_t*, HBA_HANDLE, RM_NodeInfoList* list) {
      calls_.push_back("store");
      for (uint32_t i = 0; i < list->NumberOfEntries; ++i) list->Entry[i].NodeState = 0;
      return storeAnswer_;
    };
    routines.removeStoredBindings = [this](const uint8_t*, HBA_HANDLE, RM_NodeInfoList* list) {
      calls_.push_back("remove");
      list->Entry[0].NodeState = 20;
      return 0u;
    };
    routines.rangeValue = [](const uint8_t*, HBA_HANDLE, void* range) {
      for (uint32_t i = 0; i < 7; ++i) static_cast<uint32_t*>(range)[i] = i + 1;
      return 0u;
    };
    routines.autoPBState = [](uint32_t* state) {
      *state = 3;
      return 0u;
    };
    routines.configureAutoPB = [this](uint32_t flags) {
      autoPbFlags_ = flags;
      return 0u;
    };
    routines.getOstrelParams = [](int32_t, void* record, int32_t) {
      for (uint32_t i = 0; i < 18; ++i) std::memcpy(static_cast<uint8_t*>(record) + 4 * i, &i, 4);
      return 0u;
    };
    routines.setOstrelParam = [](int32_t, int32_t id, int32_t) { return id >= 1 && id <= 6 ? 0u : 21u; };
    routines.ostrelTest = [this](int32_t, int32_t test, int32_t, int32_t, const int32_t*) {
      chipTest_ = test;
      return 0u;
    };
    api::InstallPortCore(routines);
  }
  void TearDown() override {
    api::ResetPortCore();
    agenttest::StopOnePortLab();
    CapturingTest::TearDown();
  }
  virtual std::vector<simhw::FeatureSwitch> Switches() const { return {}; }
  SentReply Gpb(uint32_t control, uint32_t first) {
    WireRequest r(0x0171, 136);
    r.PutWord(4, control).PutWord(8, first).PutBytes(16, wwn_.data(), 8).PutBytes(24, kTcpHost, 8);
    return Run(r);
  }
  // A set or remove request of 'count' entries (target 7 + i) in 'size'
  // bytes (by default what the client sends: the last padding word short).
  SentReply Change(uint16_t code, uint32_t mode, uint32_t count, uint32_t size = 0) {
    const uint32_t full = 132 + kEntry * count;
    WireRequest r(code, size != 0 ? size : full);
    std::vector<uint8_t> list(8 + kEntry * count, 0);
    const uint32_t be = htonl(count);
    std::memcpy(list.data(), &be, 4);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t target = htonl(7 + i);
      std::memcpy(list.data() + 8 + kEntry * i + 264, &target, 4);
    }
    r.PutWord(4, mode).PutBytes(8, wwn_.data(), 8).PutBytes(16, kTcpHost, 8);
    const uint32_t room = static_cast<uint32_t>(r.bytes().size()) - 128;
    r.PutBytes(24, list.data(), std::min<uint32_t>(room, static_cast<uint32_t>(list.size())));
    return Run(r);
  }
  SentReply PortOnly(uint16_t code, const std::array<uint8_t, 8>& port) {
    WireRequest r(code, 128);
    r.PutBytes(8, port.data(), 8).PutBytes(16, kTcpHost, 8);
    return Run(r);
  }
  std::array<uint8_t, 8> Port() const {
    std::array<uint8_t, 8> p;
    std::copy(wwn_.begin(), wwn_.end(), p.begin());
    return p;
  }

  simhw::Wwn wwn_{};
  uint32_t stored_ = 0, live_ = 0, liveCalls_ = 0;
  uint32_t driverAnswer_ = 0, storeAnswer_ = 0, seenTarget_ = 0, autoPbFlags_ = 0;
  int32_t chipTest_ = 0;
  std::vector<std::string> calls_;
};

TEST_F(BindingHandlers, StoredBindingsComeInChunksOfFifteen) {
  stored_ = 40;
  SentReply count = Gpb(0, 0);
  ASSERT_EQ(count.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(count.bytes.size(), 124u);
  EXPECT_EQ(count.Word(120), 40u);
  EXPECT_EQ(count.Word(108), 0u);

  const struct {
    uint32_t first, returned, last;
  } pages[] = {{0, 15, 0}, {15, 15, 0}, {30, 10, 1}, {40, 0, 1}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.first);
    SentReply reply = Gpb(1, page.first);
    ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(reply.Word(112), page.returned);
    EXPECT_EQ(reply.Word(108), page.last);
    EXPECT_EQ(reply.bytes.size(), 120u + kEntry * page.returned);
    if (page.returned > 0) { EXPECT_EQ(BigEndian32(&reply.bytes[120 + 264]), page.first) << "its target"; }
  }

  stored_ = 0;
  SentReply empty = Gpb(0, 0);
  EXPECT_EQ(empty.Word(120), 0u);
  EXPECT_EQ(empty.Word(108), 1u) << "no bindings: the last flag";
}

// After a 7 (a list that grew between the driver's count and its copy)
// the driver's list is asked once more only when it needs at most 27
// entries; otherwise the 7 is the answer.
TEST_F(BindingHandlers, LiveBindingsAreAskedOnceMoreOnlyForAtMost27) {
  api::PortCore routines = api::Core();
  uint32_t grownTo = 0;
  routines.getCurrentBindings = [&](const uint8_t*, HBA_HANDLE, RM_NodeInfoList* list) {
    ++liveCalls_;
    if (liveCalls_ == 1) {
      list->NumberOfEntries = grownTo;
      return 7u;
    }
    list->NumberOfEntries = 0;
    return 0u;
  };
  api::InstallPortCore(routines);
  const struct {
    uint32_t grownTo, calls;
    uint16_t code;
  } rows[] = {{1, 2, CT_RESPONSE_ACC}, {27, 2, CT_RESPONSE_ACC}, {28, 1, CT_RESPONSE_RJT}, {1845, 1, CT_RESPONSE_RJT}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.grownTo);
    grownTo = row.grownTo;
    liveCalls_ = 0;
    SentReply reply = Gpb(3, 0);
    EXPECT_EQ(liveCalls_, row.calls);
    ASSERT_EQ(reply.Code(), row.code);
    if (row.code == CT_RESPONSE_RJT) {
      EXPECT_EQ(reply.Vendor(), 7);
      EXPECT_EQ(reply.bytes.size(), 120u);
    }
  }
}

// With log-mode bits 0x1, 0x2 and 0x8: the entry lines, the steps, the
// conversions and the lists the get and set requests allocate.
TEST_F(BindingHandlers, TraceLinesOfTheListRequests) {
  stored_ = 2;
  api::PortCore routines = api::Core();
  routines.readBindingSupport = [](const uint8_t*, HBA_HANDLE, uint32_t* flags) {
    *flags = 0x1000;
    return 0u;
  };
  api::InstallPortCore(routines);
  agenttest::TraceLog log(core::kLogEntry | core::kLogGeneral | core::kLogMgmtBuffers);
  Gpb(1, 0);
  Change(0x0172, 3, 2);
  Change(0x0173, 0, 1);
  PortOnly(0x0176, Port());
  WireRequest sbs(0x0177, 128);
  sbs.PutWord(8, 0x1000).PutBytes(12, wwn_.data(), 8);
  Run(sbs);
  WireRequest apbc(0x017B, 128);
  apbc.PutWord(8, 3);
  Run(apbc);
  const std::string params = "pCmd=*, cSize=*, pRsp=*, rSize=*, rSizeAct=*, hba=*, tag=*";
  const std::vector<std::string> expected = {
      "EPT: ProcessCmdGpb: " + params,
      "Trace Malloc:  4,      GPB, *, 100000",
      "ProcessCmdGpb: Configured Persistent Binding: ccw=00000001",
      "ProcessCmdGpb: Back from HBA_GetPB status=00000000, #of entries = 00000002",
      "ProcessCmdGpb: Configured Persistent Binding: nNumMappingEntries=00000002, nEntryCount=00000002, "
      "mappingIndex=00000000,GPB_HBAAPI_ENTRY_SIZE=00000238",
      "Trace Free:    4,      GPB, *",
      "EPT: ProcessCmdSpb: " + params,
      "Trace Malloc:  5, SPB: Set Immediate, *, 000478",
      "ProcessCmdSpb: Back from SetPersistentBindingImmediate.pBindingentry_status=*, pSetBindEntry_stat=00000000, "
      "nTemp=00000000",
      "ProcessCmdSpb: Back from SetPersistentBindingImmediate.pBindingentry_status=*, pSetBindEntry_stat=000000e6, "
      "nTemp=000000e6",
      "Trace Free:    5, SPB: Set Immediate, *",
      "Trace Malloc:  6, SPB: Set Permanent, *, 0006b0",
      "EPT: SwapRpbData: d=*, s=*, len=1144, sizeof(HBA_FCPBINDINGENTRY2) = 568, sizeof(RM_FCPBINDING2) = 576",
      "SwapRpbData: s1_entries=*, d1_Entries=*, NumEntries=00000002, s=*",
      "ProcessCmdSpb: Calling HBA_SetPersistentBinding, pTargets_entries=*, NumberEntries=00000002",
      "ProcessCmdSpb: Back from HBA_SetPersistentBinding. status=00000000, pTargets_Entries=*",
      "ProcessCmdSpb: Back from HBA_SetPersistentBinding. Entry_status=00000000, pBindingentry_status=*, "
      "rets1_entries=*",
      "Trace Free:    6, SPB: Set Permanent, *",
      "EPT: ProcessCmdRpb: " + params,
      "ProcessCmdRpb: Calling HBA_RemovePersistentBinding, pTargets_entries=*, NumberEntries=00000001",
      "ProcessCmdRpb: Back from HBA_RemovePersistentBinding. status=00000000, pTargets_Entries=*",
      "ProcessCmdRpb: Back from HBA_RemovePersistentBinding. Entry_status=00000014, pBindingentry_status=*, "
      "rets1_entries=*",
      "EPT: ProcessCmdGbs: " + params,
      "ProcessCmdGbs: About to memset ",
      "ProcessCmdGbs: Done memset ObjectPort = *",
      "ProcessCmdGbs: ObjectPort = *",
      "ProcessCmdGbs: HbaHandle = *",
      "ProcessCmdGbs: Calling HBA_GetBindingSupport - BindingFlags = 0000",
      "ProcessCmdGbs: binding_support=1000, handle=*, ObjectPort=*, ",
      "EPT: ProcessCmdSbs: " + params,
      "ProcessCmdSbs: binding_support=100000, handle=*, ObjectPort=*, ",
      "EPT: ProcessCmdApbc: " + params,
      "ProcessCmdApbc: ActionFlag=3000000 ",
  };
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(agenttest::MissingInOrder(lines, expected), std::vector<std::string>{}) << ::testing::PrintToString(lines);
}

// A stored entry carries no LUN identifier and no status; a live one
// carries both, its node state converted.
TEST_F(BindingHandlers, StoredAndLiveEntriesInTheirWireForm) {
  stored_ = live_ = 1;
  for (uint32_t control : {1u, 3u}) {
    SCOPED_TRACE(control);
    SentReply reply = Gpb(control, 0);
    ASSERT_EQ(reply.Word(112), 1u);
    const uint8_t* e = reply.bytes.data() + 120;
    EXPECT_EQ(BigEndian32(e + 0), 2u);
    EXPECT_EQ(BigEndian32(e + 272), 0x010200u);
    const uint8_t reversed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(e + 296, reversed, 8), 0) << "the FCP LUN reversed";
    EXPECT_EQ(e[304], control == 1 ? 0 : 0xAB);
    EXPECT_EQ(BigEndian32(e + 560), control == 1 ? 0u : 0x12u);
  }
  SentReply liveCount = Gpb(2, 0);
  EXPECT_EQ(liveCount.bytes.size(), 124u) << "bit 1 alone counts the live bindings";
}

// Bit 0 the store, bit 1 the driver; both parts fail the set only when
// both failed, and a driver type without bindings wins.
TEST_F(BindingHandlers, SetModesAndTheirOutcomes) {
  const struct {
    uint32_t mode, driverAnswer, storeAnswer;
    std::vector<std::string> calls;
    uint8_t vendor;  // 0: accepted
  } rows[] = {
      {3, 1, 0, {"driver", "store"}, 0}, {3, 1, 1, {"driver", "store"}, 228}, {3, 0, 1, {"driver", "store"}, 0},
      {2, 9, 0, {"driver"}, 9},          {2, 5, 0, {"driver"}, 228},          {1, 0, 3, {"store"}, 228},
      {1, 0, 0, {"store"}, 0},           {0, 0, 0, {}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " driver " << row.driverAnswer << " store "
                                    << row.storeAnswer);
    calls_.clear();
    driverAnswer_ = row.driverAnswer;
    storeAnswer_ = row.storeAnswer;
    SentReply reply = Change(0x0172, row.mode, 2);
    EXPECT_EQ(calls_, row.calls);
    if (row.vendor != 0) {
      EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
      EXPECT_EQ(reply.Reason(), 0xFF);
      EXPECT_EQ(reply.Vendor(), row.vendor);
      EXPECT_EQ(reply.bytes.size(), 108u);
      continue;
    }
    ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
    ASSERT_EQ(reply.bytes.size(), row.mode == 0 ? 108u : 108u + 8 + kEntry * 2);
    if (row.mode == 0) continue;
    EXPECT_EQ(BigEndian32(&reply.bytes[108]), 2u) << "the request's list comes back";
    const uint32_t second = BigEndian32(&reply.bytes[116 + kEntry + 560]);
    EXPECT_EQ(second, row.mode == 1 || row.driverAnswer != 0 ? 0u : 230u)
        << "a store success keeps the driver's refusal";
  }
  EXPECT_EQ(seenTarget_, 7u) << "the driver got the entries in host order";
}

// A list count the request does not carry, or the reply could not hold,
// is refused before anything is set.
TEST_F(BindingHandlers, ListCountsBeyondTheBlockAreRefused) {
  const struct {
    uint16_t code;
    uint32_t count, size;
  } rows[] = {{0x0172, 50, 600}, {0x0173, 50, 600}, {0x0172, 2, 132 + kEntry * 2 - 8}, {0x0172, 17, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.code << std::dec << " " << row.count);
    calls_.clear();
    SentReply reply = Change(row.code, 3, row.count, row.size);
    EXPECT_EQ(reply.Code(), CT_RESPONSE_RJT);
    EXPECT_EQ(reply.Vendor(), 4);
    EXPECT_TRUE(calls_.empty());
  }
  SentReply removed = Change(0x0173, 0, 1);
  ASSERT_EQ(removed.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(removed.bytes.size(), 108u + 8 + kEntry);
  EXPECT_EQ(BigEndian32(&removed.bytes[116 + 560]), 20u) << "the entry's remove status";
}

TEST_F(BindingHandlers, RangeValuesAndTheAutomaticBindingService) {
  SentReply range = PortOnly(0x0179, Port());
  ASSERT_EQ(range.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(range.bytes.size(), 136u);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(BigEndian32(&range.bytes[108 + 4 * i]), i + 1);
  SentReply foreign = PortOnly(0x0179, kForeignPort);
  EXPECT_EQ(foreign.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(foreign.bytes.size(), 108u) << "no local port: an accept without data";
  SentReply capability = PortOnly(0x0175, kForeignPort);
  EXPECT_EQ(capability.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(capability.Vendor(), 5);

  SentReply state = PortOnly(0x017A, Port());
  ASSERT_EQ(state.bytes.size(), 112u);
  EXPECT_EQ(BigEndian32(&state.bytes[108]), 3u);
  WireRequest configure(0x017B, 132);
  configure.PutWord(8, 0x2);
  EXPECT_EQ(Run(configure).Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(autoPbFlags_, 0x2u);
}

// A port of no local board gets an accept without entries; a page asked
// from past any total is empty and the last; a stored support of none
// reads as binding by WWPN, the driver's is sent as it is.
TEST_F(BindingHandlers, ForeignPortsFarPagesAndASupportOfNone) {
  stored_ = 3;
  WireRequest foreign(0x0171, 136);
  foreign.PutWord(4, 1).PutBytes(16, kForeignPort.data(), 8).PutBytes(24, kTcpHost, 8);
  SentReply none = Run(foreign);
  EXPECT_EQ(none.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(none.bytes.size(), 108u);
  for (uint32_t first : {3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(first);
    SentReply page = Gpb(1, first);
    ASSERT_EQ(page.Code(), CT_RESPONSE_ACC);
    EXPECT_EQ(page.Word(112), 0u);
    EXPECT_EQ(page.Word(108), 1u);
    EXPECT_EQ(page.bytes.size(), 120u);
  }

  api::PortCore routines = api::Core();
  routines.readBindingSupport = [](const uint8_t*, HBA_HANDLE, uint32_t* flags) {
    *flags = 0;
    return 0u;
  };
  routines.currentBindingSupport = [](const uint8_t*, HBA_HANDLE, uint32_t* flags) {
    *flags = 0;
    return 0u;
  };
  api::InstallPortCore(routines);
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    WireRequest support(0x0176, 128);
    support.PutWord(4, mode).PutBytes(8, wwn_.data(), 8).PutBytes(16, kTcpHost, 8);
    SentReply reply = Run(support);
    ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC);
    ASSERT_EQ(reply.bytes.size(), 112u);
    EXPECT_EQ(BigEndian32(&reply.bytes[108]), mode == 0 ? 2u : 0u);
  }
}

// A board without persistent binding support (feature 5 off).
class BindingHandlersWithoutTheFeature : public BindingHandlers {
 protected:
  std::vector<simhw::FeatureSwitch> Switches() const override { return {{5, 0, false}}; }
};

// Every binding request is refused with 251 before a binding routine runs,
// but the range query (and the capability handler, whose routine asks the
// feature itself); every handle a handler opened is closed again.
TEST_F(BindingHandlersWithoutTheFeature, EveryRequestButTheRangeIsRefused) {
  const HBA_HANDLE before = core::OpenLocalAdapterByWwn(wwn_.data());
  ASSERT_NE(before, 0u);
  core::CloseLocalAdapter(before);
  WireRequest setSupport(0x0177, 128);
  setSupport.PutBytes(12, wwn_.data(), 8);
  const struct {
    const char* what;
    SentReply reply;
  } refused[] = {
      {"get bindings", Gpb(1, 0)},
      {"set bindings", Change(0x0172, 3, 1)},
      {"remove bindings", Change(0x0173, 0, 1)},
      {"remove all", PortOnly(0x0174, Port())},
      {"capability", PortOnly(0x0175, Port())},
      {"support", PortOnly(0x0176, Port())},
      {"set support", Run(setSupport)},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(row.reply.Code(), CT_RESPONSE_RJT) << row.what;
    EXPECT_EQ(row.reply.Vendor(), 251) << row.what;
  }
  EXPECT_TRUE(calls_.empty());
  SentReply range = PortOnly(0x0179, Port());
  ASSERT_EQ(range.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(range.bytes.size(), 136u);

  const HBA_HANDLE after = core::OpenLocalAdapterByWwn(wwn_.data());
  ASSERT_GT(after, before);
  core::CloseLocalAdapter(after);
  for (HBA_HANDLE h = before + 1; h < after; ++h) {
    HBA_ADAPTERATTRIBUTES attributes{};
    EXPECT_EQ(core::HbaApiGetAdapterAttributes(h, &attributes), HBA_STATUS_ERROR_INVALID_HANDLE) << h;
  }
}

// ---- boot parameters and the older FCoE chip ---------------------------------

TEST_F(BindingHandlers, BootRecordsByType) {
  WireRequest get(0x01E9, 136);
  get.PutWord(4, 2).PutBytes(16, wwn_.data(), 8).PutBytes(24, kTcpHost, 8);
  SentReply reply = Run(get);
  ASSERT_EQ(reply.Code(), CT_RESPONSE_ACC) << int{reply.Vendor()};
  ASSERT_EQ(reply.bytes.size(), 528u);
  EXPECT_EQ(reply.Word(108), 2u);
  EXPECT_EQ(std::memcmp(&reply.bytes[120], wwn_.data(), 8), 0) << "the port comes back";
  BootParamsEFI expected{};
  ASSERT_EQ(kvtaccess::GetBootParamsEFI(static_cast<uint32_t>(core::GetBoardNumberFromWwn(wwn_.data())), &expected),
            0);
  BootParamsEFI received{};
  kvtaccess::ConvertBootParamsByteOrder(&received, &reply.bytes[136], BOOT_PARAMS_TYPE_EFI, 1);
  EXPECT_EQ(std::memcmp(&received, &expected, sizeof expected), 0) << "the EFI record in network order at 32";

  for (uint16_t code : {0x01E9, 0x01EA}) {
    WireRequest bad(code, 136);
    bad.PutWord(4, 4).PutBytes(16, wwn_.data(), 8);
    SentReply refused = Run(bad);
    EXPECT_EQ(refused.Code(), CT_RESPONSE_RJT) << code;
    EXPECT_EQ(refused.Reason(), 9);
    EXPECT_EQ(refused.Vendor(), 4) << "type 4, before any record is read";
    EXPECT_EQ(refused.bytes.size(), 108u);
  }

  // A record that does not pass its checks: an AL_PA FC-AL does not define.
  BootParamsX86 x86{};
  ASSERT_EQ(kvtaccess::GetBootParamsX86(static_cast<uint32_t>(core::GetBoardNumberFromWwn(wwn_.data())), &x86), 0);
  x86.DefaultAlpa.Value = 0x03;
  WireRequest set(0x01EA, 136 + BOOT_PARAMS_X86_SIZE);
  std::vector<uint8_t> wire(BOOT_PARAMS_X86_SIZE);
  kvtaccess::ConvertBootParamsByteOrder(wire.data(), &x86, BOOT_PARAMS_TYPE_X86, 1);
  set.PutWord(4, 1).PutBytes(16, wwn_.data(), 8).PutBytes(24, kTcpHost, 8).PutBytes(32, wire.data(), BOOT_PARAMS_X86_SIZE);
  SentReply invalid = Run(set);
  EXPECT_EQ(invalid.Code(), CT_RESPONSE_RJT);
  EXPECT_EQ(invalid.Vendor(), 21);
}

TEST_F(BindingHandlers, OlderChipParametersTestsAndDownload) {
  WireRequest get(0x010E, 136);
  get.PutBytes(16, wwn_.data(), 8);
  SentReply params = Run(get);
  ASSERT_EQ(params.Code(), CT_RESPONSE_ACC);
  ASSERT_EQ(params.bytes.size(), 208u);
  EXPECT_EQ(BigEndian32(&params.bytes[136 + 4 * 17]), 17u) << "eighteen words in network order";

  const struct {
    uint16_t code;
    uint32_t selector;
    uint16_t reply;
    size_t size;
    uint8_t reason, vendor;
  } rows[] = {
      {0x011C, 3, CT_RESPONSE_ACC, 136, 0, 0}, {0x011C, 7, CT_RESPONSE_RJT, 108, 9, 21},
      {0x012A, 22, CT_RESPONSE_ACC, 136, 0, 0}, {0x012B, 0, CT_RESPONSE_RJT, 108, 0xFF, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.code << std::dec << " " << row.selector);
    WireRequest r(row.code, 136);
    r.PutWord(4, row.selector).PutWord(8, 1).PutBytes(16, wwn_.data(), 8);
    SentReply reply = Run(r);
    EXPECT_EQ(reply.Code(), row.reply);
    EXPECT_EQ(reply.bytes.size(), row.size);
    if (row.reply == CT_RESPONSE_RJT) {
      EXPECT_EQ(reply.Reason(), row.reason);
      EXPECT_EQ(reply.Vendor(), row.vendor);
    }
  }
  EXPECT_EQ(chipTest_, 22);
}

}  // namespace
