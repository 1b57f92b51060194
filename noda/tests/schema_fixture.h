// A started library with the schema's callbacks unbound, a controller
// group with the fixed groups the builders hang their instances below, and
// a walk of a built group through the exported functions.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/noda_log.h"
#include "engine/noda_startup.h"
#include "engine/noda_tree.h"
#include "noda/noda.h"
#include "noda_fixture.h"
#include "schema/noda_registry.h"
#include "schema/noda_schema.h"

namespace nodatest {

// A controller group with the fixed groups the builders below it start
// from, found by name.
struct Adapter {
  NODA_Node* group = nullptr;
  NODA_Node* linkReconfiguration = nullptr;
  NODA_Node* profileManagement = nullptr;
  NODA_Node* activeProfile = nullptr;
  NODA_Node* configuredProfile = nullptr;
  NODA_Node* ncsi = nullptr;
  NODA_Node* extFatData = nullptr;
  NODA_Node* eventLog = nullptr;
};

inline Adapter newAdapter(NODA_Node* root) {
  Adapter a;
  a.group = create_Vandrel(root, nullptr, nullptr, nullptr);
  if (!a.group) return a;
  auto group = [](NODA_Node* parent, const char* name) { return NODA_find_child(parent, name, NODA_KIND_GROUP); };
  a.linkReconfiguration = group(a.group, "LinkReconfiguration");
  a.profileManagement = group(a.group, "ProfileManagement");
  a.activeProfile = group(a.profileManagement, "ActiveProfile");
  a.configuredProfile = group(a.profileManagement, "ConfiguredProfile");
  a.ncsi = group(a.group, "NCSI");
  a.extFatData = group(a.group, "ExtFATData");
  a.eventLog = group(a.group, "EventLog");
  return a;
}

// The child below 'node' reached by a path of instance names.
inline NODA_Node* childAt(NODA_Node* node, std::initializer_list<const char*> path) {
  for (const char* name : path) node = node ? NODA_find_child(node, name, NODA_KIND_ANY) : nullptr;
  return node;
}

inline std::string instanceName(NODA_Node* node) {
  char name[64];
  NODA_instance_name(node, name, sizeof name);
  return name;
}

inline std::vector<int32_t> childTags(int32_t tag, int32_t type) {
  std::vector<int32_t> tags(NODA_MAX_CHILD_TAGS);
  int32_t count = 0;
  if (NODA_get_child_tags(tag, tags.data(), &count, type) != 0) return {};
  tags.resize(count);
  return tags;
}

inline std::vector<std::string> childNames(int32_t tag, int32_t type) {
  std::vector<std::string> names;
  for (int32_t t : childTags(tag, type)) {
    char name[NODA_NAME_SIZE] = "";
    NODA_Node* n = NODA_resolve_link(NODA_node_by_tag(t));
    NODA_get_node_name(t, name, n ? n->kind : 0);
    names.emplace_back(name);
  }
  return names;
}

inline std::vector<int32_t> validInstances(NODA_Node* parent, const char* type) {
  std::vector<int32_t> numbers(NODA_MAX_INSTANCES);
  int32_t count = 0;
  if (NODA_get_valid_instances(parent->tag, type, numbers.data(), &count) != 0) return {};
  numbers.resize(count);
  return numbers;
}

// The children of a group through the exported functions, one line a node
// in child order (schema_golden.h explains the form; the allowed values of a
// list, which no exported function reports, are read from the node). Child order is the
// order of the tags the builder handed out; the walk checks that the child
// list agrees.
inline void walkChildren(int32_t tag, int depth, std::string& out) {
  std::vector<int32_t> tags;
  for (int32_t type : {NODA_KIND_GROUP, NODA_KIND_PROPERTY, NODA_KIND_ACTION})
    for (int32_t t : childTags(tag, type)) tags.push_back(t);
  std::sort(tags.begin(), tags.end());
  std::vector<int32_t> listOrder;
  NODA_Node* group = NODA_node_by_tag(tag);
  for (NODA_Node* c = NODA_group_data(group)->first_child; c != group; c = c->next) listOrder.push_back(c->tag);
  EXPECT_EQ(tags, listOrder) << "child list out of creation order below tag " << tag;
  std::vector<int32_t> readOnly = childTags(tag, NODA_SELECT_READ_ONLY);
  static const char* const kTypes[] = {"str", "int", "ip", "mask", "list"};
  for (int32_t t : tags) {
    NODA_NodeDescription d{};
    EXPECT_EQ(NODA_get_node_description(t, &d), 0u);
    char name[NODA_NAME_SIZE] = "";
    EXPECT_EQ(NODA_get_node_name(t, name, d.kind), 0u);
    EXPECT_NE(d.description[0], '\0') << name << " has no help text";
    out += std::string(2 * depth, ' ');
    if (d.kind == NODA_KIND_GROUP) {
      out += std::string("G ") + name + "\n";
      walkChildren(t, depth + 1, out);
    } else if (d.kind == NODA_KIND_ACTION) {
      out += std::string("A ") + name + "\n";
    } else {
      char value[NODA_VALUE_SIZE] = "";
      EXPECT_EQ(NODA_get_property_val(tag, t, value, NODA_VALUE_SIZE), 0u) << name;
      bool ro = std::find(readOnly.begin(), readOnly.end(), t) != readOnly.end();
      out += std::string("P ") + name + (ro ? " ro " : " rw ") + (d.value_type < 5 ? kTypes[d.value_type] : "?") +
             " " + std::to_string(d.min) + ".." + std::to_string(d.max) + " \"" + value + "\"";
      if (d.value_type == NODA_TYPE_LIST) out += std::string(" {") + NODA_property_data(NODA_node_by_tag(t))->allowed + "}";
      out += "\n";
    }
  }
}

inline std::string listing(NODA_Node* group) {
  std::string out = "\n";
  walkChildren(group->tag, 0, out);
  return out;
}

// The library started on an empty host with no callback registered; the
// test registers the doubles it needs. Everything the tree allocated is
// freed by the last NODA_exit.
class SchemaTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    baseline_ = NODA_allocation_count();
    ASSERT_EQ(NODA_init(), 0u);
    // NODA_init binds the library's own callbacks; these tests build their
    // groups afterwards with none bound but the doubles they register.
    NODA_unregister_all();
    root_ = NODA_node_by_tag(0);
    ASSERT_NE(root_, nullptr);
    adapter_ = newAdapter(root_);
    ASSERT_NE(adapter_.group, nullptr);
  }
  void TearDown() override {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    EXPECT_EQ(NODA_allocation_count(), baseline_) << "records left allocated";
    NODA_unregister_all();
    DataFolderTest::TearDown();
  }
  NODA_Node* port(const Adapter& a) { return create_PortDiscoveryAndConfiguration(a.group, nullptr, nullptr, nullptr); }

  NODA_Node* root_ = nullptr;
  Adapter adapter_;
  long baseline_ = 0;
};

}  // namespace nodatest
