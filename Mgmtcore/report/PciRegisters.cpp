/*
 * Holds the fixed tables that say which PCI configuration registers to read and under which labels
 * to print them, and turns a stored register value into hex text. A read table pairs a field with
 * its configuration space offset and its width in bits; a print table pairs a label with a field,
 * so the field is what ties reading to printing. There is one set for the header that every device
 * shares, and one for each of five register layouts, chosen by a kind number from 1 to 5. Each
 * layout has a read table, an XML table and a flat table, which have to be kept in step by hand.
 * The tables are constant and handed out as spans, so nothing is copied and callers share no
 * changing state.
 */
#include "report/PciRegisters.h"

#include <array>
#include <cstdio>

#include "report/Records.h"

namespace report::pci {

namespace {

// The standard header in the first 64 bytes of configuration space. Widths follow the real
// register sizes: VendorID at 0x00 and DeviceID at 0x02 are the two 16-bit halves of one 32-bit
// word. After the one-byte CapabilitiesPtr at 0x34 the bytes up to 0x3B are not read. BaseAddress
// at 0x30 is the expansion ROM's address, apart from the six numbered base addresses.
constexpr Read kHeader[] = {
    {VendorID, 0x00, 16}, {DeviceID, 0x02, 16}, {Command, 0x04, 16}, {Status, 0x06, 16},
    {Revision, 0x08, 8}, {Progif, 0x09, 8}, {SubClass, 0x0A, 8}, {BaseClass, 0x0B, 8},
    {CacheSize, 0x0C, 8}, {LatencyTimer, 0x0D, 8}, {HeaderType, 0x0E, 8}, {BIST, 0x0F, 8},
    {BaseAddress0, 0x10, 32}, {BaseAddress1, 0x14, 32}, {BaseAddress2, 0x18, 32}, {BaseAddress3, 0x1C, 32},
    {BaseAddress4, 0x20, 32}, {BaseAddress5, 0x24, 32}, {CIS, 0x28, 32}, {SubVendID, 0x2C, 16},
    {SubSystID, 0x2E, 16}, {BaseAddress, 0x30, 32}, {CapabilitiesPtr, 0x34, 8}, {InterruptLine, 0x3C, 8},
    {InterruptPin, 0x3D, 8}, {MinGrant, 0x3E, 8}, {MaxLatency, 0x3F, 8},
};

// Registers shared by kinds 1 to 3, every 32-bit word from 0x40 to 0x68 with no gap. The macro
// ends without a comma, so a table that adds entries after it supplies its own.
#define KVT_PCIX_COMMON                                                                                      \
  {FeatureEnable, 0x40, 32}, {CommandX, 0x44, 32}, {StatusX, 0x48, 32}, {ECCControlStatus, 0x4C, 32},       \
      {ECCFirstAddress, 0x50, 32}, {ECCSecondAddress, 0x54, 32}, {ECCAttributes, 0x58, 32},                  \
      {PowerManagementCaps, 0x5C, 32}, {PowerManagementCtlStatus, 0x60, 32}, {MSIControl, 0x64, 32},         \
      {MSILoAddress, 0x68, 32}
// Registers shared by kinds 4 and 5. Offsets from 0x100 up lie in the PCI Express extended
// configuration space, beyond the 256 bytes of conventional PCI, so an offset here does not fit in
// one byte. The suffix of a HeaderLog field is its byte offset in the four-word log: 0x11C + 0xC =
// 0x128 for HeaderLog0xC.
#define KVT_PCIE_ERRORS                                                                                      \
  {EnhancedCapHdrAER, 0x100, 32}, {UncorrectableErrStat, 0x104, 32}, {UncorrectableErrMask, 0x108, 32},      \
      {UncorrectableErrSeverity, 0x10C, 32}, {CorrectableErrStat, 0x110, 32}, {CorrectableErrMask, 0x114, 32}, \
      {AdvErrCapCtl, 0x118, 32}, {HeaderLog0x0, 0x11C, 32}, {HeaderLog0x4, 0x120, 32},                       \
      {HeaderLog0x8, 0x124, 32}, {HeaderLog0xC, 0x128, 32}, {EnhancedCapHdrPBUDG, 0x12C, 32},                \
      {DataSelectReg, 0x130, 32}, {DataReg, 0x134, 32}, {PowerBudget, 0x138, 32}
// Also shared by kinds 4 and 5. MSIControl is the one field these kinds have in common with kinds
// 1 to 3, and it sits at 0x60 here but at 0x64 there, so its offset depends on the kind. Other
// look-alikes are separate fields, some differing only in case: MSIDATA is not MSIData, and VPData
// is not VPDData.
#define KVT_PCIE_MSI                                                                                         \
  {PcieFeatureEnable, 0x40, 32}, {PMCAP, 0x58, 32}, {PMCSR, 0x5C, 32}, {MSIControl, 0x60, 32},              \
      {MSILO, 0x64, 32}, {MSIHI, 0x68, 32}, {MSIDATA, 0x6C, 32}, {MSIMASK, 0x70, 32}, {MSIPEND, 0x74, 32}

// Kinds 1 to 3 are one layout read to growing lengths; this one stops at 0x68.
constexpr Read kKind1[] = {KVT_PCIX_COMMON};
// One word more than kind 1, the upper half of the MSI address.
constexpr Read kKind2[] = {KVT_PCIX_COMMON, {MSIHiAddress, 0x6C, 32}};
// Goes on from kind 2 without a gap, up to 0x7C.
constexpr Read kKind3[] = {KVT_PCIX_COMMON,         {MSIHiAddress, 0x6C, 32}, {MSIData, 0x70, 32},
                           {VPDAddress, 0x74, 32},  {VPDData, 0x78, 32},      {CompactPCIHotswapCtlStatus, 0x7C, 32}};
// Together the parts cover every word from 0x40 to 0x74, then 0x100 to 0x138. The entries are not
// in offset order: 0x44 to 0x54 come after 0x74, because the shared macro has to be pasted whole.
constexpr Read kKind4[] = {KVT_PCIE_MSI,         {Unused44, 0x44, 32}, {Unused48, 0x48, 32}, {Unused4C, 0x4C, 32},
                           {Unused50, 0x50, 32}, {Unused54, 0x54, 32}, KVT_PCIE_ERRORS};
// Unlike kind 4, this leaves out 0x44 to 0x54, and it also skips 0x8C, 0x90 and the words from
// 0xD0 to 0xFC. The PCI Express capability starts at 0x94 and runs without a gap to 0xCC.
constexpr Read kKind5[] = {KVT_PCIE_MSI,
                           {MSIXCTL, 0x78, 32},
                           {MSIXTBLOFF, 0x7C, 32},
                           {MSIXPBAOFF, 0x80, 32},
                           {VPDADD, 0x84, 32},
                           {VPData, 0x88, 32},
                           {PCIECap, 0x94, 32},
                           {PCIEDeviceCapReg, 0x98, 32},
                           {PCIEDeviceStatusCtl, 0x9C, 32},
                           {PCIELinkCap, 0xA0, 32},
                           {PCIELinkStatusCtl, 0xA4, 32},
                           {SlotCapReg, 0xA8, 32},
                           {SlotStatusCtlReg, 0xAC, 32},
                           {RootCapCtlReg, 0xB0, 32},
                           {RootStatusReg, 0xB4, 32},
                           {DeviceCap2Reg, 0xB8, 32},
                           {DeviceStatusCtl2Reg, 0xBC, 32},
                           {LinkCap2Reg, 0xC0, 32},
                           {LinkStatus2Ctl2Reg, 0xC4, 32},
                           {SlotCap2Reg, 0xC8, 32},
                           {SlotStatusCtl2Reg, 0xCC, 32},
                           KVT_PCIE_ERRORS};

// Labels for the XML form, without spaces and equal to the field names. The order is that of the
// read table, which is also ascending offset.
constexpr Printed kXmlHeader[] = {
    {"VendorID", VendorID},         {"DeviceID", DeviceID},         {"Command", Command},
    {"Status", Status},             {"Revision", Revision},         {"Progif", Progif},
    {"SubClass", SubClass},         {"BaseClass", BaseClass},       {"CacheSize", CacheSize},
    {"LatencyTimer", LatencyTimer}, {"HeaderType", HeaderType},     {"BIST", BIST},
    {"BaseAddress0", BaseAddress0}, {"BaseAddress1", BaseAddress1}, {"BaseAddress2", BaseAddress2},
    {"BaseAddress3", BaseAddress3}, {"BaseAddress4", BaseAddress4}, {"BaseAddress5", BaseAddress5},
    {"CIS", CIS},                   {"SubVendID", SubVendID},       {"SubSystID", SubSystID},
    {"BaseAddress", BaseAddress},   {"CapabilitiesPtr", CapabilitiesPtr}, {"InterruptLine", InterruptLine},
    {"InterruptPin", InterruptPin}, {"MinGrant", MinGrant},         {"MaxLatency", MaxLatency},
};
// Stops before MSIControl, although kinds 1 to 3 all print it next, because kXml3 gives that field
// another label.
#define KVT_XML_PCIX                                                                                           \
  {"FeatureEnable", FeatureEnable}, {"CommandX", CommandX}, {"StatusX", StatusX},                              \
      {"ECCControlStatus", ECCControlStatus}, {"ECCFirstAddress", ECCFirstAddress},                            \
      {"ECCSecondAddress", ECCSecondAddress}, {"ECCAttributes", ECCAttributes},                                \
      {"PowerManagementCaps", PowerManagementCaps}, {"PowerManagementCtlStatus", PowerManagementCtlStatus}
// Labels for the registers of KVT_PCIE_ERRORS, in the same order; a register added there needs an
// entry here and in KVT_FLAT_ERRORS to be printed in both forms.
#define KVT_XML_ERRORS                                                                                         \
  {"EnhancedCapHdrAER", EnhancedCapHdrAER}, {"UncorrectableErrStat", UncorrectableErrStat},                    \
      {"UncorrectableErrMask", UncorrectableErrMask}, {"UncorrectableErrSeverity", UncorrectableErrSeverity},  \
      {"CorrectableErrStat", CorrectableErrStat}, {"CorrectableErrMask", CorrectableErrMask},                  \
      {"AdvErrCapCtl", AdvErrCapCtl}, {"HeaderLog0x0", HeaderLog0x0}, {"HeaderLog0x4", HeaderLog0x4},          \
      {"HeaderLog0x8", HeaderLog0x8}, {"HeaderLog0xC", HeaderLog0xC},                                          \
      {"EnhancedCapHdrPBUDG", EnhancedCapHdrPBUDG}, {"DataSelectReg", DataSelectReg}, {"DataReg", DataReg},    \
      {"PowerBudget", PowerBudget}
// Prints exactly the 11 fields that kKind1 reads: nine from the macro and two of its own.
constexpr Printed kXml1[] = {KVT_XML_PCIX, {"MSIControl", MSIControl}, {"MSILoAddress", MSILoAddress}};
constexpr Printed kXml2[] = {KVT_XML_PCIX, {"MSIControl", MSIControl}, {"MSILoAddress", MSILoAddress},
                             {"MSIHiAddress", MSIHiAddress}};
// MSIControl is labelled "MSICtrl" for this kind only; anything that looks the label up by name
// has to allow for both spellings.
constexpr Printed kXml3[] = {KVT_XML_PCIX,
                             {"MSICtrl", MSIControl},
                             {"MSILoAddress", MSILoAddress},
                             {"MSIHiAddress", MSIHiAddress},
                             {"MSIData", MSIData},
                             {"VPDAddress", VPDAddress},
                             {"VPDData", VPDData},
                             {"CompactPCIHotswapCtlStatus", CompactPCIHotswapCtlStatus}};
// The label "FeatureEnable" is the same as for kinds 1 to 3, but the field is PcieFeatureEnable;
// using FeatureEnable here would find a field that kKind4 does not read. The entries follow offset
// order, so the Unused words come before PMCAP, unlike in the read table.
constexpr Printed kXml4[] = {{"FeatureEnable", PcieFeatureEnable},
                             {"Unused44", Unused44},
                             {"Unused48", Unused48},
                             {"Unused4C", Unused4C},
                             {"Unused50", Unused50},
                             {"Unused54", Unused54},
                             {"PMCAP", PMCAP},
                             {"PMCSR", PMCSR},
                             {"MSIControl", MSIControl},
                             {"MSILO", MSILO},
                             {"MSIHI", MSIHI},
                             {"MSIDATA", MSIDATA},
                             {"MSIMASK", MSIMASK},
                             {"MSIPEND", MSIPEND},
                             KVT_XML_ERRORS};
// Covers all 44 fields of kKind5: 29 listed here and 15 from the error macro.
constexpr Printed kXml5[] = {{"FeatureEnable", PcieFeatureEnable},
                             {"PMCAP", PMCAP},
                             {"PMCSR", PMCSR},
                             {"MSIControl", MSIControl},
                             {"MSILO", MSILO},
                             {"MSIHI", MSIHI},
                             {"MSIDATA", MSIDATA},
                             {"MSIMASK", MSIMASK},
                             {"MSIPEND", MSIPEND},
                             {"MSIXCTL", MSIXCTL},
                             {"MSIXTBLOFF", MSIXTBLOFF},
                             {"MSIXPBAOFF", MSIXPBAOFF},
                             {"VPDADD", VPDADD},
                             {"VPData", VPData},
                             {"PCIECap", PCIECap},
                             {"PCIEDeviceCapReg", PCIEDeviceCapReg},
                             {"PCIEDeviceStatusCtl", PCIEDeviceStatusCtl},
                             {"PCIELinkCap", PCIELinkCap},
                             {"PCIELinkStatusCtl", PCIELinkStatusCtl},
                             {"SlotCapReg", SlotCapReg},
                             {"SlotStatusCtlReg", SlotStatusCtlReg},
                             {"RootCapCtlReg", RootCapCtlReg},
                             {"RootStatusReg", RootStatusReg},
                             {"DeviceCap2Reg", DeviceCap2Reg},
                             {"DeviceStatusCtl2Reg", DeviceStatusCtl2Reg},
                             {"LinkCap2Reg", LinkCap2Reg},
                             {"LinkStatus2Ctl2Reg", LinkStatus2Ctl2Reg},
                             {"SlotCap2Reg", SlotCap2Reg},
                             {"SlotStatusCtl2Reg", SlotStatusCtl2Reg},
                             KVT_XML_ERRORS};

// The same fields in the same order as kXmlHeader, with spaced labels. BaseAddress is spelled out
// as the ROM's address here, which sets it apart from the numbered ones.
constexpr Printed kFlatHeader[] = {
    {"Vendor ID", VendorID},        {"Device ID", DeviceID},         {"Command", Command},
    {"Status", Status},             {"Revision", Revision},          {"Progif", Progif},
    {"Sub class", SubClass},        {"Base Class", BaseClass},       {"Cache line Size", CacheSize},
    {"Latency Timer", LatencyTimer}, {"Header Type", HeaderType},    {"BIST", BIST},
    {"Base Address 0", BaseAddress0}, {"Base Address 1", BaseAddress1}, {"Base Address 2", BaseAddress2},
    {"Base Address 3", BaseAddress3}, {"Base Address 4", BaseAddress4}, {"Base Address 5", BaseAddress5},
    {"CIS", CIS},                   {"Sub Vendor ID", SubVendID},    {"Sub System ID", SubSystID},
    {"ROM Base Address", BaseAddress}, {"Capabilities Ptr", CapabilitiesPtr}, {"Interrupt Line", InterruptLine},
    {"Interrupt Pin", InterruptPin}, {"Minimum Grant", MinGrant},    {"Maximum Latency", MaxLatency},
};
// Ends before the power management registers because their labels differ in case between kinds
// ("Nxt/ID" and "Nxt/Id"). A label with "Nxt/ID" marks a word that packs three things: the
// capability ID in the low byte, the next pointer in the second byte and a 16-bit register above.
// For example, 0x00026007 is ID 07, next pointer 60 and register 0002.
#define KVT_FLAT_PCIX                                                                                          \
  {"Feature Enable", FeatureEnable}, {"PCI-X Command/Nxt/ID", CommandX}, {"PCI-X Status", StatusX},            \
      {"ECC Control and Status", ECCControlStatus}, {"ECC First Address", ECCFirstAddress},                    \
      {"ECC Second Address", ECCSecondAddress}, {"ECC Attributes", ECCAttributes}
#define KVT_FLAT_ERRORS                                                                                        \
  {"Enhanced Cap Hdr AER", EnhancedCapHdrAER}, {"Uncorrectable Err Status", UncorrectableErrStat},             \
      {"Uncorrectable Err Mask", UncorrectableErrMask}, {"Uncorrectable Err Severity", UncorrectableErrSeverity}, \
      {"Correctable Err Stat", CorrectableErrStat}, {"Correctable Err Mask", CorrectableErrMask},              \
      {"Adv Err Cap Ctl", AdvErrCapCtl}, {"Header Log 0x0", HeaderLog0x0}, {"Header Log 0x4", HeaderLog0x4},   \
      {"Header Log 0x8", HeaderLog0x8}, {"Header Log 0xC", HeaderLog0xC},                                      \
      {"Enhanced Cap Hdr PBUDG", EnhancedCapHdrPBUDG}, {"Data Select Register", DataSelectReg},                \
      {"Data Register", DataReg}, {"Power Budget", PowerBudget}
// The same 11 fields as kXml1; only the labels differ.
constexpr Printed kFlat1[] = {KVT_FLAT_PCIX,
                              {"Power Mgmt Caps/Nxt/ID", PowerManagementCaps},
                              {"Power Mgmt Ctl/Status", PowerManagementCtlStatus},
                              {"MSI Ctrl/Nxt/ID", MSIControl},
                              {"MSI Lo Address", MSILoAddress}};
constexpr Printed kFlat2[] = {KVT_FLAT_PCIX,
                              {"Power Mgmt Caps/Nxt/ID", PowerManagementCaps},
                              {"Power Mgmt Ctl/Status", PowerManagementCtlStatus},
                              {"MSI Ctrl/Nxt/ID", MSIControl},
                              {"MSI Lo Address", MSILoAddress},
                              {"MSI Hi Address", MSIHiAddress}};
// "Nxt/Id" is spelled this way here and "Nxt/ID" in kFlat1 and kFlat2; the label is output text,
// so merging the spellings would change the report.
constexpr Printed kFlat3[] = {KVT_FLAT_PCIX,
                              {"Power Mgmt Caps/Nxt/Id", PowerManagementCaps},
                              {"Power Mgmt Ctl/Status", PowerManagementCtlStatus},
                              {"MSI Ctrl/Nxt/ID", MSIControl},
                              {"MSI Lo Address", MSILoAddress},
                              {"MSI Hi Address", MSIHiAddress},
                              {"MSI Data", MSIData},
                              {"VPD Address/Nxt/ID", VPDAddress},
                              {"VPD Data", VPDData},
                              {"CompactPCI HotSwap Ctl/Status", CompactPCIHotswapCtlStatus}};
// The order differs from kFlat5: the PCIE rows come before power management here and after the VPD
// rows there. Rows cannot be matched between the two kinds by position, only by label, and some
// labels differ too ("PCIE Link Stat/Ctl" against "PCIE Link Status/Ctl").
constexpr Printed kFlat4[] = {{"Feature Enable", PcieFeatureEnable},
                              {"PCIE Cap/Nxt/ID", PCIECap},
                              {"PCIE Device Cap Reg", PCIEDeviceCapReg},
                              {"PCIE Device Stat/Ctl", PCIEDeviceStatusCtl},
                              {"PCIE Link Capabilities", PCIELinkCap},
                              {"PCIE Link Stat/Ctl", PCIELinkStatusCtl},
                              {"Power Mgmt Caps/Nxt/Id", PMCAP},
                              {"Power Mgmt Ctl/Status", PMCSR},
                              {"MSI Ctrl/Nxt/ID", MSIControl},
                              {"MSI Lo Address", MSILO},
                              {"MSI Hi Address", MSIHI},
                              {"MSI Data", MSIDATA},
                              {"VPD Address/Nxt/ID", VPDADD},
                              {"VPD Data", VPData},
                              KVT_FLAT_ERRORS};
// Covers the same 44 fields as kXml5, in another order: the VPD and PCIE rows follow the MSI-X
// ones. Some rows keep the bare field name as their label.
constexpr Printed kFlat5[] = {{"Feature Enable", PcieFeatureEnable},
                              {"Power Mgmt Caps/Nxt/Id", PMCAP},
                              {"Power Mgmt Ctl/Status", PMCSR},
                              {"MSI Ctrl/Nxt/ID", MSIControl},
                              {"MSI Lo Address", MSILO},
                              {"MSI Hi Address", MSIHI},
                              {"MSI Data", MSIDATA},
                              {"MSIMASK", MSIMASK},
                              {"MSIPEND", MSIPEND},
                              {"MSIXCTL", MSIXCTL},
                              {"MSIXTBLOFF", MSIXTBLOFF},
                              {"MSIXPBAOFF", MSIXPBAOFF},
                              {"VPD Address/Nxt/Id", VPDADD},
                              {"VPD Data", VPData},
                              {"PCIE Cap/Nxt/ID", PCIECap},
                              {"PCIE Device Cap Reg", PCIEDeviceCapReg},
                              {"PCIE Device Stat/Ctl", PCIEDeviceStatusCtl},
                              {"PCIE Link Capabilities", PCIELinkCap},
                              {"PCIE Link Status/Ctl", PCIELinkStatusCtl},
                              {"SlotCapReg", SlotCapReg},
                              {"SlotStatusCtlReg", SlotStatusCtlReg},
                              {"RootCapCtlReg", RootCapCtlReg},
                              {"RootStatusReg", RootStatusReg},
                              {"DeviceCap2Reg", DeviceCap2Reg},
                              {"DeviceStatusCtl2Reg", DeviceStatusCtl2Reg},
                              {"LinkCap2Reg", LinkCap2Reg},
                              {"LinkStatus2Ctl2Reg", LinkStatus2Ctl2Reg},
                              {"SlotCap2Reg", SlotCap2Reg},
                              {"SlotStatusCtl2Reg", SlotStatusCtl2Reg},
                              KVT_FLAT_ERRORS};

// Chooses one of several tables by a number that counts from 1. The tables have different lengths,
// so each array's size is deduced separately, while the element type must be the same for all of
// them. The returned span points into the table passed in, so only tables with static storage, as
// here, may be given.
template <typename T, size_t... N>
std::span<const T> Pick(uint32_t kind, const T (&... tables)[N]) {
  // The spans stand in argument order, so the first table passed is kind 1. This array is local,
  // but a span is returned by value and refers to the table itself, not to this array.
  const std::span<const T> all[] = {std::span<const T>(tables)...};
  // Kind 3 gives all[2], the third table. Kinds 0 and 6 give an empty span, so a loop over the
  // result does nothing. The lower bound is tested first because 0 - 1 would wrap to a huge
  // unsigned index.
  return kind >= 1 && kind <= sizeof...(N) ? all[kind - 1] : std::span<const T>();
}

}  // namespace

std::span<const Read> HeaderReads() { return kHeader; }
// The order of the arguments is the meaning of the kind number, and it has to match XmlKind and
// FlatKind: swapping two tables here alone would print one layout's labels over another's
// registers.
std::span<const Read> KindReads(uint32_t kind) { return Pick(kind, kKind1, kKind2, kKind3, kKind4, kKind5); }
std::span<const Printed> XmlHeader() { return kXmlHeader; }
// A sixth kind needs a table added at the end of all three Pick calls; left out of one, it would
// give an empty list there.
std::span<const Printed> XmlKind(uint32_t kind) { return Pick(kind, kXml1, kXml2, kXml3, kXml4, kXml5); }
std::span<const Printed> FlatHeader() { return kFlatHeader; }
std::span<const Printed> FlatKind(uint32_t kind) { return Pick(kind, kFlat1, kFlat2, kFlat3, kFlat4, kFlat5); }

}  // namespace report::pci

namespace report {

// Gives a register as upper-case hex without a prefix, padded to its own width, or an empty string
// when it has no value. Callers can therefore pass the field of any print entry without first
// checking that the register was read.
std::string PciRegisterRecord::Register(pci::Field field) const {
  // The field's enumerator value is its index in both arrays, so reordering the enumeration moves
  // every slot.
  const auto i = static_cast<size_t>(field);
  // Both sizes are checked before either array is indexed. A width of 0 marks a slot without a
  // value, which keeps it apart from a register that really holds 0: that one prints as "00",
  // "0000" or "00000000".
  if (i >= bits.size() || i >= value.size() || bits[i] == 0) return {};
  // Eight hex digits and the terminator take 9 of the 12 characters.
  char text[12];
  // The stored width picks the padding: 0x1A prints as "1A" for 8 bits, "001A" for 16 and
  // "0000001A" for 32. Any other nonzero width is treated as 32. The padding is a minimum and does
  // not mask, so a value wider than its width would print all its digits.
  std::snprintf(text, sizeof text, bits[i] == 8 ? "%02X" : bits[i] == 16 ? "%04X" : "%08X", value[i]);
  // The return type makes a std::string from the buffer, so the text outlives this local array.
  return text;
}

}  // namespace report
