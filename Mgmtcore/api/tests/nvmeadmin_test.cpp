// NVMe administration of a local port over doubles of the driver library's
// NVMe calls: the completion statuses, the commands' dwords, the paged
// namespace list, the subsystem lookup and the table update; then the
// namespace list and the features through the driver library to the
// simulated controller.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "nvme/NvmeAdmin.h"
#include "plat/bytes.h"
#include "simhw/RequestLog.h"

namespace {

using storage::NvmeListHeader;
using storage::NvmeSubsystemEntry;

constexpr const char* kNqn = "nqn.2026-12.com.korvat:sub1";
const uint8_t kTarget[8] = {0x20, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x09};

struct Sent {
  uint8_t opcode;
  uint32_t nsid;
  uint32_t dword10, dword11;
};

class NvmeAdmin : public ::testing::Test {
 protected:
  void SetUp() override {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1);
    lab_ = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
    port_ = apitest::FcPortWwns(lab_)[0];
  }
  void TearDown() override {
    storage::ResetNvmeCalls();
    RM_ExitLib();
  }
  // Every admin command is recorded and answered by 'answer' (data in,
  // transferred length, completion dword 3).
  using Answer = std::function<uint32_t(const Sent&, uint8_t* data, uint32_t* length, uint32_t* dword3)>;
  void Commands(Answer answer) {
    storage::NvmeCalls c;
    c.adminCommand = [this, answer](uint32_t, ZDL_Wwn, const char*, uint16_t, const uint8_t* block, uint8_t* response,
                                    const uint8_t*, uint32_t, uint8_t* data, uint32_t* length) {
      Sent s{block[24], plat::LoadU32(block, 28), plat::LoadU32(block, 64), plat::LoadU32(block, 68)};
      sent_.push_back(s);
      uint32_t dword3 = 0;
      const uint32_t rc = answer(s, data, length, &dword3);
      plat::StoreU32(response, 28, dword3);
      return rc;
    };
    storage::InstallNvmeCalls(c);
  }
  // The driver's two lists: each source's subsystems (NQN, target WWPN, controller id).
  struct Known {
    std::string nqn;
    std::vector<uint8_t> wwpn;
    uint16_t controllerId;
  };
  void Subsystems(std::vector<Known> discovered, std::vector<Known> configured) {
    storage::NvmeCalls c;
    c.subsystemList = [=](uint32_t, ZDL_Wwn, uint32_t source, ZDL_NvmeSubsystemList* list) {
      const auto& from = source == 1 ? configured : discovered;
      if (list->count < from.size()) {
        list->count = static_cast<uint32_t>(from.size());
        return 7u;
      }
      for (size_t i = 0; i < from.size(); ++i) {
        ZDL_NvmeSubsystemEntry& e = list->entries[i].entry;
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.subNqn, from[i].nqn.data(), from[i].nqn.size());
        std::memcpy(e.targetWwpn, from[i].wwpn.data(), 8);
        e.cntlId = from[i].controllerId;
      }
      list->count = static_cast<uint32_t>(from.size());
      return 0u;
    };
    storage::InstallNvmeCalls(c);
  }
  static uint32_t Status(uint32_t type, uint32_t code) { return type << 25 | code << 17; }
  std::vector<uint8_t> Target(uint8_t lastByte = 0x09) {
    std::vector<uint8_t> w(kTarget, kTarget + 8);
    w[7] = lastByte;
    return w;
  }

  simhw::Lab lab_;
  HBA_WWN port_{};
  std::vector<Sent> sent_;
};

