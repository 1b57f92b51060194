// The adapter record the CIM wrappers fill for the CIM route of
// RM_GetHBAAttributes (and read by its feature answers): the common HBA
// API's adapter attributes (2,192 bytes), then this system's extension;
// 4,168 bytes. The same space carries a NIC function's port attributes
// (CimNicPortAttributes) for the CIM route of RM_GetPortAttributes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hbaapi/hbaapi.h"

namespace cim {

// Function types (the provider's CNAType, and 4 set for the 16Gb and 32Gb
// Fibre Channel adapters).
inline constexpr uint32_t kCimFunctionFc = 0;
inline constexpr uint32_t kCimFunctionFcoe = 2;
inline constexpr uint32_t kCimFunctionNic = 3;
inline constexpr uint32_t kCimFunctionFc16Or32 = 4;
inline constexpr uint32_t kCimFunctionSplitFirmware = 5;

struct CimHbaAttributesRecord {
  HBA_ADAPTERATTRIBUTES Adapter;  // the common HBA API record
  // The extension.
  uint32_t BootValue;  // 2192
  uint32_t PciDeviceId;
  int32_t Temperature;  // board | critical << 8 | warning << 16
  uint32_t ModelId;
  uint32_t SliMode;
  char FirmwareDetails[64];
  char Sli1Name[32];
  char Sli2Name[32];
  char Sli3Name[32];
  uint8_t IeeeAddress[8];
  char BootCodeVersion[64];
  char InitialLoad[64];
  char KernelVersion[64];
  char HostName[64];
  uint8_t FabricName[8];
  char PortLabel[8];
  char SpFirmwareVersion[64];
  char SpFirmwareName[64];
  char UlpFirmwareVersion[64];
  char UlpFirmwareName[64];
  uint32_t FunctionType;  // 2908
  int32_t FirmwareStatus;
  uint32_t PortNumber;
  uint32_t SubVendorId;
  uint32_t SubSystemId;
  uint8_t reserved2928[8];
  uint8_t CurrentMac[16];
  uint8_t reserved2952[60];
  uint32_t GenerationOrPciFunction;
  uint8_t reserved3016[324];
  uint32_t DiagVersion;
  uint8_t VnTagState;
  uint8_t reserved3345[7];
  char SubAdapterId[32];
  uint32_t PciBusNumber;
  char IplFileName[32];
  char NcsiVersion[32];
  char UniversalBootVersion[32];
  char X86BiosVersion[32];
  char EfiVersion[32];
  char FcodeVersion[32];
  char UefiBiosVersion[32];
  char UefiNicVersion[32];
  char UefiFcodeVersion[32];
  char UefiIscsiVersion[32];
  char PxeBiosVersion[32];
  char PcieLinkSpeed[32];
  char PcieBusWidth[32];
  uint8_t reserved3804[204];
  char NetworkBootMethod[8];
  char AvailableNetworkBootMethods[152];
};
static_assert(sizeof(CimHbaAttributesRecord) == 4168, "CIM HBA attributes record");
static_assert(offsetof(CimHbaAttributesRecord, BootValue) == 2192, "the extension follows the HBA API record");
static_assert(offsetof(CimHbaAttributesRecord, FirmwareDetails) == 2212);
static_assert(offsetof(CimHbaAttributesRecord, HostName) == 2572);
static_assert(offsetof(CimHbaAttributesRecord, FunctionType) == 2908);
static_assert(offsetof(CimHbaAttributesRecord, CurrentMac) == 2936);
static_assert(offsetof(CimHbaAttributesRecord, GenerationOrPciFunction) == 3012);
static_assert(offsetof(CimHbaAttributesRecord, DiagVersion) == 3340);
static_assert(offsetof(CimHbaAttributesRecord, SubAdapterId) == 3352);
static_assert(offsetof(CimHbaAttributesRecord, PcieBusWidth) == 3772);
static_assert(offsetof(CimHbaAttributesRecord, NetworkBootMethod) == 4008);

// A NIC function's port attributes in the same 4,168 bytes: PortKind where
// the adapter record has its function type, the rest after it.
struct CimNicPortAttributes {
  uint8_t reserved0[2908];
  uint32_t PortKind;  // 2908
  uint8_t PortAddress[8];
  char MacAddressText[32];
  uint32_t PortState;
  uint32_t MaximumMtu;
  uint32_t CurrentMtu;
  char FunctionalPortSpeed[32];
  int32_t DetailedStatus;
  char PortName[256];
  char FunctionalQosMinBandwidth[32];
  char FunctionalQosBandwidth[32];
  uint32_t SriovState;
  char ConfiguredPortSpeed[64];
  uint32_t PortSpeedMode;
  uint32_t DacCableLength;
  uint32_t InterfaceType;
  char AutoNegSupportedSpeeds[64];
  char ForceSupportedSpeeds[64];
  char VnicMode[32];
  uint32_t AccessVlan;
  char MaximumBandwidth[32];
  char MinimumBandwidth[32];
  char VnicCaption[32];
  uint32_t VepaState;
  uint8_t reserved3664[504];
};
static_assert(sizeof(CimNicPortAttributes) == sizeof(CimHbaAttributesRecord), "one record size for both");
static_assert(offsetof(CimNicPortAttributes, PortKind) == offsetof(CimHbaAttributesRecord, FunctionType));
static_assert(offsetof(CimNicPortAttributes, VepaState) == 3660);

}  // namespace cim
