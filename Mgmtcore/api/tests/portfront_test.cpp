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

constexpr RM_HostAddr kCim{0xFE, 0, 5988, {10, 0, 0, 7}};
constexpr RM_HostAddr kTcp{0xFF, 0, 23333, {10, 0, 0, 2}};
constexpr HBA_WWN kLocal{{0x10, 0, 0, 0x1f, 0x2b, 0x01, 0x01, 0x01}};
constexpr HBA_WWN kOther{{0x10, 0, 0, 0x1f, 0x2b, 0x02, 0x02, 0x02}};
constexpr HBA_WWN kPeer{{0x20, 0, 0, 0x1f, 0x2b, 0x03, 0x03, 0x03}};
constexpr HBA_WWN kZero{};

// One call that reached a leg: its name and the count or code it got.
struct Call {
  std::string name;
  uint32_t value = 0;
  RM_HostAddr host{};
  bool operator==(const Call& o) const {
    return name == o.name && value == o.value && std::memcmp(&host, &o.host, sizeof host) == 0;
  }
};
std::vector<Call> gCalls;

void Record(const char* name, uint32_t value = 0, RM_HostAddr host = {}) { gCalls.push_back({name, value, host}); }

class Remote : public api::RemoteBranch {
 public:
  uint32_t dhchapAuthentication(RM_HostAddr host, HBA_WWN, uint32_t command, void*) override {
    Record("dhchapAuthentication", command, host);
    return 0;
  }
  uint32_t DiagReadPCIRegisters(RM_HostAddr host, HBA_WWN, void*) override {
    Record("DiagReadPCIRegisters", 0, host);
    return 0;
  }
  uint32_t DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN, uint8_t, uint32_t count, uint8_t, uint32_t*, uint8_t,
                              const char*) override {
    Record("DiagLoopBackTestV2", count, host);
    return 0;
  }
  uint32_t DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN, uint32_t, uint32_t count, uint8_t, uint32_t*, uint8_t,
                              const char*) override {
    Record("DiagLoopBackTestV3", count, host);
    return 0;
  }
  uint32_t DiagEchoTest(RM_HostAddr host, HBA_WWN, HBA_WWN, uint32_t count, uint8_t, uint32_t*) override {
    Record("DiagEchoTest", count, host);
    return 0;
  }
  uint32_t GetSymbolicNodeName(RM_HostAddr host, HBA_WWN, char* name) override {
    Record("GetSymbolicNodeName", 0, host);
    std::strcpy(name, "KVT-NODE");
    return 0;
  }
  uint32_t VPAutoGenCreate(RM_HostAddr host, HBA_WWN, void*, const char*) override {
    Record("VPAutoGenCreate", 0, host);
    return 0;
  }
};

class Cim : public api::CimBranch {
 public:
  uint32_t StartCimLoopbackTest(RM_HostAddr host, HBA_WWN, uint32_t type, uint32_t count, uint8_t, uint32_t*, uint8_t,
                                const char*) override {
    Record(type == 10 ? "StartCimLoopbackTest(10)" : "StartCimLoopbackTest", count, host);
    return 0;
  }
  uint32_t DiagCancelDiagnostic(RM_HostAddr host) override {
    Record("DiagCancelDiagnostic", 0, host);
    return 0;
  }
  uint32_t DiagDPortTest(RM_HostAddr host, HBA_WWN, uint32_t*) override {
    Record("DiagDPortTest", 0, host);
    return 0;
  }
  uint32_t DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN, RM_PciRegistersV2* registers) override {
    Record("DiagReadPCIRegistersV2", registers->Kind, host);
    return 0;
  }
};

bool IsCim(const RM_HostAddr& host) { return host.kind == 0xFE; }
bool Accept(const uint8_t*) { return true; }
bool IsLocal(const uint8_t* wwn) { return std::memcmp(wwn, kLocal.wwn, 8) == 0; }

