// Readers of the adapter access layer that the model calls but that are
// not in this tree yet (SLI_CONFIG port queries, the D_Port probe, flash VPD
// objects and configuration regions). Until they are, each answers as the
// reader does when the adapter cannot tell: port number -1, no port names,
// no OEM indicator, D_Port probe and VPD reads failing. The model then
// builds its records without those parts.
#pragma once
#include <cstdint>

namespace core::pending {

// True while these stand-ins answer (tests of the parts they feed skip).
inline constexpr bool kAccessReadersPending = true;

int SLI_CFG_GetPortNumber(uint32_t board);
uint32_t SLI_CFG_GetPortName(uint32_t board, uint8_t* name);
int SLI_CFG_GetOEMIndicator(uint32_t board);
uint32_t SC_Perform_FcoeSetDPortMode(uint32_t board, uint32_t type, uint32_t flag, uint32_t* supported,
                                     uint32_t* state);
uint32_t FFS_ReadVPD(uint32_t board, const char* objectName, uint8_t* vpd, uint32_t vpdLength, uint32_t* length);
int BFS_ReadConfigRegion(uint32_t board, uint32_t region, uint32_t size, uint32_t* outLen, uint8_t* buffer);

}  // namespace core::pending
