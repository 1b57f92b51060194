// The LUN, optimized-access LUN, NVMe, priority and VMID rows of the front
// over recording branches and storage routines: which leg each host kind
// reaches and the argument checks that come before any of them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/Routing.h"
#include "api/StorageCore.h"

namespace {

constexpr RM_HostAddr kStorageFrontCim{0xFE, 0, 5988, {10, 0, 0, 7}};
constexpr RM_HostAddr kStorageFrontTcp{0xFF, 0, 23333, {10, 0, 0, 2}};
constexpr RM_HostAddr kStorageFrontThisHost{};
constexpr HBA_WWN kStorageFrontLocal{{0x10, 0, 0, 0x1f, 0x2b, 0x01, 0x01, 0x01}};
constexpr HBA_WWN kStorageFrontOther{{0x10, 0, 0, 0x1f, 0x2b, 0x02, 0x02, 0x02}};
constexpr HBA_WWN kTarget{{0x20, 0, 0, 0x1f, 0x2b, 0x03, 0x03, 0x03}};

std::vector<std::string> gStorageFrontCalls;
uint32_t StorageFrontRecord(const char* leg) {
  gStorageFrontCalls.emplace_back(leg);
  return 0;
}

class StorageFrontRemote : public api::RemoteBranch {
 public:
  uint32_t GetLunList(RM_HostAddr, HBA_WWN, HBA_WWN, uint32_t, void*) override { return StorageFrontRecord("remote"); }
  uint32_t SetLunMask(RM_HostAddr, HBA_WWN, HBA_WWN, uint32_t, uint32_t, uint32_t, uint32_t) override {
    return StorageFrontRecord("remote");
  }
  uint32_t MountRemoteLun(RM_HostAddr, const void*, uint32_t, char16_t*, uint8_t) override { return StorageFrontRecord("mount"); }
  uint32_t GetPriorityLevelList(RM_HostAddr, HBA_WWN, void*) override { return StorageFrontRecord("remote"); }
};

class StorageFrontCim : public api::CimBranch {
 public:
  uint32_t GetLunList(RM_HostAddr, HBA_WWN, HBA_WWN, uint32_t, void*) override { return StorageFrontRecord("cim"); }
  uint32_t GetPriorityLevelList(RM_HostAddr, HBA_WWN, void*) override { return StorageFrontRecord("cim"); }
};

bool gGateOpen = true;
bool IsStorageFrontCim(const RM_HostAddr& host) { return host.kind == 0xFE; }
bool Gate(const uint8_t*) { return gGateOpen; }
bool IsStorageFrontLocal(const uint8_t* wwn) { return std::memcmp(wwn, kStorageFrontLocal.wwn, 8) == 0; }

class StorageFront : public ::testing::Test {
 protected:
  void SetUp() override {
    gStorageFrontCalls.clear();
    gGateOpen = true;
    api::InstallRouteTests({IsStorageFrontCim, Gate, IsStorageFrontLocal});
    api::StorageCore c;
    c.getLunList = [](auto&&...) { return StorageFrontRecord("local"); };
    c.setLunMask = [](auto&&...) { return StorageFrontRecord("local"); };
    c.setNvmeSubsystemTable = [](auto&&...) { return StorageFrontRecord("local"); };
    c.getNvmeSubsystemList = [](auto&&...) { return StorageFrontRecord("local"); };
    c.getNvmeControllerList = [](auto&&...) { return StorageFrontRecord("local"); };
    c.getNvmeFeatures = [](auto&&...) { return StorageFrontRecord("local"); };
    c.getNvmeControllerAttributes = [](auto&&...) { return StorageFrontRecord("local"); };
    c.getNvmeNamespaceAttributes = [](auto&&...) { return StorageFrontRecord("local"); };
    c.getNvmeNamespaceList = [](auto&&...) { return StorageFrontRecord("local"); };
    c.deleteNamespace = [](auto&&...) { return StorageFrontRecord("local"); };
    c.createNamespace = [](auto&&...) { return StorageFrontRecord("local"); };
    c.attachNamespace = [](auto&&...) { return StorageFrontRecord("local"); };
    c.detachNamespace = [](auto&&...) { return StorageFrontRecord("local"); };
    c.getPriorityLevelList = [](auto&&...) { return StorageFrontRecord("local"); };
    api::InstallStorageCore(c);
  }
  void TearDown() override {
    api::InstallRouteTests({});
    api::ResetStorageCore();
  }
  StorageFrontRemote remote_;
  StorageFrontCim cim_;
  apitest::ScopedBranches branches_{&remote_, &cim_};
};

// The mask checks come before the port gate: a refused mask gives 21 even
// when the gate would refuse the port.
TEST_F(StorageFront, LunMaskChecksComeBeforeTheGate) {
  struct Row {
    uint32_t first, count, operation, result;
  };
  const Row rows[] = {
      {0, 0, 0x80000002, 0},  {0, 0, 0x80000004, 0}, {0, 0, 1, 21},      {0, 0, 0x80000001, 21},
      {0, 1, 3, 21},          {0, 1, 0, 21},         {250, 6, 1, 21},    {250, 5, 1, 0},
      {255, 0, 0x80000002, 0}, {0xFFFFFFFF, 2, 2, 21}, {0, 255, 4, 0},
  };
  for (const bool gateOpen : {true, false}) {
    gGateOpen = gateOpen;
    for (const Row& r : rows) {
      gStorageFrontCalls.clear();
      const uint32_t routed = gateOpen ? 0 : api::kPortGateRefused;
      EXPECT_EQ(RM_SetLunMask(kStorageFrontTcp, kStorageFrontOther, kTarget, 0, r.first, r.count, r.operation), r.result == 0 ? routed : 21u)
          << r.first << "+" << r.count << " op " << std::hex << r.operation;
      EXPECT_EQ(gStorageFrontCalls.size(), r.result == 0 && gateOpen ? 1u : 0u);
    }
  }
  gGateOpen = true;
  gStorageFrontCalls.clear();
  EXPECT_EQ(RM_SetLunMask(kStorageFrontCim, kStorageFrontOther, kTarget, 0, 0, 1, 1), 0u) << "no CIM test: the remote operation";
  EXPECT_EQ(RM_SetLunMask(kStorageFrontCim, kStorageFrontLocal, kTarget, 0, 0, 1, 1), 0u);
  EXPECT_EQ(gStorageFrontCalls, (std::vector<std::string>{"remote", "local"}));
}

TEST_F(StorageFront, LunListWithoutRoomOrListIsRefusedForEveryHost) {
  uint32_t list[4] = {0};
  for (const RM_HostAddr& host : {kStorageFrontCim, kStorageFrontTcp, kStorageFrontThisHost}) {
    EXPECT_EQ(RM_GetLunList(host, kStorageFrontLocal, kTarget, 0, list), 7u);
    EXPECT_EQ(RM_GetLunList(host, kStorageFrontLocal, kTarget, 0, nullptr), 186u);
  }
  EXPECT_TRUE(gStorageFrontCalls.empty());
  list[0] = 3;
  EXPECT_EQ(RM_GetLunList(kStorageFrontCim, kStorageFrontLocal, kTarget, 1, list), 0u);
  EXPECT_EQ(RM_GetLunList(kStorageFrontTcp, kStorageFrontLocal, kTarget, 1, list), 0u);
  EXPECT_EQ(RM_GetLunList(kStorageFrontTcp, kStorageFrontOther, kTarget, 1, list), 0u);
  EXPECT_EQ(gStorageFrontCalls, (std::vector<std::string>{"cim", "local", "remote"}));
}

// Ports of this host only: a CIM host and another host's port are refused
// without a request; a local port reaches its routine.
TEST_F(StorageFront, LocalOnlyRowsRefuseOtherHostsWithoutARequest) {
  struct Row {
    const char* name;
    uint32_t refusal;
    std::function<uint32_t(RM_HostAddr, HBA_WWN)> call;
    bool reachesRoutine;
  };
  uint32_t buffer[8] = {};
  uint32_t nsid = 0;
  const Row rows[] = {
      {"RM_SetNvmeSubystemTable", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_SetNvmeSubystemTable(h, w, 1, buffer); }, true},
      {"RM_GetNvmeSubsystemList", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_GetNvmeSubsystemList(h, w, kTarget, buffer, 0, 0); }, true},
      {"RM_GetNvmeControllerList", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_GetNvmeControllerList(h, w, kTarget, "nqn.kvt", 1, buffer); }, true},
      {"RM_GetNvmeFeatures", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_GetNvmeFeatures(h, w, kTarget, "nqn.kvt", 1, 2, buffer, 0); }, true},
      {"RM_GetNvmeControllerAttributes", 122,
       [&](RM_HostAddr h, HBA_WWN w) {
         return RM_GetNvmeControllerAttributes(h, w, kTarget, "nqn.kvt", 1, buffer, 0, 0);
       },
       true},
      {"RM_GetNvmeNamespaceAttributes", 122,
       [&](RM_HostAddr h, HBA_WWN w) {
         return RM_GetNvmeNamespaceAttributes(h, w, kTarget, "nqn.kvt", 1, 2, 3, buffer, 0, 0);
       },
       true},
      {"RM_GetNvmeNamespaceList", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_GetNvmeNamespaceList(h, w, kTarget, "nqn.kvt", 1, 1, buffer, 0); },
       true},
      {"RM_DeleteNamespace", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_DeleteNamespace(h, w, kTarget, "nqn.kvt", 1, 2, 0); }, true},
      {"RM_CreateNamespace", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_CreateNamespace(h, w, kTarget, "nqn.kvt", 1, 4096, &nsid, 0); }, true},
      {"RM_AttachNamespace", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_AttachNamespace(h, w, kTarget, "nqn.kvt", 1, 2); }, true},
      {"RM_DetachNamespace", 122,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_DetachNamespace(h, w, kTarget, "nqn.kvt", 1, 2); }, true},
      {"RM_GetQFPAPriorityList", 2,
       [&](RM_HostAddr h, HBA_WWN w) { return RM_GetQFPAPriorityList(h, w, buffer); }, false},
      {"RM_GetVMIDMapping", 2, [&](RM_HostAddr h, HBA_WWN w) { return RM_GetVMIDMapping(h, w, buffer); }, false},
      {"RM_UpdateVMIDMapping", 2, [&](RM_HostAddr h, HBA_WWN w) { return RM_UpdateVMIDMapping(h, w, buffer); }, false},
  };
  for (const Row& r : rows) {
    gStorageFrontCalls.clear();
    EXPECT_EQ(r.call(kStorageFrontCim, kStorageFrontLocal), r.refusal) << r.name;
    EXPECT_EQ(r.call(kStorageFrontCim, kStorageFrontOther), r.refusal) << r.name;
    EXPECT_EQ(r.call(kStorageFrontTcp, kStorageFrontOther), r.refusal) << r.name;
    EXPECT_TRUE(gStorageFrontCalls.empty()) << r.name;
    // A local port: the routine; the QFPA and VMID tables are not offered
    // on this system (2).
    EXPECT_EQ(r.call(kStorageFrontTcp, kStorageFrontLocal), r.reachesRoutine ? 0u : 2u) << r.name;
    EXPECT_EQ(gStorageFrontCalls.size(), r.reachesRoutine ? 1u : 0u) << r.name;
  }
}

TEST_F(StorageFront, PriorityLevelsTakeThePlainRuleAndTheMountEveryHostsAgent) {
  uint32_t list[4] = {};
  EXPECT_EQ(RM_GetPriorityLevelList(kStorageFrontCim, kStorageFrontLocal, list), 0u);
  EXPECT_EQ(RM_GetPriorityLevelList(kStorageFrontTcp, kStorageFrontLocal, list), 0u);
  EXPECT_EQ(RM_GetPriorityLevelList(kStorageFrontTcp, kStorageFrontOther, list), 0u);
  char16_t mountPoint[8] = u"E:";
  for (const RM_HostAddr& host : {kStorageFrontCim, kStorageFrontTcp, kStorageFrontThisHost})
    EXPECT_EQ(RM_MountRemoteLun(host, list, 16, mountPoint, 0), 0u);
  EXPECT_EQ(gStorageFrontCalls, (std::vector<std::string>{"cim", "local", "remote", "mount", "mount", "mount"}));
}

}  // namespace
