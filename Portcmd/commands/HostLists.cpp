/*
 * Lists the adapter ports of a host, or of every host in a host file, filtered by port type and
 * model. ListHostHbas does the work for one host: it fetches the port names, reads the attributes
 * of each port into one reused buffer, turns them into a port record, and filters and prints that.
 * The file listings set the target in the shared RunState for each valid entry before they call
 * it, and clear the target host at the end. CIM entries are also registered with the library
 * first, and their passwords are wiped once used.
 */
#include "commands/HostLists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "commands/AttributeValues.h"
#include "commands/Printers.h"
#include "cli/CimCredentials.h"
#include "base/CimScramble.h"
#include "base/FileNames.h"
#include "base/Settings.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/Secrets.h"
#include "cli/TextChecks.h"
#include "plat/text.h"

namespace portcmd::commands {

namespace {

// Port names the first request has room for; a host with more costs a second request.
constexpr uint32_t kNodeAddrRoom = 256;
constexpr uint32_t kDiscoveryListBytes = 4096;
constexpr uint32_t kTargetModeDriver = 9;


// Fills a fixed record field: the text is cut to N - 1 characters and the rest is zeroed, so the
// field always ends in a null. "abcde" in a 4-byte field becomes "abc".
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The 348-byte port record of a remote port, from its discovery (or HBA)
// attribute list. False when a required attribute is missing.
bool BuildRemoteRecord(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, HBA_info2_V4* record) {
  std::memset(record, 0, sizeof *record);
  // -1 marks a number as unknown; the zero left by the memset would read as a real port, function
  // or bus 0.
  record->CnaPortNumber = -1;
  record->PciFuncNumber = -1;
  record->PciBusNumber = -1;
  record->PortWWN = wwn;
  AttributeValue hostName = ReadAttribute(list, 0x201);
  AttributeValue hbaType = ReadAttribute(list, 0x20F);
  // Returning false makes ListHostHbas leave the port out without a message.
  if (!hostName.hasValue() || !hbaType.hasValue()) return false;
  CopyField(record->cName, hostName.text());
  AttributeValue wide = ReadAttribute(list, 0x218);
  if (wide.hasValue()) {
    // At most 16 characters of the wide name, never past the value.
    size_t units = std::min<size_t>(16, wide.length / 2);
    for (size_t i = 0; i < units; ++i) {
      char16_t unit;
      // Copied bytewise, since the attribute data need not be aligned for char16_t.
      std::memcpy(&unit, wide.data + 2 * i, 2);
      if (unit == 0) break;
      record->cNameUC[i] = unit;
    }
  }
  CopyField(record->cMfg, ReadAttribute(list, 0x202).text());
  CopyField(record->SerialNumber, ReadAttribute(list, 0x203).text());
  uint32_t type = hbaType.number();
  // Keeps the low 24 bits of the type only; the target mode flag is added afterwards. The full
  // type is still used below to look up a model name.
  record->nFlags = type & 0x00FFFFFF;
  uint32_t driverType = 0;
  // A failed call is no error here: the port is just not marked as target mode.
  if (RMCALL(RM_GetDriverType)(host, wwn, &driverType) == 0 && driverType == kTargetModeDriver) {
    record->nFlags |= RM_INFO_NFLAG_TARGET_MODE;
  }
  AttributeValue functionValue = ReadAttribute(list, 0x22C);
  uint32_t function = functionValue.ok() ? functionValue.number() : kFunctionFc;
  switch (function) {
    case kFunctionIscsi: record->Flags = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_ISCSI; break;
    case kFunctionFcoe: record->Flags = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_FCOE; break;
    case kFunctionNic: record->Flags = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_NIC; break;
    case kFunctionNicRoce: record->Flags = RM_INFO_FLAG_CONVERGED | RM_INFO_FLAG_NIC | RM_INFO_FLAG_ROCE; break;
    // FC functions leave Flags at 0 here, which PortMatches reads as "fc".
    default: break;
  }
  // Reads a number into the record's 16-bit form. A missing value gives nullopt, which the callers
  // turn into -1; a stored 0xFFFFFFFF narrows to -1 too, so both end up as unknown.
  auto number16 = [&](uint16_t id) -> std::optional<int16_t> {
    AttributeValue value = ReadAttribute(list, id);
    if (!value.hasValue()) return std::nullopt;
    return static_cast<int16_t>(value.number());
  };
  bool fibreChannel = function == kFunctionFc || function == kFunctionFcOfCna || function == kFunctionFcoe;
  if (fibreChannel) {
    AttributeValue model = ReadAttribute(list, 0x219);
    // The model comes from the first source that has one: 0x219, then 0x204, then the library's
    // name for the adapter type.
    if (!model.hasValue()) model = ReadAttribute(list, 0x204);
    if (model.hasValue()) {
      CopyField(record->cModel_ID, model.text());
    } else {
      char name[256] = {};
      RMCALL(RM_GetAdapterType)(type, name);
      name[sizeof name - 1] = '\0';
      CopyField(record->cModel_ID, name);
    }
    AttributeValue node = ReadAttribute(list, 0x206);
    // FC kinds need a full 8-byte node name and are dropped without it. The other kinds read
    // theirs from 0x23B and keep a zero name if it is missing.
    if (!node.hasValue() || node.length < 8) return false;
    std::memcpy(record->NodeWWN.wwn, node.data, 8);
    AttributeValue fabric = ReadAttribute(list, 0x217);
    if (fabric.hasValue() && fabric.length >= 8) std::memcpy(record->FabricName.wwn, fabric.data, 8);
    CopyField(record->PortNumber, ReadAttribute(list, 0x229).text());
    if (function == kFunctionFcoe) {
      record->CnaPortNumber = number16(0x22F).value_or(-1);
      record->PciFuncNumber = number16(0x230).value_or(-1);
    }
  } else {
    CopyField(record->cModel_ID, ReadAttribute(list, 0x204).text());
    record->CnaPortNumber = number16(0x22F).value_or(-1);
    record->PciFuncNumber = number16(0x230).value_or(-1);
    AttributeValue node = ReadAttribute(list, 0x23B);
    if (node.hasValue() && node.length >= 8) std::memcpy(record->NodeWWN.wwn, node.data, 8);
  }
  record->PciBusNumber = number16(0x22B).value_or(-1);
  AttributeValue subAdapter = ReadAttribute(list, 0x24A);
  if (subAdapter.hasValue()) {
    CopyField(record->SubAdapterId, subAdapter.text());
    record->Flags |= RM_INFO_FLAG_SUBADAPTER;
  }
  return true;
}

// Takes a long so that the range is checked before the callers narrow the port to 16 bits, where
// 65536 would turn into 0.
bool ValidPort(long port) { return port == 0 || (port >= 1024 && port <= 65535); }

// The statuses of a host that stopped answering (its agent or its CIM
// server), as opposed to a port whose attributes cannot be read.
bool HostStoppedAnswering(int32_t status) {
  switch (static_cast<uint32_t>(status)) {
    case kStatusHostNotFound:
    case kStatusRemoteTimeout:
    case kStatusRemoteNotResponding:
    case kStatusAgentNotResponding:
    case kStatusCimBadAddress:
    case kStatusCimNoSocket:
    case kStatusCimCannotConnect:
    case kStatusCimConnectionFailed:
    case kStatusCimConnectionTimeout:
      return true;
    default:
      return false;
  }
}

// The entry lines of a host file of the install folder, each handed to
// 'entry(line)' (without its line end; the CIM host file's lines are
// wiped when they go). Blank lines are passed over; the first other line,
// a comment too, prints the list heading; comment lines are passed over.
template <class Entry>
void ForEachHostFileEntry(hostfiles::HostFile file, Entry&& entry) {
  hostfiles::FileLines read = hostfiles::ReadLines(file);
  bool heading = false;
  // Taken by non-const reference so that an entry callback can wipe the line in place.
  for (std::string& line : read.lines) {
    if (line.empty()) continue;
    if (!heading) {
      Out("\nManageable TCP/IP HBA List\n\n");
      heading = true;
    }
    if (line[0] == '#') continue;
    entry(line);
  }
}

}  // namespace

// An empty filter matches every port, and both filters have to match when both are given.
bool PortMatches(const HBA_info2_V4& record, const PortFilters& filters) {
  if (!filters.portType.empty()) {
    uint32_t flags = record.Flags;
    // The order of the tests matters, because a RoCE port carries the NIC flag as well. Such a
    // port is named "nic+roce": the filter "nic" leaves it out, while "roce" accepts it through
    // the extra test below.
    const char* name = (flags & RM_INFO_FLAG_ISCSI) ? "iscsi"
                       : (flags & RM_INFO_FLAG_ROCE) ? "nic+roce"
                       : (flags & RM_INFO_FLAG_NIC)  ? "nic"
                       : (flags & RM_INFO_FLAG_FCOE) ? "fcoe"
                                                     : "fc";
    bool match = plat::iequals(filters.portType, name) ||
                 (plat::iequals(filters.portType, "roce") && (flags & RM_INFO_FLAG_ROCE)) ||
                 (plat::iequals(filters.portType, "nvme") && std::strcmp(name, "fc") == 0 && (flags & RM_INFO_FLAG_NVME));
    if (!match) return false;
  }
  if (!filters.model.empty()) {
    // Bounded by the field size, so a model that fills the whole field without a null is still
    // read correctly.
    std::string model(record.cModel_ID, strnlen(record.cModel_ID, sizeof record.cModel_ID));
    if (filters.modelPrefix ? !plat::istartsWith(model, filters.model) : !plat::iequals(model, filters.model)) {
      return false;
    }
  }
  return true;
}

bool ReadCimHostLine(const std::string& line, CIMCredentials* record) {
  if (!ParseCimHostLine(line, record)) return false;
  // Brings an IPv6 host name into its normalized form after parsing; other names stay as they were
  // written.
  if (IsIPv6Text(record->HostName)) CopyField(record->HostName, NormalizeIPv6Text(record->HostName));
  return true;
}

// Returns 0 when the host answered, even if no port matched, and a failure status otherwise. The
// host comes from RunState, so callers have to set the target first; hostName only serves the
// messages.
int32_t ListHostHbas(bool fromFile, const std::string& hostName, const PortFilters& filters) {
  RunState& run = Run();
  RM_HostAddr host = GetHostHandle();
  const std::string hostText = run.targetHost.value_or("");
  // A host file's name is one another host gave: shown escaped.
  const std::string shownName = core::LoggableName(hostName);
  const std::string& shownHost = hostName.empty() ? hostText : shownName;

  // The list struct already contains one port name, which is taken out before the room is added.
  // Room for 1 therefore gives exactly the size of the struct.
  auto listBytes = [](uint32_t room) { return sizeof(RM_NodeAddrList) - sizeof(HBA_WWN) + room * sizeof(HBA_WWN); };
  uint32_t room = kNodeAddrRoom;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[listBytes(room)]());
  if (!buffer) {
    Out("Out of memory.  Unable to alloacate memory for command (1)\n");
    return kStatusBufferAllocation;
  }
  auto* list = reinterpret_cast<RM_NodeAddrList*>(buffer.get());
  list->Count = room;
  int32_t status = RMCALL(RM_GetAllNodeAddr)(host, list);
  // Status 191 leaves the needed number of names in Count. The request is repeated once with that
  // room; if it fails again, the status ends the listing below.
  if (status == 191) {
    room = list->Count;
    buffer.reset(new (std::nothrow) uint8_t[listBytes(room)]());
    if (!buffer) {
      Out("Out of memory.  Unable to alloacate memory for command (2)\n");
      return kStatusBufferAllocation;
    }
    list = reinterpret_cast<RM_NodeAddrList*>(buffer.get());
    list->Count = room;
    status = RMCALL(RM_GetAllNodeAddr)(host, list);
  }
  // A host that gives no list, or stops answering while its ports are
  // read, fails the listing with its status.
  auto hostFailed = [&](int32_t failure) {
    const auto code = static_cast<uint32_t>(failure);
    if (code == kStatusHostNotFound || code == kStatusRemoteTimeout || code == kStatusRemoteNotResponding) {
      Out("Host");
      // The port is named only when it is set and differs from the default.
      if (run.targetPort != 0 && run.targetPort != core::kDefaultAgentPort) {
        Out(" '%s:%d'", hostText.c_str(), run.targetPort);
      } else {
        Out(" '%s'", hostText.c_str());
      }
      if (!hostName.empty()) Out(" (%s)", shownName.c_str());
      Out(" not found (or HBA management agent not running on host).\n\n");
      return failure;
    }
    Out("Unable to get HBAs for host");
    Out(" '%s'.\n", shownHost.c_str());
    PrintRmError(failure);
    return failure;
  };
  if (status != 0) return hostFailed(status);

