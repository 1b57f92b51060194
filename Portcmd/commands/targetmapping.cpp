// Target mapping and binding support commands: the SCSI targets an FC
// initiator port sees, each with its LUNs and their inquiry and capacity
// data (from the library's LUN attributes, else from the targets), and the
// persistent-binding methods the port's driver supports. Each takes the
// port first and works on this host or the h= host.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/AdapterQueries.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "commands/AttributeValues.h"
#include "commands/Commands.h"
#include "commands/ListRoom.h"

namespace portcmd::commands {

namespace {

constexpr int32_t kMoreData = 7, kBufferAllocation = 193, kInsufficientBuffer = 191;
constexpr int32_t kCheckCondition = 187;
constexpr uint32_t kSkippedFcId = 0xFFFFFFFF, kUnknownFcId = 0xFFFFFFFE;
constexpr uint32_t kUnknownScsiNumber = 0xFFFFFFFF;
constexpr uint8_t kSenseInvalidCommand = 0x20;  // the sense byte that marks a command the target lacks
constexpr uint32_t kMappingEntryBytes = 304;
// Room offered a mapping entry: 4 bytes more than an entry holds.
constexpr uint32_t kMappingRoomBytes = 308;
constexpr uint32_t kLunAttributeBytes = 4096;
constexpr uint16_t kAttrInquiry = 0x601, kAttrCapacity = 0x602, kAttrDeviceName = 0x603;
constexpr uint16_t kAttrBlockSize = 0x604, kAttrLastLba = 0x605, kAttrDriverName = 0x20D;
constexpr int32_t kNoArguments = 4;

void Label(const char* label) { Out("%-15s: ", label); }

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint64_t BigEndian64(const uint8_t* p) { return uint64_t{BigEndian32(p)} << 32 | BigEndian32(p + 4); }

// The port's mapping: one entry asked first, then as many as it holds;
// nothing when the room it reports cannot be had.
std::optional<int32_t> ReadMapping(RM_HostAddr host, HBA_WWN port, std::vector<uint8_t>& list) {
  return ReadReportedList(list, 8, kMappingRoomBytes, 1, {kMoreData, kBufferAllocation, kInsufficientBuffer},
                          [&](uint8_t* l) {
                            return static_cast<int32_t>(RMCALL(RM_GetFcpTargetMapping)(
                                host, port, reinterpret_cast<RM_TargetMappingList*>(l)));
                          });
}

// Seven "%02X:" and the last byte with its own line end(s).
void PrintWwn(const uint8_t* w, bool lastOfTarget) {
  for (int i = 0; i < 7; ++i) Out("%02X:", w[i]);
  Out(lastOfTarget ? "%02X\n\n" : "%02X\n", w[7]);
}

void PrintTarget(const RM_TargetMappingEntry& e) {
  Out("\n\n");
  Label("FCP ID");
  if (e.FcpId.nFcpId == kUnknownFcId)
    Out("Not Available\n");
  else
    Out("%0X\n", e.FcpId.nFcpId);
  for (const auto& [label, number] : {std::pair{"SCSI Bus Number", e.ScsiId.nSCSIBusNumber},
                                      std::pair{"SCSI Target Num", e.ScsiId.nSCSITargetNumber}}) {
    Label(label);
    if (number == kUnknownScsiNumber)
      Out("Not Available\n");
    else
      Out("%d\n", static_cast<int>(number));
  }
  Label("Node WWN");
  const uint8_t* node = e.FcpId.NodeWWN.wwn;
  if (std::all_of(node, node + 8, [](uint8_t b) { return b == 0xFF; }))
    Out("Not Available\n");
  else
    PrintWwn(node, false);
  Label("Port WWN");
  PrintWwn(e.FcpId.PortWWN.wwn, true);
}

// REPORT LUNS data is at most 16,384 bytes (its head and 2,047 LUNs),
// whatever list length a target claims.
constexpr uint32_t kReportLunsMostBytes = 16384;

// REPORT LUNS of the target: the buffer grown once to the whole list.
int32_t ReportLuns(RM_HostAddr host, HBA_WWN port, HBA_WWN target, std::vector<uint8_t>& data,
                   std::vector<uint8_t>& sense) {
  uint32_t size = 264;
  int32_t status = 1;
  for (int round = 0; round < 2; ++round) {
    data.assign(size, 0);
    sense.assign(64, 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
      status = static_cast<int32_t>(
          RMCALL(RM_ScsiReportLUNs)(host, port, target, data.data(), size, sense.data(), 64));
      if (status == 0) break;
    }
    if (status != 0) return status;
    const uint64_t whole = std::min<uint64_t>(uint64_t{BigEndian32(data.data())} + 8, kReportLunsMostBytes);
    if (size >= whole) return 0;
    size = static_cast<uint32_t>(whole);
  }
  return status;
}

// A SCSI command's failure lines: the check condition's (its sense key),
// or the failed call's and the status line.
struct ScsiFailureLines {
  const char* checkCondition;  // "%0x": the sense key
  const char* failed;          // "%d": the status
};
constexpr ScsiFailureLines kReportLunsFailure = {
    "ERROR: PORTCMD_GetTargetMapping: RM_ScsiReportLUNS call failed with SCSI Check Condition: Sense Key = 0x%0x\n",
    "ERROR: PORTCMD_GetTargetMapping: RM_ScsiReportLUNS call failed (%d)\n"};
constexpr ScsiFailureLines kInquiryFailure = {
    "\nERROR: PORTCMD_GetTargetMapping: RM_ScsiInquiry call failed with SCSI Check Condition: Sense Key = 0x%0x\n",
    "\nERROR: PORTCMD_GetTargetMapping: RM_ScsiInquiry call failed (%d)\n"};

void ReportScsiFailure(const ScsiFailureLines& lines, int32_t status, const std::vector<uint8_t>& sense) {
  if (status == kCheckCondition) {
    if (sense[12] != kSenseInvalidCommand) Out(lines.checkCondition, sense[12]);
    return;
  }
  Out(lines.failed, status);
  PrintRmError(status);
}

// What the walk knows of one LUN.
struct LunFacts {
  bool inquired = false;
  uint8_t inquiry[255] = {};
  uint64_t capacity = 0;
  uint32_t blockSize = 0;
};

void TakeCapacityRecord(LunFacts& f, const uint8_t* record, uint32_t length) {
  if (length < 8) return;
  f.capacity = BigEndian32(record);
  f.blockSize = BigEndian32(record + 4);
  if (f.capacity == 0xFFFFFFFFu && length >= 16 &&
      !std::all_of(record + 8, record + 16, [](uint8_t b) { return b == 0; }))
    f.capacity = BigEndian64(record + 8);
}

// The LUN's facts from its attribute list; false when the list could not
// be read.
bool FromAttributes(RM_HostAddr host, HBA_WWN port, HBA_WWN target, uint64_t lun, AttributeBuffer& buffer,
                    LunFacts& f) {
  uint32_t size = buffer.capacity();
  if (RMCALL(RM_GetLunAttributes)(host, port, target, lun, buffer.list(), &size) != 0) return false;
  const AttributeValue inquiry = ReadAttribute(buffer.list(), kAttrInquiry);
  if (!inquiry.hasValue()) {
    Out("\nERROR: PORTCMD_GetTargetMapping: RM_GetAttributeValue call failed for scsi inquiry; (%x)\n",
        inquiry.status);
    PrintRmError(static_cast<int32_t>(inquiry.status));
  } else {
    f.inquired = true;
    std::memcpy(f.inquiry, inquiry.data, std::min<size_t>(inquiry.length, sizeof f.inquiry));
  }
  const AttributeValue name = ReadAttribute(buffer.list(), kAttrDeviceName);
  Label("Lun Device Name");
  Out("%s\n", name.hasValue() ? name.shown().substr(0, 255).c_str() : "Not Available");
  if (!f.inquired || (f.inquiry[0] & 0x1F) != 0) return true;
  const AttributeValue block = ReadAttribute(buffer.list(), kAttrBlockSize);
  const AttributeValue last = ReadAttribute(buffer.list(), kAttrLastLba);
  if (block.hasValue() && last.hasValue()) {
    f.blockSize = block.number();
    f.capacity = last.number64();
  } else if (const AttributeValue record = ReadAttribute(buffer.list(), kAttrCapacity); record.hasValue()) {
    TakeCapacityRecord(f, record.data, record.length);
  }
  return true;
}

// The LUN's facts from the target itself: INQUIRY, and READ CAPACITY of a disk.
void FromTarget(RM_HostAddr host, HBA_WWN port, HBA_WWN target, uint64_t lun, LunFacts& f) {
  std::vector<uint8_t> sense(255, 0);
  int32_t status = 1;
  for (int attempt = 0; attempt < 2 && status != 0; ++attempt)
    status = static_cast<int32_t>(
        RMCALL(RM_ScsiInquiry)(host, port, target, lun, f.inquiry, sizeof f.inquiry, sense.data(), 255));
  if (status != 0) {
    ReportScsiFailure(kInquiryFailure, status, sense);
    return;
  }
  f.inquired = true;
  if ((f.inquiry[0] & 0x1F) != 0) return;
  uint8_t capacity[32] = {};
  std::vector<uint8_t> capacitySense(64, 0);
  if (RMCALL(RM_ScsiReadCapacity)(host, port, target, lun, capacity, sizeof capacity, capacitySense.data(), 64) == 0)
    TakeCapacityRecord(f, capacity, 16);
}

void PrintText(const char* label, const uint8_t* bytes, size_t length) {
  Label(label);
  Out("%s\n", ShownField(reinterpret_cast<const char*>(bytes), length).c_str());
}

void PrintCapacity(const LunFacts& f) {
  if (f.blockSize == 0) {
    Out("%-15s: Not Available\n", "SCSI Capacity");
    Out("%-15s: Not Available\n\n", "Block Size");
    return;
  }
  const double mb = std::round(static_cast<double>(f.blockSize) * static_cast<double>(f.capacity) / 1048576.0);
  Label("SCSI Capacity");
  if (mb < 1024) {
    Out("%d MB\n", static_cast<int>(mb));
  } else if (const double gb = mb / 1024; gb <= 1023) {
    Out("%.2f GB\n", gb);
  } else if (const double tb = gb / 1024; tb <= 1023) {
    Out("%.2f TB\n", tb);
  } else {
    Out("%.2f PB\n", tb / 1024);
  }
  Label("Block Size");
  Out("%d Bytes\n", static_cast<int>(f.blockSize));
  Out("\n");
}

// One LUN of the REPORT LUNS list: false when memory ran out.
bool PrintLun(RM_HostAddr host, HBA_WWN port, HBA_WWN target, const uint8_t* entry) {
  const uint32_t number = ((uint32_t{entry[0]} * 256) & 0x3FFF) | entry[1];
  char label[32];
  std::snprintf(label, sizeof label, "FCP LUN %02X", number);
  Label(label);
  for (int i = 0; i < 8; ++i) Out(i % 2 == 1 ? "%02X " : "%02X", entry[i]);
  Out("\n");
  Label("SCSI OS Lun");
  Out("%d\n", static_cast<int>(number));
  AttributeBuffer attributes = AttributeBuffer::Allocate(kLunAttributeBytes);
  if (!attributes) {
    Out("\nERROR: PORTCMD GetTargetMapping: Unable to allocate buffer for Lun attributes\n");
    return false;
  }
  uint64_t lun = 0;
  std::memcpy(&lun, entry, 8);
  LunFacts f;
  if (!FromAttributes(host, port, target, lun, attributes, f)) FromTarget(host, port, target, lun, f);
  if (f.inquired) {
    PrintText("Vendor ID", f.inquiry + 8, 8);
    PrintText("Product ID", f.inquiry + 16, 16);
    PrintText("Product Version", f.inquiry + 32, 4);
    Out("Type           : %d\n", f.inquiry[0] & 0x1F);
  } else {
    for (const char* label : {"Vendor ID", "Product ID", "Product Version"}) {
      Label(label);
      Out("Not Available\n");
    }
  }
  PrintCapacity(f);
  return true;
}

int32_t TargetMapping(CommandArgs& args) {
  if (args.count == 0) return kNoArguments;
  Out("\nTarget Mapping for %s\n\n", args.args[0]);
  const RM_HostAddr host = GetHostHandle();
  std::vector<uint8_t> list;
  const std::optional<int32_t> status = ReadMapping(host, args.port, list);
  if (!status) {
    Out("\nERROR: PORTCMD_GetTargetMapping: Unable to allocate buffer\n");
    return 1;
  }
  if (*status != 0) {
    Out("\nERROR: PORTCMD_GetTargetMapping: RM_GetFcpTargetMapping call failed (%d)\n", *status);
    PrintRmError(*status);
    return *status;
  }
  const auto* mapping = reinterpret_cast<const RM_TargetMappingList*>(list.data());
  const uint32_t count = std::min<uint64_t>(mapping->NumberOfEntries, (list.size() - 8) / kMappingEntryBytes);
  PrintedPortList shown;
  for (uint32_t i = 0; i < count; ++i) {
    const RM_TargetMappingEntry& e = mapping->Entry[i];
    if (e.FcpId.nFcpId == kSkippedFcId || isDuplicateEntryInWWPNList(e.FcpId.PortWWN.wwn, shown)) continue;
    PrintTarget(e);
    std::vector<uint8_t> luns, sense;
    if (const int32_t status = ReportLuns(host, args.port, e.FcpId.PortWWN, luns, sense); status != 0) {
      ReportScsiFailure(kReportLunsFailure, status, sense);
      continue;
    }
    const uint32_t held = static_cast<uint32_t>(std::min<uint64_t>(BigEndian32(luns.data()), luns.size() - 8)) / 8;
    for (uint32_t l = 0; l < held; ++l)
      if (!PrintLun(host, args.port, e.FcpId.PortWWN, luns.data() + 8 + 8 * l)) return 1;
  }
  return 0;
}

// ---- binding support ---------------------------------------------------------

void PrintBindingFlags(uint32_t flags) {
  Out("\n");
  constexpr std::pair<uint32_t, const char*> kLines[] = {
      {0x1, "Can bind to D_ID\n"},    {0x2, "Can bind to WWPN\n"},     {0x4, "Can bind to WWNN\n"},
      {0x8, "Can bind to LUID\n"},    {0x400, "Can bind ANY_LUNS\n"},  {0x800, "Can bind TARGETS\n"},
      {0x1000, "Can bind AUTOMAP\n"}, {0x2000, "Can bind CONFIGURED\n"}};
  for (const auto& [bit, line] : kLines)
    if ((flags & bit) != 0) Out("%s", line);
  Out("\n");
}

int32_t BindingCapabilities(CommandArgs& args) {
  if (args.count == 0) return kNoArguments;
  Out("\nBinding Capability for %s\n\n", args.args[0]);
  uint32_t flags = 0;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetBindingCapability)(GetHostHandle(), args.port, &flags));
  if (status != 0) {
    Out("\nERROR: PORTCMD_GetBindingCapability: Call to RM_GetBindingCapability failed\n");
    PrintRmError(status);
  } else {
    PrintBindingFlags(flags);
  }
  return status;
}