class PortFront : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    api::InstallRouteTests({IsCim, Accept, IsLocal});
    api::PortRoutines r;
    r.loopBackTestV2 = [](const uint8_t*, int32_t, int32_t count, int32_t, int32_t*, int32_t infinite, const char*) {
      Record(infinite != 0 ? "LRM_DiagLoopBackTestV2(infinite)" : "LRM_DiagLoopBackTestV2",
             static_cast<uint32_t>(count));
      return 0u;
    };
    r.echoTest = [](const uint8_t*, const uint8_t*, int32_t count, int32_t, int32_t*, int32_t, const char*) {
      Record("LRM_DiagEchoTest", static_cast<uint32_t>(count));
      return 0u;
    };
    r.vpAutoGenCreate = [](const uint8_t*, void*, const char*) {
      Record("LRM_VPAutoGenCreate");
      return 0u;
    };
    api::InstallPortRoutines(r);
  }
  void TearDown() override {
    api::InstallRouteTests({});
    api::ResetPortRoutines();
  }
  Remote remote_;
  Cim cim_;
  apitest::ScopedBranches branches_{&remote_, &cim_};
};

TEST_F(PortFront, AnEchoToAZeroDestinationIsRefusedForEveryHostKind) {
  uint32_t result = 0;
  for (const auto& [host, wwn] : {std::pair{kCim, kOther}, std::pair{kTcp, kOther}, std::pair{kTcp, kLocal}}) {
    EXPECT_EQ(RM_DiagEchoTest(host, wwn, kZero, 1, 0, &result), 4u);
    EXPECT_EQ(RM_DiagEchoTest(host, wwn, kPeer, 0, 0, &result), 4u) << "count 0";
    EXPECT_EQ(RM_DiagEchoTest(host, wwn, kPeer, 1, 0, nullptr), 4u);
  }
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(RM_DiagEchoTest(kCim, kOther, kPeer, 1, 0, &result), 2u) << "the CIM refusal comes after the checks";
  EXPECT_EQ(RM_DiagEchoTest(kTcp, kOther, kPeer, 3, 0, &result), 0u);
  EXPECT_EQ(RM_DiagEchoTest(kCim, kLocal, kPeer, 4, 0, &result), 2u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"DiagEchoTest", 3, kTcp}}));
}

TEST_F(PortFront, PciRegistersOfACimHost) {
  uint8_t registers[256];
  EXPECT_EQ(RM_DiagReadPCIRegisters(kCim, kOther, nullptr), 4u);
  EXPECT_EQ(RM_DiagReadPCIRegisters(kCim, kOther, registers), 2u);
  EXPECT_TRUE(gCalls.empty());
  // The version-2 record is cleared before it is routed.
  RM_PciRegistersV2 record;
  std::memset(&record, 0xEE, sizeof record);
  EXPECT_EQ(RM_DiagReadPCIRegistersV2(kCim, kOther, nullptr), 186u);
  EXPECT_EQ(RM_DiagReadPCIRegistersV2(kCim, kOther, &record), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"DiagReadPCIRegistersV2", 0, kCim}}));
}

// The zero-count check sees the caller's count; the flag then passes -1.
TEST_F(PortFront, RunForeverPassesAnEndlessCount) {
  uint32_t result = 0;
  EXPECT_EQ(RM_DiagLoopBackTestV2(kTcp, kLocal, 1, 0, 0, &result, 1, nullptr), 4u);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(RM_DiagLoopBackTestV2(kTcp, kLocal, 1, 1, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(RM_DiagLoopBackTestV2(kTcp, kOther, 1, 1, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(RM_DiagLoopBackTestV2(kTcp, kLocal, 1, 7, 0, &result, 0, nullptr), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"LRM_DiagLoopBackTestV2(infinite)", 0xFFFFFFFFu},
                                       {"DiagLoopBackTestV2", 0xFFFFFFFFu, kTcp},
                                       {"LRM_DiagLoopBackTestV2", 7}}));
}

// The CIM route runs the test itself and gets the caller's count; the PCI
// loopback's route gets type 10 and the endless count.
TEST_F(PortFront, CimLoopbackRoutes) {
  uint32_t result = 0;
  EXPECT_EQ(RM_DiagLoopBackTestV3(kCim, kOther, 1, 5, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(RM_DiagLoopBackTestV3(kTcp, kOther, 1, 5, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(RM_DiagPciLoopBackTestV2(kCim, kOther, 5, 0, &result, 1, nullptr), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"StartCimLoopbackTest", 5, kCim},
                                       {"DiagLoopBackTestV3", 0xFFFFFFFFu, kTcp},
                                       {"StartCimLoopbackTest(10)", 0xFFFFFFFFu, kCim}}));
}

TEST_F(PortFront, CimRoutesThatTakeFewerArguments) {
  uint32_t result = 0;
  EXPECT_EQ(RM_DiagCancelDiagnostic(kCim, kOther, 77), 0u);
  EXPECT_EQ(RM_DiagDPortTest(kCim, kOther, 3, &result), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"DiagCancelDiagnostic", 0, kCim}, {"DiagDPortTest", 0, kCim}}));
}