  AttributeBuffer attributes = AttributeBuffer::Allocate(kDiscoveryListBytes);
  if (!attributes) {
    Out("Out of memory.  Unable to alloacate memory for command (2)\n");
    return kStatusBufferAllocation;
  }
  // Under secure management a host named with h= is another host (the
  // implied local agent stands for this one): a port name it shares with
  // this host would be answered by this host's adapter, so it is not listed.
  const bool otherHost = run.secureMgmt && !fromFile && !TargetIsImpliedLocalAgent();
  int printed = 0;
  // The count the host answers never takes the walk past the room given.
  for (uint32_t i = 0; i < std::min(list->Count, room); ++i) {
    HBA_WWN wwn = list->Wwn[i];
    uint32_t local = 0;
    // If the library cannot tell whether the port is local, the port is listed.
    if (otherHost && RMCALL(RM_IsLocalHBA)(wwn, &local) == 0 && local != 0) {
      const uint8_t* b = wwn.wwn;
      Out("Port %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x of host '%s' is also a port of this host: not listed.\n\n",
          b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], shownHost.c_str());
      continue;
    }
    uint32_t size = attributes.capacity();
    // The buffer serves all ports, so it is cleared to keep attributes of the previous port out of
    // this one.
    std::memset(attributes.list(), 0, size);
    status = RMCALL(RM_GetDiscoveryAttributes)(host, wwn, attributes.list(), &size);
    if (status == 2) {
      // The size goes in and out through the same variable, so it is set back to the full capacity
      // before the second call.
      size = attributes.capacity();
      status = RMCALL(RM_GetHBAAttributes)(host, wwn, attributes.list(), &size);
    }
    // Checked after the fallback, so it covers both calls. A host that is gone ends the listing,
    // even after some ports were printed; any other failure costs only this port.
    if (HostStoppedAnswering(status)) return hostFailed(status);
    if (status != 0) continue;
    HBA_info2_V4 record;
    if (!BuildRemoteRecord(host, wwn, attributes.list(), &record)) continue;
    if (!PortMatches(record, filters)) continue;
    // Delayed until a port has passed the filters, so an empty result shows no heading. In file
    // listings ForEachHostFileEntry prints the heading instead.
    if (!fromFile && printed == 0) Out("\nManageable HBA List\n\n");
    PrintLocalPortRecord(record);
    Out("%s", run.cimMode ? "Discovery      : CIM\n" : "Discovery      : RM\n");
    if (fromFile) {
      Out("IP Address     : %s\n", hostText.c_str());
      Out("IP Port        : %d\n", run.targetPort);
    }
    Out("\n");
    ++printed;
  }
  if (printed == 0) PrintNoPortsDiscovered(filters, shownHost);
  return 0;
}

