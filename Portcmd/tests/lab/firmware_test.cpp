// reset, download, the switch queries and the hidden test commands over
// the real library and the default lab.
#include <string>
#include <vector>

#include "PortcmdLab.h"
#include "plat/eventlog.h"

namespace portcmdtest {
namespace {

class FirmwareCommands : public PortcmdLab {};

TEST_F(FirmwareCommands, ResetOfALocalPort) {
  const std::string port = PortWwn(kFc1Port0);
  const RunResult r = run({"reset", port});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nReset HBA " + port + "\n\n");
}

TEST_F(FirmwareCommands, DownloadRefusals) {
  const std::string port = PortWwn(kFc1Port0);
  RunResult r = run({"download", port});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out,
            "\nERROR: Incorrect number of parameters\n\n"
            "Download <WWPN|MAC> <Filename>\n  WWPN     : World Wide Port Name of FC/FCoE port\n"
            "  MAC      : MAC address of iSCSI or NIC Port\n  Filename : Firmware pathname\n\n\n");
  r = run({"download", port, "C:\\images\\none.all"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nDownloading C:\\images\\none.all to hba " + port +
                       "\n\n\nERROR: Firmware file \"C:\\images\\none.all\" not found\n");
  // The failure goes to this host's event log: the port, the file, the
  // status and its text, and the secure-download note (none here).
  std::vector<plat::evt::Record> failures;
  for (const plat::evt::Record& e : plat::evt::readLog())
    if (e.eventId == 0xC0000A07u) failures.push_back(e);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].type, 1u);
  EXPECT_EQ(failures[0].strings,
            (std::vector<std::string>{port, "C:\\images\\none.all", "178", "File not found.", ""}));
}

TEST_F(FirmwareCommands, SwitchQueriesAreNotSupported) {
  const std::string port = PortWwn(kFc0Port0);
  EXPECT_EQ(run({"issesprocess", port}).out, "\nRM_IsSesProcess: status=FALSE\n");
  EXPECT_EQ(run({"isdefaultsespassword", port}).out, "\nRM_IsDefaultSesPassword: status=FALSE\n");
  const RunResult r = run({"getswitchconfigparams", port});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "RM_GetSwitchConfigParams call failed (2)\n");
}

// The command line checks the code and the count only.
TEST_F(FirmwareCommands, HiddenTestCommandArguments) {
  const std::string port = PortWwn(kFc1Port0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"maltest", "x", "999"}, "\n\nERROR: Bad Parameter Value\n\n"},
      {{"maltest", "x", "21"}, "\n\nERROR: Incorrect number of parameters\n\n"},
      {{"maltest", "x"}, "\nERROR: Incorrect number of parameters\n\n"},
      {{"maltest", "x", "402", "1", "2", "3", "4"}, "\n\nERROR: Incorrect number of parameters\n\n"},
      {{"korsittest", port, "12"}, "\n\nERROR: Bad Parameter Value\n\n"},
      {{"korsittest", port, "10", "1"}, "\n\nERROR: Incorrect number of parameters\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2 % c.args.size()]);
    const RunResult r = run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.substr(0, std::string(c.message).size()), c.message);
    const std::string help = c.args[0] == "maltest" ? "\nPortcmd MalTest Syntax:\n" : "\nSyntax: Portcmd KorsitTest";
    EXPECT_EQ(r.out.substr(std::string(c.message).size(), help.size()), help);
  }
}

// Run to their operation: maltest reads a controller's event log by the
// tag its enumeration printed; korsittest hands the object-size operation
// its empty object name, which the operation itself refuses. The library
// prints on the console.
TEST_F(FirmwareCommands, HiddenTestCommandsRunTheirOperation) {
  RunResult r = runProgram({"maltest", "x", "1"});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string marker = "Instance=0, Tag=";
  const size_t at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string tag = r.out.substr(at + marker.size(), r.out.find('\n', at) - at - marker.size());
  r = runProgram({"maltest", "x", "21", tag});
  EXPECT_EQ(r.out.rfind("\nEvent Log\n", 0), 0u) << r.out;
  // 402 takes six parameters (the tag, the trace level and the UART, RAM,
  // NVRAM and TFTP flags); a seventh is dropped, not refused. Only the
  // RAM modes take the level.
  r = runProgram({"maltest", "x", "402", tag, "16", "0", "1", "0", "0", "extra"});
  EXPECT_EQ(r.out, "\n\nPortcmd Success\n\n") << r.out;
  EXPECT_EQ(r.code, 0);
  r = runProgram({"maltest", "x", "400", tag});
  EXPECT_NE(r.out.find("Mode: UART,\tPortMask: 0x3, FuncMask: 0xFF, TrcLev: 1.\n"
                       "Mode: RAM,\tPortMask: 0x3, FuncMask: 0xFF, TrcLev: 16.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("TrcLev: 4."), std::string::npos) << r.out;
  r = runProgram({"korsittest", PortWwn(kFc1Port0), "2"});
  EXPECT_EQ(r.out, "\nError:  ObjectName not specified\nSyntax: Portcmd KorsitTest <wwpn> 2 <ObjectName>\n\n"
                   "ERROR: <4>: Invalid Argument\n\n");
  EXPECT_EQ(r.code, 4);
}

}  // namespace
}  // namespace portcmdtest
