// A CIM client no one here wrote (the wbemcli program of the Debian package
// sblim-wbemcli, which CI installs) against every base host, over HTTP and
// over HTTPS with the host's test CA: each operation answers it as it
// answers our client, and what it changes our client sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "cimclient/Cim.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "cimsim/Wbemcli.h"

using namespace kvtcim;

namespace {

constexpr const char* kUser = "ridu";
constexpr const char* kPassword = "wbem-Pw1";

struct Case {
  cimsim::BaseHost host;
  bool https;
};

using cimsim::kWbemcli;
using cimsim::shellQuote;

std::vector<std::string> lines(const std::string& text) { return cimsim::textLines(text); }

class Wbemcli : public ::testing::TestWithParam<Case> {
 protected:
  Wbemcli() : host_(cimsim::baseFixture(GetParam().host, kUser, kPassword), "127.0.0.1", GetParam().https) {}

  void SetUp() override {
    if (access(kWbemcli, X_OK) != 0) GTEST_SKIP() << kWbemcli << " is not installed (Debian package sblim-wbemcli)";
  }

  uint16_t port() const { return GetParam().https ? host_.httpsPort : host_.httpPort; }
  // What wbemcli prints before an object path of the host.
  std::string prefix(const std::string& ns) const { return "127.0.0.1:" + std::to_string(port()) + "/" + ns + ":"; }

  // Runs wbemcli; its standard output, and its exit status in 'status'.
  std::string run(const std::string& op, const std::string& ns, const std::string& path,
                  const std::vector<std::string>& extra = {}, int* status = nullptr) {
    std::string url = std::string(GetParam().https ? "https" : "http") + "://" + kUser + ":" + kPassword +
                      "@127.0.0.1:" + std::to_string(port()) + "/" + ns + ":" + path;
    std::string cmd = std::string(kWbemcli) + " " + op;
    if (GetParam().https) cmd += " -cacert " + shellQuote(host_.caFile);
    for (size_t i = 0; i < extra.size(); ++i)
      if (extra[i] == "-ac") cmd += " -ac " + shellQuote(extra[++i]);
    cmd += " " + shellQuote(url);
    for (const std::string& e : extra)
      if (e.find('=') != std::string::npos) cmd += " " + shellQuote(e);
    cmd += " 2>&1";
    return cimsim::commandOutput(cmd, status);
  }

  CIMClient& client() {
    if (!client_.isConnected()) {
      if (GetParam().https)
        client_.connect("127.0.0.1", port(), SSLContext(String(host_.caFile)), kUser, kPassword);
      else
        client_.connect("127.0.0.1", port(), kUser, kPassword);
    }
    return client_;
  }

  // Our client's paths of a class, as wbemcli prints them.
  std::vector<std::string> ourPaths(const std::string& ns, const std::string& cls) {
    std::vector<std::string> out;
    for (const CIMObjectPath& p : client().enumerateInstanceNames(String(ns), String(cls)))
      out.push_back(prefix(ns) + p.toString().getCString());
    return out;
  }

  static std::string pathOf(const std::string& line) { return line.substr(0, line.find(' ')); }

