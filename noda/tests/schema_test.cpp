// The schema's builders: structure of every group type against listings
// written from the group descriptions, capacities, numbering per parent
// chain, persistence, the action output and clean failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schema/noda_builder.h"
#include "schema/noda_schema.h"
#include "schema_fixture.h"
#include "schema_golden.h"

namespace {

using nodatest::Adapter;
using nodatest::childAt;
using nodatest::childNames;
using nodatest::childTags;
using nodatest::instanceName;
using nodatest::listing;
using nodatest::SchemaTest;
using nodatest::validInstances;
using Names = std::vector<std::string>;
using Builder = NODA_Node* (*)(NODA_Node*, NODA_Node*, NODA_Node*, const char*);
using ParentOf = NODA_Node* (*)(const Adapter&);

// Builders take the parent, the object an action was called on, the action and its parameters.
// Passing null for the last three builds the group outside any action, the way a refresh does, so
// the result is not persistent. Tests of persistence call the builder directly with all four
// arguments.
NODA_Node* build(Builder builder, NODA_Node* parent) { return builder(parent, nullptr, nullptr, nullptr); }

// Builds a new port on each call and then walks down from it. Two calls with the same path
// therefore give nodes of two different ports, and each call uses up one of the four port numbers
// of the controller. Keep the returned node when several steps need the same group.
NODA_Node* portPath(const Adapter& a, std::initializer_list<const char*> path) {
  return childAt(build(create_PortDiscoveryAndConfiguration, a.group), path);
}

// Parents, each under a fresh adapter-level chain.
NODA_Node* adapterGroup(const Adapter& a) { return a.group; }
// The functions of this kind hand back a node that the fixture has already built, so calling them
// again gives the same parent and creates nothing.
NODA_Node* linkReconfiguration(const Adapter& a) { return a.linkReconfiguration; }
NODA_Node* profileManagement(const Adapter& a) { return a.profileManagement; }
// Unlike the fixture's own nodes, this parent is built on demand, and a second call gives a second
// profile. The tests fetch the parent once and reuse it, because capacity and numbering are
// counted per parent.
NODA_Node* oneProfile(const Adapter& a) { return build(create_Profile, a.profileManagement); }
NODA_Node* activeProfile(const Adapter& a) { return a.activeProfile; }
NODA_Node* configuredProfile(const Adapter& a) { return a.configuredProfile; }
NODA_Node* activePort(const Adapter& a) { return build(create_ActiveProfile_Port, a.activeProfile); }
NODA_Node* configuredPort(const Adapter& a) { return build(create_ConfiguredProfile_Port, a.configuredProfile); }
NODA_Node* ncsi(const Adapter& a) { return a.ncsi; }
NODA_Node* extFatData(const Adapter& a) { return a.extFatData; }
NODA_Node* oneModule(const Adapter& a) { return build(create_ExtFATModule, a.extFatData); }
NODA_Node* eventLog(const Adapter& a) { return a.eventLog; }
NODA_Node* channelManagement(const Adapter& a) { return portPath(a, {"ChannelManagement"}); }
NODA_Node* adminPG(const Adapter& a) { return portPath(a, {"DCBX", "PriorityGroups", "AdministratorPGSetting"}); }
NODA_Node* peerPG(const Adapter& a) { return portPath(a, {"DCBX", "PriorityGroups", "PeerPGSetting"}); }
NODA_Node* operPG(const Adapter& a) { return portPath(a, {"DCBX", "PriorityGroups", "OperationalPGSettings"}); }
NODA_Node* adminTLV(const Adapter& a) { return portPath(a, {"DCBX", "ApplicationTLVGroups", "AdministratorTLVSetting"}); }
NODA_Node* peerTLV(const Adapter& a) { return portPath(a, {"DCBX", "ApplicationTLVGroups", "PeerTLVSetting"}); }
NODA_Node* operTLV(const Adapter& a) { return portPath(a, {"DCBX", "ApplicationTLVGroups", "OperationalTLVSettings"}); }
// The controllers' parent, without the fixture's controller.
NODA_Node* rootAlone(const Adapter& a) {
  // The root has to be read before the deletion, since a.group is no longer usable afterwards.
  // Without removing the fixture's controller, one of the 16 numbers would already be taken: the
  // first build would not be Vandrel0 and the refusal would come one call early. The other nodes
  // held by the Adapter belong to the deleted controller and must not be used after this.
  NODA_Node* root = a.group->parent;
  return NODA_delete_node(a.group) == 0 ? root : nullptr;
}
NODA_Node* nicFunction(const Adapter& a) { return build(create_NICPhysicalHBA, a.group); }
NODA_Node* iscsiFunction(const Adapter& a) { return build(create_iSCSIPhysicalHBA, a.group); }
NODA_Node* routeTable(const Adapter& a) { return childAt(iscsiFunction(a), {"Network", "TCPIPConfiguration", "RouteTable"}); }
NODA_Node* arpTable(const Adapter& a) { return childAt(iscsiFunction(a), {"Network", "TCPIPConfiguration", "ARPTable"}); }
NODA_Node* isns(const Adapter& a) { return childAt(iscsiFunction(a), {"iSNS"}); }
NODA_Node* initiator(const Adapter& a) { return build(create_LogicalHBA, iscsiFunction(a)); }
NODA_Node* discovery(const Adapter& a) { return childAt(initiator(a), {"Discovery"}); }
NODA_Node* target(const Adapter& a) { return build(create_Target, initiator(a)); }
// The helpers nest: one call builds an iSCSI function, an initiator below it, a target below that
// and the session. Each level is the first instance below a new parent, so it gets number 0
// whatever its siblings elsewhere are, apart from the function itself, which is numbered below the
// shared controller.
NODA_Node* session(const Adapter& a) { return build(create_Session, target(a)); }

// One row drives both parameterised tests, the one on structure and the one on capacity. The
// parent is given as a function and not as a node, because the table is set up before any fixture
// exists.
struct BuilderCase {
  const char* name;
  Builder builder;
  ParentOf parent;
  // Counted from 1, so the capacity is one less: 33 means that calls 1 to 32 succeed with numbers
  // 0 to 31 and call 33 returns null. It must be at least 2, since the capacity test takes the
  // group's name from a successful build.
  int refusedCall;    // the first call beyond the capacity
  const char* golden;  // the instance's children
  // Left null for a type without a refresh callback; the structure test then expects a refresh to
  // succeed without calling anything.
  const char* refresh = nullptr;  // the callback NODA_refresh_group runs
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const BuilderCase& c, std::ostream* os) { *os << c.name; }

namespace g = schemagolden;

// The first field becomes part of the test name, so it has to be unique and made of letters,
// digits and underscores. It is not the group's own name: both port types are named Port, and the
// three priority group types are named PG. The parent function must return the kind of node under
// which the builder is meant to work, as the numbering depends on the chain above it.
const BuilderCase kBuilders[] = {
    {"LinkConfig", create_LinkConfig, linkReconfiguration, 33, g::kLinkConfig},
    {"Profile", create_Profile, profileManagement, 101, g::kProfile},
    {"Protocol", create_Protocol, oneProfile, 9, g::kProtocol},
    {"ActiveProfile_Port", create_ActiveProfile_Port, activeProfile, 5, g::kActivePort},
    {"ActiveProfile_Function", create_ActiveProfile_Function, activePort, 65, g::kActiveFunction},
    {"ConfiguredProfile_Port", create_ConfiguredProfile_Port, configuredProfile, 5, g::kConfiguredPort},
    {"ConfiguredProfile_Function", create_ConfiguredProfile_Function, configuredPort, 65, g::kConfiguredFunction},
    {"NCSIStaticConfiguration", create_NCSIStaticConfiguration, ncsi, 2, g::kNCSIStatic},
    {"NCSIDynamicConfiguration", create_NCSIDynamicConfiguration, ncsi, 2, g::kNCSIDynamic},
    {"ExtFATModule", create_ExtFATModule, extFatData, 65, g::kExtFATModule},
    {"ExtFATMode", create_ExtFATMode, oneModule, 3, g::kExtFATMode},
    {"EventLogEntry", create_EventLogEntry, eventLog, 1025, g::kEventLogEntry},
    {"Channel", create_Channel, channelManagement, 17, g::kChannel},
    {"AdministratorPGSetting_PG", create_AdministratorPGSetting_PG, adminPG, 9, g::kAdminPG},
    {"PeerPGSetting_PG", create_PeerPGSetting_PG, peerPG, 9, g::kReportedPG},
    {"OperationalPGSettings_PG", create_OperationalPGSettings_PG, operPG, 9, g::kReportedPG},
    {"AdministratorTLVSetting_ApplicationTLV", create_AdministratorTLVSetting_ApplicationTLV, adminTLV, 16,
     g::kAdminTLV},
    {"PeerTLVSetting_ApplicationTLV", create_PeerTLVSetting_ApplicationTLV, peerTLV, 16, g::kReportedTLV},
    {"OperationalTLVSettings_ApplicationTLV", create_OperationalTLVSettings_ApplicationTLV, operTLV, 16,
     g::kReportedTLV},
    {"PortDiscoveryAndConfiguration", create_PortDiscoveryAndConfiguration, adapterGroup, 5, g::kPort},
    {"Vandrel", create_Vandrel, rootAlone, 17, g::kVandrel},
    {"NICPhysicalHBA", create_NICPhysicalHBA, adapterGroup, 33, g::kNICPhysicalHBA, "group_NICPhysicalHBA"},
    {"NICLogicalHBA", create_NICLogicalHBA, nicFunction, 65, g::kNICLogicalHBA},
    {"iSCSIPhysicalHBA", create_iSCSIPhysicalHBA, adapterGroup, 9, g::kiSCSIPhysicalHBA},
    {"LogicalHBA", create_LogicalHBA, iscsiFunction, 2, g::kLogicalHBA},
    {"RouteTableEntry", create_RouteTableEntry, routeTable, 1025, g::kRouteTableEntry},
    {"ARPTableEntry", create_ARPTableEntry, arpTable, 65, g::kARPTableEntry},
    {"iSNSServer", create_iSNSServer, isns, 5, g::kiSNSServer},
    {"Target", create_Target, initiator, 257, g::kTarget, "group_Target"},
    {"TargetPortal", create_TargetPortal, target, 65, g::kTargetPortal},
    {"Session", create_Session, target, 65, g::kSession, "group_Session"},
    {"Connection", create_Connection, session, 2, g::kConnection},
    {"LUN", create_LUN, target, 257, g::kLUN, "group_LUN"},
    {"SendTargetPortal", create_SendTargetPortal, discovery, 129, g::kSendTargetPortal},
};

// Shared by all tests of the file and not reset by the fixture, so a test that checks it sets it
// to zero first.
int g_refreshes;
NODA_Node* g_refreshed;
int countingRefresh(NODA_Node* group) {
  ++g_refreshes;
  g_refreshed = group;
  // Deliberately not zero: NODA_refresh_group is expected to return 0 all the same, which shows
  // that the callback's result does not reach the caller.
  return 7;
}

class BuilderTest : public SchemaTest, public ::testing::WithParamInterface<BuilderCase> {};

TEST_P(BuilderTest, BuildsItsNodesInOrderWithTheirAccessTypesRangesAndDefaults) {
  const BuilderCase& c = GetParam();
  // Registered before the parent and the group are built, so the name is already known when the
  // builder runs. The order matters for names looked up at build time; a property accessor that is
  // not registered by then stays null, as a later test shows.
  if (c.refresh) { ASSERT_EQ(NODA_register_refresh(c.refresh, countingRefresh), 0); }
  NODA_Node* parent = c.parent(adapter_);
  ASSERT_NE(parent, nullptr);
  NODA_Node* group = build(c.builder, parent);
  ASSERT_NE(group, nullptr);
  NODA_NodeDescription d{};
  ASSERT_EQ(NODA_get_node_description(group->tag, &d), 0u);
  EXPECT_EQ(d.kind, NODA_KIND_GROUP);
  EXPECT_NE(d.description[0], '\0');
  char name[NODA_NAME_SIZE] = "";
  ASSERT_EQ(NODA_get_node_name(group->tag, name, NODA_KIND_GROUP), 0u);
  // The node keeps its plain name and the number separately, and the name read by tag joins them:
  // a group named Channel must read as Channel0. The number is 0 because this is the first
  // instance below its parent.
  EXPECT_EQ(std::string(name), std::string(group->name) + "0");
  EXPECT_EQ(listing(group), c.golden);

  g_refreshes = 0;
  g_refreshed = nullptr;
  EXPECT_EQ(NODA_refresh_group(group->tag), 0u);
  // Checked in both directions: a type with a callback must reach it exactly once and with this
  // very group, and a type without one must leave the counter at zero while the refresh still
  // succeeds.
  EXPECT_EQ(g_refreshes, c.refresh ? 1 : 0);
  if (c.refresh) { EXPECT_EQ(g_refreshed, group); }
}

TEST_P(BuilderTest, CallBeyondCapacityReturnsNoneAndCreatesNothing) {
  const BuilderCase& c = GetParam();
  NODA_Node* parent = c.parent(adapter_);
  ASSERT_NE(parent, nullptr);
  std::vector<int32_t> numbers;
  std::string type;
  for (int i = 1; i < c.refusedCall; ++i) {
    NODA_Node* made = build(c.builder, parent);
    ASSERT_NE(made, nullptr) << "call " << i;
    // Number i - 1 is expected from call i. For Connection, with refusedCall 2, the loop runs once
    // and leaves the list {0}; for a priority group, with 9, it leaves {0, ..., 7}.
    numbers.push_back(i - 1);
    // The name for the later lookup comes from the built node, because the case name, such as
    // PeerPGSetting_PG, differs from the group's name PG.
    type = made->name;
  }
  // Both counts are taken when the parent is full and before the refused call, so they show that
  // the refusal neither keeps memory nor leaves a group behind. The final check also makes sure
  // that the existing numbers are untouched.
  long allocations = NODA_allocation_count();
  size_t groups = childTags(parent->tag, NODA_KIND_GROUP).size();
  EXPECT_EQ(build(c.builder, parent), nullptr);
  EXPECT_EQ(NODA_allocation_count(), allocations);
  EXPECT_EQ(childTags(parent->tag, NODA_KIND_GROUP).size(), groups);
  EXPECT_EQ(validInstances(parent, type.c_str()), numbers);
}

// Runs both tests above for each row of the table. The generator turns the row's name into the
// suffix of the test, so one type can be selected with a filter.
INSTANTIATE_TEST_SUITE_P(Types, BuilderTest, ::testing::ValuesIn(kBuilders),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the builder over rows of its own ---------------------------------------------

const NODA_SchemaRow kShared[] = {
    NODA_PROP("Shared", STRING, RO, 0, 8, "", "s", STORED, "help"),
};
const NODA_SchemaList kSharedList = NODA_SCHEMA_LIST(kShared);
// A group row opens a level and NODA_END_GROUP closes the innermost open one. The shared list is
// included twice on purpose: the first time while Inner is open, the second time after the first
// closing row, so that its property must land once in Inner and once in Outer. Plain comes after
// both levels are closed and belongs to the test group itself.
const NODA_SchemaRow kRows[] = {
    NODA_SECRET_PROP("Secret", STRING, RW, 0, 32, "", "", handle_PortState, "help"),
    NODA_GROUP("Outer", NONE, "help"),
    NODA_GROUP("Inner", group_PeerTLVSetting, "help"),
    NODA_INCLUDE(kSharedList),
    NODA_END_GROUP,
    NODA_INCLUDE(kSharedList),
    NODA_END_GROUP,
    NODA_PROP("Plain", LIST, RW, 2, 3, "Yes,No", "No", STORED, "help"),
    NODA_ACT(RunTDR),
};
NODA_SCHEMA_TYPE(create_TestGroup, "TestGroup", 2, 1, NONE, kRows, "a test group")

const NODA_SchemaRow kUnclosed[] = {
    NODA_PROP("First", STRING, RO, 0, 8, "", "", STORED, "help"),
    NODA_GROUP("Open", NONE, "help"),
    NODA_PROP("Second", STRING, RO, 0, 8, "", "", STORED, "help"),
};
// Open has no closing row, so the rows end one level too deep. The properties before and inside
// that group give the builder something to create, and the test below checks that nothing of it
// remains.
NODA_SCHEMA_TYPE(create_Unclosed, "Unclosed", 2, 1, NONE, kUnclosed, "a group whose rows never close")

TEST_F(SchemaTest, RowsNestIncludeAndCarryTheSecretMark) {
  NODA_Node* group = build(create_TestGroup, root_);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(listing(group), R"(
P Secret rw str 0..32 ""
G Outer
  G Inner
    P Shared ro str 0..8 "s"
  P Shared ro str 0..8 "s"
P Plain rw list 2..3 "No" {Yes,No}
A RunTDR
)");
  NODA_NodeDescription d{};
  ASSERT_EQ(NODA_get_node_description(NODA_find_child(group, "Secret", NODA_KIND_PROPERTY)->tag, &d), 0u);
  // The listing does not print the secret mark, so it is read from the node description; Plain is
  // checked as the counterpart that must not carry it.
  EXPECT_EQ(d.reserved[0], NODA_NODE_SECRET);
  ASSERT_EQ(NODA_get_node_description(NODA_find_child(group, "Plain", NODA_KIND_PROPERTY)->tag, &d), 0u);
  EXPECT_EQ(d.reserved[0], 0);
  // A STORED row gets the default accessor at once. A row naming its own accessor gets whatever is
  // registered under that name when the group is built, which here is nothing, and the build still
  // succeeds.
  EXPECT_EQ(NODA_property_data(NODA_find_child(group, "Plain", NODA_KIND_PROPERTY))->accessor, &NODA_default_accessor);
  EXPECT_EQ(NODA_property_data(NODA_find_child(group, "Secret", NODA_KIND_PROPERTY))->accessor, nullptr)
      << "a named accessor not registered yet";
}

TEST_F(SchemaTest, RowsThatDoNotCloseBuildNothing) {
  long allocations = NODA_allocation_count();
  // A null result alone would not show that the nodes made on the way were released. The
  // allocation count must be back at its earlier value, and no instance number may stay taken.
  EXPECT_EQ(build(create_Unclosed, root_), nullptr);
  EXPECT_EQ(NODA_allocation_count(), allocations);
  EXPECT_EQ(validInstances(root_, "Unclosed"), std::vector<int32_t>{});
}

// --- the port group ----------------------------------------------------------

TEST_F(SchemaTest, FreshPortHoldsItsNodesAndItsRefreshAndActionPlacement) {
  ASSERT_EQ(NODA_register_refresh("group_Vandrel_PortDiscoveryAndConfiguration_ChannelManagement", countingRefresh), 0);
  long before = NODA_allocation_count();
  NODA_Node* p = port(adapter_);
  ASSERT_NE(p, nullptr);
  std::string text = listing(p);
  // The text starts with a newline and ends each node line with one, so 182 nodes give 183
  // newlines; subtracting the first leaves 182, and adding the port itself gives the expected 183.
  long below = std::count(text.begin(), text.end(), '\n') - 1;  // one line a node after the leading newline
  EXPECT_EQ(below + 1, 183) << "the port and the nodes below it";
  // Covers the port's direct children only: NVPValue in BaseT10G is writable as well but belongs
  // to a lower level.
  EXPECT_EQ(childNames(p->tag, NODA_SELECT_WRITABLE), (Names{"PortState", "TXThrottle", "TxFlowControl", "RxFlowControl"}));
  EXPECT_EQ(childNames(childAt(p, {"DCBX", "ApplicationTLVGroups", "AdministratorTLVSetting"})->tag, NODA_KIND_ACTION),
            (Names{"AddApplicationTLV", "DeleteApplicationTLV"}));
  EXPECT_EQ(childNames(childAt(p, {"DCBX", "ApplicationTLVGroups", "PeerTLVSetting"})->tag, NODA_KIND_ACTION), Names{});

  g_refreshes = 0;
  NODA_Node* channels = childAt(p, {"ChannelManagement"});
  EXPECT_EQ(NODA_refresh_group(channels->tag), 0u) << "the callback's result is not passed on";
  EXPECT_EQ(g_refreshes, 1);
  EXPECT_EQ(g_refreshed, channels);
  // BaseT10G has no callback, so its refresh succeeds and the counter keeps the value 1 from the
  // refresh of ChannelManagement.
  EXPECT_EQ(NODA_refresh_group(childAt(p, {"BaseT10G"})->tag), 0u);
  EXPECT_EQ(g_refreshes, 1);

  // Deleting the port has to release the whole tree below it, not just the one node, for the count
  // to return to its value from before the build.
  ASSERT_EQ(NODA_delete_node(p), 0);
  EXPECT_EQ(NODA_allocation_count(), before);
}

TEST_F(SchemaTest, SubgroupsAreFoundByPlainNameInAnyLetterCase) {
  NODA_Node* p = port(adapter_);
  EXPECT_EQ(instanceName(p), "PortDiscoveryAndConfiguration0");
  // Fixed subgroups carry no number, so they are found as plain names, while the port, an
  // instance, is called PortDiscoveryAndConfiguration0. The mixed spellings show that letter case
  // does not matter to the lookup.
  for (const char* name : {"lldp", "DCBX", "ChannelManagement", "baset10g"})
    EXPECT_NE(NODA_find_child(p, name, NODA_KIND_GROUP), nullptr) << name;
  EXPECT_NE(childAt(p, {"dcbx", "qcn", "operationalqcnsettings", "ReadyBitMap"}), nullptr);
}

// --- numbering per parent chain ------------------------------------------------

TEST_F(SchemaTest, PriorityGroupsNumberIndependentlyPerSettingGroupAndPort) {
  NODA_Node* ports[2] = {port(adapter_), port(adapter_)};
  Builder builders[3] = {create_AdministratorPGSetting_PG, create_PeerPGSetting_PG, create_OperationalPGSettings_PG};
  const char* settings[3] = {"AdministratorPGSetting", "PeerPGSetting", "OperationalPGSettings"};
  const std::vector<int32_t> all{0, 1, 2, 3, 4, 5, 6, 7};
  for (NODA_Node* p : ports)
    for (int s = 0; s < 3; ++s) {
      NODA_Node* setting = childAt(p, {"DCBX", "PriorityGroups", settings[s]});
      for (int i = 0; i < 8; ++i) ASSERT_NE(build(builders[s], setting), nullptr);
      EXPECT_EQ(validInstances(setting, "PG"), all) << settings[s];
    }
  NODA_Node* setting = childAt(ports[1], {"DCBX", "PriorityGroups", "AdministratorPGSetting"});
  // All eight numbers are in use at this point, so after the deletion 3 is the only free one and
  // the next build must take it. A builder that simply counted upwards would find no room.
  ASSERT_EQ(NODA_delete_node(NODA_find_child(setting, "PG3", NODA_KIND_GROUP)), 0);
  NODA_Node* again = build(create_AdministratorPGSetting_PG, setting);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(instanceName(again), "PG3");
  EXPECT_EQ(validInstances(setting, "PG"), all);
}

TEST_F(SchemaTest, PortsAndFunctionsRestartBelowEachProfileAndPort) {
  NODA_Node* active = build(create_ActiveProfile_Port, adapter_.activeProfile);
  NODA_Node* configured = build(create_ConfiguredProfile_Port, adapter_.configuredProfile);
  EXPECT_EQ(instanceName(active), "Port0");
  EXPECT_EQ(instanceName(configured), "Port0");
  NODA_Node* secondPort = build(create_ActiveProfile_Port, adapter_.activeProfile);
  build(create_ActiveProfile_Function, active);
  build(create_ActiveProfile_Function, active);
  // Two functions already exist below the first active port, and still the second port starts at
  // 0, as does the port of the configured profile. The number depends on the parent chain, not on
  // how many functions exist in total.
  EXPECT_EQ(instanceName(build(create_ActiveProfile_Function, secondPort)), "Function0");
  EXPECT_EQ(instanceName(build(create_ConfiguredProfile_Function, configured)), "Function0");
  EXPECT_EQ(validInstances(active, "Function"), (std::vector<int32_t>{0, 1}));
}

TEST_F(SchemaTest, LinkConfigTableHasAFourByteSlotPerAdapter) {
  // One slot for each of the 16 controllers. A slot holds one bit per LinkConfig number, and 32
  // numbers need 32 / 8 = 4 bytes, so controller 2 has its bitmap 8 bytes into the table. A
  // changed capacity would change this stride.
  EXPECT_EQ(create_LinkConfig_type.slot_count, 16u);
  std::vector<Adapter> adapters{adapter_};
  while (adapters.size() < 16) adapters.push_back(nodatest::newAdapter(root_));
  ASSERT_NE(adapters.back().group, nullptr);
  EXPECT_EQ(nodatest::newAdapter(root_).group, nullptr) << "a seventeenth adapter";
  for (size_t i = 0; i < adapters.size(); ++i) {
    NODA_Node* link = build(create_LinkConfig, adapters[i].linkReconfiguration);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(instanceName(link), "LinkConfig0");
    EXPECT_EQ(NODA_group_data(link)->instance->bitmap, create_LinkConfig_type.bitmap_table + 4 * i);
  }
}

TEST_F(SchemaTest, NumberingStartsAgainAfterTheLastExit) {
  for (int i = 0; i < 3; ++i) ASSERT_NE(build(create_EventLogEntry, adapter_.eventLog), nullptr);
  // Everything held by adapter_ is gone after this call, so the test takes the root again by tag 0
  // and builds a new controller. If the number bitmaps outlived the exit, the new nodes would be
  // called Vandrel1 and EventLogEntry3.
  ASSERT_EQ(NODA_exit(), 0u);
  ASSERT_EQ(NODA_node_by_tag(0), nullptr);
  ASSERT_EQ(NODA_init(), 0u);
  Adapter again = nodatest::newAdapter(NODA_node_by_tag(0));
  EXPECT_EQ(instanceName(again.group), "Vandrel0");
  EXPECT_EQ(instanceName(build(create_EventLogEntry, again.eventLog)), "EventLogEntry0");
}

TEST_F(SchemaTest, TargetsNumberPerInitiatorOfEachFunctionOfEachController) {
  std::vector<uint8_t*> slots;
  for (const Adapter& a : {adapter_, nodatest::newAdapter(root_)})
    for (int f = 0; f < 2; ++f) {
      NODA_Node* function = build(create_iSCSIPhysicalHBA, a.group);
      EXPECT_EQ(instanceName(function), "iSCSIPhysicalHBA" + std::to_string(f));
      NODA_Node* initiator = build(create_LogicalHBA, function);
      EXPECT_EQ(instanceName(initiator), "LogicalHBA0");
      NODA_Node* target = build(create_Target, initiator);
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(instanceName(target), "Target0");
      slots.push_back(NODA_group_data(target)->instance->bitmap);
    }
  // Four initiators, two functions on each of two controllers, give four bitmap addresses. Sorting
  // puts equal ones side by side, so std::unique returns the end exactly when all are different.
  // Target0 alone would not prove it for slots that happened to overlap.
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::unique(slots.begin(), slots.end()), slots.end()) << "each initiator has a slot of its own";
}

TEST_F(SchemaTest, NicFunctionsStartAtZeroOnEveryController) {
  Adapter second = nodatest::newAdapter(root_);
  EXPECT_EQ(instanceName(build(create_NICPhysicalHBA, adapter_.group)), "NICPhysicalHBA0");
  EXPECT_EQ(instanceName(build(create_NICPhysicalHBA, adapter_.group)), "NICPhysicalHBA1");
  EXPECT_EQ(instanceName(build(create_NICPhysicalHBA, second.group)), "NICPhysicalHBA0");
}

TEST_F(SchemaTest, DeletedIscsiFunctionNumberIsTheNextOne) {
  for (int i = 0; i < 5; ++i) ASSERT_NE(build(create_iSCSIPhysicalHBA, adapter_.group), nullptr);
  ASSERT_EQ(NODA_delete_node(NODA_find_child(adapter_.group, "iSCSIPhysicalHBA3", NODA_KIND_GROUP)), 0);
  EXPECT_EQ(validInstances(adapter_.group, "iSCSIPhysicalHBA"), (std::vector<int32_t>{0, 1, 2, 4}));
  // Numbers 5 to 7 are still unused, yet the freed 3 is taken: the lowest free number wins over
  // the next higher one. Numbers therefore say nothing about the order in which functions were
  // built.
  EXPECT_EQ(instanceName(build(create_iSCSIPhysicalHBA, adapter_.group)), "iSCSIPhysicalHBA3");
  EXPECT_EQ(validInstances(adapter_.group, "iSCSIPhysicalHBA"), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// --- persistence and the action output ------------------------------------------

int g_tlvBuilds;
int addTlvDouble(NODA_Node* object, NODA_Node* action, char* params) {
  ++g_tlvBuilds;
  // Passes the action and its parameters on to the builder, which is what makes the new entry
  // persistent. The object serves as parent too, because the entry is built directly below the
  // setting group. Zero reports success.
  return create_AdministratorTLVSetting_ApplicationTLV(object, object, action, params) ? 0 : 1;
}

std::vector<char> paramTexts(std::initializer_list<const char*> texts) {
  // One block of equal slots, as an action expects it: text i starts at NODA_VALUE_SIZE * i, is
  // cut to its slot and ends with a zero byte. Slots not given stay all zero and read as empty
  // texts. The caller must not pass more texts than the block has slots.
  std::vector<char> params(NODA_PARAMS_SIZE, '\0');
  int i = 0;
  for (const char* t : texts) std::snprintf(params.data() + NODA_VALUE_SIZE * i++, NODA_VALUE_SIZE, "%s", t);
  return params;
}

Names persistedParams(const NODA_PersistenceInfo& info) {
  Names texts;
  // Keeps the empty slots as well, so a comparison also shows that unused parameters were recorded
  // as empty.
  for (const auto& p : info.params) texts.emplace_back(p);
  return texts;
}


TEST_F(SchemaTest, TlvAddedByItsActionIsPersistentAndReportedInTheOutput) {
  ASSERT_EQ(NODA_register_handler("do_AddApplicationTLV", addTlvDouble), 0);
  NODA_Node* setting = adminTLV(adapter_);
  NODA_Node* add = NODA_find_child(setting, "AddApplicationTLV", NODA_KIND_ACTION);
  ASSERT_NE(add, nullptr);
  // Read before the action runs, because the counter holds the order that the next persistent
  // group will receive.
  int32_t order = NODA_persistence_counter();
  std::vector<char> params = paramTexts({"1", "3260", "0x10", "0x001b21"});
  // Filled with -1 so that an entry the action did not write can be told from a tag.
  std::vector<int32_t> output(NODA_MAX_ACTION_OUTPUT, -1);
  ASSERT_EQ(NODA_do_action(setting->tag, add->tag, params.data(), output.data()), 0u);
  EXPECT_EQ(g_tlvBuilds, 1);
  NODA_Node* tlv = NODA_find_child(setting, "ApplicationTLV0", NODA_KIND_GROUP);
  ASSERT_NE(tlv, nullptr);
  EXPECT_EQ(output[0], tlv->tag);
  EXPECT_EQ(NODA_group_data(tlv)->persistence_order, order);

  NODA_PersistenceInfo info{};
  ASSERT_EQ(NODA_get_persistence_info(tlv->tag, &info), 0u);
  EXPECT_EQ(info.action_tag, add->tag);
  EXPECT_EQ(info.object_tag, setting->tag);
  EXPECT_EQ((Names{info.params[0], info.params[1], info.params[2], info.params[3], info.params[4]}),
            (Names{"1", "3260", "0x10", "0x001b21", ""}));

  // Built by a refresh, outside an action: not persistent, nothing recorded.
  NODA_Node* rebuilt = build(create_AdministratorTLVSetting_ApplicationTLV, setting);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(NODA_get_persistence_info(rebuilt->tag, &info), 1u);
  std::vector<int32_t> tags(8);
  // Goes in as the room in the array and comes back as the number of tags written; the vector is
  // cut to it before comparing.
  int32_t count = 8;
  ASSERT_EQ(NODA_get_persistent_nodes(tags.data(), &count), 0u);
  tags.resize(count);
  EXPECT_EQ(tags, (std::vector<int32_t>{tlv->tag}));
}

TEST_F(SchemaTest, TargetAndSessionBuiltForActionsArePersistentTheirPortalAndConnectionNot) {
  NODA_Node* initiator = build(create_LogicalHBA, build(create_iSCSIPhysicalHBA, adapter_.group));
  NODA_Node* addTarget = NODA_find_child(initiator, "AddTarget", NODA_KIND_ACTION);
  ASSERT_NE(addTarget, nullptr);
  int32_t n = NODA_persistence_counter();
  std::vector<char> params = paramTexts({"iqn.2024-01.lab.kvt:disk0", "192.0.2.10", "3260"});
  // The builder is called directly here, without NODA_do_action: the action node and the
  // parameters passed to it are enough to make the target persistent.
  NODA_Node* target = create_Target(initiator, initiator, addTarget, params.data());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(NODA_group_data(target)->persistence_order, n);
  NODA_PersistenceInfo info{};
  ASSERT_EQ(NODA_get_persistence_info(target->tag, &info), 0u);
  EXPECT_EQ(info.action_tag, addTarget->tag);
  EXPECT_EQ(info.object_tag, initiator->tag);
  EXPECT_EQ(persistedParams(info), (Names{"iqn.2024-01.lab.kvt:disk0", "192.0.2.10", "3260", "", "", ""}));

  NODA_Node* portal = build(create_TargetPortal, target);
  NODA_Node* login = NODA_find_child(target, "Login", NODA_KIND_ACTION);
  std::vector<char> loginParams = paramTexts({"192.0.2.10", "3260"});
  NODA_Node* session = create_Session(target, target, login, loginParams.data());
  ASSERT_NE(session, nullptr);
  // The session follows the target by exactly one, so the initiator, the portal and other groups
  // built outside an action use no order number. They keep 0, and asking for their persistence
  // information returns 1.
  EXPECT_EQ(NODA_group_data(session)->persistence_order, n + 1);
  NODA_Node* connection = build(create_Connection, session);
  for (NODA_Node* plain : {portal, connection}) {
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(NODA_group_data(plain)->persistence_order, 0) << plain->name;
    EXPECT_EQ(NODA_get_persistence_info(plain->tag, &info), 1u) << plain->name;
  }
  std::vector<int32_t> tags(8);
  int32_t count = 8;
  ASSERT_EQ(NODA_get_persistent_nodes(tags.data(), &count), 0u);
  tags.resize(count);
  // The target comes before its session, the order in which the two were made; the portal and the
  // connection are absent.
  EXPECT_EQ(tags, (std::vector<int32_t>{target->tag, session->tag}));
}

TEST_F(SchemaTest, BuildDuringAHeldOutputArrayAppendsItsTag) {
  NODA_Hierarchy* h = NODA_main_hierarchy();
  std::vector<int32_t> output(NODA_MAX_ACTION_OUTPUT, -1);
  // From here until the matching end call, each group built adds its tag to the array, whether or
  // not an action is running. The array must stay alive for that time.
  NODA_action_output_begin(h, output.data());
  NODA_Node* first = build(create_EventLogEntry, adapter_.eventLog);
  NODA_Node* second = build(create_EventLogEntry, adapter_.eventLog);
  EXPECT_EQ(h->action_output_count, 2);
  NODA_action_output_end(h);
  EXPECT_EQ((std::vector<int32_t>{output[0], output[1], output[2]}), (std::vector<int32_t>{first->tag, second->tag, -1}));
  ASSERT_NE(build(create_EventLogEntry, adapter_.eventLog), nullptr);
  // The third build comes after the end call, so the slot behind the two recorded tags still has
  // its starting value.
  EXPECT_EQ(output[2], -1) << "nothing is recorded outside an action";
}

// --- failure ------------------------------------------------------------------

int32_t usedTags(const NODA_Hierarchy* h) {
  int32_t used = 0;
  for (int32_t t = 0; t < h->capacity; ++t) used += h->nodes[t] != nullptr;
  return used;
}

TEST_F(SchemaTest, FailedInsertionDeletesThePartlyBuiltPort) {
  NODA_Hierarchy* h = NODA_main_hierarchy();
  // The limit is restored further down in this test; without that, the second port could not be
  // built either.
  h->capacity_limit = h->capacity;  // no growth: the tags left are all there is
  while (h->capacity - usedTags(h) > 149) ASSERT_NE(NODA_add_group(adapter_.eventLog, "Filler", "help", nullptr), nullptr);
  // At most 149 tags are free now, while a port needs 183, so the build starts normally and runs
  // out part way. That is the case of interest: nodes already inserted have to be taken out again,
  // with their tags, memory and the port's number.
  int32_t used = usedTags(h);
  long allocations = NODA_allocation_count();
  // The hierarchy reports the full table on standard output; capturing it lets the test check that
  // the message appears once and keeps it out of the test log.
  testing::internal::CaptureStdout();
  EXPECT_EQ(port(adapter_), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hierarchy FULL!\n");
  EXPECT_EQ(usedTags(h), used);
  EXPECT_EQ(NODA_allocation_count(), allocations);
  EXPECT_EQ(validInstances(adapter_.group, "PortDiscoveryAndConfiguration"), std::vector<int32_t>{});

  h->capacity_limit = NODA_CAPACITY_LIMIT;
  NODA_Node* p = port(adapter_);
  ASSERT_NE(p, nullptr);
  // Number 0 is free again only if the failed build released it; otherwise this port would be the
  // second one.
  EXPECT_EQ(instanceName(p), "PortDiscoveryAndConfiguration0") << "the number was given back";
}

}  // namespace
