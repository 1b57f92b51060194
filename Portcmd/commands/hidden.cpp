// The hidden test commands: maltest drives the converged-adapter layer's
// test dispatcher, korsittest the flash-object and D_Port test operations.
// The command line checks only the operation code and the argument count
// against its table, then hands the code and up to six parameter texts to
// the library, which interprets them.
#include <cstdlib>
#include <span>
#include <string>

#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/Usage.h"
#include "commands/Commands.h"
#include "commands/NumberArgs.h"
#include "mgmtcore/rm_cna.h"

namespace portcmd::commands {

namespace {

// An operation code and the fewest arguments it takes.
struct OperationRow {
  uint32_t code;
  int32_t minimum;
};

// maltest: the minimum counts the code and its parameters.
constexpr OperationRow kMalTestRows[] = {
    {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}, {11, 1}, {12, 2}, {20, 2},
    {21, 2}, {22, 2}, {23, 3}, {24, 3}, {25, 2}, {26, 5}, {27, 4}, {30, 2}, {31, 4}, {32, 2}, {33, 4}, {335, 2},
    {34, 2}, {35, 4}, {36, 2}, {37, 4}, {371, 2}, {38, 2}, {381, 2}, {382, 4}, {383, 3}, {384, 3}, {385, 2},
    {391, 2}, {392, 4}, {393, 2}, {394, 2}, {395, 5}, {396, 2}, {40, 2}, {41, 4}, {42, 4}, {43, 3}, {44, 2},
    {45, 2}, {46, 4}, {47, 2}, {50, 2}, {51, 4}, {52, 3}, {60, 5}, {61, 3}, {62, 2}, {63, 2}, {70, 2}, {71, 4},
    {72, 4}, {73, 3}, {74, 1}, {75, 3}, {76, 2}, {80, 2}, {81, 2}, {82, 3}, {100, 2}, {101, 4}, {102, 2}, {103, 4},
    {104, 2}, {105, 4}, {106, 3}, {107, 4}, {108, 4}, {109, 4}, {110, 2}, {111, 4}, {112, 3}, {113, 6}, {114, 2},
    {210, 2}, {211, 3}, {400, 2}, {401, 6}, {402, 6}, {403, 5}, {404, 2}, {405, 4}, {409, 4}, {410, 2}, {411, 2},
    {412, 2}, {413, 2}, {414, 3}, {415, 2}, {416, 2}, {420, 2}, {421, 2}, {422, 2}, {423, 4}, {424, 4}, {430, 3},
};

constexpr const char* kMalTestHelp =
    "Portcmd MalTest Syntax:\n"
    "  Portcmd MalTest <wwpn_dummy> <opcode> <params>\n"
    "\nEnumerate commands:\n"
    "  1 - Enumerate Vandrel\n"
    "  2 - Enumerate PortDiscovery <VkTag>\n"
    "  3 - Enumerate NicPhysicalHBA <VkTag>\n"
    "  4 - Enumerate iSCSIPhysicalHBA <VkTag>\n"
    "  5 - Enumerate iSCSILogicalHBA <PHbaTag>\n"
    "  6 - Enumerate Targets <LHbaTag>\n"
    "  7 - Enumerate SendTarget Portals <LHbaTag>\n"
    "  8 - Enumerate Sessions <TargetTag>\n"
    "  9 - Enumerate TargetPortals <TargetTag>\n"
    "  10 - Enumerate LUNs <TargetTag>\n"
    "  11 - Enumerate EXT FAT Modules <VkTag>\n"
    "  12 - Enumerate Channels <PHbaTag>\n"
    "\nVandrel commands:\n"
    "  20 - Get VandrelProp <VkTag>\n"
    "  21 - Get EventLog <VkTag> <entry or -1 for all>\n"
    "  22 - Clear EventLog <VkTag>\n"
    "  23 - Download Firmware <VkTag> <file name>\n"
    "  24 - Get FAT Data <VkTag> <file name>\n"
    "  25 - Clear FAT Data <VkTag>\n"
    "  26 - Enter Loopback Mode <VkTag> <source port> <destination port> <type>\n"
    "  27 - Exit Loopback Mode <VkTag> <source port> <destination port>\n"
    "\nPhysical HBA commands:\n"
    "  30 - Get PortPhysicalProp <PHbaTag>\n"
    "  31 - Set PortPhysicalProp <PHbaTag> <property> <value>\n"
    "  32 - Get iSCSIPhysicalProp <PHbaTag>\n"
    "  33 - Set iSCSIPhysicalProp <PHbaTag> <property> <value>\n"
    "  335 Erase Configuration <PHbaTag>\n"
    "  34 - Get NicPhysicalProp <PHbaTag>\n"
    "  35 - Set NicPhysicalProp <PHbaTag> <property> <value>\n"
    "  36 - Get TcpIpConfig <PHbaTag>\n"
    "  37 - Set TcpIpConfig <PHbaTag> <property> <value>\n"
    "  371 Ping <PHbaTag> <IP address>\n"
    "  38 - Get iSCSINicConfig <PHbaTag>\n"
    "\niSNS functions:\n"
    "  381 - Get iSNS Properties <PHbaTag>\n"
    "  382 - Add iSNS Server <PHbaTag> <IP address> <port>\n"
    "  383 - Del iSNS Server <PHbaTag> <entry tag>\n"
    "  384 - Set iSNS State <PHbaTag> <value>\n"
    "  385 - Discover iSNS Servers <PHbaTag>\n"
    "\nARP and route table functions:\n"
    "  391 - Get ARP Table <PHbaTag> <entry or -1>\n"
    "  392 - Add ARP Table Entry <PHbaTag> <IP address> <MAC address>\n"
    "  393 - Del ARP Table Entry <PHbaTag> <entry tag>\n"
    "  394 - Get Route Table <PHbaTag> <entry or -1>\n"
    "  395 - Add Route Table Entry <PHbaTag> <destination> <subnet mask> <gateway>\n"
    "  396 - Del Route Table Entry <PHbaTag> <entry tag>\n"
    "\nLogical HBA commands:\n"
    "  40 - Get iSCSILogicalProp <LHbaTag>\n"
    "  41 - Set iSCSILogicalProp <LHbaTag> <property> <value>\n"
    "  42 - Set iSCSILoginOpt <LHbaTag> <property> <value>\n"
    "  43 - Set iSCSIAuthOpt <LHbaTag> <method> <optional initiator and target names and secrets>\n"
    "  44 - Get iSCSIStatistics <LHbaTag>\n"
    "  45 - Get SendTargetPortals <LHbaTag> <entry or -1>\n"
    "  46 - Add SendTargetPortal <LHbaTag> <IP address> <port>\n"
    "  47 - Del SendTargetPortal <LHbaTag> <STPTag>\n"
    "\nSendTarget portal commands:\n"
    "  50 - Get SendTargetPortalProp <STPTag>\n"
    "  51 - Set SendTargetPortalLoginOpt <STPTag> <property> <value>\n"
    "  52 - Set SendTargetPortalAuthOpt <STPTag> <method> <optional names and secrets>\n"
    "\nTarget commands by adapter tag:\n"
    "  60 - Add Target <LHbaTag> <target name> <IP address> <port>\n"
    "  61 - Del Target <LHbaTag> <TargetTag>\n"
    "  62 - Refresh Targets <LHbaTag>\n"
    "  63 - Discover Targets <STPTag>\n"
    "\nTarget commands by target tag:\n"
    "  70 - Get TargetProp <TargetTag>\n"
    "  71 - Set TargetProp <TargetTag> <property> <value>\n"
    "  72 - Set TargetLoginOpt <TargetTag> <property> <value>\n"
    "  73 - Set TargetAuthOpt <TargetTag> <method> <optional names and secrets>\n"
    "  74 - TargetLogin <TargetTag> <optional IP address, port, initiator iSCSI name and ISID qualifier>\n"
    "  75 - TargetLogout <TargetTag> <SessionTag>\n"
    "  76 - Rescan LUNs <TargetTag>\n"
    "\nTarget-related commands:\n"
    "  80 - Get SessionProp <SessionTag>\n"
    "  81 - Get LunProperties <LunTag>\n"
    "  82 - Set iSCSIBoot <SessionTag> <value>\n"
    "\nCEE commands:\n"
    "  100 - Get LLDP Prop <PHbaTag>\n"
    "  101 - Set LLDP Prop <PHbaTag> <property> <value>\n"
    "  102 - Get DCBXPortVars <PHbaTag>\n"
    "  103 - Set DCBXPortVars <PHbaTag> <property> <value>\n"
    "  104 - Get PFC Prop <PHbaTag>\n"
    "  105 - Set PFC Prop <PHbaTag> <property> <value>\n"
    "  106 - Get PG Prop <PHbaTag> <PG or -1>\n"
    "  107 - Set PG Prop <PHbaTag> <property> <value>\n"
    "  108 - Set PG Priorities <PHbaTag> <PG> <value>\n"
    "  109 - Set PG Bandwidths <PHbaTag> <PG> <value>\n"
    "  110 - Get AppTLV Cntl Bits <PHbaTag>\n"
    "  111 - Set AppTLV Cntl Bit <PHbaTag> <property> <value>\n"
    "  112 - Get AppTLV <PHbaTag> <index or -1>\n"
    "  113 - Add AppTLV <PHbaTag> <protocol selector> <protocol id> <priority bit map> <OUI>\n"
    "  114 - Del AppTLV <PHbaTag>\n"
    "\nPersonality management commands:\n"
    "  210 - Get Personality Info <VkTag>\n"
    "  211 - Change Personality <VkTag> <type>\n"
    "\nEnhanced FAT dump commands:\n"
    "  400 - Get EFD Data <VkTag>\n"
    "  401 - Set EFD Module <module tag> <mode> <trace level> <port mask> <function mask>\n"
    "  402 - Ena EFDLogAllModules <VkTag> <trace level> <UART> <RAM> <NVRAM> <TFTP>\n"
    "  403 - Dis EFDLogAllModules <VkTag> <UART> <RAM> <NVRAM> <TFTP>\n"
    "  404 - Set EFD Defaults <VkTag>\n"
    "\n";

// korsittest: the minimum counts every argument, the port id included.
constexpr OperationRow kKorsitTestRows[] = {{1, 1}, {2, 2}, {3, 1}, {4, 1},  {5, 2}, {6, 2},
                                            {7, 1}, {8, 1}, {9, 3}, {10, 4}, {11, 2}};

constexpr const char* kKorsitTestHelp =
    "Syntax: Portcmd KorsitTest <wwpn> <opcode> <params>\n\n       FlashFileSys Operations:\n"
    "   1 - Get Object List Count\n   2 - Get Object Size\n   3 - List Objects - Quick\n   4 - List Objects\n"
    "   5 - Read Object\n   6 - Write Object\n   7 - Delete Object\n   8 - Force a Firmware Dump\n"
    "       DPort Test Operations:\n   9 - FCOE_SET_LINK_DIAG_STATE\n  10 - FCOE_SET_DPORT_MODE\n"
    "  11 - FCOE_GET_DPORT_RESULTS\n\n";

constexpr int kParameters = 6;

int32_t Refuse(const CommandArgs& args, const char* message, bool leadingLine) {
  if (leadingLine) Out("\n");
  Out("%s", message);
  PrintCommandHelp(0, args.entry->name, nullptr);
  return kExitUsage;
}

// The checks both commands share; the code and the parameter texts, or
// the status of a refusal.
struct Operation {
  uint32_t code = 0;
  const char* parameters[kParameters] = {"", "", "", "", "", ""};
};

bool ParseOperation(const CommandArgs& args, std::span<const OperationRow> rows, int32_t countedArgs,
                    Operation* operation, int32_t* refusal) {
  if (args.count < 2) {
    *refusal = Refuse(args, "\nERROR: Incorrect number of parameters\n\n", false);
    return false;
  }
  // "21x" is no operation code: it gets the unknown code's answer.
  const bool number = WholeDecimal(args.args[1]).has_value();
  operation->code = number ? LeadingUnsigned32(args.args[1]) : 0;
  for (int i = 0; i < kParameters && 2 + i < args.count; ++i) operation->parameters[i] = args.args[2 + i];
  const OperationRow* row = nullptr;
  for (const OperationRow& r : rows)
    if (number && r.code == operation->code) row = &r;
  if (row == nullptr) {
    *refusal = Refuse(args, "\nERROR: Bad Parameter Value\n\n", true);
    return false;
  }
  if (countedArgs < row->minimum) {
    *refusal = Refuse(args, "\nERROR: Incorrect number of parameters\n\n", true);
    return false;
  }
  return true;
}

int32_t Report(int32_t status) {
  if (status == 0)
    Out("\nPortcmd Success\n");
  else
    PrintRmError(status);
  return status;
}

// The port argument is a placeholder: the library gets an all-zero port id.
int32_t PORTCMD_MalTest(CommandArgs& args) {
  Operation op;
  int32_t refusal = 0;
  if (!ParseOperation(args, kMalTestRows, args.count - 1, &op, &refusal)) return refusal;
  const RM_HostAddr host = GetHostHandle();
  Out("\n");
  const HBA_WWN none{};
  const auto& p = op.parameters;
  return Report(static_cast<int32_t>(RMCALL(RM_MalTest)(host, none, op.code, p[0], p[1], p[2], p[3], p[4], p[5])));
}

int32_t PORTCMD_KorsitTest(CommandArgs& args) {
  Operation op;
  int32_t refusal = 0;
  if (!ParseOperation(args, kKorsitTestRows, args.count, &op, &refusal)) return refusal;
  const RM_HostAddr host = GetHostHandle();
  Out("\n");
  const auto& p = op.parameters;
  return Report(
      static_cast<int32_t>(RMCALL(RM_KorsitTest)(host, args.port, op.code, p[0], p[1], p[2], p[3], p[4], p[5])));
}

constexpr CommandEntry kHiddenTestCommands[] = {
    {"korsittest", 10, 0, kNoLimit, kPortArg, PORTCMD_KorsitTest, kKorsitTestHelp},
    {"maltest", 7, 1, kNoLimit, kChangesState, PORTCMD_MalTest, kMalTestHelp},
};

}  // namespace

std::span<const CommandEntry> HiddenTestCommands() { return kHiddenTestCommands; }

}  // namespace portcmd::commands
