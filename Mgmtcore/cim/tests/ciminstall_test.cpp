// The firmware install from a URI: the installation service and target port
// of each path, the provider's answer and the port's download status, the
// catch order and the capped wait.
#include "CimManualClock.h"
#include "CimPortMethodTest.h"
#include "plat/clock.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

constexpr const char* kUri = "/tmp/image.ufi";

// The FC install script's download-status effect and return value.
json& fcInstall(json& fixture) {
  return methodScript(fixture, "REDIVU_FCSoftwareInstallationService", "InstallFromURI");
}

// Every install test runs on a fake clock: the method waits 10 s for the
// provider to publish the download status.
class CimInstall : public ::testing::Test {
 protected:
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
};

TEST_F(CimInstall, FcPathByTheDownloadStatus) {
  const FcPorts ports = fcPorts();
  struct Row {
    json status;  // FWDownloadStatus the install leaves (null: none)
    uint32_t result;
  };
  for (const Row& row :
       std::vector<Row>{{{{"uint32", 0}}, 0}, {{{"uint32", 40247}}, 247}, {{{"uint32", 5}}, 1}, {nullptr, 0}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    json& script = fcInstall(fixture);
    if (row.status.is_null()) {
      script.erase("effects");
      script.erase("out");  // the job the effects made
      instanceWith(fixture, "REDIVU_FCPort", "DeviceID", ports.port1)["properties"].erase("FWDownloadStatus");
    } else {
      script["effects"][0]["value"] = row.status;
    }
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    const uint64_t slept = clock_.sleptMs();
    EXPECT_EQ(s.UpgradeFirmware(kUri, str(ports.port1)), row.result) << row.status.dump();
    EXPECT_GE(clock_.sleptMs() - slept, 10000u) << "the provider is given 10 s";
    const std::vector<json> invokes = h.Requests("InvokeMethod", "InstallFromURI");
    ASSERT_EQ(invokes.size(), 1u);
    const auto params = paramsOf(invokes[0]);
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0], std::make_pair(std::string("Job"), std::string("\"TRUE\"")));
    EXPECT_EQ(params[1], std::make_pair(std::string("URI"), json(kUri).dump()));
    EXPECT_EQ(params[2].first, "Target");
    EXPECT_NE(params[2].second.find("REDIVU_FCPort"), std::string::npos);
    EXPECT_NE(params[2].second.find(ports.port1), std::string::npos);
    EXPECT_EQ(params[3].first, "InstallOptions");
    // The host's cache was dropped: the status read reached the host.
    EXPECT_EQ(h.Count("EnumerateInstances", "REDIVU_FCPort"), 1u);
  }
}

