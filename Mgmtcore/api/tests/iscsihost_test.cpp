// The iSCSI initiator operations over a started host of the default lab:
// the front, the local layer and the converged iSCSI operations on the
// tree the interface library builds for the simulated controllers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "cna/iscsi/IscsiOperations.h"
#include "mgmtcore/rm_cna.h"

namespace {

using namespace iscsi;

constexpr RM_HostAddr kHere{};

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
  ASSERT_EQ(RM_iSCSI_GetInitiatorProperties(kHere, wwn, &props, &defaults), 0u);
  EXPECT_NE(std::string(props.InitiatorName), "");
  EXPECT_STREQ(props.AuthOptions.InitiatorSecret, "");
  EXPECT_EQ(RM_iSCSI_SetInitiatorProperties(kHere, wwn, &props), 0u);

  RM_Ini_NetworkProperties network{};
  ASSERT_EQ(RM_Ini_GetNetworkProperties(kHere, wwn, &network), 0u);
  EXPECT_EQ(std::memcmp(network.MACAddress, wwn.wwn, 6), 0);
  ASSERT_EQ(network.DHCPEnabled, 0);
  EXPECT_EQ(RM_Ini_SetNetworkProperties(kHere, wwn, &network), 445u) << "no static address yet";
  const uint8_t address[4] = {192, 168, 10, 2};
  const uint8_t mask[4] = {255, 255, 255, 0};
  std::memcpy(network.IPAddress.address, address, 4);
  std::memcpy(network.SubnetMask.address, mask, 4);
  std::memset(network.DefaultGateway.address, 0xFF, 4);
  ASSERT_EQ(RM_Ini_SetNetworkProperties(kHere, wwn, &network), 0u);
  RM_Ini_NetworkProperties now{};
  ASSERT_EQ(RM_Ini_GetNetworkProperties(kHere, wwn, &now), 0u);
  EXPECT_EQ(std::memcmp(now.IPAddress.address, address, 4), 0);
  EXPECT_EQ(std::memcmp(now.SubnetMask.address, mask, 4), 0);
  EXPECT_EQ(RM_Ini_SetNetworkProperties(kHere, wwn, &now), 0u) << "the values just read";
}


TEST_F(IscsiHost, ATargetAddedIsListed) {
  const HBA_WWN wwn = Iscsi();
  List<RM_iSCSI_TargetEntry> before(128);
  ASSERT_EQ(RM_iSCSI_GetTargets(kHere, wwn, 0, before.head()), 0u);
  RM_IPAddress portal{};
  const uint8_t address[4] = {192, 168, 10, 20};
  std::memcpy(portal.address, address, 4);
  portal.port = 3260;
  ASSERT_EQ(RM_iSCSI_AddTarget(kHere, wwn, 0, "iqn.2026-01.com.korvat:array1", &portal, nullptr, nullptr), 0u);
  List<RM_iSCSI_TargetEntry> after(128);
  ASSERT_EQ(RM_iSCSI_GetTargets(kHere, wwn, 0, after.head()), 0u);
  ASSERT_EQ(after.head()->num_entries, before.head()->num_entries + 1);
  bool listed = false;
  for (uint32_t i = 0; i < after.head()->num_entries; ++i)
    listed = listed || std::string(after[i].Name) == "iqn.2026-01.com.korvat:array1";
  EXPECT_TRUE(listed);
  List<RM_iSCSI_TargetPortal> portals(4);
  ASSERT_EQ(RM_iSCSI_GetTargetPortals(kHere, wwn, "iqn.2026-01.com.korvat:array1", portals.head()), 0u);
  ASSERT_EQ(portals.head()->num_entries, 1u);
  EXPECT_EQ(portals[0].Address.port, 3260);
  EXPECT_EQ(RM_iSCSI_RemoveTarget(kHere, wwn, "IQN.2026-01.com.korvat:ARRAY1"), 0u);
  EXPECT_EQ(RM_iSCSI_RemoveTarget(kHere, wwn, "iqn.2026-01.com.korvat:array1"), 108u);
}

}  // namespace

namespace {

TEST_F(IscsiHost, LoginListAndLogout) {
  const HBA_WWN wwn = Iscsi();
  const char* kName = "iqn.2026-01.com.korvat:array2";
  RM_IPAddress portal{};
  const uint8_t address[4] = {192, 168, 10, 21};
  std::memcpy(portal.address, address, 4);
  portal.port = 3260;
  ASSERT_EQ(RM_iSCSI_AddTarget(kHere, wwn, 1, kName, &portal, nullptr, nullptr), 0u);
  List<RM_iSCSI_SessionId> sessions(4);
  ASSERT_EQ(RM_iSCSI_GetSessions(kHere, wwn, kName, sessions.head()), 0u);
  ASSERT_EQ(sessions.head()->num_entries, 1u);
  RM_iSCSI_SessionInfo info{};
  ASSERT_EQ(RM_iSCSI_GetSessionInfo(kHere, wwn, kName, &sessions[0], &info), 0u);
  EXPECT_EQ(info.Status, 0u) << "open";
  EXPECT_EQ(std::memcmp(info.Connection.Destination.address, address, 4), 0);
  EXPECT_EQ(RM_iSCSI_RemoveTarget(kHere, wwn, kName), 115u) << "an open session";
  EXPECT_EQ(RM_iSCSI_TargetLogout(kHere, wwn, kName, &sessions[0]), 0u);
  uint8_t boot = 9;
  EXPECT_EQ(iscsi::CRM_iSCSI_HasBootSession(wwn.wwn, &boot), 0u);
  EXPECT_EQ(boot, 0);
}

}  // namespace

namespace {

// No storage answers at this portal: the portal is kept and the add says
// the discovery failed.
TEST_F(IscsiHost, APortalWhoseDiscoveryFails) {
  const HBA_WWN wwn = Iscsi();
  RM_IPAddress portal{};
  const uint8_t address[4] = {192, 168, 10, 99};
  std::memcpy(portal.address, address, 4);
  portal.port = 3260;
  EXPECT_EQ(RM_iSCSI_AddSendTargetPortal(kHere, wwn, &portal, 0, nullptr, nullptr), 116u);
  List<RM_IPAddress> portals(8);
  ASSERT_EQ(RM_iSCSI_GetSendTargetPortals(kHere, wwn, portals.head()), 0u);
  ASSERT_EQ(portals.head()->num_entries, 1u);
  EXPECT_EQ(std::memcmp(portals[0].address, address, 4), 0);
  EXPECT_EQ(RM_iSCSI_RemoveSendTargetPortal(kHere, wwn, &portal), 0u);
  ASSERT_EQ(RM_iSCSI_GetSendTargetPortals(kHere, wwn, portals.head()), 0u);
  EXPECT_EQ(portals.head()->num_entries, 0u);
}

}  // namespace
