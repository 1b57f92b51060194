// The diagnostics wrappers on a stand-in host: the self test's job name and
// its results, a loopback batch passed through in one attempt, the beacon,
// the echo test, and each wrapper's attempt rule against the provider's
// answers.
#include <memory>

#include "CimPortMethodTest.h"
#include "CimWrapperTest.h"
#include "plat/clock.h"

using namespace cimtest;
using namespace cim;

namespace diagwrapperstest {
namespace {

class CimDiagWrappers : public ::testing::Test {
 protected:
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
};

// A caller's job-name buffer, marked.
struct JobName {
  JobName() { std::snprintf(text, sizeof text, "kept"); }
  char text[1024];
};

constexpr RM_HostAddr kAnyHost{};

json& diagScript(json& fixture, const char* cls) { return methodScript(fixture, cls, "RunDiagnosticService"); }

// The provider's test runs failing once with CIM_ERR_NOT_FOUND (412).
cimsim::Fault failsOnce() {
  cimsim::Fault f = fault("cimError", "InvokeMethod", "RunDiagnosticService", 6);
  f.when = "once";
  return f;
}

// How the provider answers a test run, and what the wrapper makes of it.
struct ProviderAnswer {
  const char* what;
  unsigned providerReturn;  // 0: the stand-in's own answer
  bool failOnce;            // the first run fails with 412
  uint32_t status;
  size_t invokes;
  const char* job = "kept";
};
std::unique_ptr<MethodHost> hostAnswering(cimsim::BaseHost base, const char* testClass, const ProviderAnswer& a) {
  json fixture = baseHost(base);
  if (a.providerReturn) diagScript(fixture, testClass)["return"] = a.providerReturn;
  auto h = std::make_unique<MethodHost>(fixture);
  if (a.failOnce) h->host.server.addFault(failsOnce());
  return h;
}

TEST_F(CimDiagWrappers, SelfTestAndItsResultsByJobName) {
  const FcPorts fc = fcPorts();
  {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    JobName job;
    ASSERT_EQ(CimDiagRunPOST(entryOf(h), kAnyHost, portId(fc.port0), job.text), 0u);
    EXPECT_STREQ(job.text, "KVT:Job:1");
    EXPECT_EQ(h.Count("InvokeMethod", "RunDiagnosticService"), 1u);
    RM_DiagResults r;
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(CimDiagGetResults(entryOf(h), job.text, &r), 0u);
    EXPECT_EQ(r.CompletedCycles, 1u);
    EXPECT_EQ(r.TimeToExecute, 100u);
    EXPECT_EQ(r.DiagStatus, 0u);
    EXPECT_EQ(r.Test, 0xEEEEEEEEu) << "the method's words only";
    // An empty name is still asked for; the method's 426 (no record) is
    // tried once more.
    h.Forget();
    std::memset(&r, 0xEE, sizeof r);
    EXPECT_EQ(CimDiagGetResults(entryOf(h), "", &r), 426u);
    EXPECT_EQ(h.Count("EnumerateInstances", "CIM_DiagnosticServiceRecord"), 2u);
    EXPECT_EQ(r.CompletedCycles, 0xEEEEEEEEu);
  }
  // Retry unless More Data.
  const ProviderAnswer rows[] = {
      {"More Data", 40007, false, 7, 1},
      {"412, then the job", 0, true, 0, 2, "KVT:Job:1"},
      {"32968 twice", 32968, false, 4, 2},
  };
  for (const ProviderAnswer& row : rows) {
    const auto h = hostAnswering(cimsim::BaseHost::Fc, "REDIVU_FCHBADiagnosticTest", row);
    SessionCount sessions;
    JobName job;
    EXPECT_EQ(CimDiagRunPOST(entryOf(*h), kAnyHost, portId(fc.port1), job.text), row.status) << row.what;
    EXPECT_EQ(h->Count("InvokeMethod", "RunDiagnosticService"), row.invokes) << row.what;
    EXPECT_STREQ(job.text, row.job) << row.what;
    EXPECT_EQ(sessions.made, 1) << row.what << ": one session for every attempt";
  }
}

TEST_F(CimDiagWrappers, ALoopbackBatchInOneAttempt) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  JobName job;
  ASSERT_EQ(CimDiagLoopBackTest(entryOf(h), kAnyHost, portId(cna.nic0), 3, 2000, 1, job.text, 0, "a5a5"), 0u);
  EXPECT_STREQ(job.text, "KVTUCN:Job:1");
  const std::vector<json> written = h.Requests("ModifyInstance");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0].value("path", "").find("NIC MAC LoopBackTest"), std::string::npos) << "kind 3: MAC";
  EXPECT_EQ(written[0]["properties"]["LoopControlParameter"], json::array({"2000"}));
  EXPECT_EQ(written[0]["properties"]["HaltOnError"], "TRUE");
  EXPECT_EQ(written[0]["properties"]["LoopPattern"], "a5a5");
  // A failed run is not tried again (the job thread decides).
  h.Forget();
  h.host.server.addFault(failsOnce());
  EXPECT_EQ(CimDiagLoopBackTest(entryOf(h), kAnyHost, portId(cna.nic0), 3, 10, 0, job.text, 0, ""), 401u);
  EXPECT_EQ(h.Count("InvokeMethod", "RunDiagnosticService"), 1u);
  EXPECT_STREQ(job.text, "KVTUCN:Job:1");
  EXPECT_EQ(CimDiagLoopBackTest(entryOf(h), kAnyHost, portId(cna.nic0), 1, 10, 0, job.text, 0, ""), 2u)
      << "no internal loopback on a NIC function";
}

