// listhbas: the port blocks, the filters and the host listings.
#include <cstring>
#include <fstream>

#include "PortcmdTest.h"
#include "base/CimScramble.h"
#include "plat/host.h"

namespace portcmdtest {
namespace {

HBA_info2_V4 Record(HBA_WWN port, uint32_t flags, const char* model) {
  HBA_info2_V4 r{};
  r.PortWWN = port;
  r.NodeWWN = port;
  r.NodeWWN.wwn[0] = 0x20;
  r.FabricName = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0x00, 0x00, 0x01});
  r.nFlags = 0x8000fe05;
  std::strcpy(r.cName, "KVTHOST");
  std::strcpy(r.cMfg, "Korvat");
  std::strcpy(r.cModel_ID, model);
  std::strcpy(r.SerialNumber, "SN001");
  std::strcpy(r.PortNumber, "0");
  r.CnaPortNumber = -1;
  r.PciFuncNumber = 0;
  r.Flags = flags;
  r.PciBusNumber = 4;
  return r;
}

const HBA_WWN kFc = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x01});
const HBA_WWN kNvme = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x02});
const HBA_WWN kNic = Wwn({0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03, 0x00, 0x00});
const HBA_WWN kIscsi = Wwn({0x00, 0x1f, 0x2b, 0x01, 0x02, 0x05, 0x02, 0x00});
const HBA_WWN kRoce = Wwn({0x00, 0x1f, 0x2b, 0x01, 0x02, 0x07, 0x00, 0x00});
const HBA_WWN kFcoe = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0x01, 0x02, 0x09});

class ListHbasTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    addBoard(0, Record(kFc, RM_INFO_FLAG_FE05, "KV12002"));
    addBoard(1, Record(kNvme, RM_INFO_FLAG_NVME, "KV32002"));
    HBA_info2_V4 nic = Record(kNic, RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_NIC, "KVC-4000");
    nic.NodeWWN = Wwn({0x00, 0x1f, 0x2b, 0x01, 0x02, 0x04, 0, 0});
    nic.CnaPortNumber = 65;
    nic.PciFuncNumber = 2;
    nic.PciBusNumber = -1;
    std::strcpy(nic.SubAdapterId, "SA-1");
    addBoard(2, nic);
    HBA_info2_V4 iscsi = Record(kIscsi, RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_ISCSI, "KVC-4000");
    std::memset(&iscsi.NodeWWN, 0, 8);
    iscsi.CnaPortNumber = 1;
    addBoard(3, iscsi);
    addBoard(4, Record(kRoce, RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_NIC | RM_INFO_FLAG_ROCE, "KVC-5000"));
    HBA_info2_V4 fcoe = Record(kFcoe, RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_FCOE, "KVC-4000");
    fcoe.CnaPortNumber = -1;
    addBoard(5, fcoe);
    addBoard(6, Record(kFc, RM_INFO_FLAG_FE05, "KV12002"));  // the same port again
    addBoard(7, Record(kFc, 0, "x"), 190);                   // not this maker's
  }
  void addBoard(uint32_t number, const HBA_info2_V4& record, uint32_t status = 0) {
    rmdouble::LocalBoard board;
    board.board = number;
    board.record = record;
    board.status = status;
    lib().boards.push_back(board);
  }
  void writeFile(const std::string& name, const std::string& contents) {
    std::ofstream(installFile(name)) << contents;
  }
};

