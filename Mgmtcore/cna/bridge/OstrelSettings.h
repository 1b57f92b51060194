// CEE, ETS, FIP and FCF settings of a board's chip port. Every operation:
// 251 without the chip or with feature 22 off, then the maintenance-mode
// guard (its failure is returned), 248 on chip firmware below major
// version 1, then its commands (1 when one fails); the chip is switched
// back to normal mode after every outcome past the guard.
#pragma once
#include <cstdint>

#include "cna/records/OstrelRecords.h"

namespace bridge {

// Chip firmware major version 1 or higher (false when GetInit fails).
bool CRM_OstrelSupportsCee(uint32_t board);

uint32_t CRM_CEE_GetAddlParams(uint32_t board, CeeAddlParams* out);
uint32_t CRM_GetEtsPgInfo(uint32_t board, EtsPgInfo* out);
// 4 unless the set has 3 groups whose bandwidths add up to 100 and no
// priority is a member of all three.
uint32_t CRM_SetEtsPgInfo(uint32_t board, const EtsPgSet* in);
uint32_t CRM_GetFcoeFipParams(uint32_t board, FcoeFipParams* out);
// Writes version 1 into the caller's record.
uint32_t CRM_SetFcoeFipParams(uint32_t board, FcoeFipParams* in);
// 7 with the needed count when the list's capacity is too small; 8 when the
// reply cannot be allocated.
uint32_t CRM_GetFcfList(uint32_t board, OstrelFcfList* list);
// Parameter 6 of the chip parameters (needs the same firmware level).
uint32_t CRM_OstrelCmd_SetParam43(uint32_t board, uint32_t value);

}  // namespace bridge
