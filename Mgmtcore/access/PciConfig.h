// PCI ids of a board and its PCI configuration space parsed into the PCI
// register record of the version-2 diagnostics report.
//
// A board is a 32-bit board number: 0-255 Fibre Channel boards of the
// driver, 256 and above converged functions known to the feature list.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvtaccess {

// The PCI register record. It crosses the library boundary (local and
// remote diagnostics callers, and the CIM client fills the same layout from
// properties of the same names), so the layout is fixed. All values are as
// configuration space holds them (little-endian).
struct PciRegistersV2 {
  // Configuration bytes 0x00-0x3F: the type-0 header as read.
  uint16_t VendorID;
  uint16_t DeviceID;
  uint16_t Command;
  uint16_t PCIStatus;
  uint8_t RevisionID;
  uint8_t ProgIf;
  uint8_t SubClass;
  uint8_t BaseClass;
  uint8_t CacheLineSize;
  uint8_t LatencyTimer;
  uint8_t HeaderType;
  uint8_t BuiltInSelfTest;
  uint32_t BaseAddresses[6];
  uint32_t CIS;
  uint16_t SubVendorID;
  uint16_t SubSystemID;
  uint32_t ExpansionROMBaseAddress;
  uint8_t CapabilitiesPtr;
  uint8_t Reserved1[7];
  uint8_t InterruptLine;
  uint8_t InterruptPin;
  uint8_t MinimumGrant;
  uint8_t MaximumLatency;
  uint32_t FeatureEnable;  // dword 0x40, boards of class 4 or 5 only
  uint8_t Reserved2[20];
  // Power management capability (id 0x01).
  uint32_t PwrMgtCaps;
  uint32_t PwrMgtCtrl;
  // MSI capability (id 0x05).
  uint32_t MSICtrl;
  uint32_t MSILowAddr;
  uint32_t MSIHighAddr;
  uint32_t MSIData;
  uint32_t MSIMaskBits;
  uint32_t MSIPendingBits;
  // MSI-X capability (id 0x11).
  uint32_t MSIXCtrl;
  uint32_t MSIXTableOffset;
  uint32_t MSIXPBAOffset;
  // VPD capability (id 0x03): the header and its first data word; the
  // other two data words stay 0.
  uint32_t VPDAddr;
  uint32_t VPDData[3];
  // PCI Express capability (id 0x10).
  uint32_t PCIECap;
  uint32_t PCIEDeviceCapReg;
  uint32_t PCIEDeviceStatusCtrl;
  uint32_t PCIEDeviceLinkCap;
  uint32_t PCIEDeviceLinkStatusCtrl;  // link control in bits 0-15, link status in bits 16-31
  uint32_t SlotCap;
  uint32_t SlotStatusCtrlReg;
  uint32_t RootCapCtrlReg;
  uint32_t RootStatusReg;
  uint32_t DeviceCap2Reg;
  uint32_t DeviceStatusCtl2Reg;
  uint32_t LinkCap2Reg;
  uint32_t LinkStatus2Ctl2Reg;
  uint32_t SlotCap2Reg;
  uint32_t SlotStatusCtl2Reg;
  uint8_t Reserved3[48];
  // Advanced error reporting extended capability (id 0x0001).
  uint32_t EnhancedCapHdrAER;
  uint32_t UncorrectableErrStat;
  uint32_t UncorrectableErrMask;
  uint32_t UncorrectableErrSeverity;
  uint32_t CorrectableErrStat;
  uint32_t CorrectableErrMask;
  uint32_t AdvErrCapCtl;
  uint32_t HeaderLog0x0;
  uint32_t HeaderLog0x4;
  uint32_t HeaderLog0x8;
  uint32_t HeaderLog0xC;
  // Power budgeting extended capability (id 0x0004).
  uint32_t EnhancedCapHdrPBUDG;
  uint32_t DataSelectReg;
  uint32_t DataReg;
  uint32_t PowerBudget;  // not filled by the parse
  uint32_t PCIType;      // the caller's
};
static_assert(sizeof(PciRegistersV2) == 320, "PCI register record");
static_assert(offsetof(PciRegistersV2, FeatureEnable) == 64);
static_assert(offsetof(PciRegistersV2, PwrMgtCaps) == 88);
static_assert(offsetof(PciRegistersV2, MSICtrl) == 96);
static_assert(offsetof(PciRegistersV2, MSIXCtrl) == 120);
static_assert(offsetof(PciRegistersV2, VPDAddr) == 132);
static_assert(offsetof(PciRegistersV2, PCIECap) == 148);
static_assert(offsetof(PciRegistersV2, PCIEDeviceLinkStatusCtrl) == 164);
static_assert(offsetof(PciRegistersV2, EnhancedCapHdrAER) == 256);
static_assert(offsetof(PciRegistersV2, EnhancedCapHdrPBUDG) == 300);
static_assert(offsetof(PciRegistersV2, PowerBudget) == 312);
static_assert(offsetof(PciRegistersV2, PCIType) == 316);

// The bytes of the record that the parse fills.
inline constexpr uint32_t kPciRegistersParsedSize = 316;

// The board's ids: from the feature list's cache, else (boards below 256)
// read from configuration space. 0 with all six outputs set; -1 for a null
// output; 1 for a board of 256 or above without a record; otherwise the
// status of ReadHbaPciIds. The header flag is 0 when the header-type byte
// is exactly 0x80 (multi-function, type-0 header), 1 otherwise.
int32_t GetPciIds(uint32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                  uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* headerFlag);
// The same from configuration space through the driver interface library;
// -1 for a board of 256 or above or a null output; outputs written only on
// success.
int32_t ReadHbaPciIds(uint32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                      uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* headerFlag);

// Fill the first min(length, 316) bytes of 'record' from 'length' bytes of
// configuration space ('length' is also the room of the record). 4 for bad
// arguments (null, length below 64, above 4096 or not a multiple of 4); 1
// when the capability pointer is below 0x40 (only tested from 256 bytes);
// 0 otherwise.
int32_t ParsePciConfigSpace(int32_t board, PciRegistersV2* record, const uint8_t* config, uint32_t length);

// The PCI Express link control (bits 0-15) and link status (bits 16-31)
// registers; 0 when the board has no PCI Express capability. 1 when the
// configuration space cannot be read, else the parse's status.
int32_t GetPcieLinkControlStatus(uint32_t board, uint32_t* value);

}  // namespace kvtaccess
