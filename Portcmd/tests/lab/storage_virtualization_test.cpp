// The NVMe, virtual port, virtual machine and LUN priority commands over
// the simulated lab: the NVMe commands on fc1 port 0 of this host's default
// lab (and their refusal for another host), the virtual port, virtual
// machine and Brightway commands on a port of this host and through the
// agent of another host alike, and the answers of a CIM host nobody serves.
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "plat/registry.h"
#include "simhw/Fabric.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/Storage.h"

namespace portcmdtest {
namespace {

// One 16Gb port of host 'hostByte' with a target of three LUNs, cabled to
// a switch that offers three priority levels.
simhw::Lab PriorityLab(uint8_t hostByte) {
  simhw::LabBuilder b;
  b.fcAdapter("fc-bway", 0xE200, 1).targets(0, 1, 3);
  simhw::Function& function = b.function(0, simhw::FunctionKind::Fc);
  function.driverInfo.features |= 0x2000 | 0x4000;  // optimized access, LUN priorities
  simhw::FcPort& fc = function.fc;
  fc.wwpn = {0x10, 0x00, 0x00, 0x1f, 0x2b, hostByte, 0x00, 0x01};
  fc.fabric.priority.supported = true;
  fc.fabric.priority.levels = {0x1E28, 0x3C50, 0x6478};  // {40, 30}, {80, 60}, {120, 100}
  return b.build();
}

struct Names {
  std::string port, target, nvmeTarget, nvmeTargetNode, nqn;
  uint32_t scsiPort = 0;
  simhw::Wwn portWwn{}, targetWwn{};
};

// The names of port 0 of the lab's adapter 'adapter'.
Names NamesOf(const simhw::Lab& lab, size_t adapter) {
  const simhw::Function& f = lab.adapters[adapter].ports[0].functions[0];
  Names n;
  n.port = simhw::wwnText(f.fc.wwpn);
  n.portWwn = f.fc.wwpn;
  n.target = simhw::wwnText(f.fc.targets.at(0).wwpn);
  n.targetWwn = f.fc.targets.at(0).wwpn;
  if (!f.fc.nvme.empty()) {
    n.nvmeTarget = simhw::wwnText(f.fc.nvme.at(0).wwpn);
    n.nvmeTargetNode = simhw::wwnText(f.fc.nvme.at(0).wwnn);
    n.nqn = f.fc.nvme.at(0).nqn;
  }
  n.scsiPort = static_cast<uint32_t>(f.scsiPort);
  return n;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class StorageOnBothHosts : public AgentOfAnotherHost, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    UseLab(remote(), PriorityLab(remote() ? 0x0a : 0x0c));
    OnHost([&] { names_ = NamesOf(simhw::currentLab(), 0); });
  }
  bool remote() const { return GetParam(); }
  RunResult Portcmd(std::vector<std::string> args) {
    if (remote()) args.insert(args.begin(), target());
    return run(args);
  }
  void OnHost(const std::function<void()>& fn) {
    if (remote()) agentRoot_->activate();
    fn();
    if (remote()) plat::setSystemRoot(client_);
  }
  Names names_;
};

TEST_P(StorageOnBothHosts, VirtualPorts) {
  RunResult r = Portcmd({"createvport", names_.port, "auto", "v1"});
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(Has(r.out, "VPort created successfully!\n\nPhysical WWPN: ")) << r.out;
  EXPECT_TRUE(Has(r.out, "Name:\t\tv1\n")) << r.out;
  const size_t at = r.out.find("WWPN:\t\t");
  ASSERT_NE(at, std::string::npos);
  const std::string vport = r.out.substr(at + 7, 23);

  r = Portcmd({"listvports", names_.port});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Has(r.out, "\n1 Virtual Port Found on Physical Port ")) << r.out;
  EXPECT_TRUE(Has(r.out, "Index   PortFcId    WWPN                     WWNN\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "VM Name"));
  EXPECT_TRUE(Has(r.out, vport)) << r.out;

  r = Portcmd({"vporttargets", names_.port, vport});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "Found on Virtual Port " + vport + "\n\n")) << r.out;