TEST_F(ListHbasTest, PrintsEachPortBlockAsLaidOut) {
  RunResult r = run({"listhbas", "local"});
  EXPECT_EQ(r.code, 0);
  const std::string fc =
      "Port WWN       : 10:00:00:1f:2b:aa:bb:01\n"
      "Node WWN       : 20:00:00:1f:2b:aa:bb:01\n"
      "Fabric Name    : 10:00:00:1f:2b:00:00:01\n"
      "Flags          : 8000fe05\n"
      "Host Name      : KVTHOST\n"
      "Mfg            : Korvat\n"
      "Serial No.     : SN001\n"
      "Port Number    : 0\n"
      "Mode           : Initiator\n"
      "PCI Bus Number : 4\n"
      "PCI Function   : 0\n"
      "Port Type      : FC\n"
      "Model          : KV12002\n\n";
  const std::string nic =
      "Permanent MAC  : 00-1f-2b-01-02-03\n"
      "Current MAC    : 00-1f-2b-01-02-04\n"
      "Flags          : 8000fe05\n"
      "Host Name      : KVTHOST\n"
      "Mfg            : Korvat\n"
      "Serial No.     : SN001\n"
      "Port Number    : A\n"
      "Mode           : Initiator\n"
      "PCI Bus Number : n/a\n"
      "PCI Function   : 2\n"
      "Port Type      : NIC\n"
      "Model          : KVC-4000\n"
      "Sub-Adapter ID : SA-1\n\n";
  EXPECT_EQ(r.out.rfind("\nManageable HBA List\n\n" + fc, 0), 0u) << r.out;
  EXPECT_NE(r.out.find(nic), std::string::npos) << r.out;
  // iSCSI: no current MAC (all zero), the logical number, the port number.
  EXPECT_NE(r.out.find("Permanent MAC  : 00-1f-2b-01-02-05\nLogical HBA#   : 2\nFlags          : "), std::string::npos);
  EXPECT_NE(r.out.find("Port Type      : FC+NVMe\n"), std::string::npos);
  EXPECT_NE(r.out.find("Port Type      : NIC+RoCE\n"), std::string::npos);
  EXPECT_NE(r.out.find("Port Number    : Not Available\nMode           : Initiator\nPCI Bus Number : 4\n"
                       "PCI Function   : 0\nPort Type      : FCoE\n"),
            std::string::npos);
  // The port reported by two boards is printed once.
  EXPECT_EQ(r.out.find("10:00:00:1f:2b:aa:bb:01", r.out.find(fc) + fc.size()), std::string::npos);
  EXPECT_FALSE(called("RM_GetAllNodeAddr"));
}

