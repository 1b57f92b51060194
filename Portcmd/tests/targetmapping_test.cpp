// targetmapping over the recording double: a LUN whose attribute list
// cannot be read is described from the target itself.
#include <string>

#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

class TargetMapping : public PortcmdTest {};

// Without its second argument each binding-support command prints the
// count error and its usage text, whose own empty line the "%s\n" follows.
TEST_F(TargetMapping, BindingSupportUsageTexts) {
  addPort(kPort);
  const struct {
    const char* command;
    std::string usage;
  } rows[] = {
      {"bindingsupport", "BindingSupport <WWPN> <Source>\n  Source: {C L}\n    C: Configuration\n    L: Live\n\n"},
      {"setbindingsupport",
       "SetBindingSupport <WWPN> <BindFlag>\n  BindFlag: {D P N A DA PA NA}\n    * D:  Enable binding by D_ID\n"
       "      P:  Enable binding by WWPN\n    * N:  Enable binding by WWNN\n    * A:  Enable binding by AUTOMAP\n"
       "      DA: Enable binding by D_ID and AUTOMAP\n      PA: Enable binding by WWPN and AUTOMAP\n"
       "      NA: Enable binding by WWNN and AUTOMAP\n      * = not available for Storport Miniport driver\n\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    const RunResult r = run({row.command, kPortText});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "\nERROR: Incorrect number of parameters\n\n" + row.usage + "\n");
  }
}

TEST_F(TargetMapping, ADiskWithoutLunAttributesIsAskedDirectly) {
  rmdouble::Port& port = addPort(kPort);
  port.targets = {{Wwn({0x50, 0, 0, 0x1f, 0x2b, 0, 0, 9}), Wwn({0x51, 0, 0, 0x1f, 0x2b, 0, 0, 9})}};
  port.lunAttributesStatus = 1;
  const std::string inquiry = std::string(8, '\0') + "KORVAT  SIMDISK         0001";
  port.inquiry.assign(inquiry.begin(), inquiry.end());
  port.lastLba = 2097151;  // 1 GB of 512-byte blocks
  const RunResult r = run({"targetmapping", kPortText});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(called("RM_GetLunAttributes(local,10:00:00:1f:2b:aa:bb:01)"));
  const std::string lun = "FCP LUN 00     : 0000 0000 0000 0000 \nSCSI OS Lun    : 0\n"
                          "Vendor ID      : KORVAT  \nProduct ID     : SIMDISK         \nProduct Version: 0001\n"
                          "Type           : 0\nSCSI Capacity  : 1.00 GB\nBlock Size     : 512 Bytes\n\n";
  ASSERT_GE(r.out.size(), lun.size());
  EXPECT_EQ(r.out.substr(r.out.size() - lun.size()), lun);
}

// A mapping reporting more targets than any port sees (another host's agent
// answering 7 with any count) is not grown to that count: the command ends
// with the allocation failure instead of the allocation taking the program.
TEST_F(TargetMapping, AMappingReportingMoreThanAnyPortSeesIsNotAllocated) {
  rmdouble::Port& port = addPort(kPort);
  for (const uint32_t reported : {0xFFFFFFFFu, 0x01000000u}) {
    SCOPED_TRACE(reported);
    port.listsReportMore = reported;
    const RunResult r = run({"targetmapping", kPortText});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\nERROR: PORTCMD_GetTargetMapping: Unable to allocate buffer\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("call failed"), std::string::npos) << r.out;
  }
}

// A target's REPORT LUNS list length is the target's word: one that claims
// more than any list holds (up to 2^32), none or a part entry neither
// grows the buffer past the largest list nor walks past what it holds.
TEST_F(TargetMapping, ReportLunsListLengthsAreBoundByTheBuffer) {
  struct Row {
    uint32_t claimed;
    size_t lunsShown;
  };
  rmdouble::Port& port = addPort(kPort);
  port.targets = {{Wwn({0x50, 0, 0, 0x1f, 0x2b, 0, 0, 9}), Wwn({0x51, 0, 0, 0x1f, 0x2b, 0, 0, 9})}};
  for (const Row& row : {Row{0, 0}, Row{13, 1}, Row{8, 1}, Row{0xFFFFFFF8u, 2047}, Row{0xFFFFFFFCu, 2047},
                         Row{0xFFFFFFFFu, 2047}, Row{0x7FFFFFF8u, 2047}}) {
    SCOPED_TRACE(row.claimed);
    port.reportLunsLength = row.claimed;
    port.reportLunsSizes.clear();
    const RunResult r = run({"targetmapping", kPortText});
    EXPECT_EQ(r.code, 0) << r.out.substr(0, 400);
    size_t shown = 0;
    for (size_t at = r.out.find("FCP LUN "); at != std::string::npos; at = r.out.find("FCP LUN ", at + 1)) ++shown;
    EXPECT_EQ(shown, row.lunsShown);
    for (const uint32_t size : port.reportLunsSizes) EXPECT_LE(size, 16384u);
  }
}

}  // namespace
}  // namespace portcmdtest
