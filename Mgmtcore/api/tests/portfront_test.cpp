// The DH-CHAP, diagnostic, WWN and virtual-port rows of the front over
// recording branches and routines: which leg each host kind reaches, what
// it receives, and the checks that come before any of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/PortRoutines.h"
#include "api/Routing.h"

namespace {

constexpr RM_HostAddr kPortCim{0xFE, 0, 5988, {10, 0, 0, 7}};
constexpr RM_HostAddr kPortTcp{0xFF, 0, 23333, {10, 0, 0, 2}};
constexpr HBA_WWN kPortLocal{{0x10, 0, 0, 0x1f, 0x2b, 0x01, 0x01, 0x01}};
constexpr HBA_WWN kPortOther{{0x10, 0, 0, 0x1f, 0x2b, 0x02, 0x02, 0x02}};
constexpr HBA_WWN kPortPeer{{0x20, 0, 0, 0x1f, 0x2b, 0x03, 0x03, 0x03}};
constexpr HBA_WWN kZero{};

// One call that reached a leg: its name and the count or code it got.
struct PortCall {
  std::string name;
  uint32_t value = 0;
  RM_HostAddr host{};
  bool operator==(const PortCall& o) const {
    return name == o.name && value == o.value && std::memcmp(&host, &o.host, sizeof host) == 0;
  }
};
std::vector<PortCall> gPortCalls;

void PortRecord(const char* name, uint32_t value = 0, RM_HostAddr host = {}) { gPortCalls.push_back({name, value, host}); }

class PortRemote : public api::RemoteBranch {
 public:
  uint32_t dhchapAuthentication(RM_HostAddr host, HBA_WWN, uint32_t command, void*) override {
    PortRecord("dhchapAuthentication", command, host);
    return 0;
  }
  uint32_t DiagReadPCIRegisters(RM_HostAddr host, HBA_WWN, void*) override {
    PortRecord("DiagReadPCIRegisters", 0, host);
    return 0;
  }
  uint32_t DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN, uint8_t, uint32_t count, uint8_t, uint32_t*, uint8_t,
                              const char*) override {
    PortRecord("DiagLoopBackTestV2", count, host);
    return 0;
  }
  uint32_t DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN, uint32_t, uint32_t count, uint8_t, uint32_t*, uint8_t,
                              const char*) override {
    PortRecord("DiagLoopBackTestV3", count, host);
    return 0;
  }
  uint32_t DiagEchoTest(RM_HostAddr host, HBA_WWN, HBA_WWN, uint32_t count, uint8_t, uint32_t*) override {
    PortRecord("DiagEchoTest", count, host);
    return 0;
  }
  uint32_t GetSymbolicNodeName(RM_HostAddr host, HBA_WWN, char* name) override {
    PortRecord("GetSymbolicNodeName", 0, host);
    std::strcpy(name, "KVT-NODE");
    return 0;
  }
  uint32_t VPAutoGenCreate(RM_HostAddr host, HBA_WWN, void*, const char*) override {
    PortRecord("VPAutoGenCreate", 0, host);
    return 0;
  }
};

class PortCim : public api::CimBranch {
 public:
  uint32_t StartCimLoopbackTest(RM_HostAddr host, HBA_WWN, uint32_t type, uint32_t count, uint8_t, uint32_t*, uint8_t,
                                const char*) override {
    PortRecord(type == 10 ? "StartCimLoopbackTest(10)" : "StartCimLoopbackTest", count, host);
    return 0;
  }
  uint32_t DiagCancelDiagnostic(RM_HostAddr host) override {
    PortRecord("DiagCancelDiagnostic", 0, host);
    return 0;
  }
  uint32_t DiagDPortTest(RM_HostAddr host, HBA_WWN, uint32_t*) override {
    PortRecord("DiagDPortTest", 0, host);
    return 0;
  }
  uint32_t DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN, RM_PciRegistersV2* registers) override {
    PortRecord("DiagReadPCIRegistersV2", registers->Kind, host);
    return 0;
  }
};

bool IsPortCim(const RM_HostAddr& host) { return host.kind == 0xFE; }
bool PortAccept(const uint8_t*) { return true; }
bool IsPortLocal(const uint8_t* wwn) { return std::memcmp(wwn, kPortLocal.wwn, 8) == 0; }

class PortFront : public ::testing::Test {
 protected:
  void SetUp() override {
    gPortCalls.clear();
    api::InstallRouteTests({IsPortCim, PortAccept, IsPortLocal});
    api::PortRoutines r;
    r.loopBackTestV2 = [](const uint8_t*, int32_t, int32_t count, int32_t, int32_t*, int32_t infinite, const char*) {
      PortRecord(infinite != 0 ? "LRM_DiagLoopBackTestV2(infinite)" : "LRM_DiagLoopBackTestV2",
             static_cast<uint32_t>(count));
      return 0u;
    };
    r.echoTest = [](const uint8_t*, const uint8_t*, int32_t count, int32_t, int32_t*, int32_t, const char*) {
      PortRecord("LRM_DiagEchoTest", static_cast<uint32_t>(count));
      return 0u;
    };
    r.vpAutoGenCreate = [](const uint8_t*, void*, const char*) {
      PortRecord("LRM_VPAutoGenCreate");
      return 0u;
    };
    api::InstallPortRoutines(r);
  }
  void TearDown() override {
    api::InstallRouteTests({});
    api::ResetPortRoutines();
  }
  PortRemote remote_;
  PortCim cim_;
  apitest::ScopedBranches branches_{&remote_, &cim_};
};

