// The exported functions over a tree without adapters, plus groups and
// actions the tests hang below ROOT.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/noda_log.h"
#include "engine/noda_tree.h"
#include "noda/noda.h"
#include "noda_fixture.h"
#include "plat/paths.h"
#include "testsupport/TempRoot.h"

namespace {

using nodatest::DataFolderTest;
namespace fs = std::filesystem;

std::string interfaceMessage(uint32_t* code = nullptr) {
  uint32_t c = 0;
  char message[NODA_MESSAGE_SIZE];
  NODA_get_last_status(&c, message);
  if (code) *code = c;
  return message;
}

NODA_ParamDescriptor param(const char* name, bool required, uint8_t type, int32_t min, int32_t max,
                           const char* allowed = "") {
  NODA_ParamDescriptor d{};
  d.required = required;
  std::snprintf(d.name, sizeof d.name, "%s", name);
  d.value_type = type;
  d.min = min;
  d.max = max;
  std::snprintf(d.allowed, sizeof d.allowed, "%s", allowed);
  return d;
}

// What the last handler call saw.
std::vector<std::string> g_seen;
uint8_t g_table[2];
const NODA_InstanceType kEntry{"Entry", "an entry", 16, g_table, 1, nullptr};

int creatingHandler(NODA_Node* object, NODA_Node* action, char* params) {
  g_seen.clear();
  for (int i = 0; i < NODA_PARAM_COUNT; ++i) g_seen.emplace_back(params + i * NODA_VALUE_SIZE);
  // Creates one group as a user's action does.
  NODA_Node* made = NODA_finish_instance(NODA_begin_instance(object, &kEntry), object, action, params);
  return made ? 0 : 1;
}

class InterfaceTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::memset(g_table, 0, sizeof g_table);
    ASSERT_EQ(NODA_init(), 0u);
    root_ = NODA_node_by_tag(0);
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    DataFolderTest::TearDown();
  }
  int32_t tagOf(int32_t parent, const char* name, int32_t kind = NODA_KIND_ANY) {
    int32_t tag = -1;
    EXPECT_EQ(NODA_get_node_tag(parent, name, &tag, kind), 0u) << name;
    return tag;
  }
  NODA_Node* root_ = nullptr;
};

