// The virtual port and virtual machine commands over the double: creating
// with generated and given names and every way a creation fails, deleting,
// listing one port or the whole host (with the VM Name column of hosts that
// run virtual machines), a virtual port's targets, and the virtual-machine
// queries with the records the double answers.
#include <cstring>

#include "PortcmdTest.h"
#include "plat/bytes.h"

namespace portcmdtest {
namespace {

using rmdouble::Port;

constexpr const char* kVportText = "10:00:00:1f:2b:aa:bb:c1";
const HBA_WWN kVport = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0xc1});
constexpr const char* kVnodeText = "20:00:00:1f:2b:aa:bb:c1";
const HBA_WWN kOther = Wwn({0x10, 0x00, 0x00, 0x1f, 0x2b, 0xaa, 0xbb, 0x02});
constexpr const char* kValidNames =
    "         A valid name must be in one of the following formats:\n             10:00:xx:xx:xx:xx:xx:xx\n"
    "             2x:xx:xx:xx:xx:xx:xx:xx\n             3x:xx:xx:xx:xx:xx:xx:xx\n"
    "             5x:xx:xx:xx:xx:xx:xx:xx\n             Cx:xx:xx:xx:xx:xx:xx:xx\n"
    "             Dx:xx:xx:xx:xx:xx:xx:xx\n             Ex:xx:xx:xx:xx:xx:xx:xx\n"
    "             Fx:xx:xx:xx:xx:xx:xx:xx\n         where x is any hexadecimal character.\n";
constexpr const char* kCreateHead = "\nCreate VPort for HBA port 10:00:00:1f:2b:aa:bb:01\n\n";
constexpr const char* kCreated =
    "VPort created successfully!\n\nPhysical WWPN: 10:00:00:1F:2B:AA:BB:01\n\nVPort Information\n"
    "-----------------\nName:\t\tv1\nPortFcId:\t0x10300\nWWPN:\t\t10:00:00:1F:2B:AA:BB:C1\n"
    "WWNN:\t\t20:00:00:1F:2B:AA:BB:C1\n";

class VportTest : public PortcmdTest {
 protected:
  void SetUp() override {
    PortcmdTest::SetUp();
    addPort(kPort).nextVport = kVport;
    lib().statusTexts[1] = "Error";
    lib().statusTexts[9] = "Target Mode";
    lib().statusTexts[405] = "Cannot connect";
  }
  Port& port() { return lib().ports[0]; }
  size_t calls(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& c : const_cast<VportTest*>(this)->lib().calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  void ServerKind(uint8_t kind) { lib().serverList = ListBuilder().bytes(0x109, {kind}).build(); }
};

// ---- createvport -------------------------------------------------------------------

TEST_F(VportTest, CreateRefusesItsArgumentsBeforeAnyChange) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int code;
  };
  const std::vector<Row> rows = {
      {{kPortText},
       "\nERROR: Must supply World Wide Port Name AND 'auto' OR Virtual WWPN and Virtual WWNN\n",
       1},
      {{kPortText, "Auto"}, "\nERROR: Must supply Virtual WWNN\n", 1},
      {{kPortText, "Auto", kVnodeText}, "\nERROR: Invalid Virtual World Wide Port Name\n" + std::string(kValidFormats), 1},
      {{kPortText, "01:00:00:1f:2b:aa:bb:c1", kVnodeText},
       "\nERROR: Invalid Virtual World Wide Port Name\n" + std::string(kValidNames), 5},
      {{kPortText, kPortText, kVnodeText}, "\nERROR: Virtual WWPN cannot be the same as Physical WWPN\n", 1},
      {{kPortText, kVportText, "20-00"}, "\nERROR: Invalid World Wide Node Name\n" + std::string(kValidFormats), 1},
      {{kPortText, kVportText, "40:00:00:1f:2b:aa:bb:c1"},
       "\nERROR: Invalid Virtual World Wide Node Name\n" + std::string(kValidNames), 5},
  };
  for (const Row& row : rows) {
    lib().calls.clear();
    std::vector<std::string> args = {"createvport"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, row.code) << r.out;
    EXPECT_EQ(r.out, row.out);
    EXPECT_FALSE(called("RM_VPCreate") || called("RM_VPAutoGenCreate") || called("RM_GetDriverType"));
  }
}

