// The CIM operation wrappers: one per management operation that the CIM
// routes serve. Each takes a copy of the host's CIMCredentials entry, the
// port (8-byte WWN, or a MAC in bytes 0-5) and the operation's arguments,
// runs its frame variant (CimWrappers.def, CimWrapperFrame.h) and answers a
// management status; exceptions never leave one. Where a record is
// converted from CIM instances, a failing status leaves it as the Part of
// each wrapper says (mostly untouched).
#pragma once
#include <cstdint>

#include "base/AttributeServices.h"  // core::RM_QoS
#include "cim/CimClientApi.h"
#include "cim/CimHbaAttributesRecord.h"
#include "cim/CimPortAttributes.h"
#include "cim/CimPortStatistics.h"
#include "cim/CimServerAttributes.h"
#include "cim/CimVpdRecords.h"
#include "mgmtcore/rm_api.h"

namespace cim {

// ---- Host-wide and gates (CimControlWrappers.cpp) ----------------------------
// The port addresses of the host into the caller's list, as
// CimClientApi::GetAllNodeAddr answers (191 when they do not fit).
uint32_t CimGetAllNodeAddr(CIMCredentials entry, RM_NodeAddrList* list);
// 0 with the type (0 FC, 2 FCoE, 3 NIC); otherwise '*type' keeps what the
// caller put there (iSCSI and SR-IOV functions have none: 1).
uint32_t CimGetPortType(CIMCredentials entry, HBA_WWN wwn, uint32_t* type);
uint32_t CimGetProviderVersion(CIMCredentials entry, CimProviderVersion* version);
// Always 0: a provider that cannot be read reports major 1 (the other
// numbers as the caller set them).
uint32_t CimGetProviderVersionNumbers(CIMCredentials entry, uint16_t* major, uint16_t* minor, uint16_t* revision,
                                      uint16_t* build);
// The driver type of the host (the port is not read).
uint32_t CimGetDriverType(CIMCredentials entry, HBA_WWN wwn, uint32_t* type);
// Every exception answers 1.
uint32_t CimIsAdapterSRIOVEnabled(CIMCredentials entry, HBA_WWN wwn, uint32_t* state);
// Up to three sessions, each one discovery check.
uint32_t CimIsCIMServerRunning(CIMCredentials entry);
// 2 without a reset for a port that is neither FC nor FCoE; a failed type
// query does not stop the reset.
uint32_t CimResetHBA(CIMCredentials entry, HBA_WWN wwn);
// The NIC function's QoS record (valid 1, type 1); only "No Limit" converts
// (to 0).
uint32_t CimGetQoS(CIMCredentials entry, HBA_WWN mac, core::RM_QoS* qos);

// ---- Adapter and port information (CimInfoWrappers.cpp) ----------------------
// Zero-fills the record, then fills it from the adapter instance; on
// failure it stays zero.
uint32_t CimGetHBAAttributes(CIMCredentials entry, HBA_WWN wwn, CimHbaAttributesRecord* record);
// Adds what depends on the function type: the converged branch (types other
// than 0 and 4) or the Fibre Channel branch. The route of
// RM_GetHBAAttributes ignores the status.
uint32_t CimGetExtendedHBAAttributes(CIMCredentials entry, HBA_WWN wwn, CimHbaAttributesRecord* record);
uint32_t CimGetCnaFunctionAttributes(CimClientApi& session, HBA_WWN wwn, CimHbaAttributesRecord* record);
uint32_t CimGetFcPortAttributes(CimClientApi& session, HBA_WWN wwn, CimHbaAttributesRecord* record);
// A Fibre Channel port or FCoE function; the record untouched on failure.
uint32_t CimGetPortAttributes(CIMCredentials entry, HBA_WWN wwn, CimPortAttributes* record);
// A NIC function (by MAC); for port kinds other than 0 the port
// controller's status is the answer.
uint32_t CimGetNicPortAttributes(CIMCredentials entry, HBA_WWN mac, CimNicPortAttributes* record);
// FC-4 types as the FC-GS bitmap (0; 4 without an output).
uint32_t Fc4TypesToBitmap(const kvtcim::CIMValue& value, uint8_t* bitmap);
uint32_t OperationalStatusToPortState(int32_t operationalStatus);
uint32_t CimGetPortStatistics(CIMCredentials entry, HBA_WWN wwn, CimPortStatistics* statistics);
// Seven texts of RM_VERSION_TEXT_BYTES; untouched on failure.
uint32_t CimGetAllVersions(CIMCredentials entry, char* versions);
uint32_t CimGetServerAttributes(CIMCredentials entry, HBA_WWN wwn, CimServerAttributes* record);
// The CIM server's own name ("Unknown" when it names none), cut to
// kCimHostNameBytes (the callers' buffer).
inline constexpr size_t kCimHostNameBytes = 64;
uint32_t CimGetRemoteCimServerHostName(CIMCredentials entry, char* name);

// ---- WWN management (CimWwnWrappers.cpp) ---------------------------------------
// One call each after the provider-version gate in the call's session (1
// when the version cannot be read, 2 below major 2, the method not
// called); the set, the new WWNs and the outputs pass through unchanged.
uint32_t CimReadWWN(CIMCredentials entry, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                    uint32_t* opStatus);
uint32_t CimGetWWNCapability(CIMCredentials entry, HBA_WWN wwn, uint32_t* capability);
uint32_t CimChangeWWN(CIMCredentials entry, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                      uint32_t* opStatus);
uint32_t CimRestoreWWN(CIMCredentials entry, HBA_WWN wwn, uint32_t kind, uint32_t* opStatus);

// ---- VPD, PCI registers, transceiver (CimHardwareWrappers.cpp) ----------------
uint32_t CimGetVPD(CIMCredentials entry, HBA_WWN wwn, CimVpdRecord* record);
uint32_t CimGetFRUVPD(CIMCredentials entry, HBA_WWN wwn, CimFruVpdRecord* record);
uint32_t CimDiagReadPCIRegistersV2(CIMCredentials entry, HBA_WWN port, RM_PciRegistersV2* registers);
// 29 (nothing asked) when '*size' is below 948; 948 stored on success.
uint32_t CimGetSffData(CIMCredentials entry, HBA_WWN wwn, uint8_t* record, uint32_t* size);

}  // namespace cim
