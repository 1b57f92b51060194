// FIP parameters and FCF lists of FCoE ports: getfipparams, setfipparam,
// getfcfinfo. A converged adapter's FCoE function (feature 403 is 1) keeps
// its FIP settings as a connect list and CIN parameters; the older
// adapters' FCoE chip keeps one FIP record. Each command picks its path
// by that feature.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "cli/Usage.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"
#include "commands/NumberArgs.h"
#include "mgmtcore/rm_cna.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

// FipParams, the older chip's FIP record: FIP mode byte; with FIP on the
// switch name, fabric name, address modes, discovery time-out and VLAN;
// with FIP off the FC map word and its VLAN in the switch name's place.
namespace FipParams {
// The mode byte decides how bytes 8 to 15 are read: one switch name with FIP on, the FC map word
// and a VLAN with FIP off. Code must test kMode before touching either form, and a mode change
// must rewrite the shared bytes.
constexpr size_t kSize = 32;
constexpr uint32_t kMode = 4, kSwitchName = 8, kFcMap = 8, kVlanFipOff = 12, kFabricName = 16, kSupportedModes = 24,
                   kPreferredMode = 25, kDiscoveryTimeout = 26, kVlanFipOn = 28;
}  // namespace FipParams
// FcfConnectList, the converged function's connect list: header bytes,
// then one entry (flags, VLAN, fabric name, switch name).
namespace FcfConnectList {
constexpr size_t kSize = 32;
constexpr uint32_t kFlags = 4, kVlan = 8, kFabricName = 12, kSwitchName = 20;
constexpr uint32_t kVlanSet = 0x20;  // flag: the VLAN is set; else any VLAN is valid
}  // namespace FcfConnectList
// CinFipParams, the converged function's CIN settings: FC map bytes (most
// significant first), the VLAN-set byte, the VLAN.
namespace CinFipParams {
constexpr size_t kSize = 12;
// kVlanSet at 7 directly follows the three map bytes at 4 to 6, so the map must be written byte by
// byte; a 32-bit store at kFcMap would overwrite the VLAN-set byte.
constexpr uint32_t kFcMap = 4, kVlanSet = 7, kVlan = 8;
}  // namespace CinFipParams
// FCF lists: two counts, then entries.
constexpr uint32_t kFcfFirstRead = 32;
// Entries start at byte 8, after the two 32-bit counts, which is why the header sizes below are 8
// + 40 = 48 and 8 + 552 = 560.
constexpr size_t kChipFcfEntry = 40;
constexpr size_t kCnaFcfEntry = 552;
// The library's list sizes: 560 + 552 n for a converged list, 48 + 40 n
// for the chip's (the list's own record with its first entry, then n more).
constexpr size_t kChipFcfHeader = 48, kCnaFcfHeader = 560;

// Shared by the command table, the wrong-count message and the unknown-parameter message, so an
// edit here changes all three.
const char* const kSetFipUsage =
    "SetFIPParam <WWPN> <Param> <Value>\n  Valid parameters and values are:\n  WWPN: World Wide Port Name of CNA\n"
    "    <Param>    <Value>\n    pfabric    8-byte fabric name (Format XX:XX:XX:XX:XX:XX:XX:XX)\n"
    "    pswitch    8-byte switch name (Format XX:XX:XX:XX:XX:XX:XX:XX)\n    vlanid     2-byte VLAN_ID [0-4095]\n"
    "               OR\n               'any' for making any VLANID valid\n";

// Failed means the error text has already been printed, so the caller only returns the status.
enum class Path { Converged, Chip, Failed };

// Feature 403 chooses: 190 ends the command, 1 is the converged path,
// anything else the older chip's.
Path ChoosePath(RM_HostAddr host, const HBA_WWN& port, int32_t* status) {
  // Starts at 0 so that a read which leaves it alone cannot look like the converged answer.
  uint32_t value = 0;
  *status = RMCALL(RM_GetHBAFeature)(host, port, kFeatureFcoeFunction, &value);
  if (*status == kStatusNotKorvatPort) {
    PrintRmError(*status);
    return Path::Failed;
  }
  // A feature read that fails for another reason also leads to the chip path, whose own library
  // call then yields the status the user sees. Callers overwrite *status after this point.
  return *status == 0 && value == 1 ? Path::Converged : Path::Chip;
}

