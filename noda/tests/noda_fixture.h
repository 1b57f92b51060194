// Shared test fixtures: a data folder of the test's own (inside its system
// root) and a small node tree with a static ROOT.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "device/noda_os.h"
#include "engine/noda_log.h"
#include "engine/noda_tree.h"
#include "plat/root.h"
#include "portcfg/noda_phy.h"
#include "shim/noda_plat.h"
#include "static_root.h"
#include "testsupport/TempRoot.h"

namespace nodatest {

namespace fs = std::filesystem;

// An action's six parameter texts; a null text is an absent parameter.
inline std::vector<char> paramBlock(std::initializer_list<const char*> texts) {
  std::vector<char> block(NODA_PARAMS_SIZE, '\0');
  int i = 0;
  for (const char* t : texts) {
    char* slot = block.data() + NODA_VALUE_SIZE * i++;
    if (t)
      std::snprintf(slot, NODA_VALUE_SIZE, "%s", t);
    else
      slot[0] = static_cast<char>(NODA_PARAM_ABSENT);
  }
  return block;
}

// The library's folder is a folder of the test root, so NODAData and the
// files in it belong to this test alone.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    libFolder_ = plat::rootPath("noda-lib");
    fs::remove_all(libFolder_);
    fs::create_directories(libFolder_);
    noda_plat_set_module_folder(libFolder_.c_str());
    NODA_set_log_level(NODA_LOG_DEFAULT_LEVEL);
    NODA_reset_last_status();
    NODA_reset_10GbaseT_refresh();  // each test a process of its own
  }
  void TearDown() override {
    NODA_log_close();
    noda_plat_set_module_folder(nullptr);
  }
  fs::path dataPath(const std::string& name) const { return libFolder_ / NODA_DATA_FOLDER / name; }
  std::string readData(const std::string& name) const { return kvttest::readFile(dataPath(name)); }
  void writeData(const std::string& name, const std::string& text) const {
    fs::create_directories(libFolder_ / NODA_DATA_FOLDER);
    std::ofstream(dataPath(name), std::ios::binary) << text;
  }

  fs::path libFolder_;
};

// A hierarchy with a static ROOT; helpers build groups, properties and
// numbered instances below it the way the schema builders do.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = NODA_allocation_count();
    NODA_set_current_hierarchy_name("");
    ASSERT_EQ(setUpStaticRoot(h_, root_, rootData_), 0);
  }
  void TearDown() override {
    NODA_free_hierarchies();
    EXPECT_EQ(NODA_allocation_count(), baseline_) << "records left allocated";
  }

  // A numbered group with an explicit instance number (no bitmap table).
  NODA_Node* instance(NODA_Node* parent, const char* type, int number, uint8_t* bitmap = nullptr,
                      uint16_t size = 16) {
    NODA_Node* n = NODA_new_node(NODA_KIND_GROUP, type, "help", parent);
    auto* r = static_cast<NODA_InstanceRecord*>(NODA_malloc(sizeof(NODA_InstanceRecord)));
    r->bitmap = bitmap;
    r->bitmap_size = size;
    r->instance = number;
    NODA_group_data(n)->instance = r;
    if (NODA_insert_node(n, &h_) < 0) {
      NODA_discard_node(n);
      return nullptr;
    }
    if (bitmap) NODA_bitmap_set(bitmap, size, number);
    return n;
  }
  NODA_Node* group(NODA_Node* parent, const char* name) { return NODA_add_group(parent, name, "help", nullptr); }
  NODA_Node* property(NODA_Node* parent, const char* name, const char* value = "", int flags = NODA_FLAG_READ_WRITE,
                      NODA_PropertyAccessor accessor = nullptr) {
    NODA_PropertySpec spec{name, "help", flags, NODA_TYPE_STRING, 0, 255, nullptr, value, accessor, 0};
    return NODA_add_property(parent, &spec);
  }
  // Names of a group's children in list order (instance names).
  std::vector<std::string> childNames(NODA_Node* g) {
    std::vector<std::string> names;
    for (NODA_Node* c = NODA_group_data(g)->first_child; c != g; c = c->next) {
      char name[64];
      NODA_instance_name(c, name, sizeof name);
      names.push_back(name);
    }
    return names;
  }

  NODA_Hierarchy h_;
  NODA_Node root_;
  NODA_GroupData rootData_;
  long baseline_ = 0;
};

}  // namespace nodatest
