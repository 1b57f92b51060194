// FCoE settings of converged FCoE functions (FIP parameters and the FCF
// connect list, kept by the driver in a configuration region), the FCoE
// forwarders the driver found, the HBA API port attributes of an FCoE
// function, and the enable switch of a converged adapter's physical port.
// Each is named by the function's WWN: 5 when it names no local board, 251
// when feature 105 reads 0; the driver's status otherwise.
#pragma once
#include <cstdint>
#include <functional>

#include "cna/records/DcbRecords.h"
#include "hbaapi/hbaapi.h"

namespace dcb {

uint32_t CRM_CNA_FCOE_GetFIPParams(const uint8_t* wwn, CnaFipParams* out);
uint32_t CRM_CNA_FCOE_SetFIPParams(const uint8_t* wwn, const CnaFipParams* in);
// An empty list reads as the "any" names (all 0xFF), fabric flag clear,
// VLAN 0.
uint32_t CRM_CNA_FCOE_GetFCFConnectList(const uint8_t* wwn, CnaFcfConnectList* out);
// Updates the caller's flags: a name in a valid format uses its flag bit
// unless it is all 0xFF; bits 1 and 2 are always set.
uint32_t CRM_CNA_FCOE_SetFCFConnectList(const uint8_t* wwn, CnaFcfConnectList* in);
// 351 when the function's link is down (before the feature test); 35 no
// memory; 12 any driver failure, with the driver's count in 'count'.
uint32_t CRM_CNA_FCOE_GetFcfList(const uint8_t* wwn, CnaFcfList* list);

// The HBA API port attributes of an FCoE function: a zeroed record and 0
// when feature 403 is not 1; 5 when the adapter cannot be opened, 64 when
// its semaphore is busy, 8 for stale data with an all-zero port WWN.
uint32_t KVT_CNA_FCOE_GetPortAttributes(const uint8_t* wwn, HBA_PORTATTRIBUTES* out);

// 0 disables the function's physical port, anything else enables it. 221
// when a function on the port must stay up (an iSCSI boot session, a NIC
// in use); 251 when feature 400 reads 0.
uint32_t CRM_SetCNAPortEnabled(const uint8_t* wwn, uint8_t enable);
uint32_t CRM_GetCNAPortEnabled(const uint8_t* wwn, uint8_t* state);
// An FCoE function never keeps its port up. Always 0.
uint32_t CRM_FCoEFunctionMustStayUp(const uint8_t* wwn, uint8_t* mustStayUp);
// A NIC function whose port is in use (its attribute 532) unless it has
// more than one logical function (attribute 560). Always 0.
uint32_t CRM_NIC_IsPortInUse(const uint8_t* wwn, uint8_t* inUse);

// What the port switch asks of the converged iSCSI operations (cna/iscsi,
// which this library does not link): whether an iSCSI function has a boot
// session. The library start installs CRM_iSCSI_HasBootSession; until
// then the answer is 2 ("not available"), so a port with an iSCSI
// function is not disabled.
struct IscsiBootQuery {
  std::function<uint32_t(const uint8_t* wwn, uint8_t* hasBootSession)> hasBootSession;
};
void InstallIscsiBootQuery(const IscsiBootQuery& query);
void ResetIscsiBootQuery();

}  // namespace dcb