TEST_F(PortFront, AnEchoToAZeroDestinationIsRefusedForEveryHostKind) {
  uint32_t result = 0;
  for (const auto& [host, wwn] : {std::pair{kPortCim, kPortOther}, std::pair{kPortTcp, kPortOther}, std::pair{kPortTcp, kPortLocal}}) {
    EXPECT_EQ(RM_DiagEchoTest(host, wwn, kZero, 1, 0, &result), 4u);
    EXPECT_EQ(RM_DiagEchoTest(host, wwn, kPortPeer, 0, 0, &result), 4u) << "count 0";
    EXPECT_EQ(RM_DiagEchoTest(host, wwn, kPortPeer, 1, 0, nullptr), 4u);
  }
  EXPECT_TRUE(gPortCalls.empty());
  EXPECT_EQ(RM_DiagEchoTest(kPortCim, kPortOther, kPortPeer, 1, 0, &result), 2u) << "the CIM refusal comes after the checks";
  EXPECT_EQ(RM_DiagEchoTest(kPortTcp, kPortOther, kPortPeer, 3, 0, &result), 0u);
  EXPECT_EQ(RM_DiagEchoTest(kPortCim, kPortLocal, kPortPeer, 4, 0, &result), 2u);
  EXPECT_EQ(gPortCalls, (std::vector<PortCall>{{"DiagEchoTest", 3, kPortTcp}}));
}

TEST_F(PortFront, PciRegistersOfACimHost) {
  uint8_t registers[256];
  EXPECT_EQ(RM_DiagReadPCIRegisters(kPortCim, kPortOther, nullptr), 4u);
  EXPECT_EQ(RM_DiagReadPCIRegisters(kPortCim, kPortOther, registers), 2u);
  EXPECT_TRUE(gPortCalls.empty());
  // The version-2 record is cleared before it is routed.
  RM_PciRegistersV2 record;
  std::memset(&record, 0xEE, sizeof record);
  EXPECT_EQ(RM_DiagReadPCIRegistersV2(kPortCim, kPortOther, nullptr), 186u);
  EXPECT_EQ(RM_DiagReadPCIRegistersV2(kPortCim, kPortOther, &record), 0u);
  EXPECT_EQ(gPortCalls, (std::vector<PortCall>{{"DiagReadPCIRegistersV2", 0, kPortCim}}));
}

