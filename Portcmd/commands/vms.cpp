// Virtual machine commands: the virtualization host behind a port, its
// virtual machines, one machine's attributes, the machine behind a virtual
// port and the virtual ports of a machine, and whether the host supports
// VMware machines. This host's library answers every query with 2; another
// host's agent answers for its own ports. listvms is retired.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands/AttributeValues.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/ArgForms.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

constexpr int32_t kBadCount = 5;
constexpr size_t kHostInfoBytes = 772;
constexpr size_t kVmEntryBytes = 512;
constexpr size_t kVmInfoBytes = 1296;
constexpr size_t kVportEntryBytes = 24;
constexpr size_t kVmNameChars = 255;

constexpr const char* kInvalidFormat = "\nINVALID FORMAT.  Try again.\n";
// The heading line of the commands on one port (with the port as typed).
constexpr const char* kMachineFromVport = "\nGet Virtual Machine From VPort: %s\n\n";
constexpr const char* kNoBuffer = "\nERROR: PORTCMD_VMGetHostInfo: Unable to allocate buffer\n";
constexpr const char* kQueryFailed = "\nERROR: PORTCMD_VMGetHostInfo: Failure in RM_VMGetHostInfo\n";

// The port text as a WWN; false after the invalid-format lines.
bool ParseVmPort(const char* text, HBA_WWN* port) {
  if (ParsePortId(text, port)) return true;
  Out("\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n");
  Out("%s", kValidPortFormatsText);
  return false;
}

// A line with one "%s", the text of a field the library filled: never past
// its room.
void PrintField(const char* line, const std::vector<uint8_t>& record, size_t at, size_t room) {
  Out(line, ShownField(reinterpret_cast<const char*>(record.data() + at), room).c_str());
}

// A list whose u32 count is at its start, asked first with 'announced'
// entries after 'firstHeader' bytes, then once more with room for the count
// it reports with 7 after 'header' bytes. nullopt after the allocation line.
template <class Ask>
std::optional<int32_t> ReadVmList(std::vector<uint8_t>& list, size_t firstHeader, size_t header, size_t entry,
                                  uint32_t announced, Ask&& ask) {
  if (!MakeListRoom(list, firstHeader, announced, entry)) {
    Out("%s", kNoBuffer);
    return std::nullopt;
  }
  const int32_t status = ask(list.data());
  if (status != 7) return status;
  if (!MakeListRoom(list, header, plat::LoadU32(list.data(), 0), entry)) {
    Out("%s", kNoBuffer);
    return std::nullopt;
  }
  return ask(list.data());
}

std::string MachineName(const char* text) { return std::string(text, strnlen(text, kVmNameChars)); }

// "<port> <machine name>" of a command, after its heading line (a format
// with the port as typed; printed once a port is named); nullopt after
// the refusal lines, with the command's exit in '*exit'.
struct MachineOnPort {
  HBA_WWN port{};
  std::string name;
};
std::optional<MachineOnPort> ReadMachineOnPort(CommandArgs& args, const char* heading, int32_t* exit) {
  if (args.count >= 1) Out(heading, args.args[0]);
  if (args.count != 2) {
    Out("%s", kInvalidFormat);
    *exit = kBadCount;
    return std::nullopt;
  }
  MachineOnPort machine;
  machine.name = MachineName(args.args[1]);
  if (!ParseVmPort(args.args[0], &machine.port)) {
    *exit = 1;
    return std::nullopt;
  }
  return machine;
}

// The one port argument of a command, its heading line after it; nullopt
// after the refusal lines, with the command's exit in '*exit'.
std::optional<HBA_WWN> ReadOnePort(CommandArgs& args, int32_t* exit) {
  if (args.count != 1) {
    Out("%s", kInvalidFormat);
    *exit = kBadCount;
    return std::nullopt;
  }
  HBA_WWN port{};
  if (!ParseVmPort(args.args[0], &port)) {
    *exit = 1;
    return std::nullopt;
  }
  Out(kMachineFromVport, args.args[0]);
  return port;
}

int32_t ListVms(CommandArgs& args) {
  bool mac = false;
  for (int32_t i = 0; i < args.count; ++i) mac = mac || std::strlen(args.args[i]) < 23;
  Out(mac ? "\nThe 'listvms' command is only supported on FC/FCoE ports.\n\n"
          : "\nThe 'listvms' command is not supported on this operating system.\n\n");
  return 1;
}

int32_t GetVmHostInfo(CommandArgs& args) {
  int32_t refused = 0;
  const std::optional<HBA_WWN> port = ReadOnePort(args, &refused);
  if (!port) return refused;
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> info(kHostInfoBytes, 0);
  if (RMCALL(RM_VMGetHostInfo)(host, *port, info.data()) != 0) {
    Out("%s", kQueryFailed);
    return 1;
  }
  PrintField("Server: %s\n", info, 0, 256);
  PrintField("MGMT URL: %s\n", info, 512, 256);
  PrintField("Server Version: %s\n", info, 256, 256);
  Out("Uptime: %d\n", static_cast<int>(plat::LoadU32(info.data(), 768)));
  Out("\n");
  return 0;
}

