#include "cli/Usage.h"

#include <string>

#include "cli/CommandTable.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"

namespace portcmd {

const char* const kUsageSyntaxText =
    "Usage: portcmd version\n"
    "   or  portcmd { h=IPv4 Address{:port} | Hostname{:port} } <Command>\n"
    "   or  portcmd { h={[}IPv6 Address{]:port} <Command>\n"
    "       Note: When specifying IPv6 address with port option, it must be\n"
    "             enclosed in []. Example: [fe80::6445:80e9:9878:a527]:9876\n"
    "\n"
    "Use the following syntax for issuing CIM based commands (IPv4 only):\n"
    "  A> portcmd <h=IPv4 {:port}> <m=CIM> [u=userid][p=password][n=namespace] <cmd>\n"
    "  B> portcmd <h=IPv4 {:port}> <m=CIM> <cmd>\n"
    "  Before specifying syntax B, the user should do one of the following:\n"
    "  1. Add the host IP with CIM credentials using the AddHost command.\n"
    "     e.g. portcmd <m=CIM> [u=userid] [p=password] [n=namespace] AddHost <ip>\n"
    "  2. Set the default CIM credentials using the SetCimCred command.\n"
    "     e.g. portcmd SetCimCred <u=userid> <p=password> <n=namespace> <o=port>\n"
    "\n"
    "\n"
    "Use the following syntax to specify Secure Management credentials:\n"
    "  portcmd [h=IP Address[:port]] <m=sec> <u=username> <p=password> <Command>\n"
    "\n";

const char* const kCommandSummaryText =
    "Command Summary\n"
    "  Help Commands\n"
    "    Help <Group>\n"
    "      Group: {Attributes, Authentication, Boot, DCB,\n"
    "              Diagnostics, DriverParams, Dump, FCoE, FirmwareParams,\n"
    "              LUNMasking, Miscellaneous, NVMe, PersistentBinding,\n"
    "              Vport, WWN}\n"
    "\n"
    "  Attributes Commands\n"
    "    HbaAttributes, PortAttributes, PortStatistics, ServerAttributes,\n"
    "    SetPortEnabled, SetPortSpeed\n"
    "\n"
    "  Authentication Commands\n"
    "    AuthConfigList, DeleteAuthConfig, GetAuthConfig, GetAuthStatus,\n"
    "    InitiateAuth, SetAuthConfig, SetPassword\n"
    "\n"
    "  Boot Commands\n"
    "    EnableBootCode, GetBootParams, SetBootParam\n"
    "\n"
    "  DCB Commands\n"
    "    GetDCBParams, SetDCBParam, GetPGInfo, SetDCBPriority, SetCnaPGBW\n"
    "\n"
    "  Diagnostic Commands\n"
    "    DPortTest, EchoTest, GetBeacon, GetXcvrData, LoadList, LoopBackTest,\n"
    "    LoopMap, PciData, PostTest, SetBeacon, Wakeup\n"
    "\n"
    "  Driver Parameter Commands\n"
    "    DriverConfig, GetDriverParams, GetDriverParamsGlobal, SaveConfig,\n"
    "    SetDriverParam, SetDriverParamDefaults\n"
    "\n"
    "  Dump Commands\n"
    "    DeleteDumpFiles, Dump, GetDumpDirectory, SetDumpDirectory, \n"
    "    GetRetentionCount, SetRetentionCount, GetDumpFileNames, GetDumpFile\n"
    "\n"
    "  FCoE Commands\n"
    "    GetFIPParams, SetFIPParam, GetFCFInfo\n"
    "\n"
    "  Firmware Parameter Commands\n"
    "    GetFwParams, SetFwParam\n"
    "\n"
    "  LUN Masking Commands\n"
    "    GetLunList, GetLunUnmaskByHba, GetLunUnmaskByTarget, RescanLuns,\n"
    "    SetLunMask\n"
    "\n"
    "  Brightway Commands\n"
    "    GetBrightwayLunList, SetBrightwayLunState, GetLunBwayConfig\n"
    "    SetLunBwayConfig\n"
    "\n"
    "  Miscellaneous Commands\n"
    "    AddHost, Download, ExportSANInfo,FecEnable, GetCimCred, GetVPD,\n"
    "    ListHBAs, RemoveHost, Reset, SetCimCred, TargetMapping \n"
    "\n"
    "  NVMe Commands\n"
    "    nvme-attach-ns, nvme-create-ns, nvme-delete-ns, nvme-detach-ns,\n"
    "    nvme-get-feature, nvme-get-sstable, nvme-id-ctrl, nvme-id-ns,\n"
    "    nvme-list, nvme-list-ctrl, nvme-list-ns, nvme-set-sstable\n"
    "\n"
    "  Persistent Binding Commands\n"
    "    AllNodeInfo, BindingCapabilities, BindingSupport, PersistentBinding,\n"
    "    RemoveAllPersistentBinding, RemovePersistentBinding, SetBindingSupport,\n"
    "    SetPersistentBinding\n"
    "\n"
    "  VPort Commands\n"
    "    CreateVPort, DeleteVPort, ListVPorts, VPortTargets\n"
    "\n"
    "  WWN Management Commands\n"
    "    ChangeWWN, GetWWNCap, ReadWWN, RestoreWWN\n"
    "\n"
    "Note:- Please refer to the Solvanta Manager Application user guide for\n"
    "       the list of commands supported via the CIM interface.\n"
    "\n";

const char* const kShellCommandsText =
    "  Shell Commands\n"
    "    exit                          (exit shell)\n"
    "    setport {WWPN | MAC address}  (specify port for commands, blank=clear)\n"
    "    timer <on | off>              (show command execution time)\n";

void PrintUsage() {
  const RunState& run = Run();
  Out("\n");
  if (!run.shellMode) Out("%s", kUsageSyntaxText);
  Out("%s", kCommandSummaryText);
  if (run.shellMode) Out("%s", kShellCommandsText);
  if (run.localOnly) Out("\n***Local-only mode active: Commands can be run on local adapters only.\n");
  if (run.readOnly) Out("\n***Read-only mode active: Commands that affect adapter operation are not allowed.\n");
}

int32_t PrintCommandHelp(const char* word) {
  const CommandEntry* row = FindCommand(Lower(word, 255));
  if (!row || !row->help) return -1;
  Out("\n%s", row->help);
  return 0;
}

}  // namespace portcmd
