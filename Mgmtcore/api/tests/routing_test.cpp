// The routing rule and its ten variants, with recording tests and legs:
// which leg runs for which address, and which tests the rule asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/Routing.h"

namespace {

using api::Legs;
using api::Variant;

// What the rule asked and called, in order.
std::vector<std::string> gRoutingCalls;
bool gWwnLocal = false;
// The fixture sets this back to true before each test, so only a test that clears it sees the gate
// refuse.
bool gGateAccepts = true;

bool RecordCimTest(const RM_HostAddr& host) {
  // The question mark marks a test the rule asked. Legs are recorded in capitals, so "cim?" and
  // "CIM" stay apart in one list.
  gRoutingCalls.push_back("cim?");
  return host.kind == 0xFE;
}
bool RecordGate(const uint8_t*) {
  gRoutingCalls.push_back("gate");
  return gGateAccepts;
}
bool RecordLocalTest(const uint8_t*) {
  gRoutingCalls.push_back("local?");
  return gWwnLocal;
}

// Each test starts with an empty call list, a WWN that is not local and an open gate. The list is
// cleared between tests but not between two calls of Run, so a test that compares the whole list
// twice has to clear it itself.
class RoutingRule : public ::testing::Test {
 protected:
  void SetUp() override {
    gRoutingCalls.clear();
    gWwnLocal = false;
    gGateAccepts = true;
    // The gate and the local test have the same signature, so swapping them here would still
    // compile. The order decides which question each one answers.
    api::InstallRouteTests({RecordCimTest, RecordGate, RecordLocalTest});
  }
  void TearDown() override { api::InstallRouteTests({}); }

