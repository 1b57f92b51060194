// The iSCSI initiator operations over a started host of the default lab:
// the front, the local layer and the converged iSCSI operations on the
// tree the interface library builds for the simulated controllers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "cna/iscsi/IscsiOperations.h"
#include "mgmtcore/rm_cna.h"
#include "simhw/Cna.h"

namespace {

using namespace iscsi;

constexpr RM_HostAddr kIscsiHere{};

// The name of logical HBA 0 of the first function of this kind: its MAC.
HBA_WWN FunctionName(const simhw::Lab& lab, simhw::FunctionKind kind) {
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == kind) {
          HBA_WWN w{};
          std::copy(f.mac.begin(), f.mac.end(), w.wwn);
          return w;
        }
  return HBA_WWN{};
}

template <typename E>
struct List {
  explicit List(uint32_t room) : bytes(sizeof(RM_ListHead) + sizeof(E) * room) {
    reinterpret_cast<RM_ListHead*>(bytes.data())->num_entries = room;
  }
  RM_ListHead* head() { return reinterpret_cast<RM_ListHead*>(bytes.data()); }
  E& operator[](size_t i) { return ListEntries<E>(head())[i]; }
  std::vector<uint8_t> bytes;
};

class IscsiHost : public apitest::StartedLibrary {
 protected:
  HBA_WWN Iscsi() const { return FunctionName(lab_, simhw::FunctionKind::Iscsi); }
};

TEST_F(IscsiHost, TheInitiatorOfAnIscsiFunction) {
  const HBA_WWN wwn = Iscsi();
  RM_iSCSI_InitiatorProperties props{};
  RM_iSCSI_DefaultLoginOptions defaults{};
  ASSERT_EQ(RM_iSCSI_GetInitiatorProperties(kIscsiHere, wwn, &props, &defaults), 0u);
  EXPECT_NE(std::string(props.InitiatorName), "");
  EXPECT_STREQ(props.AuthOptions.InitiatorSecret, "");
  EXPECT_EQ(RM_iSCSI_SetInitiatorProperties(kIscsiHere, wwn, &props), 0u);

  RM_Ini_NetworkProperties network{};
  ASSERT_EQ(RM_Ini_GetNetworkProperties(kIscsiHere, wwn, &network), 0u);
  EXPECT_EQ(std::memcmp(network.MACAddress, wwn.wwn, 6), 0);
  ASSERT_EQ(network.DHCPEnabled, 0);
  EXPECT_EQ(RM_Ini_SetNetworkProperties(kIscsiHere, wwn, &network), 445u) << "no static address yet";
  const uint8_t address[4] = {192, 168, 10, 2};
  const uint8_t mask[4] = {255, 255, 255, 0};
  std::memcpy(network.IPAddress.address, address, 4);
  std::memcpy(network.SubnetMask.address, mask, 4);
  std::memset(network.DefaultGateway.address, 0xFF, 4);
  ASSERT_EQ(RM_Ini_SetNetworkProperties(kIscsiHere, wwn, &network), 0u);
  RM_Ini_NetworkProperties now{};
  ASSERT_EQ(RM_Ini_GetNetworkProperties(kIscsiHere, wwn, &now), 0u);
  EXPECT_EQ(std::memcmp(now.IPAddress.address, address, 4), 0);
  EXPECT_EQ(std::memcmp(now.SubnetMask.address, mask, 4), 0);
  EXPECT_EQ(RM_Ini_SetNetworkProperties(kIscsiHere, wwn, &now), 0u) << "the values just read";
}


TEST_F(IscsiHost, ATargetAddedIsListed) {
  const HBA_WWN wwn = Iscsi();
  List<RM_iSCSI_TargetEntry> before(128);
  ASSERT_EQ(RM_iSCSI_GetTargets(kIscsiHere, wwn, 0, before.head()), 0u);
  RM_IPAddress portal{};
  const uint8_t address[4] = {192, 168, 10, 20};
  std::memcpy(portal.address, address, 4);
  portal.port = 3260;
  ASSERT_EQ(RM_iSCSI_AddTarget(kIscsiHere, wwn, 0, "iqn.2026-01.com.korvat:array1", &portal, nullptr, nullptr), 0u);
  List<RM_iSCSI_TargetEntry> after(128);
  ASSERT_EQ(RM_iSCSI_GetTargets(kIscsiHere, wwn, 0, after.head()), 0u);
  ASSERT_EQ(after.head()->num_entries, before.head()->num_entries + 1);
  bool listed = false;
  for (uint32_t i = 0; i < after.head()->num_entries; ++i)
    listed = listed || std::string(after[i].Name) == "iqn.2026-01.com.korvat:array1";
  EXPECT_TRUE(listed);
  List<RM_iSCSI_TargetPortal> portals(4);
  ASSERT_EQ(RM_iSCSI_GetTargetPortals(kIscsiHere, wwn, "iqn.2026-01.com.korvat:array1", portals.head()), 0u);
  ASSERT_EQ(portals.head()->num_entries, 1u);
  EXPECT_EQ(portals[0].Address.port, 3260);
  EXPECT_EQ(RM_iSCSI_RemoveTarget(kIscsiHere, wwn, "IQN.2026-01.com.korvat:ARRAY1"), 0u);
  EXPECT_EQ(RM_iSCSI_RemoveTarget(kIscsiHere, wwn, "iqn.2026-01.com.korvat:array1"), 108u);
}

}  // namespace

