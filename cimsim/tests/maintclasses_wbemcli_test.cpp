// The classes and methods the install, diagnostic, dump and log methods
// read, each checked once with wbemcli (Debian sblim-wbemcli) over HTTP: ei
// lists what our client lists, cm calls one method of each family.
#include "WbemcliClassTest.h"
#include "cimsim/Fixtures.h"

using namespace kvtcim;

namespace maintclassestest {
namespace {

// Runs wbemcli and our client side by side on Fibre Channel, converged and bridge-chip hosts. The
// enumeration test passes its table to the shared helper. The method test walks a table of its
// own, starting a fresh host for each call and accepting several instances of a class, where the
// shared helper takes one host and demands exactly one instance.
class MaintClasses : public cimsim::WbemcliClassTest {};
using Account = cimsim::WbemcliClassTest;

// The profile must carry the account that run() and connect() log in with. A free function cannot
// use the fixture's constants by bare name, so they come through the alias.
nlohmann::json bridgeChipHost() {
  cimsim::HostProfile p;
  p.hostName = "cee-host";
  p.user = Account::kUser;
  p.password = Account::kPassword;
  return cimsim::fixtureFromLab(simhw::LabBuilder().fcAdapter("cee0", 0xFE05, 2).build(), p);
}

TEST_F(MaintClasses, EnumeratedAsOurClientSeesThem) {
  const std::vector<cimsim::WbemcliClassHost> hosts = {
      {cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword),
       {"REDIVU_FlashImageSoftwareIdentity", "REDIVU_FCHBADiagnosticTest", "REDIVU_DiagnosticSettingData",
        "CIM_JobSettingData", "REDIVU_PortController", "REDIVU_DumpService", "REDIVU_DumpData", "CIM_RecordLog"}},
      {cimsim::baseFixture(cimsim::BaseHost::Converged, kUser, kPassword),
       {"REDIVU_CNASoftwareInstallationService", "VIVOVUZ_DiagnosticTest", "VIVOVUZ_DiagnosticSettingData",
        "VIVOVUZ_DumpService", "VIVOVUZ_ExtFATDumpData", "VIVOVUZ_ExtFATDumpAdvancedData"}},
      {bridgeChipHost(), {"REDIVU_SoftwareInstallationService", "REDIVU_CEESoftwareInstallationService"}},
  };
  expectSameEnumerations(hosts);
}

TEST_F(MaintClasses, OneMethodOfEachFamily) {
  struct Call {
    nlohmann::json fixture;
    const char* cls;
    std::string method;  // wbemcli's form: Name.param=value,...
    std::string answer;
  };
  // The expected text includes the return value: 1 for the install, 0 for the others. The
  // RunDiagnosticService row also pins the key of the job the call returns.
  const std::vector<Call> calls = {
      {bridgeChipHost(), "REDIVU_CEESoftwareInstallationService", "InstallFromURI.URI=\"/tmp/none.bin\"",
       "InstallFromURI: 1"},
      {cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword), "REDIVU_FCHBADPortTest", "RunDiagnosticService",
       "RunDiagnosticService: 0, Job (reference): REDIVU_ConcreteJob.InstanceID=\"KVT:D-Port:Job:1\""},
      {cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword), "REDIVU_DumpService", "GetDumpFileNames",
       "GetDumpFileNames: 0"},
      {cimsim::baseFixture(cimsim::BaseHost::Converged, kUser, kPassword), "CIM_RecordLog", "SetLogParams.LogLevel=3",
       "SetLogParams: 0"},
  };
  for (const Call& c : calls) {
    cimsim::TestHost host(c.fixture);
    CIMClient ours;
    connect(ours, host);
    const Array<CIMObjectPath> paths = ours.enumerateInstanceNames(kNs, c.cls);
    ASSERT_GT(paths.size(), 0u) << c.cls;
    // The first path listed is the target. The answer may stand anywhere in the first output line,
    // so text around it does not matter.
    const std::vector<std::string> cm = run(host, "cm", paths[0].toString().getCString(), "", c.method);
    ASSERT_FALSE(cm.empty()) << c.method;
    EXPECT_NE(cm[0].find(c.answer), std::string::npos) << cm[0];
  }
}

}  // namespace
}  // namespace maintclassestest
