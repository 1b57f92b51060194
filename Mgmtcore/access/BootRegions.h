// The boot code's configuration regions and the boot-parameter records
// they fill: x86 BIOS (region 8 tagged "BIOS", region 9 "EXTB"), EFI
// (region 10 "EFIB") and OpenBoot (region 8 "OPEN", as read, after its
// word reversal). Translations only; no adapter is touched here.
//
// Multi-byte fields are little-endian as the host reads them; a boot
// device's WWPN sits in the x86 and EFI regions as two 32-bit words, each
// holding four name bytes in reverse order.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace kvtaccess {

// The records with every value 0 and the maxima (and the EFI LUN count's
// default and minimum) set.
void InitBootParamsX86(BootParamsX86* record);
void InitBootParamsEFI(BootParamsEFI* record);
void InitBootParamsOB(BootParamsOB* record);

// The fields a region holds, into a record (a region carrying another tag
// changes nothing; Configured is set for the region 8 and 10 tags).
void DecodeBiosBootRegion(const uint8_t* region, BootParamsX86* record);  // 60 bytes
void DecodeExtBootRegion(const uint8_t* region, BootParamsX86* record);   // 88 bytes: boot devices 1-7
void DecodeEfiBootRegion(const uint8_t* region, BootParamsEFI* record);   // 256 bytes
void DecodeOpenBootRegion(const uint8_t* region, BootParamsOB* record);   // 40 bytes

// The regions of a record, into zeroed buffers of the region sizes.
void BuildBiosBootRegion(const BootParamsX86& record, uint8_t* region);
void BuildExtBootRegion(const BootParamsX86& record, uint8_t* region);
void BuildEfiBootRegion(const BootParamsEFI& record, uint8_t* region);
void BuildOpenBootRegion(const BootParamsOB& record, uint8_t* region);

// The wakeup parameters (region 4) name a boot BIOS program: bytes 12-19
// are not all zero.
bool WakeupEnablesAdapterBoot(const uint8_t* wakeup);

// Byte offsets the default regions set.
inline constexpr uint32_t kBiosTopologyByte = 9;
inline constexpr uint8_t kBiosTopologyPointToPoint = 0x04;
inline constexpr uint32_t kEfiTopologyByte = 204;
inline constexpr uint8_t kEfiTopologyPointToPoint = 2;
inline constexpr uint32_t kOpenBootTopologyByte = 10;
inline constexpr uint8_t kOpenBootTopologyPointToPoint = 4;

}  // namespace kvtaccess