// Builds one sentence from the filters in use: type "fc" and model "M1" give "No fc 'M1' model HBA
// ports discovered on host", followed by the host name.
void PrintNoPortsDiscovered(const PortFilters& filters, const std::string& host) {
  Out("No ");
  if (!filters.portType.empty()) Out("%s ", filters.portType.c_str());
  if (!filters.model.empty()) Out("'%s' model ", filters.model.c_str());
  Out("HBA ports discovered on host ");
  Out("'%s'.\n\n", host.c_str());
}

void ListHostFileHbas(const PortFilters& filters) {
  RunState& run = Run();
  ForEachHostFileEntry(hostfiles::HostFile::HostList, [&](const std::string& line) {
    HostFileLine entry;
    // A bad entry is reported and passed over; returning from the callback moves on to the next
    // line.
    if (!ParseHostFileLine(line, &entry)) {
      Out("\nInvalid entry in host file: '%s'\n\n", core::LoggableName(line).c_str());
      return;
    }
    long port = entry.port.value_or(core::kDefaultAgentPort);
    if (!ValidPort(port)) {
      Out("\nInvalid port number in host file for host '%s'\n\n", core::LoggableName(entry.hostName).c_str());
      return;
    }
    // The whole address is kept: IPv6 texts are longer than a host name.
    run.targetHost = entry.address;
    run.targetPort = static_cast<uint16_t>(port);
    // The status is not used: a host that fails has printed its own message, and the remaining
    // hosts are still listed.
    ListHostHbas(true, entry.hostName, filters);
  });
  // Without this, the address of the last entry would remain the target after the listing.
  run.targetHost.reset();
}

