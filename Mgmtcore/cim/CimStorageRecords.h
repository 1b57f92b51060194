// The storage records the CIM wrappers fill for their routes that the
// exported header does not carry (sizes and offsets asserted).
#pragma once
#include <cstddef>
#include <cstdint>

namespace cim {

// One LUN's attributes (the CIM route of RM_GetLunAttributes turns it into
// the LUN attribute list).
struct RM_LunAttributes {
  uint8_t InquiryData[36];  // type in byte 0 bits 0-4; vendor 8-15, product 16-31, revision 32-35
  char OSDeviceName[256];
  char Capacity[256];
  uint32_t BlockSize;
  uint64_t NumberOfBlocks;
  uint8_t Unmasked;  // 1 when the provider's MaskingState is 0
};
static_assert(offsetof(RM_LunAttributes, OSDeviceName) == 36 && offsetof(RM_LunAttributes, Capacity) == 292 &&
              offsetof(RM_LunAttributes, BlockSize) == 548 && offsetof(RM_LunAttributes, NumberOfBlocks) == 552 &&
              offsetof(RM_LunAttributes, Unmasked) == 560 && sizeof(RM_LunAttributes) == 568);

}  // namespace cim