TEST_F(CimDiagWrappers, BeaconStateAndSet) {
  const FcPorts fc = fcPorts();
  const ConvergedPorts cna = convergedPorts();
  {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    instanceWith(fixture, "REDIVU_FCPort", "DeviceID", fc.port0)["properties"]["LocationIndicator"] = {{"uint16", 3}};
    MethodHost h(fixture);
    uint32_t state = 0;
    ASSERT_EQ(CimDiagBeaconState(entryOf(h), portId(fc.port0), &state), 0u);
    EXPECT_EQ(state, 2u) << "off";
    ASSERT_EQ(CimDiagBeacon(entryOf(h), portId(fc.port0), 3), 0u);
    EXPECT_EQ(h.Count("ModifyInstance"), 1u);
    ASSERT_EQ(CimDiagBeaconState(entryOf(h), portId(fc.port0), &state), 0u);
    EXPECT_EQ(state, 3u) << "on";
    h.Forget();
    EXPECT_EQ(CimDiagBeacon(entryOf(h), portId(fc.port0), -1), 4u) << "twice refused";
    EXPECT_EQ(h.Count("ModifyInstance"), 0u);
  }
  // A NIC function's beacon is its test: 7 ends the attempts, 412 is tried
  // again.
  const ProviderAnswer rows[] = {
      {"More Data", 40007, false, 7, 1},
      {"412, then on", 0, true, 0, 2},
  };
  for (const ProviderAnswer& row : rows) {
    const auto h = hostAnswering(cimsim::BaseHost::Converged, "VIVOVUZ_DiagnosticTest", row);
    EXPECT_EQ(CimDiagBeacon(entryOf(*h), portId(cna.nic0), 3), row.status) << row.what;
    EXPECT_EQ(h->Count("InvokeMethod", "RunDiagnosticService"), row.invokes) << row.what;
  }
  // A port the host does not have keeps the caller's state.
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  uint32_t state = 77;
  EXPECT_NE(CimDiagBeaconState(entryOf(h), portId("1000FFFFFFFFFFFF"), &state), 0u);
  EXPECT_EQ(state, 77u);
}

// The echo test of an FCoE port: the destination goes as its WWN text; an
// FC port has none (2, nothing sent).
TEST_F(CimDiagWrappers, EchoFromAnFcoePort) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  JobName job;
  ASSERT_EQ(CimDiagEchoTestV2(entryOf(h), portId(cna.fcoe0), portId("2000001F2BABCDEF"), 5, 1, job.text, 0, "ab"),
            0u);
  EXPECT_STREQ(job.text, "KVTUCN:Job:1");
  const std::vector<json> written = h.Requests("ModifyInstance");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["properties"]["TargetDevice"], "2000001F2BABCDEF");
  EXPECT_EQ(written[0]["properties"]["LoopControlParameter"], json::array({"5"}));
  EXPECT_EQ(h.Count("InvokeMethod", "RunDiagnosticService"), 1u);
  MethodHost f(baseHost(cimsim::BaseHost::Fc));
  EXPECT_EQ(CimDiagEchoTestV2(entryOf(f), portId(fcPorts().port0), portId("2000001F2BABCDEF"), 5, 0, job.text, 0, ""),
            2u);
  EXPECT_EQ(f.Count("ModifyInstance") + f.Count("InvokeMethod"), 0u);
}

}  // namespace
}  // namespace diagwrapperstest
