// The library's exports on a CIM host served by the stand-in: the front
// routes the call, the CIM branch resolves the host, the wrappers talk to
// it over real sockets. A loopback of the front's, the derived feature
// list, the library's last exit while a loopback runs on the host, and the
// enumerations it forgets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"
#include "cim/CimHostTable.h"
#include "cim/tests/CimWrapperTest.h"
#include "cimsim/ProviderFixtures.h"
#include "mgmtcore/rm_api.h"

namespace {

using nlohmann::json;

constexpr RM_HostAddr kStandIn{0xFE, 0, 0, {127, 0, 0, 1}};
constexpr uint32_t kExternal = 0;

// Waits (in real time, bounded) for the library's worker or the stand-in.
bool Eventually(const std::function<bool()>& ready) {
  const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready() && std::chrono::steady_clock::now() < give) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ready();
}

// The library's exit (TearDown) stops a running test before the host goes.
class CimExportsOverStandIn : public apitest::StartedLibrary {
 protected:
  void Serve(const json& fixture) {
    host_ = std::make_unique<cimtest::MethodHost>(fixture);
    CIMCredentials entry = cimtest::entryOf(*host_);
    ASSERT_EQ(RM_HandleCimHostEntry(&entry, RM_CIM_ENTRY_REPLACE), 0u);
  }
  void ServeLoopbacks(const std::vector<cimsim::DiagnosticJob>& jobs) {
    json fixture = cimtest::baseHost(cimsim::BaseHost::Fc);
    cimsim::scriptDiagnosticJobs(fixture, "REDIVU_FCHBADiagnosticTest", jobs);
    Serve(fixture);
  }
  size_t Runs() { return host_->Count("InvokeMethod", "RunDiagnosticService"); }

  const HBA_WWN port_ = cimtest::portId(cimtest::fcPorts().port0);
  std::unique_ptr<cimtest::MethodHost> host_;
};

TEST_F(CimExportsOverStandIn, ALoopbackOfTheFrontRunsAsProviderJobs) {
  ServeLoopbacks({cimsim::loopbackPass(2000), cimsim::loopbackPass(2000), cimsim::loopbackPass(500)});
  uint32_t id = 0;
  EXPECT_EQ(RM_DiagLoopBackTestV3(kStandIn, port_, kExternal, 0, 0, &id, 0, nullptr), kStatusInvalidArgument)
      << "the front refuses a zero count";
  EXPECT_EQ(Runs(), 0u);
  ASSERT_EQ(RM_DiagLoopBackTestV3(kStandIn, port_, kExternal, 4500, 0, &id, 0, "A5A5"), 0u);
  RM_DiagResults r{};
  ASSERT_TRUE(Eventually([&] { return RM_DiagGetResults(kStandIn, port_, id, &r) == kStatusOk; }));
  EXPECT_EQ(r.State, 6u);
  EXPECT_EQ(r.DiagStatus, 0u);
  EXPECT_EQ(r.CompletedCycles, 4500u);
  EXPECT_EQ(Runs(), 3u);
}

TEST_F(CimExportsOverStandIn, TheFeatureListOfAnOlderProvider) {
  Serve(cimsim::providerFixture({.major = 2, .featureList = false}, cimtest::kUser, cimtest::kPassword));
  std::vector<uint8_t> list(512, 0xEE);
  ASSERT_EQ(RM_GetHBAFeatureList(kStandIn, port_, 512, list.data()), 0u);
  EXPECT_EQ(list[13], 2);
  uint32_t value = 0;
  ASSERT_EQ(RM_GetHBAFeature(kStandIn, port_, 13, &value), 0u);
  EXPECT_EQ(value, 1u);
}

// The last exit cancels the loopback and joins its worker while the host
// still answers it (the sanitizer build runs this too); a new start runs
// a new test.
TEST_F(CimExportsOverStandIn, TheLastExitEndsALoopbackMidRun) {
  ServeLoopbacks({cimsim::loopbackPass(2000)});
  uint32_t id = 0;
  ASSERT_EQ(RM_DiagLoopBackTestV3(kStandIn, port_, kExternal, 100, 0, &id, 1, nullptr), 0u);
  ASSERT_TRUE(Eventually([&] { return Runs() >= 2; }));
  RM_ExitLib();
  const size_t runs = Runs();
  ASSERT_EQ(RM_InitLib(), 0u);
  EXPECT_EQ(Runs(), runs) << "no job after the exit";
  Serve(cimtest::baseHost(cimsim::BaseHost::Fc));
  RM_DiagResults r{};
  r.State = 9;
  EXPECT_EQ(RM_DiagGetResults(kStandIn, port_, id, &r), 0u);
  EXPECT_EQ(r.State, 0u) << "the test is forgotten";
}

// Within a start a second read is served from the enumeration cache; after
// the last exit the next start asks the host again (a host served on that
// address now may be another one).
TEST_F(CimExportsOverStandIn, TheLastExitForgetsTheCachedEnumerations) {
  Serve(cimsim::providerFixture({.major = 2, .featureList = false}, cimtest::kUser, cimtest::kPassword));
  std::vector<uint8_t> list(512, 0);
  ASSERT_EQ(RM_GetHBAFeatureList(kStandIn, port_, 512, list.data()), 0u);
  const size_t asked = host_->Count("EnumerateInstances");
  ASSERT_GT(asked, 0u);
  ASSERT_EQ(RM_GetHBAFeatureList(kStandIn, port_, 512, list.data()), 0u);
  EXPECT_EQ(host_->Count("EnumerateInstances"), asked) << "served from the cache";

  RM_ExitLib();
  ASSERT_EQ(RM_InitLib(), 0u);
  CIMCredentials entry = cimtest::entryOf(*host_);
  ASSERT_EQ(RM_HandleCimHostEntry(&entry, RM_CIM_ENTRY_REPLACE), 0u);
  ASSERT_EQ(RM_GetHBAFeatureList(kStandIn, port_, 512, list.data()), 0u);
  EXPECT_EQ(host_->Count("EnumerateInstances"), 2 * asked) << "asked again after the last exit";
}

}  // namespace
