#include "cli/Dispatch.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "cli/Usage.h"

namespace portcmd {

const char* const kValidPortFormatsText =
    "Valid formats are: \n\n  Fibre Channel WWN:  xx:xx:xx:xx:xx:xx:xx:xx or \"xx xx xx xx xx xx xx xx\"\n"
    "        MAC Address:  xx-xx-xx-xx-xx-xx \n\n\nwhere \"x\" is hexadecimal and \"n\" is a logical HBA number.\n";

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
uint8_t Nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}
// One or two hexadecimal digits (checked by the caller) as a byte.
uint8_t HexByte(std::string_view digits) {
  return digits.size() == 1 ? Nibble(digits[0]) : static_cast<uint8_t>(Nibble(digits[0]) << 4 | Nibble(digits[1]));
}

void PrintInvalidPortId() {
  Out("\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n");
  Out("%s", kValidPortFormatsText);
}

void PrintHelpOrUsage(const char* name) {
  if (PrintCommandHelp(0, name, nullptr) != 0) PrintUsage();
}

// Whether a command of this host's adapters only would reach another host.
// Under secure management every command goes through an agent, this host's
// own when no h= is given (127.0.0.1): a target that names this host is this
// host, and the command runs there unless its port is another host's.
bool ReachesAnotherHost(const CommandEntry& row, const CommandArgs& call) {
  if (!HasTargetHost()) return false;
  const RunState& run = Run();
  if (!run.secureMgmt || run.cimMode || !IsLocalHostName(run.targetHost->c_str())) return true;
  if ((row.flags & kPortArg) == 0 || call.count == 0) return false;
  uint32_t isLocal = 0;
  return RMCALL(RM_IsLocalHBA)(call.port, &isLocal) != 0 || isLocal == 0;
}

}  // namespace

