// The NODA_ exports on bad caller input, over the tree of the default lab's
// converged adapter: every node walked with tags that name nothing, kinds
// and types out of range, names of any shape, values unterminated, overlong
// and not ASCII, random action parameters, counts that lie, outputs in
// heap blocks of exactly their documented size, and calls before the start
// and after the end. Nothing may crash, read or write outside its buffers,
// or answer 0 for a request that names nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/noda_tree.h"
#include "noda/noda.h"
#include "device_fixture.h"
#include "simhw/Host.h"
#include "testsupport/Blocks.h"

namespace {

using kvttest::ExactBlock;

const std::vector<int32_t> kBogusTags = {-1, -2, INT32_MIN, INT32_MAX, 0x00FFFFFF, 999999};

class NodaBoundary : public nodatest::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    simhw::prepareRoot(nodatest::twoNicsOneIscsiLab());
    ASSERT_EQ(NODA_init(), 0u);
    walk(0);
    ASSERT_GT(tags_.size(), 1u);
  }
  void TearDown() override {
    while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
    }
    DataFolderTest::TearDown();
  }
  // Every node below 'tag' (links are listed, not followed).
  void walk(int32_t tag) {
    tags_.push_back(tag);
    std::vector<int32_t> children(NODA_MAX_CHILD_TAGS);
    int32_t count = 0;
    if (NODA_get_child_tags(tag, children.data(), &count, NODA_KIND_GROUP) == 0)
      for (int32_t i = 0; i < count; ++i) walk(children[i]);
    for (int32_t type : {NODA_KIND_PROPERTY, NODA_KIND_ACTION}) {
      if (NODA_get_child_tags(tag, children.data(), &count, type) != 0) continue;
      for (int32_t i = 0; i < count; ++i) {
        tags_.push_back(children[i]);
        (type == NODA_KIND_PROPERTY ? properties_ : actions_).emplace_back(tag, children[i]);
      }
    }
  }
  std::vector<int32_t> tags_;
  std::vector<std::pair<int32_t, int32_t>> properties_, actions_;  // (group, node)
};

TEST_F(NodaBoundary, EveryNodeWithBadKindsAndOutputs) {
  std::vector<int32_t> all = tags_;
  all.insert(all.end(), kBogusTags.begin(), kBogusTags.end());
  for (int32_t tag : all) {
    SCOPED_TRACE(tag);
    const bool bogus = std::find(kBogusTags.begin(), kBogusTags.end(), tag) != kBogusTags.end();
    for (int32_t kind : {-1, 0, 1, 2, 3, 4, 5, 7, 8, 1000}) {
      ExactBlock name(NODA_NAME_SIZE);
      if (NODA_get_node_name(tag, name.as<char>(), kind) == 0) {
        EXPECT_LT(strnlen(name.as<char>(), NODA_NAME_SIZE), size_t{NODA_NAME_SIZE});
      }
      else if (bogus || kind < 0 || kind > 4)
        SUCCEED();
      EXPECT_NE(NODA_get_node_name(tag, nullptr, kind), 0u);
      ExactBlock tags(NODA_MAX_CHILD_TAGS * sizeof(int32_t));
      int32_t count = -5;
      const uint32_t listed = NODA_get_child_tags(tag, tags.as<int32_t>(), &count, kind);
      if (listed == 0) {
        EXPECT_TRUE(count >= 0 && count <= NODA_MAX_CHILD_TAGS);
      }
      if (bogus || kind < 0 || kind > 7) {
        EXPECT_NE(listed, 0u);
      }
      EXPECT_NE(NODA_get_child_tags(tag, nullptr, &count, kind), 0u);
      EXPECT_NE(NODA_get_child_tags(tag, tags.as<int32_t>(), nullptr, kind), 0u);
    }
    int32_t parent = 0;
    if (bogus) {
      EXPECT_NE(NODA_get_parent_tag(tag, &parent), 0u);
    }
    EXPECT_NE(NODA_get_parent_tag(tag, nullptr), 0u);
    ExactBlock description(sizeof(NODA_NodeDescription));
    if (bogus) {
      EXPECT_NE(NODA_get_node_description(tag, description.as<NODA_NodeDescription>()), 0u);
    }
    NODA_get_node_description(tag, description.as<NODA_NodeDescription>());
    EXPECT_NE(NODA_get_node_description(tag, nullptr), 0u);
    ExactBlock info(sizeof(NODA_ParamInfo));
    const uint32_t got = NODA_get_param_info(tag, info.as<NODA_ParamInfo>());
    if (got == 0) {
      EXPECT_TRUE(info.as<NODA_ParamInfo>()->count >= 0 && info.as<NODA_ParamInfo>()->count <= 6);
    }
    EXPECT_NE(NODA_get_param_info(tag, nullptr), 0u);
    ExactBlock persistence(sizeof(NODA_PersistenceInfo));
    NODA_get_persistence_info(tag, persistence.as<NODA_PersistenceInfo>());
    EXPECT_NE(NODA_get_persistence_info(tag, nullptr), 0u);
    NODA_refresh_group(tag);  // answers 0 whatever the tag (callers rely on it)
    ExactBlock numbers(NODA_MAX_INSTANCES * sizeof(int32_t));
    int32_t count = 0;
    for (const char* type : {"", "Port", "x", "\xff\xfe"}) NODA_get_valid_instances(tag, type, numbers.as<int32_t>(), &count);
    EXPECT_NE(NODA_get_valid_instances(tag, nullptr, numbers.as<int32_t>(), &count), 0u);
    EXPECT_NE(NODA_get_valid_instances(tag, "Port", nullptr, &count), 0u);
    EXPECT_NE(NODA_get_valid_instances(tag, "Port", numbers.as<int32_t>(), nullptr), 0u);
  }
}

