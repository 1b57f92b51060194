// The classes and methods the converged-adapter setting methods read, each
// checked once with wbemcli (Debian sblim-wbemcli) over HTTP: ei lists what
// our client lists, cm calls one method of each family.
#include "WbemcliClassTest.h"
#include "cimsim/Fixtures.h"

using namespace kvtcim;

namespace convergedclassestest {
namespace {

// Builds converged hosts and method calls as tables and hands them to the shared fixture's
// helpers, which run wbemcli beside our client and compare. The enumeration test lets the helper
// start one host per table row, while the method test starts a single host and passes it in.
// Neither test depends on state the other leaves.
class ConvergedClasses : public cimsim::WbemcliClassTest {};

TEST_F(ConvergedClasses, EnumeratedAsOurClientSeesThem) {
  cimsim::HostProfile umc;
  umc.hostName = "umc-host";
  umc.user = kUser;
  umc.password = kPassword;
  // The second host lists the two channel classes as missing and is compared on
  // VIVOVUZ_EthernetPort alone; those two classes are compared on the first host.
  umc.missingClasses = {"VIVOVUZ_ChannelMgmtService", "VIVOVUZ_ChannelSettingData"};
  const std::vector<cimsim::WbemcliClassHost> hosts = {
      {cimsim::baseFixture(cimsim::BaseHost::Converged, kUser, kPassword),
       {"VIVOVUZ_AdapterConfigurationService", "VIVOVUZ_PersonalitySettingData", "VIVOVUZ_PIDData",
        "VIVOVUZ_PortConfigData", "VIVOVUZ_FIPData", "VIVOVUZ_FIPFCFData", "VIVOVUZ_DcbxLldpData", "VIVOVUZ_PGData",
        "VIVOVUZ_PFCThrottle", "VIVOVUZ_VNTag", "VIVOVUZ_ChannelMgmtService", "VIVOVUZ_ChannelSettingData"}},
      {cimsim::fixtureFromLab(cimsim::baseLab(cimsim::BaseHost::Converged), umc), {"VIVOVUZ_EthernetPort"}},
  };
  expectSameEnumerations(hosts);
}

TEST_F(ConvergedClasses, OneMethodOfEachFamily) {
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Converged, kUser, kPassword));
  // These run in order on one host, so a call meets whatever state the ones before it left.
  const std::vector<cimsim::WbemcliMethodCall> calls = {
      {"VIVOVUZ_AdapterConfigurationService", "SelectPersonality.PersonalityName=\"FCoE\"", "SelectPersonality: 0"},
      {"VIVOVUZ_SoftwareInstallationService", "GetHBAFeatures", "GetHBAFeatures: 0"},
      {"VIVOVUZ_ChannelMgmtService", "SetCMMode.CMMode=\"NPAR\"", "SetCMMode: 0"},
      {"VIVOVUZ_SoftwareInstallationService", "SetPortEnabled.PortEnabled=true", "SetPortEnabled: 0"},
  };
  expectMethodAnswers(host, calls);
}

}  // namespace
}  // namespace convergedclassestest