TEST_F(InterfaceTest, TreeWithoutAdaptersHoldsRootAndItsProperties) {
  uint32_t code = 0;
  std::string message = interfaceMessage(&code);
  EXPECT_EQ(code, 313u);
  EXPECT_EQ(message.rfind("Arkavellon Adapter Not found.", 0), 0u) << message;
  std::vector<int32_t> tags(NODA_MAX_CHILD_TAGS);
  int32_t count = 0;
  ASSERT_EQ(NODA_get_child_tags(0, tags.data(), &count, NODA_KIND_PROPERTY), 0u);
  EXPECT_EQ(std::vector<int32_t>(tags.begin(), tags.begin() + count), (std::vector<int32_t>{1, 2, 3}));
  char name[NODA_NAME_SIZE];
  ASSERT_EQ(NODA_get_node_name(1, name, NODA_KIND_PROPERTY), 0u);
  EXPECT_STREQ(name, "NODAServiceVersion");
  char value[NODA_VALUE_SIZE];
  ASSERT_EQ(NODA_get_property_val(0, tagOf(0, "nodaserviceversion"), value, NODA_VALUE_SIZE), 0u);
  EXPECT_STREQ(value, "0");
  int32_t parent = -1;
  ASSERT_EQ(NODA_get_parent_tag(0, &parent), 0u);
  EXPECT_EQ(parent, 0);
  EXPECT_EQ(NODA_get_child_tags(0, tags.data(), &count, NODA_KIND_ANY), 0u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(NODA_get_child_tags(1, tags.data(), &count, NODA_KIND_PROPERTY), 1u);
  EXPECT_EQ(NODA_get_node_tag(0, "NODADebugLevel", &parent, 5), 1u);
}

TEST_F(InterfaceTest, ClientsShareOneTreeUntilTheLastExit) {
  ASSERT_EQ(NODA_init(), 0u);
  EXPECT_EQ(NODA_exit(), 0u);
  EXPECT_NE(NODA_node_by_tag(0), nullptr);
  EXPECT_EQ(NODA_exit(), 0u);
  EXPECT_EQ(NODA_node_by_tag(0), nullptr);
  EXPECT_EQ(NODA_exit(), 0u);
  int32_t tag;
  EXPECT_EQ(NODA_get_node_tag(0, "NODADebugLevel", &tag, 0), 1u);
  EXPECT_EQ(NODA_refresh_group(0), 0u);
  // A new first client builds the tree again.
  ASSERT_EQ(NODA_init(), 0u);
  EXPECT_EQ(tagOf(0, "NODADebugLevel"), 3);
}

TEST_F(InterfaceTest, SettingAPropertyChecksItFirst) {
  struct Case {
    const char* property;
    const char* value;
    uint32_t result;
    uint32_t code;
    const char* message;
  };
  NODA_PropertySpec mtu{"MTUSize", "help", NODA_FLAG_READ_WRITE, NODA_TYPE_INTEGER, 64, 9000, nullptr, "1500",
                        nullptr, 0};
  NODA_PropertySpec alias{"Alias", "help", NODA_FLAG_READ_WRITE, NODA_TYPE_STRING, 3, 8, nullptr, "", nullptr, 0};
  NODA_add_property(root_, &mtu);
  NODA_add_property(root_, &alias);
  for (const Case& c : {
           Case{"NODAServiceVersion", "1.2.3.4", 1, 10, "Read only property"},
           Case{"NODADebugLevel", "7", 1, 6, "Invalid value."},
           Case{"MTUSize", "9001", 1, 7, "Value out of range. Valid range is from 64 to 9000."},
           Case{"MTUSize", "9k", 1, 6, "Invalid value."},
           Case{"Alias", "ab", 1, 8, "Number of characters should be from 3 to 8."},
           Case{"MTUSize", "0x200", 0, 0, ""},
           Case{"NODADebugLevel", "5", 0, 0, ""},
       }) {
    int32_t tag = tagOf(0, c.property);
    EXPECT_EQ(NODA_set_property_val(0, tag, c.value, static_cast<int32_t>(std::strlen(c.value))), c.result)
        << c.property << "=" << c.value;
    uint32_t code = 99;
    EXPECT_EQ(interfaceMessage(&code), c.message) << c.property << "=" << c.value;
    EXPECT_EQ(code, c.code);
  }
  char value[NODA_VALUE_SIZE];
  NODA_get_property_val(0, tagOf(0, "MTUSize"), value, NODA_VALUE_SIZE);
  EXPECT_STREQ(value, "0x200");
  EXPECT_NE(readData("nodadll.ini").find("NODALogLevel 5"), std::string::npos);
  EXPECT_EQ(NODA_set_property_val(0, tagOf(0, "Alias"), "abcd", 257), 1u);
}

TEST_F(InterfaceTest, IpAddressIsExpandedInAPrivateCopy) {
  static std::string applied;
  auto accessor = [](NODA_Node*, char* value, int mode) -> int {
    if (mode == NODA_ACCESS_SET) applied = value;
    return 0;
  };
  NODA_PropertySpec ip{"IPv6Address", "help", NODA_FLAG_READ_WRITE, NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, "",
                       accessor, 0};
  NODA_Node* p = NODA_add_property(root_, &ip);
  const char caller[] = "fe80::1";
  EXPECT_EQ(NODA_set_property_val(0, p->tag, caller, sizeof caller), 0u);
  EXPECT_EQ(applied, "FE80:0000:0000:0000:0000:0000:0000:0001");
  EXPECT_STREQ(caller, "fe80::1");
  // Ten groups are refused without running past any buffer.
  EXPECT_EQ(NODA_set_property_val(0, p->tag, "1:2:3:4:5:6:7:8:9:a", 19), 1u);
  EXPECT_EQ(interfaceMessage(), "Invalid value.");
}

TEST_F(InterfaceTest, PropertyOfAnotherGroupIsRefused) {
  NODA_Node* g = NODA_add_group(root_, "Other", "help", nullptr);
  char value[NODA_VALUE_SIZE];
  EXPECT_EQ(NODA_get_property_val(g->tag, 1, value, NODA_VALUE_SIZE), 1u);
  EXPECT_EQ(NODA_get_property_val(0, 1, value, NODA_VALUE_SIZE + 1), 1u);
  EXPECT_EQ(NODA_get_property_val(0, 9999, value, NODA_VALUE_SIZE), 1u);
  EXPECT_EQ(NODA_refresh_group(9999), 0u);
}

class ActionTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    record_.handler = creatingHandler;
    record_.info.count = 3;
    record_.info.params[0] = param("TargetName", true, NODA_TYPE_STRING, 1, 32);
    record_.info.params[1] = param("Port", false, NODA_TYPE_INTEGER, 1, 65535);
    record_.info.params[2] = param("Gateway", false, NODA_TYPE_IP_ADDRESS, 0, 64);
    group_ = NODA_add_group(root_, "Targets", "help", nullptr);
    action_ = NODA_add_action(group_, "AddTarget", "help", &record_);
    std::memset(params_, 0, sizeof params_);
  }
  void set(int index, const char* text) { std::snprintf(params_ + index * NODA_VALUE_SIZE, NODA_VALUE_SIZE, "%s", text); }
  void absent(int index) { params_[index * NODA_VALUE_SIZE] = static_cast<char>(NODA_PARAM_ABSENT); }

  NODA_ActionRecord record_{};
  NODA_Node* group_ = nullptr;
  NODA_Node* action_ = nullptr;
  char params_[NODA_PARAMS_SIZE];
};