TEST_F(VportTest, CreateWithGeneratedOrGivenNames) {
  port().vportReady = 1;
  RunResult r = run({"createvport", kPortText, "auto", "v1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string(kCreateHead) + kCreated +
                       "\nNOTE:  The virtual port has been created, but not yet activated.  In\n"
                       "order to activate the vport, you must reset the physical port.  This\n"
                       "may take up to 5 minutes to complete.\n");
  EXPECT_TRUE(called("RM_VPAutoGenCreate(local,10:00:00:1f:2b:aa:bb:01,v1)"));

  // Given names, a name cut to 99 characters; the exit status is the
  // readiness query's.
  port().vports.clear();
  port().vportReady = 0;
  lib().answers["RM_VPReadyStatus"] = 64;
  r = run({"createvport", kPortText, kVportText, kVnodeText, std::string(120, 'n')});
  EXPECT_EQ(r.code, 64);
  EXPECT_TRUE(called("RM_VPCreate(local,10:00:00:1f:2b:aa:bb:01," + std::string(99, 'n') + ")"));
  EXPECT_NE(r.out.find("Name:\t\t" + std::string(99, 'n') + "\n"), std::string::npos);

  r = run({"createvport", kPortText, "AUTO"});
  EXPECT_NE(r.out.find("Name:\t\tn/a\n"), std::string::npos) << r.out;
}

TEST_F(VportTest, CreateFailures) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    uint32_t status, flags, deleteStatus, driverType;
    std::string after;  // what follows the heading
    int code;
    size_t deletes;
  };
  const std::string reason = "\nERROR: Virtual port cannot be created.  ";
  const std::vector<Row> rows = {
      // The generator's reset is done when it answers 1; other answers fail.
      {"reset done", {"auto", "***RESET***"}, 1, 0, 0, 0, "\nAutogen reset complete!\n", 0, 0},
      {"reset failed", {"auto", "***reset***"}, 9, 0, 0, 0, "\nERROR: <9>: Target Mode\nVPort not created!", 9, 0},
      {"reset name given", {kVportText, kVnodeText, "***RESET***"}, 1, 0, 0, 0, "\nERROR: <1>: Error\nVPort not created!",
       1, 0},
      {"no support", {"auto"}, 128, 0, 0, 0, "\nERROR: Virtual port creation not supported on this HBA or host!", 128, 0},
      {"slow driver", {"auto"}, 302, 0, 0, 6,
       "\nYour virtual port creation request is being processed.\nDepending on the makeup of your SAN, virtual port "
       "creation\ncan potentially require several minutes to complete.  You can\nmonitor the status of the creation "
       "request by executing the\nListVports command.  The new Vport will appear in the Vport\nlist once the create "
       "operation has completed.\n",
       302, 0},
      {"time-out", {"auto"}, 254, 0, 0, 0, "", 254, 0},
      {"no NPIV switch", {"auto"}, 241, 0, 0, 0, reason + "Port is not connected to an NPIV-capable switch!", 241, 1},
      {"no resources", {"auto"}, 241, 0x40, 0, 0, reason + "Fabric is out of resources for additional Vports!", 241, 1},
      {"attach failed", {"auto"}, 241, 0xC0, 0, 0, reason + "Unable to attach to the fabric!", 241, 0},
      {"temporary port stays", {"auto"}, 241, 0, 1, 0,
       reason + "Port is not connected to an NPIV-capable switch!\nERROR: <1>: Error\nUnable to delete temporary Vport\n",
       241, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    lib().calls.clear();
    const bool generated = row.args[0] == "auto";
    lib().answers[generated ? "RM_VPAutoGenCreate" : "RM_VPCreate"] = row.status;
    lib().answers["RM_VPDelete"] = row.deleteStatus;
    port().vportFlags = row.flags;
    port().driverType = row.driverType;
    std::vector<std::string> args = {"createvport", kPortText};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, kCreateHead + row.after);
    EXPECT_EQ(calls("RM_VPDelete"), row.deletes);
    lib().answers.clear();
  }
}