namespace {

// The lab's array is a static target of the first iSCSI function: listed
// without an alias until a session to it reports the one it announced.
TEST_F(IscsiHost, TheLabsArrayShowsTheAliasItAnnouncedOnceLoggedIn) {
  const HBA_WWN wwn = Iscsi();
  const nlohmann::json array = simhw::cna::controllerState("cna0").at("iscsiTargets").at(0);
  const std::string name = array.at("name"), alias = array.at("alias");
  const auto aliasListed = [&]() -> std::string {
    List<RM_iSCSI_TargetEntry> targets(128);
    if (RM_iSCSI_GetTargets(kIscsiHere, wwn, 0, targets.head()) != 0) return "<refused>";
    for (uint32_t i = 0; i < targets.head()->num_entries; ++i)
      if (targets[i].Name == name) return targets[i].Alias;
    return "<not listed>";
  };
  EXPECT_EQ(aliasListed(), "");
  List<RM_iSCSI_TargetPortal> portals(4);
  ASSERT_EQ(RM_iSCSI_GetTargetPortals(kIscsiHere, wwn, name.c_str(), portals.head()), 0u);
  ASSERT_EQ(portals.head()->num_entries, 1u);
  ASSERT_EQ(RM_iSCSI_TargetLogin(kIscsiHere, wwn, name.c_str(), 0, &portals[0].Address, nullptr, nullptr), 0u);
  EXPECT_EQ(aliasListed(), alias);
  List<RM_iSCSI_SessionId> sessions(4);
  ASSERT_EQ(RM_iSCSI_GetSessions(kIscsiHere, wwn, name.c_str(), sessions.head()), 0u);
  ASSERT_EQ(sessions.head()->num_entries, 1u);
  EXPECT_EQ(RM_iSCSI_TargetLogout(kIscsiHere, wwn, name.c_str(), &sessions[0]), 0u);
  EXPECT_EQ(aliasListed(), "");
}

TEST_F(IscsiHost, LoginListAndLogout) {
  const HBA_WWN wwn = Iscsi();
  const char* kName = "iqn.2026-01.com.korvat:array2";
  RM_IPAddress portal{};
  const uint8_t address[4] = {192, 168, 10, 21};
  std::memcpy(portal.address, address, 4);
  portal.port = 3260;
  ASSERT_EQ(RM_iSCSI_AddTarget(kIscsiHere, wwn, 1, kName, &portal, nullptr, nullptr), 0u);
  List<RM_iSCSI_SessionId> sessions(4);
  ASSERT_EQ(RM_iSCSI_GetSessions(kIscsiHere, wwn, kName, sessions.head()), 0u);
  ASSERT_EQ(sessions.head()->num_entries, 1u);
  RM_iSCSI_SessionInfo info{};
  ASSERT_EQ(RM_iSCSI_GetSessionInfo(kIscsiHere, wwn, kName, &sessions[0], &info), 0u);
  EXPECT_EQ(info.Status, 0u) << "open";
  EXPECT_EQ(std::memcmp(info.Connection.Destination.address, address, 4), 0);
  EXPECT_EQ(RM_iSCSI_RemoveTarget(kIscsiHere, wwn, kName), 115u) << "an open session";
  EXPECT_EQ(RM_iSCSI_TargetLogout(kIscsiHere, wwn, kName, &sessions[0]), 0u);
  uint8_t boot = 9;
  EXPECT_EQ(iscsi::CRM_iSCSI_HasBootSession(wwn.wwn, &boot), 0u);
  EXPECT_EQ(boot, 0);
}

}  // namespace

namespace {

// No storage answers at this portal: the add says the discovery failed
// and the portal stays, so a second add finds it there; the caller
// removes it.
TEST_F(IscsiHost, APortalWhoseDiscoveryFails) {
  const HBA_WWN wwn = Iscsi();
  RM_IPAddress portal{};
  const uint8_t address[4] = {192, 168, 10, 99};
  std::memcpy(portal.address, address, 4);
  portal.port = 3260;
  List<RM_IPAddress> portals(8);
  EXPECT_EQ(RM_iSCSI_AddSendTargetPortal(kIscsiHere, wwn, &portal, 0, nullptr, nullptr), 116u);
  ASSERT_EQ(RM_iSCSI_GetSendTargetPortals(kIscsiHere, wwn, portals.head()), 0u);
  EXPECT_EQ(portals.head()->num_entries, 1u);
  EXPECT_EQ(RM_iSCSI_AddSendTargetPortal(kIscsiHere, wwn, &portal, 0, nullptr, nullptr), 120u) << "already there";
  EXPECT_EQ(RM_iSCSI_RemoveSendTargetPortal(kIscsiHere, wwn, &portal), 0u);
  portals.head()->num_entries = 8;
  ASSERT_EQ(RM_iSCSI_GetSendTargetPortals(kIscsiHere, wwn, portals.head()), 0u);
  EXPECT_EQ(portals.head()->num_entries, 0u);
}

}  // namespace

