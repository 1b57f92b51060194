/*
 * Reads one record, table or tag list at a time through the MAL calls and writes it out as aligned
 * "label = value" text through DebugPrintf. A caller passes the number or tag of a controller,
 * port, function, target or the like, and gets back a status: the MAL call's own code when the
 * read fails, kMalOk once the text is printed. The two templates printRecord and printTable hold
 * the common read, check and print sequence; printers with an unusual layout or read call repeat
 * that sequence by hand. The small line helpers all build on head(), which alone decides where the
 * "=" stands. No state is kept between calls, so the printers can run in any order.
 */
#include "cna/maltest/MalPrinters.h"

#include <cstddef>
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
  // The indent counts towards the width, so lines of different depth that share a width still line
  // up. With indent 2, "DriverName" and width 19, used is 12, 7 blanks follow and the "=" stands
  // at offset 19. A label that reaches or passes the width gets no blanks and its "=" follows at
  // once.
  const int used = indent + static_cast<int>(std::strlen(label));
  // Each "%*s" prints an empty string padded to the given width, which yields exactly that many
  // blanks. The count is held at zero or above because printf takes a negative width as a
  // left-justify flag plus its absolute value, which would print blanks again.
  DebugPrintf("%*s%s%*s= ", indent, "", label, width > used ? width - used : 0, "");
}
// The overload is chosen by the type of the last argument. A literal 0 picks this one, since it is
// already an int, and not the text overload below.
void line(int indent, const char* label, int width, int32_t value) {
  head(indent, label, width);
  DebugPrintf("%d\n", value);
}
// Takes zero-terminated text, because "%s" reads up to the terminator. Fixed-size name fields that
// may fill their whole array need the bounded copy used in PrintPersonalityInfo.
void line(int indent, const char* label, int width, const char* value) {
  head(indent, label, width);
  DebugPrintf("%s\n", value);
}
// The array parameter is really a pointer, so the compiler does not check the length; the caller
// must pass at least 6 readable bytes. PrintMacAddress writes no newline, so the line is ended
// here.
void macLine(int indent, const char* label, int width, const uint8_t mac[6]) {
  head(indent, label, width);
  PrintMacAddress(mac);
  DebugPrintf("\n");
}

// Same pattern as macLine, for 4 address bytes. Callers with an address record pass its ipv4
// member.
void ipLine(int indent, const char* label, int width, const uint8_t address[4]) {
  head(indent, label, width);
  PrintIpAddress(address);
  DebugPrintf("\n");
}

// A value in another printf form ("%x", "0x%x", "%llx").
template <typename Value>
void formLine(int indent, const char* label, int width, const char* format, Value value) {
  // The format reaches printf unchecked, so Value must be the type the conversion expects after
  // the usual promotions: an unsigned int for "%x", an unsigned long long for "%llx". Callers cast
  // where the field's own type may differ.
  head(indent, label, width);
  DebugPrintf(format, value);
  DebugPrintf("\n");
}

// Takes no value on purpose of its signature: the secret never reaches the output, and the mask
// appears whether or not a secret is set.
void secretLine(int indent, const char* label, int width) { line(indent, label, width, kSecretMask); }

// Shared by the logical HBA, send target portal and target printers, so a change here alters all
// three outputs. The two secrets go through secretLine and must stay that way to keep them out of
// the trace.
void authLines(int indent, int width, const MalAuthOptions& a) {
  line(indent, "AuthenticationMethod*", width, a.AuthenticationMethod);
  line(indent, "InitiatorCHAPName*", width, a.InitiatorCHAPName);
  secretLine(indent, "InitiatorSecret*", width);
  line(indent, "TargetCHAPName*", width, a.TargetCHAPName);
  secretLine(indent, "TargetSecret*", width);
}

// The four option texts; 'settable' labels carry the "*".
void loginOptionLines(int indent, int width, const MalLoginOptions& o, bool settable) {
  // Only the label depends on 'settable'; the values print the same way. The "*" counts as a label
  // character in head(), so it uses up one blank and the "=" does not move.
  line(indent, settable ? "DataDigest*" : "DataDigest", width, o.DataDigest);
  line(indent, settable ? "HeaderDigest*" : "HeaderDigest", width, o.HeaderDigest);
  line(indent, settable ? "ImmediateData*" : "ImmediateData", width, o.ImmediateData);
  line(indent, settable ? "InitialR2T*" : "InitialR2T", width, o.InitialR2T);
}

// The caller picks the width but the indent is fixed at 2. Both headings are printed here, so
// callers add none of their own.
void driverAndPciLines(int width, const MalDriverInfo& driver, const MalPciIds& pci) {
  DebugPrintf(" Driver Properties\n");
  line(2, "DriverName", width, driver.DriverName);
  line(2, "DriverVersion", width, driver.DriverVersion);
  DebugPrintf(" PCI Properties\n");
  // PCI numbers are shown in hex with a "0x" prefix and no zero padding, so a bus number of 10
  // prints as 0xa.
  formLine(2, "BusNumber", width, "0x%x", pci.BusNumber);
  formLine(2, "DeviceID", width, "0x%x", pci.DeviceID);
  formLine(2, "DeviceNumber", width, "0x%x", pci.DeviceNumber);
  formLine(2, "FunctionNumber", width, "0x%x", pci.FunctionNumber);
  formLine(2, "SubsysDeviceID", width, "0x%x", pci.SubsysDeviceID);
  formLine(2, "SubsysVendorID", width, "0x%x", pci.SubsysVendorID);
  formLine(2, "VendorID", width, "0x%x", pci.VendorID);
}

// Filter value that selects the whole list. It is tested before any comparison with a count, so it
// is accepted even for an empty list.
constexpr uint32_t kAllEntries = 0xFFFFFFFF;
// Status returned when a filter names an entry beyond the count that was read. It is separate from
// kMalInvalidArgument, which the event log and enumeration printers return for a number outside
// their fixed range.
constexpr uint32_t kIllegalIndex = 6;