// ---- deletevport ----------------------------------------------------------------------

TEST_F(VportTest, DeleteOnlyAPortThatExists) {
  RunResult r = run({"deletevport", kPortText, kVportText});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nError: Unable to obtain VPort list for HBA 10:00:00:1f:2b:aa:bb:01.\n\n");
  port().npiv = true;
  r = run({"deletevport", kPortText, kVportText});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nNo VPorts currently exist for HBA 10:00:00:1f:2b:aa:bb:01.\n\nNo VPort deleted.\n\n");
  port().vports = {kOther};
  r = run({"deletevport", kPortText, kVportText});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "\nVPort requested for deletion does not currently exist for HBA 10:00:00:1f:2b:aa:bb:01\n\nNo VPort "
            "deleted.\n\n");
  EXPECT_FALSE(called("RM_VPDelete"));

  port().vports = {kOther, kVport};
  r = run({"deletevport", kPortText, kVportText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nDelete VPort for HBA port 10:00:00:1f:2b:aa:bb:01\n\nVPort 10:00:00:1F:2B:AA:BB:C1 on Physical "
                   "Port 10:00:00:1F:2B:AA:BB:01 deleted successfully!\n");
  EXPECT_EQ(port().vports.size(), 1u);

  r = run({"deletevport", kPortText, "10-00"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Portcmd_DeleteVPort: Invalid Virtual World Wide Port Name\n" + std::string(kValidFormats));
  lib().answers["RM_VPList"] = 9;
  r = run({"deletevport", kPortText, kVportText});
  EXPECT_EQ(r.code, 9);
  EXPECT_EQ(r.out, "\nERROR: <9>: Target Mode\n");
}

TEST_F(VportTest, DeleteFailures) {
  port().vports = {kVport};
  const std::string head = "\nDelete VPort for HBA port 10:00:00:1f:2b:aa:bb:01\n\n";
  lib().answers["RM_VPDelete"] = 128;
  RunResult r = run({"deletevport", kPortText, kVportText});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, head + "\nPORTCMD does not support deletion of virtual ports on this host.\nVPort not deleted!");
  // A host that keeps a mounted LUN behind the port says so.
  lib().answers["RM_VPDelete"] = 1;
  lib().serverList = ListBuilder().text(0x108, "SunOS 5.11 generic").build();
  r = run({"deletevport", kPortText, kVportText});
  EXPECT_EQ(r.out, head + "\nERROR: <1>: Error\nVPort not deleted!\nVerify that no mounted LUNs are connected through "
                          "the virtual port being deleted.\n");
  lib().serverList = ListBuilder().text(0x108, "SunOS 5.10").build();
  r = run({"deletevport", kPortText, kVportText});
  EXPECT_EQ(r.out, head + "\nERROR: <1>: Error\nVPort not deleted!");
}

// ---- listvports -----------------------------------------------------------------------

TEST_F(VportTest, ListOnePort) {
  port().npiv = true;
  RunResult r = run({"listvports", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\n0 Virtual Ports Found on Physical Port 10:00:00:1F:2B:AA:BB:01\n");

  port().vports = {kVport};
  r = run({"listvports", kPortText});
  EXPECT_EQ(r.out, "\n1 Virtual Port Found on Physical Port 10:00:00:1F:2B:AA:BB:01\n"
                   "Index   PortFcId    WWPN                     WWNN\n"
                   "------  ----------  -----------------------  -----------------------\n"
                   "0       0x10300     10:00:00:1F:2B:AA:BB:C1  20:00:00:1F:2B:AA:BB:C1\n\n");
  EXPECT_FALSE(called("RM_GetVMFromVPort"));

  // A host that runs virtual machines names the machine behind each port.
  for (uint8_t kind : {1, 2}) {
    ServerKind(kind);
    port().vmOfVportName = "vm-a";
    r = run({"listvports", kPortText});
    EXPECT_EQ(r.out, "\n1 Virtual Port Found on Physical Port 10:00:00:1F:2B:AA:BB:01\n"
                     "Index   PortFcId    WWPN                     WWNN                     VM Name\n"
                     "------  ----------  -----------------------  -----------------------  --------\n"
                     "0       0x10300     10:00:00:1F:2B:AA:BB:C1  20:00:00:1F:2B:AA:BB:C1  vm-a\n\n");
  }
  lib().answers["RM_GetVMFromVPort"] = 2;
  r = run({"listvports", kPortText});
  EXPECT_NE(r.out.find("0       0x10300     10:00:00:1F:2B:AA:BB:C1  20:00:00:1F:2B:AA:BB:C1\n\n"), std::string::npos);

  lib().answers["RM_VPList"] = 128;
  r = run({"listvports", kPortText});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nPORTCMD does not support listing virtual ports on this host.\n");
  lib().answers["RM_VPList"] = 9;
  r = run({"listvports", kPortText});
  EXPECT_EQ(r.out, "\nERROR: <9>: Target Mode\nUnable to list virtual ports!\n");
}

TEST_F(VportTest, ListEveryPortOfThisHost) {
  port().vports = {kVport};
  addPort(kOther).npiv = true;
  // Three boards: the first port twice, one board that fails.
  for (const HBA_WWN& wwn : {kPort, kPort, kOther}) {
    rmdouble::LocalBoard board;
    std::memcpy(board.record.PortWWN.wwn, wwn.wwn, 8);
    lib().boards.push_back(board);
  }
  lib().boards.push_back(rmdouble::LocalBoard{});
  lib().boards.back().status = 4;
  RunResult r = run({"listvports"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nList VPorts for all HBA ports\n"
                   "\n1 Virtual Port Found on Physical Port 10:00:00:1F:2B:AA:BB:01\n"
                   "Index   PortFcId    WWPN                      WWNN\n"
                   "------  ----------  -----------------------  -----------------------\n"
                   "0       0x10300     10:00:00:1F:2B:AA:BB:C1  20:00:00:1F:2B:AA:BB:C1\n\n"
                   "\n0 Virtual Ports Found on Physical Port 10:00:00:1F:2B:AA:BB:02\n"
                   "\nERROR: RM_GetLocalHBAInfo failed. status = 4\n\nERROR: <4>: Invalid Argument\n");
  EXPECT_EQ(calls("RM_VPList(10:00:00:1f:2b:aa:bb:01)"), 1u);
}

TEST_F(VportTest, ListEveryPortOfAnotherHost) {
  addPort(kOther, "hosta").vports = {kVport};
  ServerKind(1);
  lib().ports[1].vmOfVportName = "vm-b";
  RunResult r = run({"h=hosta", "listvports"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nList VPorts for all HBA ports\n"
                   "\n1 Virtual Port Found on Physical Port 10:00:00:1F:2B:AA:BB:02\n"
                   "Index   PortFcId    WWPN                      WWNN                     VM Name\n"
                   "------  ----------  -----------------------   -----------------------  --------\n"
                   "0       0x10300     10:00:00:1F:2B:AA:BB:C1  20:00:00:1F:2B:AA:BB:C1  vm-b\n\n");

  // A host whose ports cannot be listed is the command's failure.
  lib().nodeAddrStatus["hosta"] = 405;
  r = run({"h=hosta", "listvports"});
  EXPECT_EQ(r.code, 405);
  EXPECT_EQ(r.out, "\nList VPorts for all HBA ports\nError 405 getting remote adapter addresses\n"
                   "\nERROR: <405>: Cannot connect\n");
}

// ---- vporttargets ------------------------------------------------------------------------

TEST_F(VportTest, TargetsOfAVirtualPort) {
  const std::string head = "\nVPort Targets for HBA port 10:00:00:1f:2b:aa:bb:01\n\n";
  RunResult r = run({"vporttargets", kPortText, kVportText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, head + "0 Targets Found on Virtual Port 10:00:00:1F:2B:AA:BB:C1\n\nNo Targets\n\n");

  port().vportTargets = {{Wwn({0x50, 0, 0, 0x1f, 0x2b, 1, 2, 3}), Wwn({0x58, 0, 0, 0x1f, 0x2b, 1, 2, 3})},
                         {Wwn({0x50, 0, 0, 0x1f, 0x2b, 1, 2, 4}), Wwn({0x58, 0, 0, 0x1f, 0x2b, 1, 2, 4})}};
  const std::string second =
      "Entry 01\n--------\nSCSI Bus Number:\t0\nSCSI Target Number:\t1\n%sFcp Id:\t\t\t10201\n"
      "PortWWN:\t\t50:00:00:1F:2B:01:02:04\nNodeWWN:\t\t58:00:00:1F:2B:01:02:04\n";
  r = run({"vporttargets", kPortText, kVportText});
  EXPECT_EQ(r.code, 0);
  ASSERT_NE(r.out.find("2 Targets Found on Virtual Port 10:00:00:1F:2B:AA:BB:C1\n\nEntry 00\n"), std::string::npos)
      << r.out;
  std::string full = second;
  full.replace(full.find("%s"), 2, "SCSI Lun Number:\t1\n");
  EXPECT_NE(r.out.find(full + "FCP Lun Number:\t\t00 01 00 00 00 00 00 00 \n\n"), std::string::npos) << r.out;
  // Two LUNs of one target: one target found, each LUN an entry.
  port().vportTargets.push_back(port().vportTargets.back());
  r = run({"vporttargets", kPortText, kVportText});
  EXPECT_NE(r.out.find("2 Targets Found on Virtual Port 10:00:00:1F:2B:AA:BB:C1\n\nEntry 00\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Entry 02\n"), std::string::npos) << r.out;
  port().vportTargets = {port().vportTargets[0], port().vportTargets[0]};
  r = run({"vporttargets", kPortText, kVportText});
  EXPECT_NE(r.out.find("1 Target Found on Virtual Port 10:00:00:1F:2B:AA:BB:C1\n\nEntry 00\n"), std::string::npos)
      << r.out;
  port().vportTargets.pop_back();
  port().vportTargets.push_back({Wwn({0x50, 0, 0, 0x1f, 0x2b, 1, 2, 4}), Wwn({0x58, 0, 0, 0x1f, 0x2b, 1, 2, 4})});
  // Driver type 5 shows no LUNs.
  port().driverType = 5;
  r = run({"vporttargets", kPortText, kVportText});
  std::string lunless = second;
  lunless.replace(lunless.find("%s"), 2, "");
  EXPECT_EQ(r.out.substr(r.out.size() - lunless.size()), lunless);

  // A host without virtual port support, and another failure of the list.
  lib().answers["RM_VPListTargets"] = 128;
  r = run({"vporttargets", kPortText, kVportText});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, head + "\nPORTCMD does not support listing virtual port targets on this host.\n");
  lib().answers["RM_VPListTargets"] = 9;
  r = run({"vporttargets", kPortText, kVportText});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, head + "\nERROR: <9>: Target Mode\nUnable to list virtual port's targets!\n");
  lib().answers.erase("RM_VPListTargets");

  r = run({"vporttargets", kPortText, "10 00"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "PORTCMD_VportTargets: Invalid Virtual WWPN\n" + std::string(kValidFormats));
  r = run({"vporttargets", kPortText});
  EXPECT_EQ(r.out, "\nERROR: Must supply physical World Wide Port Name and Virtual WWPN\n");
}

// ---- the virtual-machine queries -------------------------------------------------------------

void PutText(std::vector<uint8_t>& record, size_t at, const std::string& text) {
  std::memcpy(record.data() + at, text.data(), text.size());
}

TEST_F(VportTest, MachineRecordsAsTheHostAnswers) {
  Port& p = port();
  PutText(p.vmHostInfo, 0, "esx-1");
  PutText(p.vmHostInfo, 256, "7.0");
  PutText(p.vmHostInfo, 512, "https://esx-1/sdk");
  plat::StoreU32(p.vmHostInfo.data(), 768, 3600);
  RunResult r = run({"getvmhostinfo", kPortText});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nGet Virtual Machine From VPort: 10:00:00:1f:2b:aa:bb:01\n\nServer: esx-1\n"
                   "MGMT URL: https://esx-1/sdk\nServer Version: 7.0\nUptime: 3600\n\n");

  PutText(p.vmInfo, 4, "esx-1");
  PutText(p.vmInfo, 776, "vm-a");
  plat::StoreU32(p.vmInfo.data(), 1032, 1);
  plat::StoreU32(p.vmInfo.data(), 1036, 4096);
  PutText(p.vmInfo, 1040, "Guest OS");
  r = run({"getvminfo", kPortText, "vm-a"});
  EXPECT_EQ(r.out, "\nGet Virtual Machine From VPort: 10:00:00:1f:2b:aa:bb:01\n\nVM Server Name: esx-1\n"
                   "VMName: vm-a\nPowerState: 1\nMemory: 4096\nGuest OS Name: Guest OS\n\n");

  // Three machines: the first call has room for none.
  p.vms = {"vm-a", "vm-b", "vm-c"};
  r = run({"listvminformation", kPortText});
  EXPECT_EQ(r.out, "\nGet Virtual Machine From VPort: 10:00:00:1f:2b:aa:bb:01\n\n"
                   "VMID 0: vm-a\nVMID 1: vm-b\nVMID 2: vm-c\n\n");
  EXPECT_TRUE(called("RM_ListVM(local,10:00:00:1f:2b:aa:bb:01,0)"));
  EXPECT_TRUE(called("RM_ListVM(local,10:00:00:1f:2b:aa:bb:01,3)"));

  p.vmOfVportId = "vm-42";
  r = run({"getvmfromvp", kPortText, kVportText});
  EXPECT_EQ(r.out, "\nGet Virtual Machine From VPort: 10:00:00:1f:2b:aa:bb:01\n\nVMID is: vm-42\n");
  EXPECT_TRUE(called("RM_GetVMFromVPort(local,10:00:00:1f:2b:aa:bb:01,10:00:00:1f:2b:aa:bb:c1)"));
  p.vmOfVportId.clear();
  r = run({"getvmfromvp", kPortText, kVportText});
  EXPECT_EQ(r.out, "\nGet Virtual Machine From VPort: 10:00:00:1f:2b:aa:bb:01\n\nNo Match Found!\n");

  const std::string head = "\nGet VPort From Virtual Machine: 10:00:00:1f:2b:aa:bb:01\n\n";
  r = run({"getvpfromvm", kPortText, "vm-a"});
  EXPECT_EQ(r.out, head + "No Vports Found!\n\n\n");
  p.vmVports = {{kVport, Wwn({0x20, 0, 0, 0x1f, 0x2b, 0xaa, 0xbb, 0xc1})}, {kOther, Wwn({0, 1, 2, 3, 4, 5, 6, 7})}};
  r = run({"getvpfromvm", kPortText, "vm-a"});
  EXPECT_EQ(r.out, head + "WWPN: 10:00:00:1F:2B:AA:BB:C1:\nWWPN: 10:00:00:1F:2B:AA:BB:02:\n\n"
                          "WWNN: 20:00:00:1F:2B:AA:BB:C1:\n\n");
}

TEST_F(VportTest, MachineQueriesRefuseAndFail) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int code;
  };
  const std::string failed = "\nERROR: PORTCMD_VMGetHostInfo: Failure in RM_VMGetHostInfo\n";
  const std::string from = "\nGet Virtual Machine From VPort: 10:00:00:1f:2b:aa:bb:01\n\n";
  const std::vector<Row> rows = {
      {{"getvmhostinfo", kPortText, "x"}, "\nINVALID FORMAT.  Try again.\n", 5},
      {{"listvminformation", kPortText, "x"}, "\nINVALID FORMAT.  Try again.\n", 5},
      {{"getvminfo", kPortText}, from + "\nINVALID FORMAT.  Try again.\n", 5},
      {{"getvmfromvp", kPortText}, from + "\nINVALID FORMAT.  Try again.\n", 5},
      {{"getvpfromvm", kPortText, "a", "b"},
       "\nGet VPort From Virtual Machine: 10:00:00:1f:2b:aa:bb:01\n\n\nINVALID FORMAT.  Try again.\n", 5},
      {{"isvmsupported", kPortText, "x"}, "\nINVALID FORMAT. (2) Try again.\n", 5},
      {{"getvmfromvp", kPortText, "10-00"},
       from + "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n" + kValidFormats, 1},
      {{"getvmhostinfo", kPortText}, from + failed, 1},
      {{"listvminformation", kPortText}, from + failed, 1},
      {{"getvminfo", kPortText, "vm"}, from + failed, 1},
      {{"getvmfromvp", kPortText, kVportText}, from + "\nERROR: PORTCMD_GetVMFromVport: Failure in RM_GetVMFromVport\n", 1},
      {{"getvpfromvm", kPortText, "vm"}, "\nGet VPort From Virtual Machine: 10:00:00:1f:2b:aa:bb:01\n\n" + failed, 1},
      {{"listvms"}, "\nThe 'listvms' command is not supported on this operating system.\n\n", 1},
      {{"listvms", kPortText}, "\nThe 'listvms' command is not supported on this operating system.\n\n", 1},
  };
  // This host's library answers every query with 2.
  for (const char* call : {"RM_VMGetHostInfo", "RM_ListVM", "RM_GetVMInfo", "RM_GetVMFromVPort", "RM_GetVPortFromVM"})
    lib().answers[call] = 2;
  for (const Row& row : rows) {
    RunResult r = run(row.args);
    EXPECT_EQ(r.code, row.code) << row.args[0];
    EXPECT_EQ(r.out, row.out);
  }
}

TEST_F(VportTest, VmSupportKinds) {
  const std::string head = "\nGet Support for Virtual Machines: 10:00:00:1f:2b:aa:bb:01\n\n";
  struct Row {
    std::vector<uint8_t> server;
    uint32_t serverStatus;
    const char* line;
  };
  const std::vector<Row> rows = {
      {ListBuilder().bytes(0x109, {2}).build(), 0, "VMWare is supported!\n"},
      {ListBuilder().bytes(0x109, {1}).build(), 0, "VMWare is not supported!\n"},
      {ListBuilder().text(0x108, "Linux").build(), 0, "VMWare is not supported!\n"},
      {ListBuilder().bytes(0x109, {2}).build(), 2, "VMWare is not supported!\n"},
  };
  for (const Row& row : rows) {
    lib().serverList = row.server;
    lib().serverStatus = row.serverStatus;
    RunResult r = run({"isvmsupported", kPortText});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, head + row.line);
  }
}

}  // namespace
}  // namespace portcmdtest
