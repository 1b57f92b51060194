// The CIM routes whose answer is built from a wrapper's record: the
// attribute lists of RM_GetHBAAttributes, RM_GetPortAttributes,
// RM_GetPortStatistics, RM_GetServerAttributes and RM_GetLunAttributes and
// the VPD images of RM_GetVPD and RM_GetVPDV2, in the layouts the local
// layer gives, so front ends read every host's answers alike.
//
// Lists: the capacity is the caller's size, at most a whole list (65,535
// bytes), as for local lists. 0 stores the count and the used size; 191
// ("Insufficient Buffer Size") when an entry does not fit, the caller's
// count and size then left as they were. A failing wrapper's status is
// returned and nothing is built.
#pragma once
#include <cstdint>

#include "cim/CimHbaAttributesRecord.h"
#include "cim/CimPortAttributes.h"
#include "cim/CimPortStatistics.h"
#include "cim/CimServerAttributes.h"
#include "cim/CimStorageRecords.h"
#include "cim/CimVpdRecords.h"
#include "mgmtcore/rm_api.h"

namespace cim {

// ---- the conversions
// By function type: the Fibre Channel, FCoE, NIC and converged rows, then
// the rows every port has.
uint32_t BuildHbaAttributeList(const CimHbaAttributesRecord& record, RM_AttributeList* list, uint32_t* size);
uint32_t BuildFcPortAttributeList(const CimPortAttributes& record, RM_AttributeList* list, uint32_t* size);
uint32_t BuildNicPortAttributeList(const CimNicPortAttributes& record, RM_AttributeList* list, uint32_t* size);
uint32_t BuildPortStatisticsList(const CimPortStatistics& record, RM_AttributeList* list, uint32_t* size);
uint32_t BuildServerAttributeList(const CimServerAttributes& record, RM_AttributeList* list, uint32_t* size);
// Block size and count in host order as the local layer gives them; the
// capacity record in the READ CAPACITY reply's big-endian layout.
uint32_t BuildLunAttributeList(const RM_LunAttributes& record, RM_AttributeList* list, uint32_t* size);
// Keyword entries (two keyword bytes, a length byte, the text) closed by a
// zero byte; 'capacity' is not updated. 191 with the entries that fit.
uint32_t BuildVpdImage(const CimVpdRecord& record, uint8_t* image, uint32_t capacity);
// The fixed 256-byte FRU image, no closing byte.
uint32_t BuildFruVpdImage(const CimFruVpdRecord& record, uint8_t* image, uint32_t capacity);

// ---- the routes
uint32_t RouteCimGetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
// Fibre Channel ports and FCoE functions get the FC list, NIC functions the
// NIC list; another port type answers the type query's status.
uint32_t RouteCimGetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
uint32_t RouteCimGetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
uint32_t RouteCimGetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
uint32_t RouteCimGetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun, RM_AttributeList* list,
                                  uint32_t* size);
uint32_t RouteCimGetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size);
// 'kind' 0 the VPD keywords, any other the FRU image.
uint32_t RouteCimGetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size);

}  // namespace cim
