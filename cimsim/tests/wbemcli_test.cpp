// A CIM client no one here wrote (the wbemcli program of the Debian package
// sblim-wbemcli, which CI installs) against every base host, over HTTP and
// over HTTPS with the host's test CA: each operation answers it as it
// answers our client, and what it changes our client sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "cimclient/Cim.h"
#include "cimsim/Fixtures.h"
#include "cimsim/TestHost.h"
#include "cimsim/Wbemcli.h"

using namespace kvtcim;

namespace {

// The user and password go into the wbemcli URL as they stand, without escaping, so a value
// holding ':', '@' or '/' would change how the URL is split. The same pair is built into the host
// fixtures and used by our own client.
constexpr const char* kWbemUser = "ridu";
constexpr const char* kWbemPassword = "wbem-Pw1";

// One host and one transport. The flag decides the port, the URL scheme, whether wbemcli gets a CA
// file and whether our client connects with an SSL context, so both clients use the same transport
// in a case.
struct Case {
  cimsim::BaseHost host;
  bool https;
};

using cimsim::kWbemcli;
using cimsim::shellQuote;

std::vector<std::string> lines(const std::string& text) { return cimsim::textLines(text); }

// GoogleTest builds a new fixture object, and with it a new host, for each parameter, so the
// rename and the job made in one case are not seen in the next.
class Wbemcli : public ::testing::TestWithParam<Case> {
 protected:
  Wbemcli() : host_(cimsim::baseFixture(GetParam().host, kWbemUser, kWbemPassword), "127.0.0.1", GetParam().https) {}

  // A skip raised in SetUp keeps the test body from running, so a machine without wbemcli reports
  // a skip and not a string of mismatches.
  void SetUp() override {
    if (access(kWbemcli, X_OK) != 0) GTEST_SKIP() << kWbemcli << " is not installed (Debian package sblim-wbemcli)";
  }

  uint16_t port() const { return GetParam().https ? host_.httpsPort : host_.httpPort; }
  // What wbemcli prints before an object path of the host.
  std::string prefix(const std::string& ns) const { return "127.0.0.1:" + std::to_string(port()) + "/" + ns + ":"; }

  // Runs wbemcli; its standard output, and its exit status in 'status'.
  std::string run(const std::string& op, const std::string& ns, const std::string& path,
                  const std::vector<std::string>& extra = {}, int* status = nullptr) {
    // The namespace and the object path follow the port, split by a colon. Callers therefore pass
    // a path without the host prefix, or it would appear twice.
    std::string url = std::string(GetParam().https ? "https" : "http") + "://" + kWbemUser + ":" + kWbemPassword +
                      "@127.0.0.1:" + std::to_string(port()) + "/" + ns + ":" + path;
    std::string cmd = std::string(kWbemcli) + " " + op;
    if (GetParam().https) cmd += " -cacert " + shellQuote(host_.caFile);
    // The extras are read in two passes because options go before the URL and assignments after
    // it. With {"-ac", "CIM_Realizes"} this pass adds the option and its class, and the later pass
    // skips both, as neither holds an '='. An "-ac" needs its class as the next element.
    for (size_t i = 0; i < extra.size(); ++i)
      if (extra[i] == "-ac") cmd += " -ac " + shellQuote(extra[++i]);
    // Object paths hold double quotes around their key values, so the URL is quoted as a whole to
    // reach wbemcli as one unchanged argument.
    cmd += " " + shellQuote(url);
    for (const std::string& e : extra)
      if (e.find('=') != std::string::npos) cmd += " " + shellQuote(e);
    // Error text joins the standard output, so a failed call shows up in the compared lines.
    cmd += " 2>&1";
    return cimsim::commandOutput(cmd, status);
  }

  // Connects on first use and then keeps the connection, so a test may call this for each
  // operation. Over HTTPS the context is built from the host's own CA file, the same one wbemcli
  // is given.
  CIMClient& client() {
    if (!client_.isConnected()) {
      if (GetParam().https)
        client_.connect("127.0.0.1", port(), SSLContext(String(host_.caFile)), kWbemUser, kWbemPassword);
      else
        client_.connect("127.0.0.1", port(), kWbemUser, kWbemPassword);
    }
    return client_;
  }

  // Our client's paths of a class, as wbemcli prints them.
  std::vector<std::string> ourPaths(const std::string& ns, const std::string& cls) {
    std::vector<std::string> out;
    // The order of the enumeration is kept, because the test compares these paths with wbemcli's
    // lines by position. The prefix is added here since these names are expected to hold the class
    // and keys without a host.
    for (const CIMObjectPath& p : client().enumerateInstanceNames(String(ns), String(cls)))
      out.push_back(prefix(ns) + p.toString().getCString());
    return out;
  }