constexpr const char* kIncorrectCount = "\nERROR: Incorrect number of parameters\n\n";

int32_t BindingSupport(CommandArgs& args) {
  if (args.count < 2) {
    Out("%s", kIncorrectCount);
    Out("%s\n", "BindingSupport <WWPN> <Source>\n  Source: {C L}\n    C: Configuration\n    L: Live\n\n");
    return -1;
  }
  Out("\nBinding Support for %s\n\n", args.args[0]);
  const char source = args.args[1][0];
  uint32_t kind;
  if (source == 'c' || source == 'C') {
    kind = 0;
  } else if (source == 'l' || source == 'L') {
    kind = 1;
  } else {
    Out("\nERROR: PORTCMD_GetBindingSupport: Invalid Source value %c\n", source);
    return 1;
  }
  uint32_t flags = 0;
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_GetBindingSupport)(GetHostHandle(), args.port, kind, &flags));
  if (status != 0) {
    Out("\nERROR: PORTCMD_GetBindingSupport: Call to RM_GetBindingSupport failed\n");
    PrintRmError(status);
  } else {
    PrintBindingFlags(flags);
  }
  return status;
}

constexpr const char* kSetBindingUsage =
    "SetBindingSupport <WWPN> <BindFlag>\n  BindFlag: {D P N A DA PA NA}\n    * D:  Enable binding by D_ID\n"
    "      P:  Enable binding by WWPN\n    * N:  Enable binding by WWNN\n    * A:  Enable binding by AUTOMAP\n"
    "      DA: Enable binding by D_ID and AUTOMAP\n      PA: Enable binding by WWPN and AUTOMAP\n"
    "      NA: Enable binding by WWNN and AUTOMAP\n      * = not available for Storport Miniport driver\n\n";

