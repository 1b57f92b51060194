// The eLUN information commands against the recording double: a status of
// the library is reported, only room that cannot be had ends them quietly.
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

class ELunInformation : public PortcmdTest {};

TEST_F(ELunInformation, TheLibrarysStatusIsReportedAndOnlyMissingRoomIsQuiet) {
  const struct {
    uint32_t status, rangesAsked;
    std::string out;
  } rows[] = {
      {8, 0, "\nERROR: PORTCMD_GetELunInformation: RM_GetELunInformation() Failed.\n"},
      {500, 0, "\nERROR: PORTCMD_GetELunInformation: RM_GetELunInformation() Failed.\n"},
      {7, 0x7FFFFFFF, ""},  // more ranges than any list holds
  };
  for (const auto& row : rows) {
    for (const char* command : {"geteluninformation", "getelunstatus"}) {
      SCOPED_TRACE(std::string(command) + " " + std::to_string(row.status));
      lib().elunStatus = row.status;
      lib().elunRangesAsked = row.rangesAsked;
      const RunResult r = run({command, "elun-1"});
      EXPECT_EQ(r.code, row.status == 7 ? 8 : static_cast<int>(row.status));
      EXPECT_EQ(r.out, row.out);
    }
  }
}

}  // namespace
}  // namespace portcmdtest