// Settings change only on this host's ports: another host gets 122 with
// nothing sent; the two reads go out as authentication requests.
TEST_F(PortFront, AuthenticationOfAnotherHost) {
  ZDL_AuthConfig config{};
  ZDL_AuthPasswordEntry password{};
  ZDL_AuthPassword record{};
  ZDL_AuthConfigList list{};
  EXPECT_EQ(RM_SetAuthenticationConfig(kTcp, kOther, &config, &password), 122u);
  EXPECT_EQ(RM_DeleteAuthenticationConfig(kTcp, kOther, kPeer, &password), 122u);
  EXPECT_EQ(RM_InitiateAuthentication(kCim, kOther, kPeer), 122u) << "no CIM test";
  EXPECT_EQ(RM_GetAuthenticationPassWord(kTcp, kOther, &record), 122u);
  EXPECT_EQ(RM_SetAuthenticationPassWord(kTcp, kOther, &record), 122u);
  EXPECT_EQ(RM_GetAuthConfigList(kTcp, kOther, &list), 122u);
  EXPECT_TRUE(gCalls.empty());
  ZDL_AuthStatus state{};
  EXPECT_EQ(RM_GetAuthenticationConfig(kTcp, kOther, &config), 0u);
  EXPECT_EQ(RM_GetAuthenticationState(kCim, kOther, &state), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"dhchapAuthentication", 496, kTcp}, {"dhchapAuthentication", 502, kCim}}));
}

TEST_F(PortFront, SymbolicNodeNameChecksItsBufferBeforeAnyRequest) {
  for (const RM_HostAddr& host : {kCim, kTcp, RM_HostAddr{}})
    EXPECT_EQ(RM_GetSymbolicNodeName(host, kLocal, nullptr), 186u);
  EXPECT_TRUE(gCalls.empty());
  char name[256] = {};
  EXPECT_EQ(RM_GetSymbolicNodeName(kCim, kLocal, name), 0u) << "whatever the host kind";
  EXPECT_STREQ(name, "KVT-NODE");
}

TEST_F(PortFront, AutoGeneratedVirtualPortWithoutARecord) {
  EXPECT_EQ(RM_VPAutoGenCreate(kTcp, kLocal, nullptr, "vp"), 186u) << "the local operation refuses it";
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(RM_VPAutoGenCreate(kTcp, kOther, nullptr, "vp"), 0u) << "no check of the front's own";
  uint8_t vport[64] = {};
  EXPECT_EQ(RM_VPAutoGenCreate(kTcp, kLocal, vport, "vp"), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{{"VPAutoGenCreate", 0, kTcp}, {"LRM_VPAutoGenCreate"}}));
  EXPECT_EQ(RM_VPCreate(kTcp, kLocal, nullptr, "vp"), 186u);
  EXPECT_EQ(RM_GetVMInfo(kTcp, kLocal, nullptr, vport), 186u);
  EXPECT_EQ(RM_GetVMInfo(kTcp, kLocal, "vm", vport), 2u) << "virtual machines are not supported here";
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
  EXPECT_EQ(RM_DiagMDIOSelfTest(kTcp, kOther, &result), 2u) << "another host does not offer it: nothing is sent";
  EXPECT_EQ(RM_VPReadyStatus(kCim, kOther, &result, &result), 2u) << "no CIM test: the exchange refuses a CIM host";
}

}  // namespace