// The zero-count check sees the caller's count; the flag then passes -1.
TEST_F(PortFront, RunForeverPassesAnEndlessCount) {
  uint32_t result = 0;
  EXPECT_EQ(RM_DiagLoopBackTestV2(kPortTcp, kPortLocal, 1, 0, 0, &result, 1, nullptr), 4u);
  EXPECT_TRUE(gPortCalls.empty());
  EXPECT_EQ(RM_DiagLoopBackTestV2(kPortTcp, kPortLocal, 1, 1, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(RM_DiagLoopBackTestV2(kPortTcp, kPortOther, 1, 1, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(RM_DiagLoopBackTestV2(kPortTcp, kPortLocal, 1, 7, 0, &result, 0, nullptr), 0u);
  EXPECT_EQ(gPortCalls, (std::vector<PortCall>{{"LRM_DiagLoopBackTestV2(infinite)", 0xFFFFFFFFu},
                                       {"DiagLoopBackTestV2", 0xFFFFFFFFu, kPortTcp},
                                       {"LRM_DiagLoopBackTestV2", 7}}));
}

// The CIM route runs the test itself and gets the caller's count; the PCI
// loopback's route gets type 10 and the endless count.
TEST_F(PortFront, CimLoopbackRoutes) {
  uint32_t result = 0;
  EXPECT_EQ(RM_DiagLoopBackTestV3(kPortCim, kPortOther, 1, 5, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(RM_DiagLoopBackTestV3(kPortTcp, kPortOther, 1, 5, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(RM_DiagPciLoopBackTestV2(kPortCim, kPortOther, 5, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(gPortCalls, (std::vector<PortCall>{{"StartCimLoopbackTest", 5, kPortCim},
                                       {"DiagLoopBackTestV3", 0xFFFFFFFFu, kPortTcp},
                                       {"StartCimLoopbackTest(10)", 0xFFFFFFFFu, kPortCim}}));
}

TEST_F(PortFront, CimRoutesThatTakeFewerArguments) {
  uint32_t result = 0;
  EXPECT_EQ(RM_DiagCancelDiagnostic(kPortCim, kPortOther, 77), 0u);
  EXPECT_EQ(RM_DiagDPortTest(kPortCim, kPortOther, 3, &result), 0u);
  EXPECT_EQ(gPortCalls, (std::vector<PortCall>{{"DiagCancelDiagnostic", 0, kPortCim}, {"DiagDPortTest", 0, kPortCim}}));
}

// Settings change only on this host's ports: another host gets 122 with
// nothing sent; the two reads go out as authentication requests.
TEST_F(PortFront, AuthenticationOfAnotherHost) {
  ZDL_AuthConfig config{};
  ZDL_AuthPasswordEntry password{};
  ZDL_AuthPassword record{};
  ZDL_AuthConfigList list{};
  EXPECT_EQ(RM_SetAuthenticationConfig(kPortTcp, kPortOther, &config, &password), 122u);
  EXPECT_EQ(RM_DeleteAuthenticationConfig(kPortTcp, kPortOther, kPortPeer, &password), 122u);
  EXPECT_EQ(RM_InitiateAuthentication(kPortCim, kPortOther, kPortPeer), 122u) << "no CIM test";
  EXPECT_EQ(RM_GetAuthenticationPassWord(kPortTcp, kPortOther, &record), 122u);
  EXPECT_EQ(RM_SetAuthenticationPassWord(kPortTcp, kPortOther, &record), 122u);
  EXPECT_EQ(RM_GetAuthConfigList(kPortTcp, kPortOther, &list), 122u);
  EXPECT_TRUE(gPortCalls.empty());
  ZDL_AuthStatus state{};
  EXPECT_EQ(RM_GetAuthenticationConfig(kPortTcp, kPortOther, &config), 0u);
  EXPECT_EQ(RM_GetAuthenticationState(kPortCim, kPortOther, &state), 0u);
  EXPECT_EQ(gPortCalls, (std::vector<PortCall>{{"dhchapAuthentication", 496, kPortTcp}, {"dhchapAuthentication", 502, kPortCim}}));
}

TEST_F(PortFront, SymbolicNodeNameChecksItsBufferBeforeAnyRequest) {
  for (const RM_HostAddr& host : {kPortCim, kPortTcp, RM_HostAddr{}})
    EXPECT_EQ(RM_GetSymbolicNodeName(host, kPortLocal, nullptr), 186u);
  EXPECT_TRUE(gPortCalls.empty());
  char name[256] = {};
  EXPECT_EQ(RM_GetSymbolicNodeName(kPortCim, kPortLocal, name), 0u) << "whatever the host kind";
  EXPECT_STREQ(name, "KVT-NODE");
}

TEST_F(PortFront, AutoGeneratedVirtualPortWithoutARecord) {
  EXPECT_EQ(RM_VPAutoGenCreate(kPortTcp, kPortLocal, nullptr, "vp"), 186u) << "the local operation refuses it";
  EXPECT_TRUE(gPortCalls.empty());
  EXPECT_EQ(RM_VPAutoGenCreate(kPortTcp, kPortOther, nullptr, "vp"), 0u) << "no check of the front's own";
  uint8_t vport[64] = {};
  EXPECT_EQ(RM_VPAutoGenCreate(kPortTcp, kPortLocal, vport, "vp"), 0u);
  EXPECT_EQ(gPortCalls, (std::vector<PortCall>{{"VPAutoGenCreate", 0, kPortTcp}, {"LRM_VPAutoGenCreate"}}));
  EXPECT_EQ(RM_VPCreate(kPortTcp, kPortLocal, nullptr, "vp"), 186u);
  EXPECT_EQ(RM_GetVMInfo(kPortTcp, kPortLocal, nullptr, vport), 186u);
  EXPECT_EQ(RM_GetVMInfo(kPortTcp, kPortLocal, "vm", vport), 2u) << "virtual machines are not supported here";
}

// Only bytes 2-4 count; 0 means yes.
TEST(IsKorvatPort, ReadsTheCompanyIdentifierBytesOnly) {
  struct Row {
    HBA_WWN wwn;
    uint32_t answer;
  };
  const Row rows[] = {
      {{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00}}, 0}, {{{0xFF, 0xEE, 0x00, 0x1f, 0x2b, 0xDD, 0xCC, 0xBB}}, 0},
      {{{0x10, 0x00, 0x00, 0xa3, 0xc4, 0x00, 0x00, 0x00}}, 1},  // another of the maker's identifiers
      {{{0x10, 0x00, 0x01, 0x1f, 0x2b, 0x00, 0x00, 0x00}}, 1}, {{{0x00, 0x1f, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x00}}, 1},
  };
  for (const Row& row : rows) EXPECT_EQ(RM_IsKorvatPort(&row.wwn), row.answer);
  EXPECT_EQ(RM_IsKorvatPort(nullptr), 1u);
}

// Branches that send nothing answer at once.
TEST(PortBranches, MembersThatSendNothing) {
  uint32_t result = 0;
  EXPECT_EQ(RM_DiagMDIOSelfTest(kPortTcp, kPortOther, &result), 2u) << "another host does not offer it: nothing is sent";
  EXPECT_EQ(RM_VPReadyStatus(kPortCim, kPortOther, &result, &result), 2u) << "no CIM test: the exchange refuses a CIM host";
}

}  // namespace
