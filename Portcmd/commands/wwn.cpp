// WWN management commands: read one name set of a port, show what name
// management the adapter allows, change the names and restore the factory
// or non-volatile names. The two writing commands repeat the request once a
// second, for at most 300 repeats, while the library answers that the
// operation is in progress. A change first makes sure that the new names do
// not belong to a virtual port or a target of any local adapter.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/AdapterQueries.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "plat/bytes.h"
#include "plat/clock.h"

namespace portcmd::commands {

namespace {

constexpr uint32_t kForceBit = 0x80000000u;
constexpr int kMaxRepeats = 300;
constexpr uint64_t kRepeatPauseMs = 1000;

constexpr const char* kIncorrectCount = "\nERROR: Incorrect number of parameters\n\n";
constexpr const char* kBadValue = "\nERROR: Bad Parameter Value\n\n";

constexpr const char* kReadUsage =
    "ReadWWN <WWPN> <Type>\n  WWPN:  World Wide Port Name of Object HBA\n  TYPE: {0, 1, 2, 3, 4}\n"
    "    0: Volatile\n    1: Non-Volatile\n    2: Factory Default\n    3: Current\n    4: Configured\n\n";
constexpr const char* kChangeUsage =
    "ChangeWWN <WWPN> <New WWPN> <New WWNN> <Type>\n  WWPN:  World Wide Port Name of Object HBA\n"
    "  New WWPN:  new World Wide Port Name of Object HBA\n  New WWNN:  new World Wide Node Name of Object HBA\n"
    "  TYPE: {0, 1}\n    0: Volatile\n    1: Non-Volatile\n\n";
constexpr const char* kRestoreUsage =
    "RestoreWWN <WWPN> <Type>\n  WWPN: World Wide Port Name of Object HBA\n  TYPE: {0, 1}\n"
    "    0: Restore Default WWNs\n    1: Restore NVRAM WWNs\n\n";

int32_t Refuse(const char* message, const char* usage) {
  Out("%s", message);
  Out("%s\n", usage);
  return kExitArgumentError;
}

// A type text is a number when it reads as one other than 0 or begins with "0".
std::optional<int32_t> TypeOf(const char* text) {
  const int32_t value = std::atoi(text);
  if (value == 0 && text[0] != '0') return std::nullopt;
  return value;
}

void PrintName(const char* label, const HBA_WWN& w) {
  Out("%s", label);
  for (int i = 0; i < 7; ++i) Out("%02x:", w.wwn[i]);
  Out("%02x\n", w.wwn[7]);
}

bool SameWwn(const HBA_WWN& a, const uint8_t* b) { return std::memcmp(a.wwn, b, 8) == 0; }

// The activation lines of a change or restore that was written.
void PrintActivation(uint32_t state) {
  constexpr const char* kVolatileLife = "Volatile names will be active until system power-down or HBA power-cycle\n\n";
  switch (state) {
    case 5: Out("Please reboot to activate the new setting\n%s", kVolatileLife); break;
    case 6: Out("Please reboot to activate the new setting\n\n"); break;
    case 7: Out("Please reset the HBA to activate the new setting\n%s", kVolatileLife); break;
    case 8: Out("Please reset the HBA to activate the new setting\n"); break;
    default: break;
  }
}

// Calls 'once' and repeats it while it answers 97: at most 300 repeats,
// 'progress' after the first and "..." after each later one, a second apart.
template <class Call>
int32_t RepeatWhileInProgress(const char* progress, Call once) {
  int32_t status = once();
  for (int repeats = 0; status == kStatusWwnMgmtInProgress && repeats < kMaxRepeats; ++repeats) {
    status = once();
    Out("%s", repeats == 0 ? progress : "...");
    plat::sleepMs(kRepeatPauseMs);
  }
  return status;
}

// True when FA-PWWN is in force on the port (the refusal is printed).
bool FabricAssignedNames(const HBA_WWN& port, RM_HostAddr host) {
  uint32_t value = 0;
  if (IsFwParamEnabled(port, host, "FA-PWWN", &value) != 0 || value != 1) return false;
  Out("\nERROR: PORTCMD_ChangeWWN: FA-PWWN is enabled\n");
  PrintRmError(kStatusWwnMgmtNotAvailable);
  return true;
}

// ---- the duplicate check ---------------------------------------------------------

constexpr uint32_t kVportListHeader = 4;
constexpr uint32_t kVportEntry = sizeof(RM_VirtualPortEntry);
constexpr uint32_t kTargetListHeader = 8;
constexpr uint32_t kMaxVports = 1024;
constexpr uint32_t kMaxVportTargets = 128;
// Far more targets than a port sees; a larger count is no list to read.
constexpr uint32_t kMaxPhysicalTargets = 65536;

enum Conflict : uint32_t {
  kVportWwpn = 1,
  kVportTargetWwpn = 3,
  kVportTargetWwnn = 4,
  kPhysicalTargetWwpn = 5,
  kPhysicalTargetWwnn = 6,
};

bool NameIs(const uint8_t* name, const HBA_WWN& a, const HBA_WWN& b) { return SameWwn(a, name) || SameWwn(b, name); }

// The first conflict of the new names with the virtual ports of 'port',
// their targets, or the physical port's targets; failed reads find none.
std::optional<uint32_t> CheckNewWwnDuplicates(RM_HostAddr host, const HBA_WWN& port, const HBA_WWN& wwpn,
                                              const HBA_WWN& wwnn) {
  std::vector<uint8_t> vports;
  // Counts past what the walks look at are not allocated (another host's
  // agent may report any count): such a list reads as failed, no conflict.
  if (ReadReportedList(
          vports, kVportListHeader, kVportEntry, 1, {kStatusMoreData},
          [&](uint8_t* l) { return static_cast<int32_t>(RMCALL(RM_VPList)(host, port, l)); }, kMaxVports) == 0) {
    const uint32_t count = plat::LoadU32(vports.data(), 0);
    const uint32_t held = static_cast<uint32_t>((vports.size() - kVportListHeader) / kVportEntry);
    for (uint32_t i = 0; count < kMaxVports && i < std::min(count, held); ++i) {
      const uint8_t* vport = vports.data() + kVportListHeader + i * kVportEntry;
      if (SameWwn(wwpn, vport)) return kVportWwpn;
      HBA_WWN vportWwn{};
      std::memcpy(vportWwn.wwn, vport, 8);
      std::vector<uint8_t> targets;
      if (ReadReportedList(
              targets, kTargetListHeader, sizeof(RM_TargetMappingEntry), 1, {kStatusMoreData},
              [&](uint8_t* l) { return static_cast<int32_t>(RMCALL(RM_VPListTargets)(host, port, vportWwn, l)); },
              kMaxVportTargets) != 0)
        continue;
      const uint32_t n = plat::LoadU32(targets.data(), 0);
      const auto* entries = reinterpret_cast<const RM_TargetMappingEntry*>(targets.data() + kTargetListHeader);
      const uint32_t room = static_cast<uint32_t>((targets.size() - kTargetListHeader) / sizeof(RM_TargetMappingEntry));
      for (uint32_t t = 0; n < kMaxVportTargets && t < std::min(n, room); ++t) {
        if (NameIs(entries[t].FcpId.PortWWN.wwn, wwpn, wwnn)) return kVportTargetWwpn;
        if (NameIs(entries[t].FcpId.NodeWWN.wwn, wwpn, wwnn)) return kVportTargetWwnn;
      }
    }
  }
  std::vector<uint8_t> mapping;
  if (ReadReportedList(
          mapping, kTargetListHeader, sizeof(RM_TargetMappingEntry), 1,
          {kStatusMoreData, kStatusInsufficientBuffer, kStatusBufferAllocation},
          [&](uint8_t* l) {
            return static_cast<int32_t>(
                RMCALL(RM_GetFcpTargetMapping)(host, port, reinterpret_cast<RM_TargetMappingList*>(l)));
          },
          kMaxPhysicalTargets) != 0)
    return std::nullopt;
  const uint32_t n = plat::LoadU32(mapping.data(), 0);
  const uint32_t room = static_cast<uint32_t>((mapping.size() - kTargetListHeader) / sizeof(RM_TargetMappingEntry));
  const auto* entries = reinterpret_cast<const RM_TargetMappingEntry*>(mapping.data() + kTargetListHeader);
  PrintedPortList seen;
  for (uint32_t t = 0; t < std::min(n, room); ++t) {
    const RM_FcpId& id = entries[t].FcpId;
    if (id.nFcpId == 0xFFFFFFFFu || isDuplicateEntryInWWPNList(id.PortWWN.wwn, seen)) continue;
    if (NameIs(id.NodeWWN.wwn, wwpn, wwnn)) return kPhysicalTargetWwnn;
    if (NameIs(id.PortWWN.wwn, wwpn, wwnn)) return kPhysicalTargetWwpn;
  }
  return std::nullopt;
}

// The last conflict found over the ports of every local adapter.
std::optional<uint32_t> CheckAllLocalAdapters(RM_HostAddr host, const HBA_WWN& wwpn, const HBA_WWN& wwnn) {
  std::optional<uint32_t> conflict;
  PrintedPortList checked;
  const uint32_t adapters = RMCALL(RM_GetNumberOfLocalAdapters)();
  for (uint32_t i = 0; i < adapters; ++i) {
    RM_LocalPortEntry entry{};
    entry.BoardNumber = i;
    HBA_info2 record{};
    if (RMCALL(RM_GetLocalHBAInfo)(&entry, &record) != 0) continue;
    HBA_WWN port{};
    std::memcpy(port.wwn, &record, 8);
    if (isDuplicateEntryInWWPNList(port.wwn, checked)) continue;
    if (auto found = CheckNewWwnDuplicates(host, port, wwpn, wwnn)) conflict = found;
  }
  return conflict;
}

void PrintConflict(uint32_t conflict) {
  switch (conflict) {
    case kVportWwpn: Out("\nERROR: PORTCMD_ChangeWWN: Duplication of vport WWPN detected.\n"); break;
    case kVportTargetWwpn: Out("\nERROR: PORTCMD_ChangeWWN: Duplication of vport target WWPN detected.\n"); break;
    case kVportTargetWwnn: Out("\nERROR: PORTCMD_ChangeWWN: Duplication of vport target WWNN detected.\n"); break;
    case kPhysicalTargetWwpn: Out("\nERROR: PORTCMD_ChangeWWN: Duplication of physical target WWPN detected.\n"); break;
    case kPhysicalTargetWwnn: Out("\nERROR: PORTCMD_ChangeWWN: Duplication of physical target WWNN detected.\n"); break;
    default: break;
  }
}

// ---- the commands ------------------------------------------------------------------

int32_t PORTCMD_ReadWWN(CommandArgs& args) {
  if (args.count < 2) return Refuse(kIncorrectCount, kReadUsage);
  const std::optional<int32_t> type = TypeOf(args.args[1]);
  if (!type) return Refuse(kBadValue, kReadUsage);
  const RM_HostAddr host = GetHostHandle();
  constexpr const char* kHeadings[] = {"\nReading Volatile WWNs...\n\n", "\nReading Non-Volatile WWNs...\n\n",
                                       "\nReading Factory Default WWNs...\n\n", "\nReading current WWNs...\n\n",
                                       "\nReading configured WWNs...\n\n"};
  if (*type < 0 || *type > 4) {
    // A type the library has no set for is an argument error.
    Out("ERROR: PORTCMD_ReadWWN: ReadType error!\n\n");
    return kExitArgumentError;
  }
  Out("%s", kHeadings[*type]);
  HBA_WWN wwpn{}, wwnn{};
  uint32_t state = 0;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_ReadWWN)(host, args.port, static_cast<uint32_t>(*type), &wwpn, &wwnn, &state));
  if (status == kStatusWwnMgmtNotAvailable) {
    Out("\nWWN Management is NOT AVAILABLE on this adapter\n\n");
    return status;
  }
  if (status == kStatusWwnMgmtNotSupported && *type == 0) {
    Out("\nVolatile WWNs are NOT SUPPORTED on this adapter\n\n");
    return status;
  }
  if (status != 0) {
    Out("\nERROR: PORTCMD_ReadWWN: RM_ReadWWN call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  switch (*type) {
    case 0:
      if (state == 9) {
        Out("\nVolatile WWNs DO NOT EXIST on this adapter\n\n");
        return 0;
      }
      if (state == 1) Out("\nVolatile WWNs are active\n\n");
      break;
    case 1: Out("\nNon-Volatile WWNs read successfully\n\n"); break;
    case 2: Out("\nFactory Default WWNs read successfully\n\n"); break;
    case 3:
      if (state == 3) Out("\nCurrent WWNs: Volatile\n\n");
      if (state == 4) Out("\nCurrent WWNs: Non-Volatile\n\n");
      if (state == 14) Out("\nCurrent WWNs: Fabric-Assigned\n\n");
      break;
    default:
      if (state == 9) {
        Out("\nConfigured WWNs DO NOT EXIST\n\n");
        return 0;
      }
      if (state == 5) Out("\nConfigured WWNs: Volatile (Activation required: warm reboot)\n\n");
      if (state == 7) Out("\nConfigured WWNs: Volatile (Activation required: adapter restart)\n\n");
      if (state == 6) Out("\nConfigured WWNs: Non-Volatile (Activation required: warm reboot)\n\n");
      if (state == 8) Out("\nConfigured WWNs: Non-Volatile (Activation required: adapter restart)\n\n");
      break;
  }
  PrintName("WWPN: ", wwpn);
  PrintName("WWNN: ", wwnn);
  return 0;
}

int32_t PORTCMD_ReadWWNCapability(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  uint32_t capability = 1;
  const int32_t status = static_cast<int32_t>(RMCALL(RM_GetWWNCapability)(host, args.port, &capability));
  if (status == kStatusWwnMgmtNotAvailable) {
    Out("\nWWN Management is not available on this HBA\n\n");
    return status;
  }
  if (status != 0) {
    Out("\nERROR: PORTCMD_ReadWWNCapability: RM_ReadWWNCapability call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  struct Line {
    uint32_t bit;
    const char* text;
  };
  constexpr Line kLines[] = {
      {0x8000, "\nRead-Only!!! World Wide Name Management is not supported in this mode\n"},
      {0x4, "\nCan change Non-Volatile WWNs\n"},
      {0x8, "\nCan change Volatile WWNs\n"},
      {0x1000, "\nActivation requirement: Reboot\n"},
      {0x2000, "\nActivation requirement: Reset HBA\n"},
  };
  for (const Line& line : kLines)
    if (capability & line.bit) Out("%s", line.text);
  return 0;
}

int32_t PORTCMD_ChangeWWN(CommandArgs& args) {
  if (args.count < 4) return Refuse(kIncorrectCount, kChangeUsage);
  const bool force = args.count >= 5 && (std::strcmp(args.args[4], "force") == 0 || std::strcmp(args.args[4], "FORCE") == 0);
  HBA_WWN wwpn{}, wwnn{};
  if (!ParsePortId(args.args[1], &wwpn)) {
    Out("\nERROR: Invalid format for (Target) World Wide Port Name\n\n");
    Out("%s", kValidPortFormatsText);
    return kExitArgumentError;
  }
  if (!ParsePortId(args.args[2], &wwnn)) {
    Out("\nERROR: Invalid format for World Wide Node Name\n\n");
    Out("%s", kValidPortFormatsText);
    return kExitArgumentError;
  }
  if (SameWwn(wwpn, wwnn.wwn)) {
    Out("\nERROR: The WWNN (World Wide Node Name) cannot be the same as the WWPN (World Wide Port Name)\n\n");
    return kExitArgumentError;
  }
  const std::optional<int32_t> type = TypeOf(args.args[3]);
  if (!type) return Refuse(kBadValue, kChangeUsage);
  if (*type != 0 && *type != 1) {
    // A write type the library has no form for: refused before anything is sent.
    Out("\nERROR: PORTCMD_WriteWWN: Write type error!\n\n");
    return kExitArgumentError;
  }
  if (*type == 0 && !Run().targetHost && CheckLocalWwnChangePort(args.port) != 0) return kExitArgumentError;
  Out("\nChange wwn for %s\n\n", args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  uint32_t noChange = 0;
  if (RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureNicOrIscsiFunction, &noChange) == 0 && noChange == 1) {
    PrintRmError(kStatusHardwareOrFirmwareNotSupported);
    return kStatusHardwareOrFirmwareNotSupported;
  }
  if (FabricAssignedNames(args.port, host)) return kStatusWwnMgmtNotAvailable;
  if (RMCALL(RM_ValidateWwn)(&wwpn) == kStatusInvalidWwn) {
    Out("\nERROR: PORTCMD_ChangeWWN: The supplied 'New WWPN' is not valid\n");
    PrintRmError(kStatusInvalidWwn);
    return kStatusInvalidWwn;
  }
  if (RMCALL(RM_ValidateWwn)(&wwnn) == kStatusInvalidWwn) {
    Out("\nERROR: PORTCMD_ChangeWWN: The supplied 'New WWNN' is not valid\n");
    PrintRmError(kStatusInvalidWwn);
    return kStatusInvalidWwn;
  }
  Out(*type == 0 ? "\nWriting Volatile World Wide Name. This may take a few minutes...\n\n"
                 : "\nWriting Non-Volatile World Wide Name. This may take a few minutes...\n\n");
  uint32_t flags = static_cast<uint32_t>(*type);
  if (force) {
    flags |= kForceBit;
  } else if (const std::optional<uint32_t> conflict = CheckAllLocalAdapters(host, wwpn, wwnn)) {
    PrintConflict(*conflict);
    PrintRmError(kStatusWwnMgmtDuplicateWwpn);
    return kStatusWwnMgmtDuplicateWwpn;
  }
  uint32_t state = 0;
  const int32_t status = RepeatWhileInProgress(force ? "Writing new WWNs..." : "Validating new WWNs...", [&] {
    return static_cast<int32_t>(RMCALL(RM_ChangeWWN)(host, args.port, wwpn, wwnn, flags, &state));
  });
  switch (status) {
    case 0:
      Out("\nNew WWNs written successfully\n\n");
      PrintActivation(state);
      break;
    case kStatusWwnMgmtNotAvailable: Out("\nWWN Management is not available on this HBA\n\n"); break;
    case kStatusWwnMgmtNotSupported:
      if (state == 12)
        Out("\nERROR: Use of Non-volatile WWN as temporary NOT SUPPORTED\n");
      else if (state == 13)
        Out("\nERROR: Use of Default Factory WWN as temporary NOT SUPPORTED\n");
      else
        Out("\nERROR: NOT SUPPORTED\n");
      break;
    default:
      Out("\nERROR: PORTCMD_ChanngeWWN: RM_ChangeWWN call failed (%d)\n", status);
      PrintRmError(status);
      break;
  }
  return status;
}

int32_t PORTCMD_RestoreWWN(CommandArgs& args) {
  if (args.count < 2) return Refuse(kIncorrectCount, kRestoreUsage);
  const std::optional<int32_t> type = TypeOf(args.args[1]);
  if (!type) return Refuse(kBadValue, kRestoreUsage);
  Out("\nRestore wwn for %s\n\n", args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  if (FabricAssignedNames(args.port, host)) return kStatusWwnMgmtNotAvailable;
  if (*type != 0 && *type != 1) {
    // A restore the library has no form for: refused, nothing written.
    Out("PORTCMD_RestoreWWN: Type %d not recognized...\n\n", *type);
    return kExitArgumentError;
  }
  Out(*type == 1 ? "\nRestoring Non-volatile World Wide Name...\n\n"
                 : "\nRestoring Factory Default World Wide Name...\n\n");
  uint32_t state = 0;
  const int32_t status = RepeatWhileInProgress("Restoring WWNs...", [&] {
    return static_cast<int32_t>(RMCALL(RM_RestoreWWN)(host, args.port, static_cast<uint32_t>(*type), &state));
  });
  switch (status) {
    case 0:
      if (state == 1) Out("\nWWNs already active. No Restore needed\n\n");
      if (state >= 5 && state <= 8) {
        Out("\nWWNs restored successfully\n\n");
        PrintActivation(state);
      }
      break;
    case kStatusWwnMgmtNotAvailable: Out("\nWWN Management is not available on this HBA\n\n"); break;
    case kStatusWwnMgmtNotSupported:
      if (state == 12)
        Out("\nERROR: Use of current Non-volatile WWN as temporary NOT SUPPORTED\n");
      else if (state == 13)
        Out("\nERROR: Use of Default Factory WWN as temporary NOT SUPPORTED\n");
      else
        Out("\nERROR: NOT SUPPORTED\n");
      break;
    case kStatusWwnMgmtDuplicateWwpn:
      Out(state == 11 ? "\nWWN Management: duplication with 'configured' WWNs detected. Nothing to restore.\n\n"
                      : "\nWWN Management: duplication with 'current' WWNs detected. Nothing to restore.\n\n");
      break;
    default:
      Out("\nERROR: PORTCMD_RestoreWWN: RM_RestoreWWN call failed (%d)\n", status);
      PrintRmError(status);
      break;
  }
  return status;
}

constexpr CommandEntry kWwnCommands[] = {
    {"changewwn", 9, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_ChangeWWN,
     "ChangeWWN <WWPN> <New WWPN> <New WWNN> <Type>\n"},
    {"getwwncap", 9, 1, kNoLimit, kPortArg, PORTCMD_ReadWWNCapability, nullptr},
    {"readwwn", 7, 1, kNoLimit, kPortArg, PORTCMD_ReadWWN, "ReadWWN <WWPN> <Type>\n"},
    {"restorewwn", 10, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_RestoreWWN, "RestoreWWN <WWPN> <Type>\n"},
};

}  // namespace

std::span<const CommandEntry> WwnCommands() { return kWwnCommands; }

}  // namespace portcmd::commands