  r = Portcmd({"listvports"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "\nList VPorts for all HBA ports\n")) << r.out;
  EXPECT_TRUE(Has(r.out, vport)) << r.out;

  r = Portcmd({"deletevport", names_.port, vport});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, " deleted successfully!\n")) << r.out;
  r = Portcmd({"deletevport", names_.port, vport});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nNo VPorts currently exist for HBA " + names_.port + ".\n\nNo VPort deleted.\n\n");
}

TEST_P(StorageOnBothHosts, VirtualMachines) {
  RunResult r = Portcmd({"getvmhostinfo", names_.port});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nGet Virtual Machine From VPort: " + names_.port +
                       "\n\n\nERROR: PORTCMD_VMGetHostInfo: Failure in RM_VMGetHostInfo\n");
  r = Portcmd({"isvmsupported", names_.port});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nGet Support for Virtual Machines: " + names_.port + "\n\nVMWare is not supported!\n");
}

TEST_P(StorageOnBothHosts, LunPriorities) {
  OnHost([&] {
    simhw::fabric::setDriverParamValue(names_.scsiPort, "EnableBway", 1);
    simhw::storage::setOasPair(names_.scsiPort, {names_.portWwn, names_.targetWwn, {{1, 35}, {2, 0}}});
  });
  RunResult r = Portcmd({"getlunbwayconfig", names_.port, names_.target, "0"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "\nSupported Priority Levels: High, Medium, Low\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "    1        Low        40\n")) << r.out;

  r = Portcmd({"setlunbwayconfig", names_.port, names_.target, "2", "1", "high"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nBrightway configuration successfully changed on the specified LUN(s)\n");
  r = Portcmd({"getlunbwayconfig", names_.port, names_.target, "0"});
  EXPECT_TRUE(Has(r.out, "    2        High       120\n")) << r.out;

  OnHost([&] { simhw::fabric::setDriverParamValue(names_.scsiPort, "EnableBway", 0); });
  r = Portcmd({"getlunbwayconfig", names_.port, names_.target, "0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Brightway is currently disabled. Use the SetDriverParam command to\n"
                   "       set the EnableBway driver parameter\n\nERROR: <1>: Error\n");

  r = Portcmd({"getqfpapriority", names_.port});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nERROR: <2>: Not Supported\n");
}

INSTANTIATE_TEST_SUITE_P(Hosts, StorageOnBothHosts, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Agent" : "ThisHost"; });

// ---- NVMe: this host only --------------------------------------------------------------

class NvmeInTheLab : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    names_ = NamesOf(simhw::currentLab(), 1);  // fc1 port 0
  }
  RunResult Nvme(const char* command, std::vector<std::string> more) {
    std::vector<std::string> args = {command, names_.port};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }
  Names names_;
};

TEST_F(NvmeInTheLab, ListingsAndTheTable) {
  RunResult r = Nvme("nvme-list", {});
  EXPECT_EQ(r.code, 823) << r.out;
  EXPECT_TRUE(Has(r.out, "\n\nDiscovered NVMe Subsystems for ")) << r.out;
  EXPECT_TRUE(Has(r.out, "NVMe Qualified Name     :  " + names_.nqn + "\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Model Number            :  KORVAT SIMNVME")) << r.out;
  EXPECT_TRUE(Has(r.out, "\n\nConfigured NVMe Subsystems for ")) << r.out;
  const std::string configuredNone =
      "\nNone\n\nERROR: <823>: No subsystem entries were found for the specified initiator port.\n";
  ASSERT_GE(r.out.size(), configuredNone.size());
  EXPECT_EQ(r.out.substr(r.out.size() - configuredNone.size()), configuredNone);

  r = Nvme("nvme-set-sstable", {names_.nvmeTarget, names_.nvmeTargetNode, names_.nqn, "0x1", "1", "128"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nNVMe Subsystem table successfully updated for " + names_.port + "\n");
  r = Nvme("nvme-get-sstable", {});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "NVMe Qualified Name     :  " + names_.nqn + "\nPort WWN                :  " +
                             names_.nvmeTarget + "\nNode WWN                :  " + names_.nvmeTargetNode +
                             "\nController ID           :  0x0001\n"))
      << r.out;
  r = Nvme("nvme-list", {});
  EXPECT_EQ(r.code, 0) << r.out;
}

TEST_F(NvmeInTheLab, NamespacesAndFeatures) {
  RunResult r = Nvme("nvme-create-ns", {names_.nvmeTarget, names_.nqn, "size=100", "capacity=100"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nSuccessfully created namespace 0x00000002\n");
  r = Nvme("nvme-attach-ns", {names_.nvmeTarget, names_.nqn, "0x2", "CtrlID=0x1"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nPORTCMD_NvmeNsAttach: Success\n");
  r = Nvme("nvme-list-ns", {names_.nvmeTarget, names_.nqn});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\n\nAllocated Namespaces\n\nNumber of Namespaces: 2\n\nNamespace ID: 0x00000001\nNamespace ID: "
                   "0x00000002\n\n\nActive Namespaces (attached to controller 0x0001)\n\nNumber of Namespaces: 2\n\n"
                   "Namespace ID: 0x00000001\nNamespace ID: 0x00000002\n");
  r = Nvme("nvme-id-ns", {names_.nvmeTarget, names_.nqn, "0x2", "0"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "Size                              : 100 (Logical Blocks)\n")) << r.out;
  r = Nvme("nvme-delete-ns", {names_.nvmeTarget, names_.nqn, "ALL"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nSuccessfully deleted namespace 0xffffffff\n");

  // Without a Select every value: the controller supports Save and Select.
  r = Nvme("nvme-get-feature", {names_.nvmeTarget, names_.nqn, "0x07"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nFeature: Queues\n\nSupported Capabilities:\n\n    Saveable           : No \n"
                   "    Changeable         : No \n    Namespace Specific : No \n\n"
                   "\n\nAttribute Name                      Current       Saved       Default\n"
                   "--------------                     ----------   ----------   ----------\n"
                   "Allocated I/O Submission Queues          63           63           63\n"
                   "Allocated I/O Completion Queues          63           63           63\n"
                   "\n\nNote: The above values are zero based\n");
  r = Nvme("nvme-get-feature", {names_.nvmeTarget, names_.nqn, "0x07", "Select=2"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nFeature: Queues\n\nAttribute Name                  Value (Saved)\n"
                   "--------------                  ---------------\n"
                   "Allocated I/O Submission Queues         63\nAllocated I/O Completion Queues         63\n"
                   "\n\nNote: The above values are zero based\n");
}

TEST_F(NvmeInTheLab, AnotherHostIsRefused) {
  StartAgent(kAgentHostName);
  std::string port;
  agentRoot_->activate();
  port = NamesOf(simhw::currentLab(), 1).port;
  plat::setSystemRoot(client_);
  RunResult r = run({target(), "nvme-list", port});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "\nERROR: Remote access not supported for this command.\n");
}

// ---- a CIM host nobody serves ---------------------------------------------------------------

TEST_F(PortcmdLab, StorageCommandsOfACimHostNobodyServes) {
  const char* key = "SOFTWARE\\Korvat\\SVManager\\CimDefaults";
  for (const char* name : {"UserName", "Password", "NameSpace"})
    plat::reg::setString(plat::reg::Hive::LocalMachine, key, name, "cim");
  plat::reg::setString(plat::reg::Hive::LocalMachine, key, "PortNumber", "5988");
  const std::string port = "10:00:00:1f:2b:0a:00:01";
  RunResult r = run({"h=127.0.0.9", "m=cim", "listvports", port});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: <405>: Cannot connect\nUnable to list virtual ports!\n");
  r = run({"h=127.0.0.9", "m=cim", "listvports"});
  EXPECT_EQ(r.code, 405);
  EXPECT_EQ(r.out, "\nList VPorts for all HBA ports\nError 405 getting remote adapter addresses\n"
                   "\nERROR: <405>: Cannot connect\n");
  r = run({"h=127.0.0.9", "m=cim", "nvme-list", port});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nThis command is currently not supported via the CIM interface.\n");
}

}  // namespace
}  // namespace portcmdtest
