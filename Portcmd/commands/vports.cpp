// Virtual port (NPIV) commands: create a virtual port with generated or
// given names, delete one, list the virtual ports of a port or of every
// port of the host, and the targets one virtual port sees. On this host or
// the h= host.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/AdapterQueries.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/ArgForms.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "mgmtcore/rm_api.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

// The status of all four commands when the physical port argument cannot be parsed. An unreadable
// virtual WWPN gives 1 instead.
constexpr int32_t kBadPhysicalPort = 5;
constexpr int32_t kNoVportSupport = 128;
constexpr int32_t kTargetMode = 9;
constexpr int32_t kFabricRefused = 241;
constexpr uint32_t kLunlessDriver = 5;
constexpr uint32_t kBackgroundDriver = 6;
constexpr uint8_t kAttributesVersion = 2;
constexpr size_t kMaxVportName = 99;
// This and kNodeAddressRoom count entries, whereas kHbaListBytes and kServerListBytes count bytes.
constexpr uint32_t kDeleteListRoom = 32;
constexpr uint32_t kNodeAddressRoom = 256;
constexpr uint32_t kHbaListBytes = 4096;
constexpr uint32_t kServerListBytes = 784;
constexpr uint16_t kAttrOsVersion = 0x108;
constexpr uint32_t kNpivSwitch = 0x40, kFabricAttachFailed = 0x80;
// Offsets of the first entry in the two kinds of list. In both, the first four bytes hold the
// entry count.
constexpr size_t kVportListHeader = 4;
constexpr size_t kTargetListHeader = 8;

constexpr const char* kBadPortFormat = "\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n";
constexpr const char* kValidNames =
    "         A valid name must be in one of the following formats:\n"
    "             10:00:xx:xx:xx:xx:xx:xx\n"
    "             2x:xx:xx:xx:xx:xx:xx:xx\n"
    "             3x:xx:xx:xx:xx:xx:xx:xx\n"
    "             5x:xx:xx:xx:xx:xx:xx:xx\n"
    "             Cx:xx:xx:xx:xx:xx:xx:xx\n"
    "             Dx:xx:xx:xx:xx:xx:xx:xx\n"
    "             Ex:xx:xx:xx:xx:xx:xx:xx\n"
    "             Fx:xx:xx:xx:xx:xx:xx:xx\n"
    "         where x is any hexadecimal character.\n";

// The physical port argument; false after the invalid-WWN lines.
bool ParsePhysicalPort(const char* text, HBA_WWN* port) {
  if (ParsePortId(text, port)) return true;
  Out("%s%s", kBadPortFormat, kValidPortFormatsText);
  return false;
}

// Compares the eight raw bytes, so two names typed in different notations are equal once parsed.
bool SameWwn(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 8) == 0; }

// The physical port and the virtual WWPN of a command on one virtual port:
// 0, or the status after the lines ('unreadableLine' for the virtual WWPN).
int32_t ReadPortAndVport(const CommandArgs& args, const char* unreadableLine, HBA_WWN* physical,
                         HBA_WWN* virtualPort) {
  // Checked here because the command table lets deletevport and vporttargets through with a single
  // argument, and args[1] is read below.
  if (args.count < 2) {
    Out("\nERROR: Must supply physical World Wide Port Name and Virtual WWPN\n");
    return 1;
  }
  if (!ParsePhysicalPort(args.args[0], physical)) return kBadPhysicalPort;
  if (!ParsePortId(args.args[1], virtualPort)) {
    Out("%s%s", unreadableLine, kValidPortFormatsText);
    return 1;
  }
  return 0;
}

// ---- createvport -------------------------------------------------------------------

bool IsResetName(const std::string& name) { return name == "***RESET***" || name == "***reset***"; }

// One explicit name, read and then checked by the library: 0, or the
// status after the line of the step that refused it and the forms.
int32_t ReadExplicitName(const char* text, HBA_WWN* name, const char* unreadableLine, const char* invalidLine) {
  // Parsing settles only the form of the text; a name that parses then goes to the library's
  // check. The first refusal returns 1 with the accepted notations, the second returns the
  // library's own status with the list of valid names.
  if (!ParsePortId(text, name)) {
    Out("%s%s", unreadableLine, kValidPortFormatsText);
    return 1;
  }
  if (const int32_t status = RMCALL(RM_ValidateWwn)(name); status != 0) {
    Out("%s%s", invalidLine, kValidNames);
    return status;
  }
  return 0;
}