TEST_F(ListHbasTest, BoardErrorsAreReportedAndTheListingGoesOn) {
  addBoard(8, Record(Wwn({0x10, 0, 0, 0x1f, 0x2b, 8, 8, 8}), 0, "x"), 1);
  lib().statusTexts[1] = "Error";
  RunResult r = run({"listhbas", "local"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\nERROR: RM_GetLocalHBAInfo failed. status = 1\n\nERROR: <1>: Error\n"), std::string::npos);
  EXPECT_NE(r.out.find("10:00:00:1f:2b:aa:bb:01"), std::string::npos);
}

TEST_F(ListHbasTest, BoardListFailure) {
  lib().boardsStatus = 1;
  RunResult r = run({"listhbas", "local"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\nERROR: RM_GetAllLocalHBAInstances failed (2). status = 1\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Manageable HBA List"), std::string::npos);
}

struct FilterCase {
  std::vector<std::string> options;
  std::vector<std::string> listed;  // the first line of each block, in order
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.options); }

class ListFilterTest : public ListHbasTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ListFilterTest, ListsTheMatchingPorts) {
  std::vector<std::string> args = {"listhbas", "local"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  RunResult r = run(args);
  EXPECT_EQ(r.code, 0);
  std::vector<std::string> listed;
  for (size_t at = 0; (at = r.out.find("\n\n", at)) != std::string::npos;) {
    at += 2;
    size_t end = r.out.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = r.out.substr(at, end - at);
    if (line.rfind("Port WWN", 0) == 0 || line.rfind("Permanent MAC", 0) == 0) listed.push_back(line.substr(17));
  }
  EXPECT_EQ(listed, GetParam().listed) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ListFilterTest,
    ::testing::Values(
        FilterCase{{"pt=nic"}, {"00-1f-2b-01-02-03"}},
        FilterCase{{"PT=NIC"}, {"00-1f-2b-01-02-03"}},
        FilterCase{{"pt=nvme"}, {"10:00:00:1f:2b:aa:bb:02"}},
        FilterCase{{"pt=fc"}, {"10:00:00:1f:2b:aa:bb:01", "10:00:00:1f:2b:aa:bb:02"}},
        FilterCase{{"pt=fcoe"}, {"10:00:00:1f:2b:01:02:09"}},
        FilterCase{{"m=kvc-4000"}, {"00-1f-2b-01-02-03", "00-1f-2b-01-02-05", "10:00:00:1f:2b:01:02:09"}},
        FilterCase{{"M=kvc*"},
                   {"00-1f-2b-01-02-03", "00-1f-2b-01-02-05", "00-1f-2b-01-02-07", "10:00:00:1f:2b:01:02:09"}},
        FilterCase{{"m=kvc"}, {}},
        FilterCase{{"m=KVC*", "pt=nic"}, {"00-1f-2b-01-02-03"}}));

// A listing of this host that no port passes says so in the line a host's
// listing gives, and succeeds.
TEST_F(ListHbasTest, NoMatchingLocalPortIsSaidInOneLine) {
  std::string name;
  ASSERT_TRUE(plat::computerName(name));
  lib().boards.erase(lib().boards.begin() + 1);  // the NVMe port
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"pt=NVMe"}, "No nvme HBA ports discovered on host '" + name + "'.\n\n"},
      {{"m=kvc", "pt=nic"}, "No nic 'kvc' model HBA ports discovered on host '" + name + "'.\n\n"},
  };
  for (const auto& [options, out] : rows) {
    std::vector<std::string> args = {"listhbas", "local"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.code, 0) << options[0];
    EXPECT_EQ(r.out, out) << options[0];
  }
}