TEST_F(NvmeAdmin, CompletionStatusesMapToManagementStatuses) {
  const struct {
    uint32_t driver, type, code, status;
  } rows[] = {{0, 0, 0, 0},     {0, 0, 1, 802},   {0, 0, 2, 4},     {0, 0, 11, 804},  {0, 0, 7, 803},
              {0, 0, 130, 801}, {0, 0, 21, 1},    {0, 1, 0x19, 810}, {0, 1, 10, 825}, {0, 1, 99, 1},
              {0, 2, 0x81, 1},  {0, 3, 0x01, 1},  {6, 0, 0, 821},   {2, 0, 0, 251},   {9, 0, 0, 1}};
  for (const auto& row : rows) {
    Commands([&](const Sent&, uint8_t*, uint32_t*, uint32_t* dword3) {
      *dword3 = Status(row.type, row.code);
      return row.driver;
    });
    EXPECT_EQ(storage::KVT_DeleteNamespace(port_.wwn, kTarget, kNqn, 3, 1, 0), row.status)
        << "type " << row.type << " code " << row.code << " driver " << row.driver;
  }
}

TEST_F(NvmeAdmin, IdentifyNeedsRoomForTheWholeStructure) {
  Commands([](const Sent&, uint8_t*, uint32_t*, uint32_t*) { return 0u; });
  std::vector<uint8_t> data(4096);
  uint32_t length = 2048;
  EXPECT_EQ(storage::SendNvmeIdentifyCommand(port_.wwn, kTarget, kNqn, 3, 0, 0x01, data.data(), &length), 4u);
  EXPECT_TRUE(sent_.empty());
  length = 4096;
  EXPECT_EQ(storage::SendNvmeIdentifyCommand(port_.wwn, kTarget, kNqn, 3, 0, 0x02, data.data(), &length), 0u);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].opcode, 0x06);
  EXPECT_EQ(sent_[0].dword10, 0x00030002u) << "the active list names the controller";
}

TEST_F(NvmeAdmin, GetFeaturesChecksTheTemperatureSelectorsAndFillsDword11) {
  Commands([](const Sent&, uint8_t*, uint32_t*, uint32_t*) { return 0u; });
  std::vector<uint8_t> list(16 + 24 * 3, 0);
  plat::StoreU32(list.data(), 4, 3);
  auto* e = reinterpret_cast<storage::NvmeFeatureEntry*>(list.data() + 16);
  e[0] = {0x04, 0, 0x25, 0, nullptr, 0, 0};  // threshold select 2
  e[1] = {0x04, 1, 0x13, 0, nullptr, 0, 0};
  e[2] = {0x09, 0, 7, 0, nullptr, 0, 0};
  EXPECT_EQ(storage::KVT_GetNvmeFeatures(port_.wwn, kTarget, kNqn, 3, 0, list.data(), 0), 0u);
  EXPECT_EQ(e[0].status, 4u);
  EXPECT_EQ(e[1].status, 0u);
  ASSERT_EQ(sent_.size(), 2u) << "the refused entry sends nothing";
  EXPECT_EQ(sent_[0].dword10, 0x104u) << "feature and select";
  EXPECT_EQ(sent_[0].dword11, 0x130000u);
  EXPECT_EQ(sent_[1].dword11, 7u);
}

TEST_F(NvmeAdmin, ControllerListStopsAtTheFirstZeroId) {
  Subsystems({{kNqn, Target(), 3}}, {});
  Commands([](const Sent&, uint8_t* data, uint32_t*, uint32_t*) {
    const uint16_t ids[] = {3, 5, 0, 9};
    std::memcpy(data, ids, sizeof ids);
    return 0u;
  });
  std::vector<uint8_t> list(12 + 4 * 4, 0);
  reinterpret_cast<NvmeListHeader*>(list.data())->count = 4;
  ASSERT_EQ(storage::KVT_GetNvmeControllerList(port_.wwn, kTarget, kNqn, 0, list.data()), 0u);
  EXPECT_EQ(reinterpret_cast<NvmeListHeader*>(list.data())->count, 1u);
  EXPECT_EQ(plat::LoadU16(list.data(), 12), 5u);
  EXPECT_EQ(sent_.at(0).dword10, 0x13u);
  reinterpret_cast<NvmeListHeader*>(list.data())->count = 2;
  EXPECT_EQ(storage::KVT_GetNvmeControllerList(port_.wwn, kTarget, kNqn, 1, list.data()), 7u);
  EXPECT_EQ(reinterpret_cast<NvmeListHeader*>(list.data())->count, 3u);
  EXPECT_EQ(sent_.at(1).dword10, 0x12u);
}