// The entries a filter picks; false (nothing printed) beyond the list.
bool filterFits(uint32_t filter, uint32_t count) { return filter == kAllEntries || filter < count; }
// Used inside the loops after the range has been dealt with; a filter that matches no index simply
// leaves every entry out.
bool picked(uint32_t filter, uint32_t i) { return filter == kAllEntries || filter == i; }

// One row of the enumeration menu: the heading to print and the call that fills the tag list. A
// plain function pointer is enough because the lambdas below capture nothing, which lets them
// convert to it.
struct Enumeration {
  const char* title;
  // On entry 'count' holds the room in 'tags', on return the number of tags to print. 'tag' names
  // the parent object to enumerate under; a row may ignore it, as the Vandrels row does.
  uint32_t (*enumerate)(uint32_t tag, uint32_t* count, int32_t* tags);
};

// The position of a row is its public test number, counted from 1: Vandrels is 1, Targets 6 and
// Channels 12. Inserting, removing or moving a row renumbers those after it and also breaks the
// check for test 12 in PrintEnumeration. Several rows share one MAL call and differ only in the
// kind constant they pass.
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

// Prints one channel without a heading, so that PrintChannelProperties and PrintChannels can each
// put their own text before it and still show the same nine lines.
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
  // The colon is joined to the name first so that the padding falls after it and not between name
  // and colon. snprintf cuts a name that does not fit the 64 bytes and still terminates it.
  char label[64];
  std::snprintf(label, sizeof label, "%s:", name);
  // "%-*s" left-justifies the label: "Temperature:" is 12 characters, so with width 25 it is
  // followed by 13 blanks.
  DebugPrintf("   %-*s", width, label);
  // The format must end in a newline, as nothing is added here. Callers use "%d" forms, so a word
  // with its top bit set is shown as a negative number.
  DebugPrintf(format, value);
}

// One record read by 'read', then its title and the lines 'lines' prints;
// nothing is printed when the read fails.
template <typename Record, typename Read, typename Lines>
uint32_t printRecord(const char* title, Read read, Lines lines) {
  // The parentheses value-initialize the record, so a field the read leaves untouched prints as
  // zero or empty text instead of stray memory. The record is freed on each way out.
  auto record = std::make_unique<Record>();  // zeroed; some records are large
  if (uint32_t s = read(record.get())) return s;
  // Printed only after the read has succeeded, so a failed call leaves no heading without content.
  // The title goes through "%s" and may span two lines, such as "PFC Properties\n
  // Administrator\n".
  DebugPrintf("%s", title);
  lines(*record);
  return kMalOk;
}

}  // namespace