bool ParsePortId(std::string_view text, HBA_WWN* port) {
  std::memset(port, 0, sizeof *port);
  size_t length = text.size();
  if (length != 17 && length != 19 && length != 20 && length != 21 && length != 23) return false;
  auto at = [&](size_t position) { return text[position - 1]; };  // 1-based, as the formats are written
  bool mac = true;
  for (size_t position : {3, 6, 9, 12, 15}) mac = mac && at(position) == '-';
  if (mac) {
    for (size_t position = 1; position <= 17; ++position) {
      if (position % 3 != 0 && !IsHex(at(position))) return false;
    }
    // After the address only "/n": digits straight after it would be read
    // as part of its last byte and dropped.
    if (length > 17 && at(18) != '/') return false;
    for (size_t position = 19; position <= length; ++position) {
      if (!(at(position) >= '0' && at(position) <= '9')) return false;
    }
    // Pieces split at '-' and '/': six hex bytes, then the logical number.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
      if (i == length || text[i] == '-' || text[i] == '/') {
        if (i > start) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    if (pieces.size() < 6) return false;
    uint8_t bytes[8] = {};
    for (int i = 0; i < 6; ++i) bytes[i] = HexByte(pieces[i]);
    if (pieces.size() > 6) {
      if (pieces[6].size() > 3) return false;
      unsigned long logical = std::stoul(std::string(pieces[6]));
      if (logical > 255) return false;
      bytes[6] = static_cast<uint8_t>(logical);
    }
    std::memcpy(port->wwn, bytes, 8);
    return true;
  }
  if (length != 23) return false;
  for (size_t position = 1; position <= 23; ++position) {
    char c = at(position);
    if (position % 3 == 0) {
      if (c != ':' && c != ' ') return false;
    } else if (!IsHex(c)) {
      return false;
    }
  }
  for (int i = 0; i < 8; ++i) port->wwn[i] = HexByte(text.substr(i * 3, 2));
  return true;
}

int32_t CheckLocalOnlyPort(HBA_WWN port) {
  uint32_t isLocal = 0;
  int32_t status = RMCALL(RM_IsLocalHBA)(port, &isLocal);
  if (status == 0 && isLocal) return 0;
  RunState& run = Run();
  if (TargetIsImpliedLocalAgent()) return status;
  Out("\nAdapter WWPN or MAC address supplied is not a local HBA.\n");
  if (run.localOnly && run.secureMgmt) {
    Out("\nERROR: The provided credentials do not allow management of remote adapters.\n");
    PrintRmError(181);
    return 181;
  }
  if (run.localOnly) {
    Out("The CLI on this host is configured to only manage local adapters.\n");
    return 2;
  }
  Out("Inband (i.e. FC) remote HBA diagnostics requests not supported.\n"
      "Use TCP/IP { h=IP Address{:port} | Hostname{:port} } for diagnostics requests to remote HBA's.\n");
  return 2;
}

int32_t CheckPortArg(HBA_WWN* port, const char* text) {
  if (!ParsePortId(text, port)) {
    PrintInvalidPortId();
    return -1;
  }
  RunState& run = Run();
  uint32_t isLocal = 0;
  int32_t status = RMCALL(RM_IsLocalHBA)(*port, &isLocal);
  if (status == 0 && !isLocal && !HasTargetHost()) {
    Out("\nThe specified port does not exist on the local host.\n"
        "The 'h=' option must be specified to access remote ports\n");
    return 2;
  }
  if (run.localOnly) {
    if (int32_t refused = CheckLocalOnlyPort(*port); refused != 0) return refused;
  }
  // Under secure management only the implied local agent stands for this
  // host; a host named with h= is another one, and a port of this host must
  // not be answered for it by this host's adapter.
  const bool hostNamed = HasTargetHost() && !(run.secureMgmt && TargetIsImpliedLocalAgent());
  if (status == 0 && isLocal && hostNamed && !run.shellMode) {
    Out("\nAdapter is local so IP address is unnecessary. Retry without 'h=' option.\n\n");
    return 4;
  }
  return 0;
}

int32_t CheckActiveManagement(const CommandEntry& row) {
  if ((row.flags & kChangesState) == 0) return 0;
  if (Run().secureMgmt) {
    Out("\nERROR: The provided credentials do not allow active management of adapters.\n");
    PrintRmError(181);
  } else {
    Out("\nError: The CLI on this host cannot perform active management of adapters.\n");
    Out("The requested command (%s) is not permitted.\n", row.name);
  }
  return -1;
}

int32_t DispatchCommand(int argc, char** argv) {
  RunState& run = Run();
  if (argc < 2) {
    Out("No command specified!\n");
    PrintUsage();
    return -1;
  }
  std::string word = Lower(argv[1], 255);
  const CommandEntry* row = FindCommand(word);
  if (!row) {
    Out(run.shellMode ? "\nInvalid command: %s\nTo view valid commands, type 'help'.\n"
                      : "\nInvalid command: %s\nTo view valid commands, type 'portcmd help'.\n",
        word.c_str());
    return -1;
  }

  std::vector<char*> arguments(argv + 2, argv + argc);
  // In the shell, a command that takes a port gets the port set with
  // setport when its own first argument is missing or is not a port id.
  if (run.shellMode && run.shellPortText && (row->flags & kPortArg) && row->minArgs > 0) {
    HBA_WWN probe;
    if (arguments.size() < row->minArgs || !ParsePortId(arguments[0], &probe)) {
      arguments.insert(arguments.begin(), run.shellPortText->data());
    }
  }
  CommandArgs call;
  call.count = static_cast<int32_t>(arguments.size());
  call.args = arguments.data();
  call.entry = row;

  if (static_cast<uint32_t>(call.count) < row->minArgs) {
    if (call.count == 0 && (row->flags & kPortArg)) {
      Out("\nERROR: Must supply World Wide Port Name or MAC address\n\n");
    } else {
      Out("\nERROR: Insufficient number of parameters\n");
    }
    PrintHelpOrUsage(row->name);
    return -1;
  }
  if (static_cast<uint32_t>(call.count) > static_cast<uint32_t>(row->maxArgs)) {
    Out("\nERROR: Excessive number of parameters\n");
    PrintHelpOrUsage(row->name);
    return -1;
  }

  if (call.count > 0 && (row->flags & kPortArg)) {
    std::memset(&call.port, 0, sizeof call.port);
    std::memset(&run.currentPort, 0, sizeof run.currentPort);
    bool coreDump = false;
    if (word.rfind("dump", 0) == 0 && call.count >= 2) {
      char* option = call.args[1];
      for (char* c = option; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      if (std::strlen(option) > 8) option[8] = '\0';
      coreDump = std::strncmp(option, "core", 4) == 0;
    }
    if (coreDump) {
      // A core dump may target a board that no longer answers: only the
      // form of the port id is checked.
      if (!ParsePortId(call.args[0], &call.port)) {
        PrintInvalidPortId();
        return 5;
      }
    } else if (int32_t status = CheckPortArg(&call.port, call.args[0]); status != 0) {
      return status;
    }
    run.currentPort = call.port;
  }
  if (run.readOnly) {
    if (int32_t status = CheckActiveManagement(*row); status != 0) return status;
  }
  if ((row->flags & kLocalCommand) && ReachesAnotherHost(*row, call)) {
    Out("\nERROR: Remote access not supported for this command.\n");
    return -1;
  }
  return row->handler(call);
}

}  // namespace portcmd