TEST_F(ActionTest, ParametersAreCheckedBeforeTheHandlerRuns) {
  struct Case {
    const char* target;  // nullptr: absent
    const char* port;
    const char* gateway;
    uint32_t code;
    const char* message;
  };
  for (const Case& c : {
           Case{nullptr, "3260", "", 9, "TargetName: Parameter missing."},
           Case{"iqn", "70000", "", 7, "Port: Value out of range. Valid range is from 1 to 65535."},
           Case{"iqn", "x", "", 6, "Port: Invalid value."},
           Case{"", "1", "", 8, "TargetName: Number of characters should be from 1 to 32."},
       }) {
    std::memset(params_, 0, sizeof params_);
    if (c.target) set(0, c.target); else absent(0);
    set(1, c.port);
    absent(2);
    g_seen.clear();
    EXPECT_EQ(NODA_do_action(group_->tag, action_->tag, params_, nullptr), 1u);
    uint32_t code = 0;
    EXPECT_EQ(interfaceMessage(&code), c.message);
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(g_seen.empty()) << "the handler ran";
  }
}

TEST_F(ActionTest, HandlerSeesCheckedParametersAndReportsItsGroups) {
  set(0, "iqn.target");
  absent(1);
  set(2, "fe80::2");
  set(4, "beyond the declared count");
  std::vector<int32_t> output(NODA_MAX_ACTION_OUTPUT, -7);
  ASSERT_EQ(NODA_do_action(group_->tag, action_->tag, params_, output.data()), 0u);
  EXPECT_EQ(g_seen[0], "iqn.target");
  EXPECT_EQ(g_seen[1], "");
  EXPECT_EQ(g_seen[2], "FE80:0000:0000:0000:0000:0000:0000:0002");
  EXPECT_EQ(g_seen[4], "beyond the declared count");
  int32_t created = tagOf(group_->tag, "Entry0", NODA_KIND_GROUP);
  EXPECT_EQ(output[0], created);
  EXPECT_EQ(output[1], -7);

  NODA_PersistenceInfo info{};
  ASSERT_EQ(NODA_get_persistence_info(created, &info), 0u);
  EXPECT_EQ(info.action_tag, action_->tag);
  EXPECT_EQ(info.object_tag, group_->tag);
  EXPECT_STREQ(info.params[0], "iqn.target");
  EXPECT_EQ(NODA_get_persistence_info(group_->tag, &info), 1u);

  NODA_ParamInfo params{};
  ASSERT_EQ(NODA_get_param_info(action_->tag, &params), 0u);
  EXPECT_EQ(params.count, 3);
  EXPECT_STREQ(params.params[2].name, "Gateway");
  EXPECT_EQ(NODA_get_param_info(group_->tag, &params), 1u);
}

