// The classes and methods the adapter and port methods read, each checked
// once with wbemcli (Debian sblim-wbemcli) over HTTP: ei lists what our
// client lists, ai follows the node-WWN connector and the virtual ports'
// association, cm calls the parameter service and the converged install.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cimclient/Cim.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "cimsim/Wbemcli.h"

using namespace kvtcim;

namespace {

constexpr const char* kPortClassesUser = "ridu";
constexpr const char* kPortClassesPassword = "wbem-Pw1";
constexpr const char* kNs = "root/korvat";

class PortClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(cimsim::kWbemcli, X_OK) != 0) GTEST_SKIP() << cimsim::kWbemcli << " is not installed";
  }

  // wbemcli's lines for an operation on a host, and the start of its paths.
  static std::vector<std::string> run(const cimsim::TestHost& host, const std::string& op, const std::string& path,
                                      const std::string& option = "", const std::string& method = "") {
    return cimsim::wbemcliRun(host.httpPort, kPortClassesUser, kPortClassesPassword, kNs, op, path, option, method);
  }
  static std::string prefix(const cimsim::TestHost& host) { return cimsim::wbemcliPrefix(host.httpPort, kNs); }
  static void connect(CIMClient& c, const cimsim::TestHost& host) {
    c.connect("127.0.0.1", host.httpPort, kPortClassesUser, kPortClassesPassword);
  }
};

TEST_F(PortClasses, EnumeratedAsOurClientSeesThem) {
  nlohmann::json fc = cimsim::baseFixture(cimsim::BaseHost::Fc, kPortClassesUser, kPortClassesPassword);
  for (const char* cls : {"CIM_TapeDrive", "CIM_SCSIArbitraryLogicalUnit"})
    fc["instances"].push_back({{"class", cls},
                               {"properties",
                                {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                                 {"SystemName", "fc-host"},
                                 {"CreationClassName", cls},
                                 {"DeviceID", std::string(cls) + "_0004000000000000"}}}});
  struct Host {
    nlohmann::json fixture;
    std::vector<const char*> classes;
  };
  const std::vector<Host> hosts = {
      {fc,
       {"CIM_FCPortStatistics", "REDIVU_DriverParams", "REDIVU_DriverParamGlobal", "REDIVU_FCHBADriverParamService",
        "REDIVU_SoftwareIdentity", "REDIVU_PhysicalConnector", "CIM_StorageExtent", "CIM_scsiarbitrarylogicalunit",
        "CIM_TapeDrive"}},
      {cimsim::baseFixture(cimsim::BaseHost::Converged, kPortClassesUser, kPortClassesPassword),
       {"VIVOVUZ_DriverParameterSettingData", "VIVOVUZ_SoftwareIdentity", "VIVOVUZ_FCPortStatistics"}},
      {cimsim::methodFixture("vports", kPortClassesUser, kPortClassesPassword),
       {"REDIVU_VirtualFCPort", "REDIVU_VirtualSCSIProtocolTargetEndpoint", "REDIVU_VirtualStorageVolume",
        "CIM_HostedDependency"}},
  };
  for (const Host& h : hosts) {
    cimsim::TestHost host(h.fixture);
    CIMClient ours;
    connect(ours, host);
    for (const char* cls : h.classes) {
      const std::vector<std::string> ei = run(host, "ei", cls);
      const Array<CIMInstance> instances = ours.enumerateInstances(kNs, cls);
      EXPECT_GT(instances.size(), 0u) << cls;
      ASSERT_EQ(ei.size(), instances.size()) << cls;
      // wbemcli writes references in its own form: associations by count.
      if (std::string(cls) == "CIM_HostedDependency") continue;
      for (Uint32 i = 0; i < instances.size(); ++i)
        EXPECT_EQ(ei[i].rfind(prefix(host) + instances[i].getPath().toString().getCString() + " ", 0), 0u) << ei[i];
    }
  }
}

TEST_F(PortClasses, AssociationsAndMethods) {
  cimsim::TestHost fc(cimsim::baseFixture(cimsim::BaseHost::Fc, kPortClassesUser, kPortClassesPassword));
  CIMClient ours;
  connect(ours, fc);
  const Array<CIMObjectPath> ports = ours.enumerateInstanceNames(kNs, "REDIVU_FCPort");
  ASSERT_GT(ports.size(), 0u);
  const std::vector<std::string> ai = run(fc, "ai", ports[0].toString().getCString(), "-ac REDIVU_Realizes");
  bool connector = false;
  for (const std::string& line : ai)
    connector = connector || line.find("REDIVU_PhysicalConnector") == 0 ||
                line.find("REDIVU_PhysicalConnector.") != std::string::npos;
  EXPECT_TRUE(connector) << "the connector whose tag holds the node WWN";
  EXPECT_EQ(ai.size(), ours.associators(kNs, ports[0], "REDIVU_Realizes").size());

  const Array<CIMObjectPath> service = ours.enumerateInstanceNames(kNs, "REDIVU_FCHBADriverParamService");
  ASSERT_EQ(service.size(), 1u);
  const std::vector<std::string> cm =
      run(fc, "cm", service[0].toString().getCString(), "", "SetDriverParameter.strParam=\"topology\",strValue=\"2\"");
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_NE(cm[0].find("SetDriverParameter: 0"), std::string::npos) << cm[0];

  cimsim::TestHost vports(cimsim::methodFixture("vports", kPortClassesUser, kPortClassesPassword));
  CIMClient v;
  connect(v, vports);
  const Array<CIMObjectPath> physical = v.enumerateInstanceNames(kNs, "REDIVU_FCPort");
  const std::vector<std::string> hosted =
      run(vports, "ai", physical[0].toString().getCString(), "-ac CIM_HostedDependency");
  EXPECT_EQ(hosted.size(), 3u);
  EXPECT_EQ(hosted.size(), v.associators(kNs, physical[0], "CIM_HostedDependency").size());

  cimsim::TestHost cna(cimsim::baseFixture(cimsim::BaseHost::Converged, kPortClassesUser, kPortClassesPassword));
  CIMClient c;
  connect(c, cna);
  const Array<CIMObjectPath> install = c.enumerateInstanceNames(kNs, "VIVOVUZ_SoftwareInstallationService");
  ASSERT_EQ(install.size(), 1u);
  const std::vector<std::string> installed =
      run(cna, "cm", install[0].toString().getCString(), "", "InstallFromURI.URI=\"/tmp/fw.ufi\"");
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_NE(installed[0].find("InstallFromURI: 0"), std::string::npos) << installed[0];
}

}  // namespace
