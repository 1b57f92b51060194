// Tag names, the feature string table and the listed rule of Fibre Channel
// boards.
#include <gtest/gtest.h>

#include <string>

#include "core/FeatureTags.h"

namespace {

using core::CBoardFeatureRecord;

TEST(FeatureTagNames, NamedAndUnnamedTags) {
  EXPECT_STREQ(core::GetFeatureTagName(2), "fwdownload");
  EXPECT_STREQ(core::GetFeatureTagName(36), "secure mgmt");
  EXPECT_STREQ(core::GetFeatureTagName(400), "oskerlin");
  EXPECT_STREQ(core::GetFeatureTagName(458), "dynamic_dport_supported");
  for (uint32_t unnamed : {0u, 33u, 34u, 99u, 113u, 425u, 444u, 511u, 512u})
    EXPECT_STREQ(core::GetFeatureTagName(unnamed), "notfound") << unnamed;
}

TEST(FeatureStringTable, HasFiftySevenEntriesInFiveLists) {
  const auto& table = core::FeatureStringTable();
  EXPECT_EQ(table.size(), 57u);
  EXPECT_STREQ(table.back(), "EOF");
  const auto lists = core::BuildSubFeatureLists(table);
  ASSERT_EQ(lists.size(), 5u);
  EXPECT_EQ(lists[0].entries, std::vector<std::string>{"all"});
  EXPECT_EQ(lists[1].entries.size(), 16u);
  EXPECT_EQ(lists[2].entries.size(), 17u);
  EXPECT_EQ(lists[3].entries.size(), 18u);
  EXPECT_TRUE(lists[4].entries.empty());
}

struct Board {
  uint16_t devId = 0xF100;
  uint32_t family = 0xF100;
  uint16_t subDeviceId = 0;
  uint8_t drvType = 2;
};

struct Row {
  const char* name;
  Board board;
  uint32_t tag;
  uint8_t value;
};

class ListedRule : public ::testing::TestWithParam<Row> {};

TEST_P(ListedRule, Value) {
  static const auto lists = core::BuildSubFeatureLists(core::FeatureStringTable());
  const Row& row = GetParam();
  CBoardFeatureRecord r;
  r.m_DevId = row.board.devId;
  r.family = row.board.family;
  r.m_SubDeviceId = row.board.subDeviceId;
  r.m_drvType = row.board.drvType;
  EXPECT_EQ(core::ListedFeatureValue(lists, r, row.tag), row.value);
}

const Board kE180{0xE180, 0xE180};
const Board k0714{0x0714, 0x0714};
const Board kComstar{0xF100, 0xF100, 0, core::kDriverTypeComstar};
const Board kNoIds{0, 0};

INSTANTIATE_TEST_SUITE_P(
    Boards, ListedRule,
    ::testing::Values(
        Row{"e180_fwdownload", kE180, 2, 0}, Row{"e180_pciregs", kE180, 9, 2}, Row{"e180_quicktest", kE180, 7, 2},
        Row{"e180_posttest_not_listed", kE180, 8, 1}, Row{"d0714_bootfromsan", k0714, 3, 2},
        Row{"d0714_enablebfs", k0714, 31, 0}, Row{"d0714_reset", k0714, 1, 1},
        Row{"comstar_changewwn", kComstar, 4, 0}, Row{"comstar_vport", kComstar, 20, 1},
        Row{"unreadable_ids_take_the_e180_list", kNoIds, 2, 0},
        Row{"ceedownload_on_fe05", Board{0xFE05, 0xFE05}, 21, 1},
        Row{"ceedownload_elsewhere", Board{0xF100, 0xF100}, 21, 0},
        Row{"intloop_refused_by_subsystem", Board{0xFE00, 0xFE0D, 0xFE24}, 15, 0},
        Row{"intloop_other_subsystem", Board{0xFE00, 0xFE0D, 0xFE30}, 15, 1},
        Row{"portdisable_e10a", Board{0xE100, 0xE10A}, 32, 0}, Row{"enablebfs_e131", Board{0xE131, 0xE131}, 31, 0},
        Row{"posttest_16gb", Board{0xE200, 0xE200}, 8, 0}, Row{"wakeups_32gb", Board{0xE300, 0xE300}, 11, 0},
        Row{"secure_mgmt_tag_from_table", Board{}, 36, 1}, Row{"unnamed_tag", Board{}, 33, 255}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