TEST_F(ListHbasTest, BadOptionsPrintTheUsage) {
  const char* usage = "ListHBAs [local] [m=modelname[*]] [pt=type]\n     local:   local only adapter ports\n";
  RunResult r = run({"listhbas", "m=a*", "m=b"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out.rfind(std::string("Invalid listhba option: 'm=b'.\n\n") + usage, 0), 0u) << r.out;
  r = run({"listhbas", "pt=iscsi"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out.rfind(std::string("Invalid port type specified.\n\n") + usage, 0), 0u) << r.out;
  EXPECT_EQ(run({"listhbas", "m=a"}).code, -1);  // a model of fewer than two characters
}

TEST_F(ListHbasTest, InoperativeNicPorts) {
  RunResult r = run({"listhbas", "down"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nNo inoperative NIC ports found.\n\n");

  DeadNicPortEntry entry{};
  uint8_t mac[6] = {0x00, 0x1f, 0x2b, 0xde, 0xad, 0x01};
  std::memcpy(entry.MacAddress, mac, 6);
  std::strcpy(entry.SerialNumber, "SN-DEAD");
  std::strcpy(entry.ModelNumber, "KVC-4000");
  lib().deadNics = {entry};
  lib().deadNicStatus = 32;
  r = run({"listhbas", "down"});
  EXPECT_EQ(r.code, 32);
  EXPECT_EQ(r.out,
            "\nInoperative NIC Ports\n\nMAC Address    : 00-1f-2b-de-ad-01\nModel          : KVC-4000\n"
            "Serial Number  : SN-DEAD\n\n\nERROR: <32>: Port list may be incomplete.\n");
}

// ---- Other hosts

class HostListingTest : public ListHbasTest {
 protected:
  void SetUp() override {
    ListHbasTest::SetUp();
    lib().boards.clear();
    addRemotePort("127.0.0.2", Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0x22, 0x22, 0x01}), "HOSTTWO");
  }
  void addRemotePort(const std::string& host, HBA_WWN wwn, const std::string& name, const std::string& maker = "Korvat",
                     const std::string& serial = "SN9", const std::string& model = "KV-R") {
    rmdouble::Port& port = addPort(wwn, host);
    port.discoveryList = ListBuilder()
                             .text(0x201, name)
                             .text(0x202, maker)
                             .text(0x203, serial)
                             .text(0x204, model)
                             .u32(0x20F, 0xFE05)
                             .u32(0x22C, 0)
                             .bytes(0x206, {0x20, 0, 0, 0x1f, 0x2b, 0x22, 0x22, 0x01})
                             .bytes(0x217, {0x10, 0, 0, 0x1f, 0x2b, 0, 0, 2})
                             .text(0x229, "1")
                             .u32(0x22B, 7)
                             .build();
    port.driverType = 9;
  }
  static constexpr const char* kBlock =
      "Port WWN       : 10:00:00:1f:2b:22:22:01\n"
      "Node WWN       : 20:00:00:1f:2b:22:22:01\n"
      "Fabric Name    : 10:00:00:1f:2b:00:00:02\n"
      "Flags          : 2000fe05\n"
      "Host Name      : HOSTTWO\n"
      "Mfg            : Korvat\n"
      "Serial No.     : SN9\n"
      "Port Number    : 1\n"
      "Mode           : Target\n"
      "PCI Bus Number : 7\n"
      "PCI Function   : n/a\n"
      "Port Type      : FC\n"
      "Model          : KV-R\n";
};

TEST_F(HostListingTest, TargetHostListsItsPorts) {
  RunResult r = run({"h=127.0.0.2", "listhbas"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("\nManageable HBA List\n\n") + kBlock + "Discovery      : RM\n\n");
  EXPECT_FALSE(called("RM_GetAllLocalHBAInstances"));
}

// The texts of another host's port block (its host name, maker, serial
// number, model) come from that host: shown escaped, never raw.
TEST_F(HostListingTest, AHostsTextsAreShownEscaped) {
  const std::string evil = "H\x1b]0;o\x07\r\nPort WWN: x\x9b" "2J";  // fits the 31 of a record's name
  const std::string shown = "H\\x1B]0;o\\x07\\x0D\\x0APort WWN: x\\x9B2J";
  addRemotePort("127.0.0.3", Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0x33, 0x33, 0x01}), evil, evil, evil, evil);
  const RunResult r = run({"h=127.0.0.3", "listhbas"});
  EXPECT_EQ(r.code, 0);
  for (const char* label : {"Host Name      : ", "Mfg            : ", "Serial No.     : ", "Model          : "})
    EXPECT_NE(r.out.find(std::string("\n") + label + shown + "\n"), std::string::npos) << label << "\n" << r.out;
  EXPECT_EQ(r.out.find_first_of("\x1b\x07\r\x9b"), std::string::npos) << r.out;
}

// A host with no matching port lists nothing and succeeds; a host that
// gives no list fails the command with the list's status.
TEST_F(HostListingTest, HostWithoutMatchingPortsOrNotAnswering) {
  RunResult r = run({"h=127.0.0.2", "listhbas", "pt=nic", "m=xy*"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "No nic 'xy' model HBA ports discovered on host '127.0.0.2'.\n\n");
  lib().nodeAddrStatus["127.0.0.9"] = 303;
  r = run({"h=127.0.0.9:4000", "listhbas"});
  EXPECT_EQ(r.code, 303);
  EXPECT_EQ(r.out, "Host '127.0.0.9:4000' not found (or HBA management agent not running on host).\n\n");
  lib().nodeAddrStatus["127.0.0.8"] = 1;
  r = run({"h=127.0.0.8", "listhbas"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.rfind("Unable to get HBAs for host '127.0.0.8'.\n", 0), 0u) << r.out;
}

TEST_F(HostListingTest, HostFilesFollowTheLocalPorts) {
  writeFile("hbahosts.lst",
            "127.0.0.2                                       # hosttwo\n"
            "# a comment\n"
            "127.0.0.3:99                                    # badport\n"
            "[fe80::2]:30000                                 # v6host\n"
            "somehost                                        # named\n");
  std::string password = "cimpw";
  core::ScramblePassword(password.data(), password.size(), password.data());
  writeFile("kvthbacimhosts.dll", "127.0.0.5,5988,cimuser," + password + ",root/x,cimhost\n");
  addRemotePort("127.0.0.5", Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0x55, 0x55, 0x01}), "CIMHOST");
  lib().nodeAddrStatus["fe80::2"] = 301;

  RunResult r = run({"listhbas"});
  EXPECT_EQ(r.code, 0);
  size_t tcp = r.out.find("\nManageable TCP/IP HBA List\n\n");
  ASSERT_NE(tcp, std::string::npos) << r.out;
  std::string rest = r.out.substr(tcp);
  EXPECT_NE(rest.find(std::string(kBlock) + "Discovery      : RM\nIP Address     : 127.0.0.2\nIP Port        : 23333\n\n"),
            std::string::npos)
      << rest;
  EXPECT_NE(rest.find("\nInvalid port number in host file for host 'badport'\n\n"), std::string::npos);
  EXPECT_NE(rest.find("Host 'fe80::2:30000' (v6host) not found (or HBA management agent not running on host).\n\n"),
            std::string::npos);
  EXPECT_NE(rest.find("\nInvalid entry in host file: 'somehost                                        # named'\n\n"),
            std::string::npos);
  EXPECT_NE(rest.find("Discovery      : CIM\nIP Address     : 127.0.0.5\nIP Port        : 5988\n\n"), std::string::npos);
  ASSERT_FALSE(lib().cimEntries.empty());
  EXPECT_STREQ(lib().cimEntries.back().Password, "cimpw");
  EXPECT_STREQ(lib().cimEntries.back().NameSpace, "root/x");

  // "local" lists this host only.
  r = run({"listhbas", "local"});
  EXPECT_EQ(r.out.find("TCP/IP"), std::string::npos);
}

// A line of a megabyte is no entry, nor a thousand: it is passed over whole
// (traced), and the lines after it are read as ever.
TEST_F(HostListingTest, AHugeHostFileLineIsPassedOver) {
  const struct {
    const char* file;
    const char* lastLine;
    const char* message;
  } files[] = {
      {"hbahosts.lst", "named # somehost", "\nInvalid entry in host file: 'named # somehost'\n\n"},
      {"kvthbacimhosts.dll", "127.0.0.6,,user,x,ns", "\nInvalid entry in host file: '127.0.0.6'\n\n"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    writeFile("hbahosts.lst", "");
    writeFile("kvthbacimhosts.dll", "");
    writeFile(f.file, std::string("# hosts\n") + std::string(size_t{1} << 20, 'A') + "\n" + f.lastLine + "\n");
    const RunResult r = run({"listhbas"});
    EXPECT_EQ(r.code, 0);
    const size_t tcp = r.out.find("\nManageable TCP/IP HBA List\n\n");
    ASSERT_NE(tcp, std::string::npos) << r.out.substr(0, 300);
    EXPECT_EQ(r.out.substr(tcp), std::string("\nManageable TCP/IP HBA List\n\n") + f.message) << r.out.substr(0, 300);
  }
}

TEST_F(HostListingTest, HostFileLinesNeedAnAddress) {
  // A password-holding CIM line that does not parse is shown by its address only.
  writeFile("kvthbacimhosts.dll", "127.0.0.6,,user,secretbytes,ns\n");
  RunResult r = run({"listhbas"});
  EXPECT_NE(r.out.find("\nInvalid entry in host file: '127.0.0.6'\n\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("secretbytes"), std::string::npos);
}

}  // namespace
}  // namespace portcmdtest
