// The binding and node listings over the recording double: the count a
// listing answers with is not trusted for the second read's room.
#include <string>
#include <vector>

#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

class BindingListings : public PortcmdTest {
 protected:
  size_t calls(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& call : lib().calls) n += call.rfind(prefix, 0) == 0;
    return n;
  }
};

// Another host's agent may answer 7 with any total; the listing is grown
// once to that total only while it is a size a port's list can have, and
// otherwise ends with its allocation failure instead of the allocation
// taking the program.
TEST_F(BindingListings, ATotalNoPortHasIsNotAllocated) {
  rmdouble::Port& port = addPort(kPort);
  const struct {
    std::vector<std::string> args;
    const char* refusal;
  } commands[] = {
      {{"persistentbinding", kPortText, "c"}, "\nERROR: PORTCMD_GetPersistentBinding: Unable to allocate buffer\n"},
      {{"allnodeinfo", kPortText}, "\nERROR: PORTCMD_GetAllNodeInfo: Unable to allocate buffer\n"},
  };
  for (const auto& c : commands) {
    for (const uint32_t reported : {0xFFFFFFFFu, 0x01000000u}) {
      SCOPED_TRACE(c.args[0] + " " + std::to_string(reported));
      port.listsReportMore = reported;
      const RunResult r = run(c.args);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.out.find(c.refusal), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("call failed"), std::string::npos) << r.out;
    }
  }
  // A total a port can have is read after one regrowth.
  port.listsReportMore = 0;
  port.targets = {{Wwn({0x50, 0, 0, 0x1f, 0x2b, 0, 0, 9}), Wwn({0x51, 0, 0, 0x1f, 0x2b, 0, 0, 9})},
                  {Wwn({0x50, 0, 0, 0x1f, 0x2b, 0, 0, 10}), Wwn({0x51, 0, 0, 0x1f, 0x2b, 0, 0, 10})}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.args[0]);
    lib().calls.clear();
    const RunResult r = run(c.args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Port WWN       : 50:00:00:1F:2B:00:00:0A\n"), std::string::npos) << r.out;
    EXPECT_EQ(calls(c.args[0] == "allnodeinfo" ? "RM_GetAllNodeInfoV2(" : "RM_GetPersistentBinding("), 2u);
  }
}

}  // namespace
}  // namespace portcmdtest