// 1,500 namespaces: a full answer of 1,024 ids, then the rest from the last id.
TEST_F(NvmeAdmin, NamespaceListIsAskedFromTheLastIdReceived) {
  bool ignoresStart = false;
  Commands([&](const Sent& s, uint8_t* data, uint32_t* length, uint32_t*) {
    const uint32_t from = ignoresStart ? 0 : s.nsid;
    std::memset(data, 0, 4096);
    uint32_t n = 0;
    for (uint32_t id = from + 1; id <= 1500 && n < 1024; ++id) plat::StoreU32(data, 4 * n++, id);
    *length = 4096;
    return 0u;
  });
  auto list = [](uint32_t capacity) {
    std::vector<uint8_t> l(12 + 8 * size_t{capacity}, 0);
    reinterpret_cast<NvmeListHeader*>(l.data())->count = capacity;
    return l;
  };
  std::vector<uint8_t> big = list(2000);
  ASSERT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, kTarget, kNqn, 3, 0, big.data()), 0u);
  EXPECT_EQ(reinterpret_cast<NvmeListHeader*>(big.data())->count, 1500u);
  EXPECT_EQ(plat::LoadU32(big.data(), 12 + 8 * 1499), 1500u);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].nsid, 0u);
  EXPECT_EQ(sent_[1].nsid, 1024u);
  EXPECT_EQ(sent_[1].dword10, 0x00030002u);

  std::vector<uint8_t> small = list(1000);
  EXPECT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, kTarget, kNqn, 3, 1, small.data()), 7u);
  EXPECT_EQ(reinterpret_cast<NvmeListHeader*>(small.data())->count, 1500u);
  EXPECT_EQ(sent_.back().dword10, 0x10u) << "allocated namespaces";

  sent_.clear();
  ignoresStart = true;
  EXPECT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, kTarget, kNqn, 3, 0, big.data()), 1u);
  EXPECT_EQ(sent_.size(), 2u);
}

TEST_F(NvmeAdmin, ASubsystemIsFoundByItsWholeNqnAndTargetName) {
  const std::string longer = std::string(kNqn) + "0";
  Subsystems({{longer, Target(), 7}, {kNqn, Target(0x0A), 8}}, {{kNqn, Target(), 4}});
  uint16_t id = 0;
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, kTarget, kNqn, &id), 0u);
  EXPECT_EQ(id, 4) << "only the configured table has it";
  Subsystems({{longer, Target(), 7}, {kNqn, Target(0x0A), 8}}, {});
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, kTarget, kNqn, &id), 821u);
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, kTarget, "nqn.2026-12.com.korvat:sub", &id), 821u)
      << "a prefix of a known NQN";
}

TEST_F(NvmeAdmin, TableUpdateGoesOnPastAFailedEntry) {
  std::vector<std::string> added;
  storage::NvmeCalls c;
  c.manageTable = [&](uint32_t, uint32_t action, const ZDL_NvmeSubsystemEntry* e) {
    EXPECT_EQ(action, 1u);
    added.emplace_back(e->subNqn);
    return added.size() == 2 ? 5u : 0u;
  };
  storage::InstallNvmeCalls(c);
  std::vector<uint8_t> list(12 + sizeof(NvmeSubsystemEntry) * 3, 0);
  reinterpret_cast<NvmeListHeader*>(list.data())->count = 3;
  auto* e = reinterpret_cast<NvmeSubsystemEntry*>(list.data() + 12);
  for (int i = 0; i < 3; ++i) {
    std::snprintf(e[i].nqn, sizeof e[i].nqn, "nqn.2026-12.com.korvat:t%d", i);
    e[i].tableStatus = 0xEE;
  }
  EXPECT_EQ(storage::KVT_SetNVMeSubsystemTable(port_.wwn, 1, list.data()), 1u);
  EXPECT_EQ(added.size(), 3u);
  EXPECT_EQ(e[0].tableStatus, 0u);
  EXPECT_EQ(e[1].tableStatus, 820u);
  EXPECT_EQ(e[2].tableStatus, 0u);
}

