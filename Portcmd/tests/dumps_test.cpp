// The dump commands and xyzzy against the recording double: which dump a
// port's features choose and what each outcome prints, the host-wide
// commands' checks and texts, and what is refused before anything is sent.
#include "PortcmdTest.h"

namespace portcmdtest {
namespace {

const std::string kPerforming = std::string("\nPerforming dump on ") + kPortText + ".\n";
const std::string kOn = std::string("local,") + kPortText;
const std::string kNoPort = "local,00:00:00:00:00:00:00:00";
constexpr const char* kIncorrect = "\nERROR: Incorrect number of parameters\n\n";
constexpr const char* kDumpHelp = "\nDump <WWPN|MAC> [core [Options]]\n";
constexpr const char* kXyzzyHelp =
    "\nxyzzy <WWPN> <Cmd> <P1> <P2> <P3>\n    WWPN: World Wide Port Name of Object HBA\n    Cmd:  {Dump, DumpCfg}\n"
    "      Dump    Params: P1=Type, P2=ID/addr, P3=WordCount\n      DumpCfg Params: none\n\n";

class DumpCommands : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    port_ = &addPort(kPort);
    lib().statusTexts[251] = "Not supported by hardware";
    lib().statusTexts[5] = "Invalid WWN";
    lib().statusTexts[33] = "Dump failed";
  }
  // The dump calls the double recorded (features and WWN reads left out).
  std::vector<std::string> dumpCalls() {
    std::vector<std::string> out;
    for (const std::string& call : lib().calls)
      if (call.rfind("RM_Generate", 0) == 0 || call.rfind("RM_Retrieve", 0) == 0 || call.rfind("RM_Secret", 0) == 0 ||
          call.rfind("RM_GetDump", 0) == 0 || call.rfind("RM_SetDump", 0) == 0 || call.rfind("RM_DeleteDump", 0) == 0)
        out.push_back(call);
    return out;
  }
  RunResult runClean(const std::vector<std::string>& args) {
    lib().calls.clear();
    return run(args);
  }
  rmdouble::Port* port_ = nullptr;
};

