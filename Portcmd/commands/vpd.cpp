// The VPD command: a port's vital product data as keyword lines, or with
// "fru" the FRU VPD with its decoded field names.
#include <cctype>
#include <cstring>
#include <string>

#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"

namespace portcmd::commands {

namespace {

// Both the room offered to the library and the end WalkVpd measures against, so a buffer passed to
// WalkVpd must hold at least this many bytes.
constexpr uint32_t kVpdSize = 1536;
constexpr uint32_t kValueSize = 256;
// The upper limit for the keywordSize given to WalkVpd: PrintFruVpd passes exactly 16,
// PrintStandardVpd 4.
constexpr size_t kKeywordRoom = 16;
constexpr uint32_t kFruVpd = 1;

struct Label {
  const char* keyword;
  const char* label;
};
// Each label is padded to 22 characters so that its colon lines up with the "Product Name" line
// and with unlabelled keywords, which are two characters plus 20 blanks.
constexpr Label kStandardLabels[] = {
    {"CP", "CP (Ext. Capability)  "}, {"EC", "EC (EC Level)         "}, {"FG", "FG (Fabric Geography) "},
    {"LC", "LC (Location)         "}, {"MN", "MN (Manufacture ID)   "}, {"PG", "PG (PCI Geography)    "},
    {"PN", "PN (Part Number)      "}, {"SN", "SN (Serial Number)    "}, {"YX", "YX (VPD-W)            "},
};
constexpr Label kFruLabels[] = {
    {"PA", "Product Name"}, {"SN", "Serial Number"}, {"PN", "Part Number"},  {"MN", "Manufacturer"},
    {"DM", "Date (WWYY format)"}, {"UU", "UUID"}, {"CF", "Card Function"}, {"RI", "Revision ID"},
    {"FN", "FRU Number"},   {"FW", "Firmware"},
};

template <size_t N>
const char* LabelOf(const Label (&labels)[N], const char* keyword) {
  // An exact, case-sensitive match. An unknown keyword gives nullptr, which PrintStandardVpd
  // answers by showing the keyword itself and PrintFruVpd by dropping the entry.
  for (const Label& l : labels)
    if (std::strcmp(l.keyword, keyword) == 0) return l.label;
  return nullptr;
}

// Each entry of the VPD: its keyword (of 'keywordSize' bytes) and its value,
// zero-padded to 256 bytes. Another host's reply may fill the buffer without
// the closing empty entry: the walk ends at an entry that runs past it.
template <class Visit>
void WalkVpd(const uint8_t* vpd, uint32_t keywordSize, Visit visit) {
  const uint8_t* cursor = vpd;
  const uint8_t* const end = vpd + kVpdSize;
  // The tests must stay in this order: three bytes must remain before cursor[2] may be read as the
  // entry's length. At offset 1500, 36 bytes remain, so a length of 33 still fits and 34 ends the
  // walk.
  while (cursor != nullptr && end - cursor >= 3 && cursor[2] <= end - cursor - 3) {
    // Declared inside the loop so that both start zeroed for each entry and a short value cannot
    // show the tail of the one before it.
    char keyword[kKeywordRoom] = {};
    uint8_t value[kValueSize] = {};
    cursor = RMCALL(RM_GetNextVpdEntry)(cursor, keyword, keywordSize, value, kValueSize);
    if (cursor == nullptr) break;
    visit(keyword, value);
  }
}

void PrintStandardVpd(const uint8_t* vpd) {
  // Keywords and values are the adapter's (or another host's) texts: shown
  // escaped, and never past their room.
  WalkVpd(vpd, 4, [](const char* keyword, const uint8_t* value) {
    const std::string text = ShownField(reinterpret_cast<const char*>(value), kValueSize);
    // The table goes first, then the keyword made of two 0x82 bytes, then everything else under
    // its own text. The casts to uint8_t matter where char is signed, since 0x82 would otherwise
    // compare as -126.
    if (const char* label = LabelOf(kStandardLabels, keyword))
      Out("%s: %s\n", label, text.c_str());
    else if (static_cast<uint8_t>(keyword[0]) == 0x82 && static_cast<uint8_t>(keyword[1]) == 0x82)
      Out("Product Name          : %s\n", text.c_str());
    else
      Out("%s                    : %s\n", ShownField(keyword, kKeywordRoom).c_str(), text.c_str());
  });
}

void PrintFruVpd(const uint8_t* vpd) {
  WalkVpd(vpd, 16, [](const char* keyword, const uint8_t* v) {
    const char* label = LabelOf(kFruLabels, keyword);
    if (label == nullptr) return;
    // RI and CF are shown as a number from their first byte only, UU as 16 bytes grouped
    // 4-2-2-2-6, the rest as text. The value buffer has 256 bytes, so v[15] exists even for a
    // short entry.
    if (std::strcmp(keyword, "RI") == 0 || std::strcmp(keyword, "CF") == 0)
      Out("%-20s: 0x%x\n", label, v[0]);
    else if (std::strcmp(keyword, "UU") == 0)
      Out("%-20s: %02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x\n", label, v[0], v[1], v[2],
          v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
    else
      Out("%-20s: %s\n", label, ShownField(reinterpret_cast<const char*>(v), kValueSize).c_str());
  });
}

int32_t PORTCMD_GetVPD(CommandArgs& args) {
  if (args.count < 1) {
    Out("\nERROR: Must supply World Wide Port Name or MAC address\n");
    return 1;
  }
  HBA_WWN port{};
  if (!ParsePortId(args.args[0], &port)) {
    Out("\nERROR: Invalid format for World Wide Port Name or MAC Address\n\n");
    Out("%s", kValidPortFormatsText);
    return kStatusInvalidWwn;
  }
  bool fru = false;
  if (args.count >= 2) {
    // At most 32 characters are copied, enough to tell "fru" from anything longer. The cast to
    // unsigned char below is needed because tolower is undefined for negative values other than
    // EOF.
    std::string second(args.args[1], strnlen(args.args[1], 32));
    for (char& c : second) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (second != "fru") {
      PrintRmError(kStatusInvalidArgument);
      return kStatusInvalidArgument;
    }
    fru = true;
  }
  const RM_HostAddr host = GetHostHandle();
  // Zeroed so that whatever the reply leaves unfilled reads as zeros when the entries are walked.
  uint8_t vpd[kVpdSize] = {};
  uint32_t size = kVpdSize;
  const int32_t status = static_cast<int32_t>(fru ? RMCALL(RM_GetVPDV2)(host, port, kFruVpd, vpd, &size)
                                                  : RMCALL(RM_GetVPD)(host, port, vpd, &size));
  Out("\nVPD for HBA port %s\n\n", args.args[0]);
  // Tested before the general failure so that this one gets its own line. Without "fru" the same
  // status falls through to the general lines below.
  if (fru && status == kStatusHardwareOrFirmwareNotSupported) {
    Out("\nERROR: FRU VPD not supported on this adapter\n");
    return status;
  }
  if (status != 0) {
    Out("\nERROR: RM_GetVPDV2 call failed (%d)\n", status);
    PrintRmError(status);
    return status;
  }
  if (fru)
    PrintFruVpd(vpd);
  else
    PrintStandardVpd(vpd);
  return 0;
}

constexpr CommandEntry kVpdCommands[] = {
    {"getvpd", 6, 1, kNoLimit, kPortArg, PORTCMD_GetVPD,
     "GetVPD <WWPN>\n  WWPN     : World Wide Port Name of FC port\n\n"},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the life of the program.
std::span<const CommandEntry> VpdCommands() { return kVpdCommands; }

}  // namespace portcmd::commands
