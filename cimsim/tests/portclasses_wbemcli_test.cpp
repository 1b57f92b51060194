// The classes and methods the adapter and port methods read, each checked
// once with wbemcli (Debian sblim-wbemcli) over HTTP: ei lists what our
// client lists, ai follows the node-WWN connector and the virtual ports'
// association, cm calls the parameter service and the converged install.
#include "WbemcliClassTest.h"
#include "cimsim/Fixtures.h"

using namespace kvtcim;

namespace {

// Checks the port classes on three kinds of host, first by enumeration through the shared helper,
// then by following associations and calling methods one by one. In the second test our client
// finds the object path, wbemcli acts on it, and the client's own answer or a fixed text judges
// the result. Each of that test's three hosts has its own client, and a path is used only on the
// host that listed it.
class PortClasses : public cimsim::WbemcliClassTest {};

TEST_F(PortClasses, EnumeratedAsOurClientSeesThem) {
  nlohmann::json fc = cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword);
  // Adds one tape drive and one logical unit, since the shared helper fails on a class that lists
  // no instances. The DeviceID is built from the class, for example
  // CIM_TapeDrive_0004000000000000, so the two differ.
  for (const char* cls : {"CIM_TapeDrive", "CIM_SCSIArbitraryLogicalUnit"})
    fc["instances"].push_back({{"class", cls},
                               {"properties",
                                {{"SystemCreationClassName", "OMC_UnitaryComputerSystem"},
                                 {"SystemName", "fc-host"},
                                 {"CreationClassName", cls},
                                 {"DeviceID", std::string(cls) + "_0004000000000000"}}}});
  // One class is asked for in lower case, CIM_scsiarbitrarylogicalunit, though its instance was
  // added as CIM_SCSIArbitraryLogicalUnit: CIM class names do not depend on case.
  const std::vector<cimsim::WbemcliClassHost> hosts = {
      {fc,
       {"CIM_FCPortStatistics", "REDIVU_DriverParams", "REDIVU_DriverParamGlobal", "REDIVU_FCHBADriverParamService",
        "REDIVU_SoftwareIdentity", "REDIVU_PhysicalConnector", "CIM_StorageExtent", "CIM_scsiarbitrarylogicalunit",
        "CIM_TapeDrive"}},
      {cimsim::baseFixture(cimsim::BaseHost::Converged, kUser, kPassword),
       {"VIVOVUZ_DriverParameterSettingData", "VIVOVUZ_SoftwareIdentity", "VIVOVUZ_FCPortStatistics"}},
      {cimsim::methodFixture("vports", kUser, kPassword),
       {"REDIVU_VirtualFCPort", "REDIVU_VirtualSCSIProtocolTargetEndpoint", "REDIVU_VirtualStorageVolume",
        "CIM_HostedDependency"}},
  };
  expectSameEnumerations(hosts, {"CIM_HostedDependency"});
}

TEST_F(PortClasses, AssociationsAndMethods) {
  cimsim::TestHost fc(cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword));
  CIMClient ours;
  connect(ours, fc);
  const Array<CIMObjectPath> ports = ours.enumerateInstanceNames(kNs, "REDIVU_FCPort");
  ASSERT_GT(ports.size(), 0u);
  const std::vector<std::string> ai = run(fc, "ai", ports[0].toString().getCString(), "-ac REDIVU_Realizes");
  // A line counts when it starts with the class name or holds it followed by a dot, as in an
  // object path with keys behind a host prefix.
  bool connector = false;
  for (const std::string& line : ai)
    connector = connector || line.find("REDIVU_PhysicalConnector") == 0 ||
                line.find("REDIVU_PhysicalConnector.") != std::string::npos;
  EXPECT_TRUE(connector) << "the connector whose tag holds the node WWN";
  // The search above proves that the connector is there; equal counts prove that wbemcli lists
  // neither more nor fewer associated instances than our client.
  EXPECT_EQ(ai.size(), ours.associators(kNs, ports[0], "REDIVU_Realizes").size());

  const Array<CIMObjectPath> service = ours.enumerateInstanceNames(kNs, "REDIVU_FCHBADriverParamService");
  ASSERT_EQ(service.size(), 1u);
  // Both parameters travel in one argument, separated by a comma, with the string values in
  // quotes.
  const std::vector<std::string> cm =
      run(fc, "cm", service[0].toString().getCString(), "", "SetDriverParameter.strParam=\"topology\",strValue=\"2\"");
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_NE(cm[0].find("SetDriverParameter: 0"), std::string::npos) << cm[0];

  cimsim::TestHost vports(cimsim::methodFixture("vports", kUser, kPassword));
  CIMClient v;
  connect(v, vports);
  const Array<CIMObjectPath> physical = v.enumerateInstanceNames(kNs, "REDIVU_FCPort");
  const std::vector<std::string> hosted =
      run(vports, "ai", physical[0].toString().getCString(), "-ac CIM_HostedDependency");
  // The fixed count keeps the next comparison from passing when both clients find nothing.
  EXPECT_EQ(hosted.size(), 3u);
  EXPECT_EQ(hosted.size(), v.associators(kNs, physical[0], "CIM_HostedDependency").size());

  cimsim::TestHost cna(cimsim::baseFixture(cimsim::BaseHost::Converged, kUser, kPassword));
  CIMClient c;
  connect(c, cna);
  const Array<CIMObjectPath> install = c.enumerateInstanceNames(kNs, "VIVOVUZ_SoftwareInstallationService");
  ASSERT_EQ(install.size(), 1u);
  // The call returns 0 here although this test puts no file at that path first.
  const std::vector<std::string> installed =
      run(cna, "cm", install[0].toString().getCString(), "", "InstallFromURI.URI=\"/tmp/fw.ufi\"");
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_NE(installed[0].find("InstallFromURI: 0"), std::string::npos) << installed[0];
}

}  // namespace