// The kind word and the port's features choose the dump; its outcome
// decides the text and the exit status.
TEST_F(DumpCommands, FeaturesAndTheKindWordChooseTheDump) {
  struct Row {
    const char* what;
    std::map<uint32_t, uint32_t> features;
    std::vector<std::string> words;  // after the port
    std::map<std::string, uint32_t> statuses;
    std::string call;  // "" for no dump call
    int code;
    std::string out;
  };
  const std::string efdRam = "RM_GenerateEfdDump(" + kOn + ",1,0)";
  // What the simulated adapters can answer runs end to end in the lab
  // tests (Portcmd/tests/lab/dumps_test.cpp); these rows need feature
  // values or outcomes no simulated board gives (201 on a converged
  // function, a standard dump answering 247 or 33), or show the exact call.
  const std::vector<Row> rows = {
      {"standard dump selected by 201", {{201, 1}}, {}, {}, "RM_GenerateDump(" + kOn + ")", 0,
       kPerforming + "\nDump successful.\n"},
      {"extended, no standard dump: EFD from RAM", {{400, 1}, {424, 1}}, {}, {}, efdRam, 0,
       kPerforming + "\nDump successful.\n"},
      {"core options lower-cased, down becomes dead", {{400, 1}, {421, 1}, {430, 1}}, {"core", "LinkDown", "Quick"}, {},
       "RM_GenerateCoreDump(" + kOn + ",linkdead quick)", 0, kPerforming + "\nDump successful.\n"},
      {"adapter stopped after the dump", {{201, 1}}, {}, {{"RM_GenerateDump", 247}}, "RM_GenerateDump(" + kOn + ")",
       247,
       kPerforming +
           "\nDump successful. The specified adapter has been stopped.\nPlease reboot your system to restart the "
           "adapter.\n"},
      {"older adapter: a failed dump exits 1", {}, {}, {{"RM_GenerateDump", 33}}, "RM_GenerateDump(" + kOn + ")", 1,
       kPerforming + "\nERROR: Unable to produce dump files.\n.\nERROR: <33>: Dump failed\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    port_->features = row.features;
    lib().dumpStatus = row.statuses;
    std::vector<std::string> args = {"dump", kPortText};
    args.insert(args.end(), row.words.begin(), row.words.end());
    const RunResult r = runClean(args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(dumpCalls(), row.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.call});
  }
}

TEST_F(DumpCommands, RetentionCountIsCheckedBeforeItIsSent) {
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  const std::string range = "\nERROR: PORTCMD_SetRetentionCount: value must be between 1 and 20.";
  const std::string success = "\nPORTCMD_SetRetentionCount: Success\n";
  // The command keeps its own bound of 20, whatever a host would take.
  const std::vector<Row> rows = {
      {{"0"}, 1, range},
      {{"1"}, 0, success},
      {{"21"}, 1, range},
      {{"100000"}, 1, range},
      {{"4294967301"}, 1, range},  // 2^32 + 5
      {{"18446744073709551621"}, 1, range},
      // Not a number: neither the digits it begins with nor a port id
      // passes for a count.
      {{"12x"}, 1, range},
      {{"two"}, 1, range},
      {{kPortText}, 1, "\nERROR: Incorrect number of parameters\n\n\nSetRetentionCount [WWPN|MAC] <Count>\n"},
      {{"20"}, 0, success},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    std::vector<std::string> args = {"setretentioncount"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const RunResult r = runClean(args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
    const std::vector<std::string> sent = {"RM_SetDumpRetentionCount(" + kNoPort + "," + row.args.back() + ")"};
    EXPECT_EQ(dumpCalls(), row.code == 0 ? sent : std::vector<std::string>{});
  }
  const RunResult r = runClean({"getretentioncount", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_GetRetentionCount: Success\nRetentionCount = 20.\n");
  EXPECT_EQ(dumpCalls(), std::vector<std::string>{"RM_GetDumpRetentionCount(" + kNoPort + ")"})
      << "the port of a host-wide command is ignored";
}

TEST_F(DumpCommands, FolderCommands) {
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, uint32_t> statuses;
    int code;
    std::string out;
  };
  const std::string notSet =
      "\nERROR: The Dump Directory is not set. Use 'SetDumpDirectory' command to set the Dump Directory.";
  const std::vector<Row> rows = {
      {{"getdumpdirectory"}, {}, 0,
       "\nPORTCMD_GetDumpDirectory: Success\n\n Dump Directory = C:\\Program Files\\Korvat\\SVManager\\Dump\n"},
      {{"getdumpdirectory"}, {{"RM_GetDumpDirectoryA", 70}}, 70, notSet},
      {{"setdumpdirectory", "/dumps"}, {{"RM_SetDumpDirectory", 2}}, 2,
       "The 'SetDumpDirectory' command is not supported on this operating system.\n"},
      {{"setdumpdirectory", kPortText, "dumps"}, {{"RM_SetDumpDirectory", 27}}, 27,
       "\nERROR: PORTCMD_SetDumpDirectory: RM_SetDumpDirectory call failed. The specified directory "
       "['/vmfs/volumes/dumps'] cannot be opened.\n"},
      {{"deletedumpfiles", kPortText}, {}, 0, "\nPORTCMD_DeleteDumpFiles: Success\n"},
      {{"deletedumpfiles", kPortText}, {{"RM_DeleteDumpFiles", 70}}, 70, notSet},
      {{"deletedumpfiles", kPortText}, {{"RM_DeleteDumpFiles", 33}}, 33,
       "\nERROR: PORTCMD_DeleteDumpFiles: RM_DeleteDumpFiles call failed (33)\n\nERROR: <33>: Dump failed\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + std::to_string(row.code));
    lib().dumpStatus = row.statuses;
    const RunResult r = runClean(row.args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
  }
}

// Only names of the dump kinds are listed (extensions compared exactly);
// a list too small for the folder is asked again with room for all.
TEST_F(DumpCommands, FileNamesListOnlyDumpKinds) {
  lib().dumpFileNames = {"h_fc0_1.txt", "h_fc0_1.TXT", "h_fc0_1.log", "h_fc0_2.dmp", "notes", "h_fc0_3.core"};
  const RunResult r = runClean({"getdumpfilenames"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\nPORTCMD_GetDumpFileNames: Success\n\n1.   h_fc0_1.txt\n2.   h_fc0_2.dmp\n3.   h_fc0_3.core"
            "\n\nNo of Dump Files:   3\n");
  EXPECT_EQ(dumpCalls(), (std::vector<std::string>{"RM_GetDumpFileNames(" + kNoPort + ",4)",
                                                   "RM_GetDumpFileNames(" + kNoPort + ",6)"}));
}

// A names list reporting more room than any folder needs (another host's
// agent answering 191 with any count) is not grown to it: the command ends
// with the allocation failure and asks no more.
TEST_F(DumpCommands, FileNamesReportingMoreThanAnyFolderHoldsAreNotAllocated) {
  for (const uint32_t reported : {0xFFFFFFFFu, 0x00100000u}) {
    SCOPED_TRACE(reported);
    lib().dumpNamesReportMore = reported;
    const RunResult r = runClean({"getdumpfilenames"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "\nERROR: PORTCMD_GetDumpFileNames: Unable to allocate buffer\n");
    EXPECT_EQ(dumpCalls(), (std::vector<std::string>{"RM_GetDumpFileNames(" + kNoPort + ",4)"}));
  }
}

// Fetching a file needs another host; this host is refused before any call.
TEST_F(DumpCommands, FileOnlyFromAnotherHost) {
  addPort(Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x77}), "10.1.1.5");
  const std::string local =
      "\nERROR: GetDumpFile is not supported on the local host. You must use the 'h=' option to specify a remote "
      "host.\n";
  for (const char* host : {"", "h=localhost", "h=127.0.0.1"}) {
    SCOPED_TRACE(host);
    std::vector<std::string> args;
    if (*host) args.push_back(host);
    args.insert(args.end(), {"getdumpfile", "h_fc0_2.dmp"});
    const RunResult r = runClean(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, local);
    EXPECT_TRUE(dumpCalls().empty());
  }
  RunResult r = runClean({"h=10.1.1.5", "getdumpfile", "h_fc0_2.dmp"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_GetDumpFile: Success\n");
  EXPECT_EQ(dumpCalls(), std::vector<std::string>{"RM_GetDumpFile(10.1.1.5,00:00:00:00:00:00:00:00,h_fc0_2.dmp)"});
  lib().dumpStatus = {{"RM_GetDumpFile", 4}};
  lib().statusTexts[4] = "Invalid Parameter";
  r = runClean({"h=10.1.1.5", "getdumpfile", "..\\x"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nERROR: PORTCMD_GetDumpFile: RM_GetDumpFile call failed (4)\n\nERROR: <4>: Invalid Parameter\n");
  // A CIM host's transfer that fails names the port it runs on.
  lib().dumpStatus = {{"RM_GetDumpFile", 174}};
  lib().statusTexts[174] = "Error creating file";
  r = runClean({"h=10.1.1.5:5988", "m=cim", "u=admin", "p=Secret-3", "n=root/korvat", "getdumpfile", "h_fc0_2.dmp"});
  EXPECT_EQ(r.code, 174);
  EXPECT_EQ(r.out, "\nERROR: PORTCMD_GetDumpFile: RM_GetDumpFile call failed (174)\n\nERROR: <174>: Error creating file\n"
                   "The file transfer with a CIM host runs over HTTPS on port 443 (CimFilePort), not on the CIM port.\n");
}

// The advanced dump setters: the record or values each command hands the
// library (lower-cased words, unchanged fields as ffffffff), and what is
// refused before any call.
TEST_F(DumpCommands, AdvancedDumpSettersHandTheLibraryTheirWords) {
  const std::string module = "RM_Set_VK_EventLogConfigDataModule(" + kOn + ",";
  const std::string level = "RM_Set_VK_EventLogTraceLevel(" + kOn + ",";
  struct Row {
    std::vector<std::string> args;  // after the command and the port
    std::string call;               // "" for none
  };
  const std::vector<Row> rows = {
      {{"setadvanceddumpsettings", "module=NIC", "mode=RAM", "tracelevel=warnin"},
       module + "nic,ram,ffffffff,ffffffff,8)"},
      {{"setadvanceddumpsettings", "Module=iSCSI", "MODE=Uart", "portmask=3", "funcmask=a"},
       module + "iscsi,uart,3,a,-1)"},
      {{"setadvanceddumpsettings", "module=nic", "mode=ram", "tracelevel=warn"}, ""},
      {{"setadvanceddumpsettings", "module=nic", "mode=ram", "tracelevel=ALWAYSX"},
       module + "nic,ram,ffffffff,ffffffff,11)"},
      {{"setadvanceddumptracelevel", "tracelevel=Fatal", "RAM", "uart"}, level + "10,1,1,0,0)"},
      {{"setadvanceddumptracelevel", "tracelevel=info", "uart"}, level + "5,1,0,0,0)"},
      {{"setadvanceddumptracelevel", "tracelevel=info", "ram", "xyz"}, ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {row.args[0], kPortText};
    args.insert(args.end(), row.args.begin() + 1, row.args.end());
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    runClean(args);
    std::vector<std::string> sets;
    for (const std::string& call : lib().calls)
      if (call.rfind("RM_Set_VK_", 0) == 0) sets.push_back(call);
    EXPECT_EQ(sets, row.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.call});
  }
}

TEST_F(DumpCommands, XyzzyArguments) {
  struct Row {
    std::vector<std::string> words;  // after the port
    int code;
    std::string out;
    std::string call;
  };
  const std::string secret = "RM_SecretCommand(" + kOn + ",";
  const std::vector<Row> rows = {
      {{"dumpcfg"}, 1, std::string(kIncorrect) + kXyzzyHelp, ""},
      {{"DumpCfg", "x"}, 0, "", secret + "2,0,0,0)"},
      {{"dump", "1", "0x10"}, 1, std::string(kIncorrect) + kXyzzyHelp, ""},
      {{"dump", "1", "0x10", "0"}, 1, std::string("\nERROR: Bad Parameter Value\n\n") + kXyzzyHelp, ""},
      {{"dump", "1", "0x10", "-3"}, 1, std::string("\nERROR: Bad Parameter Value\n\n") + kXyzzyHelp, ""},
      {{"dumpall", "2", "0x10", "8"}, 0, "", secret + "1,2,16,8)"},
      {{"dump", "x", "12", "0x1f"}, 0, "", secret + "1,0,12,31)"},
      {{"peek", "1"}, 1, "\n Bad Command Token", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words[0] + " " + std::to_string(row.words.size()));
    std::vector<std::string> args = {"xyzzy", kPortText};
    args.insert(args.end(), row.words.begin(), row.words.end());
    const RunResult r = runClean(args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(dumpCalls(), row.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.call});
  }
}

}  // namespace
}  // namespace portcmdtest