// Writes two lower-case hex digits per byte with dashes between them and no newline, so the caller
// can place it within a line. A byte of 0x0a prints as 0a.
void PrintMacAddress(const uint8_t m[6]) {
  DebugPrintf("%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Prints the bytes in array order, first byte leftmost, so the address must be stored in network
// order. No newline is added.
void PrintIpAddress(const uint8_t a[4]) { DebugPrintf("%d.%d.%d.%d", a[0], a[1], a[2], a[3]); }

// Runs the enumeration with the given menu number and lists the tags it returns. These tags are
// what other MAL calls take to name an object, so the instance number and the tag are printed side
// by side.
uint32_t PrintEnumeration(uint32_t test, uint32_t tag) {
  // The test number is unsigned and used as test - 1 below; 0 would wrap round to a huge index, so
  // it is refused along with numbers past the last row.
  if (test < 1 || test > std::size(kEnumerations)) return kMalInvalidArgument;
  std::vector<int32_t> tags(kMalTagArrayMin);
  // Passes the size of the tag array in and receives the number of tags found. It has to match the
  // size of the vector above.
  uint32_t count = kMalTagArrayMin;
  if (uint32_t s = kEnumerations[test - 1].enumerate(tag, &count, tags.data())) return s;
  // Only the Channels row prints its count, and does so ahead of the title. With two channels the
  // output starts "Number of Channels: 2", then "Channels:", then instances 0 and 1.
  if (test == 12) DebugPrintf("Number of Channels: %d\n", static_cast<int32_t>(count));
  DebugPrintf("%s", kEnumerations[test - 1].title);
  // An empty list is a normal result: this line takes the place of the instances and the status is
  // still kMalOk.
  if (count == 0) DebugPrintf(" No instances found\n");
  for (uint32_t i = 0; i < count; ++i) DebugPrintf(" Instance=%d, Tag=%d\n", static_cast<int32_t>(i), tags[i]);
  return kMalOk;
}

// Fetches the entries one by one, so a filter for a single entry costs a single MAL_GetEventLog
// call. Unlike the record printers, it writes its heading before the filter check and before the
// first read, so the heading appears even when an error is returned.
uint32_t PrintEventLog(uint32_t controller, uint32_t filter) {
  constexpr uint32_t kEntries = 1024;
  DebugPrintf("Event Log\n");
  // The log is addressed by a fixed range of 0 to 1023, so the filter can be checked without
  // reading a count first. A filter of 1024 is refused.
  if (filter != kAllEntries && filter >= kEntries) return kMalInvalidArgument;
  for (uint32_t i = 0; i < kEntries; ++i) {
    if (!picked(filter, i)) continue;
    MalEventLogEntry e{};
    // The first failing read ends the whole listing with its status. Entries already printed stay
    // in the output, so a partial listing can come with an error code.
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
  // The record type is named explicitly because it appears only inside the lambdas and printRecord
  // cannot deduce it. The lambdas may capture by reference since both run before printRecord
  // returns.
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
        // Written with head() and its own "%u" because line() takes an int32_t and would show a
        // large unsigned value as negative.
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

// The two labels with "*" are the ones marked as settable; the version lines below them carry no
// mark.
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

// The title already holds the Administrator heading, so the first lines printed are the
// administrative values; the Operational heading follows in the middle of the record.
uint32_t PrintPfcProperties(uint32_t port) {
  constexpr int kWidth = 18;
  return printRecord<MalDcbPfcProperties>(
      "PFC Properties\n Administrator\n", [&](MalDcbPfcProperties* p) { return MAL_GetPFCProperties(port, p); },
      [&](const MalDcbPfcProperties& p) {
        line(2, "Willing*", kWidth, p.AdminWilling);
        line(2, "Advertise*", kWidth, p.AdminAdvertise);
        line(2, "Enabled*", kWidth, p.AdminEnabled);
        head(2, "PriorityBitMap*", kWidth);
        // The map is printed as at least two hex digits, so a map with only bit 3 set shows as
        // 0x08. The cast gives "%x" the unsigned int it expects.
        DebugPrintf("0x%02x\n", static_cast<uint32_t>(p.AdminPriorityBitMap));
        DebugPrintf(" Operational\n");
        line(2, "Synced", kWidth, p.OperSynced);
        line(2, "Error", kWidth, p.OperError);
        line(2, "OpMode", kWidth, p.OperOperationalMode);
        head(2, "PriorityBitMap", kWidth);
        DebugPrintf("0x%02x\n", static_cast<uint32_t>(p.OperPriorityBitMap));
      });
}

// Cannot use the plain "%s" path for its names, because a name that fills its field has no
// terminator. Nothing is printed if the read fails.
uint32_t PrintPersonalityInfo(uint32_t controller) {
  auto info = std::make_unique<MalPersonalityInfo>();
  std::memset(info.get(), 0, sizeof *info);
  if (uint32_t s = MAL_GetAdapterPersonalityInfo(controller, info.get())) return s;
  // Taking the array by reference keeps its size in the type, so a field of another length does
  // not compile. strnlen stops at the terminator or at the end of the field, whichever comes
  // first.
  const auto name = [](const char (&text)[kMalPersonalityNameSize]) {
    return std::string(text, strnlen(text, kMalPersonalityNameSize));  // not terminated at 20
  };
  DebugPrintf("Adapter Personality Information\n");
  // The temporary string lives until the end of the full statement, so c_str() stays valid while
  // DebugPrintf runs. Do not store that pointer for later use.
  DebugPrintf("  Current Personality          = %s\n", name(info->current).c_str());
  DebugPrintf("  Configured Personality       = %s\n", name(info->configured).c_str());
  DebugPrintf("  # of Available Personalities = %d\n\n", static_cast<int32_t>(info->count));
  DebugPrintf("  Available Personalities:\n");
  // The second bound keeps the index inside the array when the reported count is larger than the
  // record can hold. The count line above still shows the number as reported.
  for (uint32_t i = 0; i < info->count && i < kMalMaxPersonalities; ++i)
    DebugPrintf("    Available Personality[%d] = %s\n", static_cast<int32_t>(i), name(info->available[i]).c_str());
  return kMalOk;
}

// A table read into 'capacity' entries, then the entries the filter picks.
template <typename Entry, typename Read, typename Lines>
uint32_t printTable(const char* title, uint32_t capacity, uint32_t filter, Read read, Lines lines) {
  std::vector<Entry> entries(capacity);
  // In and out value: the room available on entry, the number of valid entries on return. The loop
  // below indexes by it, so the read must leave it no larger than the capacity.
  uint32_t count = capacity;
  if (uint32_t s = read(&count, entries.data())) return s;
  // Checked after the read because the valid range depends on the count. With 3 entries, filters 0
  // to 2 pass and 3 returns kIllegalIndex with nothing printed; with an empty table only
  // kAllEntries passes, and then the title stands alone.
  if (!filterFits(filter, count)) return kIllegalIndex;
  DebugPrintf("%s", title);
  for (uint32_t i = 0; i < count; ++i) {
    if (!picked(filter, i)) continue;
    // The index is the entry's place in this read and is what the filter refers to, while the tag
    // comes from the entry itself. Entry must therefore have a 'tag' member.
    DebugPrintf(" Entry=%d (Tag=%d)\n", static_cast<int32_t>(i), entries[i].tag);
    lines(entries[i]);
  }
  return kMalOk;
}

// Supplies only the read call and the two lines per entry; the filter handling and the entry
// heading come from printTable.
uint32_t PrintArpTable(uint32_t iscsiFunction, uint32_t filter) {
  return printTable<MalArpEntry>(
      "Arp Table\n", kMalMaxArpEntries, filter,
      [&](uint32_t* count, MalArpEntry* e) { return MAL_GetArpTable(iscsiFunction, count, e); },
      [](const MalArpEntry& e) {
        ipLine(2, "IpAddress", 13, e.IPAddress);
        macLine(2, "MacAddress", 13, e.MACAddress);
      });
}

// Works like PrintArpTable with its own capacity constant. The three values are all IPv4 addresses
// or masks and share one format.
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

// Prints the general settings, then for each module its name and one line per mode. The labels are
// padded by hand here, so a new one has to be aligned with its neighbours.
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
  // The counts are signed, so a count of zero or less prints no module at all.
  for (int32_t m = 0; m < c->moduleCount; ++m) {
    DebugPrintf("ModuleString: %s\n", c->modules[m].ModuleString);
    // The one modeCount applies to every module: 2 modules with 4 modes give 2 name lines and 8
    // mode lines.
    for (int32_t k = 0; k < c->modeCount; ++k) {
      const MalExtFatMode& mode = c->modules[m].modes[k];
      DebugPrintf("Mode: %s,\tPortMask: 0x%X, FuncMask: 0x%X, TrcLev: %d.\n", mode.Mode, mode.PortMask,
                  mode.PCIFunctionMask, mode.TraceLevel);
    }
  }
  return kMalOk;
}

// Prints the status word whole, then split into its bit fields, then the 17 words that follow it
// in the record.
uint32_t Print10GBaseTAttributes(uint32_t port) {
  Mal10GBaseTAttributes a{};
  if (uint32_t s = MAL_10GBaseT_GetAttributes(port, &a)) return s;
  // Each row gives a name, the shift that brings the field down to bit 0 and the mask for its
  // width. Together the rows cover all 32 bits once, from the top down, so changing one field's
  // width means adjusting its neighbour.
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
  // Shift first, then mask. For a status of 0x32000004, EstimatedLength is (value >> 24) & 0xFF =
  // 50, LinkState is (value >> 2) & 1 = 1, and the other fields are 0.
  for (const auto& b : kBits) field(b.name, 30, "%5d\n", (a.DiagStatus >> b.shift) & b.mask);
  // The names stand in the order of the words after DiagStatus in the record. A field added to or
  // moved in the record needs the same change here.
  static constexpr const char* kWords[] = {
      "TimeSinceLinkHigh", "TimeSinceLinkLow", "AverageMSEPairA", "AverageMSEPairB", "AverageMSEPairC",
      "AverageMSEPairD",   "LDPCFrameHigh",    "LDPCFrameLow",    "PHYCRC8High",     "PHYCRC8Low",
      "Temperature",       "PairASNR",         "PairBSNR",        "PairCSNR",        "PairDSNR",
      "CableNVP",          "LinkDownReason"};
  // Points at the status word, which is therefore words[0]; the named values start at words[1].
  // That is why the loop counts from 1 and looks up the name at i - 1.
  const uint32_t* words = &a.DiagStatus;
  DebugPrintf(" Error Rates:\n");
  for (int i = 1; i <= 17; ++i) {
    // Word 11 is Temperature, the first of the values listed under Attributes; words 1 to 10
    // belong to Error Rates.
    if (i == 11) DebugPrintf(" Attributes:\n");
    field(kWords[i - 1], 25, "%10d\n", words[i]);
  }
  return kMalOk;
}

// The labels contain their own padding, so the numbers line up without field(). Two of the lines
// print a constant 0 and do not come from the record.
uint32_t Print10GBaseTStatistics(uint32_t port) {
  Mal10GBaseTStatistics s{};
  if (uint32_t st = MAL_10GBaseT_GetStatistics(port, &s)) return st;
  DebugPrintf(" Statistics:\n");
  DebugPrintf("   MDIPLLEventCounter:      %10d\n", static_cast<int32_t>(s.MDIPLLEventCounter));
  DebugPrintf("   MDI10GLinkupTimeCounter: %10d\n", 0);
  DebugPrintf("   EMI10GEventCounter:      %10d\n", static_cast<int32_t>(s.EMIEventCounter10G));
  // Narrowed to the low 32 bits and then shown as signed, to fit the "%10d" column. A larger count
  // shows only its low half.
  DebugPrintf("   PHYFrameCounter:         %10d\n", static_cast<int32_t>(static_cast<uint32_t>(s.PHYFrameCounter)));
  DebugPrintf("   MDICRC8Counter:          %10d\n", 0);
  return kMalOk;
}

// The result is a bare status number from the port and is printed as it is, with no text for its
// meaning.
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
  // The nine words are read in sequence from PairResult: four pair results, four length estimates,
  // then NVPUsed. The names above follow the same order, so the two must change together.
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
        // The first two lines share width 27, since "ConfiguredManagementType" with its indent
        // already takes 26 characters. The third line has its own width, so its "=" stands at
        // offset 20.
        line(2, "CurrentManagementType", 27, info.CurrentManagementType);
        line(2, "ConfiguredManagementType", 27, info.ConfiguredManagementType);
        line(2, "SupportedMCTypes", 20, info.SupportedMCTypes);
      });
}