  // An ei, gi or ai line is a path, a space and then the properties. A line without a space comes
  // back whole, while a key value with a space in it would cut the path short.
  static std::string pathOf(const std::string& line) { return line.substr(0, line.find(' ')); }

  // Declared before the client, so the client is destroyed first, while its host still exists.
  cimsim::TestHost host_;
  CIMClient client_;
};

TEST_P(Wbemcli, EveryOperationAnswersAsOurClient) {
  const std::string ns = "root/korvat";
  // ei and ein: the same instances in the same order.
  std::vector<std::string> ports = ourPaths(ns, "CIM_LogicalPort");
  std::vector<std::string> ei = lines(run("ei", ns, "CIM_LogicalPort"));
  std::vector<std::string> ein = lines(run("ein", ns, "CIM_LogicalPort"));
  // Both checks on the listings stop the test on a mismatch, because the loop below uses one index
  // for wbemcli's lines, our paths and our instances. A host without ports passes with empty
  // lists.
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
  // Starting at -1 means a status that was never stored can't pass for success. The rename must
  // come after the gi check above, which expects the fixture's own ElementName.
  int status = -1;
  run("mi", "root/cimv2", system, {"ElementName=\"renamed by wbemcli\""}, &status);
  EXPECT_EQ(status, 0);
  Array<CIMInstance> after = client().enumerateInstances("root/cimv2", "OMC_UnitaryComputersystem");
  EXPECT_EQ(after[0].getProperty(after[0].findProperty("ElementName")).getValue().toString().getCString(),
            std::string("renamed by wbemcli"));

  // Without a port there is no path to get or follow, so these two operations are left out on such
  // a host.
  if (!ports.empty()) {
    std::string port = ports[0].substr(prefix(ns).size());
    std::vector<std::string> g = lines(run("gi", ns, port));
    ASSERT_EQ(g.size(), 1u);
    // The whole line is compared, so gi must print the same properties in the same order as ei did
    // for this port.
    EXPECT_EQ(g[0], ei[0]);
    // ai: the physical package that realizes the port (and on FC ports the
    // connector whose tag names the node WWN).
    std::vector<std::string> ai = lines(run("ai", ns, port, {"-ac", "CIM_Realizes"}));
    Array<CIMObject> ours = client().associators(String(ns), CIMObjectPath(String(port)), "CIM_Realizes");
    ASSERT_EQ(ai.size(), ours.size());
    // Two empty answers would agree in size and skip the loop, so at least one associated object
    // is required.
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
  // The same request is sent again through our client and is expected to name the same job,
  // FWJob:1, so the job's ID must not advance between the two calls.
  CIMValue rc = client().invokeMethod(String(ns), CIMObjectPath(String(service)), "InstallFromURI", in, out);
  EXPECT_EQ(rc.toString().getCString(), std::string("0"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::string("root/korvat:REDIVU_ConcreteJob.InstanceID=\"REDIVU:FWJob:1\""),
            out[0].getValue().toString().getCString());

  // ci and di: our client sees the instance come and go.
  std::string job = "REDIVU_ConcreteJob.InstanceID=\"wbemcli-job\"";
  // The key is given twice, in the path and among the properties. Both assignments travel as one
  // comma-separated argument.
  run("ci", ns, job, {"InstanceID=\"wbemcli-job\",JobState=4"}, &status);
  EXPECT_EQ(status, 0);
  CIMInstance made = client().getInstance(String(ns), CIMObjectPath(String(job)));
  EXPECT_EQ(made.getProperty(made.findProperty("JobState")).getValue().toString().getCString(), std::string("4"));
  run("di", ns, job, {}, &status);
  EXPECT_EQ(status, 0);
  // The exit status alone would not prove the deletion. The same lookup that succeeded before di
  // must now throw.
  EXPECT_THROW(client().getInstance(String(ns), CIMObjectPath(String(job))), CIMException);
}

INSTANTIATE_TEST_SUITE_P(
    BaseHosts, Wbemcli,
    ::testing::Values(Case{cimsim::BaseHost::Fc, false}, Case{cimsim::BaseHost::Fc, true},
                      Case{cimsim::BaseHost::OlderFc, false}, Case{cimsim::BaseHost::OlderFc, true},
                      Case{cimsim::BaseHost::Converged, false}, Case{cimsim::BaseHost::Converged, true},
                      Case{cimsim::BaseHost::Bare, false}, Case{cimsim::BaseHost::Bare, true}),
    [](const auto& info) {
      // GoogleTest needs a distinct name for each parameter, and the suffix keeps the two
      // transports of a host apart.
      return std::string(cimsim::baseHostName(info.param.host)) + (info.param.https ? "Https" : "Http");
    });

}  // namespace

namespace {

// The classes and provider methods the CIM methods use, each listed,
// followed or called once by wbemcli over HTTP: it sees what our client
// sees, and what its calls change our client reads.
class WbemcliMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kWbemcli, X_OK) != 0) GTEST_SKIP() << kWbemcli << " is not installed (Debian package sblim-wbemcli)";
  }
  // Must be called before the other helpers, which use the host it creates. The client disconnects
  // first because its old host is about to go. The new host is built before the assignment
  // destroys the old one, so both exist for a moment.
  void Serve(const nlohmann::json& fixture) {
    client_.disconnect();
    host_ = std::make_unique<cimsim::TestHost>(fixture);
    client_.connect("127.0.0.1", host_->httpPort, kWbemUser, kWbemPassword);
  }
  std::string Prefix(const std::string& ns) const {
    return "127.0.0.1:" + std::to_string(host_->httpPort) + "/" + ns + ":";
  }
  // Unlike run() above, this passes on whatever is not an "-ac" pair, with or without an '='. It
  // gives no exit status, so callers judge the printed lines.
  std::vector<std::string> Run(const std::string& op, const std::string& ns, const std::string& path,
                               const std::vector<std::string>& extra = {}) {
    std::string cmd = std::string(kWbemcli) + " " + op;
    // Comparing i + 1 with the size keeps the lookup of the class inside the list and also holds
    // for an empty one.
    for (size_t i = 0; i + 1 < extra.size(); ++i)
      if (extra[i] == "-ac") cmd += " -ac " + shellQuote(extra[i + 1]);
    cmd += " " + shellQuote("http://" + std::string(kWbemUser) + ":" + kWbemPassword + "@127.0.0.1:" +
                            std::to_string(host_->httpPort) + "/" + ns + ":" + path);
    for (size_t i = 0; i < extra.size(); ++i)
      if (extra[i] == "-ac")
        ++i;
      else
        cmd += " " + shellQuote(extra[i]);
    return lines(cimsim::commandOutput(cmd + " 2>&1"));
  }
  // Our client's paths of a class (without the host), checked against
  // wbemcli's listing.
  std::vector<std::string> Listed(const std::string& ns, const std::string& cls) {
    std::vector<std::string> ours;
    for (const CIMObjectPath& p : client_.enumerateInstanceNames(String(ns), String(cls)))
      ours.push_back(p.toString().getCString());
    std::vector<std::string> theirs;
    // The prefix is cut by length, not matched, so an error line longer than it fails the
    // comparison, and a shorter one makes substr throw.
    for (const std::string& line : Run("ein", ns, cls)) theirs.push_back(line.substr(Prefix(ns).size()));
    EXPECT_EQ(theirs, ours) << cls;
    // An empty listing fails the test but is still returned, which is why callers take the first
    // path with at(0), which throws, and not with an unchecked index.
    EXPECT_FALSE(ours.empty()) << cls;
    return ours;
  }
  // Fetches the instance anew on each call, so a value read after a cm call shows what that call
  // changed.
  std::string Property(const std::string& ns, const std::string& path, const char* name) {
    CIMInstance i = client_.getInstance(String(ns), CIMObjectPath(String(path)));
    return i.getProperty(i.findProperty(name)).getValue().toString().getCString();
  }

  std::unique_ptr<cimsim::TestHost> host_;
  CIMClient client_;
};

