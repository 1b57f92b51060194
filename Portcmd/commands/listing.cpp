// listhbas: the manageable adapter ports of this host, then those of the
// hosts in the host files, or of the h= host; or the inoperative NIC ports
// of this host.
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/HostLists.h"
#include "commands/AttributeValues.h"
#include "commands/Printers.h"
#include "cli/AdapterQueries.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "plat/host.h"
#include "plat/text.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kDeadNicRoom = 64;

constexpr const char* kListHbasUsage =
    "ListHBAs [local] [m=modelname[*]] [pt=type]\n"
    "     local:   local only adapter ports\n"
    "     m=model: model filter (append * to partial model spec. for wildcard match)\n"
    "     pt=type: port type filter (valid types: NIC, FCoE, FC, NVMe)\n"
    "     down:    local NIC ports that are in an inoperative state\n\n";

struct ListOptions {
  bool localOnly = false;
  bool inoperative = false;
  PortFilters filters;
};

// False (usage printed) for a bad option.
bool ParseOptions(const CommandArgs& args, ListOptions* options) {
  bool haveModel = false;
  bool haveType = false;
  for (int i = 0; i < args.count; ++i) {
    std::string arg = args.args[i];
    if (plat::iequals(arg, "local")) {
      options->localOnly = true;
    } else if (arg == "down") {
      options->inoperative = true;
    } else if (arg.size() >= 4 && (arg.rfind("m=", 0) == 0 || arg.rfind("M=", 0) == 0) && !haveModel) {
      haveModel = true;
      options->filters.model = arg.substr(2);
      if (options->filters.model.back() == '*') {
        options->filters.model.pop_back();
        options->filters.modelPrefix = true;
      }
    } else if (arg.size() >= 5 && plat::istartsWith(arg, "pt=") && !haveType) {
      haveType = true;
      std::string type = plat::toLowerAscii(arg.substr(3));
      if (type != "nic" && type != "fcoe" && type != "fc" && type != "nvme") {
        Out("Invalid port type specified.\n\n");
        Out("%s", kListHbasUsage);
        return false;
      }
      options->filters.portType = type;
    } else {
      Out("Invalid listhba option: '%s'.\n\n", arg.c_str());
      Out("%s", kListHbasUsage);
      return false;
    }
  }
  return true;
}

int32_t ListInoperativeNicPorts() {
  RM_HostAddr host = GetHostHandle();
  std::unique_ptr<DeadNicPortEntry[]> entries(new (std::nothrow) DeadNicPortEntry[kDeadNicRoom]());
  if (!entries) {
    PrintRmError(193);
    return 193;
  }
  uint32_t count = kDeadNicRoom;
  int32_t status = RMCALL(RM_ListAllDeadNicPorts)(host, entries.get(), &count);
  count = std::min(count, kDeadNicRoom);
  if (count > 0) {
    Out("\nInoperative NIC Ports\n\n");
    for (uint32_t i = 0; i < count; ++i) {
      const DeadNicPortEntry& entry = entries[i];
      const uint8_t* mac = entry.MacAddress;
      Out("MAC Address    : %02x-%02x-%02x-%02x-%02x-%02x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
      Out("Model          : %s\n", ShownField(entry.ModelNumber).c_str());
      Out("Serial Number  : %s\n\n", ShownField(entry.SerialNumber).c_str());
    }
  }
  if (status != 0) {
    if ((status == 29 || status == 32) && count > 0) {
      Out("\nERROR: <%d>: Port list may be incomplete.\n", status);
    } else {
      PrintRmError(status);
    }
  } else if (count == 0) {
    Out("\nNo inoperative NIC ports found.\n\n");
  }
  return status;
}

// The board numbers of this host's ports; none (message printed) on failure.
std::optional<std::vector<uint32_t>> LocalBoards() {
  uint32_t count = 1;
  std::vector<uint32_t> boards(count);
  int32_t status = RMCALL(RM_GetAllLocalHBAInstances)(&count, boards.data());
  if (status == kStatusMoreData) {
    boards.assign(count, 0);
    status = RMCALL(RM_GetAllLocalHBAInstances)(&count, boards.data());
    if (status != 0) {
      Out("\nERROR: RM_GetAllLocalHBAInstances failed (1). status = %d\n", status);
      PrintRmError(status);
    }
  }
  if (status != 0) {
    Out("\nERROR: RM_GetAllLocalHBAInstances failed (2). status = %d\n", status);
    PrintRmError(status);
    return std::nullopt;
  }
  boards.resize(std::min<size_t>(count, boards.size()));
  return boards;
}

void ListLocalPorts(const PortFilters& filters) {
  const std::optional<std::vector<uint32_t>> boards = LocalBoards();
  if (!boards) return;
  PrintedPortList printed;
  bool heading = false;
  for (uint32_t board : *boards) {
    RM_LocalPortEntry entry{};
    entry.BoardNumber = board;
    HBA_info2_V4 record{};
    int32_t status = RMCALL(RM_GetLocalHBAInfoV4)(&entry, &record);
    if (status == kStatusNotKorvatPort) continue;
    if (status != 0) {
      Out("\nERROR: RM_GetLocalHBAInfo failed. status = %d\n", status);
      PrintRmError(status);
      continue;
    }
    if (!PortMatches(record, filters)) continue;
    if (isDuplicateEntryInWWPNList(record.PortWWN.wwn, printed)) continue;
    if (!heading) {
      Out("\nManageable HBA List\n\n");
      heading = true;
    }
    PrintLocalPortRecord(record);
    Out("\n");
  }
  // A listing that shows nothing says so, as a host's listing does: a
  // filter no port passes is not taken for a command that did nothing.
  if (!heading) {
    std::string name;
    if (!plat::computerName(name)) name = "localhost";
    PrintNoPortsDiscovered(filters, name);
  }
}

int32_t PORTCMD_ListHBAs(CommandArgs& args) {
  RunState& run = Run();
  ListOptions options;
  if (!ParseOptions(args, &options)) return -1;
  if (run.localOnly) options.localOnly = true;
  if (run.secureMgmt && run.localOnly) {
    Out("\nNOTE: Secure Management feature enabled.\n");
    Out("      User has local-only management privileges. Only local adapters are listed.\n");
  }
  if (options.inoperative) return ListInoperativeNicPorts();

  bool cimMode = run.cimMode;
  if (HasTargetHost()) {
    // A host that gives no list fails the command: a script must not take
    // "not found" for an empty host.
    const int32_t status = ListHostHbas(false, std::string(), options.filters);
    if (!run.secureMgmt) return status;
    // Under secure management the implied local agent stands for this
    // host: the hosts it manages follow.
    if (TargetIsImpliedLocalAgent() && !options.localOnly && run.targetPort >= 1024) {
      run.cimMode = false;
      ListHostFileHbas(options.filters);
      run.cimMode = cimMode;
    }
    return status;
  }
  ListLocalPorts(options.filters);
  if (!options.localOnly && run.targetPort >= 1024) {
    run.cimMode = false;
    ListHostFileHbas(options.filters);
    run.cimMode = true;
    ListCimFileHbas(options.filters);
    run.cimMode = cimMode;
  }
  return 0;
}

constexpr CommandEntry kListingCommands[] = {
    {"listhbas", 5, 0, kNoLimit, 0, PORTCMD_ListHBAs, kListHbasUsage},
};

}  // namespace

std::span<const CommandEntry> ListingCommands() { return kListingCommands; }

}  // namespace portcmd::commands