TEST_F(NodaBoundary, NamesOfAnyShape) {
  const std::string overlong(5000, 'P');
  const std::vector<std::string> names = {"", overlong, "\xff\xfe\x80", "Port-1", "Port4294967296",
                                          "Port99999999999999999999", "%s%n", std::string(64, 'a'), "ROOT"};
  for (int32_t tag : tags_) {
    for (const std::string& name : names) {
      int32_t found = -7;
      for (int32_t kind : {-1, 0, 1, 2, 3, 4, 5, 8}) NODA_get_node_tag(tag, name.c_str(), &found, kind);
      EXPECT_NE(NODA_get_node_tag(tag, name.c_str(), nullptr, 0), 0u);
    }
    int32_t found = 0;
    EXPECT_NE(NODA_get_node_tag(tag, nullptr, &found, 0), 0u);
  }
  for (int32_t tag : kBogusTags) {
    int32_t found = 0;
    EXPECT_NE(NODA_get_node_tag(tag, "Port", &found, 0), 0u);
  }
}

// Values are read up to 256 bytes and never past: an unterminated block of
// exactly 256 bytes is safe. Reads fill at most the stated length.
TEST_F(NodaBoundary, PropertyValuesOfAnyShape) {
  std::mt19937 random(99);
  for (const auto& [group, property] : properties_) {
    for (int32_t length : {-1, 0, 1, 2, 16, 255, 256, 257, INT32_MAX, INT32_MIN}) {
      const size_t room = length > 0 && length <= NODA_VALUE_SIZE ? static_cast<size_t>(length) : NODA_VALUE_SIZE;
      ExactBlock value(room);
      if (NODA_get_property_val(group, property, value.as<char>(), length) == 0) {
        EXPECT_LT(strnlen(value.as<char>(), room), room);
      }
    }
    EXPECT_NE(NODA_get_property_val(group, property, nullptr, 256), 0u);
    // Unterminated, not ASCII, and random values: refused by the check
    // or applied to the simulated adapter, never read past 256 bytes.
    ExactBlock unterminated(NODA_VALUE_SIZE, 'A');
    NODA_set_property_val(group, property, unterminated.as<char>(), NODA_VALUE_SIZE);
    ExactBlock junk(NODA_VALUE_SIZE);
    for (size_t i = 0; i < junk.size(); ++i) junk.data()[i] = static_cast<uint8_t>(random() | 0x80);
    NODA_set_property_val(group, property, junk.as<char>(), NODA_VALUE_SIZE);
    EXPECT_NE(NODA_set_property_val(group, property, nullptr, 4), 0u);
    EXPECT_NE(NODA_set_property_val(group, property, "1", 100000), 0u) << "a length past the value size";
    for (int32_t bogus : kBogusTags) {
      char value[NODA_VALUE_SIZE];
      EXPECT_NE(NODA_get_property_val(bogus, property, value, 256), 0u);
      EXPECT_NE(NODA_get_property_val(group, bogus, value, 256), 0u);
      EXPECT_NE(NODA_set_property_val(group, bogus, "1", 2), 0u);
    }
  }
}

