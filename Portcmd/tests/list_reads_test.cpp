// The node and FCF list commands over the recording double: a list is
// asked once with its first room and once more with the count it reported;
// a count past any list's room is not allocated (another host's agent may
// answer any count) and the command prints its own allocation failure.
#include <algorithm>
#include <string>
#include <vector>

#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

class ListReads : public PortcmdTest {
 protected:
  size_t calls(const std::string& prefix) {
    return static_cast<size_t>(std::count_if(lib().calls.begin(), lib().calls.end(), [&](const std::string& c) {
      return c.rfind(prefix, 0) == 0;
    }));
  }
};

struct ListCommand {
  std::vector<std::string> args;
  bool converged;  // the port answers the converged FCoE feature
  const char* listCall;
  const char* noRoom;        // printed when the reported count gets no room
  const char* secondShort;   // printed when the second read is short again
};

const ListCommand kCommands[] = {
    {{"persistentbinding", kPortText, "c"}, false, "RM_GetPersistentBinding(",
     "\nERROR: PORTCMD_GetPersistentBinding: Unable to allocate buffer\n",
     "\nERROR: PORTCMD_GetPersistentBinding: RM_GetPersistentBinding call failed (7)\n"},
    {{"allnodeinfo", kPortText}, false, "RM_GetAllNodeInfoV2(",
     "\nERROR: PORTCMD_GetAllNodeInfo: Unable to allocate buffer\n",
     "\nERROR: PORTCMD_GetAllNodeInfo: RM_GetAllNodeInfo call failed (7)\n"},
    {{"getfcfinfo", kPortText}, false, "RM_GetFcfList(", "\nNot enough memory available to allocate FCF info list\n",
     "\nUnable to get FCF Information\n"},
    {{"getfcfinfo", kPortText}, true, "RM_CNA_FCOE_GetFcfList(",
     "\nNot enough memory available to allocate FCF info list\n", "\nUnable to get FCF Information\n"},
};

TEST_F(ListReads, AReportedCountIsAskedOnceMoreOnlyWhenItCanHaveRoom) {
  rmdouble::Port& port = addPort(kPort);
  for (const ListCommand& command : kCommands) {
    for (const uint32_t reported : {3u, 0x01000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(command.listCall + std::to_string(reported));
      port.features[403] = command.converged ? 1 : 0;
      port.listsReportMore = reported;
      lib().calls.clear();
      const RunResult r = run(command.args);
      const bool roomGiven = reported == 3;
      EXPECT_EQ(calls(command.listCall), roomGiven ? 2u : 1u);
      if (roomGiven) {
        EXPECT_NE(r.out.find(command.secondShort), std::string::npos) << r.out;
        EXPECT_EQ(r.code, 7);
      } else {
        EXPECT_NE(r.out.find(command.noRoom), std::string::npos) << r.out;
        EXPECT_EQ(r.code, 1);
      }
    }
  }
}

}  // namespace
}  // namespace portcmdtest
