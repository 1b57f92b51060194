// The node tree engine: tags, instance order, lookup, links, deletion,
// growth, persistence and the action output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/noda_tree.h"
#include "noda_fixture.h"

namespace {

using nodatest::TreeTest;
using Names = std::vector<std::string>;

std::vector<int32_t> treeValidInstances(NODA_Node* parent, const char* type) {
  std::vector<int32_t> numbers(NODA_MAX_INSTANCES);
  int32_t count = -1;
  EXPECT_EQ(NODA_collect_valid_instances(parent, type, numbers.data(), NODA_MAX_INSTANCES, &count), 0);
  numbers.resize(count < 0 ? 0 : count);
  return numbers;
}

TEST_F(TreeTest, RootHasTagZeroAndIsItsOwnParent) {
  EXPECT_EQ(root_.tag, 0);
  EXPECT_EQ(root_.parent, &root_);
  EXPECT_EQ(NODA_node_by_tag(0), &root_);
  EXPECT_EQ(NODA_hierarchy_of_node(&root_), &h_);
}

TEST_F(TreeTest, InstancesKeepAscendingOrderAmongOtherChildren) {
  property(&root_, "Before");
  uint8_t bitmap[2] = {};
  instance(&root_, "Vandrel", 2, bitmap);
  property(&root_, "Between");
  instance(&root_, "Vandrel", 0, bitmap);
  instance(&root_, "Vandrel", 1, bitmap);
  EXPECT_EQ(childNames(&root_), (Names{"Before", "Vandrel0", "Vandrel1", "Vandrel2", "Between"}));
  EXPECT_EQ(treeValidInstances(&root_, "Vandrel"), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(NODA_instance_number(NODA_find_first_instance(&root_, "Vandrel")), 0);
}

TEST_F(TreeTest, FreedNumberIsReusedInItsPlace) {
  static uint8_t table[2] = {};
  static NODA_InstanceType type{"Vandrel", "adapter", 16, table, 1, nullptr};
  NODA_Node* made[3];
  for (auto& m : made) m = NODA_finish_instance(NODA_begin_instance(&root_, &type), nullptr, nullptr, nullptr);
  ASSERT_EQ(NODA_delete_node(made[1]), 0);
  EXPECT_EQ(treeValidInstances(&root_, "Vandrel"), (std::vector<int32_t>{0, 2}));
  NODA_Node* again = NODA_finish_instance(NODA_begin_instance(&root_, &type), nullptr, nullptr, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(NODA_instance_number(again), 1);
  EXPECT_EQ(childNames(&root_), (Names{"Vandrel0", "Vandrel1", "Vandrel2"}));
}

TEST_F(TreeTest, LastInstanceTakesTheRingWithIt) {
  long before = NODA_allocation_count();
  NODA_Node* only = instance(&root_, "Port", 0);
  ASSERT_EQ(NODA_delete_node(only), 0);
  EXPECT_EQ(NODA_allocation_count(), before) << "sentinel or records left behind";
  NODA_Node* next = instance(&root_, "Port", 4);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(treeValidInstances(&root_, "Port"), (std::vector<int32_t>{4}));
  EXPECT_TRUE(treeValidInstances(&root_, "Missing").empty());
}

TEST_F(TreeTest, DuplicateInstanceIsRefusedButSameNamePropertiesAreNot) {
  ASSERT_NE(instance(&root_, "Vandrel", 0), nullptr);
  EXPECT_EQ(instance(&root_, "vandrel", 0), nullptr);
  EXPECT_NE(property(&root_, "Note"), nullptr);
  EXPECT_NE(property(&root_, "Note"), nullptr);
}

TEST_F(TreeTest, LookupByInstanceNameIgnoresCaseButTypeSearchDoesNot) {
  NODA_Node* adapter = instance(&root_, "Vandrel", 0);
  NODA_Node* serial = property(adapter, "SerialNumber", "SN1");
  EXPECT_EQ(NODA_find_child(&root_, "vandrel0", NODA_KIND_GROUP), adapter);
  EXPECT_EQ(NODA_find_child(&root_, "VANDREL0", NODA_KIND_ANY), adapter);
  EXPECT_EQ(NODA_find_child(&root_, "Vandrel", NODA_KIND_GROUP), nullptr);
  EXPECT_EQ(NODA_find_child(&root_, "vandrel0", NODA_KIND_PROPERTY), nullptr);
  EXPECT_EQ(NODA_find_child(adapter, "serialnumber", NODA_KIND_PROPERTY), serial);
  EXPECT_EQ(NODA_find_first_instance(&root_, "vandrel"), nullptr);
}

TEST_F(TreeTest, ThousandTwentyFifthNodeGrowsTheArray) {
  NODA_Node* g = group(&root_, "Many");
  // ROOT and the group hold tags 0 and 1.
  for (int i = 2; i < 1024; ++i) ASSERT_NE(property(g, "P"), nullptr) << i;
  EXPECT_EQ(h_.capacity, 1024);
  NODA_Node* p = property(g, "P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->tag, 1024);
  EXPECT_EQ(h_.capacity, 2048);
  EXPECT_EQ(NODA_node_by_tag(1024), p);
}

TEST_F(TreeTest, FullHierarchyRefusesTheNextNode) {
  h_.capacity_limit = 1024;
  for (int i = 1; i < 1024; ++i) ASSERT_NE(property(&root_, "P"), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(property(&root_, "P"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hierarchy FULL!\n");
}

TEST_F(TreeTest, TagsOutsideTheArrayOrFreedFindNothing) {
  NODA_Node* p = property(&root_, "Gone");
  int32_t tag = p->tag;
  ASSERT_EQ(NODA_node_by_tag(tag), p);
  NODA_delete_node(p);
  EXPECT_EQ(NODA_node_by_tag(tag), nullptr);
  EXPECT_EQ(NODA_node_by_tag(-1), nullptr);
  EXPECT_EQ(NODA_node_by_tag(h_.capacity), nullptr);
  // Tags freed by deletion are reused lowest first.
  EXPECT_EQ(property(&root_, "New")->tag, tag);
  // Another hierarchy name is current: nothing is found.
  NODA_set_current_hierarchy_name("other");
  EXPECT_EQ(NODA_node_by_tag(0), nullptr);
  NODA_set_current_hierarchy_name("");
}

TEST_F(TreeTest, LinkBlocksDeletionOfItsTarget) {
  NODA_Node* adapter = instance(&root_, "Vandrel", 0);
  NODA_Node* target = instance(adapter, "Target", 0);
  NODA_Node* sessions = group(adapter, "Sessions");
  NODA_Node* link = NODA_create_link(sessions, "Target0", target, nullptr, nullptr, nullptr);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(target->link_count, 1);
  EXPECT_STREQ(link->description, target->description);
  EXPECT_EQ(NODA_create_link(sessions, "Target0", target, nullptr, nullptr, nullptr), nullptr) << "same target twice";
  EXPECT_EQ(NODA_find_child(sessions, "target0", NODA_KIND_GROUP), link);
  EXPECT_EQ(NODA_delete_node(target), NODA_STATUS_RESOURCE_BUSY);
  EXPECT_EQ(NODA_node_by_tag(target->tag), target);
  ASSERT_EQ(NODA_delete_node(link), 0);
  EXPECT_EQ(target->link_count, 0);
  EXPECT_EQ(NODA_delete_node(target), 0);
}

TEST_F(TreeTest, TargetFreedWithoutTheCheckLeavesNoDanglingLink) {
  NODA_Node* target = instance(&root_, "Target", 0);
  NODA_Node* link = NODA_create_link(&root_, "Alias", target, nullptr, nullptr, nullptr);
  NODA_free_node(target);
  EXPECT_EQ(NODA_resolve_link(link), nullptr);
  EXPECT_EQ(NODA_find_child(link, "x", NODA_KIND_ANY), nullptr);
  EXPECT_EQ(NODA_delete_node(link), 0);
}

TEST_F(TreeTest, GlobalActionsAreSeenUnderEveryGroup) {
  static NODA_ActionRecord global{nullptr, 1, {}};
  static NODA_ActionRecord local{nullptr, 0, {}};
  NODA_Node* everywhere = NODA_add_action(&root_, "Ping", "help", &global);
  NODA_Node* adapter = instance(&root_, "Vandrel", 0);
  NODA_Node* own = NODA_add_action(adapter, "Beacon", "help", &local);
  NODA_Node* ro = property(adapter, "Serial", "", NODA_FLAG_READ_ONLY);
  NODA_Node* rw = property(adapter, "Name", "", NODA_FLAG_READ_WRITE);
  EXPECT_EQ(NODA_find_child(adapter, "ping", NODA_KIND_ACTION), everywhere);
  EXPECT_EQ(NODA_find_child(adapter, "ping", NODA_KIND_ANY), nullptr);

  struct Case {
    int32_t type;
    std::vector<int32_t> tags;
  };
  for (const Case& c : {Case{NODA_KIND_ACTION, {own->tag, everywhere->tag}},
                        Case{NODA_KIND_PROPERTY, {ro->tag, rw->tag}}, Case{NODA_SELECT_READ_ONLY, {ro->tag}},
                        Case{NODA_SELECT_WRITABLE, {rw->tag}}, Case{NODA_SELECT_PLAIN, {rw->tag}},
                        Case{NODA_KIND_ANY, {}}, Case{NODA_KIND_LINK, {}}}) {
    std::vector<int32_t> tags(8, -7);
    int32_t count = -1;
    ASSERT_EQ(NODA_collect_child_tags(adapter, c.type, tags.data(), 8, &count), 0) << c.type;
    tags.resize(count);
    EXPECT_EQ(tags, c.tags) << "type " << c.type;
  }
  int32_t count;
  std::vector<int32_t> tags(8);
  EXPECT_EQ(NODA_collect_child_tags(adapter, 8, tags.data(), 8, &count), 1);
  EXPECT_EQ(NODA_collect_child_tags(ro, NODA_KIND_PROPERTY, tags.data(), 8, &count), 1);
  // ROOT lists its own actions once.
  ASSERT_EQ(NODA_collect_child_tags(&root_, NODA_KIND_ACTION, tags.data(), 8, &count), 0);
  EXPECT_EQ(count, 1);
}

TEST_F(TreeTest, ListsLargerThanTheCallersArrayAreNotWritten) {
  NODA_Node* g = group(&root_, "Entries");
  for (int i = 0; i < 5; ++i) instance(g, "Entry", i);
  std::vector<int32_t> out(5, -7);
  int32_t count = -1;
  EXPECT_EQ(NODA_collect_child_tags(g, NODA_KIND_GROUP, out.data(), 4, &count), 1);
  EXPECT_EQ(NODA_collect_valid_instances(g, "Entry", out.data(), 4, &count), 1);
  EXPECT_EQ(out, std::vector<int32_t>(5, -7));
  EXPECT_EQ(NODA_collect_valid_instances(g, "Entry", out.data(), 5, &count), 0);
  EXPECT_EQ(count, 5);
}

TEST_F(TreeTest, BuilderDuringAnActionRecordsItsGroups) {
  static uint8_t table[2] = {};
  static NODA_InstanceType type{"ApplicationTLV", "tlv", 15, table, 1, nullptr};
  std::vector<int32_t> output(NODA_MAX_ACTION_OUTPUT, -7);
  NODA_action_output_begin(&h_, output.data());
  EXPECT_EQ(output[0], 0);
  static NODA_ActionRecord add{nullptr, 0, {}};
  NODA_Node* action = NODA_add_action(&root_, "AddApplicationTLV", "help", &add);
  char params[NODA_PARAMS_SIZE] = "1";
  NODA_Node* a = NODA_finish_instance(NODA_begin_instance(&root_, &type), &root_, action, params);
  NODA_Node* b = NODA_finish_instance(NODA_begin_instance(&root_, &type), nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(output[0], a->tag);
  EXPECT_EQ(output[1], b->tag);
  EXPECT_EQ(h_.action_output_count, 2);
  NODA_action_output_end(&h_);

  // Only the group created by an action is persistent.
  EXPECT_EQ(NODA_group_data(a)->persistence_order, 1);
  EXPECT_STREQ(NODA_group_data(a)->creation_params[0], "1");
  EXPECT_EQ(NODA_group_data(b)->persistence_order, 0);
  NODA_Node* link = NODA_create_link(&root_, "Alias", b, &root_, action, nullptr);
  std::vector<NODA_Node*> persistent(NODA_persistence_counter() - 1, nullptr);
  NODA_collect_persistent(persistent.data(), static_cast<int32_t>(persistent.size()), &root_);
  EXPECT_EQ(persistent, (std::vector<NODA_Node*>{a, link}));

  // Outside an action nothing is recorded.
  NODA_Node* c = NODA_finish_instance(NODA_begin_instance(&root_, &type), nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(output[2], -7);
}

TEST_F(TreeTest, ActionOutputHoldsAtMost4097Groups) {
  std::vector<int32_t> output(NODA_MAX_ACTION_OUTPUT);
  NODA_action_output_begin(&h_, output.data());
  for (int i = 0; i < NODA_MAX_ACTION_OUTPUT; ++i) ASSERT_EQ(NODA_action_output_add(&h_, i + 1), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(NODA_action_output_add(&h_, 9999), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many groups added in this action\n");
  NODA_action_output_end(&h_);
}

TEST_F(TreeTest, FullBitmapSlotCreatesNothing) {
  static uint8_t table[1] = {};
  static NODA_InstanceType type{"NCSIStaticConfiguration", "ncsi", 1, table, 1, nullptr};
  NODA_Node* first = NODA_finish_instance(NODA_begin_instance(&root_, &type), nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  char name[64];
  NODA_instance_name(first, name, sizeof name);
  EXPECT_STREQ(name, "NCSIStaticConfiguration0");
  long before = NODA_allocation_count();
  EXPECT_EQ(NODA_begin_instance(&root_, &type), nullptr);
  EXPECT_EQ(NODA_allocation_count(), before);
}

TEST_F(TreeTest, InstanceSlotsCountPerParentChain) {
  // The types and their tables outlive the test body: the fixture frees the
  // tree, which clears the instances' bits in them, after it returns.
  // PG below two ports: each port has its own PG0..PG7.
  static uint8_t portTable[1] = {};
  static uint8_t pgTable[4] = {};
  static NODA_InstanceType port{"PortDiscoveryAndConfiguration", "port", 4, portTable, 1, nullptr};
  static NODA_InstanceType pg{"PG", "pg", 8, pgTable, 4, nullptr};
  NODA_Node* p0 = NODA_finish_instance(NODA_begin_instance(&root_, &port), nullptr, nullptr, nullptr);
  NODA_Node* p1 = NODA_finish_instance(NODA_begin_instance(&root_, &port), nullptr, nullptr, nullptr);
  NODA_Node* settings1 = group(p1, "AdministratorPGSetting");
  EXPECT_EQ(NODA_instance_slot(settings1), 1u);
  std::vector<NODA_Node*> pgs;
  for (int i = 0; i < 8; ++i) pgs.push_back(NODA_finish_instance(NODA_begin_instance(settings1, &pg), nullptr, nullptr, nullptr));
  EXPECT_EQ(NODA_begin_instance(settings1, &pg), nullptr);
  NODA_Node* settings0 = group(p0, "AdministratorPGSetting");
  NODA_Node* other = NODA_finish_instance(NODA_begin_instance(settings0, &pg), nullptr, nullptr, nullptr);
  EXPECT_EQ(NODA_instance_number(other), 0);
  NODA_delete_node(pgs[3]);
  EXPECT_EQ(NODA_instance_number(NODA_finish_instance(NODA_begin_instance(settings1, &pg), nullptr, nullptr, nullptr)), 3);
}

TEST_F(TreeTest, ChildPropertiesGoThroughAccessorsOrStoredValues) {
  static std::string seen;
  auto accessor = [](NODA_Node*, char* value, int mode) -> int {
    if (mode == NODA_ACCESS_GET) std::snprintf(value, NODA_VALUE_SIZE, "live");
    else seen = value;
    return 0;
  };
  NODA_Node* g = group(&root_, "PCI");
  NODA_Node* live = property(g, "DeviceID", "stored", NODA_FLAG_READ_WRITE, accessor);
  char value[NODA_VALUE_SIZE];
  EXPECT_EQ(NODA_get_child_property(g, "deviceid", value), 0);
  EXPECT_STREQ(value, "live");
  EXPECT_EQ(NODA_set_child_property(g, "DeviceID", "0x720"), 0);
  EXPECT_EQ(seen, "0x720");
  EXPECT_EQ(NODA_get_child_property(g, "Missing", value), 1);
  EXPECT_EQ(NODA_set_child_property(g, "Missing", "x"), 1);
  // Stored values bypass the accessor and the read-only flag.
  EXPECT_EQ(NODA_set_child_value(g, "DeviceID", "%s-%d", "id", 7), 0);
  EXPECT_STREQ(NODA_stored_value(live), "id-7");
  EXPECT_EQ(NODA_set_child_value(g, "Missing", "%s", "x"), 1);
  std::string longText(400, 'z');
  EXPECT_EQ(NODA_set_own_value(live, "%s", longText.c_str()), 0);
  EXPECT_EQ(std::strlen(NODA_stored_value(live)), 255u);
  // The default accessor keeps the stored value terminated.
  NODA_Node* plain = property(g, "Plain");
  char full[NODA_VALUE_SIZE];
  std::memset(full, 'q', sizeof full);
  EXPECT_EQ(NODA_default_accessor(plain, full, NODA_ACCESS_SET), 0);
  EXPECT_EQ(std::strlen(NODA_stored_value(plain)), 255u);
}

TEST_F(TreeTest, NearestInstanceGroupStopsBelowRoot) {
  NODA_Node* adapter = instance(&root_, "Vandrel", 2);
  NODA_Node* diag = group(adapter, "Diagnostics");
  NODA_Node* p = property(diag, "TotalTestCycles", "0");
  EXPECT_EQ(NODA_nearest_instance_group(p), adapter);
  EXPECT_EQ(NODA_nearest_instance_group(adapter), adapter);
  EXPECT_EQ(NODA_nearest_instance_group(group(&root_, "Plain")), nullptr);
  EXPECT_EQ(NODA_nearest_instance_group(&root_), nullptr);
}

TEST_F(TreeTest, FreeingTheTreeKeepsStaticRootAndFreesTheRest) {
  NODA_Node* adapter = instance(&root_, "Vandrel", 0);
  group(adapter, "FATData");
  property(&root_, "NODAServiceVersion", "0");
  NODA_free_hierarchies();
  EXPECT_EQ(NODA_current_hierarchy(), nullptr);
  EXPECT_EQ(rootData_.first_child, &root_);
  EXPECT_EQ(NODA_allocation_count(), baseline_);
}

}  // namespace