// The driver library and the simulated controller instead of the doubles:
// 1,500 namespaces with odd ids behind one subsystem.
class NvmeOnTheSimulatedController : public ::testing::Test {
 protected:
  void Prepare(bool ignoresNsid) {
    simhw::LabBuilder b;
    b.fcAdapter("fc0", 0xE200, 1);
    simhw::NvmeSubsystem s;
    for (uint32_t i = 0; i < 1500; ++i) s.namespaces.push_back({2 * i + 1, 2048, 512});
    s.ignoresNsid = ignoresNsid;
    b.function(0, simhw::FunctionKind::Fc).fc.nvme.push_back(s);
    const simhw::Lab lab = apitest::PrepareHost(b.build());
    ASSERT_EQ(RM_InitLib(), 0u);
    port_ = apitest::FcPortWwns(lab)[0];
    subsystem_ = lab.adapters[0].ports[0].functions[0].fc.nvme.at(0);
    simhw::clearRequestLog();
  }
  void TearDown() override { RM_ExitLib(); }
  std::vector<simhw::LoggedRequest> AdminCommands() const { return simhw::requestsWithCode(0x80000243); }
  static std::vector<uint8_t> List(uint32_t capacity) {
    std::vector<uint8_t> l(12 + 8 * size_t{capacity}, 0);
    reinterpret_cast<NvmeListHeader*>(l.data())->count = capacity;
    return l;
  }
  static uint32_t Count(const std::vector<uint8_t>& list) {
    return reinterpret_cast<const NvmeListHeader*>(list.data())->count;
  }

  HBA_WWN port_{};
  simhw::NvmeSubsystem subsystem_;
};

TEST_F(NvmeOnTheSimulatedController, NamespaceListTakesTwoCommandsTheSecondFromThe1024thId) {
  Prepare(false);
  const char* nqn = subsystem_.nqn.c_str();
  std::vector<uint8_t> big = List(2000);
  ASSERT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, subsystem_.wwpn.data(), nqn, 3, 0, big.data()), 0u);
  EXPECT_EQ(Count(big), 1500u);
  EXPECT_EQ(plat::LoadU32(big.data(), 12), 1u);
  EXPECT_EQ(plat::LoadU32(big.data(), 12 + 8 * 1499), 2999u);
  std::vector<simhw::LoggedRequest> sent = AdminCommands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].fields["nsid"], 0u);
  EXPECT_EQ(sent[1].fields["nsid"], 2047u) << "the 1,024th id";
  EXPECT_EQ(sent[1].fields["dword10"], 0x00030002u);

  std::vector<uint8_t> small = List(1000);
  EXPECT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, subsystem_.wwpn.data(), nqn, 3, 1, small.data()), 7u);
  EXPECT_EQ(Count(small), 1500u);
  EXPECT_EQ(plat::LoadU32(small.data(), 12 + 8 * 999), 1999u);
  EXPECT_EQ(AdminCommands().back().fields["dword10"], 0x10u) << "the allocated namespaces";
}

TEST_F(NvmeOnTheSimulatedController, ATargetIgnoringTheStartingIdIsLeftAfterTwoCommands) {
  Prepare(true);
  std::vector<uint8_t> big = List(2000);
  EXPECT_EQ(storage::KVT_GetNvmeNamespaceList(port_.wwn, subsystem_.wwpn.data(), subsystem_.nqn.c_str(), 3, 0,
                                              big.data()),
            1u);
  EXPECT_EQ(AdminCommands().size(), 2u);
}