int32_t ListVmInformation(CommandArgs& args) {
  int32_t refused = 0;
  const std::optional<HBA_WWN> port = ReadOnePort(args, &refused);
  if (!port) return refused;
  const RM_HostAddr host = GetHostHandle();
  // Room for one machine, announced as none: the library reports how many.
  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadVmList(list, 4 + kVmEntryBytes, 4, kVmEntryBytes, 0, [&](uint8_t* l) {
    return static_cast<int32_t>(RMCALL(RM_ListVM)(host, *port, l));
  });
  if (!read) return 1;
  if (*read != 0) {
    Out("%s", kQueryFailed);
    return 1;
  }
  const uint32_t held = static_cast<uint32_t>((list.size() - 4) / kVmEntryBytes);
  const uint32_t count = std::min(plat::LoadU32(list.data(), 0), held);
  for (uint32_t i = 0; i < count; ++i) {
    const char* text = reinterpret_cast<const char*>(list.data() + 4 + i * kVmEntryBytes);
    Out("VMID %d: %s\n", static_cast<int>(i), ShownField(text, kVmEntryBytes).c_str());
  }
  Out("\n");
  return 0;
}

int32_t GetVmInfo(CommandArgs& args) {
  int32_t refused = 0;
  const std::optional<MachineOnPort> vm = ReadMachineOnPort(args, kMachineFromVport, &refused);
  if (!vm) return refused;
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> info(kVmInfoBytes, 0);
  if (RMCALL(RM_GetVMInfo)(host, vm->port, vm->name.c_str(), info.data()) != 0) {
    Out("%s", kQueryFailed);
    return 1;
  }
  PrintField("VM Server Name: %s\n", info, 4, 768);
  PrintField("VMName: %s\n", info, 776, 256);
  Out("PowerState: %d\n", static_cast<int>(plat::LoadU32(info.data(), 1032)));
  Out("Memory: %d\n", static_cast<int>(plat::LoadU32(info.data(), 1036)));
  PrintField("Guest OS Name: %s\n", info, 1040, 256);
  Out("\n");
  return 0;
}

int32_t GetVmFromVport(CommandArgs& args) {
  if (args.count >= 1) Out(kMachineFromVport, args.args[0]);
  if (args.count != 2) {
    Out("%s", kInvalidFormat);
    return kBadCount;
  }
  HBA_WWN vport{}, port{};
  if (!ParseVmPort(args.args[1], &vport) || !ParseVmPort(args.args[0], &port)) return 1;
  const RM_HostAddr host = GetHostHandle();
  uint8_t key[16] = {};
  std::memcpy(key + 8, vport.wwn, 8);
  std::vector<uint8_t> answer(512, 0);
  if (RMCALL(RM_GetVMFromVPort)(host, port, key, reinterpret_cast<char*>(answer.data())) != 0) {
    Out("\nERROR: PORTCMD_GetVMFromVport: Failure in RM_GetVMFromVport\n");
    return 1;
  }
  if (answer[0] != 0)
    PrintField("VMID is: %s\n", answer, 0, 256);
  else
    Out("No Match Found!\n");
  return 0;
}

int32_t IsVmSupported(CommandArgs& args) {
  if (args.count != 1) {
    Out("\nINVALID FORMAT. (%d) Try again.\n", static_cast<int>(args.count));
    return kBadCount;
  }
  HBA_WWN port{};
  if (!ParseVmPort(args.args[0], &port)) return 1;
  Out("\nGet Support for Virtual Machines: %s\n\n", args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  Out(GetVmSupportKind(host, port) == 2 ? "VMWare is supported!\n" : "VMWare is not supported!\n");
  return 0;
}

int32_t GetVportFromVm(CommandArgs& args) {
  int32_t refused = 0;
  const std::optional<MachineOnPort> vm = ReadMachineOnPort(args, "\nGet VPort From Virtual Machine: %s\n\n", &refused);
  if (!vm) return refused;
  const RM_HostAddr host = GetHostHandle();
  // Every list has room for one entry more than it announces.
  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadVmList(
      list, 4 + kVportEntryBytes, 4 + kVportEntryBytes, kVportEntryBytes, 1,
      [&](uint8_t* l) { return static_cast<int32_t>(RMCALL(RM_GetVPortFromVM)(host, vm->port, vm->name.c_str(), l)); });
  if (!read) return 1;
  if (*read != 0) {
    Out("%s", kQueryFailed);
    return 1;
  }
  const uint32_t held = static_cast<uint32_t>((list.size() - 4) / kVportEntryBytes);
  const uint32_t count = std::min(plat::LoadU32(list.data(), 0), held);
  if (count == 0) Out("No Vports Found!\n");
  auto entry = [&](uint32_t i) { return list.data() + 4 + i * kVportEntryBytes; };
  for (uint32_t i = 0; i < count; ++i) {
    Out("WWPN: ");
    for (int b = 0; b < 8; ++b) Out("%02X:", entry(i)[b]);
    Out("\n");
  }
  Out("\n");
  for (uint32_t i = 0; i < count; ++i) {
    if (entry(i)[8] == 0) continue;
    Out("WWNN: ");
    for (int b = 0; b < 8; ++b) Out("%02X:", entry(i)[8 + b]);
    Out("\n");
  }
  Out("\n");
  return 0;
}

constexpr CommandEntry kVmCommands[] = {
    {"getvmfromvp", 11, 1, kNoLimit, kPortArg, GetVmFromVport, nullptr},
    {"getvmhostinfo", 13, 1, kNoLimit, kPortArg, GetVmHostInfo, nullptr},
    {"getvminfo", 9, 1, kNoLimit, kPortArg, GetVmInfo, nullptr},
    {"getvpfromvm", 11, 1, kNoLimit, kPortArg, GetVportFromVm, nullptr},
    {"isvmsupported", 3, 1, kNoLimit, kPortArg, IsVmSupported, nullptr},
    {"listvminformation", 17, 1, kNoLimit, kPortArg, ListVmInformation, nullptr},
    {"listvms", 7, 0, kNoLimit, kPortArg, ListVms, "Command no longer supported.\n\n"},
};

}  // namespace

std::span<const CommandEntry> VmCommands() { return kVmCommands; }

}  // namespace portcmd::commands
