#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FakeFlashFs.h"
#include "access/FlashObjectCommand.h"
#include "access/HiddenCommands.h"
#include "access/SliConfig.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"

namespace {

using namespace kvtaccess;
using plat::reg::Hive;

void SetAdministrator(bool yes) { plat::reg::setDword(Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", yes); }

// A 16Gb chip board with a flash file system, an install folder and an
// administrator caller.
class ObjectTestCommand : public ::testing::Test {
 protected:
  accesstest::FakeCore core;
  accesstest::FakeZdl zdl;
  accesstest::FakeFlashFs ffs;
  void SetUp() override {
    ffs.attach(zdl);
    ffs.objects["/prg/srb.prg"] = std::vector<uint8_t>(2048, 0x42);
    ffs.objects["/vpd/fc_pf.vpd"] = std::vector<uint8_t>(512, 0x11);
    ffs.objects["/dbg/empty.bin"] = {};
    plat::reg::setString(Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, plat::kDefaultInstallFolder);
    SetAdministrator(true);
  }
  // Runs a sub-command and returns what it printed.
  std::string run(uint32_t sub, const char* p1 = nullptr, const char* p2 = nullptr, uint32_t* status = nullptr,
                  const char* p3 = nullptr) {
    std::string out;
    testing::internal::CaptureStdout();
    const uint32_t s = DoObjectTestCommand(core.boards[0].wwn, sub, p1, p2, p3, nullptr, nullptr, out);
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "the caller prints the command's text";
    if (status) *status = s;
    return out;
  }
  std::filesystem::path installed(const std::string& relative) {
    return plat::hostPath(std::string(plat::kDefaultInstallFolder) + relative);
  }
};

TEST_F(ObjectTestCommand, CountPrintsTheNameWithOneLeadingSlash) {
  uint32_t status = 9;
  EXPECT_EQ("ObjectCount for /vpd is 1\n", run(1, "vpd", nullptr, &status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ("ObjectCount for /prg is 1\n", run(1, "/prg"));
}

TEST_F(ObjectTestCommand, ListingPrintsTheEntriesOfADirectory) {
  uint32_t status = 9;
  EXPECT_EQ(
      "/prg directory object count: 1\n\n"
      "\t/prg/srb.prg:\tType: 0x0 (Normal)    bytes: 2048    \tRevName: rev1\n",
      run(4, "/prg", nullptr, &status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ("/nodir directory object count: 0\n\nError: Cannot find object: /nodir\n", run(4, "/nodir", nullptr, &status));
  EXPECT_EQ(3u, status);
  ffs.objects.clear();
  ffs.objects["/empty/x/y"] = {1, 2, 3, 4};  // "/empty" exists, with no objects of its own
  EXPECT_EQ("/empty directory object count: 0\n\n", run(4, "/empty", nullptr, &status));
  EXPECT_EQ(0u, status);
}

TEST_F(ObjectTestCommand, NameChecksOfTheObjectSubCommands) {
  const std::string n103(103, 'n');
  uint32_t status = 0;
  EXPECT_EQ("Error: ObjectName too big, limit 103\n", run(4, n103.c_str(), nullptr, &status));
  EXPECT_EQ(4u, status);
  EXPECT_EQ("Error reading " + n103 + ": status 4\n", run(1, n103.c_str(), nullptr, &status)) << "the list command refuses it";
  EXPECT_EQ(4u, status);
  EXPECT_EQ("Error:  Invalid ObjectName\nSyntax: Portcmd KorsitTest <wwpn> 1 <ObjectName>\n", run(1, ""));
  EXPECT_EQ("Error:  Invalid ObjectName\nSyntax: Portcmd KorsitTest <wwpn> 4 <ObjectName>\n", run(4));
  EXPECT_EQ("Error:  ObjectName not specified\nSyntax: Portcmd KorsitTest <wwpn> 7 <ObjectName>\n", run(7));
  EXPECT_EQ(
      "Error:  ObjectName not specified\nSyntax: Portcmd KorsitTest <wwpn> 5 <ObjectName> <Output FileName>\n",
      run(5));
  EXPECT_EQ("Error:  Output FileName not specified\nSyntax: Portcmd KorsitTest <wwpn> 5 <ObjectName> <Output FileName>\n",
            run(5, "/prg/srb.prg", ""));
  EXPECT_EQ("Error:  Input FileName not specified\nSyntax: Portcmd KorsitTest <wwpn> 6 <ObjectName> <Input FileName>\n",
            run(6, "/prg/srb.prg"));
  EXPECT_EQ("Error: ObjectName too big, limit 103\n", run(2, std::string(104, 'x').c_str(), nullptr, &status));
  EXPECT_TRUE(zdl.calls.empty()) << "every name was refused before anything was sent";
}

TEST_F(ObjectTestCommand, SizeTableListsOnlyTheObjectsFound) {
  uint32_t status = 9;
  EXPECT_EQ("Size\t\tName\n2048     \t/prg/srb.prg\n512      \t/vpd/fc_pf.vpd\n\n", run(3, nullptr, nullptr, &status));
  EXPECT_EQ(0u, status);
  ffs.objects.clear();
  EXPECT_EQ("Size\t\tName\n\n", run(3, nullptr, nullptr, &status));
  EXPECT_EQ(0u, status);
}

TEST_F(ObjectTestCommand, ReadToFileWritesIntoTheDumpFolder) {
  uint32_t status = 9;
  EXPECT_EQ(
      "Output FileName: srb.bin\nObjectName: /prg/srb.prg\nObjectSize: 2048 bytes\n2048 bytes read\n2048 bytes "
      "written\n",
      run(5, "/prg/srb.prg", "srb.bin", &status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ(2048u, std::filesystem::file_size(installed("Dump\\srb.bin")));
  EXPECT_EQ(
      "Output FileName: empty.bin\nObjectName: /dbg/empty.bin\nObjectSize: 0 bytes\n0 bytes read\n0 bytes written\n",
      run(5, "/dbg/empty.bin", "empty.bin", &status));
  EXPECT_EQ(0u, status);
  EXPECT_TRUE(std::filesystem::exists(installed("Dump\\empty.bin")));
  EXPECT_EQ(0u, std::filesystem::file_size(installed("Dump\\empty.bin")));
}

// The copy is readable by its owner only, whatever the umask, also where an
// older file open to every account stood; a link at the name is never
// written through.
TEST_F(ObjectTestCommand, ReadToFileLeavesAnOwnerOnlyFileAndFollowsNoLink) {
  const std::filesystem::path copy = installed("Dump\\srb.bin");
  const std::filesystem::path elsewhere = plat::hostPath("C:\\elsewhere.bin");
  struct Row {
    const char* what;
    std::function<void()> arrange;
    uint32_t status;
  };
  const Row rows[] = {
      {"a new file", [] {}, 0},
      {"an older file open to all",
       [&] {
         std::ofstream(copy) << "older";
         std::filesystem::permissions(copy, std::filesystem::perms::all);
       },
       0},
      {"a link to a file elsewhere", [&] { std::filesystem::create_symlink(elsewhere, copy); }, 1},
  };
  const mode_t umaskBefore = ::umask(0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::error_code ec;
    std::filesystem::create_directories(copy.parent_path(), ec);
    std::filesystem::remove(copy, ec);
    std::filesystem::create_directories(elsewhere.parent_path(), ec);
    std::ofstream(elsewhere) << "elsewhere";
    row.arrange();
    uint32_t status = 9;
    run(5, "/prg/srb.prg", "srb.bin", &status);
    EXPECT_EQ(row.status, status);
    EXPECT_EQ(9u, std::filesystem::file_size(elsewhere)) << "the file a link names is untouched";
    if (row.status != 0) continue;
    struct stat st {};
    ASSERT_EQ(0, ::lstat(copy.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(2048u, std::filesystem::file_size(copy));
  }
  ::umask(umaskBefore);
}

TEST_F(ObjectTestCommand, FileNamesMustBePlainNames) {
  // "." names the folder itself: refused like the agent refuses it.
  for (const char* bad :
       {"..\\..\\etc\\passwd", "C:\\Windows\\x.bin", "sub/x.bin", "a..b", "D:x", ".", "..", "tab\tx"}) {
    uint32_t status = 0;
    const std::string out = run(5, "/prg/srb.prg", bad, &status);
    EXPECT_EQ(4u, status) << bad;
    EXPECT_NE(std::string::npos, out.find("must be a plain file name")) << bad;
    run(6, "/prg/srb.prg", bad, &status);
    EXPECT_EQ(4u, status) << bad;
  }
  EXPECT_TRUE(zdl.calls.empty());
}

TEST_F(ObjectTestCommand, WriteFromFileReportsAResetOrRebootNeed) {
  const auto file = installed("Korvat Repository\\fw.img");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(4096, 'F');
  uint32_t status = 9;
  EXPECT_EQ("Input FileName: fw.img\nObjectName: /prg\n", run(6, "/prg", "fw.img", &status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ(4096u, ffs.objects["/prg"].size());
  ffs.changeStatus = 2;
  EXPECT_EQ("Input FileName: fw.img\nObjectName: /prg\nError writing /prg: status -1507328\n",
            run(6, "/prg", "fw.img", &status));
  EXPECT_EQ(ERROR_RESET_REQUIRED, status);
  ffs.changeStatus = 1;
  EXPECT_EQ("Input FileName: fw.img\nObjectName: /prg\nError writing /prg: status -1572864\n",
            run(6, "/prg", "fw.img", &status));
  EXPECT_EQ(ERROR_REBOOT_REQUIRED, status);
  EXPECT_EQ("Input FileName: none.img\nObjectName: /prg\nError writing /prg: status 200\n",
            run(6, "/prg", "none.img", &status));
}

TEST_F(ObjectTestCommand, DeletePrintsItsNameAndFailures) {
  uint32_t status = 9;
  EXPECT_EQ("Deleting ObjectName: /vpd/fc_pf.vpd\n", run(7, "/vpd/fc_pf.vpd", nullptr, &status));
  EXPECT_EQ(0u, status);
  EXPECT_EQ("Deleting ObjectName: /vpd/fc_pf.vpd\nError: Cannot find object: /vpd/fc_pf.vpd\n",
            run(7, "/vpd/fc_pf.vpd", nullptr, &status));
  EXPECT_EQ(3u, status);
}

TEST_F(ObjectTestCommand, DiagnosticSubCommandsCheckTheirNumbers) {
  uint32_t status = 0;
  EXPECT_EQ("Error: p1(Bits) must be 0x01 - 0x0F \n", run(9, "0x10", nullptr, &status));
  EXPECT_EQ(4u, status);
  EXPECT_EQ("Error: p1(Bits) must be 0x01 - 0x0F \n", run(9, "0", nullptr, &status));
  EXPECT_TRUE(zdl.calls.empty());
  run(9, "0x0F", nullptr, &status);
  run(9, "15", nullptr, &status);
  EXPECT_EQ(2u, [&] {
    size_t n = 0;
    for (const auto& c : zdl.calls) n += c.opcode() == FCOE_SET_LINK_DIAG_STATE;
    return n;
  }());
  EXPECT_EQ("Error: p1(Mode) must be 0; p2(Stop) must be 0 or 1\n", run(10, nullptr, "2", &status));
  EXPECT_EQ(4u, status);
  zdl.calls.clear();
  run(10, nullptr, nullptr, &status, "p3 is ignored");
  ASSERT_FALSE(zdl.calls.empty());
  EXPECT_EQ(FCOE_SET_DPORT_MODE, zdl.calls.back().opcode());
  EXPECT_EQ(kDPortStartStop << 1, accesstest::Le32(&zdl.calls.back().mailbox[24 + 16]));
}

TEST_F(ObjectTestCommand, DPortResultsPrintAtMost32Phases) {
  zdl.v2 = [](uint8_t* b, uint32_t) {
    uint8_t* h = b + 24;
    if (h[0] != FCOE_GET_DPORT_RESULTS) return 0;
    h[16] = 1;
    h[17] = 40;
    accesstest::PutLe32(h + 20, 0x10);
    accesstest::PutLe32(h + 24, 0x20);
    h[28] = 0x30;
    h[30] = 0x40;
    accesstest::PutLe32(h + 32, 0x00000201);                // phase 2, result 1
    accesstest::PutLe32(h + 36, 0x55);
    accesstest::PutLe32(h + 44, 0x00010302);                // error flag
    accesstest::PutLe32(h + 48, 7);
    accesstest::PutLe32(h + 52, 8);
    return 0;
  };
  uint32_t status = 9;
  const std::string out = run(11, nullptr, nullptr, &status);
  EXPECT_EQ(0u, status);
  const std::string head =
      "\nFCOE_GET_DPORT_RESULTS: Success\n\n"
      "BuffersRequired:   40\nFrameSize:         30\nLinkDistance:      20\nNumPhases:         28\n"
      "OverallTestResult: 1\nRoundTripLatency:  10\n\n"
      "Pass Err Phase PhaseResult PhaseLatency LocDetErrs RemDetErrs\n"
      "---- --- ----- ----------- ------------ ---------- ----------\n"
      "   0   0     2           1           55\n"
      "   1   1     3           2                       7          8\n";
  EXPECT_EQ(head, out.substr(0, head.size()));
  size_t lines = 0;
  for (char c : out.substr(head.size())) lines += c == '\n';
  EXPECT_EQ(30u, lines) << "32 phase lines in all";
  zdl.v2 = [](uint8_t* b, uint32_t) {
    b[24 + 4] = 1;
    return 0;
  };
  EXPECT_EQ("FCOE_GET_DPORT_RESULTS: Error\n", run(11, nullptr, nullptr, &status));
  EXPECT_EQ(148u, status);
}

TEST_F(ObjectTestCommand, RefusalsPrintNothing) {
  uint32_t status = 0;
  EXPECT_EQ("", run(12, "/prg", nullptr, &status));
  EXPECT_EQ(4u, status);
  UpperServices upper;
  upper.dumpForceFfsDump = [](uint32_t) { return 0; };
  InstallUpperServices(upper);
  EXPECT_EQ("", run(8, nullptr, nullptr, &status));
  EXPECT_EQ(0u, status);
  core.boards[0].family = 0xE300;
  core.Publish();
  EXPECT_EQ("", run(1, "/prg", nullptr, &status));
  EXPECT_EQ(2u, status) << "not a flash-object board";
  core.boards[0].family = kObjTestFamilyB;
  core.Publish();
  const uint8_t stranger[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string out;
  EXPECT_EQ(2u, DoObjectTestCommand(stranger, 1, "/prg", nullptr, nullptr, nullptr, nullptr, out));
  EXPECT_EQ("", out);
  EXPECT_TRUE(zdl.calls.empty());
}

TEST_F(ObjectTestCommand, OnlyAnAdministratorAndOverTheRemoteRouteOnlyWithSecureManagement) {
  uint32_t status = 0;
  SetAdministrator(false);
  EXPECT_EQ("", run(1, "/prg", nullptr, &status));
  EXPECT_EQ(2u, status);
  SetAdministrator(true);
  {
    ScopedRemoteRequest remote;
    EXPECT_EQ("", run(1, "/prg", nullptr, &status));
    EXPECT_EQ(2u, status);
    plat::reg::setDword(Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 1);
    EXPECT_EQ("ObjectCount for /prg is 1\n", run(1, "/prg", nullptr, &status));
    EXPECT_EQ(0u, status);
    plat::reg::setDword(Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 0);
  }
  EXPECT_EQ("ObjectCount for /prg is 1\n", run(1, "/prg", nullptr, &status));
}

TEST(ObjectTestNumbers, DecimalOrHexadecimal) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"15", 15}, Case{"0x0F", 15}, Case{"0X10", 16},
                        Case{"abc", 0}, Case{"7z", 7}, Case{"0x", 0}})
    EXPECT_EQ(c.value, ObjTestNumber(c.text)) << (c.text ? c.text : "(null)");
}

}  // namespace
