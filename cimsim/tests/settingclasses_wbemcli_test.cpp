// The classes and methods the WWN, SCSI data, OAS, CEE and link methods
// read, each checked once with wbemcli (Debian sblim-wbemcli) over HTTP: ei
// lists what our client lists, cm calls one method of each family.
#include "WbemcliClassTest.h"
#include "cimsim/Fixtures.h"
#include "cimsim/StorageFixtures.h"

using namespace kvtcim;

namespace settingclassestest {
namespace {

class SettingClasses : public cimsim::WbemcliClassTest {};

TEST_F(SettingClasses, EnumeratedAsOurClientSeesThem) {
  cimsim::HostProfile cee;
  cee.hostName = "cee-host";
  cee.user = kUser;
  cee.password = kPassword;
  cimsim::StorageHostSpec storage;
  storage.targets = 3;
  const std::vector<cimsim::WbemcliClassHost> hosts = {
      {cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword),
       {"REDIVU_FCHBAWWNService", "REDIVU_PriorityLevelSettingData", "REDIVU_DriverParams"}},
      {cimsim::baseFixture(cimsim::BaseHost::Converged, kUser, kPassword),
       {"VIVOVUZ_FCWWNService", "VIVOVUZ_DriverParameterService", "VIVOVUZ_LinkReConfigSettingData"}},
      {cimsim::fixtureFromLab(simhw::LabBuilder().fcAdapter("cee0", 0xFE05, 2).build(), cee),
       {"REDIVU_CEEDriverParameter", "REDIVU_SoftwareIdentity"}},
      {cimsim::storageFixture(storage, kUser, kPassword), {"CIM_StorageExtent", "REDIVU_SCSIProtocolEndpoint"}},
  };
  expectSameEnumerations(hosts);
}

TEST_F(SettingClasses, OneMethodOfEachFamily) {
  cimsim::TestHost fc(cimsim::baseFixture(cimsim::BaseHost::Fc, kUser, kPassword));
  const std::vector<cimsim::WbemcliMethodCall> calls = {
      {"REDIVU_FCHBAWWNService", "ReadWWN.Type=1", "ReadWWN: 0"},
      {"REDIVU_FCHBADriverParamService",
       "DisableAllBrtwayLuns.InitiatorWWPN=\"1000001F2B000000\",TargetWWPN=\"x\",Option=1", "DisableAllBrtwayLuns: 0"},
      {"REDIVU_FCHBADriverParamService", "CEESetDriverParameter.strParam=\"PauseType\",strValue=\"1\"",
       "CEESetDriverParameter: 0"},
  };
  expectMethodAnswers(fc, calls);
}

}  // namespace
}  // namespace settingclassestest
