// The text report of the node tree over small engine-built trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

TEST_F(ReportTest, ValuesWrapUnderTheirFirstCharacter) {
  const std::string name = "Description";  // n = 11: 65 characters a line
  prop(root(), name.c_str(), std::string(65, 'a').c_str());
  prop(root(), "Long", "");
  uint32_t count = 0;
  std::string text = report(0, &count);
  EXPECT_EQ(text, "\n/ :\n  Description=" + std::string(65, 'a') + "\n  Long=\n");
  NODA_set_child_value(root(), "Description", "%s", std::string(66, 'b').c_str());
  text = report(0, &count);
  EXPECT_EQ(text, "\n/ :\n  Description=" + std::string(65, 'b') + "\n" + std::string(14, ' ') + "b\n  Long=\n");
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
            // 72 characters a line for a name of four
            "  Busy=ERROR: NODA_get_property_val - get_last_status code=14, Error msg='Faile\n"
            "       d to execute command because adapter is in busy state.'\n"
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