namespace {

// The open sessions of the lab's first iSCSI function as the firmware
// holds them.
nlohmann::json Sessions() { return simhw::cna::iscsiInitiator("cna0", 0).value("sessions", nlohmann::json::array()); }

// This host's target add, login and CHAP settings take the login options
// and the authentication record each as what it is: the firmware receives
// the secret and the digests asked for, and a read fills the caller's
// 4-byte login options and 1,544-byte authentication record, nothing past
// either (both sit in larger buffers here to show it).
TEST_F(IscsiHost, LoginOptionsAndChapSettingsReachTheFirmwareApart) {
  const HBA_WWN wwn = Iscsi();
  const char* kName = "iqn.2026-01.com.korvat:array3";
  RM_IPAddress portal{};
  const uint8_t address[4] = {192, 168, 10, 22};
  std::memcpy(portal.address, address, 4);
  portal.port = 3260;
  RM_iSCSI_LoginOptions options{0, 0, 1, 1};
  RM_iSCSI_AuthOptions auth{};
  auth.AuthenticationMethod = 2;
  std::strcpy(auth.InitiatorCHAPName, "initiator-name");
  std::strcpy(auth.TargetCHAPName, "target-name");
  std::strcpy(auth.InitiatorSecret, "s3cr3t-chap-pw16");
  std::strcpy(auth.TargetSecret, "tgt-secret-00016");
  auth.InitiatorCHAPNameValid = auth.TargetCHAPNameValid = 1;
  auth.InitiatorSecretValid = auth.TargetSecretValid = 1;

  struct Step {
    const char* name;
    std::function<uint32_t()> call;
  };
  const Step logins[] = {
      {"add and log in", [&] { return RM_iSCSI_AddTarget(kIscsiHere, wwn, 1, kName, &portal, &options, &auth); }},
      {"log in again", [&] { return RM_iSCSI_TargetLogin(kIscsiHere, wwn, kName, 0, &portal, &options, &auth); }},
  };
  for (const Step& step : logins) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(step.call(), 0u);
    const nlohmann::json sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u) << sessions.dump();
    EXPECT_EQ(sessions[0].value("chapSecret", ""), "s3cr3t-chap-pw16");
    EXPECT_EQ(sessions[0].value("headerDigest", 0), 1);
    List<RM_iSCSI_SessionId> ids(4);
    ASSERT_EQ(RM_iSCSI_GetSessions(kIscsiHere, wwn, kName, ids.head()), 0u);
    ASSERT_EQ(ids.head()->num_entries, 1u);
    ASSERT_EQ(RM_iSCSI_TargetLogout(kIscsiHere, wwn, kName, &ids[0]), 0u);
  }

  std::vector<uint8_t> login(64, 0xEE), read(2048, 0xEE);
  ASSERT_EQ(RM_iSCSI_GetTargetLoginAuthProperties(kIscsiHere, wwn, kName, login.data(), read.data()), 0u);
  EXPECT_EQ(std::vector<uint8_t>(login.begin() + 4, login.end()), std::vector<uint8_t>(60, 0xEE))
      << "nothing past the login options";
  EXPECT_EQ(login[2], 1) << "header digest";
  EXPECT_EQ(std::vector<uint8_t>(read.begin() + 1544, read.end()), std::vector<uint8_t>(2048 - 1544, 0xEE));
  const auto* got = reinterpret_cast<const RM_iSCSI_AuthOptions*>(read.data());
  EXPECT_EQ(got->AuthenticationMethod, 2);
  EXPECT_STREQ(got->InitiatorCHAPName, "initiator-name");

  RM_iSCSI_LoginOptions plain{0, 0, 0, 0};
  ASSERT_EQ(RM_iSCSI_SetTargetLoginAuthProperties(kIscsiHere, wwn, kName, &plain, &auth), 0u);
  std::fill(login.begin(), login.end(), 0xEE);
  ASSERT_EQ(RM_iSCSI_GetTargetLoginAuthProperties(kIscsiHere, wwn, kName, login.data(), read.data()), 0u);
  EXPECT_EQ(login[2], 0) << "the digests set off";
  EXPECT_EQ(login[4], 0xEE);
  EXPECT_STREQ(got->InitiatorCHAPName, "initiator-name");
  EXPECT_EQ(RM_iSCSI_RemoveTarget(kIscsiHere, wwn, kName), 0u);
}

}  // namespace