TEST_F(WbemcliMethods, ConvergedHostClassesAssociationsAndMethods) {
  const std::string ns = "root/korvat";
  Serve(cimsim::baseFixture(cimsim::BaseHost::Converged, kWbemUser, kWbemPassword));
  for (const char* cls : {"VIVOVUZ_NICLogicalDevice", "VIVOVUZ_VLANEndpointSettingData", "CIM_SettingData",
                          "VIVOVUZ_Card", "VIVOVUZ_Chip", "VIVOVUZ_PortController", "VIVOVUZ_PciDevice",
                          "VIVOVUZ_VitalProductData", "VIVOVUZ_FRUVitalProductData", "VIVOVUZ_DiagnosticIdentity",
                          "VIVOVUZ_FlashImageSoftwareIdentity", "VIVOVUZ_Transceiver", "VIVOVUZ_BootBIOSService",
                          "REDIVU_BootBIOSService"})
    Listed(ns, cls);
  EXPECT_EQ(Listed("root/cimv2", "VMWARE_HypervisorSoftwareIdentity").size(), 1u);
  const std::string service = Listed(ns, "VIVOVUZ_SoftwareInstallationService").at(0);
  const std::string nic = Listed(ns, "VIVOVUZ_EthernetPort").at(0);
  const std::string fcoe = Listed(ns, "VIVOVUZ_FCPort").at(0);

  // ai: the NIC's PCI device through its identity, its controller.
  const std::vector<std::string> pci = Run("ai", ns, nic, {"-ac", "VIVOVUZ_ConcreteIdentity"});
  ASSERT_EQ(pci.size(), 1u);
  EXPECT_NE(pci[0].find("VIVOVUZ_PciDevice"), std::string::npos) << pci[0];
  const std::vector<std::string> controller = Run("ai", ns, nic, {"-ac", "CIM_ControlledBy"});
  ASSERT_EQ(controller.size(), 1u);
  EXPECT_NE(controller[0].find("VIVOVUZ_PortController"), std::string::npos) << controller[0];

  // cm: SR-IOV off on the NIC, the converged reset, the NIC's boot BIOS on.
  std::vector<std::string> cm = Run("cm", ns, service, {"SetSRIOVState.EnableState=false,Target=" + nic});
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_EQ(cm[0], Prefix(ns) + service + " SetSRIOVState: 0");
  EXPECT_EQ(Property(ns, nic, "SRIOVState"), "0");
  cm = Run("cm", ns, service, {"Reset.Target=" + fcoe});
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_EQ(cm[0], Prefix(ns) + service + " Reset: 0");
  const std::string boot = Listed(ns, "VIVOVUZ_BootBIOSService").at(0);
  cm = Run("cm", ns, boot, {"EnableBootBIOS.Target=" + nic});
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_EQ(cm[0], Prefix(ns) + boot + " EnableBootBIOS: 0");
  EXPECT_EQ(Property(ns, nic, "BootBiosStatus"), "1");

  // This replaces the host, so the paths gathered above belong to one that is gone and must not be
  // used from here on.
  Serve(cimsim::methodFixture("fourNics", kWbemUser, kWbemPassword));
  EXPECT_EQ(Listed(ns, "VIVOVUZ_DownEthernetPort").size(), 1u);
}

