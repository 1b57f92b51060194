#include "cna/maltest/MalPrinters.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/Trace.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "cna/mal/MalValues.h"

namespace mal {

namespace {

using core::DebugPrintf;

// "<indent><label><blanks to width>= " and the value's own text.
void head(int indent, const char* label, int width) {
  const int used = indent + static_cast<int>(std::strlen(label));
  DebugPrintf("%*s%s%*s= ", indent, "", label, width > used ? width - used : 0, "");
}
void line(int indent, const char* label, int width, int32_t value) {
  head(indent, label, width);
  DebugPrintf("%d\n", value);
}
void line(int indent, const char* label, int width, const char* value) {
  head(indent, label, width);
  DebugPrintf("%s\n", value);
}
void macLine(int indent, const char* label, int width, const uint8_t mac[6]) {
  head(indent, label, width);
  PrintMacAddress(mac);
  DebugPrintf("\n");
}

void ipLine(int indent, const char* label, int width, const uint8_t address[4]) {
  head(indent, label, width);
  PrintIpAddress(address);
  DebugPrintf("\n");
}

constexpr uint32_t kAllEntries = 0xFFFFFFFF;
constexpr uint32_t kIllegalIndex = 6;

// The entries a filter picks; false (nothing printed) beyond the list.
bool filterFits(uint32_t filter, uint32_t count) { return filter == kAllEntries || filter < count; }
bool picked(uint32_t filter, uint32_t i) { return filter == kAllEntries || filter == i; }

struct Enumeration {
  const char* title;
  uint32_t (*enumerate)(uint32_t tag, uint32_t* count, int32_t* tags);
};

const Enumeration kEnumerations[] = {
    {"Vandrels:\n", [](uint32_t, uint32_t* c, int32_t* t) { return MAL_EnumerateVandrels(c, t); }},
    {"PDisco HBAs:\n", [](uint32_t g, uint32_t* c, int32_t* t) { return MAL_EnumerateHbas(g, kMalPorts, c, t); }},
    {"Nic Physical HBAs:\n",
     [](uint32_t g, uint32_t* c, int32_t* t) { return MAL_EnumerateHbas(g, kMalNicFunctions, c, t); }},
    {"iSCSI Physical HBAs:\n",
     [](uint32_t g, uint32_t* c, int32_t* t) { return MAL_EnumerateHbas(g, kMalIscsiFunctions, c, t); }},
    {"iSCSI Logical HBAs:\n",
     [](uint32_t g, uint32_t* c, int32_t* t) { return MAL_EnumerateHbas(g, kMalLogicalHbas, c, t); }},
    {"Targets:\n", MAL_EnumerateTargets},
    {"SendTarget Portals:\n", MAL_EnumerateSendTargetPortals},
    {"Sessions:\n",
     [](uint32_t g, uint32_t* c, int32_t* t) { return MAL_EnumerateTargetSubGroup(g, kMalSessions, c, t); }},
    {"Target Portals:\n",
     [](uint32_t g, uint32_t* c, int32_t* t) { return MAL_EnumerateTargetSubGroup(g, kMalTargetPortals, c, t); }},
    {"LUNs:\n", [](uint32_t g, uint32_t* c, int32_t* t) { return MAL_EnumerateTargetSubGroup(g, kMalLuns, c, t); }},
    {"ExtFatModules:\n", MAL_EnumerateExtFATModules},
    {"Channels:\n", MAL_EnumerateChannels},
};

void printChannel(const MalChannelProperties& c) {
  constexpr int kWidth = 18;
  line(2, "FunctionNumber", kWidth, static_cast<int32_t>(c.FunctionNumber));
  macLine(2, "MacAddress", kWidth, c.MACAddress);
  line(2, "Max Bandwidth", kWidth, c.MaxBandwidth);
  line(2, "Min Bandwidth", kWidth, c.MinBandwidth);
  line(2, "Port Type", kWidth, c.Type);
  line(2, "State", kWidth, c.LogicalLinkState);
  line(2, "LPVID", kWidth, c.LPVID);
  line(2, "OuterVLANID", kWidth, c.OuterVLANID);
  line(2, "VNICName", kWidth, c.vNICName);
}

// "   <name>:" padded to 'width' characters, then the value.
void field(const char* name, int width, const char* format, uint32_t value) {
  char label[64];
  std::snprintf(label, sizeof label, "%s:", name);
  DebugPrintf("   %-*s", width, label);
  DebugPrintf(format, value);
}

// One record read by 'read', then its title and the lines 'lines' prints;
// nothing is printed when the read fails.
template <typename Record, typename Read, typename Lines>
uint32_t printRecord(const char* title, Read read, Lines lines) {
  auto record = std::make_unique<Record>();  // zeroed; some records are large
  if (uint32_t s = read(record.get())) return s;
  DebugPrintf("%s", title);
  lines(*record);
  return kMalOk;
}

}  // namespace

void PrintMacAddress(const uint8_t m[6]) {
  DebugPrintf("%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void PrintIpAddress(const uint8_t a[4]) { DebugPrintf("%d.%d.%d.%d", a[0], a[1], a[2], a[3]); }

uint32_t PrintEnumeration(uint32_t test, uint32_t tag) {
  if (test < 1 || test > std::size(kEnumerations)) return kMalInvalidArgument;
  std::vector<int32_t> tags(kMalTagArrayMin);
  uint32_t count = kMalTagArrayMin;
  if (uint32_t s = kEnumerations[test - 1].enumerate(tag, &count, tags.data())) return s;
  if (test == 12) DebugPrintf("Number of Channels: %d\n", static_cast<int32_t>(count));
  DebugPrintf("%s", kEnumerations[test - 1].title);
  if (count == 0) DebugPrintf(" No instances found\n");
  for (uint32_t i = 0; i < count; ++i) DebugPrintf(" Instance=%d, Tag=%d\n", static_cast<int32_t>(i), tags[i]);
  return kMalOk;
}

uint32_t PrintEventLog(uint32_t controller, uint32_t filter) {
  constexpr uint32_t kEntries = 1024;
  DebugPrintf("Event Log\n");
  if (filter != kAllEntries && filter >= kEntries) return kMalInvalidArgument;
  for (uint32_t i = 0; i < kEntries; ++i) {
    if (!picked(filter, i)) continue;
    MalEventLogEntry e{};
    if (uint32_t s = MAL_GetEventLog(controller, i, &e)) return s;
    constexpr int kWidth = 17;
    DebugPrintf(" Entry = %d\n", static_cast<int32_t>(i));
    line(2, "SequenceNumber", kWidth, e.SequenceNumber);
    line(2, "TimeStamp", kWidth, e.TimeStamp);
    line(2, "Severity", kWidth, e.Severity);
    line(2, "Description", kWidth, e.Description);
    line(2, "ErrorCode", kWidth, e.ErrorCode);
  }
  return kMalOk;
}

uint32_t PrintTcpIpConfig(uint32_t iscsiFunction) {
  constexpr int kWidth = 22;
  return printRecord<MalTcpIpConfig>(
      "Tcp/Ip Configuration\n", [&](MalTcpIpConfig* c) { return MAL_GetTcpIpConfig(iscsiFunction, c); },
      [&](const MalTcpIpConfig& c) {
        ipLine(1, "DefaultGateway*", kWidth, c.DefaultGateway);
        line(1, "DHCPEnabled*", kWidth, c.DHCPEnabled);
        ipLine(1, "InitiatorIPAddress*", kWidth, c.InitiatorIPAddress);
        ipLine(1, "InitiatorSubnetMask*", kWidth, c.InitiatorSubnetMask);
        line(1, "Priority*", kWidth, c.Priority);
        line(1, "VLANEnabled*", kWidth, c.VLANEnabled);
        line(1, "VLANId*", kWidth, c.VLANId);
      });
}

uint32_t PrintLunProperties(uint32_t lun) {
  constexpr int kWidth = 19;
  return printRecord<MalLunProperties>(
      "LUN Properties\n", [&](MalLunProperties* p) { return MAL_GetLunProperties(lun, p); },
      [&](const MalLunProperties& p) {
        line(1, "DeviceModelNumber", kWidth, p.DeviceModelNumber);
        line(1, "DeviceVendorName", kWidth, p.DeviceVendorName);
        line(1, "BlockSize", kWidth, p.BlockSize);
        line(1, "LUNNumber", kWidth, p.LUNNumber);
        line(1, "LUNSerialNumber", kWidth, p.LUNSerialNumber);
        line(1, "LUNSize", kWidth, p.LUNSize);
        head(1, "LUNType", kWidth);
        DebugPrintf("%u\n", p.LUNType);
      });
}

uint32_t PrintLldpProperties(uint32_t port) {
  constexpr int kWidth = 24;
  return printRecord<MalLldpProperties>(
      "LLDP Properties\n", [&](MalLldpProperties* p) { return MAL_GetLLDPProperties(port, p); },
      [&](const MalLldpProperties& p) {
        line(1, "PortDescriptionTLV*", kWidth, p.PortDescriptionTLV);
        line(1, "RxState*", kWidth, p.RxState);
        line(1, "SystemCapabilitiesTLV*", kWidth, p.SystemCapabilitiesTLV);
        line(1, "SystemDescriptionTLV*", kWidth, p.SystemDescriptionTLV);
        line(1, "SystemNameTLV*", kWidth, p.SystemNameTLV);
        line(1, "TxState*", kWidth, p.TxState);
      });
}

uint32_t PrintDcbxPortVars(uint32_t port) {
  constexpr int kWidth = 18;
  return printRecord<MalDcbxPortVars>(
      "DCBX PortVars\n", [&](MalDcbxPortVars* p) { return MAL_GetDcbxPortVars(port, p); },
      [&](const MalDcbxPortVars& p) {
        line(1, "DCBXMode*", kWidth, p.DCBXMode);
        line(1, "DCBXState*", kWidth, p.DCBXState);
        line(1, "MaxVersion", kWidth, p.MaxVersion);
        line(1, "OperatingVersion", kWidth, p.OperatingVersion);
      });
}

uint32_t PrintPfcProperties(uint32_t port) {
  constexpr int kWidth = 18;
  return printRecord<MalDcbPfcProperties>(
      "PFC Properties\n Administrator\n", [&](MalDcbPfcProperties* p) { return MAL_GetPFCProperties(port, p); },
      [&](const MalDcbPfcProperties& p) {
        line(2, "Willing*", kWidth, p.AdminWilling);
        line(2, "Advertise*", kWidth, p.AdminAdvertise);
        line(2, "Enabled*", kWidth, p.AdminEnabled);
        head(2, "PriorityBitMap*", kWidth);
        DebugPrintf("0x%02x\n", static_cast<uint32_t>(p.AdminPriorityBitMap));
        DebugPrintf(" Operational\n");
        line(2, "Synced", kWidth, p.OperSynced);
        line(2, "Error", kWidth, p.OperError);
        line(2, "OpMode", kWidth, p.OperOperationalMode);
        head(2, "PriorityBitMap", kWidth);
        DebugPrintf("0x%02x\n", static_cast<uint32_t>(p.OperPriorityBitMap));
      });
}

uint32_t PrintPersonalityInfo(uint32_t controller) {
  auto info = std::make_unique<MalPersonalityInfo>();
  std::memset(info.get(), 0, sizeof *info);
  if (uint32_t s = MAL_GetAdapterPersonalityInfo(controller, info.get())) return s;
  const auto name = [](const char (&text)[kMalPersonalityNameSize]) {
    return std::string(text, strnlen(text, kMalPersonalityNameSize));  // not terminated at 20
  };
  DebugPrintf("Adapter Personality Information\n");
  DebugPrintf("  Current Personality          = %s\n", name(info->current).c_str());
  DebugPrintf("  Configured Personality       = %s\n", name(info->configured).c_str());
  DebugPrintf("  # of Available Personalities = %d\n\n", static_cast<int32_t>(info->count));
  DebugPrintf("  Available Personalities:\n");
  for (uint32_t i = 0; i < info->count && i < kMalMaxPersonalities; ++i)
    DebugPrintf("    Available Personality[%d] = %s\n", static_cast<int32_t>(i), name(info->available[i]).c_str());
  return kMalOk;
}

// A table read into 'capacity' entries, then the entries the filter picks.
template <typename Entry, typename Read, typename Lines>
uint32_t printTable(const char* title, uint32_t capacity, uint32_t filter, Read read, Lines lines) {
  std::vector<Entry> entries(capacity);
  uint32_t count = capacity;
  if (uint32_t s = read(&count, entries.data())) return s;
  if (!filterFits(filter, count)) return kIllegalIndex;
  DebugPrintf("%s", title);
  for (uint32_t i = 0; i < count; ++i) {
    if (!picked(filter, i)) continue;
    DebugPrintf(" Entry=%d (Tag=%d)\n", static_cast<int32_t>(i), entries[i].tag);
    lines(entries[i]);
  }
  return kMalOk;
}

uint32_t PrintArpTable(uint32_t iscsiFunction, uint32_t filter) {
  return printTable<MalArpEntry>(
      "Arp Table\n", kMalMaxArpEntries, filter,
      [&](uint32_t* count, MalArpEntry* e) { return MAL_GetArpTable(iscsiFunction, count, e); },
      [](const MalArpEntry& e) {
        ipLine(2, "IpAddress", 13, e.IPAddress);
        macLine(2, "MacAddress", 13, e.MACAddress);
      });
}

uint32_t PrintRouteTable(uint32_t iscsiFunction, uint32_t filter) {
  return printTable<MalRouteEntry>(
      "Route Table\n", kMalMaxRouteEntries, filter,
      [&](uint32_t* count, MalRouteEntry* e) { return MAL_GetRouteTable(iscsiFunction, count, e); },
      [](const MalRouteEntry& e) {
        ipLine(2, "Destination", 14, e.Destination);
        ipLine(2, "Subnet Mask", 14, e.SubnetMask);
        ipLine(2, "Gateway", 14, e.Gateway);
      });
}

uint32_t PrintExtFATLogConfig(uint32_t controller) {
  auto c = std::make_unique<MalExtFatLogConfig>();
  std::memset(c.get(), 0, sizeof *c);
  if (uint32_t s = MAL_GetExtFATLogConfig(controller, c.get())) return s;
  DebugPrintf("LogEntrySize:        %d.\n", c->LogEntrySize);
  DebugPrintf("LoggingType:         %s\n", c->LoggingType);
  DebugPrintf("MaxLogEntries:       %d.\n", c->MaxLogEntries);
  DebugPrintf("MaxLoggingFunctions: %d.\n", c->MaxLoggingFunctions);
  DebugPrintf("MaxLoggingPorts:     %d.\n", c->MaxLoggingPorts);
  DebugPrintf("SupportedModes:      %s\n", c->SupportedModes);
  DebugPrintf("NumSupportedModes:   %d\n", c->modeCount);
  DebugPrintf("NumSupportedModules: %d\n\n", c->moduleCount);
  for (int32_t m = 0; m < c->moduleCount; ++m) {
    DebugPrintf("ModuleString: %s\n", c->modules[m].ModuleString);
    for (int32_t k = 0; k < c->modeCount; ++k) {
      const MalExtFatMode& mode = c->modules[m].modes[k];
      DebugPrintf("Mode: %s,\tPortMask: 0x%X, FuncMask: 0x%X, TrcLev: %d.\n", mode.Mode, mode.PortMask,
                  mode.PCIFunctionMask, mode.TraceLevel);
    }
  }
  return kMalOk;
}

uint32_t Print10GBaseTAttributes(uint32_t port) {
  Mal10GBaseTAttributes a{};
  if (uint32_t s = MAL_10GBaseT_GetAttributes(port, &a)) return s;
  static constexpr struct {
    const char* name;
    int shift;
    uint32_t mask;
  } kBits[] = {{"EstimatedLength", 24, 0xFF}, {"reserved1", 22, 0x3},       {"LinkSpeed1", 21, 1},
               {"LinkSpeed2", 20, 1},         {"LinkSpeed3", 19, 1},        {"Advert10GBaseT", 18, 1},
               {"Advert1000BaseT", 17, 1},    {"Advert100BaseT", 16, 1},    {"reserved2", 12, 0xF},
               {"MasterSlave1", 11, 1},       {"MasterSlave2", 10, 1},      {"MasterSlave3", 9, 1},
               {"reserved3", 7, 0x3},         {"XAUILinkState", 6, 1},      {"AutoNegStatus", 5, 1},
               {"RemoteFaultDetected", 4, 1}, {"AutoNegAbility", 3, 1},     {"LinkState", 2, 1},
               {"reserved4", 1, 1},           {"LinkPartnerAutoNegAbility", 0, 1}};
  DebugPrintf(" Status:                 %10d\n", static_cast<int32_t>(a.DiagStatus));
  for (const auto& b : kBits) field(b.name, 30, "%5d\n", (a.DiagStatus >> b.shift) & b.mask);
  static constexpr const char* kWords[] = {
      "TimeSinceLinkHigh", "TimeSinceLinkLow", "AverageMSEPairA", "AverageMSEPairB", "AverageMSEPairC",
      "AverageMSEPairD",   "LDPCFrameHigh",    "LDPCFrameLow",    "PHYCRC8High",     "PHYCRC8Low",
      "Temperature",       "PairASNR",         "PairBSNR",        "PairCSNR",        "PairDSNR",
      "CableNVP",          "LinkDownReason"};
  const uint32_t* words = &a.DiagStatus;
  DebugPrintf(" Error Rates:\n");
  for (int i = 1; i <= 17; ++i) {
    if (i == 11) DebugPrintf(" Attributes:\n");
    field(kWords[i - 1], 25, "%10d\n", words[i]);
  }
  return kMalOk;
}

uint32_t Print10GBaseTStatistics(uint32_t port) {
  Mal10GBaseTStatistics s{};
  if (uint32_t st = MAL_10GBaseT_GetStatistics(port, &s)) return st;
  DebugPrintf(" Statistics:\n");
  DebugPrintf("   MDIPLLEventCounter:      %10d\n", static_cast<int32_t>(s.MDIPLLEventCounter));
  DebugPrintf("   MDI10GLinkupTimeCounter: %10d\n", 0);
  DebugPrintf("   EMI10GEventCounter:      %10d\n", static_cast<int32_t>(s.EMIEventCounter10G));
  DebugPrintf("   PHYFrameCounter:         %10d\n", static_cast<int32_t>(static_cast<uint32_t>(s.PHYFrameCounter)));
  DebugPrintf("   MDICRC8Counter:          %10d\n", 0);
  return kMalOk;
}

uint32_t Print10GBaseTSelfTestResult(uint32_t port) {
  uint32_t result = 0;
  if (uint32_t s = MAL_10GBaseT_GetSelfTestResult(port, &result)) return s;
  DebugPrintf("Self Test Result: %d\n", static_cast<int32_t>(result));
  return kMalOk;
}

uint32_t Print10GBaseTTdrResults(uint32_t port) {
  Mal10GBaseTTdrResults r{};
  if (uint32_t s = MAL_10GBaseT_GetTDRResults(port, &r)) return s;
  static constexpr const char* kNames[] = {"PairAResult",           "PairBResult",          "PairCResult",
                                           "PairDResult",           "PairALengthEstimation", "PairBLengthEstimation",
                                           "PairCLengthEstimation", "PairDLengthEstimation", "NVPUsed"};
  const uint32_t* words = r.PairResult;
  DebugPrintf(" Results:\n");
  for (int i = 0; i < 9; ++i) field(kNames[i], 26, "%10d\n", words[i]);
  return kMalOk;
}

uint32_t PrintChannelMgmtCnaInfo(uint32_t controller) {
  return printRecord<MalChannelMgmtInfo>(
      "Channel Management CNA Properties\n",
      [&](MalChannelMgmtInfo* info) { return MAL_GetChannelMgmtCnaInfo(controller, info); },
      [&](const MalChannelMgmtInfo& info) {
        line(2, "CurrentManagementType", 27, info.CurrentManagementType);
        line(2, "ConfiguredManagementType", 27, info.ConfiguredManagementType);
        line(2, "SupportedMCTypes", 20, info.SupportedMCTypes);
      });
}

uint32_t PrintChannelProperties(uint32_t channel) {
  return printRecord<MalChannelProperties>(
      "Channel Management Channel Properties\n",
      [&](MalChannelProperties* c) { return MAL_GetChannelProperties(channel, c); }, printChannel);
}

uint32_t PrintChannels(uint32_t port) {
  MalChannelProperties channels[kMalMaxChannels] = {};
  uint32_t count = 0;
  if (uint32_t s = MAL_GetChannels(port, &count, channels)) return s;
  DebugPrintf("Channel Management Channel Properties\n");
  // Always the first four records, read or not.
  for (int32_t i = 0; i < 4; ++i) {
    DebugPrintf("Instance=%d\n", i);
    printChannel(channels[i]);
  }
  return kMalOk;
}

}  // namespace mal