void ListCimFileHbas(const PortFilters& filters) {
  RunState& run = Run();
  ForEachHostFileEntry(hostfiles::HostFile::CimHosts, [&](std::string& line) {
    CIMCredentials entry;
    bool parsed = ReadCimHostLine(line, &entry);
    if (!parsed) {
      // The line holds a (scrambled) password: only its address is shown.
      Out("\nInvalid entry in host file: '%s'\n\n", core::LoggableName(line.substr(0, line.find(','))).c_str());
      // Wiped only after the message, which still takes the address from the line.
      explicit_bzero(line.data(), line.size());
      return;
    }
    // From here on the parsed entry is used, so the line with the password can go before anything
    // else may fail. explicit_bzero is used because a plain memset before the end of a buffer's
    // life may be optimized away.
    explicit_bzero(line.data(), line.size());
    if (!ValidPort(entry.PortNumber)) {
      Out("\nInvalid port number in host file for host '%s'\n\n", ShownField(entry.HostName).c_str());
      explicit_bzero(entry.Password, sizeof entry.Password);
      return;
    }
    // The credentials have to be registered before the host is queried.
    int32_t status = RMCALL(RM_HandleCimHostEntry)(&entry, RM_CIM_ENTRY_ADD);
    // Comes before the status test so that the password is also wiped when the call failed and the
    // program is about to end.
    explicit_bzero(entry.Password, sizeof entry.Password);
    if (status != 0) {
      Out("RM_HandleCimHostEntry call failed\n");
      // Unlike a bad line, a failed registration ends the whole program: the library is closed
      // first, then the exception carries the exit code.
      RMCALL(RM_ExitLib)();
      throw ProgramExit{-1};
    }
    // The length is bounded by the field, so the address needs no terminating null.
    run.targetHost = std::string(entry.IpAddress, strnlen(entry.IpAddress, sizeof entry.IpAddress));
    run.targetPort = static_cast<uint16_t>(entry.PortNumber);
    ListHostHbas(true, std::string(entry.HostName, strnlen(entry.HostName, sizeof entry.HostName)), filters);
  });
  run.targetHost.reset();
}

}  // namespace portcmd::commands