TEST_F(NvmeOnTheSimulatedController, FeaturesCarryTheirSelectorsAndTheControllersValues) {
  Prepare(false);
  std::vector<uint8_t> list(16 + 24 * 4, 0);
  plat::StoreU32(list.data(), 4, 4);
  auto* e = reinterpret_cast<storage::NvmeFeatureEntry*>(list.data() + 16);
  e[0] = {0x04, 0, 0x03, 0, nullptr, 0, 0};  // over-temperature threshold of sensor 3
  e[1] = {0x04, 0, 0x13, 0, nullptr, 0, 0};  // under-temperature threshold of sensor 3
  e[2] = {0x09, 0, 7, 0, nullptr, 0, 0};
  e[3] = {0x05, 0, 0, 0, nullptr, 0, 0};  // error recovery: the controller has none
  EXPECT_EQ(storage::KVT_GetNvmeFeatures(port_.wwn, subsystem_.wwpn.data(), subsystem_.nqn.c_str(), 3, 0,
                                         list.data(), 0),
            4u);
  EXPECT_EQ(e[0].result, 343u);
  EXPECT_EQ(e[1].result, 273u);
  EXPECT_EQ(e[2].result, 7u);
  EXPECT_EQ(e[3].status, 4u) << "invalid field";
  const std::vector<simhw::LoggedRequest> sent = AdminCommands();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].fields["dword11"], 0x030000u);
  EXPECT_EQ(sent[1].fields["dword11"], 0x130000u);
  EXPECT_EQ(sent[2].fields["dword10"], 0x09u);
  EXPECT_EQ(sent[2].fields["dword11"], 7u);
}

// The configured table in the driver's settings: an add of three whose
// second is there already goes on past it, and a subsystem is found there
// by its whole NQN and target name only.
TEST_F(NvmeOnTheSimulatedController, TableAddGoesOnPastAnEntryThereAlreadyAndLookupsNeedTheWholeNames) {
  Prepare(false);
  const uint8_t target[8] = {0x20, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x09};
  auto table = [&](std::vector<std::string> nqns) {
    std::vector<uint8_t> list(12 + sizeof(NvmeSubsystemEntry) * nqns.size(), 0);
    reinterpret_cast<NvmeListHeader*>(list.data())->count = static_cast<uint32_t>(nqns.size());
    auto* e = reinterpret_cast<NvmeSubsystemEntry*>(list.data() + 12);
    for (size_t i = 0; i < nqns.size(); ++i) {
      std::snprintf(e[i].nqn, sizeof e[i].nqn, "%s", nqns[i].c_str());
      std::memcpy(e[i].targetWwpn, target, 8);
      e[i].controllerId = static_cast<uint16_t>(4 + i);
      e[i].adminQueueSize = 64;
      e[i].tableStatus = 0xEE;
    }
    return list;
  };
  auto statuses = [](const std::vector<uint8_t>& list) {
    std::vector<uint32_t> s;
    const auto* e = reinterpret_cast<const NvmeSubsystemEntry*>(list.data() + 12);
    for (uint32_t i = 0; i < reinterpret_cast<const NvmeListHeader*>(list.data())->count; ++i)
      s.push_back(e[i].tableStatus);
    return s;
  };
  const std::string t1 = "nqn.2026-12.com.korvat:t1";
  std::vector<uint8_t> first = table({t1});
  ASSERT_EQ(storage::KVT_SetNVMeSubsystemTable(port_.wwn, 1, first.data()), 0u);
  std::vector<uint8_t> three = table({"nqn.2026-12.com.korvat:t0", t1, "nqn.2026-12.com.korvat:t2"});
  EXPECT_EQ(storage::KVT_SetNVMeSubsystemTable(port_.wwn, 1, three.data()), 1u);
  EXPECT_EQ(statuses(three), (std::vector<uint32_t>{0, 820, 0}));

  uint16_t id = 0;
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, target, t1.c_str(), &id), 0u);
  EXPECT_EQ(id, 4) << "from the table: the controller knows no such subsystem";
  uint8_t other[8];
  std::memcpy(other, target, 8);
  other[7] = 0x0A;
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, other, t1.c_str(), &id), 824u) << "no such target in the table";
  EXPECT_EQ(storage::KVT_GetCtrlID(port_.wwn, target, "nqn.2026-12.com.korvat:t", &id), 821u) << "a prefix";
}

}  // namespace