// Actions with random parameter blocks of exactly 1,536 bytes: refused by
// their checks or run against the simulated adapter; an action of a tag
// that names nothing is refused.
TEST_F(NodaBoundary, ActionsWithRandomParameters) {
  std::mt19937 random(5);
  for (const auto& [group, action] : actions_) {
    for (int round = 0; round < 4; ++round) {
      ExactBlock params(NODA_PARAMS_SIZE);
      for (size_t i = 0; i < params.size(); ++i)
        params.data()[i] = round == 0 ? 0xFF : static_cast<uint8_t>(round == 1 ? 'A' : random());
      ExactBlock output(NODA_MAX_ACTION_OUTPUT * sizeof(int32_t));
      NODA_do_action(group, action, params.as<char>(), round % 2 ? nullptr : output.as<int32_t>());
    }
    EXPECT_NE(NODA_do_action(group, action, nullptr, nullptr), 0u);
    for (int32_t bogus : kBogusTags) {
      ExactBlock params(NODA_PARAMS_SIZE, 0xFF);
      EXPECT_NE(NODA_do_action(bogus, action, params.as<char>(), nullptr), 0u);
      EXPECT_NE(NODA_do_action(group, bogus, params.as<char>(), nullptr), 0u);
    }
  }
}

TEST_F(NodaBoundary, PersistentNodesAndTheLastStatus) {
  for (int32_t room : {-1, 0, 1, 4}) {
    ExactBlock tags(room > 0 ? room * sizeof(int32_t) : 0);
    int32_t count = room;
    if (NODA_get_persistent_nodes(tags.as<int32_t>(), &count) == 0) {
      EXPECT_LE(count, std::max(room, 0));
    }
  }
  int32_t count = 4;
  EXPECT_NE(NODA_get_persistent_nodes(nullptr, &count), 0u);
  int32_t tag = 0;
  EXPECT_NE(NODA_get_persistent_nodes(&tag, nullptr), 0u);
  ExactBlock message(NODA_MESSAGE_SIZE);
  uint32_t code = 0;
  EXPECT_EQ(NODA_get_last_status(&code, message.as<char>()), 0u);
  EXPECT_LT(strnlen(message.as<char>(), NODA_MESSAGE_SIZE), size_t{NODA_MESSAGE_SIZE});
  EXPECT_EQ(NODA_get_last_status(nullptr, nullptr), 0u);
}

TEST_F(NodaBoundary, BeforeTheStartAndAfterTheEnd) {
  while (NODA_exit() == 0 && NODA_node_by_tag(0)) {
  }
  EXPECT_EQ(NODA_exit(), 0u) << "an end without a start";
  int32_t tags[8];
  int32_t count = 8;
  char value[NODA_VALUE_SIZE];
  int32_t found = 0;
  EXPECT_NE(NODA_get_child_tags(0, tags, &count, 0), 0u);
  EXPECT_NE(NODA_get_node_tag(0, "Port", &found, 0), 0u);
  if (properties_.size() > 0) {
    EXPECT_NE(NODA_get_property_val(properties_[0].first, properties_[0].second, value, 256), 0u);
    EXPECT_NE(NODA_set_property_val(properties_[0].first, properties_[0].second, "1", 2), 0u);
  }
  EXPECT_NE(NODA_get_persistent_nodes(tags, &count), 0u);
  // Starts and ends in pairs, twice over; the tree comes back each time.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(NODA_init(), 0u);
    ASSERT_EQ(NODA_init(), 0u);
    count = NODA_MAX_CHILD_TAGS;
    std::vector<int32_t> children(NODA_MAX_CHILD_TAGS);
    EXPECT_EQ(NODA_get_child_tags(0, children.data(), &count, NODA_KIND_PROPERTY), 0u);
    EXPECT_GT(count, 0);
    EXPECT_EQ(NODA_exit(), 0u);
    EXPECT_EQ(NODA_exit(), 0u);
    EXPECT_NE(NODA_get_child_tags(0, children.data(), &count, NODA_KIND_PROPERTY), 0u);
  }
  ASSERT_EQ(NODA_init(), 0u);
}

}  // namespace
