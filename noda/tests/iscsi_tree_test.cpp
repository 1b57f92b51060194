// Tree lookups of the iSCSI side and the network attributes of a port,
// through the engine over small simulated labs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/noda_paths.h"
#include "iscsi/noda_port_attribs.h"
#include "iscsi_fixture.h"

namespace {

using namespace nodatest;

// Expands to a bare braced list, which has no type of its own and takes that of the path parameter
// of node(), value() or stored() it is passed to.
#define NIC_CONFIG_PATH {"Vandrel0", "iSCSIPhysicalHBA0", "Network", "NICConfiguration"}

// --- lookups ------------------------------------------------------------------------

TEST_F(IscsiTest, RouteOfANodeAndLogicalHbaNumberZeroAboveTheInitiator) {
  startIscsi();
  NODA_Node* target = create_Target(lhba_, nullptr, nullptr, nullptr);
  // The first three nodes have no LogicalHBA above them, so 0 stands for "none found".
  // TargetLoginOptions lies below LogicalHBA0, so its 0 is a real instance number; the result
  // alone does not tell the two apart.
  EXPECT_EQ(NODA_get_logical_hba_number(port_), 0);
  EXPECT_EQ(NODA_get_logical_hba_number(node({"Vandrel0"})), 0);
  EXPECT_EQ(NODA_get_logical_hba_number(node({"Vandrel0", "PortDiscoveryAndConfiguration0"})), 0);
  EXPECT_EQ(NODA_get_logical_hba_number(child(target, "TargetLoginOptions")), 0);
  // The route is asked for a node several levels below the port, yet its device index has to be
  // the port's own.
  const NODA_Route r = NODA_route_of(child(target, "ETO"));
  EXPECT_EQ(r.domain, 0);
  EXPECT_EQ(r.port, 0);
  EXPECT_EQ(r.device_index, NODA_get_vk_port_number(port_));
}

TEST_F(IscsiTest, GroupInstanceByTypeAndNumberText) {
  startIscsi();
  NODA_Node* discovery = child(lhba_, "Discovery");
  std::vector<NODA_Node*> portals;
  // Instance numbers follow the order of creation from 0, so portals[3] is number 3 and "4" is the
  // first number not in use.
  for (int i = 0; i < 4; ++i) portals.push_back(create_SendTargetPortal(discovery, nullptr, nullptr, nullptr));
  EXPECT_EQ(NODA_find_group_instance(discovery, "SendTargetPortal", "3"), portals[3]);
  EXPECT_EQ(NODA_find_group_instance(discovery, "SendTargetPortal", "0"), portals[0]);
  EXPECT_EQ(NODA_find_group_instance(discovery, "SendTargetPortal", "4"), nullptr);
  // The type has to match as well as the number: "0" exists under Discovery, but only as a
  // SendTargetPortal.
  EXPECT_EQ(NODA_find_group_instance(discovery, "Target", "0"), nullptr);
}

TEST_F(IscsiTest, DeletingSessionsDeletesTheirConnectionsAndContexts) {
  startIscsi();
  NODA_Node* target = create_Target(lhba_, nullptr, nullptr, nullptr);
  ASSERT_NE(session(target, 0x10), nullptr);
  ASSERT_NE(session(target, 0x11), nullptr);
  const long before = NODA_allocation_count();
  EXPECT_EQ(NODA_delete_group_instances(target, "LUN"), 0);  // none: nothing changes
  EXPECT_EQ(NODA_allocation_count(), before);
  EXPECT_EQ(instances({"Vandrel0", "iSCSIPhysicalHBA0", "LogicalHBA0", "Target0"}, "Session"),
            (std::vector<int32_t>{0, 1}));

  // With two sessions, a deletion that stopped after the first would still leave one for
  // NODA_find_first_instance to return.
  EXPECT_EQ(NODA_delete_group_instances(target, "Session"), 0);
  EXPECT_EQ(NODA_find_first_instance(target, "Session"), nullptr);
  // The teardown's allocation check finds the contexts freed as well.
}

TEST_F(IscsiTest, DeletionStopsAtAnInstanceThatLinksReferTo) {
  startIscsi();
  NODA_Node* target = create_Target(lhba_, nullptr, nullptr, nullptr);
  NODA_Node* first = session(target, 0x10);
  NODA_Node* second = session(target, 0x11);
  NODA_Node* link = NODA_create_link(lhba_, "BootSession", second, nullptr, nullptr, nullptr);
  ASSERT_NE(link, nullptr);
  // Instances are deleted in order, so 'first' is already gone when the link to 'second' stops the
  // run, and nothing is rolled back. From here on 'first' must not be dereferenced.
  EXPECT_EQ(NODA_delete_group_instances(target, "Session"), NODA_STATUS_RESOURCE_BUSY);
  EXPECT_EQ(NODA_find_first_instance(target, "Session"), second);
  (void)first;
  // The link held the only reference in the way; once it is deleted, the same call finishes the
  // job.
  ASSERT_EQ(NODA_delete_node(link), 0);
  EXPECT_EQ(NODA_delete_group_instances(target, "Session"), 0);
}

// --- network attributes of the iSCSI port ----------------------------------------------

TEST_F(IscsiTest, MacAddressReadFillsOnlyThePropertyReadWithTheFactoryAddress) {
  startIscsi();
  NODA_Node* nic = node(NIC_CONFIG_PATH);
  // A marker in the property that is not read: if the read of MACAddress filled both, "old" would
  // be overwritten.
  put(nic, "PermanentMACAddress", "old");
  simhw::Mac mac{};
  const simhw::Lab lab = simhw::currentLab();
  // Takes the address from the lab itself, so the expected text does not depend on the engine.
  // Without an iSCSI function on port 0 it would stay all zeros.
  for (const auto& f : lab.adapters[0].ports[0].functions)
    if (f.kind == simhw::FunctionKind::Iscsi) mac = f.mac;
  // Six pairs of hex digits and five dashes make 17 characters, plus the terminator 18.
  char expected[18];
  snprintf(expected, sizeof expected, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);

  EXPECT_EQ(value(NIC_CONFIG_PATH, "MACAddress"), expected);
  EXPECT_EQ(stored(NIC_CONFIG_PATH, "PermanentMACAddress"), "old");
  auto sent = commands(1, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("envelope", ""), "scsi");
  EXPECT_EQ(sent[0].fields["requestHead"][0], 0);
  EXPECT_EQ(sent[0].fields["requestHead"][1], 1);  // the permanent address

  // The same check the other way round. The read above left the real address in MACAddress, so the
  // marker has to be put there before PermanentMACAddress is updated.
  put(nic, "MACAddress", "old");
  const NODA_Route r = NODA_route_of(nic);
  EXPECT_EQ(NODA_update_permanent_mac(r.device_index, r.domain, r.port, nic, child(nic, "PermanentMACAddress")), 0);
  EXPECT_EQ(stored(NIC_CONFIG_PATH, "PermanentMACAddress"), expected);
  EXPECT_EQ(stored(NIC_CONFIG_PATH, "MACAddress"), "old");
  // Without a property node there is nowhere to put the address, and the call fails with 1.
  EXPECT_EQ(NODA_update_permanent_mac(r.device_index, r.domain, r.port, nic, nullptr), 1);
}

TEST_F(IscsiTest, SpeedCodeAndMtuOfThePort) {
  startIscsi();
  // Indexed by speed code. Codes 7 and 8 lie past the end and have no text, so the loop expects
  // the stored one to stay: at code 7 that is "40Gb", left by code 6.
  const char* texts[] = {"Unknown", "less than 1Mb", "less than 1Gb", "1Gb", "10Gb", "20Gb", "40Gb"};
  for (uint32_t code = 0; code <= 8; ++code) {
    SCOPED_TRACE(code);
    simhw::cna::updateControllerState("cna0", [&](nlohmann::json& s) {
      s["maxSpeedCode"] = code;
      s["maxMtu"] = 8000 + code;
    });
    const std::string before = stored(NIC_CONFIG_PATH, "PortMaxSpeed");
    EXPECT_EQ(value(NIC_CONFIG_PATH, "PortMaxSpeed"), code <= 6 ? texts[code] : before);
    // stored() looks at the tree without a new read, so this shows that reading PortMaxSpeed also
    // fills MaxMTUSize. It does so even for an unknown speed: code 7 still gives 8007.
    EXPECT_EQ(stored(NIC_CONFIG_PATH, "MaxMTUSize"), std::to_string(8000 + code));
  }
  // Makes the command behind both properties fail; the read then returns status 1 in place of the
  // value kept in the tree.
  simhw::cna::injectStatus("", 2, 7, {{1, 0}});
  uint32_t code = 0;
  EXPECT_EQ(value(NIC_CONFIG_PATH, "MaxMTUSize"), "<status 1>");
  lastStatus(&code);
  EXPECT_EQ(code, 93u);
}

TEST_F(IscsiTest, LogicalLinkOfTheIscsiPort) {
  startIscsi();
  struct Row {
    int state;
    const char* shown;
  };
  // The rows run in order on one lab, each starting from the text the last one left: 1 to 0 has to
  // change Up to Down, 2 to 1 has to change it back, and 7 is read while the text is already Up.
  const Row rows[] = {{1, "Up"}, {0, "Down"}, {2, "Down"}, {1, "Up"}, {7, "Up"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    simhw::cna::updateControllerState("cna0", [&](nlohmann::json& s) { s["logicalLinkState"] = row.state; });
    EXPECT_EQ(value(NIC_CONFIG_PATH, "LogicalLinkStatus"), row.shown);
  }
  auto sent = commands(1, 5);
  // Fatal, because sent[0] of an empty vector would be undefined behaviour.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].fields.value("version", -1), 1);
  simhw::cna::injectStatus("", 1, 5, {{1, 0}});
  uint32_t code = 0;
  EXPECT_EQ(value(NIC_CONFIG_PATH, "LogicalLinkStatus"), "<status 1>");
  EXPECT_EQ(lastStatus(&code), "Failed to get LogicalLinkStatus.Please check noda2d.log file for more information.");
  EXPECT_EQ(code, 227u);
}

TEST_F(IscsiTest, LogicalLinkOfANicFunctionFromItsDriver) {
  start(korsitLab());
  NODA_Node* nic = node({"Vandrel0", "NICPhysicalHBA1"});
  ASSERT_NE(nic, nullptr);
  const int32_t index = NODA_get_vk_port_number(nic);
  // The update is called directly with the node and its route, here port 1, so the result is
  // looked up with stored() and not read through the property.
  EXPECT_EQ(NODA_update_logical_link_status(index, 0, 1, nic, NODA_PATH_NIC), 0);
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA1"}, "LogicalLinkStatus"), "Up");
  ASSERT_TRUE(simhw::setNicLinkState("cna1", 1, false));
  EXPECT_EQ(NODA_update_logical_link_status(index, 0, 1, nic, NODA_PATH_NIC), 0);
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA1"}, "LogicalLinkStatus"), "Down");
  // No handle: the driver cannot be asked and the text stays.
  EXPECT_EQ(NODA_update_logical_link_status(0, 0, 1, nic, NODA_PATH_NIC), 0);
  EXPECT_EQ(stored({"Vandrel0", "NICPhysicalHBA1"}, "LogicalLinkStatus"), "Down");
}

}  // namespace
