// The text report of the node tree over small engine-built trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cna/maltest/NodaReport.h"
#include "mal_fixture.h"

namespace {

using namespace maltest;
using namespace mal;

class ReportTest : public MalTreeTest {
 protected:
  // The report into a memory stream.
  std::string report(uint32_t limit, uint32_t* count) {
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    *count = Dump_NodaTree(limit, stream);
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
  }
  // ROOT holds no properties of its own here: a controller with two
  // properties and a port with one, and a second top group.
  void build() {
    NODA_Node* ctl = instance(root(), "Vandrel", 0);
    props(ctl, {{"SerialNumber", "KV0001"}, {"Model", "VK-T1"}});
    NODA_Node* port = group(ctl, "Port");
    prop(port, "State", "Enabled");
    group(root(), "Other");
  }
};

TEST_F(ReportTest, WholeTreeAndDepthLimit) {
  build();
  uint32_t count = 0;
  EXPECT_EQ(report(0, &count),
            "\n/ :\n"
            "\n/Vandrel0 :\n  SerialNumber=KV0001\n  Model=VK-T1\n"
            "\n/Vandrel0/Port :\n  State=Enabled\n"
            "\n/Other :\n");
  EXPECT_EQ(count, 7u);  // four groups, three properties
  EXPECT_EQ(report(1, &count), "\n/ :\n\n/Vandrel0 :\n\n/Other :\n");
  EXPECT_EQ(count, 1u + 0u + 2u);
}

// A line holds 76 - n characters of the value (n: the name's length);
// continuation lines start under the value's first character.
TEST_F(ReportTest, ValuesWrapAtBlanksUnderTheirFirstCharacter) {
  const std::string a65(65, 'a'), under(14, ' ');  // "Description": n = 11
  struct Row {
    const char* what;
    std::string name, value, lines;
  };
  const std::vector<Row> rows = {
      {"a value of the full width stays on one line", "Description", a65, "  Description=" + a65 + "\n"},
      {"an empty value", "Description", "", "  Description=\n"},
      {"one character more, without a blank, is cut", "Description", a65 + "b",
       "  Description=" + a65 + "\n" + under + "b\n"},
      {"a blank just past the width ends the full line", "Description", a65 + " next",
       "  Description=" + a65 + "\n" + under + "next\n"},
      {"a word longer than a line is cut where the line ends", "Description", "ab " + std::string(70, 'c'),
       "  Description=ab\n" + under + std::string(65, 'c') + "\n" + under + "ccccc\n"},
      {"a status message keeps its words whole", "Omnilect",
       "ERROR: NODA_get_property_val - get_last_status code=340, Error msg='Failed to get Omnilect parameter. "
       "Please check noda2d.log file for more information.'",
       "  Omnilect=ERROR: NODA_get_property_val - get_last_status code=340, Error\n"
       "           msg='Failed to get Omnilect parameter. Please check noda2d.log file\n"
       "           for more information.'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    NODA_Node* g = group(root(), "Wrap");
    prop(g, row.name.c_str(), row.value.c_str());
    uint32_t count = 0;
    EXPECT_EQ(report(0, &count), "\n/ :\n\n/Wrap :\n" + row.lines);
    for (size_t at = 0, end; (end = row.lines.find('\n', at)) != std::string::npos; at = end + 1)
      EXPECT_LE(end - at, 79u) << row.lines.substr(at, end - at);
    ASSERT_EQ(NODA_delete_node(g), 0);
  }
}

TEST_F(ReportTest, FailedReadsAndSecrets) {
  prop(root(), "Busy", "x");
  prop(root(), "Bad", "x");
  prop(root(), "TargetSecret", "TopSecret1234", NODA_NODE_SECRET);
  answer("Busy", {{14, 14, "Failed to execute command because adapter is in busy state."}});
  answer("Bad", {{6, 0, ""}});
  uint32_t count = 0;
  const std::string text = report(0, &count);
  EXPECT_EQ(text,
            "\n/ :\n"
            // at most 72 characters a line for a name of four
            "  Busy=ERROR: NODA_get_property_val - get_last_status code=14, Error\n"
            "       msg='Failed to execute command because adapter is in busy state.'\n"
            "  Bad=ERROR: NODA_get_property_val - noda_status=6 (Invalid Value)\n"
            "  TargetSecret=********\n");
  EXPECT_EQ(count, 4u);
}

TEST_F(ReportTest, NoStreamIsStandardOutput) {
  prop(root(), "A", "1");
  testing::internal::CaptureStdout();
  EXPECT_EQ(_IntNodaReport(0, nullptr), 2u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n/ :\n  A=1\n");
}

}  // namespace