// The binding support value of a flag (its first two characters, lower
// case), 0 for none; a storport miniport driver takes only "p" of the
// one-letter flags.
uint32_t BindingValue(const std::string& flag, bool storport) {
  struct Flag {
    const char* text;
    uint32_t value;
    bool storportToo;
  };
  constexpr Flag kFlags[] = {{"da", 0x1001, true}, {"pa", 0x1002, true}, {"na", 0x1004, true}, {"d", 0x1, false},
                             {"p", 0x2, true},     {"n", 0x4, false},    {"a", 0x1000, false}};
  for (const Flag& f : kFlags)
    if (flag == f.text && (f.storportToo || !storport)) return f.value;
  return 0;
}

int32_t SetBindingSupport(CommandArgs& args) {
  if (args.count < 2) {
    Out("%s", kIncorrectCount);
    Out("%s\n", kSetBindingUsage);
    return -1;
  }
  Out("\nSet Binding Support for %s %s\n\n", args.args[0], args.args[1]);
  std::string flag(args.args[1], strnlen(args.args[1], 2));
  for (char& c : flag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const RM_HostAddr host = GetHostHandle();
  AttributeBuffer attributes = AttributeBuffer::Allocate(4096);
  uint32_t size = attributes.capacity();
  int32_t status = attributes ? static_cast<int32_t>(RMCALL(RM_GetHBAAttributes)(host, args.port, attributes.list(), &size))
                              : kBufferAllocation;
  AttributeValue driver;
  if (status == 0) {
    driver = ReadAttribute(attributes.list(), kAttrDriverName);
    status = static_cast<int32_t>(driver.status);
  }
  if (status != 0) {
    Out("\nERROR: PORTCMD_SetBindingSupport: Unable to determine driver type\n");
    PrintRmError(status);
    return status;
  }
  const bool storport = driver.text().rfind("kvtstor", 0) == 0;
  const uint32_t value = BindingValue(flag, storport);
  if (value == 0) {
    Out("\nERROR: PORTCMD_SetBindingSupport: Invalid flag option \"%s\"\n", args.args[1]);
    return -1;
  }
  status = static_cast<int32_t>(RMCALL(RM_SetBindingSupport)(host, args.port, value));
  if (status != 0) {
    Out("\nERROR: PORTCMD_SetBindingSupport: Call to RM_SetBindingSupport failed\n");
    PrintRmError(status);
  }
  return status;
}

constexpr CommandEntry kTargetMappingCommands[] = {
    {"bindingcapabilities", 8, 1, kNoLimit, kPortArg, BindingCapabilities, "BindingCapabilities <WWPN>\n"},
    {"bindingsupport", 8, 1, kNoLimit, kPortArg, BindingSupport, "BindingSupport <WWPN> <Source>\n"},
    {"setbindingsupport", 5, 1, kNoLimit, kPortArg | kChangesState, SetBindingSupport,
     "SetBindingSupport <WWPN> <BindFlag>\n"},
    {"targetmapping", 7, 1, kNoLimit, kPortArg, TargetMapping, "TargetMapping <WWPN>\n"},
};

}  // namespace

std::span<const CommandEntry> TargetMappingCommands() { return kTargetMappingCommands; }

}  // namespace portcmd::commands