  cimsim::TestHost host_;
  CIMClient client_;
};

TEST_P(Wbemcli, EveryOperationAnswersAsOurClient) {
  const std::string ns = "root/korvat";
  // ei and ein: the same instances in the same order.
  std::vector<std::string> ports = ourPaths(ns, "CIM_LogicalPort");
  std::vector<std::string> ei = lines(run("ei", ns, "CIM_LogicalPort"));
  std::vector<std::string> ein = lines(run("ein", ns, "CIM_LogicalPort"));
  ASSERT_EQ(ein, ports);
  ASSERT_EQ(ei.size(), ports.size());
  Array<CIMInstance> instances = client().enumerateInstances(String(ns), "CIM_LogicalPort");
  for (size_t i = 0; i < ei.size(); ++i) {
    EXPECT_EQ(pathOf(ei[i]), ports[i]);
    const CIMInstance& inst = instances[static_cast<Uint32>(i)];
    std::string id = inst.getProperty(inst.findProperty("DeviceID")).getValue().toString().getCString();
    EXPECT_NE(ei[i].find("DeviceID=\"" + id + "\""), std::string::npos) << ei[i];
  }

  // gi and mi on the computer system of root/cimv2 (every host has it),
  // then on the first port.
  std::vector<std::string> systems = ourPaths("root/cimv2", "OMC_UnitaryComputersystem");
  ASSERT_EQ(systems.size(), 1u);
  std::string system = systems[0].substr(prefix("root/cimv2").size());
  std::vector<std::string> gi = lines(run("gi", "root/cimv2", system));
  ASSERT_EQ(gi.size(), 1u);
  EXPECT_EQ(pathOf(gi[0]), systems[0]);
  EXPECT_NE(gi[0].find("ElementName=\"" + std::string(cimsim::baseHostName(GetParam().host)) + "-host\""),
            std::string::npos);
  int status = -1;
  run("mi", "root/cimv2", system, {"ElementName=\"renamed by wbemcli\""}, &status);
  EXPECT_EQ(status, 0);
  Array<CIMInstance> after = client().enumerateInstances("root/cimv2", "OMC_UnitaryComputersystem");
  EXPECT_EQ(after[0].getProperty(after[0].findProperty("ElementName")).getValue().toString().getCString(),
            std::string("renamed by wbemcli"));

  if (!ports.empty()) {
    std::string port = ports[0].substr(prefix(ns).size());
    std::vector<std::string> g = lines(run("gi", ns, port));
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0], ei[0]);
    // ai: the physical package that realizes the port (and on FC ports the
    // connector whose tag names the node WWN).
    std::vector<std::string> ai = lines(run("ai", ns, port, {"-ac", "CIM_Realizes"}));
    Array<CIMObject> ours = client().associators(String(ns), CIMObjectPath(String(port)), "CIM_Realizes");
    ASSERT_EQ(ai.size(), ours.size());
    ASSERT_GE(ai.size(), 1u);
    for (size_t i = 0; i < ai.size(); ++i)
      EXPECT_EQ("//" + pathOf(ai[i]), ours[static_cast<Uint32>(i)].getPath().toString().getCString());
  }

  // cm: the installation service's method, its return value, its out-parameter.
  std::vector<std::string> services = ourPaths(ns, "REDIVU_FCSoftwareInstallationService");
  ASSERT_EQ(services.size(), 1u);
  std::string service = services[0].substr(prefix(ns).size());
  std::vector<std::string> cm = lines(run("cm", ns, service, {"InstallFromURI.URI=\"/tmp/fw.ufi\""}));
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_EQ(cm[0], services[0] +
                       " InstallFromURI: 0, Job (reference): root/korvat:REDIVU_ConcreteJob.InstanceID=\"REDIVU:FWJob:1\"");
  Array<CIMParamValue> out;
  Array<CIMParamValue> in;
  in.append(CIMParamValue("URI", CIMValue(String("/tmp/fw.ufi"))));
  CIMValue rc = client().invokeMethod(String(ns), CIMObjectPath(String(service)), "InstallFromURI", in, out);
  EXPECT_EQ(rc.toString().getCString(), std::string("0"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::string("root/korvat:REDIVU_ConcreteJob.InstanceID=\"REDIVU:FWJob:1\""),
            out[0].getValue().toString().getCString());

  // ci and di: our client sees the instance come and go.
  std::string job = "REDIVU_ConcreteJob.InstanceID=\"wbemcli-job\"";
  run("ci", ns, job, {"InstanceID=\"wbemcli-job\",JobState=4"}, &status);
  EXPECT_EQ(status, 0);
  CIMInstance made = client().getInstance(String(ns), CIMObjectPath(String(job)));
  EXPECT_EQ(made.getProperty(made.findProperty("JobState")).getValue().toString().getCString(), std::string("4"));
  run("di", ns, job, {}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_THROW(client().getInstance(String(ns), CIMObjectPath(String(job))), CIMException);
}

INSTANTIATE_TEST_SUITE_P(
    BaseHosts, Wbemcli,
    ::testing::Values(Case{cimsim::BaseHost::Fc, false}, Case{cimsim::BaseHost::Fc, true},
                      Case{cimsim::BaseHost::OlderFc, false}, Case{cimsim::BaseHost::OlderFc, true},
                      Case{cimsim::BaseHost::Converged, false}, Case{cimsim::BaseHost::Converged, true},
                      Case{cimsim::BaseHost::Bare, false}, Case{cimsim::BaseHost::Bare, true}),
    [](const auto& info) {
      return std::string(cimsim::baseHostName(info.param.host)) + (info.param.https ? "Https" : "Http");
    });

}  // namespace