TEST_F(WbemcliMethods, FibreChannelHostClassesAndMethods) {
  const std::string ns = "root/korvat";
  Serve(cimsim::baseFixture(cimsim::BaseHost::Fc, kWbemUser, kWbemPassword));
  for (const char* cls : {"REDIVU_Card", "REDIVU_Chip", "REDIVU_PCIDEVICE", "REDIVU_VitalProductData",
                          "REDIVU_FRUVitalProductData", "REDIVU_DiagnosticIdentity", "REDIVU_Transceiver"})
    Listed(ns, cls);
  // The FC installation service is a software installation service.
  const std::string install = Listed(ns, "REDIVU_SoftwareInstallationService").at(0);
  // Asking for the general class must return the instance under the name of its FC class, as an
  // enumeration includes subclasses.
  EXPECT_NE(install.find("REDIVU_FCSoftwareInstallationService"), std::string::npos);
  const std::string boot = Listed(ns, "REDIVU_BootBIOSService").at(0);
  const std::vector<std::string> ports = Listed(ns, "REDIVU_FCPort");
  // Stops here unless there are two ports, since both are indexed below.
  ASSERT_EQ(ports.size(), 2u);

  std::vector<std::string> cm = Run("cm", ns, boot, {"GetBootBIOSStatus.Target=" + ports[1]});
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_EQ(cm[0], Prefix(ns) + boot + " GetBootBIOSStatus: 0, nBootBIOSStatus (uint32): 0");
  // The first port starts at 1 and the second at 0, so the disable call goes to the first, where
  // the change to 0 can be seen.
  EXPECT_EQ(Property(ns, ports[0], "BootBiosStatus"), "1");
  cm = Run("cm", ns, boot, {"DisableBootBIOS.Target=" + ports[0]});
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_EQ(Property(ns, ports[0], "BootBiosStatus"), "0");
  cm = Run("cm", ns, install, {"Resethba.Target=" + ports[0]});
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_EQ(cm[0], Prefix(ns) + install + " Resethba: 0");

  // The older host has no card class.
  Serve(cimsim::baseFixture(cimsim::BaseHost::OlderFc, kWbemUser, kWbemPassword));
  EXPECT_THROW(client_.enumerateInstanceNames(String(ns), "REDIVU_Card"), CIMException);
  // Uses Run and not Listed, because Listed would first ask our client, which throws for this
  // class. wbemcli reports the error as text, so some output must come, and its first line must
  // not hold an object path of this host.
  const std::vector<std::string> none = Run("ein", ns, "REDIVU_Card");
  ASSERT_FALSE(none.empty());
  EXPECT_EQ(none[0].find(Prefix(ns)), std::string::npos) << none[0];
}

}  // namespace