// The explicit names: 0, or the status after its lines.
int32_t ReadExplicitNames(const CommandArgs& args, const HBA_WWN& physical, RM_VPortAttributes& vport) {
  // The explicit form needs three arguments: physical WWPN, virtual WWPN, virtual WWNN.
  // CreateVport has checked for only two, so this test protects the read of args[2] below.
  if (args.count < 3) {
    Out("\nERROR: Must supply Virtual WWNN\n");
    return 1;
  }
  if (const int32_t status =
          ReadExplicitName(args.args[1], &vport.wwpn, "\nERROR: Invalid Virtual World Wide Port Name\n",
                           "\nERROR: Invalid Virtual World Wide Port Name\n"))
    return status;
  // Compared after parsing, on the bytes in vport, and before the WWNN is looked at, so a reused
  // physical name is reported ahead of a bad node name.
  if (SameWwn(vport.wwpn.wwn, physical.wwn)) {
    Out("\nERROR: Virtual WWPN cannot be the same as Physical WWPN\n");
    return 1;
  }
  return ReadExplicitName(args.args[2], &vport.wwnn, "\nERROR: Invalid World Wide Node Name\n",
                          "\nERROR: Invalid Virtual World Wide Node Name\n");
}

void PrintCreated(const HBA_WWN& physical, const RM_VPortAttributes& vport) {
  Out("VPort created successfully!\n\n");
  Out("Physical WWPN: ");
  PrintWwn(physical.wwn);
  Out("\n\nVPort Information\n");
  Out("-----------------\n");
  // strnlen keeps the length test inside the field even when the name fills it without a
  // terminating zero.
  const size_t nameLength = strnlen(vport.name, sizeof vport.name);
  if (nameLength == 0)
    Out("Name:\t\tn/a\n");
  else
    Out("Name:\t\t%s\n", ShownField(vport.name).c_str());
  Out("PortFcId:\t0x%X\n", vport.fcId);
  Out("WWPN:\t\t");
  PrintWwn(vport.wwpn.wwn);
  Out("\n");
  Out("WWNN:\t\t");
  PrintWwn(vport.wwnn.wwn);
  Out("\n");
}

// Explains a refused creation from the checklist the library left in vport and removes the
// temporary port. The answer is kFabricRefused in every case, even when that removal fails and
// prints its own error.
int32_t ReportRefusedByFabric(RM_HostAddr host, const HBA_WWN& physical, const RM_VPortAttributes& vport) {
  Out("\nERROR: Virtual port cannot be created.  ");
  const uint32_t flags = vport.checklist;
  // The switch bit is tested first, so when it is clear the other bit does not matter. A checklist
  // of 0x00 or 0x80 gives the first message, 0x40 the second and 0xC0 the third.
  if ((flags & kNpivSwitch) == 0)
    Out("Port is not connected to an NPIV-capable switch!");
  else if ((flags & kFabricAttachFailed) == 0)
    Out("Fabric is out of resources for additional Vports!");
  else
    Out("Unable to attach to the fabric!");
  // Unless attaching failed, the library has left a temporary port behind.
  if ((flags & kNpivSwitch) == 0 || (flags & kFabricAttachFailed) == 0) {
    // Runs for all checklists except those with both bits set: 0x40 deletes, 0xC0 does not. The
    // name deleted is the one in vport after the create call, so the caller must pass that same
    // structure on unchanged.
    if (const int32_t status = RMCALL(RM_VPDelete)(host, physical, vport.wwpn); status != 0) {
      PrintRmError(status);
      Out("Unable to delete temporary Vport\n");
    }
  }
  return kFabricRefused;
}