// Passes printChannel itself as the line printer, as it needs nothing beyond the record.
uint32_t PrintChannelProperties(uint32_t channel) {
  return printRecord<MalChannelProperties>(
      "Channel Management Channel Properties\n",
      [&](MalChannelProperties* c) { return MAL_GetChannelProperties(channel, c); }, printChannel);
}

uint32_t PrintChannels(uint32_t port) {
  // Cleared in full, because the loop below prints records whether or not the read filled them; an
  // untouched one shows zeros and empty text.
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

// One read fills the whole record; the headings inside the lambda split it into FAT, OEM and
// NICCIM groups after the base properties.
uint32_t PrintVKProperties(uint32_t controller) {
  constexpr int kWidth = 21;
  return printRecord<MalVKProperties>(
      "Vandrel Properties\n Base Properties\n",
      [&](MalVKProperties* p) { return MAL_GetVKProperties(controller, p); },
      [&](const MalVKProperties& p) {
        line(2, "ActiveFirmwareVer", kWidth, p.ActiveFirmwareVersion);
        line(2, "BIOSVersion", kWidth, p.BIOSVersion);
        line(2, "BootCodeVersion", kWidth, p.BootCodeVersion);
        line(2, "Capabilities", kWidth, p.Capabilities);
        line(2, "ControllerStatus", kWidth, p.ControllerStatus);
        line(2, "Description", kWidth, p.Description);
        line(2, "FirmwareStatus", kWidth, p.FirmwareStatus);
        line(2, "FirmwareVerOnFlash", kWidth, p.FirmwareVersionOnFlash);
        line(2, "Manufacturer", kWidth, p.Manufacturer);
        line(2, "ModelNumber", kWidth, p.ModelNumber);
        line(2, "OEMSerialNumber", kWidth, p.OEMSerialNumber);
        line(2, "OnDieTemperature", kWidth, p.OnDieTemperature);
        DebugPrintf(" FAT Properties\n");
        line(2, "FATDataValid", kWidth, p.FATDataValid);
        DebugPrintf(" OEM Properties\n");
        line(2, "KorvatSerialNumber", kWidth, p.KorvatSerialNumber);
        // The only hex value of this printer, written without a "0x" prefix. The field is passed
        // as it is, so its type has to suit "%x".
        formLine(2, "PersonalityMgmtWrd", kWidth, "%x", p.PersonalityManagementWord);
        line(2, "SerialNumber", kWidth, p.SerialNumber);
        DebugPrintf(" NICCIM Properties\n");
        line(2, "ControllerType", kWidth, p.ControllerType);
        line(2, "MaxSuppController", kWidth, p.MaxSupportedController);
        line(2, "PortControllerName", kWidth, p.PortControllerName);
        line(2, "ProtocolSupported", kWidth, p.ProtocolSupported);
      });
}

// The base properties and both transceiver pages come from the same MAL_GetTransceiverData call,
// so a failure there hides the port state as well.
uint32_t PrintPortPhysicalProperties(uint32_t port) {
  constexpr int kWidth = 21;
  return printRecord<MalPortProperties>(
      "Port Physical Properties\n Base Properties\n",
      [&](MalPortProperties* p) { return MAL_GetTransceiverData(port, p); },
      [&](const MalPortProperties& p) {
        line(2, "BeaconState*", kWidth, p.BeaconState);
        line(2, "PhysicalLinkStatus", kWidth, p.PhysicalLinkStatus);
        line(2, "InterfaceType", kWidth, p.InterfaceType);
        line(2, "PortName", kWidth, p.PortName);
        line(2, "PortNumber", kWidth, p.PortNumber);
        line(2, "PortState*", kWidth, p.PortState);
        DebugPrintf("\n TransceiverPageA0");
        // sizeof gives the page length only while the member is an array; turning it into a
        // pointer would dump just a few bytes. The same holds for the second page and for the PCI
        // region dumps further down.
        core::PrintByteDumpAscii(p.TransceiverA0, sizeof p.TransceiverA0);
        DebugPrintf("\n TransceiverPageA2");
        core::PrintByteDumpAscii(p.TransceiverA2, sizeof p.TransceiverA2);
      });
}

// Ends with the driver and PCI lines and a raw dump of the PCI region. The driver and PCI lines
// use the same width as the base properties, so their "=" signs line up.
uint32_t PrintiSCSIPhysicalProperties(uint32_t iscsiFunction) {
  constexpr int kWidth = 19;
  return printRecord<MaliSCSIPhysicalProperties>(
      "iSCSI Physical HBA Properties\n Base Properties\n",
      [&](MaliSCSIPhysicalProperties* p) { return MAL_GetiSCSIPhysicalProperties(iscsiFunction, p); },
      [&](const MaliSCSIPhysicalProperties& p) {
        line(2, "DefaultETO", kWidth, p.DefaultETO);
        line(2, "iSCSIBIOSEnable*", kWidth, p.iSCSIBIOSEnable);
        line(2, "LDTO", kWidth, p.LDTO);
        line(2, "MaxCDBLength", kWidth, p.MaxCDBLength);
        line(2, "PortNumber", kWidth, p.PortNumber);
        driverAndPciLines(kWidth, p.driver, p.pci);
        DebugPrintf("\n PCI Config Region");
        core::PrintByteDump(p.pciConfig, sizeof p.pciConfig);
      });
}

uint32_t PrintNicPhysicalProperties(uint32_t nicFunction) {
  return printRecord<MalNicProperties>(
      "NIC Physical HBA Properties\n Base Properties\n",
      [&](MalNicProperties* p) { return MAL_GetNicPhysicalProperties(nicFunction, p); },
      [&](const MalNicProperties& p) {
        // Each section has its own width, so the "=" column changes between sections: 23 here, 25
        // for the CIM lines and 19 for the driver and PCI lines.
        constexpr int kBase = 23;
        line(2, "IfName", kBase, p.IfName);
        macLine(2, "MACAddress*", kBase, p.MACAddress);
        macLine(2, "PermanentMACAddress", kBase, p.PermanentMACAddress);
        line(2, "LogicalLinkStatus", kBase, p.LogicalLinkStatus);
        line(2, "MinBitsPerSecond*", kBase, p.MinBitsPerSecond);
        line(2, "MaxBitsPerSecond*", kBase, p.MaxBitsPerSecond);
        line(2, "MaxMTUSize", kBase, p.MaxMTUSize);
        line(2, "MTUSize", kBase, p.MTUSize);
        line(2, "PortNumber", kBase, p.PortNumber);
        line(2, "PortSpeed", kBase, p.PortSpeed);
        // "IPProtocolEndPointName" is 22 characters and the indent 2, so 25 is the smallest width
        // that leaves a blank before the "=".
        constexpr int kCim = 25;
        DebugPrintf(" CIM Properties\n");
        line(2, "Capabilities", kCim, p.cim.Capabilities);
        line(2, "EnabledCapabilities", kCim, p.cim.EnabledCapabilities);
        line(2, "AddressOrigin", kCim, p.cim.AddressOrigin);
        line(2, "IPProtocolEndPointName", kCim, p.cim.IPProtocolEndPointName);
        line(2, "IPProtocolIfType", kCim, p.cim.IPProtocolIfType);
        ipLine(2, "IPv4Address", kCim, p.cim.IPv4Address);
        ipLine(2, "SubnetMask", kCim, p.cim.SubnetMask);
        line(2, "LinkTechnology", kCim, p.cim.LinkTechnology);
        line(2, "ProtocolIfType", kCim, p.cim.ProtocolIfType);
        driverAndPciLines(19, p.driver, p.pci);
        DebugPrintf(" PCI Config Region\n");
        core::PrintByteDump(p.pciConfig, sizeof p.pciConfig);
      });
}

// Addressed by an iSCSI function, unlike PrintNicPhysicalProperties, which takes a NIC function.
uint32_t PrintNicConfigProperties(uint32_t iscsiFunction) {
  constexpr int kWidth = 21;
  return printRecord<MalNicConfig>(
      "iSCSI NIC Configuration\n", [&](MalNicConfig* c) { return MAL_GetNicConfigProperties(iscsiFunction, c); },
      [&](const MalNicConfig& c) {
        line(1, "ActivePort", kWidth, c.ActivePort);
        line(1, "LogicalLinkStatus", kWidth, c.LogicalLinkStatus);
        line(1, "MaxMTUSize", kWidth, c.MaxMTUSize);
        line(1, "PortMaxSpeed", kWidth, c.PortMaxSpeed);
        line(1, "PortSpeed", kWidth, c.PortSpeed);
        macLine(1, "MACAddress", kWidth, c.MACAddress);
        macLine(1, "PermanentMACAddress", kWidth, c.PermanentMACAddress);
      });
}

uint32_t PrintiSCSILogicalProperties(uint32_t logicalHba) {
  constexpr int kWidth = 24;
  return printRecord<MaliSCSILogicalProperties>(
      "iSCSI Logical HBA Properties\n Base Properties\n",
      [&](MaliSCSILogicalProperties* p) { return MAL_GetiSCSILogicalProperties(logicalHba, p); },
      [&](const MaliSCSILogicalProperties& p) {
        line(2, "Enabled", kWidth, p.Enabled);
        DebugPrintf(" AuthOptions\n");
        authLines(2, kWidth, p.auth);
        // The defaults are a separate part of the record from p.loginOptions. Both hold the same
        // four option texts, so the output shows them twice, and the heading above tells which is
        // which.
        const MalDefaultLoginOptions& d = p.defaults;
        DebugPrintf(" DefLoginOptions\n");
        line(2, "DataPDUInOrder", kWidth, d.DataPDUInOrder);
        line(2, "DataSequenceInOrder", kWidth, d.DataSequenceInOrder);
        line(2, "DefaultTime2Retain", kWidth, d.DefaultTime2Retain);
        line(2, "DefaultTime2Wait", kWidth, d.DefaultTime2Wait);
        line(2, "ErrorRecoveryLevel", kWidth, d.ErrorRecoveryLevel);
        line(2, "FirstBurstLength", kWidth, d.FirstBurstLength);
        DebugPrintf("  LoginOptions\n");
        // Default values: indented one step deeper under their own heading and labelled without
        // "*". The settable set further down uses indent 2 and the "*" labels.
        loginOptionLines(3, kWidth, d.texts, false);
        line(2, "MaxBurstLength", kWidth, d.MaxBurstLength);
        line(2, "MaxConnections", kWidth, d.MaxConnections);
        line(2, "MaxOutstandingR2T", kWidth, d.MaxOutstandingR2T);
        line(2, "MaxRecvDataSegLength", kWidth, d.MaxRecvDataSegmentLength);
        DebugPrintf(" iScsiName\n");
        line(2, "DefaultiSCSIName", kWidth, "");  // no node of the tree holds it
        line(2, "InitiatorAlias*", kWidth, p.InitiatorAlias);
        line(2, "InitiatoriSCSIName*", kWidth, p.InitiatoriSCSIName);
        DebugPrintf(" LoginOptions\n");
        loginOptionLines(2, kWidth, p.loginOptions, true);
        DebugPrintf(" Qos\n");
        line(2, "MaxBytesPerSecond*", kWidth, p.qos.MaxBytesPerSecond);
        line(2, "MaxIosPerSecond*", kWidth, p.qos.MaxIosPerSecond);
      });
}

uint32_t PrintiSCSIStatistics(uint32_t logicalHba) {
  constexpr int kWidth = 26;
  return printRecord<MaliSCSIStatistics>(
      "iSCSI Statistics\n", [&](MaliSCSIStatistics* s) { return MAL_GetiSCSIStatistics(logicalHba, s); },
      [&](const MaliSCSIStatistics& s) {
        line(1, "LastFailureTime", kWidth, s.LastFailureTime);
        line(1, "LastFailureType", kWidth, s.LastFailureType);
        line(1, "LastSessionFailureType", kWidth, s.LastSessionFailureType);
        line(1, "LastSessionRmtNodeName", kWidth, s.LastSessionRmtNodeName);
        line(1, "LastTgtFailureAddr", kWidth, s.LastTgtFailureAddr);
        line(1, "LastTgtFailureName", kWidth, s.LastTgtFailureName);
        static constexpr const char* kCounters[] = {
            "LoginAcceptRsps",   "LoginAuthFailRsps",   "LoginAuthFails",
            "LoginFailures",     "LoginNegoFails",      "LoginOtherFailRsps",
            "LoginRedirectRsps", "LogoutNormals",       "LogoutOthers",
            "NodeCount",         "NodeRoles",           "PortalCount",
            "PortalProtocol",    "PortalRole",          "PortalTag",
            "PortRowStatus",     "SessionConnectionTimeout", "SessionCount",
            "SessionDigestErrors", "SessionFailureCount", "SessionFormatErrors"};
        // The record holds the 21 counters in this order after LastFailureTime.
        static_assert(offsetof(MaliSCSIStatistics, SessionFormatErrors) -
                          offsetof(MaliSCSIStatistics, LoginAcceptRsps) == 20 * sizeof(int32_t));
        // Walks the counters as an array starting at the first one. The assertion above confirms
        // the distance from the first to the last counter, 20 steps of 4 bytes or 80 bytes, so an
        // added or removed counter stops the build. It does not compare names, so the list must be
        // kept in the record's order by hand.
        const int32_t* counters = &s.LoginAcceptRsps;
        for (size_t i = 0; i < std::size(kCounters); ++i) line(1, kCounters[i], kWidth, counters[i]);
      });
}

// Follows the same steps as printTable, but its entry heading shows the index alone, without a
// tag.
uint32_t PrintSendTargetPortals(uint32_t logicalHba, uint32_t filter) {
  std::vector<MalSendTargetPortal> portals(kMalMaxSendTargetPortals);
  uint32_t count = kMalMaxSendTargetPortals;
  if (uint32_t s = MAL_GetSendTargetPortals(logicalHba, &count, portals.data())) return s;
  // The list has been read by now, so an index beyond the count returns kIllegalIndex before the
  // heading is printed.
  if (!filterFits(filter, count)) return kIllegalIndex;
  constexpr int kWidth = 17;
  DebugPrintf("SendTarget Portals\n");
  for (uint32_t i = 0; i < count; ++i) {
    if (!picked(filter, i)) continue;
    const MalSendTargetPortal& p = portals[i];
    DebugPrintf(" Entry = %d\n", static_cast<int32_t>(i));
    ipLine(2, "IpAddress", kWidth, p.address.ipv4);
    line(2, "Persistent", kWidth, 0);  // the portal record carries no persistence flag
    macLine(2, "PortMacAddress", kWidth, p.PortMacAddress);
    line(2, "PortNumber", kWidth, p.PortNumber);
  }
  return kMalOk;
}

// Both groups come from shared helpers, so this output matches the login and authentication parts
// of the target printer. The first heading is part of the title.
uint32_t PrintSendTargetPortalProperties(uint32_t sendTargetPortal) {
  constexpr int kWidth = 24;
  return printRecord<MalSendTargetPortalProperties>(
      "SendTarget Portal Properties\n LoginOptions\n",
      [&](MalSendTargetPortalProperties* p) { return MAL_GetSendTargetPortalProperties(sendTargetPortal, p); },
      [&](const MalSendTargetPortalProperties& p) {
        loginOptionLines(2, kWidth, p.loginOptions, true);
        DebugPrintf(" AuthOptions\n");
        authLines(2, kWidth, p.auth);
      });
}

uint32_t PrintTargetProperties(uint32_t target) {
  constexpr int kWidth = 24;
  return printRecord<MalTargetProperties>(
      "Target Properties\n Base Properties\n", [&](MalTargetProperties* p) { return MAL_GetGroup_Target(target, p); },
      [&](const MalTargetProperties& p) {
        line(2, "ETO*", kWidth, p.ETO);
        line(2, "TargetAlias", kWidth, p.TargetAlias);
        line(2, "TargetISCSIName", kWidth, p.TargetISCSIName);
        DebugPrintf(" LoginOptions\n");
        loginOptionLines(2, kWidth, p.loginOptions, true);
        DebugPrintf(" AuthOptions\n");
        authLines(2, kWidth, p.auth);
        DebugPrintf(" TargetPortals\n");
        // Goes through all slots rather than a count, because the record marks an unused slot by
        // an all-zero IPv4 address.
        for (uint32_t i = 0; i < kMalMaxTargetPortals; ++i) {
          const MalTargetPortal& portal = p.portals[i];
          // Skipped slots keep their number: if slots 0 and 2 are in use, the output lists
          // TargetPortal 0 and TargetPortal 2.
          if (MAL_IsZeroIPv4(portal.address.ipv4)) continue;
          DebugPrintf("  TargetPortal %d\n", static_cast<int32_t>(i));
          ipLine(3, "TargetIPAddress", kWidth, portal.address.ipv4);
          line(3, "PortNumber", kWidth, portal.TargetPortNumber);
          line(3, "PortalGroupTag", kWidth, portal.PortalGroupTag);
        }
      });
}

// Prints the session in four parts from a single read: base properties, negotiated login options,
// statistics and the connection. The connection lines sit one level deeper and use a wider column.
uint32_t PrintSessionProperties(uint32_t session) {
  return printRecord<MalSessionProperties>(
      "Session Properties\n Base Properties\n",
      [&](MalSessionProperties* p) { return MAL_GetSessionProperties(session, p); },
      [&](const MalSessionProperties& p) {
        constexpr int kWidth = 23;
        line(2, "iSCSIBoot", kWidth, p.iSCSIBoot);
        // "%llx" needs an unsigned long long, which a 64-bit integer type is not on every
        // platform; the cast makes the argument match. Leading zeros are not printed.
        formLine(2, "ISID", kWidth, "%llx", static_cast<unsigned long long>(p.ISID));
        formLine(2, "ISIDQualifier", kWidth, "%x", p.ISIDQualifier);
        line(2, "Persistent", kWidth, p.Persistent);
        line(2, "SessionInitiatorName", kWidth, p.SessionInitiatorName);
        line(2, "SessionStatus", kWidth, p.SessionStatus);
        line(2, "SessionTSIH", kWidth, p.SessionTSIH);
        // These are the values agreed for this session, so none of their labels carries the "*"
        // that marks a settable option.
        const MalSessionLoginOptions& n = p.negotiated;
        DebugPrintf(" NegoLoginOptions\n");
        line(2, "DataPDUInOrder", kWidth, n.DataPDUInOrder);
        line(2, "DataSequenceInOrder", kWidth, n.DataSequenceInOrder);
        line(2, "DefaultTime2Retain", kWidth, n.DefaultTime2Retain);
        line(2, "DefaultTime2Wait", kWidth, n.DefaultTime2Wait);
        line(2, "ErrorRecoveryLevel", kWidth, n.ErrorRecoveryLevel);
        line(2, "FirstBurstLength", kWidth, n.FirstBurstLength);
        line(2, "ImmediateData", kWidth, n.ImmediateData);
        line(2, "InitialR2T", kWidth, n.InitialR2T);
        line(2, "MaxBurstLength", kWidth, n.MaxBurstLength);
        line(2, "MaxConnections", kWidth, n.MaxConnections);
        line(2, "MaxOutstandingR2T", kWidth, n.MaxOutstandingR2T);
        const MalSessionStatistics& st = p.statistics;
        DebugPrintf(" Statistics\n");
        line(2, "CmdPdus", kWidth, st.CmdPdus);
        line(2, "CxnTimeoutErrors", kWidth, st.CxnTimeoutErrors);
        line(2, "DigestErrors", kWidth, st.DigestErrors);
        line(2, "RspPdus", kWidth, st.RspPdus);
        line(2, "RxDataOctetsHigh", kWidth, st.RxDataOctetsHigh);
        line(2, "SessionDirection", kWidth, st.SessionDirection);
        line(2, "SessionTargetAlias", kWidth, st.SessionTargetAlias);
        line(2, "TxDataOctetsHigh", kWidth, st.TxDataOctetsHigh);
        // The record holds the session's first connection only.
        const MalConnectionProperties& c = p.connection;
        // "RedirectedDestinationIPAddress" is 30 characters and the indent 3, so 34 leaves exactly
        // one blank before its "=".
        constexpr int kConnection = 34;
        DebugPrintf(" Connection\n  Base Properties\n");
        ipLine(3, "DestinationIPAddress", kConnection, c.destination.ipv4);
        line(3, "DestinationPortNumber", kConnection, c.DestinationPortNumber);
        line(3, "iSCSIConnectionID", kConnection, c.iSCSIConnectionID);
        ipLine(3, "RedirectedDestinationIPAddress", kConnection, c.redirectedDestination.ipv4);
        line(3, "RedirectedDestinationPort", kConnection, c.RedirectedDestinationPort);
        ipLine(3, "SourceIPAddress", kConnection, c.source.ipv4);
        line(3, "SourcePortNumber", kConnection, c.SourcePortNumber);
        line(3, "Status", kConnection, c.Status);
        DebugPrintf("  NegoLoginOptions\n");
        line(3, "AuthenticationMethod", kConnection, c.AuthenticationMethod);
        line(3, "DataDigest", kConnection, c.DataDigest);
        line(3, "HeaderDigest", kConnection, c.HeaderDigest);
        line(3, "MaxSendDataSegmentLength", kConnection, c.MaxSendDataSegmentLength);
        line(3, "TCPMSS", kConnection, c.TCPMSS);
      });
}

// The filter picks one priority group out of 8 and applies to the administrative and operational
// lists alike. The flag lines print whatever the filter is; a filter from 8 up, other than
// kAllEntries, matches no group and still returns kMalOk.
uint32_t PrintPgProperties(uint32_t port, uint32_t filter) {
  constexpr int kWidth = 13;
  return printRecord<MalPgProperties>(
      "PG Properties\n Administrator\n", [&](MalPgProperties* p) { return MAL_GetPGProperties(port, p); },
      [&](const MalPgProperties& p) {
        line(2, "Willing*", kWidth, p.AdminWilling);
        line(2, "Advertise*", kWidth, p.AdminAdvertise);
        line(2, "Enabled*", kWidth, p.AdminEnabled);
        for (uint32_t g = 0; g < 8; ++g)
          if (picked(filter, g))
            DebugPrintf("  PG %d: PriorityMembership* = 0x%02x, Bandwidth* = %d\n", static_cast<int32_t>(g),
                        static_cast<uint32_t>(p.admin[g].PriorityMembership), p.admin[g].Bandwidth);
        DebugPrintf(" Operational\n");
        line(2, "Synced", kWidth, p.OperSynced);
        line(2, "Error", kWidth, p.OperError);
        line(2, "OpMode", kWidth, p.OperOperationalMode);
        for (uint32_t g = 0; g < 8; ++g)
          if (picked(filter, g))
            DebugPrintf("  PG %d: PriorityMembership = 0x%02x, Bandwidth = %d\n", static_cast<int32_t>(g),
                        static_cast<uint32_t>(p.oper[g].PriorityMembership), p.oper[g].Bandwidth);
      });
}

// Shows the flags of the same record whose entry lists PrintAppTlvEntries prints; each of the two
// makes its own read.
uint32_t PrintAppTlvControlBits(uint32_t port) {
  constexpr int kWidth = 17;
  return printRecord<MalAppTlvProperties>(
      "Application TLV Control Bits\n Administrator\n",
      [&](MalAppTlvProperties* p) { return MAL_GetAppTLVProperties(port, p); },
      [&](const MalAppTlvProperties& p) {
        line(2, "Advertise*", kWidth, p.AdminAdvertise);
        line(2, "Enabled*", kWidth, p.AdminEnabled);
        line(2, "Willing*", kWidth, p.AdminWilling);
        DebugPrintf(" Operational\n");
        // The operational mode appears under the label "Enabled" here, while the PG and PFC
        // printers label their field of that name "OpMode".
        line(2, "Enabled", kWidth, p.OperOperationalMode);
        line(2, "Error", kWidth, p.OperError);
        line(2, "Synced", kWidth, p.OperSynced);
      });
}

// Prints the administrative list and then the operational one, with the same filter for both.
uint32_t PrintAppTlvEntries(uint32_t port, uint32_t filter) {
  // The filter is captured by value and the list taken by reference to an array of fixed size, so
  // only a full list of kMalMaxAppTlvs entries is accepted.
  const auto entries = [filter](const MalAppTlvEntry (&list)[kMalMaxAppTlvs]) {
    constexpr int kWidth = 20;
    // Runs over every slot, as no count is consulted, so empty slots are printed too. A filter
    // beyond the last slot leaves only the headings and the status stays kMalOk.
    for (uint32_t e = 0; e < kMalMaxAppTlvs; ++e) {
      if (!picked(filter, e)) continue;
      DebugPrintf("  Entry %d\n", static_cast<int32_t>(e));
      // Each field is widened to uint32_t to match "%x", whatever its size in the record.
      formLine(3, "ProtocolSelector", kWidth, "0x%x", static_cast<uint32_t>(list[e].ProtocolSelector));
      formLine(3, "ProtocolID", kWidth, "0x%x", static_cast<uint32_t>(list[e].ProtocolID));
      formLine(3, "PriorityBitMap", kWidth, "0x%x", static_cast<uint32_t>(list[e].PriorityBitMap));
      formLine(3, "OUI", kWidth, "0x%x", static_cast<uint32_t>(list[e].OUI));
    }
  };
  return printRecord<MalAppTlvProperties>(
      "Application TLV Entries\n Administrator\n",
      [&](MalAppTlvProperties* p) { return MAL_GetAppTLVProperties(port, p); },
      [&](const MalAppTlvProperties& p) {
        entries(p.admin);
        DebugPrintf(" Operational\n");
        entries(p.oper);
      });
}

// Does its own read instead of using printRecord, because the call also returns a count through a
// separate argument.
uint32_t PrintiSNSProperties(uint32_t iscsiFunction) {
  auto p = std::make_unique<MaliSNSProperties>();
  uint32_t count = kMalMaxIsnsServers;
  if (uint32_t s = MAL_GetiSNSProperties(iscsiFunction, &count, p.get())) return s;
  DebugPrintf("iSNS Properties\n");
  DebugPrintf(" iSNSEnabled = %d\n", p->iSNSEnabled);
  // Both bounds are needed: the count limits the output to servers that were reported, and the
  // constant keeps the index inside the array if the count is larger.
  for (uint32_t i = 0; i < count && i < kMalMaxIsnsServers; ++i) {
    const MaliSNSServer& server = p->servers[i];
    DebugPrintf(" Entry=%d (Tag=%d)\n", static_cast<int32_t>(i), server.tag);
    DebugPrintf("  IpAddress  = ");
    PrintIpAddress(server.ipv4);
    // The leading newline ends the address line, since PrintIpAddress adds none.
    DebugPrintf("\n  PortNumber = %d\n", server.PortNumber);
  }
  return kMalOk;
}

}  // namespace mal
