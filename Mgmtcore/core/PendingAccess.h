// Readers of the adapter access layer that the model calls but that are
// not in this tree yet (SLI_CONFIG port queries, the D_Port probe, flash VPD
// objects and configuration regions; for the attribute builders the
// firmware versions, the controller's boot texts, the FEC state and the
// forced link speed). Until they are, each answers as the reader does when
// the adapter cannot tell: port number -1, no port names, no OEM
// indicator, D_Port probe, VPD and firmware reads failing, the port
// feature switches refused. The model then builds its records and lists
// without those parts.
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

// The controller's boot texts (the SLI_CONFIG controller attributes).
struct CntlAddlAttributes {
  char universalBiosVersion[32];
  char x86BiosVersion[32];
  char efiBiosVersion[32];
  char fcodeVersion[32];
  char text16[16];  // the IPL file name
};
uint32_t SC_PerformCommonGetCntlAddlAttributes(uint32_t board, CntlAddlAttributes* record);
uint32_t SC_GetBootBiosEnable(uint32_t board, uint8_t* value);
// Two 32-byte firmware version texts: running at 0, on flash at 0x20.
uint32_t SLI_CFG_GetFwVersion(uint32_t board, char versions[64]);
uint32_t ReadFECState(const uint8_t* wwn, uint8_t* state);
uint32_t SetFECFeature(const uint8_t* wwn, uint8_t enable);
uint32_t SetForcedLinkSpeed(const uint8_t* wwn, uint16_t speedCode);

}  // namespace core::pending
