// exportsaninfo, nodareport and regmgmthost against the library double.
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

// Compared with the whole output of a refused run, so each blank and line end in it counts.
const std::string kSanUsage =
    "ExportSANInfo [format]\n    format: CSV for CSV format\n          : XML for XML format\n          : blank for XML "
    "format\nNote: The output may be redirected to a file with the '>' operator, else its output to the screen\n\n\n";

class HostReportsTest : public PortcmdTest {
 protected:
  // The one call of the library's operation 'name' the last run made.
  std::string callOf(const std::string& name) {
    // Empty when there was no such call, and "twice" when there were several, so comparing the
    // result with one expected call also proves that it was made exactly once.
    std::string found;
    for (const std::string& call : lib().calls) {
      // The bracket is part of the search, so an operation whose name merely begins with this one
      // is not counted.
      if (call.rfind(name + "(", 0) == 0) found = found.empty() ? call : "twice";
    }
    return found;
  }
};

TEST_F(HostReportsTest, ExportSanInfoChoosesItsFormatByThreeLetters) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* call;  // null: the usage, no call
  };
  // CSVX passes because its first three letters do, while xl is too short to match. No format at
  // all means XML, the 1 in the call. Naming another host brings the usage even with a valid
  // format.
  const Case cases[] = {
      {{"exportsaninfo"}, 0, "RM_GenerateSANReport(null,1)"},
      {{"exportsaninfo", "CSVX"}, 0, "RM_GenerateSANReport(null,0)"},
      {{"exportsaninfo", "xMl"}, 0, "RM_GenerateSANReport(null,1)"},
      {{"exportsaninfo", "xl"}, 4, nullptr},
      {{"exportsaninfo", "txt"}, 4, nullptr},
      {{"h=127.0.0.2", "exportsaninfo", "csv"}, 4, nullptr},
  };
  for (const Case& c : cases) {
    // Calls pile up over runs. Without this the second row would find the first row's call as well
    // and read "twice".
    lib().calls.clear();
    RunResult r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    if (c.call) {
      EXPECT_EQ(callOf("RM_GenerateSANReport"), c.call) << c.args.back();
    } else {
      EXPECT_EQ(r.out, kSanUsage) << c.args.back();
      EXPECT_FALSE(called("RM_GenerateSANReport")) << c.args.back();
    }
  }
  // A failing report ends the command with the library's own status.
  lib().sanReportStatus = 2;
  EXPECT_EQ(run({"exportsaninfo", "xml"}).code, 2);
}

TEST_F(HostReportsTest, NodaReportPassesItsSelectorAndExitsWithTheStatus) {
  lib().calls.clear();
  EXPECT_EQ(run({"nodareport", "2"}).code, 0);
  EXPECT_EQ(callOf("RM_NodaReport"), "RM_NodaReport(2,null)");
  lib().nodaReportStatus = 193;
  lib().calls.clear();
  // Without a selector the command passes 0, and the short spelling reaches the same operation.
  EXPECT_EQ(run({"nodarpt"}).code, 193);
  EXPECT_EQ(callOf("RM_NodaReport"), "RM_NodaReport(0,null)");
}

// The node tree is this host's: another host named with h= is refused
// before anything is asked; 127.0.0.1 is this host.
TEST_F(HostReportsTest, NodaReportOfAnotherHostIsRefused) {
  for (const char* word : {"nodareport", "nodarpt"}) {
    SCOPED_TRACE(word);
    lib().calls.clear();
    const RunResult r = run({"h=127.0.0.2", word, "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "\nERROR: This request is supported for local HBA's only.\n");
    EXPECT_FALSE(called("RM_NodaReport"));
    lib().calls.clear();
    EXPECT_EQ(run({"h=127.0.0.1", word, "1"}).code, 0);
    EXPECT_EQ(callOf("RM_NodaReport"), "RM_NodaReport(1,null)");
  }
}

TEST_F(HostReportsTest, RegMgmtHostRegistersOrRemoves) {
  RunResult r = run({"regmgmthost"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Error: must specify management host address.\n\nRegMgmtHost host_addr [unreg]\n\n\n");
  // A missing address is refused before the library is asked.
  EXPECT_FALSE(called("RM_RegisterMgmtHost"));

  struct Case {
    const char* second;  // null: none
    const char* call;
    const char* done;
  };
  // The word is matched in small letters or in capitals, not mixed: Unreg still registers. Longer
  // words that begin with it, such as unregister, remove.
  const Case cases[] = {
      {nullptr, "RM_RegisterMgmtHost(host1,0,0)", "registered"},
      {"Unreg", "RM_RegisterMgmtHost(host1,0,0)", "registered"},
      {"unregister", "RM_RegisterMgmtHost(host1,0,1)", "unregistered"},
      {"UNREG", "RM_RegisterMgmtHost(host1,0,1)", "unregistered"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"regmgmthost", "host1"};
    if (c.second) args.push_back(c.second);
    lib().calls.clear();
    r = run(args);
    EXPECT_EQ(r.code, 0) << c.call;
    EXPECT_EQ(callOf("RM_RegisterMgmtHost"), c.call);
    EXPECT_EQ(r.out, std::string("Successfully ") + c.done + " this host with management host\n");
  }
  // A failure prints two lines, the operation with its number and then the status with its text,
  // and the command exits with that same number.
  lib().registerMgmtHostStatus = 305;
  lib().statusTexts[305] = "Cannot register with self";
  r = run({"regmgmthost", "host1"});
  EXPECT_EQ(r.code, 305);
  EXPECT_EQ(r.out, "Error: RM_RegisterMgmtHost returned 305\n\nERROR: <305>: Cannot register with self\n");
}

}  // namespace
}  // namespace portcmdtest