// Reads and checks all arguments before the host is contacted, then creates the port and turns the
// library's status into text. The status tests after the call run from the special answers to the
// general failure, which must stay last.
int32_t CreateVport(CommandArgs& args) {
  if (args.count < 2) {
    Out("\nERROR: Must supply World Wide Port Name AND 'auto' OR Virtual WWPN and Virtual WWNN\n");
    return 1;
  }
  HBA_WWN physical{};
  if (!ParsePhysicalPort(args.args[0], &physical)) return kBadPhysicalPort;
  RM_VPortAttributes vport{};
  // Only all-upper or all-lower case counts. "Auto" is handled as an explicit virtual WWPN and so
  // also needs a WWNN after it.
  const bool automatic = std::strcmp(args.args[1], "AUTO") == 0 || std::strcmp(args.args[1], "auto") == 0;
  // Index of the optional port name: "P auto NAME" has it at 2, "P WWPN WWNN NAME" at 3.
  const int32_t nameAt = automatic ? 2 : 3;
  if (!automatic) {
    if (const int32_t status = ReadExplicitNames(args, physical, vport); status != 0) return status;
  }
  // A missing name becomes an empty string, so both create calls get a valid pointer. A longer
  // name is cut to its first 99 characters without a message.
  const std::string name = args.count > nameAt ? std::string(args.args[nameAt]).substr(0, kMaxVportName) : "";

  Out("\nCreate VPort for HBA port %s\n\n", args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  uint32_t driverType = 0;
  // Asked before creating because the driver type decides the text for a pending request further
  // down. A failure here ends the command while nothing has been created yet.
  if (const int32_t status = RMCALL(RM_GetDriverType)(host, physical, &driverType); status != 0) {
    PrintRmError(status);
    Out("VPort not created!");
    return status;
  }
  // Set ahead of the create call, which receives this structure. For the explicit form it already
  // holds the two names; for the automatic form all its other fields are zero.
  vport.version = kAttributesVersion;
  const int32_t status = automatic ? RMCALL(RM_VPAutoGenCreate)(host, physical, &vport, name.c_str())
                                   : RMCALL(RM_VPCreate)(host, physical, &vport, name.c_str());
  if (status == 0) {
    PrintCreated(physical, vport);
    uint32_t checklist = 0, ready = 0;
    // The port exists by now, but the command ends with the status of this query. It can therefore
    // be non-zero although the success text has been printed. The reset note needs both a
    // successful query and bit 0 of ready.
    const int32_t readiness = RMCALL(RM_VPReadyStatus)(host, physical, &checklist, &ready);
    if (readiness == 0 && (ready & 0x1) != 0) {
      Out("\nNOTE:  The virtual port has been created, but not yet activated.  In\n");
      Out("order to activate the vport, you must reset the physical port.  This\n");
      Out("may take up to 5 minutes to complete.\n");
    }
    return readiness;
  }
  // The generator's reset answers 1 once it is done; any other answer is
  // a failure like any other.
  if (automatic && IsResetName(name) && status == 1) {
    Out("\nAutogen reset complete!\n");
    return 0;
  }
  if (status == kNoVportSupport) {
    Out("\nERROR: Virtual port creation not supported on this HBA or host!");
    return status;
  }
  // Both answers are passed on as the command's status. The text about a request still in progress
  // belongs to kBackgroundDriver alone.
  if (status == 302 || status == 254) {
    if (driverType == kBackgroundDriver) {
      Out("\nYour virtual port creation request is being processed.\n");
      Out("Depending on the makeup of your SAN, virtual port creation\n");
      Out("can potentially require several minutes to complete.  You can\n");
      Out("monitor the status of the creation request by executing the\n");
      Out("ListVports command.  The new Vport will appear in the Vport\n");
      Out("list once the create operation has completed.\n");
    }
    return status;
  }
  // vport goes along because the report reads the checklist and the WWPN that the create call left
  // in it.
  if (status == kFabricRefused) return ReportRefusedByFabric(host, physical, vport);
  PrintRmError(status);
  Out("VPort not created!");
  return status;
}

// ---- the virtual port list -----------------------------------------------------------

// RM_VPList with room for 'first' entries, grown once on 7; nullopt when
// that room cannot be had.
std::optional<int32_t> ReadVports(RM_HostAddr host, const HBA_WWN& port, uint32_t first, std::vector<uint8_t>& list) {
  // The header size and entry size given here must match those VportEntries uses, since it takes
  // the same bytes apart again.
  return ReadReportedList(list, kVportListHeader, sizeof(RM_VirtualPortEntry), first, {7}, [&](uint8_t* l) {
    return static_cast<int32_t>(RMCALL(RM_VPList)(host, port, l));
  });
}

// The lines of a failed list read: when the room could not be had, when
// the host has no virtual ports, and after the library's error.
struct ListFailureLines {
  const char* noRoom;
  const char* notSupported;
  const char* unable;
};
constexpr ListFailureLines kVportListFailure = {"\nERROR: PORTCMD_ListVPorts: Unable to allocate buffer\n",
                                                "\nPORTCMD does not support listing virtual ports on this host.\n",
                                                "Unable to list virtual ports!\n"};
constexpr ListFailureLines kTargetListFailure = {
    "\nERROR: PORTCMD_VportTargets: Unable to allocate buffer\n",
    "\nPORTCMD does not support listing virtual port targets on this host.\n",
    "Unable to list virtual port's targets!\n"};

// False when the read succeeded; else true after the read's failure lines.
bool ReportFailedListRead(const std::optional<int32_t>& read, const ListFailureLines& lines) {
  // An empty optional means there is no status to look at, so this test has to come before every
  // use of *read.
  if (!read) {
    Out("%s", lines.noRoom);
    return true;
  }
  if (*read == 0) return false;
  // Gets its own line without PrintRmError, because an unsupported listing is described as a
  // property of the host.
  if (*read == kNoVportSupport) {
    Out("%s", lines.notSupported);
  } else {
    PrintRmError(*read);
    Out("%s", lines.unable);
  }
  return true;
}

// The entries the list holds (never past its room).
std::vector<RM_VirtualPortEntry> VportEntries(const std::vector<uint8_t>& list) {
  // Whole entries that fit after the header. The subtraction is unsigned, so the list must be at
  // least header-sized; callers come here only after a successful read.
  const uint32_t held = static_cast<uint32_t>((list.size() - kVportListHeader) / sizeof(RM_VirtualPortEntry));
  // The count in the list is not relied on beyond the room: if it says 5 and the buffer holds 1
  // entry, 1 is returned.
  const uint32_t count = std::min(plat::LoadU32(list.data(), 0), held);
  std::vector<RM_VirtualPortEntry> entries(count);
  // Entries are copied out because they start four bytes into a byte buffer, where they may not be
  // aligned for direct access. The zero test avoids handing memcpy the possibly null data() of an
  // empty vector.
  if (count != 0) std::memcpy(entries.data(), list.data() + kVportListHeader, count * sizeof(RM_VirtualPortEntry));
  return entries;
}

// The two heading forms: the one-port listing and the whole-host listing
// differ by a column's blanks.
struct VportHeadings {
  const char* withVm;
  const char* withVmRule;
  const char* plain;
  const char* plainRule;
};
constexpr VportHeadings kPortHeadings = {
    "Index   PortFcId    WWPN                     WWNN                     VM Name\n",
    "------  ----------  -----------------------  -----------------------  --------\n",
    "Index   PortFcId    WWPN                     WWNN\n",
    "------  ----------  -----------------------  -----------------------\n"};
constexpr VportHeadings kHostHeadings = {
    "Index   PortFcId    WWPN                      WWNN                     VM Name\n",
    "------  ----------  -----------------------   -----------------------  --------\n",
    "Index   PortFcId    WWPN                      WWNN\n",
    "------  ----------  -----------------------  -----------------------\n"};

void PrintVportTable(RM_HostAddr host, const HBA_WWN& physical, const std::vector<RM_VirtualPortEntry>& entries,
                     const VportHeadings& headings) {
  // The plural covers zero as well: "0 Virtual Ports", "1 Virtual Port", "2 Virtual Ports".
  Out("\n%d Virtual Port%s Found on Physical Port ", static_cast<int>(entries.size()),
      entries.size() == 1 ? "" : "s");
  PrintWwn(physical.wwn);
  Out("\n");
  // Leaves before the VM query and the headings, so a port without virtual ports costs no further
  // call and shows just its count line.
  if (entries.empty()) return;
  // Asked once per table. The same answer picks the headings and decides on the lookup in each
  // row, so the VM Name column and its contents go together.
  const int32_t kind = GetVmSupportKind(host, physical);
  Out("%s%s", kind != 0 ? headings.withVm : headings.plain, kind != 0 ? headings.withVmRule : headings.plainRule);
  for (size_t i = 0; i < entries.size(); ++i) {
    const RM_VirtualPortEntry& e = entries[i];
    char answer[512] = {};
    bool named = false;
    if (kind != 0) {
      uint8_t key[16] = {};
      // The WWPN fills the last eight bytes of the 16-byte key and the first eight stay zero.
      std::memcpy(key + 8, e.wwpn.wwn, 8);
      // A failed lookup only leaves this row's name blank; the row and the rest of the table are
      // still printed.
      named = RMCALL(RM_GetVMFromVPort)(host, physical, key, answer) == 0;
    }
    Out("%-6d  ", static_cast<int>(i));
    Out("0x%-8X  ", e.fcId);
    PrintWwn(e.wwpn.wwn);
    Out("  ");
    PrintWwn(e.wwnn.wwn);
    // The name is taken from the second half of the 512-byte answer, bytes 256 to 511, and the
    // length given keeps the read inside the array.
    if (named) Out("  %s", ShownField(reinterpret_cast<const char*>(answer + 256), 256).c_str());
    Out("\n");
  }
  Out("\n");
}

// One port of the whole-host listing: nothing printed for a list that
// cannot be read.
void ListPortVports(RM_HostAddr host, const HBA_WWN& port) {
  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadVports(host, port, 1, list);
  // The silent return lets the whole-host listing go on with the next port. ListVports reports the
  // same failures itself when a single port was asked for.
  if (!read || *read != 0) return;
  PrintVportTable(host, port, VportEntries(list), kHostHeadings);
}

// 0, or the status to end with; 'reported' when its lines are printed.
struct ListAllResult {
  // The pair decides who prints. A result such as {1} or {8} leaves 'reported' false and
  // ListVports adds its failure lines, while {status, true} keeps it from printing the error
  // twice.
  int32_t status = 0;
  bool reported = false;
};

// With a target host, the ports come from the addresses the library returns for that host;
// otherwise from counting through the local adapters. Both ways hand each port to ListPortVports,
// and a port that fails is passed over without changing the result.
ListAllResult ListAllVports(RM_HostAddr host) {
  if (HasTargetHost()) {
    std::vector<uint8_t> addresses;
    if (!MakeListRoom(addresses, 8, kNodeAddressRoom, sizeof(HBA_WWN))) return {1};
    // Takes data() anew on each call, because making more room can move the vector's storage
    // between the first and second request.
    auto ask = [&] {
      return static_cast<int32_t>(
          RMCALL(RM_GetAllNodeAddr)(host, reinterpret_cast<RM_NodeAddrList*>(addresses.data())));
    };
    int32_t status = ask();
    // On 191 the first four bytes are taken as the number of addresses needed: a reply of 300
    // replaces the initial room for 256. There is one retry; a second 191 is reported as a failure
    // below.
    if (status == 191) {
      if (!MakeListRoom(addresses, 8, plat::LoadU32(addresses.data(), 0), sizeof(HBA_WWN))) {
        Out("Out of memory.  Unable to alloacate memory for command (2)\n");
        return {8};
      }
      status = ask();
    }
    // The host's failure is the command's answer, not a success.
    if (status != 0) {
      Out("Error %d getting remote adapter addresses\n", status);
      PrintRmError(status);
      return {status, true};
    }
    // The same bound as in VportEntries, here with an eight-byte header: the reported count is cut
    // to what the buffer holds.
    const uint32_t held = static_cast<uint32_t>((addresses.size() - 8) / sizeof(HBA_WWN));
    const uint32_t count = std::min(plat::LoadU32(addresses.data(), 0), held);
    for (uint32_t i = 0; i < count; ++i) {
      HBA_WWN port{};
      std::memcpy(port.wwn, addresses.data() + 8 + i * sizeof(HBA_WWN), 8);
      AttributeBuffer attributes = AttributeBuffer::Allocate(kHbaListBytes);
      if (!attributes) continue;
      // Set afresh for each address because the call receives it by pointer and could leave
      // another value in it.
      uint32_t size = attributes.capacity();
      // The attributes themselves are not used. The call serves as a filter: only addresses that
      // answer it have their virtual ports listed.
      if (RMCALL(RM_GetHBAAttributes)(host, port, attributes.list(), &size) == 0) ListPortVports(host, port);
    }
    return {};
  }
  // Lives outside the loop so that each adapter is checked against the same list of ports.
  PrintedPortList listed;
  const uint32_t adapters = RMCALL(RM_GetNumberOfLocalAdapters)();
  for (uint32_t i = 0; i < adapters; ++i) {
    RM_LocalPortEntry entry{};
    entry.BoardNumber = i;
    HBA_info2 info{};
    const int32_t status = RMCALL(RM_GetLocalHBAInfo)(&entry, &info);
    // Status 190 skips the adapter without a word. Other failures are printed and then skipped
    // too, so one bad adapter does not end the listing.
    if (status == 190) continue;
    if (status != 0) {
      Out("\nERROR: RM_GetLocalHBAInfo failed. status = %d\n", status);
      PrintRmError(status);
      continue;
    }
    if (!isDuplicateEntryInWWPNList(info.PortWWN.wwn, listed)) ListPortVports(host, info.PortWWN);
  }
  return {};
}

// Without arguments it lists the whole host and returns that result's status. With a port it lists
// that one, and a failed read gives 1 whatever status the library had.
int32_t ListVports(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  if (args.count == 0) {
    Out("\nList VPorts for all HBA ports\n");
    const ListAllResult result = ListAllVports(host);
    if (result.status != 0 && !result.reported) {
      Out("\nERROR: PORTCMD_ListAllVports call failed (%d)\n", result.status);
      PrintRmError(result.status);
    }
    return result.status;
  }
  HBA_WWN physical{};
  if (!ParsePhysicalPort(args.args[0], &physical)) return kBadPhysicalPort;
  std::vector<uint8_t> list;
  const std::optional<int32_t> read = ReadVports(host, physical, 1, list);
  if (ReportFailedListRead(read, kVportListFailure)) return 1;
  PrintVportTable(host, physical, VportEntries(list), kPortHeadings);
  return 0;
}

// ---- deletevport -----------------------------------------------------------------------

bool HostIsSolaris11(RM_HostAddr host, const HBA_WWN& port) {
  // Every failure in here answers false. The sole use is to add a hint after a failed deletion, so
  // not knowing the system merely omits the hint.
  AttributeBuffer buffer = AttributeBuffer::Allocate(kServerListBytes);
  if (!buffer) return false;
  uint32_t size = buffer.capacity();
  if (RMCALL(RM_GetServerAttributes)(host, port, buffer.list(), &size) != 0) return false;
  const std::string os = ReadAttribute(buffer.list(), kAttrOsVersion).text();
  // Both parts must occur: "SunOS 5.11" matches, "SunOS 5.10" does not.
  return os.find("SunOS") != std::string::npos && os.find("5.11") != std::string::npos;
}

// Reads the port's current list first and asks for the deletion only when the virtual WWPN is in
// it. Apart from an unreadable physical port and kTargetMode, every failure ends with 1.
int32_t DeleteVport(CommandArgs& args) {
  HBA_WWN physical{}, virtualPort{};
  if (const int32_t refused = ReadPortAndVport(args, "Portcmd_DeleteVPort: Invalid Virtual World Wide Port Name\n",
                                               &physical, &virtualPort))
    return refused;
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  // Starts with room for 32 entries, where the listing commands start with 1, so up to 32 virtual
  // ports fit without growing the list.
  const std::optional<int32_t> read = ReadVports(host, physical, kDeleteListRoom, list);
  if (!read) return 1;
  // Kept apart from the other read failures so that its own status reaches the caller.
  if (*read == kTargetMode) {
    PrintRmError(kTargetMode);
    return kTargetMode;
  }
  if (*read != 0) {
    Out("\nError: Unable to obtain VPort list for HBA %s.\n\n", args.args[0]);
    return 1;
  }
  const std::vector<RM_VirtualPortEntry> entries = VportEntries(list);
  if (entries.empty()) {
    Out("\nNo VPorts currently exist for HBA %s.\n\nNo VPort deleted.\n\n", args.args[0]);
    return 1;
  }
  // An unknown WWPN stops here, so RM_VPDelete is called only for names the physical port has just
  // reported.
  if (std::none_of(entries.begin(), entries.end(),
                   [&](const RM_VirtualPortEntry& e) { return SameWwn(e.wwpn.wwn, virtualPort.wwn); })) {
    Out("\nVPort requested for deletion does not currently exist for HBA %s\n\nNo VPort deleted.\n\n",
        args.args[0]);
    return 1;
  }
  Out("\nDelete VPort for HBA port %s\n\n", args.args[0]);
  const int32_t status = RMCALL(RM_VPDelete)(host, physical, virtualPort);
  if (status == 0) {
    Out("VPort ");
    PrintWwn(virtualPort.wwn);
    Out(" on Physical Port ");
    PrintWwn(physical.wwn);
    Out(" deleted successfully!\n");
    return 0;
  }
  if (status == kNoVportSupport)
    Out("\nPORTCMD does not support deletion of virtual ports on this host.\n");
  else
    PrintRmError(status);
  Out("VPort not deleted!");
  // The status is tested first, so the host's attributes are requested only after a deletion that
  // failed with 1.
  if (status == 1 && HostIsSolaris11(host, physical))
    Out("\nVerify that no mounted LUNs are connected through the virtual port being deleted.\n");
  return 1;
}

// ---- vporttargets ----------------------------------------------------------------------

void PrintVportTarget(size_t index, const RM_TargetMappingEntry& e, uint32_t driverType) {
  Out("Entry %02d\n", static_cast<int>(index));
  Out("--------\n");
  Out("SCSI Bus Number:\t%d\n", static_cast<int>(e.ScsiId.nSCSIBusNumber));
  Out("SCSI Target Number:\t%d\n", static_cast<int>(e.ScsiId.nSCSITargetNumber));
  // With kLunlessDriver both LUN lines, this one and the FCP LUN at the end, are left out.
  if (driverType != kLunlessDriver) Out("SCSI Lun Number:\t%d\n", static_cast<int>(e.ScsiId.nSCSIOSLun));
  Out("Fcp Id:\t\t\t%X\n", e.FcpId.nFcpId);
  Out("PortWWN:\t\t");
  PrintWwn(e.FcpId.PortWWN.wwn);
  Out("\n");
  Out("NodeWWN:\t\t");
  PrintWwn(e.FcpId.NodeWWN.wwn);
  Out("\n");
  if (driverType != kLunlessDriver) {
    // The LUN's bytes as the FCP LUN field carries them (its first level
    // first), the order targetmapping shows them in; the entry holds the
    // LUN as a number, whose memory order on this host is the reverse.
    Out("FCP Lun Number:\t\t");
    // Takes the top byte first: 0x0001000000000000 prints as 00 01 00 00 00 00 00 00. shift must
    // be signed, since the loop ends when it drops from 0 to -8.
    for (int shift = 56; shift >= 0; shift -= 8) Out("%02X ", static_cast<unsigned>((e.FcpId.FcpLun >> shift) & 0xFF));
    Out("\n\n");
  }
}

int32_t VportTargets(CommandArgs& args) {
  HBA_WWN physical{}, virtualPort{};
  if (const int32_t refused =
          ReadPortAndVport(args, "PORTCMD_VportTargets: Invalid Virtual WWPN\n", &physical, &virtualPort))
    return refused;
  Out("\nVPort Targets for HBA port %s\n\n", args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  uint32_t driverType = 0;
  // Needed before any entry is printed, because the driver type decides whether the LUN lines
  // appear. The library's status is not passed on; the command returns 1.
  if (RMCALL(RM_GetDriverType)(host, physical, &driverType) != 0) {
    Out("\nERROR: PORTCMD_VportTargets: Unable to determine driver type\n");
    return 1;
  }
  std::vector<uint8_t> list;
  const std::optional<int32_t> read =
      ReadReportedList(list, kTargetListHeader, sizeof(RM_TargetMappingEntry), 1, {7}, [&](uint8_t* l) {
        return static_cast<int32_t>(RMCALL(RM_VPListTargets)(host, physical, virtualPort, l));
      });
  if (ReportFailedListRead(read, kTargetListFailure)) return 1;
  // Entries that fit after this list's eight-byte header; the reported count is then limited to
  // them, so both loops below stay inside the buffer.
  const uint32_t held = static_cast<uint32_t>((list.size() - kTargetListHeader) / sizeof(RM_TargetMappingEntry));
  const uint32_t count = std::min(plat::LoadU32(list.data(), 0), held);
  // The list has an entry per LUN: the count is of the target ports.
  std::vector<std::array<uint8_t, 8>> targets;
  for (uint32_t i = 0; i < count; ++i) {
    std::array<uint8_t, 8> wwn{};
    // Copies just the port name out of the raw entry, by its offset, which needs neither the whole
    // entry nor any alignment.
    std::memcpy(wwn.data(), list.data() + kTargetListHeader + i * sizeof(RM_TargetMappingEntry) +
                                offsetof(RM_TargetMappingEntry, FcpId.PortWWN),
                8);
    // Keeps each port name once. Three entries, two of them LUNs of the same port, give "2
    // Targets", while the loop below still prints Entry 00 to Entry 02.
    if (std::find(targets.begin(), targets.end(), wwn) == targets.end()) targets.push_back(wwn);
  }
  Out("%d Target%s Found on Virtual Port ", static_cast<int>(targets.size()), targets.size() == 1 ? "" : "s");
  PrintWwn(virtualPort.wwn);
  Out("\n\n");
  if (count == 0) Out("No Targets\n\n");
  for (uint32_t i = 0; i < count; ++i) {
    RM_TargetMappingEntry e;
    // Copied into a local entry for the same alignment reason as in VportEntries. The position
    // must use the same header and entry size as the read above.
    std::memcpy(&e, list.data() + kTargetListHeader + i * sizeof e, sizeof e);
    PrintVportTarget(i, e, driverType);
  }
  return 0;
}

constexpr const char* kCreateHelp =
    "CreateVPort <physical WWPN> auto [vname]\n  physical WWPN: World Wide Port Name of Object HBA\n  auto: the "
    "virtual WWPN will be automatically generated\n  vname: virtual port name (optional)\n    OR\nCreateVPort "
    "<physical WWPN> <virtual WWPN> <virtual WWNN> [vname]\n  physical WWPN: World Wide Port Name of Object HBA\n  "
    "virtual WWPN: the virtual World Wide Port Name to create\n  virtual WWNN: the World Wide Node Name for the "
    "virtual port\n  vname: virtual port name (optional)\n\n";
constexpr const char* kDeleteHelp =
    "DeleteVPort <physical WWPN> <virtual WWPN>\n  physical WWPN: World Wide Port Name of Object HBA\n  virtual "
    "WWPN: the virtual WWPN to delete\n\n";
constexpr const char* kListHelp =
    "ListVPorts [physical WWPN]\n  physical WWPN: World Wide Port Name of Object HBA (optional)\n\n";
constexpr const char* kTargetsHelp =
    "VPortTargets <physical WWPN> <virtual WWPN>\n  physical WWPN: World Wide Port Name of Object HBA\n  virtual "
    "WWPN: list targets for this virtual WWPN\n\n";

// The number after each name is the name's length. listvports has 0 next, in line with its
// handling of an empty argument list; the others have 1 and check for their second argument
// themselves. Only creation and deletion carry kChangesState.
constexpr CommandEntry kVportCommands[] = {
    {"createvport", 11, 1, kNoLimit, kPortArg | kChangesState, CreateVport, kCreateHelp},
    {"deletevport", 11, 1, kNoLimit, kPortArg | kChangesState, DeleteVport, kDeleteHelp},
    {"listvports", 10, 0, kNoLimit, kPortArg, ListVports, kListHelp},
    {"vporttargets", 12, 1, kNoLimit, kPortArg, VportTargets, kTargetsHelp},
};

}  // namespace

// The span refers to a table with static storage, so callers may keep it.
std::span<const CommandEntry> VportCommands() { return kVportCommands; }

}  // namespace portcmd::commands
