// The PCI configuration registers of the report: the record's fields, where
// each layout kind reads them, and the names the two writers print them
// under.
#pragma once
#include <cstdint>
#include <span>

namespace report::pci {

enum Field : int {
  BaseAddress0, BaseAddress1, BaseAddress2, BaseAddress3, BaseAddress4, BaseAddress5, CIS, BaseAddress,
  FeatureEnable, CommandX, StatusX, ECCControlStatus, ECCFirstAddress, ECCSecondAddress, ECCAttributes,
  PowerManagementCaps, PowerManagementCtlStatus, MSIControl, MSILoAddress, MSIHiAddress, MSIData, VPDAddress,
  VPDData, CompactPCIHotswapCtlStatus, PcieFeatureEnable, Unused44, Unused48, Unused4C, Unused50, Unused54, PMCAP,
  PMCSR, MSILO, MSIHI, MSIDATA, MSIMASK, MSIPEND, MSIXCTL, MSIXTBLOFF, MSIXPBAOFF, VPDADD, VPData, PCIECap,
  PCIEDeviceCapReg, PCIEDeviceStatusCtl, PCIELinkCap, PCIELinkStatusCtl, SlotCapReg, SlotStatusCtlReg,
  RootCapCtlReg, RootStatusReg, DeviceCap2Reg, DeviceStatusCtl2Reg, LinkCap2Reg, LinkStatus2Ctl2Reg, SlotCap2Reg,
  SlotStatusCtl2Reg, EnhancedCapHdrAER, UncorrectableErrStat, UncorrectableErrMask, UncorrectableErrSeverity,
  CorrectableErrStat, CorrectableErrMask, AdvErrCapCtl, HeaderLog0x0, HeaderLog0x4, HeaderLog0x8, HeaderLog0xC,
  EnhancedCapHdrPBUDG, DataSelectReg, DataReg, PowerBudget, InterruptLine, InterruptPin, MinGrant, MaxLatency,
  CapabilitiesPtr, SubVendID, SubSystID, VendorID, DeviceID, Command, Status, Revision, Progif, SubClass, BaseClass,
  CacheSize, LatencyTimer, HeaderType, BIST, kFieldCount
};

// A register read: its field, configuration offset and width in bits.
struct Read {
  Field field;
  uint16_t offset;
  uint8_t bits;
};
// The header registers (every kind), then the further ones of a kind.
std::span<const Read> HeaderReads();
std::span<const Read> KindReads(uint32_t kind);

// A printed register: its name and field.
struct Printed {
  const char* name;
  Field field;
};
// The XML document's attributes and the flat table's columns: the header
// ones, then those of the kind (none for a kind other than 1-5).
std::span<const Printed> XmlHeader();
std::span<const Printed> XmlKind(uint32_t kind);
std::span<const Printed> FlatHeader();
std::span<const Printed> FlatKind(uint32_t kind);

}  // namespace report::pci
