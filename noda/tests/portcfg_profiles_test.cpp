// Profiles: the offered profiles and their protocols, the active and the
// configured profile with config_prof.txt, link configurations and the
// actions choosing them for the next boot.
#include "portcfg_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;
namespace cna = simhw::cna;

class ProfilesTest : public PortcfgTest {};

TEST_F(ProfilesTest, StartBuildsProfilesPortsAndTheConfiguredProfileFile) {
  startWith(kestruneLab(), "k5");
  EXPECT_EQ(instances({"Vandrel0", "ProfileManagement"}, "Profile").size(), 3u);
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "Profile1"}, "ProfileDescription"), "NIC and iSCSI");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "Profile1", "Protocol0"}, "ProtocolName"), "NIC");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "Profile1", "Protocol1"}, "ProtocolName"), "iSCSI");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile"}, "ProfileId"), "2");
  EXPECT_EQ(instances({"Vandrel0", "ProfileManagement", "ActiveProfile"}, "Port").size(), 2u);
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile", "Port0", "Function0"}, "Protocol"), "NIC");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile", "Port0", "Function1"}, "Protocol"), "iSCSI");
  EXPECT_EQ(value({"Vandrel0", "ProfileManagement", "ActiveProfile", "Port1", "Function1"}, "FunctionNumber"), "0x3");
  EXPECT_EQ(value({"Vandrel0", "LinkReconfiguration"}, "ActiveLinkConfigID"), "1");
  EXPECT_EQ(value({"Vandrel0", "LinkReconfiguration", "LinkConfig1"}, "LinkConfigDescription"), "4 x 10GbE");
  EXPECT_EQ(readData("config_prof.txt"), "");
}

}  // namespace
}  // namespace nodatest