TEST_F(ActionTest, PersistentNodesListInCreationOrder) {
  for (int i = 0; i < 3; ++i) {
    set(0, "t");
    absent(1);
    absent(2);
    ASSERT_EQ(NODA_do_action(group_->tag, action_->tag, params_, nullptr), 0u) << interfaceMessage();
  }
  std::vector<int32_t> tags(3, -1);
  int32_t count = 2;
  EXPECT_EQ(NODA_get_persistent_nodes(tags.data(), &count), NODA_STATUS_ARRAY_LENGTH_SMALL);
  EXPECT_EQ(count, 2);
  // A deleted one leaves a gap that is skipped.
  NODA_delete_node(NODA_node_by_tag(tagOf(group_->tag, "Entry1")));
  count = 3;
  ASSERT_EQ(NODA_get_persistent_nodes(tags.data(), &count), 0u);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(tags[0], tagOf(group_->tag, "Entry0"));
  EXPECT_EQ(tags[1], tagOf(group_->tag, "Entry2"));
  std::vector<int32_t> numbers(NODA_MAX_INSTANCES);
  ASSERT_EQ(NODA_get_valid_instances(group_->tag, "Entry", numbers.data(), &count), 0u);
  EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.begin() + count), (std::vector<int32_t>{0, 2}));
}

TEST_F(InterfaceTest, ListsBeyondTheDocumentedCapacityAreRefused) {
  NODA_Node* g = NODA_add_group(root_, "Wide", "help", nullptr);
  for (int i = 0; i < NODA_MAX_CHILD_TAGS + 1; ++i) ASSERT_NE(NODA_add_group(g, "G", "h", nullptr), nullptr);
  std::vector<int32_t> tags(NODA_MAX_CHILD_TAGS);
  int32_t count = -1;
  EXPECT_EQ(NODA_get_child_tags(g->tag, tags.data(), &count, NODA_KIND_GROUP), 1u);
  EXPECT_EQ(count, -1);

  static uint8_t table[(NODA_MAX_INSTANCES + 8) / 8 + 1];
  NODA_InstanceType wide{"Slot", "slot", NODA_MAX_INSTANCES + 1, table, 1, nullptr};
  for (int i = 0; i < NODA_MAX_INSTANCES + 1; ++i)
    ASSERT_NE(NODA_finish_instance(NODA_begin_instance(g, &wide), nullptr, nullptr, nullptr), nullptr);
  std::vector<int32_t> numbers(NODA_MAX_INSTANCES);
  EXPECT_EQ(NODA_get_valid_instances(g->tag, "Slot", numbers.data(), &count), 1u);
}

// The staged library is loaded by every test root on the machine: its data
// folder is the one of this root's installed copy, so roots side by side
// never read each other's targets or settings.
TEST(InstalledLibrary, CreatesItsDataFolderInTheRootsInstalledCopy) {
  const fs::path library = kvttest::stageDir() / "Common" / "libnoda.so";
  const fs::path data = plat::hostPath(plat::kDefaultInstallFolder) / "Common" / "NODAData";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto init = reinterpret_cast<uint32_t (*)()>(dlsym(handle, "NODA_init"));
  auto exitFn = reinterpret_cast<uint32_t (*)()>(dlsym(handle, "NODA_exit"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(exitFn, nullptr);
  EXPECT_EQ(dlsym(handle, "NODA_insert_node"), nullptr) << "engine internals are not exported";
  EXPECT_EQ(init(), 0u);
  EXPECT_TRUE(fs::exists(data / "noda2d.log"));
  EXPECT_TRUE(fs::exists(data / "nodadll.ini"));
  EXPECT_EQ(exitFn(), 0u);
  dlclose(handle);
}

}  // namespace
