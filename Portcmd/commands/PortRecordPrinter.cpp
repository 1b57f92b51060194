// The port block of listhbas and the host listings.
#include <cstring>
#include <string>

#include "base/FileNames.h"
#include "commands/AttributeValues.h"
#include "commands/Printers.h"
#include "cli/RunState.h"
#include "plat/text.h"

namespace portcmd::commands {

namespace {

// The record's 16-bit fields are signed, so a stored -1 has to be cast to uint16_t before it is
// compared with this value. Uncast, it would be promoted to the int -1 and never equal 65535.
constexpr uint16_t kNotAvailable16 = 0xFFFF;


void Label(const char* label) { Out("%-15s: ", label); }

void PrintMac(const char* label, const uint8_t* bytes) {
  Label(label);
  Out("%02x-%02x-%02x-%02x-%02x-%02x\n", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
}

void PrintWwn(const char* label, const uint8_t* bytes) {
  Label(label);
  Out("%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x\n", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5],
      bytes[6], bytes[7]);
}

// Casts first and compares second, so -1 becomes 0xFFFF and prints "n/a". Other negative values
// come out as large positive numbers, for example -2 as 65534.
void PrintOptional16(const char* label, int16_t value) {
  Label(label);
  uint16_t raw = static_cast<uint16_t>(value);
  if (raw == kNotAvailable16) {
    Out("n/a\n");
  } else {
    Out("%d\n", raw);
  }
}

// Several flags can be set at once, so the order of the tests decides. A port with both the NIC
// and RoCE flags reads "NIC+RoCE" because RoCE is tested first; with no known flag the text is
// "FC".
const char* PortTypeText(uint32_t flags) {
  if (flags & RM_INFO_FLAG_ISCSI) return "iSCSI";
  if (flags & RM_INFO_FLAG_ROCE) return "NIC+RoCE";
  if (flags & RM_INFO_FLAG_NIC) return "NIC";
  if (flags & RM_INFO_FLAG_FCOE) return "FCoE";
  if (flags & RM_INFO_FLAG_NVME) return "FC+NVMe";
  return "FC";
}

}  // namespace

// The record's texts come from the adapters and hosts listed: each is shown
// escaped (ShownField), never raw.
void PrintLocalPortRecord(const HBA_info2_V4& record) {
  const uint32_t flags = record.Flags;
  // For these kinds the name fields hold MAC addresses: six bytes of PortWWN are the permanent one
  // and six bytes of NodeWWN the current one. A port with just the FCoE flag takes the other
  // branch and shows world wide names.
  if (flags & (RM_INFO_FLAG_ISCSI | RM_INFO_FLAG_NIC | RM_INFO_FLAG_ROCE)) {
    PrintMac("Permanent MAC", record.PortWWN.wwn);
    const uint8_t* current = record.NodeWWN.wwn;
    bool anySet = false;
    // An all-zero current MAC counts as not set, and its row is left out.
    for (int i = 0; i < 6; ++i) anySet = anySet || current[i] != 0;
    if (anySet) PrintMac("Current MAC", current);
    if (flags & RM_INFO_FLAG_ISCSI) {
      // Byte 6 of PortWWN, just past the six MAC bytes, carries the logical HBA number.
      Label("Logical HBA#");
      Out("%d\n", record.PortWWN.wwn[6]);
    }
  } else {
    PrintWwn("Port WWN", record.PortWWN.wwn);
    PrintWwn("Node WWN", record.NodeWWN.wwn);
    if (Run().cimMode && record.nFlags == 0) {
      Label("Fabric Name");
      Out("Not Available\n");
    } else {
      PrintWwn("Fabric Name", record.FabricName.wwn);
    }
  }
  Label("Flags");
  Out("%08x\n", record.nFlags);

  Label("Host Name");
  if (record.cNameUC[0] != 0) {
    // The count stops at the end of the array as well as at a zero, so a name that fills the field
    // needs no terminator.
    size_t units = 0;
    while (units < std::size(record.cNameUC) && record.cNameUC[units] != 0) ++units;
    Out("%s\n", core::LoggableName(plat::toUtf8(std::u16string_view(record.cNameUC, units))).c_str());
  } else {
    Out("%s\n", ShownField(record.cName).c_str());
  }
  Label("Mfg");
  Out("%s\n", ShownField(record.cMfg).c_str());
  std::string serial = ShownField(record.SerialNumber);
  Label("Serial No.");
  Out("%s\n", serial.empty() ? "n/a" : serial.c_str());

  Label("Port Number");
  // The converged flag alone is not enough: without one of the four protocol flags the port number
  // is taken from the text field instead.
  bool convergedPort = (flags & RM_INFO_FLAG_CONVERGED) &&
                       (flags & (RM_INFO_FLAG_NIC | RM_INFO_FLAG_ISCSI | RM_INFO_FLAG_ROCE | RM_INFO_FLAG_FCOE));
  if (convergedPort) {
    // Values below 65 print as numbers and the rest as characters, 65 being 'A': 2 shows "2" and
    // 66 shows "B". The 0xFFFF test must come first, or the marker would be printed as a
    // character.
    uint16_t number = static_cast<uint16_t>(record.CnaPortNumber);
    if (number == kNotAvailable16) {
      Out("Not Available\n");
    } else if (number < 65) {
      Out("%d\n", number);
    } else {
      Out("%c\n", number);  // adapters that letter their ports
    }
  } else {
    std::string text = ShownField(record.PortNumber);
    Out("%s\n", text == "NA" ? "Not Available" : text.empty() ? "n/a" : text.c_str());
  }
  Label("Mode");
  Out("%s", (record.nFlags & RM_INFO_NFLAG_TARGET_MODE) ? "Target\n" : "Initiator\n");
  PrintOptional16("PCI Bus Number", record.PciBusNumber);
  PrintOptional16("PCI Function", record.PciFuncNumber);
  Label("Port Type");
  Out("%s\n", PortTypeText(flags));
  Label("Model");
  Out("%s\n", ShownField(record.cModel_ID).c_str());
  std::string subAdapter = ShownField(record.SubAdapterId);
  if (!subAdapter.empty()) {
    Label("Sub-Adapter ID");
    Out("%s\n", subAdapter.c_str());
  }
}

}  // namespace portcmd::commands
