// Priority groups of the default lab's converged FCoE function over the
// real library: the assignment checks of setdcbpriority, the bandwidth
// checks of setcnapgbw, and the table getpginfo prints afterwards.
#include "PortcmdLab.h"

namespace portcmdtest {
namespace {

class PriorityGroups : public PortcmdLab {
 protected:
  std::string port() const { return PortWwn(kCna0Fcoe0); }
  RunResult priorities(std::vector<std::string> values) {
    values.insert(values.begin(), {"setdcbpriority", port()});
    return run(values);
  }
};

TEST_F(PriorityGroups, AssignmentChecks) {
  struct Case {
    std::vector<std::string> values;  // PFC, PG0-PG7
    int code;
    std::string out;
  };
  const Case cases[] = {
      {{"3", "3", "0,1,2", "-", "-", "-", "-", "-", "-"}, 4,
       "\nERROR: All priorities 0-7 must be assigned to a priority group (PG0-PG7).\n"},
      {{"3", "3,4", "0,1,2,5,6,7", "-", "-", "-", "-", "-", "-"}, 4,
       "\nERROR: PG0's priorities must be either a single PFC priority or non-PFC priorities.\n"},
      {{"9", "3", "0,1,2,4,5,6,7", "-", "-", "-", "-", "-", "-"}, 4,
       "\nERROR: Invalid PFC priority. Valid range is 0 to 7"},
      {{"1,2,3", "1", "2", "3", "0,4,5,6,7", "-", "-", "-", "-"}, 4,
       "\nERROR: Only two PFC priorities can be configured on this port.\n"},
      {{"3", "3", "0,1,2,4,5,6,8", "-", "-", "-", "-", "-", "-"}, 4, "\nERROR: Invalid priority for PG1 (must be 0-7).\n"},
      {{"3", "3", "0,1,2,4,5,6,7", "7", "-", "-", "-", "-", "-"}, 4,
       "\nERROR: Priority groups 1 and 2 have duplicate priorities.\n"},
      {{"3", "3", "0,1,2,4,5,6,7", "-", "-", "-", "-", "-", "-", "-"}, 4,
       "\nERROR: PG15 cannot be specified on this port or current port configuration.\n\n"},
      {{"3", "3", "0,1,2,4,5,6,7", "-", "-", "-", "-", "-", "-"}, 0,
       "\nSuccessfully set port's PFC and priority group priorities.\n"
       "These settings will only be used when not provided by the switch.\n"
       "If necessary, update any protocol priorities to align with new PFC and PG settings.\n"
       "\nWarning: Update PG bandwidths for PGs assigned priorities, but 0 bandwidth.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values[0] + " " + c.values[1] + " " + c.values[2]);
    const RunResult r = priorities(c.values);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(PriorityGroups, Bandwidths) {
  struct Case {
    std::vector<std::string> values;
    int code;
    std::string out;
  };
  const Case cases[] = {
      {{"50", "50", "10", "0", "0", "0", "0", "0"}, 4,
       "\nERROR: Bad bandwidth values specified. All bandwidths must add up to 100%\n"},
      {{"12a", "50", "0", "0", "0", "0", "0", "38"}, 4, "\nERROR: Bad bandwidth value specified for PG0"},
      {{"0", "101", "0", "0", "0", "0", "0", "0"}, 4, "\nERROR: Bandwidth for PG1 must be between 0 to 100."},
      {{"50", "50", "0", "0", "0", "0", "0", "0"}, 0,
       "\nSuccessfully set priority group bandwidths.\n"
       "These bandwidths will only be used when not provided by the switch.\n"
       "\nWarning: Update priorities for the PGs assigned bandwidth, but no priorities.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values[0] + " " + c.values[1] + " " + c.values[2]);
    std::vector<std::string> args = {"setcnapgbw", port()};
    args.insert(args.end(), c.values.begin(), c.values.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
  }
  ASSERT_EQ(run({"setdcbpriority", port(), "3", "3", "0,1,2,4,5,6,7", "-", "-", "-", "-", "-", "-"}).code, 0);
  const RunResult r = run({"getpginfo", port()});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\n Max Configurable PGs\t\t: 8\n\n PGID\t\tBandwidth%\tPriority-Membership\n"
                       " ----\t\t----------\t------------------\n"
                       " 0\t\t50\t\t3\n 1\t\t50\t\t0,1,2,4,5,6,7\n 2\t\t0\t\t-\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace portcmdtest