// False only when the feature read succeeds and gives 0. A failed read counts as shown, so the CIN
// calls are still tried and report their own error.
bool CinShown(RM_HostAddr host, const HBA_WWN& port) {
  uint32_t value = 0;
  return !(RMCALL(RM_GetHBAFeature)(host, port, kFeatureCin, &value) == 0 && value == 0);
}

// A name's line: its format holds the eight "%02X" of the name.
void PrintName(const char* line, const uint8_t* name) {
  // The format comes in at run time and must consume exactly these eight bytes; a row constant
  // with another number of conversions would break the call.
  Out(line, name[0], name[1], name[2], name[3], name[4], name[5], name[6], name[7]);
}
constexpr const char* kFabricNameRow =
    "Primary Fabric Name    pfabric         %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X\n";
constexpr const char* kSwitchNameRow =
    "Primary Switch Name    pswitch         %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X\n";
constexpr const char* kFcfFabricName = "  Fabric Name:        %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X\n";
constexpr const char* kFcfSwitchName = "  Switch Name:        %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X\n";
void PrintMac(const uint8_t* mac) {
  Out("  MAC:                %02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}
// The modes are a bit mask: 1 prints SPMA, 2 prints FPMA, 3 prints both, and 0 leaves the value
// blank. The line is ended here, so callers print the label without a newline.
void PrintAddressModes(uint32_t modes) {
  if (modes & 1) Out("SPMA ");
  if (modes & 2) Out("FPMA");
  Out("\n");
}
void PrintFipHeader() {
  Out("\nParam Description      Param Name      Value\n");
  Out("-----------------      ----------      -----\n");
}

// ---- getfipparams ----------------------------------------------------------

// The DCB section: the converged function's connect list.
int32_t PrintDcbFipParams(RM_HostAddr host, HBA_WWN port) {
  // Zeroed first, so any byte the library does not fill reads as 0 rather than as stack contents.
  alignas(4) uint8_t list[FcfConnectList::kSize] = {};
  const int32_t status = RMCALL(RM_CNA_FCOE_GetFCFConnectList)(host, port, list);
  if (status != 0) {
    Out("\nError getting DCB FIP Parameters\n");
    return status;
  }
  // Printed only after a good read. PrintCinFipParams adds its rows to this same table and prints
  // no header of its own.
  PrintFipHeader();
  PrintName(kFabricNameRow, list + FcfConnectList::kFabricName);
  PrintName(kSwitchNameRow, list + FcfConnectList::kSwitchName);
  // With the flag clear the stored VLAN number has no meaning and is not shown; a stored 0 with
  // the flag set is a real setting and prints as 0.
  if (plat::LoadU32(list, FcfConnectList::kFlags) & FcfConnectList::kVlanSet)
    Out("DCB VLAN ID            vlanid          %d\n", plat::LoadU16(list, FcfConnectList::kVlan));
  else
    Out("DCB VLan ID            vlanid          Any VLAN ID is valid\n");
  return 0;
}

// The CIN section of the converged function.
int32_t PrintCinFipParams(RM_HostAddr host, HBA_WWN port) {
  alignas(4) uint8_t params[CinFipParams::kSize] = {};
  const int32_t status = RMCALL(RM_CNA_FCOE_GetFIPParams)(host, port, params);
  if (status != 0) {
    Out("\nError getting CIN FIP Parameters\n");
    return status;
  }
  // The map is held as separate bytes, most significant first, so 0E, FC, 00 prints as 0x0EFC00
  // whatever the host's byte order.
  Out("FC Map                 fcmap           0x%02X%02X%02X\n", params[CinFipParams::kFcMap],
      params[CinFipParams::kFcMap + 1], params[CinFipParams::kFcMap + 2]);
  Out("CIN VLan ID            cinvlanid       %d\n\n", plat::LoadU16(params, CinFipParams::kVlan));
  return 0;
}

// Both sections (the CIN one unless the adapter has no CIN settings); the
// status of the last read.
int32_t ShowConvergedFip(RM_HostAddr host, HBA_WWN port) {
  // The CIN answer decides only whether the second section is tried; a failed connect-list read
  // does not stop that section.
  const bool cin = CinShown(host, port);
  const int32_t status = PrintDcbFipParams(host, port);
  return cin ? PrintCinFipParams(host, port) : status;
}

// Prints nothing when the read fails and leaves the message to PORTCMD_GetFIPParams. After a good
// read the mode byte selects which of the two record layouts is printed.
int32_t ShowChipFip(RM_HostAddr host, HBA_WWN port) {
  alignas(4) uint8_t fip[FipParams::kSize] = {};
  const int32_t status = RMCALL(RM_GetFcoeFipParams)(host, port, fip);
  if (status != 0) return status;
  PrintFipHeader();
  const bool enabled = fip[FipParams::kMode] != 0;
  Out("FIP Mode               fipmode         %s\n", enabled ? "Enabled" : "Disabled");
  if (enabled) {
    PrintName(kFabricNameRow, fip + FipParams::kFabricName);
    PrintName(kSwitchNameRow, fip + FipParams::kSwitchName);
    Out("Supported Addr. Modes  samode          ");
    PrintAddressModes(fip[FipParams::kSupportedModes]);
    const uint8_t preferred = fip[FipParams::kPreferredMode];
    // SPMA is tested first, so 1 and 3 both print SPMA, 2 prints FPMA, and a value with neither
    // bit prints Unknown.
    Out("Preferred Addr. Mode   pamode          %s\n", preferred & 1 ? "SPMA" : preferred & 2 ? "FPMA" : "Unknown");
    Out("VLAN ID                vlanid          %d\n", plat::LoadU16(fip, FipParams::kVlanFipOn));
    Out("FCF Discovery Timeout  (read-only)     %d\n", plat::LoadU16(fip, FipParams::kDiscoveryTimeout));
  } else {
    // Only the low 24 bits are the map: a stored 0x010EFC00 is shown as 0x0EFC00.
    Out("FC Map                 fcmap           0x%06X\n", plat::LoadU32(fip, FipParams::kFcMap) & 0xFFFFFF);
    Out("VLan ID                vlanid          %d\n\n", plat::LoadU16(fip, FipParams::kVlanFipOff));
  }
  return 0;
}

int32_t PORTCMD_GetFIPParams(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  int32_t status = 0;
  const Path path = ChoosePath(host, args.port, &status);
  if (path == Path::Failed) return status;
  status = path == Path::Converged ? ShowConvergedFip(host, args.port) : ShowChipFip(host, args.port);
  // Maps the status of either path to its closing message. On the converged path a section may
  // already have printed its own error line, so these texts come in addition to it.
  if (status == kStatusHardwareNotSupported) {
    PrintRmError(status);
  } else if (status == kStatusNotSupported) {
    Out("\nERROR: FIP not supported by host.\n");
  } else if (status != 0) {
    PrintRmError(status);
    Out("Unable to get FIP parameters.\n");
  }
  return status;
}

// ---- setfipparam -----------------------------------------------------------

// A fabric or switch name argument into 'name': 0, or the status after
// the messages ('anyName': the list of valid forms names FF:...:FF).
int32_t ParseFipName(const std::string& param, const char* text, bool anyName, uint8_t* name) {
  HBA_WWN wwn{};
  // The form is checked before the library is asked, so a malformed text gets status 4 and the
  // format hint, while a well-formed but unacceptable name gets the library's status.
  if (!ParsePortId(text, &wwn)) {
    Out("%s", param == "pfabric" ? "\nERROR: pfabric value must be in the format XX:XX:XX:XX:XX:XX:XX:XX\n"
                                 : "\nERROR: pswitch value must be in the format XX:XX:XX:XX:XX:XX:XX:XX\n");
    Out("       XX = hexadecimal value 00-FF\n");
    return 4;
  }
  if (const int32_t status = RMCALL(RM_ValidateWwn)(&wwn); status != 0) {
    Out("%s", param == "pfabric" ? "\nERROR: Invalid World Wide Port Name entered for primary fabric name.\n"
                                 : "\nERROR: Invalid World Wide Port Name entered for primary switch name.\n");
    Out("         A valid name must be in one of the following formats:\n");
    for (const char* form : {"10:00:xx:xx:xx:xx:xx:xx", "2x:xx:xx:xx:xx:xx:xx:xx", "3x:xx:xx:xx:xx:xx:xx:xx",
                             "5x:xx:xx:xx:xx:xx:xx:xx", "Cx:xx:xx:xx:xx:xx:xx:xx", "Dx:xx:xx:xx:xx:xx:xx:xx",
                             "Ex:xx:xx:xx:xx:xx:xx:xx", "Fx:xx:xx:xx:xx:xx:xx:xx"})
      Out("             %s\n", form);
    // 'anyName' alters only this help text; whether the all-FF name is accepted is decided by
    // RM_ValidateWwn on both paths.
    if (anyName) Out("             FF:FF:FF:FF:FF:FF:FF:FF  (use any WWPN)\n");
    Out("         where x is any hexadecimal character.\n");
    return status;
  }
  // Reached only after both checks, so a refused argument leaves the caller's record as it was.
  // 'name' must have room for eight bytes.
  std::memcpy(name, wwn.wwn, 8);
  return 0;
}

// An FC map: 0x0EFC in bits 8-23 (the bits above are not looked at).
bool ParseFcMap(const char* text, uint64_t* value) {
  // The low byte is free: 0x0EFC2A shifted right by 8 gives 0x0EFC and passes, while 0x0EFD00
  // gives 0x0EFD and is refused.
  return ParseWholeNumber(text, value) && ((*value >> 8) & 0xFFFF) == 0x0EFC;
}

// Prints only; the callers supply the status 4 themselves.
void UnknownFipParam() {
  Out("\nERROR: Unknown FIP parameter specified.\n");
  Out("%s\n", kSetFipUsage);
}

// Works by read, change and write back. Both records are read before the parameter is looked at,
// so a failure of either read ends the command, but only the record that owns the parameter is
// written.
int32_t SetCnaFipParam(RM_HostAddr host, HBA_WWN port, const std::string& param, const char* value) {
  alignas(4) uint8_t cin[CinFipParams::kSize] = {};
  int32_t status = RMCALL(RM_CNA_FCOE_GetFIPParams)(host, port, cin);
  if (status != 0) {
    Out("Unable to read the current CIN FIP Parameters. \nCannot set the specified Parameter.");
    return status;
  }
  alignas(4) uint8_t list[FcfConnectList::kSize] = {};
  status = RMCALL(RM_CNA_FCOE_GetFCFConnectList)(host, port, list);
  if (status != 0) {
    Out("Unable to read the current DCB FIP Parameters. \nCannot set the specified Parameter.");
    return status;
  }
  // The CIN check comes before the value is parsed, so on an adapter without CIN settings even a
  // malformed value gets this message.
  if ((param == "cinvlanid" || param == "fcmap") && !CinShown(host, port)) {
    Out("\nERROR: The specified adapter do not support CIN settings.\n");
    return kStatusHardwareOrFirmwareNotSupported;
  }
  uint64_t number = 0;
  if (param == "fcmap" || param == "cinvlanid") {
    if (param == "fcmap") {
      if (!ParseFcMap(value, &number)) {
        Out("\nERROR: Invalid fcmap value.\n");
        return 4;
      }
      // Splits the number into the record's byte order: 0x0EFC2A is stored as 0E, FC, 2A. The
      // casts drop everything above bit 23, which ParseFcMap does not check.
      cin[CinFipParams::kFcMap] = static_cast<uint8_t>(number >> 16);
      cin[CinFipParams::kFcMap + 1] = static_cast<uint8_t>(number >> 8);
      cin[CinFipParams::kFcMap + 2] = static_cast<uint8_t>(number);
    } else {
      if (!ParseWholeNumber(value, &number)) {
        Out("\nERROR: Invalid VLAN ID value.\n");
        return 4;
      }
      if (number > 4095) {
        Out("\nERROR: CIN VLAN ID value must be between 0 and 4095.\n");
        return 4;
      }
      // The VLAN-set byte and the number are changed together. 4095 is the highest number that
      // gets here, so the 16-bit cast loses nothing.
      cin[CinFipParams::kVlanSet] = 1;
      plat::StoreU16(cin, CinFipParams::kVlan, static_cast<uint16_t>(number));
    }
    // The whole record is sent, and the fields not named on the command line go back with the
    // values just read.
    status = RMCALL(RM_CNA_FCOE_SetFIPParams)(host, port, cin);
    if (status != 0) {
      PrintRmError(status);
      Out("Setting of CIN FIP Param Failed.\n");
    } else {
      Out("\nSetting CIN FIP Param Succeeded.\n");
      Out("Please reset the adapter port to activate the new setting.\n");
    }
  } else if (param == "vlanid" || param == "pfabric" || param == "pswitch") {
    if (param == "vlanid") {
      uint32_t flags = plat::LoadU32(list, FcfConnectList::kFlags);
      // The match is exact and case-sensitive, because only the parameter name is lower-cased, not
      // the value. Clearing the flag is what makes PrintDcbFipParams report that any VLAN is
      // valid; the number is zeroed along with it.
      if (std::strcmp(value, "any") == 0) {
        flags &= ~FcfConnectList::kVlanSet;
        number = 0;
      } else if (!ParseWholeNumber(value, &number)) {
        Out("\nERROR: Invalid VLAN ID value.\n");
        return 4;
      } else if (number > 4095) {
        Out("\nERROR: VLAN ID value must be between 0 and 4095.\n");
        return 4;
      } else {
        // Only the VLAN bit is touched here and in the 'any' case, so the other flags read from
        // the adapter survive the write.
        flags |= FcfConnectList::kVlanSet;
      }
      plat::StoreU32(list, FcfConnectList::kFlags, flags);
      plat::StoreU16(list, FcfConnectList::kVlan, static_cast<uint16_t>(number));
    } else if (const int32_t s = ParseFipName(
                   param, value, true,
                   list + (param == "pfabric" ? FcfConnectList::kFabricName : FcfConnectList::kSwitchName));
               s != 0) {
      return s;
    }
    // These three header bytes are set on each write, replacing what the read returned; byte 3
    // goes back as it was read.
    list[0] = 1, list[1] = 1, list[2] = 16;
    status = RMCALL(RM_CNA_FCOE_SetFCFConnectList)(host, port, list);
    if (status != 0) {
      // An invalid-name status skips the general error text and leaves just the failure line
      // below.
      if (status != kStatusInvalidWwn) PrintRmError(status);
      Out("\nSetting of DCB FIP Param Failed.\n");
    } else {
      Out("\nSetting of DCB FIP Param Succeeded.\n");
      Out("Please reset the adapter port to activate the new setting.\n");
    }
  } else {
    UnknownFipParam();
    return 4;
  }
  if (status == kStatusHardwareNotSupported) {
    PrintRmError(status);
  } else if (status == kStatusNotSupported) {
    PrintRmError(status);
    Out("\nERROR: FIP not supported by host.\n");
  }
  return status;
}

// One field of the chip's record: 0 with 'fip' changed, or the refusal.
int32_t EditChipFip(uint8_t* fip, const std::string& param, const char* value) {
  // The mode as read, before any edit. The checks below and the choice of VLAN offset depend on
  // this old value.
  const bool enabled = fip[FipParams::kMode] != 0;
  uint64_t number = 0;
  if (param == "fipmode") {
    const std::optional<int64_t> read = WholeDecimal(value);
    if (!read || *read < 0 || *read > 1) {
      Out("\nERROR: Bad fipmode value (must be 0 or 1).\n");
      return 4;
    }
    number = static_cast<uint64_t>(*read);
    // Going from off to on, bytes 8 to 15 still hold the FC map and the old VLAN and would be read
    // as a switch name, so both names are set to all FF. The VLAN becomes 0, the preferred mode 2
    // (FPMA) and the supported modes 3 (SPMA and FPMA).
    if (number == 1 && !enabled) {
      std::memset(fip + FipParams::kSwitchName, 0xFF, 8);
      std::memset(fip + FipParams::kFabricName, 0xFF, 8);
      plat::StoreU16(fip, FipParams::kVlanFipOn, 0);
      fip[FipParams::kPreferredMode] = 2;
      fip[FipParams::kSupportedModes] = 3;
    } else if (number == 0 && enabled) {
      plat::StoreU32(fip, FipParams::kFcMap, 0x0EFC00);
      plat::StoreU16(fip, FipParams::kVlanFipOff, 0);
    }
    fip[FipParams::kMode] = static_cast<uint8_t>(number);
    return 0;
  }
  if (param == "fcmap") {
    // With FIP on the map's bytes belong to the switch name, so storing a map would damage that
    // name.
    if (enabled) {
      Out("\nERROR: Cannot set fcmap parameter when FIP is enabled.\n");
      return 4;
    }
    if (!ParseFcMap(value, &number)) {
      Out("\nERROR: Invalid fcmap value.\n");
      return 4;
    }
    plat::StoreU32(fip, FipParams::kFcMap, static_cast<uint32_t>(number));
    return 0;
  }
  if (param == "vlanid") {
    const std::optional<int64_t> read = WholeDecimal(value);
    // Negative numbers are refused while still signed; after the cast below, -1 would become a
    // huge value and get the range message instead.
    if (!read || *read < 0) {
      Out("\nERROR: Invalid VLAN ID value.\n");
      return 4;
    }
    number = static_cast<uint64_t>(*read);
    // The record's field has 16 bits: 65535 fits, but 65536 would be cut to 0 by the cast below.
    if (number > 65535) {
      Out("\nERROR: VLAN ID value must be <= 65535 (0xFFFF).\n");
      return 4;
    }
    // The VLAN lives at byte 28 with FIP on and at byte 12 with FIP off. Writing to byte 12 with
    // FIP on would change the middle of the switch name.
    plat::StoreU16(fip, enabled ? FipParams::kVlanFipOn : FipParams::kVlanFipOff, static_cast<uint16_t>(number));
    return 0;
  }
  // Guards the names and address modes below, which exist only in the FIP-on layout. An unknown
  // parameter also ends here while FIP is off, since the names are not compared until later.
  if (!enabled) {
    Out("\nERROR: Cannot set FIP parameter when FIP is disabled.\n");
    return 4;
  }
  if (param == "pfabric" || param == "pswitch")
    return ParseFipName(param, value, false,
                        fip + (param == "pfabric" ? FipParams::kFabricName : FipParams::kSwitchName));
  if (param == "samode" || param == "pamode") {
    // The supported modes are a mask, so 3 (both) is allowed; the preferred mode must be a single
    // choice, 1 or 2. Zero is refused for both.
    const uint64_t highest = param == "samode" ? 3 : 2;
    if (!ParseWholeNumber(value, &number) || number < 1 || number > highest) {
      Out(param == "samode" ? "\nERROR: Invalid Supported Address Mode value.\n"
                            : "\nERROR: Invalid Preferred Address Mode value.\n");
      return 4;
    }
    fip[param == "samode" ? FipParams::kSupportedModes : FipParams::kPreferredMode] = static_cast<uint8_t>(number);
    return 0;
  }
  UnknownFipParam();
  return 4;
}

// Reads the record, lets EditChipFip change one field, and writes the whole record back, so the
// other fields keep their values unless a mode change resets them.
int32_t SetChipFip(RM_HostAddr host, HBA_WWN port, const std::string& param, const char* value) {
  alignas(4) uint8_t fip[FipParams::kSize] = {};
  int32_t status = RMCALL(RM_GetFcoeFipParams)(host, port, fip);
  // Remembered because 'status' is reused for the write; the messages at the end must tell a
  // failed read from a failed write.
  const bool readFailed = status != 0;
  if (!readFailed) {
    // A refusal has already printed its reason, so nothing is written and no general failure text
    // follows.
    if (const int32_t refused = EditChipFip(fip, param, value); refused != 0) return refused;
    status = RMCALL(RM_SetFcoeFipParams)(host, port, fip);
  }
  if (status == 0) {
    Out("\nSetFIPParam: Success\n");
    return 0;
  }
  PrintRmError(status);
  Out("Unable to set FIP parameter.\n");
  if (readFailed) {
    if (status == kStatusHardwareNotSupported) {
      PrintRmError(status);
    } else if (status == kStatusNotSupported) {
      Out("\nERROR: FIP not supported by host.\n");
    } else {
      PrintRmError(status);
      Out("\nERROR: Failed the preliminary step: Get FIP Parameters.\n");
    }
  }
  return status;
}

int32_t PORTCMD_SetFIPParam(CommandArgs& args) {
  // The WWPN counts as the first of the three, so the parameter name is args[1] and the value
  // args[2]. Checking the count before anything else keeps those two reads in range and avoids a
  // library call.
  if (args.count != 3) {
    Out("\nERROR: Incorrect number of parameters\n\n");
    Out("%s\n", kSetFipUsage);
    return 1;
  }
  const RM_HostAddr host = GetHostHandle();
  int32_t status = 0;
  const Path path = ChoosePath(host, args.port, &status);
  if (path == Path::Failed) return status;
  // Lower-casing lets "VlanID" match "vlanid" in the comparisons of both paths; the value is
  // handed on as typed.
  const std::string param = Lower(args.args[1]);
  return path == Path::Converged ? SetCnaFipParam(host, args.port, param, args.args[2])
                                 : SetChipFip(host, args.port, param, args.args[2]);
}

// ---- getfcfinfo --------------------------------------------------------------

void PrintCnaFcfList(const uint8_t* e) {
  // Converged entry: fabric name at 0, switch name at 8, MAC at 16, state at 22, VLAN bitmap at 24
  // to 535, FC map bytes at 536, keep-alive period at 540, priority at 546.
  Out("  State:              %d\n", plat::LoadU16(e, 22));
  Out("  Priority:           %d\n", plat::LoadU16(e, 546));
  PrintName(kFcfFabricName, e);
  PrintName(kFcfSwitchName, e + 8);
  PrintMac(e + 16);
  Out("  FC Map:             0x%02X%02X%02X\n", e[536], e[537], e[538]);
  Out("  VLAN IDs:           ");
  // One bit per VLAN ID, lowest bit first, 4096 in all. ID 100 is bit 4 of byte 24 + 12 = 36.
  for (uint32_t id = 0; id < 512 * 8; ++id)
    if (e[24 + id / 8] & (1u << (id % 8))) Out("%d ", id);
  Out("\n");
  Out("  LKA Period:         %d\n\n", plat::LoadU32(e, 540));
}

// Chip entry of 40 bytes. Its order differs from the converged one: the MAC comes first, the
// switch name (8) precedes the fabric name (16), and the FC map is one 32-bit word, so the two
// printers cannot be exchanged.
void PrintChipFcf(const uint8_t* e) {
  Out("  State:              %d\n", plat::LoadU16(e, 32));
  Out("  Ctrl Flags:         0x%04X\n", plat::LoadU16(e, 34));
  Out("  Priority:           %d\n", plat::LoadU16(e, 38));
  PrintName(kFcfFabricName, e + 16);
  PrintName(kFcfSwitchName, e + 8);
  PrintMac(e);
  Out("  FC Map:             0x%06X\n", plat::LoadU32(e, 24));
  Out("  VLAN ID:            %X\n", plat::LoadU16(e, 6));
  Out("  LKA Period:         %d\n", plat::LoadU32(e, 28));
  Out("  Supp. Addr. Modes:  ");
  PrintAddressModes(plat::LoadU16(e, 36));
}

int32_t PORTCMD_GetFcfInfo(CommandArgs& args) {
  const RM_HostAddr host = GetHostHandle();
  int32_t status = 0;
  const Path path = ChoosePath(host, args.port, &status);
  if (path == Path::Failed) return status;
  const bool converged = path == Path::Converged;
  // Gives both library calls one shape, so the list reading below need not know the path. It
  // captures by reference and is used only within this call.
  auto read = [&](uint8_t* list) {
    return static_cast<int32_t>(converged ? RMCALL(RM_CNA_FCOE_GetFcfList)(host, args.port, list)
                                          : RMCALL(RM_GetFcfList)(host, args.port, list));
  };
  // The converged function answers a list too short for its FCFs as a
  // failed driver read (12) with the count the driver knows; the chip, 7.
  const int32_t tooShort = converged ? kStatusLibZdlError : kStatusMoreData;
  std::vector<uint8_t> list;
  // The sizes must match the path. For n = 3 the converged formula gives 560 + 3 * 552 = 2216
  // bytes and the chip's 48 + 3 * 40 = 168. On the chip path the two statuses in braces are the
  // same code.
  const std::optional<int32_t> listed =
      ReadReportedList(list, converged ? kCnaFcfHeader : kChipFcfHeader, converged ? kCnaFcfEntry : kChipFcfEntry,
                       kFcfFirstRead, {kStatusMoreData, tooShort}, read);
  // An empty result means the buffer could not be had, which is kept apart from a library status;
  // only a present value may be dereferenced below.
  if (!listed) {
    Out("\nNot enough memory available to allocate FCF info list\n");
    return 1;
  }
  status = *listed;
  if (status != 0) {
    // On the converged path an invalid-name status prints just the "Unable to get" line, without
    // the general error text.
    if (status == kStatusHardwareNotSupported) {
      PrintRmError(status);
    } else if (status == kStatusNotSupported) {
      Out("\nERROR: FCF info not supported by host.\n");
    } else if (converged && status == kStatusInvalidWwn) {
      Out("\nUnable to get FCF Information\n");
    } else {
      PrintRmError(status);
      Out("\nUnable to get FCF Information\n");
    }
    return status;
  }
  // Never more entries than the buffer holds, whatever the count says.
  const size_t entrySize = converged ? kCnaFcfEntry : kChipFcfEntry;
  uint32_t count = plat::LoadU32(list.data(), 0);
  // A 128-byte chip list holds (128 - 8) / 40 = 3 entries, so a reported count of 5 is cut to 3.
  // The list must have at least 8 bytes, or the unsigned subtraction would wrap and lift the
  // limit.
  count = std::min<uint32_t>(count, static_cast<uint32_t>((list.size() - 8) / entrySize));
  Out("\nNumber of FCFs: %d\n", count);
  // This is the second count as the library reported it; the limit above does not apply to it, and
  // no loop relies on it.
  Out("Active FCFs:    %d\n", plat::LoadU32(list.data(), 4));
  for (uint32_t i = 0; i < count; ++i) {
    Out("Entry %d:\n", i);
    // Skips the two counts, then whole entries: chip entry 2 starts at 8 + 2 * 40 = 88.
    const uint8_t* e = list.data() + 8 + entrySize * i;
    converged ? PrintCnaFcfList(e) : PrintChipFcf(e);
  }
  return 0;
}

// Only setfipparam carries kChangesState, since it is the one command here that writes to the
// adapter. A new command that calls a Set function needs the flag too.
constexpr CommandEntry kFcoeCommands[] = {
    {"getfcfinfo", 6, 1, kNoLimit, kPortArg, PORTCMD_GetFcfInfo,
     "GetFcfInfo <WWPN>\n    WWPN: World Wide Port Name of CNA\n\n"},
    {"getfipparams", 6, 1, kNoLimit, kPortArg, PORTCMD_GetFIPParams,
     "GetFIPParams <WWPN>\n    WWPN: World Wide Port Name of CNA\n\n"},
    {"setfipparam", 6, 1, kNoLimit, kPortArg | kChangesState, PORTCMD_SetFIPParam, kSetFipUsage},
};

}  // namespace

// The span points at a constant array with static storage, so callers may keep it for the life of
// the program.
std::span<const CommandEntry> FcoeCommands() { return kFcoeCommands; }

}  // namespace portcmd::commands