TEST_F(CimInstall, ProviderAnswersAndMissingPieces) {
  const FcPorts ports = fcPorts();
  for (const auto& [answer, result] : std::vector<std::pair<uint32_t, uint32_t>>{{40191, 191}, {12, 1}, {40000, 1}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    fcInstall(fixture)["return"] = answer;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    const uint64_t slept = clock_.sleptMs();
    EXPECT_EQ(s.UpgradeFirmware(kUri, str(ports.port0)), result) << answer;
    EXPECT_EQ(clock_.sleptMs(), slept) << "no status read after a failure";
    EXPECT_EQ(h.Count("EnumerateInstances", "REDIVU_FCPort"), 0u);
  }
  // The FC target's key is the port text exactly: a port classified by
  // another instance that holds it in small letters, or a key that only
  // holds it, is no target.
  for (const std::string& port : {lower(ports.port0), ports.port0}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    json alias = instanceWith(fixture, "REDIVU_FCPort", "DeviceID", ports.port0);
    alias["id"] = "alias";
    alias["properties"]["DeviceID"] = "alias " + port;
    fixture["instances"].push_back(alias);
    if (port == ports.port0)
      instanceWith(fixture, "REDIVU_FCPort", "DeviceID", ports.port0)["properties"]["DeviceID"] = "1000FFFFFFFFFFFF";
    MethodHost k(fixture);
    CimClientApi t = k.Session();
    EXPECT_EQ(t.UpgradeFirmware(kUri, str(port)), 301u) << port;
    EXPECT_EQ(k.Count("InvokeMethod"), 0u);
  }
  // No service on either path: 1 before any invoke.
  for (cimsim::BaseHost host : {cimsim::BaseHost::Fc, cimsim::BaseHost::Converged}) {
    json fixture = baseHost(host);
    removeInstancesOf(fixture, host == cimsim::BaseHost::Fc ? "REDIVU_FCSoftwareInstallationService"
                                                            : "VIVOVUZ_SoftwareInstallationService");
    MethodHost n(fixture);
    CimClientApi u = n.Session();
    const std::string port = host == cimsim::BaseHost::Fc ? ports.port0 : convergedPorts().nic0;
    EXPECT_EQ(u.UpgradeFirmware(kUri, str(port)), 1u) << cimsim::baseHostName(host);
    EXPECT_EQ(n.Count("InvokeMethod"), 0u);
  }
}

TEST_F(CimInstall, ConvergedPathThroughTheEthernetPort) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  // No download status on converged ports: the install needs a reboot.
  EXPECT_EQ(s.UpgradeFirmware(kUri, str(cna.fcoe1)), 247u);
  std::vector<json> invokes = h.Requests("InvokeMethod", "InstallFromURI");
  ASSERT_EQ(invokes.size(), 1u);
  EXPECT_NE(paramsOf(invokes[0])[2].second.find(cna.nic1), std::string::npos)
      << "the FCoE port installs through the NIC of its adapter and port";
  EXPECT_NE(invokes[0].dump().find("VIVOVUZ_SoftwareInstallationService"), std::string::npos);

  // A dashed key in small letters, listed first, is the target of the
  // port's 16 digits.
  json dashed = baseHost(cimsim::BaseHost::Converged);
  std::string key;
  for (size_t i = 0; i < 12; i += 2) key += (i ? "-" : "") + lower(cna.nic0.substr(i, 2));
  json twin = instanceWith(dashed, "VIVOVUZ_EthernetPort", "DeviceID", cna.nic0);
  twin["id"] = "twin";
  twin["properties"]["DeviceID"] = key;
  dashed["instances"].insert(dashed["instances"].begin(), twin);
  MethodHost d(dashed);
  CimClientApi t = d.Session();
  EXPECT_EQ(t.UpgradeFirmware(kUri, str(cna.nic0)), 247u);
  invokes = d.Requests("InvokeMethod", "InstallFromURI");
  ASSERT_EQ(invokes.size(), 1u);
  EXPECT_NE(paramsOf(invokes[0])[2].second.find(key), std::string::npos);
  // A status the converged port does publish decides.
  json published = baseHost(cimsim::BaseHost::Converged);
  instanceWith(published, "VIVOVUZ_EthernetPort", "DeviceID", cna.nic0)["properties"]["FWDownloadStatus"] =
      json{{"uint32", 0}};
  MethodHost p(published);
  CimClientApi u = p.Session();
  EXPECT_EQ(u.UpgradeFirmware(kUri, str(cna.nic0)), 0u);
}

TEST_F(CimInstall, CatchOrderAndTheCappedWait) {
  const FcPorts ports = fcPorts();
  // A reply the client cannot read raises a CIM exception inside: 406.
  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("CIM_SoftwareInstallationService", "Name"));
  CimClientApi s = w.Session();
  RmLog log(0x60000);
  EXPECT_EQ(s.UpgradeFirmware(kUri, str(ports.port0)), 406u);
  EXPECT_EQ(log.lines(kPassword).size(), 0u);
  EXPECT_FALSE(log.lines("CimClientApi::UpgradeFirmware - 127.0.0.1,ridu:").empty());

  // The wait: 1000 times the client's time-out, capped at 3,600 s.
  {
    TimeoutsSeen seen;
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi t = h.Session();
    ASSERT_EQ(t.UpgradeFirmware(kUri, str(ports.port0)), 0u);
    EXPECT_EQ(seen.invoke(), 3600000u);
  }
  // A provider that never answers: the invoke's time-out at the cap (2 s
  // here), then 407; on a clock that moves only when the test moves it.
  setCimDword("CimInstallTimeout", 2);
  ManualClock manual;
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  h.host.server.addFault(stalled("InstallFromURI"));
  CimClientApi t = h.Session();
  EXPECT_EQ(manual.Run([&] { return t.UpgradeFirmware(kUri, str(ports.port0)); }, {1999, 1}), 407u);
  EXPECT_EQ(manual.elapsedMs(), 2000u);
  h.host.server.stop();
}

}  // namespace