  // Runs the rule with recording legs; returns the status.
  static uint32_t Run(Variant v, RM_HostAddr host, Legs extra = {}) {
    const uint8_t wwn[8] = {0x10, 0, 0, 0x1f, 0x2b, 1, 2, 3};
    auto cim = [] { gRoutingCalls.push_back("CIM"); return 11u; };
    auto local = [] { gRoutingCalls.push_back("LOCAL"); return 22u; };
    auto remote = [] { gRoutingCalls.push_back("REMOTE"); return 33u; };
    // The recording legs replace whatever legs the caller passed. Only the fixed statuses and the
    // flags in extra reach the rule as given. The distinct answers 11, 22 and 33 show that the
    // status came back from the leg that ran.
    extra.cim = cim;
    extra.local = local;
    extra.remote = remote;
    return api::RouteOperation(v, host, wwn, extra);
  }
};

constexpr RM_HostAddr kRoutingCim{0xFE, 0, 5988, {10, 0, 0, 1}};
constexpr RM_HostAddr kRoutingTcp{0xFF, 0, 23333, {10, 0, 0, 2}};
constexpr RM_HostAddr kRoutingThisHost{};
// Kind byte zero with a non-zero address: this host when only the kind is looked at, another host
// when all bytes must be zero.
constexpr RM_HostAddr kKindZeroOnly{0, 0, 0, {1, 2, 3, 4}};

enum class Where { Cim, Tcp, ThisHost };
RM_HostAddr AddressOf(Where w) { return w == Where::Cim ? kRoutingCim : w == Where::Tcp ? kRoutingTcp : kRoutingThisHost; }

struct Row {
  const char* name;
  Variant variant;
  Where where;
  bool local;          // the WWN is a port of this host
  uint32_t status;     // what the operation answers
  const char* leg;     // the leg that ran ("" for a fixed answer)
  bool asksLocal;      // the local test was made
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class Variants : public RoutingRule, public ::testing::WithParamInterface<Row> {};

TEST_P(Variants, RouteByAddressAndPort) {
  const Row& r = GetParam();
  gWwnLocal = r.local;
  // The three fixed answers differ from each other and from 11, 22 and 33. A status of 249, for
  // instance, can only be localStatus and not a leg's result.
  Legs fixed;
  fixed.cimStatus = 2;
  fixed.localStatus = 249;
  fixed.otherStatus = 122;
  EXPECT_EQ(Run(r.variant, AddressOf(r.where), fixed), r.status);
  // Keeps the legs and drops the questions. Comparing with a one-element list also catches a leg
  // that ran twice or a second leg that ran after the right one.
  const std::vector<std::string> legs = [] {
    std::vector<std::string> l;
    for (const auto& c : gRoutingCalls)
      if (c == "CIM" || c == "LOCAL" || c == "REMOTE") l.push_back(c);
    return l;
  }();
  if (std::string(r.leg).empty())
    EXPECT_TRUE(legs.empty());
  else
    EXPECT_EQ(legs, std::vector<std::string>{r.leg});
  EXPECT_EQ(std::find(gRoutingCalls.begin(), gRoutingCalls.end(), "local?") != gRoutingCalls.end(), r.asksLocal);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. Several rows set local to true where asksLocal is false: host_other still goes
// REMOTE, which shows that the port's location has no say there.
INSTANTIATE_TEST_SUITE_P(
    TenVariants, Variants,
    ::testing::Values(
        Row{"full_cim", Variant::Full, Where::Cim, true, 11, "CIM", false},
        Row{"full_local", Variant::Full, Where::Tcp, true, 22, "LOCAL", true},
        Row{"full_other", Variant::Full, Where::Tcp, false, 33, "REMOTE", true},
        Row{"without_cim_cim_host", Variant::WithoutCim, Where::Cim, false, 33, "REMOTE", true},
        Row{"without_cim_local", Variant::WithoutCim, Where::Cim, true, 22, "LOCAL", true},
        Row{"cim_refused", Variant::CimRefused, Where::Cim, true, 2, "", false},
        Row{"cim_refused_local", Variant::CimRefused, Where::Tcp, true, 22, "LOCAL", true},
        Row{"fixed_cim_answer", Variant::FixedCimAnswer, Where::Cim, false, 11, "CIM", false},
        Row{"fixed_cim_answer_other", Variant::FixedCimAnswer, Where::Tcp, false, 33, "REMOTE", true},
        Row{"remote_only_local", Variant::RemoteOnly, Where::Tcp, true, 249, "", true},
        Row{"remote_only_cim_host", Variant::RemoteOnly, Where::Cim, false, 33, "REMOTE", true},
        Row{"local_only_cim", Variant::LocalOnly, Where::Cim, true, 11, "CIM", false},
        Row{"local_only_local", Variant::LocalOnly, Where::Tcp, true, 22, "LOCAL", true},
        Row{"local_only_other", Variant::LocalOnly, Where::Tcp, false, 122, "", true},
        Row{"host_cim", Variant::Host, Where::Cim, false, 11, "CIM", false},
        Row{"host_this_host", Variant::Host, Where::ThisHost, false, 22, "LOCAL", false},
        Row{"host_other", Variant::Host, Where::Tcp, true, 33, "REMOTE", false},
        Row{"host_without_remote_cim", Variant::HostWithoutRemote, Where::Cim, false, 11, "CIM", false},
        Row{"host_without_remote_other", Variant::HostWithoutRemote, Where::Tcp, false, 22, "LOCAL", false},
        Row{"not_supported_cim", Variant::NotSupported, Where::Cim, true, 2, "", false},
        Row{"not_supported_local", Variant::NotSupported, Where::Tcp, true, 2, "", false},
        Row{"remote_exchange_cim", Variant::RemoteExchange, Where::Cim, true, 33, "REMOTE", false},
        Row{"remote_exchange_local", Variant::RemoteExchange, Where::Tcp, true, 33, "REMOTE", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutingRule, CimHostNeverAsksTheLocalTestAndOthersNeverReachCim) {
  // A local WWN makes the check sharper: had the rule asked about the port first, LOCAL would have
  // run instead of CIM.
  gWwnLocal = true;
  Run(Variant::Full, kRoutingCim);
  EXPECT_EQ(gRoutingCalls, (std::vector<std::string>{"cim?", "CIM"}));
  gRoutingCalls.clear();
  gWwnLocal = false;
  Run(Variant::Full, kRoutingTcp);
  EXPECT_EQ(gRoutingCalls, (std::vector<std::string>{"cim?", "gate", "local?", "REMOTE"}));
}

TEST_F(RoutingRule, RefusedGateAnswers190WithoutAnyLeg) {
  gGateAccepts = false;
  EXPECT_EQ(Run(Variant::Full, kRoutingTcp), api::kPortGateRefused);
  // The list ends at "gate", so the refusal comes before the local test and no leg is reached.
  EXPECT_EQ(gRoutingCalls, (std::vector<std::string>{"cim?", "gate"}));
}

TEST_F(RoutingRule, HostRuleTellsThisHostByKindByteOrAllZero) {
  EXPECT_EQ(Run(Variant::Host, kKindZeroOnly), 22u);
  Legs allZero;
  allZero.allZeroHost = true;
  EXPECT_EQ(Run(Variant::Host, kKindZeroOnly, allZero), 33u);
  EXPECT_EQ(Run(Variant::Host, kRoutingThisHost, allZero), 22u);
}

TEST_F(RoutingRule, LocalOnlyWithoutCimTestRoutesCimAddressesByTheirPort) {
  Legs noTest;
  // Without this flag the same variant and address run the CIM leg, as the row local_only_cim
  // shows.
  noTest.skipCimTest = true;
  gWwnLocal = true;
  EXPECT_EQ(Run(Variant::LocalOnly, kRoutingCim, noTest), 22u);
  gWwnLocal = false;
  noTest.otherStatus = 2;
  EXPECT_EQ(Run(Variant::LocalOnly, kRoutingCim, noTest), 2u);
  // The list was not cleared between the two runs, so the zero covers both.
  EXPECT_EQ(std::count(gRoutingCalls.begin(), gRoutingCalls.end(), "cim?"), 0);
}

}  // namespace
